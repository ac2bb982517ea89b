// Loading a small level's world end to end: its scene (materials and 256
// object groups of decoded geometry) and its terrain (20,000 polygons) read
// into the super buffer by the world load on the engine's file layer, against
// reading the same files' bytes with the file layer alone. Target: the load
// within 1.5 times the plain read (the "ratio" counter of the load). The
// terrain's and the scene's loads alone, each against its file's plain
// read, show which side of the world load the time is in.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>
#include <xmmintrin.h>

#include "game/main.h"
#include "gamelib/terrain.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/katex.h"
#include "ka3d/kamtl.h"
#include "ka3d/katexanm.h"
#include "kacore/kafile.h"
#include "kamath/katrig.h"
#include "port/assets/om_gscn.h"
#include "port/data/om_heap.h"
#include "port/gameplay/game/om_hooks.h"
#include "port/host/om_stubs.h"
#include "port/render/om_gpu.h"
#include "port/render/om_vif.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "tests/fuzz/fuzz_host0.h"
#include "tests/ka3d/kagscn/gsc_builder.h"
#include "tests/support/om_console_float.h"

namespace {

// The row and the files of the level: levels\bench\lvl.gsc and .ter.
constexpr int ROW = 5;
const char *const LEVEL_PATH = "bench\\lvl";
const char *const FILES[] = {"levels\\bench\\lvl.gsc", "levels\\bench\\lvl.ter"};

using om_test::ConsoleMode;

// A scene of 8 materials and 256 object groups, each a geometry record of
// a few strips.
std::string scene_file(void)
{
    using namespace gsc_builder;
    std::vector<std::pair<int32_t, int32_t>> mtls;
    for (int i = 0; i < 8; i++)
        mtls.push_back({-1, 0});
    vif::Stream st;
    for (int s = 0; s < 8; s++)
        st.batch({{0, 0, 0, 1}, {1, 1, 0.5f, 1}, {2, 0, 1, 1}, {3, 1, 1.5f, 1}, {4, 0, 2, 1}});
    std::vector<uint8_t> chain = st.geom();
    std::vector<std::string> groups;
    const float lo[3] = {-1, -2, -2}, hi[3] = {3, 2, 2};
    for (int g = 0; g < 256; g++) {
        const float origin[3] = {(float)(g % 16) * 4.0f, 0.0f, (float)(g / 16) * 4.0f};
        groups.push_back(objgroup(chain, (uint32_t)(g % 8), origin, 24, lo, hi));
    }
    return gsc(materials(mtls) + objset(groups));
}

struct LevelFiles {
    std::vector<uint8_t> buf = std::vector<uint8_t>(MAIN_SUPERBUFFER_SIZE + 64);
    size_t bytes = 0;
    LevelFiles()
    {
        fuzz_host0::setup("bench_load");
        om_test_services_real_heap();
        om_test_services_real_assets();
        om_heap_services.side_free = om_gscn_side_free;
        // The world load calls units that are not built yet.
        om_stub_set_continue(true);
        KaTrigInit();
        KaTexInit();
        KaMtlInit();
        KaGobjInit();
        KaTexAnimProgSysInit();
        blkcnt = 1;
        mkdir((fuzz_host0::dir + "LEVELS").c_str(), 0755);
        mkdir((fuzz_host0::dir + "LEVELS/BENCH").c_str(), 0755);
        std::string gsc = scene_file();
        fuzz_host0::file("LEVELS/BENCH/LVL.GSC", gsc.data(), gsc.size());
        std::string ter = fuzz_host0::dir + "LEVELS/BENCH/LVL.TER";
        std::string cmd = "/usr/bin/python3 '" OM_SOURCE_DIR "/tests/gamelib/terrain/terfile.py' fixture bench '" +
                          ter + "'";
        if (system(cmd.c_str()) != 0)
            abort();
        for (const char *f : FILES)
            bytes += (size_t)KaFileSize(f);
        unsigned char *base = (unsigned char *)(((uintptr_t)buf.data() + 63) & ~(uintptr_t)63);
        superbuffer_base = superbuffer_reset_base = base;
        superbuffer_end = base + MAIN_SUPERBUFFER_SIZE;
        LData[ROW].path = const_cast<char *>(LEVEL_PATH);
        LData[ROW].flags = LDATA_WORLD | LDATA_TERRAIN;
        ::Level = ROW;
        SetLevel();
    }
};

LevelFiles &level()
{
    static LevelFiles l;
    return l;
}

// What the scene's geometry queued for the main thread, freed as the main
// thread would.
void drain_jobs(void)
{
    for (uint32_t i = 0; i < om_njobs; i++)
        if (om_jobs[i].kind == OM_JOB_UPLOAD_MESH) {
            om_vif_free((om_mesh *)om_jobs[i].object);
            SDL_free(om_jobs[i].object);
        }
    om_njobs = 0;
}

// The same bytes through the file layer alone: open, read whole, close.
void read_files(std::vector<uint8_t> &into, const std::vector<const char *> &files = {FILES[0], FILES[1]})
{
    for (const char *f : files) {
        int h = KaFileOpen(f, 0);
        int n = KaFileSize(f);
        int r = h > 0 && n > 0 ? KaFileRead(h, into.data(), n) : -1;
        if (r != n) {
            fprintf(stderr, "%s: handle %d, size %d, read %d\n", f, h, n, r);
            abort();
        }
        KaFileClose(h);
    }
}

void BM_ReadTheLevelsFiles(benchmark::State &state)
{
    LevelFiles &l = level();
    std::vector<uint8_t> into(l.bytes);
    for (auto _ : state) {
        read_files(into);
        benchmark::DoNotOptimize(into.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)l.bytes);
}

// Per-iteration times of the load and of a plain read of the same files
// taken next to it: on a shared machine a separate read measurement sees
// another moment's load, so the ratio is the median load over the median
// read of the same iterations.
struct Paired {
    std::vector<double> load, read;
    std::vector<uint8_t> into;
    std::vector<const char *> files;
    explicit Paired(const std::vector<const char *> &f) : into(level().bytes), files(f) {}
    // One plain read, timed, outside the benchmark's own timing.
    void read_once(benchmark::State &state)
    {
        state.PauseTiming();
        auto a = std::chrono::steady_clock::now();
        read_files(into, files);
        auto b = std::chrono::steady_clock::now();
        read.push_back(std::chrono::duration<double, std::nano>(b - a).count());
        state.ResumeTiming();
    }
    static double median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    }
    void report(benchmark::State &state)
    {
        double r = median(read);
        if (r > 0)
            state.counters["ratio"] = median(load) / r;
        state.counters["load_us"] = median(load) / 1000.0;
        state.counters["read_us"] = r / 1000.0;
        // The fastest of each: what the two cost when nothing else ran.
        if (!load.empty() && !read.empty())
            state.counters["ratio_best"] = *std::min_element(load.begin(), load.end()) /
                                           *std::min_element(read.begin(), read.end());
    }
};

