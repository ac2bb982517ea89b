// The shader programs, their uniforms, vertex layouts and texture uploads.
#include "port/render/gl/om_shader.h"

#include <stdio.h>
#include <string.h>

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/gl/om_shader_src.h"
#include "port/render/om_tex.h"

// Builds the GLSL programs from shared sources, keeps their uniform locations in one table, and
// loads the GL state a draw needs. A chooser turns a package name or a texture into a program
// number; om_vu_use then loads the draw and fills its passes, and om_vu_pass follows before each
// pass is drawn. om_vu_pass writes to whichever program is current, so no other loader may change
// the program in between. The filter mode and the alpha flag are globals read at load time, so
// they must be set first. The rest uploads decoded textures as integer textures and describes the
// vertex layouts.
om_vu_entry_s om_vu[OM_VU_PROGRAMS];
uint8_t om_vu_filter_mode;
uint8_t om_vu_alpha;

// The position is the program number: om_vu_shader turns entry i into "#define NAME i", so the
// order must match the enum in the header.
const char *const om_vu_program_names[OM_VU_PROGRAMS] = {
    "TRIC", "TRICU", "TRICA", "TRICDV", "FACEON", "FACEY", "SKIN", "TRIXUV", "SKINXUV",
    "PTL", "WATER", "WATERUV", "TRIGLASS", "SKNGLASS", "PTL_GENERAL", "GEM", "SKNGEM",
};

// Entry u is looked up into loc[u], so the order must match the OM_VU_U_ slots. A name inserted
// here alone would shift every slot after it.
const char *const om_vu_uniform_names[OM_VU_UNIFORMS] = {
    "u_lv", "u_diffuse", "u_ambient", "u_lightdir", "u_lightcol", "u_uvoff", "u_sprite",
    "u_texmode", "u_texlod", "u_tcc", "u_ascolour", "u_atest", "u_joints", "u_blend",
    "u_uv", "u_ptl", "u_zclut", "u_zclear", "u_zalpha", "u_zad", "u_gsblend", "u_vu",
    "u_frag", "u_wave", "u_filter", "u_texalpha", "u_zero", "u_world", "u_vp", "u_eye",
    "u_cam", "u_tint", "u_gem", "u_viewport",
};

// The position is the texture unit: "u_pool" is entry 3, the same as OM_VU_UNIT_POOL.
static const char *const om_vu_sampler_names[OM_VU_UNITS] = {
    "u_tex", "u_clut", "u_surf", "u_pool", "u_weights", "u_deltas", "u_depth", "u_zpal", "u_dst",
};

enum { OM_VU_HEADER = 512, OM_VU_LOG = 1024 };

static bool om_vu_particle(int program)
{
    return program == OM_VU_PTL || program == OM_VU_PTL_GENERAL;
}

// ---------------------------------------------------------------- building

