// The hub: its rooms' ambience, door states and gates, the door the player
// stands on and the warp into its level, the preview screen, the items shown
// by the doors and the player's place when he comes back.
#include "game/hub.h"

#include "game/creature.h"
#include "game/cut.h"
#include "game/game_deb.h"
#include "game/game_obj.h"
#include "game/level.h"
#include "game/main.h"
#include "game/probe.h"
#include "game/sfx.h"
#include "game/spline.h"
#include "gamelib/debris.h"
#include "gamelib/terrain.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"

#include <math.h>
#include <string.h>

// Runs the hub tick by tick through file-wide state. HubSelect loops the ambience, refreshes
// hublevelopen and sets Hub when the player crosses a room's gate line. HubLevelSelect reads those
// states, picks the nearest door and counts the ticks he stands on it until a warp starts, then
// hands the level to new_level. HubMoveVR takes its choice from HubLevel and HubLevel_available
// and eases the preview screen, which HubDrawItems draws with the signs, fences and won items.
// HubStart sets up the tumble on a return, and doors do not respond while that tumble runs.
uint8_t hublevelopen[HUBS][HUB_DOORS];
kavec_s hubmidpos[2];
int32_t plr_rebound;
int32_t HubLevel = -1;
int32_t HubLevel_available;
int32_t hub_vr_level = -1;
int16_t HubLevelAngle;
kavec_s hubwarp_oldpos;
kavec_s hubwarp_newpos;
int32_t hubleveltext_level = -1;
int32_t hubleveltext_i;
int32_t hubleveltext_open;
float hubleveltext_pos;
int32_t HubLevelText;
kavec_s hub_vr_pos;
float hub_vr_scale;
float hub_vr_newscale;
int16_t hub_vr_xrot;
int16_t hub_vr_yrot;
int32_t hub_vr_image = -1;
int32_t tumble_action = -1;
float tumble_duration;
float tumble_time;
int32_t tumble_hdg;
kavec_s tumble_oldpos;
kavec_s tumble_newpos;
float tumble_moveduration;
float tumble_cycleduration;
float tumble_item_starttime;
float tumble_item_addtime;
uint16_t temp_lev_flags;
int32_t tumble_character;

