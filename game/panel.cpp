// The panel's 3D space and viewports: scene objects, posed characters and
// the temporary character placed by panel position, and the game viewport
// that shrinks while the game pauses in its pause pages.
#include "game/panel.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "game/camera.h"
#include "game/crate.h"
#include "game/creature.h"
#include "game/font3d.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/grobo.h"
#include "game/hub.h"
#include "game/main.h"
#include "game/mask.h"
#include "game/menu.h"
#include "game/sfx.h"
#include "game/text.h"
#include "game/vehicle.h"
#include "ka3d/kacamera.h"
#include "kamath/katrig.h"
#include "kaps2/ps2ctl.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_services.h"
#include "ka3d/kagscn.h"
#include "ka3d/kahgobj.h"
#include "ka3d/karndr.h"
#include "ka3d/kavport.h"
#include "kamath/kamtx.h"
#include "port/gameplay/game/om_wide_game.h"
#include "port/host/om_hz.h"

// Draws the on-screen panel as 3D objects, characters and text in front of an identity camera, and
// keeps the counts it shows. UpdatePlayerStats, UpdatePanelItem and UpdatePanelDebris work out the
// totals, slide the counters and move the flying pickups held in PDeb; DrawPanel turns that state
// into a frame. DrawPanel first sets the panel multipliers and sway angles, which the drawing
// below it reads, then replaces the world camera, draws the menu, hub texts and level or pause
// panel, and ends in panel_end, which puts the camera back. Tick counts come in pairs, one for 60
// Hz and one for 50 Hz.
enum {
    OBJTAB_FRUIT = 0,
    OBJTAB_HEAD = 17,        // the hero's head; the second character's follows
    OBJTAB_PAUSE_B = 98,
    OBJTAB_PAUSE_A = 99,
    OBJTAB_RING = 104,
    OBJTAB_ARROW = 108,
    OBJTAB_TEXT_FRAME = 129,
    CRATE_COUNTED = 0x10,    // a crate the level counts
    CRATE_BONUS_FLAG = 0x40, // a crate of the bonus stage
    CRATE_STEEL = 15,
    // The level row's flags word: its low byte the panel's flags, its high
    // byte the vehicle levels'.
    LDATA_PANEL = 0x0001,
    LDATA_NO_CRATES = 0x0002,
    LDATA_VEHICLE_PANEL = 0x0200,
    LEVEL_FINISHED_BIT = 0x0008,
    OM_SAVE_LEVELS_PANEL = 35, // levels with a record in the game record
    RELIC_GLOW = 0x84,      // a relic's row or-ed with it gives its glow's row
    LAST_CHARACTER = 190,   // character types run 0 to 190
    LAST_ANIMATION = 117,   // a higher animation index shows the rest pose
    PANEL_JOINTS = 256,     // a model's joint count is a byte
};

// The glow row drawn under each item character, by type from 117 (the
// clock, 118, has none).
static int panel_item_glow(int type)
{
    // Indexed by type minus 117, so type 120 reads entry 3, row 137. The -1 stands for no glow, in
    // the table and for types outside it.
    static const int rows[] = {132, -1, 136, 137, 138, 139, 140, 141, 142};
    return type >= 117 && type <= 125 ? rows[type - 117] : -1;
}

// Scale, then the rotations in the order's sequence (an angle of 0 skips
// its rotation), then the panel position; last the widescreen shear. False
// when the shear is not a number and the item must be skipped.
static bool panel_matrix(kamtx_s *m, float x, float y, float z, const kavec_s *scale, int rx, int ry, int rz, int order,
                         bool with_z)
{
    // The scale goes in first and the translation after the rotations: the item is sized and
    // turned about its own origin and then moved, so its panel position is neither scaled nor
    // rotated.
    KaMtxSetScale(m, scale);
    // An order other than 0 or 1 leaves the item unrotated. In both orders z comes last, and
    // with_z false leaves it out.
    if (order == 0 || order == 1) {
        int first = order == 0 ? rx : ry, second = order == 0 ? ry : rx;
        void (*r1)(kamtx_s *, int) = order == 0 ? KaMtxRotateX : KaMtxRotateY;
        void (*r2)(kamtx_s *, int) = order == 0 ? KaMtxRotateY : KaMtxRotateX;
        if (first)
            r1(m, first);
        if (second)
            r2(m, second);
        if (with_z && rz)
            KaMtxRotateZ(m, rz);
    }
    // x and y are in panel units and are stretched by the multipliers DrawPanel sets; z passes
    // through unscaled as the depth.
    const kavec_s at = {x * PANEL3DMULX, y * PANEL3DMULY, z};
    KaMtxTranslate(m, &at);
    return om_wide_hud(m);
}

// Gives null when the special has no instance or the instance's index lies outside the scene's
// object table; the caller then draws nothing and returns 0.
static kagobj_s *panel_gobj(kagscn_s *scene, const kaspecial_s *special)
{
    const kainstance_s *inst = special->instance;
    if (!inst || !scene->gobjs || inst->gobj < 0 || inst->gobj >= scene->numgobjs)
        return nullptr;
    return scene->gobjs[inst->gobj];
}

// Returns 0 when nothing is drawn. A scale of zero on all three axes counts as hidden; a zero on
// one axis alone does not.
int DrawPanel3DObject(int object, float x, float y, float z, float sx, float sy, float sz, int16_t rx, int16_t ry,
                      int16_t rz, kagscn_s *scene, kaspecial_s *special, int order)
{
    if (!scene || !special || (sx == 0.0f && sy == 0.0f && sz == 0.0f))
        return 0;
    // Relic rows 1 to 3 get their glow drawn first, at the same place and scale but unturned.
    // Or-ing with 0x84 maps 1, 2, 3 to 133, 134, 135, which lie outside this range, so the call
    // nests just once.
    if (object >= 1 && object <= 3) {
        const objtab_s &glow = ObjTab[object | RELIC_GLOW];
        DrawPanel3DObject(object | RELIC_GLOW, x, y, z, sx, sy, sz, 0, 0, 0, glow.obj.scene, glow.obj.special, 0);
    }
    kamtx_s m;
    const kavec_s scale = {sx, sy, sz};
    if (!panel_matrix(&m, x, y, z, &scale, rx, ry, rz, order, true))
        return 0;
    kagobj_s *gobj = panel_gobj(scene, special);
    return gobj ? KaRndrGScnObj(gobj, &m) : 0;
}

// CRemap turns a character type into a CModel slot. A type outside the table, a slot out of range
// or a slot without a model gives null, and both character functions return 0 on it.
static CharacterModel *panel_model(int type)
{
    if (type < 0 || type > LAST_CHARACTER || CRemap[type] < 0 || CRemap[type] >= CMODEL_SLOTS)
        return nullptr;
    CharacterModel *model = &CModel[(int)CRemap[type]];
    return model->obj ? model : nullptr;
}

int DrawPanel3DCharacter(int type, float x, float y, float z, float sx, float sy, float sz, int16_t rx, int16_t ry,
                         int16_t rz, int anim, float time, int order)
{
    if (sx == 0.0f && sy == 0.0f && sz == 0.0f)
        return 0;
    CharacterModel *model = panel_model(type);
    if (!model)
        return 0;
    int glow = panel_item_glow(type);
    if (glow >= 0) {
        const objtab_s &g = ObjTab[glow];
        DrawPanel3DObject(glow, x, y, z, sx, sy, sz, 0, 0, 0, g.obj.scene, g.obj.special, 0);
    }
    kamtx_s m;
    const kavec_s scale = {sx, sy, sz};
    if (!panel_matrix(&m, x, y, z, &scale, rx, ry, rz, order, true))
        return 0;
    kamtx_s joints[PANEL_JOINTS];
    // An index outside 0 to 117, or an animation the model does not have, falls back to the rest
    // pose; the panel's gems and crystals pass -1 to get it.
    kaanimdata_s *a = anim >= 0 && anim <= LAST_ANIMATION ? model->anmdata[anim] : nullptr;
    if (a)
        KaHGobjEvalAnim(model->obj, a, time, 0, nullptr, joints);
    else
        KaHGobjEval(model->obj, 0, nullptr, joints);
    return KaHGobjRndrMtx(model->obj, &m, 1, nullptr, joints);
}

// Draws the character in temp_character, for the five listed types, in the pose of its running
// animation TempAnim. The matrix is built before the pose because EvalModelAnim takes it as an
// input.
int DrawPanel3DTempCharacter__retail(int16_t rx, int16_t ry, int16_t rz, int order, float x, float y, float z,
                                     float scale)
{
    (void)rz; // the head turns about x and y only
    switch (temp_character) {
    case 98: case 184: case 185: case 186: case 188:
        break;
    default:
        return 0;
    }
    CharacterModel *model = panel_model(temp_character);
    if (!model)
        return 0;
    kamtx_s m;
    const kavec_s s = {scale, scale, scale};
    if (!panel_matrix(&m, x, y, z, &s, rx, ry, 0, order, false))
        return 0;
    kamtx_s joints[PANEL_JOINTS];
    om_blend_s *weights[8] = {};
    EvalModelAnim(model, &TempAnim, &m, joints, weights, nullptr);
    return KaHGobjRndrMtxDwa(model->obj, &m, 1, nullptr, joints, weights);
}

// ---- viewports -------------------------------------------------------------

// The pause pages that show the game shrunk beside them.
static bool panel_shrink_page(int page)
{
    return (page >= 3 && page <= 8) || page == 35;
}

// Passes 0 as the pause count, the same value GameVP hands to the widescreen code while the game
// runs.
void MaxVP(void)
{
    KaVpSetSize((float)(MAXVPSIZEX * 16), (float)(MAXVPSIZEY * 8));
    om_wide_vp(0);
}

