// The vehicle levels' framework: the player's vehicle by its kind, each
// vehicle level's tick, reset, extra drawing and objectives from one table,
// the shared completion of the flying levels, and the floating masks of the
// boss levels.
#include "game/vehicle.h"

#include "game/camera.h"
#include "game/chase.h"
#include "game/crate.h"
#include "game/game.h"
#include "game/game_deb.h"
#include "game/game_obj.h"
#include "game/grobo.h"
#include "game/level.h"
#include "game/lights.h"
#include "game/main.h"
#include "game/move.h"
#include "game/sfx.h"
#include "game/spline.h"
#include "game/target.h"
#include "game/vehsupp.h"
#include "game/vehterr.h"
#include "kaps2/ps2ctl.h"
#include "gamelib/debris.h"
#include "gamelib/terrain.h"
#include "ka3d/karndr.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"
#include "kamath/kaquat.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_host.h"
#include "port/host/om_hz.h"

#include <math.h>
#include <stdlib.h>

#include <string.h>

int32_t VEHICLECONTROL;
float FlyingLevelCompleteTimer = 1.5f;
int32_t VehicleLevelImmune;
int32_t FlyingLevelVictoryDance;
float FlyingLevelVictoryDanceTimer;
int32_t FireFlyIntroAction;
int32_t FireFlyIntroOldAction = -1;
int32_t FireFlyIntroTween;
int32_t FireFlyIntroOn;
kavec_s GliderIntroInterest;
kavec_s GliderIntroCamPos;
int32_t JeepInControl;
kwylltrail_s trail[VEH_TRAIL_POINTS];
int32_t trailpt;
int32_t DremmInTheHouse;
vehmask_s VehicleMask[VEH_MASKS];
// What the levels' own code keeps and the framework counts or resets.
drezblimp_s DrezBlimp[VEH_BLIMPS];
battleship_s BattleShipList[VEH_BATTLESHIPS];
spacestation_s SpaceStationList[VEH_STATIONS];
biggun_s BigGunList[VEH_BIGGUNS];
weatherboss_s WeatherBoss;
NEWBUGGY EarthBoss;
int32_t EarthBossJustEntered, EarthBossDeathEffect, EarthBossVortexOpen, RumbleDisplayMode, NumRockPanel;
float EarthBossDeathTimer;
int32_t yorvfirst;
uint16_t RumbleCamY;

namespace {

enum {
    LEVEL_TRAIL = 0, // the only level whose rolling-sphere trail ring is drawn
    LEVEL_ARENA = 3,
    LEVEL_FARM = 13,
    LEVEL_FIREFLY = 18,
    LEVEL_EARTHBOSS = 21,
    LEVEL_FIREBOSS = 22,
    LEVEL_WATERBOSS = 23,
    LEVEL_WEATHERBOSS = 24,
    LEVEL_SPACEARENA = 26,
    LEVEL_RESEARCH = 36,
    // The characters of the level-21 masks and the action they are set up on.
    EARTH_MASK0_CHARACTER = 85,
    EARTH_MASK1_CHARACTER = 3,
    MASK_ACTION = 34,
    // Vehicle ids (character ids) that MoveVehicle moves.
    VEH_GLIDER = 54,
    VEH_KWYLL = 83,
    VEH_JEEP = 99,
    VEH_DROPSHIP = 129,
    VEH_MOSQUITO = 139,
};

const float FLYING_COMPLETE_DELAY = 1.5f; // seconds from the ending to the finish
const float MASK_PARTICLE_RISE = 0.2f;
const float SURFACE_PROBE_RISE = 0.5f;
const float SURFACE_PROBE_REACH = 0.05f;

int no_objectives(void) { return 0; }

template <typename T, int N> int count_active(T (&list)[N])
{
    int n = 0;
    for (T &r : list)
        n += r.active != 0;
    return n;
}

int blimps_left(void) { return count_active(DrezBlimp); }

int battleships_afloat(void)
{
    int n = 0;
    for (battleship_s &b : BattleShipList)
        n += b.active && b.hits > 0;
    return n;
}

int boss_hits_left(void) { return EarthBoss.health; }

// The weather boss's four sections in quarters, rounded up, so that the
// bar reaches 0 only with the last section.
int weather_boss_left(void)
{
    if (!WeatherBoss.active)
        return 0;
    int sum = 0;
    for (int h : WeatherBoss.health)
        sum += h > 0 ? h : 0;
    return (sum + 3) / 4;
}

int stations_left(void) { return count_active(SpaceStationList); }

int big_guns_left(void)
{
    int n = 0;
    for (biggun_s &g : BigGunList)
        n += g.active && g.state != BIGGUN_DESTROYED;
    return n;
}

void research_tick(void)
{
    ProcessGliderBullets();
    ProcessGliderBombs();
    ProcessBigGuns();
}

void earth_boss_reset(void)
{
    EarthBossJustEntered = 0;
    EarthBossDeathEffect = 0;
    EarthBossDeathTimer = 0.0f;
    EarthBossVortexOpen = 0;
    DremmBigBossDead = 0;
    RumbleDisplayMode = 0;
    InitVehMask(0, EARTH_MASK0_CHARACTER);
    InitVehMask(1, EARTH_MASK1_CHARACTER);
    InitEarthBoss();
    InitJeepRocks();
    NumRockPanel = 0;
}

void farm_draw(void)
{
    DrawQubboUFOs();
    DrawPlane();
    DrawAllDrezBlimps();
    DrawGliderBullets();
    DrawGliderTarget();
}

void earth_boss_draw(void)
{
    DrawEarthBoss();
    DrawJeepRocks();
    DrawVehMasks();
}

void research_draw(void)
{
    DrawGliderBullets();
    DrawBigGuns();
    DrawGliderBombs();
    DrawTorpedoTarget();
}

// One row a vehicle level: what runs each tick, at each (re)start and in
// each drawn frame, and how its objectives are counted. The flying levels
// complete through the shared timer; the others through their own code.
struct vehlevel_s {
    int level;
    void (*tick)(void);
    void (*reset)(void);
    void (*draw)(void);
    int (*objectives)(void);
    int (*total)(void);
    int max;
    int flying;
};

const vehlevel_s VEH_LEVELS[] = {
    {LEVEL_ARENA, ProcessWesternArenaLevel, WesternArenaReset, DrawWesternArenaLevelExtra, no_objectives, nullptr, 1, 0},
    {LEVEL_FARM, ProcessFarmLevel, FarmReset, farm_draw, blimps_left, nullptr, 6, 1},
    {LEVEL_FIREFLY, ProcessFireFlyLevel, FireFlyReset, DrawFireFlyLevelExtra, battleships_afloat, nullptr, 6, 1},
    {LEVEL_EARTHBOSS, ProcessEarthBossLevel, earth_boss_reset, earth_boss_draw, boss_hits_left, nullptr, 3, 0},
    {LEVEL_FIREBOSS, ProcessFireBossLevel, FireBossReset, DrawFireBossLevelExtra, GetCurrentFireBossObjectives,
     GetTotalFireBossObjectives, 0, 0},
    {LEVEL_WEATHERBOSS, ProcessWeatherBossLevel, WeatherBossReset, DrawWeatherBossLevelExtra, weather_boss_left,
     nullptr, 100, 1},
    {LEVEL_SPACEARENA, ProcessSpaceArenaLevel, SpaceArenaReset, DrawSpaceArenaLevelExtra, stations_left, nullptr, 3,
     1},
    {LEVEL_RESEARCH, research_tick, WeatherResearchReset, research_draw, big_guns_left, nullptr, 12, 1},
};

const vehlevel_s *vehicle_level(int level)
{
    for (const vehlevel_s &row : VEH_LEVELS)
        if (row.level == level)
            return &row;
    return nullptr;
}

// The masks glitter in the colour of their character.
struct maskfx_s {
    int character;
    int row;
};
const maskfx_s MASK_EFFECTS[] = {{3, 163}, {86, 128}, {87, 127}, {88, 129}};
const int MASK_EFFECT_OTHER = 126;

int mask_effect_row(int character)
{
    for (const maskfx_s &fx : MASK_EFFECTS)
        if (fx.character == character)
            return fx.row;
    return MASK_EFFECT_OTHER;
}

int deg_to_ang(float degrees) { return om_ee_s32(degrees * VEH_DEG_TO_ANG); }

} // namespace

void VehicleSetup(void) { JeepInControl = 0; }

void MoveVehicle(struct creature_s *creature, struct kapad_s *pad)
{
    switch (creature->obj.character) {
    case VEH_GLIDER:
    case VEH_DROPSHIP:
    case VEH_MOSQUITO: MoveGlider(creature, pad); break;
    case VEH_KWYLL: MoveKwyll(creature, pad); break;
    case VEH_JEEP: MovePlayerJeep(creature, pad); break;
    default: break;
    }
}

// The pad is the main loop's; the levels read it themselves.
void ProcessVehicleLevel(struct kapad_s *pad)
{
    (void)pad;
    if (const vehlevel_s *row = vehicle_level(Level))
        row->tick();
    // The level may have changed under the processor: ask again.
    const vehlevel_s *row = vehicle_level(Level);
    if (row && row->flying && GetCurrentLevelObjectives() == 0) {
        VehicleLevelImmune = 1;
        FlyingLevelExtro = 1;
        ProcessTimer(&FlyingLevelCompleteTimer);
    }
}

// The flag is the callers' (a restart or a new life); every start resets the same.
void ResetVehicleLevel(int flag)
{
    (void)flag;
    FlyingLevelCompleteTimer = FLYING_COMPLETE_DELAY;
    FireFlyIntroOldAction = -1;
    VehicleLevelImmune = 0;
    FlyingLevelExtro = 0;
    FlyingLevelVictoryDance = 0;
    FlyingLevelVictoryDanceTimer = 0.0f;
    FireFlyIntroAction = 0;
    FireFlyIntroTween = 0;
    FireFlyIntroOn = 0;
    GliderIntroInterest = kavec_s{0.0f, 0.0f, 0.0f};
    GliderIntroCamPos = kavec_s{0.0f, 0.0f, 0.0f};
    if (const vehlevel_s *row = vehicle_level(Level))
        row->reset();
    // The intro's first step places the camera before the first frame.
    if (Level == LEVEL_FIREFLY || Level == LEVEL_SPACEARENA)
        ProcessFireFlyIntro();
}

int GetCurrentLevelObjectives(void)
{
    const vehlevel_s *row = vehicle_level(Level);
    return row ? row->objectives() : 0;
}

int GetMaxLevelObjectives(void)
{
    const vehlevel_s *row = vehicle_level(Level);
    if (!row)
        return 1;
    return row->total ? row->total() : row->max;
}

void DrawExtraCreatures(void)
{
    if (const vehlevel_s *row = vehicle_level(Level))
        row->draw();
}

void DrawVehicleTrail(void)
{
    if (Level == LEVEL_TRAIL)
        KaRndrTrail(trailpt, trail, VEH_TRAIL_POINTS);
    DrawJeepTrails();
}

void LoadVehicleStuff(void)
{
    if (Level == LEVEL_FARM)
        yorvfirst = 0;
    else if (Level == LEVEL_ARENA)
        LoadWesternArenaData();
}

int FindSurfaceType(struct kavec_s *point)
{
    kavec_s p = *point;
    p.y = p.y + SURFACE_PROBE_RISE;
    float ground = NewShadowMaskPlat(&p, 0.0f, -1);
    if (KaFabs(ground - point->y) <= SURFACE_PROBE_REACH)
        return ShadowInfo();
    return -1;
}

// ---- floating masks ------------------------------------------------------

void InitVehMasks(void) { memset(VehicleMask, 0, sizeof VehicleMask); }

void InitVehMask(int mask, int character)
{
    vehmask_s *m = &VehicleMask[mask];
    memset(m, 0, sizeof *m);
    if (MyInitModelNew(&m->draw, character, MASK_ACTION, 0, nullptr, &m->pos))
        m->character = character;
}

// The mask keeps a pointer to what it follows: with copy it follows its own
// copy (a fixed spot), else the caller's vector as it moves, which must then
// outlive the arrangement (a global or a record's field).
struct vehmask_s *SetNewMaskStuff(int mask, struct kavec_s *point, struct kavec_s *offset, float radius, float spin,
                                  float blendspeed, int copy, int vanish, float size, float pitch)
{
    vehmask_s *m = &VehicleMask[mask];
    const float dt = VehTickSeconds();
    m->vanish = vanish;
    if (m->active) {
        m->blend = 1.0f;
        m->blendStep = blendspeed * dt;
        m->oldOffset = m->offset;
        m->oldSpin = m->spin;
        m->oldRadius = m->radius;
        m->oldSize = m->size;
        m->oldPitch = m->pitch;
        // Move the old copy aside before the new one overwrites it.
        if (m->point[0] == &m->ownPoint) {
            m->oldOwnPoint = m->ownPoint;
            m->point[1] = &m->oldOwnPoint;
        } else {
            m->point[1] = m->point[0];
        }
    } else {
        m->blend = 0.0f;
        m->active = 1;
        m->point[1] = &NullKaVec;
    }
    if (copy) {
        m->ownPoint = *point;
        point = &m->ownPoint;
    }
    m->point[0] = point;
    m->offset = *offset;
    m->spin = spin * dt;
    m->radius = radius;
    m->size = size;
    m->pitch = pitch;
    return m;
}

