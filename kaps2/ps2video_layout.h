// Vertical-blank handlers.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct KaVBlankHandler {
    struct KaVBlankHandler *next; // 0
    struct KaVBlankHandler *prev; // 4 (host 8)
    void (*fn)(void);             // 8 (host 16)
    uint8_t raw12[4];             // 12 (host 24)
};
OM_LAYOUT(struct KaVBlankHandler, 16, 4, 32, 8);
