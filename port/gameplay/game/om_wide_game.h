// Widescreen's side above the engine: the panel's anchors, the viewport on
// the wide frame, the shear of 3D HUD items, what an applied aspect does to
// the game, and which hidden instances keep animating. The composition root
// puts the first four into om_wide_services (port/host/om_services.h).
#pragma once

struct kainstance_s;
struct kamtx_s;

// One of the panel's tunable x positions that sits at a screen edge, and the
// side it moves to (-1 left, +1 right) as the HUD widens.
struct om_wide_anchor_s {
    float *x;
    float direction;
};
// A 3D head item: its x and its depth, which scales how far it moves.
struct om_wide_head_s {
    float *x;
    float *z;
};
enum { OM_WIDE_ANCHORS = 17, OM_WIDE_HEADS = 3, OM_WIDE_FIRST_HEAD = 10 };
extern const om_wide_anchor_s om_wide_anchors[OM_WIDE_ANCHORS];
extern const om_wide_head_s om_wide_heads[OM_WIDE_HEADS];

void om_wide_move_anchors(float old_hud, float new_hud);
bool om_wide_loader_idle(void);
void om_wide_applied(int old_width);
int om_wide_kept(struct kainstance_s *inst);

// The frame-width words of a material's VU attribute block: the glass
// program's (words 0, 4 and 6) and the water programs' (words 4 and 6).
void om_wide_glass_words(float *w, int width);
void om_wide_water_words(float *w, int width);

// Sets the current viewport's x for the wide frame: pause_count 0 puts the
// full-width view at the frame's left edge, the full pause-shrink count puts
// it where a centred 640-wide frame starts.
void om_wide_vp(int pause_count);
// The current viewport's x from the wide frame's left edge, 1/16 pixel.
int om_wide_vp_x(void);

// How far x / z lies beyond the panel's horizontal range (0 inside it, and
// when z <= 0).
float om_wide_hud_shear(float x, float z);
// Shears one 3D HUD item's matrix in place so that an item beyond the 4:3
// range keeps its shape; false when the shear is not a number (the matrix
// then holds NaNs and the item is skipped).
bool om_wide_hud(struct kamtx_s *m);
