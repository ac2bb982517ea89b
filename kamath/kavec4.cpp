// kamath/kavec4
#include "kamath/kavec4.h"

#include "port/host/om_sd.h"
#include "port/libm/om_libm.h"

// Carries the vector operations over to four components and takes points through a 4x4 matrix
// without dividing by w. KaVec4MtxTransform takes a three-component point with an implied w of 1,
// and KaVec4MtxTransformH uses the w it is given, so one result can be fed to a further matrix.
// Nothing is kept between calls.
const kavec4_s kavec4_zero = {0.0f, 0.0f, 0.0f, 0.0f};
const kavec4_s kavec4_one = {1.0f, 1.0f, 1.0f, 1.0f};
const kavec4_s kavec4_x = {1.0f, 0.0f, 0.0f, 0.0f};
const kavec4_s kavec4_y = {0.0f, 1.0f, 0.0f, 0.0f};
const kavec4_s kavec4_z = {0.0f, 0.0f, 1.0f, 0.0f};
const kavec4_s kavec4_w = {0.0f, 0.0f, 0.0f, 1.0f};

void KaVec4Add(kavec4_s *d, const kavec4_s *a, const kavec4_s *b)
{
    d->x = a->x + b->x;
    d->y = a->y + b->y;
    d->z = a->z + b->z;
    d->w = a->w + b->w;
}

void KaVec4Sub(kavec4_s *d, const kavec4_s *a, const kavec4_s *b)
{
    d->x = a->x - b->x;
    d->y = a->y - b->y;
    d->z = a->z - b->z;
    d->w = a->w - b->w;
}

void KaVec4Scale(kavec4_s *d, const kavec4_s *a, float s)
{
    d->x = a->x * s;
    d->y = a->y * s;
    d->z = a->z * s;
    d->w = a->w * s;
}

void KaVec4ScaleAccum(kavec4_s *d, const kavec4_s *a, float s)
{
    d->x = a->x * s + d->x;
    d->y = a->y * s + d->y;
    d->z = a->z * s + d->z;
    d->w = a->w * s + d->w;
}

// Starting from the w product fixes how rounding builds up; another order of the same sum can
// differ in the last bit.
float KaVec4Dot(const kavec4_s *a, const kavec4_s *b)
{
    return ((a->w * b->w + a->x * b->x) + a->y * b->y) + a->z * b->z;
}

float KaVec4MagSqr(const kavec4_s *a)
{
    return ((a->w * a->w + a->x * a->x) + a->y * a->y) + a->z * a->z;
}

// Takes the root in double and then narrows, whereas KaVecMag uses KaFsqrt, so the two need not
// agree to the last bit.
float KaVec4Mag(const kavec4_s *a)
{
    return om_sd_to_f32(om_sqrt((double)KaVec4MagSqr(a)));
}

void KaVec4MtxTransform(kavec4_s *d, const kavec_s *a, const kamtx_s *m)
{
    const float *e = m->m;
    float x = a->x, y = a->y, z = a->z;
    d->x = ((x * e[0] + y * e[4]) + z * e[8]) + e[12];
    d->y = ((x * e[1] + y * e[5]) + z * e[9]) + e[13];
    d->z = ((x * e[2] + y * e[6]) + z * e[10]) + e[14];
    d->w = ((x * e[3] + y * e[7]) + z * e[11]) + e[15];
}

// The translation row is weighted by w: a w of 0 leaves a direction untranslated, and a w of 1
// matches KaVec4MtxTransform.
void KaVec4MtxTransformH(kavec4_s *d, const kavec4_s *a, const kamtx_s *m)
{
    const float *e = m->m;
    float x = a->x, y = a->y, z = a->z, w = a->w;
    d->x = ((x * e[0] + y * e[4]) + z * e[8]) + w * e[12];
    d->y = ((x * e[1] + y * e[5]) + z * e[9]) + w * e[13];
    d->z = ((x * e[2] + y * e[6]) + z * e[10]) + w * e[14];
    d->w = ((x * e[3] + y * e[7]) + z * e[11]) + w * e[15];
}

// t = 0 gives b; t = 1 gives (a - b) + b, not always a.
void KaVec4Lerp(kavec4_s *d, const kavec4_s *a, const kavec4_s *b, float t)
{
    d->x = (a->x - b->x) * t + b->x;
    d->y = (a->y - b->y) * t + b->y;
    d->z = (a->z - b->z) * t + b->z;
    d->w = (a->w - b->w) * t + b->w;
}
