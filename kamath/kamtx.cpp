// kamath/kamtx. Single precision in the current float mode, except the
// general inverse, which works in IEEE doubles through the om_sd_ shims.
#include "kamath/kamtx.h"

#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_sd.h"
#include "port/libm/om_libm.h"

#include <math.h>
#include <string.h>

// Builds, multiplies, inverts and re-aims 4x4 matrices for row vectors. The three products collect
// their result in the shared gm and copy it out last, so a destination may be an operand, but each
// call overwrites gm and they must not run on two threads at once. The plain rotations and
// KaMtxScale act on columns, translation row included, while their Pre versions combine or scale
// the upper three rows and leave the translation alone. The LookAt functions turn a target point
// into a direction and hand it to the matching Align function.
const kamtx_s kamtx_identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
const kamtx_s kamtx_zero = {{0}};
kamtx_s gm = kamtx_identity;

namespace {

// Rows 0 to 3 as vectors (the first three elements of the row).
kavec_s row(const kamtx_s *m, int r)
{
    return kavec_s{m->m[4 * r], m->m[4 * r + 1], m->m[4 * r + 2]};
}

void set_row(kamtx_s *m, int r, const kavec_s &v)
{
    m->m[4 * r] = v.x;
    m->m[4 * r + 1] = v.y;
    m->m[4 * r + 2] = v.z;
}

// Writes the fourth column 0, 0, 0, 1 that an affine matrix has under row vectors; KaMtxMul and
// KaMtxMulR rely on that column without reading it.
void affine_tail(kamtx_s *m)
{
    m->m[3] = 0.0f;
    m->m[7] = 0.0f;
    m->m[11] = 0.0f;
    m->m[15] = 1.0f;
}

// Turns axis u towards axis v. Element 5 * u is on the diagonal and 4 * u + v is row u, column v:
// for X, u = 1 and v = 2 put c in 5 and 10, s in 6 and -s in 9. Y passes (2, 0), not (0, 2), to
// keep the cyclic order and so the same sense of turning.
void rotation(kamtx_s *m, float s, float c, int u, int v)
{
    *m = kamtx_identity;
    m->m[5 * u] = c;
    m->m[4 * u + v] = s;
    m->m[4 * v + u] = -s;
    m->m[5 * v] = c;
}

// The in-place rotations of every row's (u, v) pair.
void rotate_x(kamtx_s *m, float s, float c)
{
    // Four rows, so the translation turns about the origin too. Both old values are read first,
    // since each result needs the pair.
    for (int r = 0; r < 4; r++) {
        float y = m->m[4 * r + 1], z = m->m[4 * r + 2];
        m->m[4 * r + 1] = y * c - z * s;
        m->m[4 * r + 2] = z * c + y * s;
    }
}

void rotate_y(kamtx_s *m, float s, float c)
{
    for (int r = 0; r < 4; r++) {
        float x = m->m[4 * r], z = m->m[4 * r + 2];
        m->m[4 * r] = z * s + x * c;
        m->m[4 * r + 2] = z * c - x * s;
    }
}

void rotate_z(kamtx_s *m, float s, float c)
{
    for (int r = 0; r < 4; r++) {
        float x = m->m[4 * r], y = m->m[4 * r + 1];
        m->m[4 * r] = x * c - y * s;
        m->m[4 * r + 1] = y * c + x * s;
    }
}

float f_cos(float radians) { return om_sd_to_f32(om_cos((double)radians)); }
float f_sin(float radians) { return om_sd_to_f32(om_sin((double)radians)); }

// v turned into the cross product of a and b and rescaled to keep the
// squared length len2: k = sqrt(console(len2 / |a x b|^2)).
kavec_s cross_keep(const kavec_s &a, const kavec_s &b, float len2)
{
    kavec_s c;
    KaVecCross(&c, &a, &b);
    float k = KaFsqrt(om_ee_fdiv(len2, KaVecMagSqr(&c)));
    KaVecScale(&c, &c, k);
    return c;
}

kavec_s cross_unit(const kavec_s &a, const kavec_s &b)
{
    kavec_s c;
    KaVecCross(&c, &a, &b);
    KaVecScale(&c, &c, 1.0f / KaFsqrt(KaVecMagSqr(&c)));
    return c;
}

} // namespace

void KaMtxSetZero(kamtx_s *m) { *m = kamtx_zero; }
void KaMtxSetIdentity(kamtx_s *m) { *m = kamtx_identity; }

