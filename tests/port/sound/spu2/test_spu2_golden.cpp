// Long fixed scenarios through every path of the chip at once, checked
// against digests of their output: the voice loop may be restructured for
// speed, but every frame, every tapped sample and every register must stay
// bit for bit what it was.
//
// The digests below were recorded by running these scenarios on the chip as
// it was before its voice loop was restructured for speed (the code of the
// commit that adds the first scenario): the expected values were printed by
// the failing checks and copied in. A change to them is a change of the
// chip's output, never a refresh.
#include "tests/port/sound/spu2/spu2_fixture.h"

namespace {

// FNV-1a, 64 bits, over the bytes in the order they are produced.
struct Digest {
    uint64_t h = 0xCBF29CE484222325ull;
    void bytes(const void *p, size_t n)
    {
        const uint8_t *b = (const uint8_t *)p;
        for (size_t i = 0; i < n; i++)
            h = (h ^ b[i]) * 0x100000001B3ull;
    }
    void u32(uint32_t v) { bytes(&v, sizeof v); }
};

struct Spu2Golden : Spu2Fixture {
    Digest out, tap, state;
    uint64_t seed = 0x5EED5EED12345678ull;
    long nonzero = 0, produced = 0, taps = 0;

    uint32_t next()
    {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(seed >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }

    static void sink(void *context, const int16_t *f, int count)
    {
        Spu2Golden *g = (Spu2Golden *)context;
        g->out.u32((uint32_t)count);
        g->out.bytes(f, (size_t)count * 4);
        g->produced += count;
        for (int i = 0; i < count * 2; i++)
            g->nonzero += f[i] != 0;
    }

    static void tapped(void *context, int voice, const int16_t s[4])
    {
        Spu2Golden *g = (Spu2Golden *)context;
        g->tap.u32((uint32_t)voice);
        g->tap.bytes(s, 8);
        g->taps++;
    }

    // count blocks of random data from byte address at; the flags of each
    // block come from flags(block index).
    template <typename F>
    void blocks(uint32_t at, int count, F flags)
    {
        for (int b = 0; b < count; b++) {
            uint8_t block[16];
            int filter = below(8) == 0 ? (int)below(16) : (int)below(5);
            int shift = below(8) == 0 ? 13 + (int)below(3) : (int)below(13);
            block[0] = (uint8_t)(filter << 4 | shift);
            block[1] = (uint8_t)flags(b);
            for (int i = 2; i < 16; i++)
                block[i] = (uint8_t)next();
            om_spu2_voice_trans(at + (uint32_t)b * 16, block, 16);
        }
    }

    uint32_t adsr1()
    {
        return below(2) << 15 | below(18) << 10 | below(4) << 8 | below(16) << 4 | below(16);
    }
    uint32_t adsr2()
    {
        uint32_t shift = below(6) == 0 ? 0x1F : below(24);
        return below(2) << 15 | below(2) << 14 | shift << 8 | below(4) << 6 | below(2) << 5 | below(24);
    }
    uint16_t volume()
    {
        // Fixed volumes of either sign, or sweeps of every kind.
        return (uint16_t)(below(3) == 0 ? 0x8000 | below(0x8000) : below(0x8000));
    }
    uint16_t pitch()
    {
        static const uint16_t pitches[] = {0x0010, 0x0400, 0x0800, 0x1000, 0x1555, 0x2000,
                                           0x3000, 0x3FFF, 0x4000, 0x7ABC, 0xFFFF};
        return below(3) == 0 ? pitches[below(11)] : (uint16_t)below(0x4000);
    }
    uint32_t mask() { return (next() & next()) & 0xFFFFFF; }
    int any_voice() { return (int)below(OM_SPU2_VOICES); }

    void record_state()
    {
        for (int c = 0; c < 2; c++) {
            state.u32(om_spu2_get_switch(SD_S_ENDX | c));
            state.u32(om_spu2_get_switch(SD_S_KON | c));
            state.u32(om_spu2_get_switch(SD_S_KOFF | c));
        }
        for (int n = 0; n < OM_SPU2_VOICES; n++) {
            static const int params[] = {SD_VP_ENVX, SD_VP_VOLXL, SD_VP_VOLXR};
            for (int kind : params)
                state.u32(om_spu2_get_param(om_spu2_voice_code(kind, n)));
            state.u32(om_spu2_get_addr(om_spu2_voice_code(SD_VA_NAX, n)));
            state.u32(om_spu2_get_addr(om_spu2_voice_code(SD_VA_LSAX, n)));
            state.u32((uint32_t)v(n).phase);
            state.u32(v(n).rpos);
            state.u32(v(n).frac);
        }
    }
};

// Sample starts (byte addresses): a long loop, a one-shot, a block that
// loops on itself, a loop to the loop register, a field of blocks with
// random flags, and blocks inside each core's reverb work area, which the
// reverb overwrites while the voices play them.
const uint32_t starts[] = {0x10000, 0x10400, 0x10800, 0x10900, 0x11000, 0x12340, 0x13F00,
                           0x1E800, 0x1F000, 0x3F200, 0x3FF00};

// The first scenario keeps the reverb writing into sound RAM (where voices
// play) and the tap on for long stretches, so the order of every frame's
// steps shows. The second never lets the reverb write and taps only single
// runs, the way the game drives the chip.
struct Scenario {
    const char *name;
    uint64_t seed;
    bool reverb_writes;
    bool long_taps;
    uint64_t out, tap, state;
} scenarios[] = {
    {"reverb writing, long taps", 0x5EED5EED12345678ull, true, true,
     0x3EFBA16050E33031ull, 0xFBBC02F28325E445ull, 0x3B50B4B9964052C3ull},
    {"reverb reading only, short taps", 0x0DDBA11CAFEF00DDull, false, false,
     0x922D5E5DF4939C42ull, 0xF00D27F537E10F14ull, 0xB601F378B82B6C4Eull},
};

TEST_F(Spu2Golden, LongScenariosKeepTheirDigests)
{
    for (const Scenario &sc : scenarios) {
        SetUp();
        out = tap = state = Digest();
        seed = sc.seed;
        nonzero = produced = taps = 0;
        // The chip's clock survives a reset; the reverb's addresses follow the
        // frame counter, so the scenario starts it from 0.
        spu.cycle = spu.frame_cycle = spu.frames = 0;
        blocks(0x10000, 48, [](int b) { return b == 8 ? 4 : b == 47 ? 3 : 0; });
        blocks(0x10400, 20, [](int b) { return b == 19 ? 1 : 0; });
        blocks(0x10800, 1, [](int) { return 7; });
        blocks(0x10900, 30, [](int b) { return b == 29 ? 3 : 0; });
        blocks(0x11000, 0x300, [this](int) { return below(7) == 0 ? (int)below(8) : 0; });
        blocks(0x1E000, 0x200, [this](int) { return below(5) == 0 ? (int)below(8) : 0; });
        blocks(0x3F000, 0x100, [this](int) { return below(5) == 0 ? (int)below(8) : 0; });

        // Reverb presets: every register set, some address registers 0 so the
        // taps before them wrap below the work area's start.
        om_spu2_presets_s p;
        memset(&p, 0, sizeof p);
        for (int m = 0; m < OM_SPU2_MODES; m++) {
            p.size[m] = 0x100 + 0x100 * (uint32_t)m;
            for (int r = 0; r < 32; r++) {
                bool address = r <= OM_RV_DAPF2 || (r >= OM_RV_MLSAME && r <= OM_RV_MRAPF2);
                p.mode[m].reg[r] = address ? (below(6) == 0 ? 0 : (uint16_t)below(p.size[m] / 2))
                                           : (uint16_t)(below(0x10000) / 2 + 0x2000 * (r & 1));
            }
        }
        p.mode[4].mask = 0x3FFFFFFF;
        om_spu2_set_presets(&p);
        static const uint32_t ends[2] = {0x1FFFF, 0x3FFFF};
        for (int c = 0; c < 2; c++) {
            om_spu2_set_addr(SD_A_EEA | c, ends[c]);
            om_spu2_set_core_attr(SD_C_EFFECT_ENABLE | c, sc.reverb_writes);
            om_spu2_effect_attr_s attr = {c == 0 ? 2 : 7, 0x3000, -0x2800, 3, 60};
            om_spu2_set_effect_attr(c, &attr);
            om_spu2_set_param(SD_P_MVOLL | c, 0x3FFF);
            om_spu2_set_param(SD_P_MVOLR | c, 0x3000);
        }
        for (int n = 0; n < OM_SPU2_VOICES; n++) {
            om_spu2_set_addr(om_spu2_voice_code(SD_VA_SSA, n), starts[below(11)]);
            om_spu2_set_param(om_spu2_voice_code(SD_VP_PITCH, n), pitch());
            om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLL, n), volume());
            om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLR, n), volume());
            om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR1, n), (uint16_t)adsr1());
            om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR2, n), (uint16_t)adsr2());
        }
        om_spu2_set_switch(SD_S_KON, 0xFFFFFF);
        om_spu2_set_switch(SD_S_KON | 1, 0xFFFFFF);
        bool has_tap = sc.long_taps;
        om_spu2_set_output(sink, this);
        om_spu2_set_tap(has_tap ? tapped : nullptr, this);

        for (int step = 0; step < 120; step++) {
            // Runs of a few frames and runs of many, ending inside a frame.
            uint64_t run = below(5) == 0 ? below(4) : below(1400);
            om_spu2_run_to(om_spu2_cycle() + run * OM_SPU2_FRAME_CYCLES + below(OM_SPU2_FRAME_CYCLES));
            record_state();
            // A run without output stays one run long, and so does a short tap.
            om_spu2_set_output(sink, this);
            if (!sc.long_taps) {
                has_tap = false;
                om_spu2_set_tap(nullptr, nullptr);
            }
            int events = (int)below(7);
            for (int e = 0; e < events; e++) {
                int n = any_voice(), c = (int)below(2);
                switch (below(20)) {
                case 0: om_spu2_set_switch(SD_S_KON | c, mask()); break;
                case 1: om_spu2_set_switch(SD_S_KOFF | c, mask()); break;
                case 2: om_spu2_set_param(om_spu2_voice_code(SD_VP_PITCH, n), pitch()); break;
                case 3: om_spu2_set_param(om_spu2_voice_code(below(2) ? SD_VP_VOLL : SD_VP_VOLR, n), volume()); break;
                case 4:
                    if (below(2))
                        om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR1, n), (uint16_t)adsr1());
                    else
                        om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR2, n), (uint16_t)adsr2());
                    break;
                case 5: om_spu2_set_param(om_spu2_voice_code(SD_VP_ENVX, n), (uint16_t)below(0x10000)); break;
                case 6:
                    om_spu2_set_param(om_spu2_voice_code(below(2) ? SD_VP_VOLXL : SD_VP_VOLXR, n), (uint16_t)next());
                    break;
                case 7: om_spu2_set_addr(om_spu2_voice_code(SD_VA_LSAX, n), starts[below(11)]); break;
                case 8: om_spu2_set_addr(om_spu2_voice_code(SD_VA_NAX, n), starts[below(11)] + below(8) * 16); break;
                case 9: om_spu2_set_switch(SD_S_ENDX | c, 0); break;
                case 10: om_spu2_set_gain(n, (int32_t)below(40000)); break;
                case 11:
                    om_spu2_fade_in(n, (int32_t)below(200), (int32_t)below(2000));
                    om_spu2_set_switch(SD_S_KON | n / 24, 1u << n % 24);
                    break;
                case 12: om_spu2_set_switch((uint16_t)((SD_S_VMIXL + 0x100 * below(4)) | c), mask() | mask()); break;
                case 13: {
                    // Core 1 always takes core 0 on some path.
                    static const uint16_t mmix[2][4] = {{0xFF0, 0xF30, 0x5A0, 0xFFF}, {0xFFC, 0xFF3, 0x5F4, 0xA3E}};
                    om_spu2_set_param(SD_P_MMIX | c, mmix[c][below(4)]);
                    break;
                }
                case 14:
                    if (sc.reverb_writes)
                        om_spu2_set_core_attr(SD_C_EFFECT_ENABLE | c, !om_spu2_get_core_attr(SD_C_EFFECT_ENABLE | c));
                    break;
                case 15: om_spu2_set_output(nullptr, nullptr); break;
                case 16:
                    has_tap = !has_tap;
                    om_spu2_set_tap(has_tap ? tapped : nullptr, has_tap ? this : nullptr);
                    break;
                case 17: om_spu2_set_addr(om_spu2_voice_code(SD_VA_SSA, n), starts[below(11)]); break;
                case 18:
                    om_spu2_set_param((uint16_t)((SD_P_MVOLL + 0x100 * below(4)) | c),
                                      (uint16_t)(0x1000 + below(0xE000)));
                    break;
                default: {
                    om_spu2_effect_attr_s attr = {(int)(below(10) | below(2) << 8), (int16_t)next(), (int16_t)next(),
                                                  (int32_t)below(8), (int32_t)below(128)};
                    om_spu2_set_effect_attr(c, &attr);
                    break;
                }
                }
            }
        }
        om_spu2_set_output(nullptr, nullptr);
        om_spu2_set_tap(nullptr, nullptr);

        // The scenario must stay loud and busy, or its digests would prove little.
        EXPECT_GT(produced, 40000) << sc.name;
        EXPECT_GT(nonzero, produced) << sc.name;
        EXPECT_GT(taps, 10000) << sc.name;
        EXPECT_EQ(out.h, sc.out) << std::hex << sc.name << ": output 0x" << out.h;
        EXPECT_EQ(tap.h, sc.tap) << std::hex << sc.name << ": tap 0x" << tap.h;
        EXPECT_EQ(state.h, sc.state) << std::hex << sc.name << ": state 0x" << state.h;
    }
}

}    // namespace
