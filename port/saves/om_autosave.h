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
