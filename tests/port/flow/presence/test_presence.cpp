// The game-state snapshot: what a swap copies of the game's state, the
// cleaned texts, and a reader on another thread while the game thread swaps.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "game/bgload.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/main.h"
#include "game/text.h"
#include "port/flow/om_presence.h"
#include "tests/support/om_test_services.h"

namespace {

class PresenceSnapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        om_test_services_doubles();
        Level = 5;
        Hub = 1;
        GameMode = 0;
        cutmovie = -1;
        Cursor.menu = -1;
        Bonus = 0;
        Paused = 0;
        bgload_complete = 1;
        Demo = 0;
        TimeTrial = 0;
        mg_grobotot = 0;
        Game = game_s{};
        LevelName[5 * LANGUAGES] = "SNOWY SLOPE";
        LData[5].flags = 0x0029;
        LData[37].flags = 0x0004;
        LData[40].flags = 0x0100;
    }
    void TearDown() override
    {
        LevelName[5 * LANGUAGES] = nullptr;
        LData[5].flags = LData[37].flags = LData[40].flags = 0;
        Game = game_s{};
    }

    static om_presence_s swapped(void)
    {
        om_presence_swap();
        om_presence_s s;
        om_presence_poll(&s);
        return s;
    }
};

// Declared first: gtest runs a file's cases in order, ctest each alone.
TEST_F(PresenceSnapshot, EveryFieldIsZeroBeforeTheFirstSwap)
{
    om_presence_s s;
    memset(&s, 0xa5, sizeof s);
    om_presence_poll(&s);
    om_presence_s zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&s, &zero, sizeof s), 0);
    EXPECT_EQ(memcmp(om_presence_peek(), &zero, sizeof zero), 0);
}

TEST_F(PresenceSnapshot, ASwapCopiesTheFrameState)
{
    GameMode = 1;
    Cursor.menu = 29;
    Bonus = 3;
    Paused = 7;
    bgload_complete = 0;
    Demo = 2;
    TimeTrial = 1;
    mg_grobotot = 17;
    om_test_services.minigame_playing = true;
    om_test_services.minigame_best = 30;
    Game.level[5].flags = LEVEL_GOLD | LEVEL_CRYSTAL;
    Game.percent = 42;
    Game.crystals = 3;
    Game.gems = 12;
    Game.relics = 2;

    om_presence_s s = swapped();
    EXPECT_EQ(s.valid, 1);
    EXPECT_EQ(s.level, 5);
    EXPECT_EQ(s.hub, 1);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.cutmovie, -1);
    EXPECT_EQ(s.menu, 29);
    EXPECT_EQ(s.bonus, 3);
    EXPECT_EQ(s.paused, 1);
    EXPECT_EQ(s.loading, 1);
    EXPECT_EQ(s.demo, 1);
    EXPECT_EQ(s.time_trial, 1);
    EXPECT_EQ(s.minigame, 1);
    EXPECT_EQ(s.minigame_fruit, 17);
    EXPECT_EQ(s.minigame_best, 30);
    EXPECT_EQ(s.level_kind, 0x0029u);
    EXPECT_EQ(s.level_progress, (uint32_t)(LEVEL_GOLD | LEVEL_CRYSTAL));
    EXPECT_EQ(s.percent, 42u);
    EXPECT_EQ(s.crystals, 3u);
    EXPECT_EQ(s.gems, 12u);
    EXPECT_EQ(s.relics, 2u);
    EXPECT_STREQ(s.level_name, "SNOWY SLOPE");
    EXPECT_STREQ(s.hub_name, "WATER");
    EXPECT_STREQ(s.room_word, "NEXARIUM");

    // The crash report reads the same record in place.
    EXPECT_EQ(memcmp(om_presence_peek(), &s, sizeof s), 0);

    // The next frame's state replaces all of it.
    Paused = 0;
    bgload_complete = 1;
    om_test_services.minigame_playing = false;
    Cursor.menu = -1;
    s = swapped();
    EXPECT_EQ(s.paused, 0);
    EXPECT_EQ(s.loading, 0);
    EXPECT_EQ(s.minigame, 0);
    EXPECT_EQ(s.menu, -1);
}