void KaMtxSetTranslation(kamtx_s *m, const kavec_s *t)
{
    *m = kamtx_identity;
    m->m[12] = t->x;
    m->m[13] = t->y;
    m->m[14] = t->z;
}

void KaMtxSetScale(kamtx_s *m, const kavec_s *s)
{
    *m = kamtx_zero;
    m->m[0] = s->x;
    m->m[5] = s->y;
    m->m[10] = s->z;
    m->m[15] = 1.0f;
}

void KaMtxSetRotationX(kamtx_s *m, int a) { rotation(m, KaSin(a), KaCos(a), 1, 2); }
void KaMtxSetRotationY(kamtx_s *m, int a) { rotation(m, KaSin(a), KaCos(a), 2, 0); }
void KaMtxSetRotationZ(kamtx_s *m, int a) { rotation(m, KaSin(a), KaCos(a), 0, 1); }

void KaMtxSetRotateXYZ(kamtx_s *m, const kaangvec_s *ang)
{
    // Equals the product X * Y * Z of the three single-axis matrices, so a row vector is turned
    // about x first and z last. Changing the order of the factors would change the rotation.
    float sx = KaSin(ang->x), cx = KaCos(ang->x);
    float sy = KaSin(ang->y), cy = KaCos(ang->y);
    float sz = KaSin(ang->z), cz = KaCos(ang->z);
    float *e = m->m;
    e[0] = cy * cz;
    e[1] = cy * sz;
    e[2] = -sy;
    e[3] = 0.0f;
    e[4] = (sx * sy) * cz - cx * sz;
    e[5] = cx * cz + (sx * sy) * sz;
    e[6] = sx * cy;
    e[7] = 0.0f;
    e[8] = sx * sz + (sy * cx) * cz;
    e[9] = (sy * cx) * sz - sx * cz;
    e[10] = cx * cy;
    e[11] = 0.0f;
    e[12] = 0.0f;
    e[13] = 0.0f;
    e[14] = 0.0f;
    e[15] = 1.0f;
}

void KaMtxSetRotationAxis(kamtx_s *m, int a, const kavec_s *axis)
{
    // Works through a unit quaternion (qx, qy, qz, w) of half the angle; the cosine is read a
    // quarter turn (0x4000) further on in the sine table. For a = 0x4000, h is 0x2000 and the
    // cosine index 0x6000. The axis must have unit length, or the result is not a pure rotation.
    // Another whole turn in a negates all four parts, which cancels in the products below.
    int h = a >> 1;
    float s = KaTrigTable[h & 0xFFFF];
    float w = KaTrigTable[(h + 0x4000) & 0xFFFF];
    float qx = axis->x * s, qy = axis->y * s, qz = axis->z * s;
    float X = 2.0f * qx, Y = 2.0f * qy, Z = 2.0f * qz;
    float *e = m->m;
    e[0] = 1.0f - (Y * qy + Z * qz);
    e[1] = qx * Y + w * Z;
    e[2] = qx * Z - w * Y;
    e[3] = 0.0f;
    e[4] = qx * Y - w * Z;
    e[5] = 1.0f - (Z * qz + X * qx);
    e[6] = qy * Z + w * X;
    e[7] = 0.0f;
    e[8] = qx * Z + w * Y;
    e[9] = qy * Z - w * X;
    e[10] = 1.0f - (Y * qy + X * qx);
    e[11] = 0.0f;
    e[12] = 0.0f;
    e[13] = 0.0f;
    e[14] = 0.0f;
    e[15] = 1.0f;
}

void KaMtxSkewSymmetric(kamtx_s *m, const kavec_s *v)
{
    // Laid out for row vectors: p * M gives the cross product p x v. For example, the x result is
    // p.y * v.z - p.z * v.y, from elements 4 and 8.
    const kamtx_s k = {{0.0f, -v->z, v->y, 0.0f, v->z, 0.0f, -v->x, 0.0f, -v->y, v->x, 0.0f, 0.0f,
                        0.0f, 0.0f, 0.0f, 1.0f}};
    *m = k;
}

