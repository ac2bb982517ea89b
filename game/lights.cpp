// Lights: the sets that the game hands to the renderer's three directional
// lights and its ambient light.
#include "game/lights.h"

#include "ka3d/kastream.h"
#include "kamath/kavec.h"

kavec_s ldir[3] = {{0.7f, -0.7f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
kavec_s lcol[3] = {{0.7f, 0.7f, 0.7f}, {0.7f, 0.7f, 0.7f}, {0.7f, 0.7f, 0.7f}};
kavec_s acol = {0.7f, 0.7f, 0.7f};
// The way a light points before it is turned.
kavec_s ZVec = {0.0f, 0.0f, 1.0f};

// The renderer takes each light's direction before its colour.
void SetLights(struct kavec_s *col1, struct kavec_s *dir1, struct kavec_s *col2, struct kavec_s *dir2, struct kavec_s *col3, struct kavec_s *dir3,
               kavec_s *ambient)
{
    KaRndrSetDirectionalLights(dir1, col1, dir2, col2, dir3, col3);
    KaRndrSetAmbientLight(ambient);
}

// Turning about X first tilts the light down (or up) out of the horizontal;
// the turn about Y then swings the tilted light round.
void RotateDirectionalLight(struct kavec_s *direction, int xangle, int yangle)
{
    KaVecRotateX(direction, &ZVec, xangle);
    KaVecRotateY(direction, direction, yangle);
}
