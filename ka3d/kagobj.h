// Geometry objects: geometries, primitives, skins, face-on sprites and vertices.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

union KAGOBJEX_s {
    int32_t raw[3]; // 0
};
OM_LAYOUT(union KAGOBJEX_s, 12, 4, 12, 4);

// One camera-facing sprite. For bounds it counts as a cube of half-size
// max(width, height) around its position.
struct kafaceon_s {
    kavec_s pos;   // 0
    float width;   // 12
    float height;  // 16
    int32_t word;  // 20 carried, not read
};
OM_LAYOUT(struct kafaceon_s, 24, 4, 24, 4);

struct kafaceongeom_s {
    struct kafaceongeom_s *next; // 0
    struct kamtl_s *mtl;         // 4 (host 8)
    int32_t mtl_id;              // 8 (host 16) index in the file's material set
    int32_t value12;             // 12 (host 20) read from the file, carried
    struct kafaceon_s *faceons;  // 16 (host 24)
    int32_t nfaceons;            // 20 (host 32)
    float value24;               // 24 (host 36) read from the file, carried
    void *dmastream;             // 28 (host 40) the decoded sprite set (om_sprite_set)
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

// Vertex layouts of kageom_s.vtxtype.
enum { KAVTX_TC1 = 0, KAVTX_28 = 1 };

struct kageom_s {
    struct kageom_s *next;               // 0
    struct kamtl_s *mtl;                 // 4 (host 8)
    void *dmastream;                     // 8 (host 16) the decoded mesh (om_mesh)
    struct SkinDmaTag *skindma;          // 12 (host 24) the decoded skinned mesh
    struct katristream_s *tristream;     // 16 (host 32) depth-sorted triangles
    int32_t mtl_id;                      // 20 (host 40) index in the file's material set
    int32_t vtxtype;                     // 24 (host 44) KAVTX_*
    int32_t word28;                      // 28 (host 48) not read
    int32_t vtxcnt;                      // 32 (host 52)
    int32_t vtxmax;                      // 36 (host 56) capacity of vtxptr
    struct kavtx_tc1_s *vtxptr;          // 40 (host 64) every layout starts with the position
    struct kaprim_s *prim;               // 44 (host 72)
    struct kaskin_s *skin;               // 48 (host 80)
    struct KAVTXSKININFO_s *vtxskininfo; // 52 (host 88) one per vertex, instead of skin
    struct kavec_s *cntrl_pts;           // 56 (host 96)
    int32_t cntrl_cnt;                   // 60 (host 104)
    int32_t word64;                      // 64 (host 108) not read
    struct skinv_s *skinv;               // 68 (host 112) carried
    struct kablendgeom_s *blendgeom;     // 72 (host 120)
    int32_t id;                          // 76 (host 128) from geomid
};
OM_LAYOUT(struct kageom_s, 80, 4, 136, 8);

// Kinds of kagobj_s.type.
enum { KAGOBJ_GEOM = 0, KAGOBJ_FACEON = 1 };

// A drawable object. Those made by KaGobjCreate are on the system list
// (sysgobj, newest first); the scene and model loaders build theirs in their
// own storage, off the list (sysnext and syslast null).
struct kagobj_s {
    struct kagobj_s *sysnext;           // 0 older object on the system list
    struct kagobj_s *syslast;           // 4 (host 8) newer object on the system list
    int32_t type;                       // 8 (host 16) KAGOBJ_*
    struct kageom_s *geom;              // 12 (host 24)
    struct kafaceongeom_s *faceon_geom; // 16 (host 32)
    float radius;                       // 20 (host 40) about the object's origin
    float rsq;                          // 24 (host 44)
    kavec_s bbox_min;                   // 28 (host 48)
    kavec_s bbox_max;                   // 40 (host 60)
    kavec_s bbox_centre;                // 52 (host 72)
    float centre_radius;                // 64 (host 84) about bbox_centre
    float centre_rsq;                   // 68 (host 88)
    int32_t count;                      // 72 (host 92) objects in the group, on its first only
    struct kagobj_s *next_gobj;         // 76 (host 96) next object of the group
    kavec_s origin;                     // 80 (host 104) offset inside the group
    struct kacolourref_s *blend;        // 92 (host 120)
    int32_t tricount;                   // 96 (host 128)
    struct kacolourref_s *faceon_blend; // 100 (host 136)
    int32_t word104;                    // 104 (host 144) carried, not read
};
OM_LAYOUT(struct kagobj_s, 108, 4, 152, 8);

// Primitive types of kaprim_s.type.
enum {
    KAPRIM_TRILIST = 2,    // triangles 3k, 3k+1, 3k+2 of the vertex array
    KAPRIM_TRISTRIP = 3,   // a strip on the vertex array
    KAPRIM_IDXLIST = 5,    // triangles through vid
    KAPRIM_IDXSTRIP = 6,   // a strip through vid
    KAPRIM_BEZTRI = 8,     // Bezier triangles of the node-scene reader
};

struct kaprim_s {
    struct kaprim_s *next; // 0
    int32_t type;          // 4 (host 8) KAPRIM_*
    int32_t cnt;           // 8 (host 12) index entries, or vertices when not indexed
    int32_t max;           // 12 (host 16) capacity
    int16_t *vid;          // 16 (host 24)
    struct kaplane_s *pln; // 20 (host 32) one per triangle, on demand
};
OM_LAYOUT(struct kaprim_s, 24, 4, 40, 8);

struct kaskin_s {
    struct kaskin_s *next; // 0
    int32_t vtxoffset;     // 4 (host 8) first vertex covered
    int32_t vtxcnt;        // 8 (host 12)
    int32_t mtxcnt;        // 12 (host 16)
    int32_t *mtxid;        // 16 (host 24) mtxcnt joint indices
    float *weights;        // 20 (host 32) mtxcnt x vtxcnt, joint-major
    int32_t carried[4];    // 24 (host 40) not read
};
OM_LAYOUT(struct kaskin_s, 40, 4, 56, 8);

struct kablendgeom_s {
    int32_t nblends;                // 0 targets
    struct kavec_s **blend_offsets; // 4 (host 8)
    int32_t *ix;                    // 8 (host 16)
    struct kavec_s *offsets;        // 12 (host 24)
};
OM_LAYOUT(struct kablendgeom_s, 16, 4, 32, 8);

struct kavtx_tc1_s {
    kavec_s pos;      // 0
    int32_t raw12[6]; // 12
};
OM_LAYOUT(struct kavtx_tc1_s, 36, 4, 36, 4);

struct kavtx2d_s {
    kavec_s pos;      // 0
    int32_t raw12[4]; // 12
};
OM_LAYOUT(struct kavtx2d_s, 28, 4, 28, 4);

struct KAVTXSKININFO_s {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct KAVTXSKININFO_s, 16, 4, 16, 4);

extern struct kagobj_s *sysgobj; // the system list, newest first
extern int sysinit;
extern int geomid; // the next geometry's id; never reset

void KaGobjInit(void);
void KaGobjClose(void);
struct kagobj_s *KaGobjCreate(void);
void KaGobjDestroy(struct kagobj_s *gobj);
struct kageom_s *KaGeomCreate(void);
void KaGeomDestroy(struct kageom_s *geom);
struct kaprim_s *KaPrimCreate(int32_t cnt, uint32_t type);
void KaPrimDestroy(struct kaprim_s *prim);
struct kafaceongeom_s *KaFaceOnGeomCreate(void);
void KaFaceOnGeomDestroy(struct kafaceongeom_s *fgeom);

// Each appends the child at the end of the parent's chain and returns the
// former last element (null when the chain was empty).
struct kageom_s *KaGobjAddGeom(struct kagobj_s *gobj, struct kageom_s *geom);
struct kafaceongeom_s *KaGobjAddFaceOnGeom(struct kagobj_s *gobj, struct kafaceongeom_s *fgeom);
struct kaprim_s *KaGeomAddPrim(struct kageom_s *geom, struct kaprim_s *prim);
struct kaskin_s *KaGeomAddSkin(struct kageom_s *geom, struct kaskin_s *skin);

float KaGobjCalcDims(struct kagobj_s *gobj);
float KaGobjCalcFaceOnDims(struct kagobj_s *gobj);
void CalcDimsAddFaceOn(struct kafaceongeom_s *fgeom);
int KaVtxStride(int vtxtype);
int KaPrimStride(int type);
void KaPrimCalcPlanes(struct kaprim_s *prim, struct kageom_s *geom);
void KaGeomCalcPlanes(struct kageom_s *geom);
void KaGobjCalcPlanes(struct kagobj_s *gobj);
int32_t KaGobjApplyCrossFade(struct kagobj_s *gobj, uint32_t value);
void *KaCreateStarfield(int32_t n, float radius);

// The colour blender has no host body: a generated stub.
int KaGobjColourBlendGobj(struct kacolourref_s *blend, uint32_t value);
