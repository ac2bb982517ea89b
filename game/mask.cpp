// The protective mask and the feathers of lost masks.
#include "game/mask.h"

#include "game/crate.h"
#include "game/game_deb.h"
#include "game/game_obj.h"
#include "game/level.h"
#include "game/lights.h"
#include "game/main.h"
#include "game/move.h"
#include "game/sfx.h"
#include "game/shadcom.h"
#include "gamelib/debris.h"
#include "gamelib/terrain.h"
#include "ka3d/karndr.h"
#include "ka3d/kaanim.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"

#include <math.h>
#include <string.h>

// Keeps a mask floating beside a player and leaves a short feather animation where one is lost.
// NewMask raises the record's count, and each UpdateMask call then picks a target point, eases
// toward it, probes the ground, and builds the mask and shadow matrices that DrawMask later draws
// from. A count of 3 or more selects the worn form, which sits on one of the body's locators when
// there is one. LoseMask copies the latest matrices into a ring of feather slots, which have their
// own update and draw. Many per-tick amounts come in pairs for 60 and 50 Hz, so that motion per
// second stays about equal.
MaskInfo Mask;
MaskFeathersInfo MaskFeathers[MASK_FEATHERS];
// The slot the next burst is written to; it wraps, so a fifth burst replaces the oldest of the
// four.
int32_t i_maskfeathers;
int32_t LIGHTMASK = 1;

