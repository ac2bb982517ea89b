// The game record's resets, the level set-up, the per-life set-up, the
// per-tick ambient loops, the per-level extra drawing and the quick random
// numbers, against recording doubles.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include "game/level.h"
#include "game/mask.h"
#include "game/main.h"
#include "game/spline.h"
#include "game/text.h"
#include "game/timer.h"
#include "gamelib/kabridge.h"
#include "ka3d/kagscn.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"
#include "tests/support/om_test_services.h"

namespace {

using lines = std::vector<std::string>;

// Keeps Level, LDATA and om_hz as they were and puts them back on any way out of the test, a
// failed ASSERT included. Other globals, such as Hub, GameMode or VEHICLECONTROL, are not covered
// and are reset by hand.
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

// Level and LDATA must name the same row, so they change together here. The calls are cleared
// last, so a test sees just what its own step records. LBIT is left alone; tests of InitLevel set
// it themselves.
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
    // 70000 draws are more than the 65536 values a 16-bit result can take.
    for (int i = 0; i < 70000; i++) {
        int v = qrand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 65535);
    }
}

TEST(Level, EachLifeStartsWithItsTimersMenuAndRequestsCleared)
{
    level_guard_s g;
    // The fields from level to game_mode are put in before the call; start, menu_after, wait_after
    // and calls are what must come out. wait_after counts ticks, so the same second is 60 at 60 Hz
    // and 50 at 50 Hz.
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
         {}},
        {"the save page stays a second", 5, LDATA_CREATURES, 19, 20, 0, 60, 0, 3.0f, 19, 60,
         {}},
        {"GAME LOADED stays at 50 Hz", 5, LDATA_CREATURES, 22, -1, 0, 50, 0, 3.0f, 22, 50,
         {}},
        {"GAME LOADED closes at 60 Hz", 5, LDATA_CREATURES, 22, -1, 0, 60, 0, 3.0f, -1, 0,
         {}},
        {"a finished wait closes", 5, LDATA_CREATURES, 19, -1, 1, 60, 0, 3.0f, -1, 0,
         {}},
        {"no player: no start delay, the menu stays", 35, 0, 0, -1, 0, 60, 0, 0.0f, 0, 0,
         {}},
        {"level 23's post", 23, LDATA_CREATURES, -1, -1, 0, 60, 0, 3.0f, -1, 0,
         {}},
        {"level 25's creature", 25, LDATA_CREATURES, -1, -1, 0, 60, 0, 3.0f, -1, 0,
         {}},
        // The cut starts with its first row coming on (action 12) and the
        // vortex's action 34.
        {"the hub's cut", LID_HUB, LDATA_CREATURES, -1, -1, 0, 60, 1, 3.0f, -1, 0,
         {}},
        {"the hub without a cut", LID_HUB, LDATA_CREATURES, -1, -1, 0, 60, 0, 3.0f, -1, 0,
         {}},
        {"the space level", LID_SPACE, 0, -1, -1, 0, 60, 0, 0.0f, -1, 0,
         {}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        at_level(r.level);
        // The row's flags go straight into the level table, where LDATA points, and are put back
        // right after InitGameMode, before any check.
        uint16_t flags = LData[r.level].flags;
        LData[r.level].flags = r.flags;
        om_hz = r.hz;
        GameMode = r.game_mode;
        Cursor = cursor_s{};
        Cursor.menu = (int8_t)r.menu;
        Cursor.next_menu = (int8_t)r.next_menu;
        Cursor.waited = (uint8_t)r.waited;
        // Both timers are moved on first, so that a frame of 0 afterwards shows a reset and not a
        // timer that never ran.
        UpdateTimer(&GameTimer);
        UpdateTimer(&MenuTimer);
        TimeTrial = 1;
        new_level = 7;
        new_mode = 1;
        Game.lives = 6;
        // Neither of the expected delays, 3.0 and 0.0, so a start_time left untouched fails the
        // row.
        start_time = -1.0f;
        gamecut = r.level == LID_SPACE ? 1 : 0; // the hub's opening cut, the first space cut
        Quelpost_Intro = Kobbelin_Intro = 0;
        PlrTub.link = 7; // the tubs are put back before their circuit's first link
        InitGameMode();
        LData[r.level].flags = flags;
        EXPECT_EQ(world_calls, r.calls);
        EXPECT_EQ(PlrTub.link, -1);
        // The two boss levels reset their fights: the intros run again.
        EXPECT_EQ(Quelpost_Intro, r.level == 23 ? 1 : 0);
        EXPECT_EQ(Kobbelin_Intro, r.level == 25 ? 1 : 0);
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
    // The last rows leave their own GameMode behind, and the guard does not cover it.
    GameMode = 0;
}

