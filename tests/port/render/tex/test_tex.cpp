// The console texture decoder on hand-made records: every pixel mode, the
// CLUT orders, mip chains, the GS unswizzle, upload chains and the texts of
// every refusal.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_tex.h"
#include "tests/port/render/tex/tex_record.h"

using namespace texrec;

namespace {

// Builds console texture records byte by byte, runs the decoder on them and checks the pixels,
// palette and level sizes it gives, or the exact refusal text. A test describes its record with
// hdr, lets record join header, CLUT block and levels, and hands the bytes to decoded, which
// clears the SDL error, decodes at once and frees the texture when it goes out of scope. Upload
// chains are also tested alone through collect. Swizzled types are checked against the GS memory
// model of tex_record.h, so the decoder's tables are not tested against themselves. After a
// refusal, most tests also require an empty texture.
struct decoded {
    om_tex t{};
    bool ok = false;
    std::string error;
    explicit decoded(const bytes &record)
    {
        SDL_ClearError();
        ok = om_tex_decode(&t, record.data(), record.size());
        error = SDL_GetError();
    }
    ~decoded() { om_tex_free(&t); }
    // Types up to 3 hold four bytes a pixel and the others one index byte, even the 4-bit types,
    // whose nibbles are spread out. A 4x2 level is thus 32 bytes for type 3 and 8 for type 4. Call
    // it only after a successful decode, for a level below level_count.
    bytes pixels(int l) const
    {
        const om_tex_level &v = t.levels[l];
        size_t n = (size_t)v.width * v.height * (t.type <= 3 ? 4 : 1);
        return bytes(v.pixels, v.pixels + n);
    }
};

// Checks the counts, the flags and each level slot, used or not, so a level left behind by a
// decode that failed midway is noticed. It looks neither at gl nor at the palette's entries, which
// lets TexFree use it on a texture whose gl fields are still set.
bool empty(const om_tex &t)
{
    if (t.type || t.version || t.alpha || t.pal_size || t.level_count)
        return false;
    for (const om_tex_level &l : t.levels)
        if (l.width || l.height || l.pixels)
            return false;
    return true;
}

// Needs a size that is a multiple of three, since each step copies three bytes. The added 0x80 is
// full alpha on the console's scale, where 128 stands for 1.0.
bytes rgb_to_rgba(const bytes &rgb)
{
    bytes out;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        out.insert(out.end(), rgb.begin() + i, rgb.begin() + i + 3);
        out.push_back(0x80);
    }
    return out;
}

// A record with one level of each palettised or direct type, the CLUT image
// given by the test.
bytes record(header h, const bytes &clut_image, const bytes &levels)
{
    // The block order is fixed: header, CLUT block for types 4 and up, then the levels. The
    // 16-entry types 4 and 6 send their palette as an 8x2 image of 64 bytes, types 5 and 7 as a
    // 16x16 image of 1024 bytes, so clut_image must have that size. For types 2 and 3 it is
    // ignored.
    bytes r = head(h);
    if (h.type >= 4) {
        bool small = h.type == 4 || h.type == 6;
        append(r, clut_block(upload(small ? 8 : 16, small ? 2 : 16, clut_image)));
    }
    append(r, levels);
    return r;
}

// Takes both pixel modes from the decoder's own table, so a header made here passes the mode check
// unless a test changes a field afterwards. The type indexes that table unchecked and must be one
// it covers; bad types are therefore patched into finished bytes instead.
header hdr(uint32_t type, uint32_t w, uint32_t h, uint32_t levels = 1, uint32_t version = 1)
{
    header x;
    x.version = version;
    x.width = w;
    x.height = h;
    x.type = type;
    x.psm = om_tex_psm[type][0];
    x.upload_psm = om_tex_psm[type][1];
    x.levels = levels;
    return x;
}

