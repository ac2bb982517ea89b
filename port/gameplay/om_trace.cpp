// The per-vblank game-state trace.
#include "port/gameplay/om_trace.h"

// Game-thread state of the trace.
struct om_trace_s {
    int on; // --trace-sound: print the sound lines
};

static om_trace_s om_trace;

void om_trace_sound_start(void)
{
    om_trace.on = 1;
}
