// The vector-unit replacements and the camera's extent clip test.
#include "ka3d/kacamvu0.h"
#include "kacore/asmmem.h"
#include "kamath/kamtx.h"
#include "kamath/kamtxvu0.h"
#include "kamath/kaplnvu0.h"
#include "kamath/katrig.h"
#include "kamath/kavecvu0.h"
#include "port/gameplay/wide/om_wide.h"
#include "tests/support/om_console_float.h"

#include <gtest/gtest.h>

#include <float.h>
#include <string.h>

using om_test::bits;
using om_test::on_console_thread;

TEST(Vu0, Examples)
{
    // The count is in blocks of 16 bytes, so 2 copies 32 of the 48 bytes. The 0xEE fill shows a
    // write past the end, and a zero or negative count must leave all of it untouched.
    unsigned char src[48], dst[48];
    for (int i = 0; i < 48; i++)
        src[i] = (unsigned char)i;
    const struct {
        int n;
        size_t copied;
    } copies[] = {{0, 0}, {-1, 0}, {2, 32}};
    for (const auto &c : copies) {
        memset(dst, 0xEE, sizeof dst);
        KaMemCopy128(dst, src, c.n);
        for (size_t i = 0; i < sizeof dst; i++)
            ASSERT_EQ(dst[i], i < c.copied ? src[i] : 0xEE) << c.n << " byte " << i;
    }

    on_console_thread([] {
        // Values outside the int range saturate at its ends, and the fraction is dropped towards
        // zero: -2.5 gives -2, not -3.
        kavec_s v = {3e9f, -3e9f, -2.5f};
        int32_t out[3];
        KaVecConvertToIntVU0(out, &v);
        EXPECT_EQ(out[0], 2147483647);
        EXPECT_EQ(out[1], INT32_MIN);
        EXPECT_EQ(out[2], -2);

        kaplane_s pl = {0, 0, 1, 0};
        // The crossing test compares the sign bits of the two plane distances. Point a lies on the
        // plane at distance +0, which counts as positive, and b is at -1, so the segment crosses
        // and the point found is a itself.
        kavec_s a = {1, 2, 0}, b = {4, 5, -1}, o = {9, 9, 9};
        EXPECT_EQ(KaPlnLineVU0(&pl, &a, &b, &o), 1); // +0 and -1 differ in sign
        EXPECT_EQ(o.x, 1.0f);
        EXPECT_EQ(o.y, 2.0f);
        // Products and sums of negative zeros stay -0, so the distance of z has its sign bit set
        // like that of the point below. A test by value, with 0 >= 0, would report a crossing
        // here.
        kaplane_s mz = {1, 1, 1, -0.0f};
        kavec_s z = {-0.0f, -0.0f, -0.0f}, below = {0, 0, -1};
        EXPECT_EQ(KaPlnLineVU0(&mz, &z, &below, &o), 0); // -0 and -1 agree

        // One triangle at depths 1, 2, 3: key 3 * 6.
        unsigned char tri[KA_VUTRI_STRIDE] = {};
        const float depth[3] = {1, 2, 3};
        const int at[3] = {KA_VUTRI_V0, KA_VUTRI_V1, KA_VUTRI_V2};
        for (int k = 0; k < 3; k++) {
            kavec_s p = {5, 6, depth[k]};
            memcpy(tri + at[k], &p, sizeof p);
        }
        float key = 0;
        // The return value is the smallest key of the run, which for a single triangle is the key
        // just written.
        EXPECT_EQ(XFormVuTriZ(&key, tri, &kamtx_identity, 1), 18.0f);
        EXPECT_EQ(key, 18.0f);

        kamtx_s m;
        // The entries are halves between -2.5 and 3.5, so their products and the sums of four are
        // exact in a float. The two multiply routines can then be compared bit for bit whatever
        // order they add in.
        for (int i = 0; i < 16; i++)
            m.m[i] = (float)(i * 3 % 7) - 2.5f;
        kamtx_s d = m, h;
        KaMtxMulH(&h, &m, &m);
        // Destination and both operands are the same matrix, so the routine must not read an entry
        // that it has already overwritten.
        KaMtxMulVU0(&d, &d, &d);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(bits(d.m[i]), bits(h.m[i])) << i;

        kamtx_s inv, ref;
        // This inverse carries the source's fourth column over unchanged, here -0.5, -2.5 and 2.5,
        // so a caller gets 0 there only if the source had it. The entries compared with KaMtxInv
        // agree exactly.
        KaMtxInvVU0(&inv, &m);
        KaMtxInv(&ref, &m);
        EXPECT_EQ(inv.m[3], m.m[3]);
        EXPECT_EQ(inv.m[7], m.m[7]);
        EXPECT_EQ(inv.m[11], m.m[11]);
        EXPECT_EQ(inv.m[12], ref.m[12]);
        EXPECT_EQ(inv.m[0], ref.m[0]);
        EXPECT_EQ(inv.m[4], ref.m[4]);

        KaTrigInit();
        kaangvec_s ang = {0x1234, 0x5678, 0x9ABC};
        kamtx_s r1, r2;
        KaMtxSetRotateXYZ(&r1, &ang);
        // The two routines are compared with a tolerance here; the exact grouping of this one's
        // products is pinned down in the order test below.
        KaMtxSetRotateXYZVU0(&r2, &ang);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(r1.m[i], r2.m[i], 1e-6f) << i;
    });
}

