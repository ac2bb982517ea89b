// Scenes of the GSC format: instances, specials and splines.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kagscn_s {
    int32_t *tids;                      // 0
    uint8_t raw4[4];                    // 4 (host 8)
    struct kamtl_s **mtls;              // 8 (host 16)
    uint8_t raw12[8];                   // 12 (host 24)
    struct kagobj_s **gobjs;            // 20 (host 32)
    uint8_t raw24[4];                   // 24 (host 40)
    struct kainstance_s *instances;     // 28 (host 48)
    uint8_t raw32[4];                   // 32 (host 56)
    struct kaspecial_s *specials;       // 36 (host 64)
    void *splinedata;                   // 40 (host 72)
    uint8_t raw44[4];                   // 44 (host 80)
    struct kagspline_s *splines;        // 48 (host 88)
    char *nametable;                    // 52 (host 96)
    uint8_t raw56[4];                   // 56 (host 104)
    struct kaspecial_s *exspecials;     // 60 (host 112)
    uint8_t raw64[4];                   // 64 (host 120)
    struct kainstanim_s *instanimblock; // 68 (host 128)
    struct kaanimdata_s **instanimdata; // 72 (host 136)
    uint8_t raw76[4];                   // 76 (host 144)
    int16_t *instanceixs;               // 80 (host 152)
    uint8_t raw84[16];                  // 84 (host 160)
    struct katexanim_s *texanims;       // 100 (host 176)
    int16_t *texanim_tids;              // 104 (host 184)
};
OM_LAYOUT(struct kagscn_s, 108, 4, 192, 8);

struct kainstance_s {
    uint8_t raw0[72];          // 0
    struct kainstanim_s *anim; // 72
    uint8_t raw76[4];          // 76 (host 80)
};
OM_LAYOUT(struct kainstance_s, 80, 4, 88, 8);

struct kainstanim_s {
    int32_t raw[24]; // 0
};
OM_LAYOUT(struct kainstanim_s, 96, 4, 96, 4);

struct kainstflags_s {
    int32_t raw; // 0
};
OM_LAYOUT(struct kainstflags_s, 4, 4, 4, 4);

struct kaspecial_s {
    uint8_t raw0[64];              // 0
    struct kainstance_s *instance; // 64
    char *name;                    // 68 (host 72)
    uint8_t raw72[8];              // 72 (host 80)
};
OM_LAYOUT(struct kaspecial_s, 80, 4, 88, 8);

struct kahspecial_s {
    struct kagscn_s *scene;      // 0
    struct kaspecial_s *special; // 4 (host 8)
};
OM_LAYOUT(struct kahspecial_s, 8, 4, 16, 8);

struct kagspline_s {
    uint8_t raw0[4]; // 0
    char *name;      // 4 (host 8)
    char *pts;       // 8 (host 16)
};
OM_LAYOUT(struct kagspline_s, 12, 4, 24, 8);
