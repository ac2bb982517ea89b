// Characters, their models and objects, masks and creatures.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/data/om_xrec.h"
#include "kamath/kamath.h"
#include "game/ai.h"
#include "game/lights.h"

// One animation of a character's list; a row without a name, or with an
// action of ANIM_ACTIONS or more, ends the list.
struct animlist {
    char *name;      // 0: the file stem relative to the model folder
    int16_t action;  // 4 (host 8): the action slot the file fills
    uint8_t blendin; // 6 (host 10): frames to blend into the action (0 or 1: none)
    uint8_t blendout;// 7 (host 11): frames to blend out of it
    float speed;     // 8 (host 12): playback speed factor
    uint16_t flags;  // 12 (host 16): ANIM_*
    int16_t spare;   // 14 (host 18): -1
    uint64_t levels; // 16 (host 24): bit n, loaded on level n
};
OM_LAYOUT(struct animlist, 24, 8, 32, 8);
enum {
    ANIM_LOOP = 0x01,     // loops
    ANIM_SKELETON = 0x02, // loads the skeleton animation (".ani")
    ANIM_SHAPES = 0x04,   // loads the blend-shape animation (".bsa")
    ANIM_IDLE = 0x08,     // may be chosen as a random idle
    ANIM_DISTANCE = 0x10, // advances with the distance moved
    ANIM_ACTIONS = 118,
};

