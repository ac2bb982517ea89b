// ka3d/kascene: scenes read from the engine's IFF block files through the
// file layer's block reader. A node scene ("KA20") fills a kascene_s and may
// include other node scenes; an instanced scene ("GSC0") fills a GSC scene
// record, its materials and geometry read first into a node-scene record of
// the reader's own.
//
// The console trusted its files. Here every count is held against the bytes
// left in its block before anything is allocated or read for it, every
// index against its table, and a damaged file stops with an engine error
// naming it. Includes are bounded: a path longer than its buffer, a file
// that is already being read (a cycle) and includes nested too deep are
// skipped with a debug line, and every included file is closed.
#include "ka3d/kascene.h"

#include <string.h>

#include "ka3d/kaanim.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/kamtl.h"
#include "ka3d/kanode.h"
#include "ka3d/katex.h"
#include "ka3d/katexanm.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "kaps2/ps2dma.h"
#include "port/data/om_xlayout.h"
#include "sdk/om_crt.h"

int show_strip;
struct kamtl_s *specmtl;
int info_tricount, info_tristripcount;

// The texture-animation set's reader: a stub of the GSC unit, which yields
// no animations.
int ReadKaIFFTexAnimSet(void);

// The generated converters of the two file records taken over whole.
void om_x_kainstance_s(void *dst, const void *src, om_xctx *ctx);
void om_x_kaspline_s(void *dst, const void *src, om_xctx *ctx);

static const char kUnitFile[] = "ka3d\\kascene.c";
#define KASCENE_FATAL KaErrorProlog(kUnitFile, __LINE__)
#define KASCENE_DEBUG KaDebugMsgProlog(kUnitFile, __LINE__)

static const uint32_t ID_KA20 = KASCENE_ID('K', 'A', '2', '0');
static const uint32_t ID_GSC0 = KASCENE_ID('G', 'S', 'C', '0');

// Sizes of what the files hold.
enum {
    FILE_VTX = 36,         // kavtx_tc1_s
    FILE_VTX_COLOUR = 24,  // the colour word inside a vertex
    FILE_POINT = 12,       // three floats
    FILE_FACEON = 24,      // kafaceon_s
    FILE_SKININFO = 16,    // KAVTXSKININFO_s
    FILE_SPLINE = 60,      // kaspline_s, console layout
    FILE_INSTANCE = 80,    // kainstance_s, console layout
    FILE_INSTANCE_ANIM = 72,
    FILE_INSTANIM = 96,    // kainstanim_s, the same on both sides
    FILE_GSPLINE_HEAD = 8, // s16 point count, two bytes, s32 name offset
    FILE_SPECIAL = 80,     // kaspecial_s, console layout
    FILE_SPECIAL_INSTANCE = 64, // its instance index
    FILE_SPECIAL_NAME = 68,     // its name offset
    // The least bytes an entry of a list takes: a count is refused before
    // anything is allocated for it when that many entries cannot fit.
    MIN_INT = 4,
    MIN_GOBJ = 4,
    MIN_GEOM = 20,
    MIN_FACEON_GEOM = 16,
    MIN_PRIM = 8,
    MIN_SKIN = 12,
    MIN_ANIM = 1,
    KASCENE_ANIMS = 256, // entries of an animation library's table
};

// ------------------------------------------------------------ the file being read

// The file being read, for the errors, and the chain of files open through
// includes (the scene's own first), lower-cased, for the cycle test.
static const char *kascene_path;
static char kascene_chain[KASCENE_INCLUDE_DEPTH + 1][KASCENE_INCLUDE_PATH];
static int kascene_depth;

static const char *path_now(void)
{
    return kascene_path ? kascene_path : "(IFF file)";
}

// Bytes left in the innermost open block, and in the file.
static int64_t bytes_left(int h)
{
    int64_t pos = KaFilePos(h);
    int64_t end = KaFileOpenSize(h);
    if (blkcnt >= 2 && blkcnt <= KAFILE_BLOCKS) {
        const kafileblk_s *b = &kafile_blkinfo[blkcnt - 1];
        if ((int64_t)b->start + b->size < end)
            end = (int64_t)b->start + b->size;
    }
    return end > pos ? end - pos : 0;
}

// count entries of at least each bytes must fit what is left of the block.
static void need(int h, int64_t count, int64_t each, const char *what)
{
    if (count < 0 || count > 0x7FFFFFFF || count * each > bytes_left(h))
        KASCENE_FATAL("\"%s\": %lld %s at offset %d do not fit their block", path_now(), (long long)count, what,
                      KaFilePos(h));
}

static void in_table(long long index, int count, const char *what)
{
    if (index < 0 || index >= count)
        KASCENE_FATAL("\"%s\": %s %lld of %d", path_now(), what, index, count);
}

