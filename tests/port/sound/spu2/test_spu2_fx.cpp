// The chip's core mixing, reverb configuration and reverb.
#include <stdio.h>

#include <string>
#include <vector>

#include "tests/port/sound/spu2/spu2_fixture.h"

namespace {

using Spu2Fx = Spu2Fixture;

// Core 0's output enters core 1 under two bits of core 1's mixer setting. 0xFFC has both, 0xFF0
// and 0xFF3 have neither and give silence, and 0xFF8 keeps bit 3 alone, which passes the left
// side.
TEST_F(Spu2Fx, CoreZeroReachesTheSpeakersThroughCoreOne)
{
    struct Case {
        uint16_t mmix1;
        bool heard;
    } cases[] = {{0xFFC, true}, {0xFF0, false}, {0xFF3, false}, {0xFF8, true}};
    for (const Case &c : cases) {
        // A fresh chip for the case; the collected frames are not part of that reset and are
        // emptied separately.
        SetUp();
        frames.clear();
        put_block(0x1000, 1, 7);
        voice(2, 0x1000, 0x1000);
        speakers(0x3FFF);
        om_spu2_set_param(SD_P_MMIX | 1, c.mmix1);
        output();
        key_on(2);
        frames_run(30);
        // 30 frames give 60 samples, so 58 and 59 are the left and right of the last one, well
        // after the voice has started.
        EXPECT_EQ(frames[58] != 0, c.heard) << std::hex << c.mmix1;
        if (c.mmix1 == 0xFF8) {
            EXPECT_EQ(frames[59], 0);     // the left input only
        }
    }
}

// Presets with known values: mode 7 (echo) has size 0x100 (x 8 bytes).
void fixture_presets(om_spu2_presets_s *p)
{
    // Mode 7 leaves its mask at 0 and still has all its registers applied, while mode 3 names two
    // registers in its mask.
    memset(p, 0, sizeof *p);
    for (int m = 0; m < OM_SPU2_MODES; m++)
        p->size[m] = (uint32_t)(m * 0x100);
    // Distinct values, so a register filled from the wrong place shows up in the checks.
    for (int r = 0; r < 32; r++)
        p->mode[7].reg[r] = (uint16_t)(r + 1);
    p->mode[3].mask = 1u << OM_RV_VIIR | 1u << OM_RV_MLSAME;
    p->mode[3].reg[OM_RV_VIIR] = 0x7000;
    p->mode[3].reg[OM_RV_MLSAME] = 9;
    // Has a value but no mask bit: if it were applied by mistake, the register would read 40.
    p->mode[3].reg[OM_RV_MRSAME] = 10;
}

TEST_F(Spu2Fx, EchoMovesItsTapsByTheDelay)
{
    om_spu2_presets_s p;
    fixture_presets(&p);
    om_spu2_set_presets(&p);
    om_spu2_set_addr(SD_A_EEA, 0xFFFFF);
    om_spu2_effect_attr_s attr = {7, 0x1000, 0x2000, 0, 10};
    om_spu2_set_effect_attr(0, &attr);
    // Points at the live registers, so the checks after the second mode change read the new values
    // through it.
    const int32_t *r = spu.core[0].fx.reg;
    // The shift in words for delay 0. Preset addresses count 8 bytes, or 4 words, hence the factor
    // 4 below; the first two registers are built from the shift alone, 64 - 4 = 60 and 32 - 8 =
    // 24.
    int d = 32;
    EXPECT_EQ(r[OM_RV_MLSAME], 2 * d - 1 * 4);
    EXPECT_EQ(r[OM_RV_MRSAME], d - 2 * 4);
    EXPECT_EQ(r[OM_RV_DLSAME], (OM_RV_DRSAME + 1) * 4 + d);
    EXPECT_EQ(r[OM_RV_MLCOMB1], (OM_RV_MRCOMB1 + 1) * 4 + d);
    EXPECT_EQ(r[OM_RV_MLAPF1], (OM_RV_MLAPF2 + 1) * 4 + d);
    EXPECT_EQ(r[OM_RV_MRAPF1], (OM_RV_MRAPF2 + 1) * 4 + d);
    // Feedback 10 becomes 2580, in place of the preset's own value.
    EXPECT_EQ(r[OM_RV_VWALL], 10 * 258);
    EXPECT_EQ(r[OM_RV_VIIR], OM_RV_VIIR + 1);        // volumes as they are
    EXPECT_EQ(r[OM_RV_DAPF2], (OM_RV_DAPF2 + 1) * 4);
    EXPECT_EQ(om_spu2_get_param(SD_P_EVOLL), 0x1000);
    EXPECT_EQ(om_spu2_get_param(SD_P_EVOLR), 0x2000);
    // The work area ends with the region, at 0xFFFFF, and takes 0x3800 bytes, so it starts at
    // 0xFC800.
    EXPECT_EQ(om_spu2_get_addr(SD_A_ESA), (uint32_t)(0x100000 - 7 * 0x100 * 8));
    om_spu2_effect_attr_s got;
    om_spu2_get_effect_attr(&got, 0);
    EXPECT_EQ(got.mode, 7);
    EXPECT_EQ(got.feedback, 10);
    // Another mode sets only what its mask names, and forgets delay and
    // feedback; a mode above 9 does nothing.
    attr = {3, 0, 0, 5, 5};
    om_spu2_set_effect_attr(0, &attr);
    EXPECT_EQ(r[OM_RV_VIIR], 0x7000);
    EXPECT_EQ(r[OM_RV_MLSAME], 9 * 4);
    // Not in mode 3's mask, so the echo's 24 is still there.
    EXPECT_EQ(r[OM_RV_MRSAME], d - 2 * 4);
    om_spu2_get_effect_attr(&got, 0);
    EXPECT_EQ(got.delay, 0);
    attr = {10, 0, 0, 0, 0};
    om_spu2_set_effect_attr(0, &attr);
    om_spu2_get_effect_attr(&got, 0);
    // The refused mode 10 has left mode 3 as the current one.
    EXPECT_EQ(got.mode, 3);
}

TEST_F(Spu2Fx, ClearingTheWorkAreas)
{
    om_spu2_presets_s p;
    fixture_presets(&p);
    om_spu2_set_presets(&p);
    om_spu2_set_addr(SD_A_EEA | 1, 0xFFFFF);
    // Fills the top 64 KiB, where the work areas of the modes used here lie.
    memset(om_spu2_mem + 0xF0000, 0xAB, 0x10000);
    // Without the clear bit, nothing is cleared.
    om_spu2_effect_attr_s attr = {2, 0, 0, 0, 0};
    om_spu2_set_effect_attr(1, &attr);
    EXPECT_EQ(om_spu2_mem[0xFFFFF], 0xAB);
    // With it, the new mode's area at the top of the region.
    attr = {0x100 | 4, 0, 0, 0, 0};
    om_spu2_set_effect_attr(1, &attr);
    EXPECT_EQ(om_spu2_mem[0xFFFFF], 0);
    EXPECT_EQ(om_spu2_mem[0x100000 - 4 * 0x800], 0);
    EXPECT_EQ(om_spu2_mem[0x100000 - 4 * 0x800 - 1], 0xAB);
    // The previous mode's area is cleared only while effects are enabled.
    memset(om_spu2_mem + 0xF0000, 0xAB, 0x10000);
    attr = {0x100 | 1, 0, 0, 0, 0};
    om_spu2_set_effect_attr(1, &attr);
    // This is the lowest byte of mode 4's area, the mode being left. It lies below mode 1's own
    // area, which starts at 0xFF800, and keeps the fill because effects are off.
    EXPECT_EQ(om_spu2_mem[0x100000 - 4 * 0x800], 0xAB);
    om_spu2_set_core_attr(SD_C_EFFECT_ENABLE | 1, 1);
    attr = {0x100 | 0, 0, 0, 0, 0};
    om_spu2_set_effect_attr(1, &attr);
    EXPECT_EQ(om_spu2_mem[0x100000 - 0x800], 0);
    EXPECT_EQ(om_spu2_mem[0x100000 - 0x800 - 1], 0xAB);
}

// SetUp() has given the chip no presets, and this test adds none. The work area then has size 0
// and starts right after the region's last byte.
TEST_F(Spu2Fx, MissingPresetsGiveNoReverb)
{
    om_spu2_set_addr(SD_A_EEA, 0xFFFFF);
    om_spu2_effect_attr_s attr = {0x100 | 5, 0x7FFF, 0x7FFF, 0, 0};
    om_spu2_set_effect_attr(0, &attr);
    EXPECT_EQ(om_spu2_get_addr(SD_A_ESA), 0x100000u);
    om_spu2_set_core_attr(SD_C_EFFECT_ENABLE, 1);
    // Filled after the mode is set, so that a reverb reading this memory would be heard and not
    // pass as silence.
    memset(om_spu2_mem + 0xF0000, 0x55, 0x10000);
    put_block(0x1000, 1, 7);
    voice(0, 0x1000, 0x1000);
    speakers(0x3FFF);
    // Only the effect path of core 0 into core 1.
    om_spu2_set_switch(SD_S_VMIXL, 0);
    // With the direct path shut on both sides, a sample other than 0 could come only from the
    // effects.
    om_spu2_set_switch(SD_S_VMIXR, 0);
    output();
    key_on(0);
    frames_run(200);
    for (int16_t s : frames)
        ASSERT_EQ(s, 0);
}

TEST_F(Spu2Fx, ReverbTailAndEnable)
{
    // A small echo: input, one comb tap on the same-side reflection.
    om_spu2_presets_s p;
    memset(&p, 0, sizeof p);
    // 0x200 * 8 is 4 KiB; the highest address below, 0x120 * 8 = 0x900, stays inside it.
    p.size[1] = 0x200;
    uint16_t *r = p.mode[1].reg;
    r[OM_RV_VLIN] = r[OM_RV_VRIN] = 0x4000;
    r[OM_RV_VIIR] = 0x7FFF;
    r[OM_RV_VCOMB1] = 0x6000;
    // On each side the comb reads at the address given to the reflection, which is how the stored
    // input comes back as an echo.
    r[OM_RV_MLSAME] = r[OM_RV_MLCOMB1] = 0x40;
    r[OM_RV_MRSAME] = r[OM_RV_MRCOMB1] = 0x80;
    r[OM_RV_MLAPF1] = r[OM_RV_MRAPF1] = 0x100;
    r[OM_RV_MLAPF2] = r[OM_RV_MRAPF2] = 0x120;
    om_spu2_set_presets(&p);
    struct Case {
        bool enable;
        bool tail;
    } cases[] = {{true, true}, {false, false}};
    for (const Case &c : cases) {
        SetUp();
        frames.clear();
        // SetUp() has just taken the presets away, so they are handed over again for each case.
        om_spu2_set_presets(&p);
        om_spu2_set_addr(SD_A_EEA, 0xFFFFF);
        om_spu2_effect_attr_s attr = {0x100 | 1, 0x7FFF, 0x7FFF, 0, 0};
        om_spu2_set_core_attr(SD_C_EFFECT_ENABLE, c.enable);
        om_spu2_set_effect_attr(0, &attr);
        put_block(0x1000, 4, 7);
        voice(0, 0x1000, 0x1000);
        speakers(0x3FFF);
        om_spu2_set_switch(SD_S_VMIXL, 0);
        om_spu2_set_switch(SD_S_VMIXR, 0);
        output();
        key_on(0);
        frames_run(400);
        key_off(0);
        frames_run(2000);
        int loud = 0;
        // The first 400 frames are 800 samples, so the peak is taken from key-off on. The direct
        // path is shut, and what is left to hear is the reverb's tail.
        for (size_t i = 800; i < frames.size(); i++)
            loud = std::max(loud, abs(frames[i]));
        EXPECT_EQ(loud > 100, c.tail) << "enable " << c.enable << " peak " << loud;
    }
}

// The reverb of one core, frame by frame, against a model of the published
// formula in python3 (tests/port/sound/spu2/reverb_model.py): the half-band
// filters, the alternating sides, the work area's turning addresses, both
// reflections, the combs and the all-pass filters, with writes enabled.
TEST_F(Spu2Fx, ReverbFollowsThePublishedFormula)
{
    om_spu2_presets_s p;
    memset(&p, 0, sizeof p);
    p.size[1] = 0x400;      // 8 KiB: 4,096 words
    static const uint16_t regs[32] = {
        0x7D, 0x5B, 0x6D80, 0x54B8, 0xBED0, 0x1000, 0x0800, 0xBA80, 0x5800, 0x5300,
        0x2D6, 0x233, 0x1F0, 0x127, 0x174, 0x0EF, 0x134, 0x0B5, 0x200, 0x180,
        0x150, 0x0A5, 0x100, 0x0B0, 0x090, 0x060, 0x0B4, 0x096, 0x058, 0x02C,
        0x8000, 0x7000,
    };
    memcpy(p.mode[1].reg, regs, sizeof regs);
    om_spu2_set_presets(&p);
    om_spu2_set_addr(SD_A_EEA | 1, 0xFFFFF);
    om_spu2_set_core_attr(SD_C_EFFECT_ENABLE | 1, 1);
    om_spu2_effect_attr_s attr = {0x100 | 1, 0x7FFF, 0x6000, 0, 0};
    om_spu2_set_effect_attr(1, &attr);
    // Left and right differ here and in the effect depths above, so swapped sides would not match
    // the model.
    om_spu2_set_param(SD_P_MVOLL | 1, 0x3FFF);
    om_spu2_set_param(SD_P_MVOLR | 1, 0x2000);
    const om_spu2_core_s *core = &spu.core[1];
    // The model's input as one line of text: the registers, the region and volumes, the frame
    // count at the start, then a left and a right sample for each frame.
    std::string in;
    for (int i = 0; i < OM_RV_COUNT; i++)
        in += std::to_string(core->fx.reg[i]) + " ";
    in += std::to_string(core->addr[0]) + " " + std::to_string(core->addr[1]) + " 1 " +
          std::to_string((int16_t)core->param[3]) + " " + std::to_string((int16_t)core->param[4]) + " " +
          std::to_string(core->param[1]) + " " + std::to_string(core->param[2]) + " " + std::to_string(spu.frames);
    // Noise for 1,200 frames, then the tail.
    std::vector<int> got;
    // A fixed seed gives the same noise on every run, with samples from -20000 to 20000.
    uint32_t seed = 12345;
    for (int f = 0; f < 3000; f++) {
        int32_t x[2] = {0, 0};
        for (int s = 0; s < 2 && f < 1200; s++) {
            seed = seed * 1103515245u + 12345u;
            x[s] = (int32_t)((seed >> 16) % 40001) - 20000;
        }
        in += " " + std::to_string(x[0]) + " " + std::to_string(x[1]);
        // Puts the next frame at the start of the buffer, where it is read back below.
        om_spu2_io.count = 0;
        om_spu2_mix_core(1, 0, 0, x[0], x[1]);
        got.push_back(om_spu2_io.frames[0]);
        got.push_back(om_spu2_io.frames[1]);
        // The core is mixed directly and not through a run of the chip, so the test advances the
        // frame count itself, in step with the model.
        spu.frames++;
    }
    om_spu2_io.count = 0;
    const char *tmp = getenv("OM_TEST_TMP");
    std::string path = std::string(tmp ? tmp : "/tmp") + "/test_spu2_reverb_in.txt";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    fputs(in.c_str(), f);
    fclose(f);
    // The samples go in through a file because popen() gives a pipe in one direction, used here
    // for the answer.
    FILE *model = popen(("python3 '" OM_SOURCE_DIR "/tests/port/sound/spu2/reverb_model.py' < '" + path + "'").c_str(), "r");
    ASSERT_TRUE(model);
    std::vector<int> want;
    int v;
    while (fscanf(model, "%d", &v) == 1)
        want.push_back(v);
    // A model that fails partway has its exit status caught here, before the numbers are compared.
    ASSERT_EQ(pclose(model), 0);
    // Both must hold 6000 values before the loop uses one index for the two.
    ASSERT_EQ(want.size(), got.size());
    int loud = 0;
    for (size_t i = 0; i < got.size(); i++) {
        ASSERT_EQ(got[i], want[i]) << "frame " << i / 2 << (i % 2 ? " right" : " left");
        // Counts samples from frame 1300 on, 100 frames after the noise ends, so that two silent
        // outputs cannot pass as a match.
        loud += i >= 2 * 1300 && got[i] != 0;
    }
    EXPECT_GT(loud, 1000) << "the tail after the input ends";
}

}    // namespace
