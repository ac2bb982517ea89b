// The chip's core mixing, reverb configuration and reverb.
#include "tests/port/sound/spu2/spu2_fixture.h"

namespace {

using Spu2Fx = Spu2Fixture;

TEST_F(Spu2Fx, CoreZeroReachesTheSpeakersThroughCoreOne)
{
    struct Case {
        uint16_t mmix1;
        bool heard;
    } cases[] = {{0xFFC, true}, {0xFF0, false}, {0xFF3, false}, {0xFF8, true}};
    for (const Case &c : cases) {
        SetUp();
        frames.clear();
        put_block(0x1000, 1, 7);
        voice(2, 0x1000, 0x1000);
        speakers(0x3FFF);
        om_spu2_set_param(SD_P_MMIX | 1, c.mmix1);
        output();
        key_on(2);
        frames_run(30);
        EXPECT_EQ(frames[58] != 0, c.heard) << std::hex << c.mmix1;
        if (c.mmix1 == 0xFF8) {
            EXPECT_EQ(frames[59], 0);     // the left input only
        }
    }
}

// Presets with known values: mode 7 (echo) has size 0x100 (x 8 bytes).
void fixture_presets(om_spu2_presets_s *p)
{
    memset(p, 0, sizeof *p);
    for (int m = 0; m < OM_SPU2_MODES; m++)
        p->size[m] = (uint32_t)(m * 0x100);
    for (int r = 0; r < 32; r++)
        p->mode[7].reg[r] = (uint16_t)(r + 1);
    p->mode[3].mask = 1u << OM_RV_VIIR | 1u << OM_RV_MLSAME;
    p->mode[3].reg[OM_RV_VIIR] = 0x7000;
    p->mode[3].reg[OM_RV_MLSAME] = 9;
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
    const int32_t *r = spu.core[0].fx.reg;
    int d = 32;
    EXPECT_EQ(r[OM_RV_MLSAME], 2 * d - 1 * 4);
    EXPECT_EQ(r[OM_RV_MRSAME], d - 2 * 4);
    EXPECT_EQ(r[OM_RV_DLSAME], (OM_RV_DRSAME + 1) * 4 + d);
    EXPECT_EQ(r[OM_RV_MLCOMB1], (OM_RV_MRCOMB1 + 1) * 4 + d);
    EXPECT_EQ(r[OM_RV_MLAPF1], (OM_RV_MLAPF2 + 1) * 4 + d);
    EXPECT_EQ(r[OM_RV_MRAPF1], (OM_RV_MRAPF2 + 1) * 4 + d);
    EXPECT_EQ(r[OM_RV_VWALL], 10 * 258);
    EXPECT_EQ(r[OM_RV_VIIR], OM_RV_VIIR + 1);        // volumes as they are
    EXPECT_EQ(r[OM_RV_DAPF2], (OM_RV_DAPF2 + 1) * 4);
    EXPECT_EQ(om_spu2_get_param(SD_P_EVOLL), 0x1000);
    EXPECT_EQ(om_spu2_get_param(SD_P_EVOLR), 0x2000);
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
    EXPECT_EQ(r[OM_RV_MRSAME], d - 2 * 4);
    om_spu2_get_effect_attr(&got, 0);
    EXPECT_EQ(got.delay, 0);
    attr = {10, 0, 0, 0, 0};
    om_spu2_set_effect_attr(0, &attr);
    om_spu2_get_effect_attr(&got, 0);
    EXPECT_EQ(got.mode, 3);
}

TEST_F(Spu2Fx, ClearingTheWorkAreas)
{
    om_spu2_presets_s p;
    fixture_presets(&p);
    om_spu2_set_presets(&p);
    om_spu2_set_addr(SD_A_EEA | 1, 0xFFFFF);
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
    EXPECT_EQ(om_spu2_mem[0x100000 - 4 * 0x800], 0xAB);
    om_spu2_set_core_attr(SD_C_EFFECT_ENABLE | 1, 1);
    attr = {0x100 | 0, 0, 0, 0, 0};
    om_spu2_set_effect_attr(1, &attr);
    EXPECT_EQ(om_spu2_mem[0x100000 - 0x800], 0);
    EXPECT_EQ(om_spu2_mem[0x100000 - 0x800 - 1], 0xAB);
}

TEST_F(Spu2Fx, MissingPresetsGiveNoReverb)
{
    om_spu2_set_addr(SD_A_EEA, 0xFFFFF);
    om_spu2_effect_attr_s attr = {0x100 | 5, 0x7FFF, 0x7FFF, 0, 0};
    om_spu2_set_effect_attr(0, &attr);
    EXPECT_EQ(om_spu2_get_addr(SD_A_ESA), 0x100000u);
    om_spu2_set_core_attr(SD_C_EFFECT_ENABLE, 1);
    memset(om_spu2_mem + 0xF0000, 0x55, 0x10000);
    put_block(0x1000, 1, 7);
    voice(0, 0x1000, 0x1000);
    speakers(0x3FFF);
    // Only the effect path of core 0 into core 1.
    om_spu2_set_switch(SD_S_VMIXL, 0);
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
    p.size[1] = 0x200;
    uint16_t *r = p.mode[1].reg;
    r[OM_RV_VLIN] = r[OM_RV_VRIN] = 0x4000;
    r[OM_RV_VIIR] = 0x7FFF;
    r[OM_RV_VCOMB1] = 0x6000;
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
        for (size_t i = 800; i < frames.size(); i++)
            loud = std::max(loud, abs(frames[i]));
        EXPECT_EQ(loud > 100, c.tail) << "enable " << c.enable << " peak " << loud;
    }
}

}    // namespace
