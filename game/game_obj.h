// Game objects, splines, effects and file headers.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "ka3d/kagscn.h"
#include "game/creature.h"
#include "game/lights.h"

// A row of the object table: a named scene object bound at level start.
struct objtab_s {
    struct kahspecial_s obj; // 0: filled by the binding; no special when not found
    struct kagscn_s **scene; // 8 (host 16): the scene pointer to search
    uint8_t visible;         // 12 (host 24): the enable bit given at binding
    uint8_t letter;          // 13 (host 25): the 3D-font letter 'a'..'z', '?' none
    uint8_t byte14;          // 14 (host 26)
    uint8_t byte15;          // 15 (host 27)
    const char *name;        // 16 (host 32): the special's name in the scene
    uint64_t levels;         // 24 (host 40): bit n, bound on level n
};
OM_LAYOUT(struct objtab_s, 32, 8, 48, 8);

// A row of the spline table: the level scene's spline of that name, bound
// on the levels of the mask when its point count is within the bounds.
struct spltab_s {
    struct kagspline_s *spl; // 0: none when not bound
    const char *name;        // 4 (host 8): compared without regard to case
    int16_t min;             // 8 (host 16): fewest points, 0 none
    int16_t max;             // 10 (host 18): most points, 0 none
    uint64_t levels;         // 16 (host 24): bit n, looked up on level n
};
OM_LAYOUT(struct spltab_s, 24, 8, 32, 8);

struct splinepath_s {
    struct kagspline_s *spl; // 0
    uint8_t raw4[44];        // 4 (host 8)
};
OM_LAYOUT(struct splinepath_s, 48, 4, 56, 8);

struct texanimref_s {
    void *script;    // 0
    uint8_t raw4[4]; // 4 (host 8)
    int64_t raw8;    // 8 (host 16)
};
OM_LAYOUT(struct texanimref_s, 16, 8, 24, 8);

struct gdeb_s {
    uint8_t raw0[4]; // 0
    char *name;      // 4 (host 8)
    int64_t raw8;    // 8 (host 16)
};
OM_LAYOUT(struct gdeb_s, 16, 8, 24, 8);

// One fruit of the pool: slots 0..255 are placed, 256..319 the temporary ring.
struct grobo_s {
    kavec_s from;    // 0: start of the appear hop; a placed fruit's place
    kavec_s rest;    // 12: where it comes to rest; its shadow sits below
    kavec_s cur;     // 24: drawn and hit-tested here
    kavec_s vel;     // 36: flight velocity per tick
    float shadow_y;  // 48: ground below rest, 2000000 none
    int16_t xrot;    // 52: tilt of that ground
    int16_t zrot;    // 54
    float time;      // 56: seconds into the hop or flight
    float duration;  // 60: of the flight
    uint8_t state;   // 64: GROBO_*
    int8_t iRAIL;    // 65: -1 none
    int16_t iALONG;  // 66: -1 none
    float fALONG;    // 68
    uint8_t kind;    // 72: 0 knocked away, 1 fired, 2 fired doubled with an explosion
    uint8_t grow;    // 73: 0 none, 1 grows over 0.1 s, 2 hidden for 0.1 s
    uint8_t near;    // 74: within the near range this drawn frame
    uint8_t surface; // 75: of the ground below, 255 none
};
OM_LAYOUT(struct grobo_s, 76, 4, 76, 4);

// Collected fruit waiting to leave for the panel's counter.
struct newgrobo_s {
    kavec_s pos;       // 0: world position
    kavec_s screen;    // 12: its projection, once projected
    float size;        // 24: screen size
    uint8_t count;     // 28: fruit still to release
    uint8_t delay;     // 29: ticks before the next release
    uint8_t projected; // 30
    uint8_t bonus;     // 31: counts for the bonus counter
    uint8_t active;    // 32
    uint8_t pad[3];    // 33
};
OM_LAYOUT(struct newgrobo_s, 36, 4, 36, 4);

struct jointctrl_s {
    int32_t raw[13]; // 0
};
OM_LAYOUT(struct jointctrl_s, 52, 4, 52, 4);

struct faceon_s {
    int32_t raw[16]; // 0
};
OM_LAYOUT(struct faceon_s, 64, 4, 64, 4);

