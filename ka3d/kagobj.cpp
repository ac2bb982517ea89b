// ka3d/kagobj: geometry objects and the records hanging from them: the
// system list, constructors and destructors, chains, bounds, triangle planes
// and the star-field point packet.
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "kaps2/ps2dma.h"

#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "kamath/kafloat.h"
#include "kamath/kaplane.h"
#include "kamath/karand.h"
#include "kamath/kavec.h"

#include <string.h>

struct kagobj_s *sysgobj;
int sysinit;
int geomid;

// The unit's source path as the engine reports it (the name after the last
// backslash).
static const char kUnitFile[] = "ka3d\\kagobj.c";
// The start values of a box: inverted, so that any point grows it.
static const float kBigFloat = 3.4028235e38f;
// The plane computation reads vertices at this stride whatever their layout.
static const int kPlaneVtxStride = 36;

// Star-field packet: batches of at most kStarBatch points, each a header of
// 13 words, the points (x, y, z, 255.0) and a closing word.
enum {
    kStarBatch = 42,
    kStarHeader = 52,
    kStarBatchBytes = kStarHeader + 16 * kStarBatch + 4, // 728
    kDmaTagBytes = 16,
};
static const uint32_t kStarUnpack = 0x6C0380D2; // plus the point count << 16
static const uint32_t kStarGifFlags = 0x8000;
static const uint32_t kStarGifRegs = 0x20004000;
static const uint32_t kStarGifMode = 0x51;
static const uint32_t kStarKick = 0x14000300;
static const float kStarAlpha = 255.0f;

// Engine blocks come back with undefined contents; every record starts zeroed.
static void *zalloc(int64_t size, int line)
{
    // A size the allocator cannot be asked for (negative or above 2 GiB,
    // from a damaged count) goes to it as -1, which it reports as fatal.
    int n = (size < 0 || size > 0x7FFFFFFF) ? -1 : (int)size;
    void *p = KaMemAllocFn(n, kUnitFile, line);
    memset(p, 0, (size_t)n);
    return p;
}

static void release(void *block, int line)
{
    if (block)
        KaMemFreeFn(block, kUnitFile, line);
}

void KaGobjInit(void)
{
    if (sysinit)
        KaGobjClose();
    sysinit = 1;
    sysgobj = nullptr;
}

void KaGobjClose(void)
{
    if (!sysinit)
        return;
    while (sysgobj)
        KaGobjDestroy(sysgobj);
}

struct kagobj_s *KaGobjCreate(void)
{
    kagobj_s *g = (kagobj_s *)zalloc(sizeof(kagobj_s), __LINE__);
    g->sysnext = sysgobj;
    if (sysgobj)
        sysgobj->syslast = g;
    sysgobj = g;
    return g;
}

void KaGobjDestroy(struct kagobj_s *gobj)
{
    if (!gobj)
        return;
    KaPs2DestroyRenderStream(gobj);
    for (kageom_s *g = gobj->geom, *next; g; g = next) {
        next = g->next;
        if (kablendgeom_s *b = g->blendgeom) {
            release(b->blend_offsets, __LINE__);
            release(b->offsets, __LINE__);
            release(b->ix, __LINE__);
            release(b, __LINE__);
        }
        KaGeomDestroy(g);
    }
    if (gobj->faceon_geom) {
        // The face-on geometries of an object share one sprite packet.
        release(gobj->faceon_geom->dmastream, __LINE__);
        for (kafaceongeom_s *f = gobj->faceon_geom, *next; f; f = next) {
            next = f->next;
            KaFaceOnGeomDestroy(f);
        }
    }
    if (gobj->sysnext)
        gobj->sysnext->syslast = gobj->syslast;
    if (gobj->syslast)
        gobj->syslast->sysnext = gobj->sysnext;
    else if (sysgobj == gobj)
        sysgobj = gobj->sysnext;
    // An object with no newer neighbour that is not the head is not on the
    // list at all (a loader's object): the list stays as it is.
    release(gobj, __LINE__);
}

