// The per-tick movement steps: momentum toward the wanted speed with its
// friction and sideways limit, the surface, layer and roof read from the
// last probe (with the conveyor), the tilt to the ground and the swimmer's
// pitch, and the flat shadow's size.
#include <gtest/gtest.h>

#include <string.h>

#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/level.h"
#include "game/main.h"
#include "game/move.h"
#include "gamelib/terrain.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"

namespace {

// The height that stands for "nothing found" in the probe's results. The cases also expect it back
// in surfaceheight when no height is kept.
constexpr float NONE = 2000000.0f;

// A clean probe and a body standing at the origin, 1 tall, on flat ground.
struct MoveTest : ::testing::Test {
    tertype ground{}, layer{}, roof{};
    obj_s b{};
    // Taken when the fixture is constructed, before SetUp changes the rate, so TearDown can put
    // back what was there.
    int saved_hz = om_hz;

    void SetUp() override
    {
        // Called first because the code under test and many of the expected values both go through
        // the trigonometry, such as KaAtan2D.
        KaTrigInit();
        om_hz = 50;
        VEHICLECONTROL = 0;
        // The height a body gets as its ground when the probe finds none; it lies far below the
        // heights used in the cases.
        SAFEY = -1000.0f;
        // The probe's globals point at the fixture's own polygons, so a case sets up a surface,
        // layer or roof by writing to these members. TearDown clears the pointers because the
        // polygons die with the fixture.
        ShadPoly = &ground;
        EShadPoly = &layer;
        ShadRoofPoly = &roof;
        ShadNorm = {0.0f, 1.0f, 0.0f};
        EShadY = ShadRoofY = NONE;
        EShadNorm = ShadRoofNorm = {0.0f, 1.0f, 0.0f};
        world_clear_crates();
        plr_conveyor_yrot = 0;
        plr_conveyor_mom = {};
        b.scale = 1.0f;
        b.objbot = 0.0f;
        b.objtop = 1.0f;
        b.shadow = 0.0f;
        b.shadnorm = {0.0f, 1.0f, 0.0f};
        // 255 means no layer and no roof, as opposed to type 0, which is a real result.
        b.layer = b.roof = 255;
        b.surfaceheight = NONE;
    }
    void TearDown() override
    {
        om_hz = saved_hz;
        ShadPoly = EShadPoly = ShadRoofPoly = nullptr;
    }
};

// Reads a 16-bit angle as signed, so a small downward pitch compares as a negative number: 0xFF80
// becomes -128.
int16_t s16(int v) { return (int16_t)v; }

} // namespace

