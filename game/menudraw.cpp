// The menu drawing: the open menu's items as 3D text on the panel layer,
// only the items within the menu's grid, the selected one blinking; the
// name entry's letter grid and the name being entered.
#include "game/menu.h"

#include "game/credits.h"
#include "game/cut.h"
#include "game/font3d.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/panel.h"
#include "game/text.h"
#include "game/timer.h"
#include "port/host/om_hz.h"
#include "port/host/om_services.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/saves/om_savegame.h"

#include <string.h>

// Draws whichever menu the cursor has open, one page per call. DrawMenu__retail picks the page
// from the cursor's menu number and works out half the list's height, and the page function lays
// its entries out as a column. Each DrawMenuEntry call moves the column's y and item number on,
// even for an item outside the grid, so the order of the calls must match the menu's item numbers.
// The dme_ globals change the layout of the next entry and are reset after it. Formatted lines
// share tbuf, so each must be drawn before the next is built.
float MENUDY = -0.12f;
// Layout for the next entry: dme_sx multiplies its width, dme_sy its whole size and the step to
// the following line, dme_symul its height alone, and dme_yadj shifts the drawn text without
// moving the column. Set them just before the entry they are meant for.
float dme_sx = 1.0f, dme_sy = 1.0f, dme_symul = 1.0f, dme_yadj = 0.0f;
float PANELMENUX = -0.435f;
float POWERTEXTY = 0.15f;
float GAMENAMEY = 0.75f;
char edit_txt[64];