struct kageom_s *KaGeomCreate(void)
{
    kageom_s *g = (kageom_s *)zalloc(sizeof(kageom_s), __LINE__);
    g->id = geomid++;
    return g;
}

void KaGeomDestroy(struct kageom_s *geom)
{
    if (!geom)
        return;
    release(geom->vtxptr, __LINE__);
    for (kaprim_s *p = geom->prim, *next; p; p = next) {
        next = p->next;
        KaPrimDestroy(p);
    }
    for (kaskin_s *s = geom->skin, *next; s; s = next) {
        next = s->next;
        release(s->mtxid, __LINE__);
        release(s->weights, __LINE__);
        release(s, __LINE__);
    }
    release(geom->vtxskininfo, __LINE__);
    release(geom, __LINE__);
}

struct kaprim_s *KaPrimCreate(int32_t cnt, uint32_t type)
{
    kaprim_s *p = (kaprim_s *)zalloc(sizeof(kaprim_s), __LINE__);
    p->type = (int32_t)type;
    p->cnt = cnt;
    p->max = cnt;
    if (type >= KAPRIM_TRISTRIP)
        p->vid = (int16_t *)zalloc((int64_t)cnt * (int64_t)sizeof(int16_t), __LINE__);
    return p;
}

void KaPrimDestroy(struct kaprim_s *prim)
{
    if (!prim)
        return;
    release(prim->vid, __LINE__);
    release(prim->pln, __LINE__);
    release(prim, __LINE__);
}

struct kafaceongeom_s *KaFaceOnGeomCreate(void)
{
    return (kafaceongeom_s *)zalloc(sizeof(kafaceongeom_s), __LINE__);
}

void KaFaceOnGeomDestroy(struct kafaceongeom_s *fgeom)
{
    if (!fgeom)
        return;
    release(fgeom->faceons, __LINE__);
    release(fgeom, __LINE__);
}

// Every chain links through a first field named next; the parent holds the
// head. Returns the former last element.
template <typename T> static T *append(T **head, T *child)
{
    T *last = nullptr;
    T **at = head;
    while (*at) {
        last = *at;
        at = &last->next;
    }
    *at = child;
    return last;
}

struct kageom_s *KaGobjAddGeom(struct kagobj_s *gobj, struct kageom_s *geom)
{
    return append(&gobj->geom, geom);
}

struct kafaceongeom_s *KaGobjAddFaceOnGeom(struct kagobj_s *gobj, struct kafaceongeom_s *fgeom)
{
    return append(&gobj->faceon_geom, fgeom);
}

struct kaprim_s *KaGeomAddPrim(struct kageom_s *geom, struct kaprim_s *prim)
{
    return append(&geom->prim, prim);
}

struct kaskin_s *KaGeomAddSkin(struct kageom_s *geom, struct kaskin_s *skin)
{
    return append(&geom->skin, skin);
}

int KaVtxStride(int vtxtype)
{
    static const int strides[] = {36, 28}; // KAVTX_TC1, KAVTX_28
    return vtxtype >= 0 && vtxtype < 2 ? strides[vtxtype] : 0;
}

int KaPrimStride(int type)
{
    static const int strides[] = {4, 6, 0, 32}; // types 4 to 7
    return type >= 4 && type <= 7 ? strides[type - 4] : 0;
}

static float length_sqr(const kavec_s *p) { return p->x * p->x + p->y * p->y + p->z * p->z; }

static void grow_box(kavec_s *min, kavec_s *max, const kavec_s *lo, const kavec_s *hi)
{
    if (lo->x < min->x)
        min->x = lo->x;
    if (lo->y < min->y)
        min->y = lo->y;
    if (lo->z < min->z)
        min->z = lo->z;
    if (hi->x > max->x)
        max->x = hi->x;
    if (hi->y > max->y)
        max->y = hi->y;
    if (hi->z > max->z)
        max->z = hi->z;
}

