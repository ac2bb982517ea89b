// Game debris: the named effects resolved per level, the break-up of
// vehicles and the events that character animations trigger (effects at
// locators, footsteps by surface, footprints, pad feel, projectiles).
#include "game/game_deb.h"

#include <math.h>
#include <string.h>

#include "game/ai.h"
#include "game/award.h"
#include "game/camera.h"
#include "game/creature.h"
#include "game/deb3.h"
#include "game/game.h"
#include "game/main.h"
#include "game/sfx.h"
#include "game/vehsupp.h"
#include "gamelib/debris.h"
#include "gamelib/terrain.h"
#include "ka3d/karndr.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"

// Resolves named particle effects for the current level and plays them by row number.
// InitGameDebris looks up the names of the rows whose mask includes the level, and from then on
// the AddGameDebris calls do nothing for a row that stayed at -1. AddAnimDebris runs with each
// drawn character and walks ADeb: a row that matches the character, animation, level and frame
// turns into effects, sound, pad feel, a projectile, an explosion or a footprint. It knows the
// body behind the model only through anim_debris_owner, which must be set before the call.
// FootMarks carries the wet, mud and dust left on a body from one print to the next.
#define ALL (~0ull)
#define LV(n) (1ull << (n))
// The four 0xFF bytes read back as the int -1, so a row counts as not loaded even before
// InitGameDebris has run.
#define G(name, mask) {{0xFF, 0xFF, 0xFF, 0xFF}, const_cast<char *>(name), (int64_t)(mask)}

