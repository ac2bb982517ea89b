// kamath/kapatch. Vector results are accumulated with KaVecScale for the
// first term and KaVecScaleAccum for each further one, in the stated order.
#include "kamath/kapatch.h"

#include "kamath/kavec.h"
#include "kamath/kavec4.h"

namespace {

// Weights of the cubic Bernstein basis and its derivatives at t.
void weights(int order, float t, float w[4])
{
    // Order 0 weights sum to one, those of the derivatives to zero, so moving all the control
    // points by one offset shifts a position and leaves the derivatives alone.
    float u = 1.0f - t;
    switch (order) {
    case 0:
        w[0] = (u * u) * u;
        w[1] = ((3.0f * t) * u) * u;
        w[2] = ((3.0f * t) * t) * u;
        w[3] = (t * t) * t;
        break;
    case 1:
        // At t = 0.5 the four weights are -0.75, -0.75, 0.75 and 0.75.
        w[0] = -3.0f * (u * u);
        w[1] = ((9.0f * (t * t)) - 12.0f * t) + 3.0f;
        w[2] = 6.0f * t - 9.0f * (t * t);
        w[3] = 3.0f * (t * t);
        break;
    case 2:
        w[0] = 6.0f - 6.0f * t;
        w[1] = 18.0f * t - 12.0f;
        w[2] = 6.0f - 18.0f * t;
        w[3] = 6.0f * t;
        break;
    // Every order outside 0 to 2 lands here. The third derivative of a cubic does not depend on t.
    default:
        w[0] = -6.0f;
        w[1] = 18.0f;
        w[2] = -18.0f;
        w[3] = 6.0f;
        break;
    }
}

// The end weights of the corner operations: position, first, second and
// third derivative at t = 0 and t = 1.
const float kEnd[4][2][4] = {
    {{1, 0, 0, 0}, {0, 0, 0, 1}},
    {{-3, 3, 0, 0}, {0, 0, -3, 3}},
    {{6, -12, 6, 0}, {0, 6, -12, 6}},
    {{-6, 18, -18, 6}, {-6, 18, -18, 6}},
};

// The first term overwrites out and later ones add to it, so the caller need not clear out but
// must start with *first true.
void accumulate(kavec_s *out, const kavec_s *p, float w, bool *first)
{
    if (*first)
        KaVecScale(out, p, w);
    else
        KaVecScaleAccum(out, p, w);
    *first = false;
}

// One corner: the weight of P[4i + j] is wu[j] * wv[i]; zero terms are left
// out, the others taken in increasing index.
void corner(kavec_s *out, const kavec_s *ctl, int du, int cu, int dv, int cv)
{
    // out is written while ctl is still being read, so it must not be one of the control points.
    bool first = true;
    for (int idx = 0; idx < 16; idx++) {
        // The low two bits of idx pick the column, weighted in u, and the high two the row,
        // weighted in v. With du = 1 and the other three arguments 0, only idx 0 and 1 survive,
        // with -3 and 3, giving 3(P1 - P0).
        float w = kEnd[du][cu][idx & 3] * kEnd[dv][cv][idx >> 2];
        if (w != 0.0f)
            accumulate(out, &ctl[idx], w, &first);
    }
    if (first)
        *out = kavec_zero;
}

// The first digit of a corner's name is its u end, the second its v end: c01 lies at u = 0, v = 1.
void corners(const kavec_s *ctl, int du, int dv, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11)
{
    corner(c00, ctl, du, 0, dv, 0);
    corner(c01, ctl, du, 0, dv, 1);
    corner(c10, ctl, du, 1, dv, 0);
    corner(c11, ctl, du, 1, dv, 1);
}

// Sums all 16 terms, zero weights included, column by column: ctl 0, 4, 8, 12, then 1, 5 and so
// on. This differs from the order in corner, so the two can round differently at the same corner.
// out is cleared first and must not lie within ctl.
void patch_sum(kavec_s *out, const kavec_s *ctl, int du, int dv, float u, float v)
{
    float wu[4], wv[4];
    weights(du, u, wu);
    weights(dv, v, wv);
    *out = kavec_zero;
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            KaVecScaleAccum(out, &ctl[4 * i + j], wu[j] * wv[i]);
}

void weighted(kavec_s *out, const kavec_s *ctl, const int *index, const float *w, int n)
{
    // With n of zero out would stay unwritten; the callers pass 3 or 6.
    bool first = true;
    for (int k = 0; k < n; k++)
        accumulate(out, &ctl[index[k]], w[k], &first);
}

} // namespace

