// The port's wrapper of the terrain's impact response. The edge-grip rework
// that turns a steep edge or corner hit of the player on foot into a level
// landing is not built: with its switch off the wrapper is the console body.
#include "gamelib/terrain.h"

TerTempInfoType *TerrainImpact(kavec_s *newpos, kavec_s *momentum, uint8_t *state)
{
    return TerrainImpact__retail(newpos, momentum, state);
}
