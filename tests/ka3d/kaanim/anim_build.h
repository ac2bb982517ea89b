// Animations built in memory for tests, in both formats from one description:
// per node its set flags, nine channel values, and optionally a flat-ended
// curve on one channel from `from` at frame 1 to `to` at frame 9. Arrays are
// exactly as long as the records say, so that a read past them shows.
#pragma once

#include <string.h>

#include <memory>
#include <vector>

#include "ka3d/kaanim.h"
#include "ka3d/kahgobj.h"

namespace anim_build {

// One node's description, read by both old_anim and new_anim. The size of ch sets the channel
// count, and curve_ch must be below it, because old_anim uses it as an index without a check. Only
// old_anim looks at present.
struct node_s {
    bool present = true;
    uint32_t flags = 0;
    std::vector<float> ch = std::vector<float>(KAANIM_CHANNELS, 0.0f);
    int curve_ch = -1; // the keyed channel, or none
    float from = 0.0f, to = 0.0f;
};

// Two keys, frames 1 and 9, zero tangents: u = 0.5 at frame 5.
inline void flat_keys(float from, float to, float out[2][4])
{
    // Each row is frame, 0.125, tangent, value. 0.125 is 1 / (9 - 1), the inverse of the span in
    // frames, so frame 5 gives (5 - 1) * 0.125 = 0.5.
    const float k[2][4] = {{1.0f, 0.125f, 0.0f, from}, {9.0f, 0.125f, 0.0f, to}};
    memcpy(out, k, sizeof k);
}
// Bit n stands for frame n + 1: bit 0 is frame 1 and bit 8 is frame 9.
const uint32_t kFlatMask = 0x101; // keys on frames 1 and 9

// Owns every array the old-format records point into, so it must outlive any use of anim. It
// points into itself (chunks holds the address of chunk), so it stays behind a unique_ptr and is
// not moved.
struct old_s {
    kaanimdata_s anim = {};
    kaanimdatachunk_s chunk = {};
    kaanimdatachunk_s *chunks[1] = {&chunk};
    std::vector<std::unique_ptr<kaanimcurveset_s>> sets;
    std::vector<kaanimcurveset_s *> setptrs;
    std::vector<std::vector<float>> constants;
    std::vector<std::vector<kaanimcurve_s *>> curveptrs;
    std::vector<std::unique_ptr<kaanimcurve_s>> curves;
    std::vector<std::vector<kaanimkey_s>> keys;
};

// Builds the records from the bottom up, keys, curve, set, then chunk, taking each address only
// once its storage will no longer move.
inline std::unique_ptr<old_s> old_anim(const std::vector<node_s> &nodes, float length = 20.0f)
{
    auto a = std::make_unique<old_s>();
    a->anim.length = length;
    a->anim.nchunks = 1;
    a->anim.chunks = a->chunks;
    a->chunk.numnodes = (int32_t)nodes.size();
    a->constants.resize(nodes.size());
    a->curveptrs.resize(nodes.size());
    for (size_t i = 0; i < nodes.size(); i++) {
        const node_s &n = nodes[i];
        if (!n.present) {
            // The null keeps setptrs in step with the node indices.
            a->setptrs.push_back(nullptr);
            continue;
        }
        auto set = std::make_unique<kaanimcurveset_s>();
        set->flags = n.flags;
        set->ncurves = (int8_t)n.ch.size();
        a->constants[i] = n.ch;
        a->curveptrs[i].assign(n.ch.size(), nullptr);
        if (n.curve_ch >= 0) {
            float k[2][4];
            flat_keys(n.from, n.to, k);
            std::vector<kaanimkey_s> ks = {{k[0][0], k[0][1], k[0][2], k[0][3]}, {k[1][0], k[1][1], k[1][2], k[1][3]}};
            a->keys.push_back(ks);
            auto c = std::make_unique<kaanimcurve_s>();
            c->mask = kFlatMask;
            // Later growth of keys moves the inner vectors but not their heap buffers, so this
            // pointer stays good.
            c->animkeys = a->keys.back().data();
            c->numkeys = 2;
            a->curveptrs[i][n.curve_ch] = c.get();
            // Overwrites the copy in constants, not the caller's ch; the marker sends readers to
            // the curve pointer in the same channel.
            a->constants[i][n.curve_ch] = KAANIM_CURVE_MARKER;
            a->curves.push_back(std::move(c));
        }
        set->constants = a->constants[i].data();
        set->set = a->curveptrs[i].data();
        a->setptrs.push_back(set.get());
        a->sets.push_back(std::move(set));
    }
    // Taken after the loop, since push_back may reallocate setptrs.
    a->chunk.animcurvesets = a->setptrs.data();
    return a;
}

// Owner of the new-format arrays. Channel k of node i is at i * ncurves + k in both slots and
// types. All curves share one mask and one key_ix, as each has keys on the same two frames and its
// own key array.
struct new_s {
    kaanimdata2_s anim = {};
    std::vector<kaanimcurve2_u> slots;
    std::vector<char> types;
    std::vector<char> setflags;
    std::vector<std::unique_ptr<kaanimcurvedata2_s>> data;
    std::vector<std::vector<kaanimkey2_s>> keys;
    kaanimmask_u mask = {kFlatMask};
    uint16_t key_ix = 0;
};

// Every node has a set in the new format; all have the first node's channel
// count.
inline std::unique_ptr<new_s> new_anim(const std::vector<node_s> &nodes, float length = 20.0f)
{
    auto a = std::make_unique<new_s>();
    int nc = nodes.empty() ? 0 : (int)nodes[0].ch.size();
    // A node adds at most one curve, so this is enough room for all of them.
    a->keys.reserve(nodes.size());
    for (const node_s &n : nodes) {
        // Only the low eight bits are kept; read them back through uint8_t so that bit 7 does not
        // sign-extend.
        a->setflags.push_back((char)n.flags);
        for (int k = 0; k < nc; k++) {
            kaanimcurve2_u u;
            u.data = nullptr;
            if (k == n.curve_ch) {
                float kk[2][4];
                flat_keys(n.from, n.to, kk);
                // The last two fields swap places against the old format: value comes before
                // tangent here.
                a->keys.push_back({{kk[0][0], kk[0][1], kk[0][3], kk[0][2]}, {kk[1][0], kk[1][1], kk[1][3], kk[1][2]}});
                auto d = std::make_unique<kaanimcurvedata2_s>();
                d->mask = &a->mask;
                d->key_ixs = &a->key_ix;
                d->keys = a->keys.back().data();
                u.data = d.get();
                a->data.push_back(std::move(d));
                a->types.push_back(KAANIMKEYTYPE_HERMITE);
            } else {
                // A constant lives in the slot itself, and its entry in types tells readers not to
                // follow it as a pointer.
                u.value = n.ch[k];
                a->types.push_back(KAANIMKEYTYPE_CONSTANT);
            }
            a->slots.push_back(u);
        }
    }
    a->anim.length = length;
    a->anim.nsets = (int16_t)nodes.size();
    a->anim.ncurves = (int16_t)nc;
    a->anim.nchunks = 1;
    a->anim.curves = a->slots.data();
    a->anim.curveflags = a->types.data();
    a->anim.curvesetflags = a->setflags.data();
    return a;
}

// ch replaces the default channels whole, so list every channel, even those a curve will drive.
inline node_s node(uint32_t flags, std::vector<float> ch, int curve_ch = -1, float from = 0.0f, float to = 0.0f)
{
    node_s n;
    n.flags = flags;
    n.ch = ch;
    n.curve_ch = curve_ch;
    n.from = from;
    n.to = to;
    return n;
}

// Gives a null set in old_anim; new_anim still writes a set for it, with flags 0 and all channels
// zero.
inline node_s missing()
{
    node_s n;
    n.present = false;
    return n;
}

// The override item, written by its field offsets.
inline KAJOINTANIM_s item(int jointix, int flags, const float rot[3], const float trans[3],
                          const float scale[3] = nullptr, const int16_t maxang[3] = nullptr,
                          const int16_t minang[3] = nullptr)
{
    KAJOINTANIM_s it;
    // Parts passed as null stay zero. The flags are not derived from the arrays, so the caller
    // must also set the bit for each part it wants used.
    memset(&it, 0, sizeof it);
    char *p = (char *)&it;
    if (rot)
        memcpy(p + KAJOINTANIM_ROT, rot, 12);
    if (trans)
        memcpy(p + KAJOINTANIM_TRANS, trans, 12);
    if (scale)
        memcpy(p + KAJOINTANIM_SCALE, scale, 12);
    if (maxang)
        memcpy(p + KAJOINTANIM_MAXANG, maxang, 6);
    if (minang)
        memcpy(p + KAJOINTANIM_MINANG, minang, 6);
    p[KAJOINTANIM_JOINTIX] = (char)jointix;
    p[KAJOINTANIM_FLAGS] = (char)flags;
    return it;
}

} // namespace anim_build
