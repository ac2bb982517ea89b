// Projectiles: the sixteen slots taken in turn and what happens to a slot in
// use or a full body registry, the wall cut of the thrown kinds against a
// terrain wall, the submarine's charge that never hurts the hero, a homing
// shot aimed at its own place, and what a hurting projectile does to the
// player (the death type it gives, the mask, the protected player).
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <string>

#include "game/camera.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "gamelib/terrain.h"
#include "ka3d/kalightfx.h"
#include "port/gameplay/wide/om_wide.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"
#include "tests/gamelib/terrain/terrain_fixture.h"

namespace {

int count(const std::string &c) { return (int)std::count(world_calls.begin(), world_calls.end(), c); }

struct rate_guard_s {
    int saved = om_hz;
    ~rate_guard_s() { om_hz = saved; }
};

// The player standing at the origin, one unit tall, and no projectile.
void fresh_world(ldata_s *row)
{
    KaTrigInit();
    ClearGameObjects();
    CountGameObjects();
    memset(Projectile, 0, sizeof Projectile);
    i_projectile = 0;
    world_calls.clear();
    world_hook = [](const char *, int, int) {};
    LDATA = row;
    Level = 1;
    level_part_2 = 0;
    VEHICLECONTROL = 0;
    InvincibilityCHEAT = 0;
    TimeTrial = 0;
    new_mode = new_level = -1;
    *player = creature_s{};
    player->used = player->on = 1;
    obj_s *p = &player->obj;
    AddGameObject(p, player);
    p->flags = OBJ_PLAYER | OBJ_CHARACTER;
    p->character = 0;
    p->vehicle = -1;
    p->radius = p->baseradius = 0.3f;
    p->min = {-0.3f, 0.0f, -0.3f};
    p->max = {0.3f, 1.0f, 0.3f};
    p->oldscale = 1.0f;
    p->shadow = 2000000.0f;
    GetTopBot(player);
    NewTopBot(p);
    OldTopBot(p);
}

void end_world(void)
{
    ResetProjectiles();
    ClearGameObjects();
    CountGameObjects();
    LDATA = nullptr;
}

int live(void)
{
    int n = 0;
    for (const projectile_s &P : Projectile)
        n += P.active ? 1 : 0;
    return n;
}

class Projectiles : public ::testing::Test {
protected:
    rate_guard_s rate;
    ldata_s row{};
    void SetUp() override
    {
        om_hz = 50;
        fresh_world(&row);
    }
    void TearDown() override { end_world(); }
};

TEST_F(Projectiles, TheSeventeenthReplacesTheOldestWithoutItsEffects)
{
    for (int i = 0; i < PROJECTILES; i++) {
        kavec_s at = {10.0f + (float)i, 0.0f, 0.0f}, to = {10.0f + (float)i, 0.0f, 5.0f};
        AddProjectile(&at, &to, nullptr, 8, 0, nullptr);
    }
    EXPECT_EQ(live(), PROJECTILES);
    EXPECT_EQ(i_projectile, 0);
    EXPECT_EQ(CountGameObjects(), 1 + PROJECTILES);
    obj_s *oldest = &Projectile[0].obj;
    world_calls.clear();
    kavec_s at = {-5.0f, 0.0f, 0.0f};
    AddProjectile(&at, nullptr, nullptr, 8, 0, nullptr);
    EXPECT_EQ(live(), PROJECTILES);
    EXPECT_EQ(i_projectile, 1);
    EXPECT_EQ(Projectile[0].obj.pos.x, -5.0f) << "the new one took the oldest slot";
    EXPECT_EQ(Projectile[1].obj.pos.x, 11.0f) << "the next one is untouched";
    EXPECT_EQ(std::count(pObj, pObj + GAME_OBJECTS, oldest), 1) << "one registration, the new body's";
    EXPECT_EQ(CountGameObjects(), 1 + PROJECTILES);
    // The replaced one left no burst and no sound.
    EXPECT_EQ(count("AddGameDebris 75"), 0);
    EXPECT_EQ(count("GameSfx 69"), 0);
}

TEST_F(Projectiles, AFullRegistryFiresNothingButTheIndexMovesOn)
{
    static obj_s filler[GAME_OBJECTS];
    for (obj_s &b : filler)
        if (!AddGameObject(&b, nullptr))
            break;
    ASSERT_EQ(CountGameObjects(), GAME_OBJECTS);
    for (int shot = 0; shot < 3; shot++) {
        kavec_s at = {1.0f, 0.0f, 1.0f};
        AddProjectile(&at, nullptr, nullptr, 1, 0, nullptr);
        EXPECT_EQ(i_projectile, shot + 1);
    }
    EXPECT_EQ(live(), 0);
    UpdateProjectiles();
    EXPECT_EQ(player->obj.dead, 0);
    // Index 15 wraps to 0 on a failed launch too.
    i_projectile = 15;
    AddProjectile(nullptr, nullptr, nullptr, 1, 0, nullptr);
    EXPECT_EQ(i_projectile, 0);
}

// The submarine drops its charge from the top of its own hull and carries
// it along: the charge sits in the hero for many ticks after its delay, and
// must never be the hero's death.
TEST_F(Projectiles, TheSubmarinesOwnChargeNeverHurtsTheHero)
{
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        om_hz = hz;
        fresh_world(&row);
        kavec_s at = {0.0f, 1.0f, 0.0f}, still = {0.0f, 0.0f, 0.0f};
        AddProjectile(&at, &at, &still, 10, 0, &player->obj);
        const int life = hz == 60 ? 120 : 100;
        int ticks = 0;
        while (Projectile[0].active && ticks < life + 2) {
            UpdateProjectiles();
            ticks++;
            ASSERT_EQ(player->obj.dead, 0) << "tick " << ticks;
            if (ticks == life / 2)
                EXPECT_LT(Projectile[0].obj.pos.y, 0.9f) << "it sank into the hero";
        }
        EXPECT_FALSE(Projectile[0].active) << "its two seconds ran out";
        EXPECT_NEAR((float)ticks, (float)life, 1.0f);
        EXPECT_EQ(count("AddGameDebris 5"), 1) << "its burst";
    }
}

