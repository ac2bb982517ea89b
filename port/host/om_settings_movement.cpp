// The movement keys: part numbers, defaults (the profile reset) and the
// retail fill for settings files older than the movement parts.
#include "port/host/om_settings.h"

#include <string.h>

// Resolves a settings row to its movement part and fills a part of the movement area with one of
// two sets of values. The lists of om_settings_movement.h are expanded into a pair of fill
// functions per part, and om_settings_part_fill picks one by part number. These names stand in
// part-number order, because om_settings_part returns the index of the match as the number.
const char *const om_settings_parts[OM_MOVE_PARTS] = {
    "tarko", "pemi", "mech", "submarine", "jeep", "kwyllsphere", "firefly", "plane", "spacefighter",
};

int om_settings_part(const om_settings_key_s *row)
{
    if (!row->sub || strcmp(row->sub, "movement") != 0)
        return -1;
    // A movement row without a part name counts as part 0, so monkey_bar_speed travels with tarko.
    if (!row->part)
        return OM_MOVE_PART_TARKO;
    for (int i = 0; i < OM_MOVE_PARTS; i++)
        if (strcmp(row->part, om_settings_parts[i]) == 0)
            return i;
    return -1;
}

#define OM_DEF_B(k, def, retail, c) p->k = def;
#define OM_DEF_I(k, lo, hi, def, c) p->k = def;
// Integers have no retail column, so the retail fill reuses OM_DEF_I: tarko gets long_spin false
// but spin_ms 400.
#define OM_RETAIL_B(k, def, retail, c) p->k = retail;

#define OM_PART_FILL(part, LIST)                                                                         \
    static void om_##part##_defaults(om_move_##part##_s *p) { LIST(OM_DEF_B, OM_DEF_I) }                 \
    static void om_##part##_retail(om_move_##part##_s *p) { LIST(OM_RETAIL_B, OM_DEF_I) }
OM_PART_FILL(tarko, OM_MOVE_TARKO)
OM_PART_FILL(pemi, OM_MOVE_PEMI)
OM_PART_FILL(mech, OM_MOVE_MECH)
OM_PART_FILL(submarine, OM_MOVE_SUBMARINE)
OM_PART_FILL(jeep, OM_MOVE_JEEP)
OM_PART_FILL(kwyllsphere, OM_MOVE_KWYLLSPHERE)
OM_PART_FILL(firefly, OM_MOVE_FIREFLY)
OM_PART_FILL(plane, OM_MOVE_PLANE)
OM_PART_FILL(spacefighter, OM_MOVE_SPACEFIGHTER)

static void om_settings_part_fill(om_movement_s *m, int part, bool retail)
{
    // A number outside the nine parts changes nothing.
    switch (part) {
    case OM_MOVE_PART_TARKO: retail ? om_tarko_retail(&m->tarko) : om_tarko_defaults(&m->tarko); break;
    case OM_MOVE_PART_PEMI: retail ? om_pemi_retail(&m->pemi) : om_pemi_defaults(&m->pemi); break;
    case OM_MOVE_PART_MECH: retail ? om_mech_retail(&m->mech) : om_mech_defaults(&m->mech); break;
    case OM_MOVE_PART_SUBMARINE: retail ? om_submarine_retail(&m->submarine) : om_submarine_defaults(&m->submarine); break;
    case OM_MOVE_PART_JEEP: retail ? om_jeep_retail(&m->jeep) : om_jeep_defaults(&m->jeep); break;
    case OM_MOVE_PART_KWYLLSPHERE: retail ? om_kwyllsphere_retail(&m->kwyllsphere) : om_kwyllsphere_defaults(&m->kwyllsphere); break;
    case OM_MOVE_PART_FIREFLY: retail ? om_firefly_retail(&m->firefly) : om_firefly_defaults(&m->firefly); break;
    case OM_MOVE_PART_PLANE: retail ? om_plane_retail(&m->plane) : om_plane_defaults(&m->plane); break;
    case OM_MOVE_PART_SPACEFIGHTER: retail ? om_spacefighter_retail(&m->spacefighter) : om_spacefighter_defaults(&m->spacefighter); break;
    default: break;
    }
}

void om_settings_part_defaults(om_movement_s *movement, int part)
{
    // No list holds this field, so the reset sets it by hand.
    if (part == OM_MOVE_PART_TARKO)
        movement->monkey_bar_speed = OM_MOVE_BAR_SPEED_DEFAULT;
    om_settings_part_fill(movement, part, false);
}

void om_settings_part_retail(om_movement_s *movement, int part)
{
    om_settings_part_fill(movement, part, true);
}
