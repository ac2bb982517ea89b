// TOML-subset documents: the reader, the editing calls and the writer.
#include "port/host/om_toml.h"

#include <inttypes.h>
#include <string.h>

// First capacities; every array doubles when full.
static const size_t OM_DOC_TABLES_FIRST = 64;
static const size_t OM_DOC_ENTRIES_FIRST = 16;
static const size_t OM_DOC_ELEMENTS_FIRST = 4;
// This one counts bytes of output text, not array elements.
static const size_t OM_DOC_WRITE_FIRST = 256;

// ---------------------------------------------------------------- values

void om_doc_int(om_doc_value_s *value, int64_t number, int hex)
{
    SDL_zerop(value);
    value->kind = OM_DOC_INT;
    value->number = number;
    // hex is the least number of hexadecimal digits to write, with 0 meaning decimal. It is
    // clamped to 0..16, because 16 digits hold a full 64-bit number: 20 becomes 16 and -3 becomes
    // 0.
    value->hex = hex < 0 ? 0 : hex > 16 ? 16 : hex;
}

void om_doc_bool(om_doc_value_s *value, bool flag)
{
    SDL_zerop(value);
    value->kind = OM_DOC_BOOL;
    value->number = flag ? 1 : 0;
}

// Copies the bytes, which may include zeros, since length marks the end and no terminator is
// added. On failure the value is left zeroed, so freeing it is harmless.
bool om_doc_str(om_doc_value_s *value, const void *bytes, size_t length)
{
    SDL_zerop(value);
    // An empty string still gets one byte, because a zero-size allocation may return null and
    // would look like a failure.
    unsigned char *text = (unsigned char *)SDL_malloc(length ? length : 1);
    if (!text) {
        SDL_OutOfMemory();
        return false;
    }
    if (length)
        memcpy(text, bytes, length);
    value->kind = OM_DOC_STR;
    value->text = text;
    value->length = length;
    return true;
}

// Makes an array of count zeroed elements for the caller to fill. If the allocation fails, length
// is still 0, so om_doc_value_free can be called on the value.
bool om_doc_array(om_doc_value_s *value, size_t count)
{
    SDL_zerop(value);
    value->kind = OM_DOC_ARRAY;
    if (count) {
        value->elements = (om_doc_value_s *)SDL_calloc(count, sizeof *value->elements);
        if (!value->elements) {
            SDL_OutOfMemory();
            return false;
        }
        // calloc's zero bytes are the decimal integer 0 (kind 0, hex 0).
    }
    value->length = count;
    return true;
}

// Frees nested arrays by recursion and ends with a zeroed value, so a second call on the same
// value does nothing.
void om_doc_value_free(om_doc_value_s *value)
{
    if (value->kind == OM_DOC_ARRAY) {
        for (size_t i = 0; i < value->length; i++)
            om_doc_value_free(&value->elements[i]);
        SDL_free(value->elements);
    } else if (value->kind == OM_DOC_STR) {
        SDL_free(value->text);
    }
    SDL_zerop(value);
}

// ---------------------------------------------------------------- tables

static void om_doc_table_free(om_doc_table_s *table)
{
    if (!table)
        return;
    // Only the first parts strings of the path are released, so a half-built table must have parts
    // set to what was copied so far.
    for (int i = 0; i < table->parts; i++)
        SDL_free(table->path[i]);
    SDL_free(table->path);
    for (size_t i = 0; i < table->count; i++) {
        SDL_free(table->entries[i].key);
        om_doc_value_free(&table->entries[i].value);
    }
    SDL_free(table->entries);
    SDL_free(table);
}

// Creates the root table, which has an empty path and holds the keys that stand before any header.
// It stays at index 0: insertions land behind it and om_doc_drop_table starts at 1. The reader and
// the writer both rely on that.
bool om_doc_init(om_doc_s *doc)
{
    SDL_zerop(doc);
    om_doc_table_s **tables = (om_doc_table_s **)SDL_malloc(OM_DOC_TABLES_FIRST * sizeof *tables);
    om_doc_table_s *root = (om_doc_table_s *)SDL_calloc(1, sizeof *root);
    if (!tables || !root) {
        SDL_free(tables);
        SDL_free(root);
        SDL_OutOfMemory();
        return false;
    }
    tables[0] = root;
    doc->tables = tables;
    doc->count = 1;
    doc->capacity = OM_DOC_TABLES_FIRST;
    return true;
}

// Leaves the document zeroed, without even a root table, so it must go through om_doc_init again
// before it is parsed into.
void om_doc_free(om_doc_s *doc)
{
    for (size_t i = 0; i < doc->count; i++)
        om_doc_table_free(doc->tables[i]);
    SDL_free(doc->tables);
    SDL_zerop(doc);
}

// A count of 0 matches only a table with an empty path, which is the root.
static bool om_doc_path_is(const om_doc_table_s *t, const char *const *parts, int count)
{
    if (t->parts != count)
        return false;
    for (int i = 0; i < count; i++)
        if (strcmp(t->path[i], parts[i]) != 0)
            return false;
    return true;
}

