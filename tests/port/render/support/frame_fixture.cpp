/*
 * Fills the packet being built with one small frame and publishes it, and offers a point test for
 * the pixels its triangle should cover. The packet is reset first, then the view is made, because
 * the clear and the triangle carry its index. The target command, when wanted, goes in ahead of
 * the clear so that the size is set before anything draws. The caller gets the sequence that
 * om_packet_publish returns.
 */
#include "frame_fixture.h"

#include <math.h>
#include <string.h>

#include "port/render/om_packet.h"
#include "port/render/front/om_ps2tx.h"

namespace omtest {

// Smallest power of two not below v: 640 gives 1024, 448 gives 512.
static uint32_t pow2(int v)
{
    uint32_t p = 1;
    while ((int)p < v)
        p <<= 1;
    return p;
}

uint64_t publish_screen_frame(int width, int height, bool triangle, uint8_t grey, bool target)
{
    om_packet_s *b = om_packet_building();
    om_packet_reset(b);

    uint32_t view_index = 0;
    om_view_s *view = om_packet_view(b, &view_index);
    memset(view, 0, sizeof *view);
    for (int i = 0; i < 4; i++)
        view->view.m[i * 5] = view->camera.m[i * 5] = 1;
    view->scissor[2] = width - 1;
    view->scissor[3] = height - 1;

    if (target) {
        om_cmd_s *t = om_packet_cmd(b);
        t->kind = OM_CMD_TARGET;
        om_ps2tx_surf_s d;
        memset(&d, 0, sizeof d);
        d.id = OM_PS2TX_SCREEN;
        d.width = (uint16_t)pow2(width);
        d.height = (uint16_t)pow2(height);
        d.alpha = 1;
        memcpy(&t->target.surface, &d, 8);
        t->target.surface_word = 1;
        t->target.width = (uint32_t)width;
        t->target.height = (uint32_t)height;
        t->target.default_depth = 1;
    }

    om_cmd_s *clear = om_packet_cmd(b);
    clear->kind = OM_CMD_CLEAR;
    clear->view = view_index;
    uint8_t rgba[4] = {grey, grey, grey, 128};
    memcpy(&clear->clear.colour, rgba, 4);
    clear->clear.depth = 0;
    clear->clear.mode = OM_CLEAR_COLOUR | OM_CLEAR_DEPTH;

    if (triangle) {
        uint32_t first = 0;
        om_vert_s *v = om_packet_verts(b, 3, &first);
        const float corner[3][2] = {{0, 0}, {(float)width, 0}, {0, (float)height}};
        for (int i = 0; i < 3; i++) {
            memset(&v[i], 0, sizeof v[i]);
            // Screen-space positions are in sixteenths of a pixel, so a width of 640 becomes
            // 10240.
            v[i].x = corner[i][0] * 16.0f;
            v[i].y = corner[i][1] * 16.0f;
            v[i].w = 1;
            v[i].r = 255;
            v[i].a = 128;
        }
        om_cmd_s *c = om_packet_cmd(b);
        c->kind = OM_CMD_VERTS;
        c->view = view_index;
        c->mtl_index = -1;
        c->light_index = -1;
        for (int i = 0; i < 4; i++)
            c->m.local[i * 5] = 1;
        c->vertex_mode = OM_VERTS_SCREEN;
        c->first = first;
        c->count = 3;
    }
    return om_packet_publish(0);
}

bool in_triangle(double x, double y, int width, int height, double *edge_distance)
{
    // The diagonal x / width + y / height = 1.
    double f = x / width + y / height - 1.0;
    // Length of the gradient of f, which turns f into a distance in pixels. For a 100 by 100
    // image, (25, 25) gives f = -0.5 and about 35.4 from the diagonal, so the nearest edge is 25
    // away.
    double norm = sqrt(1.0 / ((double)width * width) + 1.0 / ((double)height * height));
    if (edge_distance)
        *edge_distance = fmin(fmin(fabs(x), fabs(y)), fabs(f) / norm);
    return x >= 0 && y >= 0 && f < 0;
}

} // namespace omtest
