// The bug light.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void ResetBug(void);
void UpdateBugLight(struct creature_s *player);
void AddBugLight(struct creature_s *player);
void DrawBug(void);
// Called by the level set-up.
void InitBugAreas(void);
