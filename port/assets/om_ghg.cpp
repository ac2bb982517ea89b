// port/assets/om_ghg: see om_ghg.h.
//
// Every stored offset, count and index is checked against the file's data
// (the header's size field) before it is followed; a damaged file stops with
// an engine error naming it. The file must also fit the load buffer it is
// read into, with the model's console records behind it: a file larger than
// that room is refused before a byte is parsed, never read past.
#include "port/assets/om_ghg.h"

#include <string.h>

#include <initializer_list>

#include "ka3d/kagobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "ka3d/katexanm.h"
#include "kaps2/ps2txtr.h"
#include "kaps2/ps2video.h"
#include "port/assets/om_assets_x.h"
#include "port/host/om_services.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_gpu.h"
#include "port/render/om_skin.h"
#include "port/render/om_vif.h"

// The loader's errors carry the model unit's name.
static const char OM_GHG_SRC[] = "ka3d\\kahgobj";
// fatal(...) takes the source name and line and yields the function called with the format, so the
// macro has no parameters of its own. __LINE__ expands at the point of use, and an error carries
// the line of the check that raised it.
#define OM_GHG_FATAL om_assets_services.fatal(OM_GHG_SRC, __LINE__)

// Unordered: releasing an arena moves the last entry into its slot, so an index into the list does
// not survive a release.
om_ghg_arena_s **om_ghgs;
uint32_t om_nghgs, om_ghgcap;

// Byte offsets into the header (H_) and into the file's records. The fields are mostly 4 bytes
// wide, but H_NJOINT, H_NJOINTIX and H_NLAYER are read as single bytes.
enum : uint32_t {
    // Header fields.
    H_SIZE = 0x00, H_VERSION = 0x04, H_NTEX = 0x08, H_TEX = 0x0C, H_NMTL = 0x10, H_MTL = 0x14,
    H_NJOINT = 0x18, H_JOINTS = 0x1C, H_T = 0x20, H_INVWT = 0x24, H_NJOINTIX = 0x28, H_JOINTIX = 0x2C,
    H_STRINGS = 0x30, H_NSTRINGS = 0x34, H_NPOIIX = 0x38, H_POIIX = 0x3C, H_NPOI = 0x40, H_POIS = 0x44,
    H_NLAYER = 0x48, H_LAYERS = 0x4C, H_SHADOW = 0x50, H_BOUNDS = 0x54, H_COLLIDE = 0x80, H_SCALE = 0x84,
    H_NTEXANIM = 0x88, H_TEXANIMS = 0x8C,
    // Inside records.
    SHADOW_MARKER = 15, TEXANIM_COUNT = 12,
    GEOM_NEXT = 0, GEOM_MTL = 4, GEOM_PACKET = 8, GEOM_SKIN = 12,
    // Eleven 4-byte floats from H_BOUNDS, 0x54, take 44 bytes and end at 0x80, where H_COLLIDE
    // begins.
    BOUNDS_FLOATS = 11,
};

// One load in progress.
typedef struct ghg_s {
    const char *name;
    uint8_t *file;
    // Starts as the length read, so that the header itself can be checked, and is then narrowed to
    // the header's size. ghg_region measures against this field, so no offset may be followed
    // before it is set.
    uint64_t size; // the header's size of the file data
    om_ghg_arena_s *arena;
    // Its counts of textures, materials and joints are the limits later parts check their indices
    // against, so the parts have to be built in the order om_ghg_parse calls them.
    KAHGOBJ_s *model;
    om_xctx x;
} ghg_s;

// ------------------------------------------------------------ conversion context

// The converters leave every pointer field holding its stored value (a file
// offset or a table number); the loader resolves each itself.
static void *ghg_ptr_in(om_xctx *, uint32_t value, const om_xdesc *, const char *)
{
    // A stored 0x1234 becomes the pointer value 0x1234. Such a field must not be dereferenced
    // until the loader has replaced it.
    return (void *)(uintptr_t)value;
}

// A signed field is sign-extended to 64 bits: 0xFFFFFFFF comes out as -1 when signed and as
// 4294967295 when not.
static uint64_t ghg_addr_in(om_xctx *, uint32_t value, int is_signed, const char *)
{
    return is_signed ? (uint64_t)(int64_t)(int32_t)value : (uint64_t)value;
}

// Undoes ghg_ptr_in: takes the stored 32-bit value back out of a converted pointer field. It has
// to run before the field is cleared or resolved.
static uint32_t ghg_raw(const void *field)
{
    return (uint32_t)(uintptr_t)field;
}

// ------------------------------------------------------------ checks

[[noreturn]] static void ghg_outside(const ghg_s *g, uint64_t bytes, uint64_t offset)
{
    OM_GHG_FATAL("\"%s\": 0x%zx bytes at 0x%x outside the file", g->name, (size_t)bytes, (unsigned)offset);
}

// bytes at offset, wholly inside the file.
static uint8_t *ghg_region(const ghg_s *g, uint64_t offset, uint64_t bytes)
{
    // Compared by subtraction, since offset + bytes could wrap. With a size of 100, 8 bytes at 96
    // fail because only 4 are left, while 0 bytes at 100 pass, which lets empty tables sit at the
    // very end.
    if (offset > g->size || bytes > g->size - offset)
        ghg_outside(g, bytes, offset);
    return g->file + offset;
}

// A coarse limit that refuses negative counts and keeps count times record size far from 64-bit
// overflow. The exact check is the ghg_region call over the table that follows.
static uint64_t ghg_count(const ghg_s *g, int64_t count)
{
    if (count < 0 || (uint64_t)count > g->size)
        OM_GHG_FATAL("\"%s\": a count of %lld in a %llu byte file", g->name, (long long)count,
                     (unsigned long long)g->size);
    return (uint64_t)count;
}

