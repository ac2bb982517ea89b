// gamelib/terrain: see terrain.h.
//
// The terrain file is read whole into the load buffer and its polygons are
// used where they lie; the set and its group array are host twins of the
// console ranges they were carved from. Every count and offset of the file
// is checked against the bytes present before it is followed.
#include "gamelib/terrain.h"

#include <math.h>
#include <string.h>
#include <emmintrin.h>
#include <xmmintrin.h>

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
#include "port/host/om_log.h"
#include "port/host/sdl3/om_sdl3.h"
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
int32_t situtotal, terraincnt, terlistptr, platinrange, curSphereter;
// Slot 0 is a platform like any other: no impact is told apart from it.
int32_t PlatImpactId = TER_NO_PLAT_IMPACT;
int32_t TerrShapeAdjCnt, curPickInst;
void *tarkodata;
uint32_t om_ter_tarko_size;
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

// The game thread's maths, inline for the hit tests and scans. The game
// thread's float mode rounds as the console does, so there a division by a
// normal number is the host's own division, and vector lanes round as the
// console's scalar steps do. Reading the mode costs more than a division:
// the hit tests and scans read it once on entry (ter_mode_enter) and keep
// it for their length; anywhere else, and off the game thread's mode, the
// division is om_ee_fdiv's. The square root is KaFsqrt's: the root of the
// magnitude, in the thread's rounding.
static bool ter_console;

static bool ter_mode_read(void)
{
    return (_mm_getcsr() & ~0x3Fu) == OM_EE_CONSOLE_CSR;
}

// Enters a hit test or scan whose caller read the thread's mode (a movement
// step reads it once for its passes: nothing in between sets it).
static bool ter_mode_enter_as(bool console)
{
    const bool was = ter_console;
    ter_console = console;
    return was;
}

static bool ter_mode_enter(void)
{
    return ter_mode_enter_as(ter_mode_read());
}

static void ter_mode_leave(bool was)
{
    ter_console = was;
}

static inline float ter_div(float a, float b)
{
    if (__builtin_expect(ter_console && om_ee_normal_divisor(a, b), 1))
        return a / b;
    return om_ee_fdiv(a, b);
}

static inline float ter_sqrt(float x)
{
    return __builtin_sqrtf(__builtin_fabsf(x));
}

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
    // The last level's block lies in the buffer this load takes over: a
    // file that is not read leaves none.
    tarkodata = nullptr;
    om_ter_tarko_size = 0;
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
            om_ter_tarko_size = (uint32_t)blen;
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
    int32_t i = om_ee_s32(ter_div((float)(int32_t)times5, hi - lo));
    if (i <= 0)
        return 0;
    if (i >= TER_GRID - 1)
        return TER_GRID - 1;
    return i;
}

// ---------------------------------------------------------------- the scan's run index

// A host copy of what a scan reads of the set in force's runs, built at its
// load: each run's box, count and polygons, and the boxes of its polygons
// eight at a time. A scan walks a group's runs here and reads only the
// polygons of the boxes it meets (in the file the runs lie a run's polygons
// apart, the polygons 100 bytes apart). A box holds every bound of its
// polygons, so a polygon it does not meet could not meet the scan either; a
// bound that is not a number takes no part (its polygon meets nothing).
struct ter_chunk {
    float minx, maxx, miny, maxy, minz, maxz;
};

struct ter_run {
    float minx, maxx, minz, maxz; // the run header's box
    int32_t count;
    int32_t chunk;                // its first polygon box
    tertype *polys;
};

enum { TER_CHUNK = 8 };

// The boxes of a chunk's polygons, bound by bound, for the polygon box tests
// four at a time; the lanes past a run's last polygon hold no number, which
// meets nothing.
struct ter_pboxes {
    float minx[TER_CHUNK], maxx[TER_CHUNK], miny[TER_CHUNK], maxy[TER_CHUNK], minz[TER_CHUNK], maxz[TER_CHUNK];
};

static struct {
    const TerrainSetType *set; // the set the index was built for, or NULL
    ter_run *runs;
    ter_chunk *chunks;
    ter_pboxes *pboxes;        // one to a chunk
    int32_t first[TER_GROUPS_FILE + 1];    // each file group's runs: first[gi] to first[gi + 1]
    const int16_t *model[TER_GROUPS_FILE]; // the run list they were built from
} ter_index;

static void ter_index_drop(void)
{
    // One block holds the three arrays; the runs lead it.
    SDL_free(ter_index.runs);
    ter_index.runs = nullptr;
    ter_index.chunks = nullptr;
    ter_index.pboxes = nullptr;
    ter_index.set = nullptr;
}

// The index's arrays for the groups the box pass walks, sized from the run
// headers alone; the box pass fills them as it streams the polygons, so the
// level's polygons are walked once. A group the index does not hold is
// scanned through the file's runs, as are the pickup groups behind the
// file's, which take runs at run time.
static void ter_index_open(const TerrainSetType *set, int groups)
{
    ter_index_drop();
    size_t nruns = 0, nchunks = 0;
    for (int gi = 0; gi < groups; gi++) {
        const TerrainSituType *g = &set->terr[gi];
        const bool walked = g->type == 0 || g->type == 1;
        ter_index.model[gi] = walked ? g->model : nullptr;
        ter_index.first[gi] = (int32_t)nruns;
        if (walked && g->model)
            for (const TerTriGroupType *h = ter_first(g); h->id >= 0; h = ter_next(h)) {
                nruns++;
                nchunks += (size_t)((h->count + TER_CHUNK - 1) / TER_CHUNK);
            }
    }
    for (int gi = groups; gi <= TER_GROUPS_FILE; gi++) {
        if (gi < TER_GROUPS_FILE)
            ter_index.model[gi] = nullptr;
        ter_index.first[gi] = (int32_t)nruns;
    }
    // Runs (8-byte aligned), then the polygon boxes and the chunk boxes
    // (4-byte): each array's size keeps the next one aligned.
    static_assert(sizeof(ter_run) % 8 == 0 && sizeof(ter_pboxes) % 8 == 0, "index block alignment");
    const size_t runs_bytes = nruns * sizeof(ter_run), pboxes_bytes = nchunks * sizeof(ter_pboxes);
    uint8_t *block = (uint8_t *)SDL_malloc(runs_bytes + pboxes_bytes + nchunks * sizeof(ter_chunk) + 1);
    if (!block)
        return; // the scans walk the file's runs
    ter_index.runs = (ter_run *)block;
    ter_index.pboxes = (ter_pboxes *)(block + runs_bytes);
    ter_index.chunks = (ter_chunk *)(block + runs_bytes + pboxes_bytes);
}

// A polygon's four points as lanes: X, Y and Z of points 0..3.
static inline void ter_points4(const tertype *p, __m128 *X, __m128 *Y, __m128 *Z)
{
    const float *f = &p->pnts[0].x;
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    *X = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    *Y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)), _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)),
                        _MM_SHUFFLE(2, 0, 2, 0));
    *Z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), c, _MM_SHUFFLE(3, 0, 2, 0));
}

// The lowest height over the points of n polygons of a group at height py,
// one point at a time: a new low truncates, and the next point is compared
// with the truncated low.
static void ter_low_walk(const tertype *p, int n, float py, int32_t *lowy, float *lowf)
{
    for (int j = 0; j < n; j++, p++)
        for (int v = 0; v < 4; v++) {
            const float y = p->pnts[v].y + py;
            if (*lowf > y) {
                *lowy = om_ee_s32(y);
                *lowf = (float)*lowy;
            }
        }
}

// Each group's box from its polygons' boxes, its radius from its farthest
// point, and the level's lowest height; on the same walk, the scan index's
// run, chunk and polygon boxes (ter_index_open sized them). Lanes take the
// single-precision steps of the one-point-at-a-time walk in the same order:
// a lane's min (max) is "new < old ? new : old", so a NaN never replaces
// what a lane holds and of equal bounds the first is kept; the group's box
// is then its chunks' boxes taken in the same steps, which keeps the same
// bound. A NaN sum is never kept either, so the radius, the largest of the
// other sums, does not depend on the lanes' order. The lowest height
// truncates at every new low: a chunk with a point below the low so far is
// walked again point by point (nothing before it in the chunk lowered it).
static void ter_group_boxes(TerrainSetType *set, int groups)
{
    int32_t lowy = 0x7fffffff;
    float lowf = (float)lowy;
    __m128 lowv = _mm_set1_ps(lowf);
    const bool indexing = ter_index.runs != nullptr;
    const __m128 start = _mm_set1_ps(TER_BOX_START), nstart = _mm_set1_ps(-TER_BOX_START);
    ter_pboxes spare_pb;
    ter_chunk spare_chunk;
    int32_t k = 0; // the next chunk of the index
    for (int gi = 0; gi < groups; gi++) {
        TerrainSituType *g = &set->terr[gi];
        if (g->type != 0 && g->type != 1)
            continue;
        ter_run *run = indexing ? &ter_index.runs[ter_index.first[gi]] : nullptr;
        terraincnt++;
        __m128 mn = start, mx = nstart;
        __m128 mnz = mn, mxz = mx, r2 = _mm_setzero_ps();
        const __m128 py = _mm_set1_ps(g->pos.y);
        for (const TerTriGroupType *h = ter_first(g); h->id >= 0; h = ter_next(h)) {
            tertype *p = ter_polys(h);
            if (indexing)
                *run++ = ter_run{h->minx, h->maxx, h->minz, h->maxz, h->count, k, p};
            for (int i = 0; i < h->count; i += TER_CHUNK) {
                const int n = h->count - i < TER_CHUNK ? h->count - i : TER_CHUNK;
                ter_pboxes *pb = indexing ? &ter_index.pboxes[k] : &spare_pb;
                ter_chunk *cb = indexing ? &ter_index.chunks[k++] : &spare_chunk;
                for (int j = n; j < TER_CHUNK; j++)
                    pb->minx[j] = pb->maxx[j] = pb->miny[j] = pb->maxy[j] = pb->minz[j] = pb->maxz[j] = NAN;
                tertype *const first = p;
                __m128 cmn = start, cmx = nstart, cmnz = start, cmxz = nstart, below = _mm_setzero_ps();
                for (int j = 0; j < n; j++, p++) {
                    if (p->surface == 0xFF) {
                        p->surface = p->mask;
                        p->mask = 0;
                        p->flags |= TER_POLY_CRUSH;
                    }
                    // minx, maxx, miny, maxy; then minz, maxz.
                    const __m128 b = _mm_loadu_ps(&p->minx);
                    const __m128 bz = _mm_castsi128_ps(_mm_loadl_epi64((const __m128i *)&p->minz));
                    cmn = _mm_min_ps(b, cmn), cmx = _mm_max_ps(b, cmx);
                    cmnz = _mm_min_ps(bz, cmnz), cmxz = _mm_max_ps(bz, cmxz);
                    pb->minx[j] = p->minx, pb->maxx[j] = p->maxx, pb->miny[j] = p->miny;
                    pb->maxy[j] = p->maxy, pb->minz[j] = p->minz, pb->maxz[j] = p->maxz;
                    __m128 X, Y, Z;
                    ter_points4(p, &X, &Y, &Z);
                    below = _mm_or_ps(below, _mm_cmplt_ps(_mm_add_ps(Y, py), lowv));
                    const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(X, X), _mm_mul_ps(Y, Y)), _mm_mul_ps(Z, Z));
                    r2 = _mm_max_ps(d, r2);
                }
                if (__builtin_expect(_mm_movemask_ps(below), 0)) {
                    ter_low_walk(first, n, g->pos.y, &lowy, &lowf);
                    lowv = _mm_set1_ps(lowf);
                }
                mn = _mm_min_ps(cmn, mn), mx = _mm_max_ps(cmx, mx);
                mnz = _mm_min_ps(cmnz, mnz), mxz = _mm_max_ps(cmxz, mxz);
                float l4[4], h4[4], lz[4], hz[4];
                _mm_storeu_ps(l4, cmn), _mm_storeu_ps(h4, cmx), _mm_storeu_ps(lz, cmnz), _mm_storeu_ps(hz, cmxz);
                *cb = ter_chunk{l4[0], h4[1], l4[2], h4[3], lz[0], hz[1]};
            }
        }
        float lo4[4], hi4[4], loz[4], hiz[4], rr[4];
        _mm_storeu_ps(lo4, mn), _mm_storeu_ps(hi4, mx), _mm_storeu_ps(loz, mnz), _mm_storeu_ps(hiz, mxz);
        _mm_storeu_ps(rr, r2);
        float lo[3] = {lo4[0], lo4[2], loz[0]}, hi[3] = {hi4[1], hi4[3], hiz[1]};
        float r = rr[0];
        for (int v = 1; v < 4; v++)
            r = rr[v] > r ? rr[v] : r;
        if (g->type == 0) {
            lo[0] += g->pos.x, lo[1] += g->pos.y, lo[2] += g->pos.z;
            hi[0] += g->pos.x, hi[1] += g->pos.y, hi[2] += g->pos.z;
        }
        g->minx = lo[0], g->miny = lo[1], g->minz = lo[2];
        g->maxx = hi[0], g->maxy = hi[1], g->maxz = hi[2];
        g->radius2 = r;
    }
    set->lowy = lowy;
    if (indexing)
        ter_index.set = set;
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

// The static groups fall into a 5 x 5 grid over the level's X/Z extent by
// the centres of their header boxes; each cell in use lists its groups in
// file order, and cells without groups take no entry.
static void ter_grid(TerrainSetType *set, int groups)
{
    enum { CELLS = TER_GRID * TER_GRID };
    static float box[TER_GROUPS_FILE][4];
    static int8_t cell_of[TER_GROUPS_FILE];
    float elx = TER_BOX_START, elz = TER_BOX_START, ehx = -TER_BOX_START, ehz = -TER_BOX_START;
    for (int gi = 0; gi < groups; gi++) {
        const TerrainSituType *g = &set->terr[gi];
        if (g->type != 0 && g->type != 1)
            continue;
        const bool empty = ter_empty_run(g);
        if (empty && g->type != 0)
            continue;
        float *b = box[gi];
        ter_header_box(g, &b[0], &b[1], &b[2], &b[3]);
        if (empty)
            continue;
        elx = b[0] < elx ? b[0] : elx;
        elz = b[1] < elz ? b[1] : elz;
        ehx = b[2] > ehx ? b[2] : ehx;
        ehz = b[3] > ehz ? b[3] : ehz;
    }
    int count[CELLS] = {};
    for (int gi = 0; gi < groups; gi++) {
        if (set->terr[gi].type != 0)
            continue;
        const float *b = box[gi];
        float cx = (b[0] + b[2]) / 2.0f, cz = (b[1] + b[3]) / 2.0f;
        cell_of[gi] = (int8_t)(ter_column(cx, elx, ehx) + TER_GRID * ter_column(cz, elz, ehz));
        count[cell_of[gi]]++;
    }
    int at[CELLS];
    for (int l = 0, n = 0; l < CELLS; n += count[l], l++)
        at[l] = n;
    for (int gi = 0; gi < groups; gi++)
        if (set->terr[gi].type == 0)
            set->terlist[at[cell_of[gi]]++] = (int16_t)gi;
    terlistptr = 0;
    set->cellcount = 0;
    for (int l = 0; l < CELLS; l++) {
        TerrainGroupType *c = &set->cells[set->cellcount];
        c->first = (int16_t)terlistptr;
        c->count = (int16_t)count[l];
        if (!count[l])
            continue;
        float lx = TER_BOX_START, lz = TER_BOX_START, hx = -TER_BOX_START, hz = -TER_BOX_START;
        for (int k = terlistptr; k < terlistptr + count[l]; k++) {
            const TerrainSituType *g = &set->terr[set->terlist[k]];
            lx = g->minx < lx ? g->minx : lx;
            lz = g->minz < lz ? g->minz : lz;
            hx = g->maxx > hx ? g->maxx : hx;
            hz = g->maxz > hz ? g->maxz : hz;
        }
        terlistptr += count[l];
        c->minx = lx, c->minz = lz, c->maxx = hx, c->maxz = hz;
        set->cellcount++;
    }
}

