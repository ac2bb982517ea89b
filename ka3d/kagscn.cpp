// ka3d/kagscn: the GSC scene loader. The file is loaded whole into the
// caller's scene buffer and parsed there through the engine's block reader;
// every record the scene keeps is rebuilt as a host record on the scene's
// side heap, filed under the console-side reservation it stands for, while
// names, index tables and instance-animation records are used in place.
//
// The console trusted its files; here every count, offset and index read
// from the file is checked against the loaded image or its table before it
// is followed, and a damaged file stops with an engine error naming it.
#include "ka3d/kagscn.h"

#include <math.h>
#include <stdarg.h>
#include <string.h>
#include <strings.h>

#include "ka3d/kaanim.h"
#include "ka3d/kagobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/katex.h"
#include "ka3d/katexanm.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "kacore/kastring.h"
#include "kamath/kamtx.h"
#include "kamath/kavec.h"
#include "kaps2/ps2txtr.h"
#include "kaps2/ps2video.h"
#include "port/assets/om_gscn.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/libm/om_libm.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_gpu.h"
#include "port/render/om_vif.h"

static const char KAGSCN_SRC[] = "ka3d\\kagscn";
#define KAGSCN_FATAL KaErrorProlog(KAGSCN_SRC, __LINE__)

#define GSC_ID(s) ((uint32_t)(uint8_t)(s)[0] | (uint32_t)(uint8_t)(s)[1] << 8 | (uint32_t)(uint8_t)(s)[2] << 16 | \
                   (uint32_t)(uint8_t)(s)[3] << 24)

// Console sizes of the records and reservations, and the format's numbers.
enum {
    GSC_VERSION = 6,
    GSC_VERSION_OLD = 5, // and below: made by an older exporter
    GSC_IMAGE_ALIGN = 128,
    GSC_ALIGN = 16,
    GSC_SCENE = 108,
    GSC_MTL = 464,
    GSC_MTL_NEXT = 360,
    GSC_MTL_NEXT_MAX = 65535,
    GSC_GOBJ = 108,
    GSC_GEOM = 80,
    GSC_FACEON = 32,
    GSC_TEXANIM = 32,
    GSC_TEXANIM_COUNT = 12,
    GSC_TEXANIMENV = 236,
    GSC_SPLINE = 12,
    GSC_SPLINE_HEADER = 8,
    GSC_POINT = 12,
    GSC_INST = 80,
    GSC_SPEC = 80,
    GSC_INSTANIM = 96,
    GSC_PTR = 4,
    GSC_ANIMDATA = 16,
    GSC_QWC = 16,
    // The least bytes one entry of a table takes in the file: counts that
    // cannot fit the image are refused before anything is reserved for them.
    GSC_TEX_ENTRY_MIN = 16,
    GSC_GROUP_MIN = 16,
    GSC_OBJREC_MIN = 48,
    GSC_GEOM_ENTRY_MIN = 16,
    GSC_FACE_ENTRY_MIN = 16,
};
// Bit 35 of the material attribute word: the geometry is drawn depth-sorted.
static const uint64_t GSC_ATTR_DEPTH_SORTED = 1ull << 35;

// What KaGScnLoad leaves for KaGScnLoadFix.
struct gscloadcontext_s {
    int32_t size;     // bytes loaded
    uint8_t *start;   // the file image
    void **freeptr;   // the caller's free pointer
    void *end;        // the buffer's end
    const char *path;
};
static struct gscloadcontext_s gsc_load_context;
static struct kagscncfg_s *kagscn_cfg;

void **buffer_freeptr;
void *buffer_tmpptr;
struct kagscn_s *gscene;
kavec_s kagscn_gobj_min, kagscn_gobj_max;
int cvtvtxcnt;
struct kavtx_tc1_s *cvtvtx;
// Scene materials join the material system's list unless the game turns this off.
int kagscn_mtlupdate_enabled = 1;
int in_protected_bit;

// The memory file of the load in progress; one that a stopped load left
// open is closed by the next.
static int gsc_memfile;
// Set when an instance-animation block was read: until then the instances'
// anim fields hold the file's markers.
static int gsc_anims_placed;

// ------------------------------------------------------------ reading

static uint8_t *gsc_here(int h)
{
    return (uint8_t *)KaMemFileAddr(h);
}

// Moves past n bytes of the image.
static void gsc_skip(int h, long long n)
{
    om_gscn_check(gsc_here(h), n, 1);
    KaFileSeek(h, (int)n, 1);
}

// A name: a byte offset into the name table, which must lead to a
// zero-terminated name inside the image.
static char *gsc_name(uint32_t offset)
{
    uintptr_t p = (uintptr_t)gscene->nametable + offset;
    uintptr_t lo = (uintptr_t)om_gscn_lo, hi = (uintptr_t)om_gscn_hi;
    if (p < lo || p >= hi || !memchr((const void *)p, 0, hi - p))
        om_gscn_past(1);
    return (char *)p;
}

