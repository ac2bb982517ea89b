// ka3d/kamtl: see kamtl.h.
#include "ka3d/kamtl.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "ka3d/kafont.h"
#include "kamath/katrig.h"
#include "kaps2/ps2video.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_sd.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_mtlstate.h"

// Keeps the renderer's materials in one doubly linked list, ordered by priority and then texture
// id, with records taken from the heap, a fixed pool or the caller's own storage. A material is
// created or added, given its fields, then updated, which builds the state block at the front of
// its record, picks its microprogram and can sort it again. Once a frame the animation step writes
// texture offsets into that block, and the render list step passes each material's stream on in
// list order. The list head, the pool and one iteration cursor are shared by all of it, and list
// changes are made with the vertical blank disabled.
static const char KAMTL_SRC[] = "ka3d\\kamtl";

// A macro rather than a function, so that __LINE__ is the line that failed.
#define KAMTL_FATAL KaErrorProlog(KAMTL_SRC, __LINE__)

kamtl_s *smlist;
kamtl_s *mtl_store;
int mtl_allocmax;
int mtl_allocix;
kamtl_s *kamtl_defaultmtl3d;
kamtl_s *kamtl_defaultmtl2d;
// Starts at the default and is never set to null by the setter, so it can be called without a
// check.
KaMtlReadEventFn KaMtlReadEvent = KaMtlReadEventDefault;
int kamtl_lighting_disabled;
int kamtl_force_colour;
int kamtl_force_lit;
int kamtl_force_mipmap;
int kamtl_force_mtlsize;

static int initialised;
// Running sum of the dt values given to KaMtlAnimate; the sine and cosine modes of all materials
// share it and so stay in phase.
float sinetime;
// The material the next KaMtlIterate(0) returns. There is only one cursor, so two iterations
// cannot be interleaved.
static kamtl_s *iterate_next;

// ------------------------------------------------------------------ helpers

static uint32_t mtl_key(const kamtl_s *m)
{
    // Priority fills the high half and the texture id the low half: priority 2 with texture 5
    // gives 131077. Negative ids count as 0. An id must stay below 65536, or it would carry into
    // the priority.
    return (uint32_t)m->priority * 65536u + (uint32_t)(m->tid > 0 ? m->tid : 0);
}

static uint8_t *mtl_bytes(kamtl_s *m)
{
    return (uint8_t *)m;
}

// The stream flags word follows misc_addr in the stream header; the material
// keeps its microprogram number there.
static void mtl_set_mpg_number(kamtl_s *m, uint32_t number)
{
    memcpy((uint8_t *)&m->rs.misc_addr + sizeof m->rs.misc_addr, &number, sizeof number);
}

static void mtl_set_mpg(kamtl_s *m, const char *package, uint32_t number)
{
    m->rs.mpg = (uint8_t *)om_mtl_package(package);
    mtl_set_mpg_number(m, number);
}

static void mtl_set_attrib_field(kamtl_s *m, int shift, uint64_t mask, uint64_t value)
{
    // The mask is given unshifted, and value bits outside it are dropped. Both are 64-bit, so
    // fields above bit 31 work too.
    uint64_t a = kamtl_attrib(m);
    a = (a & ~(mask << shift)) | (value & mask) << shift;
    kamtl_set_attrib(m, a);
}

// A free pool slot after the one used last, wrapping; that slot itself is
// not looked at. Null when every other slot is in use.
static kamtl_s *pool_take(void)
{
    // With 4 slots and slot 2 used last, this looks at 3, 0, 1 and then stops. The modulo needs a
    // pool of at least one slot, so callers test mtl_allocmax first.
    for (int i = (mtl_allocix + 1) % mtl_allocmax; i != mtl_allocix; i = (i + 1) % mtl_allocmax) {
        kamtl_s *m = &mtl_store[i];
        if (!m->inuse) {
            // This also wipes the pool flag set at init, hence setting it again below.
            memset(m, 0, sizeof *m);
            m->inuse = 1;
            m->pool = 1;
            mtl_allocix = i;
            return m;
        }
    }
    return nullptr;
}

