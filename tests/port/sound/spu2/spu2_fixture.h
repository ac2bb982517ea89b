// A reset chip, blocks written into sound RAM, voices programmed and the
// output frames collected.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "port/sound/om_adpcm.h"
#include "port/sound/om_spu2.h"

// Base of the chip tests. The chip is global state, so SetUp() brings it to a known start; tests
// then write blocks, program voices, key them on and run frames. Samples arrive in frames as left,
// right pairs, with frame n at 2n and 2n + 1.
struct Spu2Fixture : ::testing::Test {
    std::vector<int16_t> frames;
    std::vector<int> calls;

    static void collect(void *context, const int16_t *f, int count)
    {
        Spu2Fixture *self = (Spu2Fixture *)context;
        self->frames.insert(self->frames.end(), f, f + count * 2);
        self->calls.push_back(count);
    }

    // Tests also call this between cases. It removes the output, so output() must be called again,
    // and it does not empty frames or calls.
    void SetUp() override
    {
        memset(om_spu2_mem, 0, sizeof om_spu2_mem);
        om_spu2_set_output(nullptr, nullptr);
        om_spu2_set_tap(nullptr, nullptr);
        om_spu2_init();
        for (int v = 0; v < OM_SPU2_VOICES; v++)
            om_spu2_set_gain(v, 32768);
        om_spu2_set_presets(nullptr);
    }

    void output() { om_spu2_set_output(collect, this); }

    // A block of one constant level (filter 0, shift 0: nibble x 4096).
    static void put_block(uint32_t byte_address, int nibble, int flags)
    {
        uint8_t b[16] = {};
        b[1] = (uint8_t)flags;
        // Both halves of a byte carry the same sample: nibble 1 gives 0x11, and 14 such bytes make
        // 28 samples of 4096.
        for (int i = 2; i < 16; i++)
            b[i] = (uint8_t)((nibble & 15) | (nibble & 15) << 4);
        om_spu2_voice_trans(byte_address, b, 16);
    }

    // Voice n: start, pitch, full volumes, instant attack, held sustain.
    static void voice(int n, uint32_t start, uint16_t pitch)
    {
        om_spu2_set_addr(om_spu2_voice_code(SD_VA_SSA, n), start);
        om_spu2_set_param(om_spu2_voice_code(SD_VP_PITCH, n), pitch);
        om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLL, n), 0x3FFF);
        om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLR, n), 0x3FFF);
        om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR1, n), 0x00FF);
        om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR2, n), 0x1FC0);
    }

    // Voices count through both cores, 24 to a core: voice 30 is bit 6 of core 1.
    static void key_on(int n) { om_spu2_set_switch(SD_S_KON | (n / 24), 1u << (n % 24)); }
    static void key_off(int n) { om_spu2_set_switch(SD_S_KOFF | (n / 24), 1u << (n % 24)); }

    // Counts from the chip's present cycle, so successive calls add up.
    static void frames_run(int n) { om_spu2_run_to(om_spu2_cycle() + (uint64_t)n * OM_SPU2_FRAME_CYCLES); }

    // Both cores need a master volume because core 0 is heard through core 1.
    static void speakers(uint16_t volume)
    {
        for (int c = 0; c < 2; c++) {
            om_spu2_set_param(SD_P_MVOLL | c, volume);
            om_spu2_set_param(SD_P_MVOLR | c, volume);
        }
    }

    static om_spu2_voice_s &v(int n) { return spu.core[n / 24].voice[n % 24]; }
};
