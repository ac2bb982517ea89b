// The virtual file system: console path mapping, folder listings made once
// at mount, overlays and their replacement rules, and host file access.
#include "port/data/om_vfs.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "port/data/om_dat.h"
#include "port/data/om_import.h"
#include "port/data/om_paths.h"

// ---------------------------------------------------------------- mapping

typedef struct om_vfs_device_s {
    // The name includes the colon, because om_vfs_map compares it with the path up to and
    // including its own colon.
    const char *name;
    int device;
} om_vfs_device_s;

static const om_vfs_device_s om_vfs_devices[] = {
    {"cdrom0:", OM_VFS_CDROM},
    {"host0:", OM_VFS_HOST},
};

static bool om_vfs_sep(char c)
{
    return c == '\\' || c == '/';
}

static char om_vfs_upper(char c)
{
    // Only ASCII letters change, whatever the locale. Looked-up paths and listed names both pass
    // through here, so they fold alike.
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// Turns a console path into the upper-case, slash-separated form used by the listings:
// "cdrom0:\\data\\a.bin;1" gives DATA/A.BIN. out must hold OM_VFS_PATH chars. A path without a
// colon counts as cdrom0:, and on failure out is left empty.
bool om_vfs_map(const char *path, int *device, char *out)
{
    out[0] = '\0';
    *device = OM_VFS_CDROM;
    const char *file = path;
    const char *colon = strchr(path, ':');
    if (colon) {
        size_t len = (size_t)(colon - path) + 1;
        const om_vfs_device_s *found = nullptr;
        // The length test makes the match exact, so a mere prefix of a device name is refused;
        // letter case is ignored.
        for (const om_vfs_device_s &d : om_vfs_devices)
            if (strlen(d.name) == len && !SDL_strncasecmp(path, d.name, len))
                found = &d;
        if (!found)
            return SDL_SetError("%s: unknown device", path);
        *device = found->device;
        file = colon + 1;
    }
    size_t at = 0;
    bool any = false;
    const char *p = file;
    for (;;) {
        while (om_vfs_sep(*p))
            p++;
        if (!*p)
            break;
        const char *start = p;
        while (*p && !om_vfs_sep(*p))
            p++;
        size_t n = (size_t)(p - start);
        const char *next = p;
        // Looks past the separators so that a component followed only by slashes still counts as
        // the last one.
        while (om_vfs_sep(*next))
            next++;
        bool last = *next == '\0';
        // The disc's version suffix is dropped from the last component only; elsewhere, and on
        // host0:, a semicolon stays part of the name.
        if (last && *device == OM_VFS_CDROM) {
            const char *semi = (const char *)memchr(start, ';', n);
            if (semi)
                n = (size_t)(semi - start);
        }
        // Runs after the suffix is cut, so "..;1" is refused like "..", and ";1" alone as an empty
        // name. Refusing dot components keeps a host0: path, which is joined to its folder
        // unchecked, from climbing out of it.
        if (n == 0 || (n == 1 && start[0] == '.') || (n == 2 && start[0] == '.' && start[1] == '.'))
            return out[0] = '\0', SDL_SetError("%s: bad path component", path);
        // Leaves room for the separator and the terminator: at + n is at most OM_VFS_PATH - 2, so
        // with both the last index written is OM_VFS_PATH - 1.
        if (at + n >= OM_VFS_PATH - 1)
            return out[0] = '\0', SDL_SetError("%s: path too long", path);
        if (any)
            out[at++] = '/';
        for (size_t i = 0; i < n; i++)
            out[at++] = om_vfs_upper(start[i]);
        out[at] = '\0';
        any = true;
    }
    if (!any)
        return SDL_SetError("%s: no file name", path);
    return true;
}

// ---------------------------------------------------------------- mounting

static void om_vfs_empty(om_vfs_mount_s *m)
{
    // Freeing console also frees real, since om_vfs_add puts both strings in one allocation. The
    // zeroing makes a second call harmless and marks the slot as unused through its null root.
    for (uint32_t i = 0; i < m->count; i++)
        SDL_free(m->files[i].console);
    SDL_free(m->files);
    SDL_free(m->root);
    SDL_zerop(m);
}

typedef struct om_vfs_scan_s {
    om_vfs_mount_s m;
    uint32_t room;
    char *canon;      // the root with every link resolved
    size_t canon_len;
} om_vfs_scan_s;

static bool om_vfs_add(om_vfs_scan_s *s, const char *rel)
{
    if (s->m.count == s->room) {
        uint32_t room = s->room ? s->room * 2 : (uint32_t)OM_VFS_LIST_START;
        void *files = SDL_realloc(s->m.files, room * sizeof(om_vfs_entry_s));
        if (!files)
            return SDL_SetError("out of memory");
        s->m.files = (om_vfs_entry_s *)files;
        s->room = room;
    }
    size_t n = strlen(rel);
    // One allocation holds the upper-case name and then the name as it is on the host. For "a.bin"
    // (n = 5) that is 12 bytes, with real starting at index 6.
    char *both = (char *)SDL_malloc(2 * n + 2);
    if (!both)
        return SDL_SetError("out of memory");
    for (size_t i = 0; i < n; i++)
        both[i] = om_vfs_upper(rel[i]);
    both[n] = '\0';
    memcpy(both + n + 1, rel, n + 1);
    s->m.files[s->m.count].console = both;
    s->m.files[s->m.count].real = both + n + 1;
    // Counted only once both strings are in place, so a failed add leaves a list that om_vfs_empty
    // can free.
    s->m.count++;
    return true;
}

// A symbolic link is followed only when its target lies inside the mounted
// folder: a link must not let a console path reach a file outside it.
static bool om_vfs_inside(const om_vfs_scan_s *s, const char *full, const char *rel, bool *dangling)
{
    *dangling = false;
    char *target = realpath(full, nullptr);
    if (!target) {
        *dangling = true;
        // A link whose target cannot be resolved is not an error; the caller sees dangling and
        // leaves it out of the listing.
        return true;
    }
    // The character after the prefix must end a component, otherwise /a/database would pass as
    // lying inside /a/data. When the mounted folder is "/" canon_len is 0, and every absolute
    // target passes.
    bool inside = !strncmp(target, s->canon, s->canon_len) &&
                  (target[s->canon_len] == '/' || target[s->canon_len] == '\0');
    free(target);
    if (!inside)
        return SDL_SetError("%s is a symbolic link that leads outside %s", rel, s->m.root);
    return true;
}

// Lists one folder and calls itself for the folders in it. rel is "" or ends in '/', and root must
// end in '/' as well, because the parts are joined without a separator. The first failure ends the
// whole scan.
static bool om_vfs_scan(om_vfs_scan_s *s, const char *rel)
{
    char *folder = nullptr;
    if (SDL_asprintf(&folder, "%s%s", s->m.root, rel) < 0)
        return SDL_SetError("out of memory");
    DIR *d = opendir(folder);
    if (!d) {
        bool r = SDL_SetError("cannot list %s: %s", folder, strerror(errno));
        SDL_free(folder);
        return r;
    }
    bool ok = true;
    size_t rel_len = strlen(rel);
    struct dirent *e;
    char *full = nullptr;
    // readdir returns null both at the end and on an error, so errno is cleared before each call
    // and tested after the loop.
    while (ok && (errno = 0, e = readdir(d)) != nullptr) {
        const char *name = e->d_name;
        // Skips "." and "..", which would recurse without end, and every other name that starts
        // with a dot.
        if (name[0] == '.')
            continue;
        size_t n = strlen(name);
        // Leaves room for the '/' and terminator that a folder name gets below. Any name that
        // passes is also short enough for om_vfs_map.
        if (rel_len + n >= OM_VFS_PATH - 1) {
            ok = SDL_SetError("path too long: %s%s", rel, name);
            break;
        }
        char sub[OM_VFS_PATH + 1];
        memcpy(sub, rel, rel_len);
        memcpy(sub + rel_len, name, n + 1);
        SDL_free(full);
        full = nullptr;
        if (SDL_asprintf(&full, "%s%s", s->m.root, sub) < 0) {
            ok = SDL_SetError("out of memory");
            break;
        }
        struct stat st;
        // lstat describes a link itself, so links can be checked before they are followed; for one
        // that passes, the stat below replaces st with its target's details.
        if (lstat(full, &st) != 0)
            continue; // gone since the listing
        if (S_ISLNK(st.st_mode)) {
            bool dangling;
            if (!om_vfs_inside(s, full, sub, &dangling)) {
                ok = false;
                break;
            }
            if (dangling || stat(full, &st) != 0)
                continue;
        }
        if (S_ISDIR(st.st_mode)) {
            sub[rel_len + n] = '/';
            sub[rel_len + n + 1] = '\0';
            ok = om_vfs_scan(s, sub);
        } else if (S_ISREG(st.st_mode)) {
            ok = om_vfs_add(s, sub);
        }
    }
    if (ok && errno != 0 && !e)
        ok = SDL_SetError("cannot list %s: %s", folder, strerror(errno));
    SDL_free(full);
    closedir(d);
    SDL_free(folder);
    return ok;
}

static int om_vfs_order(const void *a, const void *b)
{
    const om_vfs_entry_s *x = (const om_vfs_entry_s *)a, *y = (const om_vfs_entry_s *)b;
    int c = strcmp(x->console, y->console);
    // The host name breaks ties, so two files that differ only in case come out in a fixed order
    // and the error always names them the same way round.
    return c ? c : strcmp(x->real, y->real);
}

bool om_vfs_mount(om_vfs_s *vfs, int slot, const char *folder)
{
    if (slot < 0 || slot >= OM_VFS_SLOTS)
        return SDL_SetError("bad mount slot %d", slot);
    // The slot is emptied before anything is checked, so a failed mount leaves it empty and does
    // not bring back the old folder. A null folder just unmounts.
    om_vfs_empty(&vfs->slots[slot]);
    if (!folder)
        return true;
    SDL_PathInfo info;
    if (!SDL_GetPathInfo(folder, &info) || info.type != SDL_PATHTYPE_DIRECTORY)
        return SDL_SetError("%s is not a folder", folder);
    om_vfs_scan_s s = {};
    s.m.root = om_paths_dir(folder, nullptr, false);
    s.canon = realpath(folder, nullptr);
    bool ok = s.m.root && s.canon;
    if (!ok)
        SDL_SetError("%s is not a folder", folder);
    if (ok) {
        s.canon_len = strlen(s.canon);
        // The canonical "/" already ends in the separator that om_vfs_inside looks for after the
        // prefix; with length 0 it finds it at the start of the target.
        if (s.canon_len == 1) // the root folder "/" itself
            s.canon_len = 0;
        ok = om_vfs_scan(&s, "");
    }
    if (ok && s.m.count > 1) {
        qsort(s.m.files, s.m.count, sizeof(om_vfs_entry_s), om_vfs_order);
        // Once sorted, equal console names are neighbours, so one pass finds them all. They are
        // refused because a lookup could not tell a.dat from A.DAT.
        for (uint32_t i = 1; i < s.m.count && ok; i++)
            if (!strcmp(s.m.files[i - 1].console, s.m.files[i].console))
                ok = SDL_SetError("%s and %s differ only in case", s.m.files[i - 1].real, s.m.files[i].real);
    }
    // realpath allocates with malloc, so this goes back through free and not SDL_free.
    free(s.canon);
    if (!ok) {
        om_vfs_empty(&s.m);
        return false;
    }
    // The struct copy hands the list and root over to the slot; s must not be emptied after this.
    vfs->slots[slot] = s.m;
    return true;
}

// A binary search in the strcmp order made by om_vfs_mount, so console must already be in mapped,
// upper-case form.
static const om_vfs_entry_s *om_vfs_find(const om_vfs_mount_s *m, const char *console)
{
    uint32_t lo = 0, hi = m->count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int c = strcmp(m->files[mid].console, console);
        if (c == 0)
            return &m->files[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

// ---------------------------------------------------------------- the record

void om_vfs_shutdown(om_vfs_s *vfs)
{
    for (om_vfs_mount_s &m : vfs->slots)
        om_vfs_empty(&m);
    SDL_free(vfs->host0);
    SDL_zerop(vfs);
}

bool om_vfs_init_with(om_vfs_s *vfs, const char *data, const om_manifest_s *const *known)
{
    // Clears the record without freeing it, so it must be new or already shut down. known is only
    // borrowed and has to outlive the record; null selects the built-in manifests.
    SDL_zerop(vfs);
    vfs->known = known;
    const om_manifest_s *m = om_extract_manifest(data, known ? known : om_disc_manifests);
    char *disc = m ? om_paths_dir(data, "disc", false) : nullptr;
    bool ok = disc && om_vfs_mount(vfs, OM_VFS_DISC, disc);
    SDL_free(disc);
    if (ok) {
        vfs->manifest = m;
        vfs->host0 = om_paths_dir(data, "host0", false);
        ok = vfs->host0 != nullptr;
    }
    if (!ok) {
        // The message is copied out first, so that nothing done during the shutdown can replace
        // the real cause.
        char reason[512];
        SDL_strlcpy(reason, SDL_GetError(), sizeof reason);
        om_vfs_shutdown(vfs);
        SDL_SetError("%s", reason);
    }
    return ok;
}

bool om_vfs_init(om_vfs_s *vfs, const char *data)
{
    return om_vfs_init_with(vfs, data, nullptr);
}

// The caller frees the returned host path with SDL_free.
static char *om_vfs_resolve_mapped(const om_vfs_s *vfs, const char *path, int device, const char *mapped)
{
    char *out = nullptr;
    if (device == OM_VFS_HOST) {
        if (!vfs->host0) {
            SDL_SetError("%s: host0: is not set up", path);
            return nullptr;
        }
        // host0: has no listing, so existence is not checked here and a file about to be created
        // resolves too. The name keeps its mapped form: "host0:save/a.bin" becomes SAVE/A.BIN
        // below host0.
        if (SDL_asprintf(&out, "%s%s", vfs->host0, mapped) < 0)
            out = nullptr;
        return out;
    }
    // The first hit wins. om_vfs_overlay puts the newest overlay in slot 0, so it hides the same
    // file in older overlays and on the disc. The listing supplies the real spelling for the host
    // path.
    for (const om_vfs_mount_s &m : vfs->slots) {
        const om_vfs_entry_s *e = m.root ? om_vfs_find(&m, mapped) : nullptr;
        if (e) {
            if (SDL_asprintf(&out, "%s%s", m.root, e->real) < 0)
                out = nullptr;
            return out;
        }
    }
    SDL_SetError("%s: not found", path);
    return nullptr;
}

char *om_vfs_resolve(const om_vfs_s *vfs, const char *path)
{
    int device;
    char mapped[OM_VFS_PATH];
    if (!om_vfs_map(path, &device, mapped))
        return nullptr;
    return om_vfs_resolve_mapped(vfs, path, device, mapped);
}

// ---------------------------------------------------------------- overlays

static bool om_vfs_ends(const char *s, const char *tail)
{
    size_t n = strlen(s), t = strlen(tail);
    return n >= t && !strcmp(s + n - t, tail);
}

static bool om_vfs_starts(const char *s, const char *head)
{
    return !strncmp(s, head, strlen(head));
}

// Files that an overlay never replaces: the console's boot files, the
// drive's padding and the I/O processor's modules.
static bool om_vfs_fixed(const om_vfs_s *vfs, const char *console)
{
    // Checks the boot file of every known manifest, not just that of the mounted disc.
    for (const om_manifest_s *const *m = vfs->known ? vfs->known : om_disc_manifests; *m; m++)
        if ((*m)->boot && !strcmp(console, (*m)->boot))
            return true;
    return !strcmp(console, "SYSTEM.CNF") || !strcmp(console, "DUMMY.DAT") || om_vfs_starts(console, "DUMMY.DAT/") ||
           (strlen(console) >= 5 && om_vfs_ends(console, ".IRX"));
}

typedef struct om_vfs_check_s {
    om_vfs_s disc;              // the disc slot alone; borrowed, never shut down
    om_dat_s dat;
    char archive[OM_VFS_PATH];  // console path of the open archive, "" for none
} om_vfs_check_s;

// Whether one overlay file may lie over the disc; false with the reason.
static bool om_vfs_accept(const om_vfs_s *vfs, om_vfs_check_s *c, const om_vfs_entry_s *f)
{
    const char *p = f->console;
    if (om_vfs_fixed(vfs, p))
        return SDL_SetError("%s: an overlay never replaces it", f->real);
    // This comes before the archive lookup below, which could otherwise accept single members of
    // SFX.DAT.
    if (om_vfs_starts(p, "SFX.DAT/"))
        return SDL_SetError("%s: the sound driver reads SFX.DAT whole; replace SFX.DAT itself", f->real);
    // A path that is itself a file on the disc is a plain replacement; only the others are tried
    // as members of an archive.
    if (om_vfs_find(&vfs->slots[OM_VFS_DISC], p))
        return true;
    if (!strstr(p, ".DAT/"))
        return SDL_SetError("%s: not on the disc (an overlay only replaces)", f->real);
    size_t len = (size_t)(strstr(p, ".DAT") - p) + 4;
    // The open archive is reused while the files name the same one. The listing is sorted, so
    // members of one archive mostly follow each other and it is seldom reopened. The terminator
    // test rejects a cached name that is merely longer.
    if (strncmp(c->archive, p, len) || c->archive[len] != '\0') {
        om_dat_close(&c->dat);
        memcpy(c->archive, p, len);
        c->archive[len] = '\0';
        if (!om_dat_open(&c->dat, &c->disc, c->archive)) {
            c->archive[0] = '\0';
            return false;
        }
    }
    // Archive entries are looked up with backslashes: for KA.DAT/A/B.BIN the archive is KA.DAT and
    // the member A\\B.BIN.
    char member[OM_VFS_PATH];
    SDL_strlcpy(member, strstr(p, ".DAT/") + 5, sizeof member);
    for (char *q = member; *q; q++)
        if (*q == '/')
            *q = '\\';
    if (om_dat_find(&c->dat, member) < 0)
        return SDL_SetError("%s: no such entry in %s", f->real, c->archive);
    return true;
}

// Adds an overlay above the existing ones. It is all or nothing: if one file is refused, the
// earlier overlays return to their slots and false is returned.
bool om_vfs_overlay(om_vfs_s *vfs, const char *folder, om_vfs_conflict_fn conflict, void *arg)
{
    if (!vfs->slots[OM_VFS_DISC].root)
        return SDL_SetError("%s: no disc to overlay", folder);
    // Overlays fill from slot 0 and move up, so a used last slot means that all of them are taken.
    if (vfs->slots[OM_VFS_OVERLAYS - 1].root)
        return SDL_SetError("%s: more than %d overlays", folder, (int)OM_VFS_OVERLAYS);
    for (int i = OM_VFS_OVERLAYS - 1; i > 0; i--)
        vfs->slots[i] = vfs->slots[i - 1];
    // Slot 1 now owns the lists that slot 0 still points to. Without this, om_vfs_mount would
    // empty slot 0 and free them under the older overlay.
    SDL_zero(vfs->slots[0]);
    bool ok = om_vfs_mount(vfs, 0, folder);
    if (ok) {
        om_vfs_check_s *c = (om_vfs_check_s *)SDL_calloc(1, sizeof *c);
        if (!c)
            ok = SDL_SetError("out of memory");
        else {
            // Only the disc slot is copied, so archives are opened from the disc and members are
            // checked against its contents, not against another overlay's replacement.
            c->disc.slots[OM_VFS_DISC] = vfs->slots[OM_VFS_DISC];
            c->disc.known = vfs->known;
            const om_vfs_mount_s *m = &vfs->slots[0];
            for (uint32_t i = 0; i < m->count && ok; i++)
                ok = om_vfs_accept(vfs, c, &m->files[i]);
            om_dat_close(&c->dat);
            SDL_free(c);
        }
    }
    if (!ok) {
        om_vfs_empty(&vfs->slots[0]);
        for (int i = 0; i < OM_VFS_OVERLAYS - 1; i++)
            vfs->slots[i] = vfs->slots[i + 1];
        // After moving back, the last two slots share the same pointers; clearing the last one
        // keeps them from being freed twice.
        SDL_zero(vfs->slots[OM_VFS_OVERLAYS - 1]);
        return false;
    }
    // Told only once the whole overlay is accepted, so that a refused one
    // reports nothing but its refusal.
    if (conflict) {
        const om_vfs_mount_s *m = &vfs->slots[0];
        for (uint32_t i = 0; i < m->count; i++)
            for (int s = 1; s < OM_VFS_OVERLAYS; s++)
                if (vfs->slots[s].root && om_vfs_find(&vfs->slots[s], m->files[i].console)) {
                    conflict(arg, m->files[i].console);
                    // One report per file is enough, however many older overlays also have it.
                    break;
                }
    }
    return true;
}

// Calls fn for each overlay file whose console path starts with prefix, newest overlay first and
// by name within each. prefix must be in upper-case mapped form. With "KA.DAT/", the file
// KA.DAT/A.BIN is passed on as "A.BIN".
void om_vfs_overlay_each(const om_vfs_s *vfs, const char *prefix, om_vfs_each_fn fn, void *arg)
{
    size_t plen = strlen(prefix);
    for (int s = 0; s < OM_VFS_OVERLAYS; s++) {
        const om_vfs_mount_s *m = &vfs->slots[s];
        if (!m->root)
            continue;
        // The first entry not below the prefix in byte order.
        uint32_t lo = 0, hi = m->count;
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (strcmp(m->files[mid].console, prefix) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // In sorted order the names that share a prefix lie together, so the walk can stop at the
        // first one without it.
        for (uint32_t i = lo; i < m->count && !strncmp(m->files[i].console, prefix, plen); i++) {
            const om_vfs_entry_s *e = &m->files[i];
            bool shadowed = false;
            // A file that a newer overlay also has was already reported from there, so each
            // console path reaches fn at most once.
            for (int t = 0; t < s && !shadowed; t++)
                shadowed = vfs->slots[t].root && om_vfs_find(&vfs->slots[t], e->console);
            if (shadowed)
                continue;
            char *host = nullptr;
            if (SDL_asprintf(&host, "%s%s", m->root, e->real) < 0)
                continue;
            fn(arg, e->console + plen, host);
            // host lives only for the duration of the call; fn has to copy it to keep it.
            SDL_free(host);
        }
    }
}

// ---------------------------------------------------------------- files

static const char *const om_vfs_modes[] = {"rb", "wb", "ab"};

om_vfs_file_s *om_vfs_open(const om_vfs_s *vfs, const char *path, int mode)
{
    if (!vfs) {
        SDL_SetError("%s: no file system is mounted", path ? path : "(null)");
        return nullptr;
    }
    int device;
    char mapped[OM_VFS_PATH];
    if (!om_vfs_map(path, &device, mapped))
        return nullptr;
    if (mode < 0 || mode >= (int)SDL_arraysize(om_vfs_modes)) {
        SDL_SetError("%s: bad mode %d", path, mode);
        return nullptr;
    }
    // Refused before any host path is made, so no write can reach the mounted disc or overlay
    // files.
    if (mode != OM_VFS_READ && device == OM_VFS_CDROM) {
        SDL_SetError("%s: cdrom0: is read-only", path);
        return nullptr;
    }
    char *host = om_vfs_resolve_mapped(vfs, path, device, mapped);
    if (!host)
        return nullptr;
    // Writing creates the missing folders first. The path is cut at its last slash for the call
    // and then restored; a file directly under "/" needs no folder. SDL_CreateDirectory also
    // succeeds when the folder already exists.
    if (mode != OM_VFS_READ) {
        char *slash = strrchr(host, '/');
        if (slash && slash != host) {
            *slash = '\0';
            bool made = SDL_CreateDirectory(host);
            *slash = '/';
            if (!made) {
                SDL_free(host);
                return nullptr;
            }
        }
    }
    om_vfs_file_s *file = (om_vfs_file_s *)SDL_malloc(sizeof *file);
    if (!file) {
        SDL_SetError("out of memory");
        SDL_free(host);
        return nullptr;
    }
    file->io = SDL_IOFromFile(host, om_vfs_modes[mode]);
    SDL_free(host);
    if (!file->io) {
        SDL_free(file);
        return nullptr;
    }
    return file;
}

int64_t om_vfs_read(om_vfs_file_s *file, void *buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    size_t n = SDL_ReadIO(file->io, buffer, (size_t)count);
    // A short count alone is just the end of the file and is returned as it is; the stream status
    // tells that apart from a real error, which gives -1.
    if (n < (size_t)count && SDL_GetIOStatus(file->io) == SDL_IO_STATUS_ERROR)
        return -1;
    return (int64_t)n;
}

int64_t om_vfs_write(om_vfs_file_s *file, const void *buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    size_t n = SDL_WriteIO(file->io, buffer, (size_t)count);
    // A partial write counts as a failure, even though some bytes may have been written and the
    // position moved.
    return n == (size_t)count ? count : -1;
}

// Indexed by the caller's origin: 0 from the start, 1 from the current position, 2 from the end.
static const SDL_IOWhence om_vfs_origins[] = {SDL_IO_SEEK_SET, SDL_IO_SEEK_CUR, SDL_IO_SEEK_END};

int64_t om_vfs_seek(om_vfs_file_s *file, int64_t offset, int origin)
{
    if (origin < 0 || origin >= (int)SDL_arraysize(om_vfs_origins)) {
        SDL_SetError("bad seek origin %d", origin);
        return -1;
    }
    return SDL_SeekIO(file->io, offset, om_vfs_origins[origin]);
}

int64_t om_vfs_size(om_vfs_file_s *file)
{
    return SDL_GetIOSize(file->io);
}

void om_vfs_close(om_vfs_file_s *file)
{
    if (!file)
        return;
    SDL_CloseIO(file->io);
    SDL_free(file);
}
