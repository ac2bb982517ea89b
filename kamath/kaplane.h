// Planes, point-in-triangle tests, box outcodes, segment distances and
// clipping against planes of constant x, y or z.
#pragma once

#include "kamath/kamath.h"

// The normal follows the order of the points; KaPtInPoly relies on that.
void KaPlnEqn(kaplane_s *pl, const kavec_s *p0, const kavec_s *p1, const kavec_s *p2);
// Pass a unit normal if distances matter.
void KaPlnEqnPn(kaplane_s *pl, const kavec_s *p, const kavec_s *n);
float KaPlnDist(const kaplane_s *pl, const kavec_s *p);
float KaPlnDist2(const kaplane_s *pl, const kavec_s *p, const kavec_s *q);
// Returns 1 and the crossing when a and b lie on opposite sides, else 0.
int KaPlnLine(const kaplane_s *pl, const kavec_s *a, const kavec_s *b, kavec_s *out);
// Needs the plane of v0, v1, v2 in pl. dist and frac may be null.
int KaPlnLine2(const kaplane_s *pl, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2,
               const kavec_s *a, const kavec_s *b, kavec_s *out, float *dist, float *frac);
// The results are in point and dir; the return value is 0.
int KaPlnPlnIntersect(const kaplane_s *pl1, const kaplane_s *pl2, kavec_s *point, kavec_s *dir);
// The two letters name the projection axes. Reversing them reverses the accepted winding;
// KaPtInPoly chooses the pair from the plane.
int KaPtInPolyXY(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2);
int KaPtInPolyYX(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2);
int KaPtInPolyXZ(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2);
int KaPtInPolyZX(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2);
int KaPtInPolyYZ(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2);
int KaPtInPolyZY(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2);
int KaPtInPoly(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2,
               const kaplane_s *pl);
// max comes before min. Returns the KA_BOX bits, or 0 strictly inside.
int KaPointRelToBoundingBox(const kavec_s *p, const kavec_s *max, const kavec_s *min);
// Measures to the segment, ends included, not to the endless line.
float KaLineToPointDistSqr(const kavec_s *a, const kavec_s *b, const kavec_s *p);
// value points to the plane's x; null means 0.
void KaClipXPlane(kavec_s *out, const kavec_s *p, const kavec_s *d, const float *value);
void KaClipYPlane(kavec_s *out, const kavec_s *p, const kavec_s *d, const float *value);
void KaClipZPlane(kavec_s *out, const kavec_s *p, const kavec_s *d, const float *value);

// Outcode bits of KaPointRelToBoundingBox.
enum {
    KA_BOX_MAX_X = 0x01,
    KA_BOX_MAX_Y = 0x02,
    KA_BOX_MAX_Z = 0x04,
    // Each MIN bit is its MAX bit shifted left by three. The two never appear together for one
    // axis, as MAX is tested first.
    KA_BOX_MIN_X = 0x08,
    KA_BOX_MIN_Y = 0x10,
    KA_BOX_MIN_Z = 0x20,
};