struct cloud_s {
    int16_t raw[3]; // 0
};
OM_LAYOUT(struct cloud_s, 6, 2, 6, 2);

// One of the eight spin states the fruit share.
struct winfo_s {
    float mtx[16]; // 0: scale and spin, no translation
    float scale;   // 64
    float bob;     // 68: height offset
    int16_t yaw;   // 72
    int16_t spin;  // 74: yaw change per tick
    int32_t pad;   // 76
};
OM_LAYOUT(struct winfo_s, 80, 4, 80, 4);

// A fruit on its way across the screen to the counter.
struct wscr_s {
    kavec_s screen;  // 0
    float timer;     // 12: seconds left, 0 idle
    float target[2]; // 16: X and Y on the panel
    float size;      // 24
    uint8_t bonus;   // 28
    uint8_t pad[3];  // 29
};
OM_LAYOUT(struct wscr_s, 32, 4, 32, 4);

typedef struct {
    int32_t raw[13]; // 0
} OffType;
OM_LAYOUT(OffType, 52, 4, 52, 4);

typedef struct {
    int32_t raw[6657]; // 0
} OffFileType;
OM_LAYOUT(OffFileType, 26628, 4, 26628, 4);

struct BmpFileHeader {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct BmpFileHeader, 16, 4, 16, 4);

struct BmpInfoHeader {
    int32_t raw[10]; // 0
};
OM_LAYOUT(struct BmpInfoHeader, 40, 4, 40, 4);

struct FxSpriteSet {
    int32_t raw[231]; // 0
};
OM_LAYOUT(struct FxSpriteSet, 924, 4, 924, 4);

struct FxSprite2Set {
    int32_t raw[215]; // 0
};
OM_LAYOUT(struct FxSprite2Set, 860, 4, 860, 4);

// One of the sixteen projectile slots: its body, registered while it lives.
struct projectile_s {
    struct obj_s obj;     // 0
    struct kavec_s start; // 392 (host 416): launch position
    struct kavec_s end;   // 404 (host 428): target, the player's position when none was given
    float time;           // 416 (host 440): seconds since launch
    float duration;       // 420 (host 444): life in seconds
    uint8_t kind;         // 424 (host 448): 1 to 17
    uint8_t active;       // 425 (host 449)
    int16_t object;       // 426 (host 450): ObjTab row drawn, -1 none, 1 the glow
    uint8_t dietype;      // 428 (host 452): the player's death type, 255 the default 6
    uint8_t delay;        // 429 (host 453): ticks before it can hurt the player
    uint8_t pad[2];       // 430 (host 454)
};
OM_LAYOUT(struct projectile_s, 432, 4, 456, 8);

// A line across the route that starts the animations of named scene objects
// once the player crosses it.
struct plrevent_s {
    struct kagspline_s *spline;      // 0: the two-point trigger line, null an empty slot
    struct kahspecial_s special[16]; // 4 (host 8): the objects it starts
    struct kavec_s centre;           // 132 (host 264): midpoint of the line
    uint8_t done;                    // 144 (host 276)
    int8_t iRAIL;                    // 145 (host 277): rail position of the centre
    int16_t iALONG;                  // 146 (host 278)
    float fALONG;                    // 148 (host 280)
};
OM_LAYOUT(struct plrevent_s, 152, 4, 288, 8);

// Called by the game's main loop.
void InitPlayerEvents(void);
void ResetPlayerEvents(void);
void ResetGates(void);
void ResetRings(void);
void DrawRings(void);
void ResetProjectiles(void);
void UpdateProjectiles(void);
void DrawProjectiles(void);
void DrawCarpet(void);

