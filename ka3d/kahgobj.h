// Hierarchical models (GHG): joints, layers, points of interest, shadows and collision.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

// KAHGOBJ_s.loadtype: built by the GHG loader in its arena, or by the old
// IFF reader from engine allocations.
enum { KAHGOBJ_LOAD_DYNAMIC = 0, KAHGOBJ_LOAD_ARENA = 1 };

struct KAHGOBJ_s {
    int16_t *tids;                    // 0 engine texture handles, one per file texture
    int32_t numtids;                  // 4 (host 8)
    struct kamtl_s **mtls;            // 8 (host 16)
    int32_t nummtls;                  // 12 (host 24)
    int32_t loadtype;                 // 16 (host 28) KAHGOBJ_LOAD_*
    struct KAJOINTDATA_s *joints;     // 20 (host 32)
    struct kamtx_s *T;                // 24 (host 40)
    struct kamtx_s *INV_WT;           // 28 (host 48)
    uint8_t *joint_ixs;               // 32 (host 56)
    struct KALAYERDATA_s *layers;     // 36 (host 64)
    struct KAPOINTOFINTEREST_s *pois; // 40 (host 72)
    uint8_t *poi_ixs;                 // 44 (host 80)
    char *string_table;               // 48 (host 88)
    int32_t string_table_size;        // 52 (host 96)
    float scale;                      // 56 (host 100) carried, nothing reads it
    struct KASHADOWDATA_s *shadow;    // 60 (host 104)
    float sphere_radius;              // 64 (host 112) bounds block
    float sphere_y;                   // 68 (host 116)
    kavec_s box_min;                  // 72 (host 120)
    kavec_s box_max;                  // 84 (host 132)
    float cyl_base;                   // 96 (host 144)
    float cyl_height;                 // 100 (host 148)
    float cyl_radius;                 // 104 (host 152)
    struct kahcollide_s *collide;     // 108 (host 160)
    int32_t numtexanims;              // 112 (host 168)
    struct katexanim_s *texanims;     // 116 (host 176)
    int16_t *texanim_tids;            // 120 (host 184)
    uint8_t numjoints;                // 124 (host 192)
    uint8_t numjointixs;              // 125 (host 193)
    uint8_t numlayers;                // 126 (host 194)
    uint8_t numpois;                  // 127 (host 195)
    uint8_t numpoiixs;                // 128 (host 196)
    uint8_t noshadow;                 // 129 (host 197) not 0: no shadow casters
    uint8_t shared;                   // 130 (host 198) not 0: tids and mtls belong to another model
    uint8_t raw131;                   // 131 (host 199)
};
OM_LAYOUT(struct KAHGOBJ_s, 132, 4, 200, 8);

struct KAJOINTDATA_s {
    kamtx_s orient;    // 0
    kavec_s pivot;     // 64
    char *name;        // 76 (host 80)
    uint8_t parent;    // 80 (host 88) 255: a root joint
    uint8_t flag;      // 81 (host 89)
    uint8_t raw82[14]; // 82 (host 90) carried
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
    kamtx_s offset;    // 0 relative to its joint
    char *name;        // 64
    uint8_t joint;     // 68 (host 72)
    uint8_t raw69[11]; // 69 (host 73) carried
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

enum { KACOLLISION_SPHERE = 1 };

struct KACOLLISIONHDR_s {
    uint32_t kind; // 0 KACOLLISION_*; others are skipped
    void *data;    // 4 (host 8)
};
OM_LAYOUT(struct KACOLLISIONHDR_s, 8, 4, 16, 8);

struct KACOLLISIONSPHERE_s {
    kavec_s centre;   // 0 in its joint's frame
    float radius;     // 12
    uint8_t joint;    // 16
    uint8_t raw17[3]; // 17
};
OM_LAYOUT(struct KACOLLISIONSPHERE_s, 20, 4, 20, 4);

struct kahcollide_s {
    uint32_t count;                   // 0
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

// ---- the unit -----------------------------------------------------------------

// The GHG loader (port/assets/om_ghg): a model read whole at *cursor (rounded
// up to 16) inside a load buffer; the cursor moves past the model's console
// records. Null when the file is missing or empty.
struct KAHGOBJ_s *KaGHGRead(void **cursor, const char *path);
// Frees a model of either loader; null does nothing, and a second destroy of
// a model of the GHG loader releases nothing more.
void KaHGobjDestroy(struct KAHGOBJ_s *model);

// World matrices of a joint and of a point of interest: joints are the
// model-space joint matrices of the evaluation, m the model matrix. The plain
// forms trust the id; the checked ones answer 0 and leave out alone for an id
// that maps to nothing.
kamtx_s *KaHGobjJointMtx(struct KAHGOBJ_s *model, uint8_t id, const kamtx_s *m, const kamtx_s *joints, kamtx_s *out);
int KaHGobjJointMtxWithCheck(struct KAHGOBJ_s *model, uint8_t id, const kamtx_s *m, const kamtx_s *joints,
                             kamtx_s *out);
kamtx_s *KaHGobjPOIMtx(struct KAHGOBJ_s *model, uint8_t id, const kamtx_s *m, const kamtx_s *joints, kamtx_s *out);
int KaHGobjPOIMtxWithCheck(struct KAHGOBJ_s *model, uint8_t id, const kamtx_s *m, const kamtx_s *joints,
                           kamtx_s *out);
struct KAPOINTOFINTEREST_s *KaHGobjGetPOI(struct KAHGOBJ_s *model, uint8_t id);

// A sphere (point p, radius r) or a segment a-b grown by r against the
// model's bounds placed by m: 1 when they touch.
int KaHGobjBoundingSphereToSphere(struct KAHGOBJ_s *model, const kamtx_s *m, const kavec_s *p, float r);
int KaHGobjBoundingBoxToSphere(struct KAHGOBJ_s *model, const kamtx_s *m, const kavec_s *p, float r);
int KaHGobjBoundingCylinderToSphere(struct KAHGOBJ_s *model, const kamtx_s *m, const kavec_s *p, float r);
int KaHGobjBoundingSphereToLine(struct KAHGOBJ_s *model, const kamtx_s *m, const kavec_s *a, const kavec_s *b,
                                float r);
int KaHGobjBoundingBoxToLine(struct KAHGOBJ_s *model, const kamtx_s *m, const kavec_s *a, const kavec_s *b, float r);
// The sphere against the model's collision spheres (its bounding sphere when
// it has none); on a hit *out, when given, receives the bounding sphere's centre.
int KaHGobjCollideSphere(struct KAHGOBJ_s *model, const kamtx_s *m, const kamtx_s *joints, const kavec_s *p, float r,
                         kavec_s *out);

// The old reader of IFF models (top block "HGOF"), its cut-scene form that
// borrows another model's texture and material tables, and the destroy of
// the models it builds.
struct KAHGOBJ_s *KaHGobjLoad(const char *path);
struct KAHGOBJ_s *KaHGobjReadForCutScene(int file, struct KAHGOBJ_s *tables);
void KaHGobjDestroyDynamic(struct KAHGOBJ_s *model);

// Writers and the collision-block reader the program has no body for.
int ReadKaIFFCollideData(void);
int KaGHGWriteGobj(void);
int KaGHGWrite(void);
int KaGHGFixupGobj(void);
