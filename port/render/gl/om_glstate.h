// The material state block in GL terms: the console's GS settings that a
// packet material carries (blending, depth and alpha tests, filtering and
// wrapping) turned into a GL blend, the draw's passes and a depth function.
// Pure computation; the shader programs make the GL calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The 16-byte state block at the start of every engine material and every
// packet material, field by field as the GL side reads it.
typedef struct om_glstate_s {
    uint8_t blend;     // 0: blending requested
    uint8_t alpha;     // 1: GS ALPHA register byte, (A - B) x C / 128 + D
    uint8_t ztest;     // 2: 0 never, 1 always, 2 greater-or-equal, 3 greater (GS terms)
    uint8_t zmask;     // 3: 1 = no depth writes
    uint8_t atest;     // 4: alpha test on
    uint8_t amethod;   // 5: 0 never, 1 always, 2 less, 3 less or equal, 4 equal, 5 gequal, 6 greater, 7 notequal
    uint8_t aref;      // 6: alpha reference, console scale
    uint8_t afail;     // 7: 0 KEEP, 1 FB_ONLY, 2 ZB_ONLY, 3 RGB_ONLY
    uint8_t mmag;      // 8: 0 nearest, 1 linear
    uint8_t mmin;      // 9: GS MMIN 0..5
    uint8_t maxlevel;  // 10: highest mip level
    uint8_t l;         // 11: LOD shift L
    uint16_t k;        // 12: LOD bias K, signed, 1/16 units
    uint8_t clamp_s;   // 14: 1 clamp to the edge, 0 wrap
    uint8_t clamp_t;   // 15
} om_glstate_s;
static_assert(sizeof(om_glstate_s) == 16, "the state block is 16 bytes");
static_assert(offsetof(om_glstate_s, k) == 12 && offsetof(om_glstate_s, clamp_t) == 15,
              "the state block's fields sit at the console's offsets");

// Reads a state block from the first 16 bytes of a material.
void om_glstate_read(om_glstate_s *out, const void *block);

// The GS ALPHA byte's two-bit selectors.
enum {
    OM_GS_CS = 0, // A, B, D: source colour
    OM_GS_CD = 1, // destination colour
    OM_GS_ZERO = 2,
    OM_GS_AS = 0, // C: source alpha
    OM_GS_AD = 1, // destination alpha
    OM_GS_FIX = 2 // fixed alpha, which GL blending cannot take
};

enum { OM_MTL_ADD = 0, OM_MTL_SUBTRACT = 1, OM_MTL_REVERSE_SUBTRACT = 2 };

// Blend factors by index: ZERO, ONE, SRC_ALPHA, ONE_MINUS_SRC_ALPHA,
// DST_COLOR, DST_ALPHA, ONE_MINUS_DST_ALPHA, ZERO.
enum {
    OM_MTL_ZERO = 0,
    OM_MTL_ONE = 1,
    OM_MTL_SRC_ALPHA = 2,
    OM_MTL_ONE_MINUS_SRC_ALPHA = 3,
    OM_MTL_DST_COLOR = 4,
    OM_MTL_DST_ALPHA = 5,
    OM_MTL_ONE_MINUS_DST_ALPHA = 6,
};
extern const uint32_t om_mtl_factor_gl[8];
extern const uint32_t om_mtl_equation_gl[3];

typedef struct om_mtl_blend_s {
    uint8_t equation; // OM_MTL_ADD ...
    uint8_t src;      // factor index
    uint8_t dst;      // factor index
    uint8_t ascolour; // the fragment outputs its alpha as the colour
} om_mtl_blend_s;

// True with out filled when GL blending produces the GS formula of that
// ALPHA byte for the colour (alpha always stores the source: ADD, ONE,
// ZERO). False with the reason left by SDL_SetError, out untouched.
bool om_mtl_blend(uint8_t alpha, om_mtl_blend_s *out);

// One pass of a draw (4 bytes).
typedef struct om_mtl_pass {
    uint8_t invert; // draw the fragments that fail the alpha test
    uint8_t colour; // colour writes
    uint8_t alpha;  // alpha writes
    uint8_t depth;  // depth writes
} om_mtl_pass;
static_assert(sizeof(om_mtl_pass) == 4, "a pass is 4 bytes");
enum { OM_MTL_PASSES_MAX = 2 };

// Writes pass 0 and, when the alpha-fail mode draws the failing fragments,
// pass 1; returns the count, 1 or 2.
int om_mtl_passes(const om_glstate_s *state, om_mtl_pass out[OM_MTL_PASSES_MAX]);

// The GL depth function of the block's depth test: the GS's larger-is-nearer
// depth runs reversed here, so greater-or-equal is LEQUAL.
uint32_t om_mtl_depth_func(const om_glstate_s *state);
