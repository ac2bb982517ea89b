// Glass and material effects.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void ProcessGlass(int paused);
void DoGlass(int editor);

// Called by the level load and the loading screens.
void InitGlass(void);
void GlassGivenMaterial(struct kamtl_s *mtl);

// The glass pass of level 23: set while the glass draws (the creatures then
// store no locators and cast no shadows or reflections), and the phase in
// which only the glass character is drawn.
extern int32_t glass_draw;
extern int32_t glass_phase;

// The player's glass look while invisible: the mix toward glass, the switch
// the crates set while the invisibility lasts, the colour mix and its switch,
// and the mix of level 23.
extern float glass_mix, glass_col_mix, WATERBOSSGLASSMIX;
extern int32_t glass_enabled, glass_col_enabled;
