// The console texture slots: native records filed into slots, host textures
// made from engine pixels (halving, levels, pixel orders, packets), render
// targets and their surfaces, the widescreen resize and the GPU jobs that
// every change of a slot's host texture queues.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "port/host/om_log.h"
#include "tests/kaps2/ps2txtr/slots_fixture.h"
#include "tests/port/render/tex/tex_record.h"

using namespace slots;
using texrec::bytes;

namespace {

// Creates textures through KaTexCreate, KaTexCreateNative and KaPs2TxCreate and compares three
// results: the slot record in tinfo, the host texture in om_ps2tx, and the upload and free jobs
// queued for it. Handles count from 1, so handle h belongs to tinfo[h - 1], and 0 means no slot.
// The fixture starts each test with a fresh table and an empty queue, which is why the first
// create gives handle 1. Native slots point into the record they were made from, so a test keeps
// its record alive while it uses the slot.
texrec::header hdr(uint32_t type, uint32_t w, uint32_t h, uint32_t levels = 1, uint32_t version = 1)
{
    texrec::header x;
    x.version = version;
    x.width = w;
    x.height = h;
    x.type = type;
    x.psm = om_tex_psm[type][0];
    x.upload_psm = om_tex_psm[type][1];
    x.levels = levels;
    return x;
}

// A direct-colour record (type 2 or 3) with one level per given image.
bytes direct(texrec::header h, const std::vector<bytes> &images, uint32_t tbw = 1)
{
    bytes r = texrec::head(h);
    int bpp = h.type == 2 ? 3 : 4;
    for (size_t l = 0; l < images.size(); l++) {
        // Each level halves both sides and stops at 1: a record of 8 by 4 has levels of 4 by 2, 2
        // by 1 and 1 by 1.
        uint32_t w = h.width >> l ? h.width >> l : 1, ht = h.height >> l ? h.height >> l : 1;
        EXPECT_EQ(images[l].size(), (size_t)w * ht * bpp);
        texrec::append(r, texrec::level(h.version, tbw, tbw + 1, texrec::upload(w, ht, images[l])));
    }
    return r;
}

// The step 7 is odd, so the bytes take all 256 values before they repeat, and data read from a
// slightly wrong offset does not match.
bytes ramp(size_t n, uint8_t seed = 0)
{
    bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (uint8_t)(i * 7 + seed);
    return b;
}

// Reads a little-endian halfword. The tests use it on the size at the start of a level to find the
// next level, which works while that size is below 65536.
uint16_t u16at(const bytes &b, size_t at)
{
    return (uint16_t)(b[at] | b[at + 1] << 8);
}

// ------------------------------------------------------------ native records

TEST_F(Slots, NativeRecordFillsTheSlotAndQueuesItsUpload)
{
    bytes img = ramp(8 * 4 * 4);
    bytes rec = direct(hdr(3, 8, 4), {img});
    rec[8] = 0x34, rec[9] = 0x12; // the kept halfword
    rec[16 + 4] = 0x78;           // the level's kept word
    ASSERT_EQ(KaTexCreateNative(rec.data()), 1);

    const katexslot_s &s = tinfo[0];
    EXPECT_EQ(s.flags, (uint32_t)(KATEX_INUSE | KATEX_EXTERNAL));
    EXPECT_EQ(s.spec.type, 3u);
    EXPECT_EQ(s.spec.width, 8);
    EXPECT_EQ(s.spec.height, 4);
    // mmcnt counts the levels after the first: 0 for this single level, 1 for the record of two
    // levels further down.
    EXPECT_EQ(s.spec.mmcnt, 0);
    EXPECT_EQ(s.spec.bits, nullptr);
    const kaps2tex_s &p = s.ps2tex;
    EXPECT_EQ(p.nativeword, 0x1234);
    EXPECT_EQ(p.levels, 1);
    EXPECT_EQ(p.datamode, 0);
    EXPECT_EQ(p.uploadmode, 0);
    EXPECT_EQ(p.alpha, 1);
    // The slot keeps a pointer into the caller's record, behind the 16-byte file header and the
    // 20-byte level header, and the packet size is what remains after both.
    EXPECT_EQ(p.mipdata[0], (void *)(rec.data() + 16 + 20));
    EXPECT_EQ(p.pktsize[0], (uint32_t)(rec.size() - 16 - 20));
    EXPECT_EQ(p.levelword[0], 0x78u);
    EXPECT_EQ(p.tbw[0], 1);
    // The builder gives the two widths different values, 1 and 2, so swapped fields would show.
    EXPECT_EQ(p.ubw[0], 2);
    EXPECT_EQ(p.log2w, 3);
    EXPECT_EQ(p.log2h, 2);
    EXPECT_EQ(katex_alloc_cnt, 1);

    om_tex *t = om_rndr_texture(1);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->type, 3u);
    ASSERT_EQ(t->level_count, 1u);
    EXPECT_EQ(bytes(t->levels[0].pixels, t->levels[0].pixels + img.size()), img);
    EXPECT_EQ(jobs(), (std::vector<job>{{OM_JOB_UPLOAD_TEX, t}}));

