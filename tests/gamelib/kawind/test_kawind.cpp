// Wind groups made from a few unit points and run tick by tick: the wind
// sways and shortens the units of groups near the camera that were drawn,
// a reactive group bends away from a player standing in it, and a group of
// no wind keeps its units' own size.
#include "gamelib/kawind.h"

#include <gtest/gtest.h>

#include <math.h>

#include "ka3d/kacamera.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"

namespace {

class Wind : public ::testing::Test {
protected:
    kainstance_s inst{};
    void SetUp() override
    {
        static bool trig;
        if (!trig) {
            KaTrigInit();
            trig = true;
        }
        KaWindInit();
        global_camera.mtx = kamtx_s{};
        for (int k = 0; k < 16; k += 5)
            global_camera.mtx.m[k] = 1.0f;
        global_camera.farclip = 100.0f;
    }
    windgroup_s *group(const std::vector<kavec4_s> &units, float wind, float height = 1.0f, int reactive = 0)
    {
        windgroup_s *g = KaWindCreate(&inst, units.data(), (int)units.size(), wind, height, reactive);
        if (g)
            g->drawn = 1;
        return g;
    }
    // Ticks with the group marked drawn, as the frame's draw would leave it.
    void ticks(windgroup_s *g, int n, kavec_s p = {0, -50, 0})
    {
        for (int i = 0; i < n; i++) {
            KaWindUpdate(&p);
            g->drawn = 1;
        }
    }
    static float lean(const kamtx_s &m) { return hypotf(m.m[KAWIND_LEAN_X], m.m[KAWIND_LEAN_Z]); }
};

} // namespace

TEST_F(Wind, CreatedUnitsCarryTheirScaleTurnAndSwayHeight)
{
    windgroup_s *g = group({{1, 0, 1, 0.5f}, {3, 2, -1, 2.0f}}, 0.4f, 1.5f, 1);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->count, 2);
    EXPECT_EQ(g->mtxs, &KaWindMtxs[0]);
    const float *m = KaWindMtxs[1].m;
    EXPECT_NEAR(hypotf(m[0], m[2]), 2.0f, 1e-5f) << "the turned X axis scaled";
    EXPECT_NEAR(hypotf(m[8], m[10]), 2.0f, 1e-5f);
    EXPECT_EQ(m[KAWIND_VSCALE], 2.0f);
    EXPECT_EQ(m[KAWIND_HEIGHT], 2.0f * 0.4f);
    EXPECT_EQ(m[12], 3.0f);
    EXPECT_EQ(m[13], 2.0f);
    EXPECT_NE(KaWindMtxs[0].m[0], KaWindMtxs[1].m[0] * 0.25f) << "each unit has its own turn";
    EXPECT_EQ(g->centre.x, 2.0f);
    EXPECT_EQ(g->centre.y, 1.0f);
    EXPECT_EQ(g->centre.z, 0.0f);
    EXPECT_EQ(g->reach, 2.0f * 2.0f + 1.0f + 1.0f);
}

TEST_F(Wind, GroupsAndMatricesAreHandedOutUntilTheyRunOut)
{
    std::vector<kavec4_s> big(1000, kavec4_s{0, 0, 0, 1});
    ASSERT_TRUE(group(big, 1.0f));
    EXPECT_FALSE(group(std::vector<kavec4_s>(24, kavec4_s{0, 0, 0, 1}), 1.0f)) << "1024 would pass 1023";
    EXPECT_EQ(KaWindGCount, 1) << "a refused group gives its group back";
    ASSERT_TRUE(group(std::vector<kavec4_s>(23, kavec4_s{0, 0, 0, 1}), 1.0f));
    KaWindInit();
    for (int i = 0; i < KAWIND_GROUPS; i++)
        ASSERT_TRUE(group({{0, 0, 0, 1}}, 1.0f));
    EXPECT_FALSE(group({{0, 0, 0, 1}}, 1.0f));
    EXPECT_EQ(KaWindMtxIndex, KAWIND_GROUPS);
}

