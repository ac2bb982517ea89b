// Menu navigation scripted by pad presses: each menu's grid, wrap-around,
// what each item asks of the main loop and the record, the name entry, the
// save pages' slot jobs (on doubles and on the real save slots), game over
// and the attract demo.
#include "tests/game/menu/menu_fixture.h"

#include "game/crate.h"
#include "game/game_obj.h"
#include "ka3d/kacamera.h"
#include "kamath/katrig.h"
#include "kasound/kasound.h"
#include "port/saves/om_autosave.h"
#include "port/saves/om_saves.h"
#include "port/saves/om_saveslot.h"
#include "port/saves/om_saveworker.h"
#include "tests/port/saves/om_save_fixture.h"

namespace {

// Short names for the pad bits the cases press: the cross selects and the triangle goes back. They
// are masks, passed to the fixture as the pressed or the held buttons.
enum { X = KAPAD_CROSS, T = KAPAD_TRIANGLE, UP = KAPAD_UP, DOWN = KAPAD_DOWN, LEFT = KAPAD_LEFT,
       RIGHT = KAPAD_RIGHT, START = KAPAD_START };

// The limits are read straight after NewMenu, with no tick served, so they must be worked out on
// opening from the globals as they stand then.
TEST(Menu, GridsFollowTheMenuAndWhatIsOn)
{
    // x_max and y_max are the last column and row, not counts: a pause menu with y_max 2 has rows
    // 0 to 2. A running trial adds row 3 for the restart, the language option adds a row to the
    // title and the options, and language 99 adds three rows to the two name pages (5 to 8 and 4
    // to 7).
    struct row_s {
        int menu, language_option, trial, language, x_max, y_max;
    } rows[] = {
        {MENU_TITLE, 0, 0, 0, 0, 1},     {MENU_TITLE, 1, 0, 0, 0, 2},     {MENU_PAUSE, 1, 0, 0, 0, 2},
        {MENU_PAUSE, 1, 1, 0, 0, 3},     {MENU_OPTIONS, 0, 0, 0, 0, 3},   {MENU_OPTIONS, 1, 0, 0, 0, 4},
        {MENU_NAME, 1, 0, 0, 6, 5},      {MENU_NAME, 1, 0, 99, 6, 8},     {MENU_TIME_NAME, 1, 0, 0, 6, 4},
        {MENU_TIME_NAME, 1, 0, 99, 6, 7}, {MENU_LANGUAGE, 1, 0, 0, 0, 5}, {MENU_LEVELS, 1, 0, 0, 5, 5},
        {MENU_SAVE_GRID, 1, 0, 0, 1, 2}, {MENU_SAVE_POINT, 1, 0, 0, 0, 3}, {MENU_ITEM, 1, 0, 0, 0, 0},
        {36, 1, 0, 0, 0, 0},
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        SCOPED_TRACE(testing::Message() << "menu " << r.menu << " language " << r.language);
        // These globals have to be set after the fixture, whose constructor overwrites them, and
        // before NewMenu, which reads them.
        LANGUAGEOPTION = r.language_option;
        TimeTrial = r.trial;
        Game.language = (uint8_t)r.language;
        NewMenu(&Cursor, r.menu, -1, -1);
        EXPECT_EQ(Cursor.menu, r.menu);
        EXPECT_EQ(Cursor.x_min, 0);
        EXPECT_EQ(Cursor.y_min, 0);
        EXPECT_EQ(Cursor.x_max, r.x_max);
        EXPECT_EQ(Cursor.y_max, r.y_max);
    }
}

// A move past either end comes out at the other: from row 0 of the save point, whose last row is
// 3, UP gives 3, and from row 3 DOWN gives 0. Columns do the same without changing the row.
TEST(Menu, DirectionsWrapAroundTheGridAndAreRemembered)
{
    struct row_s {
        const char *name;
        int menu, x, y, pressed, stick;
        int x_after, y_after;
        bool moved;
    } rows[] = {
        {"up from the top", MENU_SAVE_POINT, 0, 0, UP, 0, 0, 3, true},
        {"down from the bottom", MENU_SAVE_POINT, 0, 3, DOWN, 0, 0, 0, true},
        {"right from the last column", MENU_SAVE_GRID, 1, 0, RIGHT, 0, 0, 0, true},
        {"left from the first column", MENU_SAVE_GRID, 0, 1, LEFT, 0, 1, 1, true},
        {"the stick alone", MENU_SAVE_POINT, 0, 1, 0, DOWN, 0, 2, true},
        {"a pad direction beats the stick", MENU_SAVE_POINT, 0, 1, UP, DOWN, 0, 0, true},
        {"a one-row menu does not move", MENU_ITEM, 0, 0, DOWN, 0, 0, 0, false},
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        SCOPED_TRACE(r.name);
        f.open(r.menu);
        // The cell is set by hand after opening, because open() takes a row but no column and
        // serves a tick of its own.
        Cursor.x = (int8_t)r.x;
        Cursor.y = (int8_t)r.y;
        // The stick is set only now, so that the tick inside open() does not already move the
        // cursor. With UP on the pad and DOWN on the stick, row 1 must become 0; the stick would
        // have made it 2.
        stick_bits_db = r.stick;
        f.tick(r.pressed);
        EXPECT_EQ(Cursor.x, r.x_after);
        EXPECT_EQ(Cursor.y, r.y_after);
        // The move sound belongs to a real change of cell: DOWN in a one-row menu wraps onto the
        // same row and stays silent.
        EXPECT_EQ(f.sounds(), r.moved ? std::vector<int>{MENU_SFX_MOVE} : std::vector<int>{});
        // Opening the menu again puts the cursor where it was left.
        NewMenu(&Cursor, MENU_QUIT, -1, -1);
        // Row -1 names no row, so the cell must come from what was remembered when the quit menu
        // replaced this one. Passing a row here would hide a lost position.
        NewMenu(&Cursor, r.menu, -1, -1);
        EXPECT_EQ(Cursor.x, r.x_after);
        EXPECT_EQ(Cursor.y, r.y_after);
    }
}

// A press that opened a menu must not also answer it, so the first tick after NewMenu drops select
// and back.
TEST(Menu, TheFirstServedTickIgnoresSelectAndBack)
{
    menu_fixture_s f;
    // NewMenu is called directly, since open() would use up the very tick under test. The first
    // cross is then swallowed and the second one opens the name entry.
    NewMenu(&Cursor, MENU_TITLE, 0, -1);
    f.tick(X);
    EXPECT_EQ(Cursor.menu, MENU_TITLE);
    f.tick(X);
    EXPECT_EQ(Cursor.menu, MENU_NAME);
    NewMenu(&Cursor, MENU_LANGUAGE, 0, -1);
    f.tick(T);
    EXPECT_EQ(Cursor.menu, MENU_LANGUAGE);
}

// The cross on row 1 of the pause menu opens the options, so the menu after the tick tells whether
// the tick was served.
TEST(Menu, NothingIsServedWhileAChangeIsAskedOrThePauseSlides)
{
    // Paused counts up to 30 as the pause slides in: 29 still blocks the menu, while 0 and 30 let
    // it through.
    struct row_s {
        const char *name;
        int new_level, paused, fade, editor;
        bool served;
    } rows[] = {
        {"a level change asked", 5, 0, 0, 0, false}, {"the pause sliding in", -1, 29, 0, 0, false},
        {"the pause in", -1, 30, 0, 0, true},         {"a fade running", -1, 0, 10, 0, false},
        {"the editor", -1, 0, 0, 1, false},            {"nothing in the way", -1, 0, 0, 0, true},
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        SCOPED_TRACE(r.name);
        // The menu is opened before the blocking state is set. Otherwise the tick inside open()
        // would be blocked too, and the cross could be ignored as first-tick input rather than
        // because of the state.
        f.open(MENU_PAUSE, 1);
        new_level = r.new_level;
        Paused = r.paused;
        fadeval = r.fade;
        editor_active = r.editor;
        f.tick(X);
        EXPECT_EQ(Cursor.menu, r.served ? MENU_OPTIONS : MENU_PAUSE);
    }
    menu_fixture_s f;
    f.open(MENU_PAUSE, 1);
    f.tick(X);
    EXPECT_EQ(Cursor.menu, MENU_OPTIONS);
    ProcMenu(&Cursor, nullptr); // no pad: not served, nothing read
    EXPECT_EQ(Cursor.menu, MENU_OPTIONS);
}

// One row per item: the state before, the press, and what must be asked for. In new_level and
// new_mode -1 means nothing was asked, and a sound of -1 means silence.
TEST(Menu, ItemsAskForTheirLevelAndModeChanges)
{
    // The value goes in as NewMenu's last argument. For the scene menu it is the level to go to
    // afterwards: 37 ends up in new_level with the menu left open, while -1 asks for no level and
    // closes the menu.
    struct row_s {
        const char *name;
        int menu, row, level, trial, value, pressed, held;
        int new_level, new_mode, menu_after, row_after, sound;
    } rows[] = {
        {"title: new game", MENU_TITLE, 0, 35, 0, -1, X, 0, -1, -1, MENU_NAME, 0, 54},
        {"title: load game", MENU_TITLE, 1, 35, 0, -1, X, 0, 37, -1, MENU_TITLE, 1, 54},
        {"pause: resume", MENU_PAUSE, 0, 5, 0, -1, X, 0, -1, -1, MENU_PAUSE, 0, 54},
        {"pause: quit in the hub", MENU_PAUSE, 2, 37, 0, -1, X, 0, -1, -1, MENU_QUIT, 1, 54},
        {"pause: back to the hub", MENU_PAUSE, 2, 5, 0, -1, X, 0, 37, -1, MENU_PAUSE, 2, 54},
        {"pause: restart the trial", MENU_PAUSE, 3, 5, 1, -1, X, 0, -1, 2, MENU_PAUSE, 3, 54},
        {"pause: back does nothing", MENU_PAUSE, 1, 5, 0, -1, T, 0, -1, -1, MENU_PAUSE, 1, -1},
        {"quit: yes from the hub", MENU_QUIT, 0, 37, 0, -1, X, 0, 35, -1, MENU_QUIT, 0, 54},
        {"quit: yes elsewhere", MENU_QUIT, 0, 5, 0, -1, X, 0, 37, -1, MENU_QUIT, 0, 54},
        {"quit: no", MENU_QUIT, 1, 37, 0, -1, X, 0, -1, -1, MENU_PAUSE, 0, 60},
        {"quit: back", MENU_QUIT, 0, 37, 0, -1, T, 0, -1, -1, MENU_PAUSE, 0, 60},
        {"trial over: restart", MENU_TRIAL_OVER, 0, 5, 0, -1, X, 0, -1, 2, MENU_TRIAL_OVER, 0, 54},
        {"trial over: hub", MENU_TRIAL_OVER, 1, 5, 0, -1, X, 0, 37, -1, MENU_TRIAL_OVER, 1, 54},
        {"race over: hub", MENU_RACE_OVER, 1, 5, 0, -1, X, 0, 37, -1, MENU_RACE_OVER, 1, 54},
        {"intro scene ends", MENU_SCENE, 0, 39, 0, 37, 0, 0, 37, -1, MENU_SCENE, 0, 60},
        {"scene with no level after", MENU_SCENE, 0, 39, 0, -1, 0, 0, -1, -1, MENU_NONE, 0, 60},
        {"credits skipped", MENU_CREDITS, 0, 43, 0, -1, 0, START, 37, -1, MENU_CREDITS, 0, -1},
        {"item message", MENU_ITEM, 0, 22, 0, -1, X, 0, -1, -1, MENU_NONE, 0, 54},
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        SCOPED_TRACE(r.name);
        Level = r.level;
        // The trial flag must be set before the menu opens, because row 3 of the pause menu exists
        // only in a trial.
        TimeTrial = r.trial;
        // A restart asks for the mode being played, so the 2 set here is what new_mode must hold
        // in the restart rows; it stays -1 in the others.
        GameMode = 2;
        credit_time = 1000.0f;
        NewMenu(&Cursor, r.menu, r.row, r.value);
        // The item message opens with a wait during which it takes no input; clearing it lets that
        // row answer on the second tick like the rest.
        Cursor.input_wait = 0;
        cut_on = 1; // the scene menu waits while a cut drives the camera
        f.tick(0);
        cut_on = 0;
        // Sounds from the first tick are dropped, so the list compared below belongs to the press
        // alone.
        world_calls.clear();
        f.tick(r.pressed, r.held);
        EXPECT_EQ(new_level, r.new_level);
        EXPECT_EQ(new_mode, r.new_mode);
        EXPECT_EQ(Cursor.menu, r.menu_after);
        // Once the menu is closed the cursor has no row worth checking.
        if (r.menu_after != MENU_NONE) {
            EXPECT_EQ(Cursor.y, r.row_after);
        }
        EXPECT_EQ(f.sounds(), r.sound < 0 ? std::vector<int>{} : std::vector<int>{r.sound});
    }
}

// Loading starts from a fresh record: the default name is put in, bit 0 of cutbits is set, and
// force_menu carries the load page over the level change, so that it opens on arrival.
TEST(Menu, LoadingFromTheTitleOpensTheLoadPageInTheHub)
{
    menu_fixture_s f;
    Level = 35;
    cutmovie = 0;
    cut_on = 1; // the title's movie is pending and drives the camera
    f.open(MENU_TITLE, 1);
    f.tick(X);
    // The length is given, so exactly eight characters are compared, trailing spaces included.
    EXPECT_EQ(std::string(Game.name, 8), "TARKO   ");
    EXPECT_EQ(Game.cutbits & 1u, 1u);
    EXPECT_EQ(force_menu, MENU_LOAD_GRID);
    EXPECT_EQ(fade_rate, 8);
    EXPECT_EQ(f.sounds(), std::vector<int>{MENU_SFX_CONFIRM});
}

// Unlike cursor movement, the language value does not wrap: RIGHT at 5 stays 5 and LEFT at 0 stays
// 0.
TEST(Menu, TheTitleLanguageRowStopsAtBothEnds)
{
    struct row_s {
        int from, pressed, to;
    } rows[] = {{0, RIGHT, 1}, {5, RIGHT, 5}, {0, LEFT, 0}, {3, LEFT, 2}};
    for (const row_s &r : rows) {
        menu_fixture_s f;
        Game.language = (uint8_t)r.from;
        // Row 2 of the title exists because the fixture turns LANGUAGEOPTION on.
        f.open(MENU_TITLE, 2);
        f.tick(r.pressed);
        EXPECT_EQ(Game.language, r.to);
        // The language is set again and the sound played even at an end: RIGHT from 5 still gives
        // "NewLanguage 5". The order, language first and sound second, is checked too.
        EXPECT_EQ(world_calls, (std::vector<std::string>{"NewLanguage " + std::to_string(r.to), "GameSfx 54"}));
    }
}

// The options work on temp_ copies. Opening a page copies the record's values, left and right
// change the copies, "DONE" writes them back and going back drops them. The steps below build on
// one another, so their order matters.
TEST(Menu, OptionsReachTheRecordOnlyThroughDone)
{
    menu_fixture_s f;
    Game.sfx_volume = 50;
    Game.music_volume = 20;
    Game.vibration = 1;
    f.open(MENU_PAUSE, 1);
    f.go(X); // options, the copies taken from the record
    EXPECT_EQ(Cursor.menu, MENU_OPTIONS);
    EXPECT_EQ(temp_vibration, 1);
    Cursor.y = 1;
    f.go(X); // sound options
    ASSERT_EQ(Cursor.menu, MENU_SOUND);
    f.go(DOWN); // the effects volume
    // Held without a new press, so the value changes while the cursor stays on its row. At one
    // unit a tick, 80 ticks from 50 would reach 130; stopping at 100 shows the limit.
    for (int i = 0; i < 80; i++)
        f.go(0, RIGHT);
    EXPECT_EQ(temp_sfx_volume, 100);
    f.go(T); // back: nothing kept
    EXPECT_EQ(Cursor.menu, MENU_OPTIONS);
    // The copy had reached 100, yet the record still holds 50, because the page was left without
    // "DONE".
    EXPECT_EQ(Game.sfx_volume, 50);

    Cursor.y = 1;
    f.go(X);
    EXPECT_EQ(temp_sfx_volume, 50); // the copy taken again
    Cursor.y = 2; // the music volume
    // From 20, 30 ticks are more than enough to reach 0 and to show that the volume does not go
    // below it.
    for (int i = 0; i < 30; i++)
        f.go(0, LEFT);
    EXPECT_EQ(temp_music_volume, 0);
    Cursor.y = 3;
    f.go(X); // done: into the record
    EXPECT_EQ(Game.music_volume, 0);
    EXPECT_EQ(Game.sfx_volume, 50);
    EXPECT_EQ(Cursor.menu, MENU_OPTIONS);

    // The screen offsets stop at their limits and reach the record with
    // "DONE" only.
    Cursor.y = 2;
    f.go(X);
    ASSERT_EQ(Cursor.menu, MENU_SCREEN);
    Cursor.y = 0;
    // The horizontal offset starts at 0 from the cleared record, and 100 held ticks run it into
    // its limit of -64.
    for (int i = 0; i < 100; i++)
        f.go(0, LEFT);
    EXPECT_EQ(temp_screen_x, -64);
    Cursor.y = 1;
    // The vertical offset is also changed with left and right, since up and down move between the
    // rows. Its upper limit, 32, is half the size of the horizontal one just reached.
    for (int i = 0; i < 100; i++)
        f.go(0, RIGHT);
    EXPECT_EQ(temp_screen_y, 32);
    // The copy is already at -64 here; the record must not follow until "DONE" is pressed on row
    // 2.
    EXPECT_EQ(Game.screen_x, 0);
    Cursor.y = 2;
    f.go(X);
    EXPECT_EQ(Game.screen_x, -64);
    EXPECT_EQ(Game.screen_y, 32);

    // Vibration flips in the copy; "DONE" of the options stores all six.
    Cursor.y = 0;
    f.go(X);
    EXPECT_EQ(temp_vibration, 0);
    // Turning vibration off must not start a buzz, so pausebuzz keeps the 0 the fixture gave it.
    EXPECT_EQ(pausebuzz, 0);
    // "DONE" is the last row, but its number depends on the language option (3 without, 4 with),
    // so it is taken from y_max.
    Cursor.y = Cursor.y_max;
    f.go(X);
    EXPECT_EQ(Cursor.menu, MENU_PAUSE);
    EXPECT_EQ(Game.vibration, 0);
    EXPECT_EQ(Game.sfx_volume, 50);
    EXPECT_EQ(Game.screen_x, -64);
}

// InputNewLetter is called without a menu. Letters lie seven to a row, so the letter is y * 7 + x:
// column 4 of row 3 is 25, a Z, and column 3 is 24, a Y. Columns 5 and 6 of row 3 are the blank
// and the delete.
TEST(Menu, LettersGoIntoTheNameAndAFullNameKeepsReplacingItsLastLetter)
{
    // Filling the eighth place moves the cursor to row 4, which ends the name. At position 8 a
    // further letter overwrites the last one and the position stays 8. Delete steps back and puts
    // a placeholder there, and at position 0 it changes nothing; the blank only moves on.
    struct row_s {
        const char *before;
        int position, x, y;
        const char *after;
        int position_after, y_after;
    } rows[] = {
        {"________", 0, 0, 0, "A_______", 1, 0},
        {"ABCDEFG_", 7, 4, 3, "ABCDEFGZ", 8, 4},
        {"ABCDEFGZ", 8, 3, 3, "ABCDEFGY", 8, 4},
        {"AB______", 2, 6, 3, "A_______", 1, 3},
        {"________", 0, 6, 3, "________", 0, 3},
        {"________", 0, 5, 3, "________", 1, 3},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.before);
        cursor_s c = {};
        c.x = (int8_t)r.x;
        c.y = (int8_t)r.y;
        char name[9];
        // Nine bytes take the terminator along, which the string comparison below needs.
        memcpy(name, r.before, 9);
        int32_t position = r.position;
        // The 8 is the length of the name, so the position can be 0 to 8, where 8 means full.
        InputNewLetter(&c, name, &position, 8);
        EXPECT_STREQ(name, r.after);
        EXPECT_EQ(position, r.position_after);
        EXPECT_EQ(c.y, r.y_after);
    }
}

