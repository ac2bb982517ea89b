// Wind groups: many small copies of one scene object (a clump of plants),
// each with its own matrix, swayed by a slowly turning wind and, for a
// reactive group, bent away from the player walking through it.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

struct kagscn_s;
struct kainstance_s;

enum {
    KAWIND_GROUPS = 64,
    KAWIND_MTXS = 1024,
    KAWIND_MTXS_USABLE = KAWIND_MTXS - 1, // a group's run may end at most here
    KAWIND_QSEED = 4965,                  // KaWindQS at start
    KAWIND_WAVE_STEP = 501,
    KAWIND_DIR_STEP = 133,
    KAWIND_DIR2_STEP = 377,
};

// A unit's matrix carries its sway state in its spare elements: the Y row
// is the lean (X, vertical scale, Z), element 11 the inverse of the last
// shortening and element 15 the sway height (the unit's scale times the
// group's wind).
enum {
    KAWIND_LEAN_X = 4,
    KAWIND_VSCALE = 5,
    KAWIND_LEAN_Z = 6,
    KAWIND_UNSHORTEN = 11,
    KAWIND_HEIGHT = 15,
};

struct windgroup_s {
    struct kainstance_s *instance; // 0 the object drawn for every unit
    kamtx_s *mtxs;                 // 4 (host 8) the first of the group's unit matrices
    kavec_s centre;                // 8 (host 16) middle of the units' bounding box
    uint8_t drawn;                 // 20 (host 28) some unit was drawn last frame
    uint8_t visible;               // 21 (host 29) within the camera's far distance
    int16_t count;                 // 22 (host 30) units
    int32_t reactive;              // 24 (host 32) units bend away from the player
    float wind;                    // 28 (host 36) sway strength
    float height;                  // 32 (host 40) how high the player still bends a unit, in unit scales
    float reach;                   // 36 (host 44) squared radius of the visibility and push tests
};
OM_LAYOUT(struct windgroup_s, 40, 4, 48, 8);

extern struct windgroup_s KaWindGroup[KAWIND_GROUPS];
extern kamtx_s KaWindMtxs[KAWIND_MTXS];
extern int32_t KaWindGCount;
extern int32_t KaWindMtxIndex;
extern int32_t KaWindWave;
extern int32_t KaWindDir;
extern int32_t KaWindDir2;
extern int32_t KaWindQS;

// Called by the game's main loop.
void KaWindUpdate(struct kavec_s *position);

// Called by the level load and the loading screens.
void KaWindInit(void);
void KaWindDraw(struct kagscn_s *scene);

// A group of count units at the points (x, y, z, scale); null when the
// groups or the unit matrices have run out.
struct windgroup_s *KaWindCreate(struct kainstance_s *instance, const kavec4_s *units, int count, float wind,
                                 float height, int reactive);
