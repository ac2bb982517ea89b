// The movement steps a body runs each tick besides its collision passes.
#include "game/move.h"

#include <math.h>

#include "game/crate.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/level.h"
#include "game/main.h"
#include "game/mask.h"
#include "game/menu.h"
#include "game/hub.h"
#include "game/game_deb.h"
#include "game/sfx.h"
#include "game/target.h"
#include "game/transp.h"
#include "game/vehicle.h"
#include "kamath/kamtx.h"
#include "ka3d/karndr.h"
#include "kaps2/ps2ctl.h"
#include "kaps2/ps2video.h"
#include "gamelib/terrain.h"
#include "kamath/katrig.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_hz.h"

namespace {

// Steers the player and carries him through one tick, with helpers for tilt, surface and momentum
// that take a plain body. SteerPlayer turns the stick into heading and momentum; PlayerGroundStep
// then applies that momentum through the terrain, runs the collisions, probes the ground and
// settles contact, water, bars and tilt. The steps talk through globals: in_speed and the two
// frictions feed MoveLoopXZ, the shadow probe's results feed GetSurfaceInfo, and its roof tilts
// feed ObjectRotation, so that order has to be kept. Angles are 16-bit, 0x10000 to a full turn,
// and per-tick constants come in pairs for 60 and 50 Hz. This height stands for "nothing found".
constexpr float NO_HEIGHT = 2000000.0f;
// A body's flags: the player's own, drawn upside down (on a roof), never
// tilted.
constexpr uint32_t BODY_PLAYER = 0x1, BODY_ROOF = 0x10000, BODY_UPRIGHT = 0x20000;
// The rides whose tilt differs: one always stays level, the submarine
// pitches with the stick, one is not tilted off the ground.
constexpr int RIDE_LEVEL = 59, RIDE_SUBMARINE = 32, RIDE_LEVEL_IN_AIR = 153;
// The swimmer's pitch: under 2732 (15 degrees) either way the floor and the
// roof are not looked at.
constexpr int SWIM_PITCH_EDGE = 2732;

bool at60(void) { return om_hz == 60; }

// The tilts of a normal, as FindAnglesZX, without its scratch globals.
void angles_of(const kavec_s *n, int *xrot, int *zrot)
{
    // The x tilt is found first; turning the normal by it leaves ry, the length of its y and z
    // part, from which the z tilt follows. A straight-up normal gives 0 for both.
    int x = KaAtan2D(n->z, n->y);
    float ry = n->y * KaCos(x) + n->z * KaSin(x);
    *xrot = x;
    *zrot = -KaAtan2D(n->x, ry);
}

// objbot and objtop are offsets from pos in the body's own size, so they must be scaled before
// they are compared with world heights.
float bottom_of(const obj_s *b) { return b->pos.y + b->objbot * b->scale; }
float top_of(const obj_s *b) { return b->pos.y + b->objtop * b->scale; }

const kavec_s UP = {0.0f, 1.0f, 0.0f};

void conveyor_push(obj_s *b, int old_surface, int surface)
{
    const float c = at60() ? 0.025f : 0.03f;
    if (surface == TERSURFACE_CONVEYOR) {
        kavec_s d;
        ShadowDir(&d);
        // The belt runs a quarter turn from the direction ShadowDir gives. The body is moved
        // directly, 0.025 or 0.03 a tick, which is 1.5 units a second at either rate, and its
        // whole travel since oldpos is kept for the moment it steps off.
        plr_conveyor_yrot = KaAtan2D(d.x, d.z) + 0x4000;
        b->pos.x += KaSin(plr_conveyor_yrot) * c;
        b->pos.z += KaCos(plr_conveyor_yrot) * c;
        plr_conveyor_mom = {b->pos.x - b->oldpos.x, b->pos.y - b->oldpos.y, b->pos.z - b->oldpos.z};
    } else if (old_surface == TERSURFACE_CONVEYOR) {
        // Reached only on the tick the surface changes away from the belt. If the last travel was
        // within a quarter turn of the belt's direction, the body leaves with twice the belt's
        // step as momentum; walking against the belt gives no push.
        int moved = KaAtan2D(plr_conveyor_mom.x, plr_conveyor_mom.z);
        int d = RotDiff(moved, plr_conveyor_yrot);
        if (d > -0x4000 && d < 0x4000) {
            b->mom.x = KaSin(plr_conveyor_yrot) * c * 2.0f;
            b->mom.z = KaCos(plr_conveyor_yrot) * c * 2.0f;
        }
    }
}

// The swimmer's pitch target: the stick's lean, pulled level near the
// floor, the roof and a crate overhead so that he does not dive into them.
int swim_pitch(obj_s *b)
{
    int p;
    if (b->stick != 0.0f && fabsf(b->stickx) >= 1.0f / 3.0f) {
        // The heading maps to 0x4000 for a full rise, 0x8000 for level and 0xC000 for a full dive,
        // as steer_side takes the sine of the resulting tilt for the vertical speed.
        int d = RotDiff(0, b->wantyrot);
        p = (d < 0 ? -d : d) + 0x4000;
    } else {
        p = om_ee_s32(b->sticky * 16384.0f);
    }
    // Read as signed, a dive is negative: 0xC000 becomes -0x4000, which the floor test below
    // expects.
    const int16_t angle = (int16_t)p;
    bool crates;
    if (b->shadow != NO_HEIGHT && angle >= -32767 && angle <= -SWIM_PITCH_EDGE) {
        // Under one unit above the floor the dive flattens with the distance: 0.5 gives -8192, 45
        // degrees down, and 0 gives level.
        float h = bottom_of(b) - b->shadow;
        if (h < 1.0f)
            p = -(int)(h * 16384.0f);
        crates = false;
    } else if (b->roofheight != NO_HEIGHT && p >= SWIM_PITCH_EDGE) {
        // The same rule for the roof: a gap of 0.5 limits the climb to 45 degrees. Crates are
        // looked at only if the roof has not already set the pitch.
        float gap = b->roofheight - top_of(b);
        if (gap < 1.0f) {
            p = om_ee_s32(gap * 16384.0f);
            crates = false;
        } else {
            crates = true;
        }
    } else {
        crates = p >= 0;
    }
    if (crates) {
        // The crate search starts from the middle of the body, while the gap is measured from its
        // top. A top already past the crate's bottom counts as a gap of 0, so the pitch goes level
        // and not negative.
        kavec_s mid = {b->pos.x, b->pos.y + (b->objbot + b->objtop) * b->scale * 0.5f, b->pos.z};
        float above = CrateBottomAbove(&mid);
        if (above != NO_HEIGHT) {
            float gap = above - top_of(b);
            if (gap < 1.0f)
                p = (int)((gap < 0.0f ? 0.0f : gap) * 16384.0f);
        }
    }
    return p;
}

} // namespace

