// Bitmap fonts for 2D text: a texture of glyphs with a table of glyph
// rectangles and widths, loaded from a .fnt table and a .bmp image, from
// memory images, or built by scanning a palettised bitmap; the built-in
// system font; measuring and printing formatted text at a cursor with a
// scale and a pen colour. Positions and lengths are GS screen units
// (sixteenths of a pixel); glyph heights are halved, since the console draws
// one field of the interlaced picture. Game thread only.
#pragma once

#include <stdarg.h>
#include <stdint.h>

struct kamtl_s;

// A glyph's texture rectangle (0 to 1 across the texture) and size in pixels.
struct kafontglyph_s {
    float u0;       // 0: left
    float v0;       // 4: top
    float u1;       // 8: right
    float v1;       // 12: bottom
    uint8_t width;  // 16
    uint8_t height; // 17
    uint8_t pad[2]; // 18
};
static_assert(sizeof(kafontglyph_s) == 20, "a glyph record is 20 bytes");

// A font is the image of its .fnt file; the loader keeps the font's material
// over bytes 24 to 31.
struct kafont_s {
    uint8_t raw0[12];               // 0: not used
    int32_t height;                 // 12: cell height in pixels
    uint8_t raw16[4];               // 16: not used
    int32_t base;                   // 20: baseline below the top of a cell, pixels
    union {                         // 24: the file's bytes here are ignored
        struct kamtl_s *mtl;
        uint8_t raw24[8];
    };
    int32_t count;                  // 32: glyph records
    uint8_t index[256];             // 36: glyph of each character code
    struct kafontglyph_s glyph[1];  // 292: count of them
};
static_assert(sizeof(kafont_s) == 312, "a font of one glyph is 312 bytes");

enum {
    KAFONT_HEAD = 292,        // bytes before the glyph records
    KAFONT_GLYPH = 20,
    KAFONT_CREATED = 312,     // a built font's record: this + 20 bytes a glyph
    KAFONT_TEXT = 1024,       // formatted text, the terminator included
    KAFONT_SYS_FNT = 2208,
    KAFONT_SYS_BMP = 8310,
    KAFONT_LEFT = 0,          // KaFntPrintEx layouts
    KAFONT_RIGHT = 1,
    KAFONT_CENTRE = 2,
};

extern struct kafont_s *KaFntCur;
extern struct kafont_s *system_font;
extern int kafnt_init;
extern int no_default_font;
extern int scale_x, scale_y;
extern int crsr_x, crsr_y;
extern int fnt_fg_rgba[4];
extern int KaFntHeight, KaFntBase;
extern int KaFntPrintLength, KaFntPrintHeight;
// The built-in font, filled from the retail executable by the data image.
extern uint8_t ariel16_fnt[KAFONT_SYS_FNT];
extern uint8_t ariel16_bmp[KAFONT_SYS_BMP];

// A font's material: one new material with colour (1, 1, 1), alpha 1, the
// texture, and the attribute word's mask bits cleared and then bits set,
// committed. The materials unit fills these; without a maker a font has no
// material (and no error), so the texture is its only resource.
struct om_fnt_mtl_ops_s {
    struct kamtl_s *(*make)(int tid, uint64_t mask, uint64_t bits);
    int (*tid)(struct kamtl_s *mtl);       // the material's texture handle
    void (*destroy)(struct kamtl_s *mtl);
};
extern struct om_fnt_mtl_ops_s om_fnt_mtl;

struct kafont_s *KaFntLoad(const char *name);
struct kafont_s *KaFntLoadMem(const void *fnt, int length, const void *bmp);
struct kafont_s *KaFntCreate(const char *path, int height, int base, int transparent, const char *chars);
void KaFntDestroy(struct kafont_s *font);
void KaFntInit(void);
void KaFntClose(void);
void KaFntSet(struct kafont_s *font);
void KaFntScale(int x, int y);
void KaFntSetPen(uint32_t rgba);
void KaFntMoveAbs(int x, int y);
void KaFntMoveRel(int dx, int dy);
void KaFntPos(int *x, int *y);
int KaFntPrint(const char *fmt, ...);
int KaFntPrintV(const char *fmt, va_list ap);
int KaFntPrintLen(const char *fmt, ...);
int KaFntPrintLenV(const char *fmt, va_list ap);
int KaFntPrintEx(int x, int y, int type, const char *fmt, ...);
int KaFntPrintChar(int ch);

