// The user interface: the Dear ImGui context on a window, its embedded
// fonts and the program's style in two variants, scaled to the display, and
// its platform and OpenGL back ends. Main thread only.
#pragma once

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/gl/om_platform.h"

// The style variants: the setup window's, and the compact one of the overlay.
enum { OM_UI_STYLE_SETUP = 0, OM_UI_STYLE_OVERLAY = 1 };
enum { OM_UI_FONT_REGULAR = 0, OM_UI_FONT_BOLD = 1 };

// Starts the context with the style variant `compact` on the platform's
// window and GL context, at the content scale of the window's display. A
// null platform (or window) gives a context without back ends, which draws
// into its draw lists only: the caller sets the display size. False with
// "Dear ImGui could not start" or "Dear ImGui could not start OpenGL" set.
bool om_ui_init(om_window_s *platform, int compact);
void om_ui_shutdown(void);
// Hands the event to the platform back end; when the window moved to another
// display, rebuilds fonts and style for that display's content scale.
void om_ui_event(const SDL_Event *event);
void om_ui_begin(void);
void om_ui_end(void);

// Pushes the regular or bold font at factor times the style's base font size
// (1.0, 1.1 and 1.35 are built; another factor takes the nearest of them).
void om_ui_push_font(int index, float factor);
void om_ui_pop_font(void);

// Rebuilds fonts, style and the font texture for a content scale (not
// positive: 1) when it differs from the current one.
void om_ui_rescale(float content_scale);
// The content scale of the current fonts and style (0 when stopped).
float om_ui_scale(void);
// The base font size of the variant, before scaling.
float om_ui_font_size(void);
// The line thickness of a heading's separator, scaled (the library of this
// build has no style value for it).
float om_ui_heading_line(void);
// The content scale of the window's display: its DPI over 96, 1 when unknown.
float om_ui_display_scale(SDL_Window *window);
