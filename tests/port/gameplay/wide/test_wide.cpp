// The widescreen geometry from the display and HUD aspects.
#include <gtest/gtest.h>

#include <math.h>

#include "port/gameplay/wide/om_wide.h"

namespace {

TEST(Wide, WidthAndScalesFollowTheClampedAspect)
{
    struct Case {
        float aspect, hud;
        int width;
        float hud_scale;
        int on;
    };
    static const Case cases[] = {
        {4.0f / 3.0f, 0.0f, 640, 1.0f, 0},
        {16.0f / 10.0f, 0.0f, 768, 768.0f / 640.0f, 1},
        {16.0f / 9.0f, 0.0f, 854, 854.0f / 640.0f, 1},
        {21.0f / 9.0f, 16.0f / 9.0f, 1120, 854.0f / 640.0f, 1}, // HUD held to 16:9
        {16.0f / 9.0f, 21.0f / 9.0f, 854, 854.0f / 640.0f, 1},  // never wider than the screen
        {32.0f / 9.0f, 0.0f, 1706, 1706.0f / 640.0f, 1},
        {40.0f, 0.0f, 1706, 1706.0f / 640.0f, 1}, // clamped to 32:9
        {1.0f, 0.0f, 640, 1.0f, 0},               // clamped to 4:3
        {NAN, 0.0f, 640, 1.0f, 0},
        {16.0f / 9.0f, 1.0f, 854, 1.0f, 1}, // a HUD narrower than 4:3 stays at 4:3
    };
    for (const Case &c : cases) {
        om_wide_set(c.aspect, c.hud);
        EXPECT_EQ(om_wide.width, c.width) << c.aspect;
        EXPECT_FLOAT_EQ(om_wide.x_scale, (float)c.width / 640.0f) << c.aspect;
        EXPECT_FLOAT_EQ(om_wide.aspect, 0.75f / om_wide.x_scale) << c.aspect;
        EXPECT_FLOAT_EQ(om_wide.hud_scale, c.hud_scale) << c.aspect << " " << c.hud;
        EXPECT_EQ(om_wide.on, c.on) << c.aspect;
    }
    om_wide_set(16.0f / 9.0f, 0.0f);
    EXPECT_NEAR(om_wide_side, 1.081f, 0.001f);
    EXPECT_FLOAT_EQ(om_wide.draw_scale, om_wide_side);
    om_wide_set(4.0f / 3.0f, 0.0f);
    EXPECT_FLOAT_EQ(om_wide_side, 1.0f);
}

} // namespace

TEST(Wide, SeenAnswersForTheModelBetweenMarks)
{
    struct {
        const char *what;
        int clips[3]; // -1 ends
        int drawn;
        int seen;
    } rows[] = {
        {"not drawn", {1, -1}, 0, 0},
        {"drawn, no clip test ran", {-1}, 1, 1},
        {"drawn, every box outside 4:3", {0, 0, -1}, 1, 0},
        {"drawn, one box inside 4:3", {0, 1, -1}, 1, 1},
    };
    for (const auto &r : rows) {
        om_wide_mark();
        for (int i = 0; i < 3 && r.clips[i] >= 0; i++)
            om_wide_clip(r.clips[i]);
        EXPECT_EQ(om_wide_seen(r.drawn), r.seen) << r.what;
    }
}
