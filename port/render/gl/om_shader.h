// The backend's shader programs: what the console's vector-unit-1
// microprograms and its graphics synthesizer did, as 17 GLSL programs built
// from one vertex and two fragment sources. This family owns the program
// table, the vertex layouts, the per-draw uniforms and how they are loaded,
// and the upload of decoded textures. Main thread only, with the GL context
// current.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/render/gl/om_gl.h"
#include "port/render/gl/om_glstate.h"
#include "port/render/om_gltex.h"

struct om_tex;

// Program numbers, as the sources see them.
enum {
    OM_VU_TRIC = 0,      // lit mesh: vertex colour plus lit diffuse
    OM_VU_TRICU = 1,     // unlit mesh; also rects and 2D immediate vertices
    OM_VU_TRICA = 2,     // mesh whose alpha is scaled by the light sum
    OM_VU_TRICDV = 3,    // mesh whose vertex colour is multiplied by ambient plus light
    OM_VU_FACEON = 4,    // camera-facing sprites
    OM_VU_FACEY = 5,     // sprites turning about the vertical axis only
    OM_VU_SKIN = 6,      // lit skinned mesh
    OM_VU_TRIXUV = 7,    // texture coordinates from the normal (environment map)
    OM_VU_SKINXUV = 8,   // skinned environment map
    OM_VU_PTL = 9,       // particles, fast sampling
    OM_VU_WATER = 10,    // water displaced by waves, screen-space texture
    OM_VU_WATERUV = 11,  // water with its own texture coordinates
    OM_VU_TRIGLASS = 12, // glass: environment coordinates as a screen-space offset
    OM_VU_SKNGLASS = 13, // skinned glass
    OM_VU_PTL_GENERAL = 14, // particles, general sampling
    OM_VU_GEM = 15,      // gem look
    OM_VU_SKNGEM = 16,   // skinned gem look
    OM_VU_PROGRAMS = 17,
    OM_VU_NONE = 17, // what a chooser returns when no program applies
};

// Uniform slots of a program, in lookup order.
enum {
    OM_VU_U_LV, OM_VU_U_DIFFUSE, OM_VU_U_AMBIENT, OM_VU_U_LIGHTDIR, OM_VU_U_LIGHTCOL, OM_VU_U_UVOFF,
    OM_VU_U_SPRITE, OM_VU_U_TEXMODE, OM_VU_U_TEXLOD, OM_VU_U_TCC, OM_VU_U_ASCOLOUR, OM_VU_U_ATEST,
    OM_VU_U_JOINTS, OM_VU_U_BLEND, OM_VU_U_UV, OM_VU_U_PTL, OM_VU_U_ZCLUT, OM_VU_U_ZCLEAR, OM_VU_U_ZALPHA,
    OM_VU_U_ZAD, OM_VU_U_GSBLEND, OM_VU_U_VU, OM_VU_U_FRAG, OM_VU_U_WAVE, OM_VU_U_FILTER, OM_VU_U_TEXALPHA,
    OM_VU_U_ZERO, OM_VU_U_WORLD, OM_VU_U_VP, OM_VU_U_EYE, OM_VU_U_CAM, OM_VU_U_TINT, OM_VU_U_GEM,
    OM_VU_U_VIEWPORT,
    OM_VU_UNIFORMS = 34
};

// Fixed sampler units.
enum {
    OM_VU_UNIT_TEX = 0,     // index (R8UI) or colour (RGBA8UI) texture; particles: the expanded RGBA
    OM_VU_UNIT_CLUT = 1,    // 256x1 RGBA8UI palette
    OM_VU_UNIT_SURF = 2,    // a render surface's colour texture
    OM_VU_UNIT_POOL = 3,    // joint matrices, RGBA32F buffer, four texels a joint
    OM_VU_UNIT_WEIGHTS = 4, // blend-shape weights, R32F buffer
    OM_VU_UNIT_DELTAS = 5,  // blend-shape deltas, RGBA32F buffer
    OM_VU_UNIT_DEPTH = 6,   // depth texture for the depth palette
    OM_VU_UNIT_ZPAL = 7,    // 256x1 RGBA8UI depth palette
    OM_VU_UNIT_DST = 8,     // copy of the target's colour
    OM_VU_UNITS = 9
};

typedef struct om_vu_entry_s {
    GLuint program;
    GLint loc[OM_VU_UNIFORMS]; // -1 where the program does not use the uniform
} om_vu_entry_s;

