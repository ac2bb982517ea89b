// The save menu pages around the game's 2x2 save grid. The grid shows one
// page of four numbered saves: a page opens on the newest save, a step past
// the grid's left or right edge turns the page (and, at the end of the
// manual list, goes on into the automatic one), L1 and R1 switch lists, and
// the pages carry the list's name, the platform and the page arrows. Game
// thread only.
#include <string.h>

#include "game/creature.h"
#include "game/font3d.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/menu.h"
#include "game/panel.h"
#include "game/text.h"
#include "kaps2/ps2ctl.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/saves/om_savegame.h"
#include "port/saves/om_saveslot.h"
#include "port/saves/om_savestore.h"
#include "port/sound/om_kasound.h"

namespace {

// The PAD values are masks for the pad's button bits; PAD_ARROWS holds PAD_RIGHT, PAD_LEFT and two
// more bits.
enum {
    PAD_L1_R1 = 0x000C,
    PAD_RIGHT = 0x2000,
    PAD_LEFT = 0x8000,
    PAD_ARROWS = 0xF000,
    PAUSE_SLIDING_LAST = 24,
    LETTER_CRYSTAL = 117,
    LETTER_GEM = 119,
    RELIC_ROW = 3,
    FRAME_OBJECT = 129,
    FRAME_TURN = 0xC000,
    SLOT_BLINK = 10,
    COLOUR_PLAIN = 0,
    COLOUR_BLINK_A = 4,
    COLOUR_BLINK_B = 3,
    LANGUAGE_DOUBLE_BYTE = 99,
};

// Indexed by Game.language, as are the three tables after it. They have six entries, so the
// drawing code turns back when the language is above 5, which also covers LANGUAGE_DOUBLE_BYTE.
const char *const manual_names[6] = {"MANUAL SAVES",       "SAUVEGARDES MANUELLES", "MANUELLE SPEICHERSTAENDE",
                                     "SALVATAGGI MANUALI", "GUARDADOS MANUALES",    "HANDMATIGE SAVES"};
const char *const automatic_names[6] = {"AUTOSAVES",      "SAUVEGARDES AUTO",      "AUTOMATISCHE SPEICHERSTAENDE",
                                        "AUTOSALVATAGGI", "GUARDADOS AUTOMATICOS", "AUTOMATISCHE SAVES"};

// The saving and deleting pages' text while the job runs.
const char *const saving_texts[6] = {"SAVING...",    "SAUVEGARDE EN COURS...", "SPEICHERN...",
                                     "SALVATAGGIO IN CORSO...", "GUARDANDO...", "OPSLAAN..."};
const char *const deleting_texts[6] = {"DELETING...",    "SUPPRESSION EN COURS...", "LOESCHEN...",
                                       "ELIMINAZIONE IN CORSO...", "ELIMINANDO...", "VERWIJDEREN..."};

// Ordered by row * 2 + column, the same index DrawGameSlots works out from the cursor.
const float slot_at[4][2] = {{-0.35f, 0.325f}, {0.35f, 0.325f}, {-0.35f, -0.325f}, {0.35f, -0.325f}};

bool grid(int page) { return page == MENU_LOAD_GRID || page == MENU_SAVE_GRID || page == MENU_DELETE_GRID; }

bool next_page(void) { return om_saves_page() + 1 < om_saves_pages(); }

// Writes the menu's remembered item along with the live cursor, so the two agree.
void place(cursor_s *c, int x, int y)
{
    c->x = (int8_t)x;
    c->y = (int8_t)y;
    c->last_item[c->menu][0] = (int8_t)x;
    c->last_item[c->menu][1] = (int8_t)y;
}

void text(const char *t, float x, float y, float s, int colour) { Text3D(t, x, y, 1.0f, s, s, s, 0, colour); }

// Compares addresses, not contents: a copy of a row gives -1, and DrawGameSlot then has no stored
// time for it.
int slot_row(const game_s *record)
{
    for (int r = 0; r < 4; r++)
        if (record == &SaveSlot[r])
            return r;
    return -1;
}

} // namespace

// Acts only when the page differs from the one noted last. The new page is noted before anything
// else, so a second call for the same page does nothing.
void om_savemenu_enter(cursor_s *c)
{
    int m = c->menu, p = om_savemenu_page;
    om_savemenu_page = m;
    if (m == p || !grid(m))
        return;
    if (p == MENU_LOAD_CONFIRM || p == MENU_SAVE_CONFIRM || p == MENU_DELETE_CONFIRM) {
        // Back from the question: the page, the list and the cursor stay.
        om_saves_show(om_saves_page());
        return;
    }
    // The save grid opens on the manual list; the load and delete grids open on the automatic one
    // when it has saves.
    om_saves_autos(m != MENU_SAVE_GRID && om_saves_has_autos());
    int n = om_saves_latest();
    if (n < 0) {
        place(c, 0, 0);
        return;
    }
    if (n / 4 != om_saves_page())
        om_saves_show(n / 4);
    // Four saves to a page, two to a row: save 6 is on page 1 (6 / 4), column 0 (6 % 2), row 1 (6
    // / 2 % 2).
    place(c, n % 2, (n / 2) % 2);
}

