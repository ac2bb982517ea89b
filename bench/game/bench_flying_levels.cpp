// Level 13 with its six airships and tornadoes and four saucers spread over
// the arena, the vehicle among them: the two body passes of one tick (the
// pair tests and the saucers' look-ahead).
// Target: under 20 us a tick.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include "game/camera.h"
#include "game/main.h"
#include "game/vehicle.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "tests/support/om_console_float.h"

namespace {

void start_level(void)
{
    setenv("OLMRAKE_STUBS", "continue", 1);
    KaTrigInit();
    om_hz = 50;
    Level = 13;
    Paused = 1;
    new_mode = new_level = -1;
    FarmReset();
    // Released, flying through the middle of the arena toward an airship.
    PlayerGlider.carried = 0;
    PlayerGlider.pos = {0.0f, 45.0f, 20.0f};
    PlayerGlider.vel = {0.0f, 0.0f, -13.0f};
    for (int i = 0; i < VEH_QUBBOS; i++) {
        EnemyQubbo[i].state = 1;
        EnemyQubbo[i].pos = {(float)i * 12.0f - 18.0f, 40.0f, 30.0f};
        EnemyQubbo[i].vel = {0.0f, 0.0f, (i & 1) ? 10.0f : -10.0f};
    }
}

void BM_Level13BodyPasses(benchmark::State &state)
{
    om_test::ConsoleMode mode;
    start_level();
    for (auto _ : state) {
        CheckGliderCollisions();
        CheckForPotentialMidAirCollisions();
        // Keep every saucer in play and out of its swerve.
        for (qubbo_s &q : EnemyQubbo) {
            q.state = 1;
            q.exploded = 0;
            q.dying = 0;
        }
    }
    benchmark::DoNotOptimize(PlayerGlider.vel);
}
BENCHMARK(BM_Level13BodyPasses)->Unit(benchmark::kMicrosecond);

// The floor: the six airship ellipsoid tests alone, with the vehicle's
// five points already placed.
void BM_Level13AirshipSegments(benchmark::State &state)
{
    om_test::ConsoleMode mode;
    start_level();
    kavec_s pts[5];
    for (int i = 0; i < 5; i++)
        pts[i] = {PlayerGlider.pos.x + GliderCollPoints[i].x, PlayerGlider.pos.y + GliderCollPoints[i].y,
                  PlayerGlider.pos.z + GliderCollPoints[i].z};
    int hits = 0;
    for (auto _ : state)
        for (drezblimp_s &b : DrezBlimp)
            hits += LinesIntersectEllipse(pts, 5, &b.pos, DrezRad + 3.0f, DrezY);
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Level13AirshipSegments)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