// The row number is the effect's identity: ADeb rows and callers pass plain numbers such as 142
// for HitBubble. Rows can't be reordered or merged, even where a name occurs twice, as EXPLOSION
// does at rows 23 and 66.
gdeb_s GDeb[GDEB_ROWS] = {
    G("DEBUG", ALL),
    G("SNOW", ALL),
    G("ICE", ALL),
    G("DUST", ALL),
    G("SAND", ALL),
    G("CRATE_R", ALL),
    G("CRATE_G", ALL),
    G("CREAT_01", ALL),
    G("NINJA_EXPLODE", ALL),
    G("NINJA_SMOKE", ALL),
    G("TARKO_SLIDE", ALL),
    G("TARKO_SPIN", ALL),
    G("TARKO_SPINDUST", ALL),
    G("TARKO_SLAM", ALL),
    G("TARKO_SLAMBITS", ALL),
    G("TARKO_FOOTFALL", ALL),
    G("TARKO_JUMP", ALL),
    G("TARKO_JUMPBITS", ALL),
    G("TARKO_BREATH", ALL),
    G("TARKO_HVYBREATH", ALL),
    G("TarkoBubble", ALL),
    G("Bubble1", ALL),
    G("Bubble2", ALL),
    G("EXPLOSION", ALL),
    G("EXPLOSION2", ALL),
    G("HIT", ALL),
    G("SPLAT", ALL),
    G("SPLAT2", ALL),
    G("SMLEXPLOSION", ALL),
    G("FLAME", ALL),
    G("SNOW_LEV", ALL),
    G("ANGELTARKO", ALL),
    G("RockFlame", ALL),
    G("RockImpact", ALL),
    G("CoalSmoke", ALL),
    G("CoalImpact", ALL),
    G("CoalBreak", ALL),
    G("MagicSpell", ALL),
    G("RockSmoke", ALL),
    G("FireDrop", ALL),
    G("FireImpact", ALL),
    G("FireSteam", ALL),
    G("TreeBurn", ALL),
    G("HutExplode", ALL),
    G("Trail1", ALL),
    G("Tornado1", ALL),
    G("Leaves1", ALL),
    G("Flame1", ALL),
    G("FISHSPLASH", ALL),
    G("FISHDRIP", ALL),
    G("PEMI_01", ALL),
    G("PEMI_02", ALL),
    G("UFOFIRE", ALL),
    G("WATER", ALL),
    G("BIGGUN0", ALL),
    G("BIGGUN1", ALL),
    G("BIGGUN2", ALL),
    G("BIGGUN3", ALL),
    G("BIGGUN4", ALL),
    G("BIGGUN5", ALL),
    G("MUZZLE", ALL),
    G("ROCK_SMOKE", ALL),
    G("ROCK_SMOKE_B", ALL),
    G("SMOKE", ALL),
    G("ROCK_SMOKE5", ALL),
    G("SPLASH", ALL),
    G("EXPLOSION", ALL),
    G("EXPLOSION2", ALL),
    G("DYNAMITE", ALL),
    G("POOP", ALL),
    G("GREEN_SMOKE", ALL),
    G("STATION", ALL),
    G("GREEN_HIT", ALL),
    G("RED_HIT", ALL),
    G("GLOOP", ALL),
    G("Potion", ALL),
    G("ProbeGlow", ALL),
    G("ProbeSpark", ALL),
    G("ProbeSpark2", ALL),
    G("DRAGON_BREATH", LV(17)),
    G("DRAGON_SMOKE", LV(17)),
    G("BAZOOKA_FIRE", ALL),
    G("BAZOOKA_BITS", ALL),
    G("SNWBRD_FRONT", LV(5) | LV(9)),
    G("SNWBRD_BACK", LV(5) | LV(9)),
    G("SNWBRD_SIDE", LV(5) | LV(9)),
    G("LIGHTS_SPOT", LV(6)),
    G("SPARKS", LV(4)),
    G("TARKO_BAT", LV(17)),
    G("PENGUIN_SPIN", ALL),
    G("JEEP_DUST", ALL),
    G("SMOKE", ALL),
    G("TubDust", ALL),
    G("TubSpark", ALL),
    G("LowFog", LV(11)),
    G("Rain", ALL),
    G("RainSplash", ALL),
    G("RainDust", ALL),
    G("FireFly", ALL),
    G("GreenGas", ALL),
    G("Flood1", LV(14)),
    G("Flood2", LV(14)),
    G("Flood3", LV(14)),
    G("Flood4", LV(14)),
    G("HeliSmoke", ALL),
    G("DynaSmoke", LV(19)),
    G("Torn1", LV(13)),
    G("Torn2", LV(13)),
    G("MechWater", LV(22)),
    G("DroidSpark", LV(20)),
    G("Debris1", LV(13)),
    G("Debris2", LV(13)),
    G("Debris3", LV(13)),
    G("Stars1", LV(26)),
    G("Blast1", ALL),
    G("StarDust", ALL),
    G("CSmoke1", LV(25)),
    G("CSteam1", LV(25)),
    G("CFire1", LV(25)),
    G("CIce1", LV(25)),
    G("CLaser1", LV(25)),
    G("CFire2", LV(25)),
    G("CDust", LV(25)),
    G("CSnow", LV(25)),
    G("CSpark", LV(25)),
    G("CFire", LV(25)),
    G("CMask1", ALL),
    G("CMask2", ALL),
    G("CMask3", ALL),
    G("CMask4", ALL),
    G("GetGrobo", ALL),
    G("BIG_DUST", LV(8)),
    G("ShipSmoke", LV(18)),
    G("ShipBubble", LV(18)),
    G("Hornet", LV(18)),
    G("FlameBall", ALL),
    G("FlameBang", ALL),
    G("FlameFire", ALL),
    G("CAttack1", ALL),
    G("CAttack2", ALL),
    G("CAttack3", ALL),
    G("CAttack4", ALL),
    G("HitBubble", ALL),
    G("Sparky", ALL),
    G("YashirZap", ALL),
    G("WVostig1", LV(24)),
    G("WVostig2", LV(24)),
    G("WVostig3", LV(24)),
    G("WVostig4", LV(24)),
    G("FVostig1", LV(22)),
    G("GreenBang", ALL),
    G("SeaBits", ALL),
    G("NarSplash", ALL),
    G("LAND", LV(21) | LV(22)),
    G("DEATH", LV(21)),
    G("SuperMask", ALL),
    G("GoldMask", ALL),
    G("JeepDirt", ALL),
    G("JeepBoost", ALL),
    G("PemiFlame", LV(26)),
    G("QubboTrail", LV(26)),
    G("SPANG", LV(37)),
    G("FVostig2", LV(22)),
    G("CMask5", ALL),
    G("Hub1", LV(37)),
    G("Hub2", LV(37)),
    G("Hub3", LV(37)),
    G("Hub4", LV(37)),
    G("Hub5", LV(37)),
    G("Hub6", LV(37)),
};

#undef G
#undef LV
#undef ALL

