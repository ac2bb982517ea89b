// The fruit: the placement file, the per-life reset with the checkpoint
// rules, the shared spin and bob, hops and flights with their hits, the
// drawing with blob shadows and reflections, and the collected fruit that
// fly to the panel's counter.
#include "game/grobo.h"

#include "game/camera.h"
#include "game/chase.h"
#include "game/crate.h"
#include "game/main.h"
#include "game/move.h"
#include "game/panel.h"
#include "game/sfx.h"
#include "game/target.h"
#include "gamelib/debris.h"
#include "gamelib/terrain.h"
#include "ka3d/kacamera.h"
#include "ka3d/karndr.h"
#include "kacore/kafile.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/gameplay/game/om_hooks.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_hz.h"
#include "port/host/om_log.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_key.h"

#include <math.h>
#include <string.h>

// Fruit live in one fixed array: the first 256 slots hold placed fruit and the last 64 are a ring
// for dropped and fired ones. InitGrobo loads the positions and calls ResetGrobo, which finds rail
// position, ground and state for each placed fruit. UpdateGrobo advances the shared spin and then
// the hops and flights. DrawGrobo draws the result and sets the near flag that GroboRayCast relies
// on. Collected fruit take a separate path: AddScreenGrobo queues them in NewGrobo, and
// UpdateScreenGrobos turns them into WScr entries and raises a counter when they arrive.
grobo_s Grobo[GROBO_SLOTS];
int32_t GROBOCOUNT;
int32_t i_tempgrobo;
winfo_s WInfo[GROBO_WINFO];
int16_t grobo_a[3];
newgrobo_s NewGrobo[GROBO_QUEUE];
int32_t i_newgrobo;
wscr_s WScr[GROBO_QUEUE];
int32_t i_screengrobo;
int32_t sw_hack;

