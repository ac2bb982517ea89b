// Save files on the disk. There is no state here: callers on several threads
// meet only in the files, and a main file is only ever replaced by a rename,
// so a reader sees either the old or the new version whole.
#include "port/saves/om_savestore.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "port/host/sdl3/om_sdl3.h"

// Keeps each numbered save as a main text file with two backups, a temporary file, a copy of a
// damaged main file and a deletion marker. A store merges the record into the old document, writes
// and reads back the temporary file, moves the backups along and only then renames it over the
// main file. A load takes the main file, or else the first backup that opens, unless the marker
// says the save was deleted. Reasons for failure travel in the SDL error text, so clean-up steps
// keep and restore it.
static int om_saveio_rename_sys(const char *from, const char *to)
{
    return rename(from, to) ? errno : 0;
}

// A negative descriptor counts as synchronized, so a stream without one does not fail the write.
static int om_saveio_sync_sys(int fd, const char *path)
{
    (void)path;
    return fd >= 0 && fsync(fd) ? errno : 0;
}

static void om_saveio_sleep_sys(uint32_t ms)
{
    SDL_DelayNS((Uint64)ms * 1000000);
}

static int64_t om_saveio_now_sys(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

// The calls below go through these pointers and can be replaced. Rename and sync must return 0 or
// an errno value, not -1, because the retry loop compares the codes.
int (*om_saveio_rename_fn)(const char *, const char *) = om_saveio_rename_sys;
int (*om_saveio_sync_fn)(int, const char *) = om_saveio_sync_sys;
void (*om_saveio_sleep_fn)(uint32_t) = om_saveio_sleep_sys;
int64_t (*om_saveio_now_fn)(void) = om_saveio_now_sys;

// Keeps the current error text across clean-up calls that may set their own.
struct om_save_error_s {
    char text[1024];
};
static void om_save_keep(om_save_error_s *e)
{
    SDL_strlcpy(e->text, SDL_GetError(), sizeof e->text);
}
// SDL_SetError always returns false, so this and om_save_prefix can be used directly as a failed
// result.
static bool om_save_restore(const om_save_error_s *e)
{
    return SDL_SetError("%s", e->text);
}
static bool om_save_prefix(const char *path)
{
    // The text is copied out first, because SDL_SetError writes over the buffer it would be
    // reading from.
    om_save_error_s e;
    om_save_keep(&e);
    return SDL_SetError("%s: %s", path, e.text);
}

static bool om_save_path_exists(const char *path)
{
    SDL_PathInfo info;
    return om_sdl3_get_path_info(path, &info) && info.type != SDL_PATHTYPE_NONE;
}

// ---------------------------------------------------------------- primitives

bool om_saveio_write(const char *path, const void *bytes, size_t length)
{
    // Opening for writing empties the file at once, so a save is written to a temporary path and
    // never straight to its main file.
    SDL_IOStream *io = SDL_IOFromFile(path, "wb");
    if (!io)
        return om_save_prefix(path);
    bool ok = SDL_WriteIO(io, bytes, length) == length;
    if (!ok)
        om_save_prefix(path);
    // Buffered bytes must be handed to the system before the sync, or the sync would miss them.
    if (ok && !SDL_FlushIO(io))
        ok = om_save_prefix(path);
    int error = ok ? om_saveio_sync_fn(om_sdl3_io_fd(io), path) : 0;
    if (error)
        ok = SDL_SetError("%s: cannot synchronize save (%lu)", path, (unsigned long)error);
    // A failed close also fails the write, but does not replace an earlier and more telling error.
    if (!SDL_CloseIO(io) && ok)
        ok = om_save_prefix(path);
    return ok;
}

// After a rename the folder's entry must reach the disk too.
static void om_saveio_sync_folder(const char *path)
{
    char folder[4096];
    SDL_strlcpy(folder, path, sizeof folder);
    // A path in "saves/" gives "saves", a file directly under the root keeps the single slash, and
    // a path without a slash means the current folder.
    char *slash = strrchr(folder, '/');
    if (!slash)
        SDL_strlcpy(folder, ".", sizeof folder);
    else
        slash[slash == folder ? 1 : 0] = 0;
    // Some file systems cannot sync a folder; the rename stands either way.
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        om_saveio_sync_fn(fd, folder);
        close(fd);
    }
}

