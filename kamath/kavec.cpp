// kamath/kavec. The order of every sum is part of the result: the game
// thread rounds each step toward zero.
#include "kamath/kavec.h"

#include "kamath/katrig.h"
#include "kamath/kamtx.h"

#include <float.h>
#include <math.h>

// Works on three-component vectors through pointers. The one shared state is the sine table read
// by the rotations by angle, so KaTrigInit must come before those. Matrices are 16 floats applied
// to row vectors: elements 0-2, 4-6 and 8-10 are the images of the X, Y and Z axes, and 12-14 the
// translation. The inverse rotations multiply by the transpose, which undoes a matrix only if its
// rows are perpendicular and of unit length.
const kavec_s kavec_zero = {0.0f, 0.0f, 0.0f};
const kavec_s kavec_one = {1.0f, 1.0f, 1.0f};
const kavec_s kavec_x = {1.0f, 0.0f, 0.0f};
const kavec_s kavec_y = {0.0f, 1.0f, 0.0f};
const kavec_s kavec_z = {0.0f, 0.0f, 1.0f};

void KaVecAdd(kavec_s *d, const kavec_s *a, const kavec_s *b)
{
    d->x = a->x + b->x;
    d->y = a->y + b->y;
    d->z = a->z + b->z;
}

void KaVecSub(kavec_s *d, const kavec_s *a, const kavec_s *b)
{
    d->x = a->x - b->x;
    d->y = a->y - b->y;
    d->z = a->z - b->z;
}

void KaVecScale(kavec_s *d, const kavec_s *a, float s)
{
    d->x = a->x * s;
    d->y = a->y * s;
    d->z = a->z * s;
}

void KaVecScaleAccum(kavec_s *d, const kavec_s *a, float s)
{
    d->x = a->x * s + d->x;
    d->y = a->y * s + d->y;
    d->z = a->z * s + d->z;
}

void KaVecInvScale(kavec_s *d, const kavec_s *a, float s)
{
    // One reciprocal and three products, not three divisions: when rounding toward zero, 3 over 3
    // comes out as 0.99999994. s must not be zero.
    float r = 1.0f / s;
    d->x = a->x * r;
    d->y = a->y * r;
    d->z = a->z * r;
}

void KaVecCross(kavec_s *d, const kavec_s *a, const kavec_s *b)
{
    // All six inputs are loaded before d is written, since d may be a or b.
    float ax = a->x, ay = a->y, az = a->z, bx = b->x, by = b->y, bz = b->z;
    d->x = ay * bz - az * by;
    d->y = az * bx - ax * bz;
    d->z = ax * by - ay * bx;
}

void KaVecCrossRel(kavec_s *d, const kavec_s *o, const kavec_s *a, const kavec_s *b)
{
    kavec_s u, v;
    KaVecSub(&u, a, o);
    KaVecSub(&v, b, o);
    KaVecCross(d, &u, &v);
}

float KaVecDot(const kavec_s *a, const kavec_s *b)
{
    return (a->x * b->x + a->y * b->y) + a->z * b->z;
}

float KaVecMagSqr(const kavec_s *a)
{
    return (a->x * a->x + a->y * a->y) + a->z * a->z;
}

float KaVecMag(const kavec_s *a)
{
    return KaFsqrt(KaVecMagSqr(a));
}

// out, when not null, receives a - b. It is written after the whole difference is known, so it may
// be a or b.
float KaVecDistSqr(const kavec_s *a, const kavec_s *b, kavec_s *out)
{
    kavec_s e;
    KaVecSub(&e, a, b);
    if (out)
        *out = e;
    return KaVecMagSqr(&e);
}

float KaVecDist(const kavec_s *a, const kavec_s *b, kavec_s *out)
{
    return KaFsqrt(KaVecDistSqr(a, b, out));
}

float KaVecXZDistSqr(const kavec_s *a, const kavec_s *b, kavec_s *out)
{
    kavec_s e = {a->x - b->x, 0.0f, a->z - b->z};
    if (out)
        *out = e;
    // The 0.0f holds the place of the y term, keeping the same sequence of additions as
    // KaVecMagSqr.
    return (e.x * e.x + 0.0f) + e.z * e.z;
}

float KaVecXZDist(const kavec_s *a, const kavec_s *b, kavec_s *out)
{
    return KaFsqrt(KaVecXZDistSqr(a, b, out));
}

// t = 1 gives a, t = 0 gives b.
void KaVecLerp(kavec_s *d, const kavec_s *a, const kavec_s *b, float t)
{
    float u = 1.0f - t;
    d->x = b->x * u + a->x * t;
    d->y = b->y * u + a->y * t;
    d->z = b->z * u + a->z * t;
}

float KaVecNorm(kavec_s *d, const kavec_s *a)
{
    float len = __builtin_sqrtf(fabsf((a->x * a->x + a->y * a->y) + a->z * a->z));
    // A zero length takes FLT_MAX in place of a division by zero, so the zero vector stays zero
    // and the returned length 0 tells the caller.
    float k = len == 0.0f ? FLT_MAX : 1.0f / len;
    d->x = a->x * k;
    d->y = a->y * k;
    d->z = a->z * k;
    return len;
}

