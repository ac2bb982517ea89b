// The movement panels: one table of rows per character or vehicle, each
// row one key of the movement block, drawn as a switch or a slider under
// the header.
#include "port/ui/om_movement.h"

#include <string.h>

#include "port/host/om_clock.h"
#include "port/host/om_services.h"
#include "port/ui/om_debug.h"
#include "port/ui/om_panels.h"
#include "port/ui/om_profiles.h"

// Panel "Tarko".
static const om_move_row_s om_move_tarko_rows[] = {
    {"Tarko 4 jump arc", OM_ROW_SWITCH, false, "tarko", "jump_fall", 0, 0, 0, 1, "Tarko 4 jump: quick launch, soft apex, fall speeds up"},
    {"Apex float %", OM_ROW_SLIDER, true, "tarko", "jump_float", 0, 200, 65, 65, "hang time at the apex"},
    {"Fall weight %", OM_ROW_SLIDER, true, "tarko", "jump_weight", 100, 200, 100, 100, "how fast the fall speeds up"},
    {"Jump height %", OM_ROW_SLIDER, true, "tarko", "jump_height", 100, 130, 110, 110, "jump height, % of PS2"},
    {"Predictable jump distance", OM_ROW_SWITCH, false, "tarko", "jump_distance", 0, 0, 0, 0, "any stick tilt in the air is full speed"},
    {"Air acceleration %", OM_ROW_SLIDER, true, "tarko", "air_accel", 100, 400, 200, 200, "% of PS2"},
    {"Air momentum", OM_ROW_SWITCH, false, "tarko", "air_momentum", 0, 0, 0, 0, "keeps some speed in the air with the stick released"},
    {"Momentum kept %", OM_ROW_SLIDER, true, "tarko", "air_drift", 0, 100, 75, 75, "share of the PS2 air slowdown skipped"},
    {"Tarko Dash jump momentum", OM_ROW_SWITCH, false, "tarko", "dash_jump", 0, 0, 0, 0, "jump out of a Tarko Dash keeps its speed"},
    {"Dash speed kept %", OM_ROW_SLIDER, true, "tarko", "dash_kept", 0, 100, 100, 100, "share of dash speed kept until landing"},
    {"Faster run", OM_ROW_SWITCH, false, "tarko", "run_speed", 0, 0, 0, 0, "faster run and Tarko Dash, quicker acceleration"},
    {"Top speed %", OM_ROW_SLIDER, true, "tarko", "run_top", 100, 150, 120, 120, "% of PS2"},
    {"Acceleration %", OM_ROW_SLIDER, true, "tarko", "run_accel", 100, 300, 150, 150, "% of PS2"},
    {"Grip", OM_ROW_SWITCH, false, "tarko", "grip", 0, 0, 0, 1, "less sliding on stops and turns, except on ice"},
    {"Turn grip %", OM_ROW_SLIDER, true, "tarko", "grip_turn", 100, 500, 175, 175, "% of PS2"},
    {"Braking %", OM_ROW_SLIDER, true, "tarko", "grip_brake", 100, 400, 100, 100, "% of PS2"},
    {"Longer spin", OM_ROW_SWITCH, false, "tarko", "long_spin", 0, 0, 0, 1, "longer spin attack"},
    {"Spin length ms", OM_ROW_SLIDER, true, "tarko", "spin_ms", 320, 600, 400, 400, "PS2: 320"},
    {"Tarko slide", OM_ROW_SWITCH, false, "tarko", "slide", 0, 0, 0, 1, "faster slide when out of running"},
    {"Slide speed %", OM_ROW_SLIDER, true, "tarko", "slide_speed", 100, 150, 115, 115, "% of PS2"},
    {"Slide length ms", OM_ROW_SLIDER, true, "tarko", "slide_ms", 300, 600, 310, 310, "PS2: 467"},
    {"Keep speed after it", OM_ROW_SWITCH, true, "tarko", "slide_keep", 0, 0, 0, 0, "slide speed carries on instead of stopping"},
    {"Let go to stand up", OM_ROW_SWITCH, true, "tarko", "slide_cancel", 0, 0, 0, 0, "releasing crouch ends the slide"},
    {"Shortest slide ms", OM_ROW_SLIDER, true, "tarko", "slide_min_ms", 0, 400, 300, 300, "minimum length when crouch is released"},
    {"Slide jump speed kept %", OM_ROW_SLIDER, true, "tarko", "slide_jump", 0, 100, 0, 0, "share of slide speed kept when jumping out of it"},
    {"Tarko slide spin", OM_ROW_SWITCH, false, "tarko", "slide_spin", 0, 0, 0, 1, "a spin out of a slide keeps its speed and leans forward"},
    {"Spin speed %", OM_ROW_SLIDER, true, "tarko", "slide_spin_kept", 50, 150, 110, 110, "% of the slide's speed, held while the spin lasts"},
    {"Late spin ms", OM_ROW_SLIDER, true, "tarko", "slide_spin_late_ms", 0, 300, 10, 10, "how long after the slide a spin still counts"},
    {"Steering %", OM_ROW_SLIDER, true, "tarko", "slide_spin_steer", 0, 100, 2, 2, "turn speed, % of his normal turning"},
    {"Jump speed kept %", OM_ROW_SLIDER, true, "tarko", "slide_spin_jump", 0, 100, 0, 0, "share of its speed kept when jumping out of it"},
    {"Lean deg", OM_ROW_SLIDER, true, "tarko", "slide_spin_lean", 0, 45, 35, 35, "forward tilt while spinning"},
    {"Bank deg", OM_ROW_SLIDER, true, "tarko", "slide_spin_bank", 0, 45, 10, 10, "sideways tilt into a turn while steering"},
    {"Edge grip", OM_ROW_SWITCH, false, "tarko", "edge_grip", 0, 0, 0, 1, "no sliding off beveled platform edges"},
    {"Edge reach %", OM_ROW_SLIDER, true, "tarko", "edge_reach", 45, 90, 55, 55, "how far past an edge he can stand, % of his radius; PS2: 45"},
    {"Hold 2D line", OM_ROW_SWITCH, false, "tarko", "line_2d", 0, 0, 0, 0, "stays on the entry line in side-on sections"},
    {"Line pull %", OM_ROW_SLIDER, true, "tarko", "line_pull", 0, 100, 100, 100, "pull back to the line"},
    {"Fair hazard hitboxes", OM_ROW_SWITCH, false, "tarko", "hazard_hitboxes", 0, 0, 0, 0, "deadly hitboxes match their models"},
    {"Enemy reach %", OM_ROW_SLIDER, true, "tarko", "hazard_enemy", 50, 100, 80, 80, "% of PS2"},
    {"Fire and steam reach %", OM_ROW_SLIDER, true, "tarko", "hazard_fire", 25, 100, 50, 50, "share of his radius that counts against fire and steam"},
    {"Double jump at any height", OM_ROW_SWITCH, false, "tarko", "air_jump", 0, 0, 0, 1, "double jump at any fall speed"},
    {"Off ledges and bars", OM_ROW_SWITCH, true, "tarko", "air_jump_ledge", 0, 0, 1, 1, "also after walking off a ledge or dropping off bars"},
    {"Before it is earned", OM_ROW_SWITCH, true, "tarko", "air_jump_free", 0, 0, 0, 0, "also before the power is earned"},
    {"Max fall speed", OM_ROW_SLIDER, true, "tarko", "air_jump_fall", 5, 12, 12, 12, "max fall speed, units/s; PS2: 5, 12: any"},
    {"Monkey Bar Speed %", OM_ROW_SLIDER, false, nullptr, "monkey_bar_speed", 100, 500, 100, 335, ""},
};
// Panel "Pemi".
static const om_move_row_s om_move_pemi_rows[] = {
    {"Tarko 4 jump arc", OM_ROW_SWITCH, false, "pemi", "jump_fall", 0, 0, 0, 0, "Tarko 4 jump: quick launch, soft apex, fall speeds up"},
    {"Apex float %", OM_ROW_SLIDER, true, "pemi", "jump_float", 0, 200, 100, 100, "hang time at the apex"},
    {"Fall weight %", OM_ROW_SLIDER, true, "pemi", "jump_weight", 100, 200, 100, 100, "how fast the fall speeds up"},
    {"Jump height %", OM_ROW_SLIDER, true, "pemi", "jump_height", 100, 130, 100, 100, "jump height, % of PS2"},
    {"Predictable jump distance", OM_ROW_SWITCH, false, "pemi", "jump_distance", 0, 0, 0, 1, "any stick tilt in the air is full speed"},
    {"Air acceleration %", OM_ROW_SLIDER, true, "pemi", "air_accel", 100, 400, 115, 115, "% of PS2"},
    {"Air momentum", OM_ROW_SWITCH, false, "pemi", "air_momentum", 0, 0, 0, 0, "keeps some speed in the air with the stick released"},
    {"Momentum kept %", OM_ROW_SLIDER, true, "pemi", "air_drift", 0, 100, 100, 100, "share of the PS2 air slowdown skipped"},
    {"Dash jump momentum", OM_ROW_SWITCH, false, "pemi", "dash_jump", 0, 0, 0, 1, "jump out of a dash keeps its speed"},
    {"Dash speed kept %", OM_ROW_SLIDER, true, "pemi", "dash_kept", 0, 100, 100, 100, "share of dash speed kept until landing"},
    {"Faster run", OM_ROW_SWITCH, false, "pemi", "run_speed", 0, 0, 0, 1, "faster run and dash, quicker acceleration"},
    {"Top speed % of Tarko's", OM_ROW_SLIDER, true, "pemi", "run_top", 100, 150, 110, 110, "% of Tarko's PS2 run and dash; Pemi's PS2: 83 and 94"},
    {"Acceleration %", OM_ROW_SLIDER, true, "pemi", "run_accel", 100, 300, 150, 150, "% of PS2"},
    {"Grip", OM_ROW_SWITCH, false, "pemi", "grip", 0, 0, 0, 1, "less sliding on stops and turns, except on ice"},
    {"Turn grip %", OM_ROW_SLIDER, true, "pemi", "grip_turn", 100, 500, 300, 300, "% of PS2"},
    {"Braking %", OM_ROW_SLIDER, true, "pemi", "grip_brake", 100, 400, 200, 200, "% of PS2"},
};
// Panel "Mech".
static const om_move_row_s om_move_mech_rows[] = {
    {"Running jump from a standstill", OM_ROW_SWITCH, false, "mech", "stand_jump", 0, 0, 0, 1, "jumps at once, steers like a running jump"},
    {"Shorter stop after a shot", OM_ROW_SWITCH, false, "mech", "shot_stop", 0, 0, 0, 1, "steering or jumping ends the post-shot stop early"},
    {"Stop ms", OM_ROW_SLIDER, true, "mech", "shot_stop_ms", 0, 600, 25, 25, "minimum stop after a shot"},
    {"Quick tap fires", OM_ROW_SWITCH, true, "mech", "shot_tap", 0, 0, 1, 1, "short press fires; PS2 drops it"},
    {"Walk while aiming", OM_ROW_SWITCH, false, "mech", "aim_walk", 0, 0, 0, 1, "left stick walks while the right stick or d-pad aims"},
    {"Walk speed %", OM_ROW_SLIDER, true, "mech", "aim_walk_speed", 50, 400, 150, 150, "% of walk speed; run is 444"},
    {"Faster aiming", OM_ROW_SWITCH, false, "mech", "aim_fast", 0, 0, 0, 1, "aim follows the stick faster"},
    {"Aim speed %", OM_ROW_SLIDER, true, "mech", "aim_speed", 100, 500, 200, 200, "% of PS2"},
    {"Aim assist", OM_ROW_SWITCH, false, "mech", "aim_assist", 0, 0, 0, 0, "aim bends toward the nearest enemy ahead"},
    {"Assist cone deg", OM_ROW_SLIDER, true, "mech", "assist_cone", 5, 45, 20, 20, "max angle off the aim for the pull"},
    {"Assist pull %", OM_ROW_SLIDER, true, "mech", "assist_pull", 0, 100, 50, 50, "pull strength"},
    {"Fitting hitbox", OM_ROW_SWITCH, false, "mech", "hitbox", 0, 0, 0, 1, "deadly hitboxes match their models"},
    {"Hitbox %", OM_ROW_SLIDER, true, "mech", "hitbox_size", 50, 100, 70, 70, "% of PS2 radius"},
};
// Panel "Submarine".
static const om_move_row_s om_move_submarine_rows[] = {
    {"Free turning", OM_ROW_SWITCH, false, "submarine", "turning", 0, 0, 0, 1, "turns toward any side push, also mid-turn; no stop facing the screen"},
    {"Turn speed %", OM_ROW_SLIDER, true, "submarine", "turn_speed", 100, 400, 200, 200, "% of PS2"},
    {"Climb and dive turn %", OM_ROW_SLIDER, true, "submarine", "pitch_speed", 100, 400, 250, 250, "pitch speed, % of PS2"},
    {"Faster sub", OM_ROW_SWITCH, false, "submarine", "speed", 0, 0, 0, 1, "faster sub, quicker acceleration and braking"},
    {"Top speed %", OM_ROW_SLIDER, true, "submarine", "speed_top", 100, 200, 110, 110, "% of PS2"},
    {"Acceleration %", OM_ROW_SLIDER, true, "submarine", "speed_accel", 100, 400, 250, 250, "% of PS2"},
    {"Braking %", OM_ROW_SLIDER, true, "submarine", "speed_brake", 100, 400, 200, 200, "% of PS2"},
    {"Fitting hitbox", OM_ROW_SWITCH, false, "submarine", "hitbox", 0, 0, 0, 1, "fish, mine and shot hitboxes match their models"},
    {"Hitbox %", OM_ROW_SLIDER, true, "submarine", "hitbox_size", 50, 100, 90, 90, "% of PS2; walls, crates and fruit unchanged"},
    {"Weapon tuning", OM_ROW_SWITCH, false, "submarine", "weapons", 0, 0, 0, 1, "torpedo and bomb reload and speed as set below"},
    {"Torpedo rate % (2/s)", OM_ROW_SLIDER, true, "submarine", "torpedo_rate", 100, 400, 135, 135, "fire rate, % of PS2 (2/s)"},
    {"Torpedo speed %", OM_ROW_SLIDER, true, "submarine", "torpedo_speed", 100, 300, 120, 120, "% of PS2; same flight time, so longer range"},
    {"Bomb rate % (1/s)", OM_ROW_SLIDER, true, "submarine", "bomb_rate", 100, 400, 250, 250, "drop rate, % of PS2 (1/s)"},
    {"Bomb speed %", OM_ROW_SLIDER, true, "submarine", "bomb_speed", 100, 300, 100, 100, "sink speed, % of PS2"},
    {"Shots pass fruit", OM_ROW_SWITCH, false, "submarine", "pass_fruit", 0, 0, 0, 1, "torpedoes and bombs pass through grobo fruit"},
};
// Panel "Jeep".
static const om_move_row_s om_move_jeep_rows[] = {
    {"Sharper steering", OM_ROW_SWITCH, false, "jeep", "steering", 0, 0, 0, 1, "quicker turn-in, same at 50 and 60 Hz"},
    {"Steering response %", OM_ROW_SLIDER, true, "jeep", "steer_response", 100, 400, 120, 120, "how fast it turns toward the stick"},
    {"Steering angle %", OM_ROW_SLIDER, true, "jeep", "steer_angle", 50, 150, 115, 115, "max turn off the track, % of PS2"},
    {"Grip", OM_ROW_SWITCH, false, "jeep", "grip", 0, 0, 0, 1, "less drift at speed in Drevanly and the Quillomar"},
    {"Grip at speed %", OM_ROW_SLIDER, true, "jeep", "grip_speed", 100, 1000, 200, 200, "% of PS2"},
    {"Faster jeep", OM_ROW_SWITCH, false, "jeep", "speed", 0, 0, 0, 1, "higher top speed, reached sooner"},
    {"Top speed %", OM_ROW_SLIDER, true, "jeep", "speed_top", 100, 150, 100, 100, "% of PS2"},
    {"Acceleration %", OM_ROW_SLIDER, true, "jeep", "speed_accel", 100, 300, 100, 100, "Drevanly and the Quillomar run-up, % of PS2"},
};
// Panel "Kwyllsphere".
static const om_move_row_s om_move_kwyllsphere_rows[] = {
    {"Sharper steering", OM_ROW_SWITCH, false, "kwyllsphere", "steer", 0, 0, 0, 1, "tighter turns that keep speed"},
    {"Turn sharpness %", OM_ROW_SLIDER, true, "kwyllsphere", "steer_turn", 100, 400, 250, 250, "sideways push, % of PS2"},
    {"Faster braking", OM_ROW_SWITCH, false, "kwyllsphere", "brake", 0, 0, 0, 1, "stick against the roll stops sooner; acceleration unchanged"},
    {"Braking %", OM_ROW_SLIDER, true, "kwyllsphere", "brake_force", 100, 400, 250, 250, "push against the roll, % of PS2"},
    {"Let-go braking %", OM_ROW_SLIDER, true, "kwyllsphere", "coast_brake", 0, 100, 0, 0, "slowdown with the stick released, % of PS2 push"},
    {"Edge guard", OM_ROW_SWITCH, false, "kwyllsphere", "edge_guard", 0, 0, 0, 0, "stops at pit edges when rolling slowly"},
    {"Look-ahead ms", OM_ROW_SLIDER, true, "kwyllsphere", "guard_reach", 100, 600, 300, 300, "pit look-ahead, as time at current speed"},
    {"Up to speed", OM_ROW_SLIDER, true, "kwyllsphere", "guard_speed", 2, 13, 6, 6, "max speed it still stops from, units/s; top 11, boost 13"},
    {"Edge braking %", OM_ROW_SLIDER, true, "kwyllsphere", "guard_brake", 100, 500, 300, 300, "% of PS2 push"},
    {"Push to roll in", OM_ROW_SWITCH, true, "kwyllsphere", "guard_push", 0, 0, 1, 1, "pushing toward the pit rolls in, as on PS2"},
};
// Panel "Firefly".
static const om_move_row_s om_move_firefly_rows[] = {
    {"Clear lock-on", OM_ROW_SWITCH, false, "firefly", "lock_on", 0, 0, 0, 1, "marker shows the X target, lock progress, lock, loss and reload"},
    {"Lock time ms", OM_ROW_SLIDER, true, "firefly", "lock_ms", 300, 1300, 1000, 1000, "X hold time to lock; PS2: 1300"},
    {"Quick tap fires", OM_ROW_SWITCH, true, "firefly", "lock_tap", 0, 0, 1, 1, "releasing X early fires once locked; PS2 drops it"},
    {"Sharper steering", OM_ROW_SWITCH, false, "firefly", "steering", 0, 0, 0, 1, "quicker bank, level out, climb and dive, same at 50 and 60 Hz"},
    {"Steering response %", OM_ROW_SLIDER, true, "firefly", "steer_response", 100, 400, 200, 200, "bank in and out speed"},
    {"Turn rate %", OM_ROW_SLIDER, true, "firefly", "steer_turn", 100, 200, 125, 125, "turn rate while banked, % of PS2"},
    {"Climb and dive response %", OM_ROW_SLIDER, true, "firefly", "pitch_response", 100, 400, 250, 250, "pitch speed"},
};
// Panel "Plane".
static const om_move_row_s om_move_plane_rows[] = {
    {"Sharper steering", OM_ROW_SWITCH, false, "plane", "steering", 0, 0, 0, 1, "quicker pitch and bank, same at 50 and 60 Hz"},
    {"Stick deadzone %", OM_ROW_SLIDER, true, "plane", "deadzone", 5, 30, 5, 5, "stick deadzone; PS2: 25"},
    {"Pitch response %", OM_ROW_SLIDER, true, "plane", "pitch_response", 100, 500, 200, 200, "pitch speed, % of PS2"},
    {"Bank response %", OM_ROW_SLIDER, true, "plane", "bank_response", 100, 400, 230, 230, "bank speed, % of PS2"},
    {"Push to dive", OM_ROW_SWITCH, true, "plane", "push_dive", 0, 0, 1, 1, "stick forward dives, as on PS2; off: forward climbs"},
    {"Shots on the reticle", OM_ROW_SWITCH, false, "plane", "aim", 0, 0, 0, 1, "shots fly to the reticle in Birsomek"},
    {"Assist cone deg", OM_ROW_SLIDER, true, "plane", "aim_assist", 0, 10, 3, 3, "shots pull to enemies this close to the reticle; 0: off"},
};
// Panel "Space Fighter".
static const om_move_row_s om_move_spacefighter_rows[] = {
    {"Sharper steering", OM_ROW_SWITCH, false, "spacefighter", "steering", 0, 0, 0, 1, "nose follows the stick sooner, lighter push steers"},
    {"Climb and dive response %", OM_ROW_SLIDER, true, "spacefighter", "pitch_speed", 100, 500, 250, 250, "nose speed, % of PS2"},
    {"Bank response %", OM_ROW_SLIDER, true, "spacefighter", "bank_speed", 100, 400, 150, 150, "bank speed, % of PS2"},
    {"Turn rate %", OM_ROW_SLIDER, true, "spacefighter", "turn_rate", 100, 200, 125, 125, "turn rate at full bank, % of PS2 (120 deg/s)"},
    {"Stick deadzone %", OM_ROW_SLIDER, true, "spacefighter", "deadzone", 0, 25, 10, 10, "stick deadzone; PS2: 25"},
    {"Barrel roll keeps speed", OM_ROW_SWITCH, false, "spacefighter", "roll", 0, 0, 0, 1, "barrel roll keeps speed"},
    {"Speed kept %", OM_ROW_SLIDER, true, "spacefighter", "roll_kept", 0, 100, 100, 100, "speed kept in a roll; PS2 slows to 1/8"},
    {"True aim", OM_ROW_SWITCH, false, "spacefighter", "aim", 0, 0, 0, 1, "reticle on the shot path"},
    {"Reticle distance", OM_ROW_SLIDER, true, "spacefighter", "aim_range", 20, 88, 60, 60, "reticle distance on the path; shots reach 88"},
    {"Shots cannot skip targets", OM_ROW_SWITCH, true, "spacefighter", "aim_sweep", 0, 0, 1, 1, "shots hit anything passed between frames"},
    {"Aim assist", OM_ROW_SWITCH, false, "spacefighter", "aim_assist", 0, 0, 0, 1, "shots bend toward the nearest target ahead"},
    {"Assist cone deg", OM_ROW_SLIDER, true, "spacefighter", "assist_cone", 2, 20, 6, 6, "max angle off the shots for the pull"},
    {"Assist pull %", OM_ROW_SLIDER, true, "spacefighter", "assist_pull", 0, 100, 75, 75, "bend strength"},
};

