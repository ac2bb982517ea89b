// port/render/front/om_lightfx: the light unit's effect drawing; see om_lightfx.h.
// Each effect opens a scene of its own on the immediate 3D stream and leaves
// screen-space vertex commands in the packet; the backend turns their alpha
// overrides, frame grabs and depth colour tables into the console's blends
// over the frame and its depth. Game thread only.
#include "port/render/front/om_lightfx.h"

#include <math.h>
#include <string.h>

#include "ka3d/kacamera.h"
#include "ka3d/kalightfx.h"
#include "ka3d/kamtl.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "ka3d/kavport.h"
#include "kamath/kafloat.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "kamath/kavec4.h"
#include "kaps2/ps2dma.h"
#include "kaps2/ps2video.h"
#include "port/host/om_ee_fpu.h"
#include "port/render/om_fog.h"

// Turns the lists of arc lasers, spots and haze polygons, and the fog and haze settings, into
// screen-space triangles. An effect opens a scene with fx_open, adds vertex records, may give them
// a blend and a depth table through fx_flags, and ends with fx_close. Spots and fog build their
// tables by undoing the mapping of depth_map: an entry's screen depth gives a view depth, and that
// gives an alpha. KaLightFogDraw also runs both haze passes, the polygon pass first because it
// sets the flag that the full-screen pass reads. Arc lasers and spots keep their last count so
// that a replay can draw the same list again.
enum {
    kDepthMax = 0x7FFFFF,
    // 0x80 in each channel is the value at which the GS's texture modulation leaves a texel
    // unchanged.
    kGrey = 0x808080,
    // Alpha overrides: the low byte is the GS blend the effect wants.
    kOverSpot = 0x141,
    // 0x48 in the GS's ALPHA layout: source times source alpha, added to the destination.
    kOverSpotAdd = 0x148,
    // 0x09 is the destination times source alpha, plus the source.
    kOverSpotEdge = 0x109,
    // 0x44 is the ordinary mix: (source - destination) times source alpha, plus the destination.
    kOverBlend = 0x144,
    kOverBlur = 0x154, // blends by the destination alpha that the table gives
    kOverAdd = 0x148,
    // Arc-laser quads wholly outside this box (minus edge only) are culled.
    kArcLeft = 24576,
    // With kArcLeft this reaches 512 pixels to each side of 32768, in sixteenths of a pixel;
    // kArcTop and kArcBottom reach 160.
    kArcRight = 40960,
    kArcTop = 30208,
    kArcBottom = 35328,
    kRing = 64,          // segments of a spot's ring
    kRingVerts = kRing * 3,
    kSpotOutVerts = kRing * 6,
    kColumn = 64,        // pixels of a fog or haze column
    kWobblePeriod = 40,  // columns of the wobble table's triangle wave
    kHazePolyAlpha = 160,
    kEdgeLo = 52,        // a falling spot edge lies in this band of the curve
    kEdgeHi = 63,
};

static const float kHalfTurn = 32768.0f;

// Refilled by each KaLightFogDraw that gets past its range test, and read again by KaLightHaze
// later in the same call.
uint32_t om_lgt_fog[OM_ZCLUT_WORDS];
// 1 once KaLightPolyHaze has drawn its copy, even if each of its polygons was dropped; KaLightHaze
// then works without the fog table.
uint8_t om_lgt_polyhaze;

const uint8_t KaRndrTopBit[256] = {
    0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
};

// ---------------------------------------------------------------- helpers

// The highest set bit of a positive number through the byte table; depths
// far out of range give more than a byte.
static int top_bit(int32_t n)
{
    if (n <= 0)
        return 0;
    // Whole bytes are shifted out until the table can answer: 0x12345 becomes 0x123, then 1, with
    // bits at 16, and the result is 16 + 0.
    int bits = 0;
    while (n > 255) {
        n >>= 8;
        bits += 8;
    }
    return bits + KaRndrTopBit[n];
}

static float clamp_depth(float z)
{
    return z < 0.0f ? 0.0f : z > (float)kDepthMax ? (float)kDepthMax : z;
}

// A screen depth as the whole number the GS takes.
static float whole_depth(float z)
{
    return clamp_depth((float)om_ee_s32(z));
}

static float clamp_screen(float v)
{
    // The GS takes x and y as 16-bit numbers in sixteenths of a pixel, so 65535 is the last
    // position there is.
    return v < 0.0f ? 0.0f : v > 65535.0f ? 65535.0f : v;
}

static int area_left(void)
{
    // Half the width to the left of the centre pixel, in sixteenths: a width of 640 gives 320
    // pixels, or 5120 units.
    return (PS2_VCNTR_X - karndr_pixel_width / 2) * 16;
}

static int area_top(void)
{
    return (PS2_VCNTR_Y - karndr_pixel_height / 2) * 16;
}

// Screen depth of a view depth z: d(z) = a + b / z, from the camera's
// scaling and projection.
struct depth_map_s {
    // Solved for z this is z = b / (d - a), which spot_draw and KaLightFogDraw use to get from a
    // table entry back to a distance.
    float a, b;
};

static depth_map_s depth_map(void)
{
    const kamtx_s *s = KaCameraGetScalingMtx(), *p = KaCameraGetProjectionMtx();
    // The projected depth (p10 * z + p14) / z is scaled by s10 and shifted by s14; the constant
    // part is a and the part over z is b.
    return depth_map_s{s->m[10] * p->m[10] + s->m[14], s->m[10] * p->m[14]};
}

static float depth_of(const depth_map_s &d, float z)
{
    return d.a + om_ee_fdiv(d.b, z);
}

// An effect scene on a target (-1 the current one): the immediate 3D
// stream without a material, linked and given the effect's. None when the
// scene cannot begin.
static rndrstream_s *fx_open(int target, kamtl_s *mtl)
{
    // After a none there is no scene to end, so callers must not go on to fx_close.
    if (!KaRndrBeginSceneEx(target, KARNDR_ZBUF_DEFAULT, 0))
        return nullptr;
    return om_rndr_immediate(mtl);
}

// Closes the stream's console chain and flushes the scene into the packet.
static void fx_close(void)
{
    rndrstream_free = (uint8_t *)vpDmaTag_Next(rndrstream_free, rndrstream_free + DMATAG_BYTES);
    KaRndrEndSceneEx(0);
}