namespace {

// HubStart compares the ground probe's result with this value and keeps the spline's own height
// when they match.
constexpr float NO_GROUND = 2000000.0f;
constexpr float FINISHRADIUSHUB = 1.0f;
// Twice 16383, so the fade in ambience, which subtracts 2 * 16383 at its far end, comes down to
// exactly 0.
constexpr int FULL_VOLUME = 32766;
// Object-table rows the hub draws.
enum {
    ROW_SCREEN = 22,
    ROW_VIEW = 23, // + the level, 0..34
    ROW_VIEW_STATIC = 102,
    ROW_LOADSAVE = 115, // + the language, 0..5
    ROW_LOADSAVE_CUT = 121,
    // Item rows start at 1, which leaves 0 free for item_row to mean an empty slot.
    ROW_RELIC_P = 1,
    ROW_RELIC_G = 2,
    ROW_RELIC_S = 3,
    ROW_CRYSTAL = 193,
    ROW_CRATEGEM = 194,
    ROW_BONUSGEM = 195,
    ROW_RED = 196,
    ROW_GREEN = 197,
    ROW_BLUE = 198,
    ROW_PURPLE = 199,
    ROW_YELLOW = 200,
};
constexpr float ITEM_SCALE = 0.77f;

bool hz60(void) { return om_hz == 60; }
// Both rates give 3 units per second: 0.05 * 60 and 0.06 * 50.
float push_step(void) { return hz60() ? 0.05f : 0.06f; }


// Null for a hub outside the table (Hub is -1 in the centre), a row outside SplTab or a path with
// fewer points than asked. Callers index points without further checks, so the count they pass
// must cover the highest index they use: 19 for doors covers 14 + 4, and 40 for items covers 8 * 4
// + 7.
kagspline_s *hub_spline(int hub, int byte, int points)
{
    if (hub < 0 || hub >= HUBS)
        return nullptr;
    int row = HData[hub][byte];
    if (row < 0 || row >= SPLTAB_ROWS)
        return nullptr;
    kagspline_s *s = SplTab[row].spl;
    return s && s->len >= points ? s : nullptr;
}
kagspline_s *door_spline(int hub) { return hub_spline(hub, HDATA_DOOR_SPLINE, HUB_DOOR_POINTS); }

// Points 0 and 1 are the gate line, so door d owns points 2d + 2 and 2d + 3. Door 5 ends at point
// 13, just before the preview's path at 14.
kavec_s door_point(const kagspline_s *s, int door) { return SplinePointAt(s, door * 2 + 2); }
kavec_s beyond_point(const kagspline_s *s, int door) { return SplinePointAt(s, door * 2 + 3); }

// The casts to unsigned keep a negative low byte from spreading its sign over the high one. Two
// bytes of 0xFF still give -1 through the final 16-bit cast.
int hub_sound(int hub) { return (int16_t)((uint8_t)HData[hub][HDATA_SOUND] | (uint8_t)HData[hub][HDATA_SOUND + 1] << 8); }

// The level behind a door, -1 none.
int door_level(int hub, int door)
{
    if (hub < 0 || hub >= HUBS || door < 0 || door >= HUB_DOORS)
        return -1;
    return HData[hub][door];
}

float dist3(const kavec_s &a, const kavec_s &b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}
float dist_xz(const kavec_s &a, const kavec_s &b)
{
    float dx = a.x - b.x, dz = a.z - b.z;
    return sqrtf(dx * dx + dz * dz);
}
// Angles run 0x10000 to the turn. Zero points along +z and 0x4000 along +x, matching the sine and
// cosine in move_along.
int heading(const kavec_s &from, const kavec_s &to) { return KaAtan2D(to.x - from.x, to.z - from.z); }

float body_middle(const obj_s *o) { return o->pos.y + (o->objbot + o->objtop) * o->scale * 0.5f; }

void move_along(kavec_s *p, int angle, float step)
{
    p->x += KaSin(angle) * step;
    p->z += KaCos(angle) * step;
}

// A looping sound that fades from full within 3.0 to nothing at 6.0; true
// when it plays.
bool ambience(int id, kavec_s *at, const kavec_s &listener)
{
    float d = dist3(*at, listener);
    // Put as a negated test so that a distance that is not a number also counts as out of reach.
    if (!(d < 6.0f))
        return false;
    // At a distance of 4.5 the product is 8191, so the volume is 32766 - 16382 = 16384. It is a
    // shared value and has to be set before the sound call.
    gamesfx_effect_volume = d <= 3.0f ? FULL_VOLUME : FULL_VOLUME - 2 * (int)((d - 3.0f) * 16383.0f / 3.0f);
    GameSfxLoop(id, at);
    return true;
}

// Where each hub's own ambience loops; the sound keeps the place it is given.
kavec_s hub_sfx_at[HUBS];

void play_ambience(const obj_s *o)
{
    // One of the centre's two points sounds per tick, the nearer one; a tie takes point 0.
    int near = dist3(hubmidpos[1], o->pos) < dist3(hubmidpos[0], o->pos) ? 1 : 0;
    ambience(271, &hubmidpos[near], o->pos);
    for (int h = 0; h < HUBS; h++) {
        kagspline_s *s = door_spline(h);
        int id = hub_sound(h);
        if (id == -1 || !s)
            continue;
        hub_sfx_at[h] = SplinePointAt(s, HUB_SOUND_POINT);
        // Past this line comes an extra one-shot sound for hub 3, and just while its loop is in
        // earshot.
        if (!ambience(id, &hub_sfx_at[h], o->pos) || h != 3)
            continue;
        if (qrand() <= 255) {
            // The shift scales the random number down: a draw of 32768 takes 156 off and gives a
            // pitch of 785.
            gamesfx_pitch = 941 - ((qrand() * 313) >> 16);
            GameSfx(276, &hub_sfx_at[h]);
        }
    }
}

bool door_open(int hub, int door)
{
    uint8_t f = Game.hub[hub].flags;
    if (!(f & HUB_OPEN))
        return false;
    // Doors here open by relic count, door 0 at 5 and door 4 at 25. Its sixth door stays shut
    // whatever the count.
    if (hub == 5)
        return door < HUB_BOSS_DOOR && Game.relics >= 5 * (door + 1);
    if (door == HUB_BOSS_DOOR)
        return (f & (HUB_CRYSTALS | HUB_BOSS)) != 0;
    // Ordinary doors shut when HUB_CRYSTALS is set without HUB_BOSS, and open again once HUB_BOSS
    // is set. With neither flag they are open.
    return (f & (HUB_CRYSTALS | HUB_BOSS)) != HUB_CRYSTALS;
}

void door_states(void)
{
    bool sparkle_frame = (yorvframe1 & 3) == 0;
    for (int h = 0; h < HUBS; h++) {
        for (int d = 0; d < HUB_DOORS; d++)
            hublevelopen[h][d] = door_open(h, d) ? 1 : 0;
        kagspline_s *s = door_spline(h);
        if (!sparkle_frame || !s)
            continue;
        int row = (uint8_t)HData[h][HDATA_SPARKLE];
        int effect = row < GDEB_ROWS ? GDebType(row) : -1;
        bool open = Game.hub[h].flags & HUB_OPEN;
        for (int d = 0; d < HUB_DOORS; d++) {
            // A boss door of the five story hubs sparkles whatever its state,
            // even behind a closed hub's fence.
            bool boss = d == HUB_BOSS_DOOR && h < 5;
            // Other doors sparkle when their hub is open but they are shut. Door 5 of hub 5 falls
            // under this rule, and as door_open keeps it shut it sparkles whenever that hub is
            // open.
            if (!boss && !(open && !hublevelopen[h][d]))
                continue;
            kavec_s p = door_point(s, d);
            p.y += h < 4 ? 0.25f : 0.65f;
            AddVariableShotDebrisEffect(effect, &p.x, 1, 0, 0);
        }
    }
}

// A jumping player (his rise over) is only pushed back out; anyone else is
// thrown back with a hop.
void bounce_back(creature_s *c, int normal)
{
    obj_s *o = &c->obj;
    // Back to the place before the crossing, or he would already be past the gate line on the next
    // tick.
    o->pos.x = o->oldpos.x;
    o->pos.z = o->oldpos.z;
    if (c->jump && c->jumpframe >= c->jumpframes) {
        move_along(&o->pos, normal, push_step());
        return;
    }
    const MoveInfo *mi = c->minfo;
    float speed = mi ? mi->walkspeed : 0.0f;
    o->mom.x = KaSin(normal) * speed;
    o->mom.z = KaCos(normal) * speed;
    o->yrot = (uint16_t)normal;
    o->targetyrot = (int16_t)normal;
    int rise = mi ? mi->riseticks : 0;
    // The height is spread over the rise ticks: 1.2 over 12 ticks gives 0.1. The test keeps a
    // missing or zero rise from dividing by zero.
    o->mom.y = rise > 0 ? mi->jumpheight / (float)rise : 0.0f;
    // The same jump a bounce starts.
    c->jump = 1;
    c->jumpbounce = 1;
    c->jumphold = c->dusttime = 0;
    c->jumptype = 1;
    c->jumpframe = 0;
    c->jumpframes = (int16_t)((mi ? mi->bounceticks : 0) + 1);
    o->ground = 0;
    // Must be cleared with plr_rebound set, since HubSelect ends the rebound as soon as it sees
    // landed.
    o->landed = 0;
    plr_rebound = 1;
    if (o->model && o->model->anmdata[25])
        ResetAnimPacket(&o->anim, 25);
    NewBuzz(&c->rumble, hz60() ? 12 : 10);
    gamesfx_effect_volume = FULL_VOLUME;
    GameSfx(75, &o->pos);
    kavec_s front = o->pos;
    move_along(&front, normal, o->radius);
    AddGameDebris(130, &front);
}

void leave_hub(int hub)
{
    static const int8_t boss_cut[HUBS] = {6, 11, 16, -1, -1, -1};
    int cut = boss_cut[hub];
    // The first three hubs have a cut for a beaten boss, and its bit in cutbits keeps it from
    // starting again. The test for cut >= 0 must come before the shift, which is undefined for a
    // negative count.
    if ((Game.hub[hub].flags & HUB_BOSS) && cut >= 0 && !((Game.cutbits >> cut) & 1u)) {
        NewCut(cut);
        new_mode = 1;
    }
    Hub = -1;
}

void hub_gates(creature_s *c)
{
    obj_s *o = &c->obj;
    for (int h = 0; h < HUBS; h++) {
        kagspline_s *s = door_spline(h);
        if (!s)
            continue;
        kavec_s e = SplinePointAt(s, 0), g = SplinePointAt(s, 1);
        // Result 2 with the ends in this order is taken as walking in; the same test with the ends
        // swapped stands for walking out. The order of points 0 and 1 therefore decides which side
        // is the room.
        if (LineCrossed(o->oldpos.x, o->oldpos.z, o->pos.x, o->pos.z, e.x, e.z, g.x, g.z) == 2) {
            if (Game.hub[h].flags & HUB_OPEN)
                Hub = h;
            else
                bounce_back(c, heading(e, g) + 0x4000);
        } else if (LineCrossed(o->oldpos.x, o->oldpos.z, o->pos.x, o->pos.z, g.x, g.z, e.x, e.z) == 2) {
            leave_hub(h);
        }
    }
}

// Both rates show or hide the text in about a third of a second, 20 ticks at 60 Hz and 17 at 50.
float text_step(void) { return hz60() ? 0.0166667f : 0.02f; }
// The clamp lands on HUB_TEXT_IN exactly, which preview_screen relies on when it compares for
// equality.
void text_slide_in(void) { hubleveltext_pos = fminf(hubleveltext_pos + text_step(), HUB_TEXT_IN); }

bool tumbling(void) { return tumble_time < tumble_duration && last_hub != -1; }

void level_name(int hub)
{
    int level = HubLevel >= 0 ? door_level(hub, HubLevel) : -1;
    // A new name is taken up when the old one is fully hidden. Walking from door A to door B thus
    // slides A's name out, forgets it at 0, and on the next call takes B's name and slides it in.
    if (level != -1 && hubleveltext_pos == 0.0f) {
        hubleveltext_level = level;
        hubleveltext_i = HubLevel;
        hubleveltext_open = HubLevel_available;
    }
    if (level == hubleveltext_level && level != -1 && !tumbling()) {
        text_slide_in();
        return;
    }
    hubleveltext_pos = fmaxf(hubleveltext_pos - text_step(), 0.0f);
    if (hubleveltext_pos == 0.0f)
        hubleveltext_level = -1;
}

// Standing on the chosen door: an open door with a level warps once stood on
// long enough; a shut door, or one without a level, pushes the player off.
void on_door(obj_s *o, int hub, const kagspline_s *s)
{
    kavec_s a = door_point(s, HubLevel);
    // Within 1 unit on the ground plane, and with the middle of the body less than 5 from a point
    // 1 above the door. Leaving that space restarts the count from zero.
    bool on = dist_xz(o->pos, a) < FINISHRADIUSHUB && fabsf(body_middle(o) - (a.y + 1.0f)) < 5.0f;
    if (!on) {
        in_finish_range = 0;
        return;
    }
    int level = door_level(hub, HubLevel);
    int due = hz60() ? 60 : 50;
    if (HubLevel_available) {
        in_finish_pos = a;
        in_finish_range++;
        if (in_finish_range >= due && level != -1) {
            HubLevelAngle = (int16_t)heading(a, beyond_point(s, HubLevel));
            // A warp_level other than -1 switches HubLevelSelect to its warp branch from the next
            // call on. That branch counts finish_frame, zeroed earlier in this call, up to
            // finish_frames.
            warp_level = level;
            hub_vr_image = level;
            AddWarpDebris(o, nullptr);
            finish_frames = hz60() ? 60 : 50;
            hubwarp_oldpos = o->pos;
            hubwarp_newpos = a;
            gamesfx_effect_volume = FULL_VOLUME;
            GameSfx(30, &o->pos);
            return;
        }
        if (in_finish_range < due)
            return;
    }
    // The second point of a door is the side where HubStart puts a returning player, so the push
    // leads back there. At the boss door he is pushed the way he already stands from it.
    int away = HubLevel == HUB_BOSS_DOOR ? heading(a, o->pos) : heading(a, beyond_point(s, HubLevel));
    // Dropping the door keeps HubMoveVR from growing the preview for one that is open but leads
    // nowhere.
    if (level == -1)
        HubLevel = -1;
    move_along(&o->pos, away, push_step());
}

} // namespace

