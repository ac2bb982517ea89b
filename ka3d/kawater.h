// Water: the refracting water surfaces of a level scene. The unit finds the
// scene instances whose objects use water materials, takes them out of the
// scene's normal drawing and rewires their materials to the water
// microprograms over a copy of the screen; each drawn frame it refreshes
// that copy, gives every water material this frame's wave table and draws
// the water instances. Game thread only.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kagscn_s;
struct kainstance_s;
struct kamtl_s;

enum {
    KAWATER_INSTANCES = 256, // water instances of a scene (a count of 256 is refused)
    KAWATER_MTLS = 8,        // water materials; a surface material takes two
    KAWATER_TABLES = 8,      // shared wave tables
    KAWATER_ROWS = 32,       // rows of a wave table, four floats each
    KAWATER_FLOATS = 128,
    // Water types: the second byte of the material's callback bytes.
    KAWATER_SURFACE = 4,     // drawn in two passes: the refracted screen, then the surface
    KAWATER_SCREEN = 132,    // one pass over the screen copy
    KAWATER_REFRACT = 133,   // one pass, its own texture
    KAWATER_REFRACT_UV = 134, // one pass, its own texture and texture coordinates
    // Priorities of a surface material's two passes.
    KAWATER_PRI_SCREEN = 0x7FFE,
    KAWATER_PRI_SURFACE = 0x7FFF,
};

// A shared wave table and the (fx1, fx4) pair it belongs to.
struct kawatertable_s {
    float rows[KAWATER_FLOATS]; // 0: 32 rows of (x, y, 1.0, height)
    float fx1;                  // 512: the materials' wave rate
    float fx4;                  // 516: and amplitude
};
OM_LAYOUT(struct kawatertable_s, 520, 4, 520, 4);

extern struct kainstance_s *winst[KAWATER_INSTANCES];
extern int nwinst;
extern struct kamtl_s *water_mtls[KAWATER_MTLS];
extern int nwater_mtl;
extern int water_mtl_tables[KAWATER_MTLS];
extern struct kawatertable_s water_table[KAWATER_TABLES];
extern int nwater_tables;
extern int water_rt;               // texture of the screen copy
extern float wateru1, waterv1;     // the copy's texture extent
extern struct kamtl_s *water_copy_mtl;
extern int get_screen;             // 1 when a water material samples the screen copy
extern int skip_grab;              // set: the screen copy is not refreshed
extern int water_tables_active;    // set: the frame's tables are the shared ones
extern float theta_step;           // animation step per drawn frame

// The screen copy and its material; with a scene, its water as KaWaterLoad.
void KaWaterInit(struct kagscn_s *scene);
// With a scene: finds its water instances and rewires its water materials.
void KaWaterLoad(struct kagscn_s *scene);
// The frame's water pass over the level scene (nothing without one).
void KaWaterRender(struct kagscn_s *scene);
void KaWaterSpeed(float speed);
// Replaces fx1 to fx4 of every water material, except where a value is
// 2^32, and recomputes their refraction scales.
void KaWaterOverride(float fx1, float fx2, float fx3, float fx4);
void initWater(struct kagscn_s *scene);
void fixMaterials(void);
void fixNewMaterials(void);

// The frame's wave tables (port/render/front/om_water.cpp): one wave command a
// water material, with its own table or with a copy of its shared one.
void animateWater(float factor, float time);
void animateWaterTables(float factor, float time);

// A water material's effect word as the float it holds.
static inline float kawater_fx(uint32_t bits)
{
    float f;
    __builtin_memcpy(&f, &bits, sizeof f);
    return f;
}