namespace {

enum {
    GDEB_GETGROBO = 130,
    OBJ_GROBO = 0,
    RAIL_MAIN = 0,
    RAIL_BONUS = 1,
    RAIL_GEMPATH = 3,
    GEMPATH_RAIL = 7,
    SURFACE_NONE = 255,
    SURFACE_NO_SHADOW = 0x1,
    SURFACE_REFLECTIVE = 0x4,
    KABOOM_GROBO = 256,
};

constexpr float HOP_TIME = 0.75f;
constexpr float FLIGHT_TIME = 2.0f;
constexpr float TOUCH = 0.1f;
// How near a ray must pass a fruit to stop on it.
constexpr float RAY_REACH = 0.2f, RAY_REACH2 = 0.04f;

bool at60(void) { return om_hz == 60; }
float tick_dt(void) { return at60() ? 1.0f / 60.0f : 0.02f; }
// The speed is in units per update, not per second: 60 * 1/6 and 50 * 0.2 both give 10 units a
// second.
float launch_speed(void) { return at60() ? 1.0f / 6.0f : 0.2f; }

int rail_type(int rail)
{
    // A rail of -1 is common here, and 255 matches none of the RAIL_ types it is compared with.
    if (rail < 0 || rail >= MAIN_RAILS)
        return 255;
    return Rail[rail].type;
}

int surface_flags(int type)
{
    if (type < 0 || type >= TERSURFACE_TYPES)
        return 0;
    return TerSurface[type].flags;
}

// Whether position a (rail, segment, fraction) lies at or past b on the
// route, in the checkpoint sense: a later rail, a later segment, or the same
// segment with b's fraction not beyond a's.
bool at_or_past(int rail_a, int seg_a, float frac_a, int rail_b, int seg_b, float frac_b)
{
    if (rail_a != rail_b)
        return rail_a > rail_b;
    if (seg_a != seg_b)
        return seg_a > seg_b;
    // Equal fractions count as reached, so a fruit exactly at the checkpoint is treated as behind
    // it.
    return frac_b <= frac_a;
}

void probe_ground(grobo_s *g, kavec_s *at)
{
    kavec_s p = *at;
    // The ground query leaves its surface and normal in globals, and FindAnglesZX leaves the tilt
    // in temp_xrot and temp_zrot, so they are read at once. A miss is recognised by the exact
    // GROBO_NO_GROUND value.
    g->shadow_y = NewShadowMask(&p, 0.0f, -1);
    if (g->shadow_y != GROBO_NO_GROUND) {
        g->surface = (uint8_t)ShadowInfo();
        FindAnglesZX(&ShadNorm);
        g->xrot = (int16_t)temp_xrot;
        g->zrot = (int16_t)temp_zrot;
    } else {
        g->surface = SURFACE_NONE;
        g->xrot = 0;
        g->zrot = 0;
    }
}

// The "GetGrobo" sparkle where a fruit bursts; the fruit is gone.
void pop(grobo_s *g)
{
    int type;
    memcpy(&type, GDeb[GDEB_GETGROBO].raw0, sizeof type);
    int key = -1;
    const float at[3] = {g->cur.x, g->cur.y, g->cur.z};
    AddFiniteShotDebrisEffect(&key, type, at, 1);
    g->state = GROBO_GONE;
}

void burst(grobo_s *g)
{
    // pop changes only the state, so kind and cur can still be read afterwards. A fruit that was
    // merely knocked away has kind 0 and adds neither explosion nor sound.
    pop(g);
    if (g->kind == 2) {
        AddKaboom(KABOOM_GROBO, &g->cur, 0.0f);
        GameSfx(49, &g->cur);
    } else if (g->kind == 1) {
        GameSfx(4, &g->cur);
    }
}

// The probe a flying fruit hits with: size s at its place, a collision
// radius that is not doubled, and a band 0.1 s below and above.
void flight_probe(obj_s *probe, const grobo_s *g)
{
    // At time 1 a fruit of kind 2 has shrink 0.5 and s 1.0, so its radius is 0.05 while its band
    // reaches 0.1 up and down. Flights last at most 2 seconds, so shrink does not go below zero in
    // flight.
    float shrink = 1.0f - g->time * 0.5f;
    float s = g->kind == 2 ? shrink * 2.0f : shrink;
    memset(probe, 0, sizeof *probe);
    probe->pos = g->cur;
    probe->size = s;
    probe->scale = s;
    probe->radius = shrink * TOUCH;
    probe->objbot = -TOUCH;
    probe->objtop = TOUCH;
    probe->bot = g->cur.y - TOUCH * s;
    probe->top = g->cur.y + TOUCH * s;
}

void fly(grobo_s *g)
{
    kamtx_s m;
    KaMtxSetIdentity(&m);
    // A full turn is 65536 units, so the tilt is about 5.6 degrees, and qrand picks the heading.
    KaMtxRotateX(&m, -1024);
    KaMtxRotateY(&m, qrand());
    float v = launch_speed();
    // (0, 0, v) through the two turns: the matrix's third row.
    g->vel = {m.m[8] * v, m.m[9] * v, m.m[10] * v};
    g->time = 0.0f;
    g->state = GROBO_FLYING;
    g->duration = FLIGHT_TIME;
    // Kind 0 marks a fruit that was not fired: flight_update then skips the test against other
    // fruit and passes 0 to HitCrates.
    g->kind = 0;
    g->grow = 0;
    GameSfx(42, &g->cur);
}

void spin_update(void)
{
    // The two step tables give nearly the same speed per second: 546 * 60 is 32760 and 655 * 50 is
    // 32750, about half a turn. The int16_t cast lets the angles wrap round a full turn.
    static const int16_t step60[3] = {546, 640, 853}, step50[3] = {655, 768, 1024};
    const int16_t *step = at60() ? step60 : step50;
    for (int i = 0; i < 3; i++)
        grobo_a[i] = (int16_t)(grobo_a[i] + step[i]);
    for (int k = 0; k < GROBO_WINFO; k++) {
        winfo_s *w = &WInfo[k];
        // Eight entries 8192 apart cover one full turn of 65536, so neighbouring fruit bob and
        // tilt out of step. The tilt reaches 2048 units, or 11.25 degrees, to each side.
        int phase = k * 8192;
        w->yaw = (int16_t)(w->yaw - w->spin);
        w->bob = KaSin(grobo_a[0] + phase) * 0.05f;
        int rx = (int)(KaSin(grobo_a[1] + phase) * 2048.0f);
        int rz = (int)(KaSin(grobo_a[2] + phase) * 2048.0f);
        kamtx_s m;
        const kavec_s s = {w->scale, w->scale, w->scale};
        KaMtxSetScale(&m, &s);
        KaMtxRotateY(&m, w->yaw);
        KaMtxRotateZ(&m, rz);
        KaMtxRotateX(&m, rx);
        // The matrix holds scale and rotation without a position; DrawGrobo copies it and fills in
        // each fruit's place.
        memcpy(w->mtx, m.m, sizeof w->mtx);
    }
}

void flight_update(grobo_s *g, float dt)
{
    g->time += dt;
    // The time limit is tested before the move, so a flight shortened by GroboHitTerrain bursts
    // without taking another step.
    if (g->time >= g->duration) {
        burst(g);
        return;
    }
    // The velocity is already per update and must not be multiplied by dt. Nothing changes it
    // during the flight, so the path is straight.
    g->cur.x += g->vel.x;
    g->cur.y += g->vel.y;
    g->cur.z += g->vel.z;
    obj_s probe;
    flight_probe(&probe, g);
    int fired = g->kind != 0;
    // The tests stop at the first hit, so one update strikes through at most one of these calls
    // before the fruit bursts.
    if (HitCreatures(&probe, 1, 2) || HitCrates(&probe, fired) || HitItems(&probe) ||
        (fired && HitGrobo(&probe, 1)))
        burst(g);
}

// The placement file goes through the chase table's storage before the
// chases are set up. A file that does not fit there is refused whole before
// it is opened for loading (the loader would stop the game on it), and only
// the positions the file really holds are read.
void load_placement(void)
{
    SDL_snprintf(tbuf, sizeof tbuf, "%s.grb", LevelFileName);
    int size = KaFileSize(tbuf);
    if (size <= 0)
        return;
    if (size > (int)sizeof Chase) {
        SDL_LogWarn(OM_LOG_GAME, "fruit: %s is %d bytes, more than its %d-byte buffer; no fruit placed", tbuf, size,
                    (int)sizeof Chase);
        return;
    }
    size = KaFileLoadBuffer(tbuf, Chase, (int)sizeof Chase);
    // The loader's own result is checked again, because the size found earlier does not prove that
    // the load succeeded.
    if (size <= 0 || size > (int)sizeof Chase)
        return;
    int h = KaMemFileOpen(Chase, size, 0);
    if (!h)
        return;
    int count = size >= 4 ? KaFileReadInt(h) : 0;
    // The file is a 4-byte count followed by 12 bytes per position. A 100-byte file holds (100 -
    // 4) / 12 = 8 fruit, so a count of 10 is cut to 8. A negative count reads nothing and leaves
    // GROBOCOUNT at 0.
    int held = size >= 4 ? (size - 4) / 12 : 0;
    int n = count < GROBO_PLACED ? count : GROBO_PLACED;
    if (n > held) {
        SDL_LogWarn(OM_LOG_GAME, "fruit: %s counts %d fruit but holds %d; the rest are left out", tbuf, count, held);
        n = held;
    }
    for (int i = 0; i < n; i++) {
        Grobo[i].from.x = KaFileReadFloat(h);
        Grobo[i].from.y = KaFileReadFloat(h);
        Grobo[i].from.z = KaFileReadFloat(h);
    }
    GROBOCOUNT = n > 0 ? n : 0;
    KaMemFileClose(h);
}

// A placed fruit's state after a restart: collected fruit behind the
// checkpoint stay gone, the rest come back; once the gem path is reached its
// fruit are left exactly as they are.
int placed_state_after(const grobo_s *g, bool gem_path_reached)
{
    // Any state other than present counts as collected here, including a fruit still in flight
    // when the restart comes.
    const int collected = g->state == GROBO_PRESENT ? GROBO_PRESENT : GROBO_GONE;
    int type = rail_type(g->iRAIL);
    if (type == RAIL_BONUS && Bonus == 4)
        return collected;
    if (type == RAIL_GEMPATH)
        return gem_path_reached ? (int)g->state : (int)GROBO_PRESENT;
    // Without a usable checkpoint or rail position, on a rail after the checkpoint's, or off the
    // main rails, the fruit comes back whatever its state was.
    if (cp_iRAIL == -1 || cp_iALONG == -1 || g->iRAIL == -1 || g->iALONG == -1 || cp_iRAIL < g->iRAIL ||
        type != RAIL_MAIN)
        return GROBO_PRESENT;
    return at_or_past(cp_iRAIL, cp_iALONG, cp_fALONG, g->iRAIL, g->iALONG, g->fALONG) ? collected : GROBO_PRESENT;
}

bool gem_path_reached(void)
{
    // When rail 7 is not a gem path the answer is true, which placed_state_after consults only for
    // fruit on a gem-path rail.
    if (rail_type(GEMPATH_RAIL) != RAIL_GEMPATH)
        return true;
    int rail = gempath_RPos.iRAIL, seg = gempath_RPos.iALONG;
    float frac = gempath_RPos.fALONG;
    // With no checkpoint the gem path cannot have been reached, so its fruit return.
    if (cp_iRAIL == -1 || cp_iALONG == -1 || rail == -1 || seg == -1 || rail_type(rail) != RAIL_MAIN)
        return false;
    return at_or_past(cp_iRAIL, cp_iALONG, cp_fALONG, rail, seg, frac);
}

kavec_s camera_point(void) { return GameCam.pos; }

// The shadow's opacity by state: full when present, fading in over the hop,
// gone after the first fifth of a flight.
int shadow_alpha(const grobo_s *g)
{
    switch (g->state) {
    case GROBO_PRESENT:
        return 127;
    case GROBO_APPEARING:
        return (int)(g->time / HOP_TIME * 127.0f);
    default:
        // The integer cast makes this a switch, not a fade. With a duration of 2, time 0.3 gives
        // (int)0.75 = 0 and alpha 127, while time 0.5 gives 1 and alpha 0. Later values go
        // negative, and DrawGrobo skips whatever is not above zero.
        return 127 - (int)(g->time * 5.0f / g->duration) * 127;
    }
}

bool shadow_shown(const grobo_s *g)
{
    if (g->shadow_y == GROBO_NO_GROUND || VEHICLECONTROL == 2)
        return false;
    if (VEHICLECONTROL == 1 && player->obj.vehicle == 32)
        return false;
    return !(surface_flags(g->surface) & SURFACE_NO_SHADOW);
}

float draw_size(const grobo_s *g)
{
    if (g->state != GROBO_FLYING)
        return 1.0f;
    // A fruit with grow 1 swells during its first tenth of a second: at time 0.05 the size is
    // 0.975 * 0.5 = 0.4875. With grow 2 it stays at zero for that time and then appears at 0.95.
    float s = 1.0f - g->time * 0.5f;
    if (g->time < 0.1f) {
        if (g->grow == 1)
            s *= g->time / 0.1f;
        else if (g->grow == 2)
            s = 0.0f;
    }
    return s;
}

} // namespace

