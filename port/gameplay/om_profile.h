// The live movement profile: the game thread's copy of the settings' game
// part, replaced whole by requests from the main thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/gameplay/game/om_live.h"
#include "port/host/om_settings.h"

extern const char *const om_movement_profiles[3];

int om_movement_profile(const om_movement_s *movement);
void om_profile_apply(const om_profile_request_s *request);
void om_profile_request(const om_profile_request_s *request);
void om_gameplay_swap(void);

// The count of requests taken (the live profile itself: om_live.h).
extern uint32_t om_profile_taken;

// What the swap runs after it took a request, and at boot after the first
// profile: the apply functions in their fixed order (the bar speed, the air
// and ground constants, the submarine's, the jeep's). An entry whose
// constants are not in this build is empty and skipped.
typedef void (*om_gameplay_step_fn)(void);
enum { OM_PROFILE_APPLIES = 5 };
extern om_gameplay_step_fn om_profile_applies[OM_PROFILE_APPLIES];
// What the swap runs at every screen swap after the profile, request or
// not, in this order: the overlay's cheats, the autosave's jobs, the card
// import's state. An empty entry is skipped.
enum { OM_GAMEPLAY_POLLS = 3 };
extern om_gameplay_step_fn om_gameplay_polls[OM_GAMEPLAY_POLLS];
