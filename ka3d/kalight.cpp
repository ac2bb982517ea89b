// ka3d/kalight: the light pool and its three directional slots, the effect
// lists, fog and haze, and the effect textures and materials.
#include "ka3d/kalightfx.h"

#include <string.h>

#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "ka3d/kastream.h"
#include "kamath/kavec.h"
#include "kaps2/ps2dma.h"
#include "kaps2/ps2txtr.h"
#include "kaps2/ps2video.h"

// Keeps a fixed pool of lights and feeds three directional slots to the renderer, collects spots,
// haze polygons and beams in bounded lists, and builds the effect materials from a table of rows.
// KaLightInit must run first: it empties the pool and the lists and points KaLgtBuff at the start
// of KaLightBuff. The sprite writers share that cursor and work as open, make, close, with the
// number of sprites fixed at the open. The list functions answer with the count after the call,
// which stays the same when an entry is refused.
kalight_s lights[KALIGHT_POOL];
// ldirs, lcols, assignment and assignment_age run parallel: entry i of each describes slot i.
kavec_s ldirs[KALIGHT_SLOTS];
kavec_s lcols[KALIGHT_SLOTS];
kalight_s *assignment[KALIGHT_SLOTS];
int32_t assignment_age[KALIGHT_SLOTS];
// Counts slot writes and serves as a clock: a slot's age is the count at its last write, so the
// smallest age is the oldest slot and 0 means never written.
int32_t update_count;
kavec_s lamb;

kalightspot_s KaLightSpots[KALIGHT_SPOTS];
int32_t KaLightSpotCnt, KaLightOldSpotCnt;
kalighthaze_s KaLgtPolyHazeData[KALIGHT_HAZEPOLYS];
int32_t KaLightHazePolyCnt;
struct kamtl_s *KaLightHazePolymtl;
float KaLightHazePolyus[4], KaLightHazePolyvs[4];
kalightarc_s KaLgtArcLaserData[KALIGHT_ARCS];
int32_t KaLgtArcLaserCnt, KaLgtArcLaserOldCnt;
int32_t KaLgtArcLaserFrame;
struct kamtl_s *KaLgtArcMtl;
float KaLgtArcU0, KaLgtArcV0, KaLgtArcU1, KaLgtArcV1;
uint16_t KaLgtSeed = KALIGHT_SEED0;

float KaRndrFogNear, KaRndrFogFar;
uint32_t KaRndrFogCol;
uint32_t KaRndrFogBlur;
int32_t KaRndrFogClear;
uint32_t HazeColour;
float Hazeampx = 24.0f, Hazeampy = 24.0f;

// A texture handle and the material that uses it sit at the same index of their paired tables.
int KaLgtHSurf[KALIGHT_SURFS];
struct kamtl_s *KaLgtSurf[KALIGHT_SURFS];
int KaLgtHFogMat[KALIGHT_FOGMATS];
struct kamtl_s *KaLgtFogMat[KALIGHT_FOGMATS];
int KaLgtHLightMat[KALIGHT_LIGHTMATS];
struct kamtl_s *KaLgtLightMat[KALIGHT_LIGHTMATS];
struct kamtl_s *KaLightZMat, *KaLgtGreyMat, *KaLgtGreyNZMat, *KaLightZBufMat, *KaLightAddMat, *KaLightAddMat2,
    *KaLgtBackBuff, *KaLgtBackAlphaBuff;

alignas(16) uint8_t KaLightBuff[KALIGHT_BUFF];
// The write position inside KaLightBuff, which the open, make and close calls move forward.
uint8_t *KaLgtBuff;
// Start addresses of the three packets that KaLightInit leaves in KaLightBuff.
uint8_t *KaLgtFxSetCall, *KaLgtFxFogCop, *KaLgtFxFogClr;


// ------------------------------------------------------------ the pool

