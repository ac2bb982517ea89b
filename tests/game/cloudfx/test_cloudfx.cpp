// The clouds and the time tunnel: the points they keep, how a layer's points
// are wrapped into the box around the camera, the tunnel's silent first
// frames and pulsing colours, and the phases drawn from the C library's
// generator.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "game/cloudfx.h"
#include "ka3d/kamtl.h"
#include "kamath/katrig.h"
#include "port/libm/om_libm.h"
#include "port/render/front/om_draw.h"
#include "tests/port/render/support/front_fixture.h"
#include "tests/support/om_test_camera.h"

namespace {

std::vector<om_drawrec_s *> draws(void)
{
    std::vector<om_drawrec_s *> out;
    for (om_drawrec_s *r = clouds_rs ? (om_drawrec_s *)clouds_rs->t_base.voidptr : nullptr; r; r = r->next)
        out.push_back(r);
    return out;
}

struct Clouds : ::testing::Test {
    kamtl_s mtl{};
    void SetUp() override
    {
        omtest::front_setup();
        om_test_camera();
        clouds_rs = nullptr;
        CloudFxInit();
        ASSERT_TRUE(clouds_rs);
        mtl.inuse = 1;
        disable_clouds = 0;
        cloudreset = 0;
        MAXCLOUDS = 512.0f;
    }
    void TearDown() override
    {
        omtest::front_teardown();
        clouds_rs = nullptr;
        ttmtl = nullptr;
        MAXCLOUDS = 512.0f;
    }
};

// The console runtime's generator, written out: a 32-bit linear
// congruential state whose low 31 bits are each result.
struct newlib_rand {
    uint32_t next;
    explicit newlib_rand(unsigned seed) : next(seed) {}
    int operator()()
    {
        next = next * 1103515245u + 12345u;
        return (int)(next & 0x7FFFFFFFu);
    }
};

} // namespace

TEST_F(Clouds, PointsOnTheBoxFaceStayAndOnlyThosePastItByMoreThanAMillionthWrap)
{
    // Centre and offset 0: the box is [-15, 15] on each axis and a point's
    // place is its own. Sixteenths: 240 is exactly the face.
    static const int16_t pts[][3] = {
        {240, -240, 0},   // on the faces: kept
        {241, -241, 0},   // past them by a sixteenth: one wrap each
        {0, 0, 0},
    };
    const kavec_s centre = {0.0f, 0.0f, 0.0f};
    const float offset[3] = {0.0f, 0.0f, 0.0f}, white[3] = {1.0f, 1.0f, 1.0f};
    cloudRender(&centre, offset, 512.0f, 15.0f, 64, 3, pts, &mtl, white);
    std::vector<om_drawrec_s *> d = draws();
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0]->cmd.count, 18u);
    EXPECT_EQ(d[0]->cmd.vertex_mode, OM_VERTS_CLOUDS);
    const om_vert_s *v = d[0]->verts;
    EXPECT_FLOAT_EQ(v[0].x, 15.0f);
    EXPECT_FLOAT_EQ(v[0].y, -15.0f);
    EXPECT_FLOAT_EQ(v[6].x, 241.0f / 16.0f - 30.0f);
    EXPECT_FLOAT_EQ(v[6].y, -241.0f / 16.0f + 30.0f);
    // The sprite: no w, the size pair, the four corners of the texture and
    // the colour at the density with alpha 126.
    EXPECT_EQ(v[0].w, 0.0f);
    EXPECT_EQ(v[0].s, -512.0f);
    EXPECT_EQ(v[0].t, -256.0f);
    EXPECT_EQ(v[12].r, 64);
    EXPECT_EQ(v[12].a, 126);
}

TEST_F(Clouds, AMovedCentreAndOffsetKeepEveryPointWithinTheBoxAroundTheCamera)
{
    static int16_t pts[64][3];
    for (int i = 0; i < 64; i++)
        for (int a = 0; a < 3; a++)
            pts[i][a] = (int16_t)((i * 37 + a * 91) % 480 - 240);
    const float white[3] = {1.0f, 1.0f, 1.0f};
    struct row_s {
        kavec_s centre;
        float offset[3];
    } rows[] = {
        {{0.0f, 0.0f, 0.0f}, {0.5f, -0.5f, 1.0f}},
        {{123.25f, -40.0f, 7.0f}, {-1.0f, 0.25f, 0.0f}},
        {{-1000.5f, 3.0f, 29.99f}, {0.99f, 0.0f, -0.75f}},
    };
    for (const row_s &r : rows) {
        om_arena_reset(0);
        clouds_rs->t_base.voidptr = clouds_rs->t_ptr.voidptr = nullptr;
        cloudRender(&r.centre, r.offset, 512.0f, 15.0f, 64, 64, pts, &mtl, white);
        std::vector<om_drawrec_s *> d = draws();
        ASSERT_EQ(d.size(), 1u);
        const float c[3] = {r.centre.x, r.centre.y, r.centre.z};
        for (uint32_t k = 0; k < d[0]->cmd.count; k++) {
            const float p[3] = {d[0]->verts[k].x, d[0]->verts[k].y, d[0]->verts[k].z};
            for (int a = 0; a < 3; a++)
                ASSERT_LE(fabsf(p[a] - c[a]), 15.0f + 1e-3f) << "vertex " << k << " axis " << a;
        }
    }
}