// For affine operands only: their fourth columns are never read. With row vectors, d applies a
// first and then b.
void KaMtxMul(kamtx_s *d, const kamtx_s *a, const kamtx_s *b)
{
    const float *x = a->m, *y = b->m;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            gm.m[4 * r + c] = (x[4 * r] * y[c] + x[4 * r + 1] * y[4 + c]) + x[4 * r + 2] * y[8 + c];
    // Row 3 of a is treated as a point with w = 1, hence b's translation is added: with no
    // rotation, x offsets 1 and 2 give 3.
    for (int c = 0; c < 3; c++)
        gm.m[12 + c] = ((x[12] * y[c] + x[13] * y[4 + c]) + x[14] * y[8 + c]) + y[12 + c];
    affine_tail(&gm);
    *d = gm;
}

// The full product, fourth column included, for matrices whose last column is not 0, 0, 0, 1.
void KaMtxMulH(kamtx_s *d, const kamtx_s *a, const kamtx_s *b)
{
    const float *x = a->m, *y = b->m;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            gm.m[4 * r + c] = ((x[4 * r] * y[c] + x[4 * r + 1] * y[4 + c]) + x[4 * r + 2] * y[8 + c]) +
                              x[4 * r + 3] * y[12 + c];
    *d = gm;
}

// Multiplies the 3x3 parts only; both translations are dropped and the result's is zero.
void KaMtxMulR(kamtx_s *d, const kamtx_s *a, const kamtx_s *b)
{
    const float *x = a->m, *y = b->m;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            gm.m[4 * r + c] = (x[4 * r] * y[c] + x[4 * r + 1] * y[4 + c]) + x[4 * r + 2] * y[8 + c];
    gm.m[12] = 0.0f;
    gm.m[13] = 0.0f;
    gm.m[14] = 0.0f;
    affine_tail(&gm);
    *d = gm;
}

void KaMtxAddR(kamtx_s *d, const kamtx_s *a, const kamtx_s *b)
{
    // Written straight to d without gm: each sum needs only its own element, so d may still be a
    // or b. Element 15 is set to 1, not summed.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            d->m[4 * r + c] = a->m[4 * r + c] + b->m[4 * r + c];
    d->m[12] = 0.0f;
    d->m[13] = 0.0f;
    d->m[14] = 0.0f;
    affine_tail(d);
}

void KaMtxSubR(kamtx_s *d, const kamtx_s *a, const kamtx_s *b)
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            d->m[4 * r + c] = a->m[4 * r + c] - b->m[4 * r + c];
    d->m[12] = 0.0f;
    d->m[13] = 0.0f;
    d->m[14] = 0.0f;
    affine_tail(d);
}

void KaMtxTranslate(kamtx_s *m, const kavec_s *t)
{
    m->m[12] += t->x;
    m->m[13] += t->y;
    m->m[14] += t->z;
}

void KaMtxPreTranslate(kamtx_s *m, const kavec_s *t)
{
    float *e = m->m;
    // Moves along the matrix's own axes, not the outer ones: if row 0 is (0, 1, 0), t = (5, 0, 0)
    // adds 5 to element 13. Only row 3 changes and only rows 0 to 2 supply factors, so it can work
    // in place.
    for (int c = 0; c < 3; c++)
        e[12 + c] = ((t->x * e[c] + t->y * e[4 + c]) + t->z * e[8 + c]) + e[12 + c];
}

void KaMtxScale(kamtx_s *m, const kavec_s *s)
{
    // Scales columns, so the translation is scaled as well: (1, 2, 3) by 2 becomes (2, 4, 6).
    for (int r = 0; r < 4; r++) {
        m->m[4 * r] *= s->x;
        m->m[4 * r + 1] *= s->y;
        m->m[4 * r + 2] *= s->z;
    }
}

void KaMtxPreScale(kamtx_s *m, const kavec_s *s)
{
    const float k[3] = {s->x, s->y, s->z};
    // Scales whole rows, that is, the matrix's own axes; row 3 is left out, so the position stays.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            m->m[4 * r + c] *= k[r];
}

void KaMtxRotateX(kamtx_s *m, int a) { rotate_x(m, KaSin(a), KaCos(a)); }
void KaMtxRotateY(kamtx_s *m, int a) { rotate_y(m, KaSin(a), KaCos(a)); }
void KaMtxRotateZ(kamtx_s *m, int a) { rotate_z(m, KaSin(a), KaCos(a)); }
void KaMtxRotateXR(float radians, kamtx_s *m) { rotate_x(m, f_sin(radians), f_cos(radians)); }
void KaMtxRotateYR(float radians, kamtx_s *m) { rotate_y(m, f_sin(radians), f_cos(radians)); }
void KaMtxRotateZR(float radians, kamtx_s *m) { rotate_z(m, f_sin(radians), f_cos(radians)); }