static GLuint om_vu_shader(GLenum kind, int program, const char *source)
{
    char header[OM_VU_HEADER];
    // GLSL wants the version line before anything else, so it opens the header and the shared
    // sources must not carry one of their own.
    int n = snprintf(header, sizeof header, "#version 330 core\n");
    for (int i = 0; i < OM_VU_PROGRAMS; i++)
        n += snprintf(header + n, sizeof header - (size_t)n, "#define %s %d\n", om_vu_program_names[i], i);
    // snprintf returns the length it wanted, so n is a valid offset only while everything fits.
    // The whole text now comes to about 440 characters; another program or define eats into the
    // rest.
    n += snprintf(header + n, sizeof header - (size_t)n,
                  "#define PROGRAM %d\n#define PARTICLE (PROGRAM == PTL || PROGRAM == PTL_GENERAL)\n"
                  "#define GEMS (PROGRAM == GEM || PROGRAM == SKNGEM)\n",
                  program);
    static_assert(OM_VU_HEADER > 450, "the header's longest text fits");

    GLuint shader = om_glCreateShader(kind);
    if (!shader) {
        SDL_SetError("vu: shader: the driver made no shader object");
        return 0;
    }
    const GLchar *texts[2] = {header, source};
    // Null lengths mean both strings end at their terminator; GL compiles them as one text, header
    // first.
    om_glShaderSource(shader, 2, texts, nullptr);
    om_glCompileShader(shader);
    GLint ok = GL_FALSE;
    om_glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[OM_VU_LOG];
        GLsizei len = 0;
        log[0] = 0;
        om_glGetShaderInfoLog(shader, sizeof log, &len, log);
        // Ends the log at the length the driver reported, or at the last byte when that length is
        // zero or out of range. The earlier log[0] = 0 keeps an unwritten log empty.
        log[len > 0 && len < OM_VU_LOG ? len : OM_VU_LOG - 1] = 0;
        SDL_SetError("vu: shader: %s", log);
        om_glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Compiles, links and records one program. After a failed link the program stays in the table, and
// om_vu_init removes it through om_vu_shutdown.
static bool om_vu_build(int p)
{
    GLuint vs = om_vu_shader(GL_VERTEX_SHADER, p, om_vu_vs);
    if (!vs)
        return false;
    GLuint fs = om_vu_shader(GL_FRAGMENT_SHADER, p, p == OM_VU_GEM || p == OM_VU_SKNGEM ? om_gem_fs : om_vu_fs);
    if (!fs) {
        om_glDeleteShader(vs);
        return false;
    }
    GLuint prog = om_glCreateProgram();
    if (!prog) {
        om_glDeleteShader(vs);
        om_glDeleteShader(fs);
        // SDL3's SDL_SetError returns false, so the message and the failure result go out
        // together.
        return SDL_SetError("vu: program: the driver made no program object");
    }
    // Stored before linking so that the table owns the program on every later path, including a
    // failed link.
    om_vu[p].program = prog;
    om_glAttachShader(prog, vs);
    om_glAttachShader(prog, fs);
    om_glLinkProgram(prog);
    // Deleting an attached shader only marks it; GL frees it when the program goes, so nothing has
    // to remember the two names.
    om_glDeleteShader(vs);
    om_glDeleteShader(fs);
    GLint ok = GL_FALSE;
    om_glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[OM_VU_LOG];
        GLsizei len = 0;
        log[0] = 0;
        om_glGetProgramInfoLog(prog, sizeof log, &len, log);
        log[len > 0 && len < OM_VU_LOG ? len : OM_VU_LOG - 1] = 0;
        return SDL_SetError("vu: program: %s", log);
    }
    // A uniform the linker dropped gives -1, and GL ignores loads to -1. That is why om_vu_use can
    // load its slots without asking which program uses them.
    for (int u = 0; u < OM_VU_UNIFORMS; u++)
        om_vu[p].loc[u] = om_glGetUniformLocation(prog, om_vu_uniform_names[u]);
    // glUniform1i acts on the current program. Sampler units are kept in the program object, so
    // setting them once here is enough for all draws.
    om_glUseProgram(prog);
    for (int unit = 0; unit < OM_VU_UNITS; unit++)
        om_glUniform1i(om_glGetUniformLocation(prog, om_vu_sampler_names[unit]), unit);
    return true;
}

bool om_vu_init(void)
{
    // Drops an earlier build first, so a second call does not leak programs.
    om_vu_shutdown();
    for (int p = 0; p < OM_VU_PROGRAMS; p++) {
        if (!om_vu_build(p)) {
            // One failed program discards all of them; the table is never left half usable.
            om_vu_shutdown();
            return false;
        }
    }
    om_glUseProgram(0);
    return true;
}

void om_vu_shutdown(void)
{
    for (int p = 0; p < OM_VU_PROGRAMS; p++) {
        // The entry point is tested too, so the table can still be reset when it was not loaded.
        if (om_vu[p].program && om_glDeleteProgram)
            om_glDeleteProgram(om_vu[p].program);
        om_vu[p].program = 0;
        // With -1 in every slot, a later uniform load does nothing instead of reaching location 0.
        for (int u = 0; u < OM_VU_UNIFORMS; u++)
            om_vu[p].loc[u] = -1;
    }
}

// ---------------------------------------------------------------- choosing

