// Vehicles, buggies and the records of the vehicle levels.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "ka3d/kahgobj.h"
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
    struct kavec_s wheel[4];     // 0: the wheel centres; 0 and 1 at the front
    struct kavec_s oldwheel[4];  // 48: at the start of the last terrain step
    int32_t wheelcast[4];        // 96: 1 when the wheel's cast ended damped on a wall or roof
    struct kavec_s pos;          // 112: the body origin
    struct kavec_s localvel;     // 124: body frame; z the forward speed
    struct kavec_s vel;          // 136: world units per second
    struct kavec_s axisx;        // 148: the body axes for the wanted heading
    struct kavec_s axisy;        // 160
    struct kavec_s axisz;        // 172
    float skid;                  // 184
    int16_t wantangy;            // 188: the driver's heading
    int16_t surfangx, surfangz;  // 190: the tilts of the smoothed ground normal
    int16_t angy, angx, angz;    // 194: the chassis pose from the four wheels
    uint8_t raw200[4];           // 200
    uint32_t nearany;            // 204: histories, one bit a step, bit 0 the newest
    uint32_t nearall;            // 208
    uint32_t groundall;          // 212
    uint32_t groundany;          // 216
    struct kavec_s normaltarget; // 220: what normal seeks in the air
    struct kavec_s normal;       // 232: the smoothed ground normal
    uint8_t raw244[4];           // 244
    int16_t *handel;             // 248: the step's terrain scan handle, not owned
    uint32_t nearfront;          // 252 (host 256)
};
OM_LAYOUT(struct VEHICLE, 256, 4, 264, 8);

// A walker along a scene spline: the chord from LastPoint to NextPoint is
// the one the reference point is measured against.
struct SPLINEFOLLOW {
    struct kagspline_s *Spline; // 0: not owned
    float LastT;                // 4 (host 8): parameter 0..1 of LastPoint
    float NextT;                // 8 (host 12): parameter of NextPoint
    float TargetT;              // 12 (host 16): parameter of the last target found
    float TStep;                // 16 (host 20): step per advance; its sign is the direction
    struct kavec_s LastPoint;   // 20 (host 24)
    struct kavec_s NextPoint;   // 32 (host 36)
    float TargetDist;           // 44 (host 48): the look-ahead distance
};
OM_LAYOUT(struct SPLINEFOLLOW, 48, 4, 56, 8);

struct SIMWHEEL {
    int32_t raw[10]; // 0
};
OM_LAYOUT(struct SIMWHEEL, 40, 4, 40, 4);

struct NEWBUGGY {
    struct creature_s *owner;    // 0: the rider, null for a sphere without one
    int32_t whacko;              // 4 (host 8): the level-21 boss holds the player still
    int32_t kind;                // 8 (host 12): 1 the player's sphere, 2 silent wall hits (the boss's)
    int32_t dead;                // 12 (host 16): the rider was killed through the sphere
    int32_t health;              // 16 (host 20): the rider's health; the level-21 boss's hits left
    int32_t healthto;            // 20 (host 24): what health counts down to
    int32_t healthtick;          // 24 (host 28)
    int32_t showrider;           // 28 (host 32)
    int32_t showsphere;          // 32 (host 36)
    float stuntimer;             // 36 (host 40): seconds of reduced control
    uint8_t raw40[4];            // 40 (host 44)
    int32_t action;              // 44 (host 48)
    int32_t lastaction;          // 48 (host 52)
    float actiontimer;           // 52 (host 56)
    float masktimer;             // 56 (host 60)
    int32_t hitby;               // 60 (host 64): the kind of the sphere last collided with
    uint8_t raw64[4];            // 64 (host 68)
    float aimspeed;              // 68 (host 72)
    float aimtimer;              // 72 (host 76)
    struct MYDRAW draw;          // 76 (host 80)
    struct MYDRAW draw2;         // 300 (host 336)
    struct kavec_s pos;          // 524 (host 592): the centre
    struct kavec_s oldpos;       // 536 (host 604): before the last terrain pass, the searches' safe point
    struct kavec_s tickpos;      // 548 (host 616): at the start of the tick
    struct kavec_s newpos;       // 560 (host 628): where the movement step wants to go
    struct kavec_s vel;          // 572 (host 640): units per second
    struct kavec_s lastvel;      // 584 (host 652)
    uint8_t raw596[12];          // 596 (host 664)
    struct kavec_s accel;        // 608 (host 676): this tick's tilted gravity
    float radius;                // 620 (host 688)
    uint8_t raw624[4];           // 624 (host 692)
    float spare;                 // 628 (host 696)
    uint8_t raw632[4];           // 632 (host 700)
    float heading;               // 636 (host 704): degrees, world frame
    float throttle;              // 640 (host 708): 0..1
    struct kaquat_s orient;      // 644 (host 712)
    struct kaquat_s spin;        // 660 (host 728): rolled during this tick
    struct kaquat_s lastspin;    // 676 (host 744): of the last grounded tick
    struct kaquat_s spinhist[3]; // 692 (host 760): newest first
    struct kaquat_s draworient;  // 740 (host 808)
    int32_t hitflags;            // 756 (host 824)
    uint8_t raw760[4];           // 760 (host 828)
    struct kavec_s lastnormal;   // 764 (host 832)
    uint8_t raw776[48];          // 776 (host 844)
    uint32_t groundbits;         // 824 (host 892): contact history, bit 0 this tick
    int32_t platform;            // 828 (host 896): -1 none
    struct kavec_s groundnormal; // 832 (host 900)
    float groundy;               // 844 (host 912): 2000000 none
    int32_t groundtype;          // 848 (host 916): 0 none or too far below
    int32_t trailtype;           // 852 (host 920): the surface the trail follows
    int32_t hardland;            // 856 (host 924)
    uint8_t raw860[4];           // 860 (host 928)
    int32_t isrock;              // 864 (host 932)
    int32_t rockindex;           // 868 (host 936)
    float facing;                // 872 (host 940)
    float camheading;            // 876 (host 944)
    int16_t *handel;             // 880 (host 952): this tick's terrain scan handle
    float boosttimer;            // 884 (host 960): seconds since a boost pad
    struct kavec_s lastpos;      // 888 (host 964)
};
OM_LAYOUT(struct NEWBUGGY, 900, 4, 976, 8);

