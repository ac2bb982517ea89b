// gamelib/debris: see debris.h.
//
// Every record lives in a fixed table and is handed out from a stack; nothing
// is allocated after set-up. A chunk belongs to exactly one owner at a time:
// a key's ring, a detached group waiting for its last particle to die (kinds
// 0 and 3), a variable shot's expiry (kinds 1, 2, 3), or the free stack.
// Freeing a key at once therefore also drops every control that still names
// its chunks, and the free stack refuses a chunk it already holds, so a
// chunk can never be handed to two owners.
#include "gamelib/debris.h"

#include <stddef.h>
#include <string.h>

#include "edtools/edmain.h"
#include "gamelib/edbits.h"
#include "gamelib/glutils.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "kamath/katrig.h"
#include "kamath/kamtx.h"
#include "kamath/kavec.h"
#include "kaps2/ps2dma.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_sd.h"
#include "port/libm/om_libm.h"

// Runs a pooled particle system on two timing wheels. Debris() advances the clock and walks one
// slot of the emitter wheel, where due keys write particles into their chunks through the type's
// generator, then one slot of the control wheel, where delayed controls undraw, detach, release or
// bounce. Particles are not stepped: a record holds birth time, rate, start position and momentum,
// and DebrisDraw passes chunk chains with globaltime and a per-type table to the renderer.
// DebrisSetup must run first, since the free stacks start out empty.
static_assert(sizeof(struct debcollpt_s) == 16, "collision point");
// The offset is 728 for 4-byte and for 8-byte pointers alike, so the fields ahead of this pointer
// must not change size with the pointer width.
static_assert(offsetof(struct debinfo_s, DmaDebTypePointer) == (sizeof(void *) == 4 ? 728 : 728), "debinfo dma");
// DebrisSetup carves chunks until this room is used up, so the room has to be an exact multiple of
// a particle set's size.
static_assert(PTLSET_BYTES * DEB_CHUNKS == DEB_CHUNK_ROOM, "chunk room");
// The extra 16 bytes pay for rounding the buffer's start up to a 16-byte boundary in DebrisSetup.
static_assert(DEB_CHUNK_ROOM + 16 + PTLFX_BYTES * DEB_TYPES <= DEB_BUFFER, "debbuffer holds chunks and tables");

#define DEB_RAND_SCALE 2147483648.0 // om_rand's range, 2^31
#define DEB_TICK (1.0 / 60.0)

// ---------------------------------------------------------------- types

static constexpr struct debinfo_s deb_null_type(void)
{
    struct debinfo_s t{};
    const char name[] = "null";
    // A plain loop is used because the function must be evaluated at compile time; sizeof counts
    // the terminator, so it is copied too.
    for (size_t i = 0; i < sizeof name; i++)
        t.name[i] = name[i];
    t.genrate = 1;
    t.totalptls = 100;
    t.ontime = 1;
    t.reserved2 = 40000.0f;
    t.farcut = 25.0f;
    t.emitspeed = 1.0f;
    t.life = 1.0f;
    // A key holds its time on a 0 to 1 scale of the particle's life, then its values: here the
    // colour fades from 64 at birth to 0 at death.
    t.colgrad[0] = {0.0f, 64.0f, 64.0f, 64.0f};
    t.colgrad[1] = {1.0f, 0.0f, 0.0f, 0.0f};
    t.alphagrad[0] = {0.0f, 64.0f};
    t.alphagrad[1] = {1.0f, 0.0f};
    t.widthgrad[0] = {0.0f, 500.0f};
    t.widthgrad[1] = {1.0f, 500.0f};
    t.heightgrad[0] = {0.0f, 500.0f};
    t.heightgrad[1] = {1.0f, 500.0f};
    t.rotgrad[0] = {0.0f, 0.0f};
    t.rotgrad[1] = {1.0f, 0.0f};
    // Key 0 stays zeroed, which already reads as time 0 and value 0.
    t.extragrad1[1] = {1.0f, 0.0f};
    t.extragrad2[1] = {1.0f, 0.0f};
    t.sizemax = 500.0f;
    t.rotmin = -360.0f;
    t.rotmax = 360.0f;
    t.umax = 256.0f;
    t.vmax = 256.0f;
    // Zero is a valid key index, so an unset variable-shot key has to be -1.
    t.varkey = -1;
    // Sound slots follow the same rule: -1 marks an empty slot, because DebrisDoSounds would play
    // id 0.
    for (int i = 0; i < DEB_SOUNDS; i++)
        t.sounds[i].id = -1;
    return t;
}

// A slow rising flame; it lives until the first particle-effect file is read.
static constexpr struct debinfo_s deb_flamet_type(void)
{
    struct debinfo_s t = deb_null_type();
    const char name[] = "flamet";
    for (size_t i = 0; i < sizeof name; i++)
        t.name[i] = name[i];
    t.genrate = 2;
    t.life = 2.0f;
    // Random ranges are stored already divided by om_rand's 2^31. A raw draw of 2^30 gives 0.25,
    // and taking off posofs 0.25 puts the particle at 0; a raw 0 gives -0.25.
    t.posrand = {0.5f / 2147483648.0f, 0.0f, 0.5f / 2147483648.0f};
    t.posofs = {0.25f, 0.0f, 0.25f};
    return t;
}

struct debinfo_s effecttypes[DEB_TYPES] = {deb_null_type(), deb_flamet_type()};
// A null entry means that no new effect may start with that number, even though the record in
// effecttypes still exists.
struct debinfo_s *debtab[DEB_TYPES] = {&effecttypes[0], &effecttypes[1]};
int32_t effect_types_used = 2;

// Indexed by a type's gsort, with entry 0 as the fallback for values out of range. The order
// matters: DebrisStartOffset recognises the rotor generator by its number, 7.
debgen_fn gensorttab[DEB_GENS] = {
    GenDebIndex,          GenDebIndexSort,   GenDebIndexPos,        GenDebIndexWaterFall,
    GenDebIndexWaterFallSplash, GenDebIndexPosRandTime, GenDebIndexRadial, GenDebIndexRadialRotor,
    GenDebIndexSpheroid,  GenDebIndexBounceY, GenDebIndexBounceXZ,
};
// Indexed by a type's gcode. Entry 0 is null and means no momentum adjustment; deb_finish tests
// for it.
debmomadj_fn gencodetab[DEB_MOMADJS] = {
    nullptr,
    GenDebMomAdjFromPos,
    GenDebMomAdjFromPosRev,
    GenDebMomAdjFromSplash,
    GenDebMomAdjFromAshRock,
    GenDebMomAdjFromPosRevTree,
    GenDebMomAdjFromPosAll,
};

struct debkeydatatype_s debkeydata[DEB_KEYS];
int16_t freedebkeys[DEB_KEYS];
// Free entries lie from the pointer to the end of the array: taking reads and then increments,
// giving decrements and then writes. A pointer at DEB_KEYS therefore means empty, so DebAlloc
// returns -1 until DebrisSetup has run. The chunk and control stacks work the same way.
int32_t freedebkeyptr = DEB_KEYS;
struct debchunk_s *freedebchunks[DEB_CHUNKS];
int32_t freedebchkptr = DEB_CHUNKS;
struct debchunkctl_s debris_chunk_controls[DEB_CONTROLS];
struct debchunkctl_s *freechunkcontrols[DEB_CONTROLS];
int32_t freechunkcontrolsptr = DEB_CONTROLS;
// The emitter wheel: slot s lists the keys to visit when debris_emitter_stack_index is s. A key
// sits in at most one slot.
struct debkeydatatype_s *debris_emitter_stack[DEB_WHEEL];
int32_t debris_emitter_stack_index;
struct debchunkctl_s *debris_chunk_control_stack[DEB_WHEEL];
int32_t debris_chunk_control_stack_index;
// An entry names the first chunk of a linked chain, and a null chunk marks the entry as free.
struct debrender_s ParticleChunkRenderStack[DEB_RENDERS];
// Tables are handed out in the order in which types first need one, not by type number.
struct debdma_s *DmaDebTypes[DEB_TYPES];
int32_t freeDmaDebType;
alignas(16) uint8_t debbuffer[DEB_BUFFER];
struct kamtl_s *DebMat[DEB_MATS];
float globaltime;
int32_t globalframes;
struct kavec_s *CutoffCameraVec;
int32_t debris_render_group;
int32_t render_debris_enabled = 1;
int32_t debris_sfx;

// A key's type. A slot that a load emptied keeps its record, which a key
// started before the load still runs on.
static struct debinfo_s *deb_type(const struct debkeydatatype_s *k)
{
    // The mask keeps a negative or oversized type inside the table, which needs DEB_TYPES to be a
    // power of two: -1 becomes DEB_TYPES - 1.
    int t = k->type & (DEB_TYPES - 1);
    return debtab[t] ? debtab[t] : &effecttypes[t];
}

// Stricter than deb_type: a slot that a load emptied is refused, so its record serves running keys
// but no new ones.
static bool deb_type_ok(int type)
{
    return type >= 0 && type < DEB_TYPES && debtab[type];
}

// Checks the range only. A freed key still yields its record, so callers that care must also ask
// deb_key_is_free.
static struct debkeydatatype_s *deb_key(int key)
{
    return key >= 0 && key < DEB_KEYS ? &debkeydata[key] : nullptr;
}

static int deb_index(const struct debkeydatatype_s *k)
{
    return (int)(k - debkeydata);
}

// Gives a whole number of frames from 0 to range - 1 for a positive range: range 10 with a raw
// draw of 2^30 gives 5. Range 0 gives 0 but still uses up one random number.
static int deb_rand_frames(int16_t range)
{
    double r = (double)om_rand();
    return (int)om_sd_mul(r, om_sd_div((double)range, DEB_RAND_SCALE));
}

// With no camera registered the distance counts as 0, so far cuts pass, while a near cut above 0
// holds the effect back.
static float deb_cam_dist(const struct kavec_s *p)
{
    return CutoffCameraVec ? KaVecDist(p, CutoffCameraVec, nullptr) : 0.0f;
}

// The two turns do not commute, so keep Z before Y; deb_radial turns its vectors in the same
// order.
static void deb_turned(struct kamtx_s *m, int16_t rotz, int16_t roty)
{
    KaMtxSetIdentity(m);
    KaMtxRotateZ(m, rotz);
    KaMtxRotateY(m, roty);
}

// Drops the translation, because a key carries its position apart from its matrices and it would
// otherwise be added twice.
static void deb_untranslated(struct kamtx_s *d, const struct kamtx_s *m)
{
    *d = *m;
    d->m[12] = d->m[13] = d->m[14] = 0.0f;
}

// Lifetimes are in seconds and the wheels count frames at 60 per second: life 2 gives 120.
static int deb_life_frames(const struct debinfo_s *t)
{
    return om_ee_s32(t->life * 60.0f);
}

// ---------------------------------------------------------------- lists and stacks

static void deb_key_append(struct debkeydatatype_s *k, int slot)
{
    // The key must not be in a list already, since clearing next would cut off whatever followed
    // it there.
    k->next = nullptr;
    struct debkeydatatype_s **p = &debris_emitter_stack[slot];
    // Walking to the tail keeps keys in the order in which they were placed.
    while (*p)
        p = &(*p)->next;
    *p = k;
}

