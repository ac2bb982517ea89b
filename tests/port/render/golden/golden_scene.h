// The renderer's whole path on one small world: a GSC scene and a skinned
// GHG model written by the loader tests' builders, loaded by the real
// loaders into a registered load buffer, run by the scene runtime and the
// model evaluation at 60 Hz ticks and drawn by the engine's draw calls into
// frame packets, which the GL backend then blends and draws. Shared by the
// golden-image tests and the frame benchmark.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "ka3d/kacamera.h"
#include "ka3d/kagscn.h"
#include "ka3d/kahgobj.h"
#include "ka3d/kalight.h"
#include "kamath/kamath.h"

namespace golden {

// The size of the world: the scene holds the ground, `pillars` pillars of
// `segments` x `rows` quads each, the gem and the animated pillar.
struct spec_s {
    int pillars = 17;
    int segments = 6;
    int rows = 2;
    int ground = 4; // quads along each side of the ground
    // The effects world: the same ground and pillars, with a waving water
    // surface and the water's underwater pass, specular (environment-mapped) pillars, a gem that
    // another pillar hides in part and a skinned gem (the tube), a
    // translucent pane drawn last before the gems and a letterboxed view.
    bool effects = false;
};

// The scene's instances: 0 the ground, 1 the gem, 2 the animated pillar,
// then the pillars (the effects world's first pillar stands in front of
// the gem).
enum { INST_GROUND = 0, INST_GEM = 1, INST_ANIMATED = 2, INST_PILLARS = 3 };
// The effects world's objects drawn outside the scene's own draw: the pane
// (no instance) and the water (the water unit draws its instance).
enum { GOBJ_PANE = 3, GOBJ_WATER = 4 };
enum { GAME_W = 256, GAME_H = 192 };

std::string scene_file(const spec_s &spec);
std::string model_file();
// Triangles of one frame of the world drawn whole.
uint32_t triangles(const spec_s &spec);

struct world_s {
    uint8_t *buffer = nullptr;
    kagscn_s *scene = nullptr;
    KAHGOBJ_s *model = nullptr;
    kacamera_s *camera = nullptr;
    kalight_s *light = nullptr;
    kamtx_s model_at{};   // the model's placement (its address keys its draws)
    kamtx_s joints[2]{};  // the model's joint matrices of the last tick
    spec_s spec;          // the world that was loaded
    int tick = 0;         // ticks run since the load
    bool cut = false;     // the next tick's camera jumps (a camera cut)
    // When set, draws more into the world's scene after its own model.
    void (*draw_more)(world_s *w) = nullptr;
};

// Starts the engine once (the units the scene viewer starts), then writes
// the two files under the engine's file layer and loads them into the
// world's buffer: false with the reason when something is missing.
bool world_load(world_s *w, const spec_s &spec, std::string *why);
// One 60 Hz tick on the game side, with the game thread's float mode:
// camera, light, the scene's instance animations, the model's joints, then
// the scene and the model drawn, the scene ended and the screen swapped
// (which publishes the frame packet and waits for the next vblank edge).
void world_tick(world_s *w);
// Removes the scene and the model; their GPU objects are freed by the
// backend's jobs.
void world_unload(world_s *w);

// The engine's placement of the animated instance after the last tick.
const kamtx_s *animated_mtx(const world_s *w);

} // namespace golden
