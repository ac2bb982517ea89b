// A screen-sized wall for the GL tests of the effect drawing: the front end
// must already be set up for a w x h console screen (front_fixture.h) with a
// camera set. wall_draw builds the frame, screen_draw publishes and draws it
// through the whole backend frame, screen_at reads a pixel of the screen.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "ka3d/kacamera.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "kamath/kamtx.h"
#include "port/render/gl/om_backend.h"
#include "port/render/front/om_draw.h"
#include "port/render/gl/om_surface.h"

namespace omtest {

struct ScreenPx {
    int r, g, b;
};

// The screen depth the camera gives a point at view depth view_z.
inline float wall_depth(float view_z)
{
    const kamtx_s *s = KaCameraGetScalingMtx(), *p = KaCameraGetProjectionMtx();
    return s->m[10] * p->m[10] + s->m[14] + s->m[10] * p->m[14] / view_z;
}

// The screen, cleared to black, and a wall over all of it whose view depth
// runs from zl at the left edge to zr at the right, in colour.
inline void wall_draw(int w, int h, float zl, float zr, uint32_t colour)
{
    KaRndrBeginSceneEx(-1, KARNDR_ZBUF_DEFAULT, 0);
    KaRndrClear(0, 0, 1.0f);
    om_vert_s *out;
    om_rndr_verts(rndrstream_3d_u, OM_VERTS_SCREEN, 6, &out);
    // Pixel centres lie half a pixel (8 units) into the pixel.
    const float x0 = 32768 - w * 8 - 8, x1 = 32768 + w * 8 - 8, y0 = 32768 - h * 8 - 8, y1 = 32768 + h * 8 - 8;
    om_vert_s c[4];
    const float xs[2] = {x0, x1}, ys[2] = {y0, y1}, zs[2] = {wall_depth(zl), wall_depth(zr)};
    for (int k = 0; k < 4; k++) {
        memset(&c[k], 0, sizeof c[k]);
        c[k].x = xs[k & 1];
        c[k].y = ys[k >> 1];
        c[k].z = zs[k & 1];
        c[k].w = 1;
        memcpy(&c[k].r, &colour, 4);
    }
    om_rndr_quad(out, c);
    KaRndrEndSceneEx(0);
}

// Publishes the frame and draws it on a w x h screen.
inline void screen_draw(int w, int h)
{
    KaRndrVu1Draw();
    ASSERT_NE(om_backend_frame(w, h, -1.0), nullptr);
}

inline ScreenPx screen_at(int x, int y)
{
    om_be_surf_s *s = om_be_screen();
    EXPECT_NE(s, nullptr);
    if (!s)
        return {-1, -1, -1};
    uint8_t p[4];
    om_glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    om_glReadPixels(x * s->scale, (s->height - 1 - y) * s->scale, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

} // namespace omtest
