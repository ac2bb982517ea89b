// Vehicle toggles: zones found by their trigger splines when the world
// loads, the hero's control state chosen from the zones around him at each
// life start, a crossing of a trigger line switching him onto or off the
// vehicle (or, on level 15, into or out of his skeleton look), the fixed
// mech planes of level 22, and the vehicle drawn where it waits.
#include "game/vtog.h"

#include "game/game.h"
#include "game/game_deb.h"
#include "game/main.h"
#include "game/move.h"
#include "game/sfx.h"
#include "game/spline.h"
#include "game/cut.h"
#include "gamelib/terrain.h"
#include "ka3d/kagscn.h"
#include "kamath/kamtx.h"

#include <stdio.h>
#include <string.h>

vtog_s VTog[VTOG_ZONES];
vtog_s *pVTog;
float vtog_time;
float vtog_duration;
int32_t vtog_blend;
kavec_s vtog_oldpos;
kavec_s vtog_newpos;
uint16_t vtog_angle;
int32_t vtog_action = -1;

namespace {

constexpr float NO_GROUND = 2000000.0f;

enum {
    ACTION_MECH_IDLE = 98,
    ACTION_VEHICLE_IDLE = 104,
    SFX_SKELETON_ON = 30,
    SFX_SKELETON_OFF = 33,
    SFX_TOGGLE = 47,
    SFX_BREAK = 59,
    SFX_BREAK_MECHANICAL = 105,
    GDEB_TOGGLE_A = 16,
    GDEB_TOGGLE_B = 17,
    VEHICLE_SUBMARINE = 32,
    VEHICLE_GYRO = 59,
    VEHICLE_MECH = 68,
    VEHICLE_JEEP = 99,
    VEHICLE_OFFROADER = 153,
    VEHICLE_MINETUB = 161,
    VEHICLE_FIREENGINE = 178,
    LEVEL_SKELETON = 15,
    LEVEL_MECH = 22,
};

// The level's world scene, or none.
kagscn_s *scene(void) { return world_scene[0]; }

bool swimming_level(void) { return Level == 6 || Level == 34; }
// On level 15 zones 2 to 5 switch the skeleton look, not the vehicle.
bool skeleton_zone(int i) { return Level == LEVEL_SKELETON && i >= 2; }
int on_foot(void) { return swimming_level() ? 2 : 0; }

// A row of the character table: the bottom of its box (the y of its
// minimum) and its model scale.
float cdata_bottom(int character)
{
    return CData[character].min.y;
}
float cdata_scale(int character)
{
    return CData[character].scale;
}

// Only the player toggles, so his two state bytes kept beside his record
// serve: the flag that holds every toggle back and the byte that getting on
// clears on level 4.
uint8_t &no_toggle(creature_s *) { return PlrState.notoggle; }
uint8_t &level4_byte(creature_s *) { return PlrState.level4; }

// The game camera's toggle-camera byte, which the camera code reads: the
// record's last byte.
void set_camera_toggle(void) { GameCam.togglecam = 255; }

// A point as the crossing tests see it: x and z, or on the swimming levels,
// laid in the vertical plane, -y and z.
struct flat_s {
    float x, z;
};
flat_s flat(const kavec_s &p) { return swimming_level() ? flat_s{-p.y, p.z} : flat_s{p.x, p.z}; }

float side(flat_s p, flat_s a, flat_s b) { return (p.x - a.x) * (b.z - a.z) + (p.z - a.z) * (a.x - b.x); }

enum crossing_e { CROSS_NONE, CROSS_FORWARD, CROSS_BACKWARD };

// Which way the movement old -> now crosses the trigger line P0 -> P1, if
// it passes between the line's end points; an end point counts as between.
crossing_e crossing(flat_s old, flat_s now, flat_s p0, flat_s p1)
{
    float s_old = side(old, p0, p1), s_new = side(now, p0, p1);
    if (s_old >= 0.0f && s_new < 0.0f) {
        if ((now.z - old.z) * (old.x - p0.x) + (p0.z - old.z) * (now.x - old.x) >= 0.0f &&
            (now.z - p1.z) * (p1.x - old.x) + (old.z - p1.z) * (now.x - p1.x) >= 0.0f)
            return CROSS_FORWARD;
    } else if (s_old < 0.0f && s_new >= 0.0f) {
        if ((now.z - old.z) * (old.x - p1.x) + (p1.z - old.z) * (now.x - old.x) >= 0.0f &&
            (now.z - p0.z) * (p0.x - old.x) + (now.x - p0.x) * (old.z - p0.z) >= 0.0f)
            return CROSS_BACKWARD;
    }
    return CROSS_NONE;
}

// The middle of the hero's body.
kavec_s body_middle(const obj_s *b)
{
    return {b->pos.x, b->pos.y + (b->objbot + b->objtop) * b->scale * 0.5f, b->pos.z};
}

void toggle_effects(obj_s *b)
{
    AddGameDebris(GDEB_TOGGLE_A, &b->pos);
    AddGameDebris(GDEB_TOGGLE_B, &b->pos);
    GameSfx(SFX_TOGGLE, &b->pos);
}

// Getting off shakes the camera once the vehicle has broken up.
void break_up_shake(obj_s *b)
{
    GameSfx(SFX_BREAK, &b->pos);
    JudderGameCamera(&GameCam, 0.3f, nullptr);
}

void start_toggle(const kavec_s &to)
{
    vtog_newpos = to;
    vtog_duration = 1.0f;
    vtog_time = 0.0f;
    vtog_blend = 1;
}

// The level 22 mech: a plane in z to cross downwards to get in, another to
// cross upwards to get out. True when it switched.
bool mech_toggle(creature_s *c)
{
    obj_s *b = &c->obj;
    float z0 = b->oldpos.z, z1 = b->pos.z;
    const kavec_s *place;
    if (VEHICLECONTROL == 0 && z0 >= ZindravoMechInZ && ZindravoMechInZ > z1) {
        VEHICLECONTROL = 1;
        place = &ZindravoMechInPos;
    } else if (VEHICLECONTROL == 1 && z0 < ZindravoMechOutZ && ZindravoMechOutZ <= z1) {
        VEHICLECONTROL = 0;
        place = &ZindravoMechOutPos;
    } else {
        return false;
    }
    vtog_oldpos = b->pos;
    ResetPlayerMoves(c);
    kavec_s to = *place;
    float ground = NewShadow(&to, 0.0f);
    if (ground != NO_GROUND)
        to.y = ground - b->objbot * b->scale;
    start_toggle(to);
    vtog_angle = 0;
    pVTog = nullptr;
    toggle_effects(b);
    if (VEHICLECONTROL == 0) {
        kavec_s mid = body_middle(b);
        AddMechanicalDebris(&mid, VEHICLE_FIREENGINE);
        break_up_shake(b);
    }
    return true;
}

void toggle_through(creature_s *c, vtog_s *z)
{
    obj_s *b = &c->obj;
    vtog_oldpos = b->pos;
    VEHICLECONTROL = z->out ? on_foot() : 1;
    ResetPlayerMoves(c);

    kavec_s to = {z->pos.x, z->pos.y - b->objbot * b->scale, z->pos.z};
    if (swimming_level() && pos_START)
        to.x = pos_START->x;
    start_toggle(to);

    z->mtx = c->mtx;
    if (z->out) {
        z->anim = b->anim;
    } else {
        ResetAnimPacket(&z->anim, vtog_action);
    }

    if (b->vehicle == VEHICLE_MINETUB)
        BlendGameCamera(&GameCam, 1.0f);
    else if (z->pCAM)
        set_camera_toggle();

    toggle_effects(b);

    if (z->out) {
        kavec_s mid = body_middle(b);
        switch (b->vehicle) {
        case VEHICLE_GYRO:
        case VEHICLE_MECH:
        case VEHICLE_JEEP:
        case VEHICLE_OFFROADER:
        case VEHICLE_FIREENGINE:
            GameSfx(SFX_BREAK_MECHANICAL, &mid);
            AddMechanicalDebris(&mid, b->vehicle);
            break;
        case VEHICLE_SUBMARINE:
            AddMechanicalDebris(&mid, b->vehicle);
            break;
        default:
            break;
        }
        break_up_shake(b);
    } else if (Level == 4) {
        level4_byte(c) = 0;
    }

    pVTog = z;
    vtog_angle = z->railangle;
}

void set_skeleton(int on)
{
    SKELETALTARKO = on;
    GameSfx(on ? SFX_SKELETON_ON : SFX_SKELETON_OFF, &player->obj.pos);
}

bool zone_ahead(const vtog_s &z, int rail, int segment, float fraction)
{
    return FurtherALONG(z.rail, z.segment, z.fraction, rail, segment, fraction) != 0;
}

bool zone_behind(const vtog_s &z, int rail, int segment, float fraction)
{
    return FurtherBEHIND(z.rail, z.segment, z.fraction, rail, segment, fraction) != 0;
}

// The matrix of a vehicle standing at a place: turned about Y, tilted to
// the ground about Z then X, then moved there.
void stand_matrix(kamtx_s *m, int yaw, int xrot, int zrot, const kavec_s &at)
{
    KaMtxSetIdentity(m);
    KaMtxRotateY(m, yaw);
    KaMtxRotateZ(m, zrot);
    KaMtxRotateX(m, xrot);
    m->m[12] = at.x;
    m->m[13] = at.y;
    m->m[14] = at.z;
}

kagspline_s *find_spline(const char *format, int i)
{
    char name[40];
    snprintf(name, sizeof name, format, i);
    return KaSplineFind(scene(), name);
}

} // namespace