TEST_F(MoveTest, MoveLoopXZWorksTheMomentumInTheHeadingFrame)
{
    // Friction comes before the sideways limit. At 50 Hz 0.2 - 0.0072 = 0.1928, and a quarter of
    // the excess over 0.09 is then taken off: 0.1928 - 0.0257 = 0.1671. At 60 Hz the limit is
    // 0.075, which gives 0.16335. Going forward, 0.09 + 0.02 stops at the wanted 0.1, and 0.11 -
    // 0.02 is held there too. With a heading of 0x4000 forward is +x and the positive side is -z.
    struct row_s {
        const char *what;
        int hz;
        uint16_t yrot;
        int heading; // -1: none given, the body's yrot counts
        kavec_s mom;
        float speed, ffric, sfric;
        float fmom, smom;
        kavec_s out;
    } rows[] = {
        {"capped at the wanted speed, not past it", 50, 0, -1, {0, 0, 0.09f}, 0.1f, 0.02f, 0, 0.1f, 0, {0, 0, 0.1f}},
        {"slowed by one step", 50, 0, -1, {0, 0, 0.15f}, 0.1f, 0.02f, 0, 0.13f, 0, {0, 0, 0.13f}},
        {"slowed no lower than the wanted speed", 50, 0, -1, {0, 0, 0.11f}, 0.1f, 0.02f, 0, 0.1f, 0, {0, 0, 0.1f}},
        {"backward speed kept as the wanted speed", 50, 0, -1, {0, 0, -0.05f}, -0.05f, 0.02f, 0, -0.05f, 0, {0, 0, -0.05f}},
        {"side friction stops at zero", 50, 0, -1, {0.005f, 0, 0}, 0, 0, 0.0072f, 0, 0, {0, 0, 0}},
        {"side friction stops at zero from the left", 50, 0, -1, {-0.005f, 0, 0}, 0, 0, 0.0072f, 0, 0, {0, 0, 0}},
        {"side speed over the limit moves a quarter back", 50, 0, -1, {0.2f, 0, 0}, 0, 0, 0.0072f, 0, 0.1671f,
         {0.1671f, 0, 0}},
        {"the lower limit at 60 Hz", 60, 0, -1, {0.2f, 0, 0}, 0, 0, 0.0072f, 0, 0.16335f, {0.16335f, 0, 0}},
        {"the left limit", 50, 0, -1, {-0.2f, 0, 0}, 0, 0, 0.0072f, 0, -0.1671f, {-0.1671f, 0, 0}},
        {"the body's heading along +x", 50, 0x4000, -1, {0.09f, 0.5f, 0}, 0.1f, 0.02f, 0, 0.1f, 0, {0.1f, 0.5f, 0}},
        {"a given heading beats yrot", 50, 0, 0x4000, {0.09f, 0, 0}, 0.1f, 0.02f, 0, 0.1f, 0, {0.1f, 0, 0}},
        {"sideways in a turned frame", 50, 0x4000, -1, {0, 0, -0.2f}, 0, 0, 0, 0, 0.1725f, {0, 0, -0.1725f}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        om_hz = r.hz;
        b.yrot = r.yrot;
        b.mom = r.mom;
        // The wanted speed and both frictions reach MoveLoopXZ through globals, so they have to be
        // set anew for each row.
        in_speed = r.speed;
        in_f_friction = r.ffric;
        in_s_friction = r.sfric;
        uint16_t h = (uint16_t)r.heading;
        // A null heading makes the function use the body's yrot. The cast of -1 above gives a
        // meaningless 0xFFFF, which is never passed.
        MoveLoopXZ(&b, r.heading < 0 ? nullptr : &h);
        EXPECT_NEAR(b.fmom, r.fmom, 1e-6f);
        EXPECT_NEAR(b.fmomabs, fabsf(r.fmom), 1e-6f);
        EXPECT_NEAR(b.smom, r.smom, 1e-6f);
        EXPECT_NEAR(b.smomabs, fabsf(r.smom), 1e-6f);
        EXPECT_NEAR(b.mom.x, r.out.x, 1e-6f);
        // The vertical momentum must come through untouched, hence the exact comparison; the other
        // two axes pass through the rotation and back.
        EXPECT_EQ(b.mom.y, r.out.y);
        EXPECT_NEAR(b.mom.z, r.out.z, 1e-6f);
    }
}

TEST_F(MoveTest, ScaleFlatShadowShrinksWithHeightToHalf)
{
    // The size falls by a quarter of s per unit of height, and the height counts only from 0 to 2.
    // With s 2, half a unit gives 1.75, one unit 1.5, and from two units on it stays 1. A body
    // below the ground keeps the full size.
    struct row_s {
        float h, g, s, size;
    } rows[] = {
        {-1.0f, 0.0f, 2.0f, 2.0f}, {0.0f, 0.0f, 2.0f, 2.0f}, {5.5f, 5.0f, 2.0f, 1.75f}, {1.0f, 0.0f, 2.0f, 1.5f},
        {2.0f, 0.0f, 2.0f, 1.0f},  {9.0f, 0.0f, 2.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.h - r.g);
        // Starts at 7 on all axes, so the zero expected in y must have been written by the call.
        kavec_s out = {7.0f, 7.0f, 7.0f};
        ScaleFlatShadow(&out, r.h, r.g, r.s);
        EXPECT_FLOAT_EQ(out.x, r.size);
        EXPECT_EQ(out.y, 0.0f);
        EXPECT_FLOAT_EQ(out.z, r.size);
    }
}

TEST_F(MoveTest, SurfaceTypesOutOfTheTableReadAsTypeZero)
{
    // Types 0 to 15 pass through, and 16 or more read as 0, as does a missing polygon or a height
    // of NONE. Of the types tried, 5 and 14 also record the height of the surface; the others
    // reset it to NONE.
    struct row_s {
        int probe; // the probe's surface; -1 no polygon
        float y;
        int surface;
        bool kept;
    } rows[] = {
        {0, 1.0f, 0, false},  {1, 1.0f, 1, false},   {5, 1.0f, 5, true},     {6, 1.0f, 6, false},
        {14, 1.0f, 14, true}, {15, 1.0f, 15, false}, {16, 1.0f, 0, false},   {200, 1.0f, 0, false},
        {-1, 1.0f, 0, false}, {5, NONE, 0, false},   {14, NONE, 0, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.probe);
        ShadPoly = r.probe < 0 ? nullptr : &ground;
        ground.surface = (uint8_t)r.probe;
        // 99 is no valid type, so it shows whether a call wrote the field: mode 0 must leave it,
        // while mode 1 replaces it.
        b.surface = 99;
        b.shadow = r.y;
        GetSurfaceInfo(&b, 0, r.y);
        EXPECT_EQ(b.surface, 99) << "mode 0 leaves the surface";
        EXPECT_EQ(b.surfaceheight, r.kept ? r.y : NONE);
        GetSurfaceInfo(&b, 1, r.y);
        EXPECT_EQ(b.surface, r.surface);
        EXPECT_EQ(b.surfaceheight, r.kept ? r.y : NONE);
    }
}

TEST_F(MoveTest, NoGroundStandsOnTheFailSafeFloor)
{
    // A tilted normal left in the probe tells the two calls apart. Without ground it must be
    // ignored in favour of straight up; with ground at 0 it is taken over.
    ShadNorm = {0.6f, 0.8f, 0.0f};
    b.shadow = NONE;
    GetSurfaceInfo(&b, 1, NONE);
    EXPECT_EQ(b.shadow, -1000.0f);
    EXPECT_EQ(b.shadnorm.y, 1.0f);
    EXPECT_EQ(b.shadnorm.x, 0.0f);
    b.shadow = 0.0f;
    GetSurfaceInfo(&b, 1, 0.0f);
    EXPECT_EQ(b.shadnorm.x, 0.6f);
}

TEST_F(MoveTest, LayersAboveTheBottomAreReadUnlessTheirTypeIsNoLayer)
{
    // Types tried up to 4 give both the type and the normal; 5 and 10 give the type alone; 11 and
    // 255 read as 0 with the normal. The layer must be strictly above the bottom: a height of
    // exactly 0 already counts as none.
    struct row_s {
        int type;
        float y; // the layer's height; the body's bottom is at 0
        int layer;
        bool normal;
    } rows[] = {
        {0, 1.0f, 0, true},    {1, 1.0f, 1, true},    {4, 1.0f, 4, true},  {5, 1.0f, 5, false}, {10, 1.0f, 10, false},
        {11, 1.0f, 0, true},   {255, 1.0f, 0, true},  {1, 0.0f, 255, false}, {1, -0.5f, 255, false},
        {1, NONE, 255, false},
    };
    EShadNorm = {0.0f, 0.8f, 0.6f};
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.type);
        SCOPED_TRACE(r.y);
        layer.mask = (uint8_t)r.type;
        EShadY = r.y;
        // Marker values no result can equal, so a normal that was kept can be told from one that
        // was written.
        b.layernorm = {9.0f, 9.0f, 9.0f};
        b.layer_xrot = b.layer_zrot = 0x1111;
        GetSurfaceInfo(&b, 0, 0.0f);
        EXPECT_EQ(b.layer, r.layer);
        // The height is handed on even when the layer itself is rejected, so layershadow alone
        // doesn't say that there is a layer.
        EXPECT_EQ(b.layershadow, r.y);
        if (r.normal) {
            EXPECT_EQ(b.layernorm.z, 0.6f);
            EXPECT_EQ(b.layer_xrot, (uint16_t)KaAtan2D(0.6f, 0.8f));
            EXPECT_EQ(b.layer_zrot, 0);
        } else if (r.layer == 255) {
            EXPECT_EQ(b.layernorm.y, 1.0f);
            EXPECT_EQ(b.layer_xrot, 0);
            EXPECT_EQ(b.layer_zrot, 0);
        } else {
            EXPECT_EQ(b.layernorm.x, 9.0f) << "a type that is no layer keeps the old normal";
        }
    }
}

