// A level world of splines built by the tests: rails from their left,
// camera and right points, and any other named spline; the game state the
// rails and the camera read, set to an on-foot level with the player in
// slot 0.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string.h>
#include <string>
#include <vector>

#include "game/ai.h"
#include "game/camera.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/main.h"
#include "game/spline.h"
#include "game/transp.h"
#include "game/vehicle.h"
#include "game/vtog.h"
#include "gamelib/gcutscn.h"
#include "gamelib/terrain.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "tests/game/main/world_fakes.h"

namespace camera_test {

struct spline_s {
    std::string name;
    std::vector<kavec_s> pts;
};

// The scene's splines stay where they are while more are added.
struct world_s {
    std::deque<spline_s> splines;
    std::vector<kagspline_s> table;
    kagscn_s scene{};

    void add(const std::string &name, const std::vector<kavec_s> &pts) { splines.push_back({name, pts}); }
    // A rail of the extension: cross line k from left[k] to right[k], camera
    // point mid[k].
    void rail(const std::string &ext, const std::vector<kavec_s> &left, const std::vector<kavec_s> &mid,
              const std::vector<kavec_s> &right)
    {
        add("weecam_left_" + ext, left);
        add("weecam_mid_" + ext, mid);
        add("weecam_right_" + ext, right);
    }
    // A straight rail along +z: n segments of length step from z0, the strip
    // from x = x0 - half to x0 + half at height y, the camera spline lifted
    // and moved back by the given amounts.
    void straight(const std::string &ext, int n, float x0 = 0.0f, float half = 2.0f, float y = 0.0f,
                  float z0 = 0.0f, float step = 1.0f, float lift = 0.0f, float back = 0.0f)
    {
        std::vector<kavec_s> l, m, r;
        for (int k = 0; k <= n; k++) {
            float z = z0 + step * (float)k;
            l.push_back({x0 - half, y, z});
            m.push_back({x0, y + lift, z - back});
            r.push_back({x0 + half, y, z});
        }
        rail(ext, l, m, r);
    }
    kagspline_s *find(const std::string &name)
    {
        for (kagspline_s &k : table)
            if (name == k.name)
                return &k;
        return nullptr;
    }
    // Makes the scene the level's world and builds the rails and the
    // spline table's rows from it.
    void install(void)
    {
        table.clear();
        for (spline_s &s : splines) {
            kagspline_s k{};
            k.len = (int16_t)s.pts.size();
            k.ptsize = (int16_t)sizeof(kavec_s);
            k.name = s.name.data();
            k.pts = (char *)s.pts.data();
            table.push_back(k);
        }
        scene.numsplines = (int32_t)table.size();
        scene.splines = table.data();
        world_scene[0] = &scene;
        InitRails();
        for (spltab_s &row : SplTab)
            row.spl = find(row.name);
    }
};

// The state every case starts from: level 5 on foot at the given tick rate,
// no routes running, the player present at the origin, the camera reset.
struct state_s {
    int hz = om_hz;
    int level = Level;
    explicit state_s(int rate = 50, int lvl = 5)
    {
        KaTrigInit();
        noterraininit();
        world_engine();
        om_stub_set_continue(true);
        om_hz = rate;
        set_level(lvl);
        world_scene[0] = nullptr;
        InitRails();
        for (spltab_s &row : SplTab)
            row.spl = nullptr;
        Bonus = Death = GemPath = 0;
        bonus_time = bonus_duration = death_time = death_duration = gempath_time = gempath_duration = 0.0f;
        bonus_pCAM = death_pCAM = gempath_pCAM = nullptr;
        vtog_blend = 0;
        pVTog = nullptr;
        vtog_time = vtog_duration = 0.0f;
        VEHICLECONTROL = 0;
        PLAYERCOUNT = 1;
        GameMode = 0;
        level_part_2 = 0;
        pos_START = nullptr;
        set_cutscenecammtx = 0;
        Quelpost_Intro = Kobbelin_Intro = SpaceZeltor_Defeated = 0;
        GameTimer = gtimer_s{};
        GlobalTimer = gtimer_s{};
        best_cRPos = nullptr;
        cRPosCOUNT = 0;
        *player = creature_s{};
        player->used = 1;
        obj_s &b = player->obj;
        b.flags = 0x3;
        b.scale = 1.0f;
        b.size = 1.0f;
        b.objbot = 0.0f;
        b.objtop = 1.0f;
        b.character = 0;
        b.vehicle = -1;
        b.RPos.iRAIL = -1;
        b.RPos.iALONG = -1;
        world_nearest_d2 = 1.0e12f;
        memset(&GameCam, 0, sizeof GameCam);
        ResetGameCameras(&GameCam, 1);
    }
    ~state_s()
    {
        om_hz = hz;
        set_level(level);
        world_scene[0] = nullptr;
        InitRails();
        for (spltab_s &row : SplTab)
            row.spl = nullptr;
        Bonus = Death = GemPath = 0;
        best_cRPos = nullptr;
        cRPosCOUNT = 0;
        PLAYERCOUNT = 0;
        *player = creature_s{};
    }
    static void set_level(int lvl)
    {
        Level = lvl;
        LBIT = 1ull << lvl;
    }
};

// One camera tick with the player's rail search first, as the player tick
// leaves it.
inline void tick(void)
{
    obj_s &b = player->obj;
    ComplexRailPosition(&b.pos, b.RPos.iRAIL, b.RPos.iALONG, &b.RPos, 1);
    MoveGameCamera(&GameCam, &b);
}

inline float xz_distance(const kavec_s &a, const kavec_s &b)
{
    float dx = a.x - b.x, dz = a.z - b.z;
    return sqrtf(dx * dx + dz * dz);
}

} // namespace camera_test
