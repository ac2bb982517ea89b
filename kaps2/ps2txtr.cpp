// kaps2/ps2txtr: see ps2txtr.h. The console built GS upload packets here; the
// host keeps the record's fields and packet sizes (the packets are never
// filled) and makes, beside each slot, the host texture the backend draws.
#include "kaps2/ps2txtr.h"

#include "ka3d/katex.h"
#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "port/data/om_heap.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/front/om_ps2tx.h"
#include "port/render/om_tex.h"

#include <stdint.h>
#include <string.h>

// Fills a texture slot's record and pairs it with a host texture, from one of three sources. A
// native record is walked in place by om_ps2tx_native, which finds the slot itself; an engine
// bitmap goes through KaPs2TxCreate, which sizes packets and resamples the pixels; types 8 to 19
// branch off to KaPs2CreateRenderTarget, which passes no host texture. All three clear the record
// first and end in om_ps2tx_set, once the fields are filled. KaPs2TxDestroy frees the packets of
// the engine path and detaches the host texture. Malformed input stops in PS2TXTR_FATAL, while a
// full slot table gives id 0.
static const char PS2TXTR_SRC[] = "kaps2\\ps2txtr";

// A macro rather than a function, so that __LINE__ is that of the failing check. The code after
// each use carries on as if the check had passed, so it counts on the call not returning.
#define PS2TXTR_FATAL KaErrorProlog(PS2TXTR_SRC, __LINE__)

// Non-zero gives a texture without a mip chain (mmcnt 0) packets for up to seven levels instead of
// one; the host texture still gets one level.
extern int kamtl_force_mipmap;

// Render targets by type - 8: pixel storage mode, bytes a pixel, alpha,
// whether GS memory is reserved, and whether the host draws it (0 palette
// target, 1 drawn, 2 Z target).
struct kaps2rt_s {
    uint8_t psm, bpp, alpha, reserve, drawn;
};
// Indexed by type - 8, so type 13 reads entry 5. Callers check the type's range before they index.
static const struct kaps2rt_s om_ps2tx_rt_size[KAPS2_TYPE_RT_LAST - KAPS2_TYPE_RT_FIRST + 1] = {
    {0x13, 2, 1, 0, 0}, // 8 PSMT8
    {0x13, 2, 1, 0, 0}, // 9 PSMT8
    {0x1B, 2, 1, 0, 0}, // 10 PSMT8H
    {0x00, 4, 1, 1, 1}, // 11 PSMCT32
    {0x01, 4, 0, 1, 1}, // 12 PSMCT24
    {0x02, 2, 1, 1, 1}, // 13 PSMCT16
    {0x00, 4, 1, 0, 1}, // 14 PSMCT32
    {0x01, 4, 0, 0, 1}, // 15 PSMCT24
    {0x02, 2, 1, 0, 1}, // 16 PSMCT16
    {0x30, 4, 1, 0, 2}, // 17 PSMZ32
    {0x31, 4, 0, 0, 2}, // 18 PSMZ24
    {0x32, 2, 1, 0, 2}, // 19 PSMZ16
};

// Type 4 reads entry 2, 0x14. KaPs2TxCreate indexes this only after ps2tx_host has refused types
// outside 2 to 5.
const uint8_t om_ps2tx_psm[4] = {0x01, 0x00, 0x14, 0x13};

enum {
    PS2TX_SIDE_MAX = 512,  // host textures are halved until neither side exceeds this
    PS2TX_LEVEL_MIN = 8,   // levels below 8 pixels on a side are not made
    PS2TX_PKT_HEAD = 144,  // packet bytes besides the pixels and the per-transfer tags
};

// log2 rounded up: the smallest k with 2^k >= value, so 100 gives 7, 128 gives 7 and values up to
// 1 give 0. The k < 31 test comes first so that 1 << 31 is not evaluated; anything above 2^30
// gives 31.
int Ps2TxValToPowerOfTwo(int value)
{
    int k = 0;
    while (k < 31 && (1 << k) < value)
        k++;
    return k;
}

// log2 rounded down; 0 for values up to 1.
static int ps2tx_log2_down(uint32_t v)
{
    int k = 0;
    while (v > 1) {
        v >>= 1;
        k++;
    }
    return k;
}