// The drawing's way into the page change. om_savemenu_proc makes the same call, so whichever runs
// first after a change does the work.
void om_savemenu_prepare(cursor_s *c)
{
    om_savemenu_enter(c);
}

bool om_savemenu_progress(cursor_s *c)
{
    // Until the job is done the result is not known: the game's own page
    // would already say the save failed.
    int m = c->menu;
    if ((m != MENU_SAVED && m != MENU_DELETED) || Game.language > 5 || !om_saves_pending())
        return false;
    const char *t = (m == MENU_SAVED ? saving_texts : deleting_texts)[Game.language];
    size_t n = strlen(t);
    // Only the first scale shrinks, and only above 32 letters: a text of 64 would get 0.25 in
    // place of 0.5.
    Text3D(t, 0.0f, 0.0f, 1.0f, 0.5f * SDL_min(1.0f, 32.0f / (float)n), 0.5f, 0.5f, 0, COLOUR_PLAIN);
    return true;
}

// Runs after the game has moved the cursor, with the column from before the move, and corrects the
// result where the move crossed the grid's edge.
void om_savemenu_proc(cursor_s *c, kapad_s *pad, int column)
{
    int p = om_savemenu_page;
    om_savemenu_enter(c);
    int m = c->menu;
    // On the step that enters a grid m differs from p, so the press that opened the page does not
    // also turn it.
    if (m != p || !grid(m) || !pad || c->wait != 0 || c->input_wait != 0)
        return;
    if (fadeval > 0 || (Paused >= 1 && Paused <= PAUSE_SLIDING_LAST))
        return;
    int pressed = pad->buttons_new;
    bool saving = m == MENU_SAVE_GRID;
    if (!saving && (pressed & PAD_L1_R1) && (om_saves_automatic() || om_saves_has_autos())) {
        om_saves_autos(!om_saves_automatic());
        place(c, 0, 0);
        return;
    }
    // Without a change of column there is no edge to cross, and the row at y_max takes no part in
    // paging.
    if (column == c->x || c->y == c->y_max)
        return;
    // The stick counts only when no arrow button is newly pressed.
    if (!(pressed & PAD_ARROWS))
        pressed |= stick_bits_db;
    bool right = pressed & PAD_RIGHT, left = pressed & PAD_LEFT;
    // The game's cursor wraps, so a step right from column 1 arrives in column 0. That is already
    // the right column on the next page; where nothing follows, x goes back to 1 to undo the wrap.
    if (column == 1 && right && c->x == 0) {
        if (next_page())
            om_saves_show(om_saves_page() + 1);
        else if (saving || om_saves_automatic() || !om_saves_has_autos())
            c->x = 1;
        else
            om_saves_autos(true);
    } else if (column == 0 && left && c->x == 1) {
        // The mirror case: a step left from column 0 has wrapped to 1, which suits the page
        // before. On the first page, x returns to 0 unless the automatic list is showing.
        if (om_saves_page() > 0) {
            om_saves_show(om_saves_page() - 1);
        } else if (saving) {
            c->x = 0;
        } else if (om_saves_automatic()) {
            // The list is switched before om_saves_pages is asked, so the count belongs to the
            // manual list and the cursor lands on its last page.
            om_saves_autos(false);
            om_saves_show(om_saves_pages() - 1);
        } else {
            c->x = 0;
        }
    }
    // x may have been corrected above, so the remembered column is brought into line.
    c->last_item[m][0] = c->x;
}

