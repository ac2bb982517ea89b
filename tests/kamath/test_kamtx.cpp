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

// Fills the matrix in storage order, row after row, with the translation in elements 12 to 14. A
// shorter list leaves the rest at zero; at most 16 values fit.
kamtx_s rows(std::initializer_list<float> v)
{
    kamtx_s m = kamtx_zero;
    int i = 0;
    for (float f : v)
        m.m[i++] = f;
    return m;
}

// Compares bit patterns, so a difference in the last place fails and NaNs with equal bits pass.
// The float comparison is used just when both elements are zero.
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
        // The table's cosine of a quarter turn is not 0 but about -8.7e-8, and the bitwise
        // comparison needs that exact value.
        const float c = from_bits(0xB3BBBD2E);
        kamtx_s m = kamtx_identity;
        KaMtxRotateY(&m, 0x4000);
        expect_mtx(m, rows({c, 0, -1, 0, 0, 1, 0, 0, 1, 0, c, 0, 0, 0, 0, 1}), "RotateY quarter turn");

        // The first diagonal element is 0, so the pivot has to come from another row. The
        // translation comes out as -(3, 4, 5) times the inverse: (-4, -3, -2.5).
        kamtx_s p = rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1}), inv = kamtx_zero;
        KaMtxInvH(&inv, &p);
        expect_mtx(inv, rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0, -4, -3, -2.5f, 1}), "InvH with a pivot");
        // A matrix of zeros has no inverse; the sevens show that nothing is written then.
        kamtx_s untouched = rows({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}), keep = untouched;
        KaMtxInvH(&untouched, &kamtx_zero);
        expect_mtx(untouched, keep, "InvH of zero leaves the destination");

        // Mul takes the fourth column as 0, 0, 0, 1 whatever it holds. Row 3 is (1, 1, 1) through
        // the 3x3 part, (1, 3, 1), plus the translation (1, 1, 1) once, not 8 times.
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
        // The -1 filling shows what TransposeR leaves alone: elements 3, 7 and 11. The 3x3 part is
        // transposed and row 3 copied as it stands.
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
        // v is a unit vector at the angle a from Y. Its dot product with the Y row is cos(a):
        // 0.857 at 31 degrees and 0.875 at 29, on either side of 0.866.
        for (double a : deg) {
            double r = a * M_PI / 180;
            kavec_s v = {(float)(sin(r) * M_SQRT1_2), (float)cos(r), (float)(sin(r) * M_SQRT1_2)};
            kamtx_s m = kamtx_identity;
            // A translation that must come through the alignment unchanged.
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
            // The reference for the full product. The grouping ((x + y) + z) + w is part of the
            // result: each step rounds, so another order could change the last bit.
            kamtx_s h;
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    h.m[4 * r + c] = rz.add(rz.add(rz.add(rz.mul(a.m[4 * r], b.m[c]), rz.mul(a.m[4 * r + 1], b.m[4 + c])),
                                                   rz.mul(a.m[4 * r + 2], b.m[8 + c])),
                                            rz.mul(a.m[4 * r + 3], b.m[12 + c]));
            KaMtxMulH(&d, &a, &b);
            expect_mtx(d, h, "MulH");
            // Mul's reference replaces all sixteen elements of this copy: three products per
            // element in the 3x3 part, and in row 3 b's translation added without a factor.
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
            // gm is shared: it has to hold Mul's product here, not that of the MulH call before
            // it.
            expect_mtx(gm, f, "the temporary holds the last product");

            const float *e = a.m;
            float det = rz.add(rz.sub(rz.mul(rz.sub(rz.mul(e[5], e[10]), rz.mul(e[6], e[9])), e[0]),
                                      rz.mul(rz.sub(rz.mul(e[10], e[4]), rz.mul(e[6], e[8])), e[1])),
                               rz.mul(rz.sub(rz.mul(e[4], e[9]), rz.mul(e[5], e[8])), e[2]));
            ASSERT_EQ(bits(KaMtxDet3(&a)), bits(det));

            // The copy is inverted in place, while e still points at the unchanged a. Inv
            // transposes the 3x3 part and turns -t by it, which is a true inverse only for a
            // rotation; with random elements the test checks the arithmetic, not the inverse.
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
            // MulH is needed here because the random fourth column counts too. The tolerance below
            // leaves room for the error that grows when a random matrix is close to singular.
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
        // Angles count 0x10000 to the turn, so the last one equals 0x800. The negative one checks
        // the opposite direction.
        const int angles[] = {0x4000, 0x2000, -0x3000, 0x10000 + 0x800};
        for (int a : angles) {
            kamtx_s byAxis, byY;
            kavec_s y = {0, 1, 0};
            KaMtxSetRotationAxis(&byAxis, a, &y);
            KaMtxSetRotationY(&byY, a);
            for (int i = 0; i < 16; i++)
                EXPECT_NEAR(byAxis.m[i], byY.m[i], 2e-6f) << std::hex << a << " element " << i;
        }
        // The first line is the x axis, the second runs along z through (0, 1, 5). They come
        // closest at (0, 0, 0) and (0, 1, 0), so t1 is 0 and t2 is -5; the starting 9s show that
        // both are written.
        kavec_s p1 = {0, 0, 0}, d1 = {1, 0, 0}, p2 = {0, 1, 5}, d2 = {0, 0, 1};
        float t1 = 9, t2 = 9;
        KaLineLineIntersect(&p1, &d1, &p2, &d2, &t1, &t2);
        EXPECT_EQ(t1, 0.0f);
        EXPECT_EQ(t2, -5.0f);
    });
}