void ProcessVehMasks(void)
{
    for (vehmask_s &m : VehicleMask) {
        if (!m.active)
            continue;
        // Eased in and out: the old arrangement's weight.
        const float t = m.blend;
        const float w = t > 0.5f ? 1.0f - 2.0f * ((1.0f - t) * (1.0f - t)) : 2.0f * (t * t);
        const float n = 1.0f - w;
        const float r = m.radius * n + m.oldRadius * w;
        const float p = m.pitch * n + m.oldPitch * w;
        kavec_s v = {0.0f, 0.0f, r};
        KaVecRotateY(&v, &v, deg_to_ang(m.angle));
        KaVecRotateX(&v, &v, deg_to_ang(p));
        const kavec_s *now = m.point[0], *old = m.point[1];
        v.x = v.x + m.offset.x * n + now->x * n + m.oldOffset.x * w + old->x * w;
        v.y = v.y + m.offset.y * n + now->y * n + m.oldOffset.y * w + old->y * w;
        v.z = v.z + m.offset.z * n + now->z * n + m.oldOffset.z * w + old->z * w;
        m.pos = v;
        m.scale = m.size * n + m.oldSize * w;
        m.angle = Rationalise360f(m.angle + m.spin * n + m.oldSpin * w);
        m.blend = m.blend - m.blendStep;
        if (m.blend <= 0.0f) {
            if (m.vanish)
                m.active = 0;
            m.blend = 0.0f;
        }
        if (Level == LEVEL_WEATHERBOSS)
            m.facing = 180.0f;
        else if (Level == LEVEL_EARTHBOSS)
            m.facing = (float)RumbleCamY / VEH_DEG_TO_ANG;
        else
            m.facing = 0.0f;
        MyAnimateModelNew(&m.draw, VehAnimRate());
    }
}

void DrawVehMasks(void)
{
    for (vehmask_s &m : VehicleMask) {
        if (!m.active)
            continue;
        int h = Level == LEVEL_WATERBOSS ? KaAtan2D(GameCam.pos.x - m.pos.x, GameCam.pos.z - m.pos.z) + 0x8000
                                         : deg_to_ang(m.facing);
        const kavec_s s = {m.scale, m.scale, m.scale};
        KaMtxSetRotationY(&mTEMP, h);
        KaMtxScale(&mTEMP, &s);
        KaMtxTranslate(&mTEMP, &m.pos);
        m.drawn = MyDrawModelNew(&m.draw, &mTEMP, nullptr);
        if (Paused)
            continue;
        kavec_s at = m.pos;
        at.y = at.y + MASK_PARTICLE_RISE;
        int32_t type;
        memcpy(&type, GDeb[mask_effect_row(m.character)].raw0, sizeof type);
        AddVariableShotDebrisEffect(type, &at.x, 1, 0, 0);
    }
}

// ---------------------------------------------------------------------------
// The ride-on vehicles of the on-foot levels: their action and animation
// routines, the mine-tub ride with the level-28 race, and the level-29
// carpet racer.


int32_t FASTMINECARTMUL = 20, SLOWMINECARTMUL = 1, cart_sfx = -1;
float OFFROADERSPEEDTIME = 2.0f;
int32_t jeepsfx[4] = {87, 102, 108, 107};
int32_t i_jkeepsfx = -1;
kavec_s jeeptyrepos;

int8_t TubLinkCR[TUB_LINKS_CR][TUB_ROW] = {
    {1, 2, -1, 0, 0},   {-1, 3, -1, 0, 0}, {-1, 3, -1, 0, 0}, {-1, 5, 4, 0, 0},   {-1, -1, -1, 0, 0},
    {-1, 6, 7, 0, 0},   {-1, 8, -1, 0, 0}, {-1, 8, -1, 0, 0}, {-1, -1, -1, 0, 0},
};
int8_t TubLinkGT[TUB_LINKS_GT][TUB_ROW] = {
    {-1, 2, -1, 18, 19}, {-1, 2, -1, 18, 19}, {3, 4, -1, 19, 1},   {-1, 7, -1, 1, 6},
    {-1, 6, 5, 1, 4},    {-1, 8, -1, 4, 13},  {-1, 7, -1, 4, 6},   {-1, 8, -1, 6, 13},
    {9, 10, -1, 13, 14}, {-1, 11, -1, 14, 15}, {-1, 11, -1, 14, 15}, {-1, 13, 12, 15, 16},
    {14, 15, -1, 16, 17}, {14, 15, -1, 16, 17}, {-1, 0, -1, 17, 18}, {-1, 0, -1, 17, 18},
};
int8_t (*TubLink)[TUB_ROW] = TubLinkCR;
tubinfo_s PlrTub, OppTub;
namespace {
creature_s opp_tub_record;
}
creature_s *OppTubCreature = &opp_tub_record;
kavec_s CircuitOriginGT = {-15.0f, 0.0f, -22.0f}, TempTubPos;
int32_t MAXLAPS = 3;
float TUBWAIT = 12.0f, TUBBOOSTFRAMES = 50.0f;
int32_t plr_tub_tilt, plr_tub_tilttarget, plr_tub_tiltlock = 10, plr_tub_lean;
int32_t tub_overlap, race_finished, opptub_action = 98, opptub_wait;

CharacterModel *carpet_model;
AnimPacket carpet_anim;
Nearest_Light_s carpet_lights;
kavec_s carpet_pos, carpet_oldpos, carpet_splpos, carpet_mom;
RailPosition carpet_RPos;
int32_t carpet_character = 14, carpet_place = 1, carpet_action = 29, carpet_overlap, carpet_panelpos;
float carpet_time, CARPETTIME = 90.0f, CARPETLOOPTIME;
uint16_t carpet_xrot, carpet_yrot;
kavec_s gyropos;

