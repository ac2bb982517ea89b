// Vehicle toggles: the zones where the hero gets on or off a vehicle on the
// levels where he switches between walking and riding, the control state at
// each life start, the crossing of a zone's trigger line, and the vehicle
// that waits at the next zone ahead.
#pragma once

#include <stdint.h>

#include "game/camera.h"
#include "game/creature.h"

enum { VTOG_ZONES = 6 };

extern struct vtog_s VTog[VTOG_ZONES];
// The zone of the last toggle; null for the level 22 mech.
extern struct vtog_s *pVTog;
// A toggle runs while vtog_duration is above vtog_time; the player's tick
// advances the time and blends the hero from vtog_oldpos to vtog_newpos.
extern float vtog_time;
extern float vtog_duration;
extern int32_t vtog_blend;
extern struct kavec_s vtog_oldpos;
extern struct kavec_s vtog_newpos;
extern uint16_t vtog_angle;
// The action that poses a waiting vehicle; -1 when the level has no player type.
extern int32_t vtog_action;

// At world load, after the scene is loaded.
void InitVehicleToggles(void);
// At every life start, with the hero's rail position.
void ResetVehicleControl(int rail, int segment, float fraction);
// After every movement step of the hero.
void ToggleVehicle(struct creature_s *player);
// On every tick of a frame; pass is 1 on the frame's last tick.
void DrawNextVehicle(int pass);
