// Recorders of what the debris units start: effects, sounds, pad feel,
// footprints and lights, and a scripted terrain (ray casts, ground heights)
// in place of the level's.
#pragma once

#include <vector>

#include "kamath/kamath.h"

namespace sinks {

enum Kind { BURST, VARIABLE, MATRIX };
struct Effect {
    Kind kind;
    int type;
    kavec_s at;
    int count, zrot, yrot;
};
struct Sound {
    int id;
    bool placed;
    kavec_s at;
};
struct Print {
    int angle;
    float width, length;
    int opacity, tex, colour;
    kavec_s at;
};
struct Light {
    kavec_s at;
    float radius, span;
    int fade;
};

// One answer of the scripted ray cast: the hit kind and the part of the
// ray kept (1 the whole ray), with the surface normal it reports.
struct Ray {
    int kind;
    float keep;
    kavec_s normal;
};

extern std::vector<Effect> effects;
extern std::vector<Sound> sounds;
extern std::vector<Print> prints;
extern std::vector<Light> lights;
extern int rumbles, buzzes, rays;
// The ray cast answers this while set, else misses.
extern bool ray_hits;
extern Ray ray;
// What the ground queries answer (2000000 none), the surface kinds and the
// clip test's answer.
extern float ground, ground_below;
extern int surface, surface_below, clip;

void clear(void);
// The world the debris units see in a test: stubs answer, the sine table
// is built, 50 Hz, level 3, debris on, one player, every effect row loaded
// (as its row number plus 1000), the sinks empty.
void fresh_world(void);
int effect_type(int row);
int sounds_of(int id);
int effects_of(int type);

} // namespace sinks