TEST(TexTables, GsColumnsFollowTheirRuleAndArePermutations)
{
    // Literal rows pin the tables independently of the formulas used further down. Row 2 starts at
    // index 32 and begins with 33: there the columns shift by four pixels, so x = 0 lands in word
    // 8, and 8 * 4 + 1 = 33.
    const uint8_t row0[16] = {0, 4, 16, 20, 32, 36, 48, 52, 2, 6, 18, 22, 34, 38, 50, 54};
    const uint8_t row2[16] = {33, 37, 49, 53, 1, 5, 17, 21, 35, 39, 51, 55, 3, 7, 19, 23};
    const uint16_t row0_4[10] = {0, 8, 32, 40, 64, 72, 96, 104, 2, 10};
    for (int x = 0; x < 16; x++) {
        EXPECT_EQ(om_gs_column8[x], row0[x]) << x;
        EXPECT_EQ(om_gs_column8[32 + x], row2[x]) << x;
    }
    for (int x = 0; x < 10; x++)
        EXPECT_EQ(om_gs_column4[x], row0_4[x]) << x;
    // Counts how often each position inside a block is named. One hit each means the table is a
    // permutation, so no texel is lost or written twice.
    std::vector<int> seen8(256), seen4(512), seen32(64);
    for (uint32_t y = 0; y < 8; y++)
        for (uint32_t x = 0; x < 8; x++) {
            // A fatal check, because the table's value is used as an index into the counters next.
            // Once it equals the model's value it is known to be in range.
            ASSERT_EQ(om_gs_column32[y * 8 + x], col32(x, y));
            seen32[om_gs_column32[y * 8 + x]]++;
        }
    for (uint32_t y = 0; y < 16; y++) {
        for (uint32_t x = 0; x < 16; x++) {
            ASSERT_EQ(om_gs_column8[y * 16 + x], col8(x, y)) << x << "," << y;
            seen8[om_gs_column8[y * 16 + x]]++;
        }
        for (uint32_t x = 0; x < 32; x++) {
            ASSERT_EQ(om_gs_column4[y * 32 + x], col4(x, y)) << x << "," << y;
            seen4[om_gs_column4[y * 32 + x]]++;
        }
    }
    for (int n : seen8)
        ASSERT_EQ(n, 1);
    for (int n : seen4)
        ASSERT_EQ(n, 1);
    for (int n : seen32)
        ASSERT_EQ(n, 1);
    for (uint32_t i = 0; i < 32; i++) {
        // Both layouts have 32 blocks to a page, but PSMCT32 sets them 8 across and 4 down, PSMT4
        // 4 across and 8 down. Hence the same i is split by 8 for one and by 4 for the other.
        EXPECT_EQ(om_gs_block32[i], block32(i % 8, i / 8));
        EXPECT_EQ(om_gs_block4[i], block4(i % 4, i / 4));
    }
}