// The command's blend over the frame drawn so far, with a copy of a table.
static void fx_flags(om_drawrec_s *rec, uint16_t over, bool grab, const uint32_t *table)
{
    rec->cmd.alpha_override = over;
    rec->cmd.frame_grab = grab ? 1 : 0;
    // Each record gets a table of its own, so the caller may change or drop its array afterwards.
    // The array must hold at least OM_ZCLUT_SIZE bytes.
    if (table)
        memcpy(om_rndr_zclut(rec)->bytes, table, OM_ZCLUT_SIZE);
}

static void haze_advance(void)
{
    int lines = KaPower2(PS2_REZ_H) / 16;
    if (lines > KARNDR_WOBBLE_LINES - 1)
        lines = KARNDR_WOBBLE_LINES - 1;
    for (int k = 0; k <= lines; k++)
        for (karndrwobble_s &e : Hazetab[k]) {
            // The 16-bit angles wrap at 65536, a full turn, so the wobble runs on without a jump.
            e.angle_x = (uint16_t)(e.angle_x + e.speed_x);
            e.angle_y = (uint16_t)(e.angle_y + e.speed_y);
        }
}

// ---------------------------------------------------------------- rectangles

om_vert_s *om_rndr_rect3d_quad(om_vert_s *out, int x, int y, int width, int height, om_rndr_uvrect_s uv,
                               uint32_t colour, int depth)
{
    // Positions and sizes are sixteenths of a pixel from the drawing area's corner; the
    // full-screen callers start at -8, half a pixel before it.
    float l = (float)(x + area_left()), t = (float)(y + area_top());
    float r = l + (float)width, b = t + (float)height;
    float z = clamp_depth((float)depth);
    // Vertices take texture coordinates in 4096ths of the texture: 0.5 becomes 2048.
    float u0 = uv.lu * 4096.0f, u1 = uv.ru * 4096.0f, v0 = uv.tv * 4096.0f, v1 = uv.bv * 4096.0f;
    om_vert_s c[4];
    om_rndr_vertex(&c[0], l, t, z, u0, v0, colour);
    om_rndr_vertex(&c[1], r, t, z, u1, v0, colour);
    om_rndr_vertex(&c[2], l, b, z, u0, v1, colour);
    om_rndr_vertex(&c[3], r, b, z, u1, v1, colour);
    return om_rndr_quad(out, c);
}

om_drawrec_s *om_rndr_rect3d(struct rndrstream_s *stream, int x, int y, int width, int height, om_rndr_uvrect_s uv,
                             uint32_t colour, int depth)
{
    om_vert_s *out;
    om_drawrec_s *rec = om_rndr_verts(stream, OM_VERTS_SCREEN, 6, &out);
    om_rndr_rect3d_quad(out, x, y, width, height, uv, colour, depth);
    return rec;
}

// ---------------------------------------------------------------- set-up

void KaLightFxSetup(void)
{
    // KaLightPolyHaze opens its scene on entry 4 and KaLightHaze on entry 5, both in the group of
    // base 4.
    static const struct {
        int base;
        // Unused places are 0, which the loop below skips; entry 0 can therefore not be an alias.
        int alias[5];
    } groups[] = {
        {1, {3, 6, 8, 13, 17}},
        {2, {7, 11, 14, 0, 0}},
        {4, {5, 9, 12, 15, 0}},
    };
    KaTexFlushTemp();
    // The three bases need their addresses before the loop clones them.
    KaTexAssignTempAddr(KaLgtHSurf[1]);
    KaTexAssignTempAddr(KaLgtHSurf[4]);
    KaTexAssignTempAddr(KaLgtHSurf[2]);
    for (const auto &g : groups)
        for (int a : g.alias)
            if (a)
                KaTexCloneTempAddr(KaLgtHSurf[a], KaLgtHSurf[g.base]);
}

// ---------------------------------------------------------------- arc lasers

static kavec_s vsub(const kavec_s &a, const kavec_s &b)
{
    return kavec_s{a.x - b.x, a.y - b.y, a.z - b.z};
}

static kavec_s vmad(const kavec_s &a, const kavec_s &d, float t)
{
    return kavec_s{a.x + d.x * t, a.y + d.y * t, a.z + d.z * t};
}

static float vlen(const kavec_s &a)
{
    return sqrtf(a.x * a.x + a.y * a.y + a.z * a.z);
}

// Moves the end p (clip h) along the segment to the point where w is 0.5.
static void arc_clip(kavec_s *p, kavec4_s *h, const kavec_s &q, const kavec4_s &hq)
{
    // w changes linearly along the segment, so t is the share of the way at which it reaches 0.5:
    // from -0.5 towards 1.5 that is 1 / 2. The caller passes h.w below 0.5 and hq.w not below it,
    // so the divisor is positive.
    float t = om_ee_fdiv(0.5f - h->w, hq.w - h->w);
    *p = vmad(*p, vsub(q, *p), t);
    KaVec4Lerp(h, &hq, h, t);
}

// A point on one edge of a beam. Its z stays 0; the depth is carried beside it in oz and nz.
struct arc_pt_s {
    float x, y, z;
};

static bool arc_culled(const arc_pt_s &a, const arc_pt_s &b)
{
    return (a.x < kArcLeft && b.x < kArcLeft) || (a.x > kArcRight && b.x > kArcRight) ||
           (a.y < kArcTop && b.y < kArcTop) || (a.y > kArcBottom && b.y > kArcBottom);
}

