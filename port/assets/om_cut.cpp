// port/assets/om_cut: see om_cut.h.
#include "port/assets/om_cut.h"

#include <string.h>

#include "port/host/om_services.h"
#include "port/assets/om_assets_x.h"

// The reader is the cutscene unit's loader: its errors carry the unit's name.
static const char OM_CUT_SRC[] = "gamelib\\gcutscn";

// The converters copy the scalars and leave every pointer field holding its
// stored console value; the reader resolves the ones it follows itself.
static void *om_file_ptr_in(om_xctx *, uint32_t value, const om_xdesc *, const char *)
{
    return (void *)(uintptr_t)value;
}

static uint64_t om_file_addr_in(om_xctx *, uint32_t value, int is_signed, const char *)
{
    return is_signed ? (uint64_t)(int64_t)(int32_t)value : (uint64_t)value;
}

// Clears the whole reader, so base, side, has_names and names_off have to be filled in after this
// call. The helpers below depend on them.
void om_cut_open(om_cut_file_s *r, const void *image, uint32_t size, const char *name)
{
    memset(r, 0, sizeof *r);
    r->image = (const uint8_t *)image;
    r->size = size;
    r->name = name;
    r->ctx.ptr_in = om_file_ptr_in;
    r->ctx.addr_in = om_file_addr_in;
}

// The callers carry on as though the bad value cannot get past this call, so it must not return.
void om_cut_bad(om_cut_file_s *r, const char *what, uint32_t offset)
{
    om_assets_services.fatal(OM_CUT_SRC, __LINE__)("cutscene <%s>: %s at 0x%x outside the file", r->name, what, offset);
}

// Wraps for an address below base; the huge result then fails the callers' comparison with size.
uint32_t om_cut_off(const om_cut_file_s *r, uint32_t address)
{
    return address - r->base;
}

// Address 0 gets no special treatment here, so callers with an optional pointer test for 0 first.
// An n of 0 checks just the start, and even the end of the file passes.
const uint8_t *om_cut_check(om_cut_file_s *r, uint32_t address, uint64_t n)
{
    uint32_t offset = om_cut_off(r, address);
    if (offset > r->size || r->size - offset < n)
        om_cut_bad(r, "record", offset);
    return r->image + offset;
}

void *om_cut_new(om_cut_file_s *r, uint64_t size, size_t align)
{
    static_assert(sizeof(size_t) >= sizeof(uint64_t), "record sizes are 64-bit");
    return om_heap_side_new(r->side, (size_t)size, align);
}

// A zero byte between the offset and the end of the file.
static bool om_cut_ends(const om_cut_file_s *r, uint64_t offset)
{
    // The offset must already be below size, or the length given to memchr would wrap. Both
    // callers test that first.
    return memchr(r->image + offset, 0, r->size - offset) != nullptr;
}

char *om_cut_name(om_cut_file_s *r, uint32_t stored)
{
    if (!r->has_names)
        om_cut_bad(r, "names", 0);
    // Stored names count from 1, relative to names_off: with names_off 0x400, a stored 1 is offset
    // 0x400 and 0x11 is 0x410. The signed 64-bit sum lets a negative value show up as a negative
    // offset instead of wrapping into range.
    int64_t offset = (int64_t)r->names_off + (int64_t)(int32_t)stored - 1;
    if (offset < 0 || offset >= (int64_t)r->size || !om_cut_ends(r, (uint64_t)offset))
        om_cut_bad(r, "name", (uint32_t)offset);
    return (char *)r->image + offset;
}

// Unlike om_cut_name, this takes a console address. The offset must be strictly inside the file,
// since even an empty string needs its zero byte.
char *om_cut_string(om_cut_file_s *r, uint32_t address)
{
    uint32_t offset = om_cut_off(r, address);
    if (offset >= r->size)
        om_cut_bad(r, "record", offset);
    if (!om_cut_ends(r, offset))
        om_cut_bad(r, "name", offset);
    return (char *)r->image + offset;
}

// Console sizes and offsets of the animation records.
enum {
    CUT_ANIM2_SIZE = 24,
    CUT_ANIM2_CURVES = 12,
    CUT_CURVEDATA2_SIZE = 12,
    CUT_STATEANIM_SIZE = 12,
    CUT_SLOT = 4,
};

// Takes 64 bits so that a product of two 32-bit counts can be passed without overflow.
static uint64_t om_cut_count(int64_t n)
{
    return n > 0 ? (uint64_t)n : 0;
}