static void ter_platforms(TerrainSetType *set, const kagscn_s *scene, int groups)
{
    TerrainGroupType *list = &set->cells[TER_PLATLIST];
    list->first = (int16_t)terlistptr;
    list->count = 0;
    int s = 0;
    int instances = scene ? scene->numinstances : 0;
    for (int gi = 0; gi < groups; gi++) {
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

static void ter_handles_stale(void);

TerrainSetType *terraininit(int level, void **cursor, void *end, int unused, const char *path, kagscn_s *scene,
                            int unused2)
{
    (void)level, (void)end, (void)unused, (void)unused2;
    // The set's record may come back at the same address: no scan handle of
    // the level before may be read as one of this level.
    ter_handles_stale();
    ter_index_drop();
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
    terraincnt = curSphereter = platinrange = 0;
    PlatImpactId = TER_NO_PLAT_IMPACT;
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
    // The file's groups are the first situtotal records; the rest were
    // cleared above and take no part.
    ter_index_open(set, situtotal);
    ter_group_boxes(set, situtotal);
    ter_grid(set, situtotal);
    ter_platforms(set, scene, situtotal);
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
    ter_handles_stale();
    ter_index_drop();
    terraincnt = platinrange = 0;
    ShadPoly = nullptr;
    tarkodata = nullptr;
    om_ter_tarko_size = 0;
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
// The angles wrap as the console's do: in unsigned arithmetic, so that one
// saturated to INT32_MIN or INT32_MAX (and its negation) is no overflow.
static inline float ter_sin(uint32_t t)
{
    return KaTrigTable[t & 0xFFFF];
}

static inline float ter_cos(uint32_t t)
{
    return KaTrigTable[(t + 0x4000u) & 0xFFFF];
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
    return ter_div(1.0f, ter_sqrt(len2));
}

void DerotateMovementVector(void)
{
    const kavec_s *m = &TerI->move;
    TerI->angy = (float)KaAtan2D(m->x, m->z);
    TerI->angx = (float)KaAtan2D(-m->y, ter_sqrt(m->x * m->x + m->z * m->z));
    TerI->len = ter_sqrt((m->x * m->x + m->y * m->y) + m->z * m->z);
}

// The de-rotation's sines of the move in TerI, looked up once per hit test.
static struct {
    float sy, cy, sx, cx;
} ter_frame;

static void ter_frame_set(void)
{
    int ay = ter_ang(TerI->angy), ax = ter_ang(TerI->angx);
    const uint32_t ny = 0u - (uint32_t)ay, nx = 0u - (uint32_t)ax;
    ter_frame.sy = ter_sin(ny), ter_frame.cy = ter_cos(ny), ter_frame.sx = ter_sin(nx), ter_frame.cx = ter_cos(nx);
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

// Every vertex of the polygon relative to the move's start into the move's
// frame, four lanes at once: each lane takes the same single-precision steps
// as ter_derotate. A triangle's fourth lane repeats its third vertex.
struct ter_derot4 {
    __m128 x, y, z;
};

static ter_derot4 ter_derotate4(const tertype *poly)
{
    // Four floats read at each vertex (the fourth is the next field of the
    // polygon, unused) and turned into lanes of X, Y and Z.
    const kavec_s *v = poly->pnts;
    __m128 px = _mm_loadu_ps(&v[0].x), py = _mm_loadu_ps(&v[1].x), pz = _mm_loadu_ps(&v[2].x);
    __m128 pw = _mm_loadu_ps(&v[ter_is_tri(poly) ? 2 : 3].x);
    _MM_TRANSPOSE4_PS(px, py, pz, pw);
    const kavec_s rs = TerI->relstart;
    const __m128 qx = _mm_sub_ps(px, _mm_set1_ps(rs.x));
    const __m128 qy = _mm_sub_ps(py, _mm_set1_ps(rs.y));
    const __m128 qz = _mm_sub_ps(pz, _mm_set1_ps(rs.z));
    const __m128 sy = _mm_set1_ps(ter_frame.sy), cy = _mm_set1_ps(ter_frame.cy);
    const __m128 sx = _mm_set1_ps(ter_frame.sx), cx = _mm_set1_ps(ter_frame.cx);
    const __m128 x1 = _mm_add_ps(_mm_mul_ps(qx, cy), _mm_mul_ps(qz, sy));
    const __m128 z1 = _mm_sub_ps(_mm_mul_ps(qz, cy), _mm_mul_ps(qx, sy));
    ter_derot4 d;
    d.x = x1;
    d.y = _mm_sub_ps(_mm_mul_ps(qy, cx), _mm_mul_ps(z1, sx));
    d.z = _mm_add_ps(_mm_mul_ps(z1, cx), _mm_mul_ps(qy, sx));
    return d;
}

// The turned vertices into TerI->derot (a triangle's three).
static void ter_store_derot(const tertype *poly, const ter_derot4 &d)
{
    float x[4], y[4], z[4];
    _mm_storeu_ps(x, d.x);
    _mm_storeu_ps(y, d.y);
    _mm_storeu_ps(z, d.z);
    const int n = ter_is_tri(poly) ? 3 : 4;
    for (int k = 0; k < n; k++)
        TerI->derot[k] = kavec_s{x[k], y[k], z[k]};
}

static void ter_derotate_poly(tertype *poly)
{
    ter_store_derot(poly, ter_derotate4(poly));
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
        return (c1 >= 0.0f) & (c2 >= 0.0f) & (c3 >= 0.0f);
    return (c1 <= 0.0f) & (c2 <= 0.0f) & (c3 <= 0.0f);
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
    float f = ter_sqrt(rr - d2);
    float t = V->z - f;
    if (t >= 0.0f && t <= L) {
        float frac = ter_div(t, L);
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

// An edge AB (in the move's frame) that lies wholly beyond the swept
// cylinder's reach on one side, for a radius r and a move of length L.
static inline bool ter_edge_far(const kavec_s &A, const kavec_s &B, float r, float L)
{
    const float nr = -r, rl = r + L;
    return ((A.x > r) & (B.x > r)) | ((A.x < nr) & (B.x < nr)) | ((A.y > r) & (B.y > r)) |
           ((A.y < nr) & (B.y < nr)) | ((A.z < nr) & (B.z < nr)) | ((A.z > rl) & (B.z > rl));
}

// The exact test of an edge the far test kept.
static int ter_edge_near(const kavec_s A, const kavec_s B, float r, float L, int *mask, int keep)
{
    const float rr = r * r;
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
    float wl = ter_sqrt(ter_dot(&w, &w));
    float iw = ter_div(1.0f, wl);
    kavec_s e = {w.x * iw, w.y * iw, w.z * iw};
    // (0, 0, z) at distance r from the line A + s e: a quadratic in z.
    float k = -ter_dot(&A, &e);
    float qa = e.x * e.x + e.y * e.y;
    float hb = -(A.z + k * e.z);
    float qc = (ter_dot(&A, &A) - k * k) - rr;
    float E = ter_div(-hb - ter_sqrt(hb * hb - qa * qc), qa);
    float s = ((0.0f - A.x) * e.x + (0.0f - A.y) * e.y) + (E - A.z) * e.z;
    if (E >= 0.0f && E <= L && s > 0.0f && s <= wl) {
        int got = 0;
        float frac = ter_div(E, L);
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

int CheckCylinder(int a, int b, int *mask, int keep)
{
    const kavec_s A = TerI->derot[a], B = TerI->derot[b];
    const float r = TerI->radius, L = TerI->len;
    if (ter_edge_far(A, B, r, L)) {
        *mask &= keep;
        return 0;
    }
    return ter_edge_near(A, B, r, L, mask, keep);
}

// ter_edge_near's arithmetic for four edges at once, lane by lane in the
// same single-precision steps (the game thread's float mode rounds vector
// lanes as it rounds scalars). Each lane's tests are kept as bit masks; the
// hits are then taken edge by edge in order, as the scalar test takes them.
struct ter_edges4 {
    __m128 E, s, ex, ey, ez, px, py, pz, p2;
    int parallel, wide, ranged, apart, along, inside, exact;
};

static inline __m128 ter_neg4(__m128 x)
{
    return _mm_xor_ps(x, _mm_set1_ps(-0.0f));
}

static inline __m128 ter_dot4(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}

// Lanes whose quotient n / d the host's division gives as the console does:
// n's exponent below the top, d's neither zero nor the top.
static inline int ter_div_exact4(__m128 n, __m128 d)
{
    const __m128i top = _mm_set1_epi32(0xFF);
    const __m128i en = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(n), 23), top);
    const __m128i ed = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(d), 23), top);
    const __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(en, top), _mm_cmpeq_epi32(ed, top)),
                                     _mm_cmpeq_epi32(ed, _mm_setzero_si128()));
    return ~_mm_movemask_ps(_mm_castsi128_ps(bad)) & 15;
}

static inline __m128 ter_sqrt4(__m128 x)
{
    return _mm_sqrt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), x));
}

static ter_edges4 ter_edges_near4(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz, float r,
                                  float L)
{
    const float rr = r * r;
    const __m128 vrr = _mm_set1_ps(rr), vr = _mm_set1_ps(r), vnr = _mm_set1_ps(-r), vL = _mm_set1_ps(L);
    const __m128 zero = _mm_setzero_ps();
    ter_edges4 o;
    const __m128 dx = _mm_sub_ps(bx, ax), dy = _mm_sub_ps(by, ay), dz = _mm_sub_ps(bz, az);
    const __m128 u = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
    o.parallel = _mm_movemask_ps(_mm_cmplt_ps(u, _mm_set1_ps(TER_PARALLEL)));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(ax, dy), _mm_mul_ps(ay, dx));
    o.wide = _mm_movemask_ps(_mm_cmpgt_ps(_mm_mul_ps(c, c), _mm_mul_ps(vrr, u)));
    const __m128 wl = ter_sqrt4(ter_dot4(dx, dy, dz, dx, dy, dz));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 iw = _mm_div_ps(one, wl);
    o.ex = _mm_mul_ps(dx, iw), o.ey = _mm_mul_ps(dy, iw), o.ez = _mm_mul_ps(dz, iw);
    const __m128 k = ter_neg4(ter_dot4(ax, ay, az, o.ex, o.ey, o.ez));
    const __m128 qa = _mm_add_ps(_mm_mul_ps(o.ex, o.ex), _mm_mul_ps(o.ey, o.ey));
    const __m128 hb = ter_neg4(_mm_add_ps(az, _mm_mul_ps(k, o.ez)));
    const __m128 qc = _mm_sub_ps(_mm_sub_ps(ter_dot4(ax, ay, az, ax, ay, az), _mm_mul_ps(k, k)), vrr);
    const __m128 num = _mm_sub_ps(ter_neg4(hb), ter_sqrt4(_mm_sub_ps(_mm_mul_ps(hb, hb), _mm_mul_ps(qa, qc))));
    o.E = _mm_div_ps(num, qa);
    o.exact = ter_div_exact4(one, wl) & ter_div_exact4(num, qa);
    o.s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(zero, ax), o.ex), _mm_mul_ps(_mm_sub_ps(zero, ay), o.ey)),
                     _mm_mul_ps(_mm_sub_ps(o.E, az), o.ez));
    __m128 ranged = _mm_and_ps(_mm_cmpge_ps(o.E, zero), _mm_cmple_ps(o.E, vL));
    ranged = _mm_and_ps(ranged, _mm_and_ps(_mm_cmpgt_ps(o.s, zero), _mm_cmple_ps(o.s, wl)));
    o.ranged = _mm_movemask_ps(ranged);
    o.apart = _mm_movemask_ps(_mm_or_ps(_mm_and_ps(_mm_cmplt_ps(az, vnr), _mm_cmplt_ps(bz, vnr)),
                                        _mm_and_ps(_mm_cmpgt_ps(az, vr), _mm_cmpgt_ps(bz, vr))));
    const __m128 we = ter_dot4(dx, dy, dz, o.ex, o.ey, o.ez);
    o.along = _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(k, zero), _mm_cmple_ps(k, we)));
    o.px = _mm_add_ps(ax, _mm_mul_ps(k, o.ex));
    o.py = _mm_add_ps(ay, _mm_mul_ps(k, o.ey));
    o.pz = _mm_add_ps(az, _mm_mul_ps(k, o.ez));
    o.p2 = ter_dot4(o.px, o.py, o.pz, o.px, o.py, o.pz);
    o.inside = _mm_movemask_ps(_mm_cmplt_ps(o.p2, vrr));
    return o;
}

static inline float ter_lane(__m128 v, int i)
{
    float f[4];
    _mm_storeu_ps(f, v);
    return f[i];
}

// ter_edge_near for lane i of the four-edge answers (A is the edge's first
// vertex); edges the lanes cannot answer exactly take the scalar test.
static int ter_edge_take(const ter_edges4 &o, int i, const kavec_s &A, const kavec_s &B, float r, float L,
                         int *mask, int keep)
{
    const int bit = 1 << i;
    if ((o.parallel & bit) || !(o.exact & bit))
        return ter_edge_near(A, B, r, L, mask, keep);
    if (o.wide & bit) {
        *mask &= keep;
        return 0;
    }
    if (o.ranged & bit) {
        const float E = ter_lane(o.E, i), s = ter_lane(o.s, i);
        const float ex = ter_lane(o.ex, i), ey = ter_lane(o.ey, i), ez = ter_lane(o.ez, i);
        int got = 0;
        float frac = ter_div(E, L);
        if (TerI->hitfrac > frac) {
            TerI->hitkind = TER_HIT_EDGE;
            TerI->hitfrac = frac;
            TerI->hitnorm = kavec_s{0.0f - (A.x + s * ex), 0.0f - (A.y + s * ey), E - (A.z + s * ez)};
            got = 1;
        }
        *mask &= keep;
        return got;
    }
    if ((o.apart & bit) || !(o.along & bit) || !(o.inside & bit))
        return 0;
    const float ip = ter_inv_len(ter_lane(o.p2, i));
    TerI->hitkind = TER_HIT_EDGE + TER_HIT_START;
    TerI->hitfrac = 0.0f;
    TerI->hitnorm = kavec_s{-ter_lane(o.px, i) * ip, -ter_lane(o.py, i) * ip, -ter_lane(o.pz, i) * ip};
    return 1;
}

// The corners of a polygon its edges left to test, the fourth first.
static int ter_poly_corners(const kavec_s *V, float r, bool quad, int mask)
{
    int hit = 0;
    if (quad && (mask & 8))
        hit |= ter_corner(&V[3], r, TER_HIT_CORNER);
    for (int left = mask & 7; left; left &= left - 1)
        hit |= ter_corner(&V[__builtin_ctz(left)], r, TER_HIT_CORNER);
    return hit;
}

// What a polygon's edge and corner tests take from the polygon alone: its
// vertices in the move's frame, which edges lie far off, and the four-lane
// answers of the first four edges. Nothing of it depends on earlier hits,
// so the hit test takes it for several polygons ahead of their ordered
// tests, and their long chains of roots and divisions run side by side.
struct ter_poly_pre {
    tertype *poly;
    bool quad;
    int far, scalar, todo, cleared;
    float x[4], y[4], z[4];
    ter_edges4 o;
};

