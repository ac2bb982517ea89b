// The reworked movement model's keys: one integer for the hero's monkey-bar
// speed and nine movement parts, one per playable character or vehicle.
// Each list below is the one source of a part: its record fields in order,
// its rows of the settings key table, its defaults and its retail fill.
//   B(key, default, retail, comment): a switch (one byte)
//   I(key, minimum, maximum, default, comment): a 32-bit value, clamped on reading
// The retail value of a switch is what an old settings file that lacks the
// part gets; integers get their default there.
#pragma once

#include <stdint.h>

#define OM_MOVE_TARKO(B, I) \
    B(jump_fall, true, false, "true: Tarko 4 jump: quick launch, soft apex, fall speeds up") \
    I(jump_float, 0, 200, 65, "0-200, hang time at the apex") \
    I(jump_weight, 100, 200, 100, "100-200, how fast the fall speeds up") \
    I(jump_height, 100, 130, 110, "100-130, jump height, % of PS2") \
    B(jump_distance, false, false, "true: any stick tilt in the air is full speed") \
    I(air_accel, 100, 400, 200, "100-400, % of PS2") \
    B(air_momentum, false, false, "true: keeps some speed in the air with the stick released") \
    I(air_drift, 0, 100, 75, "0-100, share of the PS2 air slowdown skipped") \
    B(dash_jump, false, false, "true: jump out of a Tarko Dash keeps its speed") \
    I(dash_kept, 0, 100, 100, "0-100, share of dash speed kept until landing") \
    B(run_speed, false, false, "true: faster run and Tarko Dash, quicker acceleration") \
    I(run_top, 100, 150, 120, "100-150, % of PS2") \
    I(run_accel, 100, 300, 150, "100-300, % of PS2") \
    B(grip, true, false, "true: less sliding on stops and turns, except on ice") \
    I(grip_turn, 100, 500, 175, "100-500, % of PS2") \
    I(grip_brake, 100, 400, 100, "100-400, % of PS2") \
    B(long_spin, true, false, "true: longer spin attack") \
    I(spin_ms, 320, 600, 400, "320-600, PS2: 320") \
    B(slide, true, false, "true: faster slide when out of running") \
    I(slide_speed, 100, 150, 115, "100-150, % of PS2") \
    I(slide_ms, 300, 600, 310, "300-600, PS2: 467") \
    B(slide_keep, false, false, "true: slide speed carries on instead of stopping") \
    B(slide_cancel, false, false, "true: releasing crouch ends the slide") \
    I(slide_min_ms, 0, 400, 300, "0-400, minimum length when crouch is released") \
    I(slide_jump, 0, 100, 0, "0-100, share of slide speed kept when jumping out of it") \
    B(slide_spin, true, false, "true: a spin out of a slide keeps its speed and leans forward") \
    I(slide_spin_kept, 50, 150, 110, "50-150, % of the slide's speed, held while the spin lasts") \
    I(slide_spin_late_ms, 0, 300, 10, "0-300, how long after the slide a spin still counts") \
    I(slide_spin_steer, 0, 100, 2, "0-100, turn speed, % of his normal turning") \
    I(slide_spin_jump, 0, 100, 0, "0-100, share of its speed kept when jumping out of it") \
    I(slide_spin_lean, 0, 45, 35, "0-45, forward tilt while spinning") \
    I(slide_spin_bank, 0, 45, 10, "0-45, sideways tilt into a turn while steering") \
    B(edge_grip, true, false, "true: no sliding off beveled platform edges") \
    I(edge_reach, 45, 90, 55, "45-90, how far past an edge he can stand, % of his radius; PS2: 45") \
    B(line_2d, false, false, "true: stays on the entry line in side-on sections") \
    I(line_pull, 0, 100, 100, "0-100, pull back to the line") \
    B(hazard_hitboxes, false, false, "true: deadly hitboxes match their models") \
    I(hazard_enemy, 50, 100, 80, "50-100, % of PS2") \
    I(hazard_fire, 25, 100, 50, "25-100, share of his radius that counts against fire and steam") \
    B(air_jump, true, false, "true: double jump at any fall speed") \
    B(air_jump_ledge, true, true, "true: also after walking off a ledge or dropping off bars") \
    B(air_jump_free, false, false, "true: also before the power is earned") \
    I(air_jump_fall, 5, 12, 12, "5-12, max fall speed, units/s; PS2: 5, 12: any") \

