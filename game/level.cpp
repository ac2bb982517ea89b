// The level runtime's frame: the game record's resets (a new game, the
// start-up reset, the resets of each life and the checkpoint), the level's
// set-up, the per-life set-up, the per-tick level update, the per-level
// extra drawing and the parallax sky, and the quick random numbers.
#include "game/level.h"

#include "game/bug.h"
#include "game/camera.h"
#include "game/crate.h"
#include "game/credits.h"
#include "game/cut.h"
#include "game/game_obj.h"
#include "game/hub.h"
#include "game/lights.h"
#include "gamelib/kabridge.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagscn.h"
#include "ka3d/kalight.h"
#include "ka3d/karndr.h"
#include "kamath/kamtx.h"
#include "game/font3d.h"
#include "game/mask.h"
#include "game/main.h"
#include "game/panel.h"
#include "game/probe.h"
#include "game/sfx.h"
#include "game/spline.h"
#include "game/text.h"
#include "game/vehicle.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_hz.h"
#include "port/host/sdl3/om_sdl3.h"

#include <string.h>
#include "game/timer.h"

// ---------------------------------------------------------------- level set-up and update

int32_t force_menu = -1;
// Index into lev_ambpos for level 25's ambient sound. UpdateLevel plays nothing when it is outside
// 0..4.
int32_t jvostig;
// UpdateLevel refills all five entries with the player's position on each call, before the boss
// updates run, so a position meant to differ must be written again every tick.
kavec_s lev_ambpos[5];

// A linear congruential generator kept to 16 bits, so results run from 0 to 65535; a seed of 0
// gives 1, then 9422. The increment is odd and 9420 is divisible by 4, so all 65536 values appear
// before the sequence repeats; changing either constant can shorten it.
int qrand(void)
{
    // The product is taken unsigned because signed overflow would be undefined.
    qseed = (int32_t)(((uint32_t)qseed * 9421u + 1u) & 0xFFFFu);
    return qseed;
}

// Gives the signed shortest turn from a to b, using only their low 16 bits. From 65000 to 100 the
// raw difference is -64900, which wraps to +636. An exact half turn is left as it is, so it comes
// out as 32768 or -32768 depending on which angle is larger.
int RotDiff(int a, int b)
{
    int d = (b & 0xFFFF) - (a & 0xFFFF);
    if (d > 32768)
        return d - 65536;
    if (d < -32768)
        return d + 65536;
    return d;
}

// Turns a towards b by at most step, the short way round, and lands exactly on b once it is within
// reach. From 65000 to 100 the difference is 636: a step of 1000 returns 100, a step of 200
// returns 65200. The stepped result is not masked, so it can leave 0..65535; step must not be
// negative.
int TurnRot(int a, int b, int step)
{
    if ((a & 0xFFFF) == (b & 0xFFFF))
        return b;
    int d = RotDiff(a, b);
    if (d > 0)
        return d <= step ? b : a + step;
    return d >= -step ? b : a - step;
}

// Closes 1/2^shift of the remaining turn per call, which eases the angle in. The shift rounds
// downwards, so the two directions end differently: with shift 3 a difference of -7 still moves by
// -1, but +7 moves by 0 and the angle rests just short of the target.
int SeekRot__retail(int angle, int target, int shift)
{
    return angle + (RotDiff(angle, target) >> shift);
}

