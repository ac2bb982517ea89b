// The timers at both tick rates, the timing pass's pause ramp and trial
// clock, and the best-time tables with their place names.
#include <gtest/gtest.h>

#include <math.h>

#include <string.h>

#include "game/main.h"
#include "game/timer.h"
#include "ka3d/kacamera.h"
#include "ka3d/kavport.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_services.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"
#include "tests/support/om_test_camera.h"

namespace {

struct rate_guard_s {
    int saved = om_hz;
    ~rate_guard_s() { om_hz = saved; }
};

gtimer_s run_ticks(int hz, int n)
{
    om_hz = hz;
    gtimer_s t;
    ResetTimer(&t);
    for (int i = 0; i < n; i++)
        UpdateTimer(&t);
    return t;
}

// The same stretch of play lasts as many seconds whatever the tick rate.
TEST(Timer, FiftyAndSixtyHertzAgreeInSeconds)
{
    rate_guard_s g;
    struct row_s {
        int seconds;
    } rows[] = {{1}, {5}, {60}, {600}};
    for (const row_s &r : rows) {
        gtimer_s a = run_ticks(60, 60 * r.seconds), b = run_ticks(50, 50 * r.seconds);
        SCOPED_TRACE(r.seconds);
        EXPECT_EQ(a.ticks, 300u * (uint32_t)r.seconds);
        EXPECT_EQ(a.ticks, b.ticks);
        EXPECT_EQ(a.subticks, 0u);
        EXPECT_EQ(b.subticks, 0u);
        EXPECT_NEAR(a.seconds, (float)r.seconds, 0.01f * r.seconds);
        EXPECT_NEAR(b.seconds, (float)r.seconds, 0.01f * r.seconds);
        EXPECT_NEAR(a.seconds, b.seconds, 0.01f * r.seconds);
        EXPECT_GE(a.fraction, 0.0f);
        EXPECT_LT(a.fraction, 1.0f);
        EXPECT_GE(b.fraction, 0.0f);
        EXPECT_LT(b.fraction, 1.0f);
    }
    gtimer_s t = run_ticks(60, 300);
    EXPECT_EQ(t.frame, 300u);
    EXPECT_EQ(t.ticks, 1500u);
    t = run_ticks(60, 7);
    EXPECT_EQ(t.subticks, 35u);
    t = run_ticks(50, 51);
    EXPECT_EQ(t.subticks, 6u);
}

void reset_timing(void)
{
    Paused = pause_dir = 0;
    ResetTimer(&GameTimer);
    ResetTimer(&PauseTimer);
    ResetTimer(&GlobalTimer);
    ResetTimer(&MenuTimer);
    pausestats_frame = 0;
    TimeTrial = 0;
    world_calls.clear();
}

// Pausing ramps up over 30 ticks (25 at 50 Hz); the pause timer only runs
// once fully paused, and the game timer stops while any pause shows.
TEST(Timer, ThePauseTimerStartsOnlyWhenFullyPaused)
{
    rate_guard_s g;
    for (int hz : {60, 50}) {
        om_hz = hz;
        int full = hz == 60 ? 30 : 25;
        reset_timing();
        pause_dir = 1;
        for (int i = 1; i < full; i++) {
            GameTiming();
            ASSERT_EQ(Paused, i);
            ASSERT_EQ(PauseTimer.frame, 0u);
        }
        GameTiming();
        EXPECT_EQ(Paused, full);
        EXPECT_EQ(pause_dir, 0);
        EXPECT_EQ(PauseTimer.frame, 1u);
        EXPECT_EQ(pausestats_frame, 1);
        EXPECT_EQ(GameTimer.frame, 0u);
        EXPECT_EQ(GlobalTimer.frame, (uint32_t)full);
        // Resuming: the tick that ends the ramp runs as a game tick.
        Cursor.menu = 3;
        Cursor.next_menu = -1;
        pause_dir = 2;
        for (int i = 0; i < full; i++)
            GameTiming();
        EXPECT_EQ(Paused, 0);
        EXPECT_EQ(Cursor.menu, -1);
        EXPECT_EQ(GameTimer.frame, 1u);
    }
}

// The trial clock holds while the wait runs down, ticking sound 78 every
// quarter of a second.
TEST(Timer, TheTrialClockHoldsDuringItsWait)
{
    rate_guard_s g;
    om_hz = 60;
    reset_timing();
    TimeTrial = 1;
    TimeTrialWait = 0.5f;
    timetrial_frame = 0;
    ResetTimer(&TimeTrialTimer);
    for (int i = 0; i < 60; i++)
        GameTiming();
    int beeps = 0;
    for (const std::string &c : world_calls)
        beeps += c == "GameSfx 78";
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(TimeTrialWait, 0.0f);
    EXPECT_EQ(timetrial_frame, 60);
    EXPECT_GE(TimeTrialTimer.frame, 28u);
    EXPECT_LE(TimeTrialTimer.frame, 30u);
}

// Once the player has finished, the trial clock stops, and a win blinks
// the record message for the first part of each second of the finish.
TEST(Timer, AFinishedPlayerStopsTheTrialClockAndAWinBlinks)
{
    struct {
        uint8_t finished;
        int32_t frame; // of the finish
        uint32_t clock;
        int flash;
    } rows[] = {{0, 0, 1, 0}, {1, 60 + 44, 0, 1}, {1, 60 + 45, 0, 0}, {2, 0, 0, 0}};
    rate_guard_s g;
    om_hz = 60;
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << (int)r.finished << " at " << r.frame);
        reset_timing();
        TimeTrial = 1;
        TimeTrialWait = 0.0f;
        ResetTimer(&TimeTrialTimer);
        PlrState.finished = r.finished;
        finish_frame = r.frame;
        GameTiming();
        EXPECT_EQ(TimeTrialTimer.frame, r.clock);
        EXPECT_EQ(tt_flash, r.flash);
    }
    PlrState = plr_state_s{};
    finish_frame = 0;
    TimeTrial = 0;
}

