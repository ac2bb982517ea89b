// The save pages entered from the menus on real save files in a temporary
// folder: where a grid opens, paging past its edges and switching lists,
// loading and deleting through the pages, what the slots and the labels
// draw (recorded at the 3D font's text call), and the long names shown.
#include "tests/game/menu/menu_fixture.h"
#include "tests/game/panel/panel_fixture.h"

#include <fcntl.h>

#include <algorithm>
#include <math.h>
#include <sys/stat.h>
#include <time.h>

#include "game/creature.h"
#include "game/game_obj.h"
#include "port/data/om_manifest.h"
#include "port/data/om_vfs.h"
#include "port/saves/om_autosave.h"
#include "port/saves/om_saves.h"
#include "port/saves/om_saveslot.h"
#include "port/saves/om_savestore.h"
#include "port/saves/om_saveworker.h"
#include "sdk/sceio.h"
#include "tests/port/saves/om_save_fixture.h"

namespace {

// The same direction bits serve as pad presses given to tick() and as stick input put in
// stick_bits_db, so one set of names covers both columns of the tables.
enum { X = KAPAD_CROSS, UP = KAPAD_UP, LEFT = KAPAD_LEFT, RIGHT = KAPAD_RIGHT, L1 = KAPAD_L1, R1 = KAPAD_R1 };

// A fixed file time, so which save is the newest depends on the ages a case asks for and not on
// how quickly the files were written.
const time_t BASE = 1700000000;

// One test's save folder behind the real save pages, with the icon letters
// of the counts set to letters the cases can read.
struct pages_s {
    // As a member it is built before the constructor's body runs and destroyed after the
    // destructor's body, so the menu state is there for the whole life of the save pages.
    menu_fixture_s f;
    // Ends in a slash, since file names are appended to it directly.
    std::string dir;
    char letters[3];
    // A fresh folder, or with `keep` the one an earlier case filled.
    explicit pages_s(const char *name, bool keep = false)
        : dir(keep ? std::string(getenv("OM_TEST_TMP") ? getenv("OM_TEST_TMP") : "/tmp") + "/test_savemenu/" + name + "/"
                   : om_test_folder("test_savemenu", name))
    {
        om_test_services_real_savemenu();
        om_savemenu_page = -1;
        om_savemenu_handheld = false;
        // The long names live in a global record. Cleared here, a name from an earlier case can't
        // turn up in this one.
        memset(om_names_game(), 0, sizeof(om_save_names_s));
        om_saves_init(dir.c_str());
        // The tables are global, so the old letters are kept before the next line overwrites them
        // and the destructor puts them back.
        letters[0] = CLetter[117], letters[1] = CLetter[119], letters[2] = (char)ObjTab[3].letter;
        // With these letters the counts read as "0c", "1g" and "1r" in the slot test.
        CLetter[117] = 'c', CLetter[119] = 'g', ObjTab[3].letter = 'r';
    }
    ~pages_s()
    {
        // Outstanding save and autosave work is finished first and the worker is shut down last,
        // because that work runs on the worker. The folder is then at rest for a later case that
        // opens it with `keep`.
        om_saves_finish();
        om_autosave_finish();
        om_save_worker_shutdown();
        CLetter[117] = letters[0], CLetter[119] = letters[1], ObjTab[3].letter = (uint8_t)letters[2];
    }
    // Maps a save number to its file name. Manual numbers start at 0 but their files at 001, so 5
    // is save006.toml. Automatic numbers start at 100, so 101 is autosave002.toml.
    static std::string file(int number)
    {
        char name[32];
        if (number < 100)
            snprintf(name, sizeof name, "save%03d.toml", number + 1);
        else
            snprintf(name, sizeof name, "autosave%03d.toml", number - 99);
        return name;
    }
    // A save made `age` seconds before the newest one: the newest save is
    // the one whose file was written last.
    void store(int number, int age = 0, const char *name = "SLOT    ", uint8_t lives = 3,
               const char *long_name = "", om_save_time_s time = {})
    {
        uint8_t rec[OM_GAME_SIZE];
        om_test_game(rec, name, lives);
        om_save_names_s names = {};
        SDL_strlcpy(names.game, long_name, sizeof names.game);
        // A time with year 0 counts as not given and is passed as null. A failed ASSERT leaves
        // this helper but not the test that called it, so a later check in the test can fail as a
        // consequence.
        ASSERT_TRUE(om_save_store_meta(dir.c_str(), number, om_saves_levels(), rec, &names, time.year ? &time : nullptr, nullptr))
            << SDL_GetError();
        // The two entries are the access and the modification time. An age of 10 gives 1699999990,
        // which makes the file older than one stored with age 0, whatever the order of the store()
        // calls.
        struct timespec when[2] = {{BASE - age, 0}, {BASE - age, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir + file(number)).c_str(), when, 0), 0);
        // The game starts on the folder as it now is.
        om_saves_init(dir.c_str());
    }
    // The menus open the page; its first step runs the page's entry.
    void enter(int menu)
    {
        // The step after NewMenu() gets no buttons, so the cursor is left where the page's entry
        // put it.
        NewMenu(&Cursor, menu, -1, -1);
        f.tick(0);
    }
    // Draws the current page once and returns its texts in drawing order. The records are cleared
    // first, so they hold this draw alone; their positions, sizes and colours stay in world_texts
    // for drawn_at() until the next draw.
    std::vector<std::string> draw(void)
    {
        world_texts.clear();
        world_calls.clear();
        DrawMenu(&Cursor, 0);
        std::vector<std::string> out;
        for (const world_text_s &t : world_texts)
            out.push_back(t.text);
        return out;
    }
};

