// The bug light: light areas from the marker spline's points on the rails,
// the lamp's and the firefly's fades and the light they add.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "game/bug.h"
#include "game/camera.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/main.h"
#include "game/spline.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "tests/game/deb3/debris_sinks.h"

// A marker point's x is its place along rail 0 (segment = whole part,
// fraction = the rest); a point with x below 0 lies on no rail.
void rail_of(kavec_s *p, RailPosition *out, int, int) __asm__("__wrap__Z8GetALONGP7kavec_sP12RailPositionii");
// Clearing the whole output first leaves any field not set below at zero. A point at x = 2.5 comes
// out as rail 0, segment 2, fraction 0.5.
void rail_of(kavec_s *p, RailPosition *out, int, int)
{
    *out = {};
    if (p->x < 0.0f) {
        out->iRAIL = -1;
        out->iALONG = -1;
        return;
    }
    out->iRAIL = 0;
    out->iALONG = (int16_t)p->x;
    out->fALONG = p->x - (float)(int)p->x;
}
// Joins segment and fraction into one number, so 3 and 0.9 compare as 3.9 and the order holds
// across segment borders.
static float place(int along, float f)
{
    return (float)along + f;
}
// The asm label gives this function the linker's wrap symbol for FurtherALONG, so calls sent to
// that symbol land here. Both rail arguments are ignored, which is enough while every valid
// position is on rail 0.
int further(int, int a, float fa, int, int b, float fb) __asm__("__wrap__Z12FurtherALONGiifiif");
int further(int, int a, float fa, int, int b, float fb)
{
    return place(a, fa) >= place(b, fb);
}
int behind(int, int a, float fa, int, int b, float fb) __asm__("__wrap__Z13FurtherBEHINDiifiif");
int behind(int, int a, float fa, int, int b, float fb)
{
    // Equal places count as behind here and as further above, so a position exactly on a marker
    // passes both tests.
    return place(a, fa) <= place(b, fb);
}

