// Stand-ins for the game-state trace's start and frame line, until the trace
// reads the game's state: the trace counts from the first vblank, and the
// frame line has no world, time or title texture to show.
#include <stdio.h>

#include "port/host/om_pending_f14.h"

bool om_trace_vblank(int32_t vblank, int32_t *relative)
{
    *relative = vblank;
    return true;
}

void om_trace_frame(int32_t relative)
{
    printf("frame %d: world %d time %.2f tex %d\n", (int)relative, -1, -1.0, -1);
    fflush(stdout);
}
