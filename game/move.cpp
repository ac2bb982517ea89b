// The movement steps a body runs each tick besides its collision passes.
#include "game/move.h"

#include <math.h>

#include "game/crate.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/level.h"
#include "game/main.h"
#include "gamelib/terrain.h"
#include "kamath/katrig.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_hz.h"

namespace {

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
    int x = KaAtan2D(n->z, n->y);
    float ry = n->y * KaCos(x) + n->z * KaSin(x);
    *xrot = x;
    *zrot = -KaAtan2D(n->x, ry);
}

float bottom_of(const obj_s *b) { return b->pos.y + b->objbot * b->scale; }
float top_of(const obj_s *b) { return b->pos.y + b->objtop * b->scale; }

const kavec_s UP = {0.0f, 1.0f, 0.0f};

void conveyor_push(obj_s *b, int old_surface, int surface)
{
    const float c = at60() ? 0.025f : 0.03f;
    if (surface == TERSURFACE_CONVEYOR) {
        kavec_s d;
        ShadowDir(&d);
        plr_conveyor_yrot = KaAtan2D(d.x, d.z) + 0x4000;
        b->pos.x += KaSin(plr_conveyor_yrot) * c;
        b->pos.z += KaCos(plr_conveyor_yrot) * c;
        plr_conveyor_mom = {b->pos.x - b->oldpos.x, b->pos.y - b->oldpos.y, b->pos.z - b->oldpos.z};
    } else if (old_surface == TERSURFACE_CONVEYOR) {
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
        int d = RotDiff(0, b->wantyrot);
        p = (d < 0 ? -d : d) + 0x4000;
    } else {
        p = om_ee_s32(b->sticky * 16384.0f);
    }
    const int16_t angle = (int16_t)p;
    bool crates;
    if (b->shadow != NO_HEIGHT && angle >= -32767 && angle <= -SWIM_PITCH_EDGE) {
        float h = bottom_of(b) - b->shadow;
        if (h < 1.0f)
            p = -(int)(h * 16384.0f);
        crates = false;
    } else if (b->roofheight != NO_HEIGHT && p >= SWIM_PITCH_EDGE) {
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
float in_speed, in_f_friction, in_s_friction;
float GRAVITY = -0.0072f;
float TERMINALVELOCITY = 0.24f;
float SWEEPATTACKSTARTTIME = 15.0f;
float SWEEPATTACKENDTIME = 25.0f;
int32_t plr_conveyor_yrot;
kavec_s plr_conveyor_mom;

void FindAnglesZX(kavec_s *n)
{
    int x, z;
    angles_of(n, &x, &z);
    temp_xrot = x;
    temp_zrot = z;
}

void MoveLoopXZ__retail(obj_s *b, uint16_t *heading)
{
    const int h = heading ? *heading : b->yrot;
    const float s = KaSin(h), c = KaCos(h);
    float lx = b->mom.x * c - b->mom.z * s;
    float lz = b->mom.x * s + b->mom.z * c;

    if (lx > 0.0f) {
        lx -= in_s_friction;
        if (lx < 0.0f)
            lx = 0.0f;
    } else if (lx < 0.0f) {
        lx += in_s_friction;
        if (lx > 0.0f)
            lx = 0.0f;
    }
    const float limit = at60() ? 0.075f : 0.09f;
    if (lx < -limit)
        lx += (-limit - lx) * 0.25f;
    else if (lx > limit)
        lx += (limit - lx) * 0.25f;
    b->smom = lx;
    b->smomabs = fabsf(lx);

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

void GetSurfaceInfo(obj_s *b, int mode, float y)
{
    int t = 0;
    if (y != NO_HEIGHT) {
        t = ShadowInfo();
        if (t < 0 || t >= TERSURFACE_TYPES)
            t = 0;
    }
    b->surfaceheight = (y != NO_HEIGHT && (TerSurface[t].flags & TERSURFACE_REFLECT)) ? y : NO_HEIGHT;

    if (mode != 0) {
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
    if (b->layershadow != NO_HEIGHT && b->layershadow > bottom) {
        unsigned l = (uint8_t)EShadowInfo();
        if (l >= TERLAYER_TYPES)
            l = 0;
        b->layer = (uint8_t)l;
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
        b->roof = (r & 0xF0) ? 0 : r;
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

void ObjectRotation__retail(obj_s *b, int mode, int blend)
{
    const bool is_player = (b->flags & BODY_PLAYER) != 0;
    const int v = (is_player && VEHICLECONTROL == 1) ? b->vehicle : -1;
    const bool near = bottom_of(b) < b->shadow + 0.25f;

    int bx = 0, bz = 0;
    if (b->shadnorm.x == 0.0f && b->shadnorm.y == 1.0f && b->shadnorm.z == 0.0f) {
        temp_xrot = temp_zrot = 0;
        blend = 0;
    } else {
        if (blend) {
            float k = b->xzdist / (at60() ? 0.1667f : 0.2f);
            if (k > 1.0f)
                k = 1.0f;
            kavec_s n = {b->shadnorm.x * k, 1.0f + (b->shadnorm.y - 1.0f) * k, b->shadnorm.z * k};
            angles_of(&n, &bx, &bz);
        }
        FindAnglesZX(&b->shadnorm);
    }

    if (b->flags & BODY_ROOF) {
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
        b->xrot = (uint16_t)SeekRot(b->xrot, swim_pitch(b), 5);
        b->zrot = 0;
    } else if (v == RIDE_LEVEL) {
        b->xrot = b->zrot = 0;
    } else if (v == RIDE_SUBMARINE) {
        int target = 0;
        if (b->stick > 0.0f) {
            int d = RotDiff(0, b->wantyrot);
            target = (d < 0 ? -d : d) + 0x4000;
        }
        b->xrot = (uint16_t)SeekRot(b->xrot, target, 5);
        b->zrot = 0;
    } else {
        int tx = 0, tz = 0;
        if (near) {
            tx = blend ? bx : b->surface_xrot;
            tz = blend ? bz : b->surface_zrot;
        }
        if ((b->flags & BODY_UPRIGHT) || (v == RIDE_LEVEL_IN_AIR && !near))
            return;
        b->xrot = (uint16_t)SeekRot(b->xrot, tx, 2);
        b->zrot = (uint16_t)SeekRot(b->zrot, tz, 2);
    }
}

void ScaleFlatShadow(kavec_s *out, float h, float g, float s)
{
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
