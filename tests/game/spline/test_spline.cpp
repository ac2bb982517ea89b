// Spline and ground-line geometry against numpy (spline_ref.py beside this
// file), its exact answers at knots and ends, its 16.16 steps along a segment
// and its whole-unit ties between near points, its guards on splines without
// points and edges of no length, and the spline table bound by name, level
// and point count from a hand-made GSC scene.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "game/main.h"
#include "game/spline.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "port/assets/om_gscn.h"
#include "port/host/om_stubs.h"
#include "tests/ka3d/kagscn/gsc_builder.h"
#include "tests/port/assets/console_image.h"
#include "tests/support/om_test_ref.h"

namespace {

// A spline over its own points; stride floats from one point to the next
// (3, or more to carry data after each position).
struct spline_fixture_s {
    std::vector<float> data;
    kagspline_s s = {};
    spline_fixture_s(std::initializer_list<kavec_s> pts, int stride = 3)
    {
        for (const kavec_s &p : pts) {
            data.insert(data.end(), {p.x, p.y, p.z});
            data.resize(data.size() + (size_t)(stride - 3), -999.0f);
        }
        s.len = (int16_t)pts.size();
        s.ptsize = (int16_t)(stride * 4);
        s.pts = (char *)data.data();
    }
};

void put_points(std::ostream &o, const kagspline_s &s)
{
    o << ' ' << s.len;
    for (int k = 0; k < s.len; k++) {
        kavec_s p = SplinePointAt(&s, k);
        o << ' ' << p.x << ' ' << p.y << ' ' << p.z;
    }
}

// The numpy answers to the cases, one line of numbers each.
std::vector<std::vector<double>> reference(const std::string &cases)
{
    return om_test_reference(OM_SOURCE_DIR "/tests/game/spline/spline_ref.py", cases);
}

// The distance between two 16-bit angles, the short way round.
int angle_gap(int a, double b)
{
    double d = fmod(fabs((double)(uint16_t)a - b), 65536.0);
    return (int)lround(d > 32768.0 ? 65536.0 - d : d);
}

// The engine's angle table cuts a tangent down to a step of 1/512: a heading
// is up to 1/512 radian (20.4 units) short of the exact one.
constexpr int ANGLE_UNITS = 21;

class SplineGeometry : public ::testing::Test {
protected:
    void SetUp() override { KaTrigInit(); }
};

TEST_F(SplineGeometry, AgreesWithNumpy)
{
    // A climbing path whose heading turns through the half turn (the
    // interpolated heading must take the short way), a flat square loop, a
    // two-point line and a path whose points carry extra data after x, y, z.
    spline_fixture_s climb({{0, 0, 0}, {3, 1, 4}, {-2, 3, 9}, {-6, 4, 7}, {-9, 6, -1}});
    spline_fixture_s loop({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}});
    spline_fixture_s line({{-5, 2, -5}, {5, -2, 5}});
    spline_fixture_s wide({{1, 0, 1}, {4, 2, -3}, {8, -1, -2}, {9, 5, 6}}, 5);
    const kagspline_s *splines[] = {&climb.s, &loop.s, &line.s, &wide.s};
    const float fractions[] = {0.0f, 0.1f, 0.37f, 0.5f, 0.66f, 0.93f, 1.0f};
    const kavec_s probes[] = {{2, 0, 3}, {-7, 5, 2}, {9.5f, 0, 9.0f}, {20, 1, -20}};
    struct line_case_s {
        kavec_s p, a, b;
    } lines[] = {
        {{3, 0, 4}, {0, 0, 0}, {10, 0, 0}},    // beside a line along x
        {{-2, 0, 1}, {0, 0, 0}, {0, 0, 10}},   // behind a along z
        {{7, 0, 13}, {1, 0, 2}, {4, 0, 6}},    // beyond b
        {{2, 0, -3}, {-4, 0, 5}, {6, 0, -1}},  // across a slanted line
        {{-8, 0, -8}, {-1, 0, -9}, {-9, 0, 1}},
    };
    struct edges_case_s {
        kavec_s p, a1, b1, a2, b2;
    } edges[] = {
        {{2, 0, 5}, {0, 0, 0}, {0, 0, 10}, {8, 0, 0}, {8, 0, 10}},  // between two parallel edges
        {{3, 0, 1}, {0, 0, 0}, {10, 0, 2}, {0, 0, 6}, {10, 0, 9}},  // between two slanted edges
    };
    struct cross_case_s {
        float x0, z0, x1, z1, ex, ez, gx, gz;
    } crossings[] = {
        {5, -1, 5, 1, 0, 0, 10, 0},    // through the segment from its non-negative side
        {5, 1, 5, -1, 0, 0, 10, 0},    // the other way: from its negative side
        {15, -1, 15, 1, 0, 0, 10, 0},  // across the line beyond G
        {-3, -1, -3, 2, 0, 0, 10, 0},  // across the line before E
        {2, -1, 8, -3, 0, 0, 10, 0},   // staying on one side
        {1, 1, 2, 2, 0, 0, 10, 0},     // staying on the other
        {-1, 3, 3, 1, 0, 0, 4, 4},     // through a slanted segment
        {6, 7, 8, 5, 0, 0, 4, 4},      // across a slanted line beyond G
        {5, 0, 5, 1, 0, 0, 10, 0},     // starting on the line counts
        {5, -1, 5, 0, 0, 0, 10, 0},    // ending on it does not
        {0, -1, 0, 1, 0, 0, 10, 0},    // through E itself
        {10, -1, 10, 1, 0, 0, 10, 0},  // through G itself
    };

