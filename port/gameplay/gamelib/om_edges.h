// The terrain's impact response as the port wraps it: the edge grip (a
// family above this layer) sees each impact before the console response.
#pragma once

#include <stdint.h>

#include "gamelib/terrain.h"

// Set by the program's hook table; empty: the console response alone.
struct om_terrain_hooks_s {
    void (*edges_impact)(TerTempInfoType *hit, uint8_t *state);
};
extern om_terrain_hooks_s om_terrain_hooks;
