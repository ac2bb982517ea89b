// Node-scene and instanced-scene files as the tests write them: IFF blocks
// {id, size with the 8-byte header} of little-endian words.
#pragma once

#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace scene_file {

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

inline std::string ints(std::initializer_list<int32_t> v)
{
    std::string s;
    for (int32_t x : v)
        put32(s, (uint32_t)x);
    return s;
}

inline std::string floats(std::initializer_list<float> v)
{
    std::string s;
    for (float x : v)
        putf(s, x);
    return s;
}

inline std::string block(const char *id, const std::string &payload)
{
    std::string s(id, 4);
    put32(s, (uint32_t)(8 + payload.size()));
    return s + payload;
}

// Materials of the 84-byte disc record with the given texture numbers.
inline std::string materials(std::initializer_list<int32_t> tex)
{
    std::string s = ints({(int32_t)tex.size()});
    for (int32_t t : tex) {
        std::string r(84, '\0');
        memcpy(&r[80], &t, 4);
        s += r;
    }
    return block("MS00", s);
}

inline std::string include(const std::string &path)
{
    return block("INC0", ints({(int32_t)path.size()}) + path);
}

// One geometry of the given vertex positions and indexed triangle lists.
struct Geom {
    int32_t mtl = 0;
    std::vector<float> pos; // x, y, z per vertex
    std::vector<std::pair<int32_t, std::vector<int16_t>>> prims;
    std::string skin = ints({0});
    std::string blend = ints({0});
};

inline std::string vertices(const std::vector<float> &pos)
{
    std::string s = ints({(int32_t)(pos.size() / 3)});
    for (size_t i = 0; i + 2 < pos.size(); i += 3) {
        s += floats({pos[i], pos[i + 1], pos[i + 2]});
        s += ints({0, 0, 0, 0x04030201, 0, 0}); // the colour word at byte 24
    }
    return s;
}

inline std::string geom(const Geom &g)
{
    std::string s = ints({g.mtl}) + vertices(g.pos) + ints({0}); // no control points
    s += ints({(int32_t)g.prims.size()});
    for (const auto &[type, idx] : g.prims) {
        s += ints({type, (int32_t)idx.size()});
        for (int16_t i : idx)
            s.append((const char *)&i, 2);
    }
    return s + g.skin + g.blend;
}

// A list of geometry objects (type 0), each of the given geometries.
inline std::string gobj_list(const std::vector<std::vector<Geom>> &objs)
{
    std::string s = ints({(int32_t)objs.size()});
    for (const auto &o : objs) {
        s += ints({0}) + floats({0, 0, 0}) + ints({(int32_t)o.size()});
        for (const Geom &g : o)
            s += geom(g);
    }
    return s;
}

inline std::string gobj_set(const std::vector<std::string> &lists)
{
    std::string s = ints({(int32_t)lists.size()});
    for (const std::string &l : lists)
        s += l;
    return block("GST0", s);
}

// "NST0": the names, in the order given, and their offsets.
inline std::string names(const std::vector<std::string> &v)
{
    std::string text;
    std::vector<int32_t> off;
    for (const std::string &n : v) {
        off.push_back((int32_t)text.size());
        text += n + '\0';
    }
    std::string s = ints({(int32_t)v.size(), (int32_t)text.size()}) + text;
    for (int32_t o : off)
        s += ints({o});
    return block("NST0", s);
}

inline std::string top(const char *id, const std::string &blocks)
{
    return block(id, blocks);
}

} // namespace scene_file