TEST_F(Projectiles, AHomingShotAimedAtItsOwnPlaceEndsOnItsFirstTick)
{
    kavec_s at = {3.0f, 1.0f, 3.0f}, to = at;
    AddProjectile(&at, &to, nullptr, 11, 0, nullptr);
    const projectile_s &P = Projectile[0];
    EXPECT_EQ(P.duration, 0.0f);
    EXPECT_EQ(P.obj.mom.x, 0.0f);
    EXPECT_EQ(P.obj.mom.y, 0.0f);
    EXPECT_EQ(P.obj.mom.z, 0.0f);
    UpdateProjectiles();
    EXPECT_FALSE(P.active);
    EXPECT_EQ(P.obj.pos.x, 3.0f);
    EXPECT_EQ(count("AddGameDebris 75"), 1);
    EXPECT_EQ(count("GameSfx 69"), 1);

    // With a target it flies there over distance / 5 seconds; without one it
    // takes 5 units a tick along the angle.
    kavec_s far = {3.0f, 1.0f, 13.0f};
    AddProjectile(&at, &far, nullptr, 11, 0, nullptr);
    EXPECT_NEAR(Projectile[1].duration, 2.0f, 1e-5f);
    EXPECT_NEAR(Projectile[1].obj.mom.z, 0.1f, 1e-5f);
    AddProjectile(&at, nullptr, nullptr, 11, 0x4000, nullptr);
    EXPECT_NEAR(Projectile[2].obj.mom.x, 5.0f, 1e-3f);
    EXPECT_EQ(Projectile[2].duration, 1.0f);
}

