// Bitmap fonts: .fnt images and BMPs from files and memory, fonts built by
// scanning a palettised bitmap, the system font, the cursor, measuring, and
// the sprite packet that printing writes into the 2D stream.
#define KAFONT_TEST_NAME "test_kafont"
#include "tests/ka3d/kafont/kafont_fixture.h"

namespace {

TEST_F(KaFont, LoadingFromFilesGivesTheImageWithItsMaterial)
{
    bytes f = fnt(20, 16, {{'A', 1}}, {{0, 0, 0.5f, 1, 4, 20}, {0.5f, 0, 1, 1, 6, 20}});
    kafile_host0::file("fonts/big.fnt", str(f));
    kafile_host0::file("fonts/big.bmp", str(bmp8(8, 8, bytes(64, 3))));
    kafont_s *font = KaFntLoad("fonts/big");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->height, 20);
    EXPECT_EQ(font->base, 16);
    EXPECT_EQ(font->count, 2);
    EXPECT_EQ(font->index['A'], 1);
    EXPECT_EQ(font->glyph[1].width, 6);
    ASSERT_EQ(mtls.size(), 1u);
    EXPECT_EQ((void *)font->mtl, (void *)mtls[0]);
    EXPECT_EQ(mtls[0]->mask, ATTR_MASK);
    EXPECT_EQ(mtls[0]->bits, ATTR_BITS);
    int tid = mtls[0]->tid;
    EXPECT_EQ(KaTexWidth(tid), 8);
    // Destroying the font takes its texture and material with it.
    KaFntDestroy(font);
    EXPECT_TRUE(mtls[0]->destroyed);
    EXPECT_EQ(tinfo[tid - 1].flags & KATEX_INUSE, 0u);
    KaFntDestroy(nullptr);
}

TEST_F(KaFont, LoadFailuresAreFatal)
{
    kafile_host0::file("empty.fnt", "");
    kafile_host0::file("nobmp.fnt", str(fnt(20, 16, {}, {{0, 0, 1, 1, 4, 20}})));
    // Counts more glyphs than the image holds.
    bytes shortf = fnt(20, 16, {}, {{0, 0, 1, 1, 4, 20}});
    shortf[32] = 5;
    kafile_host0::file("short.fnt", str(shortf));
    kafile_host0::file("short.bmp", str(bmp8(8, 8, bytes(64))));
    kafile_host0::file("nomtl.fnt", str(fnt(20, 16, {}, {{0, 0, 1, 1, 4, 20}})));
    kafile_host0::file("nomtl.bmp", str(bmp8(8, 8, bytes(64))));
    EXPECT_EQ(slots::fatal_of([] { KaFntLoad("empty"); }), "unable to create font empty");
    EXPECT_EQ(slots::fatal_of([] { KaFntLoad("nobmp"); }), "unable to create font nobmp");
    EXPECT_EQ(slots::fatal_of([] { KaFntLoad("short"); }), "unable to create font short");
    EXPECT_NE(slots::fatal_of([] { KaFntLoad("missing"); }), "");
    fail_make = true;
    EXPECT_EQ(slots::fatal_of([] { KaFntLoad("nomtl"); }), "unable to create font nomtl");
    bytes f = shortf;
    bytes b = bmp8(8, 8, bytes(64));
    fail_make = false;
    EXPECT_EQ(slots::fatal_of([&] { KaFntLoadMem(f.data(), (int)f.size(), b.data()); }), "unable to create memfont");
    EXPECT_EQ(slots::fatal_of([&] { KaFntLoadMem(f.data(), 100, b.data()); }), "unable to create memfont");
}

TEST_F(KaFont, MemoryFontsDropFilteringAndSendUnknownGlyphsToZero)
{
    bytes f = fnt(20, 16, {{'A', 1}, {'Z', 9}}, {{0, 0, 1, 1, 4, 20}, {0, 0, 1, 1, 6, 20}});
    bytes b = bmp8(8, 8, bytes(64));
    kafont_s *font = KaFntLoadMem(f.data(), (int)f.size(), b.data());
    EXPECT_EQ(mtls.back()->mask, ATTR_MASK | 0x30);
    EXPECT_EQ(font->index['Z'], 0); // names a glyph the image lacks
    EXPECT_EQ(font->index['A'], 1);
    KaFntDestroy(font);
}