// Assembled byte by byte, low byte first, so neither the record's alignment nor the host's byte
// order matters.
static uint16_t ps2tx_u16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

static uint32_t ps2tx_u32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// ---------------------------------------------------------- native records

int KaTexCreateNative(const void *record)
{
    // With SIZE_MAX the extent checks have no real end to compare with; what still bites is each
    // level's own size and gap.
    return om_ps2tx_native(record, SIZE_MAX);
}

// Returns the slot's index plus one, or 0 when there is no record, no table, no free slot or a
// version above the known one. The record's mipdata and paldata point into the caller's memory,
// not at copies or heap blocks of their own, so that memory must outlast their use.
int om_ps2tx_native(const void *record, size_t size)
{
    const uint8_t *rec = (const uint8_t *)record;
    if (!rec || !tinfo || tex_allocmax < 1)
        return 0;
    if (tpid < 0 || tpid >= tex_allocmax)
        tpid = 0;
    int start = tpid;
    // The search goes on from where the last one stopped and wraps at the end of the table. Coming
    // back to start means that every slot is in use.
    while (tinfo[tpid].flags & KATEX_INUSE) {
        if (++tpid >= tex_allocmax)
            tpid = 0;
        if (tpid == start)
            return 0;
    }
    int id = tpid + 1;
    if (size < OM_TEX_HEADER)
        PS2TXTR_FATAL("texture %d: tex: record of %zu bytes", id, size);
    uint32_t version = ps2tx_u16(rec + 2);
    // Checked before the count is raised: a record that takes no slot must not
    // count as a texture made.
    if (version > KAPS2_NATIVE_VERSION_MAX)
        return 0;
    katex_alloc_cnt++;

    struct katexslot_s *s = &tinfo[tpid];
    struct kaps2tex_s *p = &s->ps2tex;
    s->flags = KATEX_INUSE | KATEX_EXTERNAL;
    memset(&s->spec, 0, sizeof s->spec);
    memset(p, 0, sizeof *p);
    uint32_t type = rec[12], levels;
    if (version == 0) {
        // Bytes 2 and 3 hold the version, which is 0 here, so the 32-bit read still yields the
        // 16-bit width. Version 1 must read halfwords, or its version number would land in the
        // width.
        s->spec.width = (int32_t)ps2tx_u32(rec);
        s->spec.height = (int32_t)ps2tx_u32(rec + 4);
        p->datamode = p->uploadmode = rec[13];
        levels = rec[14];
        p->alpha = rec[15] != 0;
    } else {
        s->spec.width = ps2tx_u16(rec);
        s->spec.height = ps2tx_u16(rec + 4);
        p->datamode = rec[13];
        p->uploadmode = rec[14];
        // Version 1 packs the level count and the alpha flag in one byte: 0x83 means 3 levels with
        // alpha.
        levels = rec[15] & 0x7F;
        p->alpha = rec[15] >> 7;
    }
    s->spec.type = type;
    // Counts the levels beyond the first: 3 levels give 2, and a record without levels gives -1.
    s->spec.mmcnt = (int32_t)levels - 1;
    p->levels = (uint8_t)levels;
    p->nativeword = ps2tx_u16(rec + 8);
    uint64_t off = OM_TEX_HEADER;
    bool palettised = type >= 4 && type <= 7;
    if (palettised) {
        // Covers the reads at offsets 16 to 28 below, which lie beyond the header already checked.
        if (size < OM_TEX_CLUT_CHAIN)
            PS2TXTR_FATAL("texture %d: tex: CLUT block runs past the record", id);
        uint32_t clut = ps2tx_u32(rec + 16);
        p->paldata = (uint8_t *)(rec + OM_TEX_CLUT_CHAIN);
        p->clutword1 = ps2tx_u16(rec + 20);
        p->clutword2 = ps2tx_u16(rec + 24);
        p->clutmode = ps2tx_u16(rec + 28);
        // The block's size word counts the four words at offsets 16 to 28 too; taking off their 16
        // bytes leaves the chain. A block of 1056 bytes gives 1040.
        p->palsize = (uint16_t)(clut - 16);
        off += clut;
    }
    // The per-level arrays hold seven entries, so this must come before the loop that indexes
    // them.
    if (levels >= 8)
        PS2TXTR_FATAL("texture %d: %d mip levels", id, (int)levels);

    uint32_t hs = version ? OM_TEX_LEVEL_HEADER1 : OM_TEX_LEVEL_HEADER0;
    for (uint32_t L = 0; L < levels; L++) {
        // off > size is tested first because size - off is unsigned and would wrap to a huge
        // number.
        if (off > size || size - off < hs)
            PS2TXTR_FATAL("texture %d: tex: level %u runs past the record", id, L);
        const uint8_t *lv = rec + off;
        int32_t lsize = (int32_t)ps2tx_u32(lv);
        // Version 1 has the upload width at offset 12, which moves the gap to 16. Version 0 has no
        // such word, and ubw repeats tbw below.
        int32_t gap = (int32_t)ps2tx_u32(lv + (version ? 16 : 12));
        // lsize includes the level header but not the gap. The INT32_MAX test keeps the sum within
        // 32 bits, and the last test keeps the level inside the record.
        if (lsize < (int32_t)hs || gap < 0 || lsize > INT32_MAX - gap ||
            (uint64_t)gap + (uint64_t)lsize > size - off)
            PS2TXTR_FATAL("texture %d: mip level %d of %d bytes", id, (int)L, (int)lsize);
        // The data follows the header and the gap. With lsize hs + 1024 and gap 16, it starts at
        // hs + 16, is 1024 bytes long, and ends where the next level's header begins.
        p->mipdata[L] = (void *)(lv + hs + gap);
        p->pktsize[L] = (uint32_t)lsize - hs;
        p->levelword[L] = ps2tx_u32(lv + 4);
        p->tbw[L] = (uint16_t)ps2tx_u32(lv + 8);
        p->ubw[L] = (uint16_t)(version ? ps2tx_u32(lv + 12) : ps2tx_u32(lv + 8));
        off += (uint64_t)gap + (uint64_t)lsize;
    }
    // Rounded down here but up in KaPs2TxCreate: a width of 100 gives 6 for a native record and 7
    // for an engine bitmap.
    p->log2w = (uint16_t)ps2tx_log2_down((uint32_t)s->spec.width);
    p->log2h = (uint16_t)ps2tx_log2_down((uint32_t)s->spec.height);

    om_tex *t = (om_tex *)SDL_calloc(1, sizeof *t);
    if (!t)
        PS2TXTR_FATAL("texture %d: %s", id, "out of memory");
    // Passes the extent just walked, not size, which may be SIZE_MAX.
    if (!om_tex_decode(t, rec, (size_t)off)) {
        SDL_free(t);
        PS2TXTR_FATAL("texture %d: %s", id, SDL_GetError());
    }
    om_ps2tx_set(p, t);
    return id;
}

