// The menu engine: opening and closing menus, each menu's grid, and one
// tick of menu input that does what the selected item says — options,
// saves and loads, and the level and mode changes it asks the main loop for.
#include "game/mask.h"
#include "game/menu.h"

#include "game/ai.h"
#include "game/bug.h"
#include "game/chase.h"
#include "game/crate.h"
#include "game/cut.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/panel.h"
#include "game/sfx.h"
#include "game/text.h"
#include "game/timer.h"
#include "game/vehicle.h"
#include "gamelib/edobj.h"
#include "kamath/katrig.h"
#include "ka3d/kacamera.h"
#include "kaps2/ps2ctl.h"
#include "kaps2/ps2video.h"
#include "kasound/kasound.h"
#include "port/host/om_hz.h"
#include "port/host/om_services.h"
#include "port/saves/om_savegame.h"

#include <string.h>

// Each tick ProcMenu__retail finishes any delayed menu change, asks served whether input may be
// read, moves the cursor over the grid, and passes a tick_s to run_case, which picks the handler
// for the open menu. Handlers switch menus through NewMenu, which takes the new grid bounds from
// GetMenuInfo and restores the remembered cursor place. Level, mode and movie changes are requests
// written to globals such as new_level, and a pending one holds menu input back unless cut_on is
// set. Option pages edit the temp_ copies, which NewMenu fills from Game and the pages' last rows
// store back.
cursor_s Cursor;

// A letter's index is row * 7 + column, so '_' at row 3, column 5 is 26 and '<' beside it is 27.
// The extra element holds the terminator.
const char NameInputTable[MENU_LETTER_COLUMNS * MENU_LETTER_ROWS + 1] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_<";

uint8_t temp_vibration, temp_surround, temp_sfx_volume, temp_music_volume;
int8_t temp_screen_x, temp_screen_y;
int32_t i_nameinput;
int32_t input_alphabet;
const int32_t DemoLevel[4] = {17, 12, 19, 32};
int32_t i_demolevel;
const int16_t zeltor_gameover_tab[7][2] = {{14, 197}, {15, 199}, {35, 200}, {36, 201},
                                           {37, 202}, {38, 203}, {39, 204}};
int32_t zeltor_continue_i = 0;
int32_t zeltor_quit_i = 2;
// The row of zeltor_gameover_tab picked last; -1 until a choice has been made.
int32_t zeltor_gameover_i = -1;
int32_t ForceRestart;
int32_t LIFTPLAYER;
int32_t ShowPlayerCoordinate;
int32_t ExtraMoves;