extern om_vu_entry_s om_vu[OM_VU_PROGRAMS];
extern const char *const om_vu_program_names[OM_VU_PROGRAMS];
extern const char *const om_vu_uniform_names[OM_VU_UNIFORMS];

// Vertex layouts.
enum {
    OM_VU_MESH_STRIDE = 28,
    OM_VU_SKIN_STRIDE = 64,
    OM_VU_SPRITE_STRIDE = 36,
    OM_VU_PTL_STRIDE = 32,
};

// The VU1 init block of a draw: 17 rows of four floats. Rows 0-3 local to
// clip, 4 ambient, 5-7 light directions, 8-10 light colours, 11-14 the
// environment rows and offset, 15 sprite scales, 16 window to GS position.
enum { OM_VU_INIT_ROWS = 17 };

// A draw's depth palette on the GPU.
typedef struct om_zclut_gl {
    GLuint depth;       // depth texture
    GLuint pal;         // 256x1 RGBA8UI palette
    uint32_t zclut[4];  // shift, lowest depth, index below the range, index above it
    uint32_t zclear[3]; // mode, lower bound, upper bound
    uint8_t zalpha;     // the palette's alpha replaces the texture's
    uint8_t zad;        // destination-alpha factor plus one; 0 none
} om_zclut_gl;

// A draw's material as the programs load it.
typedef struct om_vu_material {
    float diffuse[4];
    float uvoff[4];  // xy in texture units, zw in 1/4096 units
    float vu[2][4];
    const om_gltex *tex;     // or none
    om_glstate_s state;
    const om_zclut_gl *zclut; // or none
    const om_gltex *dst;      // destination copy, or none
} om_vu_material;

// What the gem programs load (the gem look's own view of the draw).
typedef struct om_gem_view {
    float world[16]; // local to world, the engine's row-major matrix
    float vp[16];    // world to clip
    float eye[3];
    float cam[9];    // right, up and forward as the columns
    float tint[3];
    int32_t gem[3];  // kind, role, panel flag
    float viewport[4];
} om_gem_view;

// 0 retail (per texture as the GS), 1 nearest, 2 bilinear.
extern uint8_t om_vu_filter_mode;
// 1 when the current target keeps destination alpha.
extern uint8_t om_vu_alpha;

// Builds the 17 programs. False with "vu: shader: ..." or "vu: program: ..."
// left by SDL_SetError and nothing left allocated.
bool om_vu_init(void);
// Deletes the programs; safe on a partly built table.
void om_vu_shutdown(void);

// The program of a triangle batch from its microprogram package name;
// anything unknown draws with TRIC.
int om_vu_program(const char *name);
// The program of a skinned batch; anything unknown gives OM_VU_NONE.
int om_vu_skin_program(const char *name);
// PTL for a power-of-two texture without mipmaps under bilinear sampling,
// else PTL_GENERAL.
int om_vu_particle_program(const om_gltex *tex, const om_glstate_s *state);

// Makes the program current and loads a whole draw: uniforms, blending,
// depth function and textures. Writes the passes; returns their count.
int om_vu_use(int program, const float init[OM_VU_INIT_ROWS][4], const om_vu_material *m,
              om_mtl_pass passes[OM_MTL_PASSES_MAX]);
// Loads one pass before its draw call.
void om_vu_pass(int program, const om_vu_material *m, const om_mtl_pass *pass);
void om_vu_skin(int program, int first_joint, int first_weight, int weight_count);
// Loads the wave rows into WATER, then WATERUV, which stays current.
void om_vu_waves(const float waves[32][4]);
// Loads a particle list (132 rows of four words).
void om_vu_ptl(int program, const uint32_t rows[132][4]);
void om_vu_gem(int program, const om_gem_view *view);
void om_vu_alpha_writes(bool on);
void om_vu_filter(int mode);

// Uploads a decoded texture into out (levels as R8UI or RGBA8UI, palette
// as a 256x1 RGBA8UI texture).
void om_vu_texture(om_gltex *out, const struct om_tex *tex);
// Builds the expanded RGBA texture once, with its alpha range. False with
// the reason set and the record unchanged when a level is missing or
// memory runs out.
bool om_vu_texture_rgba(om_gltex *gl, const struct om_tex *tex);
// Deletes the record's textures (the expanded one once) and zeroes it.
void om_vu_texture_free(om_gltex *gl);

// Enable and describe the attributes of the bound vertex array and buffer.
void om_vu_attribs(void);
void om_vu_skin_attribs(void);
void om_vu_sprite_attribs(void);
void om_vu_ptl_attribs(size_t offset);
