// The level the level-object fuzzers load their input into: a scene of two
// instances named by specials (the first with an animation state of the
// scene), a sound table and one particle effect type; the player stands
// near the objects so that the distance rules take both ways.
#pragma once

#include <string.h>

#include "edtools/edmain.h"
#include "gamelib/debris.h"
#include "gamelib/edbits.h"
#include "ka3d/kagscn.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/host/om_stubs.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "tests/fuzz/fuzz_host0.h"
#include "tests/fuzz/fuzz_jobs.h"
#include "tests/gamelib/edobj/obj_effects.h"

namespace fuzz_level {

inline kainstance_s inst[2];
inline kaspecial_s specials[2];
inline kainstanim_s state;
inline kaanimdata_s data;
inline kaanimdata_s *table[256];
inline kagscn_s scene;
inline GameSound sounds[2];
inline kavec_s player = {1, 0, 0};
inline char names[2][32] = {"lift", "crate_with_a_long_name_a"};

inline void setup(const char *who)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup(who);
        om_test_services_real_heap();
        om_test_services_real_assets();
        om_stub_set_continue(true);
        KaTrigInit();
        KaMtlInit();
        KaTexInit();
        ready = true;
    }
    for (int i = 0; i < 2; i++) {
        inst[i] = kainstance_s{};
        KaMtxSetIdentity(&inst[i].mtx);
        inst[i].gobj = i;
        specials[i] = kaspecial_s{};
        specials[i].mtx = inst[i].mtx;
        specials[i].instance = &inst[i];
        specials[i].name = names[i];
    }
    state = kainstanim_s{};
    state.flags = KAINSTANIM_PLAY;
    KaMtxSetIdentity(&state.mtx);
    inst[0].anim = &state;
    data = kaanimdata_s{};
    data.length = 10.0f;
    for (kaanimdata_s *&d : table)
        d = &data;
    scene = kagscn_s{};
    scene.numinstances = 2;
    scene.instances = inst;
    scene.numspecials = 2;
    scene.specials = specials;
    scene.instanimdata = table;
    memset(object_switches, 0, sizeof object_switches);
    // A fresh texture table and material list for each input, as each level
    // of the game starts with: the particle set-up below makes its texture
    // and materials again every time, and would fill the table in time.
    KaTexInit();
    KaMtlRelease__retail();
    fuzz_jobs::drain();
    obj_effects_setup(sounds);
    CutoffCameraVec = nullptr;
    ed_loc = &player;
}

} // namespace fuzz_level
