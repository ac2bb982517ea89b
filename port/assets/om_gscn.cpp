// port/assets/om_gscn: see om_gscn.h.
#include "port/assets/om_gscn.h"

#include <string.h>

#include "port/host/om_services.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/front/om_ps2tx.h"

// The scene loader's errors carry its unit's name.
static const char OM_GSCN_SRC[] = "ka3d\\kagscn";

// Belongs to the load in progress. The next om_gscn_begin replaces it, so om_gscn_live stores a
// copy beside the scene it lists.
om_heap_side_s *gscene_side;
const uint8_t *om_gscn_lo, *om_gscn_hi;
om_xctx om_file_x;
const char *om_gscn_path;

// The live scenes and the side heaps that hold them.
struct om_gscn_live_s {
    struct kagscn_s *scene;
    om_heap_side_s *side;
};
static om_gscn_live_s *om_gscn_lives;
// Slots 0 to om_gscn_nlive - 1 are in use, in no lasting order, because a removal moves the last
// entry into the gap.
static uint32_t om_gscn_nlive, om_gscn_caplive;

// The converters copy the scalars and leave every pointer field holding its
// stored value (an index or a byte offset); the loader resolves each itself.
static void *om_file_ptr_in(om_xctx *, uint32_t value, const om_xdesc *, const char *)
{
    return (void *)(uintptr_t)value;
}

// Widens a stored 32-bit value by its signedness: 0xFFFFFFFF becomes -1 when signed and 4294967295
// when not.
static uint64_t om_file_addr_in(om_xctx *, uint32_t value, int is_signed, const char *)
{
    return is_signed ? (uint64_t)(int64_t)(int32_t)value : (uint64_t)value;
}

// Must run before the other calls of a load, since they read the bounds, path and side heap set
// here. The image is not copied, and the bounds and the path keep pointing at the caller's memory.
void om_gscn_begin(const void *image, int size, const char *path)
{
    om_gscn_path = path;
    memset(&om_file_x, 0, sizeof om_file_x);
    om_file_x.ptr_in = om_file_ptr_in;
    om_file_x.addr_in = om_file_addr_in;
    om_gscn_lo = (const uint8_t *)image;
    // A negative size counts as an empty image, so the upper bound never falls below the lower
    // one.
    om_gscn_hi = om_gscn_lo + (size > 0 ? size : 0);
    gscene_side = om_heap_side();
    om_heap_side_own(gscene_side, om_gscn_lo, om_gscn_hi);
}

void om_gscn_index(long long index, int count)
{
    om_assets_services.fatal(OM_GSCN_SRC, __LINE__)("\"%s\": index %lld of %d", om_gscn_path, index, count);
}

void om_gscn_past(long long count)
{
    om_assets_services.fatal(OM_GSCN_SRC, __LINE__)("\"%s\": %lld records past the file's end", om_gscn_path,
                                         count);
}

// Compares room left with room needed: with 20 bytes left, one 12-byte record passes and two,
// needing 24, are fatal. A count of zero passes even at the one-past-last byte.
void om_gscn_check(const void *p, long long count, uint64_t size)
{
    uintptr_t a = (uintptr_t)p, lo = (uintptr_t)om_gscn_lo, hi = (uintptr_t)om_gscn_hi;
    // The tests run left to right: a is known to lie within the bounds before hi - a is formed,
    // and the cap on count keeps the product within 64 bits for record sizes below 4 GiB.
    if (count < 0 || a < lo || a > hi || (uint64_t)count > UINT32_MAX || (uint64_t)count * size > hi - a)
        om_gscn_past(count);
}

// A count of zero or less rejects every index, so an empty table cannot be indexed.
void om_gscn_ix(long long index, int count)
{
    if (index < 0 || index >= count)
        om_gscn_index(index, count);
}

void *om_gscn_at(uint64_t size, size_t align, const void *key)
{
    return om_heap_side_at(gscene_side, (size_t)size, align, (uintptr_t)key);
}

// ------------------------------------------------------------ animation trees

// A stored self-relative offset that leads outside the image names the
// stored value's place in the file.
[[noreturn]] static void om_gscn_anim_bad(const void *where)
{
    om_assets_services.fatal(OM_GSCN_SRC, __LINE__)("\"%s\": animation offset at 0x%llx leads outside the file",
                                         om_gscn_path,
                                         (unsigned long long)((const uint8_t *)where - om_gscn_lo));
}