// Per ground type: grip, -1, flags.
tersurface_s TerSurface[TERSURFACE_TYPES] = {
    {1.0f, -1, 0x08}, {0.15f, -1, 0x28}, {1.0f, -1, 0x08}, {1.0f, -1, 0x01},
    {1.0f, -1, 0x02}, {1.0f, -1, 0x04}, {1.0f, -1, 0x00}, {1.0f, -1, 0x01},
    {1.0f, -1, 0x08}, {1.0f, -1, 0x10}, {1.0f, -1, 0x00}, {1.0f, -1, 0x00},
    {0.15f, -1, 0x28}, {0.15f, -1, 0x2c}, {1.0f, -1, 0x04}, {1.0f, -1, 0x00}};
terlayer_s TerLayer[TERLAYER_TYPES] = {
    {1.0f, -1, 0},    {2.0f, -1, 0},    {1.0f, -1, 0},    {3.0f, -1, 0},    {3.0f, -1, 0x08}, {1.0f, -1, 0x40},
    {1.0f, -1, 0x40}, {1.0f, -1, 0x40}, {1.0f, -1, 0x40}, {1.0f, -1, 0x40}, {1.0f, -1, 0x40}};
// What MoveLoopXZ works with: the forward speed to reach, and the forward and sideways change
// allowed per tick. They keep the last caller's values, so set all three before calling it.
float in_speed, in_f_friction, in_s_friction;
float GRAVITY = -0.0072f;
// Limits vertical momentum in both directions, rising as well as falling; see clamp_fall.
float TERMINALVELOCITY = 0.24f;
float SWEEPATTACKSTARTTIME = 15.0f;
float SWEEPATTACKENDTIME = 25.0f;
int32_t plr_conveyor_yrot;
kavec_s plr_conveyor_mom;

// Leaves its result in temp_xrot and temp_zrot, where it lasts only until the next call.
void FindAnglesZX(kavec_s *n)
{
    int x, z;
    angles_of(n, &x, &z);
    temp_xrot = x;
    temp_zrot = z;
}

// Turns the momentum into the heading's own axes, wears the sideways part down to zero, brings the
// forward part to in_speed and turns both back. Without a heading the body's yrot is used.
// Vertical momentum is not touched.
void MoveLoopXZ__retail(obj_s *b, uint16_t *heading)
{
    const int h = heading ? *heading : b->yrot;
    const float s = KaSin(h), c = KaCos(h);
    float lx = b->mom.x * c - b->mom.z * s;
    float lz = b->mom.x * s + b->mom.z * c;

    // Friction stops at zero, so it can never push the body the other way.
    if (lx > 0.0f) {
        lx -= in_s_friction;
        if (lx < 0.0f)
            lx = 0.0f;
    } else if (lx < 0.0f) {
        lx += in_s_friction;
        if (lx > 0.0f)
            lx = 0.0f;
    }
    // A fast sideways slide also loses a quarter of what lies above the limit each tick: at 60 Hz
    // 0.115 becomes 0.105.
    const float limit = at60() ? 0.075f : 0.09f;
    if (lx < -limit)
        lx += (-limit - lx) * 0.25f;
    else if (lx > limit)
        lx += (limit - lx) * 0.25f;
    b->smom = lx;
    b->smomabs = fabsf(lx);

    // Approaches the target from either side and stops on it: at 0.005 a tick, going from 0.02 to
    // 0.05 takes about six ticks.
    if (lz > in_speed) {
        lz -= in_f_friction;
        if (lz < in_speed)
            lz = in_speed;
    } else if (lz < in_speed) {
        lz += in_f_friction;
        if (lz > in_speed)
            lz = in_speed;
    }
    b->fmom = lz;
    b->fmomabs = fabsf(lz);
    b->mom.x = lx * c + lz * s;
    b->mom.z = lz * c - lx * s;
}

// Reads what the last shadow probe left in the Shad and EShad globals, so call it right after the
// probe, with the height the probe returned. Mode 0 refreshes the reflecting height, layer and
// roof only; any other mode also takes over the surface and its normal, and from mode 2 on a
// conveyor pushes the grounded player.
void GetSurfaceInfo(obj_s *b, int mode, float y)
{
    int t = 0;
    if (y != NO_HEIGHT) {
        // A type outside TerSurface becomes 0, so the table can be indexed with it.
        t = ShadowInfo();
        if (t < 0 || t >= TERSURFACE_TYPES)
            t = 0;
    }
    b->surfaceheight = (y != NO_HEIGHT && (TerSurface[t].flags & TERSURFACE_REFLECT)) ? y : NO_HEIGHT;

    if (mode != 0) {
        // Kept because conveyor_push needs the old surface to notice the body stepping off.
        const int old = b->surface;
        b->surface = (uint8_t)t;
        if (b->shadow == NO_HEIGHT) {
            b->shadow = SAFEY;
            b->shadnorm = UP;
        } else {
            b->shadnorm = ShadNorm;
            if ((b->flags & BODY_PLAYER) && mode >= 2 && b->ground)
                conveyor_push(b, old, t);
        }
    }

    const float bottom = bottom_of(b);
    b->layershadow = EShadY;
    // A layer counts only while it lies above the body's bottom, that is, when the body stands in
    // it. Otherwise layer is 255, which the rest of the code takes as no layer.
    if (b->layershadow != NO_HEIGHT && b->layershadow > bottom) {
        unsigned l = (uint8_t)EShadowInfo();
        if (l >= TERLAYER_TYPES)
            l = 0;
        b->layer = (uint8_t)l;
        // A layer with this flag sets only its number; the layer normal and tilts keep their
        // previous values.
        if (!(TerLayer[l].flags & TERLAYER_NONE)) {
            int x, z;
            b->layernorm = EShadNorm;
            angles_of(&b->layernorm, &x, &z);
            b->layer_xrot = (uint16_t)x;
            b->layer_zrot = (uint16_t)z;
        }
    } else {
        b->layer = 255;
        b->layernorm = UP;
        b->layer_xrot = b->layer_zrot = 0;
    }

    b->roofheight = ShadRoofY;
    if (b->roofheight != NO_HEIGHT && b->roofheight > bottom) {
        uint8_t r = (uint8_t)ShadowRoofInfo();
        // A roof type above 15 is treated as 0: 0x12 becomes 0, 0x09 stays 9.
        b->roof = (r & 0xF0) ? 0 : r;
        // The roof's normal is reversed so that its tilts are measured the same way as a floor's.
        // They go to the temp_roof globals, which ObjectRotation reads for a body on the roof, so
        // this must run before it.
        b->roofnorm = {-ShadRoofNorm.x, -ShadRoofNorm.y, -ShadRoofNorm.z};
        int x, z;
        angles_of(&b->roofnorm, &x, &z);
        temp_roof_xrot = x;
        temp_roof_zrot = z;
    } else {
        b->roof = 255;
        b->roofnorm = UP;
        temp_roof_xrot = temp_roof_zrot = 0;
    }
}