void InitGameMode(void)
{
    ResetTimer(&GameTimer);
    ResetTimer(&PauseTimer);
    ResetTimer(&MenuTimer);
    finish_frame = 0;
    pausestats_frame = 0;
    TimeTrial = 0;
    ResetTimer(&TimeTrialTimer);
    TimeTrialWait = 0.0f;
    timetrial_frame = 0;
    // The clock is allowed only with a player present and no items collected yet.
    clock_ok = PLAYERCOUNT != 0 && plr_items == 0;
    // A forced menu is used once: it is cleared after opening, so the next call takes the normal
    // start branches.
    if (force_menu != -1) {
        NewMenu(&Cursor, force_menu, -1, -1);
        force_menu = -1;
    } else if (!(LDATA->flags & LDATA_CREATURES)) {
        start_time = 0.0f;
    } else {
        start_time = 3.0f;
        SettleCursor();
    }
    new_level = -1;
    new_mode = -1;
    ResetPlayer(1);
    ResetTubs();
    // The value and its displayed copy are set together so they start out equal.
    plr_lives.value = plr_lives.shown = Game.lives;
    if (Level == 23)
        ResetQUELPOST();
    else if (Level == 25)
        ResetKOBBELIN();
    if ((Level == LID_HUB && GameMode == 1) || Level == LID_SPACE)
        InitGameCut();
}

// The looping ambient sound of each level, at the lev_ambpos entry it
// follows; -1 none.
static int ambient_sound(int *entry)
{
    *entry = 0;
    // Two of these cases also run a boss's update, so this must be called exactly once per tick.
    switch (Level) {
    case 2: return VEHICLECONTROL == 0 ? 200 : -1;
    case 4: case 12: case 20: case 33: return 199;
    case 8: return 203;
    case 14: return 212;
    case 19: return 208;
    case 23: UpdateQUELPOST(); return 205;
    case 25: {
        // The update runs before jvostig is read, so a change it makes to the index counts in the
        // same tick.
        int id = UpdateKOBBELIN();
        *entry = jvostig;
        return id;
    }
    case 38: return 205;
    default: return -1;
    }
}

void UpdateLevel(void)
{
    // Stays at the origin when there is no player.
    kavec_s at{};
    if (player)
        at = player->obj.pos;
    for (kavec_s &p : lev_ambpos)
        p = at;
    int entry;
    // Called before the early return below, so the boss updates still run on ticks that end up
    // playing no sound.
    int id = ambient_sound(&entry);
    if (id == -1 || entry < 0 || entry >= 5)
        return;
    gamesfx_effect_volume = 24574;
    GameSfxLoop(id, &lev_ambpos[entry]);
}

void DrawLevel(void)
{
    if (Level == 23)
        DrawQUELPOST();
    else if (Level == 25)
        DrawKOBBELIN();
    else if (Level == LID_HUB)
        HubDrawItems();
}

// ---------------------------------------------------------------- the game record's resets and the state of a visit and a life

int32_t Bonus;
int32_t Death;
int32_t death_begun;
kagspline_s *death_pCAM;
kagspline_s *death_pPLAT;
int32_t GemPath;
int32_t gempath_begun;
int32_t gempath_open;
// -1 means no checkpoint is held. The rail, the index along it and the fraction together form the
// position that FurtherALONG compares.
int32_t cp_iRAIL = -1;
int32_t cp_iALONG = -1;
float cp_fALONG;
kavec_s cpPOS;
int32_t cp_goto;
kavec_s cpGOTO;
int32_t save_bonus_crates_destroyed;

namespace {

// A rail's type byte: 255 when the level has no such rail.
int rail_kind(int rail) { return rail >= 0 && rail < MAIN_RAILS ? Rail[rail].type : 255; }

// The coloured-gem bit that opens a level's gem path; 0 none.
unsigned gem_path_bit(int level)
{
    switch (level) {
    case 4: return 8;
    case 12: return 1;
    case 14: return 4;
    case 20: return 16;
    case 33: return 2;
    default: return 0;
    }
}

kainstance_s *objtab_instance(int row)
{
    kaspecial_s *s = ObjTab[row].obj.special;
    return s ? s->instance : nullptr;
}

// Changes only the enabled bit and leaves the instance's other flags alone. A null instance is
// ignored, so callers can pass the result of a lookup directly.
void show_instance(kainstance_s *inst, bool shown)
{
    if (inst)
        inst->flags.bits = (inst->flags.bits & ~(uint32_t)KAINST_ENABLED) | (shown ? (uint32_t)KAINST_ENABLED : 0u);
}

// Counts letters, not bytes, for language 99, whose text goes through JStrLen. That language and
// any other from 6 up use entry 0 of the table; a null entry counts as no letters.
size_t word_letters(const char *const *text)
{
    const char *t = text[Game.language < 6 ? Game.language : 0];
    if (!t)
        return 0;
    return Game.language == 99 ? (size_t)JStrLen(t) : strlen(t);
}

} // namespace