void HubSelect(creature_s *c)
{
    obj_s *o = &c->obj;
    play_ambience(o);
    // With a mode or level change pending the ambience goes on, but gates and doors are left as
    // they are.
    if (new_mode != -1 || new_level != -1)
        return;
    if (plr_rebound && o->landed) {
        plr_rebound = 0;
        o->mom.x = o->mom.z = 0.0f;
    }
    door_states();
    hub_gates(c);
}

void HubLevelSelect(obj_s *o, int hub)
{
    // HubLevel keeps its value through the warp because this branch returns before the new search.
    // The equality test hands the level over on one tick.
    if (warp_level != -1) {
        finish_frame++;
        if (finish_frame == finish_frames) {
            int level = door_level(hub, HubLevel);
            if (level != -1)
                new_level = level;
        }
        text_slide_in();
        return;
    }
    HubLevel = -1;
    finish_frame = 0;
    HubLevel_available = 0;
    kagspline_s *s = door_spline(hub);
    // The range test guards the flags lookup, as hub is -1 in the centre. A room with no flags at
    // all offers no door.
    if (hub >= 0 && hub < HUBS && new_level == -1 && s && Game.hub[hub].flags) {
        int doors = hub == 5 ? 5 : HUB_DOORS;
        // The search radius also limits the choice: beyond it HubLevel stays -1. The strict
        // comparison leaves a tie with the lower door.
        float best = hub == 5 ? 4.0f : 2.0f;
        for (int d = 0; d < doors; d++) {
            float dd = dist_xz(o->pos, door_point(s, d));
            if (dd < best) {
                best = dd;
                HubLevel = d;
            }
        }
        if (HubLevel != -1) {
            hub_vr_level = HubLevel;
            HubLevel_available = hublevelopen[hub][HubLevel];
        }
    }
    // While he tumbles out of a door he is standing near it, so counting now could send him
    // straight back in.
    if (!tumbling()) {
        if (HubLevel != -1)
            on_door(o, hub, s);
        else
            in_finish_range = 0;
    }
    level_name(hub);
}

