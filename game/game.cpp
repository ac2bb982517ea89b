// The game record: the player's progress (Game), the four save-grid rows the
// save menus copy it into (SaveSlot) and the menus' pointer to the row in use;
// the level table, the hub table and where the game is now.
#include "game/game.h"

#include "game/chase.h"
#include "game/text.h"
#include "port/data/levels/om_ldata.h"
#include "port/host/om_log.h"
#include "port/host/om_services.h"
#include "port/saves/om_savegame.h"
#include "port/host/sdl3/om_sdl3.h"

#include <stddef.h>
#include <string.h>

game_s Game;
game_s SaveSlot[4];
game_s *game;

// ---------------------------------------------------------------- the tables

// Row n before the program's data fills the table: the path the saves key
// on, and 255 in the two bytes that every row of the release holds there, so
// that a row without data never reads as a door of hub 0.
static constexpr ldata_s ldata_default(int n)
{
    ldata_s r{};
    r.path = n < OM_SAVE_LEVELS ? const_cast<char *>(om_save_level_paths[n]) : nullptr;
    r.spare_byte = 255;
    r.hub = -1;
    return r;
}

#define L4(n) ldata_default(n), ldata_default(n + 1), ldata_default(n + 2), ldata_default(n + 3)
ldata_s LData[LDATA_ROWS] = {L4(0),  L4(4),  L4(8),  L4(12), L4(16), L4(20), L4(24),
                             L4(28), L4(32), L4(36), L4(40)};
#undef L4

// A hub without data leads to no level.
#define H {-1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0}
int8_t HData[HUBS][12] = {H, H, H, H, H, H};
#undef H

static void ldata_fill(ldata_s *r, const om_ldata_row_s &d)
{
    for (int i = 0; i < 3; i++)
        r->relic_time[i] = d.relic_time[i];
    r->music = (int16_t)d.music;
    r->bonus_music = (int16_t)d.bonus_music;
    r->sfx_count = (uint16_t)d.spare_word;
    r->spare_byte = (uint8_t)d.spare_byte;
    r->hub = (int8_t)(uint8_t)d.hub;
    r->flags = (uint16_t)d.flags;
    r->character = (int16_t)d.character;
    r->player_type = (int16_t)d.player_type;
    r->far_clip = (uint16_t)d.far_clip;
    r->start_position = {d.start[0], d.start[1], d.start[2]};
    r->bonus_position = {d.bonus[0], d.bonus[1], d.bonus[2]};
    r->fog_near = d.fog_near;
    r->fog_far = d.fog_far;
    for (int i = 0; i < 4; i++) {
        r->fog_colour[i] = (uint8_t)d.fog_colour[i];
        r->haze[i] = (uint8_t)d.haze[i];
    }
}

// The retail addresses of the rows' character model lists, kept until the
// data image that translates them is built (after the tables are filled).
static uint32_t ldata_clist_addr[LDATA_ROWS];
static uint32_t ldata_pchase_addr[LDATA_ROWS];

// The program's release data: every row and hub starts again from its
// default, then takes what the data lists (a listed name replaces the
// name table's entry; names the data does not list are left as they are). A row or hub number outside the
// tables is a fault of the data file and is skipped with a warning.
void FillLevelTables(const om_ldata_tables_s *t)
{
    for (int n = 0; n < LDATA_ROWS; n++)
        LData[n] = ldata_default(n);
    for (int h = 0; h < HUBS; h++)
        for (int i = 0; i < 12; i++)
            HData[h][i] = (int8_t)(i < 6 ? -1 : 0);
    auto in_table = [](int row, int rows, const char *what) {
        if (row >= 0 && row < rows)
            return true;
        SDL_LogWarn(OM_LOG_GAME, "level data: %s %d is outside the table; skipped", what, row);
        return false;
    };
    for (const om_ldata_path_s *p = t->paths; p->row != -1; p++)
        if (in_table(p->row, LDATA_ROWS, "path row"))
            LData[p->row].path = const_cast<char *>(p->path);
    for (int n = 0; n < LDATA_ROWS; n++)
        ldata_clist_addr[n] = ldata_pchase_addr[n] = 0;
    for (const om_ldata_row_s *d = t->rows; d->row != -1; d++)
        if (in_table(d->row, LDATA_ROWS, "row")) {
            ldata_fill(&LData[d->row], *d);
            ldata_clist_addr[d->row] = d->clist;
            ldata_pchase_addr[d->row] = d->pchase;
        }
    for (const om_ldata_name_s *m = t->names; m->row != -1; m++)
        if (in_table(m->row, LDATA_ROWS, "name row"))
            LevelName[m->row * LANGUAGES] = m->name;
    for (const om_hdata_row_s *d = t->hubs; d->hub != -1; d++)
        if (in_table(d->hub, HUBS, "hub"))
            for (int i = 0; i < 12; i++)
                HData[d->hub][i] = (int8_t)(uint8_t)d->bytes[i];
}

