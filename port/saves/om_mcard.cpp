// Memory-card images. Every number read from the image is checked against
// the card's geometry before it is used as an offset, so a damaged image
// gives a message, never a read outside the buffer. The layouts are the
// console's, little-endian like this host.
#include "port/saves/om_mcard.h"

#include <string.h>
#include <time.h>

#include <vector>

#include "port/host/sdl3/om_sdl3.h"

static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "card layouts are read in place as little-endian");

bool om_ps2card_is_card(const void *bytes, size_t size)
{
    return bytes && size >= OM_CARD_MIN_SIZE && !memcmp(bytes, OM_CARD_MAGIC, sizeof OM_CARD_MAGIC - 1);
}

static uint8_t *om_card_page(const om_card_s *card, uint64_t page)
{
    return card->image + page * card->stride;
}

// Word `index` of a cluster holding 32-bit entries (indirect or FAT), and
// the page it lies in.
static uint8_t *om_card_word(const om_card_s *card, uint32_t cluster, uint32_t index, uint64_t *page)
{
    uint32_t offset = index * 4;
    *page = (uint64_t)cluster * card->pages_per_cluster + offset / card->page_length;
    return om_card_page(card, *page) + offset % card->page_length;
}

// Reads the FAT's cluster numbers through the indirect FAT for every
// allocatable cluster the writer may use. Each indirect and FAT cluster must
// lie after the superblock's cluster and before the allocatable ones, and
// none may serve twice: a FAT cluster on the superblock would let FAT writes
// unformat the card, one on an indirect cluster would change the map under
// later lookups, one among the allocatable clusters would mix FAT and file
// data. Checked once here, so lookups only index the list.
static bool om_card_load_fat(om_card_s *card)
{
    uint32_t per = card->cluster_bytes / 4;
    uint64_t count = ((uint64_t)card->usable + per - 1) / per;
    count = SDL_min(count, (uint64_t)OM_CARD_INDIRECT * per);
    card->fat = (uint32_t *)SDL_malloc((size_t)SDL_max(count, 1) * 4);
    if (!card->fat)
        return SDL_OutOfMemory();
    std::vector<bool> taken(card->alloc_offset);
    auto claim = [&](uint32_t cluster) {
        if (cluster == 0 || cluster >= card->alloc_offset || taken[cluster])
            return false;
        taken[cluster] = true;
        return true;
    };
    for (uint32_t k = 0; k < count; k++) {
        uint32_t ind = card->indirect[k / per];
        if (k % per == 0 && !claim(ind))
            return SDL_SetError("a PS2 memory card FAT entry outside the card");
        uint64_t page;
        memcpy(&card->fat[k], om_card_word(card, ind, k % per, &page), 4);
        if (!claim(card->fat[k]))
            return SDL_SetError("a PS2 memory card FAT entry outside the card");
    }
    card->fat_count = (uint32_t)count;
    return true;
}

bool om_card_open(om_card_s *card, uint8_t *image, size_t size)
{
    *card = {};
    if (!om_ps2card_is_card(image, size))
        return SDL_SetError("not a formatted PS2 memory card");
    om_card_super_s sb;
    memcpy(&sb, image, sizeof sb);
    if (sb.page_length % 128 || sb.page_length < 512 || sb.page_length > 4096 || sb.pages_per_cluster < 1 ||
        sb.pages_per_cluster > 16 || sb.clusters_per_card < 1 || sb.clusters_per_card > 1048576 ||
        sb.alloc_offset >= sb.clusters_per_card)
        return SDL_SetError("a PS2 memory card superblock with an unknown geometry");
    card->image = image;
    card->size = size;
    card->page_length = sb.page_length;
    card->pages_per_cluster = sb.pages_per_cluster;
    card->cluster_bytes = sb.page_length * sb.pages_per_cluster;
    card->clusters = sb.clusters_per_card;
    card->alloc_offset = sb.alloc_offset;
    card->usable = SDL_min(sb.alloc_end, sb.clusters_per_card - sb.alloc_offset);
    card->root = sb.root_cluster;
    memcpy(card->indirect, sb.indirect, sizeof card->indirect);
    card->flags = sb.card_flags;
    uint64_t pages = (uint64_t)sb.pages_per_cluster * sb.clusters_per_card;
    if (size == pages * (sb.page_length + sb.page_length / 32)) {
        card->spare = true;
        card->stride = sb.page_length + sb.page_length / 32;
    } else if (size == pages * sb.page_length) {
        card->stride = sb.page_length;
    } else {
        *card = {};
        return SDL_SetError("a PS2 memory card image of %u bytes, but its superblock has %u pages of %u bytes",
                            (unsigned)size, (unsigned)pages, (unsigned)sb.page_length);
    }
    card->work = (uint8_t *)SDL_malloc(card->cluster_bytes);
    if (!card->work) {
        *card = {};
        return SDL_OutOfMemory();
    }
    if (!om_card_load_fat(card)) {
        om_card_close(card);
        return false;
    }
    return true;
}