struct entry_s {
    uint32_t t;
    const char *name;
};

void set_table(const entry_s (&e)[3])
{
    for (int i = 0; i < 3; i++) {
        Game.level[Level].time[i].itime = (int32_t)e[i].t;
        memset(Game.level[Level].time[i].name, 0, 4);
        strcpy(Game.level[Level].time[i].name, e[i].name);
    }
}

TEST(Timer, ANewTimeGoesIntoTheTableBestFirst)
{
    struct row_s {
        const char *what;
        entry_s before[3];
        uint32_t t;
        int slot;
        entry_s after[3];
    } rows[] = {
        {"tie goes above the older", {{1200, "AAA"}, {1500, "BBB"}, {0, "3RD"}}, 1500, 1,
         {{1200, "AAA"}, {1500, "___"}, {1500, "BBB"}}},
        {"full table, too slow", {{1200, "AAA"}, {1500, "BBB"}, {1800, "CCC"}}, 2000, 3,
         {{1200, "AAA"}, {1500, "BBB"}, {1800, "CCC"}}},
        {"full table, best", {{1200, "AAA"}, {1500, "BBB"}, {1800, "CCC"}}, 1000, 0,
         {{1000, "___"}, {1200, "AAA"}, {1500, "BBB"}}},
        {"last place", {{1200, "AAA"}, {1500, "BBB"}, {1800, "CCC"}}, 1700, 2,
         {{1200, "AAA"}, {1500, "BBB"}, {1700, "___"}}},
        {"empty table names the places left", {{0, ""}, {0, ""}, {0, ""}}, 900, 0,
         {{900, "___"}, {0, "2ND"}, {0, "3RD"}}},
        {"tie with the best", {{1200, "AAA"}, {0, ""}, {0, ""}}, 1200, 0,
         {{1200, "___"}, {1200, "AAA"}, {0, "3RD"}}},
    };
    Level = 5;
    Game.language = 0;
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        set_table(r.before);
        NewLevelTime__retail(r.t);
        EXPECT_EQ(newleveltime_slot, r.slot);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ((uint32_t)Game.level[5].time[i].itime, r.after[i].t) << i;
            EXPECT_STREQ(Game.level[5].time[i].name, r.after[i].name) << i;
        }
    }
    // Outside the progress levels there is no table to write into.
    Level = LID_HUB;
    NewLevelTime__retail(100);
    EXPECT_EQ(newleveltime_slot, 3);
}