    std::ostringstream cases;
    cases.precision(9);
    for (const kagspline_s *s : splines) {
        for (float t : fractions) {
            cases << "along";
            put_points(cases, *s);
            cases << ' ' << t << '\n';
        }
        for (const kavec_s &q : probes) {
            cases << "near " << q.x << ' ' << q.y << ' ' << q.z;
            put_points(cases, *s);
            cases << '\n';
        }
        cases << "length";
        put_points(cases, *s);
        cases << '\n';
        for (int i = 0; i < s->len; i++) {
            cases << "angle";
            put_points(cases, *s);
            cases << ' ' << i << '\n';
        }
    }
    for (const line_case_s &l : lines)
        cases << "line " << l.p.x << ' ' << l.p.z << ' ' << l.a.x << ' ' << l.a.z << ' ' << l.b.x << ' ' << l.b.z
              << '\n';
    for (const edges_case_s &e : edges)
        cases << "edges " << e.p.x << ' ' << e.p.z << ' ' << e.a1.x << ' ' << e.a1.z << ' ' << e.b1.x << ' ' << e.b1.z
              << ' ' << e.a2.x << ' ' << e.a2.z << ' ' << e.b2.x << ' ' << e.b2.z << '\n';
    for (const cross_case_s &c : crossings)
        cases << "cross " << c.x0 << ' ' << c.z0 << ' ' << c.x1 << ' ' << c.z1 << ' ' << c.ex << ' ' << c.ez << ' '
              << c.gx << ' ' << c.gz << '\n';

