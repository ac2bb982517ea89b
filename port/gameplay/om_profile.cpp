// The live movement profile. The tuning of the movement, air, ground,
// submarine and jeep routines reads it once those units land.
#include "port/gameplay/om_profile.h"

#include <string.h>

#include "port/host/sdl3/om_sdl3.h"

const char *const om_movement_profiles[3] = {"Retail", "Swiftkin", "Custom"};

om_profile_request_s om_profile_live;
uint32_t om_profile_taken;

static SDL_SpinLock om_profile_lock;
static om_profile_request_s om_profile_queued;
static bool om_profile_pending;

int om_movement_profile(const om_movement_s *movement)
{
    om_movement_s named;
    memset(&named, 0, sizeof named);
    for (int part = 0; part < OM_MOVE_PARTS; part++)
        om_settings_part_defaults(&named, part);
    om_movement_s swiftkin = named;
    for (int part = 0; part < OM_MOVE_PARTS; part++)
        om_settings_part_retail(&named, part);
    // The retail fill leaves the monkey-bar speed alone: any speed is retail
    // when the parts are.
    named.monkey_bar_speed = movement->monkey_bar_speed;
    if (memcmp(&named, movement, sizeof named) == 0)
        return 0;
    if (memcmp(&swiftkin, movement, sizeof swiftkin) == 0)
        return 1;
    return 2;
}

void om_profile_apply(const om_profile_request_s *request)
{
    om_profile_live = *request;
}

void om_profile_request(const om_profile_request_s *request)
{
    SDL_LockSpinlock(&om_profile_lock);
    om_profile_queued = *request;
    om_profile_pending = true;
    SDL_UnlockSpinlock(&om_profile_lock);
}

void om_gameplay_swap(void)
{
    SDL_LockSpinlock(&om_profile_lock);
    if (om_profile_pending) {
        om_profile_live = om_profile_queued;
        om_profile_pending = false;
        om_profile_taken++;
    }
    SDL_UnlockSpinlock(&om_profile_lock);
}
