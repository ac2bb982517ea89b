// Hand-made GSC scene files: the "KA20" header, blocks of id, size and
// payload, material, object, instance and bounding-box records laid out as
// the disc's scene files hold them, little-endian.
#pragma once

#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/port/render/vif/vif_fixture.h"

namespace gsc_builder {

inline void put32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s.push_back((char)(v >> (8 * i)));
}

inline void putf(std::string &s, float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    put32(s, v);
}

inline std::string ints(std::initializer_list<uint32_t> v)
{
    std::string s;
    for (uint32_t x : v)
        put32(s, x);
    return s;
}

inline std::string block(const char *id, std::string payload)
{
    while (payload.size() % 4)
        payload.push_back('\0');
    std::string s(id, 4);
    put32(s, (uint32_t)(8 + payload.size()));
    return s + payload;
}

inline std::string gsc(const std::string &blocks, uint32_t version = 6)
{
    std::string s = "KA20";
    put32(s, (uint32_t)(16 + blocks.size()));
    put32(s, version);
    put32(s, 0);
    return s + blocks;
}

// Material records: texture index and next value of each.
inline std::string materials(const std::vector<std::pair<int32_t, int32_t>> &m, bool depth_sorted = false)
{
    std::string s = ints({(uint32_t)m.size(), 0});
    for (auto [tex, next] : m) {
        std::string r(464, '\0');
        memcpy(&r[420], &tex, 4);
        memcpy(&r[360], &next, 4);
        if (depth_sorted)
            r[368] = 8; // attribute bit 35
        s += r;
    }
    return block("MS00", s);
}

inline std::string matrix(float tx)
{
    std::string s;
    for (int i = 0; i < 16; i++)
        putf(s, i == 12 ? tx : (i % 5 == 0 ? 1.0f : 0.0f));
    return s;
}

// Instances: per instance its x translation and its animation marker.
inline std::string instances(const std::vector<std::pair<float, uint32_t>> &v)
{
    std::string s = ints({(uint32_t)v.size(), 0});
    for (auto [tx, anim] : v)
        s += matrix(tx) + ints({0, 0x10, anim, 0x0201FFFF});
    return block("INST", s);
}

inline std::string box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    std::string s;
    for (float f : {x0, y0, z0, x1, y1, z1})
        putf(s, f);
    return s + ints({0, 0});
}

// One group of one geometry record with one geom of the given chain.
inline std::string geomobj(const std::vector<uint8_t> &chain, uint32_t material = 0)
{
    std::string s = ints({1, 0, 1, 0, 0, 0, 0, 1});
    putf(s, 1.0f), putf(s, 2.0f), putf(s, 3.0f);
    s += ints({7, 0, 0, 0, 0, material, (uint32_t)chain.size()});
    s += std::string(chain.begin(), chain.end());
    return block("OBJ0", s + box(-1, -2, -2, 3, 2, 2));
}

inline std::vector<uint8_t> strip()
{
    vif::Stream st;
    st.batch({{0, 0, 0, 1}, {1, 1, 0.5f, 1}, {2, 0, 1, 1}});
    return st.geom();
}

} // namespace gsc_builder
