// Cutscene definitions and their playing instances.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
//
// A cutscene file is a console memory image of the definitions, linked by
// 32-bit console addresses. Once loaded, the addresses the loader follows are
// host pointers (into the image for cameras, floats, masks, keys, names and
// the bounds; to side-heap records for the rest); the fields marked raw keep
// the stored value, which the level world's fix-up binds by name.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "ka3d/kagscn.h"

enum { KAGCUTSCENE_VERSION = 1 };

struct KAGCUTBBOX_s {
    kavec_s min; // 0
    kavec_s max; // 12
};
OM_LAYOUT(struct KAGCUTBBOX_s, 24, 4, 24, 4);

// Bits of KAGCUTCAM_s.flags.
enum { KAGCUTCAM_ANIMATED = 0x01 };

struct KAGCUTCAM_s {
    kamtx_s mtx;       // 0: the camera when it is not animated
    uint8_t flags;     // 64: KAGCUTCAM_*
    uint8_t curveset;  // 65: the curve set of camanim that moves it
    uint8_t raw66[14]; // 66
};
OM_LAYOUT(struct KAGCUTCAM_s, 80, 4, 80, 4);

enum { KAGCUT_TARGET_SLOTS = 10 };

struct KAGCUTCAMSYS_s {
    uint32_t numcams;                        // 0
    struct KAGCUTCAM_s *cutcams;             // 4 (host 8)
    struct kaanimdata2_s *camanim;           // 8 (host 16)
    struct KASTATEANIM_s *camchanges;        // 12 (host 24): values are camera indexes
    uint8_t initialcam;                      // 16 (host 32)
    uint8_t slotcams[KAGCUT_TARGET_SLOTS];   // 17 (host 33): the camera of each target slot
    uint8_t raw27;                           // 27 (host 43)
};
OM_LAYOUT(struct KAGCUTCAMSYS_s, 28, 4, 48, 8);

// A point a camera turns to look at from a start time on, over a blend of
// |duration| (a negative duration blends back away from it).
struct KAGCUTCAMTGT_s {
    struct kavec_s *object; // 0
    float start;            // 4 (host 8)
    float duration;         // 8 (host 12)
    int8_t slot;            // 12 (host 16)
    uint8_t raw13[3];       // 13 (host 17)
};
OM_LAYOUT(struct KAGCUTCAMTGT_s, 16, 4, 24, 8);

// Bits of KAGCUTCHAR_s.flags.
enum {
    KAGCUTCHAR_VISIBLE = 0x01, // shown when no curve says otherwise
    KAGCUTCHAR_MADE = 0x02,    // its data is made by the game's create-data callback
};

struct KAGCUTCHAR_s {
    kamtx_s mtx;                      // 0
    char *name;                       // 64
    struct kaanimdata2_s *char_anim;  // 68 (host 72)
    struct kaanimdata2_s *joint_anim; // 72 (host 80)
    struct kaanimdata2_s *face_anim;  // 76 (host 88)
    void *character;                  // 80 (host 96): raw; the model, bound by the game
    struct KAGCUTLOCATOR_s *locators; // 84 (host 104): raw index, then the first of its locators
    float extravalue;                 // 88 (host 112)
    uint8_t flags;                    // 92 (host 116): KAGCUTCHAR_*
    uint8_t extrabyte;                // 93 (host 117)
    uint8_t numlocators;              // 94 (host 118)
    uint8_t raw95;                    // 95 (host 119)
    uint8_t firstlocator;             // 96 (host 120): 255 none
    uint8_t extrabyte2;               // 97 (host 121)
    uint16_t raw98;                   // 98 (host 122)
};
OM_LAYOUT(struct KAGCUTCHAR_s, 100, 4, 128, 8);

struct KAGCUTCHARSYS_s {
    struct KAGCUTCHAR_s *chars; // 0
    uint16_t numchars;          // 4 (host 8)
};
OM_LAYOUT(struct KAGCUTCHARSYS_s, 8, 4, 16, 8);