static const struct {
    // Matched whole and case-sensitively. The same package name can sit in both tables with
    // different results: "vu_load_glass_mpg" gives TRIGLASS for triangles and SKNGLASS for skins.
    const char *name;
    int program;
} om_vu_tri_packages[] = {
    {"vu_load_tricu_mpg", OM_VU_TRICU},     {"vu_load_trica_mpg", OM_VU_TRICA},
    {"vu_load_tricdv_mpg", OM_VU_TRICDV},   {"vu_load_xformuv_mpg", OM_VU_TRIXUV},
    {"vu_load_fx2_mpg", OM_VU_TRICU},       {"vu_load_water_mpg", OM_VU_WATER},
    {"vu_load_wateruv_mpg", OM_VU_WATERUV}, {"vu_load_glass_mpg", OM_VU_TRIGLASS},
}, om_vu_skin_packages[] = {
    {"vu_load_tri_mpg", OM_VU_SKIN},
    {"vu_load_glass_mpg", OM_VU_SKNGLASS},
    {"vu_load_xformuv_mpg", OM_VU_SKINXUV},
};

int om_vu_program(const char *name)
{
    if (name)
        for (const auto &row : om_vu_tri_packages)
            if (strcmp(row.name, name) == 0)
                return row.program;
    // Also the answer for a null name.
    return OM_VU_TRIC;
}

int om_vu_skin_program(const char *name)
{
    if (name)
        for (const auto &row : om_vu_skin_packages)
            if (strcmp(row.name, name) == 0)
                return row.program;
    // OM_VU_NONE equals the size of om_vu, so the caller must test for it before using the result
    // as an index.
    return OM_VU_NONE;
}

int om_vu_particle_program(const om_gltex *tex, const om_glstate_s *state)
{
    // Mode 2 forces bilinear, mode 1 rules it out, and mode 0 follows the texture state, where
    // both filters must be 1.
    bool bilinear = om_vu_filter_mode == 2 || (om_vu_filter_mode == 0 && state->mmag == 1 && state->mmin == 1);
    // The fast path samples level 0 bilinear and wraps by masking, so it
    // holds only for power-of-two textures without mipmaps.
    if (bilinear && tex && tex->pow2 && state->mmin < 2)
        return OM_VU_PTL;
    // Also the result before om_vu_texture_rgba has run, because om_vu_texture leaves pow2 at 0.
    // Expand the texture before choosing.
    return OM_VU_PTL_GENERAL;
}

// ---------------------------------------------------------------- loading

enum {
    OM_VU_MODE_NONE = 0,
    OM_VU_MODE_INDEXED = 1,
    OM_VU_MODE_DIRECT = 2,
    OM_VU_MODE_SURFACE = 3,
    OM_VU_MODE_ZPAL = 4,
};

// The order of the tests matters. A depth palette with zalpha 0 and zad 0 wins even when the
// material has a texture; any other depth palette falls through to the texture's own mode.
static int om_vu_texmode(const om_vu_material *m)
{
    if (m->zclut && !m->zclut->zalpha && m->zclut->zad == 0)
        return OM_VU_MODE_ZPAL; // colour from the depth palette alone
    if (!m->tex || m->tex->tex == 0)
        return OM_VU_MODE_NONE;
    if (m->tex->surface)
        return OM_VU_MODE_SURFACE;
    if (m->tex->pal == 0)
        return OM_VU_MODE_DIRECT;
    return OM_VU_MODE_INDEXED;
}

// Leaves the given unit active; om_vu_use goes back to unit 0 when it has finished binding.
static void om_vu_bind(int unit, GLenum target, GLuint name)
{
    om_glActiveTexture(GL_TEXTURE0 + unit);
    om_glBindTexture(target, name);
}