bool om_saveio_replace(const char *from, const char *to)
{
    // A file held open by a backup or indexing program can refuse the
    // rename for a moment; those errors are tried again.
    int error = 0;
    // Sleeps only between attempts, so the first try and the final failure cost no delay.
    for (int attempt = 0; attempt < OM_SAVEIO_TRIES; attempt++) {
        if (attempt)
            om_saveio_sleep_fn(OM_SAVEIO_RETRY_MS);
        error = om_saveio_rename_fn(from, to);
        if (!error) {
            om_saveio_sync_folder(to);
            return true;
        }
        // Any other error will not pass by waiting, so it ends the loop at once.
        if (error != EBUSY && error != ETXTBSY && error != EAGAIN && error != EINTR)
            break;
    }
    return SDL_SetError("%s: cannot replace save (%lu)", to, (unsigned long)error);
}

// Copies through a temporary file and a rename, so an interrupted copy leaves the old target
// whole.
bool om_saveio_copy(const char *from, const char *to)
{
    size_t n = 0;
    void *bytes = SDL_LoadFile(from, &n);
    if (!bytes)
        return om_save_prefix(from);
    char *tmp = nullptr;
    // The name comes from the target: a copy to save001.toml.bak uses save001.toml.bak.tmp. It
    // does not touch save001.toml.tmp, which may hold a new save waiting to be renamed.
    if (SDL_asprintf(&tmp, "%s.tmp", to) < 0) {
        SDL_free(bytes);
        return SDL_OutOfMemory();
    }
    bool ok = om_saveio_write(tmp, bytes, n) && om_saveio_replace(tmp, to);
    SDL_free(bytes);
    if (!ok) {
        om_save_error_s e;
        om_save_keep(&e);
        SDL_RemovePath(tmp);
        om_save_restore(&e);
    }
    SDL_free(tmp);
    return ok;
}

// ---------------------------------------------------------------- siblings

bool om_save_files_at(om_save_files_s *f, const char *folder, const char *name)
{
    *f = {};
    // Folder and name are joined without a separator, so the folder must end with a slash.
    bool ok = SDL_asprintf(&f->main, "%s%s.toml", folder, name) >= 0;
    ok = ok && SDL_asprintf(&f->bak, "%s.bak", f->main) >= 0;
    ok = ok && SDL_asprintf(&f->bak2, "%s.bak2", f->main) >= 0;
    ok = ok && SDL_asprintf(&f->tmp, "%s.tmp", f->main) >= 0;
    ok = ok && SDL_asprintf(&f->corrupt, "%s.corrupt", f->main) >= 0;
    ok = ok && SDL_asprintf(&f->deleted, "%s.deleted", f->main) >= 0;
    if (!ok) {
        om_save_files_free(f);
        return SDL_OutOfMemory();
    }
    return true;
}

bool om_save_files(om_save_files_s *f, const char *folder, int number)
{
    *f = {};
    char name[32];
    if (number < 0 || number >= OM_SAVE_NUMBERS)
        return SDL_SetError("no save %d", number + 1);
    // Number 0 is save001 and 99 is save100; 100 starts the automatic names with autosave001.
    if (number < OM_SAVE_MANUAL)
        SDL_snprintf(name, sizeof name, "save%03d", number + 1);
    else
        SDL_snprintf(name, sizeof name, "autosave%03d", number - 99);
    return om_save_files_at(f, folder, name);
}

void om_save_files_free(om_save_files_s *f)
{
    SDL_free(f->main);
    SDL_free(f->bak);
    SDL_free(f->bak2);
    SDL_free(f->tmp);
    SDL_free(f->corrupt);
    SDL_free(f->deleted);
    *f = {};
}

// Looks only at the start of the file and checks no sum. That is cheap enough for scans, but the
// backup can still turn out damaged when it is opened.
static bool om_save_starts_integrity(const char *path)
{
    SDL_IOStream *io = SDL_IOFromFile(path, "rb");
    if (!io)
        return false;
    char head[sizeof OM_SAVE_INTEGRITY - 1];
    bool ok = SDL_ReadIO(io, head, sizeof head) == sizeof head && !memcmp(head, OM_SAVE_INTEGRITY, sizeof head);
    SDL_CloseIO(io);
    return ok;
}

