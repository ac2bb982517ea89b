// Widescreen: the logical screen width and the factors derived from it.
#pragma once

struct om_wide_s {
    float x_scale;       // logical width / 640; the engine reads this field first
    float aspect;        // camera aspect: 0.75 / x_scale
    int width;           // logical width in console pixels, even, 640 to 1706
    float hud_scale;     // HUD widening factor, at least 1.0
    float draw_scale;    // draw-distance percentage x om_wide_side / 100
    float draw_scale_sq; // draw_scale squared
    int on;              // 1 when width > 640
};

extern om_wide_s om_wide;
extern float om_wide_side;

// Sets the geometry from the display aspect (clamped to 4:3 .. 32:9) and the
// HUD aspect (0 or less: follow the screen).
void om_wide_set(float aspect, float hud_aspect);

struct kainstance_s;

// Whether a scene instance that is not visible is animated while the wide
// screen is on; a non-zero status, or any instance while it is off, is
// answered with the status.
int om_wide_anim(struct kainstance_s *inst, int status);

// At every frame swap on the game thread: applies the pending aspect, HUD
// and draw-distance requests.
void om_wide_poll(void);

// The visibility bracket around one model's draw: om_wide_mark clears the
// two flags, the engine's extent clip test reports each box through
// om_wide_clip (passed: 1 when the box is not wholly outside the console's
// 4:3 view), and om_wide_seen answers for the drawn model.
void om_wide_mark(void);
void om_wide_clip(int passed);
int om_wide_seen(int drawn);

// Called by the game's main loop.
int om_wide_vp_x(void);
