// The movement steps a body runs each tick besides its collision passes:
// momentum toward the wanted speed, the surface, layer and roof under it,
// its tilt to the ground, and the size of a flat shadow.
#pragma once

#include <stdint.h>

#include "gamelib/terrain.h"
#include "kamath/kamath.h"

struct obj_s;
struct creature_s;
struct kapad_s;
struct MoveInfo;

enum { TERSURFACE_TYPES = 16, TERLAYER_TYPES = 11 };

// Surface flags: 0x1 casts no shadow, 0x4 keeps the ground height in
// surfaceheight (a reflective floor), 0x20 a low-grip floor.
// 0x1 is also the floor that kills (a shadowless floor is lava, spikes or
// the like), 0x2 the springy floor, 0x10 bars to hang from (as a roof).
enum {
    TERSURFACE_NOSHADOW = 0x01,
    TERSURFACE_DEADLY = 0x01,
    TERSURFACE_SPRINGY = 0x02,
    TERSURFACE_BARS = 0x10,
    TERSURFACE_REFLECT = 0x04,
    TERSURFACE_SLIPPERY = 0x20,
};
enum { TERSURFACE_CONVEYOR = 6 };
enum { TERLAYER_NONE = 0x40 };

extern struct tersurface_s TerSurface[TERSURFACE_TYPES];
extern struct terlayer_s TerLayer[TERLAYER_TYPES];

// Per tick in the air: the pull of gravity and the fastest vertical speed;
// the second character's sweep kick hurts between these animation frames.
extern float GRAVITY, TERMINALVELOCITY;
extern float SWEEPATTACKSTARTTIME, SWEEPATTACKENDTIME;

// Set by the caller before MoveLoopXZ: the wanted forward speed and the
// forward and sideways friction steps.
extern float in_speed, in_f_friction, in_s_friction;
// The conveyor's push direction and the player's move over his last tick
// on it.
extern int32_t plr_conveyor_yrot;
extern struct kavec_s plr_conveyor_mom;

// Works the body's mom in its heading frame (heading, else yrot) and sets
// fmom, fmomabs, smom and smomabs. The port's wrapper runs the console body.
void MoveLoopXZ(struct obj_s *body, uint16_t *heading);
void MoveLoopXZ__retail(struct obj_s *body, uint16_t *heading);
// Copies the last terrain probe into a body (mode 0 the height, layer and
// roof; 1 also the surface and ground; 2 also the conveyor).
void GetSurfaceInfo(struct obj_s *body, int mode, float ground);
// Tilts a body to its ground (mode 1 at once, mode 2 smoothly); blend
// nonzero tilts a moving body fully and keeps a still one upright. The
// port's wrapper runs the console body.
void ObjectRotation(struct obj_s *body, int mode, int blend);
void ObjectRotation__retail(struct obj_s *body, int mode, int blend);
// The tilts that turn the up axis onto a ground normal, into temp_xrot and
// temp_zrot.
void FindAnglesZX(struct kavec_s *normal);
// A flat blob shadow's size: full on the ground, half from 2 units up.
void ScaleFlatShadow(struct kavec_s *scale, float height, float ground, float size);

// Gravity's pull per tick in the air and the fastest vertical speed.
extern float GRAVITY, TERMINALVELOCITY;
// Debug switch: the player is put back rather than step off the terrain.
extern int32_t NOTERRAINSTOP;
// The jump grace the player had when this tick's ground step began, and
// whether the ground probe found ground under him.
extern int32_t plr_allow_jump;
extern int32_t plr_terrain_ok;
// The aim of the fruit launcher and the mech gun: the muzzle, the sight's
// turn, and how far behind the muzzle each one's ray starts.
extern struct kavec_s plr_target_firepos;
extern struct kamtx_s plr_target_mtx;
extern float BAZOOKATARGETHACK, MECHTARGETHACK;

// The middle of the player's move: the heading and the momentum's targets
// from this tick's stick (the body's stick, stickx, sticky and wantyrot,
// read by the player tick), then the ground step every on-foot move shares:
// terrain, crushing, transporters, collisions, ground, water, bars, contact,
// tilt, fruit and bounces. vehicle is the ride in use (-1 on foot and
// swimming); shape is the body's shape when the tick began.
void SteerPlayer(struct creature_s *player, struct kapad_s *pad, struct MoveInfo *mi, int vehicle);
void PlayerGroundStep(struct creature_s *player, struct kapad_s *pad, struct MoveInfo *mi, int vehicle, int shape);
