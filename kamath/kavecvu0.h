// Host bodies of the console's vector-unit vector routines.
#pragma once

#include "kamath/kamath.h"

#include <stdint.h>

void KaVecMtxRotateVU0(kavec_s *d, const kavec_s *a, const kamtx_s *m);
void KaVec4MtxTransformVU0(kavec4_s *d, const kavec4_s *a, const kamtx_s *m);
void KaVec4MtxInvTransformVU0(kavec4_s *d, const kavec4_s *a, const kamtx_s *m);
void KaVec4ScaleVU0(kavec4_s *d, const kavec4_s *a, float s);
void KaVec4ScaleXYZVU0(kavec4_s *d, const kavec4_s *a, float s);
void KaVecConvertToIntVU0(int32_t *out, const kavec_s *a);

// No host body (stubs that report their first call): the homogeneous
// transform of one point, which writes nothing, and the point clip test,
// which answers 0 (inside).
void KaVec4MtxTransformHVU0(kavec4_s *d, const kavec4_s *a, const kamtx_s *m);
int KaVecClipTestPointVU0(const kavec_s *point, const kamtx_s *m);

// Sorted triangles: records 160 bytes apart with the three vertex positions
// at 16, 64 and 112. keys and tris point at the last of n.
enum { KA_VUTRI_STRIDE = 160, KA_VUTRI_V0 = 16, KA_VUTRI_V1 = 64, KA_VUTRI_V2 = 112 };
float XFormVuTriZ(float *keys, const void *tris, const kamtx_s *m, int n);
