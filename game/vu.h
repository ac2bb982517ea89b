// Skinned vertices.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct skinv_s {
    struct kavec4_s *pnts; // 0
    struct kavec4_s *nrms; // 4 (host 8)
    uint16_t *pid;         // 8 (host 16)
    uint16_t *nid;         // 12 (host 24)
};
OM_LAYOUT(struct skinv_s, 16, 4, 32, 8);
