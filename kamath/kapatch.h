// Bicubic Bezier patches, quadratic Bezier triangles and one-dimensional
// cubic Bezier curves. ctl: 16 (patch) or 6 (triangle) control points; a
// curve is 4 floats, its power form (a3, a2, a1, a0).
#pragma once

#include "kamath/kamath.h"

// ctl is stored in rows of four: u runs along a row, v from row to row.
void KaBezierCubicPatchEvaluate(kavec_s *out, const kavec_s *ctl, float u, float v);
// du and dv are derivative orders; any value outside 0 to 2 counts as 3.
void KaBezierCubicPatchEvaluatePartials(kavec_s *out, const kavec_s *ctl, int du, int dv, float u, float v);
// In all the corner functions cUV names the corner at that u and v, so c10 is at u = 1, v = 0. The
// four outputs must not lie in ctl.
void KaBezierCubicPatchPartialsU(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11);
void KaBezierCubicPatchPartialsV(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11);
void KaBezierCubicPatchPartialsUU(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11);
void KaBezierCubicPatchPartialsVV(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11);
void KaBezierCubicPatchPartialsUUU(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11);
void KaBezierCubicPatchPartialsVVV(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11);
void KaBezierCubicPatchPartialsUUV(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11);
void KaBezierCubicPatchPartialsUVV(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11);
void KaBezierCubicPatchPartialsUUVV(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11);
// Second order in u and third in v, so c01 equals c00 and c11 equals c10.
void KaBezierCubicPatchPartialsUUVVV(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11);

// The weights are used as given; a, b and c should sum to one.
void KaBezierQuadraticTriangleEvaluateBarycentric(kavec_s *out, const kavec_s *ctl, float a, float b, float c);
// u belongs to ctl[5], v to ctl[0], and the remainder 1 - u - v to ctl[3].
void KaBezierQuadraticTriangleEvaluateParametric(kavec_s *out, const kavec_s *ctl, float u, float v);
void KaBezierQuadraticTrianglePartialsUU(kavec_s *out, const kavec_s *ctl);
void KaBezierQuadraticTrianglePartialsVV(kavec_s *out, const kavec_s *ctl);
void KaBezierQuadraticTrianglePartialsUeV(kavec_s *out, const kavec_s *ctl);

// Evaluates at parameter x, with no clamping to 0 to 1.
float KaBez3EvaluateX(const float *b, float x);
void KaBez3ToCubic(const float *b, float *out);
void KaCubicToBez3(const float *a, float *out);
// left covers 0 to t and right t to 1.
void KaBez3Subdiv(const float *b, float *left, float *right, float t);
