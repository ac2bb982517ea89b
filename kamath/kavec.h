// Three-component vectors. Destination first, sources next, scalars last;
// every step single precision in the current float mode, sums of three
// products as ((x + y) + z). The destination may be a source.
#pragma once

#include "kamath/kamath.h"

// Offers geometry on points and directions: arithmetic, lengths and distances, normalising, and
// products with a matrix or an angle. The Mtx functions carry a vector through a matrix and the
// InvMtx functions carry it back. Translate, Rotate and Scale each use one part of the matrix,
// while Transform combines rotation and translation. The H forms also divide by w.
extern const kavec_s kavec_zero, kavec_one, kavec_x, kavec_y, kavec_z;

void KaVecAdd(kavec_s *d, const kavec_s *a, const kavec_s *b);
void KaVecSub(kavec_s *d, const kavec_s *a, const kavec_s *b);
void KaVecScale(kavec_s *d, const kavec_s *a, float s);
void KaVecScaleAccum(kavec_s *d, const kavec_s *a, float s);
void KaVecInvScale(kavec_s *d, const kavec_s *a, float s);
void KaVecCross(kavec_s *d, const kavec_s *a, const kavec_s *b);
void KaVecCrossRel(kavec_s *d, const kavec_s *o, const kavec_s *a, const kavec_s *b);
float KaVecDot(const kavec_s *a, const kavec_s *b);
float KaVecMagSqr(const kavec_s *a);
float KaVecMag(const kavec_s *a);
// Pass null for out when the difference is not wanted. Comparing squared distances spares the
// square root.
float KaVecDistSqr(const kavec_s *a, const kavec_s *b, kavec_s *out);
float KaVecDist(const kavec_s *a, const kavec_s *b, kavec_s *out);
float KaVecXZDistSqr(const kavec_s *a, const kavec_s *b, kavec_s *out);
float KaVecXZDist(const kavec_s *a, const kavec_s *b, kavec_s *out);
void KaVecLerp(kavec_s *d, const kavec_s *a, const kavec_s *b, float t);
// The return value is the length a had before scaling, so a caller need not measure it separately.
float KaVecNorm(kavec_s *d, const kavec_s *a);
void KaVecSurfaceNormal(kavec_s *d, const kavec_s *p0, const kavec_s *p1, const kavec_s *p2);

void KaVecMtxTranslate(kavec_s *d, const kavec_s *a, const kamtx_s *m);
void KaVecMtxRotate(kavec_s *d, const kavec_s *a, const kamtx_s *m);
void KaVecMtxTransform(kavec_s *d, const kavec_s *a, const kamtx_s *m);
void KaVecMtxTransformH(kavec_s *d, const kavec_s *a, const kamtx_s *m);
void KaVecMtxRotateH(kavec_s *d, const kavec_s *a, const kamtx_s *m);
void KaVecMtxScale(kavec_s *d, const kavec_s *a, const kamtx_s *m);
void KaVecMtxRotateValX(kavec_s *d, const kamtx_s *m, float v);
void KaVecMtxRotateValY(kavec_s *d, const kamtx_s *m, float v);
void KaVecMtxRotateValZ(kavec_s *d, const kamtx_s *m, float v);
void KaVecInvMtxTranslate(kavec_s *d, const kavec_s *a, const kamtx_s *m);
void KaVecInvMtxRotate(kavec_s *d, const kavec_s *a, const kamtx_s *m);
void KaVecInvMtxTransform(kavec_s *d, const kavec_s *a, const kamtx_s *m);
void KaVecInvMtxScale(kavec_s *d, const kavec_s *a, const kamtx_s *m);
// v is both input and output here, unlike in the forward ValX, which takes its scalar as an
// argument.
void KaVecInvMtxRotateValX(kavec_s *v, const kamtx_s *m);
void KaVecInvMtxRotateValY(kavec_s *v, const kamtx_s *m);
void KaVecInvMtxRotateValZ(kavec_s *v, const kamtx_s *m);

void KaVecRotateX(kavec_s *d, const kavec_s *v, int a);
void KaVecRotateY(kavec_s *d, const kavec_s *v, int a);
void KaVecRotateZ(kavec_s *d, const kavec_s *v, int a);
// angles: three floats holding 16-bit angle values; the third argument is not read.
void KaVecRotateAxis(kavec_s *d, const kavec_s *v, const kavec_s *ignored, const kavec_s *angles);

// t1 and t2 count in multiples of d1 and d2 as passed, so they are distances only when the
// directions have unit length.
void KaLineLineIntersect(const kavec_s *p1, const kavec_s *d1, const kavec_s *p2, const kavec_s *d2,
                         float *t1, float *t2);
