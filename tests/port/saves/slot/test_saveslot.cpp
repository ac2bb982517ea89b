// The save grid's pages and requests, the panel import, and autosave's
// campaigns: lookups after a load, rollback, the notice's timing.
#include <atomic>

#include <string>
#include <vector>

#include "tests/port/saves/om_save_fixture.h"

#include "game/cut.h"
#include "game/game.h"
#include "game/main.h"
#include "game/menu.h"
#include "port/host/om_hz.h"
#include "port/host/om_log.h"
#include "port/saves/om_autosave.h"
#include "port/saves/om_saves.h"
#include "port/saves/om_saveslot.h"
#include "port/saves/om_savestore.h"
#include "port/saves/om_saveworker.h"

namespace {

int64_t fake_ms;
int64_t fake_clock(void)
{
    return fake_ms;
}

// Jobs run in order: once this one is done, every job posted before it is.
void drain_worker()
{
    om_save_job_s marker = {};
    ASSERT_TRUE(om_save_worker_submit(&marker, [](void *) {}, nullptr));
    om_save_worker_wait(&marker);
}

struct saves_s {
    std::string dir;
    om_test_registry_s reg; // keys of a fixture table; the layer builds its own
    explicit saves_s(const char *name) : dir(om_test_folder("test_saveslot", name))
    {
        fake_ms = 0;
        om_autosave_now_fn = fake_clock;
        om_autosave_game = om_autosave_game_facts;
        om_saves_init(dir.c_str());
    }
    ~saves_s()
    {
        om_saves_finish();
        om_autosave_finish();
        om_save_worker_shutdown();
    }
    void store(int number, uint8_t lives, const om_save_meta_s *meta = nullptr)
    {
        uint8_t rec[OM_GAME_SIZE];
        om_test_game(rec, "SLOT", lives);
        ASSERT_TRUE(om_save_store_meta(dir.c_str(), number, om_saves_levels(), rec, nullptr, nullptr, meta))
            << SDL_GetError();
    }
    void touch(int number)
    {
        char name[32];
        if (number < 100)
            snprintf(name, sizeof name, "save%03d.toml", number + 1);
        else
            snprintf(name, sizeof name, "autosave%03d.toml", number - 99);
        om_test_write(dir + name, "format = 1\n");
    }
};

// The layer's own registry names each level by its folder, whatever the
// level table of this build holds, so saves it writes read in any build.
TEST(SaveSlot, LevelsAreKeyedByTheirFolders)
{
    const om_save_registry_s *registry = om_saves_levels();
    ASSERT_TRUE(registry) << SDL_GetError();
    ASSERT_EQ(registry->level_count, (uint32_t)OM_SAVE_LEVELS);
    for (int i = 0; i < OM_SAVE_LEVELS; i++) {
        std::string key = om_test_level_paths[i];
        for (char &c : key)
            c = c == '\\' ? '/' : c;
        EXPECT_EQ(registry->levels[i], key) << "row " << i;
    }
    saves_s s("keys");
    s.store(0, 3); // the fixture game has progress in level 7
    EXPECT_NE(om_test_read(s.dir + "save001.toml").find("[slot.0.level.\"a/snow_m/snow\"]\nflags = 0x0105\n"),
              std::string::npos);
}

TEST(SaveSlot, PagesAndCounts)
{
    saves_s s("pages");
    om_saves_show(30);
    EXPECT_EQ(om_saves_page(), 24);
    om_saves_show(0);
    EXPECT_EQ(om_saves_pages(), 1);
    EXPECT_FALSE(om_saves_any());
    for (int n = 0; n < 4; n++)
        s.touch(n);
    om_saves_show(0);
    EXPECT_EQ(om_saves_pages(), 2);
    s.touch(99);
    om_saves_show(0);
    EXPECT_EQ(om_saves_pages(), 25);
    EXPECT_FALSE(om_saves_has_autos());
    s.touch(100);
    s.touch(105);
    om_saves_autos(true);
    EXPECT_TRUE(om_saves_has_autos());
    EXPECT_EQ(om_saves_pages(), 2);
    EXPECT_GE(om_saves_latest(), 0);
}

TEST(SaveSlot, EitherListKnowsWhetherAnyAutosaveExists)
{
    const struct {
        const char *what;
        std::vector<int> saves;
        bool autos;
    } rows[] = {
        {"none", {}, false},
        {"manual saves only", {0, 99}, false},
        {"the first automatic number", {100}, true},
        {"the last automatic number", {199}, true},
        {"one in the middle beside a manual one", {3, 150}, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        saves_s s("any_autos");
        for (int n : r.saves)
            s.touch(n);
        for (bool automatic : {false, true}) {
            om_saves_autos(automatic);
            EXPECT_EQ(om_saves_has_autos(), r.autos) << (automatic ? "automatic list" : "manual list");
        }
    }
}

TEST(SaveSlot, RowsFromFiles)
{
    saves_s s("rows");
    s.store(1, 11);
    s.store(2, 21);
    s.store(2, 22); // .bak holds 21
    std::string main = s.dir + "save003.toml";
    om_test_write(main, om_test_read(main).substr(0, 50));
    om_saves_show(0);
    EXPECT_EQ(om_save_row_bytes(0)[OM_GAME_EMPTY], 1);
    EXPECT_EQ(om_save_row_bytes(1)[OM_GAME_LIVES], 11);
    EXPECT_FALSE(om_saves_recovered(1));
    EXPECT_EQ(om_save_row_bytes(2)[OM_GAME_LIVES], 21);
    EXPECT_TRUE(om_saves_recovered(2));
    EXPECT_FALSE(om_saves_recovered(7));
    EXPECT_EQ(om_saves_time(7).year, 0);
    EXPECT_GT(om_saves_time(1).year, 2000);

    // A load from the recovered row hands the flag to autosave.
    game = (game_s *)(void *)om_save_row_bytes(2);
    om_saves_loaded();
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_BACKUP);
    EXPECT_TRUE(om_autosave_active());
    EXPECT_FALSE(om_autosave_enabled()); // a save without metadata: autosave off
    drain_worker(); // the lookup after the load
    int calls = 1;
    while (!om_saves_shown() && calls < 100)
        calls++;
    EXPECT_EQ(calls, 40); // the hold after a load

    // The previous versions of a row.
    EXPECT_FALSE(om_saves_previous(om_save_row_bytes(1), 1)); // no .bak
    EXPECT_FALSE(om_saves_previous(&s, 1));                   // not a row
    ASSERT_TRUE(om_saves_previous(om_save_row_bytes(2), 2) == false);
    ASSERT_TRUE(om_saves_previous(om_save_row_bytes(2), 1));
    EXPECT_EQ(om_save_row_bytes(2)[OM_GAME_LIVES], 21);
}

TEST(SaveSlot, WritesAndDeletes)
{
    saves_s s("requests");
    om_hz = 60;
    om_saves_show(0);
    uint8_t *row = om_save_row_bytes(3);
    om_test_game(row, "NEW", 33);
    worker_hold_s held;
    held.hold();
    om_saves_write(row);
    om_saves_write(om_save_row_bytes(2)); // dropped: a job is in flight
    held.release();
    om_saves_finish();
    EXPECT_TRUE(om_saves_ok());
    EXPECT_TRUE(om_test_exists(s.dir + "save004.toml"));
    EXPECT_FALSE(om_test_exists(s.dir + "save003.toml"));
    EXPECT_EQ(om_saves_latest(), 3);
    int frames = 0;
    while (!om_saves_shown() && frames < 100)
        frames++;
    EXPECT_EQ(frames, 39); // 40 frames at 60 Hz, this call the last

    // Deleting an absent save succeeds and shows the row empty.
    om_saves_delete(om_save_row_bytes(0));
    om_saves_finish();
    EXPECT_TRUE(om_saves_ok());
    EXPECT_EQ(om_save_row_bytes(0)[OM_GAME_EMPTY], 1);

    // A row that showed empty refuses to overwrite a save made meanwhile.
    om_saves_show(0);
    s.store(0, 1);
    om_test_game(om_save_row_bytes(0), "LATE", 6);
    om_saves_write(om_save_row_bytes(0));
    om_saves_finish();
    EXPECT_FALSE(om_saves_ok());
    uint8_t rec[OM_GAME_SIZE];
    ASSERT_EQ(om_save_load_meta(s.dir.c_str(), 0, 0, om_saves_levels(), rec, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(rec[OM_GAME_LIVES], 1);

    // Writes are refused on the automatic page; nothing is posted.
    om_saves_autos(true);
    om_test_game(om_save_row_bytes(0), "AUTO", 1);
    om_saves_write(om_save_row_bytes(0));
    EXPECT_FALSE(om_saves_pending());
    EXPECT_FALSE(om_saves_ok());
    EXPECT_FALSE(om_test_exists(s.dir + "autosave001.toml"));
    om_hz = 50;
}

TEST(SaveSlot, AFinishedJobTellsWhetherAutosavesRemain)
{
    const struct {
        const char *what;
        std::vector<int> autos;
        bool automatic, remove;
        bool want;
    } rows[] = {
        {"a manual save beside an autosave", {100}, false, false, true},
        {"a manual delete beside an autosave", {100}, false, true, true},
        {"a manual save with no autosave", {}, false, false, false},
        {"deleting the only autosave", {100}, true, true, false},
        {"deleting one of two autosaves", {100, 140}, true, true, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        saves_s s("job_autos");
        for (int n : r.autos)
            s.touch(n);
        om_saves_autos(r.automatic);
        uint8_t *row = om_save_row_bytes(0);
        if (r.remove) {
            om_saves_delete(row);
        } else {
            om_test_game(row, "NEW", 3);
            om_saves_write(row);
        }
        om_saves_finish();
        EXPECT_TRUE(om_saves_ok());
        EXPECT_EQ(om_saves_has_autos(), r.want);
    }
}

TEST(SaveSlot, PanelImportMatchesWhatIsThere)
{
    saves_s s("import");
    uint8_t games[4 * OM_GAME_SIZE];
    for (int i = 0; i < 4; i++)
        om_test_game(games + i * OM_GAME_SIZE, "CARD", (uint8_t)(i + 1));
    games[3 * OM_GAME_SIZE + OM_GAME_EMPTY] = 1;
    om_saves_import_block_s block;
    for (int round = 0; round < 2; round++) {
        ASSERT_TRUE(om_saves_import_games(games));
        EXPECT_FALSE(om_saves_import_games(games)); // asked: a second request waits
        om_saves_import_poll();
        EXPECT_EQ(om_saves_import_result(nullptr), 2);
        drain_worker();
        om_saves_import_poll();
        ASSERT_EQ(om_saves_import_result(&block), 3) << block.error;
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(block.results[i], round == 0 ? i : -1) << round;
            EXPECT_EQ(block.matched[i], round == 0 ? -1 : i) << round;
        }
    }
}

TEST(Autosave, CampaignsAndRollback)
{
    saves_s s("autosave");
    // A manual save without metadata: a new campaign, off; switching on writes at once.
    s.store(0, 7);
    om_saves_show(0);
    game = (game_s *)(void *)om_save_row_bytes(0);
    om_saves_loaded();
    drain_worker();
    EXPECT_FALSE(om_autosave_loading());
    EXPECT_FALSE(om_autosave_enabled());
    ASSERT_TRUE(om_autosave_set(true));
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_SAVING);
    fake_ms = 100;
    drain_worker();
    om_autosave_poll();
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_SAVING); // shown for at least 700 ms
    fake_ms = 700;
    om_autosave_poll();
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_SAVED);
    std::string text = om_test_read(s.dir + "autosave001.toml");
    std::string id = om_autosave_meta()->campaign;
    ASSERT_EQ(id.size(), 32u);
    EXPECT_NE(text.find("campaign = \"" + id + "\""), std::string::npos);
    EXPECT_NE(text.find("autosave = true"), std::string::npos);
    // The notice: shown, then gone after 2500 ms from its first display.
    om_autosave_notice_presented();
    fake_ms = 700 + 2499;
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_SAVED);
    fake_ms = 700 + 2500;
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_NONE);

    // An older manual save of that campaign: the autosave is newer, rollback.
    om_save_meta_s older = *om_autosave_meta();
    older.revision = 5;
    s.store(1, 8, &older);
    om_saves_show(0);
    game = (game_s *)(void *)om_save_row_bytes(1);
    om_saves_loaded();
    om_autosave_finish();
    EXPECT_TRUE(om_autosave_rollback());
    EXPECT_FALSE(om_autosave_set(true));
    // Declining: switched off, and the stored flag is rewritten.
    om_autosave_accept_rollback(false);
    ASSERT_TRUE(om_autosave_set(false));
    om_autosave_finish();
    EXPECT_NE(om_test_read(s.dir + "autosave001.toml").find("autosave = false"), std::string::npos);
}