// The count comes from sizeof, so rows must be the array itself; a pointer would compile and give
// a wrong count. Each panel has its own bit, a power of two, which is the value the header hands
// on as part.
#define OM_MOVE_PANEL(name, bit, rows) {name, bit, rows, (int32_t)(sizeof rows / sizeof rows[0])}
// The order matters: the om_boot_ functions at the end index this array with the OM_MOVE_PART_
// constants, so each entry must sit at its constant's place. A swapped pair would draw one
// vehicle's rows under the other's name.
const om_move_panel_s om_move_panels[OM_MOVE_PARTS] = {
    OM_MOVE_PANEL("Tarko", 1, om_move_tarko_rows),
    OM_MOVE_PANEL("Pemi", 2, om_move_pemi_rows),
    OM_MOVE_PANEL("Mech", 4, om_move_mech_rows),
    OM_MOVE_PANEL("Submarine", 8, om_move_submarine_rows),
    OM_MOVE_PANEL("Jeep", 16, om_move_jeep_rows),
    OM_MOVE_PANEL("Kwyllsphere", 32, om_move_kwyllsphere_rows),
    OM_MOVE_PANEL("Firefly", 64, om_move_firefly_rows),
    OM_MOVE_PANEL("Plane", 128, om_move_plane_rows),
    OM_MOVE_PANEL("Space Fighter", 256, om_move_spacefighter_rows),
};
#undef OM_MOVE_PANEL

