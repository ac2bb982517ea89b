// kamath/kaplane
#include "kamath/kaplane.h"

#include "kamath/kafloat.h"
#include "kamath/kavec.h"
#include "kacore/kaerror.h"

#include <math.h>

namespace {

// The console source file and lines the unit's fatal errors name.
const char *const kUnitFile = "kaplane.c";
const int kLinePlaneIntersect = 391;
const int kLineBoxAssert = 435;
// Serves both as the smallest usable divisor when planes are intersected and as the limit for the
// distance check on the result.
const double kResidual = 0.0001;

// Maps 0, 1 and 2 to x, y and z; the index is not checked.
float comp(const kavec_s *v, int i)
{
    return i == 0 ? v->x : i == 1 ? v->y : v->z;
}

// The triangle's three directed edges V0->V1, V1->V2, V2->V0 projected on
// (U, V); each passes when p lies on its inner side or on it.
int in_triangle(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2, int u, int v)
{
    // Edges follow the vertex order, so the test depends on winding: it accepts triangles that run
    // clockwise with U to the right and V up.
    const kavec_s *edges[3][2] = {{v0, v1}, {v1, v2}, {v2, v0}};
    float pu = comp(p, u), pv = comp(p, v);
    for (const auto &e : edges) {
        float su = comp(e[0], u), sv = comp(e[0], v), eu = comp(e[1], u), ev = comp(e[1], v);
        // The cross product of the edge with the offset to p. For the edge (0,0) to (1,0), a point
        // at (0,1) gives 1 and is refused, while one at (0,-1) gives -1 and passes.
        if ((pv - ev) * (eu - su) - (ev - sv) * (pu - eu) > 0.0f)
            return 0;
    }
    // An edge that projects to a single point gives zero above and would pass any p, so such a
    // triangle is refused here.
    const kavec_s *vs[3] = {v0, v1, v2};
    for (int i = 0; i < 3; i++) {
        const kavec_s *a = vs[i], *b = vs[(i + 1) % 3];
        if (comp(a, u) == comp(b, u) && comp(a, v) == comp(b, v))
            return 0;
    }
    return 1;
}

enum { X = 0, Y = 1, Z = 2 };

// The point of p + s d whose axis coordinate is value; o1, o2 the others.
void clip(kavec_s *out, const kavec_s *p, const kavec_s *d, const float *value, int axis)
{
    // A null value means the plane through zero.
    float v = value ? *value : 0.0f;
    float pa = comp(p, axis), da = comp(d, axis);
    static const int others[3][2] = {{Y, Z}, {X, Z}, {X, Y}};
    int o1 = others[axis][0], o2 = others[axis][1];
    float r[3];
    r[axis] = v;
    // da must not be zero: a direction parallel to the plane has no crossing. Nothing limits s, so
    // the point may lie behind p or beyond p + d.
    r[o1] = (comp(d, o1) * (v - pa)) / da + comp(p, o1);
    r[o2] = ((v - pa) * comp(d, o2)) / da + comp(p, o2);
    // Stored only once all three are computed, so out may be p or d.
    out->x = r[0];
    out->y = r[1];
    out->z = r[2];
}

} // namespace

// The normal is (p1 - p0) x (p2 - p0), so swapping two points turns the plane over. The points
// must not be collinear, as that product is then zero. d is chosen so that p0 satisfies ax + by +
// cz + d = 0.
void KaPlnEqn(kaplane_s *pl, const kavec_s *p0, const kavec_s *p1, const kavec_s *p2)
{
    kavec_s u, v, n;
    KaVecSub(&u, p1, p0);
    KaVecSub(&v, p2, p0);
    KaVecCross(&n, &u, &v);
    KaVecNorm(&n, &n);
    pl->a = n.x;
    pl->b = n.y;
    pl->c = n.z;
    pl->d = -((n.x * p0->x + n.y * p0->y) + n.z * p0->z);
}

// n is stored as given, not normalised; with a longer n the distances from KaPlnDist grow by its
// length.
void KaPlnEqnPn(kaplane_s *pl, const kavec_s *p, const kavec_s *n)
{
    float nx = n->x, ny = n->y, nz = n->z;
    pl->a = nx;
    pl->b = ny;
    pl->c = nz;
    pl->d = -((nx * p->x + ny * p->y) + nz * p->z);
}

