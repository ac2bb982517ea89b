// Water animation and the water reflection pass.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void KaWaterSpeed(float speed);
void KaWaterRender(struct kagscn_s *scene);
