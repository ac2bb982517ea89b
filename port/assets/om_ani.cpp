// port/assets/om_ani: see om_ani.h.
#include "port/assets/om_ani.h"

#include <string.h>

#include "port/host/om_services.h"
#include "port/assets/om_assets_x.h"

// The loader is the animation unit's body: its errors carry the unit's name.
static const char OM_ANI_SRC[] = "ka3d\\kaanim";

// The converters copy the scalars and leave every pointer field holding its
// stored console value; the loader resolves the ones it follows itself.
static void *om_file_ptr_in(om_xctx *, uint32_t value, const om_xdesc *, const char *)
{
    return (void *)(uintptr_t)value;
}

// Widens a stored number to 64 bits by its signedness: 0xfffffffe becomes -2 when signed and
// 4294967294 when not.
static uint64_t om_file_addr_in(om_xctx *, uint32_t value, int is_signed, const char *)
{
    return is_signed ? (uint64_t)(int64_t)(int32_t)value : (uint64_t)value;
}

// Every loader entry needs its own context; the memset leaves null whatever the two callbacks do
// not set.
static void om_ani_ctx(om_xctx *ctx)
{
    memset(ctx, 0, sizeof *ctx);
    ctx->ptr_in = om_file_ptr_in;
    ctx->addr_in = om_file_addr_in;
}

// Reads through memcpy because a record may start at any byte of the image, where a direct 32-bit
// load could be misaligned.
static uint32_t om_ani_word(const void *where)
{
    uint32_t v;
    memcpy(&v, where, 4);
    return v;
}

// Counts stored as signed numbers: a negative one is no elements.
static uint64_t om_ani_count(int32_t n)
{
    return n > 0 ? (uint64_t)n : 0;
}

// Does not return, so callers use the offset they have just tested with no error path of their
// own.
void om_ani_bad(om_ani_file_s *reader, uint32_t offset)
{
    om_assets_services.fatal(OM_ANI_SRC, __LINE__)("<%s>: record at 0x%x outside the file", reader->name, offset);
}

// The subtraction is unsigned, so an address below base wraps to a huge offset and fails the first
// test. The second test compares what is left rather than adding offset and size, which keeps it
// free of overflow. With base 0x1000 and a 0x200-byte image, address 0x1180 gives offset 0x180 and
// leaves 0x80 bytes: a size of 0x80 passes, 0x81 is fatal.
const void *om_ani_at(om_ani_file_s *reader, const void *where, uint64_t size)
{
    uint32_t a = om_ani_word(where);
    if (a == 0)
        return nullptr;
    uint32_t offset = a - reader->base;
    if (offset > reader->size || reader->size - offset < size)
        om_ani_bad(reader, offset);
    return reader->image + offset;
}

void *om_ani_new(om_ani_file_s *reader, uint64_t size, size_t align, const void *key)
{
    static_assert(sizeof(size_t) >= sizeof(uint64_t), "record sizes are 64-bit");
    return om_heap_side_at(reader->side, (size_t)size, align, (uintptr_t)key);
}

// Console offsets of the fields the tree conversion follows.
enum {
    ANI_DATA_NAMES = 4,
    ANI_DATA_CHUNKS = 12,
    ANI_CHUNK_SETS = 8,
    ANI_SET_CONSTANTS = 4,
    ANI_SET_CURVES = 8,
    ANI_CURVE_KEYS = 4,
    ANI_PTR = 4, // a stored address
    ANI_DATA_SIZE = 16,
    ANI_CHUNK_SIZE = 20,
    ANI_SET_SIZE = 16,
    ANI_CURVE_SIZE = 16,
};

// The converter must run first: it supplies ncurves, and it fills the pointer fields with console
// values that the lines after it overwrite. Skipping one of those assignments would leave a 32-bit
// console address in a host pointer.
static void om_ani_set(om_ani_file_s *r, om_xctx *ctx, kaanimcurveset_s *set, const uint8_t *s)
{
    om_x_kaanimcurveset_s(set, s, ctx);
    uint64_t n = om_ani_count(set->ncurves);
    set->constants = (float *)r->at(r, s + ANI_SET_CONSTANTS, 4 * n);
    const uint8_t *b = (const uint8_t *)r->at(r, s + ANI_SET_CURVES, ANI_PTR * n);
    if (!b) {
        set->set = nullptr;
        return;
    }
    // The slots are 4 bytes in the image and a host pointer here, so the array is rebuilt instead
    // of used in place. It is filed under the console array's address.
    set->set = (kaanimcurve_s **)r->new_rec(r, sizeof(void *) * n, alignof(void *), b);
    for (uint64_t k = 0; k < n; k++) {
        const uint8_t *c = (const uint8_t *)r->at(r, b + ANI_PTR * k, ANI_CURVE_SIZE);
        // A stored 0 is an absent curve; its host slot stays null because new_rec returns zeroed
        // memory.
        if (!c)
            continue;
        kaanimcurve_s *curve = (kaanimcurve_s *)r->new_rec(r, sizeof(kaanimcurve_s), alignof(kaanimcurve_s), c);
        om_x_kaanimcurve_s(curve, c, ctx);
        // The keys are used where they lie, so the image has to outlive the curve.
        curve->animkeys =
            (kaanimkey_s *)r->at(r, c + ANI_CURVE_KEYS, (uint64_t)sizeof(kaanimkey_s) * curve->numkeys);
        set->set[k] = curve;
    }
}

