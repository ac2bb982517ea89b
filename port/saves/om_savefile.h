// Save file text: the integrity line, the document keys of a game record,
// its long names and the campaign metadata, and the value checks on reading.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/host/om_toml.h"
#include "port/saves/om_savegame.h"

#define OM_SAVE_INTEGRITY "# Olmrake integrity 1 "
enum { OM_SAVE_FORMAT = 1 };

// The path parts that name levels and hubs in save files.
struct om_save_registry_s {
    char **levels;
    uint32_t level_count;
    char **hubs;
    uint32_t hub_count;
};

struct om_save_time_s {
    int32_t year, month, day, hour, minute, second;
};

enum {
    OM_SAVE_KIND_U8 = 0,
    OM_SAVE_KIND_S8 = 1,
    OM_SAVE_KIND_U16 = 2,
    OM_SAVE_KIND_U32 = 3,
    OM_SAVE_KIND_BOOL = 4,
    OM_SAVE_KIND_STR = 5,
};

struct om_save_field_s {
    const char *key;
    uint16_t offset;
    uint8_t width;
    uint8_t kind;
    uint8_t hex;  // hexadecimal digits, 0 = decimal
    uint8_t omit; // the key is left out while the value is 0
};

extern const om_save_field_s om_save_slot_fields[15];
extern const om_save_field_s om_save_option_fields[7];
extern const om_save_field_s om_save_hub_fields[3];
extern const om_save_field_s om_save_level_fields[2];

bool om_save_registry_init(om_save_registry_s *registry, const char *const *level_paths, uint32_t level_count,
                           uint32_t hub_count);
void om_save_registry_free(om_save_registry_s *registry);
bool om_save_registry_ok(const om_save_registry_s *registry);
// The row of a "#%u" level key (0 to 34), else -1: builds without the
// level folders keyed every level so, and such tables read as that row.
int om_save_level_fallback(const char *key);

bool om_save_merge(om_doc_s *doc, const om_save_registry_s *registry, const uint8_t *records, int count);
bool om_save_names_merge(om_doc_s *doc, const om_save_registry_s *registry, int slot, const om_save_names_s *names);
bool om_save_time_set(om_doc_s *doc, const om_save_time_s *time);
void om_save_time_from(int64_t ns, om_save_time_s *time);
// Decodes count slots and runs the value checks: false on the first value
// they refuse. What is written must pass this.
bool om_save_decode(const om_doc_s *doc, const om_save_registry_s *registry, uint8_t *records, int count);
// Decodes count slots with the checks of the keys' kinds and ranges only: a
// file that passes is whole, though a value in it may still be out of the
// game's range (om_save_repair mends those).
bool om_save_decode_fields(const om_doc_s *doc, const om_save_registry_s *registry, uint8_t *records, int count);
// Mends the records read from outside the running game (a save file, a
// memory card) before the game takes them: each value the game would use as
// a table index or a bounded setting and that lies outside it gets its
// default with a warning naming the origin (and the slot when count is above
// 1); the totals are recounted; every other byte stays. Empty slots are left
// alone. Returns the number of fields reset.
int om_save_repair(uint8_t *records, int count, const char *origin);
bool om_save_names_decode(const om_doc_s *doc, const om_save_registry_s *registry, int slot,
                          om_save_names_s *names);
void om_save_meta_decode(const om_doc_s *doc, om_save_meta_s *meta);
void om_save_time_decode(const om_doc_s *doc, om_save_time_s *time);
bool om_save_check(const om_save_registry_s *registry, const uint8_t *records, int count);
int64_t om_save_format(const om_doc_s *doc);

bool om_save_set_fields(om_doc_s *doc, om_doc_table_s *table, const om_save_field_s *fields, int count,
                        const uint8_t *record);
bool om_save_put_record(om_doc_s *doc, const char *const *path, int parts, const uint8_t *record, size_t size,
                        const om_save_field_s *fields, int count, bool with_time);
bool om_save_get_fields(const om_doc_table_s *table, const om_save_field_s *fields, int count, uint8_t *record,
                        const char *path);
bool om_save_name_ok(const char *bytes, size_t length, size_t field_size);

// The header comment written above every save document.
extern const char om_save_comment[];

// CRC-32 (zlib's) and the whole file text of a document: integrity line and
// document text (SDL_free it).
uint32_t om_save_crc32(uint32_t crc, const void *bytes, size_t length);
char *om_save_text(const om_doc_s *doc, size_t *length);