namespace {

enum {
    LEVEL_GEMS = 4,
    LEVEL_RACE = 28,
    LEVEL_CARPET = 29,
    LEVEL_GYRO_QUIET = 15,
    LEVEL_CHASE_CAR = 8,
    SPL_MINE = 24,
    SPL_FINISH = 63,
    SPL_CARPET = 71,
    BTN_CROUCH = 0x20,
    BTN_JUMP = 0x40,
    BTN_FIRE = 0x80,
    ATTACK_RIDE = 0x400,
    ATTACK_RIDE_FALL = 0x420,
    ATTACK_MASKED = 0x80,
    MASK_STRONG = 3,
    // Animations of the ride-ons.
    R_IDLE = 98,
    R_JUMP = 99,
    R_STANDJUMP = 100,
    R_LEFT = 101,
    R_RIGHT = 103,
    R_RIDE = 104,
    R_SPIN = 105,
    R_SPRINT = 106,
    R_AIMIDLE = 107,
    R_BACK = 112,
    R_WALK = 113,
    R_AHEAD = 90,
    // The mech's aims: level, up, left, right, and their held animations.
    AIM_LEVEL = 92,
    AIM_UP = 93,
    AIM_LEFT = 95,
    AIM_RIGHT = 96,
    SCOOTERJUMPPAUSEFRAME = 12,
    SNOWBOARDJUMPPAUSEFRAME = 22,
    MECHRUNNINGJUMPPAUSEFRAME = 31,
    MECHSTANDINGJUMPPAUSEFRAME = 43,
    FIREENGINERUNNINGJUMPPAUSEFRAME = 31,
    FIREENGINESTANDINGJUMPPAUSEFRAME = 43,
};

bool hz60(void) { return om_hz == 60; }
int rate(void) { return hz60() ? 60 : 50; }
float tick_s(void) { return hz60() ? 1.0f / 60.0f : 0.02f; }
int by_rate(int at50, int at60) { return hz60() ? at60 : at50; }
float by_rate(float at50, float at60) { return hz60() ? at60 : at50; }
uint32_t start_frame(void) { return (uint32_t)by_rate(150, 180); }

uint32_t held_of(const kapad_s *pad) { return pad ? (uint32_t)pad->buttons : 0u; }
uint32_t pressed_of(const kapad_s *pad) { return pad ? (uint32_t)pad->buttons_new : 0u; }
int mask_of(const obj_s *b) { return b->mask ? b->mask->count : 0; }
bool dying(const obj_s *b) { return b->dead >= 2 && b->dieanim != -1; }
float frames_per_tick_at(void) { return by_rate(0.6f, 0.5f); }

int ride_attack(const obj_s *b)
{
    int kind = (!b->ground && b->mom.y < 0.0f) ? ATTACK_RIDE_FALL : ATTACK_RIDE;
    if (mask_of(b) >= MASK_STRONG)
        kind |= ATTACK_MASKED;
    return kind;
}

// A sound row chosen at random from a list, never the one chosen last.
int fresh_pick(const int32_t *list, int n, int32_t *last)
{
    int k = (int)(frand() * (float)n);
    if (k >= n)
        k = n - 1;
    if (list[k] == *last)
        k = (k + 1) % n;
    *last = list[k];
    return list[k];
}

// ---- the reduced jump of the scooter, fire engine, mech and snowboard ----

struct ride_jump_s {
    int start_sfx;   // -1 none: a second sound at the start
    int land_sfx;    // -1 none: a sound of the landing puff
    bool standing;   // a still body starts a standing jump that waits for its animation
    int standwait_sfx;
    bool own_puff = false; // the vehicle starts its landing puff itself, on its own terms
};

void ride_jump(creature_s *c, const MoveInfo *mi, uint32_t held, const ride_jump_s &r)
{
    obj_s *b = &c->obj;
    const bool button = (held & BTN_JUMP) != 0;
    if (c->jumplatch)
        c->jumplatch = 0;
    if ((button || b->bounce) && c->jump == 0 && (b->ground || c->jumpgrace) && !c->jumphold) {
        const bool still = b->fmomabs < mi->movespeed;
        c->jumptype = (uint8_t)(r.standing && still ? 2 : 1);
        c->jumpframes = mi->jumpticks;
        c->jumpframe = 0;
        c->jump = 1;
        c->jumplatch = 1;
        b->ground = 0;
        b->anim.time = 1.0f;
        AddGameDebris(16, &b->pos);
        AddGameDebris(17, &b->pos);
        GameSfx(47, &b->pos);
        if (r.start_sfx >= 0)
            GameSfx(r.start_sfx, &b->pos);
    } else if (button && c->jump == 1) {
        if (c->jumpframes < mi->riseticks)
            c->jumpframes++;
        else
            c->jump = 2;
    }
    if (!button && !b->bounce) {
        if (b->ground)
            c->jump = 0;
        else if (c->jump == 1 || c->jump == 2)
            c->jump = 3;
    }
    // A standing jump crouches first: it rises once its animation is far
    // enough in.
    const bool waits = c->jumptype == 2 && c->jump && c->jumpframe == 0 && b->anim.time < 15.0f;
    if (c->jump && c->jumpframe < c->jumpframes && !waits) {
        if (c->jumptype == 2 && c->jumpframe == 0 && r.standwait_sfx >= 0)
            GameSfx(r.standwait_sfx, &b->pos);
        b->mom.y = mi->jumpheight / (float)mi->riseticks * (c->jumptype == 3 ? 1.5f : 1.0f);
        c->jumpframe++;
    } else if (!b->ground) {
        b->mom.y += GRAVITY;
    }
    // The landing puff lasts while the landing animation plays.
    if (!r.own_puff && b->ground && !b->oldground && b->anim.action == R_JUMP && !c->jumphold) {
        c->jumphold = 1;
        AddGameDebris(16, &b->pos);
        if (r.land_sfx >= 0)
            GameSfx(r.land_sfx, &b->pos);
    }
    // A model without the landing animation never ends it: the puff ends at
    // once rather than blocking every later jump.
    const bool plays = b->model && b->model->obj && b->model->anmdata[R_JUMP];
    if (c->jumphold && ((b->anim.end & ANIMPACKET_END) || !plays))
        c->jumphold = 0;
}

bool ride_airborne(const creature_s *c) { return !c->obj.ground || (c->jump && c->jumpframe < c->jumpframes); }

// The jump animation (and the landing puff's): standing or running (only
// the fire engine and the mech jump standing), its time held at the pause
// frame until the landing; false when neither runs.
bool jump_anim(creature_s *c, int standing_pause, int running_pause)
{
    obj_s *b = &c->obj;
    if (!ride_airborne(c) && !c->jumphold)
        return false;
    const bool standing = c->jumptype == 2;
    b->anim.newaction = (int16_t)(standing ? R_STANDJUMP : R_JUMP);
    const float pause = (float)(standing ? standing_pause : running_pause);
    if (ride_airborne(c) && b->anim.action == b->anim.newaction && b->anim.time > pause)
        b->anim.time = pause;
    return true;
}

void engine_loop(int id, obj_s *b, float mul, int base, int cap)
{
    int v = om_ee_s32(b->dist * mul);
    if (v > cap)
        v = cap;
    gamesfx_pitch = base + v;
    GameSfxLoop(id, &b->pos);
}

// ---- the tub race ----

bool racing(void) { return Level == LEVEL_RACE; }

kagspline_s *tub_spline(int side, int link)
{
    if (link < 0 || link > 15)
        return nullptr;
    return SplTab[(side ? TUB_SPLINE_RIGHT : TUB_SPLINE_LEFT) + link].spl;
}

// The side of the finish line a point is on: true once past it.
bool past_finish(const kavec_s *p)
{
    kagspline_s *s = SplTab[SPL_FINISH].spl;
    if (!s || s->len < 2)
        return false;
    kavec_s e = SplinePointAt(s, 0), g = SplinePointAt(s, 1);
    return (p->x - e.x) * (g.z - e.z) + (p->z - e.z) * (e.x - g.x) < 0.0f;
}

bool tub_enter(tubinfo_s *tub, int link)
{
    kagspline_s *l = tub_spline(0, link), *r = tub_spline(1, link);
    if (!l || !r) {
        if (tub == &PlrTub)
            VEHICLECONTROL = 0;
        return false;
    }
    tub->blend = (uint8_t)(tub->linkcount ? TUBWAIT : 0.0f);
    tub->link = (int8_t)link;
    tub->linkcount = 1;
    tub->dist = 0.0f;
    tub->length = (SplineDistance(l) + SplineDistance(r)) * 0.5f / 8.0f;
    if (Level == LEVEL_GEMS && link == 4)
        GemPath = 2;
    return true;
}

// The next link from the current row, -1 when the row has none to give.
int tub_next(const tubinfo_s *tub, int left, int right)
{
    const int8_t *row = TubLink[tub->link];
    if (tub != &PlrTub) {
        if (tub->laps < MAXLAPS) {
            int exits[3], n = 0;
            for (int k = 0; k < 3; k++)
                if (row[k] != -1)
                    exits[n++] = row[k];
            if (n) {
                int k = (int)(frand() * (float)n);
                return exits[k < n ? k : n - 1];
            }
        }
        return row[1];
    }
    const bool done = racing() && PlrTub.laps >= MAXLAPS;
    const bool gem_shut = Level == LEVEL_GEMS && row[2] == 4 && !(gempath_open && !TimeTrial);
    if (left && !done && row[0] != -1)
        return row[0];
    if (right && row[2] != -1 && !gem_shut)
        return row[2];
    return row[1];
}

float tub_speed(tubinfo_s *tub)
{
    const float base = tick_s();
    const uint32_t start = start_frame();
    if (racing()) {
        if (GameTimer.frame < start || tub->stall)
            return 0.0f;
        if (GameTimer.frame < start + (uint32_t)rate())
            return base * (1.0f - Cos360f((float)(GameTimer.frame - start) / (float)rate() * 90.0f));
        if (race_finished) {
            if (tub->slowtick >= tub->slowlen)
                return 0.0f;
            return base * Cos360f((float)tub->slowtick / (float)tub->slowlen * 90.0f);
        }
    }
    if (tub != &PlrTub)
        return base;
    creature_s *c = tub->creature;
    obj_s *b = &c->obj;
    tub->brake = 0;
    float speed = base;
    if (tub->boost) {
        speed *= 1.0f + Sin360f((float)tub->boost / TUBBOOSTFRAMES * 90.0f);
        tub->brake = 1;
    } else if (b->stick > 0.0f) {
        const int d = RotDiff(0, b->wantyrot);
        if (d >= -0x2AAA && d <= 0x2AAA) {
            speed *= 1.2f;
            if ((qrand() & 0xF) < 3)
                NewRumble(&c->rumble, qrand() / 342);
        } else if (d <= -0x5556 || d >= 0x5556) {
            speed *= 0.8f;
            tub->brake = 1;
            if ((qrand() & 0xF) < 3)
                NewBuzz(&c->rumble, 2);
        }
    } else if ((qrand() & 3) == 0) {
        NewRumble(&c->rumble, qrand() / 512);
    }
    return speed;
}

void tub_place(tubinfo_s *tub, float f)
{
    obj_s *b = &tub->creature->obj;
    kavec_s pl, pr;
    int16_t yl = 0, yr = 0, xl = 0, xr = 0;
    PointAlongSpline(tub_spline(0, tub->link), f, &pl, &yl, &xl);
    PointAlongSpline(tub_spline(1, tub->link), f, &pr, &yr, &xr);
    const kavec_s mid = {(pl.x + pr.x) * 0.5f, (pl.y + pr.y) * 0.5f, (pl.z + pr.z) * 0.5f};
    if (b->vehicleticks < 2) {
        b->pos = mid;
    } else {
        b->pos.x += (mid.x - b->pos.x) * 0.2f;
        b->pos.y += (mid.y - b->pos.y) * 0.2f;
        b->pos.z += (mid.z - b->pos.z) * 0.2f;
    }
    const int yaw = yl + RotDiff(yl, yr) / 2, pitch = xl + RotDiff(xl, xr) / 2;
    const float dx = pr.x - pl.x, dz = pr.z - pl.z;
    const int roll = KaAtan2D(pr.y - pl.y, sqrtf(dx * dx + dz * dz));
    if (tub->blend == 0) {
        b->yrot = (uint16_t)yaw;
        b->xrot = (uint16_t)pitch;
        b->zrot = (uint16_t)roll;
        tub->saveyrot = (int16_t)yaw;
        tub->savexrot = (int16_t)pitch;
        tub->savezrot = (int16_t)roll;
    } else {
        const float w = (TUBWAIT - (float)tub->blend) / TUBWAIT;
        b->yrot = (uint16_t)(tub->saveyrot + om_ee_s32((float)RotDiff(tub->saveyrot, yaw) * w));
        b->xrot = (uint16_t)(tub->savexrot + om_ee_s32((float)RotDiff(tub->savexrot, pitch) * w));
        b->zrot = (uint16_t)(tub->savezrot + om_ee_s32((float)RotDiff(tub->savezrot, roll) * w));
    }
}

void tub_race(tubinfo_s *tub, float f, const kavec_s &before, bool placed)
{
    if (!racing() || race_finished)
        return;
    obj_s *b = &tub->creature->obj;
    const int8_t *row = TubLink[tub->link];
    float start = row[3], end = row[4];
    if (end < start) {
        if (past_finish(&b->pos)) {
            start = 0.0f;
        } else {
            end = start + 1.0f;
        }
    }
    tub->racepos = start + (end - start) * f;
    kagspline_s *s = SplTab[SPL_FINISH].spl;
    if (s && s->len >= 2) {
        kavec_s e = SplinePointAt(s, 0), g = SplinePointAt(s, 1);
        // Being put on the circuit is no move across the line.
        if (!placed && LineCrossed(before.x, before.z, b->pos.x, b->pos.z, e.x, e.z, g.x, g.z) == 2)
            tub->laps++;
    }
    if (tub->laps >= MAXLAPS) {
        race_finished = 1;
        const bool leader = tub->place == 1;
        PlrTub.slowlen = (uint8_t)(PlrTub.place == 1 ? by_rate(100, 120) : by_rate(50, 60));
        OppTub.slowlen = (uint8_t)(OppTub.place == 1 ? by_rate(100, 120) : by_rate(50, 60));
        (void)leader;
    }
}

void tub_contact(void)
{
    obj_s *pb = &player->obj, *ob = &OppTubCreature->obj;
    const float dx = pb->pos.x - ob->pos.x, dy = pb->pos.y - ob->pos.y, dz = pb->pos.z - ob->pos.z;
    if (dx * dx + dy * dy + dz * dz >= 1.0f) {
        tub_overlap = 0;
    } else if (race_finished) {
        tub_overlap = 1;
    } else {
        bool player_leads = PlrTub.racepos > OppTub.racepos;
        const bool pp = past_finish(&pb->pos), op = past_finish(&ob->pos);
        if (pp != op)
            player_leads = pp;
        if (player_leads) {
            OppTub.stall = 1;
            PlrTub.boost = (uint8_t)TUBBOOSTFRAMES;
            NewRumble(&player->rumble, 255);
            NewBuzz(&player->rumble, by_rate(50, 60));
        } else {
            PlrTub.stall = 1;
            NewRumble(&player->rumble, 127);
            NewBuzz(&player->rumble, by_rate(25, 30));
        }
        if (!tub_overlap) {
            GameSfx(112, &pb->pos);
            NewBuzz(&player->rumble, by_rate(10, 12));
        }
        tub_overlap = 1;
    }
    if (!race_finished) {
        const bool first = PlrTub.laps > OppTub.laps || (PlrTub.laps == OppTub.laps && PlrTub.racepos >= OppTub.racepos);
        PlrTub.place = (uint8_t)(first ? 1 : 2);
        OppTub.place = (uint8_t)(first ? 2 : 1);
    }
}

// The pickups and crate breaks of a copy of the body; a crate of the kinds
// that hurt kills the rider.
void ride_pickups(obj_s *b, obj_s *probe)
{
    HitItems(probe);
    if (HitCrates(probe, 1) && (temp_crate_type == 16 || temp_crate_type == 9))
        KillPlayer(b, 11);
    GroboCollisions(probe);
}

void tub_sparks(obj_s *b, int angle, int row)
{
    const float pos[3] = {b->pos.x + KaSin(angle) * 0.45f, b->pos.y, b->pos.z + KaCos(angle) * 0.45f};
    AddVariableShotDebrisEffect(GDebType(row), pos, 1, 0, (int16_t)b->yrot);
}

} // namespace

void ResetTub(tubinfo_s *tub, creature_s *creature)
{
    tub->creature = creature;
    tub->link = -1;
    tub->linkcount = 0;
    tub->blend = 0;
    tub->laps = 0;
    tub->boost = 0;
    tub->slowtick = 0;
    tub->slowlen = 0;
    tub->stall = 0;
    tub->place = 1;
    tub->racepos = 0.0f;
    tub->dist = 0.0f;
}

void ResetTubs(void)
{
    TubLink = racing() ? TubLinkGT : TubLinkCR;
    TUBWAIT = by_rate(12.0f, 15.0f);
    TUBBOOSTFRAMES = by_rate(50.0f, 60.0f);
    plr_tub_tiltlock = by_rate(10, 12);
    ResetTub(&PlrTub, player);
    creature_s *o = OppTubCreature;
    memset(o, 0, sizeof *o);
    ResetTub(&OppTub, o);
    OppTub.place = 2;
    plr_tub_tilt = plr_tub_tilttarget = plr_tub_lean = 0;
    tub_overlap = 0;
    race_finished = 0;
    opptub_action = R_IDLE;
    opptub_wait = om_ee_s32((1.0f + frand()) * (float)rate());
    // Only the race has an opponent to set up.
    if (!racing())
        return;
    obj_s *b = &o->obj;
    o->used = 1;
    o->on = 1;
    o->aiindex = -1;
    b->vehicle = -1;
    b->dieanim = -1;
    b->character = 161;
    b->size = b->scale = 1.0f;
    b->RPos.iRAIL = -1;
    b->RPos.iALONG = -1;
    if (CRemap[161] >= 0)
        b->model = &CModel[CRemap[161]];
    ResetAnimPacket(&b->anim, R_IDLE);
    kagspline_s *l = tub_spline(0, 0), *r = tub_spline(1, 0);
    if (l && r) {
        kavec_s pl = SplinePointAt(l, 0), pr = SplinePointAt(r, 0);
        b->pos = {(pl.x + pr.x) * 0.5f, (pl.y + pr.y) * 0.5f, (pl.z + pr.z) * 0.5f};
    }
    b->oldpos = b->startpos = b->pos;
}

void MoveTub(tubinfo_s *tub, int left, int right)
{
    creature_s *c = tub->creature;
    if (!c)
        return;
    obj_s *b = &c->obj;
    const kavec_s before = b->pos;
    tub->dist += tub_speed(tub);
    if (tub->stall)
        tub->stall--;
    const bool placed = tub->link == -1;
    if (placed) {
        if (!tub_enter(tub, tub == &PlrTub ? 0 : 1))
            return;
    } else if (tub->dist >= tub->length) {
        tub->dist = tub->length;
        const int next = tub_next(tub, left, right);
        if (next == -1 || !tub_enter(tub, next)) {
            if (tub == &PlrTub)
                VEHICLECONTROL = 0;
            return;
        }
    } else if (tub->blend) {
        tub->blend--;
    }
    // A link of no length is over as soon as it is entered.
    const float f = tub->length > 0.0f ? tub->dist / tub->length : 1.0f;
    tub_place(tub, f);
    tub_race(tub, f, before, placed);
    if (racing() && race_finished && tub->slowtick < tub->slowlen)
        tub->slowtick++;
    b->mom = {0.0f, 0.0f, 0.0f};
}