// The bit of the panel whose Copy button last worked. It starts at 0, which matches no panel since
// the bits begin at 1. There is one pair for all the panels, so copying in a second panel ends the
// first one's "Copied" at once.
int32_t om_move_copied_bit;
// When that copy was made, on the om_time_now_ms clock; it means something only together with the
// bit above.
uint64_t om_move_copied_ms;

// Finds the settings key behind a row by comparing names through the whole key list, and returns
// the first match. This costs many string compares a row, so drawing goes through om_move_key,
// which remembers the results. A misspelt key in a row table shows up only as null here, and the
// row then silently drops out of its panel and of both presets.
const om_settings_key_s *om_move_row_key(const om_move_row_s *row)
{
    for (const om_settings_key_s &k : om_settings_keys) {
        // Keys outside any sub-block have a null sub, so that is tested before strcmp may read it.
        if (!k.sub || strcmp(k.sub, "movement") != 0 || strcmp(k.key, row->key) != 0)
            continue;
        // The part has to agree as well, because key names repeat: "grip" is a row of Tarko, Pemi
        // and Jeep. A row with a null part, such as monkey_bar_speed, matches only a key that has
        // no part either, so it cannot pick up some character's key of the same name.
        if (row->part ? k.part && strcmp(k.part, row->part) == 0 : !k.part)
            return &k;
    }
    return nullptr;
}

