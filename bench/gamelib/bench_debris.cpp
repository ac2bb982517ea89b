// One tick of the particle effects with 2,000 live particles: the update
// (emitter and chunk-event wheels, generators) and the draw of every group
// into the frame packet, in the game thread's float mode. Target: under 1 ms.
#include <benchmark/benchmark.h>

#include <string.h>
#include <xmmintrin.h>

#include "gamelib/debris.h"
#include "ka3d/kacamera.h"
#include "ka3d/kafont.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/host/om_stubs.h"
#include "port/render/om_packet.h"
#include "port/render/front/om_stream.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "tests/fuzz/fuzz_host0.h"
#include "tests/support/om_console_float.h"

namespace {

using om_test::ConsoleMode;

void quiet(void *, int, int, const char *) {}

void frame_reset(void)
{
    KaRndrOTInit();
    om_arena_reset(1);
    om_arena_reset(0);
    for (om_packet_s &p : om_slots)
        om_packet_reset(&p);
}

// 20 emitters of 100 particles (4 chunks each), one particle a frame from
// each plus a variable shot of 10 a tick, run until their rings are full.
void effects(void)
{
    fuzz_host0::setup("bench_debris");
    om_test_services_real_heap();
    om_test_services_real_assets();
    SDL_SetLogOutputFunction(quiet, nullptr);
    om_stub_set_continue(true);
    KaTrigInit();
    no_default_font = 1;
    KaMtxSetIdentity(&global_camera.mtx);
    KaRndrInitEx(1 << 20);
    KaMtlInit();
    KaTexInit();
    DebrisSetup();
    debinfo_s t = effecttypes[0];
    strcpy(t.name, "Bench");
    t.genrate = 1;
    t.totalptls = 100;
    t.life = 100.0f / 60.0f;
    t.farcut = 1000.0f;
    t.gsort = 6;
    t.posofs.x = 0.5f;
    effecttypes[2] = t;
    debtab[2] = &effecttypes[2];
    for (int i = 0; i < 20; i++) {
        int key = -1;
        AddDebrisEffect(&key, 2, (float)i, 0.0f, 0.0f);
    }
    for (int i = 0; i < 200; i++)
        Debris(0);
}

void BM_DebrisTick(benchmark::State &state)
{
    ConsoleMode mode;
    effects();
    int live = 0;
    for (int i = 0; i < DEB_KEYS; i++)
        live += debkeydata[i].type == 2 ? debkeydata[i].nptls : 0;
    for (auto _ : state) {
        Debris(0);
        DebrisDraw(0);
        state.PauseTiming();
        frame_reset();
        state.ResumeTiming();
    }
    state.counters["particles"] = live;
}
BENCHMARK(BM_DebrisTick)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