// Finds the first text of the last draw at a position, or null when there is none. The pointer
// leads into world_texts, so it must not be used after another draw(). The small tolerance absorbs
// float rounding in the computed positions.
const world_text_s *drawn_at(float x, float y)
{
    for (const world_text_s &t : world_texts)
        if (fabsf(t.x - x) < 1e-4f && fabsf(t.y - y) < 1e-4f)
            return &t;
    return nullptr;
}

// Each page shows four slots in two columns and two rows. A number n within its list is therefore
// on page n / 4, with x = n % 2 and y = n % 4 / 2. Manual save 14 gives page 3, x 0, y 1;
// automatic save 101 is number 1 of its list and gives page 0, x 1, y 0. Saving opens on the
// newest manual save, 5, even though automatic save 101 is newer.
TEST(SaveMenu, GridsOpenOnTheNewestSaveOfTheirList)
{
    struct row_s {
        const char *name;
        int menu;
        std::vector<int> saves; // the first one written last
        bool automatic;
        int page, x, y;
    } rows[] = {
        {"load with both lists", MENU_LOAD_GRID, {101, 5, 4, 3, 2, 1, 0, 100}, true, 0, 1, 0},
        {"save with both lists", MENU_SAVE_GRID, {101, 5, 4, 3, 2, 1, 0, 100}, false, 1, 1, 0},
        {"delete with manual saves only", MENU_DELETE_GRID, {2, 0, 1, 3, 6}, false, 0, 0, 1},
        {"load with nothing", MENU_LOAD_GRID, {}, false, 0, 0, 0},
        {"save on page 3", MENU_SAVE_GRID, {14, 0}, false, 3, 0, 1},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.name);
        // Without `keep` each row starts from a fresh folder, so the saves of the row before can't
        // affect which one is the newest.
        pages_s p("open");
        // Each save is ten seconds older than the one before it in the row, which makes the first
        // the newest.
        for (size_t i = 0; i < r.saves.size(); i++)
            p.store(r.saves[i], (int)i * 10);
        p.enter(MENU_SAVE_POINT);
        p.enter(r.menu);
        EXPECT_EQ(om_saves_automatic(), r.automatic);
        EXPECT_EQ(om_saves_page(), r.page);
        EXPECT_EQ(Cursor.x, r.x);
        EXPECT_EQ(Cursor.y, r.y);
        // The place is also the page's remembered one.
        EXPECT_EQ(Cursor.last_item[r.menu][0], r.x);
        EXPECT_EQ(Cursor.last_item[r.menu][1], r.y);
        EXPECT_TRUE(om_savemenu_grid_open());
    }
}

TEST(SaveMenu, AnEmptyFolderShowsTheNoDataPageWithoutArrows)
{
    pages_s p("empty");
    p.enter(MENU_LOAD_GRID);
    std::vector<std::string> texts = p.draw();
    // The whole list is compared in order, so an arrow, the list switch hint or an "EMPTY" slot
    // would fail the test as well as a missing text.
    EXPECT_EQ(texts, (std::vector<std::string>{"LOAD GAME", "NO DATA AVAILABLE", "CANCEL", "PC", "MANUAL SAVES"}));
    EXPECT_EQ(Cursor.y, Cursor.y_max);
}

