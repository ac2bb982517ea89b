// The camera rails: which strips make a rail, the strip search against
// shapely's answers on an uneven straight strip and on a spiral whose turns
// lie above one another, the area test, walking along a rail, the ordering
// of rail positions across routes and the route filter of the player's
// search.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/camera/camera_fixture.h"
#include "tests/support/om_test_python.h"

using namespace camera_test;

namespace {

std::vector<kavec_s> read_points(std::istringstream &in)
{
    std::vector<kavec_s> v;
    kavec_s p;
    while (in >> p.x >> p.y >> p.z)
        v.push_back(p);
    return v;
}

} // namespace

TEST(Rails, StripSearchAndAreasAgreeWithShapely)
{
    std::string cases = om_test::python_oracle("tests/game/camera/strip_oracle.py");
    ASSERT_FALSE(cases.empty()) << "tests/game/camera/strip_oracle.py failed (python3-shapely missing?)";
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        state_s s(hz);
        std::istringstream in(cases);
        std::string line, rail;
        world_s *w = nullptr;
        std::vector<world_s *> worlds;
        std::vector<kavec_s> left, mid;
        kagspline_s area{};
        std::vector<kavec_s> area_pts;
        int points = 0, hits = 0, areas_in = 0;
        while (std::getline(in, line)) {
            std::istringstream l(line);
            std::string tag;
            l >> tag;
            if (tag == "rail") {
                l >> rail;
                w = new world_s;
                worlds.push_back(w);
            } else if (tag == "L") {
                left = read_points(l);
            } else if (tag == "M") {
                mid = read_points(l);
            } else if (tag == "R") {
                w->rail("00", left, mid, read_points(l));
                w->install();
                ASSERT_EQ(nRAILS, 1);
                ASSERT_EQ(Rail[0].segments, (int)mid.size() - 1);
            } else if (tag == "point") {
                kavec_s p;
                int hint, seg;
                l >> p.x >> p.y >> p.z >> hint >> seg;
                RailPosition r;
                memset(&r, 0x5a, sizeof r);
                BestRailPosition(&p, &r, 0, hint);
                EXPECT_EQ(r.iALONG, seg) << rail << " (" << p.x << ", " << p.y << ", " << p.z << ") hint " << hint;
                EXPECT_EQ(r.iRAIL, seg < 0 ? -1 : 0);
                EXPECT_EQ(temp_iALONG, seg);
                if (seg >= 0) {
                    EXPECT_EQ(r.iNEXT, seg + 1);
                    EXPECT_GE(r.fALONG, 0.0f);
                    EXPECT_LE(r.fALONG, 1.0f);
                    EXPECT_GE(r.fACROSS, 0.0f);
                    EXPECT_LE(r.fACROSS, 1.0f);
                    hits++;
                }
                points++;
            } else if (tag == "area") {
                int n;
                l >> n;
                area_pts.clear();
                float x, z;
                while (l >> x >> z)
                    area_pts.push_back({x, 0.0f, z});
                ASSERT_EQ((int)area_pts.size(), n);
                area = kagspline_s{};
                area.len = (int16_t)n;
                area.ptsize = (int16_t)sizeof(kavec_s);
                area.pts = (char *)area_pts.data();
            } else if (tag == "apoint") {
                kavec_s p{};
                int want;
                l >> p.x >> p.z >> want;
                EXPECT_EQ(InSplineArea(&p, &area), want) << "(" << p.x << ", " << p.z << ")";
                areas_in += want;
            }
        }
        // The oracle's cases reach both answers of each test.
        EXPECT_GT(hits, 200);
        EXPECT_GT(points - hits, 200);
        EXPECT_GT(areas_in, 50);
        world_scene[0] = nullptr;
        for (world_s *x : worlds)
            delete x;
    }
}