TEST(Vu0, ExtentClipTest)
{
    on_console_thread([] {
        // The horizontal scale is global state, so it is set to 1 before the planes are built and
        // no earlier value can change the box.
        om_wide.x_scale = 1.0f;
        // Clip space is world space: the view is the box [-1, 1]^3 (w = 1).
        KaCameraInitClipTestVU0(&kamtx_identity, &kamtx_identity, nullptr);
        // Bits 0 to 5 of the result name planes that the whole box is beyond, and bits 8 to 13
        // planes of the clip volume that it reaches past. The third box spans z from 0.5 to 2, so
        // it is clipped at z = 1 but not culled. The last is culled on x alone, though its y and z
        // ranges cover the view.
        const struct {
            kavec_s min, max;
            bool culled, clipped;
        } boxes[] = {
            {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, false, false},
            {{2, -0.5f, -0.5f}, {3, 0.5f, 0.5f}, true, true},
            {{-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 2}, false, true},
            {{-9, -9, -9}, {-5, 9, 9}, true, true},
        };
        for (const auto &b : boxes) {
            int r = KaCameraClipTestExtentsVU0(&b.min, &b.max);
            EXPECT_EQ((r & 0x3F) != 0, b.culled) << b.min.x;
            EXPECT_EQ((r & 0x3F00) != 0, b.clipped) << b.min.x;
        }
        // A scissor box smaller than the viewport: inside the viewport
        // planes, outside a scissor plane.
        kamtx_s sci = kamtx_identity;
        // The scissor matrix multiplies x by 4, so x from 0.3 to 0.6 becomes 1.2 to 2.4, wholly
        // past w = 1. In the viewport the same box ends at 0.6 and stays inside, so only the upper
        // bits are set.
        sci.m[0] = 4;
        KaCameraInitClipTestVU0(nullptr, &sci, nullptr);
        kavec_s lo = {0.3f, -0.1f, -0.1f}, hi = {0.6f, 0.1f, 0.1f};
        int r = KaCameraClipTestExtentsVU0(&lo, &hi);
        EXPECT_EQ(r & 0x3F, 0);
        EXPECT_EQ(r >> 8, KA_CLIP_POS_X);
        // With world: the products are world x vpc.
        kamtx_s world = kamtx_identity;
        // The translation moves the box to x from 9.5 to 10.5, beyond the right plane alone.
        world.m[12] = 10;
        KaCameraInitClipTestVU0(&kamtx_identity, nullptr, &world);
        kavec_s c0 = {-0.5f, -0.5f, -0.5f}, c1 = {0.5f, 0.5f, 0.5f};
        EXPECT_EQ(KaCameraClipTestExtentsVU0(&c0, &c1) & 0x3F, KA_CLIP_POS_X);
    });
}

