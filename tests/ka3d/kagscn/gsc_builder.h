// Hand-made GSC scene files: the "KA20" header, blocks of id, size and
// payload, material, instance, bounding-box and object-group records laid out
// as the disc's scene files hold them, little-endian.
#pragma once

#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/ka3d/kascene/scene_file.h"
#include "tests/port/render/vif/vif_fixture.h"

namespace gsc_builder {

// The node-scene files' word writers serve here too; ints and block stay
// this file's own (unsigned words, payloads padded to a word).
using scene_file::put32;
using scene_file::putf;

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

// One console material record: its texture index (-1 none), next value,
// diffuse colour and alpha.
inline std::string material(int32_t tex, int32_t next, const float diffuse[3] = nullptr, float alpha = 0.0f,
                            bool depth_sorted = false)
{
    std::string r(464, '\0');
    memcpy(&r[420], &tex, 4);
    memcpy(&r[360], &next, 4);
    if (diffuse)
        memcpy(&r[384], diffuse, 12);
    memcpy(&r[416], &alpha, 4);
    if (depth_sorted)
        r[368] = 8; // attribute bit 35
    return r;
}

// Material records: texture index and next value of each.
inline std::string materials(const std::vector<std::pair<int32_t, int32_t>> &m, bool depth_sorted = false)
{
    std::string s = ints({(uint32_t)m.size(), 0});
    for (auto [tex, next] : m)
        s += material(tex, next, nullptr, 0.0f, depth_sorted);
    return block("MS00", s);
}

// The identity matrix moved along x by tx.
inline void x_translation(float m[16], float tx)
{
    for (int i = 0; i < 16; i++)
        m[i] = i == 12 ? tx : (i % 5 == 0 ? 1.0f : 0.0f);
}

inline std::string matrix(float tx)
{
    float m[16];
    x_translation(m, tx);
    std::string s;
    for (float f : m)
        putf(s, f);
    return s;
}

// One instance record: its matrix (row vectors), object index, flags and
// animation marker.
inline std::string instance(const float m[16], uint32_t gobj, uint32_t flags, uint32_t anim)
{
    std::string s;
    for (int i = 0; i < 16; i++)
        putf(s, m[i]);
    return s + ints({gobj, flags, anim, 0x0201FFFF});
}

// Instances: per instance its x translation and its animation marker.
inline std::string instances(const std::vector<std::pair<float, uint32_t>> &v)
{
    std::string s = ints({(uint32_t)v.size(), 0});
    for (auto [tx, anim] : v) {
        float m[16];
        x_translation(m, tx);
        s += instance(m, 0, 0x10, anim);
    }
    return block("INST", s);
}

inline std::string box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    std::string s;
    for (float f : {x0, y0, z0, x1, y1, z1})
        putf(s, f);
    return s + ints({0, 0});
}

// One object group of one geometry record with one geom of the given chain:
// the record's origin, triangle count and box. The group carries no object
// count or blend flag of its own; objset() writes those once for all groups.
inline std::string objgroup(const std::vector<uint8_t> &chain, uint32_t material, const float origin[3],
                            uint32_t tricount, const float lo[3], const float hi[3])
{
    std::string s = ints({1, 0, 0, 0}); // one record, three unread words
    s += ints({0, 1});                  // a geometry record of one geom
    putf(s, origin[0]), putf(s, origin[1]), putf(s, origin[2]);
    s += ints({tricount, 0, 0});
    s += ints({0, 0, material, (uint32_t)chain.size()}); // unread word, no skip bytes
    s += std::string(chain.begin(), chain.end());
    return s + box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
}

// An object set of the given groups, without blend data.
inline std::string objset(const std::vector<std::string> &groups)
{
    std::string s = ints({(uint32_t)groups.size(), 0});
    for (const std::string &g : groups)
        s += g;
    return block("OBJ0", s);
}

// An object set of one group of one geometry record with one geom of the
// given chain, at origin (1, 2, 3), 7 triangles, box (-1, -2, -2)-(3, 2, 2).
inline std::string geomobj(const std::vector<uint8_t> &chain, uint32_t material = 0)
{
    const float origin[3] = {1, 2, 3}, lo[3] = {-1, -2, -2}, hi[3] = {3, 2, 2};
    return objset({objgroup(chain, material, origin, 7, lo, hi)});
}

// A name table and a spline set of the given splines: each its name and
// its points' x, y, z one after another.
inline std::string splineset(const std::vector<std::pair<std::string, std::vector<float>>> &splines)
{
    std::string names, data;
    for (const auto &[name, xyz] : splines) {
        put32(data, (uint32_t)(xyz.size() / 3)); // 16-bit point count, 2 spare bytes
        put32(data, (uint32_t)names.size());     // the name's offset in the table
        for (float f : xyz)
            putf(data, f);
        names += name;
        names.push_back('\0');
    }
    return block("NTBL", ints({(uint32_t)names.size()}) + names) +
           block("SST0", ints({(uint32_t)splines.size(), (uint32_t)data.size()}) + data);
}

// The DMA chain of one strip of three vertices.
inline std::vector<uint8_t> strip()
{
    vif::Stream st;
    st.batch({{0, 0, 0, 1}, {1, 1, 0.5f, 1}, {2, 0, 1, 1}});
    return st.geom();
}

} // namespace gsc_builder
