// Characters, their models and objects, masks and creatures.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "kamath/kamath.h"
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
    int16_t character;                        // 2372 (host 4744) the character id loaded into the slot
    uint8_t flag1;                            // 2374 (host 4746)
    uint8_t flag2;                            // 2375 (host 4747)
    struct KAPOINTOFINTEREST_s *pLOCATOR[16]; // 2376 (host 4752)
};
OM_LAYOUT(struct CharacterModel, 2440, 4, 4880, 8);

struct MoveInfo {
    int32_t raw[18]; // 0
};
OM_LAYOUT(struct MoveInfo, 72, 4, 72, 4);

// An animation packet: time fields, the current, previous and requested
// action (16-bit each), the blend state and the end flags.
typedef struct {
    float time;          // 0: frame of action
    float blendfromtime; // 4
    float blendtotime;   // 8
    int16_t action;      // 12: the action shown
    int16_t oldaction;   // 14: the action of the previous tick
    int16_t newaction;   // 16: the action requested
    int16_t blendfrom;   // 18
    int16_t blendto;     // 20
    int16_t blendframe;  // 22
    int16_t blendframes; // 24
    uint8_t blending;    // 26
    uint8_t end;         // 27: ANIMPACKET_END once a non-looping action reached its last frame
} AnimPacket;
OM_LAYOUT(AnimPacket, 28, 4, 28, 4);
enum { ANIMPACKET_END = 0x01 };

// A burst of feathers where a lost mask was: copies of the mask's matrix and
// shadow matrix, and how far its animation has played.
typedef struct {
    struct kamtx_s mtx;        // 0
    struct kamtx_s shadow_mtx; // 64
    float time;                // 128: animation frame
    float end;                 // 132: the frame at which the burst is over
    float shadow_y;            // 136: 2000000 no ground below
    uint8_t pad[4];            // 140
} MaskFeathersInfo;
OM_LAYOUT(MaskFeathersInfo, 144, 4, 144, 4);

// The protective mask that floats beside the player.
typedef struct {
    struct kamtx_s mtx;            // 0
    struct kamtx_s shadow_mtx;     // 64
    struct kavec_s pos;            // 128
    struct kavec_s target;         // 140: where it heads this tick
    struct Nearest_Light_s lights; // 152
    AnimPacket anim;               // 328 (host 344)
    float scale;                   // 356 (host 372)
    float shadow_y;                // 360 (host 376): 2000000 no ground below
    int16_t type;                  // 364 (host 380): the character of its model
    int16_t count;                 // 366 (host 382): 0 none, 1 or 2 masks, above 2 invincible for that many ticks
    uint16_t xrot;                 // 368 (host 384)
    uint16_t yaw;                  // 370 (host 386)
    uint16_t heading;              // 372 (host 388): the side of the player it hovers at
    uint16_t shadow_xrot;          // 374 (host 390)
    uint16_t shadow_zrot;          // 376 (host 392)
    uint16_t wobble[3];            // 378 (host 394)
    float look_time;               // 384 (host 400): seconds in the current look mode
    float look_period;             // 388 (host 404)
    uint8_t look;                  // 392 (host 408): MASK_LOOK_*
    uint8_t reflect;               // 393 (host 409): the ground below mirrors
    uint8_t state;                 // 394 (host 410): MASK_STATE_*
    uint8_t pad[5];                // 395 (host 411)
} MaskInfo;
OM_LAYOUT(MaskInfo, 400, 4, 416, 8);
enum { MASK_LOOK_AHEAD = 0, MASK_LOOK_CAMERA = 1, MASK_LOOK_PLAYER = 2 };
// Bit 0 ends the mask's spoken hint page.
enum { MASK_STATE_HINT_DONE = 0x01 };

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
// Removes an item's body from the level.
void KillItem(struct obj_s *body);
// Body hit tests: the first creature the attacker overlaps is hit, the first
// item the collider overlaps is picked up; 1 when one was found.
int HitCreatures(struct obj_s *attacker, int kind, int cause);
int HitItems(struct obj_s *collider);
// The tilts that turn the up axis onto a ground normal, into temp_xrot and
// temp_zrot.
void FindAnglesZX(struct kavec_s *normal);

// The level's character models and what the level load and the loading
// screens call of the creatures.
enum { CMODEL_SLOTS = 48, CHARACTER_IDS = 191 };
extern struct CharacterModel CModel[CMODEL_SLOTS];
extern int8_t CRemap[CHARACTER_IDS];
// The 3D-font letter of each character id, '?' for none.
extern char CLetter[CHARACTER_IDS];
void LoadCharacterModels(void);
void AddCreature(int id, int slot, int ai);
void ResetAnimPacket(AnimPacket *packet, int action);
void UpdateAnimPacket(struct CharacterModel *model, AnimPacket *packet, float rate, float speed);
void EvalModelAnim(struct CharacterModel *model, AnimPacket *packet, struct kamtx_s *m, struct kamtx_s *joints, struct om_blend_s **weights, void *locators);
void ResetPlayer(int flag);

// The player's vibration record, and the small helpers of body shadows.
struct rumble_s;
int NewBuzz(struct rumble_s *rumble, int ticks);
void NewRumble(struct rumble_s *rumble, int power);
void ScaleFlatShadow(struct kavec_s *scale, float height, float ground, int flag);
// The character table; a row's shadow size is the float 48 bytes in.
extern struct CharacterData CData[CHARACTER_IDS];
// Seconds a character's animation lasts from mark from up to mark to (a mark
// below 1 is its start or its end); 1 without a model or such an animation.
float ModelAnimDuration(int character, int action, float from, float to);
