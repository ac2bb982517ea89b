// The renderer's stream header and its small records.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "ka3d/kahgobj.h"

// A stream address: a pointer on both sides, or a plain word.
union variptr_u {
    void *voidptr;  // 0
    uint32_t value; // 0
};
OM_LAYOUT(union variptr_u, 4, 4, 8, 8);

struct rndrstream_s {
    union variptr_u base;      // 0
    union variptr_u ptr;       // 4 (host 8)
    union variptr_u t_base;    // 8 (host 16)
    union variptr_u t_ptr;     // 12 (host 24)
    uint8_t raw16[4];          // 16 (host 32)
    struct kamtl_s *mtl;       // 20 (host 40)
    uint8_t *mpg;              // 24 (host 48)
    uint8_t raw28[16];         // 28 (host 56)
    union variptr_u misc_addr; // 44 (host 72)
    uint8_t raw48[8];          // 48 (host 80)
};
OM_LAYOUT(struct rndrstream_s, 56, 4, 88, 8);

struct karndrfoot_s {
    int32_t raw[14]; // 0
};
OM_LAYOUT(struct karndrfoot_s, 56, 4, 56, 4);

struct karndrscreenvtx_s {
    int16_t raw[4]; // 0
};
OM_LAYOUT(struct karndrscreenvtx_s, 8, 2, 8, 2);

struct karndrwaterrip_s {
    int32_t raw[9]; // 0
};
OM_LAYOUT(struct karndrwaterrip_s, 36, 4, 36, 4);

struct karndrshadstore_s {
    uint8_t raw0[64];             // 0
    struct KASHADOWDATA_s shadow; // 64
};
OM_LAYOUT(struct karndrshadstore_s, 80, 4, 96, 8);

typedef struct {
    int32_t raw[6]; // 0
} KaRndrShadType;
OM_LAYOUT(KaRndrShadType, 24, 4, 24, 4);
