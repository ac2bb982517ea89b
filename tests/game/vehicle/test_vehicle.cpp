// The vehicle-level framework: the movers and each level's entries by
// table, the objectives per level, the flying levels' completion at both
// rates and while paused, the resets; and the floating masks' eased blend.
#include <gtest/gtest.h>

#include <string.h>
#include <xmmintrin.h>

#include <string>
#include <vector>

#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/vehicle.h"
#include "game/vehsupp.h"
#include "kamath/kafloat.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"
#include "tests/support/om_console_float.h"

namespace {

using lines = std::vector<std::string>;

struct veh_fixture_s {
    int hz = om_hz, level = Level, paused = Paused;
    explicit veh_fixture_s(int level_id, int rate = 50)
    {
        KaTrigInit();
        om_hz = rate;
        Level = level_id;
        Paused = 0;
        memset(DrezBlimp, 0, sizeof DrezBlimp);
        memset(BattleShipList, 0, sizeof BattleShipList);
        memset(SpaceStationList, 0, sizeof SpaceStationList);
        memset(BigGunList, 0, sizeof BigGunList);
        memset(&WeatherBoss, 0, sizeof WeatherBoss);
        memset(&EarthBoss, 0, sizeof EarthBoss);
        world_calls.clear();
    }
    ~veh_fixture_s()
    {
        om_hz = hz;
        Level = level;
        Paused = paused;
    }
};

TEST(VehicleLevel, TheMoverFollowsTheCharacterId)
{
    veh_fixture_s f(5);
    const struct {
        int character;
        lines calls;
        bool flies; // the flying vehicle's first tick gives the creature its record
    } rows[] = {{54, {}, true},  {129, {}, true}, {139, {}, true},
                {99, {"MovePlayerJeep"}, false}, {153, {}, false}, {0, {}, false}};
    creature_s c{};
    for (auto &r : rows) {
        c.obj.character = (int16_t)r.character;
        c.Buggy = nullptr;
        world_calls.clear();
        MoveVehicle(&c, nullptr);
        EXPECT_EQ(world_calls, r.calls) << r.character;
        EXPECT_EQ((void *)c.Buggy, r.flies ? (void *)&PlayerGlider : nullptr) << r.character;
    }
    // The rolling sphere's mover lives in this unit: its tick count shows
    // that it ran, and a rider without a sphere is left alone.
    NEWBUGGY sphere{};
    sphere.radius = 0.65f;
    c.obj.character = 83;
    KwyllFrame = 5;
    MoveVehicle(&c, nullptr);
    EXPECT_EQ(KwyllFrame, 5);
    c.Buggy = &sphere;
    c.obj.flags = OBJ_PLAYER | OBJ_CHARACTER;
    MoveVehicle(&c, nullptr);
    EXPECT_EQ(KwyllFrame, 6);
    // The rider attacks as the sphere; he stays the player, never an item.
    EXPECT_EQ(c.obj.attack, 0x430u);
    EXPECT_EQ(c.obj.flags, (uint32_t)(OBJ_PLAYER | OBJ_CHARACTER));
    c.Buggy = nullptr;
}

TEST(VehicleLevel, EachLevelRunsItsOwnEntries)
{
    const struct {
        int level;
        lines tick, reset, draw;
    } rows[] = {
        {3, {"ProcessWesternArenaLevel"}, {"WesternArenaReset"}, {"DrawWesternArenaLevelExtra"}},
        // Levels 13's and 18's own entries are real too: the flying-level
        // and sea-level tests show their resets, ticks and drawing.
        {13, {}, {}, {}},
        {18, {}, {}, {}},
        {21, {"ProcessEarthBossLevel"}, {"InitEarthBoss", "InitJeepRocks"}, {"DrawEarthBoss", "DrawJeepRocks"}},
        {22,
         {"ProcessFireBossLevel"},
         {"FireBossReset"},
         {"DrawFireBossLevelExtra"}},
        {24, {"ProcessWeatherBossLevel"}, {"WeatherBossReset"}, {"DrawWeatherBossLevelExtra"}},
        {26, {"ProcessSpaceArenaLevel"}, {"SpaceArenaReset"}, {"DrawSpaceArenaLevelExtra"}},
        // Level 36's own entries are the flying vehicle's (its tests show
        // the reset's guns and the tick's shots, the sea level's the marker).
        {36, {}, {}, {}},
        {5, {}, {}, {}},
    };
    for (auto &r : rows) {
        veh_fixture_s f(r.level);
        ResetVehicleLevel(0);
        // The level-21 reset is the framework's own; its calls go between
        // the masks' set-up (which asks the lights) and the panel's count.
        lines reset;
        for (const std::string &c : world_calls)
            if (c != "ResetLights")
                reset.push_back(c);
        EXPECT_EQ(reset, r.reset) << r.level;
        // A flying level with nothing left is ending: keep the count above 0
        // so that only the processor runs.
        DrezBlimp[0].active = 1;
        BattleShipList[0].active = 1;
        BattleShipList[0].hits = 1;
        WeatherBoss.active = 1;
        WeatherBoss.health[0] = 4;
        SpaceStationList[0].active = 1;
        BigGunList[0].active = 1;
        world_calls.clear();
        ProcessVehicleLevel(nullptr);
        // The ships' own smoke, shells and sounds are not the level's entries.
        lines tick;
        for (const std::string &c : world_calls)
            if (c.rfind("AddGameDebris", 0) != 0 && c.rfind("GameSfx", 0) != 0)
                tick.push_back(c);
        EXPECT_EQ(tick, r.tick) << r.level;
        EXPECT_EQ(FlyingLevelExtro, 0) << r.level;
        EXPECT_EQ(FlyingLevelCompleteTimer, 1.5f) << r.level;
        world_calls.clear();
        DrawExtraCreatures();
        EXPECT_EQ(world_calls, r.draw) << r.level;
    }
}

TEST(VehicleLevel, ObjectivesByLevel)
{
    struct row_s {
        int level;
        void (*setup)(void);
        int current, max;
    };
    const row_s rows[] = {
        {13, [] { DrezBlimp[1].active = DrezBlimp[4].active = 1; }, 2, 6},
        {18,
         [] {
             BattleShipList[0].active = 1;
             BattleShipList[0].hits = 3;
             BattleShipList[1].active = 1; // sunk: no hits left
             BattleShipList[2].hits = 2;   // not set up
             BattleShipList[3].active = 1;
             BattleShipList[3].hits = -1;
         },
         1, 6},
        {21, [] { EarthBoss.health = 2; }, 2, 3},
        {21, [] { EarthBoss.health = -1; }, -1, 3}, // passed on as it stands
        {24, [] {}, 0, 100},                         // no boss yet
        {24,
         [] {
             WeatherBoss.health[0] = 5;
             WeatherBoss.health[1] = 2;
         },
         0, 100}, // health of an inactive boss does not count
        {24,
         [] {
             WeatherBoss.active = 1;
             WeatherBoss.health[0] = 5;
             WeatherBoss.health[1] = -3;
             WeatherBoss.health[2] = 2;
         },
         2, 100}, // (5 + 0 + 2 + 0 + 3) / 4
        {24,
         [] {
             WeatherBoss.active = 1;
             WeatherBoss.health[3] = 1;
         },
         1, 100}, // a last point still counts a quarter
        {26, [] { SpaceStationList[0].active = SpaceStationList[2].active = 1; }, 2, 3},
        {36,
         [] {
             for (int i = 0; i < 3; i++)
                 BigGunList[i].active = 1;
             BigGunList[1].state = BIGGUN_DESTROYED;
             BigGunList[2].state = 1; // firing
             BigGunList[5].state = 1; // not placed
         },
         2, 12},
        // The fire boss counts its own.
        {22,
         [] {
             world_hook = [](const char *name, int, int) {
                 world_answer = strcmp(name, "GetTotalFireBossObjectives") == 0 ? 7 : 4;
             };
         },
         4, 7},
        {3, [] {}, 0, 1},
        {5, [] { DrezBlimp[0].active = 1; }, 0, 1},
        {35, [] {}, 0, 1},
    };
    void (*const hook)(const char *, int, int) = world_hook;
    for (const row_s &r : rows) {
        veh_fixture_s f(r.level);
        r.setup();
        EXPECT_EQ(GetCurrentLevelObjectives(), r.current) << r.level;
        EXPECT_EQ(GetMaxLevelObjectives(), r.max) << r.level;
        world_hook = hook;
    }
}

// Ticks until the completion timer of a flying level runs out, in the game
// thread's float mode (round toward zero), in which the 1.5 s come out as
// whole ticks.
int ticks_to_complete(void)
{
    om_test::ConsoleMode mode;
    int n = 0;
    while (FlyingLevelCompleteTimer > 0.0f && n < 1000) {
        ProcessVehicleLevel(nullptr);
        n++;
    }
    return n;
}

TEST(VehicleLevel, AFlyingLevelWithNothingLeftCompletesAfterOneAndAHalfSeconds)
{
    const struct {
        int level, hz, ticks;
    } rates[] = {{36, 50, 75}, {36, 60, 90}, {13, 50, 75}, {18, 60, 90}, {24, 50, 75}, {26, 60, 90}};
    for (auto &r : rates) {
        veh_fixture_s f(r.level, r.hz);
        ResetVehicleLevel(0);
        memset(BigGunList, 0, sizeof BigGunList); // level 36's reset sets up its guns
        memset(DrezBlimp, 0, sizeof DrezBlimp);   // and level 13's its airships
        EXPECT_EQ(FlyingLevelCompleteTimer, 1.5f);
        EXPECT_EQ(VehicleLevelImmune, 0);
        EXPECT_EQ(ticks_to_complete(), r.ticks) << r.level << " at " << r.hz << " Hz";
        EXPECT_EQ(VehicleLevelImmune, 1);
        EXPECT_EQ(FlyingLevelExtro, 1);
        // A new objective does not undo the ending; only a reset does.
        BigGunList[0].active = 1;
        ProcessVehicleLevel(nullptr);
        EXPECT_EQ(FlyingLevelExtro, 1);
        ResetVehicleLevel(0);
        EXPECT_EQ(FlyingLevelExtro, 0);
        EXPECT_EQ(FlyingLevelCompleteTimer, 1.5f);
    }
}

TEST(VehicleLevel, PausedTheCompletionWaitsAndOtherLevelsNeverStart)
{
    veh_fixture_s f(24);
    ResetVehicleLevel(0);
    Paused = 1;
    for (int i = 0; i < 200; i++)
        ProcessVehicleLevel(nullptr);
    EXPECT_EQ(FlyingLevelCompleteTimer, 1.5f);
    EXPECT_EQ(FlyingLevelExtro, 1) << "the ending starts; only its timer waits";
    Paused = 0;
    // Levels that finish through their own code keep the timer as it is.
    for (int level : {3, 21, 22, 5}) {
        veh_fixture_s g(level);
        ResetVehicleLevel(0);
        for (int i = 0; i < 100; i++)
            ProcessVehicleLevel(nullptr);
        EXPECT_EQ(FlyingLevelCompleteTimer, 1.5f) << level;
        EXPECT_EQ(FlyingLevelExtro, 0) << level;
    }
}

TEST(VehicleLevel, LoadTrailsAndTheSharedResets)
{
    veh_fixture_s f(13);
    yorvfirst = 1;
    LoadVehicleStuff();
    EXPECT_EQ(yorvfirst, 0);
    EXPECT_EQ(world_calls, lines{});
    Level = 3;
    LoadVehicleStuff();
    EXPECT_EQ(world_calls, lines{"LoadWesternArenaData"});
    world_calls.clear();
    Level = 5;
    DrawVehicleTrail();
    EXPECT_EQ(world_calls, lines{"DrawJeepTrails"});

    Level = 21;
    EarthBossJustEntered = EarthBossDeathEffect = EarthBossVortexOpen = RumbleDisplayMode = NumRockPanel = 1;
    EarthBossDeathTimer = 2.0f;
    DremmBigBossDead = 1;
    FireFlyIntroOldAction = 4;
    FireFlyIntroAction = FireFlyIntroOn = 1;
    FireFlyIntroTween = 1.0f;
    FlyingLevelVictoryDance = 1;
    FlyingLevelVictoryDanceTimer = 2.0f;
    GliderIntroCamPos = {1, 2, 3};
    GliderIntroInterest = {4, 5, 6};
    // The level-21 masks are set up on their characters, still off.
    const int8_t was85 = CRemap[85], was3 = CRemap[3];
    const CharacterModel saved = CModel[0];
    CRemap[85] = CRemap[3] = 0;
    CModel[0] = CharacterModel{};
    VehicleMask[1].active = 1;
    ResetVehicleLevel(1);
    EXPECT_EQ(EarthBossJustEntered + EarthBossDeathEffect + EarthBossVortexOpen + RumbleDisplayMode + NumRockPanel, 0);
    EXPECT_EQ(EarthBossDeathTimer, 0.0f);
    EXPECT_EQ(DremmBigBossDead, 0);
    EXPECT_EQ(FireFlyIntroOldAction, -1);
    EXPECT_EQ(FireFlyIntroAction + FireFlyIntroTween + FireFlyIntroOn + FlyingLevelVictoryDance, 0);
    EXPECT_EQ(FlyingLevelVictoryDanceTimer, 0.0f);
    EXPECT_EQ(GliderIntroCamPos.z, 0.0f);
    EXPECT_EQ(GliderIntroInterest.x, 0.0f);
    const int characters[] = {85, 3};
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(VehicleMask[i].character, characters[i]) << i;
        EXPECT_EQ(VehicleMask[i].draw.Anim.action, 34) << i;
        EXPECT_EQ(VehicleMask[i].active, 0) << i;
    }
    CRemap[85] = was85;
    CRemap[3] = was3;
    CModel[0] = saved;
    JeepInControl = 1;
    VehicleSetup();
    EXPECT_EQ(JeepInControl, 0);
}