// Bits of KAGCUTLOCATOR_s.flags.
enum {
    KAGCUTLOC_RIGID = 0x01,  // run by the rigid object that owns it
    KAGCUTLOC_CHAR = 0x02,   // run by the character that owns it
    KAGCUTLOC_OFFSET = 0x04, // pre-translated by its offset
    KAGCUTLOC_ON = 0x08,     // switched on when it has no animation
    KAGCUTLOC_FINITE = 0x10, // emits finite shots
};

struct KAGCUTLOCATOR_s {
    kamtx_s mtx;                // 0
    kavec_s offset;             // 64
    float rate;                 // 76: emission per update without an animation
    struct kaanimdata2_s *anim; // 80
    int32_t kind;               // 84 (host 88): direction kind 0 to 8
    uint8_t flags;              // 88 (host 92): KAGCUTLOC_*
    uint8_t type;               // 89 (host 93): index into the system's types
    uint8_t joint;              // 90 (host 94): the owning character's joint, 255 the character
    uint8_t raw91;              // 91 (host 95)
    int32_t raw92[2];           // 92 (host 96)
};
OM_LAYOUT(struct KAGCUTLOCATOR_s, 100, 4, 104, 8);

struct KAGCUTLOCATORSYS_s {
    struct KAGCUTLOCATOR_s *locators;  // 0
    struct KAGCUTLOCATORTYPE_s *types; // 4 (host 8)
    uint8_t numlocators;               // 8 (host 16)
    uint8_t numtypes;                  // 9 (host 17)
};
OM_LAYOUT(struct KAGCUTLOCATORSYS_s, 12, 4, 24, 8);

// Bits of KAGCUTLOCATORTYPE_s.flags.
enum {
    KAGCUTLOCTYPE_DEBRIS = 0x01,   // index is a particle effect type
    KAGCUTLOCTYPE_FUNCTION = 0x02, // index is a row of the locator functions
};

struct KAGCUTLOCATORTYPE_s {
    char *name;     // 0
    uint8_t flags;  // 4 (host 8): KAGCUTLOCTYPE_*
    int16_t index;  // 6 (host 10): -1 unresolved
    uint8_t raw8;   // 8 (host 12)
};
OM_LAYOUT(struct KAGCUTLOCATORTYPE_s, 12, 4, 16, 8);

struct instKAGCUTSCENE_s;
struct instKAGCUTLOCATORSYS_s;
struct instKAGCUTLOCATOR_s;

// A named function a locator calls: (instance, locator system, the
// locator's state, the locator, time, parent matrix or null).
typedef void (*KaGCutLocatorFn)(struct instKAGCUTSCENE_s *inst, struct instKAGCUTLOCATORSYS_s *locsys,
                                struct instKAGCUTLOCATOR_s *state, struct KAGCUTLOCATOR_s *locator, float time,
                                const kamtx_s *parent);

struct KAGCUTLOCFNDATA_s {
    const char *name;     // 0: null ends the table
    KaGCutLocatorFn func; // 4 (host 8)
};
OM_LAYOUT(struct KAGCUTLOCFNDATA_s, 8, 4, 16, 8);

// Bits of KAGCUTRIGID_s.flags.
enum {
    KAGCUTRIGID_VISIBLE = 0x01,   // shown at the start
    KAGCUTRIGID_COLLISION = 0x02, // moved for collision only, never drawn
    KAGCUTRIGID_BOUND = 0x04,     // its scene special was found
};

struct KAGCUTRIGID_s {
    kamtx_s mtx;                         // 0
    char *name;                          // 64
    struct kahspecial_s special;         // 68 (host 72): raw, bound by name
    struct kaanimdata2_s *anim;          // 76 (host 88)
    struct KASTATEANIM_s *visibiltyanim; // 80 (host 96): 0 hidden, else shown
    struct KAGCUTLOCATOR_s *locators;    // 84 (host 104): raw index, then the first of its locators
    uint8_t flags;                       // 88 (host 112): KAGCUTRIGID_*
    uint8_t numlocators;                 // 89 (host 113)
    uint8_t firstlocator;                // 90 (host 114): 255 none
    uint8_t raw91;                       // 91 (host 115)
};
OM_LAYOUT(struct KAGCUTRIGID_s, 92, 4, 120, 8);