// Walks the links rather than the nodes, so that the head and a middle key are unlinked the same
// way. Returns false when the key is not in this slot.
static bool deb_key_remove(struct debkeydatatype_s *k, int slot)
{
    for (struct debkeydatatype_s **p = &debris_emitter_stack[slot]; *p; p = &(*p)->next)
        if (*p == k) {
            *p = k->next;
            k->next = nullptr;
            return true;
        }
    return false;
}

// A key does not record its slot, so the whole wheel is searched. A key that was allocated but not
// started is in no slot, and nothing happens.
static void deb_key_unlist(struct debkeydatatype_s *k)
{
    for (int s = 0; s < DEB_WHEEL; s++)
        if (deb_key_remove(k, s))
            return;
}

static void deb_ctl_append(struct debchunkctl_s *c, int slot)
{
    c->next = nullptr;
    struct debchunkctl_s **p = &debris_chunk_control_stack[slot];
    while (*p)
        p = &(*p)->next;
    *p = c;
}

static bool deb_ctl_remove(struct debchunkctl_s *c, int slot)
{
    for (struct debchunkctl_s **p = &debris_chunk_control_stack[slot]; *p; p = &(*p)->next)
        if (*p == c) {
            *p = c->next;
            c->next = nullptr;
            return true;
        }
    return false;
}

// Returns a zeroed control that is in no list yet, or null when the pool is used up; deb_ctl_new
// passes the null on.
static struct debchunkctl_s *deb_ctl_take(void)
{
    if (freechunkcontrolsptr >= DEB_CONTROLS)
        return nullptr;
    struct debchunkctl_s *c = freechunkcontrols[freechunkcontrolsptr++];
    memset(c, 0, sizeof *c);
    return c;
}

// The control must be unlinked first: next is cleared here, and a slot that still reached it would
// lose the rest of its list.
static void deb_ctl_give(struct debchunkctl_s *c)
{
    c->next = nullptr;
    c->chunk = nullptr;
    freechunkcontrols[--freechunkcontrolsptr] = c;
}

// A control for a chunk, appended to the current slot.
static struct debchunkctl_s *deb_ctl_new(struct debchunk_s *chunk, int delay, int kind,
                                         struct debkeydatatype_s *key)
{
    struct debchunkctl_s *c = deb_ctl_take();
    if (!c)
        return nullptr;
    c->chunk = chunk;
    c->delay = delay;
    c->kind = kind;
    c->key = key;
    // Debris() walks the emitters before the controls, so a control made during a key's visit is
    // first seen in the same frame and its delay counts from that frame.
    deb_ctl_append(c, debris_chunk_control_stack_index);
    return c;
}

// Unlinks and frees every control of a chunk whose kind passes the filter
// (and, for key-bound kinds, names that key when one is given).
static void deb_ctl_drop(const struct debchunk_s *chunk, bool (*which)(const struct debchunkctl_s *c,
                                                                       const struct debkeydatatype_s *k),
                         const struct debkeydatatype_s *key)
{
    // Chunks keep no list of their controls, hence the search through the whole wheel.
    for (int s = 0; s < DEB_WHEEL; s++) {
        struct debchunkctl_s **p = &debris_chunk_control_stack[s];
        while (*p) {
            struct debchunkctl_s *c = *p;
            // A null chunk matches controls of every chunk; the filter then decides alone.
            if ((chunk == nullptr || c->chunk == chunk) && which(c, key)) {
                *p = c->next;
                // The link was copied into *p beforehand because deb_ctl_give clears next. After
                // an unlink p stays put, as it already points at the following control.
                deb_ctl_give(c);
            } else {
                p = &c->next;
            }
        }
    }
}

// Filter for a chunk that is freed at once: controls of every kind must go.
static bool deb_ctl_any(const struct debchunkctl_s *, const struct debkeydatatype_s *)
{
    return true;
}

// Matches a key's pending expiry only while the chunk still belongs to the key. Once detached, the
// control has moved on to the DEB_CTL_SOLO or DEB_CTL_RELEASE kind and is left to finish.
static bool deb_ctl_expiry_of(const struct debchunkctl_s *c, const struct debkeydatatype_s *k)
{
    return c->kind == DEB_CTL_DETACH && c->key == k;
}

static bool deb_chunk_is_free(const struct debchunk_s *chunk)
{
    for (int i = freedebchkptr; i < DEB_CHUNKS; i++)
        if (freedebchunks[i] == chunk)
            return true;
    return false;
}

// Back to the free stack, once.
static void deb_chunk_give(struct debchunk_s *chunk)
{
    // A pointer at 0 means that the stack is full, and one more push would write before the array.
    if (!chunk || freedebchkptr <= 0 || deb_chunk_is_free(chunk))
        return;
    freedebchunks[--freedebchkptr] = chunk;
}

// Wipes the former owner's particles by birth and rate. Positions stay as they were, and
// GenDebIndexWaterFallSplash reads the X and Z that it finds in a slot.
static void deb_chunk_clear(struct debchunk_s *chunk)
{
    for (int i = 0; i < DEB_CHUNK_PTLS; i++) {
        chunk->ptls[i].birth = 0.0f;
        chunk->ptls[i].rate = DEB_RATE_NONE;
    }
}

// The entry is not reserved: it counts as free until the caller stores a chunk in it. On null the
// callers carry on without a render entry.
static struct debrender_s *deb_render_free(void)
{
    for (int i = 0; i < DEB_RENDERS; i++)
        if (!ParticleChunkRenderStack[i].chunk)
            return &ParticleChunkRenderStack[i];
    return nullptr;
}

static struct debrender_s *deb_render_of(const struct debchunk_s *chunk)
{
    // Free entries hold a null chunk, so searching for null would wrongly match one of them.
    // DebReAlloc2 can ask with a null chunk when a key has none.
    if (!chunk)
        return nullptr;
    for (int i = 0; i < DEB_RENDERS; i++)
        if (ParticleChunkRenderStack[i].chunk == chunk)
            return &ParticleChunkRenderStack[i];
    return nullptr;
}

// Cuts the entry loose from its key. From here on it is drawn with its own copy of matrix and
// position, so the key can be reused while old particles finish.
static void deb_render_snapshot(struct debrender_s *r, const struct debkeydatatype_s *k)
{
    r->debdata = nullptr;
    r->mtx = k->orient;
    r->pos = k->pos;
}

static bool deb_key_is_free(int index)
{
    for (int i = freedebkeyptr; i < DEB_KEYS; i++)
        if (freedebkeys[i] == index)
            return true;
    return false;
}

// Resets the chunk bookkeeping only. Matrices, position, shots and the ring index keep what the
// last user left, so the code that starts the key sets what it relies on.
static struct debkeydatatype_s *deb_key_take(void)
{
    if (freedebkeyptr > DEB_KEYS - 1)
        return nullptr;
    struct debkeydatatype_s *k = &debkeydata[freedebkeys[freedebkeyptr++]];
    k->nchunks = k->nptls = k->wantchunks = k->wantptls = 0;
    k->chunks[0] = nullptr;
    return k;
}

// The key must be off the wheel and without chunks by now. Type 0 makes
// DebrisCollisionCheck__retail pass over it.
static void deb_key_give(struct debkeydatatype_s *k)
{
    k->type = 0;
    // A variable-shot key that is freed is no longer its type's.
    for (int t = 0; t < DEB_TYPES; t++)
        if (effecttypes[t].varkey == deb_index(k))
            effecttypes[t].varkey = -1;
    freedebkeys[--freedebkeyptr] = (int16_t)deb_index(k);
}

// ---------------------------------------------------------------- start and stop

int DebAlloc(void)
{
    // The key is taken but not put on the wheel; it does nothing until AddDebrisEffect is given
    // its number.
    struct debkeydatatype_s *k = deb_key_take();
    return k ? deb_index(k) : -1;
}

// Ties a periodic effect to globalframes, so that keys with the same period keep a fixed distance
// in time. With ontime 10, offtime 50 and offset 20, a call at frame 130 has r = 10 and waits 20 -
// 10 + 60 = 70 frames, to frame 200, where 200 % 60 is 20.
void DebrisStartOffset(int key, int offset)
{
    struct debkeydatatype_s *k = deb_key(key);
    if (!k)
        return;
    const struct debinfo_s *t = deb_type(k);
    // Random on or off times have no fixed period to line up with, so the offset is ignored.
    if (t->onrand != 0 || t->offrand != 0) {
        k->delay = 0;
        return;
    }
    // The rotor generator adds momofs to its angles for each particle, so this sets the angles
    // that offset particles would have reached from 0.
    if (t->gsort == 7) {
        k->delay = 0;
        k->rotor[0] = (int16_t)om_ee_s32(t->momofs.y * (float)offset);
        k->rotor[1] = (int16_t)om_ee_s32(t->momofs.z * (float)offset);
    }
    int period = t->ontime + t->offtime;
    // A type without a period starts at once.
    if (period <= 0) {
        k->delay = 0;
    } else {
        int r = globalframes % period;
        k->delay = (int16_t)(offset == r ? 0 : offset - r + period);
    }
    k->phase = t->ontime;
}

// Starts a key or restarts it in place. With *key at -1 a new key is taken and its number stored;
// a running key keeps its chunks and is moved to the current slot. An unknown type or an exhausted
// key pool leaves *key as it was.
void AddDebrisEffect(int *key, int type, float x, float y, float z)
{
    if (type == -1 || !deb_type_ok(type))
        return;
    struct debkeydatatype_s *k = deb_key(*key);
    if (k && deb_key_is_free(*key))
        k = nullptr; // an int left over from a key that was freed since
    if (!k) {
        k = deb_key_take();
        if (!k)
            return;
        *key = deb_index(k);
    } else {
        // A key that runs already is moved, never listed twice.
        deb_key_unlist(k);
    }
    k->type = (int16_t)type;
    k->active = 1;
    const struct debinfo_s *t = debtab[type];
    if (t->onrand != 0 || t->offrand != 0) {
        k->delay = 0;
    } else {
        DebrisStartOffset(*key, t->startoffset);
        k->phase = t->ontime;
    }
    // Replaces the phase set above: phase counts the remaining frames of the on period, and the
    // random part adds 0 to onrand - 1 frames.
    k->phase = (int16_t)(t->ontime + deb_rand_frames(t->onrand));
    // The unsigned cast turns a negative index into a huge one, so a single comparison catches
    // both ends.
    k->genptr = gensorttab[(unsigned)t->gsort < DEB_GENS ? t->gsort : 0];
    k->gencode = gencodetab[(unsigned)t->gcode < DEB_MOMADJS ? t->gcode : 0];
    k->rotor[0] = k->rotor[1] = 0;
    k->nextcollpt = 0;
    // deb_visit decrements this before testing it, so 1 launches the first collision point on the
    // first active visit without a delay.
    k->collwait = 1;
    // A time of -1 marks a collision point that is not in flight.
    for (int i = 0; i < t->ncollpts && i < DEB_COLLPTS; i++)
        k->collpts[i].time = -1.0f;
    k->offset = {0.0f, 0.0f, 0.0f};
    k->pos = {x, y, z};
    deb_turned(&k->emitmtx, 0, 0);
    deb_turned(&k->orient, 0, 0);
    k->refrotz = k->refroty = 0;
    k->refheight = 0.0f;
    k->restitution = 0.9f;
    deb_key_append(k, debris_emitter_stack_index);
}

