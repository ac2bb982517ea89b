// Nearest lights, directional lights and glow lights.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

struct kamtl_s;

// One of a record's three nearest directional or point lights.
struct pdir_s {
    int32_t index;        // 0: the light's row of Lights, -1 empty
    struct kavec_s dir;   // 4
    struct kavec_s col;   // 16
    float dist;           // 28: 8000 when empty
};
OM_LAYOUT(struct pdir_s, 32, 4, 32, 4);

// An object's blend of the level lights about it, brought up to date a few
// lights a frame.
struct Nearest_Light_s {
    int32_t amb_index;       // 0: nearest ambient light, -1 none
    struct kavec_s amb_col;  // 4: the blended ambient colour
    float amb_dist;          // 16: 8000 when none
    int32_t cursor;          // 20: the next light the rolling search looks at (low byte)
    struct pdir_s slot[3];   // 24
    struct pdir_s *pDir1st;  // 120: the slots, nearest first
    struct pdir_s *pDir2nd;  // 124 (host 128)
    struct pdir_s *pDir3rd;  // 128 (host 136)
    int32_t glb_amb_index;   // 132 (host 144): the level's global ambient light, -1 none
    int32_t neg_index;       // 136 (host 148): nearest negative light, -1 none
    float neg_dist;          // 140 (host 152): 8000 when none
    int32_t glb_dir_index;   // 144 (host 156): the level's global directional light, -1 none
    uint8_t raw148[28];      // 148 (host 160)
};
OM_LAYOUT(struct Nearest_Light_s, 176, 4, 192, 8);

struct glowlight_s {
    int32_t raw[13]; // 0
};
OM_LAYOUT(struct glowlight_s, 52, 4, 52, 4);

enum {
    LIGHT_AMBIENT = 0,
    LIGHT_DIRECTIONAL = 1,
    LIGHT_POINT = 2,
    LIGHT_NEGATIVE = 3,
    LIGHT_FREE = -1,
    LIGHT_GLOBAL_SCOPE = 4,
    LIGHT_BRIGHT_DOUBLE = 6, // colour x 2/255
    LIGHT_BRIGHT_SINGLE = 7, // colour x 1/255
    LIGHTS_MAX = 320,        // rows of the table
    LIGHTS_LOADED = 256,     // rows a light file fills at most
    LIGHTS_PER_FRAME = 16,   // lights a limited search looks at
    LIGHT_FILE_HEADER = 16,
    LIGHT_RECORD_PLAIN = 55, // ambient and negative lights
    LIGHT_RECORD_AIMED = 67, // directional and point lights carry a direction
    LIGHT_FILE_ROOM = LIGHT_FILE_HEADER + LIGHTS_LOADED * LIGHT_RECORD_AIMED,
};

struct lights_s {
    int32_t type;                  // 0: LIGHT_*, -1 a free row
    struct kavec_s pos;            // 4
    struct kavec_s spare1;         // 16: kept with the file, never read
    float radius;                  // 28: no effect at this distance
    uint8_t rgb[3];                // 32
    uint8_t raw35;                 // 35
    struct kavec_s spare2;         // 36: kept with the file, never read
    struct kavec_s dir;            // 48: directional and point lights only
    uint8_t scope;                 // 60: LIGHT_GLOBAL_SCOPE for the level's global lights
    uint8_t brightness;            // 61: LIGHT_BRIGHT_*
    uint8_t raw62;                 // 62
    struct glowlight_s *glowlight; // 64
    uint8_t raw68[1];              // 68 (host 72)
};
OM_LAYOUT(struct lights_s, 72, 4, 80, 8);

extern struct lights_s Lights[LIGHTS_MAX];
extern int32_t LIGHTCOUNT, AMBIENTCOUNT, DIRECTCOUNT, POINTCOUNT, NEGATIVECOUNT;
extern int32_t glb_amb_error_flag, glb_dir_error_flag;

// The default light set of the gameplay and the scene viewer: three
// directions, their colours and the ambient colour.
extern kavec_s ldir[3];
extern kavec_s lcol[3];
extern kavec_s acol;
extern kavec_s ZVec;
// The credits lights' three angles, each a step further every frame.
extern uint16_t creditsang[3];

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
// The overlay bitmaps' textures, 0 when their bitmap was not read.
extern int32_t spectid;
extern int32_t envtid;

// How a pass material is dressed: the attribute word loses the clear bits,
// then gains the set bits.
struct mtl_recipe_s {
    int32_t tid;
    float diffuse; // all three channels
    float alpha;
    int32_t priority;
    uint64_t clear;
    uint64_t set;
};
#define MTL_OVERLAY_CLEAR 0x3CFCFull
#define MTL_SPECULAR_SET 0x14502ull
#define MTL_ENVIRO_SET 0x24542ull
void mtl_recipe(struct kamtl_s *m, const struct mtl_recipe_s *r);

void InitSpecular(void);
void InitFlickerPal(void);
void InitEnviro(void);
void LoadLights(void);
void ResetLights(struct Nearest_Light_s *nl);
void GetLights(struct kavec_s *position, struct Nearest_Light_s *lights, int limited);
void SetNearestLights(struct Nearest_Light_s *lights);
void EnviroGivenMaterial(struct kamtl_s *mtl);
void SpecularGivenMaterial(struct kamtl_s *mtl);
void FlickerPalGivenMaterial(struct kamtl_s *mtl);
void UpdateGlobals(struct Nearest_Light_s *nl);
int FindNearestLights(struct kavec_s *pos, struct Nearest_Light_s *nl, int limited);
void FindLightProportion(struct kavec_s *pos, struct Nearest_Light_s *nl);
void CalculateSingleLightProportion(struct kavec_s *pos, struct pdir_s *slot, int global_dir);
void SortLights(struct Nearest_Light_s *nl);
// Lights one point afresh: the three directions nearest first, their three
// colours and the ambient colour, 21 floats.
void InitObjectLights(struct kavec_s *pos, float *out);
void SaveLights(void);
void ScaleColour(struct kavec_s *out, int r, int g, int b, int brightness);
