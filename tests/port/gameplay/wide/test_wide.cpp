// Widescreen: the geometry of each aspect, the panel's anchors, the main
// thread's requests taken at the screen swap, the viewport on the wide
// frame, the shear of 3D HUD items, the hidden instances kept animating,
// and the flying enemies' visibility bracket.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/bgload.h"
#include "game/cut.h"
#include "game/main.h"
#include "gamelib/terrain.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagscn.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "ka3d/kavport.h"
#include "kaps2/ps2video.h"
#include "port/gameplay/game/om_wide_game.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/data/om_image.h"
#include "port/host/om_hz.h"
#include "port/render/om_mtlstate.h"
#include "tests/support/om_test_services.h"

namespace {

// Each test starts and ends at 4:3 with the real game side behind the
// service table, no level loading and no request waiting.
class Wide : public ::testing::Test {
protected:
    void SetUp() override
    {
        om_test_services_doubles();
        om_wide_services = {om_wide_move_anchors, om_wide_loader_idle, om_wide_applied, om_wide_kept};
        saved_hz = om_hz;
        saved_complete = bgload_complete;
        bgload_complete = 1;
        om_wide_draw_distance(100);
        om_wide_set(4.0f / 3.0f, 0.0f);
        om_wide_poll();
        for (int i = 0; i < OM_WIDE_ANCHORS; i++)
            console[i] = *om_wide_anchors[i].x;
    }
    void TearDown() override
    {
        bgload_complete = 1;
        om_wide_draw_distance(100);
        om_wide_set(4.0f / 3.0f, 0.0f);
        om_wide_poll();
        for (int i = 0; i < OM_WIDE_ANCHORS; i++)
            EXPECT_NEAR(*om_wide_anchors[i].x, console[i], 1e-6f) << "anchor " << i << " back at 4:3";
        om_hz = saved_hz;
        bgload_complete = saved_complete;
    }
    float console[OM_WIDE_ANCHORS];
    int saved_hz = 0;
    int32_t saved_complete = 0;
};

TEST_F(Wide, WidthAndScalesFollowTheClampedAspect)
{
    struct Case {
        float aspect, hud;
        int width;
        float hud_scale;
        int on;
    };
    static const Case cases[] = {
        {4.0f / 3.0f, 0.0f, 640, 1.0f, 0},
        {16.0f / 10.0f, 0.0f, 768, 768.0f / 640.0f, 1},
        {16.0f / 9.0f, 0.0f, 854, 854.0f / 640.0f, 1},
        {21.0f / 9.0f, 16.0f / 9.0f, 1120, 854.0f / 640.0f, 1}, // HUD held to 16:9
        {16.0f / 9.0f, 21.0f / 9.0f, 854, 854.0f / 640.0f, 1},  // never wider than the screen
        {32.0f / 9.0f, 0.0f, 1706, 1706.0f / 640.0f, 1},
        {5.0f, 0.0f, 1706, 1706.0f / 640.0f, 1},  // clamped to 32:9
        {40.0f, 0.0f, 1706, 1706.0f / 640.0f, 1},
        {1.0f, 0.0f, 640, 1.0f, 0},               // clamped to 4:3
        {0.0f, 0.0f, 640, 1.0f, 0},
        {NAN, 0.0f, 640, 1.0f, 0},
        {16.0f / 9.0f, 1.0f, 854, 1.0f, 1}, // a HUD narrower than 4:3 stays at 4:3
    };
    for (const Case &c : cases) {
        om_wide_set(c.aspect, c.hud);
        EXPECT_EQ(om_wide.width, c.width) << c.aspect;
        EXPECT_EQ(om_wide_width(), c.width) << c.aspect;
        EXPECT_FLOAT_EQ(om_wide.x_scale, (float)c.width / 640.0f) << c.aspect;
        EXPECT_FLOAT_EQ(om_wide.aspect, 0.75f / om_wide.x_scale) << c.aspect;
        EXPECT_FLOAT_EQ(om_wide.hud_scale, c.hud_scale) << c.aspect << " " << c.hud;
        EXPECT_EQ(om_wide.on, c.on) << c.aspect;
    }
}

// The side factor of each width against python3's double-precision maths:
// the ratio of 1 / cos of the wide and the 4:3 horizontal half-angle.
TEST_F(Wide, SideFactorAgreesWithPython)
{
    static const int widths[] = {640, 768, 854, 1120, 1706};
    static const float aspects[] = {4.0f / 3.0f, 16.0f / 10.0f, 16.0f / 9.0f, 21.0f / 9.0f, 32.0f / 9.0f};
    std::string cmd = "/usr/bin/python3 -c 'import math\nt = math.tan(0.375) / 0.75\nfor w in (";
    for (int w : widths)
        cmd += std::to_string(w) + ",";
    cmd += "):\n    x = w / 640\n    print(\"%.9f\" % (math.sqrt((t * x) ** 2 + 1) / math.sqrt(t * t + 1)))'";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < sizeof widths / sizeof widths[0]; i++) {
        double want = 0;
        ASSERT_EQ(fscanf(p, "%lf", &want), 1);
        om_wide_set(aspects[i], 0.0f);
        ASSERT_EQ(om_wide.width, widths[i]);
        EXPECT_NEAR(om_wide_side, want, 2e-6) << widths[i];
        EXPECT_FLOAT_EQ(om_wide.draw_scale, om_wide_side) << widths[i];
        EXPECT_FLOAT_EQ(om_wide.draw_scale_sq, om_wide_side * om_wide_side) << widths[i];
    }
    EXPECT_EQ(pclose(p), 0);
    om_wide_set(16.0f / 9.0f, 0.0f);
    EXPECT_NEAR(om_wide_side, 1.081f, 0.001f);
    om_wide_set(4.0f / 3.0f, 0.0f);
    EXPECT_FLOAT_EQ(om_wide_side, 1.0f);
}