// A page is entered on the side the cursor came from: a step right lands in column 0 and a step
// left in column 1. On the load page the two lists join, the last manual page leading to the first
// automatic one and back. The save page stays in the manual list.
TEST(SaveMenu, StepsPastTheGridsEdgesTurnPagesAndLists)
{
    // Manual saves 0-5 give three pages (the last one free for new saves);
    // automatic saves 100 and 101 one page.
    struct row_s {
        const char *name;
        int menu;
        bool automatic;
        // `pressed` goes to the pad and `stick` to stick_bits_db, so a row can move with either
        // one alone.
        int page, x, pressed, stick;
        bool automatic_after;
        int page_after, x_after;
    } rows[] = {
        {"save: right to the next page", MENU_SAVE_GRID, false, 0, 1, RIGHT, 0, false, 1, 0},
        {"save: right on the last page stays", MENU_SAVE_GRID, false, 2, 1, RIGHT, 0, false, 2, 1},
        {"save: left to the page before", MENU_SAVE_GRID, false, 1, 0, LEFT, 0, false, 0, 1},
        {"save: left on the first page stays", MENU_SAVE_GRID, false, 0, 0, LEFT, 0, false, 0, 0},
        {"load: right from the last manual page", MENU_LOAD_GRID, false, 2, 1, RIGHT, 0, true, 0, 0},
        {"load: right at the end of the autosaves", MENU_LOAD_GRID, true, 0, 1, RIGHT, 0, true, 0, 1},
        {"load: left from the first autosave page", MENU_LOAD_GRID, true, 0, 0, LEFT, 0, false, 2, 1},
        {"delete: left on the first manual page", MENU_DELETE_GRID, false, 0, 0, LEFT, 0, false, 0, 0},
        {"the stick alone turns the page", MENU_SAVE_GRID, false, 0, 1, 0, RIGHT, false, 1, 0},
        {"a step inside the grid keeps the page", MENU_SAVE_GRID, false, 1, 0, RIGHT, 0, false, 1, 1},
    };
    {
        // The folder is filled in a block of its own: this object must be gone, its work finished
        // and its worker shut down, before the rows open the same folder again.
        pages_s fill("steps");
        for (int n : {0, 1, 2, 3, 4, 5, 100, 101})
            fill.store(n);
    }
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.name);
        pages_s p("steps", true);
        // The page is entered first because its entry picks a list, a page and a cursor place by
        // itself. The row's starting point is then set over that choice.
        p.enter(r.menu);
        om_saves_autos(r.automatic);
        om_saves_show(r.page);
        Cursor.x = (int8_t)r.x;
        Cursor.y = 0;
        stick_bits_db = r.stick;
        p.f.tick(r.pressed);
        EXPECT_EQ(om_saves_automatic(), r.automatic_after);
        EXPECT_EQ(om_saves_page(), r.page_after);
        EXPECT_EQ(Cursor.x, r.x_after);
        EXPECT_EQ(Cursor.last_item[r.menu][0], r.x_after);
    }
}

// The pause panel counts as settled at Paused 0 and at 25, and as sliding in between; 1 and 24
// test both ends of that range. The fade, `wait` and `input_wait` each hold the page back on their
// own.
TEST(SaveMenu, NoPageTurnsWhileTheMenuIsBusy)
{
    // The game's step has wrapped the cursor from the right column to the
    // left one; the page turns only while the menu takes input.
    struct row_s {
        const char *name;
        int fade, paused, wait, input_wait;
        bool pad, turns;
    } rows[] = {
        {"taking input", 0, 0, 0, 0, true, true},
        {"fading", 1, 0, 0, 0, true, false},
        {"the pause panel starting to slide", 0, 1, 0, 0, true, false},
        {"the pause panel still sliding", 0, 24, 0, 0, true, false},
        {"the pause panel in place", 0, 25, 0, 0, true, true},
        {"a page switch counting down", 0, 0, 1, 0, true, false},
        {"the page not reading the pad yet", 0, 0, 0, 1, true, false},
        {"no pad", 0, 0, 0, 0, false, false},
    };
    {
        pages_s fill("busy");
        for (int n : {0, 1, 2, 3, 4, 5})
            fill.store(n);
    }
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.name);
        pages_s p("busy", true);
        p.enter(MENU_SAVE_GRID);
        om_saves_show(0);
        // Column 0 together with a press of RIGHT is what a wrap from column 1 leaves behind, and
        // is what the page takes as a step past the edge.
        Cursor.x = 0;
        Cursor.y = 0;
        fadeval = r.fade;
        Paused = r.paused;
        Cursor.wait = (uint8_t)r.wait;
        Cursor.input_wait = (uint8_t)r.input_wait;
        // Sets the press in both the newly pressed and the held buttons, as on the first frame of
        // a real press.
        p.f.pad.buttons_new = p.f.pad.buttons = RIGHT;
        // Called directly instead of through tick(), so the game's own step neither moves the
        // cursor nor changes the waiting values set above before the check.
        om_savemenu_proc(&Cursor, r.pad ? &p.f.pad : nullptr, 1);
        EXPECT_EQ(om_saves_page(), r.turns ? 1 : 0);
    }
}

TEST(SaveMenu, ShouldersSwitchListsOnlyWhereThereIsAnother)
{
    struct row_s {
        const char *name;
        int menu, pressed;
        bool autos, automatic_after;
    } rows[] = {
        {"load: L1 to the autosaves", MENU_LOAD_GRID, L1, true, false},
        {"delete: R1 to the autosaves", MENU_DELETE_GRID, R1, true, false},
        {"save: L1 does nothing", MENU_SAVE_GRID, L1, true, false},
        {"load without autosaves: R1 does nothing", MENU_LOAD_GRID, R1, false, false},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.name);
        pages_s p("shoulders");
        // Five saves reach into page 1, so a switch that starts the other list at page 0 can be
        // told from a press that does nothing.
        for (int n : {0, 1, 2, 3, 4})
            p.store(n);
        if (r.autos)
            p.store(100, 100);
        p.enter(r.menu);
        om_saves_autos(false);
        om_saves_show(1);
        Cursor.x = 0;
        Cursor.y = 0;
        p.f.tick(r.pressed);
        // The expected result follows from two conditions: the page is not the save page, and an
        // automatic save exists. Otherwise both the list and page 1 must be left as they were.
        bool switched = r.menu != MENU_SAVE_GRID && r.autos;
        EXPECT_EQ(om_saves_automatic(), switched);
        EXPECT_EQ(om_saves_page(), switched ? 0 : 1);
        if (switched) {
            // And back: the other list starts at its first page too.
            p.f.tick(r.pressed);
            EXPECT_FALSE(om_saves_automatic());
            EXPECT_EQ(om_saves_page(), 0);
            EXPECT_EQ(Cursor.x, 0);
            EXPECT_EQ(Cursor.y, 0);
        }
    }
}