TEST(TexDecode, DirectAndPlainIndexedTypes)
{
    // Type 2: RGB gains an opaque console alpha.
    bytes rgb = pattern(4 * 2 * 3, 1);
    decoded t2(record(hdr(2, 4, 2), {}, level(1, 1, 1, upload(4, 2, rgb))));
    ASSERT_TRUE(t2.ok) << t2.error;
    EXPECT_EQ(t2.t.pal_size, 0u);
    EXPECT_EQ(t2.pixels(0), rgb_to_rgba(rgb));

    // Type 3: copied as stored.
    bytes rgba = pattern(3 * 2 * 4, 2);
    // A 3x2 image is 24 bytes, which the upload pads to two quadwords. The decoder must take its
    // 24 bytes and leave the 8 of padding.
    decoded t3(record(hdr(3, 3, 2), {}, level(1, 1, 1, upload(3, 2, rgba))));
    ASSERT_TRUE(t3.ok) << t3.error;
    EXPECT_EQ(t3.pixels(0), rgba);

    // Type 4: two pixels a byte, the low nibble first; the 16-entry palette
    // in transfer order.
    bytes clut16 = pattern(64, 3);
    bytes nibbles = {0x21, 0x43, 0x65, 0x87};
    decoded t4(record(hdr(4, 4, 2), clut16, level(1, 1, 1, upload(4, 2, nibbles))));
    ASSERT_TRUE(t4.ok) << t4.error;
    EXPECT_EQ(t4.pixels(0), (bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(t4.t.pal_size, 16u);
    EXPECT_EQ(bytes(t4.t.palette[0], t4.t.palette[0] + 64), clut16);

    // Type 5: indices copied.
    bytes idx = pattern(5 * 3, 4);
    // An odd width is fine for 8-bit indices: 5 * 3 = 15 bytes, padded to 16 in the chain.
    decoded t5(record(hdr(5, 5, 3), pattern(1024, 5), level(1, 1, 1, upload(5, 3, idx))));
    ASSERT_TRUE(t5.ok) << t5.error;
    EXPECT_EQ(t5.pixels(0), idx);
    EXPECT_EQ(t5.t.pal_size, 256u);
    EXPECT_EQ(t5.t.type, 5u);
    EXPECT_TRUE(t5.t.alpha);
    EXPECT_EQ(t5.t.version, 1u);
}

TEST(TexDecode, FullClutTradesEntriesEightToFifteenWithSixteenToTwentyThree)
{
    bytes image;
    // Entry i is the little-endian word i, so byte 0 of a palette entry tells which transferred
    // entry ended up there.
    for (uint32_t i = 0; i < 256; i++)
        put32(image, i);
    decoded t(record(hdr(5, 1, 1), image, level(1, 1, 1, upload(1, 1, {0}))));
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.t.palette[8][0], 16);
    EXPECT_EQ(t.t.palette[16][0], 8);
    // Entries 7 and 24 border the traded ranges and must stay put. The trade repeats in each group
    // of 32: 0x48 is 0x40 + 8 and takes 0x40 + 16 = 0x50, while 0xF7 is 0xE0 + 23 and takes 0xE0 +
    // 15 = 0xEF.
    EXPECT_EQ(t.t.palette[7][0], 7);
    EXPECT_EQ(t.t.palette[24][0], 24);
    EXPECT_EQ(t.t.palette[0x48][0], 0x50);
    EXPECT_EQ(t.t.palette[0xF7][0], 0xEF);
}

TEST(TexDecode, VersionZeroHeaderAndMipChain)
{
    // A version 0 header carries the level count in byte 14 and any non-zero
    // alpha byte; its level headers have no upload buffer width.
    header h = hdr(3, 4, 2, 3, 0);
    h.alpha = false;
    bytes levels;
    bytes l0 = pattern(32, 6), l1 = pattern(8, 7), l2 = pattern(4, 8);
    // A level's size word counts its header and chain but not the gap, so the next level starts at
    // size plus gap. The gap of 5 also puts the following header and chain at odd offsets, which
    // the decoder has to read without relying on alignment.
    append(levels, level(0, 1, 0, upload(4, 2, l0), 5));
    append(levels, level(0, 1, 0, upload(2, 1, l1)));
    append(levels, level(0, 1, 0, upload(1, 1, l2), 3));
    decoded t(record(h, {}, levels));
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.t.version, 0u);
    EXPECT_FALSE(t.t.alpha);
    ASSERT_EQ(t.t.level_count, 3u);
    EXPECT_EQ(t.t.levels[1].width, 2u);
    EXPECT_EQ(t.t.levels[1].height, 1u);
    // Sizes halve from level to level and stop at 1: 4x2, 2x1, then 1x1, where halving the height
    // again would give 0.
    EXPECT_EQ(t.t.levels[2].width, 1u);
    EXPECT_EQ(t.t.levels[2].height, 1u);
    EXPECT_EQ(t.pixels(0), l0);
    EXPECT_EQ(t.pixels(1), l1);
    EXPECT_EQ(t.pixels(2), l2);
}

