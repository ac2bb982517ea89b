// Glass and material effects.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void ProcessGlass(int paused);
void DoGlass(int editor);

// Called by the level load and the loading screens.
void InitGlass(void);
void GlassGivenMaterial(struct kamtl_s *mtl);