TEST(Level, AForcedMenuOpensOnceInPlaceOfTheSettling)
{
    level_guard_s g;
    at_level(5);
    force_menu = 20;
    InitGameMode();
    EXPECT_EQ(Cursor.menu, MENU_LOAD_GRID);
    EXPECT_EQ(world_calls, lines{});
    // The request is used up by opening the menu, so the next life does not open it again.
    EXPECT_EQ(force_menu, -1);
}

TEST(Level, LevelsPlayTheirAmbientLoopAtThePlayer)
{
    level_guard_s g;
    struct row_s {
        int level, vehicle;
        // Level 2 appears twice: on foot it plays loop 200, and with a vehicle mode set it stays
        // silent. Level 5 has no loop at all.
        lines calls;
    } rows[] = {
        {2, 0, {"GameSfxLoop 200"}}, {2, 1, {}},         {4, 0, {"GameSfxLoop 199"}},
        {12, 0, {"GameSfxLoop 199"}}, {8, 0, {"GameSfxLoop 203"}}, {14, 0, {"GameSfxLoop 212"}},
        {19, 0, {"GameSfxLoop 208"}}, {23, 0, {"GameSfxLoop 205"}},
        {25, 0, {"GameSfxLoop 199"}}, {38, 0, {"GameSfxLoop 205"}}, {5, 0, {}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.level);
        at_level(r.level);
        VEHICLECONTROL = r.vehicle;
        // Zeroed for each row, so a volume of 24574 can only have been set by this row's update.
        gamesfx_effect_volume = 0;
        UpdateLevel();
        EXPECT_EQ(world_calls, r.calls);
        // rfind gives 0 when the last call starts with GameSfxLoop, so a nonzero result means no
        // loop was played. The volume is then expected to stay 0, and to be 24574 otherwise.
        EXPECT_EQ(gamesfx_effect_volume, r.calls.empty() || r.calls.back().rfind("GameSfxLoop", 0) ? 0 : 24574);
    }
    VEHICLECONTROL = 0;
}

TEST(Level, ThreeLevelsDrawExtras)
{
    level_guard_s g;
    // On the hub the items' drawing ends with the door probe, which comes
    // out over the door the player stands on.
    struct row_s {
        int level;
        lines calls;
    } rows[] = {{23, {}}, {25, {}}, {LID_HUB, {"GameSfx 130", "GameSfxLoop 97"}}, {5, {}}};
    for (const row_s &r : rows) {
        at_level(r.level);
        // Hub and in_finish_range are the same for all four rows, so the hub row differs from the
        // others by its level alone.
        Hub = 0;
        in_finish_range = 1;
        DrawLevel();
        EXPECT_EQ(world_calls, r.calls) << r.level;
        // The hub row brings the probe out; it is put back so that level 5, which follows, starts
        // without it.
        InitProbe();
    }
    Hub = -1;
    in_finish_range = 0;
}

// The calls whose name starts with one of the prefixes, in order.
lines calls_of(std::initializer_list<const char *> prefixes)
{
    lines out;
    // rfind(p, 0) == 0 tests for a leading match, so "GameSfx" also takes "GameSfxLoop 97". A call
    // that matches two of the prefixes is listed twice, so the prefixes given should not overlap.
    for (const std::string &c : world_calls)
        for (const char *p : prefixes)
            if (c.rfind(p, 0) == 0)
                out.push_back(c);
    return out;
}

// The bridges made since the last KaBridgeInit, as "KaBridgeCreate <angle>
// <sections>" in the order they were made.
lines bridges_made(void)
{
    lines out;
    // BridgeFree serves as the count of bridges made: entries 0 to BridgeFree - 1 are filled in
    // order, and KaBridgeInit has to run first to start the count again.
    for (int i = 0; i < BridgeFree; i++)
        out.push_back("KaBridgeCreate " + std::to_string(Bridges[i].angle) + " " + std::to_string(Bridges[i].sections));
    return out;
}

// A scene of its own for object-table rows: one instance per row asked for.
struct rows_scene_s {
    kagscn_s scene{};
    kainstance_s instances[8]{};
    kaspecial_s specials[8]{};
    // Index of the next unused instance and special. Both arrays have eight places, so at most
    // eight rows can be bound.
    int used = 0;
    std::vector<int> rows;
    // Points the object table's row at a special and an instance held inside this struct, so the
    // struct must outlive every use of the row.
    void bind(int row)
    {
        kaspecial_s *sp = &specials[used];
        sp->instance = &instances[used];
        instances[used].gobj = used;
        used++;
        ObjTab[row].obj.scene = &scene;
        ObjTab[row].obj.special = sp;
        rows.push_back(row);
    }
    kainstance_s *instance(int row) { return ObjTab[row].obj.special->instance; }
    // Empties the bound rows, since their pointers would otherwise lead into a scene that is gone.
    // What the rows held before bind is not brought back.
    ~rows_scene_s()
    {
        for (int r : rows)
            ObjTab[r].obj = kahspecial_s{};
    }
};

