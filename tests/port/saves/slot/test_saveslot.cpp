// The save grid's pages and requests, the panel import, and autosave's
// campaigns: lookups after a load, rollback, the notice's timing.
#include <atomic>

#include "tests/port/saves/om_save_fixture.h"

#include "port/host/om_hz.h"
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

// Holds the worker until released: a job posted behind the hold stays in
// flight however fast the worker would have run it.
struct worker_hold_s {
    om_save_job_s job = {};
    std::atomic<bool> go{false};
    void hold()
    {
        ASSERT_TRUE(om_save_worker_submit(
            &job,
            [](void *p) {
                while (!((worker_hold_s *)p)->go.load())
                    SDL_Delay(1);
            },
            this));
    }
    void release()
    {
        go = true;
        om_save_worker_wait(&job);
    }
};

struct saves_s {
    std::string dir;
    om_test_registry_s reg; // keys of a fixture table; the layer builds its own
    explicit saves_s(const char *name) : dir(om_test_folder("test_saveslot", name))
    {
        fake_ms = 0;
        om_autosave_now_fn = fake_clock;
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

} // namespace
