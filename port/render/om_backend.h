// The OpenGL backend: draws the newest frame packet into the window.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

#include <stdint.h>

// A frame packet as the game thread publishes it; its first field is its
// sequence number.
struct om_packet_array_s {
    void *data;
    uint32_t count;
    uint32_t capacity;
};
struct om_packet_cmd_s {
    uint8_t kind; // OM_PACKET_DRAW, OM_PACKET_SKIN, ...
};
enum { OM_PACKET_DRAW = 0, OM_PACKET_SKIN = 6 };
struct om_packet_s {
    uint64_t sequence; // 1 for the first packet published
    uint32_t vblank_count;
    uint64_t edges;
    uint8_t snap;
    om_packet_array_s commands, views, materials;
};
// The kind of the packet's command i.
uint8_t om_packet_cmd_kind(const om_packet_s *packet, uint32_t i);

bool om_backend_init(void);
void om_backend_debug_menu(void);
// Draws the newest published packet at that pixel size (render time: the
// vblank clock's time for interpolation, or -1.0); the packet drawn, or null.
const om_packet_s *om_backend_frame(int width, int height, double render_time);
bool om_backend_save(const char *path);
void om_backend_shutdown(void);

// The newest published frame packet, or null.
const om_packet_s *om_packet_take(void);
