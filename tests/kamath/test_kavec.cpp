// Vectors: the examples, then every operation against MPFR step by step in
// the order the engine forms its sums.
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "kamath/kavec4.h"
#include "tests/support/om_console_float.h"

#include <gtest/gtest.h>

#include <float.h>

using om_test::bits;
using om_test::from_bits;
using om_test::on_console_thread;

namespace {

// Compares bit patterns, not values, so +0 and -0 count as different and a last-bit rounding slip
// shows. The three checks do not stop the caller, so one wrong vector reports every bad component.
void expect_vec(const kavec_s &got, const kavec_s &want, const char *what)
{
    EXPECT_EQ(bits(got.x), bits(want.x)) << what << " x";
    EXPECT_EQ(bits(got.y), bits(want.y)) << what << " y";
    EXPECT_EQ(bits(got.z), bits(want.z)) << what << " z";
}

} // namespace

TEST(Kavec, Examples)
{
    on_console_thread([] {
        KaTrigInit();
        om_test::Rz rz;
        // The 9s make sure that a zero result was really written, not left over.
        kavec_s d = {9, 9, 9};
        kavec_s zero = {0, 0, 0};
        EXPECT_EQ(KaVecNorm(&d, &zero), 0.0f);
        expect_vec(d, zero, "norm of zero");
        // The square, 1e-40, is below the smallest normal float and counts as zero, so the
        // returned length is 0. The vector is still scaled, by FLT_MAX in place of 1 / 0, which
        // leaves x near 3.4e18 and not a unit vector. Callers must test the length.
        kavec_s tiny = {1e-20f, 0, 0};
        EXPECT_EQ(KaVecNorm(&d, &tiny), 0.0f);
        EXPECT_EQ(d.x, rz.mul(1e-20f, FLT_MAX));
        EXPECT_GT(d.x, 3.3e18f);
        kavec_s v34 = {3, 4, 0};
        EXPECT_EQ(KaVecNorm(&v34, &v34), 5.0f); // in place
        // The expected components are products with a truncated 1/5, not the quotients 3 / 5 and 4
        // / 5, since the two can differ in the last bit.
        float fifth = rz.div(1, 5);
        expect_vec(v34, {rz.mul(3, fifth), rz.mul(4, fifth), 0}, "3-4-0 normalised");

        kavec_s a = {1.5f, -2.25f, 7}, b = {-0.1f, 0.3f, 11};
        // The factor weighs the first vector: 0 gives b and 1 gives a. Here both ends must come
        // back bit for bit, while the four-component version below is held to that only at 0.
        KaVecLerp(&d, &a, &b, 0);
        expect_vec(d, b, "lerp at 0");
        KaVecLerp(&d, &a, &b, 1);
        expect_vec(d, a, "lerp at 1");
        kavec4_s a4 = {0.1f, 0.7f, -3, 1e-3f}, b4 = {0.3f, 0.2f, 5, 9}, d4;
        KaVec4Lerp(&d4, &a4, &b4, 0);
        EXPECT_EQ(bits(d4.x), bits(b4.x));
        EXPECT_EQ(bits(d4.w), bits(b4.w));
        KaVec4Lerp(&d4, &a4, &b4, 1);
        EXPECT_EQ(d4.x, rz.add(rz.sub(a4.x, b4.x), b4.x));
        EXPECT_NE(d4.x, a4.x); // (a - b) + b loses the last bit here

        kavec_s x1 = {1, 0, 0};
        // A full turn is 0x10000 units, so 0x4000 is 90 degrees and +x turns to -z. The expected x
        // is about -8.7e-8, not 0: the cosine of a quarter turn is not an exact zero here.
        KaVecRotateY(&d, &x1, 0x4000);
        expect_vec(d, {from_bits(0xB3BBBD2E), 0, -1}, "RotateY quarter turn");
        kavec_s p = {0.3f, 0.6f, 0.9f}, q, r;
        KaVecRotateX(&q, &p, 0x14000);
        KaVecRotateX(&r, &p, 0x4000);
        expect_vec(q, r, "only the low 16 bits of the angle count");

        kavec_s out = {5, 5, 5}, hi = {1, 7, 2}, lo = {4, -3, 6};
        // The difference is first minus second with y forced to 0, so the heights 7 and -3 play no
        // part: (-3)^2 + (-4)^2 = 25. The output pointer may be null, as the next distance call
        // shows.
        EXPECT_EQ(KaVecXZDistSqr(&hi, &lo, &out), 25.0f);
        expect_vec(out, {-3, 0, -4}, "XZ difference");
        EXPECT_EQ(KaVecXZDist(&hi, &lo, nullptr), 5.0f);

        kavec_s ones = {1, 1, 1};
        KaVecInvScale(&d, &ones, 3);
        // Truncation gives 0x3EAAAAAA; rounding to nearest would give 0x3EAAAAAB.
        float third = rz.div(1, 3);
        expect_vec(d, {third, third, third}, "InvScale by the reciprocal");
        EXPECT_EQ(bits(third), 0x3EAAAAAAu);

        // These values expose the order of the sum, as floats near 1e8 are 8 apart. With w first,
        // 1e8 + 1 truncates to 1e8, -1e8 brings it to 0 and z leaves 1. In the order x, y, z, w
        // the result would be 16.
        kavec4_s big = {1, -1e8f, 1, 1e8f}, one4 = {1, 1, 1, 1};
        EXPECT_EQ(KaVec4Dot(&big, &one4), 1.0f); // w first
        EXPECT_EQ(KaVec4MagSqr(&one4), 4.0f);
        EXPECT_EQ(KaVec4Mag(&one4), 2.0f);
    });
}