// These are the keys of the first sixteen tarko rows in the same order, so the fields have the
// same offsets in both structs; the defaults differ. run_top counts in Tarko's speed, not Pemi's:
// 110 against 83 is about a third faster on the run, and against 94 about 17% faster on the dash.
// Even the minimum of 100 lies above both PS2 figures.
#define OM_MOVE_PEMI(B, I) \
    B(jump_fall, false, false, "true: Tarko 4 jump: quick launch, soft apex, fall speeds up") \
    I(jump_float, 0, 200, 100, "0-200, hang time at the apex") \
    I(jump_weight, 100, 200, 100, "100-200, how fast the fall speeds up") \
    I(jump_height, 100, 130, 100, "100-130, jump height, % of PS2") \
    B(jump_distance, true, false, "true: any stick tilt in the air is full speed") \
    I(air_accel, 100, 400, 115, "100-400, % of PS2") \
    B(air_momentum, false, false, "true: keeps some speed in the air with the stick released") \
    I(air_drift, 0, 100, 100, "0-100, share of the PS2 air slowdown skipped") \
    B(dash_jump, true, false, "true: jump out of a dash keeps its speed") \
    I(dash_kept, 0, 100, 100, "0-100, share of dash speed kept until landing") \
    B(run_speed, true, false, "true: faster run and dash, quicker acceleration") \
    I(run_top, 100, 150, 110, "100-150, % of Tarko's PS2 run and dash; Pemi's PS2: 83 and 94") \
    I(run_accel, 100, 300, 150, "100-300, % of PS2") \
    B(grip, true, false, "true: less sliding on stops and turns, except on ice") \
    I(grip_turn, 100, 500, 300, "100-500, % of PS2") \
    I(grip_brake, 100, 400, 200, "100-400, % of PS2") \

// shot_tap is the one switch here that the retail fill leaves on. aim_walk_speed is a percentage
// of the walk, not of the run: with the run at 444, the default 150 is about a third of running
// speed, and the maximum of 400 still stays below it.
#define OM_MOVE_MECH(B, I) \
    B(stand_jump, true, false, "true: jumps at once, steers like a running jump") \
    B(shot_stop, true, false, "true: steering or jumping ends the post-shot stop early") \
    I(shot_stop_ms, 0, 600, 25, "0-600, minimum stop after a shot") \
    B(shot_tap, true, true, "true: short press fires; PS2 drops it") \
    B(aim_walk, true, false, "true: left stick walks while the right stick or d-pad aims") \
    I(aim_walk_speed, 50, 400, 150, "50-400, % of walk speed; run is 444") \
    B(aim_fast, true, false, "true: aim follows the stick faster") \
    I(aim_speed, 100, 500, 200, "100-500, % of PS2") \
    B(aim_assist, false, false, "true: aim bends toward the nearest enemy ahead") \
    I(assist_cone, 5, 45, 20, "5-45, max angle off the aim for the pull") \
    I(assist_pull, 0, 100, 50, "0-100, pull strength") \
    B(hitbox, true, false, "true: deadly hitboxes match their models") \
    I(hitbox_size, 50, 100, 70, "50-100, % of PS2 radius") \

