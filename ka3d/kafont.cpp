// ka3d/kafont: bitmap fonts, the system font, and measuring and printing text
// into the 2D render stream as GS sprites.
#include "ka3d/kafont.h"

#include <stdio.h>
#include <string.h>

#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "kaps2/ps2dma.h"
#include "kaps2/ps2video.h"

static const char kUnitFile[] = "C:\\ka\\ka3d\\kafont.c";

struct kafont_s *KaFntCur;
struct kafont_s *system_font;
int kafnt_init;
int no_default_font;
int scale_x = 16, scale_y = 16;
int crsr_x = 32768, crsr_y = 32768;
int fnt_fg_rgba[4] = {128, 128, 128, 128};
int KaFntHeight, KaFntBase;
int KaFntPrintLength, KaFntPrintHeight;
alignas(16) uint8_t ariel16_fnt[KAFONT_SYS_FNT];
alignas(16) uint8_t ariel16_bmp[KAFONT_SYS_BMP];

struct om_fnt_mtl_ops_s om_fnt_mtl;

namespace {

// The attribute word of a font's material: alpha mode 1, bits 12-13 = 2, no
// depth test or writes, the colour variant; memory fonts also clear the
// filtering.
const uint64_t FNT_ATTR_MASK = 0xFull | 0x3000ull | 0xC000ull | 1ull << 18;
const uint64_t FNT_ATTR_BITS = 0x1ull | 0x2000ull | 0xC000ull | 1ull << 18;
const uint64_t FNT_ATTR_FILTER = 0x30ull;

const uint32_t FNT_TAG_W2 = 0x10000000u, FNT_TAG_W3 = 0x50000000u;
const uint8_t FNT_TAG_BYTE2 = 14;
const int GS_RGBAQ = 0x01, GS_ST = 0x02, GS_XYZ2 = 0x05, GS_PRIM_SPRITE = 6;
const int FNT_CHAR_BYTES = 64; // ST, XYZ2, ST, XYZ2

// The open sprite packet's write position and end, or none.
uint8_t *fnt_out, *fnt_out_end;

int fnt_origin_x(void)
{
    return (int)(((uint32_t)PS2_VCNTR_X - (uint32_t)PS2_REZ_W / 2u) * 16u);
}

int fnt_origin_y(void)
{
    return (int)(((uint32_t)PS2_VCNTR_Y - (uint32_t)PS2_REZ_H / 2u) * 16u);
}

void fnt_metrics(void)
{
    if (!KaFntCur)
        return;
    KaFntHeight = KaFntCur->height * scale_y * 8 >> 4;
    KaFntBase = KaFntCur->base * scale_y * 8 >> 4;
}

const kafontglyph_s *fnt_glyph(const kafont_s *f, int ch)
{
    return &f->glyph[f->index[(uint8_t)ch]];
}

// A .fnt image must hold its header and every glyph it counts; a character
// naming a glyph the image lacks is sent to glyph 0.
bool fnt_image_ok(kafont_s *f, int length)
{
    if (length < KAFONT_HEAD + KAFONT_GLYPH || f->count < 1 || f->count > (length - KAFONT_HEAD) / KAFONT_GLYPH)
        return false;
    for (int i = 0; i < 256; i++)
        if (f->index[i] >= f->count)
            f->index[i] = 0;
    return true;
}

struct kamtl_s *fnt_material(int tid, bool nofilter, bool *failed)
{
    *failed = false;
    if (!om_fnt_mtl.make)
        return nullptr;
    uint64_t mask = FNT_ATTR_MASK | (nofilter ? FNT_ATTR_FILTER : 0);
    struct kamtl_s *m = om_fnt_mtl.make(tid, mask, FNT_ATTR_BITS);
    *failed = m == nullptr;
    return m;
}

void fnt_free_bitmap(katex_s *d)
{
    if (!d)
        return;
    KaMemFreeFn(d->bits, kUnitFile, __LINE__);
    KaMemFreeFn(d, kUnitFile, __LINE__);
}

// Gives the font its texture and material from the bitmap and frees the
// bitmap; false when either cannot be made.
bool fnt_finish(kafont_s *f, katex_s *bmp, bool nofilter)
{
    int tid = KaTexCreate(bmp);
    fnt_free_bitmap(bmp);
    if (!tid)
        return false;
    bool failed;
    f->mtl = fnt_material(tid, nofilter, &failed);
    if (failed) {
        KaTexDestroy(tid);
        return false;
    }
    return true;
}

void fnt_format(char *buf, const char *fmt, va_list ap)
{
    // Text beyond the buffer is cut.
    if (vsnprintf(buf, KAFONT_TEXT, fmt ? fmt : "", ap) < 0)
        buf[0] = '\0';
}

int fnt_measure(const char *text)
{
    KaFntPrintHeight = KaFntHeight;
    KaFntPrintLength = 0;
    if (!KaFntCur)
        return 0;
    int widest = 0, sum = 0;
    for (const char *c = text; *c; c++) {
        if (*c == '\n' || *c == '\r') {
            if (sum > widest)
                widest = sum;
            sum = 0;
            KaFntPrintHeight += KaFntHeight;
        } else {
            sum += fnt_glyph(KaFntCur, *c)->width * scale_x * 16;
        }
    }
    if (sum > widest)
        widest = sum;
    KaFntPrintLength = widest >> 4;
    return KaFntPrintLength;
}

void put32(uint8_t *&p, uint32_t v)
{
    memcpy(p, &v, 4);
    p += 4;
}

void putf(uint8_t *&p, float f)
{
    memcpy(p, &f, 4);
    p += 4;
}

int fnt_print(const char *text)
{
    if (!KaFntCur)
        return KaFntPrintLength;
    KaFntPrintLength = 0;
    KaFntPrintHeight = KaFntHeight;
    // The whole packet must fit the stream buffer: the tags, the pen, the
    // sprite tag and every glyph.
    rndrstream_s *rs = rndrstream_2d;
    uint8_t *buf = stream_outbuf[rndrstream_buffid];
    if (!rs || !rndrstream_free || !buf)
        return KaFntPrintLength;
    size_t need = 16 + 32 + 16 + strlen(text) * FNT_CHAR_BYTES + 16 + 16;
    if (rndrstream_free < buf || (size_t)(buf + stream_outbuf_size - rndrstream_free) < need)
        return KaFntPrintLength;

    KaRndrStreamLink(rs);
    KaRndrStreamAddMtl(rs, KaFntCur->mtl);
    uint8_t *tag = rndrstream_free;
    uint8_t *p = (uint8_t *)vpDmaTag_CntEx(tag, FNT_TAG_W2, FNT_TAG_W3);
    tag[2] = FNT_TAG_BYTE2;
    p = (uint8_t *)vtBeginDirect(p - 4, 0);
    // The GIF packet writers are stubs here: without a packet nothing more
    // is written.
    uint8_t *d = (uint8_t *)gsBeginGifPacket(p, 0, 1, GS_RGBAQ);
    if (!d)
        return KaFntPrintLength;
    for (int i = 0; i < 4; i++)
        put32(d, (uint32_t)fnt_fg_rgba[i]);
    p = (uint8_t *)gsCloseGifPacket(d);
    if (!p)
        return KaFntPrintLength;
    d = (uint8_t *)gsBeginGifPacket(p, GS_PRIM_SPRITE, 2, GS_ST | GS_XYZ2 << 4);
    if (!d)
        return KaFntPrintLength;
    fnt_out = d;
    fnt_out_end = buf + stream_outbuf_size;

    int start = crsr_x, line = 0;
    for (const char *c = text; *c; c++) {
        if (*c == '\t')
            continue;
        if (*c == '\n' || *c == '\r') {
            if (line > KaFntPrintLength)
                KaFntPrintLength = line;
            line = 0;
            crsr_y += KaFntHeight;
            KaFntPrintHeight += KaFntHeight;
            crsr_x = *c == '\n' ? start : 0;
            continue;
        }
        int adv = KaFntPrintChar(*c);
        line += adv;
        crsr_x += adv;
        if (line > KaFntPrintLength)
            KaFntPrintLength = line;
    }

    p = (uint8_t *)gsCloseGifPacket(fnt_out);
    fnt_out = fnt_out_end = nullptr;
    if (!p)
        return KaFntPrintLength;
    p = (uint8_t *)vtCloseDirect(p);
    p = (uint8_t *)vpDmaTag_Close(p);
    rs->ptr.voidptr = p;
    rndrstream_free = (uint8_t *)vpDmaTag_Next(p, nullptr);
    return KaFntPrintLength;
}

} // namespace

