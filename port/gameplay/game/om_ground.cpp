// The reworked on-foot movement. The speeds and lengths are the game's own
// movement constants, rewritten by the apply rule so that a value a level
// set stays; the per-step hooks only tune the console's horizontal mover
// for one call and end or carry a slide.
#include "port/gameplay/game/om_ground.h"

#include <math.h>

#include "game/creature.h"
#include "game/move.h"
#include "kaps2/ps2ctl.h"
#include "port/gameplay/game/om_live.h"
#include "port/host/om_hz.h"

const float om_ground_hero_top[2] = {0.072f, 0.06f};
const float om_ground_hero_dash[2] = {0.096f, 0.08f};
const float om_ground_pemi_top_speed[2] = {0.06f, 0.05f};
const float om_ground_pemi_dash[2] = {0.09f, 0.075f};
const float om_ground_bar_speed[2] = {0.0156f, 0.013f};

om_ground_state_s om_ground = {1.0f, 0, 0, 25, 25, 1.0f, 100, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f}, 1.0f,
                               false, 0.0f, 0.0f};

namespace {

enum { CROUCH_BUTTONS = 0x08 | 0x20, SPIN_50HZ = 16, SPIN_60HZ = 20 };
enum { ACTION_HANG = 32, ACTION_HANG_MOVE = 77, BAR_SLOT = 196 };

// The hero's animation slots that follow his run speed and their console
// rates; hers follow her run (the first) and dash (the second) speeds.
const int HERO_SLOTS[4] = {169, 176, 177, 191};
const float HERO_RATES[4] = {1.3f, 1.3f, 1.3f, 1.0f};
const int PEMI_SLOTS[2] = {177, 191};
const float PEMI_RATE = 1.2f;

// A console value scaled by a percentage; 100 % is the console value itself,
// so that the comparison of the apply rule holds at the console speed.
float percent_of(float console, int32_t pct) { return pct == 100 ? console : console * (float)pct / 100.0f; }

// Her run or dash speed for a percentage of his console speed, 0 her own.
float pemi_speed(const float his[2], const float hers[2], int32_t pct)
{
    return pct ? percent_of(om_apply_rate(his), pct) : om_apply_rate(hers);
}

void apply16(int16_t *constant, int16_t last, int16_t length)
{
    if (*constant == last)
        *constant = length;
}

float hero_factor(void)
{
    const om_move_tarko_s &t = om_profile_live.movement.tarko;
    return t.run_speed ? (float)t.run_top / 100.0f : 1.0f;
}

// The console data numbers a model's animation rows by their 32-bit word in
// the model record, whose row pointers start at word 119 (byte 476): slot 177
// is the run's row (action 58), 191 the dash's (72), 196 the bar move's (77).
enum { ROWS_WORD = 119 };

// The animation row of a model slot, null when the model has none.
animlist *slot_row(const creature_s *c, int slot)
{
    const CharacterModel *m = c->obj.model;
    const int action = slot - ROWS_WORD;
    if (!m || action < 0 || action >= ANIM_ACTIONS)
        return nullptr;
    return m->animlist[action];
}

void rate_to(animlist *row, float console, float *last, float factor)
{
    if (!row || factor == *last)
        return;
    if (row->speed != console * *last)
        return;
    row->speed = console * factor;
    *last = factor;
}

bool on_ice(const obj_s *b) { return (TerSurface[b->surface & (TERSURFACE_TYPES - 1)].flags & TERSURFACE_SLIPPERY) != 0; }

} // namespace

void om_ground_apply(void)
{
    const om_move_tarko_s &t = om_profile_live.movement.tarko;
    const om_move_pemi_s &p = om_profile_live.movement.pemi;
    const float r = hero_factor();
    float last = om_ground.run;
    om_apply_scale(&TarkoMoveInfo.runspeed, om_apply_rate(om_ground_hero_top), &last, r);
    last = om_ground.run;
    om_apply_scale(&TarkoMoveInfo.sprintspeed, om_apply_rate(om_ground_hero_dash), &last, r);
    om_ground.run = r;

    const int32_t pct = p.run_speed ? p.run_top : 0;
    if (PemiMoveInfo.runspeed == pemi_speed(om_ground_hero_top, om_ground_pemi_top_speed, om_ground.pemi_top))
        PemiMoveInfo.runspeed = pemi_speed(om_ground_hero_top, om_ground_pemi_top_speed, pct);
    if (PemiMoveInfo.sprintspeed == pemi_speed(om_ground_hero_dash, om_ground_pemi_dash, om_ground.pemi_top))
        PemiMoveInfo.sprintspeed = pemi_speed(om_ground_hero_dash, om_ground_pemi_dash, pct);
    om_ground.pemi_top = pct;

    const int16_t console_spin = om_hz == 60 ? SPIN_60HZ : SPIN_50HZ;
    const int16_t spin = t.long_spin ? (int16_t)om_apply_frames(t.spin_ms) : console_spin;
    apply16(&TarkoMoveInfo.spinticks, om_ground.spin ? om_ground.spin : console_spin, spin);
    om_ground.spin = spin;

    const float s = t.slide ? (float)t.slide_speed / 100.0f : 1.0f;
    const int16_t slide = t.slide ? (int16_t)om_apply_frames(t.slide_ms) : om_ground.slide_retail;
    om_apply_scale(&TarkoMoveInfo.slidespeed, om_apply_rate(om_ground_hero_dash), &om_ground.slide_speed, s);
    apply16(&TarkoMoveInfo.slideticks, om_ground.slide, slide);
    om_ground.slide = slide;
}