// A row of the character table.
struct CharacterData {
    char *path;            // 0: the model's folder under "chars\"
    char *file;            // 4 (host 8): the stem of the model and shadow files
    char *name;            // 8 (host 16): the display name, upper case
    struct animlist *anim; // 12 (host 24): the animation list, null without a model
    float radius;          // 16 (host 32): the body radius
    struct kavec_s min;    // 20 (host 36): the body box minimum (its y the relative bottom)
    struct kavec_s max;    // 32 (host 48): the body box maximum (its y the relative top)
    float scale;           // 44 (host 60): the model scale
    float shadow;          // 48 (host 64): the shadow size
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

// The movement constants of one character type: speeds in world units per
// tick, then lengths in ticks.
struct MoveInfo {
    float movespeed;        // 0: below it a character counts as standing
    float tiptoespeed;      // 4
    float walkspeed;        // 8
    float runspeed;         // 12
    float sprintspeed;      // 16
    float slidespeed;       // 20
    float crawlspeed;       // 24
    float hangspeed;        // 28
    float wadespeed;        // 32
    float jumpheight;       // 36
    float hangdrop;         // 40
    int16_t jumpticks;      // 44
    int16_t bounceticks;    // 46
    int16_t riseticks;      // 48
    int16_t highjumpticks;  // 50
    int16_t puffticks;      // 52: low byte used
    int16_t spinticks;      // 54
    int16_t spinslow;       // 56
    int16_t chainspinticks; // 58
    int16_t chainwaitticks; // 60
    int16_t slamlandticks;  // 62
    int16_t slideticks;     // 64
    int16_t crouchticks;    // 66
    int16_t dustticks;      // 68: low byte used
    int16_t spare;          // 70: -1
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
    uint8_t end;         // 27: ANIMPACKET_END once a non-looping action reached its last frame,
                         // ANIMPACKET_WRAP once a looping one wrapped this tick
} AnimPacket;
OM_LAYOUT(AnimPacket, 28, 4, 28, 4);
enum { ANIMPACKET_END = 0x01, ANIMPACKET_WRAP = 0x02 };

// The body's rail position; the camera header needs the animation packet
// above for its vehicle zones, so it is included only from here on.
#include "game/camera.h"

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

// The controller vibration the player carries.
struct rumble_s {
    uint8_t buzz;     // 0: ticks the small motor runs
    uint8_t power;    // 1: strength 0 to 255 of the large motor when the rumble began
    uint8_t frames;   // 2: ticks of rumble left
    uint8_t duration; // 3: ticks the rumble lasts in all
};
OM_LAYOUT(struct rumble_s, 4, 1, 4, 1);

struct obj_s {
    void *parent;                 // 0
    struct CharacterModel *model; // 4 (host 8)
    MaskInfo *mask;               // 8 (host 16)
    void *contact;                // 12 (host 24)
    struct kamtx_s *pLOCATOR;     // 16 (host 32)
    AnimPacket anim;              // 20 (host 40)
    int16_t character;            // 48 (host 68): the row of CData
    int16_t vehicle;              // 50 (host 70): the character of the vehicle ridden, -1 none (player)
    uint32_t flags;               // 52 (host 72): class and shape bits
    int32_t ticks;                // 56 (host 76)
    int32_t drawn;                // 60 (host 80): the model was drawn last frame: its locators are current
    int32_t vehicleticks;         // 64 (host 84)
    RailPosition RPos;            // 68 (host 88): iRAIL 255 and iALONG -1: on no rail
    struct kavec_s pos;           // 104 (host 124): the centre of the base
    struct kavec_s mom;           // 116 (host 136): world units per tick
    struct kavec_s oldpos;        // 128 (host 148)
    struct kavec_s startpos;      // 140 (host 160)
    struct kavec_s shadnorm;      // 152 (host 172)
    struct kavec_s layernorm;     // 164 (host 184)
    struct kavec_s roofnorm;      // 176 (host 196)
    float shadow;                 // 188 (host 208): ground height below; 2000000 none
    float layershadow;            // 192 (host 212): 2000000 none
    float roofheight;             // 196 (host 216): 2000000 none
    float crateabove;             // 200 (host 220): up to the lowest open crate bottom above; 2000000 none
    float fmom;                   // 204 (host 224)
    float fmomabs;                // 208 (host 228)
    float smom;                   // 212 (host 232)
    float smomabs;                // 216 (host 236)
    float dist;                   // 220 (host 240)
    float xzdist;                 // 224 (host 244)
    float baseradius;             // 228 (host 248)
    struct kavec_s min;           // 232 (host 252)
    struct kavec_s max;           // 244 (host 264)
    float size;                   // 256 (host 276): 1.0 normally
    float scale;                  // 260 (host 280): size times the character scale
    float radius;                 // 264 (host 284): scale times baseradius
    float oldscale;               // 268 (host 288)
    float bot;                    // 272 (host 292): world height of the bottom
    float top;                    // 276 (host 296): world height of the top
    float objbot;                 // 280 (host 300): relative to pos, unscaled
    float objtop;                 // 284 (host 304): relative to pos, unscaled
    float oldbot;                 // 288 (host 308)
    float oldtop;                 // 292 (host 312)
    float dietime;                // 296 (host 316)
    float dieduration;            // 300 (host 320)
    float surfaceheight;          // 304 (host 324): 2000000 unless the ground keeps it
    float resttime;               // 308 (host 328)
    float stick;                  // 312 (host 332)
    float stickx;                 // 316 (host 336)
    float sticky;                 // 320 (host 340)
    uint8_t slot;                 // 324 (host 344): index in pObj
    uint8_t dead;                 // 325 (host 345): the death type, 0 alive
    uint16_t wantyrot;            // 326 (host 346)
    uint16_t attack;              // 328 (host 348)
    uint16_t vulnerable;          // 330 (host 350)
    int16_t dieanim;              // 332 (host 352): -1 none
    uint8_t oldground;            // 334 (host 354)
    uint8_t lock;                 // 335 (host 355)
    uint16_t xrot;                // 336 (host 356)
    uint8_t pad338[2];            // 338 (host 358): spare
    uint16_t zrot;                // 340 (host 360)
    uint16_t surface_xrot;        // 342 (host 362)
    uint16_t surface_zrot;        // 344 (host 364)
    uint16_t layer_xrot;          // 346 (host 366)
    uint16_t layer_zrot;          // 348 (host 368)
    uint16_t roof_xrot;           // 350 (host 370)
    uint16_t roof_zrot;           // 352 (host 372)
    int16_t aimxrot;              // 354 (host 374)
    int16_t aimyrot;              // 356 (host 376)
    int16_t dyrot;                // 358 (host 378)
    int16_t terrain;              // 360 (host 380)
    uint16_t yrot;                // 362 (host 382)
    int16_t targetyrot;           // 364 (host 384)
    uint8_t ground;               // 366 (host 386): 0 in the air
    uint8_t surface;              // 367 (host 387)
    uint8_t layer;                // 368 (host 388): 255 none
    uint8_t roof;                 // 369 (host 389): 255 none
    uint8_t hidden;               // 370 (host 390): switched off by its script: not drawn, not tested
    uint8_t underwater;           // 371 (host 391)
    uint8_t invincible;           // 372 (host 392)
    uint8_t gotshadow;            // 373 (host 393)
    uint8_t bounce;               // 374 (host 394)
    uint8_t contactkind;          // 375 (host 395)
    int8_t diemodel;              // 376 (host 396): a CModel slot, -1 none
    uint8_t diemodel2;            // 377 (host 397): 255 none
    uint8_t safetime;             // 378 (host 398): ticks of protection after a hit
    uint8_t cratepush;            // 379 (host 399)
    uint8_t deepwater;            // 380 (host 400)
    uint8_t shape;                // 381 (host 401)
    uint8_t pad382[2];            // 382 (host 402): spare
    uint32_t fxcolour;            // 384 (host 404)
    uint8_t landed;               // 388 (host 408)
    uint8_t railfacing;           // 389 (host 409)
    uint8_t hit;                  // 390 (host 410): an immune body was hit
    uint8_t hitside;              // 391 (host 411)
};
OM_LAYOUT(struct obj_s, 392, 4, 416, 8);
#define OM_OBJ_AT(console) (sizeof(void *) == 4 ? (console) : (console) + 20)
static_assert(offsetof(struct obj_s, anim) == OM_OBJ_AT(20) && offsetof(struct obj_s, RPos) == OM_OBJ_AT(68) &&
                  offsetof(struct obj_s, pos) == OM_OBJ_AT(104) && offsetof(struct obj_s, size) == OM_OBJ_AT(256) &&
                  offsetof(struct obj_s, slot) == OM_OBJ_AT(324) && offsetof(struct obj_s, zrot) == OM_OBJ_AT(340) &&
                  offsetof(struct obj_s, ground) == OM_OBJ_AT(366) &&
                  offsetof(struct obj_s, fxcolour) == OM_OBJ_AT(384) &&
                  offsetof(struct obj_s, hitside) == OM_OBJ_AT(391),
              "obj_s: a field moved");
#undef OM_OBJ_AT


// The draw record of a vehicle-level model that is not a creature (the
// vehicle support unit sets it up, animates and draws it).
struct MYDRAW {
    AnimPacket Anim;                      // 0
    struct CharacterModel *Model;         // 28 (host 32): null when the character has no model slot
    int32_t CharacterId;                  // 32 (host 40)
    int32_t NumJoints;                    // 36 (host 44): 0 no joint override
    struct KAJOINTANIM_s *JointList;      // 40 (host 48)
    struct kavec_s *Position;             // 44 (host 56)
    struct Nearest_Light_s Nearest_Light; // 48 (host 64)
};
OM_LAYOUT(struct MYDRAW, 224, 4, 256, 8);

struct creature_s {
    uint8_t used;                   // 0: the slot is occupied
    uint8_t on;                     // 1: takes part in the game; 0 once retired
    uint8_t offtime;                // 2: ticks left before a retired creature's body leaves the registry
    int8_t aiindex;                 // 3: the AITab row that spawned it, -1 the player
    struct obj_s obj;               // 4 (host 8)
    struct AI_s ai;                 // 396 (host 424)
    struct NEWBUGGY *Buggy;         // 548 (host 600)
    struct creatcmd_s *cmdtable;    // 552 (host 608)
    struct creatcmd_s *cmdcurr;     // 556 (host 616)
    struct MoveInfo *minfo;         // 560 (host 624)
    struct kamtx_s mtx;             // 564 (host 632): model to world of the last draw
    struct kamtx_s mtxLOCATOR[16];  // 628 (host 696): the locators in the world; obj.pLOCATOR points here
    struct kamtx_s mtxLOCATOR2[16]; // 1652 (host 1720): the same for the second model
    struct kavec_s momLOCATOR[16];  // 2676 (host 2744): how far each locator moved since the previous draw
    struct kavec_s momLOCATOR2[16]; // 2868 (host 2936)
    struct Nearest_Light_s lights;  // 3060 (host 3128)
    struct rumble_s rumble;         // 3236 (host 3320): the controller vibration; only the player's is used
    float idletime;                 // 3240 (host 3324): frames of 1/30 s into the idle period or animation
    float idleend;                  // 3244 (host 3328)
    int16_t idleaction;             // 3248 (host 3332): 34 the plain idle
    int16_t idlelast;               // 3250 (host 3334): never chosen twice in a row
    uint8_t idleon;                 // 3252 (host 3336)
    uint8_t idlerepeat;             // 3253 (host 3337)
    uint8_t jump;                   // 3254 (host 3338): 0 on the ground, 1 to 5 rising and falling, 6 a forced fall
    uint8_t jumptype;               // 3255 (host 3339): 0 high, 1 normal, 2 standing, 3 long, 4 forced fall
    uint8_t jumpside;               // 3256 (host 3340)
    uint8_t jumpbounce;             // 3257 (host 3341)
    uint8_t slam;                   // 3258 (host 3342): 1 body slam, 2 super body slam, 3 until landing after it
    uint8_t spin;                   // 3259 (host 3343)
    uint8_t crouch;                 // 3260 (host 3344)
    uint8_t crouchheld;             // 3261 (host 3345)
    uint8_t tiptoe;                 // 3262 (host 3346)
    uint8_t sprint;                 // 3263 (host 3347)
    uint8_t jumphold;               // 3264 (host 3348)
    uint8_t dusttime;               // 3265 (host 3349)
    uint8_t inputkind;              // 3266 (host 3350): 1 the digital pad or none, 2 the analog stick
    uint8_t jumplatch;              // 3267 (host 3351)
    uint8_t jumplock;               // 3268 (host 3352)
    uint8_t jumpgrace;              // 3269 (host 3353): ticks a jump is still allowed after leaving the ground
    int16_t jumpframes;             // 3270 (host 3354)
    int16_t jumpframe;              // 3272 (host 3356)
    int16_t slamland;               // 3274 (host 3358): ticks left of getting up from a slam
    int16_t spinend;                // 3276 (host 3360)
    int16_t spintime;               // 3278 (host 3362)
    int16_t spinagain;              // 3280 (host 3364)
    int16_t slidetime;              // 3282 (host 3366): ticks left of the slide attack
    int16_t crouchtime;             // 3284 (host 3368)
    int16_t slamtime;               // 3286 (host 3370)
    int16_t aimaction;              // 3288 (host 3372)
    uint8_t shottime;               // 3290 (host 3374)
    uint8_t shotwait;               // 3291 (host 3375)
    uint8_t aiming;                 // 3292 (host 3376)
    uint8_t aimlost;                // 3293 (host 3377)
    uint8_t idlefirst;              // 3294 (host 3378)
    uint8_t tickflag;               // 3295 (host 3379): the cause of this tick's hit
    uint8_t nocontrol;              // 3296 (host 3380): ticks the stick is ignored
    uint8_t pad[3];                 // 3297 (host 3381)
};
OM_LAYOUT(struct creature_s, 3300, 4, 3384, 8);
#define OM_CRE_AT(console, host) (sizeof(void *) == 4 ? (console) : (host))
static_assert(offsetof(struct creature_s, aiindex) == 3 && offsetof(struct creature_s, mtx) == OM_CRE_AT(564, 632) &&
                  offsetof(struct creature_s, momLOCATOR) == OM_CRE_AT(2676, 2744) &&
                  offsetof(struct creature_s, rumble) == OM_CRE_AT(3236, 3320) &&
                  offsetof(struct creature_s, jumpframes) == OM_CRE_AT(3270, 3354) &&
                  offsetof(struct creature_s, nocontrol) == OM_CRE_AT(3296, 3380),
              "creature_s: a field moved");
#undef OM_CRE_AT

// The player's state bytes that the level runtime reads and the player tick
// writes, whose place in the console's player record is not mapped (the
// records' spare bytes are spare): kept beside the record, one byte each, so
// no two of them share a byte.
struct plr_state_s {
    uint8_t finished;    // 0 not finished, 1 finished, 2 finished a race without winning it
    uint8_t notoggle;    // set: the vehicle toggles leave the player alone
    uint8_t level4;      // the byte that getting on a vehicle clears on level 4
    uint8_t aimblock[2]; // either set: no aiming sight
    uint8_t nosight;     // set: no aiming sight
};
extern struct plr_state_s PlrState;

// One racing mine tub: where it is on the junction table's links, its race
// and its slow-down after the race.
struct tubinfo_s {
    struct creature_s *creature; // 0: the player, or the opponent's record
    int8_t link;                 // 4 (host 8): the current link, -1 before the first
    int8_t linkcount;            // 5 (host 9): 1 once a link has been entered
    uint8_t blend;               // 6 (host 10): ticks left of the angle blend of a new link
    int8_t laps;                 // 7 (host 11)
    float dist;                  // 8 (host 12): along the link, in ticks of travel at the base speed
    float length;                // 12 (host 16): the link's length in the same unit
    float racepos;               // 16 (host 20)
    uint8_t place;               // 20 (host 24): 1 leading, 2 trailing
    uint8_t slowtick;            // 21 (host 25)
    uint8_t slowlen;             // 22 (host 26)
    uint8_t stall;               // 23 (host 27): ticks it does not advance
    int16_t savexrot;            // 24 (host 28): the angles when the link began
    int16_t saveyrot;            // 26 (host 30)
    int16_t savezrot;            // 28 (host 32)
    uint8_t boost;               // 30 (host 34): the player's boost ticks left
    uint8_t brake;               // 31 (host 35): 1 while the player brakes
};
OM_LAYOUT(struct tubinfo_s, 32, 4, 40, 8);

// Called by the game's main loop.
void ManageCreatures(void);
void ProcessCreatures(void);
// Draws count consecutive creature records; draw 0 only poses them and
// stores their matrices and locators, shadows 0 draws no shadows. The port's
// wrapper runs the console body between its hooks.
void DrawCreatures(struct creature_s *list, int count, int draw, int shadows);
void DrawCreatures__retail(struct creature_s *list, int count, int draw, int shadows);
void CloseCreatures(void);
// Kills the player's body unless it cannot die now or a worn mask takes the
// hit: KillGameObject's answer, else 0.
int KillPlayer(struct obj_s *body, int type);
// Marks an item's body dead and retires its owner.
void KillItem(struct obj_s *body);
// Body hit tests: the first creature the attacker overlaps is hit, the first
// item the collider overlaps is picked up; 1 when one was found.
int HitCreatures(struct obj_s *attacker, int kind, int cause);
int HitItems(struct obj_s *collider);

// The level's character models and what the level load and the loading
// screens call of the creatures.
enum { CMODEL_SLOTS = 48, CHARACTER_IDS = 191 };
extern struct CharacterModel CModel[CMODEL_SLOTS];
extern int8_t CRemap[CHARACTER_IDS];
// The 3D-font letter of each character id, '?' for none.
extern char CLetter[CHARACTER_IDS];
// The level's character models: loaded at level load (on the loader
// thread); the port's wrapper runs the console body and then its hooks.
void LoadCharacterModels(void);
void LoadCharacterModels__retail(void);
// Fills a creature slot (ai -1 for the player): 1, or 0 when refused.
int AddCreature(int id, int slot, int ai);
void RemoveCreature(struct creature_s *creature);
void ChangeCharacter(struct creature_s *creature, int id);
void PlayerStartPos(struct creature_s *creature, struct kavec_s *out);
void CloseCreatures__retail(void);
void ResetAnimPacket(AnimPacket *packet, int action);
void UpdateAnimPacket(struct CharacterModel *model, AnimPacket *packet, float rate, float speed);
void EvalModelAnim(struct CharacterModel *model, AnimPacket *packet, struct kamtx_s *m, struct kamtx_s *joints, struct om_blend_s **weights, void *locators);
// The action and frame the last pose was evaluated at (-1: the rest pose).
extern int32_t temp_action;
extern float temp_time;
// The idles of a standing character: 1 when an idle was chosen.
int NewCharacterIdle(struct creature_s *creature, struct CharacterModel *model);
void UpdateCharacterIdle(struct creature_s *creature, int id);
void ResetPlayer(int flag);
// Clears the hero's jump, spin, slide, action and idle states.
void ResetPlayerMoves(struct creature_s *creature);
// Poses and draws a character model; nonzero when it was rendered.
int DrawCharacterModel(struct CharacterModel *model, AnimPacket *packet, struct kamtx_s *m, struct kamtx_s *shadow, int draw,
                       struct kamtx_s *reflect, struct kamtx_s *locators, struct kavec_s *moves, struct obj_s *body);
// The world matrices of a model's locators into locators (at their index);
// with moves, how far each moved since the matrix it replaces.
void StoreLocatorMatrices(struct CharacterModel *model, struct kamtx_s *m, struct kamtx_s *joints,
                          struct kamtx_s *locators, struct kavec_s *moves);
// The creature drawing's switches and what it leaves for the units that
// draw after it: creature shadows on, per-creature lights, the hub's mirror
// height, the rolling sphere rider's lift, set while the player's or a
// wheeled model is drawn, and the last shadow tilt.
extern int32_t DRAWCREATURESHADOWS;
extern int32_t LIGHTCREATURES;
extern float HUBREFLECTY;
extern float KWYLLPLAYERLIFT;
extern int32_t plr_render;
extern int32_t jeep_draw;
extern int16_t temp_surface_xrot, temp_surface_yrot, temp_surface_zrot;
// The developer's joint override: when set, its list replaces the aim and
// wheel overrides of every model drawn.
extern int32_t DremmJointOveride;
extern struct KAJOINTANIM_s *DremmJointList;
extern int32_t DremmNumJoints;
// The ground below a body with no ground found: the level's fail-safe
// height, lifting the body onto it when it lies below.
float TerrainFailsafe(struct obj_s *body);

// The player's vibration record, and the small helpers of body shadows.
void UpdateRumble(struct rumble_s *rumble);
int NewBuzz(struct rumble_s *rumble, int ticks);
void NewRumble(struct rumble_s *rumble, int power);
// The creature table's own state: the slot the manager considers, the
// player's death flag, the spawning range and the wait before the first
// idle.
extern int32_t c_slot;
extern float IDLEWAIT;

// The hero's and the second character's moves on foot: the action routines
// turn the pad into moves and vertical speed and return the attack kind
// (with 0x80 set; the body keeps the kind, with 0x80 only while the mask
// makes him invincible); the animation routines choose the action shown.
// The port's wrappers run the console bodies between their hooks. The pad
// may be null (no buttons).
struct kapad_s;
int MoveTARKO(struct creature_s *creature, struct kapad_s *pad);
int MoveTARKO__retail(struct creature_s *creature, struct kapad_s *pad);
int MovePEMI(struct creature_s *creature, struct kapad_s *pad);
int MovePEMI__retail(struct creature_s *creature, struct kapad_s *pad);
void AnimateTARKO(struct creature_s *creature);
void AnimateTARKO__retail(struct creature_s *creature);
void AnimatePEMI(struct creature_s *creature);
void AnimatePEMI__retail(struct creature_s *creature);
// Swimming, the hop of a vehicle toggle (f its progress 0 to 1) and the look
// back over the shoulder while a chaser follows.
void MoveSWIMMING(struct creature_s *creature, struct kapad_s *pad);
void AnimateSWIMMING(struct creature_s *creature);
void AnimateDIVE(struct creature_s *creature, float f);
void UpdateChaseRunAnim(struct creature_s *creature);
// Ticks the hero shows the plain idle after the hub's tumble, the wait and
// side (-1, 0, 1) of the look back, and the jump grace the ground step left.
extern int32_t plr_tumblehack;
extern int32_t plr_tocam_wait, plr_tocam_turn;
extern int32_t plr_allow_jump;

// The animation lists the loader chooses by character and level, with room
// for the data image's rows, and the lists that continue into another.
enum { ANIMLIST_ROWS = 128, ANIM_CONTINUATIONS = 2 };
extern struct animlist TarkoAnim[ANIMLIST_ROWS], TarkoAnim_GLIDER[ANIMLIST_ROWS], TarkoAnim_MOSQUITO[ANIMLIST_ROWS],
    TarkoAnim_KWYLLSPHERE[ANIMLIST_ROWS], TarkoAnim_GYRO[ANIMLIST_ROWS], TarkoAnim_MINETUB[ANIMLIST_ROWS],
    TarkoAnim_CREDITS[ANIMLIST_ROWS], PemiAnim[ANIMLIST_ROWS], PemiAnim_DROPSHIP[ANIMLIST_ROWS],
    ZeltorAnim[ANIMLIST_ROWS], HoloZeltorAnim[ANIMLIST_ROWS], WeatherVostigAnim[ANIMLIST_ROWS],
    WeatherBossBangAnim[ANIMLIST_ROWS];
struct animcont_s {
    const struct animlist *list;
    const struct animlist *next;
};
extern const struct animcont_s AnimContinuations[ANIM_CONTINUATIONS];
// The movement constants of the character types.
extern struct MoveInfo TarkoMoveInfo, SwimmingMoveInfo, PemiMoveInfo, ScooterMoveInfo, SnowBoardMoveInfo,
    OffRoaderMoveInfo, MechMoveInfo, FireEngineMoveInfo, GyroMoveInfo, SubmarineMoveInfo, MineCartMoveInfo,
    MineTubMoveInfo, DefaultMoveInfo;
// The character table.
extern struct CharacterData CData[CHARACTER_IDS];
// Seconds a character's animation lasts from mark from up to mark to (a mark
// below 1 is its start or its end); 1 without a model or such an animation.
float ModelAnimDuration(int character, int action, float from, float to);

// The player tick: the port's wrapper runs the console body between the
// movement rework's hooks; pad may be null (no controller). The routines
// per character on foot, the swimmer and the dive; the AI interpreter of a
// creature slot, through its wrapper.
void MovePlayer(struct creature_s *player, struct kapad_s *pad);
void MovePlayer__retail(struct creature_s *player, struct kapad_s *pad);
void MoveCreature(struct creature_s *creature);
// The player tick's vehicle state: the speed factor and time of the ride,
// the mine cart's run, and the hub save point.
extern float plr_vehicle_speedmul, plr_vehicle_time, VEHICLETIME;
extern struct kavec_s loadsavepos;