void HubMoveVR(void)
{
    if (hub_vr_level != -1) {
        float step = hz60() ? 0.0333333f : 0.04f;
        // The target size is the one set at the end of the previous call. Full growth or shrinking
        // takes about half a second at either rate.
        if (hub_vr_scale < hub_vr_newscale)
            hub_vr_scale = fminf(hub_vr_scale + step, hub_vr_newscale);
        else
            hub_vr_scale = fmaxf(hub_vr_scale - step, hub_vr_newscale);
    } else {
        hub_vr_scale = hub_vr_newscale = 0.0f;
    }
    kagspline_s *s = door_spline(Hub);
    if (s && best_cRPos) {
        // The rail fraction runs 0 to 1 over the path's four segments; one
        // outside that would read past the path's last point.
        int t = (int)(best_cRPos->fALONG * 262144.0f);
        t = t < 0 ? 0 : t > 0x40000 ? 0x40000 : t;
        int i = HUB_VR_PATH + (t >> 16);
        kavec_s target = SplinePointAt(s, i);
        if (t <= 0x3FFFF) {
            kavec_s next = SplinePointAt(s, i + 1);
            float u = (float)(t & 0xFFFF) / 65536.0f;
            target = {target.x + (next.x - target.x) * u, target.y + (next.y - target.y) * u,
                      target.z + (next.z - target.z) * u};
        }
        // A tenth of the remaining distance per call, so the screen glides to its place and slows
        // as it nears.
        hub_vr_pos.x += (target.x - hub_vr_pos.x) * 0.1f;
        hub_vr_pos.y += (target.y - hub_vr_pos.y) * 0.1f;
        hub_vr_pos.z += (target.z - hub_vr_pos.z) * 0.1f;
    }
    hub_vr_newscale = HubLevel >= 0 && HubLevel < HUB_BOSS_DOOR && HubLevel_available ? 1.0f : 0.0f;
    kavec_s mid = player->obj.pos;
    mid.y = body_middle(&player->obj);
    int16_t pitch, yaw;
    AnglesBetweenPoints(&hub_vr_pos, &mid, &pitch, &yaw);
    hub_vr_xrot = (int16_t)SeekRot(hub_vr_xrot, panel_head_yrot - pitch, 2);
    hub_vr_yrot = (int16_t)SeekRot(hub_vr_yrot, panel_head_xrot + yaw, 2);
}