int om_vu_use(int program, const float init[OM_VU_INIT_ROWS][4], const om_vu_material *m,
              om_mtl_pass passes[OM_MTL_PASSES_MAX])
{
    const GLint *loc = om_vu[program].loc;
    const om_glstate_s *s = &m->state;
    om_glUseProgram(om_vu[program].program);

    // Reads rows 0-3 as 16 consecutive floats. Without transposing, each row becomes a column of
    // the GLSL matrix.
    om_glUniformMatrix4fv(loc[OM_VU_U_LV], 1, GL_FALSE, init[0]);
    om_glUniform4fv(loc[OM_VU_U_DIFFUSE], 1, m->diffuse);
    om_glUniform4fv(loc[OM_VU_U_AMBIENT], 1, init[4]);
    // A count of 3 reads on through rows 5-7; the loads from rows 8 and 11 run over several rows
    // in the same way.
    om_glUniform4fv(loc[OM_VU_U_LIGHTDIR], 3, init[5]);
    om_glUniform4fv(loc[OM_VU_U_LIGHTCOL], 3, init[8]);
    om_glUniform4fv(loc[OM_VU_U_UVOFF], 1, m->uvoff);
    om_glUniform4fv(loc[OM_VU_U_SPRITE], 1, init[15]);
    om_glUniform4fv(loc[OM_VU_U_UV], 4, init[11]);
    om_glUniform4fv(loc[OM_VU_U_VU], 2, m->vu[0]);
    om_glUniform4fv(loc[OM_VU_U_FRAG], 1, init[16]);

    int mode = om_vu_texmode(m);
    // True only when the material's own texture is sampled, which also guarantees m->tex is not
    // null wherever it is read below.
    bool in_use = mode != OM_VU_MODE_NONE && mode != OM_VU_MODE_ZPAL;
    om_glUniform4i(loc[OM_VU_U_TEXMODE], mode, s->mmag, s->clamp_s, s->clamp_t);
    // k is taken as a signed 16-bit value: 0xFFF0 loads as -16.
    om_glUniform4i(loc[OM_VU_U_TEXLOD], s->mmin, s->maxlevel, s->l, (int16_t)s->k);
    om_glUniform1i(loc[OM_VU_U_FILTER], om_vu_filter_mode);

    int tcc;
    // A depth palette with zad 0 always loads 1. With a nonzero zad, or no depth palette, the
    // texture's flag counts, or 0 when no texture is in use.
    if (m->zclut)
        tcc = m->zclut->zad == 0 ? 1 : (in_use ? m->tex->tcc : 0);
    else
        tcc = in_use ? m->tex->tcc : 0;
    om_glUniform1i(loc[OM_VU_U_TCC], tcc);

    if (om_vu_particle(program)) {
        // The range comes from om_vu_texture_rgba; until that has run, the record holds 0 to 0.
        if (in_use && m->tex->tcc == 1)
            om_glUniform2i(loc[OM_VU_U_TEXALPHA], m->tex->alpha_min, m->tex->alpha_max);
        else
            om_glUniform2i(loc[OM_VU_U_TEXALPHA], 128, 128);
    }

    if (m->zclut) {
        om_glUniform1i(loc[OM_VU_U_ZALPHA], m->zclut->zalpha);
        // zad is stored plus one, so 1 loads as 0, and 0 loads as -1, the same value as with no
        // depth palette.
        om_glUniform1i(loc[OM_VU_U_ZAD], (int)m->zclut->zad - 1);
        om_glUniform4uiv(loc[OM_VU_U_ZCLUT], 1, m->zclut->zclut);
        om_glUniform3ui(loc[OM_VU_U_ZCLEAR], m->zclut->zclear[0], m->zclut->zclear[1], m->zclut->zclear[2]);
        om_vu_bind(OM_VU_UNIT_DEPTH, GL_TEXTURE_2D, m->zclut->depth);
        om_vu_bind(OM_VU_UNIT_ZPAL, GL_TEXTURE_2D, m->zclut->pal);
    } else {
        // Uniforms keep their value between draws, so these must be reset or the last draw's depth
        // palette would carry over.
        om_glUniform1i(loc[OM_VU_U_ZALPHA], 0);
        om_glUniform1i(loc[OM_VU_U_ZAD], -1);
    }

    // Blending: in the shader against a copy of the target when there is
    // one, else by GL when the formula factors, else not at all.
    om_mtl_blend_s b;
    int ascolour = 0;
    if (s->blend && m->dst) {
        om_glDisable(GL_BLEND);
        // Splits ALPHA into its four 2-bit selectors A, B, C and D of (A - B) * C + D. For example
        // 0x44 gives 0, 1, 0, 1.
        om_glUniform4i(loc[OM_VU_U_GSBLEND], s->alpha & 3, (s->alpha >> 2) & 3, (s->alpha >> 4) & 3,
                       (s->alpha >> 6) & 3);
        om_vu_bind(OM_VU_UNIT_DST, GL_TEXTURE_2D, m->dst->tex);
    } else if (s->blend && om_mtl_blend(s->alpha, &b)) {
        om_glEnable(GL_BLEND);
        om_glBlendEquationSeparate(om_mtl_equation_gl[b.equation], GL_FUNC_ADD);
        // Only colour is blended; the factors ONE and ZERO write the fragment's alpha over the
        // destination's.
        om_glBlendFuncSeparate(om_mtl_factor_gl[b.src], om_mtl_factor_gl[b.dst], GL_ONE, GL_ZERO);
        // Clears the selectors a previous draw with a destination copy may have left in this
        // program.
        om_glUniform4i(loc[OM_VU_U_GSBLEND], -1, -1, -1, -1);
        ascolour = b.ascolour;
    } else {
        om_glDisable(GL_BLEND);
        om_glUniform4i(loc[OM_VU_U_GSBLEND], -1, -1, -1, -1);
    }
    om_glUniform1i(loc[OM_VU_U_ASCOLOUR], ascolour);

    om_glDepthFunc(om_mtl_depth_func(s));

    if (in_use) {
        // Particles prefer the expanded texture on unit 0, which needs no palette. Without one
        // they bind like any other draw. A direct texture has palette 0, so the palette unit is
        // then simply unbound.
        if (om_vu_particle(program) && m->tex->rgba) {
            om_vu_bind(OM_VU_UNIT_TEX, GL_TEXTURE_2D, m->tex->rgba);
        } else if (m->tex->surface) {
            om_vu_bind(OM_VU_UNIT_SURF, GL_TEXTURE_2D, m->tex->tex);
        } else {
            om_vu_bind(OM_VU_UNIT_CLUT, GL_TEXTURE_2D, m->tex->pal);
            om_vu_bind(OM_VU_UNIT_TEX, GL_TEXTURE_2D, m->tex->tex);
        }
    }
    // Later code that binds a texture without choosing a unit relies on unit 0 being active.
    om_glActiveTexture(GL_TEXTURE0);

    return om_mtl_passes(s, passes);
}

