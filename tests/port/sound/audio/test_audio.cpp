// The output's queue keeping, priming, clearing, gains and DC blocker, on a
// stream whose device never starts, so nothing drains behind the test.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <vector>

#include "port/sound/om_audio.h"
#include "port/sound/om_spu2.h"

namespace {

// Each test gets its own stream. SDL opens a device stream paused and nothing here resumes it, so
// the queued byte counts are exact.
struct Audio : ::testing::Test {
    void SetUp() override
    {
        // Must come before the audio subsystem starts, because SDL picks its driver then.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        if (!om_audio.mutex)
            om_audio.mutex = SDL_CreateMutex();
        // Two 4-byte floats make a frame 8 bytes, hence the factors of 8 in the byte counts below.
        SDL_AudioSpec spec = {SDL_AUDIO_F32, 2, OM_AUDIO_RATE};
        om_audio.stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
        ASSERT_TRUE(om_audio.stream) << SDL_GetError();
    }
    void TearDown() override { om_audio_close(); }

    static void feed(int frames, int16_t level = 1000)
    {
        std::vector<int16_t> f((size_t)frames * 2, level);
        om_audio_out(nullptr, f.data(), frames);
    }
};

TEST(AudioRatio, FollowsTheQueue)
{
    // The ratio moves by 0.005 for each 60 ms away from 60 and is held within 0.995 to 1.005: 90
    // ms gives 1 + 30/60 * 0.005 = 1.0025, while 130 ms would give 1.0058 and is cut to 1.005.
    struct Case {
        int ms;
        double ratio;
    } cases[] = {{60, 1.0}, {90, 1.0025}, {130, 1.005}, {250, 1.005}, {20, 0.996667}, {0, 0.995}};
    for (const Case &c : cases)
        EXPECT_NEAR(om_audio_ratio(c.ms), c.ratio, 1e-6) << c.ms;
}

TEST_F(Audio, FirstOutputAfterSixtyMillisecondsOfSilence)
{
    feed(256);
    EXPECT_EQ(SDL_GetAudioStreamQueued(om_audio.stream), OM_AUDIO_PRIME_BYTES + 256 * 8);
    // (2880 + 256) frames are 65 ms.
    EXPECT_NEAR(SDL_GetAudioStreamFrequencyRatio(om_audio.stream), 1.0 + 5.0 / 60.0 * 0.005, 1e-6);
    feed(300);      // more than one chunk
    // 556 is 256 + 300: a queue that still holds data gets no second priming.
    EXPECT_EQ(SDL_GetAudioStreamQueued(om_audio.stream), OM_AUDIO_PRIME_BYTES + 556 * 8);
}

TEST_F(Audio, StallClearsThenPrimesAgain)
{
    int calls = 0;
    // At 19 calls the queue is 12000 frames, exactly 250 ms, so the loop goes on; the 20th call
    // passes the limit and its own frames are dropped too. The bound of 100 ends the loop if no
    // clear comes.
    while (SDL_GetAudioStreamQueued(om_audio.stream) / 8 * 1000 / 48000 <= 250 && calls < 100) {
        int before = SDL_GetAudioStreamQueued(om_audio.stream);
        feed(480);      // 10 ms
        calls++;
        if (SDL_GetAudioStreamQueued(om_audio.stream) < before)
            break;
    }
    EXPECT_EQ(SDL_GetAudioStreamQueued(om_audio.stream), 0);
    // 2880 + 480 x n frames pass 250 ms at n = 20.
    EXPECT_EQ(calls, 20);
    feed(256);
    EXPECT_EQ(SDL_GetAudioStreamQueued(om_audio.stream), OM_AUDIO_PRIME_BYTES + 256 * 8);
}

TEST_F(Audio, Buses)
{
    om_audio_set_buses(100, 50);
    // The cut is what is taken away from 32768, so 50 percent leaves 16384 and 0 means full level.
    EXPECT_EQ(SDL_GetAtomicInt(&om_spu2_cut[4]), 32768 - 16384);
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(om_audio.stream), 1.0f);
    // Values outside 0 to 100 are clamped: 150 counts as 100, and -1 below as 0.
    om_audio_set_buses(0, 150);
    EXPECT_EQ(SDL_GetAtomicInt(&om_spu2_cut[4]), 0);
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(om_audio.stream), 0.0f);
    om_audio_set_buses(-20, -1);
    EXPECT_EQ(SDL_GetAtomicInt(&om_spu2_cut[4]), 32768);
    om_audio_set_buses(35, 100);
    EXPECT_FLOAT_EQ(om_audio.gain, 0.35f);
    // Only voice 4 is touched.
    EXPECT_EQ(SDL_GetAtomicInt(&om_spu2_cut[5]), 0);
}

TEST_F(Audio, DcBlockerSettlesToZero)
{
    // With no history the first output equals the first input.
    om_audio.x_prev[0] = om_audio.x_prev[1] = om_audio.y_prev[0] = om_audio.y_prev[1] = 0;
    feed(1);
    EXPECT_NEAR(om_audio.y_prev[0], 1000.0 / 32767.0, 1e-6);     // a step passes at first
    for (int i = 0; i < 10; i++) {
        feed(256, 1000);
        // Keeps the queue to one priming and one piece, while the filter's history carries on.
        SDL_ClearAudioStream(om_audio.stream);
    }
    EXPECT_LT(fabsf(om_audio.y_prev[0]), 1e-4f);
    EXPECT_LT(fabsf(om_audio.y_prev[1]), 1e-4f);
}

TEST_F(Audio, ClosedDropsFrames)
{
    // TearDown closes again, so a second close must be harmless.
    om_audio_close();
    feed(256);      // no stream: nothing happens
    EXPECT_EQ(om_audio.stream, nullptr);
}

}    // namespace
