// The live movement profile: the game thread's copy of the settings' game
// part, replaced whole by requests from the main thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/host/om_settings.h"

// A live-profile request, 520 bytes.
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

extern const char *const om_movement_profiles[3];

int om_movement_profile(const om_movement_s *movement);
void om_profile_apply(const om_profile_request_s *request);
void om_profile_request(const om_profile_request_s *request);
void om_gameplay_swap(void);

// The live profile (game thread) and the count of requests taken.
extern om_profile_request_s om_profile_live;
extern uint32_t om_profile_taken;
