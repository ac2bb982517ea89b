// Shared scene, animation and shadow instances.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void InstInit(void);
void InstClose(void);