// Called by the level load and the loading screens.
void ClearGameObjects(void);
// The highest top of the registered bodies with any of the flags below a
// point, 2000000 none.
float CreatureTopBelow(struct kavec_s *point, int flags);
// 1 when the segment meets a creature or item body; the nearest hit's
// fraction in temp_ratio (1 when none).
int CreatureRayCast(struct kavec_s *from, struct kavec_s *to);
// The registered bodies the collision passes and explosions test: null a
// free slot; GAMEOBJECTCOUNT is one more than the highest slot in use.
enum { GAME_OBJECTS = 64 };
extern struct obj_s *pObj[GAME_OBJECTS];
extern int32_t GAMEOBJECTCOUNT;
// The class and shape bits of a body's flags.
enum {
    OBJ_PLAYER = 0x1,
    OBJ_CHARACTER = 0x2,
    OBJ_CREATURE = 0x4,
    OBJ_ITEM = 0x10,
    OBJ_BOSS = 0x20,
    OBJ_BOUNCE = 0x40,
    OBJ_BOUNCE_HIGH = 0x80,
    OBJ_TOP_HURTS = 0x100,
    OBJ_CARRIES = 0x200,
    OBJ_FOLLOWS_GROUND = 0x400,
    OBJ_HURTS_PLAYER = 0x800,
    OBJ_NO_PLAYER_TEST = 0x1000,
    OBJ_AT_LOCATOR = 0x2000,
    OBJ_NO_SHADOW = 0x4000,
    OBJ_BOX = 0x8000,
    OBJ_UPSIDEDOWN = 0x10000,
    OBJ_UPRIGHT = 0x20000,
    OBJ_IMMUNE = 0x40000,
};
// The attack bits a body does and the ones that hurt it.
enum {
    ATTACK_SPIN = 0x2,
    ATTACK_FALL_NEAR = 0x4, // counts while falling; reach plus 0.25
    ATTACK_FALL_FAR = 0x8,  // counts while falling; reach plus 0.5
    ATTACK_SECOND = 0x10,   // counts when the attacker is the second character
    ATTACK_FROM_ABOVE = 0x20,
    ATTACK_ALL_SIDES = 0x80,
    ATTACK_CRATES = 0x400,
};
// Clears the body, sets its defaults and registers it in the first free
// slot with its owner: 1, or 0 when all slots are taken (cleared, not
// registered).
int AddGameObject(struct obj_s *body, void *parent);
// Frees the body's slot (nothing when it has none); the new count.
int RemoveGameObject(struct obj_s *body);
int CountGameObjects(void);
// Clears the body and sets its defaults without touching the registry.
void ResetGameObject(struct obj_s *body);
// The body's world bottom and top from its position, extent and scale; the
// previous tick's copy of them; the extent a creature's state gives.
void NewTopBot(struct obj_s *body);
void OldTopBot(struct obj_s *body);
void GetTopBot(struct creature_s *creature);
// The reach of the body's current attack.
float GameObjectRadius(struct obj_s *body);
// Gives what the item is (nothing while a mode or level change is pending),
// then kills it and retires its creature.
void PickupItem(struct obj_s *item);
// Launches the body up and away along the heading, before a fly-off death.
void FlyGameObject(struct obj_s *body, int angle);
// Starts the body's death of that type: 1, or 0 when the player's body
// cannot die (its dead is then 0 again).
int KillGameObject(struct obj_s *body, int type);
// The player's default death type for type (-1: one of the two at random).
int GetDieAnim(struct obj_s *body, int type);
// The level of the mask the body wears where masks count on this level
// (none of the level flags LDATA_NOMASK), 0 none; 1 and 2 take a hit.
int MaskProtection(struct obj_s *body);
// A mover against an upright cylinder body: 0 no contact, 1 side, 2 landed
// on top, 4 hit from below; with leash the mover is first kept within the
// summed radii times scale of the obstacle's centre.
int ObjectCylinderCollision(struct obj_s *mover, struct obj_s *obstacle, float scale, int leash);
// A vertical cylinder at the point against the box body standing at pos, in
// the ground plane: 1 on a touch, with the side in temp_cuboid_side and the
// outward direction in temp_cuboid_bounce_angle.
int CylinderCuboidOverlapXZ(struct kavec_s *point, struct obj_s *box, struct kavec_s *pos, float radius);
// 1 when the two radii's squares together reach the squared ground distance
// (the console's rule: circles a little apart may still miss).
int CylinderCylinderOverlapXZ(struct kavec_s *a, float ra, struct kavec_s *b, float rb);
// Two bodies overlapping in height and in the ground plane; with want the
// direction from a to b in temp_yrot.
int GameObjectOverlap(struct obj_s *a, struct obj_s *b, int want);
// Sends flying every creature the rail position has passed; 0.
int WipeCreatures(RailPosition *rpos);
// The player's creature collision pass, once per tick after the terrain
// move; the port's wrapper runs the console body between its hooks.
void PlayerCreatureCollisions(struct obj_s *player_body);
void PlayerCreatureCollisions__retail(struct obj_s *player_body);
// What the collision tests leave for their caller: the box side touched
// (16 +Z, 32 -Z, 64 -X, 128 +X) and the direction out of it, the direction
// of the last overlap asked for, and whether the player was pushed sideways.
extern int32_t temp_cuboid_side;
extern float temp_cuboid_bounce_angle;
extern int32_t temp_yrot;
extern int32_t temp_xzmomset;
enum { SIDE_PLUS_Z = 16, SIDE_MINUS_Z = 32, SIDE_MINUS_X = 64, SIDE_PLUS_X = 128, SIDE_CYLINDER = 8 };
// The level finish's awards without an item body.
void PickupCrystal(void);
void PickupCrateGem(void);
void PickupBonusGem(int bit);
void PickupPower(int item);
void PickupRelic(int relic);

