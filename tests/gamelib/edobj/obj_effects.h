// The sound table and the one particle effect type that the level-object
// tests and fuzzers give their objects: global sound row 0 "Clank", level
// row 0 "Ding", and effect row 1 "Spark", drawn at every distance.
#pragma once

#include <string.h>

#include "gamelib/debris.h"
#include "gamelib/edbits.h"

inline void obj_effects_setup(GameSound (&sounds)[2])
{
    memset(sounds, 0, sizeof sounds);
    strcpy((char *)&sounds[0], "Clank");
    strcpy((char *)&sounds[1], "Ding");
    edbitsRegisterSfx(&sounds[0], &sounds[1], 1, 2);
    DebrisSetup();
    for (int i = 1; i < DEB_TYPES; i++)
        debtab[i] = nullptr;
    effecttypes[1] = effecttypes[0];
    strcpy(effecttypes[1].name, "Spark");
    effecttypes[1].nearcut = 0.0f;
    effecttypes[1].farcut = 1e6f;
    effecttypes[1].varkey = -1;
    debtab[1] = &effecttypes[1];
}
