// The effect half of the render unit: the wobble tables from the level's
// random bytes, the decal lists (limits, order, ageing), the shadow-mask
// choice of the stencil caster and light, and the fixed order of the effect
// pass.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "ka3d/kacamera.h"
#include "ka3d/kafont.h"
#include "ka3d/kagscn.h"
#include "ka3d/kalightfx.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "ka3d/kavport.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kaps2/ps2video.h"
#include "port/host/om_stubs.h"
#include "port/render/om_fog.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_packet.h"
#include "tests/port/render/support/front_fixture.h"
#include "tests/support/om_test_camera.h"
#include "tests/kacore/fatal_catch.h"

namespace {

// A camera at the origin looking along +z, installed.
void camera_ahead()
{
    om_test_camera();
}

class Fx : public ::testing::Test {
protected:
    void SetUp() override
    {
        omtest::front_setup();
        camera_ahead();
        karndr_pixel_width = 640;
        karndr_pixel_height = 448;
        KaRndrShadowCnt = 0;
        shadstorecnt = 0;
        KaRndrShadMaskCount = 0;
        KaRndrFootFree = 0;
        memset(KaRndrFootData, 0, sizeof KaRndrFootData);
    }
    void TearDown() override
    {
        omtest::front_teardown();
        PS2_REZ_H = 448;
        KaRndrShadMaskCount = 0;
        shadstorecnt = 0;
        karndr_shadowson = 1;
        KaRndrWaterLevel = -10000.0f;
    }
};

// ---------------------------------------------------------------- wobble tables

struct Speeds {
    int haze_scale = 5, haze_base = 256, water_scale = 8, water_base = 128;
};

// The byte the table entry's first speed was made from, read as the unit
// must: entry by entry, all lines of an entry first, wrapping in the buffer.
int first_byte(const std::vector<uint8_t> &buf, int lines, bool water, int k, int i)
{
    int at = 20 + (water ? 2 * 21 * lines : 0) + 2 * (i * lines + k);
    return buf.empty() ? 0 : buf[(size_t)at % buf.size()];
}

TEST_F(Fx, ShadowInitReadsOnlyWithinTheBufferAndHoldsTo33Lines)
{
    static_assert(KARNDR_SHADOWINIT_BYTES == 2792, "33 lines of 21 entries in two tables, after 20 bytes");
    struct Case {
        const char *what;
        int height, size, lines;
    } cases[] = {
        {"the game's 2048 bytes at 448 rows", 448, 2048, 33},
        {"a buffer long enough for 33 lines", 448, KARNDR_SHADOWINIT_BYTES, 33},
        {"a short buffer", 448, 50, 33},
        {"a screen taller than 512 rows", 1080, 2048, 33},
        {"a screen of 256 rows", 256, 2048, 17},
        {"no bytes", 448, 0, 33},
    };
    for (const Case &c : cases) {
        PS2_REZ_H = c.height;
        // Exactly the stated size on the heap, so that a read past it is seen
        // by the address sanitizer.
        std::vector<uint8_t> buf((size_t)c.size);
        for (int j = 0; j < c.size; j++)
            buf[(size_t)j] = (uint8_t)(j * 7 + 3);
        for (auto *table : {Hazetab, watertab})
            for (int k = 0; k < KARNDR_WOBBLE_LINES; k++)
                for (int i = 0; i < KARNDR_WOBBLE_ENTRIES; i++)
                    table[k][i] = karndrwobble_s{1, 2, 0xEEEE, 0xEEEE};
        shadstorecnt = 5;
        KaRndrShadowInit(c.size ? buf.data() : nullptr, c.size);
        EXPECT_EQ(shadstorecnt, 0) << c.what;
        Speeds s;
        for (int k = 0; k < KARNDR_WOBBLE_LINES; k++)
            for (int i = 0; i < KARNDR_WOBBLE_ENTRIES; i++) {
                const karndrwobble_s &h = Hazetab[k][i], &w = watertab[k][i];
                if (k >= c.lines) {
                    EXPECT_EQ(h.speed_x, 0xEEEE) << c.what << " line " << k << " is not the screen's";
                    continue;
                }
                EXPECT_EQ(h.angle_x, 0);
                EXPECT_EQ(h.angle_y, 0);
                EXPECT_EQ(w.angle_x, 0);
                ASSERT_EQ(h.speed_x, first_byte(buf, c.lines, false, k, i) * s.haze_scale + s.haze_base)
                    << c.what << " haze " << k << "," << i;
                ASSERT_EQ(w.speed_x, first_byte(buf, c.lines, true, k, i) * s.water_scale + s.water_base)
                    << c.what << " water " << k << "," << i;
            }
    }
    // The second speed is the byte after the first.
    PS2_REZ_H = 448;
    std::vector<uint8_t> buf(2792);
    for (size_t j = 0; j < buf.size(); j++)
        buf[j] = (uint8_t)j;
    KaRndrShadowInit(buf.data(), (int)buf.size());
    EXPECT_EQ(Hazetab[0][0].speed_x, 20 * 5 + 256);
    EXPECT_EQ(Hazetab[0][0].speed_y, 21 * 5 + 256);
    EXPECT_EQ(Hazetab[1][0].speed_x, 22 * 5 + 256);
    EXPECT_EQ(watertab[32][20].speed_y, (2791 & 255) * 8 + 128);
}

// ---------------------------------------------------------------- decals

TEST_F(Fx, BlobShadowsQueueInViewUpTo128AndRaiseTheCallersPoint)
{
    kavec_s behind = {0.0f, 0.0f, -10.0f};
    EXPECT_EQ(KaRndrAddShadow(&behind, 1.0f, 127, 0, 0, 0), 0);
    EXPECT_EQ(behind.y, 0.0f) << "a clipped shadow leaves the caller's point alone";

    for (int i = 0; i < KARNDR_SHADPOLS; i++) {
        kavec_s p = {0.0f, 0.0f, 10.0f + (float)i};
        ASSERT_EQ(KaRndrAddShadow(&p, 0.5f, 0x17F, 1, 2, 3), i + 1);
        EXPECT_EQ(p.y, 0.01f);
    }
    kavec_s late = {0.0f, 0.0f, 10.0f};
    EXPECT_EQ(KaRndrAddShadow(&late, 1.0f, 127, 0, 0, 0), KARNDR_SHADPOLS);
    EXPECT_EQ(late.y, 0.0f);
    EXPECT_EQ(KaRndrShadPolDat[5].pos.z, 15.0f);
    EXPECT_EQ(KaRndrShadPolDat[5].alpha, 0x17F);
    EXPECT_EQ(KaRndrShadPolDat[5].angle_z, 3);

    // Emitting empties the queue; an empty queue makes no command.
    KaRndrShadPolys(nullptr);
    EXPECT_EQ(KaRndrShadowCnt, 0);
    KaRndrStreamFlush();
    const om_packet_s *p = om_packet_building();
    ASSERT_EQ(p->commands.count, 1u);
    EXPECT_EQ(om_packet_cmds(p)[0].count, 6u * KARNDR_SHADPOLS);
    KaRndrShadPolys(nullptr);
    KaRndrStreamFlush();
    EXPECT_EQ(p->commands.count, 1u);
}

TEST_F(Fx, FootprintsFillTheRingAndSetTheOldestFading)
{
    kavec_s at = {0, 0, 0}, up = {0, 1, 0};
    auto add = [&](int n) {
        for (int i = 0; i < n; i++)
            KaRndrAddFootPrint(0, 0.1f, 0.2f, 100, &at, &up, 1, 0x112233);
    };
    add(56);
    for (int s = 0; s < 56; s++)
        ASSERT_EQ(KaRndrFootData[s].life, 16) << "slot " << s << " starts fading early";
    EXPECT_EQ(KaRndrFootData[56].life, 0);
    EXPECT_EQ(KaRndrFootData[0].tex, 4);
    add(1); // slot 56: the eight after it are 57..63 (empty) and 0
    EXPECT_EQ(KaRndrFootData[0].life, 15);
    EXPECT_EQ(KaRndrFootData[1].life, 16);
    add(8); // slots 57..63 and then 0 again: the 65th replaces the first
    EXPECT_EQ(KaRndrFootFree, 65u);
    EXPECT_EQ(KaRndrFootData[0].life, 16);
    for (int s = 1; s <= 8; s++)
        EXPECT_EQ(KaRndrFootData[s].life, 15) << s;
    EXPECT_EQ(KaRndrFootData[9].life, 16);

    KaRndrInitWorld();
    for (const karndrfoot_s &f : KaRndrFootData)
        EXPECT_EQ(f.life, 0);
}

TEST_F(Fx, AFootprintLiesFlatOnItsGround)
{
    kavec_s at = {5, 1, 2}, up = {0, 1, 0};
    KaRndrAddFootPrint(0, 0.1f, 0.2f, 100, &at, &up, 0, 0);
    // Angle 0 on level ground: half width along x, half length along z.
    const kavec_s want[4] = {{5.1f, 1, 2.2f}, {4.9f, 1, 2.2f}, {5.1f, 1, 1.8f}, {4.9f, 1, 1.8f}};
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(KaRndrFootData[0].corner[k].x, want[k].x, 1e-5) << k;
        EXPECT_NEAR(KaRndrFootData[0].corner[k].y, want[k].y, 1e-5) << k;
        EXPECT_NEAR(KaRndrFootData[0].corner[k].z, want[k].z, 1e-5) << k;
    }
}