namespace {

bool at60(void) { return om_hz == 60; }
float tick_dt(void) { return at60() ? 1.0f / 60.0f : 0.02f; }
// Animation frames per tick: 0.5 at 60 Hz and 0.6 at 50 Hz both play 30 frames a second.
float anim_step(void) { return at60() ? 0.5f : 0.6f; }

// The camera's rotation row k.
kavec_s cam_row(int k) { return {GameCam.rot[k * 3], GameCam.rot[k * 3 + 1], GameCam.rot[k * 3 + 2]}; }
int cam_yaw(void) { return GameCam.yrot; }

// The rail position's fields the hover side reads.
struct rail_at_s {
    bool valid;
    int angle;
    int side; // 1 behind, 2 ahead, 4 or 8 to one side
    float across;
};
// With no rail position the zeroed result has valid false, which sends hover_side to its camera
// fallback. An index of -1 for the rail or the place along it counts as no position too.
rail_at_s best_rail(void)
{
    rail_at_s r{};
    if (!best_cRPos)
        return r;
    const RailPosition *p = best_cRPos;
    r.valid = p->iRAIL != -1 && p->iALONG != -1;
    r.across = p->fACROSS;
    r.angle = p->railangle;
    r.side = p->camside;
    return r;
}

// Null when the id is out of range, has no model slot, or its slot holds no object. The range test
// must come first because the id indexes CRemap.
CharacterModel *model_of(int character)
{
    if (character < 0 || character >= CHARACTER_IDS || CRemap[character] < 0)
        return nullptr;
    CharacterModel *m = &CModel[(int)CRemap[character]];
    return m->obj ? m : nullptr;
}

kaanimdata_s *first_anim(const CharacterModel *m)
{
    return m->anmdata[0] ? m->anmdata[0] : m->fanmdata[0];
}

float shadow_size(int character)
{
    return CData[character].shadow;
}

// Steps from one angle toward another by at most the given amount. Angles are 16 bits to a full
// turn, so the mask wraps the sum: from 65000 to 500 the difference is 1036, and 66036 wraps to
// 500.
int turn_toward(int from, int to, int most)
{
    int d = RotDiff(from, to);
    if (d > most)
        d = most;
    else if (d < -most)
        d = -most;
    return (from + d) & 0xFFFF;
}

float horizontal(const kavec_s &a, const kavec_s &b)
{
    float dx = b.x - a.x, dz = b.z - a.z;
    return sqrtf(dx * dx + dz * dz);
}

void new_look_period(MaskInfo *m) { m->look_period = 3.0f + 2.0f * (float)qrand() / 65535.0f; }

bool hint_shown(void) { return Cursor.menu == MASK_HINT_MENU; }

// The player's hold values the worn mask follows while invincible; the
// player record does not keep them in this build yet, so the mask is worn
// by level.
void player_hold(int *a, int *b, int *f)
{
    *a = 0;
    *b = 0;
    *f = 0;
}

// While the player rests and no hint is open, a new look is chosen each time the period runs out.
// Otherwise the mask looks ahead and the timer restarts, so a fresh rest begins with a full
// period.
void look_mode(MaskInfo *m, float idle)
{
    if (idle > 0.0f && !hint_shown()) {
        m->look_time += tick_dt();
        if (m->look_time >= m->look_period) {
            int was = m->look, v;
            // Scales the random number to 0, 1 or 2: 65535 * 49151 is 3221110785, just under 3 <<
            // 30, so the shift gives 2. That product overflows 32 signed bits, hence the 64-bit
            // cast. The loop repeats until the look differs from the current one.
            do
                v = (int)(((int64_t)qrand() * 49151) >> 30);
            while (v == was);
            m->look = (uint8_t)v;
            m->look_time = 0.0f;
            new_look_period(m);
        }
        return;
    }
    m->look = MASK_LOOK_AHEAD;
    m->look_time = 0.0f;
    new_look_period(m);
}

// The hover side from the rail the player is on, else from the camera.
int hover_side(const MaskInfo *m, int player_yaw)
{
    rail_at_s r = best_rail();
    if (r.valid) {
        int e = r.angle, g = RotDiff(player_yaw, e);
        if (r.side & 3) {
            // The offset is 120 degrees from the rail angle when the player faces within 90
            // degrees of it, and 60 degrees otherwise. The sign depends on which half of the
            // rail's width the player is on.
            int offset = (g >= -16384 && g <= 16384) ? 21845 : 10923;
            return r.across > 0.5f ? e - offset : e + offset;
        }
        bool along = g >= -16383 && g <= 16383;
        if (r.side & 4)
            return e + (along ? 24576 : 8192);
        if (r.side & 8)
            return e - (along ? 24576 : 8192);
    }
    // The fallback starts from the direction of the camera as seen from the mask and swings 45
    // degrees to one side, chosen by how the player's yaw differs from the camera's.
    kavec_s c = GameCam.pos;
    int a = KaAtan2D(c.x - m->pos.x, c.z - m->pos.z);
    return RotDiff(cam_yaw(), player_yaw) >= 0 ? a + 8192 : a - 8192;
}

// Sets the height, tilt and reflection flag that the matrix and drawing code use. MASK_NO_GROUND
// in shadow_y turns off both shadow and reflection.
void find_ground(MaskInfo *m)
{
    m->shadow_y = NewShadowMaskPlat(&m->pos, 0.0f, -1);
    m->shadow_xrot = m->shadow_zrot = 0;
    bool ground = m->shadow_y != MASK_NO_GROUND;
    if (!ground) {
        m->reflect = 0;
    } else {
        // The surface type and ShadNorm are shared state belonging to the ground query above, so
        // they are read before the crate and creature queries run.
        int surface = ShadowInfo();
        // The surface type's flags: bit 0 no shadows, bit 2 reflective.
        uint16_t flags = 0;
        if (surface >= 0)
            flags = (uint16_t)TerSurface[surface & 15].flags;
        if (flags & 1) {
            m->shadow_y = MASK_NO_GROUND;
            m->reflect = 0;
        } else {
            m->reflect = (flags >> 2) & 1;
            // Leaves its result in temp_xrot and temp_zrot, which must be copied before anything
            // else overwrites them.
            FindAnglesZX(&ShadNorm);
            m->shadow_xrot = (uint16_t)temp_xrot;
            m->shadow_zrot = (uint16_t)temp_zrot;
        }
    }
    float tops[2] = {CrateTopBelow(&m->pos), CreatureTopBelow(&m->pos, 4)};
    // A crate or creature top replaces the ground when it is higher, or when the query found none.
    // The separate flag is needed because MASK_NO_GROUND is a huge height that no real top would
    // exceed. Such a top is treated as flat and not reflective.
    for (float t : tops)
        if (t != MASK_NO_GROUND && (!ground || t > m->shadow_y)) {
            m->shadow_y = t;
            m->reflect = 0;
            m->shadow_xrot = m->shadow_zrot = 0;
            ground = true;
        }
}

} // namespace

// With a hold active and b = 10, frame 9 still gives the level's slot, frame 10 gives -1 and frame
// 11 gives slot 0. Characters other than 0 use slot 2 whatever the hold.
int MaskAttachSlot(int level, int character, int count, int a, int b, int f)
{
    int by_level = (level == 6 || level == 34) ? 0 : 3;
    if (character != 0)
        return 2;
    if (count < 3 || !a)
        return by_level;
    if (b > 0 && f > b)
        return 0;
    if (b == 0)
        return -1;
    return f + 1 <= b ? by_level : -1;
}

