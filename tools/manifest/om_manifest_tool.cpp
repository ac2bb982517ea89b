// olmrake-manifest IMAGE OUTPUT LABEL BOOT VERSION REGION ID
//
// Writes the manifest data file of one release from a known-good image of its
// disc: every file with its size and SHA-256, DUMMY.DAT marked as padding.
// The written list is checked against the image the way an import checks it
// (SYSTEM.CNF names BOOT, VERSION and REGION; the boot file's digest; every
// file's digest) before the file is moved into place.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "port/data/om_disc.h"
#include "port/data/om_iso.h"
#include "port/data/om_manifest.h"
#include "port/data/om_sha256.h"

// Returns 1 so that main can report a failure and exit in one statement. The reason comes from
// SDL's error state, so this suits only failures that set it; the allocation and name checks print
// their own text instead.
static int om_tool_fail(const char *what)
{
    fprintf(stderr, "olmrake-manifest: %s: %s\n", what, SDL_GetError());
    return 1;
}

// Names go into C string literals: only plain printable characters.
static bool om_tool_plain(const char *s)
{
    // A byte above 0x7E is refused whether char is signed or not: as a negative value it fails the
    // first test, as a positive one the second. An empty string passes.
    for (; *s; s++) {
        if (*s < 0x20 || *s > 0x7E || *s == '"' || *s == '\\')
            return false;
    }
    return true;
}

// Exits with 2 for unusable arguments and 1 for a failure while working. Early returns leave open
// resources to process exit.
int main(int argc, char **argv)
{
    if (argc != 8) {
        fprintf(stderr, "usage: olmrake-manifest IMAGE OUTPUT LABEL BOOT VERSION REGION ID\n"
                        "example: olmrake-manifest pal.iso port/data/manifests/om_disc_pal103.inc "
                        "\"PAL v1.03\" SLES_591.47 1.03 PAL 1\n");
        return 2;
    }
    const char *image = argv[1], *output = argv[2];
    // Arguments 3 to 6 (LABEL to REGION) end up between quotes in the output. ID is written as a
    // number, so it is not checked here.
    for (int i = 3; i < 7; i++) {
        if (!om_tool_plain(argv[i])) {
            fprintf(stderr, "olmrake-manifest: %s: only printable characters without quotes or backslashes\n", argv[i]);
            return 2;
        }
    }
    om_disc_s disc;
    if (!om_disc_open(&disc, image))
        return om_tool_fail(image);
    om_iso_index_s index;
    if (!om_iso_index(&index, &disc))
        return om_tool_fail(image);

    // At least one element is requested, since calloc may return null for zero elements and that
    // would read as out of memory.
    char (*digests)[OM_SHA256_HEX] = (char (*)[OM_SHA256_HEX])calloc(index.count ? index.count : 1, OM_SHA256_HEX);
    om_manifest_entry_s *entries = (om_manifest_entry_s *)calloc(index.count ? index.count : 1, sizeof *entries);
    uint8_t *buf = (uint8_t *)malloc(OM_MANIFEST_CHUNK);
    if (!digests || !entries || !buf) {
        fprintf(stderr, "olmrake-manifest: out of memory\n");
        return 1;
    }
    for (size_t i = 0; i < index.count; i++) {
        const om_iso_entry_s *f = &index.entries[i];
        if (!om_tool_plain(f->path)) {
            fprintf(stderr, "olmrake-manifest: %s: a name the data file cannot hold\n", f->path);
            return 1;
        }
        om_sha256_s ctx;
        om_sha256_init(&ctx);
        // An empty file skips the loop and gets the digest of no data. A file of two chunks plus 5
        // bytes is read as chunk, chunk, 5.
        for (uint64_t at = 0; at < f->size;) {
            size_t n = f->size - at < OM_MANIFEST_CHUNK ? (size_t)(f->size - at) : (size_t)OM_MANIFEST_CHUNK;
            if (!om_iso_read(&disc, f, at, buf, n))
                return om_tool_fail(f->path);
            om_sha256_update(&ctx, buf, n);
            at += n;
        }
        uint8_t d[OM_SHA256_DIGEST];
        om_sha256_final(&ctx, d);
        om_sha256_hex(d, digests[i]);
        // strcmp gives 0 on a match, so only the exact path DUMMY.DAT gets the flag. Path and
        // digest are borrowed pointers: index and digests must outlive entries.
        entries[i] = {f->path, f->size, digests[i], strcmp(f->path, "DUMMY.DAT") ? 0u : (uint64_t)OM_MANIFEST_PADDING};
    }
    om_manifest_s m = {entries, index.count, argv[3], argv[4], argv[5], argv[6], atoi(argv[7]), index.count};
    const om_manifest_s *list[] = {&m, nullptr};
    // Runs before any output is opened, so a mismatch leaves an existing manifest untouched.
    if (!om_verify_identity(&disc, &index, list) || !om_verify_files(&disc, &index, &m, true, nullptr, nullptr))
        return om_tool_fail(image);

    char *tmp = nullptr;
    // The temporary name sits beside the output, which keeps the later rename within one
    // directory.
    if (SDL_asprintf(&tmp, "%s.tmp", output) < 0)
        return om_tool_fail(output);
    SDL_IOStream *io = SDL_IOFromFile(tmp, "wb");
    if (!io)
        return om_tool_fail(tmp);
    bool ok = SDL_IOprintf(io,
                           "// Known-disc manifest of one release, compiled into the program. Written by\n"
                           "// tools/manifest from a known-good copy of the disc.\n"
                           "// OM_MANIFEST_RELEASE(label, boot file, version, region, id, entries of the disc)\n"
                           "// OM_MANIFEST_FILE(path, size, sha256, flags), sorted by path in byte order\n"
                           "OM_MANIFEST_RELEASE(\"%s\", \"%s\", \"%s\", \"%s\", %d, %zu)\n",
                           m.label, m.boot, m.version, m.region, m.id, index.count) > 0;
    // Entries keep the order of the index; nothing is sorted here. The first failed write ends the
    // loop.
    for (size_t i = 0; ok && i < index.count; i++)
        ok = SDL_IOprintf(io, "OM_MANIFEST_FILE(\"%s\", %llu, \"%s\", %llu)\n", entries[i].path,
                          (unsigned long long)entries[i].size, entries[i].sha256,
                          (unsigned long long)entries[i].flags) > 0;
    ok = ok && om_sdl3_sync_io(io);
    // The close comes first in the expression so that it also runs after a failed write.
    ok = SDL_CloseIO(io) && ok;
    // The rename is tried only once everything was written, synced and closed; otherwise the
    // partial file is removed.
    if (!ok || !SDL_RenamePath(tmp, output)) {
        SDL_RemovePath(tmp);
        return om_tool_fail(output);
    }
    printf("%s: %zu files of %s\n", output, index.count, m.label);
    SDL_free(tmp);
    free(buf);
    free(entries);
    free(digests);
    om_iso_free(&index);
    om_disc_close(&disc);
    return 0;
}