TEST_F(Fx, RipplesTakeFreeSlotsFadeInAndOutAndDie)
{
    for (karndrwaterrip_s &r : KaRndrWaterRipDat)
        r.life = 0;
    for (int i = 0; i < KARNDR_WATERRIPS; i++) {
        kavec_s p = {(float)i, 0, 10};
        KaRndrAddWaterRipple(&p, 32, 0x80405060, 1.0f, 3.0f);
        EXPECT_EQ(p.y, 0.01f);
    }
    kavec_s extra = {0, 0, 10};
    KaRndrAddWaterRipple(&extra, 32, 0x80405060, 1.0f, 3.0f);
    EXPECT_EQ(extra.y, 0.0f) << "a 33rd ripple is not started";
    EXPECT_EQ(KaRndrWaterRipDat[31].pos.x, 31.0f);

    const karndrwaterrip_s &r = KaRndrWaterRipDat[0];
    EXPECT_EQ(r.cur_colour, 0u);
    KaRndrWaterRippleUpdate(1); // 31 of 32 left: fading in
    EXPECT_EQ(r.cur_colour >> 24, 16u);
    EXPECT_EQ(r.cur_colour & 0xFFFFFF, 0x405060u);
    KaRndrWaterRippleUpdate(7); // 24 left: full
    EXPECT_EQ(r.cur_colour >> 24, 128u);
    EXPECT_FLOAT_EQ(r.size, 3.0f + (1.0f - 3.0f) * 0.75f);
    KaRndrWaterRippleUpdate(12); // 12 left: half way out
    EXPECT_EQ(r.cur_colour >> 24, 64u);
    KaRndrWaterRippleUpdate(12);
    EXPECT_EQ(r.life, 0) << "freed at 0";

    // Only ripples in view are emitted, in slot order.
    KaRndrWaterRipDat[3].life = 5;
    KaRndrWaterRipDat[3].pos = {0, 0, 10};
    KaRndrWaterRipDat[4].life = 5;
    KaRndrWaterRipDat[4].pos = {0, 0, -10};
    KaRndrWaterRip(nullptr);
    EXPECT_EQ(KaRndrWaterRipCnt, 1);
}

