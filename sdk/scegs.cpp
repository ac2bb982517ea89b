// The graphics synthesizer's vsync wait, on the game thread's vblank clock.
#include "sdk/sceio.h"

#include "port/host/om_game.h"

int sceGsSyncV(int mode)
{
    (void)mode;
    return (int)(om_game_yield(true) & 1);
}