namespace {

enum {
    COLOUR_SELECTED_A = 0,
    COLOUR_TITLE = 1,
    COLOUR_ITEM = 2,
    COLOUR_SELECTED_B = 3,
    COLOUR_NAME = 4,
    LANG_FR = 1,
    LANG_DE = 2,
    LANG_IT = 3,
    LANG_ES = 4,
    LANG_NL = 5,
    FRAME_OBJECT = 129,
    FRAME_TURN = 0xC000,
    POWER_ROWS = 6,
    POWER_LINES = 7,
};

bool at60(void) { return om_hz == 60; }

// The text tables hold six languages, so a number above 5 falls back to index 0. Code that
// compares Game.language directly still sees the raw number.
int language(void) { return Game.language <= 5 ? Game.language : 0; }

// A table's text in the current language; a language whose text the
// release did not fill draws nothing rather than reading a null.
const char *tx(const char *const *table)
{
    const char *t = table[language()];
    return t ? t : "";
}

// The blink of the selected item: the two colours alternate by the global
// frame count, 6 of 12 frames at 60 Hz, 5 of 10 at 50 Hz.
bool blink_phase_a(void)
{
    int period = at60() ? 12 : 10;
    return (int)(GlobalTimer.frame % (uint32_t)period) < period / 2;
}
int selected_colour(void) { return blink_phase_a() ? COLOUR_SELECTED_A : COLOUR_SELECTED_B; }

void text(const char *t, float x, float y, float s, int colour)
{
    Text3D(t, x, y, 1.0f, s, s, s, 0, colour);
}

// Matches by pointer, not by characters: the caller has to pass the very pointer tx returns. A
// line built in tbuf never gets a narrowed width here, even with the same words in it.
float narrowing(const cursor_s *c, const char *t)
{
    int l = language();
    if (t == tx(tPRESSxTOCONTINUE)) {
        static const float f[6] = {1.0f, 0.75f, 0.95f, 0.95f, 1.0f, 0.85f};
        return f[l];
    }
    if (t == tx(tADJUSTSCREEN)) {
        static const float f[6] = {1.0f, 1.0f, 1.0f, 1.0f, 0.9f, 0.95f};
        return f[l];
    }
    // The same text stays at full width on the trial-over page, where it stands in the middle of
    // the screen instead of in the pause panel's column.
    if (t == tx(tRESTARTTRIAL) && c->menu != MENU_TRIAL_OVER) {
        static const float f[6] = {1.0f, 0.55f, 0.65f, 0.6f, 0.8f, 0.7f};
        return f[l];
    }
    return 1.0f;
}

// Both ends are inclusive, so y_min 0 and y_max 3 show four items.
bool in_grid(const cursor_s *c, int item) { return item >= c->y_min && item <= c->y_max; }
int item_colour(const cursor_s *c, int item) { return item == c->y ? selected_colour() : COLOUR_ITEM; }

void reset_item_layout(void)
{
    dme_sx = dme_sy = dme_symul = 1.0f;
    dme_yadj = 0.0f;
}

// The sideways slide of the pause panel.
float slide(int p)
{
    // Without a direction the panel stands still. Otherwise the offset runs out at p 30 (60 Hz) or
    // p 25 (50 Hz): at p 0 it is 30 * 0.0667 or 25 * 0.08, both 2.0, and pause_dir 1 puts it on
    // the negative side.
    if (!pause_dir)
        return 0.0f;
    float k = at60() ? 0.0666667f : 0.08f;
    float off = (float)(25 - p + (at60() ? 5 : 0)) * k;
    return pause_dir == 1 ? -off : off;
}

// The running state of one column: where the next entry goes and which item number it has. The
// number is compared with c->y for the blink, so it starts at 0 and every entry must go through
// the column.
struct column_s {
    cursor_s *c;
    float x, y;
    int item;
};

void entry(column_s &col, const char *t) { DrawMenuEntry(col.c, t, &col.x, &col.y, &col.item); }

// The result lives in tbuf and lasts until the next use of that buffer, so neither argument may
// point into it. Text too long for the buffer is cut off.
const char *format(const char *fmt, const char *a, const char *b)
{
    SDL_snprintf(tbuf, sizeof tbuf, fmt, a, b);
    return tbuf;
}

const char *on_off(int v) { return v ? tx(tON) : tx(tOFF); }

void title_menu(cursor_s *c, float h, int p)
{
    column_s col = {c, slide(p), -0.75f - h, 0};
    entry(col, tx(tNEWGAME));
    entry(col, tx(tLOADGAME));
    entry(col, format("%s: %s", tx(tLANGUAGE), tx(LanguageName)));
}

void pause_menu(cursor_s *c, float h)
{
    // h is negative because MENUDY is, so subtracting it starts the column above its centre. With
    // y_min 0 and y_max 2, h is -0.12 and the lines stand at -0.38, -0.50 and -0.62.
    column_s col = {c, PANELMENUX, -0.5f - h, 0};
    entry(col, tx(tRESUME));
    entry(col, tx(tOPTIONS));
    // Both choices take item number 2, so the entry after it keeps its number in the hub as well.
    entry(col, Level == LID_HUB ? tx(tQUIT) : tx(tNEXARIUM));
    entry(col, tx(tRESTARTTRIAL));
}

void options_menu(cursor_s *c, float h)
{
    column_s col = {c, PANELMENUX, -0.5f - h, 0};
    bool spaced = Game.language == MENU_LANGUAGE_DOUBLE;
    entry(col, format(spaced ? "%s:   %s" : "%s: %s", tx(tVIBRATION), on_off(temp_vibration)));
    entry(col, tx(tSOUNDOPTIONS));
    entry(col, tx(tADJUSTSCREEN));
    // Leaving this entry out moves the last one from item 4 to item 3, so the cursor's y_max has
    // to agree with LANGUAGEOPTION.
    if (LANGUAGEOPTION)
        entry(col, tx(tLANGUAGE));
    entry(col, tx(tDONE));
}

const char *volume_text(char *buf, size_t size, int v)
{
    // An arrow shows only where the value can still go, and a space holds its place otherwise: 0
    // gives no left arrow, 100 no right one, 50 gives "< 50% >".
    SDL_snprintf(buf, size, "%c %i%% %c", v > 0 ? '<' : ' ', v, v < 100 ? '>' : ' ');
    return buf;
}

void sound_menu(cursor_s *c, float h)
{
    // The two volume items take two lines each, so four items fill six lines and the column needs
    // a higher start than h alone gives. With y_min 0 and y_max 3, h is -0.18 and the column
    // starts at -0.23.
    column_s col = {c, PANELMENUX, -0.5f - 1.5f * h, 0};
    // Shifts the first line only, since drawing that entry resets dme_yadj.
    if (Game.language == LANG_DE)
        dme_yadj = 0.0275f;
    entry(col, format("%s: %s", tx(tSURROUND), on_off(temp_surround)));
    char sfx[32], music[32];
    DrawMenuEntry2(c, tx(tSFXVOLUME), volume_text(sfx, sizeof sfx, temp_sfx_volume), &col.x, &col.y, &col.item);
    DrawMenuEntry2(c, tx(tMUSICVOLUME), volume_text(music, sizeof music, temp_music_volume), &col.x, &col.y,
                   &col.item);
    entry(col, tx(tDONE));
}

void screen_menu(cursor_s *c, float h)
{
    column_s col = {c, PANELMENUX, -0.5f - h, 0};
    char line[64];
    SDL_snprintf(line, sizeof line, "%s: %i", tx(tHORIZONTAL), temp_screen_x);
    entry(col, line);
    SDL_snprintf(line, sizeof line, "%s: %i", tx(tVERTICAL), temp_screen_y);
    entry(col, line);
    entry(col, tx(tDONE));
}

void gameover_menu(cursor_s *c, float h)
{
    // Nothing is drawn once a level change is pending or while either of these two actions plays.
    if (new_level != -1 || TempAnim.action == 51 || TempAnim.action == 117)
        return;
    column_s col = {c, 0.5f, 0.5f - h, 0};
    // The choices wait for action 34 and a finished fade; the heading below is drawn without them
    // until then.
    if (TempAnim.action == 34 && fadeval == 0) {
        entry(col, tx(tCONTINUE));
        entry(col, tx(tQUIT));
    }
    int l = Game.language;
    bool low = l == LANG_DE || l == LANG_IT || l == LANG_ES || l == LANG_NL;
    text(tx(tGAMEOVER), low ? 0.0f : 0.5f, low ? -0.6f : -0.5f, 0.8f, COLOUR_SELECTED_A);
}

void save_point_menu(cursor_s *c, float h, int p)
{
    bool spaced = Game.language == MENU_LANGUAGE_DOUBLE;
    text(format(spaced ? "%s/ %s" : "%s/%s", tx(tLOAD), tx(tSAVE)), 0.0f, 0.75f, 0.6f, COLOUR_SELECTED_A);
    om_saves_services.draw_slot(&Game, 0.0f, 0.25f, 4);
    bool german = Game.language == LANG_DE;
    // German spreads its lines: with h at -0.18 the extra 0.222 * h after each entry makes the
    // step -0.16 instead of -0.12. The start moves up from -0.32 to about -0.2 to pay for it, so
    // the last line stays at -0.68 either way.
    column_s col = {c, slide(p), german ? -0.5f - 1.666f * h : -0.5f - h, 0};
    const char *items[4] = {tx(tLOADGAME), tx(tSAVEGAME), tx(tDELETEGAME), tx(tEXIT)};
    for (const char *t : items) {
        entry(col, t);
        if (german)
            col.y += 0.222f * h;
    }
}

const char *page_title(int menu)
{
    // Relies on the menu numbers running in threes from MENU_LOAD_GRID: offsets 0 to 2 are load, 3
    // to 5 save, and the rest delete. Renumbering those menus would put the wrong heading on a
    // page.
    switch ((menu - MENU_LOAD_GRID) / 3) {
    case 0: return tx(tLOADGAME);
    case 1: return tx(tSAVEGAME);
    default: return tx(tDELETEGAME);
    }
}

void slot_grid(cursor_s *c)
{
    text(page_title(c->menu), 0.0f, 0.75f, 0.6f, COLOUR_SELECTED_A);
    bool saving = c->menu == MENU_SAVE_GRID;
    // Saving needs no earlier save, so its grid is shown even when there is none.
    if (!saving && !om_saves_services.any()) {
        text(tx(tNODATAAVAILABLE), 0.0f, 0.0f, 0.6f, COLOUR_SELECTED_A);
        // The one place where drawing moves the cursor: with no slot to choose, the selection is
        // forced onto the cancel line. It must happen before that line is drawn below, as its
        // colour is taken from c->y.
        c->y = c->y_max;
    } else {
        om_saves_services.draw_slots();
    }
    text(tx(tCANCEL), 0.0f, -0.75f, 0.6f, c->y == c->y_max ? selected_colour() : COLOUR_ITEM);
}

void slot_confirm(cursor_s *c, float h, int p)
{
    text(page_title(c->menu - 1), 0.0f, 0.75f, 0.6f, COLOUR_SELECTED_A);
    if (game)
        om_saves_services.draw_slot(game, 0.0f, 0.25f, 4);
    if (c->menu == MENU_LOAD_CONFIRM) {
        text(tx(tCONFIRMLOAD), 0.0f, -0.3f, 0.6f, COLOUR_SELECTED_A);
    } else if (c->menu == MENU_DELETE_CONFIRM) {
        text(tx(tCONFIRMDELETE), 0.0f, -0.3f, 0.6f, COLOUR_SELECTED_A);
    } else if (!game || game->empty) {
        text(tx(tCONFIRMSAVE), 0.0f, -0.3f, 0.6f, COLOUR_SELECTED_A);
    } else {
        // This table holds two strings per language, so language 2 uses entries 4 and 5. tx would
        // pick the wrong one, hence the separate null checks.
        const char *first = tCONFIRMOVERWRITE[language() * 2], *second = tCONFIRMOVERWRITE[language() * 2 + 1];
        text(first ? first : "", 0.0f, -0.3f, 0.6f, COLOUR_SELECTED_A);
        text(second ? second : "", 0.0f, -0.45f, 0.6f, COLOUR_SELECTED_A);
    }
    column_s col = {c, slide(p), -0.7f - h, 0};
    entry(col, tx(tYES));
    entry(col, tx(tNO));
}

void result_page(const char *title, const char *result)
{
    text(title, 0.0f, 0.75f, 0.6f, COLOUR_SELECTED_A);
    text(result, 0.0f, -0.3f, 0.6f, COLOUR_SELECTED_A);
}

// A power's or item's message: title, its character, the help lines and,
// once the input wait is over, the prompt to go on.
void item_message(cursor_s *c, float h)
{
    // Guards the index into PData; any number outside its rows draws nothing.
    if (new_power < 0 || new_power >= POWER_ROWS)
        return;
    const powerdata_s &row = PData[new_power];
    int l = Game.language;
    float title_sx = new_power == 0 && l == LANG_FR ? 0.55f : 0.6f;
    Text3D(row.name ? row.name : "", 0.0f, 0.6f + POWERTEXTY, 1.0f, title_sx, 0.6f, 0.6f, 0, COLOUR_TITLE);
    if (c->input_wait == 0) {
        column_s col = {c, 0.0f, POWERTEXTY - 0.6f - h, 0};
        entry(col, tx(tPRESSxTOCONTINUE));
    }
    int16_t character;
    // The first two bytes of raw0 are the character number in the host's byte order, copied so
    // that alignment does not matter. The third byte is a letter that only sets the size; one
    // outside the font's range leaves the character undrawn.
    memcpy(&character, row.raw0, sizeof character);
    int letter = row.raw0[2];
    if (letter >= 'a' && letter < 'a' + FONT3D_LETTERS) {
        float s = 2.5f * Font3DObjTab[letter - 'a'].scale;
        DrawPanel3DCharacter(character, 0.0f, -0.8f, 1.0f, s, s, s, 0, 0, 0, -1, 0.0f, 1);
    }
    // The lines are counted first so that the block can be centred on POWERTEXTY. With step
    // -0.144, three lines stand at 0.294, 0.15 and 0.006. Empty lines are skipped in both loops
    // and leave no gap.
    int lines = 0;
    for (int i = 0; row.text && i < POWER_LINES; i++)
        if (row.text[i] && row.text[i][0])
            lines++;
    float step = 1.2f * MENUDY;
    float y = POWERTEXTY - step * (float)(lines - 1) * 0.5f;
    float sy = l == LANG_DE || l == LANG_IT || l == LANG_ES ? 0.5f : 0.6f;
    for (int i = 0; row.text && i < POWER_LINES; i++) {
        if (!row.text[i] || !row.text[i][0])
            continue;
        Text3D(row.text[i], 0.0f, y, 1.0f, 0.6f, sy, 0.6f, 0, COLOUR_SELECTED_A);
        y += step;
    }
}

void name_frame(int menu, float x, float y)
{
    // No frame is drawn while cutmovie holds anything but -1.
    if (cutmovie != -1)
        return;
    const objtab_s &o = ObjTab[FRAME_OBJECT];
    // The name page needs two frames, one behind the letters and one higher up; the other pages
    // get a single frame with a larger third scale.
    if (menu == MENU_NAME) {
        DrawPanel3DObject(FRAME_OBJECT, x, y, 1.0f, 0.1187f, 0.125f, 0.06f, (int16_t)FRAME_TURN, 0, 0, o.obj.scene,
                          o.obj.special, 1);
        DrawPanel3DObject(FRAME_OBJECT, 0.0f, 0.5f, 1.0f, 0.2f, 0.125f, 0.06f, (int16_t)FRAME_TURN, 0, 0,
                          o.obj.scene, o.obj.special, 1);
    } else {
        DrawPanel3DObject(FRAME_OBJECT, x, y, 1.0f, 0.1187f, 0.125f, 0.1187f, (int16_t)FRAME_TURN, 0, 0,
                          o.obj.scene, o.obj.special, 1);
    }
}

} // namespace

