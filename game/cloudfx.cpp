// Clouds and the time tunnel: a fixed box of points around the camera,
// scrolled by an offset and wrapped back into the box, drawn as glowing
// sprites. The clouds drift over four levels; the tunnel streams past on the
// loading screens. Also the turned textured quad of the crate pieces.
#include "game/cloudfx.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "game/game.h"
#include "game/main.h"
#include "ka3d/kacamera.h"
#include "ka3d/kamtl.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "kamath/karand.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/libm/om_libm.h"
#include "port/render/front/om_draw.h"
#include "port/render/front/om_stream.h"
#include "port/render/om_key.h"

// Draws three-dimensional point clouds as camera-following sprites and moves them by scrolling an
// offset, so the stored points are left unchanged while they drift. Points are kept in sixteenths
// of a unit as 16-bit words; cloudInit and TimeTunnelInit make them, and cloudRender turns them
// into quads for both effects. DoClouds and TimeTunnelRender advance the offsets and brightness
// phases once a call, then call cloudRender for their layers. CloudFxInit has to run first, since
// cloudRender draws nothing without clouds_rs. The quad at the end shares no state with the clouds
// and does its own projection on the processor.
float CLOUDSIZE = 512.0f;
float MAXCLOUDS = 512.0f;
float CLOUDRNG = 15.0f;
float cloud_density = 64.0f;
float grscale[3] = {0.002f, 0.002f, 0.002f};
float grvel[3] = {0.0f, 0.005f, 0.0f};
float groff[CLOUD_LAYERS][3];
int32_t grphase[CLOUD_LAYERS][3];
int32_t grphaserate[CLOUD_LAYERS][3];
kamtl_s *cloudmtl;
katex_s *cloudtex;
int32_t cloudreset;
int32_t disable_clouds;
rndrstream_s *clouds_rs;
int16_t clouds[CLOUD_POINTS][3];
int16_t ttptls[CLOUD_POINTS][3];

int32_t TTMAX = 256;
float TTRNG = 15.0f;
float TTSIZE = 1024.0f;
float TTSPREAD = 768.0f;
float TTCSIZE = 32768.0f;
float ttvel[TT_LAYERS][3] = {{0.0f, -0.02f, 0.0f},
                             {0.0f, -0.03f, 0.0f},
                             {0.0f, -0.01f, 0.0f},
                             {0.0f, -0.02f, 0.0f},
                             {0.0f, -0.05f, 0.0f}};
// The number of coloured passes of each layer; pass j reads block j of ttptls, so TimeTunnelRender
// also stops at TT_BLOCKS.
int32_t ttgmul[TT_LAYERS] = {8, 8, 4, 2, 8};
float tt_colours[TT_LAYERS][3] = {{1.0f, 0.0f, 1.0f},
                                  {1.0f, 0.0f, 0.0f},
                                  {0.0f, 0.5f, 0.0f},
                                  {0.5f, 0.0f, 0.5f},
                                  {0.0f, 0.0f, 1.0f}};
uint16_t tt_density[TT_LAYERS] = {0, 0x4000, 0x8000, 0x1000, 0xBC40};
// Added to a 16-bit phase each drawn frame, where 65536 is a full turn: 182 gives a pulse of about
// 360 frames, 2000 one of about 33.
uint16_t ttdenrate[TT_LAYERS] = {182, 2000, 546, 182, 400};
float ttcvel[TT_CORES][3] = {{0.0f, -0.01f, 0.0f}, {0.0f, -0.012f, 0.0f}};
float ttccol[TT_CORES][3] = {{0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f}};
uint16_t tt_cdensity[TT_CORES] = {0, 0x4000};
uint16_t ttcdenrate[TT_CORES] = {182, 320};
float ttoff[TT_LAYERS][3];
float ttcoff[TT_CORES][3];
kamtl_s *ttmtl;
katex_s *tttex;
int32_t ttmtlcnt;

