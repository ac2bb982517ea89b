// ka3d/kaanim: keyframe animations of node hierarchies. Two formats live side
// by side: the old one cuts an animation into 32-frame chunks, each with its
// own curve sets, curves and keys; the new one (cutscenes) keeps one channel
// slot per node and channel for the whole animation, with a key mask per
// chunk and a key type per slot.
//
// Console-memory layouts: each field's console offset, then the host offset
// where it differs. The loaders resolve the pointer fields from 32-bit
// console addresses (animation files) or self-relative offsets (scenes).
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

// Frames per chunk; a key mask has one bit per frame of its chunk.
enum { KAANIM_CHUNK_FRAMES = 32 };

// The channels of a curve set used as a transform.
enum {
    KAANIM_CH_TX = 0,
    KAANIM_CH_TY = 1,
    KAANIM_CH_TZ = 2,
    KAANIM_CH_RX = 3, // radians
    KAANIM_CH_RY = 4,
    KAANIM_CH_RZ = 5,
    KAANIM_CH_SX = 6,
    KAANIM_CH_SY = 7,
    KAANIM_CH_SZ = 8,
    KAANIM_CHANNELS = 9,
};

// Curve-set flags: `flags` of an old set, the `curvesetflags` byte of a new one.
enum {
    KAANIMSET_ROTATE = 0x01,      // the rotation channels are used
    KAANIMSET_TRANSLATE = 0x02,   // the translation is animated
    KAANIMSET_SCALE = 0x08,       // the scale channels are used
    KAANIMSET_UNSCALE = 0x10,     // the parent's accumulated scale is divided out
    KAANIMSET_ORIENT = 0x20,      // the rotation is multiplied by the joint's orientation
    KAANIMSET_ROOTSCALE = 0x40,   // new format: a root joint restarts the accumulated scale
};

// `flags` of an old curve: the value of the preceding key holds.
enum { KAANIMCURVE_STEP = 0x01 };

// Key types of the new format (the `curveflags` byte of a slot).
enum {
    KAANIMKEYTYPE_CONSTANT = 0, // the slot holds the value
    KAANIMKEYTYPE_HERMITE = 1,  // kaanimkey2_s
    KAANIMKEYTYPE_SMALL = 2,    // never supported
    KAANIMKEYTYPE_STEP = 3,     // kaanimstepkey_s
    KAANIMKEYTYPE_ONOFF = 4,    // 1.0 or 0.0 from the chunk's mask
};

// The constant of a keyed channel in the stream form and in animations built
// from paths (the largest float): the stream reader attaches curves by it.
#define KAANIM_CURVE_MARKER 3.4028235e38f

// File header versions.
enum { KAANIMDATA_VERSION = 1, KAANIMDATA2_VERSION = 2 };

struct kaanimkey_s {
    float time;    // 0: absolute frame of the key
    float inv_dt;  // 4: 1 / (time of the next key - time)
    float tangent; // 8: slope per frame
    float value;   // 12
};
OM_LAYOUT(struct kaanimkey_s, 16, 4, 16, 4);

// The new format's Hermite key: value and tangent change places.
struct kaanimkey2_s {
    float time;    // 0
    float inv_dt;  // 4
    float value;   // 8
    float tangent; // 12
};
OM_LAYOUT(struct kaanimkey2_s, 16, 4, 16, 4);

struct kaanimstepkey_s {
    float value;    // 0
    int32_t unused; // 4: not read by the evaluation
};
OM_LAYOUT(struct kaanimstepkey_s, 8, 4, 8, 4);

// Filled by the time calculation, read by the evaluation.
struct kaanimtime_s {
    float time;       // 0: the clamped time
    float chunktime;  // 4: time - 32 * chunk
    int32_t chunk;    // 8
    uint32_t keybits; // 12: bits of the current mask byte up to the current frame
    uint32_t keybyte; // 16: index of the current mask byte, 0 to 3
};
OM_LAYOUT(struct kaanimtime_s, 20, 4, 20, 4);

// Bit f - 1 is set when a key lies on frame f of the chunk; byte i covers
// frames 8i + 1 to 8i + 8, least significant bit first.
union kaanimmask_u {
    uint32_t mask;    // 0
    uint8_t bytes[4]; // 0
};
OM_LAYOUT(union kaanimmask_u, 4, 4, 4, 4);

struct kaanimcurve_s {
    uint32_t mask;                // 0
    struct kaanimkey_s *animkeys; // 4 (host 8)
    uint32_t numkeys;             // 8 (host 16)
    uint32_t flags;               // 12 (host 20): KAANIMCURVE_STEP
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
    union kaanimmask_u *mask;  // 0: one word per chunk
    uint16_t *key_ixs;         // 4 (host 8): index of each chunk's first key
    struct kaanimkey2_s *keys; // 8 (host 16)
};
OM_LAYOUT(struct kaanimcurvedata2_s, 12, 4, 24, 8);

