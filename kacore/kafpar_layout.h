// The text parser's state and its command jumps.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kafparpos_s {
    int32_t raw[5]; // 0
};
OM_LAYOUT(struct kafparpos_s, 20, 4, 20, 4);

struct kafpcomjmp_s {
    char *fname;        // 0
    void (*func)(void); // 4 (host 8)
};
OM_LAYOUT(struct kafpcomjmp_s, 8, 4, 16, 8);

struct kafpar_s {
    uint8_t raw0[4614];               // 0
    int32_t raw4616;                  // 4616
    uint8_t raw4620[16];              // 4620
    struct kafpcomjmp_s *comstack[8]; // 4636 (host 4640)
    uint8_t raw4668[8];               // 4668 (host 4704)
};
OM_LAYOUT(struct kafpar_s, 4676, 4, 4712, 8);
