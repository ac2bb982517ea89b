// kacore/kamem: see kamem.h.
//
// Port changes: negative sizes are refused with the allocator's fatal report
// (on the console they wrapped into huge or backwards requests), and a block
// is known to be live by a table of live blocks rather than by reading its
// header, so that a second free never reads memory that was already released.
#include "kacore/kamem.h"

#include "kacore/kaerror.h"

#include <stdlib.h>
#include <string.h>

// Hands out engine memory from one of three sources, tried in a fixed order: the external arena,
// the discardable buffer, then the C heap. The calls that take a path and line build tracked heap
// blocks, entered both in alloc_list and in a hash table of header addresses, and the two must
// change together. The calls without them use the same side sources but otherwise return plain
// heap memory with no header, so a block must be freed through the call of its own kind. The state
// is global and has no locking.
static const char KAMEM_SRC[] = "kacore\\kamem";

KaExternalMemory memext;
KaExternalMemory *memexternal;
KaDiscardable *discardbuff;
KaMemHeader *alloc_list;
// Sum of requested bytes, without headers, guards or paths; tracked and untracked allocations both
// add to it.
int totalloc;
int alloccnt;
const char blk_hdr[KAMEM_GUARD_SIZE + 1] = KAMEM_HEADER_GUARD;
const char blk_end[KAMEM_GUARD_SIZE + 1] = KAMEM_TAIL_GUARD;
int highallocaddr;
int peakallocaddr;

// --- the table of live blocks --------------------------------------------
// Open addressing with linear probing; deletion shifts the run back, so no
// tombstones build up. Host memory, not tracked itself.

static KaMemHeader **s_live;
static size_t s_live_cap; // a power of two, or 0
static size_t s_live_count;

// The product's upper half is used because block addresses share their low bits through alignment.
// cap must be a power of two for the mask, and is a parameter so that live_grow can place entries
// for the new size before s_live_cap changes.
static size_t live_hash(const void *p, size_t cap)
{
    uint64_t h = (uint64_t)(uintptr_t)p * 0x9E3779B97F4A7C15ull;
    return (size_t)(h >> 32) & (cap - 1);
}

static bool live_grow(void)
{
    size_t cap = s_live_cap ? s_live_cap * 2 : 1024;
    KaMemHeader **t = (KaMemHeader **)calloc(cap, sizeof *t);
    if (!t)
        return false;
    for (size_t i = 0; i < s_live_cap; i++) {
        KaMemHeader *b = s_live[i];
        if (!b)
            continue;
        size_t j = live_hash(b, cap);
        while (t[j])
            j = (j + 1) & (cap - 1);
        t[j] = b;
    }
    free(s_live);
    s_live = t;
    s_live_cap = cap;
    return true;
}

static bool live_add(KaMemHeader *b)
{
    // Keeps the table at most half full, so a probe meets an empty slot and ends. With 1024 slots
    // the 512th block still fits (1024 > 1024 is false); the 513th doubles the table to 2048.
    if ((s_live_count + 1) * 2 > s_live_cap && !live_grow())
        return false;
    size_t j = live_hash(b, s_live_cap);
    while (s_live[j])
        j = (j + 1) & (s_live_cap - 1);
    s_live[j] = b;
    s_live_count++;
    return true;
}

static size_t live_find(const void *b)
{
    if (!s_live_cap)
        return SIZE_MAX;
    for (size_t j = live_hash(b, s_live_cap); s_live[j]; j = (j + 1) & (s_live_cap - 1))
        if (s_live[j] == b)
            return j;
    return SIZE_MAX;
}

static void live_remove(size_t j)
{
    // Emptying the slot alone would cut probe runs that pass through it, so later entries are
    // pulled back. With the hole at 5, an entry at 6 whose home is 5 moves (1 >= 1), while one
    // whose home is 6 stays (0 >= 1 is false). Masking keeps the distances right when a run wraps
    // past the table's end.
    size_t mask = s_live_cap - 1;
    s_live[j] = nullptr;
    s_live_count--;
    for (size_t k = (j + 1) & mask; s_live[k]; k = (k + 1) & mask) {
        size_t home = live_hash(s_live[k], s_live_cap);
        // Move the entry into the hole when the hole lies on its probe path.
        if (((k - home) & mask) >= ((k - j) & mask)) {
            s_live[j] = s_live[k];
            s_live[k] = nullptr;
            j = k;
        }
    }
}

