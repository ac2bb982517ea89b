// Pooled lists. One engine allocation holds the list header and count nodes;
// callers only ever see element data, and find the node a fixed step before it.
#include "game/listman.h"

#include "kacore/kamem.h"

#include <stddef.h>

// The console steps by the node header and the element's size. On the host
// the element's room is rounded up to the header's alignment so that every
// node header stays aligned whatever size a caller asks for.
static size_t lst_stride(const kalst_s *list)
{
    size_t a = alignof(kalstnode_s);
    return sizeof(kalstnode_s) + ((size_t)list->size + a - 1) / a * a;
}

static kalstnode_s *lst_node_at(kalst_s *list, int i)
{
    return (kalstnode_s *)((char *)(list + 1) + (size_t)i * lst_stride(list));
}

static kalstnode_s *lst_node(void *data)
{
    return (kalstnode_s *)data - 1;
}

static void *lst_data(kalstnode_s *node)
{
    return node ? (void *)(node + 1) : nullptr;
}

kalst_s *KaLstCreate(int count, int size)
{
    size_t a = alignof(kalstnode_s);
    size_t stride = sizeof(kalstnode_s) + ((size_t)(uint16_t)size + a - 1) / a * a;
    kalst_s *list = (kalst_s *)KaMemAllocFn((int)(sizeof(kalst_s) + (size_t)(uint16_t)count * stride),
                                            ".\\listman.c", 36);
    list->head = nullptr;
    list->tail = nullptr;
    list->count = (uint16_t)count;
    list->size = (uint16_t)size;
    for (int i = 0; i < list->count; i++) {
        kalstnode_s *n = lst_node_at(list, i);
        n->list = list;
        n->index = (uint16_t)i;
        n->flags = 0;
        n->prev = nullptr;
        n->next = i + 1 < list->count ? lst_node_at(list, i + 1) : nullptr;
    }
    list->free = list->count ? lst_node_at(list, 0) : nullptr;
    return list;
}

void KaLstDestroy(kalst_s *list)
{
    KaMemFreeFn(list, ".\\listman.c", 64);
}

// Takes the first free node off the chain, marked in use; null when full.
static kalstnode_s *lst_take(kalst_s *list)
{
    kalstnode_s *n = list->free;
    if (!n)
        return nullptr;
    list->free = n->next;
    n->flags |= KALST_INUSE;
    return n;
}

// Links n between prev and next (either may be null: the list's ends).
static void lst_link(kalst_s *list, kalstnode_s *n, kalstnode_s *prev, kalstnode_s *next)
{
    n->prev = prev;
    n->next = next;
    if (prev)
        prev->next = n;
    else
        list->head = n;
    if (next)
        next->prev = n;
    else
        list->tail = n;
}

void *KaLstAlloc(kalst_s *list)
{
    kalstnode_s *n = lst_take(list);
    if (!n)
        return nullptr;
    lst_link(list, n, nullptr, list->head);
    return lst_data(n);
}

void *KaLstAllocBefore(void *data)
{
    kalstnode_s *at = lst_node(data);
    kalstnode_s *n = lst_take(at->list);
    if (!n)
        return nullptr;
    lst_link(at->list, n, at->prev, at);
    return lst_data(n);
}

void *KaLstAllocAfter(void *data)
{
    kalstnode_s *at = lst_node(data);
    kalstnode_s *n = lst_take(at->list);
    if (!n)
        return nullptr;
    lst_link(at->list, n, at, at->next);
    return lst_data(n);
}

void KaLstFree(void *data)
{
    kalstnode_s *n = lst_node(data);
    kalst_s *list = n->list;
    if (n->prev)
        n->prev->next = n->next;
    else
        list->head = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        list->tail = n->prev;
    n->prev = nullptr;
    n->next = list->free;
    list->free = n;
    n->flags &= (uint16_t)~KALST_INUSE;
}

void *KaLstGetNext(kalst_s *list, void *data)
{
    return lst_data(data ? lst_node(data)->next : list->head);
}

void *KaLstGetPrev(kalst_s *list, void *data)
{
    return lst_data(data ? lst_node(data)->prev : list->tail);
}

void *KaLstGetByIdx(kalst_s *list, int index)
{
    if (index < 0 || index >= list->count)
        return nullptr;
    kalstnode_s *n = lst_node_at(list, index);
    return n->flags & KALST_INUSE ? lst_data(n) : nullptr;
}