void om_card_close(om_card_s *card)
{
    SDL_free(card->work);
    SDL_free(card->fat);
    SDL_free(card->taken);
    *card = {};
}

// The FAT entry of allocatable cluster n, or null (error set) when the card
// has no FAT for it; the page holding it in *page.
static uint8_t *om_card_fat(const om_card_s *card, uint32_t n, uint64_t *page)
{
    uint32_t per = card->cluster_bytes / 4;
    if (n / per >= card->fat_count) {
        SDL_SetError("a PS2 memory card FAT entry outside the card");
        return nullptr;
    }
    return om_card_word(card, card->fat[n / per], n % per, page);
}

static bool om_card_fat_get(const om_card_s *card, uint32_t n, uint32_t *value)
{
    uint64_t page;
    uint8_t *p = om_card_fat(card, n, &page);
    if (p)
        memcpy(value, p, 4);
    return p != nullptr;
}

static bool om_card_fat_set(om_card_s *card, uint32_t n, uint32_t value)
{
    uint64_t page;
    uint8_t *p = om_card_fat(card, n, &page);
    if (!p)
        return false;
    memcpy(p, &value, 4);
    om_card_page_written(card, (uint32_t)page);
    return true;
}

uint8_t *om_card_read(om_card_s *card, uint32_t first, size_t count)
{
    uint8_t *out = (uint8_t *)SDL_malloc(count ? count : 1);
    if (!out) {
        SDL_OutOfMemory();
        return nullptr;
    }
    uint32_t n = first;
    size_t got = 0;
    for (uint32_t steps = 0; got < count; steps++) {
        const char *error = nullptr;
        if (steps >= card->clusters)
            error = "a PS2 memory card cluster chain that loops";
        else if ((uint64_t)n + card->alloc_offset >= card->clusters)
            error = "a PS2 memory card cluster outside the card";
        if (error) {
            SDL_free(out);
            SDL_SetError("%s", error);
            return nullptr;
        }
        uint64_t page = (uint64_t)(n + card->alloc_offset) * card->pages_per_cluster;
        for (uint32_t i = 0; i < card->pages_per_cluster && got < count; i++) {
            size_t take = SDL_min((size_t)card->page_length, count - got);
            memcpy(out + got, om_card_page(card, page + i), take);
            got += take;
        }
        if (got >= count)
            break;
        uint32_t next;
        if (!om_card_fat_get(card, n, &next)) {
            SDL_free(out);
            return nullptr;
        }
        if (next == OM_CARD_LAST || !(next & OM_CARD_IN_USE)) {
            SDL_free(out);
            SDL_SetError("a PS2 memory card file shorter than its size");
            return nullptr;
        }
        n = next & ~OM_CARD_IN_USE;
    }
    return out;
}

// ---------------------------------------------------------------- ECC

static int om_card_parity(unsigned v)
{
    return __builtin_parity(v);
}