// ---------------------------------------------------------------- shadow masks

// A spline of points {x, y, z}.
struct Mask {
    std::vector<kavec_s> pts;
    kagspline_s s{};
    kagspline_s *make()
    {
        s.len = (int16_t)pts.size();
        s.ptsize = (int16_t)sizeof(kavec_s);
        s.pts = pts.empty() ? nullptr : (char *)pts.data();
        return &s;
    }
};

TEST_F(Fx, MaskSplinesChooseTheShadowLightOrDrawNothing)
{
    const kavec_s ref = {0.0f, 0.0f, 10.0f};
    struct Case {
        const char *what;
        std::vector<kavec_s> pts;
        int casters_after; // the shadow pass runs when casters remain
        bool light_set;
    } cases[] = {
        {"no points: no mask to be near", {}, 1, false},
        {"two points: no outline", {{0, 0, 10}, {1, 0, 10}}, 0, false},
        {"three points", {{0, 0, 10}, {1, 0, 10}, {0, 0, 14}}, 1, true},
        {"the first point is the centre", {{0, 0, 14}, {1, 0, 10}, {0, 0, 14}}, 0, false},
        {"the first point 30 away", {{30, 0, 10}, {31, 0, 10}, {30, 0, 14}}, 0, false},
        {"the first point 1000 away", {{1000, 0, 10}, {1001, 0, 10}, {1000, 0, 14}}, 1, false},
    };
    for (const Case &c : cases) {
        Mask m;
        m.pts = c.pts;
        KaRndrShadMasks[0] = m.make();
        KaRndrShadMaskCount = 1;
        shadstorecnt = 1;
        kavec_s before = {0.5f, -0.5f, 0.25f};
        KaRndrShadowDirCol(&before, 0x10808080);
        KaRndrShadowStencil(0, &ref);
        EXPECT_EQ(shadstorecnt, c.casters_after) << c.what;
        EXPECT_FALSE(isnan(curlight.x) || isnan(curlight.z)) << c.what;
        if (c.light_set) {
            // From the reference away from the first point, doubled: the
            // reference sits on the first point, so only the mask's own
            // offset and wobble steer it.
            EXPECT_EQ(curlight.y, -0.2f) << c.what;
            EXPECT_EQ(curlightcol, 0x80202020u) << c.what;
            EXPECT_NEAR(sqrtf(curlight.x * curlight.x + curlight.z * curlight.z), 2.0f, 1e-4) << c.what;
            EXPECT_GT(KaRndrShadBox[2], 0.0f);
        } else {
            EXPECT_EQ(curlight.y, -0.5f) << c.what;
            EXPECT_EQ(curlightcol, 0x10808080u) << c.what;
        }
    }
}