// Repeats the walk of om_ps2tx_native without touching a slot, so a change to the layout or the
// checks there must be made here too. True speaks for the extent alone: om_tex_decode may still
// refuse the contents.
bool om_ps2tx_native_fits(const void *record, size_t size)
{
    const uint8_t *rec = (const uint8_t *)record;
    if (!rec || size < OM_TEX_HEADER)
        return false;
    uint32_t version = ps2tx_u16(rec + 2);
    if (version > KAPS2_NATIVE_VERSION_MAX)
        return true; // refused without a look at its extent
    uint32_t type = rec[12];
    uint32_t levels = version ? rec[15] & 0x7F : rec[14];
    uint64_t off = OM_TEX_HEADER;
    if (type >= 4 && type <= 7) {
        if (size < OM_TEX_CLUT_CHAIN)
            return false;
        off += ps2tx_u32(rec + 16);
    }
    if (levels >= 8)
        return false;
    uint32_t hs = version ? OM_TEX_LEVEL_HEADER1 : OM_TEX_LEVEL_HEADER0;
    for (uint32_t L = 0; L < levels; L++) {
        if (off > size || size - off < hs)
            return false;
        const uint8_t *lv = rec + off;
        int32_t lsize = (int32_t)ps2tx_u32(lv);
        int32_t gap = (int32_t)ps2tx_u32(lv + (version ? 16 : 12));
        if (lsize < (int32_t)hs || gap < 0 || lsize > INT32_MAX - gap || (uint64_t)gap + (uint64_t)lsize > size - off)
            return false;
        off += (uint64_t)gap + (uint64_t)lsize;
    }
    return true;
}

