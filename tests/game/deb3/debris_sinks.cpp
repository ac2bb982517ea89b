/*
 * Stands in for the game's effect, sound, rumble, terrain, footprint and light calls, logging
 * their arguments or returning scripted answers. Each replacement is bound by an asm label to a
 * `__wrap_` symbol, the name to which the GNU linker's `--wrap` option redirects calls, so the
 * tests must link with that option for every wrapped function. A test calls fresh_world, sets the
 * scripted answers, runs the debris code, then reads the vectors and counters. All of this is
 * global state that accumulates until clear.
 */
#include "tests/game/deb3/debris_sinks.h"

#include "game/creature.h"
#include "game/game.h"
#include "game/game_deb.h"
#include "game/main.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "gamelib/terrain.h"

#include <string.h>

namespace sinks {

std::vector<Effect> effects;
std::vector<Sound> sounds;
std::vector<Print> prints;
std::vector<Light> lights;
int rumbles, buzzes, rays;
bool ray_hits;
Ray ray;
float ground = 2000000.0f, ground_below = 2000000.0f;
int surface, surface_below, clip;

// Resets the scripted answers as well as the recordings, so a test must script its terrain after
// this call.
void clear(void)
{
    effects.clear();
    sounds.clear();
    prints.clear();
    lights.clear();
    rumbles = buzzes = rays = 0;
    ray_hits = false;
    // With keep at 0, a test that only sets ray_hits gets a contact at the ray's very start, on
    // level ground.
    ray = {1, 0.0f, {0.0f, 1.0f, 0.0f}};
    ground = ground_below = 2000000.0f;
    surface = surface_below = clip = 0;
}

// The offset makes a row recognisable in a recorded effect: row 33 is logged as type 1033.
int effect_type(int row)
{
    return 1000 + row;
}

// Puts om_hz back to 50 and Level to 3, so other values must be set afterwards. It does not
// initialise the debris pool; the fixture calls InitDeb3 itself.
void fresh_world(void)
{
    om_stub_set_continue(true);
    KaTrigInit();
    clear();
    om_hz = 50;
    Level = 3;
    NODEBRIS = 0;
    Paused = 0;
    PLAYERCOUNT = 1;
    for (int i = 0; i < GDEB_ROWS; i++) {
        int32_t type = effect_type(i);
        memcpy(GDeb[i].raw0, &type, sizeof type);
    }
}

int sounds_of(int id)
{
    int n = 0;
    for (const Sound &s : sounds)
        n += s.id == id;
    return n;
}

int effects_of(int type)
{
    int n = 0;
    for (const Effect &e : effects)
        n += e.type == type;
    return n;
}

} // namespace sinks

using namespace sinks;

// The label needs its own declaration because GCC rejects one on a function definition. The
// mangled name encodes the parameter types, so a changed game signature needs a new label.
void sink_burst(int *, int type, const float pos[3], int shots) __asm__("__wrap__Z25AddFiniteShotDebrisEffectPiiPKfi");
void sink_burst(int *, int type, const float pos[3], int shots)
{
    effects.push_back({BURST, type, {pos[0], pos[1], pos[2]}, shots, 0, 0});
}
void sink_variable(int type, const float pos[3], int count, int16_t rotz, int16_t roty) __asm__(
    "__wrap__Z27AddVariableShotDebrisEffectiPKfiss");
void sink_variable(int type, const float pos[3], int count, int16_t rotz, int16_t roty)
{
    effects.push_back({VARIABLE, type, {pos[0], pos[1], pos[2]}, count, rotz, roty});
}
void sink_matrix(int type, const float pos[3], int count, const kamtx_s *, const kamtx_s *) __asm__(
    "__wrap__Z31AddVariableShotDebrisEffectMtx2iPKfiPK7kamtx_sS3_");
void sink_matrix(int type, const float pos[3], int count, const kamtx_s *, const kamtx_s *)
{
    effects.push_back({MATRIX, type, {pos[0], pos[1], pos[2]}, count, 0, 0});
}
void sink_sfx(int id, kavec_s *at) __asm__("__wrap__Z7GameSfxiP7kavec_s");
void sink_sfx(int id, kavec_s *at)
{
    // A null position is logged as placed = false with a zero vector, which tells it apart from a
    // sound at the origin.
    sounds.push_back({id, at != nullptr, at ? *at : kavec_s{0.0f, 0.0f, 0.0f}});
}
void sink_rumble(rumble_s *, int) __asm__("__wrap__Z9NewRumbleP8rumble_si");
void sink_rumble(rumble_s *, int)
{
    rumbles++;
}
int sink_buzz(rumble_s *, int) __asm__("__wrap__Z7NewBuzzP8rumble_si");
int sink_buzz(rumble_s *, int)
{
    buzzes++;
    return 0;
}
int sink_ray(const kavec_s *, kavec_s *r, float) __asm__("__wrap__Z10NewRayCastPK7kavec_sPS_f");
// Shortens the caller's ray in place: with keep 0.5, (0, -4, 0) becomes (0, -2, 0). A miss is
// still counted but leaves the ray and ShadNorm untouched.
int sink_ray(const kavec_s *, kavec_s *r, float)
{
    rays++;
    if (!ray_hits)
        return 0;
    r->x *= ray.keep;
    r->y *= ray.keep;
    r->z *= ray.keep;
    ShadNorm = ray.normal;
    return ray.kind;
}
float sink_shadow(kavec_s *, float) __asm__("__wrap__Z9NewShadowP7kavec_sf");
float sink_shadow(kavec_s *, float)
{
    ShadNorm = {0.0f, 1.0f, 0.0f};
    return ground;
}
float sink_shadow_mask(kavec_s *, float, int) __asm__("__wrap__Z13NewShadowMaskP7kavec_sfi");
float sink_shadow_mask(kavec_s *, float, int)
{
    ShadNorm = {0.0f, 1.0f, 0.0f};
    // The lower height goes back through a global, since the return value carries only the upper
    // one.
    EShadY = ground_below;
    return ground;
}
int sink_surface(void) __asm__("__wrap__Z10ShadowInfov");
int sink_surface(void)
{
    return surface;
}
int sink_surface_below(void) __asm__("__wrap__Z11EShadowInfov");
int sink_surface_below(void)
{
    return surface_below;
}
void sink_print(uint16_t angle, float w, float l, int opacity, const kavec_s *at, const kavec_s *, int tex,
                int colour) __asm__("__wrap__Z18KaRndrAddFootPrinttffiPK7kavec_sS1_ii");
void sink_print(uint16_t angle, float w, float l, int opacity, const kavec_s *at, const kavec_s *, int tex, int colour)
{
    prints.push_back({angle, w, l, opacity, tex, colour, *at});
}
int sink_clip(const kavec_s *, int, const kamtx_s *) __asm__("__wrap__Z22KaCameraClipTestPointsPK7kavec_siPK7kamtx_s");
int sink_clip(const kavec_s *, int, const kamtx_s *)
{
    return clip;
}
int sink_light(const kavec_s *at, float radius, float span, int, int, int fade, int) __asm__(
    "__wrap__Z23KaLightAddSpotXSpanFadePK7kavec_sffiiii");
int sink_light(const kavec_s *at, float radius, float span, int, int, int fade, int)
{
    lights.push_back({*at, radius, span, fade});
    return 0;
}
// Every effect name is loaded on the level, as a type that is not -1.
int sink_lookup(const char *name) __asm__("__wrap__Z18LookupDebrisEffectPKc");
// Names of equal length share a type: any six-letter name gives 106.
int sink_lookup(const char *name)
{
    return 100 + (int)strlen(name);
}
