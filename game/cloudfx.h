// Clouds and the time tunnel.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void CloudFxInit(void);
void DoClouds(int paused);

// Called by the level load and the loading screens.
void InitClouds(void);
void TimeTunnelInit(void **cursor, void *end);
void TimeTunnelRender(void);
void TimeTunnelClose(void);
