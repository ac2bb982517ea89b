// Water drawing: see om_water.h. Game thread only.
#include "port/render/front/om_water.h"

#include <string.h>

#include "ka3d/kacamera.h"
#include "ka3d/kalight.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/kawater.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"
#include "kamath/karand.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "kamath/kavec4.h"
#include "kaps2/ps2dma.h"
#include "kaps2/ps2video.h"
#include "port/host/om_ee_fpu.h"
#include "port/render/front/om_draw.h"

enum {
    kWaveSeed = 17,
    kDepthFar = 0x7FFFFF,
    kLevelOff = -10000,
    kLineTooLow = 34944,     // a near-plane water line this far down ends the pass
    kLineOnScreen = 30720,   // the water line is drawn when its lower edge is below this
    kScreenBottom = 34816,
    kGridRows = 14,          // rows of 16 lines in the wobble copy
    kGridColumnVerts = kGridRows * 6,
    kWobblePeriod = 40,      // columns of the wobble table's triangle wave
};

static const float kRadToIndex = 10430.378f; // sine-table entries per radian

static float wave_sin(float radians)
{
    return KaSin(om_ee_s32(radians * kRadToIndex));
}

void om_water_table(float table[128], float time, float amplitude, const kamtx_s *m)
{
    KaRandSeed(kWaveSeed);
    for (int k = 0; k < KAWATER_ROWS; k++) {
        float r1 = KaRandFloat();
        float r2 = KaRandFloat();
        float r3 = KaRandFloat();
        float r4 = KaRandFloat();
        float dx = wave_sin((r1 * 0.4f + 0.8f) * time + r2 * 6.284f) * amplitude;
        float dz = wave_sin((r3 * 0.4f + 0.7f) * time + r4 * 6.284f) * amplitude;
        kavec_s v = {dx, 0.0f, dz}, o;
        KaVecMtxTransformH(&o, &v, m);
        float *row = &table[k * 4];
        row[0] = o.x;
        row[1] = o.y;
        row[2] = 1.0f;
        row[3] = dx;
    }
}

void om_water_frame(kamtx_s *m)
{
    KaMtxInvR(m, &global_camera.mtx);
    const kavec_s half = {0.5f, 0.5f, 0.5f};
    KaMtxScale(m, &half);
    m->m[3] = m->m[7] = m->m[11] = 0.0f;
}

static float *wave_command(kamtl_s *m)
{
    KaRndrStreamLink(&m->rs);
    return om_rndr_waves(&m->rs)->w;
}

void animateWater(float factor, float time)
{
    kamtx_s frame;
    om_water_frame(&frame);
    for (int i = 0; i < nwater_mtl; i++) {
        kamtl_s *m = water_mtls[i];
        om_water_table(wave_command(m), kawater_fx(m->fx1.value) * time, kawater_fx(m->fx4.value) * factor, &frame);
    }
}

void animateWaterTables(float factor, float time)
{
    kamtx_s frame;
    om_water_frame(&frame);
    // Each shared table runs with the pair it stands for, which all the
    // materials that share it hold.
    for (int i = 0; i < nwater_tables; i++) {
        kawatertable_s *t = &water_table[i];
        om_water_table(t->rows, t->fx1 * time, t->fx4 * factor, &frame);
    }
    for (int i = 0; i < nwater_mtl; i++)
        memcpy(wave_command(water_mtls[i]), water_table[water_mtl_tables[i]].rows, sizeof water_table[0].rows);
}

// ---------------------------------------------------------------- ripples

void KaRndrStreamQuadWRip(rndrstream_s *stream, const int *list, int count)
{
    if (count <= 0)
        return;
    om_vert_s *out;
    om_rndr_verts(stream, OM_VERTS_WORLD, (uint32_t)count * 6, &out);
    // The ripple sits in the sub-rectangle u 0.75 to 0.996, v 0.25 to 0.496
    // of its material's texture.
    static const float us[2] = {3072.0f, 4080.0f}, vs[2] = {1024.0f, 2032.0f};
    for (int i = 0; i < count; i++) {
        const karndrwaterrip_s *r = &KaRndrWaterRipDat[list[i]];
        float s = r->size;
        om_vert_s c[4];
        for (int k = 0; k < 4; k++)
            om_rndr_vertex(&c[k], k & 1 ? r->pos.x + s : r->pos.x - s, r->pos.y, k & 2 ? r->pos.z + s : r->pos.z - s,
                 us[k & 1], vs[k >> 1], r->cur_colour);
        out = om_rndr_quad(out, c);
    }
}

// ---------------------------------------------------------------- underwater

int om_water_target(int tex)
{
    KaRndrSetRTarget(rndrstream_system, tex);
    KaRndrSetZBuffer(0, KARNDR_ZBUF_DEFAULT);
    rndrstream_free = (uint8_t *)vpDmaTag_Next(rndrstream_free, rndrstream_free + DMATAG_BYTES);
    int y = 32768 - ((8 * karndr_pixel_height) & ~15);
    KaRndrSetXYOffset(32768 - ((8 * karndr_pixel_width) & ~15), y);
    KaRndrSetScissor(0, 0, karndr_pixel_width - 1, karndr_pixel_height - 1);
    return y;
}

// The underwater pass always draws on the immediate stream
// (om_rndr_immediate): a 3D stream left pointing into some material's own
// stream would take its records out of the frame's flush.

static void fx_close(void)
{
    rndrstream_free = (uint8_t *)vpDmaTag_Next(rndrstream_free, rndrstream_free + DMATAG_BYTES);
    KaRndrStreamFlush();
}