// Gives back the image bytes themselves when they are aligned or there is nothing to read,
// otherwise a copy on the side heap. The mask test needs align to be a power of two: for align 4,
// an address ending in 2 leaves 2 and is copied.
void *om_cut_aligned(om_cut_file_s *r, const uint8_t *at, uint64_t n, size_t align)
{
    if (n == 0 || ((uintptr_t)at & (align - 1)) == 0)
        return (void *)at;
    void *copy = om_cut_new(r, n, align);
    memcpy(copy, at, (size_t)n);
    return copy;
}

// The keys a slot's evaluation reads: for each chunk, those before it
// (key_ixs) and the chunk's own (the set bits of its mask); a Hermite
// segment also reads the key after the last one counted. The file carries no
// key count, so this is the only bound there is; the evaluation reads chunk 0
// even of an animation without chunks. Returns the keys read.
static uint64_t om_cut_keys(om_cut_file_s *r, const kaanimcurvedata2_s *cd, uint32_t cd_off, int type,
                            uint64_t chunks, uint64_t key)
{
    // The mask is needed for every type that gets here, the indices and keys only when the type
    // has a key size.
    if (!cd->mask || (key && (!cd->key_ixs || !cd->keys)))
        om_cut_bad(r, "anim curve", cd_off);
    const uint8_t *mask = (const uint8_t *)cd->mask;
    // Offsets are recovered by subtracting the image start, so cd must still point into the image:
    // this has to run before om_cut_aligned may swap in copies.
    uint32_t mask_off = (uint32_t)(mask - r->image);
    // Checked again because the caller tested 4 * m bytes, which is none for an animation without
    // chunks, while chunks is then 1.
    if (r->size - mask_off < 4 * chunks)
        om_cut_bad(r, "record", mask_off);
    if (!key)
        return 0;
    const uint8_t *ixs = (const uint8_t *)cd->key_ixs;
    uint32_t ixs_off = (uint32_t)(ixs - r->image);
    if (r->size - ixs_off < 2 * chunks)
        om_cut_bad(r, "record", ixs_off);
    uint32_t keys_off = (uint32_t)((const uint8_t *)cd->keys - r->image);
    // Whole keys that fit before the end of the file; a partial key at the end does not count.
    uint64_t room = (r->size - keys_off) / key;
    uint64_t read = 0;
    for (uint64_t c = 0; c < chunks; c++) {
        uint32_t bits;
        uint16_t first;
        memcpy(&bits, mask + 4 * c, 4);
        memcpy(&first, ixs + 2 * c, 2);
        // With first 5 and a mask of three set bits this is 8 keys, or 9 for a Hermite curve.
        uint64_t n = (uint64_t)first + (uint64_t)__builtin_popcount(bits);
        if (n > 0 && type == KAANIMKEYTYPE_HERMITE)
            n++;
        if (n > room)
            om_cut_bad(r, "record", keys_off);
        // Keeps the largest count, so the indices need not rise from chunk to chunk.
        if (n > read)
            read = n;
    }
    return read;
}