void InitVehicleToggles(void)
{
    int type = LDATA->player_type;
    if (type == -1)
        vtog_action = -1;
    else if (type == VEHICLE_SUBMARINE || type == VEHICLE_GYRO || type == VEHICLE_MECH || type == VEHICLE_FIREENGINE)
        vtog_action = ACTION_MECH_IDLE;
    else
        vtog_action = ACTION_VEHICLE_IDLE;

    memset(VTog, 0, sizeof VTog);
    if (!scene())
        return;
    for (int i = 0; i < VTOG_ZONES; i++) {
        vtog_s *z = &VTog[i];
        z->pTRIGGER = find_spline("vehicle_trigger_%.2i_in", i);
        z->out = 0;
        if (!z->pTRIGGER) {
            z->pTRIGGER = find_spline("vehicle_trigger_%.2i_out", i);
            z->out = 1;
        }
        // The crossing reads the line from points 0 and 1 and the vehicle's
        // place from point 2; any other shape is not a trigger.
        if (z->pTRIGGER && z->pTRIGGER->len != 3)
            z->pTRIGGER = nullptr;
        if (!z->pTRIGGER) {
            z->out = 0;
            continue;
        }
        z->pos = SplinePointAt(z->pTRIGGER, 2);
        RailPosition r;
        memset(&r, 0, sizeof r);
        GetALONG(&z->pos, &r, -1, -1);
        z->rail = (int8_t)temp_iRAIL;
        z->segment = (int16_t)temp_iALONG;
        z->fraction = temp_fALONG;
        z->railangle = (uint16_t)r.railangle;
        if (z->out || (Level != 4 && Level != 19 && Level != 28)) {
            kavec_s p = z->pos;
            float ground = NewShadowMask(&p, 0.0f, -1);
            if (ground != NO_GROUND) {
                z->pos.y = ground;
                FindAnglesZX(&ShadNorm);
                z->xrot = (uint16_t)temp_xrot;
                z->zrot = (uint16_t)temp_zrot;
            }
        }
        z->pCAM = find_spline("vehicle_cam_%.2i", i);
        z->pLOOK = find_spline("vehicle_look_%.2i", i);
    }
}