static void *zalloc(int64_t size, int line)
{
    void *p = KaMemAllocFn((int)size, kUnitFile, line);
    memset(p, 0, (size_t)size);
    return p;
}

static void release(void *block, int line)
{
    if (block)
        KaMemFreeFn(block, kUnitFile, line);
}

// count records of each bytes, read whole; null for none.
static void *read_array(int h, int64_t count, int64_t each, const char *what, int line)
{
    need(h, count, each, what);
    if (count == 0)
        return nullptr;
    void *p = zalloc(count * each, line);
    KaFileRead(h, p, (int)(count * each));
    return p;
}

// The converters leave pointer fields null: each is set by the reader.
static void *x_ptr_in(om_xctx *, uint32_t, const om_xdesc *, const char *)
{
    return nullptr;
}

static uint64_t x_addr_in(om_xctx *, uint32_t value, int is_signed, const char *)
{
    return is_signed ? (uint64_t)(int64_t)(int32_t)value : (uint64_t)value;
}

static om_xctx *file_ctx(void)
{
    static om_xctx ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.ptr_in = x_ptr_in;
    ctx.addr_in = x_addr_in;
    return &ctx;
}

// ------------------------------------------------------------ materials

void KaSceneMtlUpdate(struct kascene_s *set)
{
    for (int i = 0; i < set->nmtls; i++) {
        struct kamtl_s *m = set->mtls[i];
        int n = m->tid, tid = 0;
        if (n != -1) {
            // The texture set has no reader here, so a scene may name
            // textures it does not have: those materials go untextured.
            if (n >= 0 && n < set->ntids)
                tid = set->tids[n];
            else
                KASCENE_DEBUG("Material %d: texture %d of %d does not exist", i, n, set->ntids);
        }
        m->tid = tid;
        m->next = specmtl;
        if (!KaMtlReadEvent(m, tid))
            KaMtlUpdate(m);
    }
}

void ReadKaIFFMaterialSet(int handle, struct kascene_s *set)
{
    KASCENE_DEBUG("Reading Material set...");
    int count = KaFileReadInt(handle);
    if (count == 0)
        return;
    need(handle, count, KAMTL_DISC_RECORD, "materials");
    // A later set (from an include) takes the table's place; the materials
    // of the earlier one stay with the material system.
    release(set->mtls, __LINE__);
    set->mtls = (struct kamtl_s **)zalloc((int64_t)count * (int64_t)sizeof(void *), __LINE__);
    set->nmtls = count;
    for (int i = 0; i < count; i++) {
        struct kamtl_s *m = KaMtlRead(handle);
        if (show_strip)
            m->tid = -1;
        set->mtls[i] = m;
    }
    KaSceneMtlUpdate(set);
}

// ------------------------------------------------------------ geometry

void ReadKaIFFGeomVtx(int handle, struct kageom_s *geom)
{
    int v = KaFileReadInt(handle);
    need(handle, v, FILE_VTX, "vertices");
    uint8_t *vtx = (uint8_t *)KaMemAllocFn(v * FILE_VTX, kUnitFile, __LINE__);
    if (!vtx)
        KASCENE_FATAL("ReadKaIFFGeomVtx : Lock VB failed!");
    KaFileRead(handle, vtx, v * FILE_VTX);
    for (int i = 0; i < v; i++) {
        uint8_t *c = vtx + (size_t)i * FILE_VTX + FILE_VTX_COLOUR;
        uint8_t t = c[0];
        c[0] = c[2];
        c[2] = t;
    }
    geom->vtxtype = KAVTX_TC1;
    geom->vtxcnt = geom->vtxmax = v;
    geom->vtxptr = (struct kavtx_tc1_s *)vtx;
}

void ReadKaIFFGeomCntrl(int handle, struct kageom_s *geom)
{
    int c = KaFileReadInt(handle);
    geom->cntrl_pts = (struct kavec_s *)read_array(handle, c, FILE_POINT, "control points", __LINE__);
    geom->cntrl_cnt = c;
}

// One primitive of the given type: s32 count, count 16-bit vertex indices,
// each of which must name a vertex of the geometry.
void ReadKaIFFGeomTri(int handle, struct kageom_s *geom, int type)
{
    int count = KaFileReadInt(handle);
    need(handle, count, 2, "vertex indices");
    struct kaprim_s *p = KaPrimCreate(count, (uint32_t)type);
    KaGeomAddPrim(geom, p);
    KaFileRead(handle, p->vid, count * 2);
    for (int i = 0; i < count; i++)
        in_table(p->vid[i], geom->vtxcnt, "vertex");
}

void ReadKaIFFGeomBezTri(int handle, struct kageom_s *geom)
{
    ReadKaIFFGeomTri(handle, geom, KAPRIM_BEZTRI);
}

