// One second of chip output with all 48 voices sounding (looping blocks,
// varied pitches), the reverb running on both cores. Target: well under 50 ms
// of the game thread per second of sound.
#include <benchmark/benchmark.h>
#include <string.h>

#include "port/sound/om_spu2.h"

// Loads one looping sample, points every voice at it with its own pitch, keys them on, then times
// the chip running on into a sink that adds up the frames.
static void om_bench_sink(void *context, const int16_t *frames, int count)
{
    benchmark::DoNotOptimize(frames);
    *(int *)context += count;
}

static void BM_Spu2Second48Voices(benchmark::State &state)
{
    om_spu2_init();
    om_spu2_set_presets(nullptr);
    for (int b = 0; b < 64; b++) {
        uint8_t block[16];
        for (int i = 0; i < 16; i++)
            block[i] = (uint8_t)(b * 31 + i * 17);
        // Filter 0 to 4 in the high nibble, shift 6 in the low: block 7 gets 0x26.
        block[0] = (uint8_t)((b % 5) << 4 | 6);
        // Flag 4 sets the loop start at block 0; 3 at block 63 jumps back there, so the voices
        // never run out.
        block[1] = b == 63 ? 3 : b == 0 ? 4 : 0;
        om_spu2_voice_trans(0x5000 + b * 16, block, 16);
    }
    for (int n = 0; n < OM_SPU2_VOICES; n++) {
        om_spu2_set_addr(om_spu2_voice_code(SD_VA_SSA, n), 0x5000);
        om_spu2_set_param(om_spu2_voice_code(SD_VP_PITCH, n), (uint16_t)(0x800 + n * 0x40));
        om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLL, n), 0x1000);
        om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLR, n), 0x1000);
        om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR1, n), 0x00FF);
        om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR2, n), 0x1FC0);
    }
    for (int c = 0; c < 2; c++) {
        om_spu2_set_param(SD_P_MVOLL | c, 0x3FFF);
        om_spu2_set_param(SD_P_MVOLR | c, 0x3FFF);
        om_spu2_set_addr(SD_A_EEA | c, 0xFFFFF);
    }
    // One bit a voice, 24 to a core, once addresses, pitches and envelopes are set.
    om_spu2_set_switch(SD_S_KON, 0xFFFFFF);
    om_spu2_set_switch(SD_S_KON | 1, 0xFFFFFF);
    int frames = 0;
    om_spu2_set_output(om_bench_sink, &frames);
    for (auto _ : state)
        om_spu2_run_to(om_spu2_cycle() + OM_SPU2_HZ);
    state.counters["frames"] = frames;
    // The sink's context is the local count, so detach it before returning.
    om_spu2_set_output(nullptr, nullptr);
}
BENCHMARK(BM_Spu2Second48Voices)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