TEST(SaveMenu, LoadingASlotLoadsItsFileAndComingBackKeepsThePage)
{
    pages_s p("load");
    p.store(1, 50, "OLDER   ", 4);
    p.store(6, 0, "NEWEST  ", 9);
    p.enter(MENU_SAVE_POINT);
    p.enter(MENU_LOAD_GRID);
    // Save 6 is the newest: 6 / 4 is page 1, and 6 % 4 is slot 2, which is column 0 of the lower
    // row.
    ASSERT_EQ(om_saves_page(), 1);
    ASSERT_EQ(Cursor.x, 0);
    ASSERT_EQ(Cursor.y, 1);

    // Into the question and back with NO: the page and the place stay.
    p.f.go(X);
    ASSERT_EQ(Cursor.menu, MENU_LOAD_CONFIRM);
    p.draw();
    // The slot is numbered within the page, so save 6 is row 2 of SaveSlot and not row 6.
    EXPECT_EQ(game, &SaveSlot[2]);
    // On the question page row 1 is NO and row 0 is YES.
    Cursor.y = 1;
    p.f.go(X);
    ASSERT_EQ(Cursor.menu, MENU_LOAD_GRID);
    p.draw();
    EXPECT_EQ(om_saves_page(), 1);
    EXPECT_EQ(Cursor.x, 0);
    EXPECT_EQ(Cursor.y, 1);

    // Left to page 0 and onto save 1, then YES loads it.
    p.f.tick(LEFT);
    ASSERT_EQ(om_saves_page(), 0);
    ASSERT_EQ(Cursor.x, 1);
    Cursor.y = 0;
    p.f.go(X);
    ASSERT_EQ(Cursor.menu, MENU_LOAD_CONFIRM);
    Cursor.y = 0;
    p.f.go(X);
    EXPECT_EQ(Cursor.menu, MENU_LOADED);
    // The name and the lives tell the two files apart: 4 lives belong to save 1, while a load of
    // the newest save would give 9.
    EXPECT_STREQ(Game.name, "OLDER   ");
    EXPECT_EQ(Game.lives, 4);
}

TEST(SaveMenu, DeletingASlotRemovesItsSave)
{
    pages_s p("delete");
    p.store(0, 10);
    p.store(1, 0);
    p.enter(MENU_DELETE_GRID);
    ASSERT_EQ(Cursor.x, 1); // on save 1, the newest
    p.f.go(X);
    ASSERT_EQ(Cursor.menu, MENU_DELETE_CONFIRM);
    Cursor.y = 0;
    p.f.go(X);
    ASSERT_EQ(Cursor.menu, MENU_DELETED);
    // The file is removed by a job on the worker, so the job must be finished before its result
    // and the folder are checked.
    om_saves_finish();
    EXPECT_TRUE(om_saves_ok());
    EXPECT_FALSE(om_save_exists(p.dir.c_str(), 1));
    EXPECT_TRUE(om_save_exists(p.dir.c_str(), 0));

    // Entering the grid again reads the folder: the slot is empty.
    p.enter(MENU_SAVE_POINT);
    p.enter(MENU_DELETE_GRID);
    p.draw();
    // The middle of the upper right slot, where slot 1 of the page is drawn.
    const world_text_s *slot = drawn_at(0.35f, 0.325f);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->text, "EMPTY");
    EXPECT_EQ(Cursor.x, 0); // the newest left is save 0
}

