// Intrusive doubly linked lists. A node record starts with a link; the list
// header has the same shape (head where a link has next, tail where it has
// prev), so the header can stand for the place before the first node.
#pragma once

struct kalstlnk_s {
    kalstlnk_s *next;  // null at the tail
    kalstlnk_s *prev;  // null at the head
};

struct kalsthdr_s {
    kalstlnk_s *head;  // first node, null when empty
    kalstlnk_s *tail;  // last node, null when empty
};
static_assert(sizeof(kalsthdr_s) == sizeof(kalstlnk_s), "a list header is laid out as a link");

void *KaListAppend(kalsthdr_s *list, void *node);
void *KaListInsert(kalsthdr_s *list, void *node);
void *KaListInsertBefore(kalsthdr_s *list, void *existing, void *node);
void *KaListInsertAfter(kalsthdr_s *list, void *existing, void *node);
void *KaListRemove(kalsthdr_s *list, void *node);
void *KaListGetHead(kalsthdr_s *list);
void *KaListGetTail(kalsthdr_s *list);
void *KaListGetNext(kalsthdr_s *list, void *node);
void *KaListGetPrev(kalsthdr_s *list, void *node);
int KaListCheck(kalsthdr_s *list);