TEST_F(MoveTest, TheLayerAndRoofAreLookedForAboveTheScaledBottom)
{
    // The bottom lies at -1: a layer and a roof at -0.75 are above it.
    b.scale = 2.0f;
    // The bottom is objbot x scale = -0.5 x 2 = -1. Without the scale it would be -0.5, and both
    // heights of -0.75 would be dismissed as below the body.
    b.objbot = -0.5f;
    layer.mask = 1;
    roof.surface = 3;
    EShadY = ShadRoofY = -0.75f;
    GetSurfaceInfo(&b, 0, 0.0f);
    EXPECT_EQ(b.layer, 1);
    EXPECT_EQ(b.roof, 3);
}

TEST_F(MoveTest, RoofsAboveTheBottomFaceDown)
{
    // 0x93 has 3 in its low four bits but must read as 0: the whole byte is compared with the
    // table's size, not masked. As with layers, a roof level with the bottom is no roof.
    struct row_s {
        int type;
        float y;
        int roof;
    } rows[] = {{3, 2.0f, 3}, {15, 2.0f, 15}, {16, 2.0f, 0}, {0x93, 2.0f, 0}, {3, 0.0f, 255}, {3, NONE, 255}};
    // The probe's normal points down from the roof. The body stores it reversed, (0, 0.8, 0.6), so
    // that the roof's tilt is worked out like a floor's.
    ShadRoofNorm = {0.0f, -0.8f, -0.6f};
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.type);
        roof.surface = (uint8_t)r.type;
        ShadRoofY = r.y;
        // The roof angles are globals that ObjectRotation reads later, so they must be reset when
        // no roof is found; the marker shows that they are.
        temp_roof_xrot = temp_roof_zrot = 0x1111;
        GetSurfaceInfo(&b, 0, 0.0f);
        EXPECT_EQ(b.roof, r.roof);
        EXPECT_EQ(b.roofheight, r.y);
        if (r.roof != 255) {
            EXPECT_EQ(b.roofnorm.y, 0.8f);
            EXPECT_EQ(b.roofnorm.z, 0.6f);
            EXPECT_EQ(temp_roof_xrot, KaAtan2D(0.6f, 0.8f));
        } else {
            EXPECT_EQ(b.roofnorm.y, 1.0f);
            EXPECT_EQ(temp_roof_xrot, 0);
            EXPECT_EQ(temp_roof_zrot, 0);
        }
    }
}

