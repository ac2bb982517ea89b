// The renderer's stream header and its small records.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "ka3d/kahgobj.h"
#include "kamath/kamath.h"

struct kaanimdata_s;
struct kaanimdata2_s;
struct kagobj_s;
struct kagscn_s;
struct kavtx_tc1_s;
struct kamtl_s;
struct om_blend_s;
struct om_cmd_s;
struct DmaTag;

// A stream address: a pointer on both sides, or a plain word.
union variptr_u {
    void *voidptr;  // 0
    uint32_t value; // 0
};
OM_LAYOUT(union variptr_u, 4, 4, 8, 8);

// A render stream: the draw records of one kind of drawing, in the order
// they were made, and the console DMA chain that engine code may still write
// into the output buffer. One per named stream and one inside every material.
struct rndrstream_s {
    union variptr_u base;      // 0 start of the console chain, or none
    union variptr_u ptr;       // 4 (host 8) last tag of that chain
    union variptr_u t_base;    // 8 (host 16) first draw record of the frame, or none
    union variptr_u t_ptr;     // 12 (host 24) last draw record
    uint32_t texbase;          // 16 (host 32) gs_top at the last full reset
    struct kamtl_s *mtl;       // 20 (host 40) current material for new records, or none
    uint8_t *mpg;              // 24 (host 48) microprogram package of its records, or none
    uint32_t drawpri;          // 28 (host 56) higher drains first
    uint32_t state;            // 32 (host 60) cached console state, -2 after a full reset
    uint16_t state16[3];       // 36 (host 64) the same, -2 after a full reset
    uint8_t raw42[2];          // 42 (host 70) not used
    union variptr_u misc_addr; // 44 (host 72) 0 after a full reset
    uint32_t flags;            // 48 (host 80) bits 0x01, 0x02, 0x40: its records' light selector
    uint32_t lastword;         // 52 (host 84) 0 after a full reset
};
OM_LAYOUT(struct rndrstream_s, 56, 4, 88, 8);

struct karndrfoot_s {
    int32_t raw[14]; // 0
};
OM_LAYOUT(struct karndrfoot_s, 56, 4, 56, 4);

struct karndrscreenvtx_s {
    int16_t raw[4]; // 0
};
OM_LAYOUT(struct karndrscreenvtx_s, 8, 2, 8, 2);

struct karndrwaterrip_s {
    kavec_s pos;         // 0 raised by 0.01 when added
    float start_size;    // 12 half side
    float end_size;      // 16
    float size;          // 20
    uint32_t colour;     // 24 base colour
    uint32_t cur_colour; // 28
    uint16_t life;       // 32 ticks left, 0 = free slot
    uint16_t total_life; // 34
};
OM_LAYOUT(struct karndrwaterrip_s, 36, 4, 36, 4);

// A shadow caster of the frame: its joint's world matrix and a copy of the
// model's shadow record (shadow meshes none when it has none).
struct karndrshadstore_s {
    kamtx_s mtx;                  // 0
    struct KASHADOWDATA_s shadow; // 64
};
OM_LAYOUT(struct karndrshadstore_s, 80, 4, 96, 8);

// An entry of a wobble table: two angles and the speeds they advance by.
struct karndrwobble_s {
    uint16_t angle_x; // 0 65536 a turn
    uint16_t angle_y; // 2
    uint16_t speed_x; // 4 added to the angles at each step
    uint16_t speed_y; // 6
};
OM_LAYOUT(struct karndrwobble_s, 8, 2, 8, 2);

typedef struct {
    int32_t raw[6]; // 0
} KaRndrShadType;
OM_LAYOUT(KaRndrShadType, 24, 4, 24, 4);

// ---------------------------------------------------------------- draw calls