void om_card_ecc(const uint8_t *chunk, uint8_t out[3])
{
    uint8_t column = 0x77, line0 = 0x7F, line1 = 0x7F;
    for (int i = 0; i < 128; i++) {
        unsigned b = chunk[i];
        column ^= (uint8_t)(om_card_parity(b & 0x55) | om_card_parity(b & 0x33) << 1 | om_card_parity(b & 0x0F) << 2 |
                            om_card_parity(b & 0xAA) << 4 | om_card_parity(b & 0xCC) << 5 |
                            om_card_parity(b & 0xF0) << 6);
        if (om_card_parity(b)) {
            line0 ^= (uint8_t)~i;
            line1 ^= (uint8_t)i;
        }
    }
    out[0] = column;
    out[1] = line0 & 0x7F;
    out[2] = line1;
}

void om_card_page_written(om_card_s *card, uint32_t page)
{
    if (!card->spare || !(card->flags & OM_CARD_FLAG_ECC))
        return;
    uint8_t *data = om_card_page(card, page);
    uint8_t *spare = data + card->page_length;
    uint32_t spare_size = card->page_length / 32;
    memset(spare, 0, spare_size);
    for (uint32_t j = 0; j < card->page_length / 128; j++)
        om_card_ecc(data + 128 * j, spare + 3 * j);
}

// ---------------------------------------------------------------- writing

static bool om_card_shared(om_card_s *card, uint32_t first, uint64_t bytes);

// Stores data in the chain from *first, whose old contents were `old`
// bytes long. Past those bytes the old chain is only what the FAT says:
// a cluster there that another file or folder reads through (taken) is
// that one's, and the old chain ends before it. An old chain that shares
// a cluster with another within its contents is left to that other one:
// the data go to a new chain.
static bool om_card_rewrite_chain(om_card_s *card, uint32_t *first, uint64_t old, const void *data, size_t length)
{
    if (card->taken && old != UINT64_MAX && *first != OM_CARD_LAST && om_card_shared(card, *first, old))
        *first = OM_CARD_LAST;
    // An empty file has no cluster at all (first cluster 0xFFFFFFFF), as
    // the card's file system keeps it; giving it one would leave a chain
    // running past the end of the file.
    uint64_t need = (length + card->cluster_bytes - 1) / card->cluster_bytes;
    if (need > card->usable)
        return SDL_SetError("the PS2 memory card is full");
    std::vector<uint32_t> kept;
    uint32_t n = *first, steps = 0;
    const char *loops = "a PS2 memory card cluster chain that loops or leaves the card";
    // Keep the old chain's clusters while they are needed, free the rest.
    // A chain that comes back to a cluster it passed would hand the same
    // cluster out twice; it counts as a loop at once.
    std::vector<bool> seen(card->usable);
    while (n != OM_CARD_LAST) {
        if (steps++ >= card->clusters || n >= card->usable || seen[n])
            return SDL_SetError("%s", loops);
        seen[n] = true;
        if ((uint64_t)(steps - 1) * card->cluster_bytes >= old && card->taken && card->taken[n])
            break;
        uint32_t next;
        if (!om_card_fat_get(card, n, &next))
            return false;
        if (kept.size() < need) {
            // Kept past the old contents, a cluster was no reader's before;
            // from now on it is this chain's, and another chain's tail that
            // runs into it must end there, not free it.
            if (card->taken && !card->taken[n])
                card->taken[n] = 1;
            kept.push_back(n);
        } else if (!om_card_fat_set(card, n, OM_CARD_FREED))
            return false;
        n = next == OM_CARD_LAST || !(next & OM_CARD_IN_USE) ? OM_CARD_LAST : next & ~OM_CARD_IN_USE;
    }
    while (kept.size() < need) {
        bool taken = false;
        while (card->cursor < card->usable && !taken) {
            uint32_t c = card->cursor++, value;
            if (!om_card_fat_get(card, c, &value))
                return false;
            if (!(value & OM_CARD_IN_USE) && !(card->taken && card->taken[c])) {
                if (!om_card_fat_set(card, c, OM_CARD_LAST))
                    return false;
                if (card->taken)
                    card->taken[c] = 1; // a later chain's tail may run into it
                kept.push_back(c);
                taken = true;
            }
        }
        if (!taken)
            return SDL_SetError("the PS2 memory card is full");
    }
    const uint8_t *bytes = (const uint8_t *)data;
    for (size_t i = 0; i < kept.size(); i++) {
        if (!om_card_fat_set(card, kept[i], i + 1 < kept.size() ? kept[i + 1] | OM_CARD_IN_USE : OM_CARD_LAST))
            return false;
        uint64_t absolute = (uint64_t)kept[i] + card->alloc_offset;
        if (absolute >= card->clusters)
            return SDL_SetError("a PS2 memory card cluster outside the card");
        size_t at = i * card->cluster_bytes;
        size_t take = at < length ? SDL_min((size_t)card->cluster_bytes, length - at) : 0;
        memset(card->work, 0, card->cluster_bytes);
        if (take)
            memcpy(card->work, bytes + at, take);
        for (uint32_t p = 0; p < card->pages_per_cluster; p++) {
            uint32_t page = (uint32_t)(absolute * card->pages_per_cluster + p);
            memcpy(om_card_page(card, page), card->work + (size_t)p * card->page_length, card->page_length);
            om_card_page_written(card, page);
        }
    }
    *first = kept.empty() ? OM_CARD_LAST : kept[0];
    return true;
}