// shots counts on periods, not particles: deb_visit lowers it when a period ends and frees the key
// at 0. A count of 0 runs without end.
void AddFiniteShotDebrisEffect(int *key, int type, const float pos[3], int shots)
{
    AddDebrisEffect(key, type, pos[0], pos[1], pos[2]);
    struct debkeydatatype_s *k = deb_key(*key);
    if (!k || type == -1)
        return;
    k->shots = shots;
    // Overrides the start offset, so a finite effect begins at once.
    k->delay = 0;
}

// Changes a key's particle limit. Chunks are rounded up, so DEB_CHUNK_PTLS + 1 particles need two;
// when the chunk count stays the same, only the ring's length changes.
void DebReAlloc(struct debkeydatatype_s *k, int n)
{
    k->wantptls = (int16_t)n;
    k->wantchunks = (int16_t)((n + DEB_CHUNK_PTLS - 1) / DEB_CHUNK_PTLS);
    if (k->wantchunks == k->nchunks)
        k->nptls = (int16_t)n;
    else
        DebReAlloc2(k);
}

// Brings a key's chunks in line with wantchunks. Growth is all or nothing: on a shortage nothing
// changes, nptls still differs from wantptls, and deb_visit tries again on the next visit. Chunks
// given up are not freed here but pass to controls, so that their particles can live out.
void DebReAlloc2(struct debkeydatatype_s *k)
{
    struct debinfo_s *t = deb_type(k);
    int want = k->wantchunks < 0 ? 0 : k->wantchunks;
    int d = want - k->nchunks;
    if (d > 0) {
        if (freedebchkptr + d > DEB_CHUNKS || want > DEB_CHUNKS)
            return;
        bool had = k->nchunks > 0;
        for (int i = 0; i < d; i++) {
            struct debchunk_s *c = freedebchunks[freedebchkptr + i];
            deb_chunk_clear(c);
            k->chunks[k->nchunks + i] = c;
        }
        // A key has one render entry, for its first chunk; the others are reached through the
        // links. Growth leaves chunks[0] in place, so an existing entry stays valid.
        if (!had) {
            struct debrender_s *r = deb_render_free();
            if (r) {
                r->chunk = k->chunks[0];
                r->debinfo = t;
                r->debdata = k;
            }
        }
        k->nchunks = (int16_t)want;
        k->nptls = k->wantptls;
        freedebchkptr += d;
        LinkDmaParticalSets(k->chunks, k->nchunks);
        return;
    }
    // d is zero or negative here, so this asks whether -d controls are left, one for each chunk
    // given up.
    if (freechunkcontrolsptr - d > DEB_CONTROLS)
        return;
    // After one full lifetime even the newest particle in these chunks has died.
    for (int i = want; i < k->nchunks; i++)
        deb_ctl_new(k->chunks[i], deb_life_frames(t), DEB_CTL_UNDRAW, nullptr);
    // A partial shrink splits the chain: the tail gets links and a frozen render entry of its own,
    // while the key goes on drawing its head.
    if (k->wantptls != 0) {
        if (d < 0) {
            LinkDmaParticalSets(&k->chunks[want], -d);
            struct debrender_s *r = deb_render_free();
            if (r) {
                r->chunk = k->chunks[want];
                r->debinfo = t;
                deb_render_snapshot(r, k);
            }
        }
    } else {
        // When nothing is kept, the key's own entry already names the head of the chain, so it is
        // frozen in place instead of taking a second one.
        struct debrender_s *r = deb_render_of(k->chunks[0]);
        if (r) {
            r->debinfo = t;
            deb_render_snapshot(r, k);
        }
    }
    k->nptls = k->wantptls;
    k->nchunks = (int16_t)want;
    // Relinking ends the key's chain before the chunks it gave up, which would otherwise be drawn
    // through both entries.
    if (k->wantptls != 0)
        LinkDmaParticalSets(k->chunks, k->nchunks);
    else
        k->chunks[0] = nullptr;
}

// Removes a key together with its visible particles, where DebFree lets them live out. If the key
// was freed already, only the caller's number is reset to -1.
void DebFreeInstantly(int *key)
{
    struct debkeydatatype_s *k = deb_key(*key);
    if (!k)
        return;
    if (!deb_key_is_free(*key)) {
        for (int i = 0; i < k->nchunks; i++) {
            struct debchunk_s *c = k->chunks[i];
            // Nothing may act on the chunk once it is free again.
            deb_ctl_drop(c, deb_ctl_any, nullptr);
            for (int r = 0; r < DEB_RENDERS; r++)
                if (ParticleChunkRenderStack[r].chunk == c) {
                    ParticleChunkRenderStack[r].chunk = nullptr;
                    ParticleChunkRenderStack[r].debinfo = nullptr;
                    ParticleChunkRenderStack[r].debdata = nullptr;
                }
            deb_chunk_give(c);
        }
        k->nchunks = k->nptls = k->nexpiring = 0;
        k->chunks[0] = nullptr;
        deb_key_unlist(k);
        deb_key_give(k);
    }
    *key = -1;
}

// Returns the key at once, while its chunks stay drawn from a snapshot for one lifetime and then
// go back to the pool through their controls.
void DebFree(int *key)
{
    struct debkeydatatype_s *k = deb_key(*key);
    if (!k)
        return;
    if (deb_key_is_free(*key)) {
        *key = -1;
        return;
    }
    // A variable shot's pending expiries give way to the free's own.
    for (int i = 0; i < k->nchunks; i++)
        deb_ctl_drop(k->chunks[i], deb_ctl_expiry_of, k);
    // Checked after the pending expiries were returned to the pool, as those may supply the
    // controls needed. With too few, the effect vanishes at once rather than leaving chunks that
    // nobody would release.
    if (freechunkcontrolsptr + k->nchunks > DEB_CONTROLS) {
        DebFreeInstantly(key);
        return;
    }
    const struct debinfo_s *t = deb_type(k);
    for (int i = 0; i < k->nchunks; i++)
        deb_ctl_new(k->chunks[i], deb_life_frames(t), DEB_CTL_UNDRAW, k);
    struct debrender_s *r = deb_render_of(k->nchunks > 0 ? k->chunks[0] : nullptr);
    if (r)
        deb_render_snapshot(r, k);
    // Off the wheel before the key is given back, or its next owner could be listed twice.
    deb_key_unlist(k);
    k->nchunks = k->nptls = k->nexpiring = 0;
    k->wantchunks = k->wantptls = 0;
    k->chunks[0] = nullptr;
    deb_key_give(k);
    *key = -1;
}

// For callers that hold the record and not its number. Comparing addresses means that a pointer
// from outside the table does nothing.
void DebFreeWithoutKey(struct debkeydatatype_s *rec)
{
    for (int i = 0; i < DEB_KEYS; i++)
        if (&debkeydata[i] == rec) {
            int key = i;
            DebFree(&key);
            return;
        }
}

// Emits extra particles right away, apart from the key's own rhythm. It needs chunks, which
// deb_visit gives to a key on its first active visit within range.
void AddDebEff(int key, int arg, int count)
{
    (void)arg;
    struct debkeydatatype_s *k = deb_key(key);
    if (!k || !k->active || count <= 0 || k->nchunks <= 0)
        return;
    struct debinfo_s *t = deb_type(k);
    for (int i = 0; i < count; i++)
        k->genptr(k, t);
}

// All variable shots of a type share one key, kept in varkey. That key is not put on the emitter
// wheel: particles are born only in these calls, and DEB_CTL_DETACH controls take its chunks away
// again.
void AddVariableShotDebrisEffectMtx2(int type, const float pos[3], int count, const struct kamtx_s *emitter,
                                     const struct kamtx_s *orient)
{
    if (type == -1 || !deb_type_ok(type) || count <= 0)
        return;
    struct debinfo_s *t = debtab[type];
    struct kavec_s p = {pos[0], pos[1], pos[2]};
    float d = deb_cam_dist(&p);
    // The far limit is exclusive here, while deb_visit still emits at exactly farcut.
    if (d < t->nearcut || d >= t->farcut)
        return;
    struct debkeydatatype_s *k = deb_key(t->varkey);
    if (!k) {
        k = deb_key_take();
        if (!k)
            return;
        t->varkey = deb_index(k);
        k->nchunks = k->nptls = k->nextptl = k->nexpiring = 0;
        k->genptr = gensorttab[(unsigned)t->gsort < DEB_GENS ? t->gsort : 0];
        k->gencode = gencodetab[(unsigned)t->gcode < DEB_MOMADJS ? t->gcode : 0];
        // The drawing orientation comes from the shot that creates the key; later shots change
        // only the emitter matrix.
        deb_untranslated(&k->orient, orient);
        // Shots in different places share this key, so its own position stays at the origin and
        // each shot's place travels in offset.
        k->pos = {0.0f, 0.0f, 0.0f};
    }
    // A count from a file may be near the int range: the sums are wide so
    // that the pool test refuses it rather than wrapping past it.
    int64_t need = (int64_t)k->nextptl + count;
    if (need > k->nchunks * DEB_CHUNK_PTLS) {
        int64_t wanted = (need + DEB_CHUNK_PTLS - 1) / DEB_CHUNK_PTLS;
        // Stricter by one than DebReAlloc2: variable shots leave at least one chunk in the pool.
        if (freedebchkptr + wanted - k->nchunks > DEB_CHUNKS - 1)
            return;
        bool had = k->nchunks > 0;
        for (int i = k->nchunks; i < wanted; i++)
            k->chunks[i] = freedebchunks[freedebchkptr++];
        k->nchunks = (int16_t)wanted;
        LinkDmaParticalSets(k->chunks, k->nchunks);
        if (!had) {
            struct debrender_s *r = deb_render_free();
            if (r) {
                r->chunk = k->chunks[0];
                r->debinfo = t;
                r->debdata = k;
            }
        }
    }
    // The limit must grow before anything is emitted, because deb_slot wraps at nptls. With
    // nextptl 0, nptls 0 and a count of 5, all five particles would otherwise land in slot 0.
    k->nptls = (int16_t)(k->nptls + count);
    k->offset = p;
    deb_untranslated(&k->emitmtx, emitter);
    for (int i = 0; i < count; i++)
        k->genptr(k, t);
    int life = deb_life_frames(t);
    // Chunks below nexpiring have their expiry already. If the controls run out, the remaining
    // chunks stay uncounted and a later shot tries again.
    for (int j = k->nexpiring; j < k->nchunks; j++) {
        if (freechunkcontrolsptr > DEB_CONTROLS - 1)
            continue;
        deb_ctl_new(k->chunks[j], life, DEB_CTL_DETACH, k);
        k->nexpiring++;
    }
    if (k->nexpiring == k->nchunks && k->nchunks > 0) {
        // The last chunk expires one lifetime after its newest particle.
        const struct debchunk_s *last = k->chunks[k->nchunks - 1];
        for (int s = 0; s < DEB_WHEEL; s++)
            for (struct debchunkctl_s *c = debris_chunk_control_stack[s]; c; c = c->next)
                if (c->chunk == last && deb_ctl_expiry_of(c, k)) {
                    c->delay = life;
                    // The delay counts from the slot in which the control sits, so it must be
                    // moved to the current slot for life to run from now.
                    if (s != debris_chunk_control_stack_index) {
                        deb_ctl_remove(c, s);
                        deb_ctl_append(c, debris_chunk_control_stack_index);
                    }
                    return;
                }
    }
}

