// The whole-disc checks: see om_check.h. A file, archive or scene that fails
// is counted and printed; the check goes on with the next one.
#include "port/host/boot/om_check.h"

#include <stdio.h>
#include <string.h>

#include "port/data/om_dat.h"
#include "port/data/om_import.h"
#include "port/data/om_sha256.h"
#include "port/data/om_vfs.h"
#include "port/host/boot/om_main.h"
#include "game/main.h"
#include "port/flow/om_level.h"
#include "port/data/om_image.h"
#include "port/gameplay/om_trace.h"
#include "port/host/boot/om_boot.h"
#include "port/host/boot/om_dump.h"
#include "port/host/om_hz.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_sceneview.h"
#include "port/saves/om_saves.h"
#include "port/ui/om_debug.h"
#include "port/host/boot/om_tools.h"
#include "port/render/gl/om_gsc.h"

// Checks an imported disc by reading it back through its manifest. The disc check hashes each file
// that is not padding and opens each .DAT archive to hash its members; the scene check hands each
// .GSC file to a reader and collects totals. Both start with om_check_mount, use its mounted file
// system until their last line of output, and return 2 without a disc, 1 for a failure or nothing
// checked, and 0 otherwise. Result lines go to standard output and errors to standard error.
bool om_check_suffix(const char *path, const char *suffix)
{
    size_t n = strlen(path), k = strlen(suffix);
    return n >= k && SDL_strcasecmp(path + n - k, suffix) == 0;
}

// The "no disc" rule: the data folder resolves, holds an imported disc and
// its file system mounts; otherwise the line is printed and false returned.
bool om_check_mount(const char *data_folder, const om_manifest_s *const *known, om_vfs_s *vfs)
{
    char *root = om_data_root(data_folder);
    // The tests run left to right, so nothing is mounted unless the folder resolved and holds a
    // disc. A caller that gets true has to end the mount with om_vfs_shutdown.
    bool ok = root && om_extract_has_disc(root) && om_vfs_init_with(vfs, root, known);
    SDL_free(root);
    if (!ok) {
        fputs(OM_CHECK_NO_DISC, stderr);
        fflush(stderr);
    }
    return ok;
}

static void om_check_line(const char *kind, const char *archive, const char *colon, const char *path,
                          const void *bytes, size_t size)
{
    uint8_t digest[OM_SHA256_DIGEST];
    char hex[OM_SHA256_HEX];
    om_sha256(bytes, size, digest);
    om_sha256_hex(digest, hex);
    printf("%s %s%s%s size=%zu sha256=%s\n", kind, archive, colon, path, size, hex);
}

static void om_check_error(const char *path, const char *text)
{
    // Results already buffered are pushed out first, so that an error follows the lines printed
    // before it when both streams share a terminal.
    fflush(stdout);
    fprintf(stderr, OM_TOOLS_PREFIX "%s: %s\n", path, text);
    fflush(stderr);
}

// Every member of one archive; false when one failed. *members gets the
// member count of an archive whose members all passed.
static bool om_check_archive(const om_vfs_s *vfs, const char *path, unsigned *members)
{
    // Archives are opened by console path: A/B.DAT becomes cdrom0:\A\B.DAT;1. The 16 extra bytes
    // cover the 10 characters added and the terminator.
    char console[OM_VFS_PATH + 16];
    SDL_snprintf(console, sizeof console, "cdrom0:\\%s;1", path);
    for (char *p = console; *p; p++)
        if (*p == '/')
            *p = '\\';
    om_dat_s dat = {};
    if (!om_dat_open(&dat, vfs, console)) {
        om_check_error(path, SDL_GetError());
        return false;
    }
    // At least one slot is requested, so a null result means out of memory and not an empty
    // archive. The slots start zeroed, and a name still null after om_dat_list marks an entry
    // outside the path tree.
    char **names = (char **)SDL_calloc(dat.file_count ? dat.file_count : 1, sizeof *names);
    bool ok = names && om_dat_list(&dat, om_check_dat_path, names);
    if (!ok && !names)
        om_check_error(path, "out of memory");
    for (uint32_t j = 0; ok && j < dat.file_count; j++) {
        const om_dat_entry_s *e = &dat.files[j];
        bool packed = (e->flags & OM_DAT_PACKED) != 0;
        size_t size = e->size;
        void *bytes = om_dat_load(&dat, (int)j);
        // Unpacking replaces both the pointer and the size. Only a packed member is then held
        // against unpacked_size; a null from loading or unpacking takes the error branch, which
        // also ends the loop.
        if (bytes && packed)
            bytes = om_unpack_rnc((uint8_t *)bytes, e->size, &size);
        if (bytes && names[j] && (!packed || size == e->unpacked_size)) {
            om_check_line("DAT", path, ":", names[j], bytes, size);
        } else {
            fflush(stdout);
            fprintf(stderr, OM_TOOLS_PREFIX "%s entry %u: %s\n", path, j,
                    names[j] ? "not unpacked to its listed size" : "not in the path tree");
            fflush(stderr);
            ok = false;
        }
        SDL_free(bytes);
    }
    if (ok)
        *members = dat.file_count;
    for (uint32_t j = 0; names && j < dat.file_count; j++)
        SDL_free(names[j]);
    SDL_free(names);
    om_dat_close(&dat);
    return ok;
}

