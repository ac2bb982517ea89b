// The sea level's gun boats and battleships, its intro fly-in and the
// lock-on marker, on a level with no terrain: the boats' sinking, return
// and shell cadence, the ships' three hits and the invincible ram, the
// hull's shape, and where the marker and its brackets are drawn.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/camera.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/vehicle.h"
#include "game/vehsupp.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"
#include "tests/game/vehicle/flyer_counts.h"

// The scene objects drawn, with the matrix each was drawn with.
struct drawn_obj_s {
    struct kagobj_s *obj;
    kamtx_s m;
};
static std::vector<drawn_obj_s> objects_drawn;
static bool spy_objects;
int __real_KaRndrGScnObj(struct kagobj_s *objects, const kamtx_s *m) __asm__("__real__Z13KaRndrGScnObjP8kagobj_sPK7kamtx_s");
int sea_spy_KaRndrGScnObj(struct kagobj_s *objects, const kamtx_s *m) __asm__("__wrap__Z13KaRndrGScnObjP8kagobj_sPK7kamtx_s");
int sea_spy_KaRndrGScnObj(struct kagobj_s *objects, const kamtx_s *m)
{
    if (!spy_objects)
        return __real_KaRndrGScnObj(objects, m);
    objects_drawn.push_back({objects, *m});
    return 1;
}

