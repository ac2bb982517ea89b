// Save file text. The record is mapped to keys through field tables so that
// every byte of the 1036-byte game record has a key, and merging into an
// existing document touches only the keys it names: tables and keys written
// by another build stay where they are.
#include "port/saves/om_savefile.h"

#include "port/host/om_services.h"

#include <string.h>
#include <time.h>

const char om_save_comment[] = "Tarko Quillomar: The Dwelm of Zeltor save (varlodex-olmrake).\n"
                               "Levels are keyed by their path, hubs by their number; keys this build does not know "
                               "are kept.";

// Offsets count from the start of the game record. The last two columns are the hex argument
// handed to om_doc_int and the omit flag: a zero minigame_best has its key removed rather than
// written. The count 15 is repeated as a literal in om_save_merge and om_save_decode_slot, so a
// new row means changing both.
const om_save_field_s om_save_slot_fields[15] = {
    {"empty", OM_GAME_EMPTY, 1, OM_SAVE_KIND_BOOL, 0, 0},
    {"name", OM_GAME_NAME, 9, OM_SAVE_KIND_STR, 0, 0},
    {"lives", 1020, 1, OM_SAVE_KIND_U8, 0, 0},
    {"grobos", 1021, 1, OM_SAVE_KIND_U8, 0, 0},
    {"mask", 1022, 1, OM_SAVE_KIND_U8, 0, 0},
    {"powerbits", 1030, 1, OM_SAVE_KIND_U8, 2, 0},
    {"cutbits", OM_GAME_CUTBITS, 4, OM_SAVE_KIND_U32, 8, 0},
    {"percent", 1023, 1, OM_SAVE_KIND_U8, 0, 0},
    {"crystals", 1024, 1, OM_SAVE_KIND_U8, 0, 0},
    {"relics", 1025, 1, OM_SAVE_KIND_U8, 0, 0},
    {"crate_gems", 1026, 1, OM_SAVE_KIND_U8, 0, 0},
    {"bonus_gems", 1027, 1, OM_SAVE_KIND_U8, 0, 0},
    {"gems", 1028, 1, OM_SAVE_KIND_U8, 0, 0},
    {"gembits", 1029, 1, OM_SAVE_KIND_U8, 2, 0},
    {"minigame_best", OM_GAME_MINIGAME, 2, OM_SAVE_KIND_U16, 0, 1},
};

// These offsets also count from the start of the game record, not from an options block, because
// merge and decode pass the same record pointer as for the slot fields. The count 7 is repeated at
// both of those calls.
const om_save_field_s om_save_option_fields[7] = {
    {"vibration", 9, 1, OM_SAVE_KIND_U8, 0, 0},    {"surround", 10, 1, OM_SAVE_KIND_U8, 0, 0},
    {"sfx_volume", 11, 1, OM_SAVE_KIND_U8, 0, 0},  {"music_volume", 12, 1, OM_SAVE_KIND_U8, 0, 0},
    {"screen_x", 13, 1, OM_SAVE_KIND_S8, 0, 0},    {"screen_y", 14, 1, OM_SAVE_KIND_S8, 0, 0},
    {"language", OM_GAME_LANGUAGE, 1, OM_SAVE_KIND_U8, 0, 0},
};

// Offsets are relative to one hub's record. "pad" has to stay last: om_save_hub_at gives a count
// of 2 for the short hub record, which cuts the table off just before it.
const om_save_field_s om_save_hub_fields[3] = {
    {"flags", 0, 1, OM_SAVE_KIND_U8, 2, 0},
    {"crystals", 1, 1, OM_SAVE_KIND_U8, 0, 0},
    {"pad", 2, 2, OM_SAVE_KIND_U16, 4, 1},
};

// Offsets are relative to one level's record. The times behind these four bytes have no row here;
// om_save_put_record and om_save_get_time handle them under the key "time".
const om_save_field_s om_save_level_fields[2] = {
    {"flags", 0, 2, OM_SAVE_KIND_U16, 4, 0},
    {"pad", 2, 2, OM_SAVE_KIND_U16, 4, 1},
};

// Limits of the option bytes a stored game may hold.
struct om_save_range_s {
    // Used only to name the option in the error message; the byte itself is found through offset.
    const char *key;
    uint16_t offset;
    // Highest value accepted, inclusive. The bytes are unsigned, so no lower limit is needed.
    uint8_t limit;
};
static const om_save_range_s om_save_ranges[] = {
    {"vibration", 9, 1}, {"surround", 10, 1}, {"sfx_volume", 11, 100}, {"music_volume", 12, 100}, {"language", 15, 5},
};

// Filled with the table path, the key and what was expected there, in that order, by the decoding
// and checking functions.
static const char om_save_expected[] = "[%s] %s: expected %s";

// ---------------------------------------------------------------- CRC-32

static uint32_t om_save_crc_table[256];
// Set only once the table is complete, so a thread that sees it non-zero may read the table
// without the lock.
static SDL_AtomicInt om_save_crc_ready;
static SDL_SpinLock om_save_crc_lock;

