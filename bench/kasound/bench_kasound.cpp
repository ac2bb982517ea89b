// One frame of the sound client: 20 one-shots and 8 loop refreshes placed in
// 3D, then the frame's update, which fades the loops and sends the packet
// with the status command. The server answers nothing, so only the client's
// work is measured.
#include <benchmark/benchmark.h>

#include <string.h>

#include "ka3d/kacamera.h"
#include "kasound/kasound.h"
#include "port/host/om_services.h"

namespace {

int packets;
void server(int, const void *, int, void *, int) { packets++; }

void setup(void)
{
    om_sound_services.rpc = server;
    kasound_irx_loaded = 1;
    SOUND_InitIOP();
    static kasound_filename_info_s list[3] = {{"SFX\\A.VAG", 22050, 1, 0x1000}, {"SFX\\B.VAG", 22050, 0, 0x1001}, {}};
    fileinfo_cnt = 0;
    transfer_sample_infos(list);
    FlushIOPCommand(0);
    KaSoundInitLoopInfo();
    kamtx_s m = {};
    m.m[0] = m.m[5] = m.m[10] = m.m[11] = 1.0f;
    *KaCameraGetVPCMtx() = m;
    static kavec_s origin = {0, 0, 0};
    KaSoundListener(&origin);
}

void BM_KaSoundFrame(benchmark::State &state)
{
    setup();
    kavec_s shots[20], loops[8];
    for (int i = 0; i < 20; i++)
        shots[i] = {(float)(i % 5) - 2.0f, 0.5f, 1.0f + (float)i * 0.6f};
    for (int i = 0; i < 8; i++)
        loops[i] = {(float)i - 4.0f, 0.0f, 3.0f + (float)i};
    packets = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; i++)
            KaSoundPlay3d(&shots[i], 0, 12000, 12000, 1882);
        for (int i = 0; i < 8; i++)
            KaSoundPlay3dLoopSfx(&loops[i], 1, 9000, 9000, 941);
        KaSoundUpdate();
        benchmark::DoNotOptimize(senddata);
    }
    // One packet a frame: the commands fit.
    state.counters["packets"] = benchmark::Counter((double)packets, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KaSoundFrame);

} // namespace

BENCHMARK_MAIN();