TEST(Autosave, IdsDifferInTheSameNanosecond)
{
    int64_t (*was)(void) = om_saveio_now_fn;
    om_saveio_now_fn = [] { return (int64_t)123456789; };
    om_autosave_new(true);
    std::string a = om_autosave_meta()->campaign;
    om_autosave_new(true);
    std::string b = om_autosave_meta()->campaign;
    om_saveio_now_fn = was;
    EXPECT_EQ(a.substr(0, 16), "00000000075bcd15");
    EXPECT_NE(a, b);
    om_autosave_leave();
    EXPECT_FALSE(om_autosave_active());
}

// The game as a checkpoint sees it: on a level, no movie, no menu, the
// record of the fixture game with its counters.
struct playing_s {
    playing_s()
    {
        Level = 5;
        cutmovie = -1;
        Demo = editor_active = GameMode = 0;
        Cursor.menu = MENU_NONE;
        new_level = new_mode = -1;
        new_lev_flags = 0;
        om_test_game((uint8_t *)&Game, "PLAYER", 4);
        plr_lives.value = 4;
        plr_grobos.value = 0;
    }
    ~playing_s()
    {
        Level = 0;
        cutmovie = -1;
        Cursor.menu = MENU_NONE;
        memset(&Game, 0, sizeof Game);
    }
};