// Which slots hold a rail: the strips must match the camera spline point for
// point; a missing slot keeps its place.
TEST(Rails, ARailNeedsThreeStripSplinesOfOneLength)
{
    state_s s;
    world_s w;
    w.straight("00", 4);
    std::vector<kavec_s> l, m, r;
    for (int k = 0; k <= 4; k++) {
        m.push_back({10.0f, 0.0f, (float)k});
        r.push_back({12.0f, 0.0f, (float)k});
        if (k < 4)
            l.push_back({8.0f, 0.0f, (float)k});
    }
    w.rail("01", l, m, r); // left one point short
    w.straight("02", 6, 20.0f);
    w.add("weecam_mid_03", {{0, 0, 0}});  // one point: no segment
    w.add("weecam_left_03", {{0, 0, 0}});
    w.add("weecam_right_03", {{0, 0, 0}});
    w.straight("bonus", 2, 30.0f);
    w.straight("DEATH", 2, 40.0f); // names are found whatever their case
    w.straight("gem", 2, 50.0f);
    w.add("weeplat_in_bonus", {{0, 0, 0}, {3, 0, 4}});
    w.add("weeplat_out_gem", {{0, 0, 0}, {0, 0, 2}, {0, 6, 2}});
    w.add("weecam_in_bonus", {{0, 0, 0}, {1, 0, 0}});
    w.install();
    EXPECT_EQ(nRAILS, 5);
    struct want_s {
        int type, segments;
        float in_len, out_len;
    } want[CAMERA_RAILS] = {{0, 4, 25, 25}, {RAIL_NONE, 0, 25, 25}, {0, 6, 25, 25}, {RAIL_NONE, 0, 25, 25},
                            {RAIL_NONE, 0, 25, 25}, {1, 2, 5, 25}, {2, 2, 25, 25}, {3, 2, 25, 8}};
    for (int i = 0; i < CAMERA_RAILS; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Rail[i].type, want[i].type);
        EXPECT_EQ(Rail[i].closed, 0);
        if (want[i].type == RAIL_NONE)
            continue;
        EXPECT_EQ(Rail[i].segments, want[i].segments);
        EXPECT_FLOAT_EQ(Rail[i].inplat_len, want[i].in_len);
        EXPECT_FLOAT_EQ(Rail[i].outplat_len, want[i].out_len);
    }
    EXPECT_EQ(Rail[5].pINCAM, w.find("weecam_in_bonus"));
    // A point on the short-sided strip finds no rail.
    kavec_s p = {10.0f, 0.0f, 1.5f};
    RailPosition rp;
    EXPECT_EQ(ComplexRailPosition(&p, -1, -1, &rp, 0), -1);
    EXPECT_EQ(rp.iRAIL, -1);
    EXPECT_EQ(temp_best_cRPos, nullptr);
    EXPECT_EQ(temp_cRPosCOUNT, 0);

    // Without a world scene no slot is a rail, and the queries answer none.
    world_scene[0] = nullptr;
    InitRails();
    EXPECT_EQ(nRAILS, 0);
    for (const rail_s &rl : Rail)
        EXPECT_EQ(rl.type, RAIL_NONE);
    temp_iRAIL = temp_iALONG = 7;
    GetALONG(&p, nullptr, -1, -1);
    EXPECT_EQ(temp_iRAIL, -1);
    EXPECT_EQ(temp_iALONG, -1);
}

