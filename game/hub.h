// The hub: six rooms of level doors around a centre. Which room the player is
// in and whether a locked one lets him in, which door is near and when it
// warps him into its level, the floating preview screen of that level, the
// signs, fences and won items by the doors, and where the player stands when
// he comes back from a level.
#pragma once

#include <stdint.h>

#include "game/game.h"

enum {
    HUB_DOORS = 6,
    HUB_BOSS_DOOR = 5,
    // The bytes of a hub table row past its six door levels.
    HDATA_DOOR_SPLINE = 6,
    HDATA_ITEM_SPLINE = 7,
    HDATA_FENCE = 8,
    HDATA_SPARKLE = 9,
    HDATA_SOUND = 10, // 16-bit, little-endian; -1 none
    // Door spline: the gate line, two points per door, the preview's path.
    HUB_DOOR_POINTS = 19,
    HUB_SOUND_POINT = 12,
    HUB_VR_PATH = 14,
    // Item spline: eight points per level door.
    HUB_ITEM_POINTS = 40,
    // Tumble actions out of a door: with something won, and without.
    TUMBLE_WON = 86,
    TUMBLE_PLAIN = 85,
};

// Door d of hub h: 1 open, 0 shut; recomputed every tick.
extern uint8_t hublevelopen[HUBS][HUB_DOORS];
// The two points in the centre where the centre's ambience loops.
extern kavec_s hubmidpos[2];
// 1 while the player bounces back from a locked hub.
extern int32_t plr_rebound;
// The door the player is near (-1 none) and whether it is open; the preview
// keeps the door in hub_vr_level after he walks off.
extern int32_t HubLevel;
extern int32_t HubLevel_available;
extern int32_t hub_vr_level;
// The warp's direction, start and end, for the player code.
extern int16_t HubLevelAngle;
extern kavec_s hubwarp_oldpos;
extern kavec_s hubwarp_newpos;
// The level name the panel shows (-1 none), its door, whether it is open,
// and how far it has slid in (0 hidden, HUB_TEXT_IN fully shown).
extern int32_t hubleveltext_level;
extern int32_t hubleveltext_i;
extern int32_t hubleveltext_open;
extern float hubleveltext_pos;
extern int32_t HubLevelText;
#define HUB_TEXT_IN 0.333f
// The preview screen: place, size, target size and turn; hub_vr_image is the
// level chosen when a warp starts.
extern kavec_s hub_vr_pos;
extern float hub_vr_scale;
extern float hub_vr_newscale;
extern int16_t hub_vr_xrot;
extern int16_t hub_vr_yrot;
extern int32_t hub_vr_image;
// The player's tumble out of a door on his return, played by the player code.
extern int32_t tumble_action;
extern float tumble_duration;
extern float tumble_time;
extern int32_t tumble_hdg;
extern kavec_s tumble_oldpos;
extern kavec_s tumble_newpos;
extern float tumble_moveduration;
extern float tumble_cycleduration;
extern float tumble_item_starttime;
extern float tumble_item_addtime;
extern uint16_t temp_lev_flags;
extern int32_t tumble_character;

// Called by the creature update each tick while the player is in the hub.
void HubSelect(struct creature_s *player);
void HubLevelSelect(struct obj_s *body, int hub);
void HubMoveVR(void);
// Called by the level drawing once per frame in the hub.
void HubDrawItems(void);
// Called by the player reset: where the player starts coming back from
// level from (-1 none) into hub, into out.
void HubStart(struct creature_s *player, int hub, int from, kavec_s *out);