// Searches all tables in order. The array holds pointers to separately allocated tables, so a
// returned table keeps its address when others are added or dropped.
om_doc_table_s *om_doc_table(const om_doc_s *doc, const char *const *parts, int count)
{
    for (size_t i = 0; i < doc->count; i++)
        if (om_doc_path_is(doc->tables[i], parts, count))
            return doc->tables[i];
    return nullptr;
}

static om_doc_entry_s *om_doc_entry(const om_doc_table_s *table, const char *key)
{
    for (size_t i = 0; i < table->count; i++)
        if (strcmp(table->entries[i].key, key) == 0)
            return &table->entries[i];
    return nullptr;
}

// The pointer leads into the table's entry array. Adding a key may reallocate that array and
// om_doc_unset shifts it, so fetch the value again after either.
om_doc_value_s *om_doc_get(const om_doc_table_s *table, const char *key)
{
    om_doc_entry_s *e = om_doc_entry(table, key);
    return e ? &e->value : nullptr;
}

// True when the document holds a table of the table's path followed by key.
static bool om_doc_has_subtable(const om_doc_s *doc, const om_doc_table_s *table, const char *key)
{
    for (size_t i = 0; i < doc->count; i++) {
        const om_doc_table_s *t = doc->tables[i];
        // The length test comes first because it guarantees that path[table->parts] exists. For
        // table "game" and key "movement", the match is a table with the path game.movement.
        if (t->parts != table->parts + 1 || strcmp(t->path[table->parts], key) != 0)
            continue;
        if (om_doc_path_is(table, (const char *const *)t->path, table->parts))
            return true;
    }
    return false;
}

static const char om_doc_clash[] = "key \"%s\" is also a table";

// Inserts a new table of this path at the position, after refusing a path
// whose leading part names a key of an existing table.
static om_doc_table_s *om_doc_put_table(om_doc_s *doc, const char *const *parts, int count, size_t position)
{
    for (size_t i = 0; i < doc->count; i++) {
        const om_doc_table_s *t = doc->tables[i];
        // Only tables with a shorter path that leads into the new one matter, which also keeps
        // parts[t->parts] in range. Adding game.movement.jeep is refused when [game] already has a
        // key "movement".
        if (t->parts >= count || !om_doc_path_is(t, parts, t->parts))
            continue;
        if (om_doc_entry(t, parts[t->parts])) {
            SDL_SetError(om_doc_clash, parts[t->parts]);
            return nullptr;
        }
    }
    // Room is made before the table is built, so the memmove below has a free slot at the end.
    if (doc->count == doc->capacity) {
        size_t cap = doc->capacity ? doc->capacity * 2 : OM_DOC_TABLES_FIRST;
        om_doc_table_s **tables = (om_doc_table_s **)SDL_realloc(doc->tables, cap * sizeof *tables);
        if (!tables) {
            SDL_OutOfMemory();
            return nullptr;
        }
        doc->tables = tables;
        doc->capacity = cap;
    }
    om_doc_table_s *t = (om_doc_table_s *)SDL_calloc(1, sizeof *t);
    if (!t) {
        SDL_OutOfMemory();
        return nullptr;
    }
    if (count) {
        t->path = (char **)SDL_calloc((size_t)count, sizeof *t->path);
        if (!t->path) {
            om_doc_table_free(t);
            SDL_OutOfMemory();
            return nullptr;
        }
        for (int i = 0; i < count; i++) {
            t->path[i] = SDL_strdup(parts[i]);
            if (!t->path[i]) {
                // parts is still 0 at this point; setting it to i lets om_doc_table_free release
                // the i strings already copied.
                t->parts = i;
                om_doc_table_free(t);
                SDL_OutOfMemory();
                return nullptr;
            }
        }
        t->parts = count;
    }
    if (position > doc->count)
        position = doc->count;
    memmove(&doc->tables[position + 1], &doc->tables[position], (doc->count - position) * sizeof *doc->tables);
    doc->tables[position] = t;
    doc->count++;
    return t;
}

// Returns the existing table of this path if there is one, so callers can use it without looking
// first. Returns null with the SDL error set when the path clashes with a key or memory runs out.
om_doc_table_s *om_doc_add_table(om_doc_s *doc, const char *const *parts, int count)
{
    om_doc_table_s *t = om_doc_table(doc, parts, count);
    if (t)
        return t;
    // A new table goes after the last table that shares the longest leading
    // run of path parts with it, so sub-tables stay beside their parent.
    size_t position = doc->count;
    int best = 0;
    for (size_t i = 1; i < doc->count; i++) {
        const om_doc_table_s *o = doc->tables[i];
        int n = 0;
        while (n < o->parts && n < count && strcmp(o->path[n], parts[n]) == 0)
            n++;
        // On a tie the later table wins, so a new table follows its siblings. With root, game,
        // game.movement and video at 0 to 3, adding game.movement.jeep matches one part at index 1
        // and two at index 2, so it goes in at 3, ahead of video. Without a shared first part it
        // goes last.
        if (n >= 1 && n >= best) {
            best = n;
            position = i + 1;
        }
    }
    return om_doc_put_table(doc, parts, count, position);
}

