// Clouds and the time tunnel.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void CloudFxInit(void);
void DoClouds(int paused);
