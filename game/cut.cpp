// Cut movies and story cuts: the movies the main loop plays before a level
// (their parts, characters, sounds, rates and chaining), the story cuts of
// the hub and the space level, and the lights of every movie part.
#include "game/cut.h"

#include <string.h>
#include <strings.h>

#include "game/bgload.h"
#include "game/creature.h"
#include "game/font3d.h"
#include "game/game.h"
#include "game/lights.h"
#include "game/main.h"
#include "game/panel.h"
#include "game/sfx.h"
#include "gamelib/debris.h"
#include "gamelib/edptl.h"
#include "gamelib/gcutscn.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/kahgobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/katex.h"
#include "ka3d/katexanm.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "kaps2/ps2ctl.h"
#include "kasound/kasound.h"
#include "port/data/kadat/om_kadat.h"
#include "port/gameplay/game/om_hooks.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_hz.h"
#include "port/host/om_log.h"
#include "port/render/om_key.h"
#include "sdk/sceio.h"

static const char CUT_SRC[] = ".\\cut.c";

// CUT_PARTS sizes the per-part arrays and the scene cache, CUT_MODELS the model cache. The
// CUT_MOVIE values are indices into cut_movies, so a new movie needs its row at the same position
// there.
enum {
    CUT_PARTS = 32,
    CUT_MODELS = 32,
    CUT_MOVIE_TITLE = 0,
    CUT_MOVIE_INTRO = 1,
    CUT_MOVIE_NONE = 2,
    CUT_MOVIE_OUTRO = 3,
    CUT_MOVIE_OUTRO2 = 4,
    CUT_VOICE = 4,            // the voice and stream channel of the parts' sounds
    CUT_VOICE_ON = 1,         // its key status while it plays
    CUT_NAME = 16,            // the instance name: the last characters of the .cut path
    CUT_JOINTS = 256,
    CUT_BLEND_CHANNELS = 8,
    CUT_MUSIC_TITLE = 170,
    CUT_SOUND_LANGUAGES = 4,  // a part's sound id + 4 x language
    // A part's sound that never starts, or a sound of the part before that
    // never stops, holds the movie this many seconds at most.
    CUT_VOICE_WAIT_SECONDS = 3,
};

int32_t cutmovie = -1;
// Set to 1 by cut_play_voice when a part's sound is asked for, and back to 0 by cut_hold_and_rate
// once the sound plays or the wait runs out. While it is set the part's rate is held at 0.
int32_t cutmovie_hold;
// Index of the part on screen. It selects the entry in CutInst, CutAudio, world_scene and
// cutdebgroups alike, starts at 0 in LoadCutMovie and is moved on by the parts' end callbacks.
int32_t cutworldix;
// One entry per part. Parts that name the same scene file point to the same scene, because
// cut_scene loads each path once: four of the intro's parts share volcano.gsc.
kagscn_s *world_scene[MAIN_WORLD_SCENES];
KAGCUTSCENE_s *CutScene[CUT_PARTS];
instKAGCUTSCENE_s *CutInst[CUT_PARTS];
// Sound id per part, -1 for none. A part without its own sound leaves the sound of an earlier part
// running.
int32_t CutAudio[CUT_PARTS];
int32_t cutdebgroups[CUT_PARTS];
// The character table of the movie being loaded, ended by a null path. AppCutSceneFindCharacters
// reads the models out of it, so the rows must have their obj filled before that callback runs.
csc_s *CutChar;
// Models already read, by path. Rows with the same path share one model, and CloseCutMovie
// destroys models through this list, so a shared one is destroyed once.
csccache_s ghg_insts[CUT_MODELS];
int32_t ghg_inst_count;
scenecache_s scene_insts[CUT_PARTS];
int32_t scene_inst_count;
// The movie PlayCutMovie goes on to after the present one; -1 ends its loop. cut_prepare resets it
// before each movie, so it has to be set while that movie loads or plays.
int32_t next_cut_movie = -1;
int32_t logos_played;
// When not zero, it replaces the whole rate worked out in SetCutMovieRate, including the 50 Hz and
// outro factors.
float cutratefrig;
// How long before the end of its part the title starts when the logos were already shown: 6
// seconds x 30 frames = 180 frames.
float TITLESTARTTIME = 6.0f;
float TITLEFPS = 30.0f;

// Ticks the playing part has waited for its sound to begin.
static int32_t cut_hold_ticks;

static void locatorfn_fadeout(instKAGCUTSCENE_s *inst, instKAGCUTLOCATORSYS_s *locsys, instKAGCUTLOCATOR_s *state,
                              KAGCUTLOCATOR_s *locator, float time, const kamtx_s *parent);

// Locator functions by name, ended by a null pair. InitCutScenes hands the table to the cutscene
// system.
KAGCUTLOCFNDATA_s cutscene_locatorfns[] = {{"FadeOut", locatorfn_fadeout}, {nullptr, nullptr}};

// ---- the movies' tables -----------------------------------------------------------

#define CSD(gsc, cut, audio, group) {(char *)(gsc), (char *)(cut), (audio), (group)}
#define CSD_END {nullptr, nullptr, -1, -1}
#define CSC(path, name) {nullptr, (char *)(path), (char *)(name)}
#define CSC_END {nullptr, nullptr, nullptr}

cutscenedesc_s csd_titles[] = {
    CSD("levels\\b\\logos\\logos.gsc", "levels\\b\\logos\\logos1.cut", 172, -1),
    CSD("levels\\b\\logos\\logos.gsc", "levels\\b\\logos\\logos2.cut", -1, -1),
    CSD_END,
};
// A part with sound -1 keeps the running sound: 173 starts with the first part and carries on over
// the corridor and the chamber, then 174 takes over at the surf and runs to the end. The last
// column is the debris group drawn with the part.
cutscenedesc_s csd_intro1and2[] = {
    CSD("levels\\b\\intro\\space.gsc", "levels\\b\\intro2\\station.cut", 173, 1),
    CSD("levels\\b\\intro\\corridor.gsc", "levels\\b\\intro2\\corridor.cut", -1, 2),
    CSD("levels\\b\\intro\\chamber.gsc", "levels\\b\\intro\\inchambr.cut", -1, 3),
    CSD("levels\\b\\intro\\volcano.gsc", "levels\\b\\intro2\\surf.cut", 174, 4),
    CSD("levels\\b\\intro\\volcano.gsc", "levels\\b\\intro2\\sunny.cut", -1, 5),
    CSD("levels\\b\\intro\\volcano.gsc", "levels\\b\\intro2\\storm.cut", -1, 6),
    CSD("levels\\b\\intro2\\blackbox.gsc", "levels\\b\\intro2\\black.cut", -1, 7),
    CSD("levels\\b\\intro\\volcano.gsc", "levels\\b\\intro2\\washedup.cut", -1, 8),
    CSD("levels\\b\\intro\\elemen.gsc", "levels\\b\\intro2\\mystic.cut", -1, 9),
    CSD("levels\\b\\intro\\house.gsc", "levels\\b\\intro2\\house.cut", -1, 10),
    CSD("levels\\b\\intro\\control.gsc", "levels\\b\\intro2\\control.cut", -1, 11),
    CSD_END,
};
cutscenedesc_s csd_outro[] = {
    CSD("levels\\b\\outro\\station.gsc", "levels\\b\\outro\\outrosml.cut", 175, 12),
    CSD_END,
};
cutscenedesc_s csd_outro2[] = {
    CSD("levels\\b\\outro\\station.gsc", "levels\\b\\outro\\outro.cut", 176, 13),
    CSD("levels\\b\\outro2\\house.gsc", "levels\\b\\outro2\\outhouse.cut", -1, 14),
    CSD("levels\\b\\outro2\\iceberg.gsc", "levels\\b\\outro2\\iceberg.cut", -1, 15),
    CSD_END,
};

