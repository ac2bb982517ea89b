// Materials.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "ka3d/karndr.h"

// A material effect's parameter: a number, or an address that the console
// code fills in and that is never translated.
union kafx_u {
    uint32_t value; // 0
    void *ptr;      // 0
};
OM_LAYOUT(union kafx_u, 4, 4, 8, 8);

struct kamtlattrib_s {
    int32_t raw[2]; // 0
};
OM_LAYOUT(struct kamtlattrib_s, 8, 4, 8, 4);

struct kamtl_s {
    om_u128 raw0;                 // 0
    uint8_t raw16[272];           // 16
    uint16_t flag0 : 1;           // 288, bit 0
    uint16_t flag1 : 1;           // 288, bit 1
    uint16_t flag2 : 1;           // 288, bit 2
    uint16_t flag3 : 1;           // 288, bit 3
    uint16_t flag4 : 1;           // 288, bit 4
    uint16_t mode : 8;            // 288, bits 5 to 12
    uint8_t raw290[2];            // 290
    struct rndrstream_s rs;       // 292 (host 296)
    union variptr_u vuattr;       // 348 (host 384)
    struct kamtl_s *snext;        // 352 (host 392)
    struct kamtl_s *slast;        // 356 (host 400)
    struct kamtl_s *next;         // 360 (host 408)
    uint8_t raw364[32];           // 364 (host 416)
    union kafx_u fx1;             // 396 (host 448)
    union kafx_u fx2;             // 400 (host 456)
    union kafx_u fx3;             // 404 (host 464)
    union kafx_u fx4;             // 408 (host 472)
    uint8_t raw412[19];           // 412 (host 480)
    uint8_t nibble0 : 4;          // 431 (host 499), bits 0 to 3
    uint8_t nibble1 : 4;          // 431 (host 499), bits 4 to 7
    uint8_t raw432[16];           // 432 (host 500)
    void *callback;               // 448 (host 520)
    uint8_t raw452[8];            // 452 (host 528)
    union variptr_u callbackdata; // 460 (host 536)
};
OM_LAYOUT(struct kamtl_s, 464, 16, 544, 16);

struct kamtlrect_s {
    uint8_t raw0[36];    // 0
    struct kamtl_s *mtl; // 36 (host 40)
};
OM_LAYOUT(struct kamtlrect_s, 40, 4, 48, 8);
