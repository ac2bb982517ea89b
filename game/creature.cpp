// The creature table and the character models: the nine creature slots
// (the player in slot 0), their filling, retiring and spawning each tick,
// the player's placement at every life, the controller vibration he
// carries; the character table, the animation lists and movement
// constants, the level's character models, the animation packets every
// body carries and the idles of a standing character.
#include "game/creature.h"

#include <SDL.h>
#include <math.h>
#include <string.h>

#include <initializer_list>

#include "game/ai.h"
#include "game/award.h"
#include "game/bgload.h"
#include "game/camera.h"
#include "game/chase.h"
#include "game/crate.h"
#include "game/cut.h"
#include "game/font3d.h"
#include "game/game.h"
#include "game/game_deb.h"
#include "game/game_obj.h"
#include "game/glass.h"
#include "game/grobo.h"
#include "game/hub.h"
#include "game/inst.h"
#include "game/level.h"
#include "game/lights.h"
#include "game/main.h"
#include "game/move.h"
#include "game/mask.h"
#include "game/menu.h"
#include "game/sfx.h"
#include "game/shadcom.h"
#include "game/target.h"
#include "game/transp.h"
#include "game/vehicle.h"
#include "game/vtog.h"
#include "gamelib/edobj.h"
#include "gamelib/terrain.h"
#include "ka3d/kaanim.h"
#include "ka3d/kahgobj.h"
#include "ka3d/karndr.h"
#include "kacore/kaerror.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kacore/kafile.h"
#include "kaps2/ps2ctl.h"
#include "kasound/kasound.h"
#include "port/data/kadat/om_kadat.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_hz.h"
#include "port/host/om_sd.h"
#include "port/render/om_key.h"

// ---- the character table, the animation lists and the movement constants ----

// The rows the game's own data gives; the data image fills the rest, and
// every row's names and list, from the executable.
#define ROW_HERO {nullptr, nullptr, nullptr, nullptr, 0.225f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.9f, 0.0f}, 1.0f, 0.0f}
// Rows are placed by position, so the character id is the index and inserting a row shifts all
// that follow. A row left as {} has null strings, and load_one reads no model for it, since it
// asks for both path and file, until the data image has filled it in.
CharacterData CData[CHARACTER_IDS] = {
    ROW_HERO,                                                                            // 0 the hero
    {nullptr, nullptr, nullptr, nullptr, 0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.8f, 0.0f}, 0.0f, 0.0f}, // 1
    {}, {}, {}, {}, {}, {},
    ROW_HERO, // 8 the spinning hero
    ROW_HERO, // 9
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, // 10..29
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, // 30..49
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, // 50..69
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, // 70..89
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, // 90..109
    {}, {}, {}, {}, {},                                                             // 110..114
    {nullptr, nullptr, nullptr, nullptr, 0.525f, {0.0f, -0.225f, 0.0f}, {0.0f, 0.225f, 0.0f}, 0.0f, 0.0f}, // 115 diving gear
};
#undef ROW_HERO

// The lists the loader chooses by level; their rows come with the data image.
animlist TarkoAnim[ANIMLIST_ROWS];
// Zero-filled until the data image arrives. A null name ends a list, so each_row finds no rows in
// a list that has not been filled.
animlist TarkoAnim_GLIDER[ANIMLIST_ROWS];
animlist TarkoAnim_MOSQUITO[ANIMLIST_ROWS];
animlist TarkoAnim_KWYLLSPHERE[ANIMLIST_ROWS];
animlist TarkoAnim_GYRO[ANIMLIST_ROWS];
animlist TarkoAnim_MINETUB[ANIMLIST_ROWS];
animlist TarkoAnim_CREDITS[ANIMLIST_ROWS];
animlist PemiAnim[ANIMLIST_ROWS];
animlist PemiAnim_DROPSHIP[ANIMLIST_ROWS];
// This list and WeatherVostigAnim run on into a second list through AnimContinuations, so walk
// them with each_row; a plain loop over the array would miss the continuation.
animlist ZeltorAnim[ANIMLIST_ROWS];
animlist HoloZeltorAnim[ANIMLIST_ROWS];
animlist WeatherVostigAnim[ANIMLIST_ROWS];
animlist WeatherBossBangAnim[ANIMLIST_ROWS];

// Two lists have no end row of their own: on the console the next list
// follows them in memory. Here the continuation is data, so that a list's
// reader never depends on where the tables happen to lie.
const animcont_s AnimContinuations[ANIM_CONTINUATIONS] = {
    {ZeltorAnim, HoloZeltorAnim},
    {WeatherVostigAnim, WeatherBossBangAnim},
};

// Eleven floats, then thirteen tick counts, then a closing -1, all matched to MoveInfo by
// position. Reordering the struct's fields would silently give every table below wrong constants.
#define MI(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12) \
    {f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, -1}
// Not const: LoadCharacterModels__retail overwrites dustticks, slamlandticks, puffticks,
// slideticks and crouchticks with the hero's real animation lengths. Those literals hold only
// until a level's models are loaded.
MoveInfo TarkoMoveInfo = MI(0.0075f, 0.015f, 0.03f, 0.072f, 0.096f, 0.096f, 0.012f, 0.0156f, 0.014f, 1.1f, 0.22f, 5, 10,
                            15, 20, 50, 16, 12, 33, 16, 50, 25, 25, 50);
// In force while VEHICLECONTROL is 2: moves_in_force hands it to the steering, while MoveSWIMMING
// and AnimateSWIMMING name it directly.
MoveInfo SwimmingMoveInfo = MI(0.0075f, 0.015f, 0.025f, 0.05f, 0.1f, 0.096f, 0.012f, 0.03f, 0.014f, 1.1f, 0.2f, 5, 10,
                               15, 20, 50, 16, 12, 33, 16, 50, 25, 25, 50);
// The load replaces the same five tick counts here as in the hero's table, and spinticks as well,
// because the second character's spin lasts as long as her animation 70.
MoveInfo PemiMoveInfo = MI(0.0075f, 0.012f, 0.024f, 0.06f, 0.09f, 0.096f, 0.012f, 0.0156f, 0.014f, 1.1f, 0.2f, 5, 10, 15,
                           20, 16, 16, 10, 33, 16, 50, 25, 25, 50);
// The ride tables are reached through RIDE_MOVES by vehicle id, this one as 107. A ride without a
// row there moves by the creature's own minfo.
MoveInfo ScooterMoveInfo = MI(0.004f, 0.01f, 0.03f, 0.07f, 0.1f, 0.08f, 0.012f, 0.03f, 0.014f, 1.1f, 0.2f, 5, 10, 15, 20,
                              16, 16, 10, 33, 16, 50, 25, 25, 50);
MoveInfo SnowBoardMoveInfo = MI(0.004f, 0.01f, 0.03f, 0.08f, 0.12f, 0.08f, 0.012f, 0.03f, 0.014f, 1.1f, 0.2f, 5, 10, 15,
                                20, 16, 16, 10, 33, 16, 50, 25, 25, 50);
MoveInfo OffRoaderMoveInfo = MI(0.004f, 0.01f, 0.03f, 0.12f, 0.18f, 0.08f, 0.012f, 0.03f, 0.014f, 1.1f, 0.2f, 5, 10, 15,
                                20, 16, 16, 10, 33, 16, 50, 25, 25, 50);
MoveInfo MechMoveInfo = MI(0.004f, 0.01f, 0.018f, 0.08f, 0.12f, 0.08f, 0.012f, 0.03f, 0.014f, 1.3f, 0.2f, 5, 10, 20, 20,
                           16, 16, 10, 33, 16, 50, 25, 25, 50);
MoveInfo FireEngineMoveInfo = MI(0.004f, 0.01f, 0.018f, 0.1f, 0.08f, 0.08f, 0.012f, 0.03f, 0.014f, 1.3f, 0.2f, 5, 10,
                                 20, 20, 16, 16, 10, 33, 16, 50, 25, 25, 50);
// draw_heading divides by this table's spinticks to turn the ride during its spin, and tests it
// for zero first.
MoveInfo GyroMoveInfo = MI(0.0075f, 0.015f, 0.06f, 0.09f, 0.12f, 0.096f, 0.012f, 0.03f, 0.014f, 1.1f, 0.2f, 5, 10, 15,
                           20, 50, 16, 12, 33, 16, 50, 25, 25, 50);
MoveInfo SubmarineMoveInfo = MI(0.0075f, 0.015f, 0.025f, 0.06f, 0.08f, 0.096f, 0.012f, 0.03f, 0.014f, 1.1f, 0.2f, 5, 10,
                                15, 20, 50, 16, 12, 33, 16, 50, 25, 25, 50);
// jumpticks is replaced at load by the length of animation 99 of character 137.
MoveInfo MineCartMoveInfo = MI(0.004f, 0.01f, 0.03f, 0.08f, 0.12f, 0.08f, 0.012f, 0.03f, 0.014f, 1.1f, 0.2f, 5, 10, 15,
                               20, 16, 16, 10, 33, 16, 50, 25, 25, 50);
MoveInfo MineTubMoveInfo = MI(0.004f, 0.01f, 0.03f, 0.08f, 0.12f, 0.08f, 0.012f, 0.03f, 0.014f, 1.1f, 0.2f, 5, 10, 15,
                              20, 16, 16, 10, 33, 16, 50, 25, 25, 50);
// Used for every character but 0 and 1, and as the fallback of moves_in_force when a creature has
// no minfo.
MoveInfo DefaultMoveInfo = MI(0.008f, 0.014f, 0.03f, 0.07f, 0.09f, 0.09f, 0.01f, 0.03f, 0.014f, 1.1f, 0.2f, 5, 10, 15,
                              20, 50, 16, 12, 33, 16, 50, 25, 25, 25);
#undef MI

