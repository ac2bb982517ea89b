// Fonts as the tests make them: BMP and .fnt images, materials from a maker
// that records its calls, and a 2D stream over a zeroed buffer.
#pragma once

// The test folder of the including test.
#ifndef KAFONT_TEST_NAME
#error "define KAFONT_TEST_NAME before including this fixture"
#endif

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "ka3d/kafont.h"
#include "ka3d/kastream.h"
#include "kacore/kamem.h"
#include "kaps2/ps2dma.h"
#include "tests/kacore/kafile_host0.h"
#include "tests/kaps2/ps2txtr/slots_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

void le(bytes &b, uint32_t v, int n = 4)
{
    for (int i = 0; i < n; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

void lef(bytes &b, float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    le(b, v);
}

// An 8-bit BMP: rows given top-down (one byte a pixel, widths a multiple of
// 4), palette entry i = (i, i, i, 0).
bytes bmp8(int w, int h, const bytes &top_down)
{
    bytes b = {'B', 'M'};
    uint32_t off = 14 + 40 + 1024;
    le(b, off + (uint32_t)top_down.size());
    le(b, 0);
    le(b, off);
    le(b, 40);
    le(b, (uint32_t)w);
    le(b, (uint32_t)h);
    le(b, 1, 2);
    le(b, 8, 2);
    for (int i = 0; i < 6; i++)
        le(b, 0);
    for (int i = 0; i < 256; i++) {
        b.push_back((uint8_t)i);
        b.push_back((uint8_t)i);
        b.push_back((uint8_t)i);
        b.push_back(0);
    }
    for (int y = h - 1; y >= 0; y--)
        b.insert(b.end(), top_down.begin() + y * w, top_down.begin() + (y + 1) * w);
    return b;
}

struct glyph {
    float u0, v0, u1, v1;
    int w, h;
};

// A .fnt image: cell height, base, the character map and the glyphs.
bytes fnt(int height, int base, const std::vector<std::pair<int, int>> &map, const std::vector<glyph> &gs)
{
    bytes b(12, 0xAA);
    le(b, (uint32_t)height);
    le(b, 0xBBBBBBBB);
    le(b, (uint32_t)base);
    le(b, 0xCCCCCCCC);
    le(b, 0xCCCCCCCC);
    le(b, (uint32_t)gs.size());
    bytes idx(256, 0);
    for (auto &m : map)
        idx[m.first] = (uint8_t)m.second;
    b.insert(b.end(), idx.begin(), idx.end());
    for (const glyph &g : gs) {
        lef(b, g.u0);
        lef(b, g.v0);
        lef(b, g.u1);
        lef(b, g.v1);
        b.push_back((uint8_t)g.w);
        b.push_back((uint8_t)g.h);
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}

inline std::string str(const bytes &b)
{
    return std::string(b.begin(), b.end());
}

// Materials as a maker would give them: a record per call.
// The record is as large as a material: the streams read its in-use bit.
struct mtl_s {
    alignas(16) uint8_t rec[544];
    int tid;
    uint64_t mask, bits;
    bool destroyed;
};
std::vector<mtl_s *> mtls;
bool fail_make;

struct kamtl_s *make(int tid, uint64_t mask, uint64_t bits)
{
    if (fail_make)
        return nullptr;
    mtl_s *m = new mtl_s{};
    m->rec[288] = 1;
    m->tid = tid;
    m->mask = mask;
    m->bits = bits;
    mtls.push_back(m);
    return (struct kamtl_s *)mtls.back();
}
int tid_of(struct kamtl_s *m)
{
    return ((mtl_s *)m)->tid;
}
void destroy(struct kamtl_s *m)
{
    ((mtl_s *)m)->destroyed = true;
}

const uint64_t ATTR_MASK = 0xFull | 0x3000 | 0xC000 | 1 << 18, ATTR_BITS = 0x1 | 0x2000 | 0xC000 | 1 << 18;

alignas(16) uint8_t outbuf[1 << 16];
rndrstream_s stream2d;

class KaFont : public slots::Slots {
protected:
    void SetUp() override
    {
        Slots::SetUp();
        kafile_host0::setup(KAFONT_TEST_NAME);
        KaErrorLogInit();
        kafile_buffering_enabled = 0;
        kafile_try_packed = 0;
        curr_dat = nullptr;
        KaFileInitEx(0, 0);
        om_fnt_mtl = {make, tid_of, destroy};
        fail_make = false;
        KaFntCur = system_font = nullptr;
        kafnt_init = no_default_font = 0;
        scale_x = scale_y = 16;
        PS2_VCNTR_X = PS2_VCNTR_Y = 2048;
        stream2d = {};
        rndrstream_2d = &stream2d;
        rndrstream_buffid = 0;
        stream_outbuf[0] = outbuf;
        stream_outbuf_size = sizeof outbuf;
        rndrstream_free = outbuf;
        memset(outbuf, 0, sizeof outbuf);
    }
    void TearDown() override
    {
        for (mtl_s *m : mtls)
            delete m;
        mtls.clear();
        om_fnt_mtl = {};
        rndrstream_2d = nullptr;
        stream_outbuf[0] = nullptr;
        rndrstream_free = nullptr;
        Slots::TearDown();
    }
    // A font of glyphs 'A' (9 px), 'B' (5 px) and glyph 0 (3 px), cell 20,
    // base 16, selected.
    kafont_s *abc()
    {
        bytes f = fnt(20, 16, {{'A', 1}, {'B', 2}},
                      {{0, 0, 0.1f, 0.5f, 3, 20}, {0.1f, 0, 0.3f, 0.5f, 9, 20}, {0.3f, 0, 0.4f, 0.5f, 5, 20}});
        bytes b = bmp8(8, 8, bytes(64, 1));
        kafont_s *font = KaFntLoadMem(f.data(), (int)f.size(), b.data());
        KaFntSet(font);
        return font;
    }
    static uint32_t w32(const uint8_t *p)
    {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }
    static float f32(const uint8_t *p)
    {
        float v;
        memcpy(&v, p, 4);
        return v;
    }
};


} // namespace
