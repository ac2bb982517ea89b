// A level scene made in memory for the tests and benchmarks of the units
// that look up the level's named splines and objects: splines of points
// (x, y, z each), and objects each with its own instance and animation
// record. Also the player's body reset as a plain hero on foot.
#pragma once

#include <string>
#include <vector>

#include "game/creature.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "ka3d/kagscn.h"

namespace om_test {

struct SplineScene {
    struct line_s {
        std::string name;
        std::vector<float> pts;
    };
    std::vector<line_s> lines;
    std::vector<std::string> objects;
    std::vector<kagspline_s> splines;
    std::vector<kaspecial_s> specials;
    std::vector<kainstance_s> instances;
    std::vector<kainstanim_s> anims;
    kagscn_s scn{};

    void line(const std::string &name, const std::vector<kavec_s> &pts)
    {
        line_s s{name, {}};
        for (const kavec_s &p : pts)
            s.pts.insert(s.pts.end(), {p.x, p.y, p.z});
        lines.push_back(s);
    }
    // The scene record of what was added; building again keeps the
    // records' addresses while the counts stay the same.
    kagscn_s *build()
    {
        splines.assign(lines.size(), kagspline_s{});
        for (size_t i = 0; i < lines.size(); i++) {
            splines[i].len = (int16_t)(lines[i].pts.size() / 3);
            splines[i].ptsize = 12;
            splines[i].name = &lines[i].name[0];
            splines[i].pts = reinterpret_cast<char *>(lines[i].pts.data());
        }
        size_t n = objects.size();
        specials.assign(n, kaspecial_s{});
        instances.assign(n, kainstance_s{});
        anims.assign(n, kainstanim_s{});
        for (size_t i = 0; i < n; i++) {
            instances[i].gobj = -1;
            instances[i].anim = &anims[i];
            specials[i].instance = &instances[i];
            specials[i].name = &objects[i][0];
        }
        scn = kagscn_s{};
        scn.numsplines = (int32_t)splines.size();
        scn.splines = splines.data();
        scn.numspecials = (int32_t)n;
        scn.specials = specials.data();
        return &scn;
    }
    kainstanim_s *anim(const std::string &name)
    {
        for (size_t i = 0; i < objects.size(); i++)
            if (objects[i] == name)
                return &anims[i];
        return nullptr;
    }
};

// The player in slot 0, in play, on foot: a body of radius 0.3 and height 1.
inline obj_s *player_on_foot(void)
{
    *player = creature_s{};
    player->used = player->on = 1;
    obj_s *p = &player->obj;
    ResetGameObject(p);
    p->parent = player;
    p->flags = OBJ_PLAYER | OBJ_CHARACTER;
    p->vehicle = -1;
    p->radius = p->baseradius = 0.3f;
    p->objtop = 1.0f;
    p->scale = 1.0f;
    p->shadow = 2000000.0f;
    return p;
}

} // namespace om_test
