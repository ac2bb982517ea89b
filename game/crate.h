// Crates and crate groups.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/data/om_xrec.h"
#include "ka3d/kagscn.h"
#include "game/creature.h"

// A node of the crate list: one crate's world centre and its links.
struct crate_s {
    int32_t kind;            // 0: the base type, sign-extended
    uint8_t type[4];         // 4: copies of the crate's type layers
    struct kavec_s pos;      // 8: the crate's world centre
    struct crate_s *linked;  // 20 (host 24): the group's first node; the first points to itself
    struct crate_s *trigger; // 24 (host 32): the node of the crate that triggers this one, null none
    uint16_t angle;          // 28 (host 40): the group's turn about Y
    int16_t ix;              // 30 (host 42): grid offsets from the group's first crate
    int16_t iy;              // 32 (host 44)
    int16_t iz;              // 34 (host 46)
    int16_t index;           // 36 (host 48): the crate's index in Crate
    uint8_t active;          // 38 (host 50): cleared when it breaks
};
OM_LAYOUT(struct crate_s, 40, 4, 56, 8);

enum { CRATE_GROUPS = 128, CRATES = 256, CRATE_NODES = 256, CRATE_KINDS = 29, CRATE_SAVED_TYPES = 32 };
// The newest crate file version read.
enum { CRATE_FILE_VERSION = 4 };
// A type layer that holds no type.
enum { CRATE_NOTYPE = 255 };

// A crate: a half-unit box inside its group, stacked in layers.
struct cratecube_s {
    struct crate_s *model;  // 0: its list node, null none
    struct kavec_s origin;  // 4 (host 8): the corner it extends +0.5 from along the group's axes
    struct kavec_s pos;     // 16 (host 20): the centre of its bottom face
    float oldy;             // 28 (host 32): pos.y at the start of the tick
    float floory;           // 32 (host 36): ground height under it, 2000000 none
    float vy;               // 36 (host 40): vertical speed per tick
    float timer;            // 40 (host 44): seconds, the kind's timer
    float period;           // 44 (host 48): seconds, the changer's step period
    uint8_t on;             // 48 (host 52): 1 while present
    int8_t iRAIL;           // 49 (host 53): rail position, -1 none
    int16_t iALONG;         // 50 (host 54)
    float fALONG;           // 52 (host 56)
    uint16_t flags;         // 56 (host 60)
    uint8_t type[4];        // 58 (host 62): base, time-trial, third and fourth layers; CRATE_NOTYPE none
    int8_t newtype;         // 62 (host 66): the type it changed into in play, -1 none
    int8_t showtype;        // 63 (host 67): shown and acted on instead, -1 none
    uint8_t step;           // 64 (host 68): changer step
    uint8_t used;           // 65 (host 69): an exclamation or nitro switch has fired
    uint8_t appeared;       // 66 (host 70): a wireframe crate has turned solid
    uint8_t drawn;          // 67 (host 71): drawn near the camera last pass
    int16_t ix;             // 68 (host 72): half-unit grid place in the group
    int16_t iy;             // 70 (host 74): the layer
    int16_t iz;             // 72 (host 76)
    int16_t nbr[6];         // 74 (host 78): face neighbours y+1, y-1, +Z, -Z, +X, -X; -1 none
    int16_t itrigger;       // 86 (host 90): the crate whose firing triggers this one, -1 none
    uint8_t bounces;        // 88 (host 92): bounces left on a bouncy crate
    uint8_t animloop;       // 89 (host 93)
    int16_t seq;            // 90 (host 94): its index over all groups; a chain blast names it
    float animtime;         // 92 (host 96)
    float animframes;       // 96 (host 100)
    float animspeed;        // 100 (host 104)
    uint16_t tilt[4];       // 104 (host 108): wobble base X, Z; current X, Z
    uint16_t groundrot[2];  // 112 (host 116): X, Z
    int16_t animchar;       // 116 (host 120): character model of the running animation
    int16_t anim;           // 118 (host 122): the running animation, -1 none
    float room[6];          // 120 (host 124): free space around it for its pieces
};
OM_LAYOUT(struct cratecube_s, 144, 4, 152, 8);
#define OM_CRATE_AT(console) (sizeof(void *) == 4 ? (console) : (console) + 4)
static_assert(offsetof(struct cratecube_s, origin) == OM_CRATE_AT(4) &&
                  offsetof(struct cratecube_s, iRAIL) == OM_CRATE_AT(49) &&
                  offsetof(struct cratecube_s, type) == OM_CRATE_AT(58) &&
                  offsetof(struct cratecube_s, itrigger) == OM_CRATE_AT(86) &&
                  offsetof(struct cratecube_s, seq) == OM_CRATE_AT(90) &&
                  offsetof(struct cratecube_s, anim) == OM_CRATE_AT(118) &&
                  offsetof(struct cratecube_s, room) == OM_CRATE_AT(120),
              "cratecube_s: a field moved");
