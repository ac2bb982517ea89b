// Fuzz target of the sound driver's packet walk. The input is one packet,
// sent three times 50 ms of game time apart to a driver whose sample list
// holds a stream and a resident sample (read as zeros: no disc), so that
// fuzzed commands reach the streams, the disc reads and the chip. Whatever
// the words, the walk must stay inside the packet and every slot, voice and
// buffer index inside its table.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "port/sound/om_kasound.h"
#include "port/sound/om_spu2.h"

static uint64_t fz_now;
static uint64_t fz_clock(void)
{
    return fz_now;
}

static void fz_boot(void)
{
    fz_now = 1000000;
    om_kasound_init(nullptr, fz_clock);
    om_kasound_set_hardware_speed(false);
    uint16_t boot[] = {3, 12, 0, 16, 1, 5, 13, 5, 0, 0x5010, 0, 0x8000};
    om_kasound_rpc(0, boot, sizeof boot, nullptr, 0);
    const om_irx_sample_s samples[] = {{"M.VAG", 22050, 0, 0x20}, {"R.VAG", 11025, 1, 0x1000}, {"", 0, 0, -1}};
    memcpy(irx.samples, samples, sizeof samples);
    irx.sample_count = 2;
    irx.files[0] = {0x20, 100000, 0, 1, nullptr};
    irx.files[1] = {0x1000, 5000, 60, 1, nullptr};
    irx.resolved = 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    fz_boot();
    uint8_t reply[OM_IRX_STATUS];
    // The packet as the client's 16-bit words, an odd byte count included.
    uint16_t packet[2049] = {};
    memcpy(packet, data, size);
    for (int i = 0; i < 3; i++) {
        om_kasound_rpc(0, packet, (int)size, reply, sizeof reply);
        fz_now += 50000;
    }
    om_kasound_init(nullptr, nullptr);
    return 0;
}
