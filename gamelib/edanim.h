// Animated scene instances.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void edanimUpdateObjects(float rate);