static void start_dims(kagobj_s *gobj)
{
    gobj->rsq = 0.0f;
    gobj->bbox_min = {kBigFloat, kBigFloat, kBigFloat};
    gobj->bbox_max = {-kBigFloat, -kBigFloat, -kBigFloat};
}

static void centre_dims(kagobj_s *gobj)
{
    gobj->radius = KaFsqrt(gobj->rsq);
    gobj->bbox_centre.x = (gobj->bbox_min.x + gobj->bbox_max.x) / 2.0f;
    gobj->bbox_centre.y = (gobj->bbox_min.y + gobj->bbox_max.y) / 2.0f;
    gobj->bbox_centre.z = (gobj->bbox_min.z + gobj->bbox_max.z) / 2.0f;
}

// The position of vertex i of a geometry at its layout's stride.
static const kavec_s *vtx_pos(const kageom_s *g, int stride, int i)
{
    return (const kavec_s *)((const uint8_t *)g->vtxptr + (size_t)i * (size_t)stride);
}

static void check_vertices(const kageom_s *g)
{
    if (!g->vtxptr)
        KaErrorProlog(kUnitFile, __LINE__)("KaGobjCalcDims : Lock VB failed!");
}

float KaGobjCalcDims(struct kagobj_s *gobj)
{
    if (gobj->type == KAGOBJ_FACEON)
        return KaGobjCalcFaceOnDims(gobj);
    start_dims(gobj);
    for (const kageom_s *g = gobj->geom; g; g = g->next) {
        check_vertices(g);
        int stride = KaVtxStride(g->vtxtype);
        if (!stride)
            continue;
        for (int i = 0; i < g->vtxcnt; i++) {
            const kavec_s *p = vtx_pos(g, stride, i);
            grow_box(&gobj->bbox_min, &gobj->bbox_max, p, p);
            float d = length_sqr(p);
            if (d > gobj->rsq)
                gobj->rsq = d;
        }
    }
    centre_dims(gobj);
    gobj->centre_rsq = 0.0f;
    for (const kageom_s *g = gobj->geom; g; g = g->next) {
        check_vertices(g);
        int stride = KaVtxStride(g->vtxtype);
        if (!stride)
            continue;
        for (int i = 0; i < g->vtxcnt; i++) {
            kavec_s d;
            KaVecSub(&d, vtx_pos(g, stride, i), &gobj->bbox_centre);
            float e = length_sqr(&d);
            if (e > gobj->centre_rsq)
                gobj->centre_rsq = e;
        }
    }
    gobj->centre_radius = KaFsqrt(gobj->centre_rsq);
    return gobj->centre_radius;
}

static float half_size(const kafaceon_s *f) { return f->width > f->height ? f->width : f->height; }

// The sprite's cube: its position plus and minus its half-size.
static void sprite_cube(const kafaceon_s *f, kavec_s *lo, kavec_s *hi)
{
    float m = half_size(f);
    *lo = {f->pos.x - m, f->pos.y - m, f->pos.z - m};
    *hi = {f->pos.x + m, f->pos.y + m, f->pos.z + m};
}

