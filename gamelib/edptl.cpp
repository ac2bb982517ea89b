// gamelib/edptl: see edptl.h.
//
// Files come from the disc and are trusted no further than the tables they
// fill: type counts are held to the 128 type slots (records beyond them are
// read past, so the emitters behind them still line up), emitter counts to
// the 256 emitters, collision point counts to the 8 a key keeps, and the
// per-type particle count is worked out per on/off period instead of frame
// by frame, so a huge lifetime costs nothing.
#include "gamelib/edptl.h"

#include <string.h>

#include "edtools/edmain.h"
#include "gamelib/debris.h"
#include "gamelib/edfile.h"
#include "kacore/kafile.h"
#include "kamath/kavec.h"
#include "port/host/om_ee_fpu.h"
#include "port/sound/om_sfxmap.h"

// Reads particle-effect files into the shared type table and, for a level's own file, fills a
// table of placed emitters that can then be started and stopped. A load takes the type records in
// file order, marks the used slots in debtab, works out each type's particle count and then reads
// the emitters, which are tied to their types by name. A merge packs the used slots together first
// and appends the new types behind them. Slot 0 serves as the blank type from which unused slots
// are copied. A level start comes after the loads and merges: it looks the types up again and
// swaps each emitter's placeholder key for a running one.
struct edppptl_s edpp_ptls[EDPP_EMITTERS];
int32_t edpp_nextalloc;
int32_t edpp_nearest = -1;
struct kavec_s edpp_cam_pos;

static char edpp_desc_name[] = "Particle Positioner";
struct edmainreg_s edptldesc = {nullptr,  nullptr,  edpp_desc_name, edppInit, edppClose,
                                edppEnter, nullptr, edppApply,      edppWrite, edppRead,
                                EDMAIN_ID('p', 't', 'l', 'p'), edppProc, edppRender};

// ---------------------------------------------------------------- one type record

static float edpp_f(void)
{
    return EdFileReadFloat();
}

static void edpp_vec(struct kavec_s *v)
{
    v->x = edpp_f();
    v->y = edpp_f();
    v->z = edpp_f();
}

// The file stores no count for a curve, so the caller's n must match the format; each key takes 8
// bytes, time before value.
static void edpp_keys(struct debkey_s *k, int n)
{
    for (int i = 0; i < n; i++) {
        k[i].t = edpp_f();
        k[i].value = edpp_f();
    }
}

static int16_t edpp_s16(void)
{
    return (int16_t)EdFileReadShort();
}

