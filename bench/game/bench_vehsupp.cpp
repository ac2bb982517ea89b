// The half-life seeks that every vehicle, enemy and camera of the vehicle
// levels runs several times a tick: each pays one double-precision power.
// Target: 10,000 seeks, under 0.2 us a seek, in the game thread's float mode.
#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include "game/vehsupp.h"
#include "port/libm/om_libm.h"
#include "tests/support/om_console_float.h"

namespace {

void BM_SeekHalfLife10000(benchmark::State &state)
{
    om_test::ConsoleMode mode;
    float v[16] = {};
    for (auto _ : state) {
        for (int i = 0; i < 10000; i++) {
            // Half-lives vary so that no power repeats from one seek to the next.
            SeekHalfLife(&v[i & 15], 10.0f, 0.25f + (float)(i & 255) * 0.01f, 0.02f);
        }
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SeekHalfLife10000)->Unit(benchmark::kMicrosecond);

// The floor: the power alone, with its IEEE-mode bracket.
void BM_PowFloor10000(benchmark::State &state)
{
    double sum = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < 10000; i++)
            sum += om_pow(2.0, 0.02 / (0.25 + (double)(i & 255) * 0.01));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PowFloor10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