    // A native slot owns nothing the destroy would free; the scene removal
    // frees its host texture.
    KaTexDestroy(1);
    EXPECT_EQ(om_rndr_texture(1), t);
    om_rndr_texture_free(1);
    EXPECT_EQ(om_rndr_texture(1), nullptr);
    // The free is queued behind the upload and does not happen at once, because the upload job
    // still points at the texture.
    EXPECT_EQ(jobs(), (std::vector<job>{{OM_JOB_UPLOAD_TEX, t}, {OM_JOB_FREE_TEX, t}}));
}

TEST_F(Slots, NativeVersionZeroAndPalettisedRecords)
{
    // Version 0: widths as words, log2 rounded down, one mode for both.
    bytes v0 = direct(hdr(2, 12, 8, 1, 0), {ramp(12 * 8 * 3)});
    ASSERT_EQ(KaTexCreateNative(v0.data()), 1);
    // 12 is not a power of two: a native record rounds it down to 3, whereas KaTexCreate rounds
    // up.
    EXPECT_EQ(tinfo[0].ps2tex.log2w, 3);
    EXPECT_EQ(tinfo[0].ps2tex.log2h, 3);
    EXPECT_EQ(tinfo[0].ps2tex.datamode, 1);
    EXPECT_EQ(tinfo[0].ps2tex.uploadmode, 1);
    // The level header of version 0 is 16 bytes long, 4 less than that of version 1, so the data
    // starts at 16 + 16.
    EXPECT_EQ(tinfo[0].ps2tex.mipdata[0], (void *)(v0.data() + 16 + 16));

    // Type 5: the CLUT chain, its kept halfwords and the palette packet size.
    bytes rec = texrec::head(hdr(5, 8, 8, 2));
    bytes clut = texrec::clut_block(texrec::upload(16, 16, ramp(1024)));
    clut[4] = 0x11, clut[8] = 0x22, clut[12] = 0; // halfwords at 20 and 24, psm at 28
    texrec::append(rec, clut);
    texrec::append(rec, texrec::level(1, 1, 1, texrec::upload(8, 8, ramp(64))));
    // The last argument puts a gap of 8 bytes between the level's header and its data, which the
    // mipdata[1] check has to step over.
    texrec::append(rec, texrec::level(1, 1, 1, texrec::upload(4, 4, ramp(16)), 8));
    ASSERT_EQ(KaTexCreateNative(rec.data()), 2);
    const kaps2tex_s &p = tinfo[1].ps2tex;
    // The CLUT block follows the 16-byte file header and has a 16-byte header of its own, so the
    // palette packet starts at 32 and its size is the block less 16.
    EXPECT_EQ(p.paldata, rec.data() + 32);
    EXPECT_EQ(p.clutword1, 0x11);
    EXPECT_EQ(p.clutword2, 0x22);
    EXPECT_EQ(p.clutmode, 0);
    EXPECT_EQ(p.palsize, clut.size() - 16);
    EXPECT_EQ(tinfo[1].spec.mmcnt, 1);
    // Level 0 starts behind the CLUT block, and its own size leads to level 1.
    size_t lvl1 = 16 + clut.size() + u16at(rec, 16 + clut.size());
    EXPECT_EQ(p.mipdata[1], (void *)(rec.data() + lvl1 + 20 + 8)); // after the header and the gap
    om_tex *t = om_rndr_texture(2);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->pal_size, 256u);
    EXPECT_EQ(t->level_count, 2u);
}