// The rows' keys, looked up once: the panels draw every frame.
static const om_settings_key_s *om_move_keys[OM_MOVE_PARTS][64];
// Set once the whole table is filled. A flag is needed because null is a valid result in the table
// and cannot mean "not looked up yet". There is no lock, so the callers must share one thread.
static bool om_move_keys_found;

// The first call, for whichever panel, looks up the rows of all the panels; later calls only read
// the table. The pointers stay good because they point into om_settings_keys itself. The result
// may be null, and both callers skip such a row.
static const om_settings_key_s *om_move_key(int panel, int row)
{
    if (!om_move_keys_found) {
        // The table holds 64 rows a panel. Tarko, the longest, has 44; a row past the 64th would
        // get no key and so be neither drawn nor written, which means a longer panel needs a
        // larger table first.
        for (int p = 0; p < OM_MOVE_PARTS; p++)
            for (int r = 0; r < om_move_panels[p].count && r < 64; r++)
                om_move_keys[p][r] = om_move_row_key(&om_move_panels[p].rows[r]);
        om_move_keys_found = true;
    }
    // The same bound as in the fill, so a row index beyond the table reads as "no key" instead of
    // running into the next panel's entries. The panel index is not checked and must be below
    // OM_MOVE_PARTS.
    return row < 64 ? om_move_keys[panel][row] : nullptr;
}