// Hints and the tie rule on two strips laid one above the other, and hints
// that name no segment of the rail.
TEST(Rails, HintsTiesAndHeightsChooseAmongOverlappingSegments)
{
    state_s s;
    world_s w;
    // Segments 0 to 3 at height 0 from z = 0 to 4, then 4 to 7 coming back
    // over them at height 3 from z = 4 to 0 (the strip turned over, so its
    // sides swap to keep the inside on the left of each edge).
    std::vector<kavec_s> l, m, r;
    for (int k = 0; k <= 4; k++) {
        l.push_back({-2.0f, 0.0f, (float)k});
        r.push_back({2.0f, 0.0f, (float)k});
    }
    for (int k = 3; k >= 0; k--) {
        l.push_back({2.0f, 3.0f, (float)k});
        r.push_back({-2.0f, 3.0f, (float)k});
    }
    for (size_t k = 0; k < l.size(); k++)
        m.push_back({0.0f, 6.0f, (float)k});
    w.rail("00", l, m, r);
    w.install();
    ASSERT_EQ(Rail[0].segments, 8);
    struct row_s {
        const char *what;
        kavec_s p;
        int hint, seg;
    } rows[] = {
        {"nearer the lower strip", {0.5f, 0.4f, 1.5f}, -1, 1},
        {"nearer the upper strip", {0.5f, 2.6f, 1.5f}, -1, 6},
        // 1.5 above one and 1.5 below the other: 1 and 1 after truncation.
        {"equal whole units: the first found", {0.5f, 1.5f, 1.5f}, -1, 6},
        {"0.9 and 2.1 away: 0 against 2", {0.5f, 0.9f, 1.5f}, -1, 1},
        {"1.4 and 1.6 away: 1 and 1, the first found", {0.5f, 1.4f, 1.5f}, -1, 6},
        {"a hint takes the first inside from it", {0.5f, 2.9f, 1.5f}, 1, 1},
        {"a hint beside it searches on", {0.5f, 0.1f, 1.5f}, 5, 6},
        {"a hint past the last segment is no hint", {0.5f, 0.1f, 1.5f}, 8, 1},
        {"a hint far past the points is no hint", {0.5f, 2.9f, 1.5f}, 3000, 6},
        {"a negative hint is no hint", {0.5f, 0.1f, 1.5f}, -5, 1},
        // Four segments hold it: 5 first (2 away), then 2 (0 away) beats the rest.
        {"on a shared cross line, the first found of the nearest", {0.0f, 0.2f, 2.0f}, -1, 2},
        {"on the strip's edge", {2.0f, 0.0f, 0.5f}, -1, 0},
        {"just off the edge", {2.001f, 0.0f, 0.5f}, -1, -1},
        {"not a number", {NAN, 0.0f, 0.5f}, -1, -1},
    };
    for (int hz : {50, 60}) {
        om_hz = hz;
        for (const row_s &row : rows) {
            SCOPED_TRACE(row.what);
            kavec_s p = row.p;
            RailPosition out;
            BestRailPosition(&p, &out, 0, row.hint);
            EXPECT_EQ(out.iALONG, row.seg);
            RailPosition c;
            EXPECT_EQ(ComplexRailPosition(&p, 0, row.hint, &c, 0), row.seg);
            EXPECT_EQ(temp_cRPosCOUNT, row.seg < 0 ? 0 : 1);
        }
    }
    // The hint's segment is the hint rail's alone: the next rail searches
    // its whole strip for the nearest height.
    w.rail("01", l, m, r);
    w.install();
    kavec_s p = {0.5f, 2.9f, 1.5f};
    RailPosition c;
    ComplexRailPosition(&p, 0, 1, &c, 0);
    ASSERT_EQ(temp_cRPosCOUNT, 2);
    EXPECT_EQ(temp_cRPos[0].iALONG, 1);
    EXPECT_EQ(temp_cRPos[1].iALONG, 6);
    EXPECT_EQ(c.iRAIL, 1);
}