static kamtl_s *heap_take(void)
{
    kamtl_s *m = (kamtl_s *)KaMemAllocFn((int)sizeof(kamtl_s), KAMTL_SRC, __LINE__);
    if (!m)
        return nullptr;
    memset(m, 0, sizeof *m);
    m->inuse = 1;
    // Tells KaMtlDestroy to give the memory back.
    m->heap = 1;
    return m;
}

// The values of a new material; the caller has zeroed it.
static void mtl_set_new(kamtl_s *m)
{
    // Priority and texture id set here form the sort key, so this has to run before KaMtlInsert.
    kamtl_set_attrib(m, KAMTL_ATTRIB_NEW);
    m->alpha = 1.0f;
    m->mm_k = -90;
    m->mm_l = 0;
    m->uval = 0.0f;
    m->vval = 0.0f;
    m->ufreq = 0.0f;
    m->vfreq = 1.0f;
    m->priority = KAMTL_PRIORITY_NEW;
    m->tid = 0;
    mtl_set_mpg_number(m, KAMTL_MPG_LIT);
    m->next = nullptr;
}

static void mtl_release(void)
{
    // Pool slots are all marked free in one go and the list is dropped whole; stale links in the
    // slots do no harm, as pool_take clears a slot before reuse. Without a pool each material is
    // destroyed in turn, and since that unlinks the head, the loop ends.
    if (mtl_allocmax) {
        for (int i = 0; i < mtl_allocmax; i++)
            mtl_store[i].inuse = 0;
        KaDisableVBlank();
        smlist = nullptr;
        KaEnableVBlank();
    } else {
        while (smlist)
            KaMtlDestroy(smlist);
    }
    iterate_next = nullptr;
    // The old defaults were released too, so new ones are made and the two default pointers stay
    // usable.
    KaMtlCreateDefault();
}

// ------------------------------------------------------------------ the list

void KaMtlInsert(kamtl_s *mtl)
{
    KaDisableVBlank();
    mtl->snext = nullptr;
    mtl->slast = nullptr;
    // The material must not be listed already, because its links have just been cleared without
    // unlinking its neighbours.
    uint32_t key = mtl_key(mtl);
    if (!smlist || mtl_key(smlist) >= key) {
        mtl->snext = smlist;
        if (smlist)
            smlist->slast = mtl;
        smlist = mtl;
    } else {
        kamtl_s *at = smlist;
        // Stops before the first key that is not smaller, so a new material goes ahead of its
        // equals: with keys 10, 20, 20, 30, a new 20 lands right after the 10.
        while (at->snext && mtl_key(at->snext) < key)
            at = at->snext;
        mtl->snext = at->snext;
        mtl->slast = at;
        if (at->snext)
            at->snext->slast = mtl;
        at->snext = mtl;
    }
    KaEnableVBlank();
}

void KaMtlRemove(kamtl_s *mtl)
{
    KaDisableVBlank();
    // A material with null links that is not the head is not listed, and the list then stays as it
    // is.
    if (mtl->slast)
        mtl->slast->snext = mtl->snext;
    else if (smlist == mtl)
        smlist = mtl->snext;
    if (mtl->snext)
        mtl->snext->slast = mtl->slast;
    // An iteration in progress must not step onto a material that left.
    if (iterate_next == mtl)
        iterate_next = mtl->snext;
    mtl->snext = nullptr;
    mtl->slast = nullptr;
    KaEnableVBlank();
}

kamtl_s *KaMtlIterate(int first)
{
    kamtl_s *m = first ? smlist : iterate_next;
    // The successor is fetched before the caller sees the material, so the caller may destroy the
    // one it was given and still go on.
    iterate_next = m ? m->snext : nullptr;
    return m;
}

// ------------------------------------------------------------------ the system