// Writes one preset over the movement settings: the enhanced column of the row tables, or the
// retail one. It covers all the panels, not just the one whose button was pressed, and replaces
// whatever the user had tuned. Settings that have no row in the tables keep their value.
void om_move_write_set(om_settings_s *settings, bool enhanced)
{
    for (int p = 0; p < OM_MOVE_PARTS; p++) {
        // Nested rows are written too, whether or not their switch is on, so switching it on later
        // starts from the preset's values.
        for (int r = 0; r < om_move_panels[p].count; r++) {
            const om_move_row_s *row = &om_move_panels[p].rows[r];
            const om_settings_key_s *k = om_move_key(p, r);
            if (!k)
                continue;
            // The offset counts bytes from the start of om_settings_s, so settings must point at
            // the whole record and not at its movement block.
            unsigned char *f = (unsigned char *)settings + k->offset;
            // Monkey Bar Speed % becomes 335 with enhanced and 100 without. Many sliders hold the
            // same number in both columns: Max fall speed is 12 in each, so a user's 8 goes back
            // to 12 with either preset, and only the switch above it differs.
            int32_t v = enhanced ? row->enhanced : row->retail;
            // A bool key is a single byte, so a four-byte write would spill over the settings
            // after it. Any other key is taken to be an int32_t, and a row must not name a key of
            // another width. The memcpy stores it through a byte pointer without breaking the
            // aliasing rules.
            if (k->type == OM_KEY_BOOL)
                *f = v != 0;
            else
                memcpy(f, &v, sizeof v);
        }
    }
}

