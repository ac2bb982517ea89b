// DAT archives: header and directory checks, the name tree's search and
// walk, and member reads.
#include "port/data/om_dat.h"

#include <string.h>

// Opening an archive goes in two stages: om_dat_open reads the header and the raw directory, and
// om_dat_parse checks that directory and copies it into the handle's own tables of entries, nodes
// and names. Lookups and listings then work on those tables alone, while om_dat_read and
// om_dat_load go back to the file. Both om_dat_find and the listing callback give out file
// indices, which the read calls take. Parsing proves that links and names are in range, so the
// later code follows them unchecked; it does not prove that the links are free of loops, so each
// search keeps its own visited bits.
static uint32_t om_dat_u32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static int16_t om_dat_i16(const uint8_t *p)
{
    return (int16_t)(uint16_t)((uint16_t)p[0] | (uint16_t)p[1] << 8);
}

// The pointers are cleared as well as freed, so a second call does nothing. The file and the
// archive size are left alone.
void om_dat_free(om_dat_s *dat)
{
    SDL_free(dat->files);
    SDL_free(dat->nodes);
    SDL_free(dat->names);
    dat->files = nullptr;
    dat->nodes = nullptr;
    dat->names = nullptr;
    dat->file_count = dat->node_count = dat->names_size = 0;
}

// The directory's shape, in the order its parts follow one another; each
// step only reads what the steps before it proved to be there.
bool om_dat_parse(om_dat_s *dat, const uint8_t *dir, uint64_t size, int64_t archive_size)
{
    // Old tables are freed first, so the handle must be zeroed or hold the result of an earlier
    // parse.
    om_dat_free(dat);
    dat->size = 0;
    if (size < 8 || (int32_t)om_dat_u32(dir) != OM_DAT_MAGIC)
        return SDL_SetError("bad directory magic");
    uint64_t n = om_dat_u32(dir + 4);
    // The sums are done in 64 bits, so a huge count cannot wrap past the checks. With n = 2 the
    // node count is at 8 + 32 = 40; with m = 3 the nodes start at 44, the name size is at 44 + 24
    // = 68 and the names start at 72.
    uint64_t at = 8 + 16 * n;
    if (at > size)
        return SDL_SetError("file table overruns the directory");
    if (at + 4 > size)
        return SDL_SetError("directory ends before the node table");
    uint64_t m = om_dat_u32(dir + at);
    uint64_t nodes_at = at + 4;
    if (m < OM_DAT_MIN_NODES || m > OM_DAT_MAX_NODES || nodes_at + 8 * m > size)
        return SDL_SetError("bad node table (%u nodes)", (unsigned)m);
    uint64_t names_at = nodes_at + 8 * m;
    if (names_at + 4 > size)
        return SDL_SetError("directory ends before the names");
    uint64_t s = om_dat_u32(dir + names_at);
    uint64_t left = size - names_at - 4;
    // The names must fill the directory to its last byte; trailing bytes are refused as well as
    // missing ones.
    if (s != left)
        return SDL_SetError("names are %u bytes, the directory has %llu left", (unsigned)s, (unsigned long long)left);

    dat->names = (char *)SDL_malloc(s + 1);
    // An archive without files still gets a one-byte block, so a null pointer here means only that
    // memory ran out.
    dat->files = (om_dat_entry_s *)SDL_malloc(n ? n * sizeof(om_dat_entry_s) : 1);
    dat->nodes = (om_dat_node_s *)SDL_calloc(m, sizeof(om_dat_node_s));
    if (!dat->names || !dat->files || !dat->nodes) {
        om_dat_free(dat);
        return SDL_SetError("out of memory");
    }
    memcpy(dat->names, dir + names_at + 4, s);
    dat->names[s] = '\0';
    dat->names_size = (uint32_t)s;
    dat->file_count = (uint32_t)n;
    dat->node_count = (uint32_t)m;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *e = dir + 8 + 16 * (uint64_t)i;
        om_dat_entry_s *f = &dat->files[i];
        f->offset = om_dat_u32(e);
        f->size = om_dat_u32(e + 4);
        f->unpacked_size = om_dat_u32(e + 8);
        f->flags = om_dat_u32(e + 12);
        // Members may not overlap the 8-byte header. The end is summed as a signed 64-bit number,
        // so offset plus size cannot wrap.
        if (f->offset < 8 || (int64_t)f->offset + f->size > archive_size) {
            om_dat_free(dat);
            return SDL_SetError("entry %u lies outside the archive", i);
        }
        if (!(f->flags & OM_DAT_PACKED) && f->unpacked_size != f->size) {
            // The entry lies in the table about to be freed, so the numbers for the message are
            // copied out first.
            unsigned unpacked = f->unpacked_size, stored = f->size;
            om_dat_free(dat);
            return SDL_SetError("entry %u is stored but unpacked_size %u != size %u", i, unpacked, stored);
        }
    }
    // Node 0 is skipped and stays zeroed: a sibling link of 0 means the end of a level, so no link
    // can lead to it.
    for (uint32_t i = 1; i < m; i++) {
        const uint8_t *p = dir + nodes_at + 8 * (uint64_t)i;
        int16_t child = om_dat_i16(p), sibling = om_dat_i16(p + 2);
        uint32_t name = om_dat_u32(p + 4);
        // A folder's child must be a node, a member's must be a file entry. A child of -3 needs at
        // least four files, and 0 is file 0, so a member node is refused when there are no files.
        bool links = child <= 0 ? (uint64_t)-child < n : (uint64_t)child < m;
        if (!links || sibling < 0 || (uint64_t)sibling >= m) {
            om_dat_free(dat);
            return SDL_SetError("node %u links out of range", i);
        }
        // The search covers only the s bytes of the directory, not the NUL added after them, so a
        // last name without its own terminator is refused.
        if (name >= s || !memchr(dat->names + name, '\0', s - name)) {
            om_dat_free(dat);
            return SDL_SetError("node %u name out of range", i);
        }
        dat->nodes[i].child = child;
        dat->nodes[i].sibling = sibling;
        dat->nodes[i].name = dat->names + name;
    }
    dat->size = archive_size; // a failed parse leaves the handle cleared
    return true;
}