#undef OM_CRATE_AT

// A crate kind: its model object in the crate scene and the character whose
// animations it plays.
struct crateeditor_s {
    struct kahspecial_s special; // 0: empty when the crate scene lacks the object
    int32_t type;                // 8 (host 16): the row number
    const char *name;            // 12 (host 24): the model object's name
    int32_t character;           // 16 (host 32): -1 none
};
OM_LAYOUT(struct crateeditor_s, 20, 4, 40, 8);

// A rigid group of crates: one origin and one turn about Y; its crates are
// Crate[first] to Crate[first + count - 1], sorted by layer.
struct crategroup_s {
    struct kavec_s pos; // 0: the corner of its first crate
    int32_t zero;       // 12: always 0
    int16_t first;      // 16
    int16_t count;      // 18
    uint16_t angle;     // 20: turn about Y
    struct kavec_s min; // 24: the crate centres' world box, widened by 0.5
    struct kavec_s max; // 36
};
OM_LAYOUT(struct crategroup_s, 48, 4, 48, 4);
static_assert(offsetof(struct crategroup_s, first) == 16 && offsetof(struct crategroup_s, angle) == 20 &&
                  offsetof(struct crategroup_s, min) == 24 && offsetof(struct crategroup_s, max) == 36,
              "crategroup_s: a field moved");

extern struct crategroup_s CrateGroup[CRATE_GROUPS];
extern struct cratecube_s Crate[CRATES];
extern int32_t CRATEGROUPCOUNT;
extern int32_t CRATECOUNT;
extern int32_t num_crates_used;
// The node list of the level's crates, null before the first level load.
extern struct kalst_s *crates;
extern struct crateeditor_s crate_list[CRATE_KINDS];
// The in-game editor's markers; the game only sets them up.
extern struct crate_s MarkerCrate, FlashCrate, LockCrate, HighlightCrate;
extern struct crate_s *marker_crate, *flash_crate, *lock_crate, *highlight_crate, *locked_crate;
extern struct crate_s *triggerorigin_crate, *triggerdest_crate, *highlighted_crate;
extern int32_t current_selected_crate;
// The face the last crate ray test hit: CRATE_FACE_*.
extern int32_t temp_face;
enum {
    CRATE_FACE_HIGH_Z = 0x1,
    CRATE_FACE_LOW_Z = 0x2,
    CRATE_FACE_HIGH_X = 0x4,
    CRATE_FACE_LOW_X = 0x8,
    CRATE_FACE_TOP = 0x10,
    CRATE_FACE_BOTTOM = 0x20,
};
// The group and crate being processed (the last hit test's, or the crate
// that fires a chain).
extern struct crategroup_s *temp_pGroup;
extern struct cratecube_s *temp_pCrate;
// The upward speed per tick of crates knocked off the crate under them.
extern float CRATEHOPSPEED;
// A fall faster than this per tick breaks the crate landed on.
extern float FALLONCRATEBREAKSPEED;

// Called by the game's main loop.
void InitCrateExplosions(void);
void ResetCrates(void);
void UpdateCrates(void);
void DrawCrates(void);
void UpdateCrateExplosions(void);
void DrawCrateExplosions(void);
void CloseCrates(void);
// 1 when the body touches a crate; mode 1 breaks it, 2 breaks it unless it
// is a checkpoint, exclamation or nitro-switch crate, 0 only tests.
int HitCrates(struct obj_s *body, int mode);
// Breaks every crate between two rail positions (mode as HitCrates, 1 or 2).
int WipeCrates(RailPosition *from, RailPosition *to, int mode);

