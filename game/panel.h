// The on-screen panel and the game viewports.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void DrawPanel(void);
void UpdatePlayerStats(struct creature_s *player);
void UpdatePanelDebris(void);
void ResetPanelDebris(void);
void MaxVP(void);
void GameVP(void);