csc_s csc_titles[] = {
    CSC("levels\\b\\logos\\zevure.ghg", "zevure"),
    CSC("levels\\b\\logos\\title.ghg", "title"),
    CSC_END,
};
// The second string is matched, ignoring case, with the character names inside the .cut files, so
// it must agree with them and not with the file name. csqor.ghg stands here under two names and is
// still loaded once.
csc_s csc_intro1and2[] = {
    CSC("levels\\b\\intro\\zeltor.ghg", "CS_Zeltor_group"),
    CSC("levels\\b\\intro\\csskorv.ghg", "CS_Skorv_group"),
    CSC("levels\\b\\intro\\cszarn.ghg", "CS_Zarn_group"),
    CSC("levels\\b\\intro\\csyash.ghg", "CS_Yash_group"),
    CSC("levels\\b\\intro\\csvurg.ghg", "CS_Vurg_group"),
    CSC("levels\\b\\intro\\csqor.ghg", "CS_Qor_group"),
    CSC("levels\\b\\intro\\graph.ghg", "CS_Graph_group"),
    CSC("levels\\b\\intro\\htarko.ghg", "CS_HoloTarko_group"),
    CSC("levels\\b\\intro2\\cstarko.ghg", "cstarko_group"),
    CSC("levels\\b\\intro2\\cspemi.ghg", "cspemi_group"),
    CSC("levels\\b\\intro2\\board.ghg", "cssurfboard_group"),
    CSC("levels\\b\\intro2\\csscoota.ghg", "csscoota_group"),
    CSC("levels\\b\\intro2\\mirrz.ghg", "mirrz_group"),
    CSC("levels\\b\\intro\\csyzm.ghg", "csyzm_group"),
    CSC("levels\\b\\intro2\\marlisk.ghg", "marlisk_group"),
    CSC("levels\\b\\intro\\firemask.ghg", "firemask_group"),
    CSC("levels\\b\\intro\\windmask.ghg", "wind_group"),
    CSC("levels\\b\\intro\\watermsk.ghg", "water_group"),
    CSC("levels\\b\\intro\\earthmsk.ghg", "earth_group"),
    CSC("levels\\b\\intro\\csqor.ghg", "csqor_group"),
    CSC("levels\\b\\intro2\\bigmirrz.ghg", "bigmirrz_group"),
    CSC("levels\\b\\intro2\\towel.ghg", "towel_group"),
    CSC("levels\\b\\intro2\\door.ghg", "door_group"),
    CSC("levels\\b\\intro2\\laptop.ghg", "laptop_group"),
    CSC("levels\\b\\intro2\\contdoor.ghg", "contdoor_group"),
    CSC("levels\\b\\intro2\\vchair.ghg", "vchair_group"),
    CSC("levels\\b\\intro2\\volcano.ghg", "volcano_group"),
    CSC_END,
};
// Tarko.ghg and Vostig.ghg each serve two characters. The path comparison ignores case, so
// vostig.ghg and Vostig.ghg count as one file and the seven rows need five models.
csc_s csc_outro[] = {
    CSC("levels\\b\\outro\\vostig.ghg", "CS_Vostig_Group"),
    CSC("levels\\b\\outro\\Tarko.ghg", "CS_Tarko_Group"),
    CSC("levels\\b\\outro\\Zeltor.ghg", "CS_Zeltor_Group"),
    CSC("levels\\b\\outro\\Qorvex.ghg", "CS_Qor_Group"),
    CSC("levels\\b\\outro\\Yzmira.ghg", "CS_Yzm_Group"),
    CSC("levels\\b\\outro\\Tarko.ghg", "CS_Tarko_Group1"),
    CSC("levels\\b\\outro\\Vostig.ghg", "CS_Vostig2_Group"),
    CSC_END,
};
csc_s csc_outro2[] = {
    CSC("levels\\b\\outro\\Vostig.ghg", "CS_Vostig_Group"),
    CSC("levels\\b\\outro\\Tarko.ghg", "CS_Tarko_Group"),
    CSC("levels\\b\\outro\\Zeltor.ghg", "CS_Zeltor_Group"),
    CSC("levels\\b\\outro\\Qorvex.ghg", "CS_Qor_Group"),
    CSC("levels\\b\\outro\\Yzmira.ghg", "CS_Yzm_Group"),
    CSC("levels\\b\\outro\\Vostig.ghg", "CS_Vostig2_Group"),
    CSC("levels\\b\\outro\\Tarko.ghg", "CS_Tarko_Group1"),
    CSC("levels\\b\\outro2\\Tarko.ghg", "CSTarko_group"),
    CSC("levels\\b\\outro2\\Mirrz.ghg", "BigMirrz_group"),
    CSC("levels\\b\\outro2\\Yzmira.ghg", "CS_Yzmira_Group"),
    CSC("levels\\b\\outro2\\Pemi.ghg", "CS_Pemi_Group"),
    CSC("levels\\b\\outro2\\Vostig.ghg", "CS_Vostig3_Group"),
    CSC("levels\\b\\outro2\\Zeltor.ghg", "CS_Zeltor_Group"),
    CSC("levels\\b\\outro2\\Qorvex.ghg", "CS_Qorvex_Group"),
    CSC_END,
};

// A movie's parts, characters and texture-animation scripts (null ends).
struct cut_movie_s {
    cutscenedesc_s *parts;
    csc_s *chars;
    // Room for two scripts and the null that cut_scripts stops at; a third script needs a larger
    // array.
    const char *scripts[3];
};

// Indexed by movie id. Row 2 has no parts, which makes LoadCutMovie return 0 for that id before it
// loads any scripts or parts.
static const cut_movie_s cut_movies[] = {
    {csd_titles, csc_titles, {"ats\\levels\\pal\\title.ats", nullptr}},
    {csd_intro1and2, csc_intro1and2, {"ats\\splash\\ripples.ats", nullptr}},
    {nullptr, nullptr, {nullptr}},
    {csd_outro, csc_outro, {"ats\\elecy\\elecy2.ats", nullptr}},
    {csd_outro2, csc_outro2, {"ats\\elecy\\elecy2.ats", "ats\\splash\\ripples.ats", nullptr}},
};
enum { CUT_MOVIES = sizeof cut_movies / sizeof cut_movies[0] };

static bool at60(void) { return om_hz != 50; }
// The fade step that brings the picture back from black; negative because fadeval falls from 255
// to 0. At one step a frame, 255 / 8 is about 32 frames at 60 Hz and 255 / 10 about 26 at 50 Hz,
// roughly half a second either way.
static int fade_in_rate(void) { return at60() ? -8 : -10; }

// ---- the cutscene system's game side --------------------------------------------

void InitCutScenes(void)
{
    KaGCutSceneSysInit(cutscene_locatorfns);
    KaSetCutSceneFindCharactersFn(AppCutSceneFindCharacters);
    KaSetCutSceneCharacterRenderFn(AppCutSceneCharacterRender);
}

// Gives each character of a cutscene its model, looked up by name in CutChar, and turns its stored
// locator index into a pointer. It may run only once per definition, since afterwards the locators
// field holds an address and no longer an index.
void AppCutSceneFindCharacters(KAGCUTSCENE_s *def)
{
    KAGCUTCHARSYS_s *cs = def->chardef;
    if (!cs || !cs->chars)
        return;
    for (uint32_t i = 0; i < cs->numchars; i++) {
        KAGCUTCHAR_s *ch = &cs->chars[i];
        void *model = nullptr;
        // The first row with the name wins. A character without a name matches no row and ends up
        // with a null model, which the render callback then skips.
        for (csc_s *row = CutChar; row && row->path; row++)
            if (ch->name && strcasecmp(row->name, ch->name) == 0) {
                model = row->obj;
                break;
            }
        ch->character = model;
        if (!model)
            KaDebugMsgProlog(CUT_SRC, __LINE__)("AppCutSceneFindCharacters: cannot fixup cutscene character <%s>",
                                               ch->name ? ch->name : "");
        // The character's own locators, checked against the cutscene's.
        uint32_t stored = (uint32_t)(uintptr_t)ch->locators;
        const KAGCUTLOCATORSYS_s *ls = def->locatordef;
        // The loaded data keeps an index in the pointer field. It is accepted up to 254, as 255
        // means no locators, and only if the whole run fits: index 3 with 2 locators needs a table
        // of at least 5.
        if (ch->numlocators != 0 && stored <= 254 && ls && ls->locators &&
            stored + ch->numlocators <= ls->numlocators) {
            ch->firstlocator = (uint8_t)stored;
            ch->locators = ls->locators + stored;
        } else {
            // 255 and null together mark a character without usable locators; the render callback
            // tests for 255 before it walks them.
            ch->firstlocator = 255;
            ch->locators = nullptr;
        }
    }
}

