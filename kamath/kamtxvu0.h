// Host bodies of the console's vector-unit matrix routines.
#pragma once

#include "kamath/kamath.h"

void KaMtxMulVU0(kamtx_s *d, const kamtx_s *a, const kamtx_s *b);
// Multiplies a[k] by b[k] into d[k] for n matrices.
void KaMtxMulArrayVU0(kamtx_s *d, const kamtx_s *a, const kamtx_s *b, int n);
void KaMtxMulRVU0(kamtx_s *d, const kamtx_s *a, const kamtx_s *b);
void KaMtxScaleVU0(kamtx_s *m, const kavec_s *s);
void KaMtxPreScaleVU0(kamtx_s *m, const kavec_s *s);
// Meant for a rotation with a translation; it transposes instead of solving a general inverse.
void KaMtxInvVU0(kamtx_s *d, const kamtx_s *m);
void KaMtxSetRotateXYZVU0(kamtx_s *m, const kaangvec_s *ang);