void ResetVehicleControl(int rail, int segment, float fraction)
{
    // Ahead of the hero the kind of zone still to come tells what he is,
    // each state by the first zone that applies to it. Only when no zone
    // lies ahead does the last zone behind him tell what he became; where
    // no zone tells, the state of his previous life stays.
    bool control = false, skeleton = Level != LEVEL_SKELETON, ahead = false;
    for (int i = 0; i < VTOG_ZONES && !(control && skeleton); i++) {
        const vtog_s &z = VTog[i];
        if (!z.pTRIGGER || !zone_ahead(z, rail, segment, fraction))
            continue;
        if (skeleton_zone(i)) {
            if (!skeleton) {
                SKELETALTARKO = z.out ? 1 : 0;
                skeleton = ahead = true;
            }
        } else if (!control) {
            VEHICLECONTROL = z.out ? 1 : on_foot();
            control = ahead = true;
        }
    }
    for (int i = VTOG_ZONES - 1; i >= 0 && !ahead; i--) {
        const vtog_s &z = VTog[i];
        if (!z.pTRIGGER || !zone_behind(z, rail, segment, fraction))
            continue;
        if (skeleton_zone(i))
            SKELETALTARKO = z.out ? 0 : 1;
        else
            VEHICLECONTROL = z.out ? on_foot() : 1;
        break;
    }
    vtog_time = 0.0f;
    vtog_duration = 0.0f;
}

