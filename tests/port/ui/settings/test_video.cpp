// The video module: its rules (aspect, frame rate, resize, automatic size),
// the Fullscreen action with a window of SDL's offscreen driver, and the
// Video panel drawn through the overlay without back ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/gameplay/wide/om_wide.h"
#include "port/render/gl/om_backend.h"
#include "port/ui/om_video.h"
#include "tests/port/ui/settings/om_panel_capture.h"

namespace {

TEST(VideoRules, TheAspectInEffect)
{
    // A setting of 0 means automatic. 2560 by 1080 then gives about 2.37, which is in range and
    // kept, while 600 by 800 gives 0.75 and is raised to 4:3. The last aspect counts only when the
    // width or height is 0, so that there is never a division by it.
    static const struct {
        const char *what;
        float setting;
        int w, h;
        float last, aspect;
    } rows[] = {
        {"0.5 is held to 4:3", 0.5f, 1920, 1080, 1.6f, 4.0f / 3.0f},
        {"5.0 is held to 32:9", 5.0f, 1920, 1080, 1.6f, 32.0f / 9.0f},
        {"a setting beats the size", 1.6f, 1920, 1080, 16.0f / 9.0f, 1.6f},
        {"auto takes the size", 0.0f, 2560, 1080, 1.6f, 2560.0f / 1080.0f},
        {"a tall window is held to 4:3", 0.0f, 600, 800, 1.6f, 4.0f / 3.0f},
        {"no size keeps the last", 0.0f, 0, 720, 1.6f, 1.6f},
        {"a zero height keeps the last", 0.0f, 1280, 0, 21.0f / 9.0f, 21.0f / 9.0f},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_FLOAT_EQ(om_video_aspect(r.setting, r.w, r.h, r.last), r.aspect);
    }
}

TEST(VideoRules, TheFrameRateThePacerHolds)
{
    // A rate of 0 means that the pacer sets no cap. Only with fps 0 and vsync off does the
    // display's rate count, rounded to a whole number: 143.86 gives 144.
    static const struct {
        const char *what;
        int fps, vsync;
        float refresh;
        int rate;
    } rows[] = {
        {"vsync on, fps 0: no cap", 0, OM_DISPLAY_VSYNC_ON, 144.0f, 0},
        {"adaptive vsync, fps 0: no cap", 0, OM_DISPLAY_VSYNC_ADAPTIVE, 60.0f, 0},
        {"vsync off holds the display's rate", 0, OM_DISPLAY_VSYNC_OFF, 143.86f, 144},
        {"...or 60 when it is unknown", 0, OM_DISPLAY_VSYNC_OFF, 0.0f, 60},
        {"a set rate beats vsync", 120, OM_DISPLAY_VSYNC_ON, 60.0f, 120},
        {"a set rate beats the display", 240, OM_DISPLAY_VSYNC_OFF, 60.0f, 240},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(om_video_rate(r.fps, r.vsync, r.refresh), r.rate);
    }
}

TEST(VideoRules, AWindowedResizeIsKeptPastTwoPixelsOnly)
{
    static const struct {
        const char *what;
        int mode;
        Uint64 flags;
        int w, h;
        bool kept;
    } rows[] = {
        {"3 pixels wider", OM_DISPLAY_WINDOWED, 0, 1283, 720, true},
        {"3 pixels lower", OM_DISPLAY_WINDOWED, 0, 1280, 717, true},
        {"2 pixels wider", OM_DISPLAY_WINDOWED, 0, 1282, 720, false},
        {"2 pixels either way", OM_DISPLAY_WINDOWED, 0, 1278, 722, false},
        {"the same", OM_DISPLAY_WINDOWED, 0, 1280, 720, false},
        {"maximised", OM_DISPLAY_WINDOWED, SDL_WINDOW_MAXIMIZED, 1920, 1050, false},
        {"minimised", OM_DISPLAY_WINDOWED, SDL_WINDOW_MINIMIZED, 100, 30, false},
        {"a fullscreen window", OM_DISPLAY_WINDOWED, SDL_WINDOW_FULLSCREEN, 1920, 1080, false},
        {"borderless mode", OM_DISPLAY_BORDERLESS, 0, 1920, 1080, false},
        {"exclusive mode", OM_DISPLAY_EXCLUSIVE, 0, 1920, 1080, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // The last known size is 1280 by 720. One side changing by 3 is enough to keep the new
        // size, but 1278 by 722 is not kept: each side differs by 2, and the differences are not
        // added up.
        EXPECT_EQ(om_video_resized(r.mode, r.flags, r.w, r.h, 1280, 720), r.kept);
    }
}

TEST(VideoRules, TheAutomaticSizeIs720HighWithinNineTenthsOfTheWidth)
{
    // At 32:9 a height of 720 would need a width of 2560. Nine tenths of 1920 is 1728, so the
    // width is held there and the height follows as 1728 * 9 / 32 = 486. For 1366 the limit is
    // 1229 after dropping the fraction, and the height 691. A usable width of 0 sets no limit.
    static const struct {
        float aspect;
        int usable, w, h;
    } rows[] = {
        {16.0f / 9.0f, 1920, 1280, 720},
        {4.0f / 3.0f, 1920, 960, 720},
        {32.0f / 9.0f, 1920, 1728, 486},
        {16.0f / 9.0f, 1366, 1229, 691},
        {16.0f / 9.0f, 0, 1280, 720},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.usable);
        int w = 0, h = 0;
        om_video_fit(r.aspect, r.usable, &w, &h);
        EXPECT_EQ(w, r.w);
        EXPECT_EQ(h, r.h);
    }
}

// F11 goes to the last fullscreen mode used, borderless when none, and back.
TEST(VideoToggle, F11GoesToTheLastFullscreenModeAndBack)
{
    // om_video is a global shared with the other tests; the whole struct is copied here and put
    // back at the end.
    om_video_s saved = om_video;
    om_settings_s s;
    om_settings_defaults(&s);
    // From windowed the result is the remembered mode. From either fullscreen mode it is windowed,
    // even where the remembered mode differs from the one being left.
    static const struct {
        int fullscreen, from, to;
    } rows[] = {
        {OM_DISPLAY_BORDERLESS, OM_DISPLAY_WINDOWED, OM_DISPLAY_BORDERLESS},
        {OM_DISPLAY_EXCLUSIVE, OM_DISPLAY_WINDOWED, OM_DISPLAY_EXCLUSIVE},
        {OM_DISPLAY_BORDERLESS, OM_DISPLAY_EXCLUSIVE, OM_DISPLAY_WINDOWED},
        {OM_DISPLAY_EXCLUSIVE, OM_DISPLAY_BORDERLESS, OM_DISPLAY_WINDOWED},
    };
    for (const auto &r : rows) {
        om_video.fullscreen = r.fullscreen;
        s.window = r.from;
        om_video_toggle(&s);
        EXPECT_EQ(s.window, r.to) << r.fullscreen << " " << r.from;
    }
    om_video = saved;
}

// With a real window: the start sizes it automatically and remembers the
// size; F11 goes fullscreen and the next F11 restores that size; a
// windowed mode chosen after exclusive keeps exclusive for F11; a window
// resized by hand writes its size once it differs by more than 2 pixels.
struct VideoWindow : ::testing::Test {
    SDL_Window *window = nullptr;
    // Copied when the fixture is built, before SetUp can skip or fail, so TearDown has a valid
    // state to put back in each case.
    om_video_s saved = om_video;
    om_settings_s s, old;
    void SetUp() override
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << SDL_GetError();
        window = SDL_CreateWindow("test_video", 640, 480, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        om_settings_defaults(&s);
        s.window = OM_DISPLAY_WINDOWED;
        // Zero for both sides asks for the automatic size.
        s.resolution[0] = s.resolution[1] = 0;
        // om_video_event takes no settings, yet hand resizes show up in s, so s has to stay in
        // place for as long as events are handled.
        om_video_start(window, &s);
        old = s;
    }
    void TearDown() override
    {
        // Still null when SetUp skipped before creating the window.
        if (window)
            SDL_DestroyWindow(window);
        om_video = saved;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Applies the difference between s and old. old is brought up to date before the events are
    // drained; otherwise drain would see the same difference again and call back here without end.
    void apply()
    {
        om_video_apply(&s, &old);
        old = s;
        drain();
    }
    // Hands the waiting events to the video module. An event may change s, as a hand resize does,
    // and such a change is applied at once; the nested call then empties the rest of the queue.
    void drain()
    {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            om_video_event(&e);
            if (!om_settings_equal(&s, &old))
                apply();
        }
    }
};

TEST_F(VideoWindow, F11GoesFullscreenAndBackToTheRememberedSize)
{
    // Lets the events from the creation and the automatic sizing arrive before the size is read.
    drain();
    int w0 = om_video.window_w, h0 = om_video.window_h;
    ASSERT_GT(w0, 0);
    EXPECT_EQ(h0 <= 720, true);
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    EXPECT_EQ(w, w0);
    EXPECT_EQ(h, h0);
    om_video_toggle(&s);
    EXPECT_EQ(s.window, OM_DISPLAY_BORDERLESS);
    apply();
    // apply has already drained the events, so the flags show what the driver did. Without a
    // fullscreen window there is nothing to return from.
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN))
        GTEST_SKIP() << "this video driver keeps no fullscreen window";
    om_video_toggle(&s);
    EXPECT_EQ(s.window, OM_DISPLAY_WINDOWED);
    apply();
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    SDL_GetWindowSizeInPixels(window, &w, &h);
    EXPECT_EQ(w, w0);
    EXPECT_EQ(h, h0);
    // Returning to windowed does not clear the remembered mode, so the next toggle goes to
    // borderless again.
    EXPECT_EQ(om_video.fullscreen, OM_DISPLAY_BORDERLESS);
}

