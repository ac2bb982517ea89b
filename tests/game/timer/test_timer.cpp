// The timers at both tick rates, the timing pass's pause ramp and trial
// clock, and the best-time tables with their place names.
#include <gtest/gtest.h>

#include <string.h>

#include "game/main.h"
#include "game/timer.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"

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

} // namespace
