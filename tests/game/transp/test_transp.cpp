// Transporters and the level finish on the stepped clock at 50 and 60 Hz:
// trip lengths, the lock after an arrival, the death route's wire platform,
// what a finish earns and what comes after it, and the checkpoint test.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "game/cut.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/menu.h"
#include "game/transp.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "port/gameplay/game/om_hook_table.h"
#include "tests/game/main/world_fakes.h"
#include "tests/support/om_test_services.h"

namespace {

// A rail's type and its platform paths' lengths.
void rail_set(int rail, int type, float length)
{
    Rail[rail].type = (uint8_t)type;
    // Both directions get the same length, so a trip out and the trip back take equally long.
    Rail[rail].inplat_len = Rail[rail].outplat_len = length;
}

// Stands the player on the platform: on its top, having come down onto it,
// so that the collision test lands him there; with none, far from every
// platform.
void stand(obj_s *plat)
{
    obj_s *p = &player->obj;
    // Clearing ground first lets a test tell afterwards whether a collision test has run: it reads
    // 3 once the player has been landed on a platform and stays 0 otherwise.
    p->ground = 0;
    if (!plat) {
        p->pos = p->oldpos = {1000.0f, 0.0f, 1000.0f};
        return;
    }
    // The player's height is the platform's top less his own scaled bottom; a negative objbot
    // lifts him. With a platform at y 2, a top offset of 0 and objbot -0.25 at scale 1, he stands
    // at 2.25. Set objbot and scale before calling this.
    p->pos = {plat->pos.x, plat->pos.y + plat->objtop * plat->scale - p->objbot * p->scale, plat->pos.z};
    p->oldpos = p->pos;
    // The last position lies 100 units above the new one, so the tick looks like a fall onto the
    // top and not like an approach from below or the side.
    p->oldpos.y += 100.0f;
    p->oldscale = p->scale;
}

// Compares whole recorded lines, arguments included, so "GameSfx 13" would not count a "GameSfx
// 130". Tests clear world_calls first when they want the calls of one stretch only.
int count(const char *call)
{
    return (int)std::count(world_calls.begin(), world_calls.end(), std::string(call));
}

// A level whose rails 5..7 have a ten-point platform path each (points
// along x) and whose transporter models are all present.
struct transp_fixture_s {
    // Member initialisers run before the constructor's body, so this holds the rate from before
    // the fixture set its own, and the destructor can put it back.
    int hz = om_hz;
    float pts[10][3];
    kagspline_s path{};
    kaspecial_s model{};
    explicit transp_fixture_s(int rate = 60)
    {
        setenv("OLMRAKE_STUBS", "continue", 1);
        // A new best time hands its long names over through the saves'
        // services.
        om_test_services_doubles();
        KaTrigInit();
        om_hz = rate;
        // The points run from x 0 to x 9 at height 2, which is where the tests' expected 9.0 for
        // the far end and 2.0 for the platform's height come from.
        for (int i = 0; i < 10; i++) {
            pts[i][0] = (float)i;
            pts[i][1] = 2.0f;
            pts[i][2] = 0.0f;
        }
        path.len = 10;
        // The stride is three 4-byte floats. The path points into this object's own pts, so a
        // fixture must not be copied or moved while the rails refer to it.
        path.ptsize = 12;
        path.pts = (char *)pts;
        for (rail_s &r : Rail)
            r = rail_s{};
        for (int i = 0; i < MAIN_RAILS; i++)
            rail_set(i, 255, 0.0f);
        // The routes get rail types 1 for the bonus, 2 for death and 3 for the gem path. Their
        // length of 30 units gives a trip of 6 seconds.
        for (int i = RAIL_BONUS_ROUTE; i <= RAIL_GEM_ROUTE; i++) {
            rail_set(i, i == RAIL_GEM_ROUTE ? 3 : i == RAIL_BONUS_ROUTE ? 1 : 2, 30.0f);
            Rail[i].pINPLAT = Rail[i].pOUTPLAT = &path;
        }
        // All the transporter rows share the fixture's one model. The destructor has to unbind
        // them, or the global table would keep a pointer to a dead object.
        for (int row = OBJTAB_BONUS_PLAT; row <= OBJTAB_GEM_WIRE; row++)
            ObjTab[row].obj.special = &model;
        Level = 5;
        Hub = 1;
        Game = game_s{};
        TimeTrial = 0;
        VEHICLECONTROL = 0;
        LostLife = 0;
        Bonus = Death = GemPath = 0;
        // With the begun flags at 0 the first call of a route places its platform, so a test has
        // to make that call before it reads the platform's position.
        death_begun = gempath_begun = 0;
        gempath_open = 1;
        death_duration = gempath_duration = 0.0f;
        player->obj = obj_s{};
        PlrState = plr_state_s{};
        player->obj.scale = 1.0f;
        player->obj.radius = 0.5f;
        player->obj.objtop = 1.0f;
        player->obj.vehicle = -1;
        world_set_chase(-1);
        // This is a squared distance, large enough that no finish pad counts as reached until a
        // test lowers it.
        world_nearest_d2 = 1.0e12f;
        stand(nullptr);
        world_hook = [](const char *, int, int) {};
        world_calls.clear();
        // Both -1 values mean that nothing has been chosen yet; finish_ticks runs until one of
        // them changes.
        Cursor.menu = -1;
        new_level = -1;
        finish_frame = finish_frames = 0;
        in_finish_range = 0;
        new_lev_flags = 0;
        new_hub_flags = 0;
        plr_items = 0;
        boss_dead = 0;
        cutmovie = -1;
        DrevanlyFinished = DrevanlyPosition = 0;
        FlyingLevelCompleteTimer = 1.5f;
        // A hundred crates to break and none broken keeps the crate gem out of the finish tests. A
        // test that wants the gem sets the count to 0, which the zero broken crates then match.
        DESTRUCTIBLECRATECOUNT = 100;
        plr_crates.value = 0;
        TimeTrialTimer = gtimer_s{};
    }
    ~transp_fixture_s()
    {
        om_hz = hz;
        for (int row = OBJTAB_BONUS_PLAT; row <= OBJTAB_GEM_WIRE; row++)
            ObjTab[row].obj.special = nullptr;
        for (rail_s &r : Rail)
            r = rail_s{};
        world_hook = [](const char *, int, int) {};
        player->obj = obj_s{};
        PlrState = plr_state_s{};
        Level = 0;
        Hub = -1;
    }
};

// Ticks of the gem path until its state leaves s.
int ticks_while(int s, int limit = 2000)
{
    // The limit keeps a stuck state from hanging the run. The longest trip, 10 seconds at 60 Hz,
    // needs about 600 ticks, well below 2000. The call that changes the state is counted too.
    int n = 0;
    while (GemPath == s && n < limit) {
        GemPathTransporter(player);
        n++;
    }
    return n;
}

TEST(Transporter, ATripLastsAFifthOfASecondAUnitOfPathBetweenFiveAndTenSeconds)
{
    // A fifth of a second a unit, held between 5 and 10: 30 units give 6 s and 40 give 8 s, while
    // 80 would give 16 s and is cut to 10, and 10 would give 2 s and is raised to 5.
    struct {
        float length, seconds;
    } rows[] = {{30.0f, 6.0f}, {80.0f, 10.0f}, {10.0f, 5.0f}, {40.0f, 8.0f}};
    for (int hz : {60, 50})
        for (const auto &r : rows) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, " << r.length << " units");
            transp_fixture_s f(hz);
            rail_set(RAIL_GEM_ROUTE, 3, r.length);
            GemPathTransporter(player); // placed, locked while nobody stands on it
            stand(&gempath_obj);
            GemPathTransporter(player);
            ASSERT_EQ(GemPath, 1);
            EXPECT_EQ(gempath_duration, r.seconds);
            int travelled = ticks_while(1);
            // The time reaches the length on its last step; the arrival is the tick after.
            EXPECT_GE(travelled, (int)(r.seconds * (float)hz) + 1);
            // For 6 seconds at 60 Hz the window is 361 to 362 ticks: 360 steps of travel, the
            // arrival tick, and one tick to spare for the rounding of the summed time.
            EXPECT_LE(travelled, (int)(r.seconds * (float)hz) + 2);
            EXPECT_EQ(GemPath, 2);
            // A NaN compares unequal to itself, so this comparison of a value with itself fails
            // for a NaN and for nothing else.
            EXPECT_EQ(gempath_obj.mom.x, gempath_obj.mom.x); // never NaN
        }
}

