// A level's visibility file: zones on the ground plane and the stretches of
// camera splines from which each zone is seen, turned at load into one mask
// of scene instances per spline knot (stored only where it changes). Each
// frame the camera's knot picks a mask and the instances' visibility flags
// follow it, so the scene drawing skips what cannot be seen from there.
#include "game/visidat.h"

#include <string.h>

#include "game/visi.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "kamath/kaplnvu0.h"
#include "kamath/kavec.h"
#include "port/data/om_heap.h"
#include "port/host/om_log.h"
#include "port/host/sdl3/om_sdl3.h"

// Loading turns each zone into a bit mask of the instances inside it, then ORs those masks,
// through the file's links, into one row per spline knot and stores only the rows that change. The
// record and its tables come out of the caller's loading buffer by way of claim, while working
// arrays are scratch allocations freed before visiLoadData returns. At run time visiSetSplineKnot
// looks up the stored mask and remembers the last spline and knot to skip repeated work, and
// visiReset clears that memory.
#define VISIDAT_SRC ".\\visidat.c"

namespace {

// The host twin of the record: the fields after the table pointer.
struct visi_host {
    kagscn_s *sc;
    uint64_t ***vspline;
    // Words in one mask, 64 instances to a word.
    int32_t words;
    // The spline and knot last applied; -1 means none yet.
    int32_t spline;
    int32_t knot;
    int32_t pad;
};
static_assert(sizeof(visi_host) == 32, "the record's host twin is 32 bytes");

visi_host *host_of(visidata_s *vd) { return (visi_host *)(void *)vd; }

// The alignment must be a power of two: 13 aligned to 8 gives 20 & ~7 = 16, and an alignment of 1
// changes nothing.
uintptr_t align_up(uintptr_t p, uintptr_t a) { return (p + a - 1) & ~(a - 1); }

// Filled by a raw copy of the file's 16-byte records, so the order and size of the fields must not
// change. The knots first to last are inclusive; spline is a scene index, or in a named file an
// index into the names until the load resolves it.
struct link_s {
    int32_t spline, zone, first, last;
};

// One load: the file, its reading position and the loading buffer's end.
struct reader_s {
    const char *path;
    const uint8_t *file;
    uint64_t size, at;
    // One past the last usable byte of the loading buffer, as an address; claim compares against
    // it.
    uintptr_t end;
};

[[noreturn]] void past_file(const reader_s *r, const char *what, uint64_t need)
{
    KaErrorProlog(VISIDAT_SRC, __LINE__)("visibility data <%s>: %s of 0x%llx bytes at 0x%llx outside the file",
                                         r->path, what, (unsigned long long)need, (unsigned long long)r->at);
    __builtin_unreachable();
}

const uint8_t *take(reader_s *r, uint64_t bytes, const char *what)
{
    // Testing the position first keeps the subtraction from wrapping, and comparing with what
    // remains avoids an overflowing at + bytes.
    if (r->at > r->size || bytes > r->size - r->at)
        past_file(r, what, bytes);
    const uint8_t *p = r->file + r->at;
    r->at += bytes;
    return p;
}

int32_t s32(reader_s *r, const char *what)
{
    // Copied bytewise because the reading position need not be a multiple of 4.
    int32_t v;
    memcpy(&v, take(r, 4, what), 4);
    return v;
}

[[noreturn]] void no_alloc(uint64_t bytes)
{
    KaErrorProlog(VISIDAT_SRC, __LINE__)("unable to alloc %d bytes", bytes > INT32_MAX ? -1 : (int)bytes);
    __builtin_unreachable();
}

// Room of the loading buffer at *B for bytes more: a stored table or mask
// past its end is fatal, never written.
uint8_t *claim(reader_s *r, void **B, uint64_t bytes, uintptr_t align)
{
    uintptr_t at = align_up((uintptr_t)*B, align);
    if (at > r->end || bytes > r->end - at)
        KaErrorProlog(VISIDAT_SRC, __LINE__)(
            "visibility data <%s>: 0x%llx bytes do not fit the loading buffer", r->path, (unsigned long long)bytes);
    *B = (void *)(at + bytes);
    return (uint8_t *)at;
}

void *scratch(uint64_t bytes)
{
    // The allocator takes an int, so a larger size would be cut short by the cast. A request for
    // zero bytes asks for 8, so an empty array still has a valid pointer to free.
    if (bytes > INT32_MAX)
        no_alloc(bytes);
    void *p = KaMemAllocFn((int)(bytes ? bytes : 8), VISIDAT_SRC, 120);
    if (!p)
        no_alloc(bytes);
    return p;
}

// The odd crossing test of the zone's outline (x and z) against P: edges
// from the last point to the first, then each to the next.
bool inside(const float *pts, int32_t n, const kavec_s *p)
{
    if (n <= 0)
        return false;
    // The plane is z = p->z and y plays no part. For a square from 0 to 10, the point (5, 5) has
    // only the edge at x = 10 to its right, one crossing, so it is inside; (-5, 5) has two and is
    // outside.
    const kaplane_s plane = {0.0f, 0.0f, 1.0f, -p->z};
    unsigned crossings = 0;
    kavec_s from = {pts[3 * (n - 1)], pts[3 * (n - 1) + 1], pts[3 * (n - 1) + 2]};
    for (int32_t k = 0; k < n; k++) {
        kavec_s to = {pts[3 * k], pts[3 * k + 1], pts[3 * k + 2]}, hit;
        if (KaPlnLineVU0(&plane, &from, &to, &hit) && hit.x >= p->x)
            crossings++;
        from = to;
    }
    return crossings & 1;
}

void zone_mask(const kagscn_s *scene, const float *pts, int32_t n, uint64_t *mask, int32_t W)
{
    memset(mask, 0, (size_t)W * 8);
    for (int32_t i = 0; i < scene->numinstances; i++) {
        const kainstance_s *inst = &scene->instances[i];
        // An instance skipped here gets no bit in any zone, so every mask that is applied hides
        // it.
        if (!scene->gobjs || inst->gobj < 0 || inst->gobj >= scene->numgobjs || !scene->gobjs[inst->gobj])
            continue;
        const kagobj_s *group = scene->gobjs[inst->gobj];
        for (int32_t k = 0; k < group[0].count; k++) {
            kavec_s c;
            KaVecMtxTransform(&c, &group[k].bbox_centre, &inst->mtx);
            if (inside(pts, n, &c)) {
                // Instance 70 is bit 6 of word 1. One object centre inside is enough, so the rest
                // of the group is not tested.
                mask[i / 64] |= 1ull << (i % 64);
                break;
            }
        }
    }
}

void skip_link(const char *path, int32_t i, const char *why)
{
    SDL_LogWarn(OM_LOG_LOAD, "visibility data <%s>: link %d skipped: %s", path, (int)i, why);
}

} // namespace