// As built here the table holds just its end row, so AddAnimDebris finds nothing to do until rows
// are written over it. The extra element leaves room for the end row after 111 events.
adeb_s ADeb[ADEB_ROWS + 1] = {{ADEB_END, 0, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0}, 0, 0.0f, 0.0f}};
// Indexed by the body's registry slot, which is a uint8_t, so 256 entries cover each value it can
// take.
footmark_s FootMarks[256];
obj_s *anim_debris_owner;

// A type listed more than once is thrown more than once: this list gives seven pieces, three of
// them of type 11. The -1 must stay last, because AddMechanicalDebris has no other way to stop.
const int32_t jeepbits[] = {11, 11, 12, 13, 11, 12, 13, -1};
const int32_t mechbits[] = {21, 22, 23, 21, 22, 23, -1};
const int32_t helibits[] = {24, 25, 26, 24, 25, 26, -1};
const int32_t kwyllbits[] = {18, 19, 20, 18, 19, 20, -1};

namespace {

enum {
    GDEB_WARP = 77,
    GDEB_HITBUBBLE = 142,
    CHAR_HELI = 59,
    CHAR_MECH = 68,
    CHAR_MECH2 = 178,
    CHAR_KWYLL = 83,
    CHAR_SUB = 32,
    CHAR_SMALL_FEET = 1,
    SURFACE_WATER = 2,
    SURFACE_MUD = 8,
    SECOND_SURFACE_WET = 4,
    MARK_FRESH = 120,
};

// Indexed by surface - 1 for surfaces 1 to 15. The right foot's sound is the left one plus 1, so
// the two tables must be changed together.
const uint8_t step_left[15] = {31, 141, 141, 141, 31, 31, 141, 141, 141, 141, 141, 141, 31, 31, 31};
const uint8_t step_right[15] = {32, 142, 142, 142, 32, 32, 142, 142, 142, 142, 142, 142, 32, 32, 32};

int effect_of(int row)
{
    return GDebType(row);
}

// Overwrites just the four bytes of the effect number and leaves the rest of the row, the name and
// the mask, alone.
void set_effect(int row, int32_t type)
{
    memcpy(GDeb[row].raw0, &type, sizeof type);
}

uint64_t mask_of(int row)
{
    return (uint64_t)GDeb[row].raw8;
}

// The guards every game-debris call shares: a known row, debris switched on
// and the effect loaded on this level.
bool usable(int row)
{
    return row >= 0 && row < GDEB_ROWS && NODEBRIS == 0 && effect_of(row) != -1;
}

// The remainder keeps the shift below 64, where a larger shift would be undefined. Level 37 gives
// bit 37.
uint64_t level_bit(void)
{
    return 1ull << ((unsigned)Level % 64u);
}

bool at60(void)
{
    return om_hz == 60;
}

// Each call draws a new random number, so the effect, the sound and the projectile of one row pass
// or fail independently. A chance of 64 sets the limit at 16384, about a quarter of the range 0 to
// 65535.
bool chance_passes(const adeb_s &r)
{
    return r.chance == 0 || qrand() <= r.chance * 256;
}

// The count of a continuous row this tick: its rate, or for -k one particle
// on the ticks the level clock divides by k.
int rate_count(int rate)
{
    if (rate >= 0)
        return rate;
    // A rate of -5 gives one particle when yorvframe1 is 0, 5, 10 and so on. Zero was returned
    // above, so the divisor is at least 1.
    return yorvframe1 % -rate == 0 ? 1 : 0;
}

// The key lives only for this call, so the caller gets no handle to the effect afterwards. Callers
// check usable first, since the effect number is passed on as it is.
void burst(int row, const kavec_s *at)
{
    int key = -1;
    AddFiniteShotDebrisEffect(&key, effect_of(row), &at->x, 1);
}

bool in_die_state(const obj_s *o)
{
    return o && o->dead != 0;
}

float speed_xz(const obj_s *o)
{
    return sqrtf(o->mom.x * o->mom.x + o->mom.z * o->mom.z);
}

// A value equal to a limit passes. Both lower limits read r.a and both upper limits read r.b, so a
// row that limits vertical and level speed at once uses the same numbers for the two. The body
// must not be null.
bool limits_fail(const adeb_s &r, const obj_s *o)
{
    if ((r.flags & ADEB_MIN_VY) && r.a > o->mom.y)
        return true;
    if ((r.flags & ADEB_MAX_VY) && o->mom.y > r.b)
        return true;
    float xz = speed_xz(o);
    if ((r.flags & ADEB_MIN_VXZ) && r.a > xz)
        return true;
    if ((r.flags & ADEB_MAX_VXZ) && xz > r.b)
        return true;
    return false;
}

bool one_or_three(int v)
{
    return v == 1 || v == 3;
}

// Turns the left or right step marker into a sound number. Without a body, or on a surface outside
// 1 to 15, the default pair 141 and 142 is used, and layer 1 overrides the surface with 45 and 46.
// Surface 1 gives 31 and 32, surface 2 gives 141 and 142.
int footstep(int id, const obj_s *o)
{
    const bool left = id == ADEB_STEP_LEFT;
    if (!o)
        return left ? 141 : 142;
    if (o->layer == 1)
        return left ? 45 : 46;
    int s = o->surface;
    if (s >= 1 && s <= 15)
        return left ? step_left[s - 1] : step_right[s - 1];
    return left ? 141 : 142;
}

void mark_colour(footmark_s *m, uint8_t r, uint8_t g, uint8_t b)
{
    m->colour[0] = r;
    m->colour[1] = g;
    m->colour[2] = b;
}

// Picks the print from what the foot stands on now, or else from what the body still carries.
// Standing on a wet second surface, mud or water refills the counter to 120; elsewhere the wet
// counter is used up first, then mud, then dust. With nothing left no print is made.
void footprint(const adeb_s &r, obj_s *o, const kavec_s &p)
{
    kavec_s at = p;
    float h = NewShadowMask(&at, 0.0f, -1);
    // 2000000 is the height that stands for no ground found.
    if (h == 2000000.0f)
        return;
    int surface = ShadowInfo();
    footmark_s *m = &FootMarks[o->slot];
    int kind, strength;
    // The second surface is tested before the ground itself, and its height replaces h so that the
    // print lies on it and not on the ground beneath.
    if (EShadY != 2000000.0f && EShadowInfo() == SECOND_SURFACE_WET) {
        h = EShadY;
        m->wet = MARK_FRESH;
        surface = -1;
        kind = 4;
        strength = MARK_FRESH;
        mark_colour(m, 96, 112, 192);
    } else if (surface == SURFACE_MUD) {
        mark_colour(m, 128, 80, 32);
        m->mud = MARK_FRESH;
        kind = 4;
        strength = MARK_FRESH;
    } else if (surface == SURFACE_WATER) {
        mark_colour(m, 96, 112, 192);
        m->wet = MARK_FRESH;
        kind = 4;
        strength = MARK_FRESH;
    } else if (m->wet > 0) {
        mark_colour(m, 96, 112, 192);
        // Each print away from water takes 2 off, with a floor at 0 so the unsigned byte can't
        // wrap. From 120 the strengths run 118, 116 and so on, and the 60th print brings the
        // counter to 0.
        m->wet = (uint8_t)(m->wet > 2 ? m->wet - 2 : 0);
        kind = 6;
        strength = m->wet;
    } else if (m->mud > 0) {
        mark_colour(m, 128, 80, 32);
        m->mud = (uint8_t)(m->mud > 2 ? m->mud - 2 : 0);
        kind = 0;
        strength = m->mud;
    } else if (m->dust > 0) {
        m->dust = (uint8_t)(m->dust > 2 ? m->dust - 2 : 0);
        // Dust prints hold back while the counter is above 109: 112 drops to 110 and draws
        // nothing, the next step drops to 108 and draws.
        if (m->dust > 109)
            return;
        mark_colour(m, 48, 48, 48);
        kind = 2;
        strength = m->dust;
    } else {
        return;
    }
    // The lift of 0.02 keeps the print just above the ground polygon it lies on.
    kavec_s spot = {p.x, h + 0.02f, p.z};
    float w = o->character == CHAR_SMALL_FEET ? 0.07f : 0.1f;
    float l = o->character == CHAR_SMALL_FEET ? 0.12f : 0.2f;
    // Read as a signed 16-bit angle, headings from 0x8000 to 0xFFFF are negative. For that half of
    // the circle the width is mirrored, and the two feet swap which of them takes the odd kind.
    const bool back = (int16_t)o->yrot < 0;
    if (r.flags & ADEB_PRINT_LEFT) {
        if (back)
            w = -w;
        else
            kind++;
    } else {
        if (back) {
            w = -w;
            kind++;
        }
        strength = 48;
    }
    // Red goes in the lowest byte: the mud colour 128, 80, 32 packs to 0x205080.
    int colour = m->colour[0] | m->colour[1] << 8 | m->colour[2] << 16;
    KaRndrAddFootPrint(o->yrot, w, l, strength, &spot, &ShadNorm, kind, colour);
}

// The parent is an untyped pointer, and this cast holds only for bodies registered with their
// creature as parent.
creature_s *owner_creature(const obj_s *o)
{
    return o ? (creature_s *)o->parent : nullptr;
}

// The owner's AI path point n, when the owner was spawned by an AI instance.
const kavec_s *ai_point(const obj_s *o, int n)
{
    creature_s *c = owner_creature(o);
    if (!c || c->aiindex < 0 || c->aiindex >= AI_INSTANCES || n < 0 || n >= 8)
        return nullptr;
    return &AITab[c->aiindex].pos[n];
}

} // namespace

