// The reworked airborne movement. The shaped jump takes over the vertical
// momentum of a jump from its launch to its landing, with a gravity that
// depends on the vertical speed; its launch speed, horizontal factor and
// hold frames are found by simulating the jump at the current tick rate, so
// that heights and air times are those of the console at 50 and 60 Hz.
#include "port/gameplay/game/om_air.h"

#include <math.h>

#include "game/creature.h"
#include "game/game.h"
#include "game/hub.h"
#include "game/main.h"
#include "game/menu.h"
#include "game/move.h"
#include "kaps2/ps2ctl.h"
#include "port/gameplay/game/om_live.h"
#include "port/host/om_hz.h"

om_air_shape_s om_air_shapes[2];
om_air_state_s om_air;

const om_air_target_s om_air_retail[OM_AIR_KINDS] = {
    {1.2632f, 0.88f, 0.0f},
    {1.5939f, 1.02f, 1.5939f},
    {1.2632f, 0.86f, 1.0648f},
    {2.2252f, 1.08f, 1.9168f},
};

namespace {

enum { CROSS = 0x40, POWER_DOUBLEJUMP = 0x02, POWER_LONGSPIN = 0x04, MOST_FRAMES = 999 };

float clamp01(float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; }

bool hero_block(const om_move_tarko_s *foot) { return foot == &om_profile_live.movement.tarko; }

// The switch-off stop of a reworked path: the caller tested the switch, so
// this fires only when a hook's own state and the profile disagree.
void reworked(bool on, const om_move_tarko_s *foot, const char *hero, const char *pemi)
{
    if (!on)
        om_deviation_off(hero_block(foot) ? hero : pemi);
}

const MoveInfo *moves_of(const creature_s *c)
{
    return c->minfo ? c->minfo : c->obj.character == 1 ? &PemiMoveInfo : &TarkoMoveInfo;
}

// The stick is ignored while the hero reels from a hit; nothing in this
// build freezes him.
bool stunned(const creature_s *c) { return c->nocontrol != 0; }
bool attack_free(const creature_s *c) { return c->slam == 0 || c->slam >= 3; }
bool has_spin_power(void) { return ExtraMoves || (Game.powerbits & POWER_LONGSPIN); }
// A long spin (three or more) holds him in the air until its tail.
bool spin_allows(const creature_s *c)
{
    if (!has_spin_power() || c->spin < 3)
        return true;
    return c->spintime >= c->spinend - moves_of(c)->spinslow;
}
bool stepped_last_frame(void) { return om_air.frame + 1 == GameTimer.frame; }
float horizontal(const obj_s *b) { return sqrtf(b->mom.x * b->mom.x + b->mom.z * b->mom.z); }
uint32_t held(const kapad_s *pad) { return pad ? (uint32_t)pad->buttons : 0u; }
uint32_t pressed(const kapad_s *pad) { return pad ? (uint32_t)pad->buttons_new : 0u; }
// The console's jump step starts a jump at frame 0 and lifts it once in the
// same step.
bool jump_started(const creature_s *c) { return (c->jump == 1 || c->jump == 4) && c->jumpframe == 1; }
bool in_air_free(const creature_s *c)
{
    const obj_s *b = &c->obj;
    return !b->ground && !b->shape && !stunned(c) && attack_free(c) && spin_allows(c);
}

} // namespace

float om_air_dt(void) { return om_hz == 60 ? 1.0f / 60.0f : 0.02f; }

float om_air_gravity(const om_air_shape_s *shape, float v, bool released)
{
    const float e = shape->band, d = shape->blend;
    if (v > e)
        return 9.0f + (released ? 51.0f : 13.0f) * clamp01((v - e) / d);
    if (v > -e)
        return 9.0f;
    return 9.0f + (shape->fall - 9.0f) * clamp01((-v - e) / d);
}

om_air_flight_s om_air_simulate(const om_air_shape_s *shape, float u, int release)
{
    const float dt = om_air_dt(), dt2 = dt * dt;
    float m = u * dt, y = 0.0f;
    om_air_flight_s out = {0.0f, MOST_FRAMES};
    for (int frame = 1; frame <= MOST_FRAMES; frame++) {
        y += m;
        if (y > out.apex)
            out.apex = y;
        if (y < 0.0f) {
            out.frames = frame;
            break;
        }
        const bool released = release > 0 && frame >= release;
        m -= om_air_gravity(shape, m / dt, released) * dt2;
    }
    return out;
}

