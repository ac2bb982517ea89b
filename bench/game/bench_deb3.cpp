// The rigid-debris pool at its fullest: 64 live pieces in flight, each with
// a trail and a pending contact, stepped and drawn in one tick; the terrain
// answers from the debris tests' scripted ray cast (a hit half-way along
// every look-ahead, so pieces keep bouncing).
// Target: ProcDeb3 and DrawDeb3 of 64 pieces under 30 us.
#include <benchmark/benchmark.h>

#include <string.h>

#include "game/creature.h"
#include "game/deb3.h"
#include "game/game.h"
#include "game/game_deb.h"
#include "game/main.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "tests/game/deb3/debris_sinks.h"
#include "tests/support/om_console_float.h"

namespace {

creature_s hero;

void fill(void)
{
    sinks::clear();
    sinks::ray_hits = true;
    sinks::ray = {1, 0.5f, {0.0f, 1.0f, 0.0f}};
    memset(deb3, 0, sizeof deb3);
    debpt = 0;
    for (int i = 0; i < DEB3_POOL; i++) {
        kavec_s at = {(float)(i % 8), 2.0f, (float)(i / 8)};
        AddDeb3(&at, 3 + i % 3, 3, nullptr);
    }
}

void BM_Deb3Tick(benchmark::State &state)
{
    om_test::ConsoleMode console;
    sinks::fresh_world();
    hero.used = 1;
    hero.obj.scale = 1.0f;
    hero.obj.pos = {100.0f, 0.0f, 100.0f};
    player = &hero;
    InitDeb3();
    fill();
    int ticks = 0;
    for (auto _ : state) {
        ProcDeb3();
        DrawDeb3();
        benchmark::ClobberMemory();
        // Keep the pool full and the sinks small.
        if (++ticks == 100) {
            state.PauseTiming();
            fill();
            ticks = 0;
            state.ResumeTiming();
        }
        sinks::effects.clear();
        sinks::sounds.clear();
    }
    int live = 0;
    for (const deb3_s &b : deb3)
        live += b.life != 0;
    if (live != DEB3_POOL)
        state.SkipWithError("the pool is not full");
}
BENCHMARK(BM_Deb3Tick);

} // namespace

BENCHMARK_MAIN();
