// What the saves layer needs of the game record and of the long names: both
// are kept as raw bytes at their console offsets, so a save carries every
// byte of the record whatever the game units make of it.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    OM_GAME_SIZE = 1036,       // game_s
    OM_GAME_NAME = 0,          // 9 bytes, zero-terminated
    OM_GAME_OPTIONS = 9,       // 7 option bytes
    OM_GAME_LANGUAGE = 15,
    OM_GAME_HUBS = 16,         // hubs 0-4: 4 bytes each; hub 5: 2 bytes at 36
    OM_GAME_HUB_SIZE = 4,
    OM_GAME_HUB5 = 36,
    OM_GAME_HUB5_SIZE = 2,
    OM_GAME_MINIGAME = 38,     // 16-bit best
    OM_GAME_LEVELS = 40,       // 35 levels of 28 bytes
    OM_GAME_LEVEL_SIZE = 28,
    OM_GAME_LEVEL_TIMES = 4,   // three {name, 4 bytes; time, 32-bit} from here
    OM_GAME_LIVES = 1020,
    OM_GAME_EMPTY = 1031,
    OM_GAME_CUTBITS = 1032,
};

enum {
    OM_SAVE_LEVELS = 35,
    OM_SAVE_HUBS = 6,
    OM_SAVE_TIMES = 3,
};

// The folder paths of the level table's first 35 rows: lower-cased, with
// each backslash read as "/", they name the levels in save files. Every
// save carries these names whatever else the level table of a build holds;
// the level table (game/game) takes its paths of these rows from here.
inline constexpr const char *om_save_level_paths[OM_SAVE_LEVELS] = {
    "a\\cold_a\\cold_a",     "a\\volcano\\volcano",   "a\\water_r\\water",     "a\\west_a\\west_a",
    "a\\earth_r\\earth",     "a\\avalanch\\avalanch", "a\\coral_c\\coral",     "a\\snow_m\\snow",
    "a\\jungle_r\\jungle",   "c\\snow_b\\snow_b",     "a\\castle\\castle",     "a\\jungle_a\\jungle_a",
    "a\\garden\\garden",     "a\\farm\\farm",         "a\\marlisk\\toonarmy",  "a\\fire_r\\fire_r",
    "a\\castle_a\\castle_a", "a\\castle_c\\castle_c", "a\\fire_fly\\fire_fly", "a\\western\\western",
    "a\\droid\\droid",       "c\\earth_b\\earth_b",   "c\\fire_b\\fire_b",     "c\\water_b\\water_b",
    "c\\weath_b\\weath_b",   "c\\space_b\\space_b",   "a\\space_a\\space_a",   "c\\cast_bug\\cast_bug",
    "c\\west_b\\west_b",     "c\\cold_b\\cold_b",     "a\\weath_r\\weather",   "a\\fireball\\ballsof",
    "c\\s_balls\\s_balls",   "a\\space_r\\space_r",   "a\\seashell\\seashell",
};

// The long names of one game: the game's own, then three per level.
struct om_save_names_s {
    char game[17];                                // 0
    char levels[OM_SAVE_LEVELS][OM_SAVE_TIMES][9]; // 17
};
static_assert(sizeof(om_save_names_s) == 962, "long names record");

// An autosave campaign's metadata, stored in each of its saves.
struct om_save_meta_s {
    char campaign[33]; // 0: 32 lower-case hexadecimal digits and a zero
    uint8_t autosave;  // 33
    uint8_t zero[6];   // 34
    int64_t revision;  // 40
};
static_assert(sizeof(om_save_meta_s) == 48, "campaign metadata record");

// The game's globals the slot layer works on (the game units define them):
// the four rows of the save grid and the row a menu acts on. Only their
// addresses are used here; the bytes are read at the offsets above.
struct game_s;
extern game_s SaveSlot[4];
extern game_s *game;
extern game_s Game;

static inline uint8_t *om_save_row_bytes(int row)
{
    return (uint8_t *)(void *)SaveSlot + (size_t)row * OM_GAME_SIZE;
}

// The long names: the live record and the records of the four rows, the
// name to show for a game record (its long name while that still matches
// the record's own), and the scale that fits a longer text into n letters.
om_save_names_s *om_names_game(void);
om_save_names_s *om_names_slot(int row);
void om_names_save(int row);
void om_names_load(int row);
const char *om_names_of(const game_s *record);
// A time-trial name inside one of the records: the long name typed for it
// when it still matches, else the name itself.
const char *om_names_time_text(const char *name);
// The letters a time-trial name may have: 3, or 8 with the live profile's
// long time-trial names.
int om_names_time_max(void);
float om_names_scale(float base, const char *text, int n);
// After the game's default time-trial names: with all, every long
// time-trial name of the live record is cleared.
void om_names_defaulted(int all);

// The save menu pages: any save page open, and the 2x2 grid open; the page
// seen at the menus' last step or drawn frame (-1 none) and the platform
// label's choice.
extern int32_t om_savemenu_page;
extern bool om_savemenu_handheld;
bool om_savemenu_open(void);
bool om_savemenu_grid_open(void);

// The port's save and name pages around the game's menus. om_menu_quit is
// asked first on every menu tick and answers true when the port took it.
struct cursor_s;
struct kapad_s;
bool om_menu_quit(struct cursor_s *cursor, int select, int back);
// One slot record (name, percentage, counts, save time), and the page's
// 2 x 2 grid of the four rows.
void DrawGameSlot(const struct game_s *slot, float x, float y, int style);
void DrawGameSlots(void);
// Recounts a record's totals from its level flags (the shown and saved
// percentage and counts), leaving the live relic counters alone.
void om_saves_recount(struct game_s *record);
// The menu step's hooks, in their calling order: typed name keys, the
// step's pressed buttons, the name keys' hand-back, the save pages' paging
// (given the column before the step), and the page-change hooks.
int om_nameentry_proc(struct cursor_s *cursor, struct kapad_s *pad, int *value);
void om_menu_buttons(int bits);
void om_nameentry_done(struct kapad_s *pad, int bits, int value);
void om_savemenu_proc(struct cursor_s *cursor, struct kapad_s *pad, int column);
void om_nameentry_finish(void);
void om_autosave_checkpoint(int kind);
// After a new best time went into a level's table at a slot (0..2, 3 none):
// the long names move down with the entries and the new entry's long name
// is cleared.
void om_names_new_time(int slot, int level);
void om_menu_autosave_loaded(struct cursor_s *cursor);
// The drawing's hooks: the save pages' per-frame state, the saving and
// deleting pages' progress text while their job runs (true when it drew
// the page), the typed name's page (true when it drew it), the save pages'
// labels and the autosave notice.
void om_savemenu_prepare(struct cursor_s *cursor);
void om_savemenu_enter(struct cursor_s *cursor);
bool om_savemenu_progress(struct cursor_s *cursor);
bool om_nameentry_draw(struct cursor_s *cursor);
void om_savemenu_draw(struct cursor_s *cursor);
void om_menu_autosave_notice(void);