TEST_F(KaFont, TheSystemFontIsMadeOnceAndAgainAfterClose)
{
    bytes f = fnt(20, 16, {}, {{0, 0, 1, 1, 4, 20}});
    f.resize(KAFONT_SYS_FNT);
    memcpy(ariel16_fnt, f.data(), f.size());
    bytes b = bmp8(8, 8, bytes(64));
    memcpy(ariel16_bmp, b.data(), b.size());
    no_default_font = 1;
    KaFntInit();
    EXPECT_EQ(system_font, nullptr);
    no_default_font = 0;
    KaFntInit();
    ASSERT_NE(system_font, nullptr);
    EXPECT_EQ(KaFntCur, system_font);
    EXPECT_EQ(KaFntHeight, 20 * 16 * 8 >> 4);
    EXPECT_EQ(KaFntBase, 16 * 16 * 8 >> 4);
    kafont_s *first = system_font;
    KaFntInit();
    EXPECT_EQ(system_font, first);
    EXPECT_EQ(mtls.size(), 1u);
    KaFntClose();
    EXPECT_EQ(system_font, nullptr);
    EXPECT_EQ(kafnt_init, 0);
    KaFntInit();
    EXPECT_EQ(mtls.size(), 2u);
    KaFntClose();
}

TEST_F(KaFont, CreateScansTheBitmapForGlyphCells)
{
    // 16 x 8, cell height 4: band 0 has glyphs at columns 2-4 and 10-15 (the
    // second running into the right edge); band 1 starts with pixels at
    // columns 0-1 and has a glyph at 5-6.
    const int W = 16;
    bytes px(W * 8, 0);
    for (int y = 0; y < 4; y++) {
        px[y * W + 2] = px[y * W + 3] = px[y * W + 4] = 7;
        for (int x = 10; x < 16; x++)
            px[y * W + x] = 7;
    }
    px[5 * W + 0] = px[6 * W + 1] = 7;
    px[7 * W + 5] = px[4 * W + 6] = 7;
    kafile_host0::file("cells.bmp", str(bmp8(W, 8, px)));
    kafont_s *font = KaFntCreate("cells.bmp", 4, 3, 0, "A BC");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->count, 4);
    EXPECT_EQ(font->height, 4);
    EXPECT_EQ(font->base, 3);
    EXPECT_EQ(font->index['A'], 0);
    EXPECT_EQ(font->index[' '], 1);
    EXPECT_EQ(font->index['B'], 2);
    EXPECT_EQ(font->index['C'], 3);
    const kafontglyph_s &a = font->glyph[0], &sp = font->glyph[1], &bg = font->glyph[2], &c = font->glyph[3];
    EXPECT_FLOAT_EQ(a.u0, 2.0f / 16);
    EXPECT_FLOAT_EQ(a.u1, 5.0f / 16);
    EXPECT_FLOAT_EQ(a.v0, 0.0f);
    EXPECT_FLOAT_EQ(a.v1, 3.0f / 8);
    EXPECT_EQ(a.width, 3);
    EXPECT_EQ(a.height, 4);
    // The space: a quarter of the cell wide, no texture area.
    EXPECT_EQ(sp.width, 1);
    EXPECT_EQ(sp.u0 + sp.v0 + sp.u1 + sp.v1, 0.0f);
    // B ends at the right edge: its end is found in the next band, at the
    // first empty column there (column 2, after C's cell).
    EXPECT_FLOAT_EQ(bg.u0, 10.0f / 16);
    EXPECT_FLOAT_EQ(bg.v0, 0.0f);
    EXPECT_FLOAT_EQ(bg.u1, 2.0f / 16);
    EXPECT_FLOAT_EQ(bg.v1, 7.0f / 8);
    EXPECT_EQ(bg.width, (uint8_t)(2 - 10));
    // C's scan goes on from there.
    EXPECT_FLOAT_EQ(c.u0, 5.0f / 16);
    EXPECT_FLOAT_EQ(c.v0, 0.5f);
    EXPECT_EQ(c.width, 2);
    // The transparent entry lost its alpha; the others gained 0x7F.
    int tid = mtls.back()->tid;
    ASSERT_NE(om_ps2tx[tid - 1], nullptr);
    EXPECT_EQ(om_ps2tx[tid - 1]->palette[0][3], 0);
    EXPECT_EQ(om_ps2tx[tid - 1]->palette[7][3], 0x7F);
    KaFntDestroy(font);
}