void MoveMINETUB(creature_s *c, kapad_s *)
{
    obj_s *b = &c->obj;
    TubLink = racing() ? TubLinkGT : TubLinkCR;
    OppTubCreature->obj.oldpos = OppTubCreature->obj.pos;
    const uint32_t start = start_frame();
    if (racing() && GameTimer.frame < start)
        race_finished = 0;
    if (PlrTub.boost)
        PlrTub.boost--;
    if (racing()) {
        const uint32_t f = GameTimer.frame, s = (uint32_t)rate();
        if (f == 0 || f == s || f == 2 * s)
            GameSfx(79, nullptr);
        else if (f == 3 * s)
            GameSfx(76, nullptr);
    }
    // Steering: the tub leans into the side the stick points at.
    const bool steer = b->stick > 0.0f && (!racing() || (GameTimer.frame >= start && PlrTub.laps < MAXLAPS));
    const int d = RotDiff(0, b->wantyrot);
    const bool want_left = steer && d <= -0x1555 && d >= -0x6AAB;
    const bool want_right = steer && d >= 0x1555 && d <= 0x6AAB;
    if (plr_tub_tilt < plr_tub_tilttarget)
        plr_tub_tilt++;
    else if (plr_tub_tilt > plr_tub_tilttarget)
        plr_tub_tilt--;
    if (plr_tub_tilt == plr_tub_tilttarget) {
        if (plr_tub_tilttarget == 0) {
            if (want_left)
                plr_tub_tilttarget = -plr_tub_tiltlock;
            else if (want_right)
                plr_tub_tilttarget = plr_tub_tiltlock;
        } else if ((plr_tub_tilttarget < 0 && !want_left) || (plr_tub_tilttarget > 0 && !want_right)) {
            plr_tub_tilttarget = 0;
        }
    }
    if (plr_tub_tilttarget == 0 && plr_tub_tilt != 0 && plr_tub_tilt == (plr_tub_tilt > 0 ? 1 : -1))
        NewBuzz(&c->rumble, by_rate(5, 6));
    plr_tub_lean = plr_tub_tilttarget == 0 ? 0 : plr_tub_tilttarget < 0 ? 3 : 4;

    MoveTub(&PlrTub, plr_tub_tilt < 0, plr_tub_tilt > 0);
    if (racing()) {
        VEHICLECONTROL = 1;
        obj_s *ob = &OppTubCreature->obj;
        MoveTub(&OppTub, 0, 0);
        const float dx = ob->pos.x - ob->oldpos.x, dz = ob->pos.z - ob->oldpos.z;
        ob->xzdist = sqrtf(dx * dx + dz * dz);
        kavec_s centre = ob->pos;
        centre.y += (ob->objbot + ob->objtop) * 0.5f * ob->scale;
        GetLights(&centre, &OppTubCreature->lights, 1);
        tub_contact();
    }
    // The pickups of the side the tub leans to.
    obj_s probe = *b;
    const float lean = (float)plr_tub_tilt / (float)plr_tub_tiltlock;
    probe.pos.x += KaSin(b->yrot + 0x4000) * lean;
    probe.pos.z += KaCos(b->yrot + 0x4000) * lean;
    probe.pos.y += fabsf(lean) * 0.25f;
    ride_pickups(b, &probe);
    b->attack = (uint16_t)(ATTACK_RIDE | (mask_of(b) > 2 ? ATTACK_MASKED : 0));
    if (!(racing() && GameTimer.frame < start)) {
        const float r = by_rate(0.1f, 0.0833333f);
        const float speed = b->dist;
        const float vol = speed * 32766.0f / r;
        MyGameSfxLoopVolPitch(115, &b->pos, vol < 32766.0f ? om_ee_s32(vol) : 0x7FFE, om_ee_s32(speed * 235.0f / r) + 470);
    }
}

void AnimateMINETUB(creature_s *c)
{
    obj_s *b = &c->obj;
    if (dying(b))
        b->anim.newaction = b->dieanim;
    else
        b->anim.newaction = (int16_t)(plr_tub_lean == 3 ? R_LEFT : plr_tub_lean == 4 ? R_RIGHT : R_RIDE);
    if (!dying(b) && !(racing() && race_finished)) {
        if (plr_tub_tilt > 0) {
            tub_sparks(b, b->yrot + 0x4000, 92);
            tub_sparks(b, b->yrot + 0x4000, 93);
        } else if (plr_tub_tilt < 0) {
            tub_sparks(b, b->yrot + 0xC000, 92);
            tub_sparks(b, b->yrot + 0xC000, 93);
        } else {
            const int row = PlrTub.brake ? 93 : 92;
            tub_sparks(b, b->yrot + 0x4000, row);
            tub_sparks(b, b->yrot + 0xC000, row);
        }
    }
    if (racing()) {
        obj_s *ob = &OppTubCreature->obj;
        if (--opptub_wait <= 0) {
            if (opptub_action == R_IDLE) {
                opptub_action = frand() < 0.5f ? 95 : 96;
                opptub_wait = om_ee_s32(ModelAnimDuration(161, opptub_action, 0.0f, 0.0f) * (float)rate());
            } else {
                opptub_action = R_IDLE;
                opptub_wait = rate() + (int)(frand() * (float)rate());
            }
        }
        ob->anim.newaction = (int16_t)opptub_action;
        if (ob->model)
            UpdateAnimPacket(ob->model, &ob->anim, frames_per_tick_at(), 1.0f);
    }
    UpdateCharacterIdle(c, b->vehicle);
}

// ---- the scooter, fire engine, mech and snowboard ----

void MoveSCOOTER(creature_s *c, kapad_s *pad)
{
    obj_s *b = &c->obj;
    ride_jump(c, &ScooterMoveInfo, held_of(pad), {204, 205, false, -1});
    if (b->ground)
        GameSfxLoop(208, &b->pos);
    b->attack = (uint16_t)ride_attack(b);
}

void MoveFIREENGINE(creature_s *c, kapad_s *pad)
{
    obj_s *b = &c->obj;
    const bool rising = c->jump && c->jumpframe < c->jumpframes;
    ride_jump(c, &FireEngineMoveInfo, held_of(pad), {50, -1, true, 50});
    if (rising && !(c->jump && c->jumpframe < c->jumpframes) && b->ground)
        GameSfx(72, &b->pos);
    b->attack = (uint16_t)ride_attack(b);
}

void MoveMECH__retail(creature_s *c, kapad_s *pad)
{
    obj_s *b = &c->obj;
    const uint32_t held = held_of(pad);
    const int wait = by_rate(10, 12);
    // A released aim fires at the start of the next tick.
    if (c->aiming == 2 && !c->shottime && !c->shotwait && !c->aimlost) {
        c->aiming = 1;
        AddFlyingGrobo(&plr_target_firepos, &plr_target_dir, 3);
        const float t = ModelAnimDuration(b->vehicle, c->aimaction, 0.0f, 0.0f) * (float)rate();
        c->shottime = (uint8_t)(t >= 250.0f ? 250 : t <= 0.0f ? 0 : (int)t);
        b->anim.time = 1.0f;
        c->shotwait = (uint8_t)(c->shottime + by_rate(5, 6));
        AddGameDebrisMtx(81, &plr_target_firepos, 32, &plr_target_mtx);
        AddGameDebrisMtx(82, &plr_target_firepos, 16, &plr_target_mtx);
        GameSfx(6, &b->pos);
    }
    const bool aim_held = (held & BTN_FIRE) && b->ground && !c->jump;
    if (aim_held) {
        if (c->aiming != 1) {
            if (c->aiming == 0) {
                b->aimxrot = 0;
                b->aimyrot = 0;
                c->aimaction = AIM_LEVEL;
                c->shotwait = (uint8_t)wait;
                GameSfx(48, &b->pos);
            }
            c->aiming = 1;
        }
        if (!c->shottime && !c->shotwait) {
            int want = b->aimyrot > 3641 ? AIM_RIGHT : b->aimyrot < -3641 ? AIM_LEFT : b->aimxrot >= 1821 ? AIM_UP : AIM_LEVEL;
            if (want != c->aimaction) {
                // Between two aims the arm passes through the level aim.
                c->aimaction = (int16_t)(c->aimaction == AIM_LEVEL ? want : AIM_LEVEL);
                c->shotwait = (uint8_t)wait;
            }
        }
    } else {
        // Armed once: an armed aim that did not fire (the waits still ran)
        // is dropped, and the shot's own waits outlast the next tick, so
        // one release is one shot.
        c->aiming = c->aiming == 1 ? 2 : 0;
    }
    ride_jump(c, &MechMoveInfo, c->aiming ? held & ~(uint32_t)BTN_JUMP : held, {50, -1, true, 50});
    b->attack = (uint16_t)ride_attack(b);
}

void MoveSNOWBOARD(creature_s *c, kapad_s *pad)
{
    obj_s *b = &c->obj;
    ride_jump(c, &SnowBoardMoveInfo, held_of(pad), {-1, -1, false, -1, true});
    if (b->ground) {
        gamesfx_pitch = 1882;
        MyGameSfxLoop(103, &b->pos, 8191);
    }
    kavec_s at = b->pos;
    at.y -= 0.05f;
    ProcessGenericTrail(0, &at, 0.4f, 0.1f);
    if (b->ground && !b->oldground && c->jump != 1 && !plr_allow_jump && b->anim.action == R_JUMP && !c->jumphold) {
        c->jumphold = 1;
        AddGameDebris(16, &b->pos);
        GameSfx(84, &b->pos);
    }
    b->attack = (uint16_t)ride_attack(b);
}

// ---- the off-road car ----

void MoveOFFROADER(creature_s *c, kapad_s *pad)
{
    obj_s *b = &c->obj;
    const uint32_t held = held_of(pad), pressed = pressed_of(pad);
    const uint32_t go = BTN_CROUCH | BTN_JUMP;
    jeeptyrepos = b->pos;
    engine_loop(106, b, by_rate(2560.0f, 3072.0f), 512, 512);
    if (pressed & go) {
        GameSfx(109, &b->pos);
        GameSfx(87, &b->pos);
    }
    const float slow = by_rate(0.02f, 1.0f / 60.0f);
    const float s = KaSin(b->yrot), co = KaCos(b->yrot);
    const float fwd = b->mom.x * s + b->mom.z * co, side = b->mom.x * co - b->mom.z * s;
    if ((yorvframe1 & 7) == 0 && b->ground && fabsf(side) > fabsf(fwd) * 0.5f && b->xzdist > slow)
        GameSfx(18, &b->pos);
    if (b->ground && !b->oldground && ((qrand() & 3) == 0 || b->mom.y < -slow))
        GameSfx(fresh_pick(jeepsfx, 4, &i_jkeepsfx), &b->pos);
    if (b->ground) {
        const float v = b->dist * by_rate(81915.0f, 98298.0f);
        MyGameSfxLoop(103, &jeeptyrepos, v < 16383.0f ? om_ee_s32(v) : 0x3FFF);
    }
    if (Level == LEVEL_ARENA)
        PlayerHitBuggies(c);
    if (b->ground && !(Level == LEVEL_CHASE_CAR && ChaseActive() != -1) && qrand() <= 0x7FF) {
        const float k = b->xzdist / by_rate(0.1f, 0.0833333f) * 127.0f;
        NewRumble(&c->rumble, k < 127.0f ? om_ee_s32(k) : 127);
    }
    if (b->ground && b->surface == 11) {
        if (!c->shottime) {
            GameSfx(200, &b->pos);
            JudderGameCamera(&GameCam, 0.3f, nullptr);
            gamesfx_effect_volume = 0x5FFE;
            GameSfx(109, &b->pos);
        }
        c->shottime = (uint8_t)by_rate(50, 60);
    }
    if (c->shottime)
        NewBuzz(&c->rumble, 2);
    if (GameTimer.frame == 0 || DrevanlyFinished || DrevanlyCountDownValue > 0)
        offroader_speedtime = 0.0f;
    else if (c->shottime)
        offroader_speedtime = OFFROADERSPEEDTIME;
    else if (held & go)
        offroader_speedtime = fminf(offroader_speedtime + tick_s(), OFFROADERSPEEDTIME);
    else
        offroader_speedtime = fmaxf(offroader_speedtime - 2.0f * tick_s(), 0.0f);
    if (!b->ground)
        b->mom.y += GRAVITY;
    const int turn = by_rate(96, 80);
    const bool turning = abs(b->dyrot) > turn;
    if ((b->ground || c->shottime) && (b->xzdist > slow || turning) &&
        (c->sprint || (yorvframe1 & 3) == 0 || (held & go) || c->shottime || turning)) {
        const int row = c->shottime ? 158 : 157;
        static const int ANGLES[4] = {7000, -7000, 26000, -26000};
        for (int a : ANGLES) {
            const int h = b->yrot + a;
            const float p[3] = {b->pos.x + KaSin(h) * 0.7f, b->pos.y + 0.1f, b->pos.z + KaCos(h) * 0.7f};
            AddVariableShotDebrisEffect(GDebType(row), p, 1, 0, 0);
        }
    }
    b->attack = (uint16_t)ride_attack(b);
}

// ---- the submarine ----

void MoveSUBMARINE__retail(creature_s *c, kapad_s *pad)
{
    obj_s *b = &c->obj;
    const uint32_t pressed = pressed_of(pad);
    engine_loop(58, b, by_rate(5120.0f, 6144.0f), 512, 512);
    const float mid = b->pos.y + (b->objbot + b->objtop) * 0.5f * b->scale;
    if ((pressed & BTN_FIRE) && !c->shotwait && (b->yrot < 5461 || b->yrot > 27307)) {
        kavec_s at = {b->pos.x, mid, b->pos.z};
        kavec_s to = at;
        to.z += b->yrot > 0x4000 ? -1.0f : 1.0f;
        AddProjectile(&at, &to, &b->mom, 4, b->yrot, b);
        c->shotwait = (uint8_t)by_rate(25, 30);
    }
    if ((pressed & BTN_JUMP) && !c->shottime) {
        kavec_s at = {b->pos.x, b->pos.y + b->objtop * b->scale, b->pos.z};
        AddProjectile(&at, &at, &b->mom, 10, b->yrot, b);
        c->shottime = (uint8_t)by_rate(50, 60);
    }
    b->attack = (uint16_t)ride_attack(b);
}

// ---- the mine cart ----