namespace {

const char CLOUD_PROGRAM[] = "vu_load_cloud_mpg";
const char CLOUD_SRC[] = "cloudfx.cpp";
const float WHITE[3] = {1.0f, 1.0f, 1.0f};

// Additive sprites drawn late: bits 0-3 and 14-15 of the attribute word
// cleared, 0x4002 set.
void sprite_material(kamtl_s *m, int priority)
{
    // The mask clears bits 0-3, 14 and 15, then 0x4002 sets bits 1 and 14 again, so bits 0, 2, 3
    // and 15 end up clear and the rest of the word is kept.
    kamtl_set_attrib(m, (kamtl_attrib(m) & ~(uint64_t)0xC00F) | 0x4002);
    m->priority = priority;
    KaMtlUpdateEx(m, 1);
    m->rs.mpg = om_stream_mpg(CLOUD_PROGRAM);
}

// Each component into [-1, 1]; the offsets move by far less than 2 a frame.
void wrap_unit(float *v)
{
    while (*v > 1.0f)
        *v -= 2.0f;
    while (*v < -1.0f)
        *v += 2.0f;
}

// The standard library's 31-bit generator doubled, as a 32-bit word.
int32_t doubled_rand(void) { return (int32_t)(2u * (uint32_t)om_rand()); }

// Rounds up to a multiple of 128: an address ending in 1 moves to 128, and one already on a
// multiple stays where it is.
void *align128(void *p) { return (void *)(((uintptr_t)p + 127) & ~(uintptr_t)127); }

} // namespace

void cloudRender(const kavec_s *centre, const float *offset, float size, float range, int density, int count,
                 const int16_t (*points)[3], kamtl_s *mtl, const float *colour)
{
    if (!clouds_rs)
        return;
    KaRndrStreamAddMtl(clouds_rs, mtl);
    if (count > CLOUD_POINTS)
        count = CLOUD_POINTS;
    const float c[3] = {centre->x, centre->y, centre->z};
    const float span = 2.0f * range;
    float f[3];
    for (int a = 0; a < 3; a++) {
        // The offset is in units of range, and the remainder by span lies within one span of zero.
        // With range 15, a camera at 100 and offset 0.5, s is 107.5 and f is 107.5 - 90 = 17.5.
        // Since f is taken away from the points, a growing offset moves them the opposite way.
        const float s = c[a] + offset[a] * range;
        f[a] = s - truncf(s / span) * span;
    }
    uint8_t rgba[4];
    for (int a = 0; a < 3; a++)
        rgba[a] = (uint8_t)(int)(colour[a] * (float)density);
    rgba[3] = 126;
    uint32_t word;
    memcpy(&word, rgba, sizeof word);
    // Points that wrap jump across the box: no frame blending.
    om_interp_key(nullptr);
    KaRndrSetLocalMtx(&kamtx_identity);
    om_vert_s *out;
    om_rndr_verts(clouds_rs, OM_VERTS_CLOUDS, (uint32_t)(count > 0 ? count : 0) * 6, &out);
    for (int i = 0; i < count; i++) {
        float w[3];
        for (int a = 0; a < 3; a++) {
            float q = (float)points[i][a] / 16.0f - f[a];
            // A point lies within range of zero and f within one span, so one step of span is
            // enough to bring q back. With f = 17.5, a point at -10 gives -27.5, then 2.5 after
            // adding 30, and is drawn at 102.5. The millionth of slack keeps a point on the very
            // edge from flipping sides by rounding.
            if ((q - range) * 1000000.0f >= 1.0f)
                q -= span;
            if ((q + range) * 1000000.0f <= -1.0f)
                q += span;
            w[a] = q + c[a];
        }
        om_vert_s corner[4];
        for (int k = 0; k < 4; k++) {
            // The four corners carry the same centre and differ in their texture coordinates,
            // (0,0), (1,0), (0,1) and (1,1). The sprite's size travels in s and t instead of in
            // the positions.
            om_rndr_vertex(&corner[k], w[0], w[1], w[2], (float)(k & 1), (float)(k >> 1), word);
            corner[k].w = 0.0f;
            corner[k].s = -size;
            corner[k].t = -size * 0.5f;
        }
        out = om_rndr_quad(out, corner);
    }
}

void CloudFxInit(void)
{
    if (!clouds_rs)
        clouds_rs = KaRndrStreamAllocStream(0x10000000, om_stream_mpg(CLOUD_PROGRAM), 60);
}

