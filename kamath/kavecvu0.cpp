// kamath/kavecvu0
#include "kamath/kavecvu0.h"

#include "kamath/kavec.h"
#include "kamath/kavec4.h"
#include "port/host/om_ee_fpu.h"

#include <float.h>
#include <string.h>

#include <initializer_list>

// Runs vector-unit routines as ordinary float code: several hand over to the kavec and kavec4
// functions, and XFormVuTriZ computes sort keys for an array of triangles, working from the last
// to the first.
void KaVecMtxRotateVU0(kavec_s *d, const kavec_s *a, const kamtx_s *m) { KaVecMtxRotate(d, a, m); }
void KaVec4MtxTransformVU0(kavec4_s *d, const kavec4_s *a, const kamtx_s *m) { KaVec4MtxTransformH(d, a, m); }

// Transforms xyz back and passes w through, so the full translation comes off whatever w holds.
void KaVec4MtxInvTransformVU0(kavec4_s *d, const kavec4_s *a, const kamtx_s *m)
{
    kavec_s e = {a->x, a->y, a->z}, r;
    float w = a->w;
    KaVecInvMtxTransform(&r, &e, m);
    d->x = r.x;
    d->y = r.y;
    d->z = r.z;
    d->w = w;
}

void KaVec4ScaleVU0(kavec4_s *d, const kavec4_s *a, float s) { KaVec4Scale(d, a, s); }

void KaVec4ScaleXYZVU0(kavec4_s *d, const kavec4_s *a, float s)
{
    d->x = a->x * s;
    d->y = a->y * s;
    d->z = a->z * s;
    d->w = a->w;
}

// The vector unit's conversion saturates like the console's scalar one.
void KaVecConvertToIntVU0(int32_t *out, const kavec_s *a)
{
    out[0] = om_ee_s32(a->x);
    out[1] = om_ee_s32(a->y);
    out[2] = om_ee_s32(a->z);
}

namespace {

// memcpy reads the vertex without asking for any alignment of the record.
kavec_s vertex(const unsigned char *record, int offset)
{
    kavec_s v;
    memcpy(&v, record + offset, sizeof v);
    return v;
}

} // namespace

// The key is three times the sum of the view depths (not their mean): the
// ordering-table buckets are sized for that range.
float XFormVuTriZ(float *keys, const void *tris, const kamtx_s *m, int n)
{
    const float *e = m->m;
    const unsigned char *rec = (const unsigned char *)tris;
    // With n at zero or below, this FLT_MAX is what the caller gets back.
    float smallest = FLT_MAX;
    for (int k = 0; k < n; k++) {
        kavec_s p = vertex(rec, KA_VUTRI_V0);
        float s = ((p.x * e[2] + p.y * e[6]) + p.z * e[10]) + e[14];
        for (int off : {KA_VUTRI_V1, KA_VUTRI_V2}) {
            kavec_s q = vertex(rec, off);
            s = (((s + q.x * e[2]) + q.y * e[6]) + q.z * e[10]) + e[14];
        }
        // Depths 1, 2 and 3 sum to 6 and give the key 18.
        float key = s * 3.0f;
        *keys = key;
        if (key < smallest)
            smallest = key;
        keys--;
        rec -= KA_VUTRI_STRIDE;
    }
    return smallest;
}
