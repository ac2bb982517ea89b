// The light unit's effect lists: the records of this frame's spot lights,
// haze polygons and arc lasers, as the game appends them and the effect
// drawing reads them. Kept apart from kalight.h, which holds the records of
// the console layout catalogue; these are the unit's own.
#pragma once

#include <stdint.h>

#include "ka3d/kalight.h"

// A spot light of this frame.
struct kalightspot_s {
    kavec_s pos;    // 0: world space
    float radius;   // 12
    uint32_t col;   // 16: RGBA, console scale; the top byte is the alpha
    int32_t mode;   // 20: 1, 2 or another value: how the spot is drawn
    float xspan;    // 24: horizontal radius factor, 1.0 for a plain spot
    uint8_t fade;   // 28: 0 to 127
    uint8_t edge;   // 29
    uint8_t pad[2]; // 30
};
static_assert(sizeof(kalightspot_s) == 32, "kalightspot_s is 32 bytes");

// A haze polygon standing on its foot.
struct kalighthaze_s {
    kavec_s pos;  // 0: the foot
    float halfw;  // 12: world units
    float height; // 16: world units
};
static_assert(sizeof(kalighthaze_s) == 20, "kalighthaze_s is 20 bytes");

// An arc-laser beam.
struct kalightarc_s {
    kavec_s start;    // 0
    kavec_s end;      // 12
    kavec_s bow;      // 24: direction the beam bows to
    float width;      // 36
    float seglen;     // 40
    float jitter;     // 44
    float bowh;       // 48: bow height
    uint8_t mode;     // 52: kept for the caller; the drawing does not read it
    uint8_t pad[3];   // 53
    uint32_t col;     // 56: RGBA
    int32_t seed;     // 60: the beam's own 16-bit random state
};
static_assert(sizeof(kalightarc_s) == 64, "kalightarc_s is 64 bytes");

// This frame's effect lists; the drawing moves each count to the "old" one.
extern kalightspot_s KaLightSpots[KALIGHT_SPOTS];
extern int32_t KaLightSpotCnt, KaLightOldSpotCnt;
extern kalighthaze_s KaLgtPolyHazeData[KALIGHT_HAZEPOLYS];
extern int32_t KaLightHazePolyCnt;
extern struct kamtl_s *KaLightHazePolymtl;
extern float KaLightHazePolyus[4], KaLightHazePolyvs[4];
extern kalightarc_s KaLgtArcLaserData[KALIGHT_ARCS];
extern int32_t KaLgtArcLaserCnt, KaLgtArcLaserOldCnt;
extern int32_t KaLgtArcLaserFrame;
extern struct kamtl_s *KaLgtArcMtl;
extern float KaLgtArcU0, KaLgtArcV0, KaLgtArcU1, KaLgtArcV1;
extern uint16_t KaLgtSeed;

// The effect drawing of the lists above (port/render/front/om_lightfx.cpp), run by
// the effect pass KaRndrFx once a frame after the scenes. The replay flag is
// set on frames the game logic did not run: the spots and arc lasers of the
// last frame are drawn again, the haze polygons and the haze's wobble table
// are left as they are. The fog drawing runs the two haze steps.
void KaLightFxSetup(void);
void KaLgtArcLaserDraw(int replay);
void KaLightProcessSpot(int replay);
void KaLightFogDraw(int replay);
void KaLightPolyHaze(int replay);
void KaLightHaze(int depth, int replay);
