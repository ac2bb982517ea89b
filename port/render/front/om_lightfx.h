// The light unit's screen-space effects drawn into the frame packet: arc
// lasers, spot lights, distance fog with its blur, haze polygons and the
// full-screen heat haze. On the console these were copies of the frame
// buffer and reads of the depth buffer through palettes; here each effect is
// a scene of its own of screen-space vertex commands with an alpha override,
// the frame-grab flag and, where depth matters, a depth colour table that the
// shaders look up with the depth already drawn. Game thread only: the effect
// pass (KaRndrFx) calls them once a frame after the scenes are drawn. The
// effect switches that the overlay posts are in om_fog.h; the light unit's
// drawing entry points are declared with its lists in ka3d/kalightfx.h, the
// wobble table Hazetab with the render unit.
#pragma once

#include <stdint.h>

#include "ka3d/kalightfx.h"
#include "ka3d/karndr.h"
#include "port/render/front/om_draw.h"

// The depth colour table as the effects fill it: 256 palette words (red in
// the low byte, alpha in the top byte, 128 opaque), then these words.
enum {
    OM_ZCLUT_SHIFT = 256,     // a depth z picks entry (z >> shift) & 255
    OM_ZCLUT_BASE = 257,      // below this depth the "below" index is used
    OM_ZCLUT_BELOW = 258,     // an entry, 256 transparent or 512 the wrapped entry
    OM_ZCLUT_ABOVE = 259,     // used from base + (256 << shift) on; same coding
    OM_ZCLUT_CLEAR = 260,     // low byte 0 none, 1 clamp; a second byte selects mode 2
    OM_ZCLUT_CLEAR_NEAR = 261,
    OM_ZCLUT_CLEAR_FAR = 262,
    OM_ZCLUT_ALPHA = 263,     // low byte: alpha from the table; second: destination-alpha factor + 1
    OM_ZCLUT_WORDS = 264,
    OM_ZCLUT_TRANSPARENT = 256,
    OM_ZCLUT_WRAPPED = 512,
};
static_assert(OM_ZCLUT_WORDS * 4 == OM_ZCLUT_SIZE, "the table's words fill the packet's block");

// A texture rectangle: left u, top v, right u, bottom v (texture units).
typedef struct om_rndr_uvrect_s {
    float lu, tv, ru, bv;
} om_rndr_uvrect_s;

// This frame's fog table, built by KaLightFogDraw and reused by the haze.
extern uint32_t om_lgt_fog[OM_ZCLUT_WORDS];
// Set when haze polygons were drawn this frame.
extern uint8_t om_lgt_polyhaze;

// The index of the highest set bit of a byte, 0 for 0.
extern const uint8_t KaRndrTopBit[256];

// The wobbling full-screen copy (the grid displaced by the wobble table and
// four still border strips) as one command on the current 3D stream.
void om_lgt_haze_copy(uint32_t alpha);

// One textured rectangle as a six-vertex screen-space command on the stream;
// x, y, width and height in console screen units from the top left of the
// render area. The record, open for its flags and table.
om_drawrec_s *om_rndr_rect3d(struct rndrstream_s *stream, int x, int y, int width, int height,
                             om_rndr_uvrect_s uv, uint32_t colour, int depth);
// The same rectangle as two triangles written at out; the vertex after them.
om_vert_s *om_rndr_rect3d_quad(om_vert_s *out, int x, int y, int width, int height, om_rndr_uvrect_s uv,
                               uint32_t colour, int depth);
