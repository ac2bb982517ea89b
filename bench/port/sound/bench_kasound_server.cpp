// One 60 Hz frame of the sound driver's server: the call's tick with all 48
// voices sounding, one stream refill (a half buffer into sound RAM and the
// next disc read started) and the status reply. Target: under 1 ms.
#include <benchmark/benchmark.h>
#include <string.h>

#include "port/sound/om_kasound.h"
#include "port/sound/om_spu2.h"

namespace {

uint64_t now_us;
uint64_t clock_us(void) { return now_us; }

void sink(void *context, const int16_t *frames, int count)
{
    benchmark::DoNotOptimize(frames);
    *(int *)context += count;
}

void BM_KasoundServerFrame(benchmark::State &state)
{
    now_us = 1000000;
    om_kasound_init(nullptr, clock_us);
    om_kasound_set_hardware_speed(true);
    uint16_t boot[] = {3, 12, 0, 16, 1, 5, 13, 5, 0, 0x5010, 0, 55040};
    om_kasound_rpc(0, boot, sizeof boot, nullptr, 0);
    // A looping sample for the voices; the stream reads zeros (no disc).
    for (int b = 0; b < 64; b++) {
        uint8_t block[16];
        for (int i = 0; i < 16; i++)
            block[i] = (uint8_t)(b * 31 + i * 17);
        block[0] = (uint8_t)((b % 5) << 4 | 6);
        block[1] = b == 63 ? 3 : b == 0 ? 4 : 0;
        om_spu2_voice_trans(0x60000 + b * 16, block, 16);
    }
    for (int v = 0; v < OM_SPU2_VOICES; v++) {
        SetVoiceData(v, 0x800 + v * 0x40, 0x1000, 0x1000, 0x60000, 0);
        om_irx_key_on(v);
    }
    irx.files[0] = {0x20, 1000000, 0, 1, nullptr};
    irx.samples[0] = {"M.VAG", 22050, 0, 0x20};
    irx.resolved = 1;
    om_irx_slot_s *s = &irx.slot[0];
    StartStream(0, 0, 0x3fff, 0x3fff, 0x20, 1, 2, 0);
    s->state = 1;
    s->start_mode = OM_START_STREAMING;
    int frames = 0;
    om_spu2_set_output(sink, &frames);
    uint8_t reply[OM_IRX_STATUS];
    uint16_t status[] = {1, 9, 1, 0};
    for (auto _ : state) {
        // The stream's refill is due and acknowledged, and the disc is free.
        irx.pending = 0;
        irx.stamp = irx.refills;
        irx.cd.state = 0;
        irx.disc_idle = 1;
        irx.cd_busy = 0;
        s->half = 0;
        s->fill = s->staging;
        now_us += 16667;
        om_kasound_rpc(0, status, sizeof status, reply, sizeof reply);
        benchmark::DoNotOptimize(reply);
    }
    state.counters["frames"] = benchmark::Counter((double)frames, benchmark::Counter::kAvgIterations);
    state.counters["refills"] = benchmark::Counter((double)irx.refills, benchmark::Counter::kAvgIterations);
    om_spu2_set_output(nullptr, nullptr);
    om_kasound_init(nullptr, nullptr);
}
BENCHMARK(BM_KasoundServerFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