TEST_F(Fx, TheStencilLightWobblesOnlyWhenTheGameRan)
{
    Mask m;
    m.pts = {{0, 0, 10}, {1, 0, 10}, {0, 0, 14}, {1, 0, 14}};
    KaRndrShadMasks[0] = m.make();
    KaRndrShadMaskCount = 1;
    const kavec_s ref = {0.0f, 0.0f, 10.0f};
    std::vector<kavec_s> lights;
    for (int replay : {0, 1, 0}) {
        shadstorecnt = 1;
        KaRndrShadowStencil(replay, &ref);
        lights.push_back(curlight);
    }
    EXPECT_EQ(memcmp(&lights[0], &lights[1], sizeof(kavec_s)), 0) << "a replayed frame keeps the light";
    EXPECT_NE(memcmp(&lights[1], &lights[2], sizeof(kavec_s)), 0);
}

TEST_F(Fx, StencilSplinesOfLoadedScenesBecomeMasksUpTo32)
{
    std::vector<kagspline_s> splines(24);
    std::vector<std::string> names(24);
    for (size_t i = 0; i < splines.size(); i++) {
        names[i] = i % 4 == 3 ? "wall" + std::to_string(i) : "Door_STENCIL_" + std::to_string(i);
        splines[i].name = (char *)names[i].c_str();
    }
    kagscn_s scene{};
    scene.numsplines = (int32_t)splines.size();
    scene.splines = splines.data();
    EXPECT_EQ(KaRndrSplineSearch(&scene), 18) << "every name holding the word, in any case";
    EXPECT_EQ(KaRndrShadMasks[0], &splines[0]);
    EXPECT_EQ(KaRndrShadMasks[3], &splines[4]);
    EXPECT_EQ(KaRndrSplineSearch(&scene), 14) << "the second scene fills the 32";
    EXPECT_EQ(KaRndrShadMaskCount, 32);
    EXPECT_EQ(KaRndrSplineSearch(&scene), 0);
    KaRndrInitWorld();
    EXPECT_EQ(KaRndrShadMaskCount, 0);
}

// ---------------------------------------------------------------- the effect pass

// The material each light effect draws with, and the lists and settings that
// make every one of them draw: a beam and a spot ahead, fog without blur or
// haze.
kamtl_s fx_mtls[2];

void light_effects_listed()
{
    for (kamtl_s &m : fx_mtls) {
        memset(&m, 0, sizeof m);
        m.inuse = 1;
    }
    KaLightInit();
    KaLgtSetArcMat(&fx_mtls[0], 0.0f, 0.0f, 1.0f, 1.0f);
    kavec_s a = {-2, 0, 10}, b = {2, 0, 10}, bow = {0, 0, 0};
    KaLgtArcLaser(0, &a, &b, &bow, 0.1f, 1.0f, 0.0f, 0.0f, (int)0x80204060);
    kavec_s spot = {0, 0, 20};
    KaLightAddSpot(&spot, 1.0f, (int)0x80FFFFFF, 0);
    KaLgtSurf[9] = &fx_mtls[1];
    KaLightFog(10.0f, 100.0f, (int)0x800000FF, 0, 0);
    om_fog_options(100, 0, 0);
}

