// Planes, triangles and clipping.
#include "kamath/kaplane.h"
#include "kamath/kavec.h"
#include "tests/support/om_console_float.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "port/host/om_game.h"

#include <math.h>

using om_test::on_console_thread;

// Exercises plane, triangle, box, line and clipping functions on small inputs whose answers can be
// worked out by hand, mostly with exact comparison. The winding that KaPtInPolyXY accepts is found
// at run time and kept in xy, which later also decides what KaPlnLine2 should return, so those
// blocks cannot be reordered freely. The death tests after it run failing calls in a child
// process, where a hook turns the fatal error into an exit code.
TEST(Kaplane, Examples)
{
    on_console_thread([] {
        kaplane_s z0 = {0, 0, 1, 0};
        kavec_s a = {1, 2, 3}, b = {4, 6, 0}, nb = {-0.0f, -0.0f, -0.0f}, out = {9, 9, 9};
        EXPECT_EQ(KaPlnLine(&z0, &a, &b, &out), 0); // ends on +0: same side
        EXPECT_EQ(out.x, 9.0f);
        // A distance of -0 at the end counts as the negative side.
        kaplane_s diag = {1, 1, 1, -0.0f};
        // Both nb and the plane's d hold -0 because adding +0 to -0 gives +0 in the usual rounding
        // modes, which would turn this into the same-side case above.
        EXPECT_EQ(KaPlnLine(&diag, &a, &nb, &out), 1);
        EXPECT_EQ(out.x, 0.0f);
        EXPECT_EQ(out.y, 0.0f);
        EXPECT_EQ(out.z, 0.0f);

        kavec_s p3 = {0, 0, -3}, p1 = {0, 0, -1}, pp = {0, 0, 2};
        // When both ends lie on one side, the result is the signed distance of the nearer end: -3
        // and -1 give -1, 2 and 5 give 2. Ends on opposite sides give 0.
        EXPECT_EQ(KaPlnDist2(&z0, &p3, &p1), -1.0f);
        EXPECT_EQ(KaPlnDist2(&z0, &p3, &pp), 0.0f);
        kavec_s p5 = {0, 0, 5};
        EXPECT_EQ(KaPlnDist2(&z0, &pp, &p5), 2.0f);

        kavec_s v0 = {0, 0, 0}, v1 = {1, 0, 0}, v2 = {0, 1, 0};
        // The z of 7 lies far off the triangle and must not matter, since the test looks only at x
        // and y.
        kavec_s in = {0.25f, 0.25f, 7}, outside = {1, 1, 0};
        // The accepted winding of XY is the one YX rejects.
        int xy = KaPtInPolyXY(&in, &v0, &v1, &v2), yx = KaPtInPolyYX(&in, &v0, &v1, &v2);
        EXPECT_EQ(xy + yx, 1);
        const kavec_s *ccw[3] = {&v0, &v1, &v2}, *cw[3] = {&v0, &v2, &v1};
        const kavec_s **acc = xy ? ccw : cw;
        EXPECT_EQ(KaPtInPolyXY(&v1, acc[0], acc[1], acc[2]), 1); // on a vertex
        EXPECT_EQ(KaPtInPolyXY(&outside, acc[0], acc[1], acc[2]), 0);
        EXPECT_EQ(KaPtInPolyXY(&v0, &v0, &v0, &v2), 0); // degenerate
        EXPECT_EQ(KaPtInPolyXY(&in, &v0, &v1, &v1), 0);

        // The maximum corner is passed before the minimum. A point lying exactly on a face already
        // counts as outside it, so x = 1 sets KA_BOX_MAX_X, and the flags of different axes are
        // combined.
        kavec_s mx = {1, 1, 1}, mn = {-1, -1, -1};
        const struct {
            kavec_s p;
            int want;
        } box[] = {{{0, 0, 0}, 0},
                   {{1, 0, 0}, KA_BOX_MAX_X},
                   {{-1, 0, 0}, KA_BOX_MIN_X},
                   {{0, 2, -5}, KA_BOX_MAX_Y | KA_BOX_MIN_Z},
                   {{3, -3, 3}, KA_BOX_MAX_X | KA_BOX_MIN_Y | KA_BOX_MAX_Z}};
        for (const auto &r : box)
            EXPECT_EQ(KaPointRelToBoundingBox(&r.p, &mx, &mn), r.want);

        kavec_s s0 = {0, 0, 0}, s1 = {10, 0, 0}, mid = {5, 3, 0}, beyond = {13, 4, 0}, before = {-3, 0, 4};
        EXPECT_EQ(KaLineToPointDistSqr(&s0, &s1, &mid), 9.0f);
        // Past an end the distance is measured to that end point: (13, 4, 0) is 3 and 4 away from
        // s1, giving 9 + 16 = 25, where the endless line would give 16.
        EXPECT_EQ(KaLineToPointDistSqr(&s0, &s1, &beyond), 25.0f);
        EXPECT_EQ(KaLineToPointDistSqr(&s0, &s1, &before), 25.0f);

        kaplane_s x0 = {1, 0, 0, 0};
        kavec_s point, dir;
        EXPECT_EQ(KaPlnPlnIntersect(&z0, &x0, &point, &dir), 0);
        // The planes z = 0 and x = 0 meet in the Y axis. Its direction may point either way, so
        // only the magnitude is checked.
        EXPECT_EQ(fabsf(dir.y), 1.0f);
        EXPECT_EQ(point.y, 0.0f);
        EXPECT_EQ(KaPlnDist(&z0, &point), 0.0f);
        EXPECT_EQ(KaPlnDist(&x0, &point), 0.0f);

        kavec_s p = {1, 2, 3}, d = {2, 4, -1}, c;
        float v = 5;
        // The point moves along d until it reaches the plane: (5 - 1) / 2 = 2 steps give (5, 10,
        // 1). A null value pointer means the plane at 0, and the step count may be negative, as in
        // the last Y case, where -2 / 4 = -0.5.
        KaClipXPlane(&c, &p, &d, &v);
        EXPECT_EQ(c.x, 5.0f);
        EXPECT_EQ(c.y, 10.0f);
        EXPECT_EQ(c.z, 1.0f);
        KaClipZPlane(&c, &p, &d, nullptr);
        EXPECT_EQ(c.z, 0.0f);
        EXPECT_EQ(c.x, 7.0f);
        EXPECT_EQ(c.y, 14.0f);
        float six = 6;
        KaClipYPlane(&c, &p, &d, &six); // divides by d.y
        EXPECT_EQ(c.y, 6.0f);
        EXPECT_EQ(c.x, 3.0f);
        EXPECT_EQ(c.z, 2.0f);
        KaClipYPlane(&c, &p, &d, nullptr);
        EXPECT_EQ(c.y, 0.0f);
        EXPECT_EQ(c.x, 0.0f);
        EXPECT_EQ(c.z, 3.5f);

        kaplane_s pl;
        kavec_s q0 = {0, 0, 2}, q1 = {1, 0, 2}, q2 = {0, 1, 2};
        KaPlnEqn(&pl, &q0, &q1, &q2);
        EXPECT_EQ(pl.c, 1.0f);
        EXPECT_EQ(pl.d, -2.0f);
        kavec_s from = {0.2f, 0.2f, 5}, to = {0.2f, 0.2f, -1}, hit;
        float dist = 0, frac = 0;
        // Seen from above, q0, q1, q2 are laid out like v0, v1, v2, but KaPlnLine2 accepts the
        // opposite winding to KaPtInPolyXY. Exactly one of these two calls must therefore hit, 3
        // units along a segment 6 long.
        EXPECT_EQ(KaPlnLine2(&pl, &q0, &q1, &q2, &from, &to, &hit, &dist, &frac), xy ? 0 : 1);
        EXPECT_EQ(KaPlnLine2(&pl, &q0, &q2, &q1, &from, &to, &hit, &dist, &frac), xy ? 1 : 0);
        EXPECT_NEAR(dist, 3.0f, 1e-5f);
        EXPECT_NEAR(frac, 0.5f, 1e-6f);
    });
}

// The engine's fatal error parks the game thread; here its hook ends the
// child process so that the death test sees the report.
void exit_on_fatal(const char *) { _exit(3); }

TEST(KaplaneDeathTest, MissingBoxIsFatal)
{
    kavec_s p = {0, 0, 0};
    // The hook is installed inside the tested statement so that it exists only in the child
    // process and the parent's handling stays as it was.
    EXPECT_EXIT((om_game_on_fatal(exit_on_fatal), KaPointRelToBoundingBox(&p, nullptr, &p)),
                testing::ExitedWithCode(3), "kaplane.c\\(435\\) : assert");
}

TEST(KaplaneDeathTest, ImpreciseIntersectionIsFatal)
{
    // Far from the origin the single-precision solution misses the planes
    // by more than the tolerance.
    kaplane_s pl1 = {0, 0.6f, 0.8f, -12345.678f}, pl2 = {0, 0.8f, -0.6f, 9876.543f};
    kavec_s point, dir;
    EXPECT_EXIT((om_game_on_fatal(exit_on_fatal), on_console_thread([&] { KaPlnPlnIntersect(&pl1, &pl2, &point, &dir); })),
                testing::ExitedWithCode(3), "kaplane.c\\(391\\) : Plane intersection test suspect\\.");
}