TEST(Timer, DefaultNamesFollowTheLanguageByTheirDigit)
{
    Level = 5;
    Game.language = 0;
    DefaultTimeTrialNames__retail(1);
    EXPECT_STREQ(Game.level[0].time[0].name, "1ST");
    EXPECT_STREQ(Game.level[34].time[2].name, "3RD");
    // A second-place default that slipped to slot 3 still turns into the
    // place-2 name; a player's name stays.
    set_table({{1000, "ZED"}, {1200, "1ST"}, {1500, "2ND"}});
    Game.language = 2;
    DefaultTimeTrialNames__retail(0);
    EXPECT_STREQ(Game.level[5].time[0].name, "ZED");
    EXPECT_STREQ(Game.level[5].time[1].name, "1. ");
    EXPECT_STREQ(Game.level[5].time[2].name, "2. ");
    Game.language = 0;
}

// The double-byte language (99) has no place names of its own: its tables
// take the first language's, never a row past the name table.
TEST(Timer, TheDoubleByteLanguageTakesTheFirstLanguagesPlaceNames)
{
    Level = 5;
    Game.language = 99;
    set_table({{0, ""}, {0, ""}, {0, ""}});
    NewLevelTime__retail(900);
    EXPECT_EQ(newleveltime_slot, 0);
    EXPECT_STREQ(Game.level[5].time[1].name, "2ND");
    EXPECT_STREQ(Game.level[5].time[2].name, "3RD");
    set_table({{1000, "ZED"}, {1200, "1\xF8 "}, {1500, "3E "}});
    DefaultTimeTrialNames__retail(0);
    EXPECT_STREQ(Game.level[5].time[0].name, "ZED");
    EXPECT_STREQ(Game.level[5].time[1].name, "1ST");
    EXPECT_STREQ(Game.level[5].time[2].name, "3RD");
    DefaultTimeTrialNames__retail(1);
    EXPECT_STREQ(Game.level[0].time[1].name, "2ND");
    Game.language = 0;
}

// ---------------------------------------------------------------- time texts

TEST(Timer, TimesPrintAsMinutesSecondsAndHundredths)
{
    struct row_s {
        int32_t t; // 1/300 s
        int with_hours;
        const char *text;
        int hours, minutes, seconds, tenths, hundredths;
    } rows[] = {
        {25071, 0, "1:23.57", 0, 1, 23, 5, 57},
        {0, 0, "0:00.00", 0, 0, 0, 0, 0},
        {1, 0, "0:00.00", 0, 0, 0, 0, 0},
        {-500, 0, "0:00.00", 0, 0, 0, 0, 0},
        {299, 0, "0:00.99", 0, 0, 0, 9, 99},
        {300, 0, "0:01.00", 0, 0, 1, 0, 0},
        {17999, 0, "0:59.99", 0, 0, 59, 9, 99},
        // An hour and a minute: shown as 61 minutes unless hours are taken off.
        {1080000 + 18000, 0, "61:00.00", 1, 61, 0, 0, 0},
        {1080000 + 18000, 1, "1:00.00", 1, 1, 0, 0, 0},
        {INT32_MAX, 0, "119304:38.82", 1988, 119304, 38, 8, 82},
    };
    Game.language = 0;
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.t);
        char text[32];
        memset(text, 'x', sizeof text);
        EXPECT_EQ(MakeTimeI(r.t, r.with_hours, text), (int)strlen(r.text));
        EXPECT_STREQ(text, r.text);
        EXPECT_EQ(temp_hours, r.hours);
        EXPECT_EQ(temp_minutes, r.minutes);
        EXPECT_EQ(temp_seconds, r.seconds);
        EXPECT_EQ(temp_tenths, r.tenths);
        EXPECT_EQ(temp_hundredths, r.hundredths);
    }
    // Without a text only the parts are left.
    EXPECT_EQ(MakeTimeI(25071, 0, nullptr), 0);
    EXPECT_EQ(temp_seconds, 23);
}

