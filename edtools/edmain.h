// The in-game editor's registered editors.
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
    void (*writeblock)(void); // 32 (host 64)
    void (*readblock)(void);  // 36 (host 72)
    uint8_t raw40[4];         // 40 (host 80)
    void (*process)(void);    // 44 (host 88)
    void (*render)(void);     // 48 (host 96)
};
OM_LAYOUT(struct edmainreg_s, 52, 4, 104, 8);

// Called by the game's main loop.
int edmainProcess(struct kapad_s *pad, float dt);
void edmainRender(void);
