// Glass and material effects.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void ProcessGlass(int paused);
void DoGlass(int editor);

// Called by the level load and the loading screens.
void InitGlass(void);
void GlassGivenMaterial(struct kamtl_s *mtl);

// Draws the glass characters once: draw is glass_draw's value.
void DrawGlassCreatures(int draw);

// The glass program's eight parameter words for the current screen size.
enum { GLASS_PARAMS = 8, LEVEL_WATER_BOSS = 23 };
void glass_params(float out[GLASS_PARAMS]);

// The render target that receives the screen copy, and the materials of
// the glass pass.
extern int32_t glass_rt;
extern struct kamtl_s *glass_mtl;
extern struct kamtl_s *glass_spec_mtl;
extern struct kamtl_s *glass_copy_mtl;
// The amount of glass, 0 to 1, fading toward its target by 0.02 a frame.
extern float glass_mix;
// Set by the crates while the invisibility power lasts.
extern int32_t glass_enabled;
extern float glassu1, glassv1;

// The glass pass of level 23: set while the glass draws (the creatures then
// store no locators and cast no shadows or reflections), and the phase in
// which only the glass character is drawn.
extern int32_t glass_draw;
extern int32_t glass_phase;

// The player's glass look while invisible: the colour mix and its switch
// (the crates clear them with the invisibility), and the mix of level 23.
extern float glass_col_mix;
extern int32_t glass_col_enabled;
extern const float WATERBOSSGLASSMIX;