void om_savemenu_draw(cursor_s *c)
{
    int m = c->menu;
    if (m < MENU_SAVE_POINT || m > MENU_DELETED || Game.language > 5 || m == MENU_LOADED || m == MENU_SAVED ||
        m == MENU_DELETED)
        return;
    text(om_savemenu_handheld ? "STEAM DECK" : "PC", 0.0f, 0.63f, 0.45f, COLOUR_PLAIN);
    if (!grid(m))
        return;
    bool automatic = om_saves_automatic();
    text((automatic ? automatic_names : manual_names)[Game.language], 0.0f, 0.54f, 0.32f, COLOUR_PLAIN);
    bool back, forward;
    if (m == MENU_SAVE_GRID) {
        // The arrows must follow the paging rules of om_savemenu_proc. While saving, the manual
        // list is the only one, so just its own pages count; otherwise the first automatic page
        // still leads back and the last manual page leads on if there are autosaves.
        back = om_saves_page() > 0;
        forward = next_page();
    } else {
        bool has_autos = om_saves_has_autos();
        // The same condition under which om_savemenu_proc lets L1 and R1 switch lists.
        if (automatic || has_autos)
            text("q / r", 0.0f, -0.83f, 0.32f, COLOUR_PLAIN);
        if (!om_saves_any())
            return;
        back = om_saves_page() > 0 || automatic;
        forward = next_page() || (!automatic && has_autos);
    }
    if (back)
        text("<", -0.85f, 0.0f, 1.0f, COLOUR_PLAIN);
    if (forward)
        text(">", 0.85f, 0.0f, 1.0f, COLOUR_PLAIN);
}

void DrawGameSlots(void)
{
    // Cursor (1, 1) gives slot 3. Below the two rows the result is -1, which matches no slot, so
    // none blinks.
    int under = Cursor.y < 2 ? Cursor.y * 2 + Cursor.x : -1;
    // Five frames in one colour, then five in the other.
    bool phase_a = GlobalTimer.frame % SLOT_BLINK < SLOT_BLINK / 2;
    for (int i = 0; i < 4; i++) {
        int colour = i != under ? COLOUR_PLAIN : phase_a ? COLOUR_BLINK_A : COLOUR_BLINK_B;
        DrawGameSlot(&SaveSlot[i], slot_at[i][0], slot_at[i][1], colour);
    }
}

void DrawGameSlot(const game_s *record, float x, float y, int colour)
{
    if (record->empty) {
        // A language whose text the release did not fill draws nothing.
        const char *empty = tEMPTY[Game.language <= 5 ? Game.language : 0];
        text(empty ? empty : "", x, y, 0.6f, colour);
    } else {
        const char *name = om_names_of(record);
        text(name, x, y + 0.15f, om_names_scale(0.6f, name, 8), colour);
        // The recount works on a copy, because the record is const and drawing must not change the
        // totals it holds.
        game_s counted = *record;
        om_saves_recount(&counted);
        char line[32];
        SDL_snprintf(line, sizeof line, "%i%%", counted.percent);
        text(line, x - 0.15f, y, 0.6f, COLOUR_PLAIN);
        // The counts with their icons; the double-byte release spaces them.
        const struct {
            int count;
            char letter;
            float dx, dy;
        } counts[] = {
            {counted.crystals, CLetter[LETTER_CRYSTAL], 0.15f, 0.0f},
            {counted.gems, CLetter[LETTER_GEM], -0.125f, -0.15f},
            {counted.relics, (char)ObjTab[RELIC_ROW].letter, 0.125f, -0.15f},
        };
        for (const auto &n : counts) {
            SDL_snprintf(line, sizeof line, "%i%c", n.count, n.letter);
            // Spaced in place within line, after the count and its icon letter are joined.
            if (Game.language == LANGUAGE_DOUBLE_BYTE)
                AddSpacesIntoText(line, sizeof line, SPACE_ALL);
            text(line, x + n.dx, y + n.dy, 0.6f, COLOUR_PLAIN);
        }

        om_save_time_s t = {};
        // A grid row shows its stored save time and the live game shows the present moment. Other
        // records keep year 0, and the line is left out.
        int row = slot_row(record);
        if (row >= 0)
            t = om_saves_time(row);
        else if (record == &Game)
            om_save_time_from(om_saveio_now_fn(), &t);
        if (t.year != 0) {
            // NTSC discs put the month first: 14:05 on day 9 of month 3 reads "14:05 03.09" there
            // and "14:05 09.03" elsewhere, each followed by the two-digit year.
            bool us = om_disc_ntsc();
            SDL_snprintf(line, sizeof line, "%02d:%02d %02d.%02d.%02d", t.hour, t.minute, us ? t.month : t.day,
                         us ? t.day : t.month, t.year % 100);
            text(line, x, y - 0.3f, 0.5f, COLOUR_PLAIN);
        }
    }
    const objtab_s &o = ObjTab[FRAME_OBJECT];
    // Drawn for empty and filled slots alike. As int16_t, FRAME_TURN becomes -16384.
    DrawPanel3DObject(FRAME_OBJECT, x, y, 1.01f, 0.12f, 0.125f, 0.08f, (int16_t)FRAME_TURN, 0, 0, o.obj.scene,
                      o.obj.special, 1);
}
