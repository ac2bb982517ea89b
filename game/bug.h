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
// The rail position of one end of a light area (rail -1: none); positions 2k
// and 2k + 1 start and end area k.
struct BugArea_s {
    uint8_t unused;
    int8_t rail;
    int16_t segment;
    float fraction;
};
extern struct BugArea_s BugArea[8];
// The light area (0 to 3) a rail position is in, -1 none.
int InBugArea(int rail, int segment, float fraction);
#include "kamath/kamath.h"
extern struct kavec_s bug_pos, bug_splpos;
extern float bug_splratio, bug_fade, buglight_fade, mechlight_fade, bug_radius, bug_scale;
extern uint16_t buglight_ang[4];
extern uint16_t bug_xrot, bug_yrot;
