// The frame's geometry: output rectangle, internal scale, samples and the
// present's mip level, as pure arithmetic.
#include <gtest/gtest.h>

#include "port/render/gl/om_backend.h"

namespace {

TEST(BackendFrame, OutputRectangle)
{
    struct Case {
        int win_w, win_h, game_w;
        om_be_out_s want;
    } cases[] = {
        {1280, 720, 640, {160, 0, 960, 720}},  // pillar-boxed 4:3
        {800, 600, 640, {0, 0, 800, 600}},     // exactly 4:3
        {802, 600, 640, {0, 0, 802, 600}},     // within 1 %: the whole window
        {640, 720, 640, {0, 120, 640, 480}},   // taller than 4:3: letter-boxed
        {1280, 720, 1280, {0, 120, 1280, 480}}, // a wide game image is wider
        {100, 0, 640, {0, 0, 100, 0}},         // no height: left alone
    };
    for (const Case &c : cases) {
        om_be_out_s o = om_be_output(c.win_w, c.win_h, c.game_w);
        EXPECT_EQ(o.x, c.want.x) << c.win_w << "x" << c.win_h;
        EXPECT_EQ(o.y, c.want.y) << c.win_w << "x" << c.win_h;
        EXPECT_EQ(o.w, c.want.w) << c.win_w << "x" << c.win_h;
        EXPECT_EQ(o.h, c.want.h) << c.win_w << "x" << c.win_h;
    }
}

TEST(BackendFrame, InternalScale)
{
    // Auto: ceil(720 / 512) = 2.
    EXPECT_EQ(om_be_pick_scale(0, 720, 512, 1024, 512, 16384), 2);
    EXPECT_EQ(om_be_pick_scale(0, 1080, 512, 1024, 512, 16384), 3);
    // 8 x 1024 does not fit 4096: the first that fits is 4.
    EXPECT_EQ(om_be_pick_scale(8, 720, 512, 1024, 512, 4096), 4);
    EXPECT_EQ(om_be_pick_scale(12, 720, 512, 1024, 512, 65536), 8);
    EXPECT_EQ(om_be_pick_scale(3, 720, 512, 1024, 512, 512), 1);
    EXPECT_EQ(om_be_pick_scale(0, 0, 512, 1024, 512, 4096), 1);
}

TEST(BackendFrame, Samples)
{
    EXPECT_EQ(om_be_pick_samples(6, 8), 4);
    EXPECT_EQ(om_be_pick_samples(8, 4), 4);
    EXPECT_EQ(om_be_pick_samples(1, 8), 0);
    EXPECT_EQ(om_be_pick_samples(0, 8), 0);
    EXPECT_EQ(om_be_pick_samples(2, 2), 2);
}

TEST(BackendFrame, PresentLevel)
{
    EXPECT_EQ(om_be_present_level(1280, 1024, 960, 720), 0);
    EXPECT_EQ(om_be_present_level(2560, 2048, 640, 512), 2);
    EXPECT_EQ(om_be_present_level(2560, 2048, 600, 400), 2);
    EXPECT_EQ(om_be_present_level(640, 512, 960, 720), 0);
}

} // namespace