// Called by the level load and the loading screens.
int ReadCrateData(void);

// The highest crate top at or below a point, 2000000 none.
float CrateTopBelow(struct kavec_s *point);
// The lowest crate bottom at or above the point's height over it; 2000000
// when none.
float CrateBottomAbove(struct kavec_s *point);
// 1 when the segment meets a crate drawn last frame; the nearest hit's
// fraction in temp_ratio (1 when none).
int CrateRayCast(struct kavec_s *from, struct kavec_s *to);
void ReadInCrateData(void);
// The segment against an axis-aligned box: 1 on a hit, its fraction in
// temp_ratio and its face in temp_face (8 -X, 4 +X, 2 -Z, 1 +Z, 0x20 the
// bottom, 0x10 the top).
int RayIntersectCuboid(struct kavec_s *from, struct kavec_s *to, struct kavec_s *min, struct kavec_s *max);
extern int32_t temp_face;
// Sends a life icon from a world position to the panel's counter as item kind.
void AddExtraLife(struct kavec_s *position, int kind);
void InitCrates(void);
// The arrays rebuilt from the node list; every group's crates sorted by layer.
void ConvertCrateData(void);
void HeightSortCrateData(void);

// The in-game crate editor's node operations.
void ResetAllCrates(void);
struct crate_s *AddCrate(int kind, struct kavec_s *position);
void DestroyCrate(struct crate_s *node);
struct crate_s *NextCrate(struct crate_s *node);
struct cratecube_s *CrateInSlot(struct crategroup_s *group, int x, int y, int z);
struct crate_s *FindLocalCrate(struct kavec_s *point);
struct crate_s *FindOverlap(struct crate_s *node);

// The effective type of the crate the last hit test found, -1 none.
extern int32_t temp_crate_type;
// Where a hanging crate's balloon floats above it, and its reach.
extern float CRATEBALLOONOFFSET, CRATEBALLOONRADIUS;
// The nearest solid crate a vertical cylinder touches, null none; it and its
// group and effective type go to temp_pCrate, temp_pGroup, temp_crate_type.
struct cratecube_s *InCrate(float x, float z, float top, float bottom, float radius);
// The first hanging crate whose balloon a sphere touches (sound 80 at the
// balloon), null none; the hit globals name it.
struct cratecube_s *HitCrateBalloons(struct kavec_s *position, float radius);

// The pieces of broken crates: 16 slots used in turn, each with six pieces
// for each of the four sides and six for the top, flying inside the room
// found around the crate at reset.
enum { CRATE_EXPLOSIONS = 16, CRATE_PIECES = 36, CRATE_PIECES_USED = 30, CRATE_SIDE_PIECES = 24 };
struct boxpiece_s {
    int32_t angle[3];    // 0: X, Y, Z
    int32_t spin[3];     // 12: added to the angles each tick
    struct kavec_s pos;  // 24
    struct kavec_s vel;  // 36: per tick
    int32_t delay;       // 48: 0 to 15, when it vanishes
};
static_assert(sizeof(struct boxpiece_s) == 52, "boxpiece_s is 52 bytes");
struct boxexp_s {
    int16_t countdown;   // 0: ticks left, 0 free
    int16_t type;        // 2: the crate's type
    float room[6];       // 4: least x, floor, least z, greatest x, floor + 4, greatest z
    struct boxpiece_s piece[CRATE_PIECES]; // 28
};
static_assert(sizeof(struct boxexp_s) == 1900, "boxexp_s is 1900 bytes");
extern struct boxexp_s BoxExpList[CRATE_EXPLOSIONS];
extern int32_t iBOXEXP;
// Ticks a crate's pieces fly (50; 60 at 60 Hz by the tick-rate patch).
extern int32_t CRATEEXPLOSIONFRAMES;
// Starts the pieces of a crate broken at its bottom centre, turned by its
// group's angle, inside its room; the oldest slot is reused.
void AddCrateExplosion(struct kavec_s *position, int type, int angle, float *room);