bool om_card_put_chain(om_card_s *card, uint32_t *first, const void *data, size_t length)
{
    return om_card_rewrite_chain(card, first, UINT64_MAX, data, length);
}

// ---------------------------------------------------------------- folders

struct om_card_dir_s {
    std::vector<om_card_entry_s> entries;
};

static bool om_card_read_dir(om_card_s *card, uint32_t first, uint32_t count, om_card_dir_s *dir)
{
    if ((uint64_t)count * OM_CARD_ENTRY > (uint64_t)card->cluster_bytes * card->clusters)
        return SDL_SetError("a PS2 memory card directory larger than the card");
    uint8_t *bytes = om_card_read(card, first, (size_t)count * OM_CARD_ENTRY);
    if (!bytes)
        return false;
    dir->entries.resize(count);
    if (count)
        memcpy(dir->entries.data(), bytes, (size_t)count * OM_CARD_ENTRY);
    SDL_free(bytes);
    return true;
}

static bool om_card_read_root(om_card_s *card, om_card_dir_s *root)
{
    uint8_t *dot = om_card_read(card, card->root, OM_CARD_ENTRY);
    if (!dot)
        return false;
    om_card_entry_s e;
    memcpy(&e, dot, sizeof e);
    SDL_free(dot);
    return om_card_read_dir(card, card->root, e.length, root);
}

static bool om_card_name_is(const om_card_entry_s &e, const char *name)
{
    return (e.mode & OM_CARD_MODE_EXISTS) && !strncmp(e.name, name, OM_CARD_NAME) && strlen(name) < OM_CARD_NAME;
}

// Entries 0 and 1 are the folder's own "." and "..": whatever names a
// damaged card gives them, they are never a file or folder in it (the
// root's "." holds the root's entry count, which a write would overwrite).
static int om_card_find(const om_card_dir_s &dir, const char *name)
{
    for (size_t i = 2; i < dir.entries.size(); i++)
        if (om_card_name_is(dir.entries[i], name))
            return (int)i;
    return -1;
}