// Which level ids give a name, a kind and progress, and which hub ids a name.
TEST_F(PresenceSnapshot, LevelsAndHubsOutsideTheTablesGiveNothing)
{
    struct Case {
        const char *what;
        int level, hub, cut;
        uint32_t kind;
        const char *name, *hub_name;
    };
    const Case cases[] = {
        {"a progress level", 5, 1, -1, 0x0029, "SNOWY SLOPE", "WATER"},
        {"the first row past the progress levels", 35, -1, -1, 0, "TITLES", ""},
        {"the title movie on the hub row", 37, 5, 0, 0x0004, "FRONT END", "BONUS"},
        {"a special scene", 40, -1, -1, 0x0100, "SPACE", ""},
        {"the last row", 43, 0, -1, 0, "CREDITS", "EARTH"},
        {"no level", -1, 6, -1, 0, "", ""},
        {"past the table", 44, -1, -1, 0, "", ""},
    };
    Game.level[5].flags = LEVEL_PLATINUM;
    // The record's fields right after the last level's: a level id past the
    // progress levels must not read them as that level's flags.
    Game.lives = 3;
    Game.grobos = 9;
    for (const Case &c : cases) {
        Level = c.level;
        Hub = c.hub;
        cutmovie = c.cut;
        om_presence_s s = swapped();
        EXPECT_EQ(s.level, c.level) << c.what;
        EXPECT_EQ(s.cutmovie, c.cut) << c.what;
        EXPECT_EQ(s.level_kind, c.kind) << c.what;
        EXPECT_EQ(s.level_progress, c.level == 5 ? (uint32_t)LEVEL_PLATINUM : 0u) << c.what;
        EXPECT_STREQ(s.level_name, c.name) << c.what;
        EXPECT_STREQ(s.hub_name, c.hub_name) << c.what;
    }
}

TEST_F(PresenceSnapshot, TextsKeepPrintableAsciiOnlyAndAtMost39Characters)
{
    struct Case {
        const char *what, *in, *out;
    };
    const std::string long_name(45, 'N');
    const Case cases[] = {
        {"plain", "HOT ROCKS", "HOT ROCKS"},
        {"accented and double-byte letters dropped", "ESPA\xa5OL \x82\xa0X\tY~\x7f", "ESPAOL XY~"},
        {"cut at 39", long_name.c_str(), "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"},
        {"missing", nullptr, ""},
    };
    for (const Case &c : cases) {
        LevelName[5 * LANGUAGES] = c.in;
        om_presence_s s = swapped();
        EXPECT_STREQ(s.level_name, c.out) << c.what;
    }
}

// A reader on another thread always gets one swap's record whole, never
// parts of two; run under the thread sanitizer it also shows that the lock
// orders every copy.
TEST_F(PresenceSnapshot, AReaderOnAnotherThreadSeesWholeSwaps)
{
    const int swaps = 20000;
    Level = Bonus = mg_grobotot = 0;
    om_presence_swap();
    std::thread reader([&] {
        int last = 0;
        for (int n = 0; last < swaps - 1; n++) {
            om_presence_s s;
            om_presence_poll(&s);
            if (!s.valid)
                continue;
            ASSERT_EQ(s.bonus, s.level * 3) << "read " << n;
            ASSERT_EQ((int)s.minigame_fruit, s.level) << "read " << n;
            ASSERT_GE(s.level, last) << "read " << n;
            last = s.level;
        }
    });
    for (int i = 0; i < swaps; i++) {
        Level = i;
        Bonus = i * 3;
        mg_grobotot = i;
        om_presence_swap();
    }
    reader.join();
}

} // namespace
