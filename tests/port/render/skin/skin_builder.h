// Hand-made skinned geoms: the DMA list of a group tag, matrix REF tags and
// CALLs of RET blocks whose VIF codes fill the vector unit's batch buffer
// (header, GIF tag, four quadwords per vertex) and skinmod area and start
// the batch and skinmod programs, as the model files hold them.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

namespace skinb {

inline uint32_t bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

inline float with_low(float f, uint32_t mask, uint32_t v)
{
    uint32_t u = (bits(f) & ~mask) | v;
    float r;
    memcpy(&r, &u, 4);
    return r;
}

enum : uint32_t { V1_32 = 0x60, V2_16 = 0x65, V4_32 = 0x6C, V4_5 = 0x6F, FLG = 0x8000, USN = 0x4000 };

// The VIF codes of one RET block.
struct Block {
    std::vector<uint32_t> w;

    Block &code(uint32_t cmd, uint32_t num = 0, uint32_t imm = 0)
    {
        w.push_back(cmd << 24 | num << 16 | imm);
        return *this;
    }
    Block &stcycl(uint32_t cl, uint32_t wl) { return code(0x01, 0, wl << 8 | cl); }
    Block &mscal(uint32_t at) { return code(0x14, 0, at); }
    Block &mscnt() { return code(0x17); }
    // Quadwords as V4-32 elements, into the batch buffer by default.
    Block &qws(uint32_t address, const std::vector<std::vector<uint32_t>> &q, uint32_t flags = FLG)
    {
        code(V4_32, (uint32_t)q.size() & 0xFF, address | flags);
        for (const auto &row : q)
            for (uint32_t x : row)
                w.push_back(x);
        return *this;
    }
    Block &mod(int32_t shape, const std::vector<std::vector<uint32_t>> &deltas)
    {
        std::vector<std::vector<uint32_t>> q = {{(uint32_t)shape, 58 + (uint32_t)deltas.size(), 0, 0}};
        q.insert(q.end(), deltas.begin(), deltas.end());
        return qws(56, q, 0).mscal(0x0C);
    }
};

struct Vtx {
    float x = 1, y = 2, z = 3;
    float nx = 0.25f, ny = 0.5f, nz = 0.75f;
    float s = 0.125f, t = 0.375f;
    uint32_t dupe = 0;        // 0 new, k: batch vertex k - 1
    uint32_t normal_slot = 0;
    uint32_t first = 1, second = 0;
    bool no_triangle = false;
    float weight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    uint32_t slot[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

inline std::vector<std::vector<uint32_t>> quads(const Vtx &v)
{
    std::vector<uint32_t> q0 = {bits(v.x), bits(v.y), bits(v.z), (bits(v.nx) & ~0xFFu) | v.dupe};
    std::vector<uint32_t> q1 = {bits(with_low(v.s, 7, v.normal_slot)), bits(with_low(v.t, 7, v.first)),
                                bits(with_low(v.ny, 7, v.second)), bits(with_low(v.nz, 7, v.no_triangle ? 1 : 0))};
    std::vector<uint32_t> q2(4), q3(4);
    for (int j = 0; j < 4; j++) {
        q2[j] = bits(with_low(v.weight[j], 7, v.slot[j]));
        q3[j] = bits(with_low(v.weight[4 + j], 7, v.slot[4 + j]));
    }
    return {q0, q1, q2, q3};
}

// Header, GIF tag and every vertex's four quadwords under STCYCL 1,1.
inline Block &upload(Block &b, const std::vector<Vtx> &vs, int32_t header = -1, uint32_t nloop = ~0u)
{
    uint32_t n = (uint32_t)vs.size();
    b.stcycl(1, 1);
    b.qws(2, {{header < 0 ? 4 * n : (uint32_t)header, 0, 0, 0}});
    b.qws(210, {{(nloop == ~0u ? n : nloop) | 0x8000, 0, 0, 0}});
    std::vector<std::vector<uint32_t>> q;
    for (const Vtx &v : vs)
        for (const auto &row : quads(v))
            q.push_back(row);
    if (!q.empty())
        b.qws(3, q);
    return b;
}

inline Block batch(const std::vector<Vtx> &vs)
{
    Block b;
    upload(b, vs).mscal(0x302);
    return b;
}

// One list entry.
struct Item {
    enum Kind { GROUP, MATRIX, CALL, RET, RAW } kind = RAW;
    uint32_t value = 0; // joint of a matrix
    Block block;        // of a call
    uint32_t raw[4] = {0, 0, 0, 0};
};

inline Item make(Item::Kind kind, uint32_t value = 0, const Block &b = Block())
{
    Item i;
    i.kind = kind;
    i.value = value;
    i.block = b;
    return i;
}
inline Item group() { return make(Item::GROUP); }
inline Item matrix(uint32_t joint) { return make(Item::MATRIX, joint); }
inline Item call(const Block &b) { return make(Item::CALL, 0, b); }
inline Item ret() { return make(Item::RET); }
inline Item raw(uint32_t a, uint32_t b, uint32_t c = 0, uint32_t d = 0)
{
    Item i = make(Item::RAW);
    i.raw[0] = a, i.raw[1] = b, i.raw[2] = c, i.raw[3] = d;
    return i;
}

struct Geom {
    std::vector<uint8_t> b;
    void word(size_t at, uint32_t w)
    {
        for (int i = 0; i < 4; i++)
            b[at + i] = (uint8_t)(w >> (8 * i));
    }
};

// The list's tags from offset 0, then each CALL's RET block.
inline Geom build(const std::vector<Item> &items)
{
    Geom g;
    g.b.assign(16 * items.size(), 0);
    uint32_t matrices = 0;
    for (size_t i = 0; i < items.size(); i++) {
        const Item &it = items[i];
        size_t at = 16 * i;
        switch (it.kind) {
        case Item::GROUP:
            g.word(at, 1u << 28);
            g.word(at + 8, 0x01000108);
            matrices = 0;
            break;
        case Item::MATRIX:
            g.word(at, 3u << 28 | 4);
            g.word(at + 4, it.value * 64);
            g.word(at + 12, 0x6C040000u | (24 + matrices++));
            break;
        case Item::CALL: {
            std::vector<uint32_t> w = it.block.w;
            // The RET tag holds the first two codes; its data the rest in whole quadwords.
            while (w.size() < 2 || (w.size() - 2) % 4)
                w.push_back(0);
            size_t block = g.b.size();
            g.word(at, 5u << 28);
            g.word(at + 4, (uint32_t)block);
            g.b.resize(block + 8 + 4 * w.size());
            g.word(block, 6u << 28 | (uint32_t)((w.size() - 2) / 4));
            for (size_t k = 0; k < w.size(); k++)
                g.word(block + 8 + 4 * k, w[k]);
            break;
        }
        case Item::RET:
            g.word(at, 6u << 28);
            break;
        case Item::RAW:
            for (int k = 0; k < 4; k++)
                g.word(at + 4 * k, it.raw[k]);
            break;
        }
    }
    return g;
}

} // namespace skinb
