// Matrices: the examples, the products against MPFR step by step, and the
// general inverse.
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_sd.h"
#include "port/libm/om_libm.h"
#include "tests/support/om_console_float.h"

#include <gtest/gtest.h>

#include <math.h>

using om_test::bits;
using om_test::from_bits;
using om_test::on_console_thread;

namespace {

kamtx_s rows(std::initializer_list<float> v)
{
    kamtx_s m = kamtx_zero;
    int i = 0;
    for (float f : v)
        m.m[i++] = f;
    return m;
}

void expect_mtx(const kamtx_s &got, const kamtx_s &want, const char *what)
{
    for (int i = 0; i < 16; i++)
        if (got.m[i] != 0.0f || want.m[i] != 0.0f) // either zero sign may stand for 0
            EXPECT_EQ(bits(got.m[i]), bits(want.m[i])) << what << " element " << i;
        else
            EXPECT_EQ(got.m[i], want.m[i]) << what << " element " << i;
}

} // namespace

TEST(Kamtx, Examples)
{
    on_console_thread([] {
        KaTrigInit();
        const float c = from_bits(0xB3BBBD2E);
        kamtx_s m = kamtx_identity;
        KaMtxRotateY(&m, 0x4000);
        expect_mtx(m, rows({c, 0, -1, 0, 0, 1, 0, 0, 1, 0, c, 0, 0, 0, 0, 1}), "RotateY quarter turn");

        kamtx_s p = rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1}), inv = kamtx_zero;
        KaMtxInvH(&inv, &p);
        expect_mtx(inv, rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0, -4, -3, -2.5f, 1}), "InvH with a pivot");
        kamtx_s untouched = rows({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}), keep = untouched;
        KaMtxInvH(&untouched, &kamtx_zero);
        expect_mtx(untouched, keep, "InvH of zero leaves the destination");

        kamtx_s sq = rows({1, 2, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 1, 1, 1, 8}), copy = sq, want;
        KaMtxMul(&want, &sq, &copy);
        KaMtxMul(&sq, &sq, &sq);
        expect_mtx(sq, want, "Mul in place");
        EXPECT_EQ(sq.m[3], 0.0f);
        EXPECT_EQ(sq.m[7], 0.0f);
        EXPECT_EQ(sq.m[11], 0.0f);
        EXPECT_EQ(sq.m[15], 1.0f);
        expect_mtx(sq, rows({1, 4, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 4, 2, 1}), "squared");

        kamtx_s t = rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
        KaMtxTranspose(&t, &t);
        expect_mtx(t, rows({0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}), "Transpose in place");
        kamtx_s r = rows({-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1});
        const kamtx_s src = rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
        KaMtxTransposeR(&r, &src);
        expect_mtx(r, rows({0, 4, 8, -1, 1, 5, 9, -1, 2, 6, 10, -1, 12, 13, 14, 15}), "TransposeR");

        // The angle comes first; sine and cosine are newlib's, to nearest.
        kamtx_s xr = kamtx_identity;
        KaMtxRotateXR(0.5f, &xr);
        EXPECT_EQ(xr.m[5], om_sd_to_f32(om_cos(0.5)));
        EXPECT_EQ(xr.m[6], om_sd_to_f32(om_sin(0.5)));
    });
}

TEST(Kamtx, AlignZChoosesItsBranchAtThirtyDegrees)
{
    on_console_thread([] {
        KaTrigInit();
        const double deg[] = {31, 29};
        for (double a : deg) {
            double r = a * M_PI / 180;
            kavec_s v = {(float)(sin(r) * M_SQRT1_2), (float)cos(r), (float)(sin(r) * M_SQRT1_2)};
            kamtx_s m = kamtx_identity;
            m.m[12] = 4;
            KaMtxAlignZ(&m, &v);
            // Keeping Y (beyond 30 degrees) makes X = Y x Z, with no y part;
            // keeping X makes Y = Z x X, with no x part.
            if (a > 30) {
                EXPECT_EQ(m.m[1], 0.0f) << a;
                EXPECT_NE(m.m[4], 0.0f) << a;
            } else {
                EXPECT_EQ(m.m[4], 0.0f) << a;
                EXPECT_NE(m.m[1], 0.0f) << a;
            }
            EXPECT_EQ(m.m[12], 4.0f);
            EXPECT_NEAR(KaVecDot(&v, (const kavec_s *)&m.m[8]), 1.0f, 1e-5f);
        }
    });
}

