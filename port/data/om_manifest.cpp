// Known-disc manifests and the checks of a disc image against them.
#include "port/data/om_manifest.h"

#include <string.h>

#include "port/data/om_manifest_tables.inc"
// Identifies which known release a disc image is, and checks its files against that release's
// sizes and SHA-256 digests. Identification parses SYSTEM.CNF, picks a manifest by boot name and
// version, then hashes SYSTEM.CNF and the boot executable to confirm the choice. The full check
// compares the image's index with the manifest in both directions before it hashes file contents.
// Both look files up through an ISO index that the caller has built beforehand, and a failure
// leaves its reason in SDL's error text.
const om_manifest_s *const *om_tool_manifests = om_disc_manifests;

bool om_manifest_listed(const om_manifest_s *manifest)
{
    // A release's list is filled in from a known-good copy of its disc; a
    // build made before that knows the release by name only.
    if (manifest->count == 0)
        return SDL_SetError("this build carries no file list for %s (release id %d), so no copy of it can be verified yet",
                            manifest->label, (int)manifest->id);
    return true;
}

const om_manifest_entry_s *om_manifest_find(const om_manifest_s *manifest, const char *path)
{
    // A linear search that ignores case, so it does not depend on the order of the entries; among
    // paths that differ only in case the first one wins.
    for (uint64_t i = 0; i < manifest->count; i++) {
        if (!SDL_strcasecmp(manifest->entries[i].path, path))
            return &manifest->entries[i];
    }
    return nullptr;
}

bool om_verify_digest(const om_manifest_entry_s *entry, const uint8_t digest[OM_SHA256_DIGEST])
{
    // The comparison below is case-sensitive, so the list must hold its digests in the letter case
    // that om_sha256_hex writes.
    char hex[OM_SHA256_HEX];
    om_sha256_hex(digest, hex);
    if (strcmp(hex, entry->sha256) != 0)
        return SDL_SetError("%s: SHA-256 %s, expected %s (bad dump or modified file)", entry->path, hex,
                            entry->sha256);
    return true;
}

// Hashes a whole file of the image in chunks through one buffer.
static bool om_manifest_hash(om_disc_s *disc, const om_iso_entry_s *file, uint8_t *buf, uint8_t digest[32],
                             om_progress_fn progress, void *arg, uint64_t *done, uint64_t total)
{
    om_sha256_s ctx;
    om_sha256_init(&ctx);
    for (uint64_t at = 0; at < file->size;) {
        // The last read is shorter: a file of 600000 bytes is read as 262144, 262144 and 75712. An
        // empty file skips the loop and gets the digest of no bytes.
        size_t n = file->size - at < OM_MANIFEST_CHUNK ? (size_t)(file->size - at) : (size_t)OM_MANIFEST_CHUNK;
        if (!om_iso_read(disc, file, at, buf, n))
            return false;
        om_sha256_update(&ctx, buf, n);
        at += n;
        // The counter belongs to the caller and runs on across files; without one, progress is
        // told the position within this file.
        if (done)
            *done += n;
        if (progress && !progress(arg, done ? *done : at, total))
            return SDL_SetError("cancelled");
    }
    om_sha256_final(&ctx, digest);
    return true;
}

// Narrows the range from both ends without touching the text. The comparisons of the two pointers
// stop an all-blank range at empty.
static void om_manifest_trim(const char **s, const char **e)
{
    while (*s < *e && (**s == ' ' || **s == '\t'))
        (*s)++;
    while (*e > *s && ((*e)[-1] == ' ' || (*e)[-1] == '\t'))
        (*e)--;
}

// Cuts longer text to keep characters without an error. The terminator comes on top, so dst needs
// room for keep + 1 bytes.
static void om_manifest_copy(char *dst, size_t keep, const char *s, const char *e)
{
    size_t n = (size_t)(e - s);
    if (n > keep)
        n = keep;
    memcpy(dst, s, n);
    dst[n] = 0;
}

