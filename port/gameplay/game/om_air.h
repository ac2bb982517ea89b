// The reworked airborne movement of the two playable characters: the shaped
// jump (quick launch, soft apex, a fall that speeds up, a short hop when the
// button is let go early), air control, the carried dash and slide speeds,
// the air jump, and the ring drawn where the player will land.
#pragma once

#include <stdint.h>

struct creature_s;
struct kapad_s;

// Jump kinds: 0 the double jump and the low jumps, 1 the high jump, 2 a
// bounce, 3 the long bounce.
enum { OM_AIR_KINDS = 4 };

// One character's jump shape (speeds in units per second).
struct om_air_shape_s {
    float band;                    // half-width of the slow band about the apex
    float blend;                   // width of the gravity's blend out of the band
    float fall;                    // gravity of the fall below the band
    float launch[OM_AIR_KINDS];    // launch speed
    float factor[OM_AIR_KINDS];    // horizontal speed factor
    int32_t hold[OM_AIR_KINDS];    // frames the button must be held for full height
};
static_assert(sizeof(om_air_shape_s) == 60, "a jump shape is 15 words");
// The hero's, then the second character's.
extern om_air_shape_s om_air_shapes[2];

// The console's jump of each kind: apex height, air time in seconds and the
// height that needs the button held.
struct om_air_target_s {
    float apex, time, held;
};
extern const om_air_target_s om_air_retail[OM_AIR_KINDS];

// The frame time at the current tick rate.
float om_air_dt(void);
// Fills a shape from the three percentages by simulating each kind frame by
// frame at the current tick rate.
void om_air_shape_set(om_air_shape_s *shape, int float_pct, int weight_pct, int height_pct);
// The gravity (units/s²) at vertical speed v; released: the button was let go
// after the hold frames.
float om_air_gravity(const om_air_shape_s *shape, float v, bool released);
// The highest point and the frames in the air of a launch at speed u (the
// button released from frame release on, counted from 1; 0 never).
struct om_air_flight_s {
    float apex;
    int frames;
};
om_air_flight_s om_air_simulate(const om_air_shape_s *shape, float u, int release);
// Recomputes the shapes whose switch is on (a switched-off shape keeps its
// last values).
void om_air_apply(void);

void om_air_before(struct creature_s *creature, struct kapad_s *pad);
void om_air_move(struct creature_s *creature, struct kapad_s *pad);
void om_air_loop(struct creature_s *creature, float forward);

// The per-step and per-jump state, readable by tests.
struct om_air_state_s {
    float fall;      // vertical momentum before the console step
    uint8_t jump;    // jump state before the step
    uint8_t bounce;  // the bounce kind seen before the step, 0 none
    bool slid;       // the slide timer was running
    bool faked_power, faked_jump, faked_fall;
    bool arc;        // a shaped jump runs
    bool cut;        // its button was let go
    bool dash;       // it started from a dash
    int kind;
    int ticks;       // frames since its launch
    uint32_t frame;  // game-timer frame of the last step
    float slide_v;   // horizontal speed of a jump out of a slide, 0 none
};
extern om_air_state_s om_air;

// The landing ring: false when none is shown; else the ground height below
// and the ring's opacity.
bool om_air_indicator_at(const struct creature_s *creature, float *ground, float *opacity);
void om_air_indicator_draw(struct creature_s *creature);
void om_air_indicator_release(void);
// The ring's texture (128 x 128 texels of A, B, G, R), made on first use.
const uint8_t *om_air_indicator_texture(void);
struct kamtl_s;
extern struct kamtl_s *om_air_indicator_mtl;