// Draws the line at the top of a panel: the name of the current profile, the two presets and the
// copy button. The part is the panel's bit from om_move_panels, not its index; Mech passes 4
// though it stands third.
void om_boot_profile(om_settings_s *settings, int part)
{
    // The profile is worked out afresh from the movement block at each draw, so it follows every
    // change of a slider or switch. It is drawn before the buttons act, so a preset pressed now
    // shows in the name at the next draw.
    om_debug_label(om_profile_services.classify(&settings->game.movement));
    om_debug_same_line(6.0f);
    // Both presets take effect on the spot and without asking, and they reach every panel,
    // although the button is drawn inside one of them.
    if (om_debug_button("Retail"))
        om_move_write_set(settings, false);
    om_debug_same_line(0.0f);
    if (om_debug_button("Swiftkin"))
        om_move_write_set(settings, true);
    om_debug_same_line(0.0f);
    uint64_t now = om_time_now_ms();
    // The bit is compared first, so the word changes only in the panel that was copied: after a
    // copy in Mech the bit is 4, and Jeep, asking with 16, still shows "Copy". The clock is read
    // once for this, and the time since the copy decides when the word goes back.
    bool copied = om_move_copied_bit == part && now - om_move_copied_ms < OM_MOVE_COPIED_MS;
    // The text changes but the part after ### does not; as in Dear ImGui labels, that part alone
    // names the button, so it stays the same control while its word changes. The copy runs only on
    // a press, and only a copy that reports success is noted as "Copied".
    if (om_debug_button(copied ? "Copied###copy" : "Copy###copy") && om_profiles_copy(part)) {
        om_move_copied_bit = part;
        // The clock is read again after the copy, so the time the copy itself took does not
        // shorten the display of "Copied".
        om_move_copied_ms = om_time_now_ms();
    }
    om_debug_tooltip("copy this panel's settings to the clipboard for sharing");
}