TEST(Kamtx, ProductsMatchMpfrStepByStep)
{
    om_test::Rz rz;
    om_test::Sweep sw(77);
    on_console_thread([&] {
        for (int it = 0; it < 3000; it++) {
            kamtx_s a, b, d;
            for (int i = 0; i < 16; i++) {
                a.m[i] = sw.value(-6, 6);
                b.m[i] = sw.value(-6, 6);
            }
            kamtx_s h;
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    h.m[4 * r + c] = rz.add(rz.add(rz.add(rz.mul(a.m[4 * r], b.m[c]), rz.mul(a.m[4 * r + 1], b.m[4 + c])),
                                                   rz.mul(a.m[4 * r + 2], b.m[8 + c])),
                                            rz.mul(a.m[4 * r + 3], b.m[12 + c]));
            KaMtxMulH(&d, &a, &b);
            expect_mtx(d, h, "MulH");
            kamtx_s f = h;
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    f.m[4 * r + c] = rz.add(rz.add(rz.mul(a.m[4 * r], b.m[c]), rz.mul(a.m[4 * r + 1], b.m[4 + c])),
                                            rz.mul(a.m[4 * r + 2], b.m[8 + c]));
            for (int c = 0; c < 3; c++)
                f.m[12 + c] = rz.add(rz.add(rz.add(rz.mul(a.m[12], b.m[c]), rz.mul(a.m[13], b.m[4 + c])),
                                            rz.mul(a.m[14], b.m[8 + c])),
                                     b.m[12 + c]);
            f.m[3] = f.m[7] = f.m[11] = 0;
            f.m[15] = 1;
            KaMtxMul(&d, &a, &b);
            expect_mtx(d, f, "Mul");
            expect_mtx(gm, f, "the temporary holds the last product");

            const float *e = a.m;
            float det = rz.add(rz.sub(rz.mul(rz.sub(rz.mul(e[5], e[10]), rz.mul(e[6], e[9])), e[0]),
                                      rz.mul(rz.sub(rz.mul(e[10], e[4]), rz.mul(e[6], e[8])), e[1])),
                               rz.mul(rz.sub(rz.mul(e[4], e[9]), rz.mul(e[5], e[8])), e[2]));
            ASSERT_EQ(bits(KaMtxDet3(&a)), bits(det));

            kamtx_s i = a;
            KaMtxInv(&i, &i);
            float tx = -e[12], ty = -e[13], tz = -e[14];
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(bits(i.m[12 + k]),
                          bits(rz.add(rz.add(rz.mul(tx, e[4 * k]), rz.mul(ty, e[4 * k + 1])), rz.mul(tz, e[4 * k + 2]))));
            ASSERT_EQ(i.m[1], e[4]);
        }
    });
}

TEST(Kamtx, GeneralInverseIsADoubleInverse)
{
    om_test::Sweep sw(5);
    on_console_thread([&] {
        for (int it = 0; it < 200; it++) {
            kamtx_s a, inv, prod;
            for (float &e : a.m)
                e = sw.value(-3, 3);
            KaMtxInvH(&inv, &a);
            KaMtxMulH(&prod, &a, &inv);
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    EXPECT_NEAR(prod.m[4 * r + c], r == c ? 1.0f : 0.0f, 2e-3f);
        }
    });
}

TEST(Kamtx, AxisRotationAndClosestApproach)
{
    on_console_thread([] {
        KaTrigInit();
        const int angles[] = {0x4000, 0x2000, -0x3000, 0x10000 + 0x800};
        for (int a : angles) {
            kamtx_s byAxis, byY;
            kavec_s y = {0, 1, 0};
            KaMtxSetRotationAxis(&byAxis, a, &y);
            KaMtxSetRotationY(&byY, a);
            for (int i = 0; i < 16; i++)
                EXPECT_NEAR(byAxis.m[i], byY.m[i], 2e-6f) << std::hex << a << " element " << i;
        }
        kavec_s p1 = {0, 0, 0}, d1 = {1, 0, 0}, p2 = {0, 1, 5}, d2 = {0, 0, 1};
        float t1 = 9, t2 = 9;
        KaLineLineIntersect(&p1, &d1, &p2, &d2, &t1, &t2);
        EXPECT_EQ(t1, 0.0f);
        EXPECT_EQ(t2, -5.0f);
    });
}
