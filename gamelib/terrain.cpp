// gamelib/terrain: see terrain.h.
//
// The terrain file is read whole into the load buffer and its polygons are
// used where they lie; the set and its group array are host twins of the
// console ranges they were carved from. Every count and offset of the file
// is checked against the bytes present before it is followed.
#include "gamelib/terrain.h"

#include <math.h>
#include <string.h>

#include "ka3d/kagscn.h"
#include "ka3d/karndr.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "kamath/kavecvu0.h"
#include "kaps2/ps2dma.h"
#include "port/data/om_heap.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_sd.h"
#include "port/host/om_services.h"

static const char TERRAIN_SRC[] = "gamelib/terrain";
enum { TERRAIN_BAD_LINE = 787 };

// The file's layout.
enum {
    TER_FILE_HEADER = 4,      // int32 W: the directory starts at byte 2W
    TER_DIR_ENTRY = 52,
    TER_DIR_MAX = 512,
    TER_TRIGROUP = 20,
    TER_POLY = 100,
    TER_WALL_MAGIC = 0x12345678,
    TER_NAME_MAX = 112,       // the path and ".ter"
    TER_BLOCK_GROUP = 0,
    TER_BLOCK_PLATFORM = 1,
    TER_BLOCK_WALL = 2,
    TER_BLOCK_TARKO = 3,
};
// Directory entry fields.
enum { TER_DE_LENGTH = 0, TER_DE_POS = 4, TER_DE_TYPE = 16, TER_DE_INSTANCE = 18, TER_DE_FLAGS = 40, TER_DE_PICKUP = 46 };

// What the load buffer gives up to the set and its group array, in the
// console layout.
enum { TER_SET_CONSOLE = 44880, TER_SET_HOST = 63888, TER_GROUPS_CONSOLE = 121856, TER_GROUPS_HOST = 139264 };

static_assert(sizeof(TerrainSituType) * TER_GROUPS == TER_GROUPS_HOST || sizeof(void *) == 4, "group array size");
static_assert(sizeof(TerrainSetType) == TER_SET_HOST || sizeof(void *) == 4, "set size");

#define TER_BOX_START 200000000.0f
#define TER_LOAD_LIMIT 0x7fffffff

TerrainSetType *CurTerr;
TerTempInfoType *TerI;
int32_t situtotal, terraincnt, terlistptr, platinrange, PlatImpactId, curSphereter;
int32_t TerrShapeAdjCnt, curPickInst;
void *tarkodata;
tertype *TerrPoly, *ShadPoly;
tertype TerrPolyInfo, PlatImpactTer;
tertype ScaleTerrainT1[512], ScaleTerrainT2[512];
tertype *ScaleTerrain = ScaleTerrainT1;
TerrainTrackInfoType *CurTrackInfo;
int32_t TerrPolyObj, terrhitflags, PlatCrush, plathitid;
kavec_s PlatImpactNorm;
kavec4_s SphereData[TER_SPHERES];
kavec_s WallSplList[TER_WALL_POINTS];
int32_t WallSplCount;
kavec_s ShadNorm, ShadRoofNorm, EShadNorm, EShadRoofNorm;
float ShadRoofY, EShadY, EShadRoofY;
tertype *ShadRoofPoly, *EShadPoly, *EShadRoofPoly;
int16_t castnum, shadhit, castroofnum, shadroofhit, ecastnum, eshadhit, ecastroofnum, eshadroofhit;

// ---------------------------------------------------------------- records