void ResetGame(void)
{
    memset(&Cursor, 0, sizeof Cursor);
    // A far clip outside 10..1000 is replaced by 1000 rather than moved to the nearer bound, so 5
    // becomes 1000, not 10.
    for (ldata_s &r : LData)
        if (r.far_clip < 10 || r.far_clip > 1000)
            r.far_clip = 1000;
    // Stores each progress level's hub number in its own record, as a signed byte.
    for (int l = 0; l < LID_PROGRESS; l++)
        LData[l].hub = (int8_t)HubFromLevel(l);
    Mask.type = MASK_CHARACTER;
    ResetTimer(&GlobalTimer);
    InitProbe();
}

void NewGame__retail(void)
{
    // Seven bytes starting at Game.vibration are carried across the wipe of the record. They are
    // copied as one block, so the fields there must stay adjacent, and adding or moving one means
    // changing this size.
    uint8_t options[7];
    memcpy(options, &Game.vibration, sizeof options);
    memset(&Game, 0, sizeof Game);
    memcpy(&Game.vibration, options, sizeof options);
    NewLanguage(Game.language);
    memcpy(Game.name, game_default_name, sizeof Game.name);
    DefaultTimeTrialNames(1);
    Game.lives = 4;
    Game.hub[0].flags = HUB_OPEN;
    Mask.count = Game.mask;
    Hub = -1;
}

// A game with everything open and won. The hubs' doors come from the hub
// table; a door naming no progress level is left alone.
void OpenGame(void)
{
    for (level_s &l : Game.level)
        l.flags = 0;
    // Ignores level numbers outside the progress range, so hub table entries that name no such
    // level can be passed in unchecked.
    auto give = [](int level, unsigned bits) {
        if (level >= 0 && level < LID_PROGRESS)
            Game.level[level].flags |= (uint16_t)bits;
    };
    const int last_hub = HUBS - 1;
    for (int h = 0; h < last_hub; h++) {
        Game.hub[h].flags = 0xFF;
        Game.hub[h].crystals = 0;
        // The first five entries of a hub's row are its ordinary levels. The sixth, handled after
        // the loop, gets only the beaten flag.
        for (int d = 0; d < 5; d++) {
            int level = HData[h][d];
            if (level >= 0 && level < LID_PROGRESS) {
                give(level, LEVEL_RELICS | LEVEL_CRYSTAL | LEVEL_CRATEGEM);
                // Counted per valid door, so the hub's total matches the crystals actually given.
                Game.hub[h].crystals++;
            }
        }
        give(HData[h][5], LEVEL_BEATEN);
    }
    // The bonus hub's levels have relics and crate gems but no crystal.
    Game.hub[last_hub].flags = 0xFF;
    for (int d = 0; d < 5; d++)
        give(HData[last_hub][d], LEVEL_RELICS | LEVEL_CRATEGEM);
    static const struct {
        int8_t level;
        uint16_t bit;
    } gems[] = {{1, LEVEL_RED},       {17, LEVEL_GREEN},    {7, LEVEL_BLUE},      {19, LEVEL_YELLOW},
                {10, LEVEL_PURPLE},   {4, LEVEL_BONUSGEM},  {5, LEVEL_BONUSGEM},  {9, LEVEL_BONUSGEM},
                {12, LEVEL_BONUSGEM}, {14, LEVEL_BONUSGEM}, {20, LEVEL_BONUSGEM}, {27, LEVEL_BONUSGEM},
                {28, LEVEL_BONUSGEM}, {29, LEVEL_BONUSGEM}, {32, LEVEL_BONUSGEM}, {33, LEVEL_BONUSGEM}};
    for (const auto &g : gems)
        give(g.level, g.bit);
    Game.powerbits = 0xFF;
    Game.cutbits = 0xFFFFFFFFu;
    // Comes after every flag is set, since it works from the finished record.
    CalculateGamePercentage(&Game);
    ResetBonus();
    ResetDeath();
    ResetGemPath();
}

