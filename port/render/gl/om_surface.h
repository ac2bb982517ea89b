// Render surfaces: what the backend draws into in place of the console's
// graphics memory areas (the two frame buffers, off-screen render targets
// and the depth buffer). Each is a framebuffer with an RGBA8 colour texture
// and a DEPTH24_STENCIL8 texture at the console size times the internal
// scale, and, while multisampling, a multisampled framebuffer beside it that
// is resolved into the textures whenever they are read. Main thread only,
// with the GL context current.
#pragma once

#include <stdint.h>

#include "port/render/om_drawcmd.h"
#include "port/render/gl/om_gl.h"
#include "port/render/front/om_ps2tx.h"

typedef struct om_be_surf_s {
    int32_t id;            // -1 screen, -3 the last finished screen, a GS address, 0 scratch or undescribed
    int32_t width, height; // console pixels
    int32_t scale;         // the internal scale the textures were made with
    GLuint colour, depth;  // RGBA8, DEPTH24_STENCIL8; nearest
    GLuint fbo;
    GLuint ms_fbo, ms_colour, ms_depth;
    int32_t ms_width, ms_height, ms_samples; // scaled pixels and samples the renderbuffers have
    uint8_t ms_drawing;  // draws go to the multisampled framebuffer
    uint8_t unresolved;  // the multisampled framebuffer holds drawing the textures lack
    uint8_t shared;      // single-sampled with the screen's depth texture attached
} om_be_surf_s;

enum { OM_BE_SURFACES = 16, OM_BE_GAME_W = 640, OM_BE_GAME_H = 512 };

// The table, the scratch copies, the current target and the frame's scale
// and samples live in the backend state (om_be, port/render/gl/om_backend.h);
// the frame sets scale and samples before it makes surfaces.

// The descriptor a packet carries as its surface value and word.
om_ps2tx_surf_s om_be_surf_desc(uint64_t value, uint32_t word);

// The first surface of the table with that id, or none.
om_be_surf_s *om_be_surf_find(int32_t id);
// The same among surfaces that have a framebuffer (what a material samples).
om_be_surf_s *om_be_surf_sampled(int32_t id);
// Found, or added while the table has room; none when it is full.
om_be_surf_s *om_be_surf_get(int32_t id);
// The screen surface (id -1), or none.
om_be_surf_s *om_be_screen(void);
// The game's render size, 640 by 512 while never set.
int32_t om_be_game_width(void);
int32_t om_be_game_height(void);

// Makes or resizes a surface to the frame's scale and sets its id; a scale
// change keeps the picture (scaled linearly), a size change clears to black.
// Leaves the single-sample framebuffer bound.
void om_be_surf_make(om_be_surf_s *s, int32_t id, int32_t width, int32_t height);
// Makes or resizes the multisampled framebuffer to the frame's sample count
// with the depth source's multisampled depth (or its own). Leaves it bound.
void om_be_ms(om_be_surf_s *s, const om_be_surf_s *depth_source);
// Deletes the multisampled framebuffer and renderbuffers.
void om_be_ms_free(om_be_surf_s *s);
// Blits unresolved multisampled drawing into the textures, then binds again
// what the current target draws to.
void om_be_resolve(om_be_surf_s *s);
// The framebuffer draws into the surface go to.
GLuint om_be_surf_fbo(const om_be_surf_s *s);
// Binds what the current target draws to (the default framebuffer without one).
void om_be_bind_target(void);

// Copies of the current target into the scratch surfaces; none without a
// target. The colour copy is recorded in the backdrop-copy memo.
om_be_surf_s *om_be_copy_colour(void);
om_be_surf_s *om_be_copy_depth(void);
// Forgets the backdrop copy.
void om_be_copy_forget(void);

// The target (kind 5) and volumes (kind 9) commands.
void om_be_target(const om_cmd_s *cmd);
void om_be_volumes(const om_cmd_s *cmd);

// Deletes a surface's GL objects and zeroes it.
void om_be_surf_free(om_be_surf_s *s);
// Every surface of the table and both scratch surfaces.
void om_be_surfaces_free(void);

// The texture slots' maker (om_ps2tx_surf_maker): the surface of a
// descriptor, made at the frame's scale. False for no surface or a full table.
bool om_be_surf_maker(const om_ps2tx_surf_s *desc);