// On ending the name, placeholders turn into spaces, and a name made only of placeholders becomes
// the default one. Then the hub is asked for together with movie 1.
TEST(Menu, EndingTheNameStartsTheGame)
{
    // With no movie pending, movie 1 goes straight into cutmovie and the menu stays open. With
    // movie 0 pending, cutmovie is left alone, movie 1 is queued in next_cut_movie and the menu
    // closes.
    struct row_s {
        const char *typed;
        int cutmovie;
        const char *name;
        int cutmovie_after, next_movie, menu_after;
    } rows[] = {
        {"AB______", -1, "AB      ", 1, 0, MENU_NAME},
        {"________", -1, "TARKO   ", 1, 0, MENU_NAME},
        {"ZED_____", 0, "ZED     ", 0, 1, MENU_NONE}, // the title's movie is pending
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        SCOPED_TRACE(r.typed);
        next_cut_movie = 0;
        f.open(MENU_TITLE, 0);
        f.tick(X);
        ASSERT_EQ(Cursor.menu, MENU_NAME);
        EXPECT_STREQ(Game.name, "________");
        // Eight bytes are written and the ninth is left, so the name keeps its terminator.
        memcpy(Game.name, r.typed, 8);
        cutmovie = r.cutmovie;
        cut_on = r.cutmovie == 0;
        // The name page was opened by a plain tick, not by go(), so its first tick is still due;
        // without it the cross below would be ignored.
        f.tick(0);
        Cursor.y = 4;
        f.tick(X);
        EXPECT_STREQ(Game.name, r.name);
        EXPECT_EQ(new_level, 37);
        EXPECT_EQ(cutmovie, r.cutmovie_after);
        EXPECT_EQ(next_cut_movie, r.next_movie);
        EXPECT_EQ(Cursor.menu, r.menu_after);
    }
    // Cancel and back return to the title.
    for (int how : {0, 1}) {
        menu_fixture_s f;
        f.open(MENU_NAME);
        // Row 5 of the name page is the cancel; the triangle must have the same effect from any
        // row, and neither asks for a level.
        Cursor.y = 5;
        f.tick(how ? T : X);
        EXPECT_EQ(Cursor.menu, MENU_TITLE);
        EXPECT_EQ(new_level, -1);
    }
}

