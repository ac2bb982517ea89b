// Render surfaces and the target and volumes commands.
#include "port/render/gl/om_surface.h"
#include "port/render/gl/om_backend.h"

#include <string.h>

#include "port/render/gl/om_shader.h"

// Keeps a table of render surfaces, each a framebuffer with colour and depth textures and, when
// multisampling is on, a second framebuffer of renderbuffers. A target command finds or adds the
// entry by id, gives it storage at the current scale, chooses plain or multisampled drawing and
// whose depth to use, and records it as the current target. Multisampled drawing reaches the
// textures only through a resolve, so that has to come before they are read. The copy and volume
// functions work from the current target, and all of them share om_be and need a current GL
// context.
static int32_t om_be_scale_now(void)
{
    return om_be.scale < 1 ? 1 : om_be.scale;
}

om_ps2tx_surf_s om_be_surf_desc(uint64_t value, uint32_t word)
{
    om_ps2tx_surf_s d;
    memset(&d, 0, sizeof d);
    static_assert(sizeof d >= 8, "the surface value is the descriptor's first 8 bytes");
    // The packed value is laid over the descriptor byte for byte, so it relies on the struct's
    // layout and the machine's byte order. Fields past the eighth byte stay zero apart from alpha,
    // which takes the low byte of the second word.
    memcpy(&d, &value, 8);
    d.alpha = (uint8_t)word;
    return d;
}

om_be_surf_s *om_be_surf_find(int32_t id)
{
    for (uint32_t i = 0; i < om_be.nsurfs && i < OM_BE_SURFACES; i++)
        if (om_be.surfs[i].id == id)
            return &om_be.surfs[i];
    return nullptr;
}

// An entry that om_be_surf_get has just added has no framebuffer until om_be_surf_make runs; it is
// passed over here because there is nothing to sample yet.
om_be_surf_s *om_be_surf_sampled(int32_t id)
{
    for (uint32_t i = 0; i < om_be.nsurfs && i < OM_BE_SURFACES; i++)
        if (om_be.surfs[i].id == id && om_be.surfs[i].fbo)
            return &om_be.surfs[i];
    return nullptr;
}

// A full table still returns ids it already holds; only a new id gets null.
om_be_surf_s *om_be_surf_get(int32_t id)
{
    om_be_surf_s *s = om_be_surf_find(id);
    if (s || om_be.nsurfs >= OM_BE_SURFACES)
        return s;
    s = &om_be.surfs[om_be.nsurfs++];
    // Zeroed fields make om_be_surf_make see both a missing framebuffer and a changed size, so it
    // builds everything.
    memset(s, 0, sizeof *s);
    s->id = id;
    return s;
}

om_be_surf_s *om_be_screen(void)
{
    return om_be_surf_find(OM_PS2TX_SCREEN);
}

// The fallback size holds until the first target command for the screen records a real one.
int32_t om_be_game_width(void)
{
    return om_be.game_w ? om_be.game_w : OM_BE_GAME_W;
}

int32_t om_be_game_height(void)
{
    return om_be.game_h ? om_be.game_h : OM_BE_GAME_H;
}

GLuint om_be_surf_fbo(const om_be_surf_s *s)
{
    return s->ms_drawing ? s->ms_fbo : s->fbo;
}

void om_be_bind_target(void)
{
    om_glBindFramebuffer(GL_FRAMEBUFFER, om_be.target ? om_be_surf_fbo(om_be.target) : 0);
}

void om_be_resolve(om_be_surf_s *s)
{
    if (!s || !s->unresolved)
        return;
    int32_t w = s->width * s->scale, h = s->height * s->scale;
    om_glBindFramebuffer(GL_READ_FRAMEBUFFER, s->ms_fbo);
    om_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s->fbo);
    // GL requires equal rectangles when it resolves multisampled buffers, and nearest filtering
    // whenever depth or stencil is included.
    om_glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                         GL_NEAREST);
    s->unresolved = 0;
    // The blit replaced both framebuffer bindings, so the current target is bound again for the
    // drawing that follows.
    om_be_bind_target();
}

