// Scenes of the GSC format: the scene record and its placed instances,
// instance animations, named specials and splines, and the loader that turns
// a GSC file in the scene buffer into them.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

struct kagscn_s {
    int32_t *tids;                      // 0 engine texture handles, 0 = none
    int32_t numtids;                    // 4 (host 8)
    struct kamtl_s **mtls;              // 8 (host 16)
    int32_t nummtls;                    // 12 (host 24)
    int32_t numgobjs;                   // 16 (host 28)
    struct kagobj_s **gobjs;            // 20 (host 32) the first record of each object group
    int32_t numinstances;               // 24 (host 40)
    struct kainstance_s *instances;     // 28 (host 48)
    int32_t numspecials;                // 32 (host 56)
    struct kaspecial_s *specials;       // 36 (host 64)
    void *splinedata;                   // 40 (host 72) not set by the loader
    int32_t numsplines;                 // 44 (host 80)
    struct kagspline_s *splines;        // 48 (host 88)
    char *nametable;                    // 52 (host 96) lower-cased in place
    int32_t numexspecials;              // 56 (host 104)
    struct kaspecial_s *exspecials;     // 60 (host 112)
    int32_t nextexspecial;              // 64 (host 120)
    struct kainstanim_s *instanimblock; // 68 (host 128) in the file image
    struct kaanimdata_s **instanimdata; // 72 (host 136)
    int32_t numinstanceixs;             // 76 (host 144)
    int16_t *instanceixs;               // 80 (host 152) in the file image
    uint16_t crossfade;                 // 84 (host 160)
    uint16_t crossfadestep;             // 86 (host 162) objects per step, 0 = all
    int32_t crossfadenext;              // 88 (host 164)
    int32_t crossfadestop;              // 92 (host 168)
    int32_t numtexanims;                // 96 (host 172)
    struct katexanim_s *texanims;       // 100 (host 176)
    int16_t *texanim_tids;              // 104 (host 184) not set by the loader
};
OM_LAYOUT(struct kagscn_s, 108, 4, 192, 8);

// Bits of kainstflags_s.bits; the others are carried from the file.
enum {
    KAINST_ENABLED = 1u << 0,
    KAINST_DRAWN = 1u << 1, // drawn at the last draw
    KAINST_VISIBLE = 1u << 2,
};

struct kainstflags_s {
    uint32_t bits; // 0 KAINST_*
};
OM_LAYOUT(struct kainstflags_s, 4, 4, 4, 4);

struct kainstance_s {
    kamtx_s mtx;                // 0
    int32_t gobj;               // 64 index into the scene's gobjs
    struct kainstflags_s flags; // 68
    struct kainstanim_s *anim;  // 72 null when the instance has no animation record
    int16_t word76;             // 76 (host 80) carried
    uint8_t byte78;             // 78 (host 82) carried
    uint8_t byte79;             // 79 (host 83) carried
};
OM_LAYOUT(struct kainstance_s, 80, 4, 88, 8);

// Bits of kainstanim_s.flags.
enum {
    KAINSTANIM_PLAY = 1u << 0,
    KAINSTANIM_REVERSE = 1u << 1,
    KAINSTANIM_WAIT = 1u << 2, // waiting for the delay
    KAINSTANIM_LOOP = 1u << 3,
    KAINSTANIM_PINGPONG = 1u << 4,
};

// Used in place in the file image: the same layout on both sides.
struct kainstanim_s {
    kamtx_s mtx;       // 0 the instance's matrix, then the animation's
    float rate;        // 64 animation time per unit of the update's step
    float delay;       // 68 when a waiting animation starts
    float hold;        // 72 added to the length before it loops or stops
    float time;        // 76
    uint8_t flags;     // 80 KAINSTANIM_*
    uint8_t raw81[11]; // 81
    uint8_t animnum;   // 92 index into the scene's instanimdata
    uint8_t raw93[3];  // 93
};
OM_LAYOUT(struct kainstanim_s, 96, 4, 96, 4);

// Bit of kaspecial_s.flags.
enum { KASPECIAL_OWNMTX = 1u << 0 };

struct kaspecial_s {
    kamtx_s mtx;                   // 0 its instance's matrix at load
    struct kainstance_s *instance; // 64
    char *name;                    // 68 (host 72) in the name table
    uint32_t flags;                // 72 (host 80) KASPECIAL_*
    int32_t word76;                // 76 (host 84) carried
};
OM_LAYOUT(struct kaspecial_s, 80, 4, 88, 8);

struct kahspecial_s {
    struct kagscn_s *scene;      // 0
    struct kaspecial_s *special; // 4 (host 8)
};
OM_LAYOUT(struct kahspecial_s, 8, 4, 16, 8);

struct kagspline_s {
    int16_t len;    // 0 points
    int16_t ptsize; // 2 bytes from one point to the next; each starts with x, y, z
    char *name;     // 4 (host 8) in the name table
    char *pts;      // 8 (host 16)
};
OM_LAYOUT(struct kagspline_s, 12, 4, 24, 8);

// A row of the spline stride table: splines whose names contain pattern have
// points of size bytes. A null pattern ends the table.
struct kagscncfg_s {
    const char *pattern; // 0
    int32_t size;        // 4 (host 8)
};

// Bits of kaspecial_s.flags of an extension special.
enum {
    KASPECIAL_VISIBLE = 1u << 1, // with KASPECIAL_OWNMTX: drawn
    KASPECIAL_DRAWN = 1u << 2,   // drawn visibly at the last draw
};