namespace {

enum {
    PAD_DIRECTIONS = KAPAD_UP | KAPAD_RIGHT | KAPAD_DOWN | KAPAD_LEFT,
    // Letters without the terminator, which NewMenu writes at Game.name[8].
    NAME_LETTERS = 8,
    TIME_LETTERS = 3,
    // The game-over villain waits in this action for the choice.
    ZELTOR_WAITING = 34,
    ZELTOR_ID = 2,
    CONTINUE_LIVES = 4,
    VOICE_STREAM = 4,
    SFX_CHANNEL_VOICE = 4,
};

// Tick counts come in pairs, such as 30 and 25 or 180 and 150, which last equally long at 60 and
// 50 ticks a second. Any rate other than 60 takes the second number.
bool at60(void) { return om_hz == 60; }
int fade_step(void) { return at60() ? 8 : 10; }
// The pause has slid fully in.
int pause_full(void) { return at60() ? 30 : 25; }
// A share of n (0..n-1) of one quick random draw.
int qshare(int n) { return (qrand() * n) >> 16; }
bool double_byte(void) { return Game.language == MENU_LANGUAGE_DOUBLE; }

// Padded with blanks to exactly eight letters, so copying NAME_LETTERS bytes fills the whole name
// and leaves the terminator after it alone.
const char default_name[] = "TARKO   ";

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Puts the player back on the save point's level as it was entered.
void put_back_player(void)
{
    tumble_action = -1;
    tumble_duration = tumble_time = 0.0f;
    last_level = last_hub = Hub = -1;
    // Without a player or a start position the state above is still reset and just the move is
    // skipped.
    if (player && pos_START)
        player->obj.pos = *pos_START;
}

// Asks for the current mode again through new_mode rather than restarting anything at once.
// LivesLost is left alone, so callers that want it cleared do that themselves.
void restart(void)
{
    new_mode = GameMode;
    cp_iRAIL = cp_iALONG = -1;
    Bonus = 0;
    ResetDeath();
    ResetGemPath();
}

// The name being entered on the name pages: the game's own name, or the
// time entry's three letters of the level just finished; null when the
// level or entry has no name (a level outside the progress table).
char *entry_name(int menu, int *length)
{
    if (menu == MENU_NAME) {
        *length = NAME_LETTERS;
        return Game.name;
    }
    *length = TIME_LETTERS;
    // Both numbers index arrays below, so each is checked first; callers must handle the null.
    if (Level < 0 || Level >= LID_PROGRESS || newleveltime_slot < 0 || newleveltime_slot >= 3)
        return nullptr;
    return Game.level[Level].time[newleveltime_slot].name;
}

// While a name is typed, '_' stands both for a place not yet filled and for a typed space. Stops
// at the terminator or after length letters, whichever comes first.
void spaces_for_placeholders(char *name, int length)
{
    for (int i = 0; i < length && name[i]; i++)
        if (name[i] == '_')
            name[i] = ' ';
}

// Looks at exactly length letters; a terminator among them counts as a letter that is not a space,
// so the answer is then false.
bool all_spaces(const char *name, int length)
{
    for (int i = 0; i < length; i++)
        if (name[i] != ' ')
            return false;
    return true;
}

// True when the character has a model slot, the slot is loaded, and the action number lies in its
// animation table with data behind it. gameover uses this to choose between playing a reaction and
// acting at once.
bool zeltor_has_action(int action)
{
    int slot = CRemap[ZELTOR_ID];
    const CharacterModel *m = slot >= 0 && slot < CMODEL_SLOTS && CModel[slot].obj ? &CModel[slot] : nullptr;
    return m && action >= 0 && action < (int)(sizeof m->anmdata / sizeof m->anmdata[0]) && m->anmdata[action];
}

// One tick's input as the menus see it.
struct input_s {
    // pressed has the buttons newly down this tick, held those that are down now. Stick directions
    // are merged into each when the pad itself gives no direction.
    int pressed, held;
    bool select, back;
};

// What a menu's case wants to play at the end of the tick (-1 none).
struct tick_s {
    cursor_s *c;
    input_s in;
    int sfx;
};

void name_entry(tick_s &t)
{
    cursor_s *c = t.c;
    int length;
    char *name = entry_name(c->menu, &length);
    bool time_entry = c->menu == MENU_TIME_NAME;
    // The name page has one more row, below the end row, that returns to the title. With
    // single-byte letters its rows are 0 to 3 for letters, 4 to end and 5 for the title; the time
    // entry stops at row 4.
    int end_row = time_entry ? c->y_max : c->y_max - 1;
    if (!time_entry && (t.in.back || (t.in.select && c->y == c->y_max))) {
        NewMenu(c, MENU_TITLE, -1, -1);
        t.sfx = MENU_SFX_CONFIRM;
        return;
    }
    if (!t.in.select)
        return;
    // The double-byte grids have three rows between the letters and the end row, one for each
    // alphabet. With end_row 7 these are rows 4 to 6, and row 5 selects alphabet 1.
    if (double_byte() && c->y >= end_row - 3 && c->y < end_row) {
        input_alphabet = c->y - (end_row - 3);
        GetMenuInfo(c);
        t.sfx = MENU_SFX_CONFIRM;
        return;
    }
    if (c->y < MENU_LETTER_ROWS) {
        // A null name takes no letters, nor does the top row of alphabet 2, but the key still
        // sounds.
        if (name && !(double_byte() && input_alphabet == 2 && c->y == 0))
            InputNewLetter(c, name, &i_nameinput, length);
        t.sfx = MENU_SFX_CONFIRM;
        return;
    }
    if (c->y != end_row)
        return;
    t.sfx = MENU_SFX_CONFIRM;
    if (!time_entry) {
        // The placeholders must become spaces before the test below, or a name left untouched as
        // "________" would not count as blank and would miss the default.
        spaces_for_placeholders(Game.name, NAME_LETTERS);
        if (all_spaces(Game.name, NAME_LETTERS))
            memcpy(Game.name, default_name, NAME_LETTERS);
        new_level = LID_HUB;
        // With cutmovie at 0, movie 1 is left in next_cut_movie, the menu closes and a fade
        // starts. Otherwise 1 goes straight into cutmovie.
        if (cutmovie == 0) {
            next_cut_movie = 1;
            NewMenu(c, MENU_NONE, -1, -1);
            fade_rate = fade_step();
        } else {
            cutmovie = 1;
        }
        return;
    }
    if (name) {
        spaces_for_placeholders(name, TIME_LETTERS);
        if (all_spaces(name, TIME_LETTERS))
            memcpy(name, "  ?", TIME_LETTERS);
    }
    // After a level with LEVEL_RELICS set the player goes to the hub; otherwise the next page
    // offers another try or the hub.
    if (new_lev_flags & LEVEL_RELICS)
        new_level = LID_HUB;
    else
        NewMenu(c, MENU_TRIAL_OVER, 0, -1);
}

void title(tick_s &t)
{
    cursor_s *c = t.c;
    if (t.in.select && c->y == 0) {
        NewMenu(c, MENU_NAME, 0, -1);
        t.sfx = MENU_SFX_CONFIRM;
    } else if (t.in.select && c->y == 1) {
        // Loading has no page of its own on the title. It takes the default name for now, asks for
        // the hub and leaves the load grid's id in force_menu.
        memcpy(Game.name, default_name, NAME_LETTERS);
        Game.cutbits |= 1u;
        new_level = LID_HUB;
        force_menu = MENU_LOAD_GRID;
        if (cutmovie == 0)
            fade_rate = fade_step();
        // The language steps between 0 and 5 without wrapping and takes effect at once. At either
        // end the value stays put but the sound still plays. Right wins if both directions come in
        // one tick.
        t.sfx = MENU_SFX_CONFIRM;
    } else if (c->y == 2 && !t.in.select && (t.in.pressed & (KAPAD_LEFT | KAPAD_RIGHT))) {
        int language = Game.language;
        if (t.in.pressed & KAPAD_RIGHT)
            language = language < 5 ? language + 1 : 5;
        else
            language = language > 0 ? language - 1 : 0;
        Game.language = (uint8_t)language;
        NewLanguage(language);
        t.sfx = MENU_SFX_CONFIRM;
    }
}

void pause_menu(tick_s &t)
{
    cursor_s *c = t.c;
    if (!t.in.select)
        return;
    switch (c->y) {
    case 0:
        pause_dir = 2;
        break;
    case 1:
        NewMenu(c, MENU_OPTIONS, -1, -1);
        break;
    case 2:
        // From the hub, quitting leads to the title, so it is confirmed first with the cursor on
        // row 1, the refusal. From a level it goes to the hub without asking.
        if (Level == LID_HUB)
            NewMenu(c, MENU_QUIT, 1, -1);
        else
            new_level = LID_HUB;
        break;
    // GetMenuInfo gives the pause menu this fourth row only in a time trial.
    case 3:
        restart();
        LivesLost = 0;
        break;
    }
    t.sfx = MENU_SFX_CONFIRM;
}

void options(tick_s &t)
{
    cursor_s *c = t.c;
    if (t.in.back) {
        NewMenu(c, MENU_PAUSE, -1, -1);
        pausebuzz = 0;
        t.sfx = MENU_SFX_BACK;
        return;
    }
    if (t.in.select) {
        if (c->y == 0) {
            temp_vibration ^= 1;
            // Switching vibration on gives a short buzz as a sample, 4 to 11 ticks at 60 and 4 to
            // 13 otherwise; switching it off stops the buzz.
            pausebuzz = temp_vibration ? 4 + qshare(at60() ? 8 : 10) : 0;
            t.sfx = MENU_SFX_CONFIRM;
            return;
        }
        pausebuzz = 0;
        t.sfx = MENU_SFX_CONFIRM;
        // The last row must be tested before row 3. Without LANGUAGEOPTION y_max is 3, so row 3 is
        // the one that stores the options; with it, row 3 opens the languages and row 4 stores.
        if (c->y == c->y_max) {
            Game.vibration = temp_vibration;
            Game.surround = temp_surround;
            Game.sfx_volume = temp_sfx_volume;
            Game.music_volume = temp_music_volume;
            Game.screen_x = temp_screen_x;
            Game.screen_y = temp_screen_y;
            NewMenu(c, MENU_PAUSE, -1, -1);
        } else if (c->y == 1) {
            NewMenu(c, MENU_SOUND, -1, -1);
        } else if (c->y == 2) {
            NewMenu(c, MENU_SCREEN, -1, -1);
        } else if (c->y == 3 && LANGUAGEOPTION) {
            NewMenu(c, MENU_LANGUAGE, Game.language, -1);
        }
        return;
    }
    // Resting on "VIBRATION" buzzes the pad now and then while it is on.
    if (c->y == 0) {
        // A running buzz counts down first. A new one starts on about one tick in 32, since 2048
        // of the 65536 draws pass, and lasts 6 to 17 ticks at 60 or 5 to 14 otherwise.
        if (pausebuzz > 0)
            pausebuzz--;
        else if (temp_vibration && qrand() <= 2047)
            pausebuzz = at60() ? 6 + qshare(12) : 5 + qshare(10);
    }
}

// The sound options play a sample now and then at the volume being set;
// with surround on, from a point around the camera.
void sound_sample(int row)
{
    static const int samples[4] = {37, 25, 19, 44};
    // About one tick in 16 gets past this test, 4096 draws out of 65536.
    if (qrand() > 4095)
        return;
    // The top two bits of a fresh draw pick the sample: a draw of 40000 gives index 2, sample 19.
    int id = samples[qrand() >> 14];
    if (row == 1) {
        gamesfx_volume = temp_sfx_volume;
        GameSfx(id, nullptr);
    } else if (!temp_surround) {
        GameSfx(id, nullptr);
    } else {
        // The random angle puts the sound on a level circle of radius kasound_fade_start around
        // the camera, whose position is in matrix elements 12 to 14. With no camera the circle is
        // centred on the origin.
        int angle = qrand();
        kavec_s at = {};
        if (pKaCam) {
            at.x = pKaCam->mtx.m[12];
            at.y = pKaCam->mtx.m[13];
            at.z = pKaCam->mtx.m[14];
        }
        at.x += KaSin(angle) * kasound_fade_start;
        at.z += KaCos(angle) * kasound_fade_start;
        gamesfx_volume = temp_sfx_volume;
        GameSfx(id, &at);
    }
}

void sound_options(tick_s &t)
{
    cursor_s *c = t.c;
    if (t.in.back) {
        NewMenu(c, MENU_OPTIONS, -1, -1);
        t.sfx = MENU_SFX_BACK;
        return;
    }
    if (t.in.select && c->y == 0) {
        temp_surround ^= 1;
        t.sfx = MENU_SFX_CONFIRM;
    } else if (t.in.select && c->y == 3) {
        Game.surround = temp_surround;
        Game.sfx_volume = temp_sfx_volume;
        Game.music_volume = temp_music_volume;
        NewMenu(c, MENU_OPTIONS, -1, -1);
        t.sfx = MENU_SFX_CONFIRM;
        return;
    }
    // A held direction moves the volume by one each tick within 0 to 100, so the full range takes
    // 100 ticks. Left wins if both are held.
    if (c->y == 1 || c->y == 2) {
        uint8_t *v = c->y == 1 ? &temp_sfx_volume : &temp_music_volume;
        if ((t.in.held & KAPAD_LEFT) && *v > 0)
            (*v)--;
        else if ((t.in.held & KAPAD_RIGHT) && *v < 100)
            (*v)++;
    }
    // The music volume row plays no samples.
    if (c->y == 0 || c->y == 1)
        sound_sample(c->y);
}

void screen(tick_s &t)
{
    cursor_s *c = t.c;
    if (t.in.back) {
        NewMenu(c, MENU_OPTIONS, -1, -1);
        // Movement on this page shows at once, so leaving without storing has to put the picture
        // back where the game record has it.
        KaPs2VideoSetPos(Game.screen_x * 4, Game.screen_y * 2);
        t.sfx = MENU_SFX_BACK;
        return;
    }
    if (t.in.select && c->y == 2) {
        Game.screen_x = temp_screen_x;
        Game.screen_y = temp_screen_y;
        NewMenu(c, MENU_OPTIONS, -1, -1);
        t.sfx = MENU_SFX_CONFIRM;
        return;
    }
    int step = (t.in.held & KAPAD_RIGHT) ? 1 : (t.in.held & KAPAD_LEFT) ? -1 : 0;
    if (!step || c->y > 1)
        return;
    // The limits are in steps, not in the units given to the video call: 64 steps across become
    // 256, and 32 steps down become 64. Clamping comes before the cast, so the int8_t cannot
    // overflow.
    if (c->y == 0)
        temp_screen_x = (int8_t)clamp(temp_screen_x + step, -64, 64);
    else
        temp_screen_y = (int8_t)clamp(temp_screen_y + step, -32, 32);
    KaPs2VideoSetPos(temp_screen_x * 4, temp_screen_y * 2);
}

void gameover(tick_s &t)
{
    cursor_s *c = t.c;
    // A choice counts only while the villain is in the waiting action; presses during other
    // actions are dropped.
    if (TempAnim.action != ZELTOR_WAITING || !t.in.select || c->y > 1)
        return;
    bool cont = c->y == 0;
    int i;
    if (cont) {
        // Each set keeps its own place: the continue rows alternate 0, 1, 0, and the quit rows run
        // 2, 3, 4, 5, 6 and then 2 again.
        i = zeltor_continue_i;
        zeltor_continue_i = zeltor_continue_i == 0 ? 1 : 0;
    } else {
        i = zeltor_quit_i;
        zeltor_quit_i = zeltor_quit_i >= 6 ? 2 : zeltor_quit_i + 1;
    }
    zeltor_gameover_i = i;
    tempanim_nextaction = zeltor_gameover_tab[i][0];
    // When the reaction can be played, lives and level are left untouched here and
    // tempanim_waitaudio is set. Without the animation the choice takes effect at once, so the
    // menu cannot hang on a missing model.
    if (zeltor_has_action(tempanim_nextaction)) {
        gamesfx_channel = SFX_CHANNEL_VOICE;
        GameSfx(zeltor_gameover_tab[i][1], nullptr);
        tempanim_waitaudio = 1;
    } else if (cont) {
        Game.lives = CONTINUE_LIVES;
        new_level = LID_HUB;
        t.sfx = MENU_SFX_CONFIRM;
    } else {
        new_level = LID_TITLE;
        t.sfx = MENU_SFX_BACK;
    }
}

void save_point(tick_s &t)
{
    cursor_s *c = t.c;
    if (!t.in.select)
        return;
    static const int pages[3] = {MENU_LOAD_GRID, MENU_SAVE_GRID, MENU_DELETE_GRID};
    if (c->y < 3) {
        // Row 2 is the grids' way out, below the two rows of slots, so the cursor does not start
        // on a slot.
        NewMenu(c, pages[c->y], 2, -1);
        t.sfx = MENU_SFX_CONFIRM;
    } else {
        // NewMenu does not close the save point at once: it sets a wait of om_hz ticks, and
        // ProcMenu__retail closes the menu when that runs out.
        NewMenu(c, MENU_NONE, -1, -1);
        put_back_player();
        t.sfx = MENU_SFX_BACK;
    }
}

void slot_grid(tick_s &t)
{
    cursor_s *c = t.c;
    if (!t.in.select)
        return;
    // The three page groups have ids three apart, so 20, 23 and 26 give 0, 1 and 2. The result is
    // also the save point row to return to, so renumbering the menus would break both uses.
    int kind = (c->menu - MENU_LOAD_GRID) / 3; // 0 load, 1 save, 2 delete
    if (c->y == c->y_max) {
        NewMenu(c, MENU_SAVE_POINT, kind, -1);
        t.sfx = MENU_SFX_BACK;
        return;
    }
    // Two slots to a row: row 1, column 1 is slot 3. The pointer stays set for slot_confirm, which
    // works on the same slot.
    game = &SaveSlot[clamp(c->y * 2 + c->x, 0, 3)];
    // An empty slot can be saved to, but there is nothing in it to load or delete.
    if (kind != 1 && game->empty) {
        t.sfx = MENU_SFX_REFUSED;
        return;
    }
    // Each confirm page's id is one above its grid's. It opens on row 1, the refusal, so a second
    // press of the button does not carry the action out.
    NewMenu(c, c->menu + 1, 1, -1);
    t.sfx = MENU_SFX_CONFIRM;
}

void slot_confirm(tick_s &t)
{
    cursor_s *c = t.c;
    if (!t.in.select || c->y > 1 || !game)
        return;
    if (c->y == 1) {
        // One below the confirm page is the grid it came from; row -1 brings back the remembered
        // slot.
        NewMenu(c, c->menu - 1, -1, -1);
        t.sfx = MENU_SFX_BACK;
        return;
    }
    t.sfx = MENU_SFX_CONFIRM;
    switch (c->menu) {
    case MENU_LOAD_CONFIRM:
        // The whole record is replaced, options included, so the language, the lives on the panel
        // and the picture position must be set again from it. The copy has to come first, since
        // those steps read Game.
        memcpy(&Game, game, sizeof Game);
        NewLanguage(Game.language);
        NewMenu(c, MENU_LOADED, 0, -1);
        plr_lives.value = plr_lives.shown = Game.lives;
        om_saves_services.loaded();
        KaPs2VideoSetPos(Game.screen_x * 4, Game.screen_y * 2);
        break;
    case MENU_SAVE_CONFIRM:
        // The slot in memory is brought up to date before the save service is given it to write.
        memcpy(game, &Game, sizeof Game);
        om_saves_services.write(game);
        NewMenu(c, MENU_SAVED, 0, -1);
        break;
    case MENU_DELETE_CONFIRM:
        om_saves_services.remove(game);
        NewMenu(c, MENU_DELETED, 0, -1);
        break;
    }
}

// The debug menu's rows.
enum {
    // These values are cursor rows 0 to 10 and go with the y_max of 10 in GetMenuInfo; a new row
    // needs both changed.
    DEBUG_RESTART_LEVEL,
    DEBUG_RESET_LEVEL,
    DEBUG_GOTO_LEVEL,
    DEBUG_INVINCIBILITY,
    DEBUG_NEXT_CHECKPOINT,
    DEBUG_LAST_CHECKPOINT,
    DEBUG_OPEN_GAME,
    DEBUG_LIFT_PLAYER,
    DEBUG_PLAYER_COORDINATE,
    DEBUG_EXTRA_MOVES,
    DEBUG_RESET_GAME,
};

void clear_items(void)
{
    plr_items = 0;
    plr_crystal.value = plr_crategem.value = plr_bonusgem.value = 0;
}

// The level goes on where it is, every unit back to its start, without a
// reload or a new life.
void reset_level(cursor_s *c)
{
    cp_iRAIL = cp_iALONG = -1;
    LivesLost = LostLife = Bonus = bonus_restart = 0;
    ResetDeath();
    ResetGemPath();
    RestoreCrateTypeData();
    ResetCrates();
    ResetGrobo();
    ResetChases();
    ResetPlayerEvents();
    ResetGates();
    ResetRings();
    ResetMaskFeathers();
    ResetAI();
    ResetPlayer(0);
    ResetBug();
    ResetVehicleLevel(1);
    ResetProjectiles();
    // Unlike restart, this asks for no new mode, so the menu and the pause have to be ended here.
    NewMenu(c, MENU_NONE, -1, -1);
    pause_dir = Paused = 0;
    ResumeGame();
    edobjResetAnimsToZero();
}

// The debug items play no sound of their own.
void debug_menu(tick_s &t)
{
    cursor_s *c = t.c;
    if (t.in.back) {
        NewMenu(c, MENU_PAUSE, -1, -1);
        return;
    }
    if (!t.in.select)
        return;
    switch (c->y) {
    case DEBUG_RESTART_LEVEL:
        restart();
        LivesLost = LostLife = 0;
        clear_items();
        break;
    case DEBUG_RESET_LEVEL:
        reset_level(c);
        break;
    case DEBUG_GOTO_LEVEL:
        NewMenu(c, MENU_LEVELS, -1, -1);
        break;
    case DEBUG_INVINCIBILITY:
        InvincibilityCHEAT = !InvincibilityCHEAT;
        ResetAI();
        break;
    case DEBUG_NEXT_CHECKPOINT:
    case DEBUG_LAST_CHECKPOINT:
        // The mode is asked for again only if a checkpoint was found. The second argument is 1 for
        // the last checkpoint and 0 for the next.
        if (player && GotoCheckpoint(&player->obj.pos, c->y == DEBUG_LAST_CHECKPOINT))
            new_mode = GameMode;
        break;
    case DEBUG_OPEN_GAME:
        OpenGame();
        NewMenu(c, MENU_PAUSE, -1, -1);
        break;
    case DEBUG_LIFT_PLAYER:
        LIFTPLAYER = !LIFTPLAYER;
        break;
    case DEBUG_PLAYER_COORDINATE:
        ShowPlayerCoordinate = !ShowPlayerCoordinate;
        break;
    case DEBUG_EXTRA_MOVES:
        ExtraMoves = !ExtraMoves;
        break;
    case DEBUG_RESET_GAME:
        NewGame();
        Bonus = 0;
        ResetDeath();
        ResetGemPath();
        CalculateGamePercentage(&Game);
        // The current level stays loaded, so Hub is worked out from it again after the new game
        // record is made.
        Hub = HubFromLevel(Level);
        NewMenu(c, MENU_PAUSE, -1, -1);
        break;
    default:
        break;
    }
}

// The fog menu's rows: the draw distance, the fog's distances, colour and
// opacity, then the haze's colour and wobble.
enum { FOG_DRAW, FOG_NEAR, FOG_FAR, FOG_RED, FOG_OPACITY = FOG_RED + 3, HAZE_RED, HAZE_WOBBLE = HAZE_RED + 3 };

// The sum is made and clamped as an int before it is narrowed, so 0 stepped down stays 0 and 255
// stepped up stays 255 instead of wrapping.
void step_byte(uint8_t *v, int hi, int dir) { *v = (uint8_t)clamp(*v + dir, 0, hi); }

// Held left or right edits the current level row in place, once per tick.
void fog_menu(tick_s &t)
{
    cursor_s *c = t.c;
    if (t.in.back) {
        NewMenu(c, MENU_DEBUG, -1, -1);
        return;
    }
    int dir = (t.in.held & KAPAD_RIGHT) ? 1 : (t.in.held & KAPAD_LEFT) ? -1 : 0;
    if (!dir || !LDATA)
        return;
    ldata_s *r = LDATA;
    float draw = (float)r->far_clip;
    switch (c->y) {
    case FOG_DRAW:
        r->far_clip = (uint16_t)clamp(r->far_clip + dir, 10, 1000);
        draw = (float)r->far_clip;
        // Keeps near <= far <= draw distance. Far is pulled in before near: with all three at 80,
        // a step down to 79 takes far to 79 and then near to 79.
        if (r->fog_far > draw)
            r->fog_far = draw;
        if (r->fog_near > r->fog_far)
            r->fog_near = r->fog_far;
        // The camera has its own copy of the draw distance, so it is updated as well.
        if (pKaCam)
            pKaCam->farclip = draw;
        break;
    case FOG_NEAR:
        if (dir < 0 && r->fog_near > 1.0f)
            r->fog_near -= 1.0f;
        else if (dir > 0 && r->fog_near < r->fog_far && r->fog_near < draw)
            r->fog_near += 1.0f;
        break;
    case FOG_FAR:
        if (dir < 0 && r->fog_far > 1.0f && r->fog_far > r->fog_near)
            r->fog_far -= 1.0f;
        else if (dir > 0 && r->fog_far < draw)
            r->fog_far += 1.0f;
        break;
    case FOG_OPACITY:
        step_byte(&r->fog_colour[3], 127, dir);
        break;
    case HAZE_WOBBLE:
        step_byte(&r->haze[3], 255, dir);
        break;
    default:
        // The colour rows map straight to bytes: FOG_RED is 3 and HAZE_RED is 7, so row 4 edits
        // fog_colour[1] and row 8 edits haze[1].
        if (c->y >= FOG_RED && c->y < FOG_OPACITY)
            step_byte(&r->fog_colour[c->y - FOG_RED], 255, dir);
        else if (c->y >= HAZE_RED && c->y < HAZE_WOBBLE)
            step_byte(&r->haze[c->y - HAZE_RED], 255, dir);
        break;
    }
}

void level_select(tick_s &t)
{
    cursor_s *c = t.c;
    if (t.in.back) {
        NewMenu(c, MENU_DEBUG, -1, -1);
    } else if (t.in.select && c->x >= 0 && c->x < HUBS && c->y >= 0 && c->y < 6) {
        // The column is the hub and the row a place in it; -1 marks a place with no level, where
        // select does nothing.
        int level = HData[c->x][c->y];
        if (level != -1) {
            new_level = level;
            Hub = c->x;
        }
    }
}

void movie_select(tick_s &t)
{
    cursor_s *c = t.c;
    if (t.in.back) {
        NewMenu(c, MENU_DEBUG, -1, -1);
    } else if (t.in.select) {
        cutmovie = c->y;
        if (c->y == 0)
            logos_played = 0;
        NewMenu(c, MENU_NONE, -1, -1);
        new_level = LID_HUB;
    }
}

// The menu is read once, so a handler that opens another menu does not run that menu's case in the
// same tick.
void run_case(tick_s &t)
{
    cursor_s *c = t.c;
    const input_s &in = t.in;
    switch (c->menu) {
    case MENU_TITLE:
        title(t);
        break;
    case MENU_NAME:
    case MENU_TIME_NAME:
        name_entry(t);
        break;
    case MENU_PAUSE:
        pause_menu(t);
        break;
    case MENU_OPTIONS:
        options(t);
        break;
    case MENU_SOUND:
        sound_options(t);
        break;
    case MENU_SCREEN:
        screen(t);
        break;
    case MENU_LANGUAGE:
        if (in.select) {
            NewLanguage(c->y);
            NewMenu(c, MENU_OPTIONS, -1, -1);
            t.sfx = MENU_SFX_CONFIRM;
        } else if (in.back) {
            NewMenu(c, MENU_OPTIONS, -1, -1);
            t.sfx = MENU_SFX_BACK;
        }
        break;
    case MENU_QUIT:
        if (in.select && c->y == 0) {
            new_level = Level == LID_HUB ? LID_TITLE : LID_HUB;
            t.sfx = MENU_SFX_CONFIRM;
        } else if (in.back || in.select) {
            NewMenu(c, MENU_PAUSE, -1, -1);
            t.sfx = MENU_SFX_BACK;
        }
        break;
    case MENU_DEBUG:
        debug_menu(t);
        break;
    case MENU_FOG:
        fog_menu(t);
        break;
    case MENU_MEMORY:
        if (in.back)
            NewMenu(c, MENU_DEBUG, -1, -1);
        break;
    case MENU_LEVELS:
        level_select(t);
        break;
    case MENU_MOVIES:
        movie_select(t);
        break;
    case MENU_TRIAL_OVER:
    case MENU_RACE_OVER:
        if (in.select && c->y == 0)
            restart();
        else if (in.select)
            new_level = LID_HUB;
        if (in.select)
            t.sfx = MENU_SFX_CONFIRM;
        break;
    case MENU_SCENE:
        // The scene ends when start is held or when cut_on drops. The value given to NewMenu says
        // what follows: -1 just closes the menu, anything else is the level to go to.
        if ((in.held & KAPAD_START) || !cut_on) {
            if (c->value == -1)
                NewMenu(c, MENU_NONE, -1, -1);
            else
                new_level = c->value;
            t.sfx = MENU_SFX_BACK;
        }
        break;
    case MENU_GAMEOVER:
        gameover(t);
        break;
    case MENU_SAVE_POINT:
        save_point(t);
        break;
    case MENU_LOAD_GRID:
    case MENU_SAVE_GRID:
    case MENU_DELETE_GRID:
        slot_grid(t);
        break;
    case MENU_LOAD_CONFIRM:
    case MENU_SAVE_CONFIRM:
    case MENU_DELETE_CONFIRM:
        slot_confirm(t);
        break;
    case MENU_LOADED:
        // The page stays up until the save service reports that its message has been shown.
        if (om_saves_services.shown()) {
            NewMenu(c, MENU_NONE, -1, -1);
            put_back_player();
        }
        break;
    case MENU_SAVED:
    case MENU_DELETED:
        if (om_saves_services.shown())
            NewMenu(c, MENU_SAVE_POINT, 3, -1);
        break;
    case MENU_ITEM:
        if (in.select) {
            if (Level == 22 || Level == 24)
                boss_dead = 2;
            NewMenu(c, MENU_NONE, -1, -1);
            t.sfx = MENU_SFX_CONFIRM;
        }
        break;
    case MENU_CREDITS:
        if ((in.held & KAPAD_START) || GameTimer.seconds >= credit_time)
            new_level = LID_HUB;
        break;
    case MENU_HINT:
        if (in.back) {
            KaSoundStopStream(VOICE_STREAM);
            NewMenu(c, MENU_NONE, -1, -1);
            t.sfx = MENU_SFX_CONFIRM;
        } else if (player->obj.mask && !MaskHintShown(player->obj.mask)) {
            NewMenu(c, MENU_NONE, -1, -1);
        }
        break;
    default:
        break;
    }
}

// Decides whether the menus take input this tick. ForceRestart passes every other test, even with
// no pad, which is why ProcMenu__retail checks the pad again.
bool served(const cursor_s *c, const kapad_s *pad)
{
    if (ForceRestart)
        return true;
    if (c->menu == MENU_NONE || c->wait != 0 || fadeval > 0 || editor_active || !pad)
        return false;
    // Paused is 0 when no pause is on. While it slides in, from 1 to 29 at 60, input is refused.
    if (Paused != 0 && Paused < pause_full())
        return false;
    // A change already asked for blocks further input, so a choice cannot be made twice before it
    // is carried out. cut_on lifts this, so a scene can still be skipped.
    bool nothing_asked = cutmovie == -1 && new_mode == -1 && new_level == -1;
    return nothing_asked || cut_on;
}

// Wraps a row or column around the grid when a direction moved it.
bool step_axis(int8_t *v, int lo, int hi, bool fwd, bool back)
{
    // The value is clamped first, as it may come from a larger grid, and that correction alone
    // does not count as a move. Opposite directions cancel out, and an axis of one cell never
    // reports a move.
    int before = clamp(*v, lo, hi);
    int now = before;
    if (fwd)
        now = now >= hi ? lo : now + 1;
    if (back)
        now = now <= lo ? hi : now - 1;
    *v = (int8_t)now;
    return now != before;
}

} // namespace

