// The flying vehicle on a flat synthetic arena with no terrain: the barrel
// roll at both rates, the 30-tick history, death and explosion, the shot and
// bomb pools, the deflection off a shape, the lock-on, the chase camera's
// ending and intro tween, and level 36's guns.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "game/camera.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/main.h"
#include "game/vehicle.h"
#include "game/vehsupp.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"
#include "tests/game/vehicle/flyer_counts.h"

namespace {

// Drives the flying vehicle, its weapons, guns and cameras one tick at a time through global state
// and checks the results against literal numbers. Nearly every test builds this fixture first: its
// member initialisers copy the mode, level, rate and cheat globals before the constructor body
// overwrites them, and the destructor puts those copies back. The rate and level must be set
// before the level reset runs, and the call log is emptied after it so that only a test's own
// calls are counted. The camera, lives, game mode and tween time are not saved, so a test that
// depends on one sets it itself.
struct fly_fixture_s {
    int hz = om_hz, level = Level, paused = Paused, nm = new_mode, nl = new_level, inv = InvincibilityCHEAT;
    int tt = TimeTrial;
    explicit fly_fixture_s(int level_id, int rate = 50)
    {
        KaTrigInit();
        om_hz = rate;
        Level = level_id;
        Paused = 0;
        new_mode = new_level = -1;
        InvincibilityCHEAT = 0;
        TimeTrial = 0;
        GameTimer = gtimer_s{};
        memset(BigGunList, 0, sizeof BigGunList);
        PlayerGlider = GLIDERSTRUCT{};
        ResetVehicleLevel(0);
        world_calls.clear();
    }
    ~fly_fixture_s()
    {
        om_hz = hz;
        Level = level;
        Paused = paused;
        new_mode = nm;
        new_level = nl;
        InvincibilityCHEAT = inv;
        TimeTrial = tt;
    }
};

// Builds a pad with both stick bytes at their midpoint. A zeroed report would not be neutral: byte
// value 0 is full deflection, so tests that want straight flight have to start from here and not
// from an empty pad.
kapad_s idle_pad(uint32_t buttons = 0)
{
    kapad_s p{};
    p.report[6] = p.report[7] = 127;
    p.buttons = (int32_t)buttons;
    return p;
}

// Starts a roll with a single press, then flies with a neutral pad until the state returns to 0.
// The press is only needed on the first tick; the roll has to finish by itself.
TEST(Flyer, ABarrelRollTurnsOnceASecondAtBothRates)
{
    for (int hz : {50, 60}) {
        fly_fixture_s f(36, hz);
        GLIDERSTRUCT &g = PlayerGlider;
        g.pos = {0.0f, 0.0f, 0.0f};
        kapad_s r2 = idle_pad(0x2), none = idle_pad();
        ControlGlider__retail(&g, &r2);
        ASSERT_EQ(g.roll, 3) << hz;
        // The tick that took the press already counts as part of the roll.
        int ticks = 1;
        float fastest = 0.0f;
        // The bound of three seconds makes a roll that never ends fail the check below instead of
        // hanging the run.
        while (g.roll != 0 && ticks < 3 * hz) {
            ControlGlider__retail(&g, &none);
            // The speed is in degrees per tick, so the peak is multiplied by the rate further
            // down: one turn a second is 7.2 degrees a tick at 50 Hz and 6 at 60 Hz.
            fastest = fmaxf(fastest, g.rollSpeed);
            ticks++;
        }
        EXPECT_EQ(g.roll, 0) << hz;
        // The tilt must come back to exactly 0 and not to a nearby value or 360, so no remainder
        // is carried into the next roll.
        EXPECT_EQ(g.tiltZ, 0.0f) << hz;
        // Full speed is one turn a second; the roll eases in and settles at
        // level, so the whole turn takes a little over a second.
        EXPECT_NEAR(fastest * (float)hz, 360.0f, 4.0f) << hz;
        const float seconds = (float)ticks / (float)hz;
        EXPECT_GT(seconds, 1.0f) << hz;
        EXPECT_LT(seconds, 1.5f) << hz;
    }
}

TEST(Flyer, TheStickIsReadFromItsRawReportBytes)
{
    // The pad layer's axis values are centred on 0 (up positive); the
    // vehicle reads the raw bytes, 127 in the middle, so a centred stick
    // steers nowhere and a pushed one steers fully, either way.
    auto steer = [](uint8_t x, uint8_t y) {
        // A new fixture for each reading resets the vehicle, so any steering left from the
        // previous stick position cannot colour this one.
        fly_fixture_s f(36);
        PlayerGlider.pos = {0.0f, 0.0f, 0.0f};
        kapad_s p{};
        p.report[6] = x;
        p.report[7] = y;
        // The axis values are filled in from the same bytes for consistency. At the centre they
        // come out as -1 and 1, not 0, which shows that 127 and not 128 is the middle the raw
        // reading has to use.
        p.axis[0] = x - 128;
        p.axis[1] = 128 - y;
        ControlGlider__retail(&PlayerGlider, &p);
        return std::pair<float, float>(PlayerGlider.steerX, PlayerGlider.steerZ);
    };
    const auto centre = steer(127, 127);
    // Equality is exact here: even a tiny steer at rest would make the vehicle drift with nobody
    // touching the stick.
    EXPECT_EQ(centre.first, 0.0f);
    EXPECT_EQ(centre.second, 0.0f);
    const auto right = steer(255, 127), left = steer(0, 127), up = steer(127, 0), down = steer(127, 255);
    // Only the size and the opposite signs are fixed, not which side is positive. The tolerance
    // leaves room for the byte range being uneven: 255 lies 128 steps above the middle, 0 lies 127
    // below it.
    EXPECT_NEAR(fabsf(right.first), 1.0f, 0.02f);
    EXPECT_NEAR(right.first, -left.first, 0.02f);
    EXPECT_NEAR(right.second, 0.0f, 0.02f);
    EXPECT_NEAR(fabsf(up.second), 1.0f, 0.02f);
    EXPECT_NEAR(up.second, -down.second, 0.02f);
    EXPECT_NEAR(up.first, 0.0f, 0.02f);
}

// Button 0x2 starts a roll in state 3 and 0x1 one in state -3. A roll already in state 2 or -2
// ignores another press of its own button, while state 1 accepts one and goes back to 3.
TEST(Flyer, NoBarrelRollOnLevel18OrWhileTheSameDirectionIsLate)
{
    const struct {
        int level, roll;
        uint32_t button;
        int after;
    } rows[] = {{18, 0, 0x2, 0}, {36, 2, 0x2, 2}, {36, 1, 0x2, 3}, {36, -2, 0x1, -2}, {36, 0, 0x1, -3}};
    for (auto &r : rows) {
        fly_fixture_s f(r.level);
        PlayerGlider.pos = {0.0f, 0.0f, 0.0f}; // inside the arena
        PlayerGlider.roll = r.roll;
        // A roll in state 2 or -2 is given a matching tilt of 170 degrees, negative for the
        // positive state, so that the state machine sees a roll well under way and not a
        // contradictory one at level.
        PlayerGlider.tiltZ = r.roll == 2 ? -170.0f : r.roll == -2 ? 170.0f : 0.0f;
        kapad_s p = idle_pad(r.button);
        world_calls.clear();
        ControlGlider__retail(&PlayerGlider, &p);
        // The state machine may move on within the tick; only a start sets 3.
        if (r.after == 3 || r.after == -3)
            EXPECT_EQ(PlayerGlider.roll, r.after) << r.level << " " << r.roll;
        else
            EXPECT_NE(abs(PlayerGlider.roll), 3) << r.level << " " << r.roll;
    }
}

// Steers with a neutral pad, so the turn has to come from the vehicle's own return logic. Control
// runs before movement in each tick, as the heading chosen by the first is what the second flies
// along.
TEST(Flyer, AVehicleOutsideTheArenaTurnsBackToItsCentre)
{
    fly_fixture_s f(36);
    GLIDERSTRUCT &g = PlayerGlider;
    g.pos = {150.0f, 0.0f, 0.0f};
    g.angleY = -90.0f; // the nose (local -z) points away from the centre
    kapad_s none = idle_pad();
    int t = 0;
    // The returning flag is still 0 before the first control tick, so it counts as finished only
    // once t is above 0. The 500 ticks are ten seconds at the 0.02 s step.
    for (; t < 500 && !(t > 0 && !g.returning); t++) {
        ControlGlider__retail(&g, &none);
        ProcessGliderMovement__retail(&g, 0.02f);
    }
    EXPECT_LT(t, 500) << "it heads inward again";
    const float nose_x = -Sin360f(g.angleY), nose_z = -Cos360f(g.angleY);
    const float to_x = Level_GliderCentreX - g.pos.x, to_z = Level_GliderCentreZ - g.pos.z;
    const float l = sqrtf(to_x * to_x + to_z * to_z);
    // The dot product of the nose with the unit vector to the centre is the cosine of the angle
    // between them; 0.99 allows about 8 degrees of error.
    EXPECT_GT((nose_x * to_x + nose_z * to_z) / l, 0.99f);
}

// Records what each tick writes into the ring of 30 and compares it with the lagged values read 30
// ticks later. The 75 ticks go round the ring two and a half times, so the wrap is covered as
// well.
TEST(Flyer, TheHistoryReturnsTheEntryWrittenThirtyTicksBefore)
{
    fly_fixture_s f(36);
    GLIDERSTRUCT &g = PlayerGlider;
    creature_s c{};
    // The movement code is handed the creature and reaches the vehicle through this pointer,
    // stored under another type; the vehicle also points back at its creature. Both links are
    // needed before the first tick.
    c.Buggy = reinterpret_cast<NEWBUGGY *>(&g);
    g.creature = &c;
    g.health = 100;
    g.pos = {0.0f, 0.0f, 0.0f};
    g.vel = {0.0f, 0.0f, -16.0f};
    std::vector<kavec_s> written;
    kapad_s pad = idle_pad();
    for (int t = 0; t < 75; t++) {
        MoveGlider(&c, &pad);
        // Nothing has been written 30 ticks ago yet, so the first 30 reads return zeros. The first
        // real entry appears at tick 30, which reads entry 0; tick 74 reads entry 44.
        if (t < 30) {
            EXPECT_EQ(g.lagPos.x, 0.0f) << t;
            EXPECT_EQ(g.lagPos.z, 0.0f) << t;
            EXPECT_EQ(g.lagVel.z, 0.0f) << t;
        } else {
            EXPECT_EQ(g.lagPos.z, written[(size_t)t - 30].z) << t;
        }
        // The index names the slot to be written next, so the newest entry is one before it.
        // Adding 29 and taking the remainder steps back without going negative: index 0 gives slot
        // 29. The entry is copied because the ring overwrites it 30 ticks later.
        const kavec_s w = g.histPos[(g.histIndex + 29) % 30];
        if (t == 0) {
            // The aim point leads the position by 0.6 s of flight at 50 Hz.
            EXPECT_NEAR(w.z, g.pos.z + g.vel.z * 0.6f, 1e-4f);
        }
        written.push_back(w);
    }
}

// Each row starts from a known number of lives and checks which restart was requested. With lives
// left, or in a time trial, the current mode is requested again; with none left the level changes
// to 38 and no mode is set.
TEST(Flyer, TheExplosionCostsALifeUnlessInvincible)
{
    const struct {
        const char *what;
        int invincible, timetrial, lives;
        int explode, lives_after, mode_set, game_over;
    } rows[] = {
        {"a life lost", 0, 0, 3, 1, 2, 1, 0},
        {"the last life", 0, 0, 0, 1, 0, 0, 1},
        {"a time trial restarts", 0, 1, 3, 1, 3, 1, 0},
        {"invincible", 1, 0, 3, 0, 3, 0, 0},
    };
    for (auto &r : rows) {
        fly_fixture_s f(36);
        InvincibilityCHEAT = r.invincible;
        TimeTrial = r.timetrial;
        plr_lives.value = (int16_t)r.lives;
        // The mode requested for a restart is compared with this 4, so it shows that the current
        // mode is reused.
        GameMode = 4;
        ExplodeGlider(&PlayerGlider);
        EXPECT_EQ(PlayerGlider.explode, r.explode) << r.what;
        EXPECT_EQ(plr_lives.value, r.lives_after) << r.what;
        // The fixture set both requests to -1, so -1 here means the explosion left them alone.
        EXPECT_EQ(new_mode, r.mode_set ? 4 : -1) << r.what;
        EXPECT_EQ(new_level, r.game_over ? 38 : -1) << r.what;
        EXPECT_EQ(FarmResetTimer, r.explode ? 50 : FarmResetTimer) << r.what;
    }
}

// Runs a dead vehicle for 200 ticks, four seconds at 50 Hz, low enough that it could count as
// crashed. It must stay dead, with no health, while requesting no restart.
TEST(Flyer, AnInvincibleDeadVehicleNeverExplodes)
{
    fly_fixture_s f(13);
    InvincibilityCHEAT = 1;
    GLIDERSTRUCT &g = PlayerGlider;
    creature_s c{};
    c.Buggy = reinterpret_cast<NEWBUGGY *>(&g);
    g.creature = &c;
    // Set after the fixture because it has to be the value in force when the ticks run; the last
    // check compares the smoke timer with it.
    Level_DeadTime = 8.0f;
    g.dead = 1;
    g.pos = {0.0f, 3.0f, 0.0f}; // below level 13's floor test
    GameTimer.frame = 100;
    kapad_s pad = idle_pad();
    for (int t = 0; t < 200; t++)
        MoveGlider(&c, &pad);
    EXPECT_EQ(g.explode, 0);
    EXPECT_EQ(g.health, 0);
    EXPECT_EQ(new_mode, -1);
    // Four seconds have gone by and the timer still holds its full 8, so it does not run down
    // while the dead vehicle is kept alive by the cheat.
    EXPECT_EQ(g.smokeTime, 8.0f) << "still smoking";
}

// Fills the player's pool of 64 and the enemy's of 100 in turn. A full pool has to answer 0, or a
// null pointer when grabbed from directly, without disturbing the shots already flying.
TEST(Flyer, FullShotPoolsRefuseTheNextShot)
{
    fly_fixture_s f(36);
    ResetGliderBullets();
    kamtx_s m;
    KaMtxSetIdentity(&m);
    kavec_s at = {0.0f, 0.0f, 0.0f}, v = {0.0f, 0.0f, 10.0f};
    for (int enemy = 0; enemy < 2; enemy++) {
        const int size = enemy ? ENEMY_SHOTS : GLIDER_SHOTS;
        for (int i = 0; i < size; i++)
            ASSERT_EQ(AddGliderBullet(&m, &at, &v, enemy), 1) << enemy << " " << i;
        EXPECT_EQ(AddGliderBullet(&m, &at, &v, enemy), 0) << enemy;
        EXPECT_EQ(GrabGliderBullet(enemy), nullptr) << enemy;
    }
    EXPECT_EQ(UsedGliderBulletNum, 64);
    EXPECT_EQ(UsedEnemyGliderBulletNum, 100);
    // Freeing the last entry moves nothing; freeing the first moves the
    // last into its place.
    gliderbullet_s *last = UsedGliderBulletList[63], *second_last = UsedGliderBulletList[62];
    // The first argument is a position in the used list, not the number of a shot record.
    FreeGliderBullet(63, 0);
    EXPECT_EQ(UsedGliderBulletNum, 63);
    EXPECT_EQ(FreeGliderBulletList[0], last);
    FreeGliderBullet(0, 0);
    // Entry 62 was the last one left and now fills the gap at 0. Code that frees while walking
    // this list therefore finds a different shot at the same position and must look at it again
    // before moving on.
    EXPECT_EQ(UsedGliderBulletList[0], second_last);
    // A shot is in exactly one of the two lists, so the counts add up to the pool size after any
    // mix of adding and freeing.
    EXPECT_EQ(FreeGliderBulletNum + UsedGliderBulletNum, 64);
}

// The shot stands still exactly at the centre of the tested sphere, so distance cannot be the
// reason for a miss. A player shot hits straight away; an enemy one misses at spawn and after one
// ageing tick, and hits after the second.
TEST(Flyer, EnemyShotsAreUnarmedOnTheirSpawnTick)
{
    for (int enemy = 0; enemy < 2; enemy++) {
        fly_fixture_s f(36);
        ResetGliderBullets();
        kamtx_s m;
        KaMtxSetIdentity(&m);
        kavec_s at = {1.0f, 2.0f, 3.0f}, still = {0.0f, 0.0f, 0.0f};
        ASSERT_EQ(AddGliderBullet(&m, &at, &still, enemy), 1);
        EXPECT_EQ(CollideGliderBullets__retail(&at, 0.5f, enemy, 1.0f, 0, 0), enemy ? 0 : 1) << enemy;
        // An enemy shot is armed once its life is below the arming mark:
        // from the second tick of ageing on.
        ProcessGliderBullets();
        if (enemy) {
            EXPECT_EQ(CollideGliderBullets__retail(&at, 0.5f, enemy, 1.0f, 0, 0), 0);
            ProcessGliderBullets();
            EXPECT_EQ(CollideGliderBullets__retail(&at, 0.5f, enemy, 1.0f, 0, 0), 1);
        }
    }
}

// Each row gives the shot's offset from the centre and its velocity per tick. In the first, the
// shot has come down z to 1.5 inside a radius of 2; stepping back along its path puts it at z
// 1.913113, where the offset's length is 2 again. Mirroring the velocity about that offset turns
// (0, 0, -0.8) into (0.382623, 0.229574, 0.664), whose length is still 0.8.
TEST(Flyer, ADeflectedShotLeavesTheSurfaceWithItsReflectedVelocity)
{
    // Solutions from tests/game/vehicle/flyer_oracle.py.
    const struct {
        kavec_s d, v;
        float r, yscale;
        kavec_s surface, vel;
    } rows[] = {
        {{0.5f, 0.3f, 1.5f}, {0.0f, 0.0f, -0.8f}, 2.0f, 1.0f, {0.5f, 0.3f, 1.913113f}, {0.382623f, 0.229574f, 0.664f}},
        {{0.2f, 0.6f, 0.3f}, {0.1f, -0.5f, 0.0f}, 1.5f, 2.0f, {0.147546f, 1.462269f, 0.3f},
         {0.193955f, 0.431147f, 0.191035f}},
    };
    for (auto &r : rows) {
        fly_fixture_s f(36);
        ResetGliderBullets();
        kavec_s centre = {10.0f, 20.0f, 30.0f};
        kamtx_s m;
        KaMtxSetIdentity(&m);
        kavec_s at = {centre.x + r.d.x, centre.y + r.d.y, centre.z + r.d.z};
        // Adding a shot takes units per second while the table holds units per tick, hence the
        // factor of 50 at the fixture's default rate. The velocity read back below is per tick
        // again.
        kavec_s v = {r.v.x * 50.0f, r.v.y * 50.0f, r.v.z * 50.0f};
        ASSERT_EQ(AddGliderBullet(&m, &at, &v, 0), 1);
        // The last argument asks for a deflection. The call still reports a hit, but the shot
        // stays in the used list with a new place and course.
        ASSERT_EQ(CollideGliderBullets__retail(&centre, r.r, 0, r.yscale, 0, 1), 1);
        ASSERT_EQ(UsedGliderBulletNum, 1) << "a deflected shot flies on";
        const gliderbullet_s *b = UsedGliderBulletList[0];
        // Elements 12 to 14 of the matrix hold the position, so subtracting the centre gives the
        // offset listed in the row.
        EXPECT_NEAR(b->mtx.m[12] - centre.x, r.surface.x, 1e-4f);
        EXPECT_NEAR(b->mtx.m[13] - centre.y, r.surface.y, 1e-4f);
        EXPECT_NEAR(b->mtx.m[14] - centre.z, r.surface.z, 1e-4f);
        EXPECT_NEAR(b->vel.x, r.vel.x, 1e-4f);
        EXPECT_NEAR(b->vel.y, r.vel.y, 1e-4f);
        EXPECT_NEAR(b->vel.z, r.vel.z, 1e-4f);
        // The pointer leads to the matrix of the shot itself in the pool, not to a copy, so it
        // follows that record wherever the shot goes next.
        EXPECT_EQ(GliderBulletReflectMtx, &UsedGliderBulletList[0]->mtx);
    }
}

TEST(Flyer, ADeflectedShotWithNoPathKeepsItsPlaceAndDirection)
{
    // A shot with no speed has no path back to the surface, and one that
    // also sits exactly at the centre has no normal to bounce off.
    const struct {
        kavec_s d, v;
    } rows[] = {{{0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}};
    for (auto &r : rows) {
        fly_fixture_s f(36);
        ResetGliderBullets();
        kavec_s centre = {0.0f, 0.0f, 0.0f};
        kamtx_s m;
        KaMtxSetIdentity(&m);
        kavec_s at = r.d, v = r.v;
        ASSERT_EQ(AddGliderBullet(&m, &at, &v, 0), 1);
        EXPECT_EQ(CollideGliderBullets__retail(&centre, 1.0f, 0, 1.0f, 0, 1), 1);
        const gliderbullet_s *b = UsedGliderBulletList[0];
        // Dividing by a zero speed or by the length of a zero normal would give NaN, and a NaN in
        // the matrix would spread to everything computed from it later.
        EXPECT_FALSE(isnan(b->mtx.m[12]) || isnan(b->mtx.m[14]) || isnan(b->vel.z));
        EXPECT_EQ(b->mtx.m[12], r.d.x) << "kept in place";
        EXPECT_EQ(b->vel.z, 0.0f) << "kept its direction";
    }
}

// The life is given in seconds and counted in ticks, so it has to scale with the rate: 10 s are
// 500 ticks at 50 Hz and 600 at 60 Hz.
TEST(Flyer, BombsLiveTenSecondsAtBothRates)
{
    for (int hz : {50, 60}) {
        fly_fixture_s f(36, hz);
        ClearGliderBombs();
        kavec_s at = {0.0f, 0.0f, 0.0f}, v = {0.0f, 0.0f, 0.0f};
        // The fourth argument chooses the pool: 1 puts the bomb in the enemy list watched below, 0
        // in the player's. This one has no target and no speed, so only its age can end it.
        ASSERT_EQ(AddGliderBomb(&at, &v, 0.0f, 1, nullptr, nullptr, 0), 1);
        int ticks = 0;
        while (EnemyGliderBombs[0].life && ticks < 1000) {
            ProcessGliderBombs();
            ticks++;
        }
        EXPECT_EQ(ticks, hz == 50 ? 500 : 600);
    }
    fly_fixture_s f(36);
    ClearGliderBombs();
    kavec_s at = {0.0f, 0.0f, 0.0f}, v = {0.0f, 0.0f, 0.0f};
    // No tick runs while the pool fills, so no bomb can expire and free a slot before the refusal
    // is tested.
    for (int i = 0; i < GLIDER_BOMBS; i++)
        ASSERT_EQ(AddGliderBomb(&at, &v, 0.0f, 0, &at, nullptr, 0), 1);
    EXPECT_EQ(AddGliderBomb(&at, &v, 0.0f, 0, &at, nullptr, 0), 0) << "a full pool";
}

// The camera 20 units in front of gun 0's aim point, looking at it.
void face_gun(int gun, float distance)
{
    // The identity matrix looks along +z, so standing at a smaller z puts the aim point exactly
    // ahead. The reset comes first as it also clears the position, and the separate position field
    // is then kept equal to the matrix.
    KaMtxSetIdentity(&GameCam.mtx);
    const kavec_s &a = BigGunList[gun].aimPoint;
    GameCam.mtx.m[12] = a.x;
    GameCam.mtx.m[13] = a.y;
    GameCam.mtx.m[14] = a.z - distance;
    GameCam.pos = {GameCam.mtx.m[12], GameCam.mtx.m[13], GameCam.mtx.m[14]};
}

// Follows one full cycle: the press takes the lock, holding runs the lock timer down, holding
// longer changes nothing, and the release launches. The launch clears the lock and starts the
// reload time.
TEST(Flyer, HoldingFireLocksAndReleasingDropsTwoBombs)
{
    fly_fixture_s f(36);
    face_gun(0, 20.0f);
    // Aiming depends on the camera set above; the vehicle stands elsewhere, and its position is
    // what the two bombs are measured from.
    PlayerGlider.pos = {0.0f, 20.0f, -30.0f};
    kapad_s fire = idle_pad(0x40), none = idle_pad();
    GliderFire__retail(&PlayerGlider, &fire);
    ASSERT_EQ(PlayerGlider.locked, 1);
    EXPECT_EQ(PlayerGlider.MovingTargetPoint, &BigGunList[0].aimPoint) << "the aim point, not the gun";
    // The press that took the lock is counted too. The limit of 100 stops the loop if the timer
    // never runs out.
    int held = 1;
    while (PlayerGlider.lockTime > 0.0f && held < 100) {
        GliderFire__retail(&PlayerGlider, &fire);
        held++;
    }
    EXPECT_NEAR(held, 35, 2) << "0.7 s at 50 Hz, within the timer's rounding";
    GliderFire__retail(&PlayerGlider, &fire); // ready: held
    EXPECT_EQ(live_bombs(), 0);
    GliderFire__retail(&PlayerGlider, &none);
    EXPECT_EQ(live_bombs(), 2);
    EXPECT_EQ(PlayerGlider.locked, 0);
    EXPECT_EQ(PlayerGlider.fireTime, TorpedoTime);
    // The bomb keeps a pointer to the gun's aim point and not its coordinates, so the gun record
    // must outlive the bomb.
    EXPECT_EQ(GliderBombs[0].targetpntr, &BigGunList[0].aimPoint);
    // In level flight one bomb leaves from each side, 2 units out.
    const kavec_s &a = GliderBombs[0].pos, &b = GliderBombs[1].pos;
    EXPECT_NEAR((a.x + b.x) * 0.5f, PlayerGlider.pos.x, 1e-4f);
    EXPECT_NEAR((a.z + b.z) * 0.5f, PlayerGlider.pos.z, 1e-4f);
    EXPECT_NEAR(a.y, PlayerGlider.pos.y, 1e-4f);
    EXPECT_NEAR(b.y, PlayerGlider.pos.y, 1e-4f);
    // With the midpoint at the vehicle and both heights equal, a distance of 4 puts each bomb 2
    // units to its side, whatever the heading.
    EXPECT_NEAR(sqrtf((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z)), 4.0f, 1e-4f);
}

// The camera 20 units from gun 0's aim point, turned away from it by an
// angle about y.
void face_gun_off(float degrees)
{
    face_gun(0, 20.0f);
    // The position is set aside and written back because the next call fills the matrix with a
    // rotation. The position field needs no update, as the camera turns on the spot.
    const kavec_s at = {GameCam.mtx.m[12], GameCam.mtx.m[13], GameCam.mtx.m[14]};
    // The rotation takes whole steps with 65536 to a full turn, which is 182.04445 a degree; 30
    // degrees become 5461 steps.
    KaMtxSetRotationY(&GameCam.mtx, (int)(degrees * 182.04445f));
    GameCam.mtx.m[12] = at.x;
    GameCam.mtx.m[13] = at.y;
    GameCam.mtx.m[14] = at.z;
}

// The cosines show why the rows fall as they do: 12 degrees gives 0.978 and passes both limits, 20
// gives 0.940 and passes only the wider one, 30 gives 0.866 and fails both. The gap keeps a lock
// from flickering when the target sits near the edge.
TEST(Flyer, ANewLockNeedsTheNarrowConeAndAHeldOneTheWide)
{
    // A new lock needs the target within about 16 degrees of the view axis
    // (cosine above 0.96); a held one keeps it to about 25 (above 0.9).
    const struct {
        float off;
        int picked, held;
    } rows[] = {{0.0f, 1, 1}, {12.0f, 1, 1}, {-12.0f, 1, 1}, {20.0f, 0, 1}, {-20.0f, 0, 1}, {30.0f, 0, 0}};
    for (auto &r : rows) {
        fly_fixture_s f(36);
        // With the other guns switched off, a pick can only mean gun 0, so turning away cannot
        // bring a different target into the cone.
        for (int i = 1; i < VEH_BIGGUNS; i++)
            BigGunList[i].active = 0;
        face_gun_off(r.off);
        kavec_s *point = nullptr, *vel = nullptr;
        int kind = -1;
        EXPECT_EQ(PickGliderTarget(&point, &vel, &kind), r.picked) << r.off;
        EXPECT_EQ(StillLockedOnTarget(&BigGunList[0].aimPoint), r.held) << r.off;
    }
}

// Five more ticks use 0.1 s of the 0.7 s lock delay, so the first row is still acquiring; forty
// are past the 35 it needs, so the second is ready. Both must end the same way.
TEST(Flyer, ALostTargetCancelsTheLockWithItsBleep)
{
    // The view turns 30 degrees away while the button is held: once while
    // the lock is still being acquired, once when it is ready to fire.
    const struct {
        const char *what;
        int ticks_before;
    } rows[] = {{"acquiring", 5}, {"ready", 40}};
    for (auto &r : rows) {
        fly_fixture_s f(36);
        for (int i = 1; i < VEH_BIGGUNS; i++)
            BigGunList[i].active = 0;
        face_gun(0, 20.0f);
        kapad_s fire = idle_pad(0x40), none = idle_pad();
        GliderFire__retail(&PlayerGlider, &fire);
        ASSERT_EQ(PlayerGlider.locked, 1) << r.what;
        for (int t = 0; t < r.ticks_before; t++)
            GliderFire__retail(&PlayerGlider, &fire);
        ASSERT_EQ(PlayerGlider.locked, 1) << r.what;
        // At 30 degrees the target is outside the narrow cone too, so the button still being down
        // cannot take a new lock in the same tick.
        face_gun_off(30.0f);
        // Emptied here so that the sound counted below is the one from losing the target and not
        // one from taking the lock.
        world_calls.clear();
        GliderFire__retail(&PlayerGlider, &fire);
        EXPECT_EQ(PlayerGlider.locked, 0) << r.what;
        EXPECT_EQ(sounds(79), 1) << r.what;
        // A release normally launches, but only from a lock; with the lock gone it must do
        // nothing.
        GliderFire__retail(&PlayerGlider, &none);
        EXPECT_EQ(live_bombs(), 0) << r.what << ": nothing launched";
    }
}

// The button is down for 11 ticks, 0.22 s of the 0.7 s delay. Letting go then drops the lock with
// sound 79 and launches nothing, and the ten idle ticks afterwards show that no launch was merely
// postponed.
TEST(Flyer, ATapShorterThanTheLockDelayCancels)
{
    fly_fixture_s f(36);
    face_gun(0, 20.0f);
    kapad_s fire = idle_pad(0x40), none = idle_pad();
    GliderFire__retail(&PlayerGlider, &fire);
    ASSERT_EQ(PlayerGlider.locked, 1);
    for (int i = 0; i < 10; i++)
        GliderFire__retail(&PlayerGlider, &fire);
    world_calls.clear();
    GliderFire__retail(&PlayerGlider, &none);
    EXPECT_EQ(PlayerGlider.locked, 0);
    EXPECT_EQ(sounds(79), 1);
    for (int i = 0; i < 10; i++)
        GliderFire__retail(&PlayerGlider, &none);
    EXPECT_EQ(live_bombs(), 0);
}

// The limit is exclusive: 10.5 is accepted and exactly 10 is refused. Picking and holding share
// it, so flying too close also breaks a lock already held.
TEST(Flyer, NothingNearerThanTenCanBeLocked)
{
    fly_fixture_s f(36);
    for (int i = 1; i < VEH_BIGGUNS; i++)
        BigGunList[i].active = 0;
    kavec_s *point = nullptr, *vel = nullptr;
    int kind = -1;
    const struct {
        float distance;
        int picked;
    } rows[] = {{20.0f, 1}, {10.5f, 1}, {10.0f, 0}, {5.0f, 0}};
    for (auto &r : rows) {
        face_gun(0, r.distance);
        EXPECT_EQ(PickGliderTarget(&point, &vel, &kind), r.picked) << r.distance;
        EXPECT_EQ(StillLockedOnTarget(&BigGunList[0].aimPoint), r.picked) << r.distance;
    }
    // The gun is still active and straight ahead at a good distance, so its health alone rules it
    // out.
    BigGunList[0].health = 0;
    face_gun(0, 20.0f);
    EXPECT_EQ(PickGliderTarget(&point, &vel, &kind), 0) << "a destroyed gun";
}

// With no guns left the level counts as complete and the camera swings to -170 degrees. The
// completion timer stays at 1.5 s until the swing is over and only then runs to 0, and its length
// must not depend on the tick rate.
TEST(Flyer, TheEndingSwingsRestsAndFinishesOneAndAHalfSecondsLater)
{
    for (int hz : {50, 60}) {
        fly_fixture_s f(36, hz);
        memset(BigGunList, 0, sizeof BigGunList); // every gun down
        const float dt = 1.0f / (float)hz;
        PlayerGlider.vel = {0.0f, 0.0f, -16.0f};
        cammtx_s cam{};
        KaMtxSetIdentity(&cam.mtx);
        GliderCam(&cam); // one tick of play before the ending
        // A value of -1 means the swing has not ended yet. It becomes 0 on the tick where the end
        // is first seen, so that tick is not counted as rest.
        int swinging = 0, rest_ticks = -1;
        float last = 0.0f;
        // The timer must already be above 0 when the loop starts, which relies on the level reset
        // in the fixture. Twenty seconds is far more than the ending takes and only guards against
        // one that never finishes.
        for (int t = 0; t < 20 * hz && FlyingLevelCompleteTimer > 0.0f; t++) {
            ProcessVehicleLevel(nullptr);
            if (FlyingLevelVictoryDance && rest_ticks >= 0)
                rest_ticks++;
            GliderCam(&cam);
            // The limit is per second, so one tick may turn by 2.4 degrees at 50 Hz or 2 at 60 Hz;
            // the small extra is for rounding.
            ASSERT_LE(fabsf(ExtroAngOff - last), 120.0f * dt + 1e-3f) << "at most 120 degrees a second";
            last = ExtroAngOff;
            if (!FlyingLevelVictoryDance) {
                swinging++;
                EXPECT_EQ(FlyingLevelCompleteTimer, 1.5f) << "held while it swings";
            } else if (rest_ticks < 0) {
                rest_ticks = 0;
            }
        }
        EXPECT_NEAR(ExtroAngOff, -170.0f, 0.5f) << hz;
        // At the top speed 170 degrees take 1.42 s, which is over 70 ticks at 50 Hz and 85 at 60
        // Hz.
        EXPECT_GT(swinging, hz * 170 / 120) << "no faster than the limit";
        EXPECT_EQ(FlyingLevelCompleteTimer, 0.0f);
        // One and a half seconds are 75 ticks at 50 Hz and 90 at 60 Hz, with one tick of slack for
        // rounding in the timer.
        EXPECT_NEAR(rest_ticks, hz * 3 / 2, 1) << "the finish 1.5 s after the swing ends";
    }
}

// The camera starts from an identity matrix and gets 200 ticks, four seconds, to settle before it
// is measured. The headings include a negative one and one past a quarter turn to catch sign
// errors.
TEST(Flyer, TheChaseCameraLooksAtTheVehicleFromBehind)
{
    const float headings[] = {0.0f, 90.0f, -135.0f};
    for (float h : headings) {
        fly_fixture_s f(36);
        PlayerGlider.pos = {10.0f, 20.0f, 30.0f};
        PlayerGlider.camAngleY = h;
        cammtx_s cam{};
        KaMtxSetIdentity(&cam.mtx);
        for (int t = 0; t < 200; t++)
            GliderCam(&cam);
        // The view axis (the matrix's +z, which the lock-on's cone uses)
        // points at the look point, 1 above the vehicle.
        const kavec_s look = {10.0f - cam.pos.x, 21.0f - cam.pos.y, 30.0f - cam.pos.z};
        const float l = sqrtf(look.x * look.x + look.y * look.y + look.z * look.z);
        EXPECT_GT((cam.mtx.m[8] * look.x + cam.mtx.m[9] * look.y + cam.mtx.m[10] * look.z) / l, 0.99f) << h;
        // Behind the nose (local -z): the camera sits on the vehicle's +z side.
        const float back_x = Sin360f(h), back_z = Cos360f(h);
        // The dot product gives how far the camera sits along the backward direction, so a camera
        // in front would come out negative and one beside the vehicle near 0.
        EXPECT_GT((cam.pos.x - 10.0f) * back_x + (cam.pos.z - 30.0f) * back_z, 3.5f) << h;
    }
}

// Compares three runs of the same scene: no intro, an intro with no tween time and an intro with a
// tween. The first two must end at exactly the same place, which also rules out a NaN from
// dividing by the zero time.
TEST(Flyer, WithNoTweenTimeTheIntroEndsAtOnce)
{
    auto camera_after_intro = [](float tween, bool intro) {
        fly_fixture_s f(18);
        FFTWEENTIME = tween;
        PlayerGlider.pos = {5.0f, 10.0f, 5.0f};
        GliderIntroCamPos = {-20.0f, 30.0f, -20.0f};
        GliderIntroInterest = {0.0f, 0.0f, 0.0f};
        Level_GliderCeiling = 25.0f;
        cammtx_s cam{};
        KaMtxSetIdentity(&cam.mtx);
        // The first camera tick runs with the intro on or off, and the second always with it off,
        // so the second is where a blend from the intro view would show.
        FireFlyIntroOn = intro;
        GliderCam(&cam);
        FireFlyIntroOn = 0;
        // Clearing the position between the two ticks gives all three runs the same starting
        // matrix, so a difference can only come from the camera code's own memory of the intro.
        cam.mtx.m[12] = cam.mtx.m[13] = cam.mtx.m[14] = 0.0f;
        GliderCam(&cam);
        // The fixture does not restore the tween time, so it is set back by hand for whatever runs
        // next.
        FFTWEENTIME = 0.25f;
        return cam.pos;
    };
    const kavec_s plain = camera_after_intro(0.25f, false), none = camera_after_intro(0.0f, true),
                  tween = camera_after_intro(0.25f, true);
    EXPECT_EQ(none.x, plain.x);
    EXPECT_EQ(none.y, plain.y);
    EXPECT_EQ(none.z, plain.z);
    EXPECT_NE(tween.x, plain.x) << "the tween blends the intro view in";
}

// A gun of its own at the origin: turned by nothing, arcs of 60 degrees
// either way and -30..30 up and down.
biggun_s &test_gun(void)
{
    // Removes the guns made by the level reset, then rewinds the index so that the new gun lands
    // in slot 0, the one returned. It must therefore be called after the fixture is built.
    memset(BigGunList, 0, sizeof BigGunList);
    kavec_s at = {0.0f, 0.0f, 0.0f};
    BigGunIndx = 0;
    InitBigGun(&at, 0, 1, -30.0f, 30.0f, 0.0f, 60.0f);
    // Guns aim from the vehicle's lagged position and velocity. Without a velocity there is
    // nothing to lead, so the gun aims straight at the lagged position each test sets.
    PlayerGlider.lagVel = {0.0f, 0.0f, 0.0f};
    return BigGunList[0];
}

// One tick is enough, since the rates are set from the angle still to turn. Five degrees give 90
// in yaw and two degrees give 36 in pitch, 18 for each degree in both, while 30 degrees reach the
// caps of 180 and 90. Upward is negative in pitch.
TEST(Flyer, GunRatesSaturateBeyondTheirBands)
{
    const struct {
        kavec_s target;
        float yawRate, pitchRate;
    } rows[] = {
        {{20.0f * 0.5f, 0.0f, 20.0f * 0.8660254f}, 180.0f, 0.0f},  // 30 degrees off: full turn rate
        {{20.0f * 0.0871557f, 0.0f, 20.0f * 0.9961947f}, 90.0f, 0.0f}, // 5 degrees: proportional
        {{0.0f, 20.0f * 0.5f, 20.0f * 0.8660254f}, 0.0f, -90.0f},   // 30 degrees up: full
        {{0.0f, 20.0f * 0.0348995f, 20.0f * 0.9993908f}, 0.0f, -36.0f}, // 2 degrees up
    };
    for (auto &r : rows) {
        fly_fixture_s f(36);
        ResetGliderBullets();
        biggun_s &g = test_gun();
        PlayerGlider.lagPos = r.target;
        ProcessBigGun(&g);
        // The engine's arctangent is coarse: within 2 degrees a second.
        EXPECT_NEAR(g.yawRate, r.yawRate, 2.0f) << r.target.x << " " << r.target.y;
        EXPECT_NEAR(g.pitchRate, r.pitchRate, 2.0f) << r.target.x << " " << r.target.y;
    }
}

// The first target lies 90 degrees off, beyond the 60 degree arc, so the gun stops at its limit
// and stays silent. The second lies 30 degrees off and draws a shell on the very first tick,
// before the barrel has turned to it.
TEST(Flyer, AGunTracksToItsArcLimitButFiresOnlyInside)
{
    const struct {
        kavec_s target;
        float yaw;
        int shells;
    } rows[] = {{{20.0f, 0.0f, 0.0f}, 60.0f, 0}, {{10.0f, 0.0f, 17.320508f}, 30.0f, 1}};
    for (auto &r : rows) {
        fly_fixture_s f(36);
        ResetGliderBullets();
        biggun_s &g = test_gun();
        PlayerGlider.lagPos = r.target;
        ProcessBigGun(&g);
        EXPECT_EQ(UsedEnemyGliderBulletNum, r.shells) << "a shell at once inside the arc";
        // Shots are not aged in this loop, so none expires and the count at the end covers
        // everything fired.
        for (int t = 0; t < 100; t++)
            ProcessBigGun(&g);
        EXPECT_NEAR(g.yaw, r.yaw, 0.1f);
        if (!r.shells)
            EXPECT_EQ(UsedEnemyGliderBulletNum, 0);
    }
    // A burst fires one shell every sixth tick for 4 s, then pauses 6 s.
    fly_fixture_s f(36);
    ResetGliderBullets();
    biggun_s &g = test_gun();
    PlayerGlider.lagPos = {0.0f, 0.0f, 20.0f};
    int fired = 0;
    auto tick = [&] {
        // A shell that expires moves from the used count to the count of frees, so the sum rises
        // only when one is fired. The used count alone would miss a shell added in the same tick
        // that another ends.
        const int before = BulletEnemyNumFrees + UsedEnemyGliderBulletNum;
        ProcessBigGun(&g);
        ProcessGliderBullets();
        fired += BulletEnemyNumFrees + UsedEnemyGliderBulletNum - before;
    };
    for (int t = 0; t < 500; t++)
        tick();
    // Four seconds are 200 ticks, and a shell on ticks 0, 6, 12 and so on up to 198 makes 34. The
    // pause of 300 ticks completes the 500, so the next tick opens a new burst.
    EXPECT_EQ(fired, 34) << "one burst of 34 shells in ten seconds at 50 Hz";
    tick();
    EXPECT_EQ(fired, 35) << "the next burst begins";
}

// The targets lie above, below and to both sides, all within the gun's arcs. As the gun stands at
// the origin, a target's position is also the direction a shell should take.
TEST(Flyer, AGunsShellsHeadForItsTarget)
{
    const kavec_s targets[] = {{0.0f, 8.0f, 20.0f}, {10.0f, -5.0f, 17.0f}, {-12.0f, 0.0f, 16.0f}};
    for (const kavec_s &target : targets) {
        fly_fixture_s f(36);
        ResetGliderBullets();
        biggun_s &g = test_gun();
        PlayerGlider.lagPos = target;
        for (int t = 0; t < 60; t++) // aim first; the burst runs on
            ProcessBigGun(&g);
        ASSERT_GT(UsedEnemyGliderBulletNum, 0);
        // New shells go to the end of the used list and none has been freed, so the last entry is
        // the most recent, fired after the barrel had time to settle.
        const kavec_s v = UsedEnemyGliderBulletList[UsedEnemyGliderBulletNum - 1]->vel;
        const float lv = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
        const float lt = sqrtf(target.x * target.x + target.y * target.y + target.z * target.z);
        EXPECT_GT((v.x * target.x + v.y * target.y + v.z * target.z) / (lv * lt), 0.99f)
            << target.x << " " << target.y << " " << target.z;
    }
}

// Literal values stand in the checks so that a change in the level's setup data shows up here. The
// second half drops a bomb right on gun 3 and lets the gun code find the hit.
TEST(Flyer, TheLevelResetSetsUpTheTwelveGunsAndTheVehicle)
{
    fly_fixture_s f(36);
    EXPECT_EQ(GetCurrentLevelObjectives(), 12);
    EXPECT_EQ(PlayerGlider.pos.x, 80.0f);
    EXPECT_EQ(PlayerGlider.angleY, 140.0f);
    EXPECT_EQ(PlayerGlider.health, 100);
    EXPECT_EQ(FreeGliderBulletNum, 64);
    EXPECT_EQ(FreeEnemyGliderBulletNum, 100);
    EXPECT_EQ(BigGunList[1].health, 4);
    EXPECT_EQ(BigGunList[6].smokeKind, 55);
    // One bomb destroys a gun; a second one only splashes.
    kavec_s at = BigGunList[3].pos, still = {0.0f, 0.0f, 0.0f};
    ASSERT_EQ(AddGliderBomb(&at, &still, 0.0f, 0, &at, nullptr, 0), 1);
    ProcessBigGuns();
    EXPECT_EQ(BigGunList[3].state, BIGGUN_DESTROYED);
    EXPECT_EQ(BigGunList[3].health, 0);
    EXPECT_EQ(GetCurrentLevelObjectives(), 11);
    ASSERT_EQ(AddGliderBomb(&at, &still, 0.0f, 0, &at, nullptr, 0), 1);
    ProcessBigGuns();
    // The second bomb is used up on the wreck, yet the objective count stays at 11: a gun is
    // counted off once, however often it is hit.
    EXPECT_EQ(live_bombs(), 0);
    EXPECT_EQ(GetCurrentLevelObjectives(), 11);
}

// Checks the placement of all the guns by geometry instead of a list of expected positions. A
// heading pointing inward, or an aim point on the inner side, would leave a gun firing into the
// structure or a lock aimed through it.
TEST(Flyer, EveryGunFacesOutwardAndIsLockedOnItsOuterSide)
{
    fly_fixture_s f(36);
    const kavec_s centre = {0.0f, 7.75f, 11.17f};
    for (int i = 0; i < VEH_BIGGUNS; i++) {
        const biggun_s &g = BigGunList[i];
        ASSERT_EQ(g.active, 1) << i;
        // The mounting's heading points away from the structure.
        const float out = Sin360f(g.baseYaw) * (g.pos.x - centre.x) + Cos360f(g.baseYaw) * (g.pos.z - centre.z);
        EXPECT_GT(out, 0.0f) << i;
        // The aim point is 1.5 further out on the line from the centre.
        const kavec_s p = {g.pos.x - centre.x, g.pos.y - centre.y, g.pos.z - centre.z};
        const float k = 1.5f / sqrtf(p.x * p.x + p.y * p.y + p.z * p.z);
        EXPECT_NEAR(g.aimPoint.x - g.pos.x, p.x * k, 1e-3f) << i;
        EXPECT_NEAR(g.aimPoint.y - g.pos.y, p.y * k, 1e-3f) << i;
        EXPECT_NEAR(g.aimPoint.z - g.pos.z, p.z * k, 1e-3f) << i;
        EXPECT_EQ(g.smokeKind, 54 + g.type) << i;
    }
}

// At 10 degrees a unit, a target of 8 means the vehicle is 0.8 into the margin, so the margins
// begin at -58.7 and 58.7. A height of 55 is still outside and asks for no correction.
TEST(Flyer, Level36sFloorAndCeilingTurnTheNoseBack)
{
    // With the stick centred: near the floor the nose is lifted, near the
    // ceiling it is pushed down, 10 degrees for each unit into the margin.
    const struct {
        float y, target;
    } rows[] = {{-59.5f, 8.0f}, {0.0f, 0.0f}, {55.0f, 0.0f}, {59.5f, -8.0f}};
    for (auto &r : rows) {
        fly_fixture_s f(36);
        PlayerGlider.pos = {0.0f, r.y, 0.0f};
        kapad_s none = idle_pad();
        // Twice: the first tick below the ceiling's margin restores the
        // level's ceiling, which the second then uses.
        ControlGlider__retail(&PlayerGlider, &none);
        ControlGlider__retail(&PlayerGlider, &none);
        EXPECT_NEAR(PlayerGlider.tiltXTarget, r.target, 1e-3f) << r.y;
    }
    // Level flight settles at 16 units a second.
    fly_fixture_s f(36);
    PlayerGlider.pos = {0.0f, 0.0f, 0.0f};
    PlayerGlider.angleY = 0.0f;
    kapad_s none = idle_pad();
    // Six seconds of neutral flight, long enough for the speed to stop changing. Control must run
    // before movement in each tick here too.
    for (int t = 0; t < 300; t++) {
        ControlGlider__retail(&PlayerGlider, &none);
        ProcessGliderMovement__retail(&PlayerGlider, 0.02f);
    }
    const kavec_s &v = PlayerGlider.vel;
    EXPECT_NEAR(sqrtf(v.x * v.x + v.y * v.y + v.z * v.z), 16.0f, 1.0f);
}

// A creature without a vehicle reads as 100, so the bar shows full instead of following a null
// pointer. With one attached, the health is returned unscaled, as it already runs up to 100.
TEST(Flyer, TheHealthBarReadsTheVehicleRecord)
{
    creature_s c{};
    EXPECT_EQ(GetGliderHealthPercentage(&c), 100);
    GLIDERSTRUCT g{};
    g.health = 37;
    c.Buggy = reinterpret_cast<NEWBUGGY *>(&g);
    EXPECT_EQ(GetGliderHealthPercentage(&c), 37);
}

} // namespace