// A time in seconds is cut to whole 1/300 s first; nothing and negative
// times print as zero, and a time past the 32-bit count as its largest.
TEST(Timer, ATimeInSecondsPrintsItsWhole300ths)
{
    struct row_s {
        float s;
        int with_hours;
        const char *text;
    } rows[] = {
        {2.5f, 0, "0:02.50"},       {0.004f, 0, "0:00.00"},      {0.0034f, 0, "0:00.00"},
        {0.0099f, 0, "0:00.00"},    {0.6599f, 0, "0:00.65"},
        {0.01f, 0, "0:00.01"},      {-3.0f, 0, "0:00.00"},       {3725.5f, 0, "62:05.50"},
        {3725.5f, 1, "2:05.50"},    {1e10f, 0, "119304:38.82"},  {NAN, 0, "0:00.00"},
        {-INFINITY, 0, "0:00.00"},  {INFINITY, 0, "119304:38.82"},
    };
    Game.language = 0;
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.s);
        char text[32];
        EXPECT_EQ(MakeTimeF(r.s, r.with_hours, text), (int)strlen(r.text));
        EXPECT_STREQ(text, r.text);
    }
    EXPECT_EQ(MakeTimeF(83.6f, 0, nullptr), 0);
    EXPECT_EQ(temp_minutes, 1);
    EXPECT_EQ(temp_seconds, 23);
}

// The tick count of a timer prints the same at both rates.
TEST(Timer, ATimersTicksPrintTheSameAtBothRates)
{
    rate_guard_s g;
    for (int hz : {50, 60}) {
        gtimer_s t = run_ticks(hz, hz * 83 + hz / 2);
        char a[32];
        MakeTimeI((int32_t)t.ticks, 0, a);
        SCOPED_TRACE(hz);
        EXPECT_STREQ(a, "1:23.50");
    }
}

const char *long_time_name(const char *name) { return strcmp(name, "BOB") == 0 ? "BOBBINGS" : name; }

TEST(Timer, ABestTimeLineShowsTheLongNameAndIsSpacedInTheDoubleByteLanguage)
{
    auto saved = om_saves_services.time_text;
    om_saves_services.time_text = long_time_name;
    time_s bob{}, ann{};
    strcpy(bob.name, "BOB");
    bob.itime = 25071;
    strcpy(ann.name, "ANN");
    char text[64];
    Game.language = 0;
    world_calls.clear();
    MakeLevelTimeString(&bob, text);
    EXPECT_STREQ(text, "BOBBINGS 1:23.57");
    MakeLevelTimeString(&ann, text);
    EXPECT_STREQ(text, "ANN 0:00.00");
    EXPECT_TRUE(world_calls.empty());
    Game.language = 99;
    MakeLevelTimeString(&ann, text);
    EXPECT_STREQ(text, "ANN  0 : 0 0 . 0 0 ");
    EXPECT_EQ(world_calls, std::vector<std::string>{"AddSpacesIntoText 1"});
    Game.language = 0;
    om_saves_services.time_text = saved;
}

// ---------------------------------------------------------------- the clock and the trial's start

struct clock_slots_s {
    clock_slots_s()
    {
        for (creature_s &c : Character)
            c.used = 0;
    }
    ~clock_slots_s()
    {
        for (creature_s &c : Character)
            c.used = 0;
    }
    creature_s &put(int slot, int type)
    {
        Character[slot].used = 1;
        Character[slot].obj.character = (uint8_t)type;
        return Character[slot];
    }
};

