// Water drawing on the game thread: the wave tables that the water materials
// carry into the frame packet (wave commands, read by the WATER and WATERUV
// programs as 32 rows), the ripple quads and the underwater pass. The unit
// functions it stands for are declared in ka3d/kawater.h and ka3d/karndr.h.
#pragma once

#include "kamath/kamath.h"

// Fills one wave table (32 rows of x, y, 1.0, height) for a time and an
// amplitude, with the waves turned into the camera frame m. Every table
// starts from the same random seed, so equal arguments give equal tables.
void om_water_table(float table[128], float time, float amplitude, const kamtx_s *m);

// The camera frame of the waves: the current camera's rotation inverted,
// halved, with no projective column.
void om_water_frame(kamtx_s *m);

// Switches the system stream's target to a texture (-1 the screen) with the
// default depth buffer, the whole area as scissor; the y offset it set.
int om_water_target(int tex);
