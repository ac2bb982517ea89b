// Level 36 with both shot pools full (164 shots) and the player's ten bombs
// in flight: one tick of the shots, the bombs and the twelve guns.
// Target: under 50 us a tick.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include "game/main.h"
#include "game/vehicle.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "tests/support/om_console_float.h"

namespace {

void fill_level(void)
{
    ResetGliderBullets();
    ClearGliderBombs();
    kamtx_s m;
    KaMtxSetIdentity(&m);
    for (int i = 0; i < GLIDER_SHOTS + ENEMY_SHOTS; i++) {
        const int enemy = i >= GLIDER_SHOTS;
        kavec_s at = {(float)(i % 13) * 3.0f, 20.0f + (float)(i % 7), (float)(i % 11) * 3.0f};
        kavec_s v = {0.0f, 0.0f, enemy ? -30.0f : 60.0f};
        AddGliderBullet(&m, &at, &v, enemy);
    }
    for (int i = 0; i < GLIDER_BOMBS; i++) {
        kavec_s at = {(float)i * 4.0f - 20.0f, 40.0f, 60.0f}, v = {0.0f, 0.0f, -16.0f};
        AddGliderBomb(&at, &v, 180.0f, 0, &BigGunList[i].aimPoint, nullptr, 0);
    }
}

// Level 36 after its reset at 50 Hz, paused so that no shot leaves its
// trail effects: the pools' own work. The bombs' trails and the wrecks'
// smoke still start real game debris (with no effects loaded, each call
// finds its row empty).
void start_level(void)
{
    setenv("OLMRAKE_STUBS", "continue", 1);
    KaTrigInit();
    om_hz = 50;
    Level = 36;
    Paused = 1;
    WeatherResearchReset();
    PlayerGlider.lagPos = {0.0f, 30.0f, 60.0f};
}

void BM_Level36Tick(benchmark::State &state)
{
    om_test::ConsoleMode mode;
    start_level();
    PlayerGlider.lagVel = {0.0f, 0.0f, -16.0f};
    fill_level();
    int ticks = 0;
    for (auto _ : state) {
        ProcessGliderBullets();
        ProcessGliderBombs();
        ProcessBigGuns();
        // Keep the pools full and the bombs clear of the guns.
        if (++ticks == 100) {
            state.PauseTiming();
            fill_level();
            InitBigGuns();
            ticks = 0;
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(UsedGliderBulletNum);
}
BENCHMARK(BM_Level36Tick)->Unit(benchmark::kMicrosecond);

// The floor: the guns' aim and their shells alone, without the shots'
// movement or the bombs' rays.
void BM_Level36GunsOnly(benchmark::State &state)
{
    om_test::ConsoleMode mode;
    start_level();
    for (auto _ : state) {
        ProcessBigGuns();
        for (int i = 0; i < UsedEnemyGliderBulletNum; i++)
            FreeGliderBullet(0, 1);
    }
    benchmark::DoNotOptimize(BigGunList[0].yaw);
}
BENCHMARK(BM_Level36GunsOnly)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