// The record stored in the attached campaign's automatic save.
game_s campaign_save(const saves_s &s)
{
    game_s g = {};
    for (int n = 100; n < 200; n++) {
        om_save_meta_s meta;
        if (om_save_load_meta(s.dir.c_str(), n, 0, om_saves_levels(), (uint8_t *)&g, nullptr, nullptr, &meta) == 0 &&
            !strcmp(meta.campaign, om_autosave_meta()->campaign))
            return g;
    }
    ADD_FAILURE() << "the campaign has no automatic save";
    return {};
}

// The warnings of the save channel, collected while a case runs.
std::vector<std::string> warnings;
void collect(void *, int category, int priority, const char *message)
{
    if (category == OM_LOG_SAVE && priority >= SDL_LOG_PRIORITY_WARN)
        warnings.push_back(message);
}
int count_of(const std::string &text)
{
    int n = 0;
    for (const std::string &w : warnings)
        n += w.find(text) != std::string::npos;
    return n;
}

TEST(Autosave, ACheckpointStoresTheCountersClampedAndTheFinishedLevel)
{
    saves_s s("checkpoint_values");
    const struct {
        const char *what;
        int level, movie, lives, fruit, kind, flags;
        int want_lives, want_fruit, want_level_flags; // flags of the level the game is on
    } rows[] = {
        {"the counters over 99 are saved as 99", 5, -1, 150, 120, 0, 0, 99, 99, 0},
        {"a counter below 0 is saved as 0", 5, -1, -3, 7, 0, 0, 0, 7, 0},
        {"a cut movie keeps the record's values", 5, 2, 150, 120, 0, 0, 4, 0, 0},
        {"the game-over scene keeps the record's values", 38, -1, 150, 120, 0, 0, 4, 0, -1},
        {"a win adds the level's new flags", 7, -1, 4, 0, 1, 0x18, 4, 0, 0x0105 | 0x18},
        {"without level flags the new ones wait", 7, -1, 4, 0, 0, 0x18, 4, 0, 0x0105},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        playing_s p;
        om_autosave_new(false); // a campaign, autosave off: nothing written yet
        Level = r.level;
        cutmovie = r.movie;
        plr_lives.value = (int16_t)r.lives;
        plr_grobos.value = (int16_t)r.fruit;
        new_lev_flags = (uint16_t)r.flags;
        Game.percent = 77; // the recount puts back what the flags give
        Game.empty = 1;    // a saved record never shows as an empty slot
        ASSERT_TRUE(om_autosave_set(true)); // switching on checkpoints and writes at once
        if (r.kind)
            om_autosave_checkpoint(r.kind);
        om_autosave_finish();
        game_s g = campaign_save(s);
        EXPECT_EQ(g.lives, r.want_lives);
        EXPECT_EQ(g.grobos, r.want_fruit);
        EXPECT_EQ(g.empty, 0);
        if (r.want_level_flags >= 0) {
            EXPECT_EQ(g.level[r.level].flags, r.want_level_flags);
        }
        EXPECT_NE(g.percent, 77);
        om_autosave_leave();
    }
}

