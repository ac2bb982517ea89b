// The level steering: the --level list against a small disc manifest, the
// swap's poll against the main loop's variables set as the loop leaves them,
// and the overlay's level and cutscene requests driven through the level
// changes the main loop would make.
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
#include "tests/support/om_test_services.h"

namespace {

// The disc holds the scenes of levels 3 and 5 and of the title (and of no
// other level).
const om_manifest_entry_s entries[] = {
    {"LEVELS/A/AVALANCH/AVALANCH.GSC", 16, "", 0},
    {"LEVELS/A/WEST_A/WEST_A.GSC", 16, "", 0},
    {"LEVELS/FE/TITLES/TITLES.GSC", 16, "", 0},
};
const om_manifest_s manifest = {entries, 3, "fixture", "BOOT", "1", "PAL", 1, 2};
char title_path[] = "FE\\TITLES\\TITLES";

class Steering : public ::testing::Test {
protected:
    om_vfs_s vfs{};

    void SetUp() override
    {
        om_level = om_level_s{{0}, -1, 0, {0}, -1, 0, {0}, 0, 0, {}, {0}, -1, 0};
        om_cut = OM_CUT_INITIAL;
        om_level_order.built = false;
        om_test_services_doubles();
        om_flow_services.cutscene_route = om_cutscene_route;
        vfs.manifest = &manifest;
        om_shim_file_init(&vfs);
        LevelName[3 * LANGUAGES] = "WEST";
        LevelName[5 * LANGUAGES] = "SLOPE";
        LevelName[LID_TITLE * LANGUAGES] = "TITLES";
        saved_title_path = LData[LID_TITLE].path;
        LData[LID_TITLE].path = title_path;
        HData[1][2] = 5; // level 5 is a door of the second hub
        HData[1][0] = 12; // and 12, for which the game would choose space cut 7
        Game.cutbits = 0;
        gamecut = gamecut_newlevel = -1;
        next_cut_movie = -1;
        logos_played = 1;
        playing(37, 1);
    }
    void TearDown() override
    {
        om_shim_file_init(nullptr);
        LevelName[3 * LANGUAGES] = nullptr;
        LevelName[5 * LANGUAGES] = nullptr;
        LevelName[LID_TITLE * LANGUAGES] = nullptr;
        LData[LID_TITLE].path = saved_title_path;
        HData[1][2] = -1;
        HData[1][0] = -1;
        Game.cutbits = 0;
        Level = LID_TITLE;
        GameMode = 0;
    }
    char *saved_title_path = nullptr;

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
    // The main loop leaves the level for new_level, asking for a space cut
    // on the way.
    static void leave(void)
    {
        ASSERT_NE(new_level, -1);
        last_level = Level;
        GetSpaceCut(last_level, new_level);
        Level = new_level;
    }
    // The loop starts the title: the hub behind the title movie.
    static void title_movie(void)
    {
        playing(37, 0);
        cutmovie = 0;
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

// The overlay lists each hub's doors and boss in the hub table's order, then
// every level no hub lists; game over, unknown ids and repeats are skipped.
TEST_F(Steering, TheHubOrderFollowsTheHubTable)
{
    int8_t saved[2][6];
    SDL_memcpy(saved[0], HData[0], 6);
    SDL_memcpy(saved[1], HData[1], 6);
    const int8_t hubs[2][6] = {{3, 5, -1, 38, 44, 12}, {5, 50, 7, -1, -1, 20}};
    SDL_memcpy(HData[0], hubs[0], 6);
    SDL_memcpy(HData[1], hubs[1], 6);
    static const struct {
        int position, level, hub, slot;
    } cases[] = {
        {0, 3, 1, 0},  {1, 5, 1, 1},  {2, 44, 1, 4}, {3, 12, 1, 5}, {4, 7, 2, 2},
        {5, 20, 2, 5}, {6, 0, 0, 0},  {9, 4, 0, 0},  {10, 6, 0, 0}, {39, 38, 0, 0},
        {44, 43, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        Sint32 hub = -9, slot = -9;
        EXPECT_EQ(om_level_at(c.position, &hub, &slot), c.level);
        EXPECT_EQ(hub, c.hub);
        EXPECT_EQ(slot, c.slot);
    }
    bool seen[OM_LEVEL_COUNT] = {};
    for (int p = 0; p < om_level_count(); p++) {
        Sint32 id = om_level_at(p, nullptr, nullptr);
        ASSERT_TRUE(id >= 0 && id < OM_LEVEL_COUNT && !seen[id]) << p;
        seen[id] = true;
    }
    Sint32 hub = -9, slot = -9;
    EXPECT_EQ(om_level_at(45, &hub, &slot), -1);
    EXPECT_EQ(hub, -9) << "untouched past the end";
    EXPECT_EQ(slot, -9);
    SDL_memcpy(HData[0], saved[0], 6);
    SDL_memcpy(HData[1], saved[1], 6);
}

// The overlay's requests: a level not on the disc is ignored, a later
// request replaces an earlier one, and a request made while a change or a
// fade is under way is applied at the second steady swap after it.
TEST_F(Steering, OverlayLevelRequestsWaitForTwoSteadySwaps)
{
    EXPECT_EQ(om_level_pending(), -1);
    om_level_load(7);
    EXPECT_EQ(om_level_pending(), -1) << "not on the disc";
    om_level_load(45);
    EXPECT_EQ(om_level_pending(), -1);
    playing(12, 0);
    new_level = 5; // a change the game made itself
    fadeval = 80;
    om_level_load(5);
    om_level_load(3);
    EXPECT_EQ(om_level_pending(), 3);
    polls(3);
    EXPECT_EQ(om_level_pending(), 3);
    playing(5, 0);
    fadeval = 40; // fading in
    polls(3);
    EXPECT_EQ(om_level_pending(), 3);
    fadeval = 0;
    om_level_poll();
    EXPECT_EQ(new_level, -1);
    om_level_poll();
    EXPECT_EQ(new_level, 3);
    EXPECT_EQ(fadeval, 255);
    EXPECT_EQ(om_level_pending(), -1);
    EXPECT_EQ(om_level_current(), 5) << "until the loop leaves";
}

// The title scene is loaded as a level only from the title movie: from a
// level the game goes to the title first, and the request is taken during
// its movie; no second trip is asked for once it plays.
TEST_F(Steering, TheTitleAsALevelGoesThroughTheTitle)
{
    playing(12, 0);
    om_level_load(44);
    ASSERT_EQ(om_level_pending(), 44);
    polls(2);
    EXPECT_EQ(new_level, 35);
    EXPECT_EQ(fadeval, 255);
    EXPECT_EQ(om_level_pending(), 44) << "left for the title movie";
    leave();
    title_movie();
    EXPECT_EQ(om_level_current(), 35);
    polls(2);
    EXPECT_EQ(Level, 35) << "the loop loads the title scene when the movie ends";
    EXPECT_EQ(new_level, 35);
    EXPECT_EQ(om_level_pending(), -1);
    EXPECT_EQ(om_level_current(), 35) << "while the movie plays";
    playing(35, 0);
    EXPECT_EQ(om_level_current(), 44);
    polls(4);
    EXPECT_EQ(new_level, -1);
    EXPECT_EQ(om_level_pending(), -1);
}

// A cutscene taken before the follow-up of a level just entered sends the
// game elsewhere; that level is not asked for again behind it.
TEST_F(Steering, ACutsceneAfterALevelRequestReplacesIt)
{
    playing(12, 0);
    om_level_load(5);
    polls(2);
    loop_takes_the_change(0);
    om_cutscene_play(0);
    polls(2);
    ASSERT_EQ(new_level, 35);
    loop_takes_the_change(0);
    polls(4);
    EXPECT_EQ(new_level, -1);
    EXPECT_EQ(om_level_pending(), -1);
}

// The game puts a space cut of its own (7, for level 5 of that hub) before
// a level the overlay asked for: the cut is skipped at once.
TEST_F(Steering, ASpaceCutTheGameAddsBeforeARequestedLevelIsSkipped)
{
    playing(12, 0);
    om_level_load(5);
    polls(2);
    leave();
    ASSERT_EQ(Level, 40);
    ASSERT_EQ(gamecut, 7);
    playing(40, 1);
    polls(2);
    EXPECT_EQ(new_level, 5);
    EXPECT_EQ(fadeval, 255);
    EXPECT_EQ(om_level_pending(), -1);
    leave();
    EXPECT_EQ(Level, 5);
    EXPECT_EQ(gamecut, -1) << "no second cut on the way";
}

// A space cut asked for in a level is played on the space level on the way
// back to that level, and the game's own space cut (7, not yet seen, for
// level 12) is chosen on neither change.
TEST_F(Steering, ASpaceCutFromALevelReturnsToItWithNoOtherCut)
{
    playing(12, 0);
    om_cutscene_play(9);
    EXPECT_EQ(om_cutscene_pending(), 9);
    polls(2);
    EXPECT_EQ(om_cutscene_pending(), -1);
    EXPECT_EQ(new_level, 12);
    EXPECT_EQ(fadeval, 255);
    leave();
    EXPECT_EQ(Level, 40);
    EXPECT_EQ(gamecut, 5);
    EXPECT_EQ(gamecut_newlevel, 12);
    playing(40, 1);
    EXPECT_EQ(om_cutscene_current(), 9);
    polls(3);
    EXPECT_EQ(new_level, -1) << "the cut plays on";
    new_level = gamecut_newlevel; // the cut ends
    leave();
    EXPECT_EQ(Level, 12);
    EXPECT_EQ(gamecut, -1);
    EXPECT_EQ(Game.cutbits, 0u) << "no cut of the game's own choice";
    playing(12, 0);
    EXPECT_EQ(om_cutscene_current(), -1);
    // The route is spent: the game chooses again.
    new_level = 12;
    leave();
    EXPECT_EQ(gamecut, 7);
}

// A hub cut asked for in a level: the hub, the cut in mode 1, and back.
TEST_F(Steering, AHubCutFromALevelPlaysOnTheHubAndReturns)
{
    Game.cutbits = 1; // the hub's opening cut has been seen
    playing(12, 0);
    om_cutscene_play(10);
    polls(2);
    EXPECT_EQ(new_level, 37);
    leave();
    EXPECT_EQ(gamecut, -1);
    playing(37, 0);
    Hub = 1; // as the hub left it
    polls(2);
    EXPECT_EQ(new_mode, 1);
    EXPECT_EQ(gamecut, 6);
    EXPECT_EQ(Hub, -1);
    EXPECT_EQ(fadeval, 255);
    playing(37, 1);
    polls(3);
    EXPECT_EQ(om_cutscene_current(), 10);
    EXPECT_EQ(new_level, -1);
    playing(37, 0); // the cut has ended
    polls(2);
    EXPECT_EQ(new_level, 12);
    leave();
    EXPECT_EQ(Level, 12);
    EXPECT_EQ(gamecut, -1);
    EXPECT_EQ(Game.cutbits, 1u);
}

// Another cut the hub plays by itself on arrival (its opening cut here) is
// not the requested one: the requested cut still starts once it has ended.
TEST_F(Steering, AHubCutWaitsBehindACutTheHubPlaysItself)
{
    playing(12, 0);
    om_cutscene_play(10);
    polls(2);
    leave();
    playing(37, 1);
    gamecut = 0; // the hub's opening cut
    polls(3);
    EXPECT_EQ(om_cut.started, 0);
    playing(37, 0);
    polls(2);
    EXPECT_EQ(new_mode, 1) << "the requested cut is started";
    EXPECT_EQ(gamecut, 6);
    EXPECT_EQ(new_level, -1);
}

// A hub cut whose trip to the hub was overtaken (the game is found in play
// elsewhere) is dropped: a later visit to the hub plays nothing.
TEST_F(Steering, AHubCutOvertakenOnTheWayIsDropped)
{
    Game.cutbits = 1;
    playing(12, 0);
    om_cutscene_play(10);
    polls(2);
    ASSERT_EQ(new_level, 37);
    playing(5, 0); // the game went elsewhere
    polls(2);
    EXPECT_EQ(om_cut.hub_cut, -1);
    playing(37, 0);
    gamecut = -1;
    polls(4);
    EXPECT_EQ(new_mode, -1);
    EXPECT_EQ(gamecut, -1);
    EXPECT_EQ(new_level, -1);
}

// What a row does when taken in a level: where the game goes, what the
// route will make of it, and the hub cut left for the hub.
TEST_F(Steering, CutscenesTakenInALevel)
{
    static const struct {
        int level, newlevel_after_cut, row;
        int new_level, route_level, route_cut, hub_cut, hub_return, cutmovie;
    } cases[] = {
        {12, -1, 0, 35, 35, -1, -1, 0, -1},  // logos and title
        {12, -1, 2, 12, 12, -1, -1, 0, 3},   // a movie, then the level again
        {40, 3, 9, 3, 3, 5, -1, 0, -1},      // from the space level: where it was going
        {40, 0, 9, 0, 0, 5, -1, 0, -1},      // level 0 too
        {40, -1, 9, 37, 37, 5, -1, 0, -1},   // or the hub
        {12, -1, 10, 37, 37, -1, 6, 12, -1}, // a hub cut
        {37, -1, 15, -1, -1, -1, 11, 37, -1}, // on the hub already
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        om_cut = OM_CUT_INITIAL;
        om_cut.hub_cut_return = 0;
        playing(c.level, 0);
        gamecut_newlevel = c.newlevel_after_cut;
        logos_played = 1;
        polls(1);
        om_cutscene_play(c.row);
        om_level_poll();
        EXPECT_EQ(new_level, c.new_level);
        EXPECT_EQ(om_cut.route_level, c.route_level);
        EXPECT_EQ(om_cut.route_cut, c.route_cut);
        EXPECT_EQ(om_cut.hub_cut, c.hub_cut);
        EXPECT_EQ(om_cut.hub_cut_return, c.hub_return);
        EXPECT_EQ(cutmovie, c.cutmovie);
        EXPECT_EQ(fadeval, c.new_level == -1 ? 0 : 255);
        EXPECT_EQ(logos_played, c.row == 0 ? 0 : 1);
        EXPECT_EQ(om_cutscene_pending(), -1);
    }
}

// A movie chosen at the title plays next and is followed by the title
// again, never by a movie it would chain to.
TEST_F(Steering, MoviesChosenAtTheTitleReturnToTheTitle)
{
    static const struct {
        int row, movie;
    } cases[] = {{1, 1}, {2, 3}, {3, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        om_cut = OM_CUT_INITIAL;
        logos_played = 0;
        title_movie();
        polls(1);
        om_cutscene_play(c.row);
        om_level_poll();
        EXPECT_EQ(logos_played, 1);
        EXPECT_EQ(next_cut_movie, c.movie);
        EXPECT_EQ(fadeval, 255);
        cutmovie = c.movie; // the movie runs
        next_cut_movie = 2;  // and would chain on
        om_level_poll();
        EXPECT_EQ(next_cut_movie, 0) << "the title follows";
        EXPECT_EQ(om_cutscene_current(), c.row);
        title_movie();
        om_level_poll();
        EXPECT_EQ(om_cut.movie, -1);
        next_cut_movie = -1;
        polls(2);
        EXPECT_EQ(next_cut_movie, -1) << "forgotten once it ran";
    }
    // The logos restart the title sequence.
    title_movie();
    polls(1);
    om_cutscene_play(0);
    om_level_poll();
    EXPECT_EQ(logos_played, 0);
    EXPECT_EQ(next_cut_movie, 0);
}

// The hub's opening cut asked for at the title is the one the hub plays by
// itself; any other hub cut has it marked seen so that it plays at once.
// Both end back at the title.
TEST_F(Steering, HubCutsChosenAtTheTitle)
{
    title_movie();
    polls(1);
    om_cutscene_play(4);
    om_level_poll();
    EXPECT_EQ(Level, 37);
    EXPECT_EQ(new_level, 37);
    EXPECT_EQ(Game.cutbits, 0u);
    playing(37, 1); // the hub opens with its cut
    gamecut = 0;
    polls(2);
    EXPECT_EQ(om_cut.started, 1);
    EXPECT_EQ(om_cutscene_current(), 4);
    EXPECT_EQ(new_mode, -1) << "left to play";
    playing(37, 0);
    polls(2);
    EXPECT_EQ(new_level, 35);
    leave();
    EXPECT_EQ(Level, 35);
    EXPECT_EQ(gamecut, -1);

    title_movie();
    polls(1);
    om_cutscene_play(15);
    om_level_poll();
    EXPECT_EQ(Game.cutbits & 1u, 1u);
    EXPECT_EQ(om_cut.hub_cut, 11);
    playing(37, 0);
    polls(2);
    EXPECT_EQ(gamecut, 11);
    EXPECT_EQ(new_mode, 1);
}

// A space cut chosen at the title: the space level next, then the title.
TEST_F(Steering, ASpaceCutChosenAtTheTitle)
{
    title_movie();
    polls(1);
    om_cutscene_play(5);
    om_level_poll();
    EXPECT_EQ(Level, 40);
    EXPECT_EQ(new_level, 40);
    EXPECT_EQ(gamecut, 1);
    EXPECT_EQ(gamecut_newlevel, 35);
    playing(40, 1);
    EXPECT_EQ(om_cutscene_current(), 5);
    new_level = gamecut_newlevel;
    leave();
    EXPECT_EQ(Level, 35);
    EXPECT_EQ(gamecut, -1);
}

TEST_F(Steering, CutsceneNamesAndWhatIsPlaying)
{
    static const struct {
        int row;
        const char *group, *name;
    } names[] = {
        {0, "Movies", "Logos and title"},     {3, "Movies", "Ending (all gems)"},
        {9, "Nexarium 1", "Back from the boss"}, {25, "Nexarium 5", "First level"},
        {28, "Nexarium 5", "Before the boss"},
    };
    EXPECT_EQ(om_cutscene_count(), 29);
    for (const auto &n : names) {
        const char *group = nullptr;
        EXPECT_STREQ(om_cutscene_name(n.row, &group), n.name);
        EXPECT_STREQ(group, n.group);
    }
    const char *group = "untouched";
    EXPECT_EQ(om_cutscene_name(29, &group), nullptr);
    EXPECT_STREQ(group, "untouched");
    om_cutscene_play(29);
    om_cutscene_play(-1);
    EXPECT_EQ(om_cutscene_pending(), -1);

    static const struct {
        int cutmovie, mode, level, gamecut, row;
    } playing_now[] = {
        {0, 0, 37, -1, 0},  {1, 0, 37, -1, 1},  {2, 0, 37, -1, -1}, {3, 0, 37, -1, 2},
        {4, 0, 37, -1, 3},  {-1, 1, 40, 5, 9},  {-1, 1, 37, 5, -1}, {-1, 1, 37, 6, 10},
        {-1, 1, 40, 6, -1}, {-1, 1, 40, 21, -1}, {-1, 1, 40, 26, -1}, {-1, 0, 40, 5, -1},
    };
    for (const auto &p : playing_now) {
        SCOPED_TRACE(testing::Message() << "movie " << p.cutmovie << " cut " << p.gamecut << " level " << p.level);
        cutmovie = p.cutmovie;
        GameMode = p.mode;
        Level = p.level;
        gamecut = p.gamecut;
        EXPECT_EQ(om_cutscene_current(), p.row);
    }
}

} // namespace
