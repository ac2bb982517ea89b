// Pads and pad recordings.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kapad_s {
    om_u128 raw[90]; // 0
};
OM_LAYOUT(struct kapad_s, 1440, 16, 1440, 16);

struct kapadframe_s {
    uint8_t raw[20]; // 0
};
OM_LAYOUT(struct kapadframe_s, 20, 1, 20, 1);

struct kapadrec_s {
    int32_t raw[9]; // 0
};
OM_LAYOUT(struct kapadrec_s, 36, 4, 36, 4);