static void arc_beam(rndrstream_s *s, const kalightarc_s *b)
{
    const kamtx_s *m = KaCameraGetVPCSMtx();
    kavec_s p0 = b->start, p1 = b->end;
    kavec4_s h0, h1;
    KaVec4MtxTransform(&h0, &p0, m);
    KaVec4MtxTransform(&h1, &p1, m);
    // With both ends nearer than 0.5 nothing is left to draw. A single near end is moved up to 0.5
    // below, which keeps 1 / w at 2 or less at both ends.
    if (h0.w < 0.5f && h1.w < 0.5f)
        return;
    if (h0.w < 0.5f)
        arc_clip(&p0, &h0, p1, h1);
    else if (h1.w < 0.5f)
        arc_clip(&p1, &h1, p0, h0);
    float r0 = om_ee_fdiv(1.0f, h0.w), r1 = om_ee_fdiv(1.0f, h1.w);
    float x0 = h0.x * r0, y0 = h0.y * r0, x1 = h1.x * r1, y1 = h1.y * r1;

    // Across the beam on the screen, with x stretched for the screen's
    // width against its half height.
    float aspect = (float)PS2_REZ_W / 224.0f;
    // A quarter turn of the beam's screen direction: (dx, dy) becomes (dy, -dx).
    float sx = aspect * (y1 - y0), sy = x0 - x1;
    float n = sqrtf(sx * sx + sy * sy);
    // A beam seen exactly end on has no direction on the screen; its side vector stays zero
    // instead of dividing by zero.
    if (n > 0.0f) {
        sx /= n;
        sy /= n;
    }
    // The side vector is still to be multiplied by 1 / w at each point, which narrows the beam
    // with distance.
    sx *= (float)PS2_REZ_W * 2000.0f / 224.0f * b->width;
    sy *= 2000.0f * b->width;

    // Measured between the clipped ends, so seglen divides only the part that is drawn.
    kavec_s a = vsub(p1, p0);
    float len = vlen(a);
    if (len == 0.0f)
        return;
    kavec_s bow = {0.0f, 0.0f, 0.0f};
    float bl = vlen(b->bow);
    // The bow's direction at unit length, times bowh. A zero bow vector leaves the beam straight.
    if (bl > 0.0f)
        bow = vmad(bow, b->bow, b->bowh / bl);

    // The jitter restarts from the beam's own seed, so the same seed and geometry give the same
    // shape again. Seed 0 draws the beam without jitter.
    KaLgtSeed = (uint16_t)b->seed;
    float f = om_ee_fdiv(b->seglen, len);
    if (f > 1.0f)
        f = 1.0f;
    // A segment length of 0 would never reach the end.
    if (!(f > 0.0f))
        f = 1.0f;
    // Counted by the same float additions as the drawing loop makes, so both agree on the number
    // of pieces despite rounding. With f 0.4, t takes 0, 0.4 and 0.8: three pieces, the last one
    // shorter.
    int steps = 0;
    for (float t = 0.0f; t < 1.0f; t += f)
        steps++;

    om_vert_s *out;
    om_rndr_verts(s, OM_VERTS_SCREEN, (uint32_t)steps * 6, &out);
    memset(out, 0, (size_t)steps * 6 * sizeof *out); // culled quads stay zero

    const float u0 = KaLgtArcU0, u1 = KaLgtArcU1, v0 = KaLgtArcV0 * 4096.0f, v1 = KaLgtArcV1 * 4096.0f;
    // The minus and plus edges at the previous point; each new piece spans from this pair to the
    // next.
    arc_pt_s om = {x0 - sx * r0, y0 - sy * r0, 0}, op = {x0 + sx * r0, y0 + sy * r0, 0};
    float oz = whole_depth(h0.z * r0);
    float t = 0.0f;
    for (int k = 0; k < steps; k++, out += 6) {
        float tn = t + f;
        bool last = tn >= 1.0f;
        // KaSin runs through half a turn as tn goes from 0 to 1, so the bow is greatest in the
        // middle and gone at both ends. The last point is p1 itself, free of rounding.
        kavec_s c = last ? p1 : vmad(vmad(p0, a, tn), bow, KaSin(om_ee_s32(tn * kHalfTurn)));
        kavec4_s h;
        KaVec4MtxTransform(&h, &c, m);
        float r = om_ee_fdiv(1.0f, h.w);
        float cx = h.x * r, cy = h.y * r;
        float nz = whole_depth(h.z * r);
        float dx = 0.0f, dy = 0.0f;
        // The beam's end must stay on its target. With f 0.25 the limit is 0.625: the points at
        // 0.25, 0.5 and 0.75 are moved, the one at 1 is not.
        if (t < 1.0f - 1.5f * f && KaLgtSeed != 0) {
            KaLgtSeed = (uint16_t)(KaLgtSeed * 9421u + 1u);
            // The low byte gives -128 to 127. Both edges move by the same offset, so the beam
            // shifts sideways but keeps its width.
            float d = (float)((KaLgtSeed & 255) - 128) * b->jitter * r;
            dx = sx * d;
            dy = sy * d;
        }
        arc_pt_s nm = {cx - sx * r + dx, cy - sy * r + dy, 0}, np = {cx + sx * r + dx, cy + sy * r + dy, 0};
        if (!arc_culled(nm, om)) {
            // The last piece takes only its share of the texture. With t 0.8 and f 0.4, half a
            // piece is left and un lies halfway between u1 and u0.
            float un = (last ? u1 + (1.0f - t) * om_ee_fdiv(u0 - u1, f) : u0) * 4096.0f;
            om_vert_s q[4];
            om_rndr_vertex(&q[0], nm.x, nm.y, nz, un, v0, b->col);
            om_rndr_vertex(&q[1], om.x, om.y, oz, u1 * 4096.0f, v0, b->col);
            om_rndr_vertex(&q[2], np.x, np.y, nz, un, v1, b->col);
            om_rndr_vertex(&q[3], op.x, op.y, oz, u1 * 4096.0f, v1, b->col);
            om_rndr_quad(out, q);
        }
        // Carried over even when the quad was culled, so the next piece still starts at the right
        // place.
        om = nm;
        op = np;
        oz = nz;
        t = tn;
    }
}

void KaLgtArcLaserDraw(int replay)
{
    // Drawing resets the counter but not the list, so the old count brings the same beams back.
    if (replay)
        KaLgtArcLaserCnt = KaLgtArcLaserOldCnt;
    // Without a material the list keeps growing (to its bound) until one is
    // set; nothing is drawn meanwhile.
    if (!KaLgtArcMtl || KaLgtArcLaserCnt <= 0) {
        KaLgtArcLaserOldCnt = 0;
        return;
    }
    // Held at 0 while the effect draws; each way out from here on has to set it back to 1.
    txupload_on = 0;
    rndrstream_s *s = fx_open(-1, KaLgtArcMtl);
    if (!s) {
        txupload_on = 1;
        return;
    }
    // The counter may exceed the list's size, and only KALIGHT_ARCS records exist.
    int n = KaLgtArcLaserCnt < KALIGHT_ARCS ? KaLgtArcLaserCnt : KALIGHT_ARCS;
    for (int i = 0; i < n; i++)
        arc_beam(s, &KaLgtArcLaserData[i]);
    fx_close();
    txupload_on = 1;
    // Saved without the cap, which is applied again when a replay takes the count back.
    KaLgtArcLaserOldCnt = KaLgtArcLaserCnt;
    KaLgtArcLaserCnt = 0;
    if (!replay)
        KaLgtArcLaserFrame++;
}

// ---------------------------------------------------------------- spot lights

