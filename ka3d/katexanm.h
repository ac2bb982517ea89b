// Texture animations.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct katexanim_s {
    struct katexanim_s *succ;   // 0
    struct katexanim_s *prev;   // 4 (host 8)
    int16_t *tids;              // 8 (host 16)
    uint8_t raw12[2];           // 12 (host 24)
    uint8_t flag : 1;           // 14 (host 26), bit 0
    struct kamtl_s *mtl;        // 16 (host 32)
    struct katexanimenv_s *env; // 20 (host 40)
    char *ntaname;              // 24 (host 48)
    char *scriptname;           // 28 (host 56)
};
OM_LAYOUT(struct katexanim_s, 32, 4, 64, 8);

struct katexanimenv_s {
    struct katexanimprog_s *prog; // 0
    uint8_t raw4[216];            // 4 (host 8)
    struct kamtl_s *mtl;          // 220 (host 224)
    int16_t *tids;                // 224 (host 232)
    uint8_t raw228[4];            // 228 (host 240)
    uint8_t flag : 1;             // 232 (host 244), bit 0
};
OM_LAYOUT(struct katexanimenv_s, 236, 4, 248, 8);