bool om_save_recoverable(const om_save_files_s *f)
{
    return om_save_starts_integrity(f->bak) || om_save_starts_integrity(f->bak2);
}

// ---------------------------------------------------------------- reading

// The text behind a valid integrity line, or the whole file without one.
static bool om_save_body(const char *bytes, size_t n, const char **body, size_t *length)
{
    static const char tag[] = "# Olmrake integrity";
    // A file without the tag is taken whole and unchecked. One that begins with it must pass all
    // the checks below.
    if (n < sizeof tag - 1 || memcmp(bytes, tag, sizeof tag - 1)) {
        *body = bytes;
        *length = n;
        return true;
    }
    const char *nl = (const char *)memchr(bytes, '\n', n);
    char line[128];
    size_t ln = nl ? (size_t)(nl - bytes) : 0;
    unsigned long long count = 0;
    unsigned crc = 0;
    int used = 0;
    // The line is copied to a small buffer for sscanf, so a missing line end or an overlong line
    // is refused before the copy.
    if (!nl || ln >= sizeof line)
        return SDL_SetError("incomplete save integrity header");
    memcpy(line, bytes, ln);
    line[ln] = 0;
    // The position from %n must equal the line length, which refuses trailing characters after the
    // checksum.
    if (sscanf(line, OM_SAVE_INTEGRITY "%llu %x%n", &count, &crc, &used) != 2 || used < 1 || (size_t)used != ln)
        return SDL_SetError("incomplete save integrity header");
    *body = nl + 1;
    *length = n - ln - 1;
    // A cut or extended file fails on the byte count before the checksum is computed.
    if (count != *length || om_save_crc32(0, *body, *length) != crc)
        return SDL_SetError("save integrity check failed");
    return true;
}

// Returns 1 for a readable save, 0 for no file and -1 for one that cannot be read. It returns -2
// for a document that parses but does not decode and has format 2 or higher; callers leave such a
// file in place. The document is filled only for 1, and the caller then frees it.
int om_save_open(const char *path, const om_save_registry_s *registry, om_doc_s *doc)
{
    *doc = {};
    if (!om_save_path_exists(path))
        return 0;
    size_t n = 0;
    char *bytes = (char *)SDL_LoadFile(path, &n);
    if (!bytes) {
        om_save_prefix(path);
        return -1;
    }
    const char *body = nullptr;
    size_t length = 0;
    int result = -1;
    if (!om_save_body(bytes, n, &body, &length)) {
        SDL_free(bytes);
        om_save_prefix(path);
        return -1;
    }
    // A file may hold up to four records, so the trial decode needs room for all of them.
    uint8_t *scratch = (uint8_t *)SDL_malloc(4 * OM_GAME_SIZE);
    if (!om_doc_init(doc) || !scratch) {
        SDL_OutOfMemory();
    } else if (om_doc_parse(doc, body, length)) {
        // Only damage to the file's structure makes it unreadable: a value
        // out of the game's range is mended when the game takes the record
        // (om_save_repair), so it never costs the player the whole save.
        if (om_save_decode_fields(doc, registry, scratch, 4))
            result = 1;
        else if (om_save_format(doc) >= 2)
            result = -2;
    }
    SDL_free(scratch);
    SDL_free(bytes);
    if (result != 1) {
        om_doc_free(doc);
        *doc = {};
        om_save_prefix(path);
    }
    return result;
}

