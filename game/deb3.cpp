// Rigid debris: a fixed pool of pieces that fly, bounce and settle. A piece
// looks ahead with one sphere ray over its next eight ticks of flight and
// counts down to the predicted contact instead of testing the terrain every
// tick.
#include "game/deb3.h"

#include <math.h>
#include <string.h>

#include "game/camera.h"
#include "game/chase.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/game_deb.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/sfx.h"
#include "gamelib/debris.h"
#include "gamelib/terrain.h"
#include "gamelib/kabridge.h"
#include "ka3d/kacamera.h"
#include "ka3d/kalight.h"
#include "ka3d/karndr.h"
#include "ka3d/kagscn.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_hz.h"

// A slot is free when its life is 0. ProcDeb3() and DrawDeb3() skip free slots, and InitDeb3()
// empties the pool by clearing it.
deb3_s deb3[DEB3_POOL];
// Where allocate() starts its search. It may run past DEB3_POOL, so it is reduced modulo the pool
// size when it is used as an index.
int32_t debpt;
rbclass_s rbclass[RBCLASSES];
// The row of random sounds in use, null for none: [0] random part of the wait, [1] shortest wait,
// [2] number of sounds, then the sound ids from [3]. Waits are in sixtieths of a second, so
// rsfxJung waits from 5 to just under 15 seconds and picks between two sounds.
const int32_t *rsfxpt;
int32_t rsfxcount;
const int32_t rsfxJung[5] = {600, 300, 2, 125, 118};

// The height that stands for no ground found. It is a huge positive number, so test for it before
// comparing a probed height with "greater than".
#define NO_SHADOW 2000000.0f