// The bounds are inclusive, so y = 3 means four rows. A menu without a case gets the single cell
// 0, 0. Handlers test fixed row numbers and y_max, so a changed row count here must be matched
// there.
void GetMenuInfo__retail(cursor_s *c)
{
    c->x_min = c->y_min = 0;
    int x = 0, y = 0;
    bool lang = LANGUAGEOPTION != 0;
    switch (c->menu) {
    case MENU_TITLE: y = lang ? 2 : 1; break;
    case MENU_NAME: x = 6; y = double_byte() ? 8 : 5; break;
    case MENU_PAUSE: y = TimeTrial ? 3 : 2; break;
    case MENU_OPTIONS: y = lang ? 4 : 3; break;
    case MENU_SOUND: y = 3; break;
    case MENU_SCREEN: y = 2; break;
    case MENU_LANGUAGE: y = 5; break;
    case MENU_QUIT: y = 1; break;
    case MENU_DEBUG: case MENU_FOG: y = 10; break;
    case MENU_LEVELS: x = 5; y = 5; break;
    case MENU_MOVIES: y = 4; break;
    case MENU_TRIAL_OVER: case MENU_RACE_OVER: case MENU_GAMEOVER: y = 1; break;
    case MENU_TIME_NAME: x = 6; y = double_byte() ? 7 : 4; break;
    case MENU_SAVE_POINT: y = 3; break;
    case MENU_LOAD_GRID: case MENU_SAVE_GRID: case MENU_DELETE_GRID: x = 1; y = 2; break;
    case MENU_LOAD_CONFIRM: case MENU_SAVE_CONFIRM: case MENU_DELETE_CONFIRM: y = 1; break;
    default: break;
    }
    c->x_max = (int8_t)x;
    c->y_max = (int8_t)y;
}

