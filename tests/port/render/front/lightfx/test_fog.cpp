// The light-effect switches: posted by the settings overlay on the main
// thread, read whole on the game thread.
#include <gtest/gtest.h>

#include <string.h>

#include "port/host/om_settings.h"
#include "port/render/om_fog.h"
#include "port/ui/om_video.h"

namespace {

struct Switches {
    int percent, blur, haze;
};

Switches read_all()
{
    return {SDL_GetAtomicInt(&om_lgt_fog_percent), SDL_GetAtomicInt(&om_lgt_blur), SDL_GetAtomicInt(&om_lgt_haze)};
}

TEST(FogOptions, FullFogBlurAndHazeUntilTheOverlayPosts)
{
    Switches s = read_all();
    EXPECT_EQ(s.percent, 100);
    EXPECT_EQ(s.blur, 1);
    EXPECT_EQ(s.haze, 1);
}

// Posts two settings in turn, many times over.
int poster(void *)
{
    for (int i = 0; i < 20000; i++) {
        if (i & 1)
            om_fog_options(0x12345678, 0, 1);
        else
            om_fog_options(-0x789ABCDE, 1, 0);
    }
    om_fog_options(40, 1, 0);
    return 0;
}

TEST(FogOptions, AReaderOnAnotherThreadSeesOnlyPostedValues)
{
    SDL_Thread *t = SDL_CreateThread(poster, "poster", nullptr);
    ASSERT_NE(t, nullptr) << SDL_GetError();
    // Each switch holds one of the values posted, never a mix of two.
    for (int i = 0; i < 20000; i++) {
        Switches s = read_all();
        EXPECT_TRUE(s.percent == 0x12345678 || s.percent == -0x789ABCDE || s.percent == 100 || s.percent == 40)
            << s.percent;
        EXPECT_TRUE(s.blur == 0 || s.blur == 1) << s.blur;
        EXPECT_TRUE(s.haze == 0 || s.haze == 1) << s.haze;
    }
    SDL_WaitThread(t, nullptr);
    Switches s = read_all();
    EXPECT_EQ(s.percent, 40);
    EXPECT_EQ(s.blur, 1);
    EXPECT_EQ(s.haze, 0);
}

TEST(FogOptions, TheOverlaysSettingsPostTheSwitchesWhenTheyChange)
{
    om_settings_s before, after;
    om_settings_defaults(&before);
    before.fog = 30;
    before.blur = false;
    before.haze = true;
    om_fog_options(before.fog, before.blur, before.haze);
    after = before;
    after.vsync = before.vsync + 1; // another setting: the switches stay
    om_fog_options(77, 1, 0);       // as a marker
    om_video_apply(&after, &before);
    EXPECT_EQ(read_all().percent, 77);

    const struct {
        const char *what;
        int fog;
        bool blur, haze;
    } changes[] = {{"fog", 60, false, true}, {"blur", 30, true, true}, {"haze", 30, false, false}};
    for (const auto &c : changes) {
        after = before;
        after.fog = c.fog;
        after.blur = c.blur;
        after.haze = c.haze;
        om_video_apply(&after, &before);
        Switches s = read_all();
        EXPECT_EQ(s.percent, c.fog) << c.what;
        EXPECT_EQ(s.blur, c.blur) << c.what;
        EXPECT_EQ(s.haze, c.haze) << c.what;
    }
}

} // namespace