void MoveMINECART(creature_s *c, kapad_s *pad)
{
    obj_s *b = &c->obj;
    const uint32_t held = held_of(pad), pressed = pressed_of(pad);
    const float tick = tick_s();
    if ((pressed & BTN_JUMP) && !c->jump)
        plr_vehicle_speedmul = fminf(plr_vehicle_speedmul + (float)FASTMINECARTMUL * tick, 4.0f);
    else
        plr_vehicle_speedmul = fmaxf(plr_vehicle_speedmul - (float)SLOWMINECARTMUL * tick, 1.0f);
    kagspline_s *s = SplTab[SPL_MINE].spl;
    if (s && VEHICLETIME > 0.0f) {
        plr_vehicle_time += plr_vehicle_speedmul * tick;
        if (plr_vehicle_time >= VEHICLETIME) {
            plr_vehicle_time = VEHICLETIME;
            VEHICLECONTROL = 0;
        }
        int16_t yaw = 0, pitch = 0;
        PointAlongSpline(s, plr_vehicle_time / VEHICLETIME, &b->pos, &yaw, &pitch);
        b->yrot = (uint16_t)yaw;
        b->xrot = (uint16_t)pitch;
        b->zrot = 0;
    }
    b->mom = {0.0f, 0.0f, 0.0f};
    // The hop.
    if (!c->jump) {
        if (held & BTN_FIRE) {
            c->jump = 1;
            c->jumpframe = 0;
            c->jumpframes = MineCartMoveInfo.jumpticks;
            c->jumphold = 0;
            GameSfx(47, &b->pos);
        }
    } else if (c->jumpframe < c->jumpframes) {
        c->jumpframe++;
    } else if (!(held & BTN_FIRE)) {
        c->jump = 0;
    }
    // What the cart's front and its rider pick up.
    if (b->drawn) {
        obj_s probe = *b;
        probe.objbot = 0.0f;
        probe.objtop = 0.75f;
        probe.pos.x += KaSin(b->yrot) * 0.25f;
        probe.pos.z += KaCos(b->yrot) * 0.25f;
        ride_pickups(b, &probe);
        probe = *b;
        probe.objbot = 0.0f;
        probe.objtop = 1.25f;
        if (c->jump && c->jumpframes > 0) {
            const float t = (float)c->jumpframe / (float)c->jumpframes;
            probe.objtop = 1.25f + 0.75f * (1.0f - fabsf(1.0f - 2.0f * t));
        }
        probe.pos.x -= KaSin(b->yrot) * 0.25f;
        probe.pos.z -= KaCos(b->yrot) * 0.25f;
        ride_pickups(b, &probe);
    }
    b->attack = (uint16_t)(ATTACK_RIDE | (mask_of(b) >= MASK_STRONG ? ATTACK_MASKED : 0));
    const float r = by_rate(0.1f, 0.0833333f);
    gamesfx_pitch = om_ee_s32((float)om_ee_s32(b->dist * 235.0f) / r + 470.0f);
    GameSfxLoop(206, &b->pos);
    // The wheels' clatter on the frames of the ride animation.
    CharacterModel *m = b->model;
    if (b->anim.action == R_RIDE && m && m->obj && m->anmdata[R_RIDE] && m->animlist[R_RIDE]) {
        const float t0 = b->anim.time;
        const float t1 = t0 + m->animlist[R_RIDE]->speed * frames_per_tick_at() * b->xzdist * 10.0f;
        if ((t0 < 14.0f && t1 >= 14.0f) || (t0 < 2.0f && t1 >= 2.0f)) {
            static const int32_t CLATTER[4] = {202, 203, 204, 205};
            GameSfx(fresh_pick(CLATTER, 4, &cart_sfx), &b->pos);
        }
    }
}

// ---- the gyro and the level-29 carpet racer ----

void MoveCarpet(creature_s *pc)
{
    carpet_model = nullptr;
    kagspline_s *s = SplTab[SPL_CARPET].spl;
    if (!s || carpet_character < 0 || carpet_character >= CHARACTER_IDS || CRemap[carpet_character] < 0)
        return;
    carpet_model = &CModel[CRemap[carpet_character]];
    const uint32_t start = start_frame();
    int16_t yaw = 0, pitch = 0;
    if (GameTimer.frame == 0) {
        PointAlongSpline(s, 0.0f, &carpet_pos, &yaw, &pitch);
        carpet_yrot = (uint16_t)yaw;
        carpet_xrot = (uint16_t)pitch;
        carpet_oldpos = carpet_pos;
        ResetAnimPacket(&carpet_anim, carpet_action);
        memset(&carpet_RPos, 0, sizeof carpet_RPos);
        carpet_RPos.iRAIL = -1;
        carpet_RPos.iALONG = -1;
        memset(&carpet_lights, 0, sizeof carpet_lights);
        carpet_time = 0.0f;
        carpet_place = 1;
        carpet_panelpos = 0;
        carpet_overlap = 0;
    }
    CARPETLOOPTIME = 0.944186f * CARPETTIME;
    if (GameTimer.frame >= start) {
        carpet_time += tick_s();
        if (carpet_time > CARPETTIME)
            carpet_time -= CARPETTIME - CARPETLOOPTIME;
    }
    PointAlongSpline(s, carpet_time / CARPETTIME, &carpet_splpos, &yaw, &pitch);
    const bool running = GameTimer.seconds - 3.0f < CARPETLOOPTIME;
    if (running) {
        carpet_yrot = (uint16_t)yaw;
        carpet_xrot = (uint16_t)pitch;
    } else {
        carpet_yrot = (uint16_t)SeekRot(carpet_yrot, (uint16_t)yaw, 4);
        carpet_xrot = (uint16_t)SeekRot(carpet_xrot, (uint16_t)pitch, 4);
    }
    carpet_oldpos = carpet_pos;
    const float k = by_rate(0.1f, 0.0833333f);
    carpet_pos.x += (carpet_splpos.x - carpet_pos.x) * k;
    carpet_pos.y += (carpet_splpos.y - carpet_pos.y) * k;
    carpet_pos.z += (carpet_splpos.z - carpet_pos.z) * k;
    carpet_mom = {carpet_pos.x - carpet_oldpos.x, carpet_pos.y - carpet_oldpos.y, carpet_pos.z - carpet_oldpos.z};
    GetALONG(&carpet_pos, &carpet_RPos, carpet_RPos.iRAIL, carpet_RPos.iALONG);
    carpet_anim.newaction = (int16_t)carpet_action;
    UpdateAnimPacket(carpet_model, &carpet_anim, frames_per_tick_at(), 1.0f);
    GetLights(&carpet_pos, &carpet_lights, 1);

    obj_s *b = &pc->obj;
    if (GameTimer.frame >= start && i_ring < RINGCOUNT && running)
        carpet_place = FurtherALONG(carpet_RPos.iRAIL, carpet_RPos.iALONG, carpet_RPos.fALONG, b->RPos.iRAIL,
                                    b->RPos.iALONG, b->RPos.fALONG)
                           ? 1
                           : 2;
    if (i_ring > 0 && carpet_panelpos < by_rate(25, 30))
        carpet_panelpos++;

    // Contact pushes the player away from the carpet.
    const float dx = b->pos.x - carpet_pos.x, dz = b->pos.z - carpet_pos.z;
    const float bot = b->pos.y + b->scale * b->objbot, top = b->pos.y + b->scale * b->objtop;
    if (dx * dx + dz * dz < 0.25f && carpet_pos.y < top && carpet_pos.y + 0.5f > bot) {
        const int a = KaAtan2D(dx, dz);
        const float push = by_rate(0.04f, 0.0333333f);
        b->mom.x = KaSin(a) * push + carpet_mom.x;
        b->mom.z = KaCos(a) * push + carpet_mom.z;
        if (!carpet_overlap) {
            kavec_s at = {(b->pos.x + carpet_pos.x) * 0.5f, ((bot + top) * 0.5f + carpet_pos.y + 0.25f) * 0.5f,
                          (b->pos.z + carpet_pos.z) * 0.5f};
            AddGameDebris(130, &at);
            NewRumble(&pc->rumble, 191);
            NewBuzz(&pc->rumble, by_rate(16, 20));
            GameSfx(90, &at);
        }
        carpet_overlap = 1;
    } else {
        carpet_overlap = 0;
    }
    kavec_s centre = b->pos;
    if (cratecube_s *hit = HitCrateBalloons(&centre, 5.0f * b->radius)) {
        NewBuzz(&pc->rumble, by_rate(5, 6));
        AddScreenGrobo(hit->pos.x, hit->pos.y + CRATEBALLOONOFFSET, hit->pos.z, 1);
        hit->flags = (uint16_t)(hit->flags & ~0x400u);
    }
    // The carpet's trail.
    kamtx_s m;
    KaMtxSetIdentity(&m);
    KaMtxRotateX(&m, -(int)carpet_xrot);
    KaMtxRotateY(&m, carpet_yrot);
    static const float TRAIL[2][3] = {{-0.5f, 0.0f, -0.75f}, {0.5f, 0.0f, -0.75f}};
    for (const auto &t : TRAIL) {
        if (qrand() > 0x7FFF)
            continue;
        kavec_s p = {carpet_pos.x + t[0] * m.m[0] + t[1] * m.m[4] + t[2] * m.m[8],
                     carpet_pos.y + t[0] * m.m[1] + t[1] * m.m[5] + t[2] * m.m[9],
                     carpet_pos.z + t[0] * m.m[2] + t[1] * m.m[6] + t[2] * m.m[10]};
        AddGameDebris(156, &p);
    }
}

void DrawCarpet(void)
{
    if (!carpet_model)
        return;
    SetNearestLights(&carpet_lights);
    const float scale = CData[carpet_character].scale * 0.5f;
    const kavec_s sizes = {scale, scale, scale};
    kamtx_s m;
    KaMtxSetIdentity(&m);
    KaMtxScale(&m, &sizes);
    KaMtxRotateX(&m, carpet_xrot);
    KaMtxRotateY(&m, carpet_yrot - 0x8000);
    m.m[12] = carpet_pos.x;
    m.m[13] = carpet_pos.y;
    m.m[14] = carpet_pos.z;
    DrawCharacterModel(carpet_model, &carpet_anim, &m, nullptr, 1, nullptr, nullptr, nullptr, nullptr);
    SetLevelLights();
}

void MoveGYRO(creature_s *c, kapad_s *pad)
{
    obj_s *b = &c->obj;
    const MoveInfo *mi = &GyroMoveInfo;
    const uint32_t held = held_of(pad);
    int v = om_ee_s32(b->dist * by_rate(5120.0f, 6144.0f));
    if (v > 512)
        v = 1024;
    gyropos = b->pos;
    gamesfx_pitch = 512 + v;
    GameSfxLoop(144, &b->pos);
    gamesfx_pitch = 2048 + 4 * v;
    GameSfxLoop(157, &gyropos);
    if (Level == LEVEL_CARPET) {
        const uint32_t f = GameTimer.frame, s = (uint32_t)rate(), start = start_frame();
        if (f == 0 || f == s || f == 2 * s)
            GameSfx(79, nullptr);
        else if (f == start)
            GameSfx(76, nullptr);
        MoveCarpet(c);
        if (f < start)
            return;
    }
    if (creature_s *clock = FindClock()) {
        kavec_s at = clock->obj.pos;
        at.y += CRATEBALLOONOFFSET;
        const float dx = b->pos.x - at.x, dy = b->pos.y - at.y, dz = b->pos.z - at.z;
        const float reach = 5.0f * b->radius + CRATEBALLOONRADIUS;
        if (dx * dx + dy * dy + dz * dz < reach * reach) {
            StartTimeTrial(&at, 1);
            NewBuzz(&c->rumble, by_rate(5, 6));
        }
    }
    // The spin.
    const bool spin_held = (held & BTN_FIRE) != 0;
    const bool long_spin = ExtraMoves || (Game.powerbits & 0x04);
    if (c->spinagain > 0)
        c->spinagain--;
    if (!c->spin) {
        if (spin_held && (c->slam == 0 || c->slam >= 3) && !c->crouch && !c->slidetime) {
            c->spintime = 0;
            c->spin = 1;
            c->spinend = (int16_t)(mi->spinticks + mi->spinslow);
            c->spinagain = mi->chainwaitticks;
            GameSfx(19, &b->pos);
            NewRumble(&c->rumble, 127);
        }
    } else {
        if (c->spintime < c->spinend)
            c->spintime++;
        if (spin_held && !(c->spin & 1) && c->spin <= 6 && c->spinagain > 0 && long_spin) {
            c->spin++;
            c->spinend = (int16_t)(c->spinend + mi->chainspinticks);
            c->spinagain = mi->chainwaitticks;
            GameSfx(19, &b->pos);
            NewRumble(&c->rumble, 127);
        }
        if (!spin_held) {
            if (c->spintime >= c->spinend)
                c->spin = 0;
            else if ((c->spin & 1) && long_spin)
                c->spin++;
        }
    }
    int kind = (c->spin && c->spintime < c->spinend - mi->spinslow) ? 0x42 : 0x40;
    if (mask_of(b) >= MASK_STRONG)
        kind |= ATTACK_MASKED;
    b->attack = (uint16_t)kind;
}

// ---- the animation routines ----

void AnimateSCOOTER(creature_s *c)
{
    obj_s *b = &c->obj;
    if (dying(b))
        b->anim.newaction = b->dieanim;
    else if (!jump_anim(c, SCOOTERJUMPPAUSEFRAME, SCOOTERJUMPPAUSEFRAME))
        b->anim.newaction = (int16_t)(c->sprint ? R_SPRINT : R_RIDE);
    UpdateCharacterIdle(c, b->vehicle);
}

void AnimateFIREENGINE(creature_s *c)
{
    obj_s *b = &c->obj;
    if (dying(b))
        b->anim.newaction = b->dieanim;
    else if (Level == LEVEL_FIREBOSS && FireBossHoldPlayer)
        b->anim.newaction = R_IDLE;
    else if (!jump_anim(c, FIREENGINESTANDINGJUMPPAUSEFRAME, FIREENGINERUNNINGJUMPPAUSEFRAME))
        b->anim.newaction = R_RIDE;
    UpdateCharacterIdle(c, b->vehicle);
}

