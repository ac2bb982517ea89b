// A small hand-built scene for the tests of the water unit: materials as a
// scene file gives them and objects of geometries with instances of them.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/kamtl.h"
#include "kamath/kamtx.h"

namespace omtest {

inline uint32_t bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// A material as a scene file would give it: water type, texture, effect
// words (fx1 rate, fx2 and fx3 refraction numerators, fx4 amplitude).
inline kamtl_s *scene_mtl(int type, int tid, float fx1 = 1.0f, float fx2 = 96.0f, float fx3 = 3.0f, float fx4 = 2.0f)
{
    kamtl_s *m = KaMtlCreate(1);
    m->cbbytes[1] = (uint8_t)type;
    m->tid = tid;
    m->alpha = 0.5f;
    m->diffuse[0] = 0.25f;
    m->fx1.value = bits(fx1);
    m->fx2.value = bits(fx2);
    m->fx3.value = bits(fx3);
    m->fx4.value = bits(fx4);
    // Additive blending and an alpha test, which the surface pass keeps.
    kamtl_set_attrib(m, (kamtl_attrib(m) & ~0xFull & ~(7ull << 20)) | 0x3 | 5ull << 20);
    KaMtlUpdate(m);
    return m;
}

// Objects of one or more geometries and the scene's instances of them.
struct WaterScene {
    std::vector<kagobj_s> gobjs;
    std::vector<kageom_s> geoms;
    std::vector<kagobj_s *> index;
    std::vector<kainstance_s> inst;
    kagscn_s s{};
    int mesh_tag = 0;
    // What every geometry draws: a stand-in unless a real mesh is given.
    void *mesh = nullptr;

    // One object per list of materials; every geometry has a mesh.
    void objects(const std::vector<std::vector<kamtl_s *>> &objs)
    {
        size_t n = 0;
        for (auto &o : objs)
            n += o.size();
        geoms.assign(n, kageom_s{});
        gobjs.assign(objs.size(), kagobj_s{});
        size_t g = 0;
        for (size_t i = 0; i < objs.size(); i++) {
            kageom_s *prev = nullptr;
            for (kamtl_s *m : objs[i]) {
                kageom_s *geom = &geoms[g++];
                geom->mtl = m;
                geom->dmastream = mesh ? mesh : &mesh_tag;
                if (prev)
                    prev->next = geom;
                else
                    gobjs[i].geom = geom;
                prev = geom;
            }
        }
        index.clear();
        for (kagobj_s &o : gobjs)
            index.push_back(&o);
    }
    // Instances of the objects, enabled and visible, each at x = its place.
    void instances(const std::vector<int> &of)
    {
        inst.assign(of.size(), kainstance_s{});
        for (size_t i = 0; i < of.size(); i++) {
            KaMtxSetIdentity(&inst[i].mtx);
            inst[i].mtx.m[12] = (float)i;
            inst[i].gobj = of[i];
            inst[i].flags.bits = KAINST_ENABLED | KAINST_VISIBLE;
        }
    }
    kagscn_s *scene()
    {
        s = kagscn_s{};
        s.gobjs = index.data();
        s.numgobjs = (int32_t)index.size();
        s.instances = inst.data();
        s.numinstances = (int32_t)inst.size();
        return &s;
    }
};

} // namespace omtest
