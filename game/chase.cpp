// Chases: up to three scripted sequences a level, in which up to six chasers
// (characters, or scene objects of the level) run along their own splines
// behind the player once he crosses a trigger line, breaking what lies in
// their way and catching him when they touch or pass him.
#include "game/chase.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "game/camera.h"
#include "game/crate.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/grobo.h"
#include "game/level.h"
#include "game/lights.h"
#include "game/main.h"
#include "game/mask.h"
#include "game/move.h"
#include "game/sfx.h"
#include "game/spline.h"
#include "game/transp.h"
#include "gamelib/debris.h"
#include "gamelib/terrain.h"
#include "ka3d/kaanim.h"
#include "ka3d/kagscn.h"
#include "kamath/kamtx.h"
#include "port/gameplay/game/om_hooks.h"
#include "port/host/om_hz.h"
#include "port/host/om_log.h"

// Chase (the record table) is declared with the other game globals in
// game/main.h; before InitChases it is the fruit file's scratch buffer.
chase_s Chase[MAIN_CHASES];
kavec_s chase_midpos[MAIN_CHASES];
int32_t LIGHTCHASECHARACTERS = 1;
int32_t CHASEDUSTEFFECT = -1;

namespace {

// The ground queries are compared with this exact value to tell "no ground here" from a real
// height, so a result must be tested before it is used as a height.
constexpr float NO_HEIGHT = 2000000.0f;
constexpr int FIRST_OBJECT = 999;  // table ids from here on name ObjTab rows
constexpr int LAST_OBJECT = 1199;
constexpr int RUNNER = 66;         // the level-17 chaser with its own animations
constexpr int SFX_CHASE = 59;

// Any rate other than 60 is treated as 50 ticks a second by the helpers below.
bool at60(void) { return om_hz == 60; }
float tick_seconds(void) { return at60() ? 1.0f / 60.0f : 0.02f; }
// Both values advance an animation by 30 frames a second: 60 * 0.5 and 50 * 0.6.
float anim_step(void) { return at60() ? 0.5f : 0.6f; }

// An object chaser keeps -1 in its character field, so a false result here is also how the rest of
// the code recognises one.
bool is_character(int id) { return id >= 0 && id < FIRST_OBJECT; }

CharacterModel *model_of(int id)
{
    // CRemap is indexed only after the id has been range-checked, and its entry is checked in turn
    // before it indexes CModel. Callers get null for an id without a model slot and must handle
    // it.
    if (id < 0 || id >= CHARACTER_IDS || CRemap[id] < 0 || CRemap[id] >= CMODEL_SLOTS)
        return nullptr;
    return &CModel[(int)CRemap[id]];
}

RailPosition trigger_position(const chase_s *c)
{
    RailPosition r{};
    r.iRAIL = c->iRAIL;
    r.iALONG = c->iALONG;
    r.fALONG = c->fALONG;
    return r;
}

bool further_along(const RailPosition &a, const RailPosition &b)
{
    return FurtherALONG(a.iRAIL, a.iALONG, a.fALONG, b.iRAIL, b.iALONG, b.fALONG) != 0;
}

bool further_behind(const RailPosition &a, const RailPosition &b)
{
    return FurtherBEHIND(a.iRAIL, a.iALONG, a.fALONG, b.iRAIL, b.iALONG, b.fALONG) != 0;
}

// A crossing of the two-point line from its first side to its second,
// between its ends.
bool crossed(const kagspline_s *line, const kavec_s &from, const kavec_s &to)
{
    // Events and markers that a level does not define are left null, and this test lets callers
    // loop over every slot without checking first.
    if (!line)
        return false;
    kavec_s a = SplinePointAt(line, 0), b = SplinePointAt(line, 1);
    return LineCrossed(from.x, from.z, to.x, to.z, a.x, a.z, b.x, b.z) == 2;
}

kagspline_s *two_point_spline(kagscn_s *scene, const char *name)
{
    // Exactly two points are required because crossed() reads points 0 and 1 as the ends of a
    // line.
    kagspline_s *s = KaSplineFind(scene, name);
    return s && s->len == 2 ? s : nullptr;
}

// The rest of an event spline's name lists the objects it starts, split at
// each 'x'.
void bind_event_objects(kagscn_s *scene, chaseevent_s *ev, const char *rest)
{
    // The rest "gatexwall" gives the objects "gate" and "wall". An object named this way cannot
    // have a lower-case x in its own name. Empty pieces and pieces too long for the buffer are
    // skipped, and the slot number moves on only when an object is found, so the found ones fill
    // the slots without gaps.
    int n = 0;
    while (*rest && n < CHASE_EVENT_OBJECTS) {
        const char *end = strchr(rest, 'x');
        size_t len = end ? (size_t)(end - rest) : strlen(rest);
        char name[SPLINE_NAME_MAX];
        if (len > 0 && len < sizeof name) {
            memcpy(name, rest, len);
            name[len] = 0;
            if (KaSpecialFind(scene, &ev->obj[n], name))
                n++;
        }
        if (!end)
            break;
        rest = end + 1;
    }
}

// The exists flag is cleared first and set only at the very end, so each early return leaves the
// slot out of the chase. Later code relies on what has been checked by then: a spline, and either
// a character with a CRemap entry or an object with a non-null special.
void set_up_chaser(kagscn_s *scene, chase_s *c, const pchase_s *rec, const char *prefix, int i)
{
    c->exists[i] = 0;
    c->character[i] = -1;
    c->obj[i] = kahspecial_s{};
    int id = rec->character[i];
    if (id == -1)
        return;
    char name[SPLINE_NAME_MAX];
    // Slot 2 of chase 1 looks for the spline "chase_01_02". The event and marker names below
    // extend the same stem.
    snprintf(name, sizeof name, "%s%.2i", prefix, i);
    c->spl_CHASER[i] = KaSplineFind(scene, name);
    if (!c->spl_CHASER[i])
        return;
    if (id >= CHARACTER_IDS && id < FIRST_OBJECT) {
        // CRemap has a row per character id only.
        SDL_LogWarn(OM_LOG_GAME, "chase %d: chaser %d has character %d, beyond the character table; left out",
                    rec->index, i, id);
        return;
    }
    if (id >= 0 && id < FIRST_OBJECT) {
        if (CRemap[id] < 0)
            return;
        c->character[i] = (int16_t)id;
        c->action[i] = rec->action[i];
    } else if (id >= FIRST_OBJECT && id <= LAST_OBJECT) {
        // Object ids are offset by FIRST_OBJECT, so id 1005 names row 6.
        const objtab_s *row = &ObjTab[id - FIRST_OBJECT];
        if (!row->obj.special)
            return;
        c->obj[i] = row->obj;
    } else {
        return;
    }
    c->scale[i] = rec->scale[i];

    char begin[SPLINE_NAME_MAX], full[SPLINE_NAME_MAX];
    for (int k = 0; k < CHASE_EVENTS; k++) {
        // Events of all chasers share one flat array, CHASE_EVENTS entries to a chaser. Markers
        // are laid out likewise with CHASE_MARKERS, and fire_lines uses the same arithmetic.
        chaseevent_s *ev = &c->event[i * CHASE_EVENTS + k];
        *ev = chaseevent_s{};
        snprintf(begin, sizeof begin, "%s%.2i_trigger_event_%.2i_", prefix, i, k);
        kagspline_s *s = KaSplineFindPartial(scene, begin, full);
        if (!s || s->len != 2)
            continue;
        ev->spl = s;
        // The search matches the whole of begin, so skipping its length in the full name lands on
        // the first object's name.
        bind_event_objects(scene, ev, full + strlen(begin));
    }
    for (int m = 0; m < CHASE_MARKERS; m++) {
        snprintf(name, sizeof name, "%s%.2i_trigger_misc_%.2i", prefix, i, m);
        c->spl_MISC[i * CHASE_MARKERS + m] = two_point_spline(scene, name);
    }
    c->exists[i] = 1;
}

// The value -1 means no link. CHASE_LAST is accepted only for next, because prev is used directly
// as an index into Chase whenever it is not negative.
bool valid_link(int v, bool last_allowed)
{
    return (v >= -1 && v < MAIN_CHASES) || (last_allowed && v == CHASE_LAST);
}

void set_up_chase(kagscn_s *scene, const pchase_s *rec)
{
    // The check comes before the record's index is used, since a bad index would write outside
    // Chase and a bad prev would later read outside it.
    if (rec->index < 0 || rec->index >= MAIN_CHASES || !valid_link(rec->prev, false) ||
        !valid_link(rec->next, true)) {
        SDL_LogWarn(OM_LOG_GAME, "chase table: a record of chase %d (prev %d, next %d) is out of range; left out",
                    rec->index, rec->prev, rec->next);
        return;
    }
    chase_s *c = &Chase[rec->index];
    memset(c, 0, sizeof *c);
    char prefix[16], name[SPLINE_NAME_MAX];
    snprintf(prefix, sizeof prefix, "chase_%.2i_", rec->index);
    snprintf(name, sizeof name, "%strigger", prefix);
    c->spl_START = two_point_spline(scene, name);
    if (!c->spl_START)
        return;
    int any = 0;
    for (int i = 0; i < CHASERS; i++) {
        set_up_chaser(scene, c, rec, prefix, i);
        any |= c->exists[i];
    }
    if (!any)
        return;
    kavec_s a = SplinePointAt(c->spl_START, 0), b = SplinePointAt(c->spl_START, 1);
    kavec_s mid = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    // With no output given, the result is picked up from the temp_ globals, which have to be
    // copied before another GetALONG call. This rail position of the trigger's middle later tells
    // ResetChases which side of the checkpoint the chase is on, and marks the start of the stretch
    // where crates are wiped.
    GetALONG(&mid, nullptr, -1, -1);
    c->iRAIL = (int8_t)temp_iRAIL;
    c->iALONG = (int16_t)temp_iALONG;
    c->fALONG = temp_fALONG;
    c->duration = rec->duration;
    c->index = rec->index;
    c->prev = rec->prev;
    c->next = rec->next;
    c->boxes = rec->boxes;
    // Arming comes last, once the trigger, at least one chaser and the rail position are in place.
    c->status = CHASE_ARMED;
}

void start_packet(AnimPacket *p, CharacterModel *model, int action)
{
    *p = AnimPacket{};
    p->time = 1.0f;
    // A random start time keeps chasers that share an animation from moving in step. With a length
    // of 31 and qrand() giving half its range, the time is 1 + 30 * 0.5 = 16. Without a model or
    // animation it stays at 1.
    if (model && action >= 0 && action < ANIM_ACTIONS && model->anmdata[action])
        p->time = 1.0f + (model->anmdata[action]->length - 1.0f) * (float)qrand() / 65535.0f;
    p->action = p->oldaction = p->newaction = (int16_t)action;
}

// A chaser's body as the hits and the catch see it.
obj_s chaser_body(const chase_s *c, int i, bool exact_radius)
{
    const CharacterData *cd = &CData[c->character[i]];
    obj_s o{};
    o.character = c->character[i];
    o.vehicle = -1;
    o.pos = c->pos[i];
    o.oldpos = c->pos[i];
    o.min = cd->min;
    o.max = cd->max;
    o.objbot = cd->min.y;
    o.objtop = cd->max.y;
    o.size = c->scale[i];
    // The character's own scale and the chaser's multiply: 1.2 and 0.5 give 0.6, and a radius of
    // 0.4 then becomes 0.24. DrawChases uses the same product, which keeps the body in line with
    // the drawn model.
    o.scale = cd->scale * c->scale[i];
    o.baseradius = cd->radius;
    o.radius = exact_radius ? (float)((double)fabsf(cd->radius) * (double)o.scale) : o.scale * cd->radius;
    o.bot = o.pos.y + o.objbot * o.scale;
    o.top = o.pos.y + o.objtop * o.scale;
    o.attack = 0x200;
    o.yrot = c->yrot[i];
    o.dieanim = -1;
    o.RPos = c->rpos[i];
    return o;
}

// A result of -1 means the level has no chase loop, and the caller tests for it.
int chase_loop_sound(void)
{
    switch (Level) {
    case 5: return 199;
    case 8: return 202;
    case 14: return 209;
    case 31: return 202;
    default: return -1;
    }
}

// Besides ending this chase, the new status releases a chase that names it as prev: that one's
// clock starts to run and it is drawn from then on.
void finish(chase_s *c)
{
    c->status = CHASE_FINISHED;
    PauseGameAudio(0);
    GameSfx(SFX_CHASE, nullptr);
    JudderGameCamera(&GameCam, 0.5f, nullptr);
}

// Events and markers the chaser's move from old crossed.
void fire_lines(chase_s *c, int i, const kavec_s &old)
{
    bool started = false;
    for (int k = 0; k < CHASE_EVENTS; k++) {
        chaseevent_s *ev = &c->event[i * CHASE_EVENTS + k];
        if (!crossed(ev->spl, old, c->pos[i]))
            continue;
        for (kahspecial_s &h : ev->obj)
            if (h.special && StartHGobjAnim(&h))
                started = true;
    }
    // However many objects start on this move, the chaser makes one sound and one shake.
    if (started) {
        int sfx = SFX_CHASE;
        if (Level == 17)
            sfx = qrand() < 32768 ? 199 : 200;
        GameSfx(sfx, &c->pos[i]);
        JudderGameCamera(&GameCam, 0.3f, nullptr);
    }
    for (int m = 0; m < CHASE_MARKERS; m++)
        if (crossed(c->spl_MISC[i * CHASE_MARKERS + m], old, c->pos[i]))
            c->misc[i] = (uint8_t)(m + 1);
}

void move_chaser(chase_s *c, int i, float ratio)
{
    kavec_s p;
    int16_t heading = 0;
    // The spline gives the ground-plane position and the heading for a ratio from 0 (start) to 1
    // (end). Height and tilt are worked out separately below.
    PointAlongSpline(c->spl_CHASER[i], ratio, &p, &heading, nullptr);
    c->yrot[i] = (uint16_t)heading;
    c->pos[i].x = p.x;
    c->pos[i].z = p.z;
    float ground = NewShadowMaskPlat(&p, 0.0f, -1);
    int tx = 0, tz = 0;
    if (ground != NO_HEIGHT) {
        // The angles come from the normal left in ShadNorm by the query just above, so the two
        // calls must stay together. Without ground both targets stay 0 and the chaser levels out.
        FindAnglesZX(&ShadNorm);
        tx = temp_xrot;
        tz = temp_zrot;
    }
    // On this level the chaser follows the ground: it rises at once but sinks by a fraction each
    // tick. From 5 towards 4 the first step at 60 Hz gives 4.9. The two fractions fit the two
    // rates: after a second about 0.2 percent of the gap is left either way.
    if (Level == 8) {
        float h = ground != NO_HEIGHT ? ground : p.y;
        if (h > c->pos[i].y)
            c->pos[i].y = h;
        else
            c->pos[i].y += (h - c->pos[i].y) * (at60() ? 0.1f : 0.12f);
    } else {
        c->pos[i].y = p.y;
    }
    if (Level == 14) {
        c->xrot[i] = c->zrot[i] = 0;
    } else {
        c->xrot[i] = (uint16_t)SeekRot(c->xrot[i], tx, 4);
        c->zrot[i] = (uint16_t)SeekRot(c->zrot[i], tz, 4);
    }
    // The previous rail position is passed in along with the new point, so rpos must hold a valid
    // result from InitChase before the first move.
    GetALONG(&c->pos[i], &c->rpos[i], c->rpos[i].iRAIL, c->rpos[i].iALONG);
}

// What lies in the chaser's way: an object chaser wipes the stretch from
// the trigger to itself, a character chaser hits what it touches.
void clear_the_way(chase_s *c, int i)
{
    if (!is_character(c->character[i])) {
        // Crates are wiped over the whole stretch from the trigger, while creatures and the grobo
        // are given only the chaser's own rail position.
        RailPosition from = trigger_position(c);
        WipeCreatures(&c->rpos[i]);
        WipeCrates(&from, &c->rpos[i], 2);
        WipeGrobo(&c->rpos[i]);
        return;
    }
    obj_s o = chaser_body(c, i, false);
    HitCreatures(&o, 1, 3);
    HitCrates(&o, 2);
    HitGrobo(&o, 1);
    if (USELIGHTS && LIGHTCHASECHARACTERS) {
        kavec_s mid = c->pos[i];
        // Lights are gathered at the middle of the body: with bottom 0, top 2 and scale 0.5 the
        // point lies 0.5 above the position. They are kept for each chaser until DrawChases
        // applies them.
        mid.y += (o.objbot + o.objtop) * o.scale * 0.5f;
        GetLights(&mid, &c->lights[i], 1);
    }
}

bool touches_player(const chase_s *c, int i, obj_s *body)
{
    obj_s o = chaser_body(c, i, true);
    // Bit i of boxes selects a box for chaser i, so a value of 5 gives boxes to chasers 0 and 2.
    // The others are tested as upright cylinders.
    if (c->boxes & (1u << i))
        return CylinderCuboidOverlapXZ(&body->pos, &o, &o.pos, body->radius) != 0;
    return CylinderCylinderOverlapXZ(&o.pos, o.radius, &body->pos, body->radius) != 0;
}

void animate_chaser(chase_s *c, int i, obj_s *body)
{
    AnimPacket *p = &c->anim[i];
    p->oldaction = p->action;
    int want = c->action[i];
    // Other characters keep the action from their record throughout. For this one a finished chase
    // takes precedence over a dead player, and that over the marker last crossed, so the order of
    // the tests matters.
    if (c->character[i] == RUNNER) {
        if (c->status == CHASE_FINISHED)
            want = c->index == 2 ? 117 : 51;
        else if (body->dead)
            want = 117;
        else
            want = c->misc[i] == 1 ? 64 : 58;
    }
    p->newaction = (int16_t)want;
    UpdateAnimPacket(model_of(c->character[i]), p, anim_step(), 0.0f);
}

void catch_player(obj_s *body)
{
    int killed = KillGameObject(body, GetDieAnim(body, -1));
    if (Level == 17 && killed)
        GameSfx(203, nullptr);
    // The mask and the safe time are cleared whatever KillGameObject returned; only the level-17
    // sound depends on it.
    MaskInfo *m = body->mask;
    if (m && m->count > 0 && !(LDATA->flags & LDATA_NOMASK)) {
        LoseMask(body);
        m->count = 0;
    }
    body->safetime = 0;
}

// Linked chases hand over without both being drawn. While the first runs, a second one already
// triggered stays hidden. Once the first has finished it remains in view until the second is
// running. With next at CHASE_LAST it stays for good, and with -1 it disappears on finishing. The
// test with < relies on the unstarted states being numbered below CHASE_RUNNING.
bool drawn(const chase_s *c)
{
    if (c->status == CHASE_RUNNING)
        return c->prev < 0 || Chase[c->prev].status == CHASE_FINISHED;
    if (c->status == CHASE_FINISHED) {
        if (c->next == CHASE_LAST)
            return true;
        return c->next >= 0 && c->next < MAIN_CHASES && Chase[c->next].status < CHASE_RUNNING;
    }
    return false;
}

kamtx_s chaser_matrix(const chase_s *c, int i, float s)
{
    kamtx_s m;
    kavec_s sv = {s, s, s};
    KaMtxSetScale(&m, &sv);
    // Angles use 65536 units to a turn, so 32768 turns the model half round, and the mask wraps
    // the sum: 40000 becomes 7232. The translation comes after scale and rotations so that neither
    // affects the position.
    KaMtxRotateY(&m, (c->yrot[i] + 32768) & 0xFFFF);
    KaMtxRotateZ(&m, c->zrot[i]);
    KaMtxRotateX(&m, c->xrot[i]);
    KaMtxTranslate(&m, &c->pos[i]);
    return m;
}

} // namespace