// A null mask counts as not yet explained, so the page stays open.
int MaskHintShown(const MaskInfo *mask)
{
    return !(mask && ((mask->state & MASK_STATE_HINT_DONE) || mask->count >= 3));
}

void NewMask(MaskInfo *m, kavec_s *position)
{
    if (!model_of(MASK_CHARACTER) || (Level >= 21 && Level <= 25))
        return;
    if (m->count > 1) {
        // A count above 1 jumps to a tick-sized value, about 11 seconds' worth at either rate.
        // Taking another mask while it is still above 1 sets it back to the full value.
        m->count = (int16_t)(at60() ? 662 : 552);
        gamesfx_channel = 4;
        GameSfx(162, nullptr);
    } else {
        // Position, type, scale and lights are set up for the first mask alone; a second one
        // raises the count and leaves the hovering mask where it is.
        if (m->count == 0) {
            if (position)
                m->pos = *position;
            m->type = MASK_CHARACTER;
            m->scale = 0.8f;
            // The lights unit's declaration names another record; the light
            // blend it resets is the mask's.
            ResetLights(&m->lights);
        }
        m->count++;
    }
    GameSfx(61, position);
}

// The matrices and shadow height are copied, so the burst stays where the mask was last placed
// while the record moves on. The end is the animation's last frame, or 30 when there is no
// animation.
static void feathers_from(const MaskInfo *m)
{
    MaskFeathersInfo *f = &MaskFeathers[i_maskfeathers];
    i_maskfeathers = (i_maskfeathers + 1) % MASK_FEATHERS;
    f->mtx = m->mtx;
    f->shadow_mtx = m->shadow_mtx;
    f->time = 0.0f;
    f->shadow_y = m->shadow_y;
    const CharacterModel *fm = model_of(MASK_FEATHER_CHARACTER);
    const kaanimdata_s *a = fm ? first_anim(fm) : nullptr;
    f->end = a ? a->length - 1.0f : 30.0f;
}

void AddMaskFeathers(MaskInfo *m) { feathers_from(m); }

// The body must have a mask record and a creature as its parent, as both are used without a test.
// Sideways motion stops but vertical speed is kept, and safetime is set to 3 seconds of ticks.
void LoseMask(obj_s *body)
{
    GameSfx(1, &body->pos);
    MaskInfo *m = body->mask;
    feathers_from(m);
    m->count--;
    body->safetime = (uint8_t)(at60() ? 180 : 150);
    kavec_s mom = body->mom;
    mom.x = mom.z = 0.0f;
    body->mom = mom;
    creature_s *c = (creature_s *)body->parent;
    NewBuzz(&c->rumble, at60() ? 30 : 25);
    NewRumble(&c->rumble, 127);
}

void MakeMaskMatrix(MaskInfo *mask, kamtx_s *m, kamtx_s *shadow, const kamtx_s *attach, float k)
{
    if (!m)
        return;
    float s = k * mask->scale;
    kavec_s sv = {s, s, s};
    KaMtxSetScale(m, &sv);
    int y = (mask->yaw - 32768) & 0xFFFF;
    if (mask->count < 3) {
        KaMtxRotateX(m, mask->xrot);
        KaMtxRotateY(m, y);
    } else if (attach) {
        // The worn mask takes its rotation and place from the locator. Writing the place back to
        // pos keeps the ground probe and the next tick's easing working from where the mask really
        // is.
        KaMtxMul(m, m, attach);
        mask->pos = {attach->m[12], attach->m[13], attach->m[14]};
    } else {
        // Without a locator the mask rocks up to 45 degrees about x and z, a quarter cycle apart,
        // repeating every 16 frames: at frame 0 x is level and z is at its peak, at frame 4 the
        // reverse.
        uint32_t frame = GameTimer.frame;
        KaMtxRotateX(m, (int)(KaSin((int)((frame % 16) * 4096)) * 8192.0f));
        KaMtxRotateZ(m, (int)(KaSin((int)(frame * 4096 + 16384)) * 8192.0f));
        KaMtxRotateY(m, y);
    }
    m->m[12] = mask->pos.x;
    m->m[13] = mask->pos.y;
    m->m[14] = mask->pos.z;
    // The shadow matrix keeps its old contents here; DrawMask tests the same height and so does
    // not use them.
    if (!shadow || mask->shadow_y == MASK_NO_GROUND)
        return;
    ScaleFlatShadow(&sv, mask->pos.y, mask->shadow_y, 1);
    KaMtxSetScale(shadow, &sv);
    KaMtxRotateY(shadow, y);
    KaMtxRotateZ(shadow, mask->shadow_zrot);
    KaMtxRotateX(shadow, mask->shadow_xrot);
    shadow->m[12] = mask->pos.x;
    // The small lift keeps the flat shadow from lying in the same plane as the ground.
    shadow->m[13] = mask->shadow_y + 0.025f;
    shadow->m[14] = mask->pos.z;
}

