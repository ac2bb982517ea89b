// Textures in the console's texture memory.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kaps2tex_s {
    int64_t raw0;       // 0
    uint8_t raw8[12];   // 8
    void *mipdata[7];   // 20 (host 24)
    uint8_t raw48[104]; // 48 (host 80)
    uint8_t *paldata;   // 152 (host 184)
    uint8_t *palstream; // 156 (host 192)
    uint8_t raw160[16]; // 160 (host 200)
};
OM_LAYOUT(struct kaps2tex_s, 176, 8, 216, 8);