// Returns the first spline whose name starts with the prefix, ignoring case, and copies its full
// name out. The name buffer must hold SPLINE_NAME_MAX characters, and it is left untouched when
// null is returned.
kagspline_s *KaSplineFindPartial(kagscn_s *scene, const char *prefix, char *name)
{
    if (!scene || !scene->splines)
        return nullptr;
    size_t n = strlen(prefix);
    for (int i = 0; i < scene->numsplines; i++) {
        kagspline_s *s = &scene->splines[i];
        if (!s->name || strncasecmp(s->name, prefix, n) != 0)
            continue;
        size_t len = strlen(s->name);
        if (len >= SPLINE_NAME_MAX) {
            SDL_LogWarn(OM_LOG_GAME, "spline %.40s...: a name of %zu letters is longer than %d; passed over", s->name,
                        len, SPLINE_NAME_MAX - 1);
            continue;
        }
        memcpy(name, s->name, len + 1);
        return s;
    }
    return nullptr;
}

void InitChases(void)
{
    // Every slot is cleared before the checks below, so a level without a chase table does not
    // inherit chases from the level before.
    for (chase_s &c : Chase)
        c.status = CHASE_NONE;
    kagscn_s *scene = world_scene[0];
    const pchase_s *rec = LDATA ? LDATA->pChase : nullptr;
    if (!rec || !scene)
        return;
    // The cast makes the end mark work for a signed byte too, where 255 reads as -1.
    for (; (uint8_t)rec->index != 255; rec++)
        set_up_chase(scene, rec);
}