// ---- floating masks -------------------------------------------------------

kavec_s follow_me; // the point a mask follows must outlive the arrangement

struct mask_fixture_s : veh_fixture_s {
    int8_t was85 = CRemap[85];
    explicit mask_fixture_s(int rate = 50) : veh_fixture_s(5, rate)
    {
        CRemap[85] = -1; // no model: the record is set up without one
        InitVehMasks();
        InitVehMask(0, 85);
    }
    ~mask_fixture_s() { CRemap[85] = was85; }
};

TEST(VehMask, TheBlendEasesInAndOutFromTheOldSpot)
{
    mask_fixture_s f;
    EXPECT_EQ(VehicleMask[0].active, 0);
    EXPECT_EQ(VehicleMask[0].character, 0) << "no model, no character";
    kavec_s a = {8, 0, 0}, b = {0, 0, 0}, up1 = {1, 1, 0}, up3 = {3, 3, 0};
    // At 50 Hz a blend speed of 12.5 a second takes a quarter a tick.
    SetNewMaskStuff(0, &a, &up1, 0.0f, 0.0f, 12.5f, 1, 0, 1.0f, 0.0f);
    ProcessVehMasks();
    EXPECT_EQ(VehicleMask[0].pos.x, 9.0f) << "a new mask is placed at once";
    EXPECT_EQ(VehicleMask[0].pos.y, 1.0f);
    // With the copy flag the old copy moves aside before the new one lands;
    // the offset blends with the spot.
    SetNewMaskStuff(0, &b, &up3, 0.0f, 0.0f, 12.5f, 1, 0, 1.0f, 0.0f);
    a.x = 100.0f; // a copy does not follow the caller's vector
    const float old_weights[] = {1.0f, 0.875f, 0.5f, 0.125f, 0.0f, 0.0f};
    for (float w : old_weights) {
        ProcessVehMasks();
        EXPECT_NEAR(VehicleMask[0].pos.x, 9.0f * w + 3.0f * (1.0f - w), 1e-5f) << w;
        EXPECT_NEAR(VehicleMask[0].pos.y, 1.0f * w + 3.0f * (1.0f - w), 1e-5f) << w;
    }
    EXPECT_EQ(VehicleMask[0].active, 1);
    EXPECT_EQ(VehicleMask[0].blend, 0.0f);
}

