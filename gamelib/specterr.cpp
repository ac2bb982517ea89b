// gamelib/specterr: see specterr.h.
//
// The block lies in the load buffer as the terrain file holds it. Binding
// walks it once and checks that every object and shape that either walk
// reads (binding steps over the shapes, the collision test follows each
// object's size) lies inside the block and names an instance of the scene,
// so that the tests afterwards read nothing else.
#include "gamelib/specterr.h"

#include <string.h>

#include "gamelib/terrain.h"
#include "ka3d/kagscn.h"
#include "kacore/kaerror.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"
#include "kamath/kavec.h"

static const char SPECTERR_SRC[] = "gamelib/specterr";
enum { SPT_BAD_INSTANCE_LINE = 82, SPT_BAD_TYPE_LINE = 97, SPT_BAD_TYPE_TEST_LINE = 162 };

static const char SPT_BAD_TYPE[] = "SpecialTerrainInstanceCollideCheck: bad special terrain type <%d>";

static int32_t spt_i32(const uint8_t *p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

static int16_t spt_i16(const uint8_t *p)
{
    int16_t v;
    memcpy(&v, p, 2);
    return v;
}

static float spt_f(const uint8_t *p)
{
    float v;
    memcpy(&v, p, 4);
    return v;
}

static kavec_s spt_vec(const uint8_t *p)
{
    return kavec_s{spt_f(p), spt_f(p + 4), spt_f(p + 8)};
}

// The bytes a shape of this type takes, as binding steps over them.
static int spt_shape_size(int32_t type)
{
    switch (type) {
    case SPT_SPHERE:
        return SPT_SPHERE_SIZE;
    case SPT_BOX:
        return SPT_BOX_SIZE;
    case SPT_CYLINDER:
        return SPT_CYLINDER_SIZE;
    default:
        return SPT_SHAPE_HEADER;
    }
}

static void spt_outside(int object, int64_t at, uint32_t size) __attribute__((noreturn));
static void spt_outside(int object, int64_t at, uint32_t size)
{
    KaErrorProlog(SPECTERR_SRC, __LINE__)(
        "CreateSpecialTerrainInstanceArray: special terrain object %d reaches byte 0x%llx, past the block's %u bytes",
        object, (unsigned long long)at, size);
}

// Checks object number k at offset off of the block (size bytes): its
// header, its instance index, and its shapes as far as the test reads them
// (up to the first shape of an unknown type). Returns the offset after its
// last shape; with bind, type 0 is the binding's fatal error.
static int64_t spt_check_object(const uint8_t *block, uint32_t size, int k, int64_t off, int instances, bool bind)
{
    if (off < 4 || off + SPT_OBJECT_HEADER > size)
        spt_outside(k, off + SPT_OBJECT_HEADER, size);
    const uint8_t *o = block + off;
    int32_t ix = spt_i32(o);
    if (ix < 0 || ix >= instances)
        KaErrorProlog(SPECTERR_SRC, SPT_BAD_INSTANCE_LINE)(
            "CreateSpecialTerrainInstanceArray: invalid instance ix in special terrain object");
    int64_t at = off + SPT_OBJECT_HEADER;
    const int shapes = spt_i16(o + 4);
    for (int s = 0; s < shapes; s++) {
        if (at + SPT_SHAPE_HEADER > size)
            spt_outside(k, at + SPT_SHAPE_HEADER, size);
        int32_t type = spt_i32(block + at);
        if (type == 0 && bind)
            KaErrorProlog(SPECTERR_SRC, SPT_BAD_TYPE_LINE)(SPT_BAD_TYPE, type);
        int n = spt_shape_size(type);
        if (at + n > size)
            spt_outside(k, at + n, size);
        at += n;
        // The test stops at a type it does not know; binding steps on.
        if (!bind && (type < 0 || type > SPT_CYLINDER))
            break;
    }
    return at;
}

SpecialTerrainType *CreateSpecialTerrainData(void *unused, kagscn_s *scene, void **cursor)
{
    (void)unused;
    const uint8_t *block = (const uint8_t *)TarkoDataPtr();
    if (!scene || scene->numinstances <= 0 || !block)
        return nullptr;
    const uint32_t size = om_ter_tarko_size;
    const int instances = scene->numinstances;
    if (size < 4)
        spt_outside(0, 4, size);
    const int32_t count = spt_i32(block);
    // Every object takes at least its header.
    if (count < 0 || (int64_t)count * SPT_OBJECT_HEADER > (int64_t)size - 4)
        spt_outside(count, 4 + (int64_t)count * SPT_OBJECT_HEADER, size);

    uintptr_t at = ((uintptr_t)*cursor + alignof(void *) - 1) & ~(uintptr_t)(alignof(void *) - 1);
    SpecialTerrainType *st = (SpecialTerrainType *)at;
    st->block = block;
    st->scene = scene;
    st->table = (const uint8_t **)(st + 1);
    *cursor = st->table + instances;
    for (int i = 0; i < instances; i++)
        st->table[i] = nullptr;

    // The binding's walk, over the shapes.
    int64_t off = 4;
    for (int k = 0; k < count; k++) {
        int64_t next = spt_check_object(block, size, k, off, instances, true);
        st->table[spt_i32(block + off)] = block + off;
        off = next;
    }
    // The test's walk, by each object's size.
    off = 4;
    for (int k = 0; k < count; k++) {
        spt_check_object(block, size, k, off, instances, false);
        off += spt_i32(block + off + 12);
    }
    return st;
}

int SpecialTerrainCollideCheck(const kavec_s *p, const SpecialTerrainType *st, kavec_s *normal, int *id, float r)
{
    if (!st)
        return 0;
    const int32_t count = spt_i32(st->block);
    const uint8_t *o = st->block + 4;
    for (int k = 0; k < count; k++) {
        const kainstance_s *inst = &st->scene->instances[spt_i32(o)];
        const uint32_t on = KAINST_ENABLED | KAINST_VISIBLE;
        if ((inst->flags.bits & on) == on) {
            const kamtx_s *m = inst->anim ? &inst->anim->mtx : &inst->mtx;
            if (int hit = SpecialTerrainInstanceCollideCheck(p, r, o, m, normal, id))
                return hit;
        }
        o += spt_i32(o + 12);
    }
    return 0;
}

static kavec_s spt_sub(const kavec_s *a, const kavec_s *b)
{
    return kavec_s{a->x - b->x, a->y - b->y, a->z - b->z};
}

static float spt_len2(const kavec_s *a)
{
    return (a->x * a->x + a->y * a->y) + a->z * a->z;
}

// The part of a transformed point that is not the matrix's translation, each
// component made positive: the half-size of the sphere's box in that frame.
static kavec_s spt_extent(const kavec_s *e, const kamtx_s *m)
{
    kavec_s t;
    KaVecMtxTransform(&t, e, m);
    return kavec_s{KaFabs(t.x - m->m[12]), KaFabs(t.y - m->m[13]), KaFabs(t.z - m->m[14])};
}

int SpecialTerrainInstanceCollideCheck(const kavec_s *p, float r, const uint8_t *object, const kamtx_s *m,
                                       kavec_s *normal, int *id)
{
    const kavec_s at = {m->m[12], m->m[13], m->m[14]};
    const float reach = spt_f(object + 8) + r;
    kavec_s d = spt_sub(p, &at);
    if (spt_len2(&d) > reach * reach)
        return 0;
    const bool framed = object[6] & SPT_LOCAL_FRAME;
    kamtx_s inv;
    kavec_s lp = {0.0f, 0.0f, 0.0f}, ext = {0.0f, 0.0f, 0.0f};
    if (framed) {
        KaMtxInvH(&inv, m);
        KaVecMtxTransform(&lp, p, &inv);
        const kavec_s rr = {r, r, r};
        ext = spt_extent(&rr, &inv);
    }
    const uint8_t *s = object + SPT_OBJECT_HEADER;
    const int shapes = spt_i16(object + 4);
    for (int k = 0; k < shapes; k++) {
        const int32_t type = spt_i32(s), shape_id = spt_i32(s + 4);
        const uint8_t *f = s + SPT_SHAPE_HEADER;
        int hit = 0;
        if (type == SPT_SPHERE) {
            kavec_s c, local = spt_vec(f);
            KaVecMtxTransform(&c, &local, m);
            const float rad = spt_f(f + 12) + r;
            kavec_s pc = spt_sub(p, &c);
            if (spt_len2(&pc) < rad * rad) {
                if (normal)
                    KaVecNorm(normal, &pc);
                hit = 1;
            }
        } else if (type == SPT_BOX) {
            // A box needs the object's local frame; an object without it
            // cannot be tested against its boxes.
            if (framed) {
                kamtx_s box;
                memcpy(box.m, f, sizeof box.m);
                const kavec_s lo = spt_vec(f + 64), hi = spt_vec(f + 76);
                kavec_s q;
                KaVecMtxTransform(&q, &lp, &box);
                const kavec_s e = spt_extent(&ext, &box);
                const float qa[3] = {q.x, q.y, q.z}, ea[3] = {e.x, e.y, e.z};
                const float la[3] = {lo.x, lo.y, lo.z}, ha[3] = {hi.x, hi.y, hi.z};
                bool in = true;
                for (int a = 0; a < 3; a++)
                    in = in && qa[a] - ea[a] <= ha[a] && la[a] <= qa[a] + ea[a];
                if (in) {
                    if (normal) {
                        float n[3];
                        for (int a = 0; a < 3; a++) {
                            n[a] = 0.0f;
                            if (qa[a] + ea[a] > ha[a])
                                n[a] += 1.0f;
                            if (qa[a] - ea[a] < la[a])
                                n[a] -= 1.0f;
                        }
                        kavec_s nb = {n[0], n[1], n[2]};
                        if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) {
                            kavec_s mid = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
                            kavec_s out = spt_sub(&q, &mid);
                            KaVecNorm(&nb, &out);
                        }
                        kamtx_s binv;
                        KaMtxInvH(&binv, &box);
                        kavec_s local;
                        KaVecMtxRotate(&local, &nb, &binv);
                        KaVecMtxRotate(normal, &local, m);
                    }
                    hit = 2;
                }
            }
        } else if (type == SPT_CYLINDER) {
            kavec_s b, base = spt_vec(f);
            KaVecMtxTransform(&b, &base, m);
            const float height = spt_f(f + 12), rad = spt_f(f + 16) + r;
            const float dx = p->x - b.x, dz = p->z - b.z;
            if (b.y - r <= p->y && p->y <= (b.y + height) + r && dx * dx + dz * dz < rad * rad) {
                if (normal) {
                    kavec_s side = {dx, 0.0f, dz};
                    KaVecNorm(normal, &side);
                }
                hit = 1;
            }
        } else if (type == 0) {
            KaErrorProlog(SPECTERR_SRC, SPT_BAD_TYPE_TEST_LINE)(SPT_BAD_TYPE, type);
        } else {
            // A type this test does not know: it cannot be stepped over.
            return 0;
        }
        if (hit) {
            if (id)
                *id = shape_id;
            return hit;
        }
        s += spt_shape_size(type);
    }
    return 0;
}
