/*
 * Makes the offscreen GL context for the tests and a framebuffer they can draw into in place of
 * the window. GlContext::open has to succeed before a GlTarget is opened, since the target makes
 * its GL objects in that context. GlTarget::open also resets the shared backend state and the
 * write masks, so what an earlier test left there does not carry over.
 */
#include "gl_fixture.h"

#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_shader.h"
#include "tests/support/om_test_pin.h"

#include <stdlib.h>

namespace omtest {

namespace {

void quiet_box(const char *, const char *) {}

} // namespace

bool GlContext::open(int width, int height)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Both this and the driver variable must be set before the init: SDL picks its driver there,
    // and a failure should reach why without a message box.
    om_platform_box = quiet_box;
    if (!om_platform_init(&window, "Varlodex: Olmrake", width, height)) {
        why = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    om_test_pin_loaded_libraries();
    return true;
}

void GlContext::close()
{
    if (window.context)
        om_platform_shutdown(&window);
}

bool gl_required()
{
    // CI counts as unset when it is empty, starts with 0 or spells false in either case.
    const char *ci = getenv("CI");
    return ci && ci[0] && ci[0] != '0' && SDL_strcasecmp(ci, "false") != 0;
}

bool GlTarget::open(int width, int height)
{
    om_glGenFramebuffers(1, &fbo);
    om_glGenTextures(1, &colour);
    om_glGenTextures(1, &depth);
    om_glBindTexture(GL_TEXTURE_2D, colour);
    om_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    om_glBindTexture(GL_TEXTURE_2D, depth);
    om_glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                    nullptr);
    om_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    om_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    om_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    if (om_glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    om_glViewport(0, 0, width, height);
    // No target surface: the draws go to this framebuffer.
    om_be.target = nullptr;
    om_be.dst_alpha = 1;
    om_be.target_w = width;
    om_be.target_h = height;
    om_vu_alpha_writes(true);
    om_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    om_glDepthMask(GL_TRUE);
    om_glStencilMask(0xFF);
    return true;
}

void GlTarget::clear(int stencil)
{
    om_glClearColor(0, 0, 0, 0);
    om_glClearDepth(1.0);
    om_glClearStencil(stencil);
    om_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GlTarget::close()
{
    // Unbinds before deleting, then zeroes the names. GL ignores name 0 in deletes, so a second
    // close does nothing more.
    om_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    om_glDeleteFramebuffers(1, &fbo);
    om_glDeleteTextures(1, &colour);
    om_glDeleteTextures(1, &depth);
    fbo = colour = depth = 0;
}

} // namespace omtest