TEST_F(MoveTest, TheConveyorCarriesAStandingPlayerAndHisPushOutlastsIt)
{
    // A conveyor sloping along +z pushes toward +x.
    ground.pnts[0] = {0.0f, 0.0f, 0.0f};
    ground.pnts[1] = {0.0f, 0.0f, 1.0f};
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        om_hz = hz;
        // The push per tick scales with the rate: 0.03 x 50 = 0.025 x 60 = 1.5 units a second.
        const float c = hz == 60 ? 0.025f : 0.03f;
        // The body is moved only with flag 1 set, standing, and in mode 2 or 3. The remaining rows
        // take away one of these conditions at a time.
        struct row_s {
            uint32_t flags;
            int mode, standing;
            bool moved;
        } rows[] = {{1, 2, 1, true}, {1, 3, 1, true}, {1, 1, 1, false}, {1, 2, 0, false}, {0, 2, 1, false}};
        for (const row_s &r : rows) {
            SCOPED_TRACE(r.mode);
            ground.surface = TERSURFACE_CONVEYOR;
            b.flags = r.flags;
            b.ground = (uint8_t)r.standing;
            b.pos = b.oldpos = {1.0f, 0.0f, 2.0f};
            b.surface = 0;
            b.shadow = 0.0f;
            // Cleared for each row, so that a push left by the row before can't satisfy the check.
            plr_conveyor_mom = {};
            GetSurfaceInfo(&b, r.mode, 0.0f);
            EXPECT_NEAR(b.pos.x, r.moved ? 1.0f + c : 1.0f, 1e-6f);
            EXPECT_NEAR(b.pos.z, 2.0f, 1e-6f);
            if (r.moved) {
                EXPECT_EQ(plr_conveyor_yrot & 0xFFFF, 0x4000);
                EXPECT_NEAR(plr_conveyor_mom.x, c, 1e-6f);
            }
        }

        // Stepping off with the belt's move keeps twice its speed; stepping
        // off against it, or walking where no belt was, keeps the player's
        // own momentum.
        b.flags = 1;
        b.ground = 1;
        ground.surface = 0;
        // The belt's heading is 0x4000, +x, and along tells whether the recorded push agrees with
        // it. If it does, x becomes 2c, 0.06 at 50 Hz, and z drops to 0; otherwise the momentum of
        // 0.01 and 0.03 stays. The vertical part is kept in both cases.
        struct off_s {
            int old_surface;
            float along;
            bool pushed;
        } offs[] = {{TERSURFACE_CONVEYOR, 1.0f, true}, {TERSURFACE_CONVEYOR, -1.0f, false}, {0, 1.0f, false}};
        for (const off_s &o : offs) {
            SCOPED_TRACE(o.old_surface);
            SCOPED_TRACE(o.along);
            // The body still holds the last tick's surface here. GetSurfaceInfo has to compare it
            // with the new one before overwriting it, or stepping off could not be noticed.
            b.surface = (uint8_t)o.old_surface;
            plr_conveyor_yrot = 0x4000;
            plr_conveyor_mom = {o.along * c, 0.0f, 0.0f};
            b.mom = {0.01f, 0.02f, 0.03f};
            GetSurfaceInfo(&b, 2, 0.0f);
            EXPECT_EQ(b.surface, 0);
            EXPECT_NEAR(b.mom.x, o.pushed ? 2 * c : 0.01f, 1e-6f);
            EXPECT_NEAR(b.mom.z, o.pushed ? 0.0f : 0.03f, 1e-6f);
            EXPECT_EQ(b.mom.y, 0.02f);
        }
    }
}