void AddVariableShotDebrisEffectMtx(int type, const float pos[3], int count, int16_t rotz, int16_t roty,
                                    const struct kamtx_s *orient)
{
    struct kamtx_s m;
    deb_turned(&m, rotz, roty);
    AddVariableShotDebrisEffectMtx2(type, pos, count, &m, orient);
}

void AddVariableShotDebrisEffect(int type, const float pos[3], int count, int16_t rotz, int16_t roty)
{
    AddVariableShotDebrisEffectMtx(type, pos, count, rotz, roty, &kamtx_identity);
}

// ---------------------------------------------------------------- setters

void DebrisOrientation(int key, int16_t rotz, int16_t roty)
{
    // Applied at drawing time, so particles that are already in flight turn as well.
    if (struct debkeydatatype_s *k = deb_key(key))
        deb_turned(&k->orient, rotz, roty);
}

void DebrisOrientationMtx(int key, const struct kamtx_s *m)
{
    if (struct debkeydatatype_s *k = deb_key(key))
        deb_untranslated(&k->orient, m);
}

void DebrisPosOrientationMtx(int key, const struct kamtx_s *m)
{
    if (struct debkeydatatype_s *k = deb_key(key)) {
        // The translation becomes the key's position and is left out of the matrix, since
        // DebrisDraw applies pos separately.
        k->pos = {m->m[12], m->m[13], m->m[14]};
        deb_untranslated(&k->orient, m);
    }
}

void DebrisEmitterOrientation(int key, int16_t rotz, int16_t roty)
{
    // Used only while particles are generated, so those already in flight keep their course.
    if (struct debkeydatatype_s *k = deb_key(key))
        deb_turned(&k->emitmtx, rotz, roty);
}

void DebrisEmitterOrientationMtx(int key, const struct kamtx_s *m)
{
    if (struct debkeydatatype_s *k = deb_key(key))
        deb_untranslated(&k->emitmtx, m);
}

void DebrisEmiterPos(int key, float x, float y, float z)
{
    // Drawing adds pos to the whole chain, so live particles move along with the key. Chunks
    // already frozen in a snapshot stay where they were.
    if (struct debkeydatatype_s *k = deb_key(key))
        k->pos = {x, y, z};
}

// deb_event copies height and restitution into the control, so a change affects particles born
// later and not bounces already scheduled.
void DebrisReflectionOrientation(int key, int16_t rotz, int16_t roty, float height, float restitution)
{
    if (struct debkeydatatype_s *k = deb_key(key)) {
        k->refrotz = rotz;
        k->refroty = roty;
        k->refheight = height;
        k->restitution = restitution;
    }
}

// Kind 1 makes deb_visit copy object_switches[id] into active on each visit, which then overrides
// DebrisOn and DebrisOff. An id of -1 turns that off.
void DebrisSetTrigger(int key, int kind, int id, float value)
{
    if (struct debkeydatatype_s *k = deb_key(key)) {
        k->trigger = kind;
        k->switchid = id;
        k->triggervalue = value;
    }
}

void DebrisSetGroupID(int key, int16_t group)
{
    if (struct debkeydatatype_s *k = deb_key(key))
        k->group = group;
}

// Sets the flag only: a key that was not started by AddDebrisEffect is on no wheel slot and stays
// silent.
void DebrisOn(int *key)
{
    if (struct debkeydatatype_s *k = deb_key(*key))
        k->active = 1;
}

// Emission stops at the next visit, where deb_visit gives up the chunks; particles in flight still
// live out their time.
void DebrisOff(int *key)
{
    if (struct debkeydatatype_s *k = deb_key(*key))
        k->active = 0;
}

// ---------------------------------------------------------------- queries

int LookupDebrisEffect(const char *name)
{
    size_t n = strlen(name);
    // Starts at 1, so type 0 cannot be found by name. strnlen allows for a name that fills its
    // array without a terminator, and equal lengths make memcmp a whole-name match.
    for (int i = 1; i < DEB_TYPES; i++)
        if (debtab[i] && strnlen(debtab[i]->name, sizeof debtab[i]->name) == n &&
            memcmp(debtab[i]->name, name, n) == 0)
            return i;
    return -1;
}

// Returns one page of matches: the first ones are skipped and up to count pointers are written.
// The result is negative when there are fewer than first, so 2 matches with first 5 give -3. The
// pointers lead into the key table and follow a key as it moves.
int DebrisFindAllOfType(int type, struct kavec_s **out, int count, int first, int with_chunks)
{
    int matches = 0;
    for (int i = 0; i < DEB_KEYS && matches < first + count; i++) {
        const struct debkeydatatype_s *k = &debkeydata[i];
        if (k->type != type || (with_chunks && k->nchunks == 0))
            continue;
        if (matches >= first)
            out[matches - first] = &debkeydata[i].pos;
        matches++;
    }
    return matches - first;
}

float CameraEmitterDistance(const float pos[3])
{
    struct kavec_s p = {pos[0], pos[1], pos[2]};
    return deb_cam_dist(&p);
}

// Keeps the pointer and not a copy, so camera moves are seen without another call; the vector must
// outlive its use here. Null makes distances count as 0.
void DebrisRegisterCutoffCameraVec(struct kavec_s *vec)
{
    CutoffCameraVec = vec;
}

void edppRegisterPointerToGameCharLocation(struct kavec_s *position)
{
    edmainRegisterLocVec(position);
}

void DebrisSetRenderGroup(int group)
{
    debris_render_group = group;
}

// ---------------------------------------------------------------- set-up

// The material attribute groups of the particle materials 1..6 (bits 0-3,
// 4-5, 8-11, 12-15, 32-33, 34, 36): the bits each sets, and those it keeps.
struct deb_mat_row {
    uint64_t set, mask;
};
static const uint64_t DEB_B0_3 = 0xFull, DEB_B4_5 = 0x30ull, DEB_B8_11 = 0xF00ull, DEB_B12_15 = 0xF000ull,
                      DEB_B32_33 = 0x3ull << 32, DEB_B34 = 1ull << 34, DEB_B36 = 1ull << 36;
static const deb_mat_row DEB_MAT_ROWS[6] = {
    {0x0ull | 0x500 | 0xE000 | (1ull << 32), DEB_B0_3 | DEB_B4_5 | DEB_B8_11 | DEB_B12_15 | DEB_B32_33},
    {0x1ull | 0x10 | 0x500 | 0x6000 | (1ull << 32) | DEB_B34,
     DEB_B0_3 | DEB_B4_5 | DEB_B8_11 | DEB_B12_15 | DEB_B32_33 | DEB_B34 | DEB_B36},
    {0x3ull | 0x10 | 0x500 | 0x6000 | (1ull << 32) | DEB_B34,
     DEB_B0_3 | DEB_B4_5 | DEB_B8_11 | DEB_B12_15 | DEB_B32_33 | DEB_B34 | DEB_B36},
    {0x1ull | 0x10 | 0x500 | 0x6000 | (1ull << 32), DEB_B0_3 | DEB_B4_5 | DEB_B8_11 | DEB_B12_15 | DEB_B32_33},
    {0x2ull | 0x10 | 0x500 | 0x6000 | (1ull << 32), DEB_B0_3 | DEB_B4_5 | DEB_B8_11 | DEB_B12_15 | DEB_B32_33},
    {0x0ull | 0x10 | 0x500 | 0x2000 | (1ull << 32), DEB_B0_3 | DEB_B4_5 | DEB_B8_11 | DEB_B12_15 | DEB_B32_33},
};

static void deb_materials(void)
{
    // Must come first, because the other materials borrow its texture id and priority.
    DebMat[0] = CreateAlphaBlendTexture256_32("stuff\\particle.raw", 1, 2, 256, 0);
    for (int i = 1; i < 7; i++) {
        kamtl_s *m = KaMtlCreate(1);
        m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
        m->alpha = 0.999f;
        m->tid = DebMat[0]->tid;
        m->priority = DebMat[0]->priority;
        const deb_mat_row &row = DEB_MAT_ROWS[i - 1];
        // Whole bit groups are cleared before the new bits go in, so nothing from the material's
        // defaults mixes with them.
        kamtl_set_attrib(m, (kamtl_attrib(m) & ~row.mask) | row.set);
        KaMtlUpdate(m);
        DebMat[i] = m;
    }
    DebMat[7] = nullptr;
}

// The derived fields of the types in the table before this level's files
// are read.
static void deb_derive(struct debinfo_s *t)
{
    // Guards the division below.
    if (t->tickdiv == 0)
        t->tickdiv = 1;
    float rate = (float)(t->tick * 60 / t->tickdiv);
    uint32_t bits;
    memcpy(&bits, &rate, 4);
    // The float's low 11 bits are cleared and the lowest 10 carry a second number. Tick 4, tickdiv
    // 1 and tickmul 3 give a rate of 240 (0x43700000) and (3 - 1) * 4 = 8, stored together as
    // 0x43700008.
    bits = (bits & ~0x7FFu) | ((uint32_t)((t->tickmul - 1) * t->tick) & 0x3FFu);
    memcpy(&t->tickrate, &bits, 4);
    t->alphagrad[0].value = om_ee_fdiv(t->alphagrad[0].value, t->life);
    // From 2^19 on, a float's last bit is worth 1/16, so this bias rounds the coordinates to
    // sixteenths, the unit in which GenericDebinfoDmaTypeUpdate stores them.
    t->umin += 524288.0f;
    t->vmin += 524288.0f;
    t->umax += 524288.0f;
    t->vmax += 524288.0f;
}

// Rebuilds every pool from nothing, so key numbers handed out earlier lose their meaning. It has
// to run before anything takes keys, chunks or controls.
void DebrisSetup(void)
{
    memset(debbuffer, 0, sizeof debbuffer);
    memset(freedebchunks, 0, sizeof freedebchunks);
    memset(freedebkeys, 0, sizeof freedebkeys);
    memset(debkeydata, 0, sizeof debkeydata);
    deb_materials();
    // Stops at the first empty slot; types behind a gap are not derived.
    for (int i = 0; i < DEB_TYPES && debtab[i]; i++)
        deb_derive(debtab[i]);
    // Render tables are handed out afresh below, and every key is free: no
    // type may keep a table or a variable-shot key of the last level.
    for (int i = 0; i < DEB_TYPES; i++) {
        effecttypes[i].DmaDebTypePointer = nullptr;
        effecttypes[i].varkey = -1;
    }
    freeDmaDebType = 0;
    uint8_t *at = (uint8_t *)(((uintptr_t)debbuffer + 15) & ~(uintptr_t)15);
    int room = DEB_CHUNK_ROOM;
    // CreateDmaParticleSet reports the bytes it used, and that moves both the write position and
    // the remaining room.
    for (int i = 0; i < DEB_CHUNKS && room > 0; i++) {
        int size = 0;
        freedebchunks[i] = (struct debchunk_s *)CreateDmaParticleSet(at, &size);
        at += size;
        room -= size;
    }
    freedebchkptr = 0;
    for (int i = 0; i < DEB_KEYS; i++) {
        // Filled in order with the pointer at 0, so keys are first handed out from 0 upwards.
        freedebkeys[i] = (int16_t)i;
        struct debkeydatatype_s *k = &debkeydata[i];
        k->nextptl = 0;
        k->type = 0;
        k->active = 0;
        k->rotor[0] = k->rotor[1] = 0;
        k->shots = 0;
    }
    freedebkeyptr = 0;
    memset(debris_emitter_stack, 0, sizeof debris_emitter_stack);
    memset(debris_chunk_control_stack, 0, sizeof debris_chunk_control_stack);
    debris_emitter_stack_index = debris_chunk_control_stack_index = 0;
    memset(debris_chunk_controls, 0, sizeof debris_chunk_controls);
    for (int i = 0; i < DEB_CONTROLS; i++)
        freechunkcontrols[i] = &debris_chunk_controls[i];
    freechunkcontrolsptr = 0;
    // The type tables follow the last chunk in the same buffer; at still points just behind it.
    for (int i = 0; i < DEB_TYPES; i++) {
        int size = 0;
        DmaDebTypes[i] = (struct debdma_s *)CreateDmaPartEffectList(at, &size);
        at += size;
    }
    memset(ParticleChunkRenderStack, 0, sizeof ParticleChunkRenderStack);
}