// The A lanes of a polygon's first four edges take vertices 0, 1, 2, 1 and
// the B lanes 1, 2, 0, 3.
#define TER_EDGE_A _MM_SHUFFLE(1, 2, 1, 0)
#define TER_EDGE_B _MM_SHUFFLE(3, 0, 2, 1)

// The first part: the turned vertices, the far tests and which of the four
// laned edges need their exact answers (returned).
static int ter_poly_prepare_far(tertype *poly, bool quad, ter_poly_pre *q)
{
    q->poly = poly;
    q->quad = quad;
    const ter_derot4 d = ter_derotate4(poly);
    _mm_storeu_ps(q->x, d.x);
    _mm_storeu_ps(q->y, d.y);
    _mm_storeu_ps(q->z, d.z);
    const float r = TerI->radius, L = TerI->len;
    const __m128 vr = _mm_set1_ps(r), vnr = _mm_set1_ps(-r), vrl = _mm_set1_ps(r + L);
    const __m128 ax = _mm_shuffle_ps(d.x, d.x, TER_EDGE_A), bx = _mm_shuffle_ps(d.x, d.x, TER_EDGE_B);
    const __m128 ay = _mm_shuffle_ps(d.y, d.y, TER_EDGE_A), by = _mm_shuffle_ps(d.y, d.y, TER_EDGE_B);
    const __m128 az = _mm_shuffle_ps(d.z, d.z, TER_EDGE_A), bz = _mm_shuffle_ps(d.z, d.z, TER_EDGE_B);
    __m128 f = _mm_and_ps(_mm_cmpgt_ps(ax, vr), _mm_cmpgt_ps(bx, vr));
    f = _mm_or_ps(f, _mm_and_ps(_mm_cmplt_ps(ax, vnr), _mm_cmplt_ps(bx, vnr)));
    f = _mm_or_ps(f, _mm_and_ps(_mm_cmpgt_ps(ay, vr), _mm_cmpgt_ps(by, vr)));
    f = _mm_or_ps(f, _mm_and_ps(_mm_cmplt_ps(ay, vnr), _mm_cmplt_ps(by, vnr)));
    f = _mm_or_ps(f, _mm_and_ps(_mm_cmplt_ps(az, vnr), _mm_cmplt_ps(bz, vnr)));
    f = _mm_or_ps(f, _mm_and_ps(_mm_cmpgt_ps(az, vrl), _mm_cmpgt_ps(bz, vrl)));
    const int lanes = quad ? 15 : 7;
    int far = _mm_movemask_ps(f) & lanes;
    if (quad && ter_edge_far(kavec_s{q->x[3], q->y[3], q->z[3]}, kavec_s{q->x[2], q->y[2], q->z[2]}, r, L))
        far |= 16;
    const int near = (quad ? 31 : 7) & ~far;
    // Edges the scalar test takes: the fifth, every edge off the game
    // thread's mode (the lanes would round differently), edges along the
    // move and lanes whose divisions the host does not give exactly.
    const int scalar = near & (ter_console ? 16 : 31);
    // Far edges, edges passed wide and edges met within the move clear
    // their corners whatever they hit; only the last and those the scalar
    // test takes may hit.
    q->far = far, q->scalar = scalar, q->todo = 0, q->cleared = far;
    return near & lanes & ~scalar;
}

// The second part: the laned edges' exact answers. Its chain of roots and
// divisions is long; a hit test runs the second parts of a batch one after
// another, so that the chains of several polygons overlap.
static void ter_poly_prepare_near(ter_poly_pre *q, int laned)
{
    const __m128 x = _mm_loadu_ps(q->x), y = _mm_loadu_ps(q->y), z = _mm_loadu_ps(q->z);
    const __m128 ax = _mm_shuffle_ps(x, x, TER_EDGE_A), ay = _mm_shuffle_ps(y, y, TER_EDGE_A);
    const __m128 bx = _mm_shuffle_ps(x, x, TER_EDGE_B), by = _mm_shuffle_ps(y, y, TER_EDGE_B);
    const float r = TerI->radius;
    {
        // Edges along the move take the scalar test and edges whose line
        // passes wide of the path only clear their corners, whatever the
        // roots and divisions would give: when no edge is left for them,
        // they are not taken. The same steps as ter_edges_near4's.
        const __m128 dx = _mm_sub_ps(bx, ax), dy = _mm_sub_ps(by, ay);
        const __m128 u = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
        const int parallel = _mm_movemask_ps(_mm_cmplt_ps(u, _mm_set1_ps(TER_PARALLEL)));
        const __m128 c = _mm_sub_ps(_mm_mul_ps(ax, dy), _mm_mul_ps(ay, dx));
        const int wide = _mm_movemask_ps(_mm_cmpgt_ps(_mm_mul_ps(c, c), _mm_mul_ps(_mm_set1_ps(r * r), u)));
        if (!(laned & ~parallel & ~wide)) {
            q->scalar |= laned & parallel;
            q->cleared |= laned & ~parallel;
            q->todo = 0;
            return;
        }
    }
    q->o = ter_edges_near4(ax, ay, _mm_shuffle_ps(z, z, TER_EDGE_A), bx, by, _mm_shuffle_ps(z, z, TER_EDGE_B), r,
                           TerI->len);
    const int inexact = q->o.parallel | ~q->o.exact;
    q->scalar |= laned & inexact;
    const int exact = laned & ~inexact & ~q->o.wide;
    const int ranged = exact & q->o.ranged;
    q->cleared |= (laned & ~inexact & q->o.wide) | ranged;
    q->todo = ranged | (exact & ~q->o.ranged & ~q->o.apart & q->o.along & q->o.inside);
}

// The edges and corners of a prepared polygon, in CheckCylinder's and
// CheckSphere's order: the edges that may hit, then the corners no edge
// cleared. The turned vertices go to TerI->derot as DeRotateTerrain leaves
// them.
static int ter_poly_edges(const ter_poly_pre *q)
{
    kavec_s *V = TerI->derot;
    V[0] = kavec_s{q->x[0], q->y[0], q->z[0]};
    V[1] = kavec_s{q->x[1], q->y[1], q->z[1]};
    V[2] = kavec_s{q->x[2], q->y[2], q->z[2]};
    if (!ter_is_tri(q->poly))
        V[3] = kavec_s{q->x[3], q->y[3], q->z[3]};
    const float r = TerI->radius, L = TerI->len;
    static const uint8_t ea[5] = {0, 1, 2, 1, 3}, eb[5] = {1, 2, 0, 3, 2}, keep[5] = {12, 9, 10, 5, 3};
    // The corners each set of cleared edges leaves (keep of every edge in it).
    static const uint8_t kept[32] = {15, 12, 9, 8, 10, 8, 8, 8, 5, 4, 1, 0, 0, 0, 0, 0,
                                     3, 0, 1, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0};
    int mask = kept[q->cleared], hit = 0;
    for (int left = q->todo | q->scalar; left; left &= left - 1) {
        const int e = __builtin_ctz(left);
        if (q->scalar & (1 << e))
            hit |= ter_edge_near(V[ea[e]], V[eb[e]], r, L, &mask, keep[e]);
        else
            hit |= ter_edge_take(q->o, e, V[ea[e]], V[eb[e]], r, L, &mask, keep[e]);
    }
    return hit | ter_poly_corners(V, r, q->quad, mask);
}