// One wheel's tyre-trail feeder: the wheel point of this tick and the last.
struct JEEPTRAILFEED {
    struct kavec_s pos;    // 0
    struct kavec_s oldpos; // 12
    float halfwidth;       // 24
    float proberadius;     // 28
    int32_t notrail;       // 32: -1 lets the trail run, anything else breaks it
    int32_t surftype;      // 36: the surface followed, -1 none
};
OM_LAYOUT(struct JEEPTRAILFEED, 40, 4, 40, 4);

// The four-wheeled jeep (the player's is PlayerJeep); angles are 16-bit.
struct JEEPSTRUCT {
    struct creature_s *owner;             // 0: the rider
    struct MYDRAW draw;                   // 4 (host 8)
    struct kamtx_s locators[16];          // 228 (host 264): 0..3 the wheel dust points
    struct kamtx_s mtx;                   // 1252 (host 1288)
    struct KAJOINTANIM_s joints[8];       // 1316 (host 1352): 0..3 wheels, 4..7 suspension
    struct JEEPTRAILFEED wheeltrail[4];   // 1732 (host 1768)
    struct kavec_s restartpos;            // 1892 (host 1928)
    int16_t restartang;                   // 1904 (host 1940)
    uint8_t raw1906[2];                   // 1906 (host 1942)
    float restarttimer;                   // 1908 (host 1944)
    int32_t restarting;                   // 1912 (host 1948)
    int32_t restartland;                  // 1916 (host 1952): waiting for the wheels to land
    struct kavec_s restartcam;            // 1920 (host 1956)
    struct kavec_s restartcamobj;         // 1932 (host 1968)
    float locktimer;                      // 1944 (host 1980): counted down, set by nothing
    float susp[4];                        // 1948 (host 1984): each wheel's drop, negative compressed
    uint8_t raw1964[4];                   // 1964 (host 2000)
    int32_t onrail;                       // 1968 (host 2004)
    int32_t hold;                         // 1972 (host 2008): no steering or throttle
    int32_t free;                         // 1976 (host 2012): tested, set by nothing
    float topspeed;                       // 1980 (host 2016)
    float maxspeed;                       // 1984 (host 2020)
    uint8_t raw1988[12];                  // 1988 (host 2024)
    int32_t resetflag;                    // 2000 (host 2036)
    uint16_t wheelspin[4];                // 2004 (host 2040)
    int16_t steer;                        // 2012 (host 2048)
    int16_t oldsteer;                     // 2014 (host 2050)
    struct kavec_s pos;                   // 2016 (host 2052)
    int16_t drawang;                      // 2028 (host 2064)
    int16_t headcopy;                     // 2030 (host 2066)
    int16_t angx, angz;                   // 2032 (host 2068)
    float tilthalflife;                   // 2036 (host 2072)
    int16_t tiltx, tiltz;                 // 2040 (host 2076)
    int16_t tiltxto, tiltzto;             // 2044 (host 2080)
    int16_t wantang;                      // 2048 (host 2084)
    uint8_t raw2050[2];                   // 2050 (host 2086)
    float throttle;                       // 2052 (host 2088)
    int32_t sliding;                      // 2056 (host 2092)
    int16_t angerr;                       // 2060 (host 2096)
    int16_t slideerr;                     // 2062 (host 2098)
    int16_t lasterr;                      // 2064 (host 2100)
    int16_t oldheading;                   // 2066 (host 2102)
    int16_t heading;                      // 2068 (host 2104)
    int16_t newheading;                   // 2070 (host 2106)
    int32_t steerrate;                    // 2072 (host 2108): angle units per second
    float drive;                          // 2076 (host 2112)
    float pitchin;                        // 2080 (host 2116)
    float rollin;                         // 2084 (host 2120)
    float grip;                           // 2088 (host 2124)
    float bump;                           // 2092 (host 2128)
    float steerval;                       // 2096 (host 2132)
    int16_t baseang;                      // 2100 (host 2136): the course direction
    uint8_t raw2102[2];                   // 2102 (host 2138)
    float camfloat;                       // 2104 (host 2140)
    float boosttimer;                     // 2108 (host 2144)
    float boostwait;                      // 2112 (host 2148)
    int32_t stopped;                      // 2116 (host 2152)
    uint8_t raw2120[4];                   // 2120 (host 2156)
    float groundh;                        // 2124 (host 2160)
    int32_t groundtype;                   // 2128 (host 2164): -1 when off the ground
    struct SPLINEFOLLOW follow;           // 2132 (host 2168)
    float balloontimer;                   // 2180 (host 2224)
    struct VEHICLE vehicle;               // 2184 (host 2232)
};
OM_LAYOUT(struct JEEPSTRUCT, 2440, 4, 2496, 8);

// The flying vehicle's record (the one instance is PlayerGlider).
enum { GLIDER_HISTORY = 30, GLIDER_SMOKERS = 16 };
struct GLIDERSTRUCT {
    struct creature_s *creature;          // 0: the player creature flying it
    int32_t raw4[3];                      // 4 (host 8)
    int32_t explode;                      // 16 (host 20): explosion countdown, ticks
    int32_t tumbleOn;                     // 20 (host 24)
    float tumbleTime;                     // 24 (host 28)
    float tumbleSpinX, tumbleSpinZ;       // 28 (host 32): degrees per second
    float rumbleTime;                     // 36 (host 40)
    float fixVelTime;                     // 40 (host 44): knock-back timer
    float collideTime;                    // 44 (host 48)
    struct kavec_s pos;                   // 48 (host 52)
    struct kavec_s oldPos;                // 60 (host 64)
    struct kavec_s vel;                   // 72 (host 76): units per second
    float raw84[6];                       // 84 (host 88)
    float targetAngleY;                   // 108 (host 112)
    float tiltX, tiltZ;                   // 112 (host 116): pitch (nose up) and roll, degrees
    float tiltXTarget, tiltZTarget;       // 120 (host 124)
    float angleY;                         // 128 (host 132): heading
    float camAngleY, camTiltX;            // 132 (host 136): smoothed for the camera
    float camTime;                        // 140 (host 144)
    float steerX, steerZ;                 // 144 (host 148): stick, -1..1
    int32_t roll;                         // 152 (host 156): barrel roll -3..3, 0 none
    float rollSpeed;                      // 156 (host 160): degrees per tick
    float sideSpeed;                      // 160 (host 164)
    int32_t dead;                         // 164 (host 168)
    int32_t deadDir;                      // 168 (host 172): -1 or 1, 0 not chosen
    float fireTime;                       // 172 (host 176)
    float smokeTime;                      // 176 (host 180)
    int32_t carried;                      // 180 (host 184)
    int32_t returning;                    // 184 (host 188)
    int32_t health;                       // 188 (host 192): 0..100
    int8_t smokeLoc[GLIDER_SMOKERS];      // 192 (host 196): 127 free
    float smokeAcc[GLIDER_SMOKERS];       // 208 (host 212)
    int32_t inTornado, wasInTornado;      // 272 (host 276)
    float spinTime, spinSpeed;            // 280 (host 284)
    float tornadoScale;                   // 288 (host 292)
    struct kavec_s lagPos, lagVel;        // 292 (host 296): the entry written 30 ticks ago
    struct kavec_s histPos[GLIDER_HISTORY]; // 316 (host 320)
    struct kavec_s histVel[GLIDER_HISTORY]; // 676 (host 680)
    int32_t histIndex;                    // 1036 (host 1040)
    float speed, speedTarget;             // 1040 (host 1044): forward is local -z
    float liftTime;                       // 1048 (host 1052)
    float tiltOverrideTime;               // 1052 (host 1056)
    float lockTime;                       // 1056 (host 1060)
    int32_t raw1060;                      // 1060 (host 1064)
    struct kavec_s *MovingTargetPoint;    // 1064 (host 1072): not owned
    struct kavec_s *MovingTargetVel;      // 1068 (host 1080)
    int32_t locked;                       // 1072 (host 1088)
    float lockedTime;                     // 1076 (host 1092)
    int32_t targetKind;                   // 1080 (host 1096): 0 fixed, 1 moving
    float hitSoundTime;                   // 1084 (host 1100)
};
OM_LAYOUT(struct GLIDERSTRUCT, 1088, 4, 1104, 8);