// Where a ring point's copy goes for the outside of a mode-1 spot: pushed
// beyond the screen edge its quarter faces.
static void spot_push(om_vert_s *v, int k)
{
    // Turned by a quarter so that q 0 is the ring's top, 16 its right, 32 its bottom and 48 its
    // left. k may be 64, which gives the same q as 0.
    int q = (k + 16) % kRing;
    // 64 pixels (1024 sixteenths) beyond the screen's right and left edges around the centre
    // 32768.
    float right = (float)(33792 + 8 * karndr_pixel_width), left = (float)(31744 - 8 * karndr_pixel_width);
    // Each side covers 8 segments either way. At the diagonals, such as q 8, two sides apply and
    // the point goes to a corner. Taking the minimum or maximum leaves a point alone that is
    // already farther out.
    if (q <= 8 || q >= 56)
        v->y = v->y < 28672.0f ? v->y : 28672.0f;
    if (q >= 8 && q <= 24)
        v->x = v->x > right ? v->x : right;
    if (q >= 24 && q <= 40)
        v->y = v->y > 36864.0f ? v->y : 36864.0f;
    if (q >= 40 && q <= 56)
        v->x = v->x < left ? v->x : left;
}

static uint32_t scale_channel(uint32_t c, int shift, int g)
{
    // Scaled in place, rounding down: a channel of 200 with g 32 gives 200 * 96 / 128 = 150.
    return ((c >> shift & 255) * (uint32_t)(128 - g) / 128) << shift;
}