void UpdateMask(MaskInfo *m, obj_s *body)
{
    CharacterModel *model = model_of(MASK_CHARACTER);
    if (!model)
        return;
    float idle = body->resttime;
    kavec_s ppos = body->pos;
    int pyaw = body->yrot;
    look_mode(m, idle);

    float d = horizontal(m->pos, ppos);
    bool close;
    if (hint_shown()) {
        kavec_s c = GameCam.pos, v0 = cam_row(0), v1 = cam_row(1);
        m->target = {c.x + v1.x + v0.x * 0.25f, c.y + v1.y + v0.y * 0.25f, c.z + v1.z + v0.z * 0.25f};
        close = true;
    } else {
        int h = hover_side(m, pyaw);
        // Limits the swing around the player to about one turn a second, so a change of hover side
        // is an arc and not a jump.
        m->heading = (uint16_t)turn_toward(m->heading, h, at60() ? 1092 : 1310);
        float top = ppos.y + body->objtop * body->size;
        m->target.x = ppos.x + KaSin(m->heading) * 0.7f;
        m->target.z = ppos.z + KaCos(m->heading) * 0.7f;
        if (d < 1.0f)
            m->target.y = top - 0.1f;
        else if (d < 1.5f)
            m->target.y = top - ((d - 1.0f) * 2.0f * 0.2f + 0.1f);
        else
            m->target.y = top - 0.3f;
        close = d < 1.0f;
    }

    static const int near60[3] = {180, 260, 225}, near50[3] = {216, 312, 270};
    static const int far60[3] = {720, 1040, 900}, far50[3] = {864, 1248, 1080};
    const int *step = close ? (at60() ? near60 : near50) : (at60() ? far60 : far50);
    // Each axis has its own speed, so the drift does not trace a simple loop. The far steps are
    // four times the near ones, and the 16-bit phases wrap at a full turn.
    for (int i = 0; i < 3; i++)
        m->wobble[i] = (uint16_t)(m->wobble[i] + step[i]);
    // The sway widens with distance and meets the near value at distance 1: a mask 2 units away
    // sways by 0.5.
    float u = close ? 0.1f : (d - 1.0f) * 0.4f + 0.1f;
    m->target.x += KaSin(m->wobble[0]) * u;
    m->target.y += KaSin(m->wobble[1]) * u * 0.5f;
    m->target.z += KaSin(m->wobble[2]) * u;

    int face;
    if (m->look == MASK_LOOK_CAMERA || hint_shown()) {
        kavec_s c = GameCam.pos;
        face = KaAtan2D(c.x - m->pos.x, c.z - m->pos.z);
    } else if (m->look == MASK_LOOK_PLAYER) {
        face = KaAtan2D(ppos.x - m->pos.x, ppos.z - m->pos.z);
    } else {
        face = pyaw;
    }
    int rate = idle > 0.0f ? (at60() ? 273 : 327) : (at60() ? 546 : 655);
    m->yaw = (uint16_t)turn_toward(m->yaw, face, rate);

    find_ground(m);

    int pitch = 0;
    // On the first frame the mask is put straight on its target; afterwards it closes 5% of the
    // remaining gap each tick.
    if (GameTimer.frame == 0) {
        m->pos = m->target;
    } else {
        kavec_s was = m->pos;
        m->pos.x += (m->target.x - m->pos.x) * 0.05f;
        m->pos.y += (m->target.y - m->pos.y) * 0.05f;
        m->pos.z += (m->target.z - m->pos.z) * 0.05f;
        float s = horizontal(was, m->pos);
        if (s > (at60() ? 0.05f : 0.06f))
            pitch = -2731;
        else
            pitch = (int)(s * (at60() ? 20.0f : 16.667f)) * -2731;
    }
    m->xrot = (uint16_t)SeekRot(m->xrot, pitch, 2);

    m->anim.oldaction = m->anim.action;
    m->anim.newaction = MASK_ACTION;
    UpdateAnimPacket(model, &m->anim, anim_step(), 0.0f);

    const kamtx_s *attach = nullptr;
    bool skip = false;
    if (body == &player->obj && body->pLOCATOR) {
        int a, b, f;
        player_hold(&a, &b, &f);
        int slot = MaskAttachSlot(Level, body->character, m->count, a, b, f);
        if (slot < 0)
            skip = true;
        else
            attach = &body->pLOCATOR[slot];
    }
    // With no slot this tick both matrices are left as they were, and pos is returned to the
    // matrix's place to undo the easing above.
    if (skip)
        m->pos = {m->mtx.m[12], m->mtx.m[13], m->mtx.m[14]};
    else
        MakeMaskMatrix(m, &m->mtx, &m->shadow_mtx, attach, 1.0f);

    // The invincible effect surrounds the middle of the player's body, while the two-mask effect
    // comes from the mask itself. A single mask emits nothing.
    if (m->count > 2) {
        kavec_s c = ppos;
        c.y += (body->objbot + body->objtop) *
               body->size * 0.5f;
        AddVariableShotDebrisEffect(GDebType(GDEB_SUPERMASK), &c.x, 1, 0, 0);
    } else if (m->count == 2) {
        AddVariableShotDebrisEffect(GDebType(GDEB_GOLDMASK), &m->pos.x, 1, 0, 0);
    }
    if (USELIGHTS && LIGHTMASK)
        GetLights(&m->pos, &m->lights, 1);
}

