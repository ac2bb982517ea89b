// The effect pass runs once every drawn frame on the game thread, after the
// scenes: what one pass costs with a busy frame's lists (16 spot lights, 16
// arc lasers, fog with its blur, and 8 shadow casters of two ellipsoids
// each). The frame's budget for it is half a millisecond of CPU.
#include <benchmark/benchmark.h>

#include <string.h>

#include "ka3d/kacamera.h"
#include "ka3d/kafont.h"
#include "ka3d/kahgobj.h"
#include "ka3d/kalight.h"
#include "ka3d/kalightfx.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "ka3d/kavport.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kaps2/ps2video.h"
#include "port/host/om_stubs.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_fog.h"
#include "port/render/om_packet.h"

namespace {

kamtl_s mtls[2];
// Two ellipsoids a caster: a body and a head.
const float kEllipsoids[2][12] = {{0, 1, 0, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0.5f},
                                  {0, 2.2f, 0, 0.3f, 0, 0, 0, 0.3f, 0, 0, 0, 0.3f}};

void renderer_up()
{
    KaTrigInit();
    KaVpInit();
    PS2_REZ_W = 640;
    PS2_REZ_H = 448;
    PS2_VCNTR_X = 2048;
    PS2_VCNTR_Y = 2048;
    for (om_packet_s &p : om_slots)
        om_packet_reset(&p);
    global_camera = kacamera_s{};
    KaMtxSetIdentity(&global_camera.mtx);
    no_default_font = 1;
    om_stub_set_continue(true);
    KaRndrInitEx(1 << 20);
    kacamera_s *c = KaCameraCreate();
    KaMtxSetIdentity(&c->mtx);
    c->mtx.m[13] = 2.0f; // above the floor, above any water
    c->nearclip = 1.0f;
    c->farclip = 1000.0f;
    KaCameraSet(c);
    KaCameraDestroy(c);
    karndr_pixel_width = 640;
    karndr_pixel_height = 448;
    for (kamtl_s &m : mtls) {
        memset(&m, 0, sizeof m);
        m.inuse = 1;
    }
    KaLightInit();
    KaLgtSetArcMat(&mtls[0], 0.0f, 0.0f, 1.0f, 1.0f);
    KaLgtSurf[9] = &mtls[1];
}

// What the game adds while it draws one frame.
void frame_listed()
{
    for (int i = 0; i < 16; i++) {
        float x = (float)(i % 4) * 3.0f - 4.5f, z = 8.0f + (float)(i / 4) * 4.0f;
        kavec_s a = {x, 0, z}, b = {x + 2.0f, 1.0f, z + 3.0f}, bow = {0, 0.5f, 0};
        KaLgtArcLaser(0, &a, &b, &bow, 0.1f, 0.25f, 0.2f, 0.0f, (int)0x80204060);
        kavec_s spot = {x, 0.5f, z + 1.0f};
        KaLightAddSpot(&spot, 1.5f, (int)0x80FFFFFF, i % 3);
    }
    KaLightFog(10.0f, 100.0f, (int)0x800000FF, 0x101010, 0);
    om_fog_options(100, 1, 1);
    shadstorecnt = 8;
    for (int i = 0; i < 8; i++) {
        karndrshadstore_s &s = shadstore[i];
        s = karndrshadstore_s{};
        KaMtxSetIdentity(&s.mtx);
        s.mtx.m[12] = (float)(i % 4) * 2.0f - 3.0f;
        s.mtx.m[14] = 10.0f + (float)(i / 4) * 3.0f;
        s.shadow.ellipsoids = (KAELLIPSOID_s *)kEllipsoids;
        s.shadow.nellipsoids = 2;
    }
}

// The frame's streams, arena and packet start again, as at every swap.
void frame_drawn()
{
    KaRndrSwapStreamBuffers();
}

void BM_EffectPass(benchmark::State &state)
{
    renderer_up();
    kavec_s ref = {0, 0, 10};
    for (auto _ : state) {
        state.PauseTiming();
        frame_drawn();
        frame_listed();
        state.ResumeTiming();
        KaRndrFx(0, &ref);
        benchmark::DoNotOptimize(om_packet_building()->commands.count);
    }
    // What one pass made, to see that every effect drew.
    const om_packet_s *p = om_packet_building();
    state.counters["commands"] = (double)p->commands.count;
    state.counters["vertices"] = (double)p->verts.count;
    KaMemFreeFn(stream_outbuf[0], "bench", __LINE__);
    KaMemFreeFn(stream_outbuf[1], "bench", __LINE__);
}
BENCHMARK(BM_EffectPass)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