// ------------------------------------------------------------- loading

struct kafont_s *KaFntLoad(const char *name)
{
    char path[256];
    snprintf(path, sizeof path, "%s.fnt", name);
    int size = KaFileSize(path);
    kafont_s *f = nullptr;
    bool ok = false;
    if (size != 0) {
        // A missing file (-1) ends in the allocator's own error.
        f = (kafont_s *)KaMemAllocFn(size, kUnitFile, __LINE__);
        if (f && KaFileLoadBuffer(path, f, size) == size && fnt_image_ok(f, size)) {
            snprintf(path, sizeof path, "%s.bmp", name);
            katex_s *bmp = KaTexReadBitmap(path);
            ok = bmp && fnt_finish(f, bmp, false);
        }
    }
    if (!ok)
        KaErrorProlog(kUnitFile, __LINE__)("unable to create font %s", name);
    return f;
}

struct kafont_s *KaFntLoadMem(const void *fnt, int length, const void *bmp)
{
    kafont_s *f = nullptr;
    bool ok = false;
    if (fnt && bmp && length > 0) {
        f = (kafont_s *)KaMemAllocFn(length, kUnitFile, __LINE__);
        if (f) {
            memcpy(f, fnt, (size_t)length);
            if (fnt_image_ok(f, length)) {
                katex_s *d = KaTexReadBitmapMem(bmp);
                ok = d && fnt_finish(f, d, true);
            }
        }
    }
    if (!ok)
        KaErrorProlog(kUnitFile, __LINE__)("unable to create memfont");
    return f;
}