// A level's chase table, whose records run to the one that starts with
// 255: every record must lie in the data image.
static pchase_s *bind_chase_table(int row, uint32_t addr)
{
    enum { MOST = 16 };
    for (uint32_t k = 0; k <= MOST; k++) {
        const uint8_t *first = (const uint8_t *)om_data_services.image_field(addr + k * sizeof(pchase_s), 1);
        if (first && *first == 255)
            return (pchase_s *)om_data_services.image_field(addr, k * (uint32_t)sizeof(pchase_s) + 1);
        if (!first || !om_data_services.image_field(addr + k * sizeof(pchase_s), sizeof(pchase_s)))
            break;
    }
    SDL_LogWarn(OM_LOG_GAME, "level data: row %d's chase table 0x%08x does not end in the data image; the level "
                "has no chases", row, (unsigned)addr);
    return nullptr;
}

void BindLevelTables(void)
{
    for (int n = 0; n < LDATA_ROWS; n++) {
        uint32_t addr = ldata_clist_addr[n];
        if (addr == 0)
            continue;
        LData[n].clist = (uint8_t *)om_data_services.image_field(addr, 1);
        if (!LData[n].clist)
            SDL_LogWarn(OM_LOG_GAME,
                        "level data: row %d's character list 0x%08x is not in the data image; the level loads "
                        "no characters",
                        n, (unsigned)addr);
    }
    for (int n = 0; n < LDATA_ROWS; n++) {
        LData[n].pChase = nullptr;
        if (ldata_pchase_addr[n])
            LData[n].pChase = bind_chase_table(n, ldata_pchase_addr[n]);
    }
}

int32_t Level = LID_TITLE;
int32_t Hub = -1;
ldata_s *LDATA = &LData[LID_TITLE];
uint64_t LBIT = 1ull << LID_TITLE;
int32_t temp_hub;
int32_t temp_hublevel;
int32_t platinum_relics;
int32_t gold_relics;
int32_t sapphire_relics;

// ---------------------------------------------------------------- the record

void DefaultGame(void)
{
    Game.vibration = 1;
    Game.surround = 0;
    Game.sfx_volume = 100;
    Game.music_volume = 75;
    Game.screen_x = 0;
    Game.screen_y = 0;
    Game.language = 0;
}

// The hub and door slot of a level, or -1; nothing recorded.
static int hub_slot(int level, int *slot)
{
    if (level == -1)
        return -1;
    for (int h = 0; h < HUBS; h++)
        for (int i = 0; i < 6; i++)
            if (HData[h][i] == level) {
                *slot = i;
                return h;
            }
    return -1;
}

int HubFromLevel(int level)
{
    int slot;
    int h = hub_slot(level, &slot);
    if (h >= 0) {
        temp_hub = h;
        temp_hublevel = slot;
    }
    return h;
}

static int hub_only(int level)
{
    int slot;
    return hub_slot(level, &slot);
}

// The recount of a record's totals; the relic counters go to the three given,
// each level's hub comes from hub_of.
static void count_record(game_s *record, int32_t *platinum, int32_t *gold, int32_t *sapphire, int (*hub_of)(int))
{
    record->percent = 0;
    record->crystals = 0;
    record->relics = 0;
    record->crate_gems = 0;
    record->bonus_gems = 0;
    record->gems = 0;
    record->gembits = 0;
    *platinum = *gold = *sapphire = 0;
    for (hub_s &h : record->hub)
        h.crystals = 0;
    static const uint16_t colours[5] = {LEVEL_RED, LEVEL_GREEN, LEVEL_BLUE, LEVEL_YELLOW, LEVEL_PURPLE};
    for (int l = 0; l < LID_PROGRESS; l++) {
        unsigned f = record->level[l].flags;
        int h = hub_of(l);
        if (LData[l].flags & LDATA_BOSS) {
            if (f & LEVEL_BEATEN)
                record->percent++;
            continue;
        }
        if (f & LEVEL_CRYSTAL) {
            record->percent++;
            record->crystals++;
            if (h >= 0)
                record->hub[h].crystals++;
        }
        if (f & LEVEL_RELICS) {
            record->percent++;
            record->relics++;
            if (f & LEVEL_PLATINUM)
                (*platinum)++;
            else if (f & LEVEL_GOLD)
                (*gold)++;
            else
                (*sapphire)++;
        }
        if (f & LEVEL_CRATEGEM) {
            record->percent++;
            record->crate_gems++;
            record->gems++;
        }
        if (f & LEVEL_BONUSGEM) {
            record->percent++;
            record->bonus_gems++;
            record->gems++;
        } else {
            for (int c = 0; c < 5; c++)
                if (f & colours[c]) {
                    record->percent++;
                    record->gems++;
                    record->gembits |= (uint8_t)(1u << c);
                    break;
                }
        }
    }
}