TEST(SaveMenu, TheSavingAndDeletingPagesSayTheJobRunsUntilItIsDone)
{
    const struct {
        // Language 0 is English, 1 French and 5 Dutch. Language 6 stands for those without a
        // progress text, where the page must not fall back to the English one.
        const char *what;
        int grid, language;
        const char *running; // the page's only text while the job runs, or none
        const char *done;    // the result the game's page then shows
    } rows[] = {
        {"a save", MENU_SAVE_GRID, 0, "SAVING...", "GAME SAVED"},
        {"a delete", MENU_DELETE_GRID, 0, "DELETING...", "GAME DELETED"},
        {"a save in French", MENU_SAVE_GRID, 1, "SAUVEGARDE EN COURS...", nullptr},
        {"a delete in Dutch", MENU_DELETE_GRID, 5, "VERWIJDEREN...", nullptr},
        {"a save in a language the port has no texts for", MENU_SAVE_GRID, 6, nullptr, nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        pages_s p("progress");
        p.store(0);
        p.enter(MENU_SAVE_POINT);
        p.enter(r.grid);
        ASSERT_EQ(Cursor.x, 0);
        ASSERT_EQ(Cursor.y, 0);
        p.f.go(X);
        // Set after the grid and the question have been entered, so it is the progress page that
        // is drawn in this language.
        Game.language = (uint8_t)r.language;
        worker_hold_s held;
        // The worker must be held before YES is chosen. Otherwise the job could finish before the
        // draw, and the progress text would be seen or not by chance.
        held.hold();
        Cursor.y = 0;
        p.f.go(X);
        ASSERT_EQ(Cursor.menu, r.grid == MENU_SAVE_GRID ? MENU_SAVED : MENU_DELETED);
        std::vector<std::string> out = p.draw();
        if (r.running) {
            // An exact comparison: while the job runs, the game's own result text must not be
            // drawn beside the progress text.
            EXPECT_EQ(out, std::vector<std::string>{r.running});
            const world_text_s *t = drawn_at(0.0f, 0.0f);
            ASSERT_TRUE(t);
            EXPECT_FLOAT_EQ(t->sx, 0.5f);
            EXPECT_FLOAT_EQ(t->sy, 0.5f);
        } else {
            EXPECT_EQ(std::count(out.begin(), out.end(), std::string("SAVING...")), 0);
        }
        // The hold has to end before om_saves_finish(), which waits for a job that can't run while
        // the worker is held.
        held.release();
        om_saves_finish();
        out = p.draw();
        // A row without a progress text still checks that the English one is absent, now that the
        // job is done.
        EXPECT_EQ(std::count(out.begin(), out.end(), std::string(r.running ? r.running : "SAVING...")), 0);
        if (r.done) {
            EXPECT_NE(std::find(out.begin(), out.end(), std::string(r.done)), out.end());
        }
        // The language is part of the global game record, so it is put back before the next row
        // enters its pages.
        Game.language = 0;
    }
}

// The colour changes every five frames: frame / 5 is even for colour 4 and odd for colour 3.
// Frames 4 and 5 test the first change, 9 and 10 the second.
TEST(SaveMenu, TheSlotUnderTheCursorBlinks)
{
    struct row_s {
        uint32_t frame;
        int colour;
    } rows[] = {{0, 4}, {4, 4}, {5, 3}, {9, 3}, {10, 4}};
    pages_s p("blink");
    // Save 2 is the newest, so the grid opens on the lower left slot, which is the one expected to
    // blink.
    for (int n : {0, 1, 2, 3})
        p.store(n, n == 2 ? 0 : 10, "SLOT    ");
    p.enter(MENU_LOAD_GRID);
    ASSERT_EQ(Cursor.x, 0);
    ASSERT_EQ(Cursor.y, 1);
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.frame);
        GlobalTimer.frame = r.frame;
        p.draw();
        for (int i = 0; i < 4; i++) {
            const float at[4][2] = {{-0.35f, 0.325f}, {0.35f, 0.325f}, {-0.35f, -0.325f}, {0.35f, -0.325f}};
            // The name is drawn 0.15 above the middle of its slot; the four middles are listed in
            // slot order.
            const world_text_s *name = drawn_at(at[i][0], at[i][1] + 0.15f);
            ASSERT_TRUE(name) << "slot " << i;
            EXPECT_EQ(name->colour, i == 2 ? r.colour : 0) << "slot " << i;
        }
    }
    // On the back row no slot is under the cursor.
    Cursor.y = 2;
    p.draw();
    for (const world_text_s &t : world_texts) {
        if (t.text == "SLOT    ") {
            EXPECT_EQ(t.colour, 0);
        }
    }
}