TEST_F(MoveTest, FindAnglesZXTurnsUpOntoTheNormal)
{
    // A full turn is 0x10000, so 0x4000 is 90 degrees. For the last row x is atan(0.5 / 0.7071) =
    // 35.26 degrees, or 6420, and z is -asin(0.5) = -30 degrees, or -5461. Leaning toward +x gives
    // a negative z angle.
    struct row_s {
        kavec_s n;
        int x, z;
        int slack = 1; // the arc tangent's table is coarse between its exact angles
    } rows[] = {
        {{0.0f, 1.0f, 0.0f}, 0, 0},
        {{0.0f, 0.0f, 1.0f}, 0x4000, 0},
        {{1.0f, 0.0f, 0.0f}, 0, -0x4000},
        {{0.0f, 0.70710678f, 0.70710678f}, 0x2000, 0},
        {{0.70710678f, 0.70710678f, 0.0f}, 0, -0x2000},
        // Tilted both ways: 35.26 degrees about x, then 30 degrees about z.
        {{0.5f, 0.70710678f, 0.5f}, 6420, -5461, 32},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.x);
        SCOPED_TRACE(r.z);
        kavec_s n = r.n;
        FindAnglesZX(&n);
        EXPECT_NEAR(temp_xrot, r.x, r.slack);
        EXPECT_NEAR(temp_zrot, r.z, r.slack);
    }
}

TEST_F(MoveTest, OnFlatGroundANearBodyFollowsItsSmoothedSurfaceEvenWithBlend)
{
    b.surface_xrot = 0x800;
    b.surface_zrot = (uint16_t)-0x400;
    b.xrot = 0;
    b.zrot = 0;
    b.xzdist = 1.0f;
    ObjectRotation(&b, 2, 1);
    // Two seeks follow one another. The surface tilt goes an eighth of the way to flat, 0x800 -
    // 0x100 = 0x700, and the body then goes a quarter of the way to that new value, 0x700 / 4 =
    // 0x1C0. Swapping them would give 0x200.
    EXPECT_EQ(b.surface_xrot, 0x700);
    EXPECT_EQ(b.surface_zrot, (uint16_t)-0x380);
    EXPECT_EQ(b.xrot, 0x1C0);
    EXPECT_EQ(b.zrot, (uint16_t)-0xE0);
    EXPECT_EQ(temp_xrot, 0);
    EXPECT_EQ(temp_zrot, 0);
}