void InitChase(chase_s *c)
{
    const chase_s *prev =
        c->prev >= 0 && c->prev < MAIN_CHASES && Chase[c->prev].status != CHASE_NONE ? &Chase[c->prev] : nullptr;
    for (int i = 0; i < CHASERS; i++) {
        if (!c->exists[i])
            continue;
        // When the same character held this slot in the previous chase, its animation carries on
        // from where it was. A fresh packet would make it jump at the handover.
        if (prev && prev->exists[i] && prev->character[i] == c->character[i]) {
            c->anim[i] = prev->anim[i];
            c->lights[i] = prev->lights[i];
        } else if (is_character(c->character[i])) {
            start_packet(&c->anim[i], model_of(c->character[i]), c->action[i]);
        }
        if (!is_character(c->character[i]))
            StartHGobjAnim(&c->obj[i]);
        c->xrot[i] = c->zrot[i] = 0;
        int16_t heading = 0;
        PointAlongSpline(c->spl_CHASER[i], 0.0f, &c->pos[i], &heading, nullptr);
        c->yrot[i] = (uint16_t)heading;
        float ground = NewShadowMask(&c->pos[i], 0.0f, -1);
        if (ground != NO_HEIGHT) {
            FindAnglesZX(&ShadNorm);
            c->xrot[i] = (uint16_t)temp_xrot;
            c->zrot[i] = (uint16_t)temp_zrot;
            // On the four levels named here the chaser starts at its spline's height; elsewhere it
            // is put on the ground if there is any.
            if (Level != 5 && Level != 14 && Level != 17 && Level != 31)
                c->pos[i].y = ground;
        }
        GetALONG(&c->pos[i], &c->rpos[i], -1, -1);
        ResetLights(&c->lights[i]);
    }
    c->time = 0.0f;
    c->status = CHASE_RUNNING;
    JudderGameCamera(&GameCam, 0.5f, nullptr);
    GameSfx(SFX_CHASE, nullptr);
    // Half a second of ticks at either rate.
    NewBuzz(&player->rumble, at60() ? 30 : 25);
}

