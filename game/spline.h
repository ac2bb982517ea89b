// The level's named splines and the small geometry on splines and on lines in
// the ground (XZ) plane; declared with the game record (game/game.h).
#pragma once

#include <stdint.h>
#include <stddef.h>
#include <string.h>

#include "game/game.h"
#include "game/game_obj.h"

// The splines the game knows by name, bound by InitSplineTable for the
// current level; a row stays valid until the level's scene is released.
// Callers address rows by index.
enum { SPLTAB_ROWS = 73 };
extern struct spltab_s SplTab[SPLTAB_ROWS];

// Point k of a spline: each point starts with x, y, z and lies ptsize bytes
// after the one before.
static inline kavec_s SplinePointAt(const struct kagspline_s *spline, int k)
{
    kavec_s v;
    memcpy(&v, spline->pts + (ptrdiff_t)k * spline->ptsize, sizeof v);
    return v;
}

// Angles are the engine's 16-bit angles (0x10000 per turn); an angle output
// may be null.
void PointAlongSpline(struct kagspline_s *spline, float t, kavec_s *pos, int16_t *yaw, int16_t *pitch);
int NearestSplinePoint(const kavec_s *point, struct kagspline_s *spline);
float SplineDistance(struct kagspline_s *spline);
int16_t SplinePointAngle(struct kagspline_s *spline, int i);
int16_t SplinePointTilt(struct kagspline_s *spline, int i);
void AnglesBetweenPoints(const kavec_s *from, const kavec_s *to, int16_t *pitch, int16_t *yaw);
// 0: no crossing from the line's non-negative side to its negative side;
// 2: the move crossed the segment E-G; 1: it crossed the line beyond its ends.
int LineCrossed(float x0, float z0, float x1, float z1, float ex, float ez, float gx, float gz);
float DistanceToLine(const kavec_s *point, const kavec_s *a, const kavec_s *b);
float RatioAlongLine(const kavec_s *point, const kavec_s *a, const kavec_s *b);
// 0 on the first edge, 1 on the second; 0 for a point on both.
float RatioBetweenEdges(const kavec_s *point, const kavec_s *a1, const kavec_s *b1, const kavec_s *a2,
                        const kavec_s *b2);
