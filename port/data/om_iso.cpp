// ISO 9660 index: the subset a console game disc uses, and nothing more.
#include "port/data/om_iso.h"

#include <stdlib.h>
#include <string.h>

// Flattens a disc's directory tree into one table of files sorted by path, which then answers
// lookups and byte-range reads. om_iso_index checks the volume descriptor and starts a recursive
// walk; each step reads one folder whole, parses it into a temporary child list, descends into
// subfolders and appends plain files to the table. Sorting waits until the walk ends, and the
// binary search in om_iso_find depends on that order. Names are folded to upper case and cut at
// ';' both when indexed and when looked up, so the two sides match.
static uint32_t om_iso_le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

typedef struct om_iso_child_s {
    // The length check in om_iso_children caps a name at 255 - 33 = 222 bytes, so the name and its
    // terminator fit.
    char name[256];
    uint32_t extent;
    uint32_t size;
    bool folder;
} om_iso_child_s;

// Shared by all levels of one walk; it lives on om_iso_index's stack, which frees folders whether
// the walk succeeds or not.
typedef struct om_iso_walk_s {
    om_iso_index_s *index;
    om_disc_s *disc;
    uint32_t *folders; // extents of the folders walked so far (owned)
    size_t folder_count, folder_capacity;
} om_iso_walk_s;

// A folder's extent may be walked once: two records naming one folder (or a
// folder naming an ancestor) would make the walk repeat whole subtrees, and
// a damaged image could then grow the index without bound.
static bool om_iso_first_visit(om_iso_walk_s *w, uint32_t extent, const char *dir)
{
    for (size_t i = 0; i < w->folder_count; i++) {
        if (w->folders[i] == extent)
            return SDL_SetError("directory %s is recorded twice: a damaged image", dir);
    }
    if (w->folder_count == w->folder_capacity) {
        size_t cap = w->folder_capacity ? w->folder_capacity * 2 : 64;
        uint32_t *f = (uint32_t *)SDL_realloc(w->folders, cap * sizeof *f);
        if (!f)
            return SDL_OutOfMemory(), false;
        // Stored only after the realloc succeeded: on failure w still owns the old block and
        // om_iso_index can free it.
        w->folders = f;
        w->folder_capacity = cap;
    }
    w->folders[w->folder_count++] = extent;
    return true;
}

// The root's prefix is the empty string, which would leave a hole in the error texts.
static const char *om_iso_dir_name(const char *prefix) { return *prefix ? prefix : "/"; }

static bool om_iso_append(om_iso_index_s *index, const char *path, uint32_t sector, uint32_t size)
{
    if (index->count == index->capacity) {
        size_t cap = index->capacity ? index->capacity * 2 : 256;
        om_iso_entry_s *e = (om_iso_entry_s *)SDL_realloc(index->entries, cap * sizeof *e);
        if (!e)
            return SDL_OutOfMemory(), false;
        index->entries = e;
        index->capacity = cap;
    }
    // The path is copied before count goes up, so a failed copy leaves no half-filled entry for
    // om_iso_free to trip over.
    char *copy = SDL_strdup(path);
    if (!copy)
        return SDL_OutOfMemory(), false;
    index->entries[index->count++] = {copy, sector, size};
    return true;
}