// Copied out byte by byte, because a stored offset need not be 4-aligned.
static uint32_t ghg_u32(const ghg_s *g, uint64_t offset)
{
    uint32_t v;
    memcpy(&v, ghg_region(g, offset, 4), 4);
    return v;
}

static uint8_t ghg_u8(const ghg_s *g, uint64_t offset)
{
    return *ghg_region(g, offset, 1);
}

// A name at a stored offset (0: none); it must end inside the file, since
// the game reads it as a string.
static char *ghg_name(const ghg_s *g, uint32_t offset)
{
    if (offset == 0)
        return nullptr;
    uint8_t *p = ghg_region(g, offset, 1);
    // The search stops at the end of the file's data. If no zero is found, the error reports one
    // byte more than what is left, which is the least the string would have needed.
    if (!memchr(p, 0, g->size - offset))
        ghg_outside(g, g->size - offset + 1, offset);
    return (char *)p;
}

// Rounds up to a multiple of a, which must be a power of two: 0x1009 to 16 gives 0x1010, and
// 0x1010 stays as it is.
static uintptr_t ghg_align(uintptr_t p, uintptr_t a)
{
    return (p + a - 1) & ~(a - 1);
}

// ------------------------------------------------------------ the arena

[[noreturn]] static void ghg_no_memory(const char *name)
{
    OM_GHG_FATAL("out of memory for \"%s\"", name);
}

// A zeroed run of size bytes in the model's arena.
static void *ghg_new(ghg_s *g, uint64_t size, size_t align)
{
    // Hands out memory from the newest block only; what is left in an older block is not used
    // again. Nothing is freed singly, the blocks go together in ghg_free_arena.
    om_ghg_arena_s *a = g->arena;
    om_ghg_block_s *b = a->blocks;
    if (b) {
        uintptr_t data = (uintptr_t)(b + 1);
        uintptr_t at = ghg_align(data + b->used, align);
        // The first test keeps the subtraction in the second from wrapping when the alignment step
        // alone passes the end. With used at 20, an alignment of 8 and a size of 16, the run
        // starts at 24 and used becomes 40.
        if (at - data <= b->cap && b->cap - (at - data) >= size) {
            b->used = at + size - data;
            return (void *)at;
        }
    }
    // An array larger than a block gets a block of its own size.
    uint64_t cap = size > (uint64_t)OM_GHG_BLOCK ? size : (uint64_t)OM_GHG_BLOCK;
    if (cap > SIZE_MAX - sizeof *b)
        ghg_no_memory(g->name);
    // The zero fill is what makes each run zeroed, since no part of a block is handed out twice.
    // Callers count on it for next pointers and for table entries not yet set.
    b = (om_ghg_block_s *)SDL_calloc(1, sizeof *b + (size_t)cap);
    if (!b)
        ghg_no_memory(g->name);
    b->next = a->blocks;
    b->cap = (size_t)cap;
    b->used = (size_t)size;
    a->blocks = b;
    return b + 1;
}

// sizeof is widened before the multiplication, so a large n is not cut to 32 bits on the way.
#define GHG_NEW(g, T, n) ((T *)ghg_new((g), (uint64_t)sizeof(T) * (n), alignof(T)))

// Records the model's readers take by their fields, where the file put them
// at any offset: copied to an aligned place of the model's own when they are
// not aligned already.
static void *ghg_aligned(ghg_s *g, uint8_t *at, uint64_t n, size_t align)
{
    // Null and empty runs come back as they are. An aligned address is used in place, so the
    // result may point into the load buffer or into the arena, and neither is freed by the caller.
    if (!at || n == 0 || ((uintptr_t)at & (align - 1)) == 0)
        return at;
    void *copy = ghg_new(g, n, align);
    memcpy(copy, at, (size_t)n);
    return copy;
}

// Records a mesh or skin with the job kind that frees it, so that ghg_free_arena can hand it over.
// The list starts at 64 entries and doubles when full.
static void ghg_item(ghg_s *g, void *object, uint32_t kind)
{
    om_ghg_arena_s *a = g->arena;
    if (a->nitems == a->capitems) {
        uint32_t n = a->capitems ? a->capitems * 2 : (uint32_t)OM_GHG_FIRST_ITEMS;
        om_ghg_item_s *items = (om_ghg_item_s *)SDL_realloc(a->items, (size_t)n * sizeof *items);
        if (!items)
            OM_GHG_FATAL("out of memory for the meshes of \"%s\"", g->name);
        a->items = items;
        a->capitems = n;
    }
    a->items[a->nitems++] = {object, kind};
}

// ------------------------------------------------------------ release

// What a model holds outside its arena: its animations on the animated set,
// its materials on the material list, its texture slots.
static void ghg_let_go(KAHGOBJ_s *m)
{
    // Users go before what they use: the animations point at the materials, and the materials hold
    // texture numbers. The counts and arrays walked here must still be intact, so this runs before
    // ghg_clear and before the arena's blocks are given away. A null entry is a material that was
    // not linked.
    KaTexAnimRemoveList(m->texanims);
    for (int32_t i = 0; i < m->nummtls; i++)
        if (m->mtls[i])
            KaMtlDestroy(m->mtls[i]);
    for (int32_t i = 0; i < m->numtids; i++)
        KaTexDestroy(m->tids[i]);
}