void UpdateChases(void)
{
    if (Level == 31)
        UpdateBrackloeDoors();
    obj_s *body = &player->obj;
    for (chase_s &c : Chase) {
        if (c.status == CHASE_ARMED) {
            // The test uses the player's move of this tick. A crossing made while invincible
            // starts nothing and leaves the chase armed, so the line has to be crossed again.
            if (!body->invincible && crossed(c.spl_START, body->oldpos, body->pos))
                InitChase(&c);
        } else if (c.status == CHASE_RUNNING || c.status == CHASE_FINISHED) {
            // Finished chases are still updated, which keeps their characters animated and still
            // able to hit things and catch the player. A chase started in the branch above gets
            // its first update on the next tick.
            UpdateChase(&c, body);
        }
    }
}

void ResetChases(void)
{
    for (chase_s &c : Chase) {
        // Only chases whose trigger lies ahead of the checkpoint are armed again; those behind it
        // keep their state. The clock needs no reset here because InitChase sets it.
        if (c.status == CHASE_NONE || !AheadOfCheckpoint(c.iRAIL, c.iALONG, c.fALONG))
            continue;
        for (int i = 0; i < CHASERS; i++) {
            if (!c.exists[i])
                continue;
            if (c.obj[i].special)
                ResetHGobjAnim(&c.obj[i]);
            for (int k = 0; k < CHASE_EVENTS; k++)
                for (kahspecial_s &h : c.event[i * CHASE_EVENTS + k].obj)
                    if (h.special)
                        ResetHGobjAnim(&h);
            c.misc[i] = 0;
        }
        c.status = CHASE_ARMED;
    }
}