void InitGrobo(void)
{
    memset(Grobo, 0, sizeof Grobo);
    GROBOCOUNT = 0;
    if (LDATA->flags & LDATA_FRUITFILE)
        load_placement();
    // Slots start on no rail; ResetGrobo then replaces this for the placed fruit it finds a
    // position for.
    for (grobo_s &g : Grobo) {
        g.iRAIL = -1;
        g.iALONG = -1;
    }
    for (winfo_s &w : WInfo) {
        w.scale = 0.75f;
        w.yaw = 0;
        // Both values give about one and a half turns a second: 1638 * 60 and 1966 * 50 are each
        // close to 98300.
        w.spin = (int16_t)(at60() ? 1638 : 1966);
    }
    ResetGrobo();
}

void ResetGrobo(void)
{
    bool gem = gem_path_reached();
    for (int i = 0; i < GROBOCOUNT; i++) {
        grobo_s *g = &Grobo[i];
        // GetALONG returns its answer in the temp_ globals, so they are copied before another call
        // can overwrite them. The rail position must be stored before placed_state_after, which
        // compares it with the checkpoint.
        GetALONG(&g->from, nullptr, -1, -1);
        g->iRAIL = (int8_t)temp_iRAIL;
        g->iALONG = (int16_t)temp_iALONG;
        g->fALONG = temp_fALONG;
        g->rest = g->cur = g->from;
        probe_ground(g, &g->cur);
        g->state = (uint8_t)placed_state_after(g, gem);
    }
    // This clears the unused placed slots and the whole temporary ring. i_tempgrobo keeps its
    // value, which is harmless to the ring since it may start at any slot.
    for (int i = GROBOCOUNT; i < GROBO_SLOTS; i++)
        Grobo[i].state = GROBO_GONE;
    // Fruit still queued or flying to the panel are dropped here without being added to a counter.
    for (newgrobo_s &n : NewGrobo)
        n.active = 0;
    for (wscr_s &w : WScr)
        w.timer = 0.0f;
}

