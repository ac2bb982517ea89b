// The live movement profile's hand-over: the main thread's requests, taken
// at the screen swap, and the rewriting of the game's constants after them.
#include "port/gameplay/om_profile.h"

#include <string.h>

#include "port/host/om_services.h"
#include "port/host/sdl3/om_sdl3.h"

const char *const om_movement_profiles[3] = {"Retail", "Swiftkin", "Custom"};

uint32_t om_profile_taken;

// The bar speed, air, ground, submarine and jeep constants' owners, in this
// order. They sit in the game's layer, so the program's composition root
// fills the entries of those in this build; the rest stay empty until they
// land.
om_gameplay_step_fn om_profile_applies[OM_PROFILE_APPLIES] = {
    nullptr, // the monkey bars' speed
    nullptr, // the air constants
    nullptr, // the ground constants
    nullptr, // the submarine's
    nullptr, // the jeep's
};

// The saves sit above this layer: their polls are reached through their
// service table.
static void autosave_poll(void)
{
    om_saves_services.autosave_poll();
}

static void import_poll(void)
{
    om_saves_services.import_poll();
}

// The overlay's cheats are not in this build: their entry stays empty.
om_gameplay_step_fn om_gameplay_polls[OM_GAMEPLAY_POLLS] = {nullptr, autosave_poll, import_poll};

static void run_steps(om_gameplay_step_fn const *steps, int count)
{
    for (int k = 0; k < count; k++)
        if (steps[k])
            steps[k]();
}

static SDL_SpinLock om_profile_lock;
static om_profile_request_s om_profile_queued;
static bool om_profile_pending;

// The switches that change what the console game does. With all of them off
// (and the bars at console speed) the block plays the console game whatever
// its numbers and its other switches say: those only tune or extend a switch.
#define OM_R(field) (uint16_t) offsetof(om_movement_s, field)
static const uint16_t om_profile_retail_switches[] = {
    OM_R(tarko.jump_fall), OM_R(tarko.jump_distance), OM_R(tarko.air_momentum), OM_R(tarko.dash_jump),
    OM_R(tarko.run_speed), OM_R(tarko.grip), OM_R(tarko.long_spin), OM_R(tarko.slide), OM_R(tarko.slide_spin),
    OM_R(tarko.edge_grip), OM_R(tarko.line_2d), OM_R(tarko.hazard_hitboxes), OM_R(tarko.air_jump),
    OM_R(pemi.jump_fall), OM_R(pemi.jump_distance), OM_R(pemi.air_momentum), OM_R(pemi.dash_jump),
    OM_R(pemi.run_speed), OM_R(pemi.grip),
    OM_R(mech.stand_jump), OM_R(mech.shot_stop), OM_R(mech.aim_walk), OM_R(mech.aim_fast),
    OM_R(mech.aim_assist), OM_R(mech.hitbox),
    OM_R(submarine.turning), OM_R(submarine.speed), OM_R(submarine.hitbox), OM_R(submarine.weapons),
    OM_R(submarine.pass_fruit),
    OM_R(jeep.steering), OM_R(jeep.grip), OM_R(jeep.speed),
    OM_R(kwyllsphere.steer), OM_R(kwyllsphere.brake), OM_R(kwyllsphere.edge_guard),
    OM_R(firefly.lock_on), OM_R(firefly.steering),
    OM_R(plane.steering), OM_R(plane.aim),
    OM_R(spacefighter.steering), OM_R(spacefighter.roll), OM_R(spacefighter.aim), OM_R(spacefighter.aim_assist),
};
#undef OM_R
static_assert(sizeof om_profile_retail_switches / sizeof om_profile_retail_switches[0] == 44,
              "the console-changing switches");

// A block is Retail when the bars run at console speed and every switch above
// is off; Swiftkin when every key holds its built-in value; else Custom.
int om_movement_profile(const om_movement_s *movement)
{
    const uint8_t *bytes = (const uint8_t *)movement;
    if (movement->monkey_bar_speed <= 100) {
        for (uint16_t at : om_profile_retail_switches)
            if (bytes[at] != 0)
                return 2;
        return 0;
    }
    om_movement_s swiftkin;
    memset(&swiftkin, 0, sizeof swiftkin);
    for (int part = 0; part < OM_MOVE_PARTS; part++)
        om_settings_part_defaults(&swiftkin, part);
    // Key by key: the padding between a switch and the next number is no key.
    for (const om_settings_key_s &row : om_settings_keys) {
        if (om_settings_part(&row) < 0)
            continue;
        size_t at = row.offset - offsetof(om_settings_s, game.movement);
        if (memcmp(bytes + at, (const uint8_t *)&swiftkin + at, row.size) != 0)
            return 2;
    }
    return 1;
}

void om_profile_apply(const om_profile_request_s *request)
{
    om_profile_live = *request;
    run_steps(om_profile_applies, OM_PROFILE_APPLIES);
}

void om_profile_request(const om_profile_request_s *request)
{
    SDL_LockSpinlock(&om_profile_lock);
    om_profile_queued = *request;
    om_profile_pending = true;
    SDL_UnlockSpinlock(&om_profile_lock);
}

// Byte 0 (the title scene) is chosen at boot only, and the padding stays
// zero; the switches are read as bits, whatever else the bytes hold.
static void take(const om_profile_request_s &copy)
{
    om_profile_request_s *live = &om_profile_live;
    live->movement = copy.movement;
    live->air_indicator = copy.air_indicator & 1;
    live->boss_health = copy.boss_health & 1;
    live->plinth = copy.plinth & 1;
    live->hub_minigame = copy.hub_minigame & 1;
    live->long_time_names = copy.long_time_names & 1;
    live->camera_stability = copy.camera_stability;
    live->hub_gem = copy.hub_gem & 1;
    live->hitboxes = copy.hitboxes & 1;
    om_profile_taken++;
    run_steps(om_profile_applies, OM_PROFILE_APPLIES);
}

void om_gameplay_swap(void)
{
    om_profile_request_s copy;
    SDL_LockSpinlock(&om_profile_lock);
    bool asked = om_profile_pending;
    if (asked)
        copy = om_profile_queued;
    om_profile_pending = false;
    SDL_UnlockSpinlock(&om_profile_lock);
    if (asked)
        take(copy);
    run_steps(om_gameplay_polls, OM_GAMEPLAY_POLLS);
}
