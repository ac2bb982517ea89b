// Rope bridges.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void KaBridgeUpdate(struct kavec_s *position);
