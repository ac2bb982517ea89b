// The chip's voices: key on and off, block flags and loops, pitch, the
// envelope, sweeps, the port's gain and fade, and the decoding path.
#include "tests/port/sound/spu2/spu2_fixture.h"

namespace {

using Spu2 = Spu2Fixture;

TEST_F(Spu2, PitchAboveMaximumPlaysAsMaximum)
{
    put_block(0x1000, 1, OM_ADPCM_LOOP | OM_ADPCM_END | OM_ADPCM_REPEAT);
    voice(0, 0x1000, 0x3FFF);
    voice(1, 0x1000, 0x4000);
    voice(2, 0x1000, 0xFFFF);
    key_on(0);
    key_on(1);
    key_on(2);
    frames_run(100);
    EXPECT_EQ(v(0).rpos, v(1).rpos);
    EXPECT_EQ(v(0).rpos, v(2).rpos);
    EXPECT_EQ(v(0).nax, v(1).nax);
    EXPECT_EQ(v(0).frac, v(2).frac);
}

// Flags of the one block at 0x2000 after 7 sample words (one block) played;
// the block after it at 0x2010 holds flags 0, the loop block at 0x3000.
TEST_F(Spu2, BlockFlags)
{
    struct Case {
        const char *name;
        int flags;
        bool endx;
        bool sounding;
        bool loop_register;     // the loop address written after key-on
        uint32_t loop;          // byte address the voice continues from
    } cases[] = {
        {"end and repeat jumps to the loop", OM_ADPCM_END | OM_ADPCM_REPEAT, true, true, true, 0x3000},
        {"end stops", OM_ADPCM_END, true, false, true, 0x3000},
        {"loop start, end, repeat loops on itself", 7, true, true, false, 0x2000},
        {"the register wins over the loop start", 7, true, true, true, 0x3000},
        {"plain goes on", 0, false, true, true, 0x2010},
    };
    for (const Case &c : cases) {
        SetUp();
        put_block(0x2000, 1, c.flags);
        put_block(0x2010, 1, 0);
        put_block(0x3000, 1, 0);
        voice(5, 0x2000, 0x3FFF);
        om_spu2_set_addr(om_spu2_voice_code(SD_VA_LSAX, 5), 0x3000);
        key_on(5);
        frames_run(1);
        // The loop register counts only when written after key-on.
        if (c.loop_register)
            om_spu2_set_addr(om_spu2_voice_code(SD_VA_LSAX, 5), 0x3000);
        frames_run(6);
        EXPECT_EQ((om_spu2_get_switch(SD_S_ENDX) >> 5) & 1, c.endx ? 1u : 0u) << c.name;
        EXPECT_EQ(v(5).phase != 0, c.sounding) << c.name;
        EXPECT_EQ(om_spu2_get_addr(om_spu2_voice_code(SD_VA_NAX, 5)), c.loop + 2) << c.name;
        if (!c.sounding) {
            EXPECT_EQ(om_spu2_get_param(om_spu2_voice_code(SD_VP_ENVX, 5)), 0) << c.name;
        }
    }
}

TEST_F(Spu2, LoopStartFlagSetsLoopUnlessTheRegisterDid)
{
    put_block(0x4000, 1, OM_ADPCM_LOOP);
    put_block(0x4010, 1, OM_ADPCM_END | OM_ADPCM_REPEAT);
    voice(3, 0x4000, 0x1000);
    key_on(3);
    frames_run(20);
    EXPECT_EQ(om_spu2_get_addr(om_spu2_voice_code(SD_VA_LSAX, 3)), 0x4000u);
    om_spu2_set_addr(om_spu2_voice_code(SD_VA_LSAX, 3), 0x8000);
    frames_run(60);
    EXPECT_EQ(om_spu2_get_addr(om_spu2_voice_code(SD_VA_LSAX, 3)), 0x8000u);
}

TEST_F(Spu2, KeyOnAndOffInOneFrameStarts)
{
    put_block(0x1000, 1, 0);
    voice(7, 0x1000, 0x1000);
    key_off(7);
    key_on(7);
    frames_run(1);
    EXPECT_EQ(v(7).phase, 1 + (v(7).env >= 0x7FFF));   // attack (or just past it)
    EXPECT_NE(v(7).phase, 4);
    om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR2, 7), 0x1FC0 | 20);    // a slow release
    key_off(7);
    frames_run(1);
    EXPECT_EQ(v(7).phase, 4);
}

