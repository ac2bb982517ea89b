// The platform: the window and its OpenGL context.
#pragma once

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/gl/om_gl.h"

// The window record: the window and its GL context, each null when absent.
struct om_window_s {
    SDL_Window *window;
    SDL_GLContext context;
};

// 1 when the next GL context is created with the debug flag and debug output.
extern Uint8 om_platform_debug;

void om_platform_gl_debug(bool on);

// Opens the window of that title and size with an OpenGL 3.3 core context,
// loads the GL entry points and turns vertical sync on. On failure it logs
// and shows the reason, leaves the record zeroed and SDL shut down (SDL was
// never started when SDL itself could not start), and returns false.
bool om_platform_init(om_window_s *platform, const char *title, int width, int height);
// Closes what om_platform_init opened; safe on a zeroed record.
void om_platform_shutdown(om_window_s *platform);
// False, with the reason as the SDL error, when the video driver shows
// nothing although no one asked for such a driver: SDL 2 falls back to its
// offscreen driver by itself when it finds no X11 or Wayland display, and a
// window mode would then run unseen. SDL_VIDEODRIVER=offscreen (tests,
// headless runs) is a choice and passes. Call it after om_platform_init.
bool om_platform_shown(void);
// Ends the frame: swaps the window. Under a headless driver the swap of its
// off-screen surface does nothing, so the driver would queue every frame's
// commands and buffers without end (memory grows by tens of MB a second and
// the process takes seconds to stop); there the frame is finished instead,
// as a display's swap would.
void om_platform_present(om_window_s *platform);
// glFinish, looked up at the first headless frame (tests may put a counter here).
extern PFNGLFINISHPROC om_platform_finish;

// The driver's debug messages: each id is counted in om_platform_gl_seen and
// logged on the gl channel at its 1st, 10th, 100th... occurrence.
void APIENTRY om_platform_gl_message(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                     const GLchar *message, const void *user);

struct om_platform_seen_s {
    Uint32 id;
    Uint32 count; // 0: the entry is free
};
enum { OM_PLATFORM_SEEN_MAX = 256 };
// Filled in order for the whole run, never cleared. Ids that find no room
// are logged every time, uncounted.
extern om_platform_seen_s om_platform_gl_seen[OM_PLATFORM_SEEN_MAX];

// Shows a start failure to the user. The default shows an error box titled
// like the window, except under SDL's headless video drivers ("offscreen",
// "dummy"), which have no one to click it (SDL2 would still try an X11 box
// when a display is reachable). Tests put a capture here.
typedef void (*om_platform_box_fn)(const char *title, const char *text);
extern om_platform_box_fn om_platform_box;