// Mode 1 sets the tilts at once, mode 2 eases towards them, and other modes leave the body's own
// angles alone. With blend set, the tilt on a slope grows with the body's speed.
void ObjectRotation__retail(obj_s *b, int mode, int blend)
{
    const bool is_player = (b->flags & BODY_PLAYER) != 0;
    const int v = (is_player && VEHICLECONTROL == 1) ? b->vehicle : -1;
    const bool near = bottom_of(b) < b->shadow + 0.25f;

    int bx = 0, bz = 0;
    // The flat normal is an exact test because UP is stored as exactly these numbers. Blending has
    // nothing to do there.
    if (b->shadnorm.x == 0.0f && b->shadnorm.y == 1.0f && b->shadnorm.z == 0.0f) {
        temp_xrot = temp_zrot = 0;
        blend = 0;
    } else {
        if (blend) {
            // Mixes the normal with straight up by speed: at half of 0.1667 a normal with y 0.8
            // counts as 0.9, and a body at rest stands upright on the slope.
            float k = b->xzdist / (at60() ? 0.1667f : 0.2f);
            if (k > 1.0f)
                k = 1.0f;
            kavec_s n = {b->shadnorm.x * k, 1.0f + (b->shadnorm.y - 1.0f) * k, b->shadnorm.z * k};
            angles_of(&n, &bx, &bz);
        }
        FindAnglesZX(&b->shadnorm);
    }

    if (b->flags & BODY_ROOF) {
        // On the roof the body follows the roof's tilt and the floor's is only recorded. When
        // easing, roof_xrot seeks the roof and xrot seeks roof_xrot, which smooths the turn twice.
        if (mode == 1) {
            b->surface_xrot = (uint16_t)temp_xrot;
            b->surface_zrot = (uint16_t)temp_zrot;
            b->roof_xrot = b->xrot = (uint16_t)temp_roof_xrot;
            b->roof_zrot = b->zrot = (uint16_t)temp_roof_zrot;
        } else if (mode == 2) {
            b->surface_xrot = (uint16_t)SeekRot(b->surface_xrot, temp_xrot, 3);
            b->surface_zrot = (uint16_t)SeekRot(b->surface_zrot, temp_zrot, 3);
            b->roof_xrot = (uint16_t)SeekRot(b->roof_xrot, temp_roof_xrot, 3);
            b->roof_zrot = (uint16_t)SeekRot(b->roof_zrot, temp_roof_zrot, 3);
            b->xrot = (uint16_t)SeekRot(b->xrot, b->roof_xrot, 2);
            b->zrot = (uint16_t)SeekRot(b->zrot, b->roof_zrot, 2);
        }
        return;
    }

    if (mode == 1) {
        b->surface_xrot = (uint16_t)temp_xrot;
        b->surface_zrot = (uint16_t)temp_zrot;
        // Away from the ground, or on the ride that stays level, the body starts without tilt.
        if (near && v != RIDE_LEVEL) {
            b->xrot = (uint16_t)temp_xrot;
            b->zrot = (uint16_t)temp_zrot;
        } else {
            b->xrot = b->zrot = 0;
        }
        return;
    }
    if (mode != 2)
        return;

    b->surface_xrot = (uint16_t)SeekRot(b->surface_xrot, temp_xrot, 3);
    b->surface_zrot = (uint16_t)SeekRot(b->surface_zrot, temp_zrot, 3);
    if (is_player && VEHICLECONTROL == 2) {
        // The swimmer ignores the slope altogether; his pitch comes from the stick and the
        // clearances, and he never leans sideways.
        b->xrot = (uint16_t)SeekRot(b->xrot, swim_pitch(b), 5);
        b->zrot = 0;
    } else if (v == RIDE_LEVEL) {
        b->xrot = b->zrot = 0;
    } else if (v == RIDE_SUBMARINE) {
        // Same mapping as the swimmer's, from 0x4000 to 0xC000, but without the floor and roof
        // checks. With the stick released it eases back to level.
        int target = 0;
        if (b->stick > 0.0f) {
            int d = RotDiff(0, b->wantyrot);
            target = (d < 0 ? -d : d) + 0x4000;
        }
        b->xrot = (uint16_t)SeekRot(b->xrot, target, 5);
        b->zrot = 0;
    } else {
        // Off the ground the targets stay 0, so a body in the air levels out.
        int tx = 0, tz = 0;
        if (near) {
            tx = blend ? bx : b->surface_xrot;
            tz = blend ? bz : b->surface_zrot;
        }
        // Leaves the tilt exactly as it was instead of levelling it. The surface angles above have
        // already been updated.
        if ((b->flags & BODY_UPRIGHT) || (v == RIDE_LEVEL_IN_AIR && !near))
            return;
        b->xrot = (uint16_t)SeekRot(b->xrot, tx, 2);
        b->zrot = (uint16_t)SeekRot(b->zrot, tz, 2);
    }
}

void ScaleFlatShadow(kavec_s *out, float h, float g, float s)
{
    // The shadow shrinks with height: full size at or below the ground, three quarters at 1 unit,
    // half from 2 units on. Its y size is 0 to keep it flat.
    const float d = h - g;
    float size;
    if (d <= 0.0f)
        size = s;
    else if (d >= 2.0f)
        size = s * 0.5f;
    else
        size = s - s * d / 4.0f;
    *out = {size, 0.0f, size};
}

// ---- the player's steering and ground step ---------------------------------------------------

// Debug switch: the player cannot step off the terrain (he is put back).
int32_t NOTERRAINSTOP;
// Whether a jump may start this tick (the ground grace of the last tick),
// and whether the last ground probe found any ground.
int32_t plr_allow_jump;
int32_t plr_terrain_ok;
// The aim: the muzzle, the sight's turn and how far behind the muzzle the
// ray starts, for the fruit launcher and the mech gun.
kavec_s plr_target_firepos;
kamtx_s plr_target_mtx;
float BAZOOKATARGETHACK, MECHTARGETHACK;

