// Widescreen.
#include "port/gameplay/wide/om_wide.h"

#include <math.h>

#include "port/host/sdl3/om_sdl3.h"

static const float OM_WIDE_MIN_ASPECT = 1.3333334f; // 4:3
static const float OM_WIDE_MAX_ASPECT = 3.5555556f; // 32:9
static const float OM_WIDE_HALF_FOV = 0.375f;       // half the camera's 0.75
enum { OM_WIDE_RETAIL_WIDTH = 640 };

om_wide_s om_wide = {1.0f, 0.75f, OM_WIDE_RETAIL_WIDTH, 1.0f, 1.0f, 1.0f, 0};
float om_wide_side = 1.0f;
static int om_wide_distance = 100;
static SDL_atomic_t om_wide_shown = {OM_WIDE_RETAIL_WIDTH};

// Even logical width of an aspect: 4:3 gives 640, 16:9 854.
static int om_wide_width_of(float aspect)
{
    return 2 * (int)lroundf(aspect * 320.0f / OM_WIDE_MIN_ASPECT);
}

void om_wide_set(float aspect, float hud_aspect)
{
    // Not a number fails the comparison and gives 4:3 as well.
    float a = aspect > OM_WIDE_MIN_ASPECT ? SDL_min(aspect, OM_WIDE_MAX_ASPECT) : OM_WIDE_MIN_ASPECT;
    int width = om_wide_width_of(a);
    float x_scale = (float)width / (float)OM_WIDE_RETAIL_WIDTH;
    float f = hud_aspect > 0.0f ? (float)om_wide_width_of(hud_aspect) / (float)OM_WIDE_RETAIL_WIDTH : x_scale;
    float hud_scale = f < 1.0f ? 1.0f : SDL_min(x_scale, f);

    float t = tanf(OM_WIDE_HALF_FOV) / 0.75f;
    om_wide_side = sqrtf((t * x_scale) * (t * x_scale) + 1.0f) / sqrtf(t * t + 1.0f);

    om_wide.x_scale = x_scale;
    om_wide.aspect = 0.75f / x_scale;
    om_wide.width = width;
    om_wide.hud_scale = hud_scale;
    om_wide.on = width >= OM_WIDE_RETAIL_WIDTH + 1;
    om_wide.draw_scale = (float)om_wide_distance * om_wide_side / 100.0f;
    om_wide.draw_scale_sq = om_wide.draw_scale * om_wide.draw_scale;
    SDL_AtomicSet(&om_wide_shown, width);
}

// First flag: a clip test ran since the mark; second: one of them passed.
static int om_wide_tested;
static int om_wide_passed;

void om_wide_mark(void)
{
    om_wide_tested = 0;
    om_wide_passed = 0;
}

void om_wide_clip(int passed)
{
    om_wide_tested = 1;
    om_wide_passed |= passed ? 1 : 0;
}

int om_wide_seen(int drawn)
{
    if (!drawn)
        return 0;
    return om_wide_passed || !om_wide_tested ? 1 : 0;
}
