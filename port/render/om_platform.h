// The platform: the window and its OpenGL context.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

// The window record: the window and its GL context, each null when absent.
struct om_window_s {
    SDL_Window *window;
    SDL_GLContext context;
};

// 1 when the next GL context is created with the debug flag and debug output.
extern Uint8 om_platform_debug;

void om_platform_gl_debug(bool on);