void UpdateGrobo(void)
{
    spin_update();
    float dt = tick_dt();
    for (grobo_s &g : Grobo) {
        if (g.state == GROBO_APPEARING) {
            g.time += dt;
            if (g.time >= HOP_TIME) {
                // The hop ends by copying rest, so the fruit lies exactly there without
                // interpolation error.
                g.time = HOP_TIME;
                g.cur = g.rest;
                g.state = GROBO_PRESENT;
            } else {
                // The position runs straight from from to rest, with half a sine wave added to the
                // height. At t = 0.5 the angle is 16384, a quarter turn, so the fruit is one unit
                // above the line, and at both ends the addition is zero.
                float t = g.time / HOP_TIME;
                g.cur.x = g.from.x + (g.rest.x - g.from.x) * t;
                g.cur.y = g.from.y + (g.rest.y - g.from.y) * t + KaSin((int)(t * 32768.0f));
                g.cur.z = g.from.z + (g.rest.z - g.from.z) * t;
            }
        } else if (g.state == GROBO_FLYING) {
            flight_update(&g, dt);
        }
    }
}

void DrawGrobo(void)
{
    objtab_s *model = &ObjTab[OBJ_GROBO];
    if (!model->obj.scene || !model->obj.special)
        return;
    // The draw range is the level's far clip, but at most 25 units. It is compared squared and
    // ignores height.
    float range = LDATA->far_clip < 25 ? (float)LDATA->far_clip : 25.0f;
    float range2 = range * range;
    const kavec_s eye = camera_point();
    for (int i = 0; i < GROBO_SLOTS; i++) {
        grobo_s *g = &Grobo[i];
        // The fruit's address is its key for the drawing that follows. The key is set to null
        // after the loop so that later drawing does not carry the last fruit's.
        om_interp_key(g);
        // Clearing near before the skips below means a fruit that is not drawn cannot be hit by
        // GroboRayCast.
        g->near = 0;
        if (g->state == GROBO_GONE)
            continue;
        // During a time trial just the fired fruit are drawn, so a knocked-away fruit with kind 0
        // is hidden too.
        if (TimeTrial && !(g->state == GROBO_FLYING && g->kind != 0))
            continue;
        float dx = g->cur.x - eye.x, dz = g->cur.z - eye.z, d = dx * dx + dz * dz;
        if (editor_active) {
            g->near = 1;
        } else {
            if (d > range2 * om_wide.draw_scale_sq)
                continue;
            // A wider view may draw fruit beyond the normal range, but those keep near at 0, so
            // the scaled distance does not change what a ray can hit.
            g->near = d <= range2;
        }
        const winfo_s *w = &WInfo[i % GROBO_WINFO];
        if (shadow_shown(g)) {
            int alpha = shadow_alpha(g);
            if (alpha > 0) {
                // The shadow lies at rest, not at the current position: a hopping fruit shows
                // where it will land, and a knocked-away one leaves its shadow where it lay.
                kavec_s at = {g->rest.x, g->shadow_y, g->rest.z};
                KaRndrAddShadow(&at, w->scale * 0.25f, alpha, g->xrot, w->yaw, g->zrot);
            }
        }
        float s = draw_size(g);
        if (s <= 0.0f)
            continue;
        kamtx_s m;
        memcpy(m.m, w->mtx, sizeof m.m);
        if (s != 1.0f) {
            const kavec_s sv = {s, s, s};
            KaMtxScale(&m, &sv);
        }
        // The position is written after the scaling, so a shrinking fruit is not pulled toward the
        // origin.
        m.m[12] = g->cur.x;
        m.m[13] = g->cur.y + w->bob;
        m.m[14] = g->cur.z;
        KaSpecialDrawAt(&model->obj, &m);
        if (g->surface != SURFACE_NONE && (surface_flags(g->surface) & SURFACE_REFLECTIVE)) {
            // The reflection is a second draw of the same fruit, so it takes a key one byte
            // further on to stay distinct from the first.
            om_interp_key((const uint8_t *)g + 1);
            // Negating the height column mirrors the model, and the height is reflected about the
            // ground: a fruit at 3 over ground at 1 is drawn at 2 * 1 - 3 = -1.
            m.m[1] = -m.m[1];
            m.m[5] = -m.m[5];
            m.m[9] = -m.m[9];
            m.m[13] = 2.0f * g->shadow_y - m.m[13];
            KaSpecialDrawAt(&model->obj, &m);
        }
    }
    om_interp_key(nullptr);
}