enum { OM_GS_C_AS_D_CD = 4 }; // upper half of ALPHA: C source alpha, D destination colour

void om_vu_pass(int program, const om_vu_material *m, const om_mtl_pass *pass)
{
    const GLint *loc = om_vu[program].loc;
    const om_glstate_s *s = &m->state;
    // With the alpha test off, method 1 replaces whatever method the state still holds.
    int method = s->atest ? s->amethod : 1;
    om_glUniform4i(loc[OM_VU_U_ATEST], method, s->aref, pass->invert, 0);

    if (om_vu_particle(program)) {
        // An additive particle whose alpha is zero everywhere adds nothing:
        // the vertex stage skips it rather than rasterise it.
        int zero = 0;
        om_mtl_blend_s b;
        // Only C and D are compared, since with a source alpha of zero (A - B) * 0 + Cd is the
        // destination for any A and B; 0x48 and 0x44 both pass. A pass that writes depth must
        // still be rasterised.
        if (s->blend && (s->alpha >> 4) == OM_GS_C_AS_D_CD && !pass->depth && om_mtl_blend(s->alpha, &b))
            zero = pass->alpha ? !om_vu_alpha : 1;
        om_glUniform1i(loc[OM_VU_U_ZERO], zero);
    }

    GLboolean rgb = pass->colour ? GL_TRUE : GL_FALSE;
    // Alpha is written only when both the pass and the target want it. The masks stay set after
    // the last pass, and glClear obeys them, so code that clears must set its own.
    om_glColorMask(rgb, rgb, rgb, pass->alpha && om_vu_alpha ? GL_TRUE : GL_FALSE);
    om_glDepthMask(pass->depth ? GL_TRUE : GL_FALSE);
}

void om_vu_skin(int program, int first_joint, int first_weight, int weight_count)
{
    const GLint *loc = om_vu[program].loc;
    om_glUseProgram(om_vu[program].program);
    // The pool holds four texels a joint, so joint 3 starts at texel 12.
    om_glUniform1i(loc[OM_VU_U_JOINTS], first_joint * 4);
    om_glUniform2i(loc[OM_VU_U_BLEND], first_weight, weight_count);
}

