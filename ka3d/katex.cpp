// ka3d/katex: see katex.h.
#include "ka3d/katex.h"

#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/kavport.h"
#include "kaps2/ps2video.h"
#include "port/render/om_mtlstate.h"

#include <stddef.h>
#include <string.h>

// Keeps a table of texture slots, fills them from descriptors, bitmaps or native records, and
// hands out handles that the rest of the engine uses in place of pointers. One of the init calls
// must come first, because creation, lookup and closing all work on the shared table and its
// counters. Bitmap readers yield a descriptor, creation turns that into a console texture record
// inside a slot, and the later functions find the slot again by handle. Graphics-memory addresses
// are plain counters in 256-byte pages: a stack of reservations at the bottom and temporary
// textures above it. The packet writers and the debug page read the same slots.
static const char KATEX_SRC[] = "ka3d\\katex";

// A macro, not a function, so that __LINE__ is the line of the failing check. It expands to a call
// whose result is called in turn with the message and its arguments.
#define KATEX_FATAL KaErrorProlog(KATEX_SRC, __LINE__)

// The table in use: either default_tinfo or one carved from a caller's buffer.
struct katexslot_s *tinfo;
// Heap table that outlives KaTexClose, so a second KaTexInit reuses it instead of allocating
// again.
struct katexslot_s *default_tinfo;
int tex_allocmax;
// Slot where the next search for a free one begins, kept between creations so that a search need
// not start from slot 0.
int tpid;
int katex_alloc_cnt;
static int initialised;

// All in pages of KATEX_GS_PAGE bytes. gs_botfree is the end of the reservations and gs_tempaddr
// the next temporary address; the latter follows the former only when KaTexFlushTemp is called.
int gs_bottom, gs_botfree, gs_top, gs_ptr, gs_tempaddr;
int gst_head, gst_tail, gst_curr;
// Values of gs_botfree from before the reservations still held, newest last.
int katex_reserve_stack[KATEX_RESERVE_DEPTH];
int katex_reserve_sp;
uint16_t sys_mm_k;
uint8_t sys_mm_l;
int txupload_on, katex_use_path3, katex_display_lod;
uint64_t cur_rt;

// Bits per pixel by texture type; types above 5 have none here.
static const uint8_t katex_bpp[6] = {16, 16, 24, 32, 4, 8};

// Bitmaps larger than this on a side are refused: a damaged header would
// otherwise ask for sizes that overflow the engine's int arithmetic.
enum { KATEX_BMP_SIDE_MAX = 8192, KATEX_BMP_EXTRA_MAX = 15 };

// ----------------------------------------------------------------- the table

static void katex_reset_gs(void)
{
    // The bottom starts at the first block the video setup leaves over, so reservations and
    // temporary textures are counted from above its buffers.
    int blocks = 0, left = 0;
    ps2videoGetFreeMem(&blocks, &left);
    gs_bottom = blocks;
    gs_botfree = gs_bottom;
    gs_top = gs_ptr = KATEX_GS_PAGES;
    gs_tempaddr = gs_botfree;
    gst_head = gst_tail = gst_curr = 0;
    katex_reserve_sp = 0;
}

static void katex_start(struct katexslot_s *table, int count)
{
    // Must run before tinfo and tex_allocmax change, since KaTexClose walks the old table with the
    // old count to release what its slots own.
    if (initialised)
        KaTexClose();
    katex_reset_gs();
    tinfo = table;
    // Zero flags mean a free slot and zero pointers mean nothing to release, so clearing is all
    // the set-up a slot needs, even in a caller's buffer with old contents.
    memset(tinfo, 0, (size_t)count * sizeof(struct katexslot_s));
    tex_allocmax = count;
    tpid = 0;
    katex_alloc_cnt = 0;
    initialised = 1;
}

void KaTexInit(void)
{
    if (!default_tinfo)
        default_tinfo = (struct katexslot_s *)KaMemAllocFn((int)(KATEX_MAX * sizeof(struct katexslot_s)), KATEX_SRC,
                                                           __LINE__);
    katex_start(default_tinfo, KATEX_MAX);
}

// Takes size bytes from a caller's buffer at the next 16-byte boundary and moves the cursor past
// them. With the cursor at 0x1004 and a size of 40, the block starts at 0x1010 and the cursor ends
// at 0x1038.
static void *katex_carve(void **cursor, void **end, size_t size)
{
    uintptr_t p = ((uintptr_t)*cursor + 15) & ~(uintptr_t)15;
    // Compares size with the room left rather than adding it to p, so a huge size cannot wrap
    // round and pass. A null end means no limit is checked.
    if (end && (p > (uintptr_t)*end || size > (uintptr_t)*end - p))
        KATEX_FATAL("Buffer overflow");
    *cursor = (void *)(p + size);
    return (void *)p;
}

void KaTexInitEx(void **buffer, int count)
{
    // Handles name at most 1024 slots: the host textures beside them are a
    // table of that size.
    if (!buffer || count < 1 || count > KATEX_MAX)
        KATEX_FATAL("assert");
    // No end is passed, so the caller must provide KaTexGetSysBuffSize(count) bytes and up to 15
    // more for the alignment.
    struct katexslot_s *table = (struct katexslot_s *)katex_carve(buffer, nullptr, (size_t)count * sizeof *table);
    katex_start(table, count);
}