// A screen-wide band from y0 to y1, black, alpha a0 at its top and a1 at its
// bottom.
static om_vert_s *band(om_vert_s *out, float y0, float y1, uint8_t a0, uint8_t a1)
{
    float half = (float)((8 * PS2_REZ_W) & ~15);
    float x0 = 32760.0f - half, x1 = 32776.0f + half;
    om_vert_s c[4];
    om_rndr_vertex(&c[0], x0, y0, (float)kDepthFar, 0, 0, (uint32_t)a0 << 24);
    om_rndr_vertex(&c[1], x1, y0, (float)kDepthFar, 0, 0, (uint32_t)a0 << 24);
    om_rndr_vertex(&c[2], x0, y1, (float)kDepthFar, 0, 0, (uint32_t)a1 << 24);
    om_rndr_vertex(&c[3], x1, y1, (float)kDepthFar, 0, 0, (uint32_t)a1 << 24);
    return om_rndr_quad(out, c);
}

// The screen height of the water line at view depth z in front of the camera.
static float line_height(float level, float cam_y, int pitch, float z)
{
    kavec4_s p = {0.0f, om_ee_fdiv(level - cam_y - KaCos(pitch) * z, KaSin(pitch)), z, 1.0f}, o;
    KaVec4MtxTransformH(&o, &p, KaCameraGetPCSMtx());
    return om_ee_fdiv(o.y, o.w);
}

static float screen_height(float h)
{
    return h < 0.0f ? 0.0f : h > 65535.0f ? 65535.0f : h;
}

static int wobble_entry(int column)
{
    int e = column % kWobblePeriod;
    return e <= kWobblePeriod / 2 ? e : kWobblePeriod - e;
}

static void wobble_point(om_vert_s *v, int i, int k, int left, int top, float p2w)
{
    const karndrwobble_s *e = &watertab[k][wobble_entry(i)];
    int dx = (int)(KaSin(e->angle_x) * waveampx);
    int dy = (int)(KaCos(e->angle_y) * waveampy);
    om_rndr_vertex(v, (float)(i * 1024 - 8 + left + dx), (float)(k * 256 - 8 + top + dy), (float)kDepthFar,
         (float)(i * 64) / p2w * 4096.0f, (float)(k * 16) / 256.0f * 4096.0f, 0x80808080u);
}

void KaRndrWater(void)
{
    float level = KaRndrWaterLevel;
    float cam_y = global_camera.mtx.m[13];
    if (!(level > (float)kLevelOff && level > cam_y - 0.5f))
        return;

    int pitch = KaAtan2D(global_camera.mtx.m[5], global_camera.mtx.m[9]);
    float n = global_camera.nearclip;
    float h1 = line_height(level, cam_y, pitch, n);
    float h2 = line_height(level, cam_y, pitch, n + 0.1f);
    if (h1 >= (float)kLineTooLow) {
        KaRndrWaterLevel = (float)kLevelOff;
        return;
    }
    // A camera looking straight up or down sees the water's plane edge on:
    // the sine in the line's height is 0 and the height comes back as the
    // largest float, of either sign. Kept to the screen's coordinate range,
    // the fade then starts at the top of the screen.
    h1 = screen_height(h1);
    h2 = screen_height(h2);
    float top = h1 < h2 ? h1 : h2, bottom = h1 < h2 ? h2 : h1;
    bool line = bottom > (float)kLineOnScreen;

    // The water line: fading to black down to it, black below.
    if (line) {
        om_water_target(-1);
        rndrstream_s *s = om_rndr_immediate(KaLightAddMat);
        om_vert_s *out;
        om_rndr_verts(s, OM_VERTS_SCREEN, bottom > top ? 12 : 6, &out);
        if (bottom > top)
            out = band(out, top, bottom, 0, 128);
        band(out, bottom, (float)kScreenBottom, 128, 128);
        fx_close();
    }

    // The wobbling copy of the picture.
    om_water_target(KaLgtHSurf[4]);
    {
        rndrstream_s *s = om_rndr_immediate(KaLgtBackBuff);
        int columns = (PS2_REZ_W + 63) / 64;
        int left = (PS2_VCNTR_X - karndr_pixel_width / 2) * 16;
        int top_y = (PS2_VCNTR_Y - karndr_pixel_height / 2) * 16;
        float p2w = (float)KaPower2(PS2_REZ_W);
        om_vert_s *out;
        om_rndr_verts(s, OM_VERTS_SCREEN, (uint32_t)(columns * kGridColumnVerts), &out);
        for (int i = 0; i < columns; i++)
            for (int k = 0; k < kGridRows; k++) {
                om_vert_s c[4];
                wobble_point(&c[0], i, k, left, top_y, p2w);
                wobble_point(&c[1], i + 1, k, left, top_y, p2w);
                wobble_point(&c[2], i, k + 1, left, top_y, p2w);
                wobble_point(&c[3], i + 1, k + 1, left, top_y, p2w);
                out = om_rndr_quad(out, c);
            }
        fx_close();
    }
    for (int k = 0; k <= kGridRows; k++)
        for (karndrwobble_s &e : watertab[k]) {
            e.angle_x = (uint16_t)(e.angle_x + e.speed_x);
            e.angle_y = (uint16_t)(e.angle_y + e.speed_y);
        }

    // The copy back over the screen, tinted.
    om_water_target(-1);
    {
        rndrstream_s *s = om_rndr_immediate(KaLgtSurf[line ? 12 : 15]);
        float p2w = (float)KaPower2(PS2_REZ_W);
        KaRndrRectUVStream(s, -8, -8, PS2_REZ_W * 16, karndr_pixel_height * 16, 4.0f / p2w, 64.0f / 4096.0f,
                           (float)(PS2_REZ_W - 4) / p2w, 3520.0f / 4096.0f, (uint32_t)KaRndrWaterTint, kDepthFar);
        fx_close();
    }
    KaRndrWaterLevel = (float)kLevelOff;
}