void KaMtlCreateDefault(void)
{
    kamtl_s *m = KaMtlCreate(1);
    uint64_t a = kamtl_attrib(m) & ~KAMTL_A_ALPHAMODE;
    kamtl_set_attrib(m, a | KAMTL_A_NOZWRITE | KAMTL_A_NOZTEST);
    // Becomes 64 in the state block, where colours are scaled by 128.
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 0.5f;
    m->alpha = 1.0f;
    m->mm_k = -100;
    m->mm_l = 0;
    KaMtlUpdateEx(m, 1);
    kamtl_defaultmtl3d = m;

    m = KaMtlCreate(1);
    a = kamtl_attrib(m) & ~(KAMTL_A_ALPHAMODE | 1ull << 12);
    kamtl_set_attrib(m, a | 1ull << 13 | KAMTL_A_NOZWRITE | KAMTL_A_NOZTEST);
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 0.5f;
    m->alpha = 1.0f;
    m->mm_k = -100;
    m->mm_l = 0;
    // Flag 1 sorts the material again after building its block.
    KaMtlUpdateEx(m, 1);
    kamtl_defaultmtl2d = m;
}

void KaMtlInit(void)
{
    // A second init first closes the running system.
    if (initialised)
        KaMtlClose();
    KaDisableVBlank();
    smlist = nullptr;
    KaEnableVBlank();
    iterate_next = nullptr;
    mtl_store = nullptr;
    // A size of zero makes the allocators use the heap, so the defaults created below are heap
    // records.
    mtl_allocmax = 0;
    mtl_allocix = 0;
    KaMtlCreateDefault();
    KaMtlReadEvent = KaMtlReadEventDefault;
    initialised = 1;
}

void KaMtlInitEx(void **freeptr, int count)
{
    KaMtlInit();
    // The heap defaults that KaMtlInit made are replaced by pool ones below;
    // they are destroyed first rather than left listed, where a pool release
    // would never free them.
    KaMtlDestroy(kamtl_defaultmtl3d);
    KaMtlDestroy(kamtl_defaultmtl2d);
    // Rounds up to 16 bytes: 0x1004 becomes 0x1010. The caller's pointer is then moved past the
    // pool.
    uintptr_t at = ((uintptr_t)*freeptr + 15) & ~(uintptr_t)15;
    mtl_store = (kamtl_s *)at;
    // A count of zero or less leaves the system on the heap.
    mtl_allocmax = count > 0 ? count : 0;
    mtl_allocix = 0;
    memset(mtl_store, 0, (size_t)mtl_allocmax * sizeof(kamtl_s));
    // Marks slots that were never taken, so KaMtlDestroy can tell a free pool slot from a caller's
    // record.
    for (int i = 0; i < mtl_allocmax; i++)
        mtl_store[i].pool = 1;
    *freeptr = (void *)(at + (uintptr_t)mtl_allocmax * sizeof(kamtl_s));
    KaMtlCreateDefault();
}

void KaMtlClose(void)
{
    if (!initialised)
        return;
    mtl_release();
    initialised = 0;
}

void KaMtlRelease__retail(void)
{
    mtl_release();
}

int KaMtlGetSysBuffSize(int count)
{
    // Room for the records alone; KaMtlInitEx may skip up to 15 more bytes to align its start.
    return count * (int)sizeof(kamtl_s);
}

// ------------------------------------------------------------------ materials

kamtl_s *KaMtlAlloc(void)
{
    // Gives a zeroed record that is marked in use but neither filled in nor listed; null when
    // there is no room.
    return mtl_allocmax ? pool_take() : heap_take();
}

kamtl_s *KaMtlCreate(int count)
{
    // Makes count separate materials and returns the last one; the others can be reached only
    // through the list. A count below 1 returns null.
    kamtl_s *m = nullptr;
    for (int i = 0; i < count; i++) {
        m = mtl_allocmax ? pool_take() : heap_take();
        if (!m)
            KAMTL_FATAL("Unable to allocate material");
        mtl_set_new(m);
        m->rs.mtl = m;
        KaRndrStreamResetStream(&m->rs, 1);
        KaMtlInsert(m);
        m->next = nullptr;
        m->cbbytes[1] = 0;
        m->cbbytes[2] = 0;
    }
    return m;
}