static uint32_t gsc_word(const void *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The stored value a converted pointer field holds.
static uint32_t gsc_raw(const void *field)
{
    return (uint32_t)(uintptr_t)field;
}

static uint64_t gsc_count(int32_t n)
{
    return n > 0 ? (uint64_t)n : 1;
}

// n zeroed host records of T on the side heap filed under key; at least one,
// so that an empty table still has a record to point at.
#define GSC_NEW(T, n, key) ((T *)om_gscn_at((uint64_t)sizeof(T) * gsc_count(n), alignof(T), (key)))

// ------------------------------------------------------------ the buffer

void *KaGScnBufferAllocAligned(int size, int align)
{
    uintptr_t a = align > 0 ? (uintptr_t)align : 4;
    uintptr_t p = ((uintptr_t)*buffer_freeptr + a - 1) & ~(a - 1);
    uintptr_t end = (uintptr_t)buffer_tmpptr;
    if (size < 0 || p >= end || (uintptr_t)size >= end - p)
        KAGSCN_FATAL("KaGScnBufferAllocAligned failed, scene buffer overrun. ");
    *buffer_freeptr = (void *)(p + (uintptr_t)size);
    return (void *)p;
}

static void *gsc_reserve(long long count, int size, int align)
{
    if (count < 0 || count * size > INT32_MAX)
        om_gscn_past(count);
    return KaGScnBufferAllocAligned((int)(count * size), align);
}

// ------------------------------------------------------------ blocks

static void gsc_nametable(int h)
{
    int32_t len = KaFileReadInt(h);
    uint8_t *p = gsc_here(h);
    om_gscn_check(p, len, 1);
    gscene->nametable = (char *)p;
    KaFileSeek(h, len, 1);
    for (int32_t i = 0; i < len; i++)
        if (p[i] >= 'A' && p[i] <= 'Z')
            p[i] = (uint8_t)(p[i] - 'A' + 'a');
}

// A block that registers what it reads with the engine (textures, the
// material list, the texture-animation lists) may come once: a second would
// replace the scene's table, and what the first registered could never be
// taken down with the scene.
static void gsc_once(const void *table, const char *what)
{
    if (table)
        KAGSCN_FATAL("\"%s\": a second %s block", om_gscn_path, what);
}

void ReadTextureSet(int h)
{
    gsc_once(gscene->tids, "texture");
    int32_t count = KaFileReadInt(h);
    KaFileReadInt(h);
    om_gscn_check(gsc_here(h), count, GSC_TEX_ENTRY_MIN);
    // The handles are kept with the scene's host records, filed under their
    // reservation, not in the buffer: a scene whose buffer a later load
    // reused must still name its textures when it is taken down.
    void *key = gsc_reserve(count, 4, 4);
    int32_t *tids = GSC_NEW(int32_t, count, key);
    gscene->tids = tids;
    gscene->numtids = count;
    for (int32_t i = 0; i < count; i++) {
        int32_t size = KaFileReadInt(h);
        int32_t skip = KaFileReadInt(h);
        gsc_skip(h, skip ? skip : 8);
        uint8_t *tex = gsc_here(h);
        gsc_skip(h, size);
        // The record's levels may not run past its entry.
        tids[i] = om_ps2tx_native(tex, (size_t)size);
    }
}

static int32_t *gsc_mtl_tid(struct kamtl_s *mtl)
{
    return (int32_t *)((uint8_t *)mtl + om_gscn_mtl_tid());
}

static uint64_t gsc_mtl_attrib(const struct kamtl_s *mtl)
{
    uint64_t v;
    memcpy(&v, (const uint8_t *)mtl + om_gscn_mtl_attrib(), 8);
    return v;
}

// A material record as stored holds the exporting run's own addresses in
// its links, stream header, state-block pointer and callback, and that run's
// pool and heap bits. None of them names anything of this run: they are
// cleared as the record is taken, before the material is listed in the
// scene, so that nothing (an update, the scene's removal after a load that
// stopped half-way, a load with the material system switched off) follows a
// stored number or frees a record it never had.
static void gsc_mtl_own(struct kamtl_s *m)
{
    m->pool = 0;
    m->heap = 0;
    m->vuattr.voidptr = nullptr;
    m->snext = nullptr;
    m->slast = nullptr;
    m->next = nullptr;
    memset(&m->rs, 0, sizeof m->rs);
    m->callback = nullptr;
    m->callbackdata.voidptr = nullptr;
}

void ReadMaterialSet(int h)
{
    gsc_once(gscene->mtls, "material");
    int32_t count = KaFileReadInt(h);
    KaFileReadInt(h);
    uint8_t *recs = gsc_here(h);
    om_gscn_check(recs, count, GSC_MTL);
    void *key = gsc_reserve(count, GSC_PTR, 4);
    struct kamtl_s **mtls = GSC_NEW(struct kamtl_s *, count, key);
    gscene->mtls = mtls;
    gscene->nummtls = count;
    // The next fields as read: the material system sees no next pass until
    // they are all resolved, so that nothing follows a stored number.
    uint32_t *next = (uint32_t *)om_heap_side_new(gscene_side, 4 * gsc_count(count), 4);
    for (int32_t i = 0; i < count; i++) {
        const uint8_t *src = recs + (size_t)i * GSC_MTL;
        struct kamtl_s *m = (struct kamtl_s *)om_gscn_at(sizeof(struct kamtl_s), alignof(struct kamtl_s), src);
        om_x_kamtl_s(m, src, &om_file_x);
        gsc_mtl_own(m);
        KaFileSeek(h, GSC_MTL, 1);
        // Listed only with its texture resolved: a refused index leaves the
        // slot empty, and the removal releases no texture the file named.
        int32_t *tid = gsc_mtl_tid(m);
        if (*tid == -1) {
            *tid = 0;
        } else {
            om_gscn_ix(*tid, gscene->numtids);
            *tid = gscene->tids[*tid];
        }
        mtls[i] = m;
        next[i] = gsc_word(src + GSC_MTL_NEXT);
        if (kagscn_mtlupdate_enabled) {
            KaDisableVBlank();
            in_protected_bit = 1;
            KaMtlAdd(m);
            m->next = nullptr;
            if (KaMtlReadEvent(m, m->tid) == 0)
                KaMtlUpdate(m);
            in_protected_bit = 0;
            KaEnableVBlank();
        }
    }
    for (int32_t i = 0; i < count; i++) {
        uint32_t v = next[i];
        // -1 and 0 are none; a value past the 16-bit range names no material
        // of the block either, and is not kept as a pointer.
        if (v == 0xFFFFFFFFu || v == 0 || v > GSC_MTL_NEXT_MAX) {
            mtls[i]->next = nullptr;
            continue;
        }
        om_gscn_ix((long long)v - 1, count);
        mtls[i]->next = mtls[v - 1];
    }
}

static struct kamtl_s *gsc_mtl(int32_t index)
{
    om_gscn_ix(index, gscene->nummtls);
    return gscene->mtls[index];
}

[[noreturn]] static void gsc_decode_failed(void *object)
{
    SDL_free(object);
    KAGSCN_FATAL("\"%s\": %s", om_gscn_path, SDL_GetError());
}

// The object set is read straight from the image through a cursor of its
// own, as the memory file reads it (a read that runs past the image's end
// copies what is there and leaves the rest zero); the memory file's calls
// cost more than the copies, and a geom takes several. The set hands its
// place back to the memory file when it is done.
struct gsc_cursor_s {
    uint8_t *at;
};

static void gsc_take(gsc_cursor_s *c, void *fields, int count)
{
    size_t want = 4 * (size_t)count, left = (size_t)(om_gscn_hi - c->at);
    size_t n = want < left ? want : left;
    memcpy(fields, c->at, n);
    if (n < want)
        memset((uint8_t *)fields + n, 0, want - n);
    c->at += n;
}

static int32_t gsc_int(gsc_cursor_s *c)
{
    int32_t v;
    gsc_take(c, &v, 1);
    return v;
}

static void gsc_cskip(gsc_cursor_s *c, long long n)
{
    om_gscn_check(c->at, n, 1);
    c->at += n;
}

static void gsc_geoms(gsc_cursor_s *c, struct kagobj_s *obj)
{
    struct {
        int32_t ngeom;
        float origin[3];
    } head;
    static_assert(sizeof head == 16, "four fields");
    gsc_take(c, &head, 4);
    int32_t ngeom = head.ngeom;
    obj->origin.x = head.origin[0];
    obj->origin.y = head.origin[1];
    obj->origin.z = head.origin[2];
    om_gscn_check(c->at, ngeom, GSC_GEOM_ENTRY_MIN);
    void *key = gsc_reserve(ngeom, GSC_GEOM, 4);
    struct kageom_s *geoms = GSC_NEW(struct kageom_s, ngeom, key);
    int32_t counts[3];
    gsc_take(c, counts, 3);
    obj->tricount = counts[0];
    obj->geom = ngeom > 0 ? geoms : nullptr;
    for (int32_t k = 0; k < ngeom; k++) {
        struct kageom_s *g = &geoms[k];
        g->next = k + 1 < ngeom ? &geoms[k + 1] : nullptr;
        int32_t entry[3]; // unused, bytes to skip, material
        gsc_take(c, entry, 3);
        int32_t skip = entry[1];
        g->mtl = gsc_mtl(entry[2]);
        gsc_cskip(c, skip);
        int32_t size = gsc_int(c);
        if (size % GSC_QWC != 0)
            KAGSCN_FATAL("invalid qwc");
        uint8_t *chain = c->at;
        om_gscn_check(chain, size, 1);
        if (gsc_mtl_attrib(g->mtl) & GSC_ATTR_DEPTH_SORTED)
            g->tristream = (struct katristream_s *)chain;
        om_heap_side_hole(gscene_side, chain, (size_t)size, "geometry DMA chain");
        om_mesh *mesh;
        if (g->tristream) {
            mesh = (om_mesh *)SDL_calloc(1, sizeof(om_mesh));
            if (!mesh) {
                SDL_OutOfMemory();
                gsc_decode_failed(nullptr);
            }
            if (!om_vif_otbatch(mesh, chain, (size_t)size)) {
                om_vif_free(mesh);
                gsc_decode_failed(mesh);
            }
        } else {
            // The mesh and its arrays in one block: a scene has thousands.
            mesh = om_vif_decode_new(chain, (size_t)size);
            if (!mesh)
                gsc_decode_failed(nullptr);
        }
        om_heap_side_gpu(gscene_side, OM_JOB_FREE_MESH, mesh);
        om_gpu_queue(OM_JOB_UPLOAD_MESH, mesh);
        g->dmastream = mesh;
        c->at += size;
    }
}

static void gsc_faceons(gsc_cursor_s *c, struct kagobj_s *obj)
{
    int32_t head[3];
    gsc_take(c, head, 3);
    int32_t nface = head[0];
    obj->origin.x = obj->origin.y = obj->origin.z = 0.0f;
    om_gscn_check(c->at, nface, GSC_FACE_ENTRY_MIN);
    void *key = gsc_reserve(nface, GSC_FACEON, 4);
    struct kafaceongeom_s *faces = GSC_NEW(struct kafaceongeom_s, nface, key);
    obj->faceon_geom = nface > 0 ? faces : nullptr;
    for (int32_t k = 0; k < nface; k++) {
        struct kafaceongeom_s *f = &faces[k];
        f->next = k + 1 < nface ? &faces[k + 1] : nullptr;
        struct {
            int32_t mtl, value12;
            float value24;
            int32_t size;
        } entry;
        static_assert(sizeof entry == 16, "four fields");
        gsc_take(c, &entry, 4);
        f->mtl = gsc_mtl(entry.mtl);
        f->value12 = entry.value12;
        f->value24 = entry.value24;
        int32_t size = entry.size;
        uint8_t *chain = c->at;
        om_gscn_check(chain, size, 1);
        om_heap_side_hole(gscene_side, chain, (size_t)size, "face-on DMA chain");
        om_sprite_set *set = (om_sprite_set *)SDL_calloc(1, sizeof(om_sprite_set));
        if (!set) {
            SDL_OutOfMemory();
            gsc_decode_failed(nullptr);
        }
        if (!om_vif_sprites(set, chain, (size_t)size)) {
            om_vif_sprites_free(set);
            gsc_decode_failed(set);
        }
        om_heap_side_gpu(gscene_side, OM_JOB_FREE_SPRITES, set);
        om_gpu_queue(OM_JOB_UPLOAD_SPRITES, set);
        f->dmastream = set;
        c->at += size;
    }
}

// The box's extent about a point: the largest squared distance of its eight
// corners. A rounded sum grows with each of its terms, so the largest is
// the corner that takes the larger square on every axis, summed in the
// same order; a corner with a coordinate that is not a number never wins
// (its distance is not a number), nor does one of distance 0 or less.
static float gsc_axis_sq(float lo, float hi, float about)
{
    float a = lo - about, b = hi - about;
    a = a * a;
    b = b * b;
    if (a != a)
        return b;
    return b > a ? b : a;
}

static float gsc_corners_rsq(const kavec_s *mn, const kavec_s *mx, const kavec_s *about)
{
    float x = gsc_axis_sq(mn->x, mx->x, about->x);
    float y = gsc_axis_sq(mn->y, mx->y, about->y);
    float z = gsc_axis_sq(mn->z, mx->z, about->z);
    float d = x + y + z;
    return d > 0.0f ? d : 0.0f;
}

static void gsc_bounds(gsc_cursor_s *c, struct kagobj_s *obj)
{
    float box[8]; // min, max, two unused words
    gsc_take(c, box, 8);
    obj->bbox_min.x = box[0];
    obj->bbox_min.y = box[1];
    obj->bbox_min.z = box[2];
    obj->bbox_max.x = box[3];
    obj->bbox_max.y = box[4];
    obj->bbox_max.z = box[5];
    obj->bbox_centre.x = (obj->bbox_min.x + obj->bbox_max.x) / 2.0f;
    obj->bbox_centre.y = (obj->bbox_min.y + obj->bbox_max.y) / 2.0f;
    obj->bbox_centre.z = (obj->bbox_min.z + obj->bbox_max.z) / 2.0f;
    static const kavec_s zero = {0.0f, 0.0f, 0.0f};
    obj->rsq = gsc_corners_rsq(&obj->bbox_min, &obj->bbox_max, &zero);
    obj->radius = sqrtf(obj->rsq);
    obj->centre_rsq = gsc_corners_rsq(&obj->bbox_min, &obj->bbox_max, &obj->bbox_centre);
    obj->centre_radius = sqrtf(obj->centre_rsq);
}

void ReadObjSet(int h)
{
    gsc_cursor_s cursor = {gsc_here(h)};
    gsc_cursor_s *c = &cursor;
    int32_t head[2];
    gsc_take(c, head, 2);
    int32_t count = head[0];
    int32_t blendflag = head[1];
    om_gscn_check(c->at, count, GSC_GROUP_MIN);
    void *key = gsc_reserve(count, GSC_PTR, 4);
    struct kagobj_s **gobjs = GSC_NEW(struct kagobj_s *, count, key);
    gscene->gobjs = gobjs;
    gscene->numgobjs = count;
    for (int32_t i = 0; i < count; i++) {
        int32_t group[4];
        gsc_take(c, group, 4);
        int32_t nrec = group[0];
        om_gscn_check(c->at, nrec, GSC_OBJREC_MIN);
        void *rkey = gsc_reserve(nrec, GSC_GOBJ, 4);
        struct kagobj_s *recs = GSC_NEW(struct kagobj_s, nrec, rkey);
        gobjs[i] = recs;
        recs[0].count = nrec;
        for (int32_t k = 0; k < nrec; k++) {
            struct kagobj_s *obj = &recs[k];
            obj->type = gsc_int(c);
            if (obj->type == KAGOBJ_GEOM)
                gsc_geoms(c, obj);
            else if (obj->type == KAGOBJ_FACEON)
                gsc_faceons(c, obj);
            else
                KAGSCN_FATAL("Unknown geom type");
            gsc_bounds(c, obj);
        }
        recs[0].blend = nullptr;
        recs[0].faceon_blend = nullptr;
        if (blendflag == 1) {
            int32_t blendhead[4];
            gsc_take(c, blendhead, 4);
            int32_t size = blendhead[0];
            recs[0].tricount = size;
            if (size != 0) {
                uint8_t *blend = c->at;
                gsc_cskip(c, size);
                recs[0].blend = (struct kacolourref_s *)blend;
            }
        }
    }
    // The memory file goes on from where the set ends.
    KaFileSeek(h, (int)(c->at - gsc_here(h)), 1);
}

void ReadTexAnimSet(int h)
{
    gsc_once(gscene->texanims, "texture animation");
    int32_t count = KaFileReadInt(h);
    KaFileReadInt(h);
    gscene->numtexanims = count;
    uint8_t *recs = gsc_here(h);
    om_gscn_check(recs, count, GSC_TEXANIM);
    KaFileSeek(h, count * GSC_TEXANIM, 1);
    KaFileReadInt(h);
    uint8_t *table = gsc_here(h);
    struct katexanim_s *anims = GSC_NEW(struct katexanim_s, count, recs);
    gscene->texanims = anims;
    for (int32_t i = 0; i < count; i++) {
        const uint8_t *src = recs + (size_t)i * GSC_TEXANIM;
        struct katexanim_s *a = &anims[i];
        om_x_katexanim_s(a, src, &om_file_x);
        a->succ = a->prev = nullptr;
        int16_t n;
        memcpy(&n, src + GSC_TEXANIM_COUNT, 2);
        // The first entry, found from the table by the stored index without
        // forming a pointer outside the image.
        uint64_t at = (uint64_t)(table - om_gscn_lo) + 2ull * gsc_raw(a->tids);
        if (at > (uint64_t)(om_gscn_hi - om_gscn_lo))
            om_gscn_past(n);
        uint8_t *entries = (uint8_t *)om_gscn_lo + at;
        om_gscn_check(entries, n, 2);
        for (int16_t j = 0; j < n; j++) {
            int16_t e;
            memcpy(&e, entries + 2 * j, 2);
            om_gscn_ix(e, gscene->numtids);
            int16_t handle = (int16_t)gscene->tids[e];
            memcpy(entries + 2 * j, &handle, 2);
        }
        a->tids = (int16_t *)entries;
        a->ntaname = gsc_name(gsc_raw(a->ntaname));
        a->scriptname = gsc_name(gsc_raw(a->scriptname));
        a->mtl = gsc_mtl((int32_t)gsc_raw(a->mtl));
        a->flag = 0;
        struct katexanimprog_s *prog = KaTexAnimProgFind(a->scriptname);
        uintptr_t place = ((uintptr_t)*buffer_freeptr + GSC_ALIGN - 1) & ~(uintptr_t)(GSC_ALIGN - 1);
        void *memory = om_gscn_at(sizeof(struct katexanimenv_s), alignof(struct katexanimenv_s), (const void *)place);
        a->env = KaTexAnimEnvCreate(&memory, a->mtl, a->tids, n, prog);
        KaGScnBufferAllocAligned(GSC_TEXANIMENV, GSC_ALIGN);
    }
    for (int32_t i = 0; i < count; i++) {
        anims[i].succ = i + 1 < count ? &anims[i + 1] : nullptr;
        anims[i].prev = i > 0 ? &anims[i - 1] : nullptr;
    }
    // The removal takes the list off only when the scene has animations: an
    // empty block's placeholder record must not be listed, or it would stay
    // listed after its side heap is gone.
    if (count > 0)
        KaTexAnimAddList(anims);
}

void ReadSplineSet(int h)
{
    int32_t count = KaFileReadInt(h);
    int32_t datasize = KaFileReadInt(h);
    gscene->numsplines = count;
    uint8_t *data = gsc_here(h);
    om_gscn_check(data, datasize, 1);
    om_gscn_check(data, count, GSC_SPLINE_HEADER);
    void *key = gsc_reserve(count, GSC_SPLINE, 4);
    struct kagspline_s *splines = GSC_NEW(struct kagspline_s, count, key);
    gscene->splines = splines;
    KaFileSeek(h, datasize, 1);
    // Each spline, header and points, lies inside the block's data.
    uint64_t at = 0, room = (uint64_t)datasize;
    for (int32_t i = 0; i < count; i++) {
        struct kagspline_s *s = &splines[i];
        if (room - at < GSC_SPLINE_HEADER)
            om_gscn_past(count - i);
        const uint8_t *p = data + at;
        int16_t npoints;
        memcpy(&npoints, p, 2);
        if (npoints < 0 || (room - at - GSC_SPLINE_HEADER) / GSC_POINT < (uint64_t)npoints)
            om_gscn_past(npoints);
        s->len = npoints;
        s->name = gsc_name(gsc_word(p + 4));
        s->ptsize = (int16_t)FindSplinePtSize(s->name);
        char *pts = (char *)gsc_reserve((long long)npoints, s->ptsize, 4);
        s->pts = pts;
        for (int16_t j = 0; j < npoints; j++)
            memcpy(pts + (size_t)j * s->ptsize, p + GSC_SPLINE_HEADER + (size_t)j * GSC_POINT, GSC_POINT);
        at += GSC_SPLINE_HEADER + (uint64_t)npoints * GSC_POINT;
    }
}

void ReadAnimationLibrary(int h)
{
    int32_t count = KaFileReadInt(h);
    KaFileReadInt(h);
    uint8_t *table = gsc_here(h);
    om_gscn_check(table, count, GSC_PTR);
    // An instance's animation number is one byte of its record: a table of
    // at least every value it can take gives the numbers past the library
    // no animation, instead of a read past the table.
    enum { GSC_ANIMNUMS = 256 };
    struct kaanimdata_s **data =
        GSC_NEW(struct kaanimdata_s *, count > GSC_ANIMNUMS ? count : (int32_t)GSC_ANIMNUMS, table);
    gscene->instanimdata = data;
    om_ani_file_s reader;
    om_gscn_anim_reader(&reader);
    for (int32_t i = 0; i < count; i++) {
        const uint8_t *where = table + (size_t)i * GSC_PTR;
        int32_t offset = (int32_t)gsc_word(where);
        if (offset == 0 || (uintptr_t)where + (uintptr_t)(intptr_t)offset == 0) {
            data[i] = nullptr;
            continue;
        }
        data[i] = om_anim_data(&reader, om_gscn_anim_at(&reader, where, GSC_ANIMDATA));
    }
    KaFileSeek(h, count * GSC_PTR, 1);
}

static void gsc_instances(int h)
{
    int32_t count = KaFileReadInt(h);
    KaFileReadInt(h);
    gscene->numinstances = count;
    uint8_t *recs = gsc_here(h);
    om_gscn_check(recs, count, GSC_INST);
    KaFileSeek(h, count * GSC_INST, 1);
    struct kainstance_s *inst = GSC_NEW(struct kainstance_s, count, recs);
    gscene->instances = inst;
    for (int32_t i = 0; i < count; i++) {
        om_x_kainstance_s(&inst[i], recs + (size_t)i * GSC_INST, &om_file_x);
        inst[i].flags.bits |= KAINST_VISIBLE;
    }
}

// ------------------------------------------------ the older IFF readers

enum {
    GSC_IFF_VTX = 36,        // kavtx_tc1_s
    GSC_IFF_VTX_COLOUR = 24, // the colour word inside a vertex
    GSC_IFF_SKIN_HEAD = 12,  // first vertex, vertex count, joint count
};

// Bytes left in the file from the handle's position.
static int64_t gsc_iff_left(int h)
{
    int64_t left = (int64_t)KaFileOpenSize(h) - KaFilePos(h);
    return left > 0 ? left : 0;
}

static void gsc_iff_need(int h, int64_t bytes, const char *what)
{
    if (bytes < 0 || bytes > gsc_iff_left(h))
        KAGSCN_FATAL("%lld bytes of %s at offset %d pass the file's end", (long long)bytes, what, KaFilePos(h));
}

void ReadKaIFFGeomVtx__kagscn(int h)
{
    int count = KaFileReadInt(h);
    cvtvtxcnt = count;
    if (count <= 2)
        KaDebugMsgProlog(KAGSCN_SRC, __LINE__)("vtx cnt < 3");
    if (count <= 0)
        return;
    gsc_iff_need(h, (int64_t)count * GSC_IFF_VTX, "vertices");
    // The previous block's vertices are dropped, not leaked.
    if (cvtvtx)
        KaMemFreeFn(cvtvtx, KAGSCN_SRC, __LINE__);
    cvtvtx = (struct kavtx_tc1_s *)KaMemAllocFn(count * GSC_IFF_VTX, KAGSCN_SRC, __LINE__);
    if (!cvtvtx)
        KAGSCN_FATAL("Allocation error");
    KaFileRead(h, cvtvtx, count * GSC_IFF_VTX);
    for (int i = 0; i < count; i++) {
        uint8_t *v = (uint8_t *)cvtvtx + (size_t)i * GSC_IFF_VTX;
        kavec_s p;
        memcpy(&p, v, sizeof p);
        kagscn_gobj_min.x = fminf(kagscn_gobj_min.x, p.x);
        kagscn_gobj_min.y = fminf(kagscn_gobj_min.y, p.y);
        kagscn_gobj_min.z = fminf(kagscn_gobj_min.z, p.z);
        kagscn_gobj_max.x = fmaxf(kagscn_gobj_max.x, p.x);
        kagscn_gobj_max.y = fmaxf(kagscn_gobj_max.y, p.y);
        kagscn_gobj_max.z = fmaxf(kagscn_gobj_max.z, p.z);
        uint8_t t = v[GSC_IFF_VTX_COLOUR];
        v[GSC_IFF_VTX_COLOUR] = v[GSC_IFF_VTX_COLOUR + 2];
        v[GSC_IFF_VTX_COLOUR + 2] = t;
    }
}

void ReadKaIFFGeomSkin__kagscn(int h)
{
    int n = KaFileReadInt(h);
    if (n == 0)
        return;
    if (KaFileReadChar(h))
        KAGSCN_FATAL("Skin in a scene !");
    gsc_iff_need(h, (int64_t)n * GSC_IFF_SKIN_HEAD, "skins");
    for (int i = 0; i < n; i++) {
        gsc_iff_need(h, GSC_IFF_SKIN_HEAD, "a skin");
        KaFileReadInt(h); // first vertex
        int vtxcnt = KaFileReadInt(h);
        int joints = KaFileReadInt(h);
        if (vtxcnt < 0 || joints < 0)
            KAGSCN_FATAL("a skin of %d vertices and %d joints", vtxcnt, joints);
        int64_t bytes = (int64_t)joints * 4 + (int64_t)joints * vtxcnt * 4;
        gsc_iff_need(h, bytes, "skin joints and weights");
        KaFileSeek(h, (int)bytes, 1);
    }
}

static void gsc_specials(int h)
{
    int32_t count = KaFileReadInt(h);
    KaFileReadInt(h);
    gscene->numspecials = count;
    uint8_t *recs = gsc_here(h);
    om_gscn_check(recs, count, GSC_SPEC);
    KaFileSeek(h, count * GSC_SPEC, 1);
    struct kaspecial_s *spec = GSC_NEW(struct kaspecial_s, count, recs);
    gscene->specials = spec;
    for (int32_t i = 0; i < count; i++) {
        struct kaspecial_s *s = &spec[i];
        om_x_kaspecial_s(s, recs + (size_t)i * GSC_SPEC, &om_file_x);
        int32_t ix = (int32_t)gsc_raw(s->instance);
        om_gscn_ix(ix, gscene->numinstances);
        s->instance = &gscene->instances[ix];
        s->mtx = s->instance->mtx;
        s->name = gsc_name(gsc_raw(s->name));
        s->flags &= ~(uint32_t)KASPECIAL_OWNMTX;
    }
}

static void gsc_instanceids(int h)
{
    int32_t count = KaFileReadInt(h);
    KaFileReadInt(h);
    uint8_t *ids = gsc_here(h);
    om_gscn_check(ids, count, 2);
    gscene->numinstanceixs = count;
    gscene->instanceixs = (int16_t *)ids;
}

static void gsc_instanims(int h)
{
    KaFileReadInt(h);
    KaFileReadInt(h);
    uint8_t *data = gsc_here(h);
    gscene->instanimblock = (struct kainstanim_s *)data;
    gsc_anims_placed = 1;
    int32_t n = 0;
    for (int32_t i = 0; i < gscene->numinstances; i++)
        if (gscene->instances[i].anim)
            n++;
    om_gscn_check(data, n, GSC_INSTANIM);
    int32_t k = 0;
    for (int32_t i = 0; i < gscene->numinstances; i++) {
        struct kainstance_s *inst = &gscene->instances[i];
        if (!inst->anim)
            continue;
        inst->anim = (struct kainstanim_s *)(data + (size_t)k++ * GSC_INSTANIM);
        memcpy(&inst->anim->mtx, &inst->mtx, sizeof inst->mtx);
    }
}

typedef void (*gsc_reader_fn)(int h);

struct gsc_block_s {
    const char *id;
    const char *name;
    gsc_reader_fn read;
};

static const struct gsc_block_s gsc_blocks[] = {
    {"NTBL", "NAMETABLE", gsc_nametable},
    {"TST0", "TEXSET", ReadTextureSet},
    {"TST2", "TEXSET2", ReadTextureSet},
    {"MS00", "MTLSET", ReadMaterialSet},
    {"MS02", "MTLSET2", ReadMaterialSet},
    {"OBJ0", "OBJSET", ReadObjSet},
    {"TAS0", "TEXANIMSET", ReadTexAnimSet},
    {"SST0", "SPLINESET", ReadSplineSet},
    {"ALIB", "ANIMLIB", ReadAnimationLibrary},
    {"INST", "INSTSET", gsc_instances},
    {"SPEC", "SPECIALSET", gsc_specials},
    {"INID", "INSTIDS", gsc_instanceids},
    {"IABL", "INSTANIMBLOCK", gsc_instanims},
};

static const struct gsc_block_s *gsc_block(int id)
{
    for (const struct gsc_block_s &b : gsc_blocks)
        if (GSC_ID(b.id) == (uint32_t)id)
            return &b;
    return nullptr;
}

void DbgBlkType(int id)
{
    const struct gsc_block_s *b = gsc_block(id);
    KaDebugMsgProlog(KAGSCN_SRC, __LINE__)("Tod %d Block Type = %s", (int)timeUserRead(), b ? b->name : "unknown");
}

// ------------------------------------------------------------ the load

int KaGScnLoad(void **freeptr, void *end, const char *path)
{
    buffer_freeptr = freeptr;
    buffer_tmpptr = end;
    uintptr_t start = ((uintptr_t)*freeptr + GSC_IMAGE_ALIGN - 1) & ~(uintptr_t)(GSC_IMAGE_ALIGN - 1);
    if (start >= (uintptr_t)end)
        KAGSCN_FATAL("KaGScnBufferAllocAligned failed, scene buffer overrun. ");
    *freeptr = (void *)start;
    uintptr_t room = (uintptr_t)end - start;
    int size = KaFileLoadBuffer(path, (void *)start, room > INT32_MAX ? INT32_MAX : (int)room);
    gsc_load_context.size = size;
    gsc_load_context.start = (uint8_t *)start;
    gsc_load_context.freeptr = freeptr;
    gsc_load_context.end = end;
    gsc_load_context.path = path;
    return size;
}

struct kagscn_s *KaGScnLoadFix(void)
{
    gscene = nullptr;
    timeUserReset();
    struct gscloadcontext_s *c = &gsc_load_context;
    if (c->size <= 0)
        return nullptr;
    buffer_freeptr = c->freeptr;
    buffer_tmpptr = c->end;
    if (!c->start)
        KAGSCN_FATAL("GSC File too large, \"%s\" ", c->path);
    KaGScnBufferAllocAligned(c->size, GSC_ALIGN);

    om_gscn_begin(c->start, c->size, c->path);
    gsc_anims_placed = 0;
    void *key = KaGScnBufferAllocAligned(GSC_SCENE, 4);
    gscene = (struct kagscn_s *)om_gscn_at(sizeof(struct kagscn_s), alignof(struct kagscn_s), key);
    // From here the scene is taken down with its side heap, also when the
    // load stops half-way.
    om_gscn_live(gscene);

    if (gsc_memfile)
        KaMemFileClose(gsc_memfile);
    int h = gsc_memfile = KaMemFileOpen(c->start, c->size, 0);
    if (h) {
        KaFileBeginBlkRead(h, (int)GSC_ID("KA20"));
        int version = KaFileReadInt(h);
        KaFileReadInt(h);
        if (version <= GSC_VERSION_OLD)
            KAGSCN_FATAL("GSC File out of date - need newer \"%s\" file", c->path);
        if (version != GSC_VERSION)
            KAGSCN_FATAL("Loader out of date - need newer 3D");
        for (;;) {
            int at = KaFilePos(h);
            int id = KaFileBeginBlkRead(h, 0);
            // The block reader also gives 0 for a block whose id bytes are
            // zero; that one was entered and is skipped like any unknown
            // block, or the block stack would lose its place.
            if (id == 0 && KaFilePos(h) == at)
                break;
            DbgBlkType(id);
            if (const struct gsc_block_s *b = gsc_block(id))
                b->read(h);
            KaFileEndBlkRead(h);
        }
        KaFileEndBlkRead(h);
        KaMemFileClose(h);
        gsc_memfile = 0;
    }

    // Instances whose animation records never came keep no file marker.
    if (!gsc_anims_placed)
        for (int32_t i = 0; i < gscene->numinstances; i++)
            gscene->instances[i].anim = nullptr;

    *buffer_freeptr = (void *)(((uintptr_t)*buffer_freeptr + GSC_ALIGN - 1) & ~(uintptr_t)(GSC_ALIGN - 1));
    om_heap_side_own(gscene_side, c->start, *buffer_freeptr);
    KaRndrSplineSearch(gscene);
    return gscene;
}

struct kagscn_s *KaGScnRead(void **freeptr, void *end, const char *path)
{
    if (KaGScnLoad(freeptr, end, path) == 0)
        return nullptr;
    return KaGScnLoadFix();
}

void KaGScnSetCfg(struct kagscncfg_s *table)
{
    kagscn_cfg = table;
}

int FindSplinePtSize(const char *name)
{
    if (!kagscn_cfg)
        return GSC_POINT;
    for (const struct kagscncfg_s *row = kagscn_cfg; row->pattern; row++)
        if (strstr(name, row->pattern))
            // Points are copied 12 bytes each: a smaller stride would write
            // past the reservation.
            return row->size < GSC_POINT ? GSC_POINT : row->size;
    return GSC_POINT;
}

// The console's render streams of an object: the host's draws read the
// decoded meshes, so there is nothing to release. The console declared it
// without parameters and called it with the object.
void KaPs2DestroyRenderStream(struct kagobj_s *gobj)
{
    (void)gobj;
}

// ------------------------------------------------------------ the runtime

int gscn_dbg;
int gscn_showsplines;
int verts_this_frame;

void KaGScnRemove(struct kagscn_s *scene)
{
    if (scene->numtexanims > 0)
        KaTexAnimRemoveList(scene->texanims);
    // A load that stopped half-way leaves the rest of its table empty.
    for (int32_t i = 0; i < scene->nummtls; i++)
        if (scene->mtls[i])
            KaMtlDestroy(scene->mtls[i]);
    KaDebugMsgProlog(KAGSCN_SRC, __LINE__)("Removed %d scene materials", (int)scene->nummtls);
    for (int32_t i = 0; i < scene->numtids; i++)
        KaTexDestroy(scene->tids[i]);
}

// The instances that update and draw visit, from the last (first) down to
// last: a debug index narrows them to that one instance, and one that names
// no instance to none.
static int32_t gsc_first(const struct kagscn_s *scene)
{
    if (gscn_dbg != 0)
        return gscn_dbg > 0 && gscn_dbg < scene->numinstances ? gscn_dbg : -1;
    return scene->numinstances - 1;
}

static int32_t gsc_last(void)
{
    return gscn_dbg > 0 ? gscn_dbg : 0;
}

// The object an instance places; none for an index the file put outside the
// scene's objects (the loader reads the objects after the instances and
// cannot refuse it there).
static struct kagobj_s *gsc_gobj(const struct kagscn_s *scene, const struct kainstance_s *inst)
{
    if (inst->gobj < 0 || inst->gobj >= scene->numgobjs || !scene->gobjs)
        return nullptr;
    return scene->gobjs[inst->gobj];
}

// Drawn when enabled, and visible or kept by the wide screen.
static bool gsc_shown(const struct kainstance_s *inst)
{
    return (inst->flags.bits & KAINST_ENABLED) && ((inst->flags.bits & KAINST_VISIBLE) || om_wide.on);
}

// Animated when enabled and visible, or kept by the widescreen code. The
// widescreen hook answers a non-zero status, or any instance while the wide
// screen is off, by itself: it is asked only for what it decides.
static bool gsc_animated(struct kainstance_s *inst)
{
    if (!(inst->flags.bits & KAINST_ENABLED))
        return false;
    if (inst->flags.bits & KAINST_VISIBLE)
        return true;
    return om_wide.on && om_wide_anim(inst, 0) != 0;
}

static struct kaanimdata_s *gsc_animdata(const struct kagscn_s *scene, const struct kainstance_s *inst)
{
    if (!inst->anim || !scene->instanimdata)
        return nullptr;
    return scene->instanimdata[inst->anim->animnum];
}

// Advances one animation record by dt on an animation of length L and
// gives the time to evaluate. Times run from 1: a loop goes back to 1 past
// the length and the hold, and a reversed time t is L + 1 - t.
static float gsc_anim_time(struct kainstanim_s *a, float L, float dt)
{
    uint8_t f = a->flags;
    if (!(f & KAINSTANIM_PLAY))
        return a->time;
    float t;
    a->time += a->rate * dt;
    if ((f & KAINSTANIM_WAIT) && a->time >= a->delay) {
        f &= (uint8_t)~KAINSTANIM_WAIT;
        a->time -= a->delay - 1.0f;
    }
    if (f & KAINSTANIM_WAIT) {
        // Until it starts, a waiting animation shows its first pose.
        t = 1.0f;
    } else {
        float end = L + a->hold;
        if (a->time >= end) {
            if (f & KAINSTANIM_LOOP) {
                do {
                    // A loop of one frame or less (or a time too large for
                    // its length to count) cannot be wound back: it stays at
                    // its start rather than spin here for ever.
                    float back = a->time + 1.0f - end;
                    if (!(back < a->time)) {
                        a->time = 1.0f;
                        break;
                    }
                    if (f & KAINSTANIM_PINGPONG)
                        f ^= KAINSTANIM_REVERSE;
                    a->time = back;
                } while (a->time >= end);
                t = a->time;
            } else {
                f &= (uint8_t)~(KAINSTANIM_PLAY | KAINSTANIM_WAIT | KAINSTANIM_LOOP);
                a->time = L;
                t = L;
            }
        } else {
            t = a->time < L ? a->time : L;
        }
    }
    if (f & KAINSTANIM_REVERSE)
        t = L + 1.0f - t;
    a->flags = f;
    return t;
}

// Advances the instance's animation record and poses its matrix: the first
// curve set of the chunk the time falls in, moved to the instance's place.
static void gsc_animate(const struct kaanimdata_s *data, struct kainstance_s *inst, float dt)
{
    struct kainstanim_s *a = inst->anim;
    float t = gsc_anim_time(a, data->length, dt);
    struct kaanimtime_s at;
    KaAnimDataCalcTime(data, t, &at);
    if (!data->chunks || at.chunk < 0 || at.chunk >= data->nchunks)
        return;
    const struct kaanimdatachunk_s *chunk = data->chunks[at.chunk];
    // Without a curve set the matrix keeps its pose: translating it again
    // would move it a step further every frame.
    if (!chunk || chunk->numnodes < 1 || !chunk->animcurvesets || !chunk->animcurvesets[0])
        return;
    KaAnimCurveSetApplyToMatrix(chunk->animcurvesets[0], &at, &a->mtx);
    kavec_s pos = {inst->mtx.m[12], inst->mtx.m[13], inst->mtx.m[14]};
    KaMtxTranslate(&a->mtx, &pos);
}

void KaGScnUpdate(struct kagscn_s *scene, float dt)
{
    for (int32_t i = gsc_first(scene); i >= gsc_last(); i--) {
        struct kainstance_s *inst = &scene->instances[i];
        if (!gsc_animated(inst))
            continue;
        if (const struct kaanimdata_s *data = gsc_animdata(scene, inst))
            gsc_animate(data, inst, dt);
    }
}

static void gsc_set_drawn(struct kainstance_s *inst, int result)
{
    inst->flags.bits = (inst->flags.bits & ~(uint32_t)KAINST_DRAWN) | (result & 1 ? (uint32_t)KAINST_DRAWN : 0u);
}

// The extension specials in use and shown, drawn at their own matrices.
static void gsc_draw_exspecials(struct kagscn_s *scene)
{
    for (int32_t i = scene->numexspecials - 1; i >= 0; i--) {
        struct kaspecial_s *sp = &scene->exspecials[i];
        if ((sp->flags & (KASPECIAL_OWNMTX | KASPECIAL_VISIBLE)) != (KASPECIAL_OWNMTX | KASPECIAL_VISIBLE))
            continue;
        struct kagobj_s *obj = sp->instance ? gsc_gobj(scene, sp->instance) : nullptr;
        if (!obj)
            continue;
        int r = KaRndrGScnObj(obj, &sp->mtx);
        sp->flags = (sp->flags & ~(uint32_t)KASPECIAL_DRAWN) | (r & 1 ? (uint32_t)KASPECIAL_DRAWN : 0u);
    }
}

enum { GSC_LINE_COLOUR = 3 }; // the vertex's colour word, at byte 24

static void gsc_draw_splines(const struct kagscn_s *scene)
{
    if (!gscn_showsplines)
        return;
    for (int32_t i = scene->numsplines - 1; i >= 0; i--) {
        const struct kagspline_s *s = &scene->splines[i];
        if (s->len < 2)
            continue;
        struct kavtx_tc1_s seg[2];
        memset(seg, 0, sizeof seg);
        seg[0].raw12[GSC_LINE_COLOUR] = seg[1].raw12[GSC_LINE_COLOUR] = (int32_t)0xFFFFFFFFu;
        memcpy(&seg[0].pos, s->pts, sizeof seg[0].pos);
        for (int16_t j = 1; j < s->len; j++) {
            memcpy(&seg[1].pos, s->pts + (size_t)j * s->ptsize, sizeof seg[1].pos);
            KaRndrLine3d(seg, nullptr, 0);
            seg[0].pos = seg[1].pos;
        }
    }
}

// Instances with their own matrices, or animated ones with their
// animation's.
static void gsc_rndr(struct kagscn_s *scene, bool animated)
{
    for (int32_t i = gsc_first(scene); i >= gsc_last(); i--) {
        struct kainstance_s *inst = &scene->instances[i];
        struct kagobj_s *obj = gsc_gobj(scene, inst);
        if (!gsc_shown(inst) || !obj)
            continue;
        const kamtx_s *m = animated && inst->anim ? &inst->anim->mtx : &inst->mtx;
        gsc_set_drawn(inst, KaRndrGScnObj(obj, m));
    }
    gsc_draw_exspecials(scene);
    gsc_draw_splines(scene);
}

void KaGScnRndr(struct kagscn_s *scene)
{
    gsc_rndr(scene, false);
}

void KaGScnRndr3(struct kagscn_s *scene)
{
    gsc_rndr(scene, true);
}

void KaGScnRndr2(struct kagscn_s *scene, float dt)
{
    for (int32_t i = gsc_first(scene); i >= gsc_last(); i--) {
        struct kainstance_s *inst = &scene->instances[i];
        struct kagobj_s *obj = gsc_gobj(scene, inst);
        if (!gsc_shown(inst) || !obj)
            continue;
        if (!inst->anim) {
            gsc_set_drawn(inst, KaRndrGScnObj(obj, &inst->mtx));
            continue;
        }
        if (const struct kaanimdata_s *data = gsc_animdata(scene, inst))
            gsc_animate(data, inst, dt);
        KaRndrGScnObj(obj, &inst->anim->mtx);
    }
    gsc_draw_exspecials(scene);
    gsc_draw_splines(scene);
}

void KaGScnTranslate(struct kagscn_s *scene, const kavec_s *v)
{
    for (int32_t i = scene->numinstances - 1; i >= 0; i--)
        KaMtxTranslate(&scene->instances[i].mtx, v);
}

// ------------------------------------------------------------ specials

void KaGScnAddExt(struct kagscn_s *scene, int count, struct kaspecial_s *buffer)
{
    scene->numexspecials = count;
    scene->exspecials = buffer;
    scene->nextexspecial = 0;
    if (count > 0)
        memset(buffer, 0, (size_t)count * sizeof *buffer);
}

int KaExtSpecialDuplicate(struct kahspecial_s *out, const struct kahspecial_s *source)
{
    struct kagscn_s *scene = source->scene;
    int32_t n = scene->numexspecials;
    for (int32_t k = 0; k < n; k++) {
        int32_t i = scene->nextexspecial + 1 < n ? scene->nextexspecial + 1 : 0;
        scene->nextexspecial = i;
        struct kaspecial_s *e = &scene->exspecials[i];
        if (e->flags & KASPECIAL_OWNMTX)
            continue;
        const struct kaspecial_s *src = source->special;
        e->mtx = src->mtx;
        e->instance = src->instance;
        e->name = src->name;
        e->flags = src->flags | KASPECIAL_OWNMTX | KASPECIAL_VISIBLE;
        e->word76 = src->word76;
        out->scene = scene;
        out->special = e;
        return 1;
    }
    return 0;
}

void KaExtSpecialDelete(struct kahspecial_s *handle)
{
    handle->special->flags &= ~(uint32_t)KASPECIAL_OWNMTX;
}

int KaSpecialFind(struct kagscn_s *scene, struct kahspecial_s *out, const char *name)
{
    if (!scene || !scene->specials)
        return 0;
    for (int32_t i = 0; i < scene->numspecials; i++) {
        struct kaspecial_s *sp = &scene->specials[i];
        if (sp->name && strcasecmp(sp->name, name) == 0) {
            out->scene = scene;
            out->special = sp;
            return 1;
        }
    }
    return 0;
}

// The matrix that places the special: its own, or its instance's.
static kamtx_s *gsc_placement(const struct kahspecial_s *handle)
{
    struct kaspecial_s *sp = handle->special;
    return (sp->flags & KASPECIAL_OWNMTX) ? &sp->mtx : &sp->instance->mtx;
}

void KaSpecialGetPos(const struct kahspecial_s *handle, kavec_s *out)
{
    const kamtx_s *m = gsc_placement(handle);
    out->x = m->m[12];
    out->y = m->m[13];
    out->z = m->m[14];
}

void KaSpecialGetMtx(const struct kahspecial_s *handle, kamtx_s *out)
{
    *out = *gsc_placement(handle);
}

void KaSpecialDrawAt(const struct kahspecial_s *handle, const kamtx_s *m)
{
    if (struct kagobj_s *obj = gsc_gobj(handle->scene, handle->special->instance))
        KaRndrGScnObj(obj, m);
}

typedef void (*gsc_angle_fn)(kamtx_s *m, int a);
typedef void (*gsc_vector_fn)(kamtx_s *m, const kavec_s *v);

void KaSpecialSetAttr(struct kahspecial_s *handle, ...)
{
    static const gsc_angle_fn angles[] = {
        KaMtxSetRotationX, KaMtxSetRotationY, KaMtxSetRotationZ, KaMtxRotateX,    KaMtxRotateY,
        KaMtxRotateZ,      KaMtxPreRotateX,   KaMtxPreRotateY,   KaMtxPreRotateZ,
    };
    struct kaspecial_s *sp = handle->special;
    kamtx_s *target = gsc_placement(handle);
    const kamtx_s *own = &sp->mtx;
    const kamtx_s *inst = &sp->instance->mtx;
    va_list ap;
    va_start(ap, handle);
    for (;;) {
        int op = va_arg(ap, int);
        if (op < KASPECIAL_ATTR_VISIBLE || op > KASPECIAL_ATTR_SCALE)
            break;
        switch (op) {
        case KASPECIAL_ATTR_VISIBLE: {
            uint32_t on = (uint32_t)va_arg(ap, int) & 1;
            if (sp->flags & KASPECIAL_OWNMTX)
                sp->flags = (sp->flags & ~(uint32_t)KASPECIAL_VISIBLE) | (on ? (uint32_t)KASPECIAL_VISIBLE : 0u);
            else
                sp->instance->flags.bits = (sp->instance->flags.bits & ~(uint32_t)KAINST_ENABLED) | on;
            break;
        }
        case KASPECIAL_ATTR_OWNMTX:
            *target = *own;
            break;
        case KASPECIAL_ATTR_MTX:
            *target = *va_arg(ap, const kamtx_s *);
            break;
        case KASPECIAL_ATTR_MTX_POST:
        case KASPECIAL_ATTR_MTX_PRE: {
            // Through a copy: the target may be the instance matrix itself.
            const kamtx_s *m = va_arg(ap, const kamtx_s *);
            kamtx_s r;
            if (op == KASPECIAL_ATTR_MTX_POST)
                KaMtxMul(&r, m, inst);
            else
                KaMtxMul(&r, inst, m);
            *target = r;
            break;
        }
        case KASPECIAL_ATTR_OWNPOS:
            memcpy(&target->m[12], &own->m[12], 3 * sizeof(float));
            break;
        case KASPECIAL_ATTR_POS: {
            const kavec_s *v = va_arg(ap, const kavec_s *);
            target->m[12] = v->x;
            target->m[13] = v->y;
            target->m[14] = v->z;
            break;
        }
        case KASPECIAL_ATTR_TRANSLATE:
            KaMtxTranslate(target, va_arg(ap, const kavec_s *));
            break;
        case KASPECIAL_ATTR_POS_LOCAL:
            target->m[12] = target->m[13] = target->m[14] = 0.0f;
            KaMtxPreTranslate(target, va_arg(ap, const kavec_s *));
            break;
        case KASPECIAL_ATTR_PRETRANSLATE:
            KaMtxPreTranslate(target, va_arg(ap, const kavec_s *));
            break;
        case KASPECIAL_ATTR_OWNROT:
            for (int row = 0; row < 3; row++)
                memcpy(&target->m[4 * row], &own->m[4 * row], 3 * sizeof(float));
            break;
        case KASPECIAL_ATTR_SETSCALE:
        case KASPECIAL_ATTR_SCALE: {
            gsc_vector_fn fn = op == KASPECIAL_ATTR_SETSCALE ? KaMtxSetScale : KaMtxScale;
            fn(target, va_arg(ap, const kavec_s *));
            break;
        }
        default:
            angles[op - KASPECIAL_ATTR_SETROT_X](target, va_arg(ap, int));
            break;
        }
    }
    va_end(ap);
}

// ------------------------------------------------------------ splines

struct kagspline_s *KaSplineFind(struct kagscn_s *scene, const char *name)
{
    if (!scene)
        return nullptr;
    for (int32_t i = 0; i < scene->numsplines; i++)
        if (scene->splines[i].name && strcasecmp(scene->splines[i].name, name) == 0)
            return &scene->splines[i];
    return nullptr;
}

int KaSplineFindAllSub(struct kagscn_s *scene, const char *text, struct kagspline_s **out, int max)
{
    int n = 0;
    if (!scene)
        return 0;
    for (int32_t i = 0; i < scene->numsplines && n < max; i++)
        if (scene->splines[i].name && KaStrIStr(scene->splines[i].name, text))
            out[n++] = &scene->splines[i];
    return n;
}

void KaSplineGetRandomPoint(const struct kagspline_s *spline, kavec_s *out)
{
    // No point to pick: the console divided by the zero length here.
    if (spline->len <= 0)
        return;
    int a = om_rand() % spline->len;
    int b = (a + 1) % spline->len;
    float t = (float)(om_rand() & 0x7FFF) / 32768.0f;
    kavec_s pa, pb;
    memcpy(&pa, spline->pts + (size_t)a * spline->ptsize, sizeof pa);
    memcpy(&pb, spline->pts + (size_t)b * spline->ptsize, sizeof pb);
    KaVecLerp(out, &pa, &pb, t);
}

// ------------------------------------------------------------ texture animations

void KaSceneReAssignTexAnims(struct katexanim_s *anims, int count)
{
    for (int i = 0; i < count; i++) {
        struct katexanimenv_s *env = anims[i].env;
        if (!env)
            continue;
        env->prog = KaTexAnimProgFind(anims[i].scriptname);
        KaTexAnimEnvReset(env);
    }
}

// ------------------------------------------------------------ cross-fades

static int32_t gsc_next_gobj(const struct kagscn_s *scene, int32_t i)
{
    return i + 1 >= scene->numgobjs ? 0 : i + 1;
}

void KaGSceneSetCrossFade(struct kagscn_s *scene, uint16_t value, uint16_t step)
{
    if (value == scene->crossfade)
        return;
    scene->crossfade = value;
    scene->crossfadestep = step;
    scene->crossfadestop = scene->crossfadenext;
    scene->crossfadenext = gsc_next_gobj(scene, scene->crossfadenext);
}

int KaGSceneProcessCrossFade(struct kagscn_s *scene)
{
    verts_this_frame = 0;
    int32_t n = scene->crossfadestep ? scene->crossfadestep : 0x7FFFFFFF;
    for (int32_t done = 0; done < n && scene->crossfadenext != scene->crossfadestop; done++) {
        int32_t i = scene->crossfadenext;
        scene->crossfadenext = gsc_next_gobj(scene, i);
        if (i >= 0 && i < scene->numgobjs && scene->gobjs[i])
            verts_this_frame += KaGobjApplyCrossFade(scene->gobjs[i], scene->crossfade);
    }
    return scene->crossfadenext;
}

void KaGScnMtlUpdate(void) {}