TEST_F(Slots, NativeRefusals)
{
    bytes good = direct(hdr(3, 8, 8), {ramp(256)});
    struct Row {
        const char *what;
        void (*edit)(bytes &);
        std::string fatal;
    } rows[] = {
        {"eight levels", [](bytes &r) { r[15] = 0x88; }, "texture 1: 8 mip levels"},
        {"level smaller than its header", [](bytes &r) { r[16] = 4, r[17] = r[18] = r[19] = 0; },
         "texture 1: mip level 0 of 4 bytes"},
        {"negative gap", [](bytes &r) { r[16 + 16] = 0xFF, r[16 + 19] = 0xFF; },
         "texture 1: mip level 0 of " + std::to_string(good.size() - 16) + " bytes"},
        {"size past 2^31 with its gap",
         [](bytes &r) { r[16] = 0xFF, r[17] = 0xFF, r[18] = 0xFF, r[19] = 0x7F, r[16 + 16] = 1; },
         "texture 1: mip level 0 of 2147483647 bytes"},
        {"decoder refusal", [](bytes &r) { r[12] = 1; }, "texture 1: tex: type 1"},
    };
    for (const Row &row : rows) {
        // Each row damages a fresh copy, so exactly one thing is wrong at a time. In the size row,
        // 0x7FFFFFFF plus a gap of 1 no longer fits a signed 32-bit sum, and the record must still
        // be refused.
        bytes r = good;
        row.edit(r);
        EXPECT_EQ(fatal_of([&] { KaTexCreateNative(r.data()); }), row.fatal) << row.what;
        // A new table after each caught error makes the next row use slot 1 again, which the
        // expected messages name.
        KaTexInit();
    }

    // A header version above 1 takes no slot and counts nothing.
    bytes v2 = good;
    v2[2] = 2;
    // An unknown version is refused by the return value 0, not by a fatal error.
    EXPECT_EQ(KaTexCreateNative(v2.data()), 0);
    EXPECT_EQ(tinfo[0].flags, 0u);
    EXPECT_EQ(katex_alloc_cnt, 0);
}

TEST_F(Slots, NativeRecordOfKnownSizeMayNotRunPastIt)
{
    bytes rec = direct(hdr(3, 8, 8, 2), {ramp(256), ramp(64)});
    size_t first = 16 + u16at(rec, 16);
    // The record ends 10 bytes into the 20-byte header of level 1, so that header cannot be read.
    // One byte short of the full size, as below, the header is whole but its data is not, and the
    // message is a different one.
    EXPECT_EQ(fatal_of([&] { om_ps2tx_native(rec.data(), first + 10); }),
              "texture 1: tex: level 1 runs past the record");
    KaTexInit();
    EXPECT_EQ(fatal_of([&] { om_ps2tx_native(rec.data(), rec.size() - 1); }),
              "texture 1: mip level 1 of " + std::to_string(rec.size() - first) + " bytes");
    KaTexInit();
    // 12 bytes are less than the 16-byte file header.
    EXPECT_EQ(fatal_of([&] { om_ps2tx_native(rec.data(), 12); }), "texture 1: tex: record of 12 bytes");
    KaTexInit();
    EXPECT_EQ(om_ps2tx_native(rec.data(), rec.size()), 1);
}

TEST_F(Slots, NativeSlotSearchWrapsAndAFullTableGivesZero)
{
    void *mem = SDL_malloc((size_t)KaTexGetSysBuffSize(2) + 16);
    void *cursor = mem;
    // A table of two slots makes the full case easy to reach. The call gets the address of a copy
    // of the pointer, and mem keeps the original for SDL_free.
    KaTexInitEx(&cursor, 2);
    bytes rec = direct(hdr(3, 8, 8), {ramp(256)});
    EXPECT_EQ(KaTexCreateNative(rec.data()), 1);
    EXPECT_EQ(KaTexCreateNative(rec.data()), 2);
    // A full table is reported by handle 0 and leaves the count at 2.
    EXPECT_EQ(KaTexCreateNative(rec.data()), 0);
    EXPECT_EQ(katex_alloc_cnt, 2);
    KaTexDestroy(1);
    EXPECT_EQ(KaTexCreateNative(rec.data()), 1); // wrapped from the last slot
    // The small table is closed before its memory goes, and a normal table is set up afterwards,
    // because TearDown closes the table again.
    KaTexClose();
    release_all();
    SDL_free(mem);
    KaTexInit();
}

// ------------------------------------------------------ engine pixel textures

TEST_F(Slots, WideTexturesAreHalvedToAtMost512)
{
    std::vector<uint8_t> px(1024 * 256 * 4);
    for (size_t i = 0; i < 1024 * 256; i++) {
        // The pixel spells out its position: bytes 2 and 3 hold x >> 2 and the low bits of x,
        // which together identify each of the 1024 columns, and byte 1 holds the row.
        uint32_t x = i % 1024, y = (uint32_t)(i / 1024);
        px[i * 4 + 0] = 0x80, px[i * 4 + 1] = (uint8_t)y, px[i * 4 + 2] = (uint8_t)(x >> 2),
                   px[i * 4 + 3] = (uint8_t)x;
    }
    katex_s d{3, 1024, 256, 0, px.data(), nullptr};
    int h = KaTexCreate(&d);
    om_tex *t = om_rndr_texture(h);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->level_count, 1u);
    ASSERT_EQ(t->levels[0].width, 512u);
    ASSERT_EQ(t->levels[0].height, 128u);
    for (uint32_t y = 0; y < 128; y += 9)
        for (uint32_t x = 0; x < 512; x += 7) {
            const uint8_t *o = t->levels[0].pixels + (y * 512 + x) * 4;
            // Halving takes every second pixel of every second row and averages nothing: host
            // pixel (7, 9) is source pixel (14, 18). The four bytes come out in reverse order, and
            // the leading 0x80 is halved to 0x40.
            uint32_t sx = x * 2, sy = y * 2;
            ASSERT_EQ(o[0], (uint8_t)sx) << x << "," << y;
            ASSERT_EQ(o[1], (uint8_t)(sx >> 2));
            ASSERT_EQ(o[2], (uint8_t)sy);
            ASSERT_EQ(o[3], 0x40);
        }
    // log2 of the engine size, rounded up; the console packets of the halved size.
    EXPECT_EQ(tinfo[h - 1].ps2tex.log2w, 10);
    EXPECT_EQ(tinfo[h - 1].ps2tex.log2h, 8);
    EXPECT_EQ(tinfo[h - 1].ps2tex.levels, 1);
    // 512 * 128 * 4 = 262144 bytes of pixels, plus 32 and 144 that the other packet sizes in these
    // tests add as well.
    EXPECT_EQ(tinfo[h - 1].ps2tex.pktsize[0], (uint32_t)(262144 + 32 + 144));
}