// A straight-flying shot: its matrix's translation row is its position.
struct gliderbullet_s {
    struct kamtx_s mtx;  // 0
    struct kavec_s vel;  // 64: per tick
    int16_t life;        // 76: ticks left
    int16_t armLife;     // 78: it hits only while life < armLife
};
OM_LAYOUT(struct gliderbullet_s, 80, 4, 80, 4);

typedef struct {
    uint8_t raw0[4];             // 0
    struct animlist animlist[5]; // 8
} SPACEANIM;
OM_LAYOUT(SPACEANIM, 128, 8, 168, 8);

struct POINTANG {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct POINTANG, 16, 4, 16, 4);

// A floating mask: it circles a target point and blends from its old
// arrangement (the old* fields) to the new one.
struct vehmask_s {
    int32_t active;              // 0: shown and moved
    int32_t character;           // 4: 0 when its model could not be set up
    int32_t vanish;              // 8: switch off when the blend ends
    struct kavec_s pos;          // 12
    struct MYDRAW draw;          // 24
    float facing;                // 248 (host 280): drawing heading, degrees
    uint8_t raw252[12];          // 252 (host 284)
    float blend;                 // 264 (host 296): weight of the old arrangement, 1 down to 0
    float blendStep;             // 268 (host 300): taken from blend per tick
    float angle;                 // 272 (host 304): orbit angle, degrees
    struct kavec_s ownPoint;     // 276 (host 308): the copied target
    struct kavec_s oldOwnPoint;  // 288 (host 320): the previous copy while it blends out
    struct kavec_s *point[2];    // 300 (host 336): the current and the old target (not owned)
    struct kavec_s offset;       // 308 (host 352)
    struct kavec_s oldOffset;    // 320 (host 364)
    float spin, oldSpin;         // 332 (host 376): degrees per tick
    float radius, oldRadius;     // 340 (host 384)
    float size, oldSize;         // 348 (host 392)
    float pitch, oldPitch;       // 356 (host 400): orbit tilt, degrees
    float scale;                 // 364 (host 408)
    int32_t drawn;               // 368 (host 412): nothing reads it
};
OM_LAYOUT(struct vehmask_s, 372, 4, 416, 8);

// The level-13 plane that carries the flying vehicle in.
struct plane_s {
    struct kavec_s pos; // 0
    struct kavec_s vel; // 12: units per second
    float timer;        // 24: seconds
    int32_t state;      // 28: 0 carrying, 1 letting go, 2 flying off, 3 gone
    int32_t active;     // 32: it exists and is drawn
    struct MYDRAW draw; // 36 (host 40)
};
OM_LAYOUT(struct plane_s, 260, 4, 296, 8);

// A level-18 battleship: it rocks in place, fires shells into the air and
// sinks after three torpedo hits.
enum { SHIP_LOCATORS = 16 };
struct battleship_s {
    int32_t active;                        // 0
    struct MYDRAW draw;                    // 4 (host 8)
    struct kamtx_s locator[SHIP_LOCATORS]; // 228 (host 264): refreshed by the drawing
    struct kavec_s pos;                    // 1252 (host 1288)
    float angle;                           // 1264 (host 1300): heading, degrees
    float tiltx, tiltz;                    // 1268 (host 1304): roll and pitch of the hull
    float desttiltx, desttiltz;            // 1276 (host 1312)
    float desty;                           // 1284 (host 1320): the height sought while sinking
    uint8_t raw1288[4];                    // 1288 (host 1324)
    int32_t drawn;                         // 1292 (host 1328)
    int32_t hits;                          // 1296 (host 1332): torpedo hits left
    float firetimer;                       // 1300 (host 1336): seconds to the next shell
    uint8_t raw1304[56];                   // 1304 (host 1340)
    int32_t rammed;                        // 1360 (host 1396): sinks it at its next tick
};
OM_LAYOUT(struct battleship_s, 1364, 4, 1400, 8);

struct biggun_s {
    int32_t active;          // 0
    struct MYDRAW draw;      // 4 (host 8): not set up
    struct kavec_s pos;      // 228 (host 264)
    int32_t type;            // 240 (host 276): 0..5
    int32_t health;          // 244 (host 280): 0 once destroyed
    float baseYaw;           // 248 (host 284): the mounting's heading, degrees
    float pitch, yaw;        // 252 (host 288): yaw relative to baseYaw
    uint8_t raw260[20];      // 260 (host 296)
    int32_t burst;           // 280 (host 316): ticks to the next shell, fires below 0
    uint8_t raw284[4];       // 284 (host 320)
    int32_t state;           // 288 (host 324): 0 new, 1 active, 2 destroyed
    int32_t oldState;        // 292 (host 328)
    float pitchRate, yawRate; // 296 (host 332): degrees per second
    float fireTimer;         // 304 (host 340): burst cycle, seconds
    int32_t smokeKind;       // 308 (host 344): game-debris row of the wreck
    float pitchMin, pitchMax; // 312 (host 348)
    float baseYawCopy;       // 320 (host 356)
    float yawRange;          // 324 (host 360)
    struct kavec_s aimPoint; // 328 (host 364): the lock-on point
};
OM_LAYOUT(struct biggun_s, 340, 4, 376, 8);