void GameVP(void)
{
    // The pause count is 0 while the game runs and grows to half a second's ticks as the pause
    // slides in; during a screen dump the saved count stands in for it.
    int n = screendump ? save_paused : Paused;
    if (editor_active || (n != 0 && !panel_shrink_page(Cursor.menu))) {
        MaxVP();
        return;
    }
    int shrink = om_hz == 60 ? 30 : 25;
    // Runs the size in a straight line from the largest at n 0 to the smallest at the full slide:
    // at 60 Hz, n 15 gives the middle size. The products come before the division because n /
    // shrink alone would be 0 in integers until the slide ends.
    int width = MAXVPSIZEX * 16 + (MINVPSIZEX - MAXVPSIZEX) * n * 16 / shrink;
    int height = MAXVPSIZEY * 8 + (MINVPSIZEY - MAXVPSIZEY) * n * 8 / shrink;
    KaVpSetSize((float)width, (float)height);
    om_wide_vp(n);
}

// ---- counters, pickups and the player's statistics ---------------------------

// The panel's layout, in panel units; the widescreen anchors move the
// edge items outward.
float GROBOOBJSX = -0.8f, BONUSGROBOOBJSX = -0.8f, PANELSY = 0.8f, BONUSPANELSY = -0.9f;
float GROBOTXTSX = -0.7f, BONUSGROBOTXTSX = -0.73f;
float CRATEOBJSX = -0.29f, BONUSCRATEOBJSX = -0.13f, CRATETXTSX = -0.17f, BONUSCRATETXTSX = -0.05f;
float LIVESOBJSX = 0.53f, BONUSLIVESOBJSX = 0.7f, LIVESTXTSX = 0.65f, BONUSLIVESTXTSX = 0.77f;
float LIFESCALE = 0.2f, BONUSLIFESCALE = 0.125f;
// Where a won head stops and flashes before it slides on to its counter: from 0.33 to LIVESOBJSX
// 0.53 on the main panel, from 0.575 to BONUSLIVESOBJSX 0.7 on the bonus one.
float NEWLIFEOBJSX = 0.33f, NEWBONUSLIFEOBJSX = 0.575f;
float PAUSEPANELZ = 1.15f, PAUSEPANELX = 0.605f, PAUSENAMEY = 0.81f, PAUSEINFOY = 0.1f, PAUSEPERCENTY = -0.77f;
// How far the two pause pieces travel, one sideways and one vertically; panel_pause multiplies
// them by the part of the slide still to run.
float PAUSEHMUL = 1.0f, PAUSEVMUL = 1.25f;
float PANELVOSTIGX = 1.01f, PANELVOSTIGY = -1.0f, PANELVOSTIGZ = 1.25f, PANELVOSTIGSCALE = 0.256f;
// Minus 15 degrees with 65536 to a turn, added to the swaying tilt panel_w1.
int16_t PANELVOSTIGXROT = -2731;
float PANELSINKX = 1.0f, PANELSINKY = -1.1f, PANELSINKZ = 1.25f, PANELSINKSCALE = 0.045f;
float PANELBLIMPX = 1.0f, PANELBLIMPY = -0.9f, PANELBLIMPZ = 1.25f, PANELBLIMPSCALE = 0.1f;
float RUMBOSSBARX = 0.65f, ATMBOSSBARX = 0.65f, FIREBOSSBARX = 0.65f;
float RUMBOSSBARY = -0.85f, ATMBOSSBARY = -0.85f, FIREBOSSBARY = -0.85f;
float RUMBOSSBARZ = 1.0f, ATMBOSSBARZ = 1.0f, FIREBOSSBARZ = 1.0f;
// The negative x scale mirrors the bars; BossBar takes the fill's width from the same number, so
// frame and fill are mirrored alike.
float RUMBOSSBARSCALEX = -0.1f, ATMBOSSBARSCALEX = -0.1f, FIREBOSSBARSCALEX = -0.1f;
float RUMBOSSBARSCALEY = 0.1f, ATMBOSSBARSCALEY = 0.1f, FIREBOSSBARSCALEY = 0.1f;
float PANELRINGX = 0.8f, PANELRINGY = -0.8f, PANELRINGSIZE = 0.05f;
float PANELCANVASX = -0.5f, PANELCANVASY = -0.7f, PANELCANVASZ = 1.0f, PANELCANVASSCALE = 0.4f;
// Nonzero makes DrawPanel return early while the game runs on a level with a panel; during a pause
// it has no effect.
int32_t PANELOFF;
int32_t crates_destroyed;

// The kinds of panel pickup: the object row (17 the level character's
// head), how long it lives and its fall per tick; the 60 Hz set-up
// replaces the two falls.
pdebinfo_s PDebInfo[PDEB_KINDS] = {
    {0, 0.25f, 0.0f},  {0, 2.0f, -0.0024f}, {17, 1.5f, 0.0f}, {17, 1.5f, 0.0f},
    {17, 1.5f, 0.0f}, {17, 1.5f, 0.0f},     {132, 1.0f, -0.00024f},
};
// A ring of slots: AddPanelDebris fills the one at i_pdeb and steps on, so in a full ring a new
// pickup replaces the oldest even if that one is still moving.
pdeb_s PDeb[PDEB_SLOTS];
int32_t i_pdeb;

// Half a second in ticks: the length of the counters' slide and of the pause slide.
static int panel_n(void) { return om_hz == 60 ? 30 : 25; }
static int panel_second(void) { return om_hz == 60 ? 60 : 50; }
// The pickups keep their age in seconds while the counters count ticks, so this converts one tick.
static float panel_tick(void) { return om_hz == 60 ? 1.0f / 60.0f : 1.0f / 50.0f; }

// slide runs from 0, hidden, to panel_n(), fully in view, and the number counts up only at full
// slide. force brings the counter in whatever it shows; hold brings it in only while the number is
// out of date and no mode or level change is pending.
void UpdatePanelItem(panelcount_s *item, int force, int hold)
{
    const int n = panel_n();
    bool changed = false;
    if (item->slide == n) {
        if (item->stay > 0)
            item->stay--;
        if (force)
            item->stay = (uint8_t)panel_second();
        // Paces the fruit: a counted fruit sets delay to 6 at 60 Hz and those 6 ticks return here,
        // so one fruit is added every 7 ticks. stay is counted down above this return and keeps
        // running meanwhile.
        if (item->delay > 0) {
            item->delay--;
            return;
        }
        if (item->shown < item->value) {
            item->shown++;
            item->stay = (uint8_t)panel_second();
            changed = true;
            if (item == &plr_grobos || item == &plr_bonus_grobos) {
                GameSfx(25, nullptr);
                item->delay = (uint8_t)(om_hz == 60 ? 6 : 5);
            }
        } else if (item->shown > item->value) {
            // A drop, such as the hundred fruit taken for a life, is shown at once instead of
            // being counted down.
            item->shown = item->value;
            item->stay = (uint8_t)panel_second();
            changed = true;
        }
        // Taking one step off n leaves the full state about a second after the last change; the
        // following ticks use the branch below and slide the counter out.
        if (item->shown == item->value && !changed && item->stay == 0)
            item->slide--;
        return;
    }
    if (force || (hold && item->shown != item->value && new_mode == -1 && new_level == -1)) {
        // In by 2 a tick and out by 1, so at 60 Hz 15 ticks in and 30 out. At 50 Hz the steps
        // would go from 24 to 26, past 25, and the test for full slide needs exactly n, hence the
        // clamp.
        int slide = item->slide + 2;
        item->slide = (int8_t)(slide > n ? n : slide);
    } else {
        // While hidden or leaving, the number jumps to the current value without sound, so nothing
        // is left to count when the counter next comes in.
        item->shown = item->value;
        if (item->slide > 0)
            item->slide--;
    }
}

// The level character's head row: the second playable character has its own.
static int panel_head_row(void)
{
    // Row 17, or 18 when the level's character is 1. Without level data it falls back to 17.
    return LDATA && LDATA->character == 1 ? OBJTAB_HEAD + 1 : OBJTAB_HEAD;
}

// scale matters to the head kinds 2 to 5 alone, as the size they grow or shrink from; the other
// kinds get their size in the update. A count below 1 still launches one pickup, and a row without
// an object launches none.
void AddPanelDebris(float x, float y, int kind, float scale, int count)
{
    if (kind < 0 || kind >= PDEB_KINDS)
        return;
    const pdebinfo_s *info = &PDebInfo[kind];
    for (int i = 0; i < (count > 1 ? count : 1); i++) {
        // Row 17 in the kind table stands for the level character's head. It is resolved here and
        // stored, so the drawing uses the stored row as it is.
        int object = info->object == OBJTAB_HEAD ? panel_head_row() : info->object;
        if (object > 200 || object < 0 || !ObjTab[object].obj.special)
            return;
        pdeb_s *d = &PDeb[i_pdeb];
        *d = pdeb_s{};
        d->info = info;
        d->object = (int16_t)object;
        d->kind = (uint8_t)kind;
        if (kind >= 2 && kind <= 5) {
            d->pos = d->start = {x, y, 0.0f};
            d->startscale = scale;
            d->scale = scale;
        } else if (kind == 6) {
            // With qrand from 0 to 65535 this gives -16384 to 16383, a quarter turn to either side
            // of straight up, so the sine and cosine below send the piece into the upper half.
            d->rz = (int16_t)(qrand() / 2 - 0x4000);
            float b = (float)qrand() / 65536.0f * (om_hz == 60 ? 0.0166667f : 0.02f);
            d->speed.x = KaSin(d->rz) * b;
            d->speed.y = KaCos(d->rz) * b;
            d->pos = {x + 2.0f * d->speed.x, y + 2.0f * d->speed.y, 0.0f};
        } else if (kind == 1) {
            // Speeds are panel units per second times the tick length, 2 to 3 upward and up to 0.5
            // to the right, which gives both rates the same launch speed.
            float k = panel_tick();
            d->speed.x = (float)qrand() / 65536.0f * 0.5f * k;
            d->speed.y = ((float)qrand() / 65536.0f + 2.0f) * k;
            d->pos = {x + 2.0f * d->speed.x, y + 0.05f + d->speed.y, 0.0f};
        } else {
            d->pos = {x, y, 0.0f};
        }
        d->start = kind == 6 || kind == 1 ? d->pos : d->start;
        d->active = 1;
        // Stepped only after a slot was filled; the early returns above leave the ring where it
        // was.
        i_pdeb = (i_pdeb + 1) % PDEB_SLOTS;
    }
}