// Column queries. A crate rests on another when its pos.y is exactly 0.5
// above it; wireframe crates take no part.
int CrateOnTop(struct crategroup_s *group, struct cratecube_s *crate);
int CrateAbove(struct obj_s *body, struct crategroup_s *group, struct cratecube_s *crate);
int CrateBelow(struct obj_s *body, struct crategroup_s *group, struct cratecube_s *crate);
int LowestCrate(struct crategroup_s *group, struct cratecube_s *crate);
int LowestActiveCrate(struct crategroup_s *group, struct cratecube_s *crate);
// 1 when a crate of the group other than the given one stands in column
// (ix, iz) and is marked 1 in marks (one byte per crate of the group).
int CrateInTheWay(struct obj_s *body, struct crategroup_s *group, struct cratecube_s *crate, int ix, int iz,
                  const uint8_t *marks);
// Moves a body out of the crate's column, down when there is room, else up.
void CrateSafety(struct crategroup_s *group, struct cratecube_s *crate, struct obj_s *body);

// Segment tests: 1 on a hit, which leaves vTEMP, temp_face and temp_ratio.
// Only faces the segment enters by are tested, and the first that matches
// wins.
int RayIntersectCuboid(struct kavec_s *from, struct kavec_s *to, struct kavec_s *min, struct kavec_s *max);
int RayIntersectCylinder(struct kavec_s *from, struct kavec_s *to, float x, float z, float bottom, float top,
                         float radius);

// The crate's type as the game acts on it (options 0), -1 none.
int GetCrateType(struct cratecube_s *crate, int options);
// 1 when the crate kind's animation started, 0 when the kind has none.
int NewCrateAnimation(struct cratecube_s *crate, int kind, int animation, int random_start);
// Breaks or opens the crate; 0 when it cannot break. how is the explosion
// type that broke it (0 a direct hit); quiet withholds its rewards.
int CrateOff(struct crategroup_s *group, struct cratecube_s *crate, int how, int quiet);
// Every present crate resting in the column above the crate gets vy = speed.
void HopCratesAbove(float speed, struct crategroup_s *group, struct cratecube_s *crate);
// The firing of a nitro switch and of an exclamation crate.
void DestroyAllNitroCrates(struct crategroup_s *group, struct cratecube_s *crate);
void StartExclamationCrateSequence(struct crategroup_s *group, struct cratecube_s *crate);

// Marks the checkpoint crates behind a rail position as opened.
void OpenPreviousCheckpoints(int rail, int along, float fraction);
// Moves the player to the next (0) or last (1) checkpoint from a position and
// opens the crates before it; non-zero when it moved him.
int GotoCheckpoint(struct kavec_s *position, int direction);
// The type layers of a crate as they were before play changed them for good
// (an extra life once collected), so that a restart from the menu can undo it.
struct cratetypedata_s {
    struct cratecube_s *crate; // 0
    uint8_t type[4];           // 4 (host 8)
};
OM_LAYOUT(struct cratetypedata_s, 8, 4, 16, 8);
extern struct cratetypedata_s CrateTypeData[CRATE_SAVED_TYPES];
// Keeps the crate's layers while fewer than 32 are kept; the count kept.
int SaveCrateTypeData(struct cratecube_s *crate);
// The kept layers back on their crates, and none kept.
void RestoreCrateTypeData(void);

// The player tick's crate and fruit passes on a body, and what the crate
// pass found: stood on a crate, stopped by one overhead, pushed out of one's
// side, and the bounce a crate gave.
void CrateCollisions(struct obj_s *body);
int GroboCollisions(struct obj_s *body);
extern int32_t temp_crate_y_floor_adjust, temp_crate_y_ceiling_adjust, temp_crate_xz_adjust, temp_crate_bounce;
// Layer 1: every time-trial layer takes the base layer; 2 and 3: every third
// or fourth layer is emptied; other layers nothing.
void ResetAllCrateTypes(int layer);
// The crate's time-trial layer takes its base layer.
void ResetCrateType2(struct cratecube_s *crate);