TEST(SaveMenu, ASlotShowsItsNameCompletionCountsAndTime)
{
    pages_s p("slot");
    // The slot frame: object row 129, seen where its box is tested.
    omtest::panel_row_s frame_object(129);
    omtest::panel_boxes_s frame;
    om_save_time_s made = {2024, 2, 3, 14, 5, 0};
    // The fixture game has the platinum relic and the blue gem of one level.
    p.store(0, 0, "MARGARET", 3, "MARGARETHENA", made);
    // The slot's middle is (-0.35, 0.325). The name is 0.15 above it, the relic and gem counts
    // 0.15 below and the time 0.30 below.
    p.enter(MENU_LOAD_GRID);
    p.draw();
    struct want_s {
        const char *text;
        float x, y, scale;
    } wants[] = {
        {"MARGARETHENA", -0.35f, 0.475f, 0.4f}, {"2%", -0.5f, 0.325f, 0.6f}, {"0c", -0.2f, 0.325f, 0.6f},
        {"1g", -0.475f, 0.175f, 0.6f},          {"1r", -0.225f, 0.175f, 0.6f},
        {"14:05 03.02.24", -0.35f, 0.025f, 0.5f},
    };
    for (const want_s &w : wants) {
        SCOPED_TRACE(w.text);
        const world_text_s *t = drawn_at(w.x, w.y);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->text, w.text);
        EXPECT_NEAR(t->sx, w.scale, 1e-5);
        EXPECT_NEAR(t->sy, w.scale, 1e-5);
    }
    int frames = frame.count(129);
    EXPECT_EQ(frames, 4); // every slot has its frame, the empty ones too

    // The US disc writes the month first.
    om_manifest_s us = {};
    // The region of the mounted disc decides the order of the date: 3 February is "03.02.24"
    // without a manifest and "02.03.24" with this one.
    us.region = "NTSC";
    om_vfs_s vfs = {};
    vfs.manifest = &us;
    om_shim_file_init(&vfs);
    p.draw();
    // The file layer was given the address of a local variable, so it is detached before this test
    // returns.
    om_shim_file_init(nullptr);
    const world_text_s *t = drawn_at(-0.35f, 0.025f);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text, "14:05 02.03.24");
}

TEST(SaveMenu, AnEmptySlotInALanguageWithoutItsTextDrawsNoText)
{
    // The release fills the other languages' texts; until it does, a slot
    // shows no word rather than handing the font a null.
    pages_s p("empty text");
    // Save 0 is the only one in the folder, so slot 1 of the page is an empty slot.
    p.store(0);
    p.enter(MENU_LOAD_GRID);
    Game.language = 1;
    p.draw();
    const world_text_s *slot = drawn_at(0.35f, 0.325f);
    // The text call is still made at the slot's middle, but with an empty string instead of a null
    // pointer.
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->text, "");
}

TEST(SaveMenu, TheDoubleByteReleaseSpacesOutTheCounts)
{
    pages_s p("spaced");
    p.store(0);
    p.enter(MENU_LOAD_GRID);
    struct row_s {
        int language, spaced;
    } rows[] = {{0, 0}, {5, 0}, {99, 3}}; // a filled slot has three counts
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.language);
        Game.language = (uint8_t)r.language;
        p.draw();
        int spaced = 0;
        // Each comparison adds 1 or 0, so the sum is the number of spacing calls. One slot of the
        // page is filled, hence exactly three in the double-byte language.
        for (const std::string &c : world_calls)
            spaced += c == "AddSpacesIntoText 1";
        EXPECT_EQ(spaced, r.spaced);
    }
}

TEST(SaveMenu, TheGameBeingPlayedShowsTheTimeNow)
{
    // The save point's page shows the game as it would be saved now.
    pages_s p("now");
    const char *tz = getenv("TZ");
    // Copied because setenv() may invalidate the string that getenv() returned. Afterwards `tz`
    // serves only to tell whether the variable was set at all.
    std::string was_tz = tz ? tz : "";
    // The time is shown in local time, so the zone is fixed to make the expected text the same on
    // any machine. tzset() makes the C library take up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    int64_t (*was)(void) = om_saveio_now_fn;
    // The clock counts nanoseconds, so the seconds are widened to 64 bits before they are
    // multiplied.
    om_saveio_now_fn = [] { return (int64_t)1706969100 * 1000000000; }; // 14:05 on 3 February 2024
    SDL_strlcpy(Game.name, "PLAYING ", sizeof Game.name);
    p.enter(MENU_SAVE_POINT);
    p.draw();
    // The clock and the time zone are restored before the first ASSERT, which would leave the test
    // early and pass them on to later ones.
    om_saveio_now_fn = was;
    if (tz)
        setenv("TZ", was_tz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    const world_text_s *t = drawn_at(0.0f, -0.05f);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text, "14:05 03.02.24");
}

TEST(SaveMenu, DrawingASlotLeavesTheLiveRelicCountersAlone)
{
    pages_s p("counters");
    p.store(0);
    p.enter(MENU_LOAD_GRID);
    // Counting a save's relics for its slot goes through this global, which belongs to the game
    // being played. The save has one platinum relic, so a 7 that was not put back would show.
    platinum_relics = 7;
    p.draw();
    EXPECT_EQ(platinum_relics, 7);
}

