// The menus: one cursor and one routine serve every menu from the title to
// the pause, options, save pages and game over; the drawing lays out the
// same menus from the same cursor. Declared with the game record
// (game/game.h), which holds the cursor record.
#pragma once

#include <stdint.h>

#include "game/game.h"

struct kapad_s;

// The one menu cursor.
extern struct cursor_s Cursor;

// Menu ids. 34 to 40 are the port's own pages.
enum {
    MENU_NONE = -1,
    MENU_TITLE = 0,
    MENU_NAME = 2,
    MENU_PAUSE = 3,
    MENU_OPTIONS = 4,
    MENU_SOUND = 5,
    MENU_SCREEN = 6,
    MENU_LANGUAGE = 7,
    MENU_QUIT = 8,
    MENU_DEBUG = 9,
    MENU_FOG = 10,
    MENU_MEMORY = 11,
    MENU_LEVELS = 12,
    MENU_MOVIES = 13,
    MENU_TRIAL_OVER = 14,
    MENU_TIME_NAME = 15,
    MENU_RACE_OVER = 16,
    MENU_SCENE = 17,
    MENU_GAMEOVER = 18,
    MENU_SAVE_POINT = 19,
    MENU_LOAD_GRID = 20,
    MENU_LOAD_CONFIRM = 21,
    MENU_LOADED = 22,
    MENU_SAVE_GRID = 23,
    MENU_SAVE_CONFIRM = 24,
    MENU_SAVED = 25,
    MENU_DELETE_GRID = 26,
    MENU_DELETE_CONFIRM = 27,
    MENU_DELETED = 28,
    MENU_ITEM = 31,
    MENU_CREDITS = 32,
    MENU_HINT = 33,
    MENU_IDS = 48,
};

// The menu sounds.
enum { MENU_SFX_MOVE = 24, MENU_SFX_CONFIRM = 54, MENU_SFX_BACK = 60, MENU_SFX_REFUSED = 2 };

// The double-byte language: never chosen by the six-language game, but its
// grids and layouts are kept.
enum { MENU_LANGUAGE_DOUBLE = 99 };

// Name entry: 7 columns by 4 rows of letters; '_' a space, '<' deletes.
enum { MENU_LETTER_COLUMNS = 7, MENU_LETTER_ROWS = 4 };
extern const char NameInputTable[MENU_LETTER_COLUMNS * MENU_LETTER_ROWS + 1];

// Working copies of the options while the option menus are open; they reach
// the game record only through "DONE".
extern uint8_t temp_vibration, temp_surround, temp_sfx_volume, temp_music_volume;
extern int8_t temp_screen_x, temp_screen_y;
// The name entry's next letter position and the double-byte alphabet.
extern int32_t i_nameinput;
extern int32_t input_alphabet;
// The attract demos, played in turn from the title.
extern const int32_t DemoLevel[4];
extern int32_t i_demolevel;
// The villain's reactions on the game-over scene: {action, sound}; 0 and 1
// answer "CONTINUE", 2 to 6 "QUIT", each set used in turn.
extern const int16_t zeltor_gameover_tab[7][2];
extern int32_t zeltor_continue_i, zeltor_quit_i, zeltor_gameover_i;
extern int32_t ForceRestart;
// The debug menu's switches: the lift on the triangle button, the player's
// position on the panel, the extra moves.
extern int32_t LIFTPLAYER, ShowPlayerCoordinate, ExtraMoves;

// The menu drawing's layout: the line step and the per-item multipliers
// that one item may set before it is drawn.
extern float MENUDY;
extern float dme_sx, dme_sy, dme_symul, dme_yadj;
extern float PANELMENUX;
extern float POWERTEXTY;
extern float GAMENAMEY;
extern char edit_txt[64];

// Opens a menu (-1, or the one already open, closes it) on the wanted row
// when that lies in its grid, else on the row it had last time.
int NewMenu(struct cursor_s *cursor, int menu, int row, int value);
void GetMenuInfo__retail(struct cursor_s *cursor);
// One tick of menu input.
void ProcMenu__retail(struct cursor_s *cursor, struct kapad_s *pad);
void InputNewLetter(struct cursor_s *cursor, char *name, int32_t *position, int length);
void CleanLetters(char *text);

// The drawing of the open menu, once per drawn frame.
void DrawMenu__retail(struct cursor_s *cursor, int paused);
void DrawMenuEntry(struct cursor_s *cursor, const char *text, float *x, float *y, int *item);
void DrawMenuEntry2(struct cursor_s *cursor, const char *label, const char *value, float *x, float *y, int *item);
void DrawNameInputTable(struct cursor_s *cursor, float x, float y);
char *MakeEditText(const char *name);
void NextMenuEntry(float *y, int *item);

// The port's wrappers (port/gameplay/game/om_hooks.cpp): the plain names call
// the bodies above between the port's hooks.
void GetMenuInfo(struct cursor_s *cursor);
void ProcMenu(struct cursor_s *cursor, struct kapad_s *pad);
void DrawMenu(struct cursor_s *cursor, int paused);
