// The camera's knot applied to a scene of 2,000 instances: every call moves
// to a knot whose mask differs, so each one walks back to its stored mask
// and sets every instance's visibility flag.
// Target: visiSetSplineKnot on a change under 20 us.
#include <benchmark/benchmark.h>

#define OM_TEST_SERVICES_HEAP
#include "tests/fuzz/fuzz_host0.h"

#include <vector>

#include "bench/om_bench.h"
#include "game/visidat.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "port/data/om_heap.h"

namespace {

enum { INSTANCES = 2000, KNOTS = 64, ZONES = 20 };
enum : size_t { ROOM = 1 << 22 };

struct level_s {
    std::vector<kainstance_s> inst;
    kagobj_s group{};
    kagobj_s *gobjs[1] = {&group};
    std::vector<float> pts;
    char name[8] = "rail";
    kagspline_s spline{};
    kagscn_s scene{};
    std::vector<uint8_t> buffer;
    visidata_s *vd = nullptr;
} lvl;

void put(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

void putf(std::vector<uint8_t> &b, float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    put(b, u);
}

// Instances in a row along x; zone z holds instances 100z..100z+99 and is
// seen from knots z..z+31, so the mask changes at almost every knot.
void build()
{
    fuzz_host0::setup("bench_visidat");
    om_test_services_real_heap();
    lvl.group.count = 1;
    lvl.inst.resize(INSTANCES);
    for (int i = 0; i < INSTANCES; i++) {
        for (int k = 0; k < 16; k++)
            lvl.inst[i].mtx.m[k] = k % 5 == 0 ? 1.0f : 0.0f;
        lvl.inst[i].mtx.m[12] = (float)i;
        lvl.inst[i].flags.bits = KAINST_ENABLED;
    }
    lvl.pts.assign(KNOTS * 3, 0.0f);
    lvl.spline = {(int16_t)KNOTS, 12, lvl.name, (char *)lvl.pts.data()};
    lvl.scene.instances = lvl.inst.data();
    lvl.scene.numinstances = INSTANCES;
    lvl.scene.gobjs = lvl.gobjs;
    lvl.scene.numgobjs = 1;
    lvl.scene.splines = &lvl.spline;
    lvl.scene.numsplines = 1;
    std::vector<uint8_t> f;
    put(f, ZONES);
    for (int z = 0; z < ZONES; z++) {
        float lo = 100.0f * (float)z - 0.5f, hi = lo + 100.0f;
        put(f, 4);
        for (auto [x, zz] : {std::pair{lo, -1.0f}, {hi, -1.0f}, {hi, 1.0f}, {lo, 1.0f}}) {
            putf(f, x);
            putf(f, 0.0f);
            putf(f, zz);
        }
    }
    put(f, ZONES);
    for (int z = 0; z < ZONES; z++) {
        put(f, 0);
        put(f, (uint32_t)z);
        put(f, (uint32_t)z);
        put(f, (uint32_t)(z + 31));
    }
    fuzz_host0::file("bench.vis", f.data(), f.size());
    lvl.buffer.assign(ROOM, 0);
    om_load_buffer(lvl.buffer.data(), ROOM);
    void *cursor = lvl.buffer.data();
    lvl.vd = visiLoadData("bench.vis", &lvl.scene, &cursor);
    if (!lvl.vd)
        abort();
}

void BM_KnotChange(benchmark::State &state)
{
    if (!lvl.vd)
        build();
    int k = 0;
    for (auto _ : state) {
        k = k == 10 ? 11 : 10;
        visiSetSplineKnot(lvl.vd, 0, k);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_KnotChange);

void BM_SameKnot(benchmark::State &state)
{
    if (!lvl.vd)
        build();
    visiSetSplineKnot(lvl.vd, 0, 12);
    for (auto _ : state) {
        visiSetSplineKnot(lvl.vd, 0, 12);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SameKnot);

} // namespace

BENCHMARK_MAIN();