// The list switch hint "q / r" appears on the load and delete pages when both lists have saves. An
// arrow appears where a step would lead somewhere: the last manual page has ">" when loading,
// because the autosaves follow, but not when saving. The double-byte language gets none of these
// labels.
TEST(SaveMenu, LabelsAndArrowsFollowThePageAndList)
{
    struct row_s {
        const char *name;
        int menu;
        bool automatic, handheld;
        int page, language;
        std::vector<std::string> texts; // after the page's own
    } rows[] = {
        {"load, first manual page", MENU_LOAD_GRID, false, false, 0, 0, {"PC", "MANUAL SAVES", "q / r", ">"}},
        {"load, last manual page", MENU_LOAD_GRID, false, false, 2, 0,
         {"PC", "MANUAL SAVES", "q / r", "<", ">"}},
        {"load, the autosaves", MENU_LOAD_GRID, true, false, 0, 0, {"PC", "AUTOSAVES", "q / r", "<"}},
        {"save, middle page", MENU_SAVE_GRID, false, false, 1, 0, {"PC", "MANUAL SAVES", "<", ">"}},
        {"save, last page", MENU_SAVE_GRID, false, true, 2, 3, {"STEAM DECK", "SALVATAGGI MANUALI", "<"}},
        {"delete, the autosaves in Dutch", MENU_DELETE_GRID, true, false, 0, 5,
         {"PC", "AUTOMATISCHE SAVES", "q / r", "<"}},
        {"a question", MENU_SAVE_CONFIRM, false, false, 0, 0, {"PC"}},
        {"the save point", MENU_SAVE_POINT, false, false, 0, 0, {"PC"}},
        {"the double-byte language", MENU_SAVE_GRID, false, false, 1, 99, {}},
    };
    {
        pages_s fill("labels");
        for (int n : {0, 1, 2, 3, 4, 5, 100, 101})
            fill.store(n);
    }
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.name);
        pages_s p("labels", true);
        // Set after the object is built, since its constructor resets it to false.
        om_savemenu_handheld = r.handheld;
        p.enter(r.menu);
        om_saves_autos(r.automatic);
        om_saves_show(r.page);
        // The question page is opened here without choosing a slot on a grid, so the chosen slot
        // is set by hand.
        game = &SaveSlot[0];
        Game.language = (uint8_t)r.language;
        p.draw();
        // The port's labels come after the game's page.
        std::vector<std::string> labels;
        for (const world_text_s &t : world_texts)
            if (fabsf(t.y - 0.63f) < 1e-4f || fabsf(t.y - 0.54f) < 1e-4f || fabsf(t.y + 0.83f) < 1e-4f ||
                ((t.text == "<" || t.text == ">") && fabsf(fabsf(t.x) - 0.85f) < 1e-4f))
                labels.push_back(t.text);
        EXPECT_EQ(labels, r.texts);
    }
}

TEST(SaveMenu, NoPageIsOpenOutsideTheSavePages)
{
    pages_s p("closed");
    EXPECT_FALSE(om_savemenu_open());
    p.enter(MENU_SAVE_POINT);
    EXPECT_TRUE(om_savemenu_open());
    // The save point is one of the save pages but has no grid, so the two queries differ here.
    EXPECT_FALSE(om_savemenu_grid_open());
    p.enter(MENU_PAUSE);
    EXPECT_FALSE(om_savemenu_open());
}

// The short name must equal the first eight letters of the long one, with blanks filling it to
// exactly eight. "AB" therefore matches "AB" and six blanks, but not "AB" and five. This way a
// long name left over from another short name is not shown.
TEST(LongNames, ALongNameShowsOnlyWhileTheShortOneIsItsBeginning)
{
    struct row_s {
        const char *name, *long_name, *short_name, *shown;
    } rows[] = {
        {"padded with blanks", "AB", "AB      ", "AB"},
        {"another short name", "AB", "AC      ", "AC      "},
        {"cut at eight letters", "ABCDEFGHIJ", "ABCDEFGH", "ABCDEFGHIJ"},
        {"no long name", "", "AB      ", "AB      "},
        {"a short name of seven letters", "AB", "AB     ", "AB     "},
        {"blanks where the long name has letters", "ABC", "AB      ", "AB      "},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.name);
        menu_fixture_s f;
        // A record that is neither Game nor a row of SaveSlot, so there is no long name stored for
        // it.
        game_s other = {};
        SDL_strlcpy(SaveSlot[1].name, r.short_name, sizeof SaveSlot[1].name);
        SDL_strlcpy(Game.name, r.short_name, sizeof Game.name);
        SDL_strlcpy(other.name, r.short_name, sizeof other.name);
        SDL_strlcpy(om_names_slot(1)->game, r.long_name, sizeof om_names_slot(1)->game);
        SDL_strlcpy(om_names_game()->game, r.long_name, sizeof om_names_game()->game);
        EXPECT_STREQ(om_names_of(&SaveSlot[1]), r.shown);
        EXPECT_STREQ(om_names_of(&Game), r.shown);
        EXPECT_STREQ(om_names_of(&other), r.short_name); // no long name of its own
        // A row's long name belongs to that row only.
        SDL_strlcpy(SaveSlot[2].name, r.short_name, sizeof SaveSlot[2].name);
        memset(om_names_slot(2), 0, sizeof(om_save_names_s));
        EXPECT_STREQ(om_names_of(&SaveSlot[2]), r.short_name);
    }
    memset(om_names_game(), 0, sizeof(om_save_names_s));
    memset(om_names_slot(1), 0, sizeof(om_save_names_s));
}