// Reads strictly in file order, because nothing in a record marks where a field begins: one read
// too many or too few shifts every later field and every record behind this one. The version
// decides which fields exist, and edpp_type_bytes has to agree with those choices.
void FileLoadSingleEffectType__retail(struct debinfo_s *t, int version, int tag)
{
    EdFileRead(t->name, 16);
    t->source = (uint8_t)tag;
    t->genrate = edpp_s16();
    t->totalptls = edpp_s16();
    t->startoffset = edpp_s16();
    t->ontime = edpp_s16();
    t->onrand = edpp_s16();
    t->offtime = edpp_s16();
    t->offrand = edpp_s16();
    t->gsort = (int8_t)EdFileReadChar();
    t->gcode = (int8_t)EdFileReadChar();
    t->mtl = (int8_t)EdFileReadChar();
    t->reserved1 = (int8_t)EdFileReadChar();
    t->reserved2 = edpp_f();
    // Set before the version tests, so a file without cut distances gets these values. Up to
    // version 5 two words stand in their place and are read and dropped to keep the file position.
    t->nearcut = 0.0f;
    t->farcut = 25.0f;
    t->drawcut = 0.0f;
    if (version <= 5) {
        EdFileReadInt();
        EdFileReadInt();
    } else {
        t->nearcut = edpp_f();
        t->farcut = edpp_f();
        // Version 6 has two further words after the two distances, versions 7 to 9 have the
        // distances alone, and from version 10 a third distance follows.
        if (version == 6) {
            EdFileReadInt();
            EdFileReadInt();
        } else if (version >= 10) {
            t->drawcut = edpp_f();
        }
    }
    t->emitspeed = edpp_f();
    edpp_vec(&t->momofs);
    edpp_vec(&t->momrand);
    edpp_vec(&t->posofs);
    edpp_vec(&t->posrand);
    edpp_vec(&t->pos2rand);
    edpp_vec(&t->pos2base);
    edpp_vec(&t->mom2rand);
    edpp_vec(&t->mom2base);
    t->gravity = edpp_f();
    t->life = edpp_f();
    t->tick = edpp_s16();
    t->tickmul = (int8_t)EdFileReadChar();
    t->tickdiv = (int8_t)EdFileReadChar();
    t->tickrate = edpp_f();
    t->jibxfreq = edpp_f();
    t->jibxamp = edpp_f();
    t->jibyfreq = edpp_f();
    t->jibyamp = edpp_f();
    for (struct debcolkey_s &k : t->colgrad) {
        k.t = edpp_f();
        k.r = edpp_f();
        k.g = edpp_f();
        k.b = edpp_f();
    }
    edpp_keys(t->alphagrad, 8);
    t->sizemin = edpp_f();
    t->sizemax = edpp_f();
    edpp_keys(t->widthgrad, 8);
    edpp_keys(t->heightgrad, 8);
    t->rotmin = edpp_f();
    t->rotmax = edpp_f();
    edpp_keys(t->rotgrad, 8);
    edpp_keys(t->extragrad1, 8);
    edpp_keys(t->extragrad2, 8);
    t->umin = edpp_f();
    t->vmin = edpp_f();
    t->umax = edpp_f();
    t->vmax = edpp_f();
    t->ncollpts = 0;
    if (version >= 3) {
        edpp_keys(t->collenv, 8);
        // The count is a signed byte: a stored 0xFF reads as -1 and becomes 0, while 100 is cut to
        // DEB_COLLPTS.
        int n = (int8_t)EdFileReadChar();
        t->ncollpts = (int8_t)(n < 0 ? 0 : n > DEB_COLLPTS ? DEB_COLLPTS : n);
    }
    for (struct debsound_s &s : t->sounds) {
        if (version >= 11) {
            s.id = EdFileReadInt();
            s.when = EdFileReadInt();
            s.repeat = edpp_s16();
            s.pad = edpp_s16();
        } else {
            // The id -1 marks an empty sound entry; the translation in FileLoadSingleEffectType
            // passes over negative ids.
            s = {-1, 0, 0, 0};
        }
    }
}

// Both loaders read through this wrapper, so each record has its sound ids translated once,
// straight after the read. Translating a record again would take an already translated id for a
// stored one.
void FileLoadSingleEffectType(struct debinfo_s *t, int version, int tag)
{
    FileLoadSingleEffectType__retail(t, version, tag);
    for (struct debsound_s &s : t->sounds)
        if (s.id >= 0)
            s.id = om_disc_sfx(s.id);
}

// ---------------------------------------------------------------- particle counts

// Particles an emitter generates over len on-frames counted from the
// period's start.
static int64_t edpp_on_sum(const struct debinfo_s *t, int64_t len)
{
    if (len <= 0)
        return 0;
    if (t->genrate > 0)
        return len * t->genrate;
    if (t->genrate < 0) {
        // A negative rate means one particle every g frames, the first on frame 0, so the division
        // rounds up: a rate of -4 over 10 frames gives (10 + 3) / 4 = 3, for frames 0, 4 and 8.
        int64_t g = -(int64_t)t->genrate;
        return (len + g - 1) / g;
    }
    return 0;
}