TEST(Timer, TheClockIsTheFirstUsedClockCreatureOutsideThePlayersSlot)
{
    clock_slots_s slots;
    EXPECT_EQ(FindClock(), nullptr);
    slots.put(0, CLOCK_CREATURE); // the player's slot is never searched
    slots.put(2, 5);
    EXPECT_EQ(FindClock(), nullptr);
    slots.put(6, CLOCK_CREATURE);
    slots.put(8, CLOCK_CREATURE);
    EXPECT_EQ(FindClock(), &Character[6]);
    Character[6].used = 0;
    EXPECT_EQ(FindClock(), &Character[8]);
}

// A camera at the origin looking along +z; the gem barrier bound to an
// instance that starts hidden.
struct trial_scene_s {
    kainstance_s barrier{};
    kaspecial_s special{};
    ldata_s row{};
    ldata_s *saved_row = LDATA;
    om_wide_s saved_wide = om_wide;
    clock_slots_s slots;
    trial_scene_s()
    {
        KaTrigInit();
        KaVpInit();
        om_test_camera();
        special.instance = &barrier;
        ObjTab[OBJTAB_GEM_BARRIER].obj.special = &special;
        LDATA = &row;
        TimeTrial = 0;
        cp_iRAIL = 3;
        cp_iALONG = 7;
        world_calls.clear();
    }
    ~trial_scene_s()
    {
        ObjTab[OBJTAB_GEM_BARRIER].obj = kahspecial_s{};
        LDATA = saved_row;
        om_wide = saved_wide;
        TimeTrial = 0;
        Level = 5;
    }
};

TEST(Timer, StartingATrialClearsTheCheckpointShowsTheBarrierAndTakesTheClockWhenAsked)
{
    for (int take : {0, 1}) {
        SCOPED_TRACE(take);
        trial_scene_s scene;
        scene.slots.put(4, CLOCK_CREATURE);
        Level = 5;
        clock_ok = 1;
        kavec_s at = {0.0f, 0.0f, 10.0f};
        StartTimeTrial(&at, take);
        EXPECT_EQ(TimeTrial, 1);
        EXPECT_EQ(cp_iRAIL, -1);
        EXPECT_EQ(cp_iALONG, -1);
        EXPECT_TRUE(scene.barrier.flags.bits & KAINST_ENABLED);
        EXPECT_EQ(world_calls, (std::vector<std::string>{"GameSfx 76"}));
        EXPECT_EQ(Character[4].obj.dead, take ? 1 : 0) << "the clock item is killed when taken";
        EXPECT_EQ(clock_ok, take ? 0 : 1);
        EXPECT_EQ(tt_sx, 0.6f);
        EXPECT_EQ(tt_sy, -0.85f);
    }
    // With no barrier bound the start goes on without it.
    trial_scene_s scene;
    ObjTab[OBJTAB_GEM_BARRIER].obj.special = nullptr;
    kavec_s at = {0.0f, 0.0f, 10.0f};
    StartTimeTrial(&at, 0);
    EXPECT_EQ(TimeTrial, 1);
}

TEST(Timer, TheTrialClockRestsByLevel)
{
    struct row_s {
        int level;
        uint16_t flags;
        float sx;
    } rows[] = {{5, 0, 0.6f}, {5, 0x0200, 0.0f}, {28, 0, 0.0f}, {29, 0, -0.1f}, {29, 0x0200, -0.1f}, {5, 0x0400, 0.6f}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(testing::Message() << r.level << " flags " << r.flags);
        trial_scene_s scene;
        scene.row.flags = r.flags;
        Level = r.level;
        kavec_s at = {0.0f, 0.0f, 10.0f};
        StartTimeTrial(&at, 0);
        EXPECT_EQ(tt_sx, r.sx);
    }
}