struct visidata_s *visiLoadData(const char *name, struct kagscn_s *scene, void **cursor)
{
    // Up to the file load, failures return null with the cursor unmoved; from here on, malformed
    // data or lack of room is a fatal error.
    if (!scene || !cursor || !*cursor)
        return nullptr;
    int size = KaFileSize(name);
    if (size <= 0)
        return nullptr;
    uint8_t *file = (uint8_t *)KaFileLoad(name);
    if (!file)
        return nullptr;
    size_t room = 0;
    if (!om_load_buffer_room(*cursor, &room))
        KaErrorProlog(VISIDAT_SRC, __LINE__)("visibility data <%s>: the cursor is not inside a loading buffer", name);
    reader_s r = {name, file, (uint64_t)size, 0, (uintptr_t)*cursor + room};

    // The cursor advances by the console's 20 bytes, while the fields are written through the
    // wider host twin, which is also what the caller receives.
    uint8_t *start = claim(&r, cursor, 20, 1);
    visi_host *vd = (visi_host *)om_heap_twin(start, 20, sizeof(visi_host), 8);
    vd->sc = scene;
    vd->spline = -1;
    vd->knot = -1;
    int32_t nsplines = scene->numsplines > 0 && scene->splines ? scene->numsplines : 0;
    if (nsplines > 0) {
        uint8_t *table = claim(&r, cursor, (uint64_t)nsplines * 4, 1);
        vd->vspline = (uint64_t ***)om_heap_twin(table, (size_t)nsplines * 4, (size_t)nsplines * 8, 8);
    }