TEST_F(Spu2, KeyOnClearsEndx)
{
    put_block(0x1000, 1, OM_ADPCM_END);
    voice(0, 0x1000, 0x3FFF);
    key_on(0);
    frames_run(10);
    ASSERT_EQ(om_spu2_get_switch(SD_S_ENDX) & 1, 1u);
    key_on(0);
    frames_run(1);
    EXPECT_EQ(om_spu2_get_switch(SD_S_ENDX) & 1, 0u);
    om_spu2_set_switch(SD_S_ENDX, 0);
    EXPECT_EQ(om_spu2_get_switch(SD_S_ENDX), 0u);
}

TEST_F(Spu2, AddressMinusOneReadsTheLastBlock)
{
    voice(0, 0xFFFFFFFFu, 0x1000);
    EXPECT_EQ(om_spu2_get_addr(om_spu2_voice_code(SD_VA_SSA, 0)), (uint32_t)OM_SPU2_RAM - 16);
    put_block(OM_SPU2_RAM - 16, 3, OM_ADPCM_END);
    std::vector<int16_t> tapped;
    om_spu2_set_tap(
        [](void *ctx, int voice, const int16_t s[4]) {
            if (voice == 0)
                ((std::vector<int16_t> *)ctx)->insert(((std::vector<int16_t> *)ctx)->end(), s, s + 4);
        },
        &tapped);
    key_on(0);
    frames_run(40);
    ASSERT_FALSE(tapped.empty());
    EXPECT_EQ(tapped[0], 3 * 4096);
    EXPECT_EQ(om_spu2_get_switch(SD_S_ENDX) & 1, 1u);
}

TEST_F(Spu2, TapFeedsTheDecodedSample)
{
    // Ten blocks of varied data: the tap sees exactly the file decoder's
    // samples, four at a time.
    uint8_t data[160];
    for (int i = 0; i < 160; i++)
        data[i] = (uint8_t)(i * 37 + 11);
    for (int b = 0; b < 10; b++) {
        data[b * 16] = (uint8_t)((b % 5) << 4 | (b + 2) % 13);
        data[b * 16 + 1] = b == 9 ? OM_ADPCM_END : 0;
    }
    om_spu2_voice_trans(0x10000, data, sizeof data);
    int16_t want[280];
    om_vag_decode(data, 10, want);
    std::vector<int16_t> tapped;
    om_spu2_set_tap(
        [](void *ctx, int voice, const int16_t s[4]) {
            if (voice == 30)
                ((std::vector<int16_t> *)ctx)->insert(((std::vector<int16_t> *)ctx)->end(), s, s + 4);
        },
        &tapped);
    voice(30, 0x10000, 0x3FFF);
    key_on(30);
    frames_run(200);
    ASSERT_EQ(tapped.size(), 280u);
    EXPECT_EQ(0, memcmp(tapped.data(), want, sizeof want));
}

TEST_F(Spu2, EnvelopePhases)
{
    put_block(0x1000, 1, 7);
    voice(0, 0x1000, 0x1000);
    // Attack: linear, shift 0, step 7 - 0: 14336 per frame; decay to the
    // sustain level (15 + 1) x 0x800 = 0x8000 is at once.
    key_on(0);
    frames_run(1);
    EXPECT_EQ(v(0).env, 14336);
    frames_run(2);
    EXPECT_EQ(v(0).env, 0x7FFF);
    frames_run(2);
    EXPECT_EQ(v(0).phase, 3);
    // Sustain rate 0x7F holds; release at rate 0 (shift 0, -8 << 11 each
    // frame) ends in two frames and turns the voice off.
    frames_run(50);
    EXPECT_EQ(v(0).env, 0x7FFF);
    key_off(0);
    frames_run(1);
    EXPECT_EQ(v(0).phase, 4);
    EXPECT_EQ(v(0).env, 0x7FFF - 16384);
    frames_run(1);
    EXPECT_EQ(v(0).env, 0);
    EXPECT_EQ(v(0).phase, 0);
}

TEST_F(Spu2, SlowEnvelopeCountsFrames)
{
    // Attack shift 13, step 7: a step of 7 every 0x8000 / (0x8000 >> 2) = 4
    // frames.
    put_block(0x1000, 1, 7);
    voice(0, 0x1000, 0x1000);
    om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR1, 0), 13 << 10 | 0x00FF);
    key_on(0);
    frames_run(3);
    EXPECT_EQ(v(0).env, 0);
    frames_run(1);
    EXPECT_EQ(v(0).env, 7);
    frames_run(40);
    EXPECT_EQ(v(0).env, 77);
}