TEST(Kamtx, AxisTurnsExamples)
{
    on_console_thread([] {
        KaTrigInit();
        // X along v: v is taken as it is, Z = X x Y normalised, Y = Z x X
        // (so Y comes out with the length of v).
        kamtx_s m = kamtx_identity;
        kavec_s v = {2, 0, 0};
        KaMtxAlignX(&m, &v);
        expect_mtx(m, rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), "AlignX");
        m = kamtx_identity;
        // X = Y x Z normalised stays (1, 0, 0); Z = X x Y takes the length 4 of v.
        v = {0, 4, 0};
        KaMtxAlignY(&m, &v);
        expect_mtx(m, rows({1, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}), "AlignY");

        // The looks turn the named axis towards the point, translation kept.
        kamtx_s look = kamtx_identity;
        look.m[12] = 1;
        look.m[13] = 2;
        look.m[14] = 3;
        kamtx_s lx = look, ly = look;
        // Less the translation (1, 2, 3) the points lie at (0, 0, 4) and (4, 0, 0), so X turns to
        // +z and Y to +x.
        kavec_s ahead = {1, 2, 7}, side = {5, 2, 3}; // lengths 4: 1 / 4 is exact
        KaMtxLookAtX(&lx, &ahead);
        expect_mtx(lx, rows({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 2, 3, 1}), "LookAtX");
        KaMtxLookAtY(&ly, &side);
        expect_mtx(ly, rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}), "LookAtY");

        // Orth scales X to unit length, builds Z from a unit copy of Y and
        // Y from Z and X; 3 x (1/3) truncates, so Y and Z end just below 1.
        kamtx_s o = rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 7, 0, 5, 6, 7, 1});
        KaMtxOrth(&o);
        const float c = from_bits(0x3F7FFFFF);
        expect_mtx(o, rows({1, 0, 0, 0, 0, c, 0, 0, 0, 0, c, 0, 5, 6, 7, 1}), "Orth");

        // Each scale is the length of a row: (3, 4, 0) gives 5, (0, 0, -2) gives 2 with its sign
        // lost, (1, 2, 2) gives 3. The fourth column and row 3 must not count.
        kamtx_s s = rows({3, 4, 0, 9, 0, 0, -2, 9, 1, 2, 2, 9, 8, 8, 8, 9});
        kavec_s len = {0, 0, 0};
        EXPECT_EQ(KaMtxGetScale(&len, &s), &len);
        EXPECT_EQ(len.x, 5.0f);
        EXPECT_EQ(len.y, 2.0f);
        EXPECT_EQ(len.z, 3.0f);
    });
}