void KaTexClose(void)
{
    // Testing tinfo lets this run before any init. The table memory itself is kept: it belongs to
    // default_tinfo or to the caller.
    for (int i = 0; tinfo && i < tex_allocmax; i++) {
        struct katexslot_s *s = &tinfo[i];
        if (s->spec.bits && !(s->flags & KATEX_EXTERNAL)) {
            KaMemFreeFn(s->spec.bits, KATEX_SRC, __LINE__);
            s->spec.bits = nullptr;
        }
        if (s->flags & KATEX_INUSE) {
            // An external slot's packets lie in memory the slot does not own, so only its flag is
            // dropped.
            if (!(s->flags & KATEX_EXTERNAL))
                KaPs2TxDestroy(&s->ps2tex);
            s->flags &= ~KATEX_INUSE;
            katex_alloc_cnt--;
        }
    }
    tpid = 0;
    katex_alloc_cnt = 0;
    initialised = 0;
}

// The next free slot from tpid on, which becomes tpid; -1 when every slot is
// in use.
static int katex_free_slot(void)
{
    if (!tinfo || tex_allocmax < 1)
        return -1;
    if (tpid < 0 || tpid >= tex_allocmax)
        tpid = 0;
    // One full lap at most. With 4 slots, tpid at 2 and slots 2 and 3 in use, the search goes 2,
    // 3, then wraps to 0; meeting the start again means the table is full.
    int start = tpid;
    while (tinfo[tpid].flags & KATEX_INUSE) {
        if (++tpid >= tex_allocmax)
            tpid = 0;
        if (tpid == start)
            return -1;
    }
    return tpid;
}

// Common body of the create calls. Returns slot index + 1, so that 0 can mean no texture. With
// quiet set, a full table or a failed build gives 0 instead of a fatal error. A null desc leaves
// the spec all zero.
static int katex_make(struct katex_s *desc, void **cursor, void **end, bool quiet)
{
    int slot = katex_free_slot();
    if (slot < 0) {
        if (quiet)
            return 0;
        KATEX_FATAL("Unable to allocate texture");
    }
    struct katexslot_s *s = &tinfo[slot];
    katex_alloc_cnt++;
    memset(s, 0, sizeof *s);
    if (desc)
        s->spec = *desc;
    int ok;
    if (cursor) {
        // The allocator is pointed at the caller's buffer for this one build only. It is reset
        // before ok is looked at, so a failed build does not leave later allocations going to that
        // buffer.
        KaMemSetExternal(cursor, end);
        ok = KaPs2TxCreate(&s->spec, &s->ps2tex);
        KaMemSetExternal(nullptr, nullptr);
    } else {
        ok = KaPs2TxCreate(&s->spec, &s->ps2tex);
    }
    if (!ok) {
        // The flags are still zero from the memset, so the slot already counts as free and only
        // the counter has to be put back.
        katex_alloc_cnt--;
        if (quiet)
            return 0;
        KATEX_FATAL("Unable to allocate texture");
    }
    // The pixels stay the caller's.
    s->spec.bits = nullptr;
    // The reference count in the low 16 bits starts at 0. External marks a texture built in a
    // caller's buffer or without a descriptor, and makes KaTexDestroy and KaTexClose leave its
    // memory alone.
    s->flags = KATEX_INUSE | (cursor || !desc ? KATEX_EXTERNAL : 0);
    return slot + 1;
}

int KaTexCreateEx(struct katex_s *desc, void **cursor, void **end)
{
    // The vertical-blank handler is held off while the table, tpid and the allocator's external
    // buffer are in a half-changed state.
    KaDisableVBlank();
    int h = katex_make(desc, cursor, end, false);
    KaEnableVBlank();
    return h;
}

int KaTexCreate(struct katex_s *desc)
{
    return KaTexCreateEx(desc, nullptr, nullptr);
}

// Differs from KaTexCreate in two ways: failure gives 0 rather than a fatal error, and the
// vertical-blank handler is not held off here.
int KaTexCreateStream(struct katex_s *desc)
{
    return katex_make(desc, nullptr, nullptr, true);
}

// Loads a native texture file into the caller's buffer at a 16-byte boundary and makes a texture
// from it there. For a buffer address ending in 4, pad is 12 and the file may fill room - 12
// bytes.
int KaTexReadNative(const char *path, void *buffer, int room, int *size)
{
    uintptr_t at = ((uintptr_t)buffer + 15) & ~(uintptr_t)15;
    int pad = (int)(at - (uintptr_t)buffer);
    int n = KaFileLoadBuffer(path, (void *)at, room - pad);
    if (n <= 0)
        return 0;
    // Set before the room test, so a caller whose buffer was too small still learns the size
    // needed, padding included. It stays untouched when the load gives nothing.
    if (size)
        *size = pad + n;
    // A file larger than the room is left unread: there is no record to make.
    if (n > room - pad)
        return 0;
    return om_ps2tx_native((const void *)at, (size_t)n);
}

// Checks only that the handle lies within the table, not that the slot is in use; callers that
// need a live texture test KATEX_INUSE themselves or go through katex_inuse.
static struct katexslot_s *katex_slot(int h)
{
    if (h < 1 || !tinfo || h > tex_allocmax)
        return nullptr;
    return &tinfo[h - 1];
}

