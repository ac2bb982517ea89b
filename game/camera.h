// The game camera and the rail camera.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/data/om_xrec.h"
#include "kamath/kamath.h"

struct cammtx_s {
    int32_t raw[71]; // 0
};
OM_LAYOUT(struct cammtx_s, 284, 4, 284, 4);

// A point's place on the camera rails.
typedef struct {
    int8_t iRAIL;       // 0: the rail, -1 (255) on no rail
    uint8_t vertical;   // 1: the strip from iNEXT to iNEXT2 is vertical
    int16_t iALONG;     // 2: the segment, -1 on no rail
    int16_t iNEXT;      // 4: the point that ends the segment
    int16_t iNEXT2;     // 6: the point after it
    float fALONG;       // 8: 0 at the segment's first cross line, 1 at its second
    float fACROSS;      // 12: 0 at the left edge, 1 at the right edge
    int16_t railangle;  // 16: heading along the rail
    uint16_t camangle;  // 18: heading from the camera spline toward the strip's centre line
    uint8_t camside;    // 20: 1 camera behind, 2 ahead, 4 or 8 to a side, 0 in between
    uint8_t pad[3];     // 21
    struct kavec_s pos; // 24: the point on the camera spline
} RailPosition;
OM_LAYOUT(RailPosition, 36, 4, 36, 4);

struct rail_s {
    struct kagspline_s *pINPLAT;  // 0
    struct kagspline_s *pINCAM;   // 4 (host 8)
    struct kagspline_s *pLEFT;    // 8 (host 16)
    struct kagspline_s *pCAM;     // 12 (host 24)
    struct kagspline_s *pRIGHT;   // 16 (host 32)
    struct kagspline_s *pOUTCAM;  // 20 (host 40)
    struct kagspline_s *pOUTPLAT; // 24 (host 48)
    float inplat_len;             // 28 (host 56): 25.0 when the in-platform spline is missing
    float outplat_len;            // 32 (host 60): 25.0 when the out-platform spline is missing
    int16_t segments;             // 36 (host 64): the camera spline's points less 1
    uint8_t type;                 // 38 (host 66): 0 main route, 1 bonus, 2 death, 3 gem path, 255 none
    uint8_t closed;               // 39 (host 67): never set, every rail is open
};
OM_LAYOUT(struct rail_s, 40, 4, 72, 8);

// The waiting vehicle's animation packet; the creature header includes this
// one after that packet and before the body that holds a rail position.
#include "game/creature.h"

// A vehicle toggle zone.
struct vtog_s {
    struct kagspline_s *pTRIGGER; // 0
    struct kagspline_s *pCAM;     // 4 (host 8)
    struct kagspline_s *pLOOK;    // 8 (host 16)
    struct kamtx_s mtx;           // 12 (host 24): the player's matrix at the last toggle through the zone
    struct kavec_s pos;           // 76 (host 88): where the vehicle waits, on the ground when found
    AnimPacket anim;              // 88 (host 100): the waiting vehicle's pose
    uint8_t out;                  // 116 (host 128): 0 get on, 1 get off
    int8_t rail;                  // 117 (host 129)
    int16_t segment;              // 118 (host 130)
    float fraction;               // 120 (host 132)
    uint16_t xrot;                // 124 (host 136): the ground tilt at pos
    uint16_t railangle;           // 126 (host 138)
    uint16_t zrot;                // 128 (host 140)
    uint8_t pad[2];               // 130 (host 142)
};
OM_LAYOUT(struct vtog_s, 132, 4, 144, 8);
static_assert(offsetof(struct vtog_s, anim) == (sizeof(void *) == 4 ? 88 : 100) &&
                  offsetof(struct vtog_s, fraction) == (sizeof(void *) == 4 ? 120 : 132),
              "vtog_s: a field moved");

// The rolling-sphere camera's height above the sphere, eased every tick;
// each life starts it low again.
extern float KWYLLCAMHEIGHT;

// Called by the game's main loop.
void ResetGameCameras(struct cammtx_s *camera, int n);
void MoveGameCamera(struct cammtx_s *camera, struct obj_s *body);
void InitCameraTargetMaterial(void);
// A camera shake; with a source point it fades with the point's distance
// from the player.
void JudderGameCamera(struct cammtx_s *camera, float strength, struct kavec_s *source);
// Starts a blend of the camera to its new view over that many seconds.
void BlendGameCamera(struct cammtx_s *camera, float seconds);

// Called by the level load and the loading screens.
void InitRails(void);
// 1 when rail position a lies ahead of rail position b on the same group of rails.
int FurtherALONG(int rail_a, int along_a, float fraction_a, int rail_b, int along_b, float fraction_b);
// 1 when rail position a lies behind rail position b on the same group of rails.
int FurtherBEHIND(int rail_a, int along_a, float fraction_a, int rail_b, int along_b, float fraction_b);
// Starts a blend of the camera from where it is over that many seconds.
void BlendGameCamera(struct cammtx_s *camera, float seconds);

// The rail position of a point into out, or TempRPos when out is null; the
// result's rail, segment and fraction are also left in temp_iRAIL,
// temp_iALONG and temp_fALONG (-1 and -1 when the level has no rails).
void GetALONG(struct kavec_s *pos, RailPosition *out, int rail, int segment);
// The best rail position of a point (rail and segment are hints, -1 none)
// into out; its segment, -1 none.
int ComplexRailPosition(struct kavec_s *pos, int rail, int segment, RailPosition *out, int filtered);