// A level-13 airship; the tornado record of the same index hangs below it.
struct drezblimp_s {
    int32_t active;         // 0: alive
    struct MYDRAW draw;     // 4 (host 8)
    struct kavec_s pos;     // 228 (host 264)
    struct kavec_s home;    // 240 (host 276): home.y is the height it bobs about
    struct kavec_s vel;     // 252 (host 288): drift per second; vel.y the bobbing speed
    float heading;          // 264 (host 300): degrees
    int32_t rising;         // 268 (host 304)
    float riseExtra;        // 272 (host 308): 0..0.5 above home.y
    uint8_t raw276[4];      // 276 (host 312)
    int32_t destroyed;      // 280 (host 316)
    int32_t health;         // 284 (host 320): player hit ticks left
    uint8_t raw288[4];      // 288 (host 324)
    int32_t driftFlag;      // 292 (host 328): cleared by the drift test, never read
    struct kavec_s velSeek; // 296 (host 332): what vel eases toward; never set
};
OM_LAYOUT(struct drezblimp_s, 308, 4, 344, 8);

// A level-18 gun boat: idle, attacking, or sunk for a while.
enum { GUNBOAT_IDLE = 0, GUNBOAT_ATTACKING = 1, GUNBOAT_SUNK = 2 };
struct gunboat_s {
    int32_t active;     // 0
    int32_t boatid;     // 4: 0..3, -1 when its model was not found
    struct MYDRAW draw; // 8
    struct kavec_s pos; // 232 (host 264): y is the water line while afloat
    float angle;        // 244 (host 276): heading, degrees
    float gunpitch;     // 248 (host 280)
    float gunyaw;       // 252 (host 284): relative to angle
    uint8_t raw256[20]; // 256 (host 288)
    int32_t shotcount;  // 276 (host 308): ticks to the next shell of a burst
    int32_t drawn;      // 280 (host 312)
    int32_t action;     // 284 (host 316): GUNBOAT_*
    int32_t oldaction;  // 288 (host 320): of the previous tick
    float pitchspeed;   // 292 (host 324): degrees per second
    float yawspeed;     // 296 (host 328)
    float firetimer;    // 300 (host 332): the burst cycle, seconds
    float sinktimer;    // 304 (host 336): seconds left under water
};
OM_LAYOUT(struct gunboat_s, 308, 4, 344, 8);

struct gliderbomb_s {
    struct kavec_s vel;            // 0: per tick
    struct kavec_s pos;            // 12
    float angleY;                  // 24: heading, degrees
    int32_t life;                  // 28: ticks left, 0 free
    float dropSpeed;               // 32: added to vel.y per tick
    struct kavec_s ownTarget;      // 36
    struct kavec_s *targetpntr;    // 48: followed, not owned
    struct kavec_s *targetvelpntr; // 52 (host 56): per second
    int32_t moving;                // 56 (host 64)
    int32_t underwater;            // 60 (host 68)
    float homeDelay;               // 64 (host 72): seconds before homing
};
OM_LAYOUT(struct gliderbomb_s, 68, 4, 80, 8);

struct jeeprock_s {
    uint8_t raw0[48];      // 0
    struct NEWBUGGY kwyll; // 48
    int32_t held;          // 948 (host 1024)
    int32_t side;          // 952 (host 1028): -1 the boss's, 0 nobody's, 1 the player's, 20 skyward
    uint8_t raw956[24];    // 956 (host 1032)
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
    struct kamtx_s mtx;                // 0
    int32_t active;                    // 64: alive
    uint8_t raw68[44];                 // 68
    struct satellite_s *satellites[3]; // 112
    uint8_t raw124[84];                // 124 (host 136)
};
OM_LAYOUT(struct spacestation_s, 208, 4, 224, 8);

// An alien saucer of the flying levels. Angles in degrees.
enum { QUBBO_LOCATORS = 16 };
struct qubbo_s {
    struct MYDRAW draw;                      // 0
    int32_t state;                           // 224 (host 256): 0 inactive, 1 roaming, 2 attacking, 3 turning
    float respawntimer;                      // 228 (host 260): seconds
    struct kavec_s pos;                      // 232 (host 264)
    struct kavec_s vel;                      // 244 (host 276): units per second
    uint8_t raw256[12];                      // 256 (host 288)
    float pitch, roll, destpitch;            // 268 (host 300): negative pitch climbs
    uint8_t raw280[4];                       // 280 (host 312)
    float destangle, angle;                  // 284 (host 316)
    int32_t sfxdelay;                        // 292 (host 324): ticks
    float debug[6];                          // 296 (host 328): nothing writes them
    float attacktimer, turntimer, heighttimer; // 320 (host 352)
    float destheight;                        // 332 (host 364): -100 none
    int32_t dying;                           // 336 (host 368): non-zero: spinning down, harmless
    int32_t exploded;                        // 340 (host 372): explodes at its next tick
    int32_t hits;                            // 344 (host 376)
    int32_t firedelay;                       // 348 (host 380): ticks
    int32_t firing;                          // 352 (host 384)
    int32_t raw356;                          // 356 (host 388)
    int32_t seen;                            // 360 (host 392): drawn on screen last frame
    int32_t smokedelay;                      // 364 (host 396): ticks
    struct kamtx_s locator[QUBBO_LOCATORS];  // 368 (host 400)
    int32_t smokeside;                       // 1392 (host 1424)
    uint8_t raw1396[8];                      // 1396 (host 1428)
    float unseentime;                        // 1404 (host 1436): capped at 5
    uint8_t raw1408[4];                      // 1408 (host 1440)
    int32_t teleport;                        // 1412 (host 1444)
    float teleporttimer, speed;              // 1416 (host 1448)
    int32_t headon, aligned;                 // 1424 (host 1456)
    float dist;                              // 1432 (host 1464)
    int32_t shotcount;                       // 1436 (host 1468)
    float chasetime;                         // 1440 (host 1472): capped at 10
    uint8_t raw1444[4];                      // 1444 (host 1476)
    float gracetimer, volleytimer;           // 1448 (host 1480)
};
OM_LAYOUT(struct qubbo_s, 1456, 4, 1488, 8);

