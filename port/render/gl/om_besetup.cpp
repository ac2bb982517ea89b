// Backend set-up, shutdown, video options and screenshots.
#include "port/render/gl/om_besetup.h"
#include "port/render/gl/om_backend.h"

#include <string.h>

#include "port/host/om_log.h"
#include "port/host/om_settings.h"
#include "port/render/front/om_ps2tx.h"
#include "port/render/gl/om_shader.h"
#include "port/render/gl/om_surface.h"
#include "port/host/om_services.h"

static bool om_be_present_build(void)
{
    GLuint prog = om_be_present_program();
    if (!prog)
        return false;
    om_be.present_prog = prog;
    om_be.u_rect = om_glGetUniformLocation(prog, "u_rect");
    om_be.u_level = om_glGetUniformLocation(prog, "u_level");
    // A core GL context refuses to draw without a bound vertex array, even when there are no
    // vertex attributes to read.
    om_glGenVertexArrays(1, &om_be.present_vao);
    return true;
}

bool om_backend_init(void)
{
    om_be.options.scale = 1;
    GLint v = 0;
    om_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    om_be.max_tex = v;
    // Cleared again so that a failed query leaves 0 samples and not the texture size from the
    // query before.
    v = 0;
    om_glGetIntegerv(GL_MAX_SAMPLES, &v);
    om_be.max_samples = v;
    if (!om_vu_init())
        return false;
    // A failure here takes the shader set down again, so the caller has no half-built backend to
    // clean up. The surface maker is installed last, once both builds have succeeded.
    if (!om_be_present_build()) {
        om_vu_shutdown();
        return false;
    }
    om_ps2tx_surf_maker = om_be_surf_maker;
    return true;
}

void om_backend_shutdown(void)
{
    // The hook goes first, so no texture slot can ask for a new surface while the surfaces are
    // being freed.
    om_ps2tx_surf_maker = nullptr;
    // A mode that fails before its window has a context still shuts the
    // backend down: without GL functions there is nothing of it to delete.
    if (om_glDeleteProgram) {
        om_be_surfaces_free();
        om_be_frame_release();
        if (om_be.present_prog) {
            // GL puts off deleting a program that is in use, so it is unbound first.
            om_glUseProgram(0);
            om_glDeleteProgram(om_be.present_prog);
        }
        if (om_be.present_vao)
            om_glDeleteVertexArrays(1, &om_be.present_vao);
        om_vu_shutdown();
    }
    SDL_free(om_be.jobs);
    SDL_free(om_be.rect_mem);
    // The options go too: the scale is 0 until om_backend_init sets it to 1 again.
    memset(&om_be, 0, sizeof om_be);
}

void om_backend_set_options(const om_be_options_s *options)
{
    if (!options)
        return;
    om_be.options = *options;
    om_vu_filter(options->filter);
}

om_be_options_s om_be_options_from(const om_settings_s *s)
{
    om_be_options_s o;
    memset(&o, 0, sizeof o);
    o.scale = s->scale;
    o.msaa = s->msaa;
    o.filter = s->filter;
    o.gems = s->gems ? 1 : 0;
    return o;
}

int om_backend_scale(void)
{
    // The scale in use, which is kept apart from the requested one in om_be.options.
    return om_be.scale;
}

int om_backend_msaa(void)
{
    return om_be.samples;
}

static void om_be_screenshot_action(void *context)
{
    (void)context;
    om_be_screenshot();
}

void om_backend_debug_menu(void)
{
    // The menu is given the address of the switch, so the overlay and the frame share one
    // variable; it lives in the static backend state and does not go away.
    om_overlay_services.toggle("Debug", "Wireframe", &om_be.wireframe);
    om_overlay_services.action("Debug", "Screenshot", SDL_SCANCODE_F12, om_be_screenshot_action, nullptr);
}

void om_be_screenshot(void)
{
    // The path is ours to free. A null one skips the save and logs SDL's error, and SDL_free
    // accepts null.
    char *path = om_overlay_services.file("screenshots", "png");
    if (path && om_backend_save(path))
        SDL_LogInfo(OM_LOG_GFX, "screenshot: %s", path);
    else
        SDL_LogWarn(OM_LOG_GFX, "screenshot: %s", SDL_GetError());
    SDL_free(path);
}

bool om_backend_save(const char *path)
{
    om_be_surf_s *s = om_be_screen();
    if (!s || !s->fbo)
        return SDL_SetError("nothing drawn yet");
    // The image never reaches past the surface: a game size larger than the
    // surface would read rows that are not there.
    int32_t sc = s->scale;
    int32_t w = om_be_game_width(), h = om_be_game_height();
    if (w > s->width)
        w = s->width;
    if (h > s->height)
        h = s->height;
    w *= sc;
    h *= sc;
    SDL_Surface *image = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_XBGR8888);
    if (!image)
        return false;
    om_be_resolve(s);
    om_glBindFramebuffer(GL_READ_FRAMEBUFFER, s->fbo);
    om_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL's rows start at the bottom, so they are read one at a time in reverse: with height 448
    // and scale 2, image row 0 comes from GL row 895. Reading by row also respects the image's
    // pitch, which can be wider than the pixels.
    for (int32_t j = 0; j < h; j++)
        om_glReadPixels(0, s->height * sc - 1 - j, w, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        (Uint8 *)image->pixels + (size_t)j * (size_t)image->pitch);
    om_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    bool ok = SDL_SavePNG(image, path);
    SDL_DestroySurface(image);
    return ok;
}
