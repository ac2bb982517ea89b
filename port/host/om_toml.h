// TOML-subset documents: settings, movement profiles, save files and the
// hub-gem definitions are kept in this one small text format. A document is
// an ordered list of tables, a table an ordered list of keys with integer,
// boolean, string or array values. Reading and writing again keeps every
// table and key, in order, including keys the caller does not know.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

#include <stddef.h>
#include <stdint.h>

enum {
    OM_DOC_INT = 0,
    OM_DOC_BOOL = 1,
    OM_DOC_STR = 2,
    OM_DOC_ARRAY = 3,
};
enum {
    OM_DOC_MAX_PATH = 16,  // parts of a header path
    OM_DOC_MAX_DEPTH = 16, // nesting of arrays
};

struct om_doc_value_s {
    int32_t kind;            // OM_DOC_*
    int32_t hex;             // integers: hex digits it was read with (1..16), 0 = decimal
    int64_t number;          // the integer, or the boolean (0 or 1)
    unsigned char *text;     // string bytes (U+0000..U+00FF, one byte each), never null for a string
    size_t length;           // string bytes, or array elements
    om_doc_value_s *elements; // array elements
};

struct om_doc_entry_s {
    char *key;
    om_doc_value_s value;
};

struct om_doc_table_s {
    char **path; // parts; the root has none
    int parts;
    om_doc_entry_s *entries;
    size_t count, capacity;
};

struct om_doc_s {
    om_doc_table_s **tables; // tables[0] is the root
    size_t count, capacity;
};

// Values. The constructors of strings and arrays fail only when memory runs out.
void om_doc_int(om_doc_value_s *value, int64_t number, int hex);
void om_doc_bool(om_doc_value_s *value, bool flag);
bool om_doc_str(om_doc_value_s *value, const void *bytes, size_t length);
bool om_doc_array(om_doc_value_s *value, size_t count);
void om_doc_value_free(om_doc_value_s *value);

// Documents and tables.
bool om_doc_init(om_doc_s *doc);
void om_doc_free(om_doc_s *doc);
om_doc_table_s *om_doc_table(const om_doc_s *doc, const char *const *parts, int count);
om_doc_table_s *om_doc_add_table(om_doc_s *doc, const char *const *parts, int count);
void om_doc_drop_table(om_doc_s *doc, om_doc_table_s *table);
om_doc_value_s *om_doc_get(const om_doc_table_s *table, const char *key);
// The table takes the value over in every case (it is freed on failure).
bool om_doc_set(om_doc_s *doc, om_doc_table_s *table, const char *key, om_doc_value_s *value);
void om_doc_unset(om_doc_table_s *table, const char *key);

// Text. A parse error is left as "line %d: %s"; the document keeps what was
// read before it and must still be freed.
bool om_doc_parse(om_doc_s *doc, const char *text, size_t length);
// The document as zero-terminated text (SDL_free it); null only when memory
// runs out.
char *om_doc_write(const om_doc_s *doc, const char *comment, size_t *length);