static int32_t ter_rd32(const uint8_t *p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

static int16_t ter_rd16(const uint8_t *p)
{
    int16_t v;
    memcpy(&v, p, 2);
    return v;
}

static float ter_rdf(const uint8_t *p)
{
    float v;
    memcpy(&v, p, 4);
    return v;
}

static const TerTriGroupType *ter_first(const TerrainSituType *g)
{
    return (const TerTriGroupType *)g->model;
}

static const TerTriGroupType *ter_next(const TerTriGroupType *h)
{
    return (const TerTriGroupType *)((const uint8_t *)h + TER_TRIGROUP + TER_POLY * h->count);
}

static tertype *ter_polys(const TerTriGroupType *h)
{
    return (tertype *)((uint8_t *)h + TER_TRIGROUP);
}

static bool ter_empty_run(const TerrainSituType *g)
{
    return !g->model || ter_first(g)->id < 0;
}

// A wall spline's points: as many as its file block held, past the record's
// nominal array.
static kavec_s *ter_wall_pts(WallSplineType *w)
{
    return (kavec_s *)((uint8_t *)w + offsetof(WallSplineType, pnts));
}

static WallSplineType *ter_wall_older(WallSplineType *w)
{
    void *older;
    memcpy(&older, (uint8_t *)w - 8, sizeof older);
    return (WallSplineType *)older;
}

// A pointer slot of a probe cache holding a run header.
static void ter_slot_header(tertype **slot, int count, int group)
{
    TerScanEntry e;
    e.poly = nullptr;
    e.h.count = (int16_t)count;
    e.h.group = (int16_t)group;
    memcpy(slot, &e, sizeof e);
}

static TerScanEntry ter_slot_read(tertype *const *slot)
{
    TerScanEntry e;
    memcpy(&e, slot, sizeof e);
    return e;
}

static_assert(sizeof(TerScanEntry) == sizeof(tertype *), "a scan entry is one pointer slot");

static bool ter_is_tri(const tertype *p)
{
    return p->norm2.y >= TER_TRIANGLE_Y;
}

// ---------------------------------------------------------------- the file

void om_ter_bad(const om_ter_file_s *file, const char *what, unsigned offset)
{
    KaErrorProlog(TERRAIN_SRC, TERRAIN_BAD_LINE)("terrain <%s>: %s at 0x%x outside the file", file->name, what,
                                                 offset);
}

// The triangle-group run of a group block [m, end): every header and its
// polygons inside the block, and a terminating header before its end.
static void ter_check_run(const om_ter_file_s *f, int64_t m, int64_t end)
{
    int64_t off = m;
    for (;;) {
        int64_t left = end - off;
        if (left < 2)
            om_ter_bad(f, "triangle group", (unsigned)end);
        if (ter_rd16(f->start + off) < 0)
            return;
        if (left < TER_TRIGROUP)
            om_ter_bad(f, "triangle group", (unsigned)off);
        int16_t count = ter_rd16(f->start + off + 2);
        if (count < 0 || TER_TRIGROUP + (int64_t)TER_POLY * count > left)
            om_ter_bad(f, "triangle group", (unsigned)off);
        off += TER_TRIGROUP + (int64_t)TER_POLY * count;
    }
}

int ReadTerrain(const char *path, int first, void **cursor, TerrainSetType *set)
{
    char name[TER_NAME_MAX];
    size_t n = strlen(path);
    // The name buffer holds 107 characters of path: a longer one names no
    // file this loader can open.
    if (n + sizeof ".ter" > sizeof name) {
        KaDebugMsgProlog(TERRAIN_SRC, __LINE__)("terrain path too long: %s", path);
        return -1;
    }
    memcpy(name, path, n);
    memcpy(name + n, ".ter", sizeof ".ter");

    uint8_t *start = (uint8_t *)*cursor;
    int room = om_archive_services.load_room(name, start, TER_LOAD_LIMIT);
    int size = KaFileLoadBuffer(name, start, TER_LOAD_LIMIT);
    if (size == 0)
        return -1;
    // The file layer answers a file larger than the room with its size but
    // reads nothing: the bytes at the cursor are not the file.
    if (size < 0 || size > room)
        KaErrorProlog(TERRAIN_SRC, __LINE__)("terrain <%s>: %d bytes do not fit in the %d bytes left of the load buffer",
                                             name, size, room);
    const om_ter_file_s file = {start, (uint32_t)size, name};
    const om_ter_file_s *f = &file;
    const int64_t fsize = size;

    if (fsize < TER_FILE_HEADER)
        om_ter_bad(f, "directory", 0);
    const int64_t dir = 2 * (int64_t)ter_rd32(start);
    if (dir < 4)
        om_ter_bad(f, "directory", (unsigned)dir);
    if (fsize - 4 < dir)
        om_ter_bad(f, "directory", (unsigned)dir);
    uint32_t entries;
    memcpy(&entries, start + dir, 4);
    if (entries > TER_DIR_MAX)
        om_ter_bad(f, "directory", (unsigned)dir);
    if ((fsize - 4 - dir) / TER_DIR_ENTRY < (int64_t)entries)
        om_ter_bad(f, "directory", (unsigned)dir);

    om_heap_side_s *side = om_heap_side();
    set->wallinfo = nullptr;
    tarkodata = nullptr;

    int stored = 0;
    int64_t m = TER_FILE_HEADER;
    for (uint32_t e = 0; e < entries; e++) {
        const uint8_t *ent = start + dir + 4 + (int64_t)TER_DIR_ENTRY * e;
        int32_t words = ter_rd32(ent + TER_DE_LENGTH);
        int64_t blen = 2 * (int64_t)words;
        if (words < 0 || m % 4 == 2 || blen > fsize - m)
            om_ter_bad(f, "record", (unsigned)m);
        int16_t type = ter_rd16(ent + TER_DE_TYPE);
        if (type == TER_BLOCK_GROUP || type == TER_BLOCK_PLATFORM) {
            if (first + stored >= TER_GROUPS_FILE)
                om_ter_bad(f, "terrain object past terr[0x800]", (unsigned)m);
            if (blen == 0)
                om_ter_bad(f, "triangle group", (unsigned)m);
            ter_check_run(f, m, m + blen);
            TerrainSituType *g = &set->terr[first + stored];
            g->pos.x = ter_rdf(ent + TER_DE_POS);
            g->pos.y = ter_rdf(ent + TER_DE_POS + 4);
            g->pos.z = ter_rdf(ent + TER_DE_POS + 8);
            g->model = (int16_t *)(start + m);
            g->type = type;
            g->platid = ter_rd16(ent + TER_DE_INSTANCE);
            g->pickid = ter_rd16(ent + TER_DE_PICKUP);
            g->flags = ter_rd32(ent + TER_DE_FLAGS);
            stored++;
        } else if (type == TER_BLOCK_WALL && blen >= 4) {
            if (m > fsize - 4)
                om_ter_bad(f, "wall spline", (unsigned)m);
            uint32_t magic;
            memcpy(&magic, start + m, 4);
            if (magic == TER_WALL_MAGIC) {
                uint16_t points = 0;
                if (blen >= 8)
                    memcpy(&points, start + m + 4, 2);
                if (blen < 8 || points == 0 || blen - 4 < 12 * (int64_t)points + 4)
                    om_ter_bad(f, "wall spline", (unsigned)m);
                uint8_t *copy = (uint8_t *)om_heap_side_new(side, (size_t)(blen + 4), 8);
                memcpy(copy, &set->wallinfo, 8);
                memcpy(copy + 8, start + m + 4, (size_t)(blen - 4));
                WallSplineType *w = (WallSplineType *)(copy + 8);
                w->segs = (uint16_t)(w->segs - 1);
                set->wallinfo = w;
            }
        } else if (type == TER_BLOCK_TARKO) {
            tarkodata = start + m;
        }
        m += blen;
    }
    *cursor = start + m;
    om_heap_side_own(side, start, start + m);

    // Boxes of 16-segment chunks, kept in the Y of each chunk's first four
    // points; the short last chunk gets the no-box marker.
    for (WallSplineType *w = (WallSplineType *)set->wallinfo; w; w = ter_wall_older(w)) {
        int segs = w->segs;
        kavec_s *pt = ter_wall_pts(w);
        for (int i = 0; i < segs; i += 16) {
            if (pt[i].y == TER_NO_BOX)
                continue;
            if (i + 15 < segs) {
                float lx = pt[i].x, hx = pt[i].x, lz = pt[i].z, hz = pt[i].z;
                for (int k = i + 1; k <= i + 16; k++) {
                    lx = pt[k].x < lx ? pt[k].x : lx;
                    hx = pt[k].x > hx ? pt[k].x : hx;
                    lz = pt[k].z < lz ? pt[k].z : lz;
                    hz = pt[k].z > hz ? pt[k].z : hz;
                }
                pt[i].y = lx;
                pt[i + 1].y = hx;
                pt[i + 2].y = lz;
                pt[i + 3].y = hz;
            } else {
                pt[i].y = TER_NO_BOX;
            }
        }
    }
    return stored;
}

// ---------------------------------------------------------------- the set

// The grid column (or row) of a centre: the level extent is cut into five;
// a level of no extent on the axis puts everything in column 0 or 4, never
// an infinite quotient into an integer.
static int ter_column(float c, float lo, float hi)
{
    int32_t off = om_ee_s32(c - lo);
    uint32_t times5 = (uint32_t)off * (uint32_t)TER_GRID; // the console's 32-bit product
    int32_t i = om_ee_s32(om_ee_fdiv((float)(int32_t)times5, hi - lo));
    if (i <= 0)
        return 0;
    if (i >= TER_GRID - 1)
        return TER_GRID - 1;
    return i;
}

static void ter_group_boxes(TerrainSetType *set)
{
    set->lowy = 0x7fffffff;
    for (int gi = 0; gi < TER_GROUPS_FILE; gi++) {
        TerrainSituType *g = &set->terr[gi];
        if (g->type != 0 && g->type != 1)
            continue;
        terraincnt++;
        float lo[3] = {TER_BOX_START, TER_BOX_START, TER_BOX_START};
        float hi[3] = {-TER_BOX_START, -TER_BOX_START, -TER_BOX_START};
        float r2 = 0.0f;
        for (const TerTriGroupType *h = ter_first(g); h->id >= 0; h = ter_next(h)) {
            tertype *p = ter_polys(h);
            for (int k = 0; k < h->count; k++, p++) {
                if (p->surface == 0xFF) {
                    p->surface = p->mask;
                    p->mask = 0;
                    p->flags |= TER_POLY_CRUSH;
                }
                const float pl[3] = {p->minx, p->miny, p->minz}, ph[3] = {p->maxx, p->maxy, p->maxz};
                for (int a = 0; a < 3; a++) {
                    lo[a] = pl[a] < lo[a] ? pl[a] : lo[a];
                    hi[a] = ph[a] > hi[a] ? ph[a] : hi[a];
                }
                for (int v = 0; v < 4; v++) {
                    const kavec_s *q = &p->pnts[v];
                    float y = q->y + g->pos.y;
                    if ((float)set->lowy > y)
                        set->lowy = om_ee_s32(y);
                    float d = (q->x * q->x + q->y * q->y) + q->z * q->z;
                    r2 = d > r2 ? d : r2;
                }
            }
        }
        if (g->type == 0) {
            lo[0] += g->pos.x, lo[1] += g->pos.y, lo[2] += g->pos.z;
            hi[0] += g->pos.x, hi[1] += g->pos.y, hi[2] += g->pos.z;
        }
        g->minx = lo[0], g->miny = lo[1], g->minz = lo[2];
        g->maxx = hi[0], g->maxy = hi[1], g->maxz = hi[2];
        g->radius2 = r2;
    }
}

// The X/Z box of a group from its triangle-group headers, in world units.
static void ter_header_box(const TerrainSituType *g, float *lx, float *lz, float *hx, float *hz)
{
    *lx = *lz = TER_BOX_START;
    *hx = *hz = -TER_BOX_START;
    for (const TerTriGroupType *h = ter_first(g); h->id >= 0; h = ter_next(h)) {
        float a = h->minx + g->pos.x, b = h->minz + g->pos.z, c = h->maxx + g->pos.x, d = h->maxz + g->pos.z;
        *lx = a < *lx ? a : *lx;
        *lz = b < *lz ? b : *lz;
        *hx = c > *hx ? c : *hx;
        *hz = d > *hz ? d : *hz;
    }
}

static void ter_grid(TerrainSetType *set)
{
    float elx = TER_BOX_START, elz = TER_BOX_START, ehx = -TER_BOX_START, ehz = -TER_BOX_START;
    for (int gi = 0; gi < TER_GROUPS_FILE; gi++) {
        const TerrainSituType *g = &set->terr[gi];
        if ((g->type != 0 && g->type != 1) || ter_empty_run(g))
            continue;
        float lx, lz, hx, hz;
        ter_header_box(g, &lx, &lz, &hx, &hz);
        elx = lx < elx ? lx : elx;
        elz = lz < elz ? lz : elz;
        ehx = hx > ehx ? hx : ehx;
        ehz = hz > ehz ? hz : ehz;
    }
    static int8_t cell_of[TER_GROUPS_FILE];
    for (int gi = 0; gi < TER_GROUPS_FILE; gi++) {
        const TerrainSituType *g = &set->terr[gi];
        if (g->type != 0)
            continue;
        float lx, lz, hx, hz;
        ter_header_box(g, &lx, &lz, &hx, &hz);
        float cx = (lx + hx) / 2.0f, cz = (lz + hz) / 2.0f;
        cell_of[gi] = (int8_t)(ter_column(cx, elx, ehx) + TER_GRID * ter_column(cz, elz, ehz));
    }
    terlistptr = 0;
    set->cellcount = 0;
    for (int l = 0; l < TER_GRID * TER_GRID; l++) {
        TerrainGroupType *c = &set->cells[set->cellcount];
        c->first = (int16_t)terlistptr;
        c->count = 0;
        float lx = TER_BOX_START, lz = TER_BOX_START, hx = -TER_BOX_START, hz = -TER_BOX_START;
        for (int gi = 0; gi < TER_GROUPS_FILE; gi++) {
            const TerrainSituType *g = &set->terr[gi];
            if (g->type != 0 || cell_of[gi] != l)
                continue;
            set->terlist[terlistptr++] = (int16_t)gi;
            c->count++;
            lx = g->minx < lx ? g->minx : lx;
            lz = g->minz < lz ? g->minz : lz;
            hx = g->maxx > hx ? g->maxx : hx;
            hz = g->maxz > hz ? g->maxz : hz;
        }
        if (c->count) {
            c->minx = lx, c->minz = lz, c->maxx = hx, c->maxz = hz;
            set->cellcount++;
        }
    }
}

static void ter_platforms(TerrainSetType *set, const kagscn_s *scene)
{
    TerrainGroupType *list = &set->cells[TER_PLATLIST];
    list->first = (int16_t)terlistptr;
    list->count = 0;
    int s = 0;
    int instances = scene ? scene->numinstances : 0;
    for (int gi = 0; gi < TER_GROUPS_FILE; gi++) {
        TerrainSituType *g = &set->terr[gi];
        if (g->type != 1)
            continue;
        set->terlist[terlistptr++] = (int16_t)gi;
        list->count++;
        if (s > TER_PLATS - 1) {
            g->type = -1;
            continue;
        }
        int i = g->platid;
        g->platid = (int16_t)s;
        // A negative index names no instance either.
        if (i < 0 || i >= instances) {
            g->type = -1;
            continue;
        }
        kainstance_s *inst = &scene->instances[i];
        TerrainPlatformType *slot = &set->platdata[s];
        slot->flags = (uint8_t)((slot->flags & ~TER_PLAT_ROTATING) | (g->flags & TER_PLAT_ROTATING));
        slot->curmtx = inst->anim ? &inst->anim->mtx : &inst->mtx;
        slot->instance = (int16_t)i;
        slot->group = (int16_t)gi;
        if (!(inst->flags.bits & KAINST_ENABLED))
            g->type = -1;
        s++;
    }
}

TerrainSetType *terraininit(int level, void **cursor, void *end, int unused, const char *path, kagscn_s *scene,
                            int unused2)
{
    (void)level, (void)end, (void)unused, (void)unused2;
    uint8_t *A = (uint8_t *)*cursor;
    *cursor = A + TER_SET_CONSOLE;
    TerrainSetType *set = (TerrainSetType *)om_heap_twin(A, TER_SET_CONSOLE, sizeof(TerrainSetType), 8);
    if (CurTerr == (TerrainSetType *)A)
        CurTerr = set;
    uint8_t *B = (uint8_t *)*cursor;
    *cursor = B + TER_GROUPS_CONSOLE;
    set->terr = (TerrainSituType *)om_heap_twin(B, TER_GROUPS_CONSOLE, sizeof(TerrainSituType) * TER_GROUPS, 8);

    for (int k = 0; k < TER_POLLS; k++) {
        set->pollist[k].age = 0;
        set->pollist[k].hitdata[0] = nullptr;
    }
    for (int gi = 0; gi < TER_GROUPS_FILE; gi++) {
        memset(&set->terr[gi], 0, sizeof set->terr[gi]);
        set->terr[gi].type = -1;
    }
    for (int c = 0; c < TER_CELLS; c++)
        set->cells[c].count = 0;
    for (int s = 0; s < TER_PLATS; s++) {
        TerrainPlatformType *p = &set->platdata[s];
        p->curmtx = nullptr;
        p->push = p->offset = p->speed = p->spring = p->damping = 0.0f;
    }
    for (int t = 0; t < TER_TRACKS; t++)
        set->TrackInfo[t].ptrid = nullptr;

    int buffering = kafile_buffering_enabled;
    kafile_buffering_enabled = 0;
    terraincnt = curSphereter = platinrange = PlatImpactId = 0;
    ShadPoly = TerrPoly = nullptr;

    situtotal = ReadTerrain(path, 0, cursor, set);
    if (situtotal == -1) {
        *cursor = A;
        kafile_buffering_enabled = buffering;
        // The set's range goes back to the load buffer, and its twin with
        // the next load there: it must not stay the set in force.
        if (CurTerr == set)
            CurTerr = nullptr;
        return nullptr;
    }
    ter_group_boxes(set);
    ter_grid(set);
    ter_platforms(set, scene);
    kafile_buffering_enabled = buffering;
    curSphereter = TerrShapeAdjCnt = curPickInst = 0;
    return set;
}

void TerrainSetCur(TerrainSetType *set)
{
    CurTerr = set;
}

void noterraininit(void)
{
    terraincnt = platinrange = 0;
    ShadPoly = nullptr;
    CurTerr = nullptr;
    curSphereter = TerrShapeAdjCnt = curPickInst = 0;
}

void *TarkoDataPtr(void)
{
    return tarkodata;
}

// ---------------------------------------------------------------- swept-sphere hit tests

#define TER_NO_HIT 999.9f
#define TER_TOUCH_FRAC 1e-9f
#define TER_PARALLEL 1e-12f
#define TER_WALL_NEAR 64.0f

// Sines of the move's frame: angles are 16-bit binary angles held as floats.
static inline float ter_sin(int t)
{
    return KaTrigTable[t & 0xFFFF];
}

static inline float ter_cos(int t)
{
    return KaTrigTable[(t + 0x4000) & 0xFFFF];
}

static inline int ter_ang(float a)
{
    return om_ee_s32(a);
}

static inline float ter_dot(const kavec_s *a, const kavec_s *b)
{
    return (a->x * b->x + a->y * b->y) + a->z * b->z;
}

static inline kavec_s ter_sub(const kavec_s *a, const kavec_s *b)
{
    return kavec_s{a->x - b->x, a->y - b->y, a->z - b->z};
}

// 1 / |v| in the console's division, for normalising by multiplication.
static inline float ter_inv_len(float len2)
{
    return om_ee_fdiv(1.0f, KaFsqrt(len2));
}

void DerotateMovementVector(void)
{
    const kavec_s *m = &TerI->move;
    TerI->angy = (float)KaAtan2D(m->x, m->z);
    TerI->angx = (float)KaAtan2D(-m->y, KaFsqrt(m->x * m->x + m->z * m->z));
    TerI->len = KaFsqrt((m->x * m->x + m->y * m->y) + m->z * m->z);
}

// The de-rotation's sines of the move in TerI, looked up once per hit test.
static struct {
    float sy, cy, sx, cx;
} ter_frame;

static void ter_frame_set(void)
{
    int ay = ter_ang(TerI->angy), ax = ter_ang(TerI->angx);
    ter_frame.sy = ter_sin(-ay), ter_frame.cy = ter_cos(-ay), ter_frame.sx = ter_sin(-ax), ter_frame.cx = ter_cos(-ax);
}

// q, relative to the move's start, into the frame where the move runs from
// the origin along +Z.
static void ter_derotate(const kavec_s *q, kavec_s *out)
{
    const float sy = ter_frame.sy, cy = ter_frame.cy, sx = ter_frame.sx, cx = ter_frame.cx;
    float x1 = q->x * cy + q->z * sy;
    float z1 = q->z * cy - q->x * sy;
    out->x = x1;
    out->y = q->y * cx - z1 * sx;
    out->z = z1 * cx + q->y * sx;
}

void RotateVec(const kavec_s *src, kavec_s *dst)
{
    int ay = ter_ang(TerI->angy), ax = ter_ang(TerI->angx);
    float sy = ter_sin(ay), cy = ter_cos(ay), sx = ter_sin(ax), cx = ter_cos(ax);
    kavec_s v = *src;
    float y = v.y * cx - v.z * sx;
    float z1 = v.y * sx + v.z * cx;
    dst->z = z1 * cy - v.x * sy;
    dst->x = v.x * cy + z1 * sy;
    dst->y = y;
}

static void ter_derotate_poly(tertype *poly);

void DeRotateTerrain(tertype *poly)
{
    ter_frame_set();
    ter_derotate_poly(poly);
}

static void ter_derotate_poly(tertype *poly)
{
    int n = ter_is_tri(poly) ? 3 : 4;
    for (int k = 0; k < n; k++) {
        kavec_s q = ter_sub(&poly->pnts[k], &TerI->relstart);
        ter_derotate(&q, &TerI->derot[k]);
    }
}

int InsidePolLines(const kavec_s *p, const kavec_s *a, const kavec_s *b, const kavec_s *n)
{
    float ax = fabsf(n->x), ay = fabsf(n->y), az = fabsf(n->z);
    float pu, pw, au, aw, bu, bw;
    bool positive;
    if (ay >= ax && ay >= az) {
        pu = p->x, pw = p->z, au = a->x, aw = a->z, bu = b->x, bw = b->z;
        positive = n->y >= 0.0f;
    } else if (ax >= az) {
        pu = p->y, pw = p->z, au = a->y, aw = a->z, bu = b->y, bw = b->z;
        positive = n->x < 0.0f;
    } else {
        pu = p->x, pw = p->y, au = a->x, aw = a->y, bu = b->x, bw = b->y;
        positive = n->z < 0.0f;
    }
    float c1 = au * pw - aw * pu;
    float c2 = (bu - au) * (pw - aw) - (bw - aw) * (pu - au);
    float c3 = (0.0f - bu) * (pw - bw) - (0.0f - bw) * (pu - bu);
    if (positive)
        return c1 >= 0.0f && c2 >= 0.0f && c3 >= 0.0f;
    return c1 <= 0.0f && c2 <= 0.0f && c3 <= 0.0f;
}

// The corner test of a sphere of radius r against V in the move's frame.
static int ter_corner(const kavec_s *V, float r, int kind)
{
    float L = TerI->len, rr = r * r;
    if (V->z < -r || V->z > r + L)
        return 0;
    float d2 = V->x * V->x + V->y * V->y;
    if (d2 > rr)
        return 0;
    float f = KaFsqrt(rr - d2);
    float t = V->z - f;
    if (t >= 0.0f && t <= L) {
        float frac = om_ee_fdiv(t, L);
        if (!(TerI->hitfrac > frac))
            return 0;
        TerI->hitkind = (int16_t)kind;
        TerI->hitfrac = frac;
        TerI->hitnorm = kavec_s{-V->x, -V->y, -f};
        return 1;
    }
    float v2 = d2 + V->z * V->z;
    if (v2 < rr) {
        float k = ter_inv_len(v2);
        TerI->hitkind = (int16_t)(kind + TER_HIT_START);
        TerI->hitfrac = 0.0f;
        TerI->hitnorm = kavec_s{-V->x * k, -V->y * k, -V->z * k};
        return 1;
    }
    return 0;
}

int CheckSphere(int vertex)
{
    return ter_corner(&TerI->derot[vertex], TerI->radius, TER_HIT_CORNER);
}

int CheckSphereTer(kavec_s *centre, float extra)
{
    return ter_corner(centre, TerI->radius + extra, TER_HIT_SPHERE);
}

int CheckCylinder(int a, int b, int *mask, int keep)
{
    const kavec_s A = TerI->derot[a], B = TerI->derot[b];
    float r = TerI->radius, L = TerI->len, rr = r * r;
    if ((A.x > r && B.x > r) || (A.x < -r && B.x < -r) || (A.y > r && B.y > r) || (A.y < -r && B.y < -r) ||
        (A.z < -r && B.z < -r) || (A.z > r + L && B.z > r + L)) {
        *mask &= keep;
        return 0;
    }
    float dx = B.x - A.x, dy = B.y - A.y;
    float u = dx * dx + dy * dy;
    if (u < TER_PARALLEL) {
        // Along the move: the path runs inside the edge when the edge spans
        // the start and lies within r of the axis.
        if (!((A.z <= 0.0f && 0.0f <= B.z) || (B.z <= 0.0f && 0.0f <= A.z)))
            return 0;
        float bb = B.x * B.x + B.y * B.y;
        if (bb > rr)
            return 0;
        float k = ter_inv_len(bb);
        TerI->hitkind = TER_HIT_EDGE + TER_HIT_START;
        TerI->hitfrac = 0.0f;
        TerI->hitnorm = kavec_s{-B.x * k, -B.y * k, 0.0f};
        return 1;
    }
    float c = A.x * dy - A.y * dx;
    if (c * c > rr * u) {
        *mask &= keep;
        return 0;
    }
    kavec_s w = ter_sub(&B, &A);
    float wl = KaFsqrt(ter_dot(&w, &w));
    float iw = om_ee_fdiv(1.0f, wl);
    kavec_s e = {w.x * iw, w.y * iw, w.z * iw};
    // (0, 0, z) at distance r from the line A + s e: a quadratic in z.
    float k = -ter_dot(&A, &e);
    float qa = e.x * e.x + e.y * e.y;
    float hb = -(A.z + k * e.z);
    float qc = (ter_dot(&A, &A) - k * k) - rr;
    float E = om_ee_fdiv(-hb - KaFsqrt(hb * hb - qa * qc), qa);
    float s = ((0.0f - A.x) * e.x + (0.0f - A.y) * e.y) + (E - A.z) * e.z;
    if (E >= 0.0f && E <= L && s > 0.0f && s <= wl) {
        int got = 0;
        float frac = om_ee_fdiv(E, L);
        if (TerI->hitfrac > frac) {
            TerI->hitkind = TER_HIT_EDGE;
            TerI->hitfrac = frac;
            TerI->hitnorm = kavec_s{0.0f - (A.x + s * e.x), 0.0f - (A.y + s * e.y), E - (A.z + s * e.z)};
            got = 1;
        }
        *mask &= keep;
        return got;
    }
    // Already overlapping the edge at the start?
    if ((A.z < -r && B.z < -r) || (A.z > r && B.z > r))
        return 0;
    float s0 = k;
    if (!(s0 >= 0.0f && s0 <= ter_dot(&w, &e)))
        return 0;
    kavec_s P = {A.x + s0 * e.x, A.y + s0 * e.y, A.z + s0 * e.z};
    float p2 = ter_dot(&P, &P);
    if (!(p2 < rr))
        return 0;
    float ip = ter_inv_len(p2);
    TerI->hitkind = TER_HIT_EDGE + TER_HIT_START;
    TerI->hitfrac = 0.0f;
    TerI->hitnorm = kavec_s{-P.x * ip, -P.y * ip, -P.z * ip};
    return 1;
}

// One face of a polygon: the plane of v and n, inside the triangle (v, a, b).
static int ter_face(float start, float end, const kavec_s *v, const kavec_s *n, const kavec_s *a,
                    const kavec_s *b)
{
    float r = TerI->radius, d;
    kavec_s S = {TerI->relstart.x - r * n->x - v->x, TerI->relstart.y - r * n->y - v->y,
                 TerI->relstart.z - r * n->z - v->z};
    if (start > 0.0f && end < 0.0f) {
        d = om_ee_fdiv(start, start - end);
        S.x += TerI->move.x * d, S.y += TerI->move.y * d, S.z += TerI->move.z * d;
    } else if (start < 0.0f && end < 0.0f) {
        S.x += n->x * -start, S.y += n->y * -start, S.z += n->z * -start;
        d = TER_TOUCH_FRAC;
    } else {
        return 0;
    }
    kavec_s ea = ter_sub(a, v), eb = ter_sub(b, v);
    if (!InsidePolLines(&S, &ea, &eb, n) || !(d <= TerI->hitfrac))
        return 0;
    TerI->hitkind = (int16_t)(start <= 0.0f ? TER_HIT_FACE + TER_HIT_START : TER_HIT_FACE);
    TerI->hitfrac = d;
    TerI->hitnorm = *n;
    return 1;
}

// HitPoly within a hit test of the same move: the frame is already set.
static int ter_hit_poly(float start1, float end1, float start2, float end2, tertype *poly);

int HitPoly(float start1, float end1, float start2, float end2, tertype *poly)
{
    ter_frame_set();
    return ter_hit_poly(start1, end1, start2, end2, poly);
}

static int ter_hit_poly(float start1, float end1, float start2, float end2, tertype *poly)
{
    const kavec_s *v = poly->pnts;
    bool quad = poly->norm2.y < TER_TRIANGLE_Y;
    int hit = ter_face(start1, end1, &v[0], &poly->norm1, &v[1], &v[2]);
    if (quad)
        hit |= ter_face(start2, end2, &v[3], &poly->norm2, &v[2], &v[1]);
    if (TerI->radius != 0.0f) {
        ter_derotate_poly(poly);
        int mask = 15;
        hit |= CheckCylinder(0, 1, &mask, 12);
        hit |= CheckCylinder(1, 2, &mask, 9);
        hit |= CheckCylinder(2, 0, &mask, 10);
        if (quad) {
            hit |= CheckCylinder(1, 3, &mask, 5);
            hit |= CheckCylinder(3, 2, &mask, 3);
            if (mask & 8)
                hit |= CheckSphere(3);
        }
        if (mask & 1)
            hit |= CheckSphere(0);
        if (mask & 2)
            hit |= CheckSphere(1);
        if (mask & 4)
            hit |= CheckSphere(2);
    }
    if (hit)
        TerI->hitpoly = poly;
    return hit;
}

// The plane distances of a polygon for the move of TerI, and whether either
// face can be hit; HitPoly's arguments.
struct ter_planes {
    float start1, end1, start2, end2;
};

static bool ter_candidate(const tertype *p, ter_planes *d)
{
    float r = TerI->radius;
    kavec_s e = ter_sub(&TerI->relend, &p->pnts[0]);
    d->end1 = (ter_dot(&p->norm1, &e) - r) - TerI->skin;
    d->start1 = 0.0f;
    bool cand = false;
    if (d->end1 < 0.0f) {
        kavec_s s = ter_sub(&TerI->relstart, &p->pnts[0]);
        d->start1 = ter_dot(&p->norm1, &s) - r;
        cand = d->start1 > -r;
    }
    d->start2 = 0.0f;
    d->end2 = 1.0f; // a triangle has no second face
    if (p->norm2.y < TER_TRIANGLE_Y) {
        kavec_s e2 = ter_sub(&TerI->relend, &p->pnts[3]);
        d->end2 = (ter_dot(&p->norm2, &e2) - r) - TerI->skin;
        if (d->end2 < 0.0f) {
            kavec_s s2 = ter_sub(&TerI->relstart, &p->pnts[3]);
            d->start2 = ter_dot(&p->norm2, &s2) - r;
            cand = cand || d->start2 > -r;
        }
    }
    return cand;
}

static void ter_rel(const TerrainSituType *g)
{
    TerI->relstart = ter_sub(&TerI->pos, &g->pos);
    kavec_s end = {TerI->pos.x + TerI->move.x, TerI->pos.y + TerI->move.y, TerI->pos.z + TerI->move.z};
    TerI->relend = ter_sub(&end, &g->pos);
}

static void ter_xzlen(void)
{
    const kavec_s *m = &TerI->move;
    TerI->xzlen = KaFsqrt(m->x * m->x + m->z * m->z);
}

static kavec_s ter_xz_norm(float x, float z)
{
    kavec_s v = {x, 0.0f, z};
    KaVecNorm(&v, &v);
    return v;
}

static void ter_wall_hit(int kind, float frac, const kavec_s *n)
{
    TerI->hitkind = (int16_t)kind;
    TerI->hitfrac = frac;
    TerI->hitnorm = *n;
    TerI->hitgroup = -1;
}

int HitWallSpline__retail(void)
{
    const kavec_s p = TerI->pos, m = TerI->move;
    const float r = TerI->radius;
    const float near2 = (r + 0.0005f) * (r + 0.0005f);
    int hit = 0;
    for (int i = 0; i + 1 < WallSplCount; i += 2) {
        const kavec_s P0 = WallSplList[i], P1 = WallSplList[i + 1];
        if (!(fabsf(p.x - P0.x) < TER_WALL_NEAR && fabsf(p.z - P0.z) < TER_WALL_NEAR))
            continue;
        kavec_s n = ter_xz_norm(P1.z - P0.z, P0.x - P1.x);
        float cS = ((p.x - P0.x) * n.x + (p.z - P0.z) * n.z) - r;
        float cE = (((p.x + m.x) - P0.x) * n.x + ((p.z + m.z) - P0.z) * n.z) - r;
        if ((cE < 0.0f || cS < 0.0f) && cS > -r) {
            float t = om_ee_fdiv(cS, cS - cE);
            kavec_s Q;
            if (cS >= 0.0f)
                Q = kavec_s{(p.x + m.x * t) - r * n.x, 0.0f, (p.z + m.z * t) - r * n.z};
            else
                Q = kavec_s{(p.x - n.x * cS) - r * n.x, 0.0f, (p.z - n.z * cS) - r * n.z};
            if ((Q.z - P0.z) * (P1.z - P0.z) + (Q.x - P0.x) * (P1.x - P0.x) >= -0.00005f &&
                (Q.x - P1.x) * (P0.x - P1.x) - (P1.z - P0.z) * (Q.z - P1.z) >= -0.00005f) {
                if (cS < 0.0f)
                    t = TER_TOUCH_FRAC;
                if (TerI->hitfrac > t) {
                    ter_wall_hit(cS > 0.0f ? TER_HIT_FACE : TER_HIT_FACE + TER_HIT_START, t, &n);
                    hit = 1;
                }
            }
        }
        // The wall's round end at its first point.
        if (!(fabsf(P0.x - p.x) < TER_WALL_NEAR && fabsf(P0.z - p.z) < TER_WALL_NEAR))
            continue;
        float ox = P0.x - p.x, oz = P0.z - p.z;
        float K = ox * ox + oz * oz;
        float reach = (r + 0.005f) + TerI->xzlen;
        if (!(reach * reach > K))
            continue;
        float mm = m.x * m.x + m.z * m.z;
        kavec_s d = ter_xz_norm(m.x, m.z);
        float L = d.x * ox + d.z * oz;
        if (L >= 0.0f) {
            float sx = ox - d.x * L, sz = oz - d.z * L;
            float side = sx * sx + sz * sz;
            if (side <= near2) {
                L -= KaFsqrt(r * r - side);
                if (L >= -0.0005f && L * L <= mm) {
                    float t = om_ee_fdiv(L, KaFsqrt(mm));
                    t = t > 0.0f ? t : 0.0f;
                    if (TerI->hitfrac > t) {
                        kavec_s hn = ter_xz_norm((p.x + d.x * L) - P0.x, (p.z + d.z * L) - P0.z);
                        ter_wall_hit(TER_HIT_FACE, t, &hn);
                        hit = 1;
                    }
                    continue;
                }
            }
        }
        // Otherwise: is the sphere already over the end?
        if (near2 >= K) {
            kavec_s hn = ter_xz_norm(p.x - P0.x, p.z - P0.z);
            ter_wall_hit(TER_HIT_FACE + TER_HIT_START, 0.0f, &hn);
            hit = 1;
        }
    }
    return hit;
}

int HitTerrain(void)
{
    const float r = TerI->radius;
    TerI->hitkind = TER_HIT_NONE;
    TerI->hitfrac = TER_NO_HIT;
    // The wall test's reach uses the horizontal length of this move: it is
    // set before the walls, not left from the previous pass.
    ter_xzlen();
    HitWallSpline();
    ter_frame_set();
    int hit = 0;
    for (const TerScanEntry *e = TerI->scan;;) {
        int count = e->h.count;
        if (count == 0)
            break;
        if (count < 0) {
            e += 1 - count;
            continue;
        }
        int gi = e->h.group;
        ter_rel(&CurTerr->terr[gi]);
        for (int k = 1; k <= count; k++) {
            tertype *p = e[k].poly;
            ter_planes d;
            if (!ter_candidate(p, &d))
                continue;
            if (ter_hit_poly(d.start1, d.end1, d.start2, d.end2, p)) {
                TerI->hitgroup = (int16_t)gi;
                if (p->flags & TER_POLY_CRUSH)
                    PlatCrush = p->surface + 1;
                hit = 1;
            }
        }
        e += 1 + count;
    }
    for (int i = 0; i < curSphereter && i < TER_SPHERES; i++) {
        const kavec4_s *s = &SphereData[i];
        kavec_s c = {s->x - TerI->pos.x, (s->y + r) - TerI->pos.y, s->z - TerI->pos.z}, m;
        ter_derotate(&c, &m);
        if (CheckSphereTer(&m, s->w)) {
            // A sphere names no group or polygon: nothing stale is left for
            // the impact response to copy.
            TerI->hitgroup = -1;
            TerI->hitpoly = nullptr;
            hit = 1;
        }
    }
    if (TerI->hitkind != TER_HIT_NONE && TerI->hitgroup != -1 && CurTerr->terr[TerI->hitgroup].type == 1)
        plathitid = CurTerr->terr[TerI->hitgroup].platid;
    return hit;
}

int HitTerrPoly(tertype *poly, int group)
{
    TerI->hitkind = TER_HIT_NONE;
    TerI->hitfrac = TER_NO_HIT;
    ter_xzlen();
    ter_rel(&CurTerr->terr[group]);
    ter_planes d;
    if (!ter_candidate(poly, &d))
        return 0;
    if (!HitPoly(d.start1, d.end1, d.start2, d.end2, poly))
        return 0;
    TerI->hitgroup = (int16_t)group;
    return 1;
}

// ---------------------------------------------------------------- impact response

#define TER_FLOOR_Y 0.707f
#define TER_DEFLECT 0.001f

static bool ter_kind_valid(int k)
{
    return (k >= 1 && k <= 4) || (k >= 17 && k <= 20);
}

// Kinds whose normal is in the move's frame: edges, corners and spheres.
static bool ter_kind_framed(int k)
{
    return k == 2 || k == 3 || k == 4 || k == 18 || k == 19 || k == 20;
}

static void ter_record_poly(void)
{
    if (ter_kind_valid(TerI->hitkind) && TerI->hitgroup != -1 && TerI->hitpoly) {
        TerrPolyInfo = *TerI->hitpoly;
        TerrPoly = &TerrPolyInfo;
        TerrPolyObj = TerI->hitgroup;
    }
}

// The hit normal in world orientation (edge and corner normals have length
// r during the move), then back from the Y-scaled space.
static void ter_world_normal(kavec_s *n, kavec_s *world)
{
    int k = TerI->hitkind;
    if (ter_kind_framed(k)) {
        RotateVec(n, n);
        if (k < TER_HIT_START)
            n->x *= TerI->invradius, n->y *= TerI->invradius, n->z *= TerI->invradius;
    }
    if (TerI->yscale == 1.0f) {
        *world = *n;
        return;
    }
    float inv = ter_inv_len((n->x * n->x + (n->y * n->y) * TerI->invyscale2) + n->z * n->z);
    *world = kavec_s{n->x * inv, (n->y * TerI->invyscale) * inv, n->z * inv};
}

void FullDeflect(const kavec_s *n, const kavec_s *v, kavec_s *out)
{
    float k = -ter_dot(n, v) + TER_DEFLECT;
    *out = kavec_s{v->x + n->x * k, v->y + n->y * k, v->z + n->z * k};
}

void TerrainImpactNorm(void)
{
    int k = TerI->hitkind;
    if (!ter_kind_valid(k))
        return;
    ter_record_poly();
    if (k == 4 || k == 20)
        terrhitflags |= 4;
    ter_world_normal(&TerI->hitnorm, &TerI->impactnorm);
}

void PlatformConnect(void *owner, kavec_s *a, kavec_s *b, int slot)
{
    if (CurTrackInfo) {
        CurTrackInfo->timer = 4;
        CurTrackInfo->platid = (int16_t)slot;
        CurTrackInfo->tflags |= 1;
        return;
    }
    if (!CurTerr)
        return;
    for (int t = 0; t < TER_TRACKS; t++) {
        TerrainTrackInfoType *ti = &CurTerr->TrackInfo[t];
        if (ti->ptrid)
            continue;
        CurTrackInfo = ti;
        ti->timer = 4;
        ti->ptrid = owner;
        ti->platid = (int16_t)slot;
        ti->tflags |= 1;
        a->y = 0.0f;
        b->y = 0.0f;
        return;
    }
}

TerTempInfoType *TerrainImpact__retail(kavec_s *newpos, kavec_s *momentum, uint8_t *state)
{
    TerTempInfoType *t = TerI;
    int k = t->hitkind;
    if (ter_kind_valid(k))
        ter_record_poly();
    const kavec_s hn = t->hitnorm, in = t->impactnorm;
    if (k >= 1 && k <= 4) {
        float f = t->hitfrac - t->pullback;
        f = f > 0.0f ? f : 0.0f;
        t->hitfrac = f;
        kavec_s step = {t->move.x * f, t->move.y * f, t->move.z * f};
        t->pos = kavec_s{t->pos.x + step.x, t->pos.y + step.y, t->pos.z + step.z};
        kavec_s rest = ter_sub(&t->move, &step);
        FullDeflect(&hn, &rest, &t->move);
        FullDeflect(&in, momentum, momentum);
        if (in.y < TER_FLOOR_Y) {
            state[0] = 0;
            terrhitflags |= 1;
            t->pos.x += hn.x * 0.002f, t->pos.z += hn.z * 0.002f;
            t->move.x += hn.x * 0.003f, t->move.z += hn.z * 0.003f;
            momentum->x += hn.x * 0.003f, momentum->z += hn.z * 0.003f;
        } else {
            terrhitflags |= 2;
            state[0] = state[1] = 1;
            t->pos.y += hn.y * 0.001f;
        }
    } else if (k >= 17 && k <= 20) {
        FullDeflect(&hn, &t->move, &t->move);
        FullDeflect(&in, momentum, momentum);
        if (in.y < TER_FLOOR_Y) {
            kavec_s push = {hn.x * 0.005f, hn.y * 0.002f, hn.z * 0.005f};
            t->pos = kavec_s{t->pos.x + push.x, t->pos.y + push.y, t->pos.z + push.z};
            t->move = kavec_s{t->move.x + push.x, t->move.y + push.y, t->move.z + push.z};
            state[0] = 1;
        } else {
            t->pos.y += hn.y * 0.005f;
            t->move.y += hn.y * 0.01f;
        }
    } else if (k == 0) {
        state[0] = 0;
        newpos->x = t->pos.x + t->move.x;
        newpos->y = (t->pos.y + t->move.y) * t->yscale - t->yscale * t->radius;
        newpos->z = t->pos.z + t->move.z;
    }
    if (k >= 1 && k <= 15 && t->hitgroup != -1 && CurTerr) {
        const TerrainSituType *g = &CurTerr->terr[t->hitgroup];
        if (g->type == 1 && in.y > TER_FLOOR_Y)
            PlatformConnect(t->owner, &t->move, momentum, g->platid);
    }
    return t;
}

int TerrainImpactPlatform(uint8_t *state)
{
    TerTempInfoType *t = TerI;
    int k = t->hitkind;
    if (k > 20)
        return 1;
    if (ter_kind_valid(k)) {
        ter_record_poly();
        if (k > 4)
            return 1;
        float f = t->hitfrac - t->pullback;
        f = f > 0.0f ? f : 0.0f;
        t->hitfrac = f;
        t->pos = kavec_s{t->pos.x + t->move.x * f, t->pos.y + t->move.y * f, t->pos.z + t->move.z * f};
        if (t->impactnorm.y < TER_FLOOR_Y) {
            state[0] = 0;
        } else {
            state[0] = state[1] = 1;
            t->pos.y += t->hitnorm.y * 0.002f;
        }
        return 0;
    }
    if (k == 0) {
        state[0] = 0;
        t->pos = kavec_s{t->pos.x + t->move.x, t->pos.y + t->move.y, t->pos.z + t->move.z};
        return 0;
    }
    return 1;
}

void StorePlatImpact(void)
{
    int k = TerI->hitkind;
    if (k < 1 || k > 20 || TerI->hitgroup == -1 || !ter_kind_valid(k) || !TerI->hitpoly)
        return;
    const TerrainSituType *g = &CurTerr->terr[TerI->hitgroup];
    if (g->type != 1)
        return;
    kavec_s n = TerI->hitnorm, world;
    ter_world_normal(&n, &world);
    PlatImpactId = g->platid;
    PlatImpactNorm = world;
    PlatImpactTer = *TerI->hitpoly;
}

// ---------------------------------------------------------------- debug drawing

static void ter_line(int colour, const kavec_s *a, const kavec_s *b)
{
    KaRndrLine3dDbg(colour, a->x, a->y, a->z, b->x, b->y, b->z);
}

// The outline: three edges of a triangle, the four outer edges of a quad.
static void ter_outline(int colour, const kavec_s *v, bool tri)
{
    if (tri) {
        ter_line(colour, &v[0], &v[1]);
        ter_line(colour, &v[1], &v[2]);
        ter_line(colour, &v[2], &v[0]);
        return;
    }
    ter_line(colour, &v[0], &v[1]);
    ter_line(colour, &v[1], &v[3]);
    ter_line(colour, &v[3], &v[2]);
    ter_line(colour, &v[2], &v[0]);
}

static int ter_group_colour(int g)
{
    return (int)(int8_t)(uint8_t)(g << 4) * 256 + (int)(int8_t)(uint8_t)(g & 0xF0);
}

static void ter_at(const tertype *poly, const kavec_s *at, kavec_s *v)
{
    for (int k = 0; k < 4; k++)
        v[k] = kavec_s{poly->pnts[k].x + at->x, poly->pnts[k].y + at->y, poly->pnts[k].z + at->z};
}

void TerrDraw(tertype *poly, int group)
{
    kavec_s v[4];
    ter_at(poly, &CurTerr->terr[group].pos, v);
    bool tri = ter_is_tri(poly);
    ter_outline(ter_group_colour(group) + (tri ? 0x400000 : 0), v, tri);
}

void TerrDrawSitu(tertype *poly, kavec_s *pos)
{
    kavec_s v[4];
    ter_at(poly, pos, v);
    bool tri = ter_is_tri(poly);
    ter_outline(tri ? 0x3F7F80 : (int)0xFFFF7F80u, v, tri);
}

void TerrDrawPlat(tertype *poly, int group)
{
    const TerrainSituType *g = &CurTerr->terr[group];
    kavec_s v[5];
    kavec_s n = poly->norm1;
    for (int k = 0; k < 4; k++)
        v[k] = poly->pnts[k];
    int slot = g->platid;
    if (slot >= 0 && slot < TER_PLATS) {
        const TerrainPlatformType *p = &CurTerr->platdata[slot];
        if ((p->flags & TER_PLAT_ROTATING) && p->curmtx) {
            for (int k = 0; k < 5; k++) {
                kavec_s *q = k < 4 ? &v[k] : &n;
                kavec4_s in = {q->x, q->y, q->z, 0.0f}, out;
                KaVec4MtxTransformVU0(&out, &in, p->curmtx);
                *q = kavec_s{out.x, out.y, out.z};
            }
        }
    }
    for (int k = 0; k < 4; k++)
        v[k] = kavec_s{v[k].x + g->pos.x, v[k].y + g->pos.y, v[k].z + g->pos.z};
    bool tri = ter_is_tri(poly);
    int colour = ter_group_colour(group) + (tri ? 0x400000 : 0);
    ter_outline(colour, v, tri);
    kavec_s tip = {v[0].x + n.x * 0.2f, v[0].y + n.y * 0.2f, v[0].z + n.z * 0.2f};
    ter_line(colour, &v[0], &tip);
}

void SphereDraw(kavec_s *centre, float radius, float yscale)
{
    enum { BANDS = 8, SEGMENTS = 16 };
    for (int b = 1; b < BANDS; b++) {
        float h = radius * ((float)(2 * b - BANDS) / (float)BANDS);
        float ring = KaFsqrt(radius * radius - h * h);
        float y = centre->y + h * yscale;
        for (int s = 0; s < SEGMENTS; s++) {
            int a0 = s * (0x10000 / SEGMENTS), a1 = (s + 1) * (0x10000 / SEGMENTS);
            kavec_s p0 = {centre->x + ring * ter_sin(a0), y, centre->z + ring * ter_cos(a0)};
            kavec_s p1 = {centre->x + ring * ter_sin(a1), y, centre->z + ring * ter_cos(a1)};
            ter_line(0x400000, &p0, &p1);
        }
    }
}

// ---------------------------------------------------------------- scans

struct ter_box {
    float lx, ly, lz, hx, hy, hz;
};

static bool ter_mask_ok(const tertype *p, int mask)
{
    return p->mask == 0 || (p->mask & mask) != 0;
}

// The scan stack of TerI being written: the reserved header entry and the
// next candidate entry.
struct ter_stack {
    TerScanEntry *base;
    int hdr, next, count;
};

static void ter_stack_open(ter_stack *s, TerScanEntry *base)
{
    s->base = base;
    s->hdr = 0;
    s->next = 1;
    s->count = 0;
}

static bool ter_stack_room(const ter_stack *s)
{
    return s->next <= TER_SCAN_LAST;
}

static void ter_stack_push(ter_stack *s, tertype *p)
{
    s->base[s->next++].poly = p;
    s->count++;
}

// Ends the run of a group that gave candidates and reserves the next header.
static void ter_stack_group(ter_stack *s, int group)
{
    if (!s->count)
        return;
    s->base[s->hdr].h = {(int16_t)s->count, (int16_t)group, 0};
    s->hdr = s->next++;
    s->count = 0;
}

static void ter_stack_close(ter_stack *s)
{
    s->base[s->hdr].h = {0, 0, 0};
}

// The polygon copy of the Y-scaled space: vertices and normals divided in
// Y by the query's Y scale, relative to the group position still.
static tertype *ter_copy(const tertype *src, const kavec_s *v, const kavec_s *n1, const kavec_s *n2, bool tri,
                         const kavec_s *gp, int *copies)
{
    tertype *c = &ScaleTerrain[(*copies)++];
    c->surface = src->surface, c->mask = src->mask, c->flags = src->flags, c->pad = src->pad;
    const float s = TerI->yscale, is = TerI->invyscale, s2 = TerI->yscale2;
    int nv = tri ? 3 : 4;
    for (int k = 0; k < nv; k++)
        c->pnts[k] = kavec_s{v[k].x, (v[k].y + gp->y) * is - gp->y, v[k].z};
    float k1 = ter_inv_len((n1->x * n1->x + (n1->y * n1->y) * s2) + n1->z * n1->z);
    c->norm1 = kavec_s{n1->x * k1, (n1->y * s) * k1, n1->z * k1};
    if (tri) {
        c->norm2.y = TER_TRIANGLE_Y;
    } else {
        float k2 = ter_inv_len((n2->x * n2->x + (n2->y * n2->y) * s2) + n2->z * n2->z);
        c->norm2 = kavec_s{n2->x * k2, (n2->y * s) * k2, n2->z * k2};
    }
    return c;
}

// A rotating platform's polygon turned by its current matrix (direction
// vectors: no translation).
struct ter_turned {
    kavec_s v[4], n1, n2;
    bool tri;
};

static void ter_turn(const kavec_s *in, kavec_s *out, const kamtx_s *m)
{
    kavec4_s a = {in->x, in->y, in->z, 0.0f}, b;
    KaVec4MtxTransformVU0(&b, &a, m);
    *out = kavec_s{b.x, b.y, b.z};
}

static void ter_turn_poly(const tertype *p, const kamtx_s *m, ter_turned *t)
{
    for (int k = 0; k < 3; k++)
        ter_turn(&p->pnts[k], &t->v[k], m);
    ter_turn(&p->norm1, &t->n1, m);
    t->tri = !(p->norm2.y < 65535.0f);
    if (t->tri) {
        t->v[3] = t->v[2];
    } else {
        ter_turn(&p->pnts[3], &t->v[3], m);
        ter_turn(&p->norm2, &t->n2, m);
    }
}

// Some turned vertex lies beyond each side of the relative box (X and Z).
static bool ter_turned_meets(const ter_turned *t, const ter_box *rb)
{
    bool a = false, b = false, c = false, d = false;
    for (int k = 0; k < 4; k++) {
        a = a || t->v[k].x > rb->lx;
        b = b || t->v[k].x < rb->hx;
        c = c || t->v[k].z > rb->lz;
        d = d || t->v[k].z < rb->hz;
    }
    return a && b && c && d;
}

// The box of a platform stretched on the side its instance moved to since
// the last frame, for the axes given.
static void ter_stretch(ter_box *b, const TerrainPlatformType *slot, bool y)
{
    if (!slot->curmtx)
        return;
    float *lo[3] = {&b->lx, &b->ly, &b->lz}, *hi[3] = {&b->hx, &b->hy, &b->hz};
    for (int a = 0; a < 3; a++) {
        if (a == 1 && !y)
            continue;
        float d = slot->curmtx->m[12 + a] - slot->mtx.m[12 + a];
        if (d <= 0.0f)
            *lo[a] += d * 1.5f;
        else
            *hi[a] += d * 1.5f;
    }
}

static ter_box ter_relative(const ter_box *b, const kavec_s *gp)
{
    return ter_box{b->lx - gp->x, b->ly - gp->y, b->lz - gp->z, b->hx - gp->x, b->hy - gp->y, b->hz - gp->z};
}

static bool ter_platform_slot(const TerrainSituType *g, const TerrainPlatformType **slot)
{
    if (g->type == -1 || g->platid < 0 || g->platid >= TER_PLATS)
        return false;
    *slot = &CurTerr->platdata[g->platid];
    return true;
}

// A turned polygon as a ground probe keeps it: the turned vertices and unit
// normals as they are. A probe has no Y scale; its query record's scale
// fields hold whatever the scratchpad held.
static tertype *ter_copy_turned(const tertype *src, const ter_turned *t, int *copies)
{
    tertype *c = &ScaleTerrain[(*copies)++];
    c->surface = src->surface, c->mask = src->mask, c->flags = src->flags, c->pad = src->pad;
    for (int k = 0; k < 4; k++)
        c->pnts[k] = t->v[k];
    float l1 = KaFsqrt(ter_dot(&t->n1, &t->n1));
    c->norm1 = kavec_s{om_ee_fdiv(t->n1.x, l1), om_ee_fdiv(t->n1.y, l1), om_ee_fdiv(t->n1.z, l1)};
    if (t->tri) {
        c->norm2.y = TER_TRIANGLE_Y;
    } else {
        float l2 = KaFsqrt(ter_dot(&t->n2, &t->n2));
        c->norm2 = kavec_s{om_ee_fdiv(t->n2.x, l2), om_ee_fdiv(t->n2.y, l2), om_ee_fdiv(t->n2.z, l2)};
    }
    return c;
}

// Gathers the rotating platform g's polygons that some turned vertex puts
// over the relative box; copies go to ScaleTerrain, by the swept query's copy
// rule (scaled) or as the probes keep them. Returns whether any polygon was
// looked at.
static bool ter_gather_turned(ter_stack *s, const TerrainSituType *g, const TerrainPlatformType *slot,
                              const ter_box *rb, int mask, int *copies, bool every, bool scaled)
{
    bool seen = false;
    for (const TerTriGroupType *h = ter_first(g); h->id >= 0; h = ter_next(h)) {
        tertype *p = ter_polys(h);
        for (int k = 0; k < h->count; k++, p++) {
            if (every)
                seen = true;
            if (!ter_stack_room(s) || !ter_mask_ok(p, mask))
                continue;
            ter_turned t;
            ter_turn_poly(p, slot->curmtx, &t);
            if (!ter_turned_meets(&t, rb))
                continue;
            ter_stack_push(s, scaled ? ter_copy(p, t.v, &t.n1, &t.n2, t.tri, &g->pos, copies)
                                     : ter_copy_turned(p, &t, copies));
        }
    }
    return seen;
}

// ---------------------------------------------------------------- probe candidates

static bool ter_probe_group(const TerrainSituType *g, const ter_box *b)
{
    return g->minx <= b->hx && g->minz <= b->hz && g->maxx >= b->lx && g->maxz > b->lz && g->type != -1;
}

static bool ter_probe_poly(const tertype *p, const ter_box *rb)
{
    return p->minx <= rb->hx && p->maxx > rb->lx && p->minz <= rb->hz && p->maxz > rb->lz;
}

static bool ter_probe_header(const TerTriGroupType *h, const ter_box *rb)
{
    return h->minx <= rb->hx && h->maxx > rb->lx && h->minz <= rb->hz && h->maxz > rb->lz;
}

// Fills probe cache c with every polygon of the 2 x 2 square around p.
static void ter_fill_cache(TerrainPollType *c, const kavec_s *p)
{
    TerrainSetType *set = CurTerr;
    TerI->scanstate = 0;
    const ter_box b = {p->x - 1.0f, 0.0f, p->z - 1.0f, p->x + 1.0f, 0.0f, p->z + 1.0f};
    int hdr = 0, next = 1;
    for (int ci = 0; ci < set->cellcount; ci++) {
        const TerrainGroupType *cell = &set->cells[ci];
        if (!(cell->minx <= b.hx && cell->minz <= b.hz && cell->maxx >= b.lx && cell->maxz >= b.lz &&
              cell->count > 0))
            continue;
        for (int li = cell->first; li < cell->first + cell->count; li++) {
            int gi = set->terlist[li];
            const TerrainSituType *g = &set->terr[gi];
            if (!ter_probe_group(g, &b))
                continue;
            const ter_box rb = ter_relative(&b, &g->pos);
            int n = 0;
            for (const TerTriGroupType *h = ter_first(g); h->id >= 0; h = ter_next(h)) {
                if (!ter_probe_header(h, &rb))
                    continue;
                tertype *q = ter_polys(h);
                for (int k = 0; k < h->count; k++, q++)
                    if (ter_probe_poly(q, &rb) && next < TER_POLL_LAST) {
                        c->hitdata[next++] = q;
                        n++;
                    }
            }
            if (n) {
                ter_slot_header(&c->hitdata[hdr], n, gi);
                hdr = next++;
            }
        }
    }
    ter_slot_header(&c->hitdata[hdr], 0, 0);
    c->x = p->x;
    c->z = p->z;
    c->age = 8;
}

static TerrainPollType *ter_cache(const kavec_s *p)
{
    TerrainPollType *caches = CurTerr->pollist;
    for (int k = 0; k < TER_POLLS_USED; k++) {
        TerrainPollType *c = &caches[k];
        float dx = (p->x + 1.0f) - c->x, dz = (p->z + 1.0f) - c->z;
        if (c->age > 0 && dx > 0.0f && dx < 2.0f && dz > 0.0f && dz < 2.0f) {
            c->age = 8;
            return c;
        }
    }
    int pick = 0;
    for (int k = 1; k < TER_POLLS_USED; k++)
        if (caches[k].age < caches[pick].age)
            pick = k;
    ter_fill_cache(&caches[pick], p);
    return &caches[pick];
}

// The statics of the probe's cache near p, then (when asked) the platforms.
static void ter_probe_scan(kavec_s *p, int mask, bool platforms, bool rotated)
{
    TerrainSetType *set = CurTerr;
    const TerrainPollType *c = ter_cache(p);
    ter_stack s;
    ter_stack_open(&s, TerI->scan);
    ter_box b = {p->x - 0.1f, 0.0f, p->z - 0.1f, p->x + 0.1f, 0.0f, p->z + 0.1f};
    for (int i = 0;;) {
        TerScanEntry h = ter_slot_read(&c->hitdata[i]);
        if (h.h.count < 1)
            break;
        const TerrainSituType *g = &set->terr[h.h.group];
        if (ter_probe_group(g, &b)) {
            const ter_box rb = ter_relative(&b, &g->pos);
            for (int k = 1; k <= h.h.count; k++) {
                tertype *q = c->hitdata[i + k];
                if (ter_probe_poly(q, &rb) && ter_mask_ok(q, mask) && ter_stack_room(&s))
                    ter_stack_push(&s, q);
            }
            ter_stack_group(&s, h.h.group);
        }
        i += 1 + h.h.count;
    }
    const TerrainGroupType *list = &set->cells[TER_PLATLIST];
    if ((platforms || rotated) && list->count > 0) {
        b = {b.lx - 0.05f, 0.0f, b.lz - 0.05f, b.hx + 0.05f, 0.0f, b.hz + 0.05f};
        int copies = 0;
        for (int li = list->first; li < list->first + list->count; li++) {
            int gi = set->terlist[li];
            const TerrainSituType *g = &set->terr[gi];
            const TerrainPlatformType *slot;
            if (!ter_platform_slot(g, &slot))
                continue;
            ter_box sb = b;
            ter_stretch(&sb, slot, false);
            const ter_box rb = ter_relative(&sb, &g->pos);
            if (rotated && (slot->flags & TER_PLAT_ROTATING)) {
                // A slot without a matrix has nothing to turn by.
                float dx = p->x - g->pos.x, dz = p->z - g->pos.z;
                if (!slot->curmtx || ter_empty_run(g) || !(dx * dx + dz * dz < g->radius2 + 0.00001f))
                    continue;
                ter_gather_turned(&s, g, slot, &rb, mask, &copies, false, false);
            } else {
                ter_box gb = {g->minx, 0.0f, g->minz, g->maxx, 0.0f, g->maxz};
                if (!(gb.lx <= rb.hx && gb.lz <= rb.hz && gb.hx >= rb.lx && gb.hz > rb.lz))
                    continue;
                for (const TerTriGroupType *h = ter_first(g); h->id >= 0; h = ter_next(h)) {
                    if (!ter_probe_header(h, &rb))
                        continue;
                    tertype *q = ter_polys(h);
                    for (int k = 0; k < h->count; k++, q++)
                        if (ter_probe_poly(q, &rb) && ter_mask_ok(q, mask) && ter_stack_room(&s))
                            ter_stack_push(&s, q);
                }
            }
            ter_stack_group(&s, gi);
        }
    }
    ter_stack_close(&s);
}

void NewScan(kavec_s *p, int mask, int platforms)
{
    ter_probe_scan(p, mask, platforms != 0, false);
}

void NewScanRot(kavec_s *p, int mask)
{
    ter_probe_scan(p, mask, true, true);
}

// ---------------------------------------------------------------- the downward cast

struct ter_layer {
    float floor, above;
    const tertype *floorpoly, *abovepoly;
    kavec_s floornorm, abovenorm;
    int abovegroup;
};

static float ter_edge(const kavec_s *a, const kavec_s *b, float dx, float dz)
{
    return (b->z - a->z) * (dx - a->x) + (a->x - b->x) * (dz - a->z);
}

void NewCast(kavec_s *p, float tol)
{
    castnum = ecastnum = -1;
    ter_layer L[2];
    for (ter_layer &l : L) {
        l.floor = -TER_NO_GROUND;
        l.above = TER_NO_GROUND;
        l.floorpoly = l.abovepoly = nullptr;
        l.floornorm = l.abovenorm = kavec_s{0.0f, 0.0f, 0.0f};
        l.abovegroup = -1;
    }
    for (const TerScanEntry *e = TerI->scan;;) {
        int count = e->h.count;
        if (count == 0)
            break;
        if (count < 0) {
            e += 1 - count;
            continue;
        }
        int gi = e->h.group;
        const TerrainSituType *g = &CurTerr->terr[gi];
        float dx = p->x - g->pos.x, dz = p->z - g->pos.z;
        for (int k = 1; k <= count; k++) {
            const tertype *q = e[k].poly;
            const kavec_s *v = q->pnts;
            if (q->norm1.y == 0.0f)
                continue;
            bool up = q->norm1.y > 0.0f;
            const kavec_s *pv = &v[0], *pn = &q->norm1;
            if (q->norm2.y > 65535.0f) {
                bool in = up ? ter_edge(&v[1], &v[0], dx, dz) >= 0.0f && ter_edge(&v[0], &v[2], dx, dz) >= 0.0f &&
                                   ter_edge(&v[2], &v[1], dx, dz) >= 0.0f
                             : ter_edge(&v[0], &v[1], dx, dz) >= 0.0f && ter_edge(&v[2], &v[0], dx, dz) >= 0.0f &&
                                   ter_edge(&v[1], &v[2], dx, dz) >= 0.0f;
                if (!in)
                    continue;
            } else {
                bool in, first;
                if (up) {
                    in = ter_edge(&v[1], &v[0], dx, dz) >= 0.0f && ter_edge(&v[0], &v[2], dx, dz) >= 0.0f &&
                         ter_edge(&v[3], &v[1], dx, dz) >= 0.0f && ter_edge(&v[2], &v[3], dx, dz) >= 0.0f;
                    first = ter_edge(&v[2], &v[1], dx, dz) >= 0.0f;
                } else {
                    in = ter_edge(&v[0], &v[1], dx, dz) >= 0.0f && ter_edge(&v[2], &v[0], dx, dz) >= 0.0f &&
                         ter_edge(&v[1], &v[3], dx, dz) >= 0.0f && ter_edge(&v[3], &v[2], dx, dz) >= 0.0f;
                    first = ter_edge(&v[1], &v[2], dx, dz) >= 0.0f;
                }
                if (!in)
                    continue;
                if (!first && q->norm2.y != 0.0f)
                    pv = &v[3], pn = &q->norm2;
            }
            float Z = (pv->y + g->pos.y) +
                      om_ee_fdiv((dx - pv->x) * pn->x + (dz - pv->z) * pn->z, -pn->y);
            ter_layer &l = L[q->mask ? 1 : 0];
            if (p->y >= Z && up) {
                if (Z > l.floor) {
                    l.floor = Z;
                    l.floorpoly = q;
                    l.floornorm = *pn;
                    (q->mask ? ecastnum : castnum) = (int16_t)gi;
                }
            } else if (p->y < Z) {
                if (Z <= l.above && Z < p->y + tol && (Z != l.above || pn->y < l.abovenorm.y)) {
                    l.above = Z;
                    l.abovepoly = q;
                    l.abovenorm = *pn;
                    l.abovegroup = gi;
                }
            }
        }
        e += 1 + count;
    }
    struct out_s {
        float *ground;
        kavec_s *norm;
        tertype **poly;
        int16_t *num, *hit;
        float *roofy;
        kavec_s *roofnorm;
        tertype **roofpoly;
        int16_t *roofnum, *roofhit;
    };
    float ground[2] = {p->y, 0.0f};
    const out_s out[2] = {
        {&ground[0], &ShadNorm, &ShadPoly, &castnum, &shadhit, &ShadRoofY, &ShadRoofNorm, &ShadRoofPoly, &castroofnum,
         &shadroofhit},
        {&EShadY, &EShadNorm, &EShadPoly, &ecastnum, &eshadhit, &EShadRoofY, &EShadRoofNorm, &EShadRoofPoly,
         &ecastroofnum, &eshadroofhit},
    };
    for (int i = 0; i < 2; i++) {
        const ter_layer &l = L[i];
        const out_s &o = out[i];
        if (l.abovepoly && l.abovenorm.y < 0.0f) {
            *o.roofhit = 1;
            *o.roofy = l.above;
            *o.roofnorm = l.abovenorm;
            *o.roofpoly = (tertype *)l.abovepoly;
            *o.roofnum = (int16_t)l.abovegroup;
        } else {
            *o.roofy = TER_NO_GROUND;
            *o.roofpoly = nullptr;
        }
        if (l.abovepoly && l.abovenorm.y > 0.0f) {
            *o.hit = 1;
            *o.ground = l.above;
            *o.norm = l.abovenorm;
            *o.poly = (tertype *)l.abovepoly;
            *o.num = (int16_t)l.abovegroup;
        } else if (l.floorpoly) {
            *o.hit = 2;
            *o.ground = l.floor;
            *o.norm = l.floornorm;
            *o.poly = (tertype *)l.floorpoly;
        } else {
            *o.hit = 3;
            *o.ground = TER_NO_GROUND;
            o.norm->y = 1.0f;
            *o.poly = nullptr;
        }
    }
    p->y = ground[0];
}

// ---------------------------------------------------------------- the swept-query scan

static bool ter_box_meets(float lx, float ly, float lz, float hx, float hy, float hz, const ter_box *b)
{
    return lx <= b->hx && ly <= b->hy && lz <= b->hz && b->lx <= hx && b->ly < hy && b->lz < hz;
}

static bool ter_scan_poly(const tertype *p, const ter_box *rb)
{
    return p->minx <= rb->hx && rb->lx < p->maxx && p->minz <= rb->hz && rb->lz < p->maxz && p->miny <= rb->hy &&
           rb->ly < p->maxy;
}

static bool ter_scan_header(const TerTriGroupType *h, const ter_box *rb)
{
    return h->minx <= rb->hx && rb->lx < h->maxx && h->minz <= rb->hz && rb->lz < h->maxz;
}

// The walk of one group's run against the relative box; platforms note
// that a polygon of theirs was near.
static void ter_scan_group(ter_stack *s, const TerrainSituType *g, const ter_box *rb, int mask, int *copies,
                           bool platform)
{
    const bool scaled = TerI->yscale != 1.0f;
    for (const TerTriGroupType *h = ter_first(g); h->id >= 0; h = ter_next(h)) {
        if (!ter_scan_header(h, rb))
            continue;
        tertype *p = ter_polys(h);
        for (int k = 0; k < h->count; k++, p++) {
            if (!ter_scan_poly(p, rb))
                continue;
            if (platform)
                platinrange = 1;
            if (!ter_stack_room(s) || !ter_mask_ok(p, mask))
                continue;
            ter_stack_push(s, scaled ? ter_copy(p, p->pnts, &p->norm1, &p->norm2, !(p->norm2.y < 65535.0f), &g->pos,
                                                copies)
                                     : p);
        }
    }
}

static void ter_scan_walls(const ter_box *b)
{
    const float lx = om_sd_to_f32(om_sd_sub(b->lx, 0.02)), hx = om_sd_to_f32(om_sd_add(b->hx, 0.02));
    const float lz = om_sd_to_f32(om_sd_sub(b->lz, 0.02)), hz = om_sd_to_f32(om_sd_add(b->hz, 0.02));
    WallSplCount = 0;
    for (WallSplineType *w = (WallSplineType *)CurTerr->wallinfo; w; w = ter_wall_older(w)) {
        int n = w->segs;
        const kavec_s *pt = ter_wall_pts(w);
        for (int k = 0; k < n; k += 16) {
            int last;
            if (pt[k].y == TER_NO_BOX)
                last = n;
            else if (lx <= pt[k + 1].y && pt[k].y <= hx && lz <= pt[k + 3].y && pt[k + 2].y <= hz)
                last = k + 16 < n ? k + 16 : n;
            else
                continue;
            for (int i = k; i < last; i++) {
                const kavec_s *a = &pt[i], *c = &pt[i + 1];
                float ax = a->x < c->x ? a->x : c->x, bx = a->x < c->x ? c->x : a->x;
                float az = a->z < c->z ? a->z : c->z, bz = a->z < c->z ? c->z : a->z;
                if (ax <= hx && lx <= bx && az <= hz && lz <= bz && WallSplCount < TER_WALL_POINTS) {
                    WallSplList[WallSplCount++] = *a;
                    WallSplList[WallSplCount++] = *c;
                }
            }
        }
    }
}

void ScanTerrain(int platforms, int mask)
{
    TerrainSetType *set = CurTerr;
    TerTempInfoType *t = TerI;
    ScaleTerrain = ScaleTerrainT1;
    int copies = 0;
    t->scanstate = 0;
    platinrange = 0;
    t->scanmark = -1;
    ter_stack s;
    ter_stack_open(&s, t->scan);

    const kavec_s P = t->pos, M = t->move;
    const float R = t->radius;
    ter_box b;
    float D;
    if (t->shape == 1) {
        const float p[3] = {P.x, P.y, P.z}, m[3] = {M.x, M.y, M.z};
        float lo[3], hi[3];
        for (int a = 0; a < 3; a++) {
            if (m[a] > 0.0f) {
                lo[a] = (p[a] - 0.02f) - R;
                hi[a] = ((p[a] + m[a]) + 0.02f) + R;
            } else {
                lo[a] = ((p[a] + m[a]) - 0.02f) - R;
                hi[a] = (p[a] + 0.02f) + R;
            }
        }
        b = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
        D = (((lo[0] - hi[0]) * (lo[0] - hi[0]) + (lo[1] - hi[1]) * (lo[1] - hi[1])) + (lo[2] - hi[2]) * (lo[2] - hi[2])) +
            0.02f;
    } else {
        float e = (R + 0.02f) + KaFsqrt(ter_dot(&M, &M));
        float ey = t->yscale * e;
        b = {P.x - e, P.y - ey, P.z - e, P.x + e, P.y + ey, P.z + e};
        D = e * e;
    }

    for (int ci = 0; ci < set->cellcount; ci++) {
        const TerrainGroupType *cell = &set->cells[ci];
        if (!(cell->minx <= b.hx && cell->minz <= b.hz && b.lx <= cell->maxx && b.lz <= cell->maxz &&
              cell->count > 0))
            continue;
        for (int li = cell->first; li < cell->first + cell->count; li++) {
            int gi = set->terlist[li];
            const TerrainSituType *g = &set->terr[gi];
            if (g->type == -1 || !ter_box_meets(g->minx, g->miny, g->minz, g->maxx, g->maxy, g->maxz, &b))
                continue;
            const ter_box rb = ter_relative(&b, &g->pos);
            ter_scan_group(&s, g, &rb, mask, &copies, false);
            ter_stack_group(&s, gi);
        }
    }
    for (int i = 0; i < curPickInst && i < TER_GROUPS - TER_GROUPS_FILE; i++) {
        int gi = TER_GROUPS_FILE + i;
        const TerrainSituType *g = &set->terr[gi];
        const ter_box rb = ter_relative(&b, &g->pos);
        if (g->type == -1 || ter_empty_run(g) ||
            !ter_box_meets(g->minx, g->miny, g->minz, g->maxx, g->maxy, g->maxz, &rb))
            continue;
        ter_scan_group(&s, g, &rb, mask, &copies, false);
        ter_stack_group(&s, gi);
    }

    t->platscan = &t->scan[s.hdr];
    b = {b.lx - 0.05f, b.ly - 0.05f, b.lz - 0.05f, b.hx + 0.05f, b.hy + 0.05f, b.hz + 0.05f};
    const TerrainGroupType *list = &set->cells[TER_PLATLIST];
    if (platforms && list->count > 0) {
        for (int li = list->first; li < list->first + list->count; li++) {
            int gi = set->terlist[li];
            const TerrainSituType *g = &set->terr[gi];
            const TerrainPlatformType *slot;
            if (!ter_platform_slot(g, &slot))
                continue;
            ter_box sb = b;
            ter_stretch(&sb, slot, true);
            const ter_box rb = ter_relative(&sb, &g->pos);
            if (slot->flags & TER_PLAT_ROTATING) {
                kavec_s c = {(b.lx + b.hx) / 2.0f - g->pos.x, (b.ly + b.hy) / 2.0f - g->pos.y,
                             (b.lz + b.hz) / 2.0f - g->pos.z};
                c.y *= t->invyscale;
                // A slot without a matrix has nothing to turn by.
                if (!slot->curmtx || !(ter_dot(&c, &c) < g->radius2 + D) || ter_empty_run(g))
                    continue;
                if (ter_gather_turned(&s, g, slot, &rb, mask, &copies, true, true))
                    platinrange = 1;
            } else {
                if (ter_empty_run(g) || !ter_box_meets(g->minx, g->miny, g->minz, g->maxx, g->maxy, g->maxz, &rb))
                    continue;
                ter_scan_group(&s, g, &rb, mask, &copies, true);
            }
            ter_stack_group(&s, gi);
        }
    }
    ter_stack_close(&s);
    ter_scan_walls(&b);
}

// ---------------------------------------------------------------- ground probes

static float ter_probe(const kavec_s *pt, int mask, bool platforms, bool rotated, float tol)
{
    if (!CurTerr)
        return TER_NO_GROUND;
    TerTempInfoType *outer = TerI;
    TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
    kavec_s p = *pt;
    if (rotated)
        NewScanRot(&p, mask);
    else
        NewScan(&p, mask, platforms);
    NewCast(&p, tol);
    KaScratchRelease();
    TerI = outer;
    return p.y;
}

#define TER_PROBE_TOL 5.0f

float NewShadow(kavec_s *p, float size)
{
    (void)size;
    return ter_probe(p, 0, false, false, TER_PROBE_TOL);
}

float NewShadowMask(kavec_s *p, float size, int mask)
{
    (void)size;
    return ter_probe(p, mask, false, false, TER_PROBE_TOL);
}

float NewShadowPlat(kavec_s *p, float size)
{
    (void)size;
    return ter_probe(p, 0, true, false, TER_PROBE_TOL);
}

float NewShadowMaskPlat(kavec_s *p, float size, int mask)
{
    (void)size;
    return ter_probe(p, mask, true, false, TER_PROBE_TOL);
}

float NewShadowMaskPlatRot(kavec_s *p, float size, int mask)
{
    (void)size;
    return ter_probe(p, mask, true, true, TER_PROBE_TOL);
}

int ShadowInfo(void)
{
    return ShadPoly ? ShadPoly->surface : -1;
}

int EShadowInfo(void)
{
    return EShadPoly ? EShadPoly->mask : -1;
}

int ShadowRoofInfo(void)
{
    return ShadRoofPoly ? ShadRoofPoly->surface : -1;
}

void ShadowDir(kavec_s *out)
{
    *out = ter_sub(&ShadPoly->pnts[1], &ShadPoly->pnts[0]);
}