// The rates are percentages of different PS2 bases: 135 on 2 torpedoes a second gives 2.7 a
// second, 250 on 1 bomb a second gives 2.5. The last row is a switch at offset 56, followed by
// three padding bytes up to 60. Up to three more switches added after it would fit there without
// changing the struct's size, so the size check would not notice them.
#define OM_MOVE_SUBMARINE(B, I) \
    B(turning, true, false, "true: turns toward any side push, also mid-turn; no stop facing the screen") \
    I(turn_speed, 100, 400, 200, "100-400, % of PS2") \
    I(pitch_speed, 100, 400, 250, "100-400, pitch speed, % of PS2") \
    B(speed, true, false, "true: faster sub, quicker acceleration and braking") \
    I(speed_top, 100, 200, 110, "100-200, % of PS2") \
    I(speed_accel, 100, 400, 250, "100-400, % of PS2") \
    I(speed_brake, 100, 400, 200, "100-400, % of PS2") \
    B(hitbox, true, false, "true: fish, mine and shot hitboxes match their models") \
    I(hitbox_size, 50, 100, 90, "50-100, % of PS2; walls, crates and fruit unchanged") \
    B(weapons, true, false, "true: torpedo and bomb reload and speed as set below") \
    I(torpedo_rate, 100, 400, 135, "100-400, fire rate, % of PS2 (2/s)") \
    I(torpedo_speed, 100, 300, 120, "100-300, % of PS2; same flight time, so longer range") \
    I(bomb_rate, 100, 400, 250, "100-400, drop rate, % of PS2 (1/s)") \
    I(bomb_speed, 100, 300, 100, "100-300, sink speed, % of PS2") \
    B(pass_fruit, true, false, "true: torpedoes and bombs pass through grobo fruit") \

// speed is on by default, but both of its numbers default to 100, the PS2 level, so a higher top
// speed or acceleration has to be set through speed_top and speed_accel. Switches and integers are
// mixed so that each row takes four bytes: eight rows, 32 bytes.
#define OM_MOVE_JEEP(B, I) \
    B(steering, true, false, "true: quicker turn-in, same at 50 and 60 Hz") \
    I(steer_response, 100, 400, 120, "100-400, how fast it turns toward the stick") \
    I(steer_angle, 50, 150, 115, "50-150, max turn off the track, % of PS2") \
    B(grip, true, false, "true: less drift at speed in Drevanly and the Quillomar") \
    I(grip_speed, 100, 1000, 200, "100-1000, % of PS2") \
    B(speed, true, false, "true: higher top speed, reached sooner") \
    I(speed_top, 100, 150, 100, "100-150, % of PS2") \
    I(speed_accel, 100, 300, 100, "100-300, Drevanly and the Quillomar run-up, % of PS2") \

// guard_push is on in both columns while edge_guard is off in both, so someone who turns on only
// the guard can still roll into a pit by pushing toward it. The default guard_speed of 6 is about
// half the top speed of 11; the maximum of 13 also covers the boost.
#define OM_MOVE_KWYLLSPHERE(B, I) \
    B(steer, true, false, "true: tighter turns that keep speed") \
    I(steer_turn, 100, 400, 250, "100-400, sideways push, % of PS2") \
    B(brake, true, false, "true: stick against the roll stops sooner; acceleration unchanged") \
    I(brake_force, 100, 400, 250, "100-400, push against the roll, % of PS2") \
    I(coast_brake, 0, 100, 0, "0-100, slowdown with the stick released, % of PS2 push") \
    B(edge_guard, false, false, "true: stops at pit edges when rolling slowly") \
    I(guard_reach, 100, 600, 300, "100-600, pit look-ahead, as time at current speed") \
    I(guard_speed, 2, 13, 6, "2-13, max speed it still stops from, units/s; top 11, boost 13") \
    I(guard_brake, 100, 500, 300, "100-500, % of PS2 push") \
    B(guard_push, true, true, "true: pushing toward the pit rolls in, as on PS2") \

// The retail column is not always PS2 behavior: lock_tap is on there although the PS2 drops an
// early release. Numbers do not return to PS2 values either; after a retail fill lock_ms is 1000,
// not 1300, and only lock_on goes off.
#define OM_MOVE_FIREFLY(B, I) \
    B(lock_on, true, false, "true: marker shows the X target, lock progress, lock, loss and reload") \
    I(lock_ms, 300, 1300, 1000, "300-1300, X hold time to lock; PS2: 1300") \
    B(lock_tap, true, true, "true: releasing X early fires once locked; PS2 drops it") \
    B(steering, true, false, "true: quicker bank, level out, climb and dive, same at 50 and 60 Hz") \
    I(steer_response, 100, 400, 200, "100-400, bank in and out speed") \
    I(steer_turn, 100, 200, 125, "100-200, turn rate while banked, % of PS2") \
    I(pitch_response, 100, 400, 250, "100-400, pitch speed") \

