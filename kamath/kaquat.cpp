// kamath/kaquat. Single precision in the current float mode, except the
// spherical interpolation and the normalising square root (IEEE doubles).
#include "kamath/kaquat.h"

#include "port/host/om_sd.h"
#include "port/libm/om_libm.h"

namespace {

// i is 0 to 2; w is not reachable this way.
float *component(kaquat_s *q, int i)
{
    float *c[3] = {&q->x, &q->y, &q->z};
    return c[i];
}

float squared(const kaquat_s *a)
{
    return ((a->w * a->w + a->x * a->x) + a->y * a->y) + a->z * a->z;
}

} // namespace

void KaMtxToQuat(const kamtx_s *mtx, kaquat_s *q)
{
    const float *m = mtx->m;
    float trace = (m[0] + m[5]) + m[10];
    // For a rotation, trace + 1 is four times w squared. A positive trace keeps w above one half,
    // so the division by s is well conditioned. The identity has trace 3, s = 2 and w = 1.
    if (trace > 0.0f) {
        float s = KaFsqrt(trace + 1.0f);
        q->w = s * 0.5f;
        float r = 0.5f / s;
        q->x = (m[6] - m[9]) * r;
        q->y = (m[8] - m[2]) * r;
        q->z = (m[1] - m[4]) * r;
        return;
    }
    static const int next[3] = {1, 2, 0};
    // Otherwise the largest diagonal element, at 5 * i, marks the largest of x, y and z, which is
    // found first and used as divisor. A half turn about x has diagonal 1, -1, -1: i is 0, s is 2
    // and x is 1.
    int i = m[5] > m[0] ? 1 : 0;
    if (m[10] > m[5 * i])
        i = 2;
    int j = next[i], k = next[j];
    float s = KaFsqrt((m[5 * i] - (m[5 * j] + m[5 * k])) + 1.0f);
    *component(q, i) = 0.5f * s;
    // The guard avoids dividing by zero; the other three components then become 0.
    float r = s != 0.0f ? 0.5f / s : 0.0f;
    q->w = (m[4 * j + k] - m[4 * k + j]) * r;
    *component(q, j) = (m[4 * i + j] + m[4 * j + i]) * r;
    *component(q, k) = (m[4 * i + k] + m[4 * k + i]) * r;
}

