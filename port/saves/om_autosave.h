// Autosave: one automatic save per campaign, written on the save worker.
#pragma once

#include <stdint.h>

#include "port/saves/om_savegame.h"

bool om_autosave_init(const char *folder);
void om_autosave_loaded(const om_save_meta_s *meta, const uint8_t *record, const om_save_names_s *names,
                        bool from_backup);
bool om_autosave_loading(void);
bool om_autosave_set(bool enabled);
bool om_autosave_accept_rollback(bool accept);
const om_save_meta_s *om_autosave_meta(void);
bool om_autosave_active(void);
bool om_autosave_enabled(void);
bool om_autosave_rollback(void);
int om_autosave_status(void);
void om_autosave_recovered(void);
void om_autosave_finish(void);
void om_autosave_new(bool enabled);
void om_autosave_leave(void);
void om_autosave_poll(void);
bool om_autosave_notice_visible(int64_t now_ms);
void om_autosave_notice_presented(void);

enum {
    OM_AUTOSAVE_IMAGE = 2000, // game record, long names, two zero bytes
    OM_AUTOSAVE_COMPARED = 1998,
    OM_AUTOSAVE_SHOW_MS = 700,
    OM_AUTOSAVE_RETRY_MS = 10000,
    OM_AUTOSAVE_SAVED_MS = 2500,
    OM_AUTOSAVE_FAILED_MS = 6000,
    OM_AUTOSAVE_BLINK_MS = 350,
};
enum { OM_AUTOSAVE_NONE, OM_AUTOSAVE_SAVING, OM_AUTOSAVE_SAVED, OM_AUTOSAVE_FAILED, OM_AUTOSAVE_BACKUP };

// The clock of the notice and the retry rule (milliseconds since start),
// replaceable by tests.
extern int64_t (*om_autosave_now_fn)(void);

// What the checkpoints and the poll see of the game: whether a game is
// being played (no demo, editor or cutscene mode, no name being typed), the
// level, movie and menu, whether a change of level, mode or level flags is
// under way, and the record as a checkpoint keeps it (counters taken in,
// with kind 1 the finished level's new flags), with the recount of its
// totals. Filled by om_autosave_game_facts (the game's side, wired by the
// program) so that autosave itself links no game code; unset, autosave
// takes no checkpoint.
struct om_autosave_game_s {
    bool playing, changing;
    int32_t level, movie, menu;
    uint8_t record[OM_GAME_SIZE];
    void (*recount)(uint8_t *record);
};
enum { OM_AUTOSAVE_TITLE = 35, OM_AUTOSAVE_HUB = 37, OM_AUTOSAVE_MENU_TITLE = 0 };
extern bool (*om_autosave_game)(om_autosave_game_s *game, int kind);
bool om_autosave_game_facts(om_autosave_game_s *game, int kind);
