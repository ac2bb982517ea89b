// The video settings at start and while running, and the frame rate that
// paces the main loop.
#pragma once

#include "port/host/om_settings.h"
#include "port/host/sdl3/om_sdl3.h"

float om_video_start(SDL_Window *window, om_settings_s *settings);
int om_video_fps(const om_settings_s *settings);
void om_video_event(const SDL_Event *event);
void om_video_apply(const om_settings_s *settings, const om_settings_s *previous);
