// The vector-unit replacements and the camera's extent clip test.
#include "ka3d/kacamvu0.h"
#include "kacore/asmmem.h"
#include "kamath/kamtx.h"
#include "kamath/kamtxvu0.h"
#include "kamath/kaplnvu0.h"
#include "kamath/katrig.h"
#include "kamath/kavecvu0.h"
#include "port/gameplay/om_wide.h"
#include "tests/support/om_console_float.h"

#include <gtest/gtest.h>

#include <string.h>

using om_test::bits;
using om_test::on_console_thread;

TEST(Vu0, Examples)
{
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
        kavec_s v = {3e9f, -3e9f, -2.5f};
        int32_t out[3];
        KaVecConvertToIntVU0(out, &v);
        EXPECT_EQ(out[0], 2147483647);
        EXPECT_EQ(out[1], INT32_MIN);
        EXPECT_EQ(out[2], -2);

        kaplane_s pl = {0, 0, 1, 0};
        kavec_s a = {1, 2, 0}, b = {4, 5, -1}, o = {9, 9, 9};
        EXPECT_EQ(KaPlnLineVU0(&pl, &a, &b, &o), 1); // +0 and -1 differ in sign
        EXPECT_EQ(o.x, 1.0f);
        EXPECT_EQ(o.y, 2.0f);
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
        EXPECT_EQ(XFormVuTriZ(&key, tri, &kamtx_identity, 1), 18.0f);
        EXPECT_EQ(key, 18.0f);

        kamtx_s m;
        for (int i = 0; i < 16; i++)
            m.m[i] = (float)(i * 3 % 7) - 2.5f;
        kamtx_s d = m, h;
        KaMtxMulH(&h, &m, &m);
        KaMtxMulVU0(&d, &d, &d);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(bits(d.m[i]), bits(h.m[i])) << i;

        kamtx_s inv, ref;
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
        KaMtxSetRotateXYZVU0(&r2, &ang);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(r1.m[i], r2.m[i], 1e-6f) << i;
    });
}

TEST(Vu0, ExtentClipTest)
{
    on_console_thread([] {
        om_wide.x_scale = 1.0f;
        // Clip space is world space: the view is the box [-1, 1]^3 (w = 1).
        KaCameraInitClipTestVU0(&kamtx_identity, &kamtx_identity, nullptr);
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
        sci.m[0] = 4;
        KaCameraInitClipTestVU0(nullptr, &sci, nullptr);
        kavec_s lo = {0.3f, -0.1f, -0.1f}, hi = {0.6f, 0.1f, 0.1f};
        int r = KaCameraClipTestExtentsVU0(&lo, &hi);
        EXPECT_EQ(r & 0x3F, 0);
        EXPECT_EQ(r >> 8, KA_CLIP_POS_X);
        // With world: the products are world x vpc.
        kamtx_s world = kamtx_identity;
        world.m[12] = 10;
        KaCameraInitClipTestVU0(&kamtx_identity, nullptr, &world);
        kavec_s c0 = {-0.5f, -0.5f, -0.5f}, c1 = {0.5f, 0.5f, 0.5f};
        EXPECT_EQ(KaCameraClipTestExtentsVU0(&c0, &c1) & 0x3F, KA_CLIP_POS_X);
    });
}