struct KAGCUTRIGIDSYS_s {
    struct KAGCUTRIGID_s *rigids; // 0
    uint16_t numrigids;           // 4 (host 8)
};
OM_LAYOUT(struct KAGCUTRIGIDSYS_s, 8, 4, 16, 8);

struct KAGCUTSCENE_s {
    int32_t version;                       // 0: KAGCUTSCENE_VERSION
    uint32_t base;                         // 4: a stored address A is at file offset A - base
    float length;                          // 8: end time in frames
    char *names;                           // 12 (host 16)
    struct KAGCUTCAMSYS_s *camdef;         // 16 (host 24)
    struct KAGCUTRIGIDSYS_s *rigiddef;     // 20 (host 32)
    struct KAGCUTCHARSYS_s *chardef;       // 24 (host 40)
    struct KAGCUTLOCATORSYS_s *locatordef; // 28 (host 48)
    struct KAGCUTBBOX_s *bounds;           // 32 (host 56)
    struct KAGCUTTRIGGERSYS_s *triggerdef; // 36 (host 64)
};
OM_LAYOUT(struct KAGCUTSCENE_s, 40, 4, 72, 8);

struct KAGCUTTRIGGER_s {
    int16_t index;                         // 0: the scene trigger, bound by name
    int16_t raw2;                          // 2
    char *triggername;                     // 4 (host 8)
    struct KASTATEANIM_s *enableflag1anim; // 8 (host 16)
};
OM_LAYOUT(struct KAGCUTTRIGGER_s, 12, 4, 24, 8);

struct KAGCUTTRIGGERSYS_s {
    int32_t numtriggers;              // 0
    struct KAGCUTTRIGGER_s *triggers; // 4 (host 8)
};
OM_LAYOUT(struct KAGCUTTRIGGERSYS_s, 8, 4, 16, 8);

// A step function of time: values[k] holds from times[k] on.
struct KASTATEANIM_s {
    int32_t count;   // 0
    float *times;    // 4 (host 8): rising
    uint8_t *values; // 8 (host 16)
};
OM_LAYOUT(struct KASTATEANIM_s, 12, 4, 24, 8);

// Bits of instKAGCUTCAM_s.flags.
enum { INSTKAGCUTCAM_LOOKAT = 0x02 };

struct instKAGCUTCAM_s {
    uint8_t flags;   // 0: INSTKAGCUTCAM_*
    uint8_t target;  // 1: the target it looks at
    uint8_t raw2[2]; // 2
};
OM_LAYOUT(struct instKAGCUTCAM_s, 4, 1, 4, 1);

struct instKAGCUTCAMSYS_s {
    struct KAGCUTCAMTGT_s *targets; // 0: null unless made
    struct instKAGCUTCAM_s *cams;   // 4 (host 8)
    uint8_t key;                    // 8 (host 16): camera changes passed
    int8_t current;                 // 9 (host 17): the live camera, negative none
    uint8_t nexttarget;             // 10 (host 18)
    uint8_t maxtargets;             // 11 (host 19)
    uint8_t numtargets;             // 12 (host 20)
};
OM_LAYOUT(struct instKAGCUTCAMSYS_s, 16, 4, 24, 8);

struct instKAGCUTCHAR_s {
    void *data;       // 0: the model slot
    uint8_t raw4[20]; // 4 (host 8): raw4[17] and raw4[18] start as 255
};
OM_LAYOUT(struct instKAGCUTCHAR_s, 24, 4, 32, 8);

struct instKAGCUTCHARSYS_s {
    struct instKAGCUTCHAR_s *chars; // 0
};
OM_LAYOUT(struct instKAGCUTCHARSYS_s, 4, 4, 8, 8);

struct instKAGCUTLOCATOR_s {
    float accum;  // 0: emissions owed, in (-1, 0] after an emission
    int32_t word; // 4: the locator function's own
};
OM_LAYOUT(struct instKAGCUTLOCATOR_s, 8, 4, 8, 4);

