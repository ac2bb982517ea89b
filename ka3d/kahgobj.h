// Hierarchical models (GHG): joints, layers, points of interest, shadows and collision.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

struct KAHGOBJ_s {
    int16_t *tids;                    // 0
    uint8_t raw4[4];                  // 4 (host 8)
    struct kamtl_s **mtls;            // 8 (host 16)
    uint8_t raw12[8];                 // 12 (host 24)
    struct KAJOINTDATA_s *joints;     // 20 (host 32)
    struct kamtx_s *T;                // 24 (host 40)
    struct kamtx_s *INV_WT;           // 28 (host 48)
    uint8_t *joint_ixs;               // 32 (host 56)
    struct KALAYERDATA_s *layers;     // 36 (host 64)
    struct KAPOINTOFINTEREST_s *pois; // 40 (host 72)
    uint8_t *poi_ixs;                 // 44 (host 80)
    char *string_table;               // 48 (host 88)
    uint8_t raw52[8];                 // 52 (host 96)
    struct KASHADOWDATA_s *shadow;    // 60 (host 104)
    float sphere_radius;              // 64 (host 112) bounds block
    float sphere_y;                   // 68 (host 116)
    kavec_s box_min;                  // 72 (host 120)
    kavec_s box_max;                  // 84 (host 132)
    float cyl_base;                   // 96 (host 144)
    float cyl_height;                 // 100 (host 148)
    float cyl_radius;                 // 104 (host 152)
    struct kahcollide_s *collide;     // 108 (host 160)
    uint8_t raw112[4];                // 112 (host 168)
    struct katexanim_s *texanims;     // 116 (host 176)
    int16_t *texanim_tids;            // 120 (host 184)
    uint8_t numjoints;                // 124 (host 192)
    uint8_t numjointixs;              // 125 (host 193)
    uint8_t numlayers;                // 126 (host 194)
    uint8_t numpois;                  // 127 (host 195)
    uint8_t numpoiixs;                // 128 (host 196)
    uint8_t noshadow;                 // 129 (host 197) not 0: no shadow casters
    uint8_t raw130[2];                // 130 (host 198)
};
OM_LAYOUT(struct KAHGOBJ_s, 132, 4, 200, 8);

struct KAJOINTDATA_s {
    uint8_t raw0[76];  // 0
    char *name;        // 76 (host 80)
    uint8_t raw80[16]; // 80 (host 88)
};
OM_LAYOUT(struct KAJOINTDATA_s, 96, 4, 104, 8);

struct KAJOINTANIM_s {
    int32_t raw[13]; // 0
};
OM_LAYOUT(struct KAJOINTANIM_s, 52, 4, 52, 4);

struct KALAYERDATA_s {
    char *name;                       // 0
    struct kagobj_s **gobjs;          // 4 (host 8)
    struct kagobj_s *skin_gobj;       // 8 (host 16)
    struct kagobj_s **blend_gobjs;    // 12 (host 24)
    struct kagobj_s *blend_skin_gobj; // 16 (host 32)
};
OM_LAYOUT(struct KALAYERDATA_s, 20, 4, 40, 8);

struct KAPOINTOFINTEREST_s {
    uint8_t raw0[64];  // 0
    char *name;        // 64
    uint8_t raw68[12]; // 68 (host 72)
};
OM_LAYOUT(struct KAPOINTOFINTEREST_s, 80, 4, 88, 8);

struct KASHADOWDATA_s {
    struct KAELLIPSOID_s *ellipsoids;     // 0
    struct KACYLINDER_s *cylinders;       // 4 (host 8)
    struct KASHADOWMESH_s *shadow_meshes; // 8 (host 16)
    uint8_t nellipsoids;                  // 12 (host 24)
    uint8_t ncylinders;                   // 13 (host 25)
    uint8_t nshadow_meshes;               // 14 (host 26)
    uint8_t marker;                       // 15 (host 27) a joint number; 0xFF ends the list
};
OM_LAYOUT(struct KASHADOWDATA_s, 16, 4, 32, 8);

struct KASHADOWMESH_s {
    void *normals; // 0
    void *verts;   // 4 (host 8)
};
OM_LAYOUT(struct KASHADOWMESH_s, 8, 4, 16, 8);

struct KAELLIPSOID_s {
    int32_t raw[12]; // 0
};
OM_LAYOUT(struct KAELLIPSOID_s, 48, 4, 48, 4);

struct KACYLINDER_s {
    int32_t raw[16]; // 0
};
OM_LAYOUT(struct KACYLINDER_s, 64, 4, 64, 4);

struct KACOLLISIONHDR_s {
    uint8_t raw0[4]; // 0
    void *data;      // 4 (host 8)
};
OM_LAYOUT(struct KACOLLISIONHDR_s, 8, 4, 16, 8);

struct KACOLLISIONSPHERE_s {
    int32_t raw[5]; // 0
};
OM_LAYOUT(struct KACOLLISIONSPHERE_s, 20, 4, 20, 4);

struct kahcollide_s {
    uint8_t raw0[4];                  // 0
    struct KACOLLISIONHDR_s *entries; // 4 (host 8)
};
OM_LAYOUT(struct kahcollide_s, 8, 4, 16, 8);

struct kahghhdr_s {
    int32_t raw[36]; // 0
};
OM_LAYOUT(struct kahghhdr_s, 144, 4, 144, 4);

struct kashadowvtx_s {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct kashadowvtx_s, 16, 4, 16, 4);