// ------------------------------------------------- textures from engine pixels

// Bytes of one level of w x h pixels by type, in half bytes (type 4 has two
// pixels a byte).
static uint64_t ps2tx_nibbles(uint32_t type, int w, int h)
{
    // Widened before multiplying so that large sides don't overflow int. A 16 x 16 image is 256
    // half bytes (128 bytes) in type 4 and 1536 (768 bytes) in type 2.
    uint64_t px = (uint64_t)w * (uint64_t)h;
    switch (type) {
    case 0:
    case 1: return px * 4;
    case 2: return px * 6;
    case 4: return px;
    case 5: return px * 2;
    default: return px * 8;
    }
}

static void ps2tx_packets(const struct katex_s *tex, struct kaps2tex_s *p, int w0, int h0)
{
    int n = tex->mmcnt;
    // mmcnt counts the levels of the chain, and 0 means the base image alone.
    if (n == 0)
        n = kamtl_force_mipmap ? KAPS2TEX_LEVELS : 1;
    if (n > KAPS2TEX_LEVELS)
        n = KAPS2TEX_LEVELS;
    for (int L = 0; L < n; L++) {
        // The first level with a side under 8 ends the chain: 64 x 16 makes 64 x 16 and 32 x 8,
        // then stops at 16 x 4. A base image that small gets no packet.
        if ((w0 >> L) < PS2TX_LEVEL_MIN || (h0 >> L) < PS2TX_LEVEL_MIN)
            break;
        uint64_t d = ps2tx_nibbles(tex->type, w0 >> L, h0 >> L) / 2;
        // Pixels rounded up to 16 bytes, 32 bytes for each started transfer, and the fixed part.
        // The transfer count is at least one: a 256 x 256 type 5 level has d = 65536, hence 65536
        // + 32 + 144 = 65712 bytes.
        uint64_t bytes = ((d + 15) & ~(uint64_t)15) + (d + 512143) / 512000 * 32 + PS2TX_PKT_HEAD;
        void *pkt = KaMemAllocFn((int)bytes, PS2TXTR_SRC, __LINE__);
        p->mipdata[L] = pkt;
        // A failed allocation leaves a null packet of size 0, and the loop goes on to the next
        // level.
        p->pktsize[L] = pkt ? (uint32_t)bytes : 0;
        om_heap_hole(pkt, pkt ? (size_t)bytes : 0, "texture packet");
    }
    if (tex->type >= 4 && tex->type <= 7) {
        int bytes = tex->type == 4 || tex->type == 6 ? KAPS2_PALPKT4 : KAPS2_PALPKT8;
        p->paldata = (uint8_t *)KaMemAllocFn(bytes, PS2TXTR_SRC, __LINE__);
        p->palsize = p->paldata ? (uint16_t)bytes : 0;
        om_heap_hole(p->paldata, p->paldata ? (size_t)bytes : 0, "palette packet");
    }
}

// One host pixel from source pixel i of the engine image.
static void ps2tx_pixel(uint32_t type, const uint8_t *src, uint64_t i, uint8_t *out)
{
    // Types 2 and 3 write four bytes in the reverse of the source order, the others a single
    // palette index. Alpha is on the GS scale, where 0x80 is opaque: type 2 gets it fixed, type 3
    // halves its own, so 255 becomes 127.
    switch (type) {
    case 2: {
        const uint8_t *b = src + i * 3;
        out[0] = b[2];
        out[1] = b[1];
        out[2] = b[0];
        out[3] = 0x80;
        break;
    }
    case 3: {
        const uint8_t *b = src + i * 4;
        out[0] = b[3];
        out[1] = b[2];
        out[2] = b[1];
        out[3] = (uint8_t)(b[0] / 2);
        break;
    }
    case 4: {
        uint8_t b = src[i / 2];
        // The high half of the byte is the earlier pixel: 0xA3 gives 10, then 3.
        out[0] = (i & 1) ? (uint8_t)(b & 0x0F) : (uint8_t)(b >> 4);
        break;
    }
    default: out[0] = src[i]; break;
    }
}