namespace {

// The rides the player's tick steers along a rail, and the ones that skip
// the collision and fruit passes (they run their own).
bool rail_ride(int v) { return v == 107 || v == 153 || v == 160 || v == 161 || v == 178; }
bool own_collisions(int v) { return v == 137 || v == 161; }

float tick_length(void) { return at60() ? 1.0f / 60.0f : 0.02f; }
// Both frictions' base step: how fast momentum meets its target per tick.
float base_friction(void) { return at60() ? 0.005f : 0.0072f; }
// The swimmer's and the submarine's turn limit per tick.
int swim_turn(void) { return at60() ? 0x2D8 : 0x369; }

// A missing pad counts as no buttons held.
int held_of(const kapad_s *p) { return p ? p->buttons : 0; }

bool spin_counting(const creature_s *c, const MoveInfo *mi)
{
    // The last spinslow ticks of a spin no longer count, so speed and friction return to normal
    // before the spin has ended.
    return c->spin && c->spintime < c->spinend - mi->spinslow;
}

bool hanging(const obj_s *b, const creature_s *c, const MoveInfo *mi)
{
    // Shape 2 counts outright; shape 1, which the ground step sets under bars, only during the
    // counting part of a spin.
    return b->shape == 2 || (b->shape == 1 && spin_counting(c, mi));
}

int16_t turn_toward(int from, int to, int limit)
{
    // Takes the signed difference so that the turn goes the short way, at most limit a tick: with
    // 0x2D8, a difference of 0x1000 turns 0x2D8 and one of 0x100 arrives.
    int d = RotDiff(from, to);
    if (d > limit)
        d = limit;
    else if (d < -limit)
        d = -limit;
    return (int16_t)(from + d);
}

// The heading only ever settles facing one side of the screen or the other:
// a stick leaning sideways picks that side, one held close to straight up or
// down keeps the side the body faces.
void side_heading(obj_s *b, bool input)
{
    if (input) {
        int d = RotDiff(0, b->wantyrot);
        int a = d < 0 ? -d : d;
        // 0x2AAB is 60 degrees, so only a lean between 60 and 120 degrees from heading 0 picks a
        // side: 0 for the positive one, 0x8000 for the other.
        if (a > 0x2AAB && a < 0x8000 - 0x2AAB)
            b->targetyrot = (int16_t)(d > 0 ? 0 : 0x8000);
    }
}

// Sets the whole remaining distance as this tick's momentum, so a body pushed off the line comes
// back in one move if nothing blocks it. Without a start position the line is x 0.
void draw_back_to_start(obj_s *b) { b->mom.x = (pos_START ? pos_START->x : 0.0f) - b->pos.x; }

void approach(float *v, float target, float step)
{
    // Moves by at most step and stops on the target, so the value does not swing around it.
    if (*v < target) {
        *v += step;
        if (*v > target)
            *v = target;
    } else if (*v > target) {
        *v -= step;
        if (*v < target)
            *v = target;
    }
}

void clamp_fall(obj_s *b)
{
    if (b->mom.y > TERMINALVELOCITY)
        b->mom.y = TERMINALVELOCITY;
    else if (b->mom.y < -TERMINALVELOCITY)
        b->mom.y = -TERMINALVELOCITY;
}

void set_railfacing(obj_s *b)
{
    // 0 means facing along the rail within 60 degrees, 1 facing back along it (over 120), 2
    // standing across it. It stays 0 without a rail, and must be set after yrot has its new value.
    b->railfacing = 0;
    if (!best_cRPos)
        return;
    int d = RotDiff(b->yrot, best_railangle);
    if (d < 0)
        d = -d;
    if (d > 0x5555)
        b->railfacing = 1;
    else if (d > 0x2AAA)
        b->railfacing = 2;
}

// The swimmer and the submarine side-scroll: they face left or right, rise
// and sink with the stick and are drawn back to the start's depth in x.
void steer_side(creature_s *c, const MoveInfo *mi, bool swimmer)
{
    obj_s *b = &c->obj;
    const bool input = b->stickx != 0.0f || b->sticky != 0.0f;
    side_heading(b, input);
    // With the stick released the swimmer snaps to his side at once; otherwise the turn is limited
    // per tick.
    if (swimmer && !input)
        b->yrot = (uint16_t)b->targetyrot;
    else
        b->yrot = (uint16_t)turn_toward(b->yrot, b->targetyrot, swim_turn());
    b->dyrot = 0;
    const float w = b->stick;
    float fr = base_friction();
    if (swimmer) {
        const bool spinning = spin_counting(c, mi);
        in_speed = spinning ? mi->sprintspeed : w;
        // Outside a spin or a shot the friction drops to a tenth, so the swimmer glides on instead
        // of stopping.
        if (!spinning && !c->shotwait)
            fr = at60() ? 0.0005f : 0.00072f;
        in_s_friction = in_f_friction = fr;
        // Climbs or dives along the tilt ObjectRotation last set, so its easing also softens the
        // change of depth. Without input he sinks slowly, 0.25 units a second at either rate.
        const float pitch = KaSin((int16_t)b->xrot) * in_speed;
        const float sink = at60() ? -0.0041667f : -0.005f;
        approach(&b->mom.y, input ? pitch : sink, in_s_friction);
    } else {
        in_speed = w;
        in_f_friction = at60() ? 0.005f : 0.0072f;
        in_s_friction = at60() ? 0.001f : 0.00144f;
        approach(&b->mom.y, b->sticky * w, in_s_friction);
    }
    // Sideways motion is along z, in the direction the body faces: forward at heading 0, back at
    // 0x8000. A lean under a third gives none, so a stick held up or down only changes the depth.
    const float side = fabsf(b->stickx) >= 1.0f / 3.0f ? (KaCos(b->yrot) >= 0.0f ? w : -w) : 0.0f;
    approach(&b->mom.z, side, in_s_friction);
    draw_back_to_start(b);
}

// The rides that follow a rail: the target heading is the rail's, the stick
// leans off it where the rail allows.
void steer_rail_ride(creature_s *c, kapad_s *pad, const MoveInfo *mi, int v)
{
    obj_s *b = &c->obj;
    const int held = held_of(pad);
    float s;
    // The speed depends on the level before the ride: level 22 can hold the player still, level 3
    // uses speeds per second turned into a tick's step, and elsewhere held buttons choose between
    // sprinting and running.
    if (Level == 22) {
        c->sprint = 0;
        s = FireBossHoldPlayer ? 0.0f : (held & 0x80) ? mi->sprintspeed : mi->runspeed;
    } else if (Level == 3) {
        s = (c->shottime ? DREVANLYBOOSTSPEED : DREVANLYSPEED) * tick_length() * offroader_speedtime;
        if (b->ground && b->surface == 10)
            s *= 0.25f;
    } else if ((held & (0x08 | 0x20)) || (v == 153 && (held & 0x40))) {
        s = mi->sprintspeed;
        c->sprint = 1;
    } else {
        s = mi->runspeed;
        c->sprint = 0;
    }
    if (best_cRPos) {
        b->targetyrot = (int16_t)best_railangle;
        // The camera's side of the strip says whether the stick may lean:
        // behind it steers as it is, ahead of it (looking back) reversed.
        const int flags = best_cRPos->camside & 3;
        if (flags || Level == 9) {
            // The furthest lean off the rail at full stick: 22.5 degrees by default, 60 in level
            // 3, 45 on ride 160, and 30 on rides 107 and 178.
            int k = 0x1000;
            if (Level == 3)
                k = 0x2AAB;
            else if (v == 160)
                k = 0x2000;
            else if (v == 107 || v == 178)
                k = 0x1555;
            float off = (float)k * b->stickx;
            if (Level == 9 || !(flags & 1))
                off = -off;
            b->targetyrot = (int16_t)(b->targetyrot + (int)off);
        }
    }
    // Until the countdown ends the ride stands still and does not turn, though its target heading
    // is already up to date.
    if (Level == 3 && DrevanlyCountDownValue > 0) {
        b->dyrot = 0;
        b->mom.x = b->mom.z = 0.0f;
    } else {
        const int16_t before = (int16_t)b->yrot;
        b->yrot = (uint16_t)SeekRot(b->yrot, b->targetyrot, Level == 3 ? 5 : 3);
        b->dyrot = (int16_t)((int16_t)b->yrot - before);
        float f = at60() ? 0.25f : 0.3f;
        if (Level == 3) {
            const float top = OFFROADERSEEK * (at60() ? 1.0f : 1.2f);
            const float base = at60() ? 0.25f : 0.3f;
            // The share grows with speed, from base at rest to top at 0.05 (60 Hz). The larger of
            // this and top is used, so the grip never falls below top.
            const float by_speed = base + (b->xzdist / (at60() ? 0.05f : 0.06f)) * (top - base);
            f = top > by_speed ? top : by_speed;
        }
        // Closes the share f of the gap to the wanted momentum. MoveLoopXZ is not used on rails,
        // so the in_ values play no part.
        b->mom.x += (KaSin(b->yrot) * s - b->mom.x) * f;
        b->mom.z += (KaCos(b->yrot) * s - b->mom.z) * f;
    }
}

// The gyrocopter on a rail moves across it with the stick and changes lane
// with its two buttons.
bool steer_gyro(creature_s *c, kapad_s *pad, const MoveInfo *mi)
{
    obj_s *b = &c->obj;
    // For the first three seconds of level 29 nothing is steered; returning false also makes
    // SteerPlayer skip the fall limit.
    if (Level == 29 && GameTimer.frame < (uint32_t)(at60() ? 180 : 150)) {
        b->railfacing = 0;
        return false;
    }
    const int held = held_of(pad), pressed = pad ? pad->buttons_new : 0;
    kavec_s m = {0.0f, 0.0f, 0.0f};
    // f is a rate per second, multiplied by the tick length below. Without input the ride slows at
    // a third of the rate it answers the stick.
    float f = 0.333f;
    const float ra = KaSin(best_railangle), rc = KaCos(best_railangle);
    if ((b->stickx != 0.0f || b->sticky != 0.0f) && !c->shotwait) {
        // The stick is read in the rail's axes, across and along, and then turned into the world
        // by the rail's angle.
        const float lx = b->stickx * mi->walkspeed, lz = -b->sticky * mi->walkspeed;
        m = {lx * rc + lz * ra, 0.0f, lz * rc - lx * ra};
        f = 1.0f;
    }
    if (pressed & (0x20 | 0x40))
        NewRumble(&c->rumble, 159);
    else if ((held & (0x20 | 0x40)) && qrand() < 0x4000)
        NewRumble(&c->rumble, qrand() / 512);
    if (!c->shotwait) {
        // Both buttons together match neither case. One button first turns the ride to its side
        // and starts a half-second wait; pressed while already facing that way, it pushes along
        // the rail.
        const int one = held & (0x20 | 0x40);
        if (one == 0x20) {
            if (b->railfacing != 1) {
                b->railfacing = 1;
                c->shotwait = (uint8_t)(at60() ? 30 : 25);
            } else {
                m.x -= mi->runspeed * ra;
                m.z -= mi->runspeed * rc;
                f = 1.0f;
            }
        } else if (one == 0x40) {
            if (b->railfacing != 0) {
                b->railfacing = 0;
                c->shotwait = (uint8_t)(at60() ? 30 : 25);
            } else {
                m.x += mi->runspeed * ra;
                m.z += mi->runspeed * rc;
                f = 1.0f;
            }
        }
    }
    const float k = f * tick_length();
    b->mom.x += (m.x - b->mom.x) * k;
    b->mom.z += (m.z - b->mom.z) * k;
    b->targetyrot = (int16_t)(best_railangle + (b->railfacing == 1 ? 0x8000 : 0));
    int d = RotDiff(b->yrot, b->targetyrot);
    // During the wait the turn goes the long way round: a difference of 0x1000 becomes -0xF000.
    // Without this the ride would swing back the short way as soon as its heading passed the
    // halfway point.
    if (c->shotwait && d != 0)
        d = d > 0 ? d - 0x10000 : d + 0x10000;
    // A sixteenth of the gap per tick, in whole numbers, so a difference under 16 is left
    // standing.
    b->yrot = (uint16_t)(b->yrot + d / 16);
    return true;
}

// The fruit launcher's and the mech gun's sight: the aim follows the stick
// within its limits and a ray finds what it points at.
void steer_aim(creature_s *c, int v)
{
    obj_s *b = &c->obj;
    c->aimlost = 0;
    // Remembers whether the last tick had a target, so that the sound further down plays when one
    // is gained and not on every tick it is held.
    const int found_before = plr_target_found;
    plr_target_found = 0;
    const bool input = b->stickx != 0.0f || b->sticky != 0.0f;
    float offset;
    // The aim holds still while a shot is running; the ray below is still cast.
    if (!c->shottime) {
        if (v == 68) {
            // On ride 68 the stick gives a position, up to 30 degrees in pitch and 60 in yaw,
            // approached by a 32nd per tick; letting go brings the sight back to the middle.
            const int tx = input ? (int)(-b->sticky * 5461.0f) : 0;
            const int ty = input ? (int)(b->stickx * 10923.0f) : 0;
            b->aimxrot = (int16_t)(b->aimxrot + (tx - b->aimxrot) / 32);
            b->aimyrot = (int16_t)(b->aimyrot + (ty - b->aimyrot) / 32);
        } else {
            // On other rides the stick gives a speed, 90 degrees a second. Past 75 degrees of yaw
            // the sight stops and half the excess turns the body: 0x100 too far turns it by 0x80.
            int y = b->aimyrot + (int)(b->stickx * 16384.0f * tick_length());
            if (y > 0x3555) {
                b->yrot = (uint16_t)(b->yrot + (y - 0x3555) / 2);
                y = 0x3555;
            } else if (y < -0x3555) {
                b->yrot = (uint16_t)(b->yrot + (y + 0x3555) / 2);
                y = -0x3555;
            }
            int x = b->aimxrot - (int)(b->sticky * 16384.0f * tick_length());
            if (x < -0x1555)
                x = -0x1555;
            else if (x > 0x2AAB)
                x = 0x2AAB;
            b->aimyrot = (int16_t)y;
            b->aimxrot = (int16_t)x;
        }
    }
    offset = v == 68 ? MECHTARGETHACK : BAZOOKATARGETHACK;
    const kamtx_s &muzzle = c->mtxLOCATOR2[0], &sight = c->mtxLOCATOR2[1];
    plr_target_firepos = {muzzle.m[12], muzzle.m[13], muzzle.m[14]};
    plr_target_pos[0] = plr_target_firepos;
    const int yaw = b->aimyrot + b->yrot, pitch = -b->aimxrot;
    plr_target_dir = {KaSin(yaw) * KaCos(pitch), -KaSin(pitch), KaCos(yaw) * KaCos(pitch)};
    // The ray starts offset units behind the muzzle, so something already touching the muzzle can
    // still be hit.
    kavec_s start = {plr_target_pos[0].x - plr_target_dir.x * offset, plr_target_pos[0].y - plr_target_dir.y * offset,
                     plr_target_pos[0].z - plr_target_dir.z * offset};
    plr_target_sightpos = {sight.m[12], sight.m[13], sight.m[14]};
    kavec_s hit;
    GameRayCast(&start, &plr_target_dir, 10.0f, &hit);
    KaMtxSetIdentity(&plr_target_mtx);
    KaMtxRotateX(&plr_target_mtx, pitch);
    KaMtxRotateY(&plr_target_mtx, yaw);
    // How far the hit lies in front of the muzzle along the aim. Zero or less means the ray struck
    // something between its start and the muzzle, and the aim counts as lost.
    const float ahead = (hit.x - plr_target_firepos.x) * plr_target_dir.x +
                        (hit.y - plr_target_firepos.y) * plr_target_dir.y +
                        (hit.z - plr_target_firepos.z) * plr_target_dir.z;
    if (ahead > 0.0f) {
        if (plr_target_found && !found_before && !c->aimlost)
            GameSfx(5, nullptr);
    } else {
        c->aimlost = 1;
    }
    if (qrand() < 0x400)
        GameSfx(3, nullptr);
    plr_target_frame++;
}

void steer_foot(creature_s *c, const MoveInfo *mi, int v)
{
    obj_s *b = &c->obj;
    // Up on the stick walks away from the camera.
    const uint16_t cam = (uint16_t)GameCam.yrot;
    // Rewrites stickx, sticky and wantyrot in place from camera to world axes. It must therefore
    // run once per stick reading, and after steer_aim, which needs the raw stick.
    if (b->stickx != 0.0f || b->sticky != 0.0f) {
        const float s = KaSin(cam), co = KaCos(cam);
        const float x = b->stickx, z = b->sticky;
        b->stickx = x * co + z * s;
        b->sticky = z * co - x * s;
        b->wantyrot = (uint16_t)(b->wantyrot + cam);
    }
    const int16_t before = (int16_t)b->yrot;
    const bool air_slam = (c->slam == 1 || c->slam == 2) && b->ground == 0;
    const bool spin_power = (Game.powerbits & 0x04) || ExtraMoves;
    const bool hang = hanging(b, c, mi);
    const bool mech_busy = v == 68 && (c->shottime || c->shotwait);
    float w = b->stick;
    // The order of these cases decides who owns the heading: a rebound first, then a slide, a slam
    // in the air, the menu that turns him to loadsavepos, and the stick last.
    if (plr_rebound) {
        b->yrot = (uint16_t)b->targetyrot;
        w = 0.0f;
    } else if (c->slidetime) {
        b->yrot = (uint16_t)SeekRot(b->yrot, b->targetyrot, 2);
    } else if (air_slam && ((Game.powerbits & 0x20) || ExtraMoves)) {
        // As a 16-bit angle 0xF5C3 is -0xA3D, so he spins backwards by about 14.4 degrees a tick
        // at 60 Hz.
        b->yrot = (uint16_t)(b->yrot + (at60() ? 0xF5C3 : 0xF334));
    } else if (Cursor.menu == 33) {
        b->targetyrot = (int16_t)KaAtan2D(loadsavepos.x - b->pos.x, loadsavepos.z - b->pos.z);
        b->yrot = (uint16_t)SeekRot(b->yrot, b->targetyrot, 3);
    } else if (!c->slamland && b->stick != 0.0f && !hang && !(c->jump && c->jumplock) && !mech_busy) {
        if (b->stickx != 0.0f || b->sticky != 0.0f)
            b->targetyrot = (int16_t)b->wantyrot;
        int r = 2;
        if (air_slam || (spin_counting(c, mi) && spin_power) || c->aiming)
            r = 5;
        else if (c->crouch)
            r = 4;
        else if (c->tiptoe || v == 68)
            r = 3;
        b->yrot = (uint16_t)SeekRot(b->yrot, b->targetyrot, r);
    }
    b->dyrot = (int16_t)((int16_t)b->yrot - before);

    // The first case that applies sets the speed, so a state that roots him beats sliding,
    // crouching and the rest, and wading beats sprinting.
    if (c->slamland || c->aiming || (c->jump && c->jumplock) || mech_busy)
        in_speed = 0.0f;
    else if (air_slam)
        in_speed = w * 0.1f;
    else if (!hang) {
        if (c->slidetime)
            in_speed = b->character == 1 ? 0.0f : mi->slidespeed;
        else if (c->crouch)
            in_speed = mi->crawlspeed;
        else if (c->tiptoe)
            in_speed = mi->tiptoespeed;
        else if (b->deepwater)
            in_speed = mi->wadespeed;
        else
            in_speed = (c->sprint && w != 0.0f) ? mi->sprintspeed : w;
    } else {
        in_speed = (w != 0.0f && !(b->shape == 2 && spin_counting(c, mi))) ? mi->hangspeed : 0.0f;
    }
    // Comes after the cases above on purpose: a rebound carries him at walking speed whatever they
    // chose.
    if (plr_rebound)
        in_speed = mi->walkspeed;

    float f;
    if (c->slidetime) {
        f = at60() ? 0.015f : 0.0216f;
    } else {
        // The factors multiply: on a floor with grip 0.15 at 60 Hz, 0.005 becomes 0.00075, so
        // stopping takes over six times as long, and without control it falls by another 0.15. A
        // powered spin in the air replaces the value instead of scaling it.
        f = base_friction();
        if (c->nocontrol)
            f *= b->ground ? 0.15f : 0.5f;
        if (b->ground)
            f *= TerSurface[b->surface < TERSURFACE_TYPES ? b->surface : 0].grip;
        else if (spin_counting(c, mi) && spin_power)
            f = at60() ? 0.0016667f : 0.0024f;
        if (c->jump && c->jumptype == 0)
            f *= 0.5f;
        if (c->jump && c->jumptype == 2 && v == 68 && !c->jumplock)
            f *= 0.25f;
    }
    in_s_friction = in_f_friction = f;
}

} // namespace