void DrawMask(MaskInfo *m)
{
    CharacterModel *model = model_of(m->type);
    if (m->count == 0 || !model)
        return;
    bool lights = USELIGHTS && LIGHTMASK;
    static kamtx_s joints[256];
    EvalModelAnim(model, &m->anim, &m->mtx, joints, nullptr, nullptr);
    if (lights)
        SetNearestLights(&m->lights);
    KaHGobjRndrMtxDwa(model->obj, &m->mtx, 1, nullptr, joints, nullptr);
    if (m->shadow_y != MASK_NO_GROUND) {
        if (m->reflect) {
            kamtx_s r = m->mtx;
            // Negates the y column to mirror the model, then places it as far below the ground as
            // the mask is above: ground at 1 and mask at 3 put the reflection at -1.
            for (int i = 1; i < 16; i += 4)
                r.m[i] = -r.m[i];
            r.m[13] = 2.0f * m->shadow_y - m->mtx.m[13];
            KaHGobjRndrMtxDwa(model->obj, &r, 1, nullptr, joints, nullptr);
        }
        bool no_shadow = VEHICLECONTROL == 2 || (LDATA->flags & 0x1000) ||
                         (VEHICLECONTROL == 1 && player->obj.vehicle == 32) ||
                         !model->shaddatarest;
        if (!no_shadow)
            ShadRndr(&m->shadow_mtx, model->shaddatarest, 1.0f, shadow_size(m->type));
    }
    // Puts the level's lights back, so that objects drawn afterwards are not lit by the mask's
    // blend.
    if (lights)
        SetLevelLights();
}

// Zeroed slots have time equal to end, which is how a finished burst is recognised.
void ResetMaskFeathers(void)
{
    memset(MaskFeathers, 0, sizeof MaskFeathers);
}

void UpdateMaskFeathers(void)
{
    for (MaskFeathersInfo &f : MaskFeathers)
        if (f.time < f.end) {
            f.time += anim_step();
            // Clamping to the end makes the next comparison fail, which retires the slot. An end
            // of 30 is reached after one second.
            if (f.time > f.end)
                f.time = f.end;
        }
}

void DrawMaskFeathers(void)
{
    CharacterModel *model = model_of(MASK_FEATHER_CHARACTER);
    kaanimdata_s *anim = model ? first_anim(model) : nullptr;
    if (!anim)
        return;
    static kamtx_s joints[256];
    for (MaskFeathersInfo &f : MaskFeathers) {
        if (!(f.time < f.end))
            continue;
        KaHGobjEvalAnim(model->obj, anim, f.time, 0, nullptr, joints);
        KaHGobjRndrMtx(model->obj, &f.mtx, 1, nullptr, joints);
        // Prefers shadow data made for the animation, sampled at the burst's own time, and falls
        // back to the rest pose's shadow.
        shadentry_s *sd = model->shaddata[0] ? model->shaddata[0] : model->shaddatarest;
        if (f.shadow_y != MASK_NO_GROUND && sd)
            ShadRndr(&f.shadow_mtx, sd, f.time, shadow_size(MASK_FEATHER_CHARACTER));
    }
}
