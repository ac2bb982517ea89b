// Characters, their models and objects, masks and creatures.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "game/ai.h"
#include "game/lights.h"

struct animlist {
    char *file;       // 0
    uint8_t raw4[12]; // 4 (host 8)
    int64_t raw16;    // 16 (host 24)
};
OM_LAYOUT(struct animlist, 24, 8, 32, 8);

struct CharacterData {
    char *path;            // 0
    char *file;            // 4 (host 8)
    char *name;            // 8 (host 16)
    struct animlist *anim; // 12 (host 24)
    uint8_t raw16[36];     // 16 (host 32)
};
OM_LAYOUT(struct CharacterData, 52, 4, 72, 8);

struct CharacterModel {
    struct KAHGOBJ_s *obj;                    // 0
    struct kaanimdata_s *anmdata[118];        // 4 (host 8)
    struct animlist *animlist[118];           // 476 (host 952)
    struct kaanimdata_s *fanmdata[118];       // 948 (host 1896)
    struct animlist *fanimlist[118];          // 1420 (host 2840)
    struct shadentry_s *shaddata[118];        // 1892 (host 3784)
    struct shaddata_s *shadhdr;               // 2364 (host 4728)
    struct shadentry_s *shaddatarest;         // 2368 (host 4736)
    uint8_t raw2372[4];                       // 2372 (host 4744)
    struct KAPOINTOFINTEREST_s *pLOCATOR[16]; // 2376 (host 4752)
};
OM_LAYOUT(struct CharacterModel, 2440, 4, 4880, 8);

struct MoveInfo {
    int32_t raw[18]; // 0
};
OM_LAYOUT(struct MoveInfo, 72, 4, 72, 4);

typedef struct {
    int32_t raw[36]; // 0
} MaskFeathersInfo;
OM_LAYOUT(MaskFeathersInfo, 144, 4, 144, 4);

typedef struct {
    uint8_t raw0[152];             // 0
    struct Nearest_Light_s lights; // 152
    uint8_t raw328[72];            // 328 (host 344)
} MaskInfo;
OM_LAYOUT(MaskInfo, 400, 4, 416, 8);

struct obj_s {
    void *parent;                 // 0
    struct CharacterModel *model; // 4 (host 8)
    MaskInfo *mask;               // 8 (host 16)
    void *contact;                // 12 (host 24)
    struct kamtx_s *pLOCATOR;     // 16 (host 32)
    uint8_t raw20[372];           // 20 (host 40)
};
OM_LAYOUT(struct obj_s, 392, 4, 416, 8);

struct MYDRAW {
    uint8_t raw0[28];                     // 0
    struct CharacterModel *Model;         // 28 (host 32)
    uint8_t raw32[8];                     // 32 (host 40)
    struct KAJOINTANIM_s *JointList;      // 40 (host 48)
    struct kavec_s *Position;             // 44 (host 56)
    struct Nearest_Light_s Nearest_Light; // 48 (host 64)
};
OM_LAYOUT(struct MYDRAW, 224, 4, 256, 8);

struct creature_s {
    uint8_t raw0[4];               // 0
    struct obj_s obj;              // 4 (host 8)
    struct AI_s ai;                // 396 (host 424)
    struct NEWBUGGY *Buggy;        // 548 (host 600)
    struct creatcmd_s *cmdtable;   // 552 (host 608)
    struct creatcmd_s *cmdcurr;    // 556 (host 616)
    struct MoveInfo *minfo;        // 560 (host 624)
    uint8_t raw564[2496];          // 564 (host 632)
    struct Nearest_Light_s lights; // 3060 (host 3128)
    uint8_t raw3236[64];           // 3236 (host 3320)
};
OM_LAYOUT(struct creature_s, 3300, 4, 3384, 8);

struct tubinfo_s {
    struct creature_s *c; // 0
    uint8_t raw4[28];     // 4 (host 8)
};
OM_LAYOUT(struct tubinfo_s, 32, 4, 40, 8);

// Called by the game's main loop.
void ManageCreatures(void);
void ProcessCreatures(void);
void DrawCreatures(struct creature_s *list, int count, int last, int b);
void CloseCreatures(void);
void KillPlayer(struct obj_s *body, int type);