uint8_t *om_ps2card_file(const uint8_t *image, size_t size, const char *folder, const char *file, size_t *out_size,
                         bool *not_found)
{
    *out_size = 0;
    if (not_found)
        *not_found = false;
    om_card_s card;
    // Reading never writes: the image is only cast for the shared state.
    if (!om_card_open(&card, (uint8_t *)image, size))
        return nullptr;
    om_card_dir_s root, sub;
    uint8_t *out = nullptr;
    int at;
    if (!om_card_read_root(&card, &root))
        goto done;
    at = om_card_find(root, folder);
    if (at < 0 || !(root.entries[at].mode & OM_CARD_MODE_FOLDER))
        goto missing;
    if (!om_card_read_dir(&card, root.entries[at].cluster, root.entries[at].length, &sub))
        goto done;
    at = om_card_find(sub, file);
    if (at < 0 || !(sub.entries[at].mode & OM_CARD_MODE_FILE))
        goto missing;
    if (sub.entries[at].length > size) {
        SDL_SetError("a PS2 memory card file larger than the card");
        goto done;
    }
    if ((out = om_card_read(&card, sub.entries[at].cluster, sub.entries[at].length)))
        *out_size = sub.entries[at].length;
    goto done;
missing:
    SDL_SetError("no /%s/%s on the PS2 memory card", folder, file);
    if (not_found)
        *not_found = true;
done:
    om_card_close(&card);
    return out;
}

static void om_card_stamp(int64_t time_ns, om_card_stamp_s *stamp)
{
    *stamp = {};
    time_t t = (time_t)(time_ns / 1000000000) + 9 * 3600;
    struct tm tm;
    if (!gmtime_r(&t, &tm))
        return;
    stamp->second = (uint8_t)tm.tm_sec;
    stamp->minute = (uint8_t)tm.tm_min;
    stamp->hour = (uint8_t)tm.tm_hour;
    stamp->day = (uint8_t)tm.tm_mday;
    stamp->month = (uint8_t)(tm.tm_mon + 1);
    stamp->year = (uint16_t)(tm.tm_year + 1900);
}

// The first free entry from index 2 on, else a new one at the end.
static size_t om_card_free_entry(om_card_dir_s *dir)
{
    for (size_t i = 2; i < dir->entries.size(); i++)
        if (!(dir->entries[i].mode & OM_CARD_MODE_EXISTS))
            return i;
    dir->entries.push_back(om_card_entry_s{});
    return dir->entries.size() - 1;
}

static void om_card_fill(om_card_entry_s *e, uint16_t mode, const om_card_stamp_s &stamp, const char *name)
{
    *e = {};
    e->mode = mode;
    e->created = e->modified = stamp;
    e->cluster = OM_CARD_LAST;
    SDL_strlcpy(e->name, name, sizeof e->name);
}

// Marks the clusters that a reader of `bytes` bytes from `first` goes
// through. A damaged FAT can mark the clusters of a chain as free while a
// directory still reads through them; handing one of those to a new file
// would make two files share it, so the allocator treats them as taken.
// The mark counts readers up to OM_CARD_SHARED; OM_CARD_WALK flags the
// clusters of the walk in progress, so that a chain running back into
// itself stops.
enum { OM_CARD_SHARED = 2, OM_CARD_WALK = 0x80 };

static void om_card_mark(om_card_s *card, uint32_t first, uint64_t bytes)
{
    uint64_t clusters = (bytes + card->cluster_bytes - 1) / card->cluster_bytes;
    std::vector<uint32_t> path;
    uint32_t n = first;
    for (uint64_t i = 0; i < clusters && n < card->usable && !(card->taken[n] & OM_CARD_WALK); i++) {
        card->taken[n] = (uint8_t)(OM_CARD_WALK | SDL_min(card->taken[n] + 1, (int)OM_CARD_SHARED));
        path.push_back(n);
        uint32_t next;
        if (i + 1 == clusters || !om_card_fat_get(card, n, &next) || next == OM_CARD_LAST || !(next & OM_CARD_IN_USE))
            break;
        n = next & ~OM_CARD_IN_USE;
    }
    for (uint32_t c : path)
        card->taken[c] &= (uint8_t)~OM_CARD_WALK;
}

