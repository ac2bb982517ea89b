// Hand-made VIF code streams and DMA chains for the decoder tests.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace vif {

enum : uint32_t {
    V2_16 = 0x65,
    V2_32 = 0x64,
    V3_32 = 0x68,
    V4_32 = 0x6C,
    V4_16 = 0x6D,
    V4_8 = 0x6E,
    V4_5 = 0x6F,
    USN = 0x4000,
};

inline uint32_t bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

inline float from_bits(uint32_t u)
{
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// A VIF code stream as the chain flattener gives it: the END tag's two codes
// are NOPs, so the first code added sits at stream offset 8.
struct Stream {
    std::vector<uint8_t> b;

    size_t at() const { return 8 + b.size(); }
    size_t code(uint32_t cmd, uint32_t num = 0, uint32_t imm = 0)
    {
        size_t o = at();
        word(cmd << 24 | num << 16 | imm);
        return o;
    }
    void word(uint32_t w)
    {
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(w >> (8 * i)));
    }
    void half(uint16_t h)
    {
        b.push_back((uint8_t)h);
        b.push_back((uint8_t)(h >> 8));
    }
    void pad()
    {
        while (b.size() % 4)
            b.push_back(0);
    }
    size_t stcycl(uint32_t cl, uint32_t wl) { return code(0x01, 0, wl << 8 | cl); }
    size_t stmod(uint32_t m) { return code(0x05, 0, m); }
    size_t strow(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
    {
        size_t o = code(0x30);
        word(x), word(y), word(z), word(w);
        return o;
    }
    size_t mscal(uint32_t target) { return code(0x14, 0, target); }
    // An unpack whose data the caller adds (and pads) next.
    size_t unpack(uint32_t cmd, uint32_t num, uint32_t address, uint32_t flags = 0)
    {
        return code(cmd, num & 0xFF, address | flags);
    }
    size_t words(uint32_t cmd, uint32_t address, const std::vector<uint32_t> &w, uint32_t num)
    {
        size_t o = unpack(cmd, num, address);
        for (uint32_t x : w)
            word(x);
        return o;
    }
    size_t positions(const std::vector<std::vector<float>> &p)
    {
        size_t o = unpack(V4_32, (uint32_t)p.size(), 3);
        for (const auto &v : p)
            for (int k = 0; k < 4; k++)
                word(k < (int)v.size() ? bits(v[k]) : 0);
        return o;
    }
    size_t texcoords(uint32_t n)
    {
        size_t o = unpack(V2_16, n, 4);
        for (uint32_t i = 0; i < n; i++)
            half((uint16_t)(16 * i)), half((uint16_t)-(int)(32 * i));
        return o;
    }
    size_t colours(uint32_t n)
    {
        size_t o = unpack(V4_8, n, 5);
        for (uint32_t i = 0; i < n; i++)
            word((uint32_t)((i & 0xFF) | (2 * i & 0xFF) << 8 | (3 * i & 0xFF) << 16 | 128u << 24));
        return o;
    }
    size_t giftag(uint32_t nloop) { return words(V4_32, 210, {nloop | 0x8000u, 0, 0, 0}, 1); }
    size_t header(float bx, float by, float bz) { return words(V4_32, 2, {0, bits(bx), bits(by), bits(bz)}, 1); }

    // A whole V4-32 strip batch: positions, texcoords (16i, -32i), colours
    // (i, 2i, 3i, 128), the GIF tag and the kick.
    void batch(const std::vector<std::vector<float>> &p)
    {
        uint32_t n = (uint32_t)p.size();
        stcycl(3, 1);
        positions(p);
        stcycl(1, 1);
        texcoords(n);
        colours(n);
        giftag(n);
        mscal(0x300);
    }

    // The stream behind one END tag.
    std::vector<uint8_t> geom() const
    {
        std::vector<uint8_t> data = b;
        while (data.size() % 16)
            data.push_back(0);
        std::vector<uint8_t> g(16 + data.size(), 0);
        uint32_t tag = (uint32_t)(data.size() / 16) | 7u << 28;
        memcpy(g.data(), &tag, 4);
        if (!data.empty())
            memcpy(g.data() + 16, data.data(), data.size());
        return g;
    }
};

// A DMA tag: QWC, ID, ADDR and the two VIF codes that travel in it.
inline void tag(std::vector<uint8_t> &g, uint32_t qwc, uint32_t id, uint32_t addr, uint32_t c0 = 0, uint32_t c1 = 0)
{
    uint32_t w[4] = {qwc | id << 28, addr, c0, c1};
    size_t o = g.size();
    g.resize(o + 16);
    memcpy(g.data() + o, w, 16);
}

inline void quads(std::vector<uint8_t> &g, uint32_t qwc, uint8_t fill)
{
    g.insert(g.end(), 16 * (size_t)qwc, fill);
}

inline std::string hex(size_t v)
{
    char s[32];
    snprintf(s, sizeof s, "0x%zx", v);
    return s;
}

} // namespace vif