// The clock text starts where the clock was on screen, pushed out by the
// widescreen factor like the rest of the panel.
TEST(Timer, TheTrialTextStartsAtTheClocksScreenPlaceWidened)
{
    trial_scene_s scene;
    kavec_s at = {3.0f, 1.0f, 10.0f}, centre = {0.0f, 0.0f, 10.0f};
    om_wide.x_scale = 1.0f;
    StartTimeTrial(&centre, 0);
    kavec_s mid = TTScrPos;
    StartTimeTrial(&at, 0);
    kavec_s narrow = TTScrPos;
    om_wide.x_scale = 4.0f / 3.0f;
    StartTimeTrial(&at, 0);
    kavec_s wide = TTScrPos;
    EXPECT_NE(narrow.x, mid.x);
    EXPECT_NE(narrow.y, mid.y);
    EXPECT_FLOAT_EQ(wide.x, narrow.x * 4.0f / 3.0f);
    EXPECT_EQ(wide.y, narrow.y);
}

// The text's depth is the font's depth scale over 0.1 times what is left of
// the clip depth: a nearer clock gives a larger text.
TEST(Timer, TheTrialTextsDepthGrowsAsTheClockComesNearer)
{
    trial_scene_s scene;
    float saved = TEXTZMUL;
    TEXTZMUL = 0.05f;
    float depth[2];
    const float zs[2] = {4.0f, 40.0f};
    for (int i = 0; i < 2; i++) {
        kavec_s at = {0.0f, 0.0f, zs[i]}, screen;
        KaCameraTransformScreenClip(&screen, &at, 1, nullptr);
        StartTimeTrial(&at, 0);
        depth[i] = TTScrPos.z;
        EXPECT_FLOAT_EQ(depth[i], 0.5f * (1.0f - screen.z)) << zs[i];
    }
    EXPECT_GT(depth[0], depth[1]);
    TEXTZMUL = saved;
}

// ---------------------------------------------------------------- the bonus payout

struct bonus_s {
    creature_s player{};
    bonus_s()
    {
        Bonus = 3;
        plr_grobos = plr_bonus_grobos = panelcount_s{};
        bonus_lives = bonus_finish_frame = 0;
        bonus_grobo_delay = bonus_life_delay = 0;
        bonus_grobo_wait = bonus_lives_wait = 0.0f;
        world_calls.clear();
    }
    ~bonus_s() { Bonus = 0; }
    int count(const std::string &call) const
    {
        int n = 0;
        for (const std::string &c : world_calls)
            n += c == call;
        return n;
    }
};

// A fruit leaves on the tick after a 6-tick delay (5 at 50 Hz), a life
// after a 90-tick one (75), the first of each at once.
TEST(Timer, TheBonusPaysFruitAndLivesOutAtAFixedPace)
{
    rate_guard_s g;
    for (int hz : {60, 50}) {
        SCOPED_TRACE(hz);
        om_hz = hz;
        int fruit_gap = hz == 60 ? 6 : 5, life_gap = hz == 60 ? 90 : 75;
        bonus_s b;
        plr_bonus_grobos.value = 4;
        bonus_lives = 2;
        std::vector<int> fruit_at, life_at;
        for (int tick = 0; tick < 3 * life_gap; tick++) {
            int16_t fruit = plr_grobos.value;
            int lives_before = bonus_lives;
            BonusTiming(&b.player);
            if (plr_grobos.value != fruit)
                fruit_at.push_back(tick);
            if (bonus_lives != lives_before)
                life_at.push_back(tick);
            ASSERT_EQ(plr_bonus_grobos.shown, plr_bonus_grobos.value);
        }
        EXPECT_EQ(fruit_at, (std::vector<int>{0, fruit_gap + 1, 2 * (fruit_gap + 1), 3 * (fruit_gap + 1)}));
        EXPECT_EQ(life_at, (std::vector<int>{0, life_gap + 1}));
        EXPECT_EQ(plr_grobos.value, 4);
        EXPECT_EQ(plr_bonus_grobos.value, 0);
        EXPECT_EQ(b.count("AddPanelDebris 0 1"), 4);
        EXPECT_EQ(b.count("AddPanelDebris 4 1"), 2);
        EXPECT_EQ(bonus_finish_frame, 3 * life_gap);
        // Both waits were set on the last payout and have run out since.
        EXPECT_EQ(bonus_grobo_wait, 0.0f);
        EXPECT_EQ(bonus_lives_wait, 0.0f);
    }
}

