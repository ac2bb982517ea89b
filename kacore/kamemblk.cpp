// kacore/kamemblk: see kamemblk.h.
#include "kacore/kamemblk.h"

#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "kacore/kamemhi.h"

#include <string.h>

// Carves one allocation into equal elements and threads the free ones into a list through their
// own first bytes, so the list needs no extra memory. Both create calls size the block and share
// pool_init; afterwards alloc and free pop and push at the list's head, so the last element
// returned is the next handed out.
static const char KAMEMBLK_SRC[] = "kacore\\kamemblk";

// mask is the alignment minus one. An element must hold the free-list link, so size 3 with mask 3
// becomes 8, and size 10 with mask 15 becomes 16.
static int element_size(int size, int mask)
{
    int s = size < (int)sizeof(void *) ? (int)sizeof(void *) : size;
    return (s + mask) & ~mask;
}

// Record, the gap up to the alignment, and the elements.
static int pool_bytes(int esize, int count, int mask)
{
    int64_t n = (int64_t)sizeof(kamemblk_s) + mask + (int64_t)esize * count;
    // Both allocators refuse a negative size, so an oversized pool is not created with a wrapped
    // length.
    return n > INT32_MAX ? -1 : (int)n;
}

static kamemblk_s *pool_init(void *memory, int esize, int count, int mask)
{
    kamemblk_s *pool = (kamemblk_s *)memory;
    uintptr_t first = ((uintptr_t)(pool + 1) + (uintptr_t)mask) & ~(uintptr_t)mask;
    char *e = (char *)first;
    for (int i = 0; i < count; i++, e += esize) {
        // Copied with memcpy because a small mask can leave elements unaligned for a pointer.
        void *next = i + 1 < count ? e + esize : nullptr;
        memcpy(e, &next, sizeof next);
    }
    pool->free = count > 0 ? (void *)first : nullptr;
    pool->size = esize;
    pool->count = count;
    pool->free_count = count;
    return pool;
}

kamemblk_s *KaMemBlkCreate(int size, int count, int mask)
{
    int esize = element_size(size, mask);
    void *m = KaMemAllocFn(pool_bytes(esize, count, mask), KAMEMBLK_SRC, __LINE__);
    return m ? pool_init(m, esize, count, mask) : nullptr;
}

kamemblk_s *KaMemBlkCreateHigh(int size, int count, int mask)
{
    int esize = element_size(size, mask);
    void *m = KaAllocHigh(pool_bytes(esize, count, mask));
    if (!m)
        return nullptr;
    if ((uintptr_t)m & (uintptr_t)mask)
        KaErrorProlog(KAMEMBLK_SRC, __LINE__)("assert");
    return pool_init(m, esize, count, mask);
}

void KaMemBlkDestroy(kamemblk_s *pool) { KaMemFreeFn(pool, KAMEMBLK_SRC, __LINE__); }

void *KaMemBlkAlloc(kamemblk_s *pool)
{
    char *e = (char *)pool->free;
    if (!e)
        return nullptr;
    // The link must be read before the fill below overwrites it.
    memcpy(&pool->free, e, sizeof pool->free);
    pool->free_count--;
    memset(e, KAMEMBLK_HAND_OUT, (size_t)pool->size);
    return e;
}

void KaMemBlkFree(kamemblk_s *pool, void *element)
{
    pool->free_count++;
    memset(element, KAMEMBLK_RETURNED, (size_t)pool->size);
    // Written after the fill, so the marker shows only beyond the link's bytes.
    memcpy(element, &pool->free, sizeof pool->free);
    pool->free = element;
}

int KaMemBlkCheckFreeList(kamemblk_s *pool)
{
    int n = 0;
    for (char *e = (char *)pool->free; e; n++)
        memcpy(&e, e, sizeof e);
    if (n != pool->free_count)
        KaErrorProlog(KAMEMBLK_SRC, __LINE__)("assert");
    return n;
}
