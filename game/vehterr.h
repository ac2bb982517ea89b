// Vehicle terrain following: pushing embedded probe points out of the
// collision terrain, a sliding cast for one point, and the four-wheel
// follower with its chassis pose and ground normal.
#pragma once

#include <stdint.h>

#include "game/vehicle.h"
#include "kamath/kamath.h"
#include "kamath/katrig.h"

// The probe radius of all wheel work.
#define VEH_WHEEL_RADIUS 0.23669f
enum { VEH_WHEELS = 4, VEH_PROBE_EMBEDDED = 0x10 };

extern struct kavec_s WorldAxis[3];
extern struct kavec_s TempX, TempY, TempZ;
// The heading guard's memory: it lasts for the program's run.
extern uint16_t OldBase;
extern uint8_t LastJeepWithinBounds;

// The jeep's: the wheel points in the body frame (0..3 the wheels, 4 the
// pivot, 5 the wheel centre), the course direction, and its matrix builder.
extern struct kavec_s BaseWheelPosition[6];
extern uint16_t JeepBaseAng;
void NewGenerateJeepMatrix(struct kamtx_s *m, int yaw, int xrot, int zrot, int prex, int prez,
                           struct kavec_s *translation);

// The handle is a terrain scan handle (a null one finds nothing).
int TryUnembeddPointDir(struct kavec_s *point, const struct kavec_s *dirA, const struct kavec_s *dirB, float radius,
                        int16_t *handel);
int TryUnembeddPointDirSimple(struct kavec_s *point, const struct kavec_s *dir, float radius, int16_t *handel,
                              float step, int passes);
int TryUnembeddPointSafe(struct kavec_s *point, const struct kavec_s *safe, int16_t *handel, float radius);
// Moves point toward target sliding along walls and creases; axes are the
// body's X axis, then its up axis. 1 when a pass was damped.
int MyCast(struct kavec_s *point, const struct kavec_s *target, const struct kavec_s *axes, float radius, int passes,
           int steer, int unused, int16_t *handel);
struct kavec_s *TerrainVehicleSoft(struct kavec_s *delta, struct VEHICLE *v, const struct kavec_s *step);
void BestGuessActualsJeep(struct VEHICLE *v);
int16_t FindSurfaceNormalAndUnembedd(struct VEHICLE *v, float dt);
float FindVehicleNormalGiven4Points(struct kavec_s *normal, const struct kavec_s *points);
void FindSurfaceRotXZFromNormal(const struct kavec_s *normal, int16_t *angx, int16_t *angz);

// The engine's rotations of a row vector by a 16-bit angle, as its matrix
// rotations turn the rows of a matrix.
static inline struct kavec_s VehTurnX(struct kavec_s v, int a)
{
    float s = KaSin(a), c = KaCos(a);
    return {v.x, v.y * c - v.z * s, v.z * c + v.y * s};
}
static inline struct kavec_s VehTurnY(struct kavec_s v, int a)
{
    float s = KaSin(a), c = KaCos(a);
    return {v.z * s + v.x * c, v.y, v.z * c - v.x * s};
}
static inline struct kavec_s VehTurnZ(struct kavec_s v, int a)
{
    float s = KaSin(a), c = KaCos(a);
    return {v.x * c - v.y * s, v.y * c + v.x * s, v.z};
}
