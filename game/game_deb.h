// Game debris effects.
#pragma once

#include <stdint.h>

// Called by the level load.
void InitGameDebris(void);