// The address serves purely as a lookup key. Memory taken from the arena, from inside a
// discardable buffer or from KaMemAlloc is not entered in the table and gives false.
bool om_kamem_live(const void *block)
{
    return block && live_find((const char *)block - sizeof(KaMemHeader)) != SIZE_MAX;
}

// --- tracked blocks ------------------------------------------------------

static KaMemHeader *header_of(void *block) { return (KaMemHeader *)((char *)block - sizeof(KaMemHeader)); }
static char *bytes_of(KaMemHeader *h) { return (char *)(h + 1); }
static char *tail_of(KaMemHeader *h) { return bytes_of(h) + h->size; }

// For size 10 and path "a.c" this is 48 + 10 + 12 + 4 = 74 bytes. write_end must get the same size
// and path, since it fills exactly this space.
static size_t block_total(int size, const char *path)
{
    return sizeof(KaMemHeader) + (size_t)size + KAMEM_GUARD_SIZE + strlen(path) + 1;
}

static void link_newest(KaMemHeader *h)
{
    h->next = alloc_list;
    h->prev = nullptr;
    if (alloc_list)
        alloc_list->prev = h;
    alloc_list = h;
}

// Takes the neighbours instead of the block because after a realloc the old header may no longer
// be readable.
static void unlink_block(KaMemHeader *next, KaMemHeader *prev)
{
    if (next)
        next->prev = prev;
    if (prev)
        prev->next = next;
    else
        alloc_list = next;
}

// Size, tail guard and source path at the block's end.
static void write_end(KaMemHeader *h, int size, const char *path, int line)
{
    // tail_of reads h->size, so the size is stored before the guard and path are placed.
    h->size = size;
    h->line = line;
    memcpy(tail_of(h), blk_end, KAMEM_GUARD_SIZE);
    strcpy(tail_of(h) + KAMEM_GUARD_SIZE, path);
}

static void check_alignment(const void *bytes)
{
    if ((uintptr_t)bytes & (KAMEM_ALIGN - 1))
        KaDebugMsgProlog(KAMEM_SRC, __LINE__)("Warning misaligned alloc ***************************************************");
}

[[noreturn]] static void alloc_failed(int size, const char *path, int line)
{
    KaDebugMsgProlog(KAMEM_SRC, __LINE__)("Alloc failed %d requested at : %s (%d)", size, path, line);
    KaErrorProlog(KAMEM_SRC, __LINE__)("Alloc failed %d requested at : %s (%d)", size, path, line);
}

// From a cursor at 0x1004, a request for 20 bytes rounds up to 0x1010, returns that and leaves the
// cursor at 0x1024; the next call does its own aligning. The rounding stays even when the request
// fails.
static void *arena_take(int size)
{
    uintptr_t c = ((uintptr_t)*memext.cursor + (KAMEM_ALIGN - 1)) & ~(uintptr_t)(KAMEM_ALIGN - 1);
    *memext.cursor = (void *)c;
    // Signed, so a cursor rounded past the end gives a negative remainder and fails; an exact fit
    // succeeds.
    if ((intptr_t)((uintptr_t)memext.end - c) < (intptr_t)size)
        return nullptr;
    *memext.cursor = (void *)(c + (uintptr_t)size);
    return (void *)c;
}

static int64_t rounded(int size) { return ((int64_t)size + (KAMEM_ALIGN - 1)) & ~(int64_t)(KAMEM_ALIGN - 1); }

// A request that would use the buffer's last byte fails.
static void *discardable_take(int size)
{
    // A request for 20 counts as 32. With 32 remaining it fails, as 32 >= 32, while a request for
    // 16 succeeds and leaves 16.
    int64_t r = rounded(size);
    if (r >= discardbuff->remaining)
        return nullptr;
    discardbuff->remaining -= (int32_t)r;
    char *p = discardbuff->cursor;
    discardbuff->cursor += r;
    return p;
}