int HitGrobo__retail(obj_s *collider, int destroy)
{
    if (TimeTrial)
        return 0;
    kavec_s p = collider->pos;
    float s = collider->scale, b = collider->radius;
    // The collider is an upright cylinder. Its height limits are scaled, but its radius is used as
    // it stands.
    float lo = p.y + s * collider->objbot, hi = p.y + s * collider->objtop;
    float reach = (b + TOUCH) * (b + TOUCH);
    for (grobo_s &g : Grobo) {
        // Flying fruit are skipped, so a fruit knocked away is not hit a second time and a fired
        // one does not strike itself.
        if (g.state != GROBO_APPEARING && g.state != GROBO_PRESENT)
            continue;
        if (g.cur.y - TOUCH > hi || g.cur.y + TOUCH < lo)
            continue;
        float dx = g.cur.x - p.x, dz = g.cur.z - p.z;
        if (dx * dx + dz * dz >= reach)
            continue;
        if (destroy) {
            pop(&g);
        } else {
            fly(&g);
        }
        // The search ends at the first match in slot order, which need not be the nearest fruit.
        return 1;
    }
    return 0;
}

int GroboRayCast(kavec_s *from, kavec_s *to, float ratio)
{
    const kavec_s d = {to->x - from->x, to->y - from->y, to->z - from->z};
    const float L = d.x * d.x + d.y * d.y + d.z * d.z;
    // A ray of no length passes no fruit; o / L would divide by zero.
    if (L > 0.0f) {
        // The box around the segment, widened by the reach, rejects distant fruit before the
        // projection is worked out.
        const kavec_s lo = {fminf(from->x, to->x) - RAY_REACH, fminf(from->y, to->y) - RAY_REACH,
                            fminf(from->z, to->z) - RAY_REACH};
        const kavec_s hi = {fmaxf(from->x, to->x) + RAY_REACH, fmaxf(from->y, to->y) + RAY_REACH,
                            fmaxf(from->z, to->z) + RAY_REACH};
        for (const grobo_s &g : Grobo) {
            if (g.state != GROBO_PRESENT || !g.near)
                continue;
            const kavec_s &c = g.cur;
            if (c.x < lo.x || c.x > hi.x || c.y < lo.y || c.y > hi.y || c.z < lo.z || c.z > hi.z)
                continue;
            // o / L is how far along the segment the fruit's nearest point lies. For a ray from 0
            // to 10 on x and a fruit at (4, 0.1, 0), o is 40 and L is 100, so t is 0.4; the
            // squared miss distance 0.01 is under 0.04, so the ray stops there.
            const float o = (c.x - from->x) * d.x + (c.y - from->y) * d.y + (c.z - from->z) * d.z;
            if (o < 0.0f || o > L)
                continue;
            const float t = o / L;
            if (t >= ratio)
                continue;
            const kavec_s q = {from->x + d.x * t - c.x, from->y + d.y * t - c.y, from->z + d.z * t - c.z};
            // Lowering ratio makes later fruit compete with this one, so the smallest fraction
            // remains whatever the slot order.
            if (q.x * q.x + q.y * q.y + q.z * q.z < RAY_REACH2)
                ratio = t;
        }
    }
    temp_ratio = ratio;
    return ratio < 1.0f;
}