// The meshes, skins and blocks go to the main thread, which frees them once
// no packet in flight can name them.
static void ghg_free_arena(om_ghg_arena_s *a)
{
    for (uint32_t i = 0; i < a->nitems; i++)
        om_gpu_queue(a->items[i].kind, a->items[i].object);
    for (om_ghg_block_s *b = a->blocks; b;) {
        // Read before the block is queued, because the block may be freed at any time after that.
        om_ghg_block_s *next = b->next;
        om_gpu_queue(OM_JOB_FREE_HOST, b);
        b = next;
    }
    SDL_free(a->items);
    for (uint32_t i = 0; i < om_nghgs; i++)
        if (om_ghgs[i] == a) {
            // The last arena fills the gap. When a is itself the last, it is copied onto itself
            // and then cleared by the next line.
            om_ghgs[i] = om_ghgs[--om_nghgs];
            om_ghgs[om_nghgs] = nullptr;
            break;
        }
    SDL_free(a);
}

static void ghg_clear(KAHGOBJ_s *m)
{
    // With the counts at zero a second ghg_let_go on the same record finds nothing to release,
    // although the array pointers still hold their old values.
    m->texanims = nullptr;
    m->numtids = 0;
    m->nummtls = 0;
    m->numtexanims = 0;
    m->numlayers = 0;
}

// Goes from the side heap to its arena by a linear search. The model record lives on that side and
// is both read and cleared here, so the side's memory has to be intact until this returns.
void om_ghg_side_free(om_heap_side_s *side)
{
    for (uint32_t i = 0; i < om_nghgs; i++)
        if (om_ghgs[i]->side == side) {
            om_ghg_arena_s *a = om_ghgs[i];
            ghg_let_go(a->model);
            ghg_clear(a->model);
            ghg_free_arena(a);
            return;
        }
}

void KaHGobjDestroy(KAHGOBJ_s *model)
{
    if (!model)
        return;
    // Only models built by om_ghg_parse carry the arena mark; any other kind is passed to its own
    // release.
    if (model->loadtype != KAHGOBJ_LOAD_ARENA) {
        KaHGobjDestroyDynamic(model);
        return;
    }
    ghg_let_go(model);
    om_ghg_arena_s *a = nullptr;
    for (uint32_t i = 0; i < om_nghgs && !a; i++)
        if (om_ghgs[i]->model == model)
            a = om_ghgs[i];
    // Reached when the model was already released: its arena is off the list and its counts are
    // zero, so the ghg_let_go above had nothing to do.
    if (!a)
        return;
    // The model record stays on its side heap until the range is reused;
    // the arena is off the list by then, so that finds nothing to release.
    ghg_free_arena(a);
    // Touches only the model record, which is on the side heap and not in the blocks just handed
    // over.
    ghg_clear(model);
}

uint32_t om_ghg_count(void)
{
    return om_nghgs;
}

// ------------------------------------------------------------ objects

[[noreturn]] static void ghg_decode_failed(const ghg_s *g)
{
    // The reason is taken from SDL's error text, so a caller has to leave one there first, as the
    // SDL_OutOfMemory calls below do.
    OM_GHG_FATAL("\"%s\": %s", g->name, SDL_GetError());
}

static void ghg_geom_packets(ghg_s *g, kageom_s *ge, uint32_t packet, uint32_t skin)
{
    // A stored offset of 0 means the geometry has no packet of this kind. The file gives no packet
    // length, so only the start is checked here and the decoder gets the bytes left in the file as
    // its limit.
    if (packet) {
        ghg_region(g, packet, 0);
        om_mesh *mesh = (om_mesh *)SDL_calloc(1, sizeof *mesh);
        if (!mesh) {
            SDL_OutOfMemory();
            ghg_decode_failed(g);
        }
        if (!om_vif_decode(mesh, g->file + packet, (size_t)(g->size - packet))) {
            om_vif_free(mesh);
            SDL_free(mesh);
            ghg_decode_failed(g);
        }
        // Filed with the arena before the upload is queued, so that the mesh has an owner by the
        // time the other thread can see it.
        ghg_item(g, mesh, OM_JOB_FREE_MESH);
        om_gpu_queue(OM_JOB_UPLOAD_MESH, mesh);
        // Holds the decoded om_mesh and not the console packet, so readers of this field have to
        // take it as an om_mesh.
        ge->dmastream = mesh;
    }
    if (skin) {
        ghg_region(g, skin, 0);
        om_skin_mesh *sk = (om_skin_mesh *)SDL_calloc(1, sizeof *sk);
        if (!sk) {
            SDL_OutOfMemory();
            ghg_decode_failed(g);
        }
        // The joint test needs numjoints, which ghg_joints sets before any layer is read. Joints
        // count from 0, so with 20 joints 19 is the highest allowed. SDL_SetError returns false,
        // which sends a bad joint down the same path as a failed decode.
        bool ok = om_vif_skin(sk, g->file + skin, (size_t)(g->size - skin));
        // A skin without vertices names no joint.
        if (ok && sk->vertex_count > 0 && sk->highest_joint >= g->model->numjoints)
            ok = SDL_SetError("skin joint %u of %u", (unsigned)sk->highest_joint, (unsigned)g->model->numjoints);
        if (!ok) {
            om_vif_skin_free(sk);
            SDL_free(sk);
            ghg_decode_failed(g);
        }
        ghg_item(g, sk, OM_JOB_FREE_SKIN);
        om_gpu_queue(OM_JOB_UPLOAD_SKIN, sk);
        // As with the mesh, the field's console type is kept but what it points at is an
        // om_skin_mesh.
        ge->skindma = (struct SkinDmaTag *)sk;
    }
}