void ReadKaIFFGeomPrim(int handle, struct kageom_s *geom)
{
    int n = KaFileReadInt(handle);
    need(handle, n, MIN_PRIM, "primitives");
    for (int i = 0; i < n; i++) {
        int type = KaFileReadInt(handle);
        if (type == KAPRIM_IDXLIST || type == KAPRIM_IDXSTRIP)
            ReadKaIFFGeomTri(handle, geom, type);
        else if (type == KAPRIM_BEZTRI)
            ReadKaIFFGeomBezTri(handle, geom);
        else
            KASCENE_FATAL("Unknown primitive type");
    }
}

void ReadKaIFFGeomSkin(int handle, struct kageom_s *geom)
{
    int n = KaFileReadInt(handle);
    if (n == 0)
        return;
    if (KaFileReadChar(handle)) {
        geom->vtxskininfo =
            (struct KAVTXSKININFO_s *)read_array(handle, geom->vtxcnt, FILE_SKININFO, "skin records", __LINE__);
        return;
    }
    need(handle, n, MIN_SKIN, "skins");
    for (int i = 0; i < n; i++) {
        struct kaskin_s *s = (struct kaskin_s *)zalloc(sizeof(struct kaskin_s), __LINE__);
        KaGeomAddSkin(geom, s);
        s->vtxoffset = KaFileReadInt(handle);
        s->vtxcnt = KaFileReadInt(handle);
        s->mtxcnt = KaFileReadInt(handle);
        if (s->vtxoffset < 0 || s->vtxcnt < 0 || s->vtxcnt > geom->vtxcnt - s->vtxoffset)
            // The end is summed wide: both stored values may be near INT32_MAX.
            KASCENE_FATAL("\"%s\": a skin of vertices %d to %lld covers more than the %d vertices", path_now(),
                          s->vtxoffset, (long long)s->vtxoffset + s->vtxcnt, geom->vtxcnt);
        s->mtxid = (int32_t *)read_array(handle, s->mtxcnt, 4, "skin joints", __LINE__);
        need(handle, s->mtxcnt, (int64_t)s->vtxcnt * 4, "skin weight rows");
        s->weights = (float *)read_array(handle, (int64_t)s->mtxcnt * s->vtxcnt, 4, "skin weights", __LINE__);
    }
}

void ReadKaIFFBlendShape(int handle, struct kageom_s *geom)
{
    int t = KaFileReadInt(handle);
    if (t == 0)
        return;
    need(handle, t, 5, "blend targets");
    struct kablendgeom_s *b = (struct kablendgeom_s *)zalloc(sizeof(struct kablendgeom_s), __LINE__);
    geom->blendgeom = b;
    b->nblends = t;
    b->ix = (int32_t *)read_array(handle, t, 4, "blend target numbers", __LINE__);
    int size = KaFileReadInt(handle);
    b->offsets = (struct kavec_s *)read_array(handle, size, 1, "bytes of blend offsets", __LINE__);
    b->blend_offsets = (struct kavec_s **)zalloc((int64_t)t * (int64_t)sizeof(void *), __LINE__);
    int64_t used = 0, per_target = (int64_t)geom->vtxcnt * FILE_POINT;
    for (int i = 0; i < t; i++) {
        if (!KaFileReadChar(handle))
            continue;
        if (used + per_target > size)
            KASCENE_FATAL("\"%s\": blend target %d needs %lld bytes of offsets past the %d stored", path_now(), i,
                          (long long)(used + per_target), size);
        b->blend_offsets[i] = (struct kavec_s *)((uint8_t *)b->offsets + used);
        used += per_target;
    }
}

void ReadKaIFFFaceOnGeom(int handle, struct kagobj_s *gobj, struct kamtl_s **mtls, int nmtls)
{
    int n = KaFileReadInt(handle);
    need(handle, n, MIN_FACEON_GEOM, "face-on geometries");
    for (int i = 0; i < n; i++) {
        struct kafaceongeom_s *f = KaFaceOnGeomCreate();
        KaGobjAddFaceOnGeom(gobj, f);
        f->mtl_id = KaFileReadInt(handle);
        in_table(f->mtl_id, nmtls, "material");
        f->mtl = mtls[f->mtl_id];
        f->nfaceons = KaFileReadInt(handle);
        f->value12 = KaFileReadInt(handle);
        f->value24 = KaFileReadFloat(handle);
        f->faceons = (struct kafaceon_s *)read_array(handle, f->nfaceons, FILE_FACEON, "face-on sprites", __LINE__);
    }
}