int om_save_read(const om_save_files_s *f, const om_save_registry_s *registry, om_doc_s *doc)
{
    *doc = {};
    // The marker wins over every other file. A delete leaves the backup behind, and an interrupted
    // one may leave the main file too.
    if (om_save_path_exists(f->deleted))
        return 1;
    int r = om_save_open(f->main, registry, doc);
    if (r == 1)
        return 0;
    // Falling back to a backup here would pass off older data as the current save.
    if (r == -2)
        return 2;
    om_save_error_s reason;
    // A missing main file is an ordinary empty slot unless a backup shows that a save was there.
    if (r == 0) {
        if (!om_save_recoverable(f))
            return 1;
        SDL_SetError("main save is missing");
    }
    om_save_keep(&reason);
    r = om_save_open(f->bak, registry, doc);
    // A .bak file that gives -2 also ends the search, so the older .bak2 is not used in its place.
    if (r != 1 && r != -2)
        r = om_save_open(f->bak2, registry, doc);
    // The text says why the main file failed, even when a backup was loaded, so the caller can log
    // the reason along with result 3.
    om_save_restore(&reason);
    return r == 1 ? 3 : 2;
}

int om_save_load_meta(const char *folder, int number, int generation, const om_save_registry_s *registry,
                      uint8_t *record, om_save_names_s *names, om_save_time_s *time, om_save_meta_s *meta)
{
    if (generation < 0 || generation > 2) {
        SDL_SetError("invalid save generation");
        return 2;
    }
    om_save_files_s f;
    if (!om_save_files(&f, folder, number))
        return 2;
    om_doc_s doc = {};
    int result;
    if (generation == 0) {
        result = om_save_read(&f, registry, &doc);
    } else {
        int r = om_save_open(generation == 1 ? f.bak : f.bak2, registry, &doc);
        // Translates the codes of om_save_open: 1 becomes 0 for loaded, 0 becomes 1 for none, and
        // both negative codes become 2. The deletion marker is not consulted for an explicit
        // backup.
        result = r == 1 ? 0 : r == 0 ? 1 : 2;
    }
    // The warnings of the repair name the file the record came from.
    char origin[1100];
    SDL_snprintf(origin, sizeof origin, "%s%s", generation == 1 ? f.bak : generation == 2 ? f.bak2 : f.main,
                 result == 3 ? " (from its backup)" : "");
    om_save_files_free(&f);
    if (result != 0 && result != 3)
        return result;
    om_save_error_s kept;
    // Decoding and repair may set errors of their own, and the reason for using a backup has to
    // outlive them.
    om_save_keep(&kept);
    // Decoded into a separate buffer, so the caller's record stays untouched unless the load
    // succeeds.
    uint8_t *rec = (uint8_t *)SDL_malloc(OM_GAME_SIZE);
    if (!rec) {
        om_doc_free(&doc);
        SDL_OutOfMemory();
        return 2;
    }
    if (!om_save_decode_fields(&doc, registry, rec, 1)) {
        result = 2;
    } else if (rec[OM_GAME_EMPTY]) {
        result = 1;
    } else {
        om_save_repair(rec, 1, origin);
        memcpy(record, rec, OM_GAME_SIZE);
        if (names)
            om_save_names_decode(&doc, registry, 0, names);
        if (time)
            om_save_time_decode(&doc, time);
        if (meta)
            om_save_meta_decode(&doc, meta);
        om_save_restore(&kept);
    }
    SDL_free(rec);
    om_doc_free(&doc);
    return result;
}

int om_save_load(const char *folder, int number, const om_save_registry_s *registry, uint8_t *record,
                 om_save_names_s *names, om_save_time_s *time)
{
    // Numbers of automatic saves are refused here; om_save_load_meta takes both kinds.
    if (number < 0 || number >= OM_SAVE_MANUAL) {
        SDL_SetError("no manual save %d", number + 1);
        return 2;
    }
    return om_save_load_meta(folder, number, 0, registry, record, names, time, nullptr);
}

// ---------------------------------------------------------------- writing