// Placeholders in a best-time name become spaces, and a name with no letter at all becomes "  ?".
// A new gold flag makes the page ask for the hub at once; without it the trial-over menu follows.
TEST(Menu, ABestTimeNameOfPlaceholdersBecomesAQuestionMark)
{
    struct row_s {
        int level, flags;
        const char *typed, *name;
        int new_level, menu_after;
    } rows[] = {
        {5, 0, "___", "  ?", -1, MENU_TRIAL_OVER},
        {5, LEVEL_GOLD, "A__", "A  ", 37, MENU_TIME_NAME},
        // A level outside the table has no time entry: the page still ends.
        {36, 0, "___", nullptr, -1, MENU_TRIAL_OVER},
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        SCOPED_TRACE(r.typed);
        Level = r.level;
        newleveltime_slot = 1;
        new_lev_flags = r.flags;
        // Four bytes are three letters and the terminator. The entry of level 5 is filled in even
        // when level 36 is played, which has no entry of its own and so no name to check.
        memcpy(Game.level[5].time[1].name, r.typed, 4);
        f.open(MENU_TIME_NAME);
        // Row 4 ends this page, since the record's language is 0 and the grid then stops there.
        Cursor.y = 4;
        f.tick(X);
        if (r.name) {
            EXPECT_STREQ(Game.level[5].time[1].name, r.name);
        }
        EXPECT_EQ(new_level, r.new_level);
        EXPECT_EQ(Cursor.menu, r.menu_after);
        EXPECT_EQ(f.sounds(), std::vector<int>{MENU_SFX_CONFIRM});
    }
}

