// Hand-made native texture records for the tests: headers, CLUT blocks and
// levels with their DMA upload chains, and an independent model of the GS
// memory for building swizzled uploads.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace texrec {

using bytes = std::vector<uint8_t>;

inline void put(bytes &b, uint64_t v, int n)
{
    for (int i = 0; i < n; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

inline void put32(bytes &b, uint32_t v)
{
    put(b, v, 4);
}

inline void append(bytes &b, const bytes &more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// A DMA tag whose upper words hold a NOP and a DIRECT VIF code.
inline bytes dma(uint32_t id, uint32_t qwc, uint8_t vif = 0x50)
{
    bytes b;
    put(b, (uint64_t)qwc | (uint64_t)id << 28, 8);
    put32(b, 0);
    put32(b, (uint32_t)vif << 24 | qwc);
    return b;
}

inline bytes giftag(uint32_t nloop, uint32_t flg, uint32_t nreg, uint8_t desc = 0x0E)
{
    bytes b;
    put(b, (uint64_t)nloop | (uint64_t)flg << 58 | (uint64_t)nreg << 60, 8);
    put(b, desc, 8);
    return b;
}

inline bytes ad(uint8_t reg, uint64_t value)
{
    bytes b;
    put(b, value, 8);
    put(b, reg, 8);
    return b;
}

// The register packet of an upload of a w by h image.
inline bytes registers(uint32_t w, uint32_t h)
{
    bytes b = giftag(4, 0, 1);
    append(b, ad(0x50, 0));
    append(b, ad(0x51, 0));
    append(b, ad(0x52, (uint64_t)w | (uint64_t)h << 32));
    append(b, ad(0x53, 0));
    return b;
}

inline bytes padded(bytes b)
{
    while (b.size() % 16)
        b.push_back(0);
    return b;
}

// A whole upload: a CNT tag with the registers, then the pixels in IMAGE
// packets, one DMA tag each (the last an END), split where asked.
inline bytes upload(uint32_t w, uint32_t h, const bytes &pixels, std::vector<size_t> splits = {})
{
    bytes r = registers(w, h);
    bytes b = dma(1, (uint32_t)(r.size() / 16));
    append(b, r);
    splits.push_back(pixels.size());
    size_t from = 0;
    for (size_t i = 0; i < splits.size(); i++) {
        bytes part = padded(bytes(pixels.begin() + from, pixels.begin() + splits[i]));
        bytes packet = giftag((uint32_t)(part.size() / 16), 2, 0);
        append(packet, part);
        append(b, dma(i + 1 == splits.size() ? 7 : 1, (uint32_t)(packet.size() / 16)));
        append(b, packet);
        from = splits[i];
    }
    return b;
}

struct header {
    uint32_t version = 1;
    uint32_t width = 0, height = 0;
    uint32_t type = 3;
    uint32_t psm = 0, upload_psm = 0;
    uint32_t levels = 1;
    bool alpha = true;
};

inline bytes head(const header &h)
{
    bytes b;
    if (h.version == 0) {
        put32(b, h.width);
        put32(b, h.height);
    } else {
        put(b, h.width, 2);
        put(b, h.version, 2);
        put(b, h.height, 2);
        put(b, 0, 2);
    }
    put32(b, 0);
    b.push_back((uint8_t)h.type);
    b.push_back((uint8_t)h.psm);
    if (h.version == 0) {
        b.push_back((uint8_t)h.levels);
        b.push_back(h.alpha ? 1 : 0);
    } else {
        b.push_back((uint8_t)h.upload_psm);
        b.push_back((uint8_t)(h.levels | (h.alpha ? 0x80 : 0)));
    }
    return b;
}

// The CLUT block: its size word, two kept halfword words, the CLUT's psm and
// its upload chain.
inline bytes clut_block(const bytes &chain, uint32_t psm = 0)
{
    bytes b;
    put32(b, (uint32_t)(16 + chain.size()));
    put32(b, 0);
    put32(b, 0);
    put32(b, psm);
    append(b, chain);
    return b;
}

inline bytes level(uint32_t version, uint32_t tbw, uint32_t dbw, const bytes &chain, uint32_t gap = 0)
{
    uint32_t header = version ? 20 : 16;
    bytes b;
    put32(b, (uint32_t)(header + chain.size()));
    put32(b, 0);
    put32(b, tbw);
    if (version)
        put32(b, dbw);
    put32(b, gap);
    b.insert(b.end(), gap, 0xEE);
    append(b, chain);
    return b;
}

// An independent model of GS memory: the texture's pixels stored as PSMT8
// or PSMT4 with buffer width tbw, read back as the PSMCT32 image of uw by uh
// words with buffer width dbw. Addresses follow the GS's published layout.
inline uint32_t col32(uint32_t x, uint32_t y)
{
    return (y >> 1) * 16 + (y & 1) * 2 + (x >> 1) * 4 + (x & 1);
}

inline uint32_t block32(uint32_t bx, uint32_t by)
{
    static const uint8_t t[32] = {0, 1, 4, 5, 16, 17, 20, 21, 2, 3, 6, 7, 18, 19, 22, 23,
                                  8, 9, 12, 13, 24, 25, 28, 29, 10, 11, 14, 15, 26, 27, 30, 31};
    return t[by * 8 + bx];
}

inline uint32_t block4(uint32_t bx, uint32_t by)
{
    static const uint8_t t[32] = {0, 2, 8, 10, 1, 3, 9, 11, 4, 6, 12, 14, 5, 7, 13, 15,
                                  16, 18, 24, 26, 17, 19, 25, 27, 20, 22, 28, 30, 21, 23, 29, 31};
    return t[by * 4 + bx];
}

inline uint32_t psmt8_word(uint32_t x, uint32_t y)
{
    uint32_t s = ((y + 2) >> 2) & 1;
    return col32((x + 4 * s) & 7, (y >> 2) * 2 + (y & 1));
}

inline uint32_t col8(uint32_t x, uint32_t y)
{
    return 4 * psmt8_word(x, y) + ((x >> 3) & 1) * 2 + ((y >> 1) & 1);
}

inline uint32_t col4(uint32_t x, uint32_t y)
{
    return 8 * psmt8_word(x, y) + ((x >> 3) & 3) * 2 + ((y >> 1) & 1);
}

// indices: w x h, one a byte. 8 bits gives a type 7 upload, 4 bits type 6.
inline bytes swizzle(const bytes &indices, uint32_t w, uint32_t h, int bits, uint32_t tbw, uint32_t dbw)
{
    bytes gs(8192 * 64, 0);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            uint8_t v = indices[y * w + x];
            if (bits == 8) {
                size_t page = (x >> 7) + (y >> 6) * (tbw / 2);
                gs[page * 8192 + block32((x >> 4) & 7, (y >> 4) & 3) * 256 + col8(x & 15, y & 15)] = v;
            } else {
                size_t page = (x >> 7) + (y >> 7) * (tbw / 2);
                size_t n = page * 16384 + block4((x >> 5) & 3, (y >> 4) & 7) * 512 + col4(x & 31, y & 15);
                gs[n / 2] |= (uint8_t)((v & 15) << ((n & 1) * 4));
            }
        }
    uint32_t uw = w / 2, uh = bits == 8 ? h / 2 : h / 4;
    bytes up;
    for (uint32_t y = 0; y < uh; y++)
        for (uint32_t x = 0; x < uw; x++) {
            size_t page = (x >> 6) + (y >> 5) * dbw;
            size_t at = page * 8192 + block32((x >> 3) & 7, (y >> 3) & 3) * 256 + col32(x & 7, y & 7) * 4;
            up.insert(up.end(), gs.begin() + at, gs.begin() + at + 4);
        }
    return up;
}

inline bytes pattern(size_t n, uint32_t seed, uint8_t mask = 0xFF)
{
    bytes b(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (uint8_t)(seed >> 16) & mask;
    }
    return b;
}

} // namespace texrec
