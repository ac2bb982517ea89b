// The port's level steering. The level table comes with the game's units,
// which are not in this build yet: no entry of a --level list names a level
// on the disc, so no route is ever steered.
#include "game/om_level.h"

bool om_level_start(const char *list)
{
    (void)list;
    return false;
}

int32_t om_level_final(void)
{
    return -1;
}

void om_level_poll(void) {}

int32_t om_level_arrival(void)
{
    return -1;
}
