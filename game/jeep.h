// The jeep: its driving, wheels and drawing, the tyre trails of wheeled
// vehicles, the jeep cameras and the level-3 race against four buggies that
// replay recorded paths.
#pragma once

#include <stdint.h>

#include "game/vehicle.h"
#include "kamath/kamath.h"

struct cammtx_s;
struct kagspline_s;
struct kapad_s;

// ---- the jeep ----
enum { JEEP_CHARACTER = 99, JEEP_RESTART_POINTS = 10 };
struct jeeprestart_s {
    float x, y, z;
    int32_t angle; // the low 16 bits are the heading
};
extern struct JEEPSTRUCT PlayerJeep;
extern int32_t JeepFrame, ResetJeepCamera, CurrentDebugJeep, VoslanInTheHouse;
extern struct kavec_s ExhaustPos[2], WesternPlayerStart;
extern float DropAdj;
// Ends at the first entry whose z is 100000 or more.
extern const struct jeeprestart_s WesternRestartPoints[JEEP_RESTART_POINTS + 1];

void DriveJeep(struct JEEPSTRUCT *jeep, struct kapad_s *pad);
void ProcessJeepMovement(struct JEEPSTRUCT *jeep, float dt);
void SpinWheelsJeep(struct JEEPSTRUCT *jeep, float dt);
void SetUpJeepWheelPositions(struct JEEPSTRUCT *jeep);
void GenerateJeepWheelPoint(struct kavec_s *out, int i);
void DrawJeep(struct JEEPSTRUCT *jeep);
void GenerateJeepTargets(struct JEEPSTRUCT *jeep, float dt);
void TiltSeek(struct JEEPSTRUCT *jeep, float dt);
void TiltJeep(struct JEEPSTRUCT *jeep);
void FindTerrainType(struct JEEPSTRUCT *jeep);
void LimitSpeedZbyXZ(struct kavec_s *velocity, float limit);
void SteeringUpdate(float *value, float target);
void DrawJeepDebugStuff(void);
// The index of the restart point nearest to a position (least squared distance).
int NearestWesternRestart(const struct kavec_s *pos);

// ---- water balloons (the level-22 fight owns their tick and drawing) ----
enum { JEEP_BALLOONS = 6 };
struct jeepballoon_s {
    struct kavec_s pos; // 0
    struct kavec_s vel; // 12: units per second
    int32_t active;     // 24
    int32_t drawn;      // 28
    int32_t burst;      // 32
    int32_t raw36;      // 36
    float life;         // 40: seconds left
    int32_t heading;    // 44: a 16-bit angle
};
OM_LAYOUT(struct jeepballoon_s, 48, 4, 48, 4);
extern struct jeepballoon_s JeepBalloon[JEEP_BALLOONS];
extern int32_t FireBossHealth;
// Marks the level-22 rocks the moved point touches for smashing.
int CheckAgainstRocks(struct kavec_s *point, struct kavec_s *step);

// ---- tyre trails: 0..3 the jeep's wheels (0 also the snowboard's), 4..19 the buggies' ----
enum { JEEP_TRAILS = 20, JEEP_TRAIL_POINTS = 32 };
extern struct kwylltrail_s JeepTrail[JEEP_TRAILS][JEEP_TRAIL_POINTS];
extern int32_t TrailPntr[JEEP_TRAILS], TrailAir[JEEP_TRAILS], NewIntoTrail[JEEP_TRAILS], TrailActive[JEEP_TRAILS];
extern float NewCurrentIntensity[JEEP_TRAILS];
extern struct JEEPTRAILFEED GenericTrail;
void ProcessJeepTrail(struct JEEPTRAILFEED *feed, int index);
void NewSetTrailPos(struct kwylltrail_s *ring, int index, int entry, int unused, struct kavec_s *points, int start,
                    int angle);