int NewMenu(cursor_s *c, int menu, int row, int value)
{
    c->wait = 0;
    if (menu == c->menu)
        menu = MENU_NONE;
    uint8_t input_wait = 0;
    // A delayed change comes back through here from ProcMenu__retail with waited set. It must skip
    // the entry steps, or closing the save point would start its wait again and never finish.
    if (!(menu == c->next_menu && c->waited)) {
        switch (menu) {
        case MENU_NONE:
            // Returns with the old menu still open; served refuses input while wait is counting.
            // The loaded page gets this delay only when the rate is not 60.
            if (c->menu == MENU_SAVE_POINT || (c->menu == MENU_LOADED && !at60())) {
                c->wait = c->wait_start = (uint8_t)om_hz;
                c->next_menu = MENU_NONE;
                return 0;
            }
            break;
        case MENU_NAME:
            memcpy(Game.name, "________", NAME_LETTERS);
            Game.name[NAME_LETTERS] = 0;
            i_nameinput = 0;
            break;
        case MENU_OPTIONS:
            // The copies are filled only on the way in from the pause menu, so a vibration change
            // not yet stored survives a visit to the sound or screen page.
            if (c->menu == MENU_PAUSE) {
                temp_vibration = Game.vibration;
                temp_surround = Game.surround;
                temp_sfx_volume = Game.sfx_volume;
                temp_music_volume = Game.music_volume;
                temp_screen_x = Game.screen_x;
                temp_screen_y = Game.screen_y;
            }
            break;
        case MENU_SOUND:
            temp_surround = Game.surround;
            temp_sfx_volume = Game.sfx_volume;
            temp_music_volume = Game.music_volume;
            break;
        case MENU_SCREEN:
            temp_screen_x = Game.screen_x;
            temp_screen_y = Game.screen_y;
            break;
        case MENU_TIME_NAME:
            i_nameinput = 0;
            break;
        case MENU_ITEM:
            // Three seconds in which ProcMenu__retail passes on no input, so the page cannot be
            // dismissed by a press made too early.
            input_wait = at60() ? 180 : 150;
            break;
        default:
            break;
        }
    }
    ResetTimer(&MenuTimer);
    c->value = (int8_t)value;
    c->next_menu = MENU_NONE;
    c->input_wait = input_wait;
    c->menu = (int8_t)menu;
    c->wait = 0;
    if (menu == MENU_NONE)
        return 0;
    GetMenuInfo(c);
    // The remembered place holds the column first, then the row. Both are clamped, as the grid may
    // have fewer rows than last time, for example the pause menu outside a time trial.
    const int8_t *last = menu >= 0 && menu < MENU_IDS ? c->last_item[menu] : nullptr;
    c->x = (int8_t)clamp(last ? last[0] : 0, c->x_min, c->x_max);
    if (row >= c->y_min && row <= c->y_max)
        c->y = (int8_t)row;
    else
        c->y = (int8_t)clamp(last ? last[1] : 0, c->y_min, c->y_max);
    // With idle at 0 the first served tick ignores select and back, so the press that opened this
    // menu does not also act in it.
    c->frames = c->idle = 0;
    c->waited = 0;
    return 1;
}

