// Allocator costs. Target: a tracked allocation (with its free) under 200 ns,
// also with many blocks live.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <vector>

#include "kacore/kamem.h"
#include "kacore/kamemblk.h"
#include "kacore/kamemhi.h"

namespace {

// The first argument is the block size, the second how many 32-byte blocks stay allocated
// meanwhile. Those are made before the timed loop and freed after it, so only the single pair
// inside is measured.
void BM_TrackedAllocFree(benchmark::State &state)
{
    std::vector<void *> live;
    for (int i = 0; i < state.range(1); i++)
        live.push_back(KaMemAllocFn(32, "bench\\live", i));
    int size = (int)state.range(0);
    for (auto _ : state) {
        void *p = KaMemAllocFn(size, "bench\\kamem", 1);
        benchmark::DoNotOptimize(p);
        KaMemFreeFn(p, "bench\\kamem", 2);
    }
    for (void *p : live)
        KaMemFreeFn(p, "bench", 3);
}
BENCHMARK(BM_TrackedAllocFree)->Args({64, 0})->Args({64, 100000})->Args({4096, 0});

void BM_PoolAllocFree(benchmark::State &state)
{
    kamemblk_s *pool = KaMemBlkCreate(64, 1024, 15);
    for (auto _ : state) {
        void *p = KaMemBlkAlloc(pool);
        benchmark::DoNotOptimize(p);
        KaMemBlkFree(pool, p);
    }
    KaMemBlkDestroy(pool);
}
BENCHMARK(BM_PoolAllocFree);

void BM_HighAllocFree(benchmark::State &state)
{
    // The library may call this function several times while it settles the iteration count, so
    // the arena is made and handed over on the first call only and then kept.
    static char *arena;
    if (!arena) {
        arena = (char *)aligned_alloc(16, 1 << 24);
        KaAllocHighInit(arena, 1 << 24);
    }
    std::vector<void *> held;
    for (int i = 0; i < 1000; i++)
        held.push_back(KaAllocHigh(16 + i % 200));
    // Freeing indices 0, 2, 4 and so on leaves 500 holes with a held block between neighbours.
    for (size_t i = 0; i < held.size(); i += 2)
        KaFreeHigh(held[i]); // a fragmented free list
    for (auto _ : state) {
        void *p = KaAllocHigh(100);
        benchmark::DoNotOptimize(p);
        KaFreeHigh(p);
    }
    // Starts at 1 because the even indices are already freed.
    for (size_t i = 1; i < held.size(); i += 2)
        KaFreeHigh(held[i]);
}
BENCHMARK(BM_HighAllocFree);

} // namespace

BENCHMARK_MAIN();