static void read_geoms(int handle, struct kagobj_s *obj, struct kamtl_s **mtls, int nmtls)
{
    KaFileRead(handle, &obj->origin, FILE_POINT);
    int ngeom = KaFileReadInt(handle);
    need(handle, ngeom, MIN_GEOM, "geometries");
    for (int i = 0; i < ngeom; i++) {
        struct kageom_s *g = KaGeomCreate();
        KaGobjAddGeom(obj, g);
        g->mtl_id = KaFileReadInt(handle);
        in_table(g->mtl_id, nmtls, "material");
        g->mtl = mtls[g->mtl_id];
        ReadKaIFFGeomVtx(handle, g);
        ReadKaIFFGeomCntrl(handle, g);
        ReadKaIFFGeomPrim(handle, g);
        ReadKaIFFGeomSkin(handle, g);
        ReadKaIFFBlendShape(handle, g);
    }
}

// The console's stream builders (stubs here): the object's triangle count is
// what the render-stream builder adds to the frame counters.
static void build_streams(struct kagobj_s *obj)
{
    if (!obj->geom) {
        KaPs2CreateFaceOn(obj);
    } else if (!obj->geom->skin) {
        int before = info_tricount + info_tristripcount;
        KaPs2CreateRenderStream(obj);
        KaPs2CreateFaceOn(obj);
        obj->tricount = info_tricount + info_tristripcount - before;
    }
    KaPs2CreateSkin(obj);
}

struct kagobj_s *ReadKaIFFGeom(int handle, struct kamtl_s **mtls, int nmtls)
{
    int n = KaFileReadInt(handle);
    need(handle, n, MIN_GOBJ, "geometry objects");
    struct kagobj_s *first = nullptr, *last = nullptr;
    for (int i = 0; i < n; i++) {
        struct kagobj_s *obj = KaGobjCreate();
        obj->count = i == 0 ? n : 0;
        if (last)
            last->next_gobj = obj;
        else
            first = obj;
        last = obj;
        obj->type = KaFileReadInt(handle);
        if (obj->type == KAGOBJ_FACEON)
            ReadKaIFFFaceOnGeom(handle, obj, mtls, nmtls);
        else if (obj->type == KAGOBJ_GEOM)
            read_geoms(handle, obj, mtls, nmtls);
        KaGobjCalcDims(obj);
        build_streams(obj);
    }
    return first;
}

void ReadKaIFFGeomDef(int handle, struct kascene_s *set)
{
    struct kagobj_s *list = ReadKaIFFGeom(handle, set->mtls, set->nmtls);
    set->gobjs[set->ngobjs++] = list;
}

void ReadKaIFFGobjSet(int handle, struct kascene_s *set)
{
    KASCENE_DEBUG("Reading geometry set header...");
    if (set->gobjs)
        KASCENE_FATAL("ReadKaIFFGobjSet : Object already defined!");
    int count = KaFileReadInt(handle);
    need(handle, count, MIN_INT, "geometry-object lists");
    set->gobjs = (struct kagobj_s **)zalloc((int64_t)(count > 0 ? count : 1) * (int64_t)sizeof(void *), __LINE__);
    set->ngobjs = 0;
    for (int i = 0; i < count; i++)
        ReadKaIFFGeomDef(handle, set);
}

// ------------------------------------------------------------ names and splines

char *ReadKaIFFNameTable(int handle, int *size)
{
    int n = KaFileReadInt(handle);
    need(handle, n, 1, "bytes of names");
    // One byte more, zero: a table stored without its terminator still ends.
    char *text = (char *)zalloc((int64_t)n + 1, __LINE__);
    KaFileRead(handle, text, n);
    if (size)
        *size = n;
    return text;
}

static void free_names(struct kascene_s *set)
{
    release(set->names, __LINE__);
    release(set->nodes, __LINE__);
    release(set->nametable, __LINE__);
    set->names = nullptr;
    set->nodes = nullptr;
    set->nametable = nullptr;
    set->nnames = 0;
}

// "NST0": s32 n, the name text, n offsets into it.
static void read_name_set(int handle, struct kascene_s *set)
{
    free_names(set);
    int n = KaFileReadInt(handle);
    int size = 0;
    set->nametable = ReadKaIFFNameTable(handle, &size);
    need(handle, n, 4, "name offsets");
    set->nnames = n;
    set->names = (char **)zalloc((int64_t)(n > 0 ? n : 1) * (int64_t)sizeof(void *), __LINE__);
    set->nodes = (struct kanode_s **)zalloc((int64_t)(n > 0 ? n : 1) * (int64_t)sizeof(void *), __LINE__);
    for (int i = 0; i < n; i++) {
        int off = KaFileReadInt(handle);
        in_table(off, size, "name offset");
        set->names[i] = set->nametable + off;
    }
}

static void free_splines(struct kascene_s *set)
{
    release(set->splines, __LINE__);
    release(set->splinedata, __LINE__);
    set->splines = nullptr;
    set->splinedata = nullptr;
    set->nsplines = 0;
}

