// Import of a 1 GiB fixture image against `cp` plus `sha256sum` of the same
// files. Target: the import at least 0.8x the copy-and-hash baseline's speed
// (counter "ratio").
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/om_bench.h"
#include "port/data/om_import.h"
#include "tests/port/data/fixture/om_fixture.h"

namespace fs = std::filesystem;

static const int kFiles = 16;
static const size_t kFileSize = om_bench_quick() ? (size_t)64 << 10 : (size_t)64 << 20; // 16 x 64 MiB = 1 GiB

static void BM_ImportVsCopyAndHash(benchmark::State &state)
{
    setenv("OM_TEST_TMP", getenv("OM_BENCH_TMP") ? getenv("OM_BENCH_TMP") : "/tmp", 1);
    std::string dir = fx_tmp("om_bench_import"), root = dir + "root";
    fx_write(root + "/SYSTEM.CNF", fx_cnf("SLES_591.47", "1.03", "PAL"));
    fx_write(root + "/SLES_591.47", fx_bytes(om_bench_quick() ? 3 << 10 : 3 << 20, 1));
    for (int i = 0; i < kFiles; i++)
        fx_write(root + "/LEVELS/L" + std::to_string(i) + ".DAT", fx_bytes(kFileSize, (uint32_t)i + 2));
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
        auto t0 = std::chrono::steady_clock::now();
        om_disc_s disc;
        om_iso_index_s index;
        bool ok = om_disc_open(&disc, (dir + "game.iso").c_str()) && om_iso_index(&index, &disc) &&
                  om_extract_disc(&disc, &index, fm.list, data.c_str(), nullptr, nullptr);
        if (!ok)
            state.SkipWithError(SDL_GetError());
        om_iso_free(&index);
        om_disc_close(&disc);
        double a = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        fs::remove_all(dir + "copy");
        t0 = std::chrono::steady_clock::now();
        std::string cmd = "cp -r '" + root + "' '" + dir + "copy' && cd '" + dir +
                          "copy' && find . -type f -print0 | xargs -0 sha256sum >/dev/null";
        if (system(cmd.c_str()) != 0)
            state.SkipWithError("cp or sha256sum failed");
        double b = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(a);
        ours += a;
        theirs += b;
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
    state.counters["import_s"] = ours / (double)state.iterations();
    state.counters["cp_sha256sum_s"] = theirs / (double)state.iterations();
    state.counters["ratio"] = theirs / ours; // target >= 0.8
    fs::remove_all(dir);
}
BENCHMARK(BM_ImportVsCopyAndHash)->UseManualTime()->Iterations(om_bench_iterations(3))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