    std::vector<std::vector<double>> want = reference(cases.str());
    size_t at = 0;
    auto next = [&](size_t n) -> const std::vector<double> & {
        static const std::vector<double> none(8, NAN);
        if (at >= want.size() || want[at].size() != n) {
            ADD_FAILURE() << "reference line " << at << " missing or short";
            at++;
            return none;
        }
        return want[at++];
    };
    for (const kagspline_s *s : splines) {
        float size = SplineDistance((kagspline_s *)s);
        for (float t : fractions) {
            const std::vector<double> &r = next(5);
            kavec_s pos;
            int16_t yaw, pitch;
            PointAlongSpline((kagspline_s *)s, t, &pos, &yaw, &pitch);
            SCOPED_TRACE(testing::Message() << s->len << " points, t " << t);
            EXPECT_NEAR(pos.x, r[0], 1e-4 * size);
            EXPECT_NEAR(pos.y, r[1], 1e-4 * size);
            EXPECT_NEAR(pos.z, r[2], 1e-4 * size);
            EXPECT_LE(angle_gap(yaw, r[3]), ANGLE_UNITS) << "yaw " << yaw << " against " << r[3];
            EXPECT_LE(angle_gap(pitch, r[4]), ANGLE_UNITS) << "pitch " << pitch << " against " << r[4];
        }
        for (const kavec_s &q : probes)
            EXPECT_EQ(NearestSplinePoint(&q, (kagspline_s *)s), (int)next(1)[0]) << q.x << ' ' << q.z;
        EXPECT_NEAR(size, next(1)[0], 1e-5 * size);
        for (int i = 0; i < s->len; i++) {
            const std::vector<double> &r = next(2);
            EXPECT_LE(angle_gap(SplinePointAngle((kagspline_s *)s, i), r[0]), ANGLE_UNITS) << s->len << ' ' << i;
            EXPECT_LE(angle_gap(SplinePointTilt((kagspline_s *)s, i), r[1]), ANGLE_UNITS) << s->len << ' ' << i;
        }
    }
    for (const line_case_s &l : lines) {
        const std::vector<double> &r = next(2);
        // The line's direction comes from the angle table: about a
        // thousandth of a radian.
        float reach = hypotf(l.p.x - l.a.x, l.p.z - l.a.z) + 1.0f;
        EXPECT_NEAR(DistanceToLine(&l.p, &l.a, &l.b), r[0], 2e-3 * reach) << l.p.x << ' ' << l.p.z;
        EXPECT_NEAR(RatioAlongLine(&l.p, &l.a, &l.b), r[1], 2e-3) << l.p.x << ' ' << l.p.z;
    }
    for (const edges_case_s &e : edges)
        EXPECT_NEAR(RatioBetweenEdges(&e.p, &e.a1, &e.b1, &e.a2, &e.b2), next(1)[0], 2e-3) << e.p.x << ' ' << e.p.z;
    for (const cross_case_s &c : crossings)
        EXPECT_EQ(LineCrossed(c.x0, c.z0, c.x1, c.z1, c.ex, c.ez, c.gx, c.gz), (int)next(1)[0])
            << c.x0 << ',' << c.z0 << " -> " << c.x1 << ',' << c.z1;
    EXPECT_EQ(at, want.size());
}

TEST_F(SplineGeometry, KnotsAndEndsAreExactPoints)
{
    spline_fixture_s three({{1.1f, 2.2f, 3.3f}, {4.7f, -5.3f, 6.1f}, {-7.9f, 8.3f, -9.7f}}, 4);
    struct row_s {
        float t;
        int knot;
    } rows[] = {{0.0f, 0}, {0.5f, 1}, {1.0f, 2}, {-3.0f, 0}, {7.0f, 2}, {NAN, 0}};
    for (const row_s &r : rows) {
        kavec_s pos, want = SplinePointAt(&three.s, r.knot);
        int16_t yaw = 99, pitch = 99;
        iTEMP = -1;
        PointAlongSpline(&three.s, r.t, &pos, &yaw, &pitch);
        EXPECT_EQ(memcmp(&pos, &want, sizeof pos), 0) << "t " << r.t << ": " << pos.x << ' ' << pos.y << ' ' << pos.z;
        EXPECT_EQ(iTEMP, r.knot) << r.t;
        EXPECT_EQ(yaw, SplinePointAngle(&three.s, r.knot)) << r.t;
        EXPECT_EQ(pitch, SplinePointTilt(&three.s, r.knot)) << r.t;
    }
}

// The position moves in 16.16 steps of the segment: a fraction between two
// steps is cut down to the one below, whatever the segment's length.
TEST_F(SplineGeometry, FractionsFallOnTheFixedPointGrid)
{
    spline_fixture_s ruler({{0, 0, 0}, {65536, 0, 0}, {131072, 0, 0}});
    struct row_s {
        float t, x;
        int segment;
    } rows[] = {{0.15f, 19660, 0}, {0.125f, 16384, 0}, {0.4999999f, 65535, 0}, {0.75f, 98304, 1}, {0.9f, 117964, 1}};
    for (const row_s &r : rows) {
        kavec_s pos;
        PointAlongSpline(&ruler.s, r.t, &pos, nullptr, nullptr);
        EXPECT_EQ(pos.x, r.x) << "t " << r.t;
        EXPECT_EQ(iTEMP, r.segment) << "t " << r.t;
    }
}