void KaMtxPreRotateX(kamtx_s *m, int a)
{
    float s = KaSin(a), c = KaCos(a);
    float *e = m->m;
    // Puts the rotation in front of the matrix by mixing rows 1 and 2. Row 3 is not touched, so
    // the object turns in place, unlike in KaMtxRotateX.
    for (int j = 0; j < 3; j++) {
        float r1 = e[4 + j], r2 = e[8 + j];
        e[4 + j] = s * r2 + c * r1;
        e[8 + j] = c * r2 - s * r1;
    }
}

void KaMtxPreRotateY(kamtx_s *m, int a)
{
    float s = KaSin(a), c = KaCos(a);
    float *e = m->m;
    for (int j = 0; j < 3; j++) {
        float r0 = e[j], r2 = e[8 + j];
        e[j] = c * r0 - s * r2;
        e[8 + j] = c * r2 + s * r0;
    }
}

void KaMtxPreRotateZ(kamtx_s *m, int a)
{
    float s = KaSin(a), c = KaCos(a);
    float *e = m->m;
    for (int j = 0; j < 3; j++) {
        float r0 = e[j], r1 = e[4 + j];
        e[j] = s * r1 + c * r0;
        e[4 + j] = c * r1 - s * r0;
    }
}

void KaMtxInv(kamtx_s *d, const kamtx_s *m)
{
    // Valid only for a rotation plus translation, where the transpose is the inverse; any scale
    // needs KaMtxInvRSS or KaMtxInvH. The copy lets d be m.
    const kamtx_s s = *m;
    const float *e = s.m;
    float tx = -e[12], ty = -e[13], tz = -e[14];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            d->m[4 * r + c] = e[4 * c + r];
    // The new translation is the old one negated and turned by the transposed rotation, which
    // comes to a dot product with each old row. Without rotation, (5, 0, 0) becomes (-5, 0, 0).
    d->m[12] = (tx * e[0] + ty * e[1]) + tz * e[2];
    d->m[13] = (tx * e[4] + ty * e[5]) + tz * e[6];
    d->m[14] = (tx * e[8] + ty * e[9]) + tz * e[10];
    affine_tail(d);
}

void KaMtxInvR(kamtx_s *d, const kamtx_s *m)
{
    const kamtx_s s = *m;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            d->m[4 * r + c] = s.m[4 * c + r];
    d->m[12] = 0.0f;
    d->m[13] = 0.0f;
    d->m[14] = 0.0f;
    affine_tail(d);
}

// Reads m while it writes d, as the console's did: d must not be m.
void KaMtxInvRSS(kamtx_s *d, const kamtx_s *m)
{
    const float *e = m->m;
    // Inverts the 3x3 part as its transposed cofactors over the determinant, with -r supplying the
    // alternating signs. The determinant must not be zero. Writing d->m[0] first is what forbids d
    // == m: e[0] is still needed for elements 5, 9, 6 and 10.
    float g = e[5] * e[10] - e[6] * e[9];
    float det = (e[4] * e[9] - e[5] * e[8]) * e[2] + (e[0] * g - (e[10] * e[4] - e[6] * e[8]) * e[1]);
    float r = 1.0f / det;
    d->m[0] = g * r;
    d->m[4] = (e[4] * e[10] - e[6] * e[8]) * -r;
    d->m[8] = (e[4] * e[9] - e[5] * e[8]) * r;
    d->m[1] = (e[1] * e[10] - e[2] * e[9]) * -r;
    d->m[5] = (e[0] * e[10] - e[2] * e[8]) * r;
    d->m[9] = (e[0] * e[9] - e[1] * e[8]) * -r;
    d->m[2] = (e[1] * e[6] - e[2] * e[5]) * r;
    d->m[6] = (e[0] * e[6] - e[2] * e[4]) * -r;
    d->m[10] = (e[0] * e[5] - e[1] * e[4]) * r;
    d->m[12] = 0.0f;
    d->m[13] = 0.0f;
    d->m[14] = 0.0f;
    affine_tail(d);
}

