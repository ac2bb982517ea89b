// The transporters and the level finish. Three platforms ride rails of the
// level: the bonus one (rail 5) into the bonus area and back, the death
// route's (rail 6), open while no life was lost, and the gem path's (rail 7),
// open while the level's coloured gem is held. A trip eases along the rail's
// platform spline while the rider is drawn toward the platform's centre.
// The finish check decides when a level is done, which progress bits the
// visit earned, and after the finish's hold what comes next.
#include "game/transp.h"

#include <string.h>

#include "game/ai.h"
#include "game/camera.h"
#include "game/chase.h"
#include "game/crate.h"
#include "game/cut.h"
#include "game/game_deb.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/menu.h"
#include "game/panel.h"
#include "game/sfx.h"
#include "game/spline.h"
#include "game/vehicle.h"
#include "kamath/katrig.h"
#include "kasound/kasound.h"
#include "port/host/om_hz.h"

obj_s bonus_obj[2];
obj_s death_obj;
obj_s gempath_obj;
float bonus_time, bonus_duration;
kagspline_s *bonus_pCAM, *bonus_pPLAT;
float death_time, death_duration;
int32_t death_lock;
float gempath_time, gempath_duration;
kagspline_s *gempath_pCAM, *gempath_pPLAT;
int32_t gempath_lock;
RailPosition gempath_RPos = {-1, 0, -1, 0, 0, 0.0f, 0.0f, 0, 0, 0, {}, {}};
float FINISHRADIUSLEVEL = 1.0f;