// Every intermediate result is truncated to a float, so a different order of additions can change
// the last bits. The expected values therefore repeat the sums term by term; regrouping them here
// would break the comparison even where the algebra is the same.
TEST(Kavec, OperationsMatchMpfrStepByStep)
{
    om_test::Rz rz;
    om_test::Sweep sw(2024);
    // Braced initialisers are evaluated left to right, so the draws reach x, y and z in a fixed
    // order.
    auto V = [&] { return kavec_s{sw.value(-8, 8), sw.value(-8, 8), sw.value(-8, 8)}; };
    on_console_thread([&] {
        KaTrigInit();
        for (int it = 0; it < 3000; it++) {
            kavec_s a = V(), b = V(), d;
            kamtx_s m;
            for (float &e : m.m)
                e = sw.value(-6, 6);
            float dot = rz.add(rz.add(rz.mul(a.x, b.x), rz.mul(a.y, b.y)), rz.mul(a.z, b.z));
            // A failed ASSERT returns from the lambda, which also ends the loop over the remaining
            // rounds.
            ASSERT_EQ(bits(KaVecDot(&a, &b)), bits(dot));
            KaVecCross(&d, &a, &b);
            expect_vec(d, {rz.sub(rz.mul(a.y, b.z), rz.mul(a.z, b.y)), rz.sub(rz.mul(a.z, b.x), rz.mul(a.x, b.z)),
                           rz.sub(rz.mul(a.x, b.y), rz.mul(a.y, b.x))}, "cross");
            // The new y still needs the old x and z, so the product must read its inputs before it
            // stores over them.
            kavec_s in = a;
            KaVecCross(&in, &in, &b);
            expect_vec(in, d, "cross in place");

            // Points are row vectors: component c takes column c of the matrix, and the
            // translation in m12 to m15 is added last. t[3] is the w that the homogeneous version
            // divides by.
            float t[4];
            for (int c = 0; c < 4; c++)
                t[c] = rz.add(rz.add(rz.add(rz.mul(a.x, m.m[c]), rz.mul(a.y, m.m[4 + c])), rz.mul(a.z, m.m[8 + c])),
                              m.m[12 + c]);
            KaVecMtxTransform(&d, &a, &m);
            expect_vec(d, {t[0], t[1], t[2]}, "transform");
            // The division is a product with the truncated reciprocal of w, and this w includes
            // m15, unlike that of KaVecMtxRotateH.
            float r = rz.div(1, t[3]);
            KaVecMtxTransformH(&d, &a, &m);
            expect_vec(d, {rz.mul(t[0], r), rz.mul(t[1], r), rz.mul(t[2], r)}, "transformH");

            // The translation comes off first, then each component is a dot product with a matrix
            // row, which is the transposed rotation. This undoes the transform only for a rigid
            // matrix; the random one here checks the arithmetic alone.
            kavec_s e = {rz.sub(a.x, m.m[12]), rz.sub(a.y, m.m[13]), rz.sub(a.z, m.m[14])};
            float inv[3];
            for (int k = 0; k < 3; k++)
                inv[k] = rz.add(rz.add(rz.mul(e.x, m.m[4 * k]), rz.mul(e.y, m.m[4 * k + 1])), rz.mul(e.z, m.m[4 * k + 2]));
            KaVecInvMtxTransform(&d, &a, &m);
            expect_vec(d, {inv[0], inv[1], inv[2]}, "inverse transform");

            kavec4_s a4 = {a.x, a.y, a.z, b.x}, b4 = {b.y, b.z, a.x, a.y};
            // The four-component dot product starts with w, unlike the three-component one, which
            // starts with x.
            float dot4 = rz.add(rz.add(rz.add(rz.mul(a4.w, b4.w), rz.mul(a4.x, b4.x)), rz.mul(a4.y, b4.y)),
                                rz.mul(a4.z, b4.z));
            ASSERT_EQ(bits(KaVec4Dot(&a4, &b4)), bits(dot4));

            float len = rz.sqrt(rz.add(rz.add(rz.mul(a.x, a.x), rz.mul(a.y, a.y)), rz.mul(a.z, a.z)));
            float k = rz.div(1, len);
            ASSERT_EQ(bits(KaVecNorm(&d, &a)), bits(len));
            expect_vec(d, {rz.mul(a.x, k), rz.mul(a.y, k), rz.mul(a.z, k)}, "norm");

            // Angles of 18 bits run to almost four turns, so the table index must be masked. The
            // cosine is the sine a quarter turn ahead: for 0xC000 the sum 0x10000 wraps to entry
            // 0.
            int ang = (int)(sw.next() & 0x3FFFF);
            float s = KaTrigTable[ang & 0xFFFF], c = KaTrigTable[(ang + 0x4000) & 0xFFFF];
            KaVecRotateZ(&d, &a, ang);
            expect_vec(d, {rz.sub(rz.mul(a.x, c), rz.mul(a.y, s)), rz.add(rz.mul(a.y, c), rz.mul(a.x, s)), a.z}, "rotZ");
        }
    });
}