void CalculateGamePercentage(game_s *record)
{
    count_record(record, &platinum_relics, &gold_relics, &sapphire_relics, HubFromLevel);
}

// ---------------------------------------------------------------- records from outside

// The console trusted its own memory card; this program reads records from
// save files and card images that anyone may have edited. A field whose value
// the game would take as an index or as a bounded setting is reset to what a
// new game gives it, and only that field: the rest of the progress stays.
struct game_range_s {
    const char *field;
    size_t offset;
    bool is_signed;
    int lowest, highest, fallback;
};
static const game_range_s game_ranges[] = {
    {"vibration", offsetof(game_s, vibration), false, 0, 1, 1},
    {"surround", offsetof(game_s, surround), false, 0, 1, 0},
    {"sfx_volume", offsetof(game_s, sfx_volume), false, 0, 100, 100},
    {"music_volume", offsetof(game_s, music_volume), false, 0, 100, 75},
    {"screen_x", offsetof(game_s, screen_x), true, -64, 64, 0},
    {"screen_y", offsetof(game_s, screen_y), true, -32, 32, 0},
    // The menus' texts are tables of six languages.
    {"language", offsetof(game_s, language), false, 0, 5, 0},
};

const char game_default_name[9] = "DEDIDU  ";

int CheckGameRecord(game_s *record, const char *origin)
{
    int reset = 0;
    if (!memchr(record->name, 0, sizeof record->name)) {
        SDL_LogWarn(OM_LOG_SAVE, "%s: the game's name has no end within its 9 bytes; it becomes \"%s\"", origin,
                    game_default_name);
        memcpy(record->name, game_default_name, sizeof record->name);
        reset++;
    }
    uint8_t *bytes = (uint8_t *)record;
    for (const game_range_s &r : game_ranges) {
        int v = r.is_signed ? (int)(int8_t)bytes[r.offset] : (int)bytes[r.offset];
        if (v >= r.lowest && v <= r.highest)
            continue;
        SDL_LogWarn(OM_LOG_SAVE, "%s: %s is %d, outside %d to %d; it becomes %d", origin, r.field, v, r.lowest,
                    r.highest, r.fallback);
        bytes[r.offset] = (uint8_t)r.fallback;
        reset++;
    }
    for (int l = 0; l < LID_PROGRESS; l++)
        for (int t = 0; t < 3; t++) {
            time_s *e = &record->level[l].time[t];
            if (memchr(e->name, 0, sizeof e->name))
                continue;
            SDL_LogWarn(OM_LOG_SAVE, "%s: level %d's time %d has a name of 4 letters; the name is cleared", origin, l,
                        t + 1);
            memset(e->name, 0, sizeof e->name);
            reset++;
        }
    // The totals are recounts of the level flags: a total that disagrees is
    // replaced by the recount. The recount touches nothing of the live game
    // (its relic counters, its hub lookup): saves are also read off the game
    // thread.
    int32_t platinum, gold, sapphire;
    game_s counted = *record;
    count_record(&counted, &platinum, &gold, &sapphire, hub_only);
    struct total_s {
        const char *field;
        uint8_t *have;
        uint8_t want;
    };
    const total_s totals[] = {
        {"percent", &record->percent, counted.percent},          {"crystals", &record->crystals, counted.crystals},
        {"relics", &record->relics, counted.relics},             {"crate_gems", &record->crate_gems, counted.crate_gems},
        {"bonus_gems", &record->bonus_gems, counted.bonus_gems}, {"gems", &record->gems, counted.gems},
        {"gembits", &record->gembits, counted.gembits},          {"hub 0 crystals", &record->hub[0].crystals, counted.hub[0].crystals},
        {"hub 1 crystals", &record->hub[1].crystals, counted.hub[1].crystals},
        {"hub 2 crystals", &record->hub[2].crystals, counted.hub[2].crystals},
        {"hub 3 crystals", &record->hub[3].crystals, counted.hub[3].crystals},
        {"hub 4 crystals", &record->hub[4].crystals, counted.hub[4].crystals},
        {"hub 5 crystals", &record->hub[5].crystals, counted.hub[5].crystals},
    };
    for (const total_s &t : totals) {
        if (*t.have == t.want)
            continue;
        SDL_LogWarn(OM_LOG_SAVE, "%s: %s is %u, the level flags count %u; it becomes %u", origin, t.field,
                    (unsigned)*t.have, (unsigned)t.want, (unsigned)t.want);
        *t.have = t.want;
        reset++;
    }
    return reset;
}

// ---------------------------------------------------------------- the boss fights' flags

// What the game camera reads of the two boss fights on foot.
int32_t Quelpost_Intro, Kobbelin_Intro, SpaceZeltor_Defeated;
