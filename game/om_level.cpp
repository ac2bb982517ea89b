// The level steering. Nothing is steered until the route and the overlay's
// requests exist; the swap's call is already in place.
#include "game/om_level.h"

void om_level_poll(void) {}