// The order of the tests matters: rails come first, ride 59 is a gyro only while it has a rail,
// and aiming runs in addition to the steering after it. Only walking goes through MoveLoopXZ, as
// the other ways set the momentum themselves.
void SteerPlayer(creature_s *c, kapad_s *pad, MoveInfo *mi, int v)
{
    obj_s *b = &c->obj;
    if (rail_ride(v)) {
        steer_rail_ride(c, pad, mi, v);
        clamp_fall(b);
        set_railfacing(b);
        return;
    }
    if (v == 59 && best_cRPos) {
        if (steer_gyro(c, pad, mi))
            clamp_fall(b);
        return;
    }
    if (c->aiming)
        steer_aim(c, v);
    if (VEHICLECONTROL == 2) {
        steer_side(c, mi, true);
        clamp_fall(b);
        return;
    }
    if (v == 32) {
        steer_side(c, mi, false);
        clamp_fall(b);
        return;
    }
    steer_foot(c, mi, v);
    // Momentum follows the wanted heading and not yrot, so he already moves where the stick points
    // while the body is still turning.
    uint16_t heading = (uint16_t)b->targetyrot;
    MoveLoopXZ(b, &heading);
    clamp_fall(b);
    set_railfacing(b);
}

namespace {

// A bounce starts a jump: a strong one (a springy floor) rises half as
// high again.
void start_bounce(creature_s *c, const MoveInfo *mi)
{
    obj_s *b = &c->obj;
    // Read from the bounce bits, so the caller must have set them before this call; they are not
    // cleared here.
    const bool strong = (b->bounce & 0x2) != 0;
    c->jump = 1;
    c->jumpbounce = 1;
    c->jumphold = c->dusttime = 0;
    c->jumptype = strong ? 3 : 1;
    c->jumpframes = (int16_t)(mi->bounceticks + 1);
    c->jumpframe = 0;
    // Spreads the height over the rising ticks, so riseticks must not be 0.
    b->mom.y = mi->jumpheight * (strong ? 1.5f : 1.0f) / (float)mi->riseticks;
    b->anim.time = 1.0f;
    b->ground = 0;
}

int crush_death(obj_s *b, int code)
{
    switch (code) {
    case 6:
    case 8:
    case 9:
        return 18;
    case 7:
        return 19;
    case 10:
        return 9;
    case 11:
        return 17;
    default:
        return GetDieAnim(b, -1);
    }
}

// Splashes and ripples where the body meets the water's surface, and the
// dust of the floors that throw some up.
void water_effects(obj_s *b)
{
    if (Paused)
        return;
    // Effects start at the layer's surface, not at the body's feet.
    kavec_s at = {b->pos.x, b->layershadow, b->pos.z};
    const int type = b->layer;
    if (type == 2 || type == 3) {
        AddGameDebris(1, &at);
    } else if (type == 4) {
        if (b->resttime == 0.0f) {
            at.y += 0.03f;
            AddGameDebris(1, &at);
        }
    } else if (type == 1) {
        const bool idle = b->stick == 0.0f && b->ground;
        // Ripples are likelier while he moves than while he stands idle on the floor; resting off
        // the floor makes none.
        const bool ripple = b->resttime == 0.0f ? qrand() < 0x8000 : (idle && qrand() < 0x1000);
        if (ripple) {
            at.x += (float)(qrand() - 0x8000) * (0.1f / 32768.0f);
            at.y += (float)(qrand() - 0x8000) * (0.1f / 32768.0f);
            at.z += (float)(qrand() - 0x8000) * (0.1f / 32768.0f);
            KaRndrAddWaterRipple(&at, 32, (int)0x60706050, 0.2f, 0.4f);
        }
        b->fxcolour = 0x80784078u;
    }
}

void surface_effects(obj_s *b)
{
    if (Paused || b->resttime != 0.0f)
        return;
    kavec_s at = b->pos;
    switch (b->surface) {
    case 1:
    case 12:
    case 13:
        // Every other frame here, and every fourth for surface 8, to keep the amount of dust down.
        if (!(yorvframe1 & 1))
            AddGameDebris(2, &at);
        break;
    case 2:
        at.y += 0.03f;
        AddGameDebris(1, &at);
        break;
    case 8:
        if (Level != 3 && !(yorvframe1 & 3)) {
            at.y += 0.03f;
            AddGameDebris(4, &at);
        }
        break;
    default:
        break;
    }
}

// The death type of a deadly floor, and whether the mask takes the hit.
void deadly_ground(creature_s *c, int v)
{
    obj_s *b = &c->obj;
    int type = 5;
    const bool in_water = b->layer != 255;
    // A ride decides the death first. The two special deaths need their character to have the
    // animation, shown by a CRemap entry other than -1; without it the water and default types
    // apply.
    if (v != -1) {
        type = 11;
    } else if (b->character == 0 && in_water && Level == 7 && CRemap[79] != -1) {
        type = 8;
    } else if (b->character == 0 && b->surface == 7 && CRemap[151] != -1) {
        type = 13;
    } else if (in_water) {
        type = b->underwater ? 10 : 5;
    }
    const bool flag_level = LDATA && (LDATA->flags & 0x0E00);
    const int mask = b->mask ? b->mask->count : 0;
    // The one case where a mask saves him: with a count of 1 or 2 he loses a mask instead of
    // dying, and with more nothing happens. Levels with any of the 0x0E00 flags give no such
    // protection.
    if (in_water && b->underwater == 0 && Level == 2 && Bonus != 2) {
        if (!b->mask || mask == 0 || flag_level)
            KillGameObject(b, type);
        else if (mask <= 2)
            LoseMask(b);
        return;
    }
    b->safetime = 0;
    KillGameObject(b, type);
    // Everywhere else he dies despite the mask, which bursts into feathers and is emptied.
    if (b->mask && mask >= 1 && !flag_level) {
        AddMaskFeathers(b->mask);
        b->mask->count = 0;
    }
}

} // namespace

