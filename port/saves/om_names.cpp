// The long names: the player's name and the best-time names as typed, kept
// beside the game record, whose own fields hold only their first 8 or 3
// letters. A long name is shown only while the record's short name still
// is its beginning, so a name the game changed on its own never shows a
// stale long one.
#include <string.h>

#include "port/host/om_services.h"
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

int om_names_time_max(void)
{
    return om_gameplay_services.long_time_names() ? 8 : 3;
}

// The long names that belong to a record: the live ones to Game, a row's
// to that row of the save grid; none to any other record.
static om_save_names_s *om_names_for(const uint8_t *record)
{
    if (record == (const uint8_t *)(const void *)&Game)
        return &om_names_live;
    for (int r = 0; r < 4; r++)
        if (record == om_save_row_bytes(r))
            return &om_names_rows[r];
    return nullptr;
}

const char *om_names_time_text(const char *name)
{
    const uint8_t *p = (const uint8_t *)name;
    const uint8_t *records[5] = {(const uint8_t *)(const void *)&Game};
    for (int r = 0; r < 4; r++)
        records[r + 1] = om_save_row_bytes(r);
    for (const uint8_t *record : records) {
        // Compared as addresses, so a name outside every record is no error.
        uintptr_t at = (uintptr_t)p, base = (uintptr_t)record;
        if (at < base + OM_GAME_LEVELS || at >= base + OM_GAME_LEVELS + OM_SAVE_LEVELS * OM_GAME_LEVEL_SIZE)
            continue;
        size_t offset = at - base - OM_GAME_LEVELS;
        size_t level = offset / OM_GAME_LEVEL_SIZE, inside = offset % OM_GAME_LEVEL_SIZE;
        if (inside < OM_GAME_LEVEL_TIMES || (inside - OM_GAME_LEVEL_TIMES) % 8 != 0)
            return name;
        size_t entry = (inside - OM_GAME_LEVEL_TIMES) / 8;
        if (entry >= OM_SAVE_TIMES)
            return name;
        const char *long_name = om_names_for(record)->levels[level][entry];
        return om_names_match(long_name, name, 3) ? long_name : name;
    }
    return name;
}

// After the game put a new best time into a level's table at a slot (3 no
// record): the long names move down with the short names and times it
// pushed, and the new entry's long name waits for the name typed for it.
void om_names_new_time(int slot, int level)
{
    if (slot < 0 || slot >= OM_SAVE_TIMES || level < 0 || level >= OM_SAVE_LEVELS)
        return;
    char (*entries)[9] = om_names_live.levels[level];
    if (slot < 2)
        memcpy(entries[2], entries[1], sizeof entries[2]);
    if (slot == 0)
        memcpy(entries[1], entries[0], sizeof entries[1]);
    entries[slot][0] = 0;
}

const char *om_names_of(const game_s *record)
{
    const char *own = (const char *)record + OM_GAME_NAME;
    const om_save_names_s *names = om_names_for((const uint8_t *)(const void *)record);
    return names && om_names_match(names->game, own, 8) ? names->game : own;
}

float om_names_scale(float base, const char *text, int n)
{
    size_t length = strlen(text);
    return length <= (size_t)n ? base : base * (float)n / (float)length;
}
