// The per-vblank game-state trace: its start point, the shared vblank
// origin of the sound lines, the captures and the dumps.
#include "port/gameplay/om_trace.h"

#include "port/flow/om_level.h"

// Game-thread state of the trace.
struct om_trace_s {
    int on;            // --trace-sound: print the sound lines
    bool started;      // the game-state trace runs
    uint32_t base;     // the vblank count at its start
    bool seen;         // a vblank was looked at before
    uint32_t last;     // the last vblank looked at
    int32_t last_hold; // cutmovie_hold at that vblank
};

static om_trace_s om_trace;

void om_trace_sound_start(void)
{
    om_trace.on = 1;
}

bool om_trace_sound_on(void)
{
    return om_trace.on == 1;
}

// The trace starts at the first delivered vblank at which the --level route's
// last level has arrived, or, without a route, the movie hold flag has just
// become 1 while no movie is chosen.
bool om_trace_vblank(uint32_t vblank, int32_t *relative)
{
    if (!om_trace.started && !(om_trace.seen && om_trace.last == vblank)) {
        int32_t hold = cutmovie_hold;
        bool start = om_level_final() >= 0 ? om_level_arrived()
                                           : hold == 1 && (!om_trace.seen || om_trace.last_hold != 1) && cutmovie == 0;
        om_trace.seen = true;
        om_trace.last = vblank;
        om_trace.last_hold = hold;
        if (start) {
            om_trace.started = true;
            om_trace.base = vblank;
        }
    }
    if (om_trace.started)
        *relative = (int32_t)(vblank - om_trace.base);
    return om_trace.started;
}