void KaMtlAdd(kamtl_s *mtl)
{
    // For a record in the caller's own storage. With pool and heap both clear, KaMtlDestroy
    // unlinks it but does not free it. Priority and texture id must be set beforehand, since they
    // decide its place in the list.
    mtl->inuse = 1;
    mtl->pool = 0;
    mtl->heap = 0;
    mtl->zupd = 0;
    mtl->flag4 = 0;
    mtl->mode = 0;
    // Keeps KaMtlAnimate off the material until an update has built its block.
    mtl->vuattr.voidptr = nullptr;
    mtl->snext = nullptr;
    mtl->slast = nullptr;
    mtl->next = nullptr;
    mtl->rs.mtl = mtl;
    KaRndrStreamResetStream(&mtl->rs, 1);
    KaMtlInsert(mtl);
}

void KaMtlDestroy(kamtl_s *mtl)
{
    // A free pool slot is neither listed nor holds a texture reference:
    // releasing it again changes nothing.
    if (mtl->pool && !mtl->inuse) {
        KaDebugMsgProlog(KAMTL_SRC, __LINE__)("Attempted to release a material that is already free");
        return;
    }
    if (mtl->tid != 0)
        KaTexUnRef(mtl->tid);
    // Must come before the memory is freed, or the neighbours and the iteration cursor would point
    // at a dead record.
    KaMtlRemove(mtl);
    if (mtl->pool) {
        // The pool flag stays set, which is how a second destroy is recognised above. A heap
        // record has no such guard, as its memory is gone.
        mtl->inuse = 0;
        return;
    }
    mtl->inuse = 0;
    mtl->pool = 0;
    if (mtl->heap)
        KaMemFreeFn(mtl, KAMTL_SRC, __LINE__);
}

int KaMtlValid(kamtl_s *mtl)
{
    // True is -1 here and in KaMtlGetZupd, so callers should test for non-zero, not for 1.
    return mtl->inuse ? -1 : 0;
}

int KaMtlGetZupd(kamtl_s *mtl)
{
    return mtl->zupd ? -1 : 0;
}

kamtl_s *KaMtlGetStateBlockDma(kamtl_s *mtl)
{
    // The state block lies at the very start of the record, so the material's address is also the
    // block's.
    return mtl;
}

KaMtlReadEventFn KaMtlReadEventSetHandler(KaMtlReadEventFn handler)
{
    KaMtlReadEventFn old = KaMtlReadEvent;
    // Null puts the default back. The previous handler is returned so that a caller can restore
    // it.
    KaMtlReadEvent = handler ? handler : KaMtlReadEventDefault;
    return old;
}

int KaMtlReadEventDefault(kamtl_s *, int)
{
    return 0;
}

// ------------------------------------------------------------------ update

// Depth writes stay on for depth modes 0 and 2 of bits 14-15 (writes on),
// off for 1 and 3.
static void mtl_set_zupd(kamtl_s *m)
{
    m->zupd = ((kamtl_attrib(m) >> 14) & 1) == 0;
}

int CreateStateBlock(kamtl_s *mtl, int keep)
{
    uint8_t *b = mtl_bytes(mtl);
    uint64_t a = kamtl_attrib(mtl);
    uint16_t k;
    uint8_t l;
    // The global mipmap values replace the material's own in the block only; its fields keep
    // theirs.
    if (kamtl_force_mipmap) {
        k = sys_mm_k;
        l = sys_mm_l;
    } else {
        k = (uint16_t)mtl->mm_k;
        l = mtl->mm_l;
    }
    uint8_t m = mtl->tid < 1 ? 0 : om_mtl_tex_levels(mtl->tid);
    om_mtl_state_s st;
    om_mtl_state(&st, (uint32_t)a, (uint32_t)(a >> 32), k, l, m);
    memcpy(b, &st, sizeof st);
    // Console colour scale, where 1.0 is 128, so a diffuse of 0.5 is stored as 64.
    const float colour[4] = {mtl->diffuse[0] * 128.0f, mtl->diffuse[1] * 128.0f, mtl->diffuse[2] * 128.0f,
                             mtl->alpha * 128.0f};
    memcpy(b + KAMTL_COLOUR_OFS, colour, sizeof colour);
    // With keep set, the attribute block survives, and with it the texture offsets KaMtlAnimate
    // wrote there.
    if (!keep)
        memset(b + KAMTL_VUATTR_OFS, 0, 32);
    memset(b + 64, 0, 16);
    memset(b + 80, 0, 4);
    // Points into the record itself, so a bytewise copy of a material would still point at the
    // original's block.
    mtl->vuattr.voidptr = b + KAMTL_VUATTR_OFS;
    return 1;
}