namespace {

const int MODEL_IDS[] = {101, 102, 103, 104, 105};

struct sea_fixture_s {
    int hz = om_hz, level = Level, paused = Paused, inv = InvincibilityCHEAT;
    int8_t remap[5];
    explicit sea_fixture_s(int rate = 50, int missing = -1)
    {
        KaTrigInit();
        om_hz = rate;
        Level = 18;
        Paused = 0;
        InvincibilityCHEAT = 0;
        yorvframe1 = 1;
        for (int i = 0; i < 5; i++) {
            remap[i] = CRemap[MODEL_IDS[i]];
            CRemap[MODEL_IDS[i]] = MODEL_IDS[i] == missing ? (int8_t)-1 : (int8_t)0;
        }
        PlayerGlider = GLIDERSTRUCT{};
        ResetVehicleLevel(0);
        // Far from every boat: they stay idle unless a case brings the
        // vehicle near.
        PlayerGlider.lagPos = {1000.0f, 10.0f, 1000.0f};
        PlayerGlider.lagVel = {0.0f, 0.0f, 0.0f};
        world_calls.clear();
    }
    ~sea_fixture_s()
    {
        for (int i = 0; i < 5; i++)
            CRemap[MODEL_IDS[i]] = remap[i];
        om_hz = hz;
        Level = level;
        Paused = paused;
        InvincibilityCHEAT = inv;
    }
};

int calls(const std::string &name)
{
    int n = 0;
    for (const std::string &c : world_calls)
        n += c == name;
    return n;
}

// A torpedo resting at a point.
void torpedo_at(kavec_s at)
{
    kavec_s still = {0.0f, 0.0f, 0.0f};
    ASSERT_EQ(AddGliderBomb(&at, &still, 0.0f, 0, &at, nullptr, 0), 1);
}

TEST(SeaLevel, TheResetSetsUpTheBoatsTheShipsAndTheVehicle)
{
    sea_fixture_s f;
    EXPECT_EQ(GetCurrentLevelObjectives(), 6);
    EXPECT_EQ(GetCurrentFireFlyObjectives(), 6);
    for (const gunboat_s &b : GunBoatList) {
        EXPECT_EQ(b.active, 1);
        EXPECT_EQ(b.action, GUNBOAT_ATTACKING);
        EXPECT_EQ(b.gunpitch, 45.0f);
    }
    EXPECT_EQ(GunBoatList[2].pos.x, 93.0f);
    // Each boat is its own henchman's.
    const int boat_models[VEH_GUNBOATS] = {104, 105, 103, 102};
    for (int i = 0; i < VEH_GUNBOATS; i++)
        EXPECT_EQ(GunBoatList[i].draw.CharacterId, boat_models[i]) << i;
    EXPECT_EQ(BattleShipList[0].draw.CharacterId, 101);
    EXPECT_EQ(BattleShipList[3].angle, 90.0f);
    EXPECT_EQ(BattleShipList[5].hits, 3);
    EXPECT_EQ(PlayerGlider.health, 100);
    EXPECT_EQ(PlayerGlider.angleY, 225.0f);
    EXPECT_EQ(Level_TargetTime, 1.3f);
    EXPECT_EQ(FreeEnemyGliderBulletNum, 100);
    // The four saucers are set up afresh at each reset.
    for (qubbo_s &q : EnemyQubbo)
        q.state = 0;
    FireFlyReset();
    for (const qubbo_s &q : EnemyQubbo)
        EXPECT_NE(q.state, 0);
}

TEST(SeaLevel, AMissingModelLeavesAShipOutAndABoatInvisible)
{
    {
        sea_fixture_s f(50, 101);
        EXPECT_EQ(GetCurrentLevelObjectives(), 0) << "no ship could be set up";
        for (const battleship_s &s : BattleShipList)
            EXPECT_EQ(s.active, 0);
    }
    sea_fixture_s f(50, 104); // boat 0's model
    gunboat_s &b = GunBoatList[0];
    EXPECT_EQ(b.active, 1);
    EXPECT_EQ(b.boatid, -1);
    // It still runs and fires at a vehicle in range, but draws nothing.
    PlayerGlider.lagPos = {b.pos.x + 20.0f, 10.0f, b.pos.z};
    ResetGliderBullets();
    ProcessGunBoat(&b);
    EXPECT_EQ(UsedEnemyGliderBulletNum, 1);
    DrawGunBoat(&b);
    EXPECT_EQ(b.drawn, 0);
}

TEST(SeaLevel, ThreeTorpedoesSinkAShip)
{
    const struct {
        int hits;
        float tiltx, tiltz, y;
        int sound;
    } rows[] = {{2, 6.5f, 5.0f, -1.0f, 199}, {1, 13.0f, 10.0f, -1.5f, 199}, {0, 25.0f, 50.0f, -5.0f, 204}};
    sea_fixture_s f;
    battleship_s &s = BattleShipList[1];
    int left = 6;
    for (auto &r : rows) {
        world_calls.clear();
        torpedo_at(s.pos);
        ProcessBattleShip(&s);
        EXPECT_EQ(s.hits, r.hits);
        EXPECT_EQ(s.desttiltx, r.tiltx) << r.hits;
        EXPECT_EQ(s.desttiltz, r.tiltz) << r.hits;
        EXPECT_EQ(s.desty, r.y) << r.hits;
        EXPECT_EQ(sounds(r.sound), 1) << r.hits;
        EXPECT_EQ(live_bombs(), 0) << "the torpedo is used up";
    }
    EXPECT_EQ(GetCurrentLevelObjectives(), left - 1);
    // A sunk ship settles at -5 and neither fires nor stops enemy shots.
    ResetGliderBullets();
    ClearGliderBombs();
    kamtx_s m;
    KaMtxSetIdentity(&m);
    kavec_s still = {0.0f, 0.0f, 0.0f};
    kavec_s near = {s.pos.x + 1.0f, s.pos.y, s.pos.z};
    ASSERT_EQ(AddGliderBullet(&m, &near, &still, 1), 1);
    ProcessGliderBullets();
    ProcessGliderBullets(); // armed
    for (int t = 0; t < 1000; t++)
        ProcessBattleShip(&s);
    EXPECT_NEAR(s.pos.y, -5.0f, 1e-3f);
    int shells = 0;
    for (const gliderbomb_s &b : EnemyGliderBombs)
        shells += b.life != 0;
    EXPECT_EQ(shells, 0);
    EXPECT_EQ(UsedEnemyGliderBulletNum, 1);
}

TEST(SeaLevel, EnemyShotsGlanceOffAShipAfloatWithinSix)
{
    // A shot heading in from 5 off is put back on the 6 sphere and turned
    // back out; one 7 off is left alone.
    const struct {
        float off;
        bool glances;
    } rows[] = {{5.0f, true}, {7.0f, false}};
    for (auto &r : rows) {
        sea_fixture_s f;
        battleship_s &s = BattleShipList[3];
        s.firetimer = 100.0f;
        ResetGliderBullets();
        kamtx_s m;
        KaMtxSetIdentity(&m);
        kavec_s in = {-10.0f, 0.0f, 0.0f};
        kavec_s at = {s.pos.x + r.off + 0.4f, s.pos.y, s.pos.z};
        ASSERT_EQ(AddGliderBullet(&m, &at, &in, 1), 1);
        ProcessGliderBullets();
        ProcessGliderBullets(); // armed, r.off from the ship
        gliderbullet_s *b = UsedEnemyGliderBulletList[0];
        ASSERT_NEAR(b->mtx.m[12], s.pos.x + r.off, 1e-3f);
        ProcessBattleShip(&s);
        ASSERT_EQ(UsedEnemyGliderBulletNum, 1) << "the shot is not used up";
        if (r.glances) {
            EXPECT_GT(b->vel.x, 0.0f) << r.off;
            EXPECT_NEAR(b->mtx.m[12], s.pos.x + 6.0f, 1e-3f) << r.off;
        } else {
            EXPECT_LT(b->vel.x, 0.0f) << r.off;
            EXPECT_NEAR(b->mtx.m[12], s.pos.x + r.off, 1e-3f) << r.off;
        }
    }
}

TEST(SeaLevel, AShipAfloatFiresShellsAsEnemyBombs)
{
    sea_fixture_s f;
    battleship_s &s = BattleShipList[0];
    s.firetimer = 0.0f;
    ProcessBattleShip(&s);
    int shells = 0;
    for (const gliderbomb_s &b : EnemyGliderBombs)
        shells += b.life != 0;
    EXPECT_EQ(shells, 1);
    EXPECT_GE(s.firetimer, 5.0f);
    EXPECT_LT(s.firetimer, 8.0f);
    EXPECT_EQ(EnemyGliderBombs[0].life, 500);
}

TEST(SeaLevel, TheInvincibleVehicleRamsAShipUnder)
{
    sea_fixture_s f;
    battleship_s &s = BattleShipList[4];
    kavec_s at = s.pos;
    EXPECT_EQ(CollideWithBattleShips(&at), 1);
    EXPECT_EQ(s.rammed, 0) << "without the cheat it only collides";
    InvincibilityCHEAT = 1;
    EXPECT_EQ(CollideWithBattleShips(&at), 1);
    EXPECT_EQ(s.rammed, 1);
    world_calls.clear();
    ProcessBattleShip(&s);
    EXPECT_EQ(s.rammed, 0);
    EXPECT_EQ(s.hits, 0);
    EXPECT_EQ(s.desty, -5.0f) << "the full sinking targets";
    EXPECT_EQ(s.desttiltz, 50.0f);
    EXPECT_EQ(GetCurrentLevelObjectives(), 5);
}

TEST(SeaLevel, TheHullIsAnEllipsoidTurnedWithTheShip)
{
    // Ship 3 heads 90 degrees: its local x runs along the world's -z or +z,
    // its local z along the world's x.
    const struct {
        kavec_s off;
        int inside;
    } rows[] = {
        {{0.0f, 0.0f, 0.0f}, 1},  {{5.9f, 0.0f, 0.0f}, 1}, {{6.1f, 0.0f, 0.0f}, 0}, {{0.0f, 0.0f, 2.4f}, 1},
        {{0.0f, 0.0f, 2.6f}, 0},  {{0.0f, 6.4f, 0.0f}, 1}, {{0.0f, -6.6f, 0.0f}, 0}, {{4.0f, 3.0f, 1.0f}, 1},
        {{4.0f, 3.0f, 1.5f}, 0},
    };
    sea_fixture_s f;
    battleship_s &s = BattleShipList[3];
    for (auto &r : rows) {
        kavec_s p = {s.pos.x + r.off.x, s.pos.y + r.off.y, s.pos.z + r.off.z};
        EXPECT_EQ(CollideWithBattleShip(&p, &s), r.inside) << r.off.x << " " << r.off.y << " " << r.off.z;
    }
    // Turned half a right angle the hull's length lies along one diagonal
    // and its beam across the other, whatever way round the turn is taken
    // at 90 degrees.
    const struct {
        float heading;
        kavec_s off;
        int inside;
    } turned[] = {{45.0f, {4.0f, 0.0f, 4.0f}, 1},    {45.0f, {4.0f, 0.0f, -4.0f}, 0},
                  {-45.0f, {4.0f, 0.0f, -4.0f}, 1},  {-45.0f, {4.0f, 0.0f, 4.0f}, 0},
                  {-150.0f, {2.9f, 0.0f, -5.0f}, 0}, {-150.0f, {2.9f, 0.0f, 5.0f}, 1}};
    for (auto &r : turned) {
        s.angle = r.heading;
        kavec_s p = {s.pos.x + r.off.x, s.pos.y + r.off.y, s.pos.z + r.off.z};
        EXPECT_EQ(CollideWithBattleShip(&p, &s), r.inside) << r.heading << ": " << r.off.x << " " << r.off.z;
    }
}

TEST(SeaLevel, AShipSmokesFromOneDamageLocatorATickInTurn)
{
    // Locators 5, 2 and 10 smoke in that order as the hits mount, one a
    // tick over three ticks; one under the sea bubbles at the surface.
    sea_fixture_s f;
    battleship_s &s = BattleShipList[2];
    s.firetimer = 100.0f;
    KaMtxSetIdentity(&s.locator[5]);
    KaMtxSetIdentity(&s.locator[2]);
    KaMtxSetIdentity(&s.locator[10]);
    s.locator[5].m[12] = 1.0f, s.locator[5].m[13] = 2.0f;
    s.locator[2].m[12] = 3.0f, s.locator[2].m[13] = -1.0f, s.locator[2].m[14] = 7.0f;
    s.locator[10].m[12] = 5.0f, s.locator[10].m[13] = 4.0f;
    const struct {
        int hits, frame;
        int row;
        kavec_s at;
    } rows[] = {{3, 0, -1, {}},
                {2, 0, 132, {1.0f, 2.0f, 0.0f}},
                {2, 1, -1, {}},
                {1, 1, 133, {3.0f, 0.5f, 7.0f}},
                {1, 2, -1, {}},
                {0, 2, 132, {5.0f, 4.0f, 0.0f}},
                {0, 3, 132, {1.0f, 2.0f, 0.0f}}};
    for (auto &r : rows) {
        s.hits = r.hits;
        yorvframe1 = r.frame;
        world_effects.clear();
        ProcessBattleShip(&s);
        std::vector<world_effect_s> smoke;
        for (const world_effect_s &e : world_effects)
            if (e.row == 132 || e.row == 133)
                smoke.push_back(e);
        if (r.row < 0) {
            EXPECT_TRUE(smoke.empty()) << r.hits << " " << r.frame;
            continue;
        }
        ASSERT_EQ(smoke.size(), 1u) << r.hits << " " << r.frame;
        EXPECT_EQ(smoke[0].row, r.row) << r.hits << " " << r.frame;
        EXPECT_EQ(smoke[0].at.x, r.at.x) << r.hits << " " << r.frame;
        EXPECT_EQ(smoke[0].at.y, r.at.y) << r.hits << " " << r.frame;
        EXPECT_EQ(smoke[0].at.z, r.at.z) << r.hits << " " << r.frame;
    }
}

TEST(SeaLevel, ASunkBoatIgnoresTorpedoesAndComesBackAfterFortySeconds)
{
    for (int hz : {50, 60}) {
        sea_fixture_s f(hz);
        gunboat_s &b = GunBoatList[1];
        torpedo_at(b.pos);
        ProcessGunBoat(&b);
        ASSERT_EQ(b.action, GUNBOAT_SUNK);
        EXPECT_NEAR(b.sinktimer, 40.0f, 0.021f) << "forty seconds from the hit";
        for (gunboat_s &other : GunBoatList)
            if (&other != &b)
                other.active = 0;
        EXPECT_EQ(GetCurrentLevelObjectives(), 6) << "boats are no objectives";
        // A second torpedo passes through the sunk boat.
        world_calls.clear();
        torpedo_at(b.pos);
        ProcessGunBoat(&b);
        EXPECT_EQ(live_bombs(), 1);
        EXPECT_EQ(calls("ClockOff"), 0);
        // It cannot be locked either.
        kavec_s *point = nullptr, *vel = nullptr;
        int kind = -1;
        KaMtxSetIdentity(&GameCam.mtx);
        GameCam.mtx.m[12] = b.pos.x;
        GameCam.mtx.m[14] = b.pos.z - 20.0f;
        GameCam.pos = {b.pos.x, 0.0f, b.pos.z - 20.0f};
        for (battleship_s &s : BattleShipList)
            s.active = 0;
        EXPECT_EQ(GetGunBoatBestTarget(0.0f, &point, &vel, &kind), 0.0f);
        ClearGliderBombs();
        // Forty seconds down at half a unit a second, then as long up.
        int ticks = 1;
        float lowest = 0.0f;
        while (b.action == GUNBOAT_SUNK && ticks < 100 * hz) {
            ProcessGunBoat(&b);
            lowest = fminf(lowest, b.pos.y);
            ticks++;
        }
        EXPECT_EQ(b.action, GUNBOAT_IDLE) << hz;
        EXPECT_EQ(b.pos.y, 0.0f);
        EXPECT_NEAR(lowest, -20.0f, 0.1f) << hz;
        EXPECT_NEAR((float)ticks / (float)hz, 80.0f, 0.2f) << hz;
        EXPECT_EQ(GetGunBoatBestTarget(0.0f, &point, &vel, &kind), 1.0f) << "back afloat, it can be locked";
        EXPECT_EQ(point, &b.pos);
    }
}

TEST(SeaLevel, AGunBoatFiresEverySeventhTickForTheFirstPartOfItsCycle)
{
    int per_cycle[2] = {0, 0};
    for (int k = 0; k < 2; k++) {
        const int hz = k ? 60 : 50;
        sea_fixture_s f(hz);
        gunboat_s &b = GunBoatList[0];
        PlayerGlider.lagPos = {b.pos.x, 10.0f, b.pos.z - 30.0f};
        ResetGliderBullets();
        std::vector<int> fired_at;
        for (int t = 0; t < 3 * hz - 5; t++) {
            const int before = UsedEnemyGliderBulletNum;
            ProcessGunBoat(&b);
            if (UsedEnemyGliderBulletNum > before)
                fired_at.push_back(t);
        }
        ASSERT_GT(fired_at.size(), 2u) << hz;
        for (size_t i = 1; i < fired_at.size(); i++)
            EXPECT_EQ(fired_at[i] - fired_at[i - 1], 7) << hz;
        // Shells fly while 1.8 of the cycle's 3 seconds are left.
        EXPECT_LE(fired_at.back(), hz * 9 / 5) << hz;
        per_cycle[k] = (int)fired_at.size();
    }
    EXPECT_GT(per_cycle[1], per_cycle[0]) << "the cadence is in ticks: more shells at 60 Hz";
}

TEST(SeaLevel, AGunBoatWithNoShellLeftTriesAgainTheNextTick)
{
    sea_fixture_s f;
    gunboat_s &b = GunBoatList[0];
    PlayerGlider.lagPos = {b.pos.x, 10.0f, b.pos.z - 30.0f};
    ResetGliderBullets();
    while (GrabGliderBullet(1)) {
    }
    ProcessGunBoat(&b);
    ProcessGunBoat(&b);
    EXPECT_LT(b.shotcount, 0) << "no shell, no reload";
    FreeGliderBullet(0, 1);
    const int used = UsedEnemyGliderBulletNum;
    ProcessGunBoat(&b);
    EXPECT_EQ(UsedEnemyGliderBulletNum, used + 1);
    EXPECT_EQ(b.shotcount, 6);
}

TEST(SeaLevel, AGunBoatsGunClimbsTowardTheLeadPointAtALimitedRate)
{
    // The vehicle 30 ahead and 30 up of the boat: the gun, already at 45,
    // is on it. The aim leads the vehicle by its velocity over the shell's
    // flight time (distance / 30); during the intro it aims 4 lower. The
    // gun turns at 90 a second beyond 5 degrees off, in proportion within.
    const float d = sqrtf(1800.0f), deg = 57.29578f;
    const struct {
        float gunpitch;
        int intro;
        float climb;
        float speed;
    } rows[] = {
        {45.0f, 0, 0.0f, 0.0f},
        {38.0f, 0, 0.0f, 90.0f},
        {52.0f, 0, 0.0f, -90.0f},
        {42.0f, 0, 0.0f, 3.0f * 18.0f},
        {45.0f, 1, 0.0f, (atan2f(26.0f, 30.0f) * deg - 45.0f) * 18.0f},
        {45.0f, 0, 1.0f, (atan2f(30.0f + d / 30.0f, 30.0f) * deg - 45.0f) * 18.0f},
    };
    for (auto &r : rows) {
        sea_fixture_s f;
        gunboat_s &b = GunBoatList[0];
        b.gunpitch = r.gunpitch;
        FireFlyIntroOn = r.intro;
        PlayerGlider.lagPos = {b.pos.x, b.pos.y + 30.0f, b.pos.z - 30.0f};
        PlayerGlider.lagVel = {0.0f, r.climb, 0.0f};
        ProcessGunBoat(&b);
        // The engine's arctangent is good to a tenth of a degree: 1.8 a
        // second of rate within the band.
        EXPECT_NEAR(b.pitchspeed, r.speed, 1.8f) << r.gunpitch << " " << r.intro << " " << r.climb;
        EXPECT_NEAR(b.gunpitch, r.gunpitch + b.pitchspeed / 50.0f, 1e-4f);
        EXPECT_NEAR(b.yawspeed, 0.0f, 1e-3f);
    }
}

TEST(SeaLevel, GunBoatsAttackWithinSeventyAndGiveUpBeyondEighty)
{
    const struct {
        float dist;
        int from, to;
    } rows[] = {{69.0f, GUNBOAT_IDLE, GUNBOAT_ATTACKING}, {75.0f, GUNBOAT_IDLE, GUNBOAT_IDLE},
                {75.0f, GUNBOAT_ATTACKING, GUNBOAT_ATTACKING}, {81.0f, GUNBOAT_ATTACKING, GUNBOAT_IDLE}};
    for (auto &r : rows) {
        sea_fixture_s f;
        gunboat_s &b = GunBoatList[3];
        b.action = b.oldaction = r.from;
        PlayerGlider.lagPos = {b.pos.x + r.dist, 0.0f, b.pos.z};
        ProcessGunBoat(&b);
        EXPECT_EQ(b.action, r.to) << r.dist << " " << r.from;
    }
}

// Rows 90 to 97 of the object table bound to objects of a scene of their
// own, so that what was drawn tells the row.
struct marker_rows_s {
    kagscn_s scene{};
    kagobj_s objs[8]{};
    kagobj_s *list[8]{};
    kainstance_s instances[8]{};
    kaspecial_s specials[8]{};
    kagscn_s *saved = world_scene[0];
    marker_rows_s()
    {
        for (int i = 0; i < 8; i++) {
            list[i] = &objs[i];
            instances[i].gobj = i;
            specials[i].instance = &instances[i];
            ObjTab[90 + i].obj.special = &specials[i];
        }
        scene.gobjs = list;
        scene.numgobjs = 8;
        world_scene[0] = &scene;
        objects_drawn.clear();
        spy_objects = true;
    }
    ~marker_rows_s()
    {
        for (int i = 0; i < 8; i++)
            ObjTab[90 + i].obj = kahspecial_s{};
        world_scene[0] = saved;
        spy_objects = false;
    }
    int row(size_t k) const { return 90 + (int)(objects_drawn[k].obj - objs); }
};

void camera_at_origin(void)
{
    KaMtxSetIdentity(&GameCam.mtx);
    GameCam.pos = {0.0f, 0.0f, 0.0f};
}

TEST(SeaLevel, TheMarkerShowsOnlyAboveTheLockCone)
{
    // A ship seen at a cosine of exactly 0.96 (48 / 50) gets no marker.
    const struct {
        kavec_s at;
        size_t drawn;
    } rows[] = {{{14.0f, 0.0f, 48.0f}, 0}, {{13.9f, 0.0f, 48.0f}, 1}, {{0.0f, 0.0f, 50.0f}, 1}, {{0.0f, 0.0f, 9.0f}, 0}};
    for (auto &r : rows) {
        sea_fixture_s f;
        FireFlyIntroOn = 0;
        for (gunboat_s &b : GunBoatList)
            b.active = 0;
        for (int i = 1; i < VEH_BATTLESHIPS; i++)
            BattleShipList[i].active = 0;
        // The saucers the reset put up would take the lock themselves.
        for (qubbo_s &q : EnemyQubbo)
            q.state = 0;
        BattleShipList[0].pos = r.at;
        camera_at_origin();
        marker_rows_s rows90;
        DrawTorpedoTarget__retail();
        ASSERT_EQ(objects_drawn.size(), r.drawn) << r.at.x << " " << r.at.z;
        if (r.drawn) {
            EXPECT_EQ(rows90.row(0), 90);
            const kamtx_s &m = objects_drawn[0].m;
            EXPECT_NEAR(sqrtf(m.m[12] * m.m[12] + m.m[14] * m.m[14]), 10.0f, 1e-4f) << "10 from the camera";
            EXPECT_NEAR(m.m[0], 1.2f, 1e-5f);
            EXPECT_EQ(m.m[10], 0.0f) << "flattened";
        }
    }
    // Nothing during the intro, the ending, or with the vehicle dead.
    for (int k = 0; k < 3; k++) {
        sea_fixture_s f;
        FireFlyIntroOn = k == 0;
        FlyingLevelExtro = k == 1;
        PlayerGlider.dead = k == 2;
        for (int i = 1; i < VEH_BATTLESHIPS; i++)
            BattleShipList[i].active = 0;
        BattleShipList[0].pos = {0.0f, 0.0f, 50.0f};
        camera_at_origin();
        marker_rows_s rows90;
        DrawTorpedoTarget__retail();
        EXPECT_EQ(objects_drawn.size(), 0u) << k;
        FlyingLevelExtro = 0;
    }
}

// The right bracket turns -0x4000 about the view axis.
const float RIGHT_BRACKET_SIN = -1.0f;

TEST(SeaLevel, TheBracketsCloseInFromTheScreenEdgesAsTheLockCompletes)
{
    // The camera at the origin looks down +z at a ship straight ahead: the
    // marker's point is (0, 0, 10). At the lock's start each bracket sits on
    // its screen edge, whose sides move out with the wide screen; when the
    // lock completes all four reach the point.
    const float saved = om_wide.x_scale;
    const struct {
        float wide, f;
        float right_x, top_y;
        float scale;
    } rows[] = {{1.0f, 1.0f, 4.5f, 3.5f, 2.4f}, {4.0f / 3.0f, 1.0f, 6.0f, 3.5f, 2.4f}, {1.0f, 0.5f, 2.25f, 1.75f, 1.6f},
                {4.0f / 3.0f, 0.0f, 0.0f, 0.0f, 0.8f}};
    for (auto &r : rows) {
        sea_fixture_s f;
        om_wide.x_scale = r.wide;
        BattleShipList[0].pos = {0.0f, 0.0f, 50.0f};
        camera_at_origin();
        PlayerGlider.locked = 1;
        PlayerGlider.MovingTargetPoint = &BattleShipList[0].pos;
        PlayerGlider.lockTime = r.f * Level_TargetTime;
        GliderFrameCounter = 0;
        marker_rows_s rows90;
        DrawTorpedoTarget__retail();
        ASSERT_EQ(objects_drawn.size(), 5u);
        EXPECT_EQ(rows90.row(0), 90);
        const kamtx_s &top = objects_drawn[1].m, &right = objects_drawn[2].m, &left = objects_drawn[4].m;
        EXPECT_NEAR(top.m[13], r.top_y, 1e-4f) << r.wide << " " << r.f;
        EXPECT_NEAR(top.m[12], 0.0f, 1e-4f);
        EXPECT_NEAR(right.m[12], r.right_x, 1e-4f) << r.wide << " " << r.f;
        EXPECT_NEAR(left.m[12], -r.right_x, 1e-4f) << r.wide << " " << r.f;
        EXPECT_NEAR(right.m[14], 10.0f, 1e-4f);
        // The right bracket is turned a quarter about the view axis.
        EXPECT_NEAR(sqrtf(right.m[0] * right.m[0] + right.m[1] * right.m[1]), r.scale, 1e-4f);
        EXPECT_NEAR(fabsf(right.m[1]), r.scale, 1e-3f);
        // The top bracket is not turned, the bottom one half a turn, the
        // left one a quarter the other way from the right.
        const kamtx_s &bottom = objects_drawn[3].m;
        EXPECT_NEAR(top.m[0], r.scale, 1e-3f);
        EXPECT_NEAR(bottom.m[0], -r.scale, 1e-3f);
        EXPECT_NEAR(left.m[1], -right.m[1], 1e-3f);
        EXPECT_NEAR(right.m[1], RIGHT_BRACKET_SIN * r.scale, 1e-3f);
        // The centre shrinks from 1.2 to 0.8 as the lock completes.
        EXPECT_NEAR(objects_drawn[0].m.m[0], 0.8f + 0.4f * r.f, 1e-4f) << r.f;
        for (size_t k = 1; k < 5; k++)
            EXPECT_EQ(rows90.row(k), 92) << k;
    }
    // Locked: the centre and the brackets blink white with bit 1 of the
    // frame counter; level 36 draws them red.
    const struct {
        int level, frame;
        int centre, bracket;
    } blinks[] = {{18, 0, 90, 92}, {18, 2, 91, 93}, {36, 0, 94, 96}, {36, 3, 95, 97}};
    for (auto &b : blinks) {
        sea_fixture_s f;
        om_wide.x_scale = 1.0f;
        kavec_s target = {0.0f, 0.0f, 50.0f};
        Level = b.level;
        camera_at_origin();
        PlayerGlider.locked = 1;
        PlayerGlider.MovingTargetPoint = &target;
        PlayerGlider.lockTime = 0.0f;
        GliderFrameCounter = b.frame;
        marker_rows_s rows90;
        DrawTorpedoTarget__retail();
        ASSERT_EQ(objects_drawn.size(), 5u);
        EXPECT_EQ(rows90.row(0), b.centre) << b.level << " " << b.frame;
        EXPECT_EQ(rows90.row(3), b.bracket) << b.level << " " << b.frame;
    }
    om_wide.x_scale = saved;
}

TEST(SeaLevel, TheIntroFliesInThenPansTheCameraRoundBehindTheVehicle)
{
    for (int hz : {50, 60}) {
        sea_fixture_s f(hz);
        // The reset ran the intro's first step: the camera waits at its spot.
        EXPECT_EQ(FireFlyIntroOn, 1);
        EXPECT_EQ(FireFlyIntroAction, 0);
        EXPECT_EQ(GliderIntroCamPos.x, 40.0f);
        EXPECT_EQ(GliderIntroCamPos.y, 19.5f);
        GameCam.yrot = 0;
        int t = 0, states = 0, last = -1;
        while (FireFlyIntroAction != 5 && t < 20 * hz) {
            ProcessFireFlyIntro();
            if (FireFlyIntroAction != last)
                states++, last = FireFlyIntroAction;
            t++;
        }
        EXPECT_EQ(FireFlyIntroAction, 5) << hz;
        EXPECT_EQ(FireFlyIntroOn, 0);
        // 28.3 units at 8 a second to reach the camera's spot.
        EXPECT_GT(t, 3 * hz) << hz;
        // Behind the nose: the heading of 225 points the nose along +x +z,
        // so the camera sits 4 back along -x -z, 4 above.
        const kavec_s &g = PlayerGlider.pos, &c = GliderIntroCamPos;
        EXPECT_NEAR(c.x - g.x, -4.0f * 0.70710677f, 1e-3f) << hz;
        EXPECT_NEAR(c.z - g.z, -4.0f * 0.70710677f, 1e-3f) << hz;
        EXPECT_NEAR(c.y - g.y, 4.0f, 1e-3f) << hz;
    }
}

TEST(SeaLevel, TheResetPlacesTheIntroCameraOnBothIntroLevels)
{
    // The level's reset runs the intro's first step, so the first frame
    // already looks from the intro camera's spot at its level's height.
    const struct {
        int level;
        float y;
    } rows[] = {{18, 4.0f + 18.0f - 2.5f}, {26, 1.75f + 18.0f + 2.5f}};
    for (auto &r : rows) {
        sea_fixture_s f;
        Level = r.level;
        FireFlyIntroOn = 0;
        ResetVehicleLevel(0);
        EXPECT_EQ(FireFlyIntroOn, 1) << r.level;
        EXPECT_EQ(GliderIntroCamPos.x, 40.0f) << r.level;
        EXPECT_EQ(GliderIntroCamPos.y, r.y) << r.level;
        EXPECT_EQ(GameCam.mtx.m[13], r.y) << r.level;
    }
}

TEST(SeaLevel, TheIntroCameraPansByAStepThatSlowsNearTheBackAndDropsWithTheAngleLeft)
{
    // Entering the pan with the camera's yaw 0 puts the camera's angle at
    // 180. One step turns it toward the heading by s x pan speed / 90 (s the
    // angle left, folded past 90), at least 0.3; the camera stands the
    // level's distance off and its height falls with the angle still left.
    const struct {
        int level;
        float heading;
        float dist, up, height;
        float step;
    } rows[] = {
        {18, 270.0f, 4.0f, 4.0f, 2.5f, 2.0f},
        {18, 359.0f, 4.0f, 4.0f, 2.5f, 0.3f},
        {18, 200.0f, 4.0f, 4.0f, 2.5f, 20.0f * 2.0f / 90.0f},
        {26, 270.0f, 3.0f, 1.75f, -2.5f, 1.0f},
        {26, 359.0f, 3.0f, 1.75f, -2.5f, 0.3f},
    };
    for (auto &r : rows) {
        sea_fixture_s f;
        Level = r.level;
        FireFlyIntroOn = 0;
        FireFlyIntroOldAction = 1;
        FireFlyIntroAction = 3;
        GameCam.yrot = 0;
        PlayerGlider.pos = {10.0f, 12.0f, 20.0f};
        PlayerGlider.angleY = r.heading;
        ProcessFireFlyIntro();
        ASSERT_EQ(FireFlyIntroAction, 3) << r.level << " " << r.heading;
        const kavec_s &g = PlayerGlider.pos, &c = GliderIntroCamPos;
        EXPECT_EQ(g.x, 10.0f) << "only the fly-in moves the vehicle";
        EXPECT_EQ(GliderIntroInterest.y, 13.0f) << "the camera looks 1 above the vehicle";
        EXPECT_NEAR(sqrtf((c.x - g.x) * (c.x - g.x) + (c.z - g.z) * (c.z - g.z)), r.dist, 1e-4f) << r.level;
        const float left = r.heading - 180.0f - r.step;
        EXPECT_NEAR(c.y - g.y, r.up - left * r.height / 180.0f, 1e-4f) << r.level << " " << r.heading;
    }
}

} // namespace
