// A spin out of the hero's slide that keeps the slide's speed, steers
// slowly, carries its speed into a jump and leans the hero while drawn.
#pragma once

#include <stdint.h>

struct creature_s;
struct kapad_s;

void om_slide_spin_before(struct creature_s *creature, struct kapad_s *pad);
void om_slide_spin_after(struct creature_s *creature);
void om_slide_spin_loop(struct creature_s *creature, uint16_t *heading);
void om_slide_spin_lean(struct creature_s *list, int count);
void om_slide_spin_unlean(void);

struct om_ss_state_s {
    bool faked, wanted, on, tilted;
    int16_t old_slide;
    uint8_t old_crawl;
    uint32_t frame;     // game-timer frame of the last step
    int late;           // frames since the slide ended, -1 none
    float slide_v;      // the slide's speed
    float hold;         // speed held during the spin, 0 none
    uint16_t heading;   // direction of the spin
    int ticks;          // frames since it started
    float bank, ramp, jump;
    uint16_t xrot, zrot; // the tilts the lean replaced
};
extern om_ss_state_s om_ss;