TEST_F(Slots, PixelOrdersOfEveryType)
{
    struct Row {
        uint32_t type;
        bytes first;    // the source bytes of pixels 0 and 1
        bytes expected; // host pixels 0 and 1
    } rows[] = {
        {3, {0xFF, 0x10, 0x20, 0x30, 1, 2, 3, 0xFE}, {0x30, 0x20, 0x10, 0x7F, 0xFE, 3, 2, 0}},
        {2, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 0x80, 6, 5, 4, 0x80}},
        {5, {7, 200}, {7, 200}},
        {4, {0xA5}, {0x0A, 0x05}},
    };
    // Type 3 reverses its four bytes and halves the alpha, 0xFF to 0x7F and 1 to 0. Type 2
    // reverses three bytes and gets alpha 0x80. Type 5 keeps its indices. Type 4 splits a byte
    // with the high half first, 0xA5 to 0x0A and 0x05.
    for (const Row &row : rows) {
        size_t bytes_px = row.type == 2 ? 3 : row.type == 3 ? 4 : 1;
        // At 4 bits a pixel, 8 by 8 pixels take 32 bytes.
        bytes px(row.type == 4 ? 32 : 64 * bytes_px, 0);
        memcpy(px.data(), row.first.data(), row.first.size());
        int32_t pal[256];
        // All four bytes of entry i equal i, so the palette comparison checks the order of the
        // entries but not the byte order within one. The unsigned product avoids signed overflow
        // for the upper half.
        for (int i = 0; i < 256; i++)
            pal[i] = (int32_t)((uint32_t)i * 0x01010101u);
        katex_s d{row.type, 8, 8, 0, px.data(), pal};
        int h = KaTexCreate(&d);
        om_tex *t = om_rndr_texture(h);
        ASSERT_TRUE(t) << row.type;
        EXPECT_EQ(t->alpha, row.type != 2) << row.type;
        ASSERT_EQ(t->level_count, 1u);
        EXPECT_EQ(bytes(t->levels[0].pixels, t->levels[0].pixels + row.expected.size()), row.expected) << row.type;
        const kaps2tex_s &p = tinfo[h - 1].ps2tex;
        EXPECT_EQ(p.datamode, om_ps2tx_psm[row.type - 2]);
        EXPECT_EQ(p.uploadmode, om_ps2tx_psm[row.type - 2]);
        EXPECT_EQ(p.alpha, row.type != 2);
        if (row.type >= 4) {
            EXPECT_EQ(t->pal_size, row.type == 4 ? 16u : 256u);
            EXPECT_EQ(memcmp(t->palette, pal, t->pal_size * 4), 0);
            // Both sizes are the palette at 4 bytes an entry plus 128: 16 * 4 + 128 = 192 and 256
            // * 4 + 128 = 1152.
            EXPECT_EQ(p.palsize, row.type == 4 ? 192 : 1152);
            EXPECT_TRUE(p.paldata);
        }
    }
}