// Every row names body class 4, whose mass is 0, so these pieces take the simple bounce path and
// not the rigid body one. Life is in seconds. A row with a trail effect needs a nonzero trail
// rate, because trail() takes the remaining life modulo a rate that is not positive.
const Deb3Info Deb3Types[DEB3_TYPES] = {
    {61, 4, 3, 3.0f, 0.3f, 32, 1, RockSpark, RockBreak, 3},
    {62, 4, 3, 3.0f, 0.1f, 34, 1, CoalSpark, CoalBreak, 3},
    {58, 4, 8, 3.6f, 1.0f, 38, 1, nullptr, nullptr, 0},
    {70, 4, 8, 6.0f, 1.0f, 47, -3, nullptr, nullptr, 0},
    {71, 4, 8, 6.0f, 1.0f, 47, -3, nullptr, nullptr, 0},
    {72, 4, 8, 6.0f, 1.0f, 47, -3, nullptr, nullptr, 0},
    {73, 4, 8, 6.0f, 1.0f, 0, 0, nullptr, nullptr, 0},
    {74, 4, 8, 6.0f, 1.0f, 0, 0, nullptr, nullptr, 0},
    {75, 4, 8, 6.0f, 1.0f, 0, 0, nullptr, nullptr, 0},
    {82, 4, 1, 3.0f, 0.1f, 34, 1, nullptr, DynaBreak, 3},
    {122, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {123, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {124, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {125, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {126, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {127, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {128, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {147, 4, 19, 5.0f, 0.4f, 119, -4, nullptr, nullptr, 1},
    {172, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {173, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {174, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {175, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {176, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {177, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {178, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {179, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
    {180, 4, 1, 3.0f, 0.2f, 0, 0, nullptr, nullptr, 1},
};

// Columns: [0] upward speed, [1] half the gravity, [2] to [4] position scatter, [5] to [7]
// velocity scatter, [8] spin scatter. A negative [5] makes AddDeb3() throw the piece along a
// heading at speed [7] instead of scattering it sideways, as in the sixth row.
const float Deb3Emit[DEB3_EMITTERS][9] = {
    {4.0f, -3.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 1.0f, 10.0f},
    {4.0f, -3.5f, 0.25f, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 10.0f},
    {16.0f, -7.0f, 4.0f, 0.0f, 4.0f, 16.0f, 0.0f, 16.0f, 10.0f},
    {8.0f, -3.5f, 0.0f, 0.0f, 0.0f, 8.0f, 4.0f, 8.0f, 10.0f},
    {8.0f, -7.0f, 0.0f, 0.0f, 0.0f, 8.0f, 4.0f, 8.0f, 5.0f},
    {-2.0f, -2.5f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 2.0f, 10.0f},
    {0.0f, 0.0f, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 10.0f},
};

namespace {

enum {
    OBJ_ICE = 147,
    SFX_ICE_HIT = 68,
    SFX_ICE_TOUCH = 84,
    SFX_ICE_MELT = 112,
    SFX_ROCK = 95,
    SFX_DYNAMITE = 59,
    GDEB_ROCKIMPACT = 33,
    GDEB_COALIMPACT = 35,
    GDEB_COALBREAK = 36,
    GDEB_DYNAMITE = 68,
    // Used both for the length of the look-ahead ray and for the countdown that follows it, which
    // must agree for the predicted contact to fall on the right tick.
    LOOK_TICKS = 8,
    REST_SNAPS = 5,
};

// Any setting other than 60 counts as 50, in step with the om_hz == 60 tests in the rest of the
// code.
int rate(void)
{
    return om_hz == 60 ? 60 : 50;
}

// ((q - 32768) >> 8) x s for a fresh q: about [-128, 127] x s.
float scatter(float s)
{
    return (float)((qrand() - 32768) >> 8) * s;
}

const rbclass_s &class_of(const deb3_s *b)
{
    return rbclass[b->type->rbclass];
}

kavec_s position(const deb3_s *b)
{
    return {b->m.m[12], b->m.m[13], b->m.m[14]};
}

void set_position(deb3_s *b, const kavec_s &p)
{
    b->m.m[12] = p.x;
    b->m.m[13] = p.y;
    b->m.m[14] = p.z;
}

// Starts one finite burst and drops its key, so the burst cannot be turned or moved afterwards.
// The hut explosion in volcano() keeps its key for that reason.
void burst(int row, const kavec_s *at)
{
    int key = -1;
    int type = GDebType(row);
    AddFiniteShotDebrisEffect(&key, type, &at->x, 1);
}

// Puts the piece onto its contact point and counts the snap; five snaps in a
// row on ground flat enough settle the piece (or end one that dies at rest).
void snap(deb3_s *b)
{
    // The jump onto the contact point is added to offset, which step() halves every tick. trail()
    // emits from position plus offset, so the trail glides to the new place: a drop of 0.4 leaves
    // 0.4 in offset, then 0.2, then 0.1.
    kavec_s p = position(b);
    b->offset.x += p.x - b->contact.x;
    b->offset.y += p.y - b->contact.y;
    b->offset.z += p.z - b->contact.z;
    set_position(b, b->contact);
    b->rest++;
    // ShadNorm still holds the normal of the ray look_ahead() has just cast. A y above 0.7 means a
    // slope of less than about 45 degrees. On steeper ground the count goes on rising, and the
    // piece settles at its first snap on flatter ground.
    if (b->rest >= REST_SNAPS && ShadNorm.y > 0.7f) {
        if (b->type->flags & DEB3_DIES_AT_REST)
            b->life = 1;
        else
            b->flags |= DEB3_AT_REST;
    }
}

// The sentinel in normal.y makes contact() return at once when the eight ticks run out, so the
// piece just casts its next ray. Clearing rest is what makes the five snaps have to be
// consecutive.
void free_flight(deb3_s *b)
{
    b->flags |= DEB3_FREE_FLIGHT;
    b->ticks = LOOK_TICKS;
    b->rest = 0;
    b->normal.y = DEB3_NO_CONTACT;
}

// One sphere ray along the next eight ticks of flight.
void look_ahead(deb3_s *b)
{
    const float r = (float)rate();
    kavec_s start = position(b);
    // Velocity is per second, so eight ticks cover vel * 8 / rate: a speed of 5 at 50 ticks gives
    // a ray 0.8 long. The ray is straight and leaves out the gravity that bends the real path.
    kavec_s ray = {b->vel.x * LOOK_TICKS / r, b->vel.y * LOOK_TICKS / r, b->vel.z * LOOK_TICKS / r};
    const float full = sqrtf(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
    int kind = NewRayCast(&start, &ray, b->type->radius);
    // Kinds 1 to 15 count as a hit at any time. Higher kinds count only if the piece was already
    // in free flight, so a freshly launched piece, whose flags are clear, passes through them on
    // its first ray.
    bool contact = kind >= 1 && (kind <= 15 || (b->flags & DEB3_FREE_FLIGHT));
    if (!contact) {
        free_flight(b);
        return;
    }
    b->flags &= (uint16_t)~DEB3_FREE_FLIGHT;
    b->contact = {start.x + ray.x, start.y + ray.y, start.z + ray.z};
    // Copied at once, because ShadNorm is a global and contact() needs the normal some ticks
    // later.
    b->normal = ShadNorm;
    const float shortened = sqrtf(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
    // The cast has shortened the ray to the hit, and the same share of eight ticks is left: 0.8
    // cut to 0.35 gives 3.5, truncated to 3. A result of 0, from a hit less than one tick away or
    // a piece standing still, snaps the piece at once and counts towards rest.
    b->ticks = full > 0.0f ? (int16_t)(shortened * LOOK_TICKS / full) : 0;
    if (b->ticks != 0)
        b->rest = 0;
    else
        snap(b);
}

// Tries each slot once from the cursor on. On success the cursor stays put; the next call finds
// that slot busy and moves on. Null means the pool is full, and live pieces are not replaced.
deb3_s *allocate(void)
{
    for (int i = 0; i < DEB3_POOL; i++) {
        deb3_s *b = &deb3[debpt % DEB3_POOL];
        if (b->life == 0)
            return b;
        debpt++;
    }
    debpt %= DEB3_POOL;
    return nullptr;
}

// Launch: the parts both entry points share, given the velocity.
deb3_s *launch(kavec_s *pos, int type, const int *angles, const float *e, kavec_s vel)
{
    deb3_s *b = allocate();
    if (!b)
        return nullptr;
    // Clears what the slot's last piece left behind, including the rest count, the offset and the
    // flags, which look_ahead() reads below.
    memset(b, 0, sizeof *b);
    const Deb3Info *t = &Deb3Types[type];
    b->type = t;
    kaangvec_s ang;
    if (angles) {
        ang.x = angles[0];
        ang.y = angles[1];
        ang.z = angles[2];
    } else {
        ang.x = qrand();
        ang.y = qrand();
        ang.z = qrand();
    }
    KaMtxSetRotateXYZ(&b->m, &ang);
    set_position(b, *pos);
    b->vel = vel;
    // The emitter holds half the acceleration: -3.5 gives a gravity of -7 units per second
    // squared.
    b->gravity = 2.0f * e[1];
    const bool massive = rbclass[t->rbclass].mass != 0.0f;
    // Spin has two meanings. Without mass it is a turn in angle units per tick, 65536 to the full
    // circle, so a scatter of 10 gives up to 1280, about 7 degrees. With mass it is the momentum
    // that angvel is worked out from, and is scaled down to at most about 0.5.
    if (e[8] != 0.0f) {
        b->spin = {scatter(e[8]), scatter(e[8]), scatter(e[8])};
        if (massive) {
            b->spin.x /= 2560.0f;
            b->spin.y /= 2560.0f;
            b->spin.z /= 2560.0f;
        }
    }
    b->life = (int16_t)(t->life * (float)rate());
    b->sparks = t->sparks;
    b->shadow = NO_SHADOW;
    // The flag only puts off the first ray. When these eight ticks run out, step() calls
    // look_ahead() for this piece as for the others.
    if (t->flags & DEB3_NO_TERRAIN) {
        b->flags = DEB3_FREE_FLIGHT;
        b->ticks = LOOK_TICKS;
        b->normal.y = DEB3_NO_CONTACT;
    } else {
        look_ahead(b);
    }
    return b;
}

// Moves the caller's own vector by up to about the emitter's scatter on each axis, so pass a copy
// if the exact point is needed later, as rock_emitters() does for its sound.
void jitter(kavec_s *pos, const float *e)
{
    pos->x += scatter(e[2]) * (1.0f / 128.0f);
    pos->y += scatter(e[3]) * (1.0f / 128.0f);
    pos->z += scatter(e[4]) * (1.0f / 128.0f);
}

// Treats the player as a sphere about the middle of the body, with h, half the body's height, as
// its radius; the piece adds half its own radius. A touch sets life to 1, which step() takes to 0
// in the same tick, so the expiry effect still plays.
void touch_player(deb3_s *b, float h)
{
    if (!player || !player->used)
        return;
    obj_s *p = &player->obj;
    kavec_s c = p->pos;
    c.y += (p->objbot + p->objtop) * p->scale * 0.5f;
    kavec_s at = position(b);
    float dx = at.x - c.x, dy = at.y - c.y, dz = at.z - c.z;
    float reach = b->type->radius * 0.5f + h;
    if (reach * reach <= dx * dx + dy * dy + dz * dz)
        return;
    if ((b->type->flags & DEB3_HURTS) && b->type->object == OBJ_ICE) {
        // The player's state timer this starts has no field in the player
        // record yet; the sound is what the piece itself owns.
        GameSfx(SFX_ICE_TOUCH, &p->pos);
    }
    b->life = 1;
    b->flags |= DEB3_TOUCHED;
}

// Runs when the countdown ends. The impact callback comes after the piece is placed on the contact
// point but before the bounce, so it sees the incoming velocity. old is the matrix from before
// this tick's move, which CubeImpact() needs along with the new one.
void contact(deb3_s *b, const kamtx_s &old)
{
    if (b->normal.y == DEB3_NO_CONTACT)
        return;
    kavec_s p = position(b);
    b->offset.x += p.x - b->contact.x;
    b->offset.y += p.y - b->contact.y;
    b->offset.z += p.z - b->contact.z;
    set_position(b, b->contact);
    if (b->type->impact)
        b->type->impact(b);
    const rbclass_s &c = class_of(b);
    if (c.mass != 0.0f) {
        kavec_s corner;
        CubeImpact(&b->m, &old, &b->normal, b->type->radius * 0.5f, &corner);
        // The normal is turned to point into the surface, so an approaching piece has a positive
        // speed along n in RBodyImpact().
        kavec_s n = {-b->normal.x, -b->normal.y, -b->normal.z};
        RBodyImpact(b, &corner, &n);
    } else {
        kavec_s v;
        FullReflect(&b->normal, &b->vel, &v);
        // Restitution scales the whole reflected velocity, not just the part along the normal: at
        // 0.75 a piece arriving at speed 4 leaves at 3. The spin is then drawn afresh and does not
        // depend on the old one.
        b->vel = {v.x * c.restitution, v.y * c.restitution, v.z * c.restitution};
        if (c.spinscale != 0.0f)
            b->spin = {scatter(c.spinscale), scatter(c.spinscale), scatter(c.spinscale)};
    }
    if (b->type->object == OBJ_ICE) {
        kavec_s at = position(b);
        GameSfx(SFX_ICE_HIT, &at);
    }
}

void trail(deb3_s *b)
{
    const Deb3Info *t = b->type;
    if (t->trail == 0 || (b->flags & DEB3_AT_REST))
        return;
    // A positive rate is particles per tick. A negative one spaces them out: -3 gives one particle
    // on the ticks when the remaining life divides by 3.
    int count = t->trailrate > 0 ? t->trailrate : (b->life % -t->trailrate == 0 ? 1 : 0);
    int type = GDebType(t->trail);
    if (count <= 0 || type == -1 || NODEBRIS)
        return;
    kavec_s at = position(b);
    at.x += b->offset.x;
    at.y += b->offset.y;
    at.z += b->offset.z;
    AddVariableShotDebrisEffect(type, &at.x, count, 0, 0);
}

// One tick of one piece. A piece at rest skips motion and contact but still ages, casts its shadow
// and expires. The old matrix must be saved before RBodyMove() overwrites it, and contact() must
// come before look_ahead(), so that the new ray starts from the contact point with the bounced
// velocity.
void step(deb3_s *b, float dt, float h)
{
    b->offset = {b->offset.x * 0.5f, b->offset.y * 0.5f, b->offset.z * 0.5f};
    if (!(b->flags & DEB3_AT_REST)) {
        kamtx_s old = b->m;
        RBodyMove(b, dt);
        if (b->type->flags & (DEB3_HURTS | DEB3_HITS_PLAYER))
            touch_player(b, h);
        b->ticks--;
        if (b->ticks <= 0) {
            contact(b, old);
            look_ahead(b);
        }
    }
    trail(b);
    b->life--;
    if (b->life > 0) {
        if (b->type->flags & DEB3_SHADOW) {
            kavec_s at = position(b);
            b->shadow = NewShadow(&at, b->type->radius);
        }
        return;
    }
    // The slot is already free when the expiry callback runs. A callback that launched debris
    // could be given this same slot, and the ice test below would then read the new piece.
    b->life = 0;
    if (b->type->expiry)
        b->type->expiry(b);
    if (b->type->object == OBJ_ICE) {
        kavec_s at = position(b);
        GameSfx(SFX_ICE_MELT, &at);
    }
}

} // namespace

// Classes 0 to 2 have mass and an inertia matrix. Classes 3 and 4 have mass 0, which sends them
// down the simple path in RBodyMove() and contact() and keeps them away from the divisions by mass
// in RBodyImpact().
void RBodyInitClasses(void)
{
    memset(rbclass, 0, sizeof rbclass);
    const float diag[3][3] = {{0.4f, 0.4f, 0.4f}, {60.0f, 60.0f, 60.0f}, {24.0f, 60.0f, 24.0f}};
    const float mass[5] = {1.0f, 0.1f, 0.1f, 0.0f, 0.0f};
    const float bounce[5] = {0.5f, 0.9f, 0.75f, 0.9f, 0.75f};
    const float spin[5] = {0.1f, 0.2f, 0.2f, 0.0f, 10.0f};
    for (int c = 0; c < RBCLASSES; c++) {
        if (c < 3) {
            rbclass[c].inertia.m[0] = diag[c][0];
            rbclass[c].inertia.m[5] = diag[c][1];
            rbclass[c].inertia.m[10] = diag[c][2];
            rbclass[c].inertia.m[15] = 1.0f;
        }
        rbclass[c].mass = mass[c];
        rbclass[c].restitution = bounce[c];
        rbclass[c].spinscale = spin[c];
    }
}

void RBodyMove(deb3_s *b, float dt)
{
    const rbclass_s &c = class_of(b);
    if (c.mass != 0.0f) {
        // Turns the piece by a small step, m + m * skew(w), which is not quite a rotation;
        // KaMtxOrth() below squares it up so that errors do not build up over the ticks. Position
        // is taken out first and put back last because this arithmetic would disturb it.
        kavec_s w = {b->angvel.x * dt, b->angvel.y * dt, b->angvel.z * dt};
        kamtx_s s, r;
        KaMtxSkewSymmetric(&s, &w);
        KaMtxMulR(&r, &b->m, &s);
        KaMtxAddR(&r, &r, &b->m);
        kavec_s p = position(b);
        p.x += b->vel.x * dt;
        p.y += b->vel.y * dt;
        p.z += b->vel.z * dt;
        b->vel.y += b->gravity * dt;
        KaMtxOrth(&r);
        kamtx_s rt, tmp;
        // Rebuilds the world-space matrix for the new orientation and derives angvel from spin.
        // launch() leaves both at zero, so a piece must be moved once before RBodyImpact() can use
        // them, and its turning shows from the second tick.
        KaMtxTransposeR(&rt, &r);
        KaMtxMulR(&tmp, &rt, &c.inertia);
        KaMtxMulR(&b->winv, &tmp, &r);
        KaVecInvMtxRotate(&b->angvel, &b->spin, &b->winv);
        b->m = r;
        b->m.m[3] = b->m.m[7] = b->m.m[11] = 0.0f;
        b->m.m[15] = 1.0f;
        set_position(b, p);
        return;
    }
    if (c.spinscale != 0.0f) {
        // Spin is applied once per tick as whole angle units and is not scaled by dt. Class 3 has
        // a spin scale of 0 and keeps its launch orientation.
        KaMtxPreRotateX(&b->m, (int)b->spin.x);
        KaMtxPreRotateY(&b->m, (int)b->spin.y);
        KaMtxPreRotateZ(&b->m, (int)b->spin.z);
    }
    kavec_s p = position(b);
    p.x += b->vel.x * dt;
    p.y += b->vel.y * dt;
    p.z += b->vel.z * dt;
    set_position(b, p);
    b->vel.y += b->gravity * dt;
}

// Applies an impulse along n at a contact point. Mass must not be 0. Example with mass 1,
// restitution 0.5 and a hit in line with the centre: k is 0, a closing speed of 4 gives j = -6,
// and the speed along n becomes -2. Off centre, k grows, and part of the impulse goes into spin.
void RBodyImpact(deb3_s *b, const kavec_s *point, const kavec_s *n)
{
    const rbclass_s &c = class_of(b);
    kavec_s p = position(b);
    kavec_s r = {point->x - p.x, point->y - p.y, point->z - p.z};
    kavec_s u, rn, wrn, k3;
    // The point's velocity uses r x angvel and the momentum change below uses J x r. The two
    // orders belong together; swapping just one would make impacts turn the piece the wrong way.
    KaVecCross(&u, &r, &b->angvel);
    u = {u.x + b->vel.x, u.y + b->vel.y, u.z + b->vel.z};
    KaVecCross(&rn, &r, n);
    KaVecInvMtxRotate(&wrn, &rn, &b->winv);
    KaVecCross(&k3, &wrn, &r);
    float k = k3.x * n->x + k3.y * n->y + k3.z * n->z;
    float un = u.x * n->x + u.y * n->y + u.z * n->z;
    float j = -(1.0f + c.restitution) * un / (1.0f / c.mass + k);
    kavec_s J = {j * n->x, j * n->y, j * n->z};
    b->vel = {b->vel.x + J.x / c.mass, b->vel.y + J.y / c.mass, b->vel.z + J.z / c.mass};
    kavec_s dj;
    KaVecCross(&dj, &J, &r);
    b->spin = {b->spin.x + dj.x, b->spin.y + dj.y, b->spin.z + dj.z};
    kavec_s dw;
    KaVecInvMtxRotate(&dw, &b->spin, &b->winv);
    b->angvel = {b->angvel.x + dw.x, b->angvel.y + dw.y, b->angvel.z + dw.z};
}

// With sparks at 3, the first three contacts burst and sound, and the fourth sets life to 1.
// step() then ends the piece in the same tick, and the expiry callback supplies the last burst.
void RockSpark(deb3_s *b)
{
    if (--b->sparks < 0) {
        b->life = 1;
        return;
    }
    RockBreak(b);
}

void RockBreak(deb3_s *b)
{
    kavec_s at = position(b);
    burst(GDEB_ROCKIMPACT, &at);
    GameSfx(SFX_ROCK, &at);
}

void CoalSpark(deb3_s *b)
{
    if (--b->sparks < 0) {
        b->life = 1;
        return;
    }
    kavec_s at = position(b);
    burst(GDEB_COALIMPACT, &at);
}

void CoalBreak(deb3_s *b)
{
    kavec_s at = position(b);
    burst(GDEB_COALBREAK, &at);
}

void DynaBreak(deb3_s *b)
{
    kavec_s at = position(b);
    AddGameDebris(GDEB_DYNAMITE, &at);
    GameSfx(SFX_DYNAMITE, &at);
}

// A zero count makes PlayRandSFX() play on its first call after a row is set, since it subtracts
// 60 before testing.
void InitRandSFX(void)
{
    rsfxpt = nullptr;
    rsfxcount = 0;
}

void PlayRandSFX(void)
{
    if (!rsfxpt)
        return;
    // Counters in this code commonly lose 60 a tick and are loaded with the tick rate times a
    // number of sixtieths of a second, which makes the real time the same at 50 and 60 ticks. A
    // wait of 300 is 300 ticks at 60 and 250 at 50, both 5 seconds.
    rsfxcount -= 60;
    if (rsfxcount > 0)
        return;
    kavec_s at = {global_camera.mtx.m[12], global_camera.mtx.m[13], global_camera.mtx.m[14]};
    // Places the sound within 8 units of the camera on each axis, as 32768 / 4096 is 8.
    at.x += (float)(qrand() - 32768) / 4096.0f;
    at.y += (float)(qrand() - 32768) / 4096.0f;
    at.z += (float)(qrand() - 32768) / 4096.0f;
    rsfxcount = rate() * ((qrand() * rsfxpt[0]) / 65536 + rsfxpt[1]);
    GameSfx(rsfxpt[3 + (qrand() * rsfxpt[2]) / 65536], &at);
}

// Advances an angle counter that accum_angle() divides by the tick rate, so b gives 60 * b angle
// units a second at either rate; 800 is about three quarters of a turn. It wraps above 3276800,
// which is 65536 * 50. One subtraction is enough while 60 * b stays below that.
int YorvMaskFPS(int a, int b)
{
    int s = a + 60 * b;
    return s >= 3276801 ? s - 3276800 : s;
}

// Jitters the caller's position, then launches. For the first emitter at 60 ticks the upward speed
// is 4 * 128 / 120, about 4.3, give or take 0.5. angles may be null, which gives a random
// orientation. If the pool is full, the piece is dropped without notice.
void AddDeb3(kavec_s *position, int type, int emitter, int *angles)
{
    const float *e = Deb3Emit[emitter];
    jitter(position, e);
    const float r = om_hz == 60 ? 120.0f : 100.0f;
    kavec_s v;
    v.y = (e[0] * 128.0f + scatter(e[6])) / r;
    // In the heading case only the sign of e[5] matters; e[7] is the speed along angles[1].
    if (e[5] >= 0.0f) {
        v.x = scatter(e[5]) / 100.0f;
        v.z = scatter(e[7]) / 100.0f;
    } else {
        // Thrown along the given heading; without angles the heading is 0.
        int yaw = angles ? angles[1] : 0;
        v.x = KaSin(yaw) * e[7];
        v.z = KaCos(yaw) * e[7];
    }
    launch(position, type, angles, e, v);
}

// Builds the velocity as if thrown straight up, then tilts it by pitch and turns it by yaw, in
// that order. The piece's own orientation comes from angles and is not affected by either.
void AddDeb3Ang(kavec_s *position, int type, int emitter, int *angles, int pitch, int yaw)
{
    const float *e = Deb3Emit[emitter];
    jitter(position, e);
    const float r = om_hz == 60 ? 120.0f : 100.0f;
    kavec_s v = {scatter(e[5]) / r, (e[0] * 128.0f + scatter(e[6])) / r, scatter(e[7]) / r};
    kamtx_s rx, ry, m;
    KaMtxSetRotationX(&rx, pitch);
    KaMtxSetRotationY(&ry, yaw);
    KaMtxMulR(&m, &rx, &ry);
    kavec_s out;
    KaVecMtxRotate(&out, &v, &m);
    launch(position, type, angles, e, out);
}

void ProcDeb3(void)
{
    // New pieces are launched before the pool is stepped, so they make their first move in the
    // same tick.
    LaunchObjects();
    const float dt = om_hz == 60 ? 1.0f / 60.0f : 0.02f;
    float h = 0.0f;
    if (player)
        h = (player->obj.objtop - player->obj.objbot) * player->obj.scale * 0.5f;
    for (int i = 0; i < DEB3_POOL; i++)
        if (deb3[i].life != 0)
            step(&deb3[i], dt, h);
}

void DrawDeb3(void)
{
    YorvExtraDraw();
    for (int i = 0; i < DEB3_POOL; i++) {
        deb3_s *b = &deb3[i];
        if (b->life == 0)
            continue;
        // A missing model skips only the model; the shadow below is still drawn. The shadow lies
        // at the ground height step() last probed, straight under the piece.
        objtab_s *o = &ObjTab[b->type->object];
        if (o->obj.special)
            KaSpecialDrawAt(&o->obj, &b->m);
        float size = b->type->radius * 0.75f;
        if ((b->type->flags & DEB3_SHADOW) && b->shadow != NO_SHADOW && size > 0.0f) {
            kavec_s at = {b->m.m[12], b->shadow, b->m.m[14]};
            KaRndrAddShadow(&at, size, 127, 0, 0, 0);
        }
    }
    if (rockpt == HotRocks && pVIS && world_scene[0]) {
        // The spline's index comes from pointer subtraction, so pVIS must point into the splines
        // of world_scene[0]. The index and the place along the spline choose which of two models,
        // if either, is drawn at its own matrix.
        long spline = pVIS - world_scene[0]->splines;
        int row = -1;
        if (spline == 1 && iVIS <= 140)
            row = 63;
        else if (spline == 6 || spline == 7 || spline == 9)
            row = 64;
        if (row >= 0 && ObjTab[row].obj.special)
            KaSpecialDrawAt(&ObjTab[row].obj, &ObjTab[row].obj.special->mtx);
    }
}

// The level extras: the per-tick scripts of single levels (volcano rocks,
// huts and fire drops, storms, electric floor and roof, fog, circling lights,
// tornado debris) and their reset.

rockemit_s HotRocks[7] = {
    {6.7f, 11.84f, -20.7f, 0.0f, 300.0f, 5.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f},
    {-1.34f, 9.06f, -22.01f, 100.0f, 300.0f, 5.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f},
    {7.96f, 18.09f, 15.46f, 200.0f, 300.0f, 5.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f},
    {11.33f, 18.08f, 12.19f, 0.0f, 300.0f, 5.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f},
    {9.87f, 12.74f, -17.59f, 100.0f, 300.0f, 5.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f},
    {-0.3f, 26.44f, -0.04f, 0.0f, 30.0f, 1.0f, 10.0f, 2.0f, 2.0f, 0.0f, 0.0f, -1.0f},
    {9999.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};
// Both emitter tables end at an x of 9999. Their timer column is live state that rock_emitters()
// counts down in place.
rockemit_s HotCoals[2] = {
    {-25.74f, 0.61f, -2.53f, 0.0f, 400.0f, 5.0f, 40.0f, 1.0f, 1.0f, 4096.0f, 0.0f, 10.0f},
    {9999.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};
rockemit_s *rockpt;
// A ring filled at firedroppt. A timer of 0 marks an idle entry. Drops last one second and come at
// most about every ten ticks, so some six are in flight at once, well within 16.
firedrop_s firedrop[16];
// water1 and water2 change meaning with the level: wait and side to come in electric_level(),
// lightning wait in storm(), angle counter and signed fog strength in element_boss(), plain angle
// counters elsewhere. InitDeb3() must clear them between levels.
int32_t water1, water2, flooron, roofon, hutexplode, hutframe, exroty, exkey, dropfire, firedroppt, subprop, xrayon,
    cmask, dmask, maskx, masky, maskoff, maskrot;
// torndist is a squared distance; LaunchObjects() takes its root.
float torndist = 99999.0f, floor1, roof1;
int32_t yorvframe1;
zltolight_s zltolights[21];
// The arcs' points are the release's data; without it the table is its end.
h2oelec_s H2OElec[22] = {{{99999.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0, 0}};

namespace {

enum {
    LEVEL_VOLCANO = 1,
    LEVEL_COALS = 17,
    LEVEL_ELECTRIC = 20,
    ROW_STARDUST = 115,
    ROW_DROIDSPARK = 109,
    ROW_FIREDROP = 39,
    ROW_FIREIMPACT = 40,
    ROW_FIRESTEAM = 41,
    ROW_TREEBURN = 42,
    ROW_HUTEXPLODE = 43,
    ROW_FIREFLY = 98,
    ROW_LOWFOG = 94,
    ROW_RAIN = 95,
    ROW_RAINSPLASH = 96,
    ROW_RAINDUST = 97,
    ROW_SEABITS = 151,
    ROW_STARS = 113,
    OBJ_FLOOR = 150,
    OBJ_ROOF = 151,
    SFX_ROCK_LAUNCH = 133,
    SFX_HUT = 209,
    SFX_FIRE_LAND = 156,
    SFX_STEAM = 133,
};

const char *const HutList[] = {"hut_00", "hut_01", "hut_02", "hut_03", "hut_04", "hut_05", "hut_06",
                               "hut_07", "hut_08", "hut_09", "hut_10", "hut_11", "hut_12", "hut_13",
                               "hut_14", "hut_15", "hut_16", "hut_17", "hut_18", "hut_19", "hut_20",
                               "hut_21", "hut_22", "hut_23", "hut_24", "hut_25", nullptr};
const int32_t zltocols[7] = {0x50400000, 0x50004000, 0x50000040, 0x50400040, 0x50404000, 0x50004040, 0x50404040};

bool hz60(void)
{
    return om_hz == 60;
}

// Pairs hold the same real time for the two rates: with 60 taken off per tick, 6000 lasts 100
// ticks at 50 and 7200 lasts 120 at 60, two seconds each.
int pick(int a50, int a60)
{
    return hz60() ? a60 : a50;
}

bool every_other(void)
{
    return (yorvframe1 & 1) == 0;
}

// Narrowing the angles to 16 bits drops whole turns, so callers may pass sums such as yaw - 16384
// unwrapped. -32768 is half a turn.
void effect(int row, const kavec_s &at, int n, int zrot = 0, int yrot = 0)
{
    int type = GDebType(row);
    if (type == -1 || NODEBRIS)
        return;
    AddVariableShotDebrisEffect(type, &at.x, n, (int16_t)zrot, (int16_t)yrot);
}

kavec_s camera_pos(void)
{
    return {global_camera.mtx.m[12], global_camera.mtx.m[13], global_camera.mtx.m[14]};
}

kavec_s player_pos(void)
{
    return player ? player->obj.pos : kavec_s{0.0f, 0.0f, 0.0f};
}

// The point d units from the camera towards the player, level with the camera. Effects placed here
// stay in view wherever the player goes.
kavec_s ahead(float d)
{
    kavec_s c = camera_pos(), p = player_pos();
    int a = KaAtan2D(p.x - c.x, p.z - c.z);
    return {c.x + d * KaSin(a), c.y, c.z + d * KaCos(a)};
}

float qoff(int div)
{
    return (float)(qrand() - 32768) / (float)div;
}

void move_object(int row, float y)
{
    kaspecial_s *s = ObjTab[row].obj.special;
    if (s && s->instance)
        s->instance->mtx.m[13] = y;
}

bool camera_on_spline(int index)
{
    return pVIS && world_scene[0] && pVIS - world_scene[0]->splines == index;
}

// Idles until water1 runs out, then electrifies floor and roof in turn, floor first as water2
// starts at 0. roofon and flooron are countdowns of two seconds, and at most one of them runs at a
// time.
void electric_level(void)
{
    const int r = rate();
    if (every_other())
        effect(ROW_STARDUST, ahead(5.0f), 1);
    if (roofon || flooron) {
        for (int i = 0; i < 4; i++) {
            kavec_s p = player_pos();
            p.x += qoff(4096);
            p.y += 0.5f;
            p.z += qoff(4096);
            if (!(p.z > 58.0f && p.z < 66.0f))
                continue;
            float h = NewShadow(&p, 0.0f);
            if (flooron && h != NO_SHADOW && p.x > 18.0f && p.x < 50.0f && h > floor1 - 0.2f) {
                kavec_s at = {p.x, h - 0.1f, p.z};
                burst(ROW_DROIDSPARK, &at);
            }
            // NewShadow() above has just left the ceiling over the same point in ShadRoofY, so
            // this must be read before another probe.
            float roof = ShadRoofY;
            if (roofon && roof != NO_SHADOW && roof < roof1 + 0.2f && p.x > 15.0f && p.x < 55.0f) {
                kavec_s at = {p.x, roof + 0.1f, p.z};
                burst(ROW_DROIDSPARK, &at);
            }
        }
    }
    // Sparks alone give warning for the first 50 ticks or so at 60 (7200 down to 4200); then the
    // model is moved into place for the rest. Models are hidden by moving them 100 units down.
    const int show = pick(3500, 4200);
    if (roofon) {
        roofon = roofon - 60 > 0 ? roofon - 60 : 0;
        if (roofon < show) {
            move_object(OBJ_FLOOR, floor1 - 100.0f);
            move_object(OBJ_ROOF, roof1);
        }
    } else if (flooron) {
        flooron = flooron - 60 > 0 ? flooron - 60 : 0;
        if (flooron < show) {
            move_object(OBJ_FLOOR, floor1);
            move_object(OBJ_ROOF, roof1 - 100.0f);
        }
    } else {
        move_object(OBJ_FLOOR, floor1 - 100.0f);
        move_object(OBJ_ROOF, roof1 - 100.0f);
        water1 -= 60;
        if (water1 < 0) {
            water1 = r * (30 + (qrand() & 127));
            const int was = water2;
            water2 = 1 - water2;
            if (was == 1)
                roofon = pick(6000, 7200);
            else
                flooron = pick(6000, 7200);
        }
    }
}

void storm(void)
{
    const int r = rate();
    if (Level == 23 || Level == 14) {
        water1 -= 60;
        if (water1 < 0) {
            int q1 = qrand(), q2 = qrand();
            // Half the time the next flash follows within half a second (10 to 25 sixtieths),
            // otherwise after 1 to 5.25 seconds.
            water1 = q1 > 32767 ? r * (10 + (q2 & 15)) : r * (60 + (q2 & 255));
        }
        const int limit = pick(150, 180);
        uint8_t *fog = LDATA ? LDATA->fog_colour : nullptr;
        if (water1 < limit) {
            // True only on the tick that first drops below the limit, so the thunder plays once
            // per flash. At 60 the counter goes 120, 60, 0: three white ticks, with the sound on
            // the first.
            if (water1 + 60 >= limit)
                GameSfx(Level == 14 ? 211 : 207, nullptr);
            if (fog) {
                fog[0] = fog[1] = fog[2] = 127;
                fog[3] = 76;
                LDATA->fog_near = 1.0f;
                LDATA->fog_far = 3.0f;
            }
        } else if (fog) {
            // Fades the flash by 8 a tick to 0 red, 6 green and 33 blue. The thresholds lie 8
            // above these floors, so a step cannot go under them or wrap the byte.
            fog[0] = (uint8_t)(fog[0] > 8 ? fog[0] - 8 : 0);
            fog[1] = (uint8_t)(fog[1] > 14 ? fog[1] - 8 : (fog[1] > 6 ? 6 : fog[1]));
            fog[2] = (uint8_t)(fog[2] > 41 ? fog[2] - 8 : (fog[2] > 33 ? 33 : fog[2]));
            fog[3] = 76;
            const float up = hz60() ? 2.0f : 2.4f;
            LDATA->fog_near = LDATA->fog_near + up < 3.0f ? LDATA->fog_near + up : 3.0f;
            LDATA->fog_far = LDATA->fog_far + up < 10.0f ? LDATA->fog_far + up : 10.0f;
        }
    }
    if (Level == 8)
        KaBridgeOn(VEHICLECONTROL == 0 ? 1 : 0);
    kavec_s rain = ahead(5.0f);
    rain.y += 3.0f;
    effect(ROW_RAIN, rain, 16, -32768);
    const bool one = Level == 23 || (Level == 8 && VEHICLECONTROL != 0);
    const int probes = one ? 1 : 4;
    bool dust = !one;
    for (int i = 0; i < probes; i++) {
        kavec_s p = player_pos();
        p.x += qoff(one ? 8192 : 4096);
        p.y += 10.0f;
        p.z += qoff(one ? 8192 : 4096);
        float h = NewShadow(&p, 0.0f);
        if (h == NO_SHADOW)
            continue;
        kavec_s at = {p.x, h - 0.2f, p.z};
        burst(ROW_RAINSPLASH, &at);
        // At most one dust puff a tick, at the first probe that finds ground.
        if (dust) {
            dust = false;
            effect(ROW_RAINDUST, {p.x, h + 0.15f, p.z}, 1);
        }
    }
}

// Each cycle ends in a volley. With a spacing of 10 and a count of 5, rocks fly as the timer comes
// down through 50, 40, 30, 20 and 10. The timer runs on while the player is out of range, and only
// the launches are skipped. A negative range fires at any distance.
void rock_emitters(void)
{
    const int r = rate();
    const kavec_s p = player_pos();
    for (rockemit_s *e = rockpt; e->x != 9999.0f; e++) {
        const float old = e->timer;
        e->timer -= 1.0f;
        if (e->timer <= 0.0f)
            e->timer += e->period * (float)r / 60.0f;
        float dx = e->x - p.x, dy = e->y - p.y, dz = e->z - p.z;
        if (!(e->range < 0.0f || dx * dx + dy * dy + dz * dz < e->range * e->range))
            continue;
        for (int k = 1; k <= (int)e->count; k++) {
            const float at = (float)k * e->spacing;
            // Tests for crossing the mark rather than equalling it, since the timer may hold
            // fractions. After a reload the timer is above old, so nothing fires on that tick.
            if (!(e->timer <= at && at < old))
                continue;
            kavec_s from = {e->x, e->y, e->z};
            AddDeb3Ang(&from, (int)e->type, (int)e->emitter, nullptr, (int)e->pitch, (int)e->yaw);
            if (rockpt == HotRocks) {
                kavec_s where = {e->x, e->y, e->z};
                GameSfx(SFX_ROCK_LAUNCH, &where);
            }
        }
    }
}

void volcano(void)
{
    const int r = rate();
    // Starts once per level: hutexplode stays above 0 from here until InitDeb3() clears it.
    if (camera_on_spline(1) && iVIS >= 108 && hutexplode == 0) {
        hutexplode = 1;
        for (int i = 0; HutList[i] && world_scene[0]; i++) {
            kahspecial_s h;
            if (KaSpecialFind(world_scene[0], &h, HutList[i]))
                StartHGobjAnim(&h);
        }
    }
    if (hutexplode > 0) {
        hutexplode += 60;
        if (hutexplode >= pick(1000, 1200)) {
            kavec_s at = {11.94f, 2.12f, -42.61f};
            // At 60 the counter starts at 1 and reaches 1201 after 20 ticks, which is the blast.
            // It is then put back to 1800 every tick, so this test fails from then on while the
            // burning below continues.
            if (hutexplode < pick(1500, 1800)) { // the first tick past the wait
                exkey = -1;
                AddFiniteShotDebrisEffect(&exkey, GDebType(ROW_HUTEXPLODE), &at.x, 1);
                exroty = pick(819200, 983040);
                GameSfx(SFX_HUT, nullptr);
                if (PLAYERCOUNT != 0 && player) {
                    NewRumble(&player->rumble, 255);
                    NewBuzz(&player->rumble, pick(10, 12));
                }
            }
            hutexplode = pick(1500, 1800);
            hutframe += 60;
            if (hutframe >= pick(201, 241)) {
                hutframe -= pick(200, 240);
                effect(ROW_TREEBURN, at, 1);
            }
            if (exroty > 0) {
                // Turns the running explosion's emitter through exkey, starting at a quarter turn
                // (983040 / 60 = 16384) and stepping down by 2048 a tick at 60 until the counter
                // is used up, after eight ticks.
                DebrisEmitterOrientation(exkey, 4096, (int16_t)(exroty / r));
                exroty -= 122880;
            }
        }
    }
    int d = dropfire;
    // Reloading the wait every tick holds back new drops along this stretch of the camera's path.
    if (pVIS && iVIS >= 202 && iVIS <= 228)
        d = pick(500, 600);
    dropfire = d - 60;
    if (d <= 60) {
        kavec_s p = player_pos();
        p.x += qoff(8192);
        p.y += 10.0f;
        p.z += qoff(8192);
        float h = NewShadow(&p, 0.0f);
        if (h == NO_SHADOW) {
            // With no ground under the probe, this short wait makes the next tick try another
            // spot.
            dropfire = r;
        } else {
            firedrop_s *f = &firedrop[firedroppt];
            // Over ground below height 0 the drop ends at 0, with the steam effect instead of the
            // impact. The falling effect starts 10 above the landing point, and the timer brings
            // the landing one second later.
            if (h < 0.0f) {
                f->effect = ROW_FIRESTEAM;
                f->pos = {p.x, 0.0f, p.z};
            } else {
                f->effect = ROW_FIREIMPACT;
                f->pos = {p.x, h, p.z};
            }
            f->timer = (float)pick(3000, 3600);
            effect(ROW_FIREDROP, {f->pos.x, f->pos.y + 10.0f, f->pos.z}, 1, -32768);
            firedroppt = (firedroppt + 1) % 16;
            dropfire = pick(500, 600);
        }
    }
    for (firedrop_s &f : firedrop) {
        if (f.timer == 0.0f)
            continue;
        f.timer -= 60.0f;
        if (f.timer > 0.0f)
            continue;
        f.timer = 0.0f;
        burst(f.effect, &f.pos);
        if (KaCameraClipTestPoints(&f.pos, 1, nullptr) == 0)
            GameSfx(f.effect == ROW_FIREIMPACT ? SFX_FIRE_LAND : SFX_STEAM, &f.pos);
    }
}

int accum_angle(int acc)
{
    return (acc / rate()) & 0xFFFF;
}

void zlto_lights(void)
{
    const kavec_s base = ahead(10.0f);
    for (int i = 0; i < 7; i++) {
        zltolight_s &l = zltolights[i];
        kavec_s at = {base.x + 3.5f * KaSin(l.x), base.y + 3.5f * KaCos(l.y), base.z + 3.5f * KaCos(l.z)};
        // The lights are added on the last of a frame's FRAMES steps only, while the angles below
        // advance on each step.
        if (FRAME == FRAMES - 1)
            KaLightAddSpot(&at, 3.0f, zltocols[i], 2);
        l.x = (l.x + l.rx) & 0xFFFF;
        l.y = (l.y + l.ry) & 0xFFFF;
        l.z = (l.z + l.rz) % 65536;
    }
}

// water2 is the fog's strength with a sign: from 0 upwards the old fog is fading out, below 0 the
// element's fog is building up to 128. The colours are loaded just before it turns negative, so a
// change of element straight to another keeps the old colours until element 0 has brought water2
// back up.
void element_boss(void)
{
    if (!LDATA)
        return;
    uint8_t *fog = LDATA->fog_colour, *haze = LDATA->haze;
    const int e = jvostig;
    int red = 128, green = 128, blue = 128, flag = 0;
    switch (e) {
    case 1: red = 128, green = 64, blue = 1; break;
    case 2: red = 64, green = 96, blue = 126; break;
    case 3: red = 128, green = 64, blue = 3, flag = 1; break;
    case 4: red = 64 + (int)(KaSin(accum_angle(water1)) * 64.0f), green = 0, blue = 64; break;
    default: break;
    }
    const int fade = pick(9, 8);
    if (e == 0) {
        int w = water2 < 0 ? -water2 : water2;
        water2 = w - 480 > 0 ? w - 480 : 0;
        haze[3] = (uint8_t)(haze[3] > fade ? haze[3] - fade : 0);
    } else if (water2 >= 0) {
        haze[3] = (uint8_t)(haze[3] > fade ? haze[3] - fade : 0);
        const int was = water2;
        water2 -= 480;
        if (was < 480) {
            fog[0] = (uint8_t)red;
            fog[1] = (uint8_t)green;
            fog[2] = (uint8_t)blue;
            haze[3] = (uint8_t)flag;
        }
    } else {
        const kavec_s at = {0.0f, 0.0f, 4.69f};
        // The low two bits of the blue value identify the element whose fog is showing: 1, 126, 3
        // and 64 give 1, 2, 3 and 0. Changing a blue value above must keep these bits.
        switch (fog[2] & 3) {
        case 0: effect(124, at, 1); break;
        case 1: effect(122, at, 1); break;
        case 2: effect(123, at, 1); break;
        default: effect(125, {0.0f, 3.43f, 4.69f}, 2, -32768); break;
        }
        const int low = pick(-6400, -7680);
        water2 = water2 - 480 > low ? water2 - 480 : low;
        // The haze grows only from a nonzero start, and element 3 alone sets it to 1.
        if (haze[3] != 0)
            haze[3] = (uint8_t)(haze[3] + fade < 127 ? haze[3] + fade : 127);
        if (fog[2] == 64) {
            water1 = YorvMaskFPS(water1, 800);
            fog[0] = (uint8_t)(64 + (int)(KaSin(accum_angle(water1)) * 64.0f));
        }
    }
    const int v = water2 / rate();
    fog[3] = (uint8_t)(v < 0 ? -v : v);
    dmask = e;
    // cmask is the mask on show and e the one wanted. The mask comes down while they agree. When
    // they differ, maskoff must run back to 0 before cmask changes, so the swap happens with the
    // mask at its highest.
    if (cmask == e && cmask != 0) {
        const int top = pick(819200, 983040);
        maskoff = maskoff + 23040 < top ? maskoff + 23040 : top;
    } else {
        maskoff -= 23040;
        if (maskoff < 0) {
            maskoff = 0;
            cmask = e;
        }
    }
    maskx = YorvMaskFPS(maskx, 450);
    masky = YorvMaskFPS(masky, 800);
    maskrot = YorvMaskFPS(maskrot, 600);
}

void flood(void)
{
    if (Chase[0].status != CHASE_RUNNING)
        return;
    const kavec_s c = Chase[0].pos[0];
    effect(100, {c.x, c.y + 0.2f, c.z - 2.5f}, 2);
    effect(101, {c.x, c.y + 0.6f, c.z - 2.5f}, 1);
    effect(103, {c.x, c.y + 3.0f, c.z - 2.5f}, 2, -536);
    effect(102, {c.x, c.y + 3.6f, c.z - 2.5f}, 4, -1536);
}

// The helicopter's two smoke trails behind the player.
void heli_smoke(void)
{
    if (!player)
        return;
    const obj_s *b = &player->obj;
    const int yaw = b->yrot;
    const kavec_s p = b->pos;
    // A quarter turn is 16384, so KaSin(yaw + 20480) is the cosine of yaw + 4096. The two trails
    // start 0.3 behind the player, 22.5 degrees to either side.
    effect(104, {p.x - 0.3f * KaSin(yaw + 4096), p.y + 0.55f, p.z - 0.3f * KaSin(yaw + 20480)}, 1, 16384, yaw - 16384);
    effect(104, {p.x - 0.3f * KaSin(yaw - 4096), p.y + 0.55f, p.z - 0.3f * KaSin(yaw + 12288)}, 1, 16384, yaw - 16384);
}

// Fog and haze are worked on as the byte times the tick rate, so that steps of 480 and 300 change
// them equally fast at both rates. At 60 the fog moves 8 levels a tick, up to 255 in the skeleton
// state and down to 64 outside it; the haze rises to 186 in the vehicle.
void skeleton_level(void)
{
    if (!LDATA || !player || player->obj.dead != 0)
        return;
    const int r = rate();
    uint8_t *fog = LDATA->fog_colour;
    int v = fog[3] * r;
    if (SKELETALTARKO) {
        fog[0] = 0;
        fog[1] = (uint8_t)(65 + (int)(KaSin(accum_angle(water1)) * 5.0f));
        water1 = YorvMaskFPS(water1, 256);
        fog[2] = 50;
        const int low = pick(6400, 7680);
        v = v > low ? v : low;
        v = v >= pick(12400, 14880) ? pick(12750, 15300) : v + 480;
        LDATA->fog_near = 3.2f;
        LDATA->fog_far = 3.21f;
    } else {
        xrayon = 0;
        fog[0] = 64;
        fog[1] = 16;
        fog[2] = 0;
        LDATA->fog_near = 1.0f;
        LDATA->fog_far = 9.0f;
        if (v > pick(6400, 7680))
            v = pick(5920, 7200);
        else if (v > pick(3200, 3840))
            v -= 480;
        else
            v = pick(3200, 3840);
    }
    fog[3] = (uint8_t)(v / r);
    int w = LDATA->haze[3] * r;
    if (VEHICLECONTROL == 1) {
        const int top = pick(9300, 11160);
        w = w + 300 < top ? w + 300 : top;
        heli_smoke();
    } else {
        w = w - 300 > 0 ? w - 300 : 0;
    }
    LDATA->haze[3] = (uint8_t)(w / r);
}

void castle_fog(void)
{
    if (!LDATA)
        return;
    const kavec_s c = camera_pos();
    const float ax = c.x + 0.46f, az = c.z + 77.3f, bx = c.x + 75.24f, bz = c.z + 249.74f;
    const float a = ax * ax + az * az, b = bx * bx + bz * bz;
    // Distance to the nearer of two fixed points, less 8 and at least 1. With the camera 20 units
    // from one, d is 12 and the fog runs from 12 to 17; beyond a d of 40 the wide brown fog takes
    // over.
    float d = sqrtf(a < b ? a : b) - 8.0f;
    d = d > 1.0f ? d : 1.0f;
    uint8_t *fog = LDATA->fog_colour;
    if (d > 40.0f) {
        fog[0] = 48, fog[1] = 32, fog[2] = 16, fog[3] = 64;
        LDATA->haze[3] = 0;
        LDATA->fog_near = 14.0f;
        LDATA->fog_far = 45.0f;
    } else {
        fog[0] = 80, fog[1] = 15, fog[2] = 0, fog[3] = 64;
        LDATA->haze[3] = 128;
        LDATA->fog_near = d;
        LDATA->fog_far = d + 5.0f;
    }
}

// Needs a player; LaunchObjects() checks for one. Bubbles come from 112.5 degrees to either side
// of the heading, where the second KaSin of each pair is again a cosine, and subprop swings them
// round.
void submarine_bubbles(void)
{
    const obj_s *b = &player->obj;
    const int yaw = b->yrot;
    const float s = 0.8f + 0.15f * KaCos(accum_angle(subprop));
    const float y = b->pos.y + 0.15f * KaSin(accum_angle(subprop));
    const kavec_s p = b->pos;
    effect(22, {p.x + s * KaSin(yaw + 20480), y, p.z + s * KaSin(yaw - 28672)}, 1, 16384, yaw - 16384);
    effect(22, {p.x + s * KaSin(yaw - 20480), y, p.z + s * KaSin(yaw - 4096)}, 1, 16384, yaw - 16384);
    subprop = YorvMaskFPS(subprop, 35000);
}

} // namespace

// Level must be set before this runs, as it picks the emitter table and the heights of the
// electric floor and roof. rockpt is null on other levels, which turns rock_emitters() and
// volcano() off.
void InitDeb3(void)
{
    InitRandSFX();
    memset(firedrop, 0, sizeof firedrop);
    firedroppt = 0;
    yorvframe1 = water1 = water2 = flooron = roofon = hutexplode = hutframe = exroty = exkey = dropfire = 0;
    subprop = xrayon = cmask = dmask = maskx = masky = maskoff = maskrot = 0;
    torndist = 99999.0f;
    floor1 = roof1 = 0.0f;
    for (zltolight_s &l : zltolights) {
        l.x = qrand();
        l.y = qrand();
        l.z = qrand();
        // Gives each axis a speed of 153 to 306 angle units a step, about 430 to 215 steps a turn,
        // so the lights drift apart.
        l.rx = (7680 + 60 * (qrand() & 127)) / 50;
        l.ry = (7680 + 60 * (qrand() & 127)) / 50;
        l.rz = (7680 + 60 * (qrand() & 127)) / 50;
    }
    memset(deb3, 0, sizeof deb3);
    debpt = 0;
    RBodyInitClasses();
    rockpt = Level == LEVEL_VOLCANO ? HotRocks : (Level == LEVEL_COALS ? HotCoals : nullptr);
    if (Level == LEVEL_ELECTRIC) {
        floor1 = -0.725f;
        roof1 = 2.225f;
        flooron = roofon = 0;
    }
}

// The per-tick entry of the level scripts, called by ProcDeb3(). yorvframe1 must advance first and
// just once, since the every_other() and modulo tests count on it. The sound row is set before
// PlayRandSFX() at the end.
void LaunchObjects(void)
{
    yorvframe1++;
    if (Level == 33) {
        if (every_other())
            effect(ROW_STARDUST, ahead(5.0f), 1);
        zlto_lights();
    }
    if (Level == 31 && every_other())
        effect(ROW_STARDUST, ahead(5.0f), 1);
    if (Level == 25)
        element_boss();
    if (Level == LEVEL_ELECTRIC)
        electric_level();
    if (Level == 14)
        flood();
    if (Level == 19 && LDATA) {
        kavec_s c = camera_pos();
        // Green falls from 50 by one for every 8 units from the origin and stays at 0 from 400 on.
        float g = 50.0f - 0.125f * sqrtf(c.x * c.x + c.z * c.z);
        LDATA->fog_colour[1] = (uint8_t)(g > 0.0f ? (int)g : 0);
    }
    if ((Level == 2 || Level == 6 || Level == 34) && LDATA) {
        LDATA->fog_colour[1] = (uint8_t)(40 + (int)(KaSin(accum_angle(water1)) * 30.0f));
        LDATA->fog_colour[2] = (uint8_t)(50 + (int)(KaSin(accum_angle(water2)) * 30.0f));
        water1 = YorvMaskFPS(water1, 110);
        water2 = YorvMaskFPS(water2, 105);
        if (every_other() && VEHICLECONTROL != 0)
            effect(ROW_SEABITS, ahead(5.0f), 1);
    }
    if (Level == 15)
        skeleton_level();
    if (Level == 29 && in_finish_range < rate() && player && player->obj.dead == 0)
        heli_smoke();
    if (Level == 10)
        castle_fog();
    if (VEHICLECONTROL == 1 && player && player->obj.character == 32)
        submarine_bubbles();
    if (Level == 11) {
        kavec_s c = camera_pos();
        c.y -= 9.0f;
        effect(ROW_LOWFOG, c, 1);
    }
    if ((Level == 11 || Level == 12) && every_other())
        effect(ROW_FIREFLY, ahead(5.0f), 1);
    if (Level == 26)
        for (int i = 0; i < 4; i++)
            effect(ROW_STARS, ahead(10.0f), 1);
    if (Level == 13) {
        // More debris as the tornado nears: at a d of 30 or more one piece every third tick, from
        // 20 every second, from 10 every tick, and below that 11 - d, up to 5. The branch keeps d
        // at 10 or more for the modulo, so its divisor is at least 1.
        const float d = sqrtf(torndist) * 0.25f;
        int n = 0;
        if (d >= 30.0f)
            n = yorvframe1 % 3 == 0 ? 1 : 0;
        else if (d >= 10.0f)
            n = yorvframe1 % (int)(d / 10.0f) == 0 ? 1 : 0;
        else
            n = (int)(11.0f - d) < 5 ? (int)(11.0f - d) : 5;
        for (int i = 0; i < n; i++) {
            int row = (qrand() & 7) != 0 ? 110 : ((yorvframe1 & 1) ? 111 : 112);
            effect(row, ahead(10.0f), 1);
        }
    }
    if (Level == 8 || Level == 23 || Level == 14)
        storm();
    if (rockpt)
        rock_emitters();
    if (rockpt == HotRocks)
        volcano();
    if (Level == 8)
        rsfxpt = rsfxJung;
    PlayRandSFX();
}

// The element boss's floating masks, one model and effect per element.
static void draw_masks(void)
{
    static const int models[4] = {85, 87, 86, 88};
    if (cmask < 1 || cmask > 4)
        return;
    // A model that has no valid slot in CModel is skipped.
    const int slot = CRemap[models[cmask - 1]];
    if (slot < 0 || slot >= CMODEL_SLOTS)
        return;
    // As maskoff goes from 0 to a quarter turn, the mask comes down from a height of 5 to 2,
    // bobbing by 0.75 while it circles.
    const kavec_s at = {1.5f * KaSin(accum_angle(maskx)),
                        5.0f - 3.0f * KaSin(accum_angle(maskoff)) + 0.75f * KaSin(accum_angle(masky)),
                        3.0f * KaCos(accum_angle(maskx)) + 2.87f};
    Draw3DCharacter(&at, 0, (int16_t)om_ee_s32(KaSin(accum_angle(maskrot)) * 8192.0f), 0, &CModel[slot], 1.0f, -1,
                    1.0f, 0);
    if (!Paused)
        effect(125 + cmask, {at.x, at.y + 0.2f, at.z}, 1);
}

// The electrified water's arcs near the player.
static void draw_arcs(void)
{
    const int r = rate();
    const kavec_s p = player_pos();
    for (h2oelec_s *e = H2OElec; e->start.x != 99999.0f; e++) {
        const float dx = e->start.x - p.x, dz = e->start.z - p.z;
        if (dx * dx + dz * dz >= 625.0f)
            continue;
        // Timers advance once per draw, and only for arcs within 25 units of the player on the
        // ground plane, so distant arcs stand still. At 60 an arc shows for its last 40 draws
        // before a new wait of 1 to 5.25 seconds.
        e->timer -= 60;
        if (e->timer < 0) {
            e->timer = r * (60 + (qrand() & 255));
            e->angle = qrand();
        }
        if (e->timer >= pick(2000, 2400))
            continue;
        if (qrand() <= 16383)
            GameSfx(137, &e->start);
        int alpha;
        if (e->timer > pick(1200, 1440))
            alpha = ((640 - 16 * e->timer) / r) & 0xFF;
        else if (e->timer >= pick(800, 960))
            alpha = 128;
        else
            alpha = (16 * e->timer / r) & 0xFF;
        const kavec_s bend = {0.48f * KaSin(e->angle), 0.0f, 0.48f * KaCos(e->angle)};
        KaLgtArcLaser(0, &e->start, &e->end, &bend, 0.05f, 0.1f, 0.01f, 0.1f, alpha << 24 | 0xFF7F00);
        KaLgtArcLaser(0, &e->start, &e->end, &bend, 0.4f, 0.3f, 0.001f, 0.1f, alpha << 24 | 0x800000);
        effect(143, e->end, 1);
    }
}

// Masks are still drawn while paused and merely hold back their effect. The arcs are skipped
// altogether, because drawing them is what runs their timers and sounds.
void YorvExtraDraw(void)
{
    if (Level == 25)
        draw_masks();
    if (Level == 2 && !Paused)
        draw_arcs();
}