namespace {

// The glyph scan of a palettised bitmap: bands of H rows, a column of a band
// being empty when all its pixels are the transparent index.
struct fnt_scan_s {
    const uint8_t *px;
    int w, h, H;
    uint8_t t;
    int X, Y;
};

// A band must lie inside the bitmap before any of it is read.
void scan_band_ok(const fnt_scan_s &s)
{
    if (s.H < 1 || s.Y + s.H > s.h)
        KaErrorProlog(kUnitFile, __LINE__)("Off end of map guvnor");
}

bool scan_empty(const fnt_scan_s &s)
{
    for (int r = 0; r < s.H; r++)
        if (s.px[(size_t)(s.Y + r) * (size_t)s.w + (size_t)s.X] != s.t)
            return false;
    return true;
}

// Moves on from X to the first column whose emptiness is want, going on in
// the next band at the right edge.
void scan_to(fnt_scan_s &s, bool want)
{
    for (;;) {
        if (s.X >= s.w) {
            s.Y += s.H;
            s.X = 0;
            scan_band_ok(s);
        } else if (scan_empty(s) != want) {
            s.X++;
        } else {
            return;
        }
    }
}

} // namespace

struct kafont_s *KaFntCreate(const char *path, int height, int base, int transparent, const char *chars)
{
    katex_s *d = KaTexReadBitmap(path);
    if (!d || d->type != 5 || !d->pal)
        KaErrorProlog(kUnitFile, __LINE__)("Can only create fonts from 8 bit palettized");
    uint8_t *pal = (uint8_t *)d->pal;
    for (int i = 0; i < 256; i++) {
        if (i == transparent)
            pal[i * 4 + 3] = 0;
        else
            pal[i * 4 + 3] |= 0x7F;
    }

    fnt_scan_s s = {(const uint8_t *)d->bits, d->width, d->height, height, (uint8_t)transparent, 0, 0};
    const size_t n = chars ? strlen(chars) : 0;
    kafontglyph_s *glyphs =
        (kafontglyph_s *)KaMemAllocFn((int)((n + 1) * sizeof(kafontglyph_s)), kUnitFile, __LINE__);
    uint8_t index[256] = {0};
    int count = 0;
    scan_band_ok(s);
    for (size_t i = 0; i < n; i++) {
        uint8_t ch = (uint8_t)chars[i];
        kafontglyph_s g = {};
        g.height = (uint8_t)height;
        if (ch == ' ') {
            g.width = (uint8_t)(height / 4);
        } else {
            scan_to(s, false);
            int first = s.X;
            g.u0 = (float)s.X / (float)s.w;
            g.v0 = (float)s.Y / (float)s.h;
            scan_to(s, true);
            g.u1 = (float)s.X / (float)s.w;
            g.v1 = (float)(s.Y + height - 1) / (float)s.h;
            g.width = (uint8_t)(s.X - first);
        }
        index[ch] = (uint8_t)count;
        glyphs[count++] = g;
    }

    int bytes = KAFONT_CREATED + KAFONT_GLYPH * count;
    kafont_s *f = (kafont_s *)KaMemAllocFn(bytes, kUnitFile, __LINE__);
    if (!f)
        KaErrorProlog(kUnitFile, __LINE__)("could not allocate font");
    memset(f, 0, (size_t)bytes);
    memcpy(f->index, index, sizeof index);
    memcpy(f->glyph, glyphs, (size_t)count * sizeof(kafontglyph_s));
    KaMemFreeFn(glyphs, kUnitFile, __LINE__);
    f->height = height;
    f->base = base;
    f->count = count;
    int tid = KaTexCreate(d);
    fnt_free_bitmap(d);
    if (!tid)
        KaErrorProlog(kUnitFile, __LINE__)("could not create font texture");
    bool failed;
    f->mtl = fnt_material(tid, false, &failed);
    if (failed)
        KaErrorProlog(kUnitFile, __LINE__)("could not create font material");
    return f;
}

