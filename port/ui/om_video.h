// The video settings at start and while running, the Video panel, the
// Fullscreen action, and the frame rate that paces the main loop. Main
// thread only.
#pragma once

#include "port/host/om_settings.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/gl/om_display.h"

// The module's record, one instance.
struct om_video_s {
    SDL_Window *window;
    om_settings_s *settings;
    int fullscreen;            // the mode F11 goes to: 1 borderless or 2 exclusive
    int window_w, window_h;    // the windowed size in pixels last set or seen
    int vsync;                 // the vsync mode the display accepted
    float aspect, hud;         // the values last handed to the widescreen code
    char card_at_start[OM_GPU_NAME];
    char cards[2][OM_GPU_NAME];
    int card_count;
};
extern om_video_s om_video;

float om_video_start(SDL_Window *window, om_settings_s *settings);
int om_video_fps(const om_settings_s *settings);
void om_video_event(const SDL_Event *event);
void om_video_apply(const om_settings_s *settings, const om_settings_s *previous);
void om_video_panel(void *settings);
void om_video_toggle(void *settings);
void om_video_autosize(float aspect);

// The aspect in effect: the setting when positive, else width / height when
// both are positive, else the last one; held to 4:3 .. 32:9.
float om_video_aspect(float setting, int width, int height, float last);
// The pacer's rate: the setting when positive, else none (0) under vsync,
// else the display's rate rounded (refresh 0: unknown, 60).
int om_video_rate(int fps, int vsync, float refresh);
// Whether a windowed pixel size seen in a resize is the window's new size to
// keep: not while fullscreen, minimised or maximised (window flags), and
// only past 2 pixels from the remembered one.
bool om_video_resized(int mode, Uint64 flags, int width, int height, int remembered_w, int remembered_h);
// The automatic window size in points for the display's usable width.
void om_video_fit(float aspect, int usable_w, int *width, int *height);
