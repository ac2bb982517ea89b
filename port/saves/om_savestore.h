// Numbered save files in the saves folder, with two backups, a copy of a bad
// main file and a marker for deleted saves. Every write goes to a temporary
// sibling that is flushed, read back and only then renamed over the main file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/saves/om_savefile.h"

enum {
    OM_SAVE_MANUAL = 100, // numbers 0-99 manual, 100-199 automatic
    OM_SAVE_NUMBERS = 200,
    OM_SAVEIO_TRIES = 21,
    OM_SAVEIO_RETRY_MS = 10,
};

#define OM_SAVE_DELETED_TEXT "deleted\n"

struct om_save_files_s {
    char *main, *bak, *bak2, *tmp, *corrupt, *deleted;
};

bool om_save_files_at(om_save_files_s *files, const char *folder, const char *name);
bool om_save_files(om_save_files_s *files, const char *folder, int number);
void om_save_files_free(om_save_files_s *files);

bool om_save_recoverable(const om_save_files_s *files);
int om_save_open(const char *path, const om_save_registry_s *registry, om_doc_s *doc);
int om_save_read(const om_save_files_s *files, const om_save_registry_s *registry, om_doc_s *doc);
int om_save_load_meta(const char *folder, int number, int generation, const om_save_registry_s *registry,
                      uint8_t *record, om_save_names_s *names, om_save_time_s *time, om_save_meta_s *meta);
int om_save_load(const char *folder, int number, const om_save_registry_s *registry, uint8_t *record,
                 om_save_names_s *names, om_save_time_s *time);

bool om_save_store_meta(const char *folder, int number, const om_save_registry_s *registry, const uint8_t *record,
                        const om_save_names_s *names, const om_save_time_s *time, const om_save_meta_s *meta);
bool om_save_store(const char *folder, int number, const om_save_registry_s *registry, const uint8_t *record,
                   const om_save_names_s *names, const om_save_time_s *time);
bool om_save_write(const om_save_files_s *files, const om_save_registry_s *registry, const om_doc_s *doc,
                   bool main_valid);
int om_save_remove(const char *folder, int number);
bool om_save_exists(const char *folder, int number);
bool om_save_started(const char *folder);
int om_save_scan_range(const char *folder, int *highest, int first, int end);
int om_save_scan(const char *folder, int *highest);
int om_save_scan_auto(const char *folder, int *highest);

// File primitives.
bool om_saveio_write(const char *path, const void *bytes, size_t length);
bool om_saveio_replace(const char *from, const char *to);
bool om_saveio_copy(const char *from, const char *to);

// The system calls below the primitives, replaceable by tests: the rename
// (0 or an errno value), the push of a written file or of the folder that
// a rename changed to the disk (given its descriptor and path; 0 or an
// errno value), the pause between tries, and the clock.
extern int (*om_saveio_rename_fn)(const char *from, const char *to);
extern int (*om_saveio_sync_fn)(int fd, const char *path);
extern void (*om_saveio_sleep_fn)(uint32_t ms);
extern int64_t (*om_saveio_now_fn)(void);