struct kaanimcurveset_s {
    uint32_t flags;             // 0: KAANIMSET_*
    float *constants;           // 4 (host 8): the value of each channel without a curve
    struct kaanimcurve_s **set; // 8 (host 16): null for a constant channel
    int8_t ncurves;             // 12 (host 24)
    uint8_t pad13[3];           // 13 (host 25)
};
OM_LAYOUT(struct kaanimcurveset_s, 16, 4, 32, 8);

struct kaanimdata2_s {
    float length;                 // 0: end time in frames
    int16_t nsets;                // 4
    int16_t ncurves;              // 6: channels per set
    int16_t nchunks;              // 8
    union kaanimcurve2_u *curves; // 12 (host 16): slot s * ncurves + k
    char *curveflags;             // 16 (host 24): key type of each slot
    char *curvesetflags;          // 20 (host 32): flags of each set
};
OM_LAYOUT(struct kaanimdata2_s, 24, 4, 40, 8);

struct kaanimdata2hdr_s {
    int32_t version;            // 0: KAANIMDATA2_VERSION
    uint32_t base;              // 4: console address of the file image
    struct kaanimdata2_s *data; // 8
};
OM_LAYOUT(struct kaanimdata2hdr_s, 12, 4, 16, 8);

struct kaanimdata_s {
    float length;                      // 0: end time in frames
    char *node_names;                  // 4 (host 8)
    int32_t nchunks;                   // 8 (host 16)
    struct kaanimdatachunk_s **chunks; // 12 (host 24)
};
OM_LAYOUT(struct kaanimdata_s, 16, 4, 32, 8);

struct kaanimdatachunk_s {
    int32_t numnodes;                        // 0: number of curve sets
    int32_t numcurves;                       // 4: records in curves
    struct kaanimcurveset_s **animcurvesets; // 8: null for a node not animated here
    struct kaanimkey_s *keys;                // 12 (host 16): stream form only
    struct kaanimcurve_s *curves;            // 16 (host 24): stream form only
};
OM_LAYOUT(struct kaanimdatachunk_s, 20, 4, 32, 8);

struct kaanimdatahdr_s {
    int32_t version;           // 0: KAANIMDATA_VERSION
    uint32_t base;             // 4: a stored address A is at file offset A - base
    struct kaanimdata_s *data; // 8
};
OM_LAYOUT(struct kaanimdatahdr_s, 12, 4, 16, 8);

// Entry i is the number of set bits of i; built once by buildBitCountTable.
extern uint8_t BitCountTable[256];
extern int isBitCountTable;

void buildBitCountTable(void);

struct kaanimdata_s *KaAnimDataCreate(int nchunks);
struct kaanimdatachunk_s *KaAnimDataChunkCreate(int numnodes);
struct kaanimcurveset_s *KaAnimCurveSetCreate(int ncurves);
struct kaanimcurve_s *KaAnimCurveCreate(int numkeys);
void KaAnimCurveDestroy(struct kaanimcurve_s *curve);
void KaAnimCurveSetDestroy(struct kaanimcurveset_s *set, int freecurves);
void KaAnimDataChunkDestroy(struct kaanimdatachunk_s *chunk);
void KaAnimDataDestroy(struct kaanimdata_s *anim);

uint32_t KaAnimDataCalcTime(const struct kaanimdata_s *anim, float t, struct kaanimtime_s *out);
uint32_t KaAnimData2CalcTime(const struct kaanimdata2_s *anim, float t, struct kaanimtime_s *out);

float KaAnimCurveCalcVal2(const struct kaanimcurve_s *curve, const struct kaanimtime_s *time);
float KaAnimCurve2CalcVal(const union kaanimcurve2_u *slot, const struct kaanimtime_s *time, int keytype);

// The engine stream forms, through engine file handles.
struct kaanimdata_s *KaAnimDataRead(int handle);
void KaAnimDataWrite(int handle, const struct kaanimdata_s *anim);
void KaAnimCurveWrite(int handle, const struct kaanimcurve_s *curve);
struct kaanimcurve_s *KaAnimCurveRead(int handle);
void KaAnimCurveSetWrite(int handle, const struct kaanimcurveset_s *set);
void KaAnimKeyWrite(int handle, const struct kaanimkey_s *key);
int KaAnimKeyRead(int handle, struct kaanimkey_s *key);

uint32_t KaAnimDataFindVersion(const char *path);
void KaAnimCurveScale(struct kaanimcurve_s *curve, float a, float b);
struct kaanimdata_s *KaAnimDataLoad(const char *path);
struct kaanimdata2_s *KaAnimData2LoadBuff(const char *path, void **cursor, void *end);
// Its body is the port's animation file loader (port/assets/om_ani).
struct kaanimdata_s *KaAnimDataLoadBuff(const char *path, void **cursor, void *end);

// Generated stubs: the console fixed up the loaded image's pointers in place.
int KaAnimDataFixPtrs(void);
int KaAnimData2FixPtrs(void);
// A placement matrix: rotation, scale and translation only.
void KaAnimCurveSetApplyToMatrix(const struct kaanimcurveset_s *set, const struct kaanimtime_s *time,
                                 struct kamtx_s *m);