TEST_F(Spu2, SlowestEnvelopeStepsOnceIn0x8000Frames)
{
    // Release shift 31: the counter grows by 1 a frame, so the level moves
    // by -8 on exactly the 0x8000th frame after key-off, not one early.
    put_block(0x1000, 1, 7);
    voice(0, 0x1000, 0x1000);
    om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR2, 0), 0x1FC0 | 0x1F);
    key_on(0);
    frames_run(5);
    om_spu2_set_param(om_spu2_voice_code(SD_VP_ENVX, 0), 0x4000);
    key_off(0);
    frames_run(0x7FFF);
    EXPECT_EQ(v(0).phase, 4);
    EXPECT_EQ(v(0).env, 0x4000);
    frames_run(1);
    EXPECT_EQ(v(0).env, 0x4000 - 8);
}

TEST_F(Spu2, FixedVolumeAtOnceSweepFromCurrent)
{
    om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLL, 9), 0x2000);
    EXPECT_EQ(om_spu2_get_param(om_spu2_voice_code(SD_VP_VOLXL, 9)), 0x4000);
    // Bit 14 acts as the sign.
    om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLR, 9), 0x7000);
    EXPECT_EQ((int16_t)om_spu2_get_param(om_spu2_voice_code(SD_VP_VOLXR, 9)), (int16_t)0xE000);
    // A linear increase, shift 0 step 7: 14336 a frame from 0x4000.
    om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLL, 9), 0x8000);
    EXPECT_EQ(om_spu2_get_param(om_spu2_voice_code(SD_VP_VOLXL, 9)), 0x4000);
    frames_run(1);
    EXPECT_EQ(om_spu2_get_param(om_spu2_voice_code(SD_VP_VOLXL, 9)), 0x4000 + 14336);
    frames_run(1);
    EXPECT_EQ(om_spu2_get_param(om_spu2_voice_code(SD_VP_VOLXL, 9)), 0x7FFF);
    // A linear decrease with the negative bit goes below 0 and stops at
    // -0x8000... clamped to [-0x8000, 0].
    om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLL, 9), 0xB000);
    frames_run(8);
    EXPECT_EQ((int16_t)om_spu2_get_param(om_spu2_voice_code(SD_VP_VOLXL, 9)), 0);
    // Step bits 3 hold the volume.
    om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLR, 9), 0x1000);
    om_spu2_set_param(om_spu2_voice_code(SD_VP_VOLR, 9), 0x8003);
    frames_run(5);
    EXPECT_EQ(om_spu2_get_param(om_spu2_voice_code(SD_VP_VOLXR, 9)), 0x2000);
}

TEST_F(Spu2, WithoutOutputNothingSoundsButVoicesRun)
{
    put_block(0x1000, 2, 7);
    voice(0, 0x1000, 0x1000);
    speakers(0x3FFF);
    key_on(0);
    frames_run(10);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(v(0).env, 0x7FFF);
    EXPECT_GT(v(0).rpos, 0u);
    EXPECT_EQ(v(0).nax & ~7u, 0x1000u / 2);     // looping on its one block
}

TEST_F(Spu2, ConstantSampleThroughVoiceAndCores)
{
    // Level 1 x 4096 through the Gaussian filter (each row sums to about
    // 32640), full envelope, voice volume 0x3FFF x 2, master 0x3FFF x 2.
    put_block(0x1000, 1, 7);
    voice(0, 0x1000, 0x1000);
    speakers(0x3FFF);
    output();
    key_on(0);
    frames_run(40);
    ASSERT_EQ(frames.size(), 80u);
    int16_t l = frames[78], r = frames[79];
    EXPECT_EQ(l, r);
    EXPECT_NEAR(l, 4096 * 32640 / 32768 * 0x7FFE / 32768 * 0x7FFE / 32768, 6);
}

