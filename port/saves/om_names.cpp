// The long names: the player's name and the best-time names as typed, kept
// beside the game record, whose own fields hold only their first 8 or 3
// letters. A long name is shown only while the record's short name still
// is its beginning, so a name the game changed on its own never shows a
// stale long one.
#include <string.h>

#include "port/saves/om_savegame.h"

static om_save_names_s om_names_live, om_names_rows[4];

om_save_names_s *om_names_game(void)
{
    return &om_names_live;
}

om_save_names_s *om_names_slot(int row)
{
    return &om_names_rows[row & 3];
}

void om_names_save(int row)
{
    if (row >= 0 && row < 4)
        om_names_rows[row] = om_names_live;
}

void om_names_load(int row)
{
    if (row >= 0 && row < 4)
        om_names_live = om_names_rows[row];
}

void om_names_defaulted(int all)
{
    if (all)
        memset(om_names_live.levels, 0, sizeof om_names_live.levels);
}

// The short name has exactly `width` letters: the long one's beginning,
// padded with blanks where the long one is shorter.
static bool om_names_match(const char *name, const char *short_name, int width)
{
    size_t length = strlen(name);
    if (length == 0 || memchr(short_name, 0, (size_t)width) || short_name[width] != 0)
        return false;
    for (int k = 0; k < width; k++)
        if (short_name[k] != ((size_t)k < length ? name[k] : ' '))
            return false;
    return true;
}

const char *om_names_of(const game_s *record)
{
    const char *own = (const char *)record + OM_GAME_NAME;
    const om_save_names_s *names = nullptr;
    if (record == &Game)
        names = &om_names_live;
    for (int r = 0; r < 4; r++)
        if ((const uint8_t *)record == om_save_row_bytes(r))
            names = &om_names_rows[r];
    return names && om_names_match(names->game, own, 8) ? names->game : own;
}

float om_names_scale(float base, const char *text, int n)
{
    size_t length = strlen(text);
    return length <= (size_t)n ? base : base * (float)n / (float)length;
}