// Gives the lowest-numbered running chase. Chase 0 is a valid answer, so callers must compare with
// -1.
int ChaseActive(void)
{
    for (int n = 0; n < MAIN_CHASES; n++)
        if (Chase[n].status == CHASE_RUNNING)
            return n;
    return -1;
}

float NearestChaserDistance(chase_s *c, obj_s *body)
{
    // This is a squared distance, so the result never exceeds 10. Offsets of 3 and 4 give 25 and a
    // result of 5; height is ignored. A chaser already past best_cRPos gives 0 at once.
    float best = 100.0f;
    for (int i = 0; i < CHASERS; i++) {
        if (!c->exists[i])
            continue;
        if (best_cRPos && further_along(c->rpos[i], *best_cRPos))
            return 0.0f;
        float dx = c->pos[i].x - body->pos.x, dz = c->pos[i].z - body->pos.z;
        float d2 = dx * dx + dz * dz;
        if (d2 < best)
            best = d2;
    }
    return KaFsqrt(best);
}

void UpdateChase__retail(chase_s *c, obj_s *body)
{
    // A chase triggered while its predecessor still runs is held at the start of its splines: its
    // clock stands still and it cannot catch the player.
    bool go = c->prev < 0 || Chase[c->prev].status == CHASE_FINISHED;
    if (go && (!body->dead || Level != 17)) {
        int lost = LivesLost < 5 ? LivesLost : 5;
        // Each life lost slows the chase by 5 percent, up to 25 percent. After three the step is
        // 0.85 of a tick.
        float step = tick_seconds() * (1.0f - 0.05f * (float)(lost > 0 ? lost : 0));
        float d = NearestChaserDistance(c, body);
        if (c->status == CHASE_RUNNING && c->duration <= 0.0f) {
            // A chase without a length would never end (and would divide
            // by zero for its chasers' place): it ends where it starts.
            c->time = 0.0f;
            // On level 17 the clock also stops once a chaser has passed the player.
            finish(c);
        } else if (c->time < c->duration && (Level != 17 || d != 0.0f)) {
            // Chasers that have fallen behind catch up faster: at distance 6 time runs at double
            // speed, and at the cap of 10 about 3.3 times. Closer than 3 the speed is normal.
            if (d >= 3.0f)
                step *= d / 3.0f;
            c->time += step;
            if (c->time >= c->duration) {
                // Clamping to the duration makes the enclosing test fail from the next tick on, so
                // finish() runs once.
                c->time = c->duration;
                finish(c);
            }
        }
    }
    float ratio = c->duration > 0.0f ? c->time / c->duration : 1.0f;

    const int index = c->index >= 0 && c->index < MAIN_CHASES ? c->index : 0;
    chase_midpos[index] = kavec_s{0.0f, 0.0f, 0.0f};
    int count = 0, rear = -1;
    bool kill = false;
    for (int i = 0; i < CHASERS; i++) {
        if (!c->exists[i])
            continue;
        // Taken before the move because fire_lines needs both ends of it. In a finished chase the
        // chaser is not moved and both ends are the same.
        kavec_s old = c->pos[i];
        if (c->status == CHASE_RUNNING) {
            move_chaser(c, i, ratio);
            chase_midpos[index].x += c->pos[i].x;
            chase_midpos[index].y += c->pos[i].y;
            chase_midpos[index].z += c->pos[i].z;
            // Finds the rearmost chaser of this tick. The test after the loop kills only when even
            // that one is past the player, so a single chaser running by is not enough. In a
            // finished chase rear stays -1 and only touching counts.
            if (rear < 0 || further_behind(c->rpos[i], c->rpos[rear]))
                rear = i;
            count++;
        }
        fire_lines(c, i, old);
        clear_the_way(c, i);
        if (Level == 8 && (yorvframe1 & 3) == 0)
            AddVariableShotDebrisEffect(CHASEDUSTEFFECT, &c->pos[i].x, 1, 0, 0);
        // Object chasers have no body to test, so they can catch the player only by passing him.
        if (go && !kill && !body->dead && is_character(c->character[i]))
            kill = touches_player(c, i, body);
        if (is_character(c->character[i]))
            animate_chaser(c, i, body);
    }
    if (count > 0 && c->status == CHASE_RUNNING) {
        int loop = chase_loop_sound();
        if (loop >= 0)
            GameSfxLoop(loop, &chase_midpos[index]);
        // About one tick in 32 shakes. The same random strength drives the rumble and the camera:
        // 128 gives a judder of about 0.15.
        if (qrand() < 2048) {
            int r = qrand() / 256;
            NewRumble(&player->rumble, r);
            JudderGameCamera(&GameCam, (float)r / 255.0f * 0.3f, nullptr);
        }
    }
    if (best_cRPos && rear >= 0 && go && !kill && !body->dead)
        kill = further_along(c->rpos[rear], *best_cRPos);
    // Left until after the loop, so several chasers touching the player in one tick still catch
    // him once.
    if (kill)
        catch_player(body);
}