void KaMtlUpdateEx(kamtl_s *mtl, int flags)
{
    KaDisableVBlank();
    // The global overrides change the attribute word for good and must precede the state block and
    // the microprogram choice, which both read it. Forced lighting comes last and wins over
    // disabled lighting.
    if (kamtl_lighting_disabled)
        mtl_set_attrib_field(mtl, KAMTL_A_LIGHT_SHIFT, 3, 2);
    if (kamtl_force_colour)
        kamtl_set_attrib(mtl, kamtl_attrib(mtl) | KAMTL_A_COLOURVAR);
    if (kamtl_force_lit)
        mtl_set_attrib_field(mtl, KAMTL_A_LIGHT_SHIFT, 3, 0);

    // Flag 2 keeps the old block contents; without it the whole state area is cleared before the
    // rebuild.
    if (!(flags & 2))
        memset(mtl_bytes(mtl), 0, KAMTL_STATE_SIZE);
    CreateStateBlock(mtl, flags & 2);

    mtl_set_zupd(mtl);
    // The callback field is used as a pointer to another material, whose depth-write flag is
    // refreshed from its own attributes.
    if (mtl->callback)
        mtl_set_zupd((kamtl_s *)mtl->callback);

    uint64_t a = kamtl_attrib(mtl);
    // The value 1 in this field takes precedence over the lighting field, which is then not looked
    // at.
    if (((a >> KAMTL_A_MPG_SHIFT) & 3) == 1) {
        mtl_set_mpg(mtl, "vu_load_xformuv_mpg", KAMTL_MPG_UVANIM);
    } else {
        switch ((a >> KAMTL_A_LIGHT_SHIFT) & 3) {
        case 0:
            mtl_set_mpg(mtl, a & KAMTL_A_COLOURVAR ? "vu_load_tric_mpg" : "vu_load_tri_mpg", KAMTL_MPG_LIT);
            break;
        case 1:
            mtl_set_mpg(mtl, "vu_load_xformuv_mpg", KAMTL_MPG_XFORMUV);
            break;
        case 2:
            mtl_set_mpg(mtl, "vu_load_tricu_mpg", KAMTL_MPG_UNLIT);
            break;
        default:
            mtl_set_mpg(mtl, "vu_load_trica_mpg", KAMTL_MPG_LIT);
            break;
        }
    }

    // Priority or texture id may have changed since the material was listed, so it is taken out
    // and put back under its new key.
    if (flags & 1) {
        KaMtlRemove(mtl);
        KaMtlInsert(mtl);
    }
    KaEnableVBlank();
}

void KaMtlUpdate(kamtl_s *mtl)
{
    KaMtlUpdateEx(mtl, 1);
}

void KaMtlUpdateAll(void)
{
    // Updates nothing; any call ends in the fatal error.
    KAMTL_FATAL("Potentially dangerous - do not use");
}

// ------------------------------------------------------------------ animation

// The fractional part, in the console compiler's double precision.
static float mtl_frac(float value, float rate, float dt)
{
    double x = om_sd_add((double)value, om_sd_mul((double)rate, (double)dt));
    // Truncates towards zero: 0.75 at rate 0.5 for a dt of 1 gives 1.25 and leaves 0.25, while a
    // negative sum keeps its sign.
    return om_sd_to_f32(om_sd_sub(x, trunc(x)));
}