TEST(Transporter, ThePlatformEasesToThePathsEndAndTheRiderArrivesOnItsTop)
{
    transp_fixture_s f;
    // This has to come before stand, which works the rider's height out from it.
    player->obj.objbot = -0.25f;
    GemPathTransporter(player);
    EXPECT_EQ(gempath_obj.pos.x, 0.0f);
    stand(&gempath_obj);
    GemPathTransporter(player);
    // Dropping the departure's calls leaves just those of the ride and the arrival to be counted
    // below.
    world_calls.clear();
    GameCam.blendduration = 0.0f;
    ticks_while(1);
    EXPECT_EQ(count("GameSfx 130"), 1) << "the arrival's cue";
    EXPECT_EQ(GameCam.blendduration, 1.0f) << "the camera blends over a second";
    EXPECT_EQ(GameCam.blendtime, 0.0f);
    // Ten per cent of the way a tick: near the end, short of it.
    EXPECT_GT(gempath_obj.pos.x, 8.5f);
    EXPECT_LE(gempath_obj.pos.x, 9.0f);
    EXPECT_EQ(player->obj.oldpos.y, 2.0f + 0.25f) << "platform top less the rider's bottom";
    EXPECT_EQ(player->obj.mom.y, 0.0f);
    // The ride keeps the rider on a shrinking leash: the last tick's is 0,
    // which pulls him onto the platform's centre before its step carries him.
    EXPECT_FLOAT_EQ(player->obj.pos.x, gempath_obj.pos.x + gempath_obj.mom.x);
    EXPECT_FLOAT_EQ(player->obj.pos.z, gempath_obj.pos.z + gempath_obj.mom.z);
}

