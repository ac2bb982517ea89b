// The game-state snapshot.
#include "port/flow/om_presence.h"

#include "port/host/sdl3/om_sdl3.h"

static om_presence_s om_presence_snap;
static om_presence_s om_presence_game;
static SDL_SpinLock om_presence_lock;

const om_presence_s *om_presence_peek(void)
{
    return &om_presence_snap;
}

om_presence_s *om_presence_state(void)
{
    return &om_presence_game;
}

void om_presence_swap(void)
{
    SDL_LockSpinlock(&om_presence_lock);
    om_presence_snap = om_presence_game;
    om_presence_snap.valid = 1;
    SDL_UnlockSpinlock(&om_presence_lock);
}

void om_presence_poll(om_presence_s *out)
{
    SDL_LockSpinlock(&om_presence_lock);
    *out = om_presence_snap;
    SDL_UnlockSpinlock(&om_presence_lock);
}