// Left items move left and right items right by the HUD factor's growth;
// the three heads only beyond a dead band, scaled by their depth.
TEST_F(Wide, AnchorsMoveByTheHudFactor)
{
    struct Case {
        const char *what;
        float aspect, hud, edge, head;
    } cases[] = {
        {"16:9, HUD at 4:3", 16.0f / 9.0f, 4.0f / 3.0f, 0.0f, 0.0f},
        {"16:9, HUD at the edges", 16.0f / 9.0f, 0.0f, 0.334375f, (0.334375f - 0.08f) * 1.25f},
        {"21:9, HUD at 16:9", 21.0f / 9.0f, 16.0f / 9.0f, 0.334375f, (0.334375f - 0.08f) * 1.25f},
        {"16:10, inside the heads' band", 16.0f / 10.0f, 0.0f, 0.2f, (0.2f - 0.08f) * 1.25f},
        {"16:9, HUD narrower than 4:3", 16.0f / 9.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        om_wide_set(4.0f / 3.0f, 0.0f);
        om_wide_set(c.aspect, c.hud);
        for (int i = 0; i < OM_WIDE_ANCHORS; i++) {
            bool head = i >= OM_WIDE_FIRST_HEAD && i < OM_WIDE_FIRST_HEAD + OM_WIDE_HEADS;
            float want = console[i] + (head ? c.head : c.edge) * om_wide_anchors[i].direction;
            EXPECT_NEAR(*om_wide_anchors[i].x, want, 1e-6f) << "anchor " << i;
        }
    }
    // By name at 16:9 with the HUD at the edges: the fruit counters go
    // left, the lives, new lives, heads, boss bars and ring right.
    struct Named {
        const char *name;
        const float *x;
        float side;
        bool head;
    } named[] = {
        {"GROBOOBJSX", &GROBOOBJSX, -1, false},         {"GROBOTXTSX", &GROBOTXTSX, -1, false},
        {"BONUSGROBOOBJSX", &BONUSGROBOOBJSX, -1, false}, {"BONUSGROBOTXTSX", &BONUSGROBOTXTSX, -1, false},
        {"LIVESOBJSX", &LIVESOBJSX, 1, false},           {"LIVESTXTSX", &LIVESTXTSX, 1, false},
        {"BONUSLIVESOBJSX", &BONUSLIVESOBJSX, 1, false}, {"BONUSLIVESTXTSX", &BONUSLIVESTXTSX, 1, false},
        {"NEWLIFEOBJSX", &NEWLIFEOBJSX, 1, false},       {"NEWBONUSLIFEOBJSX", &NEWBONUSLIFEOBJSX, 1, false},
        {"PANELVOSTIGX", &PANELVOSTIGX, 1, true},        {"PANELSINKX", &PANELSINKX, 1, true},
        {"PANELBLIMPX", &PANELBLIMPX, 1, true},          {"RUMBOSSBARX", &RUMBOSSBARX, 1, false},
        {"ATMBOSSBARX", &ATMBOSSBARX, 1, false},         {"FIREBOSSBARX", &FIREBOSSBARX, 1, false},
        {"PANELRINGX", &PANELRINGX, 1, false},
    };
    om_wide_set(4.0f / 3.0f, 0.0f);
    float before[OM_WIDE_ANCHORS];
    for (int i = 0; i < OM_WIDE_ANCHORS; i++)
        before[i] = *named[i].x;
    om_wide_set(16.0f / 9.0f, 0.0f);
    for (int i = 0; i < OM_WIDE_ANCHORS; i++) {
        float by = named[i].head ? (0.334375f - 0.08f) * 1.25f : 0.334375f;
        EXPECT_NEAR(*named[i].x, before[i] + by * named[i].side, 1e-6f) << named[i].name;
    }
    EXPECT_EQ(om_wide_anchors[0].x, &GROBOOBJSX);
    EXPECT_EQ(om_wide_anchors[0].direction, -1.0f);
    EXPECT_EQ(om_wide_anchors[OM_WIDE_FIRST_HEAD].x, om_wide_heads[0].x);
    EXPECT_EQ(*om_wide_heads[0].z, 1.25f);
}

TEST_F(Wide, SwitchingBackRestoresEveryAnchor)
{
    om_wide_set(16.0f / 9.0f, 0.0f);
    float at169[OM_WIDE_ANCHORS];
    for (int i = 0; i < OM_WIDE_ANCHORS; i++)
        at169[i] = *om_wide_anchors[i].x;
    om_wide_set(21.0f / 9.0f, 0.0f);
    for (int i = 0; i < OM_WIDE_ANCHORS; i++)
        EXPECT_NE(*om_wide_anchors[i].x, at169[i]) << "anchor " << i << " moves further at 21:9";
    om_wide_set(16.0f / 9.0f, 0.0f);
    for (int i = 0; i < OM_WIDE_ANCHORS; i++)
        EXPECT_NEAR(*om_wide_anchors[i].x, at169[i], 1e-6f) << "anchor " << i;
}

// A request waits while a level loads and the newest one wins; the draw
// distance applies at once.
TEST_F(Wide, RequestsWaitForTheLoaderAndTheNewestWins)
{
    bgload_complete = 0;
    om_wide_request(16.0f / 9.0f, 0.0f);
    om_wide_request(21.0f / 9.0f, 16.0f / 9.0f);
    om_wide_draw_distance(200);
    om_wide_poll();
    EXPECT_EQ(om_wide.width, 640);
    EXPECT_EQ(om_wide_width(), 640);
    EXPECT_FLOAT_EQ(om_wide.draw_scale, 2.0f);
    EXPECT_FLOAT_EQ(om_wide.draw_scale_sq, 4.0f);
    om_wide_poll();
    EXPECT_EQ(om_wide.width, 640);

    bgload_complete = 1;
    om_wide_poll();
    EXPECT_EQ(om_wide.width, 1120);
    EXPECT_EQ(om_wide_width(), 1120);
    EXPECT_FLOAT_EQ(om_wide.hud_scale, 854.0f / 640.0f);
    EXPECT_EQ(MAXVPSIZEX, 1120);
    EXPECT_EQ(SWIDTH, 1120);
    EXPECT_EQ(PS2_REZ_W, 1120);
    EXPECT_FLOAT_EQ(om_wide.draw_scale, 2.0f * om_wide_side);

    // The request was taken once: a later swap changes nothing.
    om_wide_set(16.0f / 9.0f, 0.0f);
    om_wide_poll();
    EXPECT_EQ(om_wide.width, 854);
    EXPECT_NEAR(om_wide.draw_scale, 2.0f * 1.081f, 0.002f);

    // The boot posts the draw distance and then sets the geometry, with no
    // swap between: the setting takes the posted value itself.
    om_wide_draw_distance(300);
    om_wide_set(16.0f / 9.0f, 0.0f);
    EXPECT_FLOAT_EQ(om_wide.draw_scale, 3.0f * om_wide_side);
}

struct alignas(16) mtl_s {
    kamtl_s m;
    float words[8];
};

// An applied aspect sizes the full viewport to the frame and the camera to
// its aspect; only a new width rewrites the glass and water materials' words
// and resizes the frame-sized render targets.
TEST_F(Wide, AppliedAspectResizesViewportCameraAndMaterials)
{
    kacamera_s cam = {};
    kacamera_s *saved_cam = pKaCam;
    kamtl_s *saved_list = smlist;
    int32_t saved_y = MAXVPSIZEY;
    pKaCam = &cam;
    MAXVPSIZEY = 512;
    vpCurrent.y = 123 * 16;

    // The glass program is the release's: a data image names it.
    static const om_vu_prog_s progs[] = {{"vu_load_glass_mpg", 0x281600, 0x100}};
    om_image_tables_s tables = {};
    tables.progs = progs;
    tables.nprogs = 1;
    const om_image_tables_s *saved_tables = om_image.tables;
    om_image.tables = &tables;

    // One frame-sized render target and one of another height.
    katexslot_s slots[2] = {};
    slots[0].spec = {KAPS2_TYPE_RT_FIRST, 640, PS2_REZ_H, 0, nullptr, nullptr};
    slots[1].spec = {KAPS2_TYPE_RT_FIRST, 640, PS2_REZ_H + 1, 0, nullptr, nullptr};
    slots[0].flags = slots[1].flags = KATEX_INUSE;
    katexslot_s *saved_tinfo = tinfo;
    int saved_max = tex_allocmax;
    tinfo = slots;
    tex_allocmax = 2;

    static mtl_s water, wateruv, glass, plain;
    mtl_s *all[] = {&water, &wateruv, &glass, &plain};
    const char *packages[] = {"vu_load_water_mpg", "vu_load_wateruv_mpg", "vu_load_glass_mpg", "vu_load_tri_mpg"};
    for (int i = 0; i < 4; i++) {
        *all[i] = mtl_s{};
        all[i]->m.rs.mpg = (uint8_t *)om_mtl_package(packages[i]);
        all[i]->m.vuattr.voidptr = all[i]->words;
        all[i]->m.snext = i < 3 ? &all[i + 1]->m : nullptr;
        for (float &w : all[i]->words)
            w = -7.0f;
    }
    ASSERT_NE(glass.m.rs.mpg, nullptr);
    smlist = &water.m;

    om_wide_request(16.0f / 9.0f, 0.0f);
    om_wide_poll();
    EXPECT_EQ(vpCurrent.width, 854 * 16);
    EXPECT_EQ(vpCurrent.height, 512 * 8);
    EXPECT_EQ(vpCurrent.x, (2048 - 427) * 16);
    EXPECT_EQ(vpCurrent.y, 123 * 16);
    EXPECT_FLOAT_EQ(cam.aspect, 0.75f * 640.0f / 854.0f);
    for (mtl_s *m : {&water, &wateruv}) {
        EXPECT_FLOAT_EQ(m->words[4], 1.0f / 16384.0f);
        EXPECT_EQ(m->words[6], 854.0f);
        EXPECT_EQ(m->words[0], -7.0f);
    }
    EXPECT_FLOAT_EQ(glass.words[0], (854.0f * 8.0f - 32768.0f) / (1024.0f * 16.0f));
    EXPECT_FLOAT_EQ(glass.words[4], 1.0f / 16384.0f);
    EXPECT_FLOAT_EQ(glass.words[6], 853.0f / 1024.0f);
    EXPECT_EQ(glass.words[1], -7.0f);
    for (float w : plain.words)
        EXPECT_EQ(w, -7.0f);
    EXPECT_EQ(slots[0].spec.width, 854);
    EXPECT_EQ(slots[1].spec.width, 640);

    // The same width with another HUD: the materials stay as they are.
    water.words[6] = -7.0f;
    om_wide_request(16.0f / 9.0f, 4.0f / 3.0f);
    om_wide_poll();
    EXPECT_EQ(om_wide.hud_scale, 1.0f);
    EXPECT_EQ(water.words[6], -7.0f);

    // Back at 4:3 the words are the console's again.
    om_wide_request(4.0f / 3.0f, 0.0f);
    om_wide_poll();
    EXPECT_EQ(water.words[6], 640.0f);
    EXPECT_FLOAT_EQ(water.words[4], 1.0f / 16384.0f);
    EXPECT_EQ(vpCurrent.x, (2048 - 320) * 16);
    EXPECT_FLOAT_EQ(glass.words[6], 639.0f / 1024.0f);
    EXPECT_EQ(slots[0].spec.width, 640);

    tinfo = saved_tinfo;
    tex_allocmax = saved_max;
    om_image.tables = saved_tables;
    smlist = saved_list;
    pKaCam = saved_cam;
    MAXVPSIZEY = saved_y;
}

TEST_F(Wide, GlassAndWaterWordsFollowTheWidth)
{
    struct Case {
        int width;
        float glass0, glass4, glass6, water4;
    } cases[] = {
        {640, (640.0f * 8.0f - 32768.0f) / (1024.0f * 16.0f), 1.0f / 16384.0f, 639.0f / 1024.0f, 1.0f / 16384.0f},
        {854, (854.0f * 8.0f - 32768.0f) / (1024.0f * 16.0f), 1.0f / 16384.0f, 853.0f / 1024.0f, 1.0f / 16384.0f},
        {1120, (1120.0f * 8.0f - 32768.0f) / (2048.0f * 16.0f), 1.0f / 32768.0f, 1119.0f / 2048.0f, 1.0f / 32768.0f},
        {1024, (1024.0f * 8.0f - 32768.0f) / (1024.0f * 16.0f), 1.0f / 16384.0f, 1023.0f / 1024.0f, 1.0f / 16384.0f},
    };
    for (const Case &c : cases) {
        float g[8] = {}, w[8] = {};
        om_wide_glass_words(g, c.width);
        om_wide_water_words(w, c.width);
        EXPECT_FLOAT_EQ(g[0], c.glass0) << c.width;
        EXPECT_FLOAT_EQ(g[4], c.glass4) << c.width;
        EXPECT_FLOAT_EQ(g[6], c.glass6) << c.width;
        EXPECT_EQ(g[1] + g[2] + g[3] + g[5] + g[7], 0.0f) << c.width;
        EXPECT_FLOAT_EQ(w[4], c.water4) << c.width;
        EXPECT_EQ(w[6], (float)c.width) << c.width;
        EXPECT_EQ(w[0], 0.0f) << c.width;
    }
}

// The pause shrink slides the view from the wide frame's left edge to where
// a centred 640-wide frame starts, and no further.
TEST_F(Wide, ViewportFollowsThePauseShrink)
{
    struct Case {
        int hz;
        float aspect;
        int count, x;
    } cases[] = {
        {60, 16.0f / 9.0f, 0, (2048 - 427) * 16},
        {60, 16.0f / 9.0f, 15, (2048 - 427) * 16 + 8 * 214 * 15 / 30},
        {60, 16.0f / 9.0f, 30, (2048 - 320) * 16},
        {50, 16.0f / 9.0f, 25, (2048 - 320) * 16},
        {50, 16.0f / 9.0f, 12, (2048 - 427) * 16 + 8 * 214 * 12 / 25},
        {60, 21.0f / 9.0f, 30, (2048 - 320) * 16},
        {60, 4.0f / 3.0f, 15, (2048 - 320) * 16},
    };
    for (const Case &c : cases) {
        om_hz = c.hz;
        om_wide_set(c.aspect, 0.0f);
        vpCurrent.y = 99;
        om_wide_vp(c.count);
        EXPECT_EQ(vpCurrent.x, c.x) << c.hz << " Hz, count " << c.count << ", width " << om_wide.width;
        EXPECT_EQ(vpCurrent.y, 99);
        // Measured from the wide frame's left edge.
        EXPECT_EQ(om_wide_vp_x(), c.x - (2048 - om_wide.width / 2) * 16);
    }
}

TEST_F(Wide, HudShearOnlyBeyondThePanelRange)
{
    float saved = PANEL3DMULX;
    PANEL3DMULX = 0.5f;
    struct Case {
        float x, z, shear;
    } cases[] = {
        {0.2f, 1.0f, 0.0f},   {0.5f, 1.0f, 0.0f},  {0.8f, 1.0f, 0.3f},  {-0.8f, 1.0f, -0.3f},
        {1.0f, 1.25f, 0.3f},  {0.8f, 0.0f, 0.0f},  {0.8f, -1.0f, 0.0f},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(om_wide_hud_shear(c.x, c.z), c.shear, 1e-6f) << c.x << " / " << c.z;

    kamtx_s m = {{1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 4, 0, 0.8f, 0.1f, 1.0f, 1}};
    EXPECT_TRUE(om_wide_hud(&m));
    EXPECT_NEAR(m.m[0], 1.0f + 2.0f * 0.3f, 1e-6f);
    EXPECT_NEAR(m.m[4], 0.0f + 3.0f * 0.3f, 1e-6f);
    EXPECT_NEAR(m.m[8], 0.0f + 4.0f * 0.3f, 1e-6f);
    EXPECT_EQ(m.m[12], 0.8f);
    EXPECT_EQ(m.m[14], 1.0f);

    kamtx_s left = {{1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 4, 0, -0.8f, 0.1f, 1.0f, 1}};
    EXPECT_TRUE(om_wide_hud(&left));
    EXPECT_NEAR(left.m[0], 1.0f - 2.0f * 0.3f, 1e-6f);
    EXPECT_NEAR(left.m[8], 0.0f - 4.0f * 0.3f, 1e-6f);

    kamtx_s inside = {{1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 4, 0, 0.3f, 0.1f, 1.0f, 1}}, before = inside;
    EXPECT_TRUE(om_wide_hud(&inside));
    EXPECT_EQ(memcmp(&inside, &before, sizeof inside), 0);

    // A position that is not a number gives a shear that is not one: the
    // caller skips the item.
    kamtx_s bad = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, NAN, 0, 1.0f, 1}};
    EXPECT_FALSE(om_wide_hud(&bad));
    kamtx_s bad_z = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, NAN, 1}};
    EXPECT_FALSE(om_wide_hud(&bad_z));
    PANEL3DMULX = saved;
}