// The keys of SYSTEM.CNF that identification reads.
typedef struct om_cnf_s {
    char boot2[128];
    char boot[128];
    char ver[32];
    char vmode[32];
} om_cnf_s;

// Ties a key to its buffer in om_cnf_s. The kept length must stay one below the buffer's size,
// leaving room for the terminator.
typedef struct om_cnf_key_s {
    const char *key;
    size_t field; // offset in om_cnf_s
    size_t keep;  // characters kept
} om_cnf_key_s;
static const om_cnf_key_s om_cnf_keys[] = {
    {"BOOT2", offsetof(om_cnf_s, boot2), 127},
    {"BOOT", offsetof(om_cnf_s, boot), 127},
    {"VER", offsetof(om_cnf_s, ver), 31},
    {"VMODE", offsetof(om_cnf_s, vmode), 31},
};

static void om_cnf_parse(const char *text, size_t size, om_cnf_s *cnf)
{
    // A key that is absent from the text stays an empty string, which is how om_verify_identity
    // recognises a missing line.
    SDL_zerop(cnf);
    const char *p = text, *end = text + size;
    while (p < end) {
        // Skipping a whole run of line ends handles CR LF pairs and blank lines alike. If the text
        // ends here, the line is empty, no "=" is found and the loop finishes.
        while (p < end && (*p == '\r' || *p == '\n'))
            p++;
        const char *line = p;
        while (p < end && *p != '\r' && *p != '\n')
            p++;
        // The text has no terminator, so the search is bounded by the line's length. The first "="
        // splits the line and later ones stay in the value.
        const char *eq = (const char *)memchr(line, '=', (size_t)(p - line));
        if (!eq)
            continue;
        const char *ks = line, *ke = eq, *vs = eq + 1, *ve = p;
        om_manifest_trim(&ks, &ke);
        om_manifest_trim(&vs, &ve);
        char key[16];
        // 15 characters are more than the longest key in the table, so a key that was cut cannot
        // match by accident.
        om_manifest_copy(key, 15, ks, ke);
        // With "VER = 1.03" the key is "VER" and the value "1.03". A repeated key overwrites the
        // earlier value, so the last line wins.
        for (const om_cnf_key_s &k : om_cnf_keys) {
            if (!SDL_strcasecmp(key, k.key))
                om_manifest_copy((char *)cnf + k.field, k.keep, vs, ve);
        }
    }
}

static const char *om_verify_or_missing(const char *s) { return *s ? s : "missing"; }

