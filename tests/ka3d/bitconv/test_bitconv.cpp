// The palettised-image conversions to 32-bit GS uploads, checked against the
// GS arrangement directly and by decoding their output as the texture types
// the console sampled them as.
#include <gtest/gtest.h>

#include <string>

#include "ka3d/bitconv.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_tex.h"
#include "tests/port/render/tex/tex_record.h"

using namespace texrec;

namespace {

// Pack one index a byte into a 4-bit image, the left pixel in the low nibble.
bytes pack4(const bytes &idx, bool left_high = false)
{
    bytes b(idx.size() / 2);
    for (size_t i = 0; i < b.size(); i++) {
        uint8_t l = idx[2 * i] & 15, r = idx[2 * i + 1] & 15;
        b[i] = left_high ? (uint8_t)(l << 4 | r) : (uint8_t)(r << 4 | l);
    }
    return b;
}

// Decode a converted image as the single-level swizzled texture it stands for.
bytes decode(uint32_t type, uint32_t w, uint32_t h, const bytes &upload32, uint32_t tbw, uint32_t dbw)
{
    bytes r;
    header hd;
    hd.width = w;
    hd.height = h;
    hd.type = type;
    hd.psm = om_tex_psm[type][0];
    hd.upload_psm = om_tex_psm[type][1];
    r = head(hd);
    bool small = type == 6;
    append(r, clut_block(upload(small ? 8 : 16, small ? 2 : 16, bytes(small ? 64 : 1024))));
    uint32_t uw = w / 2, uh = type == 6 ? h / 4 : h / 2;
    append(r, level(1, tbw, dbw, upload(uw, uh, upload32)));
    om_tex t{};
    if (!om_tex_decode(&t, r.data(), r.size())) {
        ADD_FAILURE() << SDL_GetError();
        return {};
    }
    bytes out(t.levels[0].pixels, t.levels[0].pixels + (size_t)w * h);
    om_tex_free(&t);
    return out;
}

TEST(Bitconv, BlocksFollowTheGsColumns)
{
    bytes src8 = pattern(256, 1), dst(256);
    ASSERT_EQ(BlockConv8to32(src8.data(), dst.data()), 0);
    for (uint32_t y8 = 0; y8 < 16; y8++)
        for (uint32_t x8 = 0; x8 < 16; x8++) {
            uint32_t at = om_gs_column8[y8 * 16 + x8]; // word x 4 + byte
            uint32_t w = at / 4, b = at % 4;
            uint32_t pos = 0;
            while (om_gs_column32[pos] != w)
                pos++;
            ASSERT_EQ(dst[(pos / 8) * 32 + (pos % 8) * 4 + b], src8[y8 * 16 + x8]) << x8 << "," << y8;
        }
    bytes idx = pattern(512, 2, 15), src4 = pack4(idx);
    ASSERT_EQ(BlockConv4to32(src4.data(), dst.data()), 0);
    for (uint32_t y = 0; y < 16; y++)
        for (uint32_t x = 0; x < 32; x++) {
            uint32_t n = om_gs_column4[y * 32 + x]; // word x 8 + byte x 2 + high
            uint32_t w = n / 8, b = (n / 2) % 4;
            uint32_t pos = 0;
            while (om_gs_column32[pos] != w)
                pos++;
            uint8_t v = dst[(pos / 8) * 32 + (pos % 8) * 4 + b];
            ASSERT_EQ((n & 1) ? v >> 4 : v & 15, idx[y * 32 + x]) << x << "," << y;
        }
}

TEST(Bitconv, ImagesDecodeBackAsTheirSwizzledTypes)
{
    struct row {
        int bits, w, h;
        uint32_t tbw, dbw;
    } rows[] = {
        {8, 128, 64, 2, 1},  {8, 256, 128, 4, 2}, {8, 128, 256, 2, 1}, {8, 64, 32, 2, 1},
        {8, 1024, 64, 16, 8}, {4, 128, 128, 2, 1}, {4, 256, 256, 4, 2}, {4, 512, 128, 8, 4},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.w << "x" << c.h);
        bytes idx = pattern((size_t)c.w * c.h, c.w * 3 + c.h, c.bits == 8 ? 0xFF : 0x0F);
        bytes dst((size_t)c.w * c.h * c.bits / 8, 0xCD);
        if (c.bits == 8) {
            ASSERT_EQ(Conv8to32(c.w, c.h, idx.data(), dst.data()), 0);
            EXPECT_EQ(decode(7, c.w, c.h, dst, c.tbw, c.dbw), idx);
        } else {
            bytes src = pack4(idx);
            ASSERT_EQ(Conv4to32(c.w, c.h, src.data(), dst.data()), 0);
            EXPECT_EQ(decode(6, c.w, c.h, dst, c.tbw, c.dbw), idx);
        }
    }
}