// The exit is acted on at once (sound, hub, tumble), but the menu closes only after a wait of one
// second, 60 ticks at the fixture's 60 Hz.
TEST(Menu, LeavingTheSavePointTakesASecondWithoutInput)
{
    menu_fixture_s f;
    // Static, so that pos_START does not point at a dead local if an ASSERT returns from the test
    // early.
    static kavec_s start = {1.0f, 2.0f, 3.0f};
    pos_START = &start;
    Hub = 2;
    f.open(MENU_SAVE_POINT, 3);
    f.tick(X);
    EXPECT_EQ(f.sounds(), std::vector<int>{MENU_SFX_BACK});
    EXPECT_EQ(Hub, -1);
    EXPECT_EQ(tumble_action, -1);
    // The press above starts the wait. These 59 ticks must leave the menu open however often the
    // cross is pressed, and the tick after the loop closes it.
    for (int i = 1; i < 60; i++) {
        f.tick(X);
        ASSERT_EQ(Cursor.menu, MENU_SAVE_POINT) << i;
    }
    f.tick(X);
    EXPECT_EQ(Cursor.menu, MENU_NONE);
    EXPECT_EQ(Cursor.waited, 1);
    pos_START = nullptr;
}

// A page writes or reads SaveSlot itself, hands the job to the save service and shows a result
// page until saves_shown is set. The doubles here only count the jobs and note the last slot.
TEST(Menu, SavePagesQueueSlotJobsAndWaitForTheirResult)
{
    menu_fixture_s f;
    Game.lives = 7;
    // A cleared slot has empty at 0 and so counts as full; of the four, only slot 2 is marked
    // empty below.
    for (game_s &s : SaveSlot)
        s = game_s{};
    SaveSlot[2].empty = 1;
    SaveSlot[3].lives = 9;

    // Save into row 0, column 1.
    f.open(MENU_SAVE_GRID, 0);
    Cursor.x = 1;
    f.go(X);
    // The slot is row * 2 + column: row 0, column 1 is slot 1, and row 1 holds slots 2 and 3.
    EXPECT_EQ(game, &SaveSlot[1]);
    EXPECT_EQ(Cursor.menu, MENU_SAVE_CONFIRM);
    EXPECT_EQ(Cursor.y, 1); // on "NO"
    f.go(UP);
    f.go(X);
    // The record is copied into the slot before the write is queued for that same slot, so the
    // lives set at the top show up here.
    EXPECT_EQ(SaveSlot[1].lives, 7);
    EXPECT_EQ(om_test_services.save_writes, 1);
    EXPECT_EQ(om_test_services.last_save_row, &SaveSlot[1]);
    EXPECT_EQ(Cursor.menu, MENU_SAVED);
    f.go(0);
    EXPECT_EQ(Cursor.menu, MENU_SAVED); // the result is still on screen
    om_test_services.saves_shown = true;
    f.tick(0);
    EXPECT_EQ(Cursor.menu, MENU_SAVE_POINT);
    EXPECT_EQ(Cursor.y, 3);

    // Loading an empty row is refused; a full one replaces the record.
    om_test_services.saves_shown = false;
    f.open(MENU_LOAD_GRID, 1);
    f.go(X);
    EXPECT_EQ(Cursor.menu, MENU_LOAD_GRID);
    EXPECT_EQ(f.sounds(), std::vector<int>{MENU_SFX_REFUSED});
    Cursor.x = 1;
    f.go(X);
    ASSERT_EQ(Cursor.menu, MENU_LOAD_CONFIRM);
    Cursor.y = 0;
    f.go(X);
    EXPECT_EQ(Game.lives, 9);
    // The lives counter shown in play is separate from the record and has to be brought in line
    // after a load.
    EXPECT_EQ(plr_lives.value, 9);
    EXPECT_EQ(om_test_services.saves_loaded, 1);
    EXPECT_EQ(Cursor.menu, MENU_LOADED);
    om_test_services.saves_shown = true;
    f.tick(0);
    EXPECT_EQ(Cursor.menu, MENU_NONE);

    // Delete asks first; "NO" goes back to the grid.
    om_test_services.saves_shown = false;
    f.open(MENU_DELETE_GRID, 1);
    Cursor.x = 1;
    f.go(X);
    // The confirm page opens on "NO", so a second cross without moving declines the delete.
    f.go(X);
    EXPECT_EQ(Cursor.menu, MENU_DELETE_GRID);
    EXPECT_EQ(om_test_services.save_removes, 0);
    // The grid remembers its cell, so this reopens the question for slot 3; row 0 is then "YES".
    f.go(X);
    Cursor.y = 0;
    f.go(X);
    EXPECT_EQ(om_test_services.save_removes, 1);
    EXPECT_EQ(om_test_services.last_save_row, &SaveSlot[3]);
    EXPECT_EQ(Cursor.menu, MENU_DELETED);

    // The grid's last row goes back to the save point on the page's row.
    NewMenu(&Cursor, MENU_DELETE_GRID, 2, -1);
    // Serves the first tick of the page, so that the cross on row 2 counts.
    f.tick(0);
    f.go(X);
    EXPECT_EQ(Cursor.menu, MENU_SAVE_POINT);
    EXPECT_EQ(Cursor.y, 2);
}