TEST(VehMask, RadiusSpinAndSizeChangeSmoothlyAndAVanishingMaskGoesOut)
{
    mask_fixture_s f;
    kavec_s none = {0, 0, 0};
    follow_me = {0, 5, 0};
    // Orbit radius 2, 45 degrees a second; follows follow_me as it moves.
    SetNewMaskStuff(0, &follow_me, &none, 2.0f, 45.0f, 12.5f, 0, 0, 0.5f, 0.0f);
    ProcessVehMasks();
    EXPECT_NEAR(VehicleMask[0].pos.z, 2.0f, 1e-5f);
    EXPECT_NEAR(VehicleMask[0].pos.y, 5.0f, 1e-5f);
    EXPECT_NEAR(VehicleMask[0].angle, 0.9f, 1e-5f);
    follow_me.y = 6.0f;
    ProcessVehMasks();
    EXPECT_NEAR(VehicleMask[0].pos.y, 6.0f, 1e-5f);
    // Blend to radius 4 and size 1.5: at the quarter way (old weight 0.875)
    // the radius is 2.25 and the scale 0.625.
    SetNewMaskStuff(0, &follow_me, &none, 4.0f, 90.0f, 12.5f, 0, 1, 1.5f, 0.0f);
    ProcessVehMasks();
    EXPECT_NEAR(VehicleMask[0].scale, 0.5f, 1e-5f);
    ProcessVehMasks();
    EXPECT_NEAR(VehicleMask[0].scale, 0.5f * 0.875f + 1.5f * 0.125f, 1e-5f);
    float r = KaFsqrt(VehicleMask[0].pos.x * VehicleMask[0].pos.x + VehicleMask[0].pos.z * VehicleMask[0].pos.z);
    EXPECT_NEAR(r, 2.0f * 0.875f + 4.0f * 0.125f, 1e-3f);
    // Two ticks at 0.9 degrees, one all old, one at 0.875 old of 0.9 and
    // 0.125 new of 1.8.
    EXPECT_NEAR(VehicleMask[0].angle, 1.8f + 0.9f + 0.9f * 0.875f + 1.8f * 0.125f, 1e-4f);
    ProcessVehMasks();
    ProcessVehMasks();
    EXPECT_EQ(VehicleMask[0].active, 0) << "vanish: off when the blend ends";

    // A tilted orbit: a quarter turn about x lifts the orbit's start off the
    // ground plane.
    InitVehMask(0, 85);
    follow_me = {0, 0, 0};
    SetNewMaskStuff(0, &follow_me, &none, 2.0f, 0.0f, 1.0f, 0, 0, 1.0f, 90.0f);
    ProcessVehMasks();
    EXPECT_NEAR(VehicleMask[0].pos.z, 0.0f, 1e-3f);
    EXPECT_NEAR(KaFabs(VehicleMask[0].pos.y), 2.0f, 1e-3f);
    // Levelling out blends from the old tilt.
    SetNewMaskStuff(0, &follow_me, &none, 2.0f, 0.0f, 1.0f, 0, 0, 1.0f, 0.0f);
    ProcessVehMasks();
    EXPECT_NEAR(KaFabs(VehicleMask[0].pos.y), 2.0f, 1e-3f);
    InitVehMask(0, 85);

    // Vanish given to a mask that was off: it shows for one tick.
    InitVehMask(1, 85);
    SetNewMaskStuff(1, &follow_me, &none, 0.0f, 0.0f, 1.0f, 0, 1, 1.0f, 0.0f);
    EXPECT_EQ(VehicleMask[1].active, 1);
    ProcessVehMasks();
    EXPECT_EQ(VehicleMask[1].active, 0);
}