// The size shrinks by n / length once the name is longer than n: 0.6 * 8 / 12 is 0.4. At n letters
// or fewer it is returned unchanged, and the empty name shows that a length of 0 is never divided
// by.
TEST(LongNames, ALongerNameIsSqueezedIntoTheWidthOfN)
{
    EXPECT_NEAR(om_names_scale(0.6f, "ABCDEFGHIJKL", 8), 0.4f, 1e-6);
    EXPECT_EQ(om_names_scale(0.6f, "ABCDEFGH", 8), 0.6f);
    EXPECT_EQ(om_names_scale(0.6f, "", 8), 0.6f);
}


// A best-time name of a record: the long name typed for that entry while the
// short name is its beginning; any other name is shown as it is.
TEST(LongNames, ABestTimeNameIsLookedUpByTheEntryItBelongsTo)
{
    // Whole records are copied, because the test writes into the live game and into a row that
    // other tests share.
    game_s saved_game = Game, saved_row = SaveSlot[2];
    memset(om_names_game(), 0, sizeof(om_save_names_s));
    memset(om_names_slot(2), 0, sizeof(om_save_names_s));
    // A size of 4 leaves room for three letters and the terminator; the long names take 9 for
    // eight letters.
    SDL_strlcpy(Game.level[4].time[1].name, "ABC", 4);
    SDL_strlcpy(om_names_game()->levels[4][1], "ABCDEFGH", 9);
    SDL_strlcpy(SaveSlot[2].level[34].time[2].name, "XY ", 4);
    SDL_strlcpy(om_names_slot(2)->levels[34][2], "XY", 9);
    SDL_strlcpy(Game.level[5].time[0].name, "ABD", 4);
    SDL_strlcpy(om_names_game()->levels[5][0], "ABCDEFGH", 9);
    // The copy has the same contents at another address. Getting "ABC" back for it proves that the
    // lookup goes by the address of the name and not by its letters.
    game_s other = Game;
    struct row_s {
        const char *name, *given, *shown;
    } rows[] = {
        {"the live record's entry", Game.level[4].time[1].name, "ABCDEFGH"},
        {"a row's last entry of its last level, padded", SaveSlot[2].level[34].time[2].name, "XY"},
        {"a short name that is not the long one's beginning", Game.level[5].time[0].name, "ABD"},
        {"inside an entry's name, not at its start", Game.level[4].time[1].name + 1, "BC"},
        {"the entry's time, not its name", (const char *)&Game.level[4].time[1].itime, nullptr},
        {"a record that is neither Game nor a row", other.level[4].time[1].name, "ABC"},
        {"the player's name", Game.name, nullptr},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.name);
        const char *got = om_names_time_text(r.given);
        // Where no text is expected, the pointer itself must come back unchanged. The bytes at the
        // entry's time are not a string, so they must not be compared as one.
        if (r.shown)
            EXPECT_STREQ(got, r.shown);
        else
            EXPECT_EQ(got, r.given);
    }
    Game = saved_game;
    SaveSlot[2] = saved_row;
    memset(om_names_game(), 0, sizeof(om_save_names_s));
    memset(om_names_slot(2), 0, sizeof(om_save_names_s));
}

// A new best time pushes the older entries down: their long names follow,
// the new entry's is cleared for the name typed next, and no record or a
// level without a record changes nothing.
TEST(LongNames, ANewBestTimeShiftsTheLongNamesWithTheEntries)
{
    struct row_s {
        int slot, level;
        const char *after[3];
    } rows[] = {
        {0, 7, {"", "FIRST", "SECOND"}},
        {1, 7, {"FIRST", "", "SECOND"}},
        {2, 7, {"FIRST", "SECOND", ""}},
        {3, 7, {"FIRST", "SECOND", "THIRD"}},
        {0, 35, {"FIRST", "SECOND", "THIRD"}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.slot);
        memset(om_names_game(), 0, sizeof(om_save_names_s));
        const char *before[3] = {"FIRST", "SECOND", "THIRD"};
        for (int k = 0; k < 3; k++) {
            SDL_strlcpy(om_names_game()->levels[7][k], before[k], 9);
            // Level 34 is filled too, because the row with level 35 has no names of its own to
            // check. It looks at the last level instead, where a write clamped to the end of the
            // table would show.
            SDL_strlcpy(om_names_game()->levels[34][k], before[k], 9);
        }
        om_names_new_time(r.slot, r.level);
        int l = r.level < 35 ? r.level : 34;
        for (int k = 0; k < 3; k++)
            EXPECT_STREQ(om_names_game()->levels[l][k], r.after[k]) << "entry " << k;
    }
    memset(om_names_game(), 0, sizeof(om_save_names_s));
}

// The setting is read at each call: the limit follows the switch within the test, three letters
// when off and eight when on.
TEST(LongNames, TimeNamesTakeEightLettersOnlyWithTheSwitch)
{
    om_test_services_doubles();
    om_test_services.long_time_names = false;
    EXPECT_EQ(om_names_time_max(), 3);
    om_test_services.long_time_names = true;
    EXPECT_EQ(om_names_time_max(), 8);
    om_test_services.long_time_names = false;
}

} // namespace
