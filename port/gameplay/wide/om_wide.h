// Widescreen: the logical screen width and the factors derived from it.
// The record and the hand-over from the main thread live here, below the
// engine, which reads them; what a change does to the game above it (the
// panel's anchors, the viewport, the frame targets and materials, the
// animation of hidden instances) reaches it through om_wide_services
// (port/host/om_services.h), answered by port/gameplay/game/om_wide_game.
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
// The ratio, wide to 4:3, of 1 / cos of the camera's horizontal half-angle.
extern float om_wide_side;

// Sets the geometry from the display aspect (clamped to 4:3 .. 32:9) and the
// HUD aspect (0 or less: follow the screen), and moves the panel's anchors
// by the change of the HUD factor. The main thread calls it before the game
// thread starts; afterwards only the poll does.
void om_wide_set(float aspect, float hud_aspect);

// Main thread: posts a new aspect and HUD aspect for the next screen swap
// at which no level loads (a newer request replaces one not yet taken).
void om_wide_request(float aspect, float hud_aspect);
// Main thread: posts the draw-distance percentage (100 to 400), taken at
// the next screen swap even while a level loads.
void om_wide_draw_distance(int percent);
// Any thread: the logical width in force.
int om_wide_width(void);

struct kainstance_s;

// Whether a scene instance that is not visible is animated while the wide
// screen is on; a non-zero status, or any instance while it is off, is
// answered with the status.
int om_wide_anim(struct kainstance_s *inst, int status);

// At every frame swap on the game thread: applies the pending draw distance,
// then, while no level loads, the pending aspect and HUD aspect.
void om_wide_poll(void);

// Screen swaps polled so far: what is gathered once a frame is taken again
// when it changes.
extern unsigned om_wide_frames;

// The visibility bracket around one model's draw: om_wide_mark clears the
// two flags, the engine's extent clip test reports each box through
// om_wide_clip (passed: 1 when the box is not wholly outside the console's
// 4:3 view), and om_wide_seen answers for the drawn model.
void om_wide_mark(void);
void om_wide_clip(int passed);
int om_wide_seen(int drawn);
