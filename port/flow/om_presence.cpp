// The game-state snapshot: the readers' side.
#include "port/flow/om_presence.h"

#include "port/flow/om_presence_state.h"

// Shares one game-state record, as a locked copy or a bare pointer.
om_presence_s om_presence_snap;
SDL_SpinLock om_presence_lock;

const om_presence_s *om_presence_peek(void)
{
    return &om_presence_snap;
}

void om_presence_poll(om_presence_s *out)
{
    // The lock keeps the copy from mixing two frames.
    SDL_LockSpinlock(&om_presence_lock);
    *out = om_presence_snap;
    SDL_UnlockSpinlock(&om_presence_lock);
}