// Gauss-Jordan elimination in place with scaled partial pivoting, in IEEE
// doubles; a singular matrix leaves d as it was.
void KaMtxInvH(kamtx_s *d, const kamtx_s *m)
{
    double a[4][4];
    int perm[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            a[r][c] = (double)m->m[4 * r + c];
    for (int i = 0; i < 4; i++) {
        double best = 0.0;
        // Picks the row whose element in column i is largest relative to the sum of its remaining
        // elements, so a row of large numbers does not win by size alone: (1, 99, 0, 0) scores
        // 0.01 and (1, 1, 0, 0) scores 0.5. An all-zero remainder divides 0 by 0, and the
        // not-a-number fails the comparison.
        for (int r = i; r < 4; r++) {
            double scale = 0.0;
            for (int k = i; k < 4; k++)
                scale = om_sd_add(scale, fabs(a[r][k]));
            double ratio = om_sd_div(fabs(a[r][i]), scale);
            if (ratio > best) {
                best = ratio;
                perm[i] = r;
            }
        }
        // No usable pivot means a singular matrix. Results go to d only after the elimination, so
        // returning here leaves it unchanged.
        if (!(best > 0.0))
            return;
        // Swaps complete rows, since the columns before i already hold parts of the inverse that
        // belong to them.
        if (perm[i] != i)
            for (int c = 0; c < 4; c++) {
                double t = a[i][c];
                a[i][c] = a[perm[i]][c];
                a[perm[i]][c] = t;
            }
        double p = a[i][i];
        for (int j = 0; j < 4; j++) {
            if (j == i)
                continue;
            // Row i gets its negated quotient first, because the other rows then add their
            // multiple of it. Column i must keep its old values until every j is done, so it is
            // divided by the pivot afterwards, and the pivot itself becomes 1 / p last.
            a[i][j] = om_sd_div(-a[i][j], p);
            for (int r = 0; r < 4; r++)
                if (r != i)
                    a[r][j] = om_sd_add(a[r][j], om_sd_mul(a[r][i], a[i][j]));
        }
        for (int r = 0; r < 4; r++)
            a[r][i] = om_sd_div(a[r][i], p);
        a[i][i] = om_sd_div(1.0, p);
    }
    // Swapping rows of the input swaps columns of its inverse, so the exchanges are undone on
    // columns, last one first.
    for (int i = 3; i >= 0; i--)
        if (perm[i] != i)
            for (int r = 0; r < 4; r++) {
                double t = a[r][i];
                a[r][i] = a[r][perm[i]];
                a[r][perm[i]] = t;
            }
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            d->m[4 * r + c] = om_sd_to_f32(a[r][c]);
}

void KaMtxTranspose(kamtx_s *d, const kamtx_s *m)
{
    const kamtx_s s = *m;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            d->m[4 * r + c] = s.m[4 * c + r];
}

// Elements 3, 7 and 11 of d are not written.
void KaMtxTransposeR(kamtx_s *d, const kamtx_s *m)
{
    // The copy allows d to be m. Only the 3x3 part is transposed; the translation and element 15
    // are carried over as they are.
    const kamtx_s s = *m;
    static const int kept[] = {0, 5, 10, 12, 13, 14, 15};
    for (int i : kept)
        d->m[i] = s.m[i];
    static const int swapped[][2] = {{1, 4}, {2, 8}, {6, 9}};
    for (const auto &p : swapped) {
        d->m[p[0]] = s.m[p[1]];
        d->m[p[1]] = s.m[p[0]];
    }
}

void KaMtxGetXAxis(const kamtx_s *m, kavec_s *out) { *out = row(m, 0); }
void KaMtxGetYAxis(const kamtx_s *m, kavec_s *out) { *out = row(m, 1); }
void KaMtxGetZAxis(const kamtx_s *m, kavec_s *out) { *out = row(m, 2); }
void KaMtxGetTranslation(const kamtx_s *m, kavec_s *out) { *out = row(m, 3); }

kavec_s *KaMtxGetScale(kavec_s *d, const kamtx_s *m)
{
    // One magnitude per row, so it finds the factors KaMtxPreScale put on a pure rotation. A
    // negative factor comes back positive.
    kavec_s r0 = row(m, 0), r1 = row(m, 1), r2 = row(m, 2);
    d->x = KaVecMag(&r0);
    d->y = KaVecMag(&r1);
    d->z = KaVecMag(&r2);
    return d;
}

float KaMtxDet3(const kamtx_s *m)
{
    const float *e = m->m;
    return ((e[5] * e[10] - e[6] * e[9]) * e[0] - (e[10] * e[4] - e[6] * e[8]) * e[1]) +
           (e[4] * e[9] - e[5] * e[8]) * e[2];
}

void KaMtxOrth(kamtx_s *m)
{
    // Row 0 keeps its direction, row 1 only fixes the plane, and the old row 2 is discarded. Rows
    // 0 and 1 should start close to perpendicular: the length of the new row 2 is the sine of the
    // angle between them and is not rescaled.
    kavec_s r0 = row(m, 0), r1 = row(m, 1);
    KaVecScale(&r0, &r0, 1.0f / KaFsqrt(KaVecMagSqr(&r0)));
    set_row(m, 0, r0);
    float r = 1.0f / KaFsqrt(KaVecMagSqr(&r1));
    kavec_s s1, r2;
    KaVecScale(&s1, &r1, r);
    KaVecCross(&r2, &r0, &s1);
    set_row(m, 2, r2);
    KaVecCross(&r1, &r2, &r0);
    set_row(m, 1, r1);
}

namespace {
// Row a becomes v; row c the unit cross of v and row b; row b then the cross
// of rows c and a. The rows go a, b, c in turn round the matrix.
void align_row(kamtx_s *m, const kavec_s *v, int a, int b, int c)
{
    // Row a takes v with its length, and row b ends with that same length, so a unit v is needed
    // for an unscaled result. The old row b must not be parallel to v, as their cross product
    // would then be zero and have no direction.
    kavec_s ra = *v, rb = row(m, b);
    set_row(m, a, ra);
    kavec_s rc = cross_unit(ra, rb);
    set_row(m, c, rc);
    KaVecCross(&rb, &rc, &ra);
    set_row(m, b, rb);
}
}

void KaMtxAlignX(kamtx_s *m, const kavec_s *v) { align_row(m, v, 0, 1, 2); }
void KaMtxAlignY(kamtx_s *m, const kavec_s *v) { align_row(m, v, 1, 2, 0); }

namespace {
const uint32_t kCos30Bits = 0x3F5DB3D7; // 0.8660254
}

void KaMtxAlignZ(kamtx_s *m, const kavec_s *v)
{
    kavec_s r0 = row(m, 0), r1 = row(m, 1), r2 = row(m, 2);
    // The squared lengths are taken before any row changes, so each row keeps its own scale. With
    // lz = 9 and v = (0, 0, 2), k is sqrt(9 / 4) = 1.5 and the new row 2 has length 3.
    float lx = KaVecMagSqr(&r0), ly = KaVecMagSqr(&r1), lz = KaVecMagSqr(&r2);
    float k = KaFsqrt(om_ee_fdiv(lz, KaVecMagSqr(v)));
    KaVecScale(&r2, v, k);
    set_row(m, 2, r2);
    float cos30;
    memcpy(&cos30, &kCos30Bits, 4);
    // For unit rows this means that row 1 lies within 30 degrees of the new z axis or its
    // opposite, where their cross product gets short and imprecise. Row 1 is then rebuilt from the
    // old row 0; otherwise row 0 is rebuilt from the old row 1. Either way the second cross uses
    // two finished rows, which makes all three perpendicular.
    if (fabsf(KaVecDot(&r1, &r2)) > cos30) {
        r1 = cross_keep(r2, r0, ly);
        set_row(m, 1, r1);
        r0 = cross_keep(r1, r2, lx);
        set_row(m, 0, r0);
    } else {
        r0 = cross_keep(r1, r2, lx);
        set_row(m, 0, r0);
        r1 = cross_keep(r2, r0, ly);
        set_row(m, 1, r1);
    }
}

namespace {

kavec_s look_direction(const kamtx_s *m, const kavec_s *p)
{
    // The direction runs from the matrix's own translation to p, so the translation must be set
    // before a LookAt call and p must differ from it. The Align functions leave row 3 alone.
    kavec_s t = row(m, 3), v;
    KaVecSub(&v, p, &t);
    KaVecNorm(&v, &v);
    return v;
}

} // namespace

void KaMtxLookAtX(kamtx_s *m, const kavec_s *p)
{
    kavec_s v = look_direction(m, p);
    KaMtxAlignX(m, &v);
}

void KaMtxLookAtY(kamtx_s *m, const kavec_s *p)
{
    kavec_s v = look_direction(m, p);
    KaMtxAlignY(m, &v);
}

void KaMtxLookAtZ(kamtx_s *m, const kavec_s *p)
{
    kavec_s v = look_direction(m, p);
    KaMtxAlignZ(m, &v);
}