namespace {

void show_row(int row, bool shown)
{
    kaspecial_s *s = ObjTab[row].obj.special;
    kainstance_s *inst = s ? s->instance : nullptr;
    if (inst)
        inst->flags.bits = (inst->flags.bits & ~(uint32_t)KAINST_ENABLED) | (shown ? (uint32_t)KAINST_ENABLED : 0u);
}

void draw_row(int row, const kavec_s *at, int xrot, int yrot, float s)
{
    const objtab_s &o = ObjTab[row];
    Draw3DObject(row, at, xrot, yrot, 0, s, s, s, o.obj.scene, o.obj.special, 0);
}

void save_signs(void)
{
    // Language 99 shares the first sign.
    int language = Game.language == 99 ? 0 : Game.language;
    for (int i = 0; i < 6; i++)
        show_row(ROW_LOADSAVE + i, GameMode != 1 && i == language);
    if (GameMode == 1)
        show_row(ROW_LOADSAVE_CUT, true);
}

void preview_screen(void)
{
    if (!(hub_vr_scale > 0.0f))
        return;
    int level = hubleveltext_level;
    // The level's picture appears once its name is fully in; until then, and as the name slides
    // out, the screen shows the static row.
    int row = hubleveltext_pos == HUB_TEXT_IN && level >= 0 && level < LID_PROGRESS ? ROW_VIEW + level : ROW_VIEW_STATIC;
    draw_row(row, &hub_vr_pos, hub_vr_xrot, hub_vr_yrot, hub_vr_scale);
    draw_row(ROW_SCREEN, &hub_vr_pos, hub_vr_xrot, hub_vr_yrot, hub_vr_scale);
}

// The object-table row of what a level's door shows in each slot, 0 none.
int item_row(int slot, uint16_t f)
{
    switch (slot) {
    case 0: return f & LEVEL_CRATEGEM ? ROW_CRATEGEM : 0;
    case 1: return f & LEVEL_CRYSTAL ? ROW_CRYSTAL : 0;
    case 2:
        // Relics rank platinum, gold, sapphire, and the best one held is shown alone. In the last
        // slot the bonus gem hides a coloured gem in the same way.
        return f & LEVEL_PLATINUM ? ROW_RELIC_P : f & LEVEL_GOLD ? ROW_RELIC_G : f & LEVEL_SAPPHIRE ? ROW_RELIC_S : 0;
    default:
        if (f & LEVEL_BONUSGEM)
            return ROW_BONUSGEM;
        static const struct {
            uint16_t bit;
            int row;
        } gems[] = {{LEVEL_RED, ROW_RED}, {LEVEL_GREEN, ROW_GREEN}, {LEVEL_BLUE, ROW_BLUE},
                    {LEVEL_YELLOW, ROW_YELLOW}, {LEVEL_PURPLE, ROW_PURPLE}};
        for (const auto &g : gems)
            if (f & g.bit)
                return g.row;
        return 0;
    }
}

void won_items(void)
{
    for (int h = 0; h < HUBS; h++) {
        kagspline_s *s = hub_spline(h, HDATA_ITEM_SPLINE, HUB_ITEM_POINTS);
        if (!s)
            continue;
        for (int d = 0; d < HUB_BOSS_DOOR; d++) {
            int level = door_level(h, d);
            if (level < 0 || level >= LID_PROGRESS)
                continue;
            for (int k = 0; k < 4; k++) {
                int row = item_row(k, Game.level[level].flags);
                if (!row)
                    continue;
                // Two points per item: door 2, slot 1 stands at point 18 and faces point 19.
                kavec_s p = SplinePointAt(s, 8 * d + 2 * k), q = SplinePointAt(s, 8 * d + 2 * k + 1);
                draw_row(row, &p, 0, heading(p, q), ITEM_SCALE);
            }
        }
    }
}

} // namespace