void ResetBonus(void) { Bonus = 0; }

void ResetDeath(void)
{
    Death = 0;
    death_begun = 0;
    // The arrival is set up only in the sixth hub (Hub counts from 0), only if rail 6 exists, and
    // only when coming from another level. A game over or a fresh start, where last_level is -1,
    // leaves the cleared state.
    if (rail_kind(6) == 255 || Level != LID_HUB || Hub != 5 || last_level == LID_GAMEOVER || last_level == -1)
        return;
    // Back into the sixth hub from a level: the player arrives on the death
    // route's platform, at the end of its entry path.
    kagspline_s *plat = Rail[6].pINPLAT;
    if (!plat || plat->len < 1 || !plat->pts)
        return;
    kavec_s at;
    // The last point lies at (len - 1) * ptsize bytes: with 20 points of 12 bytes, at offset 228.
    // The length check above keeps this from going negative.
    memcpy(&at, plat->pts + (size_t)(plat->len - 1) * plat->ptsize, sizeof at);
    obj_s *o = &death_obj;
    o->pos = o->oldpos = at;
    o->mom = kavec_s{};
    // The platform's sizes: the last box extent, size, scale, radius, the
    // previous tick's scale, then its bottom and top factors.
    o->max.z = 0.5f;
    o->size = o->scale = 1.0f;
    o->radius = 0.5f;
    o->oldscale = 1.0f;
    o->objbot = -1.0f;
    o->objtop = 0.0f;
    o->yrot = 0;
    Death = 2;
    death_begun = 1;
    death_pCAM = Rail[6].pINCAM;
    death_pPLAT = plat;
}

// Needs Level and Game.gembits to be current. A level with no gem bit counts as closed, so its
// barrier instance, if it has one, is enabled.
void ResetGemPath(void)
{
    GemPath = 0;
    gempath_begun = 0;
    unsigned bit = gem_path_bit(Level);
    gempath_open = bit && (Game.gembits & bit) ? 1 : 0;
    show_instance(objtab_instance(OBJTAB_GEM_BARRIER), !gempath_open);
}

void ResetCheckpoint(int rail, int along, float fraction, kavec_s *position)
{
    if (!position || rail == -1 || rail_kind(rail) != 0) {
        cp_iRAIL = cp_iALONG = -1;
        return;
    }
    if (cp_iRAIL != -1 && !FurtherALONG(rail, along, fraction, cp_iRAIL, cp_iALONG, cp_fALONG)) {
        cp_iRAIL = cp_iALONG = -1;
        return;
    }
    // Copied by value, so the caller's position need not outlive the call.
    cpPOS = *position;
    cp_iRAIL = rail;
    cp_iALONG = along;
    cp_fALONG = fraction;
    const float letter = 0.15f, delay = 0.45f, wait = 0.5f;
    nCheckLetters = (int32_t)word_letters(tCHECK);
    check_time = 0.0f;
    // Each letter adds 0.15 s. For a five-letter word the delay is 5 * 0.15 + 0.45 = 1.2 s and the
    // duration is 1.2 + 0.5 + 4 * 0.15 = 2.3 s. The count depends on the language, so these are
    // worked out again at each checkpoint.
    check_delay = (float)nCheckLetters * letter + delay;
    check_duration = check_delay + wait + (float)(nCheckLetters - 1) * letter;
    nPointLetters = (int32_t)word_letters(tPOINT);
    point_delay = (float)nPointLetters * letter + delay;
    point_duration = point_delay + wait + (float)(nPointLetters - 1) * letter;
    // Starts at its own end while check_time starts at 0, so the second word does not begin
    // together with the first.
    point_time = point_duration;
    LivesLost = 0;
    ClockOff();
    OpenPreviousCheckpoints(rail, along, fraction);
}

