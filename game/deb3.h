// Rigid-body debris.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void InitDeb3(void);
void ProcDeb3(void);
void DrawDeb3(void);
// One rigid debris piece of a type at a position (jittered in place by the
// emitter row), started at three 16-bit angles (x, y, z), or at random ones
// without them; an emitter that throws along a heading takes the y angle's.
struct kavec_s;
void AddDeb3(struct kavec_s *position, int type, int emitter, int *angles);
void AddDeb3Ang(struct kavec_s *position, int type, int emitter, int *angles, int pitch, int yaw);

#include "kamath/kamath.h"

struct deb3_s;
// A debris type: its model (an object-table row), rigid-body class, flags
// (DEB3_*), lifetime in seconds, radius, trail effect (a game-debris row, 0
// none) and its rate, what runs at an impact and at expiry, and how many
// impacts make sparks.
struct Deb3Info {
    int16_t object, rbclass, flags;
    float life, radius;
    int16_t trail, trailrate;
    void (*impact)(struct deb3_s *body);
    void (*expiry)(struct deb3_s *body);
    int32_t sparks;
};
enum {
    DEB3_DIES_AT_REST = 1,
    DEB3_HURTS = 2,
    DEB3_HITS_PLAYER = 4,
    DEB3_NO_TERRAIN = 8,
    DEB3_SHADOW = 16,
};
enum { DEB3_TYPES = 27, DEB3_EMITTERS = 7, DEB3_POOL = 64, RBCLASSES = 5 };
enum { DEB3_AT_REST = 1, DEB3_FREE_FLIGHT = 2, DEB3_TOUCHED = 4 };
struct rbclass_s {
    kamtx_s inertia;
    float mass, restitution, spinscale;
};
struct deb3_s {
    kamtx_s m;            // orientation rows and the position
    kamtx_s winv;         // world inverse inertia (massive classes)
    kavec_s vel;          // units a second
    kavec_s angvel;       // massive classes
    kavec_s spin;         // angular momentum, or a massless piece's turn a tick
    kavec_s contact;      // where the next contact is predicted
    kavec_s normal;       // its surface normal; y DEB3_NO_CONTACT none pending
    kavec_s offset;       // drawn offset of a snap, halved a tick
    float shadow;         // ground height below, 2000000 none
    float gravity;        // added to the vertical velocity a second
    uint16_t flags;       // DEB3_AT_REST ...
    int16_t life;         // ticks left, 0 free
    int16_t ticks;        // ticks to the predicted contact
    uint16_t rest;        // consecutive immediate contacts
    const struct Deb3Info *type;
    int32_t sparks;
};
#define DEB3_NO_CONTACT 100.0f
extern struct deb3_s deb3[DEB3_POOL];
extern int32_t debpt;
extern const struct Deb3Info Deb3Types[DEB3_TYPES];
extern const float Deb3Emit[DEB3_EMITTERS][9];
extern struct rbclass_s rbclass[RBCLASSES];
void RBodyInitClasses(void);
void RBodyMove(struct deb3_s *body, float dt);
void RBodyImpact(struct deb3_s *body, const struct kavec_s *point, const struct kavec_s *normal);
void RockSpark(struct deb3_s *body);
void RockBreak(struct deb3_s *body);
void CoalSpark(struct deb3_s *body);
void CoalBreak(struct deb3_s *body);
void DynaBreak(struct deb3_s *body);
// Random ambience: {range, minimum, count, count sound ids}.
extern const int32_t *rsfxpt;
extern int32_t rsfxcount;
extern const int32_t rsfxJung[5];
void PlayRandSFX(void);
void InitRandSFX(void);
int YorvMaskFPS(int a, int b);

// The level extras the debris step and draw run first.
void LaunchObjects(void);
void YorvExtraDraw(void);
// A rock emitter row: position, timer, period (1/60 s), burst count,
// spacing, debris type, emitter, pitch, yaw, range (negative: always).
struct rockemit_s {
    float x, y, z, timer, period, count, spacing, type, emitter, pitch, yaw, range;
};
extern struct rockemit_s HotRocks[7], HotCoals[2];
extern struct rockemit_s *rockpt;
struct firedrop_s {
    struct kavec_s pos;
    float timer;
    int32_t effect;
};
extern struct firedrop_s firedrop[16];
extern int32_t water1, water2, flooron, roofon, hutexplode, hutframe, exroty, exkey, dropfire, firedroppt,
    subprop, xrayon, cmask, dmask, maskx, masky, maskoff, maskrot;
extern float torndist, floor1, roof1;
struct zltolight_s {
    int32_t x, y, z, rx, ry, rz;
};
extern struct zltolight_s zltolights[21];
// The electrified water's arc ends and timers, ended by a start x of 99999.
struct h2oelec_s {
    struct kavec_s start, end;
    int32_t timer, angle;
};
extern struct h2oelec_s H2OElec[22];