static void om_be_clear_all(void)
{
    // glClear obeys the write masks, so a mask left closed by earlier drawing would leave old
    // contents behind. The masks stay open afterwards.
    om_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    om_glDepthMask(GL_TRUE);
    om_glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    om_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

static void om_be_tex_storage(GLuint tex, GLint internal, GLenum format, GLenum type, int32_t w, int32_t h)
{
    om_glBindTexture(GL_TEXTURE_2D, tex);
    om_glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, nullptr);
    // There is only one level, and GL's default minification filter expects mipmaps, which would
    // leave the texture incomplete.
    om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void om_be_surf_make(om_be_surf_s *s, int32_t id, int32_t width, int32_t height)
{
    int32_t sc = om_be_scale_now();
    bool changed = s->width != width || s->height != height || s->scale != sc;
    // The resolve must use the old width, height and scale, so it comes before any of them change.
    if (changed && s->unresolved)
        om_be_resolve(s);
    // A scale change alone keeps the picture: new objects at the new size,
    // the old colour scaled into them, then the old ones go.
    om_be_surf_s old = *s;
    // New objects are made the first time and when only the scale differs. A change of width or
    // height reuses the objects, and new storage drops the picture. Going from scale 1 to 2 at
    // 640x448 makes 1280x896 textures and stretches the old colour into them.
    bool fresh = !s->fbo || (s->scale != sc && s->width == width && s->height == height);
    if (fresh) {
        om_glGenFramebuffers(1, &s->fbo);
        GLuint tex[2] = {0, 0};
        om_glGenTextures(2, tex);
        s->colour = tex[0];
        s->depth = tex[1];
    }
    if (changed) {
        // Binding on the surface unit leaves the texture bound on unit 0 alone.
        om_glActiveTexture(GL_TEXTURE0 + OM_VU_UNIT_SURF);
        om_be_tex_storage(s->colour, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, sc * width, sc * height);
        om_be_tex_storage(s->depth, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, sc * width,
                          sc * height);
        om_glActiveTexture(GL_TEXTURE0);
        om_glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
        om_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->colour, 0);
        om_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, s->depth, 0);
        s->width = width;
        s->height = height;
        s->scale = sc;
        s->unresolved = 0;
        s->shared = 0;
        om_be_clear_all();
    }
    if (fresh && old.fbo) {
        om_glBindFramebuffer(GL_READ_FRAMEBUFFER, old.fbo);
        om_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s->fbo);
        // Linear filtering is allowed for colour only. Depth is not carried over and keeps the
        // value it was just cleared to.
        om_glBlitFramebuffer(0, 0, old.width * old.scale, old.height * old.scale, 0, 0, sc * width, sc * height,
                             GL_COLOR_BUFFER_BIT, GL_LINEAR);
        om_glDeleteFramebuffers(1, &old.fbo);
        GLuint tex[2] = {old.colour, old.depth};
        om_glDeleteTextures(2, tex);
    }
    // The surface's own framebuffer is left bound, so a caller that wants the current target back
    // must bind it again.
    om_glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    s->id = id;
}

void om_be_ms(om_be_surf_s *s, const om_be_surf_s *depth_source)
{
    int32_t n = om_be.samples;
    if (!s->ms_fbo) {
        om_glGenFramebuffers(1, &s->ms_fbo);
        GLuint rb[2] = {0, 0};
        om_glGenRenderbuffers(2, rb);
        s->ms_colour = rb[0];
        s->ms_depth = rb[1];
    }
    om_glBindFramebuffer(GL_FRAMEBUFFER, s->ms_fbo);
    int32_t w = s->width * s->scale, h = s->height * s->scale;
    if (s->ms_width != w || s->ms_height != h || s->ms_samples != n) {
        om_glBindRenderbuffer(GL_RENDERBUFFER, s->ms_colour);
        om_glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_RGBA8, w, h);
        om_glBindRenderbuffer(GL_RENDERBUFFER, s->ms_depth);
        om_glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_DEPTH24_STENCIL8, w, h);
        om_glBindRenderbuffer(GL_RENDERBUFFER, 0);
        om_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->ms_colour);
        // An earlier call may have left another surface's depth attached; without this the clear
        // below would wipe that one.
        om_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s->ms_depth);
        s->ms_width = w;
        s->ms_height = h;
        s->ms_samples = n;
        s->unresolved = 0;
        // om_be_clear_all does not open the stencil mask, so it is opened here for the stencil
        // part of the clear.
        om_glStencilMask(0xFF);
        om_be_clear_all();
    }
    // Set on each call, since the depth to draw against can change from one target command to the
    // next while the storage stays the same. A borrowed buffer needs the same sample count as the
    // colour, or the framebuffer is incomplete.
    om_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                 depth_source ? depth_source->ms_depth : s->ms_depth);
}