void light_effects_cleared()
{
    KaLgtSurf[9] = nullptr;
    KaLgtArcMtl = nullptr;
    KaLightFog(0.0f, 0.0f, 0, 0, 0);
    om_fog_options(100, 1, 1);
}

// One caster with one ellipsoid, at the identity matrix.
struct Caster {
    float ellipsoid[12] = {0, 1, 10, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    void store()
    {
        shadstorecnt = 1;
        shadstore[0] = karndrshadstore_s{};
        KaMtxSetIdentity(&shadstore[0].mtx);
        shadstore[0].shadow.ellipsoids = (KAELLIPSOID_s *)ellipsoid;
        shadstore[0].shadow.nellipsoids = 1;
    }
};

TEST_F(Fx, TheEffectPassRunsItsStepsInOrder)
{
    Caster c;
    c.store();
    // The camera is below the water: the underwater pass draws.
    KaRndrWaterLevel = 5.0f;
    light_effects_listed();
    gs_tempaddr = -1;
    txupload_on = 0;
    kavec_s ref = {0, 0, 0};
    KaRndrFx(0, &ref);
    EXPECT_EQ(txupload_on, 1);
    EXPECT_EQ(shadstorecnt, 0) << "the casters were drawn";
    EXPECT_EQ(KaRndrWaterLevel, -10000.0f) << "the water pass ran";

    // The recorded sequence: the light effects in their order, each known by
    // the commands it writes (the arc lasers' beam, the spot's fan of 64
    // triangles, the fog's ten columns), before the shadow pass's volumes,
    // the screen target it returns to and its composite, then the water's
    // wobbling copy of 84 vertices a column. The surfaces' set-up writes no
    // command: it has run when the temporary area was reset.
    EXPECT_EQ(gs_tempaddr, gs_botfree) << "the effect surfaces were set up";
    const std::vector<std::string> light_steps = {"arc lasers", "spots", "fog"};
    std::vector<std::string> steps;
    const om_packet_s *p = om_packet_building();
    int fog = -1, volumes = -1, composite = -1, wobble = -1;
    for (uint32_t i = 0; i < p->commands.count; i++) {
        const om_cmd_s &cmd = om_packet_cmds(p)[i];
        if (cmd.kind == OM_CMD_VERTS && cmd.mtl == &fx_mtls[0])
            steps.push_back("arc lasers");
        if (cmd.kind == OM_CMD_VERTS && cmd.mtl == &fx_mtls[1] && cmd.count == 192)
            steps.push_back("spots");
        if (cmd.kind == OM_CMD_VERTS && cmd.mtl == &fx_mtls[1] && cmd.count == 6 && fog < 0) {
            steps.push_back("fog");
            fog = (int)i;
        }
        if (cmd.kind == OM_CMD_VOLUMES && volumes < 0)
            volumes = (int)i;
        if (cmd.kind == OM_CMD_VERTS && cmd.mtl == KaLgtSurf[2] && cmd.count == 6 && volumes >= 0 && wobble < 0)
            composite = (int)i;
        if (cmd.kind == OM_CMD_VERTS && cmd.count == 10 * 84)
            wobble = (int)i;
    }
    light_effects_cleared();
    EXPECT_EQ(steps, light_steps);
    EXPECT_GT(volumes, fog);
    EXPECT_GE(volumes, 0);
    EXPECT_GT(composite, volumes);
    EXPECT_GT(wobble, composite);
}

TEST_F(Fx, TheStencilRunsBeforeTheShadowsAndTheSwitchTurnsThemOff)
{
    // A mask 100 away: the stencil clears the casters, the shadow pass then
    // finds none.
    Mask m;
    m.pts = {{100, 0, 0}, {101, 0, 0}, {100, 0, 4}};
    KaRndrShadMasks[0] = m.make();
    KaRndrShadMaskCount = 1;
    Caster c;
    c.store();
    kavec_s ref = {0, 0, 0};
    KaRndrFx(0, &ref);
    const om_packet_s *p = om_packet_building();
    for (uint32_t i = 0; i < p->commands.count; i++)
        EXPECT_NE(om_packet_cmds(p)[i].kind, OM_CMD_VOLUMES);

    KaRndrShadMaskCount = 0;
    c.store();
    KaRndrShadowOnOff(0);
    KaRndrFx(1, &ref);
    EXPECT_EQ(shadstorecnt, 1) << "with shadows off the casters stay";
    for (uint32_t i = 0; i < p->commands.count; i++)
        EXPECT_NE(om_packet_cmds(p)[i].kind, OM_CMD_VOLUMES);
}

// Each test runs in a program of its own, so this one sees the level as the
// program starts: the eye of a level whose floor lies at 0 (the camera at
// height 0) must not be taken for one under the water.
TEST_F(Fx, AProgramStartsWithTheUnderwaterPassOff)
{
    EXPECT_LE(KaRndrWaterLevel, -10000.0f);
    kavec_s ref = {0, 0, 0};
    KaRndrFx(0, &ref);
    const om_packet_s *p = om_packet_building();
    // The underwater pass is known by its wobbling copy, 84 vertices a column.
    for (uint32_t i = 0; i < p->commands.count; i++)
        EXPECT_NE(om_packet_cmds(p)[i].count, 10u * 84u) << "command " << i;
    EXPECT_LE(KaRndrWaterLevel, -10000.0f);
}

} // namespace