namespace {

enum {
    SFX_FINISHED = 30,
    SFX_TIME_RECORD = 38,
    SFX_BONUS_LEFT = 44,
    SFX_TRIAL_OVER = 60,
    SFX_RACE_FINISHED = 105,
    SFX_TRANSPORTER = 130,
    SFX_HUB_DEATH_ROUTE = 273,
    STANDS_ON = 2,
    FINISH_PAD = 177,
    VEHICLE_ON_FOOT_RIDE = 68,
    TT_RELIC_DEBRIS = 6,
    MENU_TRIAL_DONE = 14,
    MENU_TRIAL_RECORD = 15,
    MENU_RACE_LOST = 16,
};

float tick_dt(void) { return om_hz == 60 ? 1.0f / 60.0f : 0.02f; }

int rail_type(int rail) { return rail >= 0 && rail < MAIN_RAILS ? Rail[rail].type : 255; }

// A rail the transporters can ride: it exists and has its entry path.
bool rail_ready(int rail) { return rail_type(rail) != 255 && Rail[rail].pINPLAT != nullptr; }

bool model_present(int row) { return ObjTab[row].obj.special != nullptr; }

// Trip length: 0.2 s a unit of the path, 5 to 10 s.
float trip_duration(float length)
{
    float d = length * 0.2f;
    return d < 5.0f ? 5.0f : d > 10.0f ? 10.0f : d;
}

kavec_s first_point(const kagspline_s *spline)
{
    kavec_s v{};
    if (spline && spline->len > 0 && spline->pts)
        v = SplinePointAt(spline, 0);
    return v;
}

void settle(obj_s *platform)
{
    platform->oldpos = platform->pos;
    platform->mom = kavec_s{};
    platform->dyrot = 0;
}

int stands_on(creature_s *p, obj_s *platform) { return ObjectCylinderCollision(&p->obj, platform, 1.0f, 0); }

// The rider's height on a platform: its top, less how far the rider's
// movement stands it above ground.
float riding_height(const creature_s *p, const obj_s *platform)
{
    return platform->pos.y + platform->objtop * platform->scale - p->obj.min.y * p->obj.scale;
}

// One transporter's trip state.
struct trip_s {
    int32_t *state;
    float *time, *duration;
    kagspline_s **pCAM, **pPLAT;
    obj_s *platform;
    int32_t *lock; // null for the bonus transporter
    int rail;
};

void depart(trip_s &t)
{
    (*t.state)++;
    TransporterGo();
    *t.time = 0.0f;
    BlendGameCamera(&GameCam, 1.0f);
}

// One travel tick; back rides the path from its end. Returns 1 on the tick
// of arrival.
int travel(trip_s &t, creature_s *p, bool back, bool height_again)
{
    obj_s *plat = t.platform;
    int arrived = 0;
    if (*t.time >= *t.duration) {
        arrived = 1;
        *t.state = t.lock && *t.state == 3 ? 0 : *t.state + 1;
        TransporterGo();
        FinishTransporter(plat, &p->obj);
        plat->dyrot = 0;
        BlendGameCamera(&GameCam, 1.0f);
        if (t.lock)
            *t.lock = 1;
    } else {
        *t.time += tick_dt();
        if (*t.time > *t.duration)
            *t.time = *t.duration;
    }
    p->obj.mom.y = 0.0f;
    plat->oldpos = plat->pos;
    // A trip of no length is already at its end.
    float f = *t.duration > 0.0f ? *t.time / *t.duration : 1.0f;
    if (back)
        f = 1.0f - f;
    float s = (1.0f - KaSin((int)(f * 32768.0f + 16384.0f))) * 0.5f;
    kavec_s target = plat->pos;
    PointAlongSpline(*t.pPLAT, s, &target, nullptr, nullptr);
    plat->pos.x += (target.x - plat->pos.x) * 0.1f;
    plat->pos.y += (target.y - plat->pos.y) * 0.1f;
    plat->pos.z += (target.z - plat->pos.z) * 0.1f;
    plat->mom.x = plat->pos.x - plat->oldpos.x;
    plat->mom.y = plat->pos.y - plat->oldpos.y;
    plat->mom.z = plat->pos.z - plat->oldpos.z;
    plat->dyrot = 0;
    p->obj.pos.y = riding_height(p, plat);
    float pull = *t.duration > 0.0f ? 1.0f - *t.time / *t.duration : 0.0f;
    ObjectCylinderCollision(&p->obj, plat, pull, 1);
    if (height_again)
        p->obj.pos.y = riding_height(p, plat);
    // The body's invincible byte is what the player's tick, the chases and
    // the camera read as "a transporter carries him"; the tick clears it.
    if (!arrived)
        p->obj.invincible = 1;
    return arrived;
}

// At either end: a locked platform unlocks once the player is off it; an
// unlocked one departs when he stands on it.
bool steps_on(trip_s &t, creature_s *p)
{
    int c = stands_on(p, t.platform);
    if (*t.lock) {
        if (c != STANDS_ON)
            *t.lock = 0;
        return false;
    }
    return c == STANDS_ON;
}

// The death route and the gem path share one machine: 0 at the start,
// 1 going, 2 at the far end, 3 coming back on the same path.
void route_tick(trip_s &t, int32_t *begun, creature_s *p, bool carries_at_start, bool gem)
{
    obj_s *plat = t.platform;
    switch (*t.state) {
    case 0:
        if (!*begun) {
            kagspline_s *spl = Rail[t.rail].pINPLAT;
            kavec_s at = first_point(spl);
            StartTransporter(plat, &at);
            if (gem)
                GetALONG(&plat->pos, &gempath_RPos, -1, -1);
            *begun = 1;
            *t.lock = 1;
            *t.pCAM = Rail[t.rail].pINCAM;
            *t.pPLAT = spl;
            *t.duration = trip_duration(Rail[t.rail].inplat_len);
        }
        if (carries_at_start && steps_on(t, p))
            goto leave;
        settle(plat);
        return;
    case 2:
        if (steps_on(t, p))
            goto leave;
        settle(plat);
        return;
    case 1:
    case 3:
        travel(t, p, *t.state == 3, gem);
        return;
    default:
        settle(plat);
        return;
    }
leave:
    // A route set up by the hub's arrival has its splines but no trip
    // length yet; without one the trip would divide by zero.
    if (!(*t.duration > 0.0f))
        *t.duration = trip_duration(Rail[t.rail].inplat_len);
    depart(t);
    if (!gem && Level == LID_HUB)
        GameSfx(SFX_HUB_DEATH_ROUTE, nullptr);
    settle(plat);
}

// A panel counter's slide (its first display byte): how far it is shown.
void show_counter(panelcount_s *counter, int slide)
{
    counter->slide = (int8_t)slide;
}

bool transporters_off(void) { return TimeTrial != 0 || ChaseActive() != -1; }

void clear_bonus_payout(void)
{
    plr_bonus_grobos.value = plr_bonus_grobos.shown = 0;
    bonus_lives = 0;
    bonus_frame = 0;
    bonus_grobo_delay = (uint8_t)(om_hz == 60 ? 6 : 5);
    bonus_crate_delay = 5;
    bonus_life_delay = 1;
    bonus_grobo_wait = bonus_crates_wait = bonus_lives_wait = 0.0f;
    bonus_finish_frame = 0;
}

// The bonus area's music: both streams stop a quarter second before the
// trip's middle and the new music starts a quarter second after it.
void trip_music(float before, float after, int track)
{
    float half = bonus_duration * 0.5f;
    if (before < half - 0.25f && after >= half - 0.25f) {
        KaSoundStopStream(0);
        KaSoundStopStream(1);
    }
    if (before < half + 0.25f && after >= half + 0.25f)
        GameMusic(track, 0);
}

// The level's progress word in the game record; null for a level the
// record keeps none for (36 and the scenes beyond the progress levels).
uint16_t *level_word(void) { return Level >= 0 && Level < LID_PROGRESS ? &Game.level[Level].flags : nullptr; }

void crate_gem_test(void)
{
    const uint16_t *word = level_word();
    if (!word || TimeTrial || (*word & LEVEL_CRATEGEM) || (plr_items & 0x02) ||
        plr_crates.value < DESTRUCTIBLECRATECOUNT)
        return;
    PickupCrateGem();
}

// The progress bits of the visit's items, by plr_items bit.
const struct {
    int item;
    uint16_t bit;
} ItemBits[] = {
    {0x01, LEVEL_CRYSTAL}, {0x02, LEVEL_CRATEGEM}, {0x04, LEVEL_BONUSGEM}, {0x08, LEVEL_RED},
    {0x20, LEVEL_GREEN},   {0x10, LEVEL_BLUE},     {0x40, LEVEL_YELLOW},   {0x80, LEVEL_PURPLE},
};

kavec_s body_centre(const obj_s *o)
{
    kavec_s c = o->pos;
    c.y += (o->objbot + o->objtop) * o->scale * 0.5f;
    return c;
}

// The player's tub record is still bytes after its creature pointer: the
// laps done sit at 7 and the place (1 leading) at 20.
uint8_t tub_laps(void) { return (uint8_t)PlrTub.laps; }
uint8_t tub_place(void) { return PlrTub.place; }

// Whether the level finishes this tick; the pad's own finish sets its
// positions itself.
bool level_done(obj_s *o, bool *pad)
{
    const int R = om_hz == 60 ? 60 : 50;
    uint16_t word = level_word() ? *level_word() : 0;
    switch (Level) {
    case 3:
        crate_gem_test();
        if (!DrevanlyFinished)
            return false;
        if (in_finish_range == 0)
            GameSfx(SFX_RACE_FINISHED, &o->pos);
        if (!TimeTrial && DrevanlyPosition == 1 && !(word & LEVEL_CRYSTAL) && !(plr_items & 0x01))
            PickupCrystal();
        return ++in_finish_range == R;
    case 13:
    case 18:
    case 26:
        crate_gem_test();
        if (FlyingLevelCompleteTimer > 0.0f)
            return false;
        if (!(word & LEVEL_CRYSTAL))
            PickupCrystal();
        return true;
    case 21:
    case 22:
    case 23:
    case 24:
    case 25: {
        hub_s &hub = Game.hub[Hub];
        if (Level != 23 && Level != 25 && DremmBigBossDead && GetCurrentLevelObjectives() == 0) {
            if (hub.flags & HUB_BOSS) {
                boss_dead = 2;
            } else if (boss_dead <= 0) {
                boss_dead = 1;
                if (Level == 24)
                    PickupPower(162);
            }
        }
        if (boss_dead < 2 || Cursor.menu != -1)
            return false;
        if (++in_finish_range != R)
            return false;
        if ((hub.flags & HUB_CRYSTALS) && !(hub.flags & HUB_BOSS)) {
            hub.flags |= HUB_BOSS;
            if (Hub + 1 < HUBS)
                Game.hub[Hub + 1].flags |= HUB_OPEN;
        }
        return true;
    }
    case 28:
    case 29: {
        crate_gem_test();
        bool over = Level == 28 ? tub_laps() >= MAXLAPS : i_ring >= RINGCOUNT;
        if (!over || ++in_finish_range != R)
            return false;
        bool first = Level == 28 ? tub_place() == 1 : carpet_place == 2;
        if (!TimeTrial && first && !(word & LEVEL_BONUSGEM))
            PickupBonusGem(4);
        return true;
    }
    case LID_OUTSIDE:
        crate_gem_test();
        return false;
    default: {
        kavec_s from = body_centre(o);
        from.y += 0.5f;
        kavec_s at{};
        float d2 = FindNearestCreature(&from, FINISH_PAD, &at);
        if (d2 > FINISHRADIUSLEVEL * FINISHRADIUSLEVEL) {
            in_finish_range = 0;
            return false;
        }
        in_finish_pos = finish_newpos = at;
        finish_oldpos = o->pos;
        finish_type = 1;
        in_finish_range = finish_frames = R;
        *pad = true;
        return true;
    }
    }
}

// What a finished visit earned: the finished byte, the crystal, the relics or
// the items; the newly earned bits go to new_hub_flags and new_lev_flags.
void finish_level(obj_s *o, uint8_t old_hub, uint16_t old_word)
{
    hub_s &hub = Game.hub[Hub];
    uint16_t *record = level_word();
    uint16_t word = old_word;
    uint8_t state = 1;
    if ((Level == 3 && DrevanlyPosition > 1) || (Level == 29 && carpet_place == 1) ||
        (Level == 28 && tub_place() >= 2))
        state = 2;
    PlrState.finished = state;
    AddWarpDebris(o, nullptr);
    gamesfx_effect_volume = 0x7ffe;
    GameSfx(SFX_FINISHED, &o->pos);
    if (plr_items & 0x01) {
        word |= LEVEL_CRYSTAL;
        if (hub.crystals <= 4)
            hub.crystals++;
        if (hub.crystals == 5)
            hub.flags |= HUB_CRYSTALS;
    }
    const int R = om_hz == 60 ? 60 : 50;
    if (Level >= 21 && Level <= 25) {
        word |= LEVEL_BEATEN;
    } else if (TimeTrial) {
        if (state == 1) {
            uint32_t t = TimeTrialTimer.ticks;
            NewLevelTime(t);
            const int32_t *limit = LData[Level].relic_time;
            if (t < (uint32_t)limit[2])
                word |= LEVEL_RELICS;
            else if (t < (uint32_t)limit[1])
                word |= LEVEL_SAPPHIRE | LEVEL_GOLD;
            else if (t < (uint32_t)limit[0])
                word |= LEVEL_SAPPHIRE;
            const int hold = om_hz == 60 ? 180 : 150;
            if (finish_frames < hold)
                finish_frames = hold;
        } else {
            finish_frames = R;
        }
    } else {
        for (const auto &b : ItemBits)
            if (plr_items & b.item)
                word |= b.bit;
    }
    new_hub_flags = (uint8_t)(old_hub ^ hub.flags);
    new_lev_flags = (uint16_t)(old_word ^ word);
    // The record keeps its old word: the hub hands the new bits out.
    if (record)
        *record = old_word;
}

// After the finish's hold: the trial's menus, the hub, the ending or the
// lost race's menu.
void after_finish(void)
{
    uint16_t *record = level_word();
    if (PlrState.finished == 1) {
        // The boss bit is kept among the visit's new bits too: the first
        // hub's boss cut is chosen by it on the way to the hub.
        if (Level >= 21 && Level <= 25 && (new_lev_flags & LEVEL_BEATEN) && record)
            *record |= LEVEL_BEATEN;
        if (TimeTrial) {
            int menu = MENU_TRIAL_DONE;
            if (newleveltime_slot <= 2) {
                menu = MENU_TRIAL_RECORD;
                if (new_lev_flags & LEVEL_RELICS) {
                    GameSfx(SFX_TIME_RECORD, nullptr);
                    AddPanelDebris(TT_RELICX, TT_RELICY, TT_RELIC_DEBRIS, 0.125f, 16);
                }
            }
            NewMenu(&Cursor, menu, 0, -1);
            JudderGameCamera(&GameCam, 0.3f, nullptr);
            GameSfx(SFX_TRIAL_OVER, nullptr);
        } else if (Level == 25) {
            CalculateGamePercentage(&Game);
            cutmovie = Game.gems < 46 ? 3 : 4;
            Game.cutbits |= cutmovie == 3 ? 1u << 27 : 1u << 28;
            new_level = LID_CREDITS;
        } else {
            new_level = LID_HUB;
        }
        return;
    }
    if (TimeTrial)
        NewMenu(&Cursor, MENU_TRIAL_DONE, 0, -1);
    else if ((Level == 3 || Level == 28 || Level == 29) && new_lev_flags == 0 && new_hub_flags == 0)
        NewMenu(&Cursor, MENU_RACE_LOST, 0, -1);
    else
        new_level = LID_HUB;
}

} // namespace