TEST(Autosave, OnlyAChangedImageIsWrittenAndOnlyWhileAGameIsPlayed)
{
    saves_s s("checkpoint_gates");
    playing_s p;
    om_autosave_new(true);
    om_autosave_finish();
    fake_ms = 1000;
    om_autosave_poll();
    ASSERT_EQ(om_autosave_status(), OM_AUTOSAVE_SAVED);
    // The same game again: nothing to write.
    om_autosave_checkpoint(0);
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_SAVED);
    // A changed game is written, unless the checkpoint comes where the
    // record is not the player's to keep.
    const struct {
        const char *what;
        void (*set)(void);
        bool writes;
    } rows[] = {
        {"a demo", [] { Demo = 1; }, false},
        {"the level editor", [] { editor_active = 1; }, false},
        {"the cutscene mode", [] { GameMode = 1; }, false},
        {"a record's name being typed", [] { Cursor.menu = MENU_TIME_NAME; }, false},
        {"the new game's name being typed", [] { Cursor.menu = MENU_NAME; }, false},
        {"on the level", [] {}, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        plr_lives.value++;
        r.set();
        om_autosave_checkpoint(0);
        EXPECT_EQ(om_autosave_status() == OM_AUTOSAVE_SAVING, r.writes);
        Demo = editor_active = GameMode = 0;
        Cursor.menu = MENU_NONE;
    }
    om_autosave_finish();
    EXPECT_EQ(campaign_save(s).lives, 4 + 6);
}