// One axis: mode 1 a fixed offset, 2 a scroll at a rate, 3 and 4 a sine or
// cosine wave. Returns false for modes that leave the axis alone.
static bool mtl_axis(int mode, float *val, float freq, float dt, float *out)
{
    switch (mode) {
    case 1:
        *out = *val;
        return true;
    // The wrapped sum is stored back, so the scroll carries on from there next time and does not
    // grow.
    case 2:
        *val = mtl_frac(*val, freq, dt);
        *out = *val;
        return true;
    case 3:
    case 4: {
        // Only the low 16 bits are an angle; the sum wraps like the console's.
        uint32_t a = (uint32_t)om_ee_s32(sinetime * freq * 65536.0f);
        // A full turn is 65536 steps, so a quarter turn of 0x4000 makes the sine a cosine. In both
        // wave modes val is the amplitude and is left unchanged.
        if (mode == 4)
            a += 0x4000u;
        *out = KaTrigTable[a & 0xFFFF] * *val;
        return true;
    }
    default:
        return false;
    }
}

void KaMtlAnimate(float dt)
{
    sinetime += dt;
    for (kamtl_s *m = smlist; m; m = m->snext) {
        // A material that was never updated has no attribute block yet.
        uint8_t *blk = (uint8_t *)m->vuattr.voidptr;
        if (!blk)
            continue;
        float u, v;
        // The low four bits of uvmode drive u and the high four drive v, each axis on its own.
        if (mtl_axis(m->uvmode & 15, &m->uval, m->ufreq, dt, &u)) {
            // The offset is stored twice, as a float and as an integer with 4096 to the unit: 0.5
            // becomes 2048.
            int32_t i = om_ee_s32(u * 4096.0f);
            memcpy(blk + 0, &u, 4);
            memcpy(blk + 36, &i, 4);
        }
        if (mtl_axis(m->uvmode >> 4, &m->vval, m->vfreq, dt, &v)) {
            int32_t i = om_ee_s32(v * 4096.0f);
            memcpy(blk + 4, &v, 4);
            memcpy(blk + 40, &i, 4);
        }
    }
}

// ------------------------------------------------------------------ files

