// The engine texture table: handles and the slot search, queries, reference
// counts, creation into caller memory, BMP files and images in memory, the
// native file reader and the graphics-memory numbers.
#include <gtest/gtest.h>

#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

#include "ka3d/karndr.h"
#include "ka3d/kamtl.h"
#include "ka3d/kavport.h"
#include "kacore/kamem.h"
#include "port/host/om_stubs.h"
#include "tests/kacore/kafile_host0.h"
#include "tests/kaps2/ps2txtr/slots_fixture.h"
#include "tests/port/render/tex/tex_record.h"

using namespace slots;

namespace {

using bytes = std::vector<uint8_t>;

// Appends the low n bytes of v, lowest byte first, so v 0x0102 with n 2 adds 02 01. n may be at
// most 4, because shifting a 32-bit value by 32 or more is undefined.
void le(bytes &b, uint32_t v, int n)
{
    for (int i = 0; i < n; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

// A BMP file: the 14-byte file header, the 40-byte information header, the
// palette as stored (B, G, R, x) and the rows bottom-up, unpadded; gap bytes
// between the palette and the pixels test the pixel-data offset.
bytes bmp(int w, int h, int bits, const bytes &pal, const bytes &rows, int gap = 0)
{
    bytes b = {'B', 'M'};
    // The pixel-data offset counts everything before the rows. A 4 by 4 24-bit file with a gap of
    // 6 gets 14 + 40 + 0 + 6 = 60, and an 8-bit file with 1024 palette bytes gets 1078.
    uint32_t off = 14 + 40 + (uint32_t)pal.size() + (uint32_t)gap;
    le(b, off + (uint32_t)rows.size(), 4);
    le(b, 0, 4);
    le(b, off, 4);
    le(b, 40, 4);
    le(b, (uint32_t)w, 4);
    // The cast keeps the bit pattern of a negative height: -2 is stored as FE FF FF FF, which the
    // refusal test relies on.
    le(b, (uint32_t)h, 4);
    le(b, 1, 2);
    le(b, (uint32_t)bits, 2);
    // Six zero fields complete the information header: 16 bytes are written above from its size
    // field on, and 24 more make the 40 it announces.
    for (int i = 0; i < 6; i++)
        le(b, 0, 4);
    b.insert(b.end(), pal.begin(), pal.end());
    // The filler differs from the pixel values the flip test expects, so a reader that took the
    // rows straight after the palette would fail there.
    b.insert(b.end(), (size_t)gap, 0xEE);
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// Builds the string from the byte range, not from a C string, so the zero bytes inside a BMP do
// not end it early.
std::string str(const bytes &b)
{
    return std::string(b.begin(), b.end());
}

// Adds a host directory and an initialised file layer to the slot fixture, so a test can write a
// file under a name and hand that same name to a texture reader.
class KaTex : public Slots {
protected:
    void SetUp() override
    {
        Slots::SetUp();
        kafile_host0::setup("test_katex");
        KaErrorLogInit();
        // These globals outlive a single test, so each test sets them again before the file system
        // starts. Buffering and the packed lookup stay off.
        kafile_buffering_enabled = 0;
        kafile_try_packed = 0;
        curr_dat = nullptr;
        KaFileInitEx(0, 0);
    }
    // Frees a descriptor that a reader took from the heap.
    static void drop(katex_s *d)
    {
        if (!d)
            return;
        // The pixels go first because their pointer is stored in the descriptor. The palette needs
        // no free of its own: the palette test below finds it inside the pixel block.
        KaMemFreeFn(d->bits, "test", __LINE__);
        KaMemFreeFn(d, "test", __LINE__);
    }
};

// ------------------------------------------------------------- the table

TEST_F(KaTex, HandlesFollowTheSlotFoundLast)
{
    // An 8 by 8 image at 32 bits takes 64 * 4 = 256 bytes.
    bytes px(64 * 4);
    // The values are type, width, height, mip count, pixels and palette, in that order. The same
    // layout serves all the descriptors in these tests.
    katex_s d{3, 8, 8, 0, px.data(), nullptr};
    EXPECT_EQ(KaTexCreate(&d), 1);
    EXPECT_EQ(KaTexCreate(&d), 2);
    KaTexDestroy(1);
    EXPECT_EQ(katex_alloc_cnt, 1);
    // Slot 0 is free again after the destroy, yet the new handle is 3: the search goes on behind
    // the slot it found last and does not restart at the front.
    EXPECT_EQ(KaTexCreate(&d), 3);
    EXPECT_EQ(katex_alloc_cnt, 2);
    // Handles count from 1 and slots from 0, so handle 3 is tinfo[2]. Handle 0 is thereby left to
    // mean no texture.
    EXPECT_EQ(tinfo[2].flags, (uint32_t)KATEX_INUSE);
    EXPECT_EQ(tinfo[2].spec.bits, nullptr); // the pixels stay the caller's
    EXPECT_EQ(tinfo[2].spec.width, 8);
    // No descriptor: an external slot with nothing in it.
    EXPECT_EQ(KaTexCreate(nullptr), 4);
    EXPECT_EQ(tinfo[3].flags, (uint32_t)(KATEX_INUSE | KATEX_EXTERNAL));
}

TEST_F(KaTex, AFullTableIsFatalOrZeroForStreams)
{
    // KaTexGetSysBuffSize counts the bare slots only, so the room for alignment is added here. The
    // cursor starts one byte in and rounding it up to 16 costs at most 15 more, which the extra 32
    // bytes cover.
    std::vector<uint8_t> mem((size_t)KaTexGetSysBuffSize(3) + 32);
    void *cursor = mem.data() + 1;
    KaTexInitEx(&cursor, 3);
    EXPECT_EQ((uintptr_t)tinfo % 16, 0u);
    // The cursor comes back just behind the third slot, counted from the aligned start of the
    // table and not from the address passed in.
    EXPECT_EQ((char *)cursor, (char *)tinfo + 3 * sizeof(katexslot_s));
    EXPECT_EQ(tex_allocmax, 3);
    for (int i = 1; i <= 3; i++)
        EXPECT_EQ(KaTexCreateStream(nullptr), i);
    // With all three slots taken the stream variant answers 0 and leaves the count alone, while
    // KaTexCreate below treats the same state as fatal. A caller of the stream variant must
    // therefore test for 0.
    EXPECT_EQ(KaTexCreateStream(nullptr), 0);
    EXPECT_EQ(katex_alloc_cnt, 3);
    EXPECT_EQ(fatal_of([] { KaTexCreate(nullptr); }), "Unable to allocate texture");
    // 1025 is one more than the 1024 slots of the default table, and the request ends in an
    // assert.
    EXPECT_EQ(fatal_of([] { void *c = nullptr; KaTexInitEx(&c, 1025); }), "assert");
    // tinfo still points into mem, which dies with this test. Closing and initialising again puts
    // the built-in table back before that.
    KaTexClose();
    KaTexInit();
    EXPECT_EQ(tinfo, default_tinfo);
    EXPECT_EQ(tex_allocmax, 1024);
}

TEST_F(KaTex, CallerMemoryHoldsThePacketsAndMarksTheSlotExternal)
{
    std::vector<uint8_t> px(16 * 16);
    // A 16 by 16 image of type 5 has one byte a pixel, 256 in all. No palette is given, yet a
    // palette packet is still expected below.
    katex_s d{5, 16, 16, 0, px.data(), nullptr};
    std::vector<uint8_t> mem(8192);
    void *cursor = mem.data(), *end = mem.data() + mem.size();
    int h = KaTexCreateEx(&d, &cursor, &end);
    // The reference leads into the table and not to a copy, so the check after the destroy sees
    // what the destroy left in the slot.
    const kaps2tex_s &p = tinfo[h - 1].ps2tex;
    EXPECT_EQ(tinfo[h - 1].flags, (uint32_t)(KATEX_INUSE | KATEX_EXTERNAL));
    // Both the pixel packet and the palette packet must come from the caller's block, between its
    // first byte and its end.
    for (void *q : {(void *)p.mipdata[0], (void *)p.paldata}) {
        EXPECT_GE((uint8_t *)q, mem.data());
        EXPECT_LT((uint8_t *)q, mem.data() + mem.size());
    }
    EXPECT_GT((uint8_t *)cursor, mem.data());
    // The engine heap is back for later allocations.
    void *after = KaMemAllocFn(16, "test", __LINE__);
    // If creation left the allocator pointed at the caller's block, this allocation would land
    // inside mem. It has to lie before or behind it.
    EXPECT_TRUE(after < (void *)mem.data() || after >= (void *)(mem.data() + mem.size()));
    KaMemFreeFn(after, "test", __LINE__);
    // An external slot's packets are not freed by the destroy.
    KaTexDestroy(h);
    EXPECT_EQ(p.mipdata[0] != nullptr, true);
}

TEST_F(KaTex, CloseReleasesEverySlotItOwns)
{
    bytes px(64 * 4);
    katex_s d{3, 8, 8, 0, px.data(), nullptr};
    int a = KaTexCreate(&d);
    KaTexCreate(&d);
    // The renderer's texture is looked up before the close, because the released handle can no
    // longer serve to find it for the comparison below.
    om_tex *ta = om_rndr_texture(a);
    // Zeroing the job count leaves only the close's own jobs to count: one per texture, so two,
    // the first of them freeing the texture of handle a.
    om_njobs = 0;
    KaTexClose();
    EXPECT_EQ(katex_alloc_cnt, 0);
    EXPECT_EQ(tpid, 0);
    EXPECT_EQ(om_njobs, 2u);
    EXPECT_EQ(jobs()[0], (job{OM_JOB_FREE_TEX, ta}));
    EXPECT_EQ(tinfo[0].flags & KATEX_INUSE, 0u);
    EXPECT_EQ(KaTexGetPointers(a, nullptr, nullptr), 0);
}

// ------------------------------------------------------------- queries

TEST_F(KaTex, QueriesOfAHandleAndOfNone)
{
    bytes px(64 * 32 * 4);
    katex_s d{3, 64, 32, 0, px.data(), nullptr};
    int h = KaTexCreate(&d);
    EXPECT_EQ(KaTexType(h), 3u);
    EXPECT_EQ(KaTexWidth(h), 64);
    EXPECT_EQ(KaTexHeight(h), 64); // the width, as the console answers
    EXPECT_EQ(KaTexHasAlpha(h), 1);
    katexslot_s *slot = nullptr;
    kaps2tex_s *rec = nullptr;
    EXPECT_EQ(KaTexGetPointers(h, &slot, &rec), 1);
    EXPECT_EQ(slot, &tinfo[h - 1]);
    EXPECT_EQ(rec, &tinfo[h - 1].ps2tex);
    EXPECT_EQ(KaTexGetTextAddr(h), gs_botfree);
    // Packet sizes are kept in units of 256 bytes, hence the factor between the record and the
    // answer in bytes.
    EXPECT_EQ(KaTexGetReqSize(h, 0), (int)tinfo[h - 1].ps2tex.pktsize[0] * 256);

    // Zero and negative handles must all be harmless: queries answer 0, and the destroy and the
    // address assignment return without touching the table. The count of 1 after the loop shows
    // that no destroy reached the real texture.
    for (int none : {0, -1, -1000}) {
        EXPECT_EQ(KaTexType(none), 0u);
        EXPECT_EQ(KaTexWidth(none), 0);
        EXPECT_EQ(KaTexHeight(none), 0);
        EXPECT_EQ(KaTexHasAlpha(none), 0);
        EXPECT_EQ(KaTexRef(none), 0u);
        EXPECT_EQ(KaTexUnRef(none), 0u);
        EXPECT_EQ(KaTexGetReqSize(none, 0), 0);
        EXPECT_EQ(KaTexGetTextAddr(none), 0);
        EXPECT_EQ(KaTexGetPointers(none, &slot, &rec), 0);
        KaTexDestroy(none);
        KaTexAssignTempAddr(none);
    }
    EXPECT_EQ(katex_alloc_cnt, 1);
}

TEST_F(KaTex, TypeTables)
{
    // Expected bits per pixel, alpha bits and palette bytes of a type. The palette sizes are
    // entries times four bytes: 16 * 4 = 64 for type 4 and 256 * 4 = 1024 for type 5. Types 6 and
    // 19 answer 0 throughout.
    struct Row {
        uint32_t type;
        int bits, alpha, pal;
    } rows[] = {{0, 16, 0, 0}, {1, 16, 4, 0}, {2, 24, 0, 0}, {3, 32, 8, 0},
                {4, 4, 0, 64}, {5, 8, 0, 1024}, {6, 0, 0, 0}, {19, 0, 0, 0}};
    for (const Row &r : rows) {
        EXPECT_EQ(KaTexPixelSize(r.type), r.bits) << r.type;
        EXPECT_EQ(KaTexAlphaBits(r.type), r.alpha) << r.type;
        EXPECT_EQ(KaTexPalSize(r.type), r.pal) << r.type;
    }
    // Four bits a pixel make half a byte: 16 * 8 / 2 = 64. The 24-bit case below gives 10 * 10 * 3
    // = 300.
    EXPECT_EQ(KaTexImgSize(4, 16, 8), 64);
    EXPECT_EQ(KaTexImgSize(2, 10, 10), 300);
    // The last argument counts the levels after the base. The sides halve each time: 64 * 64 * 3 =
    // 12288, 32 * 32 * 3 = 3072 and 16 * 16 * 3 = 768.
    EXPECT_EQ(KaTexImgSizeMM(2, 64, 64, 2), 12288 + 3072 + 768);
    // The levels are 8 by 4, 4 by 2, 2 by 1 and 1 by 0. A side of 1 halves to 0 and is not held at
    // 1, so the last level adds nothing.
    EXPECT_EQ(KaTexImgSizeMM(5, 8, 4, 3), 32 + 8 + 2 + 0);
    EXPECT_EQ(KaTexGetSysBuffSize(2), 2 * (int)sizeof(katexslot_s));
}

TEST_F(KaTex, ReferenceCountsStayInTheirSixteenBits)
{
    int h = KaTexCreate(nullptr);
    // Ref and UnRef return the whole flags word with the count in its low 16 bits, so the expected
    // values carry the two flags of an empty external slot.
    uint32_t base = KATEX_INUSE | KATEX_EXTERNAL;
    EXPECT_EQ(KaTexRef(h), base | 1);
    EXPECT_EQ(KaTexRef(h), base | 2);
    EXPECT_EQ(KaTexUnRef(h), base | 1);
    EXPECT_EQ(KaTexUnRef(h), base);
    // One release too many wraps the count from 0 to 0xFFFF without borrowing from the flags above
    // it. The next reference wraps it back to 0 without carrying into them.
    EXPECT_EQ(KaTexUnRef(h), base | 0xFFFF);
    EXPECT_EQ(KaTexRef(h), base);
}

// ------------------------------------------------------------- BMP

TEST_F(KaTex, RgbBitmapIsFlippedAndPointSampled)
{
    // Row r of the file is image row 3 - r; pixel (x, y) of the image holds
    // (x, y, 0x40 + x + 4y) as B, G, R.
    bytes rows;
    for (int r = 0; r < 4; r++)
        for (int x = 0; x < 4; x++) {
            // The file stores its bottom row first, so r 0 writes image row 3. Image pixel (1, 2)
            // becomes the bytes 1, 2 and 0x40 + 1 + 8 = 0x49.
            int y = 3 - r;
            rows.insert(rows.end(), {(uint8_t)x, (uint8_t)y, (uint8_t)(0x40 + x + 4 * y)});
        }
    // The gap of 6 moves the pixels from byte 54 to byte 60, so the reader has to follow the
    // offset field of the header.
    kafile_host0::file("tex/rgb.bmp", str(bmp(4, 4, 24, {}, rows, 6)));
    katex_s *d = KaTexReadBitmapMM("tex/rgb.bmp", 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, 2u);
    EXPECT_EQ(d->width, 4);
    EXPECT_EQ(d->height, 4);
    // One extra level was asked for and the count is 2, so a file reader's mip count includes the
    // base image.
    EXPECT_EQ(d->mmcnt, 2);
    EXPECT_EQ(d->pal, nullptr);
    const uint8_t *px = (const uint8_t *)d->bits;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            // Rows follow each other without padding, three bytes a pixel: pixel (1, 2) starts at
            // (2 * 4 + 1) * 3 = 27.
            const uint8_t *p = px + (y * 4 + x) * 3;
            ASSERT_EQ(p[0], x);
            ASSERT_EQ(p[1], y);
        }
    // Level 1 starts right behind the base image, at 4 * 4 * 3 = 48 bytes.
    const uint8_t *l1 = px + 48;
    // Each pixel of the 2 by 2 level is the top left one of its 2 by 2 block. The last comes from
    // (2, 2) with red 0x40 + 2 + 8 = 0x4A; an average of the block would give other values.
    const int at[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(l1[i * 3 + 0], at[i][0]) << i;
        EXPECT_EQ(l1[i * 3 + 1], at[i][1]) << i;
        EXPECT_EQ(l1[i * 3 + 2], 0x40 + at[i][0] + 4 * at[i][1]) << i;
    }
    drop(d);
    // A file that cannot be opened gives a null descriptor and is not fatal, unlike the bad files
    // in the refusal test.
    EXPECT_EQ(KaTexReadBitmap("tex/missing.bmp"), nullptr);
}

TEST_F(KaTex, PalettesSwapFromFilesAndNotFromMemory)
{
    bytes pal(1024, 0);
    // Entry 0 as stored is blue 10, green 20, red 30. Three different values make an exchange of
    // red and blue visible.
    pal[0] = 10, pal[1] = 20, pal[2] = 30, pal[3] = 0;
    bytes rows = {0, 1, 2, 3, 4, 5, 6, 7}; // 4 by 2, bottom row first
    bytes file = bmp(4, 2, 8, pal, rows);
    kafile_host0::file("pal8.bmp", str(file));

    katex_s *f = KaTexReadBitmap("pal8.bmp");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, 5u);
    EXPECT_EQ(f->mmcnt, 1);
    const uint8_t *fp = (const uint8_t *)f->pal;
    // The file reader exchanges the first and third byte of an entry, so red comes first; the
    // second and fourth stay in place.
    EXPECT_EQ(bytes(fp, fp + 4), (bytes{30, 20, 10, 0}));
    EXPECT_EQ(fp, (const uint8_t *)f->bits + 8); // after the pixels
    EXPECT_EQ(bytes((uint8_t *)f->bits, (uint8_t *)f->bits + 8), (bytes{4, 5, 6, 7, 0, 1, 2, 3}));

    // The memory reader gets a pointer and no length, so the caller must hand it a complete image.
    // It leaves the palette in stored order and the mip count at 0, where the file reader sets 1,
    // but it flips the rows just the same.
    katex_s *m = KaTexReadBitmapMem(file.data());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->mmcnt, 0);
    const uint8_t *mp = (const uint8_t *)m->pal;
    EXPECT_EQ(bytes(mp, mp + 4), (bytes{10, 20, 30, 0}));
    EXPECT_EQ(bytes((uint8_t *)m->bits, (uint8_t *)m->bits + 8), (bytes{4, 5, 6, 7, 0, 1, 2, 3}));
    drop(f);
    drop(m);

    // 4 bits: 16 entries, the rows flipped as whole bytes.
    bytes pal4(64, 0);
    // Entry 15 starts at byte 15 * 4 = 60. Using the last entry shows that the exchange runs to
    // the end of the short palette.
    pal4[60] = 1, pal4[62] = 3;
    kafile_host0::file("pal4.bmp", str(bmp(4, 2, 4, pal4, {0x01, 0x23, 0x45, 0x67})));
    katex_s *p4 = KaTexReadBitmap("pal4.bmp");
    ASSERT_TRUE(p4);
    EXPECT_EQ(p4->type, 4u);
    // A row of four 4-bit pixels is two bytes, so the flip trades 01 23 for 45 67 and keeps the
    // order of the two pixels within a byte.
    EXPECT_EQ(bytes((uint8_t *)p4->bits, (uint8_t *)p4->bits + 4), (bytes{0x45, 0x67, 0x01, 0x23}));
    EXPECT_EQ(((uint8_t *)p4->pal)[60], 3);
    EXPECT_EQ(((uint8_t *)p4->pal)[62], 1);
    drop(p4);
}

TEST_F(KaTex, BitmapRefusals)
{
    kafile_host0::file("b16.bmp", str(bmp(2, 2, 16, {}, bytes(8))));
    kafile_host0::file("p8.bmp", str(bmp(8, 8, 8, bytes(1024), bytes(64))));
    kafile_host0::file("huge.bmp", str(bmp(100000, 2, 24, {}, bytes(6))));
    kafile_host0::file("down.bmp", str(bmp(2, -2, 24, {}, bytes(12))));
    EXPECT_EQ(fatal_of([] { KaTexReadBitmap("b16.bmp"); }),
              "KaTexLoadBitmap:Bad BitCount <16> on loading bitmap <b16.bmp>");
    // The paletted file is refused because of the extra mip level asked for; an 8-bit bitmap
    // without one loads in the test above.
    EXPECT_EQ(fatal_of([] { KaTexReadBitmapMM("p8.bmp", 1); }), "Doh");
    EXPECT_EQ(fatal_of([] { KaTexReadBitmap(nullptr); }), "assert");
    // The message carries the size read from the header, so the file needs no more than six bytes
    // of pixels to get this far. The negative height below is refused the same way.
    EXPECT_EQ(fatal_of([] { KaTexReadBitmap("huge.bmp"); }),
              "KaTexLoadBitmap:Bad size <100000x2> on loading bitmap <huge.bmp>");
    EXPECT_EQ(fatal_of([] { KaTexReadBitmap("down.bmp"); }),
              "KaTexLoadBitmap:Bad size <2x-2> on loading bitmap <down.bmp>");
    // The memory reader makes the same bit-depth check, but it has no file name to put in its
    // message.
    bytes mem16 = bmp(2, 2, 16, {}, bytes(8));
    EXPECT_EQ(fatal_of([&] { KaTexReadBitmapMem(mem16.data()); }),
              "KaTexLoadBitmap:Bad BitCount <16> on loading memory bitmap");
}

TEST_F(KaTex, ShortOrMisplacedPixelDataReadsAsZeros)
{
    bytes far = bmp(4, 2, 24, {}, bytes(24, 9));
    // Bytes 10 to 13 hold the pixel offset, lowest byte first, so this makes it 0x7FFFFFF0 in a
    // file of only 78 bytes.
    far[10] = 0xF0, far[11] = 0xFF, far[12] = 0xFF, far[13] = 0x7F; // pixel data far past the end
    kafile_host0::file("far.bmp", str(far));
    // A row is 4 * 3 = 12 bytes, so the file holds one of its two rows. The first stored row is
    // the bottom one, and the top row is what the reader has to fill with zeros.
    bytes cut = bmp(4, 2, 24, {}, bytes(12, 9)); // the bottom row only
    kafile_host0::file("cut.bmp", str(cut));
    katex_s *a = KaTexReadBitmap("far.bmp");
    ASSERT_TRUE(a);
    EXPECT_EQ(bytes((uint8_t *)a->bits, (uint8_t *)a->bits + 24), bytes(24, 0));
    katex_s *b = KaTexReadBitmap("cut.bmp");
    ASSERT_TRUE(b);
    bytes want(12, 0);
    want.insert(want.end(), 12, 9); // the stored bottom row ends up last
    EXPECT_EQ(bytes((uint8_t *)b->bits, (uint8_t *)b->bits + 24), want);
    drop(a);
    drop(b);
}

TEST_F(KaTex, BitmapIntoACallersBuffer)
{
    // The base level takes 8 * 8 * 3 = 192 bytes. All pixels are 7, so every point-sampled level
    // below it is 7 as well.
    bytes rows(8 * 8 * 3, 7);
    kafile_host0::file("b.bmp", str(bmp(8, 8, 24, {}, rows)));
    std::vector<uint8_t> buf(1024);
    // Starting three bytes into the buffer forces the reader to align the descriptor and the
    // pixels itself.
    void *cursor = buf.data() + 3, *end = buf.data() + buf.size();
    katex_s *d = KaTexReadBitmapMMEx("b.bmp", 2, &cursor, &end);
    ASSERT_TRUE(d);
    EXPECT_EQ((uintptr_t)d % 16, 0u);
    EXPECT_GE((uint8_t *)d, buf.data());
    EXPECT_GE((uint8_t *)d->bits, (uint8_t *)d + 32);
    EXPECT_EQ((uintptr_t)d->bits % 16, 0u);
    EXPECT_LE((uint8_t *)cursor, buf.data() + buf.size());
    // The levels take 192, 48 and 12 bytes, so the last byte of the 2 by 2 level is at 192 + 48 +
    // 11 = 251.
    EXPECT_EQ(((uint8_t *)d->bits)[192 + 48 + 11], 7); // last byte of level 2

    // The descriptor's 32 bytes and the 192 of the base level come to 224, so 200 bytes are too
    // few even without extra levels.
    std::vector<uint8_t> small(200);
    cursor = small.data(), end = small.data() + small.size();
    EXPECT_EQ(fatal_of([&] { KaTexReadBitmapMMEx("b.bmp", 0, &cursor, &end); }), "Buffer overflow");
}

// ------------------------------------------------------------- native files

TEST_F(KaTex, NativeFilesLoadOnSixteenBytes)
{
    texrec::header h;
    h.width = 8, h.height = 8, h.type = 3;
    texrec::bytes rec = texrec::head(h);
    texrec::append(rec, texrec::level(1, 1, 1, texrec::upload(8, 8, texrec::bytes(256, 5))));
    kafile_host0::file("t.tex", std::string(rec.begin(), rec.end()));
    kafile_host0::file("empty.tex", "");

    std::vector<uint8_t> buf(rec.size() + 64);
    int size = -1;
    // Whatever the alignment of buf, this pointer and the formula for pad below show how many
    // bytes the loader skips to reach a 16-byte boundary.
    void *at = buf.data() + 1;
    // The room is the record plus 15, the largest padding that can be needed, so the load fits
    // from any start address.
    int id = KaTexReadNative("t.tex", at, (int)rec.size() + 15, &size);
    ASSERT_EQ(id, 1);
    uintptr_t pad = (((uintptr_t)at + 15) & ~(uintptr_t)15) - (uintptr_t)at;
    // The reported size includes the padding, so at + size is the first byte behind the loaded
    // record.
    EXPECT_EQ(size, (int)(pad + rec.size()));
    // The packet pointer leads into the caller's buffer, so the buffer must live as long as the
    // texture does.
    EXPECT_EQ((uintptr_t)tinfo[0].ps2tex.mipdata[0] - (uintptr_t)at, pad + 16 + 20);
    ASSERT_TRUE(om_rndr_texture(1));

    EXPECT_EQ(KaTexReadNative("missing.tex", buf.data(), (int)buf.size(), nullptr), 0);
    EXPECT_EQ(KaTexReadNative("empty.tex", buf.data(), (int)buf.size(), nullptr), 0);
    // A file larger than the room is not read: no texture is made of it.
    EXPECT_EQ(KaTexReadNative("t.tex", buf.data(), 40, &size), 0);
    // The three reads that failed took no slot; only the first texture counts.
    EXPECT_EQ(katex_alloc_cnt, 1);
}

TEST_F(KaTex, RecoveredNativeDataReadsBackAsTheSameTexture)
{
    texrec::header h;
    h.width = 16, h.height = 16, h.type = 5, h.psm = 0x13, h.upload_psm = 0x13, h.levels = 2;
    texrec::bytes rec = texrec::head(h);
    // The palette has 256 entries of four bytes, and the levels are 16 by 16 and 8 by 8 at one
    // byte a pixel. Each gets its own pattern, so that a block mistaken for another shows up in
    // the comparisons.
    texrec::bytes clut(1024), l0(256), l1(64);
    for (size_t i = 0; i < clut.size(); i++)
        clut[i] = (uint8_t)(i * 5);
    for (size_t i = 0; i < l0.size(); i++)
        l0[i] = (uint8_t)(255 - i);
    for (size_t i = 0; i < l1.size(); i++)
        l1[i] = (uint8_t)(i * 3);
    texrec::append(rec, texrec::clut_block(texrec::upload(16, 16, clut)));
    texrec::append(rec, texrec::level(1, 1, 1, texrec::upload(16, 16, l0), 4));
    texrec::append(rec, texrec::level(1, 1, 1, texrec::upload(8, 8, l1)));
    // Byte 8 of the record is the one that must come back as nativeword after the round trip.
    rec[8] = 0x5A;
    int a = KaTexCreateNative(rec.data());
    ASSERT_EQ(a, 1);

    for (int path3 : {0, 1}) {
        katex_use_path3 = path3;
        // The packet addresses are checked modulo 128 below, which only means something when the
        // buffer itself starts on a 128-byte boundary.
        alignas(128) static uint8_t out[8192];
        int n = KaTexRecoverNativeData(a, out, sizeof out);
        ASSERT_GT(n, 0);
        // This call writes to the upper half of the buffer, to keep clear of the data at its start
        // that the next line loads.
        EXPECT_EQ(KaTexRecoverNativeDataEx(a, out + 4096, 4096, 1, 0, 0), 16);
        int b = om_ps2tx_native(out, (size_t)n);
        ASSERT_GT(b, 0) << path3;
        const kaps2tex_s &p = tinfo[b - 1].ps2tex;
        EXPECT_EQ(p.nativeword, 0x5A);
        // The upload path decides where the pixels fall: on a 128-byte boundary without path 3,
        // and 16 bytes before the next one with it, 128 - 16 = 112.
        for (int L = 0; L < 2; L++)
            EXPECT_EQ((uintptr_t)p.mipdata[L] % 128, path3 ? 112u : 0u) << L;
        om_tex *ta = om_rndr_texture(a), *tb = om_rndr_texture(b);
        ASSERT_TRUE(ta && tb);
        EXPECT_EQ(memcmp(ta->palette, tb->palette, sizeof ta->palette), 0);
        ASSERT_EQ(tb->level_count, 2u);
        EXPECT_EQ(memcmp(ta->levels[0].pixels, tb->levels[0].pixels, 256), 0);
        EXPECT_EQ(memcmp(ta->levels[1].pixels, tb->levels[1].pixels, 64), 0);
        // The returned length is exact: with one byte less the same call is fatal.
        EXPECT_EQ(fatal_of([&] { KaTexRecoverNativeData(a, out, n - 1); }), "Recovery buffer overflow");
    }
    // The switch is a global, so it goes back to 0 for the code and tests that follow.
    katex_use_path3 = 0;
    uint8_t none[16];
    EXPECT_EQ(KaTexRecoverNativeData(0, none, 16), 0);
    EXPECT_EQ(KaTexRecoverNativeData(7, none, 16), 0);
}

// Walks the list of stub sites for the named function. The count is a running total and a name not
// in the list reads as 0, so callers compare the values before and after a call.
uint32_t stub_hits(const char *name)
{
    for (om_stub_site *s = om_stub_hits.load(); s; s = s->next)
        if (strcmp(s->function, name) == 0)
            return s->hits.load();
    return 0;
}

TEST_F(KaTex, PacketWritersCheckTheirTexturesAndLeaveThePacket)
{
    om_stub_set_continue(true);
    int h = KaTexCreate(nullptr), pal = KaTexCreate(nullptr);
    char packet[16];
    // One table drives both writers, as they share a signature. Its handle 1 is h, the first
    // texture of a fresh table; -1 selects the surface state and 0 is no texture. A null stub name
    // means no stub count is checked.
    struct Row {
        const char *what;
        void *(*write)(void *, int);
        int h;
        const char *stub;
    } rows[] = {
        {"surface", KaTexSet, -1, "Ps2TxSetSurfaceStateData"},
        {"texture", KaTexSet, 1, "Ps2TxSetStateData"},
        {"none", KaTexSet, 0, nullptr},
        {"upload", KaTexAccomodate, 1, "KaPs2TxGenUpload"},
        {"upload of none", KaTexAccomodate, 0, nullptr},
    };
    for (const Row &r : rows) {
        uint32_t before = r.stub ? stub_hits(r.stub) : 0;
        // The returned pointer is where the next packet data goes. Getting the same pointer back
        // means nothing was added to the packet.
        EXPECT_EQ(r.write(packet, r.h), (void *)packet) << r.what;
        if (r.stub) {
            EXPECT_EQ(stub_hits(r.stub), before + 1) << r.what;
        }
    }
    EXPECT_EQ(KaTexSetPal(packet, h, pal), (void *)packet);
    EXPECT_EQ(KaTexGetTex0(h), 0u);
    EXPECT_EQ(KaTexGetTex0(0), 0u);

    KaTexDestroy(h);
    EXPECT_EQ(fatal_of([&] { KaTexSet(packet, h); }), "Attempted to set released texture");
    EXPECT_EQ(fatal_of([&] { KaTexSetPal(packet, pal, h); }), "Attempted to set released texture");
    // A released texture is fatal to the upload only while txupload_on is set; with it at 0 the
    // packet passes through untouched. KaTexSet and KaTexSetPal refused it above without the
    // switch being changed.
    txupload_on = 0;
    EXPECT_EQ(KaTexAccomodate(packet, h), (void *)packet);
    txupload_on = 1;
    EXPECT_EQ(fatal_of([&] { KaTexAccomodate(packet, h); }), "Attempted to accomodate released texture");
    EXPECT_EQ(fatal_of([&] { KaTexAccomodateRS(nullptr, h); }), "Attempted to accomodate released texture");
    txupload_on = 0;
}

// The GS register writes of a packet: value, register, in pairs.
std::vector<uint64_t> gs_words(const void *packet, const void *end)
{
    // The length comes from the writer's returned end pointer, so an untouched packet gives an
    // empty list. memcpy allows the packet any alignment.
    std::vector<uint64_t> w((size_t)((const char *)end - (const char *)packet) / 8);
    memcpy(w.data(), packet, w.size() * 8);
    return w;
}

TEST_F(KaTex, RenderTargetsWriteTheirFrameAndSetTheRenderersSize)
{
    katex_s desc{14, 64, 32, 0, nullptr, nullptr};
    int rt = KaTexCreate(&desc);
    kaps2tex_s &p = tinfo[rt - 1].ps2tex;
    // These two fields end up in the frame value below, the width at bit 16 and the mode at bit
    // 24.
    p.tbw[0] = 10;
    p.datamode = 2;
    gs_botfree = 0x1000;
    // The base is taken from gsaddr, then from surfaddr when that is 0, then from gs_botfree when
    // both are. It is divided by 32: 0x800 gives 0x40, 0x400 gives 0x20 and 0x1000 gives 0x80.
    struct Row {
        const char *what;
        uint32_t gsaddr, surfaddr, base;
    } rows[] = {
        {"its base", 0x800, 0x400, 0x800 / 32},
        {"its fixed address", 0, 0x400, 0x400 / 32},
        {"the free bottom", 0, 0, 0x1000 / 32},
    };
    for (const Row &r : rows) {
        p.gsaddr = r.gsaddr;
        p.surfaddr = r.surfaddr;
        // Cleared for each row, so the sizes checked below can only come from this call. The last
        // two are powers of two: 1 << 6 is 64 and 1 << 5 is 32.
        karndr_pixel_width = karndr_pixel_height = karndr_pixel_p2w = karndr_pixel_p2h = 0;
        uint64_t packet[4] = {};
        void *end = KaTexSetRenderTarget(packet, rt);
        // For the first row this is 0x40 | 0xA0000 | 0x2000000 = 0x020A0040.
        uint64_t frame = r.base | 10ull << 16 | 2ull << 24;
        EXPECT_EQ(gs_words(packet, end), (std::vector<uint64_t>{frame, KATEX_GS_FRAME_1})) << r.what;
        EXPECT_EQ(cur_rt, frame) << r.what;
        EXPECT_EQ(karndr_pixel_width, 64) << r.what;
        EXPECT_EQ(karndr_pixel_height, 32) << r.what;
        EXPECT_EQ(karndr_pixel_p2w, 6) << r.what;
        EXPECT_EQ(karndr_pixel_p2h, 5) << r.what;
    }

    // A released target writes nothing and leaves the renderer's size, but
    // is the current target with base 0; no handle at all gives 0.
    KaTexDestroy(rt);
    uint64_t packet[2] = {};
    EXPECT_EQ(KaTexSetRenderTarget(packet, rt), (void *)packet);
    // The width and mode are still read from the released slot, so only the base part of the value
    // is 0.
    EXPECT_EQ(cur_rt, 10ull << 16 | 2ull << 24);
    EXPECT_EQ(karndr_pixel_width, 64);
    EXPECT_EQ(KaTexSetRenderTarget(packet, 0), (void *)packet);
    EXPECT_EQ(cur_rt, 0u);
    EXPECT_EQ(packet[0], 0u);
}

TEST_F(KaTex, DepthBuffersSetTheStreamsStateOnlyForATextureInUse)
{
    om_stub_set_continue(true);
    int zb = KaTexCreate(nullptr);
    char packet[16];
    // Both counts are taken first, since the stubs may have been hit earlier in the same process.
    uint32_t set = stub_hits("KaRndrStreamSetZBState"), add = stub_hits("KaRndrStreamAddZBState");
    EXPECT_EQ(KaTexSetZBuffer(packet, zb), (void *)packet);
    EXPECT_EQ(stub_hits("KaRndrStreamSetZBState"), set + 1);
    EXPECT_EQ(stub_hits("KaRndrStreamAddZBState"), add + 1);
    KaTexDestroy(zb);
    EXPECT_EQ(KaTexSetZBuffer(packet, zb), (void *)packet);
    EXPECT_EQ(KaTexSetZBuffer(packet, 0), (void *)packet);
    EXPECT_EQ(stub_hits("KaRndrStreamSetZBState"), set + 1);
}

// TEXFLUSH, TEX1 and CLAMP from a material: the mip levels count only for a
// mipmapped material with a texture; the second context when the byte after
// the callback is set; the system's mipmap values when they are forced.
TEST_F(KaTex, MaterialSettingsWriteFlushFilterAndClamp)
{
    int h = KaTexCreate(nullptr);
    // Four levels make the highest mip index 3, the MXL value in the mipmapped rows.
    tinfo[h - 1].ps2tex.levels = 4;
    // These differ from the material's own -90 and 1, so the forced row shows which pair was used:
    // 0x123 at bit 32 and 2 << 19 = 0x100000.
    sys_mm_k = 0x123;
    sys_mm_l = 2;
    struct Row {
        const char *what;
        uint32_t attrib;
        int tid, context, forced;
        uint64_t tex1, clamp;
    } rows[] = {
        // MXL 3, MMAG 1, MMIN 5, L 1, K -90; WMS 1, WMT 2.
        {"mipmapped", 0x920, 1, 0, 0, 0x00000FA60008016Cull, 9},
        {"mipmapped, no texture", 0x920, 0, 0, 0, 0x00000FA600080160ull, 9},
        {"bilinear", 0x010, 1, 0, 0, 0x00000FA600080060ull, 0},
        {"point, second context", 0xC00, 1, 1, 0, 0x00000FA600080000ull, 3 << 2},
        {"forced mipmap values", 0x020, 1, 0, 1, 0x000001230010016Cull, 0},
    };
    for (const Row &r : rows) {
        // The low part of the first expected value is 3 << 2 | 1 << 5 | 5 << 6 = 0x16C, with L as
        // 1 << 19 = 0x80000. K is -90 in 12 bits, 0xFA6, from bit 32 up. CLAMP is 1 | 2 << 2 = 9.
        kamtl_s m = {};
        m.attrib.w0 = r.attrib;
        m.tid = r.tid;
        m.mm_k = -90;
        m.mm_l = 1;
        m.cbbytes[0] = (uint8_t)r.context;
        kamtl_force_mipmap = r.forced;
        // Room for exactly the three pairs the writer emits: flush, filter and clamp.
        uint64_t packet[6] = {};
        void *end = KaTexWriteMaterialSettings(packet, &m);
        EXPECT_EQ(gs_words(packet, end),
                  (std::vector<uint64_t>{1, KATEX_GS_TEXFLUSH, r.tex1, KATEX_GS_TEX1_1 + (uint64_t)r.context, r.clamp,
                                         KATEX_GS_CLAMP_1 + (uint64_t)r.context}))
            << r.what;
    }
    kamtl_force_mipmap = 0;
}

// The debug pages: 64 textures at most a page, fewer when the rows run out
// of room (sizes through the viewport: width x 16 and height x 8 virtual
// units); each drawn with a white mipmapped material of its own texture.
TEST_F(KaTex, TexturePagesHoldWhatFitsAndAtMost64)
{
    om_stub_set_continue(true);
    KaMtlInit();
    // With this viewport a 200 by 100 texture measures 200 * 16 / 16000 = 0.2 by 100 * 8 / 8000 =
    // 0.1 of the screen.
    vpCurrent.width = 16000;
    vpCurrent.height = 8000;
    // The level shows up in the page's material as mm_k 48, which is 3 in sixteenths.
    katex_display_lod = 3;
    struct Row {
        const char *what;
        int width, height, count;
        std::vector<uint32_t> drawn; // per page, from page 0
    } rows[] = {
        {"tiny", 1, 1, 70, {64, 6, 0}},
        // 0.2 by 0.1 of the screen: 3 a row, 7 rows.
        {"large", 200, 100, 25, {21, 4, 0}},
    };
    int last_first = 0; // the first texture of the last page drawn
    for (const Row &r : rows) {
        std::vector<int> made;
        for (int i = 0; i < r.count; i++) {
            made.push_back(KaTexCreate(nullptr));
            // A texture made without a descriptor has nothing in it, so the size that the page
            // layout reads is put into the slot by hand.
            tinfo[made.back() - 1].spec.width = r.width;
            tinfo[made.back() - 1].spec.height = r.height;
        }
        for (size_t page = 0; page < r.drawn.size(); page++) {
            uint32_t before = stub_hits("KaRndrRect");
            // The return value is the table's size whatever the page holds, even for a page past
            // the last texture that draws nothing.
            EXPECT_EQ(KaTexDisplayTexturePage((int)page), tex_allocmax) << r.what;
            EXPECT_EQ(stub_hits("KaRndrRect") - before, r.drawn[page]) << r.what << " page " << page;
        }
        // Handles follow the running slot search, so creation order need not be table order.
        // Sorted, index 21 is the first texture behind a full page of 21, and the value of the
        // last row of the table is the one kept.
        std::sort(made.begin(), made.end());
        last_first = made[21];
        for (int h : made)
            KaTexDestroy(h);
    }
    // Page 1 of the large ones left the page's first material on its first
    // texture, the 22nd.
    int holders = 0;
    for (const kamtl_s *m = smlist; m; m = m->snext) {
        if (m->tid != last_first)
            continue;
        holders++;
        // The mask leaves out the other attribute bits. What remains is filter 2 with depth test
        // and depth writing off; the alpha mode must be 0.
        EXPECT_EQ(kamtl_attrib(m) & (KAMTL_A_ALPHAMODE | KAMTL_A_FILTER | KAMTL_A_NOZTEST | KAMTL_A_NOZWRITE),
                  2ull << KAMTL_A_FILTER_SHIFT | KAMTL_A_NOZTEST | KAMTL_A_NOZWRITE);
        EXPECT_EQ(m->mm_k, 48);
        EXPECT_EQ(m->mm_l, 0);
        EXPECT_EQ(m->diffuse[0], 1.0f);
    }
    EXPECT_EQ(holders, 1);
    katex_display_lod = 0;
    KaMtlClose();
}

// ------------------------------------------------- graphics-memory numbers

TEST_F(KaTex, ReservationsStackAndTheTemporaryArea)
{
    // The start is rounded up to a multiple of 32 and the size to whole pages of 256 bytes. From
    // 70 that gives 96, and 1000 bytes take 4 pages, so the next free page is 100. One byte then
    // goes to 128 and ends at 129.
    gs_botfree = 70;
    EXPECT_EQ(KaTexReserve(1000), 96);
    EXPECT_EQ(gs_botfree, 100);
    EXPECT_EQ(KaTexReserve(1), 128);
    EXPECT_EQ(gs_botfree, 129);
    // Each release returns the bottom it restored, in reverse order. On an empty stack it returns
    // 0 and leaves gs_botfree as it is.
    EXPECT_EQ(KaTexUnReserve(), 100);
    EXPECT_EQ(KaTexUnReserve(), 70);
    EXPECT_EQ(KaTexUnReserve(), 0);
    EXPECT_EQ(gs_botfree, 70);
    // Even a reservation of no bytes uses up a stack entry, so this loop fills the stack and the
    // next request is answered with 0.
    for (int i = 0; i < KATEX_RESERVE_DEPTH; i++)
        ASSERT_NE(KaTexReserve(0), 0);
    EXPECT_EQ(KaTexReserve(256), 0);

    KaTexInit();
    EXPECT_EQ(katex_reserve_sp, 0);
    EXPECT_EQ(gs_top, KATEX_GS_PAGES);
    EXPECT_EQ(gs_ptr, KATEX_GS_PAGES);
    int first_free = 0;
    ps2videoGetFreeMem(&first_free, nullptr);
    EXPECT_EQ(gs_bottom, first_free);
    EXPECT_EQ(gs_botfree, gs_bottom);

    // The temporary area starts at the free bottom, and a flush returns that address.
    gs_botfree = 40;
    EXPECT_EQ(KaTexFlushTemp(), 40);
    katex_s rt{14, 64, 64, 0, nullptr, nullptr}; // 16384 bytes: 64 pages
    int a = KaTexCreate(&rt), b = KaTexCreate(&rt);
    KaTexAssignTempAddr(a);
    // 40 is moved up to 64 before use, and the 64 pages of the target then put the next temporary
    // address at 128.
    EXPECT_EQ(tinfo[a - 1].ps2tex.gsaddr, 64u);
    EXPECT_EQ(gs_tempaddr, 128);
    KaTexAssignTempAddr(b);
    EXPECT_EQ(tinfo[b - 1].ps2tex.gsaddr, 128u);
    EXPECT_EQ(gs_tempaddr, 192);
    // Cloning gives a the address of b, so both share pages 128 to 191. The size of a stays its
    // own.
    KaTexCloneTempAddr(a, b);
    EXPECT_EQ(KaTexGetTextAddr(a), 128);
    EXPECT_EQ(KaTexGetReqSize(a, 0), 64 * 256);
    EXPECT_EQ(KaTexGetReqSize(a, 7), 0);
    EXPECT_EQ(KaTexFlushTemp(), 40);
}

} // namespace