// Across a line the cosine is the table's sine at a quarter turn less the
// line's heading; the table is not exactly even about the quarter turn, so
// reading it a quarter turn past the heading lands a bit or two off.
TEST_F(SplineGeometry, DistanceAcrossALineReadsTheCosineBeforeTheQuarterTurn)
{
    const kavec_s a = {3, 0, -2};
    const float heads[][2] = {{-301, 77}, {5, -9}, {7, 3}, {7, 4}};
    for (const auto &d : heads) {
        const kavec_s b = {a.x + d[0], 0, a.z + d[1]}, p = {a.x + 1, 0, a.z};
        int angle = KaAtan2D(d[0], d[1]);
        float want = fabsf(KaSin(0x4000 - angle));
        ASSERT_NE(want, fabsf(KaSin(angle + 0x4000))) << "heading " << angle << " shows no difference";
        EXPECT_EQ(DistanceToLine(&p, &a, &b), want) << "heading " << angle;
    }
}

// Squared distances are compared in whole units: a later point less than one
// squared unit nearer does not win over an earlier one.
TEST_F(SplineGeometry, NearestPointComparesWholeSquaredUnits)
{
    const kavec_s probe = {0, 0, 0};
    struct row_s {
        const char *what;
        float near1, near2;
        int want;
    } rows[] = {
        {"4.84 and 4.2 tie at 4: the first wins", 2.2f, 2.05f, 1},
        {"5.29 and 4.2: the second is a whole unit nearer", 2.3f, 2.05f, 2},
        {"4.2 and 4.84: the first is nearer anyway", 2.05f, 2.2f, 1},
    };
    for (const row_s &r : rows) {
        spline_fixture_s s({{9, 0, 0}, {r.near1, 0, 0}, {0, r.near2, 0}});
        EXPECT_EQ(NearestSplinePoint(&probe, &s.s), r.want) << r.what;
    }
}

TEST_F(SplineGeometry, PathsWithoutPointsOrLengthAnswerWithoutDividing)
{
    spline_fixture_s empty({});
    spline_fixture_s one({{4, 5, 6}});
    spline_fixture_s still({{2, 0, 2}, {2, 0, 2}, {2, 0, 2}});
    spline_fixture_s stutter({{0, 0, 0}, {0, 0, 0}, {6, 0, 8}, {6, 0, 8}});

    // No spline and no points: nothing to place, the angles cleared.
    for (kagspline_s *s : {(kagspline_s *)nullptr, &empty.s}) {
        kavec_s pos = {7, 7, 7};
        int16_t yaw = 5, pitch = 5;
        PointAlongSpline(s, 0.5f, &pos, &yaw, &pitch);
        EXPECT_EQ(pos.x, 7.0f);
        EXPECT_EQ(yaw, 0);
        EXPECT_EQ(pitch, 0);
        kavec_s q = {0, 0, 0};
        EXPECT_EQ(NearestSplinePoint(&q, s), -1);
        EXPECT_EQ(SplineDistance(s), 0.0f);
        EXPECT_EQ(SplinePointAngle(s, 0), 0);
        EXPECT_EQ(SplinePointTilt(s, 0), 0);
    }
    // One point: every fraction is that point, with no heading.
    kavec_s pos;
    int16_t yaw = 5, pitch = 5;
    PointAlongSpline(&one.s, 0.75f, &pos, &yaw, &pitch);
    EXPECT_EQ(pos.x, 4.0f);
    EXPECT_EQ(pos.z, 6.0f);
    EXPECT_EQ(yaw, 0);
    EXPECT_EQ(pitch, 0);
    EXPECT_EQ(SplineDistance(&one.s), 0.0f);
    // Points on top of each other.
    for (kagspline_s *s : {&still.s, &stutter.s})
        for (float t : {0.0f, 0.2f, 0.5f, 0.9f}) {
            PointAlongSpline(s, t, &pos, &yaw, &pitch);
            EXPECT_TRUE(isfinite(pos.x) && isfinite(pos.y) && isfinite(pos.z)) << s->len << ' ' << t;
        }
    EXPECT_EQ(SplineDistance(&still.s), 0.0f);
    EXPECT_NEAR(SplineDistance(&stutter.s), 10.0f, 1e-5f);
    PointAlongSpline(&stutter.s, 0.5f, &pos, &yaw, &pitch);
    EXPECT_NEAR(pos.x, 3.0f, 1e-4f) << "the middle of the one edge with a length";

    // A line through one point: a distance and a ratio, no division.
    kavec_s a = {1, 0, 1}, p = {4, 0, 5};
    float d = DistanceToLine(&p, &a, &a);
    float r = RatioAlongLine(&p, &a, &a);
    EXPECT_TRUE(isfinite(d)) << d;
    EXPECT_TRUE(r == 0.0f || r == 1.0f) << r;
    EXPECT_EQ(RatioAlongLine(&a, &a, &a), 0.0f);
    // A point on both edges is taken as on the first.
    kavec_s b1 = {10, 0, 1}, a2 = {1, 0, -4}, b2 = {1, 0, 8};
    EXPECT_EQ(RatioBetweenEdges(&a, &a, &b1, &a2, &b2), 0.0f);
    // And a move of no length crosses nothing.
    EXPECT_EQ(LineCrossed(5, 0, 5, 0, 0, 0, 10, 0), 0);
}

