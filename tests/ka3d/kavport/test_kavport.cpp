// The device and current viewports, the scaling matrix and the clip scales.
#include "ka3d/kavport.h"
#include "kaps2/ps2video.h"
#include "tests/support/om_console_float.h"

#include <gtest/gtest.h>

#include <float.h>
#include <string.h>

using om_test::bits;
using om_test::on_console_thread;

namespace {

// A 640 x 448 console screen centred on 2048 pixels.
class Viewport : public testing::Test {
protected:
    // KaVpInit takes the screen size and centre from these globals, so they must be set before it
    // runs; every expected number below follows from 640 x 448 centred on 2048.
    void SetUp() override
    {
        PS2_REZ_W = 640;
        PS2_REZ_H = 448;
        PS2_VCNTR_X = 2048;
        PS2_VCNTR_Y = 2048;
        on_console_thread([] { KaVpInit(); });
    }
    // Returns a copy, so a matrix taken before an update can be compared with one taken after it.
    static kamtx_s scaling()
    {
        kamtx_s m;
        KaVpGetScalingMtx(&m);
        return m;
    }
};

TEST_F(Viewport, InitTakesTheDeviceViewportFromTheVideoMode)
{
    const kaviewport_s &d = vpDevice;
    // Positions and sizes are in sixteenths of a pixel: the left edge is (2048 - 320) * 16 = 27648
    // and the width is 640 * 16 = 10240.
    EXPECT_EQ(d.x, (2048 - 320) * 16);
    EXPECT_EQ(d.y, (2048 - 224) * 16);
    EXPECT_EQ(d.width, 10240);
    EXPECT_EQ(d.height, 7168);
    // Depth runs backwards: zmin holds the larger value, so z = 0 maps to 8388607 and z = 1 to 0.
    EXPECT_EQ(d.zmin, 8388607.0f);
    EXPECT_EQ(d.zmax, 0.0f);
    EXPECT_EQ(d.centre_x, 0.5f);
    EXPECT_EQ(d.centre_y, 0.5f);
    const float rect[4] = {d.clip_x0, d.clip_y0, d.clip_x1, d.clip_y1};
    EXPECT_EQ(rect[0], 0.0f);
    EXPECT_EQ(rect[1], 0.0f);
    EXPECT_EQ(rect[2], 1.0f);
    EXPECT_EQ(rect[3], 1.0f);
    EXPECT_EQ(d.clip_xscale, 0.0f) << "the device viewport's derived scales stay 0";
    EXPECT_EQ(d.sci_yscale, 0.0f);

    // The current viewport is the device's, rebuilt at once.
    const kaviewport_s &c = *KaVpGetCurrentViewport();
    EXPECT_EQ(&c, &vpCurrent);
    // The first 48 bytes must match, while the derived scales, which differ between the two
    // viewports, lie beyond them.
    EXPECT_EQ(memcmp(&c, &d, 48), 0);
    EXPECT_EQ(vport_inval, 0);
    EXPECT_EQ(c.clip_xscale, 1.0f);
    EXPECT_EQ(c.clip_yscale, 1.0f);
    // The expected quotients are computed on the console thread too and compared bit for bit, so a
    // difference in the last place of the rounding fails.
    on_console_thread([&] {
        EXPECT_EQ(bits(c.sci_xscale), bits(om_test::Rz().div(10240.0f, 57600.0f)));
        EXPECT_EQ(bits(c.sci_yscale), bits(om_test::Rz().div(7168.0f, 57600.0f)));
    });
}

TEST_F(Viewport, ScalingMatrixMapsProjectedPointsToTheScreen)
{
    kamtx_s m = scaling();
    // The diagonal is half the width, minus half the height and zmax - zmin. The last row is the
    // centre and zmin: 27648 + 0.5 * 10240 = 32768 and 29184 + 0.5 * 7168 = 32768.
    const float want[16] = {5120, 0, 0, 0, 0, -3584, 0, 0, 0, 0, -8388607.0f, 0, 32768, 32768, 8388607.0f, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m.m[i], want[i]) << "element " << i;

    // A corner of the projected square, y up, at the far plane: the right
    // edge, the top line and depth 0.
    struct {
        float x, y, z, sx, sy, sz;
    } cases[] = {
        {0, 0, 0, 32768, 32768, 8388607.0f},
        {1, 1, 1, 32768 + 5120, 32768 - 3584, 0},
        {-1, -1, 0, 32768 - 5120, 32768 + 3584, 8388607.0f},
    };
    for (const auto &c : cases) {
        // The other elements were just checked to be zero, so the diagonal and the last row are
        // the whole transform.
        float sx = c.x * m.m[0] + m.m[12], sy = c.y * m.m[5] + m.m[13], sz = c.z * m.m[10] + m.m[14];
        EXPECT_EQ(sx, c.sx);
        EXPECT_EQ(sy, c.sy);
        EXPECT_EQ(sz, c.sz);
    }

    // An off-centre, moved viewport: the centre follows the fractions.
    on_console_thread([] {
        KaVpSetPosition(1000.0f, 2000.0f);
        KaVpSetSize(4000.0f, 3000.0f);
        KaVpSetCentre(0.25f, 0.75f);
        KaVpSetZRange(100.0f, 50.0f);
        KaVpUpdate();
    });
    m = scaling();
    EXPECT_EQ(m.m[0], 2000.0f);
    EXPECT_EQ(m.m[5], -1500.0f);
    EXPECT_EQ(m.m[10], -50.0f);
    // The centre is position plus fraction times size: 1000 + 0.25 * 4000 = 2000, and below it
    // 2000 + 0.75 * 3000 = 4250.
    EXPECT_EQ(m.m[12], 2000.0f);
    EXPECT_EQ(m.m[13], 4250.0f);
    EXPECT_EQ(m.m[14], 100.0f);
}

TEST_F(Viewport, SettersStoreAndMarkTheViewportChanged)
{
    // Each row also lists the pair its setter must leave alone, at the initial values 27648,
    // 29184, 10240 and 7168.
    struct {
        const char *what;
        void (*set)();
        int32_t x, y, w, h;
    } cases[] = {
        {"fractions truncate toward zero", [] { KaVpSetPosition(10.9f, -3.9f); }, 10, -3, 10240, 7168},
        {"sizes truncate", [] { KaVpSetSize(639.99f, 0.5f); }, 27648, 29184, 639, 0},
        {"huge values saturate", [] { KaVpSetPosition(3e9f, -3e9f); }, INT32_MAX, INT32_MIN, 10240, 7168},
        {"huge sizes saturate", [] { KaVpSetSize(1e20f, -1e20f); }, 27648, 29184, INT32_MAX, INT32_MIN},
    };
    for (const auto &c : cases) {
        // Starting again clears the flag and undoes the previous row's values, so rows don't
        // depend on their order.
        on_console_thread([] { KaVpInit(); });
        ASSERT_EQ(vport_inval, 0);
        on_console_thread(c.set);
        EXPECT_EQ(vport_inval, 1) << c.what;
        EXPECT_EQ(vpCurrent.x, c.x) << c.what;
        EXPECT_EQ(vpCurrent.y, c.y) << c.what;
        EXPECT_EQ(vpCurrent.width, c.w) << c.what;
        EXPECT_EQ(vpCurrent.height, c.h) << c.what;
    }

    // The unary plus turns each lambda into a plain function pointer; without it the lambdas have
    // distinct types and the braced list would not compile.
    for (void (*set)() : {+[] { KaVpSetZRange(1, 2); }, +[] { KaVpSetCentre(0.1f, 0.2f); },
                          +[] { KaVpSetClipping(0, 0, 1, 1); }, +[] { KaVpRestore(); }}) {
        vport_inval = 0;
        set();
        EXPECT_EQ(vport_inval, 1);
    }
    // KaVpSetZRange(1, 2) ran earlier in the loop, so this value can only have come back through
    // KaVpRestore, which runs last.
    EXPECT_EQ(vpCurrent.zmin, 8388607.0f) << "restored";
}

TEST_F(Viewport, UpdateRebuildsOnlyAfterAChange)
{
    kamtx_s before = scaling();
    // Changed behind the setters' back: no flag, no rebuild.
    vpCurrent.width = 2000;
    KaVpUpdate();
    // The temporary matrix lives until the end of the full expression, long enough for memcmp to
    // read it.
    EXPECT_EQ(memcmp(&before, &(const kamtx_s &)scaling(), sizeof before), 0);

    // KaVpSetScalingMtx rebuilds unconditionally, leaving the flag and scales.
    float sci = vpCurrent.sci_xscale;
    KaVpSetScalingMtx();
    // The width written by hand above now shows: 2000 / 2 = 1000.
    EXPECT_EQ(scaling().m[0], 1000.0f);
    EXPECT_EQ(vport_inval, 0);
    EXPECT_EQ(vpCurrent.sci_xscale, sci);

    // Two setters, one rebuild that sees both.
    KaVpSetSize(3200.0f, 1600.0f);
    KaVpSetPosition(0.0f, 0.0f);
    on_console_thread([] { KaVpUpdate(); });
    EXPECT_EQ(vport_inval, 0);
    kamtx_s m = scaling();
    EXPECT_EQ(m.m[0], 1600.0f);
    EXPECT_EQ(m.m[5], -800.0f);
    // With the position at 0 and the centre fractions still 0.5, the centre equals the half size:
    // 0.5 * 3200 = 1600.
    EXPECT_EQ(m.m[12], 1600.0f);
    EXPECT_EQ(m.m[13], 800.0f);
    on_console_thread([] { EXPECT_EQ(bits(vpCurrent.sci_xscale), bits(om_test::Rz().div(3200.0f, 57600.0f))); });

    // Restore copies the device viewport whole (its derived scales are 0) and
    // the next update derives them again.
    KaVpRestore();
    EXPECT_EQ(vpCurrent.clip_xscale, 0.0f);
    // The matrix is stored apart from the viewport, so it still holds half of the earlier width
    // 3200.
    EXPECT_EQ(scaling().m[0], 1600.0f) << "no rebuild before the next update";
    on_console_thread([] { KaVpUpdate(); });
    EXPECT_EQ(vpCurrent.clip_xscale, 1.0f);
    EXPECT_EQ(scaling().m[0], 5120.0f);
}

TEST_F(Viewport, ClippingRectangleScalesBothFrustums)
{
    // Edges are clamped to 0..1 when stored, and a clip scale is 1 / (high - low): 0.25 to 0.75
    // gives 1 / 0.5 = 2. The scissor scale equals it on a narrowed axis and keeps the default
    // quotient on a full one.
    struct {
        float x0, y0, x1, y1;
        float sx0, sy0, sx1, sy1; // stored rectangle
        float cx, cy, sx, sy;     // derived scales; -1: the scissor default
    } cases[] = {
        {-0.5f, 0, 1.5f, 1, 0, 0, 1, 1, 1, 1, -1, -1},
        {0.25f, 0, 0.75f, 1, 0.25f, 0, 0.75f, 1, 2, 1, 2, -1},
        {0, 0.5f, 1, 2, 0, 0.5f, 1, 1, 1, 2, -1, 2},
        {0, 0, 0.5f, 1, 0, 0, 0.5f, 1, 2, 1, 2, -1},
        // An empty rectangle gives the console's largest value, not infinity.
        {0.5f, 0, 0.5f, 1, 0.5f, 0, 0.5f, 1, FLT_MAX, 1, FLT_MAX, -1},
    };
    for (const auto &c : cases) {
        on_console_thread([&] {
            // All four edges are replaced each time and the size stays at its initial value, so
            // the default quotients hold for every row.
            KaVpSetClipping(c.x0, c.y0, c.x1, c.y1);
            KaVpUpdate();
        });
        const kaviewport_s &v = vpCurrent;
        EXPECT_EQ(v.clip_x0, c.sx0);
        EXPECT_EQ(v.clip_y0, c.sy0);
        EXPECT_EQ(v.clip_x1, c.sx1);
        EXPECT_EQ(v.clip_y1, c.sy1);
        EXPECT_EQ(v.clip_xscale, c.cx) << c.x0 << " " << c.x1;
        EXPECT_EQ(v.clip_yscale, c.cy) << c.y0 << " " << c.y1;
        on_console_thread([&] {
            om_test::Rz rz;
            EXPECT_EQ(v.sci_xscale, c.sx < 0 ? rz.div(10240.0f, 57600.0f) : c.sx) << c.x0 << " " << c.x1;
            EXPECT_EQ(v.sci_yscale, c.sy < 0 ? rz.div(7168.0f, 57600.0f) : c.sy) << c.y0 << " " << c.y1;
        });
    }
}

TEST_F(Viewport, VirtualAndPixelUnits)
{
    EXPECT_EQ(KaVpVirtualWidth(5120.0f), 0.5f);
    EXPECT_EQ(KaVpVirtualHeight(1792.0f), 0.25f);
    // Unlike the virtual conversions, which divide by the size alone, these add the viewport's
    // position: 27648 + 0.5 * 10240 = 32768.
    EXPECT_EQ(KaVpPixelWidth(0.5f), 32768.0f);
    EXPECT_EQ(KaVpPixelHeight(1.0f), (2048 + 224) * 16.0f);
    KaVpSetSize(0.0f, 0.0f);
    // No KaVpUpdate comes between, so the conversion must use the stored size directly rather than
    // a derived value.
    EXPECT_EQ(KaVpVirtualWidth(1.0f), FLT_MAX) << "a zero size divides as the console does";
    EXPECT_EQ(KaVpVirtualHeight(-1.0f), -FLT_MAX);
    EXPECT_EQ(KaVpPixelWidth(0.75f), 27648.0f);
    // A null destination must be tolerated; the check is that the call returns.
    KaVpGetScalingMtx(nullptr);
}

} // namespace