static void spot_draw(kalightspot_s *sp)
{
    const kamtx_s *pcs = KaCameraGetPCSMtx();
    const depth_map_s dm = depth_map();
    kavec_s c;
    KaVecMtxTransform(&c, &sp->pos, KaCameraGetViewMtx());
    float r = sp->radius;
    float v = c.z;
    // The sphere counts as 1.2 radii deep. One that does not reach past view depth 1 is skipped,
    // and the negated test also drops a value that is not a number.
    if (!(v + 1.2f * r > 1.0f))
        return;
    // A sphere around the camera is cut at it: smaller and fainter, in the
    // list record itself.
    if (v < 1.0f) {
        // The share of the front reach still beyond depth 1: radius 10 at v -2 gives (-2 + 12 - 1)
        // / 12 = 0.75, so the radius becomes 7.5. The test above keeps f over 0.
        float f = om_ee_fdiv(v + 1.2f * r - 1.0f, 1.2f * r);
        sp->radius = r * f;
        uint32_t alpha = (uint32_t)om_ee_s32((float)(sp->col >> 24) * f) & 255;
        sp->col = (sp->col & 0xFFFFFFu) | alpha << 24;
        r = sp->radius;
        v = 1.0f;
    }

    kavec_s cv = {c.x, c.y, v};
    kavec4_s h;
    KaVec4MtxTransform(&h, &cv, pcs);
    float X = h.x, Y = h.y, w = h.w;
    float cx = om_ee_fdiv(X, w), cy = om_ee_fdiv(Y, w);
    float hx = om_ee_fdiv(8192.0f * r, w), hy = om_ee_fdiv(4096.0f * r, w);
    float ax0 = 32768.0f - 8.0f * (float)karndr_pixel_width, ax1 = 32768.0f + 8.0f * (float)karndr_pixel_width;
    float ay0 = 32768.0f - 8.0f * (float)karndr_pixel_height, ay1 = 32768.0f + 8.0f * (float)karndr_pixel_height;
    if (!(cx + hx > ax0 && cx - hx < ax1 && cy + hy > ay0 && cy - hy < ay1))
        return;
    // Here the box must also cover some pixels, with columns widened to multiples of 8: c0 13 and
    // c1 17 become 8 and 24. Mode 1 is exempt, as it colours the screen outside the spot too.
    if (sp->mode != 1) {
        int c0 = om_ee_s32((cx - hx - ax0) / 16.0f), c1 = om_ee_s32((cx + hx - ax0) / 16.0f);
        int r0 = om_ee_s32((cy - hy - ay0) / 16.0f), r1 = om_ee_s32((cy + hy - ay0) / 16.0f);
        c0 = c0 < 0 ? 0 : c0 > karndr_pixel_width ? karndr_pixel_width : c0;
        c1 = c1 < 0 ? 0 : c1 > karndr_pixel_width ? karndr_pixel_width : c1;
        r0 = r0 < 0 ? 0 : r0 > karndr_pixel_height ? karndr_pixel_height : r0;
        r1 = r1 < 0 ? 0 : r1 > karndr_pixel_height ? karndr_pixel_height : r1;
        if ((((c1 + 7) & ~7) <= (c0 & ~7)) || r1 <= r0)
            return;
    }

    // Depths of the sphere's far and near points.
    float zfar = v + 1.2f * r, znear = v - 1.2f * r < 1.0f ? 1.0f : v - 1.2f * r;
    int32_t Zf = om_ee_s32(depth_of(dm, zfar)), Zn = om_ee_s32(depth_of(dm, znear));
    bool forced = v - 1.2f * r < 1.0f;
    kavec_s nv = {c.x, c.y, znear};
    kavec4_s hn;
    KaVec4MtxTransform(&hn, &nv, pcs);

    // The table's spacing: fine enough that the sphere spans its entries.
    int D;
    // Without a usable near depth the spacing cannot be worked out, so a fixed one is taken.
    if (!(hn.w > 0.0f) || Zn < 0) {
        D = 16;
    } else {
        // Screen depth grows towards the viewer, so near minus far is the span, here widened to
        // whole blocks of 65536. Zn 0x250000 and Zf 0x120000 are 19 blocks apart: F is 0x1300,
        // top_bit(19) is 4 and D is 13. Steps of 8192 then cover the span in 152 entries. From 1
        // to 255 blocks, the result lies between 128 and 255 entries and so fits the table.
        int32_t F = (int32_t)((((uint32_t)Zn + 65535u) & 0xFF0000u) - ((uint32_t)Zf & 0xFF0000u)) / 256;
        D = F >= 256 ? top_bit(F / 256) + 9 : top_bit(F) + 1;
    }
    if (D > 30)
        D = 30;
    // An entry never covers fewer than 256 depth units.
    int shift = D >= 9 ? D : 8;

    uint32_t k = sp->col;
    // Read as signed: 1 to 127 fades the spot, while 0 and bytes from 128 up take the unfaded
    // branch.
    int g = (int8_t)sp->fade;
    uint32_t ka = k >> 24, base, fill, A;
    if (g > 0) {
        // A fading spot loses colour by (128 - g) / 128 and gains g as a floor under its alpha,
        // which the entries away from the sphere get as well.
        base = scale_channel(k, 0, g) | scale_channel(k, 8, g) | scale_channel(k, 16, g) | (uint32_t)g << 24;
        fill = (uint32_t)g << 24;
        A = ka * (uint32_t)(128 - g) * 32u;
    } else {
        base = k & 0xFFFFFFu;
        fill = 0;
        // The same as the formula above with g 0, since 128 * 32 is 4096.
        A = ka * 4096u;
    }

    uint32_t tab[OM_ZCLUT_WORDS];
    // Depths that the loop below does not reach keep this value.
    for (int i = 0; i < 256; i++)
        tab[i] = fill;
    const float step = (float)(1 << D);
    const float M = (float)(int32_t)((uint32_t)Zf & ~((1u << D) - 1u)) - dm.a;
    // The number of steps from the far depth to the near one; 152 in the example above.
    const float K = ceilf(om_ee_fdiv((float)Zn - dm.a - M, step));
    const int baseidx = Zf >> shift;
    bool near_found = false, edge_found = false;
    uint32_t near_bound = 0, edge_depth = 0;
    if (K >= -7.0f) {
        // Eight entries more than the span needs, 160 for a K of 152. The cap of 256 keeps the
        // wrapped index from writing an entry twice.
        int n = K + 8.0f < 256.0f ? (int)K + 8 : 256;
        for (int j = 0; j < n; j++) {
            // The entry's screen depth less dm.a, so that dm.b / at is its view depth.
            float at = M + (float)j * (float)(1 << shift);
            float z = om_ee_fdiv(dm.b, at);
            float N = om_ee_fdiv((zfar - z) * 256.0f, 2.4f * r);
            // N runs from 0 at the far side to 256 at the near one, and O bends it: 256 gives 192
            // + 64. O reaches 192 at N of about 203. Before that it is scaled to end near 128;
            // after it, it falls from 126 to -2. The alpha therefore builds up slowly from behind,
            // peaks towards the front and drops quickly to nothing.
            float O = 0.75f * N + N * N / 1024.0f;
            if (O >= 192.0f) {
                O = 2.0f * (255.0f - O);
                // Only the falling side is looked at, and a later hit replaces an earlier one, so
                // the depth nearest to the viewer stays.
                if (O > (float)kEdgeLo && O < (float)kEdgeHi) {
                    edge_found = true;
                    edge_depth = (uint32_t)om_ee_s32(at + dm.a);
                }
            } else {
                O = O * 2.0f / 3.0f;
            }
            int angle = O < 0.0f ? 0 : om_ee_s32(O * 256.0f);
            // O 128 is half a turn, where P is 2 * 64 * 32 = 4096. In an unfaded spot A * P is
            // then ka * 4096 * 4096, which puts ka itself in the top byte.
            int32_t P = om_ee_s32((1.0f - KaCos(angle)) * 64.0f * 32.0f);
            uint32_t e = base;
            if (P != 0)
                e += (A * (uint32_t)P) & 0xFF000000u;
            // The table is indexed by the low 8 bits of the shifted depth, so a span may run over
            // entry 255 and go on at 0.
            tab[(baseidx + j) & 255] = e;
            // Entries run from far to near, so this keeps the farthest one above the limit.
            if (!near_found && e > 0x40000000u) {
                near_found = true;
                near_bound = (uint32_t)om_ee_s32(at + dm.a);
            }
        }
    }
    int32_t zb = Zf >> 16 < 256 ? Zf >> 16 : 256;
    tab[OM_ZCLUT_SHIFT] = (uint32_t)shift;
    tab[OM_ZCLUT_BASE] = D < 9 ? (Zf < 0 ? 0u : (uint32_t)Zf + 1u) : (uint32_t)zb << 16;
    tab[OM_ZCLUT_BELOW] = D < 9 ? (uint32_t)OM_ZCLUT_TRANSPARENT : (uint32_t)(baseidx & 255);
    tab[OM_ZCLUT_ABOVE] = D < 9 ? (uint32_t)OM_ZCLUT_WRAPPED : (uint32_t)(baseidx & 255);
    tab[OM_ZCLUT_CLEAR] = 0x100; // mode 2: cut the table's opaque entries outside the bounds
    tab[OM_ZCLUT_CLEAR_NEAR] = near_found ? near_bound : 0;
    // Stays 0 unless the spot asks for an edge and an entry fell into the band.
    tab[OM_ZCLUT_CLEAR_FAR] = sp->edge && edge_found ? edge_depth : 0;
    tab[OM_ZCLUT_ALPHA] = 0;

    rndrstream_s *s = fx_open(-1, KaLgtSurf[9]);
    if (!s)
        return;
    const bool edge_mode = sp->mode == 1;
    // Greater depths are nearer. Mode 1, and a sphere that reaches the near limit, are clamped to
    // kDepthMax; other spots stand at the sphere's near point.
    float z = clamp_depth(edge_mode ? 33554432.0f : forced ? (float)0xFFFFFF : (float)Zn);
    uint8_t fb = sp->fade;
    uint32_t rim = edge_mode ? (uint32_t)fb << 24 | kGrey : (uint32_t)kGrey;
    // In mode 1 the centre's alpha opposes the rim's: a fade of 40 gives 40 at the rim and 215 in
    // the middle.
    uint32_t mid = !edge_mode ? 0xFF808080u
                   : fb >= 128 ? 0x80808080u
                   : g > 0    ? (uint32_t)(255 - g) << 24 | kGrey
                              : 0xFF808080u;
    // One point more than there are segments: the last lies a full turn on and closes the ring.
    om_vert_s ring[kRing + 1], centre;
    for (int i = 0; i <= kRing; i++) {
        int angle = i * (65536 / kRing);
        float x = om_ee_fdiv(KaCos(angle) * 8192.0f * r * sp->xspan + X, w);
        float y = om_ee_fdiv(KaSin(angle) * 4096.0f * r + Y, w);
        om_rndr_vertex(&ring[i], clamp_screen(x), clamp_screen(y), z, 0, 0, rim);
    }
    om_rndr_vertex(&centre, clamp_screen(cx), clamp_screen(cy), z, 0, 0, mid);

    uint16_t over = edge_mode ? kOverSpotEdge : sp->mode == 2 ? kOverSpotAdd : kOverSpot;
    om_vert_s *out;
    om_drawrec_s *rec = om_rndr_verts(s, OM_VERTS_SCREEN, kRingVerts, &out);
    // A fan of 64 triangles around the centre, written out in full because the vertices form a
    // plain triangle list.
    for (int i = 0; i < kRing; i++) {
        *out++ = centre;
        *out++ = ring[i];
        *out++ = ring[i + 1];
    }
    fx_flags(rec, over, true, tab);
    if (edge_mode) {
        // Everything outside the spot takes the rim colour.
        rec = om_rndr_verts(s, OM_VERTS_SCREEN, kSpotOutVerts, &out);
        for (int i = 0; i < kRing; i++) {
            // One quad for each ring segment, from the segment itself out to its pushed copy, in
            // the corner order of om_rndr_quad.
            om_vert_s q[4] = {ring[i], ring[i + 1], ring[i], ring[i + 1]};
            spot_push(&q[2], i);
            spot_push(&q[3], i + 1);
            out = om_rndr_quad(out, q);
        }
        fx_flags(rec, over, true, tab);
    }
    fx_close();
}

