// A fresh texture table for each test: the console screen size, an empty GPU
// job queue, and at the end every host texture still held or queued for a
// free released, as the main thread would.
#pragma once

#include "tests/support/om_test_services.h"
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ka3d/katex.h"
#include "kacore/kaerror.h"
#include "kaps2/ps2video.h"
#include "port/render/om_gpu.h"
#include "port/render/front/om_ps2tx.h"
#include "tests/kacore/fatal_catch.h"

extern int kamtl_force_mipmap;

namespace slots {

struct job {
    uint32_t kind;
    void *object;
    bool operator==(const job &o) const { return kind == o.kind && object == o.object; }
};

inline std::vector<job> jobs()
{
    std::vector<job> out;
    for (uint32_t i = 0; i < om_njobs; i++)
        out.push_back({om_jobs[i].kind, om_jobs[i].object});
    return out;
}

inline void release_all()
{
    std::set<om_tex *> held;
    for (om_tex *&t : om_ps2tx) {
        if (t)
            held.insert(t);
        t = nullptr;
    }
    for (uint32_t i = 0; i < om_njobs; i++)
        if (om_jobs[i].kind == OM_JOB_FREE_TEX || om_jobs[i].kind == OM_JOB_UPLOAD_TEX)
            held.insert((om_tex *)om_jobs[i].object);
    for (om_tex *t : held) {
        om_tex_free(t);
        SDL_free(t);
    }
    om_njobs = 0;
}

// The message of an engine error of the unit (after "KaError - unit(line) : "),
// "" when fn returned.
template <class F> std::string fatal_of(F fn)
{
    std::string t = fatal_catch::of(fn);
    size_t k = t.find(") : ");
    return k == std::string::npos ? t : t.substr(k + 4);
}

class Slots : public ::testing::Test {
protected:
    void SetUp() override
    {
        PS2_REZ_W = 640;
        PS2_REZ_H = 448;
        kamtl_force_mipmap = 0;
        // Texture packets are named ranges of side heaps that later ones free.
        om_heap_services.side_free = om_test_side_free_none;
        release_all();
        KaTexInit();
        om_njobs = 0;
    }
    void TearDown() override
    {
        KaTexClose();
        release_all();
    }
};

} // namespace slots
