// Rigid debris against a scripted terrain: the pool's limit, contacts,
// snaps to rest, expiry, impacts, trails and the tick-rate pairs; and the
// level extras that launch pieces and effects (the volcano's rock timers,
// the electric floor and roof, fire drops).
#include <gtest/gtest.h>

#include <string.h>

#include "game/creature.h"
#include "game/deb3.h"
#include "game/game.h"
#include "game/game_deb.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "tests/game/deb3/debris_sinks.h"

namespace {

creature_s hero;

struct Deb3 : ::testing::Test {
    void SetUp() override
    {
        sinks::fresh_world();
        memset(&hero, 0, sizeof hero);
        hero.used = 1;
        hero.obj.pos = {500.0f, 0.0f, 500.0f};
        hero.obj.scale = 1.0f;
        player = &hero;
        InitDeb3();
    }
    void TearDown() override
    {
        om_hz = 50;
        player = nullptr;
    }
    int live(void)
    {
        int n = 0;
        for (const deb3_s &b : deb3)
            n += b.life != 0;
        return n;
    }
    deb3_s *first_live(void)
    {
        for (deb3_s &b : deb3)
            if (b.life != 0)
                return &b;
        return nullptr;
    }
    void launch(int type, int emitter = 0)
    {
        kavec_s at = {0.0f, 5.0f, 0.0f};
        AddDeb3(&at, type, emitter, nullptr);
    }
};

TEST_F(Deb3, The65thPieceIsRefusedAndTheCursorKeepsItsPlace)
{
    for (int i = 0; i < DEB3_POOL; i++)
        launch(2);
    ASSERT_EQ(live(), DEB3_POOL);
    const int before = debpt % DEB3_POOL;
    deb3_s copy[DEB3_POOL];
    memcpy(copy, deb3, sizeof copy);
    launch(2);
    EXPECT_EQ(live(), DEB3_POOL);
    EXPECT_EQ(debpt % DEB3_POOL, before);
    EXPECT_EQ(memcmp(copy, deb3, sizeof copy), 0) << "a refused piece changes no record";
}

// A piece dropped on flat ground that every look-ahead meets at once.
TEST_F(Deb3, FiveImmediateContactsSettleOrEndAPiece)
{
    struct Case {
        int type;
        bool dies;
        int expiry_sound;
    } cases[] = {
        {2, false, -1}, // boulder: comes to rest and stays
        {9, true, 59},  // dynamite: dies at rest, its expiry runs in that tick
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        SetUp();
        sinks::ray_hits = true;
        sinks::ray = {1, 0.0f, {0.0f, 1.0f, 0.0f}};
        launch(c.type);
        deb3_s *b = first_live();
        ASSERT_NE(b, nullptr);
        int snaps_seen = b->rest, ticks = 0;
        while (b->life != 0 && !(b->flags & DEB3_AT_REST) && ticks < 100) {
            ProcDeb3();
            ticks++;
            if (b->life != 0)
                snaps_seen = b->rest;
        }
        if (c.dies) {
            EXPECT_EQ(b->life, 0);
            EXPECT_EQ(sinks::sounds_of(c.expiry_sound), 1);
        } else {
            EXPECT_NE(b->flags & DEB3_AT_REST, 0);
            EXPECT_EQ(snaps_seen, 5);
            const int life = b->life;
            const kavec_s at = {b->m.m[12], b->m.m[13], b->m.m[14]};
            const int rays = sinks::rays;
            ProcDeb3();
            EXPECT_EQ(b->life, life - 1) << "a piece at rest still ages";
            EXPECT_EQ(sinks::rays, rays) << "a piece at rest casts no ray";
            EXPECT_EQ(b->m.m[13], at.y);
        }
    }
}

TEST_F(Deb3, ARockSparksThreeTimesAndBreaksOnItsFourthImpact)
{
    // Every look-ahead meets the ground half-way: a contact four ticks on,
    // never an immediate one.
    sinks::ray_hits = true;
    sinks::ray = {1, 0.5f, {0.0f, 1.0f, 0.0f}};
    launch(0);
    deb3_s *b = first_live();
    ASSERT_NE(b, nullptr);
    const int spark = sinks::effect_type(33);
    for (int t = 0; t < 200 && b->life != 0; t++)
        ProcDeb3();
    EXPECT_EQ(b->life, 0) << "the fourth impact ends the rock";
    // Three impact sparks, then the break as it expires.
    EXPECT_EQ(sinks::effects_of(spark), 4);
    EXPECT_EQ(sinks::sounds_of(95), 4);
    EXPECT_LT(b->sparks, 0);
}

TEST_F(Deb3, NoPendingContactIsNeverASurface)
{
    launch(0); // the ray cast misses: free flight
    deb3_s *b = first_live();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->normal.y, DEB3_NO_CONTACT);
    EXPECT_NE(b->flags & DEB3_FREE_FLIGHT, 0);
    for (int t = 0; t < 40; t++) {
        ProcDeb3();
        EXPECT_EQ(b->offset.y, 0.0f) << "no snap onto a contact point";
    }
    EXPECT_EQ(sinks::sounds_of(95), 0) << "no impact without a contact";
    EXPECT_EQ(sinks::effects_of(sinks::effect_type(33)), 0);
    EXPECT_EQ(sinks::rays, 1 + 40 / 8) << "one ray at launch and one every 8 ticks of free flight";
}