// What simulating one lifetime frame by frame gives: on-periods of
// ontime + onrand frames (all the frames without an off-time), off-periods
// of offtime frames.
static int64_t edpp_lifetime_sum(const struct debinfo_s *t, int64_t frames)
{
    if (frames <= 0)
        return 0;
    if (t->offtime == 0)
        return edpp_on_sum(t, frames);
    int64_t on = (int64_t)t->ontime + t->onrand;
    // Without on-frames nothing is generated, and leaving here also keeps the period below
    // positive, so the division and remainder are defined.
    if (on <= 0)
        return 0;
    if (t->offtime < 0) // the off-period never ends
        return edpp_on_sum(t, frames < on ? frames : on);
    int64_t period = on + t->offtime;
    int64_t rem = frames % period;
    // Whole periods count a full on-period each, and the rest counts up to `on` frames. With an
    // on-time of 10, an off-time of 20, a rate of 2 and 100 frames, three periods of 30 give 60
    // and the last 10 frames give 20, in all 80.
    return frames / period * edpp_on_sum(t, on) + edpp_on_sum(t, rem < on ? rem : on);
}

// Every index into debkeydata taken from an emitter's key passes this test first.
static bool edpp_key_ok(int key)
{
    return key >= 0 && key < DEB_KEYS;
}

void UpdateTotalPtls(struct debinfo_s *t)
{
    // Life times 60 gives the frames: a life of 2.0 with a rate of 3 and no off-time makes 120
    // frames and 360 particles. The sum is held to 1..32767, because totalptls is a signed 16-bit
    // field and a type keeps at least one particle.
    int64_t sum = edpp_lifetime_sum(t, om_ee_s32(t->life * 60.0f));
    t->totalptls = (int16_t)(sum < 1 ? 1 : sum > INT16_MAX ? INT16_MAX : sum);
    // Emitters whose key leads to this type are handed the new count too. The match goes by the
    // type in the key's own record, not by the emitter's type field.
    int index = (int)(t - effecttypes);
    for (struct edppptl_s &e : edpp_ptls)
        if (e.key != -1 && edpp_key_ok(e.key) && debkeydata[e.key].type == index)
            DebReAlloc(&debkeydata[e.key], t->totalptls);
}

// ---------------------------------------------------------------- the table

static void edpp_reset_runtime(void)
{
    // Loads and merges overwrite and copy whole type records, so the runtime pointer and key in
    // every slot are dropped together with freeDmaDebType; otherwise a copied record would still
    // refer to what its source used.
    for (struct debinfo_s &t : effecttypes) {
        t.DmaDebTypePointer = nullptr;
        t.varkey = -1;
    }
    freeDmaDebType = 0;
}

void TidyAllEffects(void)
{
    // Closes the gaps in debtab: for each slot i the next used slot j at or after it is moved
    // down. With a count of 3 and slots 0, 1 and 4 in use, type 4 moves to slot 2. Afterwards the
    // used types are one run from slot 0, which edppMergeEffects needs for appending.
    for (int i = 1; i < effect_types_used && i < DEB_TYPES; i++) {
        int j = i;
        while (j < DEB_TYPES && !debtab[j])
            j++;
        if (j >= DEB_TYPES) {
            effect_types_used = i; // fewer used slots than counted
            return;
        }
        if (j == i)
            continue;
        for (struct edppptl_s &e : edpp_ptls)
            if (e.key != -1 && e.type == j) {
                e.type = i;
                if (edpp_key_ok(e.key))
                    debkeydata[e.key].type = (int16_t)i;
            }
        // Queued chunks point at the type record itself, so without this they would be drawn with
        // the blank type that is copied into the old slot below.
        for (struct debrender_s &r : ParticleChunkRenderStack)
            if (r.chunk && r.debinfo == &effecttypes[j])
                r.debinfo = &effecttypes[i];
        effecttypes[i] = effecttypes[j];
        // The vacated slot turns back into a copy of the blank type, and its debtab entry is
        // cleared so that the search for the next i passes over it.
        effecttypes[j] = effecttypes[0];
        debtab[j] = nullptr;
        debtab[i] = &effecttypes[i];
    }
}

// The test on i keeps slot 0 from being copied onto itself when `first` is 0, as happens with an
// old file that holds no types.
static void edpp_fill_from(int first)
{
    for (int i = first; i < DEB_TYPES; i++)
        if (i > 0)
            effecttypes[i] = effecttypes[0];
}