// Runs the cheap text checks first and reads the boot executable last. The result points at a
// manifest of the given list, not at a copy; null means the error text is set.
const om_manifest_s *om_verify_identity(om_disc_s *disc, const om_iso_index_s *index,
                                        const om_manifest_s *const *list)
{
    const om_iso_entry_s *cnf_file = om_iso_find(index, "SYSTEM.CNF");
    if (!cnf_file)
        return SDL_SetError("no SYSTEM.CNF: not a PS2 game disc"), nullptr;
    // This limit also keeps the read below inside the text buffer.
    if (cnf_file->size > OM_MANIFEST_CNF_MAX)
        return SDL_SetError("SYSTEM.CNF is %u bytes: not a PS2 game disc", cnf_file->size), nullptr;
    char text[OM_MANIFEST_CNF_MAX];
    if (!om_iso_read(disc, cnf_file, 0, text, cnf_file->size))
        return nullptr;
    om_cnf_s cnf;
    om_cnf_parse(text, cnf_file->size, &cnf);
    if (!cnf.boot2[0]) {
        if (cnf.boot[0])
            return SDL_SetError("BOOT = %s: a PS1 disc, not PS2", cnf.boot), nullptr;
        return SDL_SetError("SYSTEM.CNF has no BOOT2 line: not a PS2 game disc"), nullptr;
    }
    if (SDL_strncasecmp(cnf.boot2, "cdrom0:\\", 8) != 0)
        return SDL_SetError("BOOT2 = %s: not a disc boot path", cnf.boot2), nullptr;
    // The 8 skips the prefix just compared, and the version suffix is dropped:
    // "cdrom0:\ABCD_123.45;1" leaves "ABCD_123.45".
    const char *bs = cnf.boot2 + 8, *be = bs + strcspn(bs, ";");
    om_manifest_trim(&bs, &be);
    char boot[64];
    om_manifest_copy(boot, 63, bs, be);

    // Several releases can share a boot name. The variable first records a match on the name
    // alone, chosen one on the version too, so an unknown game and an unsupported version get
    // different errors.
    const om_manifest_s *chosen = nullptr, *first = nullptr;
    size_t known = 0;
    for (const om_manifest_s *const *m = list; *m; m++) {
        known++;
        if (strcmp((*m)->boot, boot) != 0)
            continue;
        if (!first)
            first = *m;
        if (!chosen && !strcmp((*m)->version, cnf.ver))
            chosen = *m;
    }
    if (!first) {
        char names[OM_MANIFEST_NAMES];
        om_verify_names(list, names);
        return SDL_SetError("%s: %s; only %s %s supported", boot, om_cnf_region(boot), names,
                            known >= 2 ? "are" : "is"),
               nullptr;
    }
    if (!chosen)
        return SDL_SetError("VER %s: only %s is supported", om_verify_or_missing(cnf.ver), first->label), nullptr;
    if (strcmp(cnf.vmode, chosen->region) != 0)
        return SDL_SetError("VMODE %s: %s has %s", om_verify_or_missing(cnf.vmode), chosen->label, chosen->region),
               nullptr;
    // Asked only once the release is known, so that the error can name it.
    if (!om_manifest_listed(chosen))
        return nullptr;

    const om_manifest_entry_s *cnf_entry = om_manifest_find(chosen, "SYSTEM.CNF");
    if (!cnf_entry)
        return SDL_SetError("the manifest has no SYSTEM.CNF"), nullptr;
    uint8_t digest[OM_SHA256_DIGEST];
    char hex[OM_SHA256_HEX];
    // Hashes the bytes already in memory, the same ones that were parsed above.
    om_sha256(text, cnf_file->size, digest);
    om_sha256_hex(digest, hex);
    if (cnf_entry->size != cnf_file->size || strcmp(hex, cnf_entry->sha256) != 0)
        return SDL_SetError("SYSTEM.CNF differs from %s", chosen->label), nullptr;

    const om_manifest_entry_s *boot_entry = om_manifest_find(chosen, chosen->boot);
    if (!boot_entry)
        return SDL_SetError("the manifest has no %s", chosen->boot), nullptr;
    const om_iso_entry_s *boot_file = om_iso_find(index, chosen->boot);
    if (!boot_file)
        return SDL_SetError("%s is missing", chosen->boot), nullptr;
    // A wrong size is reported before the executable is read and hashed.
    if (boot_file->size != boot_entry->size)
        return SDL_SetError("%s is %u bytes, expected %llu: not %s or a bad dump", chosen->boot, boot_file->size,
                            (unsigned long long)boot_entry->size, chosen->label),
               nullptr;
    uint8_t *buf = (uint8_t *)SDL_malloc(OM_MANIFEST_CHUNK);
    if (!buf)
        return SDL_OutOfMemory(), nullptr;
    // Without a progress function this hash cannot be cancelled. The digest is compared only if
    // every read succeeded.
    bool ok = om_manifest_hash(disc, boot_file, buf, digest, nullptr, nullptr, nullptr, 0) &&
              om_verify_digest(boot_entry, digest);
    SDL_free(buf);
    return ok ? chosen : nullptr;
}

