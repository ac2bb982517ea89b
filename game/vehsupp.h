// The vehicle code's toolbox: angles in float degrees over the engine's sine
// table, the half-life seeks, the seconds timer, cheap random numbers, the
// sound calls with a volume, the draw record MYDRAW, vector setters, the
// spline walkers and the debug drawing.
#pragma once

#include <stdint.h>

#include "game/creature.h"
#include "game/vehicle.h"
#include "kamath/kamath.h"

// 65536 / 360 as the nearest float: degrees to 16-bit engine angles (truncated).
#define VEH_DEG_TO_ANG 182.04445f

// The tick step in seconds and the vehicle models' animation rate, by rate.
float VehTickSeconds(void);
float VehAnimRate(void);

// Angles in degrees.
float Rationalise360f(float angle);                    // into [-180, 180)
int LimitAng360f(float *angle, float lo, float hi);    // 1 when it lay in [lo, hi]
float Sin360f(float angle);
float Cos360f(float angle);
int ASin(float x); // 16-bit angle
int ACos(float x);
float ASin360f(float x);
float ACos360f(float x);

// Vectors.
float DotProduct(struct kavec_s *a, struct kavec_s *b);
struct kavec_s *CrossProduct(struct kavec_s *out, struct kavec_s *a, struct kavec_s *b);
// The length of a - b over the components the mask counts: 0x1 d.x when
// positive, 0x2 when negative, 0x10/0x20 d.y, 0x100/0x200 d.z.
enum { VEH_AXES_ALL = 0x333 };
float ControlledDist(struct kavec_s *a, struct kavec_s *b, int mask);
float fsign(float x);

// The fraction of the way one step of dt closes with half-life h.
float HalfLifeFactor(float halflife, float dt);
void SeekHalfLife(float *value, float target, float halflife, float dt);
void SeekHalfLifeLim(float *value, float target, float limit, float halflife, float dt);
void SeekHalfLifeKAVEC(struct kavec_s *value, struct kavec_s *target, float halflife, float dt);
void SeekAngHalfLife360f(float *angle, float target, float halflife, float dt);
void SeekAngLimHalfLife360f(float *angle, float target, float limit, float halflife, float dt);
void SeekAngHalfLife(int16_t *angle, int target, float halflife, float dt);
void ApplyFriction(float *value, float friction, float dt);
// Counts a seconds timer down by one tick unless paused: 1 once it has run out.
int ProcessTimer(float *timer);
float frand(void);   // [0, 1)
float frandPN(void); // [-1, 1)

// Sound with a volume of 0..0x7FFF (16383 is the table's full volume).
int GetVolumeI(float volume);
void MyGameSfx(int id, struct kavec_s *position, int volume);
void MyGameSfxLoop(int id, struct kavec_s *position, int volume);
void MyGameSfxLoopVolPitch(int id, struct kavec_s *position, int volume, int pitch);

// The draw record.
int MyInitModelNew(struct MYDRAW *draw, int character, int action, int joints, struct KAJOINTANIM_s *list,
                   struct kavec_s *position);
void MyAnimateModelNew(struct MYDRAW *draw, float rate);
int MyDrawModelNew(struct MYDRAW *draw, struct kamtx_s *m, struct kamtx_s *locators);
void MyResetAnimPacket(AnimPacket *packet, int action);
void MyChangeAnim(struct MYDRAW *draw, int action);
void GetLocatorMtx(struct CharacterModel *model, struct kamtx_s *locators, float heading);
void GetLocatorMtxMyDraw(struct MYDRAW *draw, struct kamtx_s *locators, struct kamtx_s *m);

// Setters; the Pntr forms return a static vector that lasts until the next
// call of the same function.
struct kavec_s *SetKaVec(struct kavec_s *v, float x, float y, float z);
struct kaquat_s *SetKaQuat(struct kaquat_s *q, float x, float y, float z, float w);
struct kavec_s *SetKaVecPntr(float x, float y, float z);
struct kavec_s *SetKaVecPntrA(float x, float y, float z);
extern struct kavec_s NullKaVec;

// The spline walkers.
void FindSplineTargetPoint(struct SPLINEFOLLOW *follow, int mask, struct kavec_s *ref, struct kavec_s *target,
                           int wrap, int overshoot);
float FindSplineClosestPointAndDist(struct SPLINEFOLLOW *follow, int mask, struct kavec_s *ref,
                                    struct kavec_s *point, int wrap);

// Debug drawing, only under DremmInTheHouse.
void DrawSphere(struct kavec_s *centre, float radius, float yscale);
void DrawCross(struct kavec_s *centre, int colour, float size);
void DrawDeformedCross(struct kavec_s *centre, struct kavec_s *sizes, int colour, float heading);
void DrawLine(struct kavec_s *a, struct kavec_s *b, int colour);
void DrawLineRel(struct kavec_s *a, struct kavec_s *offset, int colour);
void PrintVec(int line, struct kavec_s *v);