kaanimdata2_s *om_cut_anim2(om_cut_file_s *r, uint32_t address)
{
    om_assets_services.bit_counts();
    if (address == 0)
        return nullptr;
    const uint8_t *rec = om_cut_check(r, address, CUT_ANIM2_SIZE);
    uint32_t rec_off = (uint32_t)(rec - r->image);
    kaanimdata2_s *anim = (kaanimdata2_s *)om_cut_new(r, sizeof(kaanimdata2_s), alignof(kaanimdata2_s));
    om_x_kaanimdata2_s(anim, rec, &r->ctx);
    // Slots form one flat array of nsets times ncurves, and curveflags holds one byte for each.
    uint64_t n = om_cut_count((int64_t)anim->nsets * (int64_t)anim->ncurves);
    const uint8_t *slots = nullptr;
    if (uint32_t a = om_cut_raw(anim->curves))
        slots = om_cut_check(r, a, CUT_SLOT * n);
    if (uint32_t a = om_cut_raw(anim->curveflags))
        anim->curveflags = (char *)om_cut_check(r, a, n);
    if (uint32_t a = om_cut_raw(anim->curvesetflags))
        anim->curvesetflags = (char *)om_cut_check(r, a, om_cut_count(anim->nsets));
    // Having no slot array is accepted only when there are no slots to fill.
    if (!slots) {
        anim->curves = nullptr;
        if (n > 0)
            om_cut_bad(r, "anim curves", rec_off);
        return anim;
    }
    anim->curves = (kaanimcurve2_u *)om_cut_new(r, sizeof(kaanimcurve2_u) * n, alignof(kaanimcurve2_u));
    if (n == 0)
        return anim;
    if (!anim->curveflags)
        om_cut_bad(r, "anim curves", rec_off);
    uint64_t m = om_cut_count(anim->nchunks);
    for (uint64_t i = 0; i < n; i++) {
        uint32_t v;
        memcpy(&v, slots + CUT_SLOT * i, 4);
        int type = anim->curveflags[i];
        // The flag decides what the slot holds, so it is tested before v is taken for an address.
        // A constant of 0.0 is stored as 0 and is valid, while 0 is fatal for the other types.
        if (type == KAANIMKEYTYPE_CONSTANT) {
            memcpy(&anim->curves[i], &v, 4); // the constant's bits
            continue;
        }
        if (v == 0)
            om_cut_bad(r, "anim curve", (uint32_t)(slots + CUT_SLOT * i - r->image));
        const uint8_t *c = om_cut_check(r, v, CUT_CURVEDATA2_SIZE);
        kaanimcurvedata2_s *cd =
            (kaanimcurvedata2_s *)om_cut_new(r, sizeof(kaanimcurvedata2_s), alignof(kaanimcurvedata2_s));
        om_x_kaanimcurvedata2_s(cd, c, &r->ctx);
        if (uint32_t a = om_cut_raw(cd->mask))
            cd->mask = (kaanimmask_u *)om_cut_check(r, a, 4 * m);
        if (uint32_t a = om_cut_raw(cd->key_ixs))
            cd->key_ixs = (uint16_t *)om_cut_check(r, a, 2 * m);
        // Only the start can be checked here; the number of keys comes from om_cut_keys below.
        if (uint32_t a = om_cut_raw(cd->keys))
            cd->keys = (kaanimkey2_s *)om_cut_check(r, a, 0);
        // Only what the evaluation reads is checked, and made aligned where
        // the file has it at an address the console could not have read.
        uint64_t key = 0;
        // The key size follows the type. An on/off curve keeps 0 because its mask alone is read.
        if (type == KAANIMKEYTYPE_HERMITE)
            key = sizeof(kaanimkey2_s);
        else if (type == KAANIMKEYTYPE_STEP)
            key = sizeof(kaanimstepkey_s);
        else if (type != KAANIMKEYTYPE_ONOFF) {
            anim->curves[i].data = cd; // never evaluated from the record
            continue;
        }
        // Chunk 0 is read even when m is 0, so at least one mask and one index are covered.
        uint64_t chunks = m > 0 ? m : 1;
        uint64_t keys = om_cut_keys(r, cd, (uint32_t)(c - r->image), type, chunks, key);
        cd->mask = (kaanimmask_u *)om_cut_aligned(r, (const uint8_t *)cd->mask, 4 * chunks, alignof(kaanimmask_u));
        if (key) {
            cd->key_ixs = (uint16_t *)om_cut_aligned(r, (const uint8_t *)cd->key_ixs, 2 * chunks, alignof(uint16_t));
            cd->keys = (kaanimkey2_s *)om_cut_aligned(r, (const uint8_t *)cd->keys, keys * key, alignof(kaanimkey2_s));
        }
        anim->curves[i].data = cd;
    }
    return anim;
}

// The times are floats and may be copied for alignment; the values are single bytes and stay in
// the image. A stored 0 leaves either pointer null.
KASTATEANIM_s *om_cut_stateanim(om_cut_file_s *r, uint32_t address)
{
    if (address == 0)
        return nullptr;
    const uint8_t *rec = om_cut_check(r, address, CUT_STATEANIM_SIZE);
    KASTATEANIM_s *st = (KASTATEANIM_s *)om_cut_new(r, sizeof(KASTATEANIM_s), alignof(KASTATEANIM_s));
    om_x_KASTATEANIM_s(st, rec, &r->ctx);
    uint64_t m = om_cut_count(st->count);
    if (uint32_t a = om_cut_raw(st->times))
        st->times = (float *)om_cut_aligned(r, om_cut_check(r, a, 4 * m), 4 * m, alignof(float));
    if (uint32_t a = om_cut_raw(st->values))
        st->values = (uint8_t *)om_cut_check(r, a, m);
    return st;
}