// "SST0" of a node scene: s32 n, n console spline records, s32 point count,
// the points; each spline takes the next ncvs points.
static void read_spline_set(int handle, struct kascene_s *set)
{
    KASCENE_DEBUG("Reading Spline set...");
    free_splines(set);
    int n = KaFileReadInt(handle);
    need(handle, n, FILE_SPLINE, "splines");
    set->splines = (struct kaspline_s *)zalloc((int64_t)(n > 0 ? n : 1) * (int64_t)sizeof(struct kaspline_s),
                                               __LINE__);
    set->nsplines = n;
    uint8_t rec[FILE_SPLINE];
    for (int i = 0; i < n; i++) {
        KaFileRead(handle, rec, FILE_SPLINE);
        om_x_kaspline_s(&set->splines[i], rec, file_ctx());
    }
    int npoints = KaFileReadInt(handle);
    set->splinedata = (struct kavec_s *)read_array(handle, npoints, FILE_POINT, "spline points", __LINE__);
    int64_t at = 0;
    for (int i = 0; i < n; i++) {
        struct kaspline_s *s = &set->splines[i];
        if (s->ncvs < 0 || s->ncvs > npoints - at)
            KASCENE_FATAL("\"%s\": spline %d needs %d points, %lld are left", path_now(), i, s->ncvs,
                          (long long)(npoints - at));
        s->cvs = set->splinedata ? set->splinedata + at : nullptr;
        at += s->ncvs;
    }
}

void ReadKaIFFUnknown(int id)
{
    uint8_t c[4];
    memcpy(c, &id, 4);
    KASCENE_DEBUG("Unknown block type %c%c%c%c", c[0], c[1], c[2], c[3]);
}

// ------------------------------------------------------------ node scenes

static void read_node_scene(int handle, struct kascene_s *set);

// "INC0": s32 length, the path. The included file's "KA20" block is read into
// the same scene.
static void read_include(int handle, struct kascene_s *set)
{
    int length = KaFileReadInt(handle);
    if (length < 0 || length >= KASCENE_INCLUDE_PATH) {
        KASCENE_DEBUG("Include path of %d bytes is longer than %d: skipped", length, KASCENE_INCLUDE_PATH - 1);
        return;
    }
    need(handle, length, 1, "bytes of an include path");
    char path[KASCENE_INCLUDE_PATH];
    KaFileRead(handle, path, length);
    path[length] = '\0';
    om_strlwr(path);
    for (int i = 0; i <= kascene_depth; i++)
        if (strcmp(kascene_chain[i], path) == 0) {
            KASCENE_DEBUG("Include of %s is already being read: skipped", path);
            return;
        }
    if (kascene_depth >= KASCENE_INCLUDE_DEPTH) {
        KASCENE_DEBUG("Includes nested deeper than %d: %s skipped", KASCENE_INCLUDE_DEPTH, path);
        return;
    }
    int h = KaFileOpen(path, KAFILE_READ);
    if (!h) {
        KASCENE_DEBUG("Failed to include file %s!", path);
        return;
    }
    const char *outer = kascene_path;
    kascene_depth++;
    memcpy(kascene_chain[kascene_depth], path, sizeof path);
    kascene_path = kascene_chain[kascene_depth];
    KaFileBeginBlkRead(h, (int)ID_KA20);
    read_node_scene(h, set);
    KaFileEndBlkRead(h);
    KaFileClose(h);
    kascene_depth--;
    kascene_path = outer;
}

static void read_hierarchy(int handle, struct kascene_s *set)
{
    // The hierarchy's reader has no host body: no tree, no graph set-up.
    set->root = KaNodeRead(handle);
    if (set->root)
        KaNodeGraphInit(set->root);
}

static void read_textures(int handle, struct kascene_s *set)
{
    (void)set;
    ReadKaIFFTextureSet(handle);
}

struct block_reader_s {
    uint32_t id;
    void (*read)(int handle, struct kascene_s *set);
};

static const struct block_reader_s kNodeSceneBlocks[] = {
    {KASCENE_ID('M', 'S', '0', '0'), ReadKaIFFMaterialSet},
    {KASCENE_ID('I', 'N', 'C', '0'), read_include},
    {KASCENE_ID('N', 'N', 'R', '0'), read_hierarchy},
    {KASCENE_ID('G', 'S', 'T', '0'), ReadKaIFFGobjSet},
    {KASCENE_ID('N', 'S', 'T', '0'), read_name_set},
    {KASCENE_ID('S', 'S', 'T', '0'), read_spline_set},
    {KASCENE_ID('T', 'S', 'T', '0'), read_textures},
};