// A spline of n points of 12 bytes.
struct spline_s {
    std::vector<kavec_s> pts;
    kagspline_s s{};
    // s.pts points into the vector's own storage, so pts must not grow afterwards, and a copy of
    // this struct would still point at the first one's points. An empty vector gives a spline of
    // length 0.
    explicit spline_s(std::vector<kavec_s> p) : pts(std::move(p))
    {
        s.len = (int16_t)pts.size();
        s.ptsize = sizeof(kavec_s);
        s.pts = (char *)pts.data();
    }
};

TEST(GameRecord, ANewGameKeepsTheOptionsAndTheLanguageAndStartsInTheFirstHub)
{
    level_guard_s g;
    om_test_services_doubles();
    // Fills the record with a nonzero pattern, so that a field found 0 later was cleared by
    // NewGame.
    memset(&Game, 0x5A, sizeof Game);
    Game.language = 2;
    Game.mask = 0;
    // The options are compared as seven raw bytes starting at vibration, so this relies on them
    // lying next to each other in the record.
    uint8_t options[7];
    memcpy(options, &Game.vibration, sizeof options);
    Mask.count = 3;
    Hub = 4;
    world_calls.clear();
    NewGame();
    EXPECT_EQ(om_test_services.autosave_leaves, 1);
    // Once for every level's names, once more by the language switch.
    EXPECT_EQ(om_test_services.names_defaults, 2);
    EXPECT_EQ(om_test_services.names_default_all, 1);
    EXPECT_EQ(calls_of({"NewLanguage"}), (lines{"NewLanguage 2"}));
    EXPECT_EQ(memcmp(&Game.vibration, options, sizeof options), 0);
    EXPECT_STREQ(Game.name, "DEDIDU  ");
    EXPECT_EQ(Game.lives, 4);
    EXPECT_EQ(Game.hub[0].flags, HUB_OPEN);
    EXPECT_EQ(Game.hub[1].flags, 0);
    EXPECT_EQ(Game.level[20].flags, 0);
    EXPECT_EQ(Game.cutbits, 0u);
    // Every time entry carries its place name in the game's language.
    EXPECT_STREQ(Game.level[34].time[0].name, PlaceName3[0 * LANGUAGES + 2]);
    // The table holds all the languages of one place before the next place, so the third place in
    // language 2 is entry 2 * LANGUAGES + 2.
    EXPECT_STREQ(Game.level[34].time[2].name, PlaceName3[2 * LANGUAGES + 2]);
    EXPECT_EQ(Game.level[34].time[2].itime, 0);
    EXPECT_EQ(Mask.count, 0);
    EXPECT_EQ(Hub, -1);
    // The record is shared by the tests, so it is left zeroed instead of holding this new game.
    memset(&Game, 0, sizeof Game);
}

TEST(GameRecord, TheStartUpResetSettlesDrawDistancesHubsAndTheMasksModel)
{
    // Copies both tables when built and writes them back when it goes, so it has to be declared
    // before the first change to either.
    struct saved_s {
        ldata_s rows[LDATA_ROWS];
        int8_t hubs[HUBS][12];
        saved_s() { memcpy(rows, LData, sizeof rows), memcpy(hubs, HData, sizeof hubs); }
        ~saved_s() { memcpy(LData, rows, sizeof rows), memcpy(HData, hubs, sizeof hubs); }
    } saved;
    // Fills the table with -1, which is no level, so that only the two doors set next can be
    // found: level 13 in slot 1 and level 22 in slot 5, the boss's place. Level 12 stands at no
    // door and must come out with hub -1.
    memset(HData, -1, sizeof HData);
    HData[2][1] = 13;
    HData[2][5] = 22;
    // The values sit on both edges of the range: 10 to 1000 is kept, while 9 and 1001 both become
    // 1000. They go into rows 36 to 42, one each.
    const struct {
        uint16_t before, after;
    } clips[] = {{0, 1000}, {9, 1000}, {10, 10}, {400, 400}, {1000, 1000}, {1001, 1000}, {65535, 1000}};
    for (size_t i = 0; i < sizeof clips / sizeof clips[0]; i++)
        LData[36 + i].far_clip = clips[i].before;
    // A nonzero fill, so that the comparison with a zeroed cursor at the end shows the whole
    // struct was cleared.
    memset(&Cursor, 0x33, sizeof Cursor);
    GlobalTimer.frame = 77;
    probeon = 1;
    ResetGame();
    for (size_t i = 0; i < sizeof clips / sizeof clips[0]; i++)
        EXPECT_EQ(LData[36 + i].far_clip, clips[i].after) << clips[i].before;
    EXPECT_EQ(LData[13].hub, 2);
    EXPECT_EQ(LData[22].hub, 2) << "a boss level's hub is found through its boss byte";
    EXPECT_EQ(LData[12].hub, -1);
    EXPECT_EQ(LData[LID_HUB].hub, saved.rows[LID_HUB].hub) << "only the progress levels get a hub";
    EXPECT_EQ(Mask.type, 3);
    EXPECT_EQ(GlobalTimer.frame, 0u);
    EXPECT_EQ(probeon, 0);
    cursor_s zero{};
    EXPECT_EQ(memcmp(&Cursor, &zero, sizeof zero), 0);
}