void TransporterGo(void)
{
    GameSfx(SFX_TRANSPORTER, &player->obj.pos);
    NewBuzz(&player->rumble, om_hz == 60 ? 6 : 5);
}

void StartTransporter(obj_s *body, const kavec_s *position)
{
    body->pos = body->oldpos = *position;
    body->mom = kavec_s{};
    body->max.z = 0.5f;
    body->size = 1.0f;
    body->scale = 1.0f;
    body->radius = 0.5f;
    body->oldscale = 1.0f;
    body->objbot = -1.0f;
    body->objtop = 0.0f;
    body->yrot = 0;
}

void FinishTransporter(obj_s *platform, obj_s *rider)
{
    platform->oldpos = platform->pos;
    platform->mom = kavec_s{};
    rider->pos.y = rider->oldpos.y = platform->pos.y + platform->objtop * platform->scale - rider->objbot * rider->scale;
}

void GemPathTransporter(creature_s *p)
{
    if (transporters_off() || !rail_ready(RAIL_GEM_ROUTE))
        return;
    if (VEHICLECONTROL == 1 && p->obj.vehicle != VEHICLE_ON_FOOT_RIDE)
        return;
    if (!model_present(gempath_open ? OBJTAB_GEM_SOLID : OBJTAB_GEM_WIRE))
        return;
    trip_s t = {&GemPath, &gempath_time, &gempath_duration, &gempath_pCAM, &gempath_pPLAT, &gempath_obj,
                &gempath_lock, RAIL_GEM_ROUTE};
    route_tick(t, &gempath_begun, p, gempath_open != 0, true);
}