void UpdateScreenGrobos(void)
{
    float dt = tick_dt();
    // A fruit is counted when its quarter-second trip ends, not when it is collected. Running
    // trips are advanced before new ones start below, so a new one keeps its full time in this
    // update.
    for (wscr_s &w : WScr) {
        if (w.timer <= 0.0f)
            continue;
        w.timer -= dt;
        if (w.timer >= 0.0f)
            continue;
        w.timer = 0.0f;
        if (sw_hack) {
            mg_grobotot++;
            GameSfx(25, nullptr);
        } else if (w.bonus) {
            plr_bonus_grobos.value++;
        } else {
            plr_grobos.value++;
        }
    }
    for (newgrobo_s &n : NewGrobo) {
        if (!n.active)
            continue;
        // The delay spaces out fruit of one entry. A delay of 12 is counted down over twelve
        // updates and the next fruit leaves on the thirteenth.
        if (n.delay != 0) {
            n.delay--;
            continue;
        }
        // The projection is done once per entry, so further fruit of the same entry start from the
        // same screen point even if the camera has moved.
        if (!n.projected) {
            // The screen size: how far 0.1 along the camera's side moves
            // the point on screen.
            const float *side = &GameCam.mtx.m[0];
            kavec_s pts[2] = {n.pos, {n.pos.x + side[0] * 0.1f, n.pos.y + side[1] * 0.1f, n.pos.z + side[2] * 0.1f}};
            kavec_s out[2];
            KaCameraTransformScreenClip(out, pts, 2, nullptr);
            n.size = (float)(fabs((double)out[0].x - (double)out[1].x) * om_wide.x_scale * 3.6363637);
            n.screen = out[0];
            n.screen.x *= om_wide.x_scale;
            n.projected = 1;
        }
        wscr_s *w = &WScr[i_screengrobo];
        i_screengrobo = (i_screengrobo + 1) % GROBO_QUEUE;
        w->screen = n.screen;
        w->size = n.size;
        w->timer = 0.25f;
        w->bonus = n.bonus;
        if (n.bonus) {
            w->target[0] = BONUSGROBOOBJSX;
            w->target[1] = BONUSPANELSY;
        } else {
            w->target[0] = GROBOOBJSX;
            w->target[1] = PANELSY;
            // The panel value is set to one second of updates at either rate.
            force_panel_grobo_update = at60() ? 60 : 50;
        }
        // Each launch uses up one of the count, and the entry is free again when none is left.
        if (--n.count == 0)
            n.active = 0;
        else
            n.delay = (uint8_t)(at60() ? 12 : 10);
    }
    sw_hack = 0;
}