// Crosses p0 - p2 with p0 - p1, so the winding picks the side: (0,0,0), (1,0,0), (0,1,0) gives
// (0,0,-1). The points must not lie on one line, since the length of the cross product is the
// divisor.
void KaVecSurfaceNormal(kavec_s *d, const kavec_s *p0, const kavec_s *p1, const kavec_s *p2)
{
    kavec_s u, v, n;
    KaVecSub(&u, p0, p2);
    KaVecSub(&v, p0, p1);
    KaVecCross(&n, &u, &v);
    float len = KaFsqrt((n.x * n.x + n.y * n.y) + n.z * n.z);
    float r = 1.0f / len;
    KaVecScale(d, &n, r);
}

void KaVecMtxTranslate(kavec_s *d, const kavec_s *a, const kamtx_s *m)
{
    d->x = a->x + m->m[12];
    d->y = a->y + m->m[13];
    d->z = a->z + m->m[14];
}

void KaVecMtxRotate(kavec_s *d, const kavec_s *a, const kamtx_s *m)
{
    const float *e = m->m;
    float x = a->x, y = a->y, z = a->z;
    d->x = (x * e[0] + y * e[4]) + z * e[8];
    d->y = (x * e[1] + y * e[5]) + z * e[9];
    d->z = (x * e[2] + y * e[6]) + z * e[10];
}

void KaVecMtxTransform(kavec_s *d, const kavec_s *a, const kamtx_s *m)
{
    const float *e = m->m;
    float x = a->x, y = a->y, z = a->z;
    d->x = ((x * e[0] + y * e[4]) + z * e[8]) + e[12];
    d->y = ((x * e[1] + y * e[5]) + z * e[9]) + e[13];
    d->z = ((x * e[2] + y * e[6]) + z * e[10]) + e[14];
}

// Projects a point: the fourth column gives w, and one reciprocal of it scales all three results.
// w must not be zero.
void KaVecMtxTransformH(kavec_s *d, const kavec_s *a, const kamtx_s *m)
{
    const float *e = m->m;
    float x = a->x, y = a->y, z = a->z;
    float w = ((x * e[3] + y * e[7]) + z * e[11]) + e[15];
    float r = 1.0f / w;
    float tx = ((x * e[0] + y * e[4]) + z * e[8]) + e[12];
    float ty = ((x * e[1] + y * e[5]) + z * e[9]) + e[13];
    float tz = ((x * e[2] + y * e[6]) + z * e[10]) + e[14];
    d->x = tx * r;
    d->y = ty * r;
    d->z = tz * r;
}

// Leaves out the translation row, e[15] included, so w comes from e[3], e[7] and e[11] alone; a
// matrix with zeros there gives no usable w.
void KaVecMtxRotateH(kavec_s *d, const kavec_s *a, const kamtx_s *m)
{
    const float *e = m->m;
    float x = a->x, y = a->y, z = a->z;
    float w = (x * e[3] + y * e[7]) + z * e[11];
    float r = 1.0f / w;
    float tx = (x * e[0] + y * e[4]) + z * e[8];
    float ty = (x * e[1] + y * e[5]) + z * e[9];
    float tz = (x * e[2] + y * e[6]) + z * e[10];
    d->x = tx * r;
    d->y = ty * r;
    d->z = tz * r;
}

void KaVecMtxScale(kavec_s *d, const kavec_s *a, const kamtx_s *m)
{
    d->x = a->x * m->m[0];
    d->y = a->y * m->m[5];
    d->z = a->z * m->m[10];
}

void KaVecMtxRotateValX(kavec_s *d, const kamtx_s *m, float v)
{
    d->x = v * m->m[0];
    d->y = v * m->m[1];
    d->z = v * m->m[2];
}

void KaVecMtxRotateValY(kavec_s *d, const kamtx_s *m, float v)
{
    d->x = v * m->m[4];
    d->y = v * m->m[5];
    d->z = v * m->m[6];
}

void KaVecMtxRotateValZ(kavec_s *d, const kamtx_s *m, float v)
{
    d->x = v * m->m[8];
    d->y = v * m->m[9];
    d->z = v * m->m[10];
}

void KaVecInvMtxTranslate(kavec_s *d, const kavec_s *a, const kamtx_s *m)
{
    d->x = a->x - m->m[12];
    d->y = a->y - m->m[13];
    d->z = a->z - m->m[14];
}

// Takes dot products with the rows, which is the transpose at work. Scale is not undone: with rows
// of length 2, a round trip multiplies the vector by 4.
void KaVecInvMtxRotate(kavec_s *d, const kavec_s *a, const kamtx_s *m)
{
    const float *e = m->m;
    float x = a->x, y = a->y, z = a->z;
    d->x = (x * e[0] + y * e[1]) + z * e[2];
    d->y = (x * e[4] + y * e[5]) + z * e[6];
    d->z = (x * e[8] + y * e[9]) + z * e[10];
}

