// The per-life set-up, the per-tick ambient loops, the per-level extra
// drawing and the quick random numbers, against recording doubles.
#include <gtest/gtest.h>

#include <string.h>

#include "game/level.h"
#include "game/main.h"
#include "game/timer.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"

namespace {

using lines = std::vector<std::string>;

struct level_guard_s {
    int level = Level, hz = om_hz;
    ldata_s *row = LDATA;
    ~level_guard_s()
    {
        Level = level;
        LDATA = row;
        om_hz = hz;
    }
};

void at_level(int level)
{
    Level = level;
    LDATA = &LData[level];
    world_calls.clear();
}

TEST(Level, QuickRandomNumbersRepeatFromTheLevelSeed)
{
    qseed = 12345;
    EXPECT_EQ(qrand(), 41382);
    for (int i = 0; i < 70000; i++) {
        int v = qrand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 65535);
    }
}

TEST(Level, EachLifeStartsWithItsTimersMenuAndRequestsCleared)
{
    level_guard_s g;
    struct row_s {
        const char *what;
        int level;
        uint16_t flags;
        int menu, next_menu, waited, hz;
        int game_mode;
        float start;
        int menu_after, wait_after;
        lines calls;
    } rows[] = {
        {"a level with a player closes its menu", 5, LDATA_CREATURES, 3, -1, 0, 60, 0, 3.0f, -1, 0,
         {"ResetPlayer 1", "ResetTubs"}},
        {"the save page stays a second", 5, LDATA_CREATURES, 19, 20, 0, 60, 0, 3.0f, 19, 60,
         {"ResetPlayer 1", "ResetTubs"}},
        {"GAME LOADED stays at 50 Hz", 5, LDATA_CREATURES, 22, -1, 0, 50, 0, 3.0f, 22, 50,
         {"ResetPlayer 1", "ResetTubs"}},
        {"GAME LOADED closes at 60 Hz", 5, LDATA_CREATURES, 22, -1, 0, 60, 0, 3.0f, -1, 0,
         {"ResetPlayer 1", "ResetTubs"}},
        {"a finished wait closes", 5, LDATA_CREATURES, 19, -1, 1, 60, 0, 3.0f, -1, 0,
         {"ResetPlayer 1", "ResetTubs"}},
        {"no player: no start delay, the menu stays", 35, 0, 0, -1, 0, 60, 0, 0.0f, 0, 0,
         {"ResetPlayer 1", "ResetTubs"}},
        {"level 23's post", 23, LDATA_CREATURES, -1, -1, 0, 60, 0, 3.0f, -1, 0,
         {"ResetPlayer 1", "ResetTubs", "ResetQUELPOST"}},
        {"level 25's creature", 25, LDATA_CREATURES, -1, -1, 0, 60, 0, 3.0f, -1, 0,
         {"ResetPlayer 1", "ResetTubs", "ResetKOBBELIN"}},
        // The cut starts with its first row coming on (action 12) and the
        // vortex's action 34.
        {"the hub's cut", LID_HUB, LDATA_CREATURES, -1, -1, 0, 60, 1, 3.0f, -1, 0,
         {"ResetPlayer 1", "ResetTubs", "ResetAnimPacket 12", "ResetAnimPacket 34"}},
        {"the hub without a cut", LID_HUB, LDATA_CREATURES, -1, -1, 0, 60, 0, 3.0f, -1, 0,
         {"ResetPlayer 1", "ResetTubs"}},
        {"the space level", LID_SPACE, 0, -1, -1, 0, 60, 0, 0.0f, -1, 0,
         {"ResetPlayer 1", "ResetTubs", "ResetAnimPacket 12", "ResetAnimPacket 34"}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        at_level(r.level);
        uint16_t flags = LData[r.level].flags;
        LData[r.level].flags = r.flags;
        om_hz = r.hz;
        GameMode = r.game_mode;
        Cursor = cursor_s{};
        Cursor.menu = (int8_t)r.menu;
        Cursor.next_menu = (int8_t)r.next_menu;
        Cursor.waited = (uint8_t)r.waited;
        UpdateTimer(&GameTimer);
        UpdateTimer(&MenuTimer);
        TimeTrial = 1;
        new_level = 7;
        new_mode = 1;
        Game.lives = 6;
        start_time = -1.0f;
        gamecut = r.level == LID_SPACE ? 1 : 0; // the hub's opening cut, the first space cut
        InitGameMode();
        LData[r.level].flags = flags;
        EXPECT_EQ(world_calls, r.calls);
        EXPECT_EQ(GameTimer.frame, 0u);
        EXPECT_EQ(TimeTrial, 0);
        EXPECT_EQ(new_level, -1);
        EXPECT_EQ(new_mode, -1);
        EXPECT_EQ(plr_lives.value, 6);
        EXPECT_EQ(plr_lives.shown, 6);
        EXPECT_EQ(start_time, r.start);
        EXPECT_EQ(Cursor.menu, r.menu_after);
        EXPECT_EQ(Cursor.wait, r.wait_after);
    }
    GameMode = 0;
}

TEST(Level, AForcedMenuOpensOnceInPlaceOfTheSettling)
{
    level_guard_s g;
    at_level(5);
    force_menu = 20;
    InitGameMode();
    EXPECT_EQ(world_calls, (lines{"NewMenu 20 -1", "ResetPlayer 1", "ResetTubs"}));
    EXPECT_EQ(force_menu, -1);
}

TEST(Level, LevelsPlayTheirAmbientLoopAtThePlayer)
{
    level_guard_s g;
    struct row_s {
        int level, vehicle;
        lines calls;
    } rows[] = {
        {2, 0, {"GameSfxLoop 200"}}, {2, 1, {}},         {4, 0, {"GameSfxLoop 199"}},
        {12, 0, {"GameSfxLoop 199"}}, {8, 0, {"GameSfxLoop 203"}}, {14, 0, {"GameSfxLoop 212"}},
        {19, 0, {"GameSfxLoop 208"}}, {23, 0, {"UpdateQUELPOST", "GameSfxLoop 205"}},
        {25, 0, {"UpdateKOBBELIN"}}, {38, 0, {"GameSfxLoop 205"}}, {5, 0, {}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.level);
        at_level(r.level);
        VEHICLECONTROL = r.vehicle;
        gamesfx_effect_volume = 0;
        UpdateLevel();
        EXPECT_EQ(world_calls, r.calls);
        EXPECT_EQ(gamesfx_effect_volume, r.calls.empty() || r.calls.back().rfind("GameSfxLoop", 0) ? 0 : 24574);
    }
    VEHICLECONTROL = 0;
}

TEST(Level, ThreeLevelsDrawExtras)
{
    level_guard_s g;
    struct row_s {
        int level;
        lines calls;
    } rows[] = {{23, {"DrawQUELPOST"}}, {25, {"DrawKOBBELIN"}}, {LID_HUB, {"HubDrawItems"}}, {5, {}}};
    for (const row_s &r : rows) {
        at_level(r.level);
        DrawLevel();
        EXPECT_EQ(world_calls, r.calls) << r.level;
    }
}

} // namespace

namespace {

// Both ends of the half turn occur; only the low 16 bits of either angle count.
TEST(Level, AngleDifferencesWrapIntoHalfATurn)
{
    struct row_s {
        int a, b, want;
    } rows[] = {{0, 32768, 32768}, {32768, 0, -32768}, {65535, 0, 1}, {0, 65535, -1}, {100, 300, 200},
                {300, 100, -200}, {0x10000 + 5, -65536 + 10, 5}, {0, 32769, -32767}, {32769, 0, 32767}};
    for (const row_s &r : rows)
        EXPECT_EQ(RotDiff(r.a, r.b), r.want) << r.a << " to " << r.b;
}

} // namespace
