// Disc import into the data folder, the check of an imported folder, the
// list of candidate images, the import thread and the --import mode.
#include "port/data/om_import.h"
#include "port/data/om_paths.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "port/host/om_log.h"

// Data-folder services (om_paths.h).
bool om_paths_remove_tree(const char *path);

// A path inside the data folder: the folder, a "/" unless it ends in one,
// then the name. Null when memory runs out.
static char *om_extract_path(const char *folder, const char *name)
{
    size_t n = strlen(folder);
    // Either kind of slash counts as an ending separator. The result belongs to the caller, who
    // frees it with SDL_free.
    bool sep = n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\');
    char *path = nullptr;
    if (SDL_asprintf(&path, "%s%s%s", folder, sep ? "" : "/", name) < 0)
        return SDL_OutOfMemory(), nullptr;
    return path;
}

static bool om_extract_exists(const char *path)
{
    return SDL_GetPathInfo(path, nullptr);
}

// "%s %s: %s": what failed, on which path, and the system's reason.
static bool om_extract_fail(const char *what, const char *path)
{
    // The reason has to be copied first, because SDL_SetError writes to the same error text that
    // SDL_GetError returns. SDL_SetError returns false, so callers can return this function's
    // result directly.
    char reason[256];
    SDL_strlcpy(reason, SDL_GetError(), sizeof reason);
    return SDL_SetError("%s %s: %s", what, path, reason);
}

