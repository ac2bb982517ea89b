// The game record, levels, timers and the game's small records.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct game_s {
    int32_t raw[259]; // 0
};
OM_LAYOUT(struct game_s, 1036, 4, 1036, 4);

struct level_s {
    int32_t raw[7]; // 0
};
OM_LAYOUT(struct level_s, 28, 4, 28, 4);

struct ldata_s {
    char *path;              // 0
    uint8_t *clist;          // 4 (host 8)
    struct pchase_s *pChase; // 8 (host 16)
    uint8_t raw12[16];       // 12 (host 24)
    void *pSFX;              // 28 (host 40)
    uint8_t raw32[52];       // 32 (host 48)
};
OM_LAYOUT(struct ldata_s, 84, 4, 104, 8);

struct gtimer_s {
    int32_t raw[5]; // 0
};
OM_LAYOUT(struct gtimer_s, 20, 4, 20, 4);

struct hub_s {
    uint8_t raw[4]; // 0
};
OM_LAYOUT(struct hub_s, 4, 1, 4, 1);

struct time_s {
    int32_t raw[2]; // 0
};
OM_LAYOUT(struct time_s, 8, 4, 8, 4);

struct remember_s {
    uint8_t raw[2]; // 0
};
OM_LAYOUT(struct remember_s, 2, 1, 2, 1);

struct rumble_s {
    uint8_t raw[4]; // 0
};
OM_LAYOUT(struct rumble_s, 4, 1, 4, 1);

struct powerdata_s {
    uint8_t raw0[4]; // 0
    char *name;      // 4 (host 8)
    char **text;     // 8 (host 16)
};
OM_LAYOUT(struct powerdata_s, 12, 4, 24, 8);

struct cursor_s {
    int32_t raw[30]; // 0
};
OM_LAYOUT(struct cursor_s, 120, 4, 120, 4);

struct panelcount_s {
    int16_t raw[4]; // 0
};
OM_LAYOUT(struct panelcount_s, 8, 2, 8, 2);