static kageom_s *ghg_geoms(ghg_s *g, uint32_t at)
{
    kageom_s *first = nullptr, *prev = nullptr;
    // A chain of separate 16-byte records cannot be longer than the file divided by 16, so going
    // past that means the links loop. For a file of 1600 bytes the limit is 100.
    const uint64_t limit = g->size / OM_GHG_GEOM;
    for (uint64_t index = 0; at; index++) {
        const uint8_t *p = ghg_region(g, at, OM_GHG_GEOM);
        int32_t mtl;
        uint32_t next, packet, skin;
        memcpy(&next, p + GEOM_NEXT, 4);
        memcpy(&mtl, p + GEOM_MTL, 4);
        memcpy(&packet, p + GEOM_PACKET, 4);
        memcpy(&skin, p + GEOM_SKIN, 4);
        // The stored material is an index from 0 into the table ghg_materials built, so the
        // materials have to be loaded first.
        if (mtl < 0 || mtl >= g->model->nummtls || index > limit)
            OM_GHG_FATAL("\"%s\": geom at 0x%x of material %d", g->name, at, mtl);
        kageom_s *ge = GHG_NEW(g, kageom_s, 1);
        ge->mtl = g->model->mtls[mtl];
        ghg_geom_packets(g, ge, packet, skin);
        // Appended at the tail, which keeps the file's order.
        if (prev)
            prev->next = ge;
        else
            first = ge;
        prev = ge;
        at = next;
    }
    return first;
}

// Converts one chain of objects, each with its own chain of geometries, and returns its head, or
// null for offset 0.
static kagobj_s *om_ghg_gobjs(ghg_s *g, uint32_t at)
{
    kagobj_s *first = nullptr, *prev = nullptr;
    const uint64_t limit = g->size / OM_GHG_GOBJ;
    for (uint64_t index = 0; at; index++) {
        if (index > limit)
            OM_GHG_FATAL("\"%s\": gobj chain loops at 0x%x", g->name, at);
        // The converter reads a full 108-byte console record but the file holds only the first 92.
        // The zeroed tail makes the remaining 16 bytes read as zero and not as whatever follows in
        // the file.
        uint8_t rec[OM_GHG_GOBJ_FULL] = {};
        memcpy(rec, ghg_region(g, at, OM_GHG_GOBJ), OM_GHG_GOBJ);
        kagobj_s *o = GHG_NEW(g, kagobj_s, 1);
        om_x_kagobj_s(o, rec, &g->x);
        // Both offsets are saved before the fields are cleared. The clearing matters because the
        // fields still hold file offsets, which would pass for pointers.
        uint32_t geom = ghg_raw(o->geom), next = ghg_raw(o->next_gobj);
        o->geom = nullptr;
        o->next_gobj = nullptr;
        o->sysnext = o->syslast = nullptr;
        // Models have no face-on part: a stored offset there is ignored,
        // never kept as a pointer.
        o->faceon_geom = nullptr;
        o->geom = ghg_geoms(g, geom);
        if (prev)
            prev->next_gobj = o;
        else
            first = o;
        prev = o;
        at = next;
    }
    return first;
}

// Builds a table with one object chain per joint from a table of 4-byte offsets: joint 3's chain
// offset is at at + 12. An offset of 0 leaves that joint without objects, and a model without
// joints gets no table.
static kagobj_s **om_ghg_joint_gobjs(ghg_s *g, uint32_t at)
{
    uint64_t n = ghg_count(g, g->model->numjoints);
    if (n == 0)
        return nullptr;
    kagobj_s **table = GHG_NEW(g, kagobj_s *, n);
    for (uint64_t i = 0; i < n; i++) {
        uint32_t chain = ghg_u32(g, (uint64_t)at + 4 * i);
        table[i] = chain ? om_ghg_gobjs(g, chain) : nullptr;
    }
    return table;
}

// ------------------------------------------------------------ the parts

static void ghg_textures(ghg_s *g, const uint8_t *h)
{
    uint32_t table;
    int32_t count;
    memcpy(&table, h + H_TEX, 4);
    memcpy(&count, h + H_NTEX, 4);
    // Without a table the count is ignored and the model has no textures.
    if (table == 0)
        return;
    KAHGOBJ_s *m = g->model;
    uint64_t n = ghg_count(g, count);
    m->tids = n ? GHG_NEW(g, int16_t, n) : nullptr;
    // The number of textures that materials and texture animations may refer to; both check
    // against it.
    m->numtids = (int32_t)n;
    for (uint64_t i = 0; i < n; i++) {
        uint32_t at = ghg_u32(g, (uint64_t)table + 4 * i);
        // Besides checking the least record size, this guarantees that at is inside the file, so
        // g->size - at below cannot wrap.
        ghg_region(g, at, OM_GHG_TEXTURE);
        // The record's levels may not run past the file.
        m->tids[i] = (int16_t)om_ps2tx_native(g->file + at, (size_t)(g->size - at));
    }
}

