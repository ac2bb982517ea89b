// The edge grip, the side-on line and the deadly hitboxes. Each changes the
// console's state only for the pass it wraps, or only through the player's
// own momentum and terrain-state bytes.
#include "port/gameplay/game/om_edges_game.h"

#include <math.h>

#include "game/camera.h"
#include "game/creature.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "kamath/katrig.h"
#include "port/gameplay/game/om_live.h"
#include "port/host/om_hz.h"

// Adjusts the player's collisions and sideways momentum while the matching profile settings are
// on. For the edge grip, om_edges_impact decides whether a contact counts as a rim, and the scan
// pair uses that to carry the terrain bytes over from one frame to the next. om_line2d_hold
// remembers a place across the rail and steers him back to it. om_hazards_shrink and
// om_hazards_restore bracket a collision pass, sharing a list of the original sizes.
om_edges_state_s om_edges;
om_line2d_state_s om_line2d = {false, 0, -1, false, 0.0f};
int om_hazards_count;
om_hazard_saved_s om_hazards_saved[OM_HAZARDS_SAVED];

namespace {

constexpr float NO_HEIGHT = 2000000.0f;
enum { MECH = 68, SIDE_ON = 0x0C };

// The address identifies the player: state bytes of other objects never match.
bool edge_grip_for(const uint8_t *state)
{
    return player && state == (const uint8_t *)&player->obj.terrain && om_tarko_on_foot(player) &&
           om_profile_live.movement.tarko.edge_grip;
}

bool driving_mech(void)
{
    return player && VEHICLECONTROL == 1 && player->obj.vehicle == MECH && om_profile_live.movement.mech.hitbox;
}

bool hero_hazards(void)
{
    return player && om_tarko_on_foot(player) && om_profile_live.movement.tarko.hazard_hitboxes;
}

} // namespace

// The lowest upward part of a contact normal that still grips. With y = 1 a reach of 0.8 gives
// 0.6, and a larger y lowers it. The reach must not exceed 1, or the root has no real value.
float om_edges_threshold(float reach, float y)
{
    const float t = sqrtf(1.0f - reach * reach) / y;
    return t / sqrtf(t * t + reach * reach);
}

void om_edges_impact(TerTempInfoType *hit, uint8_t *state)
{
    if (!hit || !edge_grip_for(state))
        return;
    const obj_s *b = &player->obj;
    const bool above = b->shadow == NO_HEIGHT || b->pos.y + b->objbot * b->scale > b->shadow + 0.1f;
    const int kind = hit->hitkind;
    // Only normals steeper than 45 degrees need help. At reach 80 and yscale 1 a normal with y
    // 0.65 passes the 0.6 threshold and is turned straight up, so the rim acts as level ground;
    // 0.5 is left alone. Another contact clears the rim, but kind 0 leaves it as it was.
    if ((kind == 2 || kind == 3) && above && hit->hitnorm.y > 0.0f && hit->impactnorm.y < 0.707f) {
        const float reach = (float)om_profile_live.movement.tarko.edge_reach / 100.0f;
        om_edges.rim = hit->impactnorm.y >= om_edges_threshold(reach, hit->yscale);
        if (om_edges.rim)
            hit->hitnorm = hit->impactnorm = kavec_s{0.0f, 1.0f, 0.0f};
    } else if (kind != 0) {
        om_edges.rim = false;
    }
}

void om_edges_scan(uint8_t *probe)
{
    if (!probe || !edge_grip_for(probe))
        return;
    // Fills in an empty probe only from the frame just before; older bytes could describe ground
    // he has left.
    if (om_edges.rim && player->obj.ground && probe[0] == 0 && probe[1] == 0 && om_edges.flags[1] != 0 &&
        om_edges.frame + 1 == GameTimer.frame) {
        probe[0] = om_edges.flags[0];
        probe[1] = om_edges.flags[1];
    }
}

void om_edges_scanned(uint8_t *probe)
{
    if (!probe || !edge_grip_for(probe))
        return;
    om_edges.flags[0] = probe[0];
    om_edges.flags[1] = probe[1];
    om_edges.frame = GameTimer.frame;
}

// ---- the side-on line -------------------------------------------------------

