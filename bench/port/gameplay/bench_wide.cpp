// One frame of the widescreen rule for hidden animated instances: the scene
// update asks about each of 500 animated instances of a level scene, with
// all 32 world slots holding scenes whose special lists name 80 instances
// each and a terrain with all 128 platforms moving. Target: under 50 us a
// frame. The floor is the same loop answered without the rule (4:3); the
// console's walk of the lists for each instance is measured beside it.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "game/cut.h"
#include "gamelib/terrain.h"
#include "ka3d/kagscn.h"
#include "port/gameplay/game/om_wide_game.h"
#include "port/gameplay/wide/om_wide.h"
#include "tests/support/om_test_services.h"

namespace {

enum { INSTANCES = 500, SPECIALS = 64, EXSPECIALS = 16 };

struct level_s {
    std::vector<kainstance_s> inst[CUT_SLOTS];
    std::vector<kainstanim_s> anim[CUT_SLOTS];
    std::vector<kaspecial_s> specials[CUT_SLOTS], exspecials[CUT_SLOTS];
    kagscn_s scene[CUT_SLOTS] = {};
    TerrainSetType *terrain = (TerrainSetType *)calloc(1, sizeof(TerrainSetType));

    level_s()
    {
        om_test_services_doubles();
        om_wide_services = {om_wide_move_anchors, om_wide_loader_idle, om_wide_applied, om_wide_kept};
        om_wide_set(16.0f / 9.0f, 0.0f);
        for (int s = 0; s < CUT_SLOTS; s++) {
            int n = s == 0 ? INSTANCES : SPECIALS + EXSPECIALS;
            inst[s].resize((size_t)n);
            anim[s].resize((size_t)n);
            for (int i = 0; i < n; i++)
                inst[s][(size_t)i].anim = &anim[s][(size_t)i];
            specials[s].resize(SPECIALS);
            exspecials[s].resize(EXSPECIALS);
            // Names spread over the scene's instances.
            for (int i = 0; i < SPECIALS; i++)
                specials[s][(size_t)i].instance = &inst[s][(size_t)(i * 7 % n)];
            for (int i = 0; i < EXSPECIALS; i++)
                exspecials[s][(size_t)i].instance = &inst[s][(size_t)(i * 13 % n)];
            scene[s].instances = inst[s].data();
            scene[s].numinstances = n;
            scene[s].specials = specials[s].data();
            scene[s].numspecials = SPECIALS;
            scene[s].exspecials = exspecials[s].data();
            scene[s].numexspecials = EXSPECIALS;
            world_scene[s] = &scene[s];
        }
        for (int i = 0; i < TER_PLATS; i++)
            terrain->platdata[i].curmtx = &anim[0][(size_t)(i * 3 + 1)].mtx;
        CurTerr = terrain;
    }
    ~level_s()
    {
        memset(world_scene, 0, sizeof world_scene);
        CurTerr = nullptr;
        free(terrain);
    }
};

// The console's answer, walking the platforms and every slot's lists.
int console_anim(kainstance_s *inst)
{
    for (int i = 0; i < TER_PLATS; i++)
        if (CurTerr->platdata[i].curmtx == &inst->anim->mtx)
            return 0;
    for (int s = 0; s < CUT_SLOTS; s++) {
        kagscn_s *g = world_scene[s];
        if (!g || inst < g->instances || inst >= g->instances + g->numinstances)
            continue;
        for (int i = 0; i < g->numspecials; i++)
            if (g->specials[i].instance == inst)
                return 0;
        for (int i = 0; i < g->numexspecials; i++)
            if (g->exspecials[i].instance == inst)
                return 0;
    }
    return 1;
}

void BM_WideAnimFrame(benchmark::State &state)
{
    level_s level;
    int kept = 0;
    for (auto _ : state) {
        om_wide_poll(); // a new frame: the index is gathered again
        for (kainstance_s &i : level.inst[0])
            kept += om_wide_anim(&i, 0);
    }
    benchmark::DoNotOptimize(kept);
}
BENCHMARK(BM_WideAnimFrame)->Unit(benchmark::kMicrosecond);

void BM_WideAnimFloor(benchmark::State &state)
{
    level_s level;
    om_wide_set(4.0f / 3.0f, 0.0f);
    int kept = 0;
    for (auto _ : state) {
        om_wide_poll();
        for (kainstance_s &i : level.inst[0])
            kept += om_wide_anim(&i, 0);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(kept);
}
BENCHMARK(BM_WideAnimFloor)->Unit(benchmark::kMicrosecond);

void BM_WideAnimConsoleWalk(benchmark::State &state)
{
    level_s level;
    int kept = 0;
    for (auto _ : state)
        for (kainstance_s &i : level.inst[0])
            kept += console_anim(&i);
    benchmark::DoNotOptimize(kept);
}
BENCHMARK(BM_WideAnimConsoleWalk)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