TEST(Kavec, RotateAxisIsTheXyzRotation)
{
    on_console_thread([] {
        KaTrigInit();
        const kaangvec_s angs[] = {{0x1234, 0x5678, 0x9ABC}, {0, 0x4000, 0}, {0xF000, 0x100, 0x8000}};
        for (const kaangvec_s &a : angs) {
            kamtx_s m;
            KaMtxSetRotateXYZ(&m, &a);
            kavec_s v = {0.3f, -1.7f, 2.2f}, byMtx, byAxis;
            // Angles below 0x10000 fit a float's 24-bit significand, so the conversion to float
            // units is exact.
            kavec_s fa = {(float)a.x, (float)a.y, (float)a.z};
            KaVecMtxRotate(&byMtx, &v, &m);
            KaVecRotateAxis(&byAxis, &v, nullptr, &fa);
            EXPECT_NEAR(byAxis.x, byMtx.x, 1e-5f);
            EXPECT_NEAR(byAxis.y, byMtx.y, 1e-5f);
            EXPECT_NEAR(byAxis.z, byMtx.z, 1e-5f);
        }
    });
}

TEST(Kavec, MatrixAndTriangleConventions)
{
    on_console_thread([] {
        // RotateH divides by the rotated w alone, without m15.
        kamtx_s m = kamtx_identity;
        // With m3 = 1 the rotated w is x = 2, so (2, 4, 6) becomes (1, 2, 3). Adding m15 would
        // make the divisor 3.
        m.m[3] = 1;
        kavec_s a = {2, 4, 6}, d;
        KaVecMtxRotateH(&d, &a, &m);
        EXPECT_EQ(d.x, 1.0f);
        EXPECT_EQ(d.y, 2.0f);
        EXPECT_EQ(d.z, 3.0f);

        // A true division: 5 / 3 truncates to 0x3FD55555, where 5 x (1/3)
        // would give 0x3FD55554.
        kamtx_s three = kamtx_identity;
        three.m[0] = three.m[5] = three.m[10] = 3;
        kavec_s five = {5, 5, 5};
        KaVecInvMtxScale(&d, &five, &three);
        EXPECT_EQ(bits(d.x), 0x3FD55555u);
        EXPECT_EQ(bits(d.z), 0x3FD55555u);

        // The surface normal is (p0 - p2) x (p0 - p1).
        kavec_s p0 = {0, 0, 0}, p1 = {1, 0, 0}, p2 = {0, 1, 0};
        // (0, -1, 0) x (-1, 0, 0) = (0, 0, -1): points that run counter-clockwise seen from +z
        // give a normal towards -z.
        KaVecSurfaceNormal(&d, &p0, &p1, &p2);
        EXPECT_EQ(d.x, 0.0f);
        EXPECT_EQ(d.y, 0.0f);
        EXPECT_EQ(d.z, -1.0f);
        kavec_s o = {1, 1, 1}, ax = {2, 1, 1}, ay = {1, 2, 1};
        // Both edges are taken from the first point: (1, 0, 0) x (0, 1, 0) = (0, 0, 1), the
        // opposite sense to the surface normal above.
        KaVecCrossRel(&d, &o, &ax, &ay);
        EXPECT_EQ(d.x, 0.0f);
        EXPECT_EQ(d.y, 0.0f);
        EXPECT_EQ(d.z, 1.0f);

        // A three-component point is taken with w = 1, the fourth column kept.
        kamtx_s w = kamtx_identity;
        w.m[3] = w.m[7] = w.m[11] = 1;
        kavec_s p = {1, 2, 3};
        kavec4_s r;
        // w = 1 + 2 + 3 from the fourth column, plus 1 from m15, which makes 7.
        KaVec4MtxTransform(&r, &p, &w);
        EXPECT_EQ(r.x, 1.0f);
        EXPECT_EQ(r.z, 3.0f);
        EXPECT_EQ(r.w, 7.0f);
    });
}
