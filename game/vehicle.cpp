// The vehicle levels' framework: the player's vehicle by its kind, each
// vehicle level's tick, reset, extra drawing and objectives from one table,
// the shared completion of the flying levels, and the floating masks of the
// boss levels.
#include "game/vehicle.h"

#include "game/camera.h"
#include "game/game.h"
#include "game/game_deb.h"
#include "game/main.h"
#include "game/vehsupp.h"
#include "gamelib/debris.h"
#include "gamelib/terrain.h"
#include "ka3d/karndr.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_ee_fpu.h"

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
kavec_s trail[VEH_TRAIL_POINTS];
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