TEST_F(Clouds, TenLayersOf512PointsDrawAndAPauseHoldsTheirOffsets)
{
    om_srand(3);
    InitClouds();
    float before[CLOUD_LAYERS][3];
    memcpy(before, groff, sizeof before);
    DoClouds(1);
    std::vector<om_drawrec_s *> d = draws();
    ASSERT_EQ(d.size(), (size_t)CLOUD_LAYERS);
    for (om_drawrec_s *r : d)
        EXPECT_EQ(r->cmd.count, 512u * 6u);
    for (int i = 0; i < CLOUD_LAYERS; i++)
        for (int a = 0; a < 3; a++) {
            float w = before[i][a];
            while (w > 1.0f)
                w -= 2.0f;
            EXPECT_EQ(groff[i][a], w) << i << " " << a;
        }
    DoClouds(0);
    for (int i = 0; i < CLOUD_LAYERS; i++) {
        EXPECT_NE(groff[i][1], before[i][1]);
        for (int a = 0; a < 3; a++) {
            EXPECT_LE(groff[i][a], 1.0f);
            EXPECT_GE(groff[i][a], -1.0f);
        }
    }
}

TEST_F(Clouds, MorePointsThanTheArraysHoldAreNeverReadOrWritten)
{
    // The count is a tunable float: past the room it stops at 4096.
    MAXCLOUDS = 6000.0f;
    int16_t guard[8][3];
    memcpy(guard, ttptls, sizeof guard);
    cloudInit();
    EXPECT_EQ(memcmp(guard, ttptls, sizeof guard), 0);
    DoClouds(1);
    std::vector<om_drawrec_s *> d = draws();
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d[0]->cmd.count, (uint32_t)CLOUD_POINTS * 6u);
}

TEST_F(Clouds, PhasesAndRatesComeFromTheLibraryGeneratorLayerByLayer)
{
    for (unsigned seed : {1u, 77u, 0xDEADu}) {
        om_srand(seed);
        InitClouds();
        newlib_rand r(seed);
        for (int i = 0; i < CLOUD_LAYERS; i++)
            for (int a = 0; a < 3; a++) {
                const uint32_t phase = 2u * (uint32_t)r();
                const int rate = (r() & 255) + 128;
                EXPECT_EQ((uint32_t)grphase[i][a], phase) << seed << " " << i << " " << a;
                EXPECT_EQ(grphaserate[i][a], rate) << seed << " " << i << " " << a;
            }
    }
}

TEST_F(Clouds, TheTunnelHoldsEightBlocksEachALittleLowerAndShowsFromItsFourthFrame)
{
    om_srand(5);
    void *cursor = nullptr;
    TimeTunnelInit(&cursor, nullptr);
    for (int i = 0; i < TTMAX; i++)
        for (int k = 1; k < TT_BLOCKS; k++) {
            const int16_t *p = ttptls[i + (k - 1) * TTMAX], *q = ttptls[i + k * TTMAX];
            ASSERT_EQ(q[0], p[0]);
            ASSERT_EQ(q[2], p[2]);
            ASSERT_EQ(q[1], (int16_t)(int)((float)p[1] - 1024.0f / 768.0f));
        }
    // No bitmap on this disc: no material, so the tunnel never draws.
    EXPECT_EQ(ttmtl, nullptr);
    TimeTunnelRender();
    EXPECT_TRUE(draws().empty());

    ttmtl = &mtl;
    ttmtlcnt = 0;
    for (int frame = 1; frame <= 3; frame++) {
        TimeTunnelRender();
        EXPECT_TRUE(draws().empty()) << "frame " << frame;
    }
    TimeTunnelRender();
    // Each layer's white pass and its coloured passes (8, 8, 4, 2, 8), then
    // the two cores.
    std::vector<om_drawrec_s *> d = draws();
    ASSERT_EQ(d.size(), 5u + 30u + 2u);
    for (om_drawrec_s *r : d)
        EXPECT_EQ(r->cmd.count, 256u * 6u);
    TimeTunnelClose();
}

TEST_F(Clouds, ATunnelLayersColourFollowsItsPulse)
{
    // Sine 1 gives the colour times 64, sine -1 times 32.
    struct row_s {
        uint16_t density;
        int scale;
    } rows[] = {{0x4000, 64}, {0xC000, 32}};
    for (const row_s &row : rows) {
        om_arena_reset(0);
        clouds_rs->t_base.voidptr = clouds_rs->t_ptr.voidptr = nullptr;
        ttmtl = &mtl;
        ttmtlcnt = 3;
        tt_density[0] = row.density;
        TimeTunnelRender();
        std::vector<om_drawrec_s *> d = draws();
        ASSERT_GE(d.size(), 2u);
        const om_vert_s &white = d[0]->verts[0], &first = d[1]->verts[0];
        EXPECT_EQ(white.r, row.scale);
        EXPECT_EQ(white.g, row.scale);
        // The first layer is magenta.
        EXPECT_EQ(first.r, row.scale);
        EXPECT_EQ(first.g, 0);
        EXPECT_EQ(first.b, row.scale);
        EXPECT_EQ(tt_density[0], (uint16_t)(row.density + 182));
    }
    ttmtl = nullptr;
}