// Arena and discardable blocks carry no header, are not zeroed here and come back null when space
// runs out; a heap failure is fatal and does not return.
void *KaMemAllocFn(int size, const char *path, int line)
{
    if (!path)
        path = "";
    if (size < 0)
        alloc_failed(size, path, line);
    if (memexternal)
        return arena_take(size);
    if (discardbuff)
        return discardable_take(size);
    size_t total = block_total(size, path);
    KaMemHeader *h = (KaMemHeader *)malloc(total);
    // A block that cannot be entered in the table counts as a failed malloc, since KaMemFreeFn
    // would not recognise it later.
    if (h && !live_add(h)) {
        free(h);
        h = nullptr;
    }
    if (!h)
        alloc_failed(size, path, line);
    memset(h, 0, total);
    totalloc += size;
    memcpy(h->guard, blk_hdr, KAMEM_GUARD_SIZE);
    write_end(h, size, path, line);
    h->id = alloccnt++;
    link_newest(h);
    check_alignment(bytes_of(h));
    return bytes_of(h);
}

// The resized block becomes the newest on the list, with the new path and line but its old id.
// Bytes gained by growth are not zeroed, unlike those of a fresh block.
void *KaMemReAllocFn(void *block, int size, const char *path, int line)
{
    if (!path)
        path = "";
    if (memexternal)
        KaErrorProlog(KAMEM_SRC, __LINE__)("cannot realloc while memexternal active");
    if (size < 0)
        alloc_failed(size, path, line);
    if (discardbuff)
        return discardable_take(size);
    KaMemHeader *h = header_of(block);
    // Links, size and table slot are read first because realloc may release the old header.
    KaMemHeader *next = h->next, *prev = h->prev;
    int old_size = h->size;
    size_t j = live_find(h);
    KaMemHeader *n = (KaMemHeader *)realloc(h, block_total(size, path));
    if (!n) {
        // The old block stays valid and where it was on the list.
        KaDebugMsgProlog(KAMEM_SRC, __LINE__)("Alloc failed %d requested at : %s (%d)", size, path, line);
        return nullptr;
    }
    // Must precede live_add, which may grow the table and make the index j stale.
    if (j != SIZE_MAX)
        live_remove(j);
    if (!live_add(n)) {
        free(n);
        alloc_failed(size, path, line);
    }
    unlink_block(next, prev);
    totalloc += size - old_size;
    write_end(n, size, path, line);
    link_newest(n);
    check_alignment(bytes_of(n));
    return bytes_of(n);
}

void KaMemFreeFn(void *block, const char *path, int line)
{
    if (!path)
        path = "";
    if (memexternal)
        KaErrorProlog(KAMEM_SRC, __LINE__)("cannot free while memexternal active");
    if (!block) {
        KaDebugMsgProlog(KAMEM_SRC, __LINE__)("Invalid Free attempted at : %s (%d)", path, line);
        return;
    }
    KaMemHeader *h = header_of(block);
    size_t j = live_find(h);
    // Checked before the header is read. Pointers into a discardable buffer also end here,
    // reported with nothing released.
    if (j == SIZE_MAX) {
        KaDebugMsgProlog(KAMEM_SRC, __LINE__)("Attempted to free already free memory %s (%d)", path, line);
        return;
    }
    // A damaged guard is reported, but the block is still released.
    if (memcmp(tail_of(h), blk_end, KAMEM_GUARD_SIZE) != 0)
        KaDebugMsgProlog(KAMEM_SRC, __LINE__)("Mem Block tail overwritten %s (%d)", path, line);
    if (memcmp(h->guard, blk_hdr, KAMEM_GUARD_SIZE) != 0)
        KaDebugMsgProlog(KAMEM_SRC, __LINE__)("Mem Block header overwritten %s (%d)", path, line);
    live_remove(j);
    unlink_block(h->next, h->prev);
    h->next = h->prev = nullptr;
    totalloc -= h->size;
    free(h);
}

// Checks the newest block alone and returns the address of its tail guard, or null when the list
// is empty.
void *KaMemValidateFn(void)
{
    KaMemHeader *h = alloc_list;
    if (!h)
        return nullptr;
    char *tail = tail_of(h);
    if (memcmp(tail, blk_end, KAMEM_GUARD_SIZE) != 0)
        KaDebugMsgProlog(KAMEM_SRC, __LINE__)("Mem Block tail overwritten (@%d) [%s(%d)]", (int)(uintptr_t)tail,
                                              tail + KAMEM_GUARD_SIZE, h->line);
    return tail;
}

