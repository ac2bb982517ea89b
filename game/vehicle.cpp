// The vehicle levels' framework: the player's vehicle by its kind, each
// vehicle level's tick, reset, extra drawing and objectives from one table,
// the shared completion of the flying levels, and the floating masks of the
// boss levels.
#include "game/vehicle.h"

#include "game/camera.h"
#include "game/chase.h"
#include "game/crate.h"
#include "game/deb3.h"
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
#include "ka3d/kagscn.h"
#include "ka3d/karndr.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"
#include "kamath/kaquat.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_host.h"
#include "port/host/om_hz.h"
#include "port/host/om_log.h"
#include "port/gameplay/wide/om_wide.h"

#include <math.h>
#include <stdlib.h>

#include <string.h>

// Runs the levels and stretches played in a vehicle: flying levels, saucer and ship fights,
// ride-on vehicles, a tub race and a rolling sphere. VEH_LEVELS ties a level number to its tick,
// reset, draw and objective count, and ProcessVehicleLevel, ResetVehicleLevel and
// DrawExtraCreatures go through it. The player's own motion comes separately, through MoveVehicle
// or the Move and Animate routines of the ride-ons. The two halves meet in globals such as
// PlayerGlider, the shot and bomb pools, EnemyQubbo and PlayerKwyll. A level's reset has to run
// before its tick, since it fills the pools, limits and records that the tick reads.
int32_t VEHICLECONTROL;
// Seconds left of a flying level's ending. ProcessVehicleLevel counts it down once no objective is
// left, while GliderCam reloads it for as long as its closing swing lasts, so the real countdown
// starts when the swing ends. GliderFire refuses to fire once it is 0.
float FlyingLevelCompleteTimer = 1.5f;
// Set when the objectives of a flying level reach 0 and cleared by ResetVehicleLevel. It makes
// immune() true, so that hits during the ending take no more health.
int32_t VehicleLevelImmune;
// GliderCam sets this once its closing swing has arrived, and the three flying animation routines
// then switch to action 117.
int32_t FlyingLevelVictoryDance;
float FlyingLevelVictoryDanceTimer;
int32_t FireFlyIntroAction;
// The intro step whose entry code has already run. The value -1 matches no step, so the first
// ProcessFireFlyIntro call after a reset runs the entry of step 0.
int32_t FireFlyIntroOldAction = -1;
// Seconds left of the blend from the intro camera to the chase camera. GliderCam holds it at
// FFTWEENTIME during the intro and counts it down afterwards.
float FireFlyIntroTween;
// Nonzero while the intro flies the vehicle. Besides the camera it holds back others: the saucers
// neither attack nor fire, and their respawn timers stand still.
int32_t FireFlyIntroOn;
kavec_s GliderIntroInterest;
kavec_s GliderIntroCamPos;
int32_t JeepInControl;
// A ring of cross-sections that SetTrailPos writes. Its index is wrapped with VEH_TRAIL_POINTS - 1
// as a bit mask, so the size has to stay a power of two.
kwylltrail_s trail[VEH_TRAIL_POINTS];
// Index of the newest entry of the ring; the entry after it is the oldest, or an empty one that
// breaks the strip.
int32_t trailpt;
// Nonzero switches on test behaviour: other start places for the sphere, a cross drawn at each
// respawn point tried, and smoke row 24 for the big guns.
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
// 0 from the load of level 13 until InitialiseDrezBlimps has run, then 1. It tells that function
// whether the handles in yorvtorn may be passed to DebFree or belong to effects of an earlier
// load.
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

// Rows that use this have flying at 0, so the constant 0 does not start the shared ending in
// ProcessVehicleLevel.
int no_objectives(void) { return 0; }

// The array is taken by reference so that its length is deduced; a pointer would not compile here.
// An active flag of any nonzero value counts as one.
template <typename T, int N> int count_active(T (&list)[N])
{
    int n = 0;
    for (T &r : list)
        n += r.active != 0;
    return n;
}

int blimps_left(void) { return count_active(DrezBlimp); }

// A sunk ship keeps its active flag, because it is still drawn and still smokes. The hits have to
// be tested as well, or the level would never run out of objectives.
int battleships_afloat(void)
{
    int n = 0;
    for (battleship_s &b : BattleShipList)
        n += b.active && b.hits > 0;
    return n;
}

// The boss's remaining health serves directly as the objective count, out of the 3 in the table
// row.
int boss_hits_left(void) { return EarthBoss.health; }

// The weather boss's four sections in quarters, rounded up, so that the
// bar reaches 0 only with the last section.
int weather_boss_left(void)
{
    // An inactive boss counts as 0, which the flying-level check in ProcessVehicleLevel reads as
    // nothing left to do.
    if (!WeatherBoss.active)
        return 0;
    int sum = 0;
    // A section driven below 0 counts as 0, so its overshoot does not eat into what the other
    // sections have left.
    for (int h : WeatherBoss.health)
        sum += h > 0 ? h : 0;
    // A sum of 400 gives 100, the row's maximum; a sum of 5 gives 2 and a sum of 1 still gives 1.
    return (sum + 3) / 4;
}

int stations_left(void) { return count_active(SpaceStationList); }

// A destroyed gun stays active so that ProcessBigGun keeps it smoking, hence the extra test of its
// state.
int big_guns_left(void)
{
    int n = 0;
    for (biggun_s &g : BigGunList)
        n += g.active && g.state != BIGGUN_DESTROYED;
    return n;
}

// Bombs move before the guns test for them, so a gun sees a bomb where it is this tick. Shots move
// before the guns fire, so a new shell makes its first move on the next tick.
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
    // InitVehMask loads the model but leaves the mask inactive. Neither mask is moved or drawn
    // until SetNewMaskStuff gives it an arrangement.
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
    // The value of Level that selects the row. vehicle_level returns the first match, so a level
    // belongs in the table once.
    int level;
    // Called without a null check, like reset, draw and objectives, so a new row has to fill all
    // four.
    void (*tick)(void);
    void (*reset)(void);
    void (*draw)(void);
    int (*objectives)(void);
    // When set, it supplies the full count at run time and max is ignored, as in the level-22 row
    // whose max is 0.
    int (*total)(void);
    // The full count that the current count is measured against, such as 6 airships on level 13 or
    // 12 guns on level 36.
    int max;
    // 1 lets ProcessVehicleLevel start the shared ending as soon as objectives returns 0.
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

// Null means that the level has no row. The callers take that as a level without vehicle logic and
// do nothing, or return a default.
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
// Pairs of a character id and a row of GDeb, searched from the front by mask_effect_row; a
// character that is not listed gets MASK_EFFECT_OTHER.
const maskfx_s MASK_EFFECTS[] = {{3, 163}, {86, 128}, {87, 127}, {88, 129}};
const int MASK_EFFECT_OTHER = 126;

int mask_effect_row(int character)
{
    for (const maskfx_s &fx : MASK_EFFECTS)
        if (fx.character == character)
            return fx.row;
    return MASK_EFFECT_OTHER;
}

// Turns degrees into the integer angles of the rotation calls, where 0x4000 is a quarter turn.
// Dividing by the same VEH_DEG_TO_ANG goes back to degrees, which much of the code below does with
// KaAtan2D results.
int deg_to_ang(float degrees) { return om_ee_s32(degrees * VEH_DEG_TO_ANG); }

} // namespace

void VehicleSetup(void) { JeepInControl = 0; }

// The mover is chosen by the body's character, not by the level: three flying characters share
// MoveGlider. A character that is not listed is left unmoved.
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
    // This is evaluated again on each tick of the ending, so the immunity, the ending flag and the
    // timer are kept up for as long as the count stays 0. On level 13, for example, it starts on
    // the tick in which the sixth airship goes.
    if (row && row->flying && GetCurrentLevelObjectives() == 0) {
        VehicleLevelImmune = 1;
        FlyingLevelExtro = 1;
        // ProcessTimer counts a value in seconds down toward 0, and its true result is read
        // throughout as time run out. The result is not used here; others look at the timer's
        // value.
        ProcessTimer(&FlyingLevelCompleteTimer);
    }
}

// The flag is the callers' (a restart or a new life); every start resets the same.
void ResetVehicleLevel(int flag)
{
    (void)flag;
    // The shared state is cleared before the level's own reset runs, so that the reset can put its
    // own values on top. Level 18, for instance, sets FlyingLevelVictoryDanceTimer to 10 after it
    // was zeroed here.
    FlyingLevelCompleteTimer = FLYING_COMPLETE_DELAY;
    FireFlyIntroOldAction = -1;
    VehicleLevelImmune = 0;
    FlyingLevelExtro = 0;
    FlyingLevelVictoryDance = 0;
    FlyingLevelVictoryDanceTimer = 0.0f;
    FireFlyIntroAction = 0;
    FireFlyIntroTween = 0.0f;
    FireFlyIntroOn = 0;
    GliderIntroInterest = kavec_s{0.0f, 0.0f, 0.0f};
    GliderIntroCamPos = kavec_s{0.0f, 0.0f, 0.0f};
    if (const vehlevel_s *row = vehicle_level(Level))
        row->reset();
    // The intro's first step places the camera before the first frame.
    if (Level == LEVEL_FIREFLY || Level == LEVEL_SPACEARENA)
        ProcessFireFlyIntro();
}

// 0 stands both for a level that has run out of objectives and for one without a row, so the
// caller must know which kind it is on.
int GetCurrentLevelObjectives(void)
{
    const vehlevel_s *row = vehicle_level(Level);
    return row ? row->objectives() : 0;
}

// A level without a row reports 1 rather than 0, which keeps a ratio of current to maximum
// defined.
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

// Probes from half a unit above, so that ground level with the point or slightly over it is still
// found. The ground must then lie within 0.05 of the point: at height 10, ground at 10.03 gives
// its type and ground at 9.9 gives -1.
int FindSurfaceType(struct kavec_s *point)
{
    kavec_s p = *point;
    p.y = p.y + SURFACE_PROBE_RISE;
    float ground = NewShadowMaskPlat(&p, 0.0f, -1);
    // ShadowInfo takes no position and describes the ground of the probe just made, so no other
    // ground query may come between the two.
    if (KaFabs(ground - point->y) <= SURFACE_PROBE_REACH)
        return ShadowInfo();
    return -1;
}

// ---- floating masks ------------------------------------------------------

void InitVehMasks(void) { memset(VehicleMask, 0, sizeof VehicleMask); }

// The record is cleared first, which also makes it inactive. When no model is found the character
// stays 0, and the mask then glitters in the fallback colour.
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
    // An active mask keeps its previous arrangement as the old one and fades from it to the new.
    // An inactive mask appears in the new arrangement at once.
    vehmask_s *m = &VehicleMask[mask];
    const float dt = VehTickSeconds();
    // With vanish set, ProcessVehMasks turns the mask off when the blend has run out, so the new
    // arrangement is where the mask disappears.
    m->vanish = vanish;
    if (m->active) {
        // The blend is the old arrangement's share and falls from 1 to 0. The speed is per second:
        // a blendspeed of 2 takes half a second, which is 30 steps of 1/30 at 60 ticks a second.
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
        // A blend of 0 gives the new arrangement full weight from the first tick. The old point
        // still gets dereferenced in ProcessVehMasks, so it is aimed at the null vector instead of
        // being left unset.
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
    // Spin is stored as degrees per tick, already scaled by the tick length, so ProcessVehMasks
    // adds it without dt.
    m->spin = spin * dt;
    m->radius = radius;
    m->size = size;
    m->pitch = pitch;
    return m;
}

// Advances each active mask by one tick: blend the two arrangements, place the mask on its orbit,
// step the angle, then lower the blend. Position and scale left here are what DrawVehMasks uses.
void ProcessVehMasks(void)
{
    for (vehmask_s &m : VehicleMask) {
        if (!m.active)
            continue;
        // Eased in and out: the old arrangement's weight.
        const float t = m.blend;
        // A smooth curve through 0, a half and 1: a blend of 0.75 gives a weight of 0.875, 0.5
        // gives 0.5 and 0.25 gives 0.125. The fade thus starts and ends without a jolt.
        const float w = t > 0.5f ? 1.0f - 2.0f * ((1.0f - t) * (1.0f - t)) : 2.0f * (t * t);
        const float n = 1.0f - w;
        const float r = m.radius * n + m.oldRadius * w;
        const float p = m.pitch * n + m.oldPitch * w;
        // The mask starts on the z axis at the orbit's radius, is swung about Y by the running
        // angle, and the whole circle is then tipped by the pitch about X.
        kavec_s v = {0.0f, 0.0f, r};
        KaVecRotateY(&v, &v, deg_to_ang(m.angle));
        KaVecRotateX(&v, &v, deg_to_ang(p));
        const kavec_s *now = m.point[0], *old = m.point[1];
        // Offset and followed point are weighted together. Both points are read afresh each tick,
        // so the mask tracks two moving targets while it changes from one to the other.
        v.x = v.x + m.offset.x * n + now->x * n + m.oldOffset.x * w + old->x * w;
        v.y = v.y + m.offset.y * n + now->y * n + m.oldOffset.y * w + old->y * w;
        v.z = v.z + m.offset.z * n + now->z * n + m.oldOffset.z * w + old->z * w;
        m.pos = v;
        m.scale = m.size * n + m.oldSize * w;
        m.angle = Rationalise360f(m.angle + m.spin * n + m.oldSpin * w);
        m.blend = m.blend - m.blendStep;
        // A vanishing mask is still placed and animated in the tick that switches it off; it is
        // skipped from the next one on. Clamping to 0 keeps the weight from turning negative for a
        // mask that stays.
        if (m.blend <= 0.0f) {
            if (m.vanish)
                m.active = 0;
            m.blend = 0.0f;
        }
        // Degrees for DrawVehMasks. Level 21 turns the masks with RumbleCamY; level 23 ignores
        // this value and faces the camera instead.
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
        // A paused game still draws the mask but emits no particles, which would otherwise pile up
        // in the same place.
        if (Paused)
            continue;
        kavec_s at = m.pos;
        at.y = at.y + MASK_PARTICLE_RISE;
        int32_t type;
        // The effect type is copied out of the raw bytes of the table row, because the field is
        // not declared as an integer.
        memcpy(&type, GDeb[mask_effect_row(m.character)].raw0, sizeof type);
        AddVariableShotDebrisEffect(type, &at.x, 1, 0, 0);
    }
}

// ---------------------------------------------------------------------------
// The flying vehicle: its record and tick, the flight model, smoke, death and
// drawing; the shared shot and bomb pools; fire and lock-on; the chase
// camera; and level 36's big guns.

GLIDERSTRUCT PlayerGlider;
// Per-level flight limits that the level's reset fills in. The current ceiling can be lower than
// the normal one for a while, and ControlGlider raises it again once the vehicle has come below
// it.
float Level_GliderSpeed, Level_GliderFloor, Level_GliderCeiling, Level_GliderCurrentCeiling;
// Radius and centre describe the arena that ControlGlider turns the vehicle back into.
// Level_DeadTime is the smoke time of a wreck, and Level_TargetTime the seconds a lock-on needs
// before it may fire.
float Level_GliderRadius, Level_GliderCentreX, Level_GliderCentreZ, Level_DeadTime, Level_TargetTime;
// Seconds between two loud hit sounds. Hits in between play GLIDERHITSOUNDOTHERID at a lower
// volume, so that sustained fire does not become one continuous bang.
float GLIDERHITSOUNDFREQUENCY = 6.0f;
int32_t GLIDERHITSOUNDOTHERID = 66, BEENHITBUZZTIME = 3, BEENHITBIGBUZZTIME = 12, BEENHITBIGRUMTIME = 255;
int32_t BEENHITTORNBUZZTIME = 12, BEENHITTORNRUMTIME = 255;
// FIXVELFADETIME is the last stretch of fixVelTime during which the held velocity gives way to
// normal flight. The seek values are half-lives in seconds for the bank angle.
float FIXVELFADETIME = 2.0f, SeekTiltZOveride = 0.05f, SeekTiltZZero = 0.05f, SeekTiltZNonZero = 0.1f;
float TORNSeekTiltXTimeZero = 1.0f, TORNSeekTiltXTimeNonZero = 0.5f;
float STREVVIXSeekTiltXTimeZero = 1.0f, STREVVIXSeekTiltXTimeNonZero = 0.5f;
// Half-lives of the vehicle's sideways and vertical slip on the levels other than 24, as
// ProcessGliderMovement passes them on.
float WBFRICX, WBFRICY;
// FarmResetTimer counts ticks, not seconds. explode_now loads one second into it, and
// ProcessFarmLevel runs FarmReset when it reaches 0.
int32_t FarmResetTimer, GliderRumble;
kavec_s ExhaustPosA = {0.325f, 0.11f, 0.66f}, ExhaustPosB = {-0.325f, 0.11f, 0.66f};
int32_t GLIDENGINEVOL = 8191, GLIDENGPITCH = 1024, MOSENGPITCH = 2048, SINKENGINEVOL = 4096, OIDENGPITCH = 512;
int32_t STREVVIXENGINEVOL = 4096, GLIDRUMVOL = 120;
float GLIDENGPITCHSLOPE = -8.5f, GLIDENGRUMBLESLOPE = 4.0f, MOSENGPITCHSLOPE = -6.5f, MOSENGRUMBLESLOPE = 4.0f;
float OIDENGPITCHSLOPE = -6.5f, OIDENGRUMBLESLOPE = 4.0f, GLIDRUMTIM = 0.5f;

// The records themselves never move. They are handed round as pointers in a free list and a used
// list per side, so a shot's record stays at one address for its whole life.
gliderbullet_s GliderBullet[GLIDER_SHOTS], EnemyGliderBullet[ENEMY_SHOTS];
gliderbullet_s *FreeGliderBulletList[GLIDER_SHOTS], *UsedGliderBulletList[GLIDER_SHOTS];
gliderbullet_s *FreeEnemyGliderBulletList[ENEMY_SHOTS], *UsedEnemyGliderBulletList[ENEMY_SHOTS];
// Lengths of the four lists. After ResetGliderBullets the free and used counts of a side add up to
// the pool size, and the grab and free functions keep it so.
int32_t FreeGliderBulletNum, UsedGliderBulletNum, FreeEnemyGliderBulletNum, UsedEnemyGliderBulletNum;
int32_t BulletNumFrees, BulletEnemyNumFrees;
// Left behind by the last deflected shot and the last bomb hit. Callers read the bomb position
// right after CollideGliderBombs returned 1, to put the blast where the bomb was.
kavec_s GliderBulletReflectPos, GliderBombCollisionPos;
kamtx_s *GliderBulletReflectMtx;
gliderbomb_s GliderBombs[GLIDER_BOMBS], EnemyGliderBombs[ENEMY_BOMBS];

kavec_s GliderTargetPos;
float TornFireY = -6.0f, WBBULLETSPEED = 200.0f, WBBULLETFIRERATE = 6.0f, TorpedoTime = 1.0f, TARGETBLEEPTIME = 0.1f;
kavec_s SpaceFirePosA = {0.75f, -0.1f, 0.0f}, SpaceFirePosB = {-0.75f, -0.1f, 0.0f};
int32_t TORPTARGFAILBLEEPTIME = 12, TORPTARGAQUIREBLEEPTIME = 3, TORPTARGBLEEPTIME = 2;

float SeekGliderCamTime = 0.1f, CameraSeekSpeedAutoPilot = 0.8f, TORNADOINTERESTY = 0.2f, FFTWEENTIME = 0.25f;
// The closing swing goes to -170 degrees off the chase position, nearly in front of the vehicle.
// Once it is within ExtroChangeVal degrees of that, the camera stops following and drifts to rest.
float ExtroTargAng = -170.0f, ExtroChangeVal = 0.5f, ExtroSeekZeroTime = 0.4f, ExtroStillToEndTime = 1.5f;
float ExtroAngOff;
kavec_s TORNADOCAMIDEAL = {0.0f, 1.0f, 2.0f}, ExtroIdealPos = {0.0f, 0.0f, 7.0f};
kavec_s ExtroStillCamPos, ExtroStillInterest, ExtroStillVelocity;

// The next slot of BigGunList to fill, not the number of guns alive.
int32_t BigGunIndx;
kavec_s WRStartPos = {80.0f, 36.0f, 112.0f};
float WRStartAng = 140.0f;

