// The bug light: a firefly that follows a path ahead of the player on one
// dark level, a lamp beyond the player on two others, lit inside the light
// areas marked on the rails.
#include "game/bug.h"

#include <math.h>
#include <strings.h>

#include "game/camera.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_deb.h"
#include "game/game_obj.h"
#include "game/level.h"
#include "game/main.h"
#include "game/spline.h"
#include "ka3d/kalight.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"

// Moves one small light each tick for the lighting and drawing calls to use. InitBugAreas turns
// the points of a level spline into rail positions, and InBugArea compares the player's position
// with those pairs to decide whether the light should be on. UpdateBugLight then sets the
// position, radius, scale and fade that AddBugLight passes on, so it has to run first in a tick.
// The areas are found through the camera rails, which must be loaded before InitBugAreas.
BugArea_s BugArea[8];
kavec_s bug_pos, bug_splpos;
float bug_splratio, bug_fade, buglight_fade, mechlight_fade, bug_radius, bug_scale = 1.0f;
// Entries 0 to 2 are the sway phases for x, y and z; entry 3 is the phase of the radius wobble.
uint16_t buglight_ang[4];
uint16_t bug_xrot, bug_yrot;
AnimPacket BugAnim;

namespace {

const float BUGFADETIME = 2.0f;
const float buglight_radius = 5.0f, buglight_distance = 3.0f;
const float mechlight_radius = 5.0f, mechlight_distance = 3.0f;
enum { FIREFLY_CHARACTER = 174, FIREFLY_ANIM = 34, LEVEL_LAMP_A = 20, LEVEL_FIREFLY = 27, LEVEL_LAMP_B = 31 };

bool hz60(void)
{
    return om_hz == 60;
}

// Seconds per tick, so a fade from 0 to BUGFADETIME takes two seconds at either rate.
float fade_step(void)
{
    return hz60() ? 0.0166667f : 0.02f;
}

kagspline_s *spline_named(const char *name)
{
    for (int i = 0; i < SPLTAB_ROWS; i++)
        if (SplTab[i].spl && SplTab[i].name && strcasecmp(SplTab[i].name, name) == 0)
            return SplTab[i].spl;
    return nullptr;
}

CharacterModel *firefly_model(void)
{
    int slot = CRemap[FIREFLY_CHARACTER];
    return slot >= 0 && slot < CMODEL_SLOTS ? &CModel[slot] : nullptr;
}

// The point at ratio r of a path, between its points.
kavec_s path_at(const kagspline_s *s, float r)
{
    if (s->len <= 1)
        return SplinePointAt(s, 0);
    // With 5 points and r 0.6, f is 2.4: 0.4 of the way from point 2 to point 3. An r of 1 gives
    // the last point itself, since no point follows it.
    float f = r * (float)(s->len - 1);
    int i = (int)f;
    if (i >= s->len - 1)
        return SplinePointAt(s, s->len - 1);
    float t = f - (float)i;
    kavec_s a = SplinePointAt(s, i), b = SplinePointAt(s, i + 1);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

float dist2(const kavec_s &a, const kavec_s &b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

float toward(float v, float target, float s)
{
    if (v < target)
        return v + s < target ? v + s : target;
    return v - s > target ? v - s : target;
}

// The player's top, moved a distance on along the line from the camera.
kavec_s beyond_player(const obj_s *b, float distance)
{
    kavec_s p = b->pos;
    p.y += b->objtop * b->scale;
    // The angle is taken in the ground plane, so the distance is horizontal and the height stays
    // at the player's top.
    int a = KaAtan2D(p.x - GameCam.pos.x, p.z - GameCam.pos.z);
    p.x += KaSin(a) * distance;
    p.z += KaCos(a) * distance;
    return p;
}

float wobble_radius(void)
{
    return buglight_radius * (1.0f + 0.025f * KaSin(buglight_ang[3]));
}

bool rail_type_0(int rail)
{
    return rail >= 0 && rail < nRAILS && Rail[rail].type == 0;
}

} // namespace

void InitBugAreas(void)
{
    for (BugArea_s &a : BugArea)
        a.rail = -1;
    bug_splratio = 0.0f;
    kagspline_s *s = spline_named("bug_light");
    if (!s)
        return;
    for (int i = 0; i < s->len && i < 8; i++) {
        kavec_s p = SplinePointAt(s, i);
        RailPosition rp = {};
        // rp starts zeroed because GetALONG leaves it alone when there are no rails; rail_type_0
        // then refuses rail 0. A refused point leaves its slot at -1 without shifting later ones,
        // so start and end pairs stay aligned.
        GetALONG(&p, &rp, -1, -1);
        if (!rail_type_0(rp.iRAIL))
            continue;
        BugArea[i].rail = rp.iRAIL;
        BugArea[i].segment = rp.iALONG;
        BugArea[i].fraction = rp.fALONG;
    }
}

void ResetBug(void)
{
    ResetAnimPacket(&BugAnim, FIREFLY_ANIM);
    bug_fade = 0.0f;
    bug_splratio = 0.0f;
    kagspline_s *s = spline_named("firefly");
    // A path of one point has no length to divide by: it sits at its start.
    if (s && s->len > 1 && player)
        bug_splratio = (float)NearestSplinePoint(&player->obj.pos, s) / (float)(s->len - 1);
    bug_splpos = bug_pos;
}

int InBugArea(int rail, int segment, float fraction)
{
    if (!rail_type_0(rail))
        return -1;
    for (int k = 0; k < 4; k++) {
        const BugArea_s &start = BugArea[2 * k], &end = BugArea[2 * k + 1];
        // The first missing start ends the search, so areas after it are not looked at.
        if (start.rail == -1)
            return -1;
        if (!FurtherALONG(rail, segment, fraction, start.rail, start.segment, start.fraction))
            continue;
        // Both comparisons are strict, and an area with no end stays open from its start onward.
        if (end.rail == -1 || FurtherBEHIND(rail, segment, fraction, end.rail, end.segment, end.fraction))
            return k;
    }
    return -1;
}

void UpdateBugLight(creature_s *p)
{
    // Cleared first so that the early return leaves AddBugLight nothing to add.
    bug_fade = 0.0f;
    if (!p || (Level != LEVEL_LAMP_A && Level != LEVEL_FIREFLY && Level != LEVEL_LAMP_B))
        return;
    obj_s *b = &p->obj;
    const bool lamp = Level != LEVEL_FIREFLY;
    float target = 0.0f;
    if (Level == LEVEL_LAMP_A && GemPath != 0)
        target = BUGFADETIME;
    else if (InBugArea(b->RPos.iRAIL, b->RPos.iALONG, b->RPos.fALONG) >= 0 && (!lamp || VEHICLECONTROL == 1))
        target = BUGFADETIME;
    // With qrand() up to 65535 the phase advances by 0 to 6138; the 16-bit angle wraps as a full
    // turn.
    buglight_ang[3] = (uint16_t)(buglight_ang[3] + 6 * (qrand() / 64));
    const float s = fade_step();
    if (lamp) {
        mechlight_fade = toward(mechlight_fade, target, s);
        bug_radius = wobble_radius();
        if (mechlight_fade > 0.0f) {
            bug_pos = beyond_player(b, mechlight_distance);
            bug_scale = 1.5f;
        }
        bug_fade = mechlight_fade;
        bug_radius += (((float)qrand() / 65535.0f - 0.5f) * 0.25f + mechlight_radius - bug_radius) * s;
        return;
    }
    const kavec_s was = bug_pos;
    kavec_s base;
    kagspline_s *path = spline_named("firefly");
    if (!path) {
        base = beyond_player(b, buglight_distance);
    } else {
        kavec_s g = b->pos;
        if (best_cRPos) {
            float d = buglight_distance;
            // With the camera beside the rail the goal is about 1 unit ahead instead of 3.
            if (best_cRPos->camside & 0x0C)
                d *= 0.333f;
            g.x += KaSin(best_cRPos->railangle) * d;
            g.z += KaCos(best_cRPos->railangle) * d;
        }
        const float delta = p->sprint ? 0.002f : 0.001f;
        const float r = bug_splratio;
        const float rb = r - delta > 0.0f ? r - delta : 0.0f, rc = r + delta < 1.0f ? r + delta : 1.0f;
        // Compares the present path point with one a little back and one a little on, by distance
        // to the goal g. Ties keep the ratio.
        const float da = dist2(path_at(path, r), g), db = dist2(path_at(path, rb), g), dc = dist2(path_at(path, rc), g);
        float aim = r;
        if (da > db && dc > db)
            aim = rb;
        else if (da > dc && db > dc)
            aim = rc;
        // At 60 Hz a tick covers a sixth of the probe distance; the ratio moves 0.01 a second, or
        // 0.02 when sprinting.
        bug_splratio = toward(bug_splratio, aim, delta * s * 10.0f);
        const kavec_s at = path_at(path, bug_splratio);
        const float k = hz60() ? 0.25f : 0.3f;
        bug_splpos.x += (at.x - bug_splpos.x) * k;
        bug_splpos.y += (at.y - bug_splpos.y) * k;
        bug_splpos.z += (at.z - bug_splpos.z) * k;
        base = bug_splpos;
    }
    // The steps give the same speed at both rates: 525 * 60 = 630 * 50 = 31500 units a second.
    buglight_ang[0] = (uint16_t)(buglight_ang[0] + (hz60() ? 525 : 630));
    buglight_ang[1] = (uint16_t)(buglight_ang[1] + (hz60() ? 295 : 354));
    buglight_ang[2] = (uint16_t)(buglight_ang[2] + (hz60() ? 870 : 1044));
    bug_radius = wobble_radius();
    bug_pos = {base.x + 0.25f * KaSin(buglight_ang[0]), base.y + 0.25f * KaSin(buglight_ang[1]),
               base.z + 0.25f * KaSin(buglight_ang[2])};
    // Facing follows the real movement since the last tick, sway included, which is why the old
    // position is saved before bug_pos changes.
    const kavec_s d = {bug_pos.x - was.x, bug_pos.y - was.y, bug_pos.z - was.z};
    bug_xrot = (uint16_t)SeekRot(bug_xrot, KaAtan2D(d.y, sqrtf(d.x * d.x + d.z * d.z)), 3);
    bug_yrot = (uint16_t)SeekRot(bug_yrot, KaAtan2D(d.x, d.z), 3);
    if (CharacterModel *m = firefly_model()) {
        BugAnim.oldaction = BugAnim.action;
        UpdateAnimPacket(m, &BugAnim, hz60() ? 0.5f : 0.6f, 0.0f);
    }
    buglight_fade = toward(buglight_fade, target, s);
    if (buglight_fade > 0.0f)
        bug_scale = 1.0f;
    bug_fade = buglight_fade;
    if (qrand() <= 0x7FFF)
        AddGameDebris(GDEB_GOLDMASK, &bug_pos);
}

void AddBugLight(creature_s *)
{
    if (bug_fade <= 0.0f || FRAME != FRAMES - 1)
        return;
    // The fade argument runs opposite to bug_fade: 2 gives 0, 1 gives 64, and values near 0
    // approach 128.
    KaLightAddSpotXSpanFade(&bug_pos, bug_radius, bug_scale, (int)0xFF000000, 1,
                            128 - (int)(bug_fade * 128.0f / BUGFADETIME), 1);
}

void DrawBug(void)
{
    if (Level != LEVEL_FIREFLY)
        return;
    CharacterModel *m = firefly_model();
    if (!m)
        return;
    // bug_yrot is the direction of travel; the model is drawn half a turn from it.
    Draw3DCharacter(&bug_pos, bug_xrot, (uint16_t)(bug_yrot + 0x8000), 0, m, 1.25f, BugAnim.action, BugAnim.time, 0);
}