TEST_F(VideoWindow, AHandResizeIsSavedPastTwoPixels)
{
    drain();
    int w0 = om_video.window_w, h0 = om_video.window_h;
    SDL_SetWindowSize(window, w0 + 2, h0);
    drain();
    // The setting stays 0, that is automatic, instead of being fixed by a change this small.
    EXPECT_EQ(s.resolution[0], 0) << "2 pixels are not a resize";
    // Both sides shrink by far more than 2 pixels, whether counted from the first size or from the
    // one just set.
    SDL_SetWindowSize(window, w0 - 100, h0 - 50);
    drain();
    EXPECT_EQ(s.resolution[0], w0 - 100);
    EXPECT_EQ(s.resolution[1], h0 - 50);
    EXPECT_EQ(om_video.window_w, w0 - 100);
    // The size is not zero, so the last aspect passed here has no effect on the expected value.
    EXPECT_FLOAT_EQ(om_video.aspect, om_video_aspect(0.0f, w0 - 100, h0 - 50, 0.0f));
}

// The panel shows what is in effect and keeps a card that has gone.
struct VideoPanel : ::testing::Test {
    om_panel_capture_s capture = {};
    om_video_s saved = om_video;
    om_settings_s s;
    void SetUp() override
    {
        om_settings_defaults(&s);
        ASSERT_TRUE(om_panel_capture_start(&capture, "test_video")) << SDL_GetError();
        // Set after the start, which runs no frames itself, but before the first draw, as the
        // wrapper calls the body each time.
        capture.body = om_video_panel;
        capture.context = &s;
    }
    void TearDown() override
    {
        om_panel_capture_stop();
        om_video = saved;
        // The panel tests write these two directly, and om_video's copy does not cover them.
        om_be.scale = om_be.samples = 0;
    }
    std::string draw()
    {
        om_panel_capture_frames(&capture, 3);
        return capture.text;
    }
};