static void ghg_materials(ghg_s *g, const uint8_t *h)
{
    uint32_t table;
    int32_t count;
    memcpy(&table, h + H_MTL, 4);
    memcpy(&count, h + H_NMTL, 4);
    if (table == 0)
        return;
    KAHGOBJ_s *m = g->model;
    uint64_t n = ghg_count(g, count);
    m->mtls = n ? GHG_NEW(g, kamtl_s *, n) : nullptr;
    // Set before the loop while the entries are still null, which is why ghg_let_go tests each
    // one.
    m->nummtls = (int32_t)n;
    for (uint64_t i = 0; i < n; i++) {
        uint32_t at = ghg_u32(g, (uint64_t)table + 4 * i);
        const uint8_t *src = ghg_region(g, at, OM_GHG_MTL);
        kamtl_s *mtl = GHG_NEW(g, kamtl_s, 1);
        om_x_kamtl_s(mtl, src, &g->x);
        // Stored offsets of the console's own: none names a host record.
        mtl->next = nullptr;
        mtl->callback = nullptr;
        // The file numbers textures from 1 here, with 0 for none: a stored 3 becomes tids[2], the
        // number the texture got on loading.
        if (mtl->tid != 0) {
            if (mtl->tid < 1 || mtl->tid > m->numtids)
                OM_GHG_FATAL("\"%s\": material %d of texture %d", g->name, (int)i, (int)mtl->tid);
            mtl->tid = m->tids[mtl->tid - 1];
        }
        // The linking and the first update run between the two vertical blank calls. A way out
        // added in between would have to call KaEnableVBlank too.
        KaDisableVBlank();
        KaMtlAdd(mtl);
        // The read event is optional. When it is set and returns nonzero, KaMtlUpdate is skipped
        // for this material.
        if (!KaMtlReadEvent || KaMtlReadEvent(mtl, mtl->tid) == 0)
            KaMtlUpdate(mtl);
        KaEnableVBlank();
        // Listed only once it is on the material list, so that a release
        // never unlinks a material that was not linked.
        m->mtls[i] = mtl;
    }
}

static void ghg_joints(ghg_s *g, const uint8_t *h)
{
    KAHGOBJ_s *m = g->model;
    uint32_t joints, t, invwt, ixs;
    memcpy(&joints, h + H_JOINTS, 4);
    memcpy(&t, h + H_T, 4);
    memcpy(&invwt, h + H_INVWT, 4);
    memcpy(&ixs, h + H_JOINTIX, 4);
    // A single byte, so at most 255 joints. It has to be in the model before ghg_layers, which
    // sizes the joint tables and checks skins by it.
    uint32_t n = h[H_NJOINT];
    m->numjoints = (uint8_t)n;
    // Both matrix arrays are used where they lie in the load buffer, 64 bytes for each joint, so
    // they are valid only as long as the file stays there.
    m->T = (kamtx_s *)(void *)ghg_region(g, t, (uint64_t)OM_GHG_MATRIX * n);
    m->INV_WT = (kamtx_s *)(void *)ghg_region(g, invwt, (uint64_t)OM_GHG_MATRIX * n);
    // A region of zero bytes still gives an address, so an empty array is turned into null by
    // hand.
    if (n == 0)
        m->T = m->INV_WT = nullptr;
    m->numjointixs = h[H_NJOINTIX];
    m->joint_ixs = ghg_region(g, ixs, m->numjointixs);
    if (m->numjointixs == 0)
        m->joint_ixs = nullptr;
    const uint8_t *src = ghg_region(g, joints, (uint64_t)OM_GHG_JOINT * n);
    // Joints cannot be used in place like the matrices: each holds a name as a 32-bit offset,
    // which becomes a host pointer in the converted record.
    m->joints = n ? GHG_NEW(g, KAJOINTDATA_s, n) : nullptr;
    for (uint32_t i = 0; i < n; i++) {
        KAJOINTDATA_s *j = &m->joints[i];
        om_x_KAJOINTDATA_s(j, src + (size_t)OM_GHG_JOINT * i, &g->x);
        j->name = ghg_name(g, ghg_raw(j->name));
    }
}

static void ghg_pois(ghg_s *g, const uint8_t *h)
{
    KAHGOBJ_s *m = g->model;
    uint32_t nix, ixs, npoi, pois;
    memcpy(&nix, h + H_NPOIIX, 4);
    memcpy(&ixs, h + H_POIIX, 4);
    memcpy(&npoi, h + H_NPOI, 4);
    memcpy(&pois, h + H_POIS, 4);
    // Only the low byte of each count is kept.
    if (nix != 0) {
        m->numpoiixs = (uint8_t)nix;
        m->poi_ixs = ghg_region(g, ixs, m->numpoiixs);
        // A stored count of 0x100 passes the test for nonzero but leaves a low byte of 0, so the
        // pointer is dropped again.
        if (m->numpoiixs == 0)
            m->poi_ixs = nullptr;
    }
    if (npoi != 0) {
        // Cut to a byte before the region is measured, so that the checked size, the array and the
        // stored count agree.
        uint32_t n = (uint8_t)npoi;
        m->numpois = (uint8_t)n;
        const uint8_t *src = ghg_region(g, pois, (uint64_t)OM_GHG_POI * n);
        m->pois = n ? GHG_NEW(g, KAPOINTOFINTEREST_s, n) : nullptr;
        for (uint32_t i = 0; i < n; i++) {
            KAPOINTOFINTEREST_s *p = &m->pois[i];
            om_x_KAPOINTOFINTEREST_s(p, src + (size_t)OM_GHG_POI * i, &g->x);
            p->name = ghg_name(g, ghg_raw(p->name));
        }
    }
}