// Draws one character at the given time: its placement first, then joints and face weights, then
// the model, and last the locators that hang on its joints. The locators need the joint matrices
// of this same call, so they must come after the evaluation.
void AppCutSceneCharacterRender__retail(instKAGCUTSCENE_s *inst, KAGCUTSCENE_s *def, instKAGCUTCHAR_s *slot,
                                        KAGCUTCHAR_s *chardef, float time)
{
    KAHGOBJ_s *model = (KAHGOBJ_s *)slot->data;
    kamtx_s mtx;
    int visible;
    uint8_t extrabyte;
    float v1, v2;
    KaGCutCharAnimProcess(chardef, time, &mtx, &visible, &extrabyte, &v1, &v2);
    // A hidden character, or one whose model was not found, also skips its locators, so effects
    // attached to it do not run in that time.
    if (!visible || !model)
        return;
    // The character's matrix is relative to the cutscene. A placed instance adds its own matrix
    // after it, so the whole cut moves together.
    if (inst->flags & INSTKAGCUT_PLACED)
        KaMtxMul(&mtx, &mtx, &inst->mtx);
    // Scratch space kept off the stack and shared by all characters. Its contents hold only until
    // the next character is evaluated, so no pointer into it may be kept.
    static kamtx_s joints[CUT_JOINTS];
    // Without a joint animation the model is evaluated in its rest state, so that joints is filled
    // either way for the draw and the locators.
    if (chardef->joint_anim)
        KaHGobjEvalAnim2(model, chardef->joint_anim, time, 0, nullptr, joints);
    else
        KaHGobjEval(model, 0, nullptr, joints);
    static const int16_t map16[CUT_BLEND_CHANNELS] = {0, 1, 2, 3, 4, 5, 6, 7};
    static const int map[CUT_BLEND_CHANNELS] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The map names eight channels: a model with more blend layers draws
    // those eight.
    int layers = model->numlayers < (int)CUT_BLEND_CHANNELS ? (int)model->numlayers : (int)CUT_BLEND_CHANNELS;
    // Stays null for a character without a face animation, and the draw then gets no blend
    // weights.
    struct om_blend_s **weights = nullptr;
    if (chardef->face_anim)
        weights = KaHGobjEvalDwa2(layers, map16, chardef->face_anim, time);
    // The key is this character's slot for the length of the draw and null again right after, so
    // later draws do not run under it.
    om_interp_key(slot);
    KaHGobjRndrMtxDwa(model, &mtx, layers, map, joints, weights);
    om_interp_key(nullptr);
    if (chardef->firstlocator == 255 || chardef->numlocators == 0 || !inst->locatorsys || !def->locatordef)
        return;
    const KAGCUTLOCATORSYS_s *ls = def->locatordef;
    // The sum is made in 32 bits: firstlocator is a byte, and a run such as 250 + 10 must reach
    // 260 and not wrap round to 4.
    for (uint32_t i = chardef->firstlocator; i < (uint32_t)chardef->firstlocator + chardef->numlocators; i++) {
        if (i >= ls->numlocators)
            break;
        KAGCUTLOCATOR_s *l = &ls->locators[i];
        // Starts as the character's own matrix and is replaced by joint x character when the
        // locator names a joint the model has; 255 means no joint.
        kamtx_s parent = mtx;
        // A joint the model does not have carries the locator on the
        // character itself.
        if (l->joint != 255 && l->joint < model->numjoints)
            KaMtxMul(&parent, &joints[l->joint], &mtx);
        // The instance's state and the definition's locator are paired by the same index i, so
        // both arrays must keep the same order.
        instKaGCutLocatorUpdate(inst, inst->locatorsys, &inst->locatorsys->locators[i], l, time, &parent);
    }
}

// The screen reaches black at the end of the part: the fade step is what is
// left of 255 over the frames left. At the part's very end no frame is left:
// black at once (the step would divide by zero).
static void locatorfn_fadeout(instKAGCUTSCENE_s *inst, instKAGCUTLOCATORSYS_s *, instKAGCUTLOCATOR_s *state,
                              KAGCUTLOCATOR_s *locator, float time, const kamtx_s *)
{
    if (!locator->anim)
        return;
    float param;
    // word is this locator's latch. The fade is worked out on the first visible call only; without
    // it the step would be computed again each frame from an ever shorter rest.
    if (!KaGCutLocatorIsVisble(locator, time, &param) || state->word != 0)
        return;
    state->word = 1;
    // Frames of the part still to come. With a length of 300 and a time of 249, 51 are left and
    // the step is 255 / 51 = 5.
    float left = inst->def->length - time;
    int rate = left > 0.0f ? om_ee_s32(om_ee_fdiv(255.0f, left)) : 255;
    // With more than 255 frames left the division gives less than 1. The step is kept at 1 or
    // more, as a step of 0 would never darken the screen.
    fade_rate = rate > 1 ? rate : 1;
}

// ---- loading ----------------------------------------------------------------------

static KAHGOBJ_s *cut_model(const char *path)
{
    // Paths are compared without regard to case, since the tables spell the same file in different
    // ways.
    for (int i = 0; i < ghg_inst_count; i++)
        if (strcasecmp(ghg_insts[i].path, path) == 0)
            return (KAHGOBJ_s *)ghg_insts[i].obj;
    KAHGOBJ_s *m = KaGHGRead(&superbuffer_ptr, path);
    if (ghg_inst_count < CUT_MODELS) {
        // The result is stored even when the read gave null, so a file that could not be read is
        // not tried again for the next row. The path is kept as a pointer, which holds because the
        // tables are static.
        ghg_insts[ghg_inst_count].path = (char *)path;
        ghg_insts[ghg_inst_count].obj = m;
        ghg_inst_count++;
    } else if (m) {
        KaDebugMsgProlog(CUT_SRC, __LINE__)("model cache full: <%s> is loaded again for every row", path);
    }
    return m;
}

// Works like cut_model, for scenes: one read per path, with a null result remembered as well. The
// scenes are placed in the super buffer and are not destroyed one by one.
static kagscn_s *cut_scene(const char *path)
{
    for (int i = 0; i < scene_inst_count; i++)
        if (strcasecmp(scene_insts[i].path, path) == 0)
            return (kagscn_s *)scene_insts[i].scene;
    kagscn_s *s = KaGScnRead(&superbuffer_ptr, superbuffer_end, path);
    if (scene_inst_count < CUT_PARTS) {
        scene_insts[scene_inst_count].path = (char *)path;
        scene_insts[scene_inst_count].scene = s;
        scene_inst_count++;
    }
    return s;
}

void LoadCutSceneCharacters(csc_s *chars)
{
    for (csc_s *row = chars; row && row->path; row++)
        row->obj = cut_model(row->path);
}

// Loads the characters, then each part with its scene, instance, sound and link to the part
// before. Returns the number of rows walked, empty parts included, so the caller must still test
// CutInst for the parts it uses.
int LoadCutComponents(cutscenedesc_s *parts, csc_s *chars)
{
    InitSpecular();
    InitEnviro();
    CutChar = chars;
    // The models come before the parts, so that every row of CutChar has its obj when a cutscene's
    // characters are looked up.
    LoadCutSceneCharacters(chars);
    int i = 0;
    for (; parts && parts[i].gscname && i < CUT_PARTS; i++) {
        cutscenedesc_s *d = &parts[i];
        cutdebgroups[i] = d->debgroup;
        world_scene[i] = cut_scene(d->gscname);
        // A part whose file the disc does not have stays empty: the part
        // before it ends the movie there, and a movie without its first part
        // is not played. A file that is there but damaged stops the game.
        if (KaFileSize(d->cutname) <= 0) {
            SDL_LogWarn(OM_LOG_GAME, "cut movie: \"%s\" is missing; the movie ends before this part", d->cutname);
            continue;
        }
        CutScene[i] = KaGCutSceneLoad(d->cutname, &superbuffer_ptr, superbuffer_end);
        if (!CutScene[i])
            continue;
        // Ties the cutscene to the scene of its own part, which is why the scene is loaded first.
        KaGCutSceneFixUp(CutScene[i], world_scene[i], nullptr);
        size_t n = strlen(d->cutname);
        // Keeps the last 16 characters of the path: the 25 of levels\b\logos\logos1.cut give
        // logos\logos1.cut.
        const char *name = n > CUT_NAME ? d->cutname + n - CUT_NAME : d->cutname;
        CutInst[i] = instKaGCutSceneCreate(CutScene[i], nullptr, nullptr, name, &superbuffer_ptr);
        if (!CutInst[i])
            continue;
        // Frames of the cut per screen refresh: 0.5 x 60 and 0.6 x 50 both make 30 a second.
        CutInst[i]->rate = at60() ? 0.5f : 0.6f;
        CutAudio[i] = d->audio;
        // Each part is first treated as the last one. When the next part loads, the lines below
        // replace this callback on the part before, so only a part without a successor keeps
        // CutSceneEndFunction.
        instKaGCutSceneSetEndCallback(CutInst[i], CutSceneEndFunction);
        // Only direct neighbours are linked. If part 2 is missing, part 1 ends the movie and part
        // 3, though loaded, is not reached.
        if (i > 0 && CutInst[i - 1]) {
            CutInst[i - 1]->chain = CutInst[i];
            instKaGCutSceneSetEndCallback(CutInst[i - 1], CutSceneNextFunction);
        }
    }
    return i;
}

