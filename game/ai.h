// Creature AI, its command tables and types.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "ka3d/kagscn.h"
#include "kamath/kamath.h"

struct creatcmd_s {
    uint8_t raw0[4]; // 0
    intptr_t i;      // 4 (host 8)
    uint8_t raw8[4]; // 8 (host 16)
};
OM_LAYOUT(struct creatcmd_s, 12, 4, 24, 8);

// One AI type: which character an instance is made as, how many path points
// it has, its command script and how soon it may come back.
struct aitype_s {
    int16_t character;      // 0: the character id
    int16_t numpoints;      // 2: path points, 1 to 8
    struct creatcmd_s *cmd; // 4 (host 8): the command script
    char name[16];          // 8 (host 16)
    float respawndelay;     // 24 (host 32): seconds; 0 never comes back once dead
};
OM_LAYOUT(struct aitype_s, 28, 4, 40, 8);

// One AI instance of the level.
struct aitab_s {
    uint8_t type;             // 0: the AIType row
    uint8_t armed;            // 1: may spawn a creature
    int8_t iRAIL;             // 2: the rail position of the first path point, -1 none
    uint8_t pad3;             // 3
    int16_t iALONG;           // 4
    uint8_t pad6[2];          // 6
    float fALONG;             // 8
    float respawntime;        // 12: seconds left before it may spawn again
    float respawndelay;       // 16: copied from the type
    struct kavec_s pos[8];    // 20: the path points
    struct kavec_s centre;    // 116: the mean of the path points
};
OM_LAYOUT(struct aitab_s, 128, 4, 128, 4);

// The AI block of every creature record; the command interpreter drives the
// rest of it.
struct AI_s {
    struct kavec_s startpos; // 0: the position when the current command began
    uint8_t raw12[88];       // 12
    void *event_function[2]; // 100 (host 104)
    uint8_t raw108[28];      // 108 (host 120)
    struct kahspecial_s obj; // 136 (host 152)
    uint8_t raw144[8];       // 144 (host 168)
};
OM_LAYOUT(struct AI_s, 152, 4, 176, 8);

// The AI types, the level's instances and how many it has.
enum { AI_TYPES = 107, AI_INSTANCES = 96 };
extern struct aitype_s AIType[AI_TYPES];
extern struct aitab_s AITab[AI_INSTANCES];
extern int32_t LEVELAICOUNT;

// Called by the game's main loop.
void ResetAI(void);

// Called by the level load and the loading screens.
void InitAI(void);
// Called by the level finish: the squared distance from a point to the
// nearest creature of a character type, whose position goes to out.
float FindNearestCreature(struct kavec_s *point, int type, struct kavec_s *out);
// The Character slot of the creature FindNearestCreature found last.
extern int32_t temp_creature_i;