void cloudInit(void)
{
    for (int i = 0; (float)i < MAXCLOUDS && i < CLOUD_POINTS; i++)
        for (int a = 0; a < 3; a++)
            clouds[i][a] = (int16_t)(int)((KaRandFloat() * CLOUDRNG * 2.0f - CLOUDRNG) * 16.0f);
    TextureCreate("stuff\\cloudslo.bmp", &cloudmtl, &cloudtex);
    if (cloudmtl)
        sprite_material(cloudmtl, 0x7D00);
    // The pixel data goes before the record that points to it, and the cleared pointer keeps a
    // later call from freeing either twice. The material stays in use for drawing.
    if (cloudtex) {
        if (cloudtex->bits)
            KaMemFreeFn(cloudtex->bits, CLOUD_SRC, __LINE__);
        KaMemFreeFn(cloudtex, CLOUD_SRC, __LINE__);
        cloudtex = nullptr;
    }
}

void InitClouds(void)
{
    cloudInit();
    for (int i = 0; i < CLOUD_LAYERS; i++)
        for (int a = 0; a < 3; a++) {
            groff[i][a] = KaRandFloat();
            grphase[i][a] = doubled_rand();
            // Between 128 and 383 a call, so a wobble takes from 512 down to about 171 calls for a
            // full turn and the axes soon run out of step.
            grphaserate[i][a] = (om_rand() & 255) + 128;
        }
}

void cloudProcess(void)
{
    if (cloudreset) {
        cloudInit();
        cloudreset = 0;
    }
}

void CloseClouds(void) {}

void DoClouds(int paused)
{
    if (disable_clouds)
        return;
    cloudProcess();
    kavec_s eye;
    KaCameraGetTrans(&eye);
    for (int i = 0; i < CLOUD_LAYERS; i++) {
        for (int a = 0; a < 3; a++) {
            // A pause stops the phases and offsets but the layers are still drawn, so the clouds
            // hang still on a paused screen. Unpaused, the steady 0.005 on Y crosses the offset's
            // whole range of 2 in about 400 calls.
            if (!paused) {
                grphase[i][a] += grphaserate[i][a];
                groff[i][a] += KaSin(grphase[i][a] & 0xFFFF) * grscale[a] + grvel[a];
            }
            wrap_unit(&groff[i][a]);
        }
        cloudRender(&eye, groff[i], CLOUDSIZE, CLOUDRNG, (int)cloud_density, (int)MAXCLOUDS, clouds, cloudmtl, WHITE);
    }
}

void TimeTunnelInit(void **cursor, void *end)
{
    ttmtlcnt = 0;
    // Eight blocks of n points have to fit in ttptls: 256 * 8 = 2048 fits in 4096, while a TTMAX
    // of 1000 would be cut to 512. TimeTunnelRender works out the same n to find the blocks, so
    // TTMAX must not change between the two.
    const int n = TTMAX * TT_BLOCKS <= CLOUD_POINTS ? TTMAX : CLOUD_POINTS / TT_BLOCKS;
    const float drop = TTSIZE / TTSPREAD;
    for (int i = 0; i < n; i++) {
        const float y = (KaRandFloat() * TTRNG * 2.0f - TTRNG) * 16.0f;
        // The distance from the axis is a quarter to the whole of TTRNG, 3.75 to 15 units, before
        // the random turn about Y. The points therefore form a hollow tube with nothing close to
        // its axis.
        const float z = (KaRandFloat() * 0.75f + 0.25f) * TTRNG * 16.0f;
        kavec_s v = {0.0f, y, z};
        KaVecRotateY(&v, &v, doubled_rand());
        ttptls[i][0] = (int16_t)(int)v.x;
        ttptls[i][1] = (int16_t)(int)v.y;
        ttptls[i][2] = (int16_t)(int)v.z;
        // Each further block copies the one before it, lowered by drop, 1024 / 768 = 1.33
        // sixteenths, and cut to a whole number: 100 becomes 98, then 96. Drawn together the
        // blocks make a short trail behind each point.
        for (int k = 1; k < TT_BLOCKS; k++) {
            const int16_t *prev = ttptls[i + (k - 1) * n];
            int16_t *p = ttptls[i + k * n];
            p[0] = prev[0];
            p[1] = (int16_t)(int)((float)prev[1] - drop);
            p[2] = prev[2];
        }
    }
    for (float *o : ttoff) {
        o[0] = 0.0f;
        o[1] = KaRandFloat();
        o[2] = 0.0f;
    }
    superbuffer_ptr = align128(superbuffer_ptr);
    // Nulled before the texture is made, because TimeTunnelRender and TimeTunnelClose take a null
    // ttmtl to mean there is no tunnel.
    ttmtl = nullptr;
    tttex = nullptr;
    void *last = end;
    TextureCreateEx("stuff\\ttunnel.bmp", &ttmtl, &tttex, &superbuffer_ptr, cursor, cursor, &last);
    superbuffer_ptr = align128(superbuffer_ptr);
    if (ttmtl)
        sprite_material(ttmtl, 0x7FFF);
}

