// Bezier patches, triangles and cubic curves.
#include "kamath/kapatch.h"
#include "kamath/kavec.h"
#include "tests/support/om_console_float.h"

#include <gtest/gtest.h>

using om_test::on_console_thread;

namespace {

// Checks patch, triangle and curve functions against results worked out by hand from their control
// points. Each test builds its points first, then passes a lambda to on_console_thread, so the
// calls and their checks run together there. Vector results go through this helper, which compares
// x, y and z separately; a tolerance of 0 demands equal values, though +0 and -0 still match. The
// patch test starts with exact corners and derivatives, then uses the general evaluation as the
// reference for the corner functions.
void expect_near(const kavec_s &got, const kavec_s &want, float tol, const char *what)
{
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

kavec_s P(const kavec_s *c, int i) { return c[i]; }

} // namespace

TEST(Kapatch, PatchCornersAndPartials)
{
    kavec_s ctl[16];
    // An index step of 1 moves along u and a step of 4 moves along v. x and y rise evenly, so
    // their second and mixed derivatives vanish; the uneven z (0, 2, 4, 1, 3, 0, ...) is what
    // exercises the higher orders.
    for (int i = 0; i < 16; i++)
        ctl[i] = {(float)(i & 3), (float)(i >> 2), (float)((i * 7) % 5)};
    on_console_thread([&] {
        kavec_s out;
        KaBezierCubicPatchEvaluate(&out, ctl, 0, 0);
        expect_near(out, ctl[0], 0, "(0, 0)");
        KaBezierCubicPatchEvaluate(&out, ctl, 1, 1);
        expect_near(out, ctl[15], 0, "(1, 1)");
        KaBezierCubicPatchEvaluate(&out, ctl, 1, 0);
        expect_near(out, ctl[3], 0, "(1, 0)");

        kavec_s c00, c01, c10, c11, e;
        KaBezierCubicPatchPartialsU(ctl, &c00, &c01, &c10, &c11);
        KaBezierCubicPatchEvaluatePartials(&out, ctl, 1, 0, 0, 0);
        // The end derivative of a cubic is three times the difference of the two control points at
        // that end: 3 * ((1, 0, 2) - (0, 0, 0)) = (3, 0, 6).
        KaVecSub(&e, &ctl[1], &ctl[0]);
        KaVecScale(&e, &e, 3);
        expect_near(out, e, 0, "du at (0, 0)");
        expect_near(c00, e, 0, "PartialsU c00");
        KaVecSub(&e, &ctl[15], &ctl[14]);
        KaVecScale(&e, &e, 3);
        expect_near(c11, e, 0, "PartialsU c11");
        KaBezierCubicPatchPartialsV(ctl, &c00, &c01, &c10, &c11);
        // The digits of c01 give u first and then v, so this is the corner u = 0, v = 1, where the
        // last step in v goes from ctl[8] to ctl[12].
        KaVecSub(&e, &ctl[12], &ctl[8]);
        KaVecScale(&e, &e, 3);
        expect_near(c01, e, 0, "PartialsV c01");

        // Each corner operation agrees with the general evaluation there.
        typedef void (*corners_fn)(const kavec_s *, kavec_s *, kavec_s *, kavec_s *, kavec_s *);
        const struct {
            corners_fn fn;
            int du, dv;
        } rows[] = {{KaBezierCubicPatchPartialsU, 1, 0},    {KaBezierCubicPatchPartialsV, 0, 1},
                    {KaBezierCubicPatchPartialsUU, 2, 0},   {KaBezierCubicPatchPartialsVV, 0, 2},
                    {KaBezierCubicPatchPartialsUUU, 3, 0},  {KaBezierCubicPatchPartialsVVV, 0, 3},
                    {KaBezierCubicPatchPartialsUUV, 2, 1},  {KaBezierCubicPatchPartialsUVV, 1, 2},
                    {KaBezierCubicPatchPartialsUUVV, 2, 2}, {KaBezierCubicPatchPartialsUUVVV, 2, 3}};
        for (const auto &r : rows) {
            kavec_s c[4];
            r.fn(ctl, &c[0], &c[1], &c[2], &c[3]);
            // These pairs must keep the order of the output arguments, c00, c01, c10, c11, because
            // k indexes both arrays.
            const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
            for (int k = 0; k < 4; k++) {
                KaBezierCubicPatchEvaluatePartials(&out, ctl, r.du, r.dv, uv[k][0], uv[k][1]);
                expect_near(c[k], out, 1e-4f, "corner against the evaluation");
            }
        }
    });
}

TEST(Kapatch, TrianglesAndCurves)
{
    kavec_s t[6];
    for (int i = 0; i < 6; i++)
        t[i] = {(float)i, (float)(i * i), 1.0f - i};
    on_console_thread([&] {
        kavec_s out;
        KaBezierQuadraticTriangleEvaluateParametric(&out, t, 0, 0);
        expect_near(out, P(t, 3), 0, "(0, 0) is P3");
        KaBezierQuadraticTriangleEvaluateParametric(&out, t, 1, 0);
        expect_near(out, P(t, 5), 0, "(1, 0) is P5");
        KaBezierQuadraticTriangleEvaluateParametric(&out, t, 0, 1);
        expect_near(out, P(t, 0), 0, "(0, 1) is P0");
        KaBezierQuadraticTriangleEvaluateBarycentric(&out, t, 0, 1, 0);
        expect_near(out, P(t, 3), 0, "b = 1 is P3");
        // A quadratic has a constant second derivative along an edge, 2 * first - 4 * middle + 2 *
        // last, so no position is passed. For y on the edge P3, P4, P5 that is 18 - 64 + 50 = 4.
        KaBezierQuadraticTrianglePartialsUU(&out, t);
        expect_near(out, {2 * 3 - 4 * 4 + 2 * 5, 2 * 9 - 4 * 16 + 2 * 25, 2 * -2.0f - 4 * -3.0f + 2 * -4.0f}, 0, "UU");
        KaBezierQuadraticTrianglePartialsVV(&out, t);
        expect_near(out, {0 - 4 * 1 + 2 * 3, 0 - 4 * 1 + 2 * 9, 2 * 1.0f - 4 * 0.0f + 2 * -2.0f}, 0, "VV");
        KaBezierQuadraticTrianglePartialsUeV(&out, t);
        expect_near(out, {0 - 4 * 2 + 2 * 5, 0 - 4 * 4 + 2 * 25, 2 * 1.0f - 4 * -1.0f + 2 * -4.0f}, 0, "UeV");

        const float b[4] = {0.5f, -1.25f, 3, 2};
        float cubic[4], back[4];
        KaBez3ToCubic(b, cubic);
        KaCubicToBez3(cubic, back);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(back[i], b[i], 1e-6f) << i;
        EXPECT_NEAR(KaBez3EvaluateX(b, 0), b[0], 1e-6f);
        EXPECT_NEAR(KaBez3EvaluateX(b, 1), b[3], 1e-6f);

        const float s[4] = {0, 0, 1, 1};
        float left[4], right[4];
        // Repeated midpoints of 0, 0, 1, 1 give 0, 0.5, 1, then 0.25, 0.75, then 0.5, which ends
        // the left half and starts the right. All of these are exact in binary, so the checks can
        // demand equality.
        KaBez3Subdiv(s, left, right, 0.5f);
        const float wl[4] = {0, 0, 0.25f, 0.5f}, wr[4] = {0.5f, 0.75f, 1, 1};
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(left[i], wl[i]) << i;
            EXPECT_EQ(right[i], wr[i]) << i;
        }
    });
}