float KaGobjCalcFaceOnDims(struct kagobj_s *gobj)
{
    start_dims(gobj);
    for (const kafaceongeom_s *fg = gobj->faceon_geom; fg; fg = fg->next) {
        if (!fg->faceons)
            continue;
        for (int i = 0; i < fg->nfaceons; i++) {
            const kafaceon_s *f = &fg->faceons[i];
            kavec_s lo, hi;
            sprite_cube(f, &lo, &hi);
            grow_box(&gobj->bbox_min, &gobj->bbox_max, &lo, &hi);
            float d = length_sqr(&f->pos);
            if (d > gobj->rsq)
                gobj->rsq = d;
        }
    }
    centre_dims(gobj);
    gobj->centre_rsq = 0.0f;
    float biggest = 0.0f;
    for (const kafaceongeom_s *fg = gobj->faceon_geom; fg; fg = fg->next) {
        if (!fg->faceons)
            continue;
        for (int i = 0; i < fg->nfaceons; i++) {
            const kafaceon_s *f = &fg->faceons[i];
            float m = half_size(f);
            float dx = KaFabs(f->pos.x - gobj->bbox_centre.x) + m;
            float dy = KaFabs(f->pos.y - gobj->bbox_centre.y) + m;
            float dz = KaFabs(f->pos.z - gobj->bbox_centre.z) + m;
            float e = dx * dx + dy * dy + dz * dz;
            if (e > gobj->centre_rsq)
                gobj->centre_rsq = e;
            if (m > biggest)
                biggest = m;
        }
    }
    gobj->bbox_min.x -= biggest;
    gobj->bbox_min.y -= biggest;
    gobj->bbox_min.z -= biggest;
    gobj->bbox_max.x += biggest;
    gobj->bbox_max.y += biggest;
    gobj->bbox_max.z += biggest;
    gobj->centre_radius = KaFsqrt(gobj->centre_rsq);
    return gobj->centre_radius;
}

void CalcDimsAddFaceOn(struct kafaceongeom_s *fgeom)
{
    if (!fgeom->faceons)
        return;
    for (int i = 0; i < fgeom->nfaceons; i++) {
        kavec_s lo, hi;
        sprite_cube(&fgeom->faceons[i], &lo, &hi);
        grow_box(&kagscn_gobj_min, &kagscn_gobj_max, &lo, &hi);
    }
}

// What the plane computation may read of a primitive and its geometry: the
// vertices that lie inside the vertex array and the index entries inside
// vid. Counts and indices come from files; a triangle that names anything
// outside gets a zero plane instead of a read past the arrays.
struct plane_src_s {
    const kageom_s *geom;
    const kaprim_s *prim;
    int64_t nvtx; // vertices readable at the plane stride
    int64_t nvid; // index entries readable
    bool indexed;
};

// Vertex number of corner k of the primitive, -1 when outside.
static int64_t corner(const plane_src_s *s, int64_t k)
{
    int64_t v = k;
    if (s->indexed) {
        if (k < 0 || k >= s->nvid)
            return -1;
        v = s->prim->vid[k];
    }
    return v >= 0 && v < s->nvtx ? v : -1;
}

