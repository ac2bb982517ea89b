// Viewports.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kaviewport_s {
    int32_t raw[16]; // 0
};
OM_LAYOUT(struct kaviewport_s, 64, 4, 64, 4);