void om_be_ms_free(om_be_surf_s *s)
{
    if (s->ms_fbo)
        om_glDeleteFramebuffers(1, &s->ms_fbo);
    GLuint rb[2] = {s->ms_colour, s->ms_depth};
    if (rb[0] || rb[1])
        om_glDeleteRenderbuffers(2, rb);
    s->ms_fbo = s->ms_colour = s->ms_depth = 0;
    s->ms_width = s->ms_height = s->ms_samples = 0;
    s->ms_drawing = 0;
    // Samples not yet resolved are lost here, which is why om_be_target resolves before it frees.
    s->unresolved = 0;
}

static om_be_surf_s *om_be_copy(om_be_surf_s *copy, GLbitfield what)
{
    om_be_surf_s *t = om_be.target;
    if (!t || t == copy)
        return nullptr;
    om_be_surf_make(copy, 0, t->width, t->height);
    // Reading from the framebuffer in use picks up the newest drawing. If that is multisampled,
    // the blit resolves straight into the copy and leaves the target's own textures and its
    // unresolved mark as they were.
    om_glBindFramebuffer(GL_READ_FRAMEBUFFER, om_be_surf_fbo(t));
    om_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy->fbo);
    om_glBlitFramebuffer(0, 0, t->width * t->scale, t->height * t->scale, 0, 0, copy->width * copy->scale,
                         copy->height * copy->scale, what, GL_NEAREST);
    om_glBindFramebuffer(GL_FRAMEBUFFER, om_be_surf_fbo(t));
    return copy;
}

om_be_surf_s *om_be_copy_colour(void)
{
    om_be_surf_s *c = om_be_copy(&om_be.colour_copy, GL_COLOR_BUFFER_BIT);
    if (c) {
        om_be.backdrop_surf = om_be.target;
        om_be.backdrop_frame = om_be.frames;
    }
    return c;
}

om_be_surf_s *om_be_copy_depth(void)
{
    return om_be_copy(&om_be.depth_copy, GL_DEPTH_BUFFER_BIT);
}

void om_be_copy_forget(void)
{
    // Only the record of what the copy shows is dropped; its textures stay for the next copy.
    om_be.backdrop_surf = nullptr;
    om_be.backdrop_frame = 0;
}

void om_be_target(const om_cmd_s *cmd)
{
    const om_cmd_target_s *c = &cmd->target;
    om_ps2tx_surf_s d = om_be_surf_desc(c->surface, c->surface_word);
    int32_t w = d.width, h = d.height;
    // Targets with id 0 share one table entry and take their size from the command, so a change of
    // size between two of them rebuilds and clears it.
    if (d.id == 0) {
        w = (int32_t)(c->width & 0xFFFF);
        h = (int32_t)(c->height & 0xFFFF);
    }
    om_be_surf_s *f = om_be_surf_get(d.id);
    if (!f)
        return; // a full table: drawing goes on into the previous target
    om_be_surf_s *screen = om_be_screen();
    om_be_surf_make(f, d.id, w, h);
    int32_t sc = f->scale;
    // Borrowing the screen's depth needs equal size and scale, so that each pixel meets the depth
    // of the same pixel on the screen.
    bool share = c->default_depth == 1 && screen && screen != f && screen->width == f->width &&
                 screen->height == f->height && screen->scale == f->scale;
    // The screen is multisampled from two samples up. Another surface follows only if it borrows
    // the depth of a screen that is itself drawing multisampled, because colour and depth must
    // have the same sample count.
    bool ms = f == screen ? om_be.samples >= 2
                          : share && screen->ms_drawing && d.id != OM_PS2TX_BACK;
    if (ms) {
        if (f->shared) {
            // Its resolves must land in its own depth, not the screen's.
            om_glBindFramebuffer(GL_FRAMEBUFFER, f->fbo);
            om_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, f->depth, 0);
        }
        om_be_ms(f, share ? screen : nullptr);
        f->ms_drawing = 1;
        f->shared = 0;
    } else {
        om_be_resolve(f);
        if (om_be.samples == 0)
            om_be_ms_free(f);
        // The screen's depth texture is about to be attached here, so its newest samples must be
        // in it first.
        if (share)
            om_be_resolve(screen);
        f->ms_drawing = 0;
        om_glBindFramebuffer(GL_FRAMEBUFFER, f->fbo);
        om_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                                  share ? screen->depth : f->depth, 0);
        f->shared = share;
    }
    om_glBindFramebuffer(GL_FRAMEBUFFER, om_be_surf_fbo(f));
    // Marked before anything is drawn, so that a later read resolves without each draw having to
    // set it.
    if (f->ms_drawing)
        f->unresolved = 1;
    int32_t dw = (int32_t)c->width, dh = (int32_t)c->height;
    // GL counts rows from the bottom, so a smaller target is moved up to the surface's top edge:
    // height 448, target height 224 and scale 2 give a y of 448.
    om_glViewport(0, (f->height - dh) * sc, dw * sc, dh * sc);
    om_be.target = f;
    om_be.target_w = dw;
    om_be.target_h = dh;
    if (f == screen || d.id == OM_PS2TX_SCREEN) {
        om_be.game_w = dw;
        om_be.game_h = dh;
    }
    bool alpha = d.id == 0 || d.alpha;
    om_be.dst_alpha = alpha;
    om_vu_alpha_writes(alpha);
}