TEST(TexDecode, SwizzledTypesComeBackThroughGsMemory)
{
    // In these rows tbw counts 64-pixel units of the indexed texture and dbw the same units of the
    // 32-bit upload, which is half as wide. So 256 pixels need tbw 4 and dbw 2, and 128 pixels or
    // fewer use 2 and 1.
    struct row {
        uint32_t type, w, h, tbw, dbw;
    } rows[] = {
        {7, 32, 32, 2, 1},   {7, 256, 128, 4, 2}, {7, 128, 64, 2, 1}, {7, 64, 64, 2, 1},
        {6, 128, 128, 2, 1}, {6, 256, 256, 4, 2}, {6, 128, 256, 2, 1}, {6, 256, 128, 4, 2},
    };
    // Narrower 4-bit textures are not tested here: their blocks do not fill
    // the rectangle of a 32-bit upload, so no such upload can carry them.
    for (const row &c : rows) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.w << "x" << c.h);
        int bits = c.type == 7 ? 8 : 4;
        // The mask keeps 4-bit indices under 16. The model stores only the low nibble, so a larger
        // index could not come back equal.
        bytes idx = pattern((size_t)c.w * c.h, c.w + c.h, bits == 8 ? 0xFF : 0x0F);
        bytes up = swizzle(idx, c.w, c.h, bits, c.tbw, c.dbw);
        // The upload carries the same bytes as 32-bit pixels. For 8 bits, 32x32 is 1024 bytes, or
        // 16x16 words; for 4 bits, 128x128 is 8192 bytes, or 64x32 words.
        uint32_t uw = c.w / 2, uh = bits == 8 ? c.h / 2 : c.h / 4;
        decoded t(record(hdr(c.type, c.w, c.h), pattern(bits == 8 ? 1024 : 64, 9),
                         level(1, c.tbw, c.dbw, upload(uw, uh, up))));
        ASSERT_TRUE(t.ok) << t.error;
        EXPECT_EQ(t.pixels(0), idx);
    }
}

TEST(TexDecode, SwizzleRefusesBufferWidthsThatCannotHoldTheLevel)
{
    // The texts print dbw before tbw, the reverse of the field order. The last rows are 128 high
    // so that a second row of pages exists and the width is really multiplied: tbw 0x40000000 puts
    // that row 2^29 pages of 2^13 bytes away, and the product 2^42 is zero in 32-bit arithmetic.
    struct row {
        uint32_t w, h, tbw, dbw;
        const char *error;
    } rows[] = {
        {32, 32, 1, 1, "tex: buffer widths 1/1 for 32x32"},
        {32, 32, 2, 0, "tex: buffer widths 0/2 for 32x32"},
        {256, 32, 3, 2, "tex: buffer widths 2/3 for 256x32"},
        {256, 32, 4, 1, "tex: buffer widths 1/4 for 256x32"},
        // Widths whose pages reach past the GS's 4 MiB.
        {32, 128, 0x40000000u, 1, "tex: buffer widths 1/1073741824 for 32x128"},
        {32, 128, 2, 0x80000000u, "tex: buffer widths 2147483648/2 for 32x128"},
        {32, 128, 2, 0xFFFFFFFFu, "tex: buffer widths 4294967295/2 for 32x128"},
    };
    for (const row &c : rows) {
        // Twice the bytes the upload needs, so a shortage of data cannot be what gets the record
        // refused.
        bytes up((size_t)c.w * c.h * 2);
        decoded t(record(hdr(7, c.w, c.h), pattern(1024, 1), level(1, c.tbw, c.dbw, upload(c.w / 2, c.h / 2, up))));
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.error, c.error);
        EXPECT_TRUE(empty(t.t));
    }
}