TEST_F(Spu2, GainAndFade)
{
    put_block(0x1000, 1, 7);
    for (int n : {4, 5}) {
        voice(n, 0x1000, 0x1000);
        om_spu2_set_switch(SD_S_VMIXL, 0);
    }
    om_spu2_set_gain(4, 16384);
    EXPECT_EQ(SDL_GetAtomicInt(&om_spu2_cut[4]), 16384);
    om_spu2_set_gain(5, 40000);
    EXPECT_EQ(SDL_GetAtomicInt(&om_spu2_cut[5]), 0);
    // Through the right side only, voice by voice.
    speakers(0x3FFF);
    output();
    key_on(5);
    frames_run(20);
    int full = frames.back();
    key_off(5);
    frames_run(5);
    frames.clear();
    key_on(4);
    frames_run(20);
    EXPECT_NEAR(frames.back(), full / 2, 2);
    key_off(4);
    frames_run(5);
    // A fade of 3 quiet frames and 4 rising frames: 0, 0, 0, then 0/16,
    // 1/16, 4/16, 9/16 of the level, then full.
    om_spu2_set_gain(4, 32768);
    om_spu2_set_param(om_spu2_voice_code(SD_VP_ADSR1, 4), 0x7FFF);
    om_spu2_fade_in(4, 3, 4);
    EXPECT_TRUE(om_spu2_fade[4].armed);
    // An envelope level of 0x7FFF from the start gives a steady level.
    key_on(4);
    frames_run(1);
    om_spu2_set_param(om_spu2_voice_code(SD_VP_ENVX, 4), 0x7FFF);
    frames.clear();
    frames_run(12);
    EXPECT_FALSE(om_spu2_fade[4].active);
    std::vector<int> right;
    for (size_t i = 1; i < frames.size(); i += 2)
        right.push_back(frames[i]);
    int level = right.back();
    ASSERT_GT(level, 1000);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[1], 0);
    // (The ramp acts before the volumes, whose truncation moves it a little.)
    EXPECT_EQ(right[2], 0);
    EXPECT_NEAR(right[3], level / 16, 6);
    EXPECT_NEAR(right[4], level * 4 / 16, 6);
    EXPECT_NEAR(right[5], level * 9 / 16, 6);
    EXPECT_EQ(right[6], level);
}

TEST_F(Spu2, RunToDeliversWhatItComputed)
{
    output();
    om_spu2_run_to(om_spu2_cycle() + 300 * OM_SPU2_FRAME_CYCLES + 767);
    EXPECT_EQ(calls, (std::vector<int>{256, 44}));
    uint64_t at = om_spu2_cycle();
    om_spu2_run_to(at - 5000);
    EXPECT_EQ(om_spu2_cycle(), at);
    EXPECT_EQ(calls.size(), 2u);
    om_spu2_run_to(at + 1);     // completes the frame begun before
    EXPECT_EQ(calls, (std::vector<int>{256, 44, 1}));
}

TEST_F(Spu2, ResetState)
{
    EXPECT_EQ(om_spu2_get_switch(SD_S_VMIXL), 0xFFFFFFu);
    EXPECT_EQ(om_spu2_get_switch(SD_S_VMIXER | 1), 0xFFFFFFu);
    EXPECT_EQ(om_spu2_get_param(SD_P_MMIX), 0xFF0);
    EXPECT_EQ(om_spu2_get_param(SD_P_MMIX | 1), 0xFFC);
    EXPECT_EQ(om_spu2_get_param(SD_P_AVOLL | 1), 0x7FFF);
    EXPECT_EQ(om_spu2_get_param(SD_P_MVOLL), 0);
    // Voices beyond 23 are ignored; switch bits are taken to 24.
    om_spu2_set_param(SD_VP_PITCH | 24 << 1, 0x1000);
    EXPECT_EQ(om_spu2_get_param(SD_VP_PITCH | 24 << 1), 0);
    om_spu2_set_switch(SD_S_VMIXR, 0xFF123456);
    EXPECT_EQ(om_spu2_get_switch(SD_S_VMIXR), 0x123456u);
    // Voice addresses are block starts; the next address is its first word.
    om_spu2_set_addr(om_spu2_voice_code(SD_VA_NAX, 40), 0x12345);
    EXPECT_EQ(om_spu2_get_addr(om_spu2_voice_code(SD_VA_NAX, 40)), 0x12342u);
    om_spu2_set_addr(SD_A_ESA | 1, 0x12345);
    EXPECT_EQ(om_spu2_get_addr(SD_A_ESA | 1), 0x12345u);
    // Transfers stop at the end of sound RAM.
    uint8_t bytes[32];
    memset(bytes, 0xAB, sizeof bytes);
    om_spu2_voice_trans(OM_SPU2_RAM - 8, bytes, sizeof bytes);
    EXPECT_EQ(om_spu2_mem[OM_SPU2_RAM - 1], 0xAB);
    om_spu2_voice_trans(OM_SPU2_RAM, bytes, sizeof bytes);
}

}    // namespace