struct weatherboss_s {
    int32_t active;             // 0
    uint8_t raw4[12];           // 4
    struct MYDRAW maindraw;     // 16
    struct MYDRAW bonesdraw;    // 240 (host 272)
    uint8_t raw464[1052];       // 464 (host 528)
    int32_t health[4];          // 1516 (host 1580): left hand, eyes, right hand, chest
    uint8_t raw1532[36];        // 1532 (host 1596)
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
// Adds 25 to the health of the player's vehicle, at most 100.
void AddGliderHitPoints(void);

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
// Copies the player's body back into the rolling sphere after the creature
// collisions moved it.
void ObjectToKwyll(struct obj_s *body, struct creature_s *creature);

// Who rides what: 0 on foot, 1 on a vehicle (a vehicle level or a ride-on
// vehicle), 2 swimming.
extern int32_t VEHICLECONTROL;

// The vehicle levels' shared state.
extern float FlyingLevelCompleteTimer; // seconds; the finish check ends the level at 0
extern int32_t VehicleLevelImmune;
extern int32_t FlyingLevelExtro;
extern int32_t FlyingLevelVictoryDance;
extern float FlyingLevelVictoryDanceTimer;
extern int32_t FireFlyIntroAction, FireFlyIntroOldAction, FireFlyIntroOn;
extern float FireFlyIntroTween; // seconds left of the tween out of the intro
extern struct kavec_s GliderIntroInterest, GliderIntroCamPos;
extern int32_t JeepInControl;
// The rolling sphere's ground trail: a ring of cross-sections, the newest at
// trailpt; an entry whose left x is VEH_TRAIL_EMPTY breaks the strip. The
// colour's top byte carries the intensity.
enum { VEH_TRAIL_POINTS = 128 };
#define VEH_TRAIL_EMPTY (-10000.0f)
struct kwylltrail_s {
    struct kavec_s left;  // 0
    struct kavec_s right; // 12
    uint32_t colour;      // 24: as drawn
    uint32_t fullcolour;  // 28: before fading
};
OM_LAYOUT(struct kwylltrail_s, 32, 4, 32, 4);
extern struct kwylltrail_s trail[VEH_TRAIL_POINTS];
extern int32_t trailpt;
// The developer switch of the vehicle code's debug drawing; nothing sets it.
extern int32_t DremmInTheHouse;

// The records whose counts make a vehicle level's objectives.
enum { VEH_BLIMPS = 6, VEH_BATTLESHIPS = 6, VEH_STATIONS = 3, VEH_BIGGUNS = 12, BIGGUN_DESTROYED = 2 };
extern struct drezblimp_s DrezBlimp[VEH_BLIMPS];
extern struct battleship_s BattleShipList[VEH_BATTLESHIPS];
extern struct spacestation_s SpaceStationList[VEH_STATIONS];
extern struct biggun_s BigGunList[VEH_BIGGUNS];
extern struct weatherboss_s WeatherBoss;
extern struct NEWBUGGY EarthBoss;
// The level-21 camera's yaw (a 16-bit angle); the floating masks face it.
extern uint16_t RumbleCamY;

// Moves the player's vehicle for one tick by its character id; called by
// the player tick in place of the on-foot movement.
void MoveVehicle(struct creature_s *creature, struct kapad_s *pad);
int GetMaxLevelObjectives(void);
// The surface type of the ground right under a point, -1 when the ground
// lies further below it.
int FindSurfaceType(struct kavec_s *point);

// The floating masks of the boss levels.
enum { VEH_MASKS = 2 };
extern struct vehmask_s VehicleMask[VEH_MASKS];
void InitVehMasks(void);
void InitVehMask(int mask, int character);
struct vehmask_s *SetNewMaskStuff(int mask, struct kavec_s *point, struct kavec_s *offset, float radius, float spin,
                                  float blendspeed, int copy, int vanish, float size, float pitch);
void ProcessVehMasks(void);
void DrawVehMasks(void);

// The vehicle levels' own movers, processors, resets and drawing, which
// the framework calls by level.
void MoveGlider(struct creature_s *creature, struct kapad_s *pad);
void MoveKwyll(struct creature_s *creature, struct kapad_s *pad);
void ProcessFarmLevel(void);
void FarmReset(void);
void DrawQubboUFOs(void);
void DrawPlane(void);
void DrawAllDrezBlimps(void);
void DrawGliderBullets(void);
void DrawGliderTarget(void);
void DrawGliderBombs(void);
void ProcessGliderBullets(void);
void ProcessGliderBombs(void);
void ProcessBigGuns(void);
void DrawBigGuns(void);
void WeatherResearchReset(void);
void DrawTorpedoTarget(void);
void ProcessFireFlyLevel(void);
void FireFlyReset(void);
void ProcessFireFlyIntro(void);
void DrawFireFlyLevelExtra(void);
void ProcessEarthBossLevel(void);
void InitEarthBoss(void);
void DrawEarthBoss(void);
void ProcessWeatherBossLevel(void);
void WeatherBossReset(void);
void DrawWeatherBossLevelExtra(void);
void ProcessSpaceArenaLevel(void);
void SpaceArenaReset(void);
void DrawSpaceArenaLevelExtra(void);
// The jeep unit's: the level-3 arena, the level-22 fire boss, the rocks
// and the tyre trails.
void MovePlayerJeep(struct creature_s *creature, struct kapad_s *pad);
void ProcessWesternArenaLevel(void);
void WesternArenaReset(void);
void DrawWesternArenaLevelExtra(void);
void LoadWesternArenaData(void);
void ProcessFireBossLevel(void);
void FireBossReset(void);
void DrawFireBossLevelExtra(void);
int GetCurrentFireBossObjectives(void);
int GetTotalFireBossObjectives(void);
void InitJeepRocks(void);
void DrawJeepRocks(void);
void DrawJeepTrails(void);

// The level-21 fight's state the level reset clears.
extern int32_t EarthBossJustEntered, EarthBossDeathEffect, EarthBossVortexOpen, RumbleDisplayMode, NumRockPanel;
extern float EarthBossDeathTimer;
extern int32_t DremmBigBossDead;
// Cleared at the level-13 load: the airships' first set-up then makes
// their effects afresh.
extern int32_t yorvfirst;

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
// The console bodies that the port's wrappers of the submarine and the mech
// run.
void MoveSUBMARINE__retail(struct creature_s *player, struct kapad_s *pad);
void MoveMECH__retail(struct creature_s *player, struct kapad_s *pad);

// The mine-tub ride and the level-28 race. A junction row: the left,
// straight and right exits (links, -1 none), then the race position at the
// row's start and at its end.
enum { TUB_ROW = 5, TUB_LINKS_CR = 9, TUB_LINKS_GT = 16, TUB_SPLINE_LEFT = 29, TUB_SPLINE_RIGHT = 45 };
extern int8_t TubLinkCR[TUB_LINKS_CR][TUB_ROW];
extern int8_t TubLinkGT[TUB_LINKS_GT][TUB_ROW];
extern int8_t (*TubLink)[TUB_ROW];
extern struct tubinfo_s OppTub;
extern struct kavec_s CircuitOriginGT, TempTubPos;
extern float TUBWAIT, TUBBOOSTFRAMES;
extern int32_t plr_tub_tilt, plr_tub_tilttarget, plr_tub_tiltlock, plr_tub_lean;
extern int32_t tub_overlap, race_finished, opptub_action, opptub_wait;
void ResetTub(struct tubinfo_s *tub, struct creature_s *creature);
// One tick of one tub; left or right asks for that exit at the next junction.
void MoveTub(struct tubinfo_s *tub, int left, int right);

// The level-29 carpet racer.
extern struct CharacterModel *carpet_model;
extern AnimPacket carpet_anim;
extern struct kavec_s carpet_pos, carpet_oldpos, carpet_splpos, carpet_mom;
extern RailPosition carpet_RPos;
extern int32_t carpet_character, carpet_action, carpet_overlap, carpet_panelpos;
extern float carpet_time, CARPETTIME, CARPETLOOPTIME;
extern uint16_t carpet_xrot, carpet_yrot;
extern struct kavec_s gyropos;
void DrawCarpet(void);
// One tick of the carpet racer (the gyro's mover runs it on level 29).
void MoveCarpet(struct creature_s *player);

// The ride-ons' shared state: the mine cart's run and the off-road car's.
extern int32_t FASTMINECARTMUL, SLOWMINECARTMUL, cart_sfx, i_jkeepsfx;
extern float OFFROADERSPEEDTIME;
extern int32_t jeepsfx[4];
extern struct kavec_s jeeptyrepos;
// Built with the level-3 race and the tyre trails.
void PlayerHitBuggies(struct creature_s *player);
void ProcessGenericTrail(int trail, struct kavec_s *point, float radius, float halfwidth);
// The off-road race's speeds per second, the seek factor of its steering,
// its speed time and the start countdown (positive while it runs).
extern float DREVANLYSPEED, DREVANLYBOOSTSPEED, OFFROADERSEEK, offroader_speedtime;
extern int32_t DrevanlyCountDownValue;

// The rolling sphere: the player's sphere, the ticks since its reset, its
// tuning, and the strength of the last sphere-sphere collision.
enum { JEEP_ROCKS = 6 };
extern struct jeeprock_s JeepRock[JEEP_ROCKS];
extern struct NEWBUGGY PlayerKwyll;
extern int32_t KwyllFrame;
extern float KWYLLBOOSTSPEED, BALLBUZZLIMCOS, BALLHITVOLDIV, BALLHITVOLBASE, BALLBUZZMIN, BALLBUZZSLOPE,
    BALLRUMBLESLOPE, MINXOLVOL, BIGIMPACT;
extern int32_t KWYLLBOOSTVOL, XOLPITCH;
// The level-21 arena camera's blend, which the sphere's reset settles.
extern float RumbleCamTween, RumbleCamTweenDest, RumbleCamVal;
void ControlKwyll(struct NEWBUGGY *sphere, struct kapad_s *pad);
void ProcessKwyll(struct NEWBUGGY *sphere);
// The movement step; the port's wrapper runs the console body between its hooks.
void ProcessMovementKwyll(struct NEWBUGGY *sphere, float dt);
void ProcessMovementKwyll__retail(struct NEWBUGGY *sphere, float dt);
void TerrainKwyll(struct NEWBUGGY *sphere);
void ProcessPlatformsKwyll(struct NEWBUGGY *sphere);
void CheckKwyllGround(struct NEWBUGGY *sphere);
void AdjustKwyllRotations(struct NEWBUGGY *sphere, struct kavec_s *move, struct kavec_s *normal, float radius);
void ProcessKwyllKwyllCollisions_a(struct NEWBUGGY *a, struct NEWBUGGY *b);
void ProcessKwyllKwyllCollisions(void);
void InitKwyll(struct NEWBUGGY *sphere, struct kavec_s *position, float radius, int kind);
void KillKwyllsphere(struct NEWBUGGY *sphere);
void CheckKwyllVortex(struct NEWBUGGY *sphere);
int UnembedRayCastKwyll(struct NEWBUGGY *sphere, int16_t *handel);
int UnembedRayCastKwyllSimple(struct NEWBUGGY *sphere, int16_t *handel);

// The sphere's ground trail (the ring is trail and trailpt above): off the
// trail (in the air or on unmarked ground), the entries of the current
// segment, the intensity written into new entries and the height above the
// ground.
extern int32_t trailair, IntoTrail;
extern float CurrentIntensity, TRAILFUDGE;
void ProcessKwyllTrail(struct NEWBUGGY *sphere);
void SetTrailPos(int index, int unused, struct kavec_s *points, int start, int angle);
void InitTrail(void);
void FadeOutLastTrail(int index, int count);
int FindTrailAng(struct kavec_s *a, struct kavec_s *b);
float PointLineSide(struct kavec_s *p, struct kavec_s *a, struct kavec_s *b);
int TrailPointInPoly(struct kavec_s *points, struct kavec_s *a, struct kavec_s *b, struct kavec_s *c,
                     struct kavec_s *d);
int PointsSame(struct kavec_s *a, struct kavec_s *b);

// ---- the flying vehicle ----------------------------------------------------
extern struct GLIDERSTRUCT PlayerGlider;
// The flying levels' limits, set by each level's reset.
extern float Level_GliderSpeed, Level_GliderFloor, Level_GliderCeiling, Level_GliderCurrentCeiling;
extern float Level_GliderRadius, Level_GliderCentreX, Level_GliderCentreZ, Level_DeadTime, Level_TargetTime;
extern float GLIDERHITSOUNDFREQUENCY;
extern int32_t GLIDERHITSOUNDOTHERID, BEENHITBUZZTIME, BEENHITBIGBUZZTIME, BEENHITBIGRUMTIME;
extern int32_t BEENHITTORNBUZZTIME, BEENHITTORNRUMTIME;
extern float FIXVELFADETIME, SeekTiltZOveride, SeekTiltZZero, SeekTiltZNonZero;
extern float TORNSeekTiltXTimeZero, TORNSeekTiltXTimeNonZero, STREVVIXSeekTiltXTimeZero, STREVVIXSeekTiltXTimeNonZero;
extern float WBFRICX, WBFRICY;
extern int32_t FarmResetTimer, GliderRumble;
extern struct kavec_s ExhaustPosA, ExhaustPosB;
// The engine loop's volumes, pitches and rumble slopes by craft, and the
// rumble pulse.
extern int32_t GLIDENGINEVOL, GLIDENGPITCH, MOSENGPITCH, SINKENGINEVOL, OIDENGPITCH, STREVVIXENGINEVOL, GLIDRUMVOL;
extern float GLIDENGPITCHSLOPE, GLIDENGRUMBLESLOPE, MOSENGPITCHSLOPE, MOSENGRUMBLESLOPE;
extern float OIDENGPITCHSLOPE, OIDENGRUMBLESLOPE, GLIDRUMTIM;

void InitGlider(struct GLIDERSTRUCT *g, struct kavec_s *start, float heading);
void ControlGlider(struct GLIDERSTRUCT *g, struct kapad_s *pad);
void ControlGlider__retail(struct GLIDERSTRUCT *g, struct kapad_s *pad);
void ProcessGliderMovement(struct GLIDERSTRUCT *g, float dt);
void ProcessGliderMovement__retail(struct GLIDERSTRUCT *g, float dt);
void GliderSmoke(struct GLIDERSTRUCT *g);
void ExplodeGlider(struct GLIDERSTRUCT *g);
void DeadGliderPemi(struct GLIDERSTRUCT *g);
// The panel's health bar: 100 for a creature without a vehicle record.
int GetGliderHealthPercentage(struct creature_s *creature);
void DrawGliderDebugStuff(void);

// The shot and bomb pools of the flying levels.
enum { GLIDER_SHOTS = 64, ENEMY_SHOTS = 100, GLIDER_BOMBS = 10, ENEMY_BOMBS = 30 };
extern struct gliderbullet_s GliderBullet[GLIDER_SHOTS], EnemyGliderBullet[ENEMY_SHOTS];
extern struct gliderbullet_s *FreeGliderBulletList[GLIDER_SHOTS], *UsedGliderBulletList[GLIDER_SHOTS];
extern struct gliderbullet_s *FreeEnemyGliderBulletList[ENEMY_SHOTS], *UsedEnemyGliderBulletList[ENEMY_SHOTS];
extern int32_t FreeGliderBulletNum, UsedGliderBulletNum, FreeEnemyGliderBulletNum, UsedEnemyGliderBulletNum;
extern int32_t BulletNumFrees, BulletEnemyNumFrees;
extern struct kavec_s GliderBulletReflectPos, GliderBombCollisionPos;
extern struct kamtx_s *GliderBulletReflectMtx;
extern struct gliderbomb_s GliderBombs[GLIDER_BOMBS], EnemyGliderBombs[ENEMY_BOMBS];
// Every shot back on its free list in index order.
void ResetGliderBullets(void);
void ClearGliderBombs(void);
int AddGliderBullet(struct kamtx_s *mtx, struct kavec_s *position, struct kavec_s *velocity, int enemy);
struct gliderbullet_s *GrabGliderBullet(int enemy);
void FreeGliderBullet(int used, int enemy);
int CollideGliderBullets(struct kavec_s *position, float radius, int pool, float yscale, int debris, int deflect);
int CollideGliderBullets__retail(struct kavec_s *position, float radius, int pool, float yscale, int debris,
                                 int deflect);
void GliderBulletsHitThings(struct GLIDERSTRUCT *g);
int AddGliderBomb(struct kavec_s *position, struct kavec_s *velocity, float heading, int enemy, struct kavec_s *target,
                  struct kavec_s *targetvel, int kind);
int CollideGliderBombs(struct kavec_s *position, struct kavec_s *radii, int enemy, float heading);
void GliderBombsHitThings(struct GLIDERSTRUCT *g);

// Fire and lock-on.
extern struct kavec_s GliderTargetPos, WeatherBossFirePoint;
extern float TornFireY, WBBULLETSPEED, WBBULLETFIRERATE, TorpedoTime, TARGETBLEEPTIME;
extern struct kavec_s SpaceFirePosA, SpaceFirePosB;
extern int32_t TORPTARGFAILBLEEPTIME, TORPTARGAQUIREBLEEPTIME, TORPTARGBLEEPTIME;
void GliderFire(struct GLIDERSTRUCT *g, struct kapad_s *pad);
void GliderFire__retail(struct GLIDERSTRUCT *g, struct kapad_s *pad);
int PickGliderTarget(struct kavec_s **point, struct kavec_s **vel, int *kind);
float GetBigGunBestTarget(float best, struct kavec_s **point, struct kavec_s **vel, int *kind);
float GetBattleShipBestTarget(float best, struct kavec_s **point, struct kavec_s **vel, int *kind);
float GetGunBoatBestTarget(float best, struct kavec_s **point, struct kavec_s **vel, int *kind);
float GetQubboBestTarget(float best, struct kavec_s **point, struct kavec_s **vel, int *kind);
int StillLockedOnTarget(struct kavec_s *point);

// The flying camera's ending view and intro tween.
extern float SeekGliderCamTime, CameraSeekSpeedAutoPilot, TORNADOINTERESTY, FFTWEENTIME, ExtroTargAng;
extern float ExtroChangeVal, ExtroSeekZeroTime, ExtroStillToEndTime, ExtroAngOff;
extern struct kavec_s TORNADOCAMIDEAL, ExtroIdealPos, ExtroStillCamPos, ExtroStillInterest, ExtroStillVelocity;

// Level 36: the big guns.
extern int32_t BigGunIndx;
extern struct kavec_s WRStartPos;
extern float WRStartAng;
void InitBigGuns(void);
void InitBigGun(struct kavec_s *position, int unused, int type, float pitchmin, float pitchmax, float baseyaw,
                float yawrange);
void ProcessBigGun(struct biggun_s *gun);
int GetCurrentWeatherResearchObjectives(void);
void DrawBigGun(struct biggun_s *gun);
void DrawWeatherResearchLevelExtra(void);
void ProcessWeatherResearchLevel(void);

// Level 18: the gun boats, the battleships, the intro fly-in (shared with
// level 26) and the lock-on marker (levels 18 and 36).
enum { VEH_GUNBOATS = 4 };
extern struct gunboat_s GunBoatList[VEH_GUNBOATS];
extern struct kavec_s BattleShipCollScale, FireFlyStart;
extern int32_t BSTab[3];
extern int32_t GUNBOATVOLUME, BATTLESHIPAVOLUME, BATTLESHIPBVOLUME;
extern float FireFlyStartAngle, FIREFLYVICDANCETIME, BIGSCALE, SMALLSCALE;
extern int32_t GliderFrameCounter, LevelResetTimer;
extern float GliderCamHighTimer;
// The intro's per-level distances, heights and pan speeds (set each tick).
extern float MatchMaxDist, MatchMinDist, MatchTimer, FFINTROCAMYOFF, FFINTROHEIGHT, PanSeekSpeed, MinPanSeekSpeed;
void InitGunBoats(void);
void InitGunBoat(struct kavec_s *position, float heading, int index);
void ProcessGunBoats(void);
void ProcessGunBoat(struct gunboat_s *boat);
void DrawGunBoat(struct gunboat_s *boat);
void InitBattleShips(void);
void InitBattleShip(struct kavec_s *position, float heading, int index);
void ProcessBattleShips(void);
void ProcessBattleShip(struct battleship_s *ship);
void DrawBattleShip(struct battleship_s *ship);
// 1 when the point lies in a ship's hull; touching one with the
// invincibility cheat on rams it.
int CollideWithBattleShip(struct kavec_s *position, struct battleship_s *ship);
int GetCurrentFireFlyObjectives(void);
// The marker's console body; DrawTorpedoTarget is the port's wrapper.
void DrawTorpedoTarget__retail(void);
// The other flying levels' parts the vehicle calls (not in this build yet):
// level 24's flight, control and camera, level 18's battleships.
extern int32_t WBIntroOn;
extern float WBIntroDestTiltX, WBIntroDestTiltZ;
extern struct kavec_s GliderAutoPosition;
void ProcessGliderMovementWB(struct GLIDERSTRUCT *g, float dt);
void ControlGliderWeatherBoss(struct GLIDERSTRUCT *g, struct kapad_s *pad);
void GliderCamWeatherBoss(struct cammtx_s *camera);
int CollideWithBattleShips(struct kavec_s *position);

// ---- flying levels: collisions, saucers and level 13 ----------------------
// A tornado record (record i hangs below airship i); scale is its contact
// radius factor.
struct tornado_s {
    int32_t active;     // 0
    struct kavec_s pos; // 4
    float scale;        // 16
    uint8_t raw20[252]; // 20
};
OM_LAYOUT(struct tornado_s, 272, 4, 272, 4);
enum { VEH_TORNADOES = 6, VEH_QUBBOS = 4, QUBBO_START_POINTS = 16, YORV_HANDLES = 20 };
extern struct tornado_s TornadoList[VEH_TORNADOES];
extern struct plane_s PlayerPlane;
extern int32_t ACTIVEBLIMPCOUNT;
extern struct kavec_s FarmCameraStart, FarmZepplinStart;
extern float FarmZepplinSpeed, FarmZepplinTimer, jtemp1;
extern int32_t yorvtorn[YORV_HANDLES], yorvemit;

// The collision tuning: the airship's ellipsoid and propeller, the reach of
// the airship test and the vehicle's five collision points.
extern float DrezRad, DrezY, PropRad, PropY, PropYOff, BigRad;
extern struct kavec_s GliderCollPoints[5];
void CheckGliderCollisions(void);
void CheckForPotentialMidAirCollisions(void);
// 0 no threat; 1 a threat with the velocities opposed or square; -1 one
// with them pointing the same way.
int PossIntersect(struct kavec_s *posa, struct kavec_s *vela, struct kavec_s *posb, struct kavec_s *velb, float near,
                  float maxtime);
// Bit j: segment j of the closed polyline through the n points passes
// within radius of the centre, heights divided by yscale about the centre.
int LinesIntersectEllipse(struct kavec_s *points, int n, struct kavec_s *centre, float radius, float yscale);
int CollidePlayerPoint(struct kavec_s *point, float radius2, int damage);
struct kavec_s *GetRandomGliderLevelEdgePoint(struct kavec_s *out);

// The saucers.
extern struct qubbo_s EnemyQubbo[VEH_QUBBOS];
extern struct qubbo_s *CurrentAggressor;
extern int32_t NumQubbosFiring, LastNumQubbosFiring, QubboTeleportIndx, QubboCollisionCounter;
struct qubbostart_s {
    float x, y, z, heading;
};
extern struct qubbostart_s QubboStartPoints[QUBBO_START_POINTS];
extern struct kavec_s TeleportPos[VEH_QUBBOS], TeleportVel[VEH_QUBBOS], QubboFirePosA, QubboFirePosB;
extern float QubboAlter, OIDQUBPITCHSLOPE;
extern int32_t UFOEXPLODEID, STREVVIXQUBBOVOL, OIDQUBPITCH;
struct qubbo_s *InitQubbo(struct qubbo_s *q, struct qubbostart_s *start);
void MoveQubboUFOs(void);
void MoveQubboUFO(struct qubbo_s *q);
void QubboUFORespawn(void);
struct qubbostart_s *FindQubboRestartPoint(void);
int SafeFromCollisions(struct kavec_s *point);
void TeleportManager(void);
void QubboSmoke(struct qubbo_s *q);
void DrawQubbo(struct qubbo_s *q);
void DrawQubboDebugStuff(void);

// Level 13.
int GetCurrentFarmObjectives(void);
void DrawFarmLevelExtra(void);
void InitialiseDrezBlimps(void);
void InitDrez(struct kavec_s *start, float heading);
struct drezblimp_s *FindFreeDrez(void);
void ProcessAllDrezBlimps(void);
void ProcessDrezBlimp(struct drezblimp_s *b);
void InitPlane(struct kavec_s *start, float speed, float timer);
void MovePlane(struct plane_s *plane);