// The header, then one control a row; a nested row only while the switch
// above it is on (its value stays when hidden).
static void om_move_panel(void *context, int panel)
{
    // The context is the settings record, passed on untyped by the om_boot_ functions below; the
    // controls edit it directly, with no separate apply step.
    om_settings_s *s = (om_settings_s *)context;
    const om_move_panel_s *p = &om_move_panels[panel];
    om_boot_profile(s, p->bit);
    // Holds the state of the last top-level switch met on the way down. It starts true so that a
    // nested row with no switch before it would still be drawn.
    bool on = true;
    for (int r = 0; r < p->count; r++) {
        const om_move_row_s *row = &p->rows[r];
        const om_settings_key_s *k = om_move_key(panel, r);
        // This comes before the switch is looked at, so a top-level switch without a key leaves
        // the state of the one before it, and the rows nested under it would follow that earlier
        // switch.
        if (!k)
            continue;
        unsigned char *f = (unsigned char *)s + k->offset;
        // Only a top-level switch governs the rows after it. A nested one, such as "Keep speed
        // after it", does not hide "Let go to stand up" below it, and a top-level slider changes
        // nothing either. The row order in the tables is therefore part of their meaning: a nested
        // row moved below another switch obeys that one. The value is read before the checkbox is
        // drawn, so a click shows or hides the rows at the next draw.
        if (!row->nested && row->kind == OM_ROW_SWITCH)
            on = *f == 1;
        // With "Tarko slide" off, the six rows from "Slide speed %" to "Slide jump speed kept %"
        // are passed over, and drawing goes on at "Tarko slide spin", which sets the state anew.
        if (row->nested && !on)
            continue;
        // The key keeps rows of equal labels apart.
        char label[160];
        // Gives for example "Grip##tarko.grip", or "Monkey Bar Speed %##movement.monkey_bar_speed"
        // for the row with no part. The key stands at the end, so a label too long for the 160
        // bytes would lose the very piece that tells rows apart.
        SDL_snprintf(label, sizeof label, "%s##%s.%s", row->label, row->part ? row->part : "movement", row->key);
        // Undone after the tooltip below. A continue added between the two would leave the rest of
        // the panel indented.
        if (row->nested)
            om_debug_indent(true);
        if (row->kind == OM_ROW_SWITCH) {
            // The checkbox writes straight into the settings byte, which is why a switch row must
            // name a one-byte bool key; on an int32_t key it would change one byte of four.
            om_debug_checkbox(label, (bool *)f);
        } else {
            // The slider works on a copy, and the settings are touched only when it reports a
            // change. Drawing a panel therefore does not alter a stored value, even one outside
            // the row's min and max.
            int32_t v;
            memcpy(&v, f, sizeof v);
            if (om_debug_slider_int(label, &v, row->min, row->max))
                memcpy(f, &v, sizeof v);
        }
        // The first character is read without a null check, so a row needs a string here even when
        // it has nothing to say.
        if (row->tooltip[0])
            om_debug_tooltip(row->tooltip);
        if (row->nested)
            om_debug_indent(false);
    }
    // The note comes last, under the rows, and in every panel but Pemi's. The controls above it
    // stay usable and still change the settings record.
    if (panel != OM_MOVE_PART_PEMI && om_panels_run.pad_script)
        om_debug_text("--pad-script plays retail: changes take effect at the next start");
}