TEST(TexDecode, HeaderClutAndLevelRefusals)
{
    bytes px = pattern(64, 1);
    bytes good3 = record(hdr(3, 4, 4), {}, level(1, 1, 1, upload(4, 4, px)));
    // Patches a copy, as b is passed by value, and leaves the good record as it was. The offsets
    // used with it count from the record's start: type at 12, level count and alpha bit at 15,
    // first block at 16.
    auto with = [](bytes b, size_t at, std::initializer_list<uint8_t> v) {
        for (uint8_t x : v)
            b[at++] = x;
        return b;
    };
    // A version 0 width fills four bytes, and its upper half lies where later headers keep the
    // version. 0x20000 puts a 2 there, so such a width is reported as header version 2.
    header v0wide = hdr(3, 0x20000, 4, 1, 0);
    header bad_psm = hdr(5, 4, 4);
    bad_psm.upload_psm = 0;
    header bad_psm6 = hdr(6, 4, 4);
    bad_psm6.upload_psm = 0x14;
    bytes pal = clut_block(upload(16, 16, pattern(1024, 2)));
    bytes good5 = head(hdr(5, 4, 4));
    append(good5, pal);
    append(good5, level(1, 1, 1, upload(4, 4, pattern(16, 3))));

    // Records made of a header alone show that sizes, counts and modes are judged before any block
    // is read. The CLUT size 0xFFFFFFF0 is chosen because adding the block's offset of 16 gives
    // zero in 32 bits. The TRXREG row patches the width after the chain's DMA tag, GIF tag and two
    // A+D quadwords. 0x82 at byte 15 means two levels plus the alpha bit.
    struct row {
        const char *what;
        bytes record;
        const char *error;
    } rows[] = {
        {"short record", bytes(15, 0), "tex: record of 15 bytes"},
        {"header version", with(good3, 2, {2, 0}), "tex: header version 2"},
        {"version 0 width of 2^17", head(v0wide), "tex: header version 2"},
        {"type 1", with(good3, 12, {1}), "tex: type 1"},
        {"type 8", with(good3, 12, {8}), "tex: type 8"},
        {"psm", head(bad_psm), "tex: type 5 with psm 0x13 uploaded as 0x0"},
        {"type 6 upload psm", head(bad_psm6), "tex: type 6 with psm 0x14 uploaded as 0x14"},
        {"zero width", head(hdr(3, 0, 4)), "tex: 0x4 with 1 levels"},
        {"too high", head(hdr(3, 4, 1025)), "tex: 4x1025 with 1 levels"},
        {"no levels", head(hdr(3, 4, 4, 0)), "tex: 4x4 with 0 levels"},
        {"eight levels", head(hdr(3, 4, 4, 8)), "tex: 4x4 with 8 levels"},
        {"no CLUT block", head(hdr(5, 4, 4)), "tex: CLUT block runs past the record"},
        {"CLUT block under 16", with(good5, 16, {15, 0, 0, 0}), "tex: CLUT block runs past the record"},
        {"CLUT block past the end", with(good5, 16, {0xF0, 0xFF, 0xFF, 0xFF}), "tex: CLUT block runs past the record"},
        {"CLUT psm", with(good5, 28, {2}), "tex: CLUT psm 0x2"},
        {"CLUT of a wrong size", with(good5, 32 + 16 + 16 + 2 * 16, {8}), "tex: TRXREG 8x16 for an upload of 16x16"},
        {"no level header", bytes(good3.begin(), good3.begin() + 16 + 19), "tex: level 0 runs past the record"},
        {"level under its header", with(good3, 16, {19}), "tex: level 0 of 19 bytes runs past the record"},
        {"level past the end", with(good3, 16, {0, 1}), "tex: level 0 of 256 bytes runs past the record"},
        {"gap past the end", with(good3, 32, {0xFF, 0xFF, 0xFF, 0xFF}),
         "tex: level 0 of 212 bytes runs past the record"},
        {"second level missing", with(good3, 15, {0x82}), "tex: level 1 runs past the record"},
        {"type 6 level of 2x2", record(hdr(6, 2, 2), pattern(64, 4), level(1, 2, 1, upload(1, 1, bytes(4)))),
         "tex: type 6 level of 2x2"},
    };
    for (const row &c : rows) {
        decoded t(c.record);
        EXPECT_FALSE(t.ok) << c.what;
        EXPECT_EQ(t.error, c.error) << c.what;
        EXPECT_TRUE(empty(t.t)) << c.what;
    }
    // The unpatched records must decode, otherwise the rows built from them could be refused for a
    // reason of their own.
    decoded ok3(good3), ok5(good5);
    EXPECT_TRUE(ok3.ok) << ok3.error;
    EXPECT_TRUE(ok5.ok) << ok5.error;
}