// Whether the first `bytes` bytes of the chain from `first` go through a
// cluster that another file or folder reads through as well.
static bool om_card_shared(om_card_s *card, uint32_t first, uint64_t bytes)
{
    uint64_t clusters = (bytes + card->cluster_bytes - 1) / card->cluster_bytes;
    uint32_t n = first;
    for (uint64_t i = 0; i < clusters && i < card->usable && n < card->usable; i++) {
        if (card->taken[n] >= OM_CARD_SHARED)
            return true;
        uint32_t next;
        if (!om_card_fat_get(card, n, &next) || next == OM_CARD_LAST || !(next & OM_CARD_IN_USE))
            break;
        n = next & ~OM_CARD_IN_USE;
    }
    return false;
}

// Marks every chain of the card: the root, its folders and their files.
// A folder that cannot be read marks only its own chain.
static bool om_card_mark_all(om_card_s *card, const om_card_dir_s &root)
{
    card->taken = (uint8_t *)SDL_calloc(SDL_max(card->usable, 1), 1);
    if (!card->taken)
        return SDL_OutOfMemory();
    om_card_mark(card, card->root, (uint64_t)root.entries.size() * OM_CARD_ENTRY);
    for (size_t i = 2; i < root.entries.size(); i++) {
        const om_card_entry_s &e = root.entries[i];
        if (!(e.mode & OM_CARD_MODE_EXISTS))
            continue;
        if (!(e.mode & OM_CARD_MODE_FOLDER)) {
            if (e.mode & OM_CARD_MODE_FILE)
                om_card_mark(card, e.cluster, e.length);
            continue;
        }
        om_card_mark(card, e.cluster, (uint64_t)e.length * OM_CARD_ENTRY);
        om_card_dir_s dir;
        if (!om_card_read_dir(card, e.cluster, e.length, &dir))
            continue;
        for (size_t j = 2; j < dir.entries.size(); j++) {
            const om_card_entry_s &f = dir.entries[j];
            if ((f.mode & OM_CARD_MODE_EXISTS) && (f.mode & OM_CARD_MODE_FILE))
                om_card_mark(card, f.cluster, f.length);
        }
    }
    return true;
}