void ProcMenu__retail(cursor_s *c, kapad_s *pad)
{
    // Runs before the served test, which refuses input while wait is not 0; the other way round
    // the wait would never count down.
    if (c->wait != 0 && --c->wait == 0) {
        c->waited = 1;
        // 255 becomes -1 when NewMenu narrows it to int8_t, the same as having no value.
        NewMenu(c, c->next_menu, -1, 255);
    }
    if (!served(c, pad))
        return;

    tick_s t = {c, {}, -1};
    if (c->input_wait > 0) {
        c->input_wait--;
    } else if (pad) {
        t.in.pressed = pad->buttons_new;
        t.in.held = pad->buttons;
        if (!(t.in.pressed & PAD_DIRECTIONS))
            t.in.pressed |= stick_bits_db;
        if (!(t.in.held & PAD_DIRECTIONS))
            t.in.held |= stick_bits;
        t.in.select = c->idle != 0 && (t.in.pressed & KAPAD_CROSS);
        t.in.back = c->idle != 0 && (t.in.pressed & KAPAD_TRIANGLE);
    }
    if (ForceRestart) {
        ForceRestart = 0;
        c->menu = MENU_DEBUG;
        t.in.select = true;
    }

    // Taken before run_case, so the place is stored under the menu the cursor moved in, even if a
    // handler then opens another.
    int8_t *last = c->menu >= 0 && c->menu < MENU_IDS ? c->last_item[c->menu] : nullptr;
    bool row_moved = step_axis(&c->y, c->y_min, c->y_max, t.in.pressed & KAPAD_DOWN, t.in.pressed & KAPAD_UP);
    if (last)
        last[1] = c->y;
    if (row_moved) {
        c->idle = 0;
        t.sfx = MENU_SFX_MOVE;
    }
    bool column_moved =
        step_axis(&c->x, c->x_min, c->x_max, t.in.pressed & KAPAD_RIGHT, t.in.pressed & KAPAD_LEFT);
    if (last)
        last[0] = c->x;
    if (column_moved)
        t.sfx = MENU_SFX_MOVE;
    // idle counts the ticks since the last input and starts the title's demos. It leaves here as
    // at least 1, so select and back work from the next tick.
    if (t.in.select || t.in.back || column_moved)
        c->idle = 1;
    else
        c->idle++;
    c->frames++;

    // Thirty seconds without input on the title, 1800 ticks at 60 or 1500 otherwise, start the
    // next demo. The four levels come in turn: 17, 12, 19, 32 and then 17 again.
    if ((Level == LID_TITLE || cutmovie == 0) && c->menu == MENU_TITLE && c->idle > (at60() ? 1799 : 1499) &&
        om_demos()) {
        new_level = DemoLevel[i_demolevel];
        Demo = 1;
        i_demolevel = (i_demolevel + 1) % 4;
        InvincibilityCHEAT = 0;
        if (cutmovie == 0) {
            Level = new_level;
            fade_rate = fade_step();
        }
        return;
    }

    // When this call takes the tick, the menu's own case is not run, so the sound has to be played
    // here.
    if (om_menu_quit(c, t.in.select, t.in.back)) {
        int sfx = t.in.select ? MENU_SFX_CONFIRM : t.sfx;
        if (sfx >= 0)
            GameSfx(sfx, nullptr);
        return;
    }
    // A handler's sound replaces the move sound set above, so at most one of the two is heard.
    run_case(t);
    if (t.sfx >= 0)
        GameSfx(t.sfx, nullptr);
}