// Heads cleared here pay no life, since the life is added in UpdatePanelDebris when a head's time
// runs out.
void ResetPanelDebris(void)
{
    for (pdeb_s &d : PDeb)
        d.active = 0;
}

// A fruit's spin on its way: one turn every 33 (40) ticks of the level.
static int16_t pdeb_spin(void)
{
    // At 60 Hz, frame 10 of 40 gives 16384, a quarter turn, negated for the direction. The
    // remainder is taken first so that the product stays small.
    int h = om_hz == 60 ? 40 : 33;
    return (int16_t)-(int)((GameTimer.frame % (uint32_t)h) * 65536u / (uint32_t)h);
}

void UpdatePanelDebris(void)
{
    for (pdeb_s &d : PDeb) {
        if (!d.active)
            continue;
        // The age before this tick, kept to find the one tick in which a head passes 0.25 seconds.
        float before = d.time;
        d.time += panel_tick();
        if (d.time >= d.info->duration) {
            d.active = 0;
            // The life is paid when the head arrives, not when it is won: kinds 2, 4 and 5 add to
            // the lives up to 99, kind 3 to the bonus lives.
            if ((d.kind == 2 || d.kind == 4 || d.kind == 5) && plr_lives.value <= 98)
                plr_lives.value++;
            else if (d.kind == 3)
                bonus_lives++;
            continue;
        }
        float f = d.time / d.info->duration;
        switch (d.kind) {
        case 0:
            // Flies from the bonus counter to the main one but ends at nine tenths of the way: y
            // runs from -0.9 to -0.9 + 1.7 * 0.9 = 0.63. The lean below matches, since 5529.6 is
            // nine tenths of the main fruit's 6144.
            d.pos.x = BONUSGROBOOBJSX + (GROBOOBJSX - BONUSGROBOOBJSX) * 0.9f * f;
            d.pos.y = BONUSPANELSY + (PANELSY - BONUSPANELSY) * 0.9f * f;
            d.rx = (int16_t)(f * -5529.6f);
            d.ry = pdeb_spin();
            // From 0.125, the bonus counter's fruit size, to 0.2, the main counter's.
            d.scale = 0.125f + 0.075f * f;
            break;
        case 1:
            d.pos.x += d.speed.x;
            d.speed.y += d.info->gravity;
            d.pos.y += d.speed.y;
            d.rx = 0;
            d.ry = pdeb_spin();
            d.scale = 0.125f;
            break;
        case 6:
            d.pos.x += d.speed.x;
            d.speed.y += d.info->gravity;
            d.pos.y += d.speed.y;
            // Turns the piece along its path as the speed changes. Without any speed there is no
            // direction, so the last angle is kept.
            if (d.speed.x != 0.0f || d.speed.y != 0.0f)
                d.rz = (int16_t)-KaAtan2D(d.speed.x, d.speed.y);
            d.scale = (1.0f - f) * 0.125f;
            break;
        default: {
            // The heads, kinds 2 to 5: 0.25 seconds from the start to the stopping point, a
            // flashing rest until 1 second, then half a second across to the counter. Kind 3 stays
            // on the bonus panel, the others use the main one.
            bool bonus = d.kind == 3;
            float p = bonus ? NEWBONUSLIFEOBJSX : NEWLIFEOBJSX, q = bonus ? BONUSPANELSY : PANELSY;
            float end_x = bonus ? BONUSLIVESOBJSX : LIVESOBJSX, end_scale = bonus ? BONUSLIFESCALE : LIFESCALE;
            // Kind 3 keeps the bonus counter's tilt and kinds 2 and 5 the main counter's, 4096
            // less; kind 4 turns from the first to the second over its life, so it arrives in the
            // pose of the head it joins.
            if (d.kind == 3)
                d.rx = panel_head_xrot;
            else if (d.kind == 4)
                d.rx = (int16_t)((float)panel_head_xrot - f * 4096.0f);
            else
                d.rx = (int16_t)(panel_head_xrot - 4096);
            d.ry = (int16_t)(panel_head_yrot + 8192);
            if (d.time < 0.25f) {
                float c = 4.0f * d.time;
                d.pos.x = d.start.x + (p - d.start.x) * c;
                d.pos.y = d.start.y + (q - d.start.y) * c;
                d.scale = d.startscale + (end_scale - d.startscale) * c;
            } else {
                // True in a single tick, so the sound plays once, and the lives counter is called
                // for while the head is still on its way.
                if (before < 0.25f) {
                    GameSfx(43, nullptr);
                    force_panel_lives_update = panel_second();
                }
                d.pos.x = p;
                d.pos.y = q;
                d.scale = end_scale;
                // At 1.25 seconds a main head is half way: 0.33 + 0.2 * 0.25 * 2 = 0.43.
                if (d.time >= 1.0f)
                    d.pos.x = p + (end_x - p) * (d.time - 1.0f) * 2.0f;
            }
            break;
        }
        }
    }
}

void BossBar__retail(float x, float y, float z, float width, float height, int current, int maximum)
{
    enum { FRAME = 185, BAR = 187 };
    const objtab_s &frame = ObjTab[FRAME], &bar = ObjTab[BAR];
    DrawPanel3DObject(FRAME, x, y, z, width, height, 0.1f, 0, 0, 0, frame.obj.scene, frame.obj.special, 1);
    // The casts matter, as an integer division would give 0 for anything below the maximum. 3 of
    // 12 gives a quarter of the width, and the clamp keeps the fill from growing past its frame.
    float r = (float)current / (float)maximum;
    r = r < 0.0f ? 0.0f : r > 1.0f ? 1.0f : r;
    DrawPanel3DObject(BAR, x, y, z, r * width, height, 0.1f, 0, 0, 0, bar.obj.scene, bar.obj.special, 1);
}

void DrawPanelDebris__retail(void)
{
    for (const pdeb_s &d : PDeb) {
        if (!d.active)
            continue;
        // A resting head flashes three times, once per quarter second, and is hidden for the
        // middle half of each. At 0.35 seconds the phase is 0.1, so it is skipped; at 0.45 it is
        // 0.2 and drawn.
        if (d.kind >= 2 && d.kind <= 5 && d.time >= 0.25f && d.time < 1.0f) {
            double phase = fmod((double)d.time - 0.25, 0.25);
            if (phase >= 0.0625 && phase < 0.1875)
                continue;
        }
        const objtab_s &o = ObjTab[d.object];
        DrawPanel3DObject(d.object, d.pos.x, d.pos.y, 1.0f, d.scale, d.scale, d.scale, d.rx, d.ry, d.rz, o.obj.scene,
                          o.obj.special, 1);
    }
}

// The payout of the bonus stage's crates: they move one every R ticks of
// its finish into the crate counter, and the group slides out after.
static void bonus_payout(creature_s *player, int *c, int b)
{
    const int r = om_hz == 60 ? 6 : 5, e = bonus_finish_frame;
    bool dead = player && player->obj.dead;
    // While state 2 is played alive, or outside states 2 to 4, nothing is paid and the count is
    // just remembered. A death in state 2 works from that memory.
    if ((Bonus == 2 && !dead) || (Bonus != 2 && Bonus != 3 && Bonus != 4)) {
        old_bonus_crates = save_bonus_crates_destroyed = b;
        return;
    }
    int remaining;
    if (Bonus == 2) {
        // After a death the remembered count runs down to 0, but nothing is added to the main
        // crates.
        b = old_bonus_crates;
        save_bonus_crates_destroyed = b;
        remaining = e < r * b ? b - e / r : 0;
    } else {
        old_bonus_crates = save_bonus_crates_destroyed = b;
        // The caller recounts the crates on each call, so the whole amount paid so far is added,
        // not one step. At 60 Hz with 4 crates, tick 13 adds 13 / 6 = 2 and leaves 2; from tick 24
        // on all 4 are added.
        if (e < r * b) {
            *c += e / r;
            remaining = b - e / r;
        } else {
            *c += b;
            remaining = 0;
        }
    }
    // Replaces the caller's recount, so the bonus counter shows what is still to be moved.
    bonus_crates_destroyed = remaining;
    int extra = om_hz == 60 ? 1 : 0;
    // One exact tick starts the half-second slide-out, shortly after the last crate: tick 4 * 6 +
    // 5 = 29 for 4 crates at 60 Hz. A finish count that skipped this tick would start no
    // slide-out.
    if (e == b * r + 4 + extra) {
        bonus_crates_wait = 0.5f;
    } else if (e >= b * r + 5 + extra && bonus_crates_wait > 0.0f) {
        bonus_crates_wait -= om_hz == 60 ? 0.0167f : 0.02f;
        // Ends one tick's length below zero instead of near it, so the tests for a wait above 0
        // stay false from here on.
        if (!(bonus_crates_wait > 0.0f))
            bonus_crates_wait = om_hz == 60 ? -0.0167f : -0.02f;
    }
}

// Totals are rebuilt from the crate table instead of being tracked, and the order matters:
// bonus_payout needs both counts and may raise c before it becomes the counter's value.
void UpdatePlayerStats(creature_s *player)
{
    int c = 0, b = 0;
    for (int i = 0; i < CRATECOUNT && i < CRATES; i++) {
        const cratecube_s &k = Crate[i];
        // A counted crate is destroyed once it is off. A steel one also counts while still on, as
        // soon as it has been used.
        if (!(k.flags & CRATE_COUNTED) || !(k.on == 0 || (k.type[0] == CRATE_STEEL && k.used != 0)))
            continue;
        if (k.flags & CRATE_BONUS_FLAG)
            b++;
        else
            c++;
    }
    crates_destroyed = c;
    bonus_crates_destroyed = b;
    bonus_payout(player, &c, b);
    plr_crates.value = (int16_t)c;

    plr_grobos.value = (int16_t)(plr_grobos.value + crate_grobo);
    // Each full hundred is taken off and launches a head, which adds the life when it lands: 250
    // fruit leave 50 and launch two.
    while (plr_grobos.value >= 100) {
        plr_grobos.value = (int16_t)(plr_grobos.value - 100);
        if (ObjTab[panel_head_row()].obj.special)
            AddPanelDebris(GROBOOBJSX, PANELSY, 5, 0.0f, 1);
    }
    if (plr_lives.value >= 100) {
        plr_lives.value = 99;
        force_panel_lives_update = panel_second();
    }
    while (mask_crates > 0) {
        MaskInfo *mask = player ? player->obj.mask : nullptr;
        // With no player or no mask to receive them the pending masks are dropped; otherwise this
        // loop would not end.
        if (!mask) {
            mask_crates = 0;
            break;
        }
        mask_crates--;
        NewMask(mask, &vNEWMASK);
        // The advice menu opens while the mask's count is still 2 or less. The player's sideways
        // movement is stopped for it, and clearing the flag keeps further masks in this loop from
        // opening it again.
        if (newmask_advise && mask->count <= 2) {
            NewMenu(&Cursor, 33, -1, -1);
            ResetAnimPacket(&mask->anim, 34);
            player->obj.mom.x = player->obj.mom.z = 0.0f;
            newmask_advise = 0;
        }
    }
}

