// Scene graph nodes.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kanode_s {
    char *name;              // 0
    uint8_t raw4[12];        // 4 (host 8)
    struct kanode_s *parent; // 16 (host 24)
    struct kanode_s *child;  // 20 (host 32)
    struct kanode_s *next;   // 24 (host 40)
    void *data;              // 28 (host 48)
};
OM_LAYOUT(struct kanode_s, 32, 4, 56, 8);

struct kajointnode_s {
    struct kanode_s node; // 0
    uint8_t raw32[241];   // 32 (host 56)
};
OM_LAYOUT(struct kajointnode_s, 276, 4, 304, 8);

struct kameshnode_s {
    struct kanode_s node;      // 0
    struct kagobj_s *geometry; // 32 (host 56)
    uint8_t raw36[8];          // 36 (host 64)
};
OM_LAYOUT(struct kameshnode_s, 44, 4, 72, 8);

struct kaskinnode_s {
    struct kanode_s node;       // 0
    struct kagobj_s *geometry;  // 32 (host 56)
    uint8_t raw36[8];           // 36 (host 64)
    void *joints;               // 44 (host 72)
    struct kamtx_s *joint_mtxs; // 48 (host 80)
};
OM_LAYOUT(struct kaskinnode_s, 52, 4, 88, 8);

struct kasplinenode_s {
    struct kanode_s node;        // 0
    uint8_t raw32[4];            // 32 (host 56)
    struct kaspline_s **splines; // 36 (host 64)
    void **spline_data;          // 40 (host 72)
};
OM_LAYOUT(struct kasplinenode_s, 44, 4, 80, 8);

struct katransformnode_s {
    struct kanode_s node; // 0
    uint8_t raw32[136];   // 32 (host 56)
};
OM_LAYOUT(struct katransformnode_s, 168, 4, 192, 8);
