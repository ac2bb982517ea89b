// DMA tags, GIF tags and GS registers.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct DmaTag {
    om_u128 raw; // 0
};
OM_LAYOUT(struct DmaTag, 16, 16, 16, 16);

struct GifTag {
    int64_t raw[2]; // 0
};
OM_LAYOUT(struct GifTag, 16, 8, 16, 8);

struct GsZbufReg {
    int64_t raw; // 0
};
OM_LAYOUT(struct GsZbufReg, 8, 8, 8, 8);

struct KaPs2GsReg {
    int64_t raw[2]; // 0
};
OM_LAYOUT(struct KaPs2GsReg, 16, 8, 16, 8);
