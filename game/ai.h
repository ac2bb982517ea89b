// Creature AI, its command tables and types.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "ka3d/kagscn.h"

struct creatcmd_s {
    uint8_t raw0[4]; // 0
    intptr_t i;      // 4 (host 8)
    uint8_t raw8[4]; // 8 (host 16)
};
OM_LAYOUT(struct creatcmd_s, 12, 4, 24, 8);

struct aitype_s {
    uint8_t raw0[4];        // 0
    struct creatcmd_s *cmd; // 4 (host 8)
    uint8_t raw8[20];       // 8 (host 16)
};
OM_LAYOUT(struct aitype_s, 28, 4, 40, 8);

struct aitab_s {
    int32_t raw[32]; // 0
};
OM_LAYOUT(struct aitab_s, 128, 4, 128, 4);

struct AI_s {
    uint8_t raw0[100];       // 0
    void *event_function[2]; // 100 (host 104)
    uint8_t raw108[28];      // 108 (host 120)
    struct kahspecial_s obj; // 136 (host 152)
    uint8_t raw144[8];       // 144 (host 168)
};
OM_LAYOUT(struct AI_s, 152, 4, 176, 8);

// Called by the game's main loop.
void ResetAI(void);

// Called by the level load and the loading screens.
void InitAI(void);
// Called by the level finish: the squared distance from a point to the
// nearest creature of a character type, whose position goes to out.
float FindNearestCreature(struct kavec_s *point, int type, struct kavec_s *out);
