// Awards and explosions on the stepped clock at 50 and 60 Hz: which awards
// start and where they fly, when their bits count, how explosions grow and
// what they reach.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include "game/award.h"
#include "game/crate.h"
#include "game/game_obj.h"
#include "game/grobo.h"
#include "game/main.h"
#include "game/spline.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"

namespace {

using lines = std::vector<std::string>;


// A hub whose item spline has the given number of points, point i at
// (i, 0, 2i); hub 0's doors lead to levels 10..14 and its boss door to 15.
struct award_fixture_s {
    // Member initializers run before the constructor body, so this keeps the rate that was set
    // before the fixture changed it, ready for the destructor to put back.
    int hz = om_hz;
    float pts[48][3];
    kagspline_s spl{};
    // The spline is given the address of this object's own points and SplTab the address of its
    // own spline, so a fixture has to stay where it was built; a copy would leave both pointing at
    // the original.
    explicit award_fixture_s(int rate = 60, int points = 40)
    {
        KaTrigInit();
        om_hz = rate;
        for (int i = 0; i < 48; i++) {
            // x equals the point's index, so a test can read from a target's x which point was
            // chosen.
            pts[i][0] = (float)i;
            pts[i][1] = 0.0f;
            pts[i][2] = 2.0f * (float)i;
        }
        // The length can be less than the 48 points stored, which lets a test cut the spline short
        // while the memory behind it stays valid.
        spl.len = (int16_t)points;
        // A point is three floats of four bytes.
        spl.ptsize = 12;
        spl.pts = (char *)pts;
        for (int i = 0; i < 6; i++)
            HData[0][i] = (int8_t)(10 + i);
        // Ties hub 0 to spline 3, the SplTab entry bound on the next line and unbound by the test
        // of a missing spline.
        HData[0][7] = 3;
        SplTab[3].spl = &spl;
        ResetAwards();
        // The tests look at Award[0] for the first award they add, so the next entry must be 0
        // whatever an earlier test left.
        i_award = 0;
        ResetKabooms();
        Game = game_s{};
        new_lev_flags = 0;
        tumble_character = 0;
        // The two times bracket the flight test: with the player's animation at 15 the prize must
        // still be in his hands, and at 20 it must have left them.
        tumble_item_starttime = 10.0f;
        tumble_item_addtime = 20.0f;
        player->obj = obj_s{};
        // No bodies exist except those a test puts in a slot itself.
        memset(pObj, 0, sizeof pObj);
        // Cleared last, so that nothing logged during the setup is counted as a call of the code
        // under test.
        world_calls.clear();
    }
    // Undoes the constructor's changes to shared state that would outlast the test. The spline
    // entry matters most: it points into this object and would dangle.
    ~award_fixture_s()
    {
        om_hz = hz;
        SplTab[3].spl = nullptr;
        // Door entries 0 to 5 go back to -1 and entries 6 to 11 to 0, which also clears the spline
        // number in entry 7.
        for (int i = 0; i < 12; i++)
            HData[0][i] = (int8_t)(i < 6 ? -1 : 0);
        player->obj = obj_s{};
        memset(pObj, 0, sizeof pObj);
    }
};

// Accepted rows show a fixed spline point for each level door: doors 0 to 4 use points 4, 10, 20,
// 24 and 38. The refused rows change one condition at a time, so a failure names the check that
// was lost.
TEST(Award, OnlyASingleBitOfALevelBehindALevelDoorStartsAnAward)
{
    struct row_s {
        const char *what;
        int hub, level, bits, points;
        // When false, the spline is taken out of SplTab after the fixture has bound it.
        bool spline;
        // Door 4 needs point 38 and, for the facing, point 39. A length of 38 ends at point 37 and
        // a length of 39 ends at point 38, so both are refused, while 40 is just enough.
        int point; // -1 refused
    } rows[] = {
        {"a platinum relic, door 0", 0, 10, LEVEL_PLATINUM, 40, true, 4},
        {"a sapphire relic, door 2", 0, 12, LEVEL_SAPPHIRE, 40, true, 20},
        {"the crystal, door 1", 0, 11, LEVEL_CRYSTAL, 40, true, 10},
        {"the crate gem, door 3", 0, 13, LEVEL_CRATEGEM, 40, true, 24},
        {"a red gem, door 4", 0, 14, LEVEL_RED, 40, true, 38},
        {"no hub", -1, 10, LEVEL_CRYSTAL, 40, true, -1},
        {"no level", 0, -1, LEVEL_CRYSTAL, 40, true, -1},
        {"the spline is not bound", 0, 10, LEVEL_CRYSTAL, 40, false, -1},
        {"a level of no hub", 0, 30, LEVEL_CRYSTAL, 40, true, -1},
        {"the boss door has no place on the display", 0, 15, LEVEL_BEATEN, 48, true, -1},
        {"no bits", 0, 10, 0, 40, true, -1},
        {"two relics at once", 0, 10, LEVEL_SAPPHIRE | LEVEL_GOLD, 40, true, -1},
        {"a crystal and a gem", 0, 10, LEVEL_CRYSTAL | LEVEL_CRATEGEM, 40, true, -1},
        {"a short spline ends before the door's point", 0, 14, LEVEL_RED, 38, true, -1},
        {"the point's neighbour is past the end", 0, 14, LEVEL_RED, 39, true, -1},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        // A new fixture for every row resets the awards, so a refused row really finds entry 0
        // idle and not one left running by the row before.
        award_fixture_s f(60, r.points);
        if (!r.spline)
            SplTab[3].spl = nullptr;
        EXPECT_EQ(AddAward(r.hub, r.level, r.bits), r.point >= 0);
        if (r.point < 0) {
            EXPECT_EQ(i_award, 0);
            // A time of 1 or more marks an idle entry; a refused award must leave it so and must
            // not use up an index.
            EXPECT_GE(Award[0].time, 1.0f);
            continue;
        }
        EXPECT_EQ(Award[0].time, 0.0f);
        EXPECT_EQ(Award[0].held, 1);
        EXPECT_EQ(Award[0].target.x, (float)r.point);
        // Neighbouring points differ by (1, 0, 2), so the yaw is the angle of x 1 over z 2 at
        // every point.
        EXPECT_EQ(Award[0].yaw, (uint16_t)KaAtan2D(1.0f, 2.0f)) << "facing the next point";
        EXPECT_EQ(Award[0].level, r.level);
    }
}

// Follows one award through its stages: held between the player's hands, released, flying, landed.
// It runs at both rates because the flight is measured in seconds, so the number of ticks must
// change with the rate.
TEST(Award, APrizeIsHeldUpThenFliesForASecondAndOnlyThenCounts)
{
    for (int hz : {60, 50}) {
        SCOPED_TRACE(hz);
        award_fixture_s f(hz);
        kamtx_s loc[16] = {};
        // Elements 12 and 13 of a matrix are its x and y translation. The hands are at x 0 and 4,
        // so the prize belongs at x 2; their heights 1 and 2 average 1.5, so the expected start
        // height of 2 is not the plain midpoint.
        loc[7].m[13] = 1.0f;
        loc[8].m[13] = 2.0f;
        loc[8].m[12] = 4.0f;
        player->obj.pLOCATOR = loc;
        // Two bits are new but an award is added for the crystal alone, so the gold bit must still
        // be waiting after the crystal has landed.
        new_lev_flags = LEVEL_CRYSTAL | LEVEL_GOLD;
        ASSERT_TRUE(AddAward(0, 11, LEVEL_CRYSTAL));
        // Before the release time, so this update may move the prize with the hands but must not
        // start the flight, its sound or its debris.
        player->obj.anim.time = 15.0f;
        UpdateAwards();
        EXPECT_EQ(Award[0].held, 1);
        EXPECT_FLOAT_EQ(Award[0].pos.x, 2.0f) << "between the hands";
        EXPECT_FLOAT_EQ(Award[0].from.y, 2.0f);
        EXPECT_TRUE(world_calls.empty());
        player->obj.anim.time = 20.0f;
        UpdateAwards();
        EXPECT_EQ(Award[0].held, 0);
        EXPECT_EQ(world_calls, (lines{"GameSfx 38", "AddGameDebris 161"}));
        // Drops the release calls, so that the check after the landing sees just what the landing
        // itself adds.
        world_calls.clear();
        int ticks = 0;
        // The limit of 200 ticks ends the test if the time never advances; a flight of one second
        // needs about 60.
        while (Award[0].time < 1.0f && ticks < 200) {
            // Checked before the update, so it covers each tick up to the one on which the prize
            // lands.
            EXPECT_EQ(Game.level[11].flags, 0) << "not before it lands";
            EXPECT_EQ(new_lev_flags, LEVEL_CRYSTAL | LEVEL_GOLD);
            UpdateAwards();
            ticks++;
        }
        EXPECT_GE((float)ticks / (float)hz, 1.0f);
        // Allows one tick of rounding: 51 ticks at 50 Hz are 1.02 s, and 61 ticks at 60 Hz are
        // about 1.017 s.
        EXPECT_LE((float)ticks / (float)hz, 1.02f);
        EXPECT_EQ(Game.level[11].flags, LEVEL_CRYSTAL);
        // Landing moves the award's own bit from the new flags to the level's flags and leaves the
        // other bit alone.
        EXPECT_EQ(new_lev_flags, LEVEL_GOLD);
        EXPECT_EQ(Game.crystals, 1) << "the totals are recounted";
        EXPECT_EQ(world_calls, (lines{"AddGameDebris 161"}));
        // Idle again: further ticks change nothing.
        UpdateAwards();
        EXPECT_EQ(Award[0].time, 1.0f);
    }
}

// There are three entries, used in turn. The awards fill 0, 1, 2 and then 0 again, so the red gem
// replaces the sapphire relic although that one has not finished, and the next index is 1.
TEST(Award, AFourthAwardTakesTheFirstsEntry)
{
    award_fixture_s f;
    for (int bits : {LEVEL_SAPPHIRE, LEVEL_GOLD, LEVEL_CRYSTAL, LEVEL_RED})
        ASSERT_TRUE(AddAward(0, 10, bits));
    EXPECT_EQ(Award[0].bits, LEVEL_RED);
    EXPECT_EQ(Award[1].bits, LEVEL_GOLD);
    EXPECT_EQ(i_award, 1);
}

// Ticks until the explosion has stopped growing.
int grow(kaboom_s *k)
{
    // The limit keeps a blast that never ages from hanging the test. The longest one grown here,
    // the chain blast of 3.3333 s, needs about 200 ticks at 60 Hz.
    int ticks = 0;
    while (k->time < k->duration && ticks < 1000) {
        UpdateKabooms();
        ticks++;
    }
    return ticks;
}

TEST(Kaboom, ExplosionsGrowToTheirSizeInTheirTime)
{
    // The camera shake, with the player 5 units from the explosion: a shake
    // at the centre fades to half.
    struct row_s {
        int type;
        // A given end of 0 leaves the type its own size. A given size also stretches the time, so
        // the speed stays the same: the big blast reaches 3 in 0.4 s and 6 in 0.8 s, both 7.5
        // units per second.
        float end_given, end, seconds;
        float shake;
        lines calls;
    } rows[] = {
        {KABOOM_RED, 0.0f, 1.25f, 0.4167f, 0.0f, {}},
        {KABOOM_SPIN, 0.0f, 1.25f, 0.4167f, 0.2f, {}},
        {KABOOM_SLAM, 0.0f, 1.75f, 0.4167f, 0.4f, {}},
        {KABOOM_BIG, 0.0f, 3.0f, 0.4f, 0.15f, {}},
        {KABOOM_BIG, 6.0f, 6.0f, 0.8f, 0.15f, {}},
        {KABOOM_CHAIN, 0.0f, 50.0f, 3.3333f, 0.0f, {}},
        {KABOOM_TNT, 0.0f, 1.0f, 0.333f, 0.15f, {"GameSfx 59"}},
        {KABOOM_FRUIT, 0.0f, 1.0f, 0.333f, 0.15f, {}},
    };
    for (int hz : {60, 50})
        for (const row_s &r : rows) {
            SCOPED_TRACE(testing::Message() << "type " << r.type << " at " << hz);
            award_fixture_s f(hz);
            kavec_s at = {0.0f, 0.0f, 0.0f};
            kavec_s was = player->obj.pos;
            // The offsets 3 and 4 make the distance exactly 5. The player is moved back right
            // after the call, so the shake has to be worked out when the explosion is added.
            player->obj.pos = {3.0f, 0.0f, 4.0f};
            // The fixture does not reset the camera, so a shake left by the previous row has to be
            // cleared here.
            GameCam.judder = 0.0f;
            AddKaboom(r.type, &at, r.end_given);
            player->obj.pos = was;
            // Compared before the blast grows, so these are the calls made by adding it.
            EXPECT_EQ(world_calls, r.calls);
            EXPECT_NEAR(GameCam.judder, r.shake, 1e-6);
            kaboom_s *k = &Kaboom[0];
            int ticks = grow(k);
            // The duration is rarely a whole number of ticks: 0.333 s at 50 Hz is 16.65, so growth
            // ends on tick 17, at 0.34 s.
            EXPECT_NEAR((float)ticks / (float)hz, r.seconds, 1.0f / (float)hz + 1e-3f) << "within a tick";
            // The radius must end exactly at its size even when the last tick runs past the
            // duration, so the overshoot may not make the blast larger.
            EXPECT_FLOAT_EQ(KaboomRadius(k), r.end);
        }
}

TEST(Kaboom, AnIdleChainNeverAgesAndAnUnknownTypeStartsNothing)
{
    award_fixture_s f;
    kavec_s at = {1.0f, 2.0f, 3.0f};
    AddKaboom(KABOOM_CHAIN_IDLE, &at, 0.0f);
    // A hundred ticks would be far more than enough for most blasts to finish, so a time still at
    // 0 shows that the idle chain does not age at all.
    for (int t = 0; t < 100; t++)
        UpdateKabooms();
    EXPECT_EQ(Kaboom[0].time, 0.0f);
    for (int type : {0, 3, 24, 512, 0x8000}) {
        AddKaboom(type, &at, 0.0f);
        // The idle chain took entry 0, so the next index is 1; a refused type must not use up an
        // entry.
        EXPECT_EQ(i_kaboom, 1) << type;
    }
    ResetKabooms();
    EXPECT_EQ(Kaboom[0].duration, 0.0f);
}

TEST(Kaboom, TheSeventyThirdOverwritesTheFirst)
{
    award_fixture_s f;
    // Adds one more than the table holds. Each x is the number of the add, so entry 0 ends up with
    // x equal to KABOOMS while entry 1 still has its own 1, and the next index is 1.
    for (int i = 0; i <= KABOOMS; i++) {
        kavec_s at = {(float)i, 0.0f, 0.0f};
        AddKaboom(KABOOM_RED, &at, 0.0f);
    }
    EXPECT_EQ(Kaboom[0].pos.x, (float)KABOOMS);
    EXPECT_EQ(Kaboom[1].pos.x, 1.0f);
    EXPECT_EQ(i_kaboom, 1);
}

TEST(Kaboom, WhatAnExplosionReachesAndWhatItDoesToIt)
{
    // What the blast leaves: the body's death (the player's through his
    // guarded kill, an item picked up, anything else launched away from the
    // blast and flown off), or only the immune body's hit mark.
    struct row_s {
        const char *what;
        int type;
        // In these rows 0x1 marks the player, 0x4 a creature, 0x10 an item and 0x8 a body that
        // blasts spare; 0x40000 added to a creature makes it immune. A body with no flags is a
        // plain object.
        uint32_t flags;
        // Consulted here for creatures hit by a spin: bit 4 lets the spin kill, while 8 alone does
        // not.
        uint16_t vulnerable;
        // The big blast ends at radius 3, so 2.5 is reached and 3.5 is not, even for a body of
        // size 1.
        float distance;
        int dead;
        bool launched;
        int hit;
    } rows[] = {
        {"the player, by a big blast", KABOOM_BIG, 0x1, 0, 1.0f, 1, false, 0},
        {"the player, by his own spin", KABOOM_SPIN, 0x1, 0, 0.5f, 0, false, 0},
        {"the player, by his own slam", KABOOM_SLAM, 0x1, 0, 0.5f, 0, false, 0},
        {"the player, by a TNT crate", KABOOM_TNT, 0x1, 0, 0.5f, 0, false, 0},
        {"a creature, by a red blast", KABOOM_RED, 0x4, 0, 0.5f, 1, true, 0},
        {"a creature, by a big blast", KABOOM_BIG, 0x4, 0, 1.0f, 0, false, 0},
        {"a creature not open to spins", KABOOM_SPIN, 0x4, 8, 0.5f, 0, false, 0},
        {"a creature open to spins", KABOOM_SPIN, 0x4, 4, 0.5f, 1, true, 0},
        {"an immune creature", KABOOM_RED, 0x40004, 0, 0.5f, 0, false, 1},
        {"an item, by a spin", KABOOM_SPIN, 0x10, 0, 0.5f, 1, false, 0},
        {"an item, by a red blast", KABOOM_RED, 0x10, 0, 0.5f, 0, false, 0},
        {"a safe item", KABOOM_SLAM, 0x18, 0, 0.5f, 0, false, 0},
        {"a safe object", KABOOM_RED, 0x8, 0, 0.5f, 0, false, 0},
        {"an object, by a big blast", KABOOM_BIG, 0x0, 0, 2.5f, 1, true, 0},
        {"out of reach", KABOOM_BIG, 0x0, 0, 3.5f, 0, false, 0},
        {"a chain blast spares bodies", KABOOM_CHAIN, 0x0, 0, 0.5f, 0, false, 0},
    };
    for (int hz : {60, 50})
        for (const row_s &r : rows) {
            SCOPED_TRACE(testing::Message() << r.what << " at " << hz);
            award_fixture_s f(hz);
            // The fixture leaves these two alone, so every row sets them for itself.
            new_mode = new_level = -1;
            obj_s body{};
            body.flags = r.flags;
            body.vulnerable = r.vulnerable;
            // The body spans y -0.5 to 0.5, which puts its centre level with the blast. It lies on
            // the positive x side, so being thrown away from the blast means a positive x
            // momentum.
            body.pos = {r.distance, -0.5f, 0.0f};
            body.size = body.scale = 1.0f;
            body.objtop = 1.0f; // its centre at the blast's height
            body.character = 50;
            // Must match the index in pObj where the body is placed.
            body.slot = 7;
            pObj[7] = &body;
            kavec_s at = {0.0f, 0.0f, 0.0f};
            AddKaboom(r.type, &at, 0.0f);
            // Reach is tested with the radius from before the tick's growth, which is still 0 on
            // the first update, so even the nearest body is untouched.
            UpdateKabooms();
            EXPECT_EQ(body.dead, 0) << "nothing is reached before the blast grows";
            grow(&Kaboom[0]);
            EXPECT_EQ(body.dead, r.dead);
            // The body starts with no momentum, so a row that expects no launch also fails if the
            // blast gives it a push without killing it.
            EXPECT_EQ(body.mom.x > 0.0f, r.launched) << "away from the blast";
            EXPECT_EQ(body.hit, r.hit);
            // The body lives just for this pass of the loop, so its pointer must not stay in the
            // table.
            pObj[7] = nullptr;
        }
}

TEST(Kaboom, DeadOrHiddenBodiesAreNotReached)
{
    const struct {
        const char *what;
        // A pointer to a member, so both rows run the same code and differ only in which flag of
        // the body is set.
        uint8_t obj_s::*field;
    } rows[] = {{"dead", &obj_s::dead}, {"hidden", &obj_s::hidden}};
    for (const auto &r : rows) {
        award_fixture_s f;
        obj_s body{};
        // Well inside the final radius of 3, so distance cannot be the reason why the body is
        // spared.
        body.pos = {0.2f, 0.0f, 0.0f};
        body.*r.field = 1;
        pObj[0] = &body;
        kavec_s at = {0.0f, 0.0f, 0.0f};
        AddKaboom(KABOOM_BIG, &at, 0.0f);
        // Removes what adding the blast may have logged. The test then relies on the calls,
        // because a body that is already dead cannot show a second death in its own flag.
        world_calls.clear();
        grow(&Kaboom[0]);
        EXPECT_TRUE(world_calls.empty()) << r.what;
    }
}

// A spin or slam takes a fruit that is present and sends it to the counter if the player is alive;
// big and TNT blasts set present and hopping fruit flying instead. The remaining rows are the
// cases in which a fruit keeps its state.
TEST(Kaboom, ThePlayersOwnBlastsCollectFruitOthersKnockThemAway)
{
    struct row_s {
        const char *what;
        int type;
        int state;         // the fruit's before the blast
        float distance;    // from the blast's centre
        bool trial, dead;  // a time trial runs; the player is dead
        int after;         // the fruit's state after
        bool queued;       // a screen fruit flies to the counter
    } rows[] = {
        {"a spin collects a fruit", KABOOM_SPIN, GROBO_PRESENT, 0.5f, false, false, GROBO_GONE, true},
        {"a slam collects a fruit", KABOOM_SLAM, GROBO_PRESENT, 1.0f, false, false, GROBO_GONE, true},
        {"a dead player's slam collects nothing for the counter", KABOOM_SLAM, GROBO_PRESENT, 1.0f, false, true,
         GROBO_GONE, false},
        {"his attacks spare a fruit still hopping", KABOOM_SPIN, GROBO_APPEARING, 0.5f, false, false,
         GROBO_APPEARING, false},
        {"a big blast knocks a fruit away", KABOOM_BIG, GROBO_PRESENT, 2.5f, false, false, GROBO_FLYING, false},
        {"a big blast knocks a hopping fruit away", KABOOM_BIG, GROBO_APPEARING, 2.5f, false, false,
         GROBO_FLYING, false},
        {"a TNT crate knocks a fruit away", KABOOM_TNT, GROBO_PRESENT, 0.5f, false, false, GROBO_FLYING, false},
        {"out of reach", KABOOM_BIG, GROBO_PRESENT, 3.5f, false, false, GROBO_PRESENT, false},
        {"a chain blast leaves fruit alone", KABOOM_CHAIN, GROBO_PRESENT, 0.5f, false, false, GROBO_PRESENT, false},
        {"no fruit are touched in a time trial", KABOOM_BIG, GROBO_PRESENT, 0.5f, true, false, GROBO_PRESENT,
         false},
        {"a flying fruit flies on", KABOOM_BIG, GROBO_FLYING, 0.5f, false, false, GROBO_FLYING, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        award_fixture_s f;
        // The fixture does not clear the fruit tables. Left as they were, fruit from an earlier
        // row could be collected too and fill the first screen entry.
        memset(Grobo, 0, sizeof Grobo);
        memset(NewGrobo, 0, sizeof NewGrobo);
        i_newgrobo = 0;
        TimeTrial = r.trial;
        if (r.dead)
            player->obj.dead = 1;
        // Not the first entry, so the blast has to search the table to find it.
        grobo_s &g = Grobo[5];
        g.state = (uint8_t)r.state;
        // The fruit is straight above the blast, so its height is its distance, and the screen
        // fruit can be checked against that same height.
        g.cur = {0.0f, r.distance, 0.0f};
        g.duration = 100.0f;
        kavec_s at = {0.0f, 0.0f, 0.0f};
        AddKaboom(r.type, &at, 0.0f);
        grow(&Kaboom[0]);
        // Put back by hand, since neither the fixture's constructor nor its destructor touches it
        // and a trial left running would change later tests.
        TimeTrial = 0;
        EXPECT_EQ(g.state, r.after);
        EXPECT_EQ(NewGrobo[0].active, r.queued);
        if (r.queued) {
            EXPECT_EQ(NewGrobo[0].count, 1);
            EXPECT_EQ(NewGrobo[0].pos.y, r.distance);
        }
    }
}

// What the crate doubles answer, and the state change the crate unit would
// make: a started animation runs, a broken crate is gone.
struct crate_answers_s {
    int anim;   // NewCrateAnimation: 1 started, 0 the kind has none
    int breaks; // CrateOff: 1 broke
} crate_answers;

// Stands in for the crate code: it is handed the name of the called function and its two numbers,
// the first being the crate's index. It sets the value the call will return; for other names the
// previous answer stays.
void crate_hook(const char *name, int a, int b)
{
    if (!strcmp(name, "NewCrateAnimation")) {
        world_answer = crate_answers.anim;
        // Recording the animation lets later ticks see that it is running; otherwise a blast would
        // keep starting it.
        if (crate_answers.anim)
            Crate[a].anim = (int16_t)b;
    } else if (!strcmp(name, "CrateOff")) {
        world_answer = crate_answers.breaks;
        // A crate switched off is skipped by the following ticks. Without this the blast would
        // break it again on every tick and the check that it breaks once would fail.
        if (crate_answers.breaks)
            Crate[a].on = 0;
    }
}

// The level's crates cleared; a group holds the crates first..first+count-1
// inside a box around the origin.
struct crate_fixture_s : award_fixture_s {
    // Saved before the constructor installs its own hook, so the destructor can give back the one
    // that was there.
    void (*hook)(const char *, int, int) = world_hook;
    crate_fixture_s()
    {
        memset(Crate, 0, sizeof Crate);
        memset(CrateGroup, 0, sizeof CrateGroup);
        CRATEGROUPCOUNT = 0;
        temp_pCrate = nullptr;
        temp_pGroup = nullptr;
        // The default suits plain crates: no animation to start, and they break when told to.
        crate_answers = {0, 1};
        world_hook = crate_hook;
    }
    // Runs before the base destructor and takes the hook and the temporary pointers away, so later
    // tests do not meet crate answers or a stale crate.
    ~crate_fixture_s()
    {
        world_hook = hook;
        CRATEGROUPCOUNT = 0;
        temp_pCrate = nullptr;
        temp_pGroup = nullptr;
    }
    static crategroup_s *group(int i, int first, int count, float lo, float hi)
    {
        crategroup_s *g = &CrateGroup[i];
        g->first = (int16_t)first;
        g->count = (int16_t)count;
        g->min = {lo, lo, lo};
        g->max = {hi, hi, hi};
        // The count only ever grows here, so groups can be added in any order. A test that wants a
        // group left out has to lower the count afterwards.
        if (CRATEGROUPCOUNT <= i)
            CRATEGROUPCOUNT = i + 1;
        return g;
    }
    // A present crate whose centre (a quarter unit above its bottom face) is
    // distance units above the origin.
    static cratecube_s *crate(int i, int type, float distance)
    {
        cratecube_s *c = &Crate[i];
        c->on = 1;
        c->type[0] = (uint8_t)type;
        // Without further layers the crate cannot turn into anything; a test that needs a chain
        // fills in layer 2 afterwards.
        c->type[1] = c->type[2] = c->type[3] = CRATE_NOTYPE;
        // -1 means that no change of type has been asked for, so a later value of 0 or more shows
        // that the blast asked for one.
        c->newtype = c->showtype = -1;
        c->itrigger = -1;
        c->anim = -1;
        c->seq = (int16_t)i;
        // For a distance of 0.5 the bottom is at 0.25, and the centre a quarter unit higher is at
        // 0.5.
        c->pos = {0.0f, distance - 0.25f, 0.0f};
        return c;
    }
};

// The first calls made, or all of them when none are expected.
lines first_calls(size_t n)
{
    // With nothing expected, the whole log is compared with an empty list, so even a single
    // unwanted call fails the row.
    if (n == 0)
        return world_calls;
    // The log may be shorter than expected, and reading past its end has to be avoided; the
    // comparison then fails in the normal way.
    return lines(world_calls.begin(), world_calls.begin() + std::min(world_calls.size(), n));
}

// Whether any of the calls was to the named function.
bool called(const lines &calls, const std::string &name)
{
    // The space after the name is part of the match, so a longer function name that merely begins
    // the same does not count.
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string &c) { return c.compare(0, name.size() + 1, name + " ") == 0; });
}

