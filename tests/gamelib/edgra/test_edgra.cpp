// Clump files written by the tests, read into the clump table and scattered
// into wind groups: every version's record, names the scene lacks, counts
// held to the tables with a warning, and the scatter's spread and sizes.
#include "gamelib/edgra.h"

#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "gamelib/edbits.h"
#include "gamelib/kawind.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "port/host/om_log.h"
#include "tests/gamelib/edptl/ptlfile.h"
#include "tests/port/assets/console_image.h"

using ptlfile::Bytes;

namespace {

std::vector<std::string> g_warnings;
void keep_warning(void *, int category, int priority, const char *message)
{
    if (category == OM_LOG_GAME && priority == SDL_LOG_PRIORITY_WARN)
        g_warnings.push_back(message);
}

struct Clump {
    const char *name = "weed";
    int32_t units = 4;
    float x = 1, y = 2, z = 3, radius = 0.5f, wind = 0.4f;
    int32_t reactive = 0;
    float height = 2.5f;
};

Bytes clump_file(int version, const std::vector<Clump> &clumps, int count = -1)
{
    Bytes o;
    o.i32(version).i32(count < 0 ? (int32_t)clumps.size() : count);
    for (const Clump &c : clumps) {
        char name[EDGRA_NAME] = {};
        memcpy(name, c.name, strnlen(c.name, sizeof name));
        o.raw(name, sizeof name).i32(c.units).f(c.x).f(c.y).f(c.z).f(c.radius).f(c.wind);
        if (version >= 2)
            o.i32(c.reactive);
        if (version >= 3)
            o.f(c.height);
    }
    return o;
}

class Clumps : public console_image::LoaderTest {
protected:
    char names[3][24] = {"weed", "grass_long_name_here", "fern"};
    kainstance_s inst[3]{};
    kaspecial_s specials[3]{};
    kagscn_s scene{};

    void SetUp() override
    {
        console_image::LoaderTest::SetUp();
        static bool trig;
        if (!trig) {
            KaTrigInit();
            trig = true;
        }
        for (int i = 0; i < 3; i++) {
            specials[i].instance = &inst[i];
            specials[i].name = names[i];
        }
        scene.numspecials = 3;
        scene.specials = specials;
        edbitsRegisterBaseScene(&scene);
        edgraClumpsReset();
        KaWindInit();
        g_warnings.clear();
        SDL_SetLogOutputFunction(keep_warning, nullptr);
        SDL_SetLogPriority(OM_LOG_GAME, SDL_LOG_PRIORITY_WARN);
    }
    void TearDown() override { edbitsRegisterBaseScene(nullptr); }
    int load(const Bytes &b)
    {
        kafile_host0::file("lvl.gra", b.b);
        return edgraFileLoad("lvl.gra");
    }
};

} // namespace

