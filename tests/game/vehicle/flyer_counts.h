// What the flying vehicle's tests count: the player's bombs in flight and
// the sounds of an id played since the calls were cleared.
#pragma once

#include <string>

#include "game/vehicle.h"
#include "tests/game/main/world_fakes.h"

inline int live_bombs(void)
{
    int n = 0;
    for (const gliderbomb_s &b : GliderBombs)
        n += b.life != 0;
    return n;
}

inline int sounds(int id)
{
    int n = 0;
    for (const std::string &c : world_calls)
        n += c == "GameSfx(" + std::to_string(id) + ")" || c == "GameSfx " + std::to_string(id);
    return n;
}
