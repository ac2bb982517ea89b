// The display: the window's size in pixels and the choice of graphics card.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

void om_display_size(SDL_Window *window, int *width, int *height);
void om_gpu_prefer(const char *name);
