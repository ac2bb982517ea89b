// Movement profiles: the movement area as shareable text, read back part by
// part, and profile names cleaned for use as file names.
#include "port/host/om_settings.h"

#include <stddef.h>
#include <string.h>

static const char om_profile_comment[] = "Varlodex: Olmrake movement profile";

// The part of the movement area that holds a part's fields (part 0 with
// monkey_bar_speed before it).
struct om_profile_span_s {
    // A span is a byte offset and size inside om_movement_s. Each row after the first starts at
    // its sub-struct's own offset, while row 0 covers the bytes ahead of pemi. Rows are indexed by
    // part number, so their order must match the bits of the masks.
    size_t offset, size;
};
static const om_profile_span_s om_profile_spans[OM_MOVE_PARTS] = {
    {0, offsetof(om_movement_s, pemi)},
    {offsetof(om_movement_s, pemi), sizeof(om_move_pemi_s)},
    {offsetof(om_movement_s, mech), sizeof(om_move_mech_s)},
    {offsetof(om_movement_s, submarine), sizeof(om_move_submarine_s)},
    {offsetof(om_movement_s, jeep), sizeof(om_move_jeep_s)},
    {offsetof(om_movement_s, kwyllsphere), sizeof(om_move_kwyllsphere_s)},
    {offsetof(om_movement_s, firefly), sizeof(om_move_firefly_s)},
    {offsetof(om_movement_s, plane), sizeof(om_move_plane_s)},
    {offsetof(om_movement_s, spacefighter), sizeof(om_move_spacefighter_s)},
};

// Builds a document with a [profile] table and the settings rows whose part bit is set in mask,
// then writes it as text. Mask 5, for example, takes the rows of parts 0 and 2. Returns null on
// failure; the text comes from om_doc_write, so the caller releases it with SDL_free.
char *om_settings_profile_text(const om_movement_s *movement, int mask, const char *name, size_t *length)
{
    // om_settings_put reads fields out of a whole om_settings_s, so the movement area is placed in
    // a zeroed scratch image first.
    om_settings_s *image = (om_settings_s *)SDL_calloc(1, sizeof *image);
    if (!image) {
        SDL_OutOfMemory();
        return nullptr;
    }
    image->game.movement = *movement;
    char *text = nullptr;
    om_doc_s doc;
    if (!om_doc_init(&doc)) {
        SDL_free(image);
        return nullptr;
    }
    const char *profile[1] = {"profile"};
    om_doc_table_s *t = om_doc_add_table(&doc, profile, 1);
    om_doc_value_s v;
    // om_doc_set takes over the string in v whether it succeeds or fails, so v needs no release
    // here. Once ok is false, the loop below adds nothing.
    bool ok = t && om_doc_str(&v, name, strlen(name)) && om_doc_set(&doc, t, "name", &v);
    for (const om_settings_key_s &row : om_settings_keys) {
        int part = om_settings_part(&row);
        if (ok && part >= 0 && (mask >> part & 1))
            ok = om_settings_put(&doc, &row, image);
    }
    if (ok)
        text = om_doc_write(&doc, om_profile_comment, length);
    om_doc_free(&doc);
    SDL_free(image);
    return text;
}

