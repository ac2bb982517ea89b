// Shadow drawing on the game thread: the character shadows as stencil
// volumes, extruded from the shadow shapes of the models drawn this frame
// along the shadow light, counted in the stencil of a shadow surface and
// composited over the screen; the blob-shadow quads; the footprints. The
// unit functions it stands for are declared in ka3d/karndr.h.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/render/om_packet.h"

enum {
    OM_FX2_INCR = 0,      // the list of triangles that increment the stencil
    OM_FX2_DECR = 1,      // and of those that decrement it
    OM_FX2_FIRST = 768,   // vertices of a list's first allocation; it doubles
    OM_FX2_OUTLINE = 16,  // vertices of a shadow-mesh face that are used
};

// A growing array of volume vertices (world space).
typedef struct om_fx2_tris_s {
    om_vert_s *vertices;
    uint32_t count;
    uint32_t capacity;
} om_fx2_tris_s;

extern om_fx2_tris_s om_fx2_tris[2];

// A shape's frame in world space: the centre through m (with translation),
// each axis as m x (centre + axis) - the world centre.
void om_fx2_frame(const kamtx_s *m, const kavec_s *centre, const kavec_s axes[3], kavec_s *world_centre,
                  kavec_s world_axes[3]);
// The sides of the closed outline p[0..n-1] (its last point repeats its
// first) extruded along the light, and with cap its face too, appended to
// the two lists by which way they face the camera. Nothing for n < 2; no cap
// for n <= 3.
void om_fx2_volume(const kavec_s *p, int n, const kavec_s *light, int cap);