// Positive on the side the normal points to, and a true distance only for a unit normal.
float KaPlnDist(const kaplane_s *pl, const kavec_s *p)
{
    return ((p->x * pl->a + p->y * pl->b) + p->z * pl->c) + pl->d;
}

// Signed distance of the nearer end of the segment when both lie on one side: -3 and -1 give -1.
// An end on the plane, or ends on opposite sides, give 0.
float KaPlnDist2(const kaplane_s *pl, const kavec_s *p, const kavec_s *q)
{
    float dp = KaPlnDist(pl, p), dq = KaPlnDist(pl, q);
    if (dp < 0.0f && dq < 0.0f)
        return dp > dq ? dp : dq;
    if (dp > 0.0f && dq > 0.0f)
        return dp < dq ? dp : dq;
    return 0.0f;
}

int KaPlnLine(const kaplane_s *pl, const kavec_s *a, const kavec_s *b, kavec_s *out)
{
    float da = KaPlnDist(pl, a), db = KaPlnDist(pl, b);
    // out is left untouched when there is no crossing.
    if (KaFsign(da) == KaFsign(db))
        return 0;
    // out first holds b - a and a is added last, so out must not be a. Distances 2 and -6 give the
    // fraction -2 / -8 = 0.25.
    KaVecSub(out, b, a);
    KaVecScale(out, out, -da / (db - da));
    KaVecAdd(out, out, a);
    return 1;
}

int KaPlnLine2(const kaplane_s *pl, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2,
               const kavec_s *a, const kavec_s *b, kavec_s *out, float *dist, float *frac)
{
    if (!KaPlnLine(pl, a, b, out))
        return 0;
    // out already holds the crossing with the plane here, so it is changed even when the point
    // misses the triangle and 0 is returned.
    if (!KaPtInPoly(out, v0, v1, v2, pl))
        return 0;
    if (!dist && !frac)
        return 1;
    // frac is the distance from a to the hit divided by the length of a to b; both optional
    // results share the one magnitude.
    kavec_s e;
    KaVecSub(&e, out, a);
    float h = KaVecMag(&e);
    if (dist)
        *dist = h;
    if (frac) {
        KaVecSub(&e, b, a);
        *frac = h / KaVecMag(&e);
    }
    return 1;
}

int KaPlnPlnIntersect(const kaplane_s *pl1, const kaplane_s *pl2, kavec_s *point, kavec_s *dir)
{
    kavec_s n1 = {pl1->a, pl1->b, pl1->c}, n2 = {pl2->a, pl2->b, pl2->c};
    // The line runs along the cross product of the normals, which is zero for parallel planes, so
    // the planes must not be parallel.
    KaVecCross(dir, &n1, &n2);
    KaVecNorm(dir, dir);
    float ax = fabsf(dir->x), ay = fabsf(dir->y), az = fabsf(dir->z);
    // The line's steepest axis is picked because the line surely crosses the plane where that
    // coordinate is zero. Ties go to Z, then Y.
    int axis = (az >= ax && az >= ay) ? Z : (ay >= ax && ay >= az) ? Y : X;
    // D is the plane whose equation is solved for the first unknown, so its coefficient there is a
    // divisor. pl2 is used unless that coefficient is close to zero.
    float test = axis == X ? pl2->b : pl2->a;
    const kaplane_s *D = (double)fabsf(test) < kResidual ? pl1 : pl2;
    const kaplane_s *O = D == pl1 ? pl2 : pl1;
    if (axis == Z) {
        // D's equation is put into O's to leave y alone. For the planes x = 1 and y = 2, D is pl1,
        // y comes to 2 and x to 1, giving the point (1, 2, 0).
        float y = ((D->d * O->a) / D->a - O->d) / ((-O->a * D->b) / D->a + O->b);
        float x = (-D->d - D->b * y) / D->a;
        *point = kavec_s{x, y, 0.0f};
    } else if (axis == Y) {
        float z = ((D->d * O->a) / D->a - O->d) / ((-O->a * D->c) / D->a + O->c);
        float x = (-D->d - D->c * z) / D->a;
        *point = kavec_s{x, 0.0f, z};
    } else {
        float z = ((D->d * O->b) / D->b - O->d) / ((-O->b * D->c) / D->b + O->c);
        float y = (-D->d - D->c * z) / D->b;
        *point = kavec_s{0.0f, y, z};
    }
    if ((double)KaPlnDist(pl1, point) > kResidual || (double)KaPlnDist(pl2, point) > kResidual)
        KaErrorProlog(kUnitFile, kLinePlaneIntersect)("Plane intersection test suspect.");
    return 0;
}