TEST(TexDecode, ACutClutBlockIsNotReadPastTheRecord)
{
    // A 16-colour record whose last byte is lost: its CLUT block now claims
    // one byte more than the record holds, and its upload chain's pixels
    // reach that byte. The record lies in a block of exactly its size, so a
    // read past it is seen by the sanitizer build.
    bytes whole = head(hdr(4, 4, 2));
    append(whole, clut_block(upload(8, 2, pattern(64, 5))));
    // The whole record is 224 bytes, and its CLUT block claims 208 from offset 16, exactly to the
    // end. The cuts leave 223, 209 and 208 bytes: one byte short, one byte of the last quadword
    // left, and that quadword gone.
    for (size_t cut : {1u, 15u, 16u}) {
        SCOPED_TRACE(cut);
        size_t n = whole.size() - cut;
        std::unique_ptr<uint8_t[]> exact(new uint8_t[n]);
        memcpy(exact.get(), whole.data(), n);
        om_tex t{};
        SDL_ClearError();
        EXPECT_FALSE(om_tex_decode(&t, exact.get(), n));
        EXPECT_STREQ(SDL_GetError(), "tex: CLUT block runs past the record");
        EXPECT_TRUE(empty(t));
        om_tex_free(&t);
    }
}

TEST(TexDecode, LevelConditionsPerType)
{
    // Type 4 packs two pixels in a byte and so needs an even width. Type 7 uploads w/2 by h/2
    // words and type 6 w/2 by h/4, so 2x3 and 4x6 do not divide evenly.
    struct row {
        uint32_t type, w, h;
        const char *error;
    } rows[] = {
        {4, 3, 2, "tex: type 4 level of 3x2"},
        {6, 4, 6, "tex: type 6 level of 4x6"},
        {7, 2, 3, "tex: type 7 level of 2x3"},
        {7, 1, 2, "tex: type 7 level of 1x2"},
    };
    for (const row &c : rows) {
        decoded t(record(hdr(c.type, c.w, c.h), pattern(c.type == 7 ? 1024 : 64, 1),
                         level(1, 2, 1, upload(1, 1, bytes(4)))));
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.error, c.error);
    }
    // A 4-bit chain reaches a 1 pixel wide level, which cannot be uploaded.
    bytes levels;
    // The first two levels are good, so by the time the 1x1 level is refused there is decoded data
    // to give up. The empty check at the end covers those two levels.
    append(levels, level(1, 1, 1, upload(4, 2, bytes(4))));
    append(levels, level(1, 1, 1, upload(2, 1, bytes(1))));
    append(levels, level(1, 1, 1, upload(1, 1, bytes(1))));
    decoded t(record(hdr(4, 4, 2, 3), pattern(64, 1), levels));
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error, "tex: type 4 level of 1x1");
    EXPECT_TRUE(empty(t.t));
}

struct chain_result {
    bool ok;
    std::string error;
    bytes out;
};

// n is the number of bytes wanted and is passed apart from w and h, which are what TRXREG must
// match. Filling the output with 0xAA makes bytes that were not written show up in a comparison.
chain_result collect(const bytes &chain, uint32_t w, uint32_t h, size_t n)
{
    chain_result r;
    r.out.assign(n, 0xAA);
    SDL_ClearError();
    r.ok = om_tex_upload(chain.data(), chain.data() + chain.size(), w, h, n, r.out.data());
    r.error = SDL_GetError();
    return r;
}