void KaQuatToMtx(const kaquat_s *q, kamtx_s *mtx)
{
    // Each element is quadratic in q, so q and -q give the same matrix, and a quaternion that is
    // not of unit length scales the rotation part by its squared length.
    float x = q->x, y = q->y, z = q->z, w = q->w;
    float zw = (z * w) * 2.0f, xy = (x * y) * 2.0f, xz = (x * z) * 2.0f, yw = (y * w) * 2.0f;
    float yz = (y * z) * 2.0f, xw = (x * w) * 2.0f;
    float w2 = w * w, x2 = x * x, y2 = y * y, z2 = z * z;
    float wx = w2 - x2;
    float *m = mtx->m;
    m[0] = ((w2 + x2) - y2) - z2;
    m[1] = zw + xy;
    m[2] = xz - yw;
    m[3] = 0.0f;
    m[4] = xy - zw;
    m[5] = (wx + y2) - z2;
    m[6] = yz + xw;
    m[7] = 0.0f;
    m[8] = xz + yw;
    m[9] = yz - xw;
    m[10] = (wx - y2) + z2;
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void KaQuatSlerp(kaquat_s *d, const kaquat_s *a, const kaquat_s *b, float t)
{
    const float av[4] = {a->x, a->y, a->z, a->w};
    float bv[4] = {b->x, b->y, b->z, b->w};
    double cosine = (double)(((av[0] * bv[0] + av[1] * bv[1]) + av[2] * bv[2]) + av[3] * bv[3]);
    // q and -q are the same rotation, so b is negated when the dot product is negative, to take
    // the shorter way round.
    if (cosine < 0.0) {
        cosine = om_sd_sub(0.0, cosine);
        for (float &c : bv)
            c = -c;
    }
    double td = (double)t, k0, k1;
    // Parallel inputs have a zero sine to divide by, and rounding can push the cosine above one,
    // outside the range of the arc cosine; both cases blend linearly instead. At right angles with
    // t = 0.5, both factors are about 0.707.
    if (om_sd_sub(1.0, cosine) > 0.0) {
        double theta = om_acos(cosine);
        double st = om_sin(theta);
        k0 = om_sd_div(om_sin(om_sd_mul(om_sd_sub(1.0, td), theta)), st);
        k1 = om_sd_div(om_sin(om_sd_mul(td, theta)), st);
    } else {
        k0 = om_sd_sub(1.0, td);
        k1 = td;
    }
    float out[4];
    for (int c = 0; c < 4; c++)
        out[c] = om_sd_to_f32(om_sd_add(om_sd_mul(k0, (double)av[c]), om_sd_mul(k1, (double)bv[c])));
    d->x = out[0];
    d->y = out[1];
    d->z = out[2];
    d->w = out[3];
}

// Blends the components only: the result is not normalised and b is not negated for the shorter
// way. t = 0 gives a and t = 1 gives b for finite inputs.
void KaQuatLerp(kaquat_s *d, const kaquat_s *a, const kaquat_s *b, float t)
{
    float u = 1.0f - t;
    d->x = b->x * t + a->x * u;
    d->y = b->y * t + a->y * u;
    d->z = b->z * t + a->z * u;
    d->w = b->w * t + a->w * u;
}

void KaQuatAdd(kaquat_s *d, const kaquat_s *a, const kaquat_s *b)
{
    d->x = a->x + b->x;
    d->y = a->y + b->y;
    d->z = a->z + b->z;
    d->w = a->w + b->w;
}

void KaQuatSub(kaquat_s *d, const kaquat_s *a, const kaquat_s *b)
{
    d->x = a->x - b->x;
    d->y = a->y - b->y;
    d->z = a->z - b->z;
    d->w = a->w - b->w;
}

// Each component is stored before the next is computed from the operands
// as they then stand: with d = b the game's in-place updates see the new w,
// x and y, as they did on the console.
void KaQuatMul(kaquat_s *d, const kaquat_s *a, const kaquat_s *b)
{
    // The Hamilton product, a on the left; the order matters, since swapping a and b changes the
    // cross terms.
    d->w = ((a->w * b->w - a->x * b->x) - a->y * b->y) - a->z * b->z;
    d->x = ((a->x * b->w + a->w * b->x) + a->y * b->z) - a->z * b->y;
    d->y = ((a->y * b->w + a->w * b->y) + a->z * b->x) - a->x * b->z;
    d->z = ((a->z * b->w + a->w * b->z) + a->x * b->y) - a->y * b->x;
}

void KaQuatInv(kaquat_s *d, const kaquat_s *a)
{
    // The conjugate divided by the squared length, which also holds for quaternions that are not
    // of unit length. a must not be zero.
    float r = 1.0f / squared(a);
    float x = a->x, y = a->y, z = a->z, w = a->w;
    d->x = -x * r;
    d->y = -y * r;
    d->z = -z * r;
    d->w = w * r;
}

void KaQuatNormalise(kaquat_s *d, const kaquat_s *a)
{
    float n = squared(a);
    // Written as a negation so that a NaN also lands here; a zero or NaN quaternion is passed on
    // unchanged.
    if (!(n > 0.0f)) {
        *d = *a;
        return;
    }
    float f = 1.0f / om_sd_to_f32(om_sqrt((double)n));
    d->w = a->w * f;
    d->x = a->x * f;
    d->y = a->y * f;
    d->z = a->z * f;
}

// No square root is taken: a quaternion with w = 2 and the rest 0 gives 4.
float KaQuatMagnitude(const kaquat_s *a)
{
    return squared(a);
}