// An arrival settles the platform and stands the rider on its top, his
// bottom on it, in this tick and the last.
TEST(Transporter, AFinishedTripSettlesThePlatformUnderItsRider)
{
    obj_s plat{}, rider{};
    plat.pos = {1.0f, 2.0f, 3.0f};
    // The platform starts with an old position and a speed that are both out of step with where it
    // is, so the zeros and matching positions below can come only from the settling.
    plat.oldpos = {0.5f, 1.0f, 3.0f};
    plat.mom = {0.5f, 1.0f, 0.0f};
    plat.objtop = 0.5f;
    plat.scale = 2.0f;
    rider.pos = {1.2f, 9.0f, 3.1f};
    rider.objbot = -0.25f;
    rider.scale = 2.0f;
    FinishTransporter(&plat, &rider);
    EXPECT_EQ(plat.oldpos.x, 1.0f);
    EXPECT_EQ(plat.oldpos.y, 2.0f);
    EXPECT_EQ(plat.mom.x, 0.0f);
    EXPECT_EQ(plat.mom.y, 0.0f);
    // The platform's top is 2 + 0.5 * 2 = 3, and the rider's bottom is 0.25 * 2 = 0.5 below his
    // origin, so he stands at 3.5. Both scales are 2 so that leaving either out would show.
    EXPECT_EQ(rider.pos.y, 3.5f);
    EXPECT_EQ(rider.oldpos.y, 3.5f);
    EXPECT_EQ(rider.pos.x, 1.2f) << "only the height moves";
}

TEST(Transporter, TheRiderIsHeldOnlyWhileThePlatformTravels)
{
    // The player's tick clears the hold before the transporters run.
    transp_fixture_s f;
    // Clearing the hold before each call means the returned value tells what this one tick did,
    // not what an earlier tick left behind.
    auto tick = [] {
        player->obj.invincible = 0;
        GemPathTransporter(player);
        return player->obj.invincible;
    };
    EXPECT_EQ(tick(), 0) << "placed";
    stand(&gempath_obj);
    EXPECT_EQ(tick(), 0) << "the departure tick";
    int held = 0, ticks = 0;
    while (GemPath == 1 && ticks < 2000) {
        held += tick();
        ticks++;
    }
    // The arrival tick enters the loop with the state still 1 but sets no hold, so it adds to
    // ticks and not to held: a trip of 362 ticks would hold for 361.
    EXPECT_EQ(held, ticks - 1) << "every travelling tick but the arrival";
    EXPECT_EQ(tick(), 0) << "arrived";
}