// The same steps as on the doubles, but with the real save code writing into a test folder.
TEST(Menu, SavingFromTheMenuStoresTheRecordInASaveFile)
{
    menu_fixture_s f;
    // This must come after the fixture, whose constructor puts the doubles in.
    om_test_services_real_saves();
    std::string dir = om_test_folder("test_menu", "save");
    om_saves_init(dir.c_str());
    om_saves_show(0);
    om_test_game((uint8_t *)&Game, "MENU", 6);
    f.open(MENU_SAVE_GRID, 0);
    f.go(X);
    ASSERT_EQ(Cursor.menu, MENU_SAVE_CONFIRM);
    Cursor.y = 0;
    f.go(X);
    ASSERT_EQ(Cursor.menu, MENU_SAVED);
    om_saves_finish(); // the job done
    EXPECT_TRUE(om_saves_ok());
    int ticks = 0;
    // The 200 ticks keep a result page that does not close from hanging the test.
    while (Cursor.menu == MENU_SAVED && ticks < 200) {
        f.tick(0);
        ticks++;
    }
    EXPECT_EQ(Cursor.menu, MENU_SAVE_POINT);
    EXPECT_GT(ticks, 1); // the result stays up for its hold time
    // The first slot is number 0 in the table but 001 in the file name.
    EXPECT_TRUE(om_test_exists(dir + "save001.toml"));
    om_autosave_finish();
    om_save_worker_shutdown();
}

// Action 34 is the one that waits for an answer. "Continue" on row 0 goes to the hub with 4 lives,
// "quit" on row 1 goes to the title with the lives untouched, and under any other action, such as
// 51, the press is ignored.
TEST(Menu, GameOverAnswersWithoutTheVillainsModelAtOnce)
{
    struct row_s {
        int action, row;
        int new_level, lives, sound;
    } rows[] = {
        {34, 0, 37, 4, 54},
        {34, 1, 35, 1, 60},
        {51, 0, -1, 1, -1}, // not waiting for the answer yet
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        Level = 38;
        Game.lives = 1;
        TempAnim.action = (int16_t)r.action;
        f.open(MENU_GAMEOVER, r.row);
        f.tick(X);
        EXPECT_EQ(new_level, r.new_level);
        EXPECT_EQ(Game.lives, r.lives);
        EXPECT_EQ(f.sounds(), r.sound < 0 ? std::vector<int>{} : std::vector<int>{r.sound});
    }
    // Each answer's reactions are used in turn.
    menu_fixture_s f;
    TempAnim.action = 34;
    // The two answers keep separate counters into the same table. Starting at 0 and 6, the
    // continues use 0, 1 and then 0 again, while the quits use 6 and then start over at 2.
    zeltor_continue_i = 0;
    zeltor_quit_i = 6;
    std::vector<int> seen;
    for (int row : {0, 0, 0, 1, 1}) {
        // Each answer asks for a level, and no menu is served while a change is asked, so the
        // request is withdrawn before the next round.
        new_level = -1;
        f.open(MENU_GAMEOVER, row);
        f.tick(X);
        seen.push_back(zeltor_gameover_i);
        EXPECT_EQ(tempanim_nextaction, zeltor_gameover_tab[zeltor_gameover_i][0]);
        // Menu -1 closes the game-over menu, so that the next round opens it afresh.
        NewMenu(&Cursor, -1, -1, -1);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 6, 2}));
    // The fixture does not reset TempAnim, so it is put back for the tests that follow.
    TempAnim.action = 0;
}

TEST(Menu, TheAttractDemoStartsFromAnIdleTitleOnlyAt50Hz)
{
    for (int hz : {60, 50}) {
        menu_fixture_s f;
        // Set after the fixture, which sets 60; its destructor brings the earlier rate back.
        om_hz = hz;
        Level = 35;
        Demo = 0;
        i_demolevel = 3;
        f.open(MENU_TITLE);
        int ticks = 0;
        // The limit of 3000 ticks is 50 seconds at 60 Hz, well past the 30 seconds after which the
        // demo starts at 50 Hz.
        while (new_level == -1 && ticks < 3000) {
            f.tick(0);
            ticks++;
        }
        SCOPED_TRACE(hz);
        if (hz == 60) {
            EXPECT_EQ(new_level, -1);
            EXPECT_EQ(Demo, 0);
        } else {
            // Together with the tick served by open() this makes 1500, which is 30 seconds at 50
            // Hz.
            EXPECT_EQ(ticks, 1499);
            EXPECT_EQ(new_level, 32);
            EXPECT_EQ(Demo, 1);
            // The demo index was 3, the last one, so it starts over at 0 after its level, 32, has
            // been asked for.
            EXPECT_EQ(i_demolevel, 0);
        }
    }
}

TEST(Menu, AnItemMessageTakesNoInputForItsWait)
{
    menu_fixture_s f;
    NewMenu(&Cursor, MENU_ITEM, -1, -1);
    // 180 ticks are three seconds at 60 Hz. The cross is pressed throughout and closes the message
    // on tick 181.
    EXPECT_EQ(Cursor.input_wait, 180);
    for (int i = 0; i < 180; i++)
        f.tick(X);
    EXPECT_EQ(Cursor.menu, MENU_ITEM);
    f.tick(X);
    EXPECT_EQ(Cursor.menu, MENU_NONE);
}

TEST(Menu, UnstoredOptionsSurviveAVisitToTheirSubPages)
{
    // The copies are taken from the record when the options open from the
    // pause only: coming back from a sub-page keeps what is not stored yet.
    for (int sub : {1, 2, 3}) {
        menu_fixture_s f;
        SCOPED_TRACE(sub);
        Game.vibration = 1;
        Game.language = 3;
        f.open(MENU_PAUSE, 1);
        f.go(X);
        ASSERT_EQ(Cursor.menu, MENU_OPTIONS);
        // Rows of the options: 0 vibration, 1 sound, 2 screen, 3 language, which is why the loop
        // value serves as the row of the sub-page.
        Cursor.y = 0;
        f.go(X); // vibration off in the copy
        EXPECT_EQ(temp_vibration, 0);
        Cursor.y = (int8_t)sub;
        f.go(X);
        if (sub == 3) {
            // The language page opens on the current language.
            ASSERT_EQ(Cursor.menu, MENU_LANGUAGE);
            EXPECT_EQ(Cursor.y, 3);
        }
        f.go(T);
        ASSERT_EQ(Cursor.menu, MENU_OPTIONS);
        Cursor.y = Cursor.y_max;
        f.go(X);
        EXPECT_EQ(Cursor.menu, MENU_PAUSE);
        // Had the copies been taken again on the way back from the sub-page, vibration would be 1
        // here.
        EXPECT_EQ(Game.vibration, 0);
    }
    // The language page's row is the language chosen.
    menu_fixture_s f;
    f.open(MENU_LANGUAGE, 2);
    f.tick(DOWN);
    // Drops the sound of the move from row 2 to 3, leaving just what the choice itself causes.
    world_calls.clear();
    f.tick(X);
    EXPECT_EQ(world_calls, (std::vector<std::string>{"NewLanguage 3", "GameSfx 54"}));
    EXPECT_EQ(Cursor.menu, MENU_OPTIONS);
}

