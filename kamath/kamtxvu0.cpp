// kamath/kamtxvu0: plain single precision in the console's summation order.
#include "kamath/kamtxvu0.h"

#include "kamath/katrig.h"
#include "kamath/kamtx.h"

// Row r of a is combined with column c of b. The translation sits in elements 12 to 14, so vectors
// are rows and a acts before b.
void KaMtxMulVU0(kamtx_s *d, const kamtx_s *a, const kamtx_s *b)
{
    // Both operands are copied first, so d may be the same matrix as a or b.
    const kamtx_s x = *a, y = *b;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            d->m[4 * r + c] = ((x.m[4 * r] * y.m[c] + x.m[4 * r + 1] * y.m[4 + c]) + x.m[4 * r + 2] * y.m[8 + c]) +
                              x.m[4 * r + 3] * y.m[12 + c];
}

void KaMtxMulArrayVU0(kamtx_s *d, const kamtx_s *a, const kamtx_s *b, int n)
{
    // Whole products are finished in index order: d may be the same array as a or b, but an array
    // shifted against them would feed earlier results into later products. With n of zero or less
    // nothing is written.
    for (int k = 0; k < n; k++)
        KaMtxMulVU0(&d[k], &a[k], &b[k]);
}

void KaMtxMulRVU0(kamtx_s *d, const kamtx_s *a, const kamtx_s *b)
{
    const kamtx_s x = *a, y = *b;
    // Only the 3 by 3 part is multiplied. Translations and fourth columns of the inputs are
    // ignored, and d gets those of the identity.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            d->m[4 * r + c] = (x.m[4 * r] * y.m[c] + x.m[4 * r + 1] * y.m[4 + c]) + x.m[4 * r + 2] * y.m[8 + c];
    d->m[3] = 0.0f;
    d->m[7] = 0.0f;
    d->m[11] = 0.0f;
    d->m[12] = 0.0f;
    d->m[13] = 0.0f;
    d->m[14] = 0.0f;
    d->m[15] = 1.0f;
}

void KaMtxScaleVU0(kamtx_s *m, const kavec_s *s) { KaMtxScale(m, s); }
void KaMtxPreScaleVU0(kamtx_s *m, const kavec_s *s) { KaMtxPreScale(m, s); }

// As KaMtxInv, except that the fourth column's first three elements are
// copied and the z translation sums x, z, y.
void KaMtxInvVU0(kamtx_s *d, const kamtx_s *m)
{
    // The copy keeps the transpose below correct when d and m are the same matrix.
    const kamtx_s s = *m;
    const float *e = s.m;
    // The rotation is undone by its transpose and the translation by running its negative through
    // that transpose. This is an inverse only while the upper 3 by 3 part is orthonormal; scale
    // would not be undone.
    float tx = -e[12], ty = -e[13], tz = -e[14];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            d->m[4 * r + c] = e[4 * c + r];
    d->m[3] = e[3];
    d->m[7] = e[7];
    d->m[11] = e[11];
    d->m[12] = (tx * e[0] + ty * e[1]) + tz * e[2];
    d->m[13] = (tx * e[4] + ty * e[5]) + tz * e[6];
    d->m[14] = (tx * e[8] + tz * e[10]) + ty * e[9];
    d->m[15] = 1.0f;
}

void KaMtxSetRotateXYZVU0(kamtx_s *m, const kaangvec_s *ang)
{
    // The product of the x, y and z rotations in that order for row vectors, so x turns first.
    // Zero angles give the identity.
    float sx = KaSin(ang->x), cx = KaCos(ang->x);
    float sy = KaSin(ang->y), cy = KaCos(ang->y);
    float sz = KaSin(ang->z), cz = KaCos(ang->z);
    float *e = m->m;
    e[0] = cy * cz;
    e[1] = cy * sz;
    e[2] = -sy;
    e[3] = 0.0f;
    e[4] = (cz * sy) * sx - cx * sz;
    e[5] = cx * cz + (sy * sz) * sx;
    e[6] = sx * cy;
    e[7] = 0.0f;
    e[8] = sx * sz + (cz * sy) * cx;
    e[9] = (sy * sz) * cx - sx * cz;
    e[10] = cx * cy;
    e[11] = 0.0f;
    e[12] = 0.0f;
    e[13] = 0.0f;
    e[14] = 0.0f;
    e[15] = 1.0f;
}