void ProcessJeepTrails(void);
void NewInitTrail(void);
void EmptyTrail(int index);
int NewFindTrailAng(struct kavec_s *a, struct kavec_s *b);
void NewFadeOutLastTrail(struct kwylltrail_s *ring, int index, int count);

// ---- the jeep cameras ----
extern float JeepCamX, JeepCamY, JeepRailCamTween2, JCDist;
extern struct kavec_s IdealCamPos, IdealObjPos, JeepCamPos2, JeepvPos, JeepvObj;
extern struct SPLINEFOLLOW JeepFollowSpline;
extern struct kagspline_s *JeepIntroCamSpline, *JeepIntroLookSpline;
void JeepCamFollowAng(struct cammtx_s *camera, int ideal);
void JeepCam(struct cammtx_s *camera);
void JeepCamIntro(struct cammtx_s *camera);
void DoCamMtx(struct cammtx_s *camera, struct kavec_s *look, struct kavec_s *pos);
void LimitCam(struct SPLINEFOLLOW *follow, struct kavec_s *pos, float dist, float height);
void BlendKAVECs(struct kavec_s *out, struct kavec_s *a, struct kavec_s *b, float t);

// ---- the level-3 race ----
// One recorded pose of a buggy, 1/60 s apart in its path file.
struct BUGGYDATA {
    float quat[4];   // 0: x, y, z, w
    int16_t x;       // 16: x * 128
    int16_t y;       // 18: y * 16384
    int16_t z;       // 20: (z - 380) * 80
    int16_t steer;   // 22: steering * 9 / 8
    int8_t wheel[4]; // 24: -(suspension drop) * 256
};
OM_LAYOUT(struct BUGGYDATA, 28, 4, 28, 4);
enum { WESTERN_BUGGIES = 4 };
struct ENEMYJEEP {
    struct kavec_s pos;
    uint8_t raw12[4];
    struct MYDRAW draw;
    float pathtime; // seconds along the path
    uint8_t rawpt[4];
    struct KAJOINTANIM_s joints[4];
    struct kamtx_s locators[16]; // 0..3 the wheel points, filled when drawn
    int32_t lastdrawn;           // JeepFrame when last drawn
    struct JEEPTRAILFEED wheeltrail[4];
    float animspeed;
    uint8_t active;  // a buggy without a path takes no part
    uint8_t visible;
    uint8_t trails;
};
extern struct ENEMYJEEP EnemyJeep[WESTERN_BUGGIES];
extern struct BUGGYDATA *BuggyData[WESTERN_BUGGIES];
extern int32_t BuggyDataMax[WESTERN_BUGGIES];
extern float WesternTime;
extern const int32_t WesternBuggyCharacter[WESTERN_BUGGIES];
extern int32_t DrevanlyFinished, DrevanlyPosition;

// Loads the path file of buggy i at buffer (a file larger than the room to
// end stops the game naming it); returns the end of the data.
void *LoadBuggyPath(void *buffer, void *end, int i);
void *LoadBuggyData(void *buffer, int i);
void PackBuggyData(struct BUGGYDATA *out, struct JEEPSTRUCT *jeep);
// Decodes record k's position.
struct kavec_s BuggyDataPos(const struct BUGGYDATA *d);
int CurrentWesternPosition(void);
void InitEnemyJeeps(void);
void InitEnemyJeep(struct ENEMYJEEP *buggy, int character);
void ProcessEnemyJeep(struct ENEMYJEEP *buggy);
void DrawEnemyJeep(struct ENEMYJEEP *buggy);
void ProcessEnemyJeeps(void);
void DrawEnemyJeeps(void);
void AnimateForLightsEnemyJeeps(void);
void AnimateForLightsEnemyJeep(struct ENEMYJEEP *buggy);
// Poses a buggy from its path at its path time (position, and the matrix
// when wanted); 0 when it has no path.
int PoseEnemyJeep(struct ENEMYJEEP *buggy, struct kamtx_s *matrix);