// The half-second waits after the last fruit and the last life hold while
// the delay runs, then count down one tick at a time.
TEST(Timer, TheBonusWaitsHalfASecondAfterTheLastPayout)
{
    rate_guard_s g;
    om_hz = 50;
    bonus_s b;
    plr_bonus_grobos.value = 1;
    bonus_lives = 1;
    BonusTiming(&b.player);
    EXPECT_EQ(bonus_grobo_wait, 0.5f);
    EXPECT_EQ(bonus_lives_wait, 0.5f);
    for (int i = 0; i < 5; i++)
        BonusTiming(&b.player);
    EXPECT_EQ(bonus_grobo_wait, 0.5f); // held by the delay
    BonusTiming(&b.player);
    EXPECT_NEAR(bonus_grobo_wait, 0.48f, 1e-6f);
    for (int i = 0; i < 30; i++)
        BonusTiming(&b.player);
    EXPECT_EQ(bonus_grobo_wait, 0.0f);
    EXPECT_EQ(bonus_lives_wait, 0.5f); // the life's delay still runs
}

// The fruit fly from the bonus fruit counter at full size, the lives from
// the bonus lives counter at the bonus head's size.
TEST(Timer, TheBonusPayoutFliesFromItsOwnCounters)
{
    float saved[3] = {BONUSGROBOOBJSX, BONUSPANELSY, BONUSLIVESOBJSX};
    BONUSGROBOOBJSX = -0.8f;
    BONUSPANELSY = 0.85f;
    BONUSLIVESOBJSX = 0.7f;
    bonus_s b;
    plr_bonus_grobos.value = 1;
    BonusTiming(&b.player);
    EXPECT_EQ(world_last_debris.x, -0.8f);
    EXPECT_EQ(world_last_debris.y, 0.85f);
    EXPECT_EQ(world_last_debris.scale, 1.0f);
    bonus_grobo_delay = 0;
    bonus_lives = 1;
    BonusTiming(&b.player);
    EXPECT_EQ(world_last_debris.x, 0.7f);
    EXPECT_EQ(world_last_debris.y, 0.85f);
    EXPECT_EQ(world_last_debris.scale, BONUSLIFESCALE);
    EXPECT_EQ(b.count("AddPanelDebris 4 1"), 1);
    BONUSGROBOOBJSX = saved[0];
    BONUSPANELSY = saved[1];
    BONUSLIVESOBJSX = saved[2];
}

// Only the payout states run it; a death in the round sends the fruit off
// as lost debris with sound 25 and no life flies.
TEST(Timer, TheBonusPaysOnlyInItsStatesAndADeathLosesTheFruit)
{
    struct row_s {
        int bonus;
        uint8_t dead;
        int paid, lost, lives;
    } rows[] = {{0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {2, 0, 0, 0, 0}, {2, 1, 0, 1, 0},
                {3, 0, 1, 0, 1},  {4, 0, 1, 0, 1}, {4, 1, 1, 0, 1}, {5, 1, 0, 0, 0}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(testing::Message() << "bonus " << r.bonus << " dead " << (int)r.dead);
        bonus_s b;
        Bonus = r.bonus;
        b.player.obj.dead = r.dead;
        plr_bonus_grobos.value = 3;
        bonus_lives = 1;
        BonusTiming(&b.player);
        bool ran = r.paid || r.lost;
        EXPECT_EQ(plr_grobos.value, r.paid);
        EXPECT_EQ(plr_bonus_grobos.value, ran ? 2 : 3);
        EXPECT_EQ(b.count("AddPanelDebris 0 1"), r.paid);
        EXPECT_EQ(b.count("AddPanelDebris 1 1"), r.lost);
        EXPECT_EQ(b.count("GameSfx 25"), r.lost);
        EXPECT_EQ(b.count("AddPanelDebris 4 1"), r.lives);
        EXPECT_EQ(bonus_lives, ran ? 0 : 1);
        EXPECT_EQ(bonus_finish_frame, ran ? 1 : 0);
    }
}

} // namespace
