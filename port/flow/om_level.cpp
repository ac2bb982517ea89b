// The level steering. Nothing is steered until the route and the overlay's
// requests exist; the swap's call is already in place.
#include "port/flow/om_level.h"

void om_level_poll(void) {}

// Until the route steering lands, no route is ever steered.

Sint32 om_level_final(void)
{
    return -1;
}

Sint32 om_level_arrival(void)
{
    return -1;
}

bool om_level_arrived(void)
{
    return false;
}

// The level table comes with the game's units, which are not in this build
// yet: no entry of a --level list names a level on the disc.
bool om_level_start(const char *list)
{
    (void)list;
    return false;
}

size_t om_level_arrivals(om_level_arrival_s *records, size_t capacity)
{
    (void)records;
    (void)capacity;
    return 0;
}
