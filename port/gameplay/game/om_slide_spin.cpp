// The slide spin. The console refuses a spin while the hero slides or
// crawls: for the one step that may start it both are cleared, and put back
// when no spin started, so the console's own spin start does the rest.
#include "port/gameplay/game/om_slide_spin.h"

#include <math.h>

#include "game/creature.h"
#include "game/hub.h"
#include "game/main.h"
#include "game/move.h"
#include "kamath/katrig.h"
#include "kaps2/ps2ctl.h"
#include "port/gameplay/game/om_live.h"
#include "port/host/om_hz.h"

// Gives a spin started out of a slide, or just after one, the slide's speed and its own steering,
// and tilts the hero for drawing. The before hook hides slide and crawl from the console step, and
// the after hook sees whether a spin began, then updates hold, jump and ramp. The loop hook turns
// those into speed, friction and heading, and the lean and unlean hooks bracket drawing. All share
// om_ss, whose frame stamp from the after hook tells the others whether the state is still
// current.
om_ss_state_s om_ss = {false, false, false, false, 0, 0, 0, -1, 0.0f, 0.0f, 0, 0, 0.0f, 0.0f, 0.0f, 0, 0};

namespace {

enum { SQUARE = 0x80, CROSS = 0x40, LEVEL_FIRE_BOSS = 22 };
constexpr float TURN = 6.28318530718f / 65536.0f;
const char *const SWITCH = "movement.tarko.slide_spin";

creature_s *om_ss_tilted_of;

const MoveInfo *moves_of(const creature_s *c) { return c->minfo ? c->minfo : &TarkoMoveInfo; }
bool fresh(void) { return GameTimer.frame - om_ss.frame <= 1; }
// Scales a per-step easing exponent so that 60 steps of 0.8333 amount to 50 steps of 1, giving the
// same turn per second at both rates.
float k_rate(void) { return om_hz == 60 ? 0.8333f : 1.0f; }
bool runs_before_tail(const creature_s *c) { return c->spin && c->spintime < c->spinend - moves_of(c)->spinslow; }
bool held_by_boss(void) { return Level == LEVEL_FIRE_BOSS && FireBossHoldPlayer; }

// Leaves tilted alone, so a lean still in force can be undone.
void reset(void)
{
    om_ss.late = -1;
    om_ss.on = false;
    om_ss.bank = om_ss.ramp = om_ss.jump = om_ss.hold = 0.0f;
}

float clamp(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

struct v3 {
    float x, y, z;
};
v3 add(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
v3 mul(v3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
v3 unit_or_zero(v3 a)
{
    const float n = sqrtf(dot(a, a));
    return n < 0.001f ? v3{0.0f, 0.0f, 0.0f} : mul(a, 1.0f / n);
}
// Removes the part of a that lies along the second vector, which must be of unit length or zero.
v3 without(v3 a, v3 along) { return add(a, mul(along, -dot(a, along))); }
// Half a turn rounds to 32768 and wraps to -32768, which is the same direction.
int16_t to_angle(float radians) { return (int16_t)lroundf(radians / TURN); }

} // namespace

void om_slide_spin_before(creature_s *c, kapad_s *pad)
{
    om_ss.faked = om_ss.wanted = false;
    const bool on = om_profile_live.movement.tarko.slide_spin != 0;
    const bool hero = om_tarko_on_foot(c);
    if (!on || !hero || !fresh())
        reset();
    if (!on || !hero)
        return;
    const om_move_tarko_s *foot = om_foot(c);
    const obj_s *b = &c->obj;
    if (c->slidetime) {
        om_ss.slide_v = sqrtf(b->mom.x * b->mom.x + b->mom.z * b->mom.z);
        om_ss.late = 0;
    } else {
        if (om_ss.late < 0)
            return;
        // With a window of 3 frames, steps 1 to 3 after the slide pass and the fourth closes it.
        if (++om_ss.late > om_apply_frames(foot->slide_spin_late_ms)) {
            om_ss.late = -1;
            return;
        }
    }
    const int held = pad ? pad->buttons : 0;
    if (!(held & SQUARE) || c->spin || ((held & CROSS) && c->jump == 0))
        return;
    if (held_by_boss() || c->aiming || c->nocontrol || plr_rebound || !(c->slam == 0 || c->slam >= 3))
        return;
    om_ss.wanted = true;
    om_ss.old_slide = c->slidetime;
    om_ss.old_crawl = c->crouch;
    // Stays false when nothing had to be cleared, as in the late window; wanted alone then lets
    // the after hook recognise the spin.
    om_ss.faked = c->slidetime != 0 || c->crouch != 0;
    c->slidetime = 0;
    c->crouch = 0;
}

void om_slide_spin_after(creature_s *c)
{
    const bool started = om_ss.wanted && c->spin == 1 && c->spintime == 0;
    if (!started && om_ss.faked) {
        c->slidetime = om_ss.old_slide;
        c->crouch = om_ss.old_crawl;
    }
    om_ss.faked = om_ss.wanted = false;
    om_ss.frame = GameTimer.frame;
    if (!om_profile_live.movement.tarko.slide_spin) {
        reset();
        om_ss.ramp = 0.0f;
        return;
    }
    const om_move_tarko_s &t = om_profile_live.movement.tarko;
    const obj_s *b = &c->obj;
    const MoveInfo *mi = moves_of(c);
    if (started) {
        om_ss.on = true;
        // Keeps a percentage of the slide's speed: 80 of a speed of 10 holds 8.
        om_ss.hold = (float)t.slide_spin_kept * om_ss.slide_v / 100.0f;
        const float speed = sqrtf(b->mom.x * b->mom.x + b->mom.z * b->mom.z);
        om_ss.heading = speed > 0.001f ? (uint16_t)KaAtan2D(b->mom.x, b->mom.z) : b->yrot;
        om_ss.ticks = 0;
        om_ss.bank = 0.0f;
        om_ss.late = -1;
        om_ss.jump = 0.0f;
    } else if (om_ss.on) {
        om_ss.ticks++;
    }
    // Comes before the end-of-spin test below, which would zero hold and lose the speed. Only the
    // excess over running speed is cut: a hold of 10, a run speed of 6 and a share of 50 give 8.
    if (c->jump == 1 && c->jumpframe == 1 && om_ss.hold > 0.0f) {
        const float top = mi->runspeed;
        om_ss.jump = om_ss.hold <= top ? om_ss.hold : top + (float)t.slide_spin_jump * (om_ss.hold - top) / 100.0f;
        om_ss.hold = 0.0f;
    }
    if (b->dead || c->nocontrol || b->shape || !om_tarko_on_foot(c) || c->slidetime || !c->spin ||
        c->spintime >= c->spinend - mi->spinslow) {
        om_ss.on = false;
        om_ss.hold = 0.0f;
    }
    if (b->ground || c->jump == 0)
        om_ss.jump = 0.0f;
    if (om_ss.on) {
        const float r = om_hz == 60 ? 5.0f : 4.0f;
        const float rise = (float)(om_ss.ticks + 1) / r;
        const float fall = (float)(c->spinend - mi->spinslow - c->spintime - 1) / r;
        // The smaller of the two ramps wins, so the lean grows over the first 4 or 5 frames and is
        // back at zero on the last step before the spin's slow tail.
        om_ss.ramp = clamp(rise < fall ? rise : fall, 0.0f, 1.0f);
    } else {
        om_ss.ramp = 0.0f;
    }
}

void om_slide_spin_loop(creature_s *c, uint16_t *heading)
{
    if (!fresh())
        return;
    const om_move_tarko_s &t = om_profile_live.movement.tarko;
    const obj_s *b = &c->obj;
    const float k = (float)t.slide_spin_steer / 100.0f * k_rate();
    float target = 0.0f;
    if (om_ss.hold > 0.0f && heading) {
        if (!t.slide_spin)
            om_deviation_off(SWITCH);
        // The 16-bit wrap picks the shorter way round: from 65000 to 500 is +1036. With the stick
        // at rest the heading holds.
        const int d = b->stick != 0.0f ? (int16_t)(uint16_t)(*heading - om_ss.heading) : 0;
        // At a steer of 100 and 50 Hz each step closes a quarter of the gap; at 0 the power is 1
        // and the heading never turns.
        om_ss.heading = (uint16_t)(om_ss.heading + (int)((float)d * (1.0f - powf(0.75f, k))));
        *heading = om_ss.heading;
        if (t.slide_spin_steer > 0)
            target = KaSin(d);
        if (in_speed < om_ss.hold)
            in_speed = om_ss.hold;
        const float along = b->mom.x * KaSin(om_ss.heading) + b->mom.z * KaCos(om_ss.heading);
        // The two values differ by 1.2 squared, as a speed change per frame per frame does between
        // 50 and 60 Hz.
        const float pull = om_hz == 60 ? 0.015f : 0.0216f;
        if (om_ss.hold > along && in_f_friction < pull)
            in_f_friction = pull;
    } else if (om_ss.jump > 0.0f && !b->ground && !plr_rebound && b->stick != 0.0f && in_speed > 0.0f) {
        if (in_speed < om_ss.jump)
            in_speed = om_ss.jump;
    }
    // Runs outside both branches, so the bank also eases back to zero once steering stops.
    om_ss.bank += (target - om_ss.bank) * (1.0f - powf(0.65f, k_rate()));
}

void om_slide_spin_lean(creature_s *list, int count)
{
    creature_s *c = player;
    if (!c || !list || c < list || c >= list + count || om_ss.ramp <= 0.0f || c->obj.dead || !runs_before_tail(c))
        return;
    const om_move_tarko_s &t = om_profile_live.movement.tarko;
    obj_s *b = &c->obj;
    const float a = (float)(int16_t)b->xrot * TURN, bz = (float)(int16_t)b->zrot * TURN;
    // The hero's up axis under his present tilts, so the lean adds to a slope's tilt instead of
    // replacing it.
    const v3 up = {-sinf(bz), cosf(a) * cosf(bz), sinf(a) * cosf(bz)};
    const float h = (float)om_ss.heading * TURN;
    const v3 fwd = unit_or_zero(without({sinf(h), 0.0f, cosf(h)}, up));
    const v3 side = unit_or_zero(without(without({cosf(h), 0.0f, -sinf(h)}, up), fwd));
    const float deg = 3.14159265359f / 180.0f;
    const float lean = (float)t.slide_spin_lean * om_ss.ramp * deg;
    const float bank = (float)t.slide_spin_bank * om_ss.ramp * om_ss.bank * deg;
    const v3 v = add(mul(up, cosf(lean)), mul(fwd, sinf(lean)));
    const v3 w = add(mul(v, cosf(bank)), mul(side, sinf(bank)));
    // The drawn tilts overwrite the real ones, so each lean needs its unlean before the next, or
    // the leaned angles would be saved as the originals.
    om_ss.xrot = b->xrot;
    om_ss.zrot = b->zrot;
    om_ss.tilted = true;
    om_ss_tilted_of = c;
    const float wx = clamp(w.x, -1.0f, 1.0f);
    // Inverts the up formula above. On flat ground with heading 0, a lean of 10 degrees gives w =
    // (0, cos 10, sin 10), so xrot becomes about 1820 and zrot stays 0.
    b->xrot = (uint16_t)to_angle(atan2f(w.z, w.y));
    b->zrot = (uint16_t)to_angle(atan2f(-wx, sqrtf(1.0f - wx * wx)));
}

void om_slide_spin_unlean(void)
{
    if (!om_ss.tilted)
        return;
    // Restores the creature that was tilted, even if player has changed since.
    if (om_ss_tilted_of) {
        om_ss_tilted_of->obj.xrot = om_ss.xrot;
        om_ss_tilted_of->obj.zrot = om_ss.zrot;
    }
    om_ss.tilted = false;
    om_ss_tilted_of = nullptr;
}