void DeathTransporter(creature_s *p)
{
    if (transporters_off() || !rail_ready(RAIL_DEATH_ROUTE))
        return;
    if (VEHICLECONTROL == 1 && p->obj.vehicle != VEHICLE_ON_FOOT_RIDE)
        return;
    if (Level == LID_HUB && !(Game.hub[5].flags & HUB_OPEN))
        return;
    if (!model_present(LostLife == 0 ? OBJTAB_DEATH_SOLID : OBJTAB_DEATH_WIRE))
        return;
    trip_s t = {&Death, &death_time, &death_duration, &death_pCAM, &death_pPLAT, &death_obj, &death_lock,
                RAIL_DEATH_ROUTE};
    route_tick(t, &death_begun, p, LostLife == 0, false);
}

void BonusTransporter(creature_s *p)
{
    const int rail = RAIL_BONUS_ROUTE;
    if (transporters_off() || !rail_ready(rail) || !Rail[rail].pOUTPLAT || VEHICLECONTROL == 1 ||
        !model_present(OBJTAB_BONUS_PLAT))
        return;
    trip_s in = {&Bonus, &bonus_time, &bonus_duration, &bonus_pCAM, &bonus_pPLAT, &bonus_obj[0], nullptr, rail};
    trip_s out = in;
    out.platform = &bonus_obj[1];
    float before = bonus_time;
    switch (Bonus) {
    case 0: {
        kavec_s a = first_point(Rail[rail].pINPLAT), b = first_point(Rail[rail].pOUTPLAT);
        StartTransporter(&bonus_obj[0], &a);
        StartTransporter(&bonus_obj[1], &b);
        if (stands_on(p, &bonus_obj[0]) == STANDS_ON) {
            bonus_pCAM = Rail[rail].pINCAM;
            bonus_pPLAT = Rail[rail].pINPLAT;
            bonus_duration = trip_duration(Rail[rail].inplat_len);
            depart(in);
            clear_bonus_payout();
        }
        return;
    }
    case 1:
        if (travel(in, p, false, false))
            bonus_panel_wait = 0.5f;
        trip_music(before, bonus_time, LData[Level].bonus_music);
        return;
    case 2: {
        bonus_panel_wait -= tick_dt();
        if (bonus_panel_wait < 0.0f)
            bonus_panel_wait = 0.0f;
        bool leaving = stands_on(p, &bonus_obj[1]) == STANDS_ON;
        if (leaving) {
            bonus_pCAM = Rail[rail].pOUTCAM;
            bonus_pPLAT = Rail[rail].pOUTPLAT;
            bonus_duration = trip_duration(Rail[rail].outplat_len);
            depart(out);
        } else {
            stands_on(p, &bonus_obj[0]);
        }
        const int shown = om_hz == 60 ? 30 : 25;
        show_counter(&plr_bonus_grobos, shown);
        UpdatePanelItem(&plr_bonus_grobos, shown, 0);
        if (leaving && plr_bonus_grobos.value != 0)
            GameSfx(SFX_BONUS_LEFT, nullptr);
        return;
    }
    case 3:
        travel(out, p, false, false);
        trip_music(before, bonus_time, LData[Level].music);
        return;
    case 4:
        stands_on(p, &bonus_obj[1]);
        return;
    default:
        return;
    }
}

