// The in-game editor shell: the registered editors' descriptors, and the
// player position that the level objects' distance rules measure from.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct edmainreg_s {
    struct edmainreg_s *next; // 0
    struct edmainreg_s *prev; // 4 (host 8)
    char *name;               // 8 (host 16)
    void (*init)(void);       // 12 (host 24)
    void (*close)(void);      // 16 (host 32)
    void (*select)(void);     // 20 (host 40)
    void *pad_0x18;           // 24 (host 48)
    void (*apply)(void);      // 28 (host 56)
    int (*writeblock)(void);  // 32 (host 64)
    int (*readblock)(void);   // 36 (host 72)
    uint32_t id;              // 40 (host 80) four characters, the first in the low byte
    int (*process)(void);     // 44 (host 88)
    void (*render)(void);     // 48 (host 96)
};
OM_LAYOUT(struct edmainreg_s, 52, 4, 104, 8);

// An editor descriptor's id from its four characters.
#define EDMAIN_ID(a, b, c, d) \
    ((uint32_t)(uint8_t)(a) | (uint32_t)(uint8_t)(b) << 8 | (uint32_t)(uint8_t)(c) << 16 | (uint32_t)(uint8_t)(d) << 24)

struct kavec_s;

// The player position of the distance rules; null until a level registers
// one (nothing clears it, so it keeps the last registered position).
extern struct kavec_s *ed_loc;
void edmainRegisterLocVec(struct kavec_s *position);
struct kavec_s *edmainQueryLocVec(void);

// Called by the game's main loop.
int edmainProcess(struct kapad_s *pad, float dt);
void edmainRender(void);