// Filled without gaps from slot 0, because a model that fails to load gives its slot to the next
// one. A slot counts as loaded while its obj is non-null, and CRemap turns a character id into a
// slot.
CharacterModel CModel[CMODEL_SLOTS];
// No model is loaded and no character has a letter before the first load.
int8_t CRemap[CHARACTER_IDS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// '?' stands for a character that has no letter in the 3D font. load_one sets the entry even when
// the character's model could not be read.
char CLetter[CHARACTER_IDS] = {'?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?',
    '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?',
    '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?',
    '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?',
    '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?',
    '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?',
    '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?',
    '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?',
    '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?',
    '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?'};

// ---- the creature table ---------------------------------------------------------

creature_s Character[MAIN_CHARACTERS];
// Slot 0 is the player's, which is why the searches for free slots and held instances start at 1.
creature_s *player = &Character[0];
// The slot ManageCreatures considers for a spawn this tick. It stays between 1 and MAIN_CHARACTERS
// - 1, so a spawn cannot land on the player.
int32_t c_slot = 1;
// Set when a death costs a life or ends the game, but not for a demo, a bonus round or a time
// trial, which restart without taking one.
int32_t plr_died;
// World units, capped by the level's far clip and compared as a square. With a far clip of 18 the
// range is 18, with one of 60 it is 25.
float AIVISRANGE = 25.0f;
// Seconds of plain standing before an idle starts. idletime counts animation frames at 30 a
// second, so it is compared with IDLEWAIT * 30, here 150.
float IDLEWAIT = 5.0f;

namespace {

// The "no ground, roof or surface" height. It is tested with == and !=, so it has to be stored and
// passed on unchanged; arithmetic on it would make it look like a real height.
constexpr float NO_HEIGHT = 2000000.0f;
// One enum for three number spaces: character ids, animation actions and level numbers. Equal
// values are unrelated, so a constant only makes sense beside the kind of variable it is compared
// with.
enum {
    HERO = 0,
    SECOND = 1,
    SKELETON_A = 84,
    SKELETON_B = 159,
    CLOCK = 118,
    FIRE_ENGINE = 178,
    MECH = 68,
    MINE_CART = 137,
    IDLE = 34,
    FIRST_IDLE = 61,
    CROUCH_DOWN = 3,
    STAND_UP = 5,
    LEVEL_HUB_ID = 37,
    LEVEL_TITLES = 35,
    LEVEL_OVER = 38,
    LEVEL_SPACE_CUT = 40,
    FLYING_CLOCK = 79,
    NO_ID = 0xFF,
    SPACEANIM_ROWS = 5,
};
// FLAG_FAR_CLIP is a mask of two bits and either one is enough. Bit 0x200 alone therefore lifts
// the range cap and also stops the level's pickups.
enum { FLAG_FAR_CLIP = 0x202, FLAG_NO_PICKUPS = 0x200 };

// The tick rate is either 50 or 60 a second, and per-tick constants in this file come in pairs
// chosen by this test. A new constant needs both values to keep the same speed in real time.
bool at60(void) { return om_hz == 60; }
int tick_rate(void) { return at60() ? 60 : 50; }
float tick_seconds(void) { return at60() ? 1.0f / 60.0f : 0.02f; }
// Animations run at 30 frames a second, so one tick is 30 / 50 = 0.6 of a frame, or 30 / 60 = 0.5.
float frames_per_tick(void) { return at60() ? 0.5f : 0.6f; }

// The loaded model of a character id, null when there is none.
CharacterModel *model_of(int id)
{
    // Both the id and the slot it maps to are checked, so callers may pass any number, including
    // the -1 that means no character.
    if (id < 0 || id >= CHARACTER_IDS || CRemap[id] < 0 || CRemap[id] >= CMODEL_SLOTS)
        return nullptr;
    // obj can be null here: CloseCreatures__retail empties the slots but leaves CRemap as it was.
    // Code that needs the geometry tests m->obj as well.
    return &CModel[(int)CRemap[id]];
}

// In frames. Times start at 1.0, so the first frame is 1 and a full pass from first to last covers
// length - 1.
float anim_length(const kaanimdata_s *a) { return a->length; }

// The list that follows a list without an end row of its own, null for
// every other list.
const animlist *continuation(const animlist *list)
{
    // Matched by the address of the list's first row, so a pointer into the middle of a list finds
    // no continuation.
    for (const animcont_s &c : AnimContinuations)
        if (c.list == list)
            return c.next;
    return nullptr;
}

} // namespace

// Calls f for each row of a list up to its end row, going on into the list
// that continues it.
template <typename F> static void each_row(const animlist *list, F f)
{
    // A null list is allowed and calls f for no row. Rows of the continuation come after the
    // list's own, so when load_row keeps the first file for an action the list's own row wins.
    while (list) {
        const animlist *r = list;
        // An action at or past ANIM_ACTIONS ends the list just as a null name does. This is the
        // upper bound load_row relies on, as it tests only for negative actions itself.
        for (; r->name && r->action < ANIM_ACTIONS; r++)
            f(r);
        list = continuation(list);
    }
}

// ---- loading the character models -------------------------------------------------

namespace {

// The list of a character on this level.
const animlist *list_for(int id)
{
    // Only characters 0 and 1 change lists by level; the rest keep the one in their table row.
    if (id == SECOND)
        return Level == 26 ? PemiAnim_DROPSHIP : CData[id].anim;
    if (id == HERO) {
        switch (Level) {
        case 13:
        case 24:
        case 36:
            return TarkoAnim_GLIDER;
        case 18:
            return TarkoAnim_MOSQUITO;
        case 0:
        case 11:
        case 16:
        case 21:
        case 32:
            return TarkoAnim_KWYLLSPHERE;
        case 43:
            return TarkoAnim_CREDITS;
        case 29:
            return TarkoAnim_GYRO;
        case 28:
            return TarkoAnim_MINETUB;
        default:
            break;
        }
    }
    // May be null for a row without a list. The model is then loaded with no animations and is
    // shown in its rest pose.
    return CData[id].anim;
}

void join(char *out, size_t room, const char *a, const char *b, const char *c, const char *d)
{
    // Null parts count as empty text, so callers can give fewer than four. A path longer than the
    // buffer is cut short but still terminated, and the file is then simply not found.
    SDL_snprintf(out, room, "%s%s%s%s", a ? a : "", b ? b : "", c ? c : "", d ? d : "");
}

// A row's files into a model slot; the first row that fills an action wins.
void load_row(CharacterModel *m, const char *folder, const animlist *r)
{
    // A row applies only on levels whose bit is in its mask, which lets one list hold different
    // files for the same action.
    if (!(r->levels & LBIT) || r->action < 0)
        return;
    char path[INST_NAME + 64];
    // Skeleton and shape files are claimed separately, so one action may take its .ani from one
    // row and its .bsa from another. A file that fails to load leaves the place empty, and a later
    // row can still fill it.
    if ((r->flags & ANIM_SKELETON) && !m->anmdata[r->action]) {
        join(path, sizeof path, folder, r->name, ".ani", nullptr);
        m->anmdata[r->action] = InstAnimDataLoad(path);
        if (m->anmdata[r->action]) {
            // Stored only with loaded data, so an action with a skeleton animation also has the
            // row that gives its speed, flags and blend lengths.
            m->animlist[r->action] = (animlist *)r;
            // Needs the shadow header already read, which is why load_one loads the .shd before it
            // walks the rows.
            if (m->shadhdr)
                m->shaddata[r->action] = ShadFindData(m->shadhdr, r->name);
        }
    }
    if ((r->flags & ANIM_SHAPES) && !m->fanmdata[r->action]) {
        join(path, sizeof path, folder, r->name, ".bsa", nullptr);
        m->fanmdata[r->action] = InstAnimDataLoad(path);
        if (m->fanmdata[r->action])
            m->fanimlist[r->action] = (animlist *)r;
    }
}

// The 3D font's letter of a character: the first entry of the font's table
// that names the id as a character.
char letter_of(int id)
{
    // Entry 0 is 'a', entry 2 is 'c'. The flag test matters because the table's ids are not all
    // character ids.
    for (int k = 0; k < FONT3D_LETTERS; k++) {
        if (Font3DObjTab[k].id == id && (Font3DObjTab[k].flags & FONT3D_CHARACTER))
            return (char)('a' + k);
    }
    return '?';
}

// An action's length in ticks, saturated to the 16 bits of a movement
// constant: a corrupt animation length must not wrap it into a negative one.
int16_t derived_ticks(int id, int action)
{
    // A from and to of 0 ask for the whole animation. Half a second becomes 25 ticks at 50 a
    // second and 30 at 60; a missing animation counts as one second.
    float d = ModelAnimDuration(id, action, 0.0f, 0.0f);
    float t = d * (float)tick_rate();
    // Written as a negated "less than" so that a NaN also lands here instead of reaching the cast.
    if (!(t < 32767.0f))
        return 32767;
    if (t < -32768.0f)
        return -32768;
    return (int16_t)t;
}

// Reads one character into a slot in dependency order: geometry, shadow header, locators, then the
// animation rows, which use the header. The id is entered in CRemap only if the geometry loaded,
// so model_of cannot find a failed load, and the caller then reuses the slot.
void load_one(int id, int slot, const animlist *cut_rows)
{
    static char text[MAIN_LOAD_TXT];
    const CharacterData *cd = &CData[id];
    SDL_snprintf(text, sizeof text, "loading %s", cd->name ? cd->name : "");
    LoadScreen(text);
    CharacterModel *m = &CModel[slot];
    // Clears what a failed load before this one may have left, so load_row sees each action as
    // unclaimed.
    memset(m, 0, sizeof *m);
    if (id == HERO || id == SECOND)
        bgload_model[id] = m;
    char folder[INST_NAME], path[INST_NAME + 64];
    if (cd->path && cd->file) {
        join(folder, sizeof folder, "chars\\", cd->path, "\\", nullptr);
        join(path, sizeof path, folder, cd->file, ".ghg", nullptr);
        m->obj = KaGHGRead(&superbuffer_ptr, path);
    }
    if (m->obj) {
        // Character 178 takes its shadow file's name from character 68, though it is still looked
        // for in its own folder.
        const char *stem = id == FIRE_ENGINE && CData[MECH].file ? CData[MECH].file : cd->file;
        join(path, sizeof path, folder, stem, ".shd", nullptr);
        m->shadhdr = InstShadDataLoad(path);
        if (m->shadhdr)
            m->shaddatarest = ShadFindData(m->shadhdr, "");
        for (int i = 0; i < 16; i++)
            m->pLOCATOR[i] = KaHGobjGetPOI(m->obj, (uint8_t)i);
        // The two skeleton characters keep their own lists but read the files from the hero's
        // folder. If the hero's row has no path, the folder built above stays in use.
        const CharacterData *af = (id == SKELETON_A || id == SKELETON_B) ? &CData[HERO] : cd;
        if (af->path)
            join(folder, sizeof folder, "chars\\", af->path, "\\", nullptr);
        // A cut scene brings its own rows, at most SPACEANIM_ROWS of them, and the table's list is
        // then not used at all.
        if (cut_rows) {
            for (int i = 0; i < SPACEANIM_ROWS && cut_rows[i].name && cut_rows[i].action < ANIM_ACTIONS; i++)
                load_row(m, folder, &cut_rows[i]);
        } else {
            each_row(list_for(id), [&](const animlist *r) { load_row(m, folder, r); });
        }
        m->character = (int16_t)id;
        CRemap[id] = (int8_t)slot;
    }
    CLetter[id] = letter_of(id);
}

} // namespace

// Resets the id maps, opens the character archive, loads the characters the level or cut scene
// names, then takes movement constants from the loaded animations. A level without a list returns
// early, with no models and the constants unchanged.
void LoadCharacterModels__retail(void)
{
    memset(CRemap, -1, sizeof CRemap);
    memset(CLetter, '?', sizeof CLetter);
    // Only the pointers are dropped. CloseCreatures__retail is what destroys the models, so it
    // belongs before a reload.
    for (CharacterModel &m : CModel)
        m.obj = nullptr;
    const SPACEANIM *cut = nullptr;
    const uint8_t *ids = nullptr;
    if (Level == LEVEL_SPACE_CUT) {
        if (gamecut >= 0 && gamecut < (int)(sizeof SpaceGameCutTab / sizeof SpaceGameCutTab[0]))
            cut = SpaceGameCutTab[gamecut].playlist;
        if (!cut)
            return;
    } else {
        ids = LDATA ? LDATA->clist : nullptr;
        if (!ids)
            return;
    }
    int size = 0;
    void *cursor = nullptr;
    kadathdr_s *dat = KaDatOpen("chars.dat", &cursor, &size);
    // File reads go through the archive while it is set. It is unset again before it is closed, so
    // that nothing reads through a closed archive.
    KaDatSet(dat);
    int slots = 0;
    // n walks the list and slots counts the models that loaded. If the second of three characters
    // fails, the first and third end up in slots 0 and 1. The loop also ends when the slots run
    // out, whatever is left in the list.
    for (int n = 0; slots < CMODEL_SLOTS; n++) {
        int id;
        const animlist *rows = nullptr;
        if (cut) {
            int32_t v;
            // The id sits in raw bytes and is copied out rather than read through a cast pointer.
            // Only its low byte is compared with the end mark, while the full 32 bits are used as
            // the id and range-checked below.
            memcpy(&v, cut[n].raw0, sizeof v);
            if ((v & 0xFF) == NO_ID)
                break;
            id = v;
            rows = cut[n].animlist;
        } else {
            if (ids[n] == NO_ID)
                break;
            id = ids[n];
        }
        // A list naming a character past the table is a fault of the data:
        // the id indexes the character table and the slot map, so it is left
        // out rather than read past them.
        if (id < 0 || id >= CHARACTER_IDS)
            continue;
        load_one(id, slots, rows);
        if (CModel[slots].obj)
            slots++;
    }
    KaDatSet(nullptr);
    if (dat)
        KaDatClose(dat);
    // Must follow the loading loop, because the lengths come from the loaded models. A character
    // missing on this level gives one second for each, that is 50 or 60 ticks.
    TarkoMoveInfo.dustticks = derived_ticks(HERO, 48);
    TarkoMoveInfo.slamlandticks = derived_ticks(HERO, 31);
    TarkoMoveInfo.puffticks = derived_ticks(HERO, 68);
    TarkoMoveInfo.slideticks = derived_ticks(HERO, 67);
    TarkoMoveInfo.crouchticks = derived_ticks(HERO, 3);
    PemiMoveInfo.dustticks = derived_ticks(SECOND, 48);
    PemiMoveInfo.slamlandticks = derived_ticks(SECOND, 31);
    PemiMoveInfo.puffticks = derived_ticks(SECOND, 68);
    PemiMoveInfo.spinticks = derived_ticks(SECOND, 70);
    PemiMoveInfo.slideticks = derived_ticks(SECOND, 67);
    // Character 137's animation 99 sets how long the mine cart's jump rises, keeping the movement
    // and the animation together.
    MineCartMoveInfo.jumpticks = derived_ticks(MINE_CART, 99);
}

// ---- animation lengths and packets ------------------------------------------------

float ModelAnimDuration(int id, int action, float from, float to)
{
    // Returns seconds, and 1.0 for whatever cannot be measured, so callers that multiply or divide
    // by it get a usable number. from and to are frame numbers; a value below 1 means "not given".
    if (id < 0 || id >= CHARACTER_IDS || action < 0 || action >= ANIM_ACTIONS)
        return 1.0f;
    CharacterModel *m = model_of(id);
    if (!m || !m->obj || !m->anmdata[action])
        return 1.0f;
    const animlist *row = m->animlist[action];
    float speed = row ? row->speed : 1.0f;
    // A speed of 0 or less would make the length infinite or negative: the
    // animation counts as missing.
    if (!(speed > 0.0f))
        return 1.0f;
    float L = anim_length(m->anmdata[action]);
    float frames;
    // A to that is not beyond from is ignored, and the part then runs to the end. For a length of
    // 61, from 11 to 31 is 20 frames, while from 11 to 5 is 50.
    if (from >= 1.0f && from < L)
        frames = (to >= 1.0f && to < L && to > from) ? to - from : L - from;
    else if (to >= 1.0f && to < L && to > from)
        frames = to - 1.0f;
    else
        frames = L;
    // Frames over speed give playing frames, at 30 a second: 60 frames at speed 2 last 60 / 2 / 30
    // = 1 second.
    return frames / speed / 30.0f;
}

void ResetAnimPacket(AnimPacket *p, int action)
{
    if (!p)
        return;
    // All three actions are made equal so that the next UpdateAnimPacket sees no change and starts
    // no blend from the previous animation.
    p->action = p->oldaction = p->newaction = (int16_t)action;
    p->time = 1.0f;
    p->blending = 0;
    p->end = 0;
}

namespace {

// Bounds and presence in one test, so actions of -1 may be passed. m itself must not be null.
bool has_anim(const CharacterModel *m, int action)
{
    return action >= 0 && action < ANIM_ACTIONS && m->anmdata[action];
}

const animlist *row_of(const CharacterModel *m, int action)
{
    return action >= 0 && action < ANIM_ACTIONS ? m->animlist[action] : nullptr;
}

// Advances a time of an action by one step; the end mark (when asked for) is
// 2 on a wrap of a looping action, 1 when a non-looping one reaches its end.
void advance(const CharacterModel *m, int action, float *time, float step, float distance, uint8_t *end)
{
    // Without the animation the time is left as it was and no end mark is raised.
    if (!has_anim(m, action))
        return;
    const animlist *r = row_of(m, action);
    float speed = r ? r->speed : 1.0f;
    // The step is in animation frames for one tick. A row marked ANIM_DISTANCE is also scaled by
    // the ground covered, times 10: a step of 0.6 at speed 1 stays 0.6 for a distance of 0.1 and
    // becomes 0 when the body stands still, so the feet keep pace with the ground.
    float add = step * speed;
    if (r && (r->flags & ANIM_DISTANCE))
        add = om_sd_to_f32(om_sd_mul(om_sd_mul((double)add, (double)distance), 10.0));
    float t = *time + add;
    float L = anim_length(m->anmdata[action]);
    if (t >= L) {
        if (r && (r->flags & ANIM_LOOP)) {
            // Goes back by length - 1 because frames start at 1, keeping the overshoot: with
            // length 31, a time of 31.4 becomes 1.4, not 0.4.
            t -= L - 1.0f;
            if (end)
                *end = ANIMPACKET_WRAP;
        } else {
            // The time is held on the last frame, so the end mark is raised again on each later
            // tick the action stays on.
            t = L;
            if (end)
                *end = ANIMPACKET_END;
        }
    }
    *time = t;
}

// Both animations keep moving while they fade, and only the target's end is reported, as it is the
// one that goes on playing. If either is missing, both times stand still.
void step_blend(const CharacterModel *m, AnimPacket *p, float step, float distance)
{
    p->end = 0;
    if (!has_anim(m, p->blendfrom) || !has_anim(m, p->blendto))
        return;
    advance(m, p->blendfrom, &p->blendfromtime, step, distance, nullptr);
    advance(m, p->blendto, &p->blendtotime, step, distance, &p->end);
}

void play_on(const CharacterModel *m, AnimPacket *p, float step, float distance)
{
    p->end = 0;
    advance(m, p->action, &p->time, step, distance, &p->end);
}

} // namespace

// Advances a packet by one tick: it finishes or continues a running blend, otherwise compares
// oldaction with newaction and plays on, starts a blend or cuts. The caller must copy action to
// oldaction before choosing newaction, as closing_steps does, or the change would be seen wrongly.
void UpdateAnimPacket(CharacterModel *m, AnimPacket *p, float step, float distance)
{
    if (!m || !p)
        return;
    // While a blend runs newaction is not looked at, so a new choice takes effect only after the
    // blend has ended. With blendframes 4 the blend starts at frame 0 and is over on the fourth
    // update after that, which already plays the target alone.
    if (p->blending) {
        p->blendframe++;
        if (p->blendframe >= p->blendframes) {
            p->action = p->blendto;
            p->time = p->blendtotime;
            p->blending = 0;
            p->end = 0;
            play_on(m, p, step, distance);
            return;
        }
        step_blend(m, p, step, distance);
        return;
    }
    int from = p->oldaction, to = p->newaction;
    if (to == from) {
        p->action = (int16_t)to;
        play_on(m, p, step, distance);
        return;
    }
    const animlist *rf = row_of(m, from), *rt = row_of(m, to);
    // A blend needs both animations and a blend length above 1 on both sides; otherwise the new
    // action simply cuts in at its first frame.
    if (from != -1 && to != -1 && has_anim(m, from) && has_anim(m, to) && rf && rt && rf->blendout > 1 &&
        rt->blendin > 1) {
        p->blending = 1;
        p->blendfrom = (int16_t)from;
        p->blendto = (int16_t)to;
        p->blendfromtime = p->time;
        float lf = anim_length(m->anmdata[from]), lt = anim_length(m->anmdata[to]);
        // Two loops of the same speed and length, such as two gaits, keep their phase so that the
        // legs do not jump. Any other target starts at frame 1.
        bool in_phase = (rf->flags & ANIM_LOOP) && (rt->flags & ANIM_LOOP) && rf->speed == rt->speed && lf == lt;
        p->blendtotime = in_phase ? p->time : 1.0f;
        // Crouching and standing up resume where the other one stopped.
        if (m->character == HERO && player->used && player->minfo && player->minfo->crouchticks > 0) {
            // With a target length of 31, 20 crouch ticks and a crouchtime of 5, crouching starts
            // at 30 * 5 / 20 = 7.5 and standing up at 30 * 15 / 20 = 22.5. The progress is the
            // player's, whichever packet is being updated on the hero's model.
            float ct = (float)player->minfo->crouchticks, t = (float)player->crouchtime;
            if (to == STAND_UP)
                p->blendtotime = (lt - 1.0f) * (ct - t) / ct;
            else if (to == CROUCH_DOWN)
                p->blendtotime = (lt - 1.0f) * t / ct;
        }
        p->blendframe = 0;
        // The shorter of the two blend lengths counts, so neither animation is faded for longer
        // than its row allows.
        p->blendframes = rt->blendin < rf->blendout ? rt->blendin : rf->blendout;
        step_blend(m, p, step, distance);
        return;
    }
    // The cut still plays one step in the same tick, so the first time shown is 1 plus the step.
    p->action = (int16_t)to;
    p->time = 1.0f;
    play_on(m, p, step, distance);
}

namespace {

// A model's pose from its packet: the blend shapes of the model's kind into
// weights (when given), the skeleton evaluated on skel (the model itself but
// for the skeleton characters, which borrow another's joints) with the joint
// overrides given; temp_action and temp_time name what was evaluated.
void pose(CharacterModel *m, KAHGOBJ_s *skel, AnimPacket *p, int count, KAJOINTANIM_s *items, kamtx_s *joints,
          om_blend_s **weights)
{
    // The hero's model has two sets of blend shapes and the others one. weights must have room for
    // that many, and entries past it are not written.
    int kind = m->character == HERO ? 2 : 1;
    om_blend_s **shapes = nullptr;
    if (!p) {
        KaHGobjEval(skel, count, items, joints);
        temp_action = -1;
    } else if (p->blending) {
        // The share of the target, from 0 on the tick the blend starts. A length of 0 counts as
        // finished instead of dividing by zero.
        float w = p->blendframes ? (float)p->blendframe / (float)p->blendframes : 1.0f;
        // Shapes and skeleton are tested separately, so a face can stay unblended while the body
        // blends, and the other way round.
        if (p->blendfrom >= 0 && p->blendfrom < ANIM_ACTIONS && p->blendto >= 0 && p->blendto < ANIM_ACTIONS &&
            m->fanmdata[p->blendfrom] && m->fanmdata[p->blendto])
            shapes = KaHGobjEvalDwaBlend(kind, nullptr, m->fanmdata[p->blendfrom], p->blendfromtime,
                                         m->fanmdata[p->blendto], p->blendtotime, w);
        if (has_anim(m, p->blendfrom) && has_anim(m, p->blendto)) {
            KaHGobjEvalAnimBlend(skel, m->anmdata[p->blendfrom], p->blendfromtime, m->anmdata[p->blendto],
                                 p->blendtotime, w, count, items, joints);
            // The target's action and time are the ones published, so shadows and debris follow
            // the animation being faded in. -1 tells the same readers that the rest pose was used.
            temp_action = p->blendto;
            temp_time = p->blendtotime;
        } else {
            KaHGobjEval(skel, count, items, joints);
            temp_action = -1;
        }
    } else {
        if (p->action >= 0 && p->action < ANIM_ACTIONS && m->fanmdata[p->action])
            shapes = KaHGobjEvalDwa(kind, nullptr, m->fanmdata[p->action], p->time);
        if (has_anim(m, p->action)) {
            KaHGobjEvalAnim(skel, m->anmdata[p->action], p->time, count, items, joints);
            temp_action = p->action;
            temp_time = p->time;
        } else {
            KaHGobjEval(skel, count, items, joints);
            temp_action = -1;
        }
    }
    if (weights)
        for (int i = 0; i < kind; i++)
            weights[i] = shapes ? shapes[i] : nullptr;
}

} // namespace

// Poses a model without drawing it, for callers that need its joints or locators. Unlike
// DrawCharacterModel it uses the model's own joints, even for the skeleton characters. locators is
// an array of 16 matrices, and entries for locators the model lacks are left untouched.
void EvalModelAnim(CharacterModel *m, AnimPacket *p, kamtx_s *mtx, kamtx_s *joints, om_blend_s **weights,
                   void *locators)
{
    if (!m || !m->obj || !p)
        return;
    pose(m, m->obj, p, 0, nullptr, joints, weights);
    if (locators) {
        kamtx_s *out = (kamtx_s *)locators;
        for (int i = 0; i < 16; i++)
            if (m->pLOCATOR[i])
                KaHGobjPOIMtx(m->obj, (uint8_t)i, mtx, joints, &out[i]);
    }
}

// Action and time of the last pose evaluated, -1 for a rest pose. The next pose of any model
// overwrites them, so they must be read straight after the call they belong to.
int32_t temp_action = -1;
float temp_time;

// ---- idles ----------------------------------------------------------------------

namespace {

bool spin_counts(const creature_s *c)
{
    // The last spinslow ticks of a spin are its slowing down and do not count as spinning. With
    // spinend 25 and spinslow 5, ticks 0 to 19 count.
    int slow = c->minfo ? c->minfo->spinslow : 0;
    return c->spin && c->spintime < c->spinend - slow;
}

// Back to the state before any idle: the opening idle may play again, no last idle is barred, and
// a full IDLEWAIT has to pass.
void reset_idle(creature_s *c)
{
    c->idleon = c->idlefirst = 0;
    c->idleaction = IDLE;
    c->idlelast = -1;
    c->obj.resttime = 0.0f;
    c->idletime = 0.0f;
    c->idleend = IDLEWAIT * 30.0f;
}

// On these levels UpdateCharacterIdle lets the hero go from one idle straight into the next,
// without the plain stand between them.
bool cold_level(void) { return Level == 0 || Level == 5 || Level == 7 || Level == 29; }

uint16_t camera_heading(void) { return (uint16_t)GameCam.yrot; }

int angle_apart(int a, int b)
{
    // The mask handles the wrap at a full turn: from 0xF000 to 0x1000 is 0x2000, not 0xE000. The
    // result lies between 0 and 0x8000, half a turn.
    int d = (b - a) & 0xFFFF;
    if (d > 0x8000)
        d -= 0x10000;
    return d < 0 ? -d : d;
}

} // namespace

// Picks the next idle and works out how long it runs; returns 0 when none can start, leaving the
// caller to reset. The first idle after a reset is action 61 if the model has it, and later ones
// are drawn at random from the rows marked as idles.
int NewCharacterIdle(creature_s *c, CharacterModel *m)
{
    if (GameMode == 1 || !m)
        return 0;
    int action = -1, repeats = 1, sound = -1;
    bool hero = c->obj.character == HERO;
    if (!c->idleon && !c->idlefirst) {
        // Marked even when the model lacks action 61, so the opening choice is made once per rest.
        c->idlefirst = 1;
        if (has_anim(m, FIRST_IDLE)) {
            action = FIRST_IDLE;
            sound = 34;
        }
    }
    if (action < 0) {
        int cand[ANIM_ACTIONS], n = 0;
        bool player_hero = c == player && hero;
        for (int a = 0; a < ANIM_ACTIONS; a++) {
            const animlist *r = m->animlist[a];
            if (!m->anmdata[a] || !r || !(r->flags & ANIM_IDLE))
                continue;
            // The player's hero skips action 41 while any of these path or bonus states is 1 or 3.
            if (player_hero && a == 41 && (GemPath == 1 || GemPath == 3 || Death == 1 || Death == 3 || Bonus == 1 ||
                                           Bonus == 3))
                continue;
            // Action 39 is offered only when his heading and the camera's are at least 0x6000, 135
            // degrees, apart.
            if (player_hero && a == 39 && angle_apart(camera_heading(), c->obj.yrot) < 0x6000)
                continue;
            cand[n++] = a;
        }
        if (n == 0)
            return 0;
        // A single candidate is taken directly. The loop below rejects the last idle played, so
        // with one candidate it could run for ever.
        if (n == 1)
            action = cand[0];
        else
            do
                action = cand[qrand() / (0xFFFF / n + 1)];
            while (action == c->idlelast);
        if (hero) {
            if (action == 40) {
                // 8 to 15 passes; action 41 below gets 2 to 5.
                repeats = 8 + qrand() / 8192;
                sound = 16;
            } else if (action == 41) {
                repeats = 2 + qrand() / 16384;
            } else if (action == FIRST_IDLE) {
                sound = 34;
            }
        }
        const animlist *r = m->animlist[action];
        // An animation that does not loop would stand on its last frame for the extra passes, so
        // it plays once.
        if (repeats > 1 && !(r && (r->flags & ANIM_LOOP)))
            repeats = 1;
    }
    c->idleon = 1;
    c->idlerepeat = (uint8_t)repeats;
    c->idlelast = c->idleaction = (int16_t)action;
    c->idletime = 0.0f;
    float L = anim_length(m->anmdata[action]);
    // In animation frames: two passes of a length of 31 are 60. The blend-out, given in ticks, is
    // taken off so that the fade begins before the last pass ends; 5 ticks at 50 a second are 3
    // frames, leaving 57.
    float end = (float)repeats * (L - 1.0f);
    const animlist *r = m->animlist[action];
    if (r && r->blendout)
        end -= (float)r->blendout * frames_per_tick();
    // A blend-out longer than the animation would make the end zero or negative; one frame is the
    // least.
    c->idleend = end < 1.0f ? 1.0f : end;
    if (sound >= 0)
        GameSfx(sound, &c->obj.pos);
    return 1;
}

// Runs after the action for the tick has been chosen and replaces a plain idle with the current
// idle animation. Any other action, a missing model or a spin that counts resets the idle state.
void UpdateCharacterIdle(creature_s *c, int id)
{
    CharacterModel *m = model_of(id);
    if (!m || !m->obj || c->obj.anim.newaction != IDLE || spin_counts(c)) {
        reset_idle(c);
        return;
    }
    c->obj.resttime += tick_seconds();
    float speed = 1.0f;
    if (has_anim(m, c->idleaction) && m->animlist[c->idleaction])
        speed = m->animlist[c->idleaction]->speed;
    // Scaled by the idle's own speed, so that idletime measures the frames played and can be
    // compared with idleend.
    c->idletime += frames_per_tick() * speed;
    if (c->idleon) {
        // An idle that has run its length goes back to the plain stand for another IDLEWAIT; on
        // the cold levels the hero starts the next one at once.
        if (c->idletime > c->idleend) {
            if (cold_level() && c->obj.character == HERO) {
                NewCharacterIdle(c, m);
            } else {
                c->idleon = 0;
                c->idleaction = IDLE;
                c->idletime = 0.0f;
                c->idleend = IDLEWAIT * 30.0f;
            }
        }
    } else if (c->idletime > c->idleend) {
        if (!NewCharacterIdle(c, m))
            reset_idle(c);
    }
    c->obj.anim.newaction = c->idleaction;
}

// ---- filling, changing and emptying slots -------------------------------------------

namespace {

MoveInfo *moves_of(int id)
{
    // Pointers to the shared tables, not copies, so the tick counts taken from the animations at
    // load reach creatures through them.
    return id == HERO ? &TarkoMoveInfo : id == SECOND ? &PemiMoveInfo : &DefaultMoveInfo;
}

// The character table's sizes onto a body, unscaled. objbot and objtop repeat the heights of min
// and max because ground and roof tests read them; users multiply by scale.
void take_sizes(obj_s *b, int id)
{
    const CharacterData *cd = &CData[id];
    b->baseradius = b->radius = cd->radius;
    b->min = cd->min;
    b->max = cd->max;
    b->objbot = cd->min.y;
    b->objtop = cd->max.y;
}

// The idle, or the first action the model has: pairs (0,1), (2,3) ...,
// the even one of a pair first.
int first_action(const CharacterModel *m)
{
    if (has_anim(m, IDLE))
        return IDLE;
    // has_anim checks the bounds, so a + 1 past the last action is harmless. If the model has no
    // animation at all, the idle's number is returned anyway and the model keeps its rest pose.
    for (int a = 0; a < ANIM_ACTIONS; a += 2) {
        if (has_anim(m, a))
            return a;
        if (has_anim(m, a + 1))
            return a + 1;
    }
    return IDLE;
}

// The path point an instance's creature starts at: the integer argument of
// its script's first command. A point past the instance's points would read
// past its table: the first point stands for it.
kavec_s instance_start(const aitab_s *inst, const aitype_s *type)
{
    // A creature without a script starts at point 0.
    int point = 0;
    if (type->cmd)
        point = (int)type->cmd[0].i;
    if (point < 0 || point >= 8 || (type->numpoints > 0 && point >= type->numpoints))
        point = 0;
    return inst->pos[point];
}

} // namespace

// Fills an empty slot with a character: ai is the instance it plays, or -1 for a body placed by
// the player's start. Returns 0, with the slot still unused, for bad arguments, an id that differs
// from the instance type's, a model not loaded, a slot in use or a body that cannot be registered.
int AddCreature(int id, int slot, int ai)
{
    if (slot < 0 || slot >= MAIN_CHARACTERS || id < 0 || id >= CHARACTER_IDS)
        return 0;
    const aitab_s *inst = nullptr;
    const aitype_s *type = nullptr;
    if (ai != -1) {
        if (ai < 0 || ai >= AI_INSTANCES)
            return 0;
        inst = &AITab[ai];
        if (inst->type >= AI_TYPES)
            return 0;
        type = &AIType[inst->type];
        if (type->character != id)
            return 0;
    }
    CharacterModel *m = model_of(id);
    creature_s *c = &Character[slot];
    if (!m || c->used)
        return 0;
    // Clears the whole record before anything is set, so a field not mentioned below starts at
    // zero. PlayerStartPos may turn the body, which is why it is called after this and not before.
    memset(c, 0, sizeof *c);
    if (!AddGameObject(&c->obj, c))
        return 0;
    obj_s *b = &c->obj;
    b->pLOCATOR = c->mtxLOCATOR;
    c->used = 1;
    c->on = 1;
    // Ticks the slot stays taken after it is switched off; ManageCreatures counts them down before
    // removing the creature.
    c->offtime = 2;
    kavec_s start = {0.0f, 0.0f, 0.0f};
    if (!inst) {
        PlayerStartPos(c, &start);
    } else {
        start = instance_start(inst, type);
        c->cmdtable = c->cmdcurr = type->cmd;
    }
    c->aiindex = (int8_t)ai;
    b->character = (int16_t)id;
    c->minfo = moves_of(id);
    b->model = m;
    take_sizes(b, id);
    // The old position equals the new one, so the first tick measures no movement from wherever
    // the slot's last creature stood.
    b->pos = b->oldpos = b->startpos = start;
    c->ai.startpos = start;
    // Only a body without an instance in the adventure becomes the player, with the level's
    // vehicle, the saved lives and fruit and the mask. LDATA must be set by then. Everything else
    // is a creature without a vehicle.
    if (!inst && Adventure) {
        b->vehicle = LDATA->player_type;
        plr_lives.value = plr_lives.shown = Game.lives;
        plr_grobos.value = plr_grobos.shown = Game.grobos;
        b->mask = &Mask;
        c->inputkind = 1;
        b->flags = OBJ_PLAYER | OBJ_CHARACTER;
    } else {
        b->vehicle = -1;
        b->mask = nullptr;
        c->inputkind = 0;
        b->flags = OBJ_CHARACTER | OBJ_CREATURE;
    }
    // Half a second of dying unless changed afterwards; ManageCreatures and player_death wait this
    // long.
    b->dieduration = 0.5f;
    int a = first_action(m);
    b->anim.action = b->anim.oldaction = b->anim.newaction = (int16_t)a;
    ResetLights(&c->lights);
    return 1;
}

// Takes the body off the object list and frees the slot at once. The rest of the record keeps its
// old contents until AddCreature clears it.
void RemoveCreature(creature_s *c)
{
    RemoveGameObject(&c->obj);
    c->used = 0;
}

// Puts every move, timer and animation of the player back to standing still. It does not place
// him; ResetPlayer and ChangeCharacter do the rest.
void ResetPlayerMoves(creature_s *c)
{
    c->idleon = c->jump = c->idlefirst = 0;
    c->slam = c->spin = c->crouch = c->tiptoe = c->sprint = c->jumphold = c->dusttime = 0;
    // Starts as held, so that a crouch button still down from before the reset is not taken for a
    // fresh press, which would start a slide if he is moving.
    c->crouchheld = 1;
    c->crouchtime = c->slamland = c->spinagain = c->slidetime = 0;
    c->idleaction = IDLE;
    c->idleend = IDLEWAIT * 30.0f;
    c->idletime = 0.0f;
    c->aiming = 0;
    c->shottime = c->shotwait = 0;
    c->nocontrol = 0;
    obj_s *b = &c->obj;
    // All three actions equal and no blend, so the next update does not fade out of the animation
    // he died in.
    b->anim.action = b->anim.oldaction = b->anim.newaction = IDLE;
    b->anim.time = 1.0f;
    b->anim.blending = 0;
    b->ticks = 0;
    b->resttime = 0.0f;
    b->attack = 0;
    b->dyrot = 0;
    b->bounce = b->shape = b->underwater = b->invincible = 0;
    b->ground = b->oldground = 3;
    b->size = b->scale = 1.0f;
    b->radius = b->baseradius;
}

void ChangeCharacter(creature_s *c, int id)
{
    if (id < 0 || id > CHARACTER_IDS - 1)
        return;
    CharacterModel *m = model_of(id);
    // Without a loaded model nothing is changed, so a body does not end up with an id whose model
    // is absent.
    if (!m)
        return;
    obj_s *b = &c->obj;
    b->character = (int16_t)id;
    c->minfo = moves_of(id);
    b->model = m;
    take_sizes(b, id);
    // The player loses any move in progress, since its timers belong to the previous character's
    // constants; other creatures only restart their animation.
    if (c == player)
        ResetPlayerMoves(c);
    else
        ResetAnimPacket(&b->anim, IDLE);
}

// ---- the player's start and reset ------------------------------------------------------

namespace {

// Ends the hub's arrival: with time and duration both zero hub_tumble has nothing to run, and a
// cleared last_hub keeps the next start from going back to a door.
void leave_tumble(void)
{
    tumble_action = -1;
    tumble_duration = tumble_time = 0.0f;
    last_level = last_hub = -1;
}

bool has_hub_door(int level)
{
    // hub is compared as an unsigned byte, where 0xFF stands for no hub.
    return level >= 0 && level < LDATA_ROWS && (uint8_t)LData[level].hub != 0xFF;
}

kavec_s level_start(void) { return pos_START ? *pos_START : kavec_s{0.0f, 0.0f, 0.0f}; }

// The start of the level or the hub; the hub's facing and tumble state.
void start_position(creature_s *c, kavec_s *out)
{
    // Only the hub has special starts, tried in order: a cut scene's fixed place, the door of the
    // level just left, then the level's own start. It also sets the body's heading there, so c
    // must already be cleared.
    obj_s *b = &c->obj;
    if (Level == LEVEL_HUB_ID) {
        // A one-shot request to arrive as if from level 21 in hub 0; it is cleared here so that
        // the next start is a normal one.
        if (gamecut_hack == 1) {
            gamecut_hack = 0;
            last_level = 21;
            last_hub = 0;
        }
        if (GameMode == 1) {
            *out = cutpos_TARKO;
            b->yrot = (uint16_t)cutang_TARKO;
            leave_tumble();
            return;
        }
        if (last_hub != -1 && last_level != -1 && has_hub_door(last_level)) {
            HubStart(c, last_hub, last_level, out);
            return;
        }
    }
    *out = level_start();
    if (Level == LEVEL_HUB_ID) {
        b->yrot = 0x8000;
        leave_tumble();
    }
}

} // namespace

void PlayerStartPos(creature_s *c, kavec_s *out) { start_position(c, out); }

// Readies the player for a new life or level. With restart set he is also placed, stood on the
// ground, turned along the rail and his vehicle reset; without it only the counters, the dead and
// lock states and the panel are reset.
void ResetPlayer(int restart)
{
    creature_s *c = player;
    obj_s *b = &c->obj;
    if (PLAYERCOUNT && restart) {
        bool level_begin = false;
        // Level 17 beyond rail point 106 takes the plain level start and leaves the level's object
        // animations as they are; elsewhere they go back to zero.
        if (Level == 17 && cp_iALONG > 106) {
            b->startpos = level_start();
        } else {
            edobjResetAnimsToZero();
            start_position(c, &b->startpos);
        }
        // The place is chosen by priority: a bonus restart, a requested checkpoint, the checkpoint
        // reached, then the start. A bonus position of exactly zero on all axes means the level
        // has none, and the next choice applies.
        if (bonus_restart && !(LDATA->bonus_position.x == 0.0f && LDATA->bonus_position.y == 0.0f &&
                               LDATA->bonus_position.z == 0.0f))
            b->pos = LDATA->bonus_position;
        else if (cp_goto)
            b->pos = cpGOTO;
        else if (cp_iRAIL != -1)
            b->pos = cpPOS;
        else {
            b->pos = b->startpos;
            level_begin = true;
        }
        // One-shot, like cp_goto below: both are cleared so that the next death does not reuse
        // them.
        bonus_restart = 0;
        ResetPlayerMoves(c);
        GetTopBot(c);
        NewTopBot(b);
        OldTopBot(b);
        float ground = NewShadowPlat(&b->pos, 0.0f);
        GetSurfaceInfo(b, 1, ground);
        // A requested checkpoint keeps the exact height it was given; the other cases may be moved
        // to the ground.
        if (cp_goto) {
            cp_goto = 0;
        } else if (Level == 6 || Level == 34 || (Level == 2 && level_begin)) {
            if (!level_begin)
                b->pos.y -= b->objbot * b->scale;
        } else if (Level != 29 && ground != NO_HEIGHT) {
            // Puts the feet, not the origin, on the ground: with ground at 2.0, objbot -0.2 and
            // scale 1 the origin goes to 2.2.
            b->pos.y = ground - b->objbot * b->scale;
        }
        // Must follow every change to pos, or the jump from the place of death would count as
        // movement on the next tick.
        b->oldpos = b->pos;
        b->mom = {0.0f, 0.0f, 0.0f};
        // Finds his rail position from the new place. The heading below is read from it, so this
        // has to come first.
        ComplexRailPosition(&b->pos, b->RPos.iRAIL, b->RPos.iALONG, &b->RPos, 0);
        if (VEHICLECONTROL == 2 || b->vehicle == 32) {
            b->yrot = 0;
            b->targetyrot = 0;
        } else if (Level == 25) {
            b->yrot = 0x4000;
        } else {
            b->yrot = (uint16_t)b->RPos.railangle;
            b->targetyrot = (int16_t)b->yrot;
        }
        // These vehicles keep state of their own and are restarted after the body has been placed
        // and turned.
        if (b->vehicle == 54 && Level == 24)
            SetWeatherStartPos(c);
        else if (b->vehicle == 99)
            ResetJeep(c);
        else if (b->vehicle == 83)
            ResetKwyll(c);
        plr_rebound = 0;
        KWYLLCAMHEIGHT = 2.5f;
        ResetLights(&c->lights);
        // Invincibility does not outlast a life.
        if (b->mask && b->mask->count >= 1) {
            // Three masks are the invincible state, so he begins the new life with two at most.
            if (b->mask->count >= 3)
                b->mask->count = 2;
            ResetLights(&b->mask->lights);
        }
    }
    if (PLAYERCOUNT) {
        plr_crates.value = plr_crates.shown = 0;
        b->size = 1.0f;
        b->dead = 0;
        b->lock = 0;
        // Help after five lost lives: a player without a mask is given one.
        if (b->mask && b->mask->count == 0 && LivesLost >= 5)
            NewMask(b->mask, &b->pos);
    }
    if (!Demo && GameMode != 1) {
        // Shows all four panel counters for one second after the reset, except in demos and cut
        // scenes.
        force_panel_grobo_update = force_panel_crate_update = force_panel_lives_update = force_panel_items_update =
            tick_rate();
    }
    boss_dead = 0;
    check_duration = check_time = point_duration = point_time = 0.0f;
}

// ---- the terrain fail-safe and the vibration record ----------------------------------------

float TerrainFailsafe(obj_s *b)
{
    // Where no ground was found, the level's fallback height stands in for it, and a body whose
    // feet are below that height is lifted onto it. A body above it keeps its place and falls
    // normally.
    if (b->shadow == NO_HEIGHT) {
        b->shadow = SAFEY;
        if (SAFEY > b->pos.y + b->objbot * b->scale)
            b->pos.y = SAFEY - b->min.y * b->scale;
    }
    return b->shadow;
}

// Both counters stop at zero; they are unsigned bytes, so counting below it would wrap to a long
// vibration.
void UpdateRumble(rumble_s *r)
{
    if (r->buzz)
        r->buzz--;
    if (r->frames)
        r->frames--;
}

void NewRumble(rumble_s *r, int power)
{
    // The strength left fades in a straight line: power 200 with 10 of 40 ticks to go is 50. A new
    // rumble no stronger than that is dropped, so a weak one cannot cut a strong one short.
    if (r->frames && r->duration && r->power * r->frames / r->duration >= power)
        return;
    r->power = (uint8_t)power;
    // A stronger rumble also lasts longer, just under a second at most: power 127 gives 24 ticks
    // at 50 a second and 29 at 60. power has to fit in a byte.
    r->frames = r->duration = (uint8_t)(tick_rate() * power / 256);
}

int NewBuzz(rumble_s *r, int ticks)
{
    // A shorter request never shortens a buzz that is running. The return value is the time left
    // either way.
    if (ticks > r->buzz)
        r->buzz = (uint8_t)ticks;
    return r->buzz;
}

// ---- the manager of each tick ------------------------------------------------------------------

namespace {

// The spawn and retire range, squared to match sq_dist. The hub and levels with a far-clip flag
// use the whole far clip, the rest at most AIVISRANGE. Without level data it is 0.
float sq_range(void)
{
    float far = LDATA ? (float)LDATA->far_clip : 0.0f;
    float r = (Level == LEVEL_HUB_ID || (LDATA && (LDATA->flags & FLAG_FAR_CLIP))) ? far
                                                                                      : (AIVISRANGE < far ? AIVISRANGE : far);
    return r * r;
}

float sq_dist(const kavec_s &a, const kavec_s &b)
{
    float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// Switches a creature off but keeps its slot for two ticks: ManageCreatures counts offtime down
// and removes it on the second tick after. Until then the slot counts as used and its instance as
// held.
void retire(creature_s *c)
{
    c->on = 0;
    c->offtime = 2;
    if (c->obj.character == CLOCK)
        clock_ok = 0;
}

// True once the bonus round has nothing left to count out, with fruit, crates and lives all at
// rest. The crate count needs 5 ticks for each crate and 5 more, so 9 crates need 50 ticks, or 60
// at the faster rate.
bool bonus_paid_out(void)
{
    return plr_bonus_grobos.value == 0 && bonus_grobo_delay == 0 && bonus_grobo_wait <= 0.0f &&
           bonus_finish_frame >= (save_bonus_crates_destroyed + 1) * (at60() ? 6 : 5) && bonus_crates_wait <= 0.0f &&
           bonus_lives == 0 && bonus_life_delay == 0 && bonus_lives_wait <= 0.0f;
}

void player_death(void)
{
    obj_s *b = &player->obj;
    if (!player->used || !b->dead)
        return;
    b->dietime += tick_seconds();
    // dietime runs until the death animation's time is over; what follows happens only then.
    if (b->dietime < b->dieduration)
        return;
    b->dietime = b->dieduration;
    // A change of mode or level already requested means this death has been dealt with. Without
    // this test a life would go on every tick until the change takes place.
    if (new_mode != -1 || new_level != -1)
        return;
    if (Demo) {
        new_level = LEVEL_TITLES;
    } else if (Bonus == 2) {
        // A death in a bonus round costs no life, but the restart waits until the winnings have
        // been counted out.
        if (bonus_paid_out()) {
            KaSoundStopStream(0);
            KaSoundStopStream(1);
            bonus_restart = 1;
            new_mode = GameMode;
        }
    } else if (TimeTrial) {
        new_mode = GameMode;
    } else if (plr_lives.value > 0) {
        plr_lives.value--;
        if (Adventure) {
            LivesLost++;
            Game.lives = (uint8_t)plr_lives.value;
        }
        // Asking for the mode already running restarts the level in it.
        new_mode = GameMode;
        plr_died = 1;
    } else {
        new_level = LEVEL_OVER;
        plr_died = 1;
    }
}

bool holds_instance(int ai)
{
    // Slots being retired still count, because they stay used until removal. An instance is thus
    // not spawned a second time while its old creature is going.
    for (int s = 1; s < MAIN_CHARACTERS; s++)
        if (Character[s].used && Character[s].aiindex == ai)
            return true;
    return false;
}

uint16_t level_flags(void)
{
    return Level >= 0 && Level < LID_PROGRESS ? Game.level[Level].flags : 0;
}

// Whether a pickup carrier of a type may spawn now.
bool pickup_allowed(int type)
{
    // Most rules have the same shape: the level permits pickups, the level's record does not yet
    // show the award, and the player is not already carrying it in this run. Neighbouring types
    // share a rule. LDATA must not be null.
    uint16_t lf = level_flags();
    int items = plr_items;
    bool level_ok = !TimeTrial && !(LDATA->flags & FLAG_NO_PICKUPS);
    switch (type) {
    case 76:
    case 77:
        return level_ok && !(lf & LEVEL_CRYSTAL) && !(items & 0x01);
    case 78:
    case 79:
        // The clock's rule is the reverse of the others: it needs the level's crystal already won,
        // or hub 5. clock_ok is cleared when a clock is retired, so it does not come back straight
        // away.
        return !TimeTrial && !Demo && (Hub == 5 || (lf & LEVEL_CRYSTAL)) && clock_ok;
    case 80:
    case 81:
        return level_ok && !(lf & LEVEL_CRATEGEM) && !(items & 0x02);
    case 82:
    case 83:
        return level_ok && !(lf & LEVEL_BONUSGEM) && !(items & 0x04) && bonusgem_ok;
    case 84:
        return level_ok && !(lf & LEVEL_RED) && !(items & 0x08);
    case 85:
        return level_ok && !(lf & LEVEL_GREEN) && !(items & 0x20);
    case 86:
        return level_ok && !(lf & LEVEL_BLUE) && !(items & 0x10);
    case 87:
        return level_ok && !(lf & LEVEL_YELLOW) && !(items & 0x40);
    case 88:
        return level_ok && !(lf & LEVEL_PURPLE) && !(items & 0x80);
    case 90:
        return !(Game.powerbits & 0x20);
    default: // 89, 91 to 94
        // Only after the boss is dead, and only if one of bits 21 to 25 of LBIT is set: 0x3E0
        // covers bits 5 to 9 after the shift by 16.
        return boss_dead == 1 && ((LBIT >> 16) & 0x3E0) != 0;
    }
}

bool respawn_running(const aitab_s *a) { return a->respawndelay > 0.0f && a->respawntime > 0.0f; }

} // namespace

// One tick of the table: the player's death, then retiring and removing creatures, then at most
// one spawn. One slot a tick is offered to the nearest instance that may appear, so a crowded
// level fills up over several ticks.
void ManageCreatures(void)
{
    float range = sq_range();
    player_death();
    const kavec_s &here = player->obj.pos;
    // 0 means none found, which works because slot 0 is the player's. The lowest free slot is
    // kept.
    int free_slot = 0;
    for (int s = 1; s < MAIN_CHARACTERS; s++) {
        creature_s *c = &Character[s];
        if (!c->used) {
            if (!free_slot)
                free_slot = s;
            continue;
        }
        if (!c->on) {
            if (c->offtime)
                c->offtime--;
            // A slot emptied here can be filled again in this same tick.
            if (!c->offtime) {
                RemoveCreature(c);
                if (!free_slot)
                    free_slot = s;
            }
            continue;
        }
        aitab_s *inst = c->aiindex >= 0 && c->aiindex < AI_INSTANCES ? &AITab[(int)c->aiindex] : nullptr;
        if (c->obj.dead) {
            c->obj.dietime += tick_seconds();
            if (c->obj.dietime >= c->obj.dieduration) {
                c->obj.dietime = c->obj.dieduration;
                retire(c);
                // An instance with no respawn delay is disarmed by its creature's death and does
                // not return. One that merely left the range stays armed and can appear again.
                if (inst && inst->respawndelay <= 0.0f)
                    inst->armed = 0;
            }
            continue;
        }
        // Measured to the instance's centre, not to the creature, so one that wanders is kept as
        // long as its territory is near. The level's second part clears out all but type 79.
        if (inst && (sq_dist(inst->centre, here) > range || (level_part_2 && inst->type != FLYING_CLOCK)))
            retire(c);
    }
    // With no slot free the slots take turns, 1, 2 and so on up to the last and back to 1, so that
    // each creature in time has to compete with nearer instances.
    if (free_slot)
        c_slot = free_slot;
    else
        c_slot = c_slot >= MAIN_CHARACTERS - 1 ? 1 : c_slot + 1;
    creature_s *cs = &Character[c_slot];
    int own = cs->used ? cs->aiindex : -1;
    int best = -1;
    float best_d = 0.0f;
    // The occupant's own instance is the one to beat. The comparison below is strict, so an
    // equally distant rival does not push it out.
    if (own >= 0 && own < AI_INSTANCES) {
        best = own;
        best_d = sq_dist(AITab[own].pos[0], here);
    }
    int count = LEVELAICOUNT < AI_INSTANCES ? LEVELAICOUNT : AI_INSTANCES;
    for (int i = 0; i < count; i++) {
        aitab_s *a = &AITab[i];
        // Timers run here for all instances, before the tests that skip one, so they count down
        // even while the creature is alive or cannot appear.
        if (a->respawntime > 0.0f && a->respawndelay > 0.0f) {
            a->respawntime -= tick_seconds();
            if (a->respawntime < 0.0f)
                a->respawntime = 0.0f;
        }
        // An instance already in play is passed over, except one with a respawn delay whose timer
        // has run out: it may appear again beside its earlier creature.
        if (holds_instance(i) && !(a->respawndelay > 0.0f && a->respawntime <= 0.0f))
            continue;
        if (a->type >= AI_TYPES)
            continue;
        if (level_part_2 && a->type != FLYING_CLOCK)
            continue;
        if (!a->armed || !model_of(AIType[a->type].character))
            continue;
        if (a->type >= 76 && a->type <= 94 && !pickup_allowed(a->type))
            continue;
        float d = sq_dist(a->pos[0], here);
        if (best < 0 || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    // If the nearest instance is still waiting for its timer nothing spawns this tick; the next
    // nearest is not tried.
    if (best < 0 || best == own || respawn_running(&AITab[best]))
        return;
    aitab_s *win = &AITab[best];
    // The place is only cleared now. The new creature comes on a later tick, once the slot has
    // been emptied and the instance wins again.
    if (cs->used) {
        retire(cs);
        return;
    }
    // Instances are ranked by their first path point but admitted by their centre, the same
    // measure the retiring test uses. Otherwise a creature could be added and retired in turn.
    if (sq_dist(win->centre, here) > range)
        return;
    int id = AIType[win->type].character;
    KaDebugMsgProlog(__FILE__, __LINE__)("ManageCreatures - new character = %s", CData[id].name ? CData[id].name : "");
    AddCreature(id, c_slot, best);
    // The timer starts at the spawn, not at the death, so the delay includes the creature's
    // lifetime.
    if (win->respawndelay > 0.0f)
        win->respawntime = win->respawndelay;
}

// ---- killing the player and the body hit walks ------------------------------------------------

int KillPlayer(obj_s *body, int type)
{
    // Refused while he is already dying, locked, in the grace time after a hit or in the middle of
    // getting on or off a vehicle. Only a hit that reaches KillGameObject returns its result; all
    // others return 0.
    if (body->dead || body->lock || body->safetime || (vtog_time < vtog_duration && vtog_blend))
        return 0;
    int mask = MaskProtection(body);
    if (mask) {
        // Protection of 1 or 2 is used up by the hit; any other non-zero value shields him without
        // loss.
        if (mask == 1 || mask == 2)
            LoseMask(body);
        return 0;
    }
    return KillGameObject(body, type);
}

// Applies one attack to the first creature it overlaps and stops there, so one call hits one
// creature. The return value reports the touch, not a kill: 1 is returned for creatures that
// cannot be hurt as well.
int HitCreatures(obj_s *attacker, int kind, int cause)
{
    if (level_part_2)
        return 0;
    for (obj_s *b : pObj) {
        // The masked comparison asks for the creature bit set and the player bit clear, so the
        // player cannot be hit by his own attack.
        if (!b || (b->flags & (OBJ_CREATURE | OBJ_PLAYER)) != OBJ_CREATURE || b->dead || b->hidden ||
            !GameObjectOverlap(attacker, b, 1))
            continue;
        // Without bit 0x100 the creature takes no harm. An immune one only notes the hit; kind 0
        // throws it along temp_yrot with death 1, kind 2 gives death 21 and other kinds death 4.
        if (b->vulnerable & 0x100) {
            if (b->flags & OBJ_IMMUNE) {
                b->hit = 1;
            } else if (kind == 0) {
                FlyGameObject(b, temp_yrot);
                KillGameObject(b, 1);
            } else {
                KillGameObject(b, kind == 2 ? 21 : 4);
            }
        }
        creature_s *c = (creature_s *)b->parent;
        if (c)
            c->tickflag = (uint8_t)cause;
        return 1;
    }
    return 0;
}

int HitItems(obj_s *collider)
{
    if (level_part_2)
        return 0;
    for (int i = 0; i < GAMEOBJECTCOUNT; i++) {
        obj_s *b = pObj[i];
        if (!b || b->dead || b->hidden || !(b->flags & OBJ_ITEM) || !GameObjectOverlap(collider, b, 0))
            continue;
        // Returns straight after the pickup, so the walk does not go on over a list PickupItem may
        // have changed. Items that overlap together are collected one per call.
        PickupItem(b);
        return 1;
    }
    return 0;
}

// ---- closing the table ---------------------------------------------------------------------------

void CloseCreatures__retail(void)
{
    // Bodies go before models, because each body points into CModel.
    for (creature_s &c : Character)
        if (c.used) {
            RemoveGameObject(&c.obj);
            c.used = 0;
        }
    for (CharacterModel &m : CModel)
        if (m.obj) {
            KaHGobjDestroy(m.obj);
            m.obj = nullptr;
        }
}

// ---- drawing ---------------------------------------------------------------------------------------

int32_t DRAWCREATURESHADOWS = 1;
// A switch read by light_creature; at 0 the creatures keep the lights they had.
int32_t LIGHTCREATURES = 1;
// In the hub this is the height of the mirror plane for every reflection, in place of the surface
// height under each body.
float HUBREFLECTY;
float KWYLLPLAYERLIFT = 0.1f;
// One-shot, set by draw_model for the player's models and cleared at the end of
// DrawCharacterModel. It lets the aiming pose bend his model and nobody else's.
int32_t plr_render;
// One-shot like plr_render: asks the next DrawCharacterModel to turn joints 0 to 3 as wheels.
int32_t jeep_draw;
int16_t temp_surface_xrot, temp_surface_yrot, temp_surface_zrot;
// While set, the list below replaces both the aiming and the wheel overrides for every model
// drawn.
int32_t DremmJointOveride;
KAJOINTANIM_s *DremmJointList;
int32_t DremmNumJoints;

namespace {

// Again several number spaces in one enum: character and vehicle ids, which share their numbers,
// then actions, deaths, body flags, level flags and levels.
enum {
    DIVING_HERO = 115,
    DIVING_SPIN = 116,
    SPIN_HERO = 8,
    SPIN_ARMS = 9,
    CRATE_COUNTER = 119,
    GLASS_CHARACTER = 127,
    SPHERE = 83,
    JEEP = 99,
    OFFROADER = 153,
    PROBE = 177,
    FRUIT = 69,
    LAUNCHER = 140,
    ICE_BLOCK = 79,
    MINE_TUB = 161,
    SUBMARINE = 32,
    ACTION_SPIN = 70,
    ACTION_SPIN_FOOT = 71,
    ACTION_GYRO_SPIN = 105,
    ACTION_OFFROADER_SHADOW = 98,
    SPIN_DEATH = 17,
    GLASS_DEATH = 18,
    BODY_PLAYER = 0x1,
    BODY_NO_SHADOW = 0x4000,
    BODY_UPSIDE_DOWN = 0x10000,
    FLAG_NO_CULL = 0x200,
    FLAG_NO_SHADOWS = 0x1000,
    SURFACE_NO_SHADOW = 0x1,
    LEVEL_GLASS = 23,
    LEVEL_MINES = 28,
    LEVEL_JEEP_RACE = 3,
    JOINTS_MAX = 256,
    LOCATORS = 16,
};

bool is_player(const obj_s *b) { return (b->flags & BODY_PLAYER) != 0; }
// VEHICLECONTROL is 0 on foot, 1 while riding and 2 while swimming; in state 1 the body's vehicle
// says which ride.
bool swimming(void) { return VEHICLECONTROL == 2; }
bool riding(int vehicle) { return VEHICLECONTROL == 1 && player->obj.vehicle == vehicle; }
bool one_of(int v, std::initializer_list<int> set)
{
    for (int s : set)
        if (v == s)
            return true;
    return false;
}

kavec_s camera_position(void)
{
    return GameCam.pos;
}

// Creature shadows are off on the levels whose ground takes none, while
// swimming and in the submarine.
bool shadows_allowed(int asked)
{
    if (!asked || !DRAWCREATURESHADOWS)
        return false;
    if (Level == 26 || Level == 29 || Level == 36 || (Level == 30 && level_part_2))
        return false;
    if (LDATA && (LDATA->flags & FLAG_NO_SHADOWS))
        return false;
    return !swimming() && !riding(SUBMARINE);
}

// Like sq_range, but with level 28 in place of the hub as the level that uses its full far clip.
// The creatures managed and the creatures drawn can therefore have different ranges.
float sq_draw_range(void)
{
    float far = LDATA ? (float)LDATA->far_clip : 0.0f;
    float r = (Level == LEVEL_MINES || (LDATA && (LDATA->flags & FLAG_FAR_CLIP))) ? far
                                                                                   : (AIVISRANGE < far ? AIVISRANGE : far);
    return r * r;
}

uint16_t surface_bits(int surface)
{
    // The mask keeps the index within 16 rows whatever surface number the terrain gives.
    return (uint16_t)TerSurface[surface & 15].flags;
}

// A joint override turning joint j by x and y radians, at unit scale.
void override_item(KAJOINTANIM_s *item, int joint, float x, float y)
{
    memset(item, 0, sizeof *item);
    uint8_t *b = (uint8_t *)item;
    const float rot[3] = {x, y, 0.0f}, scale[3] = {1.0f, 1.0f, 1.0f};
    memcpy(b + KAJOINTANIM_ROT, rot, sizeof rot);
    memcpy(b + KAJOINTANIM_SCALE, scale, sizeof scale);
    // The fields are written through byte offsets, and only the rotation is flagged as in use.
    b[KAJOINTANIM_JOINTIX] = (uint8_t)joint;
    b[KAJOINTANIM_FLAGS] = KAJOINTANIM_USE_ROT;
}

// 65536 is a full turn, so 0x4000 gives a quarter turn, about 1.571.
float angle_radians(uint16_t a) { return (float)a * 6.2831855f / 65536.0f; }

// The model whose joints a skeleton character is posed on.
CharacterModel *skeleton_of(CharacterModel *m)
{
    CharacterModel *s = nullptr;
    if (m->character == SKELETON_A)
        s = model_of(Level == 6 || Level == 34 ? (int)DIVING_HERO : (int)HERO);
    else if (m->character == SKELETON_B)
        s = model_of(SPIN_HERO);
    // Without a loaded model to borrow from, the skeleton is posed on its own joints.
    return s && s->obj ? s : m;
}

// Picks the shadow for the pose just evaluated, reading temp_action and temp_time, so it must be
// called before another model is posed. An action without shadow data falls back to the resting
// shadow at frame 1.
shadentry_s *shadow_data(const CharacterModel *m, float *frame)
{
    *frame = 1.0f;
    // The off-roader shows the shadow of action 98 whatever it is playing.
    if (m->character == OFFROADER)
        return m->shaddata[ACTION_OFFROADER_SHADOW] ? m->shaddata[ACTION_OFFROADER_SHADOW] : m->shaddatarest;
    if (temp_action >= 0 && temp_action < ANIM_ACTIONS && m->shaddata[temp_action]) {
        *frame = temp_time;
        return m->shaddata[temp_action];
    }
    return m->shaddatarest;
}

void mirror(kamtx_s *out, const kamtx_s *m, float h)
{
    *out = *m;
    // Turns the height upside down around h: the Y part of each axis changes sign and the position
    // goes to 2h - y. With h = 1, a body at 3 is mirrored at -1.
    out->m[1] = -out->m[1];
    out->m[5] = -out->m[5];
    out->m[9] = -out->m[9];
    out->m[13] = 2.0f * h - m->m[13];
}

void translate_to(kamtx_s *m, const kavec_s &p)
{
    m->m[12] = p.x;
    m->m[13] = p.y;
    m->m[14] = p.z;
}

} // namespace

// Brings the locator matrices up to date and, if asked, records how far each has moved since the
// last call. locators has to keep its contents between ticks, as the old positions are read from
// it. Locators the model lacks keep their old values.
void StoreLocatorMatrices(CharacterModel *m, kamtx_s *mtx, kamtx_s *joints, kamtx_s *locators, kavec_s *moves)
{
    for (int i = 0; i < LOCATORS; i++) {
        if (!m->pLOCATOR[i])
            continue;
        kavec_s was = {locators[i].m[12], locators[i].m[13], locators[i].m[14]};
        KaHGobjPOIMtx(m->obj, (uint8_t)i, mtx, joints, &locators[i]);
        if (moves)
            moves[i] = {locators[i].m[12] - was.x, locators[i].m[13] - was.y, locators[i].m[14] - was.z};
    }
}

// Poses a model, refreshes its locators, adds the animation's debris and then draws body, mirror
// image and shadow. With draw 0 everything but the rendering still happens, so locators stay
// current for creatures that are not shown. Returns the renderer's result, 0 if nothing was drawn.
int DrawCharacterModel(CharacterModel *model, AnimPacket *packet, kamtx_s *m, kamtx_s *shadow, int draw,
                       kamtx_s *reflect, kamtx_s *locators, kavec_s *moves, obj_s *body)
{
    static KAJOINTANIM_s aim[1], wheels[4];
    // Shared by all calls and overwritten by the next pose, so the body, its reflection and its
    // shadow are finished before another model is begun.
    static kamtx_s joints[JOINTS_MAX];
    obj_s *pb = &player->obj;
    override_item(&aim[0], 0, angle_radians((uint16_t)-pb->aimxrot), angle_radians((uint16_t)-pb->aimyrot));
    if (jeep_draw) {
        int rate = tick_rate();
        // One turn a second at either rate: at 50 ticks, frame 25 gives 32768, half a turn.
        float turn = angle_radians((uint16_t)((GameTimer.frame % (uint32_t)rate) * 65536u / (uint32_t)rate));
        for (int j = 0; j < 4; j++)
            override_item(&wheels[j], j, turn, 0.0f);
    }
    if (!m || !model || !model->obj)
        return 0;
    CharacterModel *skel = skeleton_of(model);
    int count = 0;
    KAJOINTANIM_s *items = nullptr;
    // Overrides are chosen by "last one wins": aiming, then wheels, then the external list. They
    // are not combined.
    if (plr_render && player->aiming && VEHICLECONTROL != 1 && one_of(skel->character, {HERO, LAUNCHER, SKELETON_A})) {
        count = 1;
        items = aim;
    }
    if (jeep_draw) {
        count = 4;
        items = wheels;
    }
    if (DremmJointOveride) {
        count = DremmNumJoints;
        items = DremmJointList;
    }
    om_blend_s *shapes[2] = {nullptr, nullptr};
    pose(model, skel->obj, packet, count, items, joints, shapes);
    // The extra glass pass draws the same pose again. Storing locators then would compare them
    // with themselves and make every movement zero.
    if (locators && !glass_draw)
        StoreLocatorMatrices(model, m, joints, locators, moves);
    if (locators && temp_action >= 0 && !Paused && !glass_draw) {
        // Names the body only for the length of the call; the debris started in it belongs to that
        // body.
        anim_debris_owner = body;
        AddAnimDebris(model, locators, temp_action, temp_time);
        anim_debris_owner = nullptr;
    }
    int rendered = 0;
    if (draw) {
        // In death 18 the hero is drawn with one set of shapes instead of two.
        int kind = model->character == HERO ? (pb->dead == GLASS_DEATH ? 1 : 2) : 1;
        rendered = KaHGobjRndrMtxDwa(model->obj, m, kind, nullptr, joints, shapes);
        if (model->character == PROBE && body)
            DrawProbeFX(body);
        if (reflect)
            KaHGobjRndrMtxDwa(model->obj, reflect, kind, nullptr, joints, shapes);
        if (shadow && model->shadhdr) {
            float frame;
            shadentry_s *data = shadow_data(model, &frame);
            if (data)
                ShadRndr(shadow, data, frame, CData[model->character].shadow);
        }
    }
    // Cleared here so that the next model drawn does not inherit the player's aim or the turning
    // wheels.
    plr_render = 0;
    jeep_draw = 0;
    return rendered;
}

namespace {

// What one record's draw has worked out before its models are drawn.
struct drawn_s {
    creature_s *c;
    obj_s *b;
    // 0 means work out matrices and locators but render nothing.
    int draw;
    bool shadows;      // drawn shadows are on for this pass
    uint16_t heading;  // the draw heading
    kamtx_s *reflect;  // null: no mirror image
    kamtx_s *shadow;   // null: no shadow
    // reflect and shadow point at these two matrices inside the record, so a copied record would
    // still point into the original.
    kamtx_s mirrored;
    kamtx_s flat;
};

// Collects all reasons for leaving the shadow out: no ground found, a surface or body that takes
// none, the frozen state, the glass pass, death 8, the skeleton models and the rides listed below.
bool wants_shadow(const drawn_s &d, const CharacterModel *main)
{
    const obj_s *b = d.b;
    if (!d.shadows || b->shadow == NO_HEIGHT || (surface_bits(b->surface) & SURFACE_NO_SHADOW) || d.c->nocontrol ||
        glass_draw || (b->flags & BODY_NO_SHADOW) || b->dead == 8)
        return false;
    if (main && (main->character == SKELETON_A || main->character == SKELETON_B))
        return false;
    if (is_player(b))
        return !(VEHICLECONTROL == 1 && one_of(b->vehicle, {JEEP, MINE_CART, MINE_TUB}));
    return b->vehicle != MINE_TUB;
}

void build_shadow(drawn_s &d, const CharacterModel *main)
{
    d.shadow = nullptr;
    if (!wants_shadow(d, main))
        return;
    const obj_s *b = d.b;
    kavec_s size;
    // Sized by how high the body is above the ground it falls on.
    ScaleFlatShadow(&size, b->pos.y, b->shadow, b->scale);
    KaMtxSetScale(&d.flat, &size);
    KaMtxRotateY(&d.flat, d.heading);
    KaMtxRotateZ(&d.flat, b->surface_zrot);
    KaMtxRotateX(&d.flat, b->surface_xrot);
    // Lifted off the ground so that the two surfaces do not fight for the same depth. The player's
    // off-roader adds as much again and level 3 another 0.05, so the highest lift is 0.1.
    float lift = 0.025f;
    if (is_player(b) && VEHICLECONTROL == 1 && b->vehicle == OFFROADER)
        lift += 0.025f;
    if (Level == LEVEL_JEEP_RACE)
        lift += 0.05f;
    translate_to(&d.flat, {b->pos.x, b->shadow + lift, b->pos.z});
    temp_surface_xrot = (int16_t)b->surface_xrot;
    temp_surface_yrot = (int16_t)d.heading;
    temp_surface_zrot = (int16_t)b->surface_zrot;
    d.shadow = &d.flat;
}

void build_reflection(drawn_s &d, const kamtx_s *m)
{
    const obj_s *b = d.b;
    d.reflect = nullptr;
    // No mirror image without a reflecting surface, for the player's death 2, or in the glass
    // pass.
    if (b->surfaceheight == NO_HEIGHT || (is_player(b) && b->dead == 2) || glass_draw)
        return;
    mirror(&d.mirrored, m, Level == LEVEL_HUB_ID ? HUBREFLECTY : b->surfaceheight);
    d.reflect = &d.mirrored;
}

// The hero's spins draw a spinning model in place of his own: the diving
// spin while swimming, the counting spin on foot (with the hanging arms
// while he hangs). 1 when the record was drawn so.
bool draw_spin(drawn_s &d)
{
    creature_s *c = d.c;
    obj_s *b = d.b;
    // The slowing end of a spin does not count, so the normal model is back before the spin timer
    // has run out.
    if (b->dead || !spin_counts(c))
        return false;
    bool swim = swimming() && is_player(b);
    if (!swim && b->character != HERO)
        return false;
    int id = swim ? (int)DIVING_SPIN : SKELETALTARKO ? (int)SKELETON_B : (int)SPIN_HERO;
    CharacterModel *m = model_of(id);
    if (!m || !m->obj)
        return false;
    kavec_s s = {b->scale, b->scale, b->scale};
    KaMtxSetScale(&c->mtx, &s);
    if (swim)
        KaMtxRotateZ(&c->mtx, c->spintime * (at60() ? 0x1555 : 0x1999));
    else
        KaMtxRotateY(&c->mtx, c->spintime * (at60() ? 0xEAAB : 0xE667));
    KaMtxRotateX(&c->mtx, b->xrot);
    KaMtxRotateY(&c->mtx, (uint16_t)(b->yrot + 0x8000));
    translate_to(&c->mtx, b->pos);
    int action = swim ? ACTION_SPIN : (b->shape ? ACTION_SPIN : ACTION_SPIN_FOOT);
    static kamtx_s joints[JOINTS_MAX];
    auto spin_pose = [&](CharacterModel *model) {
        if (has_anim(model, action) && c->minfo) {
            // Spreads the animation over the length of a spin with three chained ones. With
            // spinticks and chainspinticks both 20 that is 80 ticks, so tick 40 of a length of 31
            // shows frame 0.5 * 30 + 1 = 16.
            int ticks = 3 * c->minfo->chainspinticks + c->minfo->spinticks;
            float f = ticks ? (float)c->spintime / (float)ticks : 0.0f;
            KaHGobjEvalAnim(model->obj, model->anmdata[action], f * (model->anmdata[action]->length - 1.0f) + 1.0f, 0,
                            nullptr, joints);
        } else {
            KaHGobjEval(model->obj, 0, nullptr, joints);
        }
    };
    spin_pose(m);
    StoreLocatorMatrices(m, &c->mtx, joints, c->mtxLOCATOR, c->momLOCATOR);
    build_reflection(d, &c->mtx);
    build_shadow(d, m);
    if (d.draw) {
        SetCreatureLights(c);
        KaHGobjRndrMtx(m->obj, &c->mtx, 1, nullptr, joints);
        if (d.reflect)
            KaHGobjRndrMtx(m->obj, d.reflect, 1, nullptr, joints);
        if (d.shadow && m->shaddatarest)
            ShadRndr(d.shadow, m->shaddatarest, 1.0f, CData[id].shadow);
        CharacterModel *arms = !swim && b->shape ? model_of(SPIN_ARMS) : nullptr;
        if (arms && arms->obj) {
            // Overwrites the shared joints, so the arms are posed only after the body, its
            // reflection and its shadow are drawn.
            spin_pose(arms);
            KaHGobjRndrMtx(arms->obj, &c->mtx, 1, nullptr, joints);
        }
    }
    return true;
}

// The models face the other way from the body's heading, hence the half turn. For the player later
// cases replace earlier ones: deaths 3 and 8 keep the plain heading, the frozen state takes the
// camera's, and the gyro's spin turns him once.
uint16_t draw_heading(const creature_s *c)
{
    const obj_s *b = &c->obj;
    uint16_t h = (uint16_t)(b->yrot + 0x8000);
    if (!is_player(b))
        return h;
    if (b->dead == 3 || b->dead == 8)
        h = b->yrot;
    if (c->nocontrol)
        h = camera_heading();
    if (c->spin && b->anim.newaction == ACTION_GYRO_SPIN && GyroMoveInfo.spinticks)
        h = (uint16_t)(b->yrot - (c->spintime * 65536) / GyroMoveInfo.spinticks);
    return h;
}

// The order of the rotations is the difference between the two branches: swimmers and low rides
// roll and pitch before the heading is applied, everyone else turns first.
void build_matrix(drawn_s &d)
{
    creature_s *c = d.c;
    obj_s *b = d.b;
    kamtx_s *m = &c->mtx;
    bool player_body = is_player(b);
    bool rides_low = (!player_body && b->vehicle == MINE_TUB) || (player_body && swimming()) ||
                     (player_body && VEHICLECONTROL == 1 && one_of(b->vehicle, {SUBMARINE, MINE_TUB, MINE_CART}));
    if (rides_low) {
        kavec_s s = {b->scale, b->scale, b->scale};
        KaMtxSetScale(m, &s);
        KaMtxRotateZ(m, b->zrot);
        bool sub = player_body && VEHICLECONTROL == 1 && b->vehicle == SUBMARINE;
        // The cast to a signed angle comes before the division: a pitch of 0xF000 is -4096 and
        // becomes -1024, a quarter of the tilt. Unsigned it would give 0x3C00, almost a quarter
        // turn.
        KaMtxRotateX(m, sub ? (int16_t)b->xrot / 4 : b->xrot);
        KaMtxRotateY(m, d.heading);
    } else {
        kavec_s s = {b->scale, b->scale, b->scale};
        if (Level == LEVEL_GLASS && b->character == GLASS_CHARACTER) {
            int period = at60() ? 36 : 30;
            int p = (int)((GameTimer.frame % (uint32_t)period) * 65536u / (uint32_t)period);
            // A wobble of 5 percent with a period of 0.6 seconds. X follows the sine and the other
            // axes the cosine, so the body is widest in one direction a quarter period after the
            // other.
            s.x = b->scale * (1.0f + 0.05f * KaSin(p));
            s.y = s.z = b->scale * (1.0f + 0.05f * KaCos(p));
            s.x = s.x < 0.0f ? 0.0f : s.x;
            s.y = s.z = s.y < 0.0f ? 0.0f : s.y;
        } else if (b->flags & BODY_UPSIDE_DOWN) {
            // Hung upside down by mirroring the height, not by rotating, so left and right stay in
            // place.
            s.y = -s.y;
        }
        KaMtxSetScale(m, &s);
        KaMtxRotateY(m, d.heading);
        KaMtxRotateZ(m, b->zrot);
        KaMtxRotateX(m, b->xrot);
    }
    translate_to(m, b->pos);
}

CharacterModel *slot_model(int slot)
{
    // Takes a slot of CModel, not a character id, and gives null for an empty slot.
    return slot >= 0 && slot < CMODEL_SLOTS && CModel[slot].obj ? &CModel[slot] : nullptr;
}

// Decides what stands in for the body: the model of its death if one is loaded, and above that the
// skeleton, for a player shown as one or flashing through death 17.
CharacterModel *main_model(const drawn_s &d)
{
    const obj_s *b = d.b;
    CharacterModel *m = b->model;
    CharacterModel *death = b->dead ? slot_model(b->diemodel) : nullptr;
    if (death && death != m)
        m = death;
    if (is_player(b) && (b->character == HERO || b->character == DIVING_HERO)) {
        int period = at60() ? 12 : 10;
        // Five flashes a second: skeleton for the first 5 of every 10 ticks, or 6 of 12.
        bool flash = b->dead == SPIN_DEATH && (int)(GameTimer.frame % (uint32_t)period) < period / 2;
        CharacterModel *skeleton = model_of(SKELETON_A);
        if ((SKELETALTARKO || flash) && skeleton && skeleton->obj)
            m = skeleton;
    }
    return m;
}

bool ride_on(int vehicle)
{
    // The vehicles drawn as a second model beside the character. Their vehicle ids are used
    // directly as character ids when the model is looked up.
    return one_of(vehicle, {SUBMARINE, 59, MECH, 107, MINE_CART, OFFROADER, 160, MINE_TUB, FIRE_ENGINE});
}

// The model that goes with the main one: a second death model comes first, then the first matching
// case of the chain. The order matters, since the player's aiming, frozen and riding states can
// overlap. Returns null if the partner's model is not loaded.
CharacterModel *second_model(const drawn_s &d, const CharacterModel *main)
{
    const creature_s *c = d.c;
    const obj_s *b = d.b;
    CharacterModel *death = b->dead ? slot_model(b->diemodel) : nullptr;
    CharacterModel *two = b->diemodel2 != 0xFF ? slot_model(b->diemodel2) : nullptr;
    // A second death model equal to the one already drawn is skipped, so nothing is drawn twice.
    if (two && two != main && two != death)
        return two;
    bool player_body = is_player(b);
    int id = -1;
    if (b->character == 17)
        id = 18;
    else if (b->character == 109)
        id = 61;
    else if (b->character == 36 && b->anim.action == 0)
        id = 135;
    else if (b->character == HERO && !b->dead && (b->anim.newaction == 37 || b->anim.newaction == 38))
        id = FRUIT;
    else if (player_body && b->character == HERO && c->aiming && VEHICLECONTROL == 0)
        id = LAUNCHER;
    else if (player_body && c->nocontrol)
        id = ICE_BLOCK;
    else if (player_body && VEHICLECONTROL == 1 && ride_on(b->vehicle) && !(vtog_duration > vtog_time))
        id = b->vehicle;
    else if (!player_body && b->vehicle == MINE_TUB)
        id = MINE_TUB;
    CharacterModel *m = id >= 0 ? model_of(id) : nullptr;
    return m && m->obj ? m : nullptr;
}

// Props that only hold while the packet blends between two actions they
// both have.
bool skip_while_blending(const CharacterModel *m, const AnimPacket *p)
{
    if (!one_of(m->character, {FRUIT, 107, LAUNCHER, 160}) || !p->blending)
        return false;
    // A prop that has only one of the two animations would drop to its rest pose for the length of
    // the blend, so it is left out until the blend is over.
    return !has_anim(m, p->blendfrom) || !has_anim(m, p->blendto);
}

void draw_model(drawn_s &d, CharacterModel *m, kamtx_s *shadow, kamtx_s *locators, kavec_s *moves)
{
    if (skip_while_blending(m, &d.b->anim))
        return;
    // Works on copies, because the extra scale below must not reach the second model, which uses
    // the same matrices.
    kamtx_s mtx = d.c->mtx, sh, rf;
    kamtx_s *pshadow = shadow, *preflect = d.reflect;
    if (Level == LEVEL_MINES && m->character == GLASS_CHARACTER) {
        const kavec_s k = {1.2987013f, 1.2987013f, 1.2987013f};
        KaMtxPreScale(&mtx, &k);
        if (shadow) {
            sh = *shadow;
            KaMtxPreScale(&sh, &k);
            pshadow = &sh;
        }
        if (d.reflect) {
            rf = *d.reflect;
            KaMtxPreScale(&rf, &k);
            preflect = &rf;
        }
    }
    plr_render = is_player(d.b) ? 1 : 0;
    // These two characters are lit by the level's lights instead of the creature's.
    if (d.draw && (m->character == 175 || m->character == 176))
        SetLevelLights();
    // Only this model has its first four joints turned as wheels; DrawCharacterModel clears the
    // request.
    if (m->character == OFFROADER)
        jeep_draw = 1;
    DrawCharacterModel(m, &d.b->anim, &mtx, pshadow, d.draw, preflect, locators, moves, d.b);
}

// The vehicles that draw themselves. 1 when the record was handed over.
bool draw_vehicle(drawn_s &d, int *drew)
{
    creature_s *c = d.c;
    obj_s *b = d.b;
    int ch = b->character;
    if (ch != SPHERE && ch != JEEP && !one_of(ch, {54, 129, 139}))
        return false;
    if (d.draw)
        SetCreatureLights(c);
    if (ch == SPHERE) {
        // The sphere takes the body's heading itself: the half turn of the
        // draw heading belongs to the character models.
        KaMtxSetRotationY(&c->mtx, b->yrot);
        translate_to(&c->mtx, {b->pos.x, b->pos.y + KWYLLPLAYERLIFT, b->pos.z});
        DrawKwyll(c);
    } else if (ch == JEEP) {
        // The record is still reported as handled, with drew at 0, so the caller neither draws it
        // as a character nor counts it as drawn.
        if (!DrawPlayerJeep(c))
            return *drew = 0, true;
    } else {
        DrawGlider(c);
        // DrawGlider leaves its matrix in mTEMP; it is kept here so that the creature's own matrix
        // matches what was drawn.
        c->mtx = mTEMP;
    }
    *drew = 1;
    return true;
}

} // namespace

// Goes through the records and draws each by the first route that takes it: self-drawing vehicle,
// spinning model, or main model with an optional partner. The drawn field counts passes in a row,
// so a creature skipped this pass goes back to 0.
void DrawCreatures__retail(creature_s *list, int count, int draw, int shadows)
{
    drawn_s d;
    d.draw = draw;
    d.shadows = shadows_allowed(shadows);
    float range2 = sq_draw_range();
    // The square of the scale, to match the squared distances. Between the normal and the widened
    // range creatures are drawn only for the wider view.
    float wide2 = range2 * om_wide.draw_scale_sq;
    uint16_t flags = LDATA ? LDATA->flags : 0;
    kavec_s cam = camera_position();
    for (int i = 0; i < count; i++) {
        creature_s *c = &list[i];
        obj_s *b = &c->obj;
        om_interp_key(c);
        d.c = c;
        d.b = b;
        // Leaves before drawn is touched, so a player hidden by a finish, a lock or a warp keeps
        // his earlier count.
        if (is_player(b) && (in_finish_range == tick_rate() || b->lock || (Level == LEVEL_HUB_ID && warp_level != -1)))
            continue;
        int was = b->drawn;
        b->drawn = 0;
        if (!c->used || !c->on || !b->model || b->dead == 4 || b->dead == 7 || b->dead == 22)
            continue;
        // The glass level is drawn in two passes: the glass character alone while glass_phase is
        // set, everyone else while it is not.
        if (Level == LEVEL_GLASS && (b->character == GLASS_CHARACTER) != (glass_phase != 0))
            continue;
        if (b->hidden) {
            if (b->character == CRATE_COUNTER && draw)
                Draw3DCrateCount(&b->pos, b->yrot);
            continue;
        }
        // Blinks during the grace time after a hit: bit 1 of the counter shows him for two ticks
        // and hides him for two. Counts 7 and 6 are drawn, 5 and 4 are not.
        if (b->safetime && !(b->safetime & 2))
            continue;
        if (!editor_active && !(flags & FLAG_NO_CULL)) {
            // Height is left out, so a creature far above or below the camera is still within
            // range.
            float dx = b->pos.x - cam.x, dz = b->pos.z - cam.z;
            float d2 = dx * dx + dz * dz;
            if (d2 > wide2)
                continue;
            // Out here the count starts again on each pass, so drawn stays at 1 and code that
            // reads it can tell the creature from one in normal range.
            if (d2 > range2)
                was = 0;
        }
        d.heading = draw_heading(c);
        int drew = 0;
        if (draw_vehicle(d, &drew)) {
            if (drew)
                b->drawn = was + 1;
            continue;
        }
        if (draw_spin(d)) {
            b->drawn = was + 1;
            continue;
        }
        build_matrix(d);
        build_reflection(d, &c->mtx);
        CharacterModel *m = main_model(d);
        CharacterModel *two = second_model(d, m);
        // Needs the main model, since skeletons cast no shadow, and so comes after main_model.
        build_shadow(d, m);
        if (draw)
            SetCreatureLights(c);
        draw_model(d, m, d.shadow, c->mtxLOCATOR, c->momLOCATOR);
        if (two) {
            // The player's larger rides cast no second shadow over the one drawn with his own
            // model.
            bool no_shadow = is_player(b) && one_of(two->character, {MECH, JEEP, OFFROADER, FIRE_ENGINE});
            draw_model(d, two, no_shadow ? nullptr : d.shadow, c->mtxLOCATOR2, c->momLOCATOR2);
        }
        b->drawn = was + 1;
    }
    om_interp_key(nullptr);
    // Both hold for one pass only; the caller sets them again for the next glass pass.
    glass_draw = 0;
    glass_phase = 0;
    if (draw)
        SetLevelLights();
}

// ---- the hero and the second character on foot, swimming, the toggle hop ----------
//
// The player tick moves the body horizontally and then asks one action
// routine to turn the pad into moves and vertical speed, and one animation
// routine for the action to show. The hero and the second character share
// one routine with the second character's differences as switches, so the
// two cannot drift apart where the game treats them alike.

int32_t plr_tumblehack;
int32_t plr_tocam_wait;
// Where the running hero looks: -1 left, 1 right, 0 ahead. UpdateChaseRunAnim changes it at random
// when plr_tocam_wait runs out.
int32_t plr_tocam_turn;

namespace {

// Pad bits as the moves read them.
enum : uint32_t {
    PAD_TIPTOE = 0x01,
    PAD_SPRINT = 0x02,
    PAD_AIM = 0x04,
    // Either of two buttons, and the same pair fires the launcher while he aims.
    PAD_CROUCH = 0x08 | 0x20,
    PAD_JUMP = 0x40,
    PAD_SPIN = 0x80,
};
// Powers of the game record's powers byte.
enum { POWER_DOUBLEJUMP = 0x02, POWER_LONGSPIN = 0x04, POWER_LAUNCHER = 0x08, POWER_SPRINT = 0x10, POWER_SUPERSLAM = 0x20 };
// Attack kinds the action routines report: a slam and a super slam hurt
// while falling, the slide as the second character's kick; the returned
// value always carries ATTACK_ALL_SIDES, the body only while the mask makes
// him invincible.
enum {
    ATTACK_SLAM = ATTACK_FALL_NEAR,
    ATTACK_SUPERSLAM = ATTACK_FALL_FAR,
    ATTACK_SLIDE = ATTACK_SECOND,
    ATTACK_FALL = ATTACK_FROM_ABOVE,
    ATTACK_ALL = ATTACK_ALL_SIDES,
};
enum { MASK_INVINCIBLE = 3 };
enum {
    MENU_POWERS = 31,
    MENU_TALK = 33,
    LEVEL_FIRE_BOSS = 22,
    SWIMMER = 115,
};
// Animations the on-foot routines choose.
enum {
    // The two dive actions repeat the numbers of A_JUMP and A_RUNJUMP. They are separate names for
    // the hop onto a vehicle, so changing one does not change the other.
    A_CRAWL = 2, A_CROUCH_DOWN = 3, A_CROUCH = 4, A_STAND_UP = 5, A_FALL = 25, A_FROZEN = 30, A_SLAM_GETUP = 31,
    A_HANG = 32, A_IDLE = 34, A_JUMP = 44, A_HIGHJUMP_A = 45, A_HIGHJUMP_B = 46, A_LAND = 48, A_LAND_STANDING = 49,
    A_LOOK_LEFT = 50, A_PULLUP = 54, A_LOOK_RIGHT = 57, A_RUN = 58, A_ICE_PUSH = 63, A_ICE_SLIDE = 64,
    A_SLAM = 65, A_SLIDE = 67, A_RUNJUMP = 68, A_SWEEP = 70, A_SPRINT = 72, A_SUPERSLAM = 75, A_SWIM = 76,
    A_HANG_MOVE = 77, A_AIM = 78, A_AIM_FIRE = 79, A_AIM_MOVE = 80, A_LEDGE = 81, A_TIPTOE = 83, A_WADE = 114,
    A_WALK = 116, A_DIVE_UP = 44, A_DIVE_DOWN = 68,
};
// The sounds and game-debris rows of the moves.
enum {
    SFX_SLIDE = 18, SFX_SLAMLAND = 17, SFX_SPIN = 19, SFX_SWEEP = 26, SFX_LETGO = 28, SFX_SWIM = 39,
    SFX_STROKE = 40, SFX_JUMP = 47, SFX_LAUNCH = 6, SFX_KICK = 70,
    DEB_SPARKLE_A = 11, DEB_SPARKLE_B = 12, DEB_SLAM_A = 13, DEB_SLAM_B = 14, DEB_JUMP_A = 16, DEB_JUMP_B = 17,
    DEB_LAUNCH_A = 81, DEB_LAUNCH_B = 82,
};
constexpr int PUFF_VOLUME = 0x2FFF, STROKE_PITCH = 1411;

// What sets the second character apart from the hero.
struct foot_rules_s {
    bool hero;
};
const foot_rules_s HERO_RULES = {true}, SECOND_RULES = {false};

// The buttons the moves see: none without a pad, in the first second of the
// level, while the screen fades and while the powers or talk menu is up.
struct buttons_s {
    uint32_t held, pressed;
};

buttons_s buttons_of(const kapad_s *pad)
{
    if (!pad || GameTimer.frame < (uint32_t)tick_rate() || fadeval > 0 || Cursor.menu == MENU_POWERS ||
        Cursor.menu == MENU_TALK)
        return {0, 0};
    return {(uint32_t)pad->buttons, (uint32_t)pad->buttons_new};
}

// ExtraMoves grants every power at once, whatever the saved game says.
bool has_power(int bit) { return ExtraMoves || (Game.powerbits & bit); }
int mask_level(const obj_s *b) { return b->mask ? b->mask->count : 0; }
bool fire_boss_holds(void) { return Level == LEVEL_FIRE_BOSS && FireBossHoldPlayer; }
// No frozen state is kept in this build's records: nothing freezes the hero.
bool frozen(const creature_s *) { return false; }
const MoveInfo *moves_for(const creature_s *c, const foot_rules_s *r)
{
    return c->minfo ? c->minfo : r->hero ? &TarkoMoveInfo : &PemiMoveInfo;
}
// The same rule as spin_counts, but with the constants given, which matters for the swimmer, whose
// table is not the one in minfo.
bool counts(const creature_s *c, const MoveInfo *mi) { return c->spin && c->spintime < c->spinend - mi->spinslow; }
// Height per tick of a jump's rise: a jumpheight of 1.2 over 12 riseticks is 0.1. The rise holds
// this speed, so the height reached depends on how many ticks it lasts.
float rise_speed(const MoveInfo *mi) { return mi->jumpheight / (float)mi->riseticks; }
bool moving(const obj_s *b, const MoveInfo *mi) { return b->fmomabs >= mi->movespeed; }
// Height of the feet. objbot is unscaled and normally negative or zero.
float bottom(const obj_s *b) { return b->pos.y + b->objbot * b->scale; }

// The launcher's timers are bytes fed an animation length times the tick
// rate; a long animation pins them at their largest value rather than
// wrapping round to a short wait.
uint8_t saturate_u8(float v) { return v >= 255.0f ? 255 : v <= 0.0f ? 0 : (uint8_t)v; }

void puff(obj_s *b)
{
    AddGameDebris(DEB_JUMP_A, &b->pos);
    AddGameDebris(DEB_JUMP_B, &b->pos);
}

// Common start of a jump from the ground. type selects the height rule and the animation, and
// frames is the length of the rise, which jumping may extend while the button is held.
void start_jump(creature_s *c, int type, int frames)
{
    obj_s *b = &c->obj;
    c->jumptype = (uint8_t)type;
    if (type == 0)
        c->jumpside = qrand() >= 0x8000 ? 1 : 0;
    c->jumpframes = (int16_t)frames;
    c->jumpframe = 0;
    c->jump = 1;
    c->jumpbounce = 1;
    // Stays set until the button is released, so one press gives one jump even if he lands with
    // the button still down.
    c->jumplatch = 1;
    // He leaves the ground before vertical runs in the same tick, so the rise begins at once.
    b->ground = 0;
    b->anim.time = 1.0f;
    puff(b);
    GameSfx(SFX_JUMP, &b->pos);
}

// The hang from bars: the ground step hangs him; here he is held under the
// bar, pulls up, or lets go.
void hang(creature_s *c, const MoveInfo *mi, const buttons_s &in)
{
    obj_s *b = &c->obj;
    // shape is 0 unless he is hanging.
    if (!b->shape)
        return;
    c->slam = 0;
    c->jumphold = 0;
    // Ends the jump that brought him to the bar: state 6 with no frames of rise left, shown as a
    // fall if he drops.
    if (c->jump && c->jump != 6) {
        c->jump = 6;
        c->jumptype = 4;
        c->jumpframe = c->jumpframes;
    }
    if (in.pressed & PAD_JUMP) {
        b->shape = 0;
        b->mom.y = 0.0f;
        // A non-zero state also keeps jumping, which runs later in the tick, from turning this
        // same press into a new jump.
        c->jump = 6;
        c->jumptype = 4;
        c->jumpframe = c->jumpframes;
        GameSfx(SFX_LETGO, &b->pos);
        return;
    }
    // Set anew every tick, so neither gravity nor a change of size pulls him off the bar. With the
    // roof at 5, hangdrop 0.2 and a top of 0.9 at scale 1, he is held at 3.9.
    b->pos.y = b->roofheight - mi->hangdrop - b->max.y * b->scale;
    if (in.held & PAD_CROUCH)
        b->shape = 2;
}

void tiptoe_and_sprint(creature_s *c, const foot_rules_s *r, const buttons_s &in)
{
    // Neither gait is possible in the air, while aiming, when thrown back or when the fire boss
    // holds him. Tiptoe is the hero's alone; the sprint also needs its power.
    const bool free = (c->obj.ground || plr_allow_jump) && !c->aiming && !plr_rebound && !fire_boss_holds();
    c->tiptoe = r->hero && free && (in.held & PAD_TIPTOE);
    c->sprint = free && (in.held & PAD_SPRINT) && has_power(POWER_SPRINT);
}

void launcher(creature_s *c, const MoveInfo *mi, const buttons_s &in)
{
    obj_s *b = &c->obj;
    // Clearing aiming here matters: a level that forbids the launcher must not leave the flag set
    // from before.
    if (!has_power(POWER_LAUNCHER) || Level == LEVEL_HUB_ID || (Level >= 21 && Level <= 24)) {
        c->aiming = 0;
        return;
    }
    // Runs before jumping and crouching in the tick, and both respect the flag. That is how the
    // crouch button can fire the shot without making him crouch.
    c->aiming = (in.held & PAD_AIM) && b->ground && !c->jump && !c->crouch && !c->slidetime && !c->slam &&
                !counts(c, mi) && !b->shape && !frozen(c);
    // One shot per press, and none while the last shot's animation or pause is still counting or
    // the aim has been lost.
    if (!c->aiming || !(in.pressed & PAD_CROUCH) || c->shottime || c->shotwait || c->aimlost)
        return;
    AddFlyingGrobo(&plr_target_pos[0], &plr_target_dir, 1);
    const float rate = (float)tick_rate();
    c->shottime = saturate_u8(ModelAnimDuration(b->character, A_AIM_FIRE, 0.0f, 0.0f) * rate);
    // A fifth of a second longer than the animation: a shot of 25 ticks is followed by a wait of
    // 35 in all. The saturation keeps a sum above 255 from wrapping to a short wait.
    c->shotwait = saturate_u8((float)c->shottime + (at60() ? 12.0f : 10.0f));
    AddGameDebris(DEB_LAUNCH_A, &plr_target_pos[0]);
    AddGameDebris(DEB_LAUNCH_B, &plr_target_pos[0]);
    GameSfx(SFX_LAUNCH, &b->pos);
}

bool may_jump(const creature_s *c)
{
    const obj_s *b = &c->obj;
    // jumpgrace lets him still jump shortly after walking off an edge.
    if (!b->ground && !c->jumpgrace)
        return false;
    if (Level == LEVEL_HUB_ID && b->ground) {
        float dx = b->pos.x - loadsavepos.x, dy = b->pos.y - loadsavepos.y, dz = b->pos.z - loadsavepos.z;
        // Within one unit of the hub's save point the same button opens the save menu, so it must
        // not make him jump.
        if (dx * dx + dy * dy + dz * dz < 1.0f)
            return false;
    }
    // The room between feet and roof has to exceed his own height. Where there is no roof, the
    // test does not apply.
    if (b->roofheight != NO_HEIGHT && !(b->roofheight - bottom(b) > (b->objtop - b->objbot) * b->scale))
        return false;
    return !c->slamland && !b->shape && !c->aiming && !plr_rebound && !fire_boss_holds() && !c->shottime &&
           !frozen(c);
}

// jump is a state: 0 none, 1 rising with the button held, 2 rise at full length, 3 released, 4 and
// 5 the double jump held and ended, 6 let go of a bar. The button moves it on; vertical only reads
// it, together with jumpframe and jumpframes.
void jumping(creature_s *c, const MoveInfo *mi, const foot_rules_s *r, const buttons_s &in)
{
    obj_s *b = &c->obj;
    const bool held = (in.held & PAD_JUMP) != 0;
    if (c->jump == 0) {
        // A bounce starts a jump without the button, but still through may_jump.
        if (((held && !c->jumplatch) || b->bounce) && may_jump(c)) {
            if (!r->hero)
                start_jump(c, moving(b, mi) ? 1 : 2, mi->jumpticks);
            else if (c->crouch || c->slidetime) {
                // From a crouch or a slide the hero makes the high jump, which ends both at once.
                start_jump(c, 0, mi->highjumpticks);
                c->crouch = 0;
                c->slidetime = 0;
            } else {
                start_jump(c, 1, mi->jumpticks);
            }
            // Skips the release handling below, so a jump begun by a bounce stays in state 1 for
            // this tick although no button is down.
            return;
        }
    } else if (held) {
        // Holding lengthens a normal jump's rise, and any double jump's, up
        // to the longest rise; a high jump from the ground keeps its own
        // length.
        const bool grows = c->jump == 4 || c->jumptype == 1 || c->jumptype == 2;
        if (c->jump == 1 || c->jump == 4) {
            // Each tick held adds one tick of rise, up to riseticks. With jumpticks 16 and
            // riseticks 20, a short tap rises for 16 ticks and a long press for 20.
            if (grows && c->jumpframes < mi->riseticks)
                c->jumpframes++;
            if (!grows || c->jumpframes >= mi->riseticks)
                c->jump = c->jump == 1 ? 2 : 5;
        } else if (c->jump == 3 && r->hero && has_power(POWER_DOUBLEJUMP) &&
                   b->mom.y > (at60() ? -1.0f / 12.0f : -0.1f) && !counts(c, mi)) {
            const bool still = !moving(b, mi);
            c->jumptype = still ? 0 : 1;
            if (still)
                c->jumpside = qrand() >= 0x8000 ? 1 : 0;
            c->jumpframes = mi->jumpticks;
            c->jumpframe = 0;
            c->jump = 4;
            c->jumpbounce = 1;
            b->anim.time = 1.0f;
            // Horizontal momentum is dropped, so the second jump does not carry on along the old
            // path by itself.
            b->mom.x = b->mom.z = 0.0f;
            puff(b);
            GameSfx(SFX_JUMP, &b->pos);
        }
    }
    if (!held) {
        c->jumplatch = 0;
        // The state is cleared only once he stands and the button is up.
        if (b->ground)
            c->jump = 0;
        else if (c->jump == 1 || c->jump == 2)
            c->jump = 3;
        else if (c->jump == 4)
            c->jump = 5;
    }
}

// Starts, times and chains the spin. spin counts the chained turns, 0 for none; spintime runs up
// to spinend. Also used for the swimmer, with other buttons, constants and sound.
void spinning(creature_s *c, const MoveInfo *mi, const foot_rules_s *r, const buttons_s &in, int sound)
{
    obj_s *b = &c->obj;
    const bool held = (in.held & PAD_SPIN) != 0;
    if (!c->spin) {
        if (held && (c->slam == 0 || c->slam == 3) && !c->crouch && !c->slidetime && !frozen(c) &&
            (!r->hero || !c->aiming)) {
            c->spintime = 0;
            c->spin = 1;
            // The spin proper plus its slowing end, which does not count as an attack: 20 and 5
            // make 25.
            c->spinend = (int16_t)(mi->spinticks + mi->spinslow);
            c->spinagain = mi->chainwaitticks;
            GameSfx(sound, &b->pos);
            NewRumble(&c->rumble, 127);
        }
        return;
    }
    if (c->spintime < c->spinend)
        c->spintime++;
    if (c->spinagain > 0)
        c->spinagain--;
    // A fresh press inside the waiting window adds another turn, up to a spin count of 7. This
    // needs the power and is the hero's alone; a press after the window does nothing until the
    // spin is over.
    if (r->hero && (in.pressed & PAD_SPIN) && c->spinagain > 0 && c->spintime > 0 && c->spin < 7 &&
        has_power(POWER_LONGSPIN)) {
        c->spin++;
        // Moves the end back, so the slowing part stays at the end: 25 plus 10 gives 35, of which
        // the first 30 count.
        c->spinend = (int16_t)(c->spinend + mi->chainspinticks);
        c->spinagain = mi->chainwaitticks;
        GameSfx(sound, &b->pos);
        NewRumble(&c->rumble, 127);
    }
    // The spin ends only with the button up. Held down, it stays finished but does not start
    // again.
    if (!held && c->spintime >= c->spinend)
        c->spin = 0;
}

// slam goes from 0 to 1, or 2 for the super slam, then to 3 once the landing is over, and back to
// 0 when the button is released on the ground. slamland times the landing, during which slam keeps
// its value.
void slamming(creature_s *c, const MoveInfo *mi, const foot_rules_s *r, const buttons_s &in)
{
    obj_s *b = &c->obj;
    if (c->slamland) {
        if (--c->slamland == 0)
            c->slam = 3;
    } else if ((c->slam == 1 || c->slam == 2) && b->ground) {
        c->slamland = mi->slamlandticks;
        GameSfx(SFX_SLAMLAND, &b->pos);
        if (r->hero) {
            // The super slam sets off an explosion; the hero's normal slam only shakes the camera.
            // The second character causes an explosion either way, a smaller kind for the normal
            // slam.
            if (c->slam == 2)
                AddKaboom(KABOOM_SLAM, &b->pos, 0.0f);
            else
                JudderGameCamera(&GameCam, 0.2f, nullptr);
        } else {
            AddKaboom(c->slam == 2 ? KABOOM_SLAM : KABOOM_SPIN, &b->pos, 0.0f);
        }
        AddGameDebris(DEB_SLAM_A, &b->pos);
        // A slam can be started only while a first jump is still moving up, not from a fall or a
        // double jump.
        AddGameDebris(DEB_SLAM_B, &b->pos);
    } else if (c->jump >= 1 && c->jump <= 3 && c->jumpbounce && (in.pressed & PAD_CROUCH) && !counts(c, mi) &&
               b->mom.y > 0.0f && !c->slam) {
        const bool super = r->hero && has_power(POWER_SUPERSLAM);
        c->slam = super ? 2 : 1;
        // He is first thrown upward, at two or four times the normal rise, and then pulled down by
        // the stronger gravity in vertical. It replaces the speed vertical has just set, which is
        // why slamming runs after it.
        b->mom.y = rise_speed(mi) * (super ? 4.0f : 2.0f);
        c->slamtime = 0;
        return;
    }
    if (c->slam == 1 || c->slam == 2)
        c->slamtime++;
    // Holding the button keeps state 3, so it cannot run on into another slam.
    if (c->slam == 3 && b->ground && !(in.held & PAD_CROUCH))
        c->slam = 0;
}

// Decides between slide and crouch and keeps crouchtime, the progress of the crouch, between 0 and
// crouchticks. Held in the air, the button changes nothing except that it is remembered.
void crouching(creature_s *c, const MoveInfo *mi, const buttons_s &in)
{
    obj_s *b = &c->obj;
    const bool held = (in.held & PAD_CROUCH) && !c->aiming;
    if (c->slidetime && --c->slidetime == 0) {
        // A slide ends in a crouch. He stops dead, unless the surface is slippery and carries him
        // on.
        c->crouch = 1;
        if (!(TerSurface[b->surface & (TERSURFACE_TYPES - 1)].flags & TERSURFACE_SLIPPERY))
            b->mom.x = b->mom.z = 0.0f;
    }
    if (held && b->ground) {
        // Only a fresh press while moving starts a slide; a button held from before gives a
        // crouch.
        if (!c->crouchheld && !c->slidetime && moving(b, mi) && !counts(c, mi)) {
            c->slidetime = mi->slideticks;
            GameSfx(SFX_SLIDE, &b->pos);
        } else if (!c->slidetime) {
            c->crouch = 1;
            if (c->crouchtime < mi->crouchticks)
                c->crouchtime++;
        }
    } else if (!held) {
        c->crouch = 0;
        // Standing up plays the crouch back from where it had got to.
        if (b->ground && c->crouchtime > 0 && c->crouchtime <= mi->crouchticks)
            c->crouchtime--;
    }
    // Remembers the button itself, not held, which is false while aiming. Otherwise a button kept
    // down through the end of aiming would look like a fresh press.
    c->crouchheld = (in.held & PAD_CROUCH) != 0;
}

// Gravity, the rise of a jump, the slams' pull and the long spin's hover.
void vertical(creature_s *c, const MoveInfo *mi, const foot_rules_s *r)
{
    obj_s *b = &c->obj;
    if (c->jumphold)
        c->jumphold--;
    // While a jump has frames left the speed is set, not added to, and gravity does not act: 16
    // frames at 0.1 rise 1.6 units. A slam cuts the rise short.
    if (c->jump && c->jumpframe < c->jumpframes && c->slam != 1 && c->slam != 2) {
        b->mom.y = rise_speed(mi) * (c->jumptype == 3 ? 1.5f : 1.0f);
        c->jumpframe++;
        const bool last = c->jumpframe == c->jumpframes;
        const bool bounced = c->jumpbounce && c->jumptype != 0 && c->jumpframes >= mi->bounceticks;
        // On the last tick of a long or double jump made while moving, jumphold is loaded. As long
        // as it lasts, the running-jump animation is shown.
        if (last && (bounced || c->jump == 4 || c->jump == 5) && moving(b, mi)) {
            c->jumphold = (uint8_t)mi->puffticks;
            gamesfx_effect_volume = PUFF_VOLUME;
            GameSfx(SFX_JUMP, &b->pos);
        }
        return;
    }
    if (c->slam == 2) {
        b->mom.y += 3.0f * GRAVITY;
        return;
    }
    // The normal slam gets double gravity only until it stops rising; after that it falls under
    // the plain gravity below.
    if (c->slam == 1 && b->mom.y > 0.0f) {
        b->mom.y += 2.0f * GRAVITY;
        return;
    }
    // From the third chained spin the fall is slowed. A fall slower than one unit a second is set
    // to exactly that; a faster one gains a fifth of gravity on even spin counts and nothing on
    // odd ones.
    if (r->hero && b->mom.y < 0.0f && has_power(POWER_LONGSPIN) && c->spin >= 3 && counts(c, mi)) {
        const float hover = at60() ? -1.0f / 60.0f : -0.02f;
        if (b->mom.y >= hover)
            b->mom.y = hover;
        else if (!(c->spin & 1))
            b->mom.y += 0.2f * GRAVITY;
        return;
    }
    if (!b->ground)
        b->mom.y += GRAVITY;
}

// Ranks what he is doing as an attack and stores it on the body. The value returned has ATTACK_ALL
// added, which the body gets only while the mask makes him invincible.
int attack_kind(creature_s *c, const MoveInfo *mi, const foot_rules_s *r)
{
    obj_s *b = &c->obj;
    int kind = 0;
    if (counts(c, mi))
        kind = ATTACK_SPIN;
    else if (c->slam == 1 && !b->ground)
        kind = ATTACK_SLAM;
    else if (c->slam == 2 && !b->ground)
        kind = ATTACK_SUPERSLAM;
    else if (!r->hero && b->anim.action == A_SLIDE && b->anim.time >= SWEEPATTACKSTARTTIME &&
             b->anim.time <= SWEEPATTACKENDTIME) {
        // Reads last tick's attack to play the kick's sound once, on the first tick of its window,
        // so the new value must not be stored before this.
        if (!(b->attack & ATTACK_SLIDE))
            GameSfx(SFX_KICK, &b->pos);
        kind = ATTACK_SLIDE | ATTACK_SPIN;
    } else if (r->hero && c->slidetime)
        kind = ATTACK_SLIDE;
    else if (!b->ground && b->mom.y < 0.0f)
        kind = ATTACK_FALL;
    b->attack = (uint16_t)(kind | (mask_level(b) >= MASK_INVINCIBLE ? ATTACK_ALL : 0));
    return kind | ATTACK_ALL;
}

// One tick of the on-foot moves, the second character leaving out the bar and the launcher. The
// order carries meaning: hang may let go before jumping looks at the button, and launcher sets
// aiming before the moves that it blocks.
int move_on_foot(creature_s *c, kapad_s *pad, const foot_rules_s *r)
{
    const MoveInfo *mi = moves_for(c, r);
    const buttons_s in = buttons_of(pad);
    if (plr_tumblehack)
        plr_tumblehack--;
    if (r->hero)
        hang(c, mi, in);
    tiptoe_and_sprint(c, r, in);
    if (r->hero)
        launcher(c, mi, in);
    jumping(c, mi, r, in);
    spinning(c, mi, r, in, r->hero ? SFX_SPIN : SFX_SWEEP);
    crouching(c, mi, in);
    // The jump's buttons come before the vertical speed, so that a jump
    // rises from the tick it starts; a slam sets its own speed after it.
    vertical(c, mi, r);
    slamming(c, mi, r, in);
    return attack_kind(c, mi, r);
}

// The rise of a jump counts as airborne even if the ground step still reports ground.
bool airborne(const creature_s *c) { return !c->obj.ground || (c->jump && c->jumpframe < c->jumpframes); }

// The running-jump animation is used both for a long jump's tail, through jumphold, and for a
// double jump that has ended.
int jump_action(const creature_s *c)
{
    if (c->jumphold)
        return A_RUNJUMP;
    switch (c->jumptype) {
    case 0:
        return c->jumpside ? A_HIGHJUMP_B : A_HIGHJUMP_A;
    case 1:
        return c->jump == 5 ? A_RUNJUMP : A_JUMP;
    case 2:
        return A_HIGHJUMP_A;
    case 4:
        return A_FALL;
    default:
        return A_JUMP;
    }
}

// The action to show on foot: the first rule that applies.
int foot_action(const creature_s *c, const MoveInfo *mi, const foot_rules_s *r)
{
    const obj_s *b = &c->obj;
    // Also true when the d-pad is pushed but he does not move, for instance against a wall, so
    // that he runs on the spot.
    const bool go = moving(b, mi) || (c->inputkind == 1 && b->stick > mi->movespeed);
    // Death 1 is not included: it has no animation of its own here and shrinks him instead,
    // through dying_factor.
    if (b->dead >= 2 && b->dieanim != -1)
        return b->dieanim;
    if (GameMode == 1)
        return A_IDLE;
    if (Level == LEVEL_HUB_ID && tumble_time < tumble_duration && last_hub != -1)
        return tumble_action;
    if (plr_tumblehack)
        return A_IDLE;
    if (plr_rebound)
        return A_FALL;
    if (frozen(c))
        return A_FROZEN;
    if (!r->hero && c->spin)
        return A_SWEEP;
    if (r->hero && c->aiming)
        return c->shottime ? A_AIM_FIRE : moving(b, mi) ? A_AIM_MOVE : A_AIM;
    if (r->hero && b->shape)
        return b->shape == 2 ? A_PULLUP : moving(b, mi) ? A_HANG_MOVE : A_HANG;
    if (c->slamland)
        return A_SLAM_GETUP;
    if (c->slam == 1 || (c->slam == 2 && !r->hero))
        return A_SLAM;
    if (c->slam == 2)
        return A_SUPERSLAM;
    if (c->slidetime)
        return A_SLIDE;
    if (airborne(c))
        return jump_action(c);
    if (c->jumphold && !moving(b, mi))
        return !r->hero && c->jumptype == 2 ? A_LAND_STANDING : A_LAND;
    // The way down or up is shown only when standing still and not yet fully crouched; with
    // crouchtime at its full value the plain crouch below takes over.
    if (!moving(b, mi) && c->crouchtime < mi->crouchticks && (c->crouch || c->crouchtime > 0))
        return c->crouch ? A_CROUCH_DOWN : A_STAND_UP;
    if (c->crouch)
        return moving(b, mi) ? A_CRAWL : A_CROUCH;
    if (b->layer != 255 && moving(b, mi))
        return A_WADE;
    if (TerSurface[b->surface & (TERSURFACE_TYPES - 1)].flags & TERSURFACE_SLIPPERY) {
        if (b->stick != 0.0f)
            return A_ICE_PUSH;
        if (sqrtf(b->mom.x * b->mom.x + b->mom.z * b->mom.z) >= mi->movespeed)
            return A_ICE_SLIDE;
    }
    if (b->mom.y < -FALLONCRATEBREAKSPEED)
        return A_FALL;
    if (go) {
        if (r->hero && c->tiptoe)
            return A_TIPTOE;
        if (c->sprint)
            return A_SPRINT;
        // An exact comparison works because read_stick copies walkspeed into stick unchanged.
        // Should stick ever be scaled, walking would show as running.
        return b->stick == mi->walkspeed ? A_WALK : A_RUN;
    }
    // On the ground here, yet the terrain is more than a quarter unit below his feet: he is
    // standing at an edge.
    if (bottom(b) - b->shadow > 0.25f)
        return A_LEDGE;
    return A_IDLE;
}

// Chooses the action, lets the chase replace a run by a look to the side, then lets the idle code
// replace a plain idle. Each step works on the action the one before has left in newaction.
void animate_on_foot(creature_s *c, const foot_rules_s *r)
{
    obj_s *b = &c->obj;
    const MoveInfo *mi = moves_for(c, r);
    b->anim.newaction = (int16_t)foot_action(c, mi, r);
    UpdateChaseRunAnim(c);
    const int a = b->anim.newaction;
    // These poses are a full crouch, so standing up afterwards plays in full. An action that has
    // nothing to do with crouching clears the progress, so the next crouch starts at the
    // beginning.
    if (a == A_CRAWL || a == A_CROUCH || a == A_SLIDE)
        c->crouchtime = mi->crouchticks;
    else if (!((a == A_CROUCH_DOWN || a == A_STAND_UP) && !moving(b, mi)))
        c->crouchtime = 0;
    UpdateCharacterIdle(c, b->character);
    if (counts(c, mi)) {
        kavec_s at = b->pos;
        // Sparkles appear at a random height, up to one body height above his origin.
        at.y += (float)qrand() / 65536.0f * (b->objtop - b->objbot) * b->scale;
        AddGameDebris(DEB_SPARKLE_A, &at);
        AddGameDebris(DEB_SPARKLE_B, &at);
    }
}

void restart_tocam_wait(void)
{
    const int rate = tick_rate();
    // A wait of between one and two seconds, drawn anew each time.
    plr_tocam_wait = rate + qrand() * rate / 65536;
}

} // namespace

// ---- the player tick -------------------------------------------------------------------------

float plr_vehicle_speedmul = 1.0f;
float plr_vehicle_time;
float VEHICLETIME;
// Ticks stood at the hub's save point. One second opens the menu; one more than that is the parked
// value, which keeps it from opening again until he leaves.
int32_t loadsave_frame;
kavec_s loadsavepos;

namespace {

enum { SWIMMER_ROW = 115, SNOWBOARD = 160, HUB_LEVEL = 37, VEHICLE_NONE = -1 };

// The levels whose vehicle is ridden from the start, and the swimming levels,
// where a vehicle id means the swimmer's dive has begun.
bool riding_level(int level)
{
    static const int8_t levels[] = {0, 3, 11, 13, 16, 18, 21, 24, 26, 28, 29, 32, 36};
    for (int8_t l : levels)
        if (l == level)
            return true;
    return false;
}
bool swim_level(int level) { return level == 6 || level == 34; }

// The rides whose steering and ground step the player tick runs itself.
bool steered_ride(int v)
{
    // The other rides, such as 54, 99, 129 and 139, are moved entirely by MoveVehicle, which
    // MovePlayer__retail calls instead of the steering and the ground step.
    return v == 32 || v == 59 || v == 68 || v == 107 || v == 137 || v == 153 || v == 160 || v == 161 || v == 178;
}

struct ride_moves_s {
    int16_t vehicle;
    MoveInfo *mi;
};
// A ride missing from this table falls through to the creature's own constants. The ids here
// should be the same as in steered_ride and RIDE_MOVERS.
const ride_moves_s RIDE_MOVES[] = {
    {32, &SubmarineMoveInfo}, {59, &GyroMoveInfo},       {68, &MechMoveInfo},       {107, &ScooterMoveInfo},
    {137, &MineCartMoveInfo}, {153, &OffRoaderMoveInfo}, {160, &SnowBoardMoveInfo}, {161, &MineTubMoveInfo},
    {178, &FireEngineMoveInfo},
};

typedef void (*mover_fn)(creature_s *, kapad_s *);
struct ride_mover_s {
    int16_t vehicle;
    mover_fn move;
};
const ride_mover_s RIDE_MOVERS[] = {
    {32, MoveSUBMARINE},  {107, MoveSCOOTER},     {137, MoveMINECART}, {153, MoveOFFROADER}, {160, MoveSNOWBOARD},
    {161, MoveMINETUB},   {178, MoveFIREENGINE},  {59, MoveGYRO},      {68, MoveMECH},
};

typedef void (*animator_fn)(creature_s *);
struct ride_animator_s {
    int16_t vehicle;
    animator_fn animate;
};
// The gyro, 59, is not in the table because its routine also takes the pad; animate handles it
// before the search.
const ride_animator_s RIDE_ANIMATORS[] = {
    {54, AnimateGLIDER},      {68, AnimateMECH},      {83, AnimateKWYLLSPHERE}, {99, AnimateJEEP},
    {107, AnimateSCOOTER},    {129, AnimateDROPSHIP}, {137, AnimateMINECART},   {139, AnimateMOSQUITO},
    {153, AnimateOFFROADER},  {160, AnimateSNOWBOARD}, {161, AnimateMINETUB},   {178, AnimateFIREENGINE},
    {32, AnimateSUBMARINE},
};

MoveInfo *moves_in_force(const creature_s *c)
{
    if (VEHICLECONTROL == 2)
        return &SwimmingMoveInfo;
    if (VEHICLECONTROL == 1)
        for (const ride_moves_s &r : RIDE_MOVES)
            if (r.vehicle == c->obj.vehicle)
                return r.mi;
    return c->minfo ? c->minfo : &DefaultMoveInfo;
}

// The AI block's size factor of a creature.
float ai_scale(const creature_s *c) { return c->ai.scale; }

float dying_factor(const obj_s *b)
{
    // Only death 1 shrinks the body: 0.25 of 0.5 seconds gives half size. All other deaths, and a
    // duration of 0, keep it at 1.
    return (b->dead == 1 && b->dieduration != 0.0f) ? 1.0f - b->dietime / b->dieduration : 1.0f;
}

void light_creature(creature_s *c)
{
    if (!USELIGHTS || !LIGHTCREATURES)
        return;
    obj_s *b = &c->obj;
    kavec_s at = b->pos;
    // Lit at the middle of the body, not at its feet.
    at.y += (b->objbot + b->objtop) * b->scale * 0.5f;
    // A limited search: the table is swept a few lights a tick.
    GetLights(&at, &c->lights, 1);
}

void set_motors(creature_s *c, kapad_s *pad)
{
    rumble_s *r = &c->rumble;
    // Runs before the pad is looked at, so vibrations time out even without a controller. The
    // motors get the value after the countdown.
    UpdateRumble(r);
    const bool buzzing = r->buzz != 0;
    if (!pad)
        return;
    if (!Game.vibration || Demo) {
        // Sent as zeros, not skipped, so that motors already running stop when the option is
        // turned off.
        KaPs2PadSetMotors(pad, 0, 0);
        return;
    }
    // Fades with the time left: power 127 with 12 of 24 ticks to go gives 63.
    const int large = (r->frames && r->duration) ? r->power * r->frames / r->duration : 0;
    KaPs2PadSetMotors(pad, buzzing ? 1 : 0, large);
}

void vehicle_control(obj_s *b)
{
    if (b->vehicle == VEHICLE_NONE)
        VEHICLECONTROL = 0;
    else if (riding_level(Level))
        VEHICLECONTROL = 1;
    else if (swim_level(Level) && VEHICLECONTROL == 0)
        VEHICLECONTROL = 1;
    // Equal only when getting on has finished, since run_toggle sets the time to exactly the
    // duration. Until then the ride's ticks, speed and time are kept at their starting values.
    if (VEHICLECONTROL == 1 && vtog_time == vtog_duration) {
        b->vehicleticks++;
    } else {
        b->vehicleticks = 0;
        plr_vehicle_speedmul = 1.0f;
        plr_vehicle_time = 0.0f;
    }
}

// Refreshes the height and the surface under the body. With no ground below, the last known values
// stay and the caller gets NO_HEIGHT.
float probe_ground(obj_s *b)
{
    const float g = NewShadowMaskPlat(&b->pos, 0.0f, -1);
    if (g != NO_HEIGHT) {
        b->shadow = g;
        GetSurfaceInfo(b, 1, g);
    }
    return g;
}

// The blend of getting on or off a ride: true when the tick ends with it.
bool run_toggle(creature_s *c)
{
    obj_s *b = &c->obj;
    vtog_time += tick_seconds();
    // The toggle's sound at a third of its length is left silent: the
    // console asks the time to be both at and below that third at once.
    if (vtog_time >= vtog_duration) {
        // Pinned to the duration so that the equality test in vehicle_control holds, and so that
        // this effect is played once: the next tick no longer enters here.
        vtog_time = vtog_duration;
        if (VEHICLECONTROL == 1) {
            GameSfx(b->vehicle == SNOWBOARD ? 0x54 : 0x48, &b->pos);
            NewRumble(&c->rumble, 191);
            NewBuzz(&c->rumble, at60() ? 12 : 10);
        }
    }
    // Without a blend only the timer runs, and the rest of the normal tick goes on.
    if (!vtog_blend)
        return false;
    const float f = vtog_duration > 0.0f ? vtog_time / vtog_duration : 1.0f;
    // A straight line from the old to the new place; the hop is added to the height below.
    b->pos.x = vtog_oldpos.x + (vtog_newpos.x - vtog_oldpos.x) * f;
    b->pos.y = vtog_oldpos.y + (vtog_newpos.y - vtog_oldpos.y) * f;
    b->pos.z = vtog_oldpos.z + (vtog_newpos.z - vtog_oldpos.z) * f;
    b->mom = {0.0f, 0.0f, 0.0f};
    b->targetyrot = (int16_t)vtog_angle;
    b->yrot = (uint16_t)SeekRot(b->yrot, vtog_angle, 3);
    probe_ground(b);
    if (!swim_level(Level))
        b->pos.y += 2.0f * KaSin((int)(f * 32768.0f));
    ObjectRotation(b, 2, 1);
    // On level 22 the last tick of the blend goes on into the normal tick instead of ending here.
    return !(Level == 22 && vtog_time >= vtog_duration);
}

// The flags of a level's awards in the order the tumble hands them out.
const uint16_t AWARD_ORDER[] = {0x08, 0x07, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400};

// What hub_tumble tells the tick: go on normally, skip to the closing steps, or run the ground
// step and then the closing steps. TUMBLE_ON is not returned.
enum { TUMBLE_NONE, TUMBLE_TO_CLOSE, TUMBLE_GROUND, TUMBLE_ON };

// Plays the arrival in the hub: moves him from the door to his place and, in animation 0x56, hands
// out one award per cycle. When all have been handed out it starts a jump and normal control
// returns.
int hub_tumble(creature_s *c, MoveInfo *mi)
{
    obj_s *b = &c->obj;
    if (Level != HUB_LEVEL || tumble_time >= tumble_duration)
        return TUMBLE_NONE;
    tumble_time += tick_seconds();
    if (tumble_action == 0x56 && new_lev_flags) {
        const CharacterModel *m = b->model;
        const animlist *row = m ? row_of(m, 0x56) : nullptr;
        const float speed = row ? row->speed : 1.0f;
        const float before = b->anim.time - frames_per_tick() * speed;
        const float at = tumble_item_starttime + 1.0f;
        // True on the one tick in which the animation passes the item's frame. With that frame at
        // 41 and steps of 0.6, a time of 41.2 fires and 41.8, on the next tick, does not.
        if (before < at && b->anim.time >= at) {
            for (uint16_t order : AWARD_ORDER) {
                const uint16_t f = (uint16_t)(new_lev_flags & order);
                if (!f || (temp_lev_flags & f) == f)
                    continue;
                // Marked as handed out before the award is tried, so each cycle moves on to the
                // next entry of AWARD_ORDER.
                temp_lev_flags |= f;
                if (AddAward(Hub, last_level, f) == 0) {
                    // An award that could not be added is written to the level's record directly
                    // and dropped from the list, so the end test below does not wait for it.
                    new_lev_flags &= (uint16_t)~f;
                    if (last_level >= 0 && last_level < 35)
                        Game.level[last_level].flags |= f;
                }
                break;
            }
        }
    }
    if (tumble_time >= tumble_duration) {
        // Every new flag has been handed out. If not, the time goes back to the start of the cycle
        // and the animation to the item's frame, for the next award.
        if ((new_lev_flags & temp_lev_flags) == new_lev_flags) {
            tumble_time = tumble_duration;
            c->jump = 1;
            if (tumble_action == 0x56) {
                c->jumptype = 0;
                c->jumpside = (uint8_t)(qrand() & 1);
                c->jumpframes = mi->highjumpticks;
            } else {
                c->jumptype = 1;
                c->jumpframes = mi->jumpticks;
            }
            c->jumpframe = 0;
            c->jumphold = c->dusttime = 0;
            b->ground = 0;
            b->anim.time = 1.0f;
            // Latched, so a jump button held during the arrival does not start another jump when
            // he lands.
            c->jumplatch = 1;
            AddGameDebris(16, &b->pos);
            AddGameDebris(17, &b->pos);
            GameSfx(0x2F, &b->pos);
        } else {
            tumble_time = tumble_cycleduration;
            b->anim.time = tumble_item_starttime;
        }
    }
    if (tumble_time < tumble_duration && last_hub != -1) {
        // The way there takes tumble_moveduration, which is separate from the length of the whole
        // tumble; after it he stays at the end point.
        const float f = tumble_moveduration > 0.0f ? tumble_time / tumble_moveduration : 1.0f;
        if (f < 1.0f) {
            b->pos.x = tumble_oldpos.x + (tumble_newpos.x - tumble_oldpos.x) * f;
            b->pos.y = tumble_oldpos.y + (tumble_newpos.y - tumble_oldpos.y) * f;
            b->pos.z = tumble_oldpos.z + (tumble_newpos.z - tumble_oldpos.z) * f;
        } else {
            b->pos = tumble_newpos;
        }
        probe_ground(b);
        b->yrot = (uint16_t)tumble_hdg;
        b->targetyrot = (int16_t)tumble_hdg;
        b->ground = b->oldground = 3;
        return TUMBLE_GROUND;
    }
    return warp_level != -1 ? TUMBLE_TO_CLOSE : TUMBLE_NONE;
}

// The stick of this tick: the d-pad wins over the analog stick, left over
// right and down over up; the analog stick has a round dead zone. A
// diagonal counts as a full push.
void read_stick(creature_s *c, kapad_s *pad, const MoveInfo *mi)
{
    obj_s *b = &c->obj;
    const int held = pad ? pad->buttons : 0;
    float x, y;
    // Any of the four d-pad bits hides the analog stick, even when opposite directions are
    // pressed.
    if (held & 0xF000) {
        x = (held & KAPAD_LEFT) ? -127.5f : (held & KAPAD_RIGHT) ? 127.5f : 0.0f;
        y = (held & KAPAD_DOWN) ? -127.5f : (held & KAPAD_UP) ? 127.5f : 0.0f;
        if (x != 0.0f || y != 0.0f)
            c->inputkind = 1;
    } else {
        // The report's bytes run from 0 to 255 with the centre at 127.5. Y is reversed so that up
        // is positive.
        x = pad ? (float)pad->report[6] - 127.5f : 0.0f;
        y = pad ? 127.5f - (float)pad->report[7] : 0.0f;
        // 42.5 squared, a third of the full push. Below that the stick counts as centred, so a pad
        // that rests off centre does not move him.
        if (x * x + y * y < 1806.25f)
            x = y = 0.0f;
        if (x != 0.0f || y != 0.0f)
            c->inputkind = 2;
    }
    x *= 1.0f / 127.5f;
    y *= 1.0f / 127.5f;
    const int h = KaAtan2D(x, y);
    const float ax = fabsf(x), ay = fabsf(y);
    // The larger of the two axes, so a d-pad diagonal is 1 and not 1.41.
    const float m = ax > ay ? ax : ay;
    // There are just three speeds: none, walk and run. A push of 60 out of 127.5 is 0.47 and
    // walks; from 0.6 on he runs.
    b->stick = m < 0.2f ? 0.0f : m < 0.6f ? mi->walkspeed : mi->runspeed;
    b->stickx = KaSin(h) * m;
    b->sticky = KaCos(h) * m;
    b->wantyrot = (uint16_t)h;
}

// Centres the stick for ticks in which the pad is not read, so that the last push does not carry
// on.
void no_input(creature_s *c)
{
    c->inputkind = 1;
    c->obj.stick = c->obj.stickx = c->obj.sticky = 0.0f;
    c->obj.wantyrot = 0;
}

// The dying player without control: drowning floats him up, the deaths that
// leave a body drop it onto the ground or a crate.
void no_control(creature_s *c, int v)
{
    obj_s *b = &c->obj;
    if (b->dead == 10) {
        // Covers 4 percent of the remaining way to the water surface each tick, so he rises
        // quickly at first and slowly near the top.
        b->pos.y += (b->layershadow - b->pos.y) * 0.04f;
        return;
    }
    const bool falls = b->dead == 6 || b->dead == 13 || b->dead == 16 || b->dead == 18 || b->dead == 19 ||
                       (b->dead && (v == 107 || v == 153 || v == 160));
    if (!falls)
        return;
    float g = NewShadowMaskPlat(&b->pos, 0.0f, -1);
    kavec_s mid = b->pos;
    mid.y += (b->objbot + b->objtop) * b->scale * 0.5f;
    // Searched from the middle of the body, so a crate top a little above his feet is still found.
    // The higher of crate and terrain is what he lands on.
    const float crate = CrateTopBelow(&mid);
    if (crate != NO_HEIGHT && (g == NO_HEIGHT || crate > g))
        g = crate;
    if (g == NO_HEIGHT)
        return;
    const float feet = b->objbot * b->scale;
    // Death 19 is put on the ground directly; the others fall under gravity and stop when their
    // feet reach it.
    if (b->dead == 19) {
        b->pos.y = g - feet;
        return;
    }
    b->mom.y += GRAVITY;
    b->pos.y += b->mom.y;
    if (b->pos.y + feet <= g) {
        b->pos.y = g - feet;
        b->mom.y = 0.0f;
    }
}

// Runs the one action routine of this tick. The rides come first; on foot v is -1 and matches none
// of them, then the second character, swimming and the hero follow.
void dispatch(creature_s *c, kapad_s *pad, int v)
{
    for (const ride_mover_s &r : RIDE_MOVERS)
        if (r.vehicle == v) {
            r.move(c, pad);
            return;
        }
    if (c->obj.character == 1)
        MovePEMI(c, pad);
    else if (VEHICLECONTROL == 2)
        MoveSWIMMING(c, pad);
    else
        MoveTARKO(c, pad);
}

void animate(creature_s *c, kapad_s *pad, bool toggling)
{
    obj_s *b = &c->obj;
    if (toggling) {
        // A blended toggle shows the dive hop in place of the animation of either state, by the
        // share of its time that has passed.
        AnimateDIVE(c, vtog_duration > 0.0f ? vtog_time / vtog_duration : 1.0f);
        return;
    }
    if (VEHICLECONTROL == 2) {
        AnimateSWIMMING(c);
        return;
    }
    if (VEHICLECONTROL == 1) {
        if (b->vehicle == 59) {
            AnimateGYRO(c, pad);
            return;
        }
        for (const ride_animator_s &r : RIDE_ANIMATORS)
            if (r.vehicle == b->vehicle) {
                r.animate(c);
                return;
            }
    }
    if (b->character == 1)
        AnimatePEMI(c);
    else
        AnimateTARKO(c);
}

// The model whose animations the packet is advanced with. It has to be the one shown, because
// lengths, loops and blends differ between models: the death model if loaded, the diving one while
// swimming, otherwise the body's own.
CharacterModel *model_in_use(const obj_s *b)
{
    if (b->dead) {
        CharacterModel *m = b->diemodel >= 0 && b->diemodel < CMODEL_SLOTS ? &CModel[b->diemodel] : nullptr;
        return m && m->obj ? m : b->model;
    }
    if (VEHICLECONTROL == 2 && CRemap[SWIMMER_ROW] >= 0 && CModel[CRemap[SWIMMER_ROW]].obj)
        return &CModel[CRemap[SWIMMER_ROW]];
    return b->model;
}

// Opens the save menu after a second of standing still within one unit of the save point, or at
// once on a press of cross. Moving, leaving the ground or stepping away starts the count again.
void hub_save_point(creature_s *c, kapad_s *pad)
{
    obj_s *b = &c->obj;
    const int rate = tick_rate();
    if (Level != HUB_LEVEL) {
        loadsave_frame = 0;
        return;
    }
    // While a menu is up (the save menu itself) the count holds, so that
    // closing it does not open it again while he still stands there.
    if ((uint8_t)Cursor.menu != 0xFF)
        return;
    const float dx = b->pos.x - loadsavepos.x, dy = b->pos.y - loadsavepos.y, dz = b->pos.z - loadsavepos.z;
    if (!b->ground || b->resttime <= 0.0f || dx * dx + dy * dy + dz * dz >= 1.0f) {
        loadsave_frame = 0;
        return;
    }
    // Already opened for this visit: the count is parked one past the limit until he moves off.
    if (loadsave_frame > rate) {
        loadsave_frame = rate + 1;
        return;
    }
    loadsave_frame++;
    // Jumps the count to the limit that the next test looks for.
    if (pad && (pad->buttons_new & KAPAD_CROSS))
        loadsave_frame = rate;
    if (loadsave_frame == rate) {
        NewMenu(&Cursor, 19, 3, -1);
        GameSfx(0x36, nullptr);
        loadsave_frame = rate + 1;
    }
}

// The end of every player tick, whichever way it went: saves the counters, measures the movement,
// chooses and advances the animation. It has to run after the last change to pos and exactly once,
// as it counts the tick.
void closing_steps(creature_s *c, kapad_s *pad, bool toggling)
{
    obj_s *b = &c->obj;
    // With the cheat on, a death is taken back before it can be animated, and the lives shown
    // return to the saved number.
    if (b->dead && InvincibilityCHEAT) {
        b->dead = 0;
        plr_lives.value = Game.lives;
    }
    if (Adventure) {
        Game.grobos = (uint8_t)plr_grobos.value;
        Game.lives = (uint8_t)plr_lives.value;
        if (b->mask)
            Game.mask = (uint8_t)(b->mask->count > 2 ? 2 : b->mask->count);
    }
    BonusTiming(c);
    const float dx = b->pos.x - b->oldpos.x, dy = b->pos.y - b->oldpos.y, dz = b->pos.z - b->oldpos.z;
    // The distance without height drives animations marked ANIM_DISTANCE, so falling does not
    // speed them up.
    b->xzdist = sqrtf(dx * dx + dz * dz);
    b->dist = sqrtf(dx * dx + dy * dy + dz * dz);
    // Taken before animate chooses newaction. UpdateAnimPacket compares the two to see a change,
    // and without this copy it would compare with an older action.
    b->anim.oldaction = b->anim.action;
    animate(c, pad, toggling);
    // Deaths 4 and 22 are not drawn either, so their animation stands still.
    if (b->dead != 4 && b->dead != 22) {
        CharacterModel *m = model_in_use(b);
        if (m)
            UpdateAnimPacket(m, &b->anim, frames_per_tick(), b->xzdist);
    }
    b->ticks++;
    hub_save_point(c, pad);
}

} // namespace

// The four routines below differ only in the rules passed; a change to the shared routine reaches
// both characters.
int MoveTARKO__retail(creature_s *c, kapad_s *pad) { return move_on_foot(c, pad, &HERO_RULES); }
int MovePEMI__retail(creature_s *c, kapad_s *pad) { return move_on_foot(c, pad, &SECOND_RULES); }
void AnimateTARKO__retail(creature_s *c) { animate_on_foot(c, &HERO_RULES); }
void AnimatePEMI__retail(creature_s *c) { animate_on_foot(c, &SECOND_RULES); }

// While he runs along the rail with a chase behind him, he now and then looks over a shoulder. It
// applies to a run only, and only within 45 degrees of the rail's direction; otherwise the look
// and the wait start over.
void UpdateChaseRunAnim(creature_s *c)
{
    obj_s *b = &c->obj;
    if (b->anim.newaction != A_RUN || ChaseActive() == -1 || !best_cRPos ||
        angle_apart(b->yrot, (uint16_t)best_cRPos->railangle) > 8191) {
        plr_tocam_turn = 0;
        restart_tocam_wait();
        return;
    }
    if (--plr_tocam_wait <= 0) {
        restart_tocam_wait();
        if (plr_tocam_turn)
            plr_tocam_turn = qrand() >= 0x8000 ? 0 : -plr_tocam_turn;
        else
            plr_tocam_turn = qrand() >= 0x8000 ? 1 : -1;
    }
    if (plr_tocam_turn < 0)
        b->anim.newaction = A_LOOK_LEFT;
    else if (plr_tocam_turn > 0)
        b->anim.newaction = A_LOOK_RIGHT;
}

// The swimmer's moves are a stroke and a spin; the strokes only start a timer and a sound here.
// Steering and speed are handled by the steps before it in the tick.
void MoveSWIMMING(creature_s *c, kapad_s *pad)
{
    obj_s *b = &c->obj;
    const MoveInfo *mi = &SwimmingMoveInfo;
    const buttons_s in = buttons_of(pad);
    GameSfxLoop(SFX_SWIM, &b->pos);
    if (in.pressed & PAD_JUMP) {
        // The shot timer serves as stroke time: while it is non-zero AnimateSWIMMING shows the
        // swimming animation, a fifth of a second after a press.
        c->shotwait = at60() ? 12 : 10;
        gamesfx_pitch = STROKE_PITCH;
        GameSfx(SFX_STROKE, &b->pos);
    }
    // The underwater spin takes any of the spin and crouch buttons.
    buttons_s spin = {in.held & (PAD_SPIN | PAD_CROUCH) ? PAD_SPIN : 0u,
                      in.pressed & (PAD_SPIN | PAD_CROUCH) ? PAD_SPIN : 0u};
    spinning(c, mi, &HERO_RULES, spin, SFX_STROKE);
    const int kind = counts(c, mi) ? ATTACK_SPIN : 0;
    b->attack = (uint16_t)(kind | (mask_level(b) >= MASK_INVINCIBLE ? ATTACK_ALL : 0));
}

void AnimateSWIMMING(creature_s *c)
{
    obj_s *b = &c->obj;
    const MoveInfo *mi = &SwimmingMoveInfo;
    int a = A_IDLE;
    if (c->spin)
        a = A_SWEEP;
    else if (moving(b, mi) || c->shotwait || fabsf(b->mom.y) > mi->walkspeed)
        a = A_SWIM;
    b->anim.newaction = (int16_t)a;
    // Idles come from the diving model, not the body's character, whose animation lists belong to
    // the model on foot.
    UpdateCharacterIdle(c, SWIMMER);
}

// The first third of the hop shows the way up, the rest the way down.
void AnimateDIVE(creature_s *c, float f) { c->obj.anim.newaction = f < 0.333f ? A_DIVE_UP : A_DIVE_DOWN; }

// One tick of the player. Timers and vehicle state come first, then the position is remembered,
// and then one of several routes moves him: cut scene, toggle, hub arrival, loss of control,
// self-moving vehicle or normal steering. Each route ends in closing_steps.
void MovePlayer__retail(creature_s *c, kapad_s *pad)
{
    obj_s *b = &c->obj;
    set_motors(c, pad);

    // Kept so that boarding is noticed whether vehicle_control or ToggleVehicle caused it. The
    // constants are looked up after both, so they fit the new state.
    const int before = VEHICLECONTROL;
    vehicle_control(b);
    ToggleVehicle(c);
    MoveInfo *mi = moves_in_force(c);
    const int v = VEHICLECONTROL == 1 ? (int)b->vehicle : (int)VEHICLE_NONE;

    if (VEHICLECONTROL == 1 && before != 1) {
        plr_vehicle_time = 0.0f;
        if (b->vehicle == 99)
            ResetJeep(c);
        if (b->vehicle == 137)
            VEHICLETIME = 60.0f;
        ResetTubs();
    }
    if (b->safetime)
        b->safetime--;
    if (c->nocontrol)
        c->nocontrol--;

    // Must come before anything moves him; closing_steps measures the tick's movement from here.
    b->oldpos = b->pos;
    b->oldground = b->ground;
    // Hanging as it was before this tick, for the ground step to compare with.
    const int shape = b->shape;
    GetTopBot(c);
    OldTopBot(b);

    if (GameMode == 1) {
        closing_steps(c, pad, false);
        return;
    }
    if (vtog_time < vtog_duration) {
        const bool blended = vtog_blend != 0;
        if (run_toggle(c)) {
            closing_steps(c, pad, blended);
            return;
        }
    }
    const int tumble = hub_tumble(c, mi);
    if (tumble == TUMBLE_TO_CLOSE) {
        closing_steps(c, pad, false);
        return;
    }
    if (tumble == TUMBLE_GROUND) {
        PlayerGroundStep(c, pad, mi, v, shape);
        closing_steps(c, pad, false);
        return;
    }

    const int menu = (uint8_t)Cursor.menu;
    // Only no menu, 16, 33, 35 and, on level 29, 14 leave him in control. Under any other menu he
    // is treated as without control.
    const bool menu_ok = menu == 0xFF || menu == 16 || menu == 33 || menu == 35 || (Level == 29 && menu == 14);
    const bool free_ride = b->vehicle == 54 || b->vehicle == 59 || b->vehicle == 99 || b->vehicle == 129 ||
                           b->vehicle == 139 || b->vehicle == 161;
    // A locked body can still move in the vehicles of free_ride, because those keep moving by
    // themselves. Level 29 also lets a dead player through, to the special case below.
    const bool steered = (!b->dead || Level == 29) && menu_ok && Cursor.wait == 0 && (!b->lock || free_ride);
    if (!steered) {
        no_control(c, v);
        closing_steps(c, pad, false);
        return;
    }
    // On level 29 the ride goes on after a death or a finish, with its action routine but without
    // stick, steering or ground step.
    if (Level == 29 && (b->dead || (b->lock && in_finish_range == tick_rate()))) {
        dispatch(c, pad, v);
        b->bounce = 0;
        closing_steps(c, pad, false);
        return;
    }
    // In these cases the tick still runs, but with a centred stick, so gravity and momentum
    // continue while the player cannot steer.
    const bool reads = !b->lock && GameTimer.frame >= (uint32_t)tick_rate() && !c->nocontrol && menu != 31 &&
                       menu != 33 && !(Level == 22 && FireBossHoldPlayer) && fadeval <= 0;
    if (reads)
        read_stick(c, pad, mi);
    else
        no_input(c);

    if (VEHICLECONTROL == 1 && !steered_ride(b->vehicle)) {
        // bounce lasts for one tick. It is cleared after the routine that may have used it, so a
        // crate's bounce does not start a second jump.
        b->bounce = 0;
        MoveVehicle(c, pad);
        closing_steps(c, pad, false);
        return;
    }
    // The order matters: steering moves him horizontally, the ground step settles ground, roof and
    // hanging, and the action routine then turns the buttons into moves on the basis of those
    // results.
    SteerPlayer(c, pad, mi, v);
    PlayerGroundStep(c, pad, mi, v, shape);
    dispatch(c, pad, v);
    b->bounce = 0;
    closing_steps(c, pad, false);
}

// Moves all creatures and then the player, each followed by lights, size and radius. The player
// goes last, so his collisions see where the creatures are now.
void ProcessCreatures(void)
{
    // The timing slots are opened and closed only in frame 0, so a tick repeated within a frame is
    // not counted twice.
    if (FRAME == 0)
        tbslotBeginFn(app_tbset, 5);
    // The player's extents are refreshed before the creatures move, since they may test against
    // him.
    GetTopBot(&Character[0]);
    NewTopBot(&Character[0].obj);
    for (int i = 1; i < MAIN_CHARACTERS; i++) {
        creature_s *c = &Character[i];
        if (!c->on)
            continue;
        obj_s *b = &c->obj;
        // Both notes are valid for one tick and are cleared before the move that sets them.
        b->gotshadow = 0;
        b->cratepush = 0;
        b->oldscale = b->scale;
        MoveCreature(c);
        light_creature(c);
        // The creature's own size times the shrinking of death 1, then the character's scale on
        // top: 1.5 halfway through dying is 0.75, and with a table scale of 2 that is 1.5. The
        // radius follows, so the body also gets smaller to hits.
        const float s = ai_scale(c) * dying_factor(b);
        b->size = s;
        b->scale = s * CData[b->character].scale;
        c->tickflag = 0;
        b->radius = b->scale * b->baseradius;
    }
    if (FRAME == 0) {
        tbslotEndFn(app_tbset, 5);
        tbslotBeginFn(app_tbset, 6);
    }
    // Skipped without a player or while his slot is off; creatures are processed either way.
    creature_s *c = &Character[0];
    if (PLAYERCOUNT && c->on) {
        obj_s *b = &c->obj;
        b->gotshadow = 0;
        b->cratepush = 0;
        b->oldscale = b->scale;
        MovePlayer(c, Pad[0]);
        light_creature(c);
        if (!level_part_2) {
            // A change in the number of rails found near him means he has entered or left a
            // stretch, and the camera eases over half a second instead of jumping.
            const int32_t count = cRPosCOUNT;
            ComplexRailPosition(&b->pos, b->RPos.iRAIL, b->RPos.iALONG, &b->RPos, 1);
            if (cRPosCOUNT != count && (uint8_t)GameCam.lookrail != 0xFF && !b->invincible)
                BlendGameCamera(&GameCam, 0.5f);
        }
        // Runs after the player has moved, so the mask follows the new position.
        if (b->mask && b->mask->count >= 1 && !(LDATA && (LDATA->flags & 0x0E00)))
            UpdateMask(b->mask, b);
        if (Level == HUB_LEVEL) {
            HubSelect(c);
            HubLevelSelect(b, Hub);
            HubMoveVR();
        }
        if (Level <= 34) {
            CheckPlayerEvents(b);
            CheckFinish(b);
            CheckGates(b);
            CheckRings(b, &i_ring);
        }
        const float f = dying_factor(b);
        b->size = f;
        b->scale = f * CData[b->character].scale;
        // In the water and on rides the radius comes from the character row of the suit or the
        // vehicle, whose id is also a character id, but the scale stays his own.
        float r = b->baseradius;
        if (VEHICLECONTROL == 2)
            r = CData[SWIMMER_ROW].radius;
        else if (VEHICLECONTROL == 1 && b->vehicle != VEHICLE_NONE)
            r = CData[b->vehicle].radius;
        b->radius = b->scale * r;
        if (!b->dead && Level == 17 && TimeTrial && Pad[0] && (Pad[0]->buttons_new & KAPAD_SELECT)) {
            b->pos = {-53.01f, 0.0f, -3.36f};
            b->mom = {0.0f, 0.0f, 0.0f};
            // Makes the camera look for its rail again after the move to the fixed place.
            GameCam.lookrail = -1;
        }
    }
    if (FRAME == 0)
        tbslotEndFn(app_tbset, 6);
}