void ResetLevel(void) { ResetVehicleLevel(1); }

// ---------------------------------------------------------------- the level's set-up

kavec_s *pos_START;
kavec_s start_pos;
float SAFEY;

namespace {

// Spline table rows read at level start.
enum { SPL_START_FINISH = 0, SPL_MINE_LEFT = 29, SPL_MINE_RIGHT = 45 };

// Returns a pointer into the spline's own points, not a copy, or null when the row has no spline
// or the spline is empty.
const kavec_s *first_point(int row)
{
    const kagspline_s *s = SplTab[row].spl;
    return s && s->len >= 1 && s->pts ? (const kavec_s *)s->pts : nullptr;
}

kaspecial_s *row_special(int row) { return ObjTab[row].obj.special; }

// The scene object that a special's instance names, or none.
kagobj_s *special_object(const kahspecial_s &h)
{
    const kainstance_s *inst = h.special ? h.special->instance : nullptr;
    // Each link is checked and the index is bounded by the scene's object count, so an incomplete
    // special yields null instead of a stray read.
    if (!h.scene || !inst || !h.scene->gobjs || inst->gobj < 0 || inst->gobj >= h.scene->numgobjs)
        return nullptr;
    return h.scene->gobjs[inst->gobj];
}
kainstance_s *row_instance(int row)
{
    kaspecial_s *s = row_special(row);
    return s ? s->instance : nullptr;
}

struct bridge_row_s {
    kavec_s a, b;
    float width;
    // A 16-bit angle with 65536 to the full turn. Values from 32768 up need the cast in the tables
    // and are stored negative: 49152 becomes -16384, the same heading.
    int16_t angle;
    float tension, damping, gravity, weight;
    int sections;
    float post_offset, post_height;
    uint8_t post_step;
    uint32_t colour;
};

const bridge_row_s level1_bridges[] = {
    {{-1.31f, 18.6f, 16.23f}, {-7.14f, 18.6f, 14.8f}, 1.2f, 31000, 0.12f, 0.1f, -0.01f, 4.0f, 7, 1.12f, 0.9f, 3,
     0x80003058u},
    {{-8.47f, 18.6f, 14.4f}, {-13.17f, 18.6f, 10.09f}, 1.2f, 25000, 0.12f, 0.1f, -0.01f, 4.0f, 7, 1.12f, 0.9f, 3,
     0x80003058u},
};
const bridge_row_s level8_bridges[] = {
    {{-79.875f, -14.2f, 22.7f}, {-79.875f, -14.2f, 26.0f}, 1.2f, (int16_t)49152, 0.18f, 0.1f, -0.01f, 4.0f, 7,
     1.08f, 0.5f, 3, 0x80808080u},
    {{52.5f, -33.7f, -73.45f}, {63.9f, -33.7f, -73.14f}, 1.2f, 0, 0.4f, 0.05f, -0.004f, 8.0f, 17, 1.08f, 0.5f, 3,
     0x80808080u},
    {{70.0f, -33.7f, -73.12f}, {77.0f, -33.7f, -73.3f}, 1.2f, 0, 0.25f, 0.075f, -0.008f, 4.0f, 10, 1.08f, 0.5f, 3,
     0x80808080u},
};
const bridge_row_s level19_bridges[] = {
    {{36.3721f, -0.1f, 140.7f}, {36.49f, -0.1f, 146.84f}, 1.2f, (int16_t)48640, 0.3f, 0.075f, -0.01f, 4.0f, 10, 1.0f,
     0.5f, 3, 0x80808080u},
    {{206.1f, 0.0f, 249.8f}, {213.25f, 0.0f, 249.8f}, 1.2f, 0, 0.25f, 0.08f, -0.005f, 7.0f, 12, 1.0f, 0.5f, 3,
     0x80808080u},
};

// The level's bridges: planks from the object-table rows in their repeating
// pattern, posts from their row or none.
template <size_t N>
void make_bridges(const bridge_row_s (&rows)[N], const int *pattern, int period, kainstance_s *post)
{
    // The whole array is filled by repeating the pattern, whatever number of sections a bridge
    // uses: a period of 3 gives rows 0, 1, 2, 0, 1, 2 and so on. Missing rows would leave null
    // planks, which is why InitLevel tests them before calling.
    kainstance_s *planks[KABRIDGE_SECTIONS];
    for (int i = 0; i < KABRIDGE_SECTIONS; i++)
        planks[i] = row_instance(pattern[i % period]);
    for (const bridge_row_s &r : rows) {
        // The rows are const but KaBridgeCreate takes non-const pointers, so it is handed copies
        // of the end points.
        kavec_s a = r.a, b = r.b;
        KaBridgeCreate(planks, post, &a, &b, r.width, r.angle, r.tension, r.damping, r.gravity, r.weight,
                       r.sections, r.post_offset, r.post_height, r.post_step, (int32_t)r.colour);
    }
}

void temp_first(int id, int action) { ResetTempCharacter(id, action); }

} // namespace