TEST_F(Clumps, EveryVersionReadsItsRecordsInTurn)
{
    struct Case {
        int version;
        int32_t reactive;
        float height;
    };
    // Before version 2 every clump is reactive with a height of one unit
    // scale; version 2 stores reactive, version 3 the height too.
    const Case cases[] = {{0, 1, 1.0f}, {1, 1, 1.0f}, {2, 0, 1.0f}, {3, 0, 2.5f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        edgraClumpsReset();
        Clump a, b;
        a.name = "fern";
        b.name = "weed";
        b.units = 7;
        b.x = -4;
        ASSERT_EQ(load(clump_file(c.version, {a, b})), 1);
        EXPECT_EQ(edgra_next_clump, 2);
        const grassclump_s &g = GrassClumps[1];
        EXPECT_EQ(GrassClumps[0].special, 2);
        EXPECT_EQ(g.special, 0) << "the second record starts where the first ended";
        EXPECT_EQ(g.units, 7);
        EXPECT_EQ(g.pos.x, -4.0f);
        EXPECT_EQ(g.pos.z, 3.0f);
        EXPECT_EQ(g.radius, 0.5f);
        EXPECT_EQ(g.wind, 0.4f);
        EXPECT_EQ(g.reactive, c.reactive);
        EXPECT_EQ(g.height, c.height);
        ASSERT_EQ(KaWindGCount, 2);
        EXPECT_EQ(KaWindGroup[1].instance, &inst[0]);
        EXPECT_EQ(KaWindGroup[1].count, 7);
        EXPECT_EQ(KaWindGroup[1].reactive, c.reactive);
        EXPECT_EQ(KaWindGroup[1].height, c.height);
    }
}

TEST_F(Clumps, RefusedFilesAndNamesTheSceneLacks)
{
    Clump a;
    a.name = "weed";
    GrassClumps[0].units = 9;
    EXPECT_EQ(load(clump_file(4, {a})), 0) << "a later version than the reader knows";
    EXPECT_EQ(GrassClumps[0].units, 9) << "a refused file changes nothing";
    EXPECT_EQ(edgraFileLoad("missing.gra"), 0);

    // Names compare on their first 19 characters, case counting.
    Clump longer, upper, none;
    longer.name = "grass_long_name_hereXYZ";
    upper.name = "WEED";
    none.name = "moss";
    ASSERT_EQ(load(clump_file(3, {longer, upper, none})), 1);
    EXPECT_EQ(GrassClumps[0].special, 1);
    EXPECT_EQ(GrassClumps[0].units, 4);
    for (int i : {1, 2}) {
        EXPECT_EQ(GrassClumps[i].special, -1);
        EXPECT_EQ(GrassClumps[i].units, 0) << "no units for a name not found";
    }
    EXPECT_EQ(KaWindGCount, 1);
    EXPECT_EQ(edgra_clumps_used, 1);
    EXPECT_EQ(edgra_units_used, 4);
}

TEST_F(Clumps, CountsAreHeldToTheTablesWithAWarning)
{
    // 70 clumps: the table takes 64. Clump 0 asks for 300 units (a clump
    // scatters 256), clump 1 for a negative number.
    std::vector<Clump> many(70);
    for (Clump &c : many)
        c.units = 1;
    many[0].units = 300;
    many[1].units = -5;
    ASSERT_EQ(load(clump_file(3, many)), 1);
    EXPECT_EQ(edgra_next_clump, 64);
    EXPECT_EQ(GrassClumps[0].units, 256);
    EXPECT_EQ(GrassClumps[1].units, 0);
    EXPECT_EQ(GrassClumps[63].units, 1);
    ASSERT_EQ(g_warnings.size(), 3u);
    EXPECT_NE(g_warnings[0].find("70 clumps, the table holds 64"), std::string::npos) << g_warnings[0];
    EXPECT_NE(g_warnings[1].find("clump 0 has 300 units"), std::string::npos) << g_warnings[1];
    EXPECT_NE(g_warnings[2].find("clump 1 has -5 units"), std::string::npos) << g_warnings[2];
    EXPECT_EQ(KaWindGroup[0].count, 256);
    EXPECT_EQ(KaWindGCount, 63);

    // A count that is negative reads nothing.
    ASSERT_EQ(load(clump_file(3, {}, -3)), 1);
    EXPECT_EQ(edgra_next_clump, 0);
}

TEST_F(Clumps, TheUnitMatricesRunOutBeforeTheLastClumps)
{
    // 1023 unit matrices: three clumps of 256 fit, a fourth does not, and a
    // small one after it still does.
    std::vector<Clump> c(5);
    for (int i = 0; i < 4; i++)
        c[i].units = 256;
    c[4].units = 255;
    ASSERT_EQ(load(clump_file(3, c)), 1);
    EXPECT_EQ(KaWindGCount, 4);
    EXPECT_EQ(KaWindMtxIndex, 3 * 256 + 255);
    EXPECT_EQ(KaWindGroup[3].count, 255);
    EXPECT_EQ(KaWindGroup[3].mtxs, &KaWindMtxs[768]);
}

TEST_F(Clumps, TheLevelLoadScattersTwiceAndTheSecondReplacesTheFirst)
{
    Clump a;
    a.units = 50;
    a.radius = 1.0f;
    ASSERT_EQ(load(clump_file(3, {a})), 1);
    ASSERT_EQ(KaWindGCount, 1);
    kamtx_s first = KaWindMtxs[0];
    int seed = edqseed;
    edgraInitAllClumps();
    EXPECT_EQ(KaWindGCount, 1) << "the build starts by emptying the wind state";
    EXPECT_EQ(KaWindMtxIndex, 50);
    EXPECT_NE(edqseed, seed) << "the second scatter goes on with the sequence";
    EXPECT_NE(KaWindMtxs[0].m[12], first.m[12]);
}

TEST_F(Clumps, TheScatterDrawsAngleRadiusAndSizeInTurn)
{
    // From a seed of 0 the generator gives 1, 9422, 28919, then 12748,
    // 36957, 44666: an angle, a fraction of the radius and a size term per
    // unit. A unit at angle a and draw d lies at (sin a, cos a) d (d + 1.5)
    // from the centre, of size ((term - 16384) / 65536)^2 + 1.2 - 1.25 d.
    edqseed = 0;
    Clump k;
    k.units = 2;
    k.radius = 1.0f;
    k.wind = 1.0f;
    ASSERT_EQ(load(clump_file(3, {k})), 1);
    const float want[2][3] = {{1.0000227f, 3.2363218f, 1.0568734f}, {2.0938790f, 3.3975587f, 0.68133587f}};
    for (int u = 0; u < 2; u++) {
        SCOPED_TRACE(u);
        const float *m = KaWindMtxs[u].m;
        EXPECT_NEAR(m[12], want[u][0], 1e-5f);
        EXPECT_NEAR(m[14], want[u][1], 1e-5f);
        EXPECT_NEAR(m[KAWIND_VSCALE], want[u][2], 1e-5f);
    }
}

TEST_F(Clumps, UnitsSpreadFasterThanTheRadiusAndShrinkFarOut)
{
    // Each unit lies at d (d + 1.5) from the centre for a draw d within the
    // radius; its scale is 1.2 - 1.25 d plus a random term below 0.5625,
    // and never under 0.2.
    struct Case {
        float radius;
        bool all_floor;
    };
    for (const Case &c : {Case{0.0f, false}, Case{0.3f, false}, Case{3.0f, false}, Case{40.0f, false}}) {
        SCOPED_TRACE(c.radius);
        edgraClumpsReset();
        Clump k;
        k.units = 256;
        k.radius = c.radius;
        k.wind = 1.0f;
        ASSERT_EQ(load(clump_file(3, {k})), 1);
        int floor = 0;
        for (int u = 0; u < 256; u++) {
            const float *m = KaWindMtxs[u].m;
            float dx = m[12] - 1.0f, dz = m[14] - 3.0f;
            EXPECT_EQ(m[13], 2.0f);
            float dist = sqrtf(dx * dx + dz * dz);
            float d = (-1.5f + sqrtf(2.25f + 4.0f * dist)) * 0.5f;
            EXPECT_LE(d, c.radius * 1.0001f + 1e-6f);
            float scale = m[KAWIND_VSCALE];
            EXPECT_GE(scale, 0.2f);
            EXPECT_EQ(m[KAWIND_HEIGHT], scale) << "the sway height is the scale times a wind of 1";
            if (scale > 0.2f) {
                EXPECT_GE(scale, 1.2f - 1.25f * d - 1e-4f);
                EXPECT_LT(scale, 1.7625f - 1.25f * d + 1e-4f);
            }
            floor += scale == 0.2f;
        }
        if (c.radius == 0.0f) {
            EXPECT_EQ(floor, 0) << "units at the centre are at least 1.2";
        }
        if (c.radius == 40.0f) {
            EXPECT_GT(floor, 240) << "far-out units shrink to the floor";
        }
    }
}
