// The OpenGL backend: draws the newest frame packet into the window.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

#include <stdint.h>

// A frame packet as the game thread publishes it; its first field is its
// sequence number.
struct om_packet_s {
    uint64_t sequence;
};

bool om_backend_init(void);
void om_backend_debug_menu(void);
// Draws the newest published packet at that pixel size (render time: the
// vblank clock's time for interpolation, or -1.0); the packet drawn, or null.
const om_packet_s *om_backend_frame(int width, int height, double render_time);
bool om_backend_save(const char *path);
void om_backend_shutdown(void);

// The newest published frame packet, or null.
const om_packet_s *om_packet_take(void);