void KaLightProcessSpot(int replay)
{
    if (replay)
        KaLightSpotCnt = KaLightOldSpotCnt;
    txupload_on = 0;
    int n = KaLightSpotCnt < KALIGHT_SPOTS ? KaLightSpotCnt : KALIGHT_SPOTS;
    // Each spot has a scene of its own, so its frame grab can hold the spots drawn before it.
    for (int i = 0; i < n; i++)
        spot_draw(&KaLightSpots[i]);
    txupload_on = 1;
    KaLightOldSpotCnt = KaLightSpotCnt;
    KaLightSpotCnt = 0;
}

// ---------------------------------------------------------------- fog

void KaLightFogDraw(int replay)
{
    // The haze passes are called from the end of this function, so an empty fog range leaves them
    // out too.
    if (!(KaRndrFogNear < KaRndrFogFar))
        return;
    txupload_on = 0;
    const depth_map_s dm = depth_map();
    const float fnear = KaRndrFogNear, ffar = KaRndrFogFar;
    // l belongs to the near distance and is the greater of the two; m belongs to the far one.
    int32_t l = om_ee_s32(depth_of(dm, fnear)), m = om_ee_s32(depth_of(dm, ffar));

    // The spacing rule of spot_draw: 19 blocks between the depths give w 4, v 9 and a shift of 13.
    // Depths within one block take the branch with shift 9.
    int32_t F = (int32_t)((((uint32_t)l + 65535u) & 0xFF0000u) - ((uint32_t)m & 0xFF0000u)) / 256;
    int w, v;
    if (F >= 256) {
        w = top_bit(F / 256);
        v = 9;
    } else {
        w = top_bit(F) > 8 ? top_bit(F) : 8;
        v = 1;
    }
    int shift = w + v;
    if (shift > 30)
        shift = 30;
    const int B = (m >> shift) & 255;
    const int32_t mc = (int32_t)((uint32_t)m & ~((1u << shift) - 1u));
    // A near distance at the camera saturates its depth: the difference is
    // taken in 32 bits as the console's integer unit does, wrapping.
    const float K = ceilf((float)(int32_t)((uint32_t)l - (uint32_t)mc) / (float)(1 << shift));

    const uint32_t rgb = KaRndrFogCol & 0xFFFFFFu;
    uint32_t *tab = om_lgt_fog;
    for (int i = 0; i < 256; i++)
        tab[i] = rgb | 0xFF000000u;
    // As for the spots, the ramp runs eight entries past the near depth and never over more than
    // the table.
    int n = K < -7.0f ? 0 : K + 8.0f < 256.0f ? (int)K + 8 : 256;
    for (int j = 0; j < n; j++) {
        float z = om_ee_fdiv(dm.b, (float)j * (float)(1 << shift) + (float)mc - dm.a);
        // 255 at the far distance and -1, clamped to 0, at the near one.
        float J = 255.0f - om_ee_fdiv(256.0f, ffar - fnear) * (ffar - z);
        J = J < 0.0f ? 0.0f : J > 255.0f ? 255.0f : J;
        // A cosine ease instead of a straight ramp: J 128 is a quarter turn, where c is about 64
        // and alpha about 127.
        int32_t c = om_ee_s32((1.0f - KaCos(om_ee_s32(J) * 128)) * 64.0f);
        uint32_t alpha = (uint32_t)(c * 255) >> 7;
        tab[(B + j) & 255] = alpha << 24 | rgb;
    }
    // A few clear entries past the ramp, then the fog at full strength.
    int last = (K < 242.0f ? (int)K : 242) + 13;
    // K 100 gives n 108 and last 113, so six entries are cleared. From K 248 on, n is 256 and last
    // 255, so nothing is cleared and the ramp's start is not overwritten.
    for (int j = n; j <= last; j++)
        tab[(B + j) & 255] = 0;
    int32_t mb = m >> 16 < 256 ? m >> 16 : 256;
    tab[OM_ZCLUT_SHIFT] = (uint32_t)shift;
    tab[OM_ZCLUT_BASE] = (uint32_t)mb << 16;
    tab[OM_ZCLUT_BELOW] = (uint32_t)B;
    tab[OM_ZCLUT_ABOVE] = 0;
    tab[OM_ZCLUT_CLEAR] = KaRndrFogClear ? 1u : 0u;
    // A quarter of the way from the far depth to the near one; the next line takes three quarters.
    // The products are 64-bit because three times a depth may not fit in 32.
    tab[OM_ZCLUT_CLEAR_NEAR] = (uint32_t)((3 * (int64_t)m + l) / 4);
    tab[OM_ZCLUT_CLEAR_FAR] = (uint32_t)((3 * (int64_t)l + m) / 4);
    tab[OM_ZCLUT_ALPHA] = 1;

    // The strips stand just in front of the near end of the fog.
    const int L = (int)(((int64_t)(l >> shift) - 1) * ((int64_t)1 << shift));

    const int percent = SDL_GetAtomicInt(&om_lgt_fog_percent);
    // A percentage of 0 drops the colour and the blur together; the table above is still built and
    // the haze below still runs.
    if ((KaRndrFogCol != 0 || KaRndrFogBlur != 0) && percent > 0) {
        // The alpha is halved before scaling: 0x80 at 50 percent gives 64 * 50 / 100 = 32.
        const uint32_t fa = (uint32_t)((int64_t)((KaRndrFogCol >> 24) >> 1) * percent / 100);
        // Rounded up, so a width that is not a multiple of 64 gets a last column reaching past the
        // edge; 640 gives 10.
        const int columns = (PS2_REZ_W + kColumn - 1) / kColumn;
        const float P = (float)KaPower2(PS2_REZ_W), Q = (float)KaPower2(PS2_REZ_H);
        uint32_t fog[OM_ZCLUT_WORDS];
        memcpy(fog, tab, sizeof fog);
        fog[OM_ZCLUT_ALPHA] = 0; // the colour comes from the table
        if (rndrstream_s *s = fx_open(-1, KaLgtSurf[9])) {
            for (int i = 0; i < columns; i++) {
                om_rndr_uvrect_s uv = {(float)(i * kColumn) / P, 0.0f, (float)(i * kColumn + kColumn) / P,
                                       ((float)PS2_REZ_H - 0.5f) / Q};
                // 1024 sixteenths are the column's 64 pixels. Each column is a record of its own,
                // with its own table.
                om_drawrec_s *rec = om_rndr_rect3d(s, i * 1024 - 8, -8, 1024, karndr_pixel_height * 16, uv,
                                                   fa << 24 | kGrey, L);
                fx_flags(rec, kOverBlend, true, fog);
            }
            fx_close();
        }
        if (KaRndrFogBlur != 0 && SDL_GetAtomicInt(&om_lgt_blur) != 0) {
            // The picture two pixels along, mixed in where the fog is thick:
            // the destination alpha is the fog alpha times the table's.
            uint32_t blur[OM_ZCLUT_WORDS];
            memcpy(blur, tab, sizeof blur);
            blur[OM_ZCLUT_ALPHA] = ((fa + 1) & 255) << 8;
            if (rndrstream_s *s = fx_open(-1, KaLgtBackAlphaBuff)) {
                om_vert_s *out;
                // Two quads for each column except the last, which has one: 10 columns take 114
                // vertices. The count must match what the loop writes.
                om_drawrec_s *rec = om_rndr_verts(s, OM_VERTS_SCREEN, (uint32_t)(12 * columns - 6), &out);
                const float bv = (float)PS2_REZ_H / Q;
                const uint32_t colour = KaRndrFogBlur + kGrey;
                for (int i = 0; i < columns; i++) {
                    int u = i * kColumn;
                    // 62 pixels wide, sampled from two pixels further right up to the column's
                    // end.
                    out = om_rndr_rect3d_quad(out, i * 1024 - 8, -8, 992, karndr_pixel_height * 16,
                                              {(float)(u + 2) / P, 0.0f, (float)(u + kColumn) / P, bv}, colour, L);
                    // The column's remaining two pixels take the first two of the next column. The
                    // last column has no next one to sample.
                    if (i + 1 < columns)
                        out = om_rndr_rect3d_quad(out, i * 1024 + 984, -8, 32, karndr_pixel_height * 16,
                                                  {(float)(u + kColumn) / P, 0.0f, (float)(u + kColumn + 2) / P, bv},
                                                  colour, L);
                }
                fx_flags(rec, kOverBlur, true, blur);
                fx_close();
            }
        }
    }

    if (SDL_GetAtomicInt(&om_lgt_haze) != 0) {
        // Must come before KaLightHaze, which reads the om_lgt_polyhaze set here.
        KaLightPolyHaze(replay);
        KaLightHaze(L, replay);
    } else if (!replay) {
        // With haze off the polygon list still has to be emptied, or its entries would pile up
        // until it is switched on.
        KaLightHazePolyCnt = 0;
    }
    txupload_on = 1;
}

