// Textures and texture slots.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "kaps2/ps2txtr.h"

struct katex_s {
    uint32_t type;    // 0
    int32_t width;    // 4
    int32_t height;   // 8
    int32_t mmcnt;    // 12: number of levels; 0 and 1 both mean one
    void *bits;       // 16
    int32_t *pal;     // 20 (host 24)
};
OM_LAYOUT(struct katex_s, 24, 4, 32, 8);

struct katexslot_s {
    struct katex_s spec;      // 0
    uint8_t raw24[8];         // 24 (host 32)
    struct kaps2tex_s ps2tex; // 32 (host 40)
    uint8_t raw208[16];       // 208 (host 256)
};
OM_LAYOUT(struct katexslot_s, 224, 8, 272, 8);