// With draw at 0 the character models still go through DrawCharacterModel, which is passed the
// flag; object chasers and light changes are skipped.
void DrawChases(int draw)
{
    static kamtx_s locators[16];
    const bool lights = USELIGHTS && LIGHTCHASECHARACTERS;
    for (chase_s &c : Chase) {
        if (!drawn(&c))
            continue;
        for (int i = 0; i < CHASERS; i++) {
            if (!c.exists[i])
                continue;
            if (is_character(c.character[i])) {
                CharacterModel *model = model_of(c.character[i]);
                if (!model || !model->obj)
                    continue;
                kamtx_s m = chaser_matrix(&c, i, CData[c.character[i]].scale * c.scale[i]);
                if (draw && lights)
                    SetNearestLights(&c.lights[i]);
                DrawCharacterModel(model, &c.anim[i], &m, nullptr, draw, nullptr, locators, nullptr, nullptr);
                continue;
            }
            if (!draw)
                continue;
            // The special can be read without a check because set_up_chaser admits no object
            // chaser without one.
            kainstance_s *inst = c.obj[i].special->instance;
            if (!inst)
                continue;
            kamtx_s m = chaser_matrix(&c, i, 1.0f);
            if (Level != 31)
                KaSpecialDrawAt(&c.obj[i], &m);
            // The scene instance is moved as well, so it stays where the chaser is drawn. On level
            // 31 the chaser's own object is not drawn, and the one in row 78 is drawn at its
            // place.
            inst->mtx = m;
            const kahspecial_s &alt = ObjTab[78].obj;
            if (Level == 31 && alt.special && alt.special->instance)
                KaSpecialDrawAt(&alt, &m);
        }
    }
    // Puts back the level's lights after the per-chaser ones, which would otherwise carry over to
    // whatever is drawn next.
    if (draw && lights)
        SetLevelLights();
}