// The table is found by address, and one that is not in the document is ignored. Only this table
// goes: its sub-tables stay. The root is not searched, so it cannot be dropped.
void om_doc_drop_table(om_doc_s *doc, om_doc_table_s *table)
{
    for (size_t i = 1; i < doc->count; i++) {
        if (doc->tables[i] != table)
            continue;
        om_doc_table_free(table);
        memmove(&doc->tables[i], &doc->tables[i + 1], (doc->count - i - 1) * sizeof *doc->tables);
        doc->count--;
        return;
    }
}

// Appends an entry known not to be in the table; takes the value over.
static bool om_doc_append(om_doc_table_s *table, const char *key, om_doc_value_s *value)
{
    if (table->count == table->capacity) {
        size_t cap = table->capacity ? table->capacity * 2 : OM_DOC_ENTRIES_FIRST;
        om_doc_entry_s *e = (om_doc_entry_s *)SDL_realloc(table->entries, cap * sizeof *e);
        if (!e) {
            om_doc_value_free(value);
            SDL_OutOfMemory();
            return false;
        }
        table->entries = e;
        table->capacity = cap;
    }
    // If the key copy fails, count has not moved, so the table stays valid with only spare
    // capacity gained.
    char *copy = SDL_strdup(key);
    if (!copy) {
        om_doc_value_free(value);
        SDL_OutOfMemory();
        return false;
    }
    table->entries[table->count].key = copy;
    table->entries[table->count].value = *value;
    table->count++;
    // Ownership has passed to the entry; zeroing the caller's value keeps a later free from
    // releasing the same memory.
    SDL_zerop(value);
    return true;
}

// Takes the value over in every case: it is moved into the table on success and freed on failure,
// so the caller must not use its contents afterwards. An existing key keeps its place in the
// table, and therefore in the written text.
bool om_doc_set(om_doc_s *doc, om_doc_table_s *table, const char *key, om_doc_value_s *value)
{
    if (om_doc_has_subtable(doc, table, key)) {
        om_doc_value_free(value);
        return SDL_SetError(om_doc_clash, key);
    }
    om_doc_entry_s *e = om_doc_entry(table, key);
    if (e) {
        om_doc_value_free(&e->value);
        e->value = *value;
        SDL_zerop(value);
        return true;
    }
    return om_doc_append(table, key, value);
}

// Removes a key and closes the gap, so the remaining entries keep their order. An unknown key is
// ignored.
void om_doc_unset(om_doc_table_s *table, const char *key)
{
    om_doc_entry_s *e = om_doc_entry(table, key);
    if (!e)
        return;
    size_t i = (size_t)(e - table->entries);
    SDL_free(e->key);
    om_doc_value_free(&e->value);
    memmove(&table->entries[i], &table->entries[i + 1], (table->count - i - 1) * sizeof *table->entries);
    table->count--;
}

// ---------------------------------------------------------------- reader

struct om_doc_reader_s {
    // end is one past the last byte. The text needs no terminator, so the cursor is compared with
    // end before a byte is read.
    const unsigned char *p, *end;
    // Counted from 1 and advanced only by om_doc_newline, so line ends must be consumed there for
    // error messages to name the right line.
    int line;
    const char *error; // the first error; its text, or a format with one %s
    char detail[256];  // the %s of a clash error
};

// Keeps the pointer, not a copy, so error must outlive the reader's use of it: a literal or the
// reader's own detail buffer. Returning false lets callers fail in one statement.
static bool om_doc_fail(om_doc_reader_s *r, const char *error)
{
    r->error = error;
    return false;
}