// Reads the movie's texture-animation scripts into texanimbuff, with ats.dat as the current data
// file for that time. p is passed by address, so one script can follow another in the buffer.
static void cut_scripts(const cut_movie_s *m)
{
    int size = 0;
    void *cursor = nullptr;
    kadathdr_s *dat = KaDatOpen("ats.dat", &cursor, &size);
    KaDatSet(dat);
    void *p = texanimbuff;
    for (int k = 0; m->scripts[k]; k++)
        if (!KaTexAnimProgReadScript(&p, m->scripts[k]))
            KaDebugMsgProlog(CUT_SRC, __LINE__)("Unable to load animated texture script \"%s\"", m->scripts[k]);
    // The data file stops being the current one before it is closed, so that later reads do not go
    // to a closed file.
    KaDatSet(nullptr);
    if (dat)
        KaDatClose(dat);
}

// Clears what the last movie left, then loads the scripts, models and parts of this one. Returns 1
// only if the first part has an instance; later parts may be missing and merely shorten the movie.
int LoadCutMovie(int id)
{
    LoadFont3D();
    scene_inst_count = 0;
    memset(world_scene, 0, sizeof world_scene);
    ghg_inst_count = 0;
    memset(CutScene, 0, sizeof CutScene);
    memset(CutInst, 0, sizeof CutInst);
    // The memset used for the other arrays would not do here: 0 would count as a sound id, as only
    // -1 means none.
    for (int32_t &a : CutAudio)
        a = -1;
    CutChar = nullptr;
    cutworldix = 0;
    KaTexAnimProgSysInit();
    if (id < 0 || id >= CUT_MOVIES || !cut_movies[id].parts)
        return 0;
    const cut_movie_s *m = &cut_movies[id];
    cut_scripts(m);
    int n = LoadCutComponents(m->parts, m->chars);
    // The title gets its own callbacks in place of those LoadCutComponents has just set, so this
    // must stay after that call. The last part loops behind the menu and has no end callback; the
    // title is left through the fade test in cut_frame.
    if (id == CUT_MOVIE_TITLE && CutInst[0]) {
        instKaGCutSceneSetEndCallback(CutInst[0], CutSceneNextLogoFunction);
        if (n > 0 && CutInst[n - 1]) {
            CutInst[n - 1]->flags |= INSTKAGCUT_LOOP;
            instKaGCutSceneSetEndCallback(CutInst[n - 1], nullptr);
        }
    }
    return CutInst[0] != nullptr;
}

// ---- playing ----------------------------------------------------------------------

static void cut_play_voice(int audio)
{
    // The stream channel is freed first and then named as the channel for the GameSfx that
    // follows. Both this and the hold must come anew for every part sound.
    KaSoundStopStream(CUT_VOICE);
    gamesfx_channel = CUT_VOICE;
    // The parts' sounds lie four ids apart per language: 173 becomes 181 for language 2. The
    // title's sound has one version, so its id is used as it is.
    GameSfx(audio + (cutmovie == CUT_MOVIE_TITLE ? 0 : Game.language * CUT_SOUND_LANGUAGES), nullptr);
    cutmovie_hold = 1;
    cut_hold_ticks = 0;
}

void StartCutMovie__retail(void)
{
    cutmovie_hold = 0;
    cut_hold_ticks = 0;
    // Nothing starts without a first part. The hold is already cleared by then, so a leftover wait
    // cannot freeze a later movie.
    if (!CutScene[0] || !CutInst[0])
        return;
    instKaGCutSceneStart(CutInst[0]);
    // When the logos were already shown, the music starts at once and the first part is entered
    // near its end: with a length of 600 it begins at 600 - 180 = 420. The part's own sound is
    // left out.
    if (cutmovie == CUT_MOVIE_TITLE && logos_played) {
        GameMusic(CUT_MUSIC_TITLE, 0);
        if (instKAGCUTSCENE_s *part = CutInst[cutworldix])
            part->time = part->def->length - TITLESTARTTIME * TITLEFPS;
        texanimbits = (texanimbits & ~0x6) | 0x4;
        return;
    }
    // Bits 0x2 and 0x4 exclude each other, so both are cleared before one is set: 0x4 for the
    // shortened title, 0x2 for a movie played from its start. cut_frame passes them on as
    // texture-animation signals.
    texanimbits = (texanimbits & ~0x6) | 0x2;
    if (CutAudio[cutworldix] != -1 && (cutmovie != CUT_MOVIE_TITLE || !logos_played))
        cut_play_voice(CutAudio[cutworldix]);
}

// Works out the playing part's rate afresh: 0.5 at 60 Hz and 0.6 at 50 Hz, both 30 frames a
// second. The first part of either outro runs at 0.8 of that, 0.4 or 0.48, which is 24 a second.
void SetCutMovieRate__retail(void)
{
    instKAGCUTSCENE_s *part = CutInst[cutworldix];
    if (!part)
        return;
    float rate = 0.5f;
    if (cutworldix == 0 && (cutmovie == CUT_MOVIE_OUTRO || cutmovie == CUT_MOVIE_OUTRO2))
        rate *= 0.8f;
    if (!at60())
        rate *= 1.2f;
    if (cutratefrig != 0.0f)
        rate = cutratefrig;
    part->rate = rate;
}

// While the part's sound has not begun, the picture waits for it; a sound
// that never begins (the disc or the sound driver silent) stops holding the
// picture after a few seconds, said once.
static void cut_hold_and_rate(void)
{
    instKAGCUTSCENE_s *part = cutworldix >= 0 && cutworldix < CUT_PARTS ? CutInst[cutworldix] : nullptr;
    // Holds only if a sound was asked for, the part has one and the channel does not report it
    // playing yet.
    if (cutmovie_hold && CutAudio[cutworldix] != -1 && KaSoundKeyStatus(CUT_VOICE) != CUT_VOICE_ON) {
        // Counts calls, one per frame: 3 x 60 = 180 at 60 Hz. Past that the code falls through to
        // the warning and clears the hold, so the warning comes once per sound.
        if (++cut_hold_ticks <= CUT_VOICE_WAIT_SECONDS * om_hz) {
            if (part)
                part->rate = 0.0f;
            return;
        }
        SDL_LogWarn(OM_LOG_GAME, "cut movie: the sound %d of part %d did not start in %d s; the part plays without it",
                    CutAudio[cutworldix], cutworldix, (int)CUT_VOICE_WAIT_SECONDS);
    }
    cutmovie_hold = 0;
    cut_hold_ticks = 0;
    // Runs on every frame that is not held, which is also what lifts the rate of 0 set while
    // waiting.
    SetCutMovieRate();
}

// The rate is settled before the system moves the parts on, so a part waiting for its sound does
// not advance even by one frame. The end callbacks may change cutworldix and cut_on.
void UpdateCutMovie(void)
{
    cut_hold_and_rate();
    KaGCutSceneSysUpdate(Paused);
}

void DrawCutMovie(void)
{
    KaGCutSceneSysRender();
}

// End callback of a part that has a successor: moves on to the next part and, if that has a sound
// of its own, changes over to it. With sound -1 the running sound is left alone.
void CutSceneNextFunction(instKAGCUTSCENE_s *)
{
    cutworldix++;
    if (cutworldix < CUT_PARTS && CutAudio[cutworldix] != -1) {
        KaSoundStopStream(CUT_VOICE);
        // The stopped sound must be gone before the next one starts; one
        // that never reports stopped is left after a few seconds.
        KaSoundUpdate();
        int vblanks = 0;
        // Without this wait the old sound's playing status could be taken for the new one's, and
        // the new part would start before its sound. The loop blocks the game, one vertical blank
        // per turn.
        while (KaSoundKeyStatus(CUT_VOICE) == CUT_VOICE_ON) {
            if (++vblanks > CUT_VOICE_WAIT_SECONDS * om_hz) {
                SDL_LogWarn(OM_LOG_GAME, "cut movie: the sound of part %d did not stop in %d s; the next one starts",
                            cutworldix - 1, (int)CUT_VOICE_WAIT_SECONDS);
                break;
            }
            sceGsSyncV(0);
            KaSoundUpdate();
        }
        cut_play_voice(CutAudio[cutworldix]);
    }
    // If the part before faded out, the new one starts dark and must fade in. With fadeval at 0 it
    // is a plain cut and no fade is started.
    if (fadeval != 0)
        fade_rate = fade_in_rate();
}

// Takes the title from the logos to its looping part and opens the menu there. The music starts
// here only on the first showing; otherwise StartCutMovie has already started it.
void CutSceneNextLogoFunction(instKAGCUTSCENE_s *)
{
    cutworldix++;
    NewMenu(&Cursor, 0, 0, 255);
    if (!logos_played)
        GameMusic(CUT_MUSIC_TITLE, 0);
}