static void ghg_layers(ghg_s *g, const uint8_t *h)
{
    KAHGOBJ_s *m = g->model;
    uint32_t at;
    memcpy(&at, h + H_LAYERS, 4);
    uint32_t n = h[H_NLAYER];
    const uint8_t *src = ghg_region(g, at, (uint64_t)OM_GHG_LAYER * n);
    m->layers = n ? GHG_NEW(g, KALAYERDATA_s, n) : nullptr;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t f[5];
        // Five 4-byte words: the name, the joint table of objects, the skin object chain, and the
        // same two again for blending. An offset of 0 in any of the last four means the layer
        // lacks that part.
        memcpy(f, src + (size_t)OM_GHG_LAYER * i, sizeof f);
        KALAYERDATA_s *l = &m->layers[i];
        l->name = ghg_name(g, f[0]);
        l->gobjs = f[1] ? om_ghg_joint_gobjs(g, f[1]) : nullptr;
        l->skin_gobj = f[2] ? om_ghg_gobjs(g, f[2]) : nullptr;
        l->blend_gobjs = f[3] ? om_ghg_joint_gobjs(g, f[3]) : nullptr;
        l->blend_skin_gobj = f[4] ? om_ghg_gobjs(g, f[4]) : nullptr;
        // Counted as each layer is whole, so a release walks only built layers.
        m->numlayers = (uint8_t)(i + 1);
    }
}

static void ghg_collision(ghg_s *g, const uint8_t *h)
{
    uint32_t at;
    memcpy(&at, h + H_COLLIDE, 4);
    if (at == 0)
        return;
    kahcollide_s *c = GHG_NEW(g, kahcollide_s, 1);
    om_x_kahcollide_s(c, ghg_region(g, at, OM_GHG_COLLIDE), &g->x);
    uint64_t n = ghg_count(g, c->count);
    // Saved first, because the field is about to be replaced by the host array.
    uint32_t entries = ghg_raw(c->entries);
    const uint8_t *src = ghg_region(g, entries, (uint64_t)OM_GHG_COLLISION * n);
    c->entries = n ? GHG_NEW(g, KACOLLISIONHDR_s, n) : nullptr;
    for (uint64_t i = 0; i < n; i++) {
        KACOLLISIONHDR_s *e = &c->entries[i];
        om_x_KACOLLISIONHDR_s(e, src + OM_GHG_COLLISION * i, &g->x);
        // A sphere is read whole, field by field, by the collision test.
        uint8_t *at = ghg_region(g, ghg_raw(e->data), e->kind == KACOLLISION_SPHERE ? (uint64_t)OM_GHG_SPHERE : 0);
        // Shapes other than spheres are left where they are in the file, with only their start
        // checked. A sphere moves to the arena if its 20 bytes are not aligned for the host type.
        e->data = e->kind == KACOLLISION_SPHERE ? ghg_aligned(g, at, OM_GHG_SPHERE, alignof(KACOLLISIONSPHERE_s)) : at;
    }
    // Attached last, so the model never points at a half-converted table.
    g->model->collide = c;
}

static void ghg_shadows(ghg_s *g, const uint8_t *h)
{
    uint32_t at;
    memcpy(&at, h + H_SHADOW, 4);
    if (at == 0)
        return;
    uint64_t n = 0;
    // The file stores no count, so the list is walked to the record whose last byte is 0xFF.
    // ghg_u8 checks each step, which stops a list without a marker at the end of the file. The
    // marker is counted in: two shapes and their marker give n = 3.
    while (ghg_u8(g, (uint64_t)at + OM_GHG_SHADOW * n + SHADOW_MARKER) != OM_GHG_SHADOW_END)
        n++;
    n++;
    KASHADOWDATA_s *s = GHG_NEW(g, KASHADOWDATA_s, n);
    for (uint64_t k = 0; k < n; k++) {
        KASHADOWDATA_s *d = &s[k];
        om_x_KASHADOWDATA_s(d, ghg_region(g, (uint64_t)at + OM_GHG_SHADOW * k, OM_GHG_SHADOW), &g->x);
        uint32_t ell = ghg_raw(d->ellipsoids), cyl = ghg_raw(d->cylinders), meshes = ghg_raw(d->shadow_meshes);
        // Cleared for the marker as well, since it stays in the host array as the terminator and
        // must not carry raw offsets as pointers.
        d->ellipsoids = nullptr;
        d->cylinders = nullptr;
        d->shadow_meshes = nullptr;
        if (k + 1 == n)
            break; // the marker record: its offsets are not followed
        if (d->nellipsoids) {
            uint64_t bytes = (uint64_t)OM_GHG_ELLIPSOID * d->nellipsoids;
            d->ellipsoids = (KAELLIPSOID_s *)ghg_aligned(g, ghg_region(g, ell, bytes), bytes, alignof(KAELLIPSOID_s));
        }
        if (d->ncylinders) {
            uint64_t bytes = (uint64_t)OM_GHG_CYLINDER * d->ncylinders;
            d->cylinders = (KACYLINDER_s *)ghg_aligned(g, ghg_region(g, cyl, bytes), bytes, alignof(KACYLINDER_s));
        }
        if (d->nshadow_meshes) {
            const uint8_t *src = ghg_region(g, meshes, (uint64_t)OM_GHG_SHADOWMESH * d->nshadow_meshes);
            // A console record is 8 bytes, two 32-bit offsets. The host record holds two pointers,
            // so the array is rebuilt, while the vertices themselves stay in the file.
            KASHADOWMESH_s *sm = GHG_NEW(g, KASHADOWMESH_s, d->nshadow_meshes);
            for (uint32_t i = 0; i < d->nshadow_meshes; i++) {
                om_x_KASHADOWMESH_s(&sm[i], src + (size_t)OM_GHG_SHADOWMESH * i, &g->x);
                sm[i].normals = ghg_region(g, ghg_raw(sm[i].normals), OM_GHG_SHADOWVTX);
                sm[i].verts = ghg_region(g, ghg_raw(sm[i].verts), OM_GHG_SHADOWVTX);
            }
            d->shadow_meshes = sm;
        }
    }
    g->model->shadow = s;
}

