// The scene viewer's window side: the window loop with the free camera, and
// the overlay's "Scene" panels that list the disc's scenes and models, show
// what was loaded and tune the camera. It talks to the engine side
// (port/render/gl/om_sceneview.h) only through the shared record.
#pragma once

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/gl/om_platform.h"
#include "port/render/gl/om_sceneview.h"

enum {
    OM_VIEW_FILTER = 64,
    OM_VIEW_ROWS = 16, // visible rows of the scene list
};

// The keys that move the camera, as held.
enum { OM_VIEW_W, OM_VIEW_A, OM_VIEW_S, OM_VIEW_D, OM_VIEW_Q, OM_VIEW_E, OM_VIEW_SHIFT_L, OM_VIEW_SHIFT_R, OM_VIEW_KEYS };

// Window state, main thread only.
struct om_viewer_s {
    om_scene_s held;     // the last shared record taken
    om_scene_cam_s cam;  // x, y, z, yaw, pitch
    float speed;
    const char *path;    // the manifest's name of what is shown, or null
    bool loading;
    char filter[OM_VIEW_FILTER];
    bool keys[OM_VIEW_KEYS];
    uint64_t last_ns;    // time of the previous frame
};
extern om_viewer_s om_viewer;

// Runs the viewer in the window on path (or none) for that many frames (0:
// until closed or the game thread stops); 1 when the game thread stopped
// on a fatal error, else 0.
int om_view_scene(om_window_s *window, const char *path, Sint32 frames);

// One event the overlay did not take: the camera's mouse and keys; true for
// a quit or Escape.
bool om_view_event(om_viewer_s *v, const SDL_Event *event);
// One pending event, the overlay's first (a key let go reaches the camera
// also when the overlay takes it); true for a quit or Escape.
bool om_view_route(om_viewer_s *v, const SDL_Event *event);
// Moves the camera for dt seconds with the keys held.
void om_view_move(om_viewer_s *v, float dt);
// A manifest name the scene list shows for that filter.
bool om_view_listed(const char *name, const char *filter);
