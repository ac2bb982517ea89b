// SHA-256 throughput against `openssl dgst -sha256` on the same 1 GiB file,
// in one run. Target: ours at least 0.8x OpenSSL's speed (counter "ratio").
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "bench/om_bench.h"
#include "port/data/om_sha256.h"
#include "port/host/sdl3/om_sdl3.h"

// Hashes a file of generated bytes with om_sha256 and with the openssl command, one after the
// other in each iteration, then hashes a memory buffer with no file involved. bench_file()
// supplies the path, and hash_file() and openssl_file() each return the seconds of one whole pass,
// which the first benchmark sums for its counters. Both benchmarks pick the block function with
// om_sha256_use() before hashing and reset it at the end.
static const size_t kSize = om_bench_quick() ? (size_t)1 << 20 : (size_t)1 << 30;
static const size_t kChunk = 1 << 20;

static std::string bench_file()
{
    const char *tmp = getenv("OM_BENCH_TMP");
    std::string path = std::string(tmp ? tmp : "/tmp") + "/om_bench_sha256.bin";
    SDL_PathInfo info;
    // A file left by an earlier run is reused when its size matches, so a 1 MiB quick file is
    // replaced when a full run wants 1 GiB.
    if (SDL_GetPathInfo(path.c_str(), &info) && info.size == kSize)
        return path;
    SDL_IOStream *io = SDL_IOFromFile(path.c_str(), "wb");
    std::string chunk(kChunk, '\0');
    uint32_t x = 12345;
    // Both values of kSize are whole multiples of kChunk (1 or 1024 chunks), so the file ends
    // exactly at kSize.
    for (size_t at = 0; at < kSize; at += kChunk) {
        for (char &c : chunk) {
            x = x * 1103515245 + 12345;
            c = (char)(x >> 16);
        }
        SDL_WriteIO(io, chunk.data(), chunk.size());
    }
    SDL_CloseIO(io);
    return path;
}

// The clock covers open, read and close as well as hashing, because the openssl command does that
// work too.
static double hash_file(const std::string &path)
{
    auto t0 = std::chrono::steady_clock::now();
    SDL_IOStream *io = SDL_IOFromFile(path.c_str(), "rb");
    static std::string buf(kChunk, '\0');
    om_sha256_s ctx;
    om_sha256_init(&ctx);
    size_t n;
    while ((n = SDL_ReadIO(io, &buf[0], kChunk)) > 0)
        om_sha256_update(&ctx, buf.data(), n);
    SDL_CloseIO(io);
    uint8_t d[OM_SHA256_DIGEST];
    om_sha256_final(&ctx, d);
    benchmark::DoNotOptimize(d);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

static double openssl_file(const std::string &path)
{
    auto t0 = std::chrono::steady_clock::now();
    if (system(("openssl dgst -sha256 '" + path + "' >/dev/null").c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

static void BM_Sha256VsOpenssl(benchmark::State &state)
{
    std::string path = bench_file();
    om_sha256_use(state.range(0) ? nullptr : om_sha256_blocks_portable);
    hash_file(path); // page cache warm
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        // Only our time becomes the iteration time; the openssl time reaches the report through
        // the counters.
        double a = hash_file(path), b = openssl_file(path);
        state.SetIterationTime(a);
        ours += a;
        theirs += b;
    }
    om_sha256_use(nullptr);
    state.SetBytesProcessed((int64_t)(state.iterations() * kSize));
    state.counters["ours_MBps"] = (double)state.iterations() * (kSize >> 20) / ours;
    state.counters["openssl_MBps"] = (double)state.iterations() * (kSize >> 20) / theirs;
    // Times are inverted to compare speeds: 5 s for ours against 4 s for openssl gives 0.8.
    state.counters["ratio"] = theirs / ours; // target >= 0.8
}
BENCHMARK(BM_Sha256VsOpenssl)->Arg(1)->Arg(0)->ArgName("best")->UseManualTime()->Iterations(om_bench_iterations(3))->Unit(benchmark::kMillisecond);

// The block function alone, from memory.
static void BM_Sha256Memory(benchmark::State &state)
{
    om_sha256_use(state.range(0) ? nullptr : om_sha256_blocks_portable);
    std::string data(64 << 20, 'x');
    for (auto _ : state) {
        uint8_t d[OM_SHA256_DIGEST];
        om_sha256(data.data(), data.size(), d);
        benchmark::DoNotOptimize(d);
    }
    om_sha256_use(nullptr);
    state.SetBytesProcessed((int64_t)(state.iterations() * data.size()));
}
BENCHMARK(BM_Sha256Memory)->Arg(1)->Arg(0)->ArgName("best")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