// ---- hidden instances --------------------------------------------------------

// Three scenes in world slots, each with instances, two special lists, and
// a terrain with moving platforms.
struct world_s {
    static const int N = 12;
    kagscn_s scene[3] = {};
    kainstance_s inst[3][N] = {};
    kainstanim_s anim[3][N] = {};
    kaspecial_s specials[3][4] = {}, exspecials[3][2] = {};
    TerrainSetType *terrain = (TerrainSetType *)calloc(1, sizeof(TerrainSetType));

    world_s()
    {
        for (int s = 0; s < 3; s++) {
            scene[s].instances = inst[s];
            scene[s].numinstances = N;
            scene[s].specials = specials[s];
            scene[s].numspecials = 4;
            scene[s].exspecials = exspecials[s];
            scene[s].numexspecials = 2;
            for (int i = 0; i < N; i++)
                inst[s][i].anim = i % 5 == 4 ? nullptr : &anim[s][i];
            for (int i = 0; i < 4; i++)
                specials[s][i].instance = &inst[s][i];
            exspecials[s][0].instance = &inst[s][6];
            exspecials[s][1].instance = nullptr;
        }
        // A name in another scene's list does not count for this one, nor
        // one just past the scene's own instances.
        specials[2][3].instance = &inst[0][8];
        scene[1].numinstances = N - 1;
        specials[1][3].instance = &inst[1][N - 1];
        terrain->platdata[5].curmtx = &anim[1][7].mtx;
        // A platform that follows an instance's own matrix is not its animation.
        terrain->platdata[9].curmtx = &inst[1][9].mtx;
    }
    ~world_s() { free(terrain); }
};