// One face of a polygon: the plane of v and n, inside the triangle (v, a, b).
static int ter_face(float start, float end, const kavec_s *v, const kavec_s *n, const kavec_s *a,
                    const kavec_s *b)
{
    const TerTempInfoType *t = TerI;
    float d;
    bool crossing;
    if (start > 0.0f && end < 0.0f) {
        d = ter_div(start, start - end);
        crossing = true;
    } else if (start < 0.0f && end < 0.0f) {
        d = TER_TOUCH_FRAC;
        crossing = false;
    } else {
        return 0;
    }
    // A face met no sooner than the hit in hand is passed by before the
    // point of contact is formed and placed.
    if (!(d <= t->hitfrac))
        return 0;
    const float r = t->radius;
    kavec_s S = {t->relstart.x - r * n->x - v->x, t->relstart.y - r * n->y - v->y, t->relstart.z - r * n->z - v->z};
    if (crossing)
        S.x += t->move.x * d, S.y += t->move.y * d, S.z += t->move.z * d;
    else
        S.x += n->x * -start, S.y += n->y * -start, S.z += n->z * -start;
    kavec_s ea = ter_sub(a, v), eb = ter_sub(b, v);
    if (!InsidePolLines(&S, &ea, &eb, n))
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

// The faces, then (for a sphere) the edges and corners of a polygon whose
// edge tests q prepared.
static int ter_hit_prepared(float start1, float end1, float start2, float end2, const ter_poly_pre *q)
{
    tertype *poly = q->poly;
    const kavec_s *v = poly->pnts;
    int hit = ter_face(start1, end1, &v[0], &poly->norm1, &v[1], &v[2]);
    if (q->quad)
        hit |= ter_face(start2, end2, &v[3], &poly->norm2, &v[2], &v[1]);
    if (TerI->radius != 0.0f)
        hit |= ter_poly_edges(q);
    if (hit)
        TerI->hitpoly = poly;
    return hit;
}

// The first part of ter_prepare; returns the laned edges its second part,
// ter_poly_prepare_near, answers.
static int ter_prepare_far(tertype *poly, ter_poly_pre *q)
{
    const bool quad = poly->norm2.y < TER_TRIANGLE_Y;
    if (TerI->radius != 0.0f)
        return ter_poly_prepare_far(poly, quad, q);
    q->poly = poly;
    q->quad = quad;
    return 0;
}

static void ter_prepare(tertype *poly, ter_poly_pre *q)
{
    if (const int laned = ter_prepare_far(poly, q))
        ter_poly_prepare_near(q, laned);
}

static int ter_hit_poly(float start1, float end1, float start2, float end2, tertype *poly)
{
    ter_poly_pre q;
    ter_prepare(poly, &q);
    return ter_hit_prepared(start1, end1, start2, end2, &q);
}

// The plane distances of a polygon for the move of TerI, and whether either
// face can be hit; HitPoly's arguments.
struct ter_planes {
    float start1, end1, start2, end2;
};

// x where keep holds, else 0: the start distance of a face the move does not
// end near is 0, taken without a branch (a hit test meets faces in no order
// a branch could learn).
static inline float ter_keep(bool keep, float x)
{
    const __m128 m = _mm_castsi128_ps(_mm_cvtsi32_si128(-(int)keep));
    return _mm_cvtss_f32(_mm_and_ps(m, _mm_set_ss(x)));
}

// The second face of a quad: its plane distances into d, and whether it
// can be hit.
static bool ter_candidate2(const tertype *p, ter_planes *d)
{
    const float r = TerI->radius;
    kavec_s e2 = ter_sub(&TerI->relend, &p->pnts[3]);
    d->end2 = (ter_dot(&p->norm2, &e2) - r) - TerI->skin;
    if (!(d->end2 < 0.0f))
        return false;
    kavec_s s2 = ter_sub(&TerI->relstart, &p->pnts[3]);
    d->start2 = ter_dot(&p->norm2, &s2) - r;
    return d->start2 > -r;
}

static bool ter_candidate(const tertype *p, ter_planes *d)
{
    float r = TerI->radius;
    kavec_s e = ter_sub(&TerI->relend, &p->pnts[0]);
    kavec_s s = ter_sub(&TerI->relstart, &p->pnts[0]);
    d->end1 = (ter_dot(&p->norm1, &e) - r) - TerI->skin;
    const bool near1 = d->end1 < 0.0f;
    d->start1 = ter_keep(near1, ter_dot(&p->norm1, &s) - r);
    bool cand = near1 & (d->start1 > -r);
    d->start2 = 0.0f;
    d->end2 = 1.0f; // a triangle has no second face
    if (p->norm2.y < TER_TRIANGLE_Y)
        cand |= ter_candidate2(p, d);
    return cand;
}

// x, y and z of four points (four floats read at each, the fourth unused).
struct ter_xyz4 {
    __m128 x, y, z;
};

static inline ter_xyz4 ter_xyz4_of(const float *a, const float *b, const float *c, const float *d)
{
    __m128 x = _mm_loadu_ps(a), y = _mm_loadu_ps(b), z = _mm_loadu_ps(c), w = _mm_loadu_ps(d);
    _MM_TRANSPOSE4_PS(x, y, z, w);
    return ter_xyz4{x, y, z};
}

// ter_candidate of four polygons, lane by lane in the same single-precision
// steps; returns the lanes that can be hit.
static int ter_candidates4(tertype *const p[4], ter_planes d[4])
{
    const TerTempInfoType *t = TerI;
    const ter_xyz4 v = ter_xyz4_of(&p[0]->pnts[0].x, &p[1]->pnts[0].x, &p[2]->pnts[0].x, &p[3]->pnts[0].x);
    const ter_xyz4 n = ter_xyz4_of(&p[0]->norm1.x, &p[1]->norm1.x, &p[2]->norm1.x, &p[3]->norm1.x);
    const __m128 r = _mm_set1_ps(t->radius);
    const __m128 ex = _mm_sub_ps(_mm_set1_ps(t->relend.x), v.x), ey = _mm_sub_ps(_mm_set1_ps(t->relend.y), v.y),
                 ez = _mm_sub_ps(_mm_set1_ps(t->relend.z), v.z);
    const __m128 sx = _mm_sub_ps(_mm_set1_ps(t->relstart.x), v.x),
                 sy = _mm_sub_ps(_mm_set1_ps(t->relstart.y), v.y),
                 sz = _mm_sub_ps(_mm_set1_ps(t->relstart.z), v.z);
    __m128 end1 = _mm_sub_ps(_mm_sub_ps(ter_dot4(n.x, n.y, n.z, ex, ey, ez), r), _mm_set1_ps(t->skin));
    const __m128 near1 = _mm_cmplt_ps(end1, _mm_setzero_ps());
    __m128 start1 = _mm_and_ps(near1, _mm_sub_ps(ter_dot4(n.x, n.y, n.z, sx, sy, sz), r));
    int cand = _mm_movemask_ps(_mm_and_ps(near1, _mm_cmpgt_ps(start1, ter_neg4(r))));
    __m128 start2 = _mm_setzero_ps(), end2 = _mm_set1_ps(1.0f); // a triangle has no second face
    _MM_TRANSPOSE4_PS(start1, end1, start2, end2);
    _mm_storeu_ps(&d[0].start1, start1);
    _mm_storeu_ps(&d[1].start1, end1);
    _mm_storeu_ps(&d[2].start1, start2);
    _mm_storeu_ps(&d[3].start1, end2);
    for (int i = 0; i < 4; i++)
        if (p[i]->norm2.y < TER_TRIANGLE_Y)
            cand |= ter_candidate2(p[i], &d[i]) << i;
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
    TerI->xzlen = ter_sqrt(m->x * m->x + m->z * m->z);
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
            float t = ter_div(cS, cS - cE);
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
                L -= ter_sqrt(r * r - side);
                if (L >= -0.0005f && L * L <= mm) {
                    float t = ter_div(L, ter_sqrt(mm));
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

// Starts the loads of the move's sines, which lie anywhere in the 256 KiB
// table, for the frame the hit test sets after the walls.
static void ter_frame_prefetch(void)
{
    const int ay = ter_ang(TerI->angy), ax = ter_ang(TerI->angx);
    const uint32_t ny = 0u - (uint32_t)ay, nx = 0u - (uint32_t)ax;
    __builtin_prefetch(&KaTrigTable[ny & 0xFFFF]);
    __builtin_prefetch(&KaTrigTable[(ny + 0x4000u) & 0xFFFF]);
    __builtin_prefetch(&KaTrigTable[nx & 0xFFFF]);
    __builtin_prefetch(&KaTrigTable[(nx + 0x4000u) & 0xFFFF]);
}

static int ter_hit_terrain(bool console);

int HitTerrain(void)
{
    return ter_hit_terrain(ter_mode_read());
}

static int ter_hit_terrain(bool console)
{
    const bool mode = ter_mode_enter_as(console);
    const float r = TerI->radius;
    ter_frame_prefetch();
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
        // The candidates of the run, a batch at a time: each batch's edge
        // tests are prepared first, then its polygons are tested in order.
        // The candidates are found four at a time, so a batch may hold
        // three more.
        enum { BATCH = 8, ROOM = BATCH + 3 };
        ter_planes d[ROOM];
        ter_poly_pre q[ROOM];
        int laned[ROOM];
        for (int k = 1; k <= count;) {
            int n = 0;
            tertype *cp[ROOM];
            while (k <= count && n < BATCH) {
                const int left = count - k + 1 < 4 ? count - k + 1 : 4;
                tertype *p4[4];
                for (int j = 0; j < 4; j++)
                    p4[j] = e[k + (j < left ? j : left - 1)].poly;
                ter_planes d4[4];
                const int m = ter_candidates4(p4, d4);
                for (int j = 0; j < left; j++) {
                    cp[n] = p4[j];
                    d[n] = d4[j];
                    n += (m >> j) & 1;
                }
                k += left;
            }
            for (int i = 0; i < n; i++)
                laned[i] = ter_prepare_far(cp[i], &q[i]);
            for (int i = 0; i < n; i++)
                if (laned[i])
                    ter_poly_prepare_near(&q[i], laned[i]);
            for (int i = 0; i < n; i++) {
                tertype *p = q[i].poly;
                if (ter_hit_prepared(d[i].start1, d[i].end1, d[i].start2, d[i].end2, &q[i])) {
                    TerI->hitgroup = (int16_t)gi;
                    if (p->flags & TER_POLY_CRUSH)
                        PlatCrush = p->surface + 1;
                    hit = 1;
                }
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
    ter_mode_leave(mode);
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
        float ring = ter_sqrt(radius * radius - h * h);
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
    int last; // the last entry a candidate may take
};

static void ter_stack_open(ter_stack *s, TerScanEntry *base, int last = TER_SCAN_LAST)
{
    s->base = base;
    s->hdr = 0;
    s->next = 1;
    s->count = 0;
    s->last = last;
}

static bool ter_stack_room(const ter_stack *s)
{
    return s->next <= s->last;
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
// Counts the copies written to ScaleTerrainT1, so that a scan handle can tell
// whether the copies it points at were written over since it was built.
static uint32_t ter_t1_writes;

static tertype *ter_copy_slot(int *copies)
{
    if (ScaleTerrain == ScaleTerrainT1)
        ter_t1_writes++;
    return &ScaleTerrain[(*copies)++];
}

static tertype *ter_copy(const tertype *src, const kavec_s *v, const kavec_s *n1, const kavec_s *n2, bool tri,
                         const kavec_s *gp, int *copies)
{
    tertype *c = ter_copy_slot(copies);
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

// ter_copy for a group scan, with the normals left to ter_copies_finish,
// which reads them from the source polygon. The scaling of the normals is a
// root and a division each; the finish takes four at a time. A copy is
// written without a branch on its kind: a triangle's fourth vertex is copied
// and scaled like the others (nothing reads it), and its second normal's
// marker is written before the finish could know to skip it.
static struct {
    const kavec_s *src[2 * TER_SCAN_ENTRIES + 4];
    kavec_s *dst[2 * TER_SCAN_ENTRIES + 4];
    int n;
} ter_pending;

static tertype *ter_copy_later(const tertype *src, const kavec_s *gp, int *copies)
{
    tertype *c = ter_copy_slot(copies);
    memcpy(&c->surface, &src->surface, 4);
    const float is = TerI->invyscale, gy = gp->y;
    const kavec_s *v = src->pnts;
    for (int k = 0; k < 4; k++)
        c->pnts[k] = kavec_s{v[k].x, (v[k].y + gy) * is - gy, v[k].z};
    c->norm2.y = TER_TRIANGLE_Y;
    const int n = ter_pending.n;
    ter_pending.src[n] = &src->norm1, ter_pending.dst[n] = &c->norm1;
    ter_pending.src[n + 1] = &src->norm2, ter_pending.dst[n + 1] = &c->norm2;
    ter_pending.n = n + 1 + (src->norm2.y < 65535.0f);
    return c;
}

// The pending normals n scaled as ter_copy scales them, n' = (n.x k, n.y s k,
// n.z k) with k = 1 / |(n.x, n.y s, n.z)|, four lanes at once in the same
// single-precision steps; lanes whose division the host would not give as
// the console does take ter_div. The last four are filled up with a unit
// normal written to a sink, so that every step takes four lanes.
static void ter_copies_finish(void)
{
    // Four floats are read at each normal (the fourth, the next field of
    // its polygon, is not used): the unit normal is padded to four.
    static const float unit[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    static kavec_s sink;
    const int total = ter_pending.n;
    for (int j = total; j < ((total + 3) & ~3); j++)
        ter_pending.src[j] = (const kavec_s *)unit, ter_pending.dst[j] = &sink;
    const float s = TerI->yscale, s2 = TerI->yscale2;
    const __m128 vs = _mm_set1_ps(s), vs2 = _mm_set1_ps(s2), one = _mm_set1_ps(1.0f);
    for (int i = 0; i < total; i += 4) {
        const kavec_s *const *in = &ter_pending.src[i];
        __m128 vx = _mm_loadu_ps(&in[0]->x), vy = _mm_loadu_ps(&in[1]->x), vz = _mm_loadu_ps(&in[2]->x);
        __m128 vw = _mm_loadu_ps(&in[3]->x);
        _MM_TRANSPOSE4_PS(vx, vy, vz, vw);
        const __m128 len2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(_mm_mul_ps(vy, vy), vs2)),
                                       _mm_mul_ps(vz, vz));
        const __m128 root = ter_sqrt4(len2);
        __m128 vk = _mm_div_ps(one, root);
        const int exact = ter_console ? ter_div_exact4(one, root) : 0;
        if (__builtin_expect(exact != 15, 0)) {
            float k[4], r[4];
            _mm_storeu_ps(k, vk);
            _mm_storeu_ps(r, root);
            for (int j = 0; j < 4; j++)
                if (!(exact & (1 << j)))
                    k[j] = ter_div(1.0f, r[j]);
            vk = _mm_loadu_ps(k);
        }
        float ox[4], oy[4], oz[4];
        _mm_storeu_ps(ox, _mm_mul_ps(vx, vk));
        _mm_storeu_ps(oy, _mm_mul_ps(_mm_mul_ps(vy, vs), vk));
        _mm_storeu_ps(oz, _mm_mul_ps(vz, vk));
        kavec_s *const *out = &ter_pending.dst[i];
        for (int j = 0; j < 4; j++)
            *out[j] = kavec_s{ox[j], oy[j], oz[j]};
    }
    ter_pending.n = 0;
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
// the last frame, for the axes given. (Each bound is written whole: stores
// of single fields followed by a load of the box stall the pipeline.)
static inline void ter_stretch(ter_box *b, const TerrainPlatformType *slot, bool y)
{
    if (!slot->curmtx)
        return;
    const float *now = &slot->curmtx->m[12], *was = &slot->mtx.m[12];
    ter_box r = *b;
    const float dx = now[0] - was[0], dz = now[2] - was[2];
    if (dx <= 0.0f)
        r.lx += dx * 1.5f;
    else
        r.hx += dx * 1.5f;
    if (y) {
        const float dy = now[1] - was[1];
        if (dy <= 0.0f)
            r.ly += dy * 1.5f;
        else
            r.hy += dy * 1.5f;
    }
    if (dz <= 0.0f)
        r.lz += dz * 1.5f;
    else
        r.hz += dz * 1.5f;
    *b = r;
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
    tertype *c = ter_copy_slot(copies);
    c->surface = src->surface, c->mask = src->mask, c->flags = src->flags, c->pad = src->pad;
    for (int k = 0; k < 4; k++)
        c->pnts[k] = t->v[k];
    float l1 = ter_sqrt(ter_dot(&t->n1, &t->n1));
    c->norm1 = kavec_s{ter_div(t->n1.x, l1), ter_div(t->n1.y, l1), ter_div(t->n1.z, l1)};
    if (t->tri) {
        c->norm2.y = TER_TRIANGLE_Y;
    } else {
        float l2 = ter_sqrt(ter_dot(&t->n2, &t->n2));
        c->norm2 = kavec_s{ter_div(t->n2.x, l2), ter_div(t->n2.y, l2), ter_div(t->n2.z, l2)};
    }
    return c;
}

// Gathers the rotating platform g's polygons that some turned vertex puts
// over the relative box (every polygon when xz is false); copies go to
// ScaleTerrain, by the swept query's copy rule (scaled) or as the probes keep
// them. Returns whether any polygon was looked at.
static bool ter_gather_turned(ter_stack *s, const TerrainSituType *g, const TerrainPlatformType *slot,
                              const ter_box *rb, int mask, int *copies, bool every, bool scaled, bool xz = true)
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
            if (xz && !ter_turned_meets(&t, rb))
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
                      ter_div((dx - pv->x) * pn->x + (dz - pv->z) * pn->z, -pn->y);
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

// ---------------------------------------------------------------- the scan's run index

// Group g's runs in the index (to *end), or NULL when the index does not
// hold them as they are.
static const ter_run *ter_index_of(const TerrainSituType *g, const ter_run **end)
{
    if (!ter_index.set || ter_index.set != CurTerr)
        return nullptr;
    const long gi = g - CurTerr->terr;
    if (gi < 0 || gi >= TER_GROUPS_FILE || ter_index.model[gi] != g->model || !g->model)
        return nullptr;
    *end = &ter_index.runs[ter_index.first[gi + 1]];
    return &ter_index.runs[ter_index.first[gi]];
}

static bool ter_chunk_meets(const ter_chunk *c, const ter_box *rb)
{
    return (c->minx <= rb->hx) & (rb->lx < c->maxx) & (c->minz <= rb->hz) & (rb->lz < c->maxz) &
           (c->miny <= rb->hy) & (rb->ly < c->maxy);
}

// ---------------------------------------------------------------- the swept-query scan

// The box tests take every comparison and one branch: a scan meets boxes
// in no order a branch could learn.
static bool ter_box_meets(float lx, float ly, float lz, float hx, float hy, float hz, const ter_box *b)
{
    return (lx <= b->hx) & (ly <= b->hy) & (lz <= b->hz) & (b->lx <= hx) & (b->ly < hy) & (b->lz < hz);
}

// A run's polygons lie in rows: a polygon fails on X in long stretches, which
// the branch learns; the rest are taken at once.
static bool ter_scan_poly(const tertype *p, const ter_box *rb)
{
    return p->minx <= rb->hx && rb->lx < p->maxx &&
           ((p->minz <= rb->hz) & (rb->lz < p->maxz) & (p->miny <= rb->hy) & (rb->ly < p->maxy));
}

static bool ter_scan_header(const TerTriGroupType *h, const ter_box *rb)
{
    return (h->minx <= rb->hx) & (rb->lx < h->maxx) & (h->minz <= rb->hz) & (rb->lz < h->maxz);
}

// The walk of one group's run against the relative box; platforms note
// that a polygon of theirs was near.
static inline void ter_scan_take(ter_stack *s, const TerrainSituType *g, tertype *p, int mask, int *copies,
                                 bool platform, bool scaled)
{
    if (platform)
        platinrange = 1;
    if (!ter_stack_room(s) || !ter_mask_ok(p, mask))
        return;
    ter_stack_push(s, scaled ? ter_copy_later(p, &g->pos, copies) : p);
}

static void ter_scan_polys(ter_stack *s, const TerrainSituType *g, tertype *p, int n, const ter_box *rb, int mask,
                           int *copies, bool platform, bool scaled)
{
    for (int k = 0; k < n; k++, p++)
        if (ter_scan_poly(p, rb))
            ter_scan_take(s, g, p, mask, copies, platform, scaled);
}

// ter_scan_poly of a chunk's eight polygons from their boxes, as a bit mask.
static int ter_pboxes_meet(const ter_pboxes *pb, const ter_box *rb)
{
    const __m128 lx = _mm_set1_ps(rb->lx), ly = _mm_set1_ps(rb->ly), lz = _mm_set1_ps(rb->lz);
    const __m128 hx = _mm_set1_ps(rb->hx), hy = _mm_set1_ps(rb->hy), hz = _mm_set1_ps(rb->hz);
    int m = 0;
    for (int i = 0; i < TER_CHUNK; i += 4) {
        __m128 t = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(&pb->minx[i]), hx), _mm_cmplt_ps(lx, _mm_loadu_ps(&pb->maxx[i])));
        t = _mm_and_ps(t, _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(&pb->minz[i]), hz),
                                     _mm_cmplt_ps(lz, _mm_loadu_ps(&pb->maxz[i]))));
        t = _mm_and_ps(t, _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(&pb->miny[i]), hy),
                                     _mm_cmplt_ps(ly, _mm_loadu_ps(&pb->maxy[i]))));
        m |= _mm_movemask_ps(t) << i;
    }
    return m;
}

static void ter_scan_runs(ter_stack *s, const TerrainSituType *g, const ter_box *rb, int mask, int *copies,
                          bool platform, bool scaled)
{
    const ter_run *end = nullptr, *run = ter_index_of(g, &end);
    if (!run) {
        for (const TerTriGroupType *h = ter_first(g); h->id >= 0; h = ter_next(h))
            if (ter_scan_header(h, rb))
                ter_scan_polys(s, g, ter_polys(h), h->count, rb, mask, copies, platform, scaled);
        return;
    }
    // The boxes first, then the polygons they meet: those lie far apart in
    // the file and are mostly out of the cache, so the loads of all the
    // group's polygons are started before any is read. The polygon boxes of
    // the chunks met are out of the cache as often: their loads are started
    // for every chunk of a batch of runs before the first is tested.
    enum { MET = 128, CHUNKS = 64 };
    tertype *met[MET];
    int nmet = 0;
    struct {
        const ter_pboxes *pb;
        tertype *polys;
    } hit[CHUNKS];
    const ter_pboxes *const pboxes = ter_index.pboxes;
    const ter_chunk *const chunks_of = ter_index.chunks;
    const ter_box box = *rb;
    int resume = 0; // the chunk a run cut by a full batch goes on from
    while (run < end) {
        int nhit = 0;
        for (; run < end && nhit <= CHUNKS - 32; run++) {
            if (!((run->minx <= box.hx) & (box.lx < run->maxx) & (run->minz <= box.hz) & (box.lz < run->maxz)))
                continue;
            // The chunks the box meets, 32 at a time as a mask: a run's row
            // meets one or two of its chunks, at no place a branch could
            // learn.
            const int chunks = (run->count + TER_CHUNK - 1) / TER_CHUNK;
            int first = resume;
            resume = 0;
            for (; first < chunks && nhit <= CHUNKS - 32; first += 32) {
                const ter_chunk *c = &chunks_of[run->chunk + first];
                const int n = chunks - first < 32 ? chunks - first : 32;
                uint32_t cm = 0;
                for (int j = 0; j < n; j++)
                    cm |= (uint32_t)ter_chunk_meets(&c[j], &box) << j;
                for (; cm; cm &= cm - 1) {
                    const int j = first + __builtin_ctz(cm);
                    const ter_pboxes *pb = &pboxes[run->chunk + j];
                    __builtin_prefetch(pb);
                    __builtin_prefetch((const uint8_t *)pb + 64);
                    __builtin_prefetch((const uint8_t *)pb + sizeof *pb - 1);
                    hit[nhit].pb = pb, hit[nhit].polys = run->polys + j * TER_CHUNK;
                    nhit++;
                }
            }
            if (first < chunks) {
                // The batch is full: this run's other chunks start the next.
                resume = first;
                break;
            }
        }
        for (int h = 0; h < nhit; h++) {
            for (int m = ter_pboxes_meet(hit[h].pb, &box); m; m &= m - 1) {
                tertype *p = hit[h].polys + __builtin_ctz(m);
                if (nmet == MET) {
                    for (int i = 0; i < nmet; i++)
                        ter_scan_take(s, g, met[i], mask, copies, platform, scaled);
                    nmet = 0;
                }
                __builtin_prefetch(p);
                __builtin_prefetch((const uint8_t *)p + sizeof *p - 1);
                met[nmet++] = p;
            }
        }
    }
    for (int i = 0; i < nmet; i++)
        ter_scan_take(s, g, met[i], mask, copies, platform, scaled);
}

static void ter_scan_group(ter_stack *s, const TerrainSituType *g, const ter_box *rb, int mask, int *copies,
                           bool platform, bool scaled)
{
    ter_scan_runs(s, g, rb, mask, copies, platform, scaled);
    if (scaled)
        ter_copies_finish();
}

// Every group of the cells the box touches, walked and stacked in the
// cells' order.
static void ter_scan_cells(ter_stack *s, const TerrainSetType *set, const ter_box *b, int mask, int *copies,
                           bool scaled)
{
    for (int ci = 0; ci < set->cellcount; ci++) {
        const TerrainGroupType *cell = &set->cells[ci];
        if (!(cell->minx <= b->hx && cell->minz <= b->hz && b->lx <= cell->maxx && b->lz <= cell->maxz &&
              cell->count > 0))
            continue;
        for (int li = cell->first; li < cell->first + cell->count; li++) {
            int gi = set->terlist[li];
            const TerrainSituType *g = &set->terr[gi];
            if (g->type == -1 || !ter_box_meets(g->minx, g->miny, g->minz, g->maxx, g->maxy, g->maxz, b))
                continue;
            const ter_box rb = ter_relative(b, &g->pos);
            ter_scan_group(s, g, &rb, mask, copies, false, scaled);
            ter_stack_group(s, gi);
        }
    }
}

// The box widened for the wall segments, in the console's double precision:
// om_sd_sub, om_sd_add and om_sd_to_f32 of each bound, with the four bounds
// in one IEEE bracket (each bracket costs two control-word loads). The bounds
// are widened to double before the bracket, in the caller's mode, as a call
// of the shims widens its arguments; the empty asm statements keep every
// step on its side of the control-word loads.
static ter_box ter_wall_box(const ter_box *b)
{
    __m128d lo = _mm_cvtps_pd(_mm_setr_ps(b->lx, b->lz, 0.0f, 0.0f));
    __m128d hi = _mm_cvtps_pd(_mm_setr_ps(b->hx, b->hz, 0.0f, 0.0f));
    __asm__ volatile("" : "+x"(lo), "+x"(hi));
    const unsigned saved = om_sd_enter();
    __asm__ volatile("" : "+x"(lo), "+x"(hi));
    const __m128d by = _mm_set1_pd(0.02);
    __m128 lf = _mm_cvtpd_ps(_mm_sub_pd(lo, by)), hf = _mm_cvtpd_ps(_mm_add_pd(hi, by));
    __asm__ volatile("" : "+x"(lf), "+x"(hf));
    om_sd_leave(saved);
    float l[4], h[4];
    _mm_storeu_ps(l, lf);
    _mm_storeu_ps(h, hf);
    return ter_box{l[0], b->ly, l[1], h[0], b->hy, h[1]};
}

static bool ter_wall_meets(const kavec_s *a, const kavec_s *c, const ter_box *w)
{
    float ax = a->x < c->x ? a->x : c->x, bx = a->x < c->x ? c->x : a->x;
    float az = a->z < c->z ? a->z : c->z, bz = a->z < c->z ? c->z : a->z;
    return ax <= w->hx && w->lx <= bx && az <= w->hz && w->lz <= bz;
}

// Every wall segment of the set's splines that meets the widened box, by
// their 16-segment chunk boxes; emit (first point) takes each.
template <typename Emit> static void ter_walk_walls(const ter_box *wb, Emit emit)
{
    const float lx = wb->lx, hx = wb->hx, lz = wb->lz, hz = wb->hz;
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
            for (int i = k; i < last; i++)
                if (ter_wall_meets(&pt[i], &pt[i + 1], wb))
                    emit(&pt[i]);
        }
    }
}