// The first loop finds files the release does not have, the second finds missing files and wrong
// sizes. Padding entries are checked here too, although their contents may be skipped later.
bool om_verify_listing(const om_iso_index_s *index, const om_manifest_s *manifest)
{
    for (size_t i = 0; i < index->count; i++) {
        if (!om_manifest_find(manifest, index->entries[i].path))
            return SDL_SetError("%s is not part of %s", index->entries[i].path, manifest->label);
    }
    for (uint64_t i = 0; i < manifest->count; i++) {
        const om_manifest_entry_s *e = &manifest->entries[i];
        const om_iso_entry_s *f = om_iso_find(index, e->path);
        if (!f)
            return SDL_SetError("%s is missing", e->path);
        if (f->size != e->size)
            return SDL_SetError("%s is %u bytes, expected %llu", e->path, f->size, (unsigned long long)e->size);
    }
    return true;
}

bool om_verify_files(om_disc_s *disc, const om_iso_index_s *index, const om_manifest_s *manifest,
                     bool include_padding, om_progress_fn progress, void *arg)
{
    // Must come first: it proves that every listed file is in the index with the listed size, so
    // the lookups in the hash loop cannot give null and the total matches the bytes read.
    if (!om_verify_listing(index, manifest))
        return false;
    uint64_t total = 0, done = 0;
    for (uint64_t i = 0; i < manifest->count; i++) {
        // The same condition as in the hash loop below; if the two differed, the progress would
        // not end at the total.
        if (include_padding || !(manifest->entries[i].flags & OM_MANIFEST_PADDING))
            total += manifest->entries[i].size;
    }
    uint8_t *buf = (uint8_t *)SDL_malloc(OM_MANIFEST_CHUNK);
    if (!buf)
        return SDL_OutOfMemory(), false;
    bool ok = true;
    // The first failure ends the loop with its error text intact, and the buffer is still freed
    // below.
    for (uint64_t i = 0; ok && i < manifest->count; i++) {
        const om_manifest_entry_s *e = &manifest->entries[i];
        if (!include_padding && (e->flags & OM_MANIFEST_PADDING))
            continue;
        uint8_t digest[OM_SHA256_DIGEST];
        ok = om_manifest_hash(disc, om_iso_find(index, e->path), buf, digest, progress, arg, &done, total) &&
             om_verify_digest(e, digest);
    }
    SDL_free(buf);
    return ok;
}

void om_verify_names(const om_manifest_s *const *list, char text[OM_MANIFEST_NAMES])
{
    size_t n = 0;
    while (list[n])
        n++;
    size_t at = 0;
    text[0] = 0;
    for (size_t i = 0; i < n; i++) {
        // Three labels A, B and C become "A, B and C", two become "A and B".
        const char *sep = i == 0 ? "" : (i + 1 == n ? " and " : ", ");
        int w = SDL_snprintf(text + at, OM_MANIFEST_NAMES - at, "%s%s", sep, list[i]->label);
        // SDL_snprintf returns the length the text would have needed, so a label that does not fit
        // shows up here. The position is then set to the last byte, which keeps the terminator
        // inside the array.
        if (w < 0 || at + (size_t)w >= OM_MANIFEST_NAMES - 1) {
            at = OM_MANIFEST_NAMES - 1;
            break;
        }
        at += (size_t)w;
    }
    text[at] = 0;
}

typedef struct om_cnf_region_s {
    char code[3];
    const char *text;
} om_cnf_region_s;
static const om_cnf_region_s om_cnf_regions[] = {
    {"US", "US disc"}, {"PS", "Japanese disc"}, {"PM", "Japanese disc"}, {"AJ", "Asian disc"}, {"KA", "Korean disc"},
};

// Compares the third and fourth characters, ignoring case: "SLUS_000.00" gives "US" and so "US
// disc". Shorter names are turned away first because they lack those characters.
const char *om_cnf_region(const char *serial)
{
    if (strlen(serial) <= 3)
        return "a different game";
    for (const om_cnf_region_s &r : om_cnf_regions) {
        if (!SDL_strncasecmp(serial + 2, r.code, 2))
            return r.text;
    }
    return "a different game";
}