void om_air_shape_set(om_air_shape_s *shape, int float_pct, int weight_pct, int height_pct)
{
    const float f = (float)float_pct / 100.0f;
    shape->band = 1.2f * f;
    shape->blend = (f < 1.0f ? f : 1.0f) * 1.5f + 0.01f;
    shape->fall = (float)weight_pct * 27.0f / 100.0f;
    const float dt = om_air_dt(), h = (float)height_pct / 100.0f;
    for (int k = 0; k < OM_AIR_KINDS; k++) {
        const om_air_target_s &t = om_air_retail[k];
        const float apex = t.apex * h;
        float lo = 1.0f, hi = 20.0f;
        for (int round = 0; round < 40; round++) {
            const float mid = (lo + hi) / 2.0f;
            if (apex > om_air_simulate(shape, mid, 0).apex)
                lo = mid;
            else
                hi = mid;
        }
        shape->launch[k] = hi;
        const float air = (float)om_air_simulate(shape, hi, 0).frames * dt;
        shape->factor[k] = t.time > air ? t.time / air : 1.0f;
        const float need = t.held * h;
        int32_t hold = 1000;
        for (int l = 1; l <= MOST_FRAMES; l++)
            if (om_air_simulate(shape, hi, l).apex >= need) {
                hold = l;
                break;
            }
        shape->hold[k] = hold;
    }
}

void om_air_apply(void)
{
    const om_move_tarko_s &hero = om_profile_live.movement.tarko;
    const om_move_pemi_s &pemi = om_profile_live.movement.pemi;
    if (hero.jump_fall)
        om_air_shape_set(&om_air_shapes[0], hero.jump_float, hero.jump_weight, hero.jump_height);
    if (pemi.jump_fall)
        om_air_shape_set(&om_air_shapes[1], pemi.jump_float, pemi.jump_weight, pemi.jump_height);
}

// The fakes that this step's console body sees, so that a double jump may
// start where the console would refuse it: the jump state and timer of a
// walk off a ledge, the fall speed, the power bit. Each is undone after the
// step unless the double jump started.
static struct {
    int16_t jumpframe;
} om_air_saved;

void om_air_before(creature_s *c, kapad_s *pad)
{
    const bool hero = om_tarko_on_foot(c);
    if (!hero && !om_pemi_on_foot(c))
        return;
    const om_move_tarko_s *foot = om_foot(c);
    obj_s *b = &c->obj;
    om_air.fall = b->mom.y;
    om_air.jump = c->jump;
    om_air.bounce = b->bounce;
    om_air.slid = c->slidetime != 0;
    om_air.faked_power = om_air.faked_jump = om_air.faked_fall = false;
    om_air_saved.jumpframe = c->jumpframe;
    if (foot->jump_fall && om_air.arc && stepped_last_frame() && b->mom.y <= 0.0f && c->jumpframe < c->jumpframes)
        c->jumpframe = c->jumpframes;
    if (!foot->air_jump)
        return;
    reworked(hero, foot, "movement.tarko.air_jump", "movement.tarko.air_jump");
    const bool owned = ExtraMoves || (Game.powerbits & POWER_DOUBLEJUMP);
    if (!owned && !foot->air_jump_free)
        return;
    if (!in_air_free(c) || b->dead)
        return;
    bool go;
    if (foot->air_jump_ledge && (c->jump == 0 || c->jump == 6) && c->jumpgrace == 0 && (pressed(pad) & CROSS)) {
        om_air_saved.jumpframe = c->jumpframe;
        c->jump = 3;
        c->jumpframe = c->jumpframes;
        om_air.faked_jump = true;
        go = (held(pad) & CROSS) != 0;
    } else {
        go = c->jump == 3 && (held(pad) & CROSS);
    }
    if (!go)
        return;
    const float dt = om_air_dt();
    if (b->mom.y <= (om_hz == 60 ? -0.08333f : -0.1f)) {
        const float speed = -b->mom.y / dt;
        if (foot->air_jump_fall > 11 || speed <= (float)foot->air_jump_fall) {
            b->mom.y = 0.0f;
            om_air.faked_fall = true;
        }
    }
    if (!owned) {
        Game.powerbits |= POWER_DOUBLEJUMP;
        om_air.faked_power = true;
    }
}

// The kind of jump the console started this step, -1 none.
static int started_kind(const creature_s *c, bool dj)
{
    if (dj)
        return 0;
    if (!jump_started(c) || c->jump != 1)
        return -1;
    if (om_air.bounce)
        return om_air.bounce == 3 ? 3 : 2;
    if (c->jumptype == 1 || (c->obj.character == 1 && c->jumptype == 2))
        return 0;
    if (c->jumptype == 0)
        return 1;
    return -1;
}