static void ter_scan_walls(const ter_box *b)
{
    const ter_box wb = ter_wall_box(b);
    WallSplCount = 0;
    ter_walk_walls(&wb, [](const kavec_s *a) {
        if (WallSplCount < TER_WALL_POINTS) {
            WallSplList[WallSplCount++] = a[0];
            WallSplList[WallSplCount++] = a[1];
        }
    });
}

// The swept box of a query (position P, move M, radius R) and its reach.
static void ter_swept_box(const kavec_s *P, const kavec_s *M, float R, ter_box *b, float *D)
{
    const float p[3] = {P->x, P->y, P->z}, m[3] = {M->x, M->y, M->z};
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
    *b = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    *D = (((lo[0] - hi[0]) * (lo[0] - hi[0]) + (lo[1] - hi[1]) * (lo[1] - hi[1])) + (lo[2] - hi[2]) * (lo[2] - hi[2])) +
         0.02f;
}

static ter_box ter_widen(const ter_box *b, float by)
{
    return ter_box{b->lx - by, b->ly - by, b->lz - by, b->hx + by, b->hy + by, b->hz + by};
}

// How a swept scan takes a rotating platform's polygons.
enum ter_turn_rule {
    TER_TURN_SCAN,     // those some turned vertex puts over the box, by the copy rule
    TER_TURN_ALL,      // all of them, by the copy rule
    TER_TURN_UNSCALED, // all of them, turned and normalised only (scan handles)
};

// One platform group gi of a swept scan against the (widened) box b: the box
// stretched by the platform's motion, the rotating platform's reach test
// from the box centre (its Y times invy), then the candidates. Returns
// whether the group was looked at (its header is written by the caller).
static void ter_scan_platform(ter_stack *s, int gi, const ter_box *b, float D, float invy, int mask, int *copies,
                              bool scaled, ter_turn_rule rule)
{
    const TerrainSituType *g = &CurTerr->terr[gi];
    const TerrainPlatformType *slot;
    if (!ter_platform_slot(g, &slot))
        return;
    // The cheap tests first: most platforms are far from a query.
    if (slot->flags & TER_PLAT_ROTATING) {
        kavec_s c = {(b->lx + b->hx) / 2.0f - g->pos.x, (b->ly + b->hy) / 2.0f - g->pos.y,
                     (b->lz + b->hz) / 2.0f - g->pos.z};
        c.y *= invy;
        // A slot without a matrix has nothing to turn by.
        if (!slot->curmtx || !(ter_dot(&c, &c) < g->radius2 + D) || ter_empty_run(g))
            return;
        ter_box sb = *b;
        ter_stretch(&sb, slot, true);
        const ter_box rb = ter_relative(&sb, &g->pos);
        bool seen;
        if (rule == TER_TURN_UNSCALED)
            seen = ter_gather_turned(s, g, slot, &rb, mask, copies, true, false, false);
        else
            seen = ter_gather_turned(s, g, slot, &rb, mask, copies, true, true, rule == TER_TURN_SCAN);
        if (seen)
            platinrange = 1;
    } else {
        ter_box sb = *b;
        ter_stretch(&sb, slot, true);
        const ter_box rb = ter_relative(&sb, &g->pos);
        if (!ter_box_meets(g->minx, g->miny, g->minz, g->maxx, g->maxy, g->maxz, &rb) || ter_empty_run(g))
            return;
        ter_scan_group(s, g, &rb, mask, copies, true, scaled);
    }
}

// Whether ter_scan_platform could take anything of group gi for the box b:
// its reject tests, in the same steps, without the call and the box copies
// of the full test. A query walks every platform of the level and meets one
// or two, so the walk runs these first; c is b's centre, as the reach test
// forms it.
static inline bool ter_platform_near(const TerrainSetType *set, int gi, const ter_box *b, const kavec_s &c, float D,
                                     float invy)
{
    const TerrainSituType *g = &set->terr[gi];
    if (g->type == -1 || g->platid < 0 || g->platid >= TER_PLATS)
        return false;
    const TerrainPlatformType *slot = &set->platdata[g->platid];
    const kamtx_s *now = slot->curmtx;
    if (slot->flags & TER_PLAT_ROTATING) {
        kavec_s r = {c.x - g->pos.x, c.y - g->pos.y, c.z - g->pos.z};
        r.y *= invy;
        return now && ter_dot(&r, &r) < g->radius2 + D;
    }
    // The level's axes first: platforms lie apart over the ground, and one
    // that fails in X or Z fails the box test, which takes all three axes.
    float lx = b->lx, lz = b->lz, hx = b->hx, hz = b->hz;
    if (now) {
        const float dx = now->m[12] - slot->mtx.m[12], dz = now->m[14] - slot->mtx.m[14];
        const float sx = dx * 1.5f, sz = dz * 1.5f;
        lx = dx <= 0.0f ? lx + sx : lx, hx = dx <= 0.0f ? hx : hx + sx;
        lz = dz <= 0.0f ? lz + sz : lz, hz = dz <= 0.0f ? hz : hz + sz;
    }
    if (!((g->minx <= hx - g->pos.x) & (lx - g->pos.x <= g->maxx) & (g->minz <= hz - g->pos.z) &
          (lz - g->pos.z < g->maxz)))
        return false;
    float ly = b->ly, hy = b->hy;
    if (now) {
        const float dy = now->m[13] - slot->mtx.m[13], sy = dy * 1.5f;
        ly = dy <= 0.0f ? ly + sy : ly, hy = dy <= 0.0f ? hy : hy + sy;
    }
    return (g->miny <= hy - g->pos.y) & (ly - g->pos.y < g->maxy);
}

// Every platform of the set's list against the (widened) box b, each taken
// group closing its run.
static void ter_scan_platforms(ter_stack *s, const TerrainSetType *set, const ter_box *b, float D, float invy,
                               int mask, int *copies, bool scaled, ter_turn_rule rule)
{
    const TerrainGroupType *list = &set->cells[TER_PLATLIST];
    const kavec_s c = {(b->lx + b->hx) / 2.0f, (b->ly + b->hy) / 2.0f, (b->lz + b->hz) / 2.0f};
    // The list's bounds held in locals: the scan's stores could alias them.
    const int first = list->first, last = list->first + list->count;
    for (int li = first; li < last; li++) {
        const int gi = set->terlist[li];
        if (!ter_platform_near(set, gi, b, c, D, invy))
            continue;
        ter_scan_platform(s, gi, b, D, invy, mask, copies, scaled, rule);
        ter_stack_group(s, gi);
    }
}

void ScanTerrain(int platforms, int mask)
{
    const bool mode = ter_mode_enter();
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
        ter_swept_box(&P, &M, R, &b, &D);
    } else {
        float e = (R + 0.02f) + ter_sqrt(ter_dot(&M, &M));
        float ey = t->yscale * e;
        b = {P.x - e, P.y - ey, P.z - e, P.x + e, P.y + ey, P.z + e};
        D = e * e;
    }

    ter_scan_cells(&s, set, &b, mask, &copies, t->yscale != 1.0f);
    for (int i = 0; i < curPickInst && i < TER_GROUPS - TER_GROUPS_FILE; i++) {
        int gi = TER_GROUPS_FILE + i;
        const TerrainSituType *g = &set->terr[gi];
        const ter_box rb = ter_relative(&b, &g->pos);
        if (g->type == -1 || ter_empty_run(g) ||
            !ter_box_meets(g->minx, g->miny, g->minz, g->maxx, g->maxy, g->maxz, &rb))
            continue;
        ter_scan_group(&s, g, &rb, mask, &copies, false, t->yscale != 1.0f);
        ter_stack_group(&s, gi);
    }

    t->platscan = &t->scan[s.hdr];
    b = ter_widen(&b, 0.05f);
    if (platforms && set->cells[TER_PLATLIST].count > 0)
        ter_scan_platforms(&s, set, &b, D, t->invyscale, mask, &copies, t->yscale != 1.0f, TER_TURN_SCAN);
    ter_stack_close(&s);
    ter_scan_walls(&b);
    ter_mode_leave(mode);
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

// ---------------------------------------------------------------- moving platforms

#define TER_BOUNCE_FRAMES 128
#define TER_BOUNCE_PUSH_FROM 125 // the first four frames of a bounce push
#define TER_TRACK_FRAMES 4

static const kavec_s *ter_trans(const kamtx_s *m)
{
    return (const kavec_s *)&m->m[12];
}

// The slot of platform group gi, or NULL for a group that names none.
static TerrainPlatformType *ter_group_slot(int gi)
{
    if (gi < 0 || gi >= TER_GROUPS)
        return nullptr;
    int s = CurTerr->terr[gi].platid;
    return s >= 0 && s < TER_PLATS ? &CurTerr->platdata[s] : nullptr;
}

static bool ter_is_platform_group(int gi)
{
    return gi >= 0 && gi < TER_GROUPS && CurTerr->terr[gi].type == 1;
}

TerrainSetType *TerrainPlatformOldUpdate(void)
{
    TerrainSetType *set = CurTerr;
    if (!set)
        return set;
    for (TerrainPlatformType &p : set->platdata)
        if (p.curmtx)
            p.mtx = *p.curmtx;
    for (TerrainTrackInfoType &t : set->TrackInfo) {
        if (!t.ptrid)
            continue;
        t.timer = (int16_t)(t.timer - 1);
        if (t.timer <= 0)
            t.ptrid = nullptr;
    }
    return set;
}

void TerrainPlatformNewUpdate(void)
{
    TerrainSetType *set = CurTerr;
    if (!set)
        return;
    const TerrainGroupType *list = &set->cells[TER_PLATLIST];
    for (int li = list->first; li < list->first + list->count; li++) {
        TerrainSituType *g = &set->terr[set->terlist[li]];
        // A group past the 128 slots keeps the file's instance index.
        if (g->platid < 0 || g->platid >= TER_PLATS)
            continue;
        TerrainPlatformType *p = &set->platdata[g->platid];
        if (p->curmtx) {
            if (p->timer != 0) {
                if (p->timer >= TER_BOUNCE_PUSH_FROM)
                    p->speed = (p->speed + p->push) - p->damping * p->speed;
                else
                    p->speed = p->speed - p->speed * p->damping;
                double pull = om_sd_mul(-fabsf(p->offset) * p->offset * p->spring, 0.5);
                double spring = om_sd_sub(pull, (double)(p->offset * p->spring));
                p->speed = om_sd_to_f32(om_sd_add((double)p->speed, spring));
                p->offset += p->speed;
                p->timer = (int16_t)(p->timer - 1);
                p->curmtx->m[13] += p->offset;
            }
            g->pos = *ter_trans(p->curmtx);
        }
        if (p->flags & 2)
            p->timer = TER_BOUNCE_FRAMES;
        p->flags &= (uint8_t)~2;
    }
}

