// The snapshot and its lock, shared by the readers' side (om_presence.cpp)
// and the swap that fills it (om_presence_swap.cpp). The swap reads the
// game's state and sits in a file of its own, so that the programs and tests
// that only read the snapshot do not link the game.
#pragma once

#include "port/flow/om_presence.h"
#include "port/host/sdl3/om_sdl3.h"

extern om_presence_s om_presence_snap;
extern SDL_SpinLock om_presence_lock;
