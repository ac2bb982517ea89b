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
    int32_t raw[6]; // 0
};
OM_LAYOUT(struct KAGCUTBBOX_s, 24, 4, 24, 4);

struct KAGCUTCAM_s {
    int32_t raw[20]; // 0
};
OM_LAYOUT(struct KAGCUTCAM_s, 80, 4, 80, 4);

struct KAGCUTCAMSYS_s {
    uint32_t numcams;                 // 0
    struct KAGCUTCAM_s *cutcams;      // 4 (host 8)
    struct kaanimdata2_s *camanim;    // 8 (host 16)
    struct KASTATEANIM_s *camchanges; // 12 (host 24)
    uint8_t raw16[12];                // 16 (host 32)
};
OM_LAYOUT(struct KAGCUTCAMSYS_s, 28, 4, 48, 8);

struct KAGCUTCAMTGT_s {
    struct kavec_s *object; // 0
    uint8_t raw4[12];       // 4 (host 8)
};
OM_LAYOUT(struct KAGCUTCAMTGT_s, 16, 4, 24, 8);

struct KAGCUTCHAR_s {
    uint8_t raw0[64];                 // 0
    char *name;                       // 64
    struct kaanimdata2_s *char_anim;  // 68 (host 72)
    struct kaanimdata2_s *joint_anim; // 72 (host 80)
    struct kaanimdata2_s *face_anim;  // 76 (host 88)
    void *character;                  // 80 (host 96): raw
    struct KAGCUTLOCATOR_s *locators; // 84 (host 104): raw
    uint8_t raw88[12];                // 88 (host 112)
};
OM_LAYOUT(struct KAGCUTCHAR_s, 100, 4, 128, 8);

struct KAGCUTCHARSYS_s {
    struct KAGCUTCHAR_s *chars; // 0
    uint16_t numchars;          // 4 (host 8)
};
OM_LAYOUT(struct KAGCUTCHARSYS_s, 8, 4, 16, 8);

struct KAGCUTLOCATOR_s {
    uint8_t raw0[80];           // 0
    struct kaanimdata2_s *anim; // 80
    uint8_t raw84[16];          // 84 (host 88)
};
OM_LAYOUT(struct KAGCUTLOCATOR_s, 100, 4, 104, 8);

struct KAGCUTLOCATORSYS_s {
    struct KAGCUTLOCATOR_s *locators;  // 0
    struct KAGCUTLOCATORTYPE_s *types; // 4 (host 8)
    uint8_t numlocators;               // 8 (host 16)
    uint8_t numtypes;                  // 9 (host 17)
};
OM_LAYOUT(struct KAGCUTLOCATORSYS_s, 12, 4, 24, 8);

struct KAGCUTLOCATORTYPE_s {
    char *name;      // 0
    uint8_t raw4[1]; // 4 (host 8)
    int16_t raw6;    // 6 (host 10)
    uint8_t raw8[1]; // 8 (host 12)
};
OM_LAYOUT(struct KAGCUTLOCATORTYPE_s, 12, 4, 16, 8);

struct KAGCUTLOCFNDATA_s {
    char *name;         // 0
    void (*func)(void); // 4 (host 8)
};
OM_LAYOUT(struct KAGCUTLOCFNDATA_s, 8, 4, 16, 8);

struct KAGCUTRIGID_s {
    uint8_t raw0[64];                    // 0
    char *name;                          // 64
    struct kahspecial_s special;         // 68 (host 72): raw
    struct kaanimdata2_s *anim;          // 76 (host 88)
    struct KASTATEANIM_s *visibiltyanim; // 80 (host 96)
    struct KAGCUTLOCATOR_s *locators;    // 84 (host 104): raw
    uint8_t raw88[4];                    // 88 (host 112)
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
    uint8_t raw0[4];                       // 0
    char *triggername;                     // 4 (host 8)
    struct KASTATEANIM_s *enableflag1anim; // 8 (host 16)
};
OM_LAYOUT(struct KAGCUTTRIGGER_s, 12, 4, 24, 8);

struct KAGCUTTRIGGERSYS_s {
    int32_t numtriggers;              // 0
    struct KAGCUTTRIGGER_s *triggers; // 4 (host 8)
};
OM_LAYOUT(struct KAGCUTTRIGGERSYS_s, 8, 4, 16, 8);

struct KASTATEANIM_s {
    int32_t count;   // 0
    float *times;    // 4 (host 8)
    uint8_t *values; // 8 (host 16)
};
OM_LAYOUT(struct KASTATEANIM_s, 12, 4, 24, 8);

struct instKAGCUTCAM_s {
    uint8_t raw[4]; // 0
};
OM_LAYOUT(struct instKAGCUTCAM_s, 4, 1, 4, 1);

struct instKAGCUTCAMSYS_s {
    struct KAGCUTCAMTGT_s *targets; // 0
    struct instKAGCUTCAM_s *cams;   // 4 (host 8)
    uint8_t raw8[5];                // 8 (host 16)
};
OM_LAYOUT(struct instKAGCUTCAMSYS_s, 16, 4, 24, 8);

struct instKAGCUTCHAR_s {
    void *data;       // 0
    uint8_t raw4[20]; // 4 (host 8)
};
OM_LAYOUT(struct instKAGCUTCHAR_s, 24, 4, 32, 8);

struct instKAGCUTCHARSYS_s {
    struct instKAGCUTCHAR_s *chars; // 0
};
OM_LAYOUT(struct instKAGCUTCHARSYS_s, 4, 4, 8, 8);

struct instKAGCUTLOCATOR_s {
    int32_t raw[2]; // 0
};
OM_LAYOUT(struct instKAGCUTLOCATOR_s, 8, 4, 8, 4);

struct instKAGCUTLOCATORSYS_s {
    struct instKAGCUTLOCATOR_s *locators; // 0
};
OM_LAYOUT(struct instKAGCUTLOCATORSYS_s, 4, 4, 8, 8);

struct instKAGCUTRIGID_s {
    struct kahspecial_s obj; // 0
    uint8_t raw8[4];         // 8 (host 16)
};
OM_LAYOUT(struct instKAGCUTRIGID_s, 12, 4, 24, 8);

struct instKAGCUTRIGIDSYS_s {
    struct instKAGCUTRIGID_s *rigids; // 0
};
OM_LAYOUT(struct instKAGCUTRIGIDSYS_s, 4, 4, 8, 8);

struct instKAGCUTSCENE_s {
    struct instKAGCUTSCENE_s *next;            // 0
    struct instKAGCUTSCENE_s *prev;            // 4 (host 8)
    uint8_t raw8[80];                          // 8 (host 16)
    struct KAGCUTSCENE_s *def;                 // 88 (host 96)
    uint8_t raw92[28];                         // 92 (host 104)
    struct instKAGCUTCAMSYS_s *camsys;         // 120 (host 136)
    struct instKAGCUTRIGIDSYS_s *rigidsys;     // 124 (host 144)
    struct instKAGCUTCHARSYS_s *charsys;       // 128 (host 152)
    struct instKAGCUTLOCATORSYS_s *locatorsys; // 132 (host 160)
    struct instKAGCUTTRIGGERSYS_s *triggersys; // 136 (host 168)
    struct instKAGCUTSCENE_s *chain;           // 140 (host 176)
    void (*endcallback)(void);                 // 144 (host 184)
};
OM_LAYOUT(struct instKAGCUTSCENE_s, 148, 4, 192, 8);

struct instKAGCUTTRIGGER_s {
    uint8_t raw[4]; // 0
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