// An item outside the grid is not drawn but still takes its line and its number, which keeps the
// later items in step with c->y.
void DrawMenuEntry(cursor_s *c, const char *t, float *x, float *y, int *item)
{
    if (in_grid(c, *item)) {
        float s = 0.6f * dme_sy;
        Text3D(t, *x, *y + dme_yadj, 1.0f, s * dme_sx * narrowing(c, t), s * dme_symul, s, 0, item_colour(c, *item));
    }
    *y += MENUDY * dme_sy;
    (*item)++;
    reset_item_layout();
}

void DrawMenuEntry2(cursor_s *c, const char *label, const char *value, float *x, float *y, int *item)
{
    // Taken before the reset at the end, since both lines and the advance use the same step. One
    // item number covers the label and the value, so they blink together; the narrowing applies to
    // the label alone.
    float step = MENUDY * dme_sy;
    if (in_grid(c, *item)) {
        float s = 0.6f * dme_sy;
        float narrow = 1.0f;
        if (label == tx(tSFXVOLUME) || label == tx(tMUSICVOLUME))
            narrow = language() == LANG_ES ? 0.75f : language() == LANG_DE ? 0.9f : 1.0f;
        int colour = item_colour(c, *item);
        Text3D(label, *x, *y + dme_yadj, 1.0f, s * dme_sx * narrow, s * dme_symul, s, 0, colour);
        Text3D(value, *x, *y + step + dme_yadj, 1.0f, dme_sx * 0.6f * dme_sy, s * dme_symul, s, 0, colour);
    }
    *y += 2.0f * step;
    (*item)++;
    reset_item_layout();
}