// ---- the table bound from the level scene -----------------------------------

using namespace gsc_builder;

std::vector<float> points(int n)
{
    std::vector<float> v;
    for (int i = 0; i < n; i++)
        v.insert(v.end(), {(float)i, 0.0f, (float)(2 * i)});
    return v;
}

class SplineTable : public console_image::LoaderTest {
protected:
    kagscn_s *saved = world_scene[0];
    int level = Level;
    uint64_t lbit = LBIT;
    void SetUp() override
    {
        LoaderTest::SetUp();
        om_heap_services.side_free = om_gscn_side_free;
        om_stub_set_continue(true);
    }
    void TearDown() override
    {
        world_scene[0] = saved;
        Level = level;
        LBIT = lbit;
    }
    kagscn_s *load(const std::string &bytes)
    {
        kafile_host0::file("level.gsc", bytes);
        void *cursor = start();
        return KaGScnRead(&cursor, end(), "level.gsc");
    }
    void bind(int lv)
    {
        Level = lv;
        LBIT = (uint64_t)1 << lv;
        InitSplineTable();
    }
};

TEST_F(SplineTable, RowsBindByNameOnTheirLevelsWithinTheirPointCounts)
{
    kagscn_s *scene = load(gsc(splineset({
        {"START_Finish", points(1)}, // any case
        {"plopcam", points(3)},      // one more than its most
        {"earth_hub", points(18)},   // one fewer than its fewest
        {"water_hub", points(20)},   // one more than its most
        {"fire_hub", points(19)},
        {"camspline", points(0)},    // no bounds: even no points
        {"gempath_inplat", points(30)},
        {"mine_left_03", points(4)},
        {"mine_right_15", points(3)},
        {"driver_01", points(5)},
    })));
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->numsplines, 10);
    world_scene[0] = scene;
    const kagspline_s *sp = scene->splines;
    struct row_s {
        int level;
        std::vector<std::pair<int, const kagspline_s *>> rows; // table row, spline bound
    } rows[] = {
        {37,
         {{0, &sp[0]}, {1, nullptr}, {2, nullptr}, {3, nullptr}, {4, &sp[4]}, {12, &sp[5]}, {61, &sp[6]},
          {13, nullptr}, {14, nullptr}, {29 + 3, nullptr}}},
        {4, {{0, &sp[0]}, {4, nullptr}, {29 + 3, &sp[7]}, {45 + 15, nullptr}, {14, nullptr}}},
        {28, {{29 + 3, &sp[7]}, {61, &sp[6]}}},
        {3, {{14, &sp[9]}, {15, nullptr}, {29 + 3, nullptr}, {12, &sp[5]}}},
    };
    for (const row_s &r : rows) {
        bind(r.level);
        for (auto [row, want] : r.rows)
            EXPECT_EQ(SplTab[row].spl, want) << "level " << r.level << " row " << row << " " << SplTab[row].name;
    }
    // Without a level scene nothing stays bound from the last level.
    world_scene[0] = nullptr;
    bind(3);
    for (const spltab_s &row : SplTab)
        EXPECT_EQ(row.spl, nullptr) << row.name;
}

} // namespace