void CutSceneEndFunction(instKAGCUTSCENE_s *)
{
    // Clearing cut_on makes cut_frame return false, which ends the movie's loop in PlayCutMovie.
    if (cutmovie != CUT_MOVIE_TITLE) {
        cut_on = 0;
        return;
    }
    NewMenu(&Cursor, 0, 0, 255);
    if (!logos_played)
        GameMusic(CUT_MUSIC_TITLE, 0);
}

static void cut_sound_off(void)
{
    KaSoundUpdate();
    // Channels 0 to 4, the parts' sound channel included. The sound system is updated before and
    // after, so the stops are carried out here and not left to a later frame.
    for (int s = 0; s <= CUT_VOICE; s++)
        KaSoundStopStream(s);
    KaSoundUpdate();
    KaSoundFlushLoops();
}

// Destroys the instances first, as they use the models, and then the models. The scenes are only
// forgotten. With full set, the texture, material and object systems are reset as well, so nothing
// loaded for the movie may be used after it.
void CloseCutMovie(int full)
{
    for (instKAGCUTSCENE_s *&inst : CutInst)
        if (inst) {
            instKaGCutSceneDestroy(inst);
            inst = nullptr;
        }
    for (int i = 0; i < ghg_inst_count; i++)
        if (ghg_insts[i].obj)
            KaHGobjDestroy((KAHGOBJ_s *)ghg_insts[i].obj);
    ghg_inst_count = 0;
    memset(world_scene, 0, sizeof world_scene);
    cut_sound_off();
    if (full) {
        KaTexInit();
        KaMtlRelease();
        KaGobjInit();
    }
}

// Takes over a camera matrix the cut has left, once per request. Clearing the flag keeps the last
// camera in place through frames that bring no new one.
static void cut_camera(void)
{
    if (!set_cutscenecammtx)
        return;
    GameCam.mtx = cutscenecammtx;
    pKaCam->mtx = cutscenecammtx;
    set_cutscenecammtx = 0;
    KaCameraSet(pKaCam);
}

// Shows one empty frame, so the movie's last picture does not stay on screen while the next thing
// loads.
static void cut_clear_frame(void)
{
    if (KaRndrBeginScene(-1)) {
        KaRndrClear(7, 0, 1.0f);
        KaRndrEndScene();
    }
    KaRndrSwapScreen(-1);
}

// One frame of the playing movie; false once it ends.
static bool cut_frame(int id)
{
    // Set when START is pressed. This last frame is then only cleared, with nothing drawn, and the
    // function returns false.
    bool skip = false;
    DebrisSetRenderGroup(cutdebgroups[cutworldix < CUT_PARTS ? cutworldix : 0]);
    DoInput();
    UpdateGameSfx();
    KaSoundUpdate();
    // May run the end callbacks, which raise cutworldix or clear cut_on. The index check and the
    // test of cut_on must therefore follow it, before the arrays below are read.
    UpdateCutMovie();
    if (cutworldix >= CUT_PARTS)
        cutworldix = CUT_PARTS - 1;
    if (cut_on) {
        cut_camera();
        Debris(0);
        if (kagscn_s *s = world_scene[cutworldix])
            KaGScnUpdate(s, 1.0f);
        GameTiming();
        if (id == CUT_MOVIE_TITLE)
            ProcMenu(&Cursor, Pad[0]);
        UpdateFade();
        // START ends any movie but the title, where the menu handles the pad. Setting
        // next_cut_movie to -1 also drops a movie that was to follow.
        if (id != CUT_MOVIE_TITLE && Pad[0] && (Pad[0]->buttons_new & KAPAD_START)) {
            next_cut_movie = -1;
            skip = true;
        }
        KaMtlAnimate(at60() ? 1.0f / 60.0f : 1.0f / 50.0f);
        // The signals must be set before the scripts are processed, so that a change of
        // texanimbits takes effect in the same frame.
        KaTexAnimSetSignals((uint32_t)texanimbits);
        KaTexAnimProcess();
        pCam = &GameCam;
        if (KaRndrBeginScene(-1)) {
            KaRndrClear(7, 0, 1.0f);
            if (!skip) {
                // Set before the characters and the scene are drawn, as the lights depend on the
                // part now playing.
                SetCutSceneLights();
                KaGCutSceneSysRender();
                if (kagscn_s *s = world_scene[cutworldix])
                    KaGScnRndr3(s);
                DebrisDraw(0);
                if (id == CUT_MOVIE_TITLE)
                    DrawPanel();
                // Drawn last, so that the fade covers the scene, the debris and the title's menu
                // alike.
                DrawFade();
            }
            KaRndrEndScene();
        }
        KaRndrSwapScreen(-1);
    }
    // The title runs until the screen is fully black. It also starts at fadeval 255, so UpdateFade
    // above has to lower the value in the first frame, or the title would end at once.
    if (id == CUT_MOVIE_TITLE)
        return fadeval < 255 || fadehack != 0;
    return cut_on && !skip;
}

// Puts memory, particles and fade into a known state before a movie loads. The super buffer is
// reset first, so nothing placed in it earlier may be used from here on.
static void cut_prepare(void)
{
    next_cut_movie = -1;
    ResetSuperBuffer();
    DebrisSetup();
    DebrisRegisterCutoffCameraVec((kavec_s *)&global_camera.mtx.m[12]);
    ParticleReset();
    edppDestroyAllParticles();
    edppDestroyAllEffects();
    // Both effect files are optional. The first is loaded as the base and the general one merged
    // into it, so their order matters.
    if (KaFileSize("levels\\b\\intro\\intro.ptl") > 0)
        edppLoadEffects("levels\\b\\intro\\intro.ptl", 1);
    if (KaFileSize("stuff\\general.ptl") > 0)
        edppMergeEffects("stuff\\general.ptl", 0);
    edppRestartAllEffectsInLevel();
    CreateFadeMtl();
    texanimbits = 0;
    font3d_scene = nullptr;
    mg_frame = -1;
}

void PlayCutMovie(int id)
{
    // The screen width cancels out: the result is 640 / DIVPANEL3D at any resolution, and likewise
    // 448 / DIVPANEL3D for the height.
    PANEL3DMULX = (float)SWIDTH / (((float)SWIDTH / 640.0f) * DIVPANEL3D);
    PANEL3DMULY = (float)SHEIGHT / (((float)SHEIGHT / 448.0f) * DIVPANEL3D);
    // Plays the movie and any that follow it. next_cut_movie is read only after the body has run,
    // and cut_prepare has set it to -1, so the loop ends unless something asked for another movie.
    for (int movie = id; movie >= 0; movie = next_cut_movie) {
        cutmovie = movie;
        cut_prepare();
        if (BGLoadCutMovie(movie)) {
            StartCutMovie();
            ResetTimer(&GameTimer);
            Paused = 0;
            MaxVP();
            cut_on = 1;
            // The movie starts fully black and fades in from there.
            fadeval = 255;
            fade_rate = fade_in_rate();
            while (cut_frame(movie)) {
            }
        }
        // Runs for a movie that did not load too, so a partly loaded one is still cleaned up.
        cut_sound_off();
        cut_clear_frame();
        CloseCutMovie(1);
        cutmovie = next_cut_movie;
    }
    DebrisSetRenderGroup(0);
}

// ============================================================================
// Story cuts on the hub and the space level.

enum {
    GCUT_ACTION_ON = 12,  // the character comes on
    GCUT_ACTION_OFF = 13, // and goes off
    GCUT_SFX_ON = 30,
    GCUT_SFX_OFF = 33,
    // Each cut seen is one bit of Game.cutbits, so the ids must stay below 32.
    GCUT_CUTS = 26,
    GCUT_VORTEX = 183,
    GCUT_VORTEX_ACTION = 34,
    GCUT_SPACE_LOOP = 225,
    GCUT_HUB_LANGUAGES = 12, // a hub cut's voice id + 12 x language
    GCUT_LAST_CHARACTER = 190,
    LEVEL_BOSS_BEATEN = 0x0800,
};

int32_t gamecut = -1;
// Frame 0 is what makes gcut_play set the cut up, so the timer has to be at 0 when a cut begins.
gtimer_s CutTimer;
// The row of the script now playing. It moves forward only and stops on the end row, whose
// character is -1; gamecut_finished must be checked before its other fields are used.
gamecutanim_s *pCutAnim;
AnimPacket CutAnim;
AnimPacket CutVortexAnim;
int32_t gamecut_hold;
int32_t gamecut_sfx = -1;
int32_t gamecut_finished;
int32_t gamecut_start;
// Where the space level leads once its cut is over; -1 sends the player to the hub.
int32_t gamecut_newlevel = -1;
int32_t gamecut_hack;
static int32_t gamecut_hold_ticks;

