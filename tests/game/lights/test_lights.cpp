// The default lights' turn: the base direction (0, 0, 1) turned about X,
// then about Y, through the engine's sine table.
#include <gtest/gtest.h>

#include "game/lights.h"
#include "kamath/katrig.h"

namespace {

TEST(RotateDirectionalLight, TurnsTheBaseDirectionAboutXThenAboutY)
{
    KaTrigInit();
    const float h = 0.70710678f;
    struct row_s {
        int x, y;
        kavec_s want;
    } rows[] = {
        {0, 0, {0, 0, 1}},
        {-0x2000, 0, {0, h, h}},           // tilted an eighth of a turn up
        {0, 0x4000, {1, 0, 0}},            // swung a quarter turn round
        {-0x2000, 0x4000, {h, h, 0}},      // the tilt is swung with it
        {0x4000, 0x4000, {0, -1, 0}},      // X first: straight down stays down
        {0x4000 + 0x10000, -0x4000 - 0x20000, {0, -1, 0}}, // only the low 16 bits count
        {-0x2000, 0x8000, {0, h, -h}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(testing::Message() << "x " << r.x << " y " << r.y);
        kavec_s d = {9, 9, 9};
        RotateDirectionalLight(&d, r.x, r.y);
        EXPECT_NEAR(d.x, r.want.x, 1e-6f);
        EXPECT_NEAR(d.y, r.want.y, 1e-6f);
        EXPECT_NEAR(d.z, r.want.z, 1e-6f);
    }
    EXPECT_EQ(ZVec.x, 0.0f);
    EXPECT_EQ(ZVec.y, 0.0f);
    EXPECT_EQ(ZVec.z, 1.0f) << "the base direction is left as it was";
}

} // namespace