void AnimateMECH(creature_s *c)
{
    obj_s *b = &c->obj;
    const MoveInfo *mi = &MechMoveInfo;
    if (dying(b)) {
        b->anim.newaction = b->dieanim;
    } else if (c->shottime) {
        b->anim.newaction = c->aimaction;
    } else if (c->aiming) {
        b->anim.newaction = (int16_t)(c->aimaction == AIM_UP      ? 108
                                      : c->aimaction == AIM_LEFT  ? 110
                                      : c->aimaction == AIM_RIGHT ? 111
                                                                  : R_AIMIDLE);
    } else if (jump_anim(c, MECHSTANDINGJUMPPAUSEFRAME, MECHRUNNINGJUMPPAUSEFRAME)) {
    } else if (b->stick > 0.0f || (c->inputkind == 1 && b->xzdist >= mi->movespeed)) {
        b->anim.newaction = (int16_t)(b->stick == mi->walkspeed ? R_WALK : R_RIDE);
    } else {
        b->anim.newaction = R_IDLE;
    }
    UpdateCharacterIdle(c, b->vehicle);
}

void AnimateGYRO(creature_s *c, kapad_s *pad)
{
    obj_s *b = &c->obj;
    const MoveInfo *mi = &GyroMoveInfo;
    const uint32_t held = held_of(pad) & (BTN_CROUCH | BTN_JUMP);
    int a;
    if (c->spin && c->spintime < c->spinend - mi->spinslow)
        a = R_SPIN;
    else if (c->shotwait)
        a = R_RIGHT;
    else if (held == BTN_CROUCH || held == BTN_JUMP)
        a = R_BACK;
    else if (b->stick > 0.0f) {
        const int d = RotDiff(0, b->wantyrot);
        if (d >= -0x1FFF && d <= 0x1FFF)
            a = R_AHEAD;
        else if (d <= -0x8000 + 0x1FFF || d >= 0x8000 - 0x1FFF)
            a = R_BACK;
        else if (b->wantyrot < 0x8000)
            a = b->railfacing == 0 ? R_RIGHT : R_LEFT;
        else
            a = b->railfacing == 0 ? R_LEFT : R_RIGHT;
    } else
        a = R_IDLE;
    b->anim.newaction = (int16_t)a;
    UpdateCharacterIdle(c, b->vehicle);
}

void AnimateSNOWBOARD(creature_s *c)
{
    obj_s *b = &c->obj;
    if (dying(b)) {
        b->anim.newaction = b->dieanim;
    } else if (jump_anim(c, SNOWBOARDJUMPPAUSEFRAME, SNOWBOARDJUMPPAUSEFRAME)) {
    } else if (c->sprint) {
        b->anim.newaction = R_SPRINT;
    } else {
        const int d = best_cRPos ? RotDiff(best_cRPos->railangle, b->yrot) : 0;
        b->anim.newaction = (int16_t)(d > 4096 ? R_RIGHT : d < -4096 ? R_LEFT : R_RIDE);
    }
    UpdateCharacterIdle(c, b->vehicle);
}

void AnimateOFFROADER(creature_s *c)
{
    obj_s *b = &c->obj;
    if (dying(b)) {
        b->anim.newaction = b->dieanim;
    } else {
        const int d = best_cRPos ? RotDiff(best_cRPos->railangle, b->yrot) : 0;
        const kapad_s *pad = Pad[0];  // the player's controller, null none
        const bool idle_go = !pad || !(pad->buttons & (BTN_CROUCH | BTN_JUMP)) || DrevanlyCountDownValue > 0;
        if (Level == LEVEL_ARENA && idle_go && b->xzdist < by_rate(0.02f, 1.0f / 60.0f))
            b->anim.newaction = R_IDLE;
        else
            b->anim.newaction = (int16_t)(d > 2048 ? R_RIGHT : d < -2048 ? R_LEFT : R_RIDE);
    }
    UpdateCharacterIdle(c, b->vehicle);
}

void AnimateSUBMARINE(creature_s *c)
{
    obj_s *b = &c->obj;
    b->anim.newaction = R_IDLE;
    // The bubbles rise from the hull's first two locators.
    for (int k = 0; k < 2; k++) {
        const kamtx_s &l = c->mtxLOCATOR[k];
        kavec_s at = {l.m[12], l.m[13], l.m[14]};
        if (b->drawn)
            AddGameDebrisRot(86, &at, 1, 0, 0);
    }
    UpdateCharacterIdle(c, b->vehicle);
}

void AnimateMINECART(creature_s *c)
{
    obj_s *b = &c->obj;
    if (dying(b))
        b->anim.newaction = b->dieanim;
    else
        b->anim.newaction = (int16_t)(c->jump && c->jumpframe < c->jumpframes ? R_JUMP : R_RIDE);
    UpdateCharacterIdle(c, b->vehicle);
}

void AnimateGLIDER(creature_s *c)
{
    obj_s *b = &c->obj;
    if (FlyingLevelVictoryDance) {
        if (b->anim.newaction != 117)
            b->anim.oldaction = b->anim.action;
        b->anim.newaction = 117;
    } else if (b->stick > 0.0f && b->wantyrot >= 0x9556 && b->wantyrot <= 0xEAAA) {
        b->anim.newaction = R_LEFT;
    } else if (b->stick > 0.0f && b->wantyrot >= 0x1556 && b->wantyrot <= 0x6AAA) {
        b->anim.newaction = R_RIGHT;
    } else {
        b->anim.newaction = R_IDLE;
    }
    UpdateCharacterIdle(c, b->vehicle);
}

void AnimateDROPSHIP(creature_s *c)
{
    c->obj.anim.newaction = (int16_t)(FlyingLevelVictoryDance ? 117 : R_IDLE);
    UpdateCharacterIdle(c, c->obj.vehicle);
}

void AnimateMOSQUITO(creature_s *c)
{
    c->obj.anim.newaction = (int16_t)(FlyingLevelVictoryDance ? 117 : R_IDLE);
    UpdateCharacterIdle(c, c->obj.vehicle);
}

void AnimateKWYLLSPHERE(creature_s *c)
{
    obj_s *b = &c->obj;
    if (dying(b))
        b->anim.newaction = b->dieanim;
    else if (b->stick <= 0.0f && b->xzdist < by_rate(0.005f, 0.0041667f))
        b->anim.newaction = 34;
    else
        b->anim.newaction = (int16_t)(b->xzdist < TarkoMoveInfo.walkspeed ? R_WALK : R_RIDE);
    UpdateCharacterIdle(c, b->vehicle);
}

void AnimateJEEP(creature_s *c)
{
    obj_s *b = &c->obj;
    b->anim.newaction = dying(b) ? b->dieanim : (int16_t)R_RIDE;
    UpdateCharacterIdle(c, b->vehicle);
}

// ---------------------------------------------------------------------------
// The rolling sphere: a marble on a tilted board. The stick tilts gravity
// toward where it points from the camera; the sphere rolls without slipping,
// slides along walls, rides platforms, bounces off other spheres and reacts
// to special ground. Its ground trail follows at the end.

NEWBUGGY PlayerKwyll;
int32_t KwyllFrame = -1;
int32_t ResetKwyllCamera;
float KWYLLBOOSTSPEED = 13.0f;
int32_t KWYLLBOOSTVOL = 16383;
float BALLBUZZLIMCOS = 0.6f;
float BALLHITVOLDIV = 1.0f;
float BALLHITVOLBASE = 1.0f;
float BALLBUZZMIN = 0.4f;
float BALLBUZZSLOPE = 6.0f;
float BALLRUMBLESLOPE = 128.0f;
float MINXOLVOL = 2.0f;
int32_t XOLPITCH = 640;
float BIGIMPACT;
int32_t trailair;
int32_t IntoTrail;
float CurrentIntensity;
float TRAILFUDGE = 0.075f;