TEST(Transporter, AnArrivedPlatformWaitsUntilTheRiderHasSteppedOffOnce)
{
    transp_fixture_s f;
    GemPathTransporter(player);
    stand(&gempath_obj);
    GemPathTransporter(player);
    ticks_while(1);
    ASSERT_EQ(GemPath, 2);
    // Two hundred ticks are more than three seconds at 60 Hz, which shows that the lock does not
    // simply run out with time.
    for (int i = 0; i < 200; i++)
        GemPathTransporter(player);
    EXPECT_EQ(GemPath, 2) << "still standing: locked";
    stand(nullptr);
    // The lock opens in the transporter's own tick, so one call has to see the player off the
    // platform before he is put back on it.
    GemPathTransporter(player);
    EXPECT_EQ(GemPath, 2);
    stand(&gempath_obj);
    GemPathTransporter(player);
    EXPECT_EQ(GemPath, 3) << "stepped off and on again: back";
    ticks_while(3);
    EXPECT_EQ(GemPath, 0);
    EXPECT_LT(gempath_obj.pos.x, 0.5f) << "home at the path's start";
    for (int i = 0; i < 10; i++)
        GemPathTransporter(player);
    EXPECT_EQ(GemPath, 0) << "locked again after the return";
}

TEST(Transporter, AClosedGemPathOrARouteWithoutItsModelCarriesNobody)
{
    struct {
        const char *what;
        int open;
        int gem_solid, gem_wire; // models present
        int chase, trial, vehicle_control, vehicle;
        int state, calls;
    } rows[] = {
        {"open", 1, 1, 1, -1, 0, 0, -1, 1, 1},
        {"closed: no collision test at all", 0, 1, 1, -1, 0, 0, -1, 0, 0},
        {"open without its solid model", 1, 0, 1, -1, 0, 0, -1, 0, 0},
        {"closed with only the solid model", 0, 1, 0, -1, 0, 0, -1, 0, 0},
        {"a chase runs", 1, 1, 1, 0, 0, 0, -1, 0, 0},
        {"a time trial", 1, 1, 1, -1, 1, 0, -1, 0, 0},
        {"riding a vehicle", 1, 1, 1, -1, 0, 1, 32, 0, 0},
        {"riding the on-foot vehicle", 1, 1, 1, -1, 0, 1, 68, 1, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        transp_fixture_s f;
        gempath_open = r.open;
        ObjTab[OBJTAB_GEM_SOLID].obj.special = r.gem_solid ? &f.model : nullptr;
        ObjTab[OBJTAB_GEM_WIRE].obj.special = r.gem_wire ? &f.model : nullptr;
        world_set_chase(r.chase);
        TimeTrial = r.trial;
        VEHICLECONTROL = r.vehicle_control;
        player->obj.vehicle = (int16_t)r.vehicle;
        // Marking the platform as placed and unlocked skips the usual first call, so the single
        // call below decides alone whether the route departs.
        gempath_begun = 1;
        gempath_lock = 0;
        gempath_duration = 6.0f;
        stand(&gempath_obj);
        GemPathTransporter(player);
        EXPECT_EQ(GemPath, r.state);
        // The stand helper set ground to 0, so a 3 here shows that the collision test ran and
        // landed the player. The rows that must not carry expect it never to have happened.
        EXPECT_EQ(player->obj.ground == 3, r.calls != 0) << "stood on by the collision test";
    }
}

TEST(Transporter, ALostLifeLeavesTheDeathRoutesWirePlatformThatOnlyBringsBack)
{
    transp_fixture_s f;
    LostLife = 1;
    ObjTab[OBJTAB_DEATH_WIRE].obj.special = nullptr;
    DeathTransporter(player);
    EXPECT_EQ(death_begun, 0) << "only the solid model: nothing placed";
    ObjTab[OBJTAB_DEATH_WIRE].obj.special = &f.model;
    stand(&death_obj);
    for (int i = 0; i < 5; i++)
        DeathTransporter(player);
    EXPECT_EQ(death_begun, 1);
    EXPECT_EQ(Death, 0) << "the wire platform does not carry";
    EXPECT_EQ(player->obj.ground, 0) << "no collision test";
    // At the far end the way back works regardless.
    Death = 2;
    // The player has not stepped off since the state was set by hand, so the lock is opened by
    // hand as well; otherwise the way back could be held shut by it.
    death_lock = 0;
    DeathTransporter(player);
    EXPECT_EQ(Death, 3);
    EXPECT_EQ(death_duration, 6.0f);
}

TEST(Transporter, TheHubsDeathRouteArrivalHasATripBack)
{
    // The hub's arrival sets the platform at the far end with its splines;
    // the way back takes the path's own length, never a trip of none.
    transp_fixture_s f;
    Level = LID_HUB;
    Game.hub[5].flags = HUB_OPEN;
    Death = 2;
    death_begun = 1;
    death_pPLAT = &f.path;
    // A leftover length of zero is what the departure must replace with the path's own, 30 units
    // at a fifth of a second each, giving 6 seconds.
    death_duration = 0.0f;
    death_lock = 0;
    stand(&death_obj);
    DeathTransporter(player);
    EXPECT_EQ(Death, 3);
    EXPECT_EQ(death_duration, 6.0f);
    EXPECT_EQ(count("GameSfx 273"), 1) << "the hub's departure sound";
    for (int i = 0; i < 10; i++)
        DeathTransporter(player);
    EXPECT_EQ(death_obj.pos.x, death_obj.pos.x) << "not NaN";
    Game.hub[5].flags = 0;
    Death = 2;
    DeathTransporter(player);
    EXPECT_EQ(Death, 2) << "the sixth hub closed: no death route";
}

TEST(Transporter, TheBonusTripClearsThePayoutAndSwitchesTheMusicAtItsMiddle)
{
    transp_fixture_s f;
    LData[Level].bonus_music = 7;
    LData[Level].music = 3;
    // The payout's counters start at values other than zero so that the departure's clearing of
    // them can be seen.
    bonus_lives = 4;
    bonus_finish_frame = 99;
    plr_bonus_grobos.value = 12;
    stand(&bonus_obj[0]);
    BonusTransporter(player);
    ASSERT_EQ(Bonus, 1);
    EXPECT_EQ(bonus_lives, 0);
    EXPECT_EQ(bonus_finish_frame, 0);
    EXPECT_EQ(plr_bonus_grobos.value, 0);
    // The delay before a fruit leaves is 6 ticks at the fixture's default rate of 60 Hz.
    EXPECT_EQ(bonus_grobo_delay, 6);
    world_calls.clear();
    while (Bonus == 1)
        BonusTransporter(player);
    EXPECT_EQ(count("GameMusic 7 0"), 1);
    EXPECT_EQ(bonus_panel_wait, 0.5f);
    stand(&bonus_obj[1]);
    // The trip out cleared the count, so some fruit has to be counted again before the way back
    // will play sound 44 and update the panel.
    plr_bonus_grobos.value = 3;
    world_calls.clear();
    BonusTransporter(player);
    EXPECT_EQ(Bonus, 3);
    EXPECT_EQ(count("GameSfx 44"), 1) << "leaving with bonus fruit counted";
    EXPECT_EQ(count("UpdatePanelItem 30 0"), 1);
    while (Bonus == 3)
        BonusTransporter(player);
    EXPECT_EQ(Bonus, 4);
    EXPECT_EQ(count("GameMusic 3 0"), 1);
    // The level data is global and the fixture does not reset it, so the test clears the music it
    // set.
    LData[Level].bonus_music = LData[Level].music = 0;
}

// Ticks of the finish check until new_level or a menu is set.
int finish_ticks(int limit)
{
    // The tick that sets the menu or the next level is included in the count. A result equal to
    // the limit can mean that neither was set.
    int n = 0;
    while (n < limit && new_level == -1 && Cursor.menu == -1) {
        CheckFinish__retail(&player->obj);
        n++;
    }
    return n;
}

TEST(Finish, AFinishPadFinishesTheLevelAndASecondLaterTheHubIsNext)
{
    for (int hz : {60, 50}) {
        SCOPED_TRACE(hz);
        transp_fixture_s f(hz);
        // The value is a squared distance: 4 stands for two units from the pad, and the 0.25 used
        // further down for half a unit.
        world_nearest_d2 = 4.0f;
        for (int i = 0; i < 3; i++)
            CheckFinish__retail(&player->obj);
        EXPECT_EQ(PlrState.finished, 0) << "two units off the pad";
        world_nearest_d2 = 0.25f;
        world_nearest_at = {1.0f, 2.0f, 3.0f};
        plr_items = 0x01 | 0x10;
        // The finishing tick is the first one counted, so the wait comes to 60 calls at 60 Hz and
        // 50 at 50 Hz, one second at either rate.
        EXPECT_EQ(finish_ticks(1000), hz);
        EXPECT_EQ(new_level, LID_HUB);
        EXPECT_EQ(PlrState.finished, 1);
        EXPECT_EQ(finish_type, 1);
        EXPECT_EQ(finish_newpos.z, 3.0f);
        EXPECT_EQ(new_lev_flags, LEVEL_CRYSTAL | LEVEL_BLUE);
        EXPECT_EQ(Game.level[5].flags, 0) << "the hub commits the new bits";
        EXPECT_EQ(Game.hub[1].crystals, 1);
        EXPECT_EQ(count("AddWarpDebris"), 1);
    }
}

TEST(Finish, TheFifthCrystalOfAHubEarnsItsAllCrystalsBit)
{
    // The bit is earned on the step from 4 to 5. With 5 already held the count does not go to 6,
    // and the bit, being held too, is not reported as new.
    struct {
        int crystals_before, crystals_after;
        uint8_t new_hub;
    } rows[] = {{3, 4, 0}, {4, 5, HUB_CRYSTALS}, {5, 5, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.crystals_before);
        transp_fixture_s f;
        Game.hub[1].crystals = (uint8_t)r.crystals_before;
        Game.hub[1].flags = HUB_OPEN | (r.crystals_before == 5 ? HUB_CRYSTALS : 0);
        world_nearest_d2 = 0.0f;
        plr_items = 0x01;
        finish_ticks(1000);
        EXPECT_EQ(Game.hub[1].crystals, r.crystals_after);
        EXPECT_EQ(new_hub_flags, r.new_hub);
        EXPECT_EQ(new_lev_flags, LEVEL_CRYSTAL);
    }
}

// The autosave's checkpoint entry of the wrappers' hook table counts the
// requests.
uint32_t g_checkpoints;
void count_checkpoint(int kind)
{
    if (kind == 1)
        g_checkpoints++;
}
// Reading the counter also installs the hook, so a test must read it once before the finish runs.
// The counter is never reset; tests compare two readings.
uint32_t autosave_hits(void)
{
    om_hooks.autosave_checkpoint = count_checkpoint;
    return g_checkpoints;
}

TEST(Finish, OnlyAWonFinishAsksTheAutosaveForItsCheckpoint)
{
    struct {
        const char *what;
        int position, items, saves;
    } rows[] = {{"won", 1, 0, 1}, {"lost, the race offered again", 2, 0, 0}, {"lost with a gem: the hub", 2, 0x10, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        transp_fixture_s f;
        Level = 3;
        DrevanlyFinished = 1;
        DrevanlyPosition = r.position;
        plr_items = r.items;
        uint32_t before = autosave_hits();
        // CheckFinish is called here and not the __retail form, because the hook belongs to the
        // wrapper. The 200 calls go on well past the finish, so a request repeated on later ticks
        // would show as more than one.
        for (int i = 0; i < 200; i++)
            CheckFinish(&player->obj);
        EXPECT_EQ(autosave_hits() - before, (uint32_t)r.saves);
        Cursor.menu = -1;
    }
}

TEST(Finish, ATimeTrialEarnsTheRelicsOfTheLimitsItBeatAndHoldsThreeSeconds)
{
    // The limits are 3000, 2000 and 1000 ticks for bits 1, 2 and 4, and a time has to be below a
    // limit: 900 earns 7, exactly 1000 earns 3, exactly 3000 earns 0. The last row catches a
    // signed comparison, where 0xffffffff would be -1 and beat them all.
    struct {
        uint32_t ticks;
        bool record; // the table's times are slower
        uint16_t relics;
    } rows[] = {{900, true, 7},   {1000, true, 3}, {1500, false, 3},          {2500, true, 1},
                {3000, true, 0}, {900, false, 7}, {0xffffffffu, false, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.ticks << (r.record ? " a record" : ""));
        transp_fixture_s f;
        LData[5].relic_time[0] = 3000;
        LData[5].relic_time[1] = 2000;
        LData[5].relic_time[2] = 1000;
        // The largest itime makes the rows' times records, while an itime of 1 leaves them too
        // slow for the table.
        for (time_s &t : Game.level[5].time)
            t.itime = r.record ? 0x7fffffff : 1;
        TimeTrial = 1;
        TimeTrialTimer.ticks = r.ticks;
        world_nearest_d2 = 0.0f;
        plr_items = 0x10; // a gem counts only outside a trial
        GameCam.judder = 0.0f;
        int n = finish_ticks(1000);
        EXPECT_EQ(new_lev_flags, r.relics);
        // Three seconds at 60 Hz, against the one second of an ordinary finish.
        EXPECT_EQ(n, 180);
        EXPECT_EQ(new_level, -1);
        EXPECT_EQ(Cursor.menu, r.record ? 15 : 14);
        EXPECT_EQ(count("AddPanelDebris 6 16"), r.record && r.relics ? 1 : 0) << "the relic flies to the panel";
        EXPECT_NEAR(GameCam.judder, 0.3f, 1e-6) << "the camera shakes";
        // The limits are global data that would otherwise carry over into later tests.
        memset(LData[5].relic_time, 0, sizeof LData[5].relic_time);
    }
}

TEST(Finish, ALostRaceWithoutNewProgressOffersTheRaceAgain)
{
    struct {
        const char *what;
        int position, items, menu, next;
    } rows[] = {
        {"second, nothing new", 2, 0, 16, -1},
        {"second with a gem", 2, 0x10, -1, LID_HUB},
        {"first", 1, 0, -1, LID_HUB},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        transp_fixture_s f;
        Level = 3;
        DrevanlyFinished = 1;
        DrevanlyPosition = r.position;
        plr_items = r.items;
        finish_ticks(1000);
        EXPECT_EQ(PlrState.finished, r.position > 1 ? 2 : 1);
        EXPECT_EQ(Cursor.menu, r.menu);
        EXPECT_EQ(new_level, r.next);
        EXPECT_EQ(count("GameSfx 105"), 1) << "the race's finish sound once";
        // The crystal is given once: held, the finish gives it no more.
        EXPECT_EQ(count("AddPanelDebris 6 16"), r.position == 1 ? 1 : 0);
        EXPECT_EQ(plr_items & 0x1, r.position == 1 ? 0x1 : 0);
        // The fixture's destructor leaves the menu alone, so the one opened by a lost race is
        // closed here.
        Cursor.menu = -1;
    }
}

TEST(Finish, TheLastBossGivesTheEndingByTheGemsHeld)
{
    // The endings part between 45 and 46 gems. The first 22 levels give 44, and the second loop
    // adds gems - 44 more from level 26 on: one for the first row, two for the second.
    struct {
        int gems, movie;
        uint32_t bit;
    } rows[] = {{45, 3, 1u << 27}, {46, 4, 1u << 28}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.gems);
        transp_fixture_s f;
        Level = 25;
        Hub = 4;
        // Two gems on each of the first 22 levels, the rest one each.
        for (int l = 0; l < 22; l++)
            Game.level[l].flags = LEVEL_CRATEGEM | LEVEL_BONUSGEM;
        for (int l = 0; l < r.gems - 44; l++)
            Game.level[26 + l].flags = LEVEL_CRATEGEM;
        boss_dead = 2;
        finish_ticks(1000);
        EXPECT_EQ(new_level, LID_CREDITS);
        EXPECT_EQ(cutmovie, r.movie);
        EXPECT_EQ(Game.cutbits, r.bit);
        EXPECT_EQ(Game.level[25].flags, LEVEL_BEATEN);
    }
}

TEST(Finish, TheFirstBossBeatenGivesItsCutOnTheWayToTheHub)
{
    transp_fixture_s f;
    Level = 21;
    Hub = 0;
    Game.hub[0].flags = HUB_OPEN | HUB_CRYSTALS;
    DremmBigBossDead = 1;
    boss_dead = 2;
    finish_ticks(1000);
    // This is reset before the assertion below, which leaves the test at once when it fails and
    // would skip a later reset.
    DremmBigBossDead = 0;
    ASSERT_EQ(new_level, LID_HUB);
    EXPECT_EQ(Game.level[21].flags, LEVEL_BEATEN);
    EXPECT_EQ(Game.hub[0].flags & HUB_BOSS, HUB_BOSS);
    EXPECT_EQ(Game.hub[1].flags & HUB_OPEN, HUB_OPEN) << "the next hub opens";
    GetSpaceCut__retail(21, LID_HUB);
    EXPECT_EQ(gamecut, 5);
    gamecut = -1;
}

TEST(Finish, ALevelWithoutARecordSkipsTheCrateGemTestAndWritesNothing)
{
    struct {
        int level;
        int pickups;
    } rows[] = {{13, 1}, {LID_OUTSIDE, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.level);
        transp_fixture_s f;
        Level = r.level;
        // With no crates to break, the zero broken ones already meet the crate gem's condition, so
        // the gem is due on the first call.
        DESTRUCTIBLECRATECOUNT = 0;
        // The fill makes a stray write anywhere in the save visible to the comparison below. Level
        // 13's flags are then cleared so that its gem does not look held already, and the copy is
        // taken last.
        memset(&Game, 0x5a, sizeof Game);
        Game.level[13].flags = 0;
        game_s before = Game;
        CheckFinish__retail(&player->obj);
        EXPECT_EQ(count("AddPanelDebris 6 16"), r.pickups) << "the crate gem flies to the panel";
        EXPECT_EQ(memcmp(&before, &Game, sizeof Game), 0);
        EXPECT_EQ(PlrState.finished, 0);
    }
}

TEST(Checkpoint, APositionIsAheadUnlessTheCheckpointIsAtOrPastIt)
{
    // The checkpoint stands on rail 1, segment 4, halfway along it.
    struct {
        const char *what;
        int cp_rail;
        int rail, seg;
        float frac;
        int type; // of the position's rail
        int ahead;
    } rows[] = {
        {"no checkpoint", -1, 0, 0, 0.0f, 0, 1},
        {"no rail", 1, -1, 4, 0.5f, 0, 1},
        {"no segment", 1, 1, -1, 0.5f, 0, 1},
        {"a later rail", 1, 2, 0, 0.0f, 0, 1},
        {"an earlier rail", 1, 0, 9, 0.9f, 0, 0},
        {"an earlier rail off the main route", 1, 0, 9, 0.9f, 3, 1},
        {"a later segment", 1, 1, 5, 0.0f, 0, 1},
        {"an earlier segment", 1, 1, 3, 0.9f, 0, 0},
        {"further along the segment", 1, 1, 4, 0.6f, 0, 1},
        {"at the checkpoint", 1, 1, 4, 0.5f, 0, 0},
        {"short of it", 1, 1, 4, 0.4f, 0, 0},
    };
    transp_fixture_s f;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // The rail types are global and one row sets a type of 3, so each row starts from type 0
        // on all three rails.
        for (int i = 0; i < 3; i++)
            rail_set(i, 0, 0.0f);
        if (r.rail >= 0)
            rail_set(r.rail, r.type, 0.0f);
        cp_iRAIL = r.cp_rail;
        cp_iALONG = r.cp_rail == -1 ? -1 : 4;
        cp_fALONG = 0.5f;
        EXPECT_EQ(AheadOfCheckpoint(r.rail, r.seg, r.frac), r.ahead);
    }
    // The fixture does not touch the checkpoint, so it is cleared here for the tests that follow.
    cp_iRAIL = cp_iALONG = -1;
}

} // namespace