// ---- panel drawing -------------------------------------------------------------------

// The vehicle levels' queries and the boss bar, drawn through its wrapper.
int GetGliderHealthPercentage(struct creature_s *player);
int GetRumblePlayerHealthPercentage(void);
void RumbleHeadUpDisplay(void);

static bool panel_two_byte(void) { return Game.language == 99; }
// A language number from LANGUAGES up has no column in the word tables and reads column 0.
static int panel_language(void) { return Game.language < LANGUAGES ? Game.language : 0; }
static const char *panel_word(const char *const *table)
{
    // A missing table entry becomes an empty text, so callers can draw the result without a test.
    const char *t = table[panel_language()];
    return t ? t : "";
}

// Every formatted panel text goes through the shared buffer, cut at its
// size: a far-off player position printed with "%.2f" needs far more than
// the buffer's 128 bytes, and must not run past it.
static const char *panel_format(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The result points into the one shared buffer and holds until the next call, so draw or copy each
// text before formatting another.
static const char *panel_format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(tbuf, sizeof tbuf, format, args);
    va_end(args);
    if (panel_two_byte())
        AddSpacesIntoText(tbuf, sizeof tbuf, SPACE_ALL);
    return tbuf;
}

static void panel_text(const char *text, float x, float y, float scale, int align, int colour)
{
    Text3D(text, x, y, 1.0f, scale, scale, scale, align, colour);
}

static void panel_object(int row, float x, float y, float z, float s, int rx, int ry, int rz, int order)
{
    const objtab_s &o = ObjTab[row];
    DrawPanel3DObject(row, x, y, z, s, s, s, (int16_t)rx, (int16_t)ry, (int16_t)rz, o.obj.scene, o.obj.special, order);
}

// W1, W2: the heads' slow sway; R: one turn in two seconds; G the same
// from the level's timer.
static int panel_w1, panel_w2, panel_r, panel_g;

static int panel_turn(uint32_t frame, uint32_t period)
{
    // The remainder comes first so that the product stays within 32 bits. Frame 75 of a 300-tick
    // period gives 16384, a quarter turn.
    return (int)((frame % period) * 65536u / period);
}

// The slash is drawn first at double size because the numbers are placed from it: each goes half
// way from the centre to a corner, the numerator up and left, the denominator down and right.
void BigOutOf(float x, float y, float size, int numerator, int denominator)
{
    Text3D(panel_two_byte() ? "/ " : "/", x, y, 1.0f, 2.0f * size, 2.0f * size, 2.0f * size, 0, 0);
    // Copied at once, because drawing the two numbers sets these bounds anew.
    float left = font3d_xleft, top = font3d_ytop, right = font3d_xright, bottom = font3d_ybottom;
    Text3D(panel_format("%i", numerator), x + (left - x) * 0.5f, y + (top - y) * 0.5f, 1.0f, size, size, size,
           FONT3D_RIGHT, 0);
    Text3D(panel_format("%i", denominator), x + (right - x) * 0.5f, y + (bottom - y) * 0.5f, 1.0f, size, size, size,
           FONT3D_LEFT, 0);
}

// The visible letters of a flashing message at time t of its cycle: -1 all,
// else how many of the first letters.
static int message_letters(int t, int f, int e)
{
    // Four stretches: letters added one at a time, then the whole text flashing in three beats of
    // 30, 45 and 60 ticks at 60 Hz.
    const bool hz60 = om_hz == 60;
    const int blink = hz60 ? 13 : 11, settle = hz60 ? 30 : 25, o = f + (hz60 ? 75 : 62);
    if (t < f)
        return t % e < blink ? t / e + 1 : 0;
    if (t < f + settle)
        return t - f < (hz60 ? 21 : 18) ? -1 : 0;
    if (t < o)
        return t - (f + settle) < (hz60 ? 37 : 31) ? -1 : 0;
    return (t - o) % (hz60 ? 60 : 50) < (hz60 ? 52 : 43) ? -1 : 0;
}

void DrawGameMessage__retail(const char *text, int timer, float y)
{
    if (!text)
        return;
    const bool two = panel_two_byte();
    const int length = two ? JStrLen(text) : (int)strlen(text);
    if (length <= 0)
        return;
    const int e = om_hz == 60 ? 20 : 16, f = e * (length - 1);
    const int cycle = f + (om_hz == 60 ? 135 : 112), offset = f + (om_hz == 60 ? 75 : 62);
    // The offset starts timer 0 in the last beat with the full text visible, so a new message can
    // be read before its letters are replayed. A negative timer leaves a negative remainder, which
    // the next lines bring into range.
    int t = (timer + offset) % cycle;
    if (t < 0)
        t += cycle;
    int shown = message_letters(t, f, e);
    if (shown < 0 || shown > length)
        shown = length;
    // The loading text in column 3 is recognised by its content and set at 0.8 of the letter width
    // and spacing.
    const char *italian = tLOADING[3];
    const float h = italian && strcmp(text, italian) == 0 ? 0.8f : 1.0f, j = two ? FONT3D_JSCALEX : 1.0f;
    const unsigned char *p = (const unsigned char *)text;
    for (int i = 0; i < shown; i++) {
        char letter[5] = {};
        if (two) {
            // A letter is two bytes, but some pairs are followed by a BD or BC pair that combines
            // with them. Those four bytes are drawn as one letter, so a mark is not split from its
            // base.
            int n = 2;
            if (p[2] == 'B' && ((p[3] == 'D' && CombinationCharacterBD(p[0], p[1])) ||
                                (p[3] == 'C' && CombinationCharacterBC(p[0], p[1]))))
                n = 4;
            memcpy(letter, p, (size_t)n);
            p += n;
        } else {
            letter[0] = (char)p[i];
        }
        // Centred on the full length, not on the letters shown, so they stay put while the text
        // grows: four letters sit at -0.15, -0.05, 0.05 and 0.15.
        float x = -(float)(length - 1) * 0.05f * h + 0.1f * h * (float)i;
        Text3D(letter, x, y, 1.0f, h * j, 1.0f, 1.0f, 0, 4);
    }
}

void DrawWorldToPanelGrobo(void)
{
    const objtab_s &o = ObjTab[OBJTAB_FRUIT];
    for (const wscr_s &w : WScr) {
        if (!(w.timer > 0.0f))
            continue;
        // The start is where the fruit was seen on screen, already widened
        // by the screen's width factor where it was projected: the counter
        // it flies to sits at the widened panel's edge.
        float c = (0.25f - w.timer) * 4.0f;
        float x = w.screen.x + (w.target[0] - w.screen.x) * c, y = w.screen.y + (w.target[1] - w.screen.y) * c;
        // c is 0 at the fruit's place, with 0.25 seconds left, and 1 at the counter; the size
        // moves with it to the 0.2 or 0.125 at which that counter draws its fruit.
        float scale = w.size + ((w.bonus ? 0.125f : 0.2f) - w.size) * c;
        if (!o.obj.special || scale == 0.0f)
            continue;
        // 0xE800 is -6144 as a 16-bit angle, a lean of about 34 degrees; a bonus fruit stays
        // upright.
        panel_object(OBJTAB_FRUIT, x, y, 1.0f, scale, w.bonus ? 0 : 0xE800, PANELGROBOYROT, 0, 1);
    }
}

// The hide fraction of a counter: 0 fully shown, 1 hidden.
static float panel_hidden(const panelcount_s &c)
{
    // At 60 Hz a slide of 15 gives 15 * 0.0333, about half hidden.
    return (float)(panel_n() - c.slide) * (om_hz == 60 ? 0.0333f : 0.04f);
}

// A hub byte of 0xFF is taken as a level without crystals, gems or a crate count; the cast lets a
// stored -1 compare equal too.
static bool panel_has_crystals(void) { return LDATA && (uint8_t)LDATA->hub != 0xFF; }
static bool panel_level_panel(void) { return LDATA && (LDATA->flags & LDATA_PANEL); }

// The bonus gem's look from its colour byte: one gem bit names a coloured
// gem, anything else the plain bonus gem.
int panel_bonus_gem(int colour)
{
    switch (colour) {
    case 0x08: return 121;
    case 0x10: return 123;
    case 0x20: return 122;
    case 0x40: return 124;
    case 0x80: return 125;
    default: return 120;
    }
}