// ---------------------------------------------------------------- render tables

enum { DEB_DMA_GRAVITY = 20, DEB_DMA_CORNERS = 48, DEB_DMA_ENTRIES = 96, DEB_DMA_ENTRY = 32, DEB_DMA_STEPS = 64 };

// A curve's value at t: the first key pair k (0..6) that brackets t; when
// none does, the pair of key 7 and the key-sized bytes after the curve in
// the record. stride is a key's size, at the value's offset within a key.
static void deb_curve(const struct debinfo_s *t, size_t field, size_t stride, float at, float *out, int nvalues)
{
    // Keys are read by byte offset and not as array elements, because the last pair reaches past
    // the curve's own array.
    const uint8_t *base = (const uint8_t *)t + field;
    auto rd = [&](int key, size_t off) {
        float v;
        memcpy(&v, base + (size_t)key * stride + off, 4);
        return v;
    };
    int k = 0;
    // The first matching pair wins, so a time shared by two pairs takes the earlier one. Without a
    // match k ends at the last key.
    for (; k < DEB_KEYS_PER_CURVE - 1; k++)
        if (rd(k, 0) <= at && at <= rd(k + 1, 0))
            break;
    // With keys (0, 64) and (1, 0), a time of 0.25 is a quarter of the way and gives 48.
    float t0 = rd(k, 0), t1 = rd(k + 1, 0);
    for (int i = 0; i < nvalues; i++)
        out[i] = om_ee_lerp(rd(k, 4 + 4 * (size_t)i), at - t0, t1 - t0, rd(k + 1, 4 + 4 * (size_t)i));
}

static void deb_put32(uint8_t *p, uint32_t v)
{
    memcpy(p, &v, 4);
}

// Hides a byte in the float's low mantissa bits, at the cost of a tiny error: 1.0 (0x3F800000)
// with 64 becomes 0x3F800040. Values above 255 wrap, so 300 is stored as 44.
static void deb_putf_low(uint8_t *p, float f, float low)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    bits = (bits & ~0xFFu) | ((uint32_t)om_ee_s32(low) & 0xFFu);
    deb_put32(p, bits);
}

// Fills a type's render table with 64 precomputed steps of its life. The first call claims a
// table, and later calls refill the same one, which is how an edited type takes effect. When no
// table is left the type stays without one and DebrisDraw skips it.
void GenericDebinfoDmaTypeUpdate(struct debinfo_s *t)
{
    if (!t->DmaDebTypePointer) {
        if (freeDmaDebType >= DEB_TYPES || !DmaDebTypes[freeDmaDebType])
            return;
        t->DmaDebTypePointer = DmaDebTypes[freeDmaDebType++];
    }
    uint8_t *e = (uint8_t *)t->DmaDebTypePointer;
    memcpy(e + DEB_DMA_GRAVITY, &t->gravity, 4);
    const float corners[8] = {t->umin, t->vmin, t->umax, t->vmin, t->umin, t->vmax, t->umax, t->vmax};
    // Texture coordinates in sixteenths, with the bias of deb_derive still in them: (524288 + 256)
    // * 16 = 8392704.
    for (int i = 0; i < 8; i++)
        deb_put32(e + DEB_DMA_CORNERS + 4 * i, (uint32_t)om_ee_s32(corners[i] * 16.0f));
    for (int i = 0; i < DEB_DMA_STEPS; i++) {
        // The steps cover life from 0 to 63/64, matching a particle rate of 64 steps per lifetime.
        float at = (float)i / 64.0f;
        float w, h, a, alpha, rgb[3];
        deb_curve(t, offsetof(debinfo_s, widthgrad), sizeof(debkey_s), at, &w, 1);
        deb_curve(t, offsetof(debinfo_s, heightgrad), sizeof(debkey_s), at, &h, 1);
        deb_curve(t, offsetof(debinfo_s, rotgrad), sizeof(debkey_s), at, &a, 1);
        deb_curve(t, offsetof(debinfo_s, alphagrad), sizeof(debkey_s), at, &alpha, 1);
        deb_curve(t, offsetof(debinfo_s, colgrad), sizeof(debcolkey_s), at, rgb, 3);
        // A full turn is 65536 units, so the frequency counts swings per lifetime: 2 at step 16
        // gives 2 * 0.25 * 65536 = 32768, half a turn.
        float jx = t->jibxamp * KaSin(om_ee_s32(t->jibxfreq * at * 65536.0f));
        float jy = t->jibyamp * KaSin(om_ee_s32(t->jibyfreq * at * 65536.0f));
        float s = KaSin(om_ee_s32(a));
        // Adding a quarter turn, 16384, makes the sine a cosine.
        float c = KaSin(om_ee_s32(a + 16384.0f));
        float hw = w / 2.0f, hh = h / 2.0f;
        // Corner (-hw, -hh) turned by the angle, then stretched by 640 / 256 = 2.5 in X only.
        // Width and height 500 at angle 0 without swing give x0 = -625, y0 = -250, x1 = 625 and y1
        // = -250.
        float x0 = ((-hw * c - hh * s) + jx) * 640.0f / 256.0f;
        float y0 = (hw * s - hh * c) + jy;
        float x1 = ((hw * c - hh * s) + jx) * 640.0f / 256.0f;
        float y1 = (-hw * s - hh * c) + jy;
        // The edge from the first two corners to the other two, so they need not be stored: height
        // 500 at angle 0 gives (0, 500).
        float ex = s * h * 640.0f / 256.0f;
        float ey = c * h;
        uint8_t *p = e + DEB_DMA_ENTRIES + DEB_DMA_ENTRY * i;
        // Colour and alpha ride in the low bytes of the first four floats.
        deb_putf_low(p + 0, x0, rgb[0]);
        deb_putf_low(p + 4, y0, rgb[1]);
        deb_putf_low(p + 8, ex, rgb[2]);
        deb_putf_low(p + 12, ey, alpha);
        memcpy(p + 16, &x1, 4);
        memcpy(p + 20, &y1, 4);
    }
}

// ---------------------------------------------------------------- drawing and collision

void DebrisDraw(int paused)
{
    (void)paused;
    if (!render_debris_enabled)
        return;
    for (int i = 0; i < DEB_RENDERS; i++) {
        const struct debrender_s *r = &ParticleChunkRenderStack[i];
        // A type gets its table with its first particle, through deb_finish, so entries without
        // one have nothing to show yet.
        if (!r->chunk || !r->debinfo || !r->debinfo->DmaDebTypePointer)
            continue;
        const struct debinfo_s *t = r->debinfo;
        // With a living key its current matrix and position count; after a snapshot debdata is
        // null and the entry's own copies are used.
        struct kamtx_s m = r->debdata ? r->debdata->orient : r->mtx;
        struct kavec_s p = r->debdata ? r->debdata->pos : r->pos;
        // A drawcut of 0 or less means no limit. Skipping affects drawing alone; the effect goes
        // on running.
        if (t->drawcut > 0.0f && deb_cam_dist(&p) > t->drawcut * om_wide.draw_scale)
            continue;
        KaMtxTranslate(&m, &p);
        kamtl_s *mtl = (unsigned)t->mtl < DEB_MATS ? DebMat[t->mtl] : nullptr;
        KaRndrParticleGroup((DmaTag *)r->chunk, t->DmaDebTypePointer, mtl, &m, 0, globaltime);
    }
}

// Returns the index of the first key with a collision point within reach of the position, or -1.
// The points are launched by deb_visit and stand in for the particle stream, so single particles
// are not tested.
int DebrisCollisionCheck__retail(struct kavec_s *position, float radius)
{
    for (int i = 0; i < DEB_KEYS; i++) {
        const struct debkeydatatype_s *k = &debkeydata[i];
        // Freed keys have type 0, so this passes over them as well as over the null type.
        if (k->type == 0 || k->type == -1)
            continue;
        const struct debinfo_s *t = deb_type(k);
        int n = t->ncollpts < DEB_COLLPTS ? (int)t->ncollpts : (int)DEB_COLLPTS;
        for (int j = 0; j < n; j++) {
            float tau = k->collpts[j].time;
            if (tau == -1.0f)
                continue;
            struct kavec_s q;
            KaVecScale(&q, &k->collpts[j].vel, tau);
            KaVecAdd(&q, &k->pos, &q);
            // Gravity is applied as g t² without the usual half, so the stored value is half the
            // acceleration; the bounce code relies on the same form.
            q.y += t->gravity * tau * tau;
            float s = om_ee_fdiv(tau, t->life);
            const struct debkey_s *env = t->collenv;
            int kk = 0;
            for (; kk < DEB_KEYS_PER_CURVE - 1; kk++)
                if (env[kk].t <= s && s <= env[kk + 1].t)
                    break;
            // Copied by bytes because, without a matching pair, the second key lies past the end
            // of the envelope.
            float lo[2], hi[2];
            memcpy(lo, (const uint8_t *)env + kk * sizeof(debkey_s), 8);
            memcpy(hi, (const uint8_t *)env + (kk + 1) * sizeof(debkey_s), 8);
            // The point's radius over its life: envelope keys (0, 100) and (1, 300) give 200 at
            // half life.
            float e = lo[1] + (hi[1] - lo[1]) * om_ee_fdiv(s - lo[0], hi[0] - lo[0]);
            float reach = radius + e;
            if (KaVecDistSqr(position, &q, nullptr) < reach * reach)
                return i;
        }
    }
    return -1;
}

// ---------------------------------------------------------------- generators

static struct debpart_s deb_spare; // what a generator writes into a key without chunks

// Returns the raw draw and not a fraction: callers multiply by ranges that already contain the
// division by 2^31.
static float deb_r(void)
{
    return (float)om_rand();
}