// Picks the placed emitter with the smallest squared distance to edpp_cam_pos, and keeps the
// current choice while that position lies exactly on it. `start` bounds the search: 1.0 leaves out
// everything one unit away or farther, and a negative value would accept the first emitter at any
// distance. Of two equally near emitters the lower index wins.
static void edpp_nearest_update(float start)
{
    if (edpp_nearest >= 0 && edpp_nearest < EDPP_EMITTERS && edpp_ptls[edpp_nearest].key != -1) {
        const struct kavec_s &p = edpp_ptls[edpp_nearest].pos;
        if (p.x == edpp_cam_pos.x && p.y == edpp_cam_pos.y && p.z == edpp_cam_pos.z)
            return;
    }
    edpp_nearest = -1;
    float best = start;
    for (int i = 0; i < EDPP_EMITTERS; i++) {
        if (edpp_ptls[i].key == -1)
            continue;
        float d = KaVecDistSqr(&edpp_ptls[i].pos, &edpp_cam_pos, nullptr);
        if (best < 0.0f || d < best) {
            edpp_nearest = i;
            best = d;
        }
    }
}

static void edpp_read_emitters(int version)
{
    for (struct edppptl_s &e : edpp_ptls)
        e.key = -1;
    edpp_nextalloc = 0;
    // Up to version 4 the file holds a record for each of the 256 slots, without a count, and the
    // stored key says which of them are in use.
    if (version <= 4) {
        for (struct edppptl_s &e : edpp_ptls) {
            edpp_vec(&e.pos);
            e.type = EdFileReadInt();
            e.key = EdFileReadInt();
            e.emitrotz = (int16_t)EdFileReadInt();
            e.emitroty = (int16_t)EdFileReadInt();
            memset(e.name, 0, sizeof e.name);
            // A restart finds the type by name, but these files store just a type index, so the
            // name is taken from that slot. An index that is out of range or unused leaves the
            // name empty.
            if (e.type >= 0 && e.type < DEB_TYPES && debtab[e.type])
                memcpy(e.name, debtab[e.type]->name, sizeof e.name);
            e.rotz = e.roty = 0;
            e.offset = 0;
            e.trigger = 0;
            e.switchid = -1;
            e.triggervalue = 0.0f;
            e.refrotz = e.refroty = 0;
            e.refheight = 0.0f;
            e.restitution = 0.9f;
            e.group = 0;
        }
        return;
    }
    int n = EdFileReadInt();
    n = n < 0 ? 0 : n > EDPP_EMITTERS ? EDPP_EMITTERS : n;
    for (int i = 0; i < n; i++) {
        struct edppptl_s &e = edpp_ptls[i];
        edpp_vec(&e.pos);
        e.rotz = e.roty = 0;
        e.offset = 0;
        // Up to version 6 the two emitter angles are 32-bit words and there is no effect
        // orientation; from version 7 all four angles are 16-bit.
        if (version <= 6) {
            e.emitrotz = (int16_t)EdFileReadInt();
            e.emitroty = (int16_t)EdFileReadInt();
        } else {
            e.rotz = edpp_s16();
            e.roty = edpp_s16();
            e.emitrotz = edpp_s16();
            e.emitroty = edpp_s16();
            if (version >= 8)
                e.offset = EdFileReadInt();
        }
        EdFileRead(e.name, 16);
        e.trigger = 0;
        e.switchid = -1;
        e.triggervalue = 0.0f;
        if (version >= 9) {
            e.trigger = EdFileReadInt();
            e.switchid = EdFileReadInt();
            e.triggervalue = edpp_f();
        }
        e.refrotz = e.refroty = 0;
        e.refheight = 0.0f;
        if (version >= 12) {
            e.refrotz = edpp_s16();
            e.refroty = edpp_s16();
            e.refheight = edpp_f();
        }
        e.restitution = version >= 13 ? edpp_f() : 0.9f;
        e.group = version >= 15 ? edpp_s16() : 0;
        // Until a restart the key is just a mark that the slot is in use;
        // edppRestartAllEffectsInLevel replaces it with the key of the running effect.
        e.key = i;
        // A 16-character name fills the field without a terminator, so the lookup gets a copy that
        // is one byte longer and zeroed.
        char name[sizeof e.name + 1] = {};
        memcpy(name, e.name, sizeof e.name);
        e.type = LookupDebrisEffect(name);
    }
}