int NewPlatInst(kamtx_s *m, int id)
{
    TerrainSetType *set = CurTerr;
    if (!set || !m || terlistptr > TER_TERLIST - 1 || situtotal > TER_GROUPS_FILE - 1)
        return -1;
    int i = -1, j = -1;
    for (int s = 0; s < TER_PLATS; s++) {
        if (!set->platdata[s].curmtx && i < 0)
            i = s;
        if (set->platdata[s].curmtx && set->platdata[s].instance == id && j < 0)
            j = s;
    }
    if (i < 0 || j < 0)
        return -1;
    int n = situtotal;
    set->terr[n] = set->terr[set->platdata[j].group];
    set->terr[n].platid = (int16_t)i;
    set->terr[n].type = 1;
    TerrainPlatformType *p = &set->platdata[i];
    p->curmtx = m;
    p->instance = (int16_t)id;
    p->group = (int16_t)n;
    p->flags &= (uint8_t)~TER_PLAT_ROTATING;
    p->push = p->offset = p->speed = p->spring = p->damping = 0.0f;
    set->terlist[terlistptr++] = (int16_t)n;
    situtotal++;
    set->cells[TER_PLATLIST].count++;
    return i;
}

int DeletePlatinst(int a)
{
    TerrainSetType *set = CurTerr;
    if (!set || a < 0 || a >= TER_PLATS || !set->platdata[a].curmtx || situtotal < 1 || terlistptr < 1)
        return 0;
    int last = --situtotal;
    terlistptr--;
    TerrainPlatformType *p = &set->platdata[a];
    TerrainPlatformType *moved = ter_group_slot(last);
    int group = p->group;
    if (moved)
        moved->group = (int16_t)group;
    set->terr[group] = set->terr[last];
    set->terr[last].type = -1;
    p->curmtx = nullptr;
    TerrainGroupType *list = &set->cells[TER_PLATLIST];
    for (int li = list->first; li < list->first + list->count; li++) {
        if (set->terlist[li] == last) {
            set->terlist[li] = set->terlist[terlistptr];
            break;
        }
    }
    list->count--;
    return 1;
}

// Marks the runs of group gi from the scan stack entry e on as disabled (or
// enabled again); disabling stops at the first run that is not live, enabling
// walks to the end.
static void ter_runs_enable(TerScanEntry *e, int gi, bool on)
{
    while (e && e->h.count != 0) {
        int n = e->h.count;
        if (!on && n < 0)
            break;
        int size = n < 0 ? -n : n;
        if (e->h.group == gi)
            e->h.count = (int16_t)(on ? size : -size);
        e += 1 + size;
    }
}

int TerrainPlatformMoveCheck(kavec_s *target, kavec_s *outnorm, int slot, int apply, int keepdisabled)
{
    TerTempInfoType *t = TerI;
    int g = slot >= 0 && slot < TER_PLATS ? CurTerr->platdata[slot].group : -1;
    ter_runs_enable(t->platscan, g, false);
    const kavec_s move = t->move, hitnorm = t->hitnorm, impactnorm = t->impactnorm;
    const int16_t scanstate = t->scanstate, hitgroup = t->hitgroup, hitkind = t->hitkind, scanmark = t->scanmark;
    const float hitfrac = t->hitfrac;

    t->move = ter_sub(target, &t->pos);
    DerotateMovementVector();
    HitTerrain();
    int k = t->hitkind;
    if (apply && k != TER_HIT_NONE) {
        TerrainImpactNorm();
        uint8_t scratch[2];
        TerrainImpactPlatform(t->owner ? t->owner : scratch);
        if (outnorm)
            *outnorm = t->hitnorm;
        *target = t->pos;
    }
    t->move = move, t->hitnorm = hitnorm, t->impactnorm = impactnorm;
    t->scanstate = scanstate, t->hitgroup = hitgroup, t->scanmark = scanmark, t->hitfrac = hitfrac;
    if (!(keepdisabled && k >= TER_HIT_START))
        ter_runs_enable(t->platscan, g, true);
    t->hitkind = hitkind;
    return k == TER_HIT_NONE;
}

// A second query record over the one in force, for the platform carry and
// the push out of a platform.
static TerTempInfoType *ter_inner_query(void)
{
    TerTempInfoType *r = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
    r->hitgroup = -1;
    r->hitpoly = nullptr;
    r->hitkind = TER_HIT_NONE;
    r->platscan = r->scan;
    return r;
}

int PlatformChecks(int passes, kavec_s *momentum)
{
    TerTempInfoType *Q = TerI;
    if (!CurTerr || !Q->platscan || Q->platscan->h.count <= 0 || !CurTrackInfo)
        return passes;
    TerTempInfoType *R = ter_inner_query();
    TerI = R;
    {
        int n = 0;
        for (const TerScanEntry *e = Q->platscan; e->h.count > 0 && n + 1 + e->h.count < TER_SCAN_ENTRIES;
             e += 1 + e->h.count) {
            memcpy(&R->scan[n], e, sizeof(TerScanEntry) * (size_t)(1 + e->h.count));
            n += 1 + e->h.count;
        }
        R->scan[n].h = {0, 0, 0};
    }
    R->radius = Q->radius, R->yscale = Q->yscale, R->invyscale2 = Q->invyscale2, R->invradius = Q->invradius;
    R->pullback = Q->pullback, R->invyscale = Q->invyscale, R->skin = Q->skin;
    R->carrypos = Q->pos;

    const TerrainTrackInfoType *track = CurTrackInfo;
    const TerrainPlatformType *ride =
        track->platid >= 0 && track->platid < TER_PLATS ? &CurTerr->platdata[track->platid] : nullptr;
    if ((track->tflags & 1) && ride && ride->curmtx) {
        if (ride->flags & TER_PLAT_ROTATING) {
            kavec4_s p = {Q->pos.x, Q->yscale * Q->pos.y, Q->pos.z, 1.0f};
            KaVec4MtxInvTransformVU0(&p, &p, &ride->mtx);
            KaVec4MtxTransformVU0(&p, &p, ride->curmtx);
            p.y *= R->invyscale;
            R->carrypos = kavec_s{R->carrypos.x + (p.x - Q->pos.x), R->carrypos.y + (p.y - Q->pos.y),
                                  R->carrypos.z + (p.z - Q->pos.z)};
        } else {
            const kavec_s *now = ter_trans(ride->curmtx), *was = ter_trans(&ride->mtx);
            R->carrypos = kavec_s{R->carrypos.x + (now->x - was->x), R->carrypos.y + (now->y - was->y) * R->invyscale,
                                  R->carrypos.z + (now->z - was->z)};
        }
    }

    // Down onto the platform from just above the carried position.
    R->carrynorm = R->carrypos;
    R->pos = kavec_s{R->carrypos.x, R->carrypos.y + 0.2f, R->carrypos.z};
    R->move = kavec_s{0.0f, -0.4f, 0.0f};
    DerotateMovementVector();
    HitTerrain();
    StorePlatImpact();
    R->hitfrac += R->pullback;
    TerrainImpactNorm();
    uint8_t scratch[2] = {0, 0};
    TerrainImpactPlatform(scratch);
    R->carrypos.y = R->pos.y - R->radius;
    TerI = Q;

    const TerrainPlatformType *under = ter_is_platform_group(R->hitgroup) ? ter_group_slot(R->hitgroup) : nullptr;
    const int under_slot = under ? (int)(under - CurTerr->platdata) : -1;
    bool give_up = R->hitkind == TER_HIT_NONE || fabsf((R->carrynorm.y - R->carrypos.y) - Q->radius) > 0.05f ||
                   R->hitnorm.y < TER_FLOOR_Y || !under;
    if (!give_up && momentum->y > 0.04f && under->curmtx &&
        momentum->y > (ter_trans(under->curmtx)->y + 0.04f) - ter_trans(&under->mtx)->y)
        give_up = true;
    if (give_up) {
        KaScratchRelease();
        TerI = Q;
        return passes;
    }
    if (R->hitnorm.y > TER_FLOOR_Y)
        CurTerr->platdata[under_slot].flags |= 2;

    const bool turning = ride && (ride->flags & TER_PLAT_ROTATING);
    Q->carrypos = kavec_s{R->carrypos.x, R->carrypos.y + Q->radius + (turning ? 0.0f : 0.0025f), R->carrypos.z};
    const kavec_s D = ter_sub(&Q->carrypos, &Q->pos);
    const float K = ter_sqrt(ter_dot(&D, &D));
    passes--;
    const kavec_s start = Q->pos;
    // Nothing to carry when the carried position is where the shape stands:
    // it stays on the platform without a move of no length.
    const bool still = !(K > 0.0f);
    const kavec_s d = still ? kavec_s{0.0f, 0.0f, 0.0f}
                            : kavec_s{ter_div(D.x, K), ter_div(D.y, K), ter_div(D.z, K)};
    for (;;) {
        bool free = still || TerrainPlatformMoveCheck(&Q->carrypos, &Q->carrynorm, under_slot, 1, 0);
        if (!still && ter_is_platform_group(Q->hitgroup) && CurTrackInfo)
            CurTrackInfo->platid = CurTerr->terr[Q->hitgroup].platid;
        bool blocked = !(free || ter_dot(&d, &Q->carrynorm) < -0.7f);
        if (!blocked) {
            TerrPoly = R->hitpoly;
            Q->pos = Q->carrypos;
            if (momentum->y < 0.0f) {
                FullDeflect(&ShadNorm, &Q->move, &Q->move);
                FullDeflect(&ShadNorm, momentum, momentum);
            }
            if (Q->owner)
                Q->owner[1] = 1;
            PlatformConnect(Q->owner, &Q->move, momentum, under_slot);
            break;
        }
        if (passes < 1)
            break;
        kavec_s moved = ter_sub(&Q->pos, &start);
        float t = ter_dot(&moved, &d);
        if (!(t < K))
            break;
        float q = -ter_dot(&Q->carrynorm, &d) + 0.001f;
        kavec_s e = {Q->carrynorm.x * q + d.x, Q->carrynorm.y * q + d.y, Q->carrynorm.z * q + d.z};
        float v = ter_dot(&d, &e);
        if (!(q > 0.0f && v > 0.0f))
            break;
        float k = ter_div(K - t, v);
        if (!(k < 0.8f))
            break;
        Q->carrypos = kavec_s{Q->pos.x + e.x * k, Q->pos.y + e.y * k, Q->pos.z + e.z * k};
        passes--;
    }
    KaScratchRelease();
    TerI = Q;
    return passes;
}

// Room for the copies of one platform pushed into a shape: the scan stack's
// candidates, which ScaleTerrainT2 always holds.
static_assert(TER_SCAN_LAST <= (int)(sizeof ScaleTerrainT2 / sizeof ScaleTerrainT2[0]), "T2 holds a scan's copies");

static bool ter_mtx_same(const kamtx_s *a, const kamtx_s *b, bool rotation)
{
    for (int k = rotation ? 0 : 12; k < 15; k++)
        if (a->m[k] != b->m[k])
            return false;
    return true;
}

int TerrainPlatformEmbedded(kavec_s *momentum)
{
    TerTempInfoType *Q = TerI;
    TerrainPlatformType *p = ter_group_slot(Q->hitgroup);
    if (!p || !p->curmtx)
        return 1;
    const int s = (int)(p - CurTerr->platdata);
    const bool turning = p->flags & TER_PLAT_ROTATING;
    if (ter_mtx_same(p->curmtx, &p->mtx, turning))
        return 1;
    const int saved_spheres = curSphereter;
    curSphereter = 0;
    ScaleTerrain = ScaleTerrainT2;
    TerTempInfoType *R = ter_inner_query();
    R->yscale = Q->yscale, R->yscale2 = Q->yscale2, R->invyscale = Q->invyscale, R->invyscale2 = Q->invyscale2;
    R->radius = Q->radius, R->invradius = Q->invradius, R->radius2 = Q->radius2, R->creature = Q->creature;
    R->pullback = Q->pullback, R->skin = Q->skin, R->owner = Q->owner, R->shape = Q->shape;
    R->stillthresh = Q->stillthresh;

    if (turning) {
        kavec4_s q = {Q->pos.x, Q->pos.y * Q->yscale, Q->pos.z, 1.0f};
        KaVec4MtxInvTransformVU0(&q, &q, &p->mtx);
        KaVec4MtxTransformVU0(&q, &q, p->curmtx);
        q.y *= Q->invyscale;
        R->move = kavec_s{(Q->pos.x - q.x) * 1.3f, (Q->pos.y - q.y) * 1.3f, (Q->pos.z - q.z) * 1.3f};
    } else {
        const kavec_s *now = ter_trans(p->curmtx), *was = ter_trans(&p->mtx);
        R->move = kavec_s{(was->x - now->x) * 1.3f, (was->y - now->y) * 1.3f * Q->invyscale, (was->z - now->z) * 1.3f};
    }
    R->pos = kavec_s{Q->pos.x - R->move.x * 0.91f, Q->pos.y - R->move.y * 0.91f, Q->pos.z - R->move.z * 0.91f};

    // The one platform, in the space where the shape is a sphere.
    const int gi = Q->hitgroup;
    const TerrainSituType *g = &CurTerr->terr[gi];
    ter_stack st;
    ter_stack_open(&st, R->scan);
    int copies = 0, dropped = 0;
    if (!ter_empty_run(g)) {
        for (const TerTriGroupType *h = ter_first(g); h->id >= 0; h = ter_next(h)) {
            tertype *q = ter_polys(h);
            for (int k = 0; k < h->count; k++, q++) {
                if (!ter_stack_room(&st)) {
                    dropped++;
                    continue;
                }
                if (R->yscale == 1.0f) {
                    ter_stack_push(&st, q);
                    continue;
                }
                if (turning) {
                    ter_turned tp;
                    ter_turn_poly(q, p->curmtx, &tp);
                    ter_stack_push(&st, ter_copy(q, tp.v, &tp.n1, &tp.n2, tp.tri, &g->pos, &copies));
                } else {
                    ter_stack_push(&st, ter_copy(q, q->pnts, &q->norm1, &q->norm2, !(q->norm2.y < 65535.0f), &g->pos,
                                                 &copies));
                }
            }
        }
    }
    ter_stack_group(&st, gi);
    ter_stack_close(&st);
    if (dropped)
        SDL_LogWarn(OM_LOG_GAME, "terrain: platform %d pushing into a shape has %d polygons more than the %d a query "
                                 "holds; they are not tested",
                    s, dropped, TER_SCAN_LAST);

    TerI = R;
    DerotateMovementVector();
    HitTerrain();
    TerrainImpactNorm();
    uint8_t scratch[2] = {0, 0};
    int result = 1;
    if (TerrainImpactPlatform(scratch) == 0) {
        TerI = Q;
        R->orgpos = R->pos;
        NewCast(&R->orgpos, 5.0f);
        bool snapped = false;
        if (R->orgpos.y < TER_NO_GROUND) {
            float gap = ((R->orgpos.y + Q->radius) - R->pos.y) + 0.0025f;
            float mm = R->move.x * R->move.x + R->move.z * R->move.z;
            if (gap >= -0.008f && (gap < 0.009f || mm > (gap - 0.0025f) * (gap - 0.0025f))) {
                R->pos.y += gap;
                snapped = true;
            }
        }
        bool free = TerrainPlatformMoveCheck(&R->pos, nullptr, s, 1, 1);
        Q->pos = R->pos;
        if (free && snapped && ter_is_platform_group(castnum)) {
            if (Q->owner)
                Q->owner[1] = 1;
            PlatformConnect(Q->owner, &Q->move, momentum, CurTerr->terr[castnum].platid);
        } else if (CurTrackInfo) {
            CurTrackInfo->tflags &= ~1;
        }
        result = 0;
    }
    KaScratchRelease();
    ScaleTerrain = ScaleTerrainT1;
    curSphereter = saved_spheres;
    TerI = Q;
    return result;
}

