// Stand-ins until the side heaps land: no side records, no holes.
#include "port/host/om_dump.h"

const om_heap_rec_s *om_heap_find(const void *)
{
    return nullptr;
}

void om_heap_each_hole(void (*)(void *, uint64_t, const char *, void *), void *) {}
