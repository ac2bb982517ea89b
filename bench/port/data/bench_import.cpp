// Import of a fixture image against `cp -r`, `sha256sum` and `sync` of the
// same files (copied, hashed and made durable, as the import does), in one
// run: the small fixture disc, 1,500 small files in 30 folders (a real
// disc's file count) and 1 GiB in 17 files. Target: the import at most 1.3x
// the baseline's time (counter "ratio" = import / baseline).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/om_bench.h"
#include "port/data/om_import.h"
#include "tests/port/data/fixture/om_fixture.h"

namespace fs = std::filesystem;

namespace {

enum { TREE_SMALL, TREE_MANY, TREE_GIB };

void make_tree(int kind, const std::string &root)
{
    bool quick = om_bench_quick();
    switch (kind) {
    case TREE_SMALL:
        fx_game_tree(root, fx_cnf("SLES_591.47", "1.03", "PAL"));
        break;
    case TREE_MANY:
        fx_write(root + "/SYSTEM.CNF", fx_cnf("SLES_591.47", "1.03", "PAL"));
        fx_write(root + "/SLES_591.47", fx_bytes(1 << 20, 1));
        for (int i = 0; i < (quick ? 20 : 1500); i++)
            fx_write(root + "/D" + std::to_string(i % 30) + "/F" + std::to_string(i) + ".BIN",
                     fx_bytes(16 << 10, (uint32_t)i + 2));
        break;
    default: {
        const size_t size = quick ? (size_t)64 << 10 : (size_t)64 << 20; // 16 x 64 MiB = 1 GiB
        fx_write(root + "/SYSTEM.CNF", fx_cnf("SLES_591.47", "1.03", "PAL"));
        fx_write(root + "/SLES_591.47", fx_bytes(quick ? 3 << 10 : 3 << 20, 1));
        for (int i = 0; i < 16; i++)
            fx_write(root + "/LEVELS/L" + std::to_string(i) + ".DAT", fx_bytes(size, (uint32_t)i + 2));
    }
    }
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ImportVsCopyHashSync(benchmark::State &state)
{
    setenv("OM_TEST_TMP", getenv("OM_BENCH_TMP") ? getenv("OM_BENCH_TMP") : "/tmp", 1);
    std::string dir = fx_tmp("om_bench_import"), root = dir + "root";
    make_tree((int)state.range(0), root);
    fx_iso(root, dir + "game.iso");
    fx_manifest_s fm;
    fx_manifest(&fm, root);
    std::string data = dir + "data/";
    fs::create_directories(data);
    uint64_t bytes = 0;
    for (const auto &e : fm.entries)
        bytes += e.size;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        // Both sides copy into an empty folder, with nothing of another's
        // left to write back.
        fs::remove_all(data + "disc");
        if (system("sync") != 0)
            state.SkipWithError("sync failed");
        auto t0 = std::chrono::steady_clock::now();
        om_disc_s disc;
        om_iso_index_s index;
        bool ok = om_disc_open(&disc, (dir + "game.iso").c_str()) && om_iso_index(&index, &disc) &&
                  om_extract_disc(&disc, &index, fm.list, data.c_str(), nullptr, nullptr);
        if (!ok)
            state.SkipWithError(SDL_GetError());
        om_iso_free(&index);
        om_disc_close(&disc);
        double a = seconds_since(t0);
        fs::remove_all(dir + "copy");
        if (system("sync") != 0)
            state.SkipWithError("sync failed");
        t0 = std::chrono::steady_clock::now();
        std::string cmd = "cp -r '" + root + "' '" + dir + "copy' && cd '" + dir +
                          "copy' && find . -type f -print0 | xargs -0 sha256sum >/dev/null && sync";
        if (system(cmd.c_str()) != 0)
            state.SkipWithError("cp, sha256sum or sync failed");
        double b = seconds_since(t0);
        state.SetIterationTime(a);
        ours += a;
        theirs += b;
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
    state.counters["files"] = (double)fm.entries.size();
    state.counters["import_ms"] = 1000.0 * ours / (double)state.iterations();
    state.counters["baseline_ms"] = 1000.0 * theirs / (double)state.iterations();
    state.counters["ratio"] = ours / theirs; // target <= 1.3
    fs::remove_all(dir);
}
BENCHMARK(BM_ImportVsCopyHashSync)
    ->ArgName("tree")
    ->Arg(TREE_SMALL)
    ->Arg(TREE_MANY)
    ->Arg(TREE_GIB)
    ->UseManualTime()
    ->Iterations(om_bench_iterations(3))
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