// The order is the point of this step: move, crush, collide, probe the ground, then water, bars,
// contact and tilt, each using the position the ones before it left. v is the ride, or -1 on foot;
// shape0 is the shape to compare with for hanging, as b->shape can change on the way.
void PlayerGroundStep(creature_s *c, kapad_s *pad, MoveInfo *mi, int v, int shape0)
{
    obj_s *b = &c->obj;
    // c has to be an element of Character, since its index is passed on as the terrain slot.
    const int slot = (int)(c - Character);

    if (LIFTPLAYER && (held_of(pad) & 0x10) && !b->invincible) {
        b->pos.y += 0.1f;
        b->mom.y = 0.0f;
        b->ground = 0;
    }

    if (FRAME == 0)
        tbslotBeginFn(app_tbset, 7);
    // While invincible he moves by his momentum alone and terrain does not stop him.
    if (b->invincible) {
        b->pos.x += b->mom.x;
        b->pos.y += b->mom.y;
        b->pos.z += b->mom.z;
    } else {
        const float bot = b->objbot * b->scale;
        // Standing still but more than 0.1 above the recorded ground means the old contact no
        // longer holds, so it is dropped before the terrain pass reads it.
        if (b->ground == 1 && b->mom.x == 0.0f && b->mom.z == 0.0f && b->pos.y + bot > b->shadow + 0.1f)
            b->terrain = 0;
        // The terrain pass works on the point at the feet, so the bottom offset is added before it
        // and taken off after. half is the body's height over twice its radius: height 1 and
        // radius 0.25 give 2.
        kavec_s p = {b->pos.x, b->pos.y + bot, b->pos.z};
        const float creep = b->stick == 0.0f ? (at60() ? 0.003f : 0.0036f) : 0.0f;
        const float half = (b->objtop - b->objbot) * b->scale / (2.0f * b->radius);
        NewTerrainScaleY(&p, &b->mom, (uint8_t *)&b->terrain, slot, creep, b->radius, half);
        b->pos = {p.x, p.y - bot, p.z};
    }
    if (FRAME == 0)
        tbslotEndFn(app_tbset, 7);

    if (const int crush = PlatformCrush())
        KillPlayer(b, crush_death(b, crush));

    // A count of 3 or more runs down by one per tick until it is back at 2.
    if (b->mask && b->mask->count >= 3)
        b->mask->count--;
    // Cleared after the move, so the tests below see it set only if something called from here on
    // sets it again.
    b->invincible = 0;
    BonusTransporter(c);
    DeathTransporter(c);
    GemPathTransporter(c);

    if (!b->dead && !b->invincible && !own_collisions(v)) {
        GetTopBot(c);
        PlayerCreatureCollisions(b);
        if (b->shape)
            c->slam = 3;
        HitItems(b);
        // Tested again because the passes just before can change the player's state.
        if (!b->dead && !b->invincible) {
            GetTopBot(c);
            NewTopBot(b);
            GetTopBot(c);
            CrateCollisions(b);
        }
    }

    // A bounce wins over a bumped crate ceiling. The ceiling ends the jump by setting its frame to
    // the last one.
    if (b->bounce) {
        start_bounce(c, mi);
    } else if (temp_crate_y_ceiling_adjust) {
        c->jump = 6;
        c->jumptype = 4;
        c->jumpframe = c->jumpframes;
    }
    if (temp_crate_y_ceiling_adjust || temp_crate_y_floor_adjust || temp_crate_xz_adjust)
        b->cratepush = 1;

    // Saved before GetSurfaceInfo replaces it; the splash sound further down compares the two.
    const uint8_t was_layer = b->layer;
    // Must come after everything above that moves him, and directly before GetSurfaceInfo, which
    // reads what this probe leaves behind.
    const float ground = NewShadowMaskPlatRot(&b->pos, 0.0f, -1);
    if (ground == NO_HEIGHT && !b->invincible) {
        plr_terrain_ok = 0;
        if (NOTERRAINSTOP) {
            b->pos = b->oldpos;
            b->mom.y = 0.0f;
            b->shape = 0;
            b->deepwater = 0;
        }
    } else if (ground != NO_HEIGHT) {
        plr_terrain_ok = 1;
    }
    // A set gotshadow means b->shadow already holds a ground height. The probe's height replaces
    // it only if it is higher; otherwise mode 0 keeps the surface and normal that belong to the
    // held one.
    if (!b->gotshadow || (!b->invincible && ground != NO_HEIGHT && ground > b->shadow)) {
        b->gotshadow = 0;
        b->shadow = ground;
        GetSurfaceInfo(b, 2, ground);
    } else {
        GetSurfaceInfo(b, 0, ground);
    }
    b->deepwater = 0;

    if (b->layer != 255) {
        const float head = b->objtop * b->scale + b->pos.y;
        if (b->layershadow > head) {
            const int rate = at60() ? 60 : 50;
            // Counts one second with the head under the surface, 60 or 50 ticks, and kills on the
            // tick it gets there. The count stops at that number, so the call is not repeated;
            // coming up resets it.
            if (b->underwater < rate) {
                b->underwater++;
                if (b->underwater == rate && v != 32 && Level != 37 && VEHICLECONTROL != 2)
                    KillPlayer(b, 10);
            }
        } else {
            b->underwater = 0;
        }
        // Deep means the surface is above the middle of the body; steer_foot then uses the wading
        // speed.
        if (b->layershadow > (b->objbot + b->objtop) * b->scale * 0.5f + b->pos.y)
            b->deepwater = 1;
        water_effects(b);
    } else {
        b->underwater = 0;
    }
    if (b->surface >= 1 && b->surface <= 13 && b->shadow != NO_HEIGHT &&
        b->pos.y + b->objbot * b->scale < b->shadow + 0.025f)
        surface_effects(b);

    // Bars overhead: reaching them (or hanging already) holds the top at the
    // bar; leaving them drops him.
    const bool hung = shape0 == 1 || shape0 == 2;
    const int roof = b->roof < TERSURFACE_TYPES ? b->roof : 0;
    const bool bars = b->roof != 255 && (TerSurface[roof].flags & TERSURFACE_BARS) && VEHICLECONTROL != 1;
    const float bar = b->roofheight - mi->hangdrop;
    // Someone already hanging stays at the bar whatever his height, while a newcomer's top must
    // reach it. The sounds play only on the change.
    if (bars && (hung || top_of(b) >= bar)) {
        b->shape = 1;
        b->pos.y = bar - b->scale * b->max.y;
        if (!hung)
            GameSfx(0x1B, &b->pos);
    } else {
        b->shape = 0;
        if (hung) {
            c->jump = 6;
            c->jumptype = 4;
            b->mom.y = 0.0f;
            c->jumpframe = c->jumpframes;
            GameSfx(0x1C, &b->pos);
        }
    }

    // Only passing between layer 1 and no layer at all makes the sound, not changing from one
    // layer to another.
    if ((b->layer == 1) != (was_layer == 1) && (b->layer == 255 || was_layer == 255))
        GameSfx(0x47, &b->pos);

    // No ground found: the surface pass has already put the shadow on the
    // safe floor, so a fall through it is caught here too.
    if (b->shadow == NO_HEIGHT || (ground == NO_HEIGHT && !b->gotshadow)) {
        b->shadow = SAFEY;
        if (b->pos.y + b->objbot * b->scale < SAFEY)
            b->pos.y = SAFEY - b->objbot * b->scale;
    }

    const float bottom = b->pos.y + b->objbot * b->scale;
    // A height that came with gotshadow is taken exactly; a probed one gets 0.025 of slack, so
    // small gaps do not make him flicker off the ground.
    const bool touching = b->gotshadow ? bottom <= b->shadow : bottom < b->shadow + 0.025f;
    bool sprung = false;
    const uint8_t platform = (uint8_t)(((uint16_t)b->terrain >> 8) & 0xFF) ? 1 : 0;
    if (touching) {
        // ground is 2 on plain floor, 3 on the floor with platform contact, 1 with platform
        // contact only and 0 in the air. A non-zero high byte in terrain marks the platform.
        b->ground = b->landed = (uint8_t)(2 + platform);
        if (!b->dead) {
            const int flags = TerSurface[b->surface < TERSURFACE_TYPES ? b->surface : 0].flags;
            if ((flags & TERSURFACE_DEADLY) && v != 32 && VEHICLECONTROL != 2 && !b->safetime) {
                deadly_ground(c, v);
            } else if (flags & TERSURFACE_SPRINGY) {
                // Bit 0x2 asks for the strong bounce. The jump itself starts further down, after
                // the tilt and the jump grace have been worked out for a body still on the ground.
                b->bounce |= 0x2;
                sprung = true;
                GameSfx(2, &b->pos);
                NewRumble(&c->rumble, 127);
                NewBuzz(&c->rumble, at60() ? 12 : 10);
            }
        }
    } else if (platform) {
        b->ground = b->landed = 1;
    } else {
        b->ground = 0;
    }

    // Speed-blended tilt is for walking only; rides and the swimmer take theirs without it.
    ObjectRotation(b, 2, v == -1 && VEHICLECONTROL == 0);

    if (!b->invincible && !own_collisions(v))
        GroboCollisions(b);

    // Taken before the grace is refreshed, so a jump depends on the ticks before this one. The
    // grace lasts 0.2 seconds after leaving the ground, 12 or 10 ticks.
    plr_allow_jump = c->jumpgrace;
    if (b->ground)
        c->jumpgrace = (uint8_t)(at60() ? 12 : 10);
    else if (c->jumpgrace)
        c->jumpgrace--;

    // The request stays on the body: the character's own mover reads it,
    // and the player tick clears it after that.
    if (sprung) {
        start_bounce(c, mi);
        c->slam = 3;
        c->slamland = 0;
    }

    // Both are checked for zero first so that they stop there instead of counting past it.
    if (c->shottime)
        c->shottime--;
    if (c->shotwait)
        c->shotwait--;
}
