// Curve evaluation runs for every animated channel of every joint, camera and
// instance each frame: what the console-exact Hermite costs per channel, set
// against the same cubic in plain host floats. Run in the game thread's float
// mode.
#include "ka3d/kaanim.h"

#include <benchmark/benchmark.h>

#include <vector>
#include <xmmintrin.h>
#include "tests/support/om_console_float.h"

namespace {

using om_test::ConsoleMode;

// A curve with a key every fourth frame over one chunk, and the time records
// of 64 times across it.
struct Fixture {
    kaanimkey_s keys[9];
    kaanimcurve_s curve = {};
    std::vector<kaanimtime_s> times;
    Fixture()
    {
        for (int i = 0; i < 9; i++) {
            keys[i] = {1.0f + 4.0f * (float)i, 0.25f, 0.5f - 0.125f * (float)i, (float)(i * i) * 0.75f};
            curve.mask |= i < 8 ? 1u << (4 * i) : 0u;
        }
        curve.animkeys = keys;
        curve.numkeys = 9;
        kaanimdata_s anim = {};
        anim.length = 33.0f;
        anim.nchunks = 1;
        for (int i = 0; i < 64; i++) {
            kaanimtime_s t;
            KaAnimDataCalcTime(&anim, 1.0f + 0.5f * (float)i, &t);
            times.push_back(t);
        }
    }
};

void BM_CurveCalcVal2(benchmark::State &state)
{
    ConsoleMode mode;
    Fixture fx;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KaAnimCurveCalcVal2(&fx.curve, &fx.times[i]));
        i = (i + 1) & 63;
    }
}
BENCHMARK(BM_CurveCalcVal2);

void BM_Curve2CalcValHermite(benchmark::State &state)
{
    ConsoleMode mode;
    Fixture fx;
    std::vector<kaanimkey2_s> keys;
    for (const kaanimkey_s &k : fx.keys)
        keys.push_back({k.time, k.inv_dt, k.value, k.tangent});
    kaanimmask_u mask;
    mask.mask = fx.curve.mask;
    uint16_t ix = 0;
    kaanimcurvedata2_s data = {&mask, &ix, keys.data()};
    kaanimcurve2_u slot;
    slot.data = &data;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KaAnimCurve2CalcVal(&slot, &fx.times[i], KAANIMKEYTYPE_HERMITE));
        i = (i + 1) & 63;
    }
}
BENCHMARK(BM_Curve2CalcValHermite);

// The same key search and cubic with host floats, for scale.
void BM_PlainFloatHermite(benchmark::State &state)
{
    ConsoleMode mode;
    Fixture fx;
    size_t i = 0;
    for (auto _ : state) {
        const kaanimtime_s &t = fx.times[i];
        uint32_t below = (1u << (8 * t.keybyte)) - 1;
        int n = __builtin_popcount(fx.curve.mask & (below | (t.keybits << (8 * t.keybyte))));
        const kaanimkey_s &k0 = fx.keys[n - 1], &k1 = fx.keys[n];
        float dt = k1.time - k0.time, u = (t.time - k0.time) * k0.inv_dt;
        float m0 = k0.tangent * dt, m1 = k1.tangent * dt, d = k0.value - k1.value;
        float r = k0.value + u * (m0 + u * (-3.0f * d - 2.0f * m0 - m1 + u * (2.0f * d + m0 + m1)));
        benchmark::DoNotOptimize(r);
        i = (i + 1) & 63;
    }
}
BENCHMARK(BM_PlainFloatHermite);

} // namespace

BENCHMARK_MAIN();