void KaTexDestroy(int h)
{
    struct katexslot_s *s = katex_slot(h);
    if (!s)
        return;
    // The reference count is not consulted: destroying takes effect whatever KaTexRef has counted.
    if (!(s->flags & KATEX_EXTERNAL)) {
        if (s->spec.bits) {
            KaMemFreeFn(s->spec.bits, KATEX_SRC, __LINE__);
            s->spec.bits = nullptr;
        }
        KaPs2TxDestroy(&s->ps2tex);
    }
    s->flags &= ~KATEX_INUSE;
    katex_alloc_cnt--;
}

uint32_t KaTexRef(int h)
{
    struct katexslot_s *s = katex_slot(h);
    if (!s)
        return 0;
    // The sum is masked before it is merged, so a count of 0xFFFF goes to 0 without carrying into
    // KATEX_INUSE: 0x1FFFF becomes 0x10000. The result holds the flag bits too; mask it with
    // KATEX_REFMASK for the count alone.
    s->flags = (s->flags & ~(uint32_t)KATEX_REFMASK) | ((s->flags + 1) & KATEX_REFMASK);
    return s->flags;
}

uint32_t KaTexUnRef(int h)
{
    struct katexslot_s *s = katex_slot(h);
    if (!s)
        return 0;
    // Reaching zero releases nothing; the caller has to call KaTexDestroy. As in KaTexRef, the
    // upper flag bits are preserved.
    s->flags = (s->flags & ~(uint32_t)KATEX_REFMASK) | ((s->flags - 1) & KATEX_REFMASK);
    return s->flags;
}

// ------------------------------------------------------------------ queries

uint32_t KaTexType(int h)
{
    struct katexslot_s *s = katex_slot(h);
    return s ? s->spec.type : 0;
}

int KaTexWidth(int h)
{
    struct katexslot_s *s = katex_slot(h);
    return s ? s->spec.width : 0;
}

// The console returns the width here too; callers rely on it for square
// textures only.
int KaTexHeight(int h)
{
    struct katexslot_s *s = katex_slot(h);
    return s ? s->spec.width : 0;
}

int KaTexHasAlpha(int h)
{
    // Looks at the type alone, so palette textures (types 4 and 5) answer 0 whatever their
    // palettes hold.
    uint32_t t = KaTexType(h);
    return h >= 1 && (t == 1 || t == 3);
}

int KaTexAlphaBits(uint32_t type)
{
    return type == 1 ? 4 : type == 3 ? 8 : 0;
}

int KaTexPixelSize(uint32_t type)
{
    // Unknown types give 0, which makes the image sizes computed from this 0 as well.
    return type < sizeof katex_bpp ? katex_bpp[type] : 0;
}

int KaTexImgSize(uint32_t type, int width, int height)
{
    // Bits are totalled before the division and the rest is dropped: a 3x3 image of type 4 is 36
    // bits, so 4 bytes. Rows are not padded here, unlike in katex_level0.
    return width * height * KaTexPixelSize(type) / 8;
}

int KaTexImgSizeMM(uint32_t type, int width, int height, int n)
{
    int size = 0;
    // n counts the levels beyond the first, hence the <=. For 64x64 of type 2 and n = 2 the sum is
    // 12288 + 3072 + 768 = 16128. A level whose side has shifted down to 0 adds nothing, and the
    // limit of 31 keeps the shift defined for int.
    for (int k = 0; k <= n && k < 31; k++)
        size += (width >> k) * (height >> k) * KaTexPixelSize(type) / 8;
    return size;
}

int KaTexPalSize(uint32_t type)
{
    // 256 or 16 entries of 4 bytes.
    return type == 5 ? 1024 : type == 4 ? 64 : 0;
}

int KaTexGetSysBuffSize(int count)
{
    return count * (int)sizeof(struct katexslot_s);
}

int KaTexGetPointers(int h, struct katexslot_s **slot, struct kaps2tex_s **ps2tex)
{
    // On a 0 result neither output is written. Either output pointer may be null when the caller
    // wants only the other.
    struct katexslot_s *s = katex_slot(h);
    if (!s || !(s->flags & KATEX_INUSE))
        return 0;
    if (slot)
        *slot = s;
    if (ps2tex)
        *ps2tex = &s->ps2tex;
    return 1;
}

// ------------------------------------------------------------ BMP reading

