// The material state block's GL meaning.
#include "port/render/gl/om_glstate.h"

#include <string.h>

#include <GL/glcorearb.h>

#include "port/host/sdl3/om_sdl3.h"

const uint32_t om_mtl_factor_gl[8] = {
    GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ZERO,
};

const uint32_t om_mtl_equation_gl[3] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT};

void om_glstate_read(om_glstate_s *out, const void *block)
{
    // Both sides are little-endian: the console's bytes are the host's.
    memcpy(out, block, sizeof *out);
}

// The one formula GL cannot factor but can still reach: Cd x As + Cd is
// DST_COLOR x As + ONE x Cd once the fragment writes its alpha as the colour.
enum { OM_GS_ALPHA_DOUBLE_DST = 0x49 };

bool om_mtl_blend(uint8_t alpha, om_mtl_blend_s *out)
{
    int a = alpha & 3, b = (alpha >> 2) & 3, c = (alpha >> 4) & 3, d = (alpha >> 6) & 3;
    if (a == 3 || b == 3 || d == 3 || c == OM_GS_FIX)
        return SDL_SetError("mtl: ALPHA 0x%02x", alpha);
    if (alpha == OM_GS_ALPHA_DOUBLE_DST) {
        *out = {OM_MTL_ADD, OM_MTL_DST_COLOR, OM_MTL_ONE, 1};
        return true;
    }
    // The reserved C = 3 reads the source alpha, as the GS does.
    uint8_t fa = c == OM_GS_AD ? OM_MTL_DST_ALPHA : OM_MTL_SRC_ALPHA;
    uint8_t f1a = c == OM_GS_AD ? OM_MTL_ONE_MINUS_DST_ALPHA : OM_MTL_ONE_MINUS_SRC_ALPHA;
    bool a_cs = a == OM_GS_CS, b_cs = b == OM_GS_CS, d_cs = d == OM_GS_CS;
    bool a_cd = a == OM_GS_CD, b_cd = b == OM_GS_CD, d_cd = d == OM_GS_CD;

    // (A - B) x α + D written as Cs x Fs (op) Cd x Fd: a colour that A and B
    // both or neither name drops out of the difference, leaving only D.
    uint8_t src, dst;
    if (a_cs != b_cs) {
        if (!d_cs)
            src = fa;
        else if (b_cs)
            src = f1a; // Cs - Cs x α
        else
            return SDL_SetError("mtl: ALPHA 0x%02x has no GL blend", alpha);
    } else {
        src = d_cs ? OM_MTL_ONE : OM_MTL_ZERO;
    }
    if (a_cd != b_cd) {
        if (!d_cd)
            dst = fa;
        else if (b_cd)
            dst = f1a;
        else
            return SDL_SetError("mtl: ALPHA 0x%02x has no GL blend", alpha);
    } else {
        dst = d_cd ? OM_MTL_ONE : OM_MTL_ZERO;
    }
    uint8_t eq = OM_MTL_ADD;
    if (b_cs && !a_cs && !d_cs)
        eq = OM_MTL_REVERSE_SUBTRACT;
    else if (b_cd && !a_cd && !d_cd)
        eq = OM_MTL_SUBTRACT;
    *out = {eq, src, dst, 0};
    return true;
}

// Pass 1 by alpha-fail mode: what the fragments failing the test still write.
static const struct {
    uint8_t colour, alpha, depth_unless_masked;
} om_mtl_fail_writes[4] = {
    {0, 0, 0}, // KEEP: no second pass
    {1, 1, 0}, // FB_ONLY
    {0, 0, 1}, // ZB_ONLY
    {1, 0, 0}, // RGB_ONLY
};

enum { OM_GS_ATEST_ALWAYS = 1 };

int om_mtl_passes(const om_glstate_s *state, om_mtl_pass out[OM_MTL_PASSES_MAX])
{
    uint8_t depth = state->zmask ? 0 : 1;
    out[0] = {0, 1, 1, depth};
    uint8_t fail = state->afail & 3;
    if (!state->atest || state->amethod == OM_GS_ATEST_ALWAYS || fail == 0)
        return 1;
    out[1] = {1, om_mtl_fail_writes[fail].colour, om_mtl_fail_writes[fail].alpha,
              (uint8_t)(om_mtl_fail_writes[fail].depth_unless_masked & depth)};
    return 2;
}

uint32_t om_mtl_depth_func(const om_glstate_s *state)
{
    static const uint32_t funcs[4] = {GL_NEVER, GL_ALWAYS, GL_LEQUAL, GL_LESS};
    return funcs[state->ztest & 3];
}
