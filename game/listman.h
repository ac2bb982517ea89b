// Pooled lists: fixed-capacity pools of equal-sized elements in one block,
// with a free chain and a doubly linked list of the elements in use.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kalstnode_s;

// The list header. Its head and tail sit where a node keeps next and prev.
struct kalst_s {
    struct kalstnode_s *free; // 0: first node of the free chain, null when the pool is full
    struct kalstnode_s *head; // 4 (host 8): first used node, null when none is used
    struct kalstnode_s *tail; // 8 (host 16): last used node, null when none is used
    uint16_t count;           // 12 (host 24): nodes in the block
    uint16_t size;            // 14 (host 26): bytes of an element's data
};
OM_LAYOUT(struct kalst_s, 16, 4, 32, 8);

// The header in front of each element's data.
struct kalstnode_s {
    struct kalst_s *list;     // 0: the list that owns the node
    struct kalstnode_s *next; // 4 (host 8): next used node, or next free node while free
    struct kalstnode_s *prev; // 8 (host 16): previous used node, null at the head
    uint16_t index;           // 12 (host 24): position in the block, 0 .. count-1
    uint16_t flags;           // 14 (host 26): KALST_INUSE
};
OM_LAYOUT(struct kalstnode_s, 16, 4, 32, 8);

enum { KALST_INUSE = 0x0001 };

kalst_s *KaLstCreate(int count, int size);
void KaLstDestroy(kalst_s *list);
void *KaLstAlloc(kalst_s *list);
void *KaLstAllocBefore(void *data);
void *KaLstAllocAfter(void *data);
void KaLstFree(void *data);
void *KaLstGetNext(kalst_s *list, void *data);
void *KaLstGetPrev(kalst_s *list, void *data);
void *KaLstGetByIdx(kalst_s *list, int index);