// The common frame: the ring slot, birth and rate.
static struct debpart_s *deb_slot(struct debkeydatatype_s *k, const struct debinfo_s *t, int *index,
                                  struct debchunk_s **chunk)
{
    // The ring wraps at the particle limit, so a full key overwrites its oldest slots.
    if (k->nextptl >= k->nptls)
        k->nextptl = 0;
    int n = k->nextptl;
    // Generators may write without checking, so a key without chunks gets a dummy record. Those
    // that schedule events must test chunk for null.
    if (k->nchunks <= 0) {
        *index = 0;
        *chunk = nullptr;
        return &deb_spare;
    }
    // The limit may exceed the chunks held, so the index is checked against the real room before
    // use.
    if (n < 0 || n >= k->nchunks * DEB_CHUNK_PTLS)
        n = k->nextptl = 0;
    *chunk = k->chunks[n / DEB_CHUNK_PTLS];
    *index = n % DEB_CHUNK_PTLS;
    // Slot DEB_CHUNK_PTLS + 3 is index 3 of chunks[1].
    k->nextptl = (int16_t)(n + 1);
    struct debpart_s *p = &(*chunk)->ptls[*index];
    p->birth = globaltime;
    // Steps of the type's 64-step table per second: life 2 gives 32.
    p->rate = om_ee_fdiv(64.0f, t->life);
    return p;
}

// Common end of the generators. The adjuster runs before the offset is added because it derives
// momentum from the position around the emitter; afterwards the shot's place would count as
// distance. The table is built when a type's first particle appears.
static void deb_finish(struct debkeydatatype_s *k, struct debinfo_s *t, struct debpart_s *p, bool offset)
{
    if (k->gencode)
        k->gencode(k, t, p);
    if (offset)
        KaVecAdd(&p->pos, &p->pos, &k->offset);
    if (!t->DmaDebTypePointer)
        GenericDebinfoDmaTypeUpdate(t);
}

// Spreads particles evenly in a box and turns it with the emitter matrix. emitspeed is added along
// the local Y axis, which makes that the emitting direction.
static void deb_family0(const struct debkeydatatype_s *k, const struct debinfo_s *t, struct debpart_s *p)
{
    struct kavec_s v;
    v.x = deb_r() * t->posrand.x - t->posofs.x;
    v.y = deb_r() * t->posrand.y - t->posofs.y;
    v.z = deb_r() * t->posrand.z - t->posofs.z;
    KaVecMtxTransform(&p->pos, &v, &k->emitmtx);
    v.x = deb_r() * t->momrand.x - t->momofs.x;
    v.y = (deb_r() * t->momrand.y - t->momofs.y) + t->emitspeed;
    v.z = deb_r() * t->momrand.z - t->momofs.z;
    KaVecMtxTransform(&p->mom, &v, &k->emitmtx);
}

// Unlike deb_family0 this adds a base instead of subtracting an offset, and leaves out the emitter
// matrix, so turning the emitter has no effect.
static void deb_family2(const struct debinfo_s *t, struct debpart_s *p)
{
    p->pos.x = deb_r() * t->pos2rand.x + t->pos2base.x;
    p->pos.y = deb_r() * t->pos2rand.y + t->pos2base.y;
    p->pos.z = deb_r() * t->pos2rand.z + t->pos2base.z;
    p->mom.x = deb_r() * t->mom2rand.x + t->mom2base.x;
    p->mom.y = deb_r() * t->mom2rand.y + t->mom2base.y;
    p->mom.z = deb_r() * t->mom2rand.z + t->mom2base.z;
}

// 64 / (life + R life / 0.7 x 2^31): a life between life and about 2.43 life.
static float deb_random_rate(const struct debinfo_s *t)
{
    return om_ee_fdiv(64.0f, t->life + om_ee_fdiv(deb_r() * t->life, 1503238528.0f));
}

struct debpart_s *GenDebIndex(struct debkeydatatype_s *k, struct debinfo_s *t)
{
    int index;
    struct debchunk_s *chunk;
    struct debpart_s *p = deb_slot(k, t, &index, &chunk);
    deb_family0(k, t, p);
    deb_finish(k, t, p, true);
    return p;
}

// gsort 1 gives the same particles as gsort 0.
struct debpart_s *GenDebIndexSort(struct debkeydatatype_s *k, struct debinfo_s *t)
{
    return GenDebIndex(k, t);
}

struct debpart_s *GenDebIndexPos(struct debkeydatatype_s *k, struct debinfo_s *t)
{
    int index;
    struct debchunk_s *chunk;
    struct debpart_s *p = deb_slot(k, t, &index, &chunk);
    deb_family2(t, p);
    // Without the offset, a variable shot's own position does not reach these particles.
    deb_finish(k, t, p, false);
    return p;
}

struct debpart_s *GenDebIndexWaterFall(struct debkeydatatype_s *k, struct debinfo_s *t)
{
    int index;
    struct debchunk_s *chunk;
    struct debpart_s *p = deb_slot(k, t, &index, &chunk);
    // s lies between -0.3 and 0.3 and places the particle along a short line; f, between 1.0 and
    // 2.5, is its forward speed.
    float s = om_sd_to_f32(om_sd_sub(om_sd_div(om_sd_mul((double)om_rand(), 0.6), DEB_RAND_SCALE), 0.3));
    float f = om_sd_to_f32(om_sd_add(om_sd_div(om_sd_mul((double)om_rand(), 1.5), DEB_RAND_SCALE), 1.0));
    p->pos.x = s * KaSin(14000);
    p->pos.z = s * KaCos(14000);
    p->pos.y = deb_r() * t->pos2rand.y + t->pos2base.y;
    p->mom.y = deb_r() * t->mom2rand.y + t->mom2base.y;
    // Momentum fans out in proportion to the distance from the line's centre, plus f in direction
    // 30000, roughly at right angles to the line at 14000.
    p->mom.x = 1.5f * p->pos.x + f * KaSin(30000);
    p->mom.z = 1.5f * p->pos.z + f * KaCos(30000);
    deb_finish(k, t, p, false);
    return p;
}

// The splash starts from the X and Z that the slot already holds.
struct debpart_s *GenDebIndexWaterFallSplash(struct debkeydatatype_s *k, struct debinfo_s *t)
{
    int index;
    struct debchunk_s *chunk;
    struct debpart_s *p = deb_slot(k, t, &index, &chunk);
    // Three draws are thrown away. Removing them would shift the random sequence and change what
    // later particles get.
    for (int i = 0; i < 3; i++)
        (void)om_rand();
    p->pos.y = deb_r() * t->pos2rand.y + t->pos2base.y;
    p->mom.y = deb_r() * t->mom2rand.y + t->mom2base.y;
    p->mom.x = 2.0f * p->pos.x;
    p->mom.z = 2.0f * p->pos.z;
    deb_finish(k, t, p, false);
    return p;
}

struct debpart_s *GenDebIndexPosRandTime(struct debkeydatatype_s *k, struct debinfo_s *t)
{
    int index;
    struct debchunk_s *chunk;
    struct debpart_s *p = deb_slot(k, t, &index, &chunk);
    // Has to follow deb_slot, which has just written the fixed rate.
    p->rate = deb_random_rate(t);
    deb_family2(t, p);
    deb_finish(k, t, p, false);
    return p;
}

// Places the particle at radius posofs.x and sends it along the same direction, so it flies
// straight away from the emitter's centre. Both vectors start on the Y axis, tilt by az and then
// swing by ay.
static void deb_radial(const struct debkeydatatype_s *k, const struct debinfo_s *t, struct debpart_s *p, int ay,
                       int az, float speed)
{
    struct kavec_s v = {0.0f, t->posofs.x, 0.0f};
    KaVecRotateZ(&v, &v, az);
    KaVecRotateY(&v, &v, ay);
    KaVecMtxTransform(&p->pos, &v, &k->emitmtx);
    v = {0.0f, speed, 0.0f};
    KaVecRotateZ(&v, &v, az);
    KaVecRotateY(&v, &v, ay);
    KaVecMtxTransform(&p->mom, &v, &k->emitmtx);
}

struct debpart_s *GenDebIndexRadial(struct debkeydatatype_s *k, struct debinfo_s *t)
{
    int index;
    struct debchunk_s *chunk;
    struct debpart_s *p = deb_slot(k, t, &index, &chunk);
    // The radial generators read the type's fields differently: posofs.x is a radius, posofs.y and
    // posofs.z are base angles, and momrand.y and momrand.z spread those angles.
    int ay = om_ee_s32((deb_r() * t->momrand.y - t->momofs.y) + t->posofs.y);
    int az = om_ee_s32((deb_r() * t->momrand.z - t->momofs.z) + t->posofs.z);
    float speed = (deb_r() * t->momrand.x - t->momofs.x) + t->emitspeed;
    deb_radial(k, t, p, ay, az, speed);
    deb_finish(k, t, p, true);
    return p;
}

struct debpart_s *GenDebIndexRadialRotor(struct debkeydatatype_s *k, struct debinfo_s *t)
{
    int index;
    struct debchunk_s *chunk;
    struct debpart_s *p = deb_slot(k, t, &index, &chunk);
    int az = om_ee_s32((float)k->rotor[1] + t->posofs.z);
    int ay = om_ee_s32((float)k->rotor[0] + t->posofs.y);
    float speed = (deb_r() * t->momrand.x - t->momofs.x) + t->emitspeed;
    deb_radial(k, t, p, ay, az, speed);
    deb_finish(k, t, p, true);
    // The rotor advances after use, and a step of 0 resets it. Wrapping in 16 bits is harmless
    // because 65536 units are a full turn: 32768 becomes -32768, the same angle.
    k->rotor[0] = t->momofs.y == 0.0f ? 0 : (int16_t)om_ee_s32((float)k->rotor[0] + t->momofs.y);
    k->rotor[1] = t->momofs.z == 0.0f ? 0 : (int16_t)om_ee_s32((float)k->rotor[1] + t->momofs.z);
    return p;
}

struct debpart_s *GenDebIndexSpheroid(struct debkeydatatype_s *k, struct debinfo_s *t)
{
    int index;
    struct debchunk_s *chunk;
    struct debpart_s *p = deb_slot(k, t, &index, &chunk);
    // The length is drawn evenly from 0 to 1, so particles crowd towards the centre.
    struct kavec_s v = {0.0f, om_sd_to_f32(om_sd_div((double)om_rand(), DEB_RAND_SCALE)), 0.0f};
    // ay covers half a turn (0 to 32767) and az a full one (0 to 65535), which together reach
    // every direction.
    int ay = (int)om_sd_div((double)om_rand(), 65536.0);
    int az = (int)om_sd_div((double)om_rand(), 32768.0);
    KaVecRotateZ(&v, &v, az);
    KaVecRotateY(&v, &v, ay);
    // Scaling the unit ball turns posofs into the half-axes of the spheroid.
    v.x *= t->posofs.x;
    v.y *= t->posofs.y;
    v.z *= t->posofs.z;
    KaVecMtxTransform(&p->pos, &v, &k->emitmtx);
    v.x = deb_r() * t->momrand.x - t->momofs.x;
    v.y = (deb_r() * t->momrand.y - t->momofs.y) + t->emitspeed;
    v.z = deb_r() * t->momrand.z - t->momofs.z;
    KaVecMtxTransform(&p->mom, &v, &k->emitmtx);
    deb_finish(k, t, p, true);
    return p;
}