static uint32_t katex_le32(const uint8_t *p)
{
    // Built byte by byte, so it works at odd addresses, such as the BMP fields at offset 10 or 18,
    // and on any host byte order.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint16_t katex_le16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

static void *katex_take(void **cursor, void **end, size_t size, int line)
{
    // Memory carved from the caller's buffer is never given back singly; only the heap branch
    // yields something to free.
    if (cursor)
        return katex_carve(cursor, end, size);
    return KaMemAllocFn((int)size, KATEX_SRC, line);
}

// Bit count to texture type and palette bytes; false for the counts the
// engine cannot hold.
static bool katex_bmp_type(int bits, uint32_t *type, int *palbytes)
{
    // 16-bit bitmaps are among those refused, though types 0 and 1 have 16 bits per pixel.
    switch (bits) {
    case 4: *type = 4; *palbytes = 64; return true;
    case 8: *type = 5; *palbytes = 1024; return true;
    case 24: *type = 2; *palbytes = 0; return true;
    case 32: *type = 3; *palbytes = 0; return true;
    default: return false;
    }
}

// Turns the rows of level 0 upside down (BMP rows run bottom-up). The row
// buffer comes from the caller's buffer when there is one, else the heap.
static void katex_flip(uint8_t *pix, int width, int height, int bits, void **cursor, void **end)
{
    size_t row = ((size_t)width * (size_t)bits + 7) / 8;
    uint8_t *tmp = (uint8_t *)katex_take(cursor, end, row, __LINE__);
    // The indices close in from both ends and stop when they meet, so the middle row of an odd
    // height stays put.
    for (int a = 0, b = height - 1; a < b; a++, b--) {
        memcpy(tmp, pix + (size_t)a * row, row);
        memcpy(pix + (size_t)a * row, pix + (size_t)b * row, row);
        memcpy(pix + (size_t)b * row, tmp, row);
    }
    // A row buffer carved from the caller's memory stays used up, so such a buffer needs room for
    // the descriptor, the pixels with palette, one more row, and the alignment of each.
    if (!cursor)
        KaMemFreeFn(tmp, KATEX_SRC, __LINE__);
}

// Bytes of level 0 as the rows are laid out: the pixels the file gives, and
// for odd 4-bit widths the half byte that ends each row.
static size_t katex_level0(int width, int height, int bits)
{
    // For 3x3 at 4 bits, read is 4 bytes, but the rows take 2 bytes each, 6 in all. Allocating the
    // larger keeps katex_flip inside the block.
    size_t read = (size_t)width * (size_t)height * (size_t)bits / 8;
    size_t rows = ((size_t)width * (size_t)bits + 7) / 8 * (size_t)height;
    return rows > read ? rows : read;
}

// Reads a BMP file into a descriptor with n extra levels, from the caller's buffer when cursor is
// given, else from the heap. Gives null only when the file does not open; bad contents are fatal.
// Pixels and palette share one block, so on the heap there are two blocks to free: bits and the
// descriptor.
struct katex_s *KaTexReadBitmapMMEx(const char *path, int n, void **cursor, void **end)
{
    // Sides stop at 8192, which is 1 shifted by 13, so levels past 13 are empty and the limit of
    // 15 loses nothing.
    if (!path || n < 0 || n > KATEX_BMP_EXTRA_MAX)
        KATEX_FATAL("assert");
    int fh = KaFileOpen(path, 0);
    if (!fh)
        return nullptr;
    struct katex_s *desc = (struct katex_s *)katex_take(cursor, end, KATEX_BMP_DESC, __LINE__);
    memset(desc, 0, KATEX_BMP_DESC);

    uint8_t fhdr[KATEX_BMP_FILEHDR] = {0}, ihdr[KATEX_BMP_INFOHDR] = {0};
    KaFileRead(fh, fhdr, sizeof fhdr);
    KaFileRead(fh, ihdr, sizeof ihdr);
    int bits = katex_le16(ihdr + 14);
    int palbytes = 0;
    if (!katex_bmp_type(bits, &desc->type, &palbytes))
        KATEX_FATAL("KaTexLoadBitmap:Bad BitCount <%d> on loading bitmap <%s>", bits, path);
    uint8_t pal[1024] = {0};
    if (palbytes) {
        KaFileRead(fh, pal, palbytes);
        // BMP palette entries store blue first; exchanging bytes 0 and 2 puts red first. The
        // fourth byte is left as read.
        for (int i = 0; i < palbytes; i += 4) {
            uint8_t t = pal[i];
            pal[i] = pal[i + 2];
            pal[i + 2] = t;
        }
    }
    // The fields are signed, so the negative height of a top-down BMP fails the height < 1 test
    // and is refused.
    int width = (int)katex_le32(ihdr + 4), height = (int)katex_le32(ihdr + 8);
    if (width < 1 || height < 1 || width > KATEX_BMP_SIDE_MAX || height > KATEX_BMP_SIDE_MAX)
        KATEX_FATAL("KaTexLoadBitmap:Bad size <%dx%d> on loading bitmap <%s>", width, height, path);
    desc->width = width;
    desc->height = height;
    desc->mmcnt = n + 1;
    // The sampling loop below copies 3 bytes per pixel, which fits type 2 alone; a palette image
    // would also need its indices handled apart.
    if (n > 0 && desc->type != 2)
        KATEX_FATAL("Doh");

    size_t lvl0 = katex_level0(width, height, bits);
    // The levels lie one after another and the palette follows the last. A 4x4 image at 24 bits
    // with n = 1 takes 48 + 12 = 60 bytes.
    size_t size = lvl0;
    for (int k = 1; k <= n; k++)
        size += (size_t)(width >> k) * (size_t)(height >> k) * (size_t)bits / 8;
    uint8_t *pix = (uint8_t *)katex_take(cursor, end, size + (size_t)palbytes, __LINE__);
    // Bytes that the read does not fill, such as the end of a short file, stay zero.
    memset(pix, 0, size + (size_t)palbytes);
    // The pixel offset comes from the file header, because the pixels need not follow the palette
    // directly.
    KaFileSeek(fh, (int)katex_le32(fhdr + 10), KAFILE_SEEK_SET);
    KaFileRead(fh, pix, (int)((size_t)width * (size_t)height * (size_t)bits / 8));
    // Has to come before the extra levels are made: they sample level 0 and so come out the right
    // way up without a flip of their own.
    katex_flip(pix, width, height, bits, cursor, end);

    // Extra levels point-sample level 0 (only RGB images get here).
    uint8_t *out = pix + lvl0;
    for (int k = 1; k <= n; k++) {
        int lw = width >> k, lh = height >> k;
        for (int y = 0; y < lh; y++)
            for (int x = 0; x < lw; x++) {
                // Pixel (x, y) of level k is pixel (x << k, y << k) of level 0. For width 8, k =
                // 1, x = 3, y = 2 the source is (4 * 8 + 6) * 3 = byte 114.
                memcpy(out, pix + ((size_t)(y << k) * (size_t)width + (size_t)(x << k)) * 3, 3);
                out += 3;
            }
    }
    desc->bits = pix;
    if (palbytes) {
        desc->pal = (int32_t *)(pix + size);
        memcpy(desc->pal, pal, (size_t)palbytes);
    }
    KaFileClose(fh);
    return desc;
}

struct katex_s *KaTexReadBitmap(const char *path)
{
    return KaTexReadBitmapMMEx(path, 0, nullptr, nullptr);
}

struct katex_s *KaTexReadBitmapMM(const char *path, int n)
{
    return KaTexReadBitmapMMEx(path, n, nullptr, nullptr);
}

struct katex_s *KaTexReadBitmapMem(const void *image)
{
    const uint8_t *img = (const uint8_t *)image;
    if (!img)
        KATEX_FATAL("assert");
    struct katex_s *desc = (struct katex_s *)KaMemAllocFn(KATEX_BMP_DESC, KATEX_SRC, __LINE__);
    memset(desc, 0, KATEX_BMP_DESC);
    // Offsets here count from the start of the file image, so each is 14 more than in the info
    // header: 28 here is ihdr + 14 in the file reader, and 18 and 22 are ihdr + 4 and + 8.
    int bits = katex_le16(img + 28);
    int palbytes = 0;
    if (!katex_bmp_type(bits, &desc->type, &palbytes))
        KATEX_FATAL("KaTexLoadBitmap:Bad BitCount <%d> on loading memory bitmap", bits);
    int width = (int)katex_le32(img + 18), height = (int)katex_le32(img + 22);
    if (width < 1 || height < 1 || width > KATEX_BMP_SIDE_MAX || height > KATEX_BMP_SIDE_MAX)
        KATEX_FATAL("KaTexLoadBitmap:Bad size <%dx%d> on loading memory bitmap", width, height);
    desc->width = width;
    desc->height = height;
    // Means one level, just as the 1 that the file reader stores for n = 0.
    desc->mmcnt = 0;
    size_t size = katex_level0(width, height, bits);
    uint8_t *pix = (uint8_t *)KaMemAllocFn((int)(size + (size_t)palbytes), KATEX_SRC, __LINE__);
    memset(pix, 0, size + (size_t)palbytes);
    memcpy(pix, img + katex_le32(img + 10), (size_t)width * (size_t)height * (size_t)bits / 8);
    katex_flip(pix, width, height, bits, nullptr, nullptr);
    desc->bits = pix;
    if (palbytes) {
        desc->pal = (int32_t *)(pix + size);
        memcpy(desc->pal, img + KATEX_BMP_FILEHDR + KATEX_BMP_INFOHDR, (size_t)palbytes);
    }
    return desc;
}

// ------------------------------------------------- graphics-memory numbers

int KaTexReserve(int size)
{
    if (katex_reserve_sp >= KATEX_RESERVE_DEPTH)
        return 0;
    // The value before rounding is saved, so KaTexUnReserve gives back the alignment gap too. From
    // gs_botfree 100, a request of 1000 bytes starts at page 128, takes 4 pages and leaves 132;
    // undoing it returns to 100. A full stack gives 0.
    katex_reserve_stack[katex_reserve_sp++] = gs_botfree;
    int at = (gs_botfree + KATEX_GS_ALIGN - 1) & ~(KATEX_GS_ALIGN - 1);
    gs_botfree = at + (size + KATEX_GS_PAGE - 1) / KATEX_GS_PAGE;
    return at;
}

int KaTexUnReserve(void)
{
    if (katex_reserve_sp <= 0)
        return 0;
    // Releases the newest reservation only, so reservations must be undone in reverse order.
    gs_botfree = katex_reserve_stack[--katex_reserve_sp];
    return gs_botfree;
}

int KaTexFlushTemp(void)
{
    // Forgets the temporary textures' space by starting again above the reservations. Needed after
    // KaTexReserve as well, since that does not move gs_tempaddr.
    gs_tempaddr = gs_botfree;
    return gs_tempaddr;
}

void KaTexAssignTempAddr(int h)
{
    struct katexslot_s *s = katex_slot(h);
    if (!s)
        return;
    // Rounds up to 32 pages, then moves on by the level 0 size: from 132 with a pktsize of 40 the
    // texture gets 160 and the next search starts at 200.
    int at = (gs_tempaddr + KATEX_GS_ALIGN - 1) & ~(KATEX_GS_ALIGN - 1);
    s->ps2tex.gsaddr = (uint32_t)at;
    gs_tempaddr = at + (int)s->ps2tex.pktsize[0];
}

void KaTexAssignAddr(int h, int addr)
{
    struct katexslot_s *s = katex_slot(h);
    // Sets surfaddr, not gsaddr; KaTexSetRenderTarget uses it only while gsaddr is 0.
    if (s)
        s->ps2tex.surfaddr = (uint32_t)addr;
}

void KaTexCloneTempAddr(int h, int src)
{
    struct katexslot_s *s = katex_slot(h), *from = katex_slot(src);
    // Both textures now share one address, and gs_tempaddr does not move because no new space is
    // taken.
    if (s && from)
        s->ps2tex.gsaddr = from->ps2tex.gsaddr;
}

int KaTexGetReqSize(int h, int level)
{
    struct katexslot_s *s = katex_slot(h);
    if (!s || level < 0 || level >= KAPS2TEX_LEVELS)
        return 0;
    return (int)s->ps2tex.pktsize[level] * KATEX_GS_PAGE;
}

int KaTexGetTextAddr(int h)
{
    struct katexslot_s *s = katex_slot(h);
    if (!s || !(s->flags & KATEX_INUSE))
        return 0;
    // A gsaddr of 0 counts as not assigned, and the end of the reservations stands in for it.
    return s->ps2tex.gsaddr ? (int)s->ps2tex.gsaddr : gs_botfree;
}

// ------------------------------------------------------------ palettes

void KaTexPalChange(int h)
{
    struct katexslot_s *s = katex_slot(h);
    if (s && (s->flags & KATEX_INUSE))
        KaPs2ChangeTexPal(&s->ps2tex);
}

// ------------------------------------------------- native data recovery

struct katex_out_s {
    // at is the next byte to write and end is one past the last; katex_put keeps at from passing
    // end.
    uint8_t *at, *end;
};

static void katex_put(struct katex_out_s *o, const void *src, size_t n)
{
    // The check comes before any byte is written, so a chunk that does not fit leaves the buffer's
    // end untouched. A null src writes zeros instead.
    if ((size_t)(o->end - o->at) < n)
        KATEX_FATAL("Recovery buffer overflow");
    if (src)
        memcpy(o->at, src, n);
    else
        memset(o->at, 0, n);
    o->at += n;
}

static void katex_put32(struct katex_out_s *o, uint32_t v)
{
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    katex_put(o, b, 4);
}

// Writes the chosen parts in a fixed order: header, palette, levels. The result is the bytes
// written, or 0 for a handle not in use, a null buffer or a negative size.
int KaTexRecoverNativeDataEx(int h, void *buffer, int size, int header, int palette, int levels)
{
    struct katexslot_s *s = katex_slot(h);
    if (!s || !(s->flags & KATEX_INUSE) || !buffer || size < 0)
        return 0;
    const struct kaps2tex_s *p = &s->ps2tex;
    struct katex_out_s o = {(uint8_t *)buffer, (uint8_t *)buffer + size};
    if (header) {
        uint8_t hd[16] = {0};
        hd[0] = (uint8_t)s->spec.width, hd[1] = (uint8_t)(s->spec.width >> 8);
        hd[2] = 1; // header version 1
        hd[4] = (uint8_t)s->spec.height, hd[5] = (uint8_t)(s->spec.height >> 8);
        hd[8] = (uint8_t)p->nativeword, hd[9] = (uint8_t)(p->nativeword >> 8);
        hd[12] = (uint8_t)s->spec.type;
        hd[13] = p->datamode;
        hd[14] = p->uploadmode;
        // Alpha in the top bit, the level count in the other seven: 3 levels with alpha give 0x83.
        hd[15] = (uint8_t)((p->alpha ? 0x80 : 0) | (p->levels & 0x7F));
        katex_put(&o, hd, sizeof hd);
    }
    if (palette && s->spec.type >= 4 && s->spec.type <= 7) {
        // The palette is padded to 16 bytes, and the size word also counts the four words in
        // front: a palsize of 64 gives 80.
        size_t bytes = ((size_t)p->palsize + 15) & ~(size_t)15;
        katex_put32(&o, (uint32_t)bytes + 16);
        katex_put32(&o, p->clutword1);
        katex_put32(&o, p->clutword2);
        katex_put32(&o, p->clutmode);
        // Zeros go in first and the palette is copied over them, so both the padding and a missing
        // palette come out as zeros.
        katex_put(&o, nullptr, bytes);
        if (p->paldata)
            memcpy(o.at - bytes, p->paldata, p->palsize);
    }
    for (int L = 0; levels && L < p->levels && L < KAPS2TEX_LEVELS; L++) {
        // The chain starts on a 128-byte boundary for the DMA, or 16 bytes
        // before one when the upload goes by path 3.
        uintptr_t chain = (uintptr_t)o.at + 20;
        // The 20 skips the five words written before the gap. If o.at is 100 past a 128-byte
        // boundary, chain is at 120 and the gap is 8; for path 3 it becomes 120, ending 16 bytes
        // short of a boundary. The gap depends on the buffer's address, so it is stored as the
        // fifth word.
        uint32_t gap = (uint32_t)((128 - chain % 128) % 128);
        if (katex_use_path3)
            gap = (gap + 128 - 16) % 128;
        katex_put32(&o, p->pktsize[L] + 20);
        katex_put32(&o, p->levelword[L]);
        katex_put32(&o, p->tbw[L]);
        katex_put32(&o, p->ubw[L]);
        katex_put32(&o, gap);
        katex_put(&o, nullptr, gap);
        katex_put(&o, p->mipdata[L], p->mipdata[L] ? p->pktsize[L] : 0);
    }
    return (int)(o.at - (uint8_t *)buffer);
}

int KaTexRecoverNativeData(int h, void *buffer, int size)
{
    return KaTexRecoverNativeDataEx(h, buffer, size, 1, 1, 1);
}

// ------------------------------------------------- console packet writers

// The GS packet writers have no host body: stubs that report their first
// call and write nothing (no packet end). The host draws from its own
// textures, so the writers here only keep their checks.
static bool katex_inuse(int h)
{
    struct katexslot_s *s = katex_slot(h);
    return s && (s->flags & KATEX_INUSE);
}

uint64_t KaTexGetTex0(int h)
{
    return katex_inuse(h) ? Ps2TxGetTex0(&katex_slot(h)->ps2tex) : 0;
}

void *KaTexSet(void *packet, int h)
{
    // Negative handles name surfaces rather than slots, so they go to the surface builder without
    // a table lookup. A null end means nothing was written, and the packet pointer is returned as
    // it came.
    if (h < 0) {
        void *end = Ps2TxSetSurfaceStateData(packet, h);
        return end ? end : packet;
    }
    if (h == 0)
        return packet;
    if (!katex_inuse(h))
        KATEX_FATAL("Attempted to set released texture");
    void *end = Ps2TxSetStateData(packet, &katex_slot(h)->ps2tex, nullptr);
    return end ? end : packet;
}

void *KaTexSetPal(void *packet, int h, int palette)
{
    if (h < 0)
        return KaTexSet(packet, h);
    // Without a palette handle nothing is set, not even the texture.
    if (h == 0 || palette < 1)
        return packet;
    if (!katex_inuse(h) || !katex_inuse(palette))
        KATEX_FATAL("Attempted to set released texture");
    void *end = Ps2TxSetStateData(packet, &katex_slot(h)->ps2tex, &katex_slot(palette)->ps2tex);
    return end ? end : packet;
}

static void katex_accomodate(int h)
{
    if (h < 1)
        return;
    if (!katex_inuse(h)) {
        // A released texture is fatal only while uploading is on; otherwise the call is ignored.
        if (txupload_on)
            KATEX_FATAL("Attempted to accomodate released texture");
        return;
    }
    struct katexslot_s *s = katex_slot(h);
    // Palette types send their palette ahead of the pixels.
    if (s->spec.type >= 4 && s->spec.type <= 7)
        KaPs2TxUploadPal(&s->ps2tex);
    KaPs2TxGenUpload(&s->ps2tex);
}

void *KaTexAccomodate(void *packet, int h)
{
    katex_accomodate(h);
    return packet;
}

void KaTexAccomodateRS(struct rndrstream_s *rs, int h)
{
    (void)rs;
    katex_accomodate(h);
}

// One GS register write in the A+D form: the value, then the register.
static void *katex_gs(void *packet, uint64_t value, uint64_t reg)
{
    uint64_t ad[2] = {value, reg};
    // memcpy lets the packet pointer have any alignment. The caller must have 16 bytes of room for
    // each register.
    memcpy(packet, ad, sizeof ad);
    return (uint8_t *)packet + sizeof ad;
}

void *KaTexSetRenderTarget(void *packet, int rt)
{
    struct katexslot_s *s = katex_slot(rt);
    if (!s) {
        cur_rt = 0;
        return packet;
    }
    const struct kaps2tex_s *p = &s->ps2tex;
    // FRAME layout: buffer width from bit 16, pixel format from bit 24. The low bits take the base
    // added below.
    uint64_t shape = (uint64_t)p->tbw[0] << 16 | (uint64_t)p->datamode << 24;
    if (!(s->flags & KATEX_INUSE)) {
        cur_rt = shape;
        return packet;
    }
    // First choice is the temporary address, then the one from KaTexAssignAddr, then the end of
    // the reservations.
    uint32_t base = p->gsaddr ? p->gsaddr : p->surfaddr ? p->surfaddr : (uint32_t)gs_botfree;
    // FRAME counts its base in units of 32 pages, the same step as KATEX_GS_ALIGN. Base 320 with
    // tbw 10 and datamode 0 gives 0xA000A.
    cur_rt = base / 32 | shape;
    karndr_pixel_width = s->spec.width;
    karndr_pixel_height = s->spec.height;
    karndr_pixel_p2w = Ps2TxValToPowerOfTwo(s->spec.width);
    karndr_pixel_p2h = Ps2TxValToPowerOfTwo(s->spec.height);
    return katex_gs(packet, cur_rt, KATEX_GS_FRAME_1);
}

void *KaTexSetZBuffer(void *packet, int zb)
{
    if (katex_inuse(zb)) {
        KaRndrStreamSetZBState();
        KaRndrStreamAddZBState();
    }
    return packet;
}

void *KaTexWriteMaterialSettings(void *packet, struct kamtl_s *mtl)
{
    uint64_t a = kamtl_attrib(mtl);
    uint32_t filter = (uint32_t)(a >> KAMTL_A_FILTER_SHIFT) & 3;
    // The GS has two drawing contexts whose registers are neighbours, so adding 1 to a register
    // number selects the second.
    uint64_t context = mtl->cbbytes[0] ? 1 : 0;
    // The cast to 16 bits stops a negative mm_k from spreading its sign over the register; -16
    // becomes 0xFFF0, and the 12-bit mask below keeps 0xFF0.
    uint64_t k = kamtl_force_mipmap ? sys_mm_k : (uint16_t)mtl->mm_k;
    uint64_t l = kamtl_force_mipmap ? sys_mm_l : mtl->mm_l;
    uint64_t mxl = 0;
    if (filter == 2 && mtl->tid >= 1) {
        int levels = om_mtl_tex_levels(mtl->tid);
        mxl = (uint64_t)(levels < 1 ? 0 : levels - 1);
    }
    // TEX1 fields: highest level from bit 2, magnify filter at bit 5, minify filter from bit 6, L
    // from bit 19 and K from bit 32. Four levels give mxl 3, so 12 in the low bits.
    uint64_t tex1 = (mxl & 7) << 2 | (uint64_t)(om_mtl_mmag[filter] & 1) << 5 |
                    (uint64_t)(om_mtl_mmin[filter] & 7) << 6 | (l & 3) << 19 | (k & 0xFFF) << 32;
    // Attribute bits 8-9 and 10-11 move to bits 0-1 and 2-3 of CLAMP, one pair for each direction.
    uint64_t clamp = (a >> 8 & 3) | (a >> 10 & 3) << 2;
    packet = katex_gs(packet, 1, KATEX_GS_TEXFLUSH);
    packet = katex_gs(packet, tex1, KATEX_GS_TEX1_1 + context);
    return katex_gs(packet, clamp, KATEX_GS_CLAMP_1 + context);
}

// ------------------------------------------------------------ debug pages

enum { KATEX_PAGE_TEXTURES = 64 };
// One material per position on the page, reused between calls. Entries may outlive their
// materials, so katex_page_material checks them against the list before use.
static struct kamtl_s *katex_page_mtl[KATEX_PAGE_TEXTURES];

// Whether a page material is still one of the material system's: closing
// the material system takes them with the rest.
static bool katex_page_listed(const struct kamtl_s *m)
{
    // Compares addresses only and never reads through m, which may no longer point at a material.
    for (const struct kamtl_s *it = smlist; it; it = it->snext)
        if (it == m)
            return true;
    return false;
}

// The page's material for texture h: white, blended when the texture has
// alpha, mipmapped, no depth test or writes.
static struct kamtl_s *katex_page_material(int n, int h)
{
    struct kamtl_s *m = katex_page_mtl[n];
    if (!m || !katex_page_listed(m))
        m = katex_page_mtl[n] = KaMtlCreate(1);
    // The old alpha mode and filter are cleared first, since the material may have shown another
    // texture last time.
    uint64_t a = kamtl_attrib(m) & ~(KAMTL_A_ALPHAMODE | KAMTL_A_FILTER);
    a |= (uint64_t)(KaTexHasAlpha(h) ? 1 : 0) | 2ull << KAMTL_A_FILTER_SHIFT | KAMTL_A_NOZTEST | KAMTL_A_NOZWRITE;
    kamtl_set_attrib(m, a);
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
    m->alpha = 1.0f;
    // K has four fraction bits, so a display level of 2 is stored as 32.
    m->mm_k = (int16_t)(katex_display_lod * 16);
    m->mm_l = 0;
    m->tid = h;
    KaMtlUpdate(m);
    return m;
}

int KaTexDisplayTexturePage(int page)
{
    const float left = 0.1f, top = 0.1f, edge = 0.9f, gap = 0.01f;
    float x = left, y = top, row = 0.0f;
    int at = 0, onpage = 0;
    // Pages before the wanted one are laid out too, without drawing, because where a page begins
    // depends on the sizes of all textures ahead of it.
    for (int h = 1; tinfo && h <= tex_allocmax; h++) {
        struct katexslot_s *s = &tinfo[h - 1];
        if (!(s->flags & KATEX_INUSE))
            continue;
        float w = KaVpVirtualWidth((float)s->spec.width * 16.0f);
        float ht = KaVpVirtualHeight((float)s->spec.height * 8.0f);
        // The row test comes before the page test, since a new row can push the texture past the
        // bottom edge. With textures 0.3 wide, x runs 0.1, 0.41, and the third would end at 1.02,
        // so it starts a new row.
        if (x + w >= edge) {
            x = left;
            y += row + gap;
            row = 0.0f;
        }
        if (onpage == KATEX_PAGE_TEXTURES || y + ht >= edge) {
            at++;
            onpage = 0;
            x = left;
            y = top;
            row = 0.0f;
        }
        if (at == page)
            KaRndrRect(katex_page_material(onpage, h), x, y, x + w, y + ht, 0.0f, 0.0f, 1.0f, 1.0f);
        else if (at > page)
            break;
        onpage++;
        x += w + gap;
        if (ht > row)
            row = ht;
    }
    return tex_allocmax;
}

void KaTexPalChangeStreamTemp(int h)
{
    if (katex_inuse(h))
        KaPs2ChangeTexPalStreamTemp(&katex_slot(h)->ps2tex);
}
