// Stand-in for the console's vsync wait until the console's small runtime
// lands: it waits for the next vblank through the game thread's yield and
// returns the field parity of that edge.
#include "port/host/om_game.h"

int sceGsSyncV(int) { return (int)(om_game_yield(true) & 1); }