void HubDrawItems(void)
{
    save_signs();
    preview_screen();
    for (int h = 0; h < HUBS; h++) {
        int fence = HData[h][HDATA_FENCE];
        if (fence >= 0 && fence < OBJTAB_ROWS)
            show_row(fence, !(Game.hub[h].flags & HUB_OPEN));
    }
    won_items();
    YorvProbe();
}

void HubStart(creature_s *c, int hub, int from, kavec_s *out)
{
    if (from >= 0 && from < LID_PROGRESS && (new_lev_flags & LEVEL_BEATEN)) {
        // Cleared before the tumble is chosen below, so that beating the level by itself does not
        // count as something won.
        new_lev_flags &= (uint16_t)~LEVEL_BEATEN;
        Game.level[from].flags |= LEVEL_BEATEN;
        CalculateGamePercentage(&Game);
    }
    tumble_action = -1;
    tumble_duration = tumble_time = 0.0f;
    temp_lev_flags = 0;
    *out = kavec_s{0.0f, 0.0f, 0.0f};
    kagspline_s *s = door_spline(hub);
    if (!s)
        return;
    if (from != -1)
        HubFromLevel(from);
    // A level behind no door leaves the door last recorded (door 0 before
    // any). Only a recorded door outside the six, which nothing in the game
    // writes, has no point of the spline to start from: the origin, no tumble.
    int door = temp_hublevel;
    if (door < 0 || door >= HUB_DOORS)
        return;
    kavec_s a = door_point(s, door), b = beyond_point(s, door);
    // Twice the step from the door to its second point: with x at 10 and 11 he starts at 12.
    kavec_s p = {a.x + 2.0f * (b.x - a.x), a.y, a.z + 2.0f * (b.z - a.z)};
    float ground = NewShadowMaskPlat(&p, 0.0f, -1);
    if (ground != NO_GROUND)
        p.y = ground;
    // Lifts him so that the lowest point of his model rests on the ground: min.y of -0.5 at scale
    // 1 raises him by 0.5.
    p.y -= c->obj.min.y * c->obj.scale;
    *out = p;
    tumble_oldpos = a;
    tumble_newpos = p;
    tumble_hdg = heading(a, b);
    tumble_action = new_lev_flags ? TUMBLE_WON : TUMBLE_PLAIN;
    tumble_time = 0.0f;
    tumble_duration = ModelAnimDuration(tumble_character, tumble_action, 0.0f, 0.0f);
    bool second = tumble_character == 1;
    // Frame of the animation at which the move from the door to the start place is over.
    float move_to = second || tumble_action == TUMBLE_PLAIN ? 25.0f : 19.0f;
    tumble_moveduration = ModelAnimDuration(tumble_character, tumble_action, 0.0f, move_to);
    tumble_item_starttime = second ? 46.0f : 32.0f;
    tumble_item_addtime = second ? 90.0f : 50.0f;
    tumble_cycleduration = ModelAnimDuration(tumble_character, tumble_action, 0.0f, tumble_item_starttime);
}
