// Generated geoms for the decoder digests: strip streams of varied shapes
// (V4-32 and offset-mode V4-16 positions, two- and four-component
// texcoords, no-kick flags, non-finite positions, 256-vertex batches),
// chains split over CNT and NEXT tags, ordering-table blocks, sprite sets,
// and copies with a damaged byte. The same seed gives the same geoms, so a
// digest over them pins what a decoder makes of them.
#pragma once

#include <stdint.h>
#include <string.h>

#include <utility>
#include <vector>

#include "port/render/om_vif.h"
#include "vif_fixture.h"

namespace vif {

struct Rng {
    uint32_t s;
    uint32_t next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

// One strip geom's VIF codes: a few batches, each with its own shape. Each
// batch starts on a quadword, padded with NOPs; cuts lists those quadwords.
inline Stream strip_stream(Rng &r, std::vector<uint32_t> *cuts = nullptr)
{
    Stream s;
    bool offset = r.below(3) == 0;
    bool four = r.below(2) == 0;
    if (offset) {
        s.stmod(1);
        s.strow(0x4B400000u, 0x4B400000u, 0x4B400000u, 0);
        s.header(12582912.0f, 12582912.0f - 3.0f, 12582912.0f + 0.25f);
    }
    uint32_t batches = 1 + r.below(4);
    for (uint32_t b = 0; b < batches; b++) {
        uint32_t n = r.below(9) == 0 ? 256 : 3 + r.below(40);
        while (s.b.size() % 16)
            s.code(0x00);
        if (cuts)
            cuts->push_back((uint32_t)(s.b.size() / 16));
        s.stcycl(3, 1);
        if (offset) {
            bool usn = r.below(2) == 0;
            s.unpack(V4_16, n, 3, usn ? (uint32_t)USN : 0u);
            for (uint32_t i = 0; i < n; i++) {
                for (int k = 0; k < 3; k++)
                    s.half((uint16_t)r.next());
                s.half(r.below(6) == 0 ? 1u : 0u);
            }
        } else {
            s.unpack(V4_32, n, 3);
            for (uint32_t i = 0; i < n; i++) {
                for (int k = 0; k < 3; k++) {
                    float f = (float)(int)r.below(20000) / 16.0f - 600.0f;
                    uint32_t w = bits(f);
                    if (r.below(97) == 0)
                        w = r.below(2) ? 0x7F800000u : 0x7FC00001u;
                    s.word(w);
                }
                uint32_t w = bits(1.0f) & ~0x8000u;
                if (r.below(7) == 0)
                    w |= 0x8000u;
                s.word(w);
            }
        }
        s.stcycl(1, 1);
        s.unpack(four ? V4_16 : V2_16, n, 4);
        for (uint32_t i = 0; i < n * (four ? 4u : 2u); i++)
            s.half((uint16_t)r.next());
        s.unpack(V4_8, n, 5);
        for (uint32_t i = 0; i < n; i++)
            s.word(r.next() ^ r.next() << 8);
        s.giftag(n);
        s.mscal(0x300);
    }
    return s;
}

// The stream behind a CNT tag, a NEXT tag that jumps over a filler
// quadword, and an END tag, cut where batches start (the tags' own codes
// are NOPs then).
inline std::vector<uint8_t> split_geom(const Stream &s, const std::vector<uint32_t> &cuts, Rng &r)
{
    std::vector<uint8_t> data = s.b;
    while (data.size() % 16)
        data.push_back(0);
    uint32_t q = (uint32_t)(data.size() / 16);
    uint32_t a = cuts[r.below((uint32_t)cuts.size())], b = cuts[r.below((uint32_t)cuts.size())];
    if (a > b)
        std::swap(a, b);
    std::vector<uint8_t> g;
    tag(g, a, OM_VIF_DMA_ID_CNT, 0);
    g.insert(g.end(), data.begin(), data.begin() + 16 * (size_t)a);
    size_t next_at = g.size();
    tag(g, b - a, OM_VIF_DMA_ID_NEXT, 0);
    g.insert(g.end(), data.begin() + 16 * (size_t)a, data.begin() + 16 * (size_t)b);
    quads(g, 1, 0xEE);
    uint32_t target = (uint32_t)g.size();
    memcpy(g.data() + next_at + 4, &target, 4);
    tag(g, q - b, OM_VIF_DMA_ID_END, 0);
    g.insert(g.end(), data.begin() + 16 * (size_t)b, data.end());
    return g;
}

inline std::vector<uint8_t> ot_block(Rng &r)
{
    uint32_t n = r.below(12);
    std::vector<uint8_t> b(OM_VIF_OT_HEADER + (size_t)OM_VIF_OT_TRIANGLE * n, 0);
    memcpy(b.data(), &n, 4);
    for (uint32_t k = 0; k < n; k++)
        for (int c = 0; c < 3; c++) {
            uint8_t *v = b.data() + OM_VIF_OT_HEADER + (size_t)OM_VIF_OT_TRIANGLE * k + 16 + OM_VIF_OT_VERTEX * c;
            int32_t w[12];
            for (int i = 0; i < 4; i++)
                w[i] = (int32_t)bits((float)(int)r.below(4000) / 8.0f);
            for (int i = 0; i < 4; i++)
                w[4 + i] = (int32_t)r.below(70000) - 35000;
            if (r.below(5) != 0)
                w[4] = w[4] / 2, w[5] = w[5] / 2;
            for (int i = 0; i < 4; i++)
                w[8 + i] = (int32_t)r.below(r.below(20) == 0 ? 300 : 256);
            memcpy(v, w, sizeof w);
        }
    return b;
}

inline Stream sprite_stream(Rng &r)
{
    Stream s;
    uint32_t batches = 1 + r.below(3);
    uint32_t target = r.below(2) ? OM_VIF_SPRITE_FACEY : OM_VIF_SPRITE_FACEON;
    for (uint32_t b = 0; b < batches; b++) {
        uint32_t n = 1 + r.below(30);
        s.stcycl(1, 1);
        s.unpack(V4_16, 1, OM_VIF_SPRITE_HEADER);
        s.half((uint16_t)(3 * n)), s.half(0), s.half(0), s.half(0);
        s.stcycl(3, 1);
        s.unpack(V3_32, n, OM_VIF_SPRITE_POINT);
        for (uint32_t i = 0; i < 3 * n; i++)
            s.word(bits((float)(int)r.below(1000) - 500.0f));
        s.unpack(V2_32, n, OM_VIF_SPRITE_SIZE);
        for (uint32_t i = 0; i < 2 * n; i++)
            s.word(bits((float)r.below(64) / 4.0f));
        s.unpack(V4_8, n, OM_VIF_SPRITE_COLOUR);
        for (uint32_t i = 0; i < n; i++)
            s.word(r.next());
        s.mscal(target);
    }
    return s;
}

// A copy with one byte past the first tag changed: anywhere, or among the
// first codes, where a change mostly breaks the stream.
inline std::vector<uint8_t> damaged(std::vector<uint8_t> g, Rng &r)
{
    if (g.size() > 16) {
        uint32_t span = (uint32_t)g.size() - 16;
        if (r.below(2) && span > 64)
            span = 64;
        g[16 + r.below(span)] ^= (uint8_t)(1u << r.below(8));
    }
    return g;
}

} // namespace vif
