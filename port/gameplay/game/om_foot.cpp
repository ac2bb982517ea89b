// What the hooks ask of the live profile: the foot blocks, the apply rule
// and the switch-off stop.
#include "port/gameplay/game/om_live.h"

#include <stdio.h>
#include <string.h>

#include "game/creature.h"
#include "game/main.h"
#include "port/host/om_game.h"
#include "port/host/om_hz.h"

// The second character's 16 keys are the first 64 bytes of the hero's
// block, in the same order and widths.
static_assert(sizeof(om_move_pemi_s) == offsetof(om_move_tarko_s, long_spin), "her keys lead his block");

// On foot: the character of the record, and no vehicle under it. With the
// vehicle control at 1 a creature may still walk when it rides nothing.
static bool on_foot(const creature_s *creature, int character)
{
    if (!creature || creature->obj.character != character || VEHICLECONTROL == 2)
        return false;
    return VEHICLECONTROL != 1 || creature->obj.vehicle == -1;
}

bool om_tarko_on_foot(const creature_s *creature)
{
    return on_foot(creature, 0);
}

bool om_pemi_on_foot(const creature_s *creature)
{
    return on_foot(creature, 1);
}

// Her copy is refreshed on every call, so that a hook always reads her
// current keys whenever the profile changed.
const om_move_tarko_s *om_foot(const creature_s *creature)
{
    if (om_tarko_on_foot(creature))
        return &om_profile_live.movement.tarko;
    if (om_pemi_on_foot(creature)) {
        memcpy(&om_foot_blocks.pemi, &om_profile_live.movement.pemi, sizeof om_profile_live.movement.pemi);
        return &om_foot_blocks.pemi;
    }
    return &om_foot_blocks.none;
}

void om_apply_scale(float *constant, float console, float *last_factor, float factor)
{
    if (*constant == console * *last_factor)
        *constant = console * factor;
    *last_factor = factor;
}

void om_apply_length(int32_t *constant, int32_t *last_length, int32_t length)
{
    if (*constant == *last_length)
        *constant = length;
    *last_length = length;
}

int32_t om_apply_frames(int32_t ms)
{
    const int32_t rate = om_hz == 60 ? 60 : 50;
    return (rate * ms + 500) / 1000;
}

float om_apply_rate(const float pair[2])
{
    return pair[om_hz == 60 ? 1 : 0];
}

void om_deviation_off(const char *name)
{
    char text[128];
    snprintf(text, sizeof text, "gameplay: %s ran with its switch off", name ? name : "?");
    om_game_fatal(text);
}