void KaBezierCubicPatchEvaluate(kavec_s *out, const kavec_s *ctl, float u, float v)
{
    patch_sum(out, ctl, 0, 0, u, v);
}

void KaBezierCubicPatchEvaluatePartials(kavec_s *out, const kavec_s *ctl, int du, int dv, float u, float v)
{
    // Orders outside 0 to 2, negative ones too, are folded to 3, so an order of 4 yields the third
    // derivative and not zero.
    patch_sum(out, ctl, du >= 0 && du <= 2 ? du : 3, dv >= 0 && dv <= 2 ? dv : 3, u, v);
}

void KaBezierCubicPatchPartialsU(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11)
{
    corners(ctl, 1, 0, c00, c01, c10, c11);
}

void KaBezierCubicPatchPartialsV(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11)
{
    corners(ctl, 0, 1, c00, c01, c10, c11);
}

void KaBezierCubicPatchPartialsUU(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11)
{
    corners(ctl, 2, 0, c00, c01, c10, c11);
}

void KaBezierCubicPatchPartialsVV(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11)
{
    corners(ctl, 0, 2, c00, c01, c10, c11);
}

// The third derivative is the same at both ends: computed once per row
// (v = 0, v = 1) and copied to the other corner of that row.
void KaBezierCubicPatchPartialsUUU(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11)
{
    corner(c00, ctl, 3, 0, 0, 0);
    *c10 = *c00;
    corner(c01, ctl, 3, 0, 0, 1);
    *c11 = *c01;
}

void KaBezierCubicPatchPartialsVVV(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11)
{
    // The v derivative is constant along v, so each value at v = 0 is copied to the corner with
    // the same u at v = 1. The copies run the other way from those of the UUU case.
    corner(c00, ctl, 0, 0, 3, 0);
    *c01 = *c00;
    corner(c10, ctl, 0, 1, 3, 0);
    *c11 = *c10;
}

void KaBezierCubicPatchPartialsUUV(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11)
{
    corners(ctl, 2, 1, c00, c01, c10, c11);
}

void KaBezierCubicPatchPartialsUVV(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11)
{
    corners(ctl, 1, 2, c00, c01, c10, c11);
}

void KaBezierCubicPatchPartialsUUVV(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11)
{
    corners(ctl, 2, 2, c00, c01, c10, c11);
}

void KaBezierCubicPatchPartialsUUVVV(const kavec_s *ctl, kavec_s *c00, kavec_s *c01, kavec_s *c10, kavec_s *c11)
{
    // The third derivative in v is constant along v, but the second in u still differs between u =
    // 0 and u = 1, so two corners are computed and two copied.
    corner(c00, ctl, 2, 0, 3, 0);
    *c01 = *c00;
    corner(c10, ctl, 2, 1, 3, 0);
    *c11 = *c10;
}

void KaBezierQuadraticTriangleEvaluateBarycentric(kavec_s *out, const kavec_s *ctl, float a, float b, float c)
{
    const int index[6] = {0, 1, 2, 3, 4, 5};
    // These are the terms of (a + b + c) squared, so they sum to one when a + b + c = 1. The
    // triangle's corners are ctl 0, 3 and 5. For a = b = 0.5 and c = 0, points 0, 1 and 3 get
    // 0.25, 0.5 and 0.25.
    const float w[6] = {a * a, (2.0f * a) * b, (2.0f * a) * c, b * b, (2.0f * b) * c, c * c};
    weighted(out, ctl, index, w, 6);
}