// An appearance: on, the talk with its voice, off; all at one place.
#define GCUT_BLOCK(ch, pos, act, sfx)                                              \
    {(ch), GCUT_ACTION_ON, -1, (pos), -1}, {(ch), (act), (sfx), (pos), -1},        \
    {                                                                              \
        (ch), GCUT_ACTION_OFF, -1, (pos), -1                                       \
    }
#define GCUT_END {-1, 0, -1, 0, -1}

// Each block becomes three rows, so this script has nine rows and the end row. Here 181 talks at
// place 0 with voice 197, then 180 at place 1 with 203, then 181 again with 198.
gamecutanim_s GameCut_EARTH_ZELTOR[] = {GCUT_BLOCK(181, 0, 6, 197), GCUT_BLOCK(180, 1, 6, 203),
                                        GCUT_BLOCK(181, 0, 7, 198), GCUT_END};
gamecutanim_s GameCut_WATER_ZELTOR[] = {GCUT_BLOCK(182, 0, 6, 207), GCUT_BLOCK(181, 1, 8, 199),
                                        GCUT_BLOCK(180, 0, 7, 204), GCUT_END};
gamecutanim_s GameCut_FIRE_ZELTOR[] = {GCUT_BLOCK(181, 0, 10, 201), GCUT_BLOCK(180, 1, 9, 206),
                                       GCUT_BLOCK(181, 0, 11, 202), GCUT_END};
gamecutanim_s GameCut_WEATHER_ZELTOR[] = {GCUT_BLOCK(182, 0, 7, 208), GCUT_BLOCK(180, 0, 8, 205),
                                          GCUT_BLOCK(181, 1, 9, 200), GCUT_END};
gamecutanim_s GameCut_EARTH_1STLEVEL[] = {GCUT_BLOCK(85, 1, 6, 213), GCUT_END};
gamecutanim_s GameCut_EARTH_2CRYSTALS[] = {GCUT_BLOCK(85, 1, 6, 214), GCUT_END};
gamecutanim_s GameCut_EARTH_4CRYSTALS[] = {GCUT_BLOCK(85, 1, 6, 215), GCUT_END};
gamecutanim_s GameCut_EARTH_BOSS[] = {GCUT_BLOCK(85, 0, 6, 216), GCUT_BLOCK(179, 2, 6, 206), GCUT_END};
gamecutanim_s GameCut_EARTH_YZMIRA[] = {GCUT_BLOCK(3, 1, 6, 201), GCUT_END};
gamecutanim_s GameCut_WATER_1STLEVEL[] = {GCUT_BLOCK(87, 1, 6, 221), GCUT_END};
gamecutanim_s GameCut_WATER_2CRYSTALS[] = {GCUT_BLOCK(87, 1, 6, 222), GCUT_END};
gamecutanim_s GameCut_WATER_4CRYSTALS[] = {GCUT_BLOCK(87, 1, 6, 223), GCUT_END};
gamecutanim_s GameCut_WATER_BOSS[] = {GCUT_BLOCK(87, 0, 6, 224), GCUT_BLOCK(179, 2, 6, 207), GCUT_END};
gamecutanim_s GameCut_FIRE_1STLEVEL[] = {GCUT_BLOCK(86, 1, 6, 217), GCUT_END};
gamecutanim_s GameCut_FIRE_2CRYSTALS[] = {GCUT_BLOCK(86, 1, 6, 218), GCUT_END};
gamecutanim_s GameCut_FIRE_4CRYSTALS[] = {GCUT_BLOCK(86, 1, 6, 219), GCUT_END};
gamecutanim_s GameCut_FIRE_BOSS[] = {GCUT_BLOCK(86, 0, 6, 220), GCUT_BLOCK(179, 2, 6, 209), GCUT_END};
gamecutanim_s GameCut_WEATHER_1STLEVEL[] = {GCUT_BLOCK(88, 1, 6, 197), GCUT_END};
gamecutanim_s GameCut_WEATHER_2CRYSTALS[] = {GCUT_BLOCK(88, 1, 6, 198), GCUT_END};
gamecutanim_s GameCut_WEATHER_4CRYSTALS[] = {GCUT_BLOCK(88, 1, 6, 199), GCUT_END};
gamecutanim_s GameCut_WEATHER_BOSS[] = {GCUT_BLOCK(88, 0, 6, 200), GCUT_BLOCK(179, 2, 6, 211), GCUT_END};
gamecutanim_s GameCut_SPACE_1STLEVEL[] = {GCUT_BLOCK(2, 0, 6, 205), GCUT_BLOCK(179, 2, 6, 212), GCUT_END};
gamecutanim_s GameCut_SPACE_2CRYSTALS[] = {GCUT_BLOCK(2, 1, 6, 202), GCUT_END};
gamecutanim_s GameCut_SPACE_4CRYSTALS[] = {GCUT_BLOCK(2, 1, 6, 204), GCUT_END};
gamecutanim_s GameCut_SPACE_BOSS[] = {GCUT_BLOCK(2, 0, 6, 203), GCUT_BLOCK(179, 2, 6, 210), GCUT_END};

// The cut ids' scripts. The playlists (what the space level loads of each
// cut's character, read by the character loader) are release data, filled
// when the data image converts this table from the executable.
gamecuttab_s SpaceGameCutTab[GCUT_CUTS] = {
    {nullptr, GameCut_EARTH_ZELTOR},     {nullptr, GameCut_EARTH_1STLEVEL},   {nullptr, GameCut_EARTH_2CRYSTALS},
    {nullptr, GameCut_EARTH_4CRYSTALS},  {nullptr, GameCut_EARTH_BOSS},       {nullptr, GameCut_EARTH_YZMIRA},
    {nullptr, GameCut_WATER_ZELTOR},     {nullptr, GameCut_WATER_1STLEVEL},   {nullptr, GameCut_WATER_2CRYSTALS},
    {nullptr, GameCut_WATER_4CRYSTALS},  {nullptr, GameCut_WATER_BOSS},       {nullptr, GameCut_FIRE_ZELTOR},
    {nullptr, GameCut_FIRE_1STLEVEL},    {nullptr, GameCut_FIRE_2CRYSTALS},   {nullptr, GameCut_FIRE_4CRYSTALS},
    {nullptr, GameCut_FIRE_BOSS},        {nullptr, GameCut_WEATHER_ZELTOR},   {nullptr, GameCut_WEATHER_1STLEVEL},
    {nullptr, GameCut_WEATHER_2CRYSTALS}, {nullptr, GameCut_WEATHER_4CRYSTALS}, {nullptr, GameCut_WEATHER_BOSS},
    {nullptr, nullptr},                  {nullptr, GameCut_SPACE_1STLEVEL},   {nullptr, GameCut_SPACE_2CRYSTALS},
    {nullptr, GameCut_SPACE_4CRYSTALS},  {nullptr, GameCut_SPACE_BOSS},
};

// The two places of the hub. Scripts give a place as an index, and InitGameCut works out an angle
// for each so that it faces cutpos_TARKO.
kavec_s cutpos_FRONTEND[2] = {{-0.72f, 9.88f, 4.58f}, {0.72f, 9.88f, 4.58f}};
kavec_s cutpos_TARKO = {0.0f, 7.9f, 2.31f};
int32_t cutang_TARKO;
int32_t cutang_FRONTEND[2];
// The three places of the space level, left, middle and right, each turned by InitGameCut towards
// campos_SPACE.
kavec_s cutpos_SPACE[3] = {{-0.2f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}};
kavec_s campos_SPACE = {0.0f, 0.0f, -1.15f};
int32_t cutang_SPACE[3];
kavec_s cutcampos_FRONTEND = {-2.5f, 8.72f, 0.68f};
kavec_s cutcamlook_FRONTEND = {0.0f, 9.88f, 4.58f};
float HUBHOLOSCALE = 3.0f;
float SPACEMASKADJUSTY = -0.175f;
float FRONTENDZELTORADJUSTY = -0.15f;

// Selects the cut and marks it as seen at once, so it counts as shown even if the player skips it.
void NewCut(int id)
{
    gamecut = id;
    Game.cutbits |= 1u << (id & 31);
}

// The four cuts of a hub's first level, two and four crystals and boss, and
// the hub's boss level.
static const struct {
    // One row per hub, in the order of the numbers HubFromLevel gives. The boss level is not in
    // step with the row: rows 0 to 4 have levels 21, 23, 22, 24 and 25.
    int8_t first, two, four, boss, boss_level;
} gcut_hubs[] = {{1, 2, 3, 4, 21}, {7, 8, 9, 10, 23}, {12, 13, 14, 15, 22}, {17, 18, 19, 20, 24}, {22, 23, 24, 25, 25}};