// Returns the console address after the last environment.
static uintptr_t ghg_texanims(ghg_s *g, const uint8_t *h, om_heap_side_s *side, uintptr_t place)
{
    KAHGOBJ_s *m = g->model;
    int32_t count;
    uint32_t at;
    memcpy(&count, h + H_NTEXANIM, 4);
    memcpy(&at, h + H_TEXANIMS, 4);
    if (count == 0)
        return place;
    uint64_t n = ghg_count(g, count);
    const uint8_t *recs = ghg_region(g, at, (uint64_t)OM_GHG_TEXANIM * n);
    katexanim_s *anims = GHG_NEW(g, katexanim_s, n);
    for (uint64_t i = 0; i < n; i++) {
        const uint8_t *src = recs + OM_GHG_TEXANIM * i;
        katexanim_s *a = &anims[i];
        om_x_katexanim_s(a, src, &g->x);
        int16_t ntids;
        // Read straight from the console record as a signed 16-bit value; ghg_count refuses a
        // negative one before it sizes the entry table.
        memcpy(&ntids, src + TEXANIM_COUNT, 2);
        uint8_t *entries = ghg_region(g, ghg_raw(a->tids), 2 * ghg_count(g, ntids));
        a->succ = a->prev = nullptr;
        // This pointer field stores a material number and not an offset, so 0 is the first
        // material and not a missing one.
        int32_t mtl = (int32_t)ghg_raw(a->mtl);
        if (mtl < 0 || mtl >= m->nummtls)
            OM_GHG_FATAL("\"%s\": texanim %d of material %d", g->name, (int)i, mtl);
        // Entries count from 0, unlike the texture number of a material. Each is overwritten in
        // the load buffer with the loaded texture's number, so the file's bytes are no longer the
        // original ones after this.
        for (int16_t j = 0; j < ntids; j++) {
            int16_t e;
            memcpy(&e, entries + 2 * j, 2);
            if (e < 0 || e >= m->numtids)
                OM_GHG_FATAL("\"%s\": texanim %d of texture %d", g->name, (int)i, (int)e);
            memcpy(entries + 2 * j, &m->tids[e], 2);
        }
        a->tids = (int16_t *)(void *)entries;
        a->mtl = m->mtls[mtl];
        a->scriptname = ghg_name(g, ghg_raw(a->scriptname));
        a->ntaname = ghg_name(g, ghg_raw(a->ntaname));
        // The record is the arena's, not the engine heap's.
        a->flag = 0;
        // An animation without a script name gets no program, and the environment is created with
        // null.
        struct katexanimprog_s *prog = a->scriptname ? KaTexAnimProgFind(a->scriptname) : nullptr;
        // The host environment is filed on the side heap under the console address place. The step
        // after it counts console bytes, not host bytes: 236 rounded up to 16 moves place on by
        // 240.
        void *memory = om_heap_side_at(side, sizeof(katexanimenv_s), alignof(katexanimenv_s), place);
        a->env = KaTexAnimEnvCreate(&memory, a->mtl, a->tids, ntids, prog);
        place = ghg_align(place + OM_GHG_TEXANIMENV, OM_GHG_ALIGN);
    }
    // The records lie in one array, so neighbours are linked by index, with null at both ends.
    // This has to be finished before KaTexAnimAddList gets the head.
    for (uint64_t i = 0; i < n; i++) {
        anims[i].succ = i + 1 < n ? &anims[i + 1] : nullptr;
        anims[i].prev = i > 0 ? &anims[i - 1] : nullptr;
    }
    KaTexAnimAddList(anims);
    m->texanims = anims;
    m->numtexanims = (int32_t)n;
    return place;
}

// ------------------------------------------------------------ the load

[[noreturn]] static void ghg_no_room(const char *name, uint64_t need, uint64_t room)
{
    OM_GHG_FATAL("\"%s\": 0x%llx bytes do not fit the 0x%llx bytes left in its buffer", name,
                 (unsigned long long)need, (unsigned long long)room);
}

static om_ghg_arena_s *ghg_arena(const char *name)
{
    om_ghg_arena_s *a = (om_ghg_arena_s *)SDL_calloc(1, sizeof *a);
    if (!a)
        ghg_no_memory(name);
    // The list grows before the entry is added. If that fails, the new arena is on no list yet and
    // is freed here directly.
    if (om_nghgs == om_ghgcap) {
        uint32_t n = om_ghgcap ? om_ghgcap * 2 : (uint32_t)OM_GHG_FIRST_MODELS;
        om_ghg_arena_s **list = (om_ghg_arena_s **)SDL_realloc(om_ghgs, (size_t)n * sizeof *list);
        if (!list) {
            SDL_free(a);
            ghg_no_memory(name);
        }
        om_ghgs = list;
        om_ghgcap = n;
    }
    om_ghgs[om_nghgs++] = a;
    return a;
}