TEST(TexUpload, SplitImagesJoinAndExtraDataIsIgnored)
{
    bytes px = pattern(64, 5);
    // Splits at 16 and 48 give packets of 16, 32 and 16 bytes. Both are multiples of 16, so no
    // padding gets between the parts.
    chain_result split = collect(upload(4, 4, px, {16, 48}), 4, 4, 64);
    ASSERT_TRUE(split.ok) << split.error;
    EXPECT_EQ(split.out, px);

    // Two IMAGE packets in one DMA tag, more than the upload needs, and data
    // after the END tag: all the surplus is left.
    bytes regs = registers(2, 2);
    bytes b = dma(1, (uint32_t)(regs.size() / 16));
    append(b, regs);
    bytes data = giftag(1, 2, 0);
    append(data, bytes(px.begin(), px.begin() + 16));
    append(data, giftag(2, 2, 0));
    append(data, bytes(px.begin() + 16, px.begin() + 48));
    append(b, dma(7, (uint32_t)(data.size() / 16)));
    append(b, data);
    append(b, bytes(32, 0x11));
    // The two packets hold 16 + 32 = 48 bytes and 40 are asked for, so the copy must stop inside
    // the second packet.
    chain_result two = collect(b, 2, 2, 40);
    ASSERT_TRUE(two.ok) << two.error;
    EXPECT_EQ(two.out, bytes(px.begin(), px.begin() + 40));

    // A RET tag ends the walk like END.
    bytes ret = upload(2, 1, bytes(8, 3));
    ret[ret.size() - 16 - 16 - 16 + 3] = 0x60; // the image packet's DMA tag id 6
    chain_result r = collect(ret, 2, 1, 8);
    EXPECT_TRUE(r.ok) << r.error;
}

TEST(TexUpload, Refusals)
{
    bytes px = pattern(64, 6);
    bytes good = upload(4, 4, px);
    auto with = [](bytes b, size_t at, std::initializer_list<uint8_t> v) {
        for (uint8_t x : v)
            b[at++] = x;
        return b;
    };
    bytes regs_then_image = registers(4, 4);
    // The packet has no data at all, yet it is refused: the order of TRXREG and IMAGE is checked
    // on the tag itself.
    bytes image_first = dma(1, 1);
    append(image_first, giftag(0, 2, 0));
    // The DMA tag covers two quadwords, the GIF tag and one A+D pair, while NLOOP promises four
    // pairs. More bytes follow in the chain, so only the tag's own limit can stop the read.
    bytes ad_past = dma(7, 2);
    append(ad_past, giftag(4, 0, 1));
    append(ad_past, ad(0x52, 4 | 4ull << 32));
    append(ad_past, registers(4, 4));
    bytes end_short = good;
    end_short.resize(end_short.size() - 16);
    // The DMA and GIF counts are lowered together, so that the chain is consistent and merely
    // holds 48 bytes where 64 are needed.
    end_short[96] = 4;  // the END tag: a GIF tag and three quadwords
    end_short[112] = 3; // the IMAGE packet of three
    // A CNT tag whose data reaches the chain end one quadword short.
    bytes cnt_short = with(end_short, 96 + 3, {0x10});
    // Offsets into the good chain: 0 is the first DMA tag with its id in byte 3 and its second VIF
    // code's command in byte 15, 16 the GIF tag, 64 the TRXREG pair with the width first and the
    // height four bytes on. Byte 7 of the GIF tag holds NREG in its high nibble and FLG in bits 2
    // and 3, so 0x14 reads as FLG 1, NREG 1.
    struct row {
        const char *what;
        bytes chain;
        const char *error;
    } rows[] = {
        {"tag id", with(good, 3, {0x20}), "tex: DMA tag id 2"},
        {"tag id 0", with(good, 3, {0x00}), "tex: DMA tag id 0"},
        {"not DIRECT", with(good, 15, {0x51}), "tex: DMA tag without DIRECT"},
        {"image before TRXREG", image_first, "tex: IMAGE data before TRXREG"},
        {"A+D past its tag", ad_past, "tex: A+D data runs past its DMA tag"},
        {"TRXREG", with(good, 16 + 16 + 32, {5}), "tex: TRXREG 5x4 for an upload of 4x4"},
        {"TRXREG height", with(good, 16 + 16 + 32 + 4, {3}), "tex: TRXREG 4x3 for an upload of 4x4"},
        {"PACKED with another register", with(good, 16 + 8, {0x0F}), "tex: GIF tag FLG 0 NREG 1"},
        {"PACKED with two registers", with(good, 16 + 7, {0x20}), "tex: GIF tag FLG 0 NREG 2"},
        {"REGLIST", with(good, 16 + 7, {0x14}), "tex: GIF tag FLG 1 NREG 1"},
        {"one quadword short", end_short, "tex: upload of 4x4 has 48 of 64 bytes"},
        {"chain ends one quadword short", cnt_short, "tex: upload of 4x4 has 48 of 64 bytes"},
        {"partial tag", bytes(good.begin(), good.begin() + 8), "tex: upload of 4x4 runs past its block"},
        {"empty", bytes(), "tex: upload of 4x4 has 0 of 64 bytes"},
    };
    for (const row &c : rows) {
        chain_result r = collect(c.chain, 4, 4, 64);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
    }
    // A tag's data is cut at the chain end.
    bytes cut = good;
    // The tag now claims 255 quadwords with 5 present. That is accepted because the GIF tag still
    // counts four quadwords of image and all four are there.
    cut[good.size() - 16 - 16 - 64] = 0xFF; // END tag's QWC far past the end
    chain_result r = collect(cut, 4, 4, 64);
    EXPECT_TRUE(r.ok) << r.error;
}

