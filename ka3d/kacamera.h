// The engine camera.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kacamera_s {
    int32_t raw[24]; // 0
};
OM_LAYOUT(struct kacamera_s, 96, 4, 96, 4);