void om_air_move(creature_s *c, kapad_s *pad)
{
    const bool on_foot = om_tarko_on_foot(c) || om_pemi_on_foot(c);
    if (!on_foot) {
        om_air.arc = false;
        return;
    }
    const om_move_tarko_s *foot = om_foot(c);
    const int who = hero_block(foot) ? 0 : 1;
    obj_s *b = &c->obj;
    const bool dj = c->jump == 4 && c->jumpframe == 1 && om_air.jump != 4;
    if (om_air.faked_power)
        Game.powerbits &= (uint8_t)~POWER_DOUBLEJUMP;
    if (!dj) {
        if (om_air.faked_fall)
            b->mom.y += om_air.fall;
        if (om_air.faked_jump) {
            c->jump = om_air.jump;
            c->jumpframe = om_air_saved.jumpframe;
        }
    }
    om_air.faked_power = om_air.faked_jump = om_air.faked_fall = false;

    const bool continuing = stepped_last_frame();
    const int kind = started_kind(c, dj);
    if (kind == 1)
        om_air.slide_v = om_air.slid ? horizontal(b) : 0.0f;
    const float dt = om_air_dt(), dt2 = dt * dt;
    const om_air_shape_s *shape = &om_air_shapes[who];
    const bool free = !b->shape && !stunned(c) && attack_free(c) && spin_allows(c);
    if (kind >= 0 && foot->jump_fall && free && (kind > 1 || !b->ground)) {
        reworked(foot->jump_fall, foot, "movement.tarko.jump_fall", "movement.pemi.jump_fall");
        om_air.arc = true;
        om_air.cut = false;
        om_air.kind = kind;
        om_air.ticks = 0;
        b->mom.x *= shape->factor[kind];
        b->mom.z *= shape->factor[kind];
        b->mom.y = shape->launch[kind] * dt;
    } else if (om_air.arc) {
        if (foot->jump_fall && continuing && free && !b->ground && !b->dead && !b->bounce && c->jump != 0) {
            const float v = om_air.fall / dt;
            om_air.ticks++;
            // The button counts only once the kind's hold frames have passed:
            // every jump reaches at least its held height (a bounce pad's
            // lift does not need the button), and letting go later while
            // rising cuts what is above it.
            if (!om_air.cut && v > 0.0f && !(held(pad) & CROSS) && om_air.ticks >= shape->hold[om_air.kind])
                om_air.cut = true;
            b->mom.y = om_air.fall - om_air_gravity(shape, v, om_air.cut) * dt2;
        } else {
            om_air.arc = false;
        }
    }
    if (foot->jump_fall && (c->slam == 1 || c->slam == 2) && om_air.fall <= 0.0f && !b->ground && !b->shape &&
        !b->dead) {
        const float pull = (om_air.fall - b->mom.y) / dt2;
        if (pull > 0.0f && pull < shape->fall)
            b->mom.y = om_air.fall - shape->fall * dt2;
    }
    if (jump_started(c) && c->jump == 1)
        om_air.dash = c->sprint != 0;
    if (!(continuing && foot->dash_jump && !b->ground && !b->shape && !b->dead && attack_free(c)))
        om_air.dash = false;
    if (!continuing || c->jump == 0 || c->jump >= 4 || c->jumptype != 0 || b->ground || b->shape || b->dead)
        om_air.slide_v = 0.0f;
    om_air.frame = GameTimer.frame;
}

void om_air_loop(creature_s *c, float forward)
{
    const bool hero = om_tarko_on_foot(c);
    if (!hero && !om_pemi_on_foot(c))
        return;
    const om_move_tarko_s *foot = om_foot(c);
    const obj_s *b = &c->obj;
    const bool air = in_air_free(c) && !plr_rebound;
    const bool steering = air && b->stick != 0.0f && in_speed > 0.0f;
    const bool continuing = stepped_last_frame();
    const MoveInfo *mi = moves_of(c);
    const float top = mi->runspeed, dash = mi->sprintspeed;
    if (steering && foot->dash_jump && om_air.dash && continuing) {
        reworked(foot->dash_jump, foot, "movement.tarko.dash_jump", "movement.pemi.dash_jump");
        const float want = top + (float)foot->dash_kept * (dash - top) / 100.0f;
        in_speed = want > in_speed ? want : in_speed;
    }
    if (hero && foot->slide && foot->slide_jump > 0 && steering && om_air.slide_v > 0.0f && continuing) {
        reworked(foot->slide, foot, "movement.tarko.slide", "movement.tarko.slide");
        const float want = top + (float)foot->slide_jump * (om_air.slide_v - top) / 100.0f;
        in_speed = want > in_speed ? want : in_speed;
    }
    const bool full = steering && c->jump != 0 && foot->jump_distance;
    if (full) {
        reworked(foot->jump_distance, foot, "movement.tarko.jump_distance", "movement.pemi.jump_distance");
        in_speed = top > in_speed ? top : in_speed;
    }
    if (foot->jump_fall && om_air.arc && continuing && in_speed > 0.0f)
        in_speed *= om_air_shapes[hero ? 0 : 1].factor[om_air.kind];
    if (full && in_speed > forward)
        in_f_friction *= (float)foot->air_accel / 100.0f;
    if (air && foot->air_momentum && b->stick == 0.0f) {
        reworked(foot->air_momentum, foot, "movement.tarko.air_momentum", "movement.pemi.air_momentum");
        const float keep = 1.0f - (float)foot->air_drift / 100.0f;
        in_f_friction *= keep;
        in_s_friction *= keep;
    }
}
