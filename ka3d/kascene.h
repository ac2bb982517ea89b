// Scenes of the scene graph and their splines.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kascene_s {
    uint8_t raw0[4];            // 0
    char **names;               // 4 (host 8)
    struct kanode_s **nodes;    // 8 (host 16)
    char *nametable;            // 12 (host 24)
    uint8_t raw16[4];           // 16 (host 32)
    int16_t *tids;              // 20 (host 40)
    uint8_t raw24[4];           // 24 (host 48)
    struct kamtl_s **mtls;      // 28 (host 56)
    uint8_t raw32[4];           // 32 (host 64)
    struct kagobj_s **gobjs;    // 36 (host 72)
    uint8_t raw40[4];           // 40 (host 80)
    struct kaspline_s *splines; // 44 (host 88)
    struct kavec_s *splinedata; // 48 (host 96)
    struct kanode_s *root;      // 52 (host 104)
    struct kagscn_s *gscene;    // 56 (host 112)
};
OM_LAYOUT(struct kascene_s, 60, 4, 120, 8);

struct kaspline_s {
    uint8_t raw0[4];     // 0
    struct kavec_s *cvs; // 4 (host 8)
    uint8_t raw8[52];    // 8 (host 16)
};
OM_LAYOUT(struct kaspline_s, 60, 4, 72, 8);
