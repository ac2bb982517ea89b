// Vehicles, buggies and the records of the vehicle levels.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "game/creature.h"

// Called by the level finish: the objectives still open on a vehicle level,
// 0 elsewhere.
int GetCurrentLevelObjectives(void);

// The flying vehicle's and the level-21 arena's cameras: each writes the
// game camera's record for this tick.
struct cammtx_s;
void GliderCam(struct cammtx_s *camera);
void RumbleCam(struct cammtx_s *camera);
// The level-3 race's start countdown; set to make the arena camera snap.
extern float WesternCountdown;
extern int32_t ResetKwyllCamera;

struct VEHICLE {
    uint8_t raw0[248];   // 0
    int16_t *TerrHandle; // 248
    uint8_t raw252[4];   // 252 (host 256)
};
OM_LAYOUT(struct VEHICLE, 256, 4, 264, 8);

struct SPLINEFOLLOW {
    struct kagspline_s *Spline; // 0
    uint8_t raw4[44];           // 4 (host 8)
};
OM_LAYOUT(struct SPLINEFOLLOW, 48, 4, 56, 8);

struct SIMWHEEL {
    int32_t raw[10]; // 0
};
OM_LAYOUT(struct SIMWHEEL, 40, 4, 40, 4);

struct NEWBUGGY {
    struct creature_s *owner; // 0
    uint8_t raw4[72];         // 4 (host 8)
    struct MYDRAW shell;      // 76 (host 80)
    struct MYDRAW vostig;     // 300 (host 336)
    uint8_t raw524[356];      // 524 (host 592)
    int16_t *terrhandle;      // 880 (host 952)
    uint8_t raw884[16];       // 884 (host 960)
};
OM_LAYOUT(struct NEWBUGGY, 900, 4, 976, 8);

struct JEEPSTRUCT {
    struct creature_s *Cre;     // 0
    struct MYDRAW ChassisDraw;  // 4 (host 8)
    uint8_t raw228[1822];       // 228 (host 264)
    int32_t raw2052;            // 2052 (host 2088)
    uint8_t raw2056[46];        // 2056 (host 2092)
    int32_t raw2104;            // 2104 (host 2140)
    uint8_t raw2108[24];        // 2108 (host 2144)
    struct SPLINEFOLLOW Spline; // 2132 (host 2168)
    uint8_t raw2180[4];         // 2180 (host 2224)
    struct VEHICLE Move;        // 2184 (host 2232)
};
OM_LAYOUT(struct JEEPSTRUCT, 2440, 4, 2496, 8);

struct GLIDERSTRUCT {
    struct creature_s *Cre;            // 0
    uint8_t raw4[1060];                // 4 (host 8)
    struct kavec_s *MovingTargetPoint; // 1064 (host 1072)
    struct kavec_s *MovingTargetVel;   // 1068 (host 1080)
    uint8_t raw1072[16];               // 1072 (host 1088)
};
OM_LAYOUT(struct GLIDERSTRUCT, 1088, 4, 1104, 8);

typedef struct {
    uint8_t raw0[4];             // 0
    struct animlist animlist[5]; // 8
} SPACEANIM;
OM_LAYOUT(SPACEANIM, 128, 8, 168, 8);

struct POINTANG {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct POINTANG, 16, 4, 16, 4);

struct vehmask_s {
    uint8_t raw0[24];         // 0
    struct MYDRAW draw;       // 24
    uint8_t raw248[52];       // 248 (host 280)
    struct kavec_s *point[2]; // 300 (host 336)
    uint8_t raw308[64];       // 308 (host 352)
};
OM_LAYOUT(struct vehmask_s, 372, 4, 416, 8);

struct plane_s {
    uint8_t raw0[36];   // 0
    struct MYDRAW draw; // 36 (host 40)
};
OM_LAYOUT(struct plane_s, 260, 4, 296, 8);

struct battleship_s {
    uint8_t raw0[4];      // 0
    struct MYDRAW draw;   // 4 (host 8)
    uint8_t raw228[1136]; // 228 (host 264)
};
OM_LAYOUT(struct battleship_s, 1364, 4, 1400, 8);

struct biggun_s {
    uint8_t raw0[4];     // 0
    struct MYDRAW draw;  // 4 (host 8)
    uint8_t raw228[112]; // 228 (host 264)
};
OM_LAYOUT(struct biggun_s, 340, 4, 376, 8);

struct drezblimp_s {
    uint8_t raw0[4];    // 0
    struct MYDRAW draw; // 4 (host 8)
    uint8_t raw228[80]; // 228 (host 264)
};
OM_LAYOUT(struct drezblimp_s, 308, 4, 344, 8);

struct gunboat_s {
    uint8_t raw0[8];    // 0
    struct MYDRAW draw; // 8
    uint8_t raw232[76]; // 232 (host 264)
};
OM_LAYOUT(struct gunboat_s, 308, 4, 344, 8);

