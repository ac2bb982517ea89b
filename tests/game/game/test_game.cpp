/*
 * Checks the saved game record and the level tables: the record's byte layout, its default
 * options, the recount of progress from level flags, and the repair of damaged fields. Level data
 * goes through two steps, FillLevelTables copying rows from a data file and BindLevelTables then
 * turning their image addresses into pointers through om_data_services.image_field. The progress
 * recount reads the boss flags in LData and the doors in HData, and the record check relies on the
 * same counting rules. These tables are globals shared by the tests, so tests that swap in their
 * own data refill the tables or copy the old contents back.
 */
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>
#include <functional>
#include <string>
#include <vector>

#include "game/chase.h"
#include "game/game.h"
#include "game/text.h"
#include "port/data/levels/om_ldata_tables.inc"
#include "port/host/om_log.h"
#include "port/host/om_services.h"
#include "port/saves/om_savegame.h"

namespace {

// The record's layout is the save format: every field at its byte.
TEST(GameRecord, FieldsSitAtTheirFormatOffsets)
{
    // Each row pairs the offset the compiler chose with the one the format demands. The name takes
    // bytes 0 to 8, so vibration must be at 9. The level[1] row checks the stride between levels,
    // which an offset inside level[0] cannot show.
    struct row_s {
        const char *field;
        size_t at, want;
    } rows[] = {
        {"name", offsetof(game_s, name), 0},          {"vibration", offsetof(game_s, vibration), 9},
        {"surround", offsetof(game_s, surround), 10}, {"sfx_volume", offsetof(game_s, sfx_volume), 11},
        {"music_volume", offsetof(game_s, music_volume), 12},
        {"screen_x", offsetof(game_s, screen_x), 13}, {"screen_y", offsetof(game_s, screen_y), 14},
        {"language", offsetof(game_s, language), OM_GAME_LANGUAGE},
        {"hub", offsetof(game_s, hub), OM_GAME_HUBS}, {"hub[5].pad", offsetof(game_s, hub[5].pad), OM_GAME_MINIGAME},
        {"level", offsetof(game_s, level), OM_GAME_LEVELS},
        {"level[1]", offsetof(game_s, level[1]), OM_GAME_LEVELS + OM_GAME_LEVEL_SIZE},
        {"level[0].time", offsetof(game_s, level[0].time), OM_GAME_LEVELS + OM_GAME_LEVEL_TIMES},
        {"level[0].time[1].itime", offsetof(game_s, level[0].time[1].itime), OM_GAME_LEVELS + 16},
        {"lives", offsetof(game_s, lives), OM_GAME_LIVES},  {"grobos", offsetof(game_s, grobos), 1021},
        {"mask", offsetof(game_s, mask), 1022},             {"percent", offsetof(game_s, percent), 1023},
        {"crystals", offsetof(game_s, crystals), 1024},     {"relics", offsetof(game_s, relics), 1025},
        {"crate_gems", offsetof(game_s, crate_gems), 1026}, {"bonus_gems", offsetof(game_s, bonus_gems), 1027},
        {"gems", offsetof(game_s, gems), 1028},             {"gembits", offsetof(game_s, gembits), 1029},
        {"powerbits", offsetof(game_s, powerbits), 1030},   {"empty", offsetof(game_s, empty), OM_GAME_EMPTY},
        {"cutbits", offsetof(game_s, cutbits), OM_GAME_CUTBITS},
    };
    for (const row_s &r : rows)
        EXPECT_EQ(r.at, r.want) << r.field;
    // Padding at the end of a struct moves no field, so only the sizes reveal it.
    EXPECT_EQ(sizeof(game_s), (size_t)OM_GAME_SIZE);
    EXPECT_EQ(sizeof(level_s), (size_t)OM_GAME_LEVEL_SIZE);
}

// The progress levels' paths are the save keys' table; the other rows have
// the release's paths where they are known.
TEST(LevelTable, PathsComeFromTheSaveKeysAndTheReleaseData)
{
    // Filled here because another test may have left different rows in LData.
    FillLevelTables(&om_ldata_tables);
    for (int i = 0; i < OM_SAVE_LEVELS; i++)
        EXPECT_STREQ(LData[i].path, om_save_level_paths[i]) << "row " << i;
    EXPECT_STREQ(LData[LID_TITLE].path, "b\\titles\\title");
    EXPECT_STREQ(LData[LID_HUB].path, "b\\hub\\hub");
    EXPECT_STREQ(LData[LID_GAMEOVER].path, "b\\gameover\\chamber");
    // A row the release data does not list has no hub door, like every row
    // of the release before the game's start fills in levels 0..34.
    for (int i = 0; i < LDATA_ROWS; i++) {
        bool listed = false;
        for (const om_ldata_row_s &d : om_ldata_rows)
            listed = listed || d.row == i;
        if (listed)
            continue;
        EXPECT_EQ(LData[i].hub, -1) << "row " << i;
        EXPECT_EQ(LData[i].spare_byte, 255) << "row " << i;
    }
    // The fill also selects the title level. Level, LDATA and LBIT are the index, the row pointer
    // and the bit of one level and must agree. The bit is shifted as a 64-bit value because row
    // numbers go past 31.
    EXPECT_EQ(Level, LID_TITLE);
    EXPECT_EQ(LDATA, &LData[LID_TITLE]);
    EXPECT_EQ(LBIT, 1ull << LID_TITLE);
}

// A program's data file makes the table: listed rows take their values,
// the rest start again from the defaults, also after an earlier fill.
TEST(LevelTable, FillTakesTheDataFileRowsAndResetsTheRest)
{
    // The values differ between neighbouring fields, so a field copied from the wrong column shows
    // up. A row number of -1 ends each of these lists.
    static const om_ldata_row_s first_rows[] = {
        {7, 0, 0, {1, 2, 3}, 4, 5, 6, 7, 2, 0x0d, 1, 9, 300, {1, 2, 3}, {4, 5, 6}, 10, 90, {1, 2, 3, 4}, {5, 6, 7, 8}},
        {-1, 0, 0, {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}}};
    static const om_ldata_row_s later_rows[] = {
        {5, 0, 0, {0, 0, 0}, 0, 0, 0, 255, 0, 0x08, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // A row number past the table is skipped, not written past LData.
        {44, 0, 0, {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {-1, 0, 0, {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}}};
    static const om_ldata_path_s paths[] = {{37, "b\\hub\\hub"}, {-1, nullptr}};
    static const om_ldata_name_s names[] = {{5, "SNOWY SLOPE"}, {-1, nullptr}};
    static const om_hdata_row_s hubs[] = {{0, {3, 5, -1, -1, -1, 21, 1, 2, 3, 4, 5, 6}}, {6, {0}}, {-1, {0}}};
    static const om_ldata_path_s no_paths[] = {{-1, nullptr}};
    static const om_ldata_name_s no_names[] = {{-1, nullptr}};
    static const om_hdata_row_s no_hubs[] = {{-1, {0}}};

    // The path, name and hub lists hold nothing but their end rows, so the path expected for row 7
    // can only come from the save keys.
    const om_ldata_tables_s first = {first_rows, no_paths, no_names, no_hubs};
    FillLevelTables(&first);
    EXPECT_EQ(LData[7].music, 4);
    EXPECT_EQ(LData[7].hub, 2);
    EXPECT_EQ(LData[7].flags, 0x0d);
    EXPECT_EQ(LData[7].far_clip, 300);
    EXPECT_EQ(LData[7].bonus_position.z, 6.0f);
    EXPECT_EQ(LData[7].haze[3], 8);
    EXPECT_STREQ(LData[7].path, om_save_level_paths[7]);

    const om_ldata_tables_s later = {later_rows, paths, names, hubs};
    FillLevelTables(&later);
    // The first fill set music to 4 and hub to 2 in this row. Values left over from it would show
    // here.
    EXPECT_EQ(LData[7].music, 0) << "a row the later data lacks is back to its default";
    EXPECT_EQ(LData[7].hub, -1);
    EXPECT_EQ(LData[7].spare_byte, 255);
    EXPECT_EQ(LData[5].flags, 0x08);
    EXPECT_EQ(LData[5].hub, 0);
    EXPECT_STREQ(LData[37].path, "b\\hub\\hub");
    // The later path list names row 37 alone, so a null here shows that no path from an earlier
    // fill lingers.
    EXPECT_EQ(LData[35].path, nullptr);
    // LevelName is one flat array with LANGUAGES entries for each level, so level 5 starts at 5 *
    // LANGUAGES. The two names after it are not in the list and come from the defaults.
    EXPECT_STREQ(LevelName[5 * LANGUAGES], "SNOWY SLOPE");
    EXPECT_STREQ(LevelName[35 * LANGUAGES], "TITLES");
    EXPECT_STREQ(LevelName[43 * LANGUAGES], "CREDITS");
    // A hub row is copied by position, with -1 for an empty entry. Level 21 sits at index 5 of hub
    // 0, which is why the lookup below gives hub 0. Hub 1 is not listed and reads -1.
    EXPECT_EQ(HData[0][1], 5);
    EXPECT_EQ(HData[0][5], 21);
    EXPECT_EQ(HData[0][11], 6);
    EXPECT_EQ(HData[1][0], -1);
    EXPECT_EQ(HubFromLevel(21), 0);

    FillLevelTables(&om_ldata_tables);
    // The test's own name is taken out by hand, so later tests do not find it.
    LevelName[5 * LANGUAGES] = nullptr;
}

// The rows' character model lists are retail addresses until the data image
// is built: binding asks the image for each listed address (and only those),
// a list the image does not hold stays null, and a later fill that lists no
// address leaves nothing bound.
uint8_t g_models[2] = {0, 255};
// Keeps the addresses in the order they were asked for, so the test can check the order as well as
// the set.
std::vector<uint32_t> g_asked;
void *image_list(uint32_t addr, uint32_t n)
{
    g_asked.push_back(addr);
    // Knows a single list and answers null for the rest, the way an image without the address
    // would.
    return addr == 0x308026 && n == 1 ? g_models : nullptr;
}

TEST(LevelTable, ModelListsAreBoundThroughTheDataImage)
{
    static const om_ldata_row_s rows[] = {
        {5, 0x308026, 0, {0, 0, 0}, -1, -1, 0, 255, 255, 0x9d, 0, -1, 1000, {1, 0, -1}, {0, 0, 0}, 0, 0, {0, 0, 0, 0},
         {0, 0, 0, 0}},
        {3, 0x400000, 0, {0, 0, 0}, -1, -1, 0, 255, 255, 0x04, -1, -1, 1000, {0, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 0},
         {0, 0, 0, 0}},
        {7, 0, 0, {0, 0, 0}, -1, -1, 0, 255, 255, 0x04, -1, -1, 1000, {0, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 0},
         {0, 0, 0, 0}},
        {-1, 0, 0, {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}}};
    static const om_ldata_path_s no_paths[] = {{-1, nullptr}};
    static const om_ldata_name_s no_names[] = {{-1, nullptr}};
    static const om_hdata_row_s no_hubs[] = {{-1, {0}}};
    void *(*saved)(uint32_t, uint32_t) = om_data_services.image_field;
    om_data_services.image_field = image_list;
    g_asked.clear();

    const om_ldata_tables_s t = {rows, no_paths, no_names, no_hubs};
    FillLevelTables(&t);
    // The fill must not ask the image for anything, since it can run before the image exists. The
    // pointer appears only with the bind that follows.
    EXPECT_EQ(LData[5].clist, nullptr) << "nothing is bound before the image is";
    BindLevelTables();
    EXPECT_EQ(LData[5].clist, g_models);
    EXPECT_EQ(LData[3].clist, nullptr) << "an address the image does not hold";
    EXPECT_EQ(LData[7].clist, nullptr);
    // The rows were given as 5, 3, 7, yet row 3's address is asked for first, so the bind walks
    // LData and not the data file. Row 7 has address 0 and is never asked about.
    EXPECT_EQ(g_asked, (std::vector<uint32_t>{0x400000, 0x308026})) << "rows in table order, listed addresses only";

    static const om_ldata_row_s unlisted[] = {
        {5, 0, 0, {0, 0, 0}, -1, -1, 0, 255, 255, 0x9d, 0, -1, 1000, {1, 0, -1}, {0, 0, 0}, 0, 0, {0, 0, 0, 0},
         {0, 0, 0, 0}},
        {-1, 0, 0, {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}}};
    const om_ldata_tables_s later = {unlisted, no_paths, no_names, no_hubs};
    // Cleared again so that a request made for the old addresses would be noticed. Row 5 was bound
    // a moment ago and now lists no address, so its pointer must go.
    g_asked.clear();
    FillLevelTables(&later);
    BindLevelTables();
    EXPECT_EQ(LData[5].clist, nullptr);
    EXPECT_TRUE(g_asked.empty());
    om_data_services.image_field = saved;
    FillLevelTables(&om_ldata_tables);
}

// A chase table is bound only when all its records and its end byte lie in
// the data image; one that runs off the image's end leaves the level
// without chases.
std::vector<uint8_t> g_chase_image;
// The address given to the first byte of g_chase_image. Offsets in the cases are counted from
// here.
const uint32_t CHASE_BASE = 0x500000;
void *image_chases(uint32_t addr, uint32_t n)
{
    // Addresses below the base are turned away first, because the unsigned subtraction would wrap.
    // The sum is made in 64 bits so a large n cannot wrap it either. With an image of one byte,
    // offset 0 and n 1 gives 1 > 1, which is false and passes, while offset 4096 fails.
    if (addr < CHASE_BASE || addr - CHASE_BASE + (uint64_t)n > g_chase_image.size())
        return nullptr;
    return &g_chase_image[addr - CHASE_BASE];
}

TEST(LevelTable, ChaseTablesAreBoundWhenTheyEndInTheImage)
{
    const struct {
        const char *what;
        int records;      // before the end byte
        bool ended;       // the end byte is in the image
        uint32_t offset;  // of the table from the image's start
        bool bound;
    } cases[] = {
        {"no records", 0, true, 0, true},
        {"two records", 2, true, 0, true},
        {"a table the image cuts before its end byte", 2, false, 0, false},
        {"a table starting past the image", 0, true, 4096, false},
    };
    void *(*saved)(uint32_t, uint32_t) = om_data_services.image_field;
    om_data_services.image_field = image_chases;
    static const om_ldata_path_s no_paths[] = {{-1, nullptr}};
    static const om_ldata_name_s no_names[] = {{-1, nullptr}};
    static const om_hdata_row_s no_hubs[] = {{-1, {0}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The image is exactly as long as the records plus the end byte, if there is one, so a
        // read one byte further fails. The records are zero and cannot be taken for the end value
        // 255.
        g_chase_image.assign((size_t)c.records * sizeof(pchase_s) + (c.ended ? 1 : 0), 0);
        if (c.ended)
            g_chase_image.back() = 255;
        const om_ldata_row_s rows[] = {
            {5, 0, CHASE_BASE + c.offset, {0, 0, 0}, -1, -1, 0, 255, 255, 0x9d, 0, -1, 1000, {1, 0, -1}, {0, 0, 0},
             0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
            {-1, 0, 0, {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}}};
        const om_ldata_tables_s t = {rows, no_paths, no_names, no_hubs};
        FillLevelTables(&t);
        BindLevelTables();
        // The third case follows two that were bound, so its null also shows that an old pointer
        // does not survive.
        EXPECT_EQ(LData[5].pChase != nullptr, c.bound);
        if (c.bound)
            EXPECT_EQ((void *)LData[5].pChase, (void *)g_chase_image.data());
    }
    om_data_services.image_field = saved;
    FillLevelTables(&om_ldata_tables);
    // The pointer leads into g_chase_image, which is no level data, so it is dropped before other
    // tests run.
    LData[5].pChase = nullptr;
}

// A small hub table and the boss flags of the levels the fixture uses.
class Progress : public ::testing::Test {
protected:
    // The tables as they were before the test, written back in TearDown. Of LData only the flags
    // are kept, because the tests of this fixture change nothing else in it.
    int8_t hdata[HUBS][12];
    uint16_t flags[LDATA_ROWS];
    void SetUp() override
    {
        memcpy(hdata, HData, sizeof hdata);
        for (int i = 0; i < LDATA_ROWS; i++)
            flags[i] = LData[i].flags;
        // Bytes of -1 make each int8_t entry an empty door. The two hubs then fill their first six
        // entries, five levels and a boss at index 5, and the other entries stay empty.
        memset(HData, -1, sizeof HData);
        const int8_t hub0[6] = {0, 1, 2, 3, 4, 21}, hub1[6] = {5, 6, 7, 8, 9, 22};
        memcpy(HData[0], hub0, 6);
        memcpy(HData[1], hub1, 6);
        // Assigned, not or-ed, so no other flag of the real table affects the counts.
        LData[21].flags = LDATA_BOSS;
        LData[22].flags = LDATA_BOSS;
    }
    void TearDown() override
    {
        memcpy(HData, hdata, sizeof hdata);
        for (int i = 0; i < LDATA_ROWS; i++)
            LData[i].flags = flags[i];
    }
};

TEST_F(Progress, HubFromLevelFindsDoorsAndBossesAndLeavesMissesAlone)
{
    // Level 7 is the third entry of hub 1, so the lookup leaves hub 1 and index 2 in temp_hub and
    // temp_hublevel.
    EXPECT_EQ(HubFromLevel(7), 1);
    EXPECT_EQ(temp_hub, 1);
    EXPECT_EQ(temp_hublevel, 2);
    EXPECT_EQ(HubFromLevel(21), 0);
    EXPECT_EQ(temp_hublevel, 5);
    // Empty entries hold -1 as well, so a plain search for -1 would find one. It has to count as a
    // miss.
    EXPECT_EQ(HubFromLevel(-1), -1);
    EXPECT_EQ(HubFromLevel(30), -1);
    // Still the answer for level 21, the last lookup that found something. A miss writes neither
    // variable.
    EXPECT_EQ(temp_hub, 0);
    EXPECT_EQ(temp_hublevel, 5);
}

TEST_F(Progress, TotalsAreRecountedFromTheLevelFlags)
{
    game_s g{};
    // Stale totals that must be replaced. Adding to them would give a wrong percent and a wrong
    // hub count.
    g.percent = 99;
    g.hub[1].crystals = 7;
    g.level[0].flags = LEVEL_CRYSTAL | LEVEL_SAPPHIRE | LEVEL_GOLD | LEVEL_CRATEGEM;
    g.level[1].flags = LEVEL_RED | LEVEL_BLUE;                 // the first colour counts
    g.level[5].flags = LEVEL_BONUSGEM | LEVEL_GREEN | LEVEL_CRYSTAL | LEVEL_RELICS;
    g.level[21].flags = LEVEL_BEATEN | LEVEL_CRYSTAL | LEVEL_RELICS; // a boss: only beaten counts
    g.level[22].flags = LEVEL_CRYSTAL;                               // a boss not beaten
    CalculateGamePercentage(&g);
    // From levels 0 and 5. The crystals set on the two bosses add nothing.
    EXPECT_EQ(g.crystals, 2);
    EXPECT_EQ(g.hub[0].crystals, 1);
    EXPECT_EQ(g.hub[1].crystals, 1);
    // One for each level with a relic, whatever the number of kinds. Only the best kind is counted
    // below: level 0 has sapphire and gold and counts as gold, level 5 has the full set and counts
    // as platinum.
    EXPECT_EQ(g.relics, 2);
    EXPECT_EQ(gold_relics, 1);
    EXPECT_EQ(platinum_relics, 1);
    EXPECT_EQ(sapphire_relics, 0);
    EXPECT_EQ(g.crate_gems, 1);
    EXPECT_EQ(g.bonus_gems, 1);
    // Level 0's crate gem, level 5's bonus gem and level 1's red gem. The remaining bit in gembits
    // is that red one.
    EXPECT_EQ(g.gems, 3);
    EXPECT_EQ(g.gembits, 0x01); // level 5's green is hidden by its second-kind gem
    // Level 0 gives crystal, relic and crate gem, level 1 its red gem, level 5 crystal, relic and
    // bonus gem, and boss 21 one for being beaten, 8 in all.
    EXPECT_EQ(g.percent, 3 + 1 + 3 + 1);
}

// The completion count by hand: a level adds one for its crystal, one for
// any relic, one for its crate gem, then one for its bonus gem or else for
// its first coloured gem; a boss level adds one when beaten and nothing else;
// only levels 0 to 34 count.
TEST_F(Progress, PercentCountsEachLevelsItemsByTheRule)
{
    // Levels 0 and 34 must count as ordinary levels here, whatever the table says. TearDown brings
    // their flags back.
    LData[0].flags &= (uint16_t)~LDATA_BOSS;
    LData[34].flags &= (uint16_t)~LDATA_BOSS;
    // A negative level number means the bits go to the bytes starting at lives instead of to a
    // level. In the last case each full level gives 4 and each beaten boss 1, so 4 + 4 + 1 + 1 is
    // 10. The gems are two for each full level, and gembits stays 0 because the bonus gem hides
    // the colours.
    struct case_s {
        const char *what;
        std::vector<std::pair<int, uint16_t>> levels;
        int percent, gems, gembits;
    } cases[] = {
        {"nothing", {}, 0, 0, 0},
        {"a crystal", {{0, LEVEL_CRYSTAL}}, 1, 0, 0},
        {"two relics of one level count once", {{0, LEVEL_SAPPHIRE | LEVEL_GOLD}}, 1, 0, 0},
        {"a bonus gem hides the coloured one", {{0, LEVEL_CRATEGEM | LEVEL_BONUSGEM | LEVEL_RED}}, 2, 2, 0},
        {"only the first coloured gem counts", {{0, LEVEL_GREEN | LEVEL_BLUE | LEVEL_PURPLE}}, 1, 1, 0x02},
        {"everything of a level, the beaten bit aside", {{0, 0x0fff}}, 4, 2, 0},
        {"a boss's items do not count", {{21, 0x07ff}}, 0, 0, 0},
        {"a beaten boss", {{21, LEVEL_BEATEN}}, 1, 0, 0},
        {"the last counted level", {{34, LEVEL_CRYSTAL}}, 1, 0, 0},
        // The record holds no level 35: the bytes after level 34 (lives,
        // fruit) holding a level's bits are no level.
        {"what follows the level table does not count", {{-1, LEVEL_CRYSTAL | LEVEL_RELICS}}, 0, 0, 0},
        {"two levels and two bosses", {{0, 0x0fff}, {5, 0x0fff}, {21, LEVEL_BEATEN}, {22, LEVEL_BEATEN}}, 10, 4, 0},
    };
    for (const case_s &c : cases) {
        game_s g{};
        g.percent = 77;
        for (const auto &l : c.levels) {
            if (l.first < 0)
                memcpy(&g.lives, &l.second, sizeof l.second);
            else
                g.level[l.first].flags = l.second;
        }
        CalculateGamePercentage(&g);
        EXPECT_EQ(g.percent, c.percent) << c.what;
        EXPECT_EQ(g.gems, c.gems) << c.what;
        EXPECT_EQ(g.gembits, c.gembits) << c.what;
    }
}

TEST_F(Progress, ACrystalOfALevelInNoHubStaysInsideTheRecord)
{
    game_s g{};
    // The lookup for level 30 gives -1, and using that as an index into hub would write in front
    // of the array, where the option bytes lie. The crystal still counts in the total.
    g.screen_x = 5;
    g.level[30].flags = LEVEL_CRYSTAL;
    CalculateGamePercentage(&g);
    EXPECT_EQ(g.crystals, 1);
    EXPECT_EQ(g.screen_x, 5);
    EXPECT_EQ(g.music_volume, 0);
}

TEST(GameRecord, DefaultOptions)
{
    // A fill value that is none of the defaults, so an option passes only if DefaultGame wrote it.
    // The name keeps the fill, since choosing it is not part of the defaults.
    memset(&Game, 0xEE, sizeof Game);
    DefaultGame();
    EXPECT_EQ(Game.vibration, 1);
    EXPECT_EQ(Game.surround, 0);
    EXPECT_EQ(Game.sfx_volume, 100);
    EXPECT_EQ(Game.music_volume, 75);
    EXPECT_EQ(Game.screen_x, 0);
    EXPECT_EQ(Game.screen_y, 0);
    EXPECT_EQ(Game.language, 0);
    EXPECT_EQ((uint8_t)Game.name[0], 0xEE);
    memset(&Game, 0, sizeof Game);
}

// Warnings of the save channel, captured.
std::vector<std::string> warnings;
SDL_LogOutputFunction old_out;
void *old_data;
void capture(void *, int category, int priority, const char *message)
{
    // Other channels and lower priorities are ignored, so the size of warnings is the number of
    // save warnings. The text is copied into a string and does not depend on SDL keeping the
    // message.
    if (category == OM_LOG_SAVE && priority >= SDL_LOG_PRIORITY_WARN)
        warnings.push_back(message);
}

// A sound record: every checked field in range, the totals agreeing.
game_s sound_record(void)
{
    game_s g{};
    // Eight characters and the end zero fill the nine bytes of the field.
    memcpy(g.name, "TARKO   ", 9);
    g.vibration = 1;
    g.sfx_volume = 80;
    g.music_volume = 60;
    // This and the next two values lie on the edge of their ranges: -64, 32 and 5 are accepted,
    // while -65, 33 and 6 are damage in the cases below.
    g.screen_x = -64;
    g.screen_y = 32;
    g.language = 5;
    g.lives = 9;
    g.hub[0].flags = HUB_OPEN;
    g.level[3].flags = LEVEL_CRATEGEM;
    memcpy(g.level[3].time[0].name, "ABC", 4);
    g.level[3].time[0].itime = 1234;
    g.cutbits = 0x80000001u;
    // Must come after the flags are set, because the totals are made from them. Level 3's crate
    // gem makes both percent and gems 1.
    CalculateGamePercentage(&g);
    return g;
}

TEST(GameRecord, EachDamagedFieldTakesItsDefaultWithAWarningAndNothingElseChanges)
{
    // Each case damages one copy of the sound record and writes the expected repair into another.
    // Zero gems is a possible number but disagrees with the flags, so totals are compared with a
    // recount and not only with a range. A name whose bytes are all used has no end zero. Warnings
    // count times from 1, so time[0] is reported as time 1.
    struct case_s {
        const char *what;
        std::function<void(game_s &)> damage, repaired;
        const char *warning;
    } cases[] = {
        {"name", [](game_s &g) { memcpy(g.name, "ABCDEFGHI", 9); },
         [](game_s &g) { memcpy(g.name, "DEDIDU  ", 9); }, "the game's name has no end"},
        {"vibration", [](game_s &g) { g.vibration = 2; }, [](game_s &g) { g.vibration = 1; }, "vibration is 2"},
        {"surround", [](game_s &g) { g.surround = 200; }, [](game_s &g) { g.surround = 0; }, "surround is 200"},
        {"sfx_volume", [](game_s &g) { g.sfx_volume = 101; }, [](game_s &g) { g.sfx_volume = 100; },
         "sfx_volume is 101"},
        {"music_volume", [](game_s &g) { g.music_volume = 255; }, [](game_s &g) { g.music_volume = 75; },
         "music_volume is 255"},
        {"screen_x", [](game_s &g) { g.screen_x = -65; }, [](game_s &g) { g.screen_x = 0; }, "screen_x is -65"},
        {"screen_y", [](game_s &g) { g.screen_y = 33; }, [](game_s &g) { g.screen_y = 0; }, "screen_y is 33"},
        {"language", [](game_s &g) { g.language = 6; }, [](game_s &g) { g.language = 0; }, "language is 6"},
        {"double-byte language", [](game_s &g) { g.language = 99; }, [](game_s &g) { g.language = 0; },
         "language is 99"},
        {"time name", [](game_s &g) { memcpy(g.level[3].time[0].name, "ABCD", 4); },
         [](game_s &g) { memset(g.level[3].time[0].name, 0, 4); }, "level 3's time 1"},
        {"last time name", [](game_s &g) { memcpy(g.level[34].time[2].name, "WXYZ", 4); },
         [](game_s &g) { memset(g.level[34].time[2].name, 0, 4); }, "level 34's time 3"},
        {"percent", [](game_s &g) { g.percent = 250; }, [](game_s &g) { g.percent = 1; }, "percent is 250"},
        {"gems", [](game_s &g) { g.gems = 0; }, [](game_s &g) { g.gems = 1; }, "gems is 0"},
        {"gembits", [](game_s &g) { g.gembits = 0xFF; }, [](game_s &g) { g.gembits = 0; }, "gembits is 255"},
        {"hub crystals", [](game_s &g) { g.hub[2].crystals = 40; }, [](game_s &g) { g.hub[2].crystals = 0; },
         "hub 2 crystals is 40"},
    };
    SDL_GetLogOutputFunction(&old_out, &old_data);
    SDL_SetLogOutputFunction(capture, nullptr);
    // Makes sure warnings of this channel reach the capture, even if its priority was set higher
    // before.
    SDL_SetLogPriority(OM_LOG_SAVE, SDL_LOG_PRIORITY_WARN);
    {
        game_s g = sound_record(), want = g;
        warnings.clear();
        // The result is the number of repairs: 0 for a sound record, 1 for each single damage
        // below.
        EXPECT_EQ(CheckGameRecord(&g, "save000.toml"), 0);
        EXPECT_EQ(memcmp(&g, &want, sizeof g), 0);
        EXPECT_TRUE(warnings.empty());
    }
    for (const case_s &c : cases) {
        game_s g = sound_record(), want = sound_record();
        c.damage(g);
        c.repaired(want);
        warnings.clear();
        EXPECT_EQ(CheckGameRecord(&g, "save007.toml"), 1) << c.what;
        // Compares whole records byte by byte, so a change to a field that no case names would be
        // caught as well.
        EXPECT_EQ(memcmp(&g, &want, sizeof g), 0) << c.what;
        // An assert, because the lines after it read the first warning.
        ASSERT_EQ(warnings.size(), 1u) << c.what;
        EXPECT_NE(warnings[0].find("save007.toml: "), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << c.what << ": " << warnings[0];
    }
    SDL_SetLogOutputFunction(old_out, old_data);
}

// Saves are read on the save worker's thread too, while the game runs: a
// check leaves every global of the live game as it was, not only in the end.
TEST(GameRecord, ACheckLeavesTheLiveGamesCountersAndHubLookupAlone)
{
    // Puts HData back when the test ends, also when it leaves early.
    struct saved_s {
        int8_t hubs[HUBS][12];
        saved_s() { memcpy(hubs, HData, sizeof hubs); }
        ~saved_s() { memcpy(HData, hubs, sizeof hubs); }
    } saved;
    HData[1][2] = 0; // level 0 is behind hub 1's third door
    game_s g = sound_record();
    // Set after the totals were made, so they no longer match and the check has to recount relics
    // and look up a hub, the work that could touch the globals.
    g.level[0].flags = LEVEL_RELICS | LEVEL_CRYSTAL;
    // Values the recount of this record would not produce, so a global that was reset or counted
    // into is noticed.
    platinum_relics = 4;
    gold_relics = 5;
    sapphire_relics = 6;
    temp_hub = 4;
    temp_hublevel = 5;
    CheckGameRecord(&g, "card");
    EXPECT_EQ(platinum_relics, 4);
    EXPECT_EQ(gold_relics, 5);
    EXPECT_EQ(sapphire_relics, 6);
    EXPECT_EQ(temp_hub, 4);
    EXPECT_EQ(temp_hublevel, 5);
    // The recount did take place: the level's relics count once and its crystal goes to hub 1,
    // found without leaving a trace in temp_hub.
    EXPECT_EQ(g.relics, 1);
    EXPECT_EQ(g.hub[1].crystals, 1);
}

} // namespace
