// A small level for the level-object tests: a scene of two instances named
// by specials, a terrain whose one platform group belongs to the first
// instance, a sound table and a particle effect type, and the tick the main
// loop runs around the objects.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "edtools/edmain.h"
#include "gamelib/debris.h"
#include "gamelib/edbits.h"
#include "gamelib/edobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "tests/gamelib/edobj/obj_effects.h"
#include "tests/gamelib/edobj/objfile.h"
#include "tests/gamelib/terrain/terrain_fixture.h"
#include "tests/kasound/kasound/sound_server.h"
#include "tests/support/om_test_stubs.h"

namespace objfix {

// A 2 x 2 pad around its instance's origin; the scene puts that instance far
// from where the objects move, so only the objects' copies of it carry.
inline const char *const kLevel = R"({"blocks": [
  {"kind": "group", "type": 1, "instance": 0, "pos": [50, 0, 50],
   "runs": [[{"v": [[-1, 0, -1], [1, 0, -1], [-1, 0, 1], [1, 0, 1]], "surface": 5}]]}]})";

inline const char *const kSpecials[] = {"lift", "crate_with_a_long_name_a"};

class LevelTest : public terfix::TerrainTest {
protected:
    terfix::Scene sc{2};
    std::vector<kaspecial_s> specials = std::vector<kaspecial_s>(2);
    std::vector<std::string> names = {kSpecials[0], kSpecials[1]};
    GameSound sounds[2] = {};
    kavec_s player = {0, 0, 0};

    void SetUp() override
    {
        TerrainTest::SetUp();
        sc.inst[0].mtx.m[12] = 50.0f;
        sc.inst[0].mtx.m[14] = 50.0f;
        sc.inst[1].mtx.m[12] = 60.0f;
        for (int i = 0; i < 2; i++) {
            specials[(size_t)i] = kaspecial_s{};
            specials[(size_t)i].mtx = sc.inst[(size_t)i].mtx;
            specials[(size_t)i].instance = &sc.inst[(size_t)i];
            specials[(size_t)i].name = names[(size_t)i].data();
            sc.inst[(size_t)i].gobj = i;
        }
        sc.scene.numspecials = 2;
        sc.scene.specials = specials.data();
        ASSERT_TRUE(load("lvl", terfix::spec(kLevel, tmp), &sc.scene));
        memset(object_switches, 0, sizeof object_switches);
        KaMtlInit();
        KaTexInit();
        obj_effects_setup(sounds);
        // The objects sit and move within some 75 units of the origin (the
        // instances at x 50 and 60, z 50): a listener there that reaches
        // 1000 hears every one of their sounds.
        sound_server::hear({0, 0, 0}, 1000.0f, 2);
        CutoffCameraVec = nullptr;
        ed_loc = nullptr;
        edobjRegisterBaseScene(&sc.scene);
        edobjObjectReset();
        TerrainPlatformOldUpdate();
    }
    void TearDown() override
    {
        ed_loc = nullptr;
        edobjObjectReset();
        sound_server::unhear();
        noterraininit();
        TerrainTest::TearDown();
    }
    // A new level: the terrain read again (its platforms free), the slots cleared.
    void fresh()
    {
        TearDown();
        SetUp();
    }
    // Loads the objects as a level load does, with its first update.
    int load_objects(const std::string &bytes)
    {
        kafile_host0::file("lvl.obj", bytes);
        int r = edobjFileLoadObjects("lvl.obj");
        TerrainPlatformOldUpdate();
        edobjUpdateObjects(0.0f);
        TerrainPlatformNewUpdate();
        return r;
    }
    // One tick of the main loop around the objects.
    void tick()
    {
        TerrainPlatformOldUpdate();
        edobjUpdateObjects(1.0f);
        TerrainPlatformNewUpdate();
    }
    // Particles the variable shots of effect type 1 wrote so far.
    static int shots()
    {
        int key = effecttypes[1].varkey;
        return key < 0 ? 0 : debkeydata[key].nextptl;
    }
    // Sounds that reached the sound driver's server.
    static uint32_t sounds_played() { return sound_server::heard(); }
    // Where the object in slot i is drawn.
    static kavec_s at(int i)
    {
        const kamtx_s &m = ObjectInstance[i].anim ? ObjectInstance[i].anim->mtx : ObjectInstance[i].mtx;
        return {m.m[12], m.m[13], m.m[14]};
    }
};

inline objfile::Waypoint wp(float x, float y, float z, int32_t frames = 4)
{
    objfile::Waypoint w;
    w.x = x, w.y = y, w.z = z, w.frames = frames;
    return w;
}

} // namespace objfix