// Files are written only below the disc folder: a manifest path with an empty,
// "." or ".." part, a backslash or a drive part, or a leading separator would
// reach outside it.
static bool om_extract_safe(const char *path)
{
    if (!*path || path[0] == '/')
        return false;
    if (strchr(path, '\\') || strchr(path, ':'))
        return false;
    for (const char *p = path;;) {
        const char *e = strchr(p, '/');
        size_t n = e ? (size_t)(e - p) : strlen(p);
        // A part is what lies between two slashes. "a//b" and "a/" are refused for their empty
        // part, while a name such as "..a" passes because it is three characters long.
        if (n == 0 || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.'))
            return false;
        if (!e)
            return true;
        p = e + 1;
    }
}

// Goes through the whole manifest, padding entries included, so that a bad path is found before
// the first file is written.
static bool om_extract_check_paths(const om_manifest_s *m)
{
    for (uint64_t i = 0; i < m->count; i++) {
        if (!om_extract_safe(m->entries[i].path))
            return SDL_SetError("%s: a disc path may not hold \"..\", a drive or a leading separator (refused, it "
                                "would leave the disc folder)",
                                m->entries[i].path);
    }
    return true;
}

// A replacement that was cut off between its two renames leaves the previous
// disc only as disc.old; put it back before anything looks for the disc.
static void om_extract_recover(const char *data)
{
    char *disc = om_extract_path(data, "disc");
    char *old = om_extract_path(data, "disc.old");
    char *marker = old ? om_extract_path(old, OM_EXTRACT_MARKER) : nullptr;
    // disc.old is taken back only if no disc folder exists and its own marker is there. If one of
    // the paths could not be allocated, nothing is moved.
    if (disc && marker && !om_extract_exists(disc) && om_extract_exists(marker)) {
        if (SDL_RenamePath(old, disc))
            SDL_LogWarn(OM_LOG_APP, "an earlier import stopped while replacing the disc: the previous disc is back");
    }
    SDL_free(marker);
    SDL_free(old);
    SDL_free(disc);
}

// The marker's presence is what om_extract_has_disc takes as proof of a complete copy, so it has
// to be written after all the files. The hash is written as "-" when the boot file has no manifest
// entry.
static bool om_extract_write_marker(const char *folder, const om_manifest_s *m, size_t files)
{
    const om_manifest_entry_s *boot = om_manifest_find(m, m->boot);
    char *text = nullptr;
    if (SDL_asprintf(&text, OM_EXTRACT_MARKER_FORMAT, m->boot, m->version, boot ? boot->sha256 : "-", files) < 0)
        return SDL_OutOfMemory(), false;
    char *path = om_extract_path(folder, OM_EXTRACT_MARKER);
    bool ok = path != nullptr;
    if (ok) {
        SDL_IOStream *io = SDL_IOFromFile(path, "wb");
        size_t n = strlen(text);
        ok = io && SDL_WriteIO(io, text, n) == n && om_sdl3_sync_io(io);
        // The stream is closed even after a failed write, and a failed close counts as a failed
        // marker, since data may still be written out at that moment.
        if (io && !SDL_CloseIO(io))
            ok = false;
        if (!ok)
            om_extract_fail("cannot write", path);
    }
    SDL_free(path);
    SDL_free(text);
    return ok;
}

// Copies one file from the image, hashing and reporting as it goes. The file
// is only written and closed here: the whole staging folder is made durable
// once, before the marker is written.
static bool om_extract_copy(om_disc_s *disc, const om_iso_entry_s *file, const om_manifest_entry_s *entry,
                            const char *dst, uint8_t *buf, uint64_t *copied, uint64_t total,
                            om_progress_fn progress, void *arg)
{
    SDL_IOStream *io = SDL_IOFromFile(dst, "wb");
    if (!io)
        return om_extract_fail("cannot create", dst);
    om_sha256_s ctx;
    om_sha256_init(&ctx);
    bool ok = true;
    for (uint64_t at = 0; ok && at < file->size;) {
        // The last piece is whatever remains, so buf must hold OM_IMPORT_CHUNK bytes and is never
        // filled past that. An empty file skips the loop and is judged by the digest of no bytes.
        size_t n = file->size - at < OM_IMPORT_CHUNK ? (size_t)(file->size - at) : (size_t)OM_IMPORT_CHUNK;
        if (!om_iso_read(disc, file, at, buf, n)) {
            ok = false;
            break;
        }
        if (SDL_WriteIO(io, buf, n) != n) {
            ok = om_extract_fail("cannot write", dst);
            break;
        }
        om_sha256_update(&ctx, buf, n);
        at += n;
        *copied += n;
        // A progress function that returns false cancels the import. The loop ends through ok, so
        // the file is still closed below.
        if (progress && !progress(arg, *copied, total))
            ok = SDL_SetError("cancelled");
    }
    // The close comes first in the condition so that it happens on each path; its error is
    // reported only if there is no earlier one to overwrite.
    if (!SDL_CloseIO(io) && ok)
        ok = om_extract_fail("cannot write", dst);
    if (!ok)
        return false;
    uint8_t digest[OM_SHA256_DIGEST];
    om_sha256_final(&ctx, digest);
    return om_verify_digest(entry, digest);
}

// The staging folder's subfolders made so far (paths relative to it), so
// that each is made once, by itself, in a folder known to exist.
struct om_extract_folders_s {
    char **names;
    size_t count, room;
};

static void om_extract_folders_free(om_extract_folders_s *f)
{
    for (size_t i = 0; i < f->count; i++)
        SDL_free(f->names[i]);
    // Clearing the struct below leaves an empty set, so that freeing it again does nothing.
    SDL_free(f->names);
    *f = {};
}

static bool om_extract_folder_known(const om_extract_folders_s *f, const char *rel, size_t n)
{
    for (size_t i = f->count; i-- > 0;) {
        // rel is not terminated at n, so the stored name must match n characters and also end
        // there; otherwise a stored "DATA2" would pass for "DATA".
        if (strncmp(f->names[i], rel, n) == 0 && f->names[i][n] == 0)
            return true;
    }
    return false;
}

// Makes the folders of rel's first n characters below partial: the missing
// ones, from the outermost in.
static bool om_extract_folder(om_extract_folders_s *f, const char *partial, const char *rel, size_t n)
{
    if (om_extract_folder_known(f, rel, n))
        return true;
    // Finds the last slash within the first n characters. For "A/B/C.BIN" with n = 3 the folder is
    // "A/B", and the call for its parent "A" runs first; a folder without a slash ends the
    // recursion.
    const char *up = (const char *)memrchr(rel, '/', n);
    if (up && !om_extract_folder(f, partial, rel, (size_t)(up - rel)))
        return false;
    if (f->count == f->room) {
        size_t room = f->room ? f->room * 2 : 16;
        char **grown = (char **)SDL_realloc(f->names, room * sizeof *grown);
        if (!grown)
            return SDL_OutOfMemory(), false;
        f->names = grown;
        f->room = room;
    }
    char *name = (char *)SDL_malloc(n + 1);
    if (!name)
        return SDL_OutOfMemory(), false;
    memcpy(name, rel, n);
    name[n] = 0;
    char *path = om_extract_path(partial, name);
    bool ok = path && om_paths_make_folder(path);
    if (path && !ok)
        om_extract_fail("cannot create", path);
    SDL_free(path);
    if (!ok) {
        SDL_free(name);
        return false;
    }
    // The set takes ownership of the name only now that the folder exists. On the failure paths
    // above the name is freed here, so the set never lists a folder that was not made.
    f->names[f->count++] = name;
    return true;
}

// Steps 4 to 7 of an import, once identity and listing are known good.
static bool om_extract_into(om_disc_s *disc, const om_iso_index_s *index, const om_manifest_s *m,
                            const char *partial, const char *disc_dir, const char *old, uint8_t *buf,
                            om_progress_fn progress, void *arg)
{
    uint64_t total = 0, copied = 0;
    for (uint64_t i = 0; i < m->count; i++) {
        // Padding entries are not extracted, so they must not count here, or the progress would
        // never reach its end.
        if (!(m->entries[i].flags & OM_MANIFEST_PADDING))
            total += m->entries[i].size;
    }
    // A staging folder that cannot be cleared would carry its leftovers into
    // the new disc.
    if (!om_paths_remove_tree(partial) || !SDL_CreateDirectory(partial))
        return om_extract_fail("cannot create", partial);
    size_t files = 0;
    om_extract_folders_s folders = {};
    bool ok = true;
    for (uint64_t i = 0; ok && i < m->count; i++) {
        const om_manifest_entry_s *e = &m->entries[i];
        if (e->flags & OM_MANIFEST_PADDING)
            continue;
        char *dst = om_extract_path(partial, e->path);
        if (!dst) {
            ok = false;
            break;
        }
        const char *slash = strrchr(e->path, '/');
        if (slash)
            ok = om_extract_folder(&folders, partial, e->path, (size_t)(slash - e->path));
        const om_iso_entry_s *file = om_iso_find(index, e->path);
        // The lookup error is set only while ok still holds, so that a folder that could not be
        // made keeps its own message.
        if (ok && !file)
            ok = SDL_SetError("%s is missing", e->path);
        ok = ok && om_extract_copy(disc, file, e, dst, buf, &copied, total, progress, arg);
        SDL_free(dst);
        if (ok)
            files++;
    }
    om_extract_folders_free(&folders);
    if (!ok)
        return false;
    // Every file is written, closed and matched its digest: one sync makes
    // them all durable before the marker that says the copy is complete.
    if (!om_paths_sync_tree(partial))
        return om_extract_fail("cannot write", partial);
    // The marker goes into the staging folder and moves with it, so that a folder named disc gets
    // its files and its marker in one rename.
    if (!om_extract_write_marker(partial, m, files))
        return false;

    // The old disc is moved aside, the new one takes its name, and only then is the old one
    // deleted. A complete disc therefore exists at each step, as disc or as disc.old, and
    // om_extract_recover handles a stop between the two renames.
    if (om_extract_exists(disc_dir)) {
        if (!om_paths_remove_tree(old) || !SDL_RenamePath(disc_dir, old))
            return om_extract_fail("cannot move aside", disc_dir);
        if (!SDL_RenamePath(partial, disc_dir)) {
            om_extract_fail("cannot rename", partial);
            // Moving the old disc back can replace SDL's error text, so the reason of the first
            // failure is kept and set again afterwards.
            char text[OM_IMPORT_ERROR];
            SDL_strlcpy(text, SDL_GetError(), sizeof text);
            SDL_RenamePath(old, disc_dir);
            return SDL_SetError("%s", text);
        }
        // A failure here is ignored, as the new disc is already in place; the next replacement
        // clears disc.old before using the name.
        om_paths_remove_tree(old);
    } else if (!SDL_RenamePath(partial, disc_dir)) {
        return om_extract_fail("cannot rename", partial);
    }
    return true;
}

// Identity, listing and paths are checked before the data folder is touched, so an unsuitable
// image leaves an earlier import as it was. Returns the manifest that was recognised, or null on
// failure.
const om_manifest_s *om_extract_disc(om_disc_s *disc, const om_iso_index_s *index, const om_manifest_s *const *list,
                                     const char *data, om_progress_fn progress, void *arg)
{
    const om_manifest_s *m = om_verify_identity(disc, index, list);
    if (!m || !om_verify_listing(index, m) || !om_extract_check_paths(m))
        return nullptr;
    om_extract_recover(data);
    char *partial = om_extract_path(data, "disc.partial");
    char *disc_dir = om_extract_path(data, "disc");
    char *old = om_extract_path(data, "disc.old");
    uint8_t *buf = (uint8_t *)SDL_malloc(OM_IMPORT_CHUNK);
    bool ok = partial && disc_dir && old && buf;
    if (!ok)
        SDL_OutOfMemory();
    else if (!om_extract_into(disc, index, m, partial, disc_dir, old, buf, progress, arg)) {
        ok = false;
        // Deleting the staging folder may set another error, so the text is saved around it. A
        // cancelled import comes through here as well and leaves no partial copy.
        char text[OM_IMPORT_ERROR];
        SDL_strlcpy(text, SDL_GetError(), sizeof text);
        om_paths_remove_tree(partial);
        SDL_SetError("%s", text);
    }
    SDL_free(buf);
    SDL_free(old);
    SDL_free(disc_dir);
    SDL_free(partial);
    return ok ? m : nullptr;
}

static char *om_extract_marker_path(const char *data)
{
    // The name already ends in a slash, which om_extract_path sees when it adds the marker's name,
    // so the separator is not doubled.
    char *disc = om_extract_path(data, "disc/");
    char *marker = disc ? om_extract_path(disc, OM_EXTRACT_MARKER) : nullptr;
    SDL_free(disc);
    return marker;
}

// Looks only for the marker, not at the files themselves; om_extract_verify reads those. It can
// also change the folder, by moving a previous disc back first.
bool om_extract_has_disc(const char *data)
{
    om_extract_recover(data);
    char *marker = om_extract_marker_path(data);
    bool has = marker && om_extract_exists(marker);
    SDL_free(marker);
    return has;
}

// Copies the value of the first line that begins with key, up to CR or LF.
static bool om_extract_marker_value(const char *text, const char *key, char *out, size_t keep)
{
    size_t klen = strlen(key);
    for (const char *line = text; *line;) {
        const char *eol = strchr(line, '\n');
        if (!strncmp(line, key, klen)) {
            const char *v = line + klen;
            // The value ends before a CR too, so a marker saved with CRLF line ends gives the same
            // text as one with LF alone.
            size_t n = strcspn(v, "\r\n");
            // keep does not count the terminator, so out needs keep + 1 bytes: the callers pass 63
            // for a buffer of 64 and 31 for one of 32. Longer values are cut.
            if (n > keep)
                n = keep;
            memcpy(out, v, n);
            out[n] = 0;
            return true;
        }
        if (!eol)
            break;
        line = eol + 1;
    }
    // With no matching line the value is an empty string, which om_extract_manifest tests for.
    out[0] = 0;
    return false;
}

const om_manifest_s *om_extract_manifest(const char *data, const om_manifest_s *const *list)
{
    om_extract_recover(data);
    char *marker = om_extract_marker_path(data);
    if (!marker)
        return nullptr;
    if (!om_extract_exists(marker)) {
        char *disc = om_extract_path(data, "disc/");
        SDL_SetError("no imported disc in %s", disc ? disc : data);
        SDL_free(disc);
        SDL_free(marker);
        return nullptr;
    }
    char *text = (char *)SDL_LoadFile(marker, nullptr);
    SDL_free(marker);
    if (!text)
        return nullptr;
    char boot[64], ver[32];
    om_extract_marker_value(text, "boot ", boot, 63);
    om_extract_marker_value(text, "ver ", ver, 31);
    SDL_free(text);
    const om_manifest_s *found = nullptr;
    for (const om_manifest_s *const *m = list; *m && !found; m++) {
        // Boot name and version must both match. If the marker gives no boot name, the first
        // manifest of the list is taken. The list ends with a null pointer.
        if (!boot[0] || (!strcmp((*m)->boot, boot) && !strcmp((*m)->version, ver)))
            found = *m;
    }
    if (!found)
        SDL_SetError("the imported disc is %s v%s, which this Olmrake does not know: import it again", boot, ver);
    return found;
}

static bool om_extract_verify_file(const char *path, const om_manifest_entry_s *e, uint8_t *buf, uint64_t *done,
                                   uint64_t total, om_progress_fn progress, void *arg)
{
    SDL_IOStream *io = SDL_IOFromFile(path, "rb");
    if (!io)
        return SDL_SetError("%s is missing", e->path);
    Sint64 size = SDL_GetIOSize(io);
    bool ok = true;
    // The size is compared first, so a file of the wrong length fails without being read. It also
    // means that a short read in the loop below is an error and not the end of the file.
    if (size < 0 || (uint64_t)size != e->size)
        ok = SDL_SetError("%s is %lld bytes, expected %llu", e->path, (long long)size, (unsigned long long)e->size);
    om_sha256_s ctx;
    om_sha256_init(&ctx);
    for (uint64_t at = 0; ok && at < e->size;) {
        size_t n = e->size - at < OM_IMPORT_CHUNK ? (size_t)(e->size - at) : (size_t)OM_IMPORT_CHUNK;
        if (SDL_ReadIO(io, buf, n) != n) {
            ok = SDL_SetError("read error in %s", e->path);
            break;
        }
        om_sha256_update(&ctx, buf, n);
        at += n;
        *done += n;
        if (progress && !progress(arg, *done, total))
            ok = SDL_SetError("cancelled");
    }
    SDL_CloseIO(io);
    if (!ok)
        return false;
    uint8_t digest[OM_SHA256_DIGEST];
    om_sha256_final(&ctx, digest);
    return om_verify_digest(e, digest);
}

// Checks the marker, then the manifest, then each listed file by size and digest, and stops at the
// first that fails. Files in the folder that the manifest does not name go unnoticed.
bool om_extract_verify(const char *data, const om_manifest_s *manifest, om_progress_fn progress, void *arg)
{
    if (!om_extract_has_disc(data)) {
        char *disc = om_extract_path(data, "disc/");
        SDL_SetError("no imported disc in %s", disc ? disc : data);
        SDL_free(disc);
        return false;
    }
    // With no list there is nothing to compare the folder with: passing it
    // would call an unchecked copy good.
    if (!om_manifest_listed(manifest) || !om_extract_check_paths(manifest))
        return false;
    uint64_t total = 0, done = 0;
    for (uint64_t i = 0; i < manifest->count; i++) {
        // Counts the same entries that the loop below reads, so that done ends equal to total.
        if (!(manifest->entries[i].flags & OM_MANIFEST_PADDING))
            total += manifest->entries[i].size;
    }
    char *disc = om_extract_path(data, "disc");
    uint8_t *buf = (uint8_t *)SDL_malloc(OM_IMPORT_CHUNK);
    bool ok = disc && buf;
    if (!ok)
        SDL_OutOfMemory();
    for (uint64_t i = 0; ok && i < manifest->count; i++) {
        const om_manifest_entry_s *e = &manifest->entries[i];
        if (e->flags & OM_MANIFEST_PADDING)
            continue;
        char *path = om_extract_path(disc, e->path);
        ok = path && om_extract_verify_file(path, e, buf, &done, total, progress, arg);
        SDL_free(path);
    }
    SDL_free(buf);
    SDL_free(disc);
    return ok;
}

// ---------------------------------------------------------------- candidate images

typedef struct om_import_ending_s {
    const char *ending;
} om_import_ending_s;
static const om_import_ending_s om_import_endings[] = {{".iso"}, {".bin"}, {".cue"}};

// Ignores case, so "GAME.ISO" ends in ".iso".
static bool om_import_ends(const char *name, const char *ending)
{
    size_t n = strlen(name), e = strlen(ending);
    return n >= e && !SDL_strcasecmp(name + n - e, ending);
}

bool om_import_is_image(const char *name)
{
    size_t n = strlen(name);
    for (const om_import_ending_s &e : om_import_endings) {
        // The name must be longer than the ending, so that a file called just ".iso" is no image.
        if (n > strlen(e.ending) && om_import_ends(name, e.ending))
            return true;
    }
    return false;
}

typedef struct om_import_scan_s {
    om_import_list_s *list;
    // The number of entries that list->names has room for; the list itself records only how many
    // are filled.
    size_t capacity;
    // Set when memory runs out, so that om_import_scan can report that in place of the
    // enumeration's own error.
    bool failed;
} om_import_scan_s;

static SDL_EnumerationResult om_import_scan_one(void *arg, const char *dirname, const char *name)
{
    om_import_scan_s *s = (om_import_scan_s *)arg;
    if (name[0] == '.' || !om_import_is_image(name))
        return SDL_ENUM_CONTINUE;
    char *path = nullptr;
    SDL_PathInfo info;
    // SDL passes dirname with its separator at the end, so none is added here.
    if (SDL_asprintf(&path, "%s%s", dirname, name) < 0) {
        s->failed = true;
        return SDL_ENUM_FAILURE;
    }
    // A folder may carry an image's ending too; only regular files are listed.
    bool file = SDL_GetPathInfo(path, &info) && info.type == SDL_PATHTYPE_FILE;
    SDL_free(path);
    if (!file)
        return SDL_ENUM_CONTINUE;
    om_import_list_s *l = s->list;
    if (l->count == s->capacity) {
        size_t cap = s->capacity ? s->capacity * 2 : 16;
        char **names = (char **)SDL_realloc(l->names, cap * sizeof *names);
        if (!names) {
            s->failed = true;
            return SDL_ENUM_FAILURE;
        }
        l->names = names;
        s->capacity = cap;
    }
    // count goes up only after the copy succeeded, so om_import_list_free never meets an entry
    // that was not filled.
    if (!(l->names[l->count] = SDL_strdup(name))) {
        s->failed = true;
        return SDL_ENUM_FAILURE;
    }
    l->count++;
    return SDL_ENUM_CONTINUE;
}

static int om_import_name_cmp(const void *a, const void *b)
{
    // qsort passes pointers to the elements, which are themselves char pointers, hence the extra
    // level.
    return SDL_strcasecmp(*(char *const *)a, *(char *const *)b);
}

// A folder that does not exist gives an empty list and true. On false the list has been freed and
// is empty as well.
bool om_import_scan(const char *folder, om_import_list_s *list)
{
    SDL_zerop(list);
    SDL_PathInfo info;
    if (!SDL_GetPathInfo(folder, &info))
        return true;
    om_import_scan_s s = {list, 0, false};
    if (!SDL_EnumerateDirectory(folder, om_import_scan_one, &s) || s.failed) {
        if (s.failed)
            SDL_OutOfMemory();
        om_import_list_free(list);
        return false;
    }
    // A cue sheet stands for its image: drop NAME.bin beside NAME.cue.
    size_t kept = 0;
    for (size_t i = 0; i < list->count; i++) {
        const char *name = list->names[i];
        size_t n = strlen(name);
        bool drop = false;
        if (om_import_ends(name, ".bin")) {
            for (size_t j = 0; j < list->count && !drop; j++) {
                const char *other = list->names[j];
                drop = j != i && strlen(other) == n && om_import_ends(other, ".cue") &&
                       !SDL_strncasecmp(name, other, n - 4);
            }
        }
        if (drop)
            SDL_free(list->names[i]);
        else
            list->names[kept++] = list->names[i];
    }
    list->count = kept;
    // names may still be null when nothing was found, so qsort is left out then. Directory order
    // is not fixed; sorting gives the same list each time.
    if (list->count)
        qsort(list->names, list->count, sizeof *list->names, om_import_name_cmp);
    return true;
}

void om_import_list_free(om_import_list_s *list)
{
    for (size_t i = 0; i < list->count; i++)
        SDL_free(list->names[i]);
    SDL_free(list->names);
    SDL_zerop(list);
}

// ---------------------------------------------------------------- import thread

static bool om_import_progress(void *arg, uint64_t done, uint64_t total)
{
    om_import_job_s *job = (om_import_job_s *)arg;
    // Runs on the import thread while om_import_poll reads from another. The lock keeps done and
    // total a matching pair; cancel is atomic and needs no lock.
    SDL_LockMutex(job->mutex);
    job->done = done;
    job->total = total;
    SDL_UnlockMutex(job->mutex);
    return SDL_GetAtomicInt(&job->cancel) == 0;
}

static int om_import_run(void *arg)
{
    om_import_job_s *job = (om_import_job_s *)arg;
    om_disc_s disc;
    om_iso_index_s index = {};
    const om_manifest_s *result = nullptr;
    if (om_disc_open(&disc, job->image)) {
        if (om_iso_index(&index, &disc))
            result = om_extract_disc(&disc, &index, job->manifests, job->data, om_import_progress, job);
        // Closing the image can change SDL's error, so the text is saved and set again. index
        // starts out zeroed, so it can be freed even if indexing failed.
        char text[OM_IMPORT_ERROR];
        SDL_strlcpy(text, SDL_GetError(), sizeof text);
        om_iso_free(&index);
        om_disc_close(&disc);
        SDL_SetError("%s", text);
    }
    if (!result) {
        // SDL keeps its error text per thread, so the starting thread could not read it with
        // SDL_GetError; the job carries a copy.
        SDL_strlcpy(job->error, SDL_GetError(), sizeof job->error);
        // The state is set last: whoever sees the job finished finds error or result already
        // filled in. Any failure after a cancel request counts as cancelled, but an import that
        // succeeds in spite of the request is still done.
        SDL_SetAtomicInt(&job->state, SDL_GetAtomicInt(&job->cancel) ? OM_IMPORT_CANCELLED : OM_IMPORT_FAILED);
    } else {
        job->result = result;
        SDL_SetAtomicInt(&job->state, OM_IMPORT_DONE);
    }
    return 0;
}

om_import_job_s *om_import_start(const char *image, const char *data, const om_manifest_s *const *list)
{
    om_import_job_s *job = (om_import_job_s *)SDL_calloc(1, sizeof *job);
    if (!job)
        return SDL_OutOfMemory(), nullptr;
    job->image = SDL_strdup(image);
    job->data = SDL_strdup(data);
    // The two paths are copied, but the list is only pointed to, so it must outlive the job.
    job->manifests = list;
    job->mutex = SDL_CreateMutex();
    if (!job->image || !job->data || !job->mutex) {
        // If the mutex exists, one of the copies must have failed. Otherwise SDL_CreateMutex has
        // set its own error, which is kept.
        if (job->mutex)
            SDL_OutOfMemory();
        om_import_free(job);
        return nullptr;
    }
    // Must come before the thread starts; set afterwards, it could overwrite the final state of a
    // fast import.
    SDL_SetAtomicInt(&job->state, OM_IMPORT_RUNNING);
    job->thread = SDL_CreateThread(om_import_run, "om_import", job);
    if (!job->thread) {
        om_import_free(job);
        return nullptr;
    }
    return job;
}

// Does not wait for the import. done and total may be null if the caller wants only the state.
int om_import_poll(om_import_job_s *job, uint64_t *done, uint64_t *total)
{
    SDL_LockMutex(job->mutex);
    if (done)
        *done = job->done;
    if (total)
        *total = job->total;
    SDL_UnlockMutex(job->mutex);
    return SDL_GetAtomicInt(&job->state);
}

// Read this once om_import_poll no longer reports running. The text lies inside the job and goes
// away with om_import_free.
const char *om_import_error(om_import_job_s *job) { return job->error; }

const om_manifest_s *om_import_manifest(om_import_job_s *job) { return job->result; }

// Only a request: the thread sees it at its next progress call, so the state stays running until
// then.
void om_import_cancel(om_import_job_s *job) { SDL_SetAtomicInt(&job->cancel, 1); }

// Accepts null and a half-built job, as om_import_start uses it for clean-up. A running import is
// cancelled and waited for, so this call can block.
void om_import_free(om_import_job_s *job)
{
    if (!job)
        return;
    if (job->thread) {
        SDL_SetAtomicInt(&job->cancel, 1);
        // The thread uses the mutex and both paths until it returns, so they may be released only
        // after this wait.
        SDL_WaitThread(job->thread, nullptr);
    }
    if (job->mutex)
        SDL_DestroyMutex(job->mutex);
    SDL_free(job->image);
    SDL_free(job->data);
    SDL_free(job);
}

// ---------------------------------------------------------------- --import mode

int om_import_disc_with(const char *image, const char *data_dir, const om_manifest_s *const *list)
{
    char *data = om_data_root(data_dir);
    if (!data)
        return 1;
    printf("Importing %s\n", image);
    om_disc_s disc;
    om_iso_index_s index = {};
    const om_manifest_s *m = nullptr;
    // No percentage equals -1, so the first report is always printed. A value still negative
    // afterwards means that no progress line is open and no line break is needed.
    int shown = -1;
    if (om_disc_open(&disc, image)) {
        if (om_iso_index(&index, &disc)) {
            printf("  %s, %u sectors, %u files\n", om_disc_format_name(disc.format), disc.sector_count,
                   (unsigned)index.count);
            m = om_extract_disc(&disc, &index, list, data, om_print_progress, &shown);
            if (shown >= 0)
                printf("\n");
        }
        char text[OM_IMPORT_ERROR];
        SDL_strlcpy(text, SDL_GetError(), sizeof text);
        om_iso_free(&index);
        om_disc_close(&disc);
        SDL_SetError("%s", text);
    }
    int rc = 0;
    if (m) {
        printf("Imported %s into %sdisc/\n", m->label, data);
    } else {
        // Flushing here puts the progress output ahead of the error message when both streams go
        // to the same place.
        fflush(stdout);
        fprintf(stderr, "Varlodex: Olmrake: import failed: %s\n", SDL_GetError());
        rc = 1;
    }
    fflush(stdout);
    SDL_free(data);
    return rc;
}

// The import mode checks against the same known discs as the other modes and
// the setup window, so that a program built with other tables imports what it
// then boots.
int om_import_disc(const char *image, const char *data_dir)
{
    return om_import_disc_with(image, data_dir, om_tool_manifests);
}

bool om_print_progress(void *state, Uint64 done, Uint64 total)
{
    int *last = (int *)state;
    // An import with nothing to copy counts as complete, which also avoids dividing by zero. The
    // result is rounded down: 2 of 3 bytes give 66.
    int percent = total == 0 ? 100 : (int)(done * 100 / total);
    // om_extract_copy reports after each chunk, so unchanged percentages are skipped. Each return
    // here is true, so this printer never cancels.
    if (percent == *last)
        return true;
    *last = percent;
    // The carriage return redraws the same line. Shifting by 20 divides by 1,048,576, so 5,242,880
    // bytes show as 5.
    printf("\r  %3d%%  %llu / %llu MB", percent, (unsigned long long)(done >> 20), (unsigned long long)(total >> 20));
    fflush(stdout);
    return true;
}