void om_dat_close(om_dat_s *dat)
{
    om_vfs_close(dat->file);
    om_dat_free(dat);
    SDL_zerop(dat);
}

bool om_dat_open(om_dat_s *dat, const om_vfs_s *vfs, const char *path)
{
    // The handle is overwritten without being freed, so an open archive must be closed before its
    // handle is used again. Each failure below leaves it zeroed.
    SDL_zerop(dat);
    int device;
    char mapped[OM_VFS_PATH];
    if (!om_vfs_map(path, &device, mapped))
        return false;
    // The mapped path serves only this check of the last component; the file is opened by the
    // original path.
    const char *last = strrchr(mapped, '/');
    if (!strcmp(last ? last + 1 : mapped, "DUMMY.DAT"))
        return SDL_SetError("%s is disc padding, not an archive", path);
    om_vfs_file_s *file = om_vfs_open(vfs, path, OM_VFS_READ);
    if (!file)
        return false;
    int64_t size = om_vfs_size(file);
    uint8_t head[sizeof(om_dat_header_s)];
    if (size < (int64_t)sizeof head || om_vfs_read(file, head, sizeof head) != (int64_t)sizeof head) {
        om_vfs_close(file);
        return SDL_SetError("%s is too small for an archive", path);
    }
    uint32_t offset = om_dat_u32(head), dir_size = om_dat_u32(head + 4);
    // A directory size of 0 passes here and is refused by om_dat_parse, which needs at least 8
    // bytes.
    if (offset < 8 || offset > size || (int64_t)offset + dir_size > size || dir_size > OM_DAT_MAX_DIR) {
        om_vfs_close(file);
        return SDL_SetError("%s: directory (offset %u, size %u) runs past the file (%lld bytes)", path, offset,
                            dir_size, (long long)size);
    }
    uint8_t *dir = (uint8_t *)SDL_malloc(dir_size ? dir_size : 1);
    if (!dir) {
        om_vfs_close(file);
        return SDL_SetError("out of memory");
    }
    if (om_vfs_seek(file, offset, 0) != offset || om_vfs_read(file, dir, dir_size) != (int64_t)dir_size) {
        SDL_free(dir);
        om_vfs_close(file);
        return SDL_SetError("%s: read error", path);
    }
    bool ok = om_dat_parse(dat, dir, dir_size, size);
    // The parser keeps no pointer into this buffer, so it can go whether or not the parse
    // succeeded.
    SDL_free(dir);
    if (!ok) {
        char reason[256];
        // The reason is copied because SDL_SetError writes the same error text it would be reading
        // from, and closing the file may replace it.
        SDL_strlcpy(reason, SDL_GetError(), sizeof reason);
        om_vfs_close(file);
        SDL_zerop(dat);
        return SDL_SetError("%s: %s", path, reason);
    }
    // From here the handle owns the file, and om_dat_close closes it.
    dat->file = file;
    return true;
}