namespace {

// The angles of a vector: the second is taken after turning the vector back
// by the first, so (1, 0, 1) turns to (1, 1, 0) and gives half a quarter.
TEST(RndrVectors, AnglesZXTurnBackBeforeTheSecondAngle)
{
    KaTrigInit();
    struct Row {
        kavec_s v;
        int x, z;
    } rows[] = {
        {{0, 1, 0}, 0, 0},
        {{0, 0, 2}, KaAtan2D(2, 0), 0},
        {{1, 0, 1}, KaAtan2D(1, 0), -KaAtan2D(1, 1)},
        {{3, 4, 0}, 0, -KaAtan2D(3, 4)},
    };
    for (const Row &r : rows) {
        kavec_s out = {0, 7, 0};
        KaRndrAnglesZX(&r.v, &out);
        EXPECT_EQ(out.x, (float)r.x) << r.v.x << " " << r.v.y << " " << r.v.z;
        EXPECT_EQ(out.z, (float)r.z) << r.v.x << " " << r.v.y << " " << r.v.z;
        EXPECT_EQ(out.y, 7.0f);
    }
}

// A point outside the clip volume moves along its segment to the crossing,
// its companion by the same factor; each plane in turn, w taken afresh.
TEST(RndrVectors, ClipLinePointMovesBothPointsToTheCrossing)
{
    struct Row {
        const char *what;
        kavec4_s p, q, p_out;
        float a_out, w;
    } rows[] = {
        {"inside", {0.5f, -0.5f, 0.25f, -2}, {0, 0, 0, 1}, {0.5f, -0.5f, 0.25f, -2}, 10, 2},
        {"beyond x = w", {2, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}, 15, 1},
        {"beyond y = -w, w negative", {0, -3, 0, -1}, {0, 1, 0, 1}, {0, -1, 0, 0}, 15, 0},
        {"beyond z = w, w growing", {0, 0, 6, 2}, {0, 0, 0, 4}, {0, 0, 3, 3}, 15, 3},
        {"two planes", {3, 4, 0, 1}, {0, 0, 0, 1}, {0.75f, 1, 0, 1}, 17.5f, 1},
        {"both ends outside", {2, 0, 0, 1}, {3, 0, 0, 1}, {2, 0, 0, 1}, 10, 1},
    };
    for (const Row &r : rows) {
        kavec4_s p = r.p, a = {10, 10, 10, 10};
        const kavec4_s b = {20, 20, 20, 20};
        EXPECT_FLOAT_EQ(ClipLinePoint(&a, &b, &p, &r.q), r.w) << r.what;
        EXPECT_FLOAT_EQ(p.x, r.p_out.x) << r.what;
        EXPECT_FLOAT_EQ(p.y, r.p_out.y) << r.what;
        EXPECT_FLOAT_EQ(p.z, r.p_out.z) << r.what;
        EXPECT_FLOAT_EQ(p.w, r.p_out.w) << r.what;
        EXPECT_FLOAT_EQ(a.x, r.a_out) << r.what;
        EXPECT_FLOAT_EQ(a.w, r.a_out) << r.what;
    }
}

TEST(RndrVectors, ConsoleLeftoversOfTheUnit)
{
    EXPECT_EQ(KaRndrQuad3d(), 1);
    std::string text = fatal_catch::of([] { KaRndrStarfield(); });
    EXPECT_NE(text.find("unsupported guff"), std::string::npos) << text;
}

} // namespace