TEST_F(KaFont, CreateErrors)
{
    bytes px(16 * 8, 0);
    px[0] = 1;
    kafile_host0::file("one.bmp", str(bmp8(16, 8, px)));
    bytes rgb = bmp8(4, 4, bytes(16));
    rgb[28] = 24;
    kafile_host0::file("rgb.bmp", str(rgb));
    EXPECT_EQ(slots::fatal_of([] { KaFntCreate("rgb.bmp", 4, 3, 0, "A"); }),
              "Can only create fonts from 8 bit palettized");
    // The second glyph runs out of bands.
    EXPECT_EQ(slots::fatal_of([] { KaFntCreate("one.bmp", 4, 3, 0, "AB"); }), "Off end of map guvnor");
    // Cells taller than the bitmap, or of no height, are never read.
    EXPECT_EQ(slots::fatal_of([] { KaFntCreate("one.bmp", 9, 3, 0, "A"); }), "Off end of map guvnor");
    EXPECT_EQ(slots::fatal_of([] { KaFntCreate("one.bmp", 0, 3, 0, "A"); }), "Off end of map guvnor");
    fail_make = true;
    EXPECT_EQ(slots::fatal_of([] { KaFntCreate("one.bmp", 4, 3, 0, "A"); }), "could not create font material");
}

TEST_F(KaFont, TheCursorIsKeptFromTheScreensTopLeft)
{
    abc();
    // 640 x 448 around 2048: the top left is (1728, 1824) pixels.
    KaFntMoveAbs(160, 320);
    EXPECT_EQ(crsr_x, 1728 * 16 + 160);
    EXPECT_EQ(crsr_y, 1824 * 16 + 320 - KaFntBase);
    KaFntMoveRel(16, -32);
    int x, y;
    KaFntPos(&x, &y);
    EXPECT_EQ(x, 176);
    EXPECT_EQ(y, 288 - KaFntBase);
    KaFntScale(32, 8);
    EXPECT_EQ(KaFntHeight, 20 * 8 * 8 >> 4);
    EXPECT_EQ(KaFntBase, 16 * 8 * 8 >> 4);
    KaFntSetPen(0x40302010);
    EXPECT_EQ(fnt_fg_rgba[0], 0x10);
    EXPECT_EQ(fnt_fg_rgba[3], 0x40);
    KaFntDestroy(KaFntCur);
}

TEST_F(KaFont, MeasuringCountsFullWidthsAndLines)
{
    EXPECT_EQ(KaFntPrintLen("AB"), 0); // no font
    kafont_s *font = abc();
    // (text, length, height in lines)
    struct {
        const char *text;
        int len, lines;
    } cases[] = {
        {"A", 144, 1}, {"AB", 224, 1}, {"A\nAAB", 368, 2}, {"AAB\rA", 368, 2},
        {"\t", 48, 1},  // a tab counts glyph 0
        {"", 0, 1},     {"B\n", 80, 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KaFntPrintLen("%s", c.text), c.len) << c.text;
        EXPECT_EQ(KaFntPrintLength, c.len);
        EXPECT_EQ(KaFntPrintHeight, c.lines * KaFntHeight) << c.text;
    }
    KaFntScale(32, 16);
    EXPECT_EQ(KaFntPrintLen("A%d", 7), 9 * 32 + 3 * 32);
    // Text beyond the buffer is cut to 1023 characters.
    std::string big(3000, 'B');
    KaFntScale(16, 16);
    EXPECT_EQ(KaFntPrintLen("%s", big.c_str()), 1023 * 80);
    KaFntDestroy(font);
}

