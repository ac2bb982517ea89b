// The player's targeting ray against the camera, crates, creatures, fruit
// and walls; the crate tally over the end crate; the aiming sight.
#include "game/target.h"

#include "game/camera.h"
#include "game/crate.h"
#include "game/creature.h"
#include "game/font3d.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/grobo.h"
#include "game/main.h"
#include "gamelib/terrain.h"
#include "kamath/katrig.h"
#include "port/render/om_key.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

float temp_ratio;
int32_t plr_target_found;
kavec_s plr_target_pos[2];
kavec_s plr_target_dir;
// The tally's letter size and its push toward the camera are the release's
// own values: the data image takes them from the disc's executable (their
// rows of the address table carry "exe"). Without those rows they stay 0,
// and the tally draws its crate but no letters.
float CRATECOUNT3DSCALE;
float CRATECOUNT3DSEPERATION;

namespace {

enum {
    OBJ_END_CRATE = 16,
    OBJ_SIGHT_RED = 130,
    OBJ_SIGHT_GREEN = 131,
    OBJ_LASERSIGHT = 148,
    // The aiming actions: standing and moving with the launcher raised.
    ACTION_AIM = 78,
    ACTION_AIM_MOVE = 80,
    // Ridden vehicles on which the sight shows whatever the animation: the
    // mech and ride-on 178.
    VEHICLE_MECH = 68,
    VEHICLE_GUN_RIDE = 178,
};

// How near the ray may pass the camera before the camera stops it.
constexpr float CAMERA_REACH = 1.0f;
// How far before a fruit a ray stops, in world units.
constexpr float FRUIT_PULLBACK = 0.1f;
constexpr float CRATE_SCALE = 1.5f;

kavec_s camera_pos(void) { return GameCam.pos; }

int camera_yaw(void) { return GameCam.yrot; }

kavec_s sub(const kavec_s &a, const kavec_s &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const kavec_s &a, const kavec_s &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The bytes that stop the sight are the player mover's and the finish
// check's; they sit beside the player record.
bool aim_blocked(void) { return PlrState.aimblock[0] || PlrState.aimblock[1]; }
bool no_sight(void) { return PlrState.nosight != 0; }
bool player_finished(void) { return PlrState.finished != 0; }

bool aiming_action(int action) { return action == ACTION_AIM || action == ACTION_AIM_MOVE; }

// The animation shows the weapon raised; a blend must go from one aiming
// action to another.
bool aiming_pose(const AnimPacket &a)
{
    if (a.blending)
        return aiming_action(a.blendfrom) && aiming_action(a.blendto);
    return aiming_action(a.action);
}

bool sight_shown(void)
{
    const creature_s *p = player;
    if (!p->aiming || aim_blocked() || p->obj.dead || player_finished() || boss_dead || no_sight() ||
        plr_target_frame <= 0)
        return false;
    if (VEHICLECONTROL == 1 && (p->obj.vehicle == VEHICLE_MECH || p->obj.vehicle == VEHICLE_GUN_RIDE))
        return true;
    return aiming_pose(p->obj.anim);
}

} // namespace

int RayIntersectSphere(const kavec_s *start, const kavec_s *end, const kavec_s *centre, float radius)
{
    const kavec_s &s = *start, &e = *end, &c = *centre;
    if (c.x < fminf(s.x, e.x) - radius || c.x > fmaxf(s.x, e.x) + radius || c.y < fminf(s.y, e.y) - radius ||
        c.y > fmaxf(s.y, e.y) + radius || c.z < fminf(s.z, e.z) - radius || c.z > fmaxf(s.z, e.z) + radius)
        return 0;
    const kavec_s d = sub(e, s);
    const float along = dot(d, sub(c, s)), len2 = dot(d, d);
    // A segment of no length has no closest approach: the division below
    // would be 0 / 0.
    if (len2 > 0.0f && along >= 0.0f && along <= len2) {
        const float t = along / len2;
        const kavec_s q = sub(c, {s.x + d.x * t, s.y + d.y * t, s.z + d.z * t});
        if (dot(q, q) < radius * radius) {
            temp_ratio = t;
            return t < 1.0f;
        }
    }
    temp_ratio = 1.0f;
    return 0;
}

void GameRayCast(kavec_s *start, kavec_s *dir, float length, kavec_s *out)
{
    kavec_s end = {start->x + dir->x * length, start->y + dir->y * length, start->z + dir->z * length};
    const kavec_s ray = sub(end, *start);
    const float d = KaFsqrt(dot(ray, ray));
    float best = 1.0f;
    // The camera stops the ray (a little before it) but is no target. A hit
    // implies a ray of some length, so d is not 0 here.
    const kavec_s cam = camera_pos();
    if (RayIntersectSphere(start, &end, &cam, CAMERA_REACH) && temp_ratio < 1.0f) {
        temp_ratio -= 1.0f / d;
        if (temp_ratio >= 0.0f) {
            best = temp_ratio;
            plr_target_found = 0;
        }
    }
    if (CrateRayCast(start, &end) && temp_ratio < best) {
        best = temp_ratio;
        plr_target_found = 1;
    }
    if (CreatureRayCast(start, &end) && temp_ratio < best) {
        best = temp_ratio;
        plr_target_found = 1;
    }
    // The fruit tests only report fractions below best, so d is not 0.
    if (GroboRayCast(start, &end, best) && temp_ratio < best) {
        temp_ratio -= FRUIT_PULLBACK / d;
        if (temp_ratio >= 0.0f) {
            best = temp_ratio;
            plr_target_found = 1;
        }
    }
    if (best >= 1.0f) {
        *out = end;
    } else {
        *out = {start->x + ray.x * best, start->y + ray.y * best, start->z + ray.z * best};
    }
    kavec_s shortened = sub(*out, *start);
    if (NewRayCast(start, &shortened, 0.0f)) {
        plr_target_pos[1] = {plr_target_pos[0].x + shortened.x, plr_target_pos[0].y + shortened.y,
                             plr_target_pos[0].z + shortened.z};
        plr_target_found = 0;
    }
}

void Draw3DCrateCount(kavec_s *p, int angle)
{
    const objtab_s &crate = ObjTab[OBJ_END_CRATE];
    Draw3DObject(OBJ_END_CRATE, p, 0, angle, 0, CRATE_SCALE, CRATE_SCALE, CRATE_SCALE, crate.obj.scene,
                 crate.obj.special, 0);
    if (!font3d_scene)
        return;
    const int b = camera_yaw();
    const float s = CRATECOUNT3DSCALE, d = CRATECOUNT3DSEPERATION;
    const float sb = KaSin(b), cb = KaCos(b);
    char text[32];
    const int n = snprintf(text, sizeof text, "%i/%i", (int)plr_crates.shown, (int)DESTRUCTIBLECRATECOUNT);
    kavec_s at = {p->x - sb * d - cb * s * (float)(n - 1) * 0.5f, p->y,
                  p->z - cb * d + sb * s * (float)(n - 1) * 0.5f};
    for (int i = 0; i < n; i++) {
        const uint8_t glyph = Font3DRemap[(uint8_t)text[i]];
        if (glyph < FONT3D_GLYPHS) {
            om_interp_slot(p, (uint64_t)i);
            const kahspecial_s &h = Font3DTab[glyph].obj;
            Draw3DObject(-1, &at, 0, b, 0, s, s, s, h.scene, h.special, 0);
        }
        at.x += cb * s;
        at.z -= sb * s;
    }
    om_interp_slot(nullptr, 0);
}

void DrawTarget(void)
{
    if (!sight_shown())
        return;
    const kavec_s &target = plr_target_pos[1];
    const kavec_s v = sub(target, plr_target_sightpos);
    const int pitch = KaAtan2D(v.y, KaFsqrt(v.x * v.x + v.z * v.z));
    const int yaw = KaAtan2D(v.x, v.z) ^ 32768;
    const objtab_s &beam = ObjTab[OBJ_LASERSIGHT];
    Draw3DObject(OBJ_LASERSIGHT, &plr_target_sightpos, pitch, yaw, 0, 1.0f, 1.0f, KaFsqrt(dot(v, v)),
                 beam.obj.scene, beam.obj.special, 0);
    const int row = plr_target_found ? OBJ_SIGHT_GREEN : OBJ_SIGHT_RED;
    const obj_s &body = player->obj;
    Draw3DObject(row, &target, -body.aimxrot, body.yrot + body.aimyrot, 0, 1.0f, 1.0f, 1.0f, ObjTab[row].obj.scene,
                 ObjTab[row].obj.special, 0);
}