static om_tex *ps2tx_host(const struct katex_s *tex, int k, int w0, int h0)
{
    uint32_t type = tex->type;
    if (type < 2 || type > 5)
        PS2TXTR_FATAL("bitmap type %u", type);
    om_tex *t = (om_tex *)SDL_calloc(1, sizeof *t);
    if (!t)
        PS2TXTR_FATAL("out of memory");
    t->type = type;
    t->alpha = type != 2;
    // The palette stays zero from SDL_calloc when the bitmap has none.
    if (type == 4 || type == 5) {
        t->pal_size = type == 4 ? 16 : 256;
        if (tex->pal)
            memcpy(t->palette, tex->pal, (size_t)t->pal_size * 4);
    }
    // A palette without pixels is a valid texture here; it leaves with level_count 0.
    if (!tex->bits)
        return t;
    const uint8_t *src = (const uint8_t *)tex->bits;
    int n = tex->mmcnt == 0 ? 1 : tex->mmcnt;
    if (n > OM_TEX_LEVELS)
        n = OM_TEX_LEVELS;
    int W = tex->width, H = tex->height;
    uint32_t texel = type <= 3 ? 4 : 1;
    uint64_t chain = 0; // pixels of the chain's levels before level L
    for (int L = 0; L < n; L++) {
        int lw = w0 >> L, lh = h0 >> L;
        if (lw < PS2TX_LEVEL_MIN || lh < PS2TX_LEVEL_MIN)
            break;
        uint8_t *px = (uint8_t *)SDL_malloc((size_t)lw * (size_t)lh * texel);
        if (!px) {
            SDL_SetError("out of memory for a texture level of %dx%d", lw, lh);
            PS2TXTR_FATAL("%s", SDL_GetError());
        }
        // Without a chain every level is sampled from the full image; with
        // one, level L of the chain is (W >> L) by (H >> L), and a texture
        // halved k times takes every 2^k-th pixel of every 2^k-th row of it.
        uint64_t base = tex->mmcnt == 0 ? 0 : chain;
        // Example with a chain: 1024 x 1024 has k = 1, and level 1 starts at pixel 1048576 with
        // rows of 512. Its host pixel x = 3, y = 2 reads 1048576 + 4 * 512 + 6 = 1050630.
        uint64_t row = tex->mmcnt == 0 ? (uint64_t)W : (uint64_t)(W >> L);
        for (int y = 0; y < lh; y++)
            for (int x = 0; x < lw; x++)
                ps2tx_pixel(type, src, base + ((uint64_t)y << k) * row + ((uint64_t)x << k),
                            px + ((size_t)y * (size_t)lw + (size_t)x) * texel);
        t->levels[L].width = (uint32_t)lw;
        t->levels[L].height = (uint32_t)lh;
        t->levels[L].pixels = px;
        t->level_count = (uint32_t)L + 1;
        // Advances by the level's full size in the source, not by the halved size kept for the
        // host.
        chain += (uint64_t)(W >> L) * (uint64_t)(H >> L);
    }
    return t;
}

// Returns 1 whenever it returns. The old contents of p are cleared unread, so packets it still
// holds must be released with KaPs2TxDestroy first.
int KaPs2TxCreate(struct katex_s *tex, struct kaps2tex_s *p)
{
    uint32_t type = tex->type;
    if (type >= KAPS2_TYPE_RT_FIRST && type <= KAPS2_TYPE_RT_LAST)
        return KaPs2CreateRenderTarget(tex, p);
    if (type >= KAPS2_TYPES)
        PS2TXTR_FATAL("texture type %u", type);
    memset(p, 0, sizeof *p);
    int W = tex->width > 0 ? tex->width : 0, H = tex->height > 0 ? tex->height : 0;
    int k = 0;
    // Both sides are halved together to keep the proportions: 2048 x 256 gives k = 2 and 512 x 64.
    // A long, thin image can lose all its levels this way, as 4096 x 32 becomes 512 x 4.
    while ((W >> k) > PS2TX_SIDE_MAX || (H >> k) > PS2TX_SIDE_MAX)
        k++;
    int w0 = W >> k, h0 = H >> k;
    if (tex->bits)
        ps2tx_packets(tex, p, w0, h0);
    // Taken from the full size, not the halved one: a width of 1024 stores 10 although the host
    // texture is 512 wide.
    p->log2w = (uint16_t)Ps2TxValToPowerOfTwo(tex->width);
    p->log2h = (uint16_t)Ps2TxValToPowerOfTwo(tex->height);

    om_tex *t = nullptr;
    if (tex->bits || ((type == 4 || type == 5) && tex->pal)) {
        t = ps2tx_host(tex, k, w0, h0);
        p->levels = (uint8_t)t->level_count;
        p->datamode = p->uploadmode = om_ps2tx_psm[type - 2];
        p->alpha = t->alpha;
    }
    om_ps2tx_set(p, t);
    return 1;
}