void TimeTunnelRender(void)
{
    if (disable_clouds || !ttmtl)
        return;
    if (++ttmtlcnt < 4)
        return;
    kavec_s eye;
    KaCameraGetTrans(&eye);
    const int n = TTMAX * TT_BLOCKS <= CLOUD_POINTS ? TTMAX : CLOUD_POINTS / TT_BLOCKS;
    for (int i = 0; i < TT_LAYERS; i++) {
        ttoff[i][0] = 0.0f;
        ttoff[i][1] += ttvel[i][1];
        wrap_unit(&ttoff[i][1]);
        wrap_unit(&ttoff[i][2]);
        // The brightness swings between 32 and 64 around 48; the phase is a 16-bit word, so it
        // wraps by itself at a full turn.
        const int d = (int)(KaSin(tt_density[i]) * 16.0f + 48.0f);
        tt_density[i] = (uint16_t)(tt_density[i] + ttdenrate[i]);
        // One white pass at half size over the first block, then the coloured passes from the same
        // block onwards, each smaller than the last: 1024 for j = 0 and 1024 / 1.7, about 602, for
        // j = 7.
        cloudRender(&eye, ttoff[i], TTSIZE * 0.5f, TTRNG, d, n, ttptls, ttmtl, WHITE);
        for (int j = 0; j < ttgmul[i] && j < TT_BLOCKS; j++)
            cloudRender(&eye, ttoff[i], TTSIZE / (1.0f + 0.1f * (float)j), TTRNG, d, n, ttptls + j * n, ttmtl,
                        tt_colours[i]);
    }
    for (int c = 0; c < TT_CORES; c++) {
        ttcoff[c][0] = 0.0f;
        ttcoff[c][1] += ttcvel[c][1];
        wrap_unit(&ttcoff[c][1]);
        wrap_unit(&ttcoff[c][2]);
        const int d = (int)(KaSin(tt_cdensity[c]) * 16.0f + 32.0f);
        tt_cdensity[c] = (uint16_t)(tt_cdensity[c] + ttcdenrate[c]);
        cloudRender(&eye, ttcoff[c], TTCSIZE, TTRNG, d, n, ttptls, ttmtl, ttccol[c]);
    }
}

void TimeTunnelClose(void)
{
    if (ttmtl)
        KaMtlDestroy(ttmtl);
    ttmtl = nullptr;
    tttex = nullptr;
}

// The quad is turned and placed, then projected to the screen here; a
// centre outside the view draws nothing, and so does a missing material.
void AddQuad3DrotXYZ(kavec_s *position, float corners[4][3], kamtl_s *mtl, kaangvec_s *rotation, float uv[4][2],
                     uint32_t colour)
{
    // The test is made on the centre alone, so a quad near the edge of the view may have corners
    // outside it.
    if (!mtl || KaCameraClipTestPoints(position, 1, nullptr) != 0)
        return;
    kamtx_s m;
    KaMtxSetRotateXYZ(&m, rotation);
    m.m[12] = position->x;
    m.m[13] = position->y;
    m.m[14] = position->z;
    // From here the matrix takes a corner of the quad straight to screen space, so the loop below
    // needs one transform and one division by sw per corner. Positions are cut to whole units, and
    // texture coordinates are scaled by 4096, so 0.25 becomes 1024.
    KaMtxMulH(&m, &m, KaCameraGetVPCSMtx());
    om_vert_s corner[4];
    for (int k = 0; k < 4; k++) {
        const float x = corners[k][0], y = corners[k][1], z = corners[k][2];
        const float sx = x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12];
        const float sy = x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13];
        const float sz = x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14];
        const float sw = x * m.m[3] + y * m.m[7] + z * m.m[11] + m.m[15];
        om_rndr_vertex(&corner[k], truncf(sx / sw), truncf(sy / sw), truncf(sz / sw), uv[k][0] * 4096.0f,
                       uv[k][1] * 4096.0f, colour);
    }
    rndrstream_3d = &mtl->rs;
    om_vert_s *out;
    om_rndr_verts(rndrstream_3d, OM_VERTS_SCREEN, 6, &out);
    om_rndr_quad(out, corner);
}