TEST_F(MoveTest, BlendTiltsByHowFarTheBodyMovedAtEachTickRate)
{
    // A slope of 0x2000 about x; the body moved 0.18 this tick: 90 % of the
    // blend distance at 50 Hz, past it at 60 Hz.
    const kavec_s slope = {0.0f, 0.70710678f, 0.70710678f};
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        om_hz = hz;
        // The blended normal runs from straight up to the slope by the share of the distance
        // moved. At 50 Hz the full distance is 0.2, so 0.18 gives 0.9. At 60 Hz it is a sixth
        // shorter, about 0.167, so the share stops at 1 and the slope's own angle is expected.
        kavec_s part = {0.0f, 1.0f + (slope.y - 1.0f) * 0.9f, slope.z * 0.9f};
        const int want = hz == 60 ? KaAtan2D(slope.z, slope.y) : KaAtan2D(part.z, part.y);
        b.shadnorm = slope;
        b.xzdist = 0.18f;
        b.xrot = b.zrot = 0;
        b.surface_xrot = b.surface_zrot = 0;
        ObjectRotation(&b, 2, 1);
        EXPECT_EQ(b.xrot, want >> 2);
        EXPECT_EQ(temp_xrot, KaAtan2D(slope.z, slope.y)) << "the scratch angles are the ground's own";
        // Standing still keeps the body upright; without blend the smoothed
        // surface tilt counts.
        b.xrot = 0;
        b.xzdist = 0.0f;
        ObjectRotation(&b, 2, 1);
        EXPECT_EQ(b.xrot, 0);
        b.xrot = 0;
        // Read before the call, because ObjectRotation moves surface_xrot on first and the body
        // then seeks the moved value: an eighth toward the ground, then a quarter of the result.
        uint16_t surface = b.surface_xrot;
        ObjectRotation(&b, 2, 0);
        EXPECT_EQ(b.xrot, (uint16_t)(SeekRot(surface, temp_xrot, 3) >> 2));
    }
}

TEST_F(MoveTest, ModeOneTiltsAtOnceOnlyNearTheGround)
{
    const kavec_s slope = {0.0f, 0.70710678f, 0.70710678f};
    const int x = KaAtan2D(slope.z, slope.y);
    // Mode 1 sets angles without a seek. The surface tilt takes the slope in every row, but the
    // body takes it only when it is near the ground and not on the level ride; otherwise it is set
    // to 0. The level ride needs flag 1, VEHICLECONTROL 1 and vehicle 59 together.
    struct row_s {
        const char *what;
        float y;
        uint32_t flags;
        int control, vehicle;
        int xrot;
    } rows[] = {
        {"standing", 0.0f, 0, 0, -1, x},
        {"just under a quarter up", 0.24f, 0, 0, -1, x},
        {"in the air", 0.3f, 0, 0, -1, 0},
        {"riding the level ride", 0.0f, 1, 1, 59, 0},
        {"the level ride's number off it", 0.0f, 1, 0, 59, x},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        b.shadnorm = slope;
        b.pos.y = r.y;
        b.flags = r.flags;
        b.vehicle = (int16_t)r.vehicle;
        VEHICLECONTROL = r.control;
        // A start value that is neither the slope nor 0, so both outcomes must have been written.
        b.xrot = 0x1234;
        ObjectRotation(&b, 1, 0);
        EXPECT_EQ(b.surface_xrot, (uint16_t)x);
        EXPECT_EQ(b.xrot, (uint16_t)r.xrot);
    }
}

TEST_F(MoveTest, UprightAndRoofBodies)
{
    const kavec_s slope = {0.0f, 0.70710678f, 0.70710678f};
    b.shadnorm = slope;
    b.flags = 0x20000;
    b.xrot = 0x1234;
    ObjectRotation(&b, 2, 0);
    EXPECT_EQ(b.xrot, 0x1234) << "a body that is never tilted";
    EXPECT_NE(b.surface_xrot, 0) << "its shadow still tilts";

    b.flags = 0x10000;
    // GetSurfaceInfo normally leaves these angles; setting them by hand keeps the case independent
    // of the probe.
    temp_roof_xrot = 0x7000;
    temp_roof_zrot = 0x100;
    ObjectRotation(&b, 1, 0);
    EXPECT_EQ(b.surface_xrot, 0x2000) << "the shadow under a roof body still tilts";
    EXPECT_EQ(b.roof_xrot, 0x7000);
    EXPECT_EQ(b.xrot, 0x7000);
    EXPECT_EQ(b.zrot, 0x100);
    b.roof_xrot = b.xrot = b.surface_xrot = 0;
    // Mode 2 applies the same two seeks to a roof body, with the roof in place of the ground.
    // 0x7000 / 8 = 0xE00 goes to roof_xrot, and a quarter of that, 0x380, to the body.
    ObjectRotation(&b, 2, 0);
    EXPECT_EQ(b.surface_xrot, 0x2000 >> 3);
    EXPECT_EQ(b.roof_xrot, 0x7000 >> 3);
    EXPECT_EQ(b.xrot, (0x7000 >> 3) >> 2);
}