void InputNewLetter(cursor_s *c, char *name, int32_t *position, int length)
{
    // Row 2, column 3 gives 2 * 7 + 3 = 17, the letter R.
    int at = c->y * MENU_LETTER_COLUMNS + c->x;
    if (at < 0 || at >= MENU_LETTER_COLUMNS * MENU_LETTER_ROWS)
        return;
    char letter = NameInputTable[at];
    if (letter == '<') {
        // position is the next free place, so it steps back first and then clears that letter; at
        // the start of the name nothing happens.
        if (*position > 0) {
            (*position)--;
            name[*position] = '_';
        }
        return;
    }
    // The last letter also moves the cursor to the row under the letters. position may then equal
    // length, and further letters replace the last one: with three places, A, B, C, D leaves ABD.
    if (*position >= length - 1) {
        c->y = MENU_LETTER_ROWS;
        name[length - 1] = letter;
    } else {
        name[*position] = letter;
    }
    if (*position < length)
        (*position)++;
}

void CleanLetters(char *text)
{
    // Double-byte text is walked in pairs and only the first byte of each is tested, so a '_'
    // value in a second byte is left alone.
    int step = double_byte() ? 2 : 1;
    for (char *p = text; *p; p += step) {
        if (*p == '_')
            *p = ' ';
        // A lone last byte is followed by the terminator; a step of two would jump over it and run
        // past the end of the text.
        if (step == 2 && !p[1])
            break;
    }
}
