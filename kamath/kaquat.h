// Quaternions (x, y, z, w; w the scalar part) and their rotation matrices.
#pragma once

#include "kamath/kamath.h"

void KaMtxToQuat(const kamtx_s *m, kaquat_s *q);
void KaQuatToMtx(const kaquat_s *q, kamtx_s *m);
void KaQuatSlerp(kaquat_s *d, const kaquat_s *a, const kaquat_s *b, float t);
void KaQuatLerp(kaquat_s *d, const kaquat_s *a, const kaquat_s *b, float t);
void KaQuatAdd(kaquat_s *d, const kaquat_s *a, const kaquat_s *b);
void KaQuatSub(kaquat_s *d, const kaquat_s *a, const kaquat_s *b);
void KaQuatMul(kaquat_s *d, const kaquat_s *a, const kaquat_s *b);
void KaQuatInv(kaquat_s *d, const kaquat_s *a);
void KaQuatNormalise(kaquat_s *d, const kaquat_s *a);
float KaQuatMagnitude(const kaquat_s *a); // the squared magnitude
