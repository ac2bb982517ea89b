// Visibility data of a level.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void visiSetSplineKnot(struct visidata_s *vd, int knot, int index);

// Called by the level load and the loading screens.
struct visidata_s *visiLoadData(const char *name, struct kagscn_s *scene, void **cursor);