// The three restarts share the resets of checkpoint, bonus, death route and gem path and ask for
// the current mode; the one from the pause menu also sets LivesLost to 0.
TEST(Menu, RestartsClearTheCheckpointAndOnlyThePausesKeepsNoLostLives)
{
    struct row_s {
        const char *name;
        int menu, row, lives_lost;
    } rows[] = {
        {"pause: restart trial", MENU_PAUSE, 3, 0},
        {"trial over: restart", MENU_TRIAL_OVER, 0, 5},
        {"race over: restart", MENU_RACE_OVER, 0, 5},
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        SCOPED_TRACE(r.name);
        TimeTrial = 1;
        GameMode = 3;
        LivesLost = 5;
        cp_iRAIL = 2;
        cp_iALONG = 7;
        Bonus = 1;
        // The death route and the gem path are reset with it.
        Death = death_begun = 2;
        GemPath = gempath_begun = 3;
        f.open(r.menu, r.row);
        f.tick(X);
        EXPECT_EQ(new_mode, 3);
        EXPECT_EQ(cp_iRAIL, -1);
        EXPECT_EQ(cp_iALONG, -1);
        EXPECT_EQ(Bonus, 0);
        EXPECT_EQ(LivesLost, r.lives_lost);
        EXPECT_EQ(Death, 0);
        EXPECT_EQ(death_begun, 0);
        EXPECT_EQ(GemPath, 0);
        EXPECT_EQ(gempath_begun, 0);
        // The whole list is compared, so a restart that called any other double would fail here.
        EXPECT_EQ(world_calls, (std::vector<std::string>{"GameSfx 54"}));
    }
    // The last rows leave it at 5, and the fixture does not reset it.
    LivesLost = 0;
}

// Both ways out must put the player at pos_START and clear the hub, last level, last hub and
// tumble state. Each of these is first given another value, so that a reset left out shows.
TEST(Menu, LeavingTheSavePagesPutsThePlayerBackAtTheStart)
{
    struct row_s {
        const char *name;
        int menu, row;
        // Sets saves_shown: the loaded page stays up until its result has been shown, while the
        // save point's exit does not depend on it.
        bool shown;
    } rows[] = {
        {"save point: exit", MENU_SAVE_POINT, 3, false},
        {"game loaded", MENU_LOADED, 0, true},
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        SCOPED_TRACE(r.name);
        static creature_s plr;
        plr = creature_s{};
        static kavec_s start = {1.0f, 2.0f, 3.0f};
        creature_s *was = player;
        player = &plr;
        pos_START = &start;
        Hub = 2;
        last_level = 12;
        last_hub = 1;
        tumble_action = 3;
        tumble_duration = tumble_time = 1.5f;
        om_test_services.saves_shown = r.shown;
        f.open(r.menu, r.row);
        f.tick(X);
        // No second is waited here: the player is moved as the exit is chosen, not when the menu
        // closes.
        EXPECT_EQ(plr.obj.pos.x, 1.0f);
        EXPECT_EQ(plr.obj.pos.y, 2.0f);
        EXPECT_EQ(plr.obj.pos.z, 3.0f);
        EXPECT_EQ(Hub, -1);
        EXPECT_EQ(last_level, -1);
        EXPECT_EQ(last_hub, -1);
        EXPECT_EQ(tumble_action, -1);
        EXPECT_EQ(tumble_duration, 0.0f);
        EXPECT_EQ(tumble_time, 0.0f);
        // player and pos_START are globals beyond the fixture's reach; player is put back, and
        // pos_START is cleared.
        player = was;
        pos_START = nullptr;
    }
}

// Closing the message on level 22 or 24 sets boss_dead to 2; level 23, between them, shows that it
// is not a range.
TEST(Menu, TheItemMessageEndsTheBossOnTheBossLevels)
{
    struct row_s {
        int level, boss_dead;
    } rows[] = {{22, 2}, {24, 2}, {23, 0}};
    for (const row_s &r : rows) {
        menu_fixture_s f;
        Level = r.level;
        boss_dead = 0;
        NewMenu(&Cursor, MENU_ITEM, -1, -1);
        Cursor.input_wait = 0;
        // Serves the tick that ignores select, so the cross after it closes the message.
        f.tick(0);
        f.tick(X);
        EXPECT_EQ(Cursor.menu, MENU_NONE);
        EXPECT_EQ(boss_dead, r.boss_dead) << r.level;
    }
    boss_dead = 0;
}

// Six answers over the five reactions 2 to 6, so the sixth must be the first one again.
TEST(Menu, QuitReactionsGoRoundAllFive)
{
    menu_fixture_s f;
    TempAnim.action = 34;
    zeltor_quit_i = 2;
    std::vector<int> seen;
    for (int i = 0; i < 6; i++) {
        new_level = -1;
        f.open(MENU_GAMEOVER, 1);
        f.tick(X);
        seen.push_back(zeltor_gameover_i);
        NewMenu(&Cursor, -1, -1, -1);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 5, 6, 2}));
    TempAnim.action = 0;
}

// The generator of the quick random numbers, to pick seeds for the cases.
int next_draw(int32_t *seed)
{
    *seed = (int32_t)(((uint32_t)*seed * 9421u + 1u) & 0xFFFFu);
    // The new seed is itself the number drawn, 0 to 65535: seed 1 gives 1 * 9421 + 1 = 9422.
    // Shifted right by 14 it gives 0 to 3.
    return *seed;
}

TEST(Menu, TheSoundOptionsPlayASampleNowAndThen)
{
    // A seed whose next draw lets a sample play; the draws after it pick
    // the sample (the third of the four, so that no other order of the
    // table or of the draws gives it) and, with surround on, the angle
    // around the camera.
    KaTrigInit();
    int32_t seed = 0;
    // The || runs left to right, so the three calls are three draws in a row. The first must be at
    // most 4095 (a chance of 1 in 16), the second must fall in quarter 2, and the third must not,
    // so that reading the wrong draw picks another sample. A seed of 0 means none was found.
    for (int32_t s = 1; s < 65536 && !seed; s++) {
        int32_t t = s;
        if (next_draw(&t) > 4095 || (next_draw(&t) >> 14) != 2 || (next_draw(&t) >> 14) == 2)
            continue;
        seed = s;
    }
    ASSERT_NE(seed, 0);
    static const int samples[4] = {37, 25, 19, 44};
    int32_t t = seed;
    next_draw(&t);
    // The draws of the test are repeated in the order the menu must make them: chance, sample,
    // angle. Quarter 2 makes the sample 19.
    int sample = samples[next_draw(&t) >> 14];
    int angle = next_draw(&t);
    kacamera_s cam = {};
    // Elements 12 to 14 of the matrix are the camera's position, the centre of the circle the
    // sample is placed on.
    cam.mtx.m[12] = 10.0f;
    cam.mtx.m[13] = 1.0f;
    cam.mtx.m[14] = -4.0f;
    struct row_s {
        const char *name;
        int row, surround;
        bool placed;
        int volume;
    } rows[] = {
        {"effects volume", 1, 0, false, 70},
        {"surround off", 0, 0, false, -1},
        {"surround on", 0, 1, true, 70},
    };
    for (const row_s &r : rows) {
        menu_fixture_s f;
        SCOPED_TRACE(r.name);
        kacamera_s *was = pKaCam;
        pKaCam = &cam;
        // This distance is the radius of that circle, hence the 8 in the positions expected below.
        kasound_fade_start = 8.0f;
        Game.surround = (uint8_t)r.surround;
        Game.sfx_volume = 70;
        // Not open(), whose own tick would draw from the seed and then clear the recorded calls.
        NewMenu(&Cursor, MENU_SOUND, r.row, -1);
        // The -1 marks the volume as not set: with surround off the sample plays without touching
        // it, while the other two rows must set it to the record's 70.
        gamesfx_volume = -1;
        qseed = seed;
        f.tick(0);
        EXPECT_EQ(world_calls, (std::vector<std::string>{"GameSfx " + std::to_string(sample)}));
        EXPECT_EQ(gamesfx_volume, r.volume);
        EXPECT_EQ(world_sfx_placed, r.placed);
        if (r.placed) {
            // The sine goes to x and the cosine to z, with the height left at the camera's.
            EXPECT_NEAR(world_sfx_at.x, 10.0f + 8.0f * KaSin(angle), 1e-5);
            EXPECT_NEAR(world_sfx_at.y, 1.0f, 1e-6);
            EXPECT_NEAR(world_sfx_at.z, -4.0f + 8.0f * KaCos(angle), 1e-5);
        }
        // A draw just above the chance plays nothing.
        world_calls.clear();
        for (int32_t s = 1; s < 65536; s++) {
            int32_t probe = s;
            // 4096 is the first draw above the limit of 4095. The multiplier is odd, so each draw
            // comes from exactly one seed, and the search does find it.
            if (next_draw(&probe) == 4096) {
                qseed = s;
                break;
            }
        }
        f.tick(0);
        EXPECT_TRUE(world_calls.empty());
        pKaCam = was;
        gamesfx_volume = -1;
    }
}