void KaFntDestroy(struct kafont_s *font)
{
    if (!font)
        return;
    if (font->mtl) {
        int tid = om_fnt_mtl.tid ? om_fnt_mtl.tid(font->mtl) : 0;
        if (tid > 0)
            KaTexDestroy(tid);
        if (om_fnt_mtl.destroy)
            om_fnt_mtl.destroy(font->mtl);
    }
    KaMemFreeFn(font, kUnitFile, __LINE__);
}

void KaFntInit(void)
{
    if (kafnt_init || no_default_font)
        return;
    kafnt_init = 1;
    system_font = KaFntLoadMem(ariel16_fnt, KAFONT_SYS_FNT, ariel16_bmp);
    KaFntCur = system_font;
    fnt_metrics();
}

void KaFntClose(void)
{
    if (!system_font)
        return;
    KaFntDestroy(system_font);
    system_font = nullptr;
    kafnt_init = 0;
}

// ------------------------------------------------------ pen and cursor

void KaFntSet(struct kafont_s *font)
{
    KaFntCur = font ? font : system_font;
    fnt_metrics();
}

void KaFntScale(int x, int y)
{
    scale_x = x;
    scale_y = y;
    fnt_metrics();
}

void KaFntSetPen(uint32_t rgba)
{
    fnt_fg_rgba[0] = (int)(rgba & 0xFF);
    fnt_fg_rgba[1] = (int)(rgba >> 8 & 0xFF);
    fnt_fg_rgba[2] = (int)(rgba >> 16 & 0xFF);
    fnt_fg_rgba[3] = (int)(rgba >> 24 & 0xFF);
}

void KaFntMoveAbs(int x, int y)
{
    crsr_x = fnt_origin_x() + x;
    crsr_y = fnt_origin_y() + y - KaFntBase;
}

void KaFntMoveRel(int dx, int dy)
{
    crsr_x += dx;
    crsr_y += dy;
}

void KaFntPos(int *x, int *y)
{
    if (x)
        *x = crsr_x - fnt_origin_x();
    if (y)
        *y = crsr_y - fnt_origin_y();
}

// ------------------------------------------------- measuring, printing

int KaFntPrintLenV(const char *fmt, va_list ap)
{
    char text[KAFONT_TEXT];
    fnt_format(text, fmt, ap);
    return fnt_measure(text);
}

int KaFntPrintLen(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = KaFntPrintLenV(fmt, ap);
    va_end(ap);
    return n;
}

int KaFntPrintV(const char *fmt, va_list ap)
{
    char text[KAFONT_TEXT];
    fnt_format(text, fmt, ap);
    return fnt_print(text);
}

int KaFntPrint(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = KaFntPrintV(fmt, ap);
    va_end(ap);
    return n;
}

int KaFntPrintEx(int x, int y, int type, const char *fmt, ...)
{
    char text[KAFONT_TEXT];
    va_list ap;
    va_start(ap, fmt);
    fnt_format(text, fmt, ap);
    va_end(ap);
    int len = fnt_measure(text);
    switch (type) {
    case KAFONT_LEFT: KaFntMoveAbs(x, y); break;
    case KAFONT_RIGHT: KaFntMoveAbs(x - len, y); break;
    case KAFONT_CENTRE: KaFntMoveAbs(x - (len >> 1), y); break;
    default: break;
    }
    return fnt_print(text);
}

int KaFntPrintChar(int ch)
{
    if (!KaFntCur)
        return 0;
    const kafontglyph_s *g = fnt_glyph(KaFntCur, ch);
    int adv = (g->width * 16 - 16) * scale_x >> 4;
    // Outside a print there is no packet to write to: only the advance.
    if (fnt_out && fnt_out_end - fnt_out >= FNT_CHAR_BYTES) {
        uint8_t *p = fnt_out;
        putf(p, g->u0);
        putf(p, g->v0);
        putf(p, 1.0f);
        p += 4;
        put32(p, (uint32_t)crsr_x);
        put32(p, (uint32_t)crsr_y);
        put32(p, 0);
        put32(p, 0);
        putf(p, g->u1);
        putf(p, g->v1);
        putf(p, 1.0f);
        p += 4;
        put32(p, (uint32_t)(crsr_x + adv));
        put32(p, (uint32_t)(crsr_y + ((g->height * 8 - 8) * scale_y >> 4)));
        put32(p, 0);
        put32(p, 0);
        fnt_out = p;
    }
    return adv;
}
