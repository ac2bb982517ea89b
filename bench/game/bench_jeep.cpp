// One tick of the level-3 race on the terrain benchmark's height field of
// 20,000 polygons: the player's jeep driven at full throttle (the wheels'
// terrain step, suspension probes, four tyre trails), then the race's tick
// with four buggies replaying their paths beside it, each feeding its four
// tyre trails (16 feeders), in the game thread's float mode. The buggies'
// draws are stood in for by their poses and wheel points, as a drawn frame
// leaves them.
// Target: under 100 us a tick.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "game/creature.h"
#include "game/game.h"
#include "game/jeep.h"
#include "game/main.h"
#include "game/vehicle.h"
#include "game/vehterr.h"
#include "gamelib/terrain.h"
#include "kamath/kamtx.h"
#include "kamath/kavec.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "bench/game/bench_level.h"
#include "tests/support/om_console_float.h"

namespace {

using om_test::ConsoleMode;

// 2.4 s: the jeep gets up to speed and stays on the field, short of a
// hollow below the level's fall height.
const int RESTART_TICKS = 120;
const float START_Z = 5.0f;

float ground(float x, float z)
{
    kavec_s p = {x, 10.0f, z};
    return NewShadowMaskPlat(&p, 0.0f, -1);
}

// A straight run along z at x over the field, on its ground, 60 poses a
// second at 13 units a second.
std::vector<BUGGYDATA> path_at(float x)
{
    std::vector<BUGGYDATA> out;
    for (int k = 0; k < 4 * 60; k++) {
        const float z = START_Z + 13.0f * (float)k / 60.0f;
        BUGGYDATA d{};
        d.quat[3] = 1.0f;
        d.x = (int16_t)(x * 128.0f);
        d.y = (int16_t)(ground(x, z) * 16384.0f);
        d.z = (int16_t)((z - 380.0f) * 80.0f);
        out.push_back(d);
    }
    return out;
}

void start_race(creature_s *c)
{
    c->obj.pos = {10.0f, ground(10.0f, START_Z), START_Z};
    c->obj.yrot = 0;
    ResetJeep(c);
    PlayerJeep.hold = 0;
    for (int i = 0; i < 4; i++) {
        PlayerJeep.vehicle.wheel[i] = {c->obj.pos.x + BaseWheelPosition[i].x, c->obj.pos.y + BaseWheelPosition[i].y,
                                       c->obj.pos.z + BaseWheelPosition[i].z};
    }
    PlayerJeep.pos = PlayerJeep.vehicle.pos = c->obj.pos;
    WesternArenaReset();
    WesternCountdown = 0.0f;
    WesternTime = 2.0f;
}

// What a drawn frame leaves: the pose and the wheel points.
void pose_buggies(void)
{
    static const kavec_s WHEELS[4] = {{-0.4f, 0.0f, 0.6f}, {0.4f, 0.0f, 0.6f}, {-0.4f, 0.0f, -0.5f}, {0.4f, 0.0f, -0.5f}};
    for (ENEMYJEEP &b : EnemyJeep) {
        kamtx_s m;
        if (!b.active || !PoseEnemyJeep(&b, &m))
            continue;
        for (int w = 0; w < 4; w++) {
            kavec_s p;
            KaVecMtxTransform(&p, &WHEELS[w], &m);
            KaMtxSetIdentity(&b.locators[w]);
            KaMtxSetTranslation(&b.locators[w], &p);
        }
        b.visible = b.trails = 1;
        b.lastdrawn = JeepFrame;
    }
}

void BM_WesternRaceTick(benchmark::State &state)
{
    static BenchTerrainLevel level("bench_jeep");
    ConsoleMode mode;
    om_hz = 50;
    Level = 3;
    Paused = 0;
    VEHICLECONTROL = 1;
    static std::vector<BUGGYDATA> paths[4] = {path_at(12.0f), path_at(14.0f), path_at(16.0f), path_at(18.0f)};
    for (int i = 0; i < 4; i++) {
        BuggyData[i] = paths[i].data();
        BuggyDataMax[i] = (int32_t)paths[i].size();
    }
    memset(Character, 0, sizeof Character);
    creature_s *c = &Character[0];
    c->used = c->on = 1;
    c->obj.character = JEEP_CHARACTER;
    c->obj.scale = 1.0f;
    kapad_s pad;
    memset(&pad, 0, sizeof pad);
    pad.report[6] = 150;
    pad.report[7] = 127;
    pad.buttons = 0x40;
    int64_t tick = 0, restarts = 0, trails = 0, grounded = 0;
    for (auto _ : state) {
        if (tick++ % RESTART_TICKS == 0 || PlayerJeep.restarting) {
            restarts += PlayerJeep.restarting;
            start_race(c);
        }
        MovePlayerJeep(c, &pad);
        ProcessWesternArenaLevel();
        pose_buggies();
        grounded += (PlayerJeep.vehicle.nearany & 1) != 0;
        for (int i = 4; i < JEEP_TRAILS; i++)
            trails += TrailAir[i] == 0;
        benchmark::DoNotOptimize(PlayerJeep.pos);
    }
    state.counters["jeep_z"] = PlayerJeep.pos.z;
    state.counters["falls"] = (double)restarts;
    state.counters["on_ground"] = (double)grounded / (double)state.iterations();
    state.counters["buggy_trails_on"] = (double)trails / (16.0 * (double)state.iterations());
    state.counters["place"] = DrevanlyPosition;
}
BENCHMARK(BM_WesternRaceTick);

} // namespace

BENCHMARK_MAIN();
