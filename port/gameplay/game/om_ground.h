// The reworked on-foot movement of the two playable characters: run speed
// and acceleration, grip, the longer spin, the timed slide, animation rates
// that follow the speed, and the monkey-bar speed with its animation.
#pragma once

#include <stdint.h>

struct creature_s;
struct kapad_s;

// The constants' owners (the apply rule): run, dash, spin and slide; the
// bar speed of both characters.
void om_ground_apply(void);
void om_monkey_bars_apply(void);
// After the character models are loaded: the slide length that loading
// reset becomes the baseline, then the constants are applied again.
void om_ground_loaded(void);

void om_ground_before(struct creature_s *creature, struct kapad_s *pad);
void om_ground_after(struct creature_s *creature);
void om_ground_loop(struct creature_s *creature, float forward);
void om_ground_animate(struct creature_s *creature);
void om_monkey_bars_animate(struct creature_s *creature);

// What the applies wrote last.
struct om_ground_state_s {
    float run;                // factor of the hero's run and dash
    int32_t pemi_top;         // her percentage of his console speeds, 0 her own
    int16_t spin;             // spin frames, 0 the console's
    int16_t slide_retail;     // the slide length as loaded
    int16_t slide;            // slide frames
    float slide_speed;        // factor of the slide speed
    int32_t bars;             // bar speed percentage
    float anims[4];           // the hero's animation factors
    float pemi_anims[2];      // hers
    float bars_rate;          // the bar animation's rate
    bool was_sliding;         // per step
    float mom_x, mom_z;       // per step: the momentum before it
};
extern om_ground_state_s om_ground;

// The console values per tick rate (50 Hz, 60 Hz).
extern const float om_ground_hero_top[2], om_ground_hero_dash[2], om_ground_pemi_top_speed[2],
    om_ground_pemi_dash[2], om_ground_bar_speed[2];
