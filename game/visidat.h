// Visibility data of a level.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void visiSetSplineKnot(struct visidata_s *vd, int knot, int index);