// An opened game: every door of hubs 0 to 4 with its relics, crystal and
// crate gem, the bosses beaten, the bonus hub's levels without a crystal,
// the gems where the game keeps them, and the totals recounted from that.
TEST(GameRecord, AnOpenedGameHasEveryDoorWonAndItsTotalsRecounted)
{
    struct saved_s {
        ldata_s rows[LDATA_ROWS];
        int8_t hubs[HUBS][12];
        saved_s() { memcpy(rows, LData, sizeof rows), memcpy(hubs, HData, sizeof hubs); }
        ~saved_s() { memcpy(LData, rows, sizeof rows), memcpy(HData, hubs, sizeof hubs); }
    } saved;
    level_guard_s g;
    om_test_services_doubles();
    // Hubs 0 to 4: five levels and a boss each (bosses 21 to 25); the
    // bonus hub: 30 to 34, and the game-over level in its unused slot.
    const int8_t doors[HUBS][6] = {{0, 1, 2, 3, 4, 21},      {5, 6, 7, 8, 9, 22},      {10, 11, 12, 13, 14, 23},
                                   {15, 16, 17, 18, 19, 24}, {20, 26, 27, 28, 29, 25}, {30, 31, 32, 33, 34, 38}};
    // Fills the first six of a hub's twelve bytes: five levels, then the boss. The other six keep
    // what the table had.
    for (int h = 0; h < HUBS; h++)
        memcpy(HData[h], doors[h], 6);
    for (int l = 21; l <= 25; l++)
        LData[l].flags |= LDATA_BOSS;
    memset(&Game, 0, sizeof Game);
    Game.level[3].flags = 0xFFFF; // what was there goes
    Bonus = 1;
    GemPath = 2;
    OpenGame();
    // Every level's flags: a gem on a level the game does not keep it on
    // shows up here and not in the totals.
    const uint16_t want[LID_PROGRESS] = {
        0x1F,  0x5F,  0x1F,  0x1F,  0x3F,  0x3F,  0x1F,  0x11F, 0x1F,  0x3F,  0x41F, 0x1F,
        0x3F,  0x1F,  0x3F,  0x1F,  0x1F,  0x9F,  0x1F,  0x21F, 0x3F,  0x800, 0x800, 0x800,
        0x800, 0x800, 0x1F,  0x3F,  0x3F,  0x3F,  0x17,  0x17,  0x37,  0x37,  0x17};
    // Reading the table: 21 to 25 hold just 0x800, the beaten boss. Levels 30 to 34 lack 0x08, the
    // crystal. 0x20 stands on eleven levels, and 0x40, 0x80, 0x100, 0x200 and 0x400 on one level
    // each, namely 1, 17, 7, 19 and 10. These counts give the totals checked below.
    for (int l = 0; l < LID_PROGRESS; l++)
        EXPECT_EQ(Game.level[l].flags, want[l]) << "level " << l;
    for (int h = 0; h < HUBS; h++) {
        EXPECT_EQ(Game.hub[h].flags, 0xFF) << h;
        EXPECT_EQ(Game.hub[h].crystals, h < 5 ? 5 : 0) << h;
    }
    EXPECT_EQ(Game.powerbits, 0xFF);
    EXPECT_EQ(Game.cutbits, 0xFFFFFFFFu);
    EXPECT_EQ(Game.crystals, 25);
    // Six hubs of five levels each, the bonus hub included, make 30. The crystals stop at 25
    // because the bonus hub has none.
    EXPECT_EQ(Game.relics, 30);
    EXPECT_EQ(platinum_relics, 30);
    EXPECT_EQ(Game.crate_gems, 30);
    EXPECT_EQ(Game.bonus_gems, 11);
    // 30 crate gems, the 11 of flag 0x20 and the 5 behind gembits make 46.
    EXPECT_EQ(Game.gems, 46);
    EXPECT_EQ(Game.gembits, 0x1F);
    // 25 levels with crystal, relic and crate gem give 75, the five bonus levels with relic and
    // crate gem 10, then 11 gems of flag 0x20, the 5 in gembits and 5 bosses: 106 in all.
    EXPECT_EQ(Game.percent, 25 * 3 + 5 * 2 + 11 + 5 + 5);
    EXPECT_EQ(Bonus, 0);
    EXPECT_EQ(GemPath, 0);
    memset(&Game, 0, sizeof Game);
}