enum {
    KARNDR_SHADSTORE = 256,   // shadow casters a frame
    KARNDR_WATERRIPS = 32,
    KARNDR_WOBBLE_LINES = 33,   // lines of a wobble table; line k is screen row 16 k
    KARNDR_WOBBLE_ENTRIES = 21,
    KARNDR_TRAIL_VTX = 2048,  // vertices of the trail buffer
    KARNDR_STRIP_BLOCK = 42,  // strip vertices per block
    KARNDR_PTL_SETS = 256,    // particle sets of one group
    KARNDR_ZBUF_DEFAULT = -2, // om_zbuffer: the default depth buffer
    KARNDR_CONSOLE_RECT_CX = 320,
};

// Clip answers (as KaCameraClipTestExtents gives them).
enum { KARNDR_CLIP_OUT = 0, KARNDR_CLIP_IN = 1, KARNDR_CLIP_CROSS = 2 };

extern struct om_cmd_s *om_target; // the last target command, open for its depth flag
extern int om_zbuffer;
extern int karndr_pixel_width, karndr_pixel_height, karndr_pixel_p2w, karndr_pixel_p2h;
extern int karndr_tritot_this_frame;
extern struct kamtl_s *karndr_forced_mtl;
extern struct kamtl_s **karndr_forced_mtl_table;
extern void *testforcepart;
extern struct karndrshadstore_s shadstore[KARNDR_SHADSTORE];
extern int shadstorecnt;
extern int KaRndrShadowCnt;
extern struct karndrwaterrip_s KaRndrWaterRipDat[KARNDR_WATERRIPS];
// The underwater pass: the water level (off at -10000 or below), its tint,
// the wobble table and its amplitudes in screen units.
extern float KaRndrWaterLevel;
extern int KaRndrWaterTint;
extern struct karndrwobble_s watertab[KARNDR_WOBBLE_LINES][KARNDR_WOBBLE_ENTRIES];
extern float waveampx, waveampy;
extern kavec_s default_light_dir;

// Set-up, scenes and targets.
void KaRndrInitEx(int size);
// The shadow light: its direction and colour, and the light fan built from them.
void KaRndrShadowDirCol(kavec_s *direction, int colour);
struct om_cmd_s *KaRndrSetRTarget(rndrstream_s *stream, int target);
// A 3D debug line in a colour (a stub site until the debug lines are drawn).
void KaRndrLine3dDbg(int colour, float x0, float y0, float z0, float x1, float y1, float z1);
struct om_cmd_s *KaRndrSetZBuffer(int ignored, int setting);
int KaRndrBeginScene(int target);
int KaRndrBeginSceneEx(int target, int depth, int ignored);
void KaRndrEndScene(void);
void KaRndrEndSceneEx(int flags);
void KaRndrFlush(int flags);
void KaRndrClear(int flags, uint32_t colour, float depth);
int KaRndrSwapScreen(int mode);
void KaRndrTest(void);

// 2D.
void KaRndrRect2di(int x, int y, int w, int h, uint32_t colour, struct kamtl_s *mtl);
void KaRndrRectUV2di(int x, int y, int w, int h, float lu, float tv, float ru, float bv, uint32_t colour,
                     struct kamtl_s *mtl);
void KaRndrRectUV3di(int x, int y, int w, int h, float lu, float tv, float ru, float bv, uint32_t colour, int depth);
void KaRndrRectUVStream(rndrstream_s *stream, int x, int y, int w, int h, float lu, float tv, float ru, float bv,
                        uint32_t colour, int depth);

// Objects.
int KaRndrGScnObj(struct kagobj_s *objects, const kamtx_s *m);
int KaRndrGobj(struct kagobj_s *gobj, const kamtx_s *m);
int KaRndrGobjSkin(struct kagobj_s *gobj, const kamtx_s *m, int ignored1, int ignored2, struct om_blend_s *weights,
                   int clip);
int KaHGobjRndrMtxDwa(struct KAHGOBJ_s *model, const kamtx_s *w, int count, const int *layers, const kamtx_s *joints,
                      struct om_blend_s **weights);
