// Four-component vectors. Dot products and squared lengths start with w.
#pragma once

#include "kamath/kamath.h"

// Gives four-component counterparts of the kavec operations, for homogeneous points whose w must
// survive a matrix product.
extern const kavec4_s kavec4_zero, kavec4_one, kavec4_x, kavec4_y, kavec4_z, kavec4_w;

void KaVec4Add(kavec4_s *d, const kavec4_s *a, const kavec4_s *b);
void KaVec4Sub(kavec4_s *d, const kavec4_s *a, const kavec4_s *b);
void KaVec4Scale(kavec4_s *d, const kavec4_s *a, float s);
void KaVec4ScaleAccum(kavec4_s *d, const kavec4_s *a, float s);
float KaVec4Dot(const kavec4_s *a, const kavec4_s *b);
float KaVec4MagSqr(const kavec4_s *a);
float KaVec4Mag(const kavec4_s *a);
// Leaves the division to the caller: the fourth result is the w to divide the others by.
void KaVec4MtxTransform(kavec4_s *d, const kavec_s *a, const kamtx_s *m);
void KaVec4MtxTransformH(kavec4_s *d, const kavec4_s *a, const kamtx_s *m);
void KaVec4Lerp(kavec4_s *d, const kavec4_s *a, const kavec4_s *b, float t);