static void triangle_plane(const plane_src_s *s, kaplane_s *out, int64_t a, int64_t b, int64_t c)
{
    int64_t va = corner(s, a), vb = corner(s, b), vc = corner(s, c);
    if (va < 0 || vb < 0 || vc < 0) {
        *out = {0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    KaPlnEqn(out, vtx_pos(s->geom, kPlaneVtxStride, (int)va), vtx_pos(s->geom, kPlaneVtxStride, (int)vb),
             vtx_pos(s->geom, kPlaneVtxStride, (int)vc));
}

void KaPrimCalcPlanes(struct kaprim_s *prim, struct kageom_s *geom)
{
    if (prim->pln)
        KaErrorProlog(kUnitFile, __LINE__)("assert");
    bool strip;
    switch (prim->type) {
    case KAPRIM_TRILIST:
    case KAPRIM_IDXLIST:
        strip = false;
        break;
    case KAPRIM_TRISTRIP:
    case KAPRIM_IDXSTRIP:
        strip = true;
        break;
    default:
        return;
    }
    int64_t cnt = prim->cnt;
    int64_t ntri = strip ? cnt - 2 : cnt / 3;
    if (ntri <= 0)
        return;
    plane_src_s s;
    s.geom = geom;
    s.prim = prim;
    s.indexed = prim->type == KAPRIM_IDXLIST || prim->type == KAPRIM_IDXSTRIP;
    s.nvid = prim->vid ? (prim->max < prim->cnt ? prim->max : prim->cnt) : 0;
    // The vertex array holds vtxcnt vertices of its own layout; an unknown
    // layout is taken at the plane stride.
    int layout = KaVtxStride(geom->vtxtype);
    int64_t bytes = geom->vtxptr && geom->vtxcnt > 0 ? (int64_t)geom->vtxcnt * (layout ? layout : kPlaneVtxStride) : 0;
    s.nvtx = bytes / kPlaneVtxStride;
    kaplane_s *pln = (kaplane_s *)zalloc(ntri * (int64_t)sizeof(kaplane_s), __LINE__);
    prim->pln = pln;
    for (int64_t t = 0; t < ntri; t++) {
        if (!strip)
            triangle_plane(&s, &pln[t], 3 * t, 3 * t + 1, 3 * t + 2);
        else if (t % 2 == 0)
            triangle_plane(&s, &pln[t], t, t + 1, t + 2);
        else
            triangle_plane(&s, &pln[t], t, t + 2, t + 1);
    }
}

void KaGeomCalcPlanes(struct kageom_s *geom)
{
    for (kaprim_s *p = geom->prim; p; p = p->next)
        KaPrimCalcPlanes(p, geom);
}

void KaGobjCalcPlanes(struct kagobj_s *gobj)
{
    for (kageom_s *g = gobj->geom; g; g = g->next)
        KaGeomCalcPlanes(g);
}

int32_t KaGobjApplyCrossFade(struct kagobj_s *gobj, uint32_t value)
{
    int32_t sum = 0;
    if (gobj->blend)
        sum += KaGobjColourBlendGobj(gobj->blend, value);
    if (gobj->faceon_blend)
        sum += KaGobjColourBlendGobj(gobj->faceon_blend, value);
    return sum;
}

static void put_word(uint8_t *at, uint32_t w) { memcpy(at, &w, 4); }
static void put_float(uint8_t *at, float f) { memcpy(at, &f, 4); }

void *KaCreateStarfield(int32_t n, float radius)
{
    if (n < 0)
        n = 0;
    int64_t batches = ((int64_t)n + kStarBatch - 1) / kStarBatch;
    // Batches of 728 bytes leave the end on a half quadword after an odd
    // number of them, and the close pads it with two words: room for them.
    int64_t size = (batches * kStarBatchBytes + kDmaTagBytes + 15) & ~(int64_t)15;
    uint8_t *packet = (uint8_t *)zalloc(size, __LINE__);
    // The engine allocator hands out 16-byte aligned blocks, so the close pads
    // to the packet's own quadwords.
    uint8_t *at = (uint8_t *)vpDmaTag_RetEx(packet, 0, 0);
    for (int32_t left = n; left > 0;) {
        uint32_t k = left < kStarBatch ? (uint32_t)left : (uint32_t)kStarBatch;
        static const uint32_t zero = 0;
        const uint32_t header[13] = {kStarUnpack + (k << 16),
                                     k | kStarGifFlags,
                                     kStarGifRegs,
                                     kStarGifMode,
                                     zero,
                                     k | kStarGifFlags,
                                     kStarGifRegs,
                                     kStarGifMode,
                                     zero,
                                     k,
                                     zero,
                                     zero,
                                     zero};
        for (int w = 0; w < 13; w++)
            put_word(at + 4 * w, header[w]);
        at += kStarHeader;
        for (uint32_t i = 0; i < k; i++) {
            kavec_s p = {0.0f, 0.0f, radius};
            KaVecRotateX(&p, &p, (int)(KaRand(nullptr) & 0xFFFF));
            KaVecRotateY(&p, &p, (int)((uint64_t)KaRand(nullptr) * 2 & 0xFFFF));
            put_float(at, p.x);
            put_float(at + 4, p.y);
            put_float(at + 8, p.z);
            put_float(at + 12, kStarAlpha);
            at += 16;
        }
        put_word(at, kStarKick);
        at += 4;
        left -= (int32_t)k;
    }
    vpDmaTag_Close(at);
    return packet;
}