static bool edpp_open(const char *file)
{
    EdFileSetMedia(EDFILE_MEDIA_ENGINE);
    return EdFileOpen(file, EDFILE_READ) == 1;
}

// The bytes one stored effect type takes in a file of the given version, as
// FileLoadSingleEffectType reads them: name, timing, codes and reserved word
// (38), the cut distances (8 up to version 5 and from 7 on, 16 in version 6,
// 12 from version 10), the speed, eight vectors, gravity and life, the tick
// (8), the wobble (16), the colour keys (128), the alpha keys (64), the
// sizes (8), the width and height keys (128), the rotations (8), the
// rotation and two spare curves (192) and the texture window (16); from
// version 3 the collision curve and its point count (65), from version 11
// the four sounds (48).
static int64_t edpp_type_bytes(int version)
{
    // The fields all versions share come to 714 bytes. Version 2 adds 8 for a total of 722, and
    // version 12 adds 12, 65 and 48 for 839. A field added to the reader has to be added here as
    // well, or the record limit in edppLoadEffects no longer fits the file.
    int64_t n = 38 + 4 + 96 + 8 + 8 + 16 + 128 + 64 + 8 + 128 + 8 + 192 + 16;
    n += version == 6 ? 16 : version >= 10 ? 12 : 8;
    if (version >= 3)
        n += 64 + 1;
    if (version >= 11)
        n += 4 * 12;
    return n;
}

int edppLoadEffects(const char *file, int tag)
{
    if (!edpp_open(file))
        return 0;
    int version = EdFileReadInt();
    if (version < 0 || version >= EDPP_VERSIONS) {
        EdFileClose();
        return 0;
    }
    // Takes the records that find no room in the table, so that the file position still reaches
    // the data behind them.
    static struct debinfo_s scratch;
    int first = 0, n = DEB_TYPES;
    if (version >= 2) {
        n = EdFileReadInt();
        // From version 4 the blank type is not stored: the file's types begin at slot 1, and slot
        // 0 keeps its present contents.
        first = version >= 4 ? 1 : 0;
    }
    int stored = n < 0 ? 0 : n;
    // A count larger than the file holds stops at its end: a type that
    // starts inside the file is read (the bytes past the end read as the
    // buffer holds them), none after it. An 8-byte file claiming half a
    // billion types would otherwise be read for minutes.
    int64_t header = version >= 2 ? 8 : 4, size = KaFileOpenSize(edfile_handle);
    // Rounds up, so a record that is cut off still counts: a version 12 file of 1000 bytes has 992
    // behind its header, and (992 + 838) / 839 = 2.
    int64_t fits = size <= header ? 0 : (size - header + edpp_type_bytes(version) - 1) / edpp_type_bytes(version);
    if (stored > fits)
        stored = (int)fits;
    int room = DEB_TYPES - first;
    int kept = stored < room ? stored : room;
    for (int i = 0; i < stored; i++)
        FileLoadSingleEffectType(i < kept ? &effecttypes[first + i] : &scratch, version, tag);
    edpp_fill_from(first + kept);
    // Up to version 3 a flag per slot says whether it is used, so gaps are possible. Later files
    // fill the slots without gaps, hence kept + 1 with the blank type counted in.
    if (version <= 3) {
        effect_types_used = 0;
        for (int i = 0; i < DEB_TYPES; i++) {
            bool used = EdFileReadInt() != 0;
            debtab[i] = used ? &effecttypes[i] : nullptr;
            effect_types_used += used;
        }
    } else {
        effect_types_used = kept + 1;
        for (int i = 0; i < DEB_TYPES; i++)
            debtab[i] = i <= kept ? &effecttypes[i] : nullptr;
    }
    // The particle count stored in the file gives way here to one worked out from the type's
    // timing.
    for (int i = 0; i < DEB_TYPES; i++)
        if (debtab[i])
            UpdateTotalPtls(debtab[i]);
    // Under another tag the placed emitters stay as they are, and whatever follows the types in
    // the file is not read.
    if (tag == EDPP_TAG_LEVEL || tag == EDPP_TAG_LEVEL2)
        edpp_read_emitters(version);
    EdFileClose();
    edpp_reset_runtime();
    edpp_nearest_update(1.0f);
    return 1;
}

