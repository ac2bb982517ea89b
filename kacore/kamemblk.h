// kacore/kamemblk: pools of equal-sized elements with a free list. Elements
// are filled with marker bytes on every hand-out (0xFF) and return (0xFE), so
// that use of stale memory shows.
#pragma once

#include <stdint.h>

// The pool record; its elements follow in the same allocation, starting at
// the first address after it that is a multiple of the alignment.
struct kamemblk_s {
    void *free;         // 0x00: the first free element, null when none
    int32_t size;       // 0x08: element size in bytes
    int32_t count;      // 0x0C
    int32_t free_count; // 0x10
};
static_assert(sizeof(kamemblk_s) == 24, "pool record");

enum { KAMEMBLK_HAND_OUT = 0xFF, KAMEMBLK_RETURNED = 0xFE };

kamemblk_s *KaMemBlkCreate(int size, int count, int mask);
kamemblk_s *KaMemBlkCreateHigh(int size, int count, int mask);
void KaMemBlkDestroy(kamemblk_s *pool);
void *KaMemBlkAlloc(kamemblk_s *pool);
void KaMemBlkFree(kamemblk_s *pool, void *element);
int KaMemBlkCheckFreeList(kamemblk_s *pool);