// Returns the mask of parts found in the text, or 0 when parsing fails, memory runs out or no part
// is present. On 0 the caller's movement is unchanged, since the work is done on a copy that is
// stored back only at the end.
int om_settings_profile_read(const char *text, size_t length, om_movement_s *movement, char *name, size_t size)
{
    if (size)
        name[0] = 0;
    om_doc_s doc;
    if (!om_doc_init(&doc))
        return 0;
    if (!om_doc_parse(&doc, text, length)) {
        om_doc_free(&doc);
        return 0;
    }
    int mask = 0;
    const char *movement_path[2] = {"game", "movement"};
    const om_doc_table_s *top = om_doc_table(&doc, movement_path, 2);
    // monkey_bar_speed sits directly in [game.movement] but counts as part 0, so a text with that
    // key alone still gives mask 1.
    if (top && om_doc_get(top, "monkey_bar_speed"))
        mask |= 1;
    for (int part = 0; part < OM_MOVE_PARTS; part++) {
        const char *path[3] = {"game", "movement", om_settings_parts[part]};
        if (om_doc_table(&doc, path, 3))
            mask |= 1 << part;
    }
    if (mask == 0) {
        om_doc_free(&doc);
        return 0;
    }
    om_settings_s *image = (om_settings_s *)SDL_calloc(1, sizeof *image);
    if (!image) {
        om_doc_free(&doc);
        SDL_OutOfMemory();
        return 0;
    }
    image->game.movement = *movement;
    // A part that is present starts from its defaults, so a key missing from the text gets the
    // default and not the caller's old value. Absent parts keep the caller's values.
    for (int part = 0; part < OM_MOVE_PARTS; part++)
        if (mask >> part & 1)
            om_settings_part_defaults(&image->game.movement, part);
    // Each part's table is looked up once: the profile panel reads a full
    // folder of profiles every two seconds.
    const om_doc_table_s *tables[OM_MOVE_PARTS + 1];
    tables[OM_MOVE_PARTS] = top;
    for (int part = 0; part < OM_MOVE_PARTS; part++) {
        const char *path[3] = {"game", "movement", om_settings_parts[part]};
        tables[part] = mask >> part & 1 ? om_doc_table(&doc, path, 3) : nullptr;
    }
    for (const om_settings_key_s &row : om_settings_keys) {
        int part = om_settings_part(&row);
        if (part < 0 || !(mask >> part & 1))
            continue;
        // A row without a part name of its own reads from [game.movement], kept in the extra last
        // slot. A part found only through that key has a null table, and its other rows stay at
        // their defaults.
        const om_doc_table_s *t = tables[row.part ? part : OM_MOVE_PARTS];
        const om_doc_value_s *v = t ? om_doc_get(t, row.key) : nullptr;
        if (v)
            om_settings_take(&row, v, image);
    }
    const char *profile[1] = {"profile"};
    const om_doc_table_s *p = om_doc_table(&doc, profile, 1);
    const om_doc_value_s *n = p ? om_doc_get(p, "name") : nullptr;
    if (n && n->kind == OM_DOC_STR && size) {
        size_t k = n->length < size - 1 ? n->length : size - 1;
        memcpy(name, n->text, k);
        name[k] = 0;
        om_settings_profile_name(name);
    }
    *movement = image->game.movement;
    SDL_free(image);
    om_doc_free(&doc);
    return mask;
}

// Copies only the spans of the parts in mask, leaving the other parts of dst as they were.
void om_settings_profile_apply(om_movement_s *dst, const om_movement_s *src, int mask)
{
    for (int part = 0; part < OM_MOVE_PARTS; part++) {
        if (!(mask >> part & 1))
            continue;
        const om_profile_span_s *s = &om_profile_spans[part];
        memcpy((unsigned char *)dst + s->offset, (const unsigned char *)src + s->offset, s->size);
    }
}

// Names Windows keeps for devices, in any case and with any extension: a
// profile file "CON.toml" could not be opened there.
static const char *const om_profile_devices[] = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

static bool om_profile_is_device(const char *name)
{
    // Only the text before the first dot counts, without trailing blanks: "con .toml" gives n = 3
    // and matches "CON".
    size_t n = strcspn(name, ".");
    while (n > 0 && name[n - 1] == ' ')
        n--;
    for (const char *d : om_profile_devices)
        if (strlen(d) == n && SDL_strncasecmp(name, d, n) == 0)
            return true;
    return false;
}

// Cleans the name in place, which works because n never runs ahead of the read position. " a:b. "
// becomes "ab", and a device name such as "aux" becomes empty.
void om_settings_profile_name(char *text)
{
    size_t n = 0;
    for (const char *s = text; *s; s++) {
        unsigned char c = (unsigned char)*s;
        if (c < 32 || c > 126 || strchr("<>:\"/\\|?*", c))
            continue;
        if (c == ' ' && n == 0)
            continue; // blanks at the start
        text[n++] = (char)c;
    }
    while (n > 0 && (text[n - 1] == '.' || text[n - 1] == ' '))
        n--;
    text[n] = 0;
    if (om_profile_is_device(text))
        text[0] = 0;
}

bool om_settings_profile_save(const char *path, const char *text, size_t length)
{
    char *tmp = nullptr;
    if (SDL_asprintf(&tmp, "%s.tmp", path) < 0 || !tmp) {
        SDL_OutOfMemory();
        return false;
    }
    bool ok = om_settings_replace(path, tmp, text, length);
    SDL_free(tmp);
    return ok;
}
