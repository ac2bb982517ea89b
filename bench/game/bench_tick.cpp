// One tick of the player's move on foot (the stick, steering, terrain
// following, the ground, layer and roof probes, tilt and closing steps) on a
// level of 20,000 polygons (the terrain benchmark's height field), the hero
// running in a circle over its hills, in the game thread's float mode.
// Target: under 50 us a tick.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>
#include <xmmintrin.h>

#include "game/camera.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/main.h"
#include "game/menu.h"
#include "game/move.h"
#include "gamelib/terrain.h"
#include "kamath/katrig.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "bench/game/bench_level.h"
#include "tests/support/om_console_float.h"

namespace {

using om_test::ConsoleMode;

void hero(void)
{
    creature_s *c = &Character[0];
    memset(c, 0, sizeof *c);
    player = c;
    PLAYERCOUNT = 1;
    c->used = c->on = 1;
    c->aiindex = -1;
    c->minfo = &TarkoMoveInfo;
    obj_s *b = &c->obj;
    b->flags = 0x1;
    b->vehicle = -1;
    b->diemodel = -1;
    b->diemodel2 = 0xFF;
    b->size = b->scale = 1.0f;
    b->min = {-0.3f, 0.0f, -0.3f};
    b->max = {0.3f, 1.0f, 0.3f};
    b->objtop = 1.0f;
    b->baseradius = b->radius = 0.3f;
    b->pos = {25.0f, 10.0f, 25.0f};
    b->shadow = NewShadowMaskPlat(&b->pos, 0.0f, -1);
    b->pos.y = b->shadow;
    b->oldpos = b->pos;
    b->shadnorm = {0.0f, 1.0f, 0.0f};
    b->layer = b->roof = 255;
    b->ground = 2;
}

void BM_MovePlayerOnFoot(benchmark::State &state)
{
    static BenchTerrainLevel level("bench_tick");
    ConsoleMode mode;
    om_hz = 50;
    Level = 4;
    FRAME = 1;
    Paused = 1;
    Cursor.menu = -1;
    GameTimer.frame = 1000;
    hero();
    kapad_s pad{};
    pad.buttons = KAPAD_UP;
    pad.report[6] = pad.report[7] = 128;
    obj_s *b = &player->obj;
    int64_t grounded = 0;
    for (auto _ : state) {
        // The camera turns slowly: up on the stick runs the hero in a circle.
        GameCam.yrot = (GameCam.yrot + 0x100) & 0xFFFF;
        MovePlayer(player, &pad);
        // The gravity his own mover would add.
        if (!b->ground)
            b->mom.y += GRAVITY;
        grounded += b->ground != 0;
        benchmark::DoNotOptimize(b->pos);
    }
    // He runs over the hills, not off the level: nearly every tick on the
    // ground.
    state.counters["on_ground"] = (double)grounded / (double)state.iterations();
    state.counters["x"] = b->pos.x;
    state.counters["y"] = b->pos.y;
}
BENCHMARK(BM_MovePlayerOnFoot);

} // namespace

BENCHMARK_MAIN();
