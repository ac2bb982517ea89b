// The offscreen GL 3.3 core context (SDL's offscreen driver, Mesa's
// llvmpipe) that every GL test of the renderer draws on. A test suite opens
// it once; a case that needs it starts with OM_GL_REQUIRE(), which skips the
// case when no context can be made, or fails it when the environment
// variable CI is set (CI=true in CI), where a missing context is a broken
// machine and not a reason to pass.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "port/render/gl/om_platform.h"

namespace omtest {

struct GlContext {
    om_window_s window{};
    std::string why;
    // Opens the window and its context; false with the reason in why.
    bool open(int width = 64, int height = 64);
    void close();
    bool ready() const { return window.context != nullptr; }
};

// True when a missing context must fail the test (CI is set).
bool gl_required();

// A small RGBA8 target with a depth-stencil attachment that a test draws
// into instead of the window: bound, the viewport over it, the backend
// pointed at it (no target surface, alpha written) and every mask open.
struct GlTarget {
    GLuint fbo = 0, colour = 0, depth = 0;
    // False when the framebuffer is not complete.
    bool open(int width, int height);
    // Colour and alpha 0, depth 1, stencil to the given value.
    void clear(int stencil = 0);
    void close();
};

} // namespace omtest

#define OM_GL_REQUIRE(gl)                                                                                    \
    do {                                                                                                     \
        if (!(gl).ready()) {                                                                                 \
            if (omtest::gl_required())                                                                       \
                FAIL() << "CI is set and there is " << (gl).why;                                             \
            GTEST_SKIP() << (gl).why;                                                                        \
        }                                                                                                    \
    } while (0)
