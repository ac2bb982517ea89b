// Chases and their events.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "game/lights.h"
#include "ka3d/kagscn.h"

struct chaseevent_s {
    struct kagspline_s *spl;     // 0
    struct kahspecial_s obj[24]; // 4 (host 8)
};
OM_LAYOUT(struct chaseevent_s, 196, 4, 392, 8);

struct chase_s {
    struct kagspline_s *spl_START;     // 0
    uint8_t raw4[8];                   // 4 (host 8)
    struct kagspline_s *spl_CHASER[6]; // 12 (host 16)
    uint8_t raw36[456];                // 36 (host 64)
    struct kahspecial_s obj[6];        // 492 (host 520)
    uint8_t raw540[60];                // 540 (host 616)
    struct chaseevent_s event[144];    // 600 (host 680)
    struct kagspline_s *spl_MISC[24];  // 28824 (host 57128)
    struct Nearest_Light_s lights[6];  // 28920 (host 57320)
    uint8_t raw29976[48];              // 29976 (host 58472)
};
OM_LAYOUT(struct chase_s, 30024, 4, 58520, 8);

struct pchase_s {
    int32_t raw[14]; // 0
};
OM_LAYOUT(struct pchase_s, 56, 4, 56, 4);

// Called by the game's main loop.
void ResetChases(void);
void UpdateChases(void);
void DrawChases(int pass);
// The running chase, -1 none (the transporters stand still meanwhile).
int ChaseActive(void);

// Called by the level load and the loading screens.
void InitChases(void);
