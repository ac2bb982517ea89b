// Visibility data of a level.
#pragma once

#include <stdint.h>

// Called by the game's main loop: the mask of that knot of that spline on
// the scene's instances (nothing when the spline and knot are the last ones).
void visiSetSplineKnot(struct visidata_s *vd, int spline, int knot);
// The next visiSetSplineKnot applies its mask even for the same knot.
void visiReset(struct visidata_s *vd);

// Called by the level load and the loading screens.
struct visidata_s *visiLoadData(const char *name, struct kagscn_s *scene, void **cursor);