TEST(Autosave, AFailedWriteRetriesAfterTenSecondsAndAFullFolderIsSaidOnce)
{
    saves_s s("checkpoint_full");
    playing_s p;
    // Every automatic number holds another playthrough's save.
    for (int n = 100; n < 200; n++)
        s.touch(n);
    SDL_LogOutputFunction was;
    void *was_data;
    SDL_GetLogOutputFunction(&was, &was_data);
    warnings.clear();
    SDL_SetLogOutputFunction(collect, nullptr);
    SDL_SetLogPriority(OM_LOG_SAVE, SDL_LOG_PRIORITY_WARN);
    const std::string full = "all 100 automatic saves belong to other playthroughs; delete some on the load page";

    om_autosave_new(true);
    drain_worker();
    fake_ms = 700;
    om_autosave_poll();
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_FAILED);
    EXPECT_EQ(count_of("autosave: " + full), 1) << (warnings.empty() ? "no warning" : warnings.back());
    // A changed game within ten seconds of the failure waits.
    plr_lives.value = 5;
    fake_ms = 700 + 9999;
    om_autosave_checkpoint(0);
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_FAILED);
    // From ten seconds on it is tried again, and fails again without a
    // second warning.
    fake_ms = 700 + 10000;
    om_autosave_checkpoint(0);
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_SAVING);
    drain_worker();
    fake_ms += 700;
    om_autosave_poll();
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_FAILED);
    EXPECT_EQ(count_of(full), 1);
    // The unchanged game is tried again too once ten seconds passed.
    fake_ms += 10000;
    om_autosave_checkpoint(0);
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_SAVING);
    om_autosave_finish();
    EXPECT_EQ(count_of(full), 1);
    // The failed notice stays 6000 ms from its first display.
    om_autosave_notice_presented();
    int64_t shown = fake_ms;
    fake_ms = shown + 5999;
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_FAILED);
    fake_ms = shown + 6000;
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_NONE);

    // Another playthrough (ten seconds on: a failure holds every write back
    // that long) is told again; the others' saves stay as they were.
    fake_ms += 10000;
    om_autosave_new(true);
    om_autosave_finish();
    EXPECT_EQ(count_of(full), 2);
    EXPECT_EQ(om_test_read(s.dir + "autosave001.toml"), "format = 1\n");
    // A number set free is taken by the next try.
    remove((s.dir + "autosave042.toml").c_str());
    fake_ms += 10000;
    om_autosave_checkpoint(0);
    om_autosave_finish();
    fake_ms += 700;
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_SAVED);
    EXPECT_NE(om_test_read(s.dir + "autosave042.toml").find(om_autosave_meta()->campaign), std::string::npos);
    SDL_SetLogOutputFunction(was, was_data);
}

