// The port's wrapper of the terrain's impact response: the edge grip may
// turn a bevel's hit into level ground before the console response reads it.
#include "port/gameplay/gamelib/om_edges.h"

#include "gamelib/terrain.h"

om_terrain_hooks_s om_terrain_hooks;

TerTempInfoType *TerrainImpact(kavec_s *newpos, kavec_s *momentum, uint8_t *state)
{
    if (om_terrain_hooks.edges_impact)
        om_terrain_hooks.edges_impact(TerI, state);
    return TerrainImpact__retail(newpos, momentum, state);
}