// ---------------------------------------------------------------- haze

static int wobble_entry(int column)
{
    // Rises from 0 to 20 and falls back: column 25 gives 15, 39 gives 1 and 40 gives 0 again, so
    // neighbouring columns differ by one entry at most.
    int e = column % kWobblePeriod;
    return e <= kWobblePeriod / 2 ? e : kWobblePeriod - e;
}

void om_lgt_haze_copy(uint32_t alpha)
{
    const int W = PS2_REZ_W, H = PS2_REZ_H;
    const int Pw = KaPower2(W), Ph = KaPower2(H);
    const int columns = (W + kColumn - 1) / kColumn, rows = Ph / 16;
    const uint32_t colour = alpha << 24 | kGrey;
    const float z = (float)kDepthMax;
    const int left = area_left(), top = area_top();
    om_vert_s *out;
    // Six vertices for each grid cell and 24 for the four edge strips. The record goes to
    // rndrstream_3d, so a scene must have been opened with fx_open.
    om_rndr_verts(rndrstream_3d, OM_VERTS_SCREEN, (uint32_t)(rows * columns * 6 + 24), &out);

    // Each grid point moves by its table entry; the texture stays where the
    // point was.
    auto point = [&](om_vert_s *p, int i, int k) {
        // Rows past the table's last line share that line.
        const karndrwobble_s &e = Hazetab[k < KARNDR_WOBBLE_LINES ? k : KARNDR_WOBBLE_LINES - 1][wobble_entry(i)];
        int dx = om_ee_s32(KaSin(e.angle_x) * Hazeampx);
        int dy = om_ee_s32(KaCos(e.angle_y) * Hazeampy);
        om_rndr_vertex(p, (float)(i * 1024 - 8 + left + dx), (float)(k * 256 - 8 + top + dy), z,
            (float)(i * kColumn) / (float)Pw * 4096.0f, (float)(k * 16) / (float)Ph * 4096.0f, colour);
    };
    // Neighbouring cells work out their common points from the same entries, so the moved grid has
    // no gaps.
    for (int i = 0; i < columns; i++)
        for (int k = 0; k < rows; k++) {
            om_vert_s q[4];
            point(&q[0], i, k);
            point(&q[1], i + 1, k);
            point(&q[2], i, k + 1);
            point(&q[3], i + 1, k + 1);
            out = om_rndr_quad(out, q);
        }

    // Still strips over the edges, so the wobble never pulls the border in.
    const float fw = (float)W, fh = (float)H, pw = (float)Pw, ph = (float)Ph;
    // Strips 4 pixels wide at the left and right and 3 high at the top and bottom, drawn after the
    // grid so that they cover its border.
    out = om_rndr_rect3d_quad(out, -8, -8, 4 * 16, H * 16, {0.0f, 0.0f, 3.5f / pw, (fh - 0.5f) / ph}, colour,
                              kDepthMax);
    out = om_rndr_rect3d_quad(out, (W - 4) * 16 - 8, -8, 4 * 16, H * 16,
                              {(fw - 4.0f) / pw, 0.0f, (fw - 0.5f) / pw, (fh - 0.5f) / ph}, colour, kDepthMax);
    out = om_rndr_rect3d_quad(out, -8, -8, W * 16, 3 * 16, {0.0f, 0.5f / ph, (fw - 0.5f) / pw, 2.5f / ph}, colour,
                              kDepthMax);
    om_rndr_rect3d_quad(out, -8, (H - 3) * 16 - 8, W * 16, 3 * 16,
                        {0.0f, (fh - 3.0f) / ph, (fw - 0.5f) / pw, (fh - 0.5f) / ph}, colour, kDepthMax);
}