// Each refused row changes one condition of the first, arriving one: the hub, the level, the level
// played before, or the rail's type. Hub numbers start at 0, so 5 is the sixth.
TEST(GameRecord, TheDeathRouteArrivesOnlyWhenComingBackIntoTheSixthHub)
{
    level_guard_s g;
    spline_s plat({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // Has no points; only its address is compared.
    kagspline_s cam{};
    rail_s saved = Rail[6];
    Rail[6].pINPLAT = &plat.s;
    Rail[6].pINCAM = &cam;
    struct row_s {
        const char *what;
        int kind, level, hub, last;
        bool arrives;
    } rows[] = {
        {"back from a level", 0, LID_HUB, 5, 30, true},
        {"another hub", 0, LID_HUB, 4, 30, false},
        {"not the hub", 0, 30, 5, 31, false},
        {"back from game over", 0, LID_HUB, 5, LID_GAMEOVER, false},
        {"the first level of the run", 0, LID_HUB, 5, -1, false},
        {"no such rail", 255, LID_HUB, 5, 30, false},
    };
    int hub = Hub, last = last_level;
    for (const row_s &r : rows) {
        Rail[6].type = (uint8_t)r.kind;
        Level = r.level;
        Hub = r.hub;
        last_level = r.last;
        // Start values that neither outcome leaves in place, so each row shows that ResetDeath
        // wrote both.
        Death = 7;
        death_begun = 9;
        memset(&death_obj, 0, sizeof death_obj);
        ResetDeath();
        EXPECT_EQ(Death, r.arrives ? 2 : 0) << r.what;
        EXPECT_EQ(death_begun, r.arrives ? 1 : 0) << r.what;
        if (!r.arrives)
            continue;
        // The object starts at the last point of the platform spline, (7, 8, 9), and not at the
        // first. The old position is set as well as the current one.
        EXPECT_EQ(death_obj.pos.x, 7.0f);
        EXPECT_EQ(death_obj.pos.z, 9.0f);
        EXPECT_EQ(death_obj.oldpos.y, 8.0f);
        EXPECT_EQ(death_obj.radius, 0.5f);
        EXPECT_EQ(death_obj.objbot, -1.0f);
        EXPECT_EQ(death_pPLAT, &plat.s);
        EXPECT_EQ(death_pCAM, &cam);
    }
    // Rail[6] points at splines local to this test, so it has to be put back before they go.
    Rail[6] = saved;
    Hub = hub;
    last_level = last;
}

TEST(GameRecord, TheGemBarrierShowsUntilThePlayerHoldsTheLevelsGem)
{
    level_guard_s g;
    rows_scene_s s;
    s.bind(OBJTAB_GEM_BARRIER);
    // Each of these levels looks at one bit: 8 on level 4, 1 on 12, 4 on 14, 16 on 20 and 2 on 33.
    // 0xF7 is every bit but 8, so level 4 stays shut. Level 5 has no bit of its own and stays shut
    // even with 0xFF.
    struct row_s {
        int level;
        uint8_t gembits;
        int open;
    } rows[] = {{4, 8, 1}, {4, 0xF7, 0}, {12, 1, 1}, {14, 4, 1}, {20, 16, 1}, {33, 2, 1}, {33, 1, 0}, {5, 0xFF, 0}};
    for (const row_s &r : rows) {
        Level = r.level;
        Game.gembits = r.gembits;
        GemPath = gempath_begun = 3;
        ResetGemPath();
        EXPECT_EQ(gempath_open, r.open) << r.level << " " << (int)r.gembits;
        // The barrier's instance is enabled exactly when the way is shut. Open and shut rows
        // follow each other, so the bit has to be both set and cleared.
        EXPECT_EQ(s.instance(OBJTAB_GEM_BARRIER)->flags.bits & KAINST_ENABLED, r.open ? 0u : (uint32_t)KAINST_ENABLED)
            << r.level;
        EXPECT_EQ(GemPath, 0);
        EXPECT_EQ(gempath_begun, 0);
    }
    Game.gembits = 0;
}

TEST(GameRecord, ACheckpointIsTakenOnlyFurtherAlongTheMainRoute)
{
    level_guard_s g;
    rail_s saved[2] = {Rail[1], Rail[2]};
    // Type 0 is the main route here; rail 2 gets type 1 to serve as the rail of another kind
    // further down.
    Rail[1].type = 0;
    Rail[2].type = 1;
    const char *check = tCHECK[0], *point = tPOINT[0];
    // Fixed words, so that the letter count does not depend on the game's text: CHECK gives
    // nCheckLetters 5.
    tCHECK[0] = "CHECK";
    tPOINT[0] = "POINT";
    Game.language = 0;
    kavec_s at = {1, 2, 3};
    // A clock in slot 3 goes when a checkpoint is taken.
    memset(&Character[3], 0, sizeof Character[3]);
    Character[3].used = 1;
    Character[3].obj.character = CLOCK_CREATURE;
    // The object's parent leads back to the creature that owns it, the slot whose on and offtime
    // are checked later.
    Character[3].obj.parent = &Character[3];
    clock_ok = 1;
    cp_iRAIL = -1;
    world_calls.clear();
    ResetCheckpoint(1, 4, 0.25f, &at);
    EXPECT_EQ(cp_iRAIL, 1);
    EXPECT_EQ(cp_iALONG, 4);
    EXPECT_EQ(cp_fALONG, 0.25f);
    EXPECT_EQ(cpPOS.z, 3.0f);
    EXPECT_EQ(nCheckLetters, 5);
    EXPECT_FLOAT_EQ(check_delay, 1.2f);
    EXPECT_FLOAT_EQ(check_duration, 2.3f);
    EXPECT_EQ(check_time, 0.0f);
    // The two words start apart: check_time begins at 0, while point_time is already at its full
    // duration.
    EXPECT_FLOAT_EQ(point_time, point_duration);
    EXPECT_EQ(clock_ok, 0);
    EXPECT_EQ(calls_of({"OpenPreviousCheckpoints"}), (lines{"OpenPreviousCheckpoints 1 4"}));
    EXPECT_EQ(Character[3].obj.dead, 1) << "the clock is killed";
    EXPECT_EQ(Character[3].on, 0);
    EXPECT_EQ(Character[3].offtime, 2);
    // Held: a place further along takes it, one behind clears it.
    world_calls.clear();
    ResetCheckpoint(1, 6, 0.0f, &at);
    EXPECT_EQ(cp_iALONG, 6);
    EXPECT_EQ(calls_of({"OpenPreviousCheckpoints"}), (lines{"OpenPreviousCheckpoints 1 6"}));
    world_calls.clear();
    // Place 5 lies behind the held 6, so the checkpoint is dropped altogether instead of moving
    // back, and no earlier checkpoints are opened.
    ResetCheckpoint(1, 5, 0.5f, &at);
    EXPECT_EQ(cp_iRAIL, -1);
    EXPECT_EQ(calls_of({"OpenPreviousCheckpoints"}), (lines{}));
    // Nothing is held after the clear, so place 6 can be taken again.
    ResetCheckpoint(1, 6, 0.0f, &at);
    // Cleared: no position, rail -1, a rail of another kind.
    const struct {
        int rail;
        kavec_s *pos;
    } clears[] = {{1, nullptr}, {-1, &at}, {2, &at}};
    for (const auto &c : clears) {
        // Each case starts from a held checkpoint, since otherwise the -1 could be left from the
        // case before.
        cp_iRAIL = 1;
        cp_iALONG = 6;
        ResetCheckpoint(c.rail, 2, 0.0f, c.pos);
        EXPECT_EQ(cp_iRAIL, -1) << c.rail;
        EXPECT_EQ(cp_iALONG, -1) << c.rail;
    }
    tCHECK[0] = check;
    tPOINT[0] = point;
    // Empties the slot, so that no killed clock stays behind for a later test.
    Character[3] = creature_s{};
    Rail[1] = saved[0];
    Rail[2] = saved[1];
}

TEST(LevelSetUp, TheStartPositionComesFromLevel28sMinesTheRowOrTheStartSpline)
{
    level_guard_s g;
    // The two mines lie at (2, 0, 4) and (4, 2, 8), and halfway between them is (3, 1, 6), the
    // start expected on level 28.
    spline_s start({{1, 1, 1}}), left({{2, 0, 4}}), right({{4, 2, 8}}), empty({});
    ldata_s saved[2] = {LData[28], LData[5]};
    // The order of choice is the midpoint of both mines on level 28, then the row's own position,
    // then the start spline, then none. One mine is not enough, and a row position counts as soon
    // as one part is nonzero, as with (0, 0, 5). That row also has every spline set, so the
    // position wins over them.
    struct row_s {
        const char *what;
        int level;
        kagspline_s *start, *left, *right;
        kavec_s row;
        kavec_s want;
        bool none;
    } rows[] = {
        {"level 28's mines", 28, &start.s, &left.s, &right.s, {9, 9, 9}, {3, 1, 6}, false},
        {"level 28 with one mine", 28, &start.s, &left.s, nullptr, {9, 9, 9}, {9, 9, 9}, false},
        {"the row's position", 5, &start.s, &left.s, &right.s, {0, 0, 5}, {0, 0, 5}, false},
        {"the start spline", 5, &start.s, nullptr, nullptr, {0, 0, 0}, {1, 1, 1}, false},
        {"a start spline without points", 5, &empty.s, nullptr, nullptr, {0, 0, 0}, {}, true},
        {"nothing", 5, nullptr, nullptr, nullptr, {0, 0, 0}, {}, true},
    };
    for (const row_s &r : rows) {
        at_level(r.level);
        SplTab[0].spl = r.start;
        SplTab[29].spl = r.left;
        SplTab[45].spl = r.right;
        LData[r.level].start_position = r.row;
        // A value other than the -1000 expected, which must be set even when no start is found.
        SAFEY = 5.0f;
        InitPositions();
        EXPECT_EQ(SAFEY, -1000.0f);
        if (r.none) {
            EXPECT_EQ(pos_START, nullptr) << r.what;
            // pos_START is null here, so the comparisons below, which read through it, must be
            // skipped.
            continue;
        }
        ASSERT_NE(pos_START, nullptr) << r.what;
        EXPECT_EQ(pos_START->x, r.want.x) << r.what;
        EXPECT_EQ(pos_START->y, r.want.y) << r.what;
        EXPECT_EQ(pos_START->z, r.want.z) << r.what;
    }
    // The splines are local to this test, so the table must not keep pointing at them.
    SplTab[0].spl = SplTab[29].spl = SplTab[45].spl = nullptr;
    LData[28] = saved[0];
    LData[5] = saved[1];
}

TEST(LevelSetUp, EachLevelSetsItsCharactersMenusBridgesAndVehicleMode)
{
    level_guard_s g;
    om_test_services_doubles();
    rows_scene_s s;
    // The objects the bridge levels build on. They are bound once for all rows, so a level that
    // makes no bridge does so by its own choice and not for want of planks.
    for (int row : {(int)OBJTAB_BRIDGE_01, (int)OBJTAB_BRIDGE_02, (int)OBJTAB_POST_1, (int)OBJTAB_BRIDGE_03,
                    (int)OBJTAB_LOG_03, (int)OBJTAB_LOG_04})
        s.bind(row);
    struct row_s {
        int level;
        int temp, vehicle;
        lines calls;
        int menu, back; // the menu opened (-1 none) and its back value
    } rows[] = {
        {1, -1, 0, {"KaBridgeCreate 31000 7", "KaBridgeCreate 25000 7"}, -1, -1},
        {8, -1, 0, {"KaBridgeCreate -16384 7", "KaBridgeCreate 0 17", "KaBridgeCreate 0 10"}, -1, -1},
        {19, -1, 0, {"KaBridgeCreate -16896 10", "KaBridgeCreate 0 12"}, -1, -1},
        {6, -1, 1, {}, -1, -1},
        {29, -1, 1, {}, -1, -1},
        {34, -1, 2, {}, -1, -1},
        {13, 98, 0, {}, -1, -1},
        {24, 188, 0, {}, -1, -1},
        {LID_TITLE, 96, 0, {"NewLanguage 0"}, 0, -1},
        {LID_GAMEOVER, 2, 0, {"GameSfx 198"}, 18, -1},
        {LID_INTRO, -1, 0, {}, 17, LID_HUB},
        {LID_OUTRO, -1, 0, {}, 17, LID_CREDITS},
        {LID_CREDITS, 187, 0, {"InitCredits"}, 32, LID_CREDITS},
    };
    for (const row_s &r : rows) {
        at_level(r.level);
        // Built as a 64-bit value because the levels go past 31, level 34 for one.
        LBIT = 1ull << r.level;
        // None of the expected modes 0, 1 and 2, so InitLevel has to set the mode on every row, on
        // foot included.
        VEHICLECONTROL = 9;
        // A menu left open by the level before: the set-up's menu replaces it.
        Cursor.menu = (int8_t)r.menu;
        // Must be replaced even where no menu opens, since those rows expect -1.
        Cursor.value = 99;
        // Empties the bridge list, so that bridges_made reports this row's bridges alone.
        KaBridgeInit();
        InitLevel();
        // Bridges are put first and the recorded calls after them, so the order between the two
        // groups is not tested.
        lines got = bridges_made(), others = calls_of({"NewLanguage", "GameSfx", "InitCredits"});
        got.insert(got.end(), others.begin(), others.end());
        EXPECT_EQ(got, r.calls) << r.level;
        EXPECT_EQ(Cursor.menu, r.menu) << r.level;
        EXPECT_EQ(Cursor.value, r.back) << r.level;
        EXPECT_EQ(temp_character, r.temp) << r.level;
        EXPECT_EQ(VEHICLECONTROL, r.vehicle) << r.level;
        EXPECT_EQ(calls_of({"InitBugAreas"}).size(), 1u) << r.level;
    }
    // A bridge level without its planks builds nothing.
    ObjTab[OBJTAB_BRIDGE_02].obj.special = nullptr;
    // With both planks this level made two bridges in the table above. With the second missing it
    // must make none, so the first is not built on its own either.
    at_level(1);
    KaBridgeInit();
    InitLevel();
    EXPECT_TRUE(bridges_made().empty());
    VEHICLECONTROL = 0;
    memset(&Game, 0, sizeof Game);
}

TEST(LevelSetUp, AVisitClearsItsItemsButTheHubKeepsWhatTheLastVisitGained)
{
    level_guard_s g;
    om_test_services_doubles();
    // The same leftovers are set before both levels: new_lev_flags and new_hub_flags survive on
    // the hub, while the items, the boss and the lives lost are cleared on either.
    for (int level : {5, (int)LID_HUB}) {
        at_level(level);
        LBIT = 1ull << level;
        new_lev_flags = 0x0008;
        new_hub_flags = 0x02;
        plr_items = 3;
        plr_crystal.value = 1;
        boss_dead = 1;
        LivesLost = 2;
        in_finish_range = 1;
        InitLevel();
        EXPECT_EQ(new_lev_flags, level == LID_HUB ? 0x0008 : 0) << level;
        EXPECT_EQ(new_hub_flags, level == LID_HUB ? 0x02 : 0) << level;
        EXPECT_EQ(plr_items, 0);
        EXPECT_EQ(plr_crystal.value, 0);
        EXPECT_EQ(boss_dead, 0);
        EXPECT_EQ(LivesLost, 0);
        EXPECT_EQ(in_finish_range, 0);
        EXPECT_EQ(bonusgem_ok, level == 5 ? 0 : 1) << "level 5 holds no gem of the second kind";
        EXPECT_EQ(plr_invisibility_time, 5.0f);
    }
    // The boss levels take the mask away.
    Mask.count = 2;
    at_level(23);
    LBIT = 1ull << 23;
    InitLevel();
    EXPECT_EQ(Mask.count, 0);
}

} // namespace

namespace {

// Both ends of the half turn occur; only the low 16 bits of either angle count.
TEST(Level, AngleDifferencesWrapIntoHalfATurn)
{
    // The result is the low half of b minus the low half of a, moved by 65536 only when it passes
    // 32768 either way. From 0 to 32769 it becomes 32769 - 65536 = -32767, while 0 to 32768 and
    // back stay 32768 and -32768. 0x10000 + 5 counts as 5 and -65536 + 10 as 10, so the difference
    // is 5.
    struct row_s {
        int a, b, want;
    } rows[] = {{0, 32768, 32768}, {32768, 0, -32768}, {65535, 0, 1}, {0, 65535, -1}, {100, 300, 200},
                {300, 100, -200}, {0x10000 + 5, -65536 + 10, 5}, {0, 32769, -32767}, {32769, 0, 32767}};
    for (const row_s &r : rows)
        EXPECT_EQ(RotDiff(r.a, r.b), r.want) << r.a << " to " << r.b;
}

// A turn stops on its target once within the step, turns the short way round,
// and is not wrapped; equal low 16 bits give the target itself as given.
TEST(Level, TurnsCloseOnTheirTargetByStepOrByShare)
{
    // From 65530 to 10 the short way is 16 up: a step of 4 gives 65534, and a step of 16 gives the
    // target 10 and not 65546. From 0 towards 65500 it goes down, to -10. Even a step of 0 moves 5
    // to 5 + 65536, as both have the same low bits.
    struct row_s {
        int a, b, step, want;
    } turns[] = {{100, 200, 50, 150},   {100, 120, 50, 120},    {65636, 100, 5, 100}, {200, 100, 50, 150},
                 {200, 150, 50, 150},   {0, 65500, 10, -10},    {65530, 10, 4, 65534}, {65530, 10, 16, 10},
                 {0, 32768, 100, 100},  {32768, 0, 100, 32668}, {5, 5 + 65536, 0, 5 + 65536},
                 {10, 65530, 16, 65530}};
    for (const row_s &r : turns)
        EXPECT_EQ(TurnRot(r.a, r.b, r.step), r.want) << r.a << " to " << r.b << " by " << r.step;

    // The move is the wrapped difference shifted right, which rounds down: 65000 to 100 is 636, a
    // quarter is 159, giving 65159. For small gaps the side matters: 3 >> 2 is 0, so 0 never
    // reaches 3, while -3 >> 2 is -1, so 3 still moves to 2.
    struct seek_s {
        int a, b, shift, want;
    } seeks[] = {{0, 400, 2, 100}, {400, 0, 2, 300}, {0, 3, 2, 0}, {3, 0, 2, 2}, {65000, 100, 2, 65159},
                 {100, 65000, 2, -59}, {0, 32768, 0, 32768}, {1000, 1000, 3, 1000}};
    for (const seek_s &r : seeks) {
        EXPECT_EQ(SeekRot__retail(r.a, r.b, r.shift), r.want) << r.a << " to " << r.b << " >> " << r.shift;
        // Every caller goes through the port's wrapper, which turns the same.
        EXPECT_EQ(SeekRot(r.a, r.b, r.shift), r.want) << r.a << " to " << r.b << " >> " << r.shift;
    }
}

} // namespace