// Uniforms belong to a program, so both water programs need their own copy, which lasts until the
// next call. Call it before om_vu_use, since it changes the current program.
void om_vu_waves(const float waves[32][4])
{
    om_glUseProgram(om_vu[OM_VU_WATER].program);
    om_glUniform4fv(om_vu[OM_VU_WATER].loc[OM_VU_U_WAVE], 32, waves[0]);
    om_glUseProgram(om_vu[OM_VU_WATERUV].program);
    om_glUniform4fv(om_vu[OM_VU_WATERUV].loc[OM_VU_U_WAVE], 32, waves[0]);
}

// Fills only the program given. A list loaded for PTL is not seen by PTL_GENERAL, so pass the
// number the chooser returned.
void om_vu_ptl(int program, const uint32_t rows[132][4])
{
    om_glUseProgram(om_vu[program].program);
    om_glUniform4uiv(om_vu[program].loc[OM_VU_U_PTL], 132, rows[0]);
}

// The matrices go up untransposed, so each stored row of world and vp becomes a GLSL column, and
// the three vectors of cam become its columns.
void om_vu_gem(int program, const om_gem_view *v)
{
    const GLint *loc = om_vu[program].loc;
    om_glUseProgram(om_vu[program].program);
    om_glUniformMatrix4fv(loc[OM_VU_U_WORLD], 1, GL_FALSE, v->world);
    om_glUniformMatrix4fv(loc[OM_VU_U_VP], 1, GL_FALSE, v->vp);
    om_glUniform3fv(loc[OM_VU_U_EYE], 1, v->eye);
    om_glUniformMatrix3fv(loc[OM_VU_U_CAM], 1, GL_FALSE, v->cam);
    om_glUniform3fv(loc[OM_VU_U_TINT], 1, v->tint);
    om_glUniform3i(loc[OM_VU_U_GEM], v->gem[0], v->gem[1], v->gem[2]);
    om_glUniform4f(loc[OM_VU_U_VIEWPORT], v->viewport[0], v->viewport[1], v->viewport[2], v->viewport[3]);
}

// Takes effect at the next om_vu_pass; masks already loaded stay as they are.
void om_vu_alpha_writes(bool on)
{
    om_vu_alpha = on ? 1 : 0;
}

void om_vu_filter(int mode)
{
    // Anything outside 0 to 2 falls back to 0, so 3 selects mode 0.
    om_vu_filter_mode = (uint8_t)(mode >= 0 && mode <= 2 ? mode : 0);
}

// ---------------------------------------------------------------- textures

static void om_vu_tex_params(int levels)
{
    // Integer textures are read with texel fetches only; the filters must
    // still be NEAREST for the texture to be complete.
    om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL expects mipmaps down to 1x1 unless told where they stop. Without this limit a texture
    // with a shorter chain would be incomplete.
    om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
}

static bool om_vu_indexed(const om_tex *tex)
{
    return tex->pal_size != 0;
}

void om_vu_texture(om_gltex *out, const om_tex *tex)
{
    // Rows are tightly packed. With GL's default alignment of 4, a one-byte-per-texel row 2 texels
    // wide would be read as 4 bytes and the image would skew.
    om_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    om_glActiveTexture(GL_TEXTURE0);
    bool indexed = om_vu_indexed(tex);
    uint32_t levels = tex->level_count < (uint32_t)OM_TEX_LEVELS ? tex->level_count : (uint32_t)OM_TEX_LEVELS;
    GLuint name = 0, pal = 0;
    if (levels > 0) {
        om_glGenTextures(1, &name);
        om_glBindTexture(GL_TEXTURE_2D, name);
        om_vu_tex_params((int)levels);
        for (uint32_t i = 0; i < levels; i++) {
            const om_tex_level *l = &tex->levels[i];
            om_glTexImage2D(GL_TEXTURE_2D, (GLint)i, indexed ? GL_R8UI : GL_RGBA8UI, (GLsizei)l->width,
                            (GLsizei)l->height, 0, indexed ? GL_RED_INTEGER : GL_RGBA_INTEGER, GL_UNSIGNED_BYTE,
                            l->pixels);
        }
    }
    if (indexed) {
        om_glGenTextures(1, &pal);
        om_glBindTexture(GL_TEXTURE_2D, pal);
        om_vu_tex_params(1);
        // Uploads 256 entries whatever pal_size says, so the palette array must always be that
        // long.
        om_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8UI, 256, 1, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, tex->palette);
    }
    // Overwrites the record without deleting anything, so textures it already holds must be freed
    // with om_vu_texture_free first. The expanded texture and its alpha range start out empty.
    memset(out, 0, sizeof *out);
    out->tex = name;
    out->pal = pal;
    out->tcc = tex->alpha ? 1 : 0;
}

