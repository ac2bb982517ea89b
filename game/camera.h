// The game camera and the rail camera.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/data/om_xrec.h"
#include "kamath/kamath.h"

struct kamtl_s;
struct obj_s;

// The game camera: where it is, what it eases toward and how, and the
// matrix built from them each tick. The same bytes on the console and on
// the host.
struct cammtx_s {
    struct kamtx_s mtx;           // 0: the world matrix, translation in elements 12 to 14
    struct kamtx_s mtx2;          // 64: a second matrix's room, unused
    float rot[9];                 // 128: mtx's 3x3 rotation, row by row
    struct kavec_s pos;           // 164
    struct kavec_s blendpos;      // 176: the target when the running blend started
    struct kavec_s target;        // 188: the blended target of the last tick
    uint8_t pad200[12];           // 200
    float rate[3];                // 212: the easing rates of x, y and z
    float railshift;              // 224: how far the rail camera's point walks along its rail
    float sideshift;              // 228: the sideways view's shift along the rail's heading
    float judder;                 // 232: seconds of shake left
    float blendtime;              // 236
    float blendduration;          // 240: no blend runs while blendtime >= blendduration
    int32_t xrot, yrot, zrot;     // 244: pitch, yaw and roll of mtx
    uint16_t blendxrot, curxrot;  // 256: the angles when the blend started, the blended ones
    uint16_t blendyrot, curyrot;  // 260
    uint16_t blendzrot, curzrot;  // 264
    uint16_t playerangle;         // 268: heading from the camera to the player
    uint8_t pad270[6];            // 270
    uint8_t mode;                 // 276: 255 after a reset
    int8_t lookrail;              // 277: -1 after a change of mode
    int16_t lookseg;              // 278: -1 after a change of mode
    uint16_t hubangle;            // 280: the angle around the hub's centre
    uint8_t vertical;             // 282: the player's best rail position was vertical last tick
    uint8_t togglecam;            // 283: set to 255 by a vehicle zone with a camera spline
};
OM_LAYOUT(struct cammtx_s, 284, 4, 284, 4);
static_assert(offsetof(struct cammtx_s, pos) == 164 && offsetof(struct cammtx_s, rate) == 212 &&
                  offsetof(struct cammtx_s, xrot) == 244 && offsetof(struct cammtx_s, playerangle) == 268 &&
                  offsetof(struct cammtx_s, mode) == 276 && offsetof(struct cammtx_s, togglecam) == 283,
              "cammtx_s: a field moved");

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

enum { CAMERA_RAILS = 8, CAMERA_CANDIDATES = 3, CAMERA_NO_MODE = 255, RAIL_NONE = 255 };

// The rail table, built per level; rail i belongs to extension tRailExt[i]:
// 0 to 4 the main route in order, 5 the bonus, 6 the death route, 7 the gem
// path.
extern struct rail_s Rail[CAMERA_RAILS];
extern int32_t nRAILS;
// The player's rail candidates of the last filtered search, the best of
// them (null none) and their count; the temp_ set of the last unfiltered one.
extern RailPosition cRPos[CAMERA_CANDIDATES];
extern RailPosition *best_cRPos;
extern int32_t cRPosCOUNT;
extern RailPosition temp_cRPos[CAMERA_CANDIDATES];
extern RailPosition *temp_best_cRPos;
extern int32_t temp_cRPosCOUNT;
// What the last rail query found, for its caller to read right after it.
extern int32_t temp_iRAIL, temp_iALONG;
extern float temp_fALONG, temp_fACROSS;
extern RailPosition TempRPos;
// 0, 1 when the last walk ran off the rail's last point, 2 off its first.
extern int32_t temp_rail_end;
extern const char *tRailExt[CAMERA_RAILS];
extern const char *tInPlatRail, *tInCamRail, *tLeftRail, *tMidRail, *tRightRail, *tOutCamRail, *tOutPlatRail;

// The game camera and what its tick leaves for the rest of the frame.
extern struct cammtx_s GameCam;
extern struct cammtx_s *pCam;
extern int32_t cut_on;
extern struct kagspline_s *pVIS;
extern int32_t iVIS;
extern uint16_t best_railangle;
extern struct kamtl_s *ctmtl;
extern float NORMALCAMERAHEIGHT, CAMTOTARKO1, CAMTOTARKO2, CAMTOSUB, CAMTOJEEP, CAMHEIGHT, SIDECAMDISTANCE;
extern float CAMSTOPNEAR, CAMSTOPFAR;
extern float LOGOCAMX, LOGOCAMY, LOGOCAMZ;
extern struct kavec_s BOSSCAMPOS, BOSSCAMPOS2;

// The rolling-sphere camera's height above the sphere, eased every tick;
// each life starts it low again.
extern float KWYLLCAMHEIGHT;

// Called by the game's main loop.
void ResetGameCameras(struct cammtx_s *camera, int n);
// The camera tick; the port's wrapper runs the console body between its
// hooks.
void MoveGameCamera(struct cammtx_s *camera, struct obj_s *body);
void MoveGameCamera__retail(struct cammtx_s *camera, struct obj_s *body);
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
// The rail position of a point into out, or TempRPos when out is null; the
// result's rail, segment and fraction are also left in temp_iRAIL,
// temp_iALONG and temp_fALONG (-1 and -1 when the level has no rails).
void GetALONG(struct kavec_s *pos, RailPosition *out, int rail, int segment);
// The best rail position of a point (rail and segment are hints, -1 none)
// into out; its segment, -1 none.
int ComplexRailPosition(struct kavec_s *pos, int rail, int segment, RailPosition *out, int filtered);
// The position of a point on one rail from a start segment (-1 none); the
// height distance of the hit, 0 when the rail does not exist.
float BestRailPosition(struct kavec_s *pos, RailPosition *out, int rail, int segment);
// The derived fields of a found position; any output may be null.
void RailInfo(RailPosition *rpos, struct kavec_s *pos, int16_t *railangle, uint16_t *camangle, uint8_t *camside);
// Walks dist along the camera spline from rpos's point, backward when asked:
// the point into pos, the segment into TempRPos, the end into temp_rail_end.
void MoveRailPosition(struct kavec_s *pos, RailPosition *rpos, float dist, int backward);
// 1 when the point lies inside the area outlined by points 1 on of the
// spline (every point when it has fewer than 2).
int InSplineArea(struct kavec_s *point, struct kagspline_s *spline);
// -2 when the body faces more than a third of a turn away from a rail seen
// from behind or ahead, else 0.
float LookUpDownRail(struct obj_s *body, int railangle, int camside);
// The camera-target marker, a debug aid no code draws.
void DrawCameraTarget(struct kavec_s *point);
void DrawMtlLine3D(struct kamtl_s *material, struct kavec_s *from, struct kavec_s *to);
void AddCross(struct kavec_s *point, uint32_t colour, float size);