// ---------------------------------------------------------------- platform and track accessors

static TerrainPlatformType *ter_slot(long slot)
{
    return CurTerr && slot >= 0 && slot < TER_PLATS ? &CurTerr->platdata[slot] : nullptr;
}

int FindPlatInst(int id)
{
    if (id == -1 || !CurTerr)
        return -1;
    for (int s = 0; s < TER_PLATS; s++)
        if (CurTerr->platdata[s].curmtx && CurTerr->platdata[s].instance == id)
            return s;
    return -1;
}

void UpdatePlatinst(unsigned slot, kamtx_s *m)
{
    if (TerrainPlatformType *p = ter_slot(slot))
        p->curmtx = m;
}

void PlatInstRotate(int slot, int on)
{
    // A platform that could not be bound has slot -1: nothing to turn.
    if (TerrainPlatformType *p = ter_slot(slot))
        p->flags = (uint8_t)((p->flags & ~TER_PLAT_ROTATING) | (on & 1));
}

void PlatInstBounce(unsigned slot, float push, float spring, float damping)
{
    TerrainPlatformType *p = ter_slot(slot);
    if (!p)
        return;
    if (p->push == 0.0f)
        p->offset = p->speed = 0.0f;
    p->push = push;
    p->spring = spring;
    p->damping = damping;
}

int PlatInstGetHit(unsigned slot)
{
    const TerrainPlatformType *p = ter_slot(slot);
    return p && (p->flags & 2) ? 1 : 0;
}

int PlatImpactInfo(kavec_s *normal, int *surface, int *mask)
{
    int id = PlatImpactId;
    PlatImpactId = TER_NO_PLAT_IMPACT;
    if (id == TER_NO_PLAT_IMPACT)
        return TER_NO_PLAT_IMPACT;
    *normal = PlatImpactNorm;
    *surface = PlatImpactTer.surface;
    *mask = PlatImpactTer.mask;
    return id;
}

void TerrainPlatGetMtx(int slot, kamtx_s **previous, kamtx_s **current)
{
    if (TerrainPlatformType *p = ter_slot(slot)) {
        *previous = &p->mtx;
        *current = p->curmtx;
    }
}

int TerrainPlatId(void)
{
    return plathitid;
}

TerrainTrackInfoType *ScanTerrId(void *owner)
{
    if (!CurTerr)
        return nullptr;
    for (TerrainTrackInfoType &t : CurTerr->TrackInfo)
        if (t.ptrid == owner)
            return &t;
    return nullptr;
}

TerrainTrackInfoType *AllocTerrId(void)
{
    return ScanTerrId(nullptr);
}

void OffPlat(void) {}

// ---------------------------------------------------------------- moving-shape collision

TerrShapeType *TerrShape;
int32_t testlock;

#define TER_MOVE_PASSES 4
#define TER_MOVE_PULLBACK 0.01f
#define TER_MOVE_SKIN 1e-5f

static void ter_shape_frame(const TerrShapeType *rec, float *c, float *sn)
{
    int yaw = om_ee_s32(rec->yaw);
    *c = ter_cos(yaw);
    *sn = -ter_sin(yaw);
}

// Keeps the side step's offset within the shape's width along its heading
// and a fifth of it across, moving the position by what the clamp took off.
static void ter_shape_clamp(TerrShapeType *rec, kavec_s *pos)
{
    float c, sn;
    ter_shape_frame(rec, &c, &sn);
    const float w = rec->w;
    float along = rec->x * c + rec->z * sn;
    float across = rec->x * sn - rec->z * c;
    along = along < -w ? -w : along > w ? w : along;
    float aw = 0.2f * w;
    across = across < -aw ? -aw : across > aw ? aw : across;
    float nx = along * c + across * sn, nz = along * sn - across * c;
    pos->x -= nx - rec->x;
    pos->z -= nz - rec->z;
    rec->x = nx;
    rec->z = nz;
}

void NewTerrAxisFreedom(TerrShapeType *rec, kavec_s *pos)
{
    TerrShape = rec;
    TerrShapeAdjCnt = 2;
    ter_shape_clamp(rec, pos);
}

int TerrShapeSideStep(void)
{
    TerTempInfoType *t = TerI;
    TerrShapeType *rec = TerrShape;
    const int k = t->hitkind;
    const float ny = t->impactnorm.y;
    if (k == TER_HIT_NONE || !rec)
        return 1;
    bool pushback;
    if (k == TER_HIT_EDGE || k == TER_HIT_CORNER) {
        pushback = ny >= 0.5f;
    } else {
        if (ny > TER_FLOOR_Y || ny < -0.8f)
            return 1;
        pushback = false;
    }
    float c, sn;
    ter_shape_frame(rec, &c, &sn);
    const float w = rec->w;
    t->orgpos = t->pos;
    t->orgmove = t->move;
    t->move.y = 0.0f;
    if (pushback) {
        const kavec_s N = t->hitnorm;
        t->move.x = w * N.x * 0.15f;
        t->move.z = N.z * w * 0.15f;
        rec->x += N.x * w * 0.05f;
        rec->z += N.z * w * 0.05f;
    } else {
        float d = t->impactnorm.z * sn + t->impactnorm.x * c;
        if (d == 0.0f) {
            d = ter_div(rec->z * sn + rec->x * c, w);
            if (d == 0.0f)
                return 1;
        }
        float r = ter_sqrt(fabsf(d));
        r = d < 0.0f ? -r : r;
        t->move.x = r * c * w + rec->x;
        t->move.z = r * sn * w + rec->z;
    }
    kavec_s scratch = {0.0f, 0.0f, 0.0f};
    uint8_t state[2] = {0, 0};
    do {
        DerotateMovementVector();
        HitTerrain();
        TerrainImpactNorm();
        TerrainImpact(&scratch, &scratch, state);
        TerrShapeAdjCnt--;
    } while (TerrShapeAdjCnt > 0 && t->hitkind != TER_HIT_NONE);
    if (t->hitkind == TER_HIT_NONE)
        t->pos = kavec_s{t->pos.x + t->move.x, t->pos.y + t->move.y, t->pos.z + t->move.z};
    rec->x += t->orgpos.x - t->pos.x;
    rec->z += t->orgpos.z - t->pos.z;
    t->hitkind = TER_HIT_FACE;
    t->move = t->orgmove;
    ter_shape_clamp(rec, &t->pos);
    return 0;
}

// The query record of a move of the shape at p (its bottom point) by the
// momentum, for a sphere of radius R stretched in Y by s.
static void ter_move_query(const kavec_s *p, const kavec_s *momentum, uint8_t *owner, int creature, float still,
                           float R, float s)
{
    TerTempInfoType *t = TerI;
    t->orgpos = t->pos = kavec_s{p->x, p->y + s * R, p->z};
    t->orgmove = t->move = *momentum;
    t->creature = (int16_t)creature;
    t->shape = 0;
    t->stillthresh = still;
    t->owner = owner;
    t->radius = R;
    t->invradius = ter_div(1.0f, R);
    t->radius2 = R * R;
    t->yscale = s;
    t->yscale2 = s * s;
    t->invyscale = 1.0f / s;
    t->invyscale2 = t->invyscale * t->invyscale;
    t->pullback = TER_MOVE_PULLBACK;
    t->skin = TER_MOVE_SKIN;
    // Nothing is hit yet: the platform carry reads these before the first test.
    t->hitgroup = -1;
    t->hitpoly = nullptr;
    t->hitkind = TER_HIT_NONE;
}

static void ter_move_start(uint8_t *owner)
{
    plathitid = TerrPolyObj = -1;
    TerrPoly = nullptr;
    PlatCrush = terrhitflags = 0;
    CurTrackInfo = ScanTerrId(owner);
    if (!owner)
        CurTrackInfo = nullptr;
}

static bool ter_at_rest(const uint8_t *owner, const kavec_s *m, float still)
{
    return owner && owner[1] && fabs((double)m->x) < (double)still && fabs((double)m->y) < (double)still &&
           fabs((double)m->z) < (double)still && platinrange == 0;
}

static void ter_move_end(TerTempInfoType *outer)
{
    KaScratchRelease();
    TerI = outer;
    curSphereter = TerrShapeAdjCnt = curPickInst = 0;
}

void NewTerrainScaleY__retail(kavec_s *position, kavec_s *momentum, uint8_t *owner, int creature, float still,
                              float R, float s)
{
    if (!CurTerr)
        return;
    ter_move_start(owner);
    TerTempInfoType *outer = TerI;
    TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
    TerTempInfoType *t = TerI;
    ter_move_query(position, momentum, owner, creature, still, R, s);
    const bool console = ter_mode_read();
    ScanTerrain(1, 0);
    if (ter_at_rest(owner, momentum, still)) {
        ter_move_end(outer);
        return;
    }
    t->pos.y *= t->invyscale;
    t->move.y *= t->invyscale;
    uint8_t scratch[2];
    uint8_t *state = owner ? owner : scratch;
    state[0] = state[1] = 0;
    int count = PlatformChecks(TER_MOVE_PASSES, momentum);
    for (;;) {
        DerotateMovementVector();
        ter_hit_terrain(console);
        StorePlatImpact();
        bool impact = true;
        if (t->hitkind >= TER_HIT_START + TER_HIT_FACE && ter_is_platform_group(t->hitgroup)) {
            count--;
            impact = TerrainPlatformEmbedded(momentum) != 0;
        }
        if (impact) {
            TerrainImpactNorm();
            if (t->hitkind != TER_HIT_NONE) {
                ShadNorm = t->impactnorm;
                if (ShadNorm.y > TER_FLOOR_Y && ter_is_platform_group(t->hitgroup))
                    if (TerrainPlatformType *p = ter_group_slot(t->hitgroup))
                        p->flags |= 2;
            }
            count--;
            if (TerrShapeAdjCnt == 0 || TerrShapeSideStep() != 0)
                TerrainImpact(position, momentum, state);
        }
        if (!(t->hitkind != TER_HIT_NONE && count > 0 && ter_dot(&t->hitnorm, &t->hitnorm) <= 1.5f))
            break;
    }
    if (t->hitkind != TER_HIT_NONE)
        *position = kavec_s{t->pos.x, t->pos.y * s - s * R, t->pos.z};
    if (testlock) {
        position->x = t->orgpos.x;
        position->z = t->orgpos.z;
    }
    ter_move_end(outer);
}

void NewTerrain(kavec_s *position, kavec_s *momentum, uint8_t *owner, int creature, float still, float R)
{
    if (!CurTerr)
        return;
    ter_move_start(owner);
    TerTempInfoType *outer = TerI;
    TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
    TerTempInfoType *t = TerI;
    ter_move_query(position, momentum, owner, creature, still, R, 1.0f);
    t->pos = kavec_s{position->x, position->y + R, position->z};
    ScanTerrain(1, 0);
    if (ter_at_rest(owner, momentum, still)) {
        ter_move_end(outer);
        return;
    }
    uint8_t scratch[2];
    uint8_t *state = owner ? owner : scratch;
    state[0] = state[1] = 0;
    int count = TER_MOVE_PASSES;
    do {
        DerotateMovementVector();
        HitTerrain();
        StorePlatImpact();
        if (t->hitkind >= TER_HIT_START + TER_HIT_FACE && ter_is_platform_group(t->hitgroup) &&
            TerrainPlatformEmbedded(momentum) == 0)
            continue;
        TerrainImpactNorm();
        if (t->hitkind != TER_HIT_NONE)
            ShadNorm = t->impactnorm;
        TerrainImpact(position, momentum, state);
    } while (t->hitkind != TER_HIT_NONE && --count > 0);
    if (t->hitkind != TER_HIT_NONE)
        *position = kavec_s{t->pos.x, t->pos.y - R, t->pos.z};
    ter_move_end(outer);
}

int PlatformCrush(void)
{
    return PlatCrush;
}

void CubeImpact(const kamtx_s *M, const kamtx_s *P, const kavec_s *n, float h, kavec_s *out)
{
    static const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                        {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    float best = 10000.0f;
    kavec_s win = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 8; k++) {
        kavec4_s c = {corners[k][0], corners[k][1], corners[k][2], 0.0f}, a, b;
        KaVec4MtxTransformVU0(&a, &c, P);
        KaVec4MtxTransformVU0(&b, &c, M);
        kavec_s av = {a.x, a.y, a.z}, bv = {b.x, b.y, b.z};
        if (k == 0)
            win = bv;
        float bn = ter_dot(&bv, n);
        if (bn > ter_dot(&av, n) && bn < best) {
            best = bn;
            win = bv;
        }
    }
    const kavec_s *tr = ter_trans(M);
    *out = kavec_s{tr->x + win.x * h, tr->y + win.y * h, tr->z + win.z * h};
}

void FullReflect(const kavec_s *n, const kavec_s *v, kavec_s *out)
{
    float f = (-(v->z * n->z) - v->y * n->y) - v->x * n->x;
    *out = kavec_s{n->x * f * 2.0f + v->x, n->y * f * 2.0f + v->y, n->z * f * 2.0f + v->z};
}

// ---------------------------------------------------------------- scan handles

TerScanEntry TempScanStack[TER_HANDLE_ENTRIES];
int32_t TempStackPtr;
int32_t TerrPlatDis = -1;

// What the handle that starts at an entry was built from: a handle is read
// only in the frame of handles and on the terrain set it was built in, and
// its turned copies only while nothing has written over them since.
static struct {
    uint32_t frame;
    uint32_t writes;
    const TerrainSetType *set;
} ter_handle_meta[TER_HANDLE_ENTRIES];
static uint32_t ter_handle_frame = 1;

// Every handle built so far is refused from now on.
static void ter_handles_stale(void)
{
    ter_handle_frame++;
}

static void ter_handles_forget(void)
{
    ter_handles_stale();
    TempStackPtr = 0;
}

// The handle h as the stack knows it, or NULL when it is no handle of this
// frame and set.
static int ter_handle_index(const TerScanEntry *h)
{
    if (!h || h < TempScanStack || h >= TempScanStack + TempStackPtr)
        return -1;
    int i = (int)(h - TempScanStack);
    if (ter_handle_meta[i].frame != ter_handle_frame || ter_handle_meta[i].set != CurTerr)
        return -1;
    return i;
}

void NewScanInit(void)
{
    ter_handles_forget();
    TerrPlatDis = -1;
}

// The handle being written at TempStackPtr: candidates within its first 509
// entries and the stack's room for the closing header and null.
static void ter_handle_open(ter_stack *s)
{
    const int start = TempStackPtr;
    int last = TER_HANDLE_ENTRIES - 3 - start;
    ter_stack_open(s, &TempScanStack[start], last < TER_SCAN_LAST ? last : TER_SCAN_LAST);
}

static TerScanEntry *ter_handle_close(ter_stack *s, int end, uint32_t writes)
{
    TempScanStack[end].wall = nullptr;
    const int start = TempStackPtr;
    ter_handle_meta[start].frame = ter_handle_frame;
    ter_handle_meta[start].writes = writes;
    ter_handle_meta[start].set = CurTerr;
    TempStackPtr = end + 1;
    return s->base;
}