TEST(Autosave, FinishWritesTheImageThatWaitedBehindAWrite)
{
    saves_s s("checkpoint_finish");
    playing_s p;
    worker_hold_s held;
    held.hold();
    om_autosave_new(true); // in flight behind the hold
    plr_lives.value = 9;
    om_autosave_checkpoint(0); // pending: one write at a time
    held.release();
    om_autosave_finish();
    EXPECT_EQ(campaign_save(s).lives, 9);
}

TEST(Autosave, TheSavingNoticeBlinksAndStaysAtLeast700ms)
{
    saves_s s("notice");
    playing_s p;
    fake_ms = 1000;
    om_autosave_new(true);
    const struct {
        int64_t at;
        bool visible;
    } blink[] = {{1000, true}, {1349, true}, {1350, false}, {1699, false}, {1700, true}};
    for (const auto &b : blink)
        EXPECT_EQ(om_autosave_notice_visible(b.at), b.visible) << b.at;
    drain_worker();
    fake_ms = 1699;
    om_autosave_poll();
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_SAVING);
    fake_ms = 1700;
    om_autosave_poll();
    EXPECT_EQ(om_autosave_status(), OM_AUTOSAVE_SAVED);
    EXPECT_TRUE(om_autosave_notice_visible(1350)); // only the saving notice blinks
}

