// Water drawing on the game thread: the wave table of a known time, the
// ripple quads, and when the underwater pass draws and what.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <cmath>
#include <vector>

#include "ka3d/kacamera.h"
#include "ka3d/kafont.h"
#include "ka3d/kalight.h"
#include "ka3d/karndr.h"
#include "ka3d/kavport.h"
#include "ka3d/kastream.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kaps2/ps2video.h"
#include "port/host/om_stubs.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_packet.h"
#include "port/render/front/om_water.h"
#include "tests/port/render/support/front_fixture.h"

namespace {

class WaterDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        omtest::front_setup();
    }
    void TearDown() override
    {
        omtest::front_teardown();
    }
    static std::vector<const om_cmd_s *> cmds(uint8_t kind)
    {
        const om_packet_s *p = om_packet_building();
        std::vector<const om_cmd_s *> out;
        for (uint32_t i = 0; i < p->commands.count; i++)
            if (om_packet_cmds(p)[i].kind == kind)
                out.push_back(&om_packet_cmds(p)[i]);
        return out;
    }
};

TEST_F(WaterDraw, TheWaveTableOfAKnownTime)
{
    kamtx_s frame;
    om_water_frame(&frame); // the identity camera: the waves halved
    float t[128];
    om_water_table(t, 7.0f, 0.2f, &frame);
    // Rows from the seed-17 sequence; row k = (dx / 2, 0, 1, dx), dx the
    // height.
    const struct {
        int row;
        float height;
    } known[] = {{0, 0.127559245f}, {1, -0.103017859f}, {31, 0.153673515f}};
    for (const auto &r : known)
        EXPECT_FLOAT_EQ(t[r.row * 4 + 3], r.height) << r.row;
    for (int k = 0; k < 32; k++) {
        EXPECT_EQ(t[k * 4 + 2], 1.0f) << k;
        EXPECT_EQ(t[k * 4 + 0], t[k * 4 + 3] * 0.5f) << k;
        EXPECT_EQ(t[k * 4 + 1], 0.0f) << k;
        EXPECT_LE(t[k * 4 + 3] < 0 ? -t[k * 4 + 3] : t[k * 4 + 3], 0.2f) << k;
    }

    // Every table starts from the same seed, and the amplitude only scales.
    float again[128], twice[128];
    om_water_table(again, 7.0f, 0.2f, &frame);
    EXPECT_EQ(memcmp(t, again, sizeof t), 0);
    om_water_table(twice, 7.0f, 0.4f, &frame);
    for (int i = 0; i < 128; i++)
        if (i % 4 != 2) {
            EXPECT_EQ(twice[i], 2.0f * t[i]) << i;
        }

    // A camera looking straight down turns the waves' z into the screen's y.
    global_camera.mtx = kamtx_s{};
    global_camera.mtx.m[0] = 1.0f;  // right
    global_camera.mtx.m[6] = 1.0f;  // up: +z
    global_camera.mtx.m[9] = -1.0f; // forward: down
    global_camera.mtx.m[15] = 1.0f;
    global_camera.mtx.m[13] = 50.0f; // its position plays no part
    om_water_frame(&frame);
    float down[128];
    om_water_table(down, 7.0f, 0.2f, &frame);
    bool any_y = false;
    for (int k = 0; k < 32; k++) {
        EXPECT_EQ(down[k * 4 + 0], t[k * 4 + 0]) << k;
        EXPECT_EQ(down[k * 4 + 3], t[k * 4 + 3]) << k;
        any_y |= down[k * 4 + 1] != 0.0f;
    }
    EXPECT_TRUE(any_y);
}

TEST_F(WaterDraw, RipplesAreWorldQuadsOfTheirSizeAndColour)
{
    karndrwaterrip_s &a = KaRndrWaterRipDat[3], &b = KaRndrWaterRipDat[7];
    a = karndrwaterrip_s{};
    a.pos = {1.0f, 2.0f, 3.0f};
    a.size = 0.5f;
    a.cur_colour = 0x40112233u;
    a.life = 10;
    b = a;
    b.pos = {-4.0f, 0.0f, 8.0f};
    b.size = 2.0f;
    b.cur_colour = 0x80FFFFFFu;

    int none[1] = {0};
    KaRndrStreamQuadWRip(rndrstream_fx, none, 0);
    int list[2] = {7, 3};
    KaRndrStreamQuadWRip(rndrstream_fx, list, 2);
    KaRndrStreamFlush();
    std::vector<const om_cmd_s *> v = cmds(OM_CMD_VERTS);
    ASSERT_EQ(v.size(), 1u) << "no command for no ripple";
    EXPECT_EQ(v[0]->vertex_mode, OM_VERTS_WORLD);
    ASSERT_EQ(v[0]->count, 12u);
    const om_vert_s *q = &om_packet_vertv(om_packet_building())[v[0]->first];
    // Corners 0, 1, 2 and 1, 2, 3 of each ripple; corner 3 is (x + s, z + s).
    struct {
        const om_vert_s *v;
        float x, y, z, u, t;
        uint32_t c;
    } want[] = {
        {&q[0], -6.0f, 0.0f, 6.0f, 3072, 1024, 0x80FFFFFFu},
        {&q[5], -2.0f, 0.0f, 10.0f, 4080, 2032, 0x80FFFFFFu},
        {&q[6], 0.5f, 2.0f, 2.5f, 3072, 1024, 0x40112233u},
        {&q[7], 1.5f, 2.0f, 2.5f, 4080, 1024, 0x40112233u},
        {&q[8], 0.5f, 2.0f, 3.5f, 3072, 2032, 0x40112233u},
        {&q[11], 1.5f, 2.0f, 3.5f, 4080, 2032, 0x40112233u},
    };
    for (const auto &w : want) {
        EXPECT_EQ(w.v->x, w.x);
        EXPECT_EQ(w.v->y, w.y);
        EXPECT_EQ(w.v->z, w.z);
        EXPECT_EQ(w.v->u, w.u);
        EXPECT_EQ(w.v->v, w.t);
        uint32_t c;
        memcpy(&c, &w.v->r, 4);
        EXPECT_EQ(c, w.c);
    }
}