// These functions share one signature and differ only in the index they pass; the name, bit and
// rows follow from it in om_move_panel. A new panel needs its row table, an entry in
// om_move_panels with an unused bit (512 is the next), a constant for its index, a larger
// OM_MOVE_PARTS and a function here. The pointer must be an om_settings_s, since the cast in
// om_move_panel cannot check it.
void om_boot_movement(void *settings) { om_move_panel(settings, OM_MOVE_PART_TARKO); }
void om_boot_pemi(void *settings) { om_move_panel(settings, OM_MOVE_PART_PEMI); }
void om_boot_mech(void *settings) { om_move_panel(settings, OM_MOVE_PART_MECH); }
void om_boot_submarine(void *settings) { om_move_panel(settings, OM_MOVE_PART_SUBMARINE); }
void om_boot_jeep(void *settings) { om_move_panel(settings, OM_MOVE_PART_JEEP); }
void om_boot_kwyll(void *settings) { om_move_panel(settings, OM_MOVE_PART_KWYLLSPHERE); }
void om_boot_firefly(void *settings) { om_move_panel(settings, OM_MOVE_PART_FIREFLY); }
void om_boot_plane(void *settings) { om_move_panel(settings, OM_MOVE_PART_PLANE); }
void om_boot_spacefighter(void *settings) { om_move_panel(settings, OM_MOVE_PART_SPACEFIGHTER); }