    int32_t first = s32(&r, "the zone count");
    // A negative first word marks a file whose links name their splines by text; the real zone
    // count follows it.
    bool named = first < 0;
    int32_t Z = named ? s32(&r, "the zone count") : first;
    if (Z < 0)
        past_file(&r, "zones", (uint64_t)(uint32_t)Z);
    int32_t ninst = scene->numinstances > 0 && scene->instances ? scene->numinstances : 0;
    // Rounds up: 130 instances give 193 / 64 = 3 words. The 64-bit sum cannot overflow near the
    // largest count.
    int32_t W = (int32_t)(((int64_t)ninst + 63) / 64);
    vd->words = W;
    // Z x W words: each zone takes at least its 4-byte count from the file,
    // and the product is checked before it is allocated.
    if ((uint64_t)Z > r.size / 4)
        past_file(&r, "zones", (uint64_t)Z * 4);
    uint64_t *zones = (uint64_t *)scratch((uint64_t)Z * (uint64_t)W * 8);
    for (int32_t z = 0; z < Z; z++) {
        int32_t w = s32(&r, "a zone's point count");
        int32_t n = w > 0 ? w : 0;
        const uint8_t *pts = take(&r, (uint64_t)n * 12, "a zone's points");
        // The points are copied out because their place in the file need not be aligned for
        // floats.
        float *copy = (float *)scratch((uint64_t)n * 12);
        memcpy(copy, pts, (size_t)n * 12);
        zone_mask(scene, copy, n, zones + (size_t)z * (size_t)W, W);
        KaMemFreeFn(copy, VISIDAT_SRC, 130);
    }

    int32_t L = s32(&r, "the link count");
    // Dividing what is left by the record size bounds L before anything is allocated from it.
    if (L < 0 || (uint64_t)L > (r.size - r.at) / 16)
        past_file(&r, "links", (uint64_t)(uint32_t)L * 16);
    link_s *links = (link_s *)scratch((uint64_t)L * sizeof(link_s));
    memcpy(links, take(&r, (uint64_t)L * 16, "links"), (size_t)L * 16);
    bool *use = (bool *)scratch((uint64_t)L);
    // A bad link costs only itself. The zone later indexes the zone masks and first indexes the
    // rows, so both must be in range; a negative last needs no test, since first > last drops the
    // link below.
    for (int32_t i = 0; i < L; i++) {
        use[i] = true;
        if (links[i].zone < 0 || links[i].zone >= Z) {
            skip_link(name, i, "its zone is not in the file");
            use[i] = false;
        } else if (links[i].first < 0) {
            skip_link(name, i, "its first knot is negative");
            use[i] = false;
        }
    }
    if (named) {
        uint32_t N;
        memcpy(&N, take(&r, 4, "the name count"), 4);
        // Every name takes at least its terminating zero byte, so there cannot be more names than
        // bytes left.
        if (N > r.size - r.at)
            past_file(&r, "names", N);
        const char **names = (const char **)scratch((uint64_t)(N ? N : 1) * sizeof(char *));
        for (uint32_t k = 0; k < N; k++) {
            const uint8_t *p = r.file + r.at;
            const void *nul = r.at < r.size ? memchr(p, 0, (size_t)(r.size - r.at)) : nullptr;
            if (!nul)
                past_file(&r, "a name", r.size - r.at + 1);
            // Names point into the file's own memory, so the file must stay loaded until they have
            // been matched.
            names[k] = (const char *)p;
            r.at += (uint64_t)((const uint8_t *)nul - p) + 1;
        }
        for (int32_t i = 0; i < L; i++) {
            if (!use[i])
                continue;
            if (links[i].spline < 0 || (uint32_t)links[i].spline >= N) {
                skip_link(name, i, "its name is not in the file");
                use[i] = false;
                continue;
            }
            const char *want = names[links[i].spline];
            int32_t found = -1;
            for (int32_t j = 0; j < nsplines && found < 0; j++)
                if (scene->splines[j].name && strcmp(scene->splines[j].name, want) == 0)
                    found = j;
            // A name the scene lacks does not drop its link: the zone is attached to knots 0 to 1
            // of spline 0 instead.
            if (found < 0) {
                links[i].spline = 0;
                links[i].first = 0;
                links[i].last = 1;
            } else {
                links[i].spline = found;
            }
        }
        KaMemFreeFn(names, VISIDAT_SRC, 140);
    }

