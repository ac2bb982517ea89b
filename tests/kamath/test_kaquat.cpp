// Quaternions.
#include "kamath/kamtx.h"
#include "kamath/kaquat.h"
#include "kamath/kavec.h"
#include "tests/support/om_console_float.h"

#include <gtest/gtest.h>

#include <math.h>

using om_test::bits;
using om_test::on_console_thread;

namespace {

// Compares quaternion functions with rotations that have simple exact values, then sends many
// quaternions through a matrix and back. Components are compared with EXPECT_EQ here, which treats
// +0 and -0 as equal. The round trip has to allow for a sign, because q and -q describe the same
// rotation.
void expect_quat(const kaquat_s &got, const kaquat_s &want, const char *what)
{
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.z, want.z) << what;
    EXPECT_EQ(got.w, want.w) << what;
}

} // namespace

TEST(Kaquat, Examples)
{
    on_console_thread([] {
        kaquat_s q;
        KaMtxToQuat(&kamtx_identity, &q);
        expect_quat(q, {0, 0, 0, 1}, "identity");
        kamtx_s half = kamtx_identity;
        // The diagonal becomes -1, 1, -1, so w is 0 and the other components cannot be found by
        // dividing by it.
        half.m[0] = -1;
        half.m[10] = -1;
        KaMtxToQuat(&half, &q);
        expect_quat(q, {0, 1, 0, 0}, "half turn about Y");
        kamtx_s m;
        KaQuatToMtx(&q, &m);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(m.m[i], half.m[i]) << i;

        kaquat_s a = {0.5f, -0.5f, 0.5f, 0.5f}, na = {-a.x, -a.y, -a.z, -a.w}, d;
        KaQuatSlerp(&d, &a, &a, 0.3f);
        expect_quat(d, a, "slerp a to a");
        // na is the same rotation as a with all signs reversed, so the result must stay at a
        // instead of passing through zero on the way.
        KaQuatSlerp(&d, &a, &na, 0.7f);
        // The distance of c from d.x selects the same component of a, which relies on x, y, z and
        // w being consecutive floats.
        for (float *c : {&d.x, &d.y, &d.z, &d.w})
            EXPECT_NEAR(*c, (&a.x)[c - &d.x], 1e-6f);

        kaquat_s zero = {0, 0, 0, 0};
        KaQuatNormalise(&d, &zero);
        expect_quat(d, zero, "normalise zero");
        kaquat_s two = {0, 0, 0, 2};
        // The magnitude is the squared length, 2 * 2 = 4, with no square root taken.
        EXPECT_EQ(KaQuatMagnitude(&two), 4.0f);
        KaQuatNormalise(&d, &two);
        expect_quat(d, {0, 0, 0, 1}, "normalise");

        // Half way from identity to a quarter turn about Y: an eighth turn.
        kaquat_s id = {0, 0, 0, 1}, quarter = {0, (float)M_SQRT1_2, 0, (float)M_SQRT1_2};
        KaQuatSlerp(&d, &id, &quarter, 0.5f);
        EXPECT_NEAR(d.y, sin(M_PI / 8), 1e-7);
        EXPECT_NEAR(d.w, cos(M_PI / 8), 1e-7);

        // In place the later components see the new w, x and y.
        kaquat_s p = {0.5f, -0.25f, 0.125f, 0.75f}, r = {0.2f, 0.4f, -0.6f, 0.9f}, prod, inplace = r;
        // w is written first, so it matches: 0.75 both times. x then reads that new w instead of
        // 0.9, giving about 0.625 in place against 0.7 with a separate destination.
        KaQuatMul(&prod, &p, &r);
        KaQuatMul(&inplace, &p, &inplace);
        EXPECT_EQ(inplace.w, prod.w);
        EXPECT_NE(inplace.x, prod.x);
        // The grouping fixes the order of rounding, which matters because the result is compared
        // exactly.
        float x = ((p.x * inplace.w + p.w * r.x) + p.y * r.z) - p.z * r.y;
        EXPECT_EQ(inplace.x, x);

        kaquat_s inv;
        KaQuatInv(&inv, &two);
        expect_quat(inv, {-0.0f, -0.0f, -0.0f, 0.5f}, "inverse");
    });
}

TEST(Kaquat, MatrixRoundTrip)
{
    om_test::Sweep sw(3);
    on_console_thread([&] {
        for (int i = 0; i < 500; i++) {
            kaquat_s q = {sw.value(-4, 0), sw.value(-4, 0), sw.value(-4, 0), sw.value(-4, 0)}, n, back;
            KaQuatNormalise(&n, &q);
            kamtx_s m;
            KaQuatToMtx(&n, &m);
            KaMtxToQuat(&m, &back);
            // A negative dot product means back came out as the negated form of n, so s flips it
            // before comparing.
            float s = (back.w * n.w + back.x * n.x + back.y * n.y + back.z * n.z) < 0 ? -1.0f : 1.0f;
            EXPECT_NEAR(back.x * s, n.x, 2e-5f);
            EXPECT_NEAR(back.y * s, n.y, 2e-5f);
            EXPECT_NEAR(back.z * s, n.z, 2e-5f);
            EXPECT_NEAR(back.w * s, n.w, 2e-5f);
        }
    });
}
