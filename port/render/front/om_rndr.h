// The draw calls' port side: immediate quads and strips of engine vertices
// turned into vertex commands, and the box test the object draws ask. Game
// thread only.
#pragma once

#include <stdint.h>

#include "ka3d/karndr.h"
#include "kamath/kamath.h"
#include "port/render/front/om_draw.h"

// An engine vertex of the immediate draws (36 bytes). Quads read the
// position, colour, u and v; strips read the three floats after the
// position too (w, then two more texture values).
typedef struct om_evtx_s {
    kavec_s pos;     // 0
    float w;         // 12
    float s, t;      // 16
    uint32_t colour; // 24 four bytes, red first
    float u, v;      // 28
} om_evtx_s;
static_assert(sizeof(om_evtx_s) == 36, "an engine vertex is 36 bytes");

// A trail point: two edge positions and a colour word.
typedef struct om_trailpt_s {
    kavec_s a;       // 0
    kavec_s b;       // 12
    uint32_t colour; // 24
    uint32_t pad;    // 28
} om_trailpt_s;
static_assert(sizeof(om_trailpt_s) == 32, "a trail point is 32 bytes");

enum { OM_TRAIL_BREAK = -10000 }; // a point's a.x that breaks the trail

// The box test of the object draws (KaCameraClipTestExtents unless replaced).
extern int (*om_rndr_clip)(const kavec_s *min, const kavec_s *max, const kamtx_s *local);

// Combines a further box's answer into the result of a call (first: it is
// the call's first box).
static inline int om_rndr_clip_combine(int result, int next, int first)
{
    if (first)
        return next;
    if (result == KARNDR_CLIP_IN && next != KARNDR_CLIP_IN)
        return KARNDR_CLIP_CROSS;
    if (result == KARNDR_CLIP_OUT && next != KARNDR_CLIP_OUT)
        return KARNDR_CLIP_CROSS;
    return result;
}

// A world-space vertex command of count / 4 quads (corners 0, 1, 2 and 1, 2,
// 3), linked on the stream.
om_drawrec_s *om_rndr_quads(rndrstream_s *stream, const om_evtx_s *vtx, int count);
// A world-space vertex command of the strip cut into blocks of 42 vertices,
// each block its own triangles; the local matrix is m or the identity, and
// with m the command is keyed under (m, the stream's material).
om_drawrec_s *om_rndr_strip(const om_evtx_s *vtx, int count, const kamtx_s *m, rndrstream_s *stream);