TEST(Bitconv, PagesLandAtTheirPagePositions)
{
    // A 256 by 128 image is two by two pages: each page converted alone is
    // the matching 64 by 32 word quarter of the 128 by 64 word result.
    bytes idx = pattern(256 * 128, 3), dst(256 * 128);
    ASSERT_EQ(Conv8to32(256, 128, idx.data(), dst.data()), 0);
    for (int py = 0; py < 2; py++)
        for (int px = 0; px < 2; px++) {
            bytes page(128 * 64), out(8192);
            for (int r = 0; r < 64; r++)
                memcpy(&page[r * 128], &idx[(py * 64 + r) * 256 + px * 128], 128);
            ASSERT_EQ(PageConv8to32(128, 64, page.data(), out.data()), 0);
            for (int r = 0; r < 32; r++)
                ASSERT_EQ(memcmp(&dst[(py * 32 + r) * 512 + px * 256], &out[r * 256], 256), 0)
                    << "page " << px << "," << py << " row " << r;
        }
}

TEST(Bitconv, SidesMustBePowersOfTwoUpTo1024)
{
    int sides[][2] = {{96, 64}, {128, 96}, {0, 64}, {2048, 64}, {128, -128}, {1025, 1}};
    for (auto &s : sides) {
        bytes src(1), dst(16, 0xCD);
        EXPECT_EQ(Conv8to32(s[0], s[1], src.data(), dst.data()), -1) << s[0] << "x" << s[1];
        EXPECT_EQ(Conv4to32(s[0], s[1], src.data(), dst.data()), -1) << s[0] << "x" << s[1];
        EXPECT_EQ(dst, bytes(16, 0xCD));
    }
    // A one pixel image is a page of its own: its word part is empty.
    bytes one = {7}, dst(4, 0xCD);
    EXPECT_EQ(Conv8to32(1, 1, one.data(), dst.data()), 0);
    EXPECT_EQ(Conv4to32(1, 1, one.data(), dst.data()), 0);
    EXPECT_EQ(dst, bytes(4, 0xCD));
}

struct tex_case {
    uint32_t type;
    int w, h, mmcnt;
};

TEST(Bitconv, SwizzelBitsConvertsOnlyWhatTheConsoleCouldSample)
{
    // Type 5 becomes type 7 of half the size each way.
    bytes idx8 = pattern(128 * 64, 4), expect8(128 * 64);
    ASSERT_EQ(Conv8to32(128, 64, idx8.data(), expect8.data()), 0);
    bytes bits = idx8;
    katex_s t{5, 128, 64, 1, bits.data(), nullptr};
    KaTexSwizzelBits(&t);
    EXPECT_EQ(t.type, 7u);
    EXPECT_EQ(t.width, 64);
    EXPECT_EQ(t.height, 32);
    EXPECT_EQ(bits, expect8);

    // Type 4 holds the left pixel in the high nibble; it becomes type 6 of
    // half the width and a quarter of the height, sampled back as the image.
    bytes idx4 = pattern(128 * 128, 5, 15);
    bytes bits4 = pack4(idx4, true);
    katex_s t4{4, 128, 128, 0, bits4.data(), nullptr};
    KaTexSwizzelBits(&t4);
    EXPECT_EQ(t4.type, 6u);
    EXPECT_EQ(t4.width, 64);
    EXPECT_EQ(t4.height, 32);
    EXPECT_EQ(decode(6, 128, 128, bits4, 2, 1), idx4);

    // Left as they were: sizes the conversion refuses, several levels, narrow
    // images and other types.
    tex_case same[] = {
        {5, 192, 64, 1}, {4, 192, 64, 1}, {4, 128, 96, 0}, {5, 128, 64, 2},
        {4, 128, 128, 3}, {5, 64, 64, 1}, {3, 128, 64, 1}, {2, 256, 256, 0},
    };
    for (const tex_case &c : same) {
        bytes px = pattern((size_t)c.w * c.h * 4, 6), before = px;
        katex_s k{c.type, c.w, c.h, c.mmcnt, px.data(), nullptr};
        KaTexSwizzelBits(&k);
        EXPECT_EQ(k.type, c.type) << c.type << " " << c.w << "x" << c.h;
        EXPECT_EQ(k.width, c.w);
        EXPECT_EQ(k.height, c.h);
        EXPECT_EQ(px, before) << c.type << " " << c.w << "x" << c.h;
    }
}

} // namespace
