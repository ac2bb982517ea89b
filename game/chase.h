// Chases and their events.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "game/lights.h"
#include "ka3d/kagscn.h"
#include "game/creature.h"

struct chaseevent_s {
    struct kagspline_s *spl;     // 0
    struct kahspecial_s obj[24]; // 4 (host 8)
};
OM_LAYOUT(struct chaseevent_s, 196, 4, 392, 8);

// A chase: up to six chasers run along their own splines behind the player
// once he crosses the trigger line; a chase may continue the previous one.
enum { CHASERS = 6, CHASE_EVENTS = 24, CHASE_EVENT_OBJECTS = 24, CHASE_MARKERS = 4 };
enum { CHASE_NONE = 0, CHASE_ARMED = 1, CHASE_RUNNING = 2, CHASE_FINISHED = 3 };
enum { CHASE_LAST = 99 }; // next of the last chase of a series

struct chase_s {
    struct kagspline_s *spl_START;               // 0: the two-point trigger line, null not set up
    float time;                                  // 4 (host 8): seconds run
    float duration;                              // 8 (host 12)
    struct kagspline_s *spl_CHASER[CHASERS];     // 12 (host 16)
    struct kavec_s pos[CHASERS];                 // 36 (host 64)
    RailPosition rpos[CHASERS];                  // 108 (host 136)
    AnimPacket anim[CHASERS];                    // 324 (host 352)
    struct kahspecial_s obj[CHASERS];            // 492 (host 520): an object chaser's scene object
    int16_t character[CHASERS];                  // 540 (host 616): -1 none, else the table's id
    int16_t action[CHASERS];                     // 552 (host 628)
    uint16_t xrot[CHASERS];                      // 564 (host 640): ground tilt
    uint16_t yrot[CHASERS];                      // 576 (host 652): heading
    uint16_t zrot[CHASERS];                      // 588 (host 664): ground tilt
    struct chaseevent_s event[CHASERS * CHASE_EVENTS];  // 600 (host 680)
    struct kagspline_s *spl_MISC[CHASERS * CHASE_MARKERS]; // 28824 (host 57128): two-point marker lines
    struct Nearest_Light_s lights[CHASERS];      // 28920 (host 57320)
    float scale[CHASERS];                        // 29976 (host 58472)
    uint8_t misc[CHASERS];                       // 30000 (host 58496): the last marker crossed, 1 to 4, 0 none
    uint8_t exists[CHASERS];                     // 30006 (host 58502)
    uint8_t boxes;                               // 30012 (host 58508): bit i, chaser i touches as a box
    int8_t index;                                // 30013 (host 58509)
    int8_t prev;                                 // 30014 (host 58510): -1 none
    int8_t next;                                 // 30015 (host 58511): -1 none, CHASE_LAST
    uint8_t status;                              // 30016 (host 58512): CHASE_*
    int8_t iRAIL;                                // 30017 (host 58513): the trigger's rail position
    int16_t iALONG;                              // 30018 (host 58514)
    float fALONG;                                // 30020 (host 58516)
};
OM_LAYOUT(struct chase_s, 30024, 4, 58520, 8);

// A record of a level's chase table; a record whose index byte is 255 ends it.
struct pchase_s {
    int8_t index;               // 0: chase 0 to 2
    int8_t prev;                // 1: -1 none
    int8_t next;                // 2: -1 none, CHASE_LAST
    uint8_t boxes;              // 3
    int16_t character[CHASERS]; // 4: below 999 a character, 999 + n object n of ObjTab, -1 none
    int16_t action[CHASERS];    // 16
    float scale[CHASERS];       // 28
    float duration;             // 52: seconds
};
OM_LAYOUT(struct pchase_s, 56, 4, 56, 4);

// Per chase, the sum of its chasers' positions: where its loop sound plays.
extern struct kavec_s chase_midpos[3];
// Per-object lights of the character chasers (with USELIGHTS).
extern int32_t LIGHTCHASECHARACTERS;
// The effect level 8's chasers kick up as dust; -1 none.
extern int32_t CHASEDUSTEFFECT;

// Called by the game's main loop.
void ResetChases(void);
void UpdateChases(void);
void DrawChases(int pass);
// The running chase, -1 none (the transporters stand still meanwhile).
int ChaseActive(void);

// Called by the level load and the loading screens.
void InitChases(void);
void InitChase(struct chase_s *chase);
// The first spline of the scene whose name starts with prefix (any case);
// its full name goes to name (SPLINE_NAME_MAX bytes). A spline whose name
// does not fit there is passed over. Null when none.
enum { SPLINE_NAME_MAX = 64 };
struct kagspline_s *KaSplineFindPartial(struct kagscn_s *scene, const char *prefix, char *name);
// The doors of level 31 follow the player along rail 2.
void UpdateBrackloeDoors(void);
// One tick of a running or finished chase against the player's body; the
// port's wrapper runs the console body between its hooks.
struct obj_s;
void UpdateChase(struct chase_s *chase, struct obj_s *body);
void UpdateChase__retail(struct chase_s *chase, struct obj_s *body);
// The ground distance from the body to the nearest chaser, at most 10; 0
// once a chaser is further along the rails than the player.
float NearestChaserDistance(struct chase_s *chase, struct obj_s *body);