static void read_node_scene(int handle, struct kascene_s *set)
{
    while (int id = KaFileBeginBlkRead(handle, 0)) {
        const struct block_reader_s *r = nullptr;
        for (const auto &b : kNodeSceneBlocks)
            if (b.id == (uint32_t)id)
                r = &b;
        if (r)
            r->read(handle, set);
        else
            ReadKaIFFUnknown(id);
        KaFileEndBlkRead(handle);
    }
}

// ------------------------------------------------------------ instanced scenes

void ReadKaIFFGSplineSet(int handle, struct kagscn_s *gscene, int nametable_size)
{
    KASCENE_DEBUG("Reading Spline set...");
    int count = KaFileReadInt(handle);
    int size = KaFileReadInt(handle);
    if (count == 0)
        return;
    need(handle, count, FILE_GSPLINE_HEAD, "splines");
    uint8_t *data = (uint8_t *)read_array(handle, size, 1, "bytes of spline data", __LINE__);
    gscene->splinedata = data;
    gscene->splines = (struct kagspline_s *)zalloc((int64_t)count * (int64_t)sizeof(struct kagspline_s), __LINE__);
    gscene->numsplines = count;
    int64_t at = 0;
    for (int i = 0; i < count; i++) {
        struct kagspline_s *s = &gscene->splines[i];
        if (size - at < FILE_GSPLINE_HEAD)
            KASCENE_FATAL("\"%s\": spline %d of %d starts past its %d bytes of data", path_now(), i, count, size);
        int16_t len;
        int32_t name;
        memcpy(&len, data + at, 2);
        memcpy(&name, data + at + 4, 4);
        at += FILE_GSPLINE_HEAD;
        if (len < 0 || (int64_t)len * FILE_POINT > size - at)
            KASCENE_FATAL("\"%s\": spline %d of %d points passes its %d bytes of data", path_now(), i, len, size);
        // The names are those of the "NTBL" block, which must come first.
        in_table(name, nametable_size, "spline name offset");
        s->len = len;
        s->name = gscene->nametable + name;
        int stride = FindSplinePtSize(s->name);
        s->ptsize = (int16_t)stride;
        // Each point keeps its first 12 bytes at the stride; the array holds
        // them whatever the stride says.
        int64_t room = (int64_t)len * (stride > FILE_POINT ? stride : FILE_POINT);
        s->pts = (char *)zalloc(room > 0 ? room : 1, __LINE__);
        for (int j = 0; j < len; j++)
            memcpy(s->pts + (int64_t)j * stride, data + at + (int64_t)j * FILE_POINT, FILE_POINT);
        at += (int64_t)len * FILE_POINT;
    }
}

void ReadKaIFFSpecialObjects(int handle, struct kagscn_s *gscene, int nametable_size)
{
    int count = KaFileReadInt(handle);
    need(handle, count, FILE_SPECIAL, "special objects");
    gscene->numspecials = count;
    gscene->specials = nullptr;
    if (count == 0)
        return;
    gscene->specials =
        (struct kaspecial_s *)zalloc((int64_t)count * (int64_t)sizeof(struct kaspecial_s), __LINE__);
    for (int i = 0; i < count; i++) {
        uint8_t rec[FILE_SPECIAL];
        KaFileRead(handle, rec, FILE_SPECIAL);
        int32_t ix, name;
        memcpy(&ix, rec + FILE_SPECIAL_INSTANCE, 4);
        memcpy(&name, rec + FILE_SPECIAL_NAME, 4);
        in_table(ix, gscene->numinstances, "special object's instance");
        in_table(name, nametable_size, "special object's name offset");
        struct kaspecial_s *s = &gscene->specials[i];
        memcpy(&s->mtx, rec, sizeof s->mtx);
        s->instance = &gscene->instances[ix];
        s->name = gscene->nametable + name;
    }
}

void ReadKaIFFInstSet(int handle, struct kainstance_s **instances, int32_t *ninstances,
                      struct kainstanim_s **instanimblock)
{
    int n = KaFileReadInt(handle);
    need(handle, n, FILE_INSTANCE, "instances");
    struct kainstance_s *inst =
        (struct kainstance_s *)zalloc((int64_t)(n > 0 ? n : 1) * (int64_t)sizeof(struct kainstance_s), __LINE__);
    // The file's anim fields only say whether an instance has a record.
    uint8_t *marks = (uint8_t *)zalloc(n > 0 ? n : 1, __LINE__);
    uint8_t rec[FILE_INSTANCE];
    int animated = 0;
    for (int i = 0; i < n; i++) {
        KaFileRead(handle, rec, FILE_INSTANCE);
        om_x_kainstance_s(&inst[i], rec, file_ctx());
        uint32_t anim;
        memcpy(&anim, rec + FILE_INSTANCE_ANIM, 4);
        marks[i] = anim != 0;
        animated += marks[i];
    }
    int m = KaFileReadInt(handle);
    struct kainstanim_s *block =
        (struct kainstanim_s *)read_array(handle, m, FILE_INSTANIM, "instance animations", __LINE__);
    if (animated > m)
        KASCENE_FATAL("\"%s\": %d instances are animated, %d animation records are stored", path_now(), animated,
                      m);
    for (int i = 0, k = 0; i < n; i++) {
        if (!marks[i])
            continue;
        inst[i].anim = &block[k++];
        memcpy(&inst[i].anim->mtx, &inst[i].mtx, sizeof(kamtx_s));
    }
    release(marks, __LINE__);
    *instances = inst;
    *ninstances = n;
    *instanimblock = block;
}