static uint32_t rd32(const uint8_t *p)
{
    // Assembled bytewise as little-endian, so the pointer needs no alignment and the host's byte
    // order does not matter.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static float rdf(const uint8_t *p)
{
    uint32_t u = rd32(p);
    float f;
    // Copies the bit pattern; no number conversion takes place.
    memcpy(&f, &u, 4);
    return f;
}

// The older files' attribute word d in this engine's layout; bit 31 and bits
// 35 and up come from the word the material already has.
static uint64_t mtl_disc_attrib(uint32_t d, uint64_t old)
{
    uint64_t a = old & (1ull << 31 | ~0ull << 35);
    // Spreads the old word out: bits 0-1 stay, 2-17 move to 4-19, 18-28 to 20-30, 29-30 to 32-33
    // and 31 to 34. So 0x4 in the file becomes 0x10 here.
    a |= (uint64_t)(d & 3);
    a |= (uint64_t)((d >> 2) & 0xFFFF) << 4;
    a |= (uint64_t)((d >> 18) & 0x7FF) << 20;
    a |= (uint64_t)((d >> 29) & 3) << 32;
    a |= (uint64_t)((d >> 31) & 1) << 34;
    // Alpha-test field 0x7FD with blending: the depth-sorted transparent kind.
    if (((d >> 18) & 0x7FF) == 0x7FD && (d & 3) != 0) {
        // Bits 23 to 30 go from 0xFF to 0x7F, which turns the 11-bit field at bit 20 from 0x7FD
        // into 0x3FD.
        a &= ~(3ull << 2 | 3ull << 6 | 0xFFull << 23);
        a |= 0x7Full << 23;
        a |= KAMTL_A_ZSORT;
    }
    a |= KAMTL_A_DISC;
    if (((a >> KAMTL_A_AFAIL_SHIFT) & 3) == 1)
        a |= KAMTL_A_AFAIL;
    return a;
}

kamtl_s *KaMtlRead(int file)
{
    // The new material is already listed, under the default key. Reading builds no state block, so
    // an update must follow; with flag 1 it also moves the material to its proper place.
    kamtl_s *m = KaMtlCreate(1);
    if (kamtl_force_mtlsize) {
        // A whole record straight from the file. Its links, allocation bits
        // and stream header belong to this run, not to the file: the read is
        // bounded by the record and those are put back.
        KaMtlRemove(m);
        kamtl_s keep = *m;
        // A file record larger than ours is cut to our size, and a smaller one leaves the
        // remaining fields at their new-material values.
        int n = kamtl_force_mtlsize < (int)sizeof *m ? kamtl_force_mtlsize : (int)sizeof *m;
        KaFileRead(file, m, n);
        m->inuse = keep.inuse;
        m->pool = keep.pool;
        m->heap = keep.heap;
        m->rs = keep.rs;
        // A pointer from the file would belong to another run; null makes KaMtlAnimate skip the
        // material until it is updated.
        m->vuattr.voidptr = nullptr;
        m->next = nullptr;
        m->callback = nullptr;
        KaMtlInsert(m);
    } else {
        uint8_t r[KAMTL_DISC_RECORD];
        // After a short read the missing fields are zero rather than stack contents.
        memset(r, 0, sizeof r);
        KaFileRead(file, r, sizeof r);
        kamtl_set_attrib(m, mtl_disc_attrib(rd32(r + 8), kamtl_attrib(m)));
        for (int i = 0; i < 3; i++) {
            m->attribx[i] = rd32(r + 12 + 4 * i);
            m->diffuse[i] = rdf(r + 24 + 4 * i);
        }
        m->fx1.value = rd32(r + 40);
        m->fx2.value = rd32(r + 48);
        m->fx3.value = rd32(r + 56);
        m->fx4.value = rd32(r + 64);
        m->prealpha = rd32(r + 72);
        m->alpha = rdf(r + 76);
        m->tid = (int32_t)rd32(r + 80);
    }
    if (kamtl_lighting_disabled)
        mtl_set_attrib_field(m, KAMTL_A_LIGHT_SHIFT, 3, 2);
    // Puts alpha materials one priority later than the rest, so they sort behind them.
    if (kamtl_attrib(m) & KAMTL_A_ALPHAMODE)
        m->priority++;
    if (kamtl_force_mipmap)
        mtl_set_attrib_field(m, KAMTL_A_FILTER_SHIFT, 3, 2);
    // Halves the colour unless the texture id is -1: a file value of 1.0 becomes 0.5, which the
    // state block stores as 64.
    if (m->tid != -1)
        for (int i = 0; i < 3; i++)
            m->diffuse[i] *= 0.5f;
    return m;
}

int KaMtlWrite(int file, kamtl_s *mtl)
{
    // Writes the record as it is in memory, pointers included. Only the kamtl_force_mtlsize branch
    // of KaMtlRead takes this layout.
    return KaFileWrite(file, mtl, (int)sizeof *mtl);
}

// ------------------------------------------------------------------ render list and debug

void KaMtlBuildRenderList(void)
{
    // Before the stream unit made its streams there is nowhere to move to.
    if (!rndrstream_mtl_sort)
        return;
    // Follows the links directly, but the first call still moves the shared cursor and so breaks
    // off any iteration in progress.
    for (kamtl_s *m = KaMtlIterate(1); m; m = m->snext) {
        // The splice has to come before the reset, which readies the material's stream for new
        // content. Going in list order keeps the priority and texture sorting.
        om_rndr_splice(rndrstream_mtl_sort, &m->rs);
        KaRndrStreamResetStream(&m->rs, 1);
        m->rs.mtl = m;
    }
}

int KaMtlDisplayMtl(int n)
{
    kamtl_s *m = smlist;
    for (int i = 0; i < n && m; i++)
        m = m->next;
    if (!m)
        return 0;
    KaRndrRect(m, 0.25f, 0.25f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f);
    // Without a loaded font the rectangle is still drawn and only the text is left out.
    if (kafnt_init) {
        KaFntScale(32, 32);
        // The console printed the record's 32-bit address.
        KaFntPrintEx(480, 320, 0, "MTL ID %03d MTL ADDR %08x", n, (unsigned)(uintptr_t)m);
    }
    return 1;
}