static void panel_counters(void)
{
    const int head = panel_head_row();
    if (plr_grobos.slide != 0) {
        // A hidden counter sits 0.4 higher, so it drops in from above; at half slide it is 0.2
        // above its place.
        float y = PANELSY + panel_hidden(plr_grobos) * 0.4f;
        panel_object(OBJTAB_FRUIT, GROBOOBJSX, y, 1.0f, 0.2f, 0xE800, PANELGROBOYROT, 0, 1);
        panel_text(panel_format("%i", plr_grobos.shown), GROBOTXTSX, y, 1.2f, FONT3D_LEFT, 1);
    }
    if (plr_crates.slide != 0 && panel_has_crystals() && !(LDATA->flags & LDATA_NO_CRATES)) {
        float y = PANELSY + panel_hidden(plr_crates) * 0.4f;
        if (crate_scene && crate_list[0].special.special)
            DrawPanel3DObject(-1, CRATEOBJSX, y, 1.0f, 0.15f, 0.15f, 0.15f, (int16_t)0xE800, PANELCRATEYROT, 0,
                              crate_list[0].special.scene, crate_list[0].special.special, 1);
        panel_text(panel_format("%i", plr_crates.shown), CRATETXTSX, y, 1.2f, FONT3D_LEFT, 2);
        // Hangs the smaller total on the number just drawn, using the bounds that text left
        // behind, so no other text may be drawn between the two.
        panel_text(panel_format("/%i", DESTRUCTIBLECRATECOUNT), font3d_xright, font3d_ybottom, 0.6f,
                   FONT3D_LEFT | FONT3D_BOTTOM, 2);
    }
    if (plr_lives.slide != 0) {
        float y = PANELSY + panel_hidden(plr_lives) * 0.4f;
        panel_object(head, LIVESOBJSX, y, 1.0f, LIFESCALE, panel_head_xrot - 4096, panel_head_yrot + 8192, 0, 0);
        panel_text(panel_format("%i", plr_lives.shown), LIVESTXTSX, y, 1.2f, FONT3D_LEFT, 0);
    }
}

static void panel_items(void)
{
    if (!panel_has_crystals())
        return;
    // A counter and its place in the row. Each item keeps its own slide, so one can leave while
    // another stays.
    struct item_s {
        const panelcount_s *c;
        float x;
    };
    const item_s items[] = {{&plr_crystal, 0.0f}, {&plr_crategem, -0.2f}, {&plr_bonusgem, 0.2f}};
    for (const item_s &it : items) {
        if (it.c->value == 0 || it.c->slide == 0)
            continue;
        int type = it.c == &plr_crystal ? 117 : it.c == &plr_crategem ? 119 : panel_bonus_gem(it.c->colour);
        // These sit at the bottom and leave downward, by up to 0.6.
        float y = -0.7f - panel_hidden(*it.c) * 0.6f;
        DrawPanel3DCharacter(type, it.x, y, 1.0f, 0.15f, 0.15f, 0.15f, 0, (int16_t)panel_g, 0, -1, 0.0f, 1);
    }
}

static void panel_new_fruit(void)
{
    const objtab_s &o = ObjTab[OBJTAB_FRUIT];
    if (!o.obj.special)
        return;
    for (const newgrobo_s &n : NewGrobo) {
        // A fruit waits until its screen place has been worked out and it has a size.
        if (!n.active || !n.projected || n.size == 0.0f)
            continue;
        // Fruit bound for the bonus counter stand upright, as that counter's
        // fruit does; the others lean like the main counter's.
        panel_object(OBJTAB_FRUIT, n.screen.x, n.screen.y, 1.0f, n.size, n.bonus ? 0 : 0xE800, PANELGROBOYROT, 0, 1);
    }
}

// "%.3i%%" with the first and second leading zeros as blanks: 7 shows
// "  7%", 100 all three digits.
const char *panel_percent(int value)
{
    panel_format("%.3i%%", value);
    // The last digit is left alone, so 0 still shows as "  0%".
    if (tbuf[0] == '0') {
        tbuf[0] = ' ';
        if (tbuf[1] == '0')
            tbuf[1] = ' ';
    }
    return tbuf;
}

static void panel_head(int row, float x, float y, int rx, int ry)
{
    panel_object(row, x, y, 1.0f, 0.3f, rx, ry, 0, 0);
}

static void panel_place(int place)
{
    // Places start at 1 and rows at 0, and both ends are clamped to the table. A place below 1
    // reads the first name, but without the winner's colour 4.
    int p = place < 1 ? 0 : place > PLACES ? PLACES - 1 : place - 1;
    const char *name = PlaceName[p * LANGUAGES + panel_language()];
    panel_text(name ? name : "", -0.7f, -0.85f, 0.8f, FONT3D_LEFT, place == 1 ? 4 : 0);
}

static void panel_go(void)
{
    panel_text(panel_word(tGO), 0.0f, 0.0f, Game.language == 4 ? 2.25f : 2.5f, 0, 4);
}

// The countdown of the races on levels 28 and 29: 3, 2, 1, then GO.
static void panel_race_countdown(void)
{
    // At 60 Hz, tick 70 shows 3 - 70 / 60 = 2; ticks 180 to 239 show GO, and after that nothing is
    // drawn.
    uint32_t s = (uint32_t)panel_second(), t = GameTimer.frame;
    if (t < 3 * s)
        panel_text(panel_format("%i", 3 - (int)(t / s)), 0.0f, 0.0f, 1.5f, 0, 0);
    else if (t < 4 * s)
        panel_go();
}

// The level panels of the races and bosses; false when the player is in
// the finish range and only the pickups are left for this frame.
static bool panel_level(void)
{
    // Once finished, a level's own panel is left out but true is returned, so the caller still
    // goes on to the gate count and the pickups.
    const int finish = PlrState.finished;
    switch (Level) {
    case 3:
        if (finish)
            return true;
        if (DrevanlyCountDownValue > 0)
            panel_text(panel_format("%i", DrevanlyCountDownValue), 0.0f, 0.0f, 1.5f, 0, 0);
        else if (DrevanlyCountDownValue == -1)
            panel_go();
        if (in_finish_range)
            return false;
        panel_head(panel_head_row(), -0.8f, -0.8f, panel_head_xrot, panel_head_yrot - 8192);
        panel_place(DrevanlyPosition);
        return true;
    case 21:
        if (finish)
            return true;
        panel_head(OBJTAB_HEAD, -0.8f, -0.8f, panel_w1, panel_w2 - 8192);
        panel_text(panel_percent(GetRumblePlayerHealthPercentage()), -0.7f, -0.85f, 0.8f, FONT3D_LEFT, 0);
        RumbleHeadUpDisplay();
        BossBar(RUMBOSSBARX, RUMBOSSBARY, RUMBOSSBARZ, RUMBOSSBARSCALEX, RUMBOSSBARSCALEY, GetCurrentLevelObjectives(),
                GetMaxLevelObjectives());
        DrawPanel3DTempCharacter((int16_t)(panel_w1 + PANELVOSTIGXROT), (int16_t)(panel_w2 + 8192), 0, 0,
                                 PANELVOSTIGX, PANELVOSTIGY, PANELVOSTIGZ, PANELVOSTIGSCALE);
        return true;
    case 22:
        if (finish)
            return true;
        BossBar(FIREBOSSBARX, FIREBOSSBARY, FIREBOSSBARZ, FIREBOSSBARSCALEX, FIREBOSSBARSCALEY,
                GetCurrentLevelObjectives(), GetMaxLevelObjectives());
        DrawPanel3DTempCharacter((int16_t)(panel_w1 + PANELVOSTIGXROT), (int16_t)(8192 - panel_w2), 0, 0,
                                 PANELVOSTIGX, PANELVOSTIGY, PANELVOSTIGZ, PANELVOSTIGSCALE);
        return true;
    case 28: {
        if (finish)
            return true;
        panel_race_countdown();
        if (in_finish_range)
            return false;
        panel_head(OBJTAB_HEAD, -0.8f, -0.8f, panel_head_xrot, panel_head_yrot - 8192);
        panel_place(PlrTub.place);
        // laps counts the finished laps, so the running one is one more, and it stops at the
        // maximum: with 3 laps, 0 shows 1/3 and both 2 and 3 show 3/3.
        int lap = PlrTub.laps + 1 < MAXLAPS ? PlrTub.laps + 1 : MAXLAPS;
        panel_text(panel_format("%i/%i", lap, MAXLAPS), 0.7f, -0.85f, 0.8f, FONT3D_RIGHT, lap < 1 ? 0 : 4);
        return true;
    }
    case 29: {
        if (finish)
            return true;
        panel_race_countdown();
        if (in_finish_range)
            return false;
        // The place stays hidden until the first ring. The head and name then rise together as
        // carpet_panelpos grows, d falling from 0.4 at 0 to 0 at panel_n().
        if (i_ring > 0) {
            float d = (float)(panel_n() - carpet_panelpos) / (float)panel_n() * 0.4f;
            panel_head(OBJTAB_HEAD, -0.8f, -0.8f - d, panel_head_xrot, panel_head_yrot - 8192);
            int place = carpet_place == 0 ? 1 : 2;
            const char *name = PlaceName[(place - 1) * LANGUAGES + panel_language()];
            panel_text(name ? name : "", -0.7f, -0.85f - d, 0.8f, FONT3D_LEFT, place == 1 ? 4 : 0);
        }
        panel_text(panel_format("%i/%i", i_ring, RINGCOUNT), 0.7f, -0.85f, 0.8f, FONT3D_RIGHT, i_ring < 1 ? 0 : 4);
        panel_object(OBJTAB_RING, PANELRINGX, PANELRINGY, 1.0f, PANELRINGSIZE, 0, 0, 0, 0);
        if (ObjTab[OBJTAB_ARROW].obj.special)
            DrawPanel3DArrow();
        return true;
    }
    default:
        return true;
    }
}

static void panel_vehicle(void)
{
    panel_head(panel_head_row(), -0.8f, -0.8f, panel_w1, panel_w2 - 8192);
    panel_text(panel_percent(GetGliderHealthPercentage(player)), -0.7f, -0.85f, 0.8f, FONT3D_LEFT, 0);
    // current is what remains: level 24 feeds it to the bar as it is, while the text shows what is
    // done, so 2 left of 10 reads 8/10.
    int current = GetCurrentLevelObjectives(), most = GetMaxLevelObjectives();
    if (Level == 24)
        BossBar(ATMBOSSBARX, ATMBOSSBARY, ATMBOSSBARZ, ATMBOSSBARSCALEX, ATMBOSSBARSCALEY, current, most);
    else
        panel_text(panel_format("%i/%i", most - current, most), 0.7f, -0.85f, 0.8f, FONT3D_RIGHT, 0);
    // Level 24's character sways with the heads; the others turn steadily with the level's timer.
    if (Level == 24)
        DrawPanel3DTempCharacter((int16_t)(panel_w1 + PANELVOSTIGXROT), (int16_t)(panel_w2 + 8192), 0, 0,
                                 PANELVOSTIGX, PANELVOSTIGY, PANELVOSTIGZ, PANELVOSTIGSCALE);
    else if (Level == 18)
        DrawPanel3DTempCharacter(panel_head_xrot, (int16_t)(panel_g + panel_head_yrot), 0, 0, PANELSINKX, PANELSINKY,
                                 PANELSINKZ, PANELSINKSCALE);
    else
        DrawPanel3DTempCharacter(panel_head_xrot, (int16_t)(panel_g + panel_head_yrot), 0, 0, PANELBLIMPX,
                                 PANELBLIMPY, PANELBLIMPZ, PANELBLIMPSCALE);
}

