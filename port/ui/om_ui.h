// The user interface: the Dear ImGui context on a window, its fonts and
// style, and its platform and OpenGL back ends.
#pragma once

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/gl/om_platform.h"

enum { OM_UI_STYLE_SETUP = 0, OM_UI_STYLE_OVERLAY = 1 };

bool om_ui_init(om_window_s *window, int style);
void om_ui_shutdown(void);
void om_ui_event(const SDL_Event *event);
void om_ui_begin(void);
void om_ui_end(void);

// Whether a context is running, and its large font (titles), or null.
bool om_ui_running(void);
void *om_ui_title_font(void);
