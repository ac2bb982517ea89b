// Animation keys, curves and animation data of the old and the new format.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kaanimkey_s {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct kaanimkey_s, 16, 4, 16, 4);

struct kaanimkey2_s {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct kaanimkey2_s, 16, 4, 16, 4);

struct kaanimstepkey_s {
    int32_t raw[2]; // 0
};
OM_LAYOUT(struct kaanimstepkey_s, 8, 4, 8, 4);

struct kaanimtime_s {
    int32_t raw[5]; // 0
};
OM_LAYOUT(struct kaanimtime_s, 20, 4, 20, 4);

union kaanimmask_u {
    int32_t raw; // 0
};
OM_LAYOUT(union kaanimmask_u, 4, 4, 4, 4);

struct kaanimcurve_s {
    uint8_t raw0[4];              // 0
    struct kaanimkey_s *animkeys; // 4 (host 8)
    uint8_t raw8[8];              // 8 (host 16)
};
OM_LAYOUT(struct kaanimcurve_s, 16, 4, 24, 8);

// A curve of the new format: its keys or its constant value, as the curve's
// flags say.
union kaanimcurve2_u {
    struct kaanimcurvedata2_s *data; // 0
    float value;                     // 0
};
OM_LAYOUT(union kaanimcurve2_u, 4, 4, 8, 8);

struct kaanimcurvedata2_s {
    union kaanimmask_u *mask;  // 0
    uint16_t *key_ixs;         // 4 (host 8)
    struct kaanimkey2_s *keys; // 8 (host 16)
};
OM_LAYOUT(struct kaanimcurvedata2_s, 12, 4, 24, 8);

struct kaanimcurveset_s {
    uint8_t raw0[4];            // 0
    float *constants;           // 4 (host 8)
    struct kaanimcurve_s **set; // 8 (host 16)
    uint8_t raw12[4];           // 12 (host 24)
};
OM_LAYOUT(struct kaanimcurveset_s, 16, 4, 32, 8);

struct kaanimdata2_s {
    uint8_t raw0[10];             // 0
    union kaanimcurve2_u *curves; // 12 (host 16)
    char *curveflags;             // 16 (host 24)
    char *curvesetflags;          // 20 (host 32)
};
OM_LAYOUT(struct kaanimdata2_s, 24, 4, 40, 8);

struct kaanimdata2hdr_s {
    uint8_t raw0[8];            // 0
    struct kaanimdata2_s *data; // 8
};
OM_LAYOUT(struct kaanimdata2hdr_s, 12, 4, 16, 8);

struct kaanimdata_s {
    uint8_t raw0[4];                   // 0
    char *node_names;                  // 4 (host 8)
    uint8_t raw8[4];                   // 8 (host 16)
    struct kaanimdatachunk_s **chunks; // 12 (host 24)
};
OM_LAYOUT(struct kaanimdata_s, 16, 4, 32, 8);

struct kaanimdatachunk_s {
    uint8_t raw0[8];                         // 0
    struct kaanimcurveset_s **animcurvesets; // 8
    struct kaanimkey_s *keys;                // 12 (host 16)
    struct kaanimcurve_s *curves;            // 16 (host 24)
};
OM_LAYOUT(struct kaanimdatachunk_s, 20, 4, 32, 8);

struct kaanimdatahdr_s {
    uint8_t raw0[8];           // 0
    struct kaanimdata_s *data; // 8
};
OM_LAYOUT(struct kaanimdatahdr_s, 12, 4, 16, 8);
