// The constants a vector-unit-1 program found before every object on the
// console: the combined transformation, the lights carried into the
// object's own space, or the rows of an environment map. The GL backend
// keeps the same block as its programs' uniforms and fills it per draw
// command on the main thread. Fixed-size arithmetic only: no allocation.
#pragma once

#include "kamath/kamath.h"
#include "port/render/om_packet.h"

enum { OM_VU1INIT_QWORDS = 17, OM_VU1INIT_LIGHTS = 3 };

// 17 quadwords of four floats.
typedef struct alignas(16) om_vu1init_s {
    kamtx_s mtx;                           // 0-3: A x B, row-major, row vectors
    float ambient[4];                      // 4: r, g, b, 0
    float light_dir[OM_VU1INIT_LIGHTS][4]; // 5-7: directions in the object's space, x, y, z, 0
    float light_col[OM_VU1INIT_LIGHTS][4]; // 8-10: r, g, b, 0
    float env[3][4];                       // 11-13: environment-map rows in the object's space, x, y, z, 0
    float env_offset[4];                   // 14: the environment-map offset row as given
    float zero[4];                         // 15
    float user[4];                         // 16: the caller's own terms
} om_vu1init_s;
static_assert(sizeof(om_vu1init_s) == OM_VU1INIT_QWORDS * 16, "an init block is 17 quadwords");

// Clears the whole block and stores a x b in quadwords 0 to 3.
void om_vu1init(om_vu1init_s *block, const kamtx_s *a, const kamtx_s *b);
// Quadwords 4 to 10: the ambient colour, the three light directions in the
// object's space and their colours. Scale in the object matrix drops out.
void om_vu1init_lights(om_vu1init_s *block, const kamtx_s *object, const om_light_s *lights);
// Quadwords 11 to 14: the environment-map rows (rows 0 to 2 of the light
// block's matrix) in the object's space and its offset row (row 3).
void om_vu1init_uv(om_vu1init_s *block, const kamtx_s *object, const om_light_s *lights);
