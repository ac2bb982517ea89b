// The crate queries on a crowded level: 256 crates in 64 groups of four
// (two columns of two), the groups 3 units apart along a winding line, each
// turned its own way, every crate drawn near.
// Targets: CrateRayCast of a camera-length ray under 5 us; UpdateCrates
// under 30 us; CrateCollisions of the player's body under 10 us.
#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include "game/crate.h"
#include "game/creature.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "port/host/om_hz.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"

namespace {

void build(void)
{
    KaTrigInit();
    memset(Crate, 0, sizeof Crate);
    memset(CrateGroup, 0, sizeof CrateGroup);
    CRATEGROUPCOUNT = CRATECOUNT = 0;
    for (int g = 0; g < 64; g++) {
        crategroup_s &grp = CrateGroup[g];
        grp.pos = {3.0f * (float)g, 0.0f, 2.0f * sinf((float)g * 0.3f)};
        grp.angle = (uint16_t)(g * 2731);
        grp.first = (int16_t)CRATECOUNT;
        grp.count = 4;
        bool first = true;
        for (int k = 0; k < 4; k++) {
            cratecube_s &c = Crate[CRATECOUNT++];
            c.ix = (int16_t)(k / 2);
            c.iy = (int16_t)(k % 2);
            c.iz = 0;
            kavec_s centre = {c.ix * 0.5f + 0.25f, 0.25f, 0.25f};
            KaVecRotateY(&centre, &centre, grp.angle);
            centre.x += grp.pos.x;
            centre.z += grp.pos.z;
            c.pos = {centre.x, c.iy * 0.5f, centre.z};
            c.origin = c.pos;
            c.type[0] = c.type[1] = 1;
            c.type[2] = c.type[3] = CRATE_NOTYPE;
            c.newtype = c.showtype = -1;
            c.itrigger = -1;
            c.on = c.drawn = 1;
            kavec_s lo = {centre.x - 0.5f, c.pos.y - 0.25f, centre.z - 0.5f};
            kavec_s hi = {centre.x + 0.5f, c.pos.y + 0.75f, centre.z + 0.5f};
            if (first) {
                grp.min = lo;
                grp.max = hi;
                first = false;
            }
            grp.min = {fminf(grp.min.x, lo.x), fminf(grp.min.y, lo.y), fminf(grp.min.z, lo.z)};
            grp.max = {fmaxf(grp.max.x, hi.x), fmaxf(grp.max.y, hi.y), fmaxf(grp.max.z, hi.z)};
        }
        CRATEGROUPCOUNT++;
    }
}

// A camera ray of 10 units slanting down through the middle of the level.
void BM_CrateRayCast(benchmark::State &state)
{
    build();
    kavec_s from = {90.0f, 3.0f, -4.0f}, to = {98.0f, 0.2f, 2.0f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(CrateRayCast(&from, &to));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CrateRayCast);

// The highest crate top under a point over a group.
void BM_CrateTopBelow(benchmark::State &state)
{
    build();
    kavec_s p = CrateGroup[32].pos;
    p.y = 5.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CrateTopBelow(&p));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CrateTopBelow);

// One tick of the crates on that level: every stack stands on the ground
// and rests there (the bottom layer on its floor, the top on the bottom),
// one group in eight holds a burning TNT, a changer, a nitro and a mask
// crate, so that the fuses, the steps and the idle rolls all run.
void BM_UpdateCrates(benchmark::State &state)
{
    build();
    om_hz = 50;
    player = nullptr;
    for (int i = 0; i < CRATECOUNT; i++) {
        cratecube_s &c = Crate[i];
        c.floory = 0.0f;
        c.flags = (uint16_t)(c.iy == 0 ? 0x3 : 0x1);
        c.anim = -1;
        c.period = 1.0f;
    }
    for (int g = 0; g < 64; g += 8) {
        const int first = CrateGroup[g].first;
        const uint8_t kinds[4] = {9, 8, 16, 3};
        for (int k = 0; k < 4; k++)
            Crate[first + k].type[0] = Crate[first + k].type[1] = kinds[k];
        Crate[first + 1].type[2] = 16;
    }
    for (auto _ : state) {
        for (int g = 0; g < 64; g += 8) {
            cratecube_s &tnt = Crate[CrateGroup[g].first];
            tnt.on = 1;
            if (tnt.timer == 0.0f || tnt.timer > 2.9f)
                tnt.timer = 0.5f;
        }
        UpdateCrates();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UpdateCrates);

// The player's body over group 32, where the tick finds it: standing across
// the tops of both columns (two landing crates, the two under them giving the
// ground), or walked into the side of the lower pair (pushed back out).
void crate_pass(benchmark::State &state, float local_x, float local_y)
{
    build();
    const crategroup_s &g = CrateGroup[32];
    kavec_s at = {local_x, 0.0f, 0.25f};
    KaVecRotateY(&at, &at, g.angle);
    obj_s body{};
    body.scale = body.size = 1.0f;
    body.baseradius = body.radius = 0.2f;
    body.objtop = 1.0f;
    body.vehicle = -1;
    for (auto _ : state) {
        body.pos = {g.pos.x + at.x, local_y, g.pos.z + at.z};
        body.mom = {0.01f, -0.02f, 0.01f};
        NewTopBot(&body);
        OldTopBot(&body);
        body.ground = 0;
        body.gotshadow = 0;
        CrateCollisions(&body);
        benchmark::DoNotOptimize(body.pos);
        benchmark::ClobberMemory();
    }
}
void BM_CrateCollisionsStanding(benchmark::State &state) { crate_pass(state, 0.5f, 1.0f); }
BENCHMARK(BM_CrateCollisionsStanding);
void BM_CrateCollisionsPushedOut(benchmark::State &state) { crate_pass(state, -0.1f, 0.0f); }
BENCHMARK(BM_CrateCollisionsPushedOut);

} // namespace

BENCHMARK_MAIN();