// The console's answer: the terrain's platforms, then each world slot that
// holds the instance and both its special lists.
int console_anim(kainstance_s *inst, int status)
{
    if (status != 0 || !om_wide.on)
        return status;
    if (!inst->anim)
        return 0;
    if (CurTerr)
        for (int i = 0; i < TER_PLATS; i++)
            if (CurTerr->platdata[i].curmtx == &inst->anim->mtx)
                return 0;
    for (int s = 0; s < CUT_SLOTS; s++) {
        kagscn_s *g = world_scene[s];
        if (!g || inst < g->instances || inst >= g->instances + g->numinstances)
            continue;
        for (int i = 0; i < g->numspecials; i++)
            if (g->specials[i].instance == inst)
                return 0;
        for (int i = 0; i < g->numexspecials; i++)
            if (g->exspecials[i].instance == inst)
                return 0;
    }
    return 1;
}

// The rows below, run with the gathered set and without it.
void hidden_instances(void)
{
    world_s w;
    kagscn_s *saved_scenes[CUT_SLOTS];
    memcpy(saved_scenes, world_scene, sizeof saved_scenes);
    TerrainSetType *saved_terrain = CurTerr;
    memset(world_scene, 0, sizeof world_scene);
    world_scene[0] = &w.scene[0];
    world_scene[5] = &w.scene[1];
    world_scene[31] = &w.scene[2];
    CurTerr = w.terrain;

    auto compare = [&](const char *when) {
        for (int s = 0; s < 3; s++)
            for (int i = 0; i < world_s::N; i++)
                for (int status : {0, 1})
                    EXPECT_EQ(om_wide_anim(&w.inst[s][i], status), console_anim(&w.inst[s][i], status))
                        << when << ": scene " << s << ", instance " << i << ", status " << status;
    };

    // At 4:3 the console's status stands.
    compare("4:3");
    EXPECT_EQ(om_wide_anim(&w.inst[0][10], 0), 0);

    om_wide_set(16.0f / 9.0f, 0.0f);
    compare("16:9");
    struct Case {
        int scene, inst, want;
        const char *why;
    } cases[] = {
        {0, 2, 0, "named by its scene's special list"},
        {0, 6, 0, "named by its scene's second list"},
        {0, 8, 1, "named only by another scene's list"},
        {1, 7, 0, "a moving platform follows its animation"},
        {1, 9, 0, "no animation"},
        {1, 10, 1, "named by nothing"},
        {2, 11, 1, "named by nothing"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(om_wide_anim(&w.inst[c.scene][c.inst], 0), c.want) << c.why;
    w.inst[1][9].anim = &w.anim[1][9];
    EXPECT_EQ(om_wide_anim(&w.inst[1][9], 0), 1) << "a platform on the instance's own matrix";

    // A scene leaving its slot counts at once, within the same frame.
    world_scene[31] = nullptr;
    compare("a slot emptied");
    world_scene[31] = &w.scene[2];
    compare("the slot again");
    // Lists and platforms that change (the second list is a ring the game
    // writes while it plays) are seen from the next frame on.
    w.specials[0][2].instance = nullptr;
    w.exspecials[1][1].instance = &w.inst[1][10];
    w.terrain->platdata[5].curmtx = nullptr;
    om_wide_poll();
    compare("the next frame");
    EXPECT_EQ(om_wide_anim(&w.inst[0][2], 0), 1);
    EXPECT_EQ(om_wide_anim(&w.inst[1][10], 0), 0);
    EXPECT_EQ(om_wide_anim(&w.inst[1][7], 0), 1);
    // A list that grows by one name past the end of the gathered ones.
    w.scene[2].numspecials = 3;
    om_wide_poll();
    compare("a shorter list");
    w.scene[2].numspecials = 4;
    om_wide_poll();
    compare("the list again");
    // A platform after the others, then gone: the lists end one name short.
    w.terrain->platdata[20].curmtx = &w.anim[2][11].mtx;
    om_wide_poll();
    compare("a last platform");
    EXPECT_EQ(om_wide_anim(&w.inst[2][11], 0), 0);
    w.terrain->platdata[20].curmtx = nullptr;
    om_wide_poll();
    compare("the last platform gone");
    EXPECT_EQ(om_wide_anim(&w.inst[2][11], 0), 1);
    // A terrain leaving counts at once, within the same frame.
    w.terrain->platdata[20].curmtx = &w.anim[2][11].mtx;
    om_wide_poll();
    compare("the last platform again");
    CurTerr = nullptr;
    compare("no terrain");
    EXPECT_EQ(om_wide_anim(&w.inst[2][11], 0), 1);
    CurTerr = w.terrain;

    memcpy(world_scene, saved_scenes, sizeof saved_scenes);
    CurTerr = saved_terrain;
}

TEST_F(Wide, HiddenInstancesKeepTheConsoleAnswer)
{
    hidden_instances();
}

// The set cannot be gathered: the lists are walked for every question.
// (Run alone, as ctest runs it, nothing was gathered before.)
SDL_realloc_func real_realloc;
SDL_calloc_func real_calloc;
void *no_realloc(void *, size_t)
{
    return nullptr;
}
void *no_calloc(size_t, size_t)
{
    return nullptr;
}

TEST_F(Wide, HiddenInstancesWithoutMemoryWalkTheLists)
{
    SDL_malloc_func mf;
    SDL_free_func ff;
    SDL_GetMemoryFunctions(&mf, &real_calloc, &real_realloc, &ff);
    SDL_SetMemoryFunctions(mf, no_calloc, no_realloc, ff);
    hidden_instances();
    SDL_SetMemoryFunctions(mf, real_calloc, real_realloc, ff);
}

} // namespace

TEST(WideSeen, AnswersForTheModelBetweenMarks)
{
    struct {
        const char *what;
        int clips[3]; // -1 ends
        int drawn;
        int seen;
    } rows[] = {
        {"not drawn", {1, -1}, 0, 0},
        {"drawn, no clip test ran", {-1}, 1, 1},
        {"drawn, every box outside 4:3", {0, 0, -1}, 1, 0},
        {"drawn, one box inside 4:3", {0, 1, -1}, 1, 1},
    };
    for (const auto &r : rows) {
        om_wide_mark();
        for (int i = 0; i < 3 && r.clips[i] >= 0; i++)
            om_wide_clip(r.clips[i]);
        EXPECT_EQ(om_wide_seen(r.drawn), r.seen) << r.what;
    }
}
