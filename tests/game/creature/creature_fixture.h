// Character models of the tests' own: a slot holds a character with no
// model file behind it, and each animation given has a length in frames, a
// speed, flags and blend counts.
#pragma once

#include <string.h>

#include "game/creature.h"
#include "game/main.h"
#include "ka3d/kaanim.h"

struct model_fixture_s {
    kaanimdata_s data[ANIM_ACTIONS] = {};
    animlist rows[ANIM_ACTIONS] = {};
    int hgobj = 0;
    int slot;
    model_fixture_s(int id, int s) : slot(s)
    {
        CModel[slot] = CharacterModel{};
        CModel[slot].obj = (KAHGOBJ_s *)&hgobj;
        CModel[slot].character = (int16_t)id;
        CRemap[id] = (int8_t)slot;
    }
    ~model_fixture_s()
    {
        int id = CModel[slot].character;
        CModel[slot] = CharacterModel{};
        CRemap[id] = -1;
    }
    CharacterModel *model() { return &CModel[slot]; }
    void anim(int action, float length, float speed = 1.0f, int flags = ANIM_LOOP, int blendin = 0, int blendout = 0)
    {
        data[action].length = length;
        rows[action] = animlist{};
        rows[action].action = (int16_t)action;
        rows[action].speed = speed;
        rows[action].flags = (uint16_t)flags;
        rows[action].blendin = (uint8_t)blendin;
        rows[action].blendout = (uint8_t)blendout;
        CModel[slot].anmdata[action] = &data[action];
        CModel[slot].animlist[action] = &rows[action];
    }
};
