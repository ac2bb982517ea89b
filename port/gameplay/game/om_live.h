// The live profile as the game's hooks read it: the game thread's copy of the
// settings' game part, the choice of the parameter block for a character on
// foot, the rule by which the rework rewrites a game constant, and the stop
// of a hook that finds its switch off.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/host/om_settings.h"

// The live profile, 520 bytes; also the layout of a request.
struct om_profile_request_s {
    uint8_t head[4];              // 0: at boot head[0] = !game.retail_menu; 0 in requests
    om_movement_s movement;       // 4
    uint8_t air_indicator;        // 504
    uint8_t boss_health;          // 505
    uint8_t plinth;               // 506
    uint8_t hub_minigame;         // 507
    uint8_t long_time_names;      // 508
    uint8_t pad0[3];              // 509
    int32_t camera_stability;     // 512
    uint8_t hub_gem;              // 516
    uint8_t hitboxes;             // 517
    uint8_t pad1[2];              // 518
};
static_assert(sizeof(om_profile_request_s) == 520, "a live-profile request is 520 bytes");
static_assert(offsetof(om_profile_request_s, camera_stability) == 512, "live-profile request layout");
static_assert(offsetof(om_profile_request_s, movement.tarko) == 8 && offsetof(om_profile_request_s, movement.pemi) == 168,
              "the foot blocks of both characters");

// The live profile: written only by the game thread (the swap, the boot
// before the game thread exists, tests).
extern om_profile_request_s om_profile_live;

// The foot block of a creature: the hero's part of the live profile when he
// is on foot, the second character's copy (her 16 keys, every hero-only key
// zero, so his switches read as off for her) when she is, else all zero.
// Hooks tell the hero's block from hers by the pointer.
struct creature_s;
const om_move_tarko_s *om_foot(const struct creature_s *creature);
bool om_tarko_on_foot(const struct creature_s *creature);
bool om_pemi_on_foot(const struct creature_s *creature);
struct om_foot_blocks_s {
    om_move_tarko_s pemi;
    om_move_tarko_s none;
};
extern om_foot_blocks_s om_foot_blocks;

// The apply rule: a game constant that the rework owns is rewritten only
// while it still holds what the rework wrote last, so that a value a level
// or the game set in between stays. The factor (or length) is remembered
// whether or not the constant was written. console is the constant's
// console value at the current tick rate; a factor starts at 1.0 and a
// length at the console length.
void om_apply_scale(float *constant, float console, float *last_factor, float factor);
void om_apply_length(int32_t *constant, int32_t *last_length, int32_t length);
// Frames of a length in milliseconds at the current tick rate.
int32_t om_apply_frames(int32_t ms);
// The console value of a per-rate pair: the second at 60 Hz.
float om_apply_rate(const float pair[2]);

// A hook reached its reworked path while its switch reads off: the game
// stops with "gameplay: %s ran with its switch off" (the switch's key path
// without "game.", or "hub_minigame", "hub_gem", "title_menu").
[[noreturn]] void om_deviation_off(const char *name);