// The state of one instanced-scene read.
struct gscene_read_s {
    struct kagscn_s *gscene;
    struct kascene_s local; // materials, textures and geometry go here first
    int nametable_size;
};

static void g_materials(int h, struct gscene_read_s *r)
{
    ReadKaIFFMaterialSet(h, &r->local);
    r->gscene->mtls = r->local.mtls;
    r->gscene->nummtls = r->local.nmtls;
}

static void g_include(int h, struct gscene_read_s *r)
{
    read_include(h, &r->local);
    r->gscene->mtls = r->local.mtls;
    r->gscene->nummtls = r->local.nmtls;
}

static void g_texanims(int h, struct gscene_read_s *r)
{
    (void)h;
    (void)r;
    ReadKaIFFTexAnimSet();
}

static void g_gobjs(int h, struct gscene_read_s *r)
{
    ReadKaIFFGobjSet(h, &r->local);
}

static void g_splines(int h, struct gscene_read_s *r)
{
    ReadKaIFFGSplineSet(h, r->gscene, r->nametable_size);
}

static void g_textures(int h, struct gscene_read_s *r)
{
    ReadKaIFFTextureSet(h);
    struct kagscn_s *g = r->gscene;
    release(g->tids, __LINE__);
    g->tids = nullptr;
    g->numtids = r->local.ntids;
    if (r->local.ntids > 0) {
        g->tids = (int32_t *)zalloc((int64_t)r->local.ntids * 4, __LINE__);
        for (int i = 0; i < r->local.ntids; i++)
            g->tids[i] = r->local.tids[i];
    }
}

static void g_animations(int h, struct gscene_read_s *r)
{
    struct kagscn_s *g = r->gscene;
    if (g->instanimdata)
        KASCENE_FATAL("\"%s\": a second animation library", path_now());
    int count = KaFileReadChar(h);
    need(h, count, MIN_ANIM, "animations");
    // Room for every count a byte holds: an instance's 8-bit animation
    // number always lands inside, and the destroy needs no count.
    g->instanimdata = (struct kaanimdata_s **)zalloc(KASCENE_ANIMS * (int64_t)sizeof(void *), __LINE__);
    for (int i = 0; i < count; i++)
        if (KaFileReadChar(h))
            g->instanimdata[i] = KaAnimDataRead(h);
}

static void g_instance_ids(int h, struct gscene_read_s *r)
{
    struct kagscn_s *g = r->gscene;
    release(g->instanceixs, __LINE__);
    int n = KaFileReadInt(h);
    g->instanceixs = (int16_t *)read_array(h, n, 2, "instance indices", __LINE__);
    g->numinstanceixs = n;
}

// The splines' names point into the table: it is never replaced.
static void g_names(int h, struct gscene_read_s *r)
{
    if (r->gscene->nametable)
        KASCENE_FATAL("\"%s\": a second name table", path_now());
    r->gscene->nametable = ReadKaIFFNameTable(h, &r->nametable_size);
}

static void g_instances(int h, struct gscene_read_s *r)
{
    struct kagscn_s *g = r->gscene;
    if (g->instances)
        KASCENE_FATAL("\"%s\": a second instance set", path_now());
    ReadKaIFFInstSet(h, &g->instances, &g->numinstances, &g->instanimblock);
}

struct gblock_reader_s {
    uint32_t id;
    void (*read)(int handle, struct gscene_read_s *r);
};

static const struct gblock_reader_s kGSceneBlocks[] = {
    {KASCENE_ID('M', 'S', '0', '0'), g_materials},    {KASCENE_ID('I', 'N', 'C', '0'), g_include},
    {KASCENE_ID('T', 'A', 'S', '0'), g_texanims},     {KASCENE_ID('G', 'S', 'T', '0'), g_gobjs},
    {KASCENE_ID('S', 'S', 'T', '0'), g_splines},      {KASCENE_ID('T', 'S', 'T', '0'), g_textures},
    {KASCENE_ID('A', 'L', 'I', 'B'), g_animations},   {KASCENE_ID('I', 'N', 'I', 'D'), g_instance_ids},
    {KASCENE_ID('N', 'T', 'B', 'L'), g_names},        {KASCENE_ID('I', 'N', 'S', 'T'), g_instances},
};

