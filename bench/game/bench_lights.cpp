// The nearest-light search and blend that light every character once a tick.
// Target: 64 characters, each a limited search and a blend over a table of
// 256 lights, under 100 us a frame, in the game thread's float mode.
#include <benchmark/benchmark.h>

#include <string.h>

#include "game/lights.h"
#include "kamath/kavec.h"
#include "tests/support/om_console_float.h"

namespace {

void fill_table(void)
{
    memset(Lights, 0, sizeof Lights);
    LIGHTCOUNT = LIGHTS_LOADED;
    for (int i = 0; i < LIGHTCOUNT; i++) {
        lights_s &l = Lights[i];
        l.type = i % 4;
        l.pos = {(float)(i % 16) * 4.0f, (float)(i % 3), (float)(i / 16) * 4.0f};
        l.radius = 12.0f;
        l.rgb[0] = (uint8_t)i;
        l.rgb[1] = 128;
        l.rgb[2] = (uint8_t)(255 - i);
        l.brightness = (uint8_t)(6 + i % 2);
        l.dir = {0.0f, -1.0f, 0.0f};
    }
}

void BM_Light64Creatures(benchmark::State &state)
{
    om_test::ConsoleMode mode;
    fill_table();
    static Nearest_Light_s nl[64];
    kavec_s at[64];
    for (int c = 0; c < 64; c++) {
        ResetLights(&nl[c]);
        at[c] = {(float)(c % 8) * 8.0f, 1.0f, (float)(c / 8) * 8.0f};
    }
    for (auto _ : state) {
        for (int c = 0; c < 64; c++) {
            at[c].x += 0.01f;
            GetLights(&at[c], &nl[c], 1);
        }
        benchmark::DoNotOptimize(nl);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_Light64Creatures)->Unit(benchmark::kMicrosecond);

// The floor: the distances alone, 21 a character (16 lights examined and
// five refreshed), without the slot bookkeeping or the blend.
void BM_DistanceFloor64(benchmark::State &state)
{
    om_test::ConsoleMode mode;
    fill_table();
    kavec_s at = {1.0f, 1.0f, 1.0f};
    float sum = 0.0f;
    for (auto _ : state) {
        for (int c = 0; c < 64; c++)
            for (int i = 0; i < 21; i++)
                sum += KaVecDist(&at, &Lights[(c * 21 + i) & 255].pos, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_DistanceFloor64)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