void FlyGrobo(grobo_s *fruit)
{
    fly(fruit);
}

void AddScreenGrobo(float x, float y, float z, int count)
{
    newgrobo_s *n = &NewGrobo[i_newgrobo];
    i_newgrobo = (i_newgrobo + 1) % GROBO_QUEUE;
    n->pos = {x, y, z};
    n->count = (uint8_t)(count > 1 ? count : 1);
    n->delay = 0;
    n->projected = 0;
    // An entry queued while sw_hack is set flies to the bonus counter's place. The flag is then
    // cleared, so it marks a single entry.
    n->bonus = Bonus == 2 || sw_hack;
    n->active = 1;
    sw_hack = 0;
}

// Fruit from a crate share its rail position; fruit from nowhere are on no rail.
static void crate_rail(const cratecube_s *crate, grobo_s *g)
{
    if (!crate) {
        g->iRAIL = -1;
        g->iALONG = -1;
        g->fALONG = 0.0f;
        return;
    }
    g->iRAIL = crate->iRAIL;
    g->iALONG = crate->iALONG;
    g->fALONG = crate->fALONG;
}

void AddTempGrobo(cratecube_s *crate, int count, float x, float y, float z)
{
    if (TimeTrial || count <= 0)
        return;
    for (int i = 0; i < count; i++) {
        // Temporary fruit start after the placed slots. The ring reuses its oldest slot after 64
        // fruit, and the reset below clears what the former fruit left in it.
        grobo_s *g = &Grobo[GROBO_PLACED + i_tempgrobo];
        i_tempgrobo = (i_tempgrobo + 1) % GROBO_TEMPS;
        *g = grobo_s{};
        g->from = {x, y, z};
        g->rest = g->from;
        if (count > 1) {
            // Several fruit scatter up to a quarter unit around the crate.
            int a = qrand();
            float d = (float)qrand() / 65535.0f * 0.25f;
            // Adding 16384, a quarter turn, makes the second sine a cosine, so a is a direction
            // and d a distance: a = 0 with d = 0.2 moves the fruit 0.2 along z alone.
            g->rest.x = x + KaSin(a) * d;
            g->rest.z = z + KaSin(a + 16384) * d;
        }
        g->cur = g->from;
        // The ground is probed under rest, because the shadow is drawn there. A single fruit has
        // rest equal to from and hops straight up and down.
        probe_ground(g, &g->rest);
        crate_rail(crate, g);
        g->state = GROBO_APPEARING;
        g->time = 0.0f;
    }
}