// Walks data, chunks, curve sets and curves, converting each record before following its pointers.
// The caller must have checked that the root record lies inside the image, since it is read
// without going through r->at.
kaanimdata_s *om_anim_data(om_ani_file_s *r, const void *console)
{
    om_xctx ctx;
    om_ani_ctx(&ctx);
    const uint8_t *d = (const uint8_t *)console;
    kaanimdata_s *data = (kaanimdata_s *)r->new_rec(r, sizeof(kaanimdata_s), alignof(kaanimdata_s), d);
    om_x_kaanimdata_s(data, d, &ctx);
    // A size of 0 checks only where the names start. With names clear, the field keeps its console
    // value and must not be dereferenced as a host pointer.
    if (r->names)
        data->node_names = (char *)r->at(r, d + ANI_DATA_NAMES, 0);
    uint64_t nchunks = om_ani_count(data->nchunks);
    const uint8_t *q = (const uint8_t *)r->at(r, d + ANI_DATA_CHUNKS, ANI_PTR * nchunks);
    if (!q) {
        data->chunks = nullptr;
        return data;
    }
    data->chunks = (kaanimdatachunk_s **)r->new_rec(r, sizeof(void *) * nchunks, alignof(void *), q);
    for (uint64_t i = 0; i < nchunks; i++) {
        const uint8_t *c = (const uint8_t *)r->at(r, q + ANI_PTR * i, ANI_CHUNK_SIZE);
        if (!c)
            continue;
        kaanimdatachunk_s *chunk =
            (kaanimdatachunk_s *)r->new_rec(r, sizeof(kaanimdatachunk_s), alignof(kaanimdatachunk_s), c);
        om_x_kaanimdatachunk_s(chunk, c, &ctx);
        // Linked before its sets are resolved, so a chunk without a set array still appears in the
        // list after the continue below.
        data->chunks[i] = chunk;
        uint64_t nodes = om_ani_count(chunk->numnodes);
        const uint8_t *p = (const uint8_t *)r->at(r, c + ANI_CHUNK_SETS, ANI_PTR * nodes);
        if (!p) {
            chunk->animcurvesets = nullptr;
            continue;
        }
        chunk->animcurvesets = (kaanimcurveset_s **)r->new_rec(r, sizeof(void *) * nodes, alignof(void *), p);
        for (uint64_t j = 0; j < nodes; j++) {
            const uint8_t *s = (const uint8_t *)r->at(r, p + ANI_PTR * j, ANI_SET_SIZE);
            if (!s)
                continue;
            kaanimcurveset_s *set =
                (kaanimcurveset_s *)r->new_rec(r, sizeof(kaanimcurveset_s), alignof(kaanimcurveset_s), s);
            om_ani_set(r, &ctx, set, s);
            chunk->animcurvesets[j] = set;
        }
    }
    return data;
}

kaanimdata_s *KaAnimDataLoadBuff(const char *path, void **cursor, void *end)
{
    // Rounds the cursor up to 16 bytes: 0x1003 becomes 0x1010, and 0x1010 stays. The rounding can
    // step past end, which is why room may come out negative and is raised to 0.
    uint8_t *image = (uint8_t *)(((uintptr_t)*cursor + 15) & ~(uintptr_t)15);
    int64_t room = (uint8_t *)end - image;
    if (room < 0)
        room = 0;
    // The file layer takes an int, so a larger room is capped before the cast.
    if (room > INT32_MAX)
        room = INT32_MAX;
    int size = om_assets_services.load_buffer(path, image, (int)room);
    // The file layer gives a file larger than the room its size but leaves it
    // unread: that is a full buffer too, not a loaded image.
    if (size <= 0 || size > room)
        om_assets_services.fatal(OM_ANI_SRC, __LINE__)(
            "Could not read from <%s>, either file is not there or the buffer may be full", path);

    om_ani_file_s reader;
    memset(&reader, 0, sizeof reader);
    reader.at = om_ani_at;
    reader.new_rec = om_ani_new;
    reader.names = 1;
    reader.image = image;
    reader.size = (uint32_t)size;
    reader.name = path;
    reader.side = om_heap_side();
    *cursor = image + size;
    // The side heap learns the image's byte range before om_anim_data files any record under an
    // address from it.
    om_heap_side_own(reader.side, image, image + size);

    // The three header words are copied out next, so all 12 bytes must have been loaded.
    if (reader.size < OM_ANI_HEADER)
        om_ani_bad(&reader, 0);
    int32_t version;
    uint32_t base, root;
    memcpy(&version, image + 0, 4);
    memcpy(&base, image + 4, 4);
    memcpy(&root, image + 8, 4);
    if (version != KAANIMDATA_VERSION)
        om_assets_services.fatal(OM_ANI_SRC, __LINE__)("KaAnimDataLoadBuff: Is in new format, expecting old format.");
    om_assets_services.bit_counts();
    reader.base = base;
    // om_ani_at would turn a stored 0 into null, but a file without a root has nothing to return,
    // so it is fatal here. The 8 is the root field's own offset.
    if (root == 0)
        om_ani_bad(&reader, 8);
    // The root is an address like any other: base 0x200000 and root 0x20000c give offset 12, just
    // behind the header.
    uint32_t offset = root - base;
    if (offset > reader.size || reader.size - offset < OM_ANI_ROOT)
        om_ani_bad(&reader, offset);
    return om_anim_data(&reader, image + offset);
}
