// Stand-ins until their owners land: the side heaps (no side records, no
// holes), the game's superbuffer (none) and the game flow's level route and
// movie flags that the game-state trace watches.
#include "port/gameplay/om_trace.h"
#include "port/host/om_dump.h"

const om_heap_rec_s *om_heap_find(const void *)
{
    return nullptr;
}

void om_heap_each_hole(void (*)(void *, uint64_t, const char *, void *), void *) {}

unsigned char *superbuffer_base;
unsigned char *superbuffer_end;

int32_t om_level_final(void)
{
    return -1;
}

bool om_level_arrived(void)
{
    return false;
}

int32_t cutmovie_hold;
int32_t cutmovie = -1;
