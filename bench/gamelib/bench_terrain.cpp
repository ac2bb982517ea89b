// Ground probes and swept-sphere moves on a level of 20,000 polygons (a
// 50 x 50 height field of 100 x 100 cells, two triangles each, in 16 groups),
// in the game thread's float mode. Targets: a probe under 2 us, a frame's
// swept move (one scan, then hit tests and impacts, up to four) under 10 us.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <string>
#include <vector>
#include <xmmintrin.h>

#include "gamelib/terrain.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "kaps2/ps2dma.h"
#include "port/host/om_stubs.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "tests/fuzz/fuzz_host0.h"

namespace {

struct ConsoleMode {
    unsigned saved;
    ConsoleMode() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0xE040); }
    ~ConsoleMode() { _mm_setcsr(saved); }
};

struct Level {
    std::vector<uint8_t> buf = std::vector<uint8_t>(16u << 20);
    TerrainSetType *set = nullptr;
    Level()
    {
        fuzz_host0::setup("bench_terrain");
        om_test_services_real_heap();
        om_test_services_real_assets();
        om_stub_set_continue(true); // the hub-gem walls' wrapper is a stub site
        KaTrigInit();
        std::string out = fuzz_host0::dir + "LEVEL.TER";
        std::string cmd = "/usr/bin/python3 '" OM_SOURCE_DIR "/tests/gamelib/terrain/terfile.py' fixture bench '" +
                          out + "'";
        if (system(cmd.c_str()) != 0)
            abort();
        void *cursor = (void *)(((uintptr_t)buf.data() + 15) & ~(uintptr_t)15);
        set = terraininit(0, &cursor, buf.data() + buf.size(), 0, "level", nullptr, 0);
        if (!set)
            abort();
        TerrainSetCur(set);
    }
};

Level &level()
{
    static Level l;
    return l;
}

// A small generator for the walks.
struct Rng {
    uint64_t s = 12345;
    float next()
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return (float)(uint32_t)(s >> 40) / 16777216.0f;
    }
};

void BM_GroundProbes(benchmark::State &state)
{
    level();
    // 100,000 points of a walk across the level, as feet and shadows move.
    std::vector<kavec_s> pts(100000);
    Rng r;
    float x = 25, z = 25;
    for (kavec_s &p : pts) {
        x += (r.next() - 0.5f) * 0.6f;
        z += (r.next() - 0.5f) * 0.6f;
        x = x < 1 ? 1 : x > 49 ? 49 : x;
        z = z < 1 ? 1 : z > 49 ? 49 : z;
        p = {x, 4.0f, z};
    }
    ConsoleMode mode;
    for (auto _ : state) {
        float sum = 0;
        for (kavec_s &p : pts)
            sum += NewShadowMask(&p, 0.0f, 255);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)pts.size());
    state.counters["us_per_probe"] =
        benchmark::Counter((double)state.iterations() * (double)pts.size() * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GroundProbes)->Unit(benchmark::kMillisecond);

void BM_SweptSphereMoves(benchmark::State &state)
{
    level();
    struct Move {
        kavec_s s, m;
    };
    // 10,000 moves starting just above the ground. A frame's move of a
    // running, falling character is a few tenths of a unit (range(0) = 1);
    // the long moves (range(0) = 8) gather several hundred candidates each.
    std::vector<Move> moves(10000);
    Rng r;
    const float scale = (float)state.range(0);
    for (Move &mv : moves) {
        mv.s = {2 + r.next() * 46, 0.0f, 2 + r.next() * 46};
        mv.s.y = NewShadow(&mv.s, 0.0f) + 0.35f + 0.05f + r.next() * 0.2f;
        mv.m = {(r.next() - 0.5f) * 0.4f * scale, (-0.1f - r.next() * 0.3f) * scale, (r.next() - 0.5f) * 0.4f * scale};
    }
    ConsoleMode mode;
    uint8_t terstate[2];
    for (auto _ : state) {
        for (const Move &mv : moves) {
            TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
            TerI->pos = mv.s;
            TerI->move = mv.m;
            TerI->radius = 0.35f;
            TerI->radius2 = 0.35f * 0.35f;
            TerI->invradius = 1.0f / 0.35f;
            TerI->yscale = TerI->yscale2 = TerI->invyscale = TerI->invyscale2 = 1.0f;
            TerI->shape = 0;
            TerI->skin = 1e-5f;
            TerI->pullback = 0.01f;
            TerI->hitgroup = -1;
            TerI->hitpoly = nullptr;
            TerI->owner = terstate;
            CurTrackInfo = nullptr;
            kavec_s mom = mv.m, end;
            // As the movement loop does: one scan, then up to four impacts.
            DerotateMovementVector();
            ScanTerrain(1, 255);
            for (int pass = 0; pass < 4; pass++) {
                DerotateMovementVector();
                HitTerrain();
                TerrainImpactNorm();
                TerrainImpact__retail(&end, &mom, terstate);
                if (TerI->hitkind == TER_HIT_NONE)
                    break;
            }
            benchmark::DoNotOptimize(end);
            KaScratchRelease();
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)moves.size());
    state.counters["us_per_move"] =
        benchmark::Counter((double)state.iterations() * (double)moves.size() * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SweptSphereMoves)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
