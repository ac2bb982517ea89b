// Placed level objects.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void edobjUpdateObjects(float rate);
