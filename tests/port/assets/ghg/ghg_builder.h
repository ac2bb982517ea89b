// Hand-made GHG model files: a 144-byte header and records placed behind it
// by file offset, little-endian, as the disc's model files hold them.
#pragma once

#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace ghg {

enum : uint32_t {
    H_SIZE = 0x00, H_VERSION = 0x04, H_NTEX = 0x08, H_TEX = 0x0C, H_NMTL = 0x10, H_MTL = 0x14,
    H_NJOINT = 0x18, H_JOINTS = 0x1C, H_T = 0x20, H_INVWT = 0x24, H_NJOINTIX = 0x28, H_JOINTIX = 0x2C,
    H_STRINGS = 0x30, H_NSTRINGS = 0x34, H_NPOIIX = 0x38, H_POIIX = 0x3C, H_NPOI = 0x40, H_POIS = 0x44,
    H_NLAYER = 0x48, H_LAYERS = 0x4C, H_SHADOW = 0x50, H_BOUNDS = 0x54, H_COLLIDE = 0x80, H_SCALE = 0x84,
    H_NTEXANIM = 0x88, H_TEXANIMS = 0x8C,
};

struct File {
    std::string b = std::string(144, '\0');
    // The size field's value when not the whole file: data cut short, the
    // bytes behind still present.
    uint32_t data = 0;

    size_t size() const { return b.size(); }
    // n zero bytes at the end, 4-aligned first; their offset.
    uint32_t put(size_t n)
    {
        while (b.size() % 4)
            b.push_back('\0');
        size_t at = b.size();
        b.append(n, '\0');
        return (uint32_t)at;
    }
    uint32_t put_str(const std::string &s)
    {
        uint32_t at = put(s.size() + 1);
        memcpy(&b[at], s.data(), s.size());
        return at;
    }
    uint32_t r32(size_t off) const
    {
        uint32_t v;
        memcpy(&v, &b[off], 4);
        return v;
    }
    File &w32(size_t off, uint32_t v)
    {
        memcpy(&b[off], &v, 4);
        return *this;
    }
    File &w16(size_t off, uint16_t v)
    {
        memcpy(&b[off], &v, 2);
        return *this;
    }
    File &w8(size_t off, uint8_t v)
    {
        b[off] = (char)v;
        return *this;
    }
    File &wf(size_t off, float v)
    {
        memcpy(&b[off], &v, 4);
        return *this;
    }
    File &mtx(size_t off, const float m[16])
    {
        memcpy(&b[off], m, 64);
        return *this;
    }
    uint32_t put_bytes(const std::vector<uint8_t> &v)
    {
        uint32_t at = put(v.size());
        memcpy(&b[at], v.data(), v.size());
        return at;
    }
    // The size field says the whole file.
    std::string done()
    {
        while (b.size() % 4)
            b.push_back('\0');
        w32(H_SIZE, data ? data : (uint32_t)b.size());
        return b;
    }
};

inline void identity(float m[16], float tx = 0, float ty = 0, float tz = 0)
{
    for (int i = 0; i < 16; i++)
        m[i] = i % 5 == 0 ? 1.0f : 0.0f;
    m[12] = tx, m[13] = ty, m[14] = tz;
}

// One geometry object at its offset: the 92 bytes of the file's part.
inline uint32_t gobj(File &f, uint32_t geom, uint32_t next = 0)
{
    uint32_t at = f.put(92);
    f.w32(at + 12, geom).w32(at + 76, next);
    return at;
}

// One geometry record: next, material, packet, skin.
inline uint32_t geom(File &f, int32_t material, uint32_t packet, uint32_t skin = 0, uint32_t next = 0)
{
    uint32_t at = f.put(16);
    f.w32(at, next).w32(at + 4, (uint32_t)material).w32(at + 8, packet).w32(at + 12, skin);
    return at;
}

// A layer whose per-joint table holds the given chains (0: none).
inline uint32_t layer(File &f, uint32_t name, std::initializer_list<uint32_t> chains, uint32_t skin = 0)
{
    uint32_t table = f.put(4 * chains.size());
    uint32_t i = 0;
    for (uint32_t c : chains)
        f.w32(table + 4 * i++, c);
    uint32_t at = f.put(20);
    f.w32(at, name).w32(at + 4, table).w32(at + 8, skin);
    return at;
}

inline uint32_t materials(File &f, std::initializer_list<int32_t> texture_numbers)
{
    uint32_t n = (uint32_t)texture_numbers.size();
    uint32_t table = f.put(4 * n);
    uint32_t i = 0;
    for (int32_t t : texture_numbers) {
        uint32_t at = f.put(464);
        f.w32(at + 420, (uint32_t)t);
        f.w32(table + 4 * i++, at);
    }
    f.w32(H_NMTL, n).w32(H_MTL, table);
    return table;
}

inline void joints(File &f, const std::vector<std::vector<float>> &local, const std::vector<uint8_t> &parents,
                   uint32_t name = 0)
{
    uint32_t n = (uint32_t)local.size();
    uint32_t t = f.put(64 * n), inv = f.put(64 * n), recs = f.put(96 * n);
    for (uint32_t i = 0; i < n; i++) {
        f.mtx(t + 64 * i, local[i].data());
        float id[16];
        identity(id);
        f.mtx(inv + 64 * i, id).mtx(recs + 96 * i, id);
        f.w32(recs + 96 * i + 76, i == 0 ? name : 0).w8(recs + 96 * i + 80, parents[i]);
    }
    uint32_t ixs = f.put(n);
    for (uint32_t i = 0; i < n; i++)
        f.w8(ixs + i, (uint8_t)i);
    f.w8(H_NJOINT, (uint8_t)n).w32(H_JOINTS, recs).w32(H_T, t).w32(H_INVWT, inv);
    f.w8(H_NJOINTIX, (uint8_t)n).w32(H_JOINTIX, ixs);
}

inline void bounds(File &f, const float b[11])
{
    for (int i = 0; i < 11; i++)
        f.wf(H_BOUNDS + 4 * i, b[i]);
}

} // namespace ghg