// What the level loop resets before the next level's load.
void reset_scene_state(void)
{
    drain_jobs();
    KaTexInit();
    KaMtlRelease();
    KaGobjInit();
}

void BM_LoadTheLevelsWorld(benchmark::State &state)
{
    LevelFiles &l = level();
    ConsoleMode mode;
    Paired p({FILES[0], FILES[1]});
    for (auto _ : state) {
        p.read_once(state);
        auto a = std::chrono::steady_clock::now();
        ResetSuperBuffer();
        InitWorld();
        auto b = std::chrono::steady_clock::now();
        if (!world_scene[0] || !CurTerr)
            state.SkipWithError("the level did not load");
        p.load.push_back(std::chrono::duration<double, std::nano>(b - a).count());
        state.PauseTiming();
        reset_scene_state();
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)l.bytes);
    p.report(state);
}

void BM_LoadTheLevelsTerrain(benchmark::State &state)
{
    const std::vector<const char *> ter = {FILES[1]};
    level();
    ConsoleMode mode;
    Paired p(ter);
    SDL_strlcpy(LevelFileName, "levels\\bench\\lvl", sizeof LevelFileName);
    for (auto _ : state) {
        p.read_once(state);
        auto a = std::chrono::steady_clock::now();
        ResetSuperBuffer();
        TerrainSetCur((TerrainSetType *)superbuffer_ptr);
        TerrainSetType *set = terraininit(ROW, &superbuffer_ptr, superbuffer_end, 0, LevelFileName, nullptr, 0);
        auto b = std::chrono::steady_clock::now();
        if (!set)
            state.SkipWithError("the terrain did not load");
        p.load.push_back(std::chrono::duration<double, std::nano>(b - a).count());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)KaFileSize(ter[0]));
    p.report(state);
}

void BM_LoadTheLevelsScene(benchmark::State &state)
{
    const std::vector<const char *> gsc = {FILES[0]};
    level();
    ConsoleMode mode;
    Paired p(gsc);
    for (auto _ : state) {
        p.read_once(state);
        auto a = std::chrono::steady_clock::now();
        ResetSuperBuffer();
        kagscn_s *scene = KaGScnRead(&superbuffer_ptr, superbuffer_end, gsc[0]);
        auto b = std::chrono::steady_clock::now();
        if (!scene)
            state.SkipWithError("the scene did not load");
        p.load.push_back(std::chrono::duration<double, std::nano>(b - a).count());
        state.PauseTiming();
        reset_scene_state();
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)KaFileSize(gsc[0]));
    p.report(state);
}

BENCHMARK(BM_ReadTheLevelsFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadTheLevelsWorld)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadTheLevelsTerrain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadTheLevelsScene)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The level's folder goes with the run, so that runs do not fill /tmp.
    if (!fuzz_host0::dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(fuzz_host0::dir, ignored);
    }
    return 0;
}