TEST_F(Deb3, ATrailOfRateMinusThreeEmitsOnLivesDivisibleByThree)
{
    launch(3); // bit_01: Flame1 trail, rate -3
    deb3_s *b = first_live();
    ASSERT_NE(b, nullptr);
    const int flame = sinks::effect_type(47);
    for (int t = 0; t < 30; t++) {
        const size_t before = sinks::effects.size();
        const int life = b->life;
        ProcDeb3();
        const bool emitted = sinks::effects.size() > before && sinks::effects.back().type == flame;
        EXPECT_EQ(emitted, life % 3 == 0) << "life " << life;
    }
}

TEST_F(Deb3, SixtyHertzLivesAreSixFifthsAndLaunchSpeedsAreDividedBy120)
{
    struct Run {
        int life;
        kavec_s vel;
    } runs[2];
    const int rates[2] = {50, 60};
    for (int i = 0; i < 2; i++) {
        SetUp();
        om_hz = rates[i];
        InitDeb3();
        qseed = 777;
        kavec_s at = {0.0f, 5.0f, 0.0f};
        AddDeb3Ang(&at, 0, 3, nullptr, 0, 0);
        deb3_s *b = first_live();
        ASSERT_NE(b, nullptr);
        runs[i] = {b->life, b->vel};
    }
    EXPECT_EQ(runs[0].life, 150);
    EXPECT_EQ(runs[1].life, 180);
    EXPECT_NEAR(runs[0].vel.y * 100.0f, runs[1].vel.y * 120.0f, 1e-3f);
    EXPECT_NEAR(runs[0].vel.x * 100.0f, runs[1].vel.x * 120.0f, 1e-3f);
    EXPECT_NEAR(runs[0].vel.z * 100.0f, runs[1].vel.z * 120.0f, 1e-3f);
}

// Emitter 5 throws along the heading of the angles; a caller without angles
// throws along heading 0 instead of reading through a null pointer.
TEST_F(Deb3, ADirectionalThrowWithoutAnglesUsesHeadingZero)
{
    struct Case {
        int *angles;
        float x, z;
    };
    int east[3] = {0, 16384, 0};
    const Case cases[] = {{nullptr, 0.0f, 2.0f}, {east, 2.0f, 0.0f}};
    for (const Case &c : cases) {
        SetUp();
        kavec_s at = {0.0f, 5.0f, 0.0f};
        AddDeb3(&at, 17, 5, c.angles);
        deb3_s *b = first_live();
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->vel.x, c.x, 1e-4f);
        EXPECT_NEAR(b->vel.z, c.z, 1e-4f);
    }
}