TEST_F(VideoPanel, ItShowsWhatIsInEffect)
{
    // Each pair is what the settings ask for and what is in effect; a note appears where they
    // differ. Scale 3 drawn at 2 gives "drawn at 2x", 8 samples cut to 4 give "drawn with 4
    // samples", and scale 0 (auto) names the scale it came to.
    static const struct {
        const char *what;
        int vsync_set, vsync_accepted, scale_set, scale_drawn, msaa_set, msaa_used;
        std::vector<const char *> shown, hidden;
    } rows[] = {
        {"all as asked", 1, 1, 2, 2, 4, 4, {"VSync", "Internal scale", "MSAA"},
         {"not supported here", "drawn at", "drawn with"}},
        {"adaptive not accepted", 2, 1, 2, 2, 4, 4, {"not supported here: On"}, {"drawn at"}},
        {"another scale", 1, 1, 3, 2, 4, 4, {"drawn at 2x"}, {"not supported here"}},
        {"auto scale draws at one", 1, 1, 0, 3, 0, 0, {"drawn at 3x"}, {}},
        {"fewer samples", 1, 1, 2, 2, 8, 4, {"drawn with 4 samples"}, {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        s.vsync = r.vsync_set;
        om_video.vsync = r.vsync_accepted;
        s.scale = r.scale_set;
        om_be.scale = r.scale_drawn;
        s.msaa = r.msaa_set;
        om_be.samples = r.msaa_used;
        std::string text = draw();
        for (const char *x : r.shown)
            EXPECT_TRUE(om_panel_has(text, x)) << x << " in\n" << text;
        for (const char *x : r.hidden)
            EXPECT_FALSE(om_panel_has(text, x)) << x << " in\n" << text;
    }
}

TEST_F(VideoPanel, TheAspectAndHudAreNamedAndTheFrameWidthShown)
{
    // Slightly off the exact ratio: the panel has to match its named aspects with some tolerance,
    // since an exact float comparison would miss this one.
    s.aspect = 16.0f / 9.0f + 0.0005f;
    s.hud = 4.0f / 3.0f;
    std::string text = draw();
    EXPECT_TRUE(om_panel_has(text, "16:9")) << text;
    EXPECT_TRUE(om_panel_has(text, "inside 4:3")) << text;
    char frame[32];
    // The expected width is asked from the same module, so the test does not depend on a fixed
    // number.
    SDL_snprintf(frame, sizeof frame, "frame %d px wide", om_wide_width());
    EXPECT_TRUE(om_panel_has(text, frame)) << text;
    // Too far from the named aspects to match one, so the number itself is shown.
    s.aspect = 1.9f;
    EXPECT_TRUE(om_panel_has(draw(), "1.9")) << "no choice is marked";
}

TEST_F(VideoPanel, AConfiguredCardThatHasGoneStillShows)
{
    // The list holds one card, and it is not the configured one. That one must still be shown,
    // from the settings.
    om_video.card_count = 1;
    SDL_strlcpy(om_video.cards[0], "radeonsi 1002:73ff (0000:03:00.0)", OM_GPU_NAME);
    SDL_strlcpy(om_video.card_at_start, "i915 8086:9a49 (0000:00:02.0)", OM_GPU_NAME);
    SDL_strlcpy(s.gpu, "i915 8086:9a49 (0000:00:02.0)", sizeof s.gpu);
    std::string text = draw();
    EXPECT_TRUE(om_panel_has(text, "i915 8086:9a49 (0000:00:02.0)")) << text;
    // The configured card equals the card at start, so there is no change to announce. Setting
    // "auto" below makes the two differ, and the note appears.
    EXPECT_FALSE(om_panel_has(text, "takes effect at the next start"));
    SDL_strlcpy(s.gpu, "auto", sizeof s.gpu);
    text = draw();
    EXPECT_TRUE(om_panel_has(text, "takes effect at the next start")) << "the card at start was another";
}

} // namespace