// aim_assist is an integer here, where 0 means off, but a switch in the mech and spacefighter
// lists, so code shared between the parts cannot treat the key alike. The default deadzone of 5 is
// also the lowest value allowed, and the retail fill keeps it instead of the PS2's 25.
#define OM_MOVE_PLANE(B, I) \
    B(steering, true, false, "true: quicker pitch and bank, same at 50 and 60 Hz") \
    I(deadzone, 5, 30, 5, "5-30, stick deadzone; PS2: 25") \
    I(pitch_response, 100, 500, 200, "100-500, pitch speed, % of PS2") \
    I(bank_response, 100, 400, 230, "100-400, bank speed, % of PS2") \
    B(push_dive, true, true, "true: stick forward dives, as on PS2; off: forward climbs") \
    B(aim, true, false, "true: shots fly to the reticle in Birsomek") \
    I(aim_assist, 0, 10, 3, "0-10, shots pull to enemies this close to the reticle; 0: off") \

// turn_rate scales 120 degrees a second, so the default 125 gives 150 and the maximum 200 gives
// 240. The maximum of aim_range equals the reach of the shots, which keeps the reticle from being
// set where no shot arrives.
#define OM_MOVE_SPACEFIGHTER(B, I) \
    B(steering, true, false, "true: nose follows the stick sooner, lighter push steers") \
    I(pitch_speed, 100, 500, 250, "100-500, nose speed, % of PS2") \
    I(bank_speed, 100, 400, 150, "100-400, bank speed, % of PS2") \
    I(turn_rate, 100, 200, 125, "100-200, turn rate at full bank, % of PS2 (120 deg/s)") \
    I(deadzone, 0, 25, 10, "0-25, stick deadzone; PS2: 25") \
    B(roll, true, false, "true: barrel roll keeps speed") \
    I(roll_kept, 0, 100, 100, "0-100, speed kept in a roll; PS2 slows to 1/8") \
    B(aim, true, false, "true: reticle on the shot path") \
    I(aim_range, 20, 88, 60, "20-88, reticle distance on the path; shots reach 88") \
    B(aim_sweep, true, true, "true: shots hit anything passed between frames") \
    B(aim_assist, true, false, "true: shots bend toward the nearest target ahead") \
    I(assist_cone, 2, 20, 6, "2-20, max angle off the shots for the pull") \
    I(assist_pull, 0, 100, 75, "0-100, bend strength") \

// Neighboring switches pack into single bytes, and the next integer starts at a multiple of four:
// in tarko air_jump, air_jump_ledge and air_jump_free are at 152 to 154, air_jump_fall at 156.
#define OM_MOVE_FIELD_B(key, def, retail, comment) bool key;
// The limits are dropped here, and the fills ignore them too, so a default must itself lie between
// its minimum and maximum.
#define OM_MOVE_FIELD_I(key, lo, hi, def, comment) int32_t key;