// The age H > 0 at which height y (above the plane) with vertical speed v
// and gravity term g t² comes back to the plane: false when it never does.
static bool deb_landing(float y, float v, float g, float *h)
{
    // Without gravity the path is a straight line. The age may come out negative, which
    // GenDebIndexBounceY rejects.
    if (g == 0.0f) {
        if (v == 0.0f)
            return false;
        *h = om_ee_fdiv(-y, v);
        return true;
    }
    // Solves g t² + v t + y = 0; a negative discriminant means that the plane is not reached.
    float four_gy = 4.0f * g * y;
    float vv = v * v;
    if (four_gy > vv)
        return false;
    if (four_gy == vv) {
        *h = om_ee_fdiv(-v, 2.0f * g);
        return true;
    }
    float root = KaFsqrt(vv - four_gy);
    // The later of the two roots counts. Height 2, speed 3 and g = -5 give a root of 7 and ages 1
    // and -0.4, so the landing is at 1.
    float a = om_ee_fdiv(-v - root, 2.0f * g);
    float b = om_ee_fdiv(root - v, 2.0f * g);
    *h = a > b ? a : b;
    return true;
}

enum { DEB_BOUNCE_CONTROLS = 409 }; // bounces leave room for the chunks' own controls

// Schedules a bounce h seconds after birth, so 0.5 means 30 frames. The control names no key but
// carries copies of type, height and restitution, so it still works after the key is freed.
// Without a free control the particle simply flies on.
static void deb_event(struct debkeydatatype_s *k, struct debchunk_s *chunk, int index, float h, int kind,
                      int16_t angle)
{
    struct debchunkctl_s *c = deb_ctl_new(chunk, om_ee_s32(h * 60.0f), kind, nullptr);
    if (!c)
        return;
    c->type = k->type;
    c->angle = angle;
    c->height = k->refheight;
    c->restitution = k->restitution;
    c->index = index;
    c->time = h;
}

struct debpart_s *GenDebIndexBounceY(struct debkeydatatype_s *k, struct debinfo_s *t)
{
    int index;
    struct debchunk_s *chunk;
    struct debpart_s *p = deb_slot(k, t, &index, &chunk);
    deb_family0(k, t, p);
    float h;
    // Scheduled only for a real chunk, and only if the landing falls within the particle's life.
    if (chunk && deb_landing(p->pos.y - k->refheight, p->mom.y, t->gravity, &h) && h > 0.0f && h < t->life &&
        freechunkcontrolsptr < DEB_BOUNCE_CONTROLS)
        deb_event(k, chunk, index, h, DEB_CTL_BOUNCE, 0);
    deb_finish(k, t, p, true);
    return p;
}

struct debpart_s *GenDebIndexBounceXZ(struct debkeydatatype_s *k, struct debinfo_s *t)
{
    int index;
    struct debchunk_s *chunk;
    struct debpart_s *p = deb_slot(k, t, &index, &chunk);
    deb_family0(k, t, p);
    // The wall is upright: its normal is the X axis turned by refroty, and refheight is its
    // distance from the origin along that normal.
    struct kavec_s n = {1.0f, 0.0f, 0.0f};
    KaVecRotateY(&n, &n, k->refroty);
    float wx = n.x * k->refheight, wz = n.z * k->refheight;
    float ex = p->pos.x + p->mom.x * t->life, ez = p->pos.z + p->mom.z * t->life;
    // a and b are the signed distances to the wall at birth and at the end of life; opposite signs
    // mean that the path crosses it.
    float a = n.x * (wx - p->pos.x) + n.z * (wz - p->pos.z);
    float b = n.x * (wx - ex) + n.z * (wz - ez);
    if (chunk && ((a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f)) &&
        freechunkcontrolsptr < DEB_BOUNCE_CONTROLS) {
        // Horizontal motion is even, so the crossing time is a plain proportion: a = 3, b = -1 and
        // life 2 give 0.75 * 2 = 1.5 seconds.
        float h = om_ee_fdiv(0.0f - a, b - a) * t->life;
        deb_event(k, chunk, index, h, DEB_CTL_REFLECT, k->refroty);
    }
    deb_finish(k, t, p, true);
    return p;
}

void GenDebMomAdjFromPos(struct debkeydatatype_s *, struct debinfo_s *, struct debpart_s *p)
{
    p->mom.x = om_sd_to_f32(om_sd_mul(2.0, p->pos.x));
    p->mom.z = om_sd_to_f32(om_sd_mul(2.0, p->pos.z));
}

// Drives particles inwards: at minus the position per second they reach the vertical axis after
// one second.
void GenDebMomAdjFromPosRev(struct debkeydatatype_s *, struct debinfo_s *, struct debpart_s *p)
{
    p->mom.x = -p->pos.x;
    p->mom.z = -p->pos.z;
}

void GenDebMomAdjFromSplash(struct debkeydatatype_s *, struct debinfo_s *, struct debpart_s *p)
{
    p->mom.x = 4.0f * p->pos.x;
    p->mom.z = 4.0f * p->pos.z;
}

void GenDebMomAdjFromAshRock(struct debkeydatatype_s *, struct debinfo_s *, struct debpart_s *p)
{
    p->mom.x = 16.0f * p->pos.x;
    p->mom.z = 16.0f * p->pos.z;
}

void GenDebMomAdjFromPosRevTree(struct debkeydatatype_s *, struct debinfo_s *t, struct debpart_s *p)
{
    // Adds an inward pull to the existing momentum instead of replacing it.
    p->mom.x = om_sd_to_f32(om_sd_add(p->mom.x, om_sd_mul(-0.6, p->pos.x)));
    p->mom.z = om_sd_to_f32(om_sd_add(p->mom.z, om_sd_mul(-0.6, p->pos.z)));
    double xz = om_sd_add(om_sd_mul(p->pos.x, p->pos.x), om_sd_mul(p->pos.z, p->pos.z));
    // Lowers a particle by 0.4 of its distance from the axis, which bends a flat layer into a
    // cone: X 3 and Z 4 are 5 away and drop by 2.
    p->pos.y = om_sd_to_f32(om_sd_sub(p->pos.y, om_sd_mul(0.4, om_sqrt(xz))));
    p->rate = deb_random_rate(t);
}

// Replaces all three components, so the type's emitspeed is lost as well.
void GenDebMomAdjFromPosAll(struct debkeydatatype_s *, struct debinfo_s *, struct debpart_s *p)
{
    p->mom.x = 5.4f * p->pos.x;
    p->mom.y = 5.4f * p->pos.y;
    p->mom.z = 5.4f * p->pos.z;
}

// ---------------------------------------------------------------- the frame update

void DebrisDoSounds(struct debkeydatatype_s *k, int mode)
{
    const struct debinfo_s *t = deb_type(k);
    for (int j = 0; j < DEB_SOUNDS; j++) {
        const struct debsound_s *s = &t->sounds[j];
        // A slot sounds only in its own mode and once its wait has run out.
        if (s->id == -1 || s->when != mode || k->soundwait[j] > 0)
            continue;
        debris_sfx = 1;
        edbitsSoundPlay(&k->pos, s->id);
        // Start and last-frame sounds are marked as done, and deb_visit sets their next wait when
        // the on period ends. Other modes wait for the slot's repeat count.
        k->soundwait[j] = mode == DEB_SND_ONSTART || mode == DEB_SND_ONLAST ? (int)DEB_SOUND_DONE : (int)s->repeat;
    }
}

// A wait that has run out stays run out: a key off or out of range for
// longer than the 16-bit count holds would otherwise wrap round to a wait
// of minutes.
static void deb_soundwait_less(struct debkeydatatype_s *k, int n)
{
    for (int j = 0; j < DEB_SOUNDS; j++) {
        // Worked out in int before the clamp: -32768 - 1 would wrap to 32767 in 16 bits.
        int w = k->soundwait[j] - n;
        k->soundwait[j] = (int16_t)(w < INT16_MIN ? INT16_MIN : w);
    }
}

// Adds a frame in double precision and rounds to float once.
static float deb_tick_sum(float v)
{
    return om_sd_to_f32(om_sd_add(v, DEB_TICK));
}

// One key's visit; false when it freed itself.
static bool deb_visit(struct debkeydatatype_s *k, int slot)
{
    struct debinfo_s *t = deb_type(k);
    // A switch trigger is read afresh on each visit, before anything depends on active.
    if (k->trigger == 1 && k->switchid != -1 && (unsigned)k->switchid < EDBITS_SWITCHES)
        k->active = object_switches[k->switchid] != 0;
    if (k->active) {
        DebrisDoSounds(k, DEB_SND_ONSTART);
        DebrisDoSounds(k, DEB_SND_ONLAST);
        DebrisDoSounds(k, DEB_SND_WHILEON);
    }
    int ncoll = t->ncollpts < DEB_COLLPTS ? (int)t->ncollpts : (int)DEB_COLLPTS;
    if (ncoll > 0) {
        // Collision points in flight age by one frame per visit, which is why keys that have them
        // are put into the very next slot below.
        for (int j = 0; j < ncoll; j++)
            if (k->collpts[j].time != -1.0f) {
                k->collpts[j].time = deb_tick_sum(k->collpts[j].time);
                if (k->collpts[j].time > t->life)
                    k->collpts[j].time = -1.0f;
            }
        k->collwait--;
        if (k->delay == 0 && k->active && k->collwait <= 0) {
            int j = k->nextcollpt < 0 || k->nextcollpt >= ncoll ? 0 : k->nextcollpt;
            struct kavec_s v = {0.0f, t->emitspeed, 0.0f};
            k->collpts[j].time = 0.0f;
            KaVecMtxTransform(&k->collpts[j].vel, &v, &k->emitmtx);
            k->nextcollpt = (int16_t)(j + 1 >= ncoll ? 0 : j + 1);
            // Launches are spread evenly over a lifetime: life 2 with 4 points gives one every 30
            // frames, so a slot comes round again about when its point expires.
            k->collwait = (int16_t)om_ee_s32(om_ee_fdiv(t->life * 60.0f, (float)ncoll));
        }
    }
    // Retries an allocation that the pool could not meet on an earlier visit.
    if (k->wantptls != k->nptls)
        DebReAlloc2(k);
    if (k->delay == 0) {
        float d = deb_cam_dist(&k->pos);
        bool group = debris_render_group == 0 || k->group == 0 || k->group == debris_render_group;
        if (k->active && t->nearcut <= d && d <= t->farcut && group) {
            // Chunks are claimed when the key is first on and within range, so distant effects
            // hold none.
            if (k->wantchunks == 0) {
                k->wantptls = t->totalptls;
                k->wantchunks = (int16_t)((t->totalptls + DEB_CHUNK_PTLS - 1) / DEB_CHUNK_PTLS);
                if (k->wantchunks == k->nchunks)
                    k->nptls = t->totalptls;
                else
                    DebReAlloc2(k);
            }
            if (k->nchunks > 0) {
                if (t->genrate > 0) {
                    // No more shots than the key's chunks hold: past that a
                    // frame only overwrites its own, and a rate from a
                    // damaged file (up to 32767 for each of 256 keys) would
                    // make one frame take seconds. The chunks are one pool,
                    // so a frame shoots at most the pool's particles.
                    int room = k->nchunks * DEB_CHUNK_PTLS;
                    int shots = t->genrate < room ? t->genrate : room;
                    for (int i = 0; i < shots; i++) {
                        k->genptr(k, t);
                        DebrisDoSounds(k, DEB_SND_PERPTL);
                    }
                } else if (t->genrate < 0 && globalframes % -t->genrate == 0) {
                    // A negative rate means one particle every so many frames: -4 emits when
                    // globalframes is a multiple of 4.
                    k->genptr(k, t);
                    DebrisDoSounds(k, DEB_SND_PERPTL);
                }
            }
        } else if (k->wantchunks != 0) {
            // Switched off, out of range or in another render group: the chunks are given up, and
            // DebReAlloc2 lets their particles finish.
            k->wantchunks = k->wantptls = 0;
            if (k->nchunks > 0)
                DebReAlloc2(k);
            else
                k->nptls = 0;
        }
        // Due again in the next frame. The phase counts down even when nothing was emitted, so
        // range does not shift an effect's rhythm.
        k->delay = 1;
        k->phase--;
        if (k->phase == 0) {
            k->delay = (int16_t)(k->delay + t->offtime + deb_rand_frames(t->offrand));
            k->phase = (int16_t)(t->ontime + deb_rand_frames(t->onrand));
            // A negative off-time would put the key back into the slot being
            // walked: it waits one frame at least.
            if (k->delay < 1)
                k->delay = 1;
            for (int j = 0; j < DEB_SOUNDS; j++) {
                if (t->sounds[j].id == -1)
                    continue;
                // Waits through the pause and the next on period up to its last frame: delay 31
                // and phase 10 give 40, which leaves 9 on the first on frame and 0 on the tenth.
                if (t->sounds[j].when == DEB_SND_ONLAST)
                    k->soundwait[j] = (int16_t)(k->delay + k->phase - 1);
                else if (t->sounds[j].when == DEB_SND_ONSTART)
                    k->soundwait[j] = k->delay;
            }
            if (k->shots != 0 && --k->shots == 0) {
                // DebFree writes -1 through its argument, so it gets a local copy of the number.
                int self = deb_index(k);
                deb_key_remove(k, slot);
                DebFree(&self);
                return false;
            }
        }
    }
    if (ncoll > 0) {
        // Keys with collision points are visited in every frame, so their delay is counted down by
        // one here instead of being turned into a jump.
        deb_key_remove(k, slot);
        deb_key_append(k, (slot + 1) % DEB_WHEEL);
        k->delay--;
        deb_soundwait_less(k, 1);
    } else if (k->delay >= DEB_WHEEL) {
        // Too long for one turn: the key stays in its slot and is met again DEB_WHEEL frames
        // later. A delay of DEB_WHEEL + 5 becomes 5, and the next visit moves the key on by 5
        // slots.
        k->delay = (int16_t)(k->delay - DEB_WHEEL);
        deb_soundwait_less(k, DEB_WHEEL);
    } else {
        // A step of at least one keeps the key out of the slot being walked. The jump itself uses
        // up the delay, so it is 0 on arrival.
        int d = k->delay < 1 ? 1 : k->delay;
        deb_key_remove(k, slot);
        deb_key_append(k, (slot + d) % DEB_WHEEL);
        deb_soundwait_less(k, d);
        k->delay = 0;
    }
    return true;
}