namespace {

// Room for eight markers; markers() does not check the count, so a test must not pass more.
kavec_s marker_points[8];
kagspline_s marker, path;
creature_s hero;

// Stores the pointer and copies no points, so the array must outlive every use of the spline.
void spline(kagspline_s *s, kavec_s *points, int count)
{
    s->len = (int16_t)count;
    s->ptsize = sizeof(kavec_s);
    s->pts = (char *)points;
}

struct Bug : ::testing::Test {
    void SetUp() override
    {
        om_stub_set_continue(true);
        KaTrigInit();
        sinks::clear();
        om_hz = 50;
        // The spline table is global, so an entry left by an earlier test could still be found by
        // its name.
        memset(SplTab, 0, sizeof SplTab);
        memset(&hero, 0, sizeof hero);
        hero.used = 1;
        hero.obj.scale = 1.0f;
        player = &hero;
        nRAILS = 1;
        Rail[0].type = 0;
        GemPath = 0;
        VEHICLECONTROL = 0;
        FRAME = 0;
        FRAMES = 1;
    }
    void TearDown() override
    {
        memset(SplTab, 0, sizeof SplTab);
        nRAILS = 0;
        player = nullptr;
    }
    // The spline must be in the table before InitBugAreas runs, as the areas are built from its
    // points.
    void markers(std::initializer_list<float> xs)
    {
        int i = 0;
        for (float x : xs)
            marker_points[i++] = {x, 0.0f, 0.0f};
        spline(&marker, marker_points, i);
        SplTab[0].spl = &marker;
        SplTab[0].name = "bug_light";
        InitBugAreas();
    }
};

TEST_F(Bug, ThreeMarkersMakeAClosedAreaAndAnOpenOne)
{
    // Markers pair up as start and end: area 0 runs from 2 to 4, and 7 has no partner, so area 1
    // stays open and still holds 90. Place 5 falls in the gap and gives -1.
    markers({2.0f, 4.0f, 7.0f});
    struct Case {
        float at;
        int area;
    } cases[] = {{1.0f, -1}, {2.5f, 0}, {3.9f, 0}, {5.0f, -1}, {7.5f, 1}, {90.0f, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(InBugArea(0, (int)c.at, c.at - (float)(int)c.at), c.area) << c.at;
    EXPECT_EQ(InBugArea(-1, 3, 0.0f), -1) << "a position on no rail";
}

TEST_F(Bug, AMarkerOnNoRailEndsTheSearchAtItsArea)
{
    // The pairs are 2 with 4, -1 with 9, and 11 alone. The third marker, index 2, lies on no rail,
    // so area 1 has no start.
    markers({2.0f, 4.0f, -1.0f, 9.0f, 11.0f});
    EXPECT_EQ(BugArea[2].rail, -1);
    EXPECT_EQ(InBugArea(0, 3, 0.0f), 0);
    EXPECT_EQ(InBugArea(0, 10, 0.0f), -1) << "area 1 has no start: area 2 is never tested";
}

TEST_F(Bug, TheLampOfLevel20LightsOnTheGemPathOrInAnAreaWhileRiding)
{
    markers({2.0f, 4.0f});
    Level = 20;
    struct Case {
        int gempath, vehicle;
        float along;
        bool lit;
    } cases[] = {
        {1, 0, 10.0f, true},  // the gem path lights it anywhere
        {0, 1, 3.0f, true},   // in an area, riding
        {0, 0, 3.0f, false},  // in an area, on foot
        {0, 1, 10.0f, false}, // outside
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.along);
        mechlight_fade = 0.0f;
        GemPath = c.gempath;
        VEHICLECONTROL = c.vehicle;
        hero.obj.RPos.iRAIL = 0;
        hero.obj.RPos.iALONG = (int16_t)c.along;
        hero.obj.RPos.fALONG = 0.0f;
        // A hundred updates let the fade settle at its end value, 2 or 0, before the check.
        for (int f = 0; f < 100; f++)
            UpdateBugLight(&hero);
        EXPECT_NEAR(bug_fade, c.lit ? 2.0f : 0.0f, 1e-4f);
    }
}

TEST_F(Bug, TheLightsFadeArgumentFollowsTheFade)
{
    struct Case {
        float fade;
        int frame, frames;
        bool added;
        int arg;
    } cases[] = {{2.0f, 0, 1, true, 0}, {1.0f, 1, 2, true, 64}, {1.0f, 0, 2, false, 0}, {0.0f, 0, 1, false, 0}};
    for (const Case &c : cases) {
        sinks::lights.clear();
        bug_fade = c.fade;
        FRAME = c.frame;
        FRAMES = c.frames;
        AddBugLight(&hero);
        // An assert, not an expect, because lights[0] is read below and must exist.
        ASSERT_EQ(sinks::lights.size(), c.added ? 1u : 0u) << c.fade;
        if (c.added) {
            EXPECT_EQ(sinks::lights[0].fade, c.arg);
        }
    }
}

// A firefly path of one point has no length: the firefly starts at its
// start instead of at 0 / 0.
TEST_F(Bug, AOnePointFireflyPathStartsAtRatioZero)
{
    // With all three points the path is 10 long and the hero at x = 5 is halfway, hence 0.5.
    static kavec_s points[3] = {{0.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}};
    struct Case {
        int count;
        float expected;
    } cases[] = {{1, 0.0f}, {3, 0.5f}};
    for (const Case &c : cases) {
        spline(&path, points, c.count);
        SplTab[1].spl = &path;
        SplTab[1].name = "firefly";
        hero.obj.pos = {5.0f, 0.0f, 0.0f};
        // A value neither case expects, so a pass shows that ResetBug wrote the ratio.
        bug_splratio = 0.75f;
        ResetBug();
        EXPECT_FALSE(isnan(bug_splratio));
        EXPECT_FLOAT_EQ(bug_splratio, c.expected);
        Level = 27;
        UpdateBugLight(&hero);
        EXPECT_FALSE(isnan(bug_pos.x)) << c.count;
    }
}

} // namespace