int GroboHitTerrain(grobo_s *fruit)
{
    // The whole flight as one sweep: a wall on the way ends it there, the
    // time cut in the ratio of the distance left to the distance asked.
    const float ticks = at60() ? 60.0f : 50.0f;
    // The velocity is per update, so the duration is turned into updates first: 2 seconds at 60 Hz
    // is 120 steps of 1/6, or 20 units for a direction of length 1.
    const float span = fruit->duration * ticks;
    kavec_s ray = {fruit->vel.x * span, fruit->vel.y * span, fruit->vel.z * span};
    const float full = sqrtf(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
    // A fruit fired with no speed sweeps nothing (and the ratio would divide by zero).
    if (full <= 0.0f)
        return 0;
    if (!NewRayCast(&fruit->cur, &ray, 0.0f))
        return 0;
    const float left = sqrtf(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
    // NewRayCast cuts the ray in place. A wall after 5 of 20 units turns a duration of 2 into 0.5,
    // so the flight ends at the wall without a terrain test in each update.
    fruit->duration *= left / full;
    return 1;
}

void AddFlyingGrobo(kavec_s *pos, kavec_s *dir, int kind)
{
    grobo_s *g = &Grobo[GROBO_PLACED + i_tempgrobo];
    g->from = g->rest = g->cur = *pos;
    // With no ground and no surface, DrawGrobo gives a fired fruit neither shadow nor reflection.
    g->shadow_y = GROBO_NO_GROUND;
    g->surface = SURFACE_NONE;
    g->state = GROBO_FLYING;
    g->duration = FLIGHT_TIME;
    g->time = 0.0f;
    const float v = launch_speed();
    g->vel = {dir->x * v, dir->y * v, dir->z * v};
    // The sweep reads cur, vel and duration, so those three must be set before it.
    GroboHitTerrain(g);
    // The walker's shot (3) is the doubled fruit that explodes, hidden as it
    // leaves the barrel; the player's grows out of the launcher.
    if (kind == 3) {
        // Kind 3 exists only as an argument; the stored kind is 2, the value burst and
        // flight_probe test for.
        g->kind = 2;
        g->grow = 2;
    } else {
        g->kind = (uint8_t)kind;
        g->grow = 1;
    }
    i_tempgrobo = (i_tempgrobo + 1) % GROBO_TEMPS;
}

void WipeGrobo(RailPosition *rpos)
{
    if (TimeTrial)
        return;
    for (grobo_s &g : Grobo) {
        if (g.state != GROBO_APPEARING && g.state != GROBO_PRESENT)
            continue;
        if (FurtherALONG(rpos->iRAIL, rpos->iALONG, rpos->fALONG, g.iRAIL, g.iALONG, g.fALONG)) {
            // One call knocks away one fruit. Its state becomes flying, so the next call passes
            // over it and finds the following one.
            fly(&g);
            return;
        }
    }
}

void PopGrobo(grobo_s *fruit) { pop(fruit); }