struct instKAGCUTLOCATORSYS_s {
    struct instKAGCUTLOCATOR_s *locators; // 0
};
OM_LAYOUT(struct instKAGCUTLOCATORSYS_s, 4, 4, 8, 8);

struct instKAGCUTRIGID_s {
    struct kahspecial_s obj; // 0
    uint8_t key;             // 8 (host 16): visibility changes passed
    uint8_t raw9[3];         // 9 (host 17)
};
OM_LAYOUT(struct instKAGCUTRIGID_s, 12, 4, 24, 8);

struct instKAGCUTRIGIDSYS_s {
    struct instKAGCUTRIGID_s *rigids; // 0
};
OM_LAYOUT(struct instKAGCUTRIGIDSYS_s, 4, 4, 8, 8);

// Bits of instKAGCUTSCENE_s.flags.
enum {
    INSTKAGCUT_STEPPED = 0x001,   // the first update after the start is done
    INSTKAGCUT_PLAYING = 0x002,
    INSTKAGCUT_LOOP = 0x004,
    INSTKAGCUT_AUTOSTART = 0x008,
    INSTKAGCUT_PLACED = 0x010,    // mtx places it
    INSTKAGCUT_CULLVIEW = 0x020,  // culled by the view against its bounds
    INSTKAGCUT_CULLDIST = 0x040,  // culled beyond the square root of radius2
    INSTKAGCUT_VISIBLE = 0x080,   // this frame's culling let it through
    INSTKAGCUT_DISABLED = 0x100,
    INSTKAGCUT_UPDATED = 0x200,   // updated this frame
};

typedef void (*KaGCutSceneEndFn)(struct instKAGCUTSCENE_s *inst);

struct instKAGCUTSCENE_s {
    struct instKAGCUTSCENE_s *next;            // 0
    struct instKAGCUTSCENE_s *prev;            // 4 (host 8)
    char name[16];                             // 8 (host 16)
    kamtx_s mtx;                               // 24 (host 32): the placement
    struct KAGCUTSCENE_s *def;                 // 88 (host 96)
    kavec_s centre;                            // 92 (host 104)
    float radius2;                             // 104 (host 116)
    uint32_t flags;                            // 108 (host 120): INSTKAGCUT_*
    float time;                                // 112 (host 124): in 1/30 s, from 1.0
    float rate;                                // 116 (host 128)
    struct instKAGCUTCAMSYS_s *camsys;         // 120 (host 136)
    struct instKAGCUTRIGIDSYS_s *rigidsys;     // 124 (host 144)
    struct instKAGCUTCHARSYS_s *charsys;       // 128 (host 152)
    struct instKAGCUTLOCATORSYS_s *locatorsys; // 132 (host 160)
    struct instKAGCUTTRIGGERSYS_s *triggersys; // 136 (host 168)
    struct instKAGCUTSCENE_s *chain;           // 140 (host 176)
    KaGCutSceneEndFn endcallback;              // 144 (host 184)
};
OM_LAYOUT(struct instKAGCUTSCENE_s, 148, 4, 192, 8);

struct instKAGCUTTRIGGER_s {
    uint8_t key;     // 0: changes passed
    uint8_t raw1[3]; // 1
};
OM_LAYOUT(struct instKAGCUTTRIGGER_s, 4, 1, 4, 1);

struct instKAGCUTTRIGGERSYS_s {
    struct instKATRIGGERSYS_s *list;      // 0
    struct instKAGCUTTRIGGER_s *triggers; // 4 (host 8)
};
OM_LAYOUT(struct instKAGCUTTRIGGERSYS_s, 8, 4, 16, 8);

// Loads a cutscene file at the load-buffer cursor (rounded up to 16 bytes)
// and moves the cursor past it; the records live until a later load claims
// the same bytes.
struct KAGCUTSCENE_s *KaGCutSceneLoad(const char *path, void **cursor, void *end);

// ---- playing cutscenes -------------------------------------------------------
//
// Instances are carved from the caller's load buffer (each record at a
// 16-byte boundary, sized as on the console, with its host record as the
// buffer range's twin) and live until the buffer is dropped. Time runs in
// frames of 1/30 s from 1.0.

struct instKATRIGGERSYS_s;