TEST(Vu0, SumsInTheVectorUnitsOrder)
{
    om_test::Rz rz;
    om_test::Sweep sw(41);
    on_console_thread([&] {
        KaTrigInit();
        for (int it = 0; it < 500; it++) {
            kamtx_s m;
            for (float &e : m.m)
                e = sw.value(-4, 4);
            const float *e = m.m;

            // Depth keys: records walked backwards from the last, keys too;
            // each key is 3 x the three depths summed with the translation
            // added after every vertex.
            enum { N = 3 };
            unsigned char tris[N * KA_VUTRI_STRIDE] = {};
            // The keys occupy entries 1 to 3, and the -1 at either end is a guard. The call takes
            // pointers to the last key and the last record, so an off-by-one in the backward walk
            // would overwrite a guard.
            float keys[N + 2] = {-1, -1, -1, -1, -1}, want[N];
            float smallest = FLT_MAX;
            const int at[3] = {KA_VUTRI_V0, KA_VUTRI_V1, KA_VUTRI_V2};
            for (int t = 0; t < N; t++) {
                float s = 0;
                for (int k = 0; k < 3; k++) {
                    kavec_s p = {sw.value(-4, 4), sw.value(-4, 4), sw.value(-4, 4)};
                    memcpy(tris + t * KA_VUTRI_STRIDE + at[k], &p, sizeof p);
                    // The first vertex starts the sum with its own x product, and later ones add
                    // to the running total. The translation therefore enters the key three times,
                    // once per vertex, before the final factor of 3.
                    float z = k == 0 ? rz.mul(p.x, e[2]) : rz.add(s, rz.mul(p.x, e[2]));
                    s = rz.add(rz.add(rz.add(z, rz.mul(p.y, e[6])), rz.mul(p.z, e[10])), e[14]);
                }
                want[t] = rz.mul(s, 3.0f);
                smallest = want[t] < smallest ? want[t] : smallest;
            }
            float got = XFormVuTriZ(&keys[N], tris + (N - 1) * KA_VUTRI_STRIDE, &m, N);
            EXPECT_EQ(bits(got), bits(smallest));
            EXPECT_EQ(keys[0], -1.0f);
            EXPECT_EQ(keys[N + 1], -1.0f);
            for (int t = 0; t < N; t++)
                EXPECT_EQ(bits(keys[1 + t]), bits(want[t])) << "triangle " << t;

            // The rigid inverse's z translation sums x, z, then y.
            kamtx_s inv;
            KaMtxInvVU0(&inv, &m);
            // Negation is exact, so doing it before the products costs no rounding.
            float tx = -e[12], ty = -e[13], tz = -e[14];
            EXPECT_EQ(bits(inv.m[14]), bits(rz.add(rz.add(rz.mul(tx, e[8]), rz.mul(tz, e[10])), rz.mul(ty, e[9]))));
            EXPECT_EQ(bits(inv.m[13]), bits(rz.add(rz.add(rz.mul(tx, e[4]), rz.mul(ty, e[5])), rz.mul(tz, e[6]))));
            // m15 is set to 1 and not copied: the source holds a random value there.
            EXPECT_EQ(inv.m[15], 1.0f);

            // The rotation's triple products: (cz sy) sx, (sy sz) sx,
            // (cz sy) cx, (sy sz) cx.
            kaangvec_s ang = {(int)sw.next(), (int)sw.next(), (int)sw.next()};
            float sx = KaSin(ang.x), cx = KaCos(ang.x), sy = KaSin(ang.y), sz = KaSin(ang.z), cz = KaCos(ang.z);
            kamtx_s r;
            KaMtxSetRotateXYZVU0(&r, &ang);
            EXPECT_EQ(bits(r.m[4]), bits(rz.sub(rz.mul(rz.mul(cz, sy), sx), rz.mul(cx, sz))));
            EXPECT_EQ(bits(r.m[5]), bits(rz.add(rz.mul(cx, cz), rz.mul(rz.mul(sy, sz), sx))));
            EXPECT_EQ(bits(r.m[8]), bits(rz.add(rz.mul(sx, sz), rz.mul(rz.mul(cz, sy), cx))));
            EXPECT_EQ(bits(r.m[9]), bits(rz.sub(rz.mul(rz.mul(sy, sz), cx), rz.mul(sx, cz))));
            // The EXPECT checks do not stop the loop, so this ends the test after the first bad
            // round instead of repeating the failure up to 500 times.
            if (HasFailure())
                return;
        }

        // Arrays of products: each pair on its own; no count, nothing written.
        kamtx_s a[2], b[2], d[2], one;
        for (int k = 0; k < 2; k++)
            for (int i = 0; i < 16; i++) {
                a[k].m[i] = sw.value(-2, 2);
                b[k].m[i] = sw.value(-2, 2);
            }
        KaMtxMulArrayVU0(d, a, b, 2);
        for (int k = 0; k < 2; k++) {
            KaMtxMulVU0(&one, &a[k], &b[k]);
            // The comparison is by bytes, so even a zero of the wrong sign fails.
            EXPECT_EQ(0, memcmp(&one, &d[k], sizeof one)) << k;
        }
        kamtx_s keep = d[0];
        // The operands are swapped because a matrix product depends on their order: a stray write
        // would not simply store the same values again.
        KaMtxMulArrayVU0(d, b, a, 0);
        KaMtxMulArrayVU0(d, b, a, -1);
        EXPECT_EQ(0, memcmp(&keep, &d[0], sizeof keep));

        // The 3x3 product in place, with the affine tail.
        kamtx_s p = a[0], ref;
        // The reference is computed into a separate matrix first, since the next call overwrites
        // its own operands.
        KaMtxMulR(&ref, &a[0], &a[0]);
        KaMtxMulRVU0(&p, &p, &p);
        EXPECT_EQ(0, memcmp(&ref, &p, sizeof p));
    });
}
