// The standalone scene viewer's engine side and the record it shares with
// the window side (port/ui/om_sceneui.h): one scene (".gsc") or model
// (".ghg") at a time, loaded into the scene buffer, framed, and drawn every
// frame with a turning light.
#pragma once

#include <stdint.h>

#include "port/host/sdl3/om_sdl3.h"

struct kagscn_s;
struct KAHGOBJ_s;

enum {
    OM_SCENE_BUFFER = 0x1200000, // the scene buffer scene and model files are loaded into
    OM_SCENE_PATH = 256,
    OM_SCENE_LAYERS = 8,         // model layers drawn at most
};

// What the engine side wrote after its last load.
struct om_scene_s {
    float x, y, z;     // camera start
    float yaw;         // always 0
    float pitch;       // radians
    float speed;       // units per second
    uint32_t objects;
    uint32_t instances; // placed instances the framing counted
    uint64_t triangles;
    uint32_t generation; // +1 at every load, 0 before the first
    bool drawable;
};

// The camera the window side hands to the engine side.
struct om_scene_cam_s {
    float x, y, z, yaw, pitch;
};

// The shared record and camera, guarded by the viewer's mutex.
extern om_scene_s om_scene_shared;
extern om_scene_cam_s om_scene_cam;

// The file to load next (at most 255 characters, "/" turned into "\").
void om_scene_load(const char *path);
// Copies the shared record; true once something was loaded.
bool om_scene_info(om_scene_s *out);
void om_scene_set_camera(const om_scene_cam_s *cam);
// The engine side, run as the game thread's main function; never returns.
int om_scene_main(int argc, void *argv);

// The framing's sort order: -1, 0 or 1.
int om_scene_cmp(float a, float b);
// The camera start, speed and counts of a scene or a model; *far is raised
// to what the framing needs from base_far. Generation is left alone.
void om_scene_frame_scene(const kagscn_s *scene, float base_far, om_scene_s *out, float *far);
void om_scene_frame_model(const KAHGOBJ_s *model, float base_far, om_scene_s *out, float *far);
// The camera's axes as the engine's camera matrix has them (row vectors).
void om_scene_axes(float yaw, float pitch, float right[3], float up[3], float forward[3]);