// A camera at height y looking along +z, with its projection installed.
void camera_at(float y)
{
    kacamera_s *c = KaCameraCreate();
    KaMtxSetIdentity(&c->mtx);
    c->mtx.m[13] = y;
    c->nearclip = 1.0f;
    c->farclip = 1000.0f;
    KaCameraSet(c);
    KaCameraDestroy(c);
}

TEST_F(WaterDraw, TheUnderwaterPassRunsOnceBelowTheWaterLine)
{
    struct Case {
        const char *what;
        float level, camera;
        bool draws;
        float level_after;
        bool line; // the fade to black down to the water line shows
    } cases[] = {
        {"camera half a unit above", 0.0f, 0.5f, false, 0.0f, false},
        {"switched off", -10000.0f, -20000.0f, false, -10000.0f, false},
        {"camera below the water", 0.0f, -5.0f, true, -10000.0f, false},
        // Level, a near plane at 1 and the default field of view: 0.3 under
        // the eye lies about 171 pixels below the centre, past the cut;
        // 0.2 under it about 114 pixels below, with the line on screen.
        {"the water line far below the centre", 0.0f, 0.3f, false, -10000.0f, false},
        {"the water line just below the centre", 0.0f, 0.2f, true, -10000.0f, true},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        camera_at(c.camera);
        KaRndrWaterLevel = c.level;
        memset(watertab, 0, sizeof watertab);
        for (auto &line : watertab)
            for (karndrwobble_s &e : line)
                e.speed_x = 100, e.speed_y = 7;
        uint32_t before = om_packet_building()->commands.count;
        KaRndrWater();
        EXPECT_EQ(KaRndrWaterLevel, c.level_after) << c.what;
        std::vector<const om_cmd_s *> v = cmds(OM_CMD_VERTS);
        if (!c.draws) {
            EXPECT_EQ(om_packet_building()->commands.count, before) << c.what;
            EXPECT_EQ(watertab[0][0].angle_x, 0) << c.what;
            continue;
        }
        // The wobble grid, ten columns of fourteen rows, and the tinted copy
        // over the screen; the water line when it shows.
        ASSERT_EQ(v.size(), c.line ? 3u : 2u) << c.what;
        if (c.line) {
            // A fading band above the line and a black one below it to the
            // screen's bottom.
            ASSERT_EQ(v[0]->count, 12u) << c.what;
            const om_vert_s *q = &om_packet_vertv(om_packet_building())[v[0]->first];
            uint32_t top, bottom;
            memcpy(&top, &q[0].r, 4);
            memcpy(&bottom, &q[11].r, 4);
            EXPECT_EQ(top, 0u) << c.what;
            EXPECT_EQ(bottom, 0x80000000u) << c.what;
            EXPECT_GT(q[6].y, 32768.0f) << c.what;
            EXPECT_LT(q[6].y, 34944.0f) << c.what;
            EXPECT_EQ(q[11].y, 34816.0f) << c.what;
        }
        EXPECT_EQ(v[v.size() - 2]->count, 10u * 84u) << c.what;
        EXPECT_EQ(v.back()->count, 6u) << c.what;
        // Lines 0 to 14 of the table stepped once; the rest did not.
        EXPECT_EQ(watertab[14][20].angle_x, 100) << c.what;
        EXPECT_EQ(watertab[14][20].angle_y, 7) << c.what;
        EXPECT_EQ(watertab[15][0].angle_x, 0) << c.what;
        // A second pass finds the level switched off.
        uint32_t n = om_packet_building()->commands.count;
        KaRndrWater();
        EXPECT_EQ(om_packet_building()->commands.count, n) << c.what;
    }
}

} // namespace