static bool gcut_seen(int id) { return (Game.cutbits >> id) & 1u; }

// Decides whether a change of level goes by way of a cut in the space level. It picks one at most:
// the hub's first cut, then those for crystals, then the boss. During a demo, or if the cut was
// seen, the change goes ahead untouched.
void GetSpaceCut__retail(int from, int to)
{
    gamecut = -1;
    if (Demo)
        return;
    int cut = -1;
    if (to != LEVEL_HUB) {
        int h = HubFromLevel(to);
        if (h >= 0 && h < (int)(sizeof gcut_hubs / sizeof gcut_hubs[0])) {
            int crystals = Game.hub[h].crystals;
            // The crystal counts must match exactly. With 2 crystals and the first cut seen, cut 2
            // of hub 0 plays; on the next visit with still 2 it is marked, and only the boss cut
            // is left to consider.
            if (!gcut_seen(gcut_hubs[h].first))
                cut = gcut_hubs[h].first;
            else if (crystals == 2 && !gcut_seen(gcut_hubs[h].two))
                cut = gcut_hubs[h].two;
            else if (crystals == 4 && !gcut_seen(gcut_hubs[h].four))
                cut = gcut_hubs[h].four;
            else if (to == gcut_hubs[h].boss_level && !gcut_seen(gcut_hubs[h].boss))
                cut = gcut_hubs[h].boss;
        }
    } else if (from == 21 && (new_lev_flags & LEVEL_BOSS_BEATEN) && !gcut_seen(5)) {
        cut = 5;
    }
    if (cut < 0)
        return;
    gamecut = cut;
    Game.cutbits |= 1u << cut;
    // The wanted level is put aside and the space level loaded in its place; gcut_play goes on to
    // the stored level when the cut ends or is skipped.
    gamecut_newlevel = to;
    new_level = LEVEL_SPACE;
}

// Sets the cut up from gamecut: the angles of all places, the first script row and fresh animation
// packets. An id outside the table gives no script, and the cut counts as finished at once.
void InitGameCut(void)
{
    for (int i = 0; i < 2; i++)
        cutang_FRONTEND[i] =
            KaAtan2D(cutpos_TARKO.x - cutpos_FRONTEND[i].x, cutpos_TARKO.z - cutpos_FRONTEND[i].z);
    for (int i = 0; i < 3; i++)
        cutang_SPACE[i] = KaAtan2D(campos_SPACE.x - cutpos_SPACE[i].x, campos_SPACE.z - cutpos_SPACE[i].z);
    pCutAnim = gamecut >= 0 && gamecut < GCUT_CUTS ? SpaceGameCutTab[gamecut].script : nullptr;
    ResetAnimPacket(&CutAnim, pCutAnim ? pCutAnim->action : 0);
    gamecut_hold = 1;
    gamecut_sfx = -1;
    gamecut_finished = 0;
    // A cut without a script (id 21 or none) has nothing to play.
    if (!pCutAnim || pCutAnim->character == -1)
        gamecut_finished = 1;
    ResetAnimPacket(&CutVortexAnim, GCUT_VORTEX_ACTION);
}

// Finds the loaded model of a character id. CRemap maps the id to a model slot, and the id is
// checked before it is used as an index. Null means the character is not loaded, and callers pass
// over it.
static CharacterModel *gcut_model(int id)
{
    if (id < 0 || id > GCUT_LAST_CHARACTER || CRemap[id] < 0 || CRemap[id] >= CMODEL_SLOTS)
        return nullptr;
    CharacterModel *m = &CModel[(int)CRemap[id]];
    return m->obj ? m : nullptr;
}

// Starts the sounds of the row pCutAnim points to, which must not be the end row. The hold is set
// for each row, but only a row with a voice really waits.
void NewGameCutAnim(void)
{
    gamecut_hold = 1;
    gamecut_hold_ticks = 0;
    gamecut_sfx = pCutAnim->sfx;
    if (gamecut_sfx != -1) {
        KaSoundStopStream(CUT_VOICE);
        gamesfx_channel = CUT_VOICE;
        // The hub's voices lie 12 ids apart per language, so voice 197 becomes 209 for language 1.
        // The space level uses the id from the script unchanged.
        GameSfx(gamecut_sfx + (Level == LEVEL_HUB ? Game.language * GCUT_HUB_LANGUAGES : 0), nullptr);
    }
    if (pCutAnim->action == GCUT_ACTION_ON)
        GameSfx(GCUT_SFX_ON, nullptr);
    else if (pCutAnim->action == GCUT_ACTION_OFF)
        GameSfx(GCUT_SFX_OFF, nullptr);
}

static float gcut_rate(void) { return at60() ? 0.5f : 0.6f; }

// The picture waits for the row's voice; a voice that never begins stops
// holding it after a few seconds, said once.
static bool gcut_waits_for_voice(void)
{
    // Rows for coming on and going off have no voice and pass at once. Once the wait has run out,
    // gcut_play clears the hold, so the warning is not repeated for that row.
    if (!gamecut_hold || pCutAnim->sfx == -1 || KaSoundKeyStatus(CUT_VOICE) == CUT_VOICE_ON)
        return false;
    if (++gamecut_hold_ticks <= CUT_VOICE_WAIT_SECONDS * om_hz)
        return true;
    SDL_LogWarn(OM_LOG_GAME, "story cut %d: the voice %d did not start in %d s; the cut goes on without it", gamecut,
                pCutAnim->sfx, (int)CUT_VOICE_WAIT_SECONDS);
    return false;
}

static void gcut_play(void)
{
    if (CutTimer.frame == 0) {
        InitGameCut();
        if (!gamecut_finished)
            NewGameCutAnim();
    }
    bool done = false;
    if (!gamecut_finished) {
        CutAnim.oldaction = CutAnim.action;
        CutAnim.newaction = pCutAnim->action;
        CharacterModel *m = gcut_model(pCutAnim->character);
        if (!m) {
            // A character that is not loaded ends its row in the same frame, so the script still
            // reaches its end and the level change is not lost.
            done = true;
        } else if (gcut_waits_for_voice()) {
            // Rate 0 keeps the packet up to date, so the character is shown in the first pose of
            // its action while the voice is awaited.
            UpdateAnimPacket(m, &CutAnim, 0.0f, 0.0f);
        } else {
            UpdateAnimPacket(m, &CutAnim, gcut_rate(), 0.0f);
            gamecut_hold = 0;
        }
    }
    // Moves the timer off frame 0; without it the cut would be set up again in every frame.
    UpdateTimer(&CutTimer);
    // START counts only once the screen has fully faded in. It ends the whole cut and not just the
    // present row.
    if (fadeval == 0 && Pad[0] && (Pad[0]->buttons_new & KAPAD_START)) {
        if (Level == LEVEL_SPACE)
            new_level = gamecut_newlevel;
        else
            new_mode = 0;
    }
    if (!gamecut_finished && (done || (CutAnim.end & ANIMPACKET_END))) {
        int previous = pCutAnim->character;
        pCutAnim++;
        if (pCutAnim->character == -1) {
            gamecut_finished = 1;
        } else {
            // The packet is reset only for a different character. The same one keeps it and passes
            // to the next action through oldaction and newaction.
            if (pCutAnim->character != previous)
                ResetAnimPacket(&CutAnim, pCutAnim->action);
            NewGameCutAnim();
        }
    }
    if (gamecut_finished) {
        if (Level == LEVEL_SPACE)
            new_level = gamecut_newlevel != -1 ? gamecut_newlevel : LEVEL_HUB;
        else
            new_mode = 0;
    }
    // Stands outside the test for a finished cut, so the vortex and its sound go on until the
    // level changes.
    if (Level == LEVEL_SPACE) {
        if (CharacterModel *v = gcut_model(GCUT_VORTEX)) {
            CutVortexAnim.newaction = GCUT_VORTEX_ACTION;
            UpdateAnimPacket(v, &CutVortexAnim, gcut_rate(), 0.0f);
        }
        kavec_s origin = {0.0f, 0.0f, 0.0f};
        GameSfxLoop(GCUT_SPACE_LOOP, &origin);
    }
}