struct gliderbomb_s {
    uint8_t raw0[48];              // 0
    struct kavec_s *targetpntr;    // 48
    struct kavec_s *targetvelpntr; // 52 (host 56)
    uint8_t raw56[12];             // 56 (host 64)
};
OM_LAYOUT(struct gliderbomb_s, 68, 4, 80, 8);

struct jeeprock_s {
    uint8_t raw0[48];      // 0
    struct NEWBUGGY kwyll; // 48
    uint8_t raw948[32];    // 948 (host 1024)
};
OM_LAYOUT(struct jeeprock_s, 980, 4, 1056, 8);

struct satellite_s {
    uint8_t raw0[4];                // 0
    struct MYDRAW draw;             // 4 (host 8)
    uint8_t raw228[56];             // 228 (host 264)
    struct spacestation_s *station; // 284 (host 320)
    uint8_t raw288[4];              // 288 (host 328)
};
OM_LAYOUT(struct satellite_s, 292, 4, 336, 8);

struct spacestation_s {
    uint8_t raw0[112];                 // 0
    struct satellite_s *satellites[3]; // 112
    uint8_t raw124[84];                // 124 (host 136)
};
OM_LAYOUT(struct spacestation_s, 208, 4, 224, 8);

struct qubbo_s {
    struct MYDRAW draw;   // 0
    uint8_t raw224[1232]; // 224 (host 256)
};
OM_LAYOUT(struct qubbo_s, 1456, 4, 1488, 8);

struct weatherboss_s {
    uint8_t raw0[16];           // 0
    struct MYDRAW maindraw;     // 16
    struct MYDRAW bonesdraw;    // 240 (host 272)
    uint8_t raw464[1104];       // 464 (host 528)
    struct kagspline_s *spline; // 1568 (host 1632)
    uint8_t raw1572[56];        // 1572 (host 1640)
};
OM_LAYOUT(struct weatherboss_s, 1628, 4, 1696, 8);

// Called by the game's main loop.
void VehicleSetup(void);
void ProcessVehicleLevel(struct kapad_s *pad);
void DrawExtraCreatures(void);
// The vehicles the creature drawing hands to their own routines: the rolling
// sphere, the jeep (0 when it drew nothing) and the flying craft, which
// leaves its matrix in mTEMP.
void DrawKwyll(struct creature_s *creature);
int DrawPlayerJeep(struct creature_s *creature);
void DrawGlider(struct creature_s *creature);
void DrawVehicleTrail(void);

// Called by the level load and the loading screens.
void LoadVehicleStuff(void);
void ResetTubs(void);
// Resets a vehicle level (its completion timer, flags and its own reset).
void ResetVehicleLevel(int flag);

// The player's vehicle resets of a life: the level-24 flight's start, the
// jeep, the rolling sphere.
struct creature_s;
void SetWeatherStartPos(struct creature_s *creature);
void ResetJeep(struct creature_s *creature);
void ResetKwyll(struct creature_s *creature);

// The player tick's hand-overs to the vehicles: a ridden vehicle that the
// tick does not steer itself, the ride-ons' own movers and the animation of
// every ridden vehicle; whether the level-22 fire boss holds the player.
struct kapad_s;
void MoveVehicle(struct creature_s *player, struct kapad_s *pad);
void MoveSUBMARINE(struct creature_s *player, struct kapad_s *pad);
void MoveSCOOTER(struct creature_s *player, struct kapad_s *pad);
void MoveMINECART(struct creature_s *player, struct kapad_s *pad);
void MoveOFFROADER(struct creature_s *player, struct kapad_s *pad);
void MoveSNOWBOARD(struct creature_s *player, struct kapad_s *pad);
void MoveMINETUB(struct creature_s *player, struct kapad_s *pad);
void MoveFIREENGINE(struct creature_s *player, struct kapad_s *pad);
void MoveGYRO(struct creature_s *player, struct kapad_s *pad);
void MoveMECH(struct creature_s *player, struct kapad_s *pad);
void AnimateGLIDER(struct creature_s *player);
void AnimateGYRO(struct creature_s *player, struct kapad_s *pad);
void AnimateMECH(struct creature_s *player);
void AnimateKWYLLSPHERE(struct creature_s *player);
void AnimateJEEP(struct creature_s *player);
void AnimateSCOOTER(struct creature_s *player);
void AnimateDROPSHIP(struct creature_s *player);
void AnimateMINECART(struct creature_s *player);
void AnimateMOSQUITO(struct creature_s *player);
void AnimateOFFROADER(struct creature_s *player);
void AnimateSNOWBOARD(struct creature_s *player);
void AnimateMINETUB(struct creature_s *player);
void AnimateFIREENGINE(struct creature_s *player);
void AnimateSUBMARINE(struct creature_s *player);
int FireBossHoldPlayer(void);
// The off-road race's speeds per second, the seek factor of its steering,
// its speed time and the start countdown (positive while it runs).
extern float DREVANLYSPEED, DREVANLYBOOSTSPEED, OFFROADERSEEK, offroader_speedtime;
extern int32_t DrevanlyCountDownValue;
