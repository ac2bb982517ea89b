// One tick of eight AI creatures running the compiled scripts: three crabs
// following a player who walks along their lines, three bats circling and
// bobbing, and two seals walking (restarted when they reach their death
// row). The terrain has no ground, so each ground probe misses.
// Target: under 40 us a tick for all eight.
#include <benchmark/benchmark.h>

#include <string.h>

#include "game/ai.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "gamelib/terrain.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"

namespace {

void level(void)
{
    // The deaths and hit tests the scripts reach are stub sites here.
    om_stub_set_continue(true);
    KaTrigInit();
    noterraininit();
    om_hz = 50;
    Level = 5;
    for (creature_s &c : Character)
        c = creature_s{};
    player = &Character[0];
    player->used = player->on = 1;
    player->obj.scale = 1.0f;
    player->obj.max.y = 1.0f;
    static const int types[8] = {1, 1, 1, 12, 12, 12, 2, 2};
    LEVELAICOUNT = 8;
    for (int i = 0; i < 8; i++) {
        aitab_s &a = AITab[i];
        a = aitab_s{};
        a.type = (uint8_t)types[i];
        a.armed = 1;
        a.pos[0] = {0.0f, 0.0f, 4.0f * (float)i};
        a.pos[1] = {10.0f, 0.0f, 4.0f * (float)i};
        creature_s &c = Character[i + 1];
        c.used = c.on = 1;
        c.aiindex = (int8_t)i;
        c.cmdtable = AIType[types[i]].cmd;
        c.obj.scale = 1.0f;
        c.obj.shadow = c.obj.roofheight = 2000000.0f;
        c.obj.dieanim = -1;
        c.obj.diemodel = -1;
    }
}

void BM_AITick(benchmark::State &state)
{
    level();
    int tick = 0;
    for (auto _ : state) {
        tick++;
        player->obj.pos.x = (float)((tick / 50) % 10);
        player->obj.pos.z = -3.0f;
        for (int s = 1; s < MAIN_CHARACTERS; s++) {
            creature_s *c = &Character[s];
            if (c->cmdcurr && (c->cmdcurr->op == AI_DIE || c->cmdcurr->op == AI_END))
                c->cmdcurr = nullptr;
            MoveCreature(c);
        }
        benchmark::DoNotOptimize(Character);
    }
}
BENCHMARK(BM_AITick);

// The floor: eight creatures' positions, headings and momentum written the
// way a timed action leaves them, with no script rows run.
void BM_AITickFloor(benchmark::State &state)
{
    level();
    int tick = 0;
    for (auto _ : state) {
        tick++;
        for (int s = 1; s < MAIN_CHARACTERS; s++) {
            obj_s *b = &Character[s].obj;
            b->oldpos = b->pos;
            b->pos.x = KaSin(tick * 436) * 0.5f;
            b->pos.z = KaCos(tick * 436) * 0.5f;
            b->mom = {b->pos.x - b->oldpos.x, 0.0f, b->pos.z - b->oldpos.z};
            b->yrot = (uint16_t)(tick * 436 + 0x4000);
        }
        benchmark::DoNotOptimize(Character);
    }
}
BENCHMARK(BM_AITickFloor);

} // namespace

BENCHMARK_MAIN();
