// Stand-ins until the video port (kaps2/ps2video) lands: the clock's vblank
// counter and the game thread's vblank delivery do nothing yet.
#include "port/host/om_game.h"

void om_vblank_count(void *, Uint32) {}
void om_vblank_deliver(int) {}
