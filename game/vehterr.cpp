// Vehicle terrain following. Everything rests on the terrain's swept-sphere
// probe within a scan handle: it reports 0x10 when the sphere already
// overlaps terrain at its start, shortens the move to its free part and
// leaves the touched polygon's normal in ShadNorm.
#include "game/vehterr.h"

#include "game/game.h"
#include "game/main.h"
#include "game/vehsupp.h"
#include "gamelib/terrain.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_hz.h"

#include <math.h>

// The second entry is the upward direction for every unembedding of a wheel and for the roof test,
// so these must stay unit length.
kavec_s WorldAxis[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
kavec_s TempX = {1.0f, 0.0f, 0.0f}, TempY = {0.0f, 1.0f, 0.0f}, TempZ = {0.0f, 0.0f, 1.0f};
// The course angle seen by the last BestGuessActualsJeep call and whether the heading guard is
// armed. There is one copy of each, not one per vehicle.
uint16_t OldBase;
uint8_t LastJeepWithinBounds;

namespace {

// With five passes the halving brings the step down to 0.001875, and a search that finds nothing
// has looked out to 0.20625 along each direction.
const float UNEMBED_STEP = 0.03f;
const int UNEMBED_PASSES = 5;
const float PROBE_PULLBACK = 0.01f;
const float SCAN_RADIUS = 0.73669f;
const float CAST_PUSH = 0.005f;
const int16_t ANGX_LIMIT = 5461;      // 30 degrees
const int HEADING_FREEDOM = 8192;     // 45 degrees either side of the course
const int BASE_MOVED = 2732;          // 15 degrees: the course turned, look again
const float ARENA_GUARD_END_Z = 751.5f;
const int LEVEL_ARENA = 3;
// The walk back toward a safe point takes tenth-of-a-unit steps; a point
// thrown absurdly far (a blown-up velocity) must not make it walk forever.
const int SAFE_WALK_STEPS_MAX = 1024;

const TerScanEntry *scan_of(int16_t *h) { return reinterpret_cast<const TerScanEntry *>(h); }

// The move is shortened in place, so a caller that still needs the full move must keep its own
// copy.
int probe(const kavec_s *p, kavec_s *move, float radius, int16_t *h, float pullback = PROBE_PULLBACK)
{
    return NewRayCastSetHandel(p, move, radius, pullback, 0.0f, scan_of(h));
}

int probe_static(const kavec_s *p, float radius, int16_t *h)
{
    // The probe writes to its move, so it gets a local copy and the shared NullKaVec stays zero.
    kavec_s none = NullKaVec;
    return probe(p, &none, radius, h);
}

kavec_s add(const kavec_s &a, const kavec_s &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
kavec_s sub(const kavec_s &a, const kavec_s &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
kavec_s mul(const kavec_s &a, float k) { return {a.x * k, a.y * k, a.z * k}; }
kavec_s mid(const kavec_s &a, const kavec_s &b) { return mul(add(a, b), 0.5f); }
float dot(const kavec_s &a, const kavec_s &b) { return KaVecDot(&a, &b); }
float mag(const kavec_s &a) { return KaVecMag(&a); }
kavec_s cross(const kavec_s &a, const kavec_s &b)
{
    kavec_s r;
    KaVecCross(&r, &a, &b);
    return r;
}
kavec_s normalised(const kavec_s &a)
{
    kavec_s r;
    KaVecNorm(&r, &a);
    return r;
}

kavec_s turn_x(const kavec_s &v, int a) { return VehTurnX(v, a); }
kavec_s turn_z(const kavec_s &v, int a) { return VehTurnZ(v, a); }
kavec_s rotated(const kavec_s &v, const kamtx_s &m)
{
    kavec_s r;
    KaVecMtxRotate(&r, &v, &m);
    return r;
}

int16_t atan2_ang(float a, float b) { return (int16_t)KaAtan2D(a, b); }

// Any rate other than 60 is stepped as 50 Hz.
float tick_dt(void) { return om_hz == 60 ? 1.0f / 60.0f : 0.02f; }

// The search of both unembedding forms: passes of halving steps outward from
// the last distance still embedded; free() says whether a spot will do.
template <typename Free>
int unembed_search(kavec_s *point, const kavec_s *const *dirs, int ndirs, float step, int passes, Free free)
{
    // Suppose spots come free from 0.10 outward, with a step of 0.03. The first pass fails at 0.09
    // and succeeds at 0.12, the next ones narrow that to 0.105 and then 0.10125, and the result is
    // 0.10125. A pass that finds nothing moves the base to its last try, so the search goes on
    // outward.
    float base = 0.0f, found = 0.0f;
    const kavec_s *found_dir = nullptr;
    for (int pass = 0; pass < passes; pass++) {
        // Two halved steps span one step of the pass before, so the second try lands on the
        // distance already found.
        const int tries = pass == 0 ? 5 : 2;
        float embedded = base;
        bool hit = false;
        for (int k = 1; k <= tries && !hit; k++) {
            const float h = base + (float)k * step;
            for (int d = 0; d < ndirs && !hit; d++) {
                // Spots are measured from the untouched starting point, and at equal distance the
                // earlier direction wins. The directions are not normalised, so a short one covers
                // less ground per step.
                kavec_s p = add(*point, mul(*dirs[d], h));
                if (free(p)) {
                    found = h;
                    found_dir = dirs[d];
                    hit = true;
                }
            }
            if (!hit)
                embedded = h;
        }
        base = embedded;
        step *= 0.5f;
    }
    // With no free spot the point is left as it was.
    if (found == 0.0f || !found_dir)
        return 0;
    *point = add(*point, mul(*found_dir, found));
    return 1;
}

} // namespace

// A spot will do as soon as the sphere no longer overlaps at its start; other probe flags are
// accepted. The third direction is half the sum of the two, so it gets shorter as they diverge.
int TryUnembeddPointDir(kavec_s *point, const kavec_s *dirA, const kavec_s *dirB, float radius, int16_t *handel)
{
    // Copies: a direction may be ShadNorm, which every probe rewrites.
    kavec_s a = *dirA, b = *dirB, q = mul(add(a, b), 0.5f);
    const kavec_s *dirs[3] = {&a, &b, &q};
    return unembed_search(point, dirs, 3, UNEMBED_STEP, UNEMBED_PASSES, [&](const kavec_s &p) {
        return (probe_static(&p, radius, handel) & VEH_PROBE_EMBEDDED) == 0;
    });
}

// Stricter than TryUnembeddPointDir: the probe must report nothing at all.
int TryUnembeddPointDirSimple(kavec_s *point, const kavec_s *dir, float radius, int16_t *handel, float step,
                              int passes)
{
    kavec_s d = *dir;
    const kavec_s *dirs[1] = {&d};
    return unembed_search(point, dirs, 1, step, passes,
                          [&](const kavec_s &p) { return probe_static(&p, radius, handel) == 0; });
}

// Walks from near the point back to the safe one and takes the first spot that is not embedded. At
// a distance of 0.34 there are 3 steps, so it tries 3/4, 2/4 and 1/4 of the way and then the safe
// point itself. The original point is not tried. If even the safe point is embedded, the result is
// 0 and the point is unchanged.
int TryUnembeddPointSafe(kavec_s *point, const kavec_s *safe, int16_t *handel, float radius)
{
    kavec_s d = sub(*point, *safe);
    int n = om_ee_s32(mag(d) * 10.0f);
    if (n < 0)
        return 0;
    // Beyond the cap the steps grow longer, but the walk still covers the whole way.
    if (n > SAFE_WALK_STEPS_MAX)
        n = SAFE_WALK_STEPS_MAX;
    for (int k = n; k >= 0; k--) {
        kavec_s p = add(*safe, mul(d, (float)k / (float)(n + 1)));
        if ((probe_static(&p, radius, handel) & VEH_PROBE_EMBEDDED) == 0) {
            *point = p;
            return 1;
        }
    }
    return 0;
}

// Moves the point toward the target, bending what is left of the move at each contact, for at most
// the given number of passes. The result is 1 when a non-steering wheel was damped against a wall
// or roof; it does not tell whether the target was reached.
int MyCast(kavec_s *point, const kavec_s *target, const kavec_s *axes, float radius, int passes, int steer, int,
           int16_t *handel)
{
    const kavec_s &axis_x = axes[0], &up = axes[1];
    kavec_s M = sub(*target, *point), P = {0.0f, 0.0f, 0.0f};
    int result = 0;
    for (int pass = 0; pass < passes; pass++) {
        kavec_s m = M;
        int flags = probe(point, &m, radius, handel);
        if (flags & VEH_PROBE_EMBEDDED) {
            kavec_s n = ShadNorm;
            TryUnembeddPointDir(point, &n, &WorldAxis[1], VEH_WHEEL_RADIUS, handel);
            // The first probe cut the move short, so it is restored before probing from the freed
            // position.
            m = M;
            flags = probe(point, &m, radius, handel);
        }
        *point = add(*point, m);
        if (flags == 0)
            break;

        // Kept by value because the push probe below rewrites ShadNorm. P holds the previous
        // pass's normal; it starts at zero, so the first pass cannot be a crease.
        const kavec_s N = ShadNorm;
        bool crease = dot(N, P) < 0.0f;
        bool wall = false;
        // Candidates are surfaces more than 60 degrees from the vehicle's up, or whose normal lies
        // within 45 degrees of its sideways axis. The double cross product points down the slope,
        // so the test holds only while the move climbs. Driving down or level along a steep face
        // leaves it an ordinary surface.
        if (dot(up, N) < 0.5f || KaFabs(dot(axis_x, N)) > 0.707f) {
            kavec_s t = cross(cross(up, N), N);
            wall = dot(t, M) * dot(t, up) > 0.0f;
        }
        const bool roof = dot(N, WorldAxis[1]) < -0.5f;
        const bool hard = wall || roof;
        // With up in place of the previous normal, the line followed below runs level along the
        // wall; in a crease it runs along the edge shared by both surfaces.
        if (hard && !crease)
            P = up;
        const bool damped = hard && steer == 0;

        kavec_s push;
        kavec_s L = cross(N, P);
        const float lmag = mag(L), mmag = mag(M);
        // A crease line or a move of no length gives no direction to follow:
        // that pass slides as on a plain surface instead.
        const bool follow = (hard || crease) && !damped && lmag != 0.0f && mmag != 0.0f;
        if (follow) {
            // The cosine between the move and the line gives both the share of length kept and the
            // sense of travel. For a steering wheel within 60 degrees of the line it snaps to full
            // length, so a move at 45 degrees keeps all its length instead of 71 percent.
            float c = dot(M, L) / (lmag * mmag);
            if (steer) {
                if (c >= 0.5f)
                    c = 1.0f;
                else if (c <= -0.5f)
                    c = -1.0f;
            }
            M = mul(L, mmag * c / lmag);
            if (crease) {
                push = mul(add(P, N), CAST_PUSH);
            } else {
                // The push goes off the wall on the side its normal faces, and twice as strongly
                // down, so that the wheel does not climb.
                kavec_s w = cross(L, up);
                float s = dot(w, N) > 0.0f ? 1.0f : -1.0f;
                push = mul(sub(mul(w, s / lmag), mul(up, 2.0f)), CAST_PUSH);
            }
            M = add(M, push);
        } else {
            push = mul(N, CAST_PUSH);
            // Only the part not yet travelled is carried over; a damped wheel keeps a tenth of it.
            M = sub(M, m);
            if (damped) {
                M = mul(M, 0.1f);
                result = 1;
            }
            // Replaces the component along the normal with a small outward one: a remainder
            // pressing in by 0.2 gets 0.205 of the normal added and ends up moving out by 0.005.
            M = sub(M, mul(N, dot(M, N) - CAST_PUSH));
        }
        // The push is probed as well, so that leaving one surface does not drive the sphere into
        // another.
        kavec_s free_push = push;
        probe(point, &free_push, radius, handel);
        *point = add(*point, free_push);
        P = N;
    }
    return result;
}

namespace {

kamtx_s jeep_rotation(int yaw, int xrot, int zrot)
{
    kamtx_s m;
    NewGenerateJeepMatrix(&m, yaw, xrot, zrot, 0, 0, nullptr);
    return m;
}

} // namespace

// Casts each wheel from its old place to where the wanted pose would put it, then rebuilds the
// chassis from where the wheels ended up. It leaves the new pose in the vehicle and returns the
// distance moved in delta. The tilt comes from surfangx and surfangz, which
// FindSurfaceNormalAndUnembedd sets.
kavec_s *TerrainVehicleSoft(kavec_s *delta, VEHICLE *v, const kavec_s *step)
{
    const int16_t oldangy = v->angy;
    const kavec_s oldpos = v->pos;
    for (int i = 0; i < VEH_WHEELS; i++)
        v->oldwheel[i] = v->wheel[i];

    const kamtx_s R1 = jeep_rotation(v->wantangy, v->surfangx, v->surfangz);
    const kamtx_s R2 = jeep_rotation(oldangy, v->surfangx, v->surfangz);
    const kavec_s &c = BaseWheelPosition[4];
    const kavec_s R2c = rotated(c, R2), R1c = rotated(c, R1);
    kavec_s target[VEH_WHEELS];
    // The last term makes the turn pivot about BaseWheelPosition[4]: that point moves by the step
    // alone, whatever the change of heading.
    for (int i = 0; i < VEH_WHEELS; i++)
        target[i] = add(add(add(v->pos, *step), rotated(BaseWheelPosition[i], R1)), sub(R2c, R1c));
    TempX = WorldAxis[0];
    TempY = WorldAxis[1];
    TempZ = WorldAxis[2];
    v->axisx = rotated(TempX, R1);
    v->axisy = rotated(TempY, R1);
    v->axisz = rotated(TempZ, R1);

    // The box spans all old and target wheel positions, so the one scan serves every cast below.
    // Its handle stays in the vehicle for FindSurfaceNormalAndUnembedd.
    kavec_s lo = v->oldwheel[0], hi = v->oldwheel[0];
    for (int i = 0; i < 2 * VEH_WHEELS; i++) {
        const kavec_s &p = i < VEH_WHEELS ? v->oldwheel[i] : target[i - VEH_WHEELS];
        lo = {fminf(lo.x, p.x), fminf(lo.y, p.y), fminf(lo.z, p.z)};
        hi = {fmaxf(hi.x, p.x), fmaxf(hi.y, p.y), fmaxf(hi.z, p.z)};
    }
    kavec_s extent = sub(hi, lo);
    NewScanInit();
    v->handel = reinterpret_cast<int16_t *>(NewScanHandel(&lo, &extent, 0, nullptr, SCAN_RADIUS));

    const kavec_s axes[2] = {v->axisx, v->axisy};
    // Wheels 0 and 1 are the front pair and steer along walls; the rear pair is damped by them.
    for (int i = 0; i < VEH_WHEELS; i++)
        v->wheelcast[i] = MyCast(&v->wheel[i], &target[i], axes, VEH_WHEEL_RADIUS, 4, i < 2 ? 1 : 0, 0, v->handel);

    BestGuessActualsJeep(v);

    // Measures the travel of the pivot point, not of pos, so turning on the spot counts as no
    // movement.
    const kamtx_s R3 = jeep_rotation(v->angy, v->angx, v->angz);
    *delta = sub(sub(v->pos, oldpos), sub(R2c, rotated(c, R3)));
    // Pushes off the terrain can lengthen the travel; it is scaled back so that contact never
    // yields more than the requested step.
    const float dl = mag(*delta), sl = mag(*step);
    if (dl > sl)
        *delta = mul(*delta, sl / dl);

    float skid = 0.0f;
    if (v->localvel.z < 2.0f) {
        // Skid needs a requested turn of about two degrees with less than about one achieved in
        // that direction. The 16-bit casts keep the differences right across the wrap of the
        // angle.
        const int a = (int16_t)(v->wantangy - oldangy), b = (int16_t)(v->angy - oldangy);
        if ((a >= 365 && b < 182) || (a <= -365 && b >= -181))
            skid = (float)(a - b) * 10922.667f;
    }
    SeekHalfLife(&v->skid, skid, skid != 0.0f ? 0.1f : 0.2f, tick_dt());
    return delta;
}

// Fits a rigid chassis to four wheels that were moved independently: pitch and roll from their
// plane, heading from the rear-to-front line, position from their midpoint.
void BestGuessActualsJeep(VEHICLE *v)
{
    const kavec_s F = mid(v->wheel[0], v->wheel[1]), B = mid(v->wheel[2], v->wheel[3]);
    const kavec_s along = sub(B, F);
    const kavec_s side = mul(add(sub(v->wheel[1], v->wheel[0]), sub(v->wheel[3], v->wheel[2])), 0.5f);
    const kavec_s n = normalised(cross(side, along));

    const int16_t ax = atan2_ang(n.z, n.y);
    v->angx = ax > ANGX_LIMIT ? ANGX_LIMIT : ax < -ANGX_LIMIT ? (int16_t)-ANGX_LIMIT : ax;
    // Pitch is taken out with the unclamped angle, so that the part beyond 30 degrees does not
    // leak into the roll.
    const kavec_s n1 = turn_x(n, -ax);
    v->angz = (int16_t)-atan2_ang(n1.x, n1.y);
    const kavec_s v1 = turn_z(turn_x(along, -v->angx), -v->angz);
    // The line points from front to rear, hence the negated components.
    v->angy = atan2_ang(-v1.x, -v1.z);

    // The heading guard keeps the chassis within 45 degrees of the course,
    // but only once it has been within them: a jeep dropped in sideways is
    // left to straighten itself.
    const int d = (int16_t)(v->angy - JeepBaseAng);
    const bool within = d >= -8191 && d <= 8191;
    // Compares with the previous call only, so a slow bend never reaches the threshold. When it
    // does, the guard is armed or disarmed afresh and the heading is left alone for this call.
    const int moved = (int16_t)(JeepBaseAng - OldBase);
    if (moved >= BASE_MOVED || moved <= -BASE_MOVED) {
        LastJeepWithinBounds = within ? 1 : 0;
    } else if (LastJeepWithinBounds && (Level != LEVEL_ARENA || v->pos.z < ARENA_GUARD_END_Z)) {
        if (d > HEADING_FREEDOM)
            v->angy = (int16_t)(JeepBaseAng + HEADING_FREEDOM);
        else if (d < -HEADING_FREEDOM)
            v->angy = (int16_t)(JeepBaseAng - HEADING_FREEDOM);
    } else if (within) {
        LastJeepWithinBounds = 1;
    }
    OldBase = JeepBaseAng;

    kamtx_s m;
    KaMtxSetIdentity(&m);
    KaMtxRotateY(&m, v->angy);
    KaMtxRotateZ(&m, v->angz);
    KaMtxRotateX(&m, v->angx);
    // Uses the guarded angles, so pos puts BaseWheelPosition[5] on the midpoint of the wheels even
    // when the heading was held back.
    v->pos = sub(mid(F, B), rotated(BaseWheelPosition[5], m));
}

float FindVehicleNormalGiven4Points(kavec_s *normal, const kavec_s *p)
{
    const kavec_s F = mid(p[0], p[1]), B = mid(p[2], p[3]);
    const kavec_s side = mul(add(sub(p[1], p[0]), sub(p[3], p[2])), 0.5f);
    kavec_s n = cross(side, sub(B, F));
    return KaVecNorm(normal, &n);
}

// Pitch has to be removed before roll is measured. A normal of (0, 0.866, 0.5) gives an angx of
// 5461, about 30 degrees, and an angz of 0. Unlike the chassis pitch, this one is not clamped.
void FindSurfaceRotXZFromNormal(const kavec_s *normal, int16_t *angx, int16_t *angz)
{
    *angx = atan2_ang(normal->z, normal->y);
    const kavec_s n1 = turn_x(*normal, -*angx);
    *angz = (int16_t)-atan2_ang(n1.x, n1.y);
}

// Needs the scan handle left by TerrainVehicleSoft. Frees embedded wheels, records the contact
// history and updates the surface angles that the next TerrainVehicleSoft call tilts its targets
// by.
int16_t FindSurfaceNormalAndUnembedd(VEHICLE *v, float dt)
{
    const kavec_s down = mul(v->axisy, -0.1f);
    kavec_s contact[VEH_WHEELS];
    bool touched[VEH_WHEELS], grounded[VEH_WHEELS];
    for (int i = 0; i < VEH_WHEELS; i++) {
        kavec_s &w = v->wheel[i];
        kavec_s m = down;
        int flags = probe(&w, &m, VEH_WHEEL_RADIUS, v->handel);
        bool embedded = (flags & VEH_PROBE_EMBEDDED) != 0;
        // The first round frees the wheel and probes again; the second only frees it, so its flags
        // still say embedded and the wheel counts as grounded.
        for (int tries = 0; tries < 2 && (flags & VEH_PROBE_EMBEDDED); tries++) {
            kavec_s n = ShadNorm;
            if (!TryUnembeddPointDir(&w, &n, &WorldAxis[1], VEH_WHEEL_RADIUS, v->handel))
                TryUnembeddPointSafe(&w, &v->oldwheel[i], v->handel, VEH_WHEEL_RADIUS);
            if (tries == 0) {
                m = down;
                flags = probe(&w, &m, VEH_WHEEL_RADIUS, v->handel);
            }
        }
        // A rear wheel over nothing while the front has ground keeps its own
        // place: the chassis does not tip back over a ledge's edge.
        if (!embedded && flags == 0 && i >= 2 && (v->nearfront & 1))
            contact[i] = w;
        else
            contact[i] = add(w, m);
        touched[i] = flags != 0;
        // Touching means terrain within the 0.1 reach; grounded also needs the wheel to be
        // embedded or to have at most 0.01 left to drop.
        grounded[i] = touched[i] && ((flags & VEH_PROBE_EMBEDDED) || embedded || mag(m) <= 0.01f);
    }

    const bool any = touched[0] || touched[1] || touched[2] || touched[3];
    const bool all = touched[0] && touched[1] && touched[2] && touched[3];
    const bool gany = grounded[0] || grounded[1] || grounded[2] || grounded[3];
    const bool gall = grounded[0] && grounded[1] && grounded[2] && grounded[3];
    // Each history takes the newest tick in bit 0. Shifting only here means the wheel loop above
    // read last tick's front contact.
    v->nearfront = (v->nearfront << 1) | (touched[0] || touched[1] ? 1u : 0u);
    v->nearany = (v->nearany << 1) | (any ? 1u : 0u);
    v->nearall = (v->nearall << 1) | (all ? 1u : 0u);
    v->groundany = (v->groundany << 1) | (gany ? 1u : 0u);
    v->groundall = (v->groundall << 1) | (gall ? 1u : 0u);

    if (v->nearany & 1) {
        FindVehicleNormalGiven4Points(&v->normal, contact);
    } else {
        if (v->nearany & 2) {
            // Just left the ground: pick once where the body will wobble to.
            const float rx = (frand() - 0.5f) * 1.2f;
            const float rz = frand() - 0.5f - 0.25f;
            kavec_s t = add(add(WorldAxis[1], mul(WorldAxis[0], rx)), mul(WorldAxis[2], rz));
            v->normaltarget = normalised(t);
        }
        // The blend is not normalised again; the angles below depend only on the ratios of its
        // components.
        SeekHalfLifeKAVEC(&v->normal, &v->normaltarget, 0.3f, dt);
    }
    FindSurfaceRotXZFromNormal(&v->normal, &v->surfangx, &v->surfangz);
    return v->surfangz;
}