TEST_F(Wind, TheWindSwaysOnlyDrawnGroupsNearTheCamera)
{
    windgroup_s *g = group({{0.5f, 0, 0.25f, 1.0f}, {-1, 0, 2, 0.6f}}, 0.8f);
    ticks(g, 300);
    for (int u = 0; u < 2; u++) {
        const kamtx_s &m = KaWindMtxs[u];
        float scale = u ? 0.6f : 1.0f;
        float l = lean(m);
        EXPECT_GT(l, 0.01f) << "the wind leans every unit";
        // The wind is at most 0.9 strong and the wave lifts it by half, so
        // the unshortened lean is below 1.35 h; the kept lean is shortened.
        float k = 1.0f / m.m[KAWIND_UNSHORTEN];
        EXPECT_LT(l / k, 1.35f * 0.8f * scale + 1e-4f);
        EXPECT_NEAR(k, std::max(1.0f - 0.35f * l / k, 0.05f), 1e-5f);
        EXPECT_NEAR(m.m[KAWIND_VSCALE], scale * std::max(k, 0.19f), 1e-5f);
    }
    // Not drawn in the last frame, or beyond the far distance: nothing moves.
    kamtx_s was = KaWindMtxs[0];
    g->drawn = 0;
    kavec_s p = {0, -50, 0};
    KaWindUpdate(&p);
    EXPECT_EQ(memcmp(&was, &KaWindMtxs[0], sizeof was), 0);
    EXPECT_EQ(g->visible, 1);
    g->drawn = 1;
    global_camera.mtx.m[12] = 500.0f;
    KaWindUpdate(&p);
    EXPECT_EQ(g->visible, 0);
    EXPECT_EQ(memcmp(&was, &KaWindMtxs[0], sizeof was), 0);
}

TEST_F(Wind, APlayerInAReactiveClumpBendsTheNearUnitsAway)
{
    // Units round the player at (0, 0, 0); one far off at x = 3.
    windgroup_s *g = group({{0.3f, 0, 0, 1}, {0, 0, -0.3f, 1}, {-0.2f, 0, 0.2f, 1}, {3, 0, 0, 1}}, 0.5f, 1.0f, 1);
    kavec_s p = {0, 0.1f, 0};
    ticks(g, 200, p);
    for (int u = 0; u < 3; u++) {
        const float *m = KaWindMtxs[u].m;
        SCOPED_TRACE(u);
        // The lean points from the player toward the unit's own place.
        float away = m[KAWIND_LEAN_X] * m[12] + m[KAWIND_LEAN_Z] * m[14];
        EXPECT_GT(away, 0.0f);
        EXPECT_GT(lean(KaWindMtxs[u]), 0.1f);
        EXPECT_GE(m[KAWIND_VSCALE], 0.19f - 1e-6f);
    }
    // A unit pressed to its lowest height stays there while the player is
    // within the group's reach, then rises once the player has left.
    float *m = KaWindMtxs[0].m;
    m[KAWIND_VSCALE] = 0.1f;
    ticks(g, 20, p);
    EXPECT_FLOAT_EQ(m[KAWIND_VSCALE], 0.2f);
    ticks(g, 200, {0, 0.1f, 40.0f});
    EXPECT_GT(m[KAWIND_VSCALE], 0.5f);
}

TEST_F(Wind, AGroupOfNoWindKeepsItsUnitsSize)
{
    // No sway height to divide: the units must keep their own scale, not
    // a vertical scale of the console's division by zero.
    windgroup_s *calm = group({{0.2f, 0, 0, 0.7f}, {5, 0, 5, 1.3f}}, 0.0f, 1.0f, 1);
    kavec_s p = {0, 0.05f, 0};
    ticks(calm, 60, p);
    for (int u = 0; u < 2; u++) {
        const float *m = KaWindMtxs[u].m;
        for (int k = 0; k < 16; k++)
            ASSERT_TRUE(isfinite(m[k])) << u << " " << k;
        EXPECT_LE(m[KAWIND_VSCALE], (u ? 1.3f : 0.7f) + 1e-5f);
        EXPECT_GE(m[KAWIND_VSCALE], (u ? 1.3f : 0.7f) * 0.19f - 1e-5f);
    }
    EXPECT_GT(lean(KaWindMtxs[0]), 0.05f) << "the player still bends a unit of no wind";
    EXPECT_FLOAT_EQ(KaWindMtxs[1].m[KAWIND_VSCALE], 1.3f) << "far from the player it stands upright";
    ticks(calm, 200, {0, 0.05f, 60.0f});
    EXPECT_LT(lean(KaWindMtxs[0]), 1e-3f) << "it stands up again once the player has left";
}
