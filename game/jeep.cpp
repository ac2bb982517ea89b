// The jeep: a four-wheeled car driven along a course given by the camera
// rail. The stick steers relative to the camera, kept within 45 degrees of
// the course; the four wheels follow the ground through the terrain
// follower. Then its tyre trails, its three cameras and the level-3 race
// against four buggies that replay recorded paths.
#include "game/jeep.h"

#include "game/bgload.h"
#include "game/camera.h"
#include "game/crate.h"
#include "game/game.h"
#include "game/game_deb.h"
#include "game/game_obj.h"
#include "game/grobo.h"
#include "game/level.h"
#include "game/main.h"
#include "game/move.h"
#include "game/sfx.h"
#include "game/spline.h"
#include "game/vehsupp.h"
#include "game/vehterr.h"
#include "gamelib/terrain.h"
#include "ka3d/kaanim.h"
#include "ka3d/kafont.h"
#include "ka3d/karndr.h"
#include "kacore/kafile.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"
#include "kamath/kaquat.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_game.h"
#include "port/host/om_hz.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

// Drives the player's jeep and runs the race around it. On a tick MovePlayerJeep reads the pad,
// DriveJeep turns it into a heading and speed and moves the vehicle over the terrain, and the
// results go back to the creature before its collisions, matrix, wheels and trails are worked out.
// ProcessWesternArenaLevel runs the countdown, the buggies' path times and the player's place,
// while DrawEnemyJeeps poses the buggies from their records, so drawing also moves them. The
// cameras share JeepCamX, JeepCamY and the ideal view, and steering outside level 22 reads
// JeepCamY back. LoadWesternArenaData must come before WesternArenaReset, or the buggies find no
// paths and stay inactive.
JEEPSTRUCT PlayerJeep;
int32_t JeepFrame;
int32_t ResetJeepCamera;
int32_t CurrentDebugJeep = -1;
int32_t VoslanInTheHouse;
// Given in the model's own axes. The model faces backward, so a positive z lies behind the jeep.
kavec_s ExhaustPos[2] = {{0.055f, 0.38f, 0.6f}, {-0.055f, 0.38f, 0.6f}};
kavec_s WesternPlayerStart = {-0.45f, 0.0f, -3.0f};
// Height above the restart point from which jeep_restarts drops the jeep.
float DropAdj = 2.0f;
// Entries 0 to 3 are the wheels, 4 is the middle of the front axle and 5 the middle of the four
// wheels.
kavec_s BaseWheelPosition[6];
uint16_t JeepBaseAng;
// The last row is an end mark: NearestWesternRestart stops at the first z of 100000 or more.
const jeeprestart_s WesternRestartPoints[JEEP_RESTART_POINTS + 1] = {
    {1.22f, -0.5f, 145.26f, -3289},   {-25.66f, -0.5f, 189.08f, -2860}, {-26.71f, -0.15f, 268.25f, 10157},
    {-8.07f, 0.0f, 291.44f, 1716},    {-42.61f, 0.0f, 408.52f, -5589},  {-73.24f, -0.5f, 486.65f, 12168},
    {-2.03f, 0.0f, 519.73f, -1197},   {-7.46f, 0.0f, 559.07f, 1257},    {-27.59f, 0.0f, 671.38f, 9698},
    {-9.8f, 0.0f, 691.61f, 1000},     {0.0f, 0.0f, 1000000.0f, 0},
};

// Each trail is a ring of edge pairs. Trails 0 to 3 belong to the player's wheels, and wheel w of
// buggy i uses 4 + 4 * i + w.
kwylltrail_s JeepTrail[JEEP_TRAILS][JEEP_TRAIL_POINTS];
// TrailPntr is the ring's current entry and TrailAir is 1 while the trail is broken off.
// NewIntoTrail counts entries set since the last start, up to 8, and TrailActive is a countdown to
// emptying the ring.
int32_t TrailPntr[JEEP_TRAILS], TrailAir[JEEP_TRAILS], NewIntoTrail[JEEP_TRAILS], TrailActive[JEEP_TRAILS];
float NewCurrentIntensity[JEEP_TRAILS];
JEEPTRAILFEED GenericTrail;

// JeepCamX is the pitch and JeepCamY the yaw, both in degrees. JeepRailCamTween2 is the share of
// the follow camera still mixed into the rail camera.
float JeepCamX, JeepCamY, JeepRailCamTween2, JCDist = 12.0f;
kavec_s IdealCamPos, IdealObjPos, JeepCamPos2, JeepvPos, JeepvObj;
SPLINEFOLLOW JeepFollowSpline;
kagspline_s *JeepIntroCamSpline, *JeepIntroLookSpline;

ENEMYJEEP EnemyJeep[WESTERN_BUGGIES];
BUGGYDATA *BuggyData[WESTERN_BUGGIES];
int32_t BuggyDataMax[WESTERN_BUGGIES];
float WesternTime;
// Seconds left before the start; the race runs once it is exactly 0.
float WesternCountdown;
// DrevanlyCountDownValue goes from 5 to 1, then holds -1 for the first second of the race and 0
// after that.
int32_t DrevanlyCountDownValue, DrevanlyFinished, DrevanlyPosition;
const int32_t WesternBuggyCharacter[WESTERN_BUGGIES] = {144, 143, 142, 145};

