// The projectiles' tick on a full level: 16 live projectiles of the kinds
// that do the most (thrown objects that test every body, falling charges,
// waves with their box test, arcs on the ground, straight shots) among 64
// registered bodies, 47 of them creatures out of reach, and the player
// beside none of them. No terrain is loaded: the ground probes find nothing,
// and the effects and crate hits are the port's stub sites. The second case
// has sixteen plain shots that only move on their lines: the tick's floor.
// Target: under 20 us a tick.
#include <benchmark/benchmark.h>

#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"

namespace {

creature_s crowd[GAME_OBJECTS - 1 - PROJECTILES];

void level(bool plain)
{
    KaTrigInit();
    om_stub_set_continue(true);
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
    p->max = {0.3f, 1.0f, 0.3f};
    p->scale = p->oldscale = 1.0f;
    p->shadow = 2000000.0f;
    for (int i = 0; i < GAME_OBJECTS - 1 - PROJECTILES; i++) {
        creature_s &c = crowd[i];
        c = creature_s{};
        c.used = c.on = 1;
        AddGameObject(&c.obj, &c);
        obj_s *b = &c.obj;
        b->flags = OBJ_CREATURE | OBJ_CHARACTER | (i % 5 == 4 ? (uint32_t)OBJ_ITEM : 0u);
        b->character = 50;
        b->drawn = 1;
        b->radius = b->baseradius = 0.3f;
        b->min = {-0.3f, 0.0f, -0.3f};
        b->max = {0.3f, 1.0f, 0.3f};
        b->objtop = 1.0f;
        b->scale = b->oldscale = 1.0f;
        int a = i * 0x1111;
        float d = 30.0f + (float)i;
        b->pos = b->oldpos = {KaSin(a) * d, 0.0f, KaCos(a) * d};
        NewTopBot(b);
        OldTopBot(b);
    }
    memset(Projectile, 0, sizeof Projectile);
    i_projectile = 0;
    static const int kinds[PROJECTILES] = {4, 10, 4, 10, 4, 10, 11, 12, 13, 8, 6, 15, 3, 7, 16, 1};
    for (int i = 0; i < PROJECTILES; i++) {
        kavec_s at = {-8.0f + (float)i, 1.0f, 10.0f}, to = {at.x, 0.0f, 14.0f}, mom = {0.0f, 0.0f, 0.0001f};
        AddProjectile(&at, &to, &mom, plain ? 1 : kinds[i], 0, nullptr);
        // Kept alive for the whole run.
        Projectile[i].duration = 1e9f;
    }
}

void BM_UpdateProjectiles(benchmark::State &state)
{
    level(state.range(0) != 0);
    int bodies = CountGameObjects();
    for (auto _ : state) {
        UpdateProjectiles();
        benchmark::DoNotOptimize(Projectile[0].obj.pos);
    }
    int live = 0;
    for (const projectile_s &P : Projectile)
        live += P.active;
    state.counters["live"] = (double)live;
    state.counters["bodies"] = (double)bodies;
    ResetProjectiles();
    ClearGameObjects();
    CountGameObjects();
    LDATA = nullptr;
}

} // namespace

BENCHMARK(BM_UpdateProjectiles)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
