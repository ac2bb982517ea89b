// Intrusive doubly linked lists. Every operation returns the neighbour the
// engine's callers expect (see each function); nodes keep their own links
// when they are removed.

#include "kacore/kalist.h"

#include "kacore/kaerror.h"

static kalstlnk_s *ka_link(void *node)
{
    return (kalstlnk_s *)node;
}

// Returns the old tail.
void *KaListAppend(kalsthdr_s *list, void *node)
{
    kalstlnk_s *n = ka_link(node), *old = list->tail;
    n->next = nullptr;
    n->prev = old;
    if (old)
        old->next = n;
    else
        list->head = n;
    list->tail = n;
    return old;
}

// Returns the old head.
void *KaListInsert(kalsthdr_s *list, void *node)
{
    kalstlnk_s *n = ka_link(node), *old = list->head;
    n->prev = nullptr;
    n->next = old;
    if (old)
        old->prev = n;
    else
        list->tail = n;
    list->head = n;
    return old;
}

// Returns the existing node's old prev (the old head when it is null).
void *KaListInsertBefore(kalsthdr_s *list, void *existing, void *node)
{
    if (!existing)
        return KaListInsert(list, node);
    kalstlnk_s *e = ka_link(existing), *n = ka_link(node), *before = e->prev;
    n->next = e;
    n->prev = before;
    if (before)
        before->next = n;
    else
        list->head = n;
    e->prev = n;
    return before;
}

// Returns the existing node's old next (the old tail when it is null).
void *KaListInsertAfter(kalsthdr_s *list, void *existing, void *node)
{
    if (!existing)
        return KaListAppend(list, node);
    kalstlnk_s *e = ka_link(existing), *n = ka_link(node), *after = e->next;
    n->prev = e;
    n->next = after;
    if (after)
        after->prev = n;
    else
        list->tail = n;
    e->next = n;
    return after;
}

// Returns the node's next.
void *KaListRemove(kalsthdr_s *list, void *node)
{
    kalstlnk_s *n = ka_link(node);
    if (n->next)
        n->next->prev = n->prev;
    else
        list->tail = n->prev;
    if (n->prev)
        n->prev->next = n->next;
    else
        list->head = n->next;
    return n->next;
}

void *KaListGetHead(kalsthdr_s *list)
{
    return list->head;
}

void *KaListGetTail(kalsthdr_s *list)
{
    return list->tail;
}

void *KaListGetNext(kalsthdr_s *list, void *node)
{
    return node ? ka_link(node)->next : list->head;
}

void *KaListGetPrev(kalsthdr_s *list, void *node)
{
    return node ? ka_link(node)->prev : list->tail;
}

int KaListCheck(kalsthdr_s *list)
{
    int count = 0;
    kalstlnk_s *before = nullptr;
    for (kalstlnk_s *n = list->head; n; n = n->next) {
        if (n->prev != before)
            KaErrorProlog("kalist.c", __LINE__)("assert");
        before = n;
        count++;
    }
    if (before != list->tail)
        KaErrorProlog("kalist.c", __LINE__)("assert");
    return count;
}