// Parses the records of one directory into its children, in record order.
static bool om_iso_children(const uint8_t *data, uint32_t length, const char *prefix, om_iso_child_s **out,
                            size_t *out_count)
{
    const char *dir = om_iso_dir_name(prefix);
    om_iso_child_s *kids = nullptr;
    size_t count = 0, cap = 0;
    uint32_t pos = 0;
    bool ok = true;
    while (ok && pos < length) {
        uint32_t len = data[pos + OM_ISO_REC_LEN];
        if (len == 0) {
            // The rest of the sector is padding: records never cross a sector.
            pos = (pos / OM_DISC_SECTOR + 1) * OM_DISC_SECTOR;
            continue;
        }
        const uint8_t *rec = data + pos;
        // 33 fixed bytes precede the name, so a 12-byte name needs a record of at least 45. The
        // tests run in this order so that the name length is read only from a record known to lie
        // inside the directory; pos < length keeps the subtraction from wrapping.
        if (len <= 33 || len > length - pos || len < 33u + rec[OM_ISO_REC_NAME_LEN]) {
            ok = SDL_SetError("bad directory record in %s", dir);
            break;
        }
        pos += len;
        uint32_t name_len = rec[OM_ISO_REC_NAME_LEN];
        const uint8_t *name = rec + OM_ISO_REC_NAME;
        // The one-byte names 0 and 1 are the folder itself and its parent. Walking into them would
        // fail in om_iso_first_visit as a repeated folder.
        if (name_len == 1 && (name[0] == 0 || name[0] == 1))
            continue;
        if (name_len == 0) {
            ok = SDL_SetError("bad file name in %s", dir);
            break;
        }
        om_iso_child_s kid = {};
        uint32_t n = 0;
        // A name that starts with ';' would be cut down to nothing.
        bool bad = name[0] == ';';
        for (; n < name_len && name[n] != ';'; n++) {
            uint8_t c = name[n];
            // A separator or a drive part would let a name reach outside the
            // folder that the disc is copied into.
            if (c == 0 || c == '/' || c == '\\' || c == ':')
                bad = true;
            // Folds ASCII letters only, whatever the locale: "file.bin;1" is stored as "FILE.BIN".
            kid.name[n] = (char)(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        kid.name[n] = 0;
        if (bad || !strcmp(kid.name, ".") || !strcmp(kid.name, "..")) {
            ok = SDL_SetError("bad file name in %s", dir);
            break;
        }
        uint8_t flags = rec[OM_ISO_REC_FLAGS];
        // An index entry holds a single start sector and size, so a file split over several
        // extents can't be described.
        if (flags & OM_ISO_FLAG_MULTI) {
            ok = SDL_SetError("%s in %s is a multi-extent file: not supported", kid.name, dir);
            break;
        }
        if (rec[OM_ISO_REC_UNIT] != 0 || rec[OM_ISO_REC_GAP] != 0) {
            ok = SDL_SetError("%s in %s is interleaved: not supported", kid.name, dir);
            break;
        }
        // Compares the folded and cut names, so "A.BIN;1" and "a.bin;2" clash, as do a file and a
        // folder of one name. This keeps each path in the index unique.
        for (size_t i = 0; i < count; i++) {
            if (!strcmp(kids[i].name, kid.name)) {
                ok = SDL_SetError("duplicate name %s in %s", kid.name, dir);
                break;
            }
        }
        if (!ok)
            break;
        kid.extent = om_iso_le32(rec + OM_ISO_REC_EXTENT);
        kid.size = om_iso_le32(rec + OM_ISO_REC_SIZE);
        kid.folder = (flags & OM_ISO_FLAG_DIR) != 0;
        if (count == cap) {
            size_t ncap = cap ? cap * 2 : 32;
            om_iso_child_s *k = (om_iso_child_s *)SDL_realloc(kids, ncap * sizeof *k);
            if (!k) {
                SDL_OutOfMemory();
                ok = false;
                break;
            }
            kids = k;
            cap = ncap;
        }
        kids[count++] = kid;
    }
    if (!ok) {
        SDL_free(kids);
        return false;
    }
    *out = kids;
    *out_count = count;
    return true;
}

// Walks one folder and, depth first, those below it. prefix is empty for the root and otherwise
// ends in '/', so a child's path is plain concatenation.
static bool om_iso_walk(om_iso_walk_s *w, const char *prefix, int depth, uint32_t extent, uint32_t length)
{
    const char *dir = om_iso_dir_name(prefix);
    if (depth > OM_ISO_MAX_DEPTH)
        return SDL_SetError("directories nested too deep at %s", dir);
    // A folder recorded with size zero is still read as one sector.
    if (length == 0)
        length = OM_DISC_SECTOR;
    if (length > OM_ISO_MAX_DIR)
        return SDL_SetError("directory %s is too large", dir);
    if (!om_iso_first_visit(w, extent, dir))
        return false;
    // Rounds up to whole sectors: with 2048-byte sectors, 2049 bytes take 2. The parser still gets
    // the byte length and stops there.
    uint32_t sectors = (length + OM_DISC_SECTOR - 1) / OM_DISC_SECTOR;
    uint8_t *data = (uint8_t *)SDL_malloc((size_t)sectors * OM_DISC_SECTOR);
    if (!data)
        return SDL_OutOfMemory(), false;
    if (!om_disc_read(w->disc, extent, sectors, data)) {
        SDL_free(data);
        return false;
    }
    om_iso_child_s *kids = nullptr;
    size_t count = 0;
    bool ok = om_iso_children(data, length, prefix, &kids, &count);
    // Released before the recursion, so only the child lists pile up with depth.
    SDL_free(data);
    uint32_t sector_count = w->disc->sector_count;
    for (size_t i = 0; ok && i < count; i++) {
        const om_iso_child_s &k = kids[i];
        // Room for OM_ISO_MAX_PATH characters, a folder's trailing '/' included, and the
        // terminator.
        char path[OM_ISO_MAX_PATH + 2];
        size_t plen = strlen(prefix), nlen = strlen(k.name);
        if (plen + nlen + (k.folder ? 1 : 0) > OM_ISO_MAX_PATH) {
            ok = SDL_SetError("path too long in %s", dir);
            break;
        }
        memcpy(path, prefix, plen);
        memcpy(path + plen, k.name, nlen);
        path[plen + nlen] = 0;
        if (k.folder) {
            path[plen + nlen] = '/';
            path[plen + nlen + 1] = 0;
            ok = om_iso_walk(w, path, depth + 1, k.extent, k.size);
            continue;
        }
        // Checks the last sector used: extent 100 with 4096 bytes ends in sector 100 + 4095 / 2048
        // = 101, which must be below sector_count. The sum is 64-bit so it can't wrap, and empty
        // files skip the test because they occupy no sector.
        if (k.size != 0 && (k.extent > sector_count || (uint64_t)k.extent + (k.size - 1) / OM_DISC_SECTOR >= sector_count)) {
            ok = SDL_SetError("%s lies past the end of the image: truncated dump?", path);
            break;
        }
        ok = om_iso_append(w->index, path, k.extent, k.size);
    }
    SDL_free(kids);
    return ok;
}

static int om_iso_compare(const void *a, const void *b)
{
    return strcmp(((const om_iso_entry_s *)a)->path, ((const om_iso_entry_s *)b)->path);
}

// Overwrites the index without freeing it, so it must not hold entries from an earlier call. On
// success the caller releases it with om_iso_free; on failure it is left empty.
bool om_iso_index(om_iso_index_s *index, om_disc_s *disc)
{
    SDL_zerop(index);
    uint8_t pvd[OM_DISC_SECTOR];
    if (!om_disc_read(disc, OM_DISC_PVD_SECTOR, 1, pvd))
        return false;
    if (pvd[OM_ISO_PVD_TYPE] != 1 || memcmp(pvd + OM_ISO_PVD_ID, "CD001", 5) != 0)
        return SDL_SetError("not an ISO9660 image");
    uint32_t block = (uint32_t)pvd[OM_ISO_PVD_BLOCK] | (uint32_t)pvd[OM_ISO_PVD_BLOCK + 1] << 8;
    // Extents count logical blocks but are used directly as sector numbers, which holds only when
    // the two sizes are equal.
    if (block != OM_DISC_SECTOR)
        return SDL_SetError("logical block size %u is not supported", block);
    const uint8_t *root = pvd + OM_ISO_PVD_ROOT;
    om_iso_walk_s w = {index, disc, nullptr, 0, 0};
    bool ok = om_iso_walk(&w, "", 0, om_iso_le32(root + OM_ISO_REC_EXTENT), om_iso_le32(root + OM_ISO_REC_SIZE));
    SDL_free(w.folders);
    if (!ok) {
        om_iso_free(index);
        return false;
    }
    if (index->count)
        qsort(index->entries, index->count, sizeof *index->entries, om_iso_compare);
    return true;
}

// Returns a pointer into the table, valid until om_iso_free, or null when the path is absent.
// "\data\a.bin;1" is looked up as "DATA/A.BIN".
const om_iso_entry_s *om_iso_find(const om_iso_index_s *index, const char *path)
{
    while (*path == '/' || *path == '\\')
        path++;
    char key[OM_ISO_MAX_PATH + 1];
    size_t n = 0;
    for (; path[n] && path[n] != ';'; n++) {
        // The index holds no path longer than this, and the test also keeps key from overflowing.
        if (n >= OM_ISO_MAX_PATH)
            return nullptr;
        char c = path[n];
        key[n] = c == '\\' ? '/' : (c >= 'a' && c <= 'z' ? (char)(c - 32) : c);
    }
    key[n] = 0;
    size_t lo = 0, hi = index->count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        int c = strcmp(index->entries[mid].path, key);
        if (c == 0)
            return &index->entries[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

bool om_iso_read(om_disc_s *disc, const om_iso_entry_s *entry, uint64_t offset, void *dst, size_t length)
{
    // Subtracting after the first test avoids the overflow that offset + length could hit. A zero
    // length passes and reads nothing.
    if (offset > entry->size || entry->size - offset < length)
        return SDL_SetError("read past the end of %s", entry->path);
    uint8_t *out = (uint8_t *)dst;
    uint64_t pos = offset;
    while (length > 0) {
        uint32_t sector = entry->sector + (uint32_t)(pos / OM_DISC_SECTOR);
        uint32_t within = (uint32_t)(pos % OM_DISC_SECTOR);
        // Partial sectors go through a bounce buffer, and whole ones straight into dst. With
        // 2048-byte sectors, offset 2000 and length 5000 give 48 bytes bounced, 2 sectors read
        // directly and a last 856 bytes bounced.
        if (within != 0 || length < OM_DISC_SECTOR) {
            uint8_t bounce[OM_DISC_SECTOR];
            if (!om_disc_read(disc, sector, 1, bounce))
                return false;
            size_t n = OM_DISC_SECTOR - within;
            if (n > length)
                n = length;
            memcpy(out, bounce + within, n);
            out += n;
            pos += n;
            length -= n;
        } else {
            uint32_t whole = (uint32_t)(length / OM_DISC_SECTOR);
            if (!om_disc_read(disc, sector, whole, out))
                return false;
            size_t n = (size_t)whole * OM_DISC_SECTOR;
            out += n;
            pos += n;
            length -= n;
        }
    }
    return true;
}

void om_iso_free(om_iso_index_s *index)
{
    for (size_t i = 0; i < index->count; i++)
        SDL_free(index->entries[i].path);
    SDL_free(index->entries);
    // Clearing the index makes a second call harmless.
    SDL_zerop(index);
}
