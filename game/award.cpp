// Awards shown at the hub and the level's explosions.
#include "game/award.h"

#include "game/camera.h"
#include "game/crate.h"
#include "game/game_deb.h"
#include "game/game_obj.h"
#include "game/grobo.h"
#include "gamelib/debris.h"
#include "game/main.h"
#include "game/sfx.h"
#include "game/spline.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"

#include <math.h>
#include <string.h>

// A ring of prizes on show. An entry is live while its time is below 1: it stays at 0 while held
// is set, then counts up to 1 over the flight, and both UpdateAwards and DrawAwards skip it from
// there on.
award_s Award[AWARDS];
int32_t i_award;
// An entry is live while time is below duration, so a zeroed one is idle and ResetKabooms needs no
// more than a memset.
kaboom_s Kaboom[KABOOMS];
int32_t i_kaboom;

namespace {

float tick_dt(void) { return om_hz == 60 ? 1.0f / 60.0f : 0.02f; }

// Clearing the lowest set bit must leave nothing: 8 & 7 is 0 and passes, 12 & 11 is 8 and fails.
// The first test turns away zero and negatives.
bool single_bit(int bits) { return bits > 0 && (bits & (bits - 1)) == 0; }

// The "GetGrobo" sparkle of a collected fruit.
enum { GDEB_FRUIT_BURST = 130 };
enum { OBJ_PLAYER = 0x1, OBJ_CREATURE = 0x4, OBJ_SAFE = 0x8, OBJ_ITEM = 0x10, OBJ_IMMUNE = 0x40000 };

kavec_s translation(const kamtx_s &m) { return {m.m[12], m.m[13], m.m[14]}; }

// ---------------------------------------------------------------- awards

// The display spline holds eight points per level door; a prize's kind
// picks its point among them.
int display_point(int bits)
{
    // A mask test, so any relic bit lands here, while the kinds below must match exactly. The
    // results are all even because AddAward takes the odd point after each one to work out the
    // heading.
    if (bits & LEVEL_RELICS)
        return 4;
    if (bits == LEVEL_CRYSTAL)
        return 2;
    if (bits == LEVEL_CRATEGEM)
        return 0;
    return 6;
}

// The object-table row of a prize's model, 0 none.
int award_row(int bits)
{
    // Matched on the whole value, so a combination of bits finds no row and DrawAwards skips the
    // prize.
    static const struct {
        int bits, row;
    } rows[] = {
        {LEVEL_PLATINUM, 1}, {LEVEL_GOLD, 2},   {LEVEL_SAPPHIRE, 3}, {LEVEL_CRYSTAL, 193},
        {LEVEL_CRATEGEM, 194}, {LEVEL_BONUSGEM, 195}, {LEVEL_RED, 196}, {LEVEL_GREEN, 197},
        {LEVEL_BLUE, 198},   {LEVEL_YELLOW, 200}, {LEVEL_PURPLE, 199},
    };
    for (const auto &r : rows)
        if (r.bits == bits)
            return r.row;
    return 0;
}

float player_anim_time(void) { return player->obj.anim.time; }

// Runs every tick of the hold. Clearing held at tumble_item_addtime is what hands the prize to
// fly() on the next UpdateAwards.
void hold_up(award_s *a)
{
    // Without locators the prize keeps the position it had.
    const kamtx_s *loc = player->obj.pLOCATOR;
    if (loc) {
        if (tumble_character != 0) {
            a->pos = translation(loc[3]);
        } else {
            // Halfway between locators 7 and 8.
            kavec_s l = translation(loc[7]), r = translation(loc[8]);
            a->pos = {(l.x + r.x) * 0.5f, (l.y + r.y) * 0.5f, (l.z + r.z) * 0.5f};
        }
    }
    // Rebuilt each tick, so the flight starts with the last held position, raised, as the height
    // to climb to.
    a->from = a->pos;
    a->from.y += tumble_character == 1 ? 1.0f : 0.5f;
    if (player_anim_time() >= tumble_item_addtime) {
        a->held = 0;
        GameSfx(38, nullptr);
        AddGameDebris(GDEB_AWARD, &a->from);
    }
}

// The flight lasts one second. This moves pos only during the first two thirds; the glide to the
// target is worked out in DrawAwards from the pos left here.
void fly(award_s *a)
{
    a->time += tick_dt();
    if (a->time >= 1.0f) {
        a->time = 1.0f;
        // Reached once per prize, since a time of 1 takes it out of the update. The level's flags
        // must be set before the percentage is recalculated, or the new prize would not count.
        new_lev_flags &= ~(int32_t)a->bits;
        if (a->level >= 0 && a->level < LID_PROGRESS)
            Game.level[a->level].flags |= a->bits;
        CalculateGamePercentage(&Game);
        AddGameDebris(GDEB_AWARD, &a->target);
        return;
    }
    // Closes a tenth of the remaining gap per tick: from 0.5 below, the first step is 0.05 and the
    // next 0.045.
    if (a->time < 0.666f)
        a->pos.y += (a->from.y - a->pos.y) * 0.1f;
}

// ---------------------------------------------------------------- explosions

struct kaboom_kind_s {
    // The speed is the growth of the radius in units per second, and AddKaboom derives the
    // lifetime from it: the big blast reaches 3.0 at 7.5 per second, so it lasts 0.4 seconds.
    int type;
    float end, speed, shake;
    bool at_centre; // the shake fades with the centre's distance from the player
    int row;        // object-table row drawn
};
const kaboom_kind_s kinds[] = {
    {KABOOM_RED, 1.25f, 3.0f, 0.0f, false, 11},  {KABOOM_GREEN, 1.25f, 3.0f, 0.0f, false, 12},
    {KABOOM_SPIN, 1.25f, 3.0f, 0.2f, false, 13}, {KABOOM_SLAM, 1.75f, 4.2f, 0.4f, false, 13},
    {KABOOM_BIG, 3.0f, 7.5f, 0.3f, true, 13},    {KABOOM_CHAIN, 50.0f, 15.0f, 0.0f, false, 15},
    {KABOOM_CHAIN_IDLE, 50.0f, 15.0f, 0.0f, false, 15}, {KABOOM_TNT, 1.0f, 3.0f, 0.3f, true, 11},
    {KABOOM_FRUIT, 1.0f, 3.0f, 0.3f, true, 11},
};

const kaboom_kind_s *kind_of(int type)
{
    for (const kaboom_kind_s &k : kinds)
        if (k.type == type)
            return &k;
    return nullptr;
}

bool active(const kaboom_s &k) { return k.time < k.duration; }

float dist3(const kavec_s &a, const kavec_s &b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

// What an explosion does to one registered body within reach.
void hit_body(const kaboom_s &k, obj_s *o, float r)
{
    // The cheap tests by kind come first and the distance is measured only for bodies this blast
    // can affect. The flags are tested in order, so a body with several counts as the player
    // first, then a creature, then an item.
    if (o->dead || o->hidden)
        return;
    uint32_t f = o->flags;
    int t = k.type;
    bool own_attack = t == KABOOM_SPIN || t == KABOOM_SLAM;
    if (f & OBJ_PLAYER) {
        if (own_attack || t == KABOOM_TNT || t == KABOOM_FRUIT)
            return;
    } else if (f & OBJ_CREATURE) {
        // The blast type doubles as a bit in the creature's vulnerable mask, so the type values
        // must remain distinct bits.
        if (t == KABOOM_BIG || (own_attack && !(o->vulnerable & t)))
            return;
    } else if (f & OBJ_ITEM) {
        if (!own_attack || (f & OBJ_SAFE))
            return;
    } else if (f & OBJ_SAFE) {
        return;
    }
    kavec_s c = o->pos;
    // Measures from the middle of the body rather than its origin: with objbot 0, objtop 2 and
    // size 0.5 the centre is 0.5 above pos.
    c.y += (o->objbot + o->objtop) * o->size * 0.5f;
    if (dist3(c, k.pos) >= r)
        return;
    if (f & OBJ_PLAYER)
        KillPlayer(o, 6);
    else if (f & OBJ_ITEM)
        PickupItem(o);
    else if ((f & OBJ_CREATURE) && (f & OBJ_IMMUNE))
        o->hit = 1;
    else {
        // The heading points from the blast's centre to the body, so it is thrown outward.
        FlyGameObject(o, KaAtan2D(c.x - k.pos.x, c.z - k.pos.z));
        KillGameObject(o, 1);
    }
}

// What an explosion does to the fruit within reach: the player's own
// attacks collect them, anything else knocks them away; fruit still
// hopping out of a crate are safe from his attacks.
void hit_fruit(const kaboom_s &k, float r)
{
    bool own_attack = k.type == KABOOM_SPIN || k.type == KABOOM_SLAM;
    for (grobo_s &g : Grobo) {
        // Present fruit always qualify; appearing ones only for blasts that are not the player's
        // own attacks.
        if (g.state != GROBO_PRESENT && !(g.state == GROBO_APPEARING && !own_attack))
            continue;
        if (dist3(g.cur, k.pos) >= r)
            continue;
        if (!own_attack) {
            FlyGrobo(&g);
            continue;
        }
        // A dead player gets no credit, but the fruit still bursts and disappears.
        if (!player->obj.dead)
            AddScreenGrobo(g.cur.x, g.cur.y, g.cur.z, 1);
        int key = -1;
        const float at[3] = {g.cur.x, g.cur.y, g.cur.z};
        AddFiniteShotDebrisEffect(&key, GDebType(GDEB_FRUIT_BURST), at, 1);
        // A blast is tested on many ticks; leaving the present state keeps the same fruit from
        // being collected again on the next one.
        g.state = GROBO_GONE;
    }
}

// The group's box widened by grow on every side: with min.x 10 and grow 3, a point at x 7 still
// counts. It rules out whole groups before their crates are measured.
bool box_holds(const crategroup_s &g, const kavec_s &p, float grow)
{
    return p.x >= g.min.x - grow && p.x <= g.max.x + grow && p.y >= g.min.y - grow && p.y <= g.max.y + grow &&
           p.z >= g.min.z - grow && p.z <= g.max.z + grow;
}

enum {
    CRATE_WIREFRAME = 0,
    CRATE_MASK = 3,
    CRATE_EXCLAMATION = 14,
    CRATE_NITRO_SWITCH = 17,
    CRATE_REINFORCED = 19,
};
enum { CRATE_ANIM_KNOCK = 88, CRATE_ANIM_FIRE = 53, CRATE_ANIM_IDLE = 34 };

// What an explosion does to one live crate of a group it reaches. A chain
// blast only turns solid the wireframe crates its own crate triggers; the
// player's attacks are the only blasts strong enough to break a reinforced
// crate, the others knock it wherever it stands in the group.
void hit_crate(const kaboom_s &k, crategroup_s *g, cratecube_s *c, float r)
{
    int t = GetCrateType(c, 0);
    bool own_attack = k.type == KABOOM_SPIN || k.type == KABOOM_SLAM;
    // Comes before the distance test, so being in a group the blast reaches is enough for the
    // knock.
    if (t == CRATE_REINFORCED && !own_attack) {
        NewCrateAnimation(c, CRATE_REINFORCED, CRATE_ANIM_KNOCK, 0);
        GameSfx(57, &c->pos);
        return;
    }
    if (k.type == KABOOM_CHAIN) {
        // A crate needs a third type to turn into, and its itrigger must equal the seq of the
        // crate that set off the chain.
        if (t != CRATE_WIREFRAME || c->type[2] == CRATE_NOTYPE || c->itrigger != k.crate_id)
            return;
    } else if (t == CRATE_WIREFRAME) {
        return;
    }
    kavec_s centre = c->pos;
    // The distance is taken to a point 0.25 above the crate's position.
    centre.y += 0.25f;
    if (dist3(centre, k.pos) >= r)
        return;
    if (k.type == KABOOM_CHAIN) {
        c->newtype = (int8_t)c->type[2];
        if (c->newtype == CRATE_MASK)
            NewCrateAnimation(c, CRATE_MASK, CRATE_ANIM_IDLE, 1);
        if (c->newtype != 0)
            c->appeared = 1;
        return;
    }
    if (t == CRATE_NITRO_SWITCH || t == CRATE_EXCLAMATION) {
        // A switch that is already playing its firing animation fires when
        // that ends; one whose model has none fires at once.
        if (c->anim != -1)
            return;
        if (!NewCrateAnimation(c, t, CRATE_ANIM_FIRE, 0)) {
            if (t == CRATE_NITRO_SWITCH)
                DestroyAllNitroCrates(g, c);
            else
                StartExclamationCrateSequence(g, c);
        }
        return;
    }
    // Crates above hop only when CrateOff reports success.
    if (CrateOff(g, c, k.type, 0))
        HopCratesAbove(CRATEHOPSPEED, g, c);
}

void hit_crates(const kaboom_s &k, float r)
{
    // Caps the count at the array's size, as the index check below does for each crate.
    int groups = CRATEGROUPCOUNT < CRATE_GROUPS ? CRATEGROUPCOUNT : CRATE_GROUPS;
    for (int i = 0; i < groups; i++) {
        crategroup_s *g = &CrateGroup[i];
        if (!box_holds(*g, k.pos, r))
            continue;
        for (int n = 0; n < g->count; n++) {
            int at = g->first + n;
            if (at < 0 || at >= CRATES)
                break;
            if (Crate[at].on)
                hit_crate(k, g, &Crate[at], r);
        }
    }
}

} // namespace

// ---------------------------------------------------------------- awards

void ResetAwards(void)
{
    for (award_s &a : Award)
        a.time = 1.0f;
}

// Returns 1 when the prize is queued and 0 when it has no place on the display. All checks come
// before the ring advances, so a refusal leaves Award untouched.
int AddAward(int hub, int level, int bits)
{
    if (hub < 0 || hub >= HUBS || level == -1 || !single_bit(bits))
        return 0;
    int row = HData[hub][7];
    if (row < 0 || row >= SPLTAB_ROWS || !SplTab[row].spl)
        return 0;
    // The slot is read from temp_hublevel after this lookup; keep that order.
    if (HubFromLevel(level) == -1)
        return 0;
    // The display has points for the five level doors only: a level behind
    // the boss door has no place on it.
    int slot = temp_hublevel;
    if (slot < 0 || slot > 4)
        return 0;
    const kagspline_s *spl = SplTab[row].spl;
    // A crystal for slot 2 gives 2 * 8 + 2 = 18, and point 19 sets its facing, which is why i + 1
    // must also lie on the spline.
    int i = slot * 8 + display_point(bits);
    if (i + 1 >= spl->len)
        return 0;
    award_s *a = &Award[i_award];
    // The ring wraps without looking at the entry, so a new prize replaces whatever the slot held.
    i_award = (i_award + 1) % AWARDS;
    kavec_s p = SplinePointAt(spl, i), q = SplinePointAt(spl, i + 1);
    a->time = 0.0f;
    a->target = p;
    a->yaw = (uint16_t)KaAtan2D(q.x - p.x, q.z - p.z);
    a->bits = (uint16_t)bits;
    a->level = (int8_t)level;
    a->held = 1;
    return 1;
}

void UpdateAwards(void)
{
    for (award_s &a : Award) {
        if (!(a.time < 1.0f))
            continue;
        if (a.held)
            hold_up(&a);
        else
            fly(&a);
    }
}

void DrawAwards(void)
{
    for (award_s &a : Award) {
        if (!(a.time < 1.0f))
            continue;
        kavec_s at = a.pos;
        float scale = 1.0f;
        if (a.held) {
            // The held prize stays invisible for the first third of the span, then grows to full
            // size. With a start of 9 and an addtime of 40 the span is 30; at animation time 30, d
            // is 0.667 and the scale about 0.5. An empty span gives full size and avoids the
            // division.
            float span = tumble_item_addtime - (tumble_item_starttime + 1.0f);
            float d = span > 0.0f ? (player_anim_time() - (tumble_item_starttime + 1.0f)) / span : 1.0f;
            scale = d < 0.333f ? 0.0f : fminf((d - 0.333f) / 0.667f, 1.0f);
        } else if (a.time >= 0.666f) {
            // Maps the last third of the flight to 0..1: at time 0.833, u is 0.5 and the prize is
            // drawn halfway to its target. The stored pos is not changed.
            float u = (a.time - 0.666f) / 0.334f;
            at = {a.pos.x + (a.target.x - a.pos.x) * u, a.pos.y + (a.target.y - a.pos.y) * u,
                  a.pos.z + (a.target.z - a.pos.z) * u};
        }
        int row = award_row(a.bits);
        if (!row || !ObjTab[row].obj.special)
            continue;
        float s = scale * 0.77f;
        Draw3DObject(row, &at, 0, a.yaw, 0, s, s, s, ObjTab[row].obj.scene, ObjTab[row].obj.special, 0);
    }
}

// ---------------------------------------------------------------- explosions

void ResetKabooms(void)
{
    memset(Kaboom, 0, sizeof Kaboom);
    i_kaboom = 0;
}

// Grows linearly from start to end: with end 3 and duration 0.4, the radius at 0.2 seconds is 1.5.
// A zero duration returns end instead of dividing.
float KaboomRadius(const kaboom_s *k)
{
    return k->duration > 0.0f ? k->start + (k->end - k->start) * k->time / k->duration : k->end;
}

void AddKaboom(int type, kavec_s *position, float end)
{
    const kaboom_kind_s *kind = kind_of(type);
    if (!kind)
        return;
    kaboom_s *k = &Kaboom[i_kaboom];
    i_kaboom = (i_kaboom + 1) % KABOOMS;
    *k = kaboom_s{};
    k->type = (uint16_t)type;
    k->pos = *position;
    k->start = 0.0f;
    // Zero or a negative end selects the kind's own reach. The speed stays the same, so a larger
    // reach lasts longer: a big blast given 6 runs for 0.8 seconds.
    k->end = end > 0.0f ? end : kind->end;
    // A chain blast names the crate that fired it, so that it turns solid
    // only the crates that one triggers, and faces its group.
    k->crate_id = -1;
    k->angle = 0;
    if (type == KABOOM_CHAIN || type == KABOOM_CHAIN_IDLE) {
        if (temp_pCrate)
            k->crate_id = temp_pCrate->seq;
        if (temp_pGroup)
            k->angle = temp_pGroup->angle;
    }
    k->duration = (k->end - k->start) / kind->speed;
    if (kind->shake > 0.0f)
        JudderGameCamera(&GameCam, kind->shake, kind->at_centre ? position : nullptr);
    if (type == KABOOM_TNT)
        GameSfx(59, position);
}

void UpdateKabooms(void)
{
    float dt = tick_dt();
    for (kaboom_s &k : Kaboom) {
        // An idle chain is skipped before its clock is advanced, so this loop leaves it at radius
        // 0 and never ends it.
        if (!active(k) || (k.type & KABOOM_CHAIN_IDLE))
            continue;
        // Taken before the clock advances, so the first tick tests radius 0, which no distance is
        // below.
        float r = KaboomRadius(&k);
        hit_crates(k, r);
        if (k.type != KABOOM_CHAIN)
            for (int i = 0; i < GAME_OBJECTS; i++)
                if (pObj[i])
                    hit_body(k, pObj[i], r);
        // Fruit are left alone by chain blasts and throughout a time trial.
        if (k.type != KABOOM_CHAIN && !TimeTrial)
            hit_fruit(k, r);
        // Clamping to duration ends the blast, as active() needs time strictly below it.
        k.time = fminf(k.time + dt, k.duration);
    }
}

void DrawKabooms(void)
{
    for (kaboom_s &k : Kaboom) {
        if (!active(k))
            continue;
        const kaboom_kind_s *kind = kind_of(k.type);
        if (!kind)
            continue;
        const objtab_s &o = ObjTab[kind->row];
        float r = KaboomRadius(&k);
        if (k.type != KABOOM_CHAIN && k.type != KABOOM_CHAIN_IDLE) {
            Draw3DObject(kind->row, &k.pos, 0, 0, 0, r, r, r, o.obj.scene, o.obj.special, 0);
            continue;
        }
        if (!o.obj.special)
            continue;
        // The four chain pieces shrink from full size to nothing as they move outward.
        float s = (k.duration - k.time) / k.duration;
        for (int quarter = 0; quarter < 4; quarter++) {
            // A full turn is 65536, so the pieces stand a quarter turn apart. The sum can pass a
            // full turn, hence the mask on the yaw: 32768 + 3 * 16384 = 81920 becomes 16384.
            int a = k.angle + quarter * 16384;
            kavec_s at = {k.pos.x + KaSin(a) * r, k.pos.y, k.pos.z + KaCos(a) * r};
            Draw3DObject(kind->row, &at, 0, a & 0xFFFF, 0, s, s, s, o.obj.scene, o.obj.special, 0);
        }
    }
}