TEST_F(MoveTest, TheSwimmerPitchesWithTheStickAwayFromFloorRoofAndCrates)
{
    // The stick asks for sticky x 16384, so 0.5 gives 8192; a big enough sideways lean uses the
    // heading instead, 0x2000 + 0x4000 = 0x6000. Near a floor, roof or crate the gap sets the
    // pitch: 0.25 x 16384 = 4096, or 2048 for a crate 0.125 above the top. With roof and crate
    // both in reach the roof's value wins. Floor and roof are looked at from 2732 on, so 1638
    // passes unchanged. One seek covers a thirty-second of the way.
    struct row_s {
        const char *what;
        float stick, stickx, sticky;
        uint16_t wantyrot;
        float shadow, roof, crate; // heights; the scaled body spans 0 to 1
        int xrot;                  // after one seek from 0
    } rows[] = {
        {"stick forward", 0, 0, 0.5f, 0, NONE, NONE, NONE, 8192 >> 5},
        {"a sideways stick turns the heading into pitch", 1, 0.5f, 0, 0x2000, NONE, NONE, NONE, 0x6000 >> 5},
        {"a sideways stick facing back", 1, -0.5f, 0, 0xE000, NONE, NONE, NONE, 0x6000 >> 5},
        {"a small sideways lean is the stick's y", 1, 0.2f, 0.5f, 0x2000, NONE, NONE, NONE, 8192 >> 5},
        {"a sideways lean with the stick released", 0, 0.5f, 0.5f, 0x2000, NONE, NONE, NONE, 8192 >> 5},
        {"diving near the floor levels out", 0, 0, -0.5f, 0, -0.25f, NONE, NONE, -4096 >> 5},
        {"diving high above the floor", 0, 0, -0.5f, 0, -2.0f, NONE, 1.25f, -8192 >> 5},
        {"diving a unit and a half above the floor", 0, 0, -0.5f, 0, -1.5f, NONE, NONE, -8192 >> 5},
        {"the shallowest dive that looks at the floor", 0, 0, -2732.0f / 16384, 0, -0.25f, NONE, NONE, -4096 >> 5},
        {"a half-turn pitch is no dive", 1, 0.5f, 0, 0x4000, -0.25f, NONE, NONE, 0x8000 >> 5},
        {"a sideways lean of a third turns the heading into pitch", 1, 1.0f / 3.0f, 0, 0x2000, NONE, NONE, NONE,
         0x6000 >> 5},
        {"the shallowest rise that looks at the roof", 0, 0, 2732.0f / 16384, 0, NONE, 1.25f, NONE, 4096 >> 5},
        {"swimming level under a crate rises to it", 0, 0, 0, 0, NONE, NONE, 1.125f, 2048 >> 5},
        {"a crate more than a unit up is not looked at", 0, 0, 0.5f, 0, NONE, NONE, 2.5f, 8192 >> 5},
        {"crates are looked for above the body's middle", 0, 0, 0.5f, 0, NONE, NONE, 0.45f, 8192 >> 5},
        {"rising under the roof levels out", 0, 0, 0.5f, 0, NONE, 1.25f, 1.125f, 4096 >> 5},
        {"rising under a crate levels out", 0, 0, 0.5f, 0, NONE, 3.0f, 1.125f, 2048 >> 5},
        {"a crate already reached stops the rise", 0, 0, 0.5f, 0, NONE, NONE, 0.75f, 0},
        {"a shallow rise ignores the roof", 0, 0, 0.1f, 0, NONE, 1.25f, NONE, 1638 >> 5},
        {"a shallow dive ignores the floor and crates", 0, 0, -0.1f, 0, -0.25f, NONE, 1.125f, -1638 >> 5},
    };
    // With scale 2 the top is 0.5 x 2 = 1 and the middle 0.5. The gaps in the rows are measured
    // from that top and from the bottom at 0.
    b.scale = 2.0f;
    b.objtop = 0.5f;
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        // A swimmer is flag 1 together with VEHICLECONTROL 2; either one alone leaves the body to
        // the ordinary tilt.
        VEHICLECONTROL = 2;
        b.flags = 1;
        b.stick = r.stick;
        b.stickx = r.stickx;
        b.sticky = r.sticky;
        b.wantyrot = r.wantyrot;
        b.shadow = r.shadow;
        b.roofheight = r.roof;
        // The crates live outside the body, so a row without one has to remove the crate the
        // previous row may have put there.
        if (r.crate == NONE)
            world_clear_crates();
        else
            world_put_crates(b.pos.x, r.crate, b.pos.z, 1);
        b.xrot = 0;
        // Unlike the pitch, the sideways roll is not sought but dropped to 0 in a single tick.
        b.zrot = 0x300;
        ObjectRotation(&b, 2, 0);
        EXPECT_EQ(s16(b.xrot), r.xrot);
        EXPECT_EQ(b.zrot, 0);
    }
    world_clear_crates();
}