// Needs Level to be set first. Each row is put back to -1 before the mask test, so an effect
// number from the previous level can't survive into one where the row is off.
void InitGameDebris(void)
{
    for (int i = 0; i < GDEB_ROWS; i++) {
        set_effect(i, -1);
        if (mask_of(i) & level_bit())
            set_effect(i, LookupDebrisEffect(GDeb[i].name));
    }
}

void AddGameDebris(int row, kavec_s *position)
{
    if (usable(row))
        burst(row, position);
}

// The quarter turn 16384 is added to the second angle here, so callers pass angles without it.
// Sums beyond 16 bits wrap round the circle.
void AddGameDebrisRot(int row, kavec_s *position, int count, int angle, int random)
{
    if (usable(row))
        AddVariableShotDebrisEffect(effect_of(row), &position->x, count, (int16_t)angle, (int16_t)(random + 16384));
}

// Combines the caller's matrix with a quarter turn about X, the matrix counterpart of the 16384
// that AddGameDebrisRot adds. The product is kept in a static, so each call overwrites the last
// one.
void AddGameDebrisMtx(int row, kavec_s *position, int count, kamtx_s *mtx)
{
    static kamtx_s mTEMP;
    if (!usable(row))
        return;
    kamtx_s turn;
    KaMtxSetRotationX(&turn, 16384);
    KaMtxMulR(&mTEMP, &turn, mtx);
    AddVariableShotDebrisEffectMtx2(effect_of(row), &position->x, count, &mTEMP, &kamtx_identity);
}

