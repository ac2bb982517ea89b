// Widescreen: the record, the main thread's requests and their poll at the
// screen swap, the rule for hidden animated instances, and the flying
// enemies' visibility bracket.
#include "port/gameplay/wide/om_wide.h"

#include <math.h>
#include <string.h>

#include "ka3d/kagscn.h"
#include "port/host/om_services.h"
#include "port/host/sdl3/om_sdl3.h"

static const float OM_WIDE_MIN_ASPECT = 1.3333334f; // 4:3
static const float OM_WIDE_MAX_ASPECT = 3.5555556f; // 32:9
static const float OM_WIDE_HALF_FOV = 0.375f;       // half the camera's 0.75
enum { OM_WIDE_RETAIL_WIDTH = 640, OM_WIDE_DISTANCE = 100 };

om_wide_s om_wide = {1.0f, 0.75f, OM_WIDE_RETAIL_WIDTH, 1.0f, 1.0f, 1.0f, 0};
float om_wide_side = 1.0f;
unsigned om_wide_frames;
static int om_wide_distance = OM_WIDE_DISTANCE;
static SDL_AtomicInt om_wide_distance_asked = {OM_WIDE_DISTANCE};
static SDL_AtomicInt om_wide_shown = {OM_WIDE_RETAIL_WIDTH};
// The two asked floats as their bit patterns, and the flag that says they
// wait: the floats are stored before the flag is raised, and the poll
// lowers the flag before it reads them, so a request posted during the read
// waits for the next swap instead of being lost.
static SDL_AtomicInt om_wide_asks[2];
static SDL_AtomicInt om_wide_asked;

// Even logical width of an aspect: 4:3 gives 640, 16:9 854.
static int om_wide_width_of(float aspect)
{
    return 2 * (int)lroundf(aspect * 320.0f / OM_WIDE_MIN_ASPECT);
}

static void om_wide_distance_in_force(void)
{
    om_wide.draw_scale = (float)om_wide_distance * om_wide_side / 100.0f;
    om_wide.draw_scale_sq = om_wide.draw_scale * om_wide.draw_scale;
}

void om_wide_set(float aspect, float hud_aspect)
{
    // Not a number fails the comparison and gives 4:3 as well.
    float a = aspect > OM_WIDE_MIN_ASPECT ? SDL_min(aspect, OM_WIDE_MAX_ASPECT) : OM_WIDE_MIN_ASPECT;
    int width = om_wide_width_of(a);
    float x_scale = (float)width / (float)OM_WIDE_RETAIL_WIDTH;
    float f = hud_aspect > 0.0f ? (float)om_wide_width_of(hud_aspect) / (float)OM_WIDE_RETAIL_WIDTH : x_scale;
    float hud_scale = f < 1.0f ? 1.0f : SDL_min(x_scale, f);

    // The anchors move by the difference, so that they always sit at their
    // console value plus the factor in force, however often it changes.
    om_wide_services.anchors(om_wide.hud_scale, hud_scale);

    float t = tanf(OM_WIDE_HALF_FOV) / 0.75f;
    om_wide_side = sqrtf((t * x_scale) * (t * x_scale) + 1.0f) / sqrtf(t * t + 1.0f);

    om_wide_distance = SDL_GetAtomicInt(&om_wide_distance_asked);
    om_wide.x_scale = x_scale;
    om_wide.aspect = 0.75f / x_scale;
    om_wide.width = width;
    om_wide.hud_scale = hud_scale;
    om_wide.on = width >= OM_WIDE_RETAIL_WIDTH + 1;
    om_wide_distance_in_force();
    SDL_SetAtomicInt(&om_wide_shown, width);
}

static int om_wide_bits(float f)
{
    int i;
    memcpy(&i, &f, sizeof i);
    return i;
}

static float om_wide_float(int i)
{
    float f;
    memcpy(&f, &i, sizeof f);
    return f;
}

void om_wide_request(float aspect, float hud_aspect)
{
    SDL_SetAtomicInt(&om_wide_asks[0], om_wide_bits(aspect));
    SDL_SetAtomicInt(&om_wide_asks[1], om_wide_bits(hud_aspect));
    SDL_SetAtomicInt(&om_wide_asked, 1);
}

void om_wide_draw_distance(int percent)
{
    SDL_SetAtomicInt(&om_wide_distance_asked, percent);
}

int om_wide_width(void)
{
    return SDL_GetAtomicInt(&om_wide_shown);
}

void om_wide_poll(void)
{
    om_wide_frames++;
    // The draw distance changes no layout: it may apply during a load.
    int asked = SDL_GetAtomicInt(&om_wide_distance_asked);
    if (asked != om_wide_distance) {
        om_wide_distance = asked;
        om_wide_distance_in_force();
    }
    // A new width resizes the viewport and the frame targets, which a
    // loading screen is drawing with: it waits until the level is in.
    if (!om_wide_services.loader_idle() || !SDL_CompareAndSwapAtomicInt(&om_wide_asked, 1, 0))
        return;
    float aspect = om_wide_float(SDL_GetAtomicInt(&om_wide_asks[0]));
    float hud_aspect = om_wide_float(SDL_GetAtomicInt(&om_wide_asks[1]));
    int old_width = om_wide.width;
    om_wide_set(aspect, hud_aspect);
    om_wide_services.applied(old_width);
}

int om_wide_anim(struct kainstance_s *inst, int status)
{
    if (status != 0 || !om_wide.on)
        return status;
    if (!inst->anim)
        return 0;
    return om_wide_services.kept(inst);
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