void DrawTransporters__retail(void)
{
    if (transporters_off())
        return;
    if (model_present(OBJTAB_BONUS_PLAT) && rail_type(RAIL_BONUS_ROUTE) != 255 && VEHICLECONTROL != 1) {
        const objtab_s &m = ObjTab[OBJTAB_BONUS_PLAT];
        for (obj_s &o : bonus_obj)
            Draw3DObject(OBJTAB_BONUS_PLAT, &o.pos, 0, (int16_t)o.yrot, 0, 1.0f, 1.0f, 1.0f, m.obj.scene,
                         m.obj.special, 0);
    }
    if (Level == LID_HUB && !(Game.hub[5].flags & HUB_OPEN))
        return;
    const bool on_foot = VEHICLECONTROL != 1 || player->obj.vehicle == VEHICLE_ON_FOOT_RIDE;
    const struct {
        int row, rail;
        obj_s *platform;
    } routes[] = {
        {LostLife == 0 ? OBJTAB_DEATH_SOLID : OBJTAB_DEATH_WIRE, RAIL_DEATH_ROUTE, &death_obj},
        {gempath_open ? OBJTAB_GEM_SOLID : OBJTAB_GEM_WIRE, RAIL_GEM_ROUTE, &gempath_obj},
    };
    for (const auto &r : routes) {
        if (!model_present(r.row) || rail_type(r.rail) == 255 || !on_foot)
            continue;
        const objtab_s &m = ObjTab[r.row];
        Draw3DObject(r.row, &r.platform->pos, 0, (int16_t)r.platform->yrot, 0, 1.0f, 1.0f, 1.0f, m.obj.scene,
                     m.obj.special, 0);
    }
}

void CheckFinish__retail(obj_s *o)
{
    if (Level == LID_HUB || o->dead || Hub < 0 || Hub >= HUBS)
        return;
    if (PlrState.finished == 0) {
        const uint8_t old_hub = Game.hub[Hub].flags;
        const uint16_t old_word = level_word() ? *level_word() : 0;
        new_hub_flags = 0;
        new_lev_flags = 0;
        finish_type = 0;
        bool pad = false;
        if (!level_done(o, &pad))
            return;
        if (!pad) {
            finish_newpos = o->pos;
            finish_frames = om_hz == 60 ? 60 : 50;
        }
        finish_level(o, old_hub, old_word);
    }
    finish_frame++;
    if (finish_frame == finish_frames)
        after_finish();
}

int AheadOfCheckpoint(int rail, int segment, float fraction)
{
    if (cp_iRAIL == -1 || cp_iALONG == -1 || rail == -1 || segment == -1)
        return 1;
    if (cp_iRAIL < rail || rail_type(rail) != 0)
        return 1;
    if (rail < cp_iRAIL)
        return 0;
    if (segment != cp_iALONG)
        return segment > cp_iALONG;
    return fraction > cp_fALONG;
}