void KaLightInit(void)
{
    for (int i = 0; i < KALIGHT_SLOTS; i++) {
        // A black colour switches a slot off, which is why the directions can be left as they are.
        lcols[i] = kavec_s{0.0f, 0.0f, 0.0f};
        assignment[i] = nullptr;
        assignment_age[i] = 0;
    }
    lamb = kavec_s{0.15f, 0.15f, 0.15f};
    for (int i = 0; i < KALIGHT_POOL; i++) {
        // The index equals the place in the pool, so it can be handed to KaLightGetLight to get
        // the same light back.
        lights[i].index = i;
        lights[i].inuse = 0;
    }
    update_count = 0;
    KaLightSpotCnt = KaLightOldSpotCnt = 0;
    KaLightHazePolyCnt = 0;
    KaLgtArcLaserCnt = KaLgtArcLaserOldCnt = 0;
    KaLightHazePolymtl = nullptr;

    // The console's effect set-up packets: ten strips over the screen, the
    // four fog copy sprites and the fog clear. Kept for the unit's layout;
    // nothing on the host submits them.
    KaLgtBuff = KaLightBuff;
    // Sprite coordinates are in sixteenths of a pixel, measured from the middle of the screen.
    const int w = PS2_REZ_W * 16, h = PS2_REZ_H * 16;
    KaLgtFxSetCall = KaLgtBuff;
    KaLightSprDmaOpen(10);
    // Strip 3 runs from 3/10 to 4/10 of the width with u from 0.3 to 0.4. Its right edge uses the
    // same formula as the next strip's left edge, so integer rounding opens no gap.
    for (int i = 0; i < 10; i++)
        KaLightSprMake(-w / 2 + w * i / 10, -h / 2, -w / 2 + w * (i + 1) / 10, h / 2, 0x80808080u, i / 10.0f, 0.0f,
                       (i + 1) / 10.0f, 1.0f);
    KaLightSprDmaClose();
    KaLgtFxFogCop = KaLgtBuff;
    KaLightSprDmaOpen(4);
    for (int i = 0; i < 4; i++) {
        // Bit 0 of i picks the column and bit 1 the row: i = 2 is the left column with v from 0.5
        // to 1.
        int x = i & 1, y = i >> 1;
        KaLightSprMake(-w / 2 + x * w / 2, -h / 2 + y * h / 2, x * w / 2, y * h / 2, 0x80808080u, x * 0.5f,
                       y * 0.5f, x * 0.5f + 0.5f, y * 0.5f + 0.5f);
    }
    KaLightSprDmaClose();
    KaLgtFxFogClr = KaLgtBuff;
    KaLightSprDmaOpen(1);
    KaLightSprMake(-w / 2, -h / 2, w / 2, h / 2, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    KaLightSprDmaClose();
}

void KaLightClose(void) {}

kalight_s *KaLightCreate(void)
{
    for (int i = 0; i < KALIGHT_POOL; i++) {
        // The first free entry wins. Its matrix and colour are still those of the last user, so
        // the caller sets them before KaLightUpdate.
        if (!lights[i].inuse) {
            lights[i].inuse = 1;
            return &lights[i];
        }
    }
    return nullptr;
}

void KaLightUpdate(kalight_s *l)
{
    // Slot 0 stays with its holder; anything else takes the slot written
    // longest ago, even a light that holds slot 1 or 2 already.
    int s;
    // Three lights A, B and C updated in that order take slots 0, 1 and 2 with ages 1, 2 and 3.
    // Next round A keeps slot 0 (age 4), B finds slot 1 the oldest (5) and C slot 2 (6), so a
    // steady order keeps the slots steady. Ties go to the lower slot.
    if (assignment[0] == l)
        s = 0;
    else if (assignment_age[2] < assignment_age[0] && assignment_age[2] < assignment_age[1])
        s = 2;
    else if (assignment_age[1] < assignment_age[0])
        s = 1;
    else
        s = 0;
    // A light shines along its own negative z axis; with an identity matrix the direction stays
    // (0, 0, -1).
    kavec_s down = {0.0f, 0.0f, -1.0f};
    KaVecMtxRotate(&ldirs[s], &down, &l->mtx);
    lcols[s] = kavec_s{l->colour[0], l->colour[1], l->colour[2]};
    assignment_age[s] = ++update_count;
    assignment[s] = l;
    // All three slots go out on every update, with empty ones as black.
    KaRndrSetDirectionalLights(&ldirs[0], &lcols[0], &ldirs[1], &lcols[1], &ldirs[2], &lcols[2]);
}

void KaLightDestroy(kalight_s *l)
{
    l->inuse = 0;
    // The search doesn't stop at the first match, because a light updated out of turn can hold
    // more than one slot. The age is left alone, so the slot is reused in its normal turn.
    for (int i = 0; i < KALIGHT_SLOTS; i++) {
        if (assignment[i] == l) {
            assignment[i] = nullptr;
            lcols[i] = kavec_s{0.0f, 0.0f, 0.0f};
        }
    }
}

kalight_s *KaLightGetLight(int index)
{
    // No range check: the index must lie within the pool. A free light is returned just like one
    // in use.
    return &lights[index];
}

// ---------------------------------------------------- effect materials

namespace {

// The effect materials' rows: which texture of which table, its type and
// height factor, which material, the attribute bits and the palette.
enum tabid { T_SURF, T_FOG, T_LIGHT, T_NONE };
// M_TABLE stores the material in the table named by the row's tab; the other values each name one
// global material.
enum matid { M_TABLE, M_ZMAT, M_GREY, M_GREYNZ, M_ZBUF, M_ADD, M_ADD2, M_BACK, M_BACKALPHA };
enum palid { P_NONE, P_RAMPA, P_RAMPB };
enum lookid { L_EFFECT, L_DEFAULT, L_ADD };

struct row_s {
    tabid tab;
    // A row covers count entries in a row, so {T_LIGHT, 8, 8, ...} fills entries 8 to 15. A count
    // of 0 still makes one material.
    int first, count; // table entries
    uint32_t type;
    int hmul;         // height in screen heights
    matid mat;
    uint64_t bits;
    palid pal;
    int tid;          // without a texture: the id
    lookid look;
};

const uint64_t ATTR_MASK = 0x30007FF3Full;
// Lies outside ATTR_MASK, so mtl_make has to add it when a material needs that bit cleared.
const uint64_t ATTR_BIT36 = 1ull << 36;
const uint64_t ATTR_WRAP_MASK = 0xF00ull;
const uint64_t ATTR_CLAMP_UV = 0x500ull;
const int PRI_EFFECT = 128, PRI_ADD = 256;
const uint32_t EFFECT_ALPHA = 0x3F7FBE77; // 0.999

// Rows are worked through from top to bottom, and the order counts: the M_ZMAT row adjusts
// KaLgtSurf[13], which the row above it creates.
const row_s rows[] = {
    {T_SURF, 1, 1, 18, 1, M_TABLE, 0x10006E500ull, P_NONE, 0, L_EFFECT},
    {T_SURF, 2, 1, 15, 1, M_TABLE, 0x10006E513ull, P_NONE, 0, L_EFFECT},
    {T_SURF, 3, 1, 17, 1, M_TABLE, 0x10006E500ull, P_NONE, 0, L_EFFECT},
    {T_SURF, 4, 1, 14, 1, M_TABLE, 0x10006E500ull, P_NONE, 0, L_EFFECT},
    {T_SURF, 5, 1, 15, 1, M_TABLE, 0x10006E500ull, P_NONE, 0, L_EFFECT},
    {T_SURF, 6, 1, 10, 1, M_TABLE, 0x100066502ull, P_RAMPA, 0, L_EFFECT},
    {T_SURF, 16, 1, 10, 1, M_TABLE, 0x100066502ull, P_RAMPA, 0, L_EFFECT},
    {T_SURF, 7, 1, 14, 1, M_TABLE, 0x10006E500ull, P_NONE, 0, L_EFFECT},
    {T_SURF, 8, 1, 14, 1, M_TABLE, 0x10006E502ull, P_NONE, 0, L_EFFECT},
    {T_SURF, 17, 1, 15, 1, M_TABLE, 0x10006E502ull, P_NONE, 0, L_EFFECT},
    {T_SURF, 9, 1, 14, 1, M_TABLE, 0x100066502ull, P_NONE, 0, L_EFFECT},
    {T_NONE, 10, 1, 0, 0, M_TABLE, 0x10006C500ull, P_NONE, 0, L_DEFAULT},
    {T_SURF, 11, 1, 14, 1, M_TABLE, 0x100066500ull, P_NONE, 0, L_EFFECT},
    {T_SURF, 13, 1, 9, 4, M_TABLE, 0x10006E502ull, P_RAMPA, 0, L_EFFECT},
    {T_NONE, 0, 0, 0, 0, M_ZMAT, 0x10006E500ull, P_NONE, KALIGHT_TEX_ZBUF, L_EFFECT},
    {T_SURF, 14, 1, 9, 4, M_TABLE, 0x10006E502ull, P_RAMPB, 0, L_EFFECT},
    {T_SURF, 12, 1, 14, 1, M_TABLE, 0x100066501ull, P_NONE, 0, L_EFFECT},
    {T_SURF, 15, 1, 14, 1, M_TABLE, 0x100066500ull, P_NONE, 0, L_EFFECT},
    {T_FOG, 1, 1, 9, 4, M_TABLE, 0x10006E500ull, P_NONE, 0, L_EFFECT},
    {T_FOG, 0, 1, 9, 4, M_TABLE, 0x10006E502ull, P_NONE, 0, L_EFFECT},
    {T_FOG, 2, 1, 9, 4, M_TABLE, 0x10006E502ull, P_NONE, 0, L_EFFECT},
    {T_LIGHT, 0, 8, 9, 4, M_TABLE, 0x10006E502ull, P_NONE, 0, L_EFFECT},
    {T_LIGHT, 8, 8, 9, 4, M_TABLE, 0x10006E500ull, P_NONE, 0, L_EFFECT},
    {T_LIGHT, 16, 8, 9, 4, M_TABLE, 0x10006E502ull, P_NONE, 0, L_EFFECT},
    {T_NONE, 0, 0, 0, 0, M_GREY, 0x100064500ull, P_NONE, 0, L_DEFAULT},
    {T_NONE, 0, 0, 0, 0, M_GREYNZ, 0x10006C500ull, P_NONE, 0, L_DEFAULT},
    {T_NONE, 0, 0, 0, 0, M_ZBUF, 0x10006E000ull, P_NONE, KALIGHT_TEX_ZBUF, L_EFFECT},
    {T_NONE, 0, 0, 0, 0, M_ADD, 0x100026512ull, P_NONE, 0, L_ADD},
    {T_NONE, 0, 0, 0, 0, M_ADD2, 0x100026512ull, P_NONE, 0, L_ADD},
    {T_NONE, 0, 0, 0, 0, M_BACK, 0x10006E010ull, P_NONE, KALIGHT_TEX_SCREEN, L_EFFECT},
    {T_NONE, 0, 0, 0, 0, M_BACKALPHA, 0x100066011ull, P_NONE, KALIGHT_TEX_SCREEN, L_EFFECT},
};

// Grey ramp A: entry i is (i, i, i) with alpha i; ramp B has alpha 128.
uint32_t grey_ramp(palid p, int i)
{
    // Entry 5 is 0x05050505 in ramp A and 0x80050505 in ramp B, with red in the low byte and alpha
    // in the high one.
    uint32_t a = p == P_RAMPA ? (uint32_t)i : 128u;
    return (uint32_t)i | (uint32_t)i << 8 | (uint32_t)i << 16 | a << 24;
}

void lgt_palette(int h, palid p)
{
    struct katexslot_s *slot = nullptr;
    struct kaps2tex_s *ps2 = nullptr;
    // A handle without console texture data has no palette to change, so the ramp is dropped
    // quietly.
    if (!KaTexGetPointers(h, &slot, &ps2) || !ps2)
        return;
    // The console uploads the ramp from the palette packet; only a packet
    // with room for 256 entries takes it.
    if (ps2->paldata && ps2->palsize >= 256 * 4)
        for (int i = 0; i < 256; i++) {
            uint32_t c = grey_ramp(p, i);
            memcpy(ps2->paldata + i * 4, &c, 4);
        }
    // Called whether or not the ramp was copied, since a packet that is too small skips just the
    // copy.
    KaPs2ChangeTexPal(ps2);
}

struct kamtl_s **mat_of(const row_s &r, int i)
{
    // Hands back the address of the pointer so that the caller can store into it. The single
    // materials ignore i.
    switch (r.mat) {
    case M_ZMAT: return &KaLightZMat;
    case M_GREY: return &KaLgtGreyMat;
    case M_GREYNZ: return &KaLgtGreyNZMat;
    case M_ZBUF: return &KaLightZBufMat;
    case M_ADD: return &KaLightAddMat;
    case M_ADD2: return &KaLightAddMat2;
    case M_BACK: return &KaLgtBackBuff;
    case M_BACKALPHA: return &KaLgtBackAlphaBuff;
    case M_TABLE: break;
    }
    switch (r.tab) {
    case T_FOG: return &KaLgtFogMat[i];
    case T_LIGHT: return &KaLgtLightMat[i];
    // Takes T_NONE as well as T_SURF: the row {T_NONE, 10, ...} has no texture of its own but
    // still fills KaLgtSurf[10].
    default: return &KaLgtSurf[i];
    }
}

int *tex_of(const row_s &r, int i)
{
    switch (r.tab) {
    case T_SURF: return &KaLgtHSurf[i];
    case T_FOG: return &KaLgtHFogMat[i];
    case T_LIGHT: return &KaLgtHLightMat[i];
    case T_NONE: break;
    }
    // Null tells KaLightMatInit to create no texture and use the row's own tid.
    return nullptr;
}

// The attribute bits under mask take the given value; the rest keep theirs.
void mtl_attr(kamtl_s *m, uint64_t mask, uint64_t bits)
{
    // bits is not cut to the mask, so it should stay within it. With mask 0xF00 and bits 0x500,
    // 0xA12 becomes 0x512.
    kamtl_set_attrib(m, (kamtl_attrib(m) & ~mask) | bits);
}

// One effect material: the look of an effect (white, alpha 0.999, its sort
// priority) unless the row keeps the defaults, then its texture and
// attribute bits, committed.
kamtl_s *mtl_make(const row_s &r, int tid)
{
    kamtl_s *m = KaMtlCreate(1);
    if (!m)
        return nullptr;
    if (r.look != L_DEFAULT) {
        m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
        uint32_t alpha = EFFECT_ALPHA;
        // Copied as a bit pattern, so the material gets exactly this float with no rounding on the
        // way.
        memcpy(&m->alpha, &alpha, sizeof m->alpha);
        m->priority = r.look == L_ADD ? PRI_ADD : PRI_EFFECT;
    }
    m->tid = tid;
    // For M_ADD2 the mask also takes in bit 36. The row's bits don't have it set, so it ends up
    // cleared.
    mtl_attr(m, ATTR_MASK | (r.mat == M_ADD2 ? ATTR_BIT36 : 0), r.bits);
    // Comes after all fields are set, so the update sees the finished material.
    KaMtlUpdate(m);
    return m;
}

} // namespace

void KaLightMatInit(void)
{
    for (const row_s &r : rows) {
        int n = r.count ? r.count : 1;
        for (int k = 0; k < n; k++) {
            int i = r.first + k;
            int tid = r.tid;
            // A null result skips the texture and palette steps, and the tid from the row stands.
            int *th = tex_of(r, i);
            if (th) {
                katex_s d = {};
                d.type = r.type;
                d.width = PS2_REZ_W;
                d.height = PS2_REZ_H * r.hmul;
                *th = KaTexCreate(&d);
                tid = *th;
            }
            *mat_of(r, i) = mtl_make(r, tid);
            if (th && r.pal != P_NONE)
                lgt_palette(*th, r.pal);
            // Row 14's material wants its texture clamped once row 15 exists.
            if (r.mat == M_ZMAT && KaLgtSurf[13]) {
                // Entry 13 is tested first because mtl_make can return null.
                mtl_attr(KaLgtSurf[13], ATTR_WRAP_MASK, ATTR_CLAMP_UV);
                mtl_attr(KaLgtSurf[13], ATTR_WRAP_MASK, ATTR_CLAMP_UV);
            }
        }
    }
}

// ------------------------------------------------------------ the lists

int KaLightAddSpot(const kavec_s *pos, float radius, int colour, int mode)
{
    return KaLightAddSpotXSpanFade(pos, radius, 1.0f, colour, mode, 0, 0);
}

int KaLightAddSpotXSpanFade(const kavec_s *pos, float radius, float xspan, int colour, int mode, int fade, int edge)
{
    // A spot at or past the fade limit is refused just like one that finds the list full. On
    // success the new count is returned, so the spot's index is the result minus 1.
    if (fade >= KALIGHT_FADE_MAX || KaLightSpotCnt >= KALIGHT_SPOTS)
        return KaLightSpotCnt;
    kalightspot_s *s = &KaLightSpots[KaLightSpotCnt];
    s->pos = *pos;
    s->radius = radius;
    s->col = (uint32_t)colour;
    s->mode = mode;
    s->xspan = xspan;
    s->fade = (uint8_t)fade;
    s->edge = (uint8_t)edge;
    return ++KaLightSpotCnt;
}

int KaLightAddHazePoly(const kavec_s *pos, float halfw, float height)
{
    // A full list drops the polygon and returns the unchanged count.
    if (KaLightHazePolyCnt >= KALIGHT_HAZEPOLYS)
        return KaLightHazePolyCnt;
    kalighthaze_s *h = &KaLgtPolyHazeData[KaLightHazePolyCnt];
    h->pos = *pos;
    h->halfw = halfw;
    h->height = height;
    return ++KaLightHazePolyCnt;
}

void KaLigthSetPolyHazeMat(struct kamtl_s *mtl, const float *u, const float *v)
{
    KaLightHazePolymtl = mtl;
    // Two u and two v values are spread over four corners in the order (u0, v0), (u1, v0), (u0,
    // v1), (u1, v1). The numbers are copied, so the caller's arrays need not last.
    KaLightHazePolyus[0] = u[0];
    KaLightHazePolyus[1] = u[1];
    KaLightHazePolyus[2] = u[0];
    KaLightHazePolyus[3] = u[1];
    KaLightHazePolyvs[0] = v[0];
    KaLightHazePolyvs[1] = v[0];
    KaLightHazePolyvs[2] = v[1];
    KaLightHazePolyvs[3] = v[1];
}

static uint16_t lgt_step(uint32_t s)
{
    // A linear congruential step modulo 65536, where the cast does the wrapping: 7 gives 65948,
    // which becomes 412. Repeated alone, it passes through all 65536 values before it starts over.
    return (uint16_t)(s * 9421u + 1u);
}

int KaLgtArcLaser(uint8_t mode, const kavec_s *start, const kavec_s *end, const kavec_s *bow, float width,
                  float seglen, float jitter, float bowh, int colour)
{
    // Leaves before the seed is touched, so a refused beam doesn't alter the pattern of later
    // ones.
    if (KaLgtArcLaserCnt >= KALIGHT_ARCS)
        return KaLgtArcLaserCnt;
    kalightarc_s *a = &KaLgtArcLaserData[KaLgtArcLaserCnt];
    a->start = *start;
    a->end = *end;
    a->bow = *bow;
    a->width = width;
    a->seglen = seglen;
    a->jitter = jitter;
    a->bowh = bowh;
    a->mode = mode;
    a->col = (uint32_t)colour;
    // On odd frames a beam keeps the seed it had at this list position, so
    // its jitter pattern holds for two frames.
    uint32_t s;
    // A stored 0 counts as no seed, so a new entry draws one even on an odd frame. The fields
    // above are rewritten each call, but seed stays in the array from the frame before.
    if ((KaLgtArcLaserFrame & 1) && a->seed != 0) {
        s = KaLgtSeed;
    } else {
        s = lgt_step(KaLgtSeed);
        a->seed = (int32_t)s;
    }
    // Moves the shared seed on in both cases, so the next beam differs. Starting from 7 on an even
    // frame, s and a->seed are 412 and KaLgtSeed becomes 58934.
    KaLgtSeed = (uint16_t)(s * 12601u + 44666u);
    return ++KaLgtArcLaserCnt;
}

void KaLgtSetArcMat(struct kamtl_s *mtl, float u0, float v0, float u1, float v1)
{
    KaLgtArcMtl = mtl;
    KaLgtArcU0 = u0;
    KaLgtArcV0 = v0;
    KaLgtArcU1 = u1;
    KaLgtArcV1 = v1;
}

int KaLgtRand(void)
{
    // Returns 0 to 65535. The seed is shared with KaLgtArcLaser, so each call here also shifts the
    // seeds of beams added later.
    KaLgtSeed = lgt_step(KaLgtSeed);
    return KaLgtSeed;
}

void KaLightFog(float fnear, float ffar, int colour, int blur, int haze)
{
    KaRndrFogNear = fnear;
    KaRndrFogFar = ffar;
    KaRndrFogCol = (uint32_t)colour;
    // The low eight bits of blur go to the top byte, where a packed colour has its alpha: 0x80
    // becomes 0x80000000, and higher bits are lost.
    KaRndrFogBlur = (uint32_t)blur << 24;
    HazeColour = (uint32_t)haze;
}

void KaLightFogClear(int flag)
{
    KaRndrFogClear = flag;
}

// ------------------------------------------------ console packet writers

namespace {

// GS registers and the GIF tag fields the writers use.
const uint64_t GS_PRIM = 0x00, GS_RGBAQ = 0x01, GS_ST = 0x02, GS_XYZ2 = 0x05, GS_FRAME_1 = 0x4C,
               GS_ZBUF_1 = 0x4E, GIF_AD = 0x0E;
const uint64_t PRIM_SPRITE_TEX = 6 | 1 << 4; // sprite, textured
// Six quadwords: primitive, colour, then a texture and a position quadword for each of two
// corners, 96 bytes in all.
const int SPR_QW = 6;                        // quadwords of one sprite
// Four bits per register with the first in the lowest place, 0x525210 in total. KaLightSprMake
// must write its quadwords in this same order.
const uint64_t SPR_REGS = GS_PRIM | GS_RGBAQ << 4 | GS_ST << 8 | GS_XYZ2 << 12 | GS_ST << 16 | GS_XYZ2 << 20;

uint8_t *lgt_giftag(uint8_t *at, uint32_t nloop, uint32_t nreg, uint64_t regs)
{
    // Loop count in the low 15 bits, end of packet in bit 15 and register count in the top four.
    // Ten sprites of six registers give 0x600000000000800A.
    uint64_t lo = (uint64_t)(nloop & 0x7FFF) | 1ull << 15 | (uint64_t)(nreg & 15) << 60;
    memcpy(at, &lo, 8);
    memcpy(at + 8, &regs, 8);
    return at + 16;
}

void put64(uint8_t *&p, uint64_t v)
{
    // The cursor is passed by reference, so each put leaves it behind the bytes just written.
    memcpy(p, &v, 8);
    p += 8;
}

void putf(uint8_t *&p, float f)
{
    memcpy(p, &f, 4);
    p += 4;
}

void put32(uint8_t *&p, uint32_t v)
{
    memcpy(p, &v, 4);
    p += 4;
}

bool lgt_room(int bytes)
{
    // False until KaLightInit has set the cursor, which makes the sprite writers do nothing before
    // that.
    return KaLgtBuff && KaLgtBuff >= KaLightBuff && bytes >= 0 &&
           (size_t)(KaLgtBuff - KaLightBuff) + (size_t)bytes <= sizeof KaLightBuff;
}

int lgt_spr_left;  // sprites the open packet still has room for
bool lgt_spr_open; // a packet is open for KaLightSprDmaClose

} // namespace

void KaLightSprDmaOpen(int n)
{
    // Cleared first, so a refused open leaves no packet open and the make and close calls after it
    // have no effect.
    lgt_spr_left = 0;
    lgt_spr_open = false;
    // The tag's loop count has 15 bits, hence 0x7FFF. The room asked for is two quadwords of tags
    // plus 96 bytes a sprite: 992 bytes for ten.
    if (n < 0 || n > 0x7FFF || !lgt_room(32 + n * SPR_QW * 16))
        return;
    uint8_t *p = (uint8_t *)vpDmaTag_Ret(KaLgtBuff);
    // Stepping back four bytes lets the direct code share the quadword in front of p instead of
    // taking one of its own.
    p = (uint8_t *)vtBeginDirect(p - 4, 0);
    // The sprite count is fixed here, before any sprite exists, so exactly n KaLightSprMake calls
    // have to follow before the close.
    p = lgt_giftag(p, (uint32_t)n, 6, SPR_REGS);
    KaLgtBuff = p;
    lgt_spr_left = n;
    lgt_spr_open = true;
}

void KaLightSprMake(int x0, int y0, int x1, int y1, uint32_t colour, float u0, float v0, float u1, float v1)
{
    // Sprites beyond the announced number are dropped, as the tag wouldn't count them.
    if (lgt_spr_left <= 0 || !lgt_room(SPR_QW * 16))
        return;
    lgt_spr_left--;
    uint8_t *p = KaLgtBuff;
    // The centre offset turns signed screen positions into the GS's unsigned ones. Unsigned
    // addition handles negatives: an x0 of -16 lands 16 units, one pixel, left of cx.
    const uint32_t cx = (uint32_t)PS2_VCNTR_X * 16, cy = (uint32_t)PS2_VCNTR_Y * 16;
    put64(p, PRIM_SPRITE_TEX);
    put64(p, 0);
    // The packed form takes each colour channel in a word of its own, red first.
    put32(p, colour & 0xFF);
    put32(p, colour >> 8 & 0xFF);
    put32(p, colour >> 16 & 0xFF);
    put32(p, colour >> 24);
    putf(p, u0);
    putf(p, v0);
    // With q at 1 the texture coordinates are used as they are, with no perspective.
    putf(p, 1.0f);
    put32(p, 0);
    put32(p, (cx + (uint32_t)x0) & 0xFFFF);
    put32(p, (cy + (uint32_t)y0) & 0xFFFF);
    put32(p, 0);
    put32(p, 0);
    putf(p, u1);
    putf(p, v1);
    putf(p, 1.0f);
    put32(p, 0);
    put32(p, (cx + (uint32_t)x1) & 0xFFFF);
    put32(p, (cy + (uint32_t)y1) & 0xFFFF);
    put32(p, 0);
    put32(p, 0);
    // The shared cursor moves once the whole sprite is written.
    KaLgtBuff = p;
}

void KaLightSprDmaClose(void)
{
    if (!lgt_spr_open)
        return;
    lgt_spr_open = false;
    // The direct block lies inside the DMA tag's data, so it is closed first and the tag after it.
    KaLgtBuff = (uint8_t *)vtCloseDirect(KaLgtBuff);
    KaLgtBuff = (uint8_t *)vpDmaTag_Close(KaLgtBuff);
    lgt_spr_left = 0;
}

void KaLigthSetModeMask(int tid, int a, int b, uint32_t fbmask)
{
    if (!rndrstream_3d || !rndrstream_free || !stream_outbuf[rndrstream_buffid])
        return;
    const uint8_t *end = stream_outbuf[rndrstream_buffid] + stream_outbuf_size;
    // Room for five quadwords is checked before anything is linked, so a full buffer leaves the
    // stream unchanged.
    if (rndrstream_free + 5 * 16 > end)
        return;
    KaRndrStreamLink(rndrstream_3d);
    uint8_t *p = (uint8_t *)vpDmaTag_Cnt(rndrstream_free);
    p = (uint8_t *)vtBeginDirect(p - 4, 0);
    int zaddr = tid ? KaTexGetTextAddr(tid) : 0;
    // The tag must announce as many register writes as follow: the depth and frame registers, or
    // just the frame when there is no texture or its address is 0.
    uint32_t n = zaddr ? 2 : 1;
    p = lgt_giftag(p, n, 1, GIF_AD);
    if (zaddr) {
        // Depth base in 8 KiB units (32 of the 256-byte pages counted here).
        put64(p, (uint64_t)(zaddr / 32) | (uint64_t)(a & 15) << 24 | (uint64_t)(b & 1) << 32);
        // In this form the value comes first and the register's number second.
        put64(p, GS_ZBUF_1);
    }
    // The host keeps no console render target: its frame base reads as 0.
    put64(p, (uint64_t)((PS2_REZ_W + 63) / 64 & 63) << 16 | (uint64_t)fbmask << 32);
    // The width in the value above is in units of 64 pixels, rounded up, so 640 gives 10. The bits
    // set in fbmask are the ones the GS leaves unwritten.
    put64(p, GS_FRAME_1);
    p = (uint8_t *)vtCloseDirect(p);
    p = (uint8_t *)vpDmaTag_Close(p);
    // The stream pointers move on after the packet is closed, so the next writer starts behind a
    // complete one.
    rndrstream_3d->ptr.voidptr = p;
    rndrstream_free = (uint8_t *)vpDmaTag_Next(p, nullptr);
}