// A hurting projectile on the player: the death type it gives, or what
// stops it; the projectile ends either way.
TEST_F(Projectiles, AHitOnThePlayerKillsUnlessSomethingStopsIt)
{
    struct row_s {
        const char *what;
        int kind, vehiclecontrol, vehicle, mask, safetime, character;
        int killed_with; // -1 not killed
        int mask_after;
        float x = 0.05f; // how far beside the player it is fired
    } rows[] = {
        {"the default death", 1, 0, -1, 0, 0, 1, 6, 0},
        {"the glow's own death for the hero", 2, 0, -1, 0, 0, 0, 15, 0},
        {"the glow kills another character the default way", 2, 0, -1, 0, 0, 1, 6, 0},
        {"the bone's own death", 9, 0, -1, 0, 0, 1, 2, 0},
        {"swimming", 9, 2, -1, 0, 0, 1, 14, 0},
        {"riding vehicle 153", 1, 1, 153, 0, 0, 1, 12, 0},
        {"riding another vehicle", 1, 1, 54, 0, 0, 1, 11, 0},
        {"a level-1 mask is lost instead", 1, 0, -1, 1, 0, 1, -1, 0},
        {"a level-3 mask absorbs it", 1, 0, -1, 3, 0, 1, -1, 3},
        {"protected after a hit", 1, 0, -1, 0, 5, 1, -1, 0},
        // The wave's front is 2 wide: it reaches where its radius would not.
        {"a wave's front beside the player", 13, 0, -1, 0, 0, 1, 4, 0, 0.9f},
    };
    // The player's height while swimming or riding comes from the rows of
    // the diving gear and of the vehicle.
    const CharacterData saved[3] = {CData[115], CData[153], CData[54]};
    for (int c : {115, 153, 54}) {
        CData[c].min = {-0.3f, 0.0f, -0.3f};
        CData[c].max = {0.3f, 1.0f, 0.3f};
    }
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        fresh_world(&row);
        obj_s *p = &player->obj;
        p->character = (int16_t)r.character;
        VEHICLECONTROL = r.vehiclecontrol;
        p->vehicle = (int16_t)r.vehicle;
        p->safetime = (uint8_t)r.safetime;
        static MaskInfo mask;
        mask = MaskInfo{};
        mask.count = (int16_t)r.mask;
        p->mask = r.mask ? &mask : nullptr;
        // Fired at the player's middle from right beside him.
        kavec_s at = {r.x, 0.5f, 0.0f}, to = {r.x, 0.5f, 0.0f};
        AddProjectile(&at, &to, nullptr, r.kind, 0, nullptr);
        Projectile[0].obj.pos = at;
        UpdateProjectiles();
        EXPECT_FALSE(Projectile[0].active);
        if (r.killed_with >= 0)
            EXPECT_EQ(count("KillGameObject 0 " + std::to_string(r.killed_with)), 1);
        else
            EXPECT_EQ(p->dead, 0);
        EXPECT_EQ(mask.count, r.mask_after);
        VEHICLECONTROL = 0;
        p->mask = nullptr;
    }
    CData[115] = saved[0];
    CData[153] = saved[1];
    CData[54] = saved[2];
}

TEST_F(Projectiles, ResetEndsAllWithoutEffects)
{
    for (int k : {1, 4, 8, 10, 14})
        AddProjectile(nullptr, nullptr, nullptr, k, 0, nullptr);
    world_calls.clear();
    ResetProjectiles();
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(CountGameObjects(), 1) << "only the player is left";
    EXPECT_EQ(count("AddGameDebris 5"), 0);
    EXPECT_EQ(yorvglowsize, 0.0f);
}

TEST_F(Projectiles, TheWaveSpreadStopsGrowingAtOneAndAHalf)
{
    kavec_s at = {20.0f, 0.0f, 0.0f};
    AddProjectile(&at, nullptr, nullptr, 12, 0, nullptr);
    EXPECT_EQ(yorvwidth, 0.0f);
    for (int t = 0; t < 59; t++)
        UpdateProjectiles();
    EXPECT_NEAR(yorvwidth, 1.475f, 1e-4f);
    for (int t = 0; t < 40; t++)
        UpdateProjectiles();
    EXPECT_EQ(yorvwidth, 1.5f);
    EXPECT_EQ(count("AddGameDebris 139"), 5 * 99);
}

