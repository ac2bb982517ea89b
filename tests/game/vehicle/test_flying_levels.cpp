// The flying levels' bodies on a synthetic arena with no terrain: the
// segment-to-ellipsoid test against an independent oracle, the threat test,
// the vehicle's contacts with saucers, airships and tornadoes, the saucers'
// hits, respawns and teleports, and level 13's airships and plane.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/camera.h"
#include "game/creature.h"
#include "game/deb3.h"
#include "game/game.h"
#include "game/grobo.h"
#include "game/main.h"
#include "game/vehicle.h"
#include "game/vehsupp.h"
#include "gamelib/debris.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"

namespace {

struct level_fixture_s {
    int hz = om_hz, level = Level, paused = Paused, nm = new_mode, nl = new_level, inv = InvincibilityCHEAT;
    int immune = VehicleLevelImmune;
    explicit level_fixture_s(int level_id, int rate = 50)
    {
        KaTrigInit();
        om_hz = rate;
        Level = level_id;
        Paused = 0;
        new_mode = new_level = -1;
        InvincibilityCHEAT = 0;
        VehicleLevelImmune = 0;
        FlyingLevelExtro = 0;
        FireFlyIntroOn = 0;
        PlayerGlider = GLIDERSTRUCT{};
        PlayerGlider.health = 100;
        PlayerGlider.creature = &Character[0];
        memset(EnemyQubbo, 0, sizeof EnemyQubbo);
        memset(DrezBlimp, 0, sizeof DrezBlimp);
        memset(TornadoList, 0, sizeof TornadoList);
        KaMtxSetIdentity(&GameCam.mtx);
        Level_GliderFloor = 16.0f;
        Level_GliderCeiling = 66.0f;
        Level_GliderRadius = 177.5f;
        Level_GliderCentreX = Level_GliderCentreZ = 0.0f;
        Level_DeadTime = 8.0f;
        ResetGliderBullets();
        ClearGliderBombs();
        world_calls.clear();
    }
    ~level_fixture_s()
    {
        om_hz = hz;
        Level = level;
        Paused = paused;
        new_mode = nm;
        new_level = nl;
        InvincibilityCHEAT = inv;
        VehicleLevelImmune = immune;
    }
};

int calls(const std::string &name)
{
    int n = 0;
    for (const std::string &c : world_calls)
        n += c == name;
    return n;
}

qubbo_s *saucer(int i, kavec_s at)
{
    qubbo_s *q = &EnemyQubbo[i];
    memset(q, 0, sizeof *q);
    q->state = 1;
    q->hits = 2;
    q->pos = at;
    q->destheight = -100.0f;
    return q;
}

drezblimp_s *airship(int i, kavec_s at)
{
    drezblimp_s *b = &DrezBlimp[i];
    memset(b, 0, sizeof *b);
    b->active = 1;
    b->pos = b->home = at;
    b->health = 10;
    return b;
}

// A saucer on screen with the vehicle 30 ahead of it, flying straight at it.
qubbo_s *saucer_facing_the_vehicle(void)
{
    GLIDERSTRUCT &g = PlayerGlider;
    g.pos = g.lagPos = {0.0f, 30.0f, 30.0f};
    g.vel = g.lagVel = {0.0f, 0.0f, -10.0f};
    qubbo_s *q = saucer(0, {0.0f, 30.0f, 0.0f});
    q->seen = 1;
    return q;
}

void player_shot_at(kavec_s at)
{
    kamtx_s m;
    KaMtxSetIdentity(&m);
    kavec_s still = {0.0f, 0.0f, 0.0f};
    ASSERT_EQ(AddGliderBullet(&m, &at, &still, 0), 1);
}

std::vector<std::vector<double>> oracle_rows(void)
{
    std::string cmd = "/usr/bin/python3 " + std::string(OM_SOURCE_DIR) + "/tests/game/vehicle/ellipse_oracle.py";
    std::vector<std::vector<double>> out;
    FILE *f = popen(cmd.c_str(), "r");
    if (!f)
        return out;
    char line[4096];
    while (fgets(line, sizeof line, f)) {
        std::vector<double> row;
        char *p = line;
        char *end;
        for (double v = strtod(p, &end); end != p; v = strtod(p, &end)) {
            row.push_back(v);
            p = end;
        }
        if (!row.empty())
            out.push_back(row);
    }
    pclose(f);
    return out;
}

// Each oracle row: n, the points, the centre, radius, yscale, then the
// squared distance of each segment of the closed polyline.
TEST(FlyingBodies, SegmentsAgainstAnEllipsoidMatchTheOracle)
{
    std::vector<std::vector<double>> rows = oracle_rows();
    ASSERT_FALSE(rows.empty()) << "tests/game/vehicle/ellipse_oracle.py failed (python3-shapely missing?)";
    for (const std::vector<double> &r : rows) {
        const int n = (int)r[0];
        std::vector<kavec_s> pts(n);
        for (int i = 0; i < n; i++)
            pts[i] = {(float)r[1 + 3 * i], (float)r[2 + 3 * i], (float)r[3 + 3 * i]};
        size_t k = 1 + 3 * (size_t)n;
        kavec_s c = {(float)r[k], (float)r[k + 1], (float)r[k + 2]};
        const double yscale = r[k + 4];
        int want = 0;
        for (int j = 0; j < n; j++) {
            // Radii just inside and just outside each segment's distance.
            (void)j;
        }
        for (int j = 0; j < n; j++) {
            const double d = sqrt(r[k + 5 + (size_t)j]);
            const float inside = (float)(d * 1.001 + 1e-3), outside = (float)(d * 0.999 - 1e-3);
            const int hit_in = LinesIntersectEllipse(pts.data(), n, &c, inside, (float)yscale);
            EXPECT_TRUE(hit_in & (1 << j)) << "row " << &r - &rows[0] << " segment " << j << " d " << d;
            if (outside > 0.0f) {
                const int hit_out = LinesIntersectEllipse(pts.data(), n, &c, outside, (float)yscale);
                EXPECT_FALSE(hit_out & (1 << j)) << "row " << &r - &rows[0] << " segment " << j << " d " << d;
            }
            want |= 1 << j;
        }
        // The stated radius: bits as the oracle's distances say.
        const float radius = (float)r[k + 3];
        int expect = 0;
        for (int j = 0; j < n; j++)
            if ((double)radius * radius > r[k + 5 + (size_t)j] * 1.0001)
                expect |= 1 << j;
        EXPECT_EQ(LinesIntersectEllipse(pts.data(), n, &c, radius, (float)yscale) & want, expect)
            << "row " << &r - &rows[0];
    }
}

TEST(FlyingBodies, ADegenerateSegmentMeasuresToItsPoint)
{
    level_fixture_s f(13);
    kavec_s c = {0.0f, 0.0f, 0.0f};
    kavec_s one[1] = {{3.0f, 0.0f, 4.0f}};
    EXPECT_EQ(LinesIntersectEllipse(one, 1, &c, 5.01f, 1.0f), 1);
    EXPECT_EQ(LinesIntersectEllipse(one, 1, &c, 4.99f, 1.0f), 0);
    // Two equal points: both segments have no length.
    kavec_s two[2] = {{0.0f, 2.0f, 0.0f}, {0.0f, 2.0f, 0.0f}};
    EXPECT_EQ(LinesIntersectEllipse(two, 2, &c, 2.01f, 1.0f), 3);
    // The vertical scale shrinks heights about the centre.
    EXPECT_EQ(LinesIntersectEllipse(two, 2, &c, 1.01f, 2.0f), 3);
    EXPECT_EQ(LinesIntersectEllipse(two, 2, &c, 0.99f, 2.0f), 0);
    EXPECT_EQ(LinesIntersectEllipse(two, 0, &c, 100.0f, 1.0f), 0);
}

TEST(FlyingBodies, ThreatsBySightAndClosingTime)
{
    const struct {
        kavec_s pa, va, pb, vb;
        float near, maxtime;
        int want;
    } rows[] = {
        {{0, 0, 0}, {0, 0, 10}, {0, 0, 1.5f}, {0, 0, 10}, 2, 2, -1},   // touching, same way
        {{0, 0, 0}, {0, 0, 10}, {0, 0, 1.5f}, {0, 0, -10}, 2, 2, 1},   // touching, head-on
        {{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {0, 0, -10}, 2, 2, 1},     // 1 s apart head-on
        {{0, 0, 0}, {0, 0, 10}, {0, 0, 50}, {0, 0, -10}, 2, 2, 0},     // 2.5 s: too late
        {{0, 0, 0}, {0, 0, 10}, {0, 0, -20}, {0, 0, -10}, 2, 2, 0},    // behind
        {{0, 0, 0}, {0, 0, 10}, {15, 0, 15}, {-10, 0, 0}, 2, 5, 0},    // 45 degrees off
        {{0, 0, 0}, {0, 0, 10}, {5, 0, 15}, {-10, 0, 0}, 2, 5, 1},     // within 30, square
        {{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {0, 0, 5}, 2, 5, -1},      // catching up
        {{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {0, 0, 12}, 2, 50, 0},     // pulling away
    };
    for (auto &r : rows) {
        kavec_s pa = r.pa, va = r.va, pb = r.pb, vb = r.vb;
        EXPECT_EQ(PossIntersect(&pa, &va, &pb, &vb, r.near, r.maxtime), r.want) << &r - rows;
    }
    // A still body with its target away from it has no heading: no threat,
    // and no host division trap either.
    kavec_s pa = {0, 0, 0}, va = {0, 0, 0}, pb = {0, 0, 10}, vb = {0, 0, 0};
    EXPECT_EQ(PossIntersect(&pa, &va, &pb, &vb, 2.0f, 2.0f), 0);
}

TEST(FlyingBodies, SaucerContactsHurtOnlyWhileTheSaucerIsIntact)
{
    const struct {
        int dying, invincible, level;
        int health, sound217;
    } rows[] = {{0, 0, 13, 75, 0}, {1, 0, 13, 100, 0}, {0, 1, 13, 100, 0}, {0, 0, 26, 75, 1}, {2, 0, 18, 100, 0}};
    for (auto &r : rows) {
        level_fixture_s f(r.level);
        InvincibilityCHEAT = r.invincible;
        PlayerGlider.pos = {0.0f, 30.0f, 0.0f};
        qubbo_s *q = saucer(0, {0.5f, 30.5f, 0.0f});
        q->dying = r.dying;
        CheckGliderCollisions();
        EXPECT_EQ(q->exploded, 1) << &r - rows;
        EXPECT_EQ(PlayerGlider.health, r.health) << &r - rows;
        EXPECT_EQ(calls("GameSfx 217"), r.sound217) << &r - rows;
    }
    // The fourth ram finishes the vehicle.
    level_fixture_s f(13);
    PlayerGlider.pos = {0.0f, 30.0f, 0.0f};
    PlayerGlider.health = 25;
    saucer(1, {0.0f, 30.0f, 0.9f});
    CheckGliderCollisions();
    EXPECT_EQ(PlayerGlider.health, 0);
    EXPECT_EQ(PlayerGlider.dead, 1);
    EXPECT_EQ(PlayerGlider.smokeTime, 8.0f);
}

TEST(FlyingBodies, AirshipsBounceTheVehicleEvenWhenInvincible)
{
    for (int invincible : {0, 1}) {
        level_fixture_s f(13);
        InvincibilityCHEAT = invincible;
        GLIDERSTRUCT &g = PlayerGlider;
        airship(0, {0.0f, 50.0f, 0.0f});
        // Flying at the airship's side, toward it.
        g.pos = {4.0f, 50.0f, 0.0f};
        g.vel = {-13.0f, 0.0f, 0.0f};
        CheckGliderCollisions();
        EXPECT_NEAR(g.vel.x, 0.2f, 1e-4f) << invincible;
        EXPECT_EQ(g.tiltOverrideTime, 0.5f) << invincible;
        EXPECT_EQ(g.health, 100) << invincible;
        // Moving away: no bounce.
        g.vel = {5.0f, 0.0f, 0.0f};
        CheckGliderCollisions();
        EXPECT_EQ(g.vel.x, 5.0f) << invincible;
        // Out of reach: nothing.
        g.pos = {30.0f, 50.0f, 0.0f};
        g.vel = {-13.0f, 0.0f, 0.0f};
        CheckGliderCollisions();
        EXPECT_EQ(g.vel.x, -13.0f) << invincible;
    }
}

TEST(FlyingBodies, TornadoContactIsClearedFirstAndSkippedWhenDead)
{
    level_fixture_s f(13);
    GLIDERSTRUCT &g = PlayerGlider;
    TornadoList[2] = tornado_s{};
    TornadoList[2].active = 1;
    TornadoList[2].pos = {0.0f, 27.0f, 0.0f};
    TornadoList[2].scale = 2.0f;
    g.pos = {9.5f, 27.0f, 0.0f};
    CheckGliderCollisions();
    EXPECT_EQ(g.inTornado, 1);
    EXPECT_EQ(g.tornadoScale, 2.0f);
    g.pos = {10.5f, 27.0f, 0.0f};
    CheckGliderCollisions();
    EXPECT_EQ(g.inTornado, 0);
    g.pos = {0.0f, 27.0f, 0.0f};
    g.dead = 1;
    CheckGliderCollisions();
    EXPECT_EQ(g.inTornado, 0);
}

TEST(FlyingBodies, SaucersCrashIntoAirshipsEachOtherAndTheFloor)
{
    level_fixture_s f(13);
    PlayerGlider.pos = {100.0f, 40.0f, 100.0f};
    airship(0, {0.0f, 50.0f, 0.0f});
    qubbo_s *a = saucer(0, {0.0f, 58.0f, 0.0f}); // inside the tall ellipsoid
    qubbo_s *b = saucer(1, {50.0f, 30.0f, 0.0f});
    qubbo_s *c = saucer(2, {50.0f, 30.0f, 0.5f});
    qubbo_s *low = saucer(3, {-50.0f, 5.0f, 0.0f});
    QubboCollisionCounter = 3;
    CheckGliderCollisions();
    EXPECT_EQ(a->exploded, 1);
    // One of the pair spins down, the other explodes.
    EXPECT_EQ((b->dying == 2 && c->exploded) || (b->exploded && c->dying == 2), true);
    EXPECT_EQ(low->exploded, 1);
    EXPECT_EQ(QubboCollisionCounter, 0);
}

TEST(FlyingBodies, PointHitsCostHealthAndCapTheSmoke)
{
    level_fixture_s f(24);
    GLIDERSTRUCT &g = PlayerGlider;
    g.pos = {0.0f, 0.0f, 0.0f};
    kavec_s far = {3.0f, 0.0f, 0.0f}, near = {1.0f, 0.0f, 0.0f};
    EXPECT_EQ(CollidePlayerPoint(&far, 4.0f, 10), 0);
    EXPECT_EQ(g.health, 100);
    EXPECT_EQ(CollidePlayerPoint(&near, 4.0f, 40), 1);
    EXPECT_EQ(g.health, 60);
    EXPECT_EQ(g.smokeTime, 4.5f);
    EXPECT_EQ(calls("GameSfx 90"), 1);
    // Within the hit-sound delay a small hit plays the other sound.
    EXPECT_EQ(CollidePlayerPoint(&near, 4.0f, 2), 1);
    EXPECT_EQ(calls("GameSfx 66"), 1);
    // A hit taking the health to 0 plays the big sound and kills.
    EXPECT_EQ(CollidePlayerPoint(&near, 4.0f, 58), 1);
    EXPECT_EQ(calls("GameSfx 90"), 2);
    EXPECT_EQ(g.dead, 1);
    EXPECT_EQ(g.health, 0);
    // No damage: no division by it.
    EXPECT_EQ(CollidePlayerPoint(&near, 4.0f, 0), 1);
}

TEST(FlyingBodies, SaucersSwerveFromCollisionCourses)
{
    level_fixture_s f(13);
    PlayerGlider.pos = {0.0f, 40.0f, 500.0f};
    qubbo_s *a = saucer(0, {0.0f, 30.0f, 0.0f});
    qubbo_s *b = saucer(1, {0.0f, 30.0f, 20.0f});
    a->vel = {0.0f, 0.0f, 10.0f};
    b->vel = {0.0f, 0.0f, -10.0f};
    a->angle = 0.0f;
    b->angle = 180.0f;
    CheckForPotentialMidAirCollisions();
    EXPECT_EQ(a->state, 3);
    EXPECT_EQ(a->destangle, 90.0f);
    EXPECT_EQ(b->state, 3);
    EXPECT_EQ(b->destangle, 270.0f);
    // Saucers already swerving are left alone.
    a->destangle = 5.0f;
    CheckForPotentialMidAirCollisions();
    EXPECT_EQ(a->destangle, 5.0f);
}

TEST(Saucers, BulletsHitTwiceThenTheSaucerSpinsDownButLevel18TakesOnlyTorpedoes)
{
    {
        level_fixture_s f(13);
        PlayerGlider.pos = {0.0f, 40.0f, 300.0f};
        PlayerGlider.dead = 1; // keep it roaming
        qubbo_s *q = saucer(0, {0.0f, 30.0f, 0.0f});
        const int fruit = i_newgrobo;
        player_shot_at(q->pos);
        MoveQubboUFO(q);
        EXPECT_EQ(q->hits, 1);
        EXPECT_EQ(q->state, 2);
        EXPECT_NEAR(q->attacktimer, 20.0f - 0.02f, 1e-4f); // the hit's attack, one tick of it gone
        EXPECT_EQ(CurrentAggressor, q);
        player_shot_at(q->pos);
        MoveQubboUFO(q);
        EXPECT_EQ(q->hits, 0);
        EXPECT_EQ(q->dying, 1);
        EXPECT_EQ((i_newgrobo - fruit + GROBO_QUEUE) % GROBO_QUEUE, 2);
        // While dying more hits only spiral it on, until the sixth more.
        for (int k = 0; k < 5; k++) {
            player_shot_at(q->pos);
            MoveQubboUFO(q);
            ASSERT_EQ(q->state != 0, true) << k;
        }
        player_shot_at(q->pos);
        MoveQubboUFO(q);
        EXPECT_EQ(q->hits, -6);
        EXPECT_EQ(q->state, 0);
        EXPECT_EQ(q->respawntimer, 40.0f);
        EXPECT_EQ(q->pos.y, 200000.0f);
        EXPECT_EQ(calls("GameSfx 86"), 1);
    }
    {
        level_fixture_s f(18);
        PlayerGlider.pos = {0.0f, 40.0f, 300.0f};
        PlayerGlider.dead = 1;
        qubbo_s *q = saucer(0, {0.0f, 30.0f, 0.0f});
        for (int k = 0; k < 4; k++) {
            player_shot_at(q->pos);
            MoveQubboUFO(q);
        }
        EXPECT_EQ(q->hits, 2);
        EXPECT_EQ(q->state, 1);
        kavec_s at = q->pos, v = {0.0f, 0.0f, 0.0f};
        ASSERT_EQ(AddGliderBomb(&at, &v, 0.0f, 0, &at, nullptr, 0), 1);
        MoveQubboUFO(q);
        EXPECT_EQ(q->state, 0);
        EXPECT_EQ(q->respawntimer, 40.0f);
        EXPECT_EQ(calls("GameSfx 199"), 1);
    }
}

TEST(Saucers, FireDelaysCountTicks)
{
    level_fixture_s f(13);
    GLIDERSTRUCT &g = PlayerGlider;
    // The vehicle flies straight at the saucer, in front of it.
    qubbo_s *q = saucer_facing_the_vehicle();
    q->aligned = 1;
    q->speed = 10.0f;
    std::vector<int> shots;
    for (int t = 0; t < 12; t++) {
        const int before = UsedEnemyGliderBulletNum;
        MoveQubboUFO(q);
        if (UsedEnemyGliderBulletNum > before)
            shots.push_back(t);
        g.pos = g.lagPos = {0.0f, 30.0f, 30.0f};
    }
    ASSERT_GE(shots.size(), 2u);
    EXPECT_EQ(shots[1] - shots[0], 5); // a shot every fifth tick, not every fifth second
}

TEST(Saucers, NoRespawnWithFourActiveAndRestartPointsBehindTheCamera)
{
    level_fixture_s f(13);
    PlayerGlider.pos = {0.0f, 500.0f, 0.0f};
    for (int i = 0; i < 4; i++)
        saucer(i, {(float)i * 10.0f, 500.0f, 0.0f});
    EnemyQubbo[2].respawntimer = 0.0f;
    QubboUFORespawn();
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(EnemyQubbo[i].state, 1) << i;
    // The camera at a start point refuses it (within 10); looking away from
    // all points (+z at the far north) accepts only those behind it.
    struct {
        kavec_s cam;
        bool faces_south;
    } cams[] = {{{0.0f, 28.0f, 100.0f}, false}, {{0.0f, 28.0f, 300.0f}, false}, {{0.0f, 28.0f, 300.0f}, true}};
    for (auto &c : cams) {
        KaMtxSetIdentity(&GameCam.mtx);
        if (c.faces_south)
            KaMtxSetRotationY(&GameCam.mtx, 0x8000);
        GameCam.mtx.m[12] = c.cam.x;
        GameCam.mtx.m[13] = c.cam.y;
        GameCam.mtx.m[14] = c.cam.z;
        int accepted = 0, at_cam = 0;
        for (int k = 0; k < 200; k++) {
            qubbostart_s *p = FindQubboRestartPoint();
            if (!p)
                continue;
            accepted++;
            at_cam += p == &QubboStartPoints[0] && &c == &cams[0];
            // Behind a camera looking north (+z) means south of it.
            if (!c.faces_south) {
                EXPECT_LE(p->z, c.cam.z);
            }
        }
        EXPECT_EQ(at_cam, 0);
        if (c.faces_south)
            EXPECT_EQ(accepted, 0) << "every point lies in front";
        else
            EXPECT_GT(accepted, 0);
    }
    // One slot free with its timer run out: it comes back.
    KaMtxSetIdentity(&GameCam.mtx);
    GameCam.mtx.m[14] = 300.0f;
    EnemyQubbo[2].state = 0;
    for (int k = 0; k < 50 && !EnemyQubbo[2].state; k++)
        QubboUFORespawn();
    EXPECT_EQ(EnemyQubbo[2].state, 1);
    EXPECT_EQ(EnemyQubbo[2].hits, 2);
}

TEST(Saucers, ABlockedTeleportIsRetriedNextTick)
{
    level_fixture_s f(13);
    KaMtxSetIdentity(&GameCam.mtx);
    PlayerGlider.pos = {-40.0f, 16.0f, 60.0f}; // on point 0 (raised to the floor)
    qubbo_s *q = saucer(0, {0.0f, 30.0f, -200.0f});
    qubbo_s *blocker = saucer(1, {40.0f, 16.0f, 60.0f}); // on point 1
    q->teleport = 1;
    QubboTeleportIndx = 0;
    TeleportManager();
    EXPECT_EQ(q->teleport, 1);
    EXPECT_EQ(q->pos.z, -200.0f);
    EXPECT_EQ(QubboTeleportIndx, 0);
    blocker->pos = {0.0f, 30.0f, -100.0f};
    TeleportManager();
    EXPECT_EQ(q->teleport, 0);
    EXPECT_EQ(q->pos.x, 40.0f);
    EXPECT_EQ(q->pos.z, 60.0f);
    EXPECT_EQ(q->gracetimer, 0.8f);
    EXPECT_EQ(q->speed, 14.0f);
    EXPECT_EQ(q->vel.x, -14.0f);
    EXPECT_EQ(q->angle, PlayerGlider.angleY - 90.0f); // the heading of the second point
    EXPECT_EQ(QubboTeleportIndx, 1);
}

TEST(Saucers, TheMostCentralSaucerIsTheLockTarget)
{
    level_fixture_s f(13);
    KaMtxSetIdentity(&GameCam.mtx);
    saucer(0, {5.0f, 0.0f, 50.0f});
    saucer(1, {0.5f, 0.0f, 50.0f});
    saucer(2, {0.0f, 0.0f, 5.0f}); // too near the camera
    kavec_s *point = nullptr, *vel = nullptr;
    int kind = -1;
    const float best = GetQubboBestTarget(0.0f, &point, &vel, &kind);
    EXPECT_GT(best, 0.99f);
    EXPECT_EQ(point, &EnemyQubbo[1].pos);
    EXPECT_EQ(vel, &EnemyQubbo[1].vel);
    EXPECT_EQ(kind, 1);
}

TEST(Farm, ManyShotsInOneTickCostOneHealthAndTenHitTicksDownAnAirship)
{
    level_fixture_s f(13);
    drezblimp_s *b = airship(0, {0.0f, 50.0f, 0.0f});
    TornadoList[0].active = 1;
    const int fruit = i_newgrobo;
    for (int tick = 0; tick < 10; tick++) {
        for (int k = 0; k < 3; k++)
            player_shot_at(b->pos);
        ProcessAllDrezBlimps();
        EXPECT_EQ(UsedGliderBulletNum, 0) << tick;
        if (tick < 9) {
            EXPECT_EQ(b->health, 9 - tick);
            EXPECT_EQ(ACTIVEBLIMPCOUNT, 1);
        }
    }
    EXPECT_EQ(b->active, 0);
    EXPECT_EQ(TornadoList[0].active, 0);
    EXPECT_EQ(ACTIVEBLIMPCOUNT, 0);
    EXPECT_EQ((i_newgrobo - fruit + GROBO_QUEUE) % GROBO_QUEUE, 10);
    EXPECT_EQ(calls("GameSfx 95"), 1);
}

TEST(Farm, EnemyShotsGlanceOffAnAirship)
{
    level_fixture_s f(13);
    drezblimp_s *b = airship(0, {0.0f, 50.0f, 0.0f});
    kamtx_s m;
    KaMtxSetIdentity(&m);
    kavec_s at = {0.0f, 50.0f, 2.5f}, v = {0.0f, 0.0f, -50.0f};
    ASSERT_EQ(AddGliderBullet(&m, &at, &v, 1), 1);
    EnemyGliderBullet[0].life = 10; // armed
    for (gliderbullet_s *s : UsedEnemyGliderBulletList)
        if (s)
            s->life = 10;
    ProcessDrezBlimp(b);
    EXPECT_EQ(b->health, 10);
    EXPECT_EQ(UsedEnemyGliderBulletNum, 1);
}

TEST(Farm, AirshipsBobAndSinkingOnesTurn)
{
    level_fixture_s f(13);
    drezblimp_s *b = airship(0, {0.0f, 50.0f, 0.0f});
    b->pos.y = 51.0f; // above its bobbing height: sinking at the limit
    b->vel = {0.0f, -2.1f, 0.0f};
    const float h = b->heading;
    ProcessDrezBlimp(b);
    EXPECT_EQ(b->vel.y, -2.0f);
    EXPECT_NEAR(b->heading, h - 10.0f, 1e-4f);
    float lo = 1e9f, hi = -1e9f;
    for (int t = 0; t < 2000; t++) {
        ProcessDrezBlimp(b);
        if (t > 500) {
            lo = fminf(lo, b->pos.y);
            hi = fmaxf(hi, b->pos.y);
        }
    }
    EXPECT_GT(lo, 49.0f);
    EXPECT_LT(hi, 51.0f);
    // A rising one keeps its heading.
    b->rising = 1;
    b->pos.y = 49.0f;
    b->vel.y = 0.5f;
    const float kept = b->heading;
    ProcessDrezBlimp(b);
    EXPECT_EQ(b->heading, kept);
}

TEST(Farm, ThePlaneCarriesTheVehicleThenLetsItGo)
{
    for (int hz : {50, 60}) {
        level_fixture_s f(13, hz);
        PlayerPlane = plane_s{};
        PlayerPlane.active = 1;
        PlayerPlane.pos = FarmZepplinStart;
        PlayerPlane.vel = {0.0f, 0.0f, -FarmZepplinSpeed};
        PlayerPlane.timer = FarmZepplinTimer;
        PlayerGlider.carried = 1;
        Level_GliderCurrentCeiling = 66.0f;
        int released = -1, gone = -1;
        for (int t = 0; t < 5 * hz && gone < 0; t++) {
            MovePlane(&PlayerPlane);
            if (released < 0 && !PlayerGlider.carried)
                released = t;
            if (!PlayerPlane.active)
                gone = t;
            if (PlayerGlider.carried) {
                EXPECT_EQ(Level_GliderCurrentCeiling, 36.0f); // kept low under the plane
                EXPECT_EQ(PlayerGlider.pos.z, PlayerPlane.pos.z);
                EXPECT_EQ(GliderAutoPosition.z, PlayerPlane.pos.z);
            }
        }
        // 2.5 s of carrying, then 1 s more of the plane.
        EXPECT_NEAR((float)released / (float)hz, 2.5f, 0.05f) << hz;
        EXPECT_NEAR((float)(gone - released) / (float)hz, 1.0f, 0.05f) << hz;
        EXPECT_EQ(PlayerGlider.returning, 1) << hz;
        EXPECT_EQ(PlayerGlider.vel.z, -FarmZepplinSpeed) << hz;
        EXPECT_EQ(calls("GameSfx 130"), 1) << hz;
    }
}

TEST(Farm, ResetWithoutThePlanesModelStartsTheVehicleReleased)
{
    level_fixture_s f(13);
    const int8_t was = CRemap[81];
    CRemap[81] = -1;
    FarmReset();
    EXPECT_EQ(PlayerPlane.active, 0);
    EXPECT_EQ(PlayerGlider.carried, 0);
    EXPECT_EQ(PlayerGlider.returning, 1);
    EXPECT_EQ(PlayerGlider.pos.y, FarmZepplinStart.y);
    // The reset's own set-up: six airships with their tornadoes, four saucers.
    EXPECT_EQ(ACTIVEBLIMPCOUNT, 6);
    for (int i = 0; i < VEH_BLIMPS; i++) {
        EXPECT_EQ(DrezBlimp[i].active, 1) << i;
        EXPECT_EQ(DrezBlimp[i].health, 10) << i;
        EXPECT_EQ(TornadoList[i].pos.y, 27.0f) << i;
    }
    for (int i = 0; i < VEH_QUBBOS; i++)
        EXPECT_EQ(EnemyQubbo[i].state, 1) << i;
    CRemap[81] = 0;
    FarmReset();
    EXPECT_EQ(PlayerPlane.active, 1);
    EXPECT_EQ(PlayerGlider.carried, 1);
    CRemap[81] = was;
    // Nothing while a change is pending.
    new_mode = 3;
    PlayerGlider.carried = 7;
    FarmReset();
    EXPECT_EQ(PlayerGlider.carried, 7);
}

TEST(Farm, TornadoDistanceWithNoTornado)
{
    level_fixture_s f(13);
    Paused = 1;
    torndist = 5.0f;
    DrawAllDrezBlimps();
    EXPECT_EQ(torndist, 99999.0f);
    Character[0].obj.pos = {3.0f, 0.0f, 4.0f};
    TornadoList[1].active = 1;
    TornadoList[1].pos = {0.0f, 27.0f, 0.0f};
    DrawAllDrezBlimps();
    EXPECT_EQ(torndist, 25.0f);
}

} // namespace

namespace {

// Right after a level load the funnel handles are stale (the load freed
// every effect): the first set-up only forgets them; a restart's ends them.
TEST(Farm, TheFirstSetUpAfterALoadFreesNoStaleHandle)
{
    level_fixture_s f(13);
    DebrisSetup();
    const int key = DebAlloc();
    ASSERT_NE(key, -1);
    for (int32_t &h : yorvtorn)
        h = -1;
    yorvtorn[3] = key;
    yorvfirst = 0;
    const int32_t free_keys = freedebkeyptr;
    InitialiseDrezBlimps();
    EXPECT_EQ(freedebkeyptr, free_keys) << "a stale handle was freed";
    EXPECT_EQ(yorvtorn[3], -1);
    EXPECT_EQ(yorvfirst, 1);
    yorvtorn[3] = key;
    InitialiseDrezBlimps();
    EXPECT_NE(freedebkeyptr, free_keys) << "the restart kept the old funnel";
    EXPECT_EQ(yorvtorn[3], -1);
}

} // namespace

namespace {

TEST(Saucers, RespawnTimersWaitOutTheIntroAndRoamersTurnBackAtTheEdge)
{
    for (int intro : {0, 1}) {
        level_fixture_s f(18);
        FireFlyIntroOn = intro;
        EnemyQubbo[1].respawntimer = 1.0f;
        for (int t = 0; t < 10; t++)
            MoveQubboUFOs();
        EXPECT_NEAR(EnemyQubbo[1].respawntimer, intro ? 1.0f : 0.8f, 1e-5f) << intro;
        FireFlyIntroOn = 0;
    }
    // Past 0.9 of the arena's radius a roaming saucer heading outward is
    // turned to within 45 degrees of the way home.
    level_fixture_s f(13);
    PlayerGlider.dead = 1;
    qubbo_s *q = saucer(0, {170.0f, 30.0f, 0.0f});
    q->angle = q->destangle = 90.0f; // +x: outward
    q->turntimer = q->heighttimer = 100.0f;
    MoveQubboUFO(q);
    const float e = Rationalise360f(q->destangle - 270.0f);
    EXPECT_LE(fabsf(e), 45.0f) << q->destangle;
    EXPECT_GE(q->turntimer, 10.0f);
}

} // namespace

namespace {

// One saucer at (0, 30, 0) flying +z at 10; the vehicle 10 ahead of it, and
// on level 13 maybe an airship there instead. Saucers 0 and 1 always turn
// right of the vehicle, 2 and 3 by the sign of the threat; airships by
// their drift and the two indices.
TEST(FlyingBodies, SaucersSwerveFromTheVehicleAndTheAirships)
{
    const struct {
        int level, slot;
        kavec_s gpos, gvel;
        int ship;
        kavec_s shipvel;
        float want; // the new destangle; NAN: no swerve
    } rows[] = {
        {13, 0, {0, 30, 10}, {0, 0, 2}, -1, {}, 90.0f},    // overtaking it: same way
        {13, 1, {0, 30, 10}, {0, 0, 2}, -1, {}, 90.0f},
        {13, 2, {0, 30, 10}, {0, 0, 2}, -1, {}, -90.0f},
        {13, 3, {0, 30, 10}, {0, 0, 2}, -1, {}, -90.0f},
        {13, 2, {0, 30, 10}, {5, 0, 0}, -1, {}, 90.0f},    // crossing square
        {13, 0, {0, 30, 10}, {0, 0, -10}, -1, {}, NAN},    // head-on: the vehicle's own business
        {13, 0, {0, 30, 60}, {0, 0, 2}, -1, {}, NAN},      // too far to meet within 2 s
        {13, 2, {0, 30, 500}, {}, 0, {0, 0, 0.5f}, -90.0f}, // airship drifting the same way, lower index
        {13, 2, {0, 30, 500}, {}, 3, {0, 0, 0.5f}, 90.0f},  // higher index
        {13, 2, {0, 30, 500}, {}, 0, {0, 0, -0.5f}, 90.0f}, // drifting toward it
        {18, 2, {0, 30, 500}, {}, 0, {0, 0, 0.5f}, NAN},    // airships only on level 13
    };
    for (auto &r : rows) {
        level_fixture_s f(r.level);
        PlayerGlider.pos = r.gpos;
        PlayerGlider.vel = r.gvel;
        qubbo_s *q = saucer(r.slot, {0.0f, 30.0f, 0.0f});
        q->vel = {0.0f, 0.0f, 10.0f};
        if (r.ship >= 0)
            airship(r.ship, {0.0f, 30.0f, 10.0f})->vel = r.shipvel;
        CheckForPotentialMidAirCollisions();
        if (isnan(r.want)) {
            EXPECT_EQ(q->state, 1) << &r - rows;
        } else {
            EXPECT_EQ(q->state, 3) << &r - rows;
            EXPECT_EQ(q->destangle, r.want) << &r - rows;
        }
    }
}

// The airship bounce: the tilt leans by the side the vehicle comes from
// (unless a tilt is already being held), the speed is capped at 14 and the
// propeller's flat disc above the hull counts too. The vehicle's collision
// points sit 15 degrees nose-up: flying flat just under the rotor it
// misses, pitched 15 down (its points level) it catches it.
TEST(FlyingBodies, AnAirshipBounceTiltsCapsTheSpeedAndTheRotorCounts)
{
    const struct {
        kavec_s gpos, gvel;
        float pitch;     // tiltX
        float hold;      // tiltOverrideTime before
        bool bounce;
        float tilt;      // tiltZTarget after (starts at 7)
        float speed;     // |vel| after, 0: not checked
    } rows[] = {
        {{0, 52, 4}, {0, 0, -13}, 0, 0.0f, true, 60.0f, 0.0f},    // from above
        {{0, 48, 4}, {0, 0, -13}, 0, 0.0f, true, -60.0f, 0.0f},   // from below
        {{0, 48, 4}, {0, 0, -13}, 0, 0.3f, true, 7.0f, 0.0f},     // a tilt already held
        {{4, 50, 0}, {-13, 0, 20}, 0, 0.0f, true, 60.0f, 14.0f},  // glancing fast: capped
        {{8, 54, 0}, {-13, 0, 0}, 0, 0.0f, true, 60.0f, 0.0f},    // level with the rotor, beside the hull
        {{8, 60, 0}, {-13, 0, 0}, 0, 0.0f, false, 7.0f, 0.0f},    // above the rotor
        {{8, 52.6f, 0}, {-13, 0, 0}, 0, 0.0f, false, 7.0f, 0.0f}, // just under it, flat
        {{8, 52.6f, 0}, {-13, 0, 0}, -15, 0.0f, true, 60.0f, 0.0f}, // the same, pitched down
    };
    for (auto &r : rows) {
        level_fixture_s f(13);
        GLIDERSTRUCT &g = PlayerGlider;
        airship(0, {0.0f, 50.0f, 0.0f});
        g.pos = r.gpos;
        g.vel = r.gvel;
        g.tiltX = r.pitch;
        g.tiltZTarget = 7.0f;
        g.tiltOverrideTime = r.hold;
        CheckGliderCollisions();
        const bool bounced = g.vel.x != r.gvel.x || g.vel.y != r.gvel.y || g.vel.z != r.gvel.z;
        EXPECT_EQ(bounced, r.bounce) << &r - rows;
        EXPECT_EQ(g.tiltZTarget, r.tilt) << &r - rows;
        if (r.speed > 0.0f) {
            EXPECT_NEAR(sqrtf(g.vel.x * g.vel.x + g.vel.y * g.vel.y + g.vel.z * g.vel.z), r.speed, 1e-3f) << &r - rows;
        }
    }
}

// A saucer at (0, 30, 0) looking along +z at the vehicle straight ahead:
// whether it fires this tick by the view, the distance, the crowd of last
// tick's shooters and the vehicle's direction. It has been off screen for
// its five seconds: unless it is seen now or fires, it asks to be
// teleported.
TEST(Saucers, FiringNeedsNearnessByViewCrowdAndDirection)
{
    const struct {
        int level, seen;
        float vz, dist;
        int last, was;
        int want;
    } rows[] = {
        {13, 1, -10, 100, 0, 0, 1}, // on screen: within 120
        {13, 1, -10, 130, 0, 0, 0},
        {13, 1, -10, 100, 1, 0, 0}, // another saucer fired last tick: within 60
        {13, 1, -10, 100, 1, 1, 1}, // that was this one
        {13, 0, -10, 50, 0, 0, 1},  // off screen, head-on: within 60
        {13, 0, -10, 70, 0, 0, 0},
        {18, 0, 10, 25, 0, 0, 1},   // off screen, chasing: within 30
        {18, 0, 10, 35, 0, 0, 0},
        {13, 0, 10, 25, 0, 0, 0},   // level 13's saucers never fire from behind
        {18, 1, 10, 100, 0, 0, 1},
        {13, 1, 10, 100, 0, 0, 0},
    };
    for (auto &r : rows) {
        level_fixture_s f(r.level);
        GLIDERSTRUCT &g = PlayerGlider;
        g.pos = g.lagPos = {0.0f, 30.0f, r.dist};
        g.vel = g.lagVel = {0.0f, 0.0f, r.vz};
        qubbo_s *q = saucer(0, {0.0f, 30.0f, 0.0f});
        q->seen = r.seen;
        q->unseentime = 5.0f;
        q->firing = r.was;
        LastNumQubbosFiring = r.last;
        NumQubbosFiring = 0;
        MoveQubboUFO(q);
        EXPECT_EQ(q->aligned, 1) << &r - rows;
        EXPECT_EQ(q->firing, r.want) << &r - rows;
        EXPECT_EQ(NumQubbosFiring, r.want) << &r - rows;
        EXPECT_EQ(q->teleport, !r.seen && !r.want) << &r - rows;
    }
    // Not again within three seconds of the last teleport.
    {
        level_fixture_s f(13);
        PlayerGlider.pos = PlayerGlider.lagPos = {0.0f, 30.0f, 150.0f};
        qubbo_s *q = saucer(0, {0.0f, 30.0f, 0.0f});
        q->unseentime = 5.0f;
        q->teleporttimer = 1.0f;
        MoveQubboUFO(q);
        EXPECT_EQ(q->teleport, 0);
    }
    LastNumQubbosFiring = NumQubbosFiring = 0;
}

// Whether a roaming saucer takes up the attack: within 180 when the vehicle
// lies ahead within its view, else within 90; on level 26 always 180.
TEST(Saucers, TheAttackRangeDependsOnWhereTheVehicleLies)
{
    const struct {
        int level;
        kavec_s at;
        int state;
    } rows[] = {
        {13, {0, 30, 120}, 2},   // ahead
        {13, {0, 30, -120}, 1},  // behind: too far
        {13, {0, 30, -80}, 2},   // behind, near
        {13, {0, 150, 120}, 1},  // ahead but 45 degrees up
        {13, {0, 30, 190}, 1},   // ahead, too far
        {26, {0, 30, -120}, 2},  // behind on level 26
    };
    for (auto &r : rows) {
        level_fixture_s f(r.level);
        GLIDERSTRUCT &g = PlayerGlider;
        g.pos = g.lagPos = r.at;
        qubbo_s *q = saucer(0, {0.0f, 30.0f, 0.0f});
        q->turntimer = q->heighttimer = 100.0f;
        CurrentAggressor = nullptr;
        MoveQubboUFO(q);
        EXPECT_EQ(q->state, r.state) << &r - rows;
        EXPECT_EQ(CurrentAggressor == q, r.state == 2) << &r - rows;
        if (r.state == 2) {
            EXPECT_EQ(q->attacktimer, 12.0f) << &r - rows;
        }
    }
    CurrentAggressor = nullptr;
}

// The saucers' models: level 13 sets slots 0 to 3 up as 91, 94, 93, 92 and
// brings them back (respawn or teleport) as 92, 91, 94, 93; level 18 flies
// 95 everywhere and level 26 the four of 130 on.
TEST(Saucers, ModelsBySlotAndLevelAtSetUpAndComingBack)
{
    int8_t was[CHARACTER_IDS];
    memcpy(was, CRemap, sizeof was);
    for (int id : {81, 91, 92, 93, 94, 95, 130, 131, 132, 133})
        CRemap[id] = 0;
    {
        level_fixture_s f(13);
        FarmReset();
        const int first[4] = {91, 94, 93, 92};
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(EnemyQubbo[i].draw.CharacterId, first[i]) << i;
        // Slot 0 comes back behind a camera far north looking north.
        PlayerGlider.pos = {0.0f, 500.0f, 0.0f};
        KaMtxSetIdentity(&GameCam.mtx);
        GameCam.mtx.m[13] = 28.0f;
        GameCam.mtx.m[14] = 300.0f;
        EnemyQubbo[0].state = 0;
        EnemyQubbo[0].respawntimer = 0.0f;
        for (int k = 0; k < 200 && !EnemyQubbo[0].state; k++)
            QubboUFORespawn();
        ASSERT_EQ(EnemyQubbo[0].state, 1);
        EXPECT_EQ(EnemyQubbo[0].draw.CharacterId, 92);
        // Slot 1 is teleported in front of the camera.
        EnemyQubbo[1].teleport = 1;
        TeleportManager();
        EXPECT_EQ(EnemyQubbo[1].pos.z, 360.0f);
        EXPECT_EQ(EnemyQubbo[1].draw.CharacterId, 91);
    }
    for (int level : {18, 26}) {
        level_fixture_s f(level);
        for (int i = 0; i < 4; i++) {
            qubbo_s *q = InitQubbo(nullptr, &QubboStartPoints[i]);
            ASSERT_EQ(q, &EnemyQubbo[i]) << level;
            EXPECT_EQ(q->draw.CharacterId, level == 18 ? 95 : 130 + i) << level;
        }
    }
    memcpy(CRemap, was, sizeof was);
}

// An airship's drift (0.5 toward +z at set-up) halves every second and
// never quite stops it.
TEST(Farm, AnAirshipsDriftHalvesEverySecond)
{
    for (int hz : {50, 60}) {
        level_fixture_s f(13, hz);
        drezblimp_s *b = airship(0, {0.0f, 50.0f, 0.0f});
        b->vel = {0.0f, 0.0f, 0.5f};
        for (int t = 0; t < hz; t++)
            ProcessDrezBlimp(b);
        EXPECT_NEAR(b->vel.z, 0.25f, 0.005f) << hz;
        EXPECT_NEAR(b->pos.z, 0.25f / logf(2.0f), 0.02f) << hz;
    }
}

} // namespace

namespace {

// One tick of a saucer's own steering, the vehicle dead so that nothing
// draws it into an attack: out of a swerve once within a degree of the new
// heading, the dying spiral, an attack running out, the speed it seeks and
// the heights it is held between.
TEST(Saucers, SteeringSpeedAndHeightLimitsOfOneTick)
{
    // Out of a swerve 5 degrees short: 1.2 degrees a tick at 50 Hz, 1.0 at 60.
    for (int hz : {50, 60}) {
        level_fixture_s f(13, hz);
        PlayerGlider.dead = 1;
        qubbo_s *q = saucer(0, {0.0f, 30.0f, 0.0f});
        q->state = 3;
        q->destangle = 5.0f;
        int ticks = 0;
        while (q->state == 3 && ticks < 20) {
            MoveQubboUFO(q);
            ticks++;
        }
        EXPECT_EQ(ticks, hz == 50 ? 5 : 6) << hz;
        EXPECT_EQ(q->attacktimer, 0.0f) << hz;
    }
    // Dying: the nose goes down to 45 and the heading creeps on by 0.3 of a turn step.
    {
        level_fixture_s f(13);
        PlayerGlider.dead = 1;
        qubbo_s *q = saucer(0, {0.0f, 30.0f, 0.0f});
        q->dying = 1;
        q->hits = 0;
        q->destpitch = 44.9f;
        q->destangle = q->angle = 10.0f;
        MoveQubboUFO(q);
        EXPECT_EQ(q->destpitch, 45.0f);
        EXPECT_NEAR(q->destangle, 10.36f, 1e-4f);
    }
    // An attack whose time runs out: back to roaming, and the height it
    // sought is dropped for a fresh one soon.
    {
        level_fixture_s f(13);
        PlayerGlider.dead = 1;
        qubbo_s *q = saucer(0, {0.0f, 30.0f, 0.0f});
        q->state = 2;
        q->attacktimer = 0.01f;
        q->destheight = 40.0f;
        q->heighttimer = q->turntimer = 50.0f;
        MoveQubboUFO(q);
        EXPECT_EQ(q->state, 1);
        EXPECT_EQ(q->attacktimer, 0.0f);
        EXPECT_EQ(q->destheight, -100.0f);
        EXPECT_GE(q->heighttimer, 0.9f);
        EXPECT_LE(q->heighttimer, 5.0f);
    }
    // Speed: 10 normally, 14 while the vehicle comes at it (18 on level 26).
    const struct {
        int level, headon;
        float toward;
    } speeds[] = {{13, 0, 10.0f}, {13, 1, 14.0f}, {26, 1, 18.0f}};
    for (auto &r : speeds) {
        level_fixture_s f(r.level);
        PlayerGlider.dead = 1;
        qubbo_s *q = saucer(0, {0.0f, 30.0f, 0.0f});
        q->speed = 12.0f;
        q->headon = r.headon;
        MoveQubboUFO(q);
        if (r.toward < 12.0f) {
            EXPECT_LT(q->speed, 12.0f) << &r - speeds;
        } else {
            EXPECT_GT(q->speed, 12.0f) << &r - speeds;
        }
    }
    // Heights: held 3 below the ceiling and, unless dying, 3 above the floor.
    const struct {
        float y;
        int dying;
        float lo, hi;
    } heights[] = {{70.0f, 0, 63.0f, 63.0f}, {10.0f, 0, 19.0f, 19.0f}, {10.0f, 1, -1.0f, 10.5f}};
    for (auto &r : heights) {
        level_fixture_s f(13);
        PlayerGlider.dead = 1;
        qubbo_s *q = saucer(0, {0.0f, r.y, 0.0f});
        q->dying = r.dying;
        q->hits = r.dying ? 0 : 2;
        MoveQubboUFO(q);
        EXPECT_GE(q->pos.y, r.lo) << &r - heights;
        EXPECT_LE(q->pos.y, r.hi) << &r - heights;
    }
}

// The saucer's bolts leave from its two sides in turn.
TEST(Saucers, ShotsAlternateBetweenTheTwoMuzzles)
{
    level_fixture_s f(13);
    qubbo_s *q = saucer_facing_the_vehicle();
    std::vector<float> sides;
    for (int t = 0; t < 12 && sides.size() < 2; t++) {
        const int before = UsedEnemyGliderBulletNum;
        MoveQubboUFO(q);
        if (UsedEnemyGliderBulletNum > before)
            sides.push_back(UsedEnemyGliderBulletList[UsedEnemyGliderBulletNum - 1]->mtx.m[12] - q->pos.x);
    }
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_NEAR(fabsf(sides[0]), 0.15f, 1e-3f);
    EXPECT_NEAR(sides[0], -sides[1], 1e-3f);
}

// The airship's hull takes shots within 2 across and 2 x 3.8 up and down.
TEST(Farm, TheAirshipsHullIsTallForShots)
{
    const struct {
        kavec_s at;
        int hit;
    } rows[] = {{{0, 55, 0}, 1}, {{0, 43, 0}, 1}, {{0, 58, 0}, 0}, {{1.5f, 50, 0}, 1}, {{2.5f, 50, 0}, 0}};
    for (auto &r : rows) {
        level_fixture_s f(13);
        drezblimp_s *b = airship(0, {0.0f, 50.0f, 0.0f});
        b->vel = {};
        player_shot_at(r.at);
        ProcessDrezBlimp(b);
        EXPECT_EQ(b->health, 10 - r.hit) << &r - rows;
    }
}

} // namespace
