// The standalone scene viewer: a scene from the disc drawn in the window.
#pragma once

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_platform.h"

// The scene the viewer's game main shows next.
void om_scene_load(const char *path);
// The viewer's engine side on the game thread: loads what it is named and
// runs and draws it every frame; never returns.
int om_scene_main(int argc, void *argv);
// Runs the viewer in the window for the frames given (0: until closed).
int om_view_scene(om_window_s *window, const char *path, Sint32 frames);