// Appends a file's types to those already loaded and leaves the file's emitters unread. Tidying
// comes before the file is opened, so the slots are packed even when the merge then fails.
int edppMergeEffects(const char *file, int tag)
{
    TidyAllEffects();
    if (!edpp_open(file))
        return 0;
    int version = EdFileReadInt();
    if (version <= 1) {
        EdFileClose();
        return 0;
    }
    int n = EdFileReadInt();
    // Versions 2 and 3 store the blank type as their first record; it is read and dropped, because
    // the table keeps its own.
    if (version <= 3 && n > 0) {
        static struct debinfo_s scratch;
        FileLoadSingleEffectType(&scratch, version, tag);
        n--;
    }
    int used = effect_types_used < 1 ? 1 : effect_types_used > DEB_TYPES ? DEB_TYPES : effect_types_used;
    // Types that find no free slot are left unread: with 120 of 128 slots used and 20 types in the
    // file, 8 are taken.
    int m = n < 0 ? 0 : used + n <= DEB_TYPES ? n : DEB_TYPES - used;
    for (int i = 0; i < m; i++)
        FileLoadSingleEffectType(&effecttypes[used + i], version, tag);
    edpp_fill_from(used + m);
    for (int i = used; i < used + m; i++) {
        debtab[i] = &effecttypes[i];
        UpdateTotalPtls(debtab[i]);
    }
    effect_types_used = used + m;
    EdFileClose();
    edpp_reset_runtime();
    return 1;
}

// ---------------------------------------------------------------- the level's emitters

void edppRestartAllEffectsInLevel(void)
{
    for (struct edppptl_s &e : edpp_ptls) {
        if (e.key == -1)
            continue;
        // The key is cleared before the start, so a start that hands out none leaves -1 and the
        // emitter counts as unused from then on.
        e.key = -1;
        char name[sizeof e.name + 1] = {};
        memcpy(name, e.name, sizeof e.name);
        // Slots can have moved since the file was read, so the type is looked up afresh by name.
        e.type = LookupDebrisEffect(name);
        AddDebrisEffect(&e.key, e.type, e.pos.x, e.pos.y, e.pos.z);
        if (e.key == -1)
            continue;
        // These settings belong to the running effect and are reached through its new key, so they
        // have to follow the start.
        DebrisOrientation(e.key, e.rotz, e.roty);
        DebrisEmitterOrientation(e.key, e.emitrotz, e.emitroty);
        DebrisStartOffset(e.key, e.offset);
        DebrisSetTrigger(e.key, e.trigger, e.switchid, e.triggervalue);
        DebrisReflectionOrientation(e.key, e.refrotz, e.refroty, e.refheight, e.restitution);
        DebrisSetGroupID(e.key, e.group);
    }
}

void edppDestroyAllParticles(void)
{
    for (struct edppptl_s &e : edpp_ptls)
        if (e.key != -1)
            DebFreeInstantly(&e.key);
}

// Marks every type but the blank one as unused. The records themselves stay in effecttypes, and a
// later merge writes over them from slot 1.
void edppDestroyAllEffects(void)
{
    for (int i = 1; i < DEB_TYPES; i++)
        debtab[i] = nullptr;
    effect_types_used = 1;
}

void ParticleReset(void)
{
    // Nothing is stopped here: effects that still run are merely forgotten. To end them,
    // edppDestroyAllParticles has to come first, since it finds them by these keys.
    for (struct edppptl_s &e : edpp_ptls)
        e.key = -1;
    edpp_nextalloc = 0;
}
