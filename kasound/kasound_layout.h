// Sound file names.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kasound_filename_info_s {
    int32_t raw[11]; // 0
};
OM_LAYOUT(struct kasound_filename_info_s, 44, 4, 44, 4);