namespace {

enum {
    GLIDER_FLYER = VEH_GLIDER, // the flying model's character
    FLY_BTN_FIRE = 0x40,
    FLY_BTN_R2 = 0x2,
    FLY_BTN_L2 = 0x1,
    FLY_UP = 0x100000,
    FLY_DOWN = 0x400000,
    FLY_LEFT = 0x800000,
    FLY_RIGHT = 0x200000,
    // Marks a smoke slot without a locator. Real locators are 0 to 15, so 127 cannot be mistaken
    // for one, whereas 0 could.
    SMOKE_FREE = 127,
    GAME_OVER_LEVEL = 38,
    // Object-table rows of the shots and bombs.
    OBJ_GROBO = 0,
    OBJ_AMMO = 14,
    OBJ_BOMB = 77,
    OBJ_LAZER_GREEN = 110,
    OBJ_LAZER_RED = 111,
    OBJ_TARGET = 114,
    // Sounds.
    SFX_ROLL = 92,
    SFX_HIT = 90,
    SFX_SPACE_HIT = 217,
    SFX_CANCEL = 79,
    SFX_BIGGUN = 96,
    LIFE_CRATE = 5,  // the crate kind that gives health or a life
    LIFE_PICKUP = 2, // the extra life's item kind
};

const float TARGET_NEAR = 10.0f;  // nothing nearer the camera can be locked
const float PICK_CONE = 0.96f;    // cosine of the cone a new lock must lie in
const float HOLD_CONE = 0.9f;     // cosine of the cone that keeps a lock
const float TARGET_CLEAR = 3.0f;  // the terrain test toward the vehicle
// MoveQubboUFO lifts a destroyed saucer to a height of 200000. A homing bomb whose target is above
// this limit thereby knows that the target is gone.
const float GONE_TARGET_Y = 100000.0f;
const kavec_s STRUCTURE_CENTRE = {0.0f, 7.75f, 11.17f};

bool fly60(void) { return om_hz == 60; }
float dt_s(void) { return fly60() ? 1.0f / 60.0f : 0.02f; }
// Picks the value for the console's tick rate. Most pairs describe one real duration: 100 ticks at
// 50 and 120 at 60 are both two seconds.
int fly_rate(int at50, int at60) { return fly60() ? at60 : at50; }
float fly_rate(float at50, float at60) { return fly60() ? at60 : at50; }
// A missing pad reads as no buttons held, so callers need no null check of their own.
uint32_t fly_held(const kapad_s *pad) { return pad ? (uint32_t)pad->buttons : 0u; }
kavec_s vadd(kavec_s a, kavec_s b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
kavec_s vsub(kavec_s a, kavec_s b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
kavec_s vmul(kavec_s a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float vdot(kavec_s a, kavec_s b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float vlen(kavec_s a) { return KaFsqrt(vdot(a, a)); }
// Rotation only, for directions and velocities; vplace also adds the matrix's translation and is
// meant for points.
kavec_s vturn(const kamtx_s &m, kavec_s v)
{
    kavec_s o;
    KaVecMtxRotate(&o, &v, &m);
    return o;
}
kavec_s vplace(const kamtx_s &m, kavec_s v)
{
    kavec_s o;
    KaVecMtxTransform(&o, &v, &m);
    return o;
}
kavec_s mtx_pos(const kamtx_s &m) { return {m.m[12], m.m[13], m.m[14]}; }
void set_mtx_pos(kamtx_s *m, kavec_s p)
{
    m->m[12] = p.x;
    m->m[13] = p.y;
    m->m[14] = p.z;
}

// Rotation Z, then X, then Y (degrees), then an optional translation.
void zxy(kamtx_s *m, float z, float x, float y)
{
    KaMtxSetRotationZ(m, deg_to_ang(z));
    KaMtxRotateX(m, deg_to_ang(x));
    KaMtxRotateY(m, deg_to_ang(y));
}

// Guards the places that take health away. ExplodeGlider looks at the cheat alone, so an ending
// level does not by itself stop an explosion.
bool immune(void) { return VehicleLevelImmune || InvincibilityCHEAT; }
int tick_count_s(void) { return fly60() ? 60 : 50; }

// CRemap turns a character id into a model slot and is negative for one that has none. Both steps
// are range-checked, and null tells the caller to draw or smoke nothing.
CharacterModel *flyer_model(int id)
{
    if (id < 0 || id >= CHARACTER_IDS || CRemap[id] < 0 || CRemap[id] >= CMODEL_SLOTS)
        return nullptr;
    return &CModel[CRemap[id]];
}

int flyer_id(void)
{
    if (Level == LEVEL_SPACEARENA)
        return VEH_DROPSHIP;
    return Level == LEVEL_FIREFLY ? (int)VEH_MOSQUITO : (int)VEH_GLIDER;
}

// Before a creature is attached the first character's pad feedback is used, so buzz and rumble
// work during set-up too.
rumble_s *pad_rumble(GLIDERSTRUCT *g) { return g->creature ? &g->creature->rumble : &Character[0].rumble; }
void buzz(GLIDERSTRUCT *g, int ticks) { NewBuzz(pad_rumble(g), ticks); }
void rumble(GLIDERSTRUCT *g, int power) { NewRumble(pad_rumble(g), power); }

// A scene object of the object table drawn with a matrix; nothing when the
// object is not bound on this level.
bool obj_bound(int row) { return ObjTab[row].obj.special && ObjTab[row].scene && *ObjTab[row].scene; }
void draw_obj(int row, const kamtx_s *m)
{
    if (!obj_bound(row))
        return;
    // An instance can name an object outside the scene's list; such a row is skipped like an
    // unbound one.
    kagscn_s *scene = *ObjTab[row].scene;
    const kainstance_s *inst = ObjTab[row].obj.special->instance;
    if (!inst || !scene->gobjs || inst->gobj < 0 || inst->gobj >= scene->numgobjs)
        return;
    KaRndrGScnObj(scene->gobjs[inst->gobj], m);
}

// The pickups that the vehicle, a shot or a bomb takes at its body: true
// on a success. A life crate gives a shot or a bomb health; the vehicle
// itself gets an extra life, or on level 18 mostly health.
bool take_pickups(GLIDERSTRUCT *g, obj_s *body, bool vehicle)
{
    kavec_s at = body->pos;
    // Crates, balloon crates, items and the clock are tried in this order and the first success
    // ends the search, so one body takes one thing per call.
    if (HitCrates(body, 1)) {
        kavec_s crate = temp_pCrate ? temp_pCrate->pos : at;
        if (!vehicle) {
            AddGameDebris(26, &at);
            AddScreenGrobo(crate.x, crate.y + 0.25f, crate.z, 1);
        }
        if (temp_crate_type == LIFE_CRATE) {
            // Health goes up by 50 but not past 100: 30 becomes 80 and 70 becomes 100. A shot or
            // bomb always does this with a life crate, whatever the level.
            if (!vehicle || (Level == LEVEL_FIREFLY && qrand() <= 0xBFFF))
                g->health = g->health + 50 > 100 ? 100 : g->health + 50;
            else
                AddExtraLife(&crate, LIFE_PICKUP);
        }
        return true;
    }
    if (cratecube_s *cc = HitCrateBalloons(&at, body->radius)) {
        AddGameDebris(26, &at);
        AddScreenGrobo(cc->pos.x, cc->pos.y + CRATEBALLOONOFFSET, cc->pos.z, 1);
        cc->flags = (uint16_t)(cc->flags & ~0x0400);
        return true;
    }
    if (HitItems(body)) {
        AddGameDebris(26, &at);
        return true;
    }
    if (creature_s *clock = FindClock()) {
        kavec_s cp = clock->obj.pos;
        cp.y = cp.y + CRATEBALLOONOFFSET;
        kavec_s d = vsub(at, cp);
        // The clock is taken when the two spheres touch. Comparing squares gives the same answer
        // without a square root.
        float reach = body->radius + CRATEBALLOONRADIUS;
        if (vdot(d, d) < reach * reach) {
            AddGameDebris(26, &at);
            StartTimeTrial(&cp, 1);
            return true;
        }
    }
    return false;
}

// A small temporary body for the shots' and bombs' pickup tests.
obj_s probe_body(kavec_s at)
{
    // Fields that are not set below stay 0. Old and new position are the same, so the body looks
    // at rest and no movement is tested along with it.
    obj_s b{};
    b.pos = at;
    b.oldpos = at;
    b.radius = 0.3f;
    b.scale = 1.0f;
    b.size = 1.0f;
    b.objbot = -0.3f;
    b.objtop = 0.3f;
    b.bot = at.y - 0.3f;
    b.top = at.y + 0.3f;
    b.oldbot = b.bot;
    b.oldtop = b.top;
    b.min = {at.x - 0.3f, at.y - 0.3f, at.z - 0.3f};
    b.max = {at.x + 0.3f, at.y + 0.3f, at.z + 0.3f};
    b.layer = 255;
    b.roof = 255;
    b.dieanim = -1;
    b.diemodel = -1;
    b.diemodel2 = 255;
    return b;
}

// ---- shot pools ----

struct shotpool_s {
    // The lists and counters are held as pointers, so a copy of this struct still changes the real
    // globals.
    gliderbullet_s *recs;
    gliderbullet_s **freel, **used;
    int32_t *nfree, *nused, *frees;
    int size;
};

shotpool_s pool_of(int enemy)
{
    // Any nonzero side means the enemies' pool; 0 means the player's.
    if (enemy)
        return {EnemyGliderBullet, FreeEnemyGliderBulletList, UsedEnemyGliderBulletList, &FreeEnemyGliderBulletNum,
                &UsedEnemyGliderBulletNum, &BulletEnemyNumFrees, ENEMY_SHOTS};
    return {GliderBullet, FreeGliderBulletList, UsedGliderBulletList, &FreeGliderBulletNum, &UsedGliderBulletNum,
            &BulletNumFrees, GLIDER_SHOTS};
}

// Two seconds at either tick rate: 100 ticks at 50 or 120 at 60.
int16_t enemy_shot_life(void) { return (int16_t)fly_rate(100, 120); }

// A shell from the enemy pool with the matrix (its translation set to the
// muzzle) and the velocity in units per second; false with the pool empty.
bool enemy_shell(const kamtx_s &m, kavec_s muzzle, kavec_s v)
{
    gliderbullet_s *s = GrabGliderBullet(1);
    if (!s)
        return false;
    s->life = enemy_shot_life();
    // CollideGliderBullets ignores a shot until its life is below armLife. With a life of 120 and
    // 119 here, that takes two moves, so a shell has left its shooter before it can hit anything.
    s->armLife = (int16_t)(s->life - 1);
    s->mtx = m;
    set_mtx_pos(&s->mtx, muzzle);
    // Shots store their movement per tick, while callers think in units per second.
    s->vel = vmul(v, dt_s());
    return true;
}

// ---- bomb pools ----

gliderbomb_s *bombs_of(int enemy, int *n)
{
    *n = enemy ? ENEMY_BOMBS : GLIDER_BOMBS;
    return enemy ? EnemyGliderBombs : GliderBombs;
}

int bomb_sound_pick(void)
{
    // Gives 215, 216 or 217. A random value of exactly 1 would make 3, which is turned back to the
    // first.
    int k = om_ee_s32(frand() * 3.0f);
    return 215 + (k >= 3 ? 0 : k);
}

// Moves the bombs of one side. Player bombs fly freely for homeDelay seconds and then home in on
// their target; enemy bombs are plain ballistic shells.
void process_bombs(int enemy)
{
    int n;
    gliderbomb_s *pool = bombs_of(enemy, &n);
    const float dt = dt_s();
    // On level 18 the water is at height 0. Enemy shells end at the surface, while the player's
    // torpedoes may dive to -30 before they count as lost.
    const float sink = enemy ? 0.0f : -30.0f;
    for (int i = 0; i < n; i++) {
        gliderbomb_s &b = pool[i];
        if (!b.life)
            continue;
        b.life--;
        kavec_s ray = b.vel;
        // The cast shortens the ray to the part before the hit, so adding it puts the blast on the
        // surface. Testing before moving keeps a fast bomb from passing through a thin wall.
        if (NewRayCast(&b.pos, &ray, 0.0f)) {
            b.life = 0;
            b.pos = vadd(b.pos, ray);
            AddGameDebris(67, &b.pos);
            if (Level == LEVEL_FIREFLY)
                MyGameSfx(bomb_sound_pick(), &b.pos, 0x2FFF);
            continue;
        }
        kavec_s old = b.pos;
        AddGameDebrisRot(69, &old, 1, 0, 0);
        b.pos = vadd(b.pos, b.vel);
        if (Level == LEVEL_FIREFLY && b.pos.y < sink) {
            b.life = 0;
            // The splash is shown at the surface, even when a torpedo is given up far below it.
            b.pos.y = 0.0f;
            AddGameDebris(53, &b.pos);
            continue;
        }
        if (enemy) {
            // The sideways speed halves every three seconds while the drop builds up tick by tick,
            // which gives the shell its arc. Nothing below this branch applies to enemy bombs.
            SeekHalfLife(&b.vel.x, 0.0f, 3.0f, dt);
            SeekHalfLife(&b.vel.z, 0.0f, 3.0f, dt);
            b.vel.y = b.vel.y + b.dropSpeed;
            continue;
        }
        if (Level == LEVEL_FIREFLY && !b.underwater && b.pos.y < 0.0f) {
            b.underwater = 1;
            continue;
        }
        // The fallback target is a point straight below the bomb, kept in the bomb's own record so
        // that the pointer stays good for as long as the bomb does.
        if (!b.targetpntr || b.targetpntr->y > GONE_TARGET_Y) {
            b.ownTarget = b.pos;
            b.ownTarget.y = -100.0f;
            b.targetpntr = &b.ownTarget;
        }
        if (ProcessTimer(&b.homeDelay)) {
            SeekHalfLife(&b.dropSpeed, 0.0f, 0.15f, dt);
            b.vel.y = b.vel.y + b.dropSpeed;
            float speed = vlen(b.vel);
            kavec_s dir = speed != 0.0f ? vmul(b.vel, 1.0f / speed) : kavec_s{0.0f, 0.0f, 0.0f};
            // Speed here is distance per tick. It grows a little each tick and stops at 6.
            float s = speed + dt < 6.0f ? speed + dt : 6.0f;
            kavec_s to = vsub(*b.targetpntr, b.pos);
            // Leads a moving target. The remaining distance over s is the number of ticks to go,
            // times dt the seconds: at distance 30 and speed 0.5 that is 60 ticks, so the aim is
            // one second of the target's motion ahead.
            if (s != 0.0f && b.targetvelpntr)
                to = vadd(to, vmul(*b.targetvelpntr, vlen(to) * dt / s));
            kavec_s want;
            KaVecNorm(&want, &to);
            // The direction bends toward the wanted one with a half-life of a tenth of a second.
            // It has to be normalised again, since a mix of two unit vectors is shorter than one.
            SeekHalfLifeKAVEC(&dir, &want, 0.1f, dt);
            KaVecNorm(&dir, &dir);
            b.vel = vmul(dir, s);
        } else {
            b.vel.y = b.vel.y + b.dropSpeed;
        }
        if (Level == LEVEL_FIREFLY)
            MyGameSfxLoopVolPitch(202, &b.pos, 16383, 512);
    }
}

// ---- flight ----

void explode_now(GLIDERSTRUCT *g)
{
    // With 1 here, the next MoveGlider tick counts down to 0 and shows the first blast; after that
    // the counter is reloaded so that a blast follows every second.
    g->explode = 1;
    FarmResetTimer = tick_count_s();
    // A time trial simply restarts. Otherwise a life is paid first, and with none left the
    // game-over level is requested instead of a restart.
    if (TimeTrial) {
        new_mode = GameMode;
    } else if (plr_lives.value <= 0) {
        new_level = GAME_OVER_LEVEL;
    } else {
        plr_lives.value--;
        if (Adventure) {
            LivesLost++;
            Game.lives = (uint8_t)plr_lives.value;
        }
        new_mode = GameMode;
    }
}

void enemy_fire_hits(GLIDERSTRUCT *g)
{
    // However many shots strike in one tick, the collision call reports just a yes, so at most one
    // point of health goes per tick.
    if (!CollideGliderBullets(&g->pos, 0.8f, 1, 1.0f, 0, 0))
        return;
    // Damage shows as smoke: each tick with a hit adds half a second, which GliderSmoke turns into
    // more smoking spots.
    g->smokeTime = g->smokeTime + 0.5f;
    if (!immune() && g->health > 0)
        g->health--;
    buzz(g, BEENHITBUZZTIME);
    if (g->hitSoundTime == 0.0f) {
        MyGameSfx(Level == LEVEL_SPACEARENA ? SFX_SPACE_HIT : SFX_HIT, &g->pos, 0x7FFF);
        g->hitSoundTime = GLIDERHITSOUNDFREQUENCY;
    } else {
        MyGameSfx(GLIDERHITSOUNDOTHERID, &g->pos, 0x4FFF);
    }
}

void impact_test(GLIDERSTRUCT *g)
{
    // Nothing can crash during the first second of play, on level 24, while already exploding, or
    // once a restart or level change has been requested. Without the last two a crash could cost
    // more than one life.
    if (Level == LEVEL_WEATHERBOSS || g->explode != 0 || new_mode != -1 || new_level != -1 ||
        GameTimer.frame <= (uint32_t)tick_count_s())
        return;
    if ((Level == LEVEL_FARM && g->pos.y < 6.0f) || (Level == LEVEL_FIREFLY && g->pos.y < 0.0f)) {
        ExplodeGlider(g);
        return;
    }
    if (Level == LEVEL_FIREFLY && !g->dead) {
        // On level 18 the ground is looked for from 10 units above to 1 below. Ground higher than
        // the vehicle lifts it onto the surface instead of destroying it.
        kavec_s from = {g->pos.x, g->pos.y + 10.0f, g->pos.z};
        kavec_s ray = {0.0f, -11.0f, 0.0f};
        if (NewRayCastMask(&from, &ray, 0.0f, 255)) {
            kavec_s hit = vadd(from, ray);
            if (hit.y > g->pos.y) {
                g->pos = hit;
                // Half a second of lift makes ControlGlider hold the nose up: 0.5 times 40 is a
                // pitch of at least 20 degrees, fading with the timer.
                g->liftTime = 0.5f;
            }
        }
        if (CollideWithBattleShips(&g->pos))
            ExplodeGlider(g);
        return;
    }
    // The whole path since the last tick is tested, not only the end point. MoveGlider therefore
    // has to save oldPos before it moves the vehicle.
    kavec_s ray = vsub(g->pos, g->oldPos);
    int hit = NewRayCast(&g->oldPos, &ray, 0.0f);
    if (!hit && Level == LEVEL_FIREFLY)
        hit = CollideWithBattleShips(&g->pos);
    if (hit)
        ExplodeGlider(g);
}

void vehicle_pickups(GLIDERSTRUCT *g)
{
    obj_s *body = &g->creature->obj;
    // The rider's body is put where the vehicle is before the pickup tests, which work on the body
    // and not on the GLIDERSTRUCT.
    body->pos = g->pos;
    take_pickups(g, body, true);
}

// Keeps a ring of past positions and velocities. The slot is read before it is overwritten, so
// lagPos and lagVel are GLIDER_HISTORY ticks old; the enemies aim at these and not at the present
// position.
void history(GLIDERSTRUCT *g)
{
    int i = g->histIndex;
    if (i < 0 || i >= GLIDER_HISTORY)
        i = 0;
    g->lagPos = g->histPos[i];
    g->lagVel = g->histVel[i];
    // What is stored lies ahead of the vehicle by 0.5 seconds of its velocity at 60 ticks a
    // second, or 0.6 at 50.
    g->histPos[i] = vadd(g->pos, vmul(g->vel, fly_rate(0.6f, 0.5f)));
    g->histVel[i] = g->vel;
    g->histIndex = i + 1 >= GLIDER_HISTORY ? 0 : i + 1;
}

void exhaust(GLIDERSTRUCT *g)
{
    kamtx_s m;
    // The same extra 15 degrees of pitch that DrawGlider uses on this level, so the exhaust points
    // sit on the drawn model.
    zxy(&m, g->tiltZ, g->tiltX + 15.0f, g->angleY);
    KaMtxTranslate(&m, &g->pos);
    const int row = g->health == 0 ? 132 : 134;
    kavec_s a = vplace(m, ExhaustPosA), b = vplace(m, ExhaustPosB);
    AddGameDebris(row, &a);
    AddGameDebris(row, &b);
}

void camera_smoothing(GLIDERSTRUCT *g)
{
    // While a tornado spins the vehicle the camera keeps its last angles, so the view does not
    // whirl along.
    if (g->spinTime != 0.0f)
        return;
    if (ProcessTimer(&g->camTime)) {
        g->camAngleY = g->angleY;
        g->camTiltX = g->tiltX;
    } else {
        // Each tick closes a share of the remaining gap that grows as camTime runs out: at 0.75 a
        // quarter of it, at 0 all of it. Normally camTime is 0 and the camera angles equal the
        // vehicle's.
        g->camAngleY = g->camAngleY + Rationalise360f(g->angleY - g->camAngleY) * (1.0f - g->camTime);
        g->camTiltX = g->camTiltX + Rationalise360f(g->tiltX - g->camTiltX) * (1.0f - g->camTime);
    }
}

void engine(GLIDERSTRUCT *g)
{
    // How hard the vehicle is being worked: half the bank, plus half of an upward pitch target or
    // the whole of a downward one. It only drives the rumble.
    float load = KaFabs(g->tiltZ * 0.5f);
    load = g->tiltXTarget > 0.0f ? load + g->tiltXTarget * 0.5f : load - g->tiltXTarget;
    int sound = -1, volume = 0, pitch = 0;
    float slope = 0.0f;
    switch (Level) {
    case LEVEL_FARM:
    case LEVEL_WEATHERBOSS:
    case LEVEL_RESEARCH:
        sound = 91;
        volume = Level == LEVEL_FARM ? (int)(int16_t)(2 * GLIDENGINEVOL) : GLIDENGINEVOL;
        pitch = GLIDENGPITCH + om_ee_s32(GLIDENGPITCHSLOPE * g->tiltX);
        slope = GLIDENGRUMBLESLOPE;
        break;
    case LEVEL_FIREFLY:
        sound = 202;
        volume = SINKENGINEVOL;
        pitch = MOSENGPITCH + om_ee_s32(MOSENGPITCHSLOPE * g->tiltX);
        slope = MOSENGRUMBLESLOPE * 1.25f;
        break;
    case LEVEL_SPACEARENA:
        sound = 206;
        volume = STREVVIXENGINEVOL;
        pitch = OIDENGPITCH + om_ee_s32(OIDENGPITCHSLOPE * g->tiltX);
        slope = OIDENGRUMBLESLOPE;
        break;
    default: break;
    }
    int r = 0;
    if (sound >= 0) {
        MyGameSfxLoopVolPitch(sound, &g->pos, volume, pitch);
        r = om_ee_s32(slope * load);
        // Pad power is limited to 0 to 255. The pitch slopes are negative, so a climbing vehicle
        // sounds lower and a diving one higher.
        r = r < 0 ? 0 : r > 255 ? 255 : r;
    }
    GliderRumble = r;
    rumble(g, r);
    // Whenever rumbleTime has run out, a pulse of GLIDRUMVOL replaces the steady rumble for this
    // tick, and the timer is reloaded with half a second.
    if (ProcessTimer(&g->rumbleTime)) {
        GliderRumble = GLIDRUMVOL;
        rumble(g, GLIDRUMVOL);
        g->rumbleTime = GLIDRUMTIM;
    }
}

// ---- lock-on ----

const kavec_s ZERO_VEC = {0.0f, 0.0f, 0.0f};
// A shared standstill velocity for fixed targets, so that a target always comes with a velocity
// that can be read.
kavec_s ZeroTargetVel;

kavec_s camera_forward(void)
{
    kavec_s f = {0.0f, 0.0f, 1.0f};
    return vturn(GameCam.mtx, f);
}

kavec_s camera_at(void) { return mtx_pos(GameCam.mtx); }

// No terrain within 3 units from the point toward the vehicle.
bool clear_toward_vehicle(kavec_s point)
{
    // The ray starts at the target and goes toward the vehicle, so it detects a target on the far
    // side of its own structure without testing the whole distance.
    kavec_s to = vsub(PlayerGlider.pos, point), dir;
    KaVecNorm(&dir, &to);
    kavec_s ray = vmul(dir, TARGET_CLEAR);
    return !NewRayCast(&point, &ray, 0.0f);
}

// The camera's view cosine of a point, or -2 when it is too near.
float view_cos(kavec_s point)
{
    kavec_s d = vsub(point, camera_at());
    float l = vlen(d);
    if (!(l > TARGET_NEAR))
        return -2.0f;
    return vdot(camera_forward(), d) / l;
}

void aim_matrix(GLIDERSTRUCT *g, kamtx_s *a)
{
    // The shots follow the pitch as flown; on level 26 it is doubled, as the model is drawn there,
    // and lowered by 10 degrees.
    float p = Level == LEVEL_FARM ? g->tiltX : Level == LEVEL_SPACEARENA ? 2.0f * g->tiltX - 10.0f : g->tiltX;
    zxy(a, g->tiltZ, p, g->angleY);
}

// The muzzle position comes from the locator matrices that drawing the model fills in, so it
// belongs to the last drawn frame. Without a creature the vehicle's centre is used.
kavec_s locator0(GLIDERSTRUCT *g) { return g->creature ? mtx_pos(g->creature->mtxLOCATOR[0]) : g->pos; }

// Torpedo lock-on in three stages: holding fire picks a target, keeping it held while lockTime
// runs confirms it, and releasing the button then launches. Releasing too early or losing the
// target cancels.
void lock_on(GLIDERSTRUCT *g, const kamtx_s &a, bool held)
{
    const float dt = dt_s();
    static float FireBleepTimer;
    if (g->locked) {
        g->lockedTime = g->lockedTime + dt;
        // Checked in both later stages, so even a confirmed lock is lost when the target leaves
        // the wider cone or gets hidden.
        if (!StillLockedOnTarget(g->MovingTargetPoint)) {
            MyGameSfx(SFX_CANCEL, nullptr, 0x3FFF);
            buzz(g, fly_rate(TORPTARGFAILBLEEPTIME, 15));
            g->locked = 0;
        }
    } else {
        // With the timers at 0 and no lock, the wait below is over at once and control falls
        // through to the picking of a new target.
        g->lockTime = 0.0f;
        g->lockedTime = 0.0f;
    }
    // Still confirming. The bleep timer is kept loaded, so that the first confirmed bleep comes
    // one full interval later.
    if (!ProcessTimer(&g->lockTime)) {
        if (!held) {
            MyGameSfx(SFX_CANCEL, nullptr, 0x3FFF);
            g->locked = 0;
        }
        FireBleepTimer = TARGETBLEEPTIME;
        return;
    }
    if (g->locked) {
        if (!held) {
            // The lock is given up before the launch. If no bomb is free, the player has to lock
            // on again.
            g->locked = 0;
            if (Level == LEVEL_RESEARCH) {
                kamtx_s m = a;
                KaMtxTranslate(&m, &g->pos);
                // Level 36 launches a pair, 2 units to either side of the vehicle in its own
                // frame, both aimed at the same point.
                const kavec_s sides[2] = {{-2.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}};
                for (const kavec_s &s : sides) {
                    kavec_s at = vplace(m, s);
                    AddGliderBomb(&at, &g->vel, g->angleY, 0, g->MovingTargetPoint, g->MovingTargetVel,
                                  g->targetKind);
                }
                g->fireTime = TorpedoTime;
            } else {
                kavec_s at = locator0(g);
                // With all bombs in flight nothing is launched, and the early return leaves the
                // waiting time and the pad feedback untouched.
                if (!AddGliderBomb(&at, &g->vel, g->angleY, 0, g->MovingTargetPoint, g->MovingTargetVel,
                                   g->targetKind))
                    return;
                g->fireTime = TorpedoTime;
                MyGameSfx(206, &g->pos, 0x3FFF);
            }
            buzz(g, 6);
            rumble(g, 180);
        } else if (ProcessTimer(&FireBleepTimer)) {
            FireBleepTimer = TARGETBLEEPTIME;
            if (Level == LEVEL_FIREFLY) {
                MyGameSfx(210, nullptr, 0x1800);
                buzz(g, TORPTARGBLEEPTIME);
            }
        }
        return;
    }
    // The three results go straight into the vehicle's record, but they count only when the call
    // returns nonzero, since a rejected candidate may have written them too.
    if (held && PickGliderTarget(&g->MovingTargetPoint, &g->MovingTargetVel, &g->targetKind)) {
        if (Level == LEVEL_FIREFLY)
            MyGameSfx(210, nullptr, 0x1800);
        buzz(g, fly_rate(TORPTARGAQUIREBLEEPTIME, 4));
        g->locked = 1;
        g->lockTime = Level_TargetTime;
    }
}

// ---- camera ----

kavec_s LastVel;

// ---- big guns ----

struct biggun_row_s {
    // Position in the world. The angles after it are degrees, with yaw measured from baseyaw and
    // the range applied to both sides of it.
    kavec_s pos;
    int type;
    float pitchmin, pitchmax, baseyaw, yawrange;
};
const biggun_row_s BIGGUN_ROWS[VEH_BIGGUNS] = {
    {{0.0f, 18.86f, 30.58f}, 0, -65.0f, -10.0f, 0.0f, 60.0f},
    {{0.0f, -1.68f, 16.72f}, 4, 10.0f, 80.0f, 0.0f, 60.0f},
    {{-10.83f, 6.32f, 34.15f}, 5, -65.0f, -10.0f, -90.0f, 60.0f},
    {{10.83f, 6.32f, 34.15f}, 5, -65.0f, -10.0f, 90.0f, 60.0f},
    {{0.03f, 23.71f, 2.48f}, 0, -65.0f, -10.0f, 180.0f, 60.0f},
    {{0.0f, -25.5f, -5.97f}, 3, -30.0f, 30.0f, 180.0f, 60.0f},
    {{10.0f, 9.89f, 14.46f}, 1, -30.0f, 30.0f, 90.0f, 30.0f},
    {{9.5f, 9.89f, 11.25f}, 1, -30.0f, 30.0f, 90.0f, 30.0f},
    {{9.0f, 9.89f, 7.84f}, 1, -30.0f, 30.0f, 90.0f, 30.0f},
    {{-10.0f, 9.89f, 14.46f}, 2, -30.0f, 30.0f, -90.0f, 30.0f},
    {{-9.5f, 9.89f, 11.25f}, 2, -30.0f, 30.0f, -90.0f, 30.0f},
    {{-9.0f, 9.89f, 7.84f}, 2, -30.0f, 30.0f, -90.0f, 30.0f},
};
// Indexed by the gun's type, 0 to 5.
const int32_t BIGGUN_HEALTH[6] = {6, 2, 2, 6, 4, 4};

void biggun_setup(biggun_s *g, const kavec_s &pos, int type, float pmin, float pmax, float yaw, float range)
{
    memset(g, 0, sizeof *g);
    g->pos = pos;
    g->type = type;
    // A type outside the table leaves the health at 0, and such a gun can be neither locked on to
    // nor destroyed.
    if (type >= 0 && type <= 5) {
        g->health = BIGGUN_HEALTH[type];
        g->smokeKind = DremmInTheHouse ? 24 : 54 + type;
    }
    g->pitchMin = pmin;
    g->pitchMax = pmax;
    g->baseYaw = yaw;
    g->baseYawCopy = yaw;
    g->yawRange = range;
    g->state = 1;
    // An old state that matches nothing makes the first ProcessBigGun call run the entry code of
    // state 1.
    g->oldState = -1;
    // The point offered to the lock-on lies 1.5 units away from the gun, outward from the
    // structure's centre. The test for a clear view starts there, not inside the gun.
    kavec_s out = vsub(pos, STRUCTURE_CENTRE), n;
    KaVecNorm(&n, &out);
    g->aimPoint = vadd(pos, vmul(n, 1.5f));
    g->active = 1;
}

// Turning speed for an angle error: proportional inside the band and constant outside. With a band
// of 5 and a full rate of 90, an error of 2.5 gives 45 and one of 8 gives 90, so the gun slows
// down as it lines up.
float rate_toward(float e, float band, float full)
{
    if (e > band)
        return full;
    if (e < -band)
        return -full;
    return e * full / band;
}

void biggun_shell(biggun_s *g)
{
    kamtx_s m;
    // Pitch and yaw are each scattered by up to 1.5 degrees either way, so a burst spreads a
    // little.
    KaMtxSetRotationX(&m, deg_to_ang(g->pitch + 180.0f + (frand() - 0.5f) * 3.0f));
    KaMtxRotateY(&m, deg_to_ang(g->baseYaw + g->yaw + (frand() - 0.5f) * 3.0f));
    kavec_s v = vturn(m, kavec_s{0.0f, 0.0f, -30.0f});
    // One tenth of a second of flight at 30 units a second: the shell starts 3 units in front of
    // the gun.
    kavec_s muzzle = vadd(g->pos, vmul(v, 0.1f));
    if (!enemy_shell(m, muzzle, v))
        return;
    // ProcessBigGun counts this down and fires below 0, so the next shell follows six ticks later.
    // With an empty pool the count stays negative and the next tick tries again.
    g->burst = 5;
    MyGameSfx(SFX_BIGGUN, &muzzle, 0x3FFF);
}

} // namespace

// ---- the vehicle ----------------------------------------------------------

void InitGlider(GLIDERSTRUCT *g, kavec_s *start, float heading)
{
    // Sets the vehicle to a clean start. The level limits are not touched, so the order against
    // those does not matter, but everything stored in the record before this call is lost.
    WBIntroOn = 0;
    memset(g, 0, sizeof *g);
    g->creature = &Character[0];
    if (start)
        g->pos = *start;
    g->angleY = heading;
    g->health = 100;
    // The clear above left 0 here, which is a valid locator number; each slot has to be marked
    // free explicitly.
    for (int i = 0; i < GLIDER_SMOKERS; i++)
        g->smokeLoc[i] = SMOKE_FREE;
    obj_s *b = &g->creature->obj;
    b->size = 1.0f;
    b->scale = 1.0f;
    // Level 26 takes the size of its own model; the other flying levels, level 18 included, share
    // the size of character 54.
    const int id = Level == LEVEL_SPACEARENA ? (int)VEH_DROPSHIP : (int)VEH_GLIDER;
    b->radius = CData[id].radius;
    b->baseradius = CData[id].radius;
    b->objbot = CData[id].min.y;
    b->objtop = CData[id].max.y;
    FireFlyIntroTween = 0.0f;
}

void MoveGlider(creature_s *c, kapad_s *pad)
{
    // For flying characters the creature's Buggy pointer really points at a GLIDERSTRUCT; for the
    // sphere the same field is a true NEWBUGGY.
    GLIDERSTRUCT *g = reinterpret_cast<GLIDERSTRUCT *>(c->Buggy);
    // The first call only connects the creature with the shared vehicle; movement starts with the
    // next tick.
    if (!g) {
        c->Buggy = reinterpret_cast<NEWBUGGY *>(&PlayerGlider);
        PlayerGlider.creature = c;
        return;
    }
    ProcessTimer(&g->hitSoundTime);
    ProcessTimer(&g->collideTime);
    // Has to come before the movement, since impact_test sweeps from here to the new position.
    g->oldPos = g->pos;
    if (g->dead)
        g->health = 0;
    const bool out = g->dead || g->health <= 0;
    // On levels 24 and 26 a vehicle without health leaves normal flight at once. On the others it
    // flies on as a wreck under ControlGlider until it hits something.
    if (out && Level == LEVEL_SPACEARENA) {
        DeadGliderPemi(g);
        return;
    }
    if (out && Level == LEVEL_WEATHERBOSS) {
        g->smokeTime = Level_DeadTime;
        GliderSmoke(g);
        // The explosion is started just once; from then on explode is nonzero and this branch
        // merely keeps smoking.
        if (g->explode == 0)
            ExplodeGlider(g);
        return;
    }
    if (g->explode != 0) {
        g->smokeTime = Level_DeadTime;
        GliderSmoke(g);
        // Counts ticks to the next blast. The wreck stays where it is and repeats the blast each
        // second until the restart that explode_now asked for takes effect.
        if (--g->explode > 0)
            return;
        g->explode = tick_count_s();
        AddGameDebris(24, &g->pos);
        return;
    }
    const float dt = dt_s();
    ProcessTimer(&g->smokeTime);
    // The controls set pitch and bank targets and ease the tilt; the movement after them turns
    // that tilt into heading and velocity. In the other order the vehicle would respond a tick
    // late.
    ControlGlider(g, pad);
    if (Level == LEVEL_WEATHERBOSS) {
        ProcessGliderMovementWB(g, dt);
        ControlGliderWeatherBoss(g, pad);
    } else {
        ProcessGliderMovement(g, dt);
    }
    enemy_fire_hits(g);
    // The player's shots and bombs collect what they touch here. Their damage to enemies is worked
    // out by the enemies' own code.
    GliderBulletsHitThings(g);
    if (Level == LEVEL_FIREFLY || Level == LEVEL_RESEARCH)
        GliderBombsHitThings(g);
    // Marks the vehicle dead in the tick its health runs out, before the impact test and the smoke
    // look at it.
    if (g->health <= 0) {
        g->health = 0;
        g->dead = 1;
        g->smokeTime = Level_DeadTime;
    }
    impact_test(g);
    GliderSmoke(g);
    vehicle_pickups(g);
    // Remembered after the movement has seen both flags, so that the movement can tell the tick of
    // entering a tornado from being inside one.
    g->wasInTornado = g->inTornado;
    history(g);
    ProcessTimer(&g->tiltOverrideTime);
    GliderFire(g, pad);
    if (Level == LEVEL_FIREFLY)
        exhaust(g);
    camera_smoothing(g);
    // Runs after the movement, so the intro's camera point uses this tick's position. During the
    // intro this call also flies the vehicle.
    if (Level == LEVEL_FIREFLY || Level == LEVEL_SPACEARENA)
        ProcessFireFlyIntro();
    engine(g);
    if (Level == LEVEL_SPACEARENA && g->spinTime == 0.0f && g->creature) {
        for (int k = 0; k < 3; k++) {
            kavec_s at = mtx_pos(g->creature->mtxLOCATOR[k]);
            AddGameDebris(159, &at);
        }
    }
}

void ControlGlider__retail(GLIDERSTRUCT *g, kapad_s *pad)
{
    const float dt = dt_s();
    const uint32_t held = fly_held(pad);
    const float dx = g->pos.x - Level_GliderCentreX, dz = g->pos.z - Level_GliderCentreZ;
    const float dist = KaFsqrt(dx * dx + dz * dz);
    if (Level != LEVEL_WEATHERBOSS) {
        ProcessTimer(&g->liftTime);
        // A barrel roll may start only inside the arena, alive, free of plane, tornado and ending,
        // and not on levels 18 and 24.
        if (Level != LEVEL_FIREFLY && g->spinTime == 0.0f && !g->carried && dist < Level_GliderRadius && !g->dead &&
            !FlyingLevelExtro && !g->returning) {
            // The roll state is signed by direction: 3 just started, 2 past upside down, 1 coming
            // level, 0 none. Allowing 1 lets the next roll the same way begin before the last has
            // quite ended.
            if ((held & FLY_BTN_R2) && (g->roll == 0 || g->roll == 1)) {
                g->roll = 3;
                MyGameSfx(SFX_ROLL, &g->pos, 0x7FFF);
            } else if ((held & FLY_BTN_L2) && (g->roll == -1 || g->roll == 0)) {
                g->roll = -3;
                MyGameSfx(SFX_ROLL, &g->pos, 0x7FFF);
            }
        }
    }
    // The stick, from the left stick's raw report bytes (0..255, 127 the
    // middle): the pad's axis values are already centred.
    int sx = pad ? pad->report[6] - 127 : 0, sy = pad ? pad->report[7] - 127 : 0;
    // The direction buttons override the stick with full deflection. Up is negative in the report,
    // which is why the vector below uses -sy.
    if (held & FLY_UP)
        sy = -127;
    else if (held & FLY_DOWN)
        sy = 127;
    if (held & FLY_LEFT)
        sx = -127;
    else if (held & FLY_RIGHT)
        sx = 127;
    // The player has no say during the ending, under the plane, in a tornado's spin or in the
    // level-24 intro; the targets below then follow from a centred stick.
    if (FlyingLevelExtro || g->carried || g->spinTime > 0.0f || (Level == LEVEL_WEATHERBOSS && WBIntroOn))
        sx = sy = 0;
    const kavec_s s = {(float)sx, 0.0f, (float)-sy};
    const float m = vlen(s);
    // Inside the dead zone of 32 nothing happens, and from its edge the strength grows from 0, so
    // there is no jump. Full deflection gives (127 - 32) * 1.02 / 96, about 1.01, which is cut to
    // 1.
    if (m >= 32.0f) {
        float k = (m - 32.0f) * 1.02f / 96.0f;
        k = k > 1.0f ? 1.0f : k < -1.0f ? -1.0f : k;
        kamtx_s r;
        // Rebuilds the stick's direction with the corrected strength, so a diagonal is no stronger
        // than a straight push.
        KaMtxSetRotationY(&r, KaAtan2D(s.x, s.z));
        kavec_s v = vturn(r, kavec_s{0.0f, 0.0f, k});
        g->steerX = v.x;
        g->steerZ = v.z;
    } else {
        g->steerX = g->steerZ = 0.0f;
    }
    if (g->dead) {
        // The side to fall to is drawn once by chance and kept, so the wreck does not waver.
        if (g->deadDir == 0)
            g->deadDir = (om_ee_s32(frand() * 16.0f) & 2) ? 1 : -1;
        // A dead vehicle steers itself: 0.8 forward is a nose-down target of 32 degrees, and 0.5
        // sideways a bank of 30.
        g->steerZ = 0.8f;
        g->steerX = (float)g->deadDir * 0.5f;
    }
    // Pitch target.
    if (Level == LEVEL_WEATHERBOSS && WBIntroOn) {
        g->tiltXTarget = WBIntroDestTiltX;
    } else {
        g->tiltXTarget = -g->steerZ * 40.0f;
        if (!WBIntroOn && !g->dead) {
            // The lowest pitch allowed. Normally it is out of reach, after a ground contact it
            // forces the nose up, and near the floor it takes over from both.
            float low = g->liftTime != 0.0f ? g->liftTime * 40.0f : -100.0f;
            // Within 1.3 units of the floor the nose is pushed up by 10 degrees per unit: 0.3
            // above the floor gives at least 10 degrees, and at the floor 13.
            if (g->pos.y < Level_GliderFloor + 1.3f)
                low = (Level_GliderFloor + 1.3f - g->pos.y) * 10.0f;
            if (g->pos.y > Level_GliderCurrentCeiling - 1.3f) {
                // The mirror image at the ceiling: exactly at it the pitch may be -13 degrees at
                // most, so the vehicle has to sink.
                float cap = (g->pos.y - (Level_GliderCurrentCeiling - 1.3f)) * -10.0f;
                if (g->tiltXTarget > cap)
                    g->tiltXTarget = cap;
            } else {
                // A lowered ceiling ends as soon as the vehicle is clear below it. The 36 that the
                // carrying plane sets holds until the vehicle is under 34.7.
                Level_GliderCurrentCeiling = Level_GliderCeiling;
                if (g->tiltXTarget > 100.0f)
                    g->tiltXTarget = 100.0f;
            }
            // Applied after the upper limit, so when the two contradict each other the floor wins.
            if (g->tiltXTarget < low)
                g->tiltXTarget = low;
        }
    }
    float hx = 0.2f;
    if (Level == LEVEL_FARM)
        hx = g->tiltXTarget != 0.0f ? TORNSeekTiltXTimeNonZero : TORNSeekTiltXTimeZero;
    else if (Level == LEVEL_SPACEARENA)
        hx = g->tiltXTarget != 0.0f ? STREVVIXSeekTiltXTimeNonZero : STREVVIXSeekTiltXTimeZero;
    SeekAngHalfLife360f(&g->tiltX, g->tiltXTarget, hx, dt);
    // Barrel roll.
    if (g->roll != 0) {
        // The tilt as it was before this tick's step. Comparing it with the new one shows when the
        // roll passes 180 degrees, where the sign flips, and when it passes level.
        const float r = Rationalise360f(g->tiltZ);
        if (g->roll == -2 && g->tiltZ < 45.0f)
            g->roll = -1;
        else if (g->roll == 2 && g->tiltZ > -45.0f)
            g->roll = 1;
        // The last 30 degrees slow down in proportion to what is left: at 60 ticks a second, 30
        // degrees away gives 5 a tick. Within one degree the step is fixed at 1, which guarantees
        // that level is crossed and the roll ends.
        if ((g->roll == 1 || g->roll == -1) && KaFabs(g->tiltZ) <= 30.0f)
            g->rollSpeed = KaFabs(g->tiltZ) > 1.0f ? KaFabs(g->tiltZ * 20.0f * dt * 0.5f) : 1.0f;
        else
            SeekHalfLife(&g->rollSpeed, fly_rate(7.2f, 6.0f), 0.05f, dt);
        bool ended = false;
        if (g->roll > 0) {
            const float t = Rationalise360f(r + g->rollSpeed);
            g->tiltZ = t;
            // Passing upside down turns the sign, and only then can a later crossing of 0 count as
            // the end. Without this stage the start of the roll at 0 would end it.
            if (r >= 0.0f && t < 0.0f) {
                g->roll = 2;
                return;
            }
            if (g->roll == 1 && r < 0.0f && t >= 0.0f)
                ended = true;
        } else {
            const float t = Rationalise360f(r - g->rollSpeed);
            g->tiltZ = t;
            if (r <= 0.0f && t > 0.0f) {
                g->roll = -2;
                return;
            }
            if (g->roll == -1 && r > 0.0f && t <= 0.0f)
                ended = true;
        }
        // While rolling, the bank belongs to the roll, so the steering and the return to the arena
        // below are skipped.
        if (!ended)
            return;
        g->roll = 0;
        g->tiltZ = 0.0f;
    }
    // Roll target and the return to the arena.
    if (g->tiltOverrideTime == 0.0f)
        g->tiltZTarget = g->steerX * 60.0f;
    if (Level == LEVEL_WEATHERBOSS && WBIntroOn)
        g->tiltZTarget = WBIntroDestTiltZ;
    bool steer = false;
    float d = 0.0f;
    if (Level == LEVEL_WEATHERBOSS) {
        d = Rationalise360f(g->targetAngleY - g->angleY);
        // On level 24 the heading is fixed; a correction is forced only when the vehicle is more
        // than 10 units off the middle.
        steer = (g->pos.x > 10.0f && d > 0.0f) || (g->pos.x < -10.0f && d < 0.0f);
    } else if (dist > Level_GliderRadius || g->returning) {
        // The vehicle left the arena: steer it back until it heads inward.
        // Its nose is its local -z, so heading inward means its heading
        // points away from the centre.
        g->returning = 1;
        d = Rationalise360f((float)KaAtan2D(dx, dz) / VEH_DEG_TO_ANG - g->angleY);
        steer = true;
    }
    if (steer) {
        // The return ends when the heading is within 2 degrees of the way home, not when the
        // vehicle is back inside. This keeps it from dithering along the edge.
        if (KaFabs(d) < 2.0f)
            g->returning = 0;
        float lo, hi;
        // Limits for the bank rather than a bank of its own: a heading error of 45 degrees asks
        // for at least 30 degrees of bank and leaves the player free to bank harder the same way.
        if (d > 90.0f)
            lo = 60.0f, hi = 1000.0f;
        else if (d > 0.0f)
            lo = d / 1.5f, hi = 1000.0f;
        else if (d >= -90.0f)
            lo = -1000.0f, hi = d / 1.5f;
        else
            lo = -1000.0f, hi = -60.0f;
        g->tiltZTarget = g->tiltZTarget < lo ? lo : g->tiltZTarget > hi ? hi : g->tiltZTarget;
    }
    const float hz = g->tiltOverrideTime != 0.0f ? SeekTiltZOveride
                     : g->tiltZTarget != 0.0f   ? SeekTiltZNonZero
                                                : SeekTiltZZero;
    SeekHalfLife(&g->tiltZ, g->tiltZTarget, hz, dt);
}

void ProcessGliderMovement__retail(GLIDERSTRUCT *g, float dt)
{
    ProcessTimer(&g->spinTime);
    // Runs once on entering a tornado. The vehicle is thrown in a random direction at 45 to 60
    // units a second, up to 12.5 up or down, multiplied by the tornado's scale.
    if (g->inTornado && !g->wasInTornado) {
        const float a = frand() * 360.0f;
        const kavec_s v = {0.0f, frand() * 25.0f - 12.5f, frand() * 15.0f + 45.0f};
        if (Level != LEVEL_SPACEARENA) {
            kamtx_s r;
            KaMtxSetRotationY(&r, deg_to_ang(a));
            g->vel = vmul(vturn(r, v), g->tornadoScale);
        }
        g->spinSpeed = (frand() * 1200.0f - 600.0f) * g->tornadoScale;
        MyGameSfx(SFX_ROLL, &g->pos, 0x7FFF);
        // A tornado of scale 2, as InitDrez sets it, costs 25 health. Nothing is lost if the
        // vehicle is still spinning from the last one.
        if (Level != LEVEL_SPACEARENA && !immune() && g->spinTime <= 0.0f) {
            g->health = om_ee_s32((float)g->health - g->tornadoScale * 12.5f);
            if (g->health < 0)
                g->health = 0;
        }
        buzz(g, fly_rate(BEENHITTORNBUZZTIME, 15));
        rumble(g, BEENHITTORNRUMTIME);
        // Two seconds of spin, and one second in which the camera catches up afterwards.
        g->spinTime = 2.0f;
        g->camTime = 1.0f;
    }
    // The spin fades because it is multiplied by the time left. In normal flight the bank turns
    // the vehicle by twice its angle per second, so 30 degrees of bank turn it 60 degrees a
    // second; a barrel roll does not turn it.
    if (g->spinTime != 0.0f)
        g->angleY = g->angleY + g->spinSpeed * dt * g->spinTime;
    else if (g->roll == 0)
        g->angleY = Level == LEVEL_WEATHERBOSS ? 0.0f : g->angleY + g->tiltZ * 2.0f * dt;
    const float px = Level == LEVEL_SPACEARENA ? 2.0f * g->tiltX : g->tiltX;
    kamtx_s M, N;
    // M is the inverse of N: the same turns negated and in reverse order. It brings the velocity
    // into the vehicle's frame, where slip and forward speed can be treated separately.
    KaMtxSetRotationY(&M, deg_to_ang(-g->angleY));
    KaMtxRotateX(&M, deg_to_ang(-px));
    KaMtxRotateZ(&M, deg_to_ang(-g->tiltZ));
    zxy(&N, g->tiltZ, px, g->angleY);
    ProcessTimer(&g->fixVelTime);
    const kavec_s kept = g->vel;
    // The share of the old velocity that is kept: all of it while more than two seconds remain,
    // then falling evenly to nothing.
    const float u = g->fixVelTime > FIXVELFADETIME ? 1.0f : g->fixVelTime / FIXVELFADETIME;
    kavec_s local = vturn(M, g->vel);
    // Negative because the nose is the local -z. During a barrel roll the target drops to an
    // eighth, so the vehicle loses forward speed.
    g->speedTarget = -Level_GliderSpeed * (g->roll != 0 ? 0.125f : 1.0f);
    SeekHalfLife(&g->speed, g->speedTarget, 1.0f, dt);
    const bool wb = Level == LEVEL_WEATHERBOSS;
    SeekHalfLife(&local.x, 0.0f, wb ? 0.2f : WBFRICX, dt);
    SeekHalfLife(&local.y, 0.0f, wb ? 0.1f : WBFRICY, dt);
    // Pitch trades height for speed: a nose 20 degrees down aims at 1.2 times the speed, 20
    // degrees up at 0.8 times.
    SeekHalfLife(&local.z, (1.0f - g->tiltX * 0.01f) * g->speed, 0.5f, dt);
    g->vel = vadd(vmul(vturn(N, local), 1.0f - u), vmul(kept, u));
    // Under the plane the position is set by MovePlane; moving it here as well would pull the
    // vehicle off its hook.
    if (!g->carried)
        g->pos = vadd(g->pos, vmul(g->vel, dt));
    // A barrel roll also pushes the vehicle sideways at up to 10 units a second while its state is
    // 2 or 3, fading out when it levels.
    const float side = g->roll <= -2 ? 10.0f : g->roll >= 2 ? -10.0f : 0.0f;
    SeekHalfLife(&g->sideSpeed, side, side == 0.0f ? 0.5f : 0.3f, dt);
    kamtx_s y;
    KaMtxSetRotationY(&y, deg_to_ang(g->angleY));
    g->pos = vadd(g->pos, vmul(vturn(y, kavec_s{g->sideSpeed, 0.0f, 0.0f}), dt));
}

void GliderSmoke(GLIDERSTRUCT *g)
{
    CharacterModel *model = flyer_model(GLIDER_FLYER);
    if (!model)
        return;
    if (g->dead)
        g->smokeTime = Level_DeadTime;
    float amount = g->smokeTime;
    // Caps the number of smoking spots for a wreck. With a dead time of 8, spots 0 to 10 may
    // smoke, as far as there are slots.
    const float limit = Level_DeadTime - 3.0f;
    int i = 0;
    // Each spot uses up half a second of the smoke time, so a fresh hit lights one spot and steady
    // damage lights more.
    for (; i < GLIDER_SMOKERS && amount > 0.0f && (float)i * 0.5f <= limit; i++) {
        if (g->smokeLoc[i] == SMOKE_FREE) {
            // The search starts at a random locator and goes round all 16, passing over ones the
            // model lacks or a lower slot already uses. If nothing is left the slot stays free.
            const int r = om_ee_s32(frand() * 16.0f);
            for (int k = 0; k < 16; k++) {
                const int loc = (r + k) & 15;
                if (!model->pLOCATOR[loc])
                    continue;
                bool taken = false;
                for (int j = 0; j < i; j++)
                    taken = taken || g->smokeLoc[j] == loc;
                if (!taken) {
                    g->smokeLoc[i] = (int8_t)loc;
                    break;
                }
            }
        }
        if (g->smokeLoc[i] != SMOKE_FREE) {
            // A puff leaves when 3 has been collected: an amount of 3 or more puffs every tick, an
            // amount of 1 every third tick.
            g->smokeAcc[i] = g->smokeAcc[i] + (amount < 3.0f ? amount : 3.0f);
            if (g->smokeAcc[i] >= 3.0f) {
                g->smokeAcc[i] = g->smokeAcc[i] - 3.0f;
                if (g->creature) {
                    kavec_s at = mtx_pos(g->creature->mtxLOCATOR[g->smokeLoc[i]]);
                    AddGameDebrisRot(29, &at, 1, 0x4000, 0);
                }
            }
        }
        amount = amount - 0.5f;
    }
    // Slots beyond the present amount are released, so the next damage picks new places.
    for (; i < GLIDER_SMOKERS; i++) {
        g->smokeLoc[i] = SMOKE_FREE;
        g->smokeAcc[i] = 0.0f;
    }
}

// The pad and the sound react even with the cheat on; only the loss of the vehicle is skipped.
void ExplodeGlider(GLIDERSTRUCT *g)
{
    buzz(g, fly_rate(BEENHITBIGBUZZTIME, 15));
    rumble(g, BEENHITBIGRUMTIME);
    MyGameSfx(Level == LEVEL_SPACEARENA ? 208 : 86, nullptr, 0x3FFF);
    if (InvincibilityCHEAT)
        return;
    explode_now(g);
}

void DeadGliderPemi(GLIDERSTRUCT *g)
{
    const float dt = dt_s();
    // One-time start of the tumble: a random direction at 2 units a second and random spins of up
    // to 180 degrees a second on two axes.
    if (!g->tumbleOn) {
        g->tumbleOn = 1;
        g->tumbleTime = 3.0f;
        kavec_s r = {frand() - 0.5f, frand() - 0.5f, frand() - 0.5f};
        KaVecNorm(&r, &r);
        g->vel = vmul(r, 2.0f);
        g->tumbleSpinX = (frand() - 0.5f) * 360.0f;
        g->tumbleSpinZ = (frand() - 0.5f) * 360.0f;
        AddGameDebris(24, &g->pos);
    }
    g->health = 0;
    g->pos = vadd(g->pos, vmul(g->vel, dt));
    g->tiltX = g->tiltX + g->tumbleSpinX * dt;
    g->tiltZ = g->tiltZ + g->tumbleSpinZ * dt;
    if (ProcessTimer(&g->tumbleTime)) {
        // After three seconds the vehicle explodes once. The huge value keeps the timer from
        // running out again while the restart is on its way.
        g->tumbleTime = 1000000.0f;
        ExplodeGlider(g);
    }
}

void DrawGlider(creature_s *c)
{
    const GLIDERSTRUCT *g = &PlayerGlider;
    // Under the plane the vehicle hangs level at the position MovePlane recorded, whatever its own
    // angles are.
    if (Level == LEVEL_FARM && g->carried) {
        KaMtxSetRotationX(&mTEMP, 0);
        KaMtxRotateY(&mTEMP, 0);
        KaMtxTranslate(&mTEMP, &GliderAutoPosition);
    } else {
        const float p = Level == LEVEL_SPACEARENA ? 2.0f * g->tiltX : Level == LEVEL_FARM ? g->tiltX : g->tiltX + 15.0f;
        zxy(&mTEMP, g->tiltZ, p, g->angleY);
        kavec_s at = g->pos;
        KaMtxTranslate(&mTEMP, &at);
    }
    // Drawing also refills the creature's locator matrices, from which the muzzle, the smoke and
    // the engine trails of the following ticks are taken.
    if (CharacterModel *model = flyer_model(flyer_id()))
        DrawCharacterModel(model, &c->obj.anim, &mTEMP, nullptr, 1, nullptr, c->mtxLOCATOR, c->momLOCATOR, &c->obj);
}

void AddGliderHitPoints(void)
{
    PlayerGlider.health = PlayerGlider.health + 25 > 100 ? 100 : PlayerGlider.health + 25;
}

int GetGliderHealthPercentage(creature_s *c)
{
    // A creature that has no vehicle attached yet counts as undamaged.
    const GLIDERSTRUCT *g = c ? reinterpret_cast<const GLIDERSTRUCT *>(c->Buggy) : nullptr;
    return g ? g->health : 100;
}

void DrawGliderDebugStuff(void) {}

// ---- shots and bombs ------------------------------------------------------

void ResetGliderBullets(void)
{
    // Puts every record of both pools on its free list. Until this has run once the free counts
    // are 0, so no shot can be fired.
    for (int e = 0; e < 2; e++) {
        shotpool_s p = pool_of(e);
        for (int i = 0; i < p.size; i++)
            p.freel[i] = &p.recs[i];
        *p.nfree = p.size;
        *p.nused = 0;
    }
}

// A life of 0 marks a free bomb, so clearing the memory empties both pools.
void ClearGliderBombs(void)
{
    memset(GliderBombs, 0, sizeof GliderBombs);
    memset(EnemyGliderBombs, 0, sizeof EnemyGliderBombs);
}

gliderbullet_s *GrabGliderBullet(int enemy)
{
    shotpool_s p = pool_of(enemy);
    // An empty pool gives null instead of recycling a flying shot. The record that is returned
    // still holds the values of its last use, so the caller has to set life, armLife, matrix and
    // velocity.
    if (*p.nfree <= 0)
        return nullptr;
    gliderbullet_s *r = p.freel[--*p.nfree];
    p.used[(*p.nused)++] = r;
    return r;
}

int AddGliderBullet(kamtx_s *mtx, kavec_s *position, kavec_s *velocity, int enemy)
{
    gliderbullet_s *r = GrabGliderBullet(enemy);
    if (!r)
        return 0;
    if (enemy) {
        r->life = enemy_shot_life();
        r->armLife = (int16_t)(r->life - 1);
    } else {
        // The range is set by the life: about 0.75 seconds on level 26, 1.5 on level 13 and 3
        // elsewhere.
        r->life = (int16_t)(Level == LEVEL_SPACEARENA ? fly_rate(37, 45)
                            : Level == LEVEL_FARM    ? fly_rate(75, 90)
                                                     : fly_rate(150, 180));
        // Higher than the life ever is, so a player's shot can hit from its very first test.
        r->armLife = (int16_t)(r->life + 1);
    }
    r->mtx = *mtx;
    set_mtx_pos(&r->mtx, *position);
    r->vel = vmul(*velocity, dt_s());
    return 1;
}

// Takes a position in the used list, not a pool index. The last used entry moves into the gap, so
// a loop that frees entry i has to look at i again instead of going on.
void FreeGliderBullet(int used, int enemy)
{
    shotpool_s p = pool_of(enemy);
    if (used < 0 || used >= *p.nused)
        return;
    gliderbullet_s *r = p.used[used];
    p.used[used] = p.used[--*p.nused];
    p.freel[(*p.nfree)++] = r;
    ++*p.frees;
}

void ProcessGliderBullets(void)
{
    for (int e = 0; e < 2; e++) {
        shotpool_s p = pool_of(e);
        int i = 0;
        while (i < *p.nused) {
            gliderbullet_s *b = p.used[i];
            kavec_s at = vadd(mtx_pos(b->mtx), b->vel);
            set_mtx_pos(&b->mtx, at);
            // Four puffs spaced a quarter of a tick's travel apart fill the gap between two
            // positions, so the player's shots leave an unbroken line.
            if (!e && Level != LEVEL_SPACEARENA && !Paused) {
                for (int k = 0; k < 4; k++) {
                    kavec_s t = vsub(at, vmul(b->vel, 0.25f * (float)k));
                    AddGameDebris(44, &t);
                }
            }
            // Tested for exactly 0, so a life must start above 0. After a free, slot i holds
            // another shot and is handled without advancing.
            if (--b->life == 0)
                FreeGliderBullet(i, e);
            else
                i++;
        }
    }
}

void DrawGliderBullets(void)
{
    for (int e = 0; e < 2; e++) {
        shotpool_s p = pool_of(e);
        const int row = Level == LEVEL_SPACEARENA ? (e ? OBJ_LAZER_GREEN : OBJ_LAZER_RED) : (e ? OBJ_AMMO : OBJ_GROBO);
        for (int i = 0; i < *p.nused; i++)
            draw_obj(row, &p.used[i]->mtx);
    }
}

int CollideGliderBullets__retail(kavec_s *position, float radius, int pool, float yscale, int debris, int deflect)
{
    // Tests one pool against an ellipsoid of the given radius whose height is radius / yscale.
    // Hits are used up or, with deflect, bounced off; the result tells only whether there was one.
    shotpool_s p = pool_of(pool != 0);
    const int kind = (Level == LEVEL_FIREFLY || Level == LEVEL_SPACEARENA || pool == 0) ? 26 : 25;
    const float r2 = radius * radius;
    int any = 0;
    int i = 0;
    while (i < *p.nused) {
        gliderbullet_s *b = p.used[i];
        // Not armed yet: the saucers test their own side's shots too and would otherwise swallow
        // them at the muzzle.
        if (!(b->life < b->armLife)) {
            i++;
            continue;
        }
        kavec_s at = mtx_pos(b->mtx);
        kavec_s d = vsub(at, *position);
        // The box test is cheap and drops most shots before the exact one. Height counts times
        // yscale: radius 2 and a yscale of 1 / 3.8 reach 7.6 up and down.
        if (KaFabs(d.x) > radius || KaFabs(d.z) > radius || KaFabs(d.y) > radius / yscale ||
            d.x * d.x + (d.y * yscale) * (d.y * yscale) + d.z * d.z > r2) {
            i++;
            continue;
        }
        any = 1;
        if (!deflect) {
            AddGameDebris(kind, &at);
            FreeGliderBullet(i, pool != 0);
            if (debris) {
                kavec_s from = *position;
                AddDeb3(&from, 3 + qrand() % 3, 3, nullptr);
            }
            // Freeing has put another shot into slot i, so it is tested next without moving on.
            continue;
        }
        // Put the shot back on the surface along its own path, then bounce
        // it off if it is still going in. A shot with no speed, or one at
        // the very centre, has no path or normal: it keeps its place and
        // direction.
        kavec_s ds = {d.x, d.y * yscale, d.z};
        const kavec_s v = b->vel;
        const double vv = (double)vdot(v, v);
        if (vv > 0.0) {
            const double vd = (double)vdot(v, ds);
            // Solves for the time at which the shot's path crosses the surface and takes the
            // earlier crossing, usually a little in the past. Doubles keep the difference of large
            // squares accurate, and a negative discriminant counts as 0.
            const double disc = (2.0 * vd) * (2.0 * vd) - 4.0 * vv * ((double)vdot(ds, ds) - (double)r2);
            const double t = -(2.0 * vd + fabs(sqrt(disc > 0.0 ? disc : 0.0))) / (2.0 * vv);
            ds = vadd(ds, vmul(v, (float)t));
            at = vadd(*position, ds);
            set_mtx_pos(&b->mtx, at);
        }
        const float dd = vdot(ds, ds);
        const float vdn = vdot(v, ds);
        if (vdn < 0.0f && dd > 0.0f) {
            // Mirrors the velocity at the surface. The offset is not of unit length, which is why
            // the term is divided by its square.
            kavec_s nv = vadd(v, vmul(ds, -2.0f * vdn / dd));
            b->vel = nv;
            GliderBulletReflectPos = at;
            // The shot's model has to point along the new path, so its matrix is rebuilt from
            // scratch: yaw from the ground direction, pitch from the velocity with that yaw taken
            // out.
            const int yaw = KaAtan2D(nv.x * -100.0f, nv.z * -100.0f);
            kamtx_s ry;
            KaMtxSetRotationY(&ry, -yaw);
            kavec_s w = vturn(ry, nv);
            const int pitch = KaAtan2D(w.y * 100.0f, w.z * -100.0f);
            KaMtxSetRotationX(&b->mtx, pitch);
            KaMtxRotateY(&b->mtx, yaw);
            // The rebuilt matrix also gets the inverse of yscale on its height, and it replaces
            // whatever scale the shot was fired with.
            const kavec_s sc = {1.0f, 1.0f / yscale, 1.0f};
            KaMtxScale(&b->mtx, &sc);
            KaMtxTranslate(&b->mtx, &at);
            GliderBulletReflectMtx = &b->mtx;
        }
        const int k = Level == LEVEL_SPACEARENA ? (pool ? 72 : 73) : kind;
        AddGameDebris(k, &at);
        i++;
    }
    return any;
}

void GliderBulletsHitThings(GLIDERSTRUCT *g)
{
    int i = 0;
    while (i < UsedGliderBulletNum) {
        // Shots have no body of their own, so a small temporary one is made at each position for
        // the pickup code.
        obj_s b = probe_body(mtx_pos(UsedGliderBulletList[i]->mtx));
        if (take_pickups(g, &b, false))
            FreeGliderBullet(i, 0);
        else
            i++;
    }
}

void GliderBombsHitThings(GLIDERSTRUCT *g)
{
    // Bombs are tested in place in their fixed array; a hit simply sets the life to 0.
    for (gliderbomb_s &bomb : GliderBombs) {
        if (!bomb.life)
            continue;
        obj_s b = probe_body(bomb.pos);
        if (take_pickups(g, &b, false))
            bomb.life = 0;
    }
}

int AddGliderBomb(kavec_s *position, kavec_s *velocity, float heading, int enemy, kavec_s *target, kavec_s *targetvel,
                  int kind)
{
    int n;
    gliderbomb_s *pool = bombs_of(enemy, &n);
    gliderbomb_s *b = nullptr;
    // Stops at the first free record. With none left the caller gets 0 and has to try again later.
    for (int i = 0; i < n && !b; i++)
        if (pool[i].life == 0)
            b = &pool[i];
    if (!b)
        return 0;
    // Ten seconds at either tick rate, after which an unspent bomb disappears.
    b->life = fly_rate(500, 600);
    b->pos = *position;
    b->vel = vmul(*velocity, dt_s());
    b->angleY = heading;
    b->dropSpeed = fly_rate(-0.004f, -1.0f / 300.0f);
    // The homing fields keep old values here, which is harmless because process_bombs leaves the
    // enemy branch before reading them.
    if (enemy)
        return 1;
    b->underwater = 0;
    if (Level == LEVEL_RESEARCH) {
        // On level 36 the bomb homes at once and reads the gun's aim point in place.
        b->targetpntr = target;
        b->targetvelpntr = &ZeroTargetVel;
        b->moving = 0;
        b->homeDelay = 0.0f;
    } else if (kind != 0) {
        // A saucer is followed through pointers into its record, so the bomb sees each move and
        // the jump to a great height when the saucer is destroyed.
        b->moving = 1;
        b->targetpntr = target;
        b->targetvelpntr = targetvel;
        b->homeDelay = 0.35f;
    } else {
        // A fixed target is copied into the bomb, or its own position is used when there is none.
        // What happens to the target afterwards does not affect the bomb.
        b->ownTarget = target ? *target : b->pos;
        b->targetpntr = &b->ownTarget;
        b->targetvelpntr = &ZeroTargetVel;
        b->moving = 0;
        b->homeDelay = 0.35f;
    }
    return 1;
}

void ProcessGliderBombs(void)
{
    process_bombs(0);
    process_bombs(1);
}

// One bomb per call: the first that is inside is used up and its place kept in
// GliderBombCollisionPos. A second one in the same tick is found by the next call.
int CollideGliderBombs(kavec_s *position, kavec_s *radii, int enemy, float heading)
{
    int n;
    gliderbomb_s *pool = bombs_of(enemy, &n);
    // The largest radius makes a box that holds the ellipsoid in any heading, so this test can run
    // before the rotation.
    float big = radii->x > radii->y ? radii->x : radii->y;
    big = big > radii->z ? big : radii->z;
    kamtx_s r;
    KaMtxSetRotationY(&r, deg_to_ang(-heading));
    for (int i = 0; i < n; i++) {
        gliderbomb_s &b = pool[i];
        if (!b.life)
            continue;
        kavec_s d = vsub(b.pos, *position);
        if (KaFabs(d.x) > big || KaFabs(d.y) > big || KaFabs(d.z) > big)
            continue;
        // Turned into the target's own frame and divided by the radii, the ellipsoid becomes a
        // ball of radius 1, and a length of at most 1 is a hit.
        d = vturn(r, d);
        d = {d.x / radii->x, d.y / radii->y, d.z / radii->z};
        if (vdot(d, d) <= 1.0f) {
            b.life = 0;
            GliderBombCollisionPos = b.pos;
            return 1;
        }
    }
    return 0;
}

void DrawGliderBombs(void)
{
    if (!obj_bound(OBJ_BOMB))
        return;
    for (int e = 0; e < 2; e++) {
        int n;
        gliderbomb_s *pool = bombs_of(e, &n);
        for (int i = 0; i < n; i++) {
            const gliderbomb_s &b = pool[i];
            if (!b.life)
                continue;
            kamtx_s m;
            // Pitch follows the present velocity, while yaw stays the heading of the launch.
            const float h = KaFsqrt(b.vel.x * b.vel.x + b.vel.z * b.vel.z);
            KaMtxSetRotationX(&m, KaAtan2D(b.vel.y * 100.0f, h * 100.0f));
            KaMtxRotateY(&m, deg_to_ang(b.angleY));
            kavec_s at = b.pos;
            KaMtxTranslate(&m, &at);
            draw_obj(OBJ_BOMB, &m);
        }
    }
}

// ---- fire and lock-on -----------------------------------------------------

void GliderFire__retail(GLIDERSTRUCT *g, kapad_s *pad)
{
    kamtx_s a;
    aim_matrix(g, &a);
    const float dt = dt_s();
    if (Level == LEVEL_SPACEARENA) {
        // The sight's point is worked out before the early returns below, so the sight keeps
        // moving with the vehicle when firing is not allowed.
        GliderTargetPos = vadd(vadd(g->pos, vturn(a, kavec_s{0.0f, -0.1f, 0.0f})),
                               vmul(vturn(a, kavec_s{0.0f, -3.5f, -133.333f}), fly_rate(0.74f, 0.7416667f)));
    } else if (Level == LEVEL_FARM) {
        GliderTargetPos = vadd(locator0(g), vmul(vturn(a, kavec_s{0.0f, -8.5f, -50.0f}), 1.5f));
    }
    if (g->dead)
        return;
    ProcessTimer(&g->fireTime);
    // The last condition is the pause between two shots. It also holds back the lock-on, so no new
    // target can be picked right after a launch.
    if (WBIntroOn || FlyingLevelExtro || FlyingLevelCompleteTimer == 0.0f || g->carried || g->fireTime != 0.0f)
        return;
    const bool held = (fly_held(pad) & FLY_BTN_FIRE) != 0;
    if (Level == LEVEL_FIREFLY || Level == LEVEL_RESEARCH) {
        lock_on(g, a, held);
        return;
    }
    if (!held)
        return;
    const kavec_s up = vturn(a, kavec_s{0.0f, 1.0f, 0.0f}), right = vturn(a, kavec_s{1.0f, 0.0f, 0.0f});
    const kavec_s half = {0.5f, 0.5f, 0.5f};
    if (Level == LEVEL_FARM || Level == LEVEL_WEATHERBOSS) {
        // The muzzle is scattered by up to a quarter unit up, down and sideways, so a stream of
        // shots does not look like one line.
        kavec_s muzzle = vadd(vadd(locator0(g), vmul(up, (frand() - 0.5f) * 0.5f)), vmul(right, (frand() - 0.5f) * 0.5f));
        kavec_s v;
        if (Level == LEVEL_FARM) {
            v = vturn(a, kavec_s{0.0f, TornFireY, -50.0f});
        } else {
            kavec_s aim = WeatherBossFirePoint;
            // Moves the aim point along z to allow for the vehicle's own speed. At a flying speed
            // of 20 and 100 units to go, that is 100 * 20 / 180, about 11 units.
            aim.z = aim.z - (muzzle.z - aim.z) * Level_GliderSpeed / (WBBULLETSPEED - Level_GliderSpeed);
            kavec_s to = vsub(aim, muzzle);
            KaVecNorm(&v, &to);
            v = vmul(v, WBBULLETSPEED);
        }
        kamtx_s sm = a;
        KaMtxScale(&sm, &half);
        // With the pool empty the function leaves before the waiting time is set, so the next tick
        // tries again and no sound is played.
        if (!AddGliderBullet(&sm, &muzzle, &v, 0))
            return;
        if (Level == LEVEL_FARM) {
            g->fireTime = fly_rate(0.12f, 0.10f);
            MyGameSfx(139, &muzzle, 0x7FFF);
        } else {
            // Six ticks expressed in seconds.
            g->fireTime = WBBULLETFIRERATE * dt;
            kavec_s l0 = locator0(g);
            MyGameSfx(85, &l0, 0x7FFF);
        }
        buzz(g, 3);
        return;
    }
    if (Level == LEVEL_SPACEARENA) {
        kavec_s muzzle;
        const kavec_s *const pair[2] = {&SpaceFirePosA, &SpaceFirePosB};
        for (const kavec_s *fp : pair) {
            // The two guns sit 0.75 to either side and their shots get one unit a second inward,
            // so the paths slowly close up.
            kavec_s dir = vturn(a, kavec_s{-fp->x / 0.75f, 0.0f, -120.0f});
            // Set back by half a tick of flight, because the shots make a full step before they
            // are drawn.
            muzzle = vsub(vadd(g->pos, vturn(a, *fp)), vmul(dir, dt / 2.0f));
            AddGliderBullet(&a, &muzzle, &dir, 0);
        }
        g->fireTime = fly_rate(0.12f, 0.10f);
        MyGameSfx(207, &muzzle, 0x1FFF);
        buzz(g, 3);
    }
}

int PickGliderTarget(kavec_s **point, kavec_s **vel, int *kind)
{
    if (FlyingLevelExtro || PlayerGlider.carried)
        return 0;
    float best;
    if (Level == LEVEL_RESEARCH) {
        // Each search receives the best value so far and has to beat it, so the order matters only
        // for ties. Starting at 0 rules out everything beside or behind the camera.
        best = GetBigGunBestTarget(0.0f, point, vel, kind);
    } else {
        best = GetBattleShipBestTarget(0.0f, point, vel, kind);
        best = GetGunBoatBestTarget(best, point, vel, kind);
        best = GetQubboBestTarget(best, point, vel, kind);
    }
    // The out parameters may hold a candidate even when the answer is 0, because the cone is
    // checked only here.
    return best > PICK_CONE;
}

float GetBigGunBestTarget(float best, kavec_s **point, kavec_s **vel, int *kind)
{
    for (biggun_s &g : BigGunList) {
        // A gun that is destroyed or faces away from the vehicle is not offered.
        if (!g.active || g.health <= 0 || !clear_toward_vehicle(g.aimPoint))
            continue;
        const float c = view_cos(g.aimPoint);
        if (c > best) {
            best = c;
            *point = &g.aimPoint;
            *vel = &ZeroTargetVel;
            *kind = 0;
        }
    }
    return best;
}

int StillLockedOnTarget(kavec_s *point)
{
    if (FlyingLevelExtro || !point)
        return 0;
    // The cone for keeping a lock is wider than the one for gaining it, 0.9 against 0.96 or about
    // 26 degrees against 16. A target near the edge therefore does not flicker between the two.
    return view_cos(*point) > HOLD_CONE && clear_toward_vehicle(*point);
}

void DrawGliderTarget(void)
{
    kavec_s cam = camera_at();
    kavec_s dir = vsub(GliderTargetPos, GameCam.pos);
    const float l = vlen(dir);
    if (l == 0.0f || !obj_bound(OBJ_TARGET))
        return;
    // The sight is drawn 5 units from the camera on the line to the aim point, so its size on
    // screen does not depend on how far that point is.
    kavec_s at = vadd(cam, vmul(dir, 5.0f / l));
    kamtx_s m = GameCam.mtx;
    const kavec_s s = {0.2f, 0.2f, 0.0f};
    KaMtxPreScale(&m, &s);
    set_mtx_pos(&m, at);
    draw_obj(OBJ_TARGET, &m);
}

// ---- the chase camera -----------------------------------------------------

void GliderCam(cammtx_s *camera)
{
    if (Level == LEVEL_WEATHERBOSS) {
        GliderCamWeatherBoss(camera);
        return;
    }
    const GLIDERSTRUCT *g = &PlayerGlider;
    const float dt = dt_s();
    // The camera's own last position is the start for the easing below, so a level reset has to
    // place the matrix first or the camera would fly in from elsewhere.
    const kavec_s c = mtx_pos(camera->mtx);
    kavec_s i = c;
    SeekHalfLifeKAVEC(&i, &GliderIntroCamPos, SeekGliderCamTime, dt);
    kavec_s L, K;
    const bool intro_level = Level == LEVEL_FIREFLY || Level == LEVEL_SPACEARENA;
    if (intro_level && FireFlyIntroOn) {
        L = GliderIntroInterest;
        K = i;
        // Kept full during the whole intro; the blend back to the chase view starts when this
        // branch is no longer taken.
        FireFlyIntroTween = FFTWEENTIME;
    } else {
        // The camera looks at a point one unit above the vehicle and sits at an offset behind it,
        // turned by the smoothed pitch and yaw.
        L = {g->pos.x, g->pos.y + 1.0f, g->pos.z};
        kavec_s o = {0.0f, 3.0f, 4.0f};
        if (Level == LEVEL_SPACEARENA) {
            o = {0.0f, 0.75f, 3.0f};
        } else if (Level == LEVEL_FARM) {
            o = TORNADOCAMIDEAL;
            L.y = L.y + TORNADOINTERESTY;
        }
        kamtx_s rx;
        KaMtxSetRotationX(&rx, deg_to_ang(g->camTiltX));
        o = vturn(rx, o);
        kavec_s W;
        kamtx_s ry;
        if (!FlyingLevelExtro) {
            KaMtxSetRotationY(&ry, deg_to_ang(g->camAngleY));
            W = vadd(vturn(ry, o), L);
            ExtroAngOff = 0.0f;
        } else {
            SeekAngLimHalfLife360f(&ExtroAngOff, ExtroTargAng, 120.0f, 0.3f, dt);
            // The share of the closing position grows with the swing, reaching 170 / 180 or about
            // 0.94 at the end, so the camera moves from the chase offset to ExtroIdealPos as it
            // goes round.
            const float w = KaFabs(ExtroAngOff) / 180.0f;
            const kavec_s p = vadd(vmul(o, 1.0f - w), vmul(ExtroIdealPos, w));
            // Still swinging: the end timer is reloaded and the present place, view point and
            // velocity are noted, so the drift can take over from them without a jump.
            if (KaFabs(Rationalise360f(ExtroAngOff - ExtroTargAng)) >= ExtroChangeVal) {
                KaMtxSetRotationY(&ry, deg_to_ang(g->camAngleY + ExtroAngOff));
                W = vadd(vturn(ry, p), L);
                FlyingLevelCompleteTimer = ExtroStillToEndTime;
                ExtroStillVelocity = g->vel;
                ExtroStillCamPos = W;
                ExtroStillInterest = L;
            } else {
                // The swing has arrived. Camera and view point coast on together with the recorded
                // velocity, which dies away, while the vehicle flies out of the picture.
                ExtroStillCamPos = vadd(ExtroStillCamPos, vmul(ExtroStillVelocity, dt));
                ExtroStillInterest = vadd(ExtroStillInterest, vmul(ExtroStillVelocity, dt));
                W = ExtroStillCamPos;
                L = ExtroStillInterest;
                FlyingLevelVictoryDance = 1;
                kavec_s zero = ZERO_VEC;
                SeekHalfLifeKAVEC(&ExtroStillVelocity, &zero, ExtroSeekZeroTime, dt);
            }
        }
        K = c;
        // After the vehicle is lost the camera no longer chases; it goes on with its last step per
        // tick and slows down with a half-life of half a second.
        if (g->dead || g->explode || g->tumbleOn) {
            kavec_s zero = ZERO_VEC;
            SeekHalfLifeKAVEC(&LastVel, &zero, 0.5f, dt);
            K = vadd(c, LastVel);
        } else {
            // LastVel briefly holds the old position; at the end of the branch it becomes the step
            // made this tick, which the coasting above needs.
            LastVel = c;
            SeekHalfLifeKAVEC(&K, &W, g->carried ? CameraSeekSpeedAutoPilot : SeekGliderCamTime, dt);
            if (intro_level && FireFlyIntroTween != 0.0f && FFTWEENTIME != 0.0f) {
                // Runs from 1 to 0 over a quarter of a second, giving view point and position from
                // the intro a shrinking share.
                const float t = FireFlyIntroTween / FFTWEENTIME;
                L = vadd(vmul(L, 1.0f - t), vmul(GliderIntroInterest, t));
                K = vadd(vmul(K, 1.0f - t), vmul(i, t));
                ProcessTimer(&FireFlyIntroTween);
            }
            if (Level == LEVEL_FIREFLY && K.y > Level_GliderCeiling - 2.0f)
                K.y = Level_GliderCeiling - 2.0f;
            LastVel = vsub(K, LastVel);
        }
    }
    const kavec_s d = vsub(L, K);
    const float h = KaFsqrt(d.x * d.x + d.z * d.z);
    // Both angles come from the line between camera and view point. Scaling by 256 keeps enough
    // precision for the integer arctangent.
    camera->xrot = KaAtani(om_ee_s32(-d.y * 256.0f), om_ee_s32(h * 256.0f));
    camera->yrot = KaAtani(om_ee_s32(d.x * 256.0f), om_ee_s32(d.z * 256.0f));
    KaMtxSetRotationX(&camera->mtx, deg_to_ang((float)camera->xrot / VEH_DEG_TO_ANG));
    KaMtxRotateY(&camera->mtx, deg_to_ang((float)camera->yrot / VEH_DEG_TO_ANG));
    KaMtxTranslate(&camera->mtx, &K);
    // The matrix carries the place for drawing, pos the same place for the code that reads it
    // directly.
    camera->pos = K;
}

// ---- level 36: the big guns -----------------------------------------------

void WeatherResearchReset(void)
{
    Level_GliderSpeed = 16.0f;
    Level_GliderCeiling = 60.0f;
    Level_GliderFloor = -60.0f;
    Level_GliderCurrentCeiling = 60.0f;
    Level_GliderRadius = 100.0f;
    Level_GliderCentreX = 0.32f;
    Level_GliderCentreZ = 0.09f;
    Level_DeadTime = 8.0f;
    Level_TargetTime = 0.7f;
    // The record is cleared here, so settings in it belong after this call; the limits above are
    // globals and are not affected.
    InitGlider(&PlayerGlider, &WRStartPos, WRStartAng);
    kavec_s cam = vadd(WRStartPos, kavec_s{0.0f, 2.0f, 5.0f});
    // The matrix is given its start place before the cameras are reset, as the chase camera eases
    // on from wherever the matrix is.
    set_mtx_pos(&GameCam.mtx, cam);
    ResetGameCameras(&GameCam, 1);
    ResetGliderBullets();
    InitBigGuns();
    ClearGliderBombs();
}

void InitBigGuns(void)
{
    // Emptied first, since the slots are then filled from the front through BigGunIndx.
    memset(BigGunList, 0, sizeof BigGunList);
    BigGunIndx = 0;
    for (const biggun_row_s &r : BIGGUN_ROWS)
        biggun_setup(&BigGunList[BigGunIndx++], r.pos, r.type, r.pitchmin, r.pitchmax, r.baseyaw, r.yawrange);
}

void InitBigGun(kavec_s *position, int unused, int type, float pitchmin, float pitchmax, float baseyaw, float yawrange)
{
    (void)unused;
    // Adds one gun after those already placed and ignores the call when the list is full or the
    // slot is in use.
    if (BigGunIndx < 0 || BigGunIndx >= VEH_BIGGUNS)
        return;
    biggun_s *g = &BigGunList[BigGunIndx++];
    if (g->active)
        return;
    biggun_setup(g, *position, type, pitchmin, pitchmax, baseyaw, yawrange);
}

void ProcessBigGuns(void)
{
    for (biggun_s &g : BigGunList)
        if (g.active)
            ProcessBigGun(&g);
}

void ProcessBigGun(biggun_s *g)
{
    const float dt = dt_s();
    kavec_s one = {1.0f, 1.0f, 1.0f};
    // A torpedo within one unit destroys the gun whatever its health, as long as it has some.
    if (CollideGliderBombs(&g->pos, &one, 0, 0.0f)) {
        AddGameDebris(26, &g->pos);
        if (g->health > 0)
            g->state = BIGGUN_DESTROYED;
    }
    // Entry actions, run once per change of state. Destroying a gun in a time trial adds two
    // seconds to TimeTrialWait; returning to state 1 makes the gun ready to fire.
    if (g->state != g->oldState) {
        if (g->state == BIGGUN_DESTROYED) {
            g->health = 0;
            if (TimeTrial)
                TimeTrialWait = TimeTrialWait + 2.0f;
        } else if (g->state == 1) {
            g->fireTimer = 0.0f;
        }
        g->oldState = g->state;
    }
    kavec_s d = vsub(PlayerGlider.lagPos, g->pos);
    const float l = vlen(d);
    // Leads the lagged target for a shell speed of 30 units a second: at a distance of 60 it aims
    // two seconds of the vehicle's velocity ahead.
    d = vadd(d, vmul(PlayerGlider.lagVel, l / 30.0f));
    if (g->state == BIGGUN_DESTROYED) {
        AddGameDebrisRot(g->smokeKind, &g->pos, 1, 0, 0);
        return;
    }
    if (g->state == 0) {
        g->state = 1;
        return;
    }
    if (g->state != 1)
        return;
    kamtx_s r;
    // The direction is brought into the gun's base frame, so that the yaw found next can be
    // checked against a range that is symmetric about 0.
    KaMtxSetRotationY(&r, deg_to_ang(-g->baseYaw));
    kavec_s m;
    KaVecMtxRotate(&m, &d, &r);
    float Y = (float)KaAtan2D(m.x * 100.0f, m.z * 100.0f) / VEH_DEG_TO_ANG;
    const int okYaw = LimitAng360f(&Y, -g->yawRange, g->yawRange);
    // With the yaw turned out of the direction, what remains is height against distance, which
    // gives the pitch.
    KaMtxSetRotationY(&r, deg_to_ang(-Y));
    kavec_s n;
    KaVecMtxRotate(&n, &m, &r);
    float P = -(float)KaAtan2D(n.y * 100.0f, n.z * 100.0f) / VEH_DEG_TO_ANG;
    const int okPitch = LimitAng360f(&P, g->pitchMin, g->pitchMax);
    // The gun keeps turning toward the limited angles even when the target is out of reach, so it
    // waits at the edge nearest to it.
    g->pitchRate = rate_toward(Rationalise360f(P - g->pitch), 5.0f, 90.0f);
    g->pitch = g->pitch + g->pitchRate * dt;
    g->yawRate = rate_toward(Rationalise360f(Y - g->yaw), 10.0f, 180.0f);
    g->yaw = g->yaw + g->yawRate * dt;
    // A volley starts only with the target inside both ranges. The timer then runs from 10
    // seconds: shells leave until it falls below 6, and the remaining six seconds are the pause.
    if (ProcessTimer(&g->fireTimer) && okYaw && okPitch) {
        g->burst = 0;
        g->fireTimer = 10.0f;
    }
    if (g->fireTimer >= 6.0f) {
        // Starts from 0, so the first tick of a volley fires at once; biggun_shell reloads the
        // count for the next shell.
        g->burst--;
        if (g->burst < 0)
            biggun_shell(g);
    }
}

int GetCurrentWeatherResearchObjectives(void) { return big_guns_left(); }

void DrawBigGun(biggun_s *g)
{
    const kavec_s s = {1.5f, 1.5f, 1.5f};
    KaMtxSetScale(&mTEMP, &s);
    KaMtxRotateX(&mTEMP, deg_to_ang(g->pitch));
    KaMtxRotateY(&mTEMP, deg_to_ang(g->baseYaw + g->yaw));
    KaMtxTranslate(&mTEMP, &g->pos);
}

void DrawBigGuns(void)
{
    for (biggun_s &g : BigGunList)
        if (g.active)
            DrawBigGun(&g);
}

void DrawWeatherResearchLevelExtra(void) { research_draw(); }

void ProcessWeatherResearchLevel(void) { research_tick(); }

// ---- flying levels: collisions, saucers and level 13 ----------------------
// The flying levels' body-to-body tests and the saucers' look-ahead; the
// four alien saucers with their respawns and teleports; level 13's
// airships, tornadoes and the plane that carries the vehicle in.

tornado_s TornadoList[VEH_TORNADOES];
plane_s PlayerPlane;
int32_t ACTIVEBLIMPCOUNT = 6;
kavec_s FarmCameraStart = {50.0f, 75.0f, -140.0f}, FarmZepplinStart = {-50.0f, 50.0f, -44.0f};
float FarmZepplinSpeed = 22.0f, FarmZepplinTimer = 2.5f, jtemp1 = -25.0f;
// Two effect handles per tornado, at 2 * i and 2 * i + 1; -1 means that no effect is running.
int32_t yorvtorn[YORV_HANDLES] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t yorvemit;
// Shapes for the airship collision: the hull's radius with its height stretch, then the flat disc
// PropYOff above it. BigRad is the outer distance inside which the exact test is worth doing.
float DrezRad = 2.0f, DrezY = 3.8f, PropRad = 8.0f, PropY = 0.1f, PropYOff = 4.0f, BigRad = 18.0f;
// Points on the vehicle in its own frame. They are joined in this order into a closed outline of
// five edges.
kavec_s GliderCollPoints[5] = {
    {1.6f, 0.3f, -0.3f}, {0.0f, 0.3f, -0.9f}, {-1.6f, 0.3f, -0.3f}, {-0.5f, 0.8f, 1.8f}, {0.5f, 0.8f, 1.8f}};

qubbo_s EnemyQubbo[VEH_QUBBOS];
qubbo_s *CurrentAggressor;
// NumQubbosFiring collects during a tick and LastNumQubbosFiring holds the finished count of the
// one before, so a saucer's decision does not depend on its place in the list.
int32_t NumQubbosFiring, LastNumQubbosFiring, QubboTeleportIndx, QubboCollisionCounter;
// x, y, z and heading. The resets of levels 13 and 18 use the first four, and later returns draw
// from all of them.
qubbostart_s QubboStartPoints[QUBBO_START_POINTS] = {
    {0.0f, 28.0f, 100.0f, 0.0f},    {-100.0f, 24.0f, 0.0f, 90.0f}, {0.0f, 32.0f, -100.0f, 180.0f},
    {100.0f, 34.0f, 0.0f, 270.0f},  {-25.0f, 26.0f, 75.0f, 0.0f},  {-25.0f, 22.0f, 25.0f, 90.0f},
    {-75.0f, 18.0f, 25.0f, 180.0f}, {25.0f, 38.0f, 75.0f, 0.0f},   {25.0f, 14.0f, 25.0f, 90.0f},
    {75.0f, 22.0f, 25.0f, 180.0f},  {-25.0f, 18.0f, -75.0f, 0.0f}, {-25.0f, 24.0f, -25.0f, 90.0f},
    {-75.0f, 22.0f, -25.0f, 180.0f}, {25.0f, 28.0f, -75.0f, 0.0f}, {25.0f, 34.0f, -25.0f, 90.0f},
    {75.0f, 16.0f, -25.0f, 180.0f},
};
// Places in the camera's frame, 60 units ahead and 40 to either side. TeleportVel has the matching
// velocities, each toward the middle of the view.
kavec_s TeleportPos[VEH_QUBBOS] = {{-40.0f, 5.0f, 60.0f}, {40.0f, 5.0f, 60.0f}, {-40.0f, -5.0f, 60.0f}, {40.0f, -5.0f, 60.0f}};
kavec_s TeleportVel[VEH_QUBBOS] = {{14.0f, 0.0f, 0.0f}, {-14.0f, 0.0f, 0.0f}, {14.0f, 0.0f, 0.0f}, {-14.0f, 0.0f, 0.0f}};
kavec_s QubboFirePosA = {0.3f, -0.4f, -0.75f}, QubboFirePosB = {-0.3f, -0.4f, -0.75f};
float QubboAlter = 3.0f, OIDQUBPITCHSLOPE = -6.5f;
int32_t UFOEXPLODEID = 208, STREVVIXQUBBOVOL = 8704, OIDQUBPITCH = 512;

namespace {

enum {
    QUBBO_ACTION = 29,
    PLANE_CHARACTER = 81,
    PLANE_ACTION = 34,
    DREZ_CHARACTER = 67,
    DREZ_ACTION = 70,
    SFX_QUBBO_HIT = 140,
    SFX_QUBBO_FIRE = 96,
    SFX_GLIDER_EXPLODE = 86,
    SFX_SHIP_HIT = 199,
    SFX_SPACE_FIRE = 207,
    SFX_SPACE_ENGINE = 209,
    SFX_SPACE_ENEMY_HIT = 211,
    SFX_PLANE_RELEASE = 130,
    SFX_DREZ_EXPLODE = 95,
    FX_EXPLOSION = 23,
    FX_EXPLOSION2 = 24,
    FX_FLAME = 29,
    FX_POOP = 69,
    FX_QUBBO_TRAIL = 160,
    FX_TORNADO = 45,
    FX_LEAVES = 46,
    FX_TORN1 = 106,
    FX_TORN2 = 107,
    MAX_POLY = 32, // the bit mask holds one bit a segment
};

// Means that a saucer has no height to seek and flies level. It lies far below the heights that
// qubbo_roam picks.
const float NO_HEIGHT = -100.0f;
// Where a destroyed saucer's position is put. It lies above GONE_TARGET_Y, which is how torpedoes
// notice.
const float GONE_Y = 200000.0f;
const float TORNADO_Y = 27.0f;
const kavec_s DREZ_SPOTS[VEH_BLIMPS] = {{0.0f, 50.0f, 0.0f},      {0.0f, 50.0f, 160.0f},   {152.0f, 50.0f, 49.0f},
                                        {94.0f, 50.0f, -129.0f}, {-94.0f, 50.0f, -129.0f}, {-152.0f, 50.0f, 49.0f}};

// dx² + (dy × k)² + dz² against r².
float scaled_d2(kavec_s a, kavec_s b, float k)
{
    const float dx = a.x - b.x, dy = (a.y - b.y) * k, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
// A sphere test with height scaled by k, so a k below 1 makes the region taller. It compares
// squares and counts the surface as inside.
bool within(kavec_s a, kavec_s b, float r, float k) { return scaled_d2(a, b, k) <= r * r; }
float heading_to(kavec_s d) { return (float)KaAtan2D(d.x, d.z) / VEH_DEG_TO_ANG; }
float flat_len(kavec_s d) { return KaFsqrt(d.x * d.x + d.z * d.z); }
float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Called after damage from collisions: it also pulls a negative health back to 0 and starts the
// full smoke.
void vehicle_dies_at_zero(GLIDERSTRUCT *g)
{
    if (g->health > 0)
        return;
    g->dead = 1;
    g->health = 0;
    g->smokeTime = Level_DeadTime;
}

int qubbo_slot(const qubbo_s *q) { return (int)(q - EnemyQubbo); }

// The saucers' models by level and slot; level 13 swaps them round when
// one comes back.
int qubbo_character(int slot, bool again)
{
    static const int first[VEH_QUBBOS] = {91, 94, 93, 92}, later[VEH_QUBBOS] = {92, 91, 94, 93};
    if (Level == LEVEL_FIREFLY)
        return 95;
    if (Level == LEVEL_SPACEARENA)
        return 130 + slot;
    return again ? later[slot] : first[slot];
}

// With a null record the first free slot is used; with a given one, as in respawns and teleports,
// that record is overwritten.
qubbo_s *qubbo_setup(qubbo_s *q, kavec_s at, float heading, bool again)
{
    for (int i = 0; i < VEH_QUBBOS && !q; i++)
        if (EnemyQubbo[i].state == 0)
            q = &EnemyQubbo[i];
    if (!q)
        return nullptr;
    // The whole record is cleared, so damage, timers and aiming state do not survive. Values that
    // should differ from a fresh start must be set after this call.
    memset(q, 0, sizeof *q);
    q->pos = at;
    q->angle = q->destangle = heading;
    q->destheight = NO_HEIGHT;
    q->state = 1;
    // The wait after a destruction that sets no time of its own. It runs only while the slot is
    // empty.
    q->respawntimer = 10.0f;
    q->hits = 2;
    if (!MyInitModelNew(&q->draw, qubbo_character(qubbo_slot(q), again), QUBBO_ACTION, 0, nullptr, &q->pos))
        return nullptr;
    return q;
}

// The model's frame: the saucer's nose is its local -z.
void qubbo_frame(const qubbo_s *q, kamtx_s *m) { zxy(m, q->roll, -q->pitch, q->angle + 180.0f); }

void qubbo_attack_steer(qubbo_s *q, bool carry)
{
    const GLIDERSTRUCT *g = &PlayerGlider;
    const kavec_s d = vsub(g->lagPos, q->pos);
    // Aims ahead of the lagged target by the time a shot at 80 units a second needs to get there.
    const kavec_s t = vadd(g->lagPos, vmul(g->lagVel, vlen(d) / 80.0f));
    q->destangle = heading_to(vsub(t, q->pos));
    if (carry || !q->aligned) {
        // Without alignment the pitch simply follows the height difference, 4 degrees per unit: a
        // vehicle 5 units higher gives -20, a climb. Once aligned, the true angle to the target is
        // used.
        q->destpitch = -d.y * 4.0f;
        // Positive pitch is a dive, which is not allowed from below the floor.
        if (q->destpitch > 0.0f && q->pos.y < Level_GliderFloor)
            q->destpitch = 0.0f;
    } else {
        q->destpitch = Rationalise360f((float)KaAtan2D(-d.y, flat_len(d)) / VEH_DEG_TO_ANG);
    }
    q->destpitch = clampf(q->destpitch, -40.0f, 40.0f);
}

void qubbo_roam(qubbo_s *q, bool was_attacking)
{
    // An attack goes on for a while after contact is lost. Until its timer runs out the saucer
    // still steers at the player, and only then does it return to wandering.
    q->attacktimer = q->attacktimer - dt_s();
    if (q->attacktimer > 0.0f) {
        if (q->state != 1) {
            qubbo_attack_steer(q, true);
            return;
        }
    } else {
        q->attacktimer = 0.0f;
        q->state = 1;
    }
    if (was_attacking) {
        // After an attack it levels off for 1 to 5 seconds, more often short than long, before
        // choosing a height.
        q->heighttimer = frand() * frand() * 4.0f + 1.0f;
        q->destheight = NO_HEIGHT;
    }
    if (q->gracetimer == 0.0f) {
        if (ProcessTimer(&q->heighttimer)) {
            q->heighttimer = frand() * 8.0f + 6.0f;
            // Somewhere between 3 units above the floor and 3 below the ceiling; on level 13, with
            // 16 and 66, that is 19 to 63.
            q->destheight = Level_GliderFloor + 3.0f + frand() * (Level_GliderCeiling - Level_GliderFloor - 6.0f);
        }
        // 8 degrees per unit of height to go, at most 22.5, so the saucer flattens out as it
        // arrives.
        q->destpitch = q->destheight == NO_HEIGHT ? 0.0f : clampf((q->pos.y - q->destheight) * 8.0f, -22.5f, 22.5f);
        if (ProcessTimer(&q->turntimer)) {
            // Every 7 to 15 seconds the course changes by 45 to 175 degrees to one side or the
            // other.
            q->turntimer = frand() * 8.0f + 7.0f;
            const bool away = frand() >= 0.5f;
            const float by = frand() * 130.0f + 45.0f;
            q->destangle = away ? q->destangle - by : q->destangle + by;
        }
    }
    const kavec_s off = {q->pos.x - Level_GliderCentreX, 0.0f, q->pos.z - Level_GliderCentreZ};
    // 0.81 is 0.9 squared: beyond nine tenths of the arena's radius a course that leads outward is
    // replaced by one within 45 degrees of the way to the centre.
    if (off.x * off.x + off.z * off.z > 0.81f * Level_GliderRadius * Level_GliderRadius) {
        const float home = heading_to(off) + 180.0f;
        q->turntimer = frand() * 8.0f + 10.0f;
        const float e = Rationalise360f(home - q->destangle);
        if (e < -90.0f || e > 90.0f)
            q->destangle = home - 45.0f + frand() * 90.0f;
    }
}

// Whether a shot may leave this tick; on level 26 only in the first
// quarter second of each volley.
bool qubbo_decide_fire(qubbo_s *q)
{
    const GLIDERSTRUCT *g = &PlayerGlider;
    // Besides saying no, this clears the firing and alignment flags, so the count for the next
    // tick and the steering do not work with old values.
    if (FireFlyIntroOn || FlyingLevelExtro || g->dead || g->returning || q->gracetimer > 0.0f || q->dying) {
        q->firing = 0;
        q->headon = q->aligned = 0;
        q->volleytimer = 0.75f;
        return false;
    }
    const kavec_s d = vsub(g->lagPos, q->pos);
    q->dist = vlen(d);
    const float ep = Rationalise360f(q->pitch - q->destpitch), ea = Rationalise360f(q->angle - q->destangle);
    q->aligned = ep > -15.0f && ep < 15.0f && ea > -10.0f && ea < 10.0f;
    // True when the vehicle is not moving away from the saucer. It later also chooses the speed
    // and decides how far off a shot is allowed.
    q->headon = vdot(g->vel, d) <= 0.0f;
    // The more saucers fired last tick, the nearer this one must be.
    const float w = (float)(LastNumQubbosFiring - q->firing + 1) * q->dist;
    int f;
    // A saucer that was on screen may fire from furthest away, one outside the view needs half
    // that distance head-on, and a mere chase allows only 30, and just for the first ten seconds.
    // With two others firing, a distance of 30 counts as 90.
    if (q->seen)
        f = q->aligned && w < 120.0f;
    else if (q->aligned && q->headon && w < 60.0f)
        f = 1;
    else
        f = q->aligned && q->chasetime < 10.0f && w < 30.0f;
    if (Level == LEVEL_FARM && !q->headon)
        f = 0;
    q->firing = f;
    NumQubbosFiring += f;
    // Asks TeleportManager for a new place after five full seconds out of sight, unless the saucer
    // is firing or has just been moved.
    q->teleport = q->unseentime >= 5.0f && !f && q->teleporttimer == 0.0f;
    if (Level != LEVEL_SPACEARENA)
        return true;
    if (!f) {
        // Not firing refills the volley, so the next one starts at its full length.
        q->volleytimer = q->volleytimer + dt_s() > 0.75f ? 0.75f : q->volleytimer + dt_s();
        return true;
    }
    if (ProcessTimer(&q->volleytimer))
        q->volleytimer = 0.75f;
    // The timer runs from 0.75 to 0 and starts over. Shots are allowed down to 0.5, which is the
    // first quarter second of each round.
    return q->volleytimer >= 0.5f;
}

void qubbo_fire(qubbo_s *q)
{
    const float dt = dt_s();
    kamtx_s m;
    qubbo_frame(q, &m);
    if (Level == LEVEL_SPACEARENA) {
        const kavec_s *const muzzles[2] = {&QubboFirePosA, &QubboFirePosB};
        kavec_s start = q->pos;
        for (const kavec_s *mz : muzzles) {
            kavec_s v = vturn(m, kavec_s{0.0f, -QubboAlter, -80.0f});
            // Set back by one tick of flight, because the shots are moved later in the same tick.
            start = vsub(vadd(vturn(m, *mz), q->pos), vmul(v, dt));
            AddGliderBullet(&m, &start, &v, 1);
        }
        q->firedelay = 3;
        // The two guns fire every few ticks, but the sound is played at most once in nine.
        if (q->sfxdelay < 1) {
            q->sfxdelay = 9;
            MyGameSfx(SFX_SPACE_FIRE, &start, 0x3FFF);
        }
        return;
    }
    kavec_s v = {(frand() - 0.25f) * 6.0f, 0.0f, -80.0f};
    v.y = (frand() - 0.5f) * 6.0f - QubboAlter;
    kavec_s mz = {0.15f, 0.0f, -0.65f};
    // Odd shots mirror both muzzle and sideways drift, so the fire alternates between the two
    // sides.
    if (q->shotcount & 1) {
        v.x = -v.x;
        mz.x = -mz.x;
    }
    q->shotcount++;
    v = vturn(m, v);
    mz = vadd(vturn(m, mz), q->pos);
    const kavec_s small = {0.8f, 0.8f, 0.8f};
    KaMtxScale(&m, &small);
    // If no shot was free the delay stays 0, and the saucer tries again on the next tick.
    if (AddGliderBullet(&m, &mz, &v, 1)) {
        q->firedelay = 5;
        GameSfx(SFX_QUBBO_FIRE, &mz);
    }
}

// A teleport point in front of the camera, kept above the floor; false when
// the vehicle or a saucer is too near it.
bool teleport_point(int k, kavec_s *t)
{
    *t = vplace(GameCam.mtx, TeleportPos[k]);
    if (t->y < Level_GliderFloor)
        t->y = Level_GliderFloor;
    return SafeFromCollisions(t) != 0;
}

void plane_animate(plane_s *p)
{
    if (p->draw.Model)
        MyAnimateModelNew(&p->draw, VehAnimRate());
}

void smoke_at(int row, const kamtx_s &m, kavec_s local)
{
    kavec_s at = vplace(m, local);
    AddGameDebrisRot(row, &at, 1, 0, 0);
}

} // namespace

// ---- collisions ----

int LinesIntersectEllipse(kavec_s *points, int n, kavec_s *centre, float radius, float yscale)
{
    // Returns a bit per edge of the closed outline: bit j is set when edge j passes through the
    // ellipsoid. The limit of 32 comes from the bits of the result.
    if (n <= 0 || n > MAX_POLY)
        return 0;
    kavec_s p[MAX_POLY + 1];
    for (int i = 0; i < n; i++) {
        p[i] = points[i];
        // Squeezes heights toward the centre so that the ellipsoid becomes a sphere. With a yscale
        // of 3.8, a point 3.8 above the centre counts as 1 above. CollideGliderBullets takes the
        // reciprocal, hence the 1 / DrezY passed there.
        p[i].y = (p[i].y - centre->y) / yscale + centre->y;
    }
    p[n] = p[0];
    const float r2 = radius * radius;
    int mask = 0;
    for (int j = 0; j < n; j++) {
        const kavec_s ab = vsub(p[j + 1], p[j]), ca = vsub(*centre, p[j]), cb = vsub(*centre, p[j + 1]);
        const float along = vdot(ca, ab), len2 = vdot(ab, ab);
        float d2;
        // Nearest point of the edge: its start when the centre lies before it, its end when the
        // centre lies beyond, else the foot of the perpendicular, whose distance follows from
        // Pythagoras.
        if (along < 0.0f)
            d2 = vdot(ca, ca);
        else if (vdot(cb, ab) > 0.0f)
            d2 = vdot(cb, cb);
        else if (len2 == 0.0f)
            d2 = vdot(ca, ca); // a segment from a point to itself: the distance to that point
        else
            d2 = vdot(ca, ca) - along * along / len2;
        if (r2 > d2)
            mask |= 1 << j;
    }
    return mask;
}

int PossIntersect(kavec_s *posa, kavec_s *vela, kavec_s *posb, kavec_s *velb, float near, float maxtime)
{
    // Tells whether two bodies are about to meet: 0 for no, 1 when they fly against each other, -1
    // when they go roughly the same way. Callers use the sign to choose the side to turn to.
    const kavec_s d = vsub(*posa, *posb), w = vsub(*velb, *vela);
    const float dl = vlen(d);
    bool threat = dl < near;
    // Beyond the near distance the first body must be heading within 30 degrees of the other, the
    // cosine being 0.866.
    if (!threat && om_ee_fdiv(-vdot(d, *vela), vlen(*vela) * dl) >= 0.866f) {
        // Time until the gap is closed at the present rate. Bodies 15 apart that approach at 10 a
        // second give 225 / 150, or 1.5 seconds; bodies that draw apart give a negative time.
        const float t = om_ee_fdiv(vdot(d, d), vdot(d, w));
        threat = t > 0.0f && t < maxtime;
    }
    if (!threat)
        return 0;
    return vdot(*vela, *velb) <= 0.0f ? 1 : -1;
}

int CollidePlayerPoint(kavec_s *point, float radius2, int damage)
{
    GLIDERSTRUCT *g = &PlayerGlider;
    // For hits by things other than pool shots. radius2 is already squared, and a return of 1
    // tells the caller that the point struck.
    const kavec_s d = vsub(*point, g->pos);
    if (vdot(d, d) > radius2)
        return 0;
    const int before = g->health;
    if (!immune())
        g->health -= damage;
    g->smokeTime = g->smokeTime + (float)damage * 0.125f;
    if (damage != 0) {
        buzz(g, BEENHITBIGBUZZTIME * 25 / damage);
        rumble(g, BEENHITBIGRUMTIME * 25 / damage);
    }
    // Smoke from such hits is limited to 4.5 seconds, enough for nine spots.
    if (g->smokeTime > 4.5f)
        g->smokeTime = 4.5f;
    // A strong hit or the fatal one gets the loud sound even when the last one is still recent.
    if (g->hitSoundTime == 0.0f || damage > 4 || (before > 0 && g->health <= 0)) {
        MyGameSfx(SFX_HIT, &g->pos, 0x7FFF);
        g->hitSoundTime = GLIDERHITSOUNDFREQUENCY;
    } else {
        MyGameSfx(GLIDERHITSOUNDOTHERID, &g->pos, 0x4FFF);
    }
    vehicle_dies_at_zero(g);
    return 1;
}

kavec_s *GetRandomGliderLevelEdgePoint(kavec_s *out)
{
    kamtx_s r;
    // A point on the arena's rim in a random direction, at a random height between floor and
    // ceiling; the circle is taken about the world's origin.
    KaMtxSetRotationY(&r, deg_to_ang(frand() * 360.0f));
    *out = vturn(r, kavec_s{0.0f, 0.0f, Level_GliderRadius});
    out->y = Level_GliderFloor + frand() * (Level_GliderCeiling - Level_GliderFloor);
    return out;
}

void CheckGliderCollisions(void)
{
    // Runs once per tick from the level and mostly sets flags: exploded and dying on the saucers,
    // inTornado on the vehicle. MoveQubboUFO and ProcessGliderMovement act on them when they next
    // run.
    GLIDERSTRUCT *g = &PlayerGlider;
    // Level 26's asteroids, satellites and stations come with that level's
    // own code, which is not built yet: their passes are left out here.
    for (qubbo_s &q : EnemyQubbo) {
        if (!q.state || !within(q.pos, g->pos, 1.0f, 1.0f))
            continue;
        // A saucer already going down does no harm to the vehicle, but it still bursts on contact.
        if (!q.dying) {
            if (Level == LEVEL_SPACEARENA)
                MyGameSfx(SFX_SPACE_HIT, &g->pos, 0x7FFF);
            if (!immune())
                g->health -= 25;
            if (!FlyingLevelExtro) {
                buzz(g, BEENHITBIGBUZZTIME);
                rumble(g, BEENHITBIGRUMTIME);
            }
            vehicle_dies_at_zero(g);
        }
        q.exploded = 1;
    }
    if (Level != LEVEL_SPACEARENA) {
        kamtx_s m;
        zxy(&m, g->tiltZ, g->tiltX + 15.0f, g->angleY);
        KaMtxTranslate(&m, &g->pos);
        kavec_s pts[5];
        for (int i = 0; i < 5; i++)
            pts[i] = vplace(m, GliderCollPoints[i]);
        for (drezblimp_s &b : DrezBlimp) {
            if (!b.active || !within(g->pos, b.pos, BigRad, 1.0f))
                continue;
            // First the hull, widened by 3 units, then the flat disc above it with a stretch of
            // 0.1. Which edge was touched does not matter here, only that one was.
            int hit = LinesIntersectEllipse(pts, 5, &b.pos, DrezRad + 3.0f, DrezY);
            if (!hit) {
                kavec_s prop = b.pos;
                prop.y = prop.y + PropYOff;
                hit = LinesIntersectEllipse(pts, 5, &prop, PropRad + 3.0f, PropY);
            }
            if (!hit)
                continue;
            const kavec_s off = vsub(g->pos, b.pos);
            kavec_s n;
            KaVecNorm(&n, &off);
            // The speed along the line away from the airship; negative means still flying into it.
            // A vehicle that is already leaving is not pushed again.
            const float vn = vdot(g->vel, n);
            if (!(vn < 0.0f))
                continue;
            // Replaces the inward speed by 0.2 outward and leaves the sideways part alone. An
            // inward speed of 10 becomes 0.2 away from the hull.
            g->vel = vadd(g->vel, vmul(n, 0.2f - vn));
            const float s = vlen(g->vel);
            if (s > 14.0f)
                g->vel = vmul(g->vel, 14.0f / s);
            if (g->tiltOverrideTime == 0.0f)
                g->tiltZTarget = off.y * g->vel.z + off.z * g->vel.x > 0.0f ? -60.0f : 60.0f;
            // For half a second the vehicle is held in a steep bank that the stick cannot change.
            g->tiltOverrideTime = 0.5f;
            rumble(g, BEENHITBIGRUMTIME);
            buzz(g, BEENHITBIGBUZZTIME);
        }
        // Worked out afresh each tick, so leaving a tornado needs no code of its own. The reach is
        // 5 units per scale, or 10 for the tornadoes of level 13.
        g->inTornado = 0;
        if (!g->dead)
            for (const tornado_s &t : TornadoList)
                if (t.active && within(g->pos, t.pos, 5.0f * t.scale, 1.0f)) {
                    g->tornadoScale = t.scale;
                    g->inTornado = 1;
                }
    }
    for (int a = 0; a < VEH_QUBBOS; a++)
        for (int b = a + 1; b < VEH_QUBBOS; b++) {
            qubbo_s &qa = EnemyQubbo[a], &qb = EnemyQubbo[b];
            if (!qa.state || !qb.state || !within(qa.pos, qb.pos, 1.0f, 1.0f))
                continue;
            // Chance decides which of the two bursts at once and which goes down in a spiral.
            if (frand() < 0.5f) {
                qa.dying = 2;
                qb.exploded = 1;
            } else {
                qa.exploded = 1;
                qb.dying = 2;
            }
        }
    if (Level == LEVEL_FARM)
        for (qubbo_s &q : EnemyQubbo)
            for (const drezblimp_s &b : DrezBlimp)
                if (q.state && b.active && within(q.pos, b.pos, DrezRad + 0.5f, 1.0f / DrezY))
                    q.exploded = 1;
    if (Level == LEVEL_FARM || Level == LEVEL_FIREFLY) {
        if (QubboCollisionCounter < 0 || QubboCollisionCounter >= VEH_QUBBOS)
            QubboCollisionCounter = 0;
        // Only one saucer per tick is tested against the terrain, in turn, so each is tested every
        // fourth tick at a quarter of the cost.
        qubbo_s &q = EnemyQubbo[QubboCollisionCounter];
        if (q.state) {
            kavec_s NullVec = {0.0f, 0.0f, 0.0f};
            kavec_s at = q.pos;
            if (NewRayCast(&at, &NullVec, 0.8f) || q.pos.y < 6.0f)
                q.exploded = 1;
        }
        // The mask of 3 fits a list of four saucers and would have to change with its length.
        QubboCollisionCounter = (QubboCollisionCounter + 1) & 3;
    }
}

void CheckForPotentialMidAirCollisions(void)
{
    GLIDERSTRUCT *g = &PlayerGlider;
    for (int i = 0; i < VEH_QUBBOS; i++) {
        qubbo_s &q = EnemyQubbo[i];
        // Empty slots and saucers already swerving are left out; a swerve is finished before a new
        // one is chosen.
        if (q.state == 0 || q.state == 3)
            continue;
        // The first collision course found sets the swerve.
        int turn = 0;
        for (int j = 0; j < VEH_QUBBOS && !turn; j++) {
            qubbo_s &o = EnemyQubbo[j];
            if (j == i || !o.state)
                continue;
            // Head-on, both turn by the same sign and so part to opposite sides. Flying the same
            // way, the lower index turns one way and the higher the other, since equal turns would
            // keep them together.
            const int r = PossIntersect(&q.pos, &q.vel, &o.pos, &o.vel, 2.0f, 2.0f);
            if (r)
                turn = r == 1 || i < j ? 1 : -1;
        }
        if (!turn && vdot(q.vel, g->vel) >= 0.0f) {
            const int r = PossIntersect(&q.pos, &q.vel, &g->pos, &g->vel, 3.0f, 2.0f);
            if (r)
                turn = i < 2 || r == 1 ? 1 : -1;
        }
        if (Level == LEVEL_FARM)
            for (int j = 0; j < VEH_BLIMPS && !turn; j++) {
                drezblimp_s &b = DrezBlimp[j];
                if (!b.active)
                    continue;
                if (PossIntersect(&q.pos, &q.vel, &b.pos, &b.vel, 2.0f, 2.0f))
                    turn = vdot(q.vel, b.vel) <= 0.0f || i < j ? 1 : -1;
            }
        if (!turn)
            continue;
        q.state = 3;
        // The swerve is a quarter turn from the present heading. MoveQubboUFO holds state 3 until
        // that heading is reached.
        q.destangle = q.angle + (float)turn * 90.0f;
    }
}

// ---- the saucers ----

qubbo_s *InitQubbo(qubbo_s *q, qubbostart_s *start)
{
    return qubbo_setup(q, kavec_s{start->x, start->y, start->z}, start->heading, false);
}

void MoveQubboUFOs(void)
{
    // The old total is saved before the saucers count again, so it always describes a whole tick.
    LastNumQubbosFiring = NumQubbosFiring;
    NumQubbosFiring = 0;
    for (qubbo_s &q : EnemyQubbo) {
        if (q.state) {
            MoveQubboUFO(&q);
        } else if (!FireFlyIntroOn) {
            q.respawntimer = q.respawntimer - dt_s();
            // Clamped to exactly 0, which is the value QubboUFORespawn looks for.
            if (q.respawntimer < 0.0f)
                q.respawntimer = 0.0f;
        }
    }
}

void MoveQubboUFO(qubbo_s *q)
{
    const GLIDERSTRUCT *g = &PlayerGlider;
    const float dt = dt_s();
    // Turning speed in degrees per tick, 60 degrees a second at either rate.
    const float step = fly_rate(1.2f, 1.0f);
    const bool was_attacking = q->state == 2;
    // Both clocks stop at the value their tests ask for, 5 seconds for a teleport and 10 for a
    // chase.
    q->unseentime = q->seen ? 0.0f : q->unseentime + dt > 5.0f ? 5.0f : q->unseentime + dt;
    q->chasetime = q->headon ? 0.0f : q->chasetime + dt > 10.0f ? 10.0f : q->chasetime + dt;
    if (q->sfxdelay > 0)
        q->sfxdelay--;
    ProcessTimer(&q->gracetimer);
    if (q->draw.Model)
        MyAnimateModelNew(&q->draw, VehAnimRate());
    ProcessTimer(&q->teleporttimer);
    if (q->firedelay != 0)
        q->firedelay--;
    // The saucers soak up their own side's shots without harm. Fresh ones pass, thanks to armLife.
    CollideGliderBullets(&q->pos, 1.0f, 1, 1.0f, 0, 0);
    if (Level == LEVEL_FIREFLY) {
        // Only a torpedo brings a saucer down here, at once.
        kavec_s one = {1.0f, 1.0f, 1.0f};
        if (CollideGliderBombs(&q->pos, &one, 0, 0.0f)) {
            q->exploded = 1;
            q->respawntimer = 40.0f;
        }
    } else if (CollideGliderBullets(&q->pos, 1.0f, 0, 1.0f, 0, 0)) {
        if (Level == LEVEL_SPACEARENA)
            MyGameSfx(SFX_SPACE_ENEMY_HIT, &q->pos, 0x3FFF);
        else
            GameSfx(SFX_QUBBO_HIT, nullptr);
        AddScreenGrobo(q->pos.x, q->pos.y, q->pos.z, 1);
        // Being hit ends the quiet time after a teleport, so the saucer can fight back at once.
        q->gracetimer = 0.0f;
        q->hits--;
        // Two hits send a saucer into its spiral. Six more while it falls blow it up early, since
        // the count then stands at -6.
        if (q->hits == 0) {
            q->dying = 1;
            if (Level == LEVEL_SPACEARENA) {
                q->exploded = 1;
                q->respawntimer = 35.0f;
            }
        }
        if (q->hits <= -6) {
            q->exploded = 1;
            q->respawntimer = Level == LEVEL_SPACEARENA ? 35.0f : 40.0f;
        }
        if (!q->dying) {
            // A hit that it survives turns it on the player for 20 seconds, longer than the 12 it
            // gets from merely seeing him.
            q->state = 2;
            q->attacktimer = 20.0f;
            CurrentAggressor = q;
        }
    }
    if (q->exploded || (q->dying && Level == LEVEL_SPACEARENA)) {
        AddGameDebris(FX_EXPLOSION2, &q->pos);
        // State 0 frees the slot. The position is moved away as well, because torpedoes may still
        // hold a pointer to it.
        q->state = 0;
        if (Level == LEVEL_SPACEARENA)
            MyGameSfx(UFOEXPLODEID, &q->pos, 0x7FFF);
        else if (Level == LEVEL_FIREFLY)
            MyGameSfx(SFX_SHIP_HIT, &q->pos, 0x5FFF);
        else
            MyGameSfx(SFX_GLIDER_EXPLODE, &q->pos, 0x7FFF);
        q->pos.y = GONE_Y;
        return;
    }
    QubboSmoke(q);
    if (q->dying) {
        // It spirals down.
        q->destpitch = q->destpitch + fly_rate(0.2f, 0.166667f);
        if (q->destpitch > 45.0f)
            q->destpitch = 45.0f;
        q->destangle = q->destangle + step * 0.3f;
    } else if (q->state == 3) {
        q->attacktimer = 0.0f;
        // The swerve is over when the heading is within a degree. Clearing the attack timer first
        // means that it goes back to wandering, not to the attack it was in.
        const float e = Rationalise360f(q->destangle - q->angle);
        if (e >= -1.0f && e < 1.0f)
            q->state = 1;
    } else {
        bool roam = g->dead || g->explode || FireFlyIntroOn || q->gracetimer > 0.0f;
        if (!roam) {
            const kavec_s d = vsub(g->lagPos, q->pos);
            const float h = flat_len(d);
            const float p = (float)KaAtan2D(-d.y, h) / VEH_DEG_TO_ANG;
            const float e1 = KaFabs(Rationalise360f(p - q->pitch)), e2 = KaFabs(Rationalise360f(heading_to(d) - q->angle));
            // Seen ahead, within 90 degrees sideways and 40 up or down, the player draws an attack
            // from 180 units; from elsewhere he has to come within 90. Level 26 always uses the
            // longer range.
            const float range = Level == LEVEL_SPACEARENA || (e2 < 90.0f && e1 < 40.0f) ? 180.0f : 90.0f;
            if (h < range) {
                q->state = 2;
                q->attacktimer = 12.0f;
                CurrentAggressor = q;
                qubbo_attack_steer(q, false);
            } else {
                roam = true;
            }
        }
        if (roam)
            qubbo_roam(q, was_attacking);
    }
    const float old = q->angle;
    const float e = Rationalise360f(q->destangle - q->angle);
    // The last step lands exactly on the wanted angle, so the saucer does not swing back and forth
    // around it.
    q->angle = KaFabs(e) <= step ? q->destangle : e > 0.0f ? q->angle + step : q->angle - step;
    // The bank follows the turning speed: a steady 60 degrees a second leads to a bank of 60
    // degrees.
    const float r = Rationalise360f(q->angle - old) / dt;
    SeekHalfLife(&q->roll, r, r == 0.0f ? 0.6f : 0.3f, dt);
    SeekHalfLife(&q->pitch, q->destpitch, 0.6f, dt);
    SeekHalfLife(&q->speed, q->headon ? (Level == LEVEL_SPACEARENA ? 18.0f : 14.0f) : 10.0f, 0.8f, dt);
    kamtx_s m;
    zxy(&m, q->roll, q->pitch, q->angle);
    q->vel = vturn(m, kavec_s{0.0f, 0.0f, q->speed});
    q->pos = vadd(q->pos, vmul(q->vel, dt));
    if (q->pos.y > Level_GliderCeiling - 3.0f)
        q->pos.y = Level_GliderCeiling - 3.0f;
    // A saucer going down is exempt from the floor, or it would never reach the height at which it
    // bursts.
    if (!q->dying && q->pos.y < Level_GliderFloor + 3.0f)
        q->pos.y = Level_GliderFloor + 3.0f;
    // The decision runs every tick, even between shots, because it also keeps the alignment, the
    // counts and the teleport request up to date.
    if (qubbo_decide_fire(q) && q->firing && q->firedelay == 0)
        qubbo_fire(q);
    if (Level == LEVEL_SPACEARENA) {
        const int pitch = (int16_t)(om_ee_s32(OIDQUBPITCHSLOPE * q->pitch) + OIDQUBPITCH);
        MyGameSfxLoopVolPitch(SFX_SPACE_ENGINE, &q->pos, STREVVIXQUBBOVOL, pitch);
        kavec_s trail = mtx_pos(q->locator[2]);
        AddGameDebris(FX_QUBBO_TRAIL, &trail);
    }
}

void QubboSmoke(qubbo_s *q)
{
    kamtx_s m;
    qubbo_frame(q, &m);
    KaMtxTranslate(&m, &q->pos);
    if (!q->dying) {
        if (q->hits < 2) {
            q->smokedelay--;
            if (q->smokedelay < 1 && Level != LEVEL_SPACEARENA) {
                smoke_at(FX_FLAME, m, kavec_s{0.0f, 0.2f, 1.0f});
                q->smokedelay = q->hits;
            }
        }
        return;
    }
    const float s = q->smokeside ? -1.0f : 1.0f, y = q->smokeside ? -0.8f : 1.2f;
    smoke_at(FX_FLAME, m, kavec_s{s, 0.2f, 1.0f});
    smoke_at(FX_FLAME, m, kavec_s{0.0f, y, 1.0f});
    // The side alternates each tick, so two flames per tick cover four places on the hull.
    q->smokeside = !q->smokeside;
    smoke_at(FX_POOP, m, kavec_s{0.0f, 0.2f, 1.0f});
}

void QubboUFORespawn(void)
{
    int active = 0;
    qubbo_s *slot = nullptr;
    for (qubbo_s &q : EnemyQubbo) {
        // Finds the first empty slot whose wait is over. At most one saucer returns per tick, and
        // if no start point suits, the next tick tries another.
        active += q.state != 0;
        if (!slot && q.state == 0 && q.respawntimer == 0.0f)
            slot = &q;
    }
    if (active >= VEH_QUBBOS || !slot)
        return;
    const qubbostart_s *p = FindQubboRestartPoint();
    if (p)
        qubbo_setup(slot, kavec_s{p->x, p->y, p->z}, p->heading, true);
}

qubbostart_s *FindQubboRestartPoint(void)
{
    int k = om_ee_s32(frand() * (float)QUBBO_START_POINTS);
    k = k < 0 ? 0 : k >= QUBBO_START_POINTS ? QUBBO_START_POINTS - 1 : k;
    qubbostart_s *p = &QubboStartPoints[k];
    kavec_s at = {p->x, p->y, p->z};
    const kavec_s d = vsub(at, camera_at());
    const kavec_s back = vturn(GameCam.mtx, kavec_s{0.0f, 0.0f, -1.0f});
    // A start point has to be at least 10 units from the camera, behind it, and not within 3 units
    // of the vehicle or a saucer, so that nothing appears in view.
    const bool ok = vdot(d, d) >= 100.0f && vdot(d, back) >= 0.0f && SafeFromCollisions(&at);
    if (DremmInTheHouse)
        DrawCross(&at, ok ? 0x7F7F7F7F : 0x7F00007F, 1.0f);
    return ok ? p : nullptr;
}

int SafeFromCollisions(kavec_s *point)
{
    // 3 units of room around the vehicle and each living saucer; the terrain is not checked.
    if (within(*point, PlayerGlider.pos, 3.0f, 1.0f))
        return 0;
    for (const qubbo_s &q : EnemyQubbo)
        if (q.state && within(*point, q.pos, 3.0f, 1.0f))
            return 0;
    return 1;
}

void TeleportManager(void)
{
    static const float TURN[VEH_QUBBOS] = {-135.0f, -90.0f, 90.0f, 135.0f};
    for (qubbo_s &q : EnemyQubbo) {
        if (!q.state || !q.teleport)
            continue;
        // The places are used in turn. If the next one is blocked, the one after it is tried as
        // well before the saucer has to wait.
        int k = QubboTeleportIndx & 3;
        kavec_s t;
        if (!teleport_point(k, &t)) {
            k = (k + 1) & 3;
            if (!teleport_point(k, &t))
                continue; // asked again next tick
        }
        qubbo_setup(&q, t, PlayerGlider.angleY + TURN[k], true);
        // Set after qubbo_setup, which cleared the record: 0.8 seconds without firing and three
        // before another teleport.
        q.gracetimer = 0.8f;
        q.teleporttimer = 3.0f;
        q.speed = 14.0f;
        q.vel = vturn(GameCam.mtx, TeleportVel[k]);
        QubboTeleportIndx = (QubboTeleportIndx + 1) & 3;
    }
}

void DrawQubbo(qubbo_s *q)
{
    qubbo_frame(q, &mTEMP);
    KaMtxTranslate(&mTEMP, &q->pos);
    om_wide_mark();
    // Whether the saucer was on screen is known only from drawing it. The next tick uses the
    // answer for its firing distance and the time out of sight.
    q->seen = om_wide_seen(MyDrawModelNew(&q->draw, &mTEMP, q->locator));
}

void DrawQubboUFOs(void)
{
    for (qubbo_s &q : EnemyQubbo)
        if (q.state)
            DrawQubbo(&q);
}

// The saucers' debug print belongs to the developer build's font set-up;
// nothing calls it.
void DrawQubboDebugStuff(void) {}

float GetQubboBestTarget(float best, kavec_s **point, kavec_s **vel, int *kind)
{
    for (qubbo_s &q : EnemyQubbo) {
        if (!q.state)
            continue;
        const float c = view_cos(q.pos);
        // Saucers report kind 1, which makes a bomb follow the record through its pointers; fixed
        // targets report 0 and are copied.
        if (c > best) {
            best = c;
            *point = &q.pos;
            *vel = &q.vel;
            *kind = 1;
        }
    }
    return best;
}

// ---- level 13 ----

void FarmReset(void)
{
    // ProcessFarmLevel also calls this a second after an explosion. When a restart or a new level
    // is already on its way, setting up again here would be wasted.
    if (new_mode != -1 || new_level != -1)
        return;
    Level_GliderCentreX = Level_GliderCentreZ = 0.0f;
    Level_GliderSpeed = 13.0f;
    Level_GliderFloor = 16.0f;
    Level_GliderCeiling = 66.0f;
    Level_GliderRadius = 177.5f;
    Level_DeadTime = 8.0f;
    FarmResetTimer = 0;
    set_mtx_pos(&GameCam.mtx, FarmCameraStart);
    InitGlider(&PlayerGlider, nullptr, 0.0f);
    // The vehicle starts hanging under the plane. Its position is still zero here and comes from
    // MovePlane on the first tick.
    PlayerGlider.carried = 1;
    memset(EnemyQubbo, 0, sizeof EnemyQubbo);
    QubboTeleportIndx = 0;
    // Passing no record makes each call take the next empty slot, which the clear above guarantees
    // to exist.
    for (int i = 0; i < VEH_QUBBOS; i++)
        InitQubbo(nullptr, &QubboStartPoints[i]);
    ResetGliderBullets();
    CurrentAggressor = nullptr;
    QubboCollisionCounter = 0;
    InitialiseDrezBlimps();
    InitPlane(&FarmZepplinStart, FarmZepplinSpeed, FarmZepplinTimer);
    if (!PlayerPlane.active) {
        // Without the plane nothing would ever let the vehicle go: it starts
        // free where the plane would have carried it, heading for the arena.
        SDL_LogWarn(OM_LOG_GAME, "level 13: the plane (character %d) has no model; the vehicle starts released",
                    PLANE_CHARACTER);
        PlayerGlider.carried = 0;
        PlayerGlider.returning = 1;
        PlayerGlider.pos = PlayerPlane.pos;
        PlayerGlider.vel = PlayerPlane.vel;
    }
    ResetGameCameras(&GameCam, 1);
    ACTIVEBLIMPCOUNT = VEH_BLIMPS;
    ResetTimeTrial();
}

void ProcessFarmLevel(void)
{
    // The countdown that explode_now started; the level sets itself up again in the tick it
    // reaches 0 and then goes on normally.
    if (FarmResetTimer != 0 && --FarmResetTimer == 0)
        FarmReset();
    TeleportManager();
    MoveQubboUFOs();
    QubboUFORespawn();
    ProcessAllDrezBlimps();
    CheckGliderCollisions();
    CheckForPotentialMidAirCollisions();
    MovePlane(&PlayerPlane);
    // Shots move last, so those fired by the saucers in this tick make their first step at once.
    ProcessGliderBullets();
}

int GetCurrentFarmObjectives(void) { return blimps_left(); }

void DrawFarmLevelExtra(void) { farm_draw(); }

void InitialiseDrezBlimps(void)
{
    memset(DrezBlimp, 0, sizeof DrezBlimp);
    memset(TornadoList, 0, sizeof TornadoList);
    for (const kavec_s &spot : DREZ_SPOTS) {
        kavec_s at = spot;
        InitDrez(&at, 0.0f);
    }
    // Right after a level load the handles are stale: only overwrite them.
    for (int32_t &h : yorvtorn) {
        if (h != -1 && yorvfirst)
            DebFree(&h);
        h = -1;
    }
    yorvfirst = 1;
}

drezblimp_s *FindFreeDrez(void)
{
    for (drezblimp_s &b : DrezBlimp)
        if (!b.active)
            return &b;
    return nullptr;
}

void InitDrez(kavec_s *start, float heading)
{
    drezblimp_s *b = FindFreeDrez();
    if (!b)
        return;
    b->active = 1;
    b->pos = b->home = *start;
    // Up to half a unit above or below the spot, plus a random vertical speed, so that the six
    // airships do not bob in step.
    b->pos.y = b->pos.y + frand() - 0.5f;
    b->vel = {0.0f, (frand() - 0.5f) * 5.0f, 0.5f};
    b->heading = heading;
    b->health = 10;
    b->riseExtra = 0.1f;
    // The tornado has the same index as its airship. ProcessAllDrezBlimps relies on that to move
    // the two together.
    tornado_s &t = TornadoList[b - DrezBlimp];
    t.active = 1;
    t.pos = {start->x, TORNADO_Y, start->z};
    t.scale = 2.0f;
    MyInitModelNew(&b->draw, DREZ_CHARACTER, DREZ_ACTION, 0, nullptr, &b->pos);
}

void ProcessAllDrezBlimps(void)
{
    // Counted after the airships have run, so one destroyed in this tick is no longer included.
    ACTIVEBLIMPCOUNT = 0;
    for (drezblimp_s &b : DrezBlimp) {
        if (!b.active)
            continue;
        ProcessDrezBlimp(&b);
        ACTIVEBLIMPCOUNT += b.active != 0;
    }
    // A tornado sits below its airship at a fixed height and disappears with it.
    for (int i = 0; i < VEH_TORNADOES; i++) {
        tornado_s &t = TornadoList[i];
        if (!t.active)
            continue;
        if (DrezBlimp[i].active)
            t.pos = {DrezBlimp[i].pos.x, TORNADO_Y, DrezBlimp[i].pos.z};
        else
            t.active = 0;
    }
}

// The drift is never held back: the airships only ease to a stop.
void ProcessDrezBlimp(drezblimp_s *b)
{
    const float dt = dt_s();
    if (b->draw.Model)
        MyAnimateModelNew(&b->draw, VehAnimRate());
    SeekHalfLifeKAVEC(&b->vel, &b->velSeek, 1.0f, dt);
    b->pos = vadd(b->pos, vmul(b->vel, dt));
    const float up = fly_rate(0.06f, 0.05f), down = fly_rate(0.12f, 0.1f);
    float a = b->vel.y;
    // The airship bobs: it climbs until it is riseExtra above its home height and then sinks until
    // it is below it. A new random height of up to half a unit is chosen for each climb.
    if (b->rising) {
        if (b->pos.y > b->home.y + b->riseExtra) {
            b->rising = 0;
            a -= down;
        } else {
            a += up;
        }
    } else if (b->pos.y < b->home.y) {
        b->rising = 1;
        b->riseExtra = frand() * 0.5f;
        a += up;
    } else {
        a -= down;
    }
    // It may sink twice as fast as it climbs.
    a = clampf(a, -2.0f, 1.0f);
    b->vel.y = a;
    // It also turns slowly, and only while it sinks.
    if (a < 0.0f)
        b->heading = b->heading + 5.0f * a;
    b->pos.y = b->pos.y + a * dt;
    // Enemy shots glance off; the player's cost one health a tick however
    // many of them hit.
    CollideGliderBullets(&b->pos, DrezRad, 1, 1.0f / DrezY, 1, 1);
    if (CollideGliderBullets(&b->pos, DrezRad, 0, 1.0f / DrezY, 1, 0)) {
        b->health--;
        if (b->health <= 0)
            b->destroyed = 1;
        MyGameSfx(SFX_QUBBO_HIT, &b->pos, 0x3FFF);
        AddScreenGrobo(b->pos.x, b->pos.y, b->pos.z, 1);
        MyGameSfx(SFX_QUBBO_HIT, &b->pos, 0x3FFF);
        ClockOff();
    }
    if (!b->destroyed)
        return;
    MyGameSfx(SFX_DREZ_EXPLODE, &b->pos, 0x3FFF);
    AddGameDebris(FX_EXPLOSION, &b->pos);
    for (int kind = 6; kind <= 8; kind++)
        AddDeb3(&b->pos, kind, 4, nullptr);
    b->active = 0;
}

void DrawAllDrezBlimps(void)
{
    // Holds the square of the distance to the nearest tornado, and stays at this large value when
    // there is none.
    torndist = 99999.0f;
    const kavec_s big = {6.0f, 6.0f, 6.0f};
    for (drezblimp_s &b : DrezBlimp) {
        if (!b.active)
            continue;
        KaMtxSetScale(&mTEMP, &big);
        KaMtxRotateY(&mTEMP, deg_to_ang(b.heading + 180.0f));
        KaMtxTranslate(&mTEMP, &b.pos);
        MyDrawModelNew(&b.draw, &mTEMP, nullptr);
    }
    // Both rates come back to 0 on every third drawn frame, which is when the one-off puffs are
    // emitted.
    yorvemit += 60;
    if (yorvemit >= fly_rate(150, 180))
        yorvemit = 0;
    const kavec_s me = Character[0].obj.pos;
    for (int i = 0; i < VEH_TORNADOES; i++) {
        const tornado_s &t = TornadoList[i];
        int32_t *a = &yorvtorn[2 * i], *b = &yorvtorn[2 * i + 1];
        // A tornado that has gone gives its two lasting effects back. Setting the handles to -1
        // makes this harmless to repeat in each frame.
        if (!t.active) {
            if (*a != -1)
                DebFree(a);
            if (*b != -1)
                DebFree(b);
            *a = *b = -1;
            continue;
        }
        if (!Paused && yorvemit == 0) {
            const kavec_s funnel = {t.pos.x, t.pos.y - 20.0f, t.pos.z}, leaves = {t.pos.x, t.pos.y - 23.0f, t.pos.z};
            AddVariableShotDebrisEffect(GDebType(FX_TORNADO), &funnel.x, 1, 0, 0);
            AddVariableShotDebrisEffect(GDebType(FX_LEAVES), &leaves.x, 1, 0, 0);
        }
        const float dx = me.x - t.pos.x, dz = me.z - t.pos.z;
        if (dx * dx + dz * dz < torndist)
            torndist = dx * dx + dz * dz;
        // The lasting effects are started once and then run by themselves, which the stored handle
        // records.
        if (*a == -1)
            AddDebrisEffect(a, GDebType(FX_TORN1), t.pos.x, t.pos.y + jtemp1, t.pos.z);
        if (*b == -1)
            AddDebrisEffect(b, GDebType(FX_TORN2), t.pos.x, t.pos.y + jtemp1, t.pos.z);
    }
}

void InitPlane(kavec_s *start, float speed, float timer)
{
    plane_s *p = &PlayerPlane;
    memset(p, 0, sizeof *p);
    // Position and velocity are set even when no model is found, because FarmReset then releases
    // the vehicle with exactly those values.
    p->active = MyInitModelNew(&p->draw, PLANE_CHARACTER, PLANE_ACTION, 0, nullptr, &p->pos) ? 1 : 0;
    p->pos = *start;
    p->vel = {0.0f, 0.0f, -speed};
    p->state = 0;
    p->timer = timer;
}

void MovePlane(plane_s *p)
{
    if (!p->active)
        return;
    GLIDERSTRUCT *g = &PlayerGlider;
    const kavec_s step = vmul(p->vel, dt_s());
    // Stages of the plane: 0 carrying, 1 the tick of the release, 2 one more second of flight, 3
    // removal.
    if (p->state == 0) {
        // Reapplied while carrying, so that the vehicle, set free higher up, is first brought down
        // under this lower ceiling.
        Level_GliderCurrentCeiling = 36.0f;
        if (ProcessTimer(&p->timer))
            p->state = 1;
        p->pos = vadd(p->pos, step);
        g->carried = 1;
        g->pos = p->pos;
        GliderAutoPosition = p->pos;
        g->tiltX = g->tiltZ = 0.0f;
        // Given the plane's velocity, the vehicle flies on at the same speed when it is let go.
        g->vel = p->vel;
        plane_animate(p);
        return;
    }
    if (p->state == 1) {
        p->timer = 1.0f;
        p->state = 2;
        // Marks the vehicle as returning, so it is steered toward the arena from the release on.
        g->returning = 1;
        GameSfx(SFX_PLANE_RELEASE, &Character[0].obj.pos);
        rumble(g, 127);
        buzz(g, fly_rate(5, 6));
    } else if (p->state == 2) {
        if (ProcessTimer(&p->timer))
            p->state = 3;
    } else if (p->state == 3) {
        p->active = 0;
    }
    p->pos = vadd(p->pos, step);
    g->carried = 0;
    plane_animate(p);
}

void DrawPlane(void)
{
    plane_s *p = &PlayerPlane;
    if (!p->active)
        return;
    const kavec_s one = {1.0f, 1.0f, 1.0f};
    KaMtxSetScale(&mTEMP, &one);
    KaMtxTranslate(&mTEMP, &p->pos);
    MyDrawModelNew(&p->draw, &mTEMP, nullptr);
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

// One row per stretch of track: the next link to the left, straight on and to the right, -1 for
// none, then the race positions at its start and end. This table is for the ride, where the
// positions are unused.
int8_t TubLinkCR[TUB_LINKS_CR][TUB_ROW] = {
    {1, 2, -1, 0, 0},   {-1, 3, -1, 0, 0}, {-1, 3, -1, 0, 0}, {-1, 5, 4, 0, 0},   {-1, -1, -1, 0, 0},
    {-1, 6, 7, 0, 0},   {-1, 8, -1, 0, 0}, {-1, 8, -1, 0, 0}, {-1, -1, -1, 0, 0},
};
// The race's circuit, whose last links lead back to link 0. A row whose end is smaller than its
// start, such as 19 to 1, contains the finish line.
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
// Lengths in ticks; ResetTubs replaces both to suit the tick rate.
float TUBWAIT = 12.0f, TUBBOOSTFRAMES = 50.0f;
// The tilt moves one step per tick toward its target, and plr_tub_tiltlock is its largest value to
// either side.
int32_t plr_tub_tilt, plr_tub_tilttarget, plr_tub_tiltlock = 10, plr_tub_lean;
int32_t tub_overlap, race_finished, opptub_action = 98, opptub_wait;

CharacterModel *carpet_model;
AnimPacket carpet_anim;
Nearest_Light_s carpet_lights;
kavec_s carpet_pos, carpet_oldpos, carpet_splpos, carpet_mom;
RailPosition carpet_RPos;
int32_t carpet_character = 14, carpet_place = 1, carpet_action = 29, carpet_overlap, carpet_panelpos;
// Seconds along the carpet's spline, the time for the whole of it, and the length of the part
// before the closing loop.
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
// Three seconds at either rate: the countdown before the races may begin.
uint32_t start_frame(void) { return (uint32_t)by_rate(150, 180); }

uint32_t held_of(const kapad_s *pad) { return pad ? (uint32_t)pad->buttons : 0u; }
uint32_t pressed_of(const kapad_s *pad) { return pad ? (uint32_t)pad->buttons_new : 0u; }
int mask_of(const obj_s *b) { return b->mask ? b->mask->count : 0; }
// A death with an animation of its own, which then overrides whatever the vehicle would play.
bool dying(const obj_s *b) { return b->dead >= 2 && b->dieanim != -1; }
float frames_per_tick_at(void) { return by_rate(0.6f, 0.5f); }

// Falling while in the air adds the bit that hits from above, and a mask count of 3 or more adds
// another.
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
    // A random value of exactly 1 would point past the list.
    if (k >= n)
        k = n - 1;
    // A repeat is replaced by the next entry, so the list needs at least two different sounds.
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

// One tick of jumping. The jump state is 0 ready, 1 rising with the button held, 2 extended to the
// full, 3 button released in the air.
void ride_jump(creature_s *c, const MoveInfo *mi, uint32_t held, const ride_jump_s &r)
{
    obj_s *b = &c->obj;
    const bool button = (held & BTN_JUMP) != 0;
    if (c->jumplatch)
        c->jumplatch = 0;
    // A jump needs solid ground or the short grace after leaving it, no landing in progress, and
    // state 0. Since that state returns only when the button is up on the ground, holding the
    // button does not jump again.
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
        // Holding the button lengthens the rise tick by tick up to riseticks, so a tap gives a low
        // jump and a long press a high one.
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
        // The rise has a constant speed: the full height divided by the ticks it may take, so 3
        // units over 15 ticks would be 0.2 a tick. Gravity starts when the rise is over.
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

// True during the rise even in a tick where the body still counts as grounded.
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
    // The animation freezes at the pause frame in the air and runs on from there after the
    // landing, however long the jump lasted.
    if (ride_airborne(c) && b->anim.action == b->anim.newaction && b->anim.time > pause)
        b->anim.time = pause;
    return true;
}

void engine_loop(int id, obj_s *b, float mul, int base, int cap)
{
    int v = om_ee_s32(b->dist * mul);
    if (v > cap)
        v = cap;
    // The pitch is passed through the global gamesfx_pitch, so it has to be set right before the
    // call.
    gamesfx_pitch = base + v;
    GameSfxLoop(id, &b->pos);
}

// ---- the tub race ----

bool racing(void) { return Level == LEVEL_RACE; }

// Each link has a left and a right rail at the same offset in the spline table; 16 links fit.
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
    // The sign of a cross product tells the side of the line through the first two points of the
    // spline. Without such a line the answer is no.
    return (p->x - e.x) * (g.z - e.z) + (p->z - e.z) * (e.x - g.x) < 0.0f;
}

bool tub_enter(tubinfo_s *tub, int link)
{
    // Both rails are needed. If one is missing the tub cannot go on, and for the player that ends
    // the ride.
    kagspline_s *l = tub_spline(0, link), *r = tub_spline(1, link);
    if (!l || !r) {
        if (tub == &PlrTub)
            VEHICLECONTROL = 0;
        return false;
    }
    // The very first link starts without blending, since there is no earlier direction to turn
    // from.
    tub->blend = (uint8_t)(tub->linkcount ? TUBWAIT : 0.0f);
    tub->link = (int8_t)link;
    tub->linkcount = 1;
    tub->dist = 0.0f;
    // The mean length of both rails divided by 8. As tub_speed adds seconds, this is the time for
    // the link at 8 units a second: 40 units take 5 seconds.
    tub->length = (SplineDistance(l) + SplineDistance(r)) * 0.5f / 8.0f;
    if (Level == LEVEL_GEMS && link == 4)
        GemPath = 2;
    return true;
}

// The next link from the current row, -1 when the row has none to give.
int tub_next(const tubinfo_s *tub, int left, int right)
{
    const int8_t *row = TubLink[tub->link];
    // The opponent takes one of the open exits by chance, and keeps to the middle one when its
    // laps are done.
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
    // After the last lap the player is no longer let off to the left.
    const bool done = racing() && PlrTub.laps >= MAXLAPS;
    // The right exit to link 4 of level 4 stays closed unless the gem path is open and no time
    // trial is running; the tub then goes straight on.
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
        // Both tubs stand still during the countdown, and a tub that was stalled by a contact
        // loses this tick.
        if (GameTimer.frame < start || tub->stall)
            return 0.0f;
        // Over the first second the speed rises from 0 to full along a cosine, without a jerk.
        if (GameTimer.frame < start + (uint32_t)rate())
            return base * (1.0f - Cos360f((float)(GameTimer.frame - start) / (float)rate() * 90.0f));
        if (race_finished) {
            if (tub->slowtick >= tub->slowlen)
                return 0.0f;
            // After the finish the speed falls along a quarter cosine over slowlen ticks, then
            // stays 0.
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
        // A fresh boost doubles the speed and fades back to normal as its counter runs out.
        speed *= 1.0f + Sin360f((float)tub->boost / TUBBOOSTFRAMES * 90.0f);
        tub->brake = 1;
    } else if (b->stick > 0.0f) {
        const int d = RotDiff(0, b->wantyrot);
        // 0x2AAA is just under 60 degrees: pointing the stick within that of straight ahead gives
        // 1.2 times the speed, and within 60 degrees of straight back 0.8 times.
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
    // The first ticks put the tub right on the track. After that it closes a fifth of the gap per
    // tick, which hides small jumps between links.
    if (b->vehicleticks < 2) {
        b->pos = mid;
    } else {
        b->pos.x += (mid.x - b->pos.x) * 0.2f;
        b->pos.y += (mid.y - b->pos.y) * 0.2f;
        b->pos.z += (mid.z - b->pos.z) * 0.2f;
    }
    // Half the signed difference is added to one rail's angle. A plain average would go wrong
    // where the angles wrap round.
    const int yaw = yl + RotDiff(yl, yr) / 2, pitch = xl + RotDiff(xl, xr) / 2;
    const float dx = pr.x - pl.x, dz = pr.z - pl.z;
    // The tub leans with the height difference between its two rails.
    const int roll = KaAtan2D(pr.y - pl.y, sqrtf(dx * dx + dz * dz));
    if (tub->blend == 0) {
        b->yrot = (uint16_t)yaw;
        b->xrot = (uint16_t)pitch;
        b->zrot = (uint16_t)roll;
        tub->saveyrot = (int16_t)yaw;
        tub->savexrot = (int16_t)pitch;
        tub->savezrot = (int16_t)roll;
    } else {
        // Goes from 0 to 1 as the blend counter runs down, turning from the angles of the old link
        // to those of the new.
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
    // This link contains the finish line. Before the line, positions run from 19 to 20 on such a
    // row; past it they start again from 0, so both tubs stay comparable.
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
    // The first tub to finish ends the race for both. The leader then rolls out for two seconds
    // and the other for one.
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
    // Contact within one unit. The flag remembers it, so that the bump sounds once and not in
    // every tick.
    if (dx * dx + dy * dy + dz * dz >= 1.0f) {
        tub_overlap = 0;
    } else if (race_finished) {
        tub_overlap = 1;
    } else {
        bool player_leads = PlrTub.racepos > OppTub.racepos;
        // Around the finish line the position counts wrap, so there the tub that is past the line
        // is taken as the one in front.
        const bool pp = past_finish(&pb->pos), op = past_finish(&ob->pos);
        if (pp != op)
            player_leads = pp;
        if (player_leads) {
            // The one in front gains and the other loses time: the opponent stalls and the player
            // is boosted, or the player stalls.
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
        // Laps count first, then the position on the circuit; a tie goes to the player.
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
    // No link yet: the next MoveTub puts the tub on its first stretch.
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
    // The lengths below depend on the tick rate, so they are set before the tubs are.
    TubLink = racing() ? TubLinkGT : TubLinkCR;
    TUBWAIT = by_rate(12.0f, 15.0f);
    TUBBOOSTFRAMES = by_rate(50.0f, 60.0f);
    plr_tub_tiltlock = by_rate(10, 12);
    ResetTub(&PlrTub, player);
    creature_s *o = OppTubCreature;
    // The opponent is no entry of the character list, so the fields that animation, lighting and
    // drawing need are filled in by hand below.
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
    // Placed halfway between the two rails' first points.
    if (l && r) {
        kavec_s pl = SplinePointAt(l, 0), pr = SplinePointAt(r, 0);
        b->pos = {(pl.x + pr.x) * 0.5f, (pl.y + pr.y) * 0.5f, (pl.z + pr.z) * 0.5f};
    }
    b->oldpos = b->startpos = b->pos;
}

// Advances a tub along its link and changes to the next one at the end. Position, race progress
// and lap count follow from that in turn.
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
        // What is left over beyond the end of the link is dropped; the next link starts from 0.
        // When there is no next one, the player's ride ends and the opponent stays where it is.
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
    // The position was set directly, so no momentum may be left to move the body a second time.
    b->mom = {0.0f, 0.0f, 0.0f};
}

void MoveMINETUB(creature_s *c, kapad_s *)
{
    obj_s *b = &c->obj;
    TubLink = racing() ? TubLinkGT : TubLinkCR;
    OppTubCreature->obj.oldpos = OppTubCreature->obj.pos;
    const uint32_t start = start_frame();
    // Also clears a finish left from before while the countdown is still running.
    if (racing() && GameTimer.frame < start)
        race_finished = 0;
    if (PlrTub.boost)
        PlrTub.boost--;
    if (racing()) {
        const uint32_t f = GameTimer.frame, s = (uint32_t)rate();
        // One sound at 0, 1 and 2 seconds and another at 3, when the tubs start.
        if (f == 0 || f == s || f == 2 * s)
            GameSfx(79, nullptr);
        else if (f == 3 * s)
            GameSfx(76, nullptr);
    }
    // Steering: the tub leans into the side the stick points at.
    const bool steer = b->stick > 0.0f && (!racing() || (GameTimer.frame >= start && PlrTub.laps < MAXLAPS));
    const int d = RotDiff(0, b->wantyrot);
    // The stick has to point between 30 and 150 degrees to the side, the values 0x1555 and 0x6AAB.
    const bool want_left = steer && d <= -0x1555 && d >= -0x6AAB;
    const bool want_right = steer && d >= 0x1555 && d <= 0x6AAB;
    if (plr_tub_tilt < plr_tub_tilttarget)
        plr_tub_tilt++;
    else if (plr_tub_tilt > plr_tub_tilttarget)
        plr_tub_tilt--;
    // A new target is taken only when the tilt has reached the last one, so the tub comes level
    // before it can lean the other way.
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
    // A short buzz just before the tub drops back onto level wheels.
    if (plr_tub_tilttarget == 0 && plr_tub_tilt != 0 && plr_tub_tilt == (plr_tub_tilt > 0 ? 1 : -1))
        NewBuzz(&c->rumble, by_rate(5, 6));
    plr_tub_lean = plr_tub_tilttarget == 0 ? 0 : plr_tub_tilttarget < 0 ? 3 : 4;

    // The lean chooses the track: MoveTub looks at it when the link ends, so the player has to be
    // tilted at that moment.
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
        // Volume and pitch grow with the distance moved per tick, relative to r; the volume stops
        // at its limit.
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
            // Level, both sides spark; the row changes while tub_speed has set the brake flag,
            // which it does for a boost and for a stick held back.
            const int row = PlrTub.brake ? 93 : 92;
            tub_sparks(b, b->yrot + 0x4000, row);
            tub_sparks(b, b->yrot + 0xC000, row);
        }
    }
    if (racing()) {
        obj_s *ob = &OppTubCreature->obj;
        // The opponent rests for one to two seconds and then plays one of two actions for exactly
        // its length.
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
    // Remembered before ride_jump changes the counters, so that the tick in which the rise ends
    // can be told.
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
        // Aiming states: 0 not aiming, 1 button held, 2 released and due to fire. Going back to 1
        // lets the shot's animation finish before the aim is dropped.
        c->aiming = 1;
        AddFlyingGrobo(&plr_target_firepos, &plr_target_dir, 3);
        const float t = ModelAnimDuration(b->vehicle, c->aimaction, 0.0f, 0.0f) * (float)rate();
        // The length of the shot's animation in ticks, cut to fit the byte it is stored in.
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
            // About 20 degrees to a side or 10 up choose another arm position; sideways goes
            // before up.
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
    // The jump button is hidden from ride_jump while aiming, since an aim needs both feet on the
    // ground.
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
    // The landing puff is started here and not in ride_jump, under this vehicle's own conditions.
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
    // The movement is split into the part along the car and the part across it.
    const float fwd = b->mom.x * s + b->mom.z * co, side = b->mom.x * co - b->mom.z * s;
    // A skid is heard when the car slides sideways at more than half its forward speed, and at
    // most every eighth tick.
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
        // Sound and camera shake come only when the boost begins. The counter is refilled as long
        // as the car is on the boosting ground, so the boost lasts one second after leaving it.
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
    // The throttle as seconds of acceleration: a boost fills it at once, holding the button builds
    // it up, and letting go drains it twice as fast. Before the start and after the finish it is
    // 0.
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
    // Dust needs a moving or turning car. In plain rolling it appears on every fourth tick only,
    // with throttle, sprint or boost on each one.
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
    // The pitch rises with the speed from 512 to 1024.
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
        // The second weapon leaves from the top of the hull, with start and target at the same
        // point, and has its own wait of one second.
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
    // Each press adds a third of the basic speed at 60 ticks a second, up to four times the normal
    // speed; without presses the gain wears off by one a second.
    if ((pressed & BTN_JUMP) && !c->jump)
        plr_vehicle_speedmul = fminf(plr_vehicle_speedmul + (float)FASTMINECARTMUL * tick, 4.0f);
    else
        plr_vehicle_speedmul = fmaxf(plr_vehicle_speedmul - (float)SLOWMINECARTMUL * tick, 1.0f);
    kagspline_s *s = SplTab[SPL_MINE].spl;
    if (s && VEHICLETIME > 0.0f) {
        // The ride is measured in seconds of VEHICLETIME, so the multiplier shortens it. The time
        // is clamped before use, and the last point of the spline is where the ride ends.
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
    // The spline has already placed the cart, so leftover momentum must not move it further.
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
        // The hop has a fixed length. Afterwards the button has to be released before the next one
        // can begin.
        c->jumpframe++;
    } else if (!(held & BTN_FIRE)) {
        c->jump = 0;
    }
    // What the cart's front and its rider pick up.
    if (b->drawn) {
        // Two probes a quarter unit before and behind the centre stand for the low front and the
        // taller rider.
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
            // During a hop the rider's reach rises and falls evenly: 1.25 at both ends and 2.0
            // halfway through.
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
        // Where the animation will be after this tick. The clatter sounds when that step passes
        // time 2 or 14.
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
    // Cleared first, so that DrawCarpet shows nothing when one of the checks below ends the call.
    carpet_model = nullptr;
    kagspline_s *s = SplTab[SPL_CARPET].spl;
    if (!s || carpet_character < 0 || carpet_character >= CHARACTER_IDS || CRemap[carpet_character] < 0)
        return;
    carpet_model = &CModel[CRemap[carpet_character]];
    const uint32_t start = start_frame();
    int16_t yaw = 0, pitch = 0;
    // The first frame of a run sets everything up again, so a restart needs no separate reset.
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
    // With 90 seconds for the whole spline this is about 85. The stretch after it is the closing
    // loop.
    CARPETLOOPTIME = 0.944186f * CARPETTIME;
    if (GameTimer.frame >= start) {
        carpet_time += tick_s();
        if (carpet_time > CARPETTIME)
            carpet_time -= CARPETTIME - CARPETLOOPTIME;
    }
    PointAlongSpline(s, carpet_time / CARPETTIME, &carpet_splpos, &yaw, &pitch);
    const bool running = GameTimer.seconds - 3.0f < CARPETLOOPTIME;
    // During the run the angles follow the spline directly; in the closing loop they are eased,
    // which hides the jump back.
    if (running) {
        carpet_yrot = (uint16_t)yaw;
        carpet_xrot = (uint16_t)pitch;
    } else {
        carpet_yrot = (uint16_t)SeekRot(carpet_yrot, (uint16_t)yaw, 4);
        carpet_xrot = (uint16_t)SeekRot(carpet_xrot, (uint16_t)pitch, 4);
    }
    carpet_oldpos = carpet_pos;
    const float k = by_rate(0.1f, 0.0833333f);
    // The carpet closes about a tenth of the gap to its spline point each tick, so it trails a
    // little behind and takes corners softly.
    carpet_pos.x += (carpet_splpos.x - carpet_pos.x) * k;
    carpet_pos.y += (carpet_splpos.y - carpet_pos.y) * k;
    carpet_pos.z += (carpet_splpos.z - carpet_pos.z) * k;
    carpet_mom = {carpet_pos.x - carpet_oldpos.x, carpet_pos.y - carpet_oldpos.y, carpet_pos.z - carpet_oldpos.z};
    GetALONG(&carpet_pos, &carpet_RPos, carpet_RPos.iRAIL, carpet_RPos.iALONG);
    carpet_anim.newaction = (int16_t)carpet_action;
    UpdateAnimPacket(carpet_model, &carpet_anim, frames_per_tick_at(), 1.0f);
    GetLights(&carpet_pos, &carpet_lights, 1);

    obj_s *b = &pc->obj;
    // The ranking freezes when the player has passed the last ring or the carpet's run is over, so
    // a result cannot change afterwards.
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
    // Within half a unit sideways and overlapping in height. The push points from the carpet to
    // the player and includes the carpet's own movement, so he is not run over.
    if (dx * dx + dz * dz < 0.25f && carpet_pos.y < top && carpet_pos.y + 0.5f > bot) {
        const int a = KaAtan2D(dx, dz);
        const float push = by_rate(0.04f, 0.0333333f);
        b->mom.x = KaSin(a) * push + carpet_mom.x;
        b->mom.z = KaCos(a) * push + carpet_mom.z;
        // Sparks, sound and pad feedback come once per contact.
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
    // The reach for balloon crates is five times the body's radius, far more generous than for the
    // other tests.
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
        // The trail's two points are turned and placed by hand with the matrix just built.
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
    // The carpet is drawn with the lights found for its own position, so the level's lights have
    // to be put back afterwards.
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
        // Until the countdown is over the engine sounds and the carpet run, but the player can
        // neither take the clock nor spin.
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
    // An odd spin count means that the button is still down from that spin, an even one that it
    // has been released. Only after a release can a further press extend the chain.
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
        // The chain needs the extra move and a press inside the waiting time. Counting two per
        // spin, it stops after the count has reached 7.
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
    // The last spinslow ticks only look like spinning and no longer hit.
    int kind = (c->spin && c->spintime < c->spinend - mi->spinslow) ? 0x42 : 0x40;
    if (mask_of(b) >= MASK_STRONG)
        kind |= ATTACK_MASKED;
    b->attack = (uint16_t)kind;
}

// ---- level 18: gun boats and battleships -----------------------------------
// The sea level: four gun boats that a torpedo sinks for a while, six
// battleships that three torpedoes sink for good, the intro fly-in that
// level 26 shares, and the lock-on marker of levels 18 and 36.

gunboat_s GunBoatList[VEH_GUNBOATS];
kavec_s BattleShipCollScale = {2.5f, 6.5f, 6.0f};
// The locators at which a damaged ship smokes, in the order in which hits light them.
int32_t BSTab[3] = {5, 2, 10};
int32_t GUNBOATVOLUME = 32767, BATTLESHIPAVOLUME = 32767, BATTLESHIPBVOLUME = 32767;
kavec_s FireFlyStart = {20.0f, 18.0f, 20.0f};
float FireFlyStartAngle = 225.0f, FIREFLYVICDANCETIME = 10.0f, BIGSCALE = 1.2f, SMALLSCALE = 0.8f;
int32_t GliderFrameCounter, LevelResetTimer;
float GliderCamHighTimer;
float MatchMaxDist, MatchMinDist, MatchTimer, FFINTROCAMYOFF, FFINTROHEIGHT, PanSeekSpeed, MinPanSeekSpeed;

namespace {

enum {
    SHIP_CHARACTER = 101,
    BOAT_ACTION = 34,
    SHIP_FIRE_ACTION = 27,
    SFX_ENEMY_FIRE = 96,
    SFX_SHIP_STRUCK = 199,
    SFX_SHIP_SHELL = 200,
    SFX_BOAT_SINK = 201,
    SFX_SHIP_SINK = 204,
    FX_SPLAT = 26,
    FX_SHIP_BLAST = 67,
    FX_SHIP_SMOKE = 132,
    FX_BUBBLE = 133,
    // The marker's object-table rows: green and white on level 18, red and
    // white on level 36; the centre, then the corner brackets.
    MARK_GREEN = 90,
    MARK_WHITE = 91,
    MARK_GREEN_A = 92,
    MARK_WHITE_A = 93,
    MARK_RED = 94,
    MARK_RED_WHITE = 95,
    MARK_RED_A = 96,
    MARK_RED_WHITE_A = 97,
};

const kavec_s BOAT_SPOTS[VEH_GUNBOATS] = {
    {-24.0f, 0.0f, 50.0f}, {36.0f, 0.0f, -15.0f}, {93.0f, 0.0f, 43.0f}, {21.0f, 0.0f, 106.0f}};
struct ship_spot_s {
    kavec_s pos;
    float heading;
};
const ship_spot_s SHIP_SPOTS[VEH_BATTLESHIPS] = {
    {{-7.0f, 0.0f, 15.0f}, -150.0f}, {{-7.33f, 0.0f, 73.5f}, -45.0f}, {{31.0f, 0.0f, 109.0f}, -35.0f},
    {{94.0f, 0.0f, 54.0f}, 90.0f},   {{60.0f, 0.0f, -6.0f}, 160.0f},  {{20.0f, 0.0f, -3.0f}, -150.0f},
};
// What the hull seeks after each hit: roll, pitch and height by the hits left.
const kavec_s SINK_TARGETS[3] = {{25.0f, 50.0f, -5.0f}, {13.0f, 10.0f, -1.5f}, {6.5f, 5.0f, -1.0f}};
// Boats start to fire inside 70 units and stop beyond 80. The gap keeps a boat from switching back
// and forth at the edge.
const float BOAT_ATTACK_IN = 70.0f, BOAT_ATTACK_OUT = 80.0f, BOAT_SUNK_TIME = 40.0f;
const float SHELL_SPEED = 30.0f; // the boats lead their target for it

int boat_character(int index) { return index == 0 ? 104 : index == 1 ? 105 : index == 2 ? 103 : 102; }

bool glider_in_intro(void) { return FireFlyIntroOn != 0; }

float ang_deg(int a) { return (float)a / VEH_DEG_TO_ANG; }

void animate(MYDRAW *draw)
{
    // A record whose model was not found has no position for the lights
    // either: there is nothing to animate.
    if (draw->Model)
        MyAnimateModelNew(draw, VehAnimRate());
}

// Works out where the gun should point, in angles relative to the boat's heading, together with
// the distance that ProcessGunBoat uses to change state.
void boat_aim(gunboat_s *b, float *yaw, float *pitch, float *dist)
{
    const GLIDERSTRUCT &g = PlayerGlider;
    *dist = vlen(vsub(g.lagPos, b->pos));
    kavec_s a = vsub(g.lagPos, b->pos);
    // During the intro the boats aim 4 units low.
    if (glider_in_intro())
        a.y = a.y - 4.0f;
    // Leads the target by the flight time of a shell: at 60 units and a speed of 30 that is two
    // seconds.
    a = vadd(a, vmul(g.lagVel, *dist / SHELL_SPEED));
    kamtx_s r;
    KaMtxSetRotationY(&r, deg_to_ang(-b->angle));
    a = vturn(r, a);
    const int y = KaAtan2D(a.x * -100.0f, a.z * -100.0f);
    // With the yaw turned out, the remaining direction gives the pitch.
    KaMtxSetRotationY(&r, -y);
    a = vturn(r, a);
    *yaw = ang_deg(y);
    *pitch = ang_deg(KaAtan2D(a.y * 100.0f, a.z * -100.0f));
}

void boat_attack(gunboat_s *b, float yaw, float pitch)
{
    const float dt = dt_s();
    b->pitchspeed = rate_toward(Rationalise360f(pitch - b->gunpitch), 5.0f, 90.0f);
    b->gunpitch = b->gunpitch + b->pitchspeed * dt;
    b->yawspeed = rate_toward(Rationalise360f(yaw - b->gunyaw), 10.0f, 180.0f);
    b->gunyaw = b->gunyaw + b->yawspeed * dt;
    // A round lasts three seconds: shells leave while the timer is at 1.2 or more, then follows a
    // pause until it runs out.
    if (ProcessTimer(&b->firetimer)) {
        b->shotcount = 0;
        b->firetimer = 3.0f;
    } else if (b->firetimer < 1.2f) {
        return;
    }
    // The count starts at 0, so a round opens with a shell at once, and the reload to 6 gives one
    // every seven ticks.
    if (--b->shotcount >= 0)
        return;
    const float jp = (frand() - 0.5f) * 3.0f;
    const float jy = (frand() - 0.5f) * 3.0f;
    kamtx_s m;
    KaMtxSetRotationX(&m, deg_to_ang(b->gunpitch + jp));
    KaMtxRotateY(&m, deg_to_ang(b->angle + b->gunyaw + jy));
    // With the pool empty the count stays below 0: the next tick tries again.
    if (!enemy_shell(m, b->pos, vturn(m, kavec_s{0.0f, 0.0f, -SHELL_SPEED})))
        return;
    b->shotcount = 6;
    MyGameSfx(SFX_ENEMY_FIRE, &b->pos, 0x3FFF);
}

void ship_hit(battleship_s *s)
{
    AddGameDebris(FX_SHIP_BLAST, &GliderBombCollisionPos);
    // A ship rammed by a vehicle that cannot be destroyed sinks outright instead of losing one
    // hit.
    if (s->rammed) {
        s->rammed = 0;
        s->hits = 0;
    } else {
        s->hits--;
    }
    // A torpedo can strike a sunk ship and take the hits below 0, for which the table has no row;
    // the ship then keeps its last target.
    if (s->hits >= 0 && s->hits <= 2) {
        const kavec_s &t = SINK_TARGETS[s->hits];
        s->desttiltx = t.x;
        s->desttiltz = t.y;
        s->desty = t.z;
    }
    AddScreenGrobo(s->pos.x, s->pos.y, s->pos.z, 1);
    if (s->hits > 0)
        MyGameSfx(SFX_SHIP_STRUCK, &s->pos, BATTLESHIPAVOLUME);
    else
        MyGameSfx(SFX_SHIP_SINK, &s->pos, BATTLESHIPBVOLUME);
    ClockOff();
}

void ship_smoke(battleship_s *s)
{
    // A torpedo on a ship already sunk takes its hits below 0; the smoke
    // still comes from the three damage locators only.
    const int smokers = 3 - s->hits < 3 ? 3 - s->hits : 3;
    // One locator has its turn per tick, so a ship hit once smokes on every third tick and a sunk
    // one on each.
    const int i = yorvframe1 % 3;
    if (i >= smokers)
        return;
    kavec_s l = mtx_pos(s->locator[BSTab[i]]);
    // A locator that has gone under water sends up bubbles at the surface instead of smoke.
    if (l.y >= 0.0f) {
        AddGameDebris(FX_SHIP_SMOKE, &l);
    } else {
        kavec_s at = {l.x, 0.5f, l.z};
        AddGameDebris(FX_BUBBLE, &at);
    }
}

void ship_fire(battleship_s *s)
{
    const float h = s->angle + frand() * 6.0f;
    kamtx_s m;
    KaMtxSetRotationX(&m, deg_to_ang(s->tiltx));
    KaMtxRotateZ(&m, deg_to_ang(s->tiltz));
    KaMtxRotateY(&m, deg_to_ang(h));
    kavec_s at = mtx_pos(s->locator[0]);
    kavec_s v = vturn(m, kavec_s{0.0f, 15.0f, -20.0f});
    // Without a free bomb the timer stays at 0, and the ship tries again on the next tick.
    if (!AddGliderBomb(&at, &v, h, 1, nullptr, nullptr, 0))
        return;
    // The next shell follows after 5 to 8 seconds.
    s->firetimer = frand() * 3.0f + 5.0f;
    MyResetAnimPacket(&s->draw.Anim, SHIP_FIRE_ACTION);
    MyGameSfx(SFX_SHIP_SHELL, &at, 0xFFF);
    AddGameDebris(FX_SPLAT, &at);
}

// The intro's statics.
float IntroTimer, IntroCamAngY;

void intro_constants(void)
{
    // Refreshed on each call of the intro, since levels 18 and 26 share the code with different
    // distances and heights.
    const bool space = Level == LEVEL_SPACEARENA;
    MatchMaxDist = MatchMinDist = space ? 3.0f : 4.0f;
    MatchTimer = 0.0f;
    FFINTROCAMYOFF = space ? 1.75f : 4.0f;
    FFINTROHEIGHT = space ? -2.5f : 2.5f;
    PanSeekSpeed = space ? 1.0f : 2.0f;
    MinPanSeekSpeed = 0.3f;
}

// The marker: an object of the table drawn with the camera's rotation,
// flattened, turned about the view axis, at a point.
void draw_marker(int row, kavec_s at, float scale, int spin)
{
    if (!obj_bound(row))
        return;
    mTEMP = GameCam.mtx;
    if (spin)
        KaMtxPreRotateZ(&mTEMP, spin);
    const kavec_s s = {scale, scale, 0.0f};
    KaMtxPreScale(&mTEMP, &s);
    set_mtx_pos(&mTEMP, at);
    draw_obj(row, &mTEMP);
}

// 10 units from the camera toward the point.
kavec_s marker_point(kavec_s target)
{
    kavec_s d = vsub(target, GameCam.pos), n;
    KaVecNorm(&n, &d);
    // At a fixed distance from the camera a marker keeps its size on screen however far its target
    // is.
    return vadd(camera_at(), vmul(n, 10.0f));
}

// The point of the line through a and b nearest p.
kavec_s on_line(kavec_s p, kavec_s a, kavec_s b)
{
    kavec_s u;
    kavec_s ab = vsub(b, a);
    KaVecNorm(&u, &ab);
    // The length of the projection on the unit direction gives the foot of the perpendicular,
    // which may lie beyond either end of the stretch.
    return vadd(a, vmul(u, vdot(vsub(p, a), u)));
}

} // namespace

void FireFlyReset(void)
{
    FlyingLevelVictoryDanceTimer = FIREFLYVICDANCETIME;
    FireFlyIntroOldAction = -1;
    FireFlyIntroAction = 0;
    LevelResetTimer = 0;
    Level_GliderSpeed = 8.0f;
    Level_GliderCeiling = 25.0f;
    Level_GliderFloor = 3.0f;
    Level_GliderCurrentCeiling = 25.0f;
    Level_GliderRadius = 90.0f;
    Level_GliderCentreX = 40.32f;
    Level_GliderCentreZ = 52.09f;
    Level_TargetTime = 1.3f;
    Level_DeadTime = 8.0f;
    GliderFrameCounter = 0;
    FireFlyIntroOn = 0;
    // Clears the vehicle's record; the arena limits above are globals and stay.
    InitGlider(&PlayerGlider, &FireFlyStart, FireFlyStartAngle);
    edppRegisterPointerToGameCharLocation(&PlayerGlider.pos);
    FireFlyIntroTween = 0.0f;
    GliderCamHighTimer = 0.0f;
    kavec_s cam = vadd(FireFlyStart, kavec_s{0.0f, 2.0f, 5.0f});
    set_mtx_pos(&GameCam.mtx, cam);
    ResetGameCameras(&GameCam, 1);
    // The slots have to be empty, because InitQubbo without a record looks for a free one.
    memset(EnemyQubbo, 0, sizeof EnemyQubbo);
    QubboTeleportIndx = 0;
    for (int i = 0; i < VEH_QUBBOS; i++)
        InitQubbo(nullptr, &QubboStartPoints[i]);
    CurrentAggressor = nullptr;
    QubboCollisionCounter = 0;
    InitGunBoats();
    InitBattleShips();
    ResetGliderBullets();
    ClearGliderBombs();
}

void ProcessFireFlyLevel(void)
{
    TeleportManager();
    MoveQubboUFOs();
    QubboUFORespawn();
    CheckGliderCollisions();
    CheckForPotentialMidAirCollisions();
    // Bombs move before ships and boats test them, so a torpedo is tested where it has arrived in
    // this tick.
    ProcessGliderBombs();
    ProcessBattleShips();
    ProcessGunBoats();
    ProcessGliderBullets();
    // Used only to make the lock-on marker blink.
    GliderFrameCounter++;
}

void DrawFireFlyLevelExtra(void)
{
    for (gunboat_s &b : GunBoatList)
        if (b.active)
            DrawGunBoat(&b);
    for (battleship_s &s : BattleShipList)
        if (s.active)
            DrawBattleShip(&s);
    DrawGliderBombs();
    DrawGliderBullets();
    DrawQubboUFOs();
    DrawTorpedoTarget();
}

void InitGunBoats(void)
{
    memset(GunBoatList, 0, sizeof GunBoatList);
    for (int i = 0; i < VEH_GUNBOATS; i++) {
        kavec_s at = BOAT_SPOTS[i];
        InitGunBoat(&at, 0.0f, i);
    }
}

void InitGunBoat(kavec_s *position, float heading, int index)
{
    if (index < 0 || index >= VEH_GUNBOATS)
        return;
    gunboat_s *b = &GunBoatList[index];
    if (b->active)
        return;
    memset(b, 0, sizeof *b);
    b->boatid = index;
    b->pos = *position;
    b->angle = heading;
    b->action = GUNBOAT_ATTACKING;
    // No state has this value, so the first tick runs the entry code of the attack and the boat is
    // ready to fire.
    b->oldaction = -1;
    b->gunpitch = 45.0f;
    if (!MyInitModelNew(&b->draw, boat_character(index), BOAT_ACTION, 0, nullptr, &b->pos))
        b->boatid = -1;
    b->active = 1;
}

void ProcessGunBoats(void)
{
    for (gunboat_s &b : GunBoatList)
        if (b.active)
            ProcessGunBoat(&b);
}

void ProcessGunBoat(gunboat_s *b)
{
    animate(&b->draw);
    kavec_s one = {1.0f, 1.0f, 1.0f};
    // A sunk boat lets torpedoes pass, so it can neither be hit again nor restart its time under
    // water.
    if (b->action != GUNBOAT_SUNK && CollideGliderBombs(&b->pos, &one, 0, 0.0f)) {
        AddGameDebris(FX_SHIP_BLAST, &GliderBombCollisionPos);
        b->action = GUNBOAT_SUNK;
        AddScreenGrobo(b->pos.x, b->pos.y, b->pos.z, 1);
        MyGameSfx(SFX_BOAT_SINK, &b->pos, GUNBOATVOLUME);
        ClockOff();
    }
    if (b->action != b->oldaction) {
        if (b->action == GUNBOAT_SUNK)
            b->sinktimer = BOAT_SUNK_TIME;
        else if (b->action == GUNBOAT_ATTACKING)
            b->firetimer = 0.0f;
        b->oldaction = b->action;
    }
    float yaw, pitch, d;
    boat_aim(b, &yaw, &pitch, &d);
    switch (b->action) {
    case GUNBOAT_SUNK: {
        // Half a unit a second at either rate: in 40 seconds the boat goes down 20 units, and it
        // needs as long to come back up.
        const float step = fly_rate(0.01f, 0.008333f);
        if (ProcessTimer(&b->sinktimer)) {
            b->pos.y = b->pos.y + step;
            if (b->pos.y > 0.0f) {
                b->pos.y = 0.0f;
                // At the surface it first becomes idle; the distance test of the following tick
                // decides whether it attacks.
                b->action = GUNBOAT_IDLE;
            }
        } else {
            b->pos.y = b->pos.y - step;
        }
        if ((yorvframe1 & 3) == 0) {
            kavec_s at = {b->pos.x, 0.5f, b->pos.z};
            AddGameDebris(FX_BUBBLE, &at);
        }
        break;
    }
    case GUNBOAT_ATTACKING:
        if (d > BOAT_ATTACK_OUT)
            b->action = GUNBOAT_IDLE;
        else
            boat_attack(b, yaw, pitch);
        break;
    default:
        if (d <= BOAT_ATTACK_IN)
            b->action = GUNBOAT_ATTACKING;
        break;
    }
}

void DrawGunBoat(gunboat_s *b)
{
    const kavec_s s = {1.5f, 1.5f, 1.5f};
    KaMtxSetScale(&mTEMP, &s);
    KaMtxRotateX(&mTEMP, deg_to_ang(b->gunpitch));
    KaMtxRotateY(&mTEMP, deg_to_ang(b->angle + b->gunyaw));
    KaMtxTranslate(&mTEMP, &b->pos);
    b->drawn = MyDrawModelNew(&b->draw, &mTEMP, nullptr);
}

void InitBattleShips(void)
{
    memset(BattleShipList, 0, sizeof BattleShipList);
    for (int i = 0; i < VEH_BATTLESHIPS; i++) {
        kavec_s at = SHIP_SPOTS[i].pos;
        InitBattleShip(&at, SHIP_SPOTS[i].heading, i);
    }
}

void InitBattleShip(kavec_s *position, float heading, int index)
{
    if (index < 0 || index >= VEH_BATTLESHIPS)
        return;
    battleship_s *s = &BattleShipList[index];
    if (s->active)
        return;
    memset(s, 0, sizeof *s);
    if (!MyInitModelNew(&s->draw, SHIP_CHARACTER, BOAT_ACTION, 0, nullptr, &s->pos)) {
        // Without a model the slot is left empty, and the ship then does not count among the
        // objectives.
        memset(s, 0, sizeof *s);
        return;
    }
    s->pos = *position;
    s->angle = heading;
    // The height to seek starts at the present one, so an undamaged ship stays where it was put.
    s->desty = s->pos.y;
    s->hits = 3;
    s->firetimer = frand() * 4.0f;
    s->active = 1;
}

void ProcessBattleShips(void)
{
    for (battleship_s &s : BattleShipList)
        if (s.active)
            ProcessBattleShip(&s);
}

void ProcessBattleShip(battleship_s *s)
{
    const float dt = dt_s();
    animate(&s->draw);
    // Enemy shells glance off a ship afloat; nothing but torpedoes harms it.
    if (s->hits > 0)
        CollideGliderBullets(&s->pos, 6.0f, 1, 1.0f, 0, 1);
    if (s->rammed || CollideGliderBombs(&s->pos, &BattleShipCollScale, 0, s->angle))
        ship_hit(s);
    // Tilt and height ease toward the targets that ship_hit set, so the ship settles slowly after
    // each strike.
    SeekAngHalfLife360f(&s->tiltx, s->desttiltx, 1.0f, dt);
    SeekAngHalfLife360f(&s->tiltz, s->desttiltz, 1.0f, dt);
    SeekHalfLife(&s->pos.y, s->desty, 1.0f, dt);
    ship_smoke(s);
    if (s->hits > 0 && ProcessTimer(&s->firetimer))
        ship_fire(s);
}

void DrawBattleShip(battleship_s *s)
{
    KaMtxSetRotationX(&mTEMP, deg_to_ang(s->tiltx));
    KaMtxRotateZ(&mTEMP, deg_to_ang(s->tiltz));
    KaMtxRotateY(&mTEMP, deg_to_ang(s->angle));
    KaMtxTranslate(&mTEMP, &s->pos);
    s->drawn = MyDrawModelNew(&s->draw, &mTEMP, s->locator);
}

int CollideWithBattleShip(kavec_s *position, battleship_s *ship)
{
    const kavec_s &k = BattleShipCollScale;
    // The same two-step test as for bombs: a box of the largest radius, then the ellipsoid in the
    // ship's own frame.
    float r = k.x > k.y ? k.x : k.y;
    r = r > k.z ? r : k.z;
    kavec_s d = vsub(*position, ship->pos);
    if (KaFabs(d.x) > r || KaFabs(d.y) > r || KaFabs(d.z) > r)
        return 0;
    kamtx_s m;
    KaMtxSetRotationY(&m, deg_to_ang(-ship->angle));
    d = vturn(m, d);
    const float x = d.x / k.x, y = d.y / k.y, z = d.z / k.z;
    if (x * x + y * y + z * z > 1.0f)
        return 0;
    // With the cheat on, the crash does not destroy the vehicle, and the mark makes
    // ProcessBattleShip sink the ship instead.
    if (InvincibilityCHEAT)
        ship->rammed = 1;
    return 1;
}

int CollideWithBattleShips(kavec_s *position)
{
    for (battleship_s &s : BattleShipList)
        if (s.active && CollideWithBattleShip(position, &s))
            return 1;
    return 0;
}

int GetCurrentFireFlyObjectives(void) { return battleships_afloat(); }

float GetBattleShipBestTarget(float best, kavec_s **point, kavec_s **vel, int *kind)
{
    for (battleship_s &s : BattleShipList) {
        if (!s.active || s.hits <= 0)
            continue;
        // The position passed on is that of the ship itself; AddGliderBomb copies it, so the
        // torpedo does not follow a ship that sinks.
        const float c = view_cos(s.pos);
        if (c > best) {
            best = c;
            *point = &s.pos;
            *vel = &ZeroTargetVel;
            *kind = 0;
        }
    }
    return best;
}

float GetGunBoatBestTarget(float best, kavec_s **point, kavec_s **vel, int *kind)
{
    for (gunboat_s &b : GunBoatList) {
        // A boat under water is not offered as a target until it has come up again.
        if (!b.active || b.action == GUNBOAT_SUNK)
            continue;
        const float c = view_cos(b.pos);
        if (c > best) {
            best = c;
            *point = &b.pos;
            *vel = &ZeroTargetVel;
            *kind = 0;
        }
    }
    return best;
}

void ProcessFireFlyIntro(void)
{
    // Steps of the intro: 0 the vehicle flies up to a waiting camera, 1 a short hold, 3 the camera
    // swings round behind it, 4 hands over to the player, 5 nothing more.
    intro_constants();
    GLIDERSTRUCT *g = &PlayerGlider;
    const float dt = dt_s();
    const kavec_s dir = {0.70710677f, 0.0f, 0.70710677f};
    if (FireFlyIntroOn) {
        // The intro flies the vehicle along the diagonal at the level's speed, the way a heading
        // of 225 degrees points with the nose at -z.
        g->vel = vmul(dir, Level_GliderSpeed);
        g->pos = vadd(g->pos, vmul(g->vel, dt));
    }
    GliderIntroInterest = g->pos;
    // The entry part runs once for each step, before the part that runs every tick.
    if (FireFlyIntroAction != FireFlyIntroOldAction) {
        FireFlyIntroOldAction = FireFlyIntroAction;
        switch (FireFlyIntroAction) {
        case 0: {
            FireFlyIntroOn = 1;
            const kavec_s at = {40.0f, FFINTROCAMYOFF + 18.0f - FFINTROHEIGHT, 40.0f};
            GliderIntroCamPos = at;
            set_mtx_pos(&GameCam.mtx, at);
            break;
        }
        case 1: IntroTimer = MatchTimer; break;
        case 3: IntroCamAngY = (float)(GameCam.yrot & 0xFFFF) / VEH_DEG_TO_ANG + 180.0f; break;
        case 4:
            FireFlyIntroOn = 0;
            FireFlyIntroAction = 5;
            break;
        default: break;
        }
    }
    switch (FireFlyIntroAction) {
    case 0: {
        const float dx = GliderIntroCamPos.x - g->pos.x, dz = GliderIntroCamPos.z - g->pos.z;
        IntroCamAngY = g->angleY + 180.0f;
        // The camera joins in when the vehicle has come within the matching distance.
        if (KaFsqrt(dx * dx + dz * dz) < MatchMaxDist)
            FireFlyIntroAction = 1;
        break;
    }
    case 1:
        if (ProcessTimer(&IntroTimer))
            FireFlyIntroAction = 3;
        break;
    case 3: {
        const float e = Rationalise360f(g->angleY - IntroCamAngY);
        float s = KaFabs(e);
        // The distance to the nearer end of the half turn: small at the beginning and at the end,
        // largest halfway. The swing therefore starts and stops gently, with a minimum step so
        // that it does arrive.
        if (s > 90.0f)
            s = 180.0f - s;
        float step = s * PanSeekSpeed / 90.0f;
        if (step < MinPanSeekSpeed)
            step = MinPanSeekSpeed;
        // The rest is smaller than a step: the angle is set exactly and the swing is over.
        if (step > KaFabs(e)) {
            IntroCamAngY = Rationalise360f(g->angleY);
            FireFlyIntroAction = 4;
        } else {
            IntroCamAngY = Rationalise360f(g->angleY - (e - step));
        }
        break;
    }
    case 4: FireFlyIntroAction = 5; break;
    default: break;
    }
    GliderIntroInterest.y = GliderIntroInterest.y + 1.0f;
    // In step 0 the camera keeps the place it was given; from then on it is computed around the
    // vehicle.
    if (FireFlyIntroAction == 0)
        return;
    kamtx_s r;
    KaMtxSetRotationY(&r, deg_to_ang(IntroCamAngY - FireFlyStartAngle - 180.0f));
    GliderIntroCamPos = vadd(g->pos, vturn(r, vmul(dir, MatchMinDist)));
    // The height changes with the swing: FFINTROHEIGHT is applied in full at a half turn and not
    // at all at the end.
    const double off = fabs((double)Rationalise360f(g->angleY - IntroCamAngY)) * (double)FFINTROHEIGHT / 180.0;
    GliderIntroCamPos.y = (float)((double)g->pos.y + (double)FFINTROCAMYOFF - off);
}

void DrawTorpedoTarget__retail(void)
{
    const GLIDERSTRUCT &g = PlayerGlider;
    if (g.dead)
        return;
    const bool research = Level == LEVEL_RESEARCH;
    if (!g.locked) {
        // Without a lock the marker shows which target a press of the button would pick, so it
        // uses the same searches and the same cone.
        if (FlyingLevelExtro || glider_in_intro())
            return;
        kavec_s *point = nullptr, *vel = nullptr;
        int kind = 0;
        float best;
        if (research) {
            best = GetBigGunBestTarget(0.0f, &point, &vel, &kind);
        } else {
            best = GetBattleShipBestTarget(0.0f, &point, &vel, &kind);
            best = GetGunBoatBestTarget(best, &point, &vel, &kind);
            best = GetQubboBestTarget(best, &point, &vel, &kind);
        }
        if (!(best > PICK_CONE) || !point)
            return;
        draw_marker(research ? MARK_RED : MARK_GREEN, marker_point(*point), BIGSCALE, 0);
        return;
    }
    if (!g.MovingTargetPoint)
        return;
    const kavec_s p = marker_point(*g.MovingTargetPoint);
    const float w = om_wide.x_scale;
    // Four points near the corners of the view, 10 units ahead of the camera; the width is adapted
    // to the picture's shape.
    const kavec_s corners[4] = {{-4.5f * w, 3.5f, 10.0f}, {4.5f * w, 3.5f, 10.0f}, {4.5f * w, -3.5f, 10.0f},
                                {-4.5f * w, -3.5f, 10.0f}};
    kavec_s c[4];
    for (int i = 0; i < 4; i++)
        c[i] = vplace(GameCam.mtx, corners[i]);
    // Runs from 1 to 0 while the lock is being confirmed. The brackets travel from the picture's
    // edges to the target and shrink as they go.
    const float f = g.lockTime / Level_TargetTime;
    const float s = (BIGSCALE - SMALLSCALE) * f;
    // Blinking, two ticks on and two off, tells the player that the lock is complete and releasing
    // will fire.
    const bool blink = f == 0.0f && (GliderFrameCounter & 2) != 0;
    const int centre = research ? (blink ? MARK_RED_WHITE : MARK_RED) : (blink ? MARK_WHITE : MARK_GREEN);
    const int bracket = research ? (blink ? MARK_RED_WHITE_A : MARK_RED_A) : (blink ? MARK_WHITE_A : MARK_GREEN_A);
    draw_marker(centre, p, s + SMALLSCALE, 0);
    const int spins[4] = {0, -0x4000, -0x8000, 0x4000};
    for (int i = 0; i < 4; i++) {
        const kavec_s q = on_line(p, c[i], c[(i + 1) & 3]);
        draw_marker(bracket, vadd(vmul(q, f), vmul(p, 1.0f - f)), 4.0f * s + SMALLSCALE, spins[i]);
    }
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
        // A shot's animation goes before the aim's, and both before jumping and moving.
        b->anim.newaction = c->aimaction;
    } else if (c->aiming) {
        b->anim.newaction = (int16_t)(c->aimaction == AIM_UP      ? 108
                                      : c->aimaction == AIM_LEFT  ? 110
                                      : c->aimaction == AIM_RIGHT ? 111
                                                                  : R_AIMIDLE);
    } else if (jump_anim(c, MECHSTANDINGJUMPPAUSEFRAME, MECHRUNNINGJUMPPAUSEFRAME)) {
    } else if (b->stick > 0.0f || (c->inputkind == 1 && b->xzdist >= mi->movespeed)) {
        // jump_anim has already set the action when it returns true, which is why the branch
        // before this one is empty.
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
        // Sectors of 45 degrees to each side of forward and backward; the sides depend on which
        // way the rail is faced.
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
        // The lean comes from the angle between the rail and the board, beyond 22.5 degrees to a
        // side. Without a rail position the board counts as straight.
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
        // A car that cannot or does not accelerate and hardly moves rests on level 3; elsewhere it
        // keeps its driving animation.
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
        // The old action is noted only on the change to the dance, not on each tick of it.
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
// Ticks since the last reset; MoveKwyll raises it before use, so the first tick is 0.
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
// The strength of the last collision between two spheres, from which the volume of its sound is
// made.
float BIGIMPACT;
// Nonzero while the sphere leaves no trail. It makes the next contact start a new strip instead of
// joining on to the old one.
int32_t trailair;
// How many entries the present strip has had, up to 8. The trail gains strength over them.
int32_t IntoTrail;
// Strength of the newest entry. It is signed, and SetTrailPos lets it follow its target in limited
// steps.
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
    // Wraps ring indices, negative ones included, which works only with a power of two.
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
    // The move is shortened to the part that is free, the flags tell what was met, and the
    // surface's normal is left in ShadNorm. The terrain comes from the scan that ProcessKwyll
    // made, so that has to run first.
    return NewRayCastSetHandel(p, move, s->radius, pullback, 0.0f, reinterpret_cast<const TerScanEntry *>(s->handel));
}
int kwyll_static(NEWBUGGY *s, const kavec_s *p, float pullback = 0.01f)
{
    // A move of zero length asks only whether the sphere is stuck in something where it is.
    kavec_s none = NullKaVec;
    return kwyll_probe(s, p, &none, pullback);
}

// Up first (a platform's top), then out along the surface, then back toward
// where the sphere last was free.
void kwyll_unembed(NEWBUGGY *s, bool up_first)
{
    if (up_first && TryUnembeddPointDirSimple(&s->pos, &KWYLL_UP, s->radius, s->handel, 0.03f, 5))
        return;
    // Copied, because the attempts below make queries of their own that may overwrite the global
    // normal.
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
    // A rider who is already dead is not killed again, but the sphere is stopped in either case.
    if (!rider->obj.dead)
        KillGameObject(&rider->obj, DEATH_SPHERE);
}

void kwyll_init(NEWBUGGY *s, const kavec_s &start, float radius, int kind)
{
    // Clears the record from the field whacko on. What is declared before it survives.
    memset(reinterpret_cast<uint8_t *>(s) + offsetof(NEWBUGGY, whacko), 0, sizeof *s - offsetof(NEWBUGGY, whacko));
    s->kind = kind;
    s->pos = s->oldpos = start;
    s->radius = radius;
    s->spare = 90.0f;
    s->orient = s->lastspin = s->draworient = QUAT_IDENTITY;
    for (kaquat_s &q : s->spinhist)
        q = QUAT_IDENTITY;
    s->lastnormal = KWYLL_UP;
    // No platform. A value of 0 would be a valid id, so the clear alone is not enough.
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
    // For the time a stun has left beyond one second the stick has no effect; during the last
    // second control comes back evenly, so 0.25 seconds left give three quarters.
    if (!ProcessTimer(&s->stuntimer)) {
        const float k = s->stuntimer < 1.0f ? 1.0f - s->stuntimer : 0.0f;
        x *= k;
        y *= k;
    }
    kavec_s in = {x, 0.0f, -y};
    // The two low bits say that the sphere touched ground in this tick or the last. On level 21 it
    // cannot be steered in the air, and nowhere during the first second.
    if ((Level == LEVEL_EARTHBOSS && !(s->groundbits & 3)) || GameTimer.frame < (uint32_t)by_rate(50, 60))
        in = kavec_s{0.0f, 0.0f, 0.0f};
    const float m = v_mag(in);
    // Below the dead zone only the throttle is cleared; the heading is kept.
    if (m < (float)STICK_DEAD_ZONE) {
        s->throttle = 0.0f;
        return;
    }
    // The stick's direction is relative to the view, so the camera's yaw is added. The cast to 16
    // bits wraps the sum.
    const uint16_t a = (uint16_t)(GameCam.yrot + KaAtan2D(in.x, in.z));
    s->heading = (float)a / VEH_DEG_TO_ANG;
    s->throttle = fminf((m - (float)STICK_DEAD_ZONE) * 1.02f / 88.0f, 1.0f);
}

void ProcessMovementKwyll__retail(NEWBUGGY *s, float dt)
{
    float speed = v_mag(s->vel);
    if (speed > 0.0f) {
        const float before = speed;
        // Friction is slight up to 4 units a second and grows with the speed above that: at 10 it
        // is 0.6. Together with the tilt this limits the speed.
        ApplyFriction(&speed, before < 4.0f ? 0.05f : (before - 4.0f) * 0.1f, dt);
        s->vel = v_mul(s->vel, speed / before);
    }
    s->accel = kavec_s{0.0f, -10.0f, 0.0f};
    const int heading = deg_to_ang(s->heading);
    // The velocity is turned into the frame of the heading, so z is the speed in the direction the
    // stick asks for. Rolling backward counts as 0 and gets the full tilt.
    float forward = VehTurnY(s->vel, -heading).z;
    if (forward < 0.0f)
        forward = 0.0f;
    // The faster the sphere already rolls forward, the less the stick tilts
    // the board: half at 3 units a second, a quarter at 6.
    float tilt = -s->throttle * (Level == LEVEL_EARTHBOSS ? 89.0f : 53.0f);
    SeekHalfLife(&tilt, 0.0f, 3.0f, forward);
    // Steering does not push the sphere: it tips the gravity vector of 10 toward the heading. On a
    // wall or a slope the same vector then gives the natural result.
    s->accel = VehTurnY(VehTurnX(s->accel, deg_to_ang(tilt)), heading);
    // Uses the velocity before it is updated, plus half the acceleration times the square of the
    // tick.
    s->newpos = v_add(v_add(s->pos, v_mul(s->vel, dt)), v_mul(s->accel, dt * dt * 0.5f));
    s->vel = v_add(s->vel, v_mul(s->accel, dt));
}

void AdjustKwyllRotations(NEWBUGGY *s, kavec_s *move, kavec_s *normal, float radius)
{
    const kavec_s N = *normal;
    const float a = KaFabs(N.x) < 0.01f && KaFabs(N.z) < 0.01f ? 0.0f : -atan2_deg(N.x, N.z);
    const float e = atan2_deg(sqrtf(N.x * N.x + N.z * N.z), N.y);
    // Only the part of the move along the surface turns the sphere; moving toward or away from it
    // does not.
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
    // Rolling without slipping: an angle of distance / radius. A step of 0.1 on a radius of 0.65
    // is about 8.8 degrees.
    KaMtxRotateX(&X, deg_to_ang(h * 180.0f / (radius * 3.14159265f)));
    // The turn is made about an axis in the surface: turned into that frame, rolled, and turned
    // back.
    KaMtxMul(&T, &R, &X);
    KaMtxMul(&S, &T, &Ri);
    kaquat_s q, r;
    KaMtxToQuat(&S, &q);
    // Added to the spin of the tick so far, since one tick may consist of several slides and a
    // platform's movement.
    KaQuatMul(&r, &q, &s->spin);
    s->spin = r;
}

void TerrainKwyll(NEWBUGGY *s)
{
    kavec_s M = v_sub(s->newpos, s->pos), P = s->lastnormal;
    // Each pass moves up to the next obstacle and goes on along it with the rest. Six passes limit
    // the work in narrow corners.
    for (int pass = 0; pass < 6; pass++) {
        kavec_s m = M;
        int flags = kwyll_probe(s, &s->pos, &m);
        if (flags & VEH_PROBE_EMBEDDED) {
            // The sphere started inside something. It is freed and the same move tried again,
            // upward first when it stands on a platform.
            kwyll_unembed(s, TerrainPlatId() != -1 && ShadNorm.y >= 0.5f);
            m = M;
            flags = kwyll_probe(s, &s->pos, &m);
        }
        s->oldpos = s->pos;
        M = v_sub(M, m);
        s->pos = v_add(s->pos, m);
        const kavec_s N = ShadNorm;
        // Rolls on the surface that was touched last, not the one just met, because the distance
        // was covered on the former.
        AdjustKwyllRotations(s, &m, &P, s->radius);
        s->hitflags = flags;
        if (flags == 0)
            break;
        s->groundbits |= 1;
        // Remembers a landing at more than 7 units a second downward on ground that faces up.
        if (N.y * s->vel.y < -7.0f && s->vel.y < 0.0f)
            s->hardland = 1;
        const float d = v_dot(N, s->vel);
        // Takes out the speed into the surface, so the sphere slides along it and does not bounce.
        s->vel = v_sub(s->vel, v_mul(N, d));
        // A hit is heard only when the lost speed is a good part of what remains; grazing a wall
        // stays silent.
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
        // The rest of the move is treated like the velocity, or the next pass would run into the
        // same surface again.
        M = v_sub(M, v_mul(N, e));
        // Wedged: nudge the sphere off the surface, or in a V crease let it
        // move only along the crease line.
        if (pass >= 1 && e > -0.99f && v_dot(m, m) < 1e-11f) {
            if (v_dot(N, P) >= 0.0f) {
                kavec_s t = v_add(s->pos, v_mul(N, 0.001f));
                // The nudged place is checked before it is accepted, so the way out of one surface
                // does not lead into another.
                if (!(kwyll_static(s, &t, 0.0f) & VEH_PROBE_EMBEDDED)) {
                    s->pos = t;
                } else {
                    t = v_add(v_add(s->pos, v_mul(N, 0.0007f)), v_mul(ShadNorm, 0.0007f));
                    if (!(kwyll_static(s, &t, 0.0f) & VEH_PROBE_EMBEDDED))
                        s->pos = t;
                }
            } else {
                // The line in which the two surfaces meet is at right angles to both normals. Move
                // and velocity are reduced to their share along it.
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
    // Without a known platform the sphere is tested in place: a platform that has moved into it
    // counts as found.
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
    // The sphere's place is expressed in the platform's last matrix and brought back with the
    // present one. The difference is how far the platform carried that spot.
    KaVecInvMtxTransform(&local, &s->pos, last);
    KaVecMtxTransform(&moved, &local, cur);
    kavec_s q = v_sub(moved, s->pos);
    // The platform slides away under the sphere, which turns it as if it had rolled the opposite
    // way.
    kavec_s back = v_mul(q, -1.0f);
    AdjustKwyllRotations(s, &back, &s->groundnormal, s->radius);
    kavec_s D;
    float h;
    // A push mostly along the surface's normal moves the sphere as a whole. Otherwise only the
    // lift is taken over, and the platform's sideways motion slides by underneath.
    if (v_dot(q, s->groundnormal) > 0.8f * v_mag(q)) {
        D = v_norm(q);
        h = v_mag(q);
    } else {
        D = s->groundnormal;
        h = v_dot(q, s->groundnormal);
    }
    if (KaFabs(D.y) < 0.1f) {
        // A nearly upright face pushes level, without lifting the sphere a little each tick.
        D.y = 0.0f;
        D = v_norm(D);
    }
    const kavec_s c = v_mul(D, h);
    s->newpos = v_add(s->newpos, c);
    s->pos = v_add(s->pos, c);
    const float dt = tick_s();
    // Compares the push with four fifths of what the sphere already moves that way. Only the
    // shortfall is added, so a platform does not speed up a sphere that keeps pace with it.
    const float k = v_dot(c, c) - v_dot(c, s->vel) * dt * 0.8f;
    if (k > 0.0f)
        s->vel = v_add(s->vel, v_mul(c, k / (v_mag(c) * dt)));
    if (found) {
        // For a platform that has just been found the sphere is set down on its surface, by a cast
        // from one unit outside back toward it.
        kavec_s start = v_add(s->pos, D), ray = v_mul(D, -2.0f);
        if (NewRayCastPlatForm(&start, &ray, s->radius, 0.01f, s->platform))
            s->pos = v_add(start, ray);
    }
    if (kwyll_static(s, &s->pos) & VEH_PROBE_EMBEDDED)
        kwyll_unembed(s, true);
}

void CheckKwyllGround(NEWBUGGY *s)
{
    // A short drop of 0.02 identifies what the sphere rests on. ProcessPlatformsKwyll uses the
    // platform and normal on the next tick.
    kavec_s start = v_add(s->pos, v_mul(KWYLL_UP, 0.01f)), ray = {0.0f, -0.02f, 0.0f};
    kwyll_probe(s, &start, &ray);
    s->platform = TerrainPlatId();
    s->groundnormal = ShadNorm;
    s->groundy = NewShadowMask(&s->pos, s->radius, -1);
    // Ground counts only when it was touched in this tick and lies less than 0.75 below the
    // sphere's centre. This keeps special ground from acting on a sphere that flies over it.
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
        // The rumble follows the rolling speed but rises steeply at first and then flattens.
        if (s->owner)
            NewRumble(&s->owner->rumble, (int)((1.0f - (1.0f - v) * (1.0f - v)) * BALLRUMBLESLOPE));
    }
}

void ProcessKwyll(NEWBUGGY *s)
{
    // The bits become a history: bit 0 is this tick's contact and bit 1 the last one's. Testing
    // both with 3 bridges a contact that is missing for a single tick.
    s->groundbits <<= 1;
    s->spin = QUAT_IDENTITY;
    // The place at the start of the tick. The rolling sound, and the test whether two spheres
    // approach, measure from here.
    s->tickpos = s->pos;
    ProcessTimer(&s->boosttimer);
    ProcessMovementKwyll(s, tick_s());
    NewScanInit();
    // Collects the terrain around the path once; the probes of this tick then search only that.
    s->handel = reinterpret_cast<int16_t *>(NewScanHandel(&s->pos, &s->vel, 1, nullptr, s->radius + 0.25f));
    if (Level != LEVEL_EARTHBOSS)
        ProcessPlatformsKwyll(s);
    // Runs after the platforms, which may have shifted both the start and the end of the move.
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
        // The arena of level 21 is a round bowl kept by arithmetic: the sphere is put back on the
        // edge and loses only its outward speed, so it can run along the rim.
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
    // With the switch on, holding the button raises the sphere step by step and stops its fall.
    if (LIFTPLAYER && (held_of(pad) & PAD_LIFT)) {
        s->pos.y += 0.1f;
        s->vel.y = 0.0f;
    }
    KwyllFrame++;
    ControlKwyll(s, pad);
    ProcessKwyll(s);

    obj_s *b = &creature->obj;
    const kavec_s before = b->pos;
    // The sphere's position is its centre and the body's is its foot, so one radius lies between
    // them. ObjectToKwyll adds it again.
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
    // Saved last, after everything in this tick that could still move the sphere.
    s->lastpos = s->pos;
}

void ProcessKwyllKwyllCollisions_a(NEWBUGGY *a, NEWBUGGY *b)
{
    const float rr = a->radius + b->radius;
    // The distance now is compared with the one at the start of the tick.
    kavec_s d = v_sub(a->pos, b->pos), was = v_sub(a->tickpos, b->tickpos);
    // Overlapping spheres that already move apart are left to separate.
    if (!(rr * rr > v_dot(d, d)) || !(v_dot(d, d) < v_dot(was, was)))
        return;
    const kavec_s n = v_norm(d);
    const float va = v_dot(a->vel, n), vb = v_dot(b->vel, n);
    // The mass goes with the cube of the radius, so a sphere of twice the size weighs eight times
    // as much.
    const float ma = a->radius * a->radius * a->radius, mb = b->radius * b->radius * b->radius;
    // The change of speed in an elastic impact along the line between the centres. Two equal
    // spheres simply exchange their speeds on that line; movement across it stays as it was.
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
            // Only the player or the boss against another sphere gets here, so one of the two is a
            // rock. A free one, with side 0, has its own sound.
            const NEWBUGGY *rock = a->isrock ? a : b;
            if (rock->rockindex >= 0 && rock->rockindex < JEEP_ROCKS && JeepRock[rock->rockindex].side == 0)
                id = SFX_ROCK_FREE;
        }
    }
    MyGameSfx(id, &a->pos, volume);
}

void ProcessKwyllKwyllCollisions(void)
{
    // A defeated boss no longer takes part in collisions.
    if (EarthBoss.health > 0)
        ProcessKwyllKwyllCollisions_a(&PlayerKwyll, &EarthBoss);
}

void InitKwyll(NEWBUGGY *s, kavec_s *position, float radius, int kind) { kwyll_init(s, *position, radius, kind); }

void ResetKwyll(struct creature_s *creature)
{
    // The first reset ties the shared record to the creature; later ones find it attached and keep
    // the owner.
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
    // Test start places that replace the normal one on four levels while the switch is on.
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
    // Set after kwyll_init, which clears the fields. Equal values mean that no loss of health is
    // being shown.
    s->health = s->healthto = 100;
}

void DrawKwyll(struct creature_s *creature)
{
    NEWBUGGY *s = creature->Buggy;
    if (!s)
        return;
    kamtx_s m;
    KaQuatToMtx(&s->orient, &m);
    // The rotation leaves the translation row at zero: add the position to
    // it (setting the translation would reset the rotation too).
    KaMtxTranslate(&m, &s->pos);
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
        // Body momentum is per tick and the sphere's velocity per second.
        s->vel.x = body->mom.x / tick_s();
        s->vel.z = body->mom.z / tick_s();
    }
    if (body->bounce) {
        // A bounce gives body and sphere the same fixed upward speed.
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
    // The pull points to the middle of the arena, slightly downward. For a sphere that has already
    // sunk, the centre moves down with it, so it goes on being drawn in.
    if (s->pos.y < -3.0f)
        centre.y = s->pos.y - 0.3f;
    const kavec_s d = v_sub(centre, s->pos);
    const float dist = v_mag(d);
    // Works within one unit only, and adds the same amount of speed whatever the distance.
    if (dist < 1.0f && dist > 0.0f)
        s->vel = v_add(s->vel, v_mul(d, by_rate(0.1f, 1.0f / 12.0f) / dist));
}

int UnembedRayCastKwyll(NEWBUGGY *s, int16_t *handel)
{
    // Out along the surface's normal first, then back to the last free place; the answer tells
    // whether either worked.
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
    // One field marks an entry as empty, so the rest of the ring can keep its old contents.
    for (kwylltrail_s &e : trail)
        e.left.x = VEH_TRAIL_EMPTY;
    trailpt = 0;
    trailair = 0;
}

int FindTrailAng(struct kavec_s *a, struct kavec_s *b) { return trail_ang(*a, *b) - 8192; }

float PointLineSide(struct kavec_s *p, struct kavec_s *a, struct kavec_s *b)
{
    // A cross product on the ground plane: its sign tells the side of the line a to b, and 0 means
    // on it.
    return (b->z - a->z) * (b->x - p->x) - (b->x - a->x) * (b->z - p->z);
}

int PointsSame(struct kavec_s *a, struct kavec_s *b) { return a->x == b->x && a->y == b->y && a->z == b->z; }

namespace {

bool in_quad(kavec_s *p, kavec_s *a, kavec_s *b, kavec_s *c, kavec_s *d)
{
    const float s[4] = {PointLineSide(p, a, b), PointLineSide(p, b, c), PointLineSide(p, c, d),
                        PointLineSide(p, d, a)};
    // The point is inside when it lies on the same side of all four edges. Both signs are accepted
    // because the quad may run either way round; a point on an edge counts as outside.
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
        // The newest entry is weakest: with a count of 3 the last three get a quarter, a half and
        // three quarters of their full colour, so the strip runs out softly.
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
    // The walk back checks four earlier quads, enough to catch a tight turn without going through
    // the whole ring.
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
    // A start entry has strength 0, and each further one adds an eighth of the full value.
    IntoTrail = start ? 0 : (IntoTrail < TRAIL_RAMP_ENTRIES ? IntoTrail + 1 : TRAIL_RAMP_ENTRIES);
    float target = (float)IntoTrail * TRAIL_FULL * 0.125f;
    // The sign depends on the direction of the cross-section, so a strip that turns far enough
    // changes over. The steps of 12.8 keep that from being abrupt.
    if (angle & 0x8000)
        target = -target;
    if (start)
        CurrentIntensity = target;
    else if (CurrentIntensity < target)
        CurrentIntensity = fminf(CurrentIntensity + TRAIL_RAMP_STEP, target);
    else
        CurrentIntensity = fmaxf(CurrentIntensity - TRAIL_RAMP_STEP, target);
    // The strength goes into the top byte. Going through a signed integer first keeps a negative
    // one as its two's complement.
    e.colour = e.fullcolour = (uint32_t)(int32_t)CurrentIntensity << 24;
}

void ProcessKwyllTrail(NEWBUGGY *s)
{
    kavec_s pts[2];
    int tl = 0, tr = 0;
    // A platform moves, and marks left on it would stay behind in the air.
    bool on = s->platform == -1;
    if (on) {
        // At right angles to the movement and level, so the two points lie a quarter unit to
        // either side of the path.
        const kavec_s side = v_norm(v_cross(v_sub(s->pos, s->oldpos), KWYLL_UP));
        pts[0] = v_add(s->pos, v_mul(side, TRAIL_HALF_WIDTH));
        pts[1] = v_sub(s->pos, v_mul(side, TRAIL_HALF_WIDTH));
        int *types[2] = {&tl, &tr};
        for (int k = 0; k < 2 && on; k++) {
            pts[k].y = NewShadowMask(&pts[k], s->radius, -1) + TRAILFUDGE;
            // Both sides need ground, and close enough below: less than one unit more than the
            // sphere's radius.
            on = pts[k].y != NO_GROUND + TRAILFUDGE && s->radius + 1.0f > s->pos.y - pts[k].y;
            if (on)
                *types[k] = ShadowInfo();
        }
    }
    if (on) {
        // Both sides on the same marked ground set the trail's type. Where two types meet, the
        // strip goes on as long as one side still has its type; otherwise it ends.
        if (tl != tr && (tl == s->trailtype || tr == s->trailtype))
            ;
        else if (tl == tr && tl != 0)
            s->trailtype = tl;
        else
            on = false;
    }
    if (!on) {
        s->trailtype = -1;
        // Runs once per gap: the last entry is weakened and an empty one is put behind it, which
        // breaks the strip there.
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
        // Two equal entries give the new strip an edge of its own, so the next one can already
        // form a quad.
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
