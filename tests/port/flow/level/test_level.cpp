// The level steering: the --level list against a small disc manifest, and
// the swap's poll against the main loop's variables set as the loop leaves
// them.
#include <gtest/gtest.h>

#include <string>

#include "game/bgload.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/main.h"
#include "game/text.h"
#include "port/data/om_heap.h"
#include "port/data/om_manifest.h"
#include "port/data/om_vfs.h"
#include "port/flow/om_level.h"
#include "port/flow/om_level_state.h"
#include "sdk/sceio.h"

namespace {

// The disc holds the scenes of levels 3 and 5 (and of no other level).
const om_manifest_entry_s entries[] = {
    {"LEVELS/A/AVALANCH/AVALANCH.GSC", 16, "", 0},
    {"LEVELS/A/WEST_A/WEST_A.GSC", 16, "", 0},
};
const om_manifest_s manifest = {entries, 2, "fixture", "BOOT", "1", "PAL", 1, 2};

class Steering : public ::testing::Test {
protected:
    om_vfs_s vfs{};

    void SetUp() override
    {
        om_level = om_level_s{{0}, -1, 0, {0}, -1, 0, {0}, 0, 0, {}, {0}, -1, 0};
        vfs.manifest = &manifest;
        om_shim_file_init(&vfs);
        LevelName[3 * LANGUAGES] = "WEST";
        LevelName[5 * LANGUAGES] = "SLOPE";
        HData[1][2] = 5; // level 5 is a door of the second hub
        playing(37, 1);
    }
    void TearDown() override
    {
        om_shim_file_init(nullptr);
        LevelName[3 * LANGUAGES] = nullptr;
        LevelName[5 * LANGUAGES] = nullptr;
        HData[1][2] = -1;
        Level = LID_TITLE;
        GameMode = 0;
    }

