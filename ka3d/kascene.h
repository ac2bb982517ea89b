// Scenes read from the engine's IFF block files: node scenes ("KA20") with
// materials, geometry objects, names, splines and includes of other node
// scenes, and instanced scenes ("GSC0") read into a GSC scene record; the
// geometry-object reader the old model reader shares.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kascene_s {
    int32_t nnames;             // 0
    char **names;               // 4 (host 8) into nametable, sorted ascending byte-wise
    struct kanode_s **nodes;    // 8 (host 16) the node of each name
    char *nametable;            // 12 (host 24)
    int32_t ntids;              // 16 (host 32)
    int16_t *tids;              // 20 (host 40) texture handles
    int32_t nmtls;              // 24 (host 48)
    struct kamtl_s **mtls;      // 28 (host 56)
    int32_t ngobjs;             // 32 (host 64)
    struct kagobj_s **gobjs;    // 36 (host 72) the first object of each list
    int32_t nsplines;           // 40 (host 80)
    struct kaspline_s *splines; // 44 (host 88)
    struct kavec_s *splinedata; // 48 (host 96) the splines' control points
    struct kanode_s *root;      // 52 (host 104)
    struct kagscn_s *gscene;    // 56 (host 112) the instanced part
};
OM_LAYOUT(struct kascene_s, 60, 4, 120, 8);

// A spline of a node scene as the file stores it (the console layout).
struct kaspline_s {
    int32_t ncvs;        // 0 control points
    struct kavec_s *cvs; // 4 (host 8) into the scene's splinedata
    uint8_t raw8[52];    // 8 (host 16) carried
};
OM_LAYOUT(struct kaspline_s, 60, 4, 72, 8);

struct kagscn_s;
struct kagobj_s;
struct kageom_s;
struct kamtl_s;
struct kanode_s;
struct kainstance_s;
struct kainstanim_s;

// Block ids: the 32-bit value whose bytes, in file order, are the letters.
#define KASCENE_ID(a, b, c, d)                                                                     \
    ((uint32_t)(uint8_t)(a) | (uint32_t)(uint8_t)(b) << 8 | (uint32_t)(uint8_t)(c) << 16 |        \
     (uint32_t)(uint8_t)(d) << 24)

enum {
    KASCENE_INCLUDE_PATH = 1024, // an include's path and its terminator
    KASCENE_INCLUDE_DEPTH = 8,   // files open at once through includes, the scene's own not counted
};

extern int show_strip;              // set: materials are read without their textures
extern struct kamtl_s *specmtl;     // every read material's next pass
extern int info_tricount, info_tristripcount; // triangles the stream builders made

struct kascene_s *KaSceneLoad(const char *path);
void KaSceneDestroy(struct kascene_s *scene);
void KaGSceneDestroy(struct kagscn_s *gscene);
struct kanode_s *KaSceneFindNodeByName(struct kascene_s *scene, const char *name);
void KaSceneMtlUpdate(struct kascene_s *set);

// Block readers; each takes the file handle positioned after the block's
// header and reads inside that block.
void ReadKaIFFMaterialSet(int handle, struct kascene_s *set);
void ReadKaIFFGobjSet(int handle, struct kascene_s *set);
void ReadKaIFFGeomDef(int handle, struct kascene_s *set);
void ReadKaIFFGSplineSet(int handle, struct kagscn_s *gscene, int nametable_size);
// s32 count, then count 80-byte special objects of the scene's instances,
// named in its name table (nametable_size bytes).
void ReadKaIFFSpecialObjects(int handle, struct kagscn_s *gscene, int nametable_size);
char *ReadKaIFFNameTable(int handle, int *size);
void ReadKaIFFUnknown(int id);
void ReadKaIFFInstSet(int handle, struct kainstance_s **instances, int32_t *ninstances,
                      struct kainstanim_s **instanimblock);

// One geometry-object list, its objects created on the system list and
// chained by next_gobj; material numbers index mtls (nmtls entries). Returns
// the first object, or null for an empty list.
struct kagobj_s *ReadKaIFFGeom(int handle, struct kamtl_s **mtls, int nmtls);
void ReadKaIFFGeomVtx(int handle, struct kageom_s *geom);
void ReadKaIFFGeomCntrl(int handle, struct kageom_s *geom);
void ReadKaIFFGeomPrim(int handle, struct kageom_s *geom);
void ReadKaIFFGeomSkin(int handle, struct kageom_s *geom);
void ReadKaIFFBlendShape(int handle, struct kageom_s *geom);
void ReadKaIFFFaceOnGeom(int handle, struct kagobj_s *gobj, struct kamtl_s **mtls, int nmtls);
void ReadKaIFFGeomTri(int handle, struct kageom_s *geom, int type);
void ReadKaIFFGeomBezTri(int handle, struct kageom_s *geom);

// Readers with no host body (generated stubs): the node hierarchy and the
// texture set. Each yields nothing.
struct kanode_s *KaNodeRead(int handle);
int ReadKaIFFTextureSet(int handle);
