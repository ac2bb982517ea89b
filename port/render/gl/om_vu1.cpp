// VU1 init blocks: see om_vu1.h.
#include "port/render/gl/om_vu1.h"

#include <math.h>
#include <string.h>

void om_vu1init(om_vu1init_s *block, const kamtx_s *a, const kamtx_s *b)
{
    // The product goes through a temporary: a or b may lie in the block.
    kamtx_s m;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float s = a->m[r * 4 + 0] * b->m[0 * 4 + c];
            s += a->m[r * 4 + 1] * b->m[1 * 4 + c];
            s += a->m[r * 4 + 2] * b->m[2 * 4 + c];
            s += a->m[r * 4 + 3] * b->m[3 * 4 + c];
            m.m[r * 4 + c] = s;
        }
    memset(block, 0, sizeof *block);
    block->mtx = m;
}

// The object's three axes at unit length, so that carrying a direction into
// the object's space undoes its rotation and ignores its scale; an axis of
// no length gives 0 for its component.
static void om_vu1_axes(const kamtx_s *object, float axis[3][3])
{
    for (int r = 0; r < 3; r++) {
        float x = object->m[r * 4 + 0], y = object->m[r * 4 + 1], z = object->m[r * 4 + 2];
        float sq = x * x + y * y + z * z;
        if (!(sq > 0.0f)) {
            axis[r][0] = axis[r][1] = axis[r][2] = 0.0f;
            continue;
        }
        float len = sqrtf(sq);
        axis[r][0] = x / len;
        axis[r][1] = y / len;
        axis[r][2] = z / len;
    }
}

static void om_vu1_carry(const float axis[3][3], float x, float y, float z, float out[4])
{
    for (int r = 0; r < 3; r++)
        out[r] = axis[r][0] * x + axis[r][1] * y + axis[r][2] * z;
    out[3] = 0.0f;
}

static void om_vu1_colour(const kavec_s *c, float out[4])
{
    out[0] = c->x;
    out[1] = c->y;
    out[2] = c->z;
    out[3] = 0.0f;
}

void om_vu1init_lights(om_vu1init_s *block, const kamtx_s *object, const om_light_s *lights)
{
    float axis[3][3];
    om_vu1_axes(object, axis);
    om_vu1_colour(&lights->ambient, block->ambient);
    for (int l = 0; l < OM_VU1INIT_LIGHTS; l++) {
        const kavec_s *d = &lights->dir[l];
        om_vu1_carry(axis, d->x, d->y, d->z, block->light_dir[l]);
        om_vu1_colour(&lights->colour[l], block->light_col[l]);
    }
}

void om_vu1init_uv(om_vu1init_s *block, const kamtx_s *object, const om_light_s *lights)
{
    float axis[3][3];
    om_vu1_axes(object, axis);
    const float *rows = lights->mtx.m;
    // Column i of the three rows is the direction that gives the i-th
    // environment coordinate.
    for (int i = 0; i < 3; i++)
        om_vu1_carry(axis, rows[0 * 4 + i], rows[1 * 4 + i], rows[2 * 4 + i], block->env[i]);
    memcpy(block->env_offset, &rows[3 * 4], sizeof block->env_offset);
}