// The object table and the temporary characters.
enum { OBJTAB_ROWS = 201 };
extern struct objtab_s ObjTab[OBJTAB_ROWS];
extern int32_t temp_roof_xrot, temp_roof_zrot;
extern int32_t temp_character, temp_character2;
extern int32_t temp_character_action, temp_character2_action;
extern AnimPacket TempAnim, TempAnim2;
extern struct Nearest_Light_s TempLights, TempLights2;
extern int32_t TESTZELTORVOICES;
extern float DISCOXOFFSET;

void InitObjectTable__retail(void);
int Draw3DObject(int row, const kavec_s *pos, int xrot, int yrot, int zrot, float sx, float sy, float sz,
                 struct kagscn_s *scene, struct kaspecial_s *special, int mode);
int StartHGobjAnim(struct kahspecial_s *handle);
int StopHGobjAnim(struct kahspecial_s *handle);
int ResetHGobjAnim(struct kahspecial_s *handle);
int PlayerObjectAnimCollision(struct obj_s *player, struct kaspecial_s *special, float radius);
int Draw3DCharacter(const kavec_s *pos, int xrot, int yrot, int zrot, struct CharacterModel *model, float scale,
                    int anim, float time, int mode);
void ResetTempCharacter(int id, int action);
void ResetTempCharacter2(int id, int action);
void UpdateTempCharacter(void);
void DrawTempCharacter(int pass);
void DrawTempCharacter2(int pass);

// The player tick's passes of the player against the creatures and the
// level events, gates and rings. The port's wrapper runs the creature pass
// between its hooks.
void PlayerCreatureCollisions(struct obj_s *body);
void CheckPlayerEvents(struct obj_s *body);
void CheckGates(struct obj_s *body);
void CheckRings(struct obj_s *body, int32_t *next);

// Projectiles: fired by creature scripts, vehicles and bosses into the next
// slot in turn; the port's wrappers run the console bodies between hooks.
enum { PROJECTILES = 16 };
extern struct projectile_s Projectile[PROJECTILES];
extern int32_t i_projectile;
extern float yorvwidth, yorvwidth2;
extern int32_t yorvglow;
extern float yorvglowsize;
extern struct kavec_s yorvglowpos;
extern int32_t FIZZLEVOL;
void AddProjectile(struct kavec_s *pos, struct kavec_s *target, struct kavec_s *launch, int kind, int heading,
                   struct obj_s *owner);
void AddProjectile__retail(struct kavec_s *pos, struct kavec_s *target, struct kavec_s *launch, int kind,
                           int heading, struct obj_s *owner);
void UpdateProjectiles__retail(void);

// Slalom gates, rings to fly through in order and the player's trigger
// lines, all laid out as scene splines.
enum { GATES = 64, RINGS = 48, PLAYER_EVENTS = 8, PLAYER_EVENT_OBJECTS = 16 };
extern int32_t GATECOUNT, plr_gates;
extern uint64_t gate_bits;
extern struct kavec_s ring_pos;
extern int16_t ring_xrot[RINGS], ring_yrot[RINGS];
extern float RINGPULL;
extern int16_t arrow_xrot, arrow_yrot;
extern struct plrevent_s PlrEvent[PLAYER_EVENTS];
void UpdateArrow(struct kavec_s *from, struct kavec_s *to);
void DrawPanel3DArrow(void);