TEST_F(Slots, SmallTexturesGetNoLevelsButKeepTheirPalette)
{
    bytes px(16 * 3);
    katex_s rgb{2, 4, 4, 0, px.data(), nullptr};
    om_tex *t = om_rndr_texture(KaTexCreate(&rgb));
    ASSERT_TRUE(t);
    // At 4 by 4 the image is below 8 pixels, so the host texture exists without a level; callers
    // must not assume that levels[0] is there.
    EXPECT_EQ(t->level_count, 0u);
    EXPECT_EQ(tinfo[0].ps2tex.mipdata[0], nullptr);

    int32_t pal[256] = {0x11223344};
    bytes idx(16);
    katex_s ind{5, 4, 4, 0, idx.data(), pal};
    t = om_rndr_texture(KaTexCreate(&ind));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->level_count, 0u);
    EXPECT_EQ(t->pal_size, 256u);
    EXPECT_EQ(memcmp(t->palette[0], pal, 4), 0);

    // No pixels: a palette alone still gets a host texture; anything else none.
    katex_s palonly{4, 16, 16, 0, nullptr, pal};
    t = om_rndr_texture(KaTexCreate(&palonly));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->pal_size, 16u);
    EXPECT_TRUE(t->alpha);
    EXPECT_EQ(tinfo[2].ps2tex.paldata, nullptr); // packets only with pixels
    EXPECT_EQ(tinfo[2].ps2tex.datamode, 0x14);
    katex_s none{3, 16, 16, 0, nullptr, nullptr};
    EXPECT_EQ(om_rndr_texture(KaTexCreate(&none)), nullptr);
}

TEST_F(Slots, MipChainsAndForcedMipmapping)
{
    // A 16 by 8 chain of two levels: level 1 follows level 0 with rows of 8.
    std::vector<uint8_t> px(16 * 8 + 8 * 4);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (uint8_t)i;
    katex_s d{5, 16, 16, 2, px.data(), nullptr};
    // The initialiser says 16 high; the height is corrected here to the 8 rows that the buffer
    // really holds.
    d.height = 8;
    om_tex *t = om_rndr_texture(KaTexCreate(&d));
    ASSERT_TRUE(t);
    // Level 1 is 8 by 4, below 8 pixels high: only level 0 is made.
    EXPECT_EQ(t->level_count, 1u);

    std::vector<uint8_t> chain(32 * 32 + 16 * 16 + 8 * 8);
    for (size_t i = 0; i < chain.size(); i++)
        chain[i] = (uint8_t)(i / 3);
    katex_s c{5, 32, 32, 3, chain.data(), nullptr};
    int h = KaTexCreate(&c);
    t = om_rndr_texture(h);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->level_count, 3u);
    // base is advanced before L, so it grows by the size of the level just checked: 0, 1024, then
    // 1280.
    for (uint32_t L = 0, base = 0; L < 3; base += (32 >> L) * (32 >> L), L++) {
        ASSERT_EQ(t->levels[L].width, 32u >> L);
        EXPECT_EQ(bytes(t->levels[L].pixels, t->levels[L].pixels + (32 >> L) * (32 >> L)),
                  bytes(chain.begin() + base, chain.begin() + base + (32 >> L) * (32 >> L)))
            << L;
    }
    for (int L = 0; L < 3; L++) {
        uint32_t dsz = (32u >> L) * (32u >> L);
        // The pixel bytes are rounded up to 16 before the fixed part is added: 1024, 256 and 64
        // give 1200, 432 and 240.
        EXPECT_EQ(tinfo[h - 1].ps2tex.pktsize[L], ((dsz + 15) & ~15u) + 32 + 144) << L;
    }
    EXPECT_EQ(tinfo[h - 1].ps2tex.mipdata[3], nullptr);

    // A mip count of 0 with forced mipmapping makes console packets down to
    // 8 pixels, the host texture one level.
    kamtl_force_mipmap = 1;
    // The buffer holds the 64 by 64 image alone, 2048 bytes at 4 bits a pixel. The packets then
    // cover 64, 32, 16 and 8 pixels, which are levels 0 to 3, and level 4 stays null.
    std::vector<uint8_t> big(64 * 64 / 2);
    katex_s f{4, 64, 64, 0, big.data(), nullptr};
    h = KaTexCreate(&f);
    EXPECT_EQ(om_rndr_texture(h)->level_count, 1u);
    for (int L = 0; L < 4; L++)
        EXPECT_TRUE(tinfo[h - 1].ps2tex.mipdata[L]) << L;
    EXPECT_EQ(tinfo[h - 1].ps2tex.mipdata[4], nullptr);
    EXPECT_EQ(tinfo[h - 1].ps2tex.pktsize[0], 2048u + 32 + 144);
}

TEST_F(Slots, EngineTextureRefusals)
{
    bytes px(64 * 4);
    katex_s t0{0, 8, 8, 0, px.data(), nullptr};
    EXPECT_EQ(fatal_of([&] { KaTexCreate(&t0); }), "bitmap type 0");
    KaTexInit();
    katex_s t6{6, 8, 8, 0, px.data(), nullptr};
    EXPECT_EQ(fatal_of([&] { KaTexCreate(&t6); }), "bitmap type 6");
    KaTexInit();
    // 20 lies above the render target types 8 to 19 and gets a message of its own, unlike 0 and 6,
    // which are refused as bitmaps.
    katex_s t20{20, 8, 8, 0, px.data(), nullptr};
    EXPECT_EQ(fatal_of([&] { KaTexCreate(&t20); }), "texture type 20");
}

