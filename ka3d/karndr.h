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

// A footprint on the ground, its corners in world space.
struct karndrfoot_s {
    kavec_s corner[4]; // 0
    uint16_t opacity;  // 48
    int8_t life;       // 50 16 fresh, 15 down to 1 fading, 0 dead
    uint8_t tex;       // 51 the caller's texture index times 4, into its u and v tables
    uint32_t colour;   // 52 RGBA; the alpha comes from life and opacity when drawn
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

// A blob shadow of this frame: a square on the ground.
typedef struct {
    kavec_s pos;      // 0 y raised by 0.01 when queued
    float size;       // 12 half the square's side
    uint16_t alpha;   // 16 its low byte is the shadow's alpha
    uint16_t angle_x; // 18 65536 a turn
    uint16_t angle_y; // 20
    uint16_t angle_z; // 22
} KaRndrShadType;
OM_LAYOUT(KaRndrShadType, 24, 4, 24, 4);

// ---------------------------------------------------------------- draw calls

enum {
    KARNDR_SHADSTORE = 256,   // shadow casters a frame
    KARNDR_SHADPOLS = 128,    // blob shadows a frame
    KARNDR_FOOTPRINTS = 64,   // the footprint ring
    KARNDR_FOOT_FRESH = 16,   // a footprint's life until it starts fading
    KARNDR_FOOT_FADE_AHEAD = 8, // the oldest footprints a new one sets fading
    KARNDR_SHADMASKS = 32,    // shadow-mask splines of a level
    KARNDR_LIGHTFAN = 8,      // directions around the shadow light
    KARNDR_WATERRIPS = 32,
    KARNDR_WOBBLE_LINES = 33,   // lines of a wobble table; line k is screen row 16 k
    KARNDR_WOBBLE_ENTRIES = 21,
    // Random bytes the wobble tables read: 20 skipped, then two speeds of
    // two bytes for every entry of both tables' 33 lines.
    KARNDR_SHADOWINIT_BYTES = 20 + 2 * 2 * KARNDR_WOBBLE_ENTRIES * KARNDR_WOBBLE_LINES,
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
// A 3D debug line in a colour: a console leftover that draws nothing.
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

// The effect pass's water steps (port/render/front/om_water.cpp): the visible
// ripples' quads (count indices into KaRndrWaterRipDat) and the underwater
// pass.
void KaRndrStreamQuadWRip(rndrstream_s *stream, const int *list, int count);
void KaRndrWater(void);
// A 3D line between two engine vertices (no body yet), and the shadow masks'
// pick-up of a loaded scene's stencil splines, up to 32 in all (the number
// added).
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

// ---------------------------------------------------------------- shadows, footprints and ripples

struct kagscn_s;
struct kagspline_s;
struct KAELLIPSOID_s;
struct KACYLINDER_s;
struct kashadowvtx_s;

// This frame's ground decals: blob shadows (emptied when emitted), the
// footprint ring (slot = counter modulo 64) and the ripples found visible by
// the last emit.
extern KaRndrShadType KaRndrShadPolDat[KARNDR_SHADPOLS];
extern struct karndrfoot_s KaRndrFootData[KARNDR_FOOTPRINTS];
extern uint32_t KaRndrFootFree;
extern int KaRndrWaterRipCnt;
// The heat haze's wobble table (the water's is watertab).
extern struct karndrwobble_s Hazetab[KARNDR_WOBBLE_LINES][KARNDR_WOBBLE_ENTRIES];
// The level's shadow-mask splines and the stencil's screen box: min x, min y,
// max x, max y in 1/16 pixel of the render area.
extern struct kagspline_s *KaRndrShadMasks[KARNDR_SHADMASKS];
extern int KaRndrShadMaskCount;
extern float KaRndrShadBox[4];
// The shadow light, its colour and the directions around it.
extern kavec_s curlight;
extern uint32_t curlightcol;
extern kavec_s lightfan[KARNDR_LIGHTFAN];
extern int karndr_shadowson;
// Debug switches of the shadow drawing: bit 2 of testflipold drops the
// character shadows, testmultl lengthens the volumes, a non-zero testfootcol
// paints every footprint in that colour.
extern int testflipold;
extern float testmultl;
extern uint32_t testfootcol;

// Tables of a level: the wobble speeds come from the caller's random bytes,
// KARNDR_SHADOWINIT_BYTES of them for the tallest screen. They are read only
// within its size bytes: a shorter buffer is read again from its start.
void KaRndrShadowInit(const uint8_t *buffer, int size);
void KaRndrInitWorld(void);
// Decals.
int KaRndrAddShadow(kavec_s *position, float size, int alpha, int angle_x, int angle_y, int angle_z);
void KaRndrAddFootPrint(uint16_t angle, float half_width, float half_length, int opacity, const kavec_s *position,
                        const kavec_s *normal, int tex, int colour);
void KaRndrAddWaterRipple(kavec_s *position, int life, int colour, float start_size, float end_size);
void KaRndrWaterLevelTint(float level, int tint);
// The stencil caster and the shadow light of this frame.
void KaRndrShadowStencil(int replay, const kavec_s *position);
// Vector operations of the light fan: v rotated about X by a, then about Y
// by b (engine angles), answering its new z; a vector's pitch and yaw.
float RotateCyl(kavec_s *v, float a, float b);
void DeRotateVectorAngles(const kavec_s *v, float *pitch, float *yaw);
// The angles about X and then Z that turn the up axis onto v: out x and out
// z, engine angles as whole-number floats (out y is left alone).
void KaRndrAnglesZX(const kavec_s *v, kavec_s *out);
// Clips the homogeneous point p (and its companion a with it) along the
// segment towards q (companion b) into the clip volume |x|, |y|, |z| <= |w|;
// answers |w| of the clipped p.
float ClipLinePoint(kavec4_s *a, const kavec4_s *b, kavec4_s *p, const kavec4_s *q);

// Console leftovers: the starfield is fatal, fog and closing do nothing
// (the fog travels in the light unit's settings), quads in 3D draw nothing.
void KaRndrStarfield(void);
void KaRndrClose(void);
void KaRndrFogColour(void);
void KaRndrFogDistance(void);
void KaRndrFogMode(void);
int KaRndrQuad3d(void);

// Called by the game's main loop.
void KaRndrShadowOnOff(int on);
void KaRndrFx(int replay, kavec_s *position);
void KaRndrShadPolys(struct kamtl_s *mtl);
void KaRndrWaterRip(struct kamtl_s *mtl);
void KaRndrWaterRippleUpdate(int ticks);
void KaRndrFootPrints(struct kamtl_s *mtl, const float *u, const float *v);
void KaRndrLine3dDbgFlush(void);

// The shadow drawing (port/render/front/om_shadow.cpp): the character shadows by
// stencil volumes, the volumes of each kind of shadow shape, the light fan
// and the blob-shadow quads.
void KaRndrShadow(void);
void KaRndrShadowStack(kavec_s *light);
void KaRndrShadowEllipse(struct karndrshadstore_s *entry, const struct KAELLIPSOID_s *ellipsoids, int count,
                         const kavec_s *light);
void KaRndrShadowCylinderCap(struct karndrshadstore_s *entry, const struct KACYLINDER_s *cylinders, int count,
                             const kavec_s *light);
void KaRndrShadowPols(struct karndrshadstore_s *entry, const struct kashadowvtx_s *normals,
                      const struct kashadowvtx_s *verts, const kavec_s *light);
void KaRndrShadowLightFan(void);
void KaRndrStreamQuadShad(rndrstream_s *stream);

// A jointed model drawn through its joint matrices without blend weights
// (the characters drawn as objects, the mask's feathers).
int KaHGobjRndrMtx(struct KAHGOBJ_s *model, const kamtx_s *m, int count, const int *layers, const kamtx_s *joints);