    uint64_t *rows = nullptr;
    uint64_t rows_cap = 0;
    for (int32_t j = 0; j < nsplines; j++) {
        bool named_here = false;
        for (int32_t i = 0; i < L && !named_here; i++)
            named_here = use[i] && links[i].spline == j;
        if (!named_here)
            continue;
        int32_t knots = scene->splines[j].len > 0 ? scene->splines[j].len : 0;
        if (knots == 0)
            continue; // no knot to stand on: the camera never picks it
        // One row more than there are knots, because last may be clamped to knots itself. No knot
        // reads that extra row: with 5 knots a link 7 to 9 becomes 5 to 5 and has no effect.
        uint64_t words = ((uint64_t)knots + 1) * (uint64_t)W;
        if (words > rows_cap) {
            if (rows)
                KaMemFreeFn(rows, VISIDAT_SRC, 150);
            rows = (uint64_t *)scratch(words * 8);
            rows_cap = words;
        }
        // The buffer is reused from spline to spline, so the previous one's bits must be cleared.
        memset(rows, 0, (size_t)words * 8);
        for (int32_t i = 0; i < L; i++) {
            if (!use[i] || links[i].spline != j)
                continue;
            link_s *k = &links[i];
            if (k->first > knots)
                k->first = knots;
            if (k->last > knots)
                k->last = knots;
            if (k->first > k->last || ninst == 0)
                continue;
            const uint64_t *zm = zones + (size_t)k->zone * (size_t)W;
            // ORing lets overlapping links add their zones together.
            for (int32_t row = k->first; row <= k->last; row++)
                for (int32_t w = 0; w < W; w++)
                    rows[(size_t)row * (size_t)W + (size_t)w] |= zm[w];
        }
        uint8_t *table = claim(&r, cursor, (uint64_t)knots * 4, 1);
        uint64_t **knot_table = (uint64_t **)om_heap_twin(table, (size_t)knots * 4, (size_t)knots * 8, 8);
        vd->vspline[j] = knot_table;
        claim(&r, cursor, 0, 8);
        for (int32_t k = 0; k < knots; k++) {
            const uint64_t *row = rows + (size_t)k * (size_t)W;
            // Knot 0 has no row before it and is stored only if it is not empty. With 5 knots and
            // one link over 1 to 3, knot 1 stores the zone's mask and knot 4 an empty one, while
            // 0, 2 and 3 store nothing.
            bool differs = k == 0 ? false : memcmp(row, row - W, (size_t)W * 8) != 0;
            if (k == 0)
                for (int32_t w = 0; w < W && !differs; w++)
                    differs = row[w] != 0;
            if (!differs)
                continue;
            uint64_t *mask = (uint64_t *)claim(&r, cursor, (uint64_t)W * 8, 8);
            memcpy(mask, row, (size_t)W * 8);
            knot_table[k] = mask;
        }
    }
    if (rows)
        KaMemFreeFn(rows, VISIDAT_SRC, 160);
    KaMemFreeFn(use, VISIDAT_SRC, 161);
    KaMemFreeFn(links, VISIDAT_SRC, 162);
    KaMemFreeFn(zones, VISIDAT_SRC, 163);
    KaMemFreeFn(file, VISIDAT_SRC, 164);
    // Leaves the cursor on a 16-byte boundary for whatever is loaded next.
    claim(&r, cursor, 0, 16);
    KaDebugMsgProlog(VISIDAT_SRC, 170)("Generated Visi-Data, used %d bytes", (int)((uint8_t *)*cursor - start));
    return (visidata_s *)(void *)vd;
}

void visiSetSplineKnot(struct visidata_s *data, int s, int k)
{
    if (!data)
        return;
    visi_host *vd = host_of(data);
    // With a negative s the knot is irrelevant.
    if (s == vd->spline && (s < 0 || k == vd->knot))
        return;
    kagscn_s *scene = vd->sc;
    // A request that fails these tests is not remembered and leaves the flags as the last mask set
    // them. A spline that no link names has no table and ends here too.
    if (s < 0 || !scene || s >= scene->numsplines || k < 0 || !vd->vspline || !vd->vspline[s] ||
        k >= scene->splines[s].len)
        return;
    vd->spline = s;
    vd->knot = k;
    uint64_t **table = vd->vspline[s];
    // An empty entry means the same mask as the knot before, so the search walks back to the last
    // change: in a table with masks at 1 and 4, knot 3 uses the one at 1.
    int at = k;
    while (at >= 0 && !table[at])
        at--;
    // No mask at or before this knot: the flags stay as they are, though the knot is already
    // remembered.
    if (at < 0)
        return;
    const uint64_t *mask = table[at];
    // Masks were sized from the instance count at load, so that count must not grow while this
    // data is in use.
    for (int32_t i = 0; i < scene->numinstances; i++) {
        if (mask[i / 64] >> (i % 64) & 1)
            scene->instances[i].flags.bits |= KAINST_VISIBLE;
        else
            scene->instances[i].flags.bits &= ~(uint32_t)KAINST_VISIBLE;
    }
}

void visiReset(struct visidata_s *data)
{
    if (!data)
        return;
    // Only the memory is cleared; the instances' flags do not change until the next
    // visiSetSplineKnot.
    host_of(data)->spline = -1;
    host_of(data)->knot = -1;
}