namespace {

// A camera under the water at height -5 looking straight up or down: the
// water line's plane runs through the eye's view direction, so its height
// on screen has no finite answer. Whatever the pass draws must still sit at
// finite screen heights.
TEST_F(WaterDraw, ACameraLookingStraightUpOrDownDrawsOnlyFiniteHeights)
{
    struct Case {
        const char *what;
        float up_y, up_z, fwd_y, fwd_z;
    } cases[] = {
        {"straight down", 0.0f, 1.0f, -1.0f, 0.0f},
        {"straight up", 0.0f, -1.0f, 1.0f, 0.0f},
    };
    // With the water 1.05 above an eye looking up, the line's two heights
    // come back at opposite ends of the float range and the fade is drawn.
    bool faded = false;
    for (const Case &c : cases) {
        for (float level : {0.0f, -3.95f, -4.5f, -5.2f}) {
            TearDown();
            SetUp();
            kacamera_s *cam = KaCameraCreate();
            KaMtxSetIdentity(&cam->mtx);
            cam->mtx.m[5] = c.up_y;
            cam->mtx.m[6] = c.up_z;
            cam->mtx.m[9] = c.fwd_y;
            cam->mtx.m[10] = c.fwd_z;
            cam->mtx.m[13] = -5.0f;
            cam->nearclip = 1.0f;
            cam->farclip = 1000.0f;
            KaCameraSet(cam);
            KaCameraDestroy(cam);
            KaRndrWaterLevel = level;
            KaRndrWater();
            EXPECT_EQ(KaRndrWaterLevel, -10000.0f) << c.what << " " << level;
            const om_packet_s *p = om_packet_building();
            for (const om_cmd_s *v : cmds(OM_CMD_VERTS)) {
                faded |= v->count == 12;
                for (uint32_t i = 0; i < v->count; i++) {
                    const om_vert_s &q = om_packet_vertv(p)[v->first + i];
                    ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y)) << c.what << " " << level << " vertex " << i;
                    ASSERT_GE(q.y, 0.0f) << c.what << " " << level << " vertex " << i;
                    ASSERT_LE(q.y, 65535.0f) << c.what << " " << level << " vertex " << i;
                }
            }
        }
    }
    EXPECT_TRUE(faded);
}

} // namespace

namespace {

// The underwater pass after a scene that drew into its own depth buffer
// under a letterboxed scissor and a moved offset: every step of the pass
// (water line, wobble copy, tinted copy back) first switches to its target
// with the default depth buffer and the target's whole area, and closes
// the console chains it opened, one NEXT tag per switch and per step.
TEST_F(WaterDraw, EachStepOfTheUnderwaterPassSetsUpItsOwnTarget)
{
    camera_at(0.2f); // the water line just below the centre
    KaRndrWaterLevel = 0.0f;
    KaRndrSetZBuffer(0, 5);
    KaRndrSetXYOffset(100, 200);
    KaRndrSetScissor(0, 24, PS2_REZ_W - 1, PS2_REZ_H - 25);
    const om_packet_s *p = om_packet_building();
    uint32_t first = p->commands.count;
    uint8_t *start = rndrstream_free;
    KaRndrWater();

    const om_cmd_s *target = nullptr;
    int targets = 0, steps = 0;
    for (uint32_t i = first; i < p->commands.count; i++) {
        const om_cmd_s *c = &om_packet_cmds(p)[i];
        if (c->kind == OM_CMD_TARGET) {
            EXPECT_EQ(c->target.default_depth, 1) << "target " << targets << ": the default depth buffer";
            target = c;
            targets++;
            continue;
        }
        if (c->kind != OM_CMD_VERTS)
            continue;
        SCOPED_TRACE(testing::Message() << "step " << steps);
        ASSERT_TRUE(target) << "a step drawn before any target switch";
        EXPECT_EQ(targets, steps + 1) << "each step switches its target first";
        const om_view_s *v = &om_packet_views(p)[c->view];
        const int32_t w = (int32_t)target->target.width, h = (int32_t)target->target.height;
        EXPECT_EQ(v->scissor[0], 0);
        EXPECT_EQ(v->scissor[1], 0);
        EXPECT_EQ(v->scissor[2], w - 1);
        EXPECT_EQ(v->scissor[3], h - 1);
        EXPECT_EQ(v->offset[0], 32768 - ((8 * w) & ~15));
        EXPECT_EQ(v->offset[1], 32768 - ((8 * h) & ~15));
        steps++;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(targets, 3);

    ASSERT_EQ(rndrstream_free - start, 6 * KASTREAM_TAG_SIZE) << "three switches and three steps close a chain";
    for (int k = 0; k < 6; k++) {
        uint32_t word;
        memcpy(&word, start + k * KASTREAM_TAG_SIZE, 4);
        EXPECT_EQ(word, (uint32_t)KASTREAM_TAG_NEXT) << "tag " << k;
    }
}

} // namespace