// Skips a line and an item number without drawing. Unlike the drawing calls it leaves the dme_
// values as they are for the entry that follows.
void NextMenuEntry(float *y, int *item)
{
    *y += MENUDY * dme_sy;
    (*item)++;
}

void DrawNameInputTable(cursor_s *c, float x, float y)
{
    bool spaced = Game.language == MENU_LANGUAGE_DOUBLE;
    // Centres the rows on y using the cursor's whole range, so the lines below the letters count
    // towards the height. Column 3 stands at x, the others 0.06 apart.
    float top = y - (float)(c->y_max - c->y_min) * MENUDY * 0.5f;
    for (int r = 0; r < MENU_LETTER_ROWS; r++) {
        for (int k = 0; k < MENU_LETTER_COLUMNS; k++) {
            char letter[3] = {NameInputTable[r * MENU_LETTER_COLUMNS + k], spaced ? ' ' : '\0', '\0'};
            SDL_strlcpy(tbuf, letter, sizeof tbuf);
            bool selected = c->y == r && c->x == k;
            text(tbuf, x + (float)(k - 3) * 0.06f, top + (float)r * MENUDY, 0.6f,
                 selected ? selected_colour() : COLOUR_ITEM);
        }
    }
    // These two lines appear only if the cursor can reach them. They are items 4 and 5 by number,
    // which fits as long as the letters take rows 0 to 3.
    float below = top + (float)MENU_LETTER_ROWS * MENUDY;
    if (c->y_max > 3)
        text(tx(tDONE), x, below, 0.6f, c->y == 4 ? selected_colour() : COLOUR_ITEM);
    if (c->y_max > 4)
        text(tx(tCANCEL), x, below + MENUDY, 0.6f, c->y == 5 ? selected_colour() : COLOUR_ITEM);
    name_frame(c->menu, x, y);
}