void AddWarpDebris(obj_s *body, void *)
{
    kavec_s at = body->pos;
    // Half way between the body's lower and upper bounds: with 0 and 1.6 at scale 1 the effect
    // sits 0.8 above pos.
    at.y += (body->objbot + body->objtop) * body->scale * 0.5f;
    AddGameDebris(GDEB_WARP, &at);
}

void AddMechanicalDebris(kavec_s *position, int vehicle)
{
    // A vehicle not named in the switch breaks up with the jeep's list. The submarine keeps that
    // list too, but adds the bubble effect and passes 6 as the emitter.
    const int32_t *list = jeepbits;
    int emitter = 1;
    switch (vehicle) {
    case CHAR_HELI: list = helibits; break;
    case CHAR_MECH:
    case CHAR_MECH2: list = mechbits; break;
    case CHAR_KWYLL: list = kwyllbits; break;
    case CHAR_SUB:
        AddGameDebris(GDEB_HITBUBBLE, position);
        emitter = 6;
        break;
    default: break;
    }
    for (const int32_t *t = list; *t != -1; t++)
        AddDeb3(position, *t, emitter, nullptr);
}

// A row must pass the filters in steps 1 and 2 before its event point is worked out, and the later
// steps all share that point. A continue drops the rest of the row, while the effects flag drops
// only the particles and lets the sound, pad feel and the rest go on.
void AddAnimDebris(CharacterModel *model, kamtx_s *locators, int action, float f)
{
    if (Paused || !model)
        return;
    obj_s *o = anim_debris_owner;
    const animlist *al = action >= 0 && action < 118 ? model->animlist[action] : nullptr;
    // The frames the animation moves in one tick: 0.5 at 60 ticks or 0.6 at 50 both make 30 frames
    // a second. An action outside 0 to 117 falls back to a speed of 1.
    const float step = (al ? al->speed : 1.0f) * (at60() ? 0.5f : 0.6f);
    for (const adeb_s *row = ADeb; row->character != ADEB_END; row++) {
        const adeb_s &r = *row;
        // 1. the character, the animation, the level and the owner's ground.
        if (r.character != (uint16_t)model->character || r.anim != action || !(r.levels & level_bit()))
            continue;
        if (o && (r.flags & ADEB_GROUND) && !o->ground)
            continue;
        if (o && (r.flags & ADEB_DRY) && o->underwater != 0)
            continue;
        // 2. the trigger frame passed during the last tick, or the range.
        if (!(r.flags & ADEB_ALWAYS)) {
            bool fires;
            // A range whose endframe is 1 or less has no end: it runs from its start frame for the
            // rest of the animation.
            if (r.flags & ADEB_RANGE)
                fires = f >= r.frame && (r.endframe <= 1.0f || (r.endframe > r.frame && r.endframe >= f));
            else
                fires = r.frame < f && r.frame >= f - step;
            if (!fires)
                continue;
        }
        // 3. the event point.
        kavec_s pts[16];
        int n = 0;
        kavec_s sum = {0.0f, 0.0f, 0.0f};
        for (int i = 0; i < 16; i++) {
            if (!(r.locators & (1u << i)) || !model->pLOCATOR[i] || !locators)
                continue;
            // Elements 12 to 14 of the matrix are its translation. Points are packed without
            // holes, so pts[k] belongs to the k-th locator that passes the filter above and not to
            // locator k.
            pts[n] = {locators[i].m[12], locators[i].m[13], locators[i].m[14]};
            if (n == 0 || (r.flags & ADEB_AVERAGE)) {
                sum.x += pts[n].x;
                sum.y += pts[n].y;
                sum.z += pts[n].z;
            }
            n++;
        }
        const int npts = n;
        int first = -1;
        for (int i = 0; i < 16 && first < 0; i++)
            if ((r.locators & (1u << i)) && model->pLOCATOR[i] && locators)
                first = i;
        if (npts == 0)
            pts[0] = sum;
        kavec_s P = sum;
        if (n > 0) {
            P.x /= (float)n;
            P.y /= (float)n;
            P.z /= (float)n;
        }
        // The body's lowest point replaces the locators. Setting n to 1 marks the point as valid
        // for the later steps, even for a row that names no locator at all.
        if (o && (r.flags & ADEB_AT_BODY)) {
            P = o->pos;
            P.y += o->objbot * o->scale;
            n = 1;
        } else if (o && n == 0) {
            P = o->pos;
            n = 1;
        }
        if (npts == 0)
            pts[0] = P;
        const int each = npts > 0 ? npts : n;
        if (r.flags & ADEB_SHAKE)
            JudderGameCamera(&GameCam, r.b, nullptr);
        // 4. a dry-only event under the owner's water surface.
        if (n > 0 && (r.flags & ADEB_DRY) && o && o->layer != 0xFF && o->layershadow > P.y)
            continue;
        // 5, 6. the effects.
        bool effects = true;
        if (o && (((o->flags & 1u) && (one_or_three(GemPath) || one_or_three(Death) || one_or_three(Bonus))) ||
                  limits_fail(r, o)))
            effects = false;
        // 169 is the last row of GDeb, so the value 255 for no effect stops here.
        if (effects && n > 0 && r.effect <= 169) {
            if (r.flags & ADEB_CONTINUOUS) {
                int count = rate_count(r.rate);
                if (count > 0 && chance_passes(r)) {
                    if (r.flags & ADEB_AT_BODY) {
                        AddGameDebrisRot(r.effect, &P, count, 0, 0);
                    } else if (r.flags & ADEB_LOCATOR_MTX) {
                        // An averaged row emits once, at the mean point, and takes its direction
                        // from the first locator found.
                        if ((r.flags & ADEB_AVERAGE) || npts == 0) {
                            if (npts > 0)
                                AddGameDebrisMtx(r.effect, &P, count, &locators[first]);
                        } else {
                            // k moves only when a locator passes the same test that filled pts,
                            // which keeps each point together with its own matrix.
                            for (int i = 0, k = 0; i < 16 && k < npts; i++)
                                if ((r.locators & (1u << i)) && model->pLOCATOR[i])
                                    AddGameDebrisMtx(r.effect, &pts[k++], count, &locators[i]);
                        }
                    } else {
                        // The row stores the angle in 256ths of a turn: a spin of 64 becomes
                        // 16384, a quarter turn.
                        int zrot = (r.flags & ADEB_SPIN) ? r.spin * 256 : 0;
                        int yrot = ((r.flags & ADEB_SPIN) && o) ? o->yrot : 0;
                        if (r.flags & ADEB_AVERAGE) {
                            AddGameDebrisRot(r.effect, &P, count, zrot, yrot);
                        } else if (usable(r.effect)) {
                            // Calls the particle system directly and so adds the quarter turn
                            // itself, as AddGameDebrisRot does. The usable test in front stands in
                            // for the one that function makes.
                            for (int k = 0; k < each; k++)
                                AddVariableShotDebrisEffect(effect_of(r.effect), &pts[k].x, count, (int16_t)zrot,
                                                            (int16_t)(yrot + 16384));
                        }
                    }
                }
            } else if (r.flags & (ADEB_AT_BODY | ADEB_AVERAGE)) {
                AddGameDebris(r.effect, &P);
            } else {
                for (int k = 0; k < each; k++)
                    AddGameDebris(r.effect, &pts[k]);
            }
        }
        // 7. pad feel: only a player has a pad (none during attract runs).
        if ((r.rumble || r.buzz) && PLAYERCOUNT != 0 && player) {
            if (r.rumble)
                NewRumble(&player->rumble, r.rumble);
            if (r.buzz)
                NewBuzz(&player->rumble, r.buzz);
        }
        // 8. the sound.
        if ((r.sound == ADEB_STEP_LEFT || r.sound == ADEB_STEP_RIGHT || (r.sound >= 0 && r.sound < SFXCOUNT_ALL)) &&
            chance_passes(r)) {
            int id = r.sound >= ADEB_STEP_LEFT ? footstep(r.sound, o) : r.sound;
            if (!((r.flags & ADEB_SOUND_CHANCE) && frand() > r.b)) {
                // Volume and pitch travel in globals, so they have to be set before GameSfx is
                // called. r.b serves as pitch, chance and speed limit alike, so flags that read it
                // can't be combined freely.
                if (r.flags & ADEB_VOLUME)
                    gamesfx_effect_volume = (int32_t)r.a;
                if (r.flags & ADEB_PITCH)
                    gamesfx_pitch = (int32_t)r.b;
                GameSfx(id, ((r.flags & ADEB_SOUND_AT) && n > 0) ? &P : nullptr);
            }
        }
        const bool dying = in_die_state(o);
        // 9. a projectile.
        if (!dying && n > 0 && (r.flags & ADEB_PROJECTILE) && r.projectile != 255 && chance_passes(r) &&
            (r.rate >= 0 || rate_count(r.rate) > 0)) {
            kavec_s target, *aim = nullptr;
            if (r.target >= 0) {
                const kavec_s *t = ai_point(o, r.target);
                if (t) {
                    target = *t;
                    aim = &target;
                }
            }
            AddProjectile(&P, aim, nullptr, r.projectile, o ? o->yrot : qrand(), o);
        }
        // 10. an explosion.
        if (!dying && (r.flags & ADEB_KABOOM)) {
            // Without an event point the blast sits on the body. A row that names a path point
            // insists on it: if the owner has no AI path, there is no blast and the row ends here.
            kavec_s at = n > 0 ? P : (o ? o->pos : P);
            bool go = true;
            if (r.target >= 0) {
                const kavec_s *t = ai_point(o, r.target);
                if (t)
                    at = *t;
                else
                    go = false;
            }
            if (go)
                AddKaboom(16, &at, r.b > 0.0f ? r.b : 1.0f);
            else
                continue;
        }
        // 11. a footprint.
        if (o && (r.flags & (ADEB_PRINT_LEFT | ADEB_PRINT_RIGHT)) && o->ground)
            footprint(r, o, P);
    }
}
