// The whole output path into SDL's disk audio driver: the chip's frames come
// out of the device as floats after the priming silence.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "port/sound/om_audio.h"
#include "port/sound/om_spu2.h"

namespace {

TEST(AudioDisk, ToneReachesTheDevice)
{
    const char *tmp = getenv("OM_TEST_TMP");
    std::string dir = std::string(tmp ? tmp : "/tmp") + "/test_audio_disk";
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::string path = dir + "/out.raw";
    remove(path.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    ASSERT_TRUE(om_audio_open()) << SDL_GetError();
    om_audio_set_buses(100, 100);
    // 4800 frames of a 1 kHz tone at half scale, in the chip's 256-frame pieces.
    // The disk device drains as fast as it can, so a feeder starved by a
    // loaded machine would let the queue run dry between pieces and a fresh
    // priming silence land inside the tone: queue it all with the device held.
    SDL_PauseAudioStreamDevice(om_audio.stream);
    std::vector<int16_t> tone(4800 * 2);
    for (int i = 0; i < 4800; i++)
        tone[2 * i] = tone[2 * i + 1] = (int16_t)lrint(16383.0 * sin(2 * M_PI * 1000.0 * i / 48000.0));
    for (int at = 0; at < 4800; at += 256)
        om_audio_out(nullptr, tone.data() + at * 2, at + 256 <= 4800 ? 256 : 4800 - at);
    // The disk device writes silence without end while paused and once the
    // queue is dry, as fast as it can: wait (up to a minute, for a starved
    // device thread) until the file holds what it had at the resume, the
    // priming silence, the tone and a few device buffers beyond it.
    auto file_size = [&path]() {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? (long)st.st_size : 0L;
    };
    long want = file_size() + (long)(2880 + 4800 + 8 * 512) * 8;
    SDL_ResumeAudioStreamDevice(om_audio.stream);
    for (int i = 0; i < 6000 && file_size() < want; i++)
        SDL_Delay(10);
    om_audio_close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    std::vector<float> out;
    float s[2];
    while (fread(s, sizeof s, 1, f) == 1) {
        out.push_back(s[0]);
        EXPECT_EQ(s[0], s[1]);
    }
    fclose(f);
    size_t first = 0, last = 0;
    float peak = 0;
    for (size_t i = 0; i < out.size(); i++) {
        if (fabsf(out[i]) > 1e-3f) {
            if (!first)
                first = i;
            last = i;
        }
        peak = std::max(peak, fabsf(out[i]));
    }
    ASSERT_GT(first, 0u);
    // 4800 frames played at a ratio between 0.995 and 1.005.
    EXPECT_NEAR((double)(last - first + 1), 4800.0, 4800.0 * 0.006);
    EXPECT_NEAR(peak, 0.5, 0.03);
}

}    // namespace
