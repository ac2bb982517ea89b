// Rigid-body debris.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void InitDeb3(void);
void ProcDeb3(void);
void DrawDeb3(void);
// One rigid debris piece of a type at a position (jittered in place by the
// spread row); without a velocity it gets a random one.
struct kavec_s;
void AddDeb3(struct kavec_s *position, int type, int spread, struct kavec_s *velocity);