// Compares a whole node name with len characters of a path, ignoring ASCII case. The part need not
// end in a NUL; the last test refuses longer names, so "DATA" does not match "DATA2".
static bool om_dat_name_is(const char *name, const char *part, size_t len)
{
    for (size_t i = 0; i < len; i++) {
        unsigned char a = (unsigned char)name[i], b = (unsigned char)part[i];
        if (a == '\0')
            return false;
        if (a >= 'a' && a <= 'z')
            a = (unsigned char)(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = (unsigned char)(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return name[len] == '\0';
}

// Follows the components down the tree. A damaged tree may link a node back
// to one already seen: the visited bits end the search there instead of
// going round for ever.
int om_dat_find(const om_dat_s *dat, const char *path)
{
    if (dat->node_count < OM_DAT_MIN_NODES || !path)
        return -1;
    uint8_t visited[OM_DAT_MAX_NODES / 8];
    // One bit per node, and only the bytes in use are cleared: 9 nodes take 2 bytes.
    memset(visited, 0, (dat->node_count + 7) / 8);
    uint32_t node = 1;
    const char *part = path;
    for (;;) {
        if (visited[node / 8] & (1u << (node % 8)))
            return -1;
        visited[node / 8] |= (uint8_t)(1u << (node % 8));
        const char *end = strchr(part, '\\');
        size_t len = end ? (size_t)(end - part) : strlen(part);
        const om_dat_node_s *nd = &dat->nodes[node];
        // For "A\B", node 1 named "A" with child 3 leads to node 3; if that is "X" with sibling 4,
        // node 4 is tried, and "B" with child -7 there gives 7. The first match in a level is
        // final: a later node of the same name is not tried.
        if (om_dat_name_is(nd->name, part, len)) {
            // A path that ends at a folder finds nothing, and neither does one that goes on below
            // a member.
            if (!end)
                return nd->child <= 0 ? -nd->child : -1;
            if (nd->child <= 0)
                return -1;
            node = (uint32_t)nd->child;
            part = end + 1;
        } else {
            if (nd->sibling == 0)
                return -1;
            node = (uint32_t)nd->sibling;
        }
    }
}

// State shared by all levels of one listing: a single path buffer, extended and cut back, and a
// single set of visited bits.
typedef struct om_dat_walk_s {
    const om_dat_s *dat;
    om_dat_list_fn fn;
    void *arg;
    uint8_t visited[OM_DAT_MAX_NODES / 8];
    char path[OM_DAT_PATH + 1];
} om_dat_walk_s;

// Loops over the siblings of a level and calls itself for folders. The first len characters of the
// path are the parent's and are kept; what follows is rewritten for each node.
static bool om_dat_walk(om_dat_walk_s *w, uint32_t node, int depth, size_t len)
{
    if (depth > OM_DAT_MAX_DEPTH)
        return SDL_SetError(".DAT tree is too deep");
    for (; node != 0; node = (uint32_t)w->dat->nodes[node].sibling) {
        // A node seen before ends this level without an error, so a looping tree still gives a
        // finished listing.
        if (w->visited[node / 8] & (1u << (node % 8)))
            return true;
        w->visited[node / 8] |= (uint8_t)(1u << (node % 8));
        const om_dat_node_s *nd = &w->dat->nodes[node];
        size_t name = strlen(nd->name);
        // The top level has no separator. Below "DATA" (len 4) a name starts at 5, so "A.BIN"
        // makes a path of 10 characters.
        size_t at = len ? len + 1 : 0;
        if (at + name >= OM_DAT_PATH)
            return SDL_SetError(".DAT path too long");
        if (len)
            w->path[len] = '\\';
        memcpy(w->path + at, nd->name, name + 1);
        // The callback gets the shared path buffer, which the next node overwrites; a path to be
        // kept must be copied.
        if (nd->child <= 0)
            w->fn(w->arg, -nd->child, w->path);
        else if (!om_dat_walk(w, (uint32_t)nd->child, depth + 1, at + name))
            return false;
        w->path[len] = '\0';
    }
    return true;
}

bool om_dat_list(const om_dat_s *dat, om_dat_list_fn fn, void *arg)
{
    if (dat->node_count < OM_DAT_MIN_NODES)
        return SDL_SetError(".DAT tree is empty");
    om_dat_walk_s *w = (om_dat_walk_s *)SDL_calloc(1, sizeof *w);
    if (!w)
        return SDL_SetError("out of memory");
    w->dat = dat;
    w->fn = fn;
    w->arg = arg;
    // The top level starts at node 1. The callback may already have run for some members when this
    // returns false.
    bool ok = om_dat_walk(w, 1, 1, 0);
    SDL_free(w);
    return ok;
}

// Reads the bytes as they are stored, with offset counted from the member's start; nothing is
// unpacked here.
bool om_dat_read(om_dat_s *dat, int index, uint32_t offset, void *dst, uint64_t length)
{
    if (!dat->file || index < 0 || (uint32_t)index >= dat->file_count)
        return SDL_SetError("no .DAT entry %d", index);
    const om_dat_entry_s *f = &dat->files[index];
    if ((uint64_t)offset + length > f->size)
        return SDL_SetError("read of %llu bytes at %u runs past .DAT entry %d (%u bytes)",
                            (unsigned long long)length, offset, index, f->size);
    int64_t at = (int64_t)f->offset + offset;
    // Every read seeks first, so it does not depend on where the last one ended, but it does move
    // the position of the shared file.
    if (om_vfs_seek(dat->file, at, 0) != at || om_vfs_read(dat->file, dst, (int64_t)length) != (int64_t)length)
        return SDL_SetError("read error in .DAT entry %d", index);
    return true;
}

// Returns a member's stored bytes in a new buffer, which the caller frees with SDL_free. A packed
// member comes back still packed.
void *om_dat_load(om_dat_s *dat, int index)
{
    if (!dat->file || index < 0 || (uint32_t)index >= dat->file_count) {
        SDL_SetError("no .DAT entry %d", index);
        return nullptr;
    }
    uint32_t size = dat->files[index].size;
    // An empty member gives a one-byte buffer, so null always means failure.
    void *buf = SDL_malloc(size ? size : 1);
    if (!buf) {
        SDL_SetError("out of memory");
        return nullptr;
    }
    if (!om_dat_read(dat, index, 0, buf, size)) {
        SDL_free(buf);
        return nullptr;
    }
    return buf;
}
