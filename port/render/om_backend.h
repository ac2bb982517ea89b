// The OpenGL backend: draws the newest frame packet into the window.
#pragma once

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_packet.h"

#include <stdint.h>

bool om_backend_init(void);
void om_backend_debug_menu(void);
// Draws the newest published packet at that pixel size (render time: the
// vblank clock's time for interpolation, or -1.0); the packet drawn, or null.
const om_packet_s *om_backend_frame(int width, int height, double render_time);
bool om_backend_save(const char *path);
void om_backend_shutdown(void);