// Picks the start point by priority: on level 28 the midpoint of two spline starts, then the level
// row's own position, then the start of the first spline. A row position of exactly (0, 0, 0)
// counts as unset.
void InitPositions(void)
{
    pos_START = nullptr;
    SAFEY = -1000.0f;
    if (const kavec_s *p = first_point(SPL_START_FINISH))
        pos_START = const_cast<kavec_s *>(p);
    const kavec_s *left = first_point(SPL_MINE_LEFT), *right = first_point(SPL_MINE_RIGHT);
    const kavec_s &row = LDATA->start_position;
    if (Level == 28 && left && right) {
        start_pos = {(left->x + right->x) * 0.5f, (left->y + right->y) * 0.5f, (left->z + right->z) * 0.5f};
        // Level 28's midpoint is computed, so it needs static storage for pos_START to point at.
        pos_START = &start_pos;
    } else if (row.x != 0.0f || row.y != 0.0f || row.z != 0.0f) {
        pos_START = &LDATA->start_position;
    }
}

void InitLevel(void)
{
    InitPositions();
    temp_character = temp_character2 = -1;
    temp_character_action = temp_character2_action = -1;
    ResetAnimPacket(&TempAnim, -1);
    ResetLights(&TempLights);
    ResetAnimPacket(&TempAnim2, -1);
    ResetLights(&TempLights2);
    KaLightFogClear(0);
    tempanim_waitaudio = 1;
    // These stay -1 on levels that open no menu; the switch changes them for the special screens,
    // and NewMenu receives them further down.
    int menu = -1, item = -1, back = -1;
    switch (Level) {
    case 1:
        // Both plank rows must exist, because the pattern uses them both; without them the level
        // simply gets no bridges. The post row may be missing, which passes null.
        if (row_special(OBJTAB_BRIDGE_01) && row_special(OBJTAB_BRIDGE_02)) {
            static const int pattern[] = {OBJTAB_BRIDGE_01, OBJTAB_BRIDGE_02, OBJTAB_BRIDGE_02};
            make_bridges(level1_bridges, pattern, 3, row_instance(OBJTAB_POST_1));
        }
        break;
    case 8:
        if (row_special(OBJTAB_BRIDGE_03)) {
            static const int pattern[] = {OBJTAB_BRIDGE_03};
            make_bridges(level8_bridges, pattern, 1, row_instance(OBJTAB_POST_8));
        }
        break;
    case 13: temp_first(98, 34); break;
    case 18: temp_first(185, 34); break;
    case 19:
        if (row_special(OBJTAB_LOG_03) && row_special(OBJTAB_LOG_04)) {
            static const int pattern[] = {OBJTAB_LOG_04, OBJTAB_LOG_03};
            make_bridges(level19_bridges, pattern, 2, nullptr);
        }
        break;
    case 21: case 22: case 24: temp_first(188, 34); break;
    case 26: temp_first(184, 34); break;
    case 30: temp_first(186, 34); break;
    case 34: KaLightFogClear(1); break;
    case LID_TITLE:
        NewGame();
        Hub = -1;
        temp_first(96, 43);
        Demo = 0;
        menu = 0;
        item = 0;
        break;
    case LID_HUB:
        CalculateGamePercentage(&Game);
        temp_first(2, 34);
        hub_vr_level = -1;
        // One more than a second's worth of ticks at 60 Hz; any other rate gets 51.
        loadsave_frame = om_hz == 60 ? 61 : 51;
        warp_level = -1;
        break;
    case LID_GAMEOVER:
        temp_first(2, 34);
        tempanim_nextaction = 115;
        gamesfx_channel = 4;
        GameSfx(198, nullptr);
        tempanim_waitaudio = 1;
        zeltor_gameover_i = -1;
        menu = 18;
        item = 0;
        break;
    case LID_INTRO: menu = 17; back = LID_HUB; break;
    case LID_OUTRO: menu = 17; back = LID_CREDITS; break;
    case LID_CREDITS:
        InitCredits();
        temp_first(187, 34);
        ResetTempCharacter2(0, 34);
        menu = 32;
        back = LID_CREDITS;
        break;
    default: break;
    }
    // The mask covers bits 21 to 25 of LBIT; on a match the mask count carried in is dropped.
    if (LBIT & (0x1Full << 21))
        Mask.count = 0;
    ai_lookpos = kavec_s{};
    Cursor.menu = -1;
    NewMenu(&Cursor, menu, item, back);
    // ambient_sound also reads this: level 2 has its looping sound only while the value is 0.
    VEHICLECONTROL = Level == 6 || Level == 29 ? 1 : Level == 34 ? 2 : 0;
    level_part_2 = 0;
    SKELETALTARKO = 0;
    // Entering the hub leaves these flags as they were, while any other level clears them.
    if (Level != LID_HUB) {
        new_hub_flags = 0;
        new_lev_flags = 0;
    }
    // InitGameMode allows the clock only while this is 0.
    plr_items = 0;
    plr_crystal.value = plr_crategem.value = plr_bonusgem.value = 0;
    boss_dead = 0;
    COMPLEXPLAYERSHADOW = Level == 12 ? 1 : 0;
    bonusgem_ok = Level == 5 ? 0 : 1;
    ResetGemPath();
    hubleveltext_level = -1;
    HubLevelText = 0;
    hubleveltext_pos = 0;
    tumble_moveduration = tumble_duration = tumble_time = 1.0f;
    InitBugAreas();
    bonus_restart = 0;
    plr_invisibility_time = 5.0f;
    in_finish_range = 0;
    LivesLost = 0;
}

void DrawParallax(void)
{
    // The two factors make the scale a twentieth of the far clip: a far clip of 1000 gives 50.
    // Tying it to the clip distance makes the sky grow and shrink with the level's view range.
    float s = pKaCam->farclip * 0.1f;
    s = s * 0.5f;
    kamtx_s m;
    KaMtxSetIdentity(&m);
    m.m[0] = m.m[5] = m.m[10] = s;
    // Elements 12 to 14 are the translation. Centring the sky on the camera keeps it at a constant
    // distance however far the player travels, and with no rotation set it stays aligned to the
    // world as the camera turns.
    memcpy(&m.m[12], &GameCam.pos, 3 * sizeof(float));
    bool drawn = false;
    static const int layers[] = {OBJTAB_PLAX_BALL, OBJTAB_PLAX_CLOUD};
    for (int row : layers) {
        if (kagobj_s *g = special_object(ObjTab[row].obj)) {
            KaRndrGScnObj(g, &m);
            drawn = true;
        }
    }
    // Skipped when neither layer had an object, so levels without sky models do not pay for the
    // clear.
    if (drawn)
        KaRndrClear(2, 0, 1.0f);
}