void om_ground_loaded(void)
{
    om_ground.slide = om_ground.slide_retail = TarkoMoveInfo.slideticks;
    om_ground_apply();
}

void om_monkey_bars_apply(void)
{
    const int32_t p = om_profile_live.movement.monkey_bar_speed < 101 ? 100 : om_profile_live.movement.monkey_bar_speed;
    const float console = om_apply_rate(om_ground_bar_speed);
    const float last = percent_of(console, om_ground.bars), next = percent_of(console, p);
    if (TarkoMoveInfo.hangspeed == last)
        TarkoMoveInfo.hangspeed = next;
    if (PemiMoveInfo.hangspeed == last)
        PemiMoveInfo.hangspeed = next;
    om_ground.bars = p;
}

void om_ground_before(creature_s *c, kapad_s *pad)
{
    if (!om_tarko_on_foot(c))
        return;
    const om_move_tarko_s *foot = om_foot(c);
    om_ground.was_sliding = c->slidetime != 0;
    om_ground.mom_x = c->obj.mom.x;
    om_ground.mom_z = c->obj.mom.z;
    if (!foot->slide || !foot->slide_cancel || c->slidetime < 2)
        return;
    const int held = pad ? pad->buttons : 0;
    if (held & CROUCH_BUTTONS)
        return;
    if (om_ground.slide - c->slidetime >= om_apply_frames(foot->slide_min_ms))
        c->slidetime = 1;
}

void om_ground_after(creature_s *c)
{
    if (!om_tarko_on_foot(c))
        return;
    const om_move_tarko_s *foot = om_foot(c);
    if (!foot->slide || !foot->slide_keep || !om_ground.was_sliding || c->slidetime != 0 || c->crouch)
        return;
    c->obj.mom.x = om_ground.mom_x;
    c->obj.mom.z = om_ground.mom_z;
}

void om_ground_loop(creature_s *c, float forward)
{
    if (!om_tarko_on_foot(c) && !om_pemi_on_foot(c))
        return;
    const om_move_tarko_s *foot = om_foot(c);
    const obj_s *b = &c->obj;
    if (!b->ground || on_ice(b) || c->slidetime || c->nocontrol)
        return;
    if (foot->run_speed && in_speed > 0.0f && forward < in_speed)
        in_f_friction *= (float)foot->run_accel / 100.0f;
    if (foot->grip) {
        in_s_friction *= (float)foot->grip_turn / 100.0f;
        if (forward > in_speed || forward < 0.0f)
            in_f_friction *= (float)foot->grip_brake / 100.0f;
    }
}

void om_ground_animate(creature_s *c)
{
    if (om_tarko_on_foot(c)) {
        const float f = hero_factor();
        for (int k = 0; k < 4; k++)
            rate_to(slot_row(c, HERO_SLOTS[k]), HERO_RATES[k], &om_ground.anims[k], f);
        return;
    }
    if (!om_pemi_on_foot(c))
        return;
    const om_move_pemi_s &p = om_profile_live.movement.pemi;
    float run = 1.0f, dash = 1.0f;
    if (p.run_speed && p.run_top) {
        run = PemiMoveInfo.runspeed / om_apply_rate(om_ground_pemi_top_speed);
        dash = PemiMoveInfo.sprintspeed / om_apply_rate(om_ground_pemi_dash);
    }
    rate_to(slot_row(c, PEMI_SLOTS[0]), PEMI_RATE, &om_ground.pemi_anims[0], run);
    rate_to(slot_row(c, PEMI_SLOTS[1]), PEMI_RATE, &om_ground.pemi_anims[1], dash);
}

void om_monkey_bars_animate(creature_s *c)
{
    if (!om_tarko_on_foot(c))
        return;
    obj_s *b = &c->obj;
    const int32_t p = om_profile_live.movement.monkey_bar_speed;
    float rate = 1.0f;
    if (p >= 101 && b->shape) {
        const float q = sqrtf(b->mom.x * b->mom.x + b->mom.z * b->mom.z) / om_apply_rate(om_ground_bar_speed);
        if (b->anim.newaction == ACTION_HANG && q > 1.0f)
            b->anim.newaction = ACTION_HANG_MOVE;
        if (b->anim.newaction == ACTION_HANG_MOVE) {
            const float most = (float)p / 100.0f;
            const float k = q < 1.0f ? 1.0f : q > most ? most : q;
            rate = powf(k, 0.6f);
        }
    }
    animlist *row = slot_row(c, BAR_SLOT);
    if (row && rate != om_ground.bars_rate && row->speed == om_ground.bars_rate) {
        row->speed = rate;
        om_ground.bars_rate = rate;
    }
}