static bool om_vu_pow2(uint32_t n)
{
    // A power of two shares no bit with the number below it: 64 & 63 is 0, but 96 & 95 is 64. Zero
    // would pass that test, so it is excluded.
    return n != 0 && (n & (n - 1)) == 0;
}

bool om_vu_texture_rgba(om_gltex *gl, const om_tex *tex)
{
    uint32_t levels = tex->level_count < (uint32_t)OM_TEX_LEVELS ? tex->level_count : (uint32_t)OM_TEX_LEVELS;
    // Nothing to do counts as success, so a texture without levels returns true with rgba still 0.
    if (gl->rgba || levels == 0)
        return true;
    bool indexed = om_vu_indexed(tex);
    // Checked before any GL object or memory is taken, so a failure has nothing to undo.
    for (uint32_t i = 0; i < levels; i++)
        if (!tex->levels[i].pixels)
            return SDL_SetError("vu: texture level %u has no pixels", i);

    // A direct texture is already RGBA and serves as its own expanded copy; only the alpha scan
    // below is still needed.
    GLuint name = gl->tex;
    uint8_t *buffer = nullptr;
    if (indexed) {
        // One buffer serves all levels, so it is sized for the largest: 64x32 texels need 8192
        // bytes.
        size_t most = 0;
        for (uint32_t i = 0; i < levels; i++) {
            size_t n = (size_t)tex->levels[i].width * tex->levels[i].height * 4;
            most = n > most ? n : most;
        }
        buffer = (uint8_t *)SDL_malloc(most ? most : 1);
        if (!buffer)
            return SDL_SetError("vu: out of memory for a %u-level RGBA texture", levels);
        // Unit 2, so that the index and palette bindings of units 0 and 1 stay.
        om_glActiveTexture(GL_TEXTURE0 + (GLenum)OM_VU_UNIT_SURF);
        om_glGenTextures(1, &name);
        om_glBindTexture(GL_TEXTURE_2D, name);
        om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)levels - 1);
        om_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    // The bounds start crossed so that the first texel sets both. Alphas 16 and 128 give 16 to
    // 128; with no texels lo stays above hi and the minimum is stored as 0.
    uint8_t lo = 255, hi = 0, pow2 = 1;
    for (uint32_t i = 0; i < levels; i++) {
        const om_tex_level *l = &tex->levels[i];
        size_t texels = (size_t)l->width * l->height;
        const uint8_t *rgba = l->pixels;
        if (indexed) {
            // Indices are single bytes, so they cannot reach past the 256 palette entries.
            for (size_t t = 0; t < texels; t++)
                memcpy(buffer + 4 * t, tex->palette[l->pixels[t]], 4);
            om_glTexImage2D(GL_TEXTURE_2D, (GLint)i, GL_RGBA8UI, (GLsizei)l->width, (GLsizei)l->height, 0,
                            GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, buffer);
            rgba = buffer;
        }
        for (size_t t = 0; t < texels; t++) {
            uint8_t a = rgba[4 * t + 3];
            lo = a < lo ? a : lo;
            hi = a > hi ? a : hi;
        }
        // One level with another size is enough to clear the flag for the whole texture.
        if (!om_vu_pow2(l->width) || !om_vu_pow2(l->height))
            pow2 = 0;
    }
    // Still null for a direct texture, which SDL_free accepts.
    SDL_free(buffer);
    om_glActiveTexture(GL_TEXTURE0);
    gl->rgba = name;
    gl->alpha_min = lo <= hi ? lo : 0;
    gl->alpha_max = hi;
    gl->pow2 = pow2;
    return true;
}

