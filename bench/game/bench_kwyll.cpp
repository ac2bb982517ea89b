// The rolling sphere's physics tick (movement, scan handle, platforms,
// terrain passes, ground check, spin) and one four-wheel terrain step (the
// follower and the ground normal) on a level of 20,000 polygons (the terrain
// benchmark's height field), driving in a circle over its hills, in the game
// thread's float mode.
// Targets: under 40 us a sphere tick, under 60 us a four-wheel step.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/camera.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/main.h"
#include "game/vehicle.h"
#include "game/vehterr.h"
#include "gamelib/terrain.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "bench/game/bench_level.h"
#include "tests/support/om_console_float.h"

namespace {

using om_test::ConsoleMode;

void BM_ProcessKwyll(benchmark::State &state)
{
    static BenchTerrainLevel level("bench_kwyll");
    ConsoleMode mode;
    om_hz = 50;
    Level = 4;
    Paused = 0;
    NEWBUGGY s;
    kavec_s start = {25.0f, 10.0f, 25.0f};
    start.y = NewShadowMaskPlat(&start, 0.0f, -1) + 0.7f;
    int64_t grounded = 0, tick = 0;
    for (auto _ : state) {
        // Back to the start every 400 ticks (8 s), so that it stays on the
        // hills; the heading turns slowly: it rolls in circles over them.
        if (tick++ % 400 == 0) {
            memset(&s, 0, sizeof s);
            InitKwyll(&s, &start, 0.65f, 2);
            s.throttle = 0.4f;
        }
        s.heading += 0.5f;
        if (s.heading >= 360.0f)
            s.heading -= 360.0f;
        ProcessKwyll(&s);
        grounded += (s.groundbits & 1) != 0;
        benchmark::DoNotOptimize(s.pos);
    }
    state.counters["on_ground"] = (double)grounded / (double)state.iterations();
    state.counters["x"] = s.pos.x;
    state.counters["z"] = s.pos.z;
}
BENCHMARK(BM_ProcessKwyll);

void BM_FourWheelStep(benchmark::State &state)
{
    static BenchTerrainLevel level("bench_kwyll");
    ConsoleMode mode;
    om_hz = 50;
    Level = 4;
    const kavec_s base[6] = {{-0.5f, 0.0f, 0.8f}, {0.5f, 0.0f, 0.8f}, {-0.5f, 0.0f, -0.8f},
                             {0.5f, 0.0f, -0.8f}, {0.0f, 0.0f, -0.8f}, {0.0f, 0.0f, 0.0f}};
    memcpy(BaseWheelPosition, base, sizeof base);
    VEHICLE v;
    kavec_s at = {25.0f, 10.0f, 25.0f};
    at.y = NewShadowMaskPlat(&at, 0.0f, -1) + VEH_WHEEL_RADIUS;
    int64_t grounded = 0, tick = 0;
    for (auto _ : state) {
        // Back to the start every 200 steps (10 units driven), wheels on the
        // ground.
        if (tick++ % 200 == 0) {
            memset(&v, 0, sizeof v);
            for (int i = 0; i < 4; i++) {
                v.wheel[i] = {at.x + base[i].x, at.y, at.z + base[i].z};
                v.wheel[i].y = NewShadowMaskPlat(&v.wheel[i], 0.0f, -1) + VEH_WHEEL_RADIUS;
            }
            v.pos = at;
            v.normal = {0.0f, 1.0f, 0.0f};
            v.axisy = {0.0f, 1.0f, 0.0f};
        }
        v.wantangy = (int16_t)(v.wantangy + 0x80);
        const kavec_s step = {KaSin(v.angy) * 0.05f, -0.02f, KaCos(v.angy) * 0.05f};
        kavec_s delta;
        TerrainVehicleSoft(&delta, &v, &step);
        FindSurfaceNormalAndUnembedd(&v, 0.02f);
        grounded += (v.nearall & 1) != 0;
        benchmark::DoNotOptimize(v.pos);
    }
    state.counters["near_ground"] = (double)grounded / (double)state.iterations();
    state.counters["x"] = v.pos.x;
    state.counters["z"] = v.pos.z;
}
BENCHMARK(BM_FourWheelStep);

} // namespace

BENCHMARK_MAIN();