TEST_F(Slots, ReplacingAHostTextureFreesTheOldOneFirst)
{
    bytes px(64 * 4, 9);
    tinfo[0].spec = katex_s{3, 8, 8, 0, px.data(), nullptr};
    ASSERT_EQ(KaPs2TxCreate(&tinfo[0].spec, &tinfo[0].ps2tex), 1);
    om_tex *a = om_ps2tx[0];
    ASSERT_EQ(KaPs2TxCreate(&tinfo[0].spec, &tinfo[0].ps2tex), 1);
    om_tex *b = om_ps2tx[0];
    // The old texture is still allocated here because its free is only queued, so the new one
    // cannot have the same address.
    ASSERT_NE(a, b);
    EXPECT_EQ(jobs(), (std::vector<job>{{OM_JOB_UPLOAD_TEX, a}, {OM_JOB_FREE_TEX, a}, {OM_JOB_UPLOAD_TEX, b}}));

    // A record outside the table never holds one.
    kaps2tex_s loose{};
    katex_s d{3, 8, 8, 0, px.data(), nullptr};
    EXPECT_EQ(KaPs2TxCreate(&d, &loose), 1);
    // The count stays at 3: with no slot to file a host texture under, the call succeeds but
    // queues nothing.
    EXPECT_EQ(om_njobs, 3u);

    // Release frees the packets and queues the host texture's free.
    tinfo[0].flags = KATEX_INUSE;
    // The slot is marked in use but not external, so destroying it releases its packets and host
    // texture, which a native slot's destroy does not do.
    KaTexDestroy(1);
    EXPECT_EQ(om_ps2tx[0], nullptr);
    EXPECT_EQ(tinfo[0].ps2tex.mipdata[0], nullptr);
    EXPECT_EQ(jobs().back(), (job{OM_JOB_FREE_TEX, b}));
}

// ------------------------------------------------------------ render targets

TEST_F(Slots, RenderTargetShapes)
{
    struct Row {
        uint32_t type;
        int w, h;
        uint16_t bw;
        // Blocks are the bytes divided by 256 and rounded up: type 9 has 130 * 4 * 2 = 1040 bytes,
        // so 5. The buffer width is w / 64 rounded up, and for types 8 and 9 rounded up again to
        // an even number: 130 gives 3, then 4.
        uint32_t blocks;
        uint8_t psm, alpha;
        bool reserved;
    } rows[] = {
        {8, 10, 10, 2, 1, 0x13, 1, false},     {9, 130, 4, 4, 5, 0x13, 1, false},
        {10, 64, 64, 1, 32, 0x1B, 1, false},   {11, 10, 10, 1, 2, 0x00, 1, true},
        {12, 640, 448, 10, 4480, 0x01, 0, true}, {13, 100, 3, 2, 3, 0x02, 1, true},
        {14, 256, 256, 4, 1024, 0x00, 1, false}, {15, 65, 1, 2, 2, 0x01, 0, false},
        {16, 32, 32, 1, 8, 0x02, 1, false},    {17, 64, 32, 1, 32, 0x30, 1, false},
        {18, 64, 32, 1, 32, 0x31, 0, false},   {19, 64, 32, 1, 16, 0x32, 1, false},
    };
    for (const Row &r : rows) {
        KaTexInit();
        // 70 is no multiple of 32, so a reservation starts at 96 and moves gs_botfree to 96 plus
        // its blocks. The types without a reservation leave 70 alone and keep address 0.
        gs_botfree = 70;
        katex_s d{r.type, r.w, r.h, 0, nullptr, nullptr};
        int h = KaTexCreate(&d);
        const kaps2tex_s &p = tinfo[h - 1].ps2tex;
        EXPECT_EQ(p.tbw[0], r.bw) << r.type;
        EXPECT_EQ(p.pktsize[0], r.blocks) << r.type;
        EXPECT_EQ(p.datamode, r.psm) << r.type;
        EXPECT_EQ(p.uploadmode, r.psm) << r.type;
        EXPECT_EQ(p.alpha, r.alpha) << r.type;
        EXPECT_EQ(p.log2w, Ps2TxValToPowerOfTwo(r.w));
        EXPECT_EQ(p.gsaddr, r.reserved ? 96u : 0u) << r.type;
        EXPECT_EQ(gs_botfree, r.reserved ? 96 + (int)r.blocks : 70) << r.type;
        EXPECT_EQ(om_rndr_texture(h), nullptr);
    }
}