namespace {

const kavec_s *spline_point(const kagspline_s *s, int i)
{
    return (const kavec_s *)(s->pts + (ptrdiff_t)i * s->ptsize);
}

// The point at a fraction along a segment of a spline; false when the
// spline does not reach it.
bool along(const kagspline_s *s, int segment, float f, bool closed, kavec_s *out)
{
    if (!s || !s->pts || s->len < 2 || segment < 0 || segment >= s->len)
        return false;
    int next = segment + 1;
    if (next >= s->len) {
        if (!closed)
            return false;
        next = 0;
    }
    const kavec_s *a = spline_point(s, segment), *b = spline_point(s, next);
    *out = {a->x + (b->x - a->x) * f, a->y + (b->y - a->y) * f, a->z + (b->z - a->z) * f};
    return true;
}

bool same(const kavec_s *a, const kavec_s *b) { return a->x == b->x && a->y == b->y && a->z == b->z; }

// The console breaks the line where a segment's two ends coincide on both
// splines.
bool broken(const rail_s *r, int segment)
{
    // The closing segment of a loop has no following point in the array and is never taken as
    // broken.
    if (!r->pLEFT || !r->pRIGHT || segment + 1 >= r->pLEFT->len || segment + 1 >= r->pRIGHT->len)
        return false;
    return same(spline_point(r->pLEFT, segment), spline_point(r->pLEFT, segment + 1)) &&
           same(spline_point(r->pRIGHT, segment), spline_point(r->pRIGHT, segment + 1));
}

} // namespace

void om_line2d_hold(creature_s *c)
{
    const bool was = om_line2d.on && om_line2d.frame + 1 == GameTimer.frame;
    // Cleared ahead of the early returns, so that a frame without a hold makes the next one take a
    // new place across the rail.
    om_line2d.on = false;
    if (!c || !om_tarko_on_foot(c) || !om_profile_live.movement.tarko.line_2d)
        return;
    obj_s *b = &c->obj;
    const RailPosition &rp = b->RPos;
    if (rp.iRAIL < 0 || rp.iRAIL >= nRAILS || rp.iALONG < 0 || !(rp.camside & SIDE_ON) || b->shape)
        return;
    const rail_s *r = &Rail[rp.iRAIL];
    if (broken(r, rp.iALONG))
        return;
    const int theta = rp.railangle;
    // A unit vector at right angles to the rail's heading. Pushing the stick more than about 44
    // degrees off that heading frees him.
    const float ax = KaCos(theta), az = -KaSin(theta);
    const bool free = b->stick != 0.0f && fabsf(KaSin((int)b->wantyrot - theta)) > 0.7f;
    // om_line2d.free still holds the last frame's value here, so on the first frame after a push
    // he is held where he ended up, not pulled back to the old place.
    if (!was || om_line2d.rail != rp.iRAIL || om_line2d.free || free)
        om_line2d.across = rp.fACROSS;
    om_line2d.on = true;
    om_line2d.frame = GameTimer.frame;
    om_line2d.rail = rp.iRAIL;
    om_line2d.free = free;
    if (free)
        return;
    kavec_s left, right;
    const bool closed = r->closed != 0;
    if (!along(r->pLEFT, rp.iALONG, rp.fALONG, closed, &left) ||
        !along(r->pRIGHT, rp.iALONG, rp.fALONG, closed, &right))
        return;
    const float f = om_line2d.across;
    const float tx = left.x + (right.x - left.x) * f, tz = left.z + (right.z - left.z) * f;
    const float d = (tx - b->pos.x) * ax + (tz - b->pos.z) * az;
    float want = 0.0f;
    if (fabsf(d) >= 0.01f) {
        // Both rates cap the pull at one unit per second, and 0.213 per frame at 60 Hz closes the
        // gap about as fast as 0.25 at 50. With line_pull 100 at 50 Hz, a distance of 0.04 gives
        // 0.01, while 0.2 would give 0.05 and is cut to 0.02.
        const float most = om_hz == 60 ? 0.016667f : 0.02f;
        want = d * (om_hz == 60 ? 0.213f : 0.25f) * (float)om_profile_live.movement.tarko.line_pull / 100.0f;
        want = want > most ? most : want < -most ? -most : want;
    }
    const float now = b->mom.x * ax + b->mom.z * az;
    // Replaces only the part of the momentum across the line; his speed along it is kept.
    b->mom.x += (want - now) * ax;
    b->mom.z += (want - now) * az;
}