void om_vu_texture_free(om_gltex *gl)
{
    GLuint names[3];
    int n = 0;
    if (gl->tex)
        names[n++] = gl->tex;
    if (gl->pal)
        names[n++] = gl->pal;
    // For a direct texture both fields hold the same name, which must go into the list once.
    if (gl->rgba && gl->rgba != gl->tex)
        names[n++] = gl->rgba;
    if (n)
        om_glDeleteTextures(n, names);
    // Zeroed names make a second call do nothing.
    memset(gl, 0, sizeof *gl);
}

// ---------------------------------------------------------------- vertex layouts

static void om_vu_float(GLuint index, GLint size, GLenum type, GLsizei stride, size_t offset)
{
    om_glEnableVertexAttribArray(index);
    // Not normalised: a short of 4096 reaches the shader as 4096.0 and a byte of 255 as 255.0, so
    // any scaling is the shader's work.
    om_glVertexAttribPointer(index, size, type, GL_FALSE, stride, (const void *)offset);
}

static void om_vu_int(GLuint index, GLint size, GLenum type, GLsizei stride, size_t offset)
{
    om_glEnableVertexAttribArray(index);
    om_glVertexAttribIPointer(index, size, type, stride, (const void *)offset);
}

void om_vu_attribs(void)
{
    om_vu_float(0, 4, GL_FLOAT, OM_VU_MESH_STRIDE, 0);
    om_vu_float(1, 4, GL_SHORT, OM_VU_MESH_STRIDE, 16);
    // The last attribute ends at 24 + 4 = 28, the stride. An offset changed here must change with
    // the stride and the code that writes the vertices.
    om_vu_float(2, 4, GL_UNSIGNED_BYTE, OM_VU_MESH_STRIDE, 24);
}

void om_vu_skin_attribs(void)
{
    om_vu_float(0, 3, GL_FLOAT, OM_VU_SKIN_STRIDE, 0);
    om_vu_float(1, 3, GL_FLOAT, OM_VU_SKIN_STRIDE, 12);
    om_vu_float(2, 2, GL_FLOAT, OM_VU_SKIN_STRIDE, 24);
    om_vu_int(3, 4, GL_UNSIGNED_SHORT, OM_VU_SKIN_STRIDE, 32);
    om_vu_int(4, 4, GL_UNSIGNED_SHORT, OM_VU_SKIN_STRIDE, 40);
    om_vu_int(5, 4, GL_UNSIGNED_BYTE, OM_VU_SKIN_STRIDE, 48);
    om_vu_int(6, 4, GL_UNSIGNED_BYTE, OM_VU_SKIN_STRIDE, 52);
    om_vu_int(7, 2, GL_UNSIGNED_BYTE, OM_VU_SKIN_STRIDE, 56);
    // The two bytes at 56 end at 58, so bytes 58 and 59 are unused and the 32-bit value stays
    // aligned at 60.
    om_vu_int(8, 1, GL_UNSIGNED_INT, OM_VU_SKIN_STRIDE, 60);
}

void om_vu_sprite_attribs(void)
{
    om_vu_float(0, 4, GL_FLOAT, OM_VU_SPRITE_STRIDE, 0);
    om_vu_float(1, 4, GL_FLOAT, OM_VU_SPRITE_STRIDE, 16);
    om_vu_float(2, 4, GL_UNSIGNED_BYTE, OM_VU_SPRITE_STRIDE, 32);
}

void om_vu_ptl_attribs(size_t offset)
{
    // The offset is where the list starts in the bound buffer, so lists can share one buffer.
    om_vu_float(0, 4, GL_FLOAT, OM_VU_PTL_STRIDE, offset);
    om_vu_float(1, 4, GL_FLOAT, OM_VU_PTL_STRIDE, offset + 16);
    // A divisor of 1 advances both attributes once per instance instead of once per vertex. It is
    // stored in the vertex array, so a mesh layout set on the same array would inherit it.
    om_glVertexAttribDivisor(0, 1);
    om_glVertexAttribDivisor(1, 1);
}