TEST(TexRgba, PaletteOrOwnColoursWithAlphaDoubled)
{
    // The four alphas cover the doubling and its limit: 128 would give 256 and is held at 255, 127
    // gives 254, 0 stays 0 and 255 is held at 255.
    bytes px = {1, 2, 3, 128, 4, 5, 6, 127, 7, 8, 9, 0, 10, 11, 12, 255};
    decoded direct(record(hdr(3, 2, 2), {}, level(1, 1, 1, upload(2, 2, px))));
    ASSERT_TRUE(direct.ok) << direct.error;
    uint8_t row[8];
    om_tex_rgba(&direct.t, 0, row);
    EXPECT_EQ(bytes(row, row + 8), (bytes{1, 2, 3, 255, 4, 5, 6, 254}));
    om_tex_rgba(&direct.t, 1, row);
    EXPECT_EQ(bytes(row, row + 8), (bytes{7, 8, 9, 0, 10, 11, 12, 255}));

    bytes clut(64, 0);
    bytes e1 = {20, 30, 40, 64}, e15 = {50, 60, 70, 128};
    std::copy(e1.begin(), e1.end(), clut.begin() + 4);
    std::copy(e15.begin(), e15.end(), clut.begin() + 60);
    // The byte 0xF1 names entry 1 and then entry 15, as the low nibble is the left pixel. These
    // are the two entries filled in, at byte offsets 4 and 60. Alpha is doubled for palette
    // colours too: 64 becomes 128.
    decoded pal(record(hdr(4, 2, 1), clut, level(1, 1, 1, upload(2, 1, {0xF1}))));
    ASSERT_TRUE(pal.ok) << pal.error;
    om_tex_rgba(&pal.t, 0, row);
    EXPECT_EQ(bytes(row, row + 8), (bytes{20, 30, 40, 128, 50, 60, 70, 255}));
}

TEST(TexFree, KeepsTheGpuStateAndEmptiesTheRest)
{
    decoded t(record(hdr(3, 2, 2), {}, level(1, 1, 1, upload(2, 2, bytes(16, 1)))));
    ASSERT_TRUE(t.ok);
    t.t.gl.tex = 7;
    t.t.gl.pow2 = 1;
    // The destructor of t frees the same texture again later, so freeing one that is already empty
    // has to do nothing.
    om_tex_free(&t.t);
    EXPECT_TRUE(empty(t.t));
    EXPECT_EQ(t.t.gl.tex, 7u);
    EXPECT_EQ(t.t.gl.pow2, 1);
    // A failing decode leaves the GPU state of its output alone too.
    bytes bad(15, 0);
    EXPECT_FALSE(om_tex_decode(&t.t, bad.data(), bad.size()));
    EXPECT_EQ(t.t.gl.tex, 7u);
}

} // namespace