void om_be_volumes(const om_cmd_s *cmd)
{
    om_be_surf_s *screen = om_be_screen(), *t = om_be.target;
    // A target drawing on the screen's own depth texture has that depth
    // already; blitting a texture onto itself is undefined in GL.
    if (screen && t && screen != t && !t->ms_drawing && !t->shared) {
        om_be_resolve(screen);
        int32_t ss = screen->scale, ts = t->scale;
        int32_t w = (int32_t)cmd->m.payload.width;
        om_glBindFramebuffer(GL_READ_FRAMEBUFFER, screen->fbo);
        om_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t->fbo);
        // Both rectangles hang from the top edge. With a screen height of 448, a game height of
        // 224 and scale 1, rows 224 to 448 are read.
        om_glBlitFramebuffer(0, (screen->height - om_be_game_height()) * ss, om_be_game_width() * ss,
                             screen->height * ss, 0, (t->height - om_be.target_h) * ts, w * ts,
                             t->height * ts, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        om_glBindFramebuffer(GL_FRAMEBUFFER, om_be_surf_fbo(t));
    }
    // The stencil is reset whether or not depth was copied. The clear value stays set in GL, so
    // later stencil clears use it too until it is changed.
    om_glStencilMask(0xFF);
    om_glClearStencil(0x7F);
    om_glClear(GL_STENCIL_BUFFER_BIT);
}

void om_be_surf_free(om_be_surf_s *s)
{
    om_be_ms_free(s);
    if (s->fbo)
        om_glDeleteFramebuffers(1, &s->fbo);
    GLuint tex[2] = {s->colour, s->depth};
    if (tex[0] || tex[1])
        om_glDeleteTextures(2, tex);
    // Zeroing the entry lets the next om_be_surf_make start from nothing and makes a second free
    // harmless.
    memset(s, 0, sizeof *s);
}

void om_be_surfaces_free(void)
{
    // Walks the whole table, not just the used part; empty entries hold zero names, so nothing is
    // deleted for them.
    for (int i = 0; i < OM_BE_SURFACES; i++)
        om_be_surf_free(&om_be.surfs[i]);
    om_be_surf_free(&om_be.colour_copy);
    om_be_surf_free(&om_be.depth_copy);
    om_be.nsurfs = 0;
    // The target points into the table just cleared. Null makes om_be_bind_target fall back to the
    // default framebuffer.
    om_be.target = nullptr;
    om_be_copy_forget();
}

bool om_be_surf_maker(const om_ps2tx_surf_s *desc)
{
    // Id 0 is refused because its size comes from a target command, not from a descriptor.
    if (!desc || desc->id == 0)
        return false;
    om_be_surf_s *s = om_be_surf_get(desc->id);
    if (!s)
        return false;
    om_be_surf_make(s, desc->id, desc->width, desc->height);
    om_be_bind_target();
    return true;
}