void KaMemDumpFn(int minimum)
{
    for (KaMemHeader *h = alloc_list; h; h = h->next)
        if (h->size >= minimum)
            KaDebugMsgProlog(KAMEM_SRC, __LINE__)("Mem block not released %s(%d)[CNT:%d] ->%d bytes",
                                                  tail_of(h) + KAMEM_GUARD_SIZE, h->line, h->id, h->size);
    // Printed whatever the minimum; it can exceed the sum of the listed blocks, as it also counts
    // KaMemAlloc's bytes.
    KaDebugMsgProlog(KAMEM_SRC, __LINE__)("Total allocated memory %d", totalloc);
}

void KaMemFlushFn(void)
{
    KaMemHeader *h = alloc_list;
    while (h) {
        KaMemHeader *next = h->next; // read before the block is released
        free(h);
        h = next;
    }
    alloc_list = nullptr;
    free(s_live);
    s_live = nullptr;
    // A zero capacity makes live_find stop before it touches the null table, and the next live_add
    // builds a new one.
    s_live_cap = 0;
    s_live_count = 0;
}

void KaMemSetExternal(void **cursor, void **end)
{
    if (!cursor) {
        memexternal = nullptr;
        return;
    }
    memext.cursor = cursor;
    // The end is read once, here, and a null end keeps the previous one. The cursor variable is
    // advanced in place, so it must outlive the arena's use.
    if (end)
        memext.end = (char *)*end;
    memexternal = &memext;
}

KaDiscardable *KaMemCreateDiscardable(int size)
{
    if (size < 0)
        alloc_failed(size, KAMEM_SRC, __LINE__);
    KaDiscardable *in_force = discardbuff;
    // Switched off for this call so that the new buffer is not carved out of the one in force. An
    // active external arena still serves it, and can return null.
    discardbuff = nullptr;
    KaDiscardable *d = (KaDiscardable *)KaMemAllocFn((int)sizeof(KaDiscardable) + size, KAMEM_SRC, __LINE__);
    discardbuff = in_force;
    if (!d)
        return nullptr;
    d->size = size;
    d->remaining = size;
    d->cursor = (char *)(d + 1);
    return d;
}

// Returning the previous buffer lets a caller restore it afterwards; null switches discardable
// allocation off.
KaDiscardable *KaMemSetDiscardable(KaDiscardable *buffer)
{
    KaDiscardable *before = discardbuff;
    discardbuff = buffer;
    return before;
}

// Rewinds the buffer without clearing it, so blocks handed out earlier will be overwritten by
// later ones.
void KaMemFlushDiscardable(KaDiscardable *buffer)
{
    if (!buffer)
        return;
    buffer->remaining = buffer->size;
    buffer->cursor = (char *)(buffer + 1);
}

// Leaves discardbuff as it is, so a buffer in force has to be replaced with KaMemSetDiscardable
// first.
void KaMemDestroyDiscardable(KaDiscardable *buffer) { KaMemFreeFn(buffer, KAMEM_SRC, __LINE__); }

// --- untracked -----------------------------------------------------------

[[noreturn]] static void untracked_failed(int64_t size)
{
    KaErrorProlog(KAMEM_SRC, __LINE__)("KaMemAlloc : Failed to alloc %d bytes!", (int)size);
}

// The checks both untracked calls start with: a negative size fails, and
// while the external arena or the discardable buffer is on, it serves the
// call (true, its block in *p).
static bool untracked_side(int size, void **p)
{
    if (size < 0)
        untracked_failed(size);
    if (memexternal) {
        *p = arena_take(size);
        return true;
    }
    if (discardbuff) {
        *p = discardable_take(size);
        // A full discardable buffer is fatal here, whereas a full arena passes its null on to the
        // caller.
        if (!*p)
            untracked_failed(rounded(size));
        return true;
    }
    return false;
}

void *KaMemAlloc(int size)
{
    void *side;
    if (untracked_side(size, &side))
        return side;
    // Asking for at least one byte means a null result can be read as failure, even for size 0.
    void *p = calloc(1, size ? (size_t)size : 1);
    if (!p)
        untracked_failed(size);
    totalloc += size;
    return p;
}

void *KaMemReAlloc(void *memory, int size)
{
    void *side;
    if (untracked_side(size, &side))
        return side;
    void *p = realloc(memory, size ? (size_t)size : 1);
    if (!p)
        untracked_failed(size);
    return p;
}

void KaMemFree(void *memory) { free(memory); }