int KaHGobjRndr(struct KAHGOBJ_s *model, const kamtx_s *m, int count, const int *layers);
// A model's pose, one model-space matrix a joint into matrices, with up to
// 255 of the game's per-joint override items (count 0: none): the rest pose,
// one animation, or two blended by weight (0 all A, 1 all B). Times are
// animation frames. Each answers the model's number of joints.
int KaHGobjEval(struct KAHGOBJ_s *model, int count, struct KAJOINTANIM_s *items, kamtx_s *matrices);
int KaHGobjEvalAnim(struct KAHGOBJ_s *model, struct kaanimdata_s *anim, float time, int count,
                    struct KAJOINTANIM_s *items, kamtx_s *matrices);
int KaHGobjEvalAnim2(struct KAHGOBJ_s *model, struct kaanimdata2_s *anim, float time, int count,
                     struct KAJOINTANIM_s *items, kamtx_s *matrices);
int KaHGobjEvalAnimBlend(struct KAHGOBJ_s *model, struct kaanimdata_s *anima, float timea,
                         struct kaanimdata_s *animb, float timeb, float weight, int count,
                         struct KAJOINTANIM_s *items, kamtx_s *matrices);
int KaHGobjEvalAnimBlend2(struct KAHGOBJ_s *model, struct kaanimdata2_s *anima, float timea,
                          struct kaanimdata2_s *animb, float timeb, float weight, int count,
                          struct KAJOINTANIM_s *items, kamtx_s *matrices);
// Blend-shape weights of a model's layers from the same animations: one
// weight array a layer (the curve set that the layer table names, set 0
// without a table; a negative entry gives none), in this frame's stream
// memory; null without an animation or layers.
struct om_blend_s **KaHGobjEvalDwa(int nlayers, const int16_t *layers, struct kaanimdata_s *anim, float time);
struct om_blend_s **KaHGobjEvalDwa2(int nlayers, const int16_t *layers, struct kaanimdata2_s *anim, float time);
struct om_blend_s **KaHGobjEvalDwaBlend(int nlayers, const int16_t *layers, struct kaanimdata_s *anima,
                                        float timea, struct kaanimdata_s *animb, float timeb, float weight);
struct om_blend_s **KaHGobjEvalDwaBlend2(int nlayers, const int16_t *layers, struct kaanimdata2_s *anima,
                                         float timea, struct kaanimdata2_s *animb, float timeb, float weight);

// The effect pass's water steps (port/render/om_water.cpp): the visible
// ripples' quads (count indices into KaRndrWaterRipDat) and the underwater
// pass.
void KaRndrStreamQuadWRip(rndrstream_s *stream, const int *list, int count);
void KaRndrWater(void);
// A 3D line between two engine vertices, and the shadow masks' pick-up of a
// loaded scene's stencil splines (the number added): no bodies yet.
int KaRndrLine3d(struct kavtx_tc1_s *points, struct kamtl_s *mtl, int flags);
int KaRndrSplineSearch(struct kagscn_s *scene);

// Immediate geometry (engine vertices, 36 bytes each).
int KaRndrStreamQuad3dClip(const void *vtx, int count, int ignored, rndrstream_s *stream);
int KaRndrStreamTriStrip3dClip(const void *vtx, int count, const kamtx_s *m, rndrstream_s *stream);
void KaRndrTrail(int newest, const void *points, int ring);
void KaRndrParticleGroup(struct DmaTag *sets, void *fx, struct kamtl_s *mtl, const kamtx_s *m, int ignored,
                         float time);
// A camera-facing sprite: the record as the caller fills it, its material
// and a flags word (no body in this port: a stub site reports it).
int KaRndrFaceOn(void *sprite, struct kamtl_s *mtl, int flags);
struct om_blend_s *KaRndrCreateBlendShapeDeformerWeightsArray(int n);

// Called by the game's main loop.
void KaRndrShadowOnOff(int on);
void KaRndrFx(int replay, kavec_s *position);
void KaRndrShadPolys(struct kamtl_s *mtl);
void KaRndrWaterRip(struct kamtl_s *mtl);
void KaRndrWaterRippleUpdate(int ticks);
void KaRndrFootPrints(struct kamtl_s *mtl, float u, float v);
void KaRndrLine3dDbgFlush(void);