// A bonus group's height: it drops out of view as its slide-out runs.
static float bonus_group_y(float own_wait)
{
    // A running bonus_panel_wait moves all groups together; otherwise each follows its own wait.
    // As that falls from 0.5 to 0, s rises from 0 to 0.5 and the height goes from -0.9 to -1.2,
    // with -1.05 half way.
    float s = bonus_panel_wait > 0.0f ? bonus_panel_wait : own_wait > 0.0f ? 0.5f - own_wait : 0.0f;
    return s > 0.0f ? BONUSPANELSY + (-1.2f - BONUSPANELSY) * s * 2.0f : BONUSPANELSY;
}

static void panel_bonus(void)
{
    const bool alive = !(player && player->obj.dead);
    const bool state2 = Bonus == 2;
    // Drawn while state 2 is played alive, and afterwards for as long as fruit remain, a delay is
    // pending or the slide-out runs. The two groups below follow the same pattern.
    if ((plr_bonus_grobos.value != 0 || bonus_grobo_delay || bonus_grobo_wait > 0.0f) || (state2 && alive)) {
        float y = bonus_group_y(bonus_grobo_wait);
        panel_text(panel_format("%i", plr_bonus_grobos.shown), BONUSGROBOTXTSX, y, 0.6f, FONT3D_LEFT, 1);
        panel_object(OBJTAB_FRUIT, BONUSGROBOOBJSX, y, 1.0f, 0.125f, 0, PANELGROBOYROT, 0, 1);
    }
    const int r = om_hz == 60 ? 6 : 5;
    // Uses the saved count, since the shown one falls during the payout. This limit lies one tick
    // past the one in which bonus_payout sets the wait, so the group does not vanish between
    // payout and slide-out.
    if (bonus_finish_frame < r * (save_bonus_crates_destroyed + 1) || bonus_crates_wait > 0.0f || (state2 && alive)) {
        float y = bonus_group_y(bonus_crates_wait);
        panel_text(panel_format("%i/%i", bonus_crates_destroyed, DESTRUCTIBLEBONUSCRATECOUNT), BONUSCRATETXTSX, y,
                   0.6f, FONT3D_LEFT, 2);
        if (crate_list[0].special.special)
            DrawPanel3DObject(-1, BONUSCRATEOBJSX, y, 1.0f, 0.09375f, 0.09375f, 0.09375f, 0, PANELCRATEYROT, 0,
                              crate_list[0].special.scene, crate_list[0].special.special, 0);
    }
    if (bonus_lives || bonus_life_delay || bonus_lives_wait > 0.0f || (state2 && alive)) {
        float y = bonus_group_y(bonus_lives_wait);
        panel_text(panel_format("%i", bonus_lives), BONUSLIVESTXTSX, y, 0.6f, FONT3D_LEFT, 0);
        panel_object(panel_head_row(), BONUSLIVESOBJSX, y, 1.0f, BONUSLIFESCALE, panel_head_xrot,
                     panel_head_yrot + 8192, 0, 0);
    }
    if (state2 && alive)
        DrawGameMessage(panel_word(tBONUS), bonus_frame, 0.5f);
}

// One statistics page of the pause screen.
static void pause_page(int page)
{
    const float X = PAUSEPANELX, Y = PAUSEINFOY;
    // Indexed by page, so its order must match the cases below; the times are page 4, the default
    // case.
    static const char *const *const titles[] = {tCRYSTALS, tPOWERS, tGEMS, tRELICS, tTIMES};
    panel_text(panel_word(titles[page]), X, Y + 0.35f, 0.6f, 0, 0);
    const int16_t spin = (int16_t)-panel_r;
    switch (page) {
    case 0:
        BigOutOf(X - 0.1f, Y - 0.125f, 0.6f, Game.crystals, 25);
        DrawPanel3DCharacter(117, X + 0.15f, Y - 0.175f, 1.0f, 0.2f, 0.2f, 0.2f, 0, spin, 0, -1, 1.0f, 1);
        break;
    case 1: {
        static const float at[6][2] = {{-0.16f, 0.05f}, {0.0f, 0.05f}, {0.16f, 0.05f},
                                       {-0.16f, -0.2f}, {0.0f, -0.2f}, {0.16f, -0.2f}};
        for (int k = 0; k < 6; k++) {
            // The shift binds before the &, so each power tests its own bit. ExtraMoves shows all
            // six.
            if (!(Game.powerbits & 1 << k) && !ExtraMoves)
                continue;
            char letter[2] = {(char)PData[k].raw0[2], 0};
            panel_text(letter, X + at[k][0], Y + at[k][1], 1.4f, 0, 0);
        }
        break;
    }
    case 2: {
        // The character type, its bit in Game.gembits, and its offset from the page's centre. The
        // bit is the type minus 121, but the rows follow the layout.
        struct gem_s {
            int type, bit;
            float x, y;
        };
        static const gem_s gems[] = {{122, 1, -0.08f, 0.2f}, {123, 2, 0.08f, 0.2f},  {121, 0, -0.15f, 0.06f},
                                     {125, 4, 0.0f, 0.06f},  {124, 3, 0.15f, 0.06f}};
        for (const gem_s &g : gems) {
            // A gem not yet won is drawn at a third of the size instead of being left out.
            float s = (Game.gembits & 1 << g.bit) ? 0.1f : 0.0333f;
            DrawPanel3DCharacter(g.type, X + g.x, Y + g.y, 1.0f, s, s, s, 0, spin, 0, -1, 1.0f, 1);
        }
        panel_text(panel_format("+%i %c =", Game.crate_gems + Game.bonus_gems, CLetter[119]), X, 0.0f, 0.6f, 0, 0);
        BigOutOf(X - 0.1f, Y - 0.3f, 0.6f, Game.gems, 46);
        DrawPanel3DCharacter(120, X + 0.15f, Y - 0.275f, 1.0f, 0.175f, 0.175f, 0.175f, 0, 0, 0, -1, 0.0f, 1);
        break;
    }
    case 3: {
        const int counts[3] = {sapphire_relics, gold_relics, platinum_relics};
        for (int i = 0; i < 3; i++) {
            float x = X - 0.15f + 0.15f * (float)i;
            // The relic rows run the other way from the counts: row 3 is sapphire, 2 gold and 1
            // platinum.
            panel_object(3 - i, x, Y + 0.12f, 1.0f, 0.08f, 0, 0, 0, 0);
            panel_text(panel_format("%i", counts[i]), x, Y - 0.03f, 0.6f, 0, 0);
        }
        BigOutOf(X - 0.1f, Y - 0.3f, 0.6f, Game.relics, 30);
        panel_object(3, X + 0.15f, Y - 0.325f, 1.0f, 0.125f, 0, spin, 0, 1);
        break;
    }
    default:
        DrawTimeTrialTimes(Level, X, Y - 0.1f);
        break;
    }
}

// The times are the last page, so a cycle of 4 leaves them out on a level without a hub.
int panel_pause_pages(void) { return panel_has_crystals() ? 5 : 4; }

static void panel_pause(int n)
{
    int page = Cursor.menu;
    // The same pages as in panel_shrink_page, so the pieces appear just where the game view
    // shrinks; change both together.
    if (!((page >= 3 && page <= 8) || page == 35))
        return;
    const int full = panel_n();
    // The distance still to slide: at 60 Hz with n 15, half of PAUSEVMUL, 0.625, and half of
    // PAUSEHMUL, 0.5. With pause_dir 0 the pieces stand in place.
    float v = pause_dir ? PAUSEVMUL / (float)full * (float)(full - n) : 0.0f;
    float h = pause_dir ? PAUSEHMUL / (float)full * (float)(full - n) : 0.0f;
    // At rest the pieces keep the depth scale they have while sliding in
    // from their full distance, so they look the same when they stop.
    float dv = pause_dir ? 0.1f * v : 0.1f * PAUSEVMUL, dh = pause_dir ? 0.1f * h : 0.1f * PAUSEHMUL;
    const objtab_s &a = ObjTab[OBJTAB_PAUSE_A], &b = ObjTab[OBJTAB_PAUSE_B];
    DrawPanel3DObject(OBJTAB_PAUSE_A, 0.0f, -v, PAUSEPANELZ, 0.1f, 0.1f, dv, 0, 0, 0, a.obj.scene, a.obj.special, 0);
    DrawPanel3DObject(OBJTAB_PAUSE_B, h, 0.0f, PAUSEPANELZ, 0.1f, 0.1f, dh, 0, 0, 0, b.obj.scene, b.obj.special, 0);
    // The texts wait until the pieces have arrived.
    if (n < full)
        return;
    const char *name = om_saves_services.names_of(&Game);
    Text3D(name, PAUSEPANELX, PAUSENAMEY, 1.0f, om_saves_services.names_scale(0.6f, name, 8), 0.6f, 0.6f, 0, 0);
    panel_text(panel_format("%i%%", Game.percent), PAUSEPANELX, PAUSEPERCENTY, 1.0f, 0, 0);
    // Each page stays for p ticks: with 5 pages at 60 Hz the cycle is 900 ticks, and tick 400
    // shows page 400 / 180 = 2.
    const int p = om_hz == 60 ? 180 : 150, pages = panel_pause_pages();
    int frame = pausestats_frame % (pages * p);
    // The remainder of a negative count is negative too, and would select a page below 0.
    if (frame < 0)
        frame += pages * p;
    pause_page(frame / p);
}

