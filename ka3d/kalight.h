// Lights and colours.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kalight_s {
    int32_t raw[36]; // 0
};
OM_LAYOUT(struct kalight_s, 144, 4, 144, 4);

struct kacolour_s {
    int32_t raw; // 0
};
OM_LAYOUT(struct kacolour_s, 4, 4, 4, 4);

struct kacolour3_s {
    int32_t raw[3]; // 0
};
OM_LAYOUT(struct kacolour3_s, 12, 4, 12, 4);

struct kacolourref_s {
    uint8_t raw0[4];  // 0
    // Pointer-aligned on both sides.
    alignas(sizeof(void *)) uint8_t raw4[12]; // 4 (host 8)
};
OM_LAYOUT(struct kacolourref_s, 16, 4, 24, 8);