TEST_F(KaFont, PrintingWritesOneSpritePerGlyph)
{
    kafont_s *font = abc();
    KaFntSetPen(0x80604020);
    KaFntMoveAbs(0, KaFntBase);
    int x0 = crsr_x, y0 = crsr_y;
    EXPECT_EQ(KaFntPrint("A\tB"), 128 + 64);
    EXPECT_EQ(crsr_x, x0 + 192);
    const uint8_t *p = outbuf;
    EXPECT_EQ(w32(p) >> DMATAG_ID_SHIFT & 7, (uint32_t)DMATAG_CNT);
    EXPECT_EQ(p[2], 14);
    EXPECT_EQ(w32(p + 8), 0x10000000u);
    EXPECT_EQ(w32(p + 12) & 0xFFFF0000u, VIF_DIRECT);
    // The pen.
    EXPECT_EQ(w32(p + 32), 0x20u);
    EXPECT_EQ(w32(p + 44), 0x80u);
    // The sprite tag: two loops of ST and XYZ2 a glyph.
    uint64_t tag;
    memcpy(&tag, p + 48, 8);
    EXPECT_EQ(tag & 0x7FFF, 4u);
    const uint8_t *s = p + 64;
    EXPECT_FLOAT_EQ(f32(s), 0.1f);
    EXPECT_FLOAT_EQ(f32(s + 8), 1.0f);
    EXPECT_EQ((int)w32(s + 16), x0);
    EXPECT_EQ((int)w32(s + 20), y0);
    EXPECT_FLOAT_EQ(f32(s + 32), 0.3f);
    EXPECT_EQ((int)w32(s + 48), x0 + 128); // 8 pixels for a 9-pixel glyph
    EXPECT_EQ((int)w32(s + 52), y0 + (20 * 8 - 8));
    EXPECT_EQ((int)w32(s + 64 + 16), x0 + 128); // B follows; the tab drew nothing
    // The DIRECT block and the tag count what was written; a NEXT tag ends it.
    const uint8_t *end = s + 128;
    EXPECT_EQ(w32(p) & 0xFFFF, (uint32_t)(end - p) / 16 - 1);
    EXPECT_EQ(w32(end) >> DMATAG_ID_SHIFT & 7, (uint32_t)DMATAG_NEXT);
    EXPECT_EQ(rndrstream_free, end + 16);
    EXPECT_EQ(stream2d.base.voidptr, (void *)outbuf);
    KaFntDestroy(font);
}

TEST_F(KaFont, LineEndsReturnToTheStartOrToZero)
{
    kafont_s *font = abc();
    KaFntMoveAbs(320, 320);
    int x0 = crsr_x, y0 = crsr_y;
    KaFntPrint("AA\nB");
    EXPECT_EQ(crsr_x, x0 + 64);
    EXPECT_EQ(crsr_y, y0 + KaFntHeight);
    EXPECT_EQ(KaFntPrintLength, 256);
    EXPECT_EQ(KaFntPrintHeight, 2 * KaFntHeight);
    KaFntPrint("A\rB");
    EXPECT_EQ(crsr_x, 64);
    // One tab in a font without a tab glyph prints nothing.
    int x1 = crsr_x;
    uint8_t *before = rndrstream_free;
    EXPECT_EQ(KaFntPrint("\t"), 0);
    EXPECT_EQ(crsr_x, x1);
    uint64_t tag;
    memcpy(&tag, before + 48, 8);
    EXPECT_EQ(tag & 0x7FFF, 0u);
    KaFntDestroy(font);
}

