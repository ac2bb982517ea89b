// Targets: the sine table built in under 5 ms; om_ee_fdiv within 10x of a
// plain division. Run in the game thread's float mode.
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_ee_fpu.h"

#include <benchmark/benchmark.h>

#include <xmmintrin.h>
#include "tests/support/om_console_float.h"

namespace {

using om_test::ConsoleMode;

void BM_TrigInit(benchmark::State &state)
{
    ConsoleMode mode;
    for (auto _ : state) {
        KaTrigInit();
        benchmark::DoNotOptimize(KaTrigTable[0x1234]);
    }
}
BENCHMARK(BM_TrigInit)->Unit(benchmark::kMillisecond);

void BM_MtxMulH(benchmark::State &state)
{
    ConsoleMode mode;
    kamtx_s a = kamtx_identity, b = kamtx_identity, d;
    // Replaces all sixteen identity elements: a runs from -1.0 to 2.75 and b from 0.5 down to
    // -1.375, so the product has no row or column of plain zeros and ones.
    for (int i = 0; i < 16; i++) {
        a.m[i] = 0.25f * (float)i - 1.0f;
        b.m[i] = 0.5f - 0.125f * (float)i;
    }
    for (auto _ : state) {
        // Letting the address escape makes the compiler assume that the matrix may have changed,
        // so it can't reuse the product of an earlier pass.
        benchmark::DoNotOptimize(&a);
        KaMtxMulH(&d, &a, &b);
        benchmark::DoNotOptimize(&d);
    }
}
BENCHMARK(BM_MtxMulH);

void BM_VecNorm(benchmark::State &state)
{
    ConsoleMode mode;
    // The length is exactly 13, since 9 + 16 + 144 = 169.
    kavec_s v = {3.0f, 4.0f, 12.0f}, d;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&v);
        benchmark::DoNotOptimize(KaVecNorm(&d, &v));
    }
}
BENCHMARK(BM_VecNorm);

void BM_PlainDivision(benchmark::State &state)
{
    ConsoleMode mode;
    float a = 1.0f, b = 3.0f;
    for (auto _ : state) {
        // Without these two barriers the compiler could fold 1/3 into a constant and the loop
        // would time nothing.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        float q = a / b;
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_PlainDivision);

// Keeps the operands and barriers of BM_PlainDivision, so dividing the two times gives the ratio
// that the target limits.
void BM_EeFdiv(benchmark::State &state)
{
    ConsoleMode mode;
    float a = 1.0f, b = 3.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(om_ee_fdiv(a, b));
    }
}
BENCHMARK(BM_EeFdiv);

} // namespace

BENCHMARK_MAIN();