static bool om_card_put(om_card_s *card, const char *folder, const om_card_file_s *files, int count,
                        const om_card_stamp_s &stamp, std::vector<char> *written)
{
    om_card_dir_s root, sub;
    if (!om_card_read_root(card, &root))
        return false;
    if (strlen(folder) >= OM_CARD_NAME)
        return SDL_SetError("%s: not a PS2 memory card folder", folder);
    if (root.entries.empty())
        return SDL_SetError("a PS2 memory card directory larger than the card");
    // A root whose "." counts fewer than its "." and "..": a new folder would
    // take the ".." slot, where no lookup looks, and the card would lose it.
    if (root.entries.size() < 2)
        return SDL_SetError("the PS2 memory card's root has no \"..\" (its \".\" counts %u entries)",
                            (unsigned)root.entries.size());
    if (!om_card_mark_all(card, root))
        return false;
    const uint64_t root_old = (uint64_t)root.entries.size() * OM_CARD_ENTRY;
    // The root cannot move to a new chain: when a file or folder reads
    // through its clusters, rewriting it would change that one.
    if (om_card_shared(card, card->root, root_old))
        return SDL_SetError("a PS2 memory card whose files share clusters");
    int found = om_card_find(root, folder);
    size_t at;
    if (found < 0) {
        at = om_card_free_entry(&root);
        om_card_entry_s &e = root.entries[at];
        om_card_fill(&e, OM_CARD_NEW_FOLDER, stamp, folder);
        e.length = 2;
        sub.entries.resize(2);
        om_card_fill(&sub.entries[0], OM_CARD_NEW_FOLDER, stamp, ".");
        sub.entries[0].length = 0;
        sub.entries[0].cluster = card->root;
        sub.entries[0].index = (uint32_t)at;
        om_card_fill(&sub.entries[1], OM_CARD_NEW_FOLDER, root.entries[0].created, "..");
        sub.entries[1].cluster = 0;
        root.entries[0].length = (uint32_t)root.entries.size();
        root.entries[0].modified = stamp;
    } else {
        at = (size_t)found;
        const om_card_entry_s &e = root.entries[at];
        if (!(e.mode & OM_CARD_MODE_FOLDER))
            return SDL_SetError("/%s on the PS2 memory card is a file", folder);
        if (e.length < 2)
            return SDL_SetError("/%s on the PS2 memory card has no \".\"", folder);
        if (!om_card_read_dir(card, e.cluster, e.length, &sub))
            return false;
    }
    for (int i = 0; i < count; i++) {
        const om_card_file_s &f = files[i];
        if (strlen(f.name) >= OM_CARD_NAME || f.size >= 0x100000000ull)
            return SDL_SetError("%s: not a PS2 memory card file", f.name);
        int k = om_card_find(sub, f.name);
        size_t index;
        uint32_t first = OM_CARD_LAST;
        uint64_t old = 0;
        if (k >= 0) {
            if (!(sub.entries[k].mode & OM_CARD_MODE_FILE))
                return SDL_SetError("%s on the PS2 memory card is a folder", f.name);
            if (f.keep)
                continue;
            index = (size_t)k;
            // An empty file owns no cluster, and its cluster field is not
            // followed (it may name another file's chain). Older writers
            // gave one a cluster of its own: a lone cluster ending its chain
            // that nothing else reads through is reused or freed, not lost.
            uint32_t c = sub.entries[k].cluster, value;
            if (sub.entries[k].length) {
                first = c;
                old = sub.entries[k].length;
            } else if (c < card->usable && !card->taken[c] && om_card_fat_get(card, c, &value) &&
                       value == OM_CARD_LAST) {
                first = c;
            }
        } else {
            index = om_card_free_entry(&sub);
            om_card_fill(&sub.entries[index], OM_CARD_NEW_FILE, stamp, f.name);
        }
        if (!om_card_rewrite_chain(card, &first, old, f.data, (size_t)f.size))
            return false;
        (*written)[i] = 1;
        om_card_entry_s &e = sub.entries[index];
        e.length = (uint32_t)f.size;
        e.cluster = first;
        e.modified = stamp;
    }
    uint32_t first = root.entries[at].cluster;
    if (!om_card_rewrite_chain(card, &first, (uint64_t)root.entries[at].length * OM_CARD_ENTRY, sub.entries.data(),
                               sub.entries.size() * OM_CARD_ENTRY))
        return false;
    root.entries[at].length = (uint32_t)sub.entries.size();
    root.entries[at].cluster = first;
    root.entries[at].modified = stamp;
    uint32_t root_first = card->root;
    return om_card_rewrite_chain(card, &root_first, root_old, root.entries.data(), root.entries.size() * OM_CARD_ENTRY);
}

bool om_ps2card_put(uint8_t *image, size_t size, const char *folder, const om_card_file_s *files, int count,
                    int64_t time_ns)
{
    om_card_stamp_s stamp;
    om_card_stamp(time_ns, &stamp);
    om_card_s card;
    if (!om_card_open(&card, image, size))
        return false;
    std::vector<char> written((size_t)SDL_max(count, 0), 0);
    bool ok = om_card_put(&card, folder, files, count, stamp, &written);
    om_card_close(&card);
    if (!ok)
        return false;
    // A write counts only when the card's own lookup finds every file it
    // wrote, byte for byte; one that the lookup misses would be lost.
    for (int i = 0; i < count; i++) {
        if (!written[i])
            continue;
        size_t n = 0;
        uint8_t *back = om_ps2card_file(image, size, folder, files[i].name, &n, nullptr);
        bool same = back && n == files[i].size && (n == 0 || !memcmp(back, files[i].data, n));
        SDL_free(back);
        if (!same)
            return SDL_SetError("the PS2 memory card does not read /%s/%s back as written", folder, files[i].name);
    }
    return true;
}
