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
// Called by the per-tick timing pass.
void UpdatePanelItem(struct panelcount_s *item, int force, int flag);