TerScanEntry *NewScanHandelFull(const kavec_s *pos, const kavec_s *move, int platforms, int mask, float radius)
{
    TerrainSetType *set = CurTerr;
    ScaleTerrain = ScaleTerrainT1;
    int copies = 0;
    if (TempStackPtr >= TER_HANDLE_LAST_START)
        return nullptr;
    platinrange = 0;
    ter_box b;
    float D;
    ter_swept_box(pos, move, radius, &b, &D);
    ter_stack s;
    ter_handle_open(&s);
    ter_scan_cells(&s, set, &b, mask, &copies, false);
    b = ter_widen(&b, 0.05f);
    if (platforms && set->cells[TER_PLATLIST].count > 0)
        ter_scan_platforms(&s, set, &b, D, 1.0f, mask, &copies, false, TER_TURN_UNSCALED);
    ter_stack_close(&s);
    int end = TempStackPtr + s.hdr + 1;
    if (WallSplCount < TER_WALL_POINTS) {
        const ter_box wb = ter_wall_box(&b);
        ter_walk_walls(&wb, [&end](const kavec_s *a) {
            if (end < TER_HANDLE_ENTRIES - 1)
                TempScanStack[end++].wall = a;
        });
    }
    return ter_handle_close(&s, end, ter_t1_writes);
}

static bool ter_is_t1_copy(const tertype *q)
{
    return q >= ScaleTerrainT1 && q < ScaleTerrainT1 + sizeof ScaleTerrainT1 / sizeof ScaleTerrainT1[0];
}

// A parent's run of a rotating platform whose copies were written over: the
// group gathered again from its polygons, turned by the matrix in force.
static void ter_handle_regather(ter_stack *s, const TerrainSituType *g, const TerrainPlatformType *slot,
                                const ter_box *rb, int mask, int *copies)
{
    ScaleTerrain = ScaleTerrainT1;
    ter_gather_turned(s, g, slot, rb, mask, copies, false, false, true);
}

// The groups of handle runs from e to its closing header that meet the swept
// box b (reach D): each run's candidates that meet the box. Returns the
// entry after the closing header of the source.
static const TerScanEntry *ter_handle_filter(ter_stack *s, const TerScanEntry *e, const ter_box *b, float D,
                                             float invy, int mask, bool stale, int skip_slot, int *copies)
{
    for (; e->h.count > 0; e += 1 + e->h.count) {
        const int gi = e->h.group, n = e->h.count;
        const TerrainSituType *g = &CurTerr->terr[gi];
        const TerrainPlatformType *slot = nullptr;
        if (g->type == 1 && ter_platform_slot(g, &slot) && slot->curmtx) {
            if (slot - CurTerr->platdata == skip_slot)
                continue;
            ter_box sb = *b;
            ter_stretch(&sb, slot, true);
            const ter_box rb = ter_relative(&sb, &g->pos);
            // A run of turned copies of a platform that has stopped turning
            // since holds no polygons of the level: its own are gathered.
            const bool copied = ter_is_t1_copy(e[1].poly);
            if (copied && !(slot->flags & TER_PLAT_ROTATING)) {
                if (!ter_box_meets(g->minx, g->miny, g->minz, g->maxx, g->maxy, g->maxz, &rb) || ter_empty_run(g))
                    continue;
                ter_scan_group(s, g, &rb, mask, copies, true, false);
            } else if (slot->flags & TER_PLAT_ROTATING) {
                kavec_s c = {(b->lx + b->hx) / 2.0f - g->pos.x, (b->ly + b->hy) / 2.0f - g->pos.y,
                             (b->lz + b->hz) / 2.0f - g->pos.z};
                c.y *= invy;
                if (!(ter_dot(&c, &c) < g->radius2 + D))
                    continue;
                if (stale) {
                    ter_handle_regather(s, g, slot, &rb, mask, copies);
                } else {
                    for (int k = 1; k <= n; k++) {
                        tertype *q = e[k].poly;
                        if (!ter_stack_room(s) || !ter_mask_ok(q, mask))
                            continue;
                        ter_turned t;
                        for (int v = 0; v < 4; v++)
                            t.v[v] = q->pnts[v];
                        if (q->norm2.y >= TER_TRIANGLE_Y)
                            t.v[3] = t.v[2];
                        if (ter_turned_meets(&t, &rb))
                            ter_stack_push(s, q);
                    }
                }
            } else {
                if (!ter_box_meets(g->minx, g->miny, g->minz, g->maxx, g->maxy, g->maxz, &rb))
                    continue;
                for (int k = 1; k <= n; k++) {
                    tertype *q = e[k].poly;
                    if (ter_scan_poly(q, &rb) && ter_stack_room(s) && ter_mask_ok(q, mask))
                        ter_stack_push(s, q);
                }
            }
        } else {
            if (!ter_box_meets(g->minx, g->miny, g->minz, g->maxx, g->maxy, g->maxz, b))
                continue;
            const ter_box rb = ter_relative(b, &g->pos);
            for (int k = 1; k <= n; k++) {
                tertype *q = e[k].poly;
                if (ter_scan_poly(q, &rb) && ter_stack_room(s) && ter_mask_ok(q, mask))
                    ter_stack_push(s, q);
            }
        }
        ter_stack_group(s, gi);
    }
    return e + 1;
}

TerScanEntry *NewScanHandelSubset(const TerScanEntry *parent, const kavec_s *pos, const kavec_s *move, int mask,
                                  float radius)
{
    int pi = ter_handle_index(parent);
    if (pi < 0 || TempStackPtr >= TER_HANDLE_LAST_START)
        return nullptr;
    const bool stale = ter_handle_meta[pi].writes != ter_t1_writes;
    ter_box b;
    float D;
    ter_swept_box(pos, move, radius, &b, &D);
    ter_stack s;
    ter_handle_open(&s);
    int copies = 0;
    const TerScanEntry *w = ter_handle_filter(&s, parent, &b, D, 1.0f, mask, stale, -1, &copies);
    ter_stack_close(&s);
    int end = TempStackPtr + s.hdr + 1;
    const ter_box wb = ter_wall_box(&b);
    for (; w->wall; w++)
        if (ter_wall_meets(&w->wall[0], &w->wall[1], &wb) && end < TER_HANDLE_ENTRIES - 1)
            TempScanStack[end++].wall = w->wall;
    // Copies written again here are the subset's own; the parent's stay stale.
    return ter_handle_close(&s, end, stale ? ter_t1_writes : ter_handle_meta[pi].writes);
}

TerScanEntry *NewScanHandel(const kavec_s *pos, const kavec_s *move, int platforms, TerScanEntry *parent,
                            float radius)
{
    if (!CurTerr)
        return nullptr;
    TerrPlatDis = -1;
    if (!parent)
        return NewScanHandelFull(pos, move, platforms, 0, radius);
    return NewScanHandelSubset(parent, pos, move, 0, radius);
}

void NewRaySetDisablePalt(int slot)
{
    TerrPlatDis = slot;
}

void ScanTerrainHandel(int mask, const TerScanEntry *handle)
{
    if (!handle)
        return;
    TerTempInfoType *t = TerI;
    t->scanstate = 0;
    platinrange = 0;
    t->scanmark = -1;
    ter_stack s;
    ter_stack_open(&s, t->scan);
    t->platscan = t->scan;
    const int hi = CurTerr ? ter_handle_index(handle) : -1;
    WallSplCount = 0;
    if (hi >= 0) {
        ter_box b;
        float D;
        ter_swept_box(&t->pos, &t->move, t->radius, &b, &D);
        const bool stale = ter_handle_meta[hi].writes != ter_t1_writes;
        int copies = 0;
        // A stale handle's turned platforms are gathered again for this query
        // alone; the handle stays stale.
        const TerScanEntry *w = ter_handle_filter(&s, handle, &b, D, t->invyscale, mask, stale, TerrPlatDis, &copies);
        const ter_box wb = ter_wall_box(&b);
        for (; w->wall; w++) {
            if (ter_wall_meets(&w->wall[0], &w->wall[1], &wb) && WallSplCount < TER_WALL_POINTS) {
                WallSplList[WallSplCount++] = w->wall[0];
                WallSplList[WallSplCount++] = w->wall[1];
            }
        }
    } else {
        // A handle of an earlier frame of handles or of another terrain set
        // names entries that now hold something else: it is not read.
        SDL_LogWarn(OM_LOG_GAME, "terrain: a scan handle of an earlier frame of handles is not read");
    }
    ter_stack_close(&s);
    TerrPlatDis = -1;
}

// ---------------------------------------------------------------- ray casts

#define TER_RAY_PULLBACK 0.01f
#define TER_RAY_SKIN 1e-5f

void ScanTerrainPlatform(int gi, int mask)
{
    TerTempInfoType *t = TerI;
    ScaleTerrain = ScaleTerrainT1;
    int copies = 0;
    t->scanstate = 0;
    platinrange = 0;
    t->scanmark = -1;
    t->platscan = t->scan;
    ter_stack s;
    ter_stack_open(&s, t->scan);
    ter_box b;
    float D;
    ter_swept_box(&t->pos, &t->move, t->radius, &b, &D);
    // This scan's reach adds the radius to the box's squared diagonal.
    D = (t->radius + 0.02f) + (D - 0.02f);
    b = ter_widen(&b, 0.05f);
    if (CurTerr && gi >= 0 && gi < TER_GROUPS) {
        ter_scan_platform(&s, gi, &b, D, t->invyscale, mask, &copies, t->yscale != 1.0f, TER_TURN_ALL);
        ter_stack_group(&s, gi);
    }
    ter_stack_close(&s);
}

enum ter_ray_scan { TER_RAY_TERRAIN, TER_RAY_HANDLE, TER_RAY_PLATFORM };

// One ray cast: a swept sphere of radius R from start along the ray, the ray
// shortened to the hit.
static int ter_ray(const kavec_s *start, kavec_s *ray, float R, float pullback, float skin, ter_ray_scan scan,
                   int platforms, int mask, const TerScanEntry *handle, int group)
{
    plathitid = TerrPolyObj = -1;
    TerrPoly = nullptr;
    TerTempInfoType *outer = TerI;
    TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
    TerTempInfoType *t = TerI;
    t->pos = t->orgpos = *start;
    t->move = t->orgmove = *ray;
    t->creature = -1;
    t->shape = 1;
    t->owner = nullptr;
    t->radius = R;
    t->invradius = ter_div(1.0f, R);
    t->radius2 = R * R;
    t->yscale = t->yscale2 = t->invyscale = t->invyscale2 = 1.0f;
    t->pullback = pullback;
    t->skin = skin;
    t->hitgroup = -1;
    t->hitpoly = nullptr;
    switch (scan) {
    case TER_RAY_TERRAIN:
        ScanTerrain(platforms, mask);
        break;
    case TER_RAY_HANDLE:
        ScanTerrainHandel(mask, handle);
        break;
    case TER_RAY_PLATFORM:
        ScanTerrainPlatform(group, mask);
        break;
    }
    DerotateMovementVector();
    HitTerrain();
    const int k = t->hitkind;
    if (ter_kind_valid(k)) {
        ter_record_poly();
        if (k >= TER_HIT_START) {
            *ray = kavec_s{0.0f, 0.0f, 0.0f};
        } else {
            float f = t->hitfrac - t->pullback;
            t->hitfrac = f > 0.0f ? f : 0.0f;
            *ray = kavec_s{t->move.x * t->hitfrac, t->move.y * t->hitfrac, t->move.z * t->hitfrac};
        }
        TerrainImpactNorm();
        ShadNorm = t->hitnorm;
    }
    KaScratchRelease();
    TerI = outer;
    return k;
}

int NewRayCast(const kavec_s *start, kavec_s *ray, float R)
{
    return CurTerr ? ter_ray(start, ray, R, TER_RAY_PULLBACK, TER_RAY_SKIN, TER_RAY_TERRAIN, 0, 0, nullptr, -1) : 0;
}

int NewRayCastMask(const kavec_s *start, kavec_s *ray, float R, int mask)
{
    return CurTerr ? ter_ray(start, ray, R, TER_RAY_PULLBACK, TER_RAY_SKIN, TER_RAY_TERRAIN, 0, mask, nullptr, -1)
                   : 0;
}

int NewRayCastSet(const kavec_s *start, kavec_s *ray, float R, float pullback, float skin, int platforms)
{
    return CurTerr ? ter_ray(start, ray, R, pullback, skin, TER_RAY_TERRAIN, platforms, 0, nullptr, -1) : 0;
}

int NewRayCastSetMask(const kavec_s *start, kavec_s *ray, float R, float pullback, float skin, int platforms,
                      int mask)
{
    return CurTerr ? ter_ray(start, ray, R, pullback, skin, TER_RAY_TERRAIN, platforms, mask, nullptr, -1) : 0;
}

int NewRayCastSetHandel(const kavec_s *start, kavec_s *ray, float R, float pullback, float skin,
                        const TerScanEntry *handle)
{
    if (!handle || !CurTerr)
        return 0;
    return ter_ray(start, ray, R, pullback, skin, TER_RAY_HANDLE, 0, 0, handle, -1);
}

int NewRayCastPlatForm(const kavec_s *start, kavec_s *ray, float R, float pullback, int slot)
{
    if (!CurTerr)
        return 0;
    int gi = slot >= 0 && slot < TER_PLATS ? CurTerr->platdata[slot].group : -1;
    return ter_ray(start, ray, R, pullback, 0.0f, TER_RAY_PLATFORM, 0, 0, nullptr, gi);
}

void RayImpact(kavec_s *out)
{
    TerTempInfoType *t = TerI;
    const int k = t->hitkind;
    if (!ter_kind_valid(k))
        return;
    ter_record_poly();
    if (k >= TER_HIT_START) {
        *out = kavec_s{0.0f, 0.0f, 0.0f};
        return;
    }
    float f = t->hitfrac - t->pullback;
    t->hitfrac = f > 0.0f ? f : 0.0f;
    *out = kavec_s{t->move.x * t->hitfrac, t->move.y * t->hitfrac, t->move.z * t->hitfrac};
}

int TerrainTrackBack(const kavec_s *p, const kavec_s *d, kavec_s *out, float R, float b)
{
    if (!CurTerr || TerrPolyObj == -1 || !TerrPoly)
        return 0;
    TerTempInfoType *outer = TerI;
    TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
    TerTempInfoType *t = TerI;
    t->yscale = t->yscale2 = t->invyscale = t->invyscale2 = 1.0f;
    t->radius = R;
    t->invradius = ter_div(1.0f, R);
    t->radius2 = R * R;
    t->pos = kavec_s{p->x + d->x * (R + 0.5f), p->y + d->y * (R + 0.5f), p->z + d->z * (R + 0.5f)};
    t->move = kavec_s{-d->x * (R + 0.8f), -d->y * (R + 0.8f), -d->z * (R + 0.8f)};
    t->creature = -1;
    t->owner = nullptr;
    t->shape = 1;
    t->skin = TER_RAY_SKIN; // as the other queries
    t->hitgroup = -1;
    t->hitpoly = nullptr;
    DerotateMovementVector();
    HitTerrPoly(TerrPoly, TerrPolyObj);
    const int k = t->hitkind;
    if (k >= 1 && k <= 4) {
        float f = t->hitfrac - b;
        t->hitfrac = f > 0.0f ? f : 0.0f;
        *out = kavec_s{t->pos.x + t->move.x * t->hitfrac, t->pos.y + t->move.y * t->hitfrac,
                       t->pos.z + t->move.z * t->hitfrac};
    } else if (k == 0 || (k >= 17 && k <= 20)) {
        *out = t->pos;
    }
    KaScratchRelease();
    TerI = outer;
    return k;
}
