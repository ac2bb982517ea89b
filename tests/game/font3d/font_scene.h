// A font scene of the tests' own for the 3D font.
#pragma once

#include <string>
#include <vector>

#include "game/font3d.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/kamtl.h"

// The font scene: one special per glyph and accent name (all but the ones
// left out), each on an instance of one object whose box the icon quads are
// sized by; five colour materials.
struct font_scene_s {
    std::vector<std::string> names;
    std::vector<kaspecial_s> sp;
    kainstance_s inst = {};
    kagobj_s obj = {};
    kagobj_s *gobjs[1] = {&obj};
    kamtl_s mtl[FONT3D_COLOURS] = {};
    kamtl_s plain = {};
    kamtl_s *mtls[FONT3D_COLOURS + 1] = {};
    kagscn_s scene = {};
    font_scene_s(std::vector<std::string> left_out = {})
    {
        for (int i = 0; Font3DTab[i].code; i++)
            names.push_back(Font3DTab[i].name);
        for (const font3djchar_s &a : Font3DAccentTab)
            names.push_back(a.name);
        for (const std::string &n : left_out)
            for (size_t i = 0; i < names.size(); i++)
                if (names[i] == n)
                    names[i] = "gone";
        sp.resize(names.size());
        for (size_t i = 0; i < names.size(); i++) {
            sp[i].name = (char *)names[i].c_str();
            sp[i].instance = &inst;
        }
        obj.bbox_min = {-0.5f, -1.0f, 0.0f};
        obj.bbox_max = {0.5f, 2.0f, 0.0f};
        inst.gobj = 0;
        mtls[0] = &plain;
        for (int c = 0; c < FONT3D_COLOURS; c++) {
            mtl[c].cbbytes[2] = (uint8_t)(c + 1);
            mtl[c].diffuse[0] = 0.2f * (float)(c + 1);
            mtl[c].diffuse[1] = 0.5f;
            mtl[c].diffuse[2] = 1.0f;
            mtls[c + 1] = &mtl[c];
        }
        scene.specials = sp.data();
        scene.numspecials = (int32_t)sp.size();
        scene.gobjs = gobjs;
        scene.numgobjs = 1;
        scene.mtls = mtls;
        scene.nummtls = FONT3D_COLOURS + 1;
    }
};