namespace {

// The console's single-precision vector steps, by MPFR.
struct RzVec {
    om_test::Rz rz;
    float dot(const kavec_s &a, const kavec_s &b)
    {
        return rz.add(rz.add(rz.mul(a.x, b.x), rz.mul(a.y, b.y)), rz.mul(a.z, b.z));
    }
    kavec_s cross(const kavec_s &a, const kavec_s &b)
    {
        return {rz.sub(rz.mul(a.y, b.z), rz.mul(a.z, b.y)), rz.sub(rz.mul(a.z, b.x), rz.mul(a.x, b.z)),
                rz.sub(rz.mul(a.x, b.y), rz.mul(a.y, b.x))};
    }
    kavec_s scale(const kavec_s &a, float s) { return {rz.mul(a.x, s), rz.mul(a.y, s), rz.mul(a.z, s)}; }
    kavec_s sub(const kavec_s &a, const kavec_s &b) { return {rz.sub(a.x, b.x), rz.sub(a.y, b.y), rz.sub(a.z, b.z)}; }
    // Divides once and leaves the caller to multiply; dividing each component by the length would
    // round differently.
    float inv_len(const kavec_s &a) { return rz.div(1.0f, rz.sqrt(dot(a, a))); }
    kavec_s unit(const kavec_s &a) { return scale(a, inv_len(a)); }
    // a x b rescaled to the squared length len2 (the console division).
    kavec_s keep(const kavec_s &a, const kavec_s &b, float len2)
    {
        // With len2 = 4 and a cross product of squared length 16 the factor is sqrt(4 / 16) = 0.5,
        // so the length goes from 4 to 2.
        kavec_s c = cross(a, b);
        return scale(c, rz.sqrt(rz.div(len2, dot(c, c))));
    }
};

kavec_s row_of(const kamtx_s &m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

// Writes three elements and leaves the fourth column of the row as it was.
void put_row(kamtx_s &m, int r, const kavec_s &v)
{
    m.m[4 * r] = v.x;
    m.m[4 * r + 1] = v.y;
    m.m[4 * r + 2] = v.z;
}

// Builds the expected rows for an alignment along v. For X and Y, v goes in at its own length and
// the other two rows follow by cross products, the second one using both rows already replaced.
// For Z the three rows keep their lengths. Row 3 and the fourth column stay as they are.
void ref_align(RzVec &R, kamtx_s &m, int axis, const kavec_s &v)
{
    kavec_s r0 = row_of(m, 0), r1 = row_of(m, 1), r2 = row_of(m, 2);
    if (axis == 0) {
        r0 = v;
        r2 = R.unit(R.cross(r0, r1));
        r1 = R.cross(r2, r0);
    } else if (axis == 1) {
        r1 = v;
        r0 = R.unit(R.cross(r1, r2));
        r2 = R.cross(r0, r1);
    } else {
        // The squared lengths are taken before a row changes, as the rebuilt rows are scaled back
        // to them.
        float lx = R.dot(r0, r0), ly = R.dot(r1, r1), lz = R.dot(r2, r2);
        r2 = R.scale(v, R.rz.sqrt(R.rz.div(lz, R.dot(v, v))));
        // The limit is cos(30 degrees), about 0.866, but the rows aren't normalised, so it marks
        // 30 degrees only for unit rows. Above it Y counts as too near the new Z, so X is kept to
        // rebuild Y first; otherwise Y rebuilds X first.
        if (fabsf(R.dot(r1, r2)) > from_bits(0x3F5DB3D7)) {
            r1 = R.keep(r2, r0, ly);
            r0 = R.keep(r1, r2, lx);
        } else {
            r0 = R.keep(r1, r2, lx);
            r1 = R.keep(r2, r0, ly);
        }
    }
    put_row(m, 0, r0);
    put_row(m, 1, r1);
    put_row(m, 2, r2);
}

} // namespace

TEST(Kamtx, AxisTurnsMatchMpfrStepByStep)
{
    RzVec R;
    om_test::Sweep sw(31);
    void (*const align[3])(kamtx_s *, const kavec_s *) = {KaMtxAlignX, KaMtxAlignY, KaMtxAlignZ};
    void (*const look[3])(kamtx_s *, const kavec_s *) = {KaMtxLookAtX, KaMtxLookAtY, KaMtxLookAtZ};
    on_console_thread([&] {
        for (int it = 0; it < 2000; it++) {
            kamtx_s m;
            for (float &e : m.m)
                e = sw.value(-3, 3);
            kavec_s v = {sw.value(-3, 3), sw.value(-3, 3), sw.value(-3, 3)};
            for (int axis = 0; axis < 3; axis++) {
                kamtx_s got = m, want = m;
                align[axis](&got, &v);
                ref_align(R, want, axis, v);
                expect_mtx(got, want, axis == 0 ? "AlignX" : axis == 1 ? "AlignY" : "AlignZ");

                // The look direction: the point less the translation, scaled
                // by 1 / |d| (KaVecNorm).
                kamtx_s lgot = m, lwant = m;
                kavec_s d = R.sub(v, row_of(m, 3));
                float len = R.rz.sqrt(R.dot(d, d));
                ref_align(R, lwant, axis, R.scale(d, R.rz.div(1.0f, len)));
                look[axis](&lgot, &v);
                expect_mtx(lgot, lwant, axis == 0 ? "LookAtX" : axis == 1 ? "LookAtY" : "LookAtZ");
            }

            kamtx_s o = m, owant = m;
            kavec_s r0 = R.unit(row_of(m, 0));
            // Z isn't normalised again: its length is the sine of the angle between X and Y, and Y
            // takes the same length. The old Z row isn't used.
            kavec_s r2 = R.cross(r0, R.scale(row_of(m, 1), R.inv_len(row_of(m, 1))));
            put_row(owant, 0, r0);
            put_row(owant, 2, r2);
            put_row(owant, 1, R.cross(r2, r0));
            KaMtxOrth(&o);
            expect_mtx(o, owant, "Orth");

            kavec_s sc;
            KaMtxGetScale(&sc, &m);
            for (int r = 0; r < 3; r++)
                ASSERT_EQ(bits((&sc.x)[r]), bits(R.rz.sqrt(R.dot(row_of(m, r), row_of(m, r))))) << "GetScale row " << r;
            // Stops after the first bad round, or one wrong step could print failures for
            // thousands of matrices.
            if (HasFailure())
                return;
        }
    });
}

TEST(Kamtx, RotationsAndInPlaceStepsMatchMpfr)
{
    om_test::Rz rz;
    om_test::Sweep sw(9);
    on_console_thread([&] {
        KaTrigInit();
        for (int it = 0; it < 1000; it++) {
            kamtx_s m;
            for (float &e : m.m)
                e = sw.value(-3, 3);
            int a = (int)sw.next();
            // The mask brings negative and large angles into the table; the cosine is the sine a
            // quarter turn (0x4000) further on.
            float s = KaTrigTable[a & 0xFFFF], c = KaTrigTable[(a + 0x4000) & 0xFFFF];
            // m x R: every row's pair (u, v) becomes (u c - v s, v c + u s)
            // for X and Z; Y forms (v s + u c, v c - u s) on (x, z).
            struct {
                void (*fn)(kamtx_s *, int);
                // The two columns a turn mixes, or the two rows when pre is set; the third axis
                // stays as it is.
                int u, v;
                bool pre;
                const char *what;
            } const turns[] = {
                {KaMtxRotateX, 1, 2, false, "RotateX"}, {KaMtxRotateY, 0, 2, false, "RotateY"},
                {KaMtxRotateZ, 0, 1, false, "RotateZ"}, {KaMtxPreRotateX, 1, 2, true, "PreRotateX"},
                {KaMtxPreRotateY, 0, 2, true, "PreRotateY"}, {KaMtxPreRotateZ, 0, 1, true, "PreRotateZ"},
            };
            for (const auto &t : turns) {
                kamtx_s got = m, want = m;
                t.fn(&got, a);
                if (!t.pre) {
                    // All four rows take part, so the translation is turned as well; the pre turns
                    // below leave row 3 alone.
                    for (int r = 0; r < 4; r++) {
                        float u = m.m[4 * r + t.u], v = m.m[4 * r + t.v];
                        // Y has the opposite signs on the pair (x, z), so it has a formula of its
                        // own.
                        if (t.u == 0 && t.v == 2) {
                            want.m[4 * r] = rz.add(rz.mul(v, s), rz.mul(u, c));
                            want.m[4 * r + 2] = rz.sub(rz.mul(v, c), rz.mul(u, s));
                        } else {
                            want.m[4 * r + t.u] = rz.sub(rz.mul(u, c), rz.mul(v, s));
                            want.m[4 * r + t.v] = rz.add(rz.mul(v, c), rz.mul(u, s));
                        }
                    }
                } else {
                    // R x m on rows u and v, columns 0 to 2.
                    for (int j = 0; j < 3; j++) {
                        float u = m.m[4 * t.u + j], v = m.m[4 * t.v + j];
                        if (t.u == 0 && t.v == 2) {
                            want.m[j] = rz.sub(rz.mul(c, u), rz.mul(s, v));
                            want.m[8 + j] = rz.add(rz.mul(c, v), rz.mul(s, u));
                        } else {
                            want.m[4 * t.u + j] = rz.add(rz.mul(s, v), rz.mul(c, u));
                            want.m[4 * t.v + j] = rz.sub(rz.mul(c, v), rz.mul(s, u));
                        }
                    }
                }
                expect_mtx(got, want, t.what);
            }

            kavec_s v = {sw.value(-3, 3), sw.value(-3, 3), sw.value(-3, 3)};
            kamtx_s got = m, want = m;
            KaMtxPreTranslate(&got, &v);
            // The offset v goes through the 3x3 part, and the old translation is added last;
            // elements outside row 3 don't change.
            for (int k = 0; k < 3; k++)
                want.m[12 + k] = rz.add(rz.add(rz.add(rz.mul(v.x, m.m[k]), rz.mul(v.y, m.m[4 + k])), rz.mul(v.z, m.m[8 + k])),
                                        m.m[12 + k]);
            expect_mtx(got, want, "PreTranslate");

            kaangvec_s ang = {(int)sw.next(), (int)sw.next(), (int)sw.next()};
            float sx = KaSin(ang.x), cx = KaCos(ang.x), sy = KaSin(ang.y), cy = KaCos(ang.y);
            float sz = KaSin(ang.z), cz = KaCos(ang.z);
            KaMtxSetRotateXYZ(&got, &ang);
            // The X turn comes first, then Y, then Z, for row vectors. Products are grouped as (sx
            // sy) cz and (sy cx) cz, since each multiplication rounds.
            want = rows({rz.mul(cy, cz), rz.mul(cy, sz), -sy, 0,
                         rz.sub(rz.mul(rz.mul(sx, sy), cz), rz.mul(cx, sz)), rz.add(rz.mul(cx, cz), rz.mul(rz.mul(sx, sy), sz)),
                         rz.mul(sx, cy), 0,
                         rz.add(rz.mul(sx, sz), rz.mul(rz.mul(sy, cx), cz)), rz.sub(rz.mul(rz.mul(sy, cx), sz), rz.mul(sx, cz)),
                         rz.mul(cx, cy), 0, 0, 0, 0, 1});
            expect_mtx(got, want, "SetRotateXYZ");

            const float *e = m.m;
            float g = rz.sub(rz.mul(e[5], e[10]), rz.mul(e[6], e[9]));
            float det = rz.add(rz.mul(rz.sub(rz.mul(e[4], e[9]), rz.mul(e[5], e[8])), e[2]),
                               rz.sub(rz.mul(e[0], g), rz.mul(rz.sub(rz.mul(e[10], e[4]), rz.mul(e[6], e[8])), e[1])));
            float r = rz.div(1, det);
            auto cof = [&](int p, int q, int s2, int t2) { return rz.sub(rz.mul(e[p], e[q]), rz.mul(e[s2], e[t2])); };
            // Each element of the 3x3 part is a 2x2 minor times the one reciprocal r, with the
            // sign put on r. The translation is dropped: row 3 is 0, 0, 0, 1.
            want = rows({rz.mul(g, r), rz.mul(cof(1, 10, 2, 9), -r), rz.mul(cof(1, 6, 2, 5), r), 0,
                         rz.mul(cof(4, 10, 6, 8), -r), rz.mul(cof(0, 10, 2, 8), r), rz.mul(cof(0, 6, 2, 4), -r), 0,
                         rz.mul(cof(4, 9, 5, 8), r), rz.mul(cof(0, 9, 1, 8), -r), rz.mul(cof(0, 5, 1, 4), r), 0,
                         0, 0, 0, 1});
            KaMtxInvRSS(&got, &m);
            expect_mtx(got, want, "InvRSS");
            if (HasFailure())
                return;
        }
    });
}

TEST(Kamtx, ConstructionConventions)
{
    on_console_thread([] {
        KaTrigInit();
        const float c = from_bits(0xB3BBBD2E); // the table's cosine of a quarter turn
        // m starts unset, so SetRotationX has to write all sixteen elements; the later calls must
        // replace what the one before left.
        kamtx_s m;
        KaMtxSetRotationX(&m, 0x4000);
        expect_mtx(m, rows({1, 0, 0, 0, 0, c, 1, 0, 0, -1, c, 0, 0, 0, 0, 1}), "SetRotationX");
        KaMtxSetRotationY(&m, 0x4000);
        expect_mtx(m, rows({c, 0, -1, 0, 0, 1, 0, 0, 1, 0, c, 0, 0, 0, 0, 1}), "SetRotationY");
        KaMtxSetRotationZ(&m, 0x14000); // only the low 16 bits count
        expect_mtx(m, rows({c, 1, 0, 0, -1, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), "SetRotationZ");

        kavec_s s = {2, 3, 4};
        KaMtxSetScale(&m, &s);
        expect_mtx(m, rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}), "SetScale");
        KaMtxSetTranslation(&m, &s);
        expect_mtx(m, rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1}), "SetTranslation");

