// The backend's draw commands: each command of a frame packet turned into
// GL state and draw calls. The per-draw vertex uniforms come from the
// command's view, local matrix and light block, the material from the packet
// material; then one draw call per pass. Main thread only, GL context current.
#pragma once

#include <stdint.h>

#include "port/render/om_packet.h"
#include "port/render/gl/om_shader.h"
#include "port/render/gl/om_vu1.h"

// A draw's material and the records it points into, which live as long as
// the draw.
typedef struct om_be_mtl_s {
    om_vu_material m;
    om_gltex tex;       // a surface texture or a palette-override copy
    om_gltex dst;       // the destination copy
    om_zclut_gl zclut;  // the depth palette
} om_be_mtl_s;

// The GS screen transform for a target of draw size w by h and the view's
// screen offset (ox, oy): console screen units and depth to clip space.
void om_be_gs_screen(kamtx_s *out, int32_t ox, int32_t oy, int32_t w, int32_t h);
// A view whose camera matrix is the identity within 1e-4 per element: the
// 2D overlay's panels.
bool om_be_panel_view(const om_view_s *view);

// The command view's world-to-clip matrix: view matrix x the GS screen
// transform for the current target's draw size.
void om_be_clip(const om_packet_s *frame, const om_cmd_s *cmd, kamtx_s *out);
void om_be_object(const om_packet_s *frame, const om_cmd_s *cmd, int program, om_vu1init_s *out);
void om_be_material(om_be_mtl_s *out, const om_packet_s *frame, int32_t index, bool texoffset);
void om_be_passes(int program, const om_vu1init_s *init, const om_vu_material *m, uint32_t count,
                  uintptr_t offset);
void om_be_draw(const om_packet_s *frame, const om_cmd_s *cmd);
void om_be_skin(const om_packet_s *frame, const om_cmd_s *cmd);

// The warn-once list of packages whose program is not drawn.
enum { OM_BE_UNDRAWN_SKIN = 0, OM_BE_UNDRAWN_TRIANGLE = 1, OM_BE_UNDRAWN_KINDS = 2, OM_BE_UNDRAWN_MAX = 16 };
typedef struct om_be_undrawn_s {
    const void *packages[OM_BE_UNDRAWN_KINDS][OM_BE_UNDRAWN_MAX];
    uint32_t count[OM_BE_UNDRAWN_KINDS];
} om_be_undrawn_s;
extern om_be_undrawn_s om_be_undrawn_list;
void om_be_undrawn(const void *package, int kind);

// The inline handlers of the frame loop.
void om_be_clear(const om_packet_s *frame, const om_cmd_s *cmd);
// rect: the number of rects drawn before it in this frame.
void om_be_rect(const om_packet_s *frame, const om_cmd_s *cmd, uint32_t rect);
void om_be_sprites(const om_packet_s *frame, const om_cmd_s *cmd);
void om_be_verts(const om_packet_s *frame, const om_cmd_s *cmd);
void om_be_ptls(const om_packet_s *frame, const om_cmd_s *cmd);
void om_be_waves(const om_packet_s *frame, const om_cmd_s *cmd);

// The package's name, or none (the token is the data image's package record).
const char *om_be_package_name(const void *package);
