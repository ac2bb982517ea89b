// kacore/kamemhi: a first-fit allocator over one arena that the game hands
// it, in 16-byte units, with a roving pointer into an address-ordered circular
// free list and merging of neighbours on free.
#pragma once

#include <stdint.h>

// The header of every block, free or taken: one unit.
struct KaHighBlock {
    KaHighBlock *next; // 0x00: the next free block, while this one is free
    uint32_t size;     // 0x08: length in units, header included
    uint32_t pad;      // 0x0C
};
static_assert(sizeof(KaHighBlock) == 16, "high allocator unit");

enum { KAMEMHI_UNIT = 16 };

// A free block of the circle: where the next search starts; null before
// initialisation and while every unit is taken.
extern KaHighBlock *freep;

void KaAllocHighInit(void *start, int size);
void *KaAllocHigh(int bytes);
void KaFreeHigh(void *memory);
