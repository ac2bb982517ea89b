// Ground probes and swept-sphere moves on a level of 20,000 polygons (a
// 50 x 50 height field of 100 x 100 cells, two triangles each, in 16 groups),
// in the game thread's float mode. Targets: a probe under 2 us, a frame's
// swept move (one scan, then hit tests and impacts, up to four) under 10 us,
// a tick of 1,000 shapes' moves with 32 moving platforms under 2 ms.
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
#include "tests/gamelib/terrain/ter_query.h"
#include "tests/support/om_console_float.h"

namespace {

using om_test::ConsoleMode;

struct Level {
    std::vector<uint8_t> buf = std::vector<uint8_t>(16u << 20);
    TerrainSetType *set = nullptr;
    Level()
    {
        fuzz_host0::setup("bench_terrain");
        om_test_services_real_heap();
        om_test_services_real_assets();
        om_stub_set_continue(true); // the hub gem's walls are a stub site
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
            terfix::query_record(mv.s, mv.m, 0.35f, 1.0f, 0, terstate);
            kavec_s mom = mv.m, end;
            // As the movement loop does: one scan, then up to four impacts.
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

// A tick of the level world's collision: the 32 platforms of the level
// remember and follow their instances (8 of them turning), then 1,000 shapes
// make their frame's move against the 20,000 polygons and the platforms, as
// the player and creatures do. Target: the tick under 2 ms.
struct PlatLevel {
    std::vector<uint8_t> buf = std::vector<uint8_t>(16u << 20);
    std::vector<kainstance_s> inst = std::vector<kainstance_s>(32);
    kagscn_s scene{};
    TerrainSetType *set = nullptr;
    PlatLevel()
    {
        level(); // the host, the services and the stub mode
        std::string out = fuzz_host0::dir + "PLATS.TER";
        std::string cmd = "/usr/bin/python3 '" OM_SOURCE_DIR "/tests/gamelib/terrain/terfile.py' fixture benchplats '" +
                          out + "'";
        if (system(cmd.c_str()) != 0)
            abort();
        for (int i = 0; i < 32; i++) {
            kainstance_s &k = inst[(size_t)i];
            k = kainstance_s{};
            for (int e = 0; e < 16; e++)
                k.mtx.m[e] = (e % 5 == 0) ? 1.0f : 0.0f;
            k.mtx.m[12] = 4.0f + (float)(i % 8) * 6.0f;
            k.mtx.m[13] = 3.0f;
            k.mtx.m[14] = 6.0f + (float)(i / 8) * 12.0f;
            k.flags.bits = KAINST_ENABLED;
        }
        scene.numinstances = 32;
        scene.instances = inst.data();
        void *cursor = (void *)(((uintptr_t)buf.data() + 15) & ~(uintptr_t)15);
        set = terraininit(0, &cursor, buf.data() + buf.size(), 0, "plats", &scene, 0);
        if (!set)
            abort();
    }
};

void BM_CollisionTick(benchmark::State &state)
{
    static PlatLevel pl;
    TerrainSetCur(pl.set);
    struct Shape {
        kavec_s p, v;
        uint8_t st[2];
    };
    std::vector<Shape> shapes(1000);
    Rng r;
    for (size_t i = 0; i < shapes.size(); i++) {
        Shape &s = shapes[i];
        // One in ten stands on a platform, the others run over the ground.
        if (i % 10 == 0) {
            const kamtx_s &m = pl.inst[(i / 10) % 32].mtx;
            s.p = {m.m[12] + (r.next() - 0.5f), 3.01f, m.m[14] + (r.next() - 0.5f)};
        } else {
            s.p = {2 + r.next() * 46, 0.0f, 2 + r.next() * 46};
            s.p.y = NewShadow(&s.p, 0.0f) + 0.01f;
        }
        s.v = {(r.next() - 0.5f) * 0.2f, -0.05f, (r.next() - 0.5f) * 0.2f};
        // A rider stands still and lets its platform carry it.
        if (i % 10 == 0)
            s.v.x = s.v.z = 0.0f;
        s.st[0] = s.st[1] = 0;
    }
    ConsoleMode mode;
    int tick = 0;
    for (auto _ : state) {
        TerrainPlatformOldUpdate();
        tick++;
        for (int i = 0; i < 32; i++) {
            kamtx_s &m = pl.inst[(size_t)i].mtx;
            if (i % 4 == 3) {
                int a = (tick * 64) & 0xFFFF;
                float sn = KaTrigTable[a], c = KaTrigTable[(a + 0x4000) & 0xFFFF];
                m.m[0] = c, m.m[2] = -sn, m.m[8] = sn, m.m[10] = c;
            } else {
                m.m[12] += (tick & 64) ? -0.01f : 0.01f;
            }
        }
        TerrainPlatformNewUpdate();
        for (Shape &s : shapes) {
            kavec_s mom = s.v;
            NewTerrainScaleY__retail(&s.p, &mom, s.st, 0, 0.001f, 0.35f, 1.2f);
            // Runners turn back at the level's edges: every tick meets as
            // much ground as the first, however many the benchmark runs.
            if ((s.p.x < 2.0f && s.v.x < 0.0f) || (s.p.x > 48.0f && s.v.x > 0.0f))
                s.v.x = -s.v.x;
            if ((s.p.z < 2.0f && s.v.z < 0.0f) || (s.p.z > 48.0f && s.v.z > 0.0f))
                s.v.z = -s.v.z;
        }
        benchmark::DoNotOptimize(shapes.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)shapes.size());
}
BENCHMARK(BM_CollisionTick)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