// ---------------------------------------------------------- render targets

int om_ps2tx_rt_shape(const struct katex_s *tex, struct kaps2tex_s *p)
{
    uint32_t t = tex->type;
    int w = tex->width > 0 ? tex->width : 0, h = tex->height > 0 ? tex->height : 0;
    // No range check here: the type must already be 8 to 19.
    const struct kaps2rt_s *rt = &om_ps2tx_rt_size[t - KAPS2_TYPE_RT_FIRST];
    p->log2w = (uint16_t)Ps2TxValToPowerOfTwo(w);
    p->log2h = (uint16_t)Ps2TxValToPowerOfTwo(h);
    // Buffer width in units of 64 pixels, rounded up: 640 gives 10 and 100 gives 2. Types 8 and 9
    // need an even number, so 3 becomes 4.
    int bw = (w + 63) / 64;
    if (t == 8 || t == 9)
        bw = (bw + 1) & ~1;
    p->tbw[0] = (uint16_t)bw;
    uint64_t bytes = ((uint64_t)w * (uint64_t)h * rt->bpp + 15) & ~(uint64_t)15;
    // Blocks of 256 bytes, rounded up: 640 x 448 at 4 bytes a pixel is 1146880 bytes, or 4480
    // blocks.
    p->pktsize[0] = (uint32_t)((bytes + 255) / 256);
    return bytes > INT32_MAX ? INT32_MAX : (int)bytes;
}

int KaPs2CreateRenderTarget(struct katex_s *tex, struct kaps2tex_s *p)
{
    uint32_t t = tex->type;
    if (t < KAPS2_TYPE_RT_FIRST || t > KAPS2_TYPE_RT_LAST)
        PS2TXTR_FATAL("texture type %u", t);
    const struct kaps2rt_s *rt = &om_ps2tx_rt_size[t - KAPS2_TYPE_RT_FIRST];
    memset(p, 0, sizeof *p);
    // Must follow the memset, which would wipe the shape fields.
    int bytes = om_ps2tx_rt_shape(tex, p);
    p->datamode = p->uploadmode = rt->psm;
    p->alpha = rt->alpha;
    // Types 11 to 13 reserve memory; for the others gsaddr stays 0.
    if (rt->reserve)
        p->gsaddr = (uint32_t)KaTexReserve(bytes);
    om_ps2tx_set(p, nullptr);
    return 1;
}

// ------------------------------------------------------- release, palettes

int KaPs2TxDestroy(struct kaps2tex_s *p)
{
    // Looks at all seven entries rather than stopping at the first null, since a failed allocation
    // can leave a hole. Clearing each pointer lets a second call find nothing to free.
    for (int L = 0; L < KAPS2TEX_LEVELS; L++)
        if (p->mipdata[L]) {
            KaMemFreeFn(p->mipdata[L], PS2TXTR_SRC, __LINE__);
            p->mipdata[L] = nullptr;
        }
    if (p->paldata) {
        KaMemFreeFn(p->paldata, PS2TXTR_SRC, __LINE__);
        p->paldata = nullptr;
    }
    om_ps2tx_set(p, nullptr);
    return 0;
}

void KaPs2ChangeTexPal(struct kaps2tex_s *p)
{
    // Leaves both palettes as they are; it warns when the record belongs to a slot that has a host
    // texture.
    int slot = om_ps2tx_slot(p);
    if (slot >= 0 && om_ps2tx[slot])
        om_ps2tx_warn(OM_PS2TX_WARN_NEWCLUT);
}
