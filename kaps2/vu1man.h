// Vector-unit triangle streams and points.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct katristream_s {
    om_u128 raw[11]; // 0
};
OM_LAYOUT(struct katristream_s, 176, 16, 176, 16);

struct kavupnt_s {
    int32_t raw[12]; // 0
};
OM_LAYOUT(struct kavupnt_s, 48, 4, 48, 4);

struct kavutri_s {
    om_u128 raw[10]; // 0
};
OM_LAYOUT(struct kavutri_s, 160, 16, 160, 16);

// The state of the vector unit's DMA channel: no host body (a stub that
// reports its first call and answers 0).
int VU1_DmaGetStatus(void);
