// The game-state snapshot.
#include "game/om_presence.h"

static om_presence_s om_presence_snap;

const om_presence_s *om_presence_peek(void)
{
    return &om_presence_snap;
}

// The snapshot's fields come from the game's units, which are not here yet:
// there is nothing newer to copy.
void om_presence_swap(void) {}