namespace {

enum {
    LEVEL_ARENA = 3,
    LEVEL_FIREBOSS = 22,
    PAD_ACCELERATE = 0x40,
    PAD_DEBUG_STEP = 0x20,
    SURFACE_SLOW = 10,
    SURFACE_BOOST = 11,
    ACTION_IDLE = 29,
    DEB_EXHAUST = 91,
    DEB_DUST = 90,
    DEB_BUGGY_HIT = 136,
    SFX_GO = 76,
    SFX_COUNT = 79,
    SFX_HIT_A = 57,
    SFX_HIT_B = 66,
    DEATH_SPHERE = 11,
    CRATE_TNT = 9,
    CRATE_NITRO = 16,
    SPLTAB_FIRE = 27,
    SPLTAB_START_CAM = 68,
    SPLTAB_START_LOOK = 69,
    SPLINE_AXES = 771,
    STICK_DEAD = 32,
    ANGLE_45 = 8192,
    // Wraps ring indices with a bitwise and, which works because the ring's length is a power of
    // two; another length would break it.
    TRAIL_MASK = JEEP_TRAIL_POINTS - 1,
    TRAIL_TURN_LIMIT = 5461,
};
const float NO_GROUND = 2000000.0f;
// Two pi divided by 65536, the number of angle units in a turn.
const float ANG_TO_RAD = 9.58738e-5f;
const float FINISH_Z = 751.5f;
const float RESTART_FALL_Y = -0.8f;
// Just under 32, so the whole number put in the top byte of a trail's colour is at most 31.
const float TRAIL_FULL = 31.9999f;
const float TRAIL_RAMP_STEP = 12.8f;
const kavec_s UP = {0.0f, 1.0f, 0.0f};
const int BUGGY_RECORD = (int)sizeof(BUGGYDATA);

bool hz60(void) { return om_hz == 60; }
float tick(void) { return VehTickSeconds(); }
kavec_s vadd(const kavec_s &a, const kavec_s &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
kavec_s vsub(const kavec_s &a, const kavec_s &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
kavec_s vmul(const kavec_s &a, float k) { return {a.x * k, a.y * k, a.z * k}; }
kavec_s vmix(const kavec_s &a, const kavec_s &b, float t) { return vadd(vmul(a, 1.0f - t), vmul(b, t)); }
// Wraps to -32768..32767. Used on a difference of two angles it gives the short way round: 28672 -
// (-28672) = 57344 becomes -8192.
int16_t s16(int v) { return (int16_t)(uint16_t)v; }
float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

kavec_s rotate(const kavec_s &v, const kamtx_s &m)
{
    kavec_s r;
    KaVecMtxRotate(&r, &v, &m);
    return r;
}

kavec_s transform(const kavec_s &v, const kamtx_s &m)
{
    kavec_s r;
    KaVecMtxTransform(&r, &v, &m);
    return r;
}

kavec_s locator_point(const kamtx_s &m) { return {m.m[12], m.m[13], m.m[14]}; }

void set_joint(KAJOINTANIM_s *j, int index, int flags)
{
    uint8_t *b = (uint8_t *)j;
    b[KAJOINTANIM_JOINTIX] = (uint8_t)index;
    b[KAJOINTANIM_FLAGS] = (uint8_t)flags;
}

void joint_rot(KAJOINTANIM_s *j, float x, float y, float z)
{
    const float r[3] = {x, y, z};
    memcpy((uint8_t *)j + KAJOINTANIM_ROT, r, sizeof r);
}

void joint_trans_y(KAJOINTANIM_s *j, float y)
{
    const float t[3] = {0.0f, y, 0.0f};
    memcpy((uint8_t *)j + KAJOINTANIM_TRANS, t, sizeof t);
}

float ang_rad(int a) { return (float)s16(a) * ANG_TO_RAD; }

int model_joints(const MYDRAW &d)
{
    return d.Model && d.Model->obj ? (int)d.Model->obj->numjoints : 0;
}

// Yaw and pitch in degrees from position P to look point L.
void cam_angles(const kavec_s &P, const kavec_s &L, float *yaw, float *pitch)
{
    // The components are scaled by 256 before the integer arctangent so that small offsets keep
    // some fraction: 0.5 becomes 128. The height is negated, which makes looking down a positive
    // pitch.
    const kavec_s d = vsub(L, P);
    const float h = KaFsqrt(d.x * d.x + d.z * d.z);
    *yaw = (float)KaAtani(om_ee_s32(256.0f * d.x), om_ee_s32(256.0f * d.z)) / VEH_DEG_TO_ANG;
    *pitch = (float)KaAtani(om_ee_s32(-256.0f * d.y), om_ee_s32(256.0f * h)) / VEH_DEG_TO_ANG;
}

int deg_ang(float degrees) { return om_ee_s32(degrees * VEH_DEG_TO_ANG); }

// The camera record from JeepCamX, JeepCamY and the position.
void put_cam(cammtx_s *camera, const kavec_s &P)
{
    if (!camera)
        return;
    // Pitch first, then yaw, then the move. Turned about in another order, the camera would roll
    // or swing around the world's origin.
    KaMtxSetRotationX(&camera->mtx, deg_ang(JeepCamX));
    KaMtxRotateY(&camera->mtx, deg_ang(JeepCamY));
    KaMtxTranslate(&camera->mtx, &P);
    camera->pos = P;
    camera->xrot = (uint16_t)deg_ang(JeepCamX);
    camera->yrot = (uint16_t)deg_ang(JeepCamY);
}

// The shared angles are updated even when there is no camera record to fill.
void write_cam(cammtx_s *camera, const kavec_s &P, const kavec_s &L)
{
    cam_angles(P, L, &JeepCamY, &JeepCamX);
    put_cam(camera, P);
}

void follow_rail_visibility(void)
{
    // Without a valid rail position the last visibility path and index stay in force.
    if (!best_cRPos || best_cRPos->iRAIL < 0 || best_cRPos->iRAIL >= CAMERA_RAILS)
        return;
    pVIS = Rail[best_cRPos->iRAIL].pCAM;
    iVIS = best_cRPos->iALONG;
}

kagspline_s *spltab(int row) { return row >= 0 && row < SPLTAB_ROWS ? SplTab[row].spl : nullptr; }

// Meaningful just for elements of EnemyJeep, since it subtracts pointers within that array.
int buggy_index(const ENEMYJEEP *b) { return (int)(b - EnemyJeep); }

} // namespace

// ---- the jeep ----

void NewGenerateJeepMatrix(struct kamtx_s *m, int yaw, int xrot, int zrot, int prex, int prez,
                           struct kavec_s *translation)
{
    KaMtxSetIdentity(m);
    // The body's lean is applied first, in the car's own axes, then the yaw, then the slope of the
    // ground. With the yaw first the lean would be about the world's axes instead.
    KaMtxRotateX(m, prex);
    KaMtxRotateZ(m, prez);
    KaMtxRotateY(m, yaw);
    KaMtxRotateZ(m, zrot);
    KaMtxRotateX(m, xrot);
    if (translation)
        KaMtxTranslate(m, translation);
}

void SetUpJeepWheelPositions(struct JEEPSTRUCT *jeep)
{
    // The model's own wheel locators are read first, then replaced by the
    // fixed geometry the driving is tuned for.
    for (int i = 0; i < 4; i++)
        BaseWheelPosition[i] = locator_point(jeep->locators[i]);
    BaseWheelPosition[0] = {-0.35f, VEH_WHEEL_RADIUS, 0.529f};
    BaseWheelPosition[1] = {0.35f, VEH_WHEEL_RADIUS, 0.529f};
    BaseWheelPosition[2] = {-0.35f, VEH_WHEEL_RADIUS, -0.31f};
    BaseWheelPosition[3] = {0.35f, VEH_WHEEL_RADIUS, -0.31f};
    // With the values above, the front axle's middle is at z 0.529 and the centre of the four
    // wheels at z 0.1095.
    BaseWheelPosition[4] = vmul(vadd(BaseWheelPosition[0], BaseWheelPosition[1]), 0.5f);
    kavec_s c = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; i++)
        c = vadd(c, BaseWheelPosition[i]);
    BaseWheelPosition[5] = vmul(c, 0.25f);
}

void GenerateJeepWheelPoint(struct kavec_s *out, int i) { *out = BaseWheelPosition[i]; }

// Moves by 0.025 per call and stops on the target: 0.49 on its way to 0.5 goes to 0.5, not 0.515.
void SteeringUpdate(float *value, float target)
{
    if (*value < target)
        *value = fminf(*value + 0.025f, target);
    else
        *value = fmaxf(*value - 0.025f, target);
}

void LimitSpeedZbyXZ(struct kavec_s *v, float limit)
{
    v->x = clampf(v->x, -limit, limit);
    // Sideways speed eats into the forward limit: with a limit of 13 and x at 5 the root is 12 and
    // z may reach 13.2. The inner maximum keeps rounding from giving the root a negative number.
    // Backward speed is left alone.
    const float z = 1.1f * KaFsqrt(fmaxf(limit * limit - v->x * v->x, 0.0f));
    if (v->z > z)
        v->z = z;
}

int NearestWesternRestart(const struct kavec_s *pos)
{
    int best = 0;
    float bestd = 0.0f;
    // Squared distances are enough to compare. The first row is taken unseen so that bestd has a
    // value, and a tie keeps the earlier point.
    for (int i = 0; WesternRestartPoints[i].z < 100000.0f; i++) {
        const jeeprestart_s &r = WesternRestartPoints[i];
        const float dx = r.x - pos->x, dy = r.y - pos->y, dz = r.z - pos->z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (i == 0 || d < bestd) {
            best = i;
            bestd = d;
        }
    }
    return best;
}

void ProcessJeepMovement(struct JEEPSTRUCT *j, float dt)
{
    VEHICLE &v = j->vehicle;
    kamtx_s R, Ri;
    // R takes a vector from the car to the world with the vehicle's angles. Ri goes the other way
    // with the surface's angles, undoing the turns in reverse order.
    KaMtxSetIdentity(&R);
    KaMtxRotateY(&R, j->drawang);
    KaMtxRotateZ(&R, v.angz);
    KaMtxRotateX(&R, v.angx);
    KaMtxSetIdentity(&Ri);
    KaMtxRotateX(&Ri, -v.surfangx);
    KaMtxRotateZ(&Ri, -v.surfangz);
    KaMtxRotateY(&Ri, -j->drawang);
    float c = 1.0f, b = 1.0f;
    const bool near = (v.nearany & 1) != 0;
    if (near) {
        const float u = v.axisy.y, w = v.axisz.y;
        // The car's up axis has this vertical part: c is 0 up to about 30 degrees of slope, 1 from
        // 45 degrees, and in between it rises in a line, for example 0.415 at 0.8.
        c = u > 0.866f ? 0.0f : u < 0.707f ? 1.0f : (0.866f - u) / 0.159f;
        // The same idea for the forward axis: f is 1 for climbs up to 30 degrees and falls to 0 at
        // about 45, so the engine cannot pull the car up a wall.
        const float f = w > 0.707f ? 0.0f : w < 0.5f ? 1.0f : (0.707f - w) / 0.207f;
        // On the flat c is 0 and f is 1, which gives full drive; a slope of 45 degrees or more to
        // the side leaves half.
        b = (2.0f - c) * f * 0.5f;
    }
    if (near) {
        kavec_s L = rotate(v.vel, Ri);
        const float xb = L.x;
        ApplyFriction(&L.x, Level == LEVEL_FIREBOSS ? 11.4f : 9.5f, dt);
        // The side speed taken off by friction, per second and relative to 9.5, stands for the
        // force that rolls the body. In a slide the steering sets it instead.
        const float g = j->sliding ? -j->steerval : (xb - L.x) / dt / 9.5f;
        float hl;
        // A roll to the other side starts again from level rather than swinging back through the
        // old lean. Otherwise the roll builds up slowly, with a half-life of 0.5, and comes back
        // faster, with 0.1.
        if ((g < -0.1f && j->rollin > 0.1f) || (g > 0.1f && j->rollin < -0.1f)) {
            j->rollin = 0.0f;
            hl = 0.5f;
        } else if (j->sliding) {
            hl = 0.03f;
        } else {
            hl = KaFabs(j->rollin) > KaFabs(g) ? 0.1f : 0.5f;
        }
        SeekHalfLife(&j->rollin, g, hl, dt);
        // Kept from before friction and drive, because the pitch below is worked out from the
        // whole change in forward speed.
        const float zb = L.z;
        ApplyFriction(&L.z, j->stopped ? 6.0f : 2.0f, dt);
        // Grip is lost quickly in a slide and comes back more slowly after it, and the drive
        // target below is scaled by it.
        if (j->sliding)
            SeekHalfLife(&j->grip, 0.0f, 0.05f, dt);
        else
            SeekHalfLife(&j->grip, 1.0f, 0.3f, dt);
        float o = j->topspeed * j->drive * j->grip * b;
        if (j->groundtype == SURFACE_SLOW && Level != LEVEL_FIREBOSS)
            o *= 0.5f;
        // Drive speeds the car up and does not brake it. Above the target speed, friction alone
        // slows it down.
        if (o > L.z)
            SeekHalfLife(&L.z, o, 0.2f, dt);
        // Forward acceleration as a share of maxspeed per second: gaining 6.5 per second with a
        // maxspeed of 13 gives 0.5.
        float p = (L.z - zb) / dt / j->maxspeed;
        // Sideways speed is passed where the time goes, so the pitch is halved for each 3 units of
        // it.
        SeekHalfLife(&p, 0.0f, 3.0f, KaFabs(L.x));
        // A slide draws the pitch halfway towards 1: -0.4 becomes 0.3.
        if (j->sliding && p < 1.0f)
            p = (p + 1.0f) * 0.5f;
        SeekHalfLife(&j->pitchin, p, 0.1f, dt);
        LimitSpeedZbyXZ(&L, j->topspeed);
        if (v.nearall & 1) {
            // The downward speed taken away on landing is stored in bump before it is cut to zero.
            // Upward speed is kept, so the car can still leave the ground.
            j->bump -= L.y;
            if (L.y < 0.0f)
                L.y = 0.0f;
        } else {
            j->bump = 0.0f;
        }
        SeekHalfLife(&j->bump, 0.0f, 0.4f, dt);
        v.localvel = L;
        v.vel = rotate(L, R);
    } else {
        // Off the ground there is no steering force to lean on. Just x and z are slowed here; the
        // fall is handled below.
        j->rollin = 0.0f;
        ApplyFriction(&v.vel.x, 0.2f, dt);
        ApplyFriction(&v.vel.z, 0.2f, dt);
        v.localvel = rotate(v.vel, Ri);
    }
    // While groundall's low bit is clear, the vertical speed drops by 0.5 per call, near the
    // ground or not, because c is brought up to 1 first.
    if (!(v.groundall & 1)) {
        if (near && c < 1.0f)
            c = 1.0f;
        v.vel.y -= 0.5f * c;
    }
}

void SpinWheelsJeep(struct JEEPSTRUCT *j, float dt)
{
    // One turn of a wheel per 5 units of travel, in units of 65536 to the turn.
    const int r = (int)(j->vehicle.localvel.z * dt * 65536.0f * 2.0f / 10.0f);
    // Spin from the engine: at full drive 2 turns per second with full grip and 4 with none. The
    // rear wheels take this or the rolling speed, whichever is greater, so they spin on the spot
    // at a start.
    float g = j->drive * 4.0f * 65536.0f * dt / (j->grip + 1.0f);
    if ((float)r > g)
        g = (float)r;
    const int gi = (int)g;
    const int dh = s16(j->heading - j->oldheading);
    // Turning makes the two sides roll by different amounts. The front pair gets the heading's
    // change plus a quarter of the steering's, which needs the old values MovePlayerJeep saves
    // before DriveJeep.
    const int k = s16(dh + (s16(j->steer - j->oldsteer) >> 2));
    j->wheelspin[0] = (uint16_t)(j->wheelspin[0] - (r + k));
    j->wheelspin[1] = (uint16_t)(j->wheelspin[1] + (k - r));
    j->wheelspin[2] = (uint16_t)(j->wheelspin[2] - (gi + dh));
    j->wheelspin[3] = (uint16_t)(j->wheelspin[3] - (gi - dh));
    // A wheel whose wheelcast is 1 gets 6 turns per second added in the sense opposite to rolling
    // forward.
    for (int i = 0; i < 4; i++)
        if (j->vehicle.wheelcast[i] == 1)
            j->wheelspin[i] = (uint16_t)(j->wheelspin[i] + (int)(dt * 393216.0f));
}

void GenerateJeepTargets(struct JEEPSTRUCT *j, float dt)
{
    (void)dt;
    // A rolling body pitches less: rollin 0.25 and pitchin 1 give half of 3641, or 1820. 3641
    // units are about 20 degrees and the clamp of 5461 about 30.
    j->tiltxto = s16(clampi((int)((1.0f - fminf(2.0f * KaFabs(j->rollin), 1.0f)) * j->pitchin * 3641.0f), -5461, 5461));
    j->tiltzto = s16((int)(j->rollin * 5461.0f));
    j->tilthalflife = 0.1f;
}

void TiltSeek(struct JEEPSTRUCT *j, float dt)
{
    // The share of the way covered in dt with a half-life of 0.1 seconds: half of it for 0.1, and
    // about 0.11 for a sixtieth. The wrapped differences below take the short way round.
    const double k = 1.0 - pow(2.0, -(double)dt / 0.1);
    j->tiltx = s16(j->tiltx + (int)((double)s16(j->tiltxto - j->tiltx) * k));
    j->tiltz = s16(j->tiltz + (int)((double)s16(j->tiltzto - j->tiltz) * k));
}

void TiltJeep(struct JEEPSTRUCT *j)
{
    GenerateJeepTargets(j, tick());
    TiltSeek(j, tick());
}

void FindTerrainType(struct JEEPSTRUCT *j)
{
    // The probe starts 1 above the jeep so that ground slightly over its origin is found too.
    // ShadowInfo reports on the probe just made, so no other probe may come between the two.
    kavec_s p = vadd(j->pos, UP);
    j->groundh = j->pos.y - NewShadowMaskPlat(&p, 0.0f, -1);
    j->groundtype = j->groundh < 0.1f ? ShadowInfo() : -1;
}

// One tick of driving. It picks the wanted angle and throttle, then the slide state and turn rate,
// then lets ProcessJeepMovement set the velocity and the terrain follower carry out the move. The
// creature is not touched here; MovePlayerJeep copies the results over.
void DriveJeep(struct JEEPSTRUCT *j, struct kapad_s *pad)
{
    const float dt = tick();
    VEHICLE &v = j->vehicle;
    const bool fire = Level == LEVEL_FIREBOSS;
    if (fire && FireBossHealth <= 0)
        j->stopped = 1;
    if (j->stopped) {
        j->throttle = 0.0f;
        j->wantang = j->owner ? (int16_t)0x6000 : j->heading;
    } else if (pad && (fire || !j->hold)) {
        if (best_cRPos)
            j->baseang = best_cRPos->railangle;
        const int centre = fire ? (int)GameCam.yrot + 0x8000 : 0x8000;
        j->throttle = (pad->buttons & PAD_ACCELERATE) ? 1.0f : 0.0f;
        // The stick's byte rests at 127. The dead zone of 32 is taken off both sides rather than
        // cut out, so steering starts from zero at its edge: 142 is ignored, and 207 gives 48 /
        // 95, about half.
        int e = (int)pad->report[6] - 127;
        e = e > STICK_DEAD ? e - STICK_DEAD : e < -STICK_DEAD ? e + STICK_DEAD : 0;
        const float h = clampf((float)e / 95.0f, -1.0f, 1.0f);
        if (fire) {
            if (j->hold)
                j->wantang = j->baseang;
            else if (e == 0)
                j->wantang = s16(centre);
            else
                j->wantang = s16(centre - (int)(h * 5461.0f));
        } else {
            // Full stick asks for 60 degrees from the camera's yaw; a centred stick keeps the
            // present heading.
            j->wantang = e != 0 ? s16((int)(h * 10923.0f + JeepCamY * VEH_DEG_TO_ANG)) : j->heading;
        }
        // Taken without a sign, 16385 to 49151 means more than 90 degrees off the course. Such a
        // wish is dropped along with the throttle, while a smaller one is held to 45 degrees:
        // 10923 off becomes 8192.
        const int d = (uint16_t)(j->wantang - j->baseang);
        if (d >= 16385 && d <= 49151) {
            j->wantang = j->heading;
            j->throttle = 0.0f;
        } else if (s16(d) > ANGLE_45) {
            j->wantang = s16(j->baseang + ANGLE_45);
        } else if (s16(d) < -ANGLE_45) {
            j->wantang = s16(j->baseang - ANGLE_45);
        }
    }
    // In level 22 the jeep drives itself at full throttle, whatever the button says, unless it is
    // held or the boss has no health left. In level 3 the throttle is halved up to z = 1.
    if (fire)
        j->throttle = (FireBossHealth < 1 || j->hold) ? 0.0f : 1.0f;
    else if (Level == LEVEL_ARENA && j->pos.z <= 1.0f)
        j->throttle *= 0.5f;
    // A boost lifts the top speed from 13 to 19.5. Afterwards it sinks back with a half-life of
    // 0.5 seconds instead of stopping short.
    if (j->boosttimer > 0.0f)
        j->topspeed = j->maxspeed * 1.5f;
    else if (j->topspeed > j->maxspeed)
        SeekHalfLife(&j->topspeed, j->maxspeed, 0.5f, dt);
    else
        j->topspeed = j->maxspeed;

    j->angerr = s16(j->wantang - j->heading);
    const float h2 = v.vel.x * v.vel.x + v.vel.z * v.vel.z;
    // A slide starts at 18205, about 100 degrees, or at 45 degrees when the speed is under 2. Once
    // begun it lasts until angerr is below 3642, about 20 degrees, so that it does not flicker on
    // and off.
    if (j->angerr >= 18205 || (j->angerr >= 3642 && j->sliding) || (h2 < 4.0f && j->angerr >= 8193)) {
        j->sliding = 1;
        j->slideerr = j->angerr;
        // At least half drive in a slide, so the car can come round without the button.
        j->drive = fmaxf(j->throttle, 0.5f);
    } else {
        if (j->sliding)
            j->lasterr = j->angerr;
        j->sliding = 0;
        j->drive = j->throttle;
    }
    // The faster the car, the smaller the share of the error used: half of it at a standstill and
    // three eighths at maxspeed. An error of 8192 at 13 gives 3072.
    const int a = s16((int)((float)j->angerr * (4.0f * j->maxspeed - v.localvel.z) / (8.0f * j->maxspeed)));
    j->steerval = a > 16384 ? 1.0f : a < -16384 ? -1.0f : KaSin(a);
    // The turn rate is kept in angle units per second and builds up by at most 4369, about 24
    // degrees per second, per call.
    j->steerrate += (int)(4369.067f * j->steerval);
    j->newheading = s16(j->heading + (int)((float)j->steerrate * dt));
    float rate = (float)j->steerrate;
    const int absa = a < 0 ? -a : a;
    const int absr = j->steerrate < 0 ? -j->steerrate : j->steerrate;
    // The rate dies away five times faster when the car is nearly on its angle and turning slowly,
    // which keeps it from swinging about the wanted heading.
    SeekHalfLife(&rate, 0.0f, absa <= 910 && absr < 7283 ? 0.05f : 0.25f, dt);
    j->steerrate = (int)rate;
    // Set before ProcessJeepMovement, which builds its matrices from it.
    j->drawang = s16((j->steer >> 3) + j->newheading);

    ProcessJeepMovement(j, dt);
    v.wantangy = j->newheading;
    JeepBaseAng = (uint16_t)j->baseang;

    kavec_s move = vmul(v.vel, dt), delta;
    CheckAgainstRocks(&v.pos, &move);
    // The follower gets the wanted yaw through wantangy. The heading is then read back from angy,
    // so the terrain has the last word on where the jeep points.
    TerrainVehicleSoft(&delta, &v, &move);
    j->heading = v.angy;
    j->angx = v.angx;
    j->angz = v.angz;
    GenerateJeepTargets(j, dt);
    TiltSeek(j, dt);
    FindSurfaceNormalAndUnembedd(&v, dt);

    j->pos = v.pos;
    // The front wheels turn towards the wanted angle, at most 45 degrees, and follow the new
    // heading rather than the old one.
    SeekAngHalfLife(&j->steer, clampi(s16(j->wantang - j->heading), -8192, 8192), 0.1f, dt);
    SpinWheelsJeep(j, dt);
    j->headcopy = j->heading;
    j->drawang = s16(j->heading + j->steer);
    // The surface found here takes effect on the next tick, for the boost in MovePlayerJeep and
    // the slow ground in ProcessJeepMovement.
    FindTerrainType(j);
}

namespace {

void jeep_throw_balloon(JEEPSTRUCT *j)
{
    // Takes the first free slot. When none is free nothing is thrown and the timer is not set, so
    // the next tick tries again.
    for (jeepballoon_s &b : JeepBalloon) {
        if (b.active)
            continue;
        // The model faces backward, so -10 along its z throws forward. The jeep's own velocity is
        // added below, or a fast jeep would catch up with its balloon.
        kavec_s out = rotate(kavec_s{0.0f, 5.0f, -10.0f}, j->mtx);
        b.pos = vadd(j->vehicle.pos, kavec_s{0.0f, 0.5f, 0.0f});
        b.vel = vadd(out, j->vehicle.vel);
        b.drawn = b.burst = b.raw36 = 0;
        b.active = 1;
        b.life = 5.0f;
        b.heading = KaAtan2D(100.0f * b.vel.x, 100.0f * b.vel.z);
        j->balloontimer = 1.2f;
        return;
    }
}

// The restart camera for a restart point: the follow camera's ideal view of
// the jeep as it will stand there.
void jeep_restart_view(JEEPSTRUCT *j, int16_t angle)
{
    // JeepCamFollowAng reads PlayerJeep, so the jeep is moved to the restart point for the one
    // call and put back after it. Fields that call comes to read must be saved here as well.
    const kavec_s pos = j->pos;
    const int16_t tiltx = j->tiltx, drawang = j->drawang;
    j->pos = j->restartpos;
    j->tiltx = 0;
    j->drawang = angle;
    JeepCamFollowAng(nullptr, 1);
    j->restartcam = IdealCamPos;
    j->restartcamobj = IdealObjPos;
    j->pos = pos;
    j->tiltx = tiltx;
    j->drawang = drawang;
}

void jeep_restarts(JEEPSTRUCT *j)
{
    VEHICLE &v = j->vehicle;
    if (j->restarting) {
        // The wait is over: the vehicle is cleared so that no old speed or tilt survives, then set
        // above the restart point with its wheels and a slight fall.
        if (ProcessTimer(&j->restarttimer)) {
            memset(&v, 0, sizeof v);
            v.pos = vadd(j->restartpos, kavec_s{0.0f, DropAdj, 0.0f});
            j->pos = v.pos;
            j->steerrate = 0;
            j->heading = j->newheading = j->restartang;
            v.angy = j->restartang;
            v.vel = kavec_s{0.0f, -1.0f, 0.0f};
            for (kavec_s &w : v.wheel)
                w = vadd(v.pos, kavec_s{0.0f, 0.5f, 0.0f});
            j->restarting = 0;
            j->restartland = 1;
        }
    } else if (v.pos.y < RESTART_FALL_Y) {
        // The nearest point is measured from where the jeep fell, before it is moved.
        const jeeprestart_s &r = WesternRestartPoints[NearestWesternRestart(&v.pos)];
        j->restartpos = kavec_s{r.x, r.y, r.z};
        j->restartang = s16(r.angle);
        j->hold = 1;
        // One second of waiting, which JeepCamFollowAng also uses as the blend from the old view
        // to the restart view.
        j->restarttimer = 1.0f;
        j->restarting = 1;
        jeep_restart_view(j, j->restartang);
    }
    // Control comes back when the vehicle is near the ground, not when it is dropped.
    if (j->restartland && (v.nearany & 1)) {
        j->restartland = 0;
        j->hold = 0;
    }
    if (j->restarting)
        DrawCross(&j->restartpos, 0xFFFFFF, 1.0f);
}

void feed_wheel(JEEPTRAILFEED *f, const kavec_s &p, int wheel)
{
    // The old position must be saved first: the trail's direction is the step between the two.
    f->oldpos = f->pos;
    f->pos = p;
    f->halfwidth = wheel < 2 ? 0.1f : 0.09f;
    f->proberadius = 0.4f;
    f->notrail = -1;
}

} // namespace

void MovePlayerJeep(struct creature_s *creature, struct kapad_s *pad)
{
    JEEPSTRUCT *j = &PlayerJeep;
    creature->Buggy = reinterpret_cast<NEWBUGGY *>(j);
    j->owner = creature;
    VEHICLE &v = j->vehicle;
    if (VoslanInTheHouse && pad && (pad->buttons_new & PAD_DEBUG_STEP))
        CurrentDebugJeep = CurrentDebugJeep >= 4 ? -1 : CurrentDebugJeep + 1;
    ProcessTimer(&j->boosttimer);
    // ProcessTimer stands first so that the wait runs down whatever surface the jeep is on. A
    // boost lasts 1 second and the wait 2, and groundtype is still the one from the last tick.
    if (ProcessTimer(&j->boostwait) && j->groundtype == SURFACE_BOOST && v.pos.z > 10.0f) {
        j->boosttimer = 1.0f;
        j->boostwait = 2.0f;
    }
    JeepFrame++;
    JeepInControl = 1;
    // SpinWheelsJeep compares these with the new values, so they are saved before DriveJeep
    // changes them.
    j->oldheading = j->heading;
    j->oldsteer = j->steer;
    // Set again on each tick, since ResetJeep clears it.
    j->maxspeed = 13.0f;
    if (ProcessTimer(&j->balloontimer) && !j->hold && pad && (pad->buttons & PAD_ACCELERATE))
        jeep_throw_balloon(j);

    DriveJeep(j, pad);

    obj_s *b = &creature->obj;
    // The creature takes over the new place and speed before the collision calls, which work on
    // its body.
    b->pos = j->pos;
    b->mom = v.vel;
    const int old = b->yrot;
    b->yrot = (uint16_t)j->heading;
    b->targetyrot = j->heading;
    b->dyrot = (int16_t)RotDiff(old, b->yrot);
    PlayerCreatureCollisions(b);
    HitItems(b);
    if (HitCrates(b, 1) && (temp_crate_type == CRATE_NITRO || temp_crate_type == CRATE_TNT))
        KillPlayer(b, DEATH_SPHERE);
    GroboCollisions(b);

    // The model faces backward.
    kavec_s at = j->pos;
    NewGenerateJeepMatrix(&j->mtx, s16(j->heading - 0x8000), j->angx, j->angz, j->tiltx, j->tiltz, &at);

    // Half a unit per second at either rate: the fastest a wheel may sink as the ground falls
    // away.
    const float rise = hz60() ? 1.0f / 120.0f : 0.01f;
    kavec_s W[4];
    for (int i = 0; i < 4; i++) {
        // The wheel positions are for a car facing +z, and the matrix is turned half round, so x
        // and z change sign.
        const kavec_s base = {-BaseWheelPosition[i].x, BaseWheelPosition[i].y, -BaseWheelPosition[i].z};
        W[i] = transform(base, j->mtx);
        const float d = fminf(j->susp[i] + rise, 0.125f);
        // The ray starts 0.25 above the wheel's rest and ends d below it. With nothing hit susp
        // becomes d; stopped at -0.2 it becomes -0.05, a wheel pushed up. The last line limits
        // that to 0.085 in front and 0.07 behind.
        kavec_s start = vadd(W[i], kavec_s{0.0f, 0.25f, 0.0f}), ray = {0.0f, -0.25f - d, 0.0f};
        NewRayCastSetHandel(&start, &ray, VEH_WHEEL_RADIUS, 0.01f, 0.0f,
                            reinterpret_cast<const TerScanEntry *>(v.handel));
        j->susp[i] = fmaxf(-0.25f - ray.y, i < 2 ? -0.085f : -0.07f);
    }
    for (int i = 0; i < 4; i++) {
        feed_wheel(&j->wheeltrail[i], W[i], i);
        ProcessJeepTrail(&j->wheeltrail[i], i);
    }
    if (Level == LEVEL_FIREBOSS) {
        j->follow.TStep = 0.005f;
        FindSplineTargetPoint(&j->follow, SPLINE_AXES, &j->pos, nullptr, 1, 0);
    }
    // Half a tick of travel. Two puffs per tick, this far apart, keep the exhaust and dust even at
    // speed.
    const kavec_s s = vmul(v.vel, hz60() ? 1.0f / 120.0f : 0.01f);
    for (const kavec_s &e : ExhaustPos) {
        kavec_s p = transform(e, j->mtx);
        AddGameDebrisRot(DEB_EXHAUST, &p, 1, 0, 0);
        p = vadd(p, s);
        AddGameDebrisRot(DEB_EXHAUST, &p, 1, 0, 0);
    }
    for (int i = 0; i < 4; i++) {
        kavec_s p = locator_point(j->locators[i]);
        AddGameDebrisRot(DEB_DUST, &p, 1, 0, 0);
        p = vadd(p, s);
        AddGameDebrisRot(DEB_DUST, &p, 1, 0, 0);
    }
    if (Level == LEVEL_ARENA)
        jeep_restarts(j);
}

void ResetJeep(struct creature_s *creature)
{
    JEEPSTRUCT *j = &PlayerJeep;
    // Clears the whole record after its first field. This relies on owner being that first field;
    // anything placed before it would survive a reset.
    memset(reinterpret_cast<uint8_t *>(j) + sizeof j->owner, 0, sizeof *j - sizeof j->owner);
    j->resetflag = 1;
    creature->Buggy = reinterpret_cast<NEWBUGGY *>(j);
    j->owner = creature;
    JeepRailCamTween2 = 0.0f;
    NewInitTrail();
    kavec_s start = creature->obj.pos;
    int16_t angle = (int16_t)creature->obj.yrot;
    if (Level == LEVEL_ARENA) {
        // Held until CurrentWesternPosition ends the countdown.
        j->hold = 1;
        start = WesternPlayerStart;
        angle = 0;
    } else if (Level == LEVEL_FIREBOSS) {
        ResetJeepCamera = 1;
        j->onrail = 0;
        j->hold = 1;
        j->follow.Spline = spltab(SPLTAB_FIRE);
        if (j->follow.Spline) {
            // The start lies a tenth of the way along the path, with the follower's last, next and
            // target places all set there so that its first search begins at the jeep.
            j->follow.LastT = j->follow.NextT = j->follow.TargetT = 0.1f;
            j->follow.TStep = 0.005f;
            PointAlongSpline(j->follow.Spline, 0.1f, &start, &angle, nullptr);
            j->follow.LastPoint = j->follow.NextPoint = start;
            j->follow.TargetDist = 8.0f;
        }
    }
    j->vehicle.pos = j->pos = start;
    j->heading = j->newheading = j->vehicle.angy = angle;
    JeepFrame = 0;
    MyInitModelNew(&j->draw, JEEP_CHARACTER, ACTION_IDLE, 8, j->joints, &j->pos);
    // Read after MyInitModelNew, as the number of joints comes from the model. A missing model
    // gives 0 and sets none.
    const int joints = model_joints(j->draw);
    for (int i = 0; i < joints && i < 8; i++)
        set_joint(&j->joints[i], i, i < 4 ? 3 : 1);
    SetUpJeepWheelPositions(j);
    for (kavec_s &w : j->vehicle.wheel)
        w = vadd(start, kavec_s{0.0f, 0.5f, 0.0f});
}

void DrawJeep(struct JEEPSTRUCT *j)
{
    kamtx_s m = j->mtx;
    // The wheels are shown turned an eighth further than they steer.
    const int steer = j->steer * 9 / 8;
    joint_rot(&j->joints[0], ang_rad(j->wheelspin[0]), ang_rad(steer), 0.0f);
    // The other front wheel gets the opposite sign for the same turn, as its joint is mirrored.
    joint_rot(&j->joints[1], ang_rad(j->wheelspin[1]), ang_rad(-steer), 0.0f);
    joint_rot(&j->joints[2], ang_rad(j->wheelspin[2]), 0.0f, 0.0f);
    joint_rot(&j->joints[3], ang_rad(j->wheelspin[3]), 0.0f, 0.0f);
    // The arm's angle for a wheel's height over an arm of 0.35, half the car's track: 0.125 gives
    // about 21 degrees.
    for (int i = 0; i < 4; i++)
        joint_rot(&j->joints[4 + i], 0.0f, 0.0f, ang_rad(deg_ang(ASin360f(j->susp[i] / 0.35f))));
    MyDrawModelNew(&j->draw, &m, j->locators);
}

int DrawPlayerJeep(struct creature_s *creature)
{
    // Returns 0 when the creature is not driving the jeep, so the caller can tell that nothing was
    // drawn.
    if (VEHICLECONTROL == 0 || creature->obj.character != JEEP_CHARACTER || !creature->Buggy)
        return 0;
    DrawJeep(reinterpret_cast<JEEPSTRUCT *>(creature->Buggy));
    return 1;
}

void DrawJeepDebugStuff(void)
{
    if (!VoslanInTheHouse) {
        KaFntPrintEx(100, 100, 0, "JeepFrame %d", (int)JeepFrame);
        return;
    }
    KaFntPrintEx(100, 100, 0, "Debug Id %d", (int)CurrentDebugJeep);
    KaFntPrintEx(100, 120, 0, "Ang %d", (int)PlayerJeep.vehicle.angy);
    KaFntPrintEx(100, 140, 0, "Chas Ang %d", (int)PlayerJeep.heading);
    KaFntPrintEx(100, 160, 0, "Ang Mom %d", (int)PlayerJeep.steerrate);
}

// ---- tyre trails ----

void EmptyTrail(int i)
{
    TrailPntr[i] = 0;
    TrailAir[i] = 0;
    // An entry counts as empty by its left x alone; its other values are left over.
    for (kwylltrail_s &e : JeepTrail[i])
        e.left.x = VEH_TRAIL_EMPTY;
}

void NewInitTrail(void)
{
    for (int i = 0; i < JEEP_TRAILS; i++)
        EmptyTrail(i);
}

int NewFindTrailAng(struct kavec_s *a, struct kavec_s *b) { return KaAtan2D(b->x - a->x, b->z - a->z) - 8192; }

void NewFadeOutLastTrail(struct kwylltrail_s *ring, int index, int count)
{
    for (int k = 1; k <= count; k++) {
        // Walks back from the newest entry, which becomes the faintest: with a count of 3 the
        // shares are 1/4, 1/2 and 3/4. It stops at a gap so as not to fade an older piece.
        kwylltrail_s &e = ring[(index - (k - 1)) & TRAIL_MASK];
        if (e.left.x == VEH_TRAIL_EMPTY)
            break;
        e.colour = (uint32_t)((float)e.fullcolour * ((float)k / (float)(count + 1)));
    }
}

void NewSetTrailPos(struct kwylltrail_s *ring, int i, int entry, int, struct kavec_s *points, int start, int angle)
{
    for (int k = 0; k < 8; k++) {
        // The eight entries after this one are the oldest in the ring. They are faded from nothing
        // to 7/8, so the tail thins out before it is overwritten. Starting from fullcolour keeps
        // repeated calls from adding up.
        kwylltrail_s &e = ring[(entry + 1 + k) & TRAIL_MASK];
        e.colour = (uint32_t)((float)e.fullcolour * ((float)k * 0.125f));
    }
    kwylltrail_s &e = ring[entry & TRAIL_MASK];
    e.left = points[0];
    e.right = points[1];
    NewIntoTrail[i] = start ? 0 : (NewIntoTrail[i] < 8 ? NewIntoTrail[i] + 1 : 8);
    // The trail grows in over eight settings: the fourth aims at 16. The angle's top bit makes the
    // value negative.
    float target = (float)NewIntoTrail[i] * TRAIL_FULL / 8.0f;
    if (angle & 0x8000)
        target = -target;
    float &c = NewCurrentIntensity[i];
    if (start)
        c = target;
    else if (c < target)
        c = fminf(c + TRAIL_RAMP_STEP, target);
    else
        c = fmaxf(c - TRAIL_RAMP_STEP, target);
    // The value goes in the top byte with its sign: -16 becomes 0xF0. Both colours are set, as
    // later fades work from fullcolour.
    e.colour = e.fullcolour = (uint32_t)(int32_t)c << 24;
}

namespace {

void trail_off(JEEPTRAILFEED *, int i)
{
    kwylltrail_s *ring = JeepTrail[i];
    // The first call after a laid trail dims its last entry to half and steps on to a fresh one.
    // Later calls find TrailAir set and just keep that entry marked empty, so a long jump uses up
    // one place in the ring.
    if (!TrailAir[i]) {
        kwylltrail_s &n = ring[TrailPntr[i]];
        if (n.left.x != VEH_TRAIL_EMPTY)
            n.colour = (uint32_t)((float)n.fullcolour * 0.5f);
        TrailPntr[i] = (TrailPntr[i] + 1) & TRAIL_MASK;
    }
    TrailAir[i] = 1;
    ring[TrailPntr[i]].left.x = VEH_TRAIL_EMPTY;
}

int edge_ang(const kavec_s &l, const kavec_s &r) { return KaAtan2D(r.x - l.x, r.z - l.z); }

} // namespace

void ProcessJeepTrail(struct JEEPTRAILFEED *f, int i)
{
    if (i < 0 || i >= JEEP_TRAILS)
        return;
    // Renewed on each feed, so a trail that is no longer fed is emptied after three counts of the
    // level's update.
    TrailActive[i] = 3;
    if (f->notrail != -1) {
        trail_off(f, i);
        return;
    }
    kavec_s d = vsub(f->pos, f->oldpos), side;
    // The cross product with the up axis points sideways to the travel, and the two edge points
    // lie half a width to either side.
    KaVecCross(&side, &d, &UP);
    KaVecNorm(&side, &side);
    kavec_s pts[2] = {vadd(f->pos, vmul(side, f->halfwidth)), vsub(f->pos, vmul(side, f->halfwidth))};
    int types[2];
    for (int k = 0; k < 2; k++) {
        const float g = NewShadowMask(&pts[k], f->proberadius, -1);
        // No ground, or ground 0.2 or more beyond the probe radius below the wheel, breaks the
        // trail: with a radius of 0.4 that is a height of 0.6.
        if (g == NO_GROUND || f->proberadius + 0.2f <= f->pos.y - g) {
            f->surftype = -1;
            trail_off(f, i);
            return;
        }
        // Raised by 0.05 so that the strip does not lie in the same plane as the ground. The
        // surface must be read before the next probe replaces it.
        pts[k].y = g + 0.05f;
        types[k] = ShadowInfo();
    }
    if (types[0] == types[1]) {
        // When both edges agree they set the trail's surface. With two different surfaces the
        // trail goes on as long as one edge is still on the old one, so crossing a border at an
        // angle does not break it at once.
        f->surftype = types[0] == 0 ? -1 : types[0];
    } else if (types[0] != f->surftype && types[1] != f->surftype) {
        f->surftype = -1;
        trail_off(f, i);
        return;
    }
    if (KaFabs(f->pos.y - (pts[0].y + pts[1].y) * 0.5f) > 0.4f) {
        trail_off(f, i);
        return;
    }
    kwylltrail_s *ring = JeepTrail[i];
    const int E = edge_ang(pts[0], pts[1]);
    if (TrailAir[i]) {
        TrailAir[i] = 0;
        // A new piece begins with two entries at the same place: one stays as its end and the
        // other moves along with the wheel.
        for (int k = 0; k < 2; k++) {
            TrailPntr[i] = (TrailPntr[i] + 1) & TRAIL_MASK;
            NewSetTrailPos(ring, i, TrailPntr[i], 0, pts, 1, E + 0xE000);
        }
        return;
    }
    const kwylltrail_s &n = ring[TrailPntr[i]];
    const float mx = (pts[0].x + pts[1].x) * 0.5f - (n.left.x + n.right.x) * 0.5f;
    const float mz = (pts[0].z + pts[1].z) * 0.5f - (n.left.z + n.right.z) * 0.5f;
    const int turn = s16(E - edge_ang(n.left, n.right));
    // A new entry is used after 0.2 units of travel (0.04 is its square) or a turn of more than 30
    // degrees. Short of that the newest entry is overwritten, which saves ring space at low speed
    // and still follows tight bends.
    if (mx * mx + mz * mz > 0.04f || turn > TRAIL_TURN_LIMIT || turn < -TRAIL_TURN_LIMIT)
        TrailPntr[i] = (TrailPntr[i] + 1) & TRAIL_MASK;
    NewSetTrailPos(ring, i, TrailPntr[i], 0, pts, 0, E - 8192);
}

void ProcessGenericTrail(int trail, struct kavec_s *point, float radius, float halfwidth)
{
    // One record serves these calls, so the direction runs from the point of the previous call to
    // this one.
    GenericTrail.oldpos = GenericTrail.pos;
    GenericTrail.pos = *point;
    GenericTrail.proberadius = radius;
    GenericTrail.halfwidth = halfwidth;
    GenericTrail.notrail = -1;
    ProcessJeepTrail(&GenericTrail, trail);
}

void ProcessJeepTrails(void)
{
    if (Level != LEVEL_ARENA && Level != LEVEL_FIREBOSS)
        return;
    for (int i = 0; i < JEEP_TRAILS; i++)
        if (TrailActive[i] && --TrailActive[i] == 0)
            EmptyTrail(i);
}

void DrawJeepTrails(void)
{
    if (Level != 3 && Level != 5 && Level != 9 && Level != 22)
        return;
    for (int i = 0; i < JEEP_TRAILS; i++)
        if (TrailActive[i])
            KaRndrTrail(TrailPntr[i], JeepTrail[i], JEEP_TRAIL_POINTS);
}

// ---- the jeep cameras ----

void BlendKAVECs(struct kavec_s *out, struct kavec_s *a, struct kavec_s *b, float t) { *out = vmix(*a, *b, t); }

void DoCamMtx(struct cammtx_s *camera, struct kavec_s *look, struct kavec_s *pos) { write_cam(camera, *pos, *look); }

void LimitCam(struct SPLINEFOLLOW *follow, struct kavec_s *pos, float dist, float height)
{
    if (!follow->Spline)
        return;
    kavec_s q;
    // Height first, then distance: a camera that is too low is raised above the nearest point of
    // the path and then pulled in along the line to it. At 10 from the path with a limit of 5 it
    // ends up halfway.
    FindSplineClosestPointAndDist(follow, SPLINE_AXES, pos, &q, 0);
    if (pos->y < q.y + height)
        pos->y = q.y + height;
    const kavec_s d = vsub(*pos, q);
    const float m = KaVecMag(&d);
    if (m > dist)
        *pos = vadd(q, vmul(d, dist / m));
}

namespace {

int16_t JCamAngY, JCamAngX;
// Distance from the camera to its look point, brought back to 5 after LimitCam has changed it.
float JCamMag = 5.0f;
kavec_s CamVel, BackCamPos;
uint8_t VelSet;
float AngVelY, BackJeepCamX, BackJeepCamY;
bool RestartTweenOn;

} // namespace

void JeepCamFollowAng(struct cammtx_s *camera, int ideal)
{
    JEEPSTRUCT *j = &PlayerJeep;
    const float dt = tick();
    const kavec_s L = vadd(j->pos, UP);
    // Looks down by 20 degrees, less half of the body's pitch.
    const int h = s16(3641 - j->tiltx / 2);
    const bool snap = ideal || ResetJeepCamera;
    if (ResetJeepCamera && !ideal)
        ResetJeepCamera = 0;
    // Without a camera the look point stands in. That is harmless for an ideal view, which snaps
    // and does not use it.
    const kavec_s C = camera ? camera->pos : L;
    if (snap) {
        JCamAngX = s16(h);
        JCamAngY = j->drawang;
        JCamMag = 5.0f;
    } else {
        float yaw, pitch;
        // The angles and distance are taken from where the camera really is, so the limits put on
        // it last time carry over before the easing goes on.
        cam_angles(C, L, &yaw, &pitch);
        JCamAngY = s16(deg_ang(yaw));
        JCamAngX = s16(deg_ang(pitch));
        const kavec_s d = vsub(L, C);
        JCamMag = KaVecMag(&d);
        SeekAngHalfLife(&JCamAngY, j->stopped ? 0 : j->drawang, Level == LEVEL_FIREBOSS ? 0.5f : 1.0f, dt);
        SeekAngHalfLife(&JCamAngX, h, 0.01f, dt);
        SeekHalfLife(&JCamMag, 5.0f, 0.1f, dt);
    }
    // Starts straight behind the look point and is turned by the pitch and then the yaw, in the
    // same order as in put_cam.
    kavec_s P = VehTurnY(VehTurnX(kavec_s{0.0f, 0.0f, -JCamMag}, JCamAngX), JCamAngY);
    P = vadd(L, P);
    // An ideal view leaves the camera and its angles alone. It does change JCamAngX, JCamAngY and
    // JCamMag, which the next real call works out afresh.
    if (ideal) {
        IdealCamPos = P;
        IdealObjPos = L;
        return;
    }
    kavec_s look = L;
    if (j->restarting || j->restartland) {
        // The first tick of a restart stores the view to blend from. The vertical drift is stopped
        // so that the camera does not follow the jeep down.
        if (!RestartTweenOn) {
            RestartTweenOn = true;
            VelSet = 0;
            CamVel.y = 0.0f;
            BackCamPos = C;
            BackJeepCamX = JeepCamX;
            BackJeepCamY = JeepCamY;
        }
        // The timer runs from 1 to 0, so D starts at 0, is 0.75 at half a second and ends at 1,
        // when the restart view stands alone. The old camera drifts on in the meantime, less and
        // less.
        const float k = j->restarttimer, D = 1.0f - k * k;
        BackCamPos = vadd(BackCamPos, vmul(CamVel, 1.0f - D));
        const kavec_s ahead =
            VehTurnY(VehTurnX(kavec_s{0.0f, 0.0f, 5.0f}, deg_ang(BackJeepCamX)), deg_ang(BackJeepCamY));
        const kavec_s backlook = vadd(BackCamPos, ahead);
        P = vadd(vmul(BackCamPos, 1.0f - D), vmul(j->restartcam, D));
        look = vadd(vmul(backlook, 1.0f - D), vmul(j->restartcamobj, D));
    } else {
        RestartTweenOn = false;
    }
    if (j->stopped) {
        // After the finish the camera coasts: its last speed and turn rate, recorded below on
        // earlier ticks, die away with a half-life of 0.5 while the jeep drives off.
        kavec_s zero = {0.0f, 0.0f, 0.0f};
        SeekHalfLife(&AngVelY, 0.0f, 0.5f, dt);
        SeekHalfLifeKAVEC(&CamVel, &zero, 0.5f, dt);
        P = vadd(C, CamVel);
        LimitCam(&JeepFollowSpline, &P, 5.0f, -1.25f);
        JeepCamY = Rationalise360f(JeepCamY + AngVelY);
        if (JeepCamY < 0.0f)
            JeepCamY += 360.0f;
        put_cam(camera, P);
        follow_rail_visibility();
        return;
    }
    LimitCam(&JeepFollowSpline, &P, 5.0f, -1.25f);
    const float oldyaw = JeepCamY;
    write_cam(camera, P, look);
    // Camera speed and turn rate are kept per tick, ready for the coasting and restart branches.
    CamVel = vsub(P, C);
    AngVelY = Rationalise360f(JeepCamY - oldyaw);
    VelSet = 1;
    // write_cam has just put the true yaw here. It is replaced by the eased yaw, since DriveJeep
    // steers by JeepCamY and a restart blend should not turn the stick's reference.
    JeepCamY = (float)(uint16_t)JCamAngY / VEH_DEG_TO_ANG;
    // Tells JeepCam to start fully at this camera's place and fade over to the rail.
    JeepRailCamTween2 = 1.0f;
    JeepCamPos2 = P;
    follow_rail_visibility();
}

void JeepCam(struct cammtx_s *camera)
{
    ResetJeepCamera = 0;
    JEEPSTRUCT *j = &PlayerJeep;
    kavec_s P = camera ? camera->pos : JeepvPos;
    if (best_cRPos && cRPosCOUNT > 0) {
        kavec_s A = {0, 0, 0}, B = {0, 0, 0}, E = {0, 0, 0}, Q = {0, 0, 0};
        // Where several rails are near, their points are averaged, so that passing from one to
        // another does not make the view jump.
        for (int k = 0; k < cRPosCOUNT; k++) {
            kavec_s p;
            MoveRailPosition(&p, &cRPos[k], 0.0f, 0);
            A = vadd(A, p);
            MoveRailPosition(&p, &cRPos[k], 6.0f, 0);
            B = vadd(B, p);
            MoveRailPosition(&p, &cRPos[k], 5.5f, 0);
            E = vadd(E, p);
            MoveRailPosition(&p, &cRPos[k], JCDist, 1);
            Q = vadd(Q, p);
        }
        const float n = 1.0f / (float)cRPosCOUNT;
        A = vmul(A, n);
        B = vmul(B, n);
        E = vmul(E, n);
        P = vmul(Q, n);
        // The course's direction, taken from a point 5.5 ahead to one 6 ahead.
        j->baseang = s16(KaAtan2D(B.x - E.x, B.z - E.z));
        const float dx = j->pos.x - A.x, dz = j->pos.z - A.z;
        const float ex = E.x - A.x, ez = E.z - A.z;
        const float dist = KaFsqrt(dx * dx + dz * dz);
        // The distance from the course gets a sign from the cross product, which tells on which
        // side of it the jeep is.
        j->camfloat = ex * dz - ez * dx < 0.0f ? -dist : dist;
    }
    kavec_s L = j->pos;
    if (j->owner) {
        const obj_s &b = j->owner->obj;
        L = b.pos;
        L.y += (b.objtop + b.objbot) * 0.5f * b.scale;
    }
    if (Level == LEVEL_FIREBOSS && JeepRailCamTween2 > 0.0f) {
        // The share of the follow camera falls by 0.015 per call and is gone after 67 calls.
        JeepRailCamTween2 = fmaxf(JeepRailCamTween2 - 0.015f, 0.0f);
        P = vadd(P, vmul(vsub(JeepCamPos2, P), JeepRailCamTween2));
        L = vadd(L, vmul(vsub(vadd(j->pos, UP), L), JeepRailCamTween2));
    }
    // The result is left in these two; the camera record is read above but not written here.
    JeepvPos = P;
    JeepvObj = L;
    follow_rail_visibility();
}

void JeepCamIntro(struct cammtx_s *camera)
{
    const float w = WesternCountdown;
    float c, b;
    if (w < 1.0f) {
        c = 1.0f;
        b = 0.95f;
    } else if (w > 6.0f) {
        c = b = 0.0f;
    } else {
        // From 6 seconds down to 1 the share goes from 0 to 1: at 3.5 it is 0.5. The path's own
        // position stops at 0.95.
        c = (5.0f - (w - 1.0f)) / 5.0f;
        b = fminf(0.95f, c);
    }
    kavec_s P = {0, 0, 0}, L = {0, 0, 0};
    if (JeepIntroCamSpline)
        PointAlongSpline(JeepIntroCamSpline, b, &P, nullptr, nullptr);
    if (JeepIntroLookSpline)
        PointAlongSpline(JeepIntroLookSpline, b, &L, nullptr, nullptr);
    if (c != 0.0f) {
        JeepCamFollowAng(nullptr, 1);
        // The square makes the follow view come in late: a quarter at the halfway point. At the
        // end it stands alone, so the change to JeepCamFollowAng shows no jump.
        P = vmix(P, IdealCamPos, c * c);
        L = vmix(L, IdealObjPos, c * c);
    }
    write_cam(camera, P, L);
    JeepvPos = P;
    JeepvObj = L;
    follow_rail_visibility();
}

// ---- the level-3 race ----

kavec_s BuggyDataPos(const struct BUGGYDATA *d)
{
    // Fixed-point values: steps of 1/128 in x and 1/16384 in y, and in z steps of 1/80 around 380.
    // That covers about -29 to 789 in z, but just -2 to 2 in height.
    return {(float)d->x / 128.0f, (float)d->y / 16384.0f, (float)d->z / 80.0f + 380.0f};
}

void PackBuggyData(struct BUGGYDATA *out, struct JEEPSTRUCT *j)
{
    kaquat_s q;
    // The rotation comes from the global mTEMP, not from the jeep, so the caller has to put the
    // matrix there first.
    KaMtxToQuat(&mTEMP, &q);
    out->quat[0] = q.x;
    out->quat[1] = q.y;
    out->quat[2] = q.z;
    out->quat[3] = q.w;
    out->x = (int16_t)(int)(j->pos.x * 128.0f);
    out->y = (int16_t)(int)(j->pos.y * 16384.0f);
    out->z = (int16_t)(int)((j->pos.z - 380.0f) * 80.0f);
    out->steer = (int16_t)(j->steer * 9 / 8);
    for (int i = 0; i < 4; i++)
        out->wheel[i] = (int8_t)clampi((int)(-j->susp[i] * 256.0f), -127, 127);
}

void *LoadBuggyPath(void *buffer, void *end, int i)
{
    char path[MAIN_LEVEL_NAME + 8];
    snprintf(path, sizeof path, "%s.Ai%d", LevelFileName, i);
    // A file before this one may end in a part record: the records start on
    // their own alignment, or the next buggy's floats would be read askew.
    buffer = (void *)(((uintptr_t)buffer + (alignof(BUGGYDATA) - 1)) & ~(uintptr_t)(alignof(BUGGYDATA) - 1));
    BuggyData[i] = (BUGGYDATA *)buffer;
    // Zeroed before the file is looked for, so that a missing or unread file leaves a buggy
    // without records, which InitEnemyJeep then keeps out.
    BuggyDataMax[i] = 0;
    const int size = KaFileSize(path);
    if (size <= 0)
        return buffer;
    const intptr_t room = (intptr_t)((uint8_t *)end - (uint8_t *)buffer);
    // A file that does not fit stops the game before a byte is read, since reading it would run
    // past the end of the level memory.
    if (room < 0 || (intptr_t)size > room) {
        char what[160];
        snprintf(what, sizeof what, "%s: %d bytes, more than the %ld left in the level memory", path, size,
                 (long)(room < 0 ? 0 : room));
        om_game_fatal(what);
    }
    const int got = KaFileLoadBuffer(path, buffer, size);
    if (got <= 0)
        return buffer;
    // A part record at the end is not counted, but its bytes are still skipped in the returned
    // pointer.
    BuggyDataMax[i] = got / BUGGY_RECORD;
    return (uint8_t *)buffer + got;
}

void *LoadBuggyData(void *buffer, int i) { return LoadBuggyPath(buffer, superbuffer_end, i); }

void LoadWesternArenaData(void)
{
    LoadScreen("loading Ai Paths");
    // The terrain set is placed at the present buffer position, so it has to be made current
    // before terraininit moves the pointer on.
    TerrainSetCur((TerrainSetType *)superbuffer_ptr);
    terraininit(Level, &superbuffer_ptr, superbuffer_end, 0, LevelFileName, world_scene[0], 0);
    superbuffer_ptr = (void *)(((uintptr_t)superbuffer_ptr + 15) & ~(uintptr_t)15);
    for (int i = 0; i < WESTERN_BUGGIES; i++)
        superbuffer_ptr = LoadBuggyPath(superbuffer_ptr, superbuffer_end, i);
    superbuffer_ptr = (void *)(((uintptr_t)superbuffer_ptr + 15) & ~(uintptr_t)15);
}

void InitEnemyJeep(struct ENEMYJEEP *b, int character)
{
    memset(b, 0, sizeof *b);
    b->animspeed = 1.0f;
    // A buggy without a recorded path has no pose to show: it stays out of
    // the race rather than being posed from nothing.
    const int i = buggy_index(b);
    b->active = i >= 0 && i < WESTERN_BUGGIES && BuggyDataMax[i] > 0 && BuggyData[i] ? 1 : 0;
    MyInitModelNew(&b->draw, character, ACTION_IDLE, 4, b->joints, &b->pos);
    const int joints = model_joints(b->draw);
    // The buggies have four wheel joints, and a model with fewer sets just those it has.
    for (int k = 0; k < joints && k < 4; k++)
        set_joint(&b->joints[k], k, 3);
    // With no matrix this sets the position alone, so the race order is right before the first
    // draw.
    if (b->active)
        PoseEnemyJeep(b, nullptr);
}

void InitEnemyJeeps(void)
{
    for (int i = 0; i < WESTERN_BUGGIES; i++)
        InitEnemyJeep(&EnemyJeep[i], WesternBuggyCharacter[i]);
}

void WesternArenaReset(void)
{
    PlayerJeep.stopped = 0;
    DrevanlyFinished = 0;
    WesternTime = 0.0f;
    // Just under 6, so the start camera begins at the far end of its path.
    WesternCountdown = 5.999f;
    DrevanlyCountDownValue = 0;
    InitEnemyJeeps();
    JeepIntroCamSpline = spltab(SPLTAB_START_CAM);
    JeepIntroLookSpline = spltab(SPLTAB_START_LOOK);
    // The first rail's path keeps the follow camera close to the course.
    JeepFollowSpline.Spline = Rail[0].pCAM;
    if (JeepFollowSpline.Spline) {
        JeepFollowSpline.LastT = JeepFollowSpline.NextT = JeepFollowSpline.TargetT = 0.0f;
        JeepFollowSpline.TStep = 0.0005f;
        JeepFollowSpline.LastPoint = JeepFollowSpline.NextPoint = SplinePointAt(JeepFollowSpline.Spline, 0);
    }
}

void AnimateForLightsEnemyJeep(struct ENEMYJEEP *b) { MyAnimateModelNew(&b->draw, VehAnimRate()); }

void AnimateForLightsEnemyJeeps(void)
{
    for (ENEMYJEEP &b : EnemyJeep)
        if (b.active)
            AnimateForLightsEnemyJeep(&b);
}

void ProcessEnemyJeep(struct ENEMYJEEP *b)
{
    const int i = buggy_index(b);
    // Buggy 0 plays its path at 98 percent of the recorded speed: 0.0163333 * 60 and 0.0196 * 50
    // are both 0.98 seconds per second.
    if (i == 0)
        b->pathtime += hz60() ? 0.0163333f : 0.0196f;
    else
        b->pathtime += hz60() ? 1.0f / 60.0f : 0.02f;
    MyAnimateModelNew(&b->draw, VehAnimRate());
    // The wheel locators are filled when the buggy is drawn, so a trail is fed just when that
    // happened on the frame before; older places would draw a streak across the ground.
    if (b->trails && b->lastdrawn == JeepFrame - 1) {
        for (int w = 0; w < 4; w++) {
            feed_wheel(&b->wheeltrail[w], locator_point(b->locators[w]), w);
            ProcessJeepTrail(&b->wheeltrail[w], 4 + 4 * i + w);
        }
    }
}

void ProcessEnemyJeeps(void)
{
    for (ENEMYJEEP &b : EnemyJeep)
        if (b.active)
            ProcessEnemyJeep(&b);
}

int CurrentWesternPosition(void)
{
    // Holds the last place worked out before the jeep stopped.
    static int32_t FinalPosition;
    const int32_t before = DrevanlyCountDownValue;
    DrevanlyCountDownValue = 0;
    if (WesternCountdown != 0.0f && !ProcessTimer(&WesternCountdown)) {
        // 4.3 seconds left shows as 5 and 0.5 as 1. The clamp keeps the first second, which would
        // give 6, at 5.
        DrevanlyCountDownValue = clampi((int)WesternCountdown + 1, 1, 5);
    } else if (WesternTime <= 1.0f) {
        // Releases the jeep. It is repeated for the first second of the race, while -1 is shown.
        PlayerJeep.hold = 0;
        DrevanlyCountDownValue = -1;
    }
    // Sounds when the number changes, not on each tick, and is silent when it returns to 0.
    if (DrevanlyCountDownValue != before && DrevanlyCountDownValue != 0)
        GameSfx(DrevanlyCountDownValue == -1 ? SFX_GO : SFX_COUNT, nullptr);
    const obj_s *me = &Character[0].obj;
    if (me->pos.z >= FINISH_Z) {
        // Set before the place is returned, so the finish keeps the place of the tick before.
        PlayerJeep.stopped = 1;
        DrevanlyFinished = 1;
    }
    int place = 1;
    // The course runs towards +z, so each active buggy with a greater z is one place ahead.
    for (const ENEMYJEEP &b : EnemyJeep)
        if (b.active && b.pos.z > me->pos.z)
            place++;
    if (PlayerJeep.stopped)
        return FinalPosition;
    FinalPosition = place;
    return place;
}

void ProcessWesternArenaLevel(void)
{
    // During the countdown the buggies play their animation, but their path times stay at 0.
    if (WesternCountdown != 0.0f) {
        for (ENEMYJEEP &b : EnemyJeep)
            if (b.active)
                MyAnimateModelNew(&b.draw, VehAnimRate());
    } else {
        if (!DrevanlyFinished)
            WesternTime += hz60() ? 1.0f / 60.0f : 0.02f;
        ProcessEnemyJeeps();
    }
    for (int i = 0; i < JEEP_TRAILS; i++)
        if (TrailActive[i] && --TrailActive[i] == 0)
            EmptyTrail(i);
    // Comes last, so that the countdown it may end takes effect on the next tick.
    DrevanlyPosition = CurrentWesternPosition();
}

int PoseEnemyJeep(struct ENEMYJEEP *b, struct kamtx_s *matrix)
{
    const int i = buggy_index(b);
    const int max = i >= 0 && i < WESTERN_BUGGIES ? BuggyDataMax[i] : 0;
    if (max <= 0 || !BuggyData[i])
        return 0;
    // The paths hold 60 records per second of path time. A time of 1.025 gives 61.5, halfway
    // between records 61 and 62.
    const float ft = b->pathtime * 60.0f;
    int f = (int)ft;
    float t = ft - (float)f;
    if (f < 0) {
        f = 0;
        t = 0.0f;
    }
    int g = f + 1;
    // Past the end the last record stands for both, so the buggy stays there and no record beyond
    // the array is read.
    if (f + 1 >= max) {
        f = max - 1;
        t = 0.0f;
        g = f;
    }
    const BUGGYDATA &A = BuggyData[i][f], &B = BuggyData[i][g];
    b->pos = vmix(BuggyDataPos(&A), BuggyDataPos(&B), t);
    if (!matrix)
        return 1;
    const kaquat_s qa = {A.quat[0], A.quat[1], A.quat[2], A.quat[3]};
    const kaquat_s qb = {B.quat[0], B.quat[1], B.quat[2], B.quat[3]};
    kaquat_s q;
    KaQuatSlerp(&q, &qa, &qb, t);
    KaQuatToMtx(&q, matrix);
    const kavec_s scale = {0.75f, 0.75f, 0.75f};
    // Scaled after the rotation and before the move; scaling later would shrink the position too.
    KaMtxScale(matrix, &scale);
    KaMtxTranslate(matrix, &b->pos);
    // The wrapped difference turns the wheels the short way between two records.
    const int st = s16((int)((float)A.steer + (float)s16(B.steer - A.steer) * t));
    const int s = st * 9 / 8;
    // Three turns per second of path time, whatever the buggy's real speed. The wheels on one side
    // get the negated value because their joints are mirrored.
    const int r = (int)(b->pathtime * (float)0x30000);
    // A far path time can reach the lowest int, whose negation only the
    // unsigned wrap gives (the console's two's complement).
    const int nr = (int)(0u - (unsigned)r);
    joint_rot(&b->joints[0], ang_rad(r), ang_rad(-s), 0.0f);
    joint_rot(&b->joints[1], ang_rad(nr), ang_rad(s), 0.0f);
    joint_rot(&b->joints[2], ang_rad(r), 0.0f, 0.0f);
    joint_rot(&b->joints[3], ang_rad(nr), 0.0f, 0.0f);
    for (int w = 0; w < 4; w++)
        joint_trans_y(&b->joints[w], ((float)A.wheel[w] + (float)(B.wheel[w] - A.wheel[w]) * t) / 256.0f);
    return 1;
}

void DrawEnemyJeep(struct ENEMYJEEP *b)
{
    const float d = b->pos.z - Character[0].obj.pos.z;
    // Measured ahead of the player along z: drawn from 10 behind to 100 ahead, with trails up to
    // 20 ahead.
    if (d > 100.0f || d < -10.0f)
        b->visible = b->trails = 0;
    else if (d > 20.0f)
        b->visible = 1, b->trails = 0;
    else
        b->visible = b->trails = 1;
    kamtx_s m;
    // Posed even when out of sight, because this is what moves b->pos, and CurrentWesternPosition
    // and the tests above need it.
    if (!PoseEnemyJeep(b, b->visible ? &m : nullptr) || !b->visible)
        return;
    MyDrawModelNew(&b->draw, &m, b->locators);
    b->lastdrawn = JeepFrame;
}

void DrawEnemyJeeps(void)
{
    for (ENEMYJEEP &b : EnemyJeep)
        if (b.active)
            DrawEnemyJeep(&b);
}

void DrawWesternArenaLevelExtra(void) { DrawEnemyJeeps(); }

void PlayerHitBuggies(struct creature_s *player)
{
    obj_s *b = &player->obj;
    // Per-tick factors: the 50 Hz values are 1.2 times as large, to match 60 Hz over a second.
    const float k = hz60() ? 1.0f : 1.2f, m = hz60() ? 0.05f : 0.06f;
    for (ENEMYJEEP &e : EnemyJeep) {
        if (!e.active)
            continue;
        const float dx = b->pos.x - e.pos.x, dy = b->pos.y - e.pos.y, dz = b->pos.z - e.pos.z;
        // Compares squares: 2.25 is a distance of 1.5.
        if (dx * dx + dy * dy + dz * dz >= 2.25f)
            continue;
        const int a = KaAtan2D(dx, dz);
        const float sa = KaSin(a), ca = KaCos(a);
        // A third of the way, per tick, towards the point 1.5 from the buggy on the player's side,
        // so he is eased out rather than thrown. The buggy keeps to its path.
        b->pos.x += (e.pos.x + 1.5f * sa - b->pos.x) * 0.333f * k;
        b->pos.z += (e.pos.z + 1.5f * ca - b->pos.z) * 0.333f * k;
        b->mom.x += (m * sa - b->mom.x) * 0.111f * k;
        b->mom.z += (m * ca - b->mom.z) * 0.111f * k;
        kavec_s at = {(b->pos.x + e.pos.x) * 0.5f, (e.pos.y + (b->objtop - b->objbot) * b->scale * 0.5f) * 0.5f,
                      (b->pos.z + e.pos.z) * 0.5f};
        AddGameDebrisRot(DEB_BUGGY_HIT, &at, 1, 0, 0);
        NewBuzz(&player->rumble, 2);
        GameSfx((qrand() & 1) ? SFX_HIT_B : SFX_HIT_A, &b->pos);
    }
}