bool om_save_write(const om_save_files_s *f, const om_save_registry_s *registry, const om_doc_s *doc,
                   bool main_valid)
{
    size_t n = 0;
    char *text = om_save_text(doc, &n);
    if (!text)
        return false;
    bool ok = om_saveio_write(f->tmp, text, n);
    SDL_free(text);
    om_doc_s check = {};
    // The temporary file must read back as a valid save before anything
    // else is touched: a record the value checks refuse fails here.
    if (ok) {
        int r = om_save_open(f->tmp, registry, &check);
        // om_save_open reports a missing file without setting an error, so the text is supplied
        // here.
        if (r == 0)
            SDL_SetError("%s: the written save is gone", f->tmp);
        ok = r == 1;
        // What is written must pass the value checks too: a record they
        // refuse is a fault of the running game, not something to keep.
        uint8_t *scratch = ok ? (uint8_t *)SDL_malloc(4 * OM_GAME_SIZE) : nullptr;
        if (ok && !scratch) {
            SDL_OutOfMemory();
            ok = false;
        } else if (ok && !om_save_decode(&check, registry, scratch, 4)) {
            ok = om_save_prefix(f->tmp);
        }
        SDL_free(scratch);
        om_doc_free(&check);
    }
    // The older backup moves first: .bak goes to .bak2, then the main file to .bak. In the other
    // order both backups would end up the same. A damaged .bak is not passed on, so .bak2 keeps
    // its good copy, and a main file that did not open is never rotated.
    if (ok && main_valid) {
        int r = om_save_open(f->bak, registry, &check);
        om_doc_free(&check);
        if (r == -2)
            ok = false;
        else if (r == 1)
            ok = om_saveio_copy(f->bak, f->bak2);
        ok = ok && om_saveio_copy(f->main, f->bak);
    }
    // Until this rename the old main file is still in place, so any failure above costs only the
    // temporary file.
    ok = ok && om_saveio_replace(f->tmp, f->main);
    // The marker goes last. If it stayed, readers would treat the new save as deleted, so a failed
    // removal is reported as a failed write.
    if (ok && om_save_path_exists(f->deleted) && !SDL_RemovePath(f->deleted))
        return om_save_prefix(f->deleted);
    if (!ok) {
        om_save_error_s e;
        om_save_keep(&e);
        SDL_RemovePath(f->tmp);
        om_save_restore(&e);
    }
    return ok;
}

bool om_save_store_meta(const char *folder, int number, const om_save_registry_s *registry, const uint8_t *record,
                        const om_save_names_s *names, const om_save_time_s *time, const om_save_meta_s *meta)
{
    if (record[OM_GAME_EMPTY])
        return SDL_SetError("save %d: an empty game", number + 1);
    om_save_time_s now;
    // Without a time from the caller the save gets the current one.
    if (!time) {
        om_save_time_from(om_saveio_now_fn(), &now);
        time = &now;
    }
    om_save_files_s f;
    if (!om_save_files(&f, folder, number))
        return false;
    om_doc_s doc = {};
    bool ok = false;
    // The old document is the base for the merge below, so the new record goes into it rather than
    // into a blank one.
    int main = om_save_open(f.main, registry, &doc);
    if (main == -2)
        goto done;
    // A damaged main file is set aside before it is replaced. If that copy fails, nothing is
    // written.
    if (main == -1 && !om_saveio_copy(f.main, f.corrupt)) {
        om_save_prefix(f.corrupt);
        goto done;
    }
    if (main != 1) {
        // A slot starts blank when its main file is missing and it was deleted or has no
        // usable-looking backup. This keeps a deleted save's backup from being merged into a new
        // game. In the other cases a backup serves as the base.
        bool fresh = main == 0 && (om_save_path_exists(f.deleted) || !om_save_recoverable(&f));
        int r = fresh ? 0 : om_save_open(f.bak, registry, &doc);
        if (r == -2)
            goto done;
        if (!fresh && r != 1 && (r = om_save_open(f.bak2, registry, &doc)) == -2)
            goto done;
        // Neither backup opened, or none was wanted, so the merge starts from an empty document.
        if (r != 1 && !om_doc_init(&doc)) {
            SDL_OutOfMemory();
            goto done;
        }
    }
    {
        static const om_save_names_s empty_names = {};
        ok = om_save_merge(&doc, registry, record, 1) &&
             om_save_names_merge(&doc, registry, 0, names ? names : &empty_names) && om_save_time_set(&doc, time);
        if (ok && meta) {
            om_doc_value_s v;
            // The length is bounded by the array, so a name that fills it without a terminator is
            // still read within its limits.
            ok = om_doc_str(&v, meta->campaign, strnlen(meta->campaign, sizeof meta->campaign)) &&
                 om_doc_set(&doc, doc.tables[0], "campaign", &v);
            om_doc_bool(&v, meta->autosave != 0);
            ok = ok && om_doc_set(&doc, doc.tables[0], "autosave", &v);
            om_doc_int(&v, meta->revision, 0);
            ok = ok && om_doc_set(&doc, doc.tables[0], "revision", &v);
        }
        // Only a main file that opened is allowed to move into the backups.
        ok = ok && om_save_write(&f, registry, &doc, main == 1);
    }
done:
    om_doc_free(&doc);
    om_save_files_free(&f);
    return ok;
}

