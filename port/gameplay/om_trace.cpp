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

// The trace line reads the sound driver's state, which lands with the sound
// units; until then a vblank has nothing to trace.
void om_trace_sound_vblank(void) {}
