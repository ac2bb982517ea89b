// Wind groups.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void KaWindUpdate(struct kavec_s *position);