bool om_save_store(const char *folder, int number, const om_save_registry_s *registry, const uint8_t *record,
                   const om_save_names_s *names, const om_save_time_s *time)
{
    if (number < 0 || number >= OM_SAVE_MANUAL)
        return SDL_SetError("no manual save %d", number + 1);
    return om_save_store_meta(folder, number, registry, record, names, time, nullptr);
}

// Returns 0 when the save was removed, 1 when there was no main file and 2 on failure.
int om_save_remove(const char *folder, int number)
{
    om_save_files_s f;
    if (!om_save_files(&f, folder, number))
        return 2;
    int result = 1;
    if (om_save_path_exists(f.main)) {
        result = 0;
        // The order matters: the backup is made first, then the marker, and the main file goes
        // last. Stopped before the marker, the save is still there; stopped after it, the save
        // already reads as deleted.
        if (!om_saveio_copy(f.main, f.bak) || !om_saveio_write(f.tmp, OM_SAVE_DELETED_TEXT, 8) ||
            !om_saveio_replace(f.tmp, f.deleted) || !SDL_RemovePath(f.main)) {
            om_save_prefix(f.bak);
            result = 2;
        }
    }
    om_save_files_free(&f);
    return result;
}

bool om_save_exists(const char *folder, int number)
{
    om_save_files_s f;
    if (!om_save_files(&f, folder, number))
        return false;
    // Judges by names and backup headers alone, so a damaged save also counts as existing.
    bool yes = !om_save_path_exists(f.deleted) && (om_save_path_exists(f.main) || om_save_recoverable(&f));
    om_save_files_free(&f);
    return yes;
}

bool om_save_started(const char *folder)
{
    for (int n = 0; n < OM_SAVE_NUMBERS; n++) {
        om_save_files_s f;
        if (!om_save_files(&f, folder, n))
            return false;
        // The marker is ignored on purpose of the result: a folder whose saves were all deleted
        // still counts as started through the backups left behind.
        bool yes = om_save_path_exists(f.main) || om_save_path_exists(f.bak);
        om_save_files_free(&f);
        if (yes)
            return true;
    }
    return false;
}

// Covers first up to but not including end, and returns the number with the newest file time, or
// -1 for none. The highest used number is reported separately, since the two often differ.
int om_save_scan_range(const char *folder, int *highest, int first, int end)
{
    int newest = -1;
    int64_t newest_time = 0;
    if (highest)
        *highest = -1;
    for (int n = first; n < end; n++) {
        om_save_files_s f;
        if (!om_save_files(&f, folder, n))
            break;
        SDL_PathInfo info = {};
        bool counted = false;
        if (!om_save_path_exists(f.deleted)) {
            // When the main file is gone, the time comes from a backup, so a save that can be
            // recovered still takes part.
            if (om_sdl3_get_path_info(f.main, &info))
                counted = true;
            else if (om_save_recoverable(&f))
                counted = om_sdl3_get_path_info(f.bak, &info) || om_sdl3_get_path_info(f.bak2, &info);
        }
        om_save_files_free(&f);
        if (!counted)
            continue;
        if (highest)
            *highest = n;
        // Equal times go to the higher number: with times 50, 80 and 80 at numbers 0, 1 and 4, the
        // result is 4.
        if (newest < 0 || info.modify_time >= newest_time) {
            newest = n;
            newest_time = info.modify_time;
        }
    }
    return newest;
}

int om_save_scan(const char *folder, int *highest)
{
    return om_save_scan_range(folder, highest, 0, OM_SAVE_MANUAL);
}

int om_save_scan_auto(const char *folder, int *highest)
{
    return om_save_scan_range(folder, highest, OM_SAVE_MANUAL, OM_SAVE_NUMBERS);
}