KAHGOBJ_s *om_ghg_parse(uint8_t *file, uint32_t length, uint64_t room, const char *name, void **cursor)
{
    ghg_s g = {};
    g.name = name;
    g.file = file;
    g.size = length;
    g.x.ptr_in = ghg_ptr_in;
    g.x.addr_in = ghg_addr_in;
    // The first check runs against the length read, so a file shorter than the 144-byte header
    // stops here, before any field is taken.
    const uint8_t *h = ghg_region(&g, 0, OM_GHG_HEADER);
    int32_t size, version;
    memcpy(&size, h + H_SIZE, 4);
    memcpy(&version, h + H_VERSION, 4);
    if (version < OM_GHG_VERSION)
        OM_GHG_FATAL("GHG file is out of date - needs to be reconverted (FILE VER:%d SYS VER:%d)", version,
                     OM_GHG_VERSION);
    if (version > OM_GHG_VERSION)
        OM_GHG_FATAL("GHG loader is out of date - need newer 3d system (FILE VER:%d SYS VER:%d)", version,
                     OM_GHG_VERSION);
    // The header may claim less than was read but not more. From here on the bytes behind the
    // claimed size count as outside the file.
    if (size < 0 || (uint32_t)size > length)
        ghg_outside(&g, (uint32_t)size, 0);
    // Everything the model points at lies in the file's data, which its
    // side heap claims: a later load over any of it frees the model first.
    g.size = (uint32_t)size;

    om_heap_side_s *side = om_heap_side();
    // Claims the file's data first; the claim is repeated at the end, once the length of the
    // console records behind it is known.
    om_heap_side_own(side, file, file + size);
    om_ghg_arena_s *arena = g.arena = ghg_arena(name);
    arena->side = side;
    // place walks the console addresses behind the file and advances by console record sizes. For
    // data of 0x1000 bytes the model sits at offset 0x1000, the first environment at 0x1090, and
    // after one environment place is at 0x1180.
    uintptr_t place = ghg_align((uintptr_t)file + (uint32_t)size, OM_GHG_ALIGN);
    KAHGOBJ_s *m = g.model = (KAHGOBJ_s *)om_heap_side_at(side, sizeof(KAHGOBJ_s), alignof(KAHGOBJ_s), place);
    arena->model = m;
    m->loadtype = KAHGOBJ_LOAD_ARENA;
    place = ghg_align(place + OM_GHG_MODEL, OM_GHG_ALIGN);

    // The order matters: materials look up textures, layers need materials and joints, and texture
    // animations need textures and materials.
    ghg_textures(&g, h);
    ghg_materials(&g, h);
    memcpy(&m->scale, h + H_SCALE, 4);
    uint32_t strings;
    int32_t nstrings;
    memcpy(&strings, h + H_STRINGS, 4);
    memcpy(&nstrings, h + H_NSTRINGS, 4);
    // The size is checked even when the offset is 0; the pointer is then set to null below, while
    // string_table_size keeps the stored count.
    m->string_table = (char *)ghg_region(&g, strings, ghg_count(&g, nstrings));
    m->string_table_size = nstrings;
    if (strings == 0)
        m->string_table = nullptr;
    ghg_joints(&g, h);
    ghg_pois(&g, h);
    ghg_layers(&g, h);
    float bounds[BOUNDS_FLOATS];
    memcpy(bounds, h + H_BOUNDS, sizeof bounds);
    m->sphere_radius = bounds[0];
    m->sphere_y = bounds[1];
    m->box_min = {bounds[2], bounds[3], bounds[4]};
    m->box_max = {bounds[5], bounds[6], bounds[7]};
    m->cyl_base = bounds[8];
    m->cyl_height = bounds[9];
    m->cyl_radius = bounds[10];
    ghg_collision(&g, h);
    ghg_shadows(&g, h);
    place = ghg_texanims(&g, h, side, place);

    // Measured from the start of the file, so it covers the data, the model record and the
    // environments together. The cursor moves only after this has passed.
    uint64_t need = place - (uintptr_t)file;
    if (need > room)
        ghg_no_room(name, need, room);
    *cursor = (void *)place;
    // Widens the claim to the console records, so that reusing their range releases the model as
    // well.
    om_heap_side_own(side, file, (void *)place);
    return m;
}

static uint8_t *ghg_buffer(void **cursor, const char *name, uint64_t *room)
{
    // Only the local address is rounded up. The caller's cursor stays where it was until
    // om_ghg_parse has succeeded, so a null return leaves it untouched.
    uint8_t *file = (uint8_t *)ghg_align((uintptr_t)*cursor, OM_GHG_ALIGN);
    size_t bytes = 0;
    if (!om_load_buffer_room(file, &bytes))
        OM_GHG_FATAL("\"%s\": the model is to be read at %p, which is not inside a load buffer", name, (void *)file);
    *room = bytes;
    return file;
}

KAHGOBJ_s *KaGHGRead(void **cursor, const char *path)
{
    uint64_t room;
    uint8_t *file = ghg_buffer(cursor, path, &room);
    // The service takes an int, so a larger room is passed as INT32_MAX.
    int size = om_assets_services.load_buffer(path, file, room > INT32_MAX ? INT32_MAX : (int)room);
    if (size <= 0)
        return nullptr;
    // The file layer leaves a file larger than the room unread and gives its size.
    if ((uint64_t)size > room)
        ghg_no_room(path, (uint64_t)size, room);
    return om_ghg_parse(file, (uint32_t)size, room, path, cursor);
}

KAHGOBJ_s *om_ghg_read_image(void **cursor, const void *bytes, int64_t length, const char *name)
{
    if (length < 1 || length > INT32_MAX)
        return nullptr;
    uint64_t room;
    uint8_t *file = ghg_buffer(cursor, name, &room);
    if ((uint64_t)length > room)
        ghg_no_room(name, (uint64_t)length, room);
    // memmove, because the source bytes may overlap the place they are copied to.
    memmove(file, bytes, (size_t)length);
    return om_ghg_parse(file, (uint32_t)length, room, name, cursor);
}