// The glow lights the place it is at, only on a frame that follows a tick,
// and its light fades out where it was once the glow is gone; a glow beyond
// the draw distance gives no light at all.
TEST_F(Projectiles, TheGlowLightsWhileDrawnAndFadesWhereItWas)
{
    static cammtx_s cam;
    cam = cammtx_s{};
    cammtx_s *saved_cam = pCam;
    const om_wide_s saved_wide = om_wide;
    pCam = &cam;
    om_wide.draw_scale_sq = 1.0f;
    row.far_clip = 100; // cut to 25 without the level's wide-view flags
    Paused = 0;
    FRAME = 7;
    kavec_s at = {3.0f, 1.0f, 4.0f};
    AddProjectile(&at, nullptr, nullptr, 2, 0, nullptr);
    // Each drawing moves the flicker on a step.
    const float first = KaSin(1536) / 6.0f + 1.5f, second = KaSin(3072) / 6.0f + 1.5f;

    struct frame_s {
        const char *what;
        int frames; // FRAMES against FRAME 7
        bool live;
        int lights;
        float radius;
    } frames[] = {
        {"a frame after a tick", 8, true, 1, first},
        {"a frame without a tick", 7, true, 0, 0.0f},
        {"the glow gone: it fades", 8, false, 1, second - 0.1f},
        {"fading on a frame without a tick", 7, false, 0, 0.0f},
        {"fading on", 8, false, 1, second - 0.3f},
    };
    for (const frame_s &f : frames) {
        SCOPED_TRACE(f.what);
        if (!f.live && Projectile[0].active) {
            RemoveGameObject(&Projectile[0].obj);
            Projectile[0].active = 0;
        }
        FRAMES = f.frames;
        KaLightSpotCnt = 0;
        DrawProjectiles();
        ASSERT_EQ(KaLightSpotCnt, f.lights);
        if (f.lights) {
            EXPECT_NEAR(KaLightSpots[0].radius, f.radius, 1e-5f);
            EXPECT_EQ(KaLightSpots[0].pos.x, 3.0f);
            EXPECT_EQ(KaLightSpots[0].pos.z, 4.0f);
        }
    }

    ResetProjectiles();
    kavec_s far = {26.0f, 1.0f, 0.0f};
    AddProjectile(&far, nullptr, nullptr, 2, 0, nullptr);
    FRAMES = 8;
    KaLightSpotCnt = 0;
    DrawProjectiles();
    EXPECT_EQ(KaLightSpotCnt, 0) << "beyond 25 units";
    row.flags = 0x200;
    DrawProjectiles();
    EXPECT_EQ(KaLightSpotCnt, 1) << "the level's far clip holds";
    KaLightSpotCnt = 0;
    pCam = saved_cam;
    om_wide = saved_wide;
}

// A wall across z = 5 facing -z, 8 units wide.
const char *const kWall = R"({"blocks": [
  {"kind": "group", "runs": [[{"v": [[-4, -2, 5], [4, -2, 5], [-4, 4, 5], [4, 4, 5]]}]]}]})";

class ProjectileWall : public terfix::TerrainTest {
protected:
    rate_guard_s rate;
    ldata_s row{};
    void SetUp() override
    {
        terfix::TerrainTest::SetUp();
        om_hz = 50;
        fresh_world(&row);
    }
    void TearDown() override
    {
        end_world();
        noterraininit();
        terfix::TerrainTest::TearDown();
    }
};

