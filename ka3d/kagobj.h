// Geometry objects: geometries, primitives, skins, face-on sprites and vertices.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

union KAGOBJEX_s {
    int32_t raw[3]; // 0
};
OM_LAYOUT(union KAGOBJEX_s, 12, 4, 12, 4);

struct kafaceon_s {
    int32_t raw[6]; // 0
};
OM_LAYOUT(struct kafaceon_s, 24, 4, 24, 4);

struct kafaceongeom_s {
    struct kafaceongeom_s *next; // 0
    struct kamtl_s *mtl;         // 4 (host 8)
    uint8_t raw8[8];             // 8 (host 16)
    struct kafaceon_s *faceons;  // 16 (host 24)
    uint8_t raw20[8];            // 20 (host 32)
    void *dmastream;             // 28 (host 40)
};
OM_LAYOUT(struct kafaceongeom_s, 32, 4, 48, 8);

struct kafgeomps2_s {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct kafgeomps2_s, 16, 4, 16, 4);

struct kaflayerdata_s {
    int32_t raw[5]; // 0
};
OM_LAYOUT(struct kaflayerdata_s, 20, 4, 20, 4);

struct kafgobj_s {
    struct kagobj_s *sysnext; // 0
    struct kagobj_s *syslast; // 4 (host 8)
    uint8_t raw8[84];         // 8 (host 16)
};
OM_LAYOUT(struct kafgobj_s, 92, 4, 104, 8);

struct kageom_s {
    struct kageom_s *next;               // 0
    struct kamtl_s *mtl;                 // 4 (host 8)
    void *dmastream;                     // 8 (host 16)
    struct SkinDmaTag *skindma;          // 12 (host 24)
    struct katristream_s *tristream;     // 16 (host 32)
    uint8_t raw20[20];                   // 20 (host 40)
    struct kavtx_tc1_s *vtxptr;          // 40 (host 64)
    struct kaprim_s *prim;               // 44 (host 72)
    struct kaskin_s *skin;               // 48 (host 80)
    struct KAVTXSKININFO_s *vtxskininfo; // 52 (host 88)
    struct kavec_s *cntrl_pts;           // 56 (host 96)
    uint8_t raw60[8];                    // 60 (host 104)
    struct skinv_s *skinv;               // 68 (host 112)
    struct kablendgeom_s *blendgeom;     // 72 (host 120)
    uint8_t raw76[4];                    // 76 (host 128)
};
OM_LAYOUT(struct kageom_s, 80, 4, 136, 8);

struct kagobj_s {
    struct kagobj_s *sysnext;           // 0
    struct kagobj_s *syslast;           // 4 (host 8)
    uint8_t raw8[4];                    // 8 (host 16)
    struct kageom_s *geom;              // 12 (host 24)
    struct kafaceongeom_s *faceon_geom; // 16 (host 32)
    uint8_t raw20[56];                  // 20 (host 40)
    struct kagobj_s *next_gobj;         // 76 (host 96)
    uint8_t raw80[12];                  // 80 (host 104)
    struct kacolourref_s *blend;        // 92 (host 120)
    uint8_t raw96[4];                   // 96 (host 128)
    struct kacolourref_s *faceon_blend; // 100 (host 136)
    uint8_t raw104[4];                  // 104 (host 144)
};
OM_LAYOUT(struct kagobj_s, 108, 4, 152, 8);

struct kaprim_s {
    struct kaprim_s *next; // 0
    uint8_t raw4[12];      // 4 (host 8)
    int16_t *vid;          // 16 (host 24)
    struct kaplane_s *pln; // 20 (host 32)
};
OM_LAYOUT(struct kaprim_s, 24, 4, 40, 8);

struct kaskin_s {
    struct kaskin_s *next; // 0
    uint8_t raw4[12];      // 4 (host 8)
    int32_t *mtxid;        // 16 (host 24)
    float *weights;        // 20 (host 32)
    uint8_t raw24[16];     // 24 (host 40)
};
OM_LAYOUT(struct kaskin_s, 40, 4, 56, 8);

struct kablendgeom_s {
    uint8_t raw0[4];                // 0
    struct kavec_s **blend_offsets; // 4 (host 8)
    int32_t *ix;                    // 8 (host 16)
    struct kavec_s *offsets;        // 12 (host 24)
};
OM_LAYOUT(struct kablendgeom_s, 16, 4, 32, 8);

struct kavtx_tc1_s {
    int32_t raw[9]; // 0
};
OM_LAYOUT(struct kavtx_tc1_s, 36, 4, 36, 4);

struct kavtx2d_s {
    int32_t raw[7]; // 0
};
OM_LAYOUT(struct kavtx2d_s, 28, 4, 28, 4);

struct KAVTXSKININFO_s {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct KAVTXSKININFO_s, 16, 4, 16, 4);