void KaVecInvMtxTransform(kavec_s *d, const kavec_s *a, const kamtx_s *m)
{
    kavec_s e;
    // The forward transform adds the translation last, so it comes off first.
    KaVecInvMtxTranslate(&e, a, m);
    KaVecInvMtxRotate(d, &e, m);
}

void KaVecInvMtxScale(kavec_s *d, const kavec_s *a, const kamtx_s *m)
{
    d->x = a->x / m->m[0];
    d->y = a->y / m->m[5];
    d->z = a->z / m->m[10];
}

// Treats v as (x, 0, 0), ignoring its old y and z, and overwrites all three; x is saved because
// the first store replaces it.
void KaVecInvMtxRotateValX(kavec_s *v, const kamtx_s *m)
{
    float e = v->x;
    v->x = e * m->m[0];
    v->y = e * m->m[4];
    v->z = e * m->m[8];
}

void KaVecInvMtxRotateValY(kavec_s *v, const kamtx_s *m)
{
    float e = v->y;
    v->x = e * m->m[1];
    v->y = e * m->m[5];
    v->z = e * m->m[9];
}

void KaVecInvMtxRotateValZ(kavec_s *v, const kamtx_s *m)
{
    float e = v->z;
    v->x = e * m->m[2];
    v->y = e * m->m[6];
    v->z = e * m->m[10];
}

// A positive quarter turn carries +Y to +Z; in KaVecRotateY it carries +Z to +X, and in
// KaVecRotateZ +X to +Y.
void KaVecRotateX(kavec_s *d, const kavec_s *v, int a)
{
    float s = KaSin(a), c = KaCos(a);
    float x = v->x, y = v->y, z = v->z;
    d->x = x;
    d->y = y * c - z * s;
    d->z = z * c + y * s;
}

void KaVecRotateY(kavec_s *d, const kavec_s *v, int a)
{
    float s = KaSin(a), c = KaCos(a);
    float x = v->x, y = v->y, z = v->z;
    d->x = z * s + x * c;
    d->y = y;
    d->z = z * c - x * s;
}

void KaVecRotateZ(kavec_s *d, const kavec_s *v, int a)
{
    float s = KaSin(a), c = KaCos(a);
    float x = v->x, y = v->y, z = v->z;
    d->x = x * c - y * s;
    d->y = y * c + x * s;
    d->z = z;
}

namespace {

// The table entries of an angle held in a float: the sine at the truncated
// value, the cosine at the truncated float sum value + 16384.
void float_angle(float a, float *s, float *c)
{
    *s = KaTrigTable[(int)a & 0xFFFF];
    *c = KaTrigTable[(int)(a + 16384.0f) & 0xFFFF];
}

} // namespace

// Rotates about X, then Y, then Z, like the three functions above in a row, but multiplied out
// with a fixed order of terms. An angle of 16384.0 is a quarter turn.
void KaVecRotateAxis(kavec_s *d, const kavec_s *v, const kavec_s *ignored, const kavec_s *angles)
{
    (void)ignored;
    float sx, cx, sy, cy, sz, cz;
    float_angle(angles->x, &sx, &cx);
    float_angle(angles->y, &sy, &cy);
    float_angle(angles->z, &sz, &cz);
    float x = v->x, y = v->y, z = v->z;
    d->x = (sx * sz + (cx * sy) * cz) * z + (((sx * sy) * cz - cx * sz) * y + (cy * cz) * x);
    d->y = ((cx * sy) * sz - cz * sx) * z + ((cx * cz + (sx * sy) * sz) * y + (cy * sz) * x);
    d->z = ((y * sx) * cy + (z * cx) * cy) - x * sy;
}

// Finds where two lines come closest, at p1 + t1 * d1 and p2 + t2 * d2. With p1 = (0,0,0), d1 =
// (1,0,0), p2 = (2,-3,0), d2 = (0,1,0), t1 is 2 and t2 is 3, both reaching (2,0,0). The directions
// must not be parallel, or n is zero.
void KaLineLineIntersect(const kavec_s *p1, const kavec_s *d1, const kavec_s *p2, const kavec_s *d2,
                         float *t1, float *t2)
{
    kavec_s n, dp;
    KaVecCross(&n, d1, d2);
    float k = 1.0f / KaFsqrt((n.x * n.x + n.y * n.y) + n.z * n.z);
    // The determinants carry a factor of the squared length of n, so the reciprocal length is
    // squared to cancel it.
    k = k * k;
    KaVecSub(&dp, p2, p1);
    kamtx_s m = kamtx_identity;
    const kavec_s *rows[3] = {&dp, d2, &n};
    for (int r = 0; r < 3; r++) {
        m.m[4 * r] = rows[r]->x;
        m.m[4 * r + 1] = rows[r]->y;
        m.m[4 * r + 2] = rows[r]->z;
    }
    *t1 = KaMtxDet3(&m) * k;
    // Only the middle row changes, from d2 to d1; the rows for dp and n serve both determinants.
    m.m[4] = d1->x;
    m.m[5] = d1->y;
    m.m[6] = d1->z;
    *t2 = KaMtxDet3(&m) * k;
}