int KaPtInPolyXY(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2)
{
    return in_triangle(p, v0, v1, v2, X, Y);
}
// Swapping the axes mirrors the projection, so this accepts the winding that the XY form refuses.
// The other two pairs behave alike.
int KaPtInPolyYX(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2)
{
    return in_triangle(p, v0, v1, v2, Y, X);
}
int KaPtInPolyXZ(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2)
{
    return in_triangle(p, v0, v1, v2, X, Z);
}
int KaPtInPolyZX(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2)
{
    return in_triangle(p, v0, v1, v2, Z, X);
}
int KaPtInPolyYZ(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2)
{
    return in_triangle(p, v0, v1, v2, Y, Z);
}
int KaPtInPolyZY(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2)
{
    return in_triangle(p, v0, v1, v2, Z, Y);
}

int KaPtInPoly(const kavec_s *p, const kavec_s *v0, const kavec_s *v1, const kavec_s *v2,
               const kaplane_s *pl)
{
    // The axis where the normal is largest is dropped, which keeps the projected triangle as wide
    // as possible. The sign then picks the axis order whose accepted winding fits, so pl must face
    // as KaPlnEqn makes it from v0, v1, v2; a reversed plane would refuse inner points.
    float a = fabsf(pl->a), b = fabsf(pl->b), c = fabsf(pl->c);
    if (a > b && a > c)
        return pl->a <= 0.0f ? KaPtInPolyYZ(p, v0, v1, v2) : KaPtInPolyZY(p, v0, v1, v2);
    if (b > c)
        return pl->b <= 0.0f ? KaPtInPolyZX(p, v0, v1, v2) : KaPtInPolyXZ(p, v0, v1, v2);
    return pl->c <= 0.0f ? KaPtInPolyXY(p, v0, v1, v2) : KaPtInPolyYX(p, v0, v1, v2);
}

int KaPointRelToBoundingBox(const kavec_s *p, const kavec_s *max, const kavec_s *min)
{
    if (!p || !max || !min)
        KaErrorProlog(kUnitFile, kLineBoxAssert)("assert");
    static const int bits[3][2] = {{KA_BOX_MAX_X, KA_BOX_MIN_X},
                                   {KA_BOX_MAX_Y, KA_BOX_MIN_Y},
                                   {KA_BOX_MAX_Z, KA_BOX_MIN_Z}};
    // Zero means strictly inside, as a point on a face counts as outside it. In a box from 0 to 1,
    // the point (2, 0.5, 0) gives 0x01 | 0x20 = 0x21.
    int code = 0;
    for (int i = 0; i < 3; i++) {
        if (comp(p, i) >= comp(max, i))
            code |= bits[i][0];
        else if (comp(min, i) >= comp(p, i))
            code |= bits[i][1];
    }
    return code;
}

float KaLineToPointDistSqr(const kavec_s *a, const kavec_s *b, const kavec_s *p)
{
    kavec_s u, w, q;
    KaVecSub(&u, b, a);
    float len = KaVecNorm(&u, &u);
    KaVecSub(&w, p, a);
    // u has unit length by now, so t is a distance along the segment and can be compared with len.
    // Beyond either end the nearest point is that end.
    float t = KaVecDot(&u, &w);
    if (t <= 0.0f) {
        q = *a;
    } else if (t >= len) {
        q = *b;
    } else {
        KaVecScale(&q, &u, t);
        KaVecAdd(&q, &q, a);
    }
    return KaVecDistSqr(&q, p, nullptr);
}

void KaClipXPlane(kavec_s *out, const kavec_s *p, const kavec_s *d, const float *value)
{
    clip(out, p, d, value, X);
}
void KaClipYPlane(kavec_s *out, const kavec_s *p, const kavec_s *d, const float *value)
{
    clip(out, p, d, value, Y);
}
void KaClipZPlane(kavec_s *out, const kavec_s *p, const kavec_s *d, const float *value)
{
    clip(out, p, d, value, Z);
}
