// Plant clumps: a special of the base scene repeated as many small units
// scattered round a point, read from the level's ".gra" file and turned into
// one wind group each (gamelib/kawind).
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

struct edmainreg_s;

enum {
    EDGRA_CLUMPS = 64,
    EDGRA_UNITS = 256,  // unit points a clump scatters at a time
    EDGRA_VERSIONS = 4, // a file of this version or later is not read
    EDGRA_NAME = 20,    // the special's name in a record
};

struct grassclump_s {
    int32_t special; // 0 the base scene's special; -1 none
    int32_t units;   // 4 0: no clump
    kavec_s pos;     // 8 centre
    float radius;    // 20 scatter radius
    float wind;      // 24 sway strength
    int32_t reactive; // 28 non-zero: units bend away from the player
    float height;    // 32 how high above a unit's base the player still bends it, in unit scales
};
OM_LAYOUT(struct grassclump_s, 36, 4, 36, 4);

extern struct grassclump_s GrassClumps[EDGRA_CLUMPS];
extern int32_t edgra_next_clump;
extern int32_t edgra_units_used;
extern int32_t edgra_clumps_used;
// The editor's state: the clump nearest its camera.
extern int32_t edgra_nearest;
extern kavec_s edgra_cam_pos;
extern struct edmainreg_s edgradesc;

// Called by the level load.
void edgraClumpsReset(void);
int edgraFileLoad(const char *path);
void edgraInitAllClumps(void);

// The editor's editing half: stub sites.
void edgraInit(void);
void edgraClose(void);
void edgraEnter(void);
int edgraProc(void);
void edgraRender(void);