TEST_F(Slots, ARenderTargetEmptiesTheSlotsHostTexture)
{
    bytes px(64 * 4);
    tinfo[0].spec = katex_s{3, 8, 8, 0, px.data(), nullptr};
    KaPs2TxCreate(&tinfo[0].spec, &tinfo[0].ps2tex);
    om_tex *old = om_ps2tx[0];
    tinfo[0].spec = katex_s{14, 64, 64, 0, nullptr, nullptr};
    EXPECT_EQ(KaPs2TxCreate(&tinfo[0].spec, &tinfo[0].ps2tex), 1);
    // A target has no decoded pixels, so the old host texture must leave the slot, or a lookup by
    // this handle would still find it.
    EXPECT_EQ(om_ps2tx[0], nullptr);
    EXPECT_EQ(jobs().back(), (job{OM_JOB_FREE_TEX, old}));
}

TEST_F(Slots, SurfacesOfFrameBuffersAndTargets)
{
    gs_botfree = 300;
    katex_s rt12{12, 640, 448, 0, nullptr, nullptr};
    int h12 = KaTexCreate(&rt12);
    katex_s rt14{14, 128, 64, 0, nullptr, nullptr};
    int h14 = KaTexCreate(&rt14);
    katex_s rt8{8, 64, 64, 0, nullptr, nullptr};
    int h8 = KaTexCreate(&rt8);
    katex_s rt17{17, 64, 64, 0, nullptr, nullptr};
    int h17 = KaTexCreate(&rt17);
    bytes px(64 * 4);
    katex_s plain{3, 8, 8, 0, px.data(), nullptr};
    int hp = KaTexCreate(&plain);
    uint32_t addr12 = tinfo[h12 - 1].ps2tex.gsaddr;
    ASSERT_NE(addr12, 0u);
    // Read after all the creates: the reservation of type 12 starts at 320 (300 rounded up) and
    // takes 4480 blocks, so this is 4800. The target without memory reports it as its id.
    int botfree = gs_botfree;

    om_ps2tx_unsupported.reported = 0;
    struct Row {
        const char *what;
        int code;
        om_ps2tx_surf_s expected;
        // The mask builds up from row to row: the Z buffer sets 1, the palette target adds 2 and
        // the Z target adds 4. Reordering the rows changes the expected values.
        uint32_t warned;
    } rows[] = {
        {"screen", -1, {-1, 1024, 512, 1}, 0},
        {"other frame buffer", -3, {-3, 1024, 512, 1}, 0},
        {"Z buffer", -2, {}, 1},
        {"reserved target", h12, {(int32_t)addr12, 1024, 512, 0}, 1},
        {"target without memory", h14, {botfree, 128, 64, 1}, 1},
        {"palette target", h8, {}, 3},
        {"Z target", h17, {}, 7},
        {"ordinary texture", hp, {}, 7},
        {"none", 0, {}, 7},
        {"other negative code", -4, {}, 7},
        {"free slot", 900, {}, 7},
        {"past the table", 1025, {}, 7},
    };
    for (const Row &r : rows) {
        om_ps2tx_surf_s out;
        // Filled with 0xCC, so that the zeros expected for the empty results prove that the call
        // cleared the record.
        memset(&out, 0xCC, sizeof out);
        om_ps2tx_surf(&out, r.code);
        EXPECT_EQ(out.id, r.expected.id) << r.what;
        // Surface sizes are rounded up to powers of two: 640 by 448 becomes 1024 by 512, while 128
        // by 64 stays.
        EXPECT_EQ(out.width, r.expected.width) << r.what;
        EXPECT_EQ(out.height, r.expected.height) << r.what;
        EXPECT_EQ(out.alpha, r.expected.alpha) << r.what;
        EXPECT_EQ(om_ps2tx_unsupported.reported, r.warned) << r.what;
    }
    // The fixed address is the second choice of a target without a reservation.
    KaTexAssignAddr(h14, 5000);
    om_ps2tx_surf_s out;
    EXPECT_EQ(om_ps2tx_surf(&out, h14)->id, 5000);
}