TEST_F(MoveTest, SmoothTiltTargetsDependOnTheRideAndTheGround)
{
    // A slope of 0x2000 about x: the shadow's tilt seeks it from 0x1000 to
    // 0x1200, and a near body's tilt seeks that from 0x800.
    struct row_s {
        const char *what;
        uint32_t flags;
        int control, vehicle;
        float y;
        int xrot;
    } rows[] = {
        {"a creature on the ground", 0, 0, -1, 0.0f, 0xA80},
        {"a creature in the air levels out", 0, 0, -1, 1.0f, 0x600},
        {"a creature while the player swims", 0, 2, -1, 0.0f, 0xA80},
        {"a creature with the level ride's number", 0, 1, 59, 0.0f, 0xA80},
        {"the player on the level ride", 1, 1, 59, 0.0f, 0},
        {"the player on ride 153 on the ground", 1, 1, 153, 0.0f, 0xA80},
        {"the player on ride 153 in the air keeps his tilt", 1, 1, 153, 1.0f, 0x800},
        {"the player on another ride in the air", 1, 1, 7, 1.0f, 0x600},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        b.shadnorm = {0.0f, 0.70710678f, 0.70710678f};
        b.flags = r.flags;
        VEHICLECONTROL = r.control;
        b.vehicle = (int16_t)r.vehicle;
        b.pos.y = r.y;
        b.surface_xrot = 0x1000;
        b.xrot = 0x800;
        b.surface_zrot = b.zrot = 0;
        ObjectRotation(&b, 2, 0);
        EXPECT_EQ(b.surface_xrot, 0x1200);
        EXPECT_EQ(b.xrot, r.xrot);
        EXPECT_EQ(b.zrot, 0);
    }
}

TEST_F(MoveTest, OtherModesLeaveTheTiltAlone)
{
    b.shadnorm = {0.0f, 0.70710678f, 0.70710678f};
    temp_roof_xrot = 0x7000;
    for (uint32_t flags : {0u, 0x10000u}) {
        for (int mode : {0, 3}) {
            SCOPED_TRACE(flags);
            SCOPED_TRACE(mode);
            b.flags = flags;
            // 0x100 differs from both the slope's 0x2000 and the roof's 0x7000, so even one step
            // of a seek toward either would show.
            b.xrot = b.surface_xrot = b.roof_xrot = 0x100;
            ObjectRotation(&b, mode, 0);
            EXPECT_EQ(b.xrot, 0x100);
            EXPECT_EQ(b.surface_xrot, 0x100);
            EXPECT_EQ(b.roof_xrot, 0x100);
        }
    }
}

TEST_F(MoveTest, TheSubmarinePitchesOnlyWithTheStick)
{
    VEHICLECONTROL = 1;
    b.flags = 1;
    b.vehicle = 32;
    b.wantyrot = 0x2000;
    // stickx stays 0, so unlike the swimmer the submarine needs no sideways lean. A pushed stick
    // alone turns the heading into pitch, (0x2000 + 0x4000) / 32 = 0x300. With the stick released
    // the target is level, and the heading has no effect.
    for (float stick : {0.0f, 1.0f}) {
        SCOPED_TRACE(stick);
        b.stick = stick;
        b.xrot = 0;
        b.zrot = 0x300;
        ObjectRotation(&b, 2, 0);
        EXPECT_EQ(b.xrot, stick > 0 ? 0x6000 >> 5 : 0);
        EXPECT_EQ(b.zrot, 0);
    }
}
