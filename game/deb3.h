// Rigid-body debris.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void InitDeb3(void);
void ProcDeb3(void);
void DrawDeb3(void);
// One rigid debris piece of a type at a position (jittered in place by the
// emitter row), started at three 16-bit angles (x, y, z), or at random ones
// without them; an emitter that throws along a heading takes the y angle's.
struct kavec_s;
void AddDeb3(struct kavec_s *position, int type, int emitter, int *angles);