// Each part is its own 4-aligned block; the offsets are those of the part
// inside the movement area (add 4 for the settings record).
struct om_move_tarko_s { OM_MOVE_TARKO(OM_MOVE_FIELD_B, OM_MOVE_FIELD_I) };                 // 4
struct om_move_pemi_s { OM_MOVE_PEMI(OM_MOVE_FIELD_B, OM_MOVE_FIELD_I) };                   // 164
struct om_move_mech_s { OM_MOVE_MECH(OM_MOVE_FIELD_B, OM_MOVE_FIELD_I) };                   // 228
struct om_move_submarine_s { OM_MOVE_SUBMARINE(OM_MOVE_FIELD_B, OM_MOVE_FIELD_I) };         // 272
struct om_move_jeep_s { OM_MOVE_JEEP(OM_MOVE_FIELD_B, OM_MOVE_FIELD_I) };                   // 332
struct om_move_kwyllsphere_s { OM_MOVE_KWYLLSPHERE(OM_MOVE_FIELD_B, OM_MOVE_FIELD_I) };     // 364
struct om_move_firefly_s { OM_MOVE_FIREFLY(OM_MOVE_FIELD_B, OM_MOVE_FIELD_I) };             // 404
struct om_move_plane_s { OM_MOVE_PLANE(OM_MOVE_FIELD_B, OM_MOVE_FIELD_I) };                 // 428
struct om_move_spacefighter_s { OM_MOVE_SPACEFIGHTER(OM_MOVE_FIELD_B, OM_MOVE_FIELD_I) };   // 452
// Catches a row that makes a part larger or smaller. Two integers that trade places leave the size
// unchanged and pass, though their offsets have changed.
static_assert(sizeof(om_move_tarko_s) == 160 && sizeof(om_move_pemi_s) == 64 && sizeof(om_move_mech_s) == 44 &&
                  sizeof(om_move_submarine_s) == 60 && sizeof(om_move_jeep_s) == 32 &&
                  sizeof(om_move_kwyllsphere_s) == 40 && sizeof(om_move_firefly_s) == 24 &&
                  sizeof(om_move_plane_s) == 24 && sizeof(om_move_spacefighter_s) == 48,
              "movement part sizes");

// The movement area: monkey_bar_speed and the nine parts, in record order.
struct om_movement_s {
    // Stands outside the lists, so its range and default are kept by hand, the default as
    // OM_MOVE_BAR_SPEED_DEFAULT.
    int32_t monkey_bar_speed;            // 0: 100..500, default 335
    om_move_tarko_s tarko;               // 4: part 0 (with monkey_bar_speed)
    om_move_pemi_s pemi;                 // 164: part 1
    om_move_mech_s mech;                 // 228: part 2
    om_move_submarine_s submarine;       // 272: part 3
    om_move_jeep_s jeep;                 // 332: part 4
    om_move_kwyllsphere_s kwyllsphere;   // 364: part 5
    om_move_firefly_s firefly;           // 404: part 6
    om_move_plane_s plane;               // 428: part 7
    om_move_spacefighter_s spacefighter; // 452: part 8
};
// 4 bytes for monkey_bar_speed plus 160, 64, 44, 60, 32, 40, 24, 24 and 48 for the parts.
static_assert(sizeof(om_movement_s) == 500, "the movement area is 500 bytes");

// Movement part numbers (bit 1 << n of a profile's part mask).
enum {
    // The order must match om_settings_parts, where a name's index is taken as its part number.
    OM_MOVE_PART_TARKO, OM_MOVE_PART_PEMI, OM_MOVE_PART_MECH, OM_MOVE_PART_SUBMARINE, OM_MOVE_PART_JEEP,
    OM_MOVE_PART_KWYLLSPHERE, OM_MOVE_PART_FIREFLY, OM_MOVE_PART_PLANE, OM_MOVE_PART_SPACEFIGHTER,
    // The count, 9, and not a part; it has to stay last, since it sizes the name array and the
    // mask below.
    OM_MOVE_PARTS
};
// The full mask is (1 << 9) - 1 = 511; plane, part 7, is bit 128 in it. OM_MOVE_KEYS is the 132
// list rows (43, 16, 13, 15, 8, 10, 7, 7 and 13) plus monkey_bar_speed. It is a plain number, so
// it must be changed by hand when a row is added or removed.
enum { OM_MOVE_PARTS_ALL = (1 << OM_MOVE_PARTS) - 1, OM_MOVE_BAR_SPEED_DEFAULT = 335, OM_MOVE_KEYS = 133 };

// The table names of the parts, by part number ("tarko" .. "spacefighter").
extern const char *const om_settings_parts[OM_MOVE_PARTS];

// A part's defaults (for part 0 also monkey_bar_speed 335): the profile reset.
void om_settings_part_defaults(om_movement_s *movement, int part);
// A part's retail fill: its default numbers, switches off but the few whose
// retail value is on. Part 0 leaves monkey_bar_speed alone.
void om_settings_part_retail(om_movement_s *movement, int part);