// The derived fields: the camera spline point, the rail's heading, and where
// the camera spline lies against the strip.
TEST(Rails, CameraSideAndHeadingsOfAPosition)
{
    state_s s;
    struct row_s {
        const char *what;
        float cx, cz; // the camera point's offset from the strip's centre
        int camside;
    } rows[] = {
        {"behind", 0.0f, -5.0f, 1},
        {"ahead", 0.0f, 5.0f, 2},
        {"to the right", 5.0f, 0.0f, 4},
        {"to the left", -5.0f, 0.0f, 8},
        {"behind and to the side", 3.0f, -3.0f, 0},
        {"ahead and a little aside", 2.5f, 5.0f, 2},
        {"to the right and a little behind", 5.0f, -2.0f, 4},
        {"on the centre line itself", 0.0f, 0.0f, 0},
    };
    for (const row_s &row : rows) {
        SCOPED_TRACE(row.what);
        world_s w;
        w.straight("00", 4, 0.0f, 2.0f, 0.0f, 0.0f, 1.0f);
        for (kavec_s &v : w.splines[1].pts) {
            v.x += row.cx;
            v.z += row.cz;
        }
        w.install();
        kavec_s p = {0.5f, 0.0f, 2.25f};
        RailPosition r;
        BestRailPosition(&p, &r, 0, -1);
        ASSERT_EQ(r.iALONG, 2);
        EXPECT_FLOAT_EQ(r.fALONG, 0.25f);
        EXPECT_FLOAT_EQ(r.fACROSS, 0.625f);
        EXPECT_EQ(r.railangle, 0) << "along +z";
        EXPECT_EQ(r.camside, row.camside);
        EXPECT_FLOAT_EQ(r.pos.x, row.cx);
        EXPECT_FLOAT_EQ(r.pos.z, 2.25f + row.cz);
        EXPECT_EQ(r.vertical, 0);
        // Any output may be left out.
        RailInfo(&r, nullptr, nullptr, nullptr, nullptr);
        uint16_t camangle = 1;
        RailInfo(&r, nullptr, nullptr, &camangle, nullptr);
        EXPECT_EQ(camangle, r.camangle);
    }
    // A rail along +x heads a quarter turn.
    world_s w;
    std::vector<kavec_s> l, m, r;
    for (int k = 0; k <= 2; k++) {
        l.push_back({(float)k, 0.0f, 2.0f});
        m.push_back({(float)k - 5.0f, 0.0f, 0.0f});
        r.push_back({(float)k, 0.0f, -2.0f});
    }
    w.rail("00", l, m, r);
    w.install();
    kavec_s p = {1.5f, 0.0f, 0.0f};
    RailPosition rp;
    BestRailPosition(&p, &rp, 0, -1);
    ASSERT_EQ(rp.iALONG, 1);
    EXPECT_EQ(rp.railangle, 0x4000);
    EXPECT_EQ(rp.camside, 1);
    EXPECT_EQ(rp.camangle, 0x4000);

    // A strip that fans out: the heading turns from the first cross line's
    // to the second's along the segment.
    world_s fan;
    fan.rail("00", {{-2, 0, 0}, {-2, 0, 4}}, {{0, 0, -5}, {0, 0, -1}}, {{2, 0, 0}, {2, 0, 2}});
    fan.install();
    kavec_s q = {0.0f, 0.0f, 1.5f};
    BestRailPosition(&q, &rp, 0, -1);
    ASSERT_EQ(rp.iALONG, 0);
    int turn = KaAtan2D(4.0f, -2.0f) - 0x4000;
    EXPECT_GT(rp.fALONG, 0.4f);
    EXPECT_LT(rp.fALONG, 0.6f);
    EXPECT_EQ(rp.railangle, (int)(turn * rp.fALONG));
}