static void read_gscene(int handle, struct kagscn_s *gscene)
{
    struct gscene_read_s r;
    memset(&r, 0, sizeof r);
    r.gscene = gscene;
    while (int id = KaFileBeginBlkRead(handle, 0)) {
        const struct gblock_reader_s *b = nullptr;
        for (const auto &row : kGSceneBlocks)
            if (row.id == (uint32_t)id)
                b = &row;
        if (b)
            b->read(handle, &r);
        else
            ReadKaIFFUnknown(id);
        KaFileEndBlkRead(handle);
    }
    gscene->gobjs = r.local.gobjs;
    gscene->numgobjs = r.local.ngobjs;
    // What else an include brought has no place in the instanced scene.
    free_names(&r.local);
    free_splines(&r.local);
    release(r.local.tids, __LINE__);
}

// ------------------------------------------------------------ scenes

struct kascene_s *KaSceneLoad(const char *path)
{
    int h = KaFileOpen(path, KAFILE_READ);
    if (!h) {
        KASCENE_DEBUG("Failed to open scene file %s!", path);
        return nullptr;
    }
    KASCENE_DEBUG("Reading scene file %s...", path);
    struct kascene_s *scene = (struct kascene_s *)zalloc(sizeof(struct kascene_s), __LINE__);
    size_t n = strlen(path);
    if (n >= KASCENE_INCLUDE_PATH)
        n = KASCENE_INCLUDE_PATH - 1;
    memcpy(kascene_chain[0], path, n);
    kascene_chain[0][n] = '\0';
    om_strlwr(kascene_chain[0]);
    kascene_depth = 0;
    kascene_path = path;
    uint32_t id = (uint32_t)KaFileBeginBlkRead(h, 0);
    if (id == ID_GSC0) {
        scene->gscene = (struct kagscn_s *)zalloc(sizeof(struct kagscn_s), __LINE__);
        read_gscene(h, scene->gscene);
    } else if (id == ID_KA20) {
        read_node_scene(h, scene);
    }
    KaFileEndBlkRead(h);
    KaFileClose(h);
    kascene_path = nullptr;
    return scene;
}

struct kanode_s *KaSceneFindNodeByName(struct kascene_s *scene, const char *name)
{
    int lo = 0, hi = scene->nnames - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = strcmp(scene->names[mid], name);
        if (c == 0)
            return scene->nodes[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

void KaGSceneDestroy(struct kagscn_s *g)
{
    for (int i = 0; i < g->numtids; i++)
        KaTexDestroy(g->tids[i]);
    release(g->tids, __LINE__);
    for (int i = 0; i < g->nummtls; i++)
        KaMtlDestroy(g->mtls[i]);
    release(g->mtls, __LINE__);
    for (int i = 0; i < g->numgobjs; i++)
        KaGobjDestroy(g->gobjs[i]);
    release(g->gobjs, __LINE__);
    release(g->instances, __LINE__);
    release(g->instanimblock, __LINE__);
    // The animations read for the library are the scene's own.
    if (g->instanimdata)
        for (int i = 0; i < KASCENE_ANIMS; i++)
            KaAnimDataDestroy(g->instanimdata[i]);
    release(g->instanimdata, __LINE__);
    if (g->numsplines != 0) {
        for (int i = 0; i < g->numsplines; i++)
            release(g->splines[i].pts, __LINE__);
        release(g->splinedata, __LINE__);
        release(g->splines, __LINE__);
    }
    release(g->nametable, __LINE__);
    release(g->instanceixs, __LINE__);
    if (g->numspecials != 0)
        release(g->exspecials, __LINE__);
    for (int i = 0; i < g->numtexanims; i++)
        KaTexAnimDestroy(&g->texanims[i]);
    release(g->texanims, __LINE__);
    release(g->texanim_tids, __LINE__);
    release(g, __LINE__);
}

void KaSceneDestroy(struct kascene_s *scene)
{
    free_names(scene);
    for (int i = 0; i < scene->ntids; i++)
        KaTexDestroy(scene->tids[i]);
    release(scene->tids, __LINE__);
    for (int i = 0; i < scene->nmtls; i++)
        KaMtlDestroy(scene->mtls[i]);
    release(scene->mtls, __LINE__);
    for (int i = 0; i < scene->ngobjs; i++)
        KaGobjDestroy(scene->gobjs[i]);
    release(scene->gobjs, __LINE__);
    free_splines(scene);
    if (scene->root)
        KaNodeDestroyHierarchy(scene->root);
    if (scene->gscene)
        KaGSceneDestroy(scene->gscene);
    release(scene, __LINE__);
}
