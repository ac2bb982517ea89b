// Nearest lights, directional lights and glow lights.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

struct kamtl_s;

struct pdir_s {
    int32_t raw[8]; // 0
};
OM_LAYOUT(struct pdir_s, 32, 4, 32, 4);

struct Nearest_Light_s {
    uint8_t raw0[120];      // 0
    struct pdir_s *pDir1st; // 120
    struct pdir_s *pDir2nd; // 124 (host 128)
    struct pdir_s *pDir3rd; // 128 (host 136)
    uint8_t raw132[44];     // 132 (host 144)
};
OM_LAYOUT(struct Nearest_Light_s, 176, 4, 192, 8);

struct glowlight_s {
    int32_t raw[13]; // 0
};
OM_LAYOUT(struct glowlight_s, 52, 4, 52, 4);

struct lights_s {
    uint8_t raw0[63];              // 0
    struct glowlight_s *glowlight; // 64
    uint8_t raw68[1];              // 68 (host 72)
};
OM_LAYOUT(struct lights_s, 72, 4, 80, 8);

// The default light set of the gameplay and the scene viewer: three
// directions, their colours and the ambient colour.
extern kavec_s ldir[3];
extern kavec_s lcol[3];
extern kavec_s acol;
extern kavec_s ZVec;

// Installs three directional lights (colour, then direction) and the
// ambient colour for the draws that follow.
void SetLights(struct kavec_s *col1, struct kavec_s *dir1, struct kavec_s *col2, struct kavec_s *dir2,
               struct kavec_s *col3, struct kavec_s *dir3, struct kavec_s *ambient);

// Fills direction with ZVec turned about X by xangle, then about Y by
// yangle (16-bit angles).
void RotateDirectionalLight(struct kavec_s *direction, int xangle, int yangle);

// Called by the game's main loop.
void SetLevelLights(void);
// Installs a creature's light blend for the draws that follow.
struct creature_s;
void SetCreatureLights(struct creature_s *creature);
void LightEverythingInEditor(void);

// Called by the level load and the loading screens.
void InitSpecular(void);
void InitEnviro(void);
void LoadLights(void);
void ResetLights(struct lights_s *lights);
struct Nearest_Light_s;
void GetLights(struct kavec_s *position, struct Nearest_Light_s *lights, int limited);
void SetNearestLights(struct Nearest_Light_s *lights);
void EnviroGivenMaterial(struct kamtl_s *mtl);
void SpecularGivenMaterial(struct kamtl_s *mtl);
void FlickerPalGivenMaterial(struct kamtl_s *mtl);