void ToggleVehicle(creature_s *c)
{
    if (no_toggle(c))
        return;
    if (Level == LEVEL_MECH && mech_toggle(c))
        return;
    flat_s old = flat(c->obj.oldpos), now = flat(c->obj.pos);
    for (int i = 0; i < VTOG_ZONES; i++) {
        vtog_s *z = &VTog[i];
        if (!z->pTRIGGER)
            continue;
        bool skel = skeleton_zone(i);
        if (!skel && (z->out ? VEHICLECONTROL != 1 : VEHICLECONTROL == 1))
            continue;
        crossing_e how = crossing(old, now, flat(SplinePointAt(z->pTRIGGER, 0)), flat(SplinePointAt(z->pTRIGGER, 1)));
        if (how == CROSS_NONE)
            continue;
        if (skel)
            set_skeleton(how == CROSS_FORWARD ? !z->out : z->out);
        else if (how == CROSS_FORWARD)
            toggle_through(c, z);
        // Backwards over a line toggles nothing, and no later zone is tried.
        return;
    }
}

void DrawNextVehicle(int pass)
{
    int vehicle = player->obj.vehicle;
    if (vehicle < 0 || vehicle >= CHARACTER_IDS || CRemap[vehicle] < 0)
        return;
    CharacterModel *model = &CModel[CRemap[vehicle]];
    bool running = vtog_duration > vtog_time;

    if (Level == LEVEL_MECH && (VEHICLECONTROL == 0 || running)) {
        kavec_s at = ZindravoMechInPos;
        int xrot = 0, zrot = 0;
        float ground = NewShadow(&at, 0.0f);
        if (ground != NO_GROUND) {
            at.y = ground;
            FindAnglesZX(&ShadNorm);
            xrot = temp_xrot;
            zrot = temp_zrot;
        }
        kamtx_s m;
        stand_matrix(&m, vtog_angle + 0x8000, xrot, zrot, at);
        AnimPacket p;
        memset(&p, 0, sizeof p);
        ResetAnimPacket(&p, ACTION_MECH_IDLE);
        DrawCharacterModel(model, &p, &m, nullptr, pass, nullptr, nullptr, nullptr, nullptr);
    }

    int zones = Level == LEVEL_SKELETON ? 2 : VTOG_ZONES;
    vtog_s *chosen = nullptr;
    if (running && vtog_blend && pVTog >= VTog && pVTog < VTog + zones)
        chosen = pVTog;
    const RailPosition *best = best_cRPos;
    for (int i = 0; i < zones && !chosen && best && VEHICLECONTROL != 1; i++) {
        vtog_s *z = &VTog[i];
        if (z->pTRIGGER && zone_ahead(*z, best->iRAIL, best->iALONG, best->fALONG))
            chosen = z;
    }
    if (!chosen || chosen->out)
        return;
    kavec_s at = {chosen->pos.x, chosen->pos.y - cdata_bottom(vehicle) * cdata_scale(vehicle), chosen->pos.z};
    kamtx_s m;
    stand_matrix(&m, chosen->railangle + 0x8000, chosen->xrot, chosen->zrot, at);
    ResetAnimPacket(&chosen->anim, vtog_action);
    DrawCharacterModel(model, &chosen->anim, &m, nullptr, pass, nullptr, nullptr, nullptr, nullptr);
}