// A strip piece standing upright (cross lines k + 1 and k + 2 at the same
// ground place) marks the position before it vertical.
TEST(Rails, AnUprightPieceIsVertical)
{
    state_s s;
    world_s w;
    std::vector<kavec_s> l = {{-2, 0, 0}, {-2, 0, 2}, {-2, 3, 2}, {-2, 3, 4}, {-2, 3, 6}};
    std::vector<kavec_s> r = {{2, 0, 0}, {2, 0, 2}, {2, 3, 2}, {2, 3, 4}, {2, 3, 6}};
    std::vector<kavec_s> m = {{0, 1, -3}, {0, 1, -1}, {0, 4, -1}, {0, 4, 1}, {0, 4, 3}};
    w.rail("00", l, m, r);
    w.install();
    struct row_s {
        kavec_s p;
        int seg, vertical;
    } rows[] = {{{0, 0, 1}, 0, 1}, {{0, 3, 3}, 2, 0}, {{0, 3, 5}, 3, 0}};
    for (const row_s &row : rows) {
        kavec_s p = row.p;
        RailPosition out;
        BestRailPosition(&p, &out, 0, -1);
        EXPECT_EQ(out.iALONG, row.seg);
        EXPECT_EQ(out.vertical, row.vertical) << row.seg;
    }
    // Both edges must stand upright, and the rail's last piece never counts.
    struct strip_s {
        const char *what;
        std::vector<kavec_s> l, r;
        kavec_s p;
    } strips[] = {
        {"the right edge goes on", l, {{2, 0, 0}, {2, 0, 2}, {2, 3, 3}, {2, 3, 4}, {2, 3, 6}}, {0, 0, 1}},
        {"the last piece upright", {{-2, 0, 0}, {-2, 0, 2}, {-2, 0, 4}, {-2, 3, 4}},
         {{2, 0, 0}, {2, 0, 2}, {2, 0, 4}, {2, 3, 4}}, {0, 0, 3}},
    };
    for (const strip_s &st : strips) {
        SCOPED_TRACE(st.what);
        world_s u;
        u.rail("00", st.l, std::vector<kavec_s>(st.l.size(), kavec_s{0, 1, -3}), st.r);
        u.install();
        kavec_s p = st.p;
        RailPosition out;
        BestRailPosition(&p, &out, 0, -1);
        EXPECT_GE(out.iALONG, 0);
        EXPECT_EQ(out.vertical, 0);
    }
    // The rotated levels stand their rails upright and never mark them.
    state_s::set_level(6);
    std::vector<kavec_s> up_l, up_m, up_r;
    for (int k = 0; k <= 4; k++) {
        // Laid in the vertical plane: (-y, x, z) is the strip test's ground.
        up_l.push_back({0.0f, 2.0f, (float)k});
        up_r.push_back({0.0f, -2.0f, (float)k});
        up_m.push_back({0.0f, 0.0f, (float)k - 3.0f});
    }
    world_s v;
    v.rail("00", up_l, up_m, up_r);
    v.install();
    kavec_s q = {0.2f, 0.5f, 2.5f};
    RailPosition out;
    BestRailPosition(&q, &out, 0, -1);
    EXPECT_EQ(out.iALONG, 2);
    EXPECT_EQ(out.vertical, 0);
    // The camera heading there is taken from 5 beside the camera spline.
    EXPECT_EQ(out.camangle, (uint16_t)KaAtan2D(-5.0f, 3.0f));
    kavec_s off = {0.2f, 2.5f, 2.5f}; // beyond the strip's side in y
    BestRailPosition(&off, &out, 0, -1);
    EXPECT_EQ(out.iALONG, -1);
}