TEST_F(KaFont, PrintExAlignsOnTheMeasuredLength)
{
    kafont_s *font = abc();
    // "AB" measures 224; centring halves it with a shift.
    struct {
        int type, x, dx;
    } cases[] = {{0, 400, 400}, {1, 400, 400 - 224}, {2, 400, 400 - 112}};
    for (const auto &c : cases) {
        KaFntPrintEx(c.x, 300, c.type, "AB");
        const uint8_t *s = rndrstream_free - 16 - 128;
        EXPECT_EQ((int)w32(s + 16), 1728 * 16 + c.dx) << c.type;
        EXPECT_EQ((int)w32(s + 20), 1824 * 16 + 300 - KaFntBase);
    }
    // A length of 101 starts 50 to the left.
    font->glyph[1].width = 0;
    font->glyph[2].width = 0;
    KaFntScale(101, 16);
    font->glyph[0].width = 1;
    KaFntPrintEx(1000, 300, 2, "%c", 1);
    EXPECT_EQ(crsr_x, 1728 * 16 + 950);
    // Any other type prints at the cursor.
    KaFntScale(16, 16);
    font->glyph[1].width = 9;
    KaFntMoveAbs(0, 0);
    int x = crsr_x;
    KaFntPrintEx(1000, 300, 7, "A");
    EXPECT_EQ(crsr_x, x + 128);
    KaFntDestroy(font);
}

TEST_F(KaFont, WithoutAFontOrRoomNothingIsWritten)
{
    KaFntPrintLength = 77;
    EXPECT_EQ(KaFntPrint("AB"), 77);
    EXPECT_EQ(KaFntPrintChar('A'), 0);
    EXPECT_EQ(rndrstream_free, outbuf);
    kafont_s *font = abc();
    // A stream buffer too short for the text.
    rndrstream_free = outbuf + sizeof outbuf - 100;
    KaFntPrint("AAAA");
    EXPECT_EQ(rndrstream_free, outbuf + sizeof outbuf - 100);
    // Outside a print only the advance is given.
    EXPECT_EQ(KaFntPrintChar('A'), 128);
    KaFntDestroy(font);
}

} // namespace

// Every bound of a font image, at its limit and one past: the image holds
// its header and each glyph it counts, to the byte; a character's glyph
// number must be below the count; a glyph cell band must end inside the
// bitmap.
TEST_F(KaFont, EveryBoundHoldsAtItsLimitAndRefusesOnePast)
{
    const bytes b = bmp8(8, 8, bytes(64));
    struct row_s {
        const char *what;
        int (*length)(bytes &f, int p); // edits the image; the length handed over
    };
    const row_s rows[] = {
        {"the glyphs the image counts", [](bytes &f, int p) { return (int)f.size() - p; }},
        {"the header and one glyph", [](bytes &f, int p) {
             f.resize(292 + 20);
             f[32] = 1;
             return (int)f.size() - p;
         }},
        {"a count of at least one", [](bytes &f, int p) {
             f[32] = (uint8_t)(1 - p);
             return (int)f.size();
         }},
    };
    for (const row_s &r : rows)
        for (int p = 0; p <= 1; p++) {
            SCOPED_TRACE(std::string(r.what) + (p ? ", one past" : ", at the limit"));
            bytes f = fnt(20, 16, {{'A', 1}}, {{0, 0, 1, 1, 4, 20}, {0, 0, 1, 1, 6, 20}});
            int length = r.length(f, p);
            kafont_s *font = nullptr;
            std::string got = slots::fatal_of([&] { font = KaFntLoadMem(f.data(), length, b.data()); });
            EXPECT_EQ(got, p ? "unable to create memfont" : "");
            if (!p && font)
                KaFntDestroy(font);
        }
    for (int p = 0; p <= 1; p++) {
        bytes f = fnt(20, 16, {{'A', 1 + p}}, {{0, 0, 1, 1, 4, 20}, {0, 0, 1, 1, 6, 20}});
        kafont_s *font = KaFntLoadMem(f.data(), (int)f.size(), b.data());
        EXPECT_EQ(font->index['A'], p ? 0 : 1) << "the last glyph, and one past it";
        KaFntDestroy(font);
    }
    // A cell band as tall as the bitmap is read; one row taller is not.
    bytes px(16 * 8, 0);
    px[0] = 1;
    kafile_host0::file("one.bmp", str(bmp8(16, 8, px)));
    kafont_s *font = nullptr;
    EXPECT_EQ(slots::fatal_of([&] { font = KaFntCreate("one.bmp", 8, 3, 0, "A"); }), "");
    if (font)
        KaFntDestroy(font);
    EXPECT_EQ(slots::fatal_of([] { KaFntCreate("one.bmp", 9, 3, 0, "A"); }), "Off end of map guvnor");
}
