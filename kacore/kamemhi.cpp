// kacore/kamemhi: see kamemhi.h.
//
// Port changes: the console's circle had no sentinel block, so two cases of a
// circle of one block went wrong. An exact fit of the last free block left it
// on the free list (it was handed out again), and freeing the block just below
// the only free block merged that block into the freed one but kept it on the
// list (its units were handed out twice). Here taking the last free block
// empties the list, and the merge replaces the only block.
#include "kacore/kamemhi.h"

#include "kacore/kaerror.h"

static const char KAMEMHI_SRC[] = "kacore\\kamemhi";

KaHighBlock *freep;
static bool s_initialised;

void KaAllocHighInit(void *start, int size)
{
    if (s_initialised)
        KaErrorProlog(KAMEMHI_SRC, __LINE__)("KaAllocHighInit : Already initialised\n");
    if (size < 0)
        KaErrorProlog(KAMEMHI_SRC, __LINE__)("KaAllocHighInit : arena of %d bytes refused\n", size);
    s_initialised = true;
    uintptr_t a = (uintptr_t)start;
    if (a & (KAMEMHI_UNIT - 1)) {
        a = (a + KAMEMHI_UNIT - 1) & ~(uintptr_t)(KAMEMHI_UNIT - 1);
        size -= KAMEMHI_UNIT - 1;
    }
    KaHighBlock *b = (KaHighBlock *)a;
    b->size = size > 0 ? (uint32_t)size / KAMEMHI_UNIT : 0;
    b->next = b;
    freep = b;
}

void *KaAllocHigh(int bytes)
{
    if (bytes < 1)
        KaErrorProlog(KAMEMHI_SRC, __LINE__)("KaAllocHigh : request for 0 bytes of memory denied");
    if (!freep)
        return nullptr;
    uint32_t units = (uint32_t)(((int64_t)bytes + KAMEMHI_UNIT - 1) / KAMEMHI_UNIT) + 1;
    KaHighBlock *prev = freep;
    for (KaHighBlock *p = prev->next;; prev = p, p = p->next) {
        if (p->size >= units) {
            if (p->size == units) {
                if (p->next == p) {
                    freep = nullptr; // that was the last free block
                    return p + 1;
                }
                prev->next = p->next;
            } else {
                p->size -= units;
                p += p->size;
                p->size = units;
            }
            freep = prev;
            return p + 1;
        }
        if (p == freep)
            return nullptr;
    }
}

void KaFreeHigh(void *memory)
{
    KaHighBlock *b = (KaHighBlock *)memory - 1;
    if (!freep) {
        b->next = b;
        freep = b;
        return;
    }
    KaHighBlock *p = freep;
    while (!(b > p && b < p->next)) {
        if (p >= p->next && (b > p || b < p->next))
            break;
        p = p->next;
    }
    if (p->next == p && b + b->size == p) {
        // The freed block absorbs the only free block, which lies above it.
        b->size += p->size;
        b->next = b;
        freep = b;
        return;
    }
    if (b + b->size == p->next) {
        b->size += p->next->size;
        b->next = p->next->next;
    } else {
        b->next = p->next;
    }
    if (p + p->size == b) {
        p->size += b->size;
        p->next = b->next;
    } else {
        p->next = b;
    }
    freep = p;
}