TEST(Autosave, TheTitleEndsThePlaythroughAndTheHubTakesCheckpoints)
{
    saves_s s("poll");
    playing_s p;
    Level = LID_HUB;
    om_autosave_new(true);
    om_autosave_finish();
    fake_ms = 1000;
    om_autosave_poll();
    // In the hub a changed record is written by the poll, unless a change
    // of level, mode or level flags is under way or a movie plays.
    const struct {
        const char *what;
        void (*set)(void);
        bool writes;
    } rows[] = {
        {"a level asked for", [] { new_level = 5; }, false},
        {"a mode asked for", [] { new_mode = 1; }, false},
        {"new level flags", [] { new_lev_flags = 1; }, false},
        {"a movie", [] { cutmovie = 3; }, false},
        {"on a level, not in the hub", [] { Level = 5; }, false},
        {"nothing under way", [] {}, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        Game.level[3].flags ^= 0x08;
        r.set();
        om_autosave_poll();
        EXPECT_EQ(om_autosave_status() == OM_AUTOSAVE_SAVING, r.writes);
        new_level = new_mode = cutmovie = -1;
        new_lev_flags = 0;
        Level = LID_HUB;
        if (!r.writes)
            Game.level[3].flags ^= 0x08; // as it was: the next row changes it again
        om_autosave_finish();
        fake_ms += 1000;
    }
    EXPECT_EQ(campaign_save(s).level[3].flags & 0x08, 0x08);
    // The title: the waiting write goes out, then the campaign is left.
    worker_hold_s held;
    held.hold();
    plr_lives.value = 8;
    om_autosave_checkpoint(0);
    plr_lives.value = 9;
    om_autosave_checkpoint(0); // waits behind the first
    Level = LID_TITLE;
    om_autosave_poll();
    EXPECT_FALSE(om_autosave_active());
    held.release();
    om_autosave_finish();
    EXPECT_EQ(campaign_save(s).lives, 9);
    // The title movie alone, or the title menu over another movie, is
    // still the playthrough.
    const struct {
        const char *what;
        int movie, menu;
    } stays[] = {
        {"the movie 0 without a menu", 0, MENU_NONE},
        {"the movie 0 under the pause menu", 0, MENU_PAUSE},
        {"another movie under the title menu", 3, MENU_TITLE},
    };
    Level = LID_HUB;
    om_autosave_new(false);
    for (const auto &r : stays) {
        SCOPED_TRACE(r.what);
        cutmovie = r.movie;
        Cursor.menu = (int8_t)r.menu;
        om_autosave_poll();
        EXPECT_TRUE(om_autosave_active());
    }
    // And the title movie under the title menu ends it too.
    cutmovie = 0;
    Cursor.menu = MENU_TITLE;
    om_autosave_poll();
    EXPECT_FALSE(om_autosave_active());
}

TEST(Autosave, LeavingWritesWhatWaitedAndThenNothing)
{
    saves_s s("leave");
    playing_s p;
    worker_hold_s held;
    held.hold();
    om_autosave_new(true);
    plr_lives.value = 6;
    om_autosave_checkpoint(0);
    om_autosave_leave(); // the waiting image still goes once the first is done
    EXPECT_FALSE(om_autosave_active());
    plr_lives.value = 7;
    om_autosave_checkpoint(1); // no campaign: nothing
    held.release();
    om_autosave_finish();
    EXPECT_EQ(campaign_save(s).lives, 6);
}

TEST(Autosave, DeletingTheCampaignsOwnAutosaveSwitchesItOff)
{
    saves_s s("delete_own");
    playing_s p;
    om_autosave_new(true);
    om_autosave_finish();
    ASSERT_TRUE(om_test_exists(s.dir + "autosave001.toml"));
    // Another campaign's autosave deleted leaves this one on.
    om_save_meta_s other = {};
    SDL_strlcpy(other.campaign, "0123456789abcdef0123456789abcdef", sizeof other.campaign);
    other.autosave = 1;
    s.store(101, 2, &other);
    om_saves_autos(true);
    om_saves_delete(om_save_row_bytes(1));
    om_saves_finish();
    EXPECT_TRUE(om_autosave_enabled());
    om_saves_delete(om_save_row_bytes(0));
    om_saves_finish();
    EXPECT_FALSE(om_autosave_enabled());
    EXPECT_TRUE(om_autosave_active());
    om_autosave_finish();
    EXPECT_FALSE(om_test_exists(s.dir + "autosave001.toml"));
}

} // namespace