TEST(Rails, WalkingAlongTheCameraSplineStopsAtItsEnds)
{
    state_s s;
    world_s w;
    w.straight("00", 12, 0.0f, 2.0f, 0.0f, 0.0f, 1.0f, 3.0f, 5.0f);
    w.install();
    struct row_s {
        const char *what;
        float z; // the point's place along the strip
        float dist;
        int backward;
        float want_z;
        int want_seg, end;
    } rows[] = {
        {"within the segment", 10.5f, 0.25f, 0, 5.75f, 10, 0},
        {"into the next", 10.5f, 1.0f, 0, 6.5f, 11, 0},
        {"onto the last point exactly", 10.5f, 1.5f, 0, 7.0f, 11, 0},
        {"past the last point", 10.5f, 5.0f, 0, 7.0f, 11, 1},
        {"back within", 10.5f, 0.25f, 1, 5.25f, 10, 0},
        {"back two segments", 10.5f, 1.75f, 1, 3.75f, 8, 0},
        {"back past the first point", 1.5f, 20.0f, 1, -5.0f, 0, 2},
        {"no distance", 3.5f, 0.0f, 0, -1.5f, 3, 0},
    };
    for (int hz : {50, 60}) {
        om_hz = hz;
        for (const row_s &row : rows) {
            SCOPED_TRACE(row.what);
            kavec_s p = {0.0f, 0.0f, row.z};
            RailPosition r;
            ASSERT_GE(BestRailPosition(&p, &r, 0, -1), 0.0f);
            kavec_s out = {99, 99, 99};
            temp_rail_end = 9;
            MoveRailPosition(&out, &r, row.dist, row.backward);
            EXPECT_NEAR(out.z, row.want_z, 1e-5);
            EXPECT_FLOAT_EQ(out.y, 3.0f);
            EXPECT_EQ(TempRPos.iALONG, row.want_seg);
            EXPECT_EQ(TempRPos.iRAIL, 0);
            EXPECT_EQ(TempRPos.fALONG, r.fALONG) << "the other fields are the start's";
            EXPECT_EQ(temp_rail_end, row.end);
        }
    }
    // A position on no rail leaves the point alone.
    RailPosition none{};
    none.iRAIL = -1;
    none.iALONG = -1;
    kavec_s out = {1, 2, 3};
    MoveRailPosition(&out, &none, 4.0f, 0);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(temp_rail_end, 0);
    EXPECT_EQ(TempRPos.iALONG, -1);
}

