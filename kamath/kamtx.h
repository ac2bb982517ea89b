// 4x4 matrices, row vectors (p' = p * M), translation in elements 12 to 14.
// Destination first; sums over the shared index left to right, a
// translation or fourth term last.
#pragma once

#include "kamath/kamath.h"

// Declares the matrix operations: setters that overwrite a matrix, products and sums, in-place
// changes, inverses, and axis access and aiming. Integer angles go through the engine's sine
// table, while the functions ending in XR, YR and ZR take radians and have the matrix as their
// second argument. Products use gm as scratch, so its content lasts only until the next one.
extern const kamtx_s kamtx_identity, kamtx_zero;
extern kamtx_s gm; // the products' temporary, so a destination may be an operand

void KaMtxSetZero(kamtx_s *m);
void KaMtxSetIdentity(kamtx_s *m);
void KaMtxSetTranslation(kamtx_s *m, const kavec_s *t);
void KaMtxSetScale(kamtx_s *m, const kavec_s *s);
void KaMtxSetRotationX(kamtx_s *m, int a);
void KaMtxSetRotationY(kamtx_s *m, int a);
void KaMtxSetRotationZ(kamtx_s *m, int a);
void KaMtxSetRotateXYZ(kamtx_s *m, const kaangvec_s *ang);
void KaMtxSetRotationAxis(kamtx_s *m, int a, const kavec_s *axis);
void KaMtxSkewSymmetric(kamtx_s *m, const kavec_s *v);

void KaMtxMul(kamtx_s *d, const kamtx_s *a, const kamtx_s *b);
void KaMtxMulH(kamtx_s *d, const kamtx_s *a, const kamtx_s *b);
void KaMtxMulR(kamtx_s *d, const kamtx_s *a, const kamtx_s *b);
void KaMtxAddR(kamtx_s *d, const kamtx_s *a, const kamtx_s *b);
void KaMtxSubR(kamtx_s *d, const kamtx_s *a, const kamtx_s *b);

// The plain forms apply the change after the matrix, in outer space; the Pre forms apply it
// before, along the matrix's own axes.
void KaMtxTranslate(kamtx_s *m, const kavec_s *t);
void KaMtxPreTranslate(kamtx_s *m, const kavec_s *t);
void KaMtxScale(kamtx_s *m, const kavec_s *s);
void KaMtxPreScale(kamtx_s *m, const kavec_s *s);
void KaMtxRotateX(kamtx_s *m, int a);
void KaMtxRotateY(kamtx_s *m, int a);
void KaMtxRotateZ(kamtx_s *m, int a);
void KaMtxRotateXR(float radians, kamtx_s *m);
void KaMtxRotateYR(float radians, kamtx_s *m);
void KaMtxRotateZR(float radians, kamtx_s *m);
void KaMtxPreRotateX(kamtx_s *m, int a);
void KaMtxPreRotateY(kamtx_s *m, int a);
void KaMtxPreRotateZ(kamtx_s *m, int a);

// KaMtxInv and KaMtxInvR transpose, so they suit unscaled rotations; KaMtxInvRSS also takes scale
// and shear but drops the translation; KaMtxInvH handles a full 4x4 and leaves d unchanged if m is
// singular.
void KaMtxInv(kamtx_s *d, const kamtx_s *m);
void KaMtxInvR(kamtx_s *d, const kamtx_s *m);
void KaMtxInvRSS(kamtx_s *d, const kamtx_s *m); // d must not be m
void KaMtxInvH(kamtx_s *d, const kamtx_s *m);
void KaMtxTranspose(kamtx_s *d, const kamtx_s *m);
void KaMtxTransposeR(kamtx_s *d, const kamtx_s *m);

void KaMtxGetXAxis(const kamtx_s *m, kavec_s *out);
void KaMtxGetYAxis(const kamtx_s *m, kavec_s *out);
void KaMtxGetZAxis(const kamtx_s *m, kavec_s *out);
void KaMtxGetTranslation(const kamtx_s *m, kavec_s *out);
kavec_s *KaMtxGetScale(kavec_s *d, const kamtx_s *m);
float KaMtxDet3(const kamtx_s *m);
void KaMtxOrth(kamtx_s *m);
void KaMtxAlignX(kamtx_s *m, const kavec_s *v);
void KaMtxAlignY(kamtx_s *m, const kavec_s *v);
// Keeps the length of each row, whereas the X and Y versions give the aimed row the length of v.
void KaMtxAlignZ(kamtx_s *m, const kavec_s *v);
void KaMtxLookAtX(kamtx_s *m, const kavec_s *p);
void KaMtxLookAtY(kamtx_s *m, const kavec_s *p);
void KaMtxLookAtZ(kamtx_s *m, const kavec_s *p);