        // u x M is the cross product u x v.
        kavec_s u = {1, 2, 3}, v = {4, 5, 6}, got, want;
        KaMtxSkewSymmetric(&m, &v);
        KaVecMtxRotate(&got, &u, &m);
        KaVecCross(&want, &u, &v);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.z, want.z);
        EXPECT_EQ(m.m[15], 1.0f);

        // Sums, differences and the rotation inverse keep only the 3x3 part.
        const kamtx_s a = rows({1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9, 9, 9, 9, 9});
        const kamtx_s b = rows({1, 1, 1, 7, 1, 1, 1, 7, 1, 1, 1, 7, 7, 7, 7, 7});
        KaMtxAddR(&m, &a, &b);
        expect_mtx(m, rows({2, 3, 4, 0, 5, 6, 7, 0, 8, 9, 10, 0, 0, 0, 0, 1}), "AddR");
        KaMtxSubR(&m, &a, &b);
        expect_mtx(m, rows({0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 0, 0, 0, 1}), "SubR");
        m = a;
        // InvR is a plain transpose, the inverse of a rotation; a isn't one, so the result shows
        // just the exchange of elements.
        KaMtxInvR(&m, &m);
        expect_mtx(m, rows({1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1}), "InvR in place");

        // The radian turns take the angle first and newlib's sine and cosine.
        const float cr = om_sd_to_f32(om_cos(0.5)), sr = om_sd_to_f32(om_sin(0.5));
        m = kamtx_identity;
        KaMtxRotateYR(0.5f, &m);
        expect_mtx(m, rows({cr, 0, -sr, 0, 0, 1, 0, 0, sr, 0, cr, 0, 0, 0, 0, 1}), "RotateYR");
        m = kamtx_identity;
        KaMtxRotateZR(0.5f, &m);
        expect_mtx(m, rows({cr, sr, 0, 0, -sr, cr, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), "RotateZR");
    });
}