// The volcano's first rock emitter with the player beside it: the timer
// wraps to 249 on the first tick and five rocks fly ten ticks apart.
TEST_F(Deb3, TheVolcanoRockTimerThrowsFiveRocksTenTicksApart)
{
    Level = 1;
    InitDeb3();
    for (rockemit_s *e = HotRocks; e->x != 9999.0f; e++)
        e->timer = e == HotRocks ? 0.0f : 1.0e6f; // only the first throws
    HotRocks[5].range = 10.0f;
    hero.obj.pos = {HotRocks[0].x, HotRocks[0].y, HotRocks[0].z};
    std::vector<int> at_timer, at_tick;
    for (int t = 1; t <= 520; t++) {
        const size_t before = sinks::sounds.size();
        LaunchObjects();
        if (t == 1) {
            EXPECT_EQ(HotRocks[0].timer, 249.0f);
        }
        for (size_t i = before; i < sinks::sounds.size(); i++)
            if (sinks::sounds[i].id == 133 && sinks::sounds[i].at.x == HotRocks[0].x) {
                at_timer.push_back((int)HotRocks[0].timer);
                at_tick.push_back(t);
            }
    }
    HotRocks[5].range = -1.0f;
    ASSERT_GE(at_timer.size(), 10u);
    const int expected[5] = {50, 40, 30, 20, 10};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(at_timer[i], expected[i]);
        EXPECT_EQ(at_tick[i + 5] - at_tick[i], 250) << "the next burst comes a period later";
    }
}

// The electrified level: the floor and the roof take turns, never live
// together; a live phase lasts two seconds and its object shows only for
// the phase's last 3500 (4200 at 60 Hz) sixtieths of a tick count.
TEST_F(Deb3, TheElectricFloorAndRoofTakeTurns)
{
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        SetUp();
        om_hz = hz;
        Level = 20;
        kainstance_s floor_inst = {}, roof_inst = {};
        kaspecial_s floor_sp = {}, roof_sp = {};
        floor_sp.instance = &floor_inst;
        roof_sp.instance = &roof_inst;
        ObjTab[150].obj.special = &floor_sp;
        ObjTab[151].obj.special = &roof_sp;
        InitDeb3();
        int phase = 0, length = 0, shown = 0, gap = 0, phases = 0;
        for (int t = 0; t < 4000; t++) {
            LaunchObjects();
            ASSERT_FALSE(flooron != 0 && roofon != 0);
            const int now = roofon ? 2 : (flooron ? 1 : 0);
            if (now) {
                length++;
                if ((now == 1 && floor_inst.mtx.m[13] == floor1) || (now == 2 && roof_inst.mtx.m[13] == roof1))
                    shown++;
            } else if (phase) {
                // The phase ended this tick.
                EXPECT_EQ(length, hz * 2) << "ticks of a live phase";
                EXPECT_NEAR(shown, (hz == 50 ? 3500 : 4200) / 60, 1);
                phases++;
                length = shown = 0;
                gap = 0;
            } else {
                gap++;
                EXPECT_LE(gap, hz * (30 + 127) / 60 + 2);
            }
            phase = now;
        }
        EXPECT_GE(phases, 4);
        ObjTab[150].obj.special = ObjTab[151].obj.special = nullptr;
    }
}

TEST_F(Deb3, AFireDropOverWaterTurnsToSteam)
{
    struct Case {
        float ground;
        int effect_row, sound;
        float y;
    } cases[] = {
        {-1.5f, 41, 133, 0.0f}, // water: steam at height 0
        {2.0f, 40, 156, 2.0f},  // ground: the fire lands on it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.effect_row);
        SetUp();
        Level = 1;
        InitDeb3();
        for (rockemit_s *e = HotRocks; e->x != 9999.0f; e++)
            e->timer = 1.0e6f;
        sinks::ground = c.ground;
        LaunchObjects(); // the drop timer starts at 0: a drop falls at once
        ASSERT_EQ(sinks::effects_of(sinks::effect_type(39)), 1);
        EXPECT_EQ(firedrop[0].effect, c.effect_row);
        EXPECT_EQ(firedrop[0].pos.y, c.y);
        sinks::sounds.clear();
        for (int t = 0; t < 50; t++)
            LaunchObjects();
        EXPECT_EQ(sinks::effects_of(sinks::effect_type(c.effect_row)), 1);
        EXPECT_EQ(sinks::sounds_of(c.sound), 1);
    }
}

} // namespace