TEST(Kaboom, WhatAnExplosionDoesToTheCratesItReaches)
{
    // Crate 9 is the one that fired the chain blast. It is outside the group, which holds crate 0
    // alone, so the blast never acts on it.
    enum { NONE = CRATE_NOTYPE, CHAIN_CRATE = 9 };
    struct row_s {
        const char *what;
        int blast;
        int type;          // the crate's base type
        int chain;         // its third layer: what it turns into
        // A chain blast changes a wireframe only if this number is the firing crate's: 9 matches,
        // 8 and -1 do not.
        int trigger;       // the crate that triggers it
        // The limits are tight on purpose: 3.01 against the big blast's 3 and 50.5 against the
        // chain blast's 50. The reinforced crate at 4 is well beyond the red blast's 1.25 and is
        // knocked all the same.
        float distance;    // its centre from the blast's
        int anim;          // its running animation, -1 none
        crate_answers_s answers;
        // The first number is the crate's index. The second number given to CrateOff depends on
        // the blast: 1 for red, 4 for a spin, 16 for a big one.
        lines calls;
        int newtype, appeared;
    } rows[] = {
        {"a spin breaks a crate and the stack on it hops", KABOOM_SPIN, 1, NONE, -1, 0.5f, -1, {0, 1},
         {"CrateOff 0 4", "HopCratesAbove 0 54"}, -1, 0},
        {"a red blast breaks a crate", KABOOM_RED, 1, NONE, -1, 0.5f, -1, {0, 1},
         {"CrateOff 0 1", "HopCratesAbove 0 54"}, -1, 0},
        {"a crate that cannot break does not make the stack hop", KABOOM_BIG, 15, NONE, -1, 1.0f, -1, {0, 0},
         {"CrateOff 0 16"}, -1, 0},
        {"just out of reach", KABOOM_BIG, 1, NONE, -1, 3.01f, -1, {0, 1}, {}, -1, 0},
        {"a wireframe crate is not there to break", KABOOM_BIG, 0, 1, -1, 0.5f, -1, {0, 1}, {}, -1, 0},
        {"a red blast knocks a reinforced crate wherever it stands", KABOOM_RED, 19, NONE, -1, 4.0f, -1, {0, 1},
         {"NewCrateAnimation 0 88", "GameSfx 57"}, -1, 0},
        {"a chain blast knocks a reinforced crate", KABOOM_CHAIN, 19, NONE, -1, 4.0f, -1, {0, 1},
         {"NewCrateAnimation 0 88", "GameSfx 57"}, -1, 0},
        {"a spin breaks a reinforced crate", KABOOM_SPIN, 19, NONE, -1, 0.5f, -1, {0, 1},
         {"CrateOff 0 4", "HopCratesAbove 0 54"}, -1, 0},
        {"a slam must reach a reinforced crate", KABOOM_SLAM, 19, NONE, -1, 4.0f, -1, {0, 1}, {}, -1, 0},
        {"a nitro switch plays its firing animation", KABOOM_BIG, 17, NONE, -1, 1.0f, -1, {1, 1},
         {"NewCrateAnimation 0 53"}, -1, 0},
        {"a nitro switch without one fires at once", KABOOM_BIG, 17, NONE, -1, 1.0f, -1, {0, 1},
         {"NewCrateAnimation 0 53", "DestroyAllNitroCrates 0 0"}, -1, 0},
        {"a nitro switch already firing is left to it", KABOOM_BIG, 17, NONE, -1, 1.0f, 53, {0, 1}, {}, -1, 0},
        {"an exclamation crate plays its firing animation", KABOOM_SPIN, 14, NONE, -1, 0.5f, -1, {1, 1},
         {"NewCrateAnimation 0 53"}, -1, 0},
        {"an exclamation crate without one fires at once", KABOOM_SPIN, 14, NONE, -1, 0.5f, -1, {0, 1},
         {"NewCrateAnimation 0 53", "StartExclamationCrateSequence 0 0"}, -1, 0},
        {"a chain blast turns its crate's wireframe solid", KABOOM_CHAIN, 0, 1, CHAIN_CRATE, 20.0f, -1, {0, 1},
         {}, 1, 1},
        {"a mask crate that turns solid starts idling", KABOOM_CHAIN, 0, 3, CHAIN_CRATE, 20.0f, -1, {1, 1},
         {"NewCrateAnimation 0 34"}, 3, 1},
        {"a wireframe that turns into nothing is not marked", KABOOM_CHAIN, 0, 0, CHAIN_CRATE, 0.5f, -1, {0, 1},
         {}, 0, 0},
        {"another crate's wireframe stays", KABOOM_CHAIN, 0, 1, CHAIN_CRATE - 1, 0.5f, -1, {0, 1}, {}, -1, 0},
        {"a wireframe with nothing to become stays", KABOOM_CHAIN, 0, NONE, CHAIN_CRATE, 0.5f, -1, {0, 1}, {}, -1,
         0},
        {"a chain blast breaks no crate", KABOOM_CHAIN, 1, NONE, -1, 0.5f, -1, {0, 1}, {}, -1, 0},
        {"a chain blast must reach the wireframe", KABOOM_CHAIN, 0, 1, CHAIN_CRATE, 50.5f, -1, {0, 1}, {}, -1, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        crate_fixture_s f;
        // The box is wide and surrounds the blast, so the group is always reached and the outcome
        // depends on the crate itself.
        f.group(0, 0, 1, -60.0f, 60.0f);
        cratecube_s *c = f.crate(0, r.type, r.distance);
        c->type[2] = (uint8_t)r.chain;
        c->itrigger = (int16_t)r.trigger;
        c->anim = (int16_t)r.anim;
        crate_answers = r.answers;
        // Has to be set before the blast is added, because that is when a chain blast notes which
        // crate fired it.
        temp_pCrate = &Crate[CHAIN_CRATE];
        Crate[CHAIN_CRATE].seq = CHAIN_CRATE;
        kavec_s at = {0.0f, 0.0f, 0.0f};
        AddKaboom(r.blast, &at, 0.0f);
        world_calls.clear();
        grow(&Kaboom[0]);
        EXPECT_EQ(first_calls(r.calls.size()), r.calls);
        // The blast meets the crate again on later ticks, so only the first
        // calls are compared; the stack must not hop on any of them unless
        // the crate broke.
        EXPECT_EQ(called(world_calls, "HopCratesAbove"), called(r.calls, "HopCratesAbove"));
        EXPECT_EQ(c->newtype, r.newtype);
        EXPECT_EQ(c->appeared, r.appeared);
        // The hook switches the crate off once it breaks, so for a plain crate the complete log
        // must be no longer than the expected calls.
        if (r.type == 1 && !r.calls.empty()) {
            EXPECT_EQ(world_calls.size(), r.calls.size()) << "a broken crate is broken once";
        }
    }
}

// Crates 0, 3 and 7 are present but belong to no group, 2 is switched off, 5 lies in a box out of
// reach and 6 in a group past the count. That leaves 1 and 4 to be broken.
TEST(Kaboom, OnlyTheLiveCratesOfTheGroupsTheGrowingBlastReaches)
{
    crate_fixture_s f;
    // Every crate sits at the blast's centre: only the group walk decides.
    for (int i = 0; i < 8; i++)
        f.crate(i, 1, 0.0f);
    f.group(0, 1, 2, -1.0f, 1.0f);  // crates 1 and 2
    // The nearest corner of this box, at 2.5 on every axis, is about 4.33 from the centre, more
    // than the blast's final 3. It is still reached, so the box is tested axis by axis and not by
    // true distance.
    f.group(1, 4, 1, 2.5f, 4.0f);   // crate 4, reached once the radius is 2.5
    f.group(2, 5, 1, 3.5f, 4.0f);   // never reached: the radius ends at 3
    f.group(3, 6, 1, -1.0f, 1.0f);  // beyond the group count
    // Adding group 3 raised the count to 4; lowering it leaves that group filled in but outside
    // the walk.
    CRATEGROUPCOUNT = 3;
    Crate[2].on = 0;
    kavec_s at = {0.0f, 0.0f, 0.0f};
    AddKaboom(KABOOM_BIG, &at, 0.0f);
    world_calls.clear();
    float reached = -1.0f;
    while (Kaboom[0].time < Kaboom[0].duration) {
        // Read before the update, because the update tests its reach with the radius it starts
        // from.
        float r = KaboomRadius(&Kaboom[0]);
        UpdateKabooms();
        if (reached < 0.0f && std::count(world_calls.begin(), world_calls.end(), "CrateOff 4 16"))
            reached = r;
    }
    // The order matters too: group 0 is reached at once, group 1 only near the end, and both
    // crates break a single time.
    EXPECT_EQ(world_calls, (lines{"CrateOff 1 16", "HopCratesAbove 1 54", "CrateOff 4 16", "HopCratesAbove 4 54"}));
    EXPECT_GE(reached, 2.5f);
    // The big blast grows 3 units in 0.4 s, or 7.5 per second. That is 0.125 per tick at the 60 Hz
    // used here, inside the 0.15 allowed.
    EXPECT_LT(reached, 2.5f + 7.5f / 50.0f) << "within a tick of the box";
}

TEST(Kaboom, AChainBlastNamesTheCrateThatFiredItAndFacesItsGroup)
{
    crate_fixture_s f;
    Crate[7].seq = 7;
    CrateGroup[2].angle = 0x4000;
    // Both pointers stay set for all three types, so the big blast's -1 and 0 show that it is the
    // type that decides whether they are used.
    temp_pCrate = &Crate[7];
    temp_pGroup = &CrateGroup[2];
    kavec_s at = {0.0f, 0.0f, 0.0f};
    for (int type : {KABOOM_CHAIN, KABOOM_CHAIN_IDLE, KABOOM_BIG}) {
        SCOPED_TRACE(type);
        // Makes every blast land in entry 0, the one checked below, with nothing left of the type
        // before it.
        ResetKabooms();
        AddKaboom(type, &at, 0.0f);
        bool chain = type != KABOOM_BIG;
        EXPECT_EQ(Kaboom[0].crate_id, chain ? 7 : -1);
        EXPECT_EQ(Kaboom[0].angle, chain ? 0x4000 : 0);
    }
}

} // namespace