// The whole screen sampled from the wobbled copy.
static om_drawrec_s *haze_composite(rndrstream_s *s, uint32_t colour, int depth)
{
    const float P = (float)KaPower2(PS2_REZ_W), Q = (float)KaPower2(PS2_REZ_H);
    // The right and bottom ends stop half a texel short, so that sampling does not reach beyond
    // the picture.
    om_rndr_uvrect_s uv = {0.0f, 0.0f, ((float)PS2_REZ_W - 0.5f) / P, ((float)PS2_REZ_H - 0.5f) / Q};
    return om_rndr_rect3d(s, -8, -8, PS2_REZ_W * 16, PS2_REZ_H * 16, uv, colour, depth);
}

void KaLightPolyHaze(int replay)
{
    // Cleared before the early return, so an earlier frame's value cannot reach KaLightHaze.
    om_lgt_polyhaze = 0;
    if (KaLightHazePolyCnt <= 0)
        return;
    txupload_on = 0;
    if (rndrstream_s *s = fx_open(KaLgtHSurf[4], KaLgtBackBuff)) {
        // The copy starts with alpha 0 throughout; only the polygons raise it.
        om_lgt_haze_copy(0);
        KaRndrStreamAddMtl(rndrstream_3d, KaLightHazePolymtl);

        const kamtx_s *m = KaCameraGetVPCSMtx();
        float rx, ry;
        KaCameraGetClippingRatios(&rx, &ry);
        const float vpw = (float)KaVpGetCurrentViewport()->width;
        // Collected first, because the record must be allocated with the number of polygons that
        // pass the tests.
        om_vert_s quads[KALIGHT_HAZEPOLYS][4];
        int kept = 0;
        int n = KaLightHazePolyCnt < KALIGHT_HAZEPOLYS ? KaLightHazePolyCnt : KALIGHT_HAZEPOLYS;
        for (int i = 0; i < n; i++) {
            const kalighthaze_s *p = &KaLgtPolyHazeData[i];
            kavec_s top = {p->pos.x, p->pos.y + p->height, p->pos.z};
            kavec4_s ht, hf;
            KaVec4MtxTransform(&ht, &top, m);
            KaVec4MtxTransform(&hf, &p->pos, m);
            // A polygon with either end close to or behind the viewer is dropped whole, not
            // clipped; this also guards the divisions below.
            if (!(ht.w > 0.2f && hf.w > 0.2f))
                continue;
            float tx = ht.x / ht.w, ty = ht.y / ht.w, tz = ht.z / ht.w;
            float fx = hf.x / hf.w, fy = hf.y / hf.w, fz = hf.z / hf.w;
            // Taken from the top's w and used at the foot as well, so both ends are equally wide
            // on the screen.
            float half = om_ee_fdiv(p->halfw * vpw, ht.w * 2.0f * rx);
            // Drops polygons whose top corners, upper edge or foot would leave the GS's coordinate
            // range; nothing is clamped here.
            if (!(tx - half > 0.0f && tx + half < 65535.0f && ty > 0.0f && fy < 65535.0f))
                continue;
            const float xs[4] = {tx - half, tx + half, fx - half, fx + half};
            const float ys[4] = {ty, ty, fy, fy};
            const float zs[4] = {tz, tz, fz, fz};
            for (int c = 0; c < 4; c++)
                om_rndr_vertex(&quads[kept][c], xs[c], ys[c], whole_depth(zs[c]), KaLightHazePolyus[c] * 4096.0f,
                    KaLightHazePolyvs[c] * 4096.0f, (uint32_t)kHazePolyAlpha << 24);
            kept++;
        }
        // The polygons write their alpha into the copy.
        if (kept > 0) {
            om_vert_s *out;
            om_drawrec_s *rec = om_rndr_verts(s, OM_VERTS_SCREEN, (uint32_t)kept * 6, &out);
            for (int i = 0; i < kept; i++)
                out = om_rndr_quad(out, quads[i]);
            fx_flags(rec, kOverAdd, false, nullptr);
        }
        // Set only when the copy's scene could be opened; otherwise KaLightHaze keeps using the
        // fog table.
        om_lgt_polyhaze = 1;
        fx_close();
    }
    if (!replay)
        haze_advance();
    // The wobbled copy shows where the polygons wrote alpha.
    if (rndrstream_s *s = fx_open(-1, KaLgtSurf[12])) {
        fx_flags(haze_composite(s, 0x80808080u, 0x1FFFFFF), kOverBlend, false, nullptr);
        fx_close();
    }
    if (!replay)
        KaLightHazePolyCnt = 0;
    txupload_on = 1;
}

void KaLightHaze(int depth, int replay)
{
    // A haze colour with alpha 0 switches the full-screen haze off, and the wobble is not advanced
    // here either.
    if ((HazeColour >> 24) == 0)
        return;
    txupload_on = 0;
    // The returned stream is not needed: om_lgt_haze_copy draws on rndrstream_3d, which fx_open
    // has just set up.
    if (fx_open(KaLgtHSurf[5], KaLgtBackBuff)) {
        om_lgt_haze_copy(128);
        fx_close();
    }
    if (!replay)
        haze_advance();
    if (rndrstream_s *s = fx_open(-1, KaLgtSurf[12])) {
        // Halves the alpha from 0-255 to 0-127, since 128 is full strength in a GS blend: 200
        // becomes 100.
        uint32_t colour = (HazeColour & 0xFFFFFFu) | ((HazeColour >> 24) >> 1) << 24;
        // Without haze polygons the haze follows the fog's depth.
        fx_flags(haze_composite(s, colour, depth), kOverBlend, true, om_lgt_polyhaze ? nullptr : om_lgt_fog);
        fx_close();
    }
    txupload_on = 1;
}