// The operations of KaSpecialSetAttr; a value outside them ends the list.
enum {
    KASPECIAL_ATTR_VISIBLE = 0,       // int
    KASPECIAL_ATTR_OWNMTX = 1,        // none: the special's own matrix
    KASPECIAL_ATTR_MTX = 2,           // matrix
    KASPECIAL_ATTR_MTX_POST = 3,      // matrix: matrix x instance matrix
    KASPECIAL_ATTR_MTX_PRE = 4,       // matrix: instance matrix x matrix
    KASPECIAL_ATTR_OWNPOS = 5,        // none
    KASPECIAL_ATTR_POS = 6,           // vector
    KASPECIAL_ATTR_TRANSLATE = 7,     // vector
    KASPECIAL_ATTR_POS_LOCAL = 8,     // vector
    KASPECIAL_ATTR_PRETRANSLATE = 9,  // vector
    KASPECIAL_ATTR_OWNROT = 10,       // none
    KASPECIAL_ATTR_SETROT_X = 11,     // int angles from here to 19
    KASPECIAL_ATTR_SETROT_Y = 12,
    KASPECIAL_ATTR_SETROT_Z = 13,
    KASPECIAL_ATTR_ROT_X = 14,
    KASPECIAL_ATTR_ROT_Y = 15,
    KASPECIAL_ATTR_ROT_Z = 16,
    KASPECIAL_ATTR_PREROT_X = 17,
    KASPECIAL_ATTR_PREROT_Y = 18,
    KASPECIAL_ATTR_PREROT_Z = 19,
    KASPECIAL_ATTR_SETSCALE = 20,     // vector
    KASPECIAL_ATTR_SCALE = 21,        // vector
    KASPECIAL_ATTR_END = -1,
};

struct katexanim_s;

extern void **buffer_freeptr;
extern void *buffer_tmpptr;
extern struct kagscn_s *gscene;
// The running box of the objects read last, grown by the face-on reader.
extern kavec_s kagscn_gobj_min, kagscn_gobj_max;
extern int kagscn_mtlupdate_enabled;
// The vertices the unit's older vertex reader read last.
extern int cvtvtxcnt;
extern struct kavtx_tc1_s *cvtvtx;
extern int in_protected_bit;
// Debug settings: 0, or the index of the one instance that update and draw
// handle; non-zero to draw the splines.
extern int gscn_dbg;
extern int gscn_showsplines;
// What the last cross-fade pass changed.
extern int verts_this_frame;

struct kagscn_s *KaGScnRead(void **freeptr, void *end, const char *path);
int KaGScnLoad(void **freeptr, void *end, const char *path);
struct kagscn_s *KaGScnLoadFix(void);
void *KaGScnBufferAllocAligned(int size, int align);
void ReadTextureSet(int h);
void ReadMaterialSet(int h);
void ReadObjSet(int h);
void ReadTexAnimSet(int h);
void ReadSplineSet(int h);
void ReadAnimationLibrary(int h);
void DbgBlkType(int id);
void KaGScnSetCfg(struct kagscncfg_s *table);
// The unit's older readers of an IFF scene's vertex and skin blocks (the
// scene unit has its own of the same names): the vertices go to cvtvtx,
// growing the running box; the skins are checked and dropped, and per-vertex
// skin records are refused.
void ReadKaIFFGeomVtx__kagscn(int h);
void ReadKaIFFGeomSkin__kagscn(int h);
int FindSplinePtSize(const char *name);
void KaPs2DestroyRenderStream(struct kagobj_s *gobj);

// The runtime.
void KaGScnRemove(struct kagscn_s *scene);
void KaGScnUpdate(struct kagscn_s *scene, float dt);
void KaGScnRndr(struct kagscn_s *scene);
void KaGScnRndr2(struct kagscn_s *scene, float dt);
void KaGScnRndr3(struct kagscn_s *scene);
void KaGScnTranslate(struct kagscn_s *scene, const kavec_s *v);
void KaGScnAddExt(struct kagscn_s *scene, int count, struct kaspecial_s *buffer);
int KaExtSpecialDuplicate(struct kahspecial_s *out, const struct kahspecial_s *source);
void KaExtSpecialDelete(struct kahspecial_s *handle);
int KaSpecialFind(struct kagscn_s *scene, struct kahspecial_s *out, const char *name);
void KaSpecialGetPos(const struct kahspecial_s *handle, kavec_s *out);
void KaSpecialGetMtx(const struct kahspecial_s *handle, kamtx_s *out);
void KaSpecialDrawAt(const struct kahspecial_s *handle, const kamtx_s *m);
// Pairs of (KASPECIAL_ATTR_*, argument), ended by an operation outside them;
// matrices and vectors are passed by pointer.
void KaSpecialSetAttr(struct kahspecial_s *handle, ...);
struct kagspline_s *KaSplineFind(struct kagscn_s *scene, const char *name);
int KaSplineFindAllSub(struct kagscn_s *scene, const char *text, struct kagspline_s **out, int max);
// Leaves out alone for a spline without points.
void KaSplineGetRandomPoint(const struct kagspline_s *spline, kavec_s *out);
void KaSceneReAssignTexAnims(struct katexanim_s *anims, int count);
void KaGSceneSetCrossFade(struct kagscn_s *scene, uint16_t value, uint16_t step);
int KaGSceneProcessCrossFade(struct kagscn_s *scene);
void KaGScnMtlUpdate(void);
