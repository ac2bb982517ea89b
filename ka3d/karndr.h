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

// A render stream: the draw records of one kind of drawing, in the order
// they were made, and the console DMA chain that engine code may still write
// into the output buffer. One per named stream and one inside every material.
struct rndrstream_s {
    union variptr_u base;      // 0 start of the console chain, or none
    union variptr_u ptr;       // 4 (host 8) last tag of that chain
    union variptr_u t_base;    // 8 (host 16) first draw record of the frame, or none
    union variptr_u t_ptr;     // 12 (host 24) last draw record
    uint32_t texbase;          // 16 (host 32) gs_top at the last full reset
    struct kamtl_s *mtl;       // 20 (host 40) current material for new records, or none
    uint8_t *mpg;              // 24 (host 48) microprogram package of its records, or none
    uint32_t drawpri;          // 28 (host 56) higher drains first
    uint32_t state;            // 32 (host 60) cached console state, -2 after a full reset
    uint16_t state16[3];       // 36 (host 64) the same, -2 after a full reset
    uint8_t raw42[2];          // 42 (host 70) not used
    union variptr_u misc_addr; // 44 (host 72) 0 after a full reset
    uint32_t flags;            // 48 (host 80) bits 0x01, 0x02, 0x40: its records' light selector
    uint32_t lastword;         // 52 (host 84) 0 after a full reset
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