void UpdateBrackloeDoors(void)
{
    // The rail number is range-checked before it indexes Rail, and on rails of another type the
    // doors keep their last state.
    if (!best_cRPos || best_cRPos->iRAIL < 0 || best_cRPos->iRAIL >= CAMERA_RAILS ||
        Rail[best_cRPos->iRAIL].type != 0)
        return;
    kagscn_s *scene = world_scene[0];
    if (!scene)
        return;
    static const struct {
        int first[4], second[4];
        int16_t at[2];
    } sets[2] = {{{1, 2, 3, 4}, {25, 26, 27, 28}, {20, 33}}, {{5, 6, 7, 8}, {29, 30, 31, 32}, {56, 65}}};
    for (const auto &set : sets) {
        bool first_on, second_on;
        RailPosition a{}, b{};
        a.iRAIL = b.iRAIL = 2;
        a.iALONG = set.at[0];
        b.iALONG = set.at[1];
        a.fALONG = b.fALONG = 0.5f;
        // Being behind the first point is tested before the second, since it implies both. At 25
        // along rail 2, the first set shows doors 1 to 4 and the second set none. At 60, the first
        // set shows 25 to 28 and the second 5 to 8.
        if (further_behind(*best_cRPos, a))
            first_on = second_on = false;
        else if (further_behind(*best_cRPos, b))
            first_on = true, second_on = false;
        else
            first_on = false, second_on = true;
        for (int k = 0; k < 8; k++) {
            char name[16];
            snprintf(name, sizeof name, "door%d", k < 4 ? set.first[k] : set.second[k - 4]);
            kahspecial_s h{};
            if (!KaSpecialFind(scene, &h, name) || !h.special->instance)
                continue;
            bool on = k < 4 ? first_on : second_on;
            uint32_t &bits = h.special->instance->flags.bits;
            // Only the enabled bit changes; the instance's other flags are kept.
            bits = on ? (bits | KAINST_ENABLED) : (bits & ~(uint32_t)KAINST_ENABLED);
        }
    }
}
