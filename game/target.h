// The player's targeting ray, the crate tally over the level's end crate and
// the aiming sight.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"

// The nearest hit of the last ray test as a fraction of its ray; the crate
// and creature ray tests leave theirs here too.
extern float temp_ratio;
// The nearest hit of the targeting ray is a target (not a wall, not the camera).
extern int32_t plr_target_found;
// The targeting ray's start and the aimed point; the aiming direction. The
// player mover sets them and the sight draws from them.
extern kavec_s plr_target_pos[2];
extern kavec_s plr_target_dir;

// Spacing and size of the tally's letters, and how far it stands out toward
// the camera.
extern float CRATECOUNT3DSCALE;
extern float CRATECOUNT3DSEPERATION;

// 1 when the segment passes within radius of the centre before its end;
// temp_ratio holds the fraction of the closest approach (1.0 when none).
int RayIntersectSphere(const kavec_s *start, const kavec_s *end, const kavec_s *centre, float radius);
// Casts the ray start + dir x length: out is its end shortened to the nearest
// crate, creature or fruit; temp_ratio and plr_target_found tell what it met.
// A wall before that shortens the aimed point (the second of plr_target_pos).
void GameRayCast(kavec_s *start, kavec_s *dir, float length, kavec_s *out);

// The end crate at p turned by angle, and the broken-crate tally over it
// facing the camera.
void Draw3DCrateCount(kavec_s *p, int angle);
// The beam from the weapon's sight to the aimed point and the cross there.
void DrawTarget(void);
