// The player's creature collision pass on a crowded level: 64 registered
// bodies, eight of them harmless creatures pressing on the player's sides
// (each a push), the rest drawn creatures out of reach. The second case has
// nobody in reach: the walk alone, the pass's floor. Target: under 10 us a
// pass.
#include <benchmark/benchmark.h>

#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"

namespace {

creature_s crowd[GAME_OBJECTS - 1];

void level(int touching)
{
    KaTrigInit();
    om_hz = 50;
    Level = 5;
    LDATA = &LData[5];
    LDATA->flags = 0;
    VEHICLECONTROL = 0;
    level_part_2 = 0;
    ClearGameObjects();
    *player = creature_s{};
    player->used = player->on = 1;
    obj_s *p = &player->obj;
    AddGameObject(p, player);
    p->flags = OBJ_PLAYER | OBJ_CHARACTER;
    p->vehicle = -1;
    p->radius = p->baseradius = 0.3f;
    p->objtop = 1.0f;
    p->scale = p->oldscale = 1.0f;
    p->shadow = 2000000.0f;
    NewTopBot(p);
    OldTopBot(p);
    for (int i = 0; i < GAME_OBJECTS - 1; i++) {
        creature_s &c = crowd[i];
        c = creature_s{};
        c.used = c.on = 1;
        AddGameObject(&c.obj, &c);
        obj_s *b = &c.obj;
        b->flags = OBJ_CREATURE | OBJ_CHARACTER | (i % 4 == 3 ? (uint32_t)OBJ_BOX : 0u);
        b->character = 50;
        b->drawn = 1;
        b->radius = b->baseradius = 0.3f;
        b->min = {-0.3f, 0.0f, -0.3f};
        b->max = {0.3f, 1.0f, 0.3f};
        b->objtop = 1.0f;
        b->scale = b->oldscale = 1.0f;
        b->yrot = (uint16_t)(i * 0x1357);
        int a = i * 0x2000;
        float d = i < touching ? 0.5f : 4.0f + (float)i;
        b->pos = b->oldpos = {KaSin(a) * d, 0.0f, KaCos(a) * d};
        NewTopBot(b);
        OldTopBot(b);
    }
}

void BM_PlayerCreatureCollisions(benchmark::State &state)
{
    level((int)state.range(0));
    for (auto _ : state) {
        PlayerCreatureCollisions(&player->obj);
        benchmark::DoNotOptimize(player->obj.mom);
    }
    state.counters["pushed"] = (double)temp_xzmomset;
    ClearGameObjects();
    CountGameObjects();
}

} // namespace

BENCHMARK(BM_PlayerCreatureCollisions)->Arg(8)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