// Runs the cut in mode 1. In the other modes it looks for a start request in the space level or
// the hub, asks for mode 1 and selects cut 0; playing then begins on a later call.
void UpdateGameCut(void)
{
    if (GameMode == 1) {
        gcut_play();
    } else if (gamecut_start && (Level == LEVEL_SPACE || Level == LEVEL_HUB)) {
        new_mode = 1;
        gamecut_newlevel = -1;
        gamecut_start = 0;
        gamecut_finished = 0;
        gamecut = 0;
        gamecut_hold = 1;
        return;
    }
    if (gamecut == 5)
        gamecut_hack = 1;
    if (new_mode == 0) {
        last_hub = -1;
        tumble_duration = 0.0f;
        tumble_time = 0.0f;
    }
}

// Shared by the vortex and the character. Each is drawn right after its evaluation, before the
// next one overwrites the joints and weights.
static kamtx_s gcut_joints[CUT_JOINTS];
static struct om_blend_s *gcut_weights[CUT_BLEND_CHANNELS];

void DrawGameCut(void)
{
    if (Level == LEVEL_SPACE)
        if (CharacterModel *v = gcut_model(GCUT_VORTEX)) {
            kamtx_s m;
            KaMtxSetTranslation(&m, &campos_SPACE);
            EvalModelAnim(v, &CutVortexAnim, &m, gcut_joints, gcut_weights, nullptr);
            KaHGobjRndrMtxDwa(v->obj, &m, 1, nullptr, gcut_joints, gcut_weights);
        }
    if (GameMode != 1 || gamecut_finished || !pCutAnim)
        return;
    int ch = pCutAnim->character;
    CharacterModel *model = gcut_model(ch);
    if (!model)
        return;
    int place = pCutAnim->position;
    bool space = Level == LEVEL_SPACE;
    // The space level has three places and the hub two. A row with another place draws nothing,
    // but still plays through in gcut_play.
    if (place < 0 || place >= (space ? 3 : 2))
        return;
    // Characters 179 and 180 are drawn at 0.77 of full size. In the hub everything is three times
    // as large, so they come to 0.77 x 3 = 2.31.
    float s = (ch == 179 || ch == 180) ? 0.77f : 1.0f;
    if (!space)
        s *= HUBHOLOSCALE;
    kavec_s scale = {s, s, s};
    kamtx_s m;
    // The order is scale, turn, move. With the move last, the place is neither scaled nor rotated.
    KaMtxSetScale(&m, &scale);
    // The stored angle points at the camera or the viewer; 0x8000 adds half a turn to it.
    KaMtxRotateY(&m, (space ? cutang_SPACE[place] : cutang_FRONTEND[place]) + 0x8000);
    kavec_s at = space ? cutpos_SPACE[place] : cutpos_FRONTEND[place];
    // Some characters sit lower than their place, and the offset grows with their scale: 181 in
    // the hub drops by 0.15 x 3 = 0.45, from 9.88 to 9.43.
    if (space && ((ch >= 85 && ch <= 88) || ch == 2))
        at.y += SPACEMASKADJUSTY * s;
    else if (!space && ch == 181)
        at.y += FRONTENDZELTORADJUSTY * s;
    KaMtxTranslate(&m, &at);
    EvalModelAnim(model, &CutAnim, &m, gcut_joints, gcut_weights, nullptr);
    KaHGobjRndrMtxDwa(model->obj, &m, 1, nullptr, gcut_joints, gcut_weights);
}

// ---- the lights of the movie parts ------------------------------------------------

kavec_s cutambcol;
kavec_s cutdircol[3];
kavec_s cutdir[3];

// Ambient, then colour and direction (before normalising) of three lights.
static const struct {
    // The movie and part a row belongs to. The part is the index within the movie's parts, so
    // inserting a part moves the rows of all parts after it.
    int8_t movie, part;
    float ambient[3];
    float light[3][2][3];
} cut_lights[] = {
    {1, 2, {0.4f, 0.4f, 0.4f}, {{{0.4f, 0.8f, 0.4f}, {-0.5f, -1, -0.5f}}, {{0.4f, 0.8f, 0.4f}, {0.5f, -1, 0.5f}}, {}}},
    {1, 3, {0.75f, 0.75f, 0.75f},
     {{{1.25f, 1.0f, 0.65f}, {-0.5f, 1, -0.5f}}, {{0.5f, 0.5f, 0.8f}, {-0.5f, -1, -0.5f}},
      {{0.5f, 0.5f, 0.8f}, {0.5f, -1, 0.5f}}}},
    {1, 4, {0.25f, 0.25f, 0.25f},
     {{{1.0f, 0.8f, 0.65f}, {-0.5f, 1, 0.5f}}, {{0.75f, 0.75f, 0.75f}, {0.5f, 1, -0.5f}},
      {{1.5f, 1.5f, 1.0f}, {-1, 0, 0}}}},
    {1, 5, {0.5f, 0.5f, 0.5f},
     {{{1.0f, 1.0f, 0.5f}, {-0.5f, 1, -0.5f}}, {{0.35f, 0.35f, 0.6f}, {-0.5f, -1, -0.5f}},
      {{0.35f, 0.35f, 0.5f}, {-1, 0, 0}}}},
    {1, 7, {0.75f, 0.75f, 0.75f}, {{{0.9f, 0.9f, 0.5f}, {-0.5f, 1, -0.5f}}, {}, {}}},
    {1, 8, {0.25f, 0.25f, 0.25f},
     {{{1.1f, 1.1f, 0.9f}, {0.25f, -1, 0}}, {{1.1f, 1.1f, 0.9f}, {-0.5f, 1, 0}}, {{0.5f, 0.5f, 0.5f}, {0.25f, 1, 0}}}},
    {1, 9, {0.75f, 0.75f, 0.75f}, {{{0.8f, 0.8f, 0.5f}, {0, 0, -0.8f}}, {{0, 0.25f, 0}, {0, -1, 1}}, {}}},
    {1, 10, {0.5f, 0.5f, 0.5f}, {{{1.0f, 1.0f, 0.8f}, {-1, 0.75f, -1}}, {{0.25f, 0.25f, 1.0f}, {1, 0.5f, 1}}, {}}},
    {3, 0, {0.5f, 0.5f, 0.5f},
     {{{0.25f, 0.25f, 1.75f}, {-1, -0.5f, -1}}, {{1.25f, 0.5f, 0.5f}, {1, -0.5f, -1}},
      {{0.5f, 0.75f, 0.5f}, {-1, 0.5f, 1}}}},
    {4, 1, {0.5f, 0.5f, 0.5f},
     {{{0.75f, 0.65f, 0.5f}, {1, -0.25f, 1}}, {{0, 0.15f, 0}, {0, -1, 0}}, {{0.5f, 0.5f, 0.25f}, {1, -0.5f, -1}}}},
    {4, 2, {0.5f, 0.5f, 0.5f},
     {{{1.15f, 1.15f, 1.15f}, {1, -0.25f, 1}}, {{1, 1, 1}, {0, -1, 0}}, {{1, 1, 1}, {1, -0.5f, -1}}}},
};

// Brings a direction to length 1: (-0.5, -1, -0.5) has length 1.22 and becomes about (-0.41,
// -0.82, -0.41). An empty light entry has length 0 and is returned as zero, which avoids the
// division.
static kavec_s cut_unit(const float v[3])
{
    float l = KaFsqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l == 0.0f)
        return {0.0f, 0.0f, 0.0f}; // the direction of a light of colour zero
    return {om_ee_fdiv(v[0], l), om_ee_fdiv(v[1], l), om_ee_fdiv(v[2], l)};
}

// Picks the row for the playing movie and part and sets its three lights and the ambient. Parts
// without a row, such as the title's and the intro's first two, get the level's lights.
void SetCutSceneLights(void)
{
    int movie = cutmovie, part = cutworldix;
    // Movie 2 shares the intro's rows three parts on; the long outro's first
    // part is the short outro's.
    if (movie == CUT_MOVIE_NONE) {
        movie = CUT_MOVIE_INTRO;
        part += 3;
    } else if (movie == CUT_MOVIE_OUTRO2 && part == 0) {
        movie = CUT_MOVIE_OUTRO;
    }
    if (movie == CUT_MOVIE_INTRO && part == 6)
        return; // this part keeps the lights it has
    for (const auto &row : cut_lights) {
        if (row.movie != movie || row.part != part)
            continue;
        cutambcol = {row.ambient[0], row.ambient[1], row.ambient[2]};
        for (int i = 0; i < 3; i++) {
            cutdircol[i] = {row.light[i][0][0], row.light[i][0][1], row.light[i][0][2]};
            cutdir[i] = cut_unit(row.light[i][1]);
        }
        SetLights(&cutdircol[0], &cutdir[0], &cutdircol[1], &cutdir[1], &cutdircol[2], &cutdir[2], &cutambcol);
        return;
    }
    SetLevelLights();
}
