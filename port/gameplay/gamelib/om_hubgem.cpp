// The port's wrapper of the terrain's wall-spline test: the hub gem's walls
// are put into the level's wall list first, then the console test reads it.
#include "port/gameplay/gamelib/om_hubgem.h"

#include "gamelib/terrain.h"

int HitWallSpline(void)
{
    om_hubgem_walls();
    return HitWallSpline__retail();
}
