// The steady camera around the console camera step: the player's height is
// changed for that step only and put back at once after it.
#include "port/gameplay/game/om_steadycam.h"

#include "game/camera.h"
#include "game/creature.h"
#include "game/main.h"
#include "port/gameplay/game/om_live.h"

om_steadycam_s om_steadycam;
obj_s *om_steadycam_obj;
float om_steadycam_y;

// A move of more than this in a step is a teleport or a respawn: the held
// height starts again. The camera never looks further below him than the
// drop.
static const float k_jump = 2.0f;
static const float k_drop = 3.0f;

static float gap(float a, float b)
{
    return a > b ? a - b : b - a;
}

float om_steadycam_follow(om_steadycam_s *state, float x, float y, float z, bool grounded, int stability)
{
    float g = y;
    if (state->valid && !grounded && gap(x, state->x) <= k_jump && gap(y, state->y) <= k_jump &&
        gap(z, state->z) <= k_jump) {
        g = state->held < y ? state->held : y;
        if (g < y - k_drop)
            g = y - k_drop;
    }
    *state = {true, g, x, y, z};
    return y + (float)stability * (g - y) / 100.0f;
}

void om_steadycam_before(cammtx_s *camera, obj_s *body)
{
    om_steadycam_obj = nullptr;
    const int s = om_profile_live.camera_stability;
    if (s <= 0 || !player || body != &player->obj || camera->mode == 255 || !om_tarko_on_foot(player)) {
        om_steadycam.valid = false;
        return;
    }
    om_steadycam_obj = body;
    om_steadycam_y = body->pos.y;
    // Hanging from bars holds him at the bar: as good as the ground.
    const bool grounded = body->ground != 0 || body->shape == 1 || body->shape == 2;
    body->pos.y = om_steadycam_follow(&om_steadycam, body->pos.x, body->pos.y, body->pos.z, grounded, s);
}

void om_steadycam_after(obj_s *body)
{
    if (body && body == om_steadycam_obj) {
        body->pos.y = om_steadycam_y;
        om_steadycam_obj = nullptr;
    }
}
