// Unpacking about 64 MiB of packed game-like files with the port's bounded
// decoder, the engine's unchecked one and Debian's libancient, in one run.
// Throughput counts unpacked bytes. Target: both of ours at least as fast
// per byte as ancient.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <ancient/ancient.hpp>

#include "bench/om_bench.h"
#include "kacore/rnc.h"
#include "port/data/om_rnc.h"
#include "tests/port/data/rnc/rnc_packer.h"

namespace {

struct corpus_s {
    std::vector<std::vector<uint8_t>> files;  // packed, header first
    std::vector<uint32_t> sizes;              // unpacked sizes
    size_t packed = 0, unpacked = 0, largest = 0;
};

// Files of 64 KiB to 1 MiB, like a level's textures, models and scripts,
// until the packed bytes reach 64 MiB.
const corpus_s &corpus()
{
    static corpus_s c = [] {
        corpus_s k;
        uint32_t seed = 1;
        while (k.packed < (om_bench_quick() ? 1u << 20 : 64u << 20)) {
            size_t size = (size_t)(64 << 10) << (seed % 5);
            std::vector<uint8_t> plain = rnc_game_like(size, seed);
            std::vector<uint8_t> file = rnc_pack(plain.data(), plain.size());
            // Every decoder must give the original bytes before it is timed.
            std::vector<uint8_t> out(size);
            if (om_rnc_unpack(file.data() + OM_RNC_HEADER_SIZE, file.data() + file.size(), out.data(),
                              out.data() + size) != (int)size || out != plain)
                abort();
            KaPPUnpack(file.data(), out.data());
            if (out != plain)
                abort();
            if (ancient::Decompressor(file, true, true).decompress(true) != plain)
                abort();
            k.packed += file.size();
            k.unpacked += size;
            if (size > k.largest)
                k.largest = size;
            k.sizes.push_back((uint32_t)size);
            k.files.push_back(std::move(file));
            seed++;
        }
        fprintf(stderr, "bench_rnc: %zu files, %zu packed bytes, %zu unpacked\n", k.files.size(), k.packed,
                k.unpacked);
        return k;
    }();
    return c;
}

void BM_om_rnc_unpack(benchmark::State &state)
{
    const corpus_s &c = corpus();
    std::vector<uint8_t> out(c.largest);
    for (auto _ : state) {
        for (size_t i = 0; i < c.files.size(); i++) {
            const std::vector<uint8_t> &f = c.files[i];
            int r = om_rnc_unpack(f.data() + OM_RNC_HEADER_SIZE, f.data() + f.size(), out.data(),
                                  out.data() + c.sizes[i]);
            benchmark::DoNotOptimize(r);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.unpacked);
}

void BM_KaPPUnpack(benchmark::State &state)
{
    const corpus_s &c = corpus();
    std::vector<uint8_t> out(c.largest);
    for (auto _ : state) {
        for (const std::vector<uint8_t> &f : c.files)
            KaPPUnpack(f.data(), out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.unpacked);
}

void BM_ancient(benchmark::State &state)
{
    const corpus_s &c = corpus();
    for (auto _ : state) {
        for (const std::vector<uint8_t> &f : c.files) {
            std::vector<uint8_t> out = ancient::Decompressor(f, true, false).decompress(false);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.unpacked);
}

}  // namespace

BENCHMARK(BM_om_rnc_unpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KaPPUnpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ancient)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