// The game's callbacks; null skips the step.
typedef void (*KaGCutCharRenderFn)(struct instKAGCUTSCENE_s *inst, struct KAGCUTSCENE_s *def,
                                   struct instKAGCUTCHAR_s *slot, struct KAGCUTCHAR_s *chardef, float time);
typedef void (*KaGCutCharReleaseFn)(struct instKAGCUTCHAR_s *slot);
typedef void (*KaGCutFindCharsFn)(struct KAGCUTSCENE_s *def);
typedef void (*KaGCutCharCreateDataFn)(struct KAGCUTCHAR_s *chardef, struct instKAGCUTCHAR_s *slot, void **cursor);
typedef void (*KaGCutRigidCheckFn)(struct KAGCUTRIGID_s *rigid, const kamtx_s *mtx);

extern struct instKAGCUTSCENE_s *active_cutscene_instances;
extern struct KAGCUTLOCFNDATA_s *locatorfns;
extern KaGCutCharRenderFn KaCutSceneCharacterRender;
extern KaGCutCharReleaseFn KaCutSceneCharacterRelease;
extern KaGCutFindCharsFn KaCutSceneFindCharacters;
extern KaGCutCharCreateDataFn KaCutSceneCharacterCreateData;
extern KaGCutRigidCheckFn KaCutSceneRigidCollisionCheck;
extern int32_t do_cameras, do_rigids, do_chars, do_locator, do_debug_rndr;
// The camera the camera system made this frame, and that it made one.
extern kamtx_s cutscenecammtx;
extern int32_t set_cutscenecammtx;

void KaGCutSceneSysInit(struct KAGCUTLOCFNDATA_s *locfns);
void KaSetCutSceneCharacterRenderFn(KaGCutCharRenderFn fn);
void KaSetCutSceneFindCharactersFn(KaGCutFindCharsFn fn);

// Binds a loaded definition to its scene's specials, the game's characters,
// the effect types and locator functions, and a scene trigger system.
void KaGCutSceneFixUp(struct KAGCUTSCENE_s *def, struct kagscn_s *scene, struct instKATRIGGERSYS_s *triggers);
// The console body, which the port's wrapper of the plain name calls (the
// title scene binds its own mark after it).
void KaGCutSceneFixUp__retail(struct KAGCUTSCENE_s *def, struct kagscn_s *scene,
                              struct instKATRIGGERSYS_s *triggers);

struct instKAGCUTSCENE_s *instKaGCutSceneCreate(struct KAGCUTSCENE_s *def, struct kagscn_s *scene,
                                                struct instKATRIGGERSYS_s *triggers, const char *name,
                                                void **cursor);
void instKaGCutSceneStart(struct instKAGCUTSCENE_s *inst);
void instKaGCutSceneEnd(struct instKAGCUTSCENE_s *inst);
void instKaGCutSceneDestroy(struct instKAGCUTSCENE_s *inst);
void instKaGCutSceneSetEndCallback(struct instKAGCUTSCENE_s *inst, KaGCutSceneEndFn fn);
void KaGCutSceneSysUpdate(int paused);
void KaGCutSceneSysRender(void);

// One step of a state animation: 1 when the key moved (value then set).
int StateAnimEvaluate(const struct KASTATEANIM_s *anim, float time, uint8_t *key, uint8_t *value);

// The character's placement at a time: 0 when it is hidden (mtx unset).
int KaGCutCharAnimProcess(struct KAGCUTCHAR_s *chardef, float time, kamtx_s *mtx, int *visible, uint8_t *extrabyte,
                          float *extravalue, float *extravalue2);
// Runs one locator with the parent matrix (null none).
void instKaGCutLocatorUpdate(struct instKAGCUTSCENE_s *inst, struct instKAGCUTLOCATORSYS_s *locsys,
                             struct instKAGCUTLOCATOR_s *state, struct KAGCUTLOCATOR_s *locator, float time,
                             const kamtx_s *parent);
// A locator's on/off switch at a time and its rate (param).
int KaGCutLocatorIsVisble(const struct KAGCUTLOCATOR_s *locator, float time, float *param);