void KaBezierQuadraticTriangleEvaluateParametric(kavec_s *out, const kavec_s *ctl, float u, float v)
{
    // The same weights as the barycentric form with a = v, b = w and c = u. So u = v = 0 gives
    // ctl[3], u = 1 with v = 0 gives ctl[5], and v = 1 with u = 0 gives ctl[0].
    float w = (1.0f - u) - v;
    const int index[6] = {0, 1, 2, 3, 4, 5};
    const float k[6] = {v * v, (2.0f * v) * w, (2.0f * u) * v, w * w, (2.0f * w) * u, u * u};
    weighted(out, ctl, index, k, 6);
}

void KaBezierQuadraticTrianglePartialsUU(kavec_s *out, const kavec_s *ctl)
{
    // The surface is quadratic, so its second derivatives are constant and need no parameters.
    // With v fixed, only the terms of points 3, 4 and 5 hold a square of u.
    const int index[3] = {3, 4, 5};
    const float w[3] = {2.0f, -4.0f, 2.0f};
    weighted(out, ctl, index, w, 3);
}

void KaBezierQuadraticTrianglePartialsVV(kavec_s *out, const kavec_s *ctl)
{
    // With u fixed, only points 0, 1 and 3 have a term in v squared.
    const int index[3] = {0, 1, 3};
    const float w[3] = {2.0f, -4.0f, 2.0f};
    weighted(out, ctl, index, w, 3);
}

void KaBezierQuadraticTrianglePartialsUeV(kavec_s *out, const kavec_s *ctl)
{
    // Second derivative along the edge from ctl[0] to ctl[5], where u grows as v shrinks by the
    // same amount and w stays fixed.
    const int index[3] = {0, 2, 5};
    const float w[3] = {2.0f, -4.0f, 2.0f};
    weighted(out, ctl, index, w, 3);
}

namespace {

// The matrix is symmetric, so it reads the same by rows and by columns. It yields a3 = -b0 + 3b1 -
// 3b2 + b3, a2 = 3b0 - 6b1 + 3b2, a1 = 3b1 - 3b0 and a0 = b0.
const kamtx_s kBezierToPower = {{-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0}};

} // namespace

float KaBez3EvaluateX(const float *b, float x)
{
    kavec4_s bv = {b[0], b[1], b[2], b[3]}, a;
    KaVec4MtxTransformH(&a, &bv, &kBezierToPower);
    // x is the curve parameter itself; no root is solved for. Values 0, 1, 2, 3 reduce to 3x, so x
    // = 0.5 gives 1.5.
    kavec4_s powers = {(x * x) * x, x * x, x, 1.0f};
    return KaVec4Dot(&a, &powers);
}

void KaBez3ToCubic(const float *b, float *out)
{
    kavec4_s bv = {b[0], b[1], b[2], b[3]}, a;
    KaVec4MtxTransformH(&a, &bv, &kBezierToPower);
    out[0] = a.x;
    out[1] = a.y;
    out[2] = a.z;
    out[3] = a.w;
}

void KaCubicToBez3(const float *a, float *out)
{
    // All the inputs are read before any output is stored, so out may be a. Coefficients 0, 0, 3,
    // 0 come back as 0, 1, 2, 3.
    float a3 = a[0], a2 = a[1], a1 = a[2], a0 = a[3];
    out[0] = a0;
    out[1] = a0 + a1 / 3.0f;
    out[2] = a0 + (2.0f * a1 + a2) / 3.0f;
    out[3] = ((a3 + a2) + a1) + a0;
}

// De Casteljau's construction by repeated blending at t. With b = 0, 0, 8, 8 and t = 0.5, c is 4,
// left becomes 0, 0, 2, 4 and right 4, 6, 8, 8.
void KaBez3Subdiv(const float *b, float *left, float *right, float t)
{
    float u = 1.0f - t;
    // These copies let left or right be b itself; left and right must not overlap each other.
    float b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
    left[0] = b0;
    left[1] = b1 * t + b0 * u;
    float c = b2 * t + b1 * u;
    left[2] = c * t + left[1] * u;
    right[3] = b3;
    right[2] = b3 * t + b2 * u;
    right[1] = right[2] * t + c * u;
    right[0] = right[1] * t + left[2] * u;
    // The joint is copied, not computed again, so both halves meet at exactly the same value.
    left[3] = right[0];
}
