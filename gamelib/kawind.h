// Wind groups.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void KaWindUpdate(struct kavec_s *position);

// Called by the level load and the loading screens.
void KaWindInit(void);
void KaWindDraw(struct kagscn_s *scene);