// The debug menu's items, each from its row of menu 9: what it asks of the
// main loop, the switches it flips, the units it resets, and the menu it
// leaves open. None plays a sound of its own.
TEST(Menu, DebugItemsDoWhatTheySayWithoutASound)
{
    // moves is the answer of the checkpoint double: 1 when there was a checkpoint to go to, and
    // only then may the item ask for a restart.
    struct row_s {
        const char *name;
        int row, moves;
        int new_mode, menu_after;
        const char *calls; // the doubles' calls, in order
    } rows[] = {
        {"restart level", 0, 0, 2, MENU_DEBUG, ""},
        {"reset level", 1, 0, -1, MENU_NONE,
         "ResetCrates ResetChases ResetPlayerEvents ResetGates ResetRings ResetAI "
         "ResetBug ResetProjectiles ResumeGameAudio"},
        {"goto level", 2, 0, -1, MENU_LEVELS, ""},
        {"invincibility", 3, 0, -1, MENU_DEBUG, "ResetAI"},
        {"next checkpoint, moved", 4, 1, 2, MENU_DEBUG, "GotoCheckpoint 0"},
        {"last checkpoint, moved", 5, 1, 2, MENU_DEBUG, "GotoCheckpoint 1"},
        {"next checkpoint, nowhere to go", 4, 0, -1, MENU_DEBUG, "GotoCheckpoint 0"},
        {"open game", 6, 0, -1, MENU_PAUSE, ""},
        {"lift player", 7, 0, -1, MENU_DEBUG, ""},
        {"player coordinate", 8, 0, -1, MENU_DEBUG, ""},
        {"extra moves", 9, 0, -1, MENU_DEBUG, ""},
        {"reset game", 10, 0, -1, MENU_PAUSE, "NewLanguage 0"},
    };
    creature_s body{};
    // The fixture's level (5) is behind door 2 of hub 3.
    int8_t saved_hubs[HUBS][12];
    // The table is emptied with -1 in each byte, so the level can be found behind one door only;
    // it is copied back after the loop.
    memcpy(saved_hubs, HData, sizeof saved_hubs);
    memset(HData, -1, sizeof saved_hubs);
    HData[3][2] = 5;
    for (const row_s &r : rows) {
        menu_fixture_s f;
        SCOPED_TRACE(r.name);
        creature_s *was = player;
        player = &body;
        GameMode = 2;
        // The values set from here on differ from what the items reset them to, so a reset in the
        // wrong row shows as well as one left out.
        LivesLost = LostLife = 3;
        plr_items = 5;
        plr_crystal.value = plr_crategem.value = plr_bonusgem.value = 1;
        Hub = -1;
        Paused = 30;
        pause_dir = 1;
        InvincibilityCHEAT = LIFTPLAYER = ShowPlayerCoordinate = ExtraMoves = 0;
        world_checkpoint_moves = r.moves;
        Game.name[0] = 'Q';
        // An extra-life crate collected earlier, become a question mark.
        Crate[0].type[0] = 2;
        // The crate is stored as type 2, which raises the count to 1, and is then changed to 5.
        // Only "reset level" may restore the 2 and empty the list.
        i_cratetypedata = 0;
        SaveCrateTypeData(&Crate[0]);
        Crate[0].type[0] = 5;
        f.open(MENU_DEBUG, r.row);
        f.tick(X);
        std::string calls;
        // rfind with position 0 returns 0 when the text starts with the prefix, so a call is kept
        // when both results are non-zero: the ResetAnimPacket and ResetLights calls are left out
        // of the comparison.
        for (const std::string &c : world_calls)
            if (c.rfind("ResetAnimPacket", 0) && c.rfind("ResetLights", 0))
                calls += (calls.empty() ? "" : " ") + c;
        EXPECT_EQ(calls, r.calls);
        EXPECT_EQ(Crate[0].type[0], r.row == 1 ? 2 : 5) << "a reset gives the extra life back";
        EXPECT_EQ(i_cratetypedata, r.row == 1 ? 0 : 1);
        EXPECT_EQ(new_mode, r.new_mode);
        EXPECT_EQ(Cursor.menu, r.menu_after);
        EXPECT_EQ(InvincibilityCHEAT, r.row == 3);
        EXPECT_EQ(LIFTPLAYER, r.row == 7);
        EXPECT_EQ(ShowPlayerCoordinate, r.row == 8);
        EXPECT_EQ(ExtraMoves, r.row == 9);
        // Both the restart and the reset clear the lives lost, but the items and the visit's
        // crystal and gems go with the restart alone.
        bool cleared = r.row == 0 || r.row == 1;
        EXPECT_EQ(LivesLost, cleared ? 0 : 3);
        EXPECT_EQ(plr_items, r.row == 0 ? 0 : 5);
        for (const panelcount_s *item : {&plr_crystal, &plr_crategem, &plr_bonusgem})
            EXPECT_EQ(item->value, r.row == 0 ? 0 : 1) << "the visit's items go with a restart only";
        EXPECT_EQ(Hub, r.row == 10 ? 3 : -1) << "a reset game finds the level's hub";
        EXPECT_EQ(Paused, r.row == 1 ? 0 : 30);
        EXPECT_EQ(pause_dir, r.row == 1 ? 0 : 1);
        EXPECT_EQ(Game.powerbits, r.row == 6 ? 0xFF : 0);
        EXPECT_EQ(Game.name[0], r.row == 10 ? game_default_name[0] : 'Q') << "a reset game is a new game";
        player = was;
        InvincibilityCHEAT = LIFTPLAYER = ShowPlayerCoordinate = ExtraMoves = 0;
        LivesLost = LostLife = 0;
        Paused = pause_dir = 0;
    }
    memcpy(HData, saved_hubs, sizeof saved_hubs);
    // The reset-game row, the last, left it at 3.
    Hub = -1;
    // Back returns to the pause menu, silently.
    menu_fixture_s f;
    f.open(MENU_DEBUG, 4);
    f.tick(T);
    EXPECT_EQ(Cursor.menu, MENU_PAUSE);
    EXPECT_EQ(f.sounds(), std::vector<int>{});
}

