// Numbered save files behind the game's 2x2 save grid: pages of four saves,
// manual (0-99) or automatic (100-199); writes and deletes run on the save
// worker, page reads on the game thread.
#pragma once

#include <stdint.h>

#include "port/saves/om_savefile.h"

enum {
    OM_SAVES_PAGES = 25,
    OM_SAVES_ROWS = 4,
    OM_SAVES_HOLD_LOAD = 40,
};

void om_saves_autos(bool automatic);
void om_saves_show(int page);
bool om_saves_automatic(void);
bool om_saves_has_autos(void);
int om_saves_page(void);
int om_saves_latest(void);
bool om_saves_any(void);
void om_saves_auto_changed(void);
int om_saves_pages(void);
bool om_saves_recovered(int row);
om_save_time_s om_saves_time(int row);
bool om_saves_previous(const void *row, int generation);

void om_saves_write(const void *row);
void om_saves_delete(const void *row);
void om_saves_loaded(void);
bool om_saves_shown(void);
bool om_saves_ok(void);
bool om_saves_pending(void);
void om_saves_poll(void);

// The save menu's panel import (card rows handed over by the overlay).
bool om_saves_import_games(const uint8_t games[4 * 1036]);
struct om_saves_import_block_s {
    int32_t results[4]; // 0: save number given to each row, -1 none
    int32_t matched[4]; // 16: manual save that already held each row, -1 none
    char error[512];    // 32
};
static_assert(sizeof(om_saves_import_block_s) == 544, "import result block");
int om_saves_import_result(om_saves_import_block_s *block);
bool om_saves_screen(void);
void om_saves_import_poll(void);
void om_saves_import_end(bool refresh);