// Reflected CRC-32 that can be run in pieces: pass 0 for the first block and the previous result
// for the next. The inversions on entry and exit cancel between calls, and a length of 0 returns
// crc unchanged.
uint32_t om_save_crc32(uint32_t crc, const void *bytes, size_t length)
{
    if (!SDL_GetAtomicInt(&om_save_crc_ready)) {
        SDL_LockSpinlock(&om_save_crc_lock);
        // Second look under the lock: another thread may have built the table while this one was
        // waiting.
        if (!SDL_GetAtomicInt(&om_save_crc_ready)) {
            for (uint32_t n = 0; n < 256; n++) {
                uint32_t c = n;
                // Each entry is its index pushed through eight single-bit steps. For n = 128,
                // seven shifts bring the bit down to 1 and the eighth step yields 0xEDB88320.
                for (int k = 0; k < 8; k++)
                    c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                om_save_crc_table[n] = c;
            }
            SDL_SetAtomicInt(&om_save_crc_ready, 1);
        }
        SDL_UnlockSpinlock(&om_save_crc_lock);
    }
    const uint8_t *p = (const uint8_t *)bytes;
    crc = ~crc;
    for (size_t i = 0; i < length; i++)
        crc = om_save_crc_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Builds the whole text: one integrity line with the body's byte count and CRC, then the body. The
// checksum covers the body alone, since the line can't include itself. The caller gets a buffer
// from SDL_malloc and frees it with SDL_free; on failure the result is null and length is left
// unset.
char *om_save_text(const om_doc_s *doc, size_t *length)
{
    size_t n = 0;
    char *body = om_doc_write(doc, om_save_comment, &n);
    if (!body)
        return nullptr;
    char line[80];
    int head = SDL_snprintf(line, sizeof line, OM_SAVE_INTEGRITY "%llu %08x\n", (unsigned long long)n,
                            (unsigned)om_save_crc32(0, body, n));
    // The count from SDL_snprintf leaves out its terminator, so the one extra byte here is for the
    // terminator of the joined text.
    char *out = (char *)SDL_malloc((size_t)head + n + 1);
    if (!out) {
        SDL_free(body);
        SDL_OutOfMemory();
        return nullptr;
    }
    memcpy(out, line, (size_t)head);
    // Copies n + 1 bytes to bring the body's terminator along; the length reported to the caller
    // doesn't count it.
    memcpy(out + head, body, n + 1);
    SDL_free(body);
    *length = (size_t)head + n;
    return out;
}

// ---------------------------------------------------------------- registry

bool om_save_registry_init(om_save_registry_s *registry, const char *const *level_paths, uint32_t level_count,
                           uint32_t hub_count)
{
    *registry = {};
    // At least one element is requested, because an allocation of zero elements may return null
    // and would then look like a failure.
    registry->levels = (char **)SDL_calloc(level_count ? level_count : 1, sizeof(char *));
    registry->hubs = (char **)SDL_calloc(hub_count ? hub_count : 1, sizeof(char *));
    if (!registry->levels || !registry->hubs)
        goto fail;
    // Each row gets its path in lower case with forward slashes. A row with no path, an empty one
    // or one an earlier row already took gets "#" and its number: if rows 0 and 1 are "A\B" and
    // "a/b", their keys become "a/b" and "#1".
    for (uint32_t i = 0; i < level_count; i++) {
        const char *path = level_paths ? level_paths[i] : nullptr;
        char *key = path && *path ? SDL_strdup(path) : nullptr;
        if (key) {
            for (char *c = key; *c; c++)
                *c = *c == '\\' ? '/' : (char)SDL_tolower((unsigned char)*c);
            for (uint32_t j = 0; j < i; j++)
                if (!strcmp(registry->levels[j], key)) {
                    SDL_free(key);
                    key = nullptr;
                    break;
                }
        }
        if (!key && SDL_asprintf(&key, "#%u", (unsigned)i) < 0)
            key = nullptr;
        if (!key)
            goto fail;
        registry->levels[i] = key;
        // The count grows only after the key is stored, so on failure om_save_registry_free walks
        // exactly the rows filled so far.
        registry->level_count = i + 1;
    }
    for (uint32_t j = 0; j < hub_count; j++) {
        if (SDL_asprintf(&registry->hubs[j], "%u", (unsigned)j) < 0)
            goto fail;
        registry->hub_count = j + 1;
    }
    return true;
fail:
    om_save_registry_free(registry);
    return SDL_OutOfMemory();
}

// Also cleans up a half-built registry after a failed init, hence the tests for null arrays.
// Clearing the struct at the end makes a second call harmless.
void om_save_registry_free(om_save_registry_s *registry)
{
    for (uint32_t i = 0; registry->levels && i < registry->level_count; i++)
        SDL_free(registry->levels[i]);
    for (uint32_t i = 0; registry->hubs && i < registry->hub_count; i++)
        SDL_free(registry->hubs[i]);
    SDL_free(registry->levels);
    SDL_free(registry->hubs);
    *registry = {};
}

// Gate for the merging, decoding and checking functions. The game record has a fixed number of
// levels and hubs, so other counts would index outside it, and two rows with one key would
// overwrite each other's table. Such a clash can come from a path spelled "#5" on row 2 while row
// 5 has no path.
bool om_save_registry_ok(const om_save_registry_s *registry)
{
    if (!registry || registry->level_count != OM_SAVE_LEVELS || registry->hub_count != OM_SAVE_HUBS)
        return SDL_SetError("the registry has %u levels and %u hubs, the records %d and %d",
                            registry ? (unsigned)registry->level_count : 0u,
                            registry ? (unsigned)registry->hub_count : 0u, OM_SAVE_LEVELS, OM_SAVE_HUBS);
    for (uint32_t i = 0; i < registry->level_count; i++)
        for (uint32_t j = 0; j < i; j++)
            if (!strcmp(registry->levels[i], registry->levels[j]))
                return SDL_SetError("two levels have the key \"%s\"", registry->levels[i]);
    for (uint32_t i = 0; i < registry->hub_count; i++)
        for (uint32_t j = 0; j < i; j++)
            if (!strcmp(registry->hubs[i], registry->hubs[j]))
                return SDL_SetError("two hubs have the key \"%s\"", registry->hubs[i]);
    return true;
}

// Turns "#12" back into row 12, or gives -1. Only the spelling that om_save_fallback_key prints is
// accepted, so "#0" is valid while "#", "#07" and "#1x" are not.
int om_save_level_fallback(const char *key)
{
    if (key[0] != '#' || key[1] < '0' || key[1] > '9' || (key[1] == '0' && key[2]))
        return -1;
    int row = 0;
    for (const char *c = key + 1; *c; c++) {
        // Testing row before it is multiplied stops a long run of digits from overflowing the int.
        if (*c < '0' || *c > '9' || row >= OM_SAVE_LEVELS)
            return -1;
        row = row * 10 + (*c - '0');
    }
    return row < OM_SAVE_LEVELS ? row : -1;
}

// The fallback key of row i, when it is not the registry's own key for it.
static bool om_save_fallback_key(const om_save_registry_s *registry, uint32_t i, char *key, size_t size)
{
    SDL_snprintf(key, size, "#%u", (unsigned)i);
    return strcmp(key, registry->levels[i]) != 0;
}

// A level's table in a slot: under its key, else under its fallback key.
static const om_doc_table_s *om_save_level_table(const om_doc_s *doc, const om_save_registry_s *registry, int slot,
                                                 uint32_t level)
{
    // Sixteen bytes are enough for both: the longest int and "#" with the longest uint32_t each
    // take 12 with the terminator.
    char number[16], fallback[16];
    SDL_snprintf(number, sizeof number, "%d", slot);
    const char *path[4] = {"slot", number, "level", registry->levels[level]};
    const om_doc_table_s *t = om_doc_table(doc, path, 4);
    // The table under the level's own key wins outright, even when it lacks keys that the fallback
    // table has; the two are never mixed.
    if (t || !om_save_fallback_key(registry, level, fallback, sizeof fallback))
        return t;
    path[3] = fallback;
    return om_doc_table(doc, path, 4);
}

// A level table under its fallback key takes the level's key, in place and
// with every key it holds. When the document has both, the keyed table is
// the one read, and the other loses what this build would write to it, so
// that it can never show through once the keyed table is gone.
static bool om_save_adopt_level(om_doc_s *doc, const om_save_registry_s *registry, const char *slot, uint32_t i)
{
    char fallback[16];
    if (!om_save_fallback_key(registry, i, fallback, sizeof fallback))
        return true;
    const char *path[4] = {"slot", slot, "level", fallback};
    om_doc_table_s *old = om_doc_table(doc, path, 4);
    if (!old)
        return true;
    path[3] = registry->levels[i];
    if (om_doc_table(doc, path, 4)) {
        // Together with "time" and "long_names" below, this has to name every key this build
        // writes to a level table. A key added elsewhere but not here would survive in the old
        // table.
        for (const om_save_field_s &f : om_save_level_fields)
            om_doc_unset(old, f.key);
        om_doc_unset(old, "time");
        om_doc_unset(old, "long_names");
        // Keys from another build keep the table alive; it goes only when nothing is left in it.
        if (!old->count)
            om_doc_drop_table(doc, old);
        return true;
    }
    // The parent table holding a key of that name would clash with the
    // renamed table, as it would with a new one.
    const om_doc_table_s *parent = om_doc_table(doc, path, 3);
    if (parent && om_doc_get(parent, registry->levels[i]))
        return SDL_SetError("key \"%s\" is also a table", registry->levels[i]);
    // The copy is made before the old string is freed, so running out of memory leaves the table
    // with its old name. The table frees its path strings, so it can't be given the registry's own
    // pointer.
    char *key = SDL_strdup(registry->levels[i]);
    if (!key)
        return SDL_OutOfMemory();
    SDL_free(old->path[3]);
    old->path[3] = key;
    return true;
}

// ---------------------------------------------------------------- writing

static uint64_t om_save_le(const uint8_t *p, int width)
{
    // Reads little-endian whatever the host's byte order, starting from the highest byte: bytes 34
    // 12 with width 2 give 0x12, then 0x1234.
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

// Inverse of om_save_le. Bits above the given width are dropped, so a negative value cast to 64
// bits lands as its two's complement: -3 with width 1 stores 0xFD.
static void om_save_put_le(uint8_t *p, int width, uint64_t v)
{
    for (int i = 0; i < width; i++, v >>= 8)
        p[i] = (uint8_t)v;
}

// Bytes of a fixed-size text field up to its last non-zero byte.
static size_t om_save_field_length(const uint8_t *p, size_t width)
{
    // Scanning from the end keeps zeros inside the text, so bytes after an early terminator aren't
    // lost: 'A' 0 'B' 0 has length 3. An all-zero field gives 0 and becomes an empty string.
    size_t n = width;
    while (n && !p[n - 1])
        n--;
    return n;
}

// Writes count fields of a record into a table and leaves its other keys alone. It stops at the
// first failure, with the fields before it already set.
bool om_save_set_fields(om_doc_s *doc, om_doc_table_s *table, const om_save_field_s *fields, int count,
                        const uint8_t *record)
{
    for (int i = 0; i < count; i++) {
        const om_save_field_s &f = fields[i];
        const uint8_t *p = record + f.offset;
        om_doc_value_s v;
        if (f.kind == OM_SAVE_KIND_STR) {
            if (!om_doc_str(&v, p, om_save_field_length(p, f.width)))
                return false;
        } else {
            uint64_t n = om_save_le(p, f.width);
            // An omitted key reads back as zero because decoding starts from a cleared record.
            // Removing it, rather than just skipping it, also gets rid of a non-zero value left by
            // an earlier merge.
            if (f.omit && !n) {
                om_doc_unset(table, f.key);
                continue;
            }
            // A signed byte has to be reread from the record, since n holds it unsigned: 0xFD
            // would be written as 253 instead of -3. A BOOL byte other than 0 or 1 falls through
            // to a plain integer, so a 7 survives the round trip; om_save_get_fields accepts both
            // forms.
            if (f.kind == OM_SAVE_KIND_S8)
                om_doc_int(&v, (int8_t)*p, 0);
            else if (f.kind == OM_SAVE_KIND_BOOL && n <= 1)
                om_doc_bool(&v, n != 0);
            else
                om_doc_int(&v, (int64_t)n, f.hex);
        }
        if (!om_doc_set(doc, table, f.key, &v))
            return false;
    }
    return true;
}

static bool om_save_all_zero(const uint8_t *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (p[i])
            return false;
    return true;
}

// Writes one hub or level table. An all-zero record is stored as no table at all, which decodes to
// the same zeros, so untouched hubs and levels don't fill the file.
bool om_save_put_record(om_doc_s *doc, const char *const *path, int parts, const uint8_t *record, size_t size,
                        const om_save_field_s *fields, int count, bool with_time)
{
    // The test spans the full record, times included, so a level with zero flags but a stored time
    // still gets its table.
    if (om_save_all_zero(record, size)) {
        om_doc_table_s *t = om_doc_table(doc, path, parts);
        if (!t)
            return true;
        // Only this build's keys are removed, and the table is dropped only if that empties it. A
        // level's "long_names" is not among them, so it stays until om_save_names_merge clears it.
        for (int i = 0; i < count; i++)
            om_doc_unset(t, fields[i].key);
        if (with_time)
            om_doc_unset(t, "time");
        if (!t->count)
            om_doc_drop_table(doc, t);
        return true;
    }
    om_doc_table_s *t = om_doc_add_table(doc, path, parts);
    if (!t || !om_save_set_fields(doc, t, fields, count, record))
        return false;
    if (!with_time)
        return true;
    om_doc_value_s times;
    if (!om_doc_array(&times, OM_SAVE_TIMES))
        return false;
    for (int j = 0; j < OM_SAVE_TIMES; j++) {
        // Each time entry is 8 bytes, a 4-byte name followed by a 32-bit little-endian number. The
        // bytes "ABC", 0, 10 27 00 00 (hex) become ["ABC", 10000].
        const uint8_t *e = record + OM_GAME_LEVEL_TIMES + 8 * j;
        om_doc_value_s *pair = &times.elements[j];
        if (!om_doc_array(pair, 2) || !om_doc_str(&pair->elements[0], e, om_save_field_length(e, 4))) {
            // The array isn't part of the document yet, so the pairs built so far have to be freed
            // here.
            om_doc_value_free(&times);
            return false;
        }
        om_doc_int(&pair->elements[1], (int64_t)om_save_le(e + 4, 4), 0);
    }
    return om_doc_set(doc, t, "time", &times);
}

// Hub j's record: offset and size in the game record, field entries used.
static void om_save_hub_at(uint32_t j, size_t *offset, size_t *size, int *fields)
{
    // The first five hubs lie in a row. Any other index goes to the separate hub 5 record, which
    // has its own offset and size and no "pad", hence two fields.
    if (j < 5) {
        *offset = OM_GAME_HUBS + OM_GAME_HUB_SIZE * j;
        *size = OM_GAME_HUB_SIZE;
        *fields = 3;
    } else {
        *offset = OM_GAME_HUB5;
        *size = OM_GAME_HUB5_SIZE;
        *fields = 2;
    }
}

// Merges count consecutive records into slots 0 to count - 1; higher slots in the document aren't
// touched. The registry and format checks come before the first write, so a refusal leaves the
// document as it was, while a later failure can leave it partly merged. The document must already
// have its root table, tables[0].
bool om_save_merge(om_doc_s *doc, const om_save_registry_s *registry, const uint8_t *records, int count)
{
    if (!om_save_registry_ok(registry))
        return false;
    om_doc_value_s *format = om_doc_get(doc->tables[0], "format");
    // Writing into a newer format could damage data whose meaning this build doesn't know. A
    // format that is older, missing or not an integer is simply replaced.
    if (format && format->kind == OM_DOC_INT && format->number > OM_SAVE_FORMAT)
        return SDL_SetError("save format %lld is newer than this build's %d", (long long)format->number,
                            OM_SAVE_FORMAT);
    om_doc_value_s v;
    om_doc_int(&v, OM_SAVE_FORMAT, 0);
    if (!om_doc_set(doc, doc->tables[0], "format", &v))
        return false;
    for (int n = 0; n < count; n++) {
        const uint8_t *rec = records + (size_t)n * OM_GAME_SIZE;
        char slot[16];
        SDL_snprintf(slot, sizeof slot, "%d", n);
        const char *path[4] = {"slot", slot, nullptr, nullptr};
        // The slot and options tables are written even when the record is all zero, because
        // om_save_decode_slot takes a missing slot table to mean an empty slot.
        om_doc_table_s *t = om_doc_add_table(doc, path, 2);
        if (!t || !om_save_set_fields(doc, t, om_save_slot_fields, 15, rec))
            return false;
        path[2] = "options";
        if (!(t = om_doc_add_table(doc, path, 3)) || !om_save_set_fields(doc, t, om_save_option_fields, 7, rec))
            return false;
        path[2] = "hub";
        for (uint32_t j = 0; j < registry->hub_count; j++) {
            size_t off, size;
            int fields;
            om_save_hub_at(j, &off, &size, &fields);
            path[3] = registry->hubs[j];
            if (!om_save_put_record(doc, path, 4, rec + off, size, om_save_hub_fields, fields, false))
                return false;
        }
        path[2] = "level";
        for (uint32_t i = 0; i < registry->level_count; i++) {
            path[3] = registry->levels[i];
            // Adoption has to come first. Otherwise a non-zero record would create a second table
            // beside the fallback one, and an all-zero record would leave the fallback table in
            // place, to be read back later as the level's data.
            if (!om_save_adopt_level(doc, registry, slot, i) ||
                !om_save_put_record(doc, path, 4, rec + OM_GAME_LEVELS + OM_GAME_LEVEL_SIZE * i, OM_GAME_LEVEL_SIZE,
                                    om_save_level_fields, 2, true))
                return false;
        }
    }
    return true;
}

// Accepts capital letters, digits and spaces, up to most bytes. An empty name passes.
static bool om_save_long_ok(const char *s, size_t n, size_t most)
{
    if (n > most)
        return false;
    for (size_t i = 0; i < n; i++)
        if (!((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= '0' && s[i] <= '9') || s[i] == ' '))
            return false;
    return true;
}

bool om_save_name_ok(const char *bytes, size_t length, size_t field_size)
{
    return om_save_long_ok(bytes, length, field_size);
}

// Stores one slot's long names beside the record's short ones: the game's as "long_name" in the
// slot table, the levels' as "long_names" in their tables. An empty name removes its key instead
// of writing an empty string.
bool om_save_names_merge(om_doc_s *doc, const om_save_registry_s *registry, int slot, const om_save_names_s *names)
{
    if (!om_save_registry_ok(registry))
        return false;
    char number[16];
    SDL_snprintf(number, sizeof number, "%d", slot);
    const char *path[4] = {"slot", number, "level", nullptr};
    om_doc_table_s *t = om_doc_add_table(doc, path, 2);
    if (!t)
        return false;
    size_t n = strnlen(names->game, sizeof names->game - 1);
    if (n) {
        om_doc_value_s v;
        if (!om_doc_str(&v, names->game, n) || !om_doc_set(doc, t, "long_name", &v))
            return false;
    } else {
        om_doc_unset(t, "long_name");
    }
    for (uint32_t i = 0; i < registry->level_count && i < OM_SAVE_LEVELS; i++) {
        path[3] = registry->levels[i];
        // As in om_save_merge, this precedes the lookup, so the names go to the existing table and
        // not to a new one beside it.
        if (!om_save_adopt_level(doc, registry, number, i))
            return false;
        bool any = false;
        for (int j = 0; j < OM_SAVE_TIMES; j++)
            any = any || names->levels[i][j][0];
        // With no name for the level, the key goes, and so does the table if nothing else was in
        // it.
        if (!any) {
            om_doc_table_s *l = om_doc_table(doc, path, 4);
            if (l) {
                om_doc_unset(l, "long_names");
                if (!l->count)
                    om_doc_drop_table(doc, l);
            }
            continue;
        }
        om_doc_table_s *l = om_doc_add_table(doc, path, 4);
        om_doc_value_s v;
        if (!l || !om_doc_array(&v, OM_SAVE_TIMES))
            return false;
        // Once one name is set all entries are written, blanks as empty strings, so that each
        // keeps its index when read back.
        for (int j = 0; j < OM_SAVE_TIMES; j++)
            if (!om_doc_str(&v.elements[j], names->levels[i][j], strnlen(names->levels[i][j], 8))) {
                om_doc_value_free(&v);
                return false;
            }
        if (!om_doc_set(doc, l, "long_names", &v))
            return false;
    }
    return true;
}

// Second 60 is allowed for a leap second. The day is checked only against 31, not against the
// length of the month. An all-zero time fails, so it can stand for "no time".
static bool om_save_time_valid(const om_save_time_s *t)
{
    return t->year >= 1 && t->year <= 9999 && t->month >= 1 && t->month <= 12 && t->day >= 1 && t->day <= 31 &&
           t->hour >= 0 && t->hour <= 23 && t->minute >= 0 && t->minute <= 59 && t->second >= 0 && t->second <= 60;
}

// Stores the time as zero-padded text without a zone under "saved" in the root table. A time
// outside the valid ranges is refused before the document is touched.
bool om_save_time_set(om_doc_s *doc, const om_save_time_s *time)
{
    if (!om_save_time_valid(time))
        return SDL_SetError("no save time %d-%d-%d %d:%d:%d", (int)time->year, (int)time->month, (int)time->day,
                            (int)time->hour, (int)time->minute, (int)time->second);
    char text[64];
    int n = SDL_snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", (int)time->year, (int)time->month,
                         (int)time->day, (int)time->hour, (int)time->minute, (int)time->second);
    om_doc_value_s v;
    return om_doc_str(&v, text, (size_t)n) && om_doc_set(doc, doc->tables[0], "saved", &v);
}

void om_save_time_from(int64_t ns, om_save_time_s *out)
{
    *out = {};
    // Rounds down for times before the epoch too, where plain division would round toward zero: -1
    // ns gives -1000000000 / 1000000000 = -1, the second it falls in, and not 0.
    time_t seconds = (time_t)(ns >= 0 ? ns / 1000000000 : (ns - 999999999) / 1000000000);
    struct tm tm;
    if (!localtime_r(&seconds, &tm))
        return;
    // struct tm counts years from 1900 and months from 0. If the conversion or the check fails,
    // out stays all zero.
    om_save_time_s t = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    if (om_save_time_valid(&t))
        *out = t;
}

// ---------------------------------------------------------------- reading

int64_t om_save_format(const om_doc_s *doc)
{
    // A document without tables, a missing key and a value that isn't an integer all give -1,
    // which om_save_decode_fields reports as not being a save.
    const om_doc_value_s *v = doc->count ? om_doc_get(doc->tables[0], "format") : nullptr;
    return v && v->kind == OM_DOC_INT ? v->number : -1;
}

// Reads the keys a table has into the record. A missing key leaves its bytes as they are, so the
// caller has to clear the record first. The first value of a wrong type or range ends the read
// with an error naming path and key.
bool om_save_get_fields(const om_doc_table_s *table, const om_save_field_s *fields, int count, uint8_t *record,
                        const char *path)
{
    for (int i = 0; i < count; i++) {
        const om_save_field_s &f = fields[i];
        const om_doc_value_s *v = om_doc_get(table, f.key);
        if (!v)
            continue;
        if (f.kind == OM_SAVE_KIND_STR) {
            // Text may fill the field completely, leaving no terminator; om_save_check is what
            // later insists on one for the name.
            if (v->kind != OM_DOC_STR || v->length > f.width)
                return SDL_SetError(om_save_expected, path, f.key, "a string of at most its size in bytes");
            // Clearing the whole field first keeps the tail of longer earlier text from showing
            // behind a shorter one.
            memset(record + f.offset, 0, f.width);
            memcpy(record + f.offset, v->text, v->length);
            continue;
        }
        // Indexed by the field's kind, so the order must match the OM_SAVE_KIND constants. The
        // last entry is for BOOL and allows 255, since odd bytes are written as integers. Strings
        // have been dealt with above and never get here.
        static const int64_t largest[] = {255, 127, 65535, 4294967295LL, 255};
        int64_t lowest = f.kind == OM_SAVE_KIND_S8 ? -128 : 0;
        bool integer = v->kind == OM_DOC_INT || (f.kind == OM_SAVE_KIND_BOOL && v->kind == OM_DOC_BOOL);
        if (!integer || v->number < lowest || v->number > largest[f.kind])
            return SDL_SetError(om_save_expected, path, f.key, "an integer in the field's range");
        om_save_put_le(record + f.offset, f.width, (uint64_t)v->number);
    }
    return true;
}

// Reverses the "time" array of om_save_put_record. A shorter array fills only the first entries,
// and the rest keep the zeros of the cleared record.
static bool om_save_get_time(const om_doc_table_s *table, uint8_t *level, const char *path)
{
    const om_doc_value_s *v = om_doc_get(table, "time");
    if (!v)
        return true;
    if (v->kind != OM_DOC_ARRAY || v->length > OM_SAVE_TIMES)
        return SDL_SetError(om_save_expected, path, "time", "an array of at most 3 [name, itime]");
    for (size_t j = 0; j < v->length; j++) {
        const om_doc_value_s *e = &v->elements[j];
        // The order matters: the kind and the length of 2 must be known before elements[0] and
        // elements[1] are looked at.
        if (e->kind != OM_DOC_ARRAY || e->length != 2 || e->elements[0].kind != OM_DOC_STR ||
            e->elements[0].length > 4 || e->elements[1].kind != OM_DOC_INT || e->elements[1].number < 0 ||
            e->elements[1].number > 4294967295LL)
            return SDL_SetError(om_save_expected, path, "time", "[name of at most 4 bytes, itime]");
        uint8_t *p = level + OM_GAME_LEVEL_TIMES + 8 * j;
        memset(p, 0, 4);
        memcpy(p, e->elements[0].text, e->elements[0].length);
        om_save_put_le(p + 4, 4, (uint64_t)e->elements[1].number);
    }
    return true;
}

static bool om_save_decode_slot(const om_doc_s *doc, const om_save_registry_s *registry, uint8_t *rec, int n)
{
    // text serves only error messages, so cutting off a long level key there does no harm; lookups
    // go through path.
    char slot[16], text[128];
    SDL_snprintf(slot, sizeof slot, "%d", n);
    const char *path[4] = {"slot", slot, nullptr, nullptr};
    const om_doc_table_s *t = om_doc_table(doc, path, 2);
    SDL_snprintf(text, sizeof text, "slot.%s", slot);
    // Only the empty byte is set for a missing slot table. Options, hubs and levels are still
    // looked up below, as their tables can exist without it.
    if (!t)
        rec[OM_GAME_EMPTY] = 1;
    else if (!om_save_get_fields(t, om_save_slot_fields, 15, rec, text))
        return false;
    path[2] = "options";
    SDL_snprintf(text, sizeof text, "slot.%s.options", slot);
    if ((t = om_doc_table(doc, path, 3)) && !om_save_get_fields(t, om_save_option_fields, 7, rec, text))
        return false;
    path[2] = "hub";
    for (uint32_t j = 0; j < registry->hub_count; j++) {
        size_t off, size;
        int fields;
        om_save_hub_at(j, &off, &size, &fields);
        path[3] = registry->hubs[j];
        SDL_snprintf(text, sizeof text, "slot.%s.hub.%s", slot, registry->hubs[j]);
        if ((t = om_doc_table(doc, path, 4)) && !om_save_get_fields(t, om_save_hub_fields, fields, rec + off, text))
            return false;
    }
    path[2] = "level";
    for (uint32_t i = 0; i < registry->level_count; i++) {
        uint8_t *level = rec + OM_GAME_LEVELS + OM_GAME_LEVEL_SIZE * i;
        // A level without a table under either key keeps its zeros, matching how all-zero records
        // are stored.
        if (!(t = om_save_level_table(doc, registry, n, i)))
            continue;
        // Messages name the table the file has, under whichever key.
        SDL_snprintf(text, sizeof text, "slot.%s.level.%s", slot, t->path[3]);
        if (!om_save_get_fields(t, om_save_level_fields, 2, level, text) || !om_save_get_time(t, level, text))
            return false;
    }
    return true;
}

// Fills the records without checking option limits or terminators. They are cleared before
// anything can fail, so a bad registry or format leaves zeros; an error inside a slot leaves what
// was read up to then.
bool om_save_decode_fields(const om_doc_s *doc, const om_save_registry_s *registry, uint8_t *records, int count)
{
    if (count > 0)
        memset(records, 0, (size_t)count * OM_GAME_SIZE);
    if (!om_save_registry_ok(registry))
        return false;
    int64_t format = om_save_format(doc);
    if (format < 1)
        return SDL_SetError("not a save: no format key");
    if (format > OM_SAVE_FORMAT)
        return SDL_SetError("save format %lld is newer than this build's %d", (long long)format, OM_SAVE_FORMAT);
    for (int n = 0; n < count; n++)
        if (!om_save_decode_slot(doc, registry, records + (size_t)n * OM_GAME_SIZE, n))
            return false;
    return true;
}

// Strict reading: fields first, then om_save_check on the result. A caller that uses
// om_save_decode_fields alone has to deal with out-of-range bytes itself.
bool om_save_decode(const om_doc_s *doc, const om_save_registry_s *registry, uint8_t *records, int count)
{
    return om_save_decode_fields(doc, registry, records, count) && om_save_check(registry, records, count);
}

// Passes each slot in use to the record_check service and returns the sum of its results.
int om_save_repair(uint8_t *records, int count, const char *origin)
{
    int reset = 0;
    for (int n = 0; n < count; n++) {
        uint8_t *rec = records + (size_t)n * OM_GAME_SIZE;
        // An empty slot holds no game: nothing of it is ever played.
        if (rec[OM_GAME_EMPTY])
            continue;
        char where[1200];
        // A single record is named by its origin alone. Otherwise the slot is counted from 1 in
        // the message, so index 0 reads "slot 1", unlike the document's keys, which start at 0.
        if (count == 1)
            SDL_strlcpy(where, origin, sizeof where);
        else
            SDL_snprintf(where, sizeof where, "%s slot %d", origin, n + 1);
        reset += om_flow_services.record_check(rec, where);
    }
    return reset;
}

// Checks the record bytes themselves, wherever they came from, and stops at the first problem.
// Empty slots are checked as well; an all-zero record passes.
bool om_save_check(const om_save_registry_s *registry, const uint8_t *records, int count)
{
    if (!om_save_registry_ok(registry))
        return false;
    char path[128];
    for (int n = 0; n < count; n++) {
        const uint8_t *rec = records + (size_t)n * OM_GAME_SIZE;
        // The 9-byte name needs a zero somewhere, which leaves at most 8 characters.
        // om_save_get_fields would let all 9 through.
        if (!memchr(rec + OM_GAME_NAME, 0, 9)) {
            SDL_snprintf(path, sizeof path, "slot.%u", (unsigned)n);
            return SDL_SetError(om_save_expected, path, "name", "a string of at most 8 bytes");
        }
        for (const om_save_range_s &r : om_save_ranges)
            if (rec[r.offset] > r.limit) {
                char limit[32];
                SDL_snprintf(path, sizeof path, "slot.%u.options", (unsigned)n);
                SDL_snprintf(limit, sizeof limit, "0 to %u", (unsigned)r.limit);
                return SDL_SetError(om_save_expected, path, r.key, limit);
            }
        for (uint32_t i = 0; i < registry->level_count; i++)
            for (int j = 0; j < OM_SAVE_TIMES; j++)
                if (!memchr(rec + OM_GAME_LEVELS + OM_GAME_LEVEL_SIZE * i + OM_GAME_LEVEL_TIMES + 8 * j, 0, 4)) {
                    SDL_snprintf(path, sizeof path, "slot.%u.level.%s", (unsigned)n, registry->levels[i]);
                    return SDL_SetError(om_save_expected, path, "time", "names of at most 3 bytes");
                }
    }
    return true;
}

// Long names are treated as optional: one that is too long, of the wrong type or has other
// characters is skipped and stays blank. Only a bad registry makes this return false.
bool om_save_names_decode(const om_doc_s *doc, const om_save_registry_s *registry, int slot, om_save_names_s *names)
{
    memset(names, 0, sizeof *names);
    if (!om_save_registry_ok(registry))
        return false;
    char number[16];
    SDL_snprintf(number, sizeof number, "%d", slot);
    const char *path[4] = {"slot", number, "level", nullptr};
    const om_doc_table_s *t = om_doc_table(doc, path, 2);
    const om_doc_value_s *v = t ? om_doc_get(t, "long_name") : nullptr;
    if (v && v->kind == OM_DOC_STR && om_save_long_ok((const char *)v->text, v->length, 16))
        memcpy(names->game, v->text, v->length);
    for (uint32_t i = 0; i < registry->level_count && i < OM_SAVE_LEVELS; i++) {
        t = om_save_level_table(doc, registry, slot, i);
        v = t ? om_doc_get(t, "long_names") : nullptr;
        if (!v || v->kind != OM_DOC_ARRAY)
            continue;
        // Elements beyond OM_SAVE_TIMES are ignored, and a bad one blanks only its own entry.
        for (size_t j = 0; j < OM_SAVE_TIMES && j < v->length; j++) {
            const om_doc_value_s *e = &v->elements[j];
            if (e->kind == OM_DOC_STR && om_save_long_ok((const char *)e->text, e->length, 8))
                memcpy(names->levels[i][j], e->text, e->length);
        }
    }
    return true;
}

// Reads the campaign id, autosave flag and revision from the root table. Without a valid id of 32
// lower-case hex digits the whole result stays zero, even if the other two keys are present.
void om_save_meta_decode(const om_doc_s *doc, om_save_meta_s *meta)
{
    memset(meta, 0, sizeof *meta);
    const om_doc_table_s *root = doc->count ? doc->tables[0] : nullptr;
    const om_doc_value_s *c = root ? om_doc_get(root, "campaign") : nullptr;
    if (!c || c->kind != OM_DOC_STR || c->length != 32)
        return;
    for (size_t i = 0; i < 32; i++) {
        unsigned char ch = c->text[i];
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')))
            return;
    }
    memcpy(meta->campaign, c->text, 32);
    const om_doc_value_s *a = om_doc_get(root, "autosave");
    meta->autosave = a && a->kind == OM_DOC_BOOL && a->number;
    const om_doc_value_s *r = om_doc_get(root, "revision");
    // A revision that is missing, negative or not an integer counts as 0.
    meta->revision = r && r->kind == OM_DOC_INT && r->number > 0 ? r->number : 0;
}

void om_save_time_decode(const om_doc_s *doc, om_save_time_s *time)
{
    *time = {};
    const om_doc_value_s *s = doc->count ? om_doc_get(doc->tables[0], "saved") : nullptr;
    // At most 31 bytes, so that the text and its terminator fit the 32-byte buffer that SDL_sscanf
    // reads.
    if (!s || s->kind != OM_DOC_STR || s->length > 31)
        return;
    char text[32];
    memcpy(text, s->text, s->length);
    text[s->length] = 0;
    om_save_time_s t;
    // All six numbers must be read and valid, and they go through t so that a partial match never
    // reaches the caller. Text after the seconds is ignored.
    if (SDL_sscanf(text, "%d-%d-%dT%d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second) == 6 &&
        om_save_time_valid(&t))
        *time = t;
}
