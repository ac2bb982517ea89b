// Rigid-body debris.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void InitDeb3(void);
void ProcDeb3(void);
void DrawDeb3(void);