    // The game runs a level's frames, faded in, nothing pending.
    static void playing(int level, int mode)
    {
        bgload_complete = 1;
        fadeval = 0;
        fade_rate = 0;
        fadehack = 0;
        new_level = -1;
        new_mode = -1;
        cutmovie = -1;
        Demo = 0;
        editor_active = 0;
        Level = level;
        GameMode = mode;
    }
    // The main loop takes the change the steering wrote and starts the level.
    static void loop_takes_the_change(int mode)
    {
        ASSERT_EQ(fadeval, 255) << "no fade-out";
        ASSERT_EQ(fade_rate, 0);
        ASSERT_NE(new_level, -1);
        playing(new_level, mode);
    }
    static void polls(int n)
    {
        for (int i = 0; i < n; i++)
            om_level_poll();
    }
};

TEST_F(Steering, ListsAreReadIntoTheQueue)
{
    static const struct {
        const char *list;
        int first, last, count;
    } cases[] = {
        {"5", 5, 5, 1},           {"3,5", 3, 5, 2},     {" 5", 5, 5, 1}, {"+3", 3, 3, 1},
        {"West_A", 3, 3, 1},      {"5,", 5, 5, 1},      {"avalanch,3,5", 5, 5, 3},
        {"5,3,5,3,5,3,5,3", 5, 3, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        ASSERT_TRUE(om_level_start(c.list)) << SDL_GetError();
        EXPECT_EQ(om_level_arrival(), c.first);
        EXPECT_EQ(om_level_final(), c.last);
        EXPECT_EQ(om_level.queue_count, c.count);
        EXPECT_EQ(SDL_GetAtomicInt(&om_level.request), c.first + 1);
    }
}

// Every refusal leaves a reason; none of these lists could ever be seen
// through to its last arrival.
TEST_F(Steering, ListsTheRouteCannotFinishAreRefused)
{
    std::string long_entry(64, 'a');
    static const struct {
        const char *list, *why;
    } cases[] = {
        {"", "no level given"},
        {"5,,3", "entry 2 is empty"},
        {",", "entry 1 is empty"},
        {"35", "the title (35) turns into the hub and is never arrived at"},
        {"7", "level 7 is not on the disc"},
        {"44", "\"44\" is no level"},
        {"-1", "\"-1\" is no level"},
        {"5x", "\"5x\" is no level"},
        {"5 ", "\"5 \" is no level"},
        {"5,3,5,3,5,3,5,3,5", "more than 8 levels"},
        {"intro", "\"intro\" needs a level after it"},
        {"5,intro", "\"intro\" is no level"}, // only the route's start
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_FALSE(om_level_start(c.list));
        EXPECT_STREQ(SDL_GetError(), c.why);
    }
    EXPECT_FALSE(om_level_start(long_entry.c_str()));
    EXPECT_STREQ(SDL_GetError(), "entry 1 is longer than 63 characters");
    // A level without a name in the first language is not offered either.
    LevelName[5 * LANGUAGES] = "";
    EXPECT_FALSE(om_level_start("3,5"));
    EXPECT_STREQ(SDL_GetError(), "level 5 is not on the disc");
}

TEST_F(Steering, RouteEntersEachLevelWithoutAFadeAndRecordsItsArrival)
{
    ASSERT_TRUE(om_level_start("5,3"));
    om_level_poll();
    EXPECT_EQ(new_level, -1) << "the first steady swap only notes it";
    om_level_poll();
    ASSERT_EQ(new_level, 5);
    EXPECT_EQ(Hub, 1);
    loop_takes_the_change(0);
    polls(2); // steady again; the follow-up finds the level in play
    EXPECT_FALSE(om_level_arrived());
    EXPECT_EQ(new_level, -1);
    om_level_poll();
    om_level_arrival_s got[4];
    ASSERT_EQ(om_level_arrivals(got, 4), 1u);
    EXPECT_EQ(got[0].level, 5);
    EXPECT_EQ(got[0].objects, om_heap_gpu());
    EXPECT_EQ(om_level_arrival(), 3);
    om_level_poll();
    ASSERT_EQ(new_level, 3);
    loop_takes_the_change(0);
    polls(3);
    ASSERT_EQ(om_level_arrivals(got, 4), 2u);
    EXPECT_EQ(got[1].level, 3);
    EXPECT_TRUE(om_level_arrived());
    polls(4);
    EXPECT_EQ(om_level_arrivals(got, 4), 2u) << "nothing more once the route is done";
    EXPECT_EQ(new_level, -1);
}

// While any of these holds the game is not steerable; the request waits,
// and is taken at the second steady swap once it clears.
TEST_F(Steering, RequestsWaitWhileTheGameIsNotSteady)
{
    struct case_s {
        const char *what;
        int32_t *var;
        int32_t value;
    };
    const case_s cases[] = {
        {"loading", &bgload_complete, 0},   {"fading", &fadeval, 40},     {"mode change", &new_mode, 0},
        {"level change", &new_level, 12},   {"movie", &cutmovie, 1},      {"demo", &Demo, 1},
        {"editor", &editor_active, 1},
    };
    for (const case_s &c : cases) {
        SCOPED_TRACE(c.what);
        om_level = om_level_s{{0}, -1, 0, {0}, -1, 0, {0}, 0, 0, {}, {0}, -1, 0};
        playing(37, 1);
        ASSERT_TRUE(om_level_start("3"));
        *c.var = c.value;
        polls(4);
        EXPECT_EQ(SDL_GetAtomicInt(&om_level.request), 4) << "still pending";
        playing(37, 1);
        om_level_poll();
        EXPECT_EQ(new_level, -1);
        om_level_poll();
        EXPECT_EQ(new_level, 3);
    }
}

TEST_F(Steering, ALevelThatBeginsWithACutGoesOnInPlay)
{
    ASSERT_TRUE(om_level_start("5"));
    polls(2);
    loop_takes_the_change(1); // the level opened with its cut sequence
    polls(2);
    EXPECT_EQ(new_mode, 0);
    EXPECT_EQ(fadeval, 255);
    playing(5, 0);
    polls(3);
    EXPECT_TRUE(om_level_arrived());
}

// A change written in the swaps between a load's end and the mode's start
// is cleared by the mode's set-up; the level is asked for again.
TEST_F(Steering, ALevelAskedForBeforeTheModeBeganIsAskedForAgain)
{
    ASSERT_TRUE(om_level_start("5"));
    polls(2);
    ASSERT_EQ(new_level, 5);
    playing(37, 1); // the mode's set-up cleared new_level; still the hub
    polls(2);
    EXPECT_EQ(new_level, -1);
    EXPECT_EQ(SDL_GetAtomicInt(&om_level.request), 6);
    om_level_poll();
    EXPECT_EQ(new_level, 5);
    loop_takes_the_change(0);
    polls(3);
    EXPECT_TRUE(om_level_arrived());
}

// During the title movie the loop has already turned the title into the
// hub: the level is set for the loop to load when the movie ends.
TEST_F(Steering, DuringTheTitleMovieTheLevelIsLoadedNext)
{
    ASSERT_TRUE(om_level_start("3"));
    cutmovie = 0;
    new_level = 37; // pending, but the title movie is steerable
    polls(2);
    EXPECT_EQ(Level, 3);
    EXPECT_EQ(new_level, 3);
    // While the movie still plays the level has not arrived, though Level
    // already names it; it arrives once the loop has loaded it and plays.
    fadeval = 0;
    new_level = -1;
    GameMode = 0;
    polls(4);
    EXPECT_FALSE(om_level_arrived());
    playing(3, 0);
    polls(3);
    EXPECT_TRUE(om_level_arrived());
}

// "intro" first: at a steady swap of the title movie the title fades out as
// a menu choice leaves it, with the intro movie to follow; the hub's opening
// cut is skipped, the hub's arrival recorded, and the next level asked for.
TEST_F(Steering, TheIntroFollowsTheTitleAndTheRouteGoesOnFromTheHub)
{
    ASSERT_TRUE(om_level_start("INTRO,5")) << SDL_GetError();
    EXPECT_EQ(om_level_arrival(), 37);
    EXPECT_EQ(om_level_final(), 5);
    EXPECT_EQ(SDL_GetAtomicInt(&om_level.request), 0) << "nothing to enter: the title goes on to the intro";
    cutmovie = 0; // the loop turned the title into the hub before its movie
    next_cut_movie = -1;
    polls(2);
    EXPECT_EQ(new_level, 37);
    EXPECT_EQ(next_cut_movie, 1);
    EXPECT_EQ(fade_rate, 10) << "an ordinary fade-out";
    EXPECT_EQ(fadeval, 0);
    EXPECT_EQ(Level, 37);
    fadeval = 40; // fading out: nothing more is done
    polls(3);
    EXPECT_EQ(fade_rate, 10);
    // After the intro the hub opens with its cut, which is skipped.
    playing(37, 1);
    next_cut_movie = -1;
    polls(2);
    EXPECT_EQ(new_mode, 0);
    EXPECT_EQ(fadeval, 255);
    EXPECT_FALSE(om_level_arrived());
    playing(37, 0);
    polls(2);
    om_level_arrival_s got[2];
    ASSERT_EQ(om_level_arrivals(got, 2), 1u);
    EXPECT_EQ(got[0].level, 37);
    EXPECT_EQ(SDL_GetAtomicInt(&om_level.request), 6) << "level 5 next";
    polls(1);
    ASSERT_EQ(new_level, 5);
    loop_takes_the_change(0);
    polls(3);
    EXPECT_TRUE(om_level_arrived());
}

} // namespace