TEST(VehMask, FacingByLevel)
{
    mask_fixture_s f;
    kavec_s none = {0, 0, 0};
    SetNewMaskStuff(0, &follow_me, &none, 0.0f, 0.0f, 1.0f, 1, 0, 1.0f, 0.0f);
    const struct {
        int level;
        uint16_t camera;
        float facing;
    } rows[] = {{24, 0, 180.0f}, {21, 0x4000, 90.0f}, {5, 0x4000, 0.0f}};
    for (auto &r : rows) {
        Level = r.level;
        RumbleCamY = r.camera;
        ProcessVehMasks();
        EXPECT_NEAR(VehicleMask[0].facing, r.facing, 1e-3f) << r.level;
    }
    RumbleCamY = 0;
}

TEST(VehMask, DrawnAtItsPlaceAndScaleFacingItsHeading)
{
    mask_fixture_s f;
    int8_t was = CRemap[86];
    CharacterModel saved = CModel[0];
    CRemap[86] = 0;
    CModel[0] = CharacterModel{}; // a slot without a loaded object draws nothing
    InitVehMask(1, 86);
    EXPECT_EQ(VehicleMask[1].character, 86);
    kavec_s at = {1, 2, 3}, none = {0, 0, 0};
    SetNewMaskStuff(1, &at, &none, 0.0f, 0.0f, 1.0f, 1, 0, 2.0f, 0.0f);
    // Level 24 faces 180 degrees; level 23 turns its back on the camera.
    const struct {
        int level;
        float camera_z, cos_heading;
    } rows[] = {{24, 0.0f, -1.0f}, {5, 0.0f, 1.0f}, {23, 13.0f, -1.0f}, {23, -7.0f, 1.0f}};
    const kavec_s camera = GameCam.pos;
    for (auto &r : rows) {
        Level = r.level;
        GameCam.pos = {1.0f, 0.0f, r.camera_z};
        ProcessVehMasks();
        world_calls.clear();
        DrawVehMasks();
        EXPECT_EQ(world_calls, lines{"SetNearestLights"}) << "mask 0 is off and is not drawn";
        EXPECT_EQ(VehicleMask[1].drawn, 0);
        EXPECT_FLOAT_EQ(mTEMP.m[12], 1.0f);
        EXPECT_FLOAT_EQ(mTEMP.m[13], 2.0f);
        EXPECT_FLOAT_EQ(mTEMP.m[14], 3.0f);
        EXPECT_NEAR(mTEMP.m[0], 2.0f * r.cos_heading, 1e-3f) << r.level << " camera z " << r.camera_z;
        EXPECT_NEAR(mTEMP.m[5], 2.0f, 1e-3f);
    }
    GameCam.pos = camera;
    CRemap[86] = was;
    CModel[0] = saved;
}

} // namespace