// An archive counts once in failed, however far its members got. Three files, one of them an
// archive with a bad member, give files=3 entries=0 failed=1 and the result 1.
int om_check_disc_with(const char *data_folder, const om_manifest_s *const *known)
{
    om_vfs_s vfs;
    if (!om_check_mount(data_folder, known, &vfs))
        return 2;
    unsigned files = 0, entries = 0, failed = 0;
    const om_manifest_s *m = vfs.manifest;
    for (uint64_t i = 0; i < m->count; i++) {
        const om_manifest_entry_s *entry = &m->entries[i];
        if (entry->flags & OM_MANIFEST_PADDING)
            continue;
        files++;
        size_t size = 0;
        void *bytes = om_read_scene(&vfs, entry, &size);
        if (!bytes) {
            failed++;
            om_check_error(entry->path, SDL_GetError());
            continue;
        }
        om_check_line("FILE", "", "", entry->path, bytes, size);
        // The raw file is released before om_check_archive opens the same file again by path, so
        // this buffer is not held during the member checks.
        SDL_free(bytes);
        if (!om_check_suffix(entry->path, ".DAT"))
            continue;
        unsigned members = 0;
        if (om_check_archive(&vfs, entry->path, &members))
            entries += members;
        else
            failed++;
    }
    printf("TOTAL files=%u entries=%u failed=%u\n", files, entries, failed);
    fflush(stdout);
    // A check that read nothing has shown nothing about the disc: a manifest
    // without files (or with padding alone) must not pass as a good import.
    if (files == 0) {
        fprintf(stderr, OM_TOOLS_PREFIX "--check-disc: the %s manifest lists no file to check\n", m->label);
        fflush(stderr);
    }
    om_vfs_shutdown(&vfs);
    return failed > 0 || files == 0 ? 1 : 0;
}

int om_check_disc(const char *data_folder)
{
    return om_check_disc_with(data_folder, om_tool_manifests);
}

int om_check_scenes_with(const char *data_folder, const om_manifest_s *const *known)
{
    om_vfs_s vfs;
    if (!om_check_mount(data_folder, known, &vfs))
        return 2;
    om_gsc_totals totals = {};
    const om_manifest_s *m = vfs.manifest;
    for (uint64_t i = 0; i < m->count; i++) {
        const om_manifest_entry_s *entry = &m->entries[i];
        if ((entry->flags & OM_MANIFEST_PADDING) || !om_check_suffix(entry->path, ".GSC"))
            continue;
        size_t size = 0;
        void *bytes = om_read_scene(&vfs, entry, &size);
        om_gsc_reader reader;
        if (!bytes || !om_gsc_open(&reader, bytes, size)) {
            // A scene that cannot be read or opened never reaches om_gsc_report, so it is entered
            // in the totals here, as a file and as a failure.
            totals.files++;
            totals.failed++;
            om_check_error(entry->path, SDL_GetError());
            SDL_free(bytes);
            continue;
        }
        if (!om_gsc_report(&reader, entry->path, stdout, &totals))
            om_check_error(entry->path, SDL_GetError());
        // The reader was opened on bytes, so it is closed before they are freed.
        om_gsc_close(&reader);
        SDL_free(bytes);
    }
    om_gsc_report_total(&totals, stdout);
    fflush(stdout);
    // As with the disc check: a check that decoded no scene has shown nothing.
    if (totals.files == 0) {
        fprintf(stderr, OM_TOOLS_PREFIX "--check-scenes: the %s manifest lists no scene to check\n", m->label);
        fflush(stderr);
    }
    om_vfs_shutdown(&vfs);
    // Stricter than the disc check: a nonzero unknown total also gives 1, even when no scene
    // failed.
    return totals.failed != 0 || totals.unknown != 0 || totals.files == 0 ? 1 : 0;
}

int om_check_scenes(const char *data_folder)
{
    return om_check_scenes_with(data_folder, om_tool_manifests);
}