namespace {

enum {
    KWYLL_CHARACTER = 83,
    KWYLL_PLAYER = 1,
    KWYLL_SILENT = 2,
    SURFACE_KILL = 3,
    SURFACE_BOOST = 11,
    SFX_BALL_HIT = 17,
    SFX_BALL_SPHERES = 64,
    SFX_BALL_ROLL = 65,
    SFX_ROCK_FREE = 199,
    SFX_BOOST = 203,
    SFX_BALL_XOL = 211,
    DEATH_SPHERE = 11,
    CRATE_TNT = 9,
    CRATE_NITRO = 16,
    BODY_RIDING_ATTACK = 0x430,
    PAD_LIFT = 0x10,
    PAD_UP = 0x1000,
    PAD_RIGHT = 0x2000,
    PAD_DOWN = 0x4000,
    PAD_LEFT = 0x8000,
    DEB_HEALTH_LOSS = 61,
    STICK_DEAD_ZONE = 40,
    TRAIL_MASK = VEH_TRAIL_POINTS - 1,
    TRAIL_FADE_ENTRIES = 8,
    TRAIL_RAMP_ENTRIES = 8,
    TRAIL_FOLD_QUOTA = 4,
    TRAIL_TURN_LIMIT = 5461, // 30 degrees
};
const float NO_GROUND = 2000000.0f;
const float KWYLL_RADIUS = 0.65f;
const float ARENA_RADIUS = 15.3f;
const float ARENA_CEILING = 7.0f;
const float TRAIL_HALF_WIDTH = 0.25f;
const float TRAIL_FULL = 31.9999f;
const float TRAIL_RAMP_STEP = 12.8f;
const kavec_s KWYLL_UP = {0.0f, 1.0f, 0.0f};

kavec_s v_add(const kavec_s &a, const kavec_s &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
kavec_s v_sub(const kavec_s &a, const kavec_s &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
kavec_s v_mul(const kavec_s &a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float v_dot(const kavec_s &a, const kavec_s &b) { return KaVecDot(&a, &b); }
float v_mag(const kavec_s &a) { return KaVecMag(&a); }
kavec_s v_norm(const kavec_s &a)
{
    kavec_s r;
    KaVecNorm(&r, &a);
    return r;
}
kavec_s v_cross(const kavec_s &a, const kavec_s &b)
{
    kavec_s r;
    KaVecCross(&r, &a, &b);
    return r;
}
float atan2_deg(float y, float x) { return om_host_atan2f(y, x) * (180.0f / 3.14159265f); }
const kaquat_s QUAT_IDENTITY = {0.0f, 0.0f, 0.0f, 1.0f};

int kwyll_probe(NEWBUGGY *s, const kavec_s *p, kavec_s *move, float pullback = 0.01f)
{
    return NewRayCastSetHandel(p, move, s->radius, pullback, 0.0f, reinterpret_cast<const TerScanEntry *>(s->handel));
}
int kwyll_static(NEWBUGGY *s, const kavec_s *p, float pullback = 0.01f)
{
    kavec_s none = NullKaVec;
    return kwyll_probe(s, p, &none, pullback);
}

// Up first (a platform's top), then out along the surface, then back toward
// where the sphere last was free.
void kwyll_unembed(NEWBUGGY *s, bool up_first)
{
    if (up_first && TryUnembeddPointDirSimple(&s->pos, &KWYLL_UP, s->radius, s->handel, 0.03f, 5))
        return;
    kavec_s n = ShadNorm;
    if (!TryUnembeddPointDir(&s->pos, &n, &KWYLL_UP, s->radius, s->handel))
        TryUnembeddPointSafe(&s->pos, &s->oldpos, s->handel, s->radius);
}

float kwyll_size(void) { return CData[KWYLL_CHARACTER].radius; }

void kwyll_kill(NEWBUGGY *s)
{
    creature_s *rider = s->owner;
    s->dead = 1;
    rider->obj.safetime = 0;
    s->vel = kavec_s{0.0f, 0.0f, 0.0f};
    if (!rider->obj.dead)
        KillGameObject(&rider->obj, DEATH_SPHERE);
}

void kwyll_init(NEWBUGGY *s, const kavec_s &start, float radius, int kind)
{
    memset(reinterpret_cast<uint8_t *>(s) + offsetof(NEWBUGGY, whacko), 0, sizeof *s - offsetof(NEWBUGGY, whacko));
    s->kind = kind;
    s->pos = s->oldpos = start;
    s->radius = radius;
    s->spare = 90.0f;
    s->orient = s->lastspin = s->draworient = QUAT_IDENTITY;
    for (kaquat_s &q : s->spinhist)
        q = QUAT_IDENTITY;
    s->lastnormal = KWYLL_UP;
    s->platform = -1;
    if (creature_s *rider = s->owner) {
        InitTrail();
        rider->obj.size = rider->obj.scale = 1.0f;
        rider->obj.baseradius = rider->obj.radius = kwyll_size();
        rider->obj.character = KWYLL_CHARACTER;
    }
}

uint32_t trail_fade(uint32_t full, float k) { return (uint32_t)((float)full * k); }
bool trail_empty(const kwylltrail_s &e) { return e.left.x == VEH_TRAIL_EMPTY; }
int trail_ang(const kavec_s &l, const kavec_s &r) { return KaAtan2D(r.x - l.x, r.z - l.z); }

} // namespace

void ControlKwyll(NEWBUGGY *s, kapad_s *pad)
{
    float x = pad ? (float)pad->report[6] - 127.0f : 0.0f;
    float y = pad ? (float)pad->report[7] - 127.0f : 0.0f;
    const uint32_t held = held_of(pad);
    if (held & PAD_DOWN)
        y = 127.0f;
    else if (held & PAD_UP)
        y = -127.0f;
    if (held & PAD_RIGHT)
        x = 127.0f;
    else if (held & PAD_LEFT)
        x = -127.0f;
    if (!ProcessTimer(&s->stuntimer)) {
        const float k = s->stuntimer < 1.0f ? 1.0f - s->stuntimer : 0.0f;
        x *= k;
        y *= k;
    }
    kavec_s in = {x, 0.0f, -y};
    if ((Level == LEVEL_EARTHBOSS && !(s->groundbits & 3)) || GameTimer.frame < (uint32_t)by_rate(50, 60))
        in = kavec_s{0.0f, 0.0f, 0.0f};
    const float m = v_mag(in);
    if (m < (float)STICK_DEAD_ZONE) {
        s->throttle = 0.0f;
        return;
    }
    const uint16_t a = (uint16_t)(GameCam.yrot + KaAtan2D(in.x, in.z));
    s->heading = (float)a / VEH_DEG_TO_ANG;
    s->throttle = fminf((m - (float)STICK_DEAD_ZONE) * 1.02f / 88.0f, 1.0f);
}

void ProcessMovementKwyll__retail(NEWBUGGY *s, float dt)
{
    float speed = v_mag(s->vel);
    if (speed > 0.0f) {
        const float before = speed;
        ApplyFriction(&speed, before < 4.0f ? 0.05f : (before - 4.0f) * 0.1f, dt);
        s->vel = v_mul(s->vel, speed / before);
    }
    s->accel = kavec_s{0.0f, -10.0f, 0.0f};
    const int heading = deg_to_ang(s->heading);
    float forward = VehTurnY(s->vel, -heading).z;
    if (forward < 0.0f)
        forward = 0.0f;
    // The faster the sphere already rolls forward, the less the stick tilts
    // the board: half at 3 units a second, a quarter at 6.
    float tilt = -s->throttle * (Level == LEVEL_EARTHBOSS ? 89.0f : 53.0f);
    SeekHalfLife(&tilt, 0.0f, 3.0f, forward);
    s->accel = VehTurnY(VehTurnX(s->accel, deg_to_ang(tilt)), heading);
    s->newpos = v_add(v_add(s->pos, v_mul(s->vel, dt)), v_mul(s->accel, dt * dt * 0.5f));
    s->vel = v_add(s->vel, v_mul(s->accel, dt));
}

void AdjustKwyllRotations(NEWBUGGY *s, kavec_s *move, kavec_s *normal, float radius)
{
    const kavec_s N = *normal;
    const float a = KaFabs(N.x) < 0.01f && KaFabs(N.z) < 0.01f ? 0.0f : -atan2_deg(N.x, N.z);
    const float e = atan2_deg(sqrtf(N.x * N.x + N.z * N.z), N.y);
    kavec_s v = v_sub(*move, v_mul(N, v_dot(*move, N)));
    v = VehTurnX(VehTurnY(v, deg_to_ang(a)), deg_to_ang(-e));
    const float h = v_mag(v);
    const float l = atan2_deg(v.x, v.z);
    kamtx_s R, Ri, X, T, S;
    KaMtxSetIdentity(&R);
    KaMtxRotateY(&R, deg_to_ang(a));
    KaMtxRotateX(&R, deg_to_ang(-e));
    KaMtxRotateY(&R, deg_to_ang(-l));
    KaMtxTranspose(&Ri, &R);
    KaMtxSetIdentity(&X);
    KaMtxRotateX(&X, deg_to_ang(h * 180.0f / (radius * 3.14159265f)));
    KaMtxMul(&T, &R, &X);
    KaMtxMul(&S, &T, &Ri);
    kaquat_s q, r;
    KaMtxToQuat(&S, &q);
    KaQuatMul(&r, &q, &s->spin);
    s->spin = r;
}

void TerrainKwyll(NEWBUGGY *s)
{
    kavec_s M = v_sub(s->newpos, s->pos), P = s->lastnormal;
    for (int pass = 0; pass < 6; pass++) {
        kavec_s m = M;
        int flags = kwyll_probe(s, &s->pos, &m);
        if (flags & VEH_PROBE_EMBEDDED) {
            kwyll_unembed(s, TerrainPlatId() != -1 && ShadNorm.y >= 0.5f);
            m = M;
            flags = kwyll_probe(s, &s->pos, &m);
        }
        s->oldpos = s->pos;
        M = v_sub(M, m);
        s->pos = v_add(s->pos, m);
        const kavec_s N = ShadNorm;
        AdjustKwyllRotations(s, &m, &P, s->radius);
        s->hitflags = flags;
        if (flags == 0)
            break;
        s->groundbits |= 1;
        if (N.y * s->vel.y < -7.0f && s->vel.y < 0.0f)
            s->hardland = 1;
        const float d = v_dot(N, s->vel);
        s->vel = v_sub(s->vel, v_mul(N, d));
        if (s->kind != KWYLL_SILENT && d < -1.0f && KaFabs(d) > v_mag(s->vel) * BALLBUZZLIMCOS) {
            const float g = s->radius / KWYLL_RADIUS;
            const float v = (1.0f - d * g * g * g) / BALLHITVOLDIV + BALLHITVOLBASE;
            MyGameSfx(SFX_BALL_HIT, &s->pos, GetVolumeI(v));
            if (s->kind == KWYLL_PLAYER && s->owner && v > BALLBUZZMIN) {
                const float o = (v - BALLBUZZMIN) / (1.0f - BALLBUZZMIN);
                NewBuzz(&s->owner->rumble, (int)((1.0f - (1.0f - o) * (1.0f - o)) * BALLBUZZSLOPE) + 2);
            }
        }
        const float e = v_dot(N, M);
        M = v_sub(M, v_mul(N, e));
        // Wedged: nudge the sphere off the surface, or in a V crease let it
        // move only along the crease line.
        if (pass >= 1 && e > -0.99f && v_dot(m, m) < 1e-11f) {
            if (v_dot(N, P) >= 0.0f) {
                kavec_s t = v_add(s->pos, v_mul(N, 0.001f));
                if (!(kwyll_static(s, &t, 0.0f) & VEH_PROBE_EMBEDDED)) {
                    s->pos = t;
                } else {
                    t = v_add(v_add(s->pos, v_mul(N, 0.0007f)), v_mul(ShadNorm, 0.0007f));
                    if (!(kwyll_static(s, &t, 0.0f) & VEH_PROBE_EMBEDDED))
                        s->pos = t;
                }
            } else {
                const kavec_s h = v_norm(v_cross(N, P));
                M = v_mul(h, v_dot(M, h));
                s->vel = v_mul(h, v_dot(s->vel, h));
                kavec_s t = v_add(v_add(s->pos, v_mul(N, 0.0007f)), v_mul(P, 0.0007f));
                if (!(kwyll_static(s, &t, 0.0f) & VEH_PROBE_EMBEDDED))
                    s->pos = t;
            }
        }
        P = N;
        s->lastnormal = N;
    }
}

void ProcessPlatformsKwyll(NEWBUGGY *s)
{
    int id = s->platform;
    bool found = false;
    if (id == -1) {
        if (!(kwyll_static(s, &s->pos) & VEH_PROBE_EMBEDDED))
            return;
        id = TerrainPlatId();
        s->platform = id;
        s->groundnormal = ShadNorm;
        if (id == -1)
            return;
        found = true;
    }
    kamtx_s *last = nullptr, *cur = nullptr;
    TerrainPlatGetMtx(id, &last, &cur);
    if (!last || !cur)
        return;
    kavec_s local, moved;
    KaVecInvMtxTransform(&local, &s->pos, last);
    KaVecMtxTransform(&moved, &local, cur);
    kavec_s q = v_sub(moved, s->pos);
    kavec_s back = v_mul(q, -1.0f);
    AdjustKwyllRotations(s, &back, &s->groundnormal, s->radius);
    kavec_s D;
    float h;
    if (v_dot(q, s->groundnormal) > 0.8f * v_mag(q)) {
        D = v_norm(q);
        h = v_mag(q);
    } else {
        D = s->groundnormal;
        h = v_dot(q, s->groundnormal);
    }
    if (KaFabs(D.y) < 0.1f) {
        D.y = 0.0f;
        D = v_norm(D);
    }
    const kavec_s c = v_mul(D, h);
    s->newpos = v_add(s->newpos, c);
    s->pos = v_add(s->pos, c);
    const float dt = tick_s();
    const float k = v_dot(c, c) - v_dot(c, s->vel) * dt * 0.8f;
    if (k > 0.0f)
        s->vel = v_add(s->vel, v_mul(c, k / (v_mag(c) * dt)));
    if (found) {
        kavec_s start = v_add(s->pos, D), ray = v_mul(D, -2.0f);
        if (NewRayCastPlatForm(&start, &ray, s->radius, 0.01f, s->platform))
            s->pos = v_add(start, ray);
    }
    if (kwyll_static(s, &s->pos) & VEH_PROBE_EMBEDDED)
        kwyll_unembed(s, true);
}

void CheckKwyllGround(NEWBUGGY *s)
{
    kavec_s start = v_add(s->pos, v_mul(KWYLL_UP, 0.01f)), ray = {0.0f, -0.02f, 0.0f};
    kwyll_probe(s, &start, &ray);
    s->platform = TerrainPlatId();
    s->groundnormal = ShadNorm;
    s->groundy = NewShadowMask(&s->pos, s->radius, -1);
    if (s->groundy == NO_GROUND || !(s->groundbits & 1) || s->pos.y - s->groundy >= 0.75f) {
        s->groundtype = 0;
    } else {
        s->groundtype = ShadowInfo();
        if (s->groundtype == SURFACE_KILL && s->owner) {
            kwyll_kill(s);
        } else if (s->groundtype == SURFACE_BOOST) {
            s->boosttimer = 1.5f;
            const float speed = sqrtf(s->vel.x * s->vel.x + s->vel.z * s->vel.z);
            if (speed != 0.0f) {
                MyGameSfx(SFX_BOOST, &s->pos, KWYLLBOOSTVOL);
                // Raised to the boost speed, never slowed down to it.
                const float k = KWYLLBOOSTSPEED / speed;
                if (k > 1.0f) {
                    s->vel.x *= k;
                    s->vel.z *= k;
                }
            }
        }
    }
    if (s->groundbits & 3) {
        const float v = v_mag(v_sub(s->pos, s->tickpos)) * s->radius * 10.0f;
        MyGameSfxLoop(SFX_BALL_ROLL, &s->pos, GetVolumeI(v));
        if (s->owner)
            NewRumble(&s->owner->rumble, (int)((1.0f - (1.0f - v) * (1.0f - v)) * BALLRUMBLESLOPE));
    }
}

void ProcessKwyll(NEWBUGGY *s)
{
    s->groundbits <<= 1;
    s->spin = QUAT_IDENTITY;
    s->tickpos = s->pos;
    ProcessTimer(&s->boosttimer);
    ProcessMovementKwyll(s, tick_s());
    NewScanInit();
    s->handel = reinterpret_cast<int16_t *>(NewScanHandel(&s->pos, &s->vel, 1, nullptr, s->radius + 0.25f));
    if (Level != LEVEL_EARTHBOSS)
        ProcessPlatformsKwyll(s);
    TerrainKwyll(s);
    if (s->kind == KWYLL_PLAYER) {
        CheckKwyllGround(s);
    } else if (Level == LEVEL_FIREBOSS && (s->groundbits & 3)) {
        MyGameSfxLoop(SFX_BALL_ROLL, &s->pos, GetVolumeI(v_mag(v_sub(s->pos, s->tickpos)) * s->radius * 10.0f));
    }
    kaquat_s q;
    if (s->groundbits & 3) {
        KaQuatMul(&q, &s->spin, &s->orient);
        s->spinhist[2] = s->spinhist[1];
        s->spinhist[1] = s->spinhist[0];
        s->spinhist[0] = s->lastspin;
        s->lastspin = s->spin;
    } else {
        // In the air it keeps turning as it last rolled.
        KaQuatMul(&q, &s->lastspin, &s->orient);
    }
    KaQuatNormalise(&s->orient, &q);
    if (Level == LEVEL_EARTHBOSS) {
        const float limit = ARENA_RADIUS - s->radius;
        const float d = sqrtf(s->pos.x * s->pos.x + s->pos.z * s->pos.z);
        if (d > limit) {
            const kavec_s out = {s->pos.x / d, 0.0f, s->pos.z / d};
            s->pos.x = out.x * limit;
            s->pos.z = out.z * limit;
            const float o = v_dot(s->vel, out);
            if (o > 0.0f)
                s->vel = v_sub(s->vel, v_mul(out, o));
        }
        if (s->pos.y > ARENA_CEILING) {
            s->pos.y = ARENA_CEILING;
            s->vel.y = 0.0f;
        }
    }
    s->draworient = s->orient;
    s->lastvel = s->vel;
}

void MoveKwyll(struct creature_s *creature, struct kapad_s *pad)
{
    NEWBUGGY *s = creature->Buggy;
    if (!s)
        return;
    if (LIFTPLAYER && (held_of(pad) & PAD_LIFT)) {
        s->pos.y += 0.1f;
        s->vel.y = 0.0f;
    }
    KwyllFrame++;
    ControlKwyll(s, pad);
    ProcessKwyll(s);

    obj_s *b = &creature->obj;
    const kavec_s before = b->pos;
    b->pos = s->pos;
    b->pos.y -= kwyll_size();
    b->mom = s->vel;
    const float dx = b->pos.x - before.x, dz = b->pos.z - before.z;
    b->xzdist = sqrtf(dx * dx + dz * dz);
    // The rider faces away from the way it rolls.
    if (b->stick > 0.0f || b->xzdist > by_rate(0.01f, 1.0f / 120.0f)) {
        const int want = KaAtan2D(dx, dz) + 0x8000;
        const int old = b->yrot;
        b->yrot = (uint16_t)SeekRot(b->yrot, want, 4);
        b->dyrot = (int16_t)RotDiff(old, b->yrot);
    }
    PlayerCreatureCollisions(b);
    HitItems(b);
    if (HitCrates(b, 1) && (temp_crate_type == CRATE_NITRO || temp_crate_type == CRATE_TNT))
        KillPlayer(b, DEATH_SPHERE);
    GroboCollisions(b);
    // What the rolling rider does to what it meets: breaks crates and
    // flattens from above. Written as the body's class bits instead, the
    // item bit would make the rider an item that the next pickup pass (his
    // own first of all) collects, taking him out of the level.
    b->attack = BODY_RIDING_ATTACK;
    ProcessKwyllTrail(s);
    if (Level == LEVEL_EARTHBOSS && s->health > s->healthto) {
        const int key = GDebType(DEB_HEALTH_LOSS);
        if (key != -1)
            AddVariableShotDebrisEffect(key, &s->pos.x, 1, 0, 0);
    }
    s->lastpos = s->pos;
}

void ProcessKwyllKwyllCollisions_a(NEWBUGGY *a, NEWBUGGY *b)
{
    const float rr = a->radius + b->radius;
    kavec_s d = v_sub(a->pos, b->pos), was = v_sub(a->tickpos, b->tickpos);
    // Overlapping spheres that already move apart are left to separate.
    if (!(rr * rr > v_dot(d, d)) || !(v_dot(d, d) < v_dot(was, was)))
        return;
    const kavec_s n = v_norm(d);
    const float va = v_dot(a->vel, n), vb = v_dot(b->vel, n);
    const float ma = a->radius * a->radius * a->radius, mb = b->radius * b->radius * b->radius;
    const float da = ((ma - mb) * va + 2.0f * mb * vb) / (ma + mb) - va;
    const float db = (2.0f * ma * va - (ma - mb) * vb) / (ma + mb) - vb;
    a->vel = v_add(a->vel, v_mul(n, da));
    b->vel = v_add(b->vel, v_mul(n, db));
    a->hitby = b->kind;
    b->hitby = a->kind;
    BIGIMPACT = (float)(fabs((double)da) * (double)a->radius + fabs((double)db) * (double)b->radius);
    const int volume = GetVolumeI(fmaxf(MINXOLVOL, BIGIMPACT / 10.0f));
    int id = SFX_BALL_SPHERES;
    if (Level == LEVEL_EARTHBOSS) {
        gamesfx_pitch = XOLPITCH;
        const bool player_boss = (a == &PlayerKwyll && b == &EarthBoss) || (a == &EarthBoss && b == &PlayerKwyll);
        const bool neither = a != &PlayerKwyll && a != &EarthBoss && b != &PlayerKwyll && b != &EarthBoss;
        id = SFX_BALL_XOL;
        if (!player_boss && !neither) {
            const NEWBUGGY *rock = a->isrock ? a : b;
            if (rock->rockindex >= 0 && rock->rockindex < JEEP_ROCKS && JeepRock[rock->rockindex].side == 0)
                id = SFX_ROCK_FREE;
        }
    }
    MyGameSfx(id, &a->pos, volume);
}

void ProcessKwyllKwyllCollisions(void)
{
    if (EarthBoss.health > 0)
        ProcessKwyllKwyllCollisions_a(&PlayerKwyll, &EarthBoss);
}

void InitKwyll(NEWBUGGY *s, kavec_s *position, float radius, int kind) { kwyll_init(s, *position, radius, kind); }

void ResetKwyll(struct creature_s *creature)
{
    if (!creature->Buggy) {
        memset(&PlayerKwyll, 0, sizeof PlayerKwyll);
        PlayerKwyll.owner = creature;
        creature->Buggy = &PlayerKwyll;
    }
    NEWBUGGY *s = creature->Buggy;
    KwyllFrame = -1;
    kavec_s start = creature->obj.pos;
    start.y += 1.0f;
    if (Level == LEVEL_EARTHBOSS)
        start = kavec_s{0.0f, -2.83736f, 0.0f};
    if (DremmInTheHouse) {
        static const struct {
            int level;
            kavec_s at;
        } debug_starts[] = {{0, {27.88f, -16.0f, 23.17f}},
                            {11, {38.66f, -3.0f, -59.15f}},
                            {16, {21.68f, 1.25f, 3.05f}},
                            {32, {105.25f, -14.47f, 36.82f}}};
        for (const auto &row : debug_starts)
            if (row.level == Level)
                start = row.at;
    }
    ResetKwyllCamera = 1;
    RumbleCamTween = 1.0f;
    RumbleCamTweenDest = 1.0f;
    RumbleCamVal = 0.0f;
    kwyll_init(s, start, KWYLL_RADIUS, KWYLL_PLAYER);
    s->health = s->healthto = 100;
}

void DrawKwyll(struct creature_s *creature)
{
    NEWBUGGY *s = creature->Buggy;
    if (!s)
        return;
    kamtx_s m;
    KaQuatToMtx(&s->orient, &m);
    KaMtxSetTranslation(&m, &s->pos);
    const int slot = CRemap[KWYLL_CHARACTER];
    if (slot != -1 && slot >= 0 && slot < CMODEL_SLOTS && CModel[slot].obj)
        KaHGobjRndr(CModel[slot].obj, &m, 1, nullptr);
}

void ObjectToKwyll(struct obj_s *body, struct creature_s *creature)
{
    NEWBUGGY *s = creature->Buggy;
    if (!s)
        return;
    s->pos = body->pos;
    s->pos.y += kwyll_size();
    if (temp_xzmomset) {
        s->vel.x = body->mom.x / tick_s();
        s->vel.z = body->mom.z / tick_s();
    }
    if (body->bounce) {
        body->mom.y = 3.3333335f;
        s->vel.y = 3.3333335f;
    } else {
        s->vel.y = body->mom.y;
    }
}

void KillKwyllsphere(NEWBUGGY *s)
{
    if (s->owner)
        kwyll_kill(s);
}

void CheckKwyllVortex(NEWBUGGY *s)
{
    kavec_s centre = {0.0f, -3.3f, 0.0f};
    if (s->pos.y < -3.0f)
        centre.y = s->pos.y - 0.3f;
    const kavec_s d = v_sub(centre, s->pos);
    const float dist = v_mag(d);
    if (dist < 1.0f && dist > 0.0f)
        s->vel = v_add(s->vel, v_mul(d, by_rate(0.1f, 1.0f / 12.0f) / dist));
}

int UnembedRayCastKwyll(NEWBUGGY *s, int16_t *handel)
{
    kavec_s n = ShadNorm;
    if (TryUnembeddPointDir(&s->pos, &n, &KWYLL_UP, s->radius, handel))
        return 1;
    return TryUnembeddPointSafe(&s->pos, &s->oldpos, handel, s->radius);
}

int UnembedRayCastKwyllSimple(NEWBUGGY *s, int16_t *handel)
{
    return TryUnembeddPointDirSimple(&s->pos, &KWYLL_UP, s->radius, handel, 0.03f, 5);
}

// ---- the rolling sphere's ground trail ----

void InitTrail(void)
{
    for (kwylltrail_s &e : trail)
        e.left.x = VEH_TRAIL_EMPTY;
    trailpt = 0;
    trailair = 0;
}

int FindTrailAng(struct kavec_s *a, struct kavec_s *b) { return trail_ang(*a, *b) - 8192; }

float PointLineSide(struct kavec_s *p, struct kavec_s *a, struct kavec_s *b)
{
    return (b->z - a->z) * (b->x - p->x) - (b->x - a->x) * (b->z - p->z);
}

int PointsSame(struct kavec_s *a, struct kavec_s *b) { return a->x == b->x && a->y == b->y && a->z == b->z; }

namespace {

bool in_quad(kavec_s *p, kavec_s *a, kavec_s *b, kavec_s *c, kavec_s *d)
{
    const float s[4] = {PointLineSide(p, a, b), PointLineSide(p, b, c), PointLineSide(p, c, d),
                        PointLineSide(p, d, a)};
    return (s[0] > 0.0f && s[1] > 0.0f && s[2] > 0.0f && s[3] > 0.0f) ||
           (s[0] < 0.0f && s[1] < 0.0f && s[2] < 0.0f && s[3] < 0.0f);
}

} // namespace

// A new cross-section that lands inside the last quad would fold the strip
// back over itself: its point is pulled onto that quad's newer edge.
int TrailPointInPoly(struct kavec_s *points, struct kavec_s *a, struct kavec_s *b, struct kavec_s *c,
                     struct kavec_s *d)
{
    if (in_quad(&points[0], a, b, c, d)) {
        points[0].x = a->x;
        points[0].z = a->z;
        return 1;
    }
    if (in_quad(&points[1], a, b, c, d)) {
        points[1].x = b->x;
        points[1].z = b->z;
        return 1;
    }
    return 0;
}

void FadeOutLastTrail(int index, int count)
{
    for (int k = 1; k <= count; k++) {
        kwylltrail_s &e = trail[(index - (k - 1)) & TRAIL_MASK];
        if (trail_empty(e))
            break;
        e.colour = trail_fade(e.fullcolour, (float)k / (float)(count + 1));
    }
}

void SetTrailPos(int index, int, struct kavec_s *points, int start, int angle)
{
    // The oldest entries, just ahead of the newest in the ring, fade out.
    for (int k = 0; k < TRAIL_FADE_ENTRIES; k++) {
        kwylltrail_s &e = trail[(index + 1 + k) & TRAIL_MASK];
        e.colour = trail_fade(e.fullcolour, (float)k * 0.125f);
    }
    int quota = TRAIL_FOLD_QUOTA;
    for (int i = 1; i <= VEH_TRAIL_POINTS && quota > 0; i++) {
        kwylltrail_s &n = trail[(index - i) & TRAIL_MASK], &o = trail[(index - i - 1) & TRAIL_MASK];
        if (trail_empty(n) || trail_empty(o))
            break;
        if (TrailPointInPoly(points, &n.left, &n.right, &o.right, &o.left))
            break;
        // A sphere turning on the spot leaves pairs with a common edge; they
        // do not use up the walk.
        if (PointsSame(&n.left, &o.left) || PointsSame(&n.right, &o.right))
            quota = TRAIL_FOLD_QUOTA;
        else
            quota--;
    }
    kwylltrail_s &e = trail[index & TRAIL_MASK];
    e.left = points[0];
    e.right = points[1];
    IntoTrail = start ? 0 : (IntoTrail < TRAIL_RAMP_ENTRIES ? IntoTrail + 1 : TRAIL_RAMP_ENTRIES);
    float target = (float)IntoTrail * TRAIL_FULL * 0.125f;
    if (angle & 0x8000)
        target = -target;
    if (start)
        CurrentIntensity = target;
    else if (CurrentIntensity < target)
        CurrentIntensity = fminf(CurrentIntensity + TRAIL_RAMP_STEP, target);
    else
        CurrentIntensity = fmaxf(CurrentIntensity - TRAIL_RAMP_STEP, target);
    e.colour = e.fullcolour = (uint32_t)(int32_t)CurrentIntensity << 24;
}

void ProcessKwyllTrail(NEWBUGGY *s)
{
    kavec_s pts[2];
    int tl = 0, tr = 0;
    bool on = s->platform == -1;
    if (on) {
        const kavec_s side = v_norm(v_cross(v_sub(s->pos, s->oldpos), KWYLL_UP));
        pts[0] = v_add(s->pos, v_mul(side, TRAIL_HALF_WIDTH));
        pts[1] = v_sub(s->pos, v_mul(side, TRAIL_HALF_WIDTH));
        int *types[2] = {&tl, &tr};
        for (int k = 0; k < 2 && on; k++) {
            pts[k].y = NewShadowMask(&pts[k], s->radius, -1) + TRAILFUDGE;
            on = pts[k].y != NO_GROUND + TRAILFUDGE && s->radius + 1.0f > s->pos.y - pts[k].y;
            if (on)
                *types[k] = ShadowInfo();
        }
    }
    if (on) {
        if (tl != tr && (tl == s->trailtype || tr == s->trailtype))
            ;
        else if (tl == tr && tl != 0)
            s->trailtype = tl;
        else
            on = false;
    }
    if (!on) {
        s->trailtype = -1;
        if (!trailair) {
            kwylltrail_s &n = trail[trailpt];
            if (!trail_empty(n))
                n.colour = trail_fade(n.fullcolour, 0.5f);
            trailpt = (trailpt + 1) & TRAIL_MASK;
        }
        trailair = 1;
        trail[trailpt].left.x = VEH_TRAIL_EMPTY;
        return;
    }
    if (trailair) {
        // A new segment starts with two equal entries.
        trailair = 0;
        const int a = trail_ang(pts[0], pts[1]);
        for (int k = 0; k < 2; k++) {
            trailpt = (trailpt + 1) & TRAIL_MASK;
            SetTrailPos(trailpt, 0, pts, 1, a + 0xE000);
        }
        return;
    }
    const kwylltrail_s &n = trail[trailpt];
    const int E = trail_ang(pts[0], pts[1]), G = trail_ang(n.left, n.right);
    const float mx = (pts[0].x + pts[1].x) * 0.5f - (n.left.x + n.right.x) * 0.5f;
    const float mz = (pts[0].z + pts[1].z) * 0.5f - (n.left.z + n.right.z) * 0.5f;
    const int turn = (int16_t)(E - G);
    // Small moves keep rewriting the newest entry.
    if (mx * mx + mz * mz > 0.04f || turn > TRAIL_TURN_LIMIT || turn < -TRAIL_TURN_LIMIT)
        trailpt = (trailpt + 1) & TRAIL_MASK;
    SetTrailPos(trailpt, 0, pts, 0, E - 8192);
}