// A forced restart serves the debug menu's first item whatever is open: the
// level restarts in its mode, once.
TEST(Menu, AForcedRestartRestartsTheLevelOnce)
{
    menu_fixture_s f;
    GameMode = 3;
    fadeval = 255; // not served otherwise
    ForceRestart = 1;
    // No menu was opened: the forced restart itself brings up the debug menu, and the flag is
    // cleared in the same tick.
    f.tick(0);
    EXPECT_EQ(ForceRestart, 0);
    EXPECT_EQ(Cursor.menu, MENU_DEBUG);
    EXPECT_EQ(new_mode, 3);
    // Put back by hand to see whether a second tick asks again; without this the first request
    // would still be standing.
    new_mode = -1;
    f.tick(0);
    EXPECT_EQ(new_mode, -1);
}

// The fog menu edits the current level row while left or right is held:
// each value within its range, the draw distance pulling the fog's
// distances and the camera's far plane in with it.
TEST(Menu, TheFogMenuEditsTheLevelRowWithinItsRanges)
{
    // The rows of the menu are 0 draw distance, 1 fog near, 2 fog far, 3 to 6 the fog colour with
    // its opacity, and 7 to 10 the haze with its wobble. A tick changes the draw distance by 1:
    // from 42, three ticks give 39, and fog far at 90 and fog near at 40 are both pulled down to
    // 39.
    struct row_s {
        const char *name;
        int row, held, ticks;
        int start, far_clip; // the draw distance before and after
        float fog_near, fog_far;
        int colour[4], haze[4];
    } rows[] = {
        {"draw distance down pulls fog far and near in", 0, LEFT, 3, 42, 39, 39, 39, {200, 10, 0, 120}, {255, 1, 2, 3}},
        {"draw distance stops at 1000", 0, RIGHT, 5, 998, 1000, 40, 90, {200, 10, 0, 120}, {255, 1, 2, 3}},
        {"fog near stops below fog far", 1, RIGHT, 60, 100, 100, 90, 90, {200, 10, 0, 120}, {255, 1, 2, 3}},
        {"fog near stops at 1", 1, LEFT, 60, 100, 100, 1, 90, {200, 10, 0, 120}, {255, 1, 2, 3}},
        {"fog far stops at the draw distance", 2, RIGHT, 20, 100, 100, 40, 100, {200, 10, 0, 120}, {255, 1, 2, 3}},
        {"fog far stops at fog near", 2, LEFT, 80, 100, 100, 40, 40, {200, 10, 0, 120}, {255, 1, 2, 3}},
        {"red up", 3, RIGHT, 2, 100, 100, 40, 90, {202, 10, 0, 120}, {255, 1, 2, 3}},
        {"blue stops at 0", 5, LEFT, 2, 100, 100, 40, 90, {200, 10, 0, 120}, {255, 1, 2, 3}},
        {"opacity stops at 127", 6, RIGHT, 20, 100, 100, 40, 90, {200, 10, 0, 127}, {255, 1, 2, 3}},
        {"haze red stops at 255", 7, RIGHT, 2, 100, 100, 40, 90, {200, 10, 0, 120}, {255, 1, 2, 3}},
        {"wobble down", 10, LEFT, 2, 100, 100, 40, 90, {200, 10, 0, 120}, {255, 1, 2, 1}},
        {"nothing held", 0, 0, 3, 100, 100, 40, 90, {200, 10, 0, 120}, {255, 1, 2, 3}},
    };
    kacamera_s cam{};
    kacamera_s *was_cam = pKaCam;
    ldata_s *was_row = LDATA;
    for (const row_s &r : rows) {
        menu_fixture_s f;
        SCOPED_TRACE(r.name);
        pKaCam = &cam;
        // A value no row leads to, so that an unwanted write shows: the far plane may change only
        // when the draw distance is edited.
        cam.farclip = 55.0f;
        ldata_s row{};
        row.far_clip = (uint16_t)r.start;
        row.fog_near = 40.0f;
        row.fog_far = 90.0f;
        const uint8_t colour[4] = {200, 10, 0, 120}, haze[4] = {255, 1, 2, 3};
        memcpy(row.fog_colour, colour, 4);
        memcpy(row.haze, haze, 4);
        // LDATA points at a local of this round, so the earlier row has to be put back once the
        // loop is over.
        LDATA = &row;
        f.open(MENU_FOG, r.row);
        for (int i = 0; i < r.ticks; i++)
            f.tick(0, r.held);
        EXPECT_EQ(row.far_clip, r.far_clip);
        EXPECT_EQ(row.fog_near, r.fog_near);
        EXPECT_EQ(row.fog_far, r.fog_far);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(row.fog_colour[i], r.colour[i]) << i;
            EXPECT_EQ(row.haze[i], r.haze[i]) << i;
        }
        EXPECT_EQ(cam.farclip, r.row == 0 && r.held ? (float)r.far_clip : 55.0f);
    }
    pKaCam = was_cam;
    LDATA = was_row;
    // The draw distance stops at 10 too; back returns to the debug menu.
    menu_fixture_s f;
    ldata_s row{};
    row.far_clip = 12;
    LDATA = &row;
    f.open(MENU_FOG, 0);
    for (int i = 0; i < 5; i++)
        f.tick(0, LEFT);
    // Five steps down from 12 would give 7; the limit holds it at 10.
    EXPECT_EQ(row.far_clip, 10);
    f.tick(T);
    EXPECT_EQ(Cursor.menu, MENU_DEBUG);
    LDATA = was_row;
}

// The level grid goes to the level behind the chosen door, in its hub; an
// empty door does nothing. The movie list plays its movie on the way to
// the hub.
TEST(Menu, TheSelectPagesGoToTheirLevelOrMovie)
{
    int8_t saved[HUBS][12];
    memcpy(saved, HData, sizeof saved);
    // The table is indexed by hub and then door, which on the page are column and row: two moves
    // right on row 3 lead to hub 2, door 3, and so to level 14.
    HData[2][3] = 14;
    HData[4][1] = -1;
    {
        menu_fixture_s f;
        f.open(MENU_LEVELS, 3);
        f.tick(RIGHT);
        f.tick(RIGHT);
        f.tick(X);
        EXPECT_EQ(new_level, 14);
        EXPECT_EQ(Hub, 2);
    }
    {
        menu_fixture_s f;
        Hub = -1;
        f.open(MENU_LEVELS, 1);
        // Column 4, row 1 is the door emptied above, so neither a level nor a hub may be set.
        Cursor.x = 4;
        f.tick(X);
        EXPECT_EQ(new_level, -1);
        EXPECT_EQ(Hub, -1);
        f.tick(T);
        EXPECT_EQ(Cursor.menu, MENU_DEBUG);
    }
    memcpy(HData, saved, sizeof saved);
    for (int movie : {0, 3}) {
        menu_fixture_s f;
        SCOPED_TRACE(movie);
        // Movie 0 must clear this again, while any other movie, here 3, leaves it at 1.
        logos_played = 1;
        f.open(MENU_MOVIES, movie);
        f.tick(X);
        EXPECT_EQ(cutmovie, movie);
        EXPECT_EQ(logos_played, movie == 0 ? 0 : 1);
        EXPECT_EQ(new_level, LID_HUB);
        EXPECT_EQ(Cursor.menu, MENU_NONE);
    }
    cutmovie = -1;
    menu_fixture_s f;
    f.open(MENU_MEMORY);
    f.tick(T);
    EXPECT_EQ(Cursor.menu, MENU_DEBUG);
}

} // namespace
