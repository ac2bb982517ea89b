// The live profile's swap. Requests are queued by the profile editor, which
// lands with the live profile; until then no request is ever queued.
#include "port/gameplay/om_gameplay.h"

void om_gameplay_swap(void) {}