// The reader and om_doc_write_key share this test, so a key written without quotes can be read
// back without them.
static bool om_doc_is_bare(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

static bool om_doc_is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

static void om_doc_skip_blanks(om_doc_reader_s *r)
{
    while (r->p < r->end && om_doc_is_blank(*r->p))
        r->p++;
}

// A comment runs to the next "\n" or "\r" (not consumed).
static void om_doc_skip_comment(om_doc_reader_s *r)
{
    if (r->p < r->end && *r->p == '#')
        while (r->p < r->end && *r->p != '\n' && *r->p != '\r')
            r->p++;
}

// Consumes "\n" or "\r\n"; false when the cursor is at neither.
static bool om_doc_newline(om_doc_reader_s *r)
{
    if (r->p < r->end && *r->p == '\n') {
        r->p++;
    } else if (r->end - r->p >= 2 && r->p[0] == '\r' && r->p[1] == '\n') {
        r->p += 2;
    } else {
        return false;
    }
    r->line++;
    return true;
}

// After a header or a value: blanks, a comment, then the line end or the end
// of the text (left for the main loop).
static bool om_doc_line_end(om_doc_reader_s *r, const char *error)
{
    om_doc_skip_blanks(r);
    om_doc_skip_comment(r);
    // The line end is only looked at, not consumed. A "\r" without "\n" after it stops the comment
    // skip and is then refused here.
    if (r->p == r->end || *r->p == '\n' || (r->end - r->p >= 2 && r->p[0] == '\r' && r->p[1] == '\n'))
        return true;
    return om_doc_fail(r, error);
}

struct om_doc_bytes_s {
    unsigned char *p;
    size_t len, cap;
};

// Grows from 32 bytes by doubling. On failure the old buffer is still in b, and the caller has to
// free it.
static bool om_doc_bytes_put(om_doc_bytes_s *b, unsigned char c)
{
    if (b->len == b->cap) {
        size_t cap = b->cap ? b->cap * 2 : 32;
        unsigned char *p = (unsigned char *)SDL_realloc(b->p, cap);
        if (!p)
            return false;
        b->p = p;
        b->cap = cap;
    }
    b->p[b->len++] = c;
    return true;
}

static int om_doc_hex_digit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A basic or literal string at the cursor (which is at the quote), into b.
static bool om_doc_string(om_doc_reader_s *r, om_doc_bytes_s *b)
{
    // The opening quote chooses the rules: backslash escapes work only between double quotes, and
    // between single quotes a backslash is an ordinary byte.
    const unsigned char q = *r->p;
    // Three quotes in a row are refused before the opening one is consumed. An empty string
    // passes, because the byte after its two quotes is a different one.
    if (r->end - r->p >= 3 && r->p[1] == q && r->p[2] == q)
        return om_doc_fail(r, "multi-line strings are not supported");
    r->p++;
    for (;;) {
        if (r->p == r->end || *r->p == '\r' || *r->p == '\n')
            return om_doc_fail(r, "an unterminated string");
        unsigned char c = *r->p;
        if (c == q) {
            r->p++;
            return true;
        }
        if ((c < 32 && c != '\t') || c == 127)
            return om_doc_fail(r, "a control character in a string");
        if (c >= 0x80) {
            // Strings hold one byte per character, so UTF-8 is narrowed to U+0080..U+00FF, whose
            // lead bytes are C2 and C3. The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9, while C4 80,
            // which is U+0100, is refused.
            if ((c != 0xC2 && c != 0xC3) || r->end - r->p < 2 || (r->p[1] & 0xC0) != 0x80)
                return om_doc_fail(r, "a character above U+00FF or invalid UTF-8");
            c = (unsigned char)(((c & 0x1F) << 6) | (r->p[1] & 0x3F));
            r->p += 2;
        } else if (c == '\\' && q == '"') {
            if (r->end - r->p < 2)
                return om_doc_fail(r, "an unterminated string");
            unsigned char e = r->p[1];
            r->p += 2;
            switch (e) {
            case '"': c = '"'; break;
            case '\\': c = '\\'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'u':
            case 'U': {
                int digits = e == 'u' ? 4 : 8;
                uint32_t code = 0;
                for (int i = 0; i < digits; i++) {
                    int d = r->p < r->end ? om_doc_hex_digit(*r->p) : -1;
                    if (d < 0)
                        return om_doc_fail(r, "a bad \\u escape");
                    code = code * 16 + (uint32_t)d;
                    r->p++;
                }
                if (code > 0xFF)
                    return om_doc_fail(r, "a character above U+00FF");
                c = (unsigned char)code;
                break;
            }
            default:
                r->p--; // the cursor stays at the unknown character
                return om_doc_fail(r, "an unknown escape");
            }
        } else {
            r->p++;
        }
        if (!om_doc_bytes_put(b, c))
            return om_doc_fail(r, "out of memory");
    }
}

// A bare or quoted key: a zero-terminated heap copy, or null on error.
static char *om_doc_parse_key(om_doc_reader_s *r)
{
    om_doc_bytes_s b = {};
    if (r->p < r->end && (*r->p == '"' || *r->p == '\'')) {
        if (!om_doc_string(r, &b)) {
            SDL_free(b.p);
            return nullptr;
        }
        if (b.len && memchr(b.p, 0, b.len)) {
            SDL_free(b.p);
            om_doc_fail(r, "a NUL in a key");
            return nullptr;
        }
    } else {
        if (r->p == r->end || !om_doc_is_bare(*r->p)) {
            om_doc_fail(r, "expected a key");
            return nullptr;
        }
        while (r->p < r->end && om_doc_is_bare(*r->p)) {
            if (!om_doc_bytes_put(&b, *r->p++)) {
                SDL_free(b.p);
                om_doc_fail(r, "out of memory");
                return nullptr;
            }
        }
    }
    // The terminator also gives an empty quoted key a buffer, so a null result can only mean an
    // error.
    if (!om_doc_bytes_put(&b, 0)) {
        SDL_free(b.p);
        om_doc_fail(r, "out of memory");
        return nullptr;
    }
    return (char *)b.p;
}

// After the digits of a number or a boolean word: what may follow it.
static bool om_doc_ends_value(om_doc_reader_s *r)
{
    if (r->p == r->end)
        return true;
    unsigned char c = *r->p;
    return c == ' ' || c == '\t' || c == ',' || c == ']' || c == '#' || c == '\r' || c == '\n';
}

// A float or a date goes on after its first digits with one of these.
static bool om_doc_float_or_date(const om_doc_reader_s *r)
{
    if (r->p == r->end)
        return false;
    unsigned char c = *r->p;
    return c == '.' || c == 'e' || c == 'E' || c == ':' || c == '-' || c == 'T';
}

// Runs after the digits to turn down trailing text. For "1.5" the cursor is at the dot, which
// gives the message about floats; "12abc" gets the general one.
static bool om_doc_number_end(om_doc_reader_s *r)
{
    if (om_doc_ends_value(r))
        return true;
    if (om_doc_float_or_date(r))
        return om_doc_fail(r, "floats and dates are not supported");
    return om_doc_fail(r, "an unsupported value");
}

static bool om_doc_integer(om_doc_reader_s *r, om_doc_value_s *out)
{
    const unsigned char *p = r->p;
    // Only an unsigned number with a lower-case "0x" takes this branch. In "-0x10" the decimal
    // code below reads the 0, stops at the x and refuses the value.
    if (r->end - p >= 2 && p[0] == '0' && p[1] == 'x') {
        r->p += 2;
        uint64_t v = 0;
        int digits = 0;
        bool over = false;
        while (r->p < r->end) {
            int d = om_doc_hex_digit(*r->p);
            if (d >= 0) {
                // Tests v * 16 + d against the largest signed 64-bit number without overflowing.
                // With v = 0x07FFFFFFFFFFFFFF and d = 15 the bound equals v, so the number fits;
                // one more in v sets over. The loop goes on, so that syntax errors are reported
                // before the range.
                if (v > (UINT64_C(0x7FFFFFFFFFFFFFFF) - (uint64_t)d) / 16)
                    over = true;
                v = v * 16 + (uint64_t)d;
                digits++;
                r->p++;
            } else if (*r->p == '_') {
                // An underscore needs a digit on both sides, so "0x_1", "0x1__2" and "0x1_" are
                // all refused.
                if (digits == 0 || r->end - r->p < 2 || om_doc_hex_digit(r->p[1]) < 0)
                    return om_doc_fail(r, "a misplaced _ in an integer");
                r->p++;
            } else {
                break;
            }
        }
        if (digits == 0)
            return om_doc_fail(r, "a malformed integer");
        if (over)
            return om_doc_fail(r, "an integer out of range");
        if (!om_doc_number_end(r))
            return false;
        // The digit count is kept as the width for writing: 0x00ff has 4 digits and comes out as
        // 0x00ff again, not 0xff. Underscores are not counted and not kept.
        om_doc_int(out, (int64_t)v, digits > 16 ? 16 : digits);
        return true;
    }
    bool negative = false;
    if (*r->p == '+' || *r->p == '-') {
        negative = *r->p == '-';
        r->p++;
    }
    if (r->p < r->end && *r->p == '_')
        return om_doc_fail(r, "a misplaced _ in an integer");
    if (r->p == r->end || *r->p < '0' || *r->p > '9')
        return om_doc_fail(r, "a malformed integer");
    // The negative range reaches one further. For the digits 9223372036854775808, v is
    // 922337203685477580 before the final 8; the bound is 922337203685477579 without a minus sign,
    // so it is over, and 922337203685477580 with one, so it fits.
    const uint64_t limit = negative ? UINT64_C(9223372036854775808) : UINT64_C(9223372036854775807);
    uint64_t v = 0;
    int digits = 0;
    bool leading_zero = *r->p == '0';
    bool over = false;
    while (r->p < r->end) {
        unsigned char c = *r->p;
        if (c >= '0' && c <= '9') {
            uint64_t d = c - '0';
            if (v > (limit - d) / 10)
                over = true;
            else
                v = v * 10 + d;
            // Digits are consumed even after an overflow, so the checks behind the loop see what
            // follows the whole number.
            digits++;
            r->p++;
        } else if (c == '_') {
            if (r->end - r->p < 2 || r->p[1] < '0' || r->p[1] > '9')
                return om_doc_fail(r, "a misplaced _ in an integer");
            r->p++;
        } else {
            break;
        }
    }
    // Times and dates have leading zeros ("07:30:00", "0001-01-01"): they
    // are told apart from integers first.
    if (om_doc_float_or_date(r))
        return om_doc_fail(r, "floats and dates are not supported");
    // "007" is refused, but a single zero, also as "+0" or "-0", is valid.
    if (leading_zero && digits > 1)
        return om_doc_fail(r, "a malformed integer");
    if (over)
        return om_doc_fail(r, "an integer out of range");
    if (!om_doc_number_end(r))
        return false;
    // -9223372036854775808 is the one magnitude without a positive twin.
    int64_t n = negative ? (int64_t)(0 - v) : (int64_t)v;
    om_doc_int(out, n, 0);
    return true;
}

// Passes any run of blank lines and comments, so an array may spread over several lines. It stops
// at the first byte that is none of these, or at the end of the text.
static void om_doc_skip_ws_comment_newline(om_doc_reader_s *r)
{
    for (;;) {
        om_doc_skip_blanks(r);
        om_doc_skip_comment(r);
        if (!om_doc_newline(r))
            return;
    }
}

// Declared ahead because arrays and values call each other.
static bool om_doc_value(om_doc_reader_s *r, om_doc_value_s *out, int depth);

static bool om_doc_array_value(om_doc_reader_s *r, om_doc_value_s *out, int depth)
{
    // The limit bounds the recursion, and with it the stack that a deeply nested text can use. A
    // value directly after a key has depth 0.
    if (depth >= OM_DOC_MAX_DEPTH)
        return om_doc_fail(r, "arrays nested too deep");
    r->p++;
    SDL_zerop(out);
    // The kind is set before any element is read, so that om_doc_value_free on a failed array also
    // releases the elements finished so far.
    out->kind = OM_DOC_ARRAY;
    size_t cap = 0;
    for (;;) {
        om_doc_skip_ws_comment_newline(r);
        // Testing for the bracket before each element accepts both an empty array and a comma
        // after the last element: [1, 2,] has length 2.
        if (r->p < r->end && *r->p == ']') {
            r->p++;
            return true;
        }
        if (out->length == cap) {
            size_t ncap = cap ? cap * 2 : OM_DOC_ELEMENTS_FIRST;
            om_doc_value_s *e = (om_doc_value_s *)SDL_realloc(out->elements, ncap * sizeof *e);
            if (!e)
                return om_doc_fail(r, "out of memory");
            out->elements = e;
            cap = ncap;
        }
        om_doc_value_s *e = &out->elements[out->length];
        // The slot may be raw memory from SDL_realloc; om_doc_value zeroes it before anything can
        // fail, so freeing it after an error is valid. length goes up only on success, so the
        // owner's free of the array does not reach this slot.
        if (!om_doc_value(r, e, depth + 1)) {
            om_doc_value_free(e); // what was built before the error
            return false;
        }
        out->length++;
        om_doc_skip_ws_comment_newline(r);
        if (r->p < r->end && *r->p == ',') {
            r->p++;
            continue;
        }
        if (r->p < r->end && *r->p == ']') {
            r->p++;
            return true;
        }
        return om_doc_fail(r, "expected , or ] in an array");
    }
}

static bool om_doc_word(om_doc_reader_s *r, const char *word)
{
    size_t n = strlen(word);
    if ((size_t)(r->end - r->p) < n || memcmp(r->p, word, n) != 0)
        return false;
    // The cursor is put back when the word runs on, as in "trueish", so that the caller can try
    // other kinds of value from the same byte.
    const unsigned char *at = r->p;
    r->p += n;
    if (om_doc_ends_value(r))
        return true;
    r->p = at;
    return false;
}

// Picks the reader by the first byte. On failure out may hold a partly built array, and the caller
// has to free it.
static bool om_doc_value(om_doc_reader_s *r, om_doc_value_s *out, int depth)
{
    SDL_zerop(out);
    if (r->p == r->end || *r->p == 0)
        return om_doc_fail(r, "expected a value");
    unsigned char c = *r->p;
    if (c == '"' || c == '\'') {
        om_doc_bytes_s b = {};
        if (!om_doc_string(r, &b)) {
            SDL_free(b.p);
            return false;
        }
        // An empty string leaves the buffer unallocated, so one byte is added to give text a
        // non-null pointer, as om_doc_str does.
        if (!b.p && !(b.p = (unsigned char *)SDL_malloc(1)))
            return om_doc_fail(r, "out of memory");
        out->kind = OM_DOC_STR;
        out->text = b.p;
        out->length = b.len;
        return true;
    }
    if (c == '[')
        return om_doc_array_value(r, out, depth);
    if (c == '{')
        return om_doc_fail(r, "inline tables are not supported");
    if (om_doc_word(r, "true")) {
        om_doc_bool(out, true);
        return true;
    }
    if (om_doc_word(r, "false")) {
        om_doc_bool(out, false);
        return true;
    }
    if ((c >= '0' && c <= '9') || c == '+' || c == '-')
        return om_doc_integer(r, out);
    return om_doc_fail(r, "an unsupported value");
}

static bool om_doc_clash_error(om_doc_reader_s *r, const char *key)
{
    // The key is freed before the error is reported, so the message is built in the reader's own
    // buffer. Long keys are cut to fit.
    SDL_snprintf(r->detail, sizeof r->detail, om_doc_clash, key);
    return om_doc_fail(r, r->detail);
}

// Reads a [a.b.c] line, adds its table at the end of the document and makes it the current one. A
// parent table need not exist.
static bool om_doc_header(om_doc_reader_s *r, om_doc_s *doc, om_doc_table_s **current)
{
    if (r->end - r->p >= 2 && r->p[1] == '[')
        return om_doc_fail(r, "arrays of tables are not supported");
    r->p++;
    char *parts[OM_DOC_MAX_PATH];
    int count = 0;
    bool ok = false;
    for (;;) {
        om_doc_skip_blanks(r);
        // Tested before the next key is read, so parts is never written past its end.
        if (count == OM_DOC_MAX_PATH) {
            om_doc_fail(r, "a header nested too deep");
            break;
        }
        char *key = om_doc_parse_key(r);
        if (!key)
            break;
        parts[count++] = key;
        om_doc_skip_blanks(r);
        if (r->p < r->end && *r->p == '.') {
            r->p++;
            continue;
        }
        if (r->p < r->end && *r->p == ']') {
            r->p++;
            ok = true;
        } else {
            om_doc_fail(r, "expected . or ] in a header");
        }
        break;
    }
    if (ok && om_doc_table(doc, parts, count)) {
        om_doc_fail(r, "a table defined twice");
        ok = false;
    }
    if (ok) {
        // The same clash test is in om_doc_put_table. Doing it here puts the message in the
        // reader, which adds the line number, and leaves lack of memory as the only reason for a
        // null table below.
        for (size_t i = 0; i < doc->count && ok; i++) {
            const om_doc_table_s *t = doc->tables[i];
            if (t->parts < count && om_doc_path_is(t, parts, t->parts) && om_doc_entry(t, parts[t->parts]))
                ok = om_doc_clash_error(r, parts[t->parts]);
        }
    }
    if (ok) {
        *current = om_doc_put_table(doc, parts, count, doc->count);
        if (!*current)
            ok = om_doc_fail(r, "out of memory");
    }
    // om_doc_put_table made its own copies, so the parsed parts are released on success and on
    // failure.
    for (int i = 0; i < count; i++)
        SDL_free(parts[i]);
    return ok && om_doc_line_end(r, "text after a header");
}

static bool om_doc_key_value(om_doc_reader_s *r, om_doc_s *doc, om_doc_table_s *table)
{
    char *key = om_doc_parse_key(r);
    if (!key)
        return false;
    // The checks run before the value is read, so a duplicate or clashing key is reported at its
    // own line even when a long array follows.
    bool ok = true;
    om_doc_skip_blanks(r);
    if (r->p < r->end && *r->p == '.')
        ok = om_doc_fail(r, "dotted keys are not supported");
    else if (r->p == r->end || *r->p != '=')
        ok = om_doc_fail(r, "expected = after a key");
    else if (om_doc_entry(table, key))
        ok = om_doc_fail(r, "a key defined twice");
    else if (om_doc_has_subtable(doc, table, key))
        ok = om_doc_clash_error(r, key);
    om_doc_value_s v;
    if (ok) {
        r->p++;
        om_doc_skip_blanks(r);
        ok = om_doc_value(r, &v, 0);
        if (ok) {
            // Appending without another lookup is allowed because the checks above showed that the
            // key is new to this table. The value is taken over even if this fails.
            ok = om_doc_append(table, key, &v);
            if (!ok)
                om_doc_fail(r, "out of memory");
        } else {
            om_doc_value_free(&v);
        }
    }
    SDL_free(key);
    return ok && om_doc_line_end(r, "text after a value");
}

// Adds to a document that om_doc_init has prepared. On failure the tables and keys read so far
// remain in it, so the caller still has to free it, and the SDL error names the line.
bool om_doc_parse(om_doc_s *doc, const char *text, size_t length)
{
    om_doc_reader_s r = {};
    r.p = (const unsigned char *)text;
    r.end = r.p + length;
    r.line = 1;
    // Skips a UTF-8 byte order mark, which would otherwise be refused as the start of a key.
    if (length >= 3 && r.p[0] == 0xEF && r.p[1] == 0xBB && r.p[2] == 0xBF)
        r.p += 3;
    om_doc_table_s *current = doc->tables[0];
    for (;;) {
        om_doc_skip_blanks(&r);
        om_doc_skip_comment(&r);
        if (r.p == r.end)
            return true;
        if (om_doc_newline(&r))
            continue;
        // A header moves current to the new table, and later keys go there until the next header.
        bool ok = *r.p == '[' ? om_doc_header(&r, doc, &current) : om_doc_key_value(&r, doc, current);
        if (!ok)
            return SDL_SetError("line %d: %s", r.line, r.error);
    }
}

// ---------------------------------------------------------------- writer

struct om_doc_out_s {
    char *p;
    size_t len, cap;
    // Once set, further output is dropped, so the writing functions need no checks of their own;
    // om_doc_write tests it once at the end.
    bool failed;
};

static void om_doc_put(om_doc_out_s *o, const char *s, size_t n)
{
    if (o->failed)
        return;
    // The extra byte keeps room for the terminator that om_doc_write stores without growing the
    // block. At length 255 and capacity 256, one more byte needs 257, so the capacity becomes 512.
    if (o->len + n + 1 > o->cap) {
        size_t cap = o->cap ? o->cap : OM_DOC_WRITE_FIRST;
        while (o->len + n + 1 > cap)
            cap *= 2;
        char *p = (char *)SDL_realloc(o->p, cap);
        if (!p) {
            o->failed = true;
            return;
        }
        o->p = p;
        o->cap = cap;
    }
    memcpy(o->p + o->len, s, n);
    o->len += n;
}

static void om_doc_puts(om_doc_out_s *o, const char *s) { om_doc_put(o, s, strlen(s)); }

static void om_doc_write_str(om_doc_out_s *o, const unsigned char *s, size_t n)
{
    om_doc_put(o, "\"", 1);
    size_t run = 0; // bytes that go out as they are, written in one piece
    for (size_t i = 0; i < n; i++) {
        unsigned char c = s[i];
        if (c >= 32 && c <= 126 && c != '\\' && c != '"') {
            run++;
            continue;
        }
        // Writes the pending plain bytes that end just before i. For ab"c the quote at i = 2 first
        // sends out the 2 bytes from offset 0, then its escape; the c goes out after the loop.
        om_doc_put(o, (const char *)s + i - run, run);
        run = 0;
        char esc[8];
        if (c == '\\' || c == '"') {
            esc[0] = '\\';
            esc[1] = (char)c;
            om_doc_put(o, esc, 2);
        } else {
            SDL_snprintf(esc, sizeof esc, "\\u%04X", c);
            om_doc_put(o, esc, 6);
        }
    }
    om_doc_put(o, (const char *)s + n - run, run);
    om_doc_put(o, "\"", 1);
}

static void om_doc_write_key(om_doc_out_s *o, const char *key)
{
    size_t n = strlen(key);
    // An empty key has no bare form, so it is written as "".
    bool bare = n > 0;
    for (size_t i = 0; i < n && bare; i++)
        bare = om_doc_is_bare((unsigned char)key[i]);
    if (bare)
        om_doc_put(o, key, n);
    else
        om_doc_write_str(o, (const unsigned char *)key, n);
}

static void om_doc_write_value(om_doc_out_s *o, const om_doc_value_s *v)
{
    char num[40];
    switch (v->kind) {
    case OM_DOC_INT:
        // Hexadecimal is used only for numbers that are not negative, since the reader refuses hex
        // above the signed range. The width is a minimum padded with zeros: 255 with hex 4 gives
        // 0x00ff.
        if (v->hex > 0 && v->number >= 0)
            SDL_snprintf(num, sizeof num, "0x%0*" PRIx64, (int)v->hex, (uint64_t)v->number);
        else
            SDL_snprintf(num, sizeof num, "%" PRId64, v->number);
        om_doc_puts(o, num);
        break;
    case OM_DOC_BOOL:
        om_doc_puts(o, v->number ? "true" : "false");
        break;
    case OM_DOC_STR:
        om_doc_write_str(o, v->text, v->length);
        break;
    case OM_DOC_ARRAY:
        om_doc_put(o, "[", 1);
        for (size_t i = 0; i < v->length; i++) {
            if (i)
                om_doc_put(o, ", ", 2);
            om_doc_write_value(o, &v->elements[i]);
        }
        om_doc_put(o, "]", 1);
        break;
    }
}

static void om_doc_write_entries(om_doc_out_s *o, const om_doc_table_s *t)
{
    for (size_t i = 0; i < t->count; i++) {
        om_doc_write_key(o, t->entries[i].key);
        om_doc_put(o, " = ", 3);
        om_doc_write_value(o, &t->entries[i].value);
        om_doc_put(o, "\n", 1);
    }
}

// Returns a zero-terminated text that the caller frees with SDL_free, or null when memory ran out.
// length may be null; when given, it leaves out the terminator.
char *om_doc_write(const om_doc_s *doc, const char *comment, size_t *length)
{
    om_doc_out_s o = {};
    om_doc_put(&o, "", 0); // the first block, so that an empty text is still one
    if (comment) {
        const char *s = comment;
        while (*s) {
            const char *nl = strchr(s, '\n');
            size_t n = nl ? (size_t)(nl - s) : strlen(s);
            if (n) {
                om_doc_put(&o, "# ", 2);
                om_doc_put(&o, s, n);
                om_doc_put(&o, "\n", 1);
            } else {
                // An empty comment line becomes a lone "#", without a trailing blank. A newline at
                // the very end of the comment adds no extra line.
                om_doc_put(&o, "#\n", 2);
            }
            s += n;
            if (*s == '\n')
                s++;
        }
    }
    // The root's keys have to come before the first header, because read back after one they would
    // belong to that header's table.
    if (doc->count && doc->tables[0]->count) {
        if (o.len)
            om_doc_put(&o, "\n", 1);
        om_doc_write_entries(&o, doc->tables[0]);
    }
    for (size_t i = 1; i < doc->count; i++) {
        // Tables go out in document order, and one without keys still gets its header, so it
        // exists again after reading.
        const om_doc_table_s *t = doc->tables[i];
        if (o.len)
            om_doc_put(&o, "\n", 1);
        om_doc_put(&o, "[", 1);
        for (int k = 0; k < t->parts; k++) {
            if (k)
                om_doc_put(&o, ".", 1);
            om_doc_write_key(&o, t->path[k]);
        }
        om_doc_put(&o, "]\n", 2);
        om_doc_write_entries(&o, t);
    }
    if (o.failed) {
        SDL_free(o.p);
        SDL_OutOfMemory();
        return nullptr;
    }
    o.p[o.len] = 0;
    if (length)
        *length = o.len;
    return o.p;
}