static bool panel_controller_message(void)
{
    // Held back in menus 0 and 32, in a demo, in GameMode 1 and while a movie plays.
    return Pad[0] && !(Pad[0]->flags & KAPAD_VALID) && !Demo && Cursor.menu != 0 && Cursor.menu != 32 &&
           GameMode != 1 && cutmovie == -1;
}

static void panel_end(void)
{
    // DrawPanel replaced the camera's matrix with the identity, so the world's is copied back and
    // set before the game's viewport returns. A new return after that replacement must still pass
    // through here.
    pKaCam->mtx = pCam->mtx;
    KaCameraSet(pKaCam);
    GameVP();
}

static void panel_hub_text(void)
{
    if (Level != LID_HUB || Paused || Hub == -1 || !(hubleveltext_pos > 0.0f) || hubleveltext_level == -1)
        return;
    // 0 when the text is fully in, 1 when it is out; every position below adds a share of z to
    // slide away.
    float z = (0.333f - hubleveltext_pos) / 0.333f;
    if (hubleveltext_open) {
        const char *name = LevelName[hubleveltext_level * LANGUAGES + panel_language()];
        panel_text(name ? name : "", 0.0f, 0.4f * z + 0.8f, 0.6f, 0, 0);
    }
    int i = hubleveltext_i;
    if (i < 0 || i > 4)
        return;
    if (hubleveltext_open) {
        // The entry's place picks the side the times slide in from: 0 and 1 the right, 2 the
        // bottom, 3 and 4 the left.
        if (i <= 1)
            DrawTimeTrialTimes(hubleveltext_level, 0.8f * z + 0.6f, -0.7f);
        else if (i == 2)
            DrawTimeTrialTimes(hubleveltext_level, 0.0f, -0.7f - 0.5f * z);
        else
            DrawTimeTrialTimes(hubleveltext_level, -0.6f - 0.8f * z, -0.7f);
    } else if (Hub == 5) {
        // Entry 0 needs 5 relics and each further one 5 more, up to 25 for entry 4.
        panel_text(panel_format(panel_word(tRELICSREQUIRED), 5 * i + 5), 0.0f, 0.3f * z + 0.85f, 0.6f, 0, 3);
    }
}

// ---- the time trial and the checkpoint banner ------------------------------------

float TT_SCALE = 0.6f, TT_TIMESDY = -0.2f, TT_MESSAGEY = 0.8f, TT_INPUTY = -0.6f;
float CHECKWAIT = 0.5f, POINTWAIT = 0.0f, CPLTIME = 0.15f;
float CHECKPOINT3DSCALE = 0.3f, CHECKPOINT3DSEPERATION = 0.55f, CHECKPOINT3DHEIGHT = 0.9f;

// The running clock shows no more than this (9:59.99).
enum { TT_SHOWN_MAX = 179997 };

// Writes the clock sign and the time, or the time in the caller's format. with_clock ignores both
// formats, so callers then pass empty ones.
static void tt_time_text(char *out, size_t size, const char *format_one, const char *format_two, int32_t time,
                         bool with_clock)
{
    char t[64];
    MakeTimeI(time, 0, t);
    if (with_clock)
        snprintf(out, size, panel_two_byte() ? "    %c   %s" : "  %c %s", CLetter[CLOCK_CREATURE], t);
    else
        snprintf(out, size, panel_two_byte() ? format_two : format_one, t);
}

void DrawTimeTrialTimes(int level, float x, float y)
{
    if (level < 0 || level >= OM_SAVE_LEVELS_PANEL)
        return;
    const level_s &rec = Game.level[level];
    int relic = -1;
    if ((rec.flags & LEVEL_FINISHED_BIT) || HubFromLevel(level) == 5) {
        // Finds the lowest relic not yet won, whose target time is shown. With all three won relic
        // stays -1 and the target line is left out.
        for (int k = 0; k < 3; k++)
            if (!(rec.flags & 1 << k)) {
                relic = k;
                break;
            }
    }
    if (Level == LID_HUB) {
        const objtab_s &f = ObjTab[OBJTAB_TEXT_FRAME];
        DrawPanel3DObject(OBJTAB_TEXT_FRAME, x, y - 0.03f, 1.01f, 0.15f, 0.13f, relic >= 0 ? 0.11f : 0.08f,
                          (int16_t)0xC000, 0, 0, f.obj.scene, f.obj.special, 0);
    }
    // Keeps the block centred on y. Without a target the times sit at 0.125, 0 and -0.125 from it;
    // with one the target is at 0.203 and the times move down to 0.047, -0.078 and -0.203.
    float line = y + 0.125f;
    if (relic >= 0) {
        // Sapphire is row 3, gold 2, platinum 1.
        char t[64];
        MakeTimeI(LData[level].relic_time[relic], 0, t);
        // The text is left in the shared buffer and drawn from there two lines on, so nothing may
        // format in between.
        panel_format("  %c %s", ObjTab[3 - relic].letter, t);
        float sx = panel_two_byte() ? 0.55f : 0.6f;
        Text3D(tbuf, x, line + 0.078125f, 1.0f, sx, 0.6f, 0.6f, 0, 3);
        line = line + 0.078125f - 0.15625f;
    }
    for (int k = 0; k < 3; k++) {
        char text[MAIN_TBUF];
        MakeLevelTimeString(&rec.time[k], text);
        float s = om_saves_services.names_scale(0.6f, text, 11);
        Text3D(text, x, line - 0.125f * (float)k, 1.0f, s, s, s, 0, 0);
    }
}

// The time trial's panel; false while the finish's first second ends the
// level panel for this frame.
static bool panel_time_trial(void)
{
    const int S = panel_second(), N = panel_n(), f = timetrial_frame;
    const bool hz60 = om_hz == 60;
    char text[MAIN_TBUF];
    if (PlrState.finished == 0) {
        // Starts when the clock has settled and flashes once a second for three seconds, shown for
        // 48 of 60 ticks at 60 Hz.
        if (f >= S && f < S + (hz60 ? 180 : 150) && f % S < (hz60 ? 48 : 40))
            Text3D(panel_word(tENTERINGTIMETRIAL), 0.0f, 0.0f, 1.0f, 0.6f, 0.6f, 0.6f, 0, 4);
        int32_t total = (int32_t)TimeTrialTimer.ticks;
        tt_time_text(text, sizeof text, "", "", total < TT_SHOWN_MAX ? total : TT_SHOWN_MAX, true);
        // The clock's entry at 60 Hz: it blinks at half size at TTScrPos for 45 ticks, then glides
        // to its corner and grows to full size in the 15 ticks left of the second.
        const int blink_end = hz60 ? 45 : 37, blink = hz60 ? 15 : 12;
        float x = tt_sx, y = tt_sy, size = 1.0f;
        if (f < blink_end) {
            x = TTScrPos.x;
            y = TTScrPos.y;
            size = f % blink < (hz60 ? 7 : 6) ? 0.5f : 0.0f;
        } else if (f < S) {
            float c = (float)(f - blink_end) / (float)blink;
            x = tt_sx + (TTScrPos.x - tt_sx) * (1.0f - c);
            y = tt_sy + (TTScrPos.y - tt_sy) * (1.0f - c);
            size = 0.5f * c + 0.5f;
        }
        if (size > 0.0f) {
            float s = size * TT_SCALE;
            Text3D(text, x, y, 1.0f, s, s, s, 0, TimeTrialWait > 0.0f ? 3 : 0);
        }
        return true;
    }
    // Lines the animation up with the end of the finish: a reaches S when finish_frame reaches
    // finish_frames. With 120 finish frames at 60 Hz, frame 75 gives 15. Below 0 the clock still
    // shows in its corner.
    const int a = finish_frame - finish_frames + S, ap = a > 0 ? a : 0;
    const int slot = newleveltime_slot;
    float L, U;
    if (slot >= 0 && slot <= 2) {
        L = 2.0f;
        U = (new_lev_flags & 7) ? 0.35f : 0.2f;
    } else {
        L = 3.0f;
        U = 0.1f;
    }
    // L is the number of gaps between lines, so this centres the table: with a record but no relic
    // the lines are at 0.4, 0.2 and 0, without a record a fourth follows at -0.2.
    U = U - L * TT_TIMESDY * 0.5f;
    // Without a record the final time keeps its own line under the table.
    const float line_y = (float)(slot >= 0 && slot <= 3 ? slot : 3) * TT_TIMESDY + U;
    float x, y, size;
    if (a < N) {
        x = tt_sx;
        y = tt_sy;
        // The stopped time blinks in its corner, hidden for the first half of each 12 ticks at 60
        // Hz.
        size = (a < 1 || ap % (hz60 ? 12 : 10) > (hz60 ? 5 : 4)) ? TT_SCALE : 0.0f;
    } else if (a < S) {
        // Runs from 0 to 1 over the second half-second while the time moves to its line in the
        // table and grows to 0.9.
        float c = (float)(ap - N) / (float)N;
        x = tt_sx * (1.0f - c);
        y = tt_sy + (line_y - tt_sy) * c;
        size = TT_SCALE + (0.9f - TT_SCALE) * c;
    } else {
        x = 0.0f;
        y = line_y;
        size = 0.9f;
    }
    const int32_t total = (int32_t)TimeTrialTimer.ticks;
    // A record's time is drawn here only until it reaches the table; from then on its own row
    // below draws it with the name.
    if ((slot >= 3 || a < S) && size > 0.0f) {
        if (a >= 0)
            tt_time_text(text, sizeof text, slot < 3 ? "___ %s" : "    %s", slot < 3 ? "_ _ _   %s" : "        %s",
                         total, false);
        else
            tt_time_text(text, sizeof text, "", "", total, true);
        Text3D(text, x, y, 1.0f, size, size, size, 0, 4);
    }
    if (a < S)
        return false;
    if (Level >= 0 && Level < OM_SAVE_LEVELS_PANEL) {
        for (int k = 0; k < 3; k++) {
            float ly = U + (float)k * TT_TIMESDY;
            // The new record's row is the one being edited, so it goes through MakeEditText and
            // keeps the larger size and colour 4.
            if (k == slot) {
                MakeLevelTimeString(&Game.level[Level].time[k], text);
                const char *edit = MakeEditText(text);
                float s = om_saves_services.names_scale(size, edit, 11);
                Text3D(edit, x, y, 1.0f, s, s, s, 0, 4);
                // Picks the best of the relics just won: bit 4 gives row 1, bit 2 row 2, bit 1 row
                // 3, so flags 3 show row 2.
                int won = (new_lev_flags & 4) ? 1 : (new_lev_flags & 2) ? 2 : (new_lev_flags & 1) ? 3 : 0;
                if (won)
                    panel_object(won, TT_RELICX, TT_RELICY, 1.0f, 0.125f, 0, 0, 0, 0);
            } else {
                MakeLevelTimeString(&Game.level[Level].time[k], text);
                float s = om_saves_services.names_scale(0.8f, text, 11);
                Text3D(text, 0.0f, ly, 1.0f, s, s, s, 0, 0);
            }
        }
    }
    if (tt_flash) {
        const char *message = nullptr;
        // Menu 14 shows just the message for no new time, for its first five seconds; otherwise
        // the message follows the slot.
        if (Cursor.menu == 14) {
            if (slot >= 3 && Cursor.frames < (hz60 ? 300 : 250))
                message = panel_word(tNONEWTIME);
        } else {
            static const char *const *const records[] = {tBESTTIME, t2NDBESTTIME, t3RDBESTTIME, tNONEWTIME};
            message = panel_word(records[slot >= 0 && slot < 3 ? slot : 3]);
        }
        if (message)
            Text3D(message, 0.0f, TT_MESSAGEY, 1.0f, 0.8f, 0.8f, 0.8f, 0, 3);
    }
    return true;
}