// Builds the name in edit_txt with two-character marks around the letter being entered, so that it
// blinks in time with the menus. The result is overwritten by the next call.
char *MakeEditText(const char *name)
{
    bool two = Game.language == MENU_LANGUAGE_DOUBLE;
    size_t n = 0;
    auto put = [&](const char *s, size_t len) {
        // A piece that would leave no room for the terminator is dropped whole, so n stays below
        // the buffer's size.
        if (n + len < sizeof edit_txt) {
            memcpy(edit_txt + n, s, len);
            n += len;
        }
    };
    put("#g", 2);
    size_t len = strnlen(name, 16);
    for (size_t i = 0; i < len;) {
        // In the double language a letter takes two bytes, and i_nameinput counts letters: 3 there
        // means byte 6. A lone last byte is taken by itself.
        size_t w = two && i + 1 < len ? 2 : 1;
        if ((int)i == i_nameinput * (two ? 2 : 1)) {
            put(blink_phase_a() ? "#o" : "#b", 2);
            put(name + i, w);
            put("#g", 2);
        } else {
            put(name + i, w);
        }
        i += w;
    }
    edit_txt[n] = '\0';
    return edit_txt;
}

void DrawMenu__retail(cursor_s *c, int p)
{
    if (editor_active || c->wait != 0 || c->menu == MENU_NONE || GameMode == 1)
        return;
    // These pages wait until the panel has arrived, at the same p where slide reaches zero.
    if (c->menu >= MENU_PAUSE && c->menu <= MENU_LEVELS && p < (at60() ? 30 : 25))
        return;
    // Half the list's height, negative like MENUDY; the pages subtract it to centre their column.
    float h = (float)(c->y_max - c->y_min) * MENUDY * 0.5f;
    reset_item_layout();
    switch (c->menu) {
    case MENU_TITLE:
        title_menu(c, h, p);
        break;
    case MENU_NAME:
        DrawNameInputTable(c, 0.0f, -0.5f);
        text(MakeEditText(Game.name), 0.0f, GAMENAMEY, 1.0f, COLOUR_NAME);
        break;
    case MENU_PAUSE:
        pause_menu(c, h);
        break;
    case MENU_OPTIONS:
        options_menu(c, h);
        break;
    case MENU_SOUND:
        sound_menu(c, h);
        break;
    case MENU_SCREEN:
        screen_menu(c, h);
        break;
    case MENU_LANGUAGE: {
        column_s col = {c, PANELMENUX, -0.5f - h, 0};
        // Lists each language by its own index instead of through tx, so the list reads the same
        // whatever the current language is.
        for (int l = 0; l < 6; l++)
            entry(col, LanguageName[l] ? LanguageName[l] : "");
        break;
    }
    case MENU_QUIT: {
        column_s col = {c, PANELMENUX, -0.5f - h, 0};
        entry(col, tx(tYES));
        entry(col, tx(tNO));
        break;
    }
    case MENU_TRIAL_OVER:
    case MENU_RACE_OVER: {
        column_s col = {c, slide(p), -0.7f - h, 0};
        entry(col, c->menu == MENU_TRIAL_OVER ? tx(tRESTARTTRIAL) : tx(tRESTARTRACE));
        entry(col, tx(tNEXARIUM));
        break;
    }
    case MENU_TIME_NAME:
        DrawNameInputTable(c, 0.0f, TT_INPUTY);
        break;
    case MENU_GAMEOVER:
        gameover_menu(c, h);
        break;
    case MENU_SAVE_POINT:
        save_point_menu(c, h, p);
        break;
    case MENU_LOAD_GRID:
    case MENU_SAVE_GRID:
    case MENU_DELETE_GRID:
        slot_grid(c);
        break;
    case MENU_LOAD_CONFIRM:
    case MENU_SAVE_CONFIRM:
    case MENU_DELETE_CONFIRM:
        slot_confirm(c, h, p);
        break;
    case MENU_LOADED:
        result_page(tx(tLOADGAME), tx(tGAMELOADED));
        break;
    case MENU_SAVED:
        result_page(tx(tSAVEGAME), om_saves_services.ok() ? tx(tGAMESAVED) : tx(tFAILEDTOSAVE));
        break;
    case MENU_DELETED:
        result_page(tx(tDELETEGAME), om_saves_services.ok() ? tx(tGAMEDELETED) : tx(tFAILEDTODELETE));
        break;
    case MENU_ITEM:
        item_message(c, h);
        break;
    case MENU_CREDITS:
        DrawCredits();
        break;
    default:
        break;
    }
}