// Moves a control to slot (q + n) of the wheel, as the discipline says.
static void deb_ctl_move(struct debchunkctl_s *c, int q, int n)
{
    deb_ctl_remove(c, q);
    // The second modulo keeps the slot in range when n is negative.
    deb_ctl_append(c, ((q + n) % DEB_WHEEL + DEB_WHEEL) % DEB_WHEEL);
}

// Unlinking comes first, since deb_ctl_give clears the link that the slot's list still needs.
static void deb_ctl_free(struct debchunkctl_s *c, int q)
{
    deb_ctl_remove(c, q);
    deb_ctl_give(c);
}

// Takes an expired chunk out of its variable-shot key and closes the gap. The chunk itself is not
// freed here: deb_control keeps its control running as DEB_CTL_SOLO.
static void deb_kind_detach(struct debchunkctl_s *c)
{
    struct debkeydatatype_s *k = c->key;
    int h = -1;
    for (int i = 0; k && i < k->nchunks; i++)
        if (k->chunks[i] == c->chunk) {
            h = i;
            break;
        }
    // A chunk that is no longer its key's is not the key's to give away.
    if (h < 0)
        return;
    for (int i = h; i < k->nchunks - 1; i++)
        k->chunks[i] = k->chunks[i + 1];
    k->chunks[k->nchunks - 1] = nullptr;
    k->nchunks--;
    k->nexpiring--;
    if (k->nchunks > 0) {
        // One chunk fewer in front shifts the particle numbers: a next slot of DEB_CHUNK_PTLS + 5
        // becomes 5.
        k->nextptl = (int16_t)(k->nextptl - DEB_CHUNK_PTLS);
        k->nptls = (int16_t)(k->nptls - DEB_CHUNK_PTLS);
        LinkDmaParticalSets(k->chunks, k->nchunks);
    } else {
        k->nextptl = k->nptls = 0;
        k->chunks[0] = nullptr;
    }
    // The render entry names the chain's head, so when the head leaves, the entry passes to the
    // new first chunk or becomes free.
    if (h == 0) {
        struct debrender_s *r = deb_render_of(c->chunk);
        if (r) {
            r->chunk = k->nchunks > 0 ? k->chunks[0] : nullptr;
            if (!r->chunk) {
                r->debinfo = nullptr;
                r->debdata = nullptr;
            }
        }
    }
}

// Rewrites the particle's start values so that its formula gives the path after the bounce, still
// counted from birth. With g = -5, v = 3, y = 2, t = 1 and restitution 0.5 it lands at speed -7;
// v2 becomes 3.5 + 10 = 13.5 and y becomes 2 - 10.5 = -8.5, which gives height 0 and speed 3.5 at
// t = 1.
static void deb_kind_bounce(struct debchunkctl_s *c, int q)
{
    struct debpart_s *p = &c->chunk->ptls[c->index & (DEB_CHUNK_PTLS - 1)];
    float t = c->time;
    // Read from the type record through the copied number, as the key may be gone by now.
    float g = effecttypes[c->type & (DEB_TYPES - 1)].gravity;
    float life = effecttypes[c->type & (DEB_TYPES - 1)].life;
    float v = p->mom.y;
    float vt = v + 2.0f * g * t;
    float v2 = -vt * c->restitution - 2.0f * g * t;
    p->mom.y = v2;
    p->pos.y -= t * (v2 - v);
    float h;
    // h is an age since birth, so it compares directly with life. In the example above the next
    // landing is at 1.7, which is 0.7 * 60 = 42 frames on.
    if (deb_landing(p->pos.y - c->height, v2, g, &h) && h < life) {
        int n = om_ee_s32((h - t) * 60.0f);
        c->time = h;
        // The next landing is less than a frame away, which the wheel cannot follow, so the
        // bouncing ends here.
        if (n == 0) {
            p->pos.y = c->height;
            p->mom.y = 0.0f;
            deb_ctl_free(c, q);
        } else if (n < 0) {
            // A landing before this one cannot be waited for.
            deb_ctl_free(c, q);
        } else if (n < DEB_WHEEL) {
            c->delay = 0;
            deb_ctl_move(c, q, n);
        } else {
            // Staying in this slot already costs one turn of the wheel, so only the remainder is
            // kept.
            c->delay = n - DEB_WHEEL;
        }
        return;
    }
    deb_ctl_free(c, q);
}

static void deb_kind_reflect(struct debchunkctl_s *c, int q)
{
    struct debpart_s *p = &c->chunk->ptls[c->index & (DEB_CHUNK_PTLS - 1)];
    struct kavec_s n = {1.0f, 0.0f, 0.0f};
    KaVecRotateY(&n, &n, c->angle);
    float t = c->time;
    float d = p->mom.x * n.x + p->mom.z * n.z;
    // Turns the speed along the normal round and scales it: d = 2 with restitution 0.9 gives kk =
    // -3.8 and leaves -1.8. Motion along the wall is unchanged.
    float kk = -(c->restitution + 1.0f) * d;
    float mx = p->mom.x + kk * n.x, mz = p->mom.z + kk * n.z;
    // Shifts the start position so that the old and the new path meet at time t; without it the
    // particle would jump.
    p->pos.x -= t * (mx - p->mom.x);
    p->pos.z -= t * (mz - p->mom.z);
    p->mom.x = mx;
    p->mom.z = mz;
    deb_ctl_free(c, q);
}

static void deb_control(struct debchunkctl_s *c, int q)
{
    // Delays work as for keys: whole turns are waited out in place, the rest is a jump, and the
    // action follows on the visit that finds 0.
    if (c->delay != 0) {
        if (c->delay >= DEB_WHEEL) {
            c->delay -= DEB_WHEEL;
        } else {
            int d = c->delay;
            c->delay = 0;
            deb_ctl_move(c, q, d);
        }
        return;
    }
    // A chunk's way back to the pool runs in stages: DEB_CTL_UNDRAW then DEB_CTL_RELEASE for freed
    // or shrunk keys, and DEB_CTL_DETACH, DEB_CTL_SOLO, DEB_CTL_RELEASE for variable shots. One
    // control is reused throughout, so a later stage cannot fail for want of a control.
    switch (c->kind) {
    case DEB_CTL_UNDRAW:
        if (struct debrender_s *r = deb_render_of(c->chunk)) {
            r->chunk = nullptr;
            r->debinfo = nullptr;
            r->debdata = nullptr;
        }
        c->kind = DEB_CTL_RELEASE;
        // The chunk stays out of the pool for four more frames after it has left the render table.
        deb_ctl_move(c, q, 4);
        break;
    case DEB_CTL_DETACH:
        deb_kind_detach(c);
        c->kind = DEB_CTL_SOLO;
        deb_ctl_move(c, q, 4);
        break;
    case DEB_CTL_SOLO:
        // Links the chunk as a chain of its own, so that it no longer leads to the key's other
        // chunks.
        LinkDmaParticalSets(&c->chunk, 1);
        c->kind = DEB_CTL_RELEASE;
        deb_ctl_move(c, q, 4);
        break;
    case DEB_CTL_RELEASE:
        deb_chunk_give(c->chunk);
        deb_ctl_free(c, q);
        break;
    case DEB_CTL_BOUNCE:
        deb_kind_bounce(c, q);
        break;
    case DEB_CTL_REFLECT:
        deb_kind_reflect(c, q);
        break;
    default:
        break;
    }
}

void Debris(int flag)
{
    // Time stands still as well, so effects freeze and later resume instead of ageing unseen.
    if (flag || !render_debris_enabled)
        return;
    globaltime = deb_tick_sum(globaltime);
    globalframes++;
    int s = debris_emitter_stack_index;
    for (struct debkeydatatype_s *k = debris_emitter_stack[s]; k;) {
        // Saved before the visit, because deb_visit moves the key to another slot or frees it, and
        // both change next.
        struct debkeydatatype_s *next = k->next;
        deb_visit(k, s);
        k = next;
    }
    // Advanced only after the walk, since deb_visit works out target slots from the slot being
    // walked.
    debris_emitter_stack_index = (s + 1) % DEB_WHEEL;
    int q = debris_chunk_control_stack_index;
    for (struct debchunkctl_s *c = debris_chunk_control_stack[q]; c;) {
        // Saved for the same reason: deb_control may move or free the control.
        struct debchunkctl_s *next = c->next;
        deb_control(c, q);
        c = next;
    }
    debris_chunk_control_stack_index = (q + 1) % DEB_WHEEL;
}