TEST_F(Slots, WarningsAreLoggedOncePerRun)
{
    // Static because the log callback must be a lambda without captures, and cleared because a
    // repeated run of the test would keep the old lines.
    static std::vector<std::string> lines;
    lines.clear();
    SDL_LogOutputFunction old_fn;
    void *old_user;
    SDL_GetLogOutputFunction(&old_fn, &old_user);
    int old_priority = SDL_GetLogPriority(OM_LOG_GFX);
    SDL_SetLogPriority(OM_LOG_GFX, SDL_LOG_PRIORITY_WARN);
    SDL_SetLogOutputFunction([](void *, int, int, const char *m) { lines.push_back(m); }, nullptr);
    // Warnings already reported by an earlier test would otherwise be held back here.
    om_ps2tx_unsupported.reported = 0;
    om_ps2tx_surf_s out;
    om_ps2tx_surf(&out, -2);
    om_ps2tx_surf(&out, -2);
    bytes px(64 * 4);
    katex_s plain{3, 8, 8, 0, px.data(), nullptr};
    int h = KaTexCreate(&plain);
    KaPs2ChangeTexPal(&tinfo[h - 1].ps2tex);
    KaPs2ChangeTexPal(&tinfo[h - 1].ps2tex);
    KaPs2ChangeTexPal(&tinfo[5].ps2tex); // no host texture: nothing to say
    // The log settings are restored before the result is checked. An ASSERT added above this line
    // could return early and leave the callback installed.
    SDL_SetLogOutputFunction(old_fn, old_user);
    SDL_SetLogPriority(OM_LOG_GFX, (SDL_LogPriority)old_priority);
    EXPECT_EQ(lines, (std::vector<std::string>{"the Z buffer as a texture is not drawn",
                                               "a decoded texture's new CLUT is not drawn"}));
}

TEST_F(Slots, WidescreenResizesFrameSizedTargets)
{
    katex_s a{8, 640, 448, 0, nullptr, nullptr};  // frame sized, palette target
    katex_s b{11, 640, 448, 0, nullptr, nullptr}; // frame sized, reserved
    katex_s c{14, 640, 256, 0, nullptr, nullptr}; // other height
    bytes px(640 * 448 * 4);
    katex_s d{3, 640, 448, 0, px.data(), nullptr}; // not a target
    int ha = KaTexCreate(&a), hb = KaTexCreate(&b), hc = KaTexCreate(&c), hd = KaTexCreate(&d);
    uint32_t gsb = tinfo[hb - 1].ps2tex.gsaddr;
    // A target is resized when its width equals the first argument and its height is the screen's
    // 448. The call hands back the first argument.
    EXPECT_EQ(om_ps2tx_frame_width(640, 854), 640);
    EXPECT_EQ(tinfo[ha - 1].spec.width, 854);
    // 854 / 64 rounds up to 14. The second resize finds the target by its new width of 854, and
    // 900 / 64 gives 15, which type 8 turns into 16.
    EXPECT_EQ(tinfo[ha - 1].ps2tex.tbw[0], 14); // 14 is even already
    EXPECT_EQ(tinfo[ha - 1].ps2tex.log2w, 10);
    EXPECT_EQ(tinfo[ha - 1].ps2tex.pktsize[0], (854u * 448 * 2 + 255) / 256);
    EXPECT_EQ(tinfo[hb - 1].spec.width, 854);
    EXPECT_EQ(tinfo[hb - 1].ps2tex.tbw[0], 14);
    EXPECT_EQ(tinfo[hb - 1].ps2tex.pktsize[0], (854u * 448 * 4 + 255) / 256);
    EXPECT_EQ(tinfo[hb - 1].ps2tex.gsaddr, gsb);
    EXPECT_EQ(tinfo[hc - 1].spec.width, 640);
    EXPECT_EQ(tinfo[hd - 1].spec.width, 640);
    EXPECT_EQ(om_ps2tx_frame_width(854, 900), 854);
    EXPECT_EQ(tinfo[ha - 1].ps2tex.tbw[0], 16); // 15 made even

    KaTexClose();
    // The pointer is put back after the check because TearDown closes the table once more.
    katexslot_s *saved = tinfo;
    tinfo = nullptr;
    EXPECT_EQ(om_ps2tx_frame_width(640, 854), 640);
    tinfo = saved;
}

TEST_F(Slots, HostTextureLookupsAndPowersOfTwo)
{
    EXPECT_EQ(om_rndr_texture(0), nullptr);
    EXPECT_EQ(om_rndr_texture(1025), nullptr);
    EXPECT_EQ(om_rndr_texture(-3), nullptr);
    om_rndr_texture_free(0);
    om_rndr_texture_free(1025);
    // 7 is a valid handle whose slot holds no host texture; like the handles outside the table it
    // queues no job.
    om_rndr_texture_free(7);
    EXPECT_EQ(om_njobs, 0u);
    // Rounds up to the next power: 5 gives 3 and 513 gives 10, while values of 1 or less give 0.
    // The last input gives 31, although 2^31 itself does not fit an int, so a signed power doubled
    // up to it would overflow.
    const int in[] = {-5, 0, 1, 2, 3, 4, 5, 512, 513, 1 << 30, 0x7FFFFFFF};
    const int out[] = {0, 0, 0, 1, 2, 2, 3, 9, 10, 30, 31};
    for (size_t i = 0; i < sizeof in / sizeof in[0]; i++)
        EXPECT_EQ(Ps2TxValToPowerOfTwo(in[i]), out[i]) << in[i];
}

} // namespace