// The cast covers the whole flight, so a wall cuts the life in the ratio of
// the free part, less the cast's pull-back of a hundredth of the sweep.
TEST_F(ProjectileWall, TheThrownKindsEndAtTheWall)
{
    ASSERT_TRUE(load("wall", terfix::spec(kWall, tmp)));
    struct row_s {
        const char *what;
        int kind, hz;
        kavec_s from, mom;
        int angle;
        float duration;
    } rows[] = {
        // 0.1 a tick for 2 s is a 10-unit sweep; the wall is 2 units away.
        {"a throw 2 units from the wall", 4, 50, {0, 1, 3}, {0, 0, 0.1f}, 0, 2.0f * (2.0f / 10.0f - 0.01f)},
        {"the same at 60 Hz", 4, 60, {0, 1, 3}, {0, 0, 0.1f}, 0, 2.0f * (2.0f / 12.0f - 0.01f)},
        {"thrown away from the wall", 4, 50, {0, 1, 3}, {0, 0, -0.1f}, 0, 2.0f},
        {"thrown past the wall's end", 4, 50, {6, 1, 3}, {0, 0, 0.1f}, 0, 2.0f},
        // 5 units a second for 1.333 s is a sweep of 6.665 units.
        {"a dart 2 units from the wall", 5, 50, {0, 1, 3}, {0, 0, 0}, 0, 1.333f * (2.0f / 6.665f - 0.01f)},
        {"a dart fired the other way", 5, 50, {0, 1, 3}, {0, 0, 0}, 0x8000, 1.333f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        om_hz = r.hz;
        fresh_world(&row);
        player->obj.pos = {50.0f, 0.0f, 50.0f}; // out of the way
        kavec_s from = r.from, mom = r.mom;
        AddProjectile(&from, nullptr, &mom, r.kind, r.angle, nullptr);
        const projectile_s &P = Projectile[0];
        EXPECT_NEAR(P.duration, r.duration, 2e-3f);
        // It flies until its time is up and ends before the wall.
        int ticks = 0;
        float last_z = P.obj.pos.z;
        while (P.active && ticks < 200) {
            last_z = P.obj.pos.z;
            UpdateProjectiles();
            ticks++;
        }
        EXPECT_FALSE(P.active);
        EXPECT_NEAR((float)ticks, r.duration * (float)r.hz, 1.0f);
        if (r.duration < 1.3f)
            EXPECT_LT(last_z, 5.0f);
    }
}

// A floor at y = 0, 8 units square.
const char *const kFloor = R"({"blocks": [
  {"kind": "group", "runs": [[{"v": [[-4, 0, -4], [4, 0, -4], [-4, 0, 4], [4, 0, 4]]}]]}]})";

// The falling charge and the thrown lumps end where they meet the ground,
// on it, long before their time runs out.
TEST_F(ProjectileWall, TheFallingKindsEndOnTheGround)
{
    ASSERT_TRUE(load("floor", terfix::spec(kFloor, tmp)));
    struct row_s {
        const char *what;
        int kind;
        kavec_s from, owner;
        int burst;
        float life;
    } rows[] = {
        {"the charge", 10, {0, 1, 0}, {0, 1, 0}, 5, 2.0f},
        {"a lump thrown down and out", 16, {0, 1.9f, 0.1f}, {0, 2, 0}, 136, 0.5f},
        {"the other lump", 17, {0, 1.9f, 0.1f}, {0, 2, 0}, 150, 0.5f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        fresh_world(&row);
        player->obj.pos = {50.0f, 0.0f, 50.0f}; // out of the way
        obj_s owner{};
        owner.pos = r.owner;
        kavec_s from = r.from, still = {0.0f, 0.0f, 0.0f};
        AddProjectile(&from, &from, &still, r.kind, 0, &owner);
        const projectile_s &P = Projectile[0];
        int ticks = 0;
        while (P.active && ticks < 200) {
            UpdateProjectiles();
            ticks++;
        }
        EXPECT_FALSE(P.active);
        EXPECT_LT((float)ticks, r.life * 50.0f - 1.0f) << "it ended on the ground, not on time";
        EXPECT_NEAR(P.obj.pos.y, 0.0f, 1e-3f);
        EXPECT_EQ(count("AddGameDebris " + std::to_string(r.burst)), 1);
    }
}

} // namespace