// Resolves the offset stored at where against where itself: a value of -16 stored at 0x40 leads to
// 0x30. Zero means no target and gives null. The caller must know that the four bytes at where are
// readable, as they are read before any check.
const void *om_gscn_anim_at(om_ani_file_s *, const void *where, uint64_t size)
{
    int32_t offset;
    memcpy(&offset, where, 4);
    if (offset == 0)
        return nullptr;
    // The sum is taken in 64 bits relative to the image start, so a large or negative offset
    // cannot wrap before the range test.
    int64_t at = (int64_t)((const uint8_t *)where - om_gscn_lo) + offset;
    int64_t room = om_gscn_hi - om_gscn_lo;
    if (at < 0 || at > room || (uint64_t)(room - at) < size)
        om_gscn_anim_bad(where);
    return om_gscn_lo + at;
}

void *om_gscn_anim_new(om_ani_file_s *, uint64_t size, size_t align, const void *key)
{
    return om_gscn_at(size, align, key);
}

// Copies the current load's bounds, path and side heap, so it needs om_gscn_begin first and the
// reader does not follow a later load.
void om_gscn_anim_reader(om_ani_file_s *r)
{
    memset(r, 0, sizeof *r);
    r->at = om_gscn_anim_at;
    r->new_rec = om_gscn_anim_new;
    r->names = 0;
    r->image = om_gscn_lo;
    r->size = (uint32_t)(om_gscn_hi - om_gscn_lo);
    r->name = om_gscn_path;
    r->side = gscene_side;
}

// ------------------------------------------------------------ removal

void om_gscn_live(struct kagscn_s *scene)
{
    if (om_gscn_nlive == om_gscn_caplive) {
        // Capacity runs 16, 32, 64 and so on. The first call passes a null list, which SDL_realloc
        // treats as a plain allocation.
        uint32_t cap = om_gscn_caplive ? 2 * om_gscn_caplive : 16;
        void *grown = SDL_realloc(om_gscn_lives, cap * sizeof *om_gscn_lives);
        if (!grown)
            om_assets_services.fatal(OM_GSCN_SRC, __LINE__)("out of host memory for the loaded records");
        om_gscn_lives = (om_gscn_live_s *)grown;
        om_gscn_caplive = cap;
    }
    // Pairs the scene with the current side heap, so this must be called before another load
    // begins.
    om_gscn_lives[om_gscn_nlive++] = {scene, gscene_side};
}

// Takes the scene in slot i off the list and down: the runtime's removal,
// then the port's textures of its handles. Its records are still there.
static void om_gscn_down(uint32_t i)
{
    struct kagscn_s *scene = om_gscn_lives[i].scene;
    // The last entry fills the gap: with three scenes, removing slot 0 moves slot 2 there and
    // leaves two. When i is the last slot it copies onto itself and is then cleared.
    om_gscn_lives[i] = om_gscn_lives[--om_gscn_nlive];
    om_gscn_lives[om_gscn_nlive] = {};
    // The scene is already off the list here, so a walk of the list during the removal does not
    // meet it again.
    KaGScnRemove(scene);
    for (int32_t t = 0; t < scene->numtids; t++)
        om_rndr_texture_free(scene->tids[t]);
}

void om_gscn_side_free(om_heap_side_s *side)
{
    // i stays put after a removal, because another entry, not yet looked at, has moved into that
    // slot.
    for (uint32_t i = 0; i < om_gscn_nlive;) {
        if (om_gscn_lives[i].side == side)
            om_gscn_down(i);
        else
            i++;
    }
}

void om_gscn_remove(struct kagscn_s *scene)
{
    if (!scene)
        return;
    // Matches by address alone and reads nothing through the pointer until it is found, so a scene
    // whose memory is gone can be passed.
    for (uint32_t i = 0; i < om_gscn_nlive; i++)
        if (om_gscn_lives[i].scene == scene) {
            om_gscn_down(i);
            // Comes last, because om_gscn_down still reads the scene's texture list from the
            // memory released here.
            om_heap_release(scene);
            return;
        }
}

// ------------------------------------------------------------ materials

static size_t om_gscn_mtl_field(uint32_t console)
{
    // Translates a console offset into the host record's offset through the material descriptor,
    // since the two layouts can differ. An offset without a field is fatal.
    uint32_t host = 0;
    if (!om_xoff(&om_type_kamtl_s, console, &host))
        om_assets_services.fatal(OM_GSCN_SRC, __LINE__)("the material record has no field at %u", console);
    return host;
}

enum { OM_GSCN_MTL_TID = 420, OM_GSCN_MTL_ATTRIB = 364 };

size_t om_gscn_mtl_tid(void)
{
    // Looked up on the first call and kept, so a missing field shows up at first use.
    static size_t off = om_gscn_mtl_field(OM_GSCN_MTL_TID);
    return off;
}

size_t om_gscn_mtl_attrib(void)
{
    static size_t off = om_gscn_mtl_field(OM_GSCN_MTL_ATTRIB);
    return off;
}