// Ordering of rail positions: rails in order within one route type, never
// across types, and nothing for a position on no rail.
TEST(Rails, FurtherAlongAndBehindCompareOnlyWithinARouteType)
{
    state_s s;
    world_s w;
    w.straight("00", 2, 0.0f);
    w.straight("01", 2, 10.0f);
    w.straight("bonus", 2, 20.0f);
    w.straight("death", 2, 30.0f);
    w.straight("gem", 2, 40.0f);
    w.install();
    struct row_s {
        const char *what;
        int ra, sa;
        float fa;
        int rb, sb;
        float fb;
        int along, behind;
    } rows[] = {
        {"later rail", 1, 0, 0.0f, 0, 1, 0.9f, 1, 0},
        {"earlier rail", 0, 1, 0.9f, 1, 0, 0.0f, 0, 1},
        {"later segment", 0, 1, 0.1f, 0, 0, 0.9f, 1, 0},
        {"earlier segment", 0, 0, 0.9f, 0, 1, 0.1f, 0, 1},
        {"further within a segment", 0, 1, 0.6f, 0, 1, 0.5f, 1, 0},
        {"behind within a segment", 0, 1, 0.4f, 0, 1, 0.5f, 0, 1},
        {"equal", 0, 1, 0.5f, 0, 1, 0.5f, 0, 0},
        {"main against bonus", 0, 1, 0.5f, 5, 0, 0.0f, 0, 0},
        {"bonus against main", 5, 1, 0.5f, 1, 0, 0.0f, 0, 0},
        {"death against gem", 6, 1, 0.5f, 7, 0, 0.0f, 0, 0},
        {"within the bonus", 5, 1, 0.5f, 5, 0, 0.0f, 1, 0},
        {"main against an empty slot", 2, 0, 0.0f, 1, 0, 0.0f, 0, 0},
        {"a on no rail", -1, 0, 0.0f, 0, 0, 0.0f, 0, 0},
        {"b on no rail", 0, 0, 0.0f, -1, 0, 0.0f, 0, 0},
        {"a rail past the table", 9, 0, 0.0f, 0, 0, 0.0f, 0, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(FurtherALONG(r.ra, r.sa, r.fa, r.rb, r.sb, r.fb), r.along);
        EXPECT_EQ(FurtherBEHIND(r.ra, r.sa, r.fa, r.rb, r.sb, r.fb), r.behind);
    }
}

// The player's search keeps to the route he is on; the unfiltered query
// takes every rail, the hint's first.
TEST(Rails, ThePlayersSearchKeepsToHisRoute)
{
    state_s s;
    world_s w;
    // A main-route strip, the bonus strip over it at the same place and
    // height, and a death-route strip elsewhere.
    w.straight("00", 4);
    w.straight("bonus", 4);
    w.straight("death", 4, 20.0f);
    w.straight("gem", 4);
    w.install();
    kavec_s on_main = {0.0f, 0.0f, 1.5f}, on_death = {20.0f, 0.0f, 1.5f};
    struct row_s {
        const char *what;
        int bonus, death, gempath;
        kavec_s p;
        int filtered_rail, count;
    } rows[] = {
        {"main route", 0, 0, 0, on_main, 0, 1},
        {"in the bonus the main strip is ignored", 2, 0, 0, on_main, 5, 1},
        {"on the bonus transporter", 1, 0, 0, on_main, 5, 1},
        {"the bonus round over", 4, 0, 0, on_main, 0, 1},
        {"on the death route", 0, 3, 0, on_death, 6, 1},
        {"on the death route, the main strip", 0, 2, 0, on_main, -1, 0},
        {"bonus and death at once: none", 2, 2, 0, on_main, -1, 0},
        {"on the gem path", 0, 0, 1, on_main, 7, 1},
        {"on the gem path in the bonus: none", 1, 0, 2, on_main, -1, 0},
        {"on the gem path on the death route: none", 0, 2, 1, on_main, -1, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        Bonus = r.bonus;
        Death = r.death;
        GemPath = r.gempath;
        kavec_s p = r.p;
        RailPosition out;
        out.iRAIL = 3;
        int along = ComplexRailPosition(&p, -1, -1, &out, 1);
        EXPECT_EQ(out.iRAIL, r.filtered_rail);
        EXPECT_EQ(along, r.filtered_rail < 0 ? -1 : 1);
        EXPECT_EQ(cRPosCOUNT, r.count);
        EXPECT_EQ(best_cRPos != nullptr, r.count > 0);
        // Unfiltered, all three strips over the main route hold the point:
        // the hint rail first, then the others in order from it.
        if (p.x == 0.0f) {
            RailPosition t;
            ComplexRailPosition(&p, 5, 1, &t, 0);
            EXPECT_EQ(temp_cRPosCOUNT, 3);
            EXPECT_EQ(temp_cRPos[0].iRAIL, 5);
            EXPECT_EQ(temp_cRPos[1].iRAIL, 7);
            EXPECT_EQ(temp_cRPos[2].iRAIL, 0);
            EXPECT_EQ(t.iRAIL, 5) << "equal heights: the first candidate";
            EXPECT_EQ(temp_best_cRPos, &temp_cRPos[0]);
        }
    }
}

TEST(Rails, LookingUpOrDownFacingAwayFromTheRail)
{
    state_s s;
    struct row_s {
        int heading, railangle, camside;
        float want;
    } rows[] = {
        {0, 0, 1, 0.0f},           {0x8000, 0, 1, -2.0f},     {0x8000, 0, 2, -2.0f},
        {0x8000, 0, 4, 0.0f},      {0x8000, 0, 8, 0.0f},      {21845, 0, 1, 0.0f},
        {21846, 0, 1, -2.0f},      {0x10000 - 21846, 0, 2, -2.0f}, {0x6000, 0xC000, 1, -2.0f},
    };
    for (const row_s &r : rows) {
        player->obj.yrot = (uint16_t)r.heading;
        EXPECT_EQ(LookUpDownRail(&player->obj, r.railangle, r.camside), r.want) << r.heading << " " << r.camside;
    }
    kagspline_s one{};
    one.len = 1;
    kavec_s far_away = {1e6f, 0.0f, -1e6f};
    EXPECT_EQ(InSplineArea(&far_away, &one), 1) << "fewer than 2 points hold everything";
}
