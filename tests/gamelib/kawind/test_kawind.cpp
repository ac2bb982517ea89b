// Wind groups made from a few unit points and run tick by tick: the wind
// sways and shortens the units of groups near the camera that were drawn,
// a reactive group bends away from a player standing in it, and a group of
// no wind keeps its units' own size.
#include "gamelib/kawind.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// Every number of wind_ref.py's answer, in order.
std::vector<float> reference(const std::string &cases)
{
    std::string script = std::string(OM_SOURCE_DIR) + "/tests/gamelib/kawind/wind_ref.py";
    std::string in = ::testing::TempDir() + "wind_cases.json", out = ::testing::TempDir() + "wind_units.json";
    std::ofstream(in) << cases;
    EXPECT_EQ(system(("/usr/bin/python3 '" + script + "' < '" + in + "' > '" + out + "'").c_str()), 0);
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    std::vector<float> all;
    std::string num;
    for (char c : text.str() + " ") {
        if (c == '[' || c == ']' || c == ',' || c == ' ') {
            if (!num.empty())
                all.push_back(strtof(num.c_str(), nullptr));
            num.clear();
        } else {
            num += c;
        }
    }
    return all;
}

} // namespace

TEST_F(Wind, TheSwayFollowsTheRule)
{
    struct Case {
        const char *what;
        std::vector<kavec4_s> units;
        float wind, height;
        int reactive;
        kavec_s player;
        int ticks;
    };
    const std::vector<kavec4_s> spread = {{0.5f, 0, 0.25f, 1.0f}, {-1, 0, 2, 0.6f}, {2.3f, 0.5f, -1.7f, 1.4f}};
    // Round the player at the origin, the last one out of the push radius;
    // the small ones are pressed to their lowest height.
    const std::vector<kavec4_s> round = {
        {0.3f, 0, 0, 1}, {0, 0, -0.3f, 1}, {-0.2f, 0, 0.2f, 0.5f}, {0.1f, 0, 0.1f, 0.4f}, {3, 0, 0, 1}};
    const Case cases[] = {
        {"the wind, one tick", spread, 0.8f, 1.0f, 0, {0, 0, 0}, 1},
        {"the wind, a while", spread, 0.8f, 1.0f, 0, {0, 0, 0}, 120},
        {"a reactive group with the player out of reach", spread, 0.8f, 1.0f, 1, {0, 0, 40}, 50},
        {"the player among the units", round, 0.5f, 1.0f, 1, {0, 0.1f, 0}, 80},
        {"the player above the height it bends", round, 0.5f, 1.0f, 1, {0.5f, 1.2f, 0}, 60},
        {"the player below the units' base", round, 0.5f, 1.0f, 1, {0.1f, -0.3f, 0.05f}, 60},
        {"a taller clump bends under a higher player", round, 0.5f, 3.0f, 1, {0, 1.2f, 0}, 60},
        {"a non-reactive group ignores the player", round, 0.5f, 1.0f, 0, {0, 0.1f, 0}, 60},
    };
    std::ostringstream json;
    json.precision(9);
    json << "[";
    std::vector<std::vector<float>> got;
    for (const Case &c : cases) {
        KaWindInit();
        windgroup_s *g = group(c.units, c.wind, c.height, c.reactive);
        ASSERT_TRUE(g);
        ticks(g, c.ticks, c.player);
        std::vector<float> v;
        for (int u = 0; u < g->count; u++) {
            const float *m = g->mtxs[u].m;
            v.insert(v.end(), {m[KAWIND_LEAN_X], m[KAWIND_LEAN_Z], m[KAWIND_VSCALE], m[KAWIND_UNSHORTEN]});
        }
        got.push_back(v);
        json << (got.size() > 1 ? ", " : "") << "{\"units\": [";
        for (size_t u = 0; u < c.units.size(); u++)
            json << (u ? ", " : "") << "[" << c.units[u].x << ", " << c.units[u].y << ", " << c.units[u].z << ", "
                 << c.units[u].w << "]";
        json << "], \"wind\": " << c.wind << ", \"height\": " << c.height << ", \"reactive\": " << c.reactive
             << ", \"player\": [" << c.player.x << ", " << c.player.y << ", " << c.player.z
             << "], \"ticks\": " << c.ticks << "}";
    }
    json << "]";
    std::vector<float> want = reference(json.str());
    size_t at = 0;
    const char *const field[4] = {"lean x", "lean z", "vertical scale", "inverse shortening"};
    for (size_t k = 0; k < got.size(); k++) {
        SCOPED_TRACE(cases[k].what);
        ASSERT_LE(at + got[k].size(), want.size());
        for (size_t i = 0; i < got[k].size(); i++)
            EXPECT_NEAR(got[k][i], want[at + i], 2e-4f) << "unit " << i / 4 << " " << field[i % 4];
        at += got[k].size();
    }
    EXPECT_EQ(at, want.size());
}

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