// One word of the checkpoint banner: its letters rise out of the
// checkpoint one after another, bob, and slide sideways away.
static void checkpoint_word(const char *word, int count, float t, float delay, int *g, float r, float q)
{
    if (!word)
        return;
    const int step = om_hz == 60 ? 4995 : 5994;
    const int yaw = GameCam.yrot;
    // The bob angle steps in the loop head, so a letter skipped for any reason still uses up its
    // share and the rest keep their phase. The caller's g carries on into the next word.
    for (int i = 0; i < count && word[i]; i++, *g += step) {
        uint8_t row = Font3DRemap[(uint8_t)word[i]];
        if (row == FONT3D_NO_GLYPH || !Font3DTab[row].obj.special)
            continue;
        // Each letter runs on its own clock, starting CPLTIME after the one before: letter 2
        // begins 0.3 seconds into the word.
        float l = t - (float)i * CPLTIME;
        if (!(l >= 0.0f && l < delay))
            continue;
        // Centred on the word: in five letters the first gets -2 * 0.55 = -1.1 and the third 0.
        float d = ((float)i - (float)(count - 1) / 2.0f) * CHECKPOINT3DSEPERATION;
        float s = CHECKPOINT3DSCALE;
        // In its last 0.15 seconds the letter is pushed up to 5 units along the row.
        if (l >= delay - CPLTIME)
            d -= (l - (delay - CPLTIME)) / CPLTIME * 5.0f;
        kavec_s rest = {cpPOS.x + r * d, cpPOS.y + 0.25f + CHECKPOINT3DHEIGHT + KaSin(*g) * 0.125f, cpPOS.z + q * d};
        kavec_s at = rest;
        // In its first 0.15 seconds the letter moves from the checkpoint to its resting place and
        // grows from nothing to full size.
        if (l < CPLTIME) {
            float c = l / CPLTIME;
            at = {cpPOS.x + (rest.x - cpPOS.x) * c, cpPOS.y + (rest.y - cpPOS.y) * c, cpPOS.z + (rest.z - cpPOS.z) * c};
            s = CHECKPOINT3DSCALE * c;
        }
        float sx = panel_two_byte() ? s * FONT3D_JSCALEX : s;
        Draw3DObject(-1, &at, 0, yaw, 0, sx, s, s, font3d_scene, Font3DTab[row].obj.special, 0);
    }
}

void Draw3DCheckpointLetters(void)
{
    if (!font3d_scene)
        return;
    const int a = GameCam.yrot;
    // The camera's sideways direction on the ground, so the row lies across the view from wherever
    // the camera looks.
    const float r = KaCos(a) * CHECKPOINT3DSEPERATION, q = -KaSin(a) * CHECKPOINT3DSEPERATION;
    const uint32_t period = om_hz == 60 ? 180u : 150u;
    int g = (int)((GameTimer.frame % period) * 65536u / period);
    if (check_time < check_duration && check_time >= CHECKWAIT)
        checkpoint_word(tCHECK[panel_language()], nCheckLetters, check_time - CHECKWAIT, check_delay, &g, r, q);
    if (point_time < point_duration && point_time >= POINTWAIT)
        checkpoint_word(tPOINT[panel_language()], nPointLetters, point_time - POINTWAIT, point_delay, &g, r, q);
}

// Steps a to i of the level panel while playing.
static void panel_level_frame(void)
{
    if (Bonus == 2 || Bonus == 3 || Bonus == 4)
        panel_bonus();
    if (Demo)
        DrawGameMessage(panel_word(tDEMO), (int)GameTimer.frame, 0.5f);
    panel_counters();
    panel_items();
    DrawWorldToPanelGrobo();
    panel_new_fruit();
    // False skips everything below for this frame, the pickups included.
    if (TimeTrial && !panel_time_trial())
        return;
    if (LDATA && (LDATA->flags & LDATA_VEHICLE_PANEL) && VEHICLECONTROL == 1 && PlrState.finished == 0) {
        panel_vehicle();
    } else if (!panel_level()) {
        // The player is in the finish range, so the pickups are drawn and the gate count is left
        // out.
        DrawPanelDebris();
        return;
    }
    if (!TimeTrial && !in_finish_range && plr_gates && GATECOUNT)
        panel_text(panel_format("%i/%i", plr_gates, GATECOUNT), -0.9f, -0.85f, 0.8f, FONT3D_LEFT, 4);
    DrawPanelDebris();
}

void DrawPanel(void)
{
    // The tilt swings 15 degrees either side of 10 and the turn 15 degrees either side of 0. Their
    // periods of 300 and 240 ticks differ, so the sway does not look like one repeated circle.
    panel_w1 = (int)(KaSin(panel_turn(GlobalTimer.frame, om_hz == 60 ? 300u : 250u)) * 2731.0f + 1820.0f);
    panel_w2 = (int)(KaCos(panel_turn(GlobalTimer.frame, om_hz == 60 ? 240u : 200u)) * 2731.0f);
    // The screen width cancels out and leaves 640 / DIVPANEL3D, so panel units mean the same at
    // any resolution; the line below does the same with 448.
    PANEL3DMULX = (float)SWIDTH / ((float)SWIDTH / 640.0f * DIVPANEL3D);
    PANEL3DMULY = (float)SHEIGHT / ((float)SHEIGHT / 448.0f * DIVPANEL3D);
    if (editor_active)
        return;
    const int n = screendump ? save_paused : Paused;
    // Returns before the viewport and camera are touched, so there is nothing to restore.
    if (n == 0 && panel_level_panel() && PANELOFF)
        return;
    const uint32_t p3 = om_hz == 60 ? 120u : 100u;
    panel_r = panel_turn(GlobalTimer.frame, p3);
    panel_g = panel_turn(GameTimer.frame, p3);
    // These letters stand in the world, so they must be drawn before the camera is set to the
    // identity.
    if (!pause_rndr_on && cutmovie == -1)
        Draw3DCheckpointLetters();
    MaxVP();
    // Projects the player with the world camera, which is about to be replaced; the result waits
    // in vTEMP until the coordinates are drawn.
    if (ShowPlayerCoordinate && PLAYERCOUNT)
        KaCameraTransformScreenClip(&vTEMP, &player->obj.pos, 1, nullptr);
    KaMtxSetIdentity(&pKaCam->mtx);
    KaCameraSet(pKaCam);
    if (panel_controller_message()) {
        const int l = panel_language();
        // Two lines per language, stored side by side: language 2 reads entries 4 and 5.
        const char *first = tINSERTCONTROLLERINPORT1[2 * l], *second = tINSERTCONTROLLERINPORT1[2 * l + 1];
        Text3D(first ? first : "", 0.0f, 0.0f, 0.5f, 0.3f, 0.3f, 0.3f, FONT3D_BOTTOM, 1);
        Text3D(second ? second : "", 0.0f, 0.0f, 0.5f, 0.3f, 0.3f, 0.3f, FONT3D_TOP, 1);
        const objtab_s &f = ObjTab[OBJTAB_TEXT_FRAME];
        for (int i = 0; i < 2; i++)
            DrawPanel3DObject(OBJTAB_TEXT_FRAME, 0.0f, 0.0f, 0.75f, 1.0f, 0.125f, 0.09f, (int16_t)0xC000, 0, 0,
                              f.obj.scene, f.obj.special, 0);
    }
    DrawMenu(&Cursor, n);
    if (Cursor.menu != 17 && cutmovie == -1) {
        panel_hub_text();
        if (panel_level_panel()) {
            // Without a player there are no counters to show, just the pause page or the pickups.
            if (!PLAYERCOUNT) {
                if (n)
                    panel_pause(n);
                else
                    DrawPanelDebris();
            } else {
                if (ShowPlayerCoordinate)
                    Text3D(panel_format("X:%.2f Y:%.2f Z:%.2f", (double)player->obj.pos.x, (double)player->obj.pos.y,
                                        (double)player->obj.pos.z),
                           vTEMP.x, vTEMP.y, 1.0f, 0.4f, 0.5f, 0.5f, 0, 3);
                // Flashes twice a second, on for the first half of each half-second at 60 Hz.
                if (InvincibilityCHEAT && GlobalTimer.frame % (uint32_t)panel_n() < (om_hz == 60 ? 15u : 12u))
                    panel_text(panel_two_byte() ? "I N V I N C I B L E " : "INVINCIBLE", 0.0f, 1.0f, 0.4f, FONT3D_TOP,
                               4);
                if (n)
                    panel_pause(n);
                else
                    panel_level_frame();
            }
        }
    }
    panel_end();
}