// ---- the deadly hitboxes ----------------------------------------------------

namespace {

bool deadly(const obj_s *b)
{
    return (b->flags & OBJ_HURTS_PLAYER) || b->attack != 0;
}

// Only what the player's pass tests against him.
bool tested_against_player(const obj_s *b)
{
    return (b->flags & (OBJ_CREATURE | OBJ_NO_PLAYER_TEST)) == OBJ_CREATURE;
}

void shrink_axis(float *lo, float *hi, float scale, float margin)
{
    const float c = (*lo + *hi) * 0.5f;
    const float a = (*lo - c) * scale + c + margin, z = (*hi - c) * scale + c - margin;
    *lo = a < c ? a : c;
    *hi = z > c ? z : c;
}

} // namespace

// Must be followed by om_hazards_restore before the next call: the list starts over here, and
// sizes already shrunk would be saved as the originals.
void om_hazards_shrink(obj_s *p)
{
    om_hazards_count = 0;
    if (!p || !player || p != &player->obj)
        return;
    float scale, margin;
    if (hero_hazards()) {
        scale = (float)om_profile_live.movement.tarko.hazard_enemy / 100.0f;
        margin = 0.0f;
    } else if (driving_mech()) {
        scale = 1.0f;
        // The mech's own radius stays as it is; the hazards give way by the same amount. Size 80
        // and radius 0.5 make a margin of 0.1.
        margin = (1.0f - (float)om_profile_live.movement.mech.hitbox_size / 100.0f) * p->radius;
    } else {
        return;
    }
    const int count = GAMEOBJECTCOUNT < OM_HAZARDS_SAVED ? GAMEOBJECTCOUNT : OM_HAZARDS_SAVED;
    for (int i = 0; i < count; i++) {
        obj_s *b = pObj[i];
        if (!b || b == p || !deadly(b) || !tested_against_player(b))
            continue;
        om_hazard_saved_s &s = om_hazards_saved[om_hazards_count++];
        s = {b, b->radius, {b->min.x, b->min.y, b->min.z}, {b->max.x, b->max.y, b->max.z}};
        const float r = b->radius * scale - margin;
        b->radius = r > 0.0f ? r : 0.0f;
        // The box is in the object's unscaled units, so a margin of 0.1 becomes 0.05 at scale 2.
        const float m = b->scale > 0.0f ? margin / b->scale : 0.0f;
        shrink_axis(&b->min.x, &b->max.x, scale, m);
        shrink_axis(&b->min.z, &b->max.z, scale, m);
    }
}

// Works from the list alone, so a setting changed in between does not matter, and a second call
// does nothing.
void om_hazards_restore(obj_s *)
{
    for (int i = 0; i < om_hazards_count; i++) {
        const om_hazard_saved_s &s = om_hazards_saved[i];
        s.body->radius = s.radius;
        s.body->min = kavec_s{s.min[0], s.min[1], s.min[2]};
        s.body->max = kavec_s{s.max[0], s.max[1], s.max[2]};
    }
    om_hazards_count = 0;
}

float om_hazards_particle(float radius)
{
    if (!hero_hazards())
        return radius;
    return radius * (float)om_profile_live.movement.tarko.hazard_fire / 100.0f;
}

// Changes the radius in place and keeps no copy: two calls at 80 percent without putting it back
// leave 64. om_hazards_radius gives the reduced value without touching the body.
void om_hazards_chase(obj_s *body)
{
    if (body && player && body == &player->obj && driving_mech())
        body->radius *= (float)om_profile_live.movement.mech.hitbox_size / 100.0f;
}

float om_hazards_radius(const obj_s *body)
{
    if (body && player && body == &player->obj && driving_mech())
        return (float)om_profile_live.movement.mech.hitbox_size / 100.0f * body->radius;
    return body ? body->radius : 0.0f;
}
