// Animated scene instances.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void edanimUpdateObjects(float rate);

// Called by the level load and the loading screens.
void edanimRegisterBaseScene(struct kagscn_s *scene);
void edanimParamReset(void);
int edanimFileLoad(const char *path);
