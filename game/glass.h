// Glass and material effects.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void ProcessGlass(int paused);
void DoGlass(int editor);
