// The game's main function: start-up, then a loop per level, a loop per life
// or restart, and a loop per displayed frame of one to three logic ticks;
// the fade, the per-tick input, the pause and its captured frame, and the
// bitmap materials.
#include "game/main.h"

#include <string.h>

#include "game/award.h"
#include "game/ai.h"
#include "game/bgload.h"
#include "game/bug.h"
#include "game/chase.h"
#include "game/cloudfx.h"
#include "game/crate.h"
#include "game/cut.h"
#include "game/deb3.h"
#include "game/game_deb.h"
#include "game/font3d.h"
#include "game/game_obj.h"
#include "game/glass.h"
#include "game/grobo.h"
#include "game/inst.h"
#include "game/lights.h"
#include "game/panel.h"
#include "game/particle.h"
#include "game/sfx.h"
#include "game/shadcom.h"
#include "game/vehicle.h"
#include "game/visi.h"
#include "game/vtog.h"
#include "game/visidat.h"
#include "edtools/edmain.h"
#include "gamelib/debris.h"
#include "gamelib/edanim.h"
#include "gamelib/edobj.h"
#include "gamelib/kabridge.h"
#include "gamelib/kawind.h"
#include "gamelib/edbits.h"
#include "gamelib/edgra.h"
#include "gamelib/edptl.h"
#include "gamelib/glutils.h"
#include "gamelib/terrain.h"
#include "ka3d/kacamera.h"
#include "ka3d/kafont.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/kahgobj.h"
#include "ka3d/kaanim.h"
#include "ka3d/kalight.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "ka3d/katexanm.h"
#include "ka3d/kavport.h"
#include "ka3d/kawater.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"
#include "kamath/karand.h"
#include "kamath/katrig.h"
#include "kaps2/ps2ctl.h"
#include "kaps2/ps2dma.h"
#include "kaps2/ps2video.h"
#include "kasound/kasound.h"
#include "port/data/om_heap.h"
#include "port/gameplay/game/om_hooks.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/gameplay/game/om_wide_game.h"
#include "port/host/om_ee.h"
#include "kacore/kafile.h"
#include "port/data/kadat/om_kadat.h"
#include "kamath/kavec.h"
#include "port/host/om_hz.h"
#include "port/libm/om_libm.h"

// Passed with a line number to the allocation, free, error and debug calls below, so their
// messages name this source.
#define MAIN_SRC ".\\main.c"

// -1 means that nothing is requested. Once new_level or new_mode holds another value, pass_2d
// starts the fade-out and frame_goes_on ends the frame loop when the picture is fully covered.
int32_t new_level = -1;
int32_t new_mode = -1;
int32_t GameMode;
// Adventure play (the player's lives, fruit and mask come from the game
// record). No routine of the game writes it: its value is the one that the
// release's executable holds.
int32_t Adventure;

// 0 leaves the picture clear and 255 covers it fully. fade_rate is added once per logic tick, so a
// negative rate uncovers the picture and a positive one covers it.
int32_t fadeval = 255;
int32_t fade_rate;
// Set to 1 on the tick that completes a fade-out and counted down by the next UpdateFade.
// frame_goes_on waits for it, so the loop is not left on the tick that reaches 255.
int32_t fadehack;
uint32_t fadecol;
kamtl_s *fade_mtl;

// Logic ticks in the current displayed frame, and the index of the tick being run. FRAMES is
// frameout + 1, and frame_end keeps frameout within 0..2.
int32_t FRAMES;
int32_t FRAME;
int32_t frameout;
// The vblank count taken at the end of the previous frame; frame_end subtracts it to find how many
// vblanks were missed.
int64_t frameout_count;
tbset_s *app_tbset;
kapad_s *Pad[2];
kalight_s *main_light;
kacamera_s *pKaCam;
int32_t SWIDTH;
int32_t SHEIGHT;
int32_t texanimbits;
int32_t poly_count;
int32_t peak_poly_count;

int32_t last_level;
int32_t last_hub;
int32_t last_character;
int32_t last_used_character;
int32_t number_of_times_played;

int32_t Demo;
int32_t pad_play;
int32_t pad_record;
int32_t ForcePlayRecord;
int32_t editor_active;
// 0 while the game runs. A resume by START is accepted only when this has reached 30 at 60 Hz or
// 25 at 50 Hz, so a press during the transition does nothing.
int32_t Paused;
// 1 is set by PauseGame and 2 by the START press that resumes; 0 means no change under way.
int32_t pause_dir;
// While set, a frame skips the world and shows the picture captured by HandlePauseRender instead.
int32_t pause_rndr_on;
int32_t save_paused;

int32_t FixFrameRate = 0;
int32_t NODEBRIS = 0;
int32_t DRAWWORLDHACK = 1;
int32_t DRAWCREATUREHACK = 1;
int32_t DRAWDEBRISHACK = 1;
int32_t GLASSPLAYER = 1;
int32_t COMPLEXPLAYERSHADOW = 1;
int32_t BLUR = 1;
int32_t USELIGHTS = 1;
int32_t memdump_enabled = 0;
int32_t fmvdump_enabled = 0;
int32_t screendump = 0;

// Texture id of the capture target; 0 stands for no target, and each use tests for it.
int32_t pause_rt;
kamtl_s *pause_rndr_mtl;
kamtl_s *pause_src_mtl;
int32_t pausebuzz;
int32_t pausestats_frame;
gtimer_s PauseTimer;

// The left stick turned into pad direction bits, last tick's bits, and the bits that are newly set
// this tick.
int32_t stick_bits;
int32_t stick_oldbits;
int32_t stick_bits_db;
kavec_s mg_player_actpos;
// Compared with a squared distance in MGCheckRng, so 0.2 means a radius of about 0.447.
float mg_colldist = 0.2f;

// Frame dumping (off unless switched on by hand).
int32_t odevframe;
int32_t dumpidx;
float gamma_val = 1.0f;

// ---- the records' fields the loop reads ----------------------------------

namespace {

int mask_level(const MaskInfo *m) { return m->count; }

// A rail's type byte: 255 none, 0 the main route.
int rail_type(int rail)
{
    // The range test comes before the table access, so a negative or too large rail number reads
    // as 255, none, and mode_end can pass a rail number straight from a position.
    if (rail < 0 || rail >= MAIN_RAILS)
        return 255;
    return Rail[rail].type;
}

int row_music(const ldata_s *r) { return r->music; }
uint32_t row_flags(const ldata_s *r) { return r->flags; }
uint32_t row_fog_colour(const ldata_s *r)
{
    uint32_t v;
    // The colour's bytes are copied rather than read through a cast pointer, so the row needs no
    // alignment for a 32-bit read.
    memcpy(&v, r->fog_colour, sizeof v);
    return v;
}

enum {
    LF_CREATURES = LDATA_CREATURES,
    LF_WORLD = LDATA_WORLD,
    LF_TERRAIN = LDATA_TERRAIN,
    LF_EFFECTS = LDATA_PARTICLES,
    LF_NO_MASK = LDATA_NOMASK,
    LF_CRATES = LDATA_CRATES,
    LF_FRUITSCENE = LDATA_FRUITSCENE,
};

// Reads one signed byte at a fixed offset inside Cursor, so a change to that structure's layout
// must keep byte 110 in place. The signed type lets the byte hold -1.
int cursor_menu(void) { return ((const int8_t *)&Cursor)[110]; }

uint32_t timer_frames(const gtimer_s *t) { return t->frame; }
float timer_seconds(const gtimer_s *t) { return t->seconds; }


// Values that depend on time come in pairs chosen by this test. The light's turn, for example,
// takes 480 ticks at 60 Hz or 400 at 50 Hz, eight seconds either way.
bool at60(void) { return om_hz == 60; }
// Puts one value in the three low bytes and 0x80 in the top one: grey(0x40) is 0x80404040. The
// value must lie in 0..255, or it spills into the neighbouring byte.
uint32_t grey(uint32_t v) { return 0x80000000u | v << 16 | v << 8 | v; }

void status(const char *text)
{
    // The copy is bracketed so that no vblank work runs while load_txt is half written. The two
    // calls must stay paired, and a longer text is cut to the buffer.
    KaDisableVBlank();
    SDL_strlcpy(load_txt, text, sizeof load_txt);
    KaEnableVBlank();
}

void pads_off(void)
{
    for (kapad_s *p : Pad)
        if (p)
            KaPs2PadSetMotors(p, 0, 0);
}

void seed_all(void)
{
    // All three generators restart from fixed values. level_start calls this at both its ends, so
    // the numbers drawn while loading do not change the sequence that play begins with.
    om_srand(0);
    qseed = 12345;
    KaRandSeed(0);
}

// The loop's own counters: late frames in a row, the hold after the pause
// render, and the time of the last extra tick.
int s_late;
// Held at 2 while the captured picture is shown and then counted down, so frame_end ignores missed
// vblanks for two more frames after the pause ends.
int s_hold;
// frame_end subtracts this from the whole frame's time to judge how long a frame of a single tick
// would have taken.
uint32_t s_extra;
// Whether the player was dying with death type 2 when last drawn.
bool s_dying2;
// True for the first mode_start of a level and false for the restarts that follow in the same
// level.
bool s_first_mode_pass;

} // namespace

// ---- the fade --------------------------------------------------------------

void CreateFadeMtl(void)
{
    fade_mtl = KaMtlCreate(1);
    // Only the attribute bits inside the mask are replaced; the others stay as KaMtlCreate left
    // them. KaMtlUpdate follows once the bits are final.
    kamtl_set_attrib(fade_mtl, (kamtl_attrib(fade_mtl) & ~(uint64_t)0x7cf3f) | 0x6c513);
    KaMtlUpdate(fade_mtl);
}

// Steps the fade by one logic tick, clamps it to 0..255 and derives the rectangle colour. With a
// rate of 8 a fade from 0 reaches 248 after 31 ticks and 255 on the 32nd; with a rate of 10 it
// takes 26 ticks, so both display rates need a little over half a second.
int UpdateFade(void)
{
    int old = fadeval;
    int v = old + fade_rate;
    fadeval = v < 0 ? 0 : v > 255 ? 255 : v;
    // Acts only on the step that arrives at 255. Testing the old value matters because pass_2d
    // sets the rate again while a change is pending; without it fadehack would be raised on each
    // tick and the frame loop would not end.
    if (old < 255 && fadeval == 255) {
        fadehack = 1;
        fade_rate = 0;
    } else {
        if (fadehack)
            fadehack--;
        if (fadeval == 0 || fadeval == 255)
            fade_rate = 0;
    }
    fadecol = grey((uint32_t)fadeval);
    return fadeval;
}

void DrawFade(void)
{
    // Widths are given in sixteenths of a pixel. SHEIGHT counts 512 lines for a 256-line picture,
    // hence the factor 8: 512 * 8 equals 256 * 16.
    if (fadeval != 0)
        KaRndrRect2di(0, 0, SWIDTH * 16, SHEIGHT * 8, fadecol, fade_mtl);
}

// ---- the level -------------------------------------------------------------

void SetLevel(void)
{
    // Level must be a valid row of LData and below 64, because it is used here as a shift count
    // and as an index. Everything that tests LBIT or reads LDATA relies on this having run after
    // the last change of Level.
    LBIT = (uint64_t)1 << Level;
    LDATA = &LData[Level];
    if (pKaCam) {
        // A table value below 10 counts as not given and is replaced by 1000.
        int far_clip = LDATA->far_clip;
        pKaCam->farclip = far_clip >= 10 ? (float)far_clip : 1000.0f;
    }
    AIVISRANGE = 25.0f;
}

static void InitLights(void)
{
    main_light = KaLightCreate();
    if (!main_light)
        return;
    main_light->word0 = 0;
    main_light->word1 = 1;
    main_light->words2[0] = main_light->words2[1] = main_light->words2[2] = 0.0f;
    main_light->colour[0] = main_light->colour[1] = 0.0f;
    main_light->colour[2] = 1.0f;
    // Angles are 16-bit with 0x10000 as a full turn, so 0xc000 is three quarters of one.
    KaMtxSetRotationX(&main_light->mtx, 0xc000);
    KaLightUpdate(main_light);
}

// Rebuilds the signal bits that animated texture scripts react to from the player's state, the
// mask and the level. The bits are sent before KaTexAnimProcess so that the scripts run on this
// tick's values.
static void SetTexAnimSignals(void)
{
    bool used = player->used;
    int dead = player->obj.dead;
    texanimbits &= ~(0x02 | 0x04 | 0x20 | 0x40 | 0x100);
    if (used && (dead == 3 || dead == 8))
        texanimbits |= 0x02;
    const MaskInfo *mask = player->obj.mask;
    if (mask && mask_level(mask) >= 2)
        texanimbits |= 0x04;
    if (used && dead != 0 && dead != 18)
        texanimbits |= 0x20;
    if (Level == 23)
        texanimbits |= 0x40;
    if (Level == 24 && WeatherBossSkeletonTimer != 0.0f)
        texanimbits |= 0x100;
    if (Level == 24 && WeatherBossDead != 0)
        texanimbits |= 0x200;
    KaTexAnimSetSignals((uint32_t)texanimbits);
    KaTexAnimProcess();
}

// ---- start-up ----------------------------------------------------------------

static void start_up(void)
{
    no_default_font = 0;
    // One block serves all level data. superbuffer_reset_base is where ResetSuperBuffer rewinds
    // to, and superbuffer_end is the limit handed to the scene and terrain readers.
    unsigned char *sb = (unsigned char *)om_superbuffer_alloc(MAIN_SUPERBUFFER_SIZE, MAIN_SRC, 1401);
    if (!sb)
        KaErrorProlog(MAIN_SRC, 1404)("unable to allocate super buffer");
    superbuffer_base = superbuffer_reset_base = sb;
    superbuffer_end = sb + MAIN_SUPERBUFFER_SIZE;
    DefaultGame();
    ResetGame();
    KaPs2Init();
    KaFileInitEx(1, 1);
    // -1 marks that no level is chosen. The test near the end of this function picks the title
    // level if nothing in between has set one.
    Hub = -1;
    Level = -1;
    KaPs2InitIOP();
    InitCutScenes();
    SWIDTH = om_wide.width;
    SHEIGHT = 512;
    KaPs2InitVideo(SWIDTH, 256, 0, 49, 3);
    KaPs2VideoSetPos(0, 0);
    MAXVPSIZEX = SWIDTH;
    MAXVPSIZEY = SHEIGHT;
    MINVPSIZEX = 396;
    MINVPSIZEY = SHEIGHT / 2;
    KaPs2InitVU();
    KaTrigInit();
    KaVpInit();
    KaTexInit();
    KaGobjInit();
    KaMtlInit();
    KaRndrInitEx(0x200000);
    KaFntClose();
    KaLightInit();
    InitLights();
    pKaCam = KaCameraCreate();
    CloudFxInit();
    // BGLoadSfx runs its own frame loop while a loader thread works, so the video, the renderer,
    // the camera and the loader's own set-up all have to be ready before it.
    BGLoadInit();
    BGLoadSfx();
    Pad[0] = KaPs2OpenPad(0, 0);
    Pad[1] = KaPs2OpenPad(1, 0);
    app_tbset = tbsetCreate(nullptr);
    if (Level == -1) {
        Level = LEVEL_TITLE;
    } else {
        // Reached only when a level was chosen during start-up; the game record and the hub are
        // then prepared here, because level_start does that for the title level alone.
        NewGame();
        CalculateGamePercentage(&Game);
        Hub = HubFromLevel(Level);
    }
    last_level = Level;
}

// ---- a level's set-up ----------------------------------------------------------

static void level_start(void)
{
    // Prepares one level: an optional cut movie, then the level's materials, sounds and background
    // load, and last the mode, the pad record and the music. Materials and textures made earlier
    // are gone after the resets near the top, so whatever draws must be created again before
    // BGLoad shows its screen.
    seed_all();
    // The title is not loaded as a level. It starts a new game, asks for movie 0 and becomes the
    // hub, so the movie plays first and the hub is loaded after it.
    if (Level == LEVEL_TITLE) {
        NewGame();
        Hub = -1;
        NewMenu(&Cursor, -1, -1, -1);
        cutmovie = 0;
        Level = LEVEL_HUB;
        Demo = 0;
    }
    // Must follow the title's change to the hub, or LBIT and LDATA would still describe the title.
    SetLevel();
    highallocaddr = 0;
    KaTexInit();
    KaMtlRelease();
    KaGobjInit();
    InstInit();
    if (cutmovie != -1) {
        // Playback and recording are switched off for the movie; the mode is chosen afresh after
        // the level has loaded.
        pad_play = 0;
        KaSoundKillAllAudio();
        InitPadPlayRecord(PadRecordPath, KAPADREC_OFF, MAIN_PAD_FRAMES, PadData);
        KaDebugMsgProlog(MAIN_SRC, 1500)("Entering PlayCutMovie");
        PlayCutMovie(cutmovie);
        KaDebugMsgProlog(MAIN_SRC, 1502)("Leaving PlayCutMovie");
        NewMenu(&Cursor, -1, -1, -1);
        // The request is used up here, so the next pass through level_start does not play the
        // movie again.
        cutmovie = -1;
        logos_played = 1;
    }
    KaSoundKillAllAudio();
    // Repeated because a movie may have run since the first call.
    SetLevel();
    KaFntInit();
    InitCameraTargetMaterial();
    ShadComInit();
    if (memdump_enabled)
        KaMemDumpFn(0);
    DebrisSetup();
    VehicleSetup();
    // The address of the matrix's translation is registered, not a copy, so global_camera has to
    // stay where it is.
    DebrisRegisterCutoffCameraVec((kavec_s *)&global_camera.mtx.m[12]);
    // Comes after KaMtlRelease, and before BGLoad, which draws the fade with this material.
    CreateFadeMtl();
    KaDebugMsgProlog(MAIN_SRC, 1530)("Entering InitLocalSfx");
    InitLocalSfx((GameSound *)LDATA->pSFX, LDATA->sfx_count);
    KaDebugMsgProlog(MAIN_SRC, 1532)("Leaving InitLocalSfx");
    ResetTimer(&GameTimer);
    MaxVP();
    KaDebugMsgProlog(MAIN_SRC, 1540)("Entering BGLOAD");
    KaSoundKillAllAudio();
    // Returns when the loader thread has finished the level and the loading screen has ended. From
    // here on the scenes, the creatures and PadRecordPath are those of this level.
    BGLoad();
    KaSoundKillAllAudio();
    KaDebugMsgProlog(MAIN_SRC, 1544)("Leaving BGLOAD");
    InitPauseRender();
    KaLgtSetArcMat(DebMat[5], 0.501953125f, 0.748046875f, 0.560546875f, 0.998046875f);
    Reset3DFontObjects();
    InitPlayerEvents();
    switch (Level) {
    case LEVEL_HUB:
        // Bit 0 of cutbits decides whether the hub starts in play or with cut 0. The cut clears
        // Hub as well, as the title does.
        if (Game.cutbits & 1) {
            GameMode = 0;
        } else {
            NewCut(0);
            GameMode = 1;
            Hub = -1;
            ResetTimer(&CutTimer);
        }
        break;
    case LEVEL_GAMEOVER:
        ResetTempCharacter(2, 34);
        tempanim_nextaction = 115;
        gamesfx_channel = 4;
        GameSfx(198, nullptr);
        zeltor_gameover_i = -1;
        tempanim_waitaudio = 1;
        if (GameMode == 1)
            ResetTimer(&CutTimer);
        break;
    case LEVEL_SPACE:
        GameMode = 1;
        ResetTimer(&CutTimer);
        break;
    default:
        GameMode = 0;
        break;
    }
    // Unless playback is forced from elsewhere, only a demo plays a record, and recording takes
    // precedence over playback.
    if (!ForcePlayRecord)
        pad_play = Demo && !pad_record ? 1 : 0;
    int m = pad_record ? KAPADREC_RECORD : pad_play ? KAPADREC_PLAY : KAPADREC_OFF;
    // Has to wait until after BGLoad, because InitWorld builds PadRecordPath from the level's
    // name.
    InitPadPlayRecord(PadRecordPath, m, MAIN_PAD_FRAMES, PadData);
    ResetBonus();
    ResetDeath();
    ResetGemPath();
    LostLife = 0;
    game_music = -1;
    // No music is started while a cut movie owns the menu or when the level opens with cut 0.
    if (cursor_menu() != 17 && !(GameMode == 1 && gamecut == 0))
        GameMusic(row_music(LDATA), 0);
    musicvol_mul = 0;
    USELIGHTS = 1;
    // Loading has drawn from the generators, so they are seeded again just before play.
    seed_all();
    status("NewMode");
}

// ---- a life or restart -----------------------------------------------------------

static void mode_start(void)
{
    // Puts everything that a life changes back to its start, without reloading the level. The
    // scattered KaSoundUpdate calls keep the sound serviced through the long run of resets.
    if (s_first_mode_pass)
        KaSoundUpdate();
    s_first_mode_pass = false;
    // A restart leaves the music running when the level's own track is already the current one.
    if (cursor_menu() != 17 && row_music(LDATA) != game_music && !(GameMode == 1 && gamecut == 0))
        GameMusic(row_music(LDATA), 0);
    InitCrateExplosions();
    // The bonus state is kept when it is 4 and reset in every other case.
    if (Bonus != 4)
        ResetBonus();
    ResetDeath();
    ResetCrates();
    ResetGemPath();
    ResetGrobo();
    KaSoundUpdate();
    ResetChases();
    ResetPlayerEvents();
    ResetGates();
    ResetRings();
    ResetMaskFeathers();
    ResetTimeTrial();
    ResetAI();
    KaSoundUpdate();
    InitGameMode();
    ResetBug();
    ResetLevel();
    obj_s *body = &player->obj;
    // Takes the player's rail position as it stands after InitGameMode and ResetLevel, so it must
    // stay behind them.
    ResetVehicleControl(body->RPos.iRAIL, body->RPos.iALONG, body->RPos.fALONG);
    InitDeb3();
    KaSoundUpdate();
    ResetProjectiles();
    pause_dir = 0;
    Paused = 0;
    ResetPanelDebris();
    pads_off();
    ResetGameSfx();
    vtog_duration = 0;
    vtog_time = 0;
    ResetGameCameras(&GameCam, 1);
    in_finish_range = 0;
    ResetAwards();
    ResetKabooms();
    KaSoundUpdate();
    KaRndrSwapStreamBuffers();
    // Starts the fade-in from the covered picture that the last fade-out left.
    fade_rate = at60() ? -8 : -10;
    frameout = 0;
    frameout_count = kavideo_global_vbcnt.load();
    // Waits for the vblank count to change and then takes it as the reference. The first frame
    // therefore starts on a fresh vblank and is not charged with the time the resets took, which
    // would otherwise show up as extra logic ticks.
    while (kavideo_global_vbcnt.load() == frameout_count)
        om_ee_idle();
    frameout_count = kavideo_global_vbcnt.load();
    frameout = 0;
    s_hold = 0;
    s_late = 0;
}

// ---- one logic tick ----------------------------------------------------------------

static bool player_hidden_by_glass(void) { return GLASSPLAYER && plr_invisibility_time < 5.0f; }

static void full_update(bool first)
{
    // One tick of the running game. Movers are updated between the old and new platform updates,
    // creatures before the level's objects, and the camera after the player has moved. The timing
    // slots are filled on the first tick only, so they measure one tick whatever the count in the
    // frame.
    uint32_t flags = row_flags(LDATA);
    obj_s *body = &player->obj;
    mask_crates = 0;
    crate_grobo = 0;
    int period = at60() ? 480 : 400;
    // Turns the light once per period: at 60 Hz, frame 120 of 480 gives (120 << 16) / 480 =
    // 0x4000, a quarter turn. Taking the remainder first keeps the shift within 32 bits.
    RotateDirectionalLight(ldir, -0x2000, (int)(((timer_frames(&GameTimer) % (uint32_t)period) << 16) / (uint32_t)period));
    SetLevelLights();
    SetTexAnimSignals();
    // The platforms are noted before the scene, objects and animations move, and again after them,
    // so the terrain can tell how far each one moved this tick. Nothing that moves a platform may
    // be placed outside this pair.
    if (flags & LF_TERRAIN)
        TerrainPlatformOldUpdate();
    if (world_scene[0])
        KaGScnUpdate(world_scene[0], 1.0f);
    edobjUpdateObjects(1.0f);
    edanimUpdateObjects(1.0f);
    KaRndrWaterRippleUpdate(1);
    KaBridgeUpdate(&body->pos);
    KaWindUpdate(&body->pos);
    if (flags & LF_TERRAIN)
        TerrainPlatformNewUpdate();
    if (flags & LF_CREATURES) {
        if (first)
            tbslotBeginFn(app_tbset, 5);
        ManageCreatures();
        ProcessCreatures();
        if (first)
            tbslotEndFn(app_tbset, 5);
    }
    if (cursor_menu() == 17)
        UpdateCutMovie();
    // These systems belong to the first part of a level; world_pass and draw_creatures leave out
    // their drawing under the same test.
    if (!level_part_2) {
        UpdateLevel();
        UpdateKabooms();
        UpdateGrobo();
        UpdateCrates();
        UpdateMaskFeathers();
        UpdateCrateExplosions();
        UpdateChases();
        UpdateProjectiles();
        UpdateBugLight(player);
        UpdateGameCut();
    }
    if (first)
        tbslotBeginFn(app_tbset, 2);
    ProcessVehicleLevel(Pad[0]);
    if (first)
        tbslotEndFn(app_tbset, 2);
    ProcDeb3();
    if (!NODEBRIS) {
        Debris(0);
        // While glass hides the player, debris cannot kill him.
        if (!player_hidden_by_glass()) {
            kavec_s centre = body->pos;
            float bot = body->objbot, top = body->objtop;
            // Moves the test point from the player's origin to the middle of the body. With bottom
            // 0, top 1.8 and scale 1 it is raised by 0.9.
            centre.y += (bot + top) * body->scale * 0.5f;
            if (DebrisCollisionCheck(&centre, body->radius) != -1)
                KillPlayer(body, 20);
        }
    }
    KaMtlAnimate(at60() ? 1.0f / 60.0f : 1.0f / 50.0f);
    UpdateTempCharacter();
    UpdateAwards();
    MoveGameCamera(&GameCam, body);
    // The highlights follow the player's first directional light when there is one, and the
    // level's light otherwise.
    kavec_s *d = ldir;
    if (PLAYERCOUNT && player->lights.pDir1st)
        d = (kavec_s *)player->lights.pDir1st;
    KaRndrSetSpecularLight(d, 0);
    UpdateScreenGrobos();
    if (PLAYERCOUNT)
        UpdatePlayerStats(player);
    UpdatePanelDebris();
    // The creatures' drawn flags are cleared once the tick's logic has read
    // them and before the creatures are drawn, which sets them again: the
    // body contacts, contact spheres and locator positions of the next tick
    // then see exactly the bodies drawn in the last frame. Cleared before
    // the creatures' tick, no creature could ever touch the player; never
    // cleared, a body the loop does not draw (a cut, a level's second part)
    // would keep its last count and its stale locators.
    for (creature_s &c : Character)
        c.obj.drawn = 0;
}

static void paused_update(void)
{
    PauseRumble();
    // The camera is set again from the game camera, which does not move while paused.
    pKaCam->mtx = GameCam.mtx;
    KaCameraSet(pKaCam);
    if (Pad[0] && (Pad[0]->buttons_new & (KAPAD_CIRCLE | KAPAD_SQUARE))) {
        int p = at60() ? 180 : 150;
        // Jumps to the start of the next page of statistics. At 60 Hz a page lasts 180 frames, so
        // 200 becomes 200 - 20 + 180 = 360, and an exact 180 also goes to 360.
        pausestats_frame = pausestats_frame - pausestats_frame % p + p;
        GameSfx(54, nullptr);
    }
}

static void editor_update(void)
{
    uint32_t flags = row_flags(LDATA);
    obj_s *body = &player->obj;
    // A result of 1 closes the editor. The buttons are cleared so that the press that closed it is
    // not taken again by the menu later in the same tick.
    if (edmainProcess(Pad[0], 1.0f / 60.0f) == 1) {
        editor_active = 0;
        if (Pad[0])
            Pad[0]->buttons = Pad[0]->buttons_new = 0;
    }
    if (flags & LF_TERRAIN)
        TerrainPlatformOldUpdate();
    KaGScnUpdate(world_scene[0], 1.0f);
    edobjUpdateObjects(1.0f);
    edanimUpdateObjects(1.0f);
    KaBridgeUpdate(&body->pos);
    KaWindUpdate(&body->pos);
    if (!NODEBRIS)
        Debris(0);
    if (flags & LF_TERRAIN)
        TerrainPlatformNewUpdate();
    LightEverythingInEditor();
}

static void draw_creatures(bool last)
{
    // Runs for every tick of a frame, with r set to 1 only for the last, which is the one
    // displayed. Extra ticks call the same routines with r at 0.
    uint32_t flags = row_flags(LDATA);
    int r = last ? 1 : 0;
    // A player dying with type 2 is left out of the world here and drawn by pass_2d on top of the
    // darkened picture.
    bool dying2 = player->used && player->obj.dead == 2;
    if ((flags & LF_CREATURES) && DRAWCREATUREHACK && !cut_on) {
        if (last)
            tbslotBeginFn(app_tbset, 12);
        // Glass hides the player's model except on level 23.
        if (!dying2 && !(player_hidden_by_glass() && Level != 23))
            DrawCreatures(&Character[0], 1, r, 1);
        if (!level_part_2) {
            DrawCreatures(&Character[1], 8, r, 1);
            if (Level == 28)
                DrawCreatures(OppTubCreature, 1, r, 0);
        }
        DrawNextVehicle(r);
        if (last) {
            DrawExtraCreatures();
            tbslotEndFn(app_tbset, 12);
        }
    }
    // Kept for pass_2d, which runs after all ticks and must agree with what was left out here.
    s_dying2 = dying2;
    if (!cut_on) {
        DrawChases(r);
        DrawTempCharacter(r);
        DrawTempCharacter2(r);
    }
}

// Runs input, sound, one of three updates, timing, the menu and the fade, in that order. On the
// last tick it also opens the scene that world_pass goes on to fill and close; scene_on tells the
// caller whether that scene exists.
static bool tick(bool first, bool last, bool *scene_on)
{
    uint32_t flags = row_flags(LDATA);
    // Times each tick that is not displayed.
    if (!last) {
        tbslotReset(nullptr, 15);
        tbslotBeginExFn(nullptr, 15, "frmtmr");
    }
    if (first)
        tbslotBeginFn(app_tbset, 1);
    ProcessGlass(Paused);
    KaRndrShadowOnOff(COMPLEXPLAYERSHADOW);
    uint32_t min_frames = at60() ? 179 : 149, second = at60() ? 60 : 50, phase = at60() ? 30 : 25;
    // Once a second, half a second off the full one, asks for the current track again. At 60 Hz
    // this happens at global frames 30, 90, 150 and so on, after the level's first three seconds,
    // and not during a fade, while sound keys 0 and 1 both report 1, or in bonus states 1 and 3.
    if (timer_frames(&GameTimer) > min_frames && timer_frames(&GlobalTimer) % second == phase && fadeval == 0 &&
        !(KaSoundKeyStatus(0) == 1 && KaSoundKeyStatus(1) == 1) && Bonus != 1 && Bonus != 3)
        GameMusic(game_music, 0);
    // Pending fruit is paid out one per tick, so the counter runs up visibly.
    if (mg_grobotot != 0) {
        mg_grobotot--;
        plr_grobos.value++;
    }
    DoInput();
    if (Demo) {
        // A demo ends when its record runs out or after 60 seconds. Level 12 has an earlier limit
        // of 2100 frames, which is 35 seconds at 60 Hz.
        if ((pad_play && KaPs2PadDemoEnd() != 0) || timer_seconds(&GameTimer) >= 60.0f ||
            (Level == 12 && timer_frames(&GameTimer) >= 2100))
            new_level = LEVEL_TITLE;
    }
    UpdateGameSfx();
    KaSoundUpdate();
    // The editor comes before the pause: with both set, only the editor's update runs.
    if (editor_active)
        editor_update();
    else if (Paused)
        paused_update();
    else
        full_update(first);
    if (last && !pause_rndr_on)
        AddBugLight(player);
    GameTiming();
    ProcMenu(&Cursor, Pad[0]);
    // Stepped per tick rather than per displayed frame, so a fade lasts the same time when frames
    // are late.
    UpdateFade();
    if (Level == 2 && VEHICLECONTROL != 1)
        KaLightFog(4.0f, 16.0f, 0x40000000, BLUR, 0);
    else
        KaLightFog(LDATA->fog_near, LDATA->fog_far, (int)row_fog_colour(LDATA), BLUR, 0);
    if (first)
        tbslotEndFn(app_tbset, 1);
    if (!pause_rndr_on) {
        if (last) {
            tbslotBeginFn(app_tbset, 9);
            // The scene is opened only on the last tick, because the earlier ones are not shown.
            // If it cannot be opened, scene_on stays false and the world pass is skipped.
            pCam = &GameCam;
            *scene_on = KaRndrBeginScene(-1) != 0;
            if (*scene_on) {
                GameVP();
                KaRndrClear(7, 0, 1.0f);
                if (!level_part_2)
                    DrawParallax();
            }
        }
        draw_creatures(last);
    }
    if (!last)
        s_extra = tbslotEndFn(nullptr, 15);
    (void)flags;
    return *scene_on;
}

// ---- the draw order of a frame ----------------------------------------------------

static void world_pass(int p)
{
    // Fills the scene opened by the last tick, closes it for the glass, water and full-screen
    // effects, then opens a second one for clouds and debris. p is the pause state and holds back
    // what moves by itself while drawing.
    uint32_t flags = row_flags(LDATA);
    obj_s *body = &player->obj;
    // At 50 Hz the water moves 1.2 times as far per frame, which is 60 / 50, and it stands still
    // while paused.
    KaWaterSpeed(p ? 0.0f : at60() ? 1.0f : 1.2f);
    if (flags & LF_WORLD) {
        tbslotBeginFn(app_tbset, 10);
        // Visibility comes from the loaded data when there is some, chosen by spline and knot; the
        // subtraction turns the spline pointer into its index. Otherwise the table that InitWorld
        // built is applied for the camera's position.
        if (world_vd) {
            if (pVIS && world_scene[0])
                visiSetSplineKnot(world_vd, (int)(pVIS - world_scene[0]->splines), iVIS);
        } else {
            ApplyVisiTable(world_scene[0], &GameCam.pos);
        }
        if (DRAWWORLDHACK)
            DrawWorld();
        tbslotEndFn(app_tbset, 10);
    }
    if (!cut_on)
        DrawVehicleTrail();
    if (flags & LF_EFFECTS) {
        int kind = LookupDebrisEffect("Candle");
        kavec_s *list[32];
        // Collects the candles in batches of up to 32, with start moving on by the number found,
        // until a batch is empty. The extra i < 32 test keeps the reads inside list even if a
        // larger number is reported.
        for (int start = 0;;) {
            int n = DebrisFindAllOfType(kind, list, 32, start, 1);
            if (n <= 0)
                break;
            for (int i = 0; i < n && i < 32; i++)
                KaLightAddHazePoly(list[i], 0.6f, 1.2f);
            start += n;
        }
    }
    if (!cut_on) {
        DrawDeb3();
        DrawProjectiles();
        if (!level_part_2) {
            tbslotBeginFn(app_tbset, 13);
            DrawCrates();
            DrawCrateExplosions();
            tbslotEndFn(app_tbset, 13);
            tbslotBeginFn(app_tbset, 14);
            DrawGrobo();
            tbslotEndFn(app_tbset, 14);
            if (flags & LF_CREATURES) {
                MaskInfo *mask = body->mask;
                // On levels 13, 18, 24, 26 and 36 the mask is not drawn while VEHICLECONTROL is 1.
                bool no_mask_level = (LBIT & ((1ull << 13) | (1ull << 18) | (1ull << 24) | (1ull << 26) |
                                              (1ull << 36))) != 0;
                if (player->used && mask && !(flags & LF_NO_MASK) && mask_level(mask) != 0 &&
                    !(VEHICLECONTROL == 1 && no_mask_level))
                    DrawMask(mask);
                DrawMaskFeathers();
            }
            DrawKabooms();
            DrawTransporters();
            DrawAwards();
            DrawBug();
            DrawRings();
            DrawTarget();
            DrawLevel();
            DrawGameCut();
            if (Level == 29)
                DrawCarpet();
            KaRndrShadPolys(ShadowMat);
            KaRndrWaterRip(DebMat[4]);
        }
    }
    if (cursor_menu() == 17)
        DrawCutMovie();
    if (cut_on == 0)
        KaRndrFootPrints(DebMat[4], foot_u, foot_v);
    if (editor_active) {
        KaFntScale(12, 12);
        edmainRender();
    }
    // Closes the timing slot that the last tick opened before the scene; the two calls lie in
    // different functions and must stay matched.
    tbslotEndFn(app_tbset, 9);
    KaRndrLine3dDbgFlush();
    // Glass, water and the screen effects run between two scenes, so this one has to end before
    // them and a new one begins after.
    KaRndrEndScene();
    tbslotBeginFn(app_tbset, 15);
    DoGlass(editor_active);
    if (!editor_active) {
        KaWaterRender(world_scene[0]);
        KaRndrFx(cursor_menu() == 10 ? 0 : p, &body->pos);
    }
    tbslotEndFn(app_tbset, 15);
    KaRndrBeginScene(-1);
    // The mask has bits 0, 5, 7 and 29 set, so clouds are drawn on those four levels.
    if ((LBIT & 0x200000a1ull) && !cut_on)
        DoClouds(Paused);
    if ((flags & LF_EFFECTS) && !NODEBRIS && DRAWDEBRISHACK)
        DebrisDraw(editor_active ? 0 : p);
    KaRndrEndSceneEx(0);
}

// The death darkening's grey: 255 x min(d, 3t) / d over the first third of
// the death; a death without length is dark at once.
static uint32_t death_grey(float t, float d)
{
    // Written as a negated comparison so that a length that is not a number takes this branch too
    // and does not reach the division.
    if (!(d > 0.0f))
        return 255;
    // With a length of 3 seconds, half a second gives 255 * 1.5 / 3 = 127 and one second gives the
    // full 255, where it stays.
    float g = 255.0f * SDL_min(d, 3.0f * t) / d;
    if (!(g > 0.0f))
        return 0;
    return g >= 255.0f ? 255u : (uint32_t)g;
}

// Draws what lies over the world: the death darkening or a menu's band, then the panel, then the
// fade. The fade is last so that it covers the panel as well.
static void pass_2d(void)
{
    if (!KaRndrBeginScene(-1))
        return;
    if (s_dying2 && PLAYERCOUNT) {
        obj_s *body = &player->obj;
        uint32_t g = death_grey(body->dietime, body->dieduration);
        // The order keeps the dying player visible: the rectangle darkens the finished world, and
        // he is drawn over it afterwards.
        KaRndrRect2di(0, 0, SWIDTH * 16, SHEIGHT * 8, grey(g), fade_mtl);
        KaRndrClear(6, 0, 1.0f);
        DrawCreatures(&Character[0], 1, 1, 0);
    } else {
        if (cursor_menu() == 31) {
            // Turns heights from a range of -1 to 1, with 1 at the top, into screen units counted
            // downwards. With POWERTEXTY at 0 the band runs from 0.15 * 4096 = 614 to 0.875 * 4096
            // = 3584.
            int y0 = (int)((1.0f - (POWERTEXTY + 0.7f + 1.0f) / 2.0f) * (float)(SHEIGHT * 8));
            int y1 = (int)((1.0f - (POWERTEXTY - 0.75f + 1.0f) / 2.0f) * (float)(SHEIGHT * 8));
            KaRndrRect2di(0, y0, SWIDTH * 16, y1 - y0, 0x18ffffff, fade_mtl);
        }
        KaRndrClear(6, 0, 1.0f);
    }
    DrawPanel();
    // Set in each frame while a change is pending, so it also overrides a fade-in that is still
    // running.
    if (new_mode != -1 || new_level != -1)
        fade_rate = at60() ? 8 : 10;
    DrawFade();
    KaRndrEndScene();
}

// ---- the end of a frame --------------------------------------------------------------

static void frame_end(void)
{
    // Measures how late the frame was and turns that into extra logic ticks for the next one, then
    // swaps the screen.
    int64_t now = kavideo_global_vbcnt.load();
    // A frame that takes one vblank has missed none: with a reference of 100, a count of 101 gives
    // 0 and 103 gives 2. Two frames ending on the same vblank would give -1, hence the clamp
    // below.
    int64_t missed = now - frameout_count - 1;
    if (missed < 0)
        missed = 0;
    frameout_count = now;
    // Time lost around the captured pause picture is not made up, or the game would jump ahead
    // when it resumes.
    frameout = s_hold ? 0 : (int)SDL_min(missed, (int64_t)0x7fffffff);
    s_hold = pause_rndr_on ? 2 : SDL_max(s_hold - 1, 0);
    if (frameout == 0) {
        s_late = 0;
    } else {
        if (s_late < 6)
            s_late++;
        // The first five late frames in a row are made up with at most two extra ticks. From the
        // sixth on, extra ticks are granted only when the game's own work was long enough to
        // explain the delay; otherwise the next frame runs a single tick. One frame on time starts
        // the count again.
        if (s_late < 6) {
            frameout = SDL_min(frameout, 2);
        } else {
            // The game's own work filled the frame when the update or the
            // frame less the extra tick took about nine tenths of it.
            int64_t t = at60() ? 235 : 285;
            int64_t s1 = tbslotLastValue(nullptr, 1), s0 = tbslotLastValue(nullptr, 0);
            // At 60 Hz, a frame of 300 with an extra tick of 40 leaves 260, which is over the
            // limit of 235, so the delay is made up.
            frameout = s1 >= t || s0 - (int64_t)s_extra >= t ? SDL_min(frameout, 2) : 0;
        }
    }
    poly_count = karndr_tritot_this_frame;
    peak_poly_count = SDL_max(peak_poly_count, poly_count);
    KaRndrSwapScreen(-1);
    if (fmvdump_enabled) {
        ps2video_ignore_frameout = 1;
        ps2video_novsync = 0;
        // Flips between 0 and 1, so every second frame is written to a file.
        odevframe ^= 1;
        if (odevframe == 1) {
            KaPs2VideoScreenDump("fmvdump\\frm", 1, gamma_val, dumpidx);
            dumpidx++;
            for (int i = 0; i < 3; i++) {
                if (KaRndrBeginScene(-1))
                    KaRndrEndScene();
                KaRndrSwapScreen(-1);
            }
        }
        // Writing the picture takes many vblanks, and they must not turn into extra ticks.
        frameout = 0;
    }
}

static void frame(void)
{
    // One displayed frame: the logic ticks, the world, the captured pause picture, the flat layer
    // and the timing of the next frame.
    tbslotBeginFn(app_tbset, 0);
    FRAMES = frameout + 1;
    // Recording and playback run one tick per frame, so that the input and the logic advance
    // together whatever the speed.
    if (FixFrameRate || pad_record || pad_play)
        FRAMES = 1;
    bool scene_on = false;
    s_extra = 0;
    for (FRAME = 0; FRAME < FRAMES; FRAME++)
        tick(FRAME == 0, FRAME == FRAMES - 1, &scene_on);
    if (FRAMES == 1)
        s_extra = 0;
    // During a screen dump the world is drawn with the saved pause state instead of the current
    // one.
    int p = screendump ? save_paused : Paused;
    if (!pause_rndr_on && scene_on)
        world_pass(p);
    if (!pause_rndr_on)
        tbslotEndFn(app_tbset, 0);
    // Stands after the world and before the flat layer, so the captured picture holds the finished
    // world without the panel, the menu or the fade.
    HandlePauseRender();
    pass_2d();
    frame_end();
}

// ---- leaving a mode or a level --------------------------------------------------------

static void blank_frame(void)
{
    if (KaRndrBeginScene(-1))
        KaRndrEndScene();
    KaRndrSwapScreen(-1);
}

// True when the level is left; false for a restart in new_mode.
static bool mode_end(void)
{
    pause_dir = 0;
    Paused = 0;
    // A life counts as lost only when the player died on a rail of type 0, the main route. A
    // missing position means no lost life.
    if (plr_died && best_cRPos && rail_type(best_cRPos->iRAIL) == 0)
        LostLife = 1;
    plr_died = 0;
    blank_frame();
    blank_frame();
    // A restart keeps everything that was loaded and only changes the mode. It is tested first, so
    // it wins if a new level was requested as well.
    if (new_mode != -1) {
        KaSoundStopStream(4);
        KaSoundUpdate();
        GameMode = new_mode;
        KaSoundUpdate();
        return false;
    }
    // Leaving the level: the sound is stopped first, then the pause picture, the visibility table,
    // the movie, the creatures, the particles, the crates and the fonts are given up.
    PauseGameAudio(1);
    KaSoundFlushLoops();
    KaSoundKillAllAudio();
    KaSoundUpdate();
    ClosePauseRender();
    pads_off();
    ReleaseVisiTable();
    CloseCutMovie(0);
    CloseCreatures();
    CloseParticles();
    CloseCrates();
    InstClose();
    if (app_fnt)
        KaFntDestroy(app_fnt);
    // Cleared so that the next time a level is left the destroyed font is not destroyed again.
    app_fnt = nullptr;
    KaFntClose();
    last_character = PLAYERCOUNT ? player->obj.character : -1;
    // Not changed by a level without a player, so the next loading screen can still show the
    // character used before it.
    if (last_character != -1)
        last_used_character = last_character;
    last_level = Level;
    last_hub = HubFromLevel(Level);
    // Needs the old and the new level together, so it runs before Level is replaced.
    GetSpaceCut(last_level, new_level);
    Level = new_level;
    number_of_times_played++;
    return true;
}

// Goes on until a request exists, the picture is fully covered and the tick after that has passed;
// a level or mode is not torn down while it can still be seen.
static bool frame_goes_on(void) { return (new_level == -1 && new_mode == -1) || fadeval < 255 || fadehack != 0; }

int om_game_main(int argc, void *argv)
{
    (void)argc;
    (void)argv;
    // The level table's retail addresses need the data image, which the
    // boot builds after the tables are filled and before this thread starts.
    BindLevelTables();
    // Runs once; the loop after it does not end. Each pass of the outer loop is a level, each pass
    // of the inner one a life or restart, and mode_end decides which of the two comes next.
    start_up();
    for (;;) {
        level_start();
        s_first_mode_pass = true;
        do {
            mode_start();
            while (frame_goes_on())
                frame();
        } while (!mode_end());
    }
}

// ---- per-tick input ----------------------------------------------------------------

// Whether the player may pause now: not finishing the level, not tumbling
// into the hub.
static bool player_pausable(void)
{
    if (!PLAYERCOUNT)
        return true;
    if (PlrState.finished)
        return false;
    // In the hub, pausing waits until the tumble is over, unless there was no hub before it.
    return !(Level == LEVEL_HUB && tumble_time < tumble_duration && last_hub != -1);
}

static bool nothing_pending(void)
{
    // No pause may begin while a mode or level change, a fade, the editor, game mode 1 or a movie
    // is active, since each of these would compete with the pause menu.
    return new_mode == -1 && new_level == -1 && fadeval == 0 && !editor_active && GameMode != 1 && cutmovie == -1;
}

void PauseGame(void)
{
    pause_dir = 1;
    NewMenu(&Cursor, 3, 0, -1);
    // The pause has its own timer and page counter, both started from zero here.
    ResetTimer(&PauseTimer);
    pausestats_frame = 0;
    PauseGameAudio(1);
    // Played after the game's audio has been paused, so that the pause does not catch this sound
    // too.
    GameSfx(54, nullptr);
}

// Brings back the audio alone; Paused, pause_dir and the menu are left to the caller.
void ResumeGame(void) { ResumeGameAudio(); }

// Reads controller 0 once per tick, updates the stick bits and handles START. When the read fails,
// the lower part pauses a running game. Without an open pad it does nothing.
void DoInput__retail(void)
{
    kapad_s *pad = Pad[0];
    if (!pad)
        return;
    if (KaPs2ReadPad(pad)) {
        // A recording is saved and closed by START or by the player's death.
        if (pad_record && ((pad->buttons_new & KAPAD_START) || player->obj.dead != 0)) {
            SavePadRecord(PadRecordPath);
            pad_record = 0;
        }
        stick_bits = 0;
        // The report holds each axis as a byte, centred here on 127.5. With a limit of 85, bytes 0
        // to 42 count as left or up and 213 to 255 as right or down; all between is rest.
        float x = (float)pad->report[6] - 127.5f, y = (float)pad->report[7] - 127.5f;
        if (x < -85.0f)
            stick_bits |= KAPAD_LEFT;
        if (x > 85.0f)
            stick_bits |= KAPAD_RIGHT;
        if (y < -85.0f)
            stick_bits |= KAPAD_UP;
        if (y > 85.0f)
            stick_bits |= KAPAD_DOWN;
        // Leaves only the directions that were not held on the previous tick, so a held stick
        // counts once.
        stick_bits_db = stick_bits & ~stick_oldbits;
        stick_oldbits = stick_bits;
        if ((pad->buttons_new & KAPAD_START) && (row_flags(LDATA) & LF_CREATURES) && nothing_pending()) {
            int full = at60() ? 30 : 25;
            // START does one of two things: it pauses a running game that has no menu open, or
            // resumes one whose pause has fully come in.
            if (Paused == 0 && cursor_menu() == MAIN_NO_MENU && player_pausable()) {
                PauseGame();
            } else if (Paused == full) {
                pause_dir = 2;
                pausebuzz = 0;
                // The picture position from the player's options is applied again on resuming.
                KaPs2VideoSetPos(Game.screen_x * 4, Game.screen_y * 2);
                GameSfx(60, nullptr);
            }
        }
        return;
    }
    // Controller 0 stopped answering: a running game pauses by itself.
    if ((Paused == 0 || pause_dir == 2) && !Demo && cursor_menu() == MAIN_NO_MENU && nothing_pending() &&
        player_pausable())
        PauseGame();
}

// This routine and the three after it have empty bodies. The tilt, spin and offset that the
// loading screen applies then keep the zeroes that BGLoad gives them, unless something else sets
// them.
void MiniGameReset__retail(void) {}
void MiniGame__retail(kavec_s *pos) { (void)pos; }
void MiniGameRender__retail(void) {}
void MiniGameRenderScore__retail(void) {}

int MGCheckRng(const float *p)
{
    float dx = p[0] - mg_player_actpos.x, dy = p[1] - mg_player_actpos.y;
    // Compares squares and so needs no root. A point 0.4 away gives 0.16 and is in range; one 0.5
    // away gives 0.25 and is not.
    return dx * dx + dy * dy < mg_colldist ? 1 : 0;
}

// ---- the pause and its captured frame -------------------------------------------------

void PauseRumble(void)
{
    // Called on each paused tick. Only controller 0 follows pausebuzz; the second one is held
    // still.
    if (Pad[0])
        KaPs2PadSetMotors(Pad[0], pausebuzz ? 1 : 0, 0);
    if (Pad[1])
        KaPs2PadSetMotors(Pad[1], 0, 0);
}

static kamtl_s *pause_mtl(int tid, int priority)
{
    // Makes one of the two materials for the captured picture. tid is the texture it shows, and
    // all fields are set before KaMtlUpdate.
    kamtl_s *m = KaMtlCreate(1);
    m->alpha = 1.0f;
    m->tid = tid;
    m->priority = priority;
    kamtl_set_attrib(m, (kamtl_attrib(m) & ~(uint64_t)0x7cf3f) | 0x6c510);
    KaMtlUpdate(m);
    return m;
}

void InitPauseRender(void)
{
    katex_s desc = {};
    desc.type = 11;
    desc.width = 256;
    desc.height = 256;
    pause_rt = KaTexCreate(&desc);
    pause_rndr_mtl = pause_mtl(pause_rt, 0x7fff);
    // Has no texture of its own: the id is -1, and the material is used for copying the screen
    // into the target.
    pause_src_mtl = pause_mtl(-1, 0x7ffe);
    pause_rndr_on = 0;
}

void ClosePauseRender(void)
{
    // The materials go before the texture that one of them refers to. Pointers and id are cleared
    // at the end, so a second call finds nothing to destroy.
    if (pause_src_mtl)
        KaMtlDestroy(pause_src_mtl);
    if (pause_rndr_mtl)
        KaMtlDestroy(pause_rndr_mtl);
    if (pause_rt)
        KaTexDestroy(pause_rt);
    pause_src_mtl = nullptr;
    pause_rndr_mtl = nullptr;
    pause_rt = 0;
}

// Shows the captured picture while the game is paused and takes it on the first paused frame. In
// that frame the world has just been drawn normally, so the copy is shown from the next frame on.
void HandlePauseRender(void)
{
    // Remembers the previous frame's state across calls, so that the start and the end of a pause
    // are each seen once.
    static int old_pause_state;
    if (pause_rndr_on && pause_rt && KaRndrBeginScene(-1)) {
        KaRndrClear(5, 0, 1.0f);
        kaviewport_s *vp = KaVpGetCurrentViewport();
        KaRndrRectUV2di(om_wide_vp_x(), 0, (int)vp->width, (int)vp->height, 0.0f, 0.0f, 1.0f, 1.0f, 0x80808080u,
                        pause_rndr_mtl);
        KaRndrEndScene();
    }
    if (Paused && !old_pause_state) {
        int w = PS2_REZ_W, h = PS2_REZ_H;
        float pw = (float)KaPower2(w), ph = (float)KaPower2(h);
        // Picks the middle 640 columns of a wider picture. For a width of 854 these are columns
        // 107 to 746; for 640 they are 0 to 639. Dividing by the power of two turns them into
        // texture coordinates.
        float left = (float)((w - 640) >> 1) / pw;
        float right = (float)(((w + 640) >> 1) - 1) / pw;
        float bottom = (float)(h - 1) / ph;
        if (pause_rt) {
            // Drawing that is still queued has to be finished first, or it would be missing from
            // the copy.
            KaRndrFlush(3);
            if (KaRndrBeginSceneEx(pause_rt, -2, 0)) {
                KaRndrRectUV2di(0, 0, 0xff0, 0xff0, left, 0.0f, right, bottom, 0x80808080u, pause_src_mtl);
                KaRndrEndScene();
            }
        }
        // Without a target the paused frames show no world behind the menu.
        pause_rndr_on = 1;
    }
    if (!Paused && old_pause_state)
        pause_rndr_on = 0;
    old_pause_state = Paused;
    // The editor and the screen dump need the live world, so they override the captured picture.
    if (editor_active || screendump)
        pause_rndr_on = 0;
}

// ---- bitmap materials -------------------------------------------------------------------

static kamtl_s *bitmap_mtl(void)
{
    kamtl_s *m = KaMtlCreate(1);
    kamtl_set_attrib(m, (kamtl_attrib(m) & ~(uint64_t)0x7cf3f) | 0x6c510);
    return m;
}

// A bitmap that exists but cannot be read stops the game naming the file:
// a material without its texture would be handed on to the effects.
static katex_s *read_bitmap(const char *name, void **cursor, void **end)
{
    // With a cursor the bitmap is read into the caller's memory and the cursor moves on; without
    // one the reader allocates it.
    katex_s *t = cursor ? KaTexReadBitmapMMEx(name, 0, cursor, end) : KaTexReadBitmapMM(name, 0);
    if (!t)
        KaErrorProlog(MAIN_SRC, 1770)("unable to read bitmap <%s>", name);
    return t;
}

void TextureCreate(const char *name, kamtl_s **mtl, katex_s **tex)
{
    // A missing file is not an error here: both results are null and the caller goes on without
    // the texture. A file that exists but cannot be read stops the game in read_bitmap.
    if (KaFileSize(name) < 0) {
        *mtl = nullptr;
        *tex = nullptr;
        return;
    }
    *tex = read_bitmap(name, nullptr, nullptr);
    *mtl = bitmap_mtl();
    (*mtl)->tid = KaTexCreate(*tex);
    KaMtlUpdate(*mtl);
    KaMemSetExternal(nullptr, nullptr);
}

void TextureCreateEx(const char *name, kamtl_s **mtl, katex_s **tex, void **mem, void **size, void **buffer,
                     void **end)
{
    if (KaFileSize(name) < 0) {
        *mtl = nullptr;
        *tex = nullptr;
        return;
    }
    if (buffer) {
        // Only a local copy of the position moves, so the caller's buffer keeps its start and the
        // next bitmap can be read over this one.
        void *cursor = *buffer;
        *tex = read_bitmap(name, &cursor, end);
    } else {
        *tex = read_bitmap(name, nullptr, nullptr);
    }
    *mtl = bitmap_mtl();
    (*mtl)->tid = mem ? KaTexCreateEx(*tex, mem, size) : KaTexCreate(*tex);
    KaMtlUpdate(*mtl);
    // The bitmap lies in the caller's buffer. It is not handed back, because TextureDestroy would
    // free it as an allocation of its own.
    if (buffer)
        *tex = nullptr;
    KaMemSetExternal(nullptr, nullptr);
}

void TextureDestroy(kamtl_s *mtl, katex_s *tex)
{
    if (mtl) {
        // The texture id is read before the material that holds it is destroyed.
        int tid = mtl->tid;
        KaMtlDestroy(mtl);
        if (tid != 0)
            KaTexDestroy(tid);
    }
    if (tex) {
        // The pixels hang on the bitmap's header, so they are freed before it.
        if (tex->bits)
            KaMemFreeFn(tex->bits, MAIN_SRC, 1802);
        KaMemFreeFn(tex, MAIN_SRC, 1803);
    }
}

// ---- the world: the super buffer, the level's files and scenes ----------------------

void *superbuffer_ptr;
char LevelFileName[MAIN_LEVEL_NAME];
// Shared by every call of level_file and by InitWorld, so a name is valid only until the next one
// is built.
char tbuf[MAIN_TBUF];
kagscn_s *grobo_scene;
kagscn_s *crate_scene;
kagscn_s *pause_scene;
kagscn_s *font3d_scene;
int32_t font3d_initialised;
kamtl_s *CrateMat;
uint8_t texanimbuff[MAIN_TEXANIMBUFF];
float HarrowenHackedZ;
int32_t i_cratetypedata;

namespace {

// Levels as bit masks of the script table and the level tests below.
constexpr uint64_t L(int n) { return (uint64_t)1 << n; }
// Sets the bits from a to b, both included, by recursion: span(21, 25) is 0x3e00000. An empty
// range, with a above b, gives 0 and ends the recursion.
constexpr uint64_t span(int a, int b) { return a > b ? 0 : L(a) | span(a + 1, b); }
constexpr uint64_t ALL = ~(uint64_t)0 & ~L(LEVEL_TITLE);

} // namespace

// Each row names a script and the levels that need it, as a bit mask tested against LBIT. The row
// with a null script ends the table, so new rows go before it.
texanimref_s texanimscripts[] = {
    {(void *)"ats\\tarko\\angel.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)ALL},
    {(void *)"ats\\tarko\\lefteye.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)ALL},
    {(void *)"ats\\tarko\\righteye.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)ALL},
    {(void *)"ats\\levels\\blink_01.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)ALL},
    {(void *)"ats\\zeltor\\zltrblnk.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)(ALL & ~L(38) & ~L(39))},
    {(void *)"ats\\droid\\blink.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)ALL},
    {(void *)"ats\\droid\\blink2.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)ALL},
    {(void *)"ats\\yzmira\\yzmira.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)ALL},
    {(void *)"ats\\vostig\\blkfd.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)span(21, 25)},
    {(void *)"ats\\vostig\\blkfd2.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)span(21, 25)},
    {(void *)"ats\\vostig\\vostgeye.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)(span(21, 25) | L(37) | L(40))},
    {(void *)"ats\\vostig\\vostig.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)span(21, 25)},
    {(void *)"ats\\vostig\\holo.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)L(37)},
    {(void *)"ats\\vostig\\lnkmstr.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)span(21, 25)},
    {(void *)"ats\\vostig\\lnkslv.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)span(21, 25)},
    {(void *)"ats\\vostig\\lnkslv2.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)span(21, 25)},
    {(void *)"ats\\levels\\title.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)L(35)},
    {(void *)"ats\\levels\\titlelgt.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)L(35)},
    {(void *)"ats\\elecy\\elecy.ats", {0xff, 0xff, 0xff, 0xff},
     (int64_t)(L(2) | L(6) | L(15) | L(20) | L(33) | L(34) | L(40) | L(43))},
    {(void *)"ats\\elecy\\elecy2.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)(L(25) | L(37))},
    {(void *)"ats\\elecy\\elecys.ats", {0xff, 0xff, 0xff, 0xff}, (int64_t)(L(20) | L(40))},
    {(void *)"ats\\pemi\\rghteyec.ats", {0xff, 0xff, 0xff, 0xff},
     (int64_t)(L(5) | L(12) | L(14) | L(26) | L(27) | L(37))},
    {(void *)"ats\\pemi\\lefteyec.ats", {0xff, 0xff, 0xff, 0xff},
     (int64_t)(L(5) | L(12) | L(14) | L(26) | L(27) | L(37))},
    {nullptr, {0xff, 0xff, 0xff, 0xff}, 0},
};

// Frees everything behind the reset base at once. Pointers to scenes read after it are dead from
// then on.
void ResetSuperBuffer(void) { superbuffer_ptr = superbuffer_reset_base; }
// Moves the reset base up to the current position, so that what has been read so far survives
// later resets.
void SuperBufferMakeResident(void) { superbuffer_reset_base = (unsigned char *)superbuffer_ptr; }

// Reads at the current position of the super buffer and moves it past the scene. The order of the
// calls therefore decides the layout, and there is no way to free a single scene.
static kagscn_s *read_scene(const char *path) { return KaGScnRead(&superbuffer_ptr, superbuffer_end, path); }

// tbuf = LevelFileName + ext. The names come from the level table; one that
// does not fit is cut, said once, and then names no file of the level.
static const char *level_file(const char *ext)
{
    int n = SDL_snprintf(tbuf, sizeof tbuf, "%s%s", LevelFileName, ext);
    if (n < 0 || (size_t)n >= sizeof tbuf)
        KaDebugMsgProlog(MAIN_SRC, 1190)("level file name \"%s%s\" is longer than %d characters", LevelFileName, ext,
                                         (int)sizeof tbuf - 1);
    return tbuf;
}

void InitTexAnimScripts(void)
{
    // Reads the scripts of the current level from an archive into texanimbuff, one behind the
    // other. The archive is made current only for this loop and is dropped before it is closed.
    KaTexAnimProgSysInit();
    int size = 0;
    void *cursor = nullptr;
    kadathdr_s *dat = KaDatOpen("ats.dat", &cursor, &size);
    KaDatSet(dat);
    memset(texanimbuff, 0, sizeof texanimbuff);
    void *p = texanimbuff;
    for (const texanimref_s *r = texanimscripts; r->script; r++) {
        if (!((uint64_t)r->raw8 & LBIT))
            continue;
        // A script that cannot be read is reported and skipped; the rest are still loaded.
        if (!KaTexAnimProgReadScript(&p, (const char *)r->script))
            KaDebugMsgProlog(MAIN_SRC, 1279)("Unable to load animated texture script \"%s\"", (const char *)r->script);
    }
    KaDatSet(nullptr);
    if (dat)
        KaDatClose(dat);
}

// The special-effect byte of a material read from a scene: each set bit hands
// the material to one owner; the byte is read again after each owner took it.
int MtlReadEventHandler(kamtl_s *mtl, int tid)
{
    (void)tid;
    int result = 0;
    auto fx = [mtl] { return (int8_t)mtl->cbbytes[MAIN_MTL_FX_BYTE]; };
    // The byte is read as signed, so zero and any value with the top bit set, such as 0x80, leave
    // the material alone.
    if (fx() <= 0)
        return 0;
    // Glass is asked first, and it alone makes the result 1; the other owners take the material
    // without changing the result.
    if (fx() & 0x01) {
        GlassGivenMaterial(mtl);
        result = 1;
    }
    if (fx() & 0x10)
        EnviroGivenMaterial(mtl);
    if (fx() & 0x02)
        SpecularGivenMaterial(mtl);
    if (fx() & 0x08)
        FlickerPalGivenMaterial(mtl);
    return result;
}

void LoadFont3D(void)
{
    // Cleared before the scene is read, because the loading screen runs in between and
    // draw_message tests this flag before it uses the font.
    font3d_initialised = 0;
    font3d_scene = read_scene("stuff\\font.gsc");
    InitFont3D(font3d_scene);
}

void InitCreatureModels(void)
{
    // The used, on and off-time marks are cleared first, so no creature refers to the models that
    // are about to be replaced.
    for (creature_s &c : Character)
        c.used = c.on = c.offtime = 0;
    GAMEOBJECTCOUNT = 0;
    LoadScreen("LoadCharacterModels...");
    LoadCharacterModels();
}

void InitCreatures(void)
{
    LoadScreen("InitAI...");
    InitAI();
    LoadScreen("InitChases...");
    InitChases();
    LoadScreen("ResetChases...");
    ResetChases();
    if (row_flags(LDATA) & LF_CREATURES) {
        // Slot 0 is the player, which is why the drawing code treats Character[0] apart from the
        // eight after it.
        AddCreature(LDATA->character, 0, -1);
        PLAYERCOUNT = 1;
    } else {
        PLAYERCOUNT = 0;
    }
}

// The level's scenes read by level id: extra world scenes and object sets.
struct scene_load_s {
    // levels is a bit mask tested against LBIT, and slot is the index in world_scene that receives
    // the scene.
    uint64_t levels;
    int slot;
    const char *announce; // null: said by the step before
    const char *path;
};
static const scene_load_s more_scenes[] = {
    {L(14), 1, nullptr, "levels\\a\\marlisk\\wave.gsc"},
    {L(31), 1, nullptr, "levels\\a\\fireball\\fire.gsc"},
    {L(39) | L(41), 0, "loading 1st world scene", "levels\\b\\intro\\intro1.gsc"},
    {L(39) | L(41), 1, "loading 2nd world scene", "levels\\b\\intro\\intro2.gsc"},
    {L(39) | L(41), 2, "loading 3rd world scene", "levels\\b\\intro\\corridor.gsc"},
    {L(39) | L(41), 3, "loading 4th world scene", "levels\\b\\intro\\mystic.gsc"},
    {L(39) | L(41), 4, "loading 5th world scene", "levels\\b\\intro\\space.gsc"},
};
// These levels get a shared object scene in slot 2. None of them is 22, 39 or 41, which use that
// slot for scenes of their own.
static const uint64_t JEEPBITS_LEVELS =
    L(0) | L(2) | L(3) | L(6) | L(8) | L(11) | L(15) | L(16) | L(20) | L(21) | L(29) | L(31) | L(32) | L(34);

// A per-level file that exists is handed to its loader; the others are
// optional and skipped.
static void optional_file(const char *announce, const char *ext, int (*load)(const char *))
{
    LoadScreen(announce);
    const char *name = level_file(ext);
    // An empty file is skipped like a missing one, and the loader's result is not looked at.
    if (KaFileSize(name) > 0)
        load(name);
}

// Loads the level's files and builds the world from them in dependency order: names, scenes,
// terrain, effects, objects, then splines, rails, fruit and crates. The scenes come first because
// the objects, bridges, animations and visibility are all tied to world_scene[0].
void InitWorld(void)
{
    const char *path = LDATA->path ? LDATA->path : "";
    SDL_strlcpy(LevelFileName, "levels\\", sizeof LevelFileName);
    // The returned length is the one that was wanted, so reaching the buffer's size means that the
    // path was cut. The 8 in the message is the seven characters of the prefix and the terminator.
    if (SDL_strlcat(LevelFileName, path, sizeof LevelFileName) >= sizeof LevelFileName)
        KaDebugMsgProlog(MAIN_SRC, 1200)("level path \"%s\" is longer than %d characters", path,
                                         (int)sizeof LevelFileName - 8);
    // A name that does not fit is emptied instead of being left cut, so that a record is not
    // looked for under a wrong name.
    if ((size_t)SDL_snprintf(PadRecordPath, sizeof PadRecordPath, "%s.ppd", LevelFileName) >= sizeof PadRecordPath)
        PadRecordPath[0] = 0;
    // The old pointers refer to a super buffer that has been rewound, and DrawWorld tests them for
    // null.
    for (kagscn_s *&s : world_scene)
        s = nullptr;
    KaRndrInitWorld();
    uint32_t flags = row_flags(LDATA);
    if (flags & LF_WORLD) {
        LoadScreen("loading world scene");
        level_file(".gsc");
        // Levels 39 and 41 have no scene of their own name; slots 0 to 4 are filled from
        // more_scenes instead.
        if (Level != 39 && Level != 41) {
            world_scene[0] = read_scene(tbuf);
            world_vd = visiLoadData(level_file(".vis"), world_scene[0], &superbuffer_ptr);
            // Without a visibility file a table is computed from the scene, and world_pass then
            // uses that one.
            if (world_scene[0] && !world_vd)
                BuildVisiTable(world_scene[0]);
        }
        LoadScreen("loading more scenes");
        for (const scene_load_s &m : more_scenes) {
            if (!(m.levels & LBIT))
                continue;
            if (m.announce)
                LoadScreen(m.announce);
            world_scene[m.slot] = read_scene(m.path);
        }
        if (Level == 22)
            world_scene[2] = read_scene("stuff\\redbits.gsc");
        else if (JEEPBITS_LEVELS & LBIT)
            world_scene[2] = read_scene("stuff\\jeepbits.gsc");
    }
    edobjRegisterBaseScene(world_scene[0]);
    edbitsRegisterBaseScene(world_scene[0]);
    KaBridgeRegisterBaseScene(world_scene[0]);
    edanimRegisterBaseScene(world_scene[0]);
    edbitsRegisterSfx(SfxTabGLOBAL, (GameSound *)LDATA->pSFX, MAIN_GLOBAL_SFX, SFXCOUNT_ALL);
    KaWaterInit(world_scene[0]);
    KaBridgeInit();
    KaWindInit();
    KaLightFogClear(0);
    noterraininit();
    if (flags & LF_TERRAIN) {
        LoadScreen("loading terrain");
        // The terrain is built in place at the current end of the super buffer, so its address is
        // announced before terraininit moves the pointer.
        TerrainSetCur((TerrainSetType *)superbuffer_ptr);
        terraininit(Level, &superbuffer_ptr, superbuffer_end, 0, LevelFileName, world_scene[0], 0);
        // Rounds up to a multiple of 16: an address ending in 01 goes to 10, and one ending in 00
        // stays.
        superbuffer_ptr = (void *)(((uintptr_t)superbuffer_ptr + 15) & ~(uintptr_t)15);
    }
    GROBOCOUNT = 0;
    crate_scene = nullptr;
    if (flags & LF_CRATES) {
        LoadScreen("loading crate scene");
        crate_scene = read_scene("stuff\\crates.gsc");
    }
    pause_scene = nullptr;
    if ((flags & LF_CREATURES) || Level == LEVEL_TITLE) {
        LoadScreen("loading pause scene");
        pause_scene = read_scene("stuff\\pause.gsc");
    }
    // Effects of the previous level are removed before the new ones are loaded. The level's own
    // file is loaded first and the general and .cpt files are merged into it.
    edppDestroyAllParticles();
    edppDestroyAllEffects();
    if (flags & LF_EFFECTS) {
        optional_file("loading level.ptl file", ".ptl", [](const char *n) { return edppLoadEffects(n, 1); });
        LoadScreen("loading general.ptl file");
        SDL_strlcpy(tbuf, "stuff\\general.ptl", sizeof tbuf);
        if (KaFileSize(tbuf) > 0)
            edppMergeEffects(tbuf, 0);
        optional_file("loading level.cpt file", ".cpt", [](const char *n) { return edppMergeEffects(n, 5); });
    }
    InitGameDebris();
    LoadScreen("edppRestartAllEffectsInLevel");
    edppRestartAllEffectsInLevel();
    LoadScreen("edobjObjectReset");
    edobjObjectReset();
    optional_file("loading .obj file", ".obj", edobjFileLoadObjects);
    edanimParamReset();
    optional_file("loading .anm file", ".anm", edanimFileLoad);
    edgraClumpsReset();
    optional_file("loading .gra file", ".gra", edgraFileLoad);
    edgraInitAllClumps();
    LoadScreen("LoadVehicleStuff...");
    LoadVehicleStuff();
    LoadScreen("LoadCutMovie...");
    if (Level == 39 || Level == 41) {
        LoadCutMovie(Level == 39 ? 1 : 3);
        StartCutMovie();
    }
    // One round of updates with a step of 0 puts platforms, objects and animations in their
    // starting places without advancing them, in the same order as in full_update.
    TerrainPlatformOldUpdate();
    if (world_scene[0])
        KaGScnUpdate(world_scene[0], 0.0f);
    edobjUpdateObjects(0.0f);
    edanimUpdateObjects(0.0f);
    KaBridgeUpdate(&player->obj.pos);
    KaWindUpdate(&player->obj.pos);
    TerrainPlatformNewUpdate();
    if ((flags & LF_CREATURES) && Level != LEVEL_HUB) {
        LoadScreen("creating shadow material");
        ShadowMat = CreateAlphaBlendTexture64("stuff\\gradient.raw", 0, 1, 100);
    }
    ResetCheckpoint(-1, -1, 0.0f, nullptr);
    LoadScreen("InitSplineTable");
    InitSplineTable();
    LoadScreen("InitObjectTable");
    InitObjectTable();
    LoadScreen("InitRails");
    InitRails();
    LoadScreen("InitGrobo");
    InitGrobo();
    ResetMaskFeathers();
    LoadScreen("InitCrates");
    InitCrates();
    InitVehicleToggles();
    LoadScreen("InitLevel");
    InitLevel();
    static uint8_t dither[MAIN_DITHER];
    for (uint8_t &b : dither)
        b = (uint8_t)((unsigned)qrand() >> 8);
    // The table is filled before it is handed over, and it is static, so it outlives this call.
    LoadScreen("KaRndrShadowInit");
    KaRndrShadowInit(dither, (int)sizeof dither);
    LoadScreen("KaLightMatInit");
    KaLightMatInit();
}

// The level's load, run on the loader thread by BGLoadLevel while the main thread draws the
// loading screen. Effects and texture scripts are set up first, then the scenes are read, and the
// creatures come last.
void LoadLevel(void)
{
    uint32_t flags = row_flags(LDATA);
    // BGLoad makes this material before the loader starts, so it is made here only when that gave
    // nothing.
    if ((flags & LF_CRATES) && !CrateMat) {
        LoadScreen("CreateAlphaBlendTexture256_32");
        CrateMat = CreateAlphaBlendTexture256_32("stuff\\box.raw", 0, 1, 256, 0);
    }
    LoadScreen("ParticleReset...");
    ParticleReset();
    LoadScreen("InitSpecular...");
    InitSpecular();
    LoadScreen("InitEnviro...");
    InitEnviro();
    LoadScreen("InitGlass...");
    InitGlass();
    LoadScreen("InitClouds...");
    if (LBIT & MAIN_CLOUD_LEVELS)
        InitClouds();
    LoadScreen("InitTexAnimScripts...");
    InitTexAnimScripts();
    // Installed after the specular, reflection and glass systems are ready and before the scenes
    // below are read, because their materials are handed to those systems during the read.
    KaMtlReadEventSetHandler(MtlReadEventHandler);
    grobo_scene = nullptr;
    if (flags & LF_FRUITSCENE) {
        LoadScreen("loading grobo scene");
        grobo_scene = read_scene("stuff\\grobo.gsc");
    }
    LoadScreen("LoadFont3D...");
    if (Level != LEVEL_SPACE)
        LoadFont3D();
    LoadScreen("InitCreatureModels...");
    InitCreatureModels();
    static const float haze_u[2] = {0.625f, 0.75f}, haze_v[2] = {0.25f, 0.5f};
    KaLigthSetPolyHazeMat(DebMat[4], haze_u, haze_v);
    ClearGameObjects();
    ResetCheckpoint(-1, -1, 0.0f, nullptr);
    LoadScreen("InitWorld...");
    InitWorld();
    i_cratetypedata = 0;
    if (flags & LF_CRATES) {
        LoadScreen("ReadCrateData...");
        // The crate records are read in only if the file could be opened.
        if (ReadCrateData()) {
            LoadScreen("ReadInCrateData...");
            ReadInCrateData();
        }
    }
    LoadScreen("LoadLights...");
    LoadLights();
    LoadScreen("InitCreatures...");
    InitCreatures();
}

void DrawWorld(void)
{
    auto draw = [](kagscn_s *scene) {
        KaGScnRndr3(scene);
        KaBridgeDraw(scene, DebMat[6]);
        KaWindDraw(scene);
        edobjRenderObjects(scene);
    };
    if (Level == 24 && world_scene[0]) {
        // On this level the world is drawn with a different camera depth. The camera is put back
        // from GameCam straight away, so that everything drawn later uses the real position.
        pKaCam->mtx.m[14] = HarrowenHackedZ;
        KaCameraSet(pKaCam);
        draw(world_scene[0]);
        pKaCam->mtx = GameCam.mtx;
        KaCameraSet(pKaCam);
        return;
    }
    // The second part of a level lives in slot 1; drawing nothing is allowed when its scene is
    // missing.
    kagscn_s *scene = level_part_2 ? world_scene[1] : world_scene[0];
    if (scene)
        draw(scene);
}

// ---- the loading screens and the loader entries ---------------------------------------

int32_t bg_cutmovie_id;
// Carries the loader's result back to BGLoadCutMovie, as a thread entry cannot return it.
int32_t bg_cutloadrv;
CharacterModel *bgload_model[2];
KAHGOBJ_s *bgloadchr[2];
kaanimdata_s *bgloadanim[2];
float bgload_animtime[2];
kavec_s bgload_objpos[2];
// Which leaving character the loader should fetch: 0 or 1, or -1 for none. BGLoad sets it and
// BGLoadScreenInit clears it again.
int32_t bgloadlastcharacter = -1;
const char *bgloadcharnames[2] = {"chars\\a\\tarko\\tarko.ghg", "chars\\a\\pemi\\pemi.ghg"};
const char *bgloadanimnames[2] = {"chars\\a\\tarko\\g\\longfall.ani", "chars\\a\\pemi\\b\\falllong.ani"};
int32_t mg_frame = -1;
kavec_s mg_player_pos;
int32_t mg_player_tilt;
int32_t mg_player_spin;
float mg_scoreoff = 1.0f;

// Start height, resting height and largest step of a character's drop. The 2.6 units take 153 full
// steps of 1/60 and then about five shrinking ones, 158 frames in all.
float bgload_objstart = 2.0f;
float bgload_objtarg = -0.6f;
float bgload_objspd = 1.0f / 60.0f;
float bgload_bumppos = 0.0f;
// Added to a 16-bit angle per frame, so one bob takes about 65 frames and moves 0.1 up and down.
int32_t bobrate = 1000;
float bobscale = 0.1f;
float fallrate = 0.005f;
float maxfallspd = 0.05f;
float bump_scale = 0.3f;
// One 16-bit turn takes about 360 frames with 182 and exactly 256 with the rate below, so the
// camera's two swings drift against each other.
int32_t camtiltrate = 182;
int32_t camrotrate = 256;
float camtiltscale = 0.25f;
float camrotscale = 0.3f;
kavec_s bgload_campos = {0.0f, 0.0f, -4.0f};

// The start of the last MAIN_SCRATCH bytes of the super buffer, where the loading screen keeps its
// tunnel and the leaving character.
static void *scratch_cursor(void) { return superbuffer_end - MAIN_SCRATCH; }

static void BGLoadEntryEnd(void)
{
    // Tells the main thread that the load is finished and then idles without returning; BGLoadEnd
    // is called from the main thread's side.
    bgload_complete = 1;
    for (;;)
        om_ee_idle();
}

// The loading screen's characters are decoration: a file of theirs that is
// missing leaves that character off the screen, said as a warning, instead of
// stopping the load that the screen is only showing.
static bool screen_file(const char *name)
{
    if (KaFileSize(name) > 0)
        return true;
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "loading screen: \"%s\" is missing; its character is not shown", name);
    return false;
}

static kaanimdata_s *screen_anim(const char *name, void **cursor)
{
    return screen_file(name) ? KaAnimDataLoadBuff(name, cursor, superbuffer_end) : nullptr;
}

void BGLoadScreenInit(int full)
{
    void *work = scratch_cursor();
    TimeTunnelInit(&work, superbuffer_end);
    // The sound and movie loaders want the tunnel only, without characters.
    if (!full)
        return;
    int size = 0;
    void *cursor = nullptr;
    kadathdr_s *dat = KaDatOpen("chars.dat", &cursor, &size);
    KaDatSet(dat);
    int last = bgloadlastcharacter;
    if (last == 0 || last == 1) {
        // The leaving character goes into the scratch area, since it is needed for this screen
        // only. The new character's animation below goes into the level's part of the super buffer
        // instead.
        bgloadchr[last] = screen_file(bgloadcharnames[last]) ? KaGHGRead(&work, bgloadcharnames[last]) : nullptr;
        bgloadanim[last] = screen_anim(bgloadanimnames[last], &work);
        bgloadlastcharacter = -1;
    }
    int c = LDATA->character;
    if (c == 0 || c == 1)
        bgloadanim[c] = screen_anim(bgloadanimnames[c], &superbuffer_ptr);
    KaDatSet(nullptr);
    if (dat)
        KaDatClose(dat);
}

static void BGLoadLevel(void *)
{
    LoadScreen("LoadLevel Thread started");
    // Discards the previous level's data and must come before anything is read for the new one.
    ResetSuperBuffer();
    BGLoadScreenInit(1);
    LoadLevel();
    BGLoadEntryEnd();
}

static void BGLoadSfxFn(void *)
{
    LoadScreen("LoadSfxFn Thread started");
    ResetSuperBuffer();
    font3d_initialised = 0;
    font3d_scene = read_scene("stuff\\font.gsc");
    InitFont3D(font3d_scene);
    // Set after the font is complete. The main thread draws the message as soon as it sees this
    // flag, so the order matters.
    font3d_initialised = 1;
    BGLoadScreenInit(0);
    InitLevelSfxTables();
    InitGlobalSfx();
    BGLoadEntryEnd();
}

static void BGLoadCutScene(void *)
{
    LoadScreen("LoadCutscene Thread started");
    // The super buffer is not rewound here, unlike in the two loaders above.
    BGLoadScreenInit(0);
    bg_cutloadrv = LoadCutMovie(bg_cutmovie_id);
    BGLoadEntryEnd();
}

static int fade_in_rate(void) { return at60() ? -8 : -10; }
static int fade_out_rate(void) { return at60() ? 8 : 10; }

static void panel_scale(void)
{
    // The screen size cancels out: the results are 640 / DIVPANEL3D and 448 / DIVPANEL3D for any
    // width and height.
    PANEL3DMULX = (float)SWIDTH / ((float)SWIDTH / 640.0f * DIVPANEL3D);
    PANEL3DMULY = (float)SHEIGHT / ((float)SHEIGHT / 448.0f * DIVPANEL3D);
}

static void set_camera(const kavec_s *offset)
{
    // Without an offset the camera stands at the origin, which is how the message is drawn.
    KaMtxSetIdentity(&pKaCam->mtx);
    if (offset)
        KaMtxTranslate(&pKaCam->mtx, offset);
    KaCameraSet(pKaCam);
}

// An index of 6 or more falls back to the first text.
static const char *loading_text(void) { return tLOADING[Game.language < 6 ? Game.language : 0]; }

static void draw_message(float y)
{
    // The loader fills in the font while this runs, so both the scene and the flag have to be
    // there. mg_frame starts at -1, which makes the first drawn message frame 0.
    if (!font3d_scene || !font3d_initialised)
        return;
    mg_frame++;
    DrawGameMessage(loading_text(), mg_frame, y);
}

// One hand-over: the loader runs until the next vblank shows this frame.
static void hand_over(void)
{
    BGSuspendMain();
    KaRndrVu1Draw();
    KaRndrSwapStreamBuffers();
}

static void end_screen(void)
{
    // The loader is ended before the tunnel it built is closed. The fade is left at 255, so what
    // follows starts from a covered picture.
    BGLoadEnd();
    blank_frame();
    blank_frame();
    TimeTunnelClose();
    fadeval = 255;
}

void BGLoadSfx(void)
{
    // Shows the message while the fonts and the sounds load, fading in at the start and out at the
    // end. Its own fade material is needed because level_start has not run yet.
    CreateFadeMtl();
    blank_frame();
    KaPs2FlushVRam(0);
    font3d_scene = nullptr;
    panel_scale();
    BGLoadStart(BGLoadSfxFn);
    fade_rate = fade_in_rate();
    fadeval = 255;
    mg_frame = -1;
    KaVpSetSize((float)(PS2_REZ_W * 16), (float)(PS2_REZ_H * 16));
    for (;;) {
        // Both are sampled before the frame is drawn, so the loop leaves only after a whole pass
        // that began with the load done and the picture covered.
        bool loading = bgload_complete == 0;
        bool fading = fadeval < 255;
        set_camera(&bgload_campos);
        if (KaRndrBeginScene(-1)) {
            KaRndrClear(3, 0, 1.0f);
            UpdateFade();
            if (font3d_scene && font3d_initialised) {
                set_camera(nullptr);
                draw_message(0.0f);
            }
            DrawFade();
            UpdateTimer(&GameTimer);
            KaRndrEndScene();
        }
        hand_over();
        // The step from 1 to 2 makes the fade-out start once.
        if (bgload_complete == 1) {
            fade_rate = fade_out_rate();
            bgload_complete = 2;
        }
        if (!loading && !fading)
            break;
    }
    end_screen();
}

int BGLoadCutMovie(int id)
{
    blank_frame();
    bg_cutmovie_id = id;
    BGLoadStart(BGLoadCutScene);
    // The rate stays 0 while loading, so the screen is covered throughout and the loop can leave
    // in the same pass that sees the load finished.
    fade_rate = 0;
    fadeval = 255;
    KaVpSetSize((float)(PS2_REZ_W * 16), (float)(PS2_REZ_H * 16));
    for (;;) {
        KaSoundUpdate();
        set_camera(&bgload_campos);
        if (KaRndrBeginScene(-1)) {
            KaRndrClear(3, 0, 1.0f);
            UpdateFade();
            DrawFade();
            UpdateTimer(&GameTimer);
            KaRndrEndScene();
        }
        hand_over();
        bool done = bgload_complete != 0;
        if (bgload_complete == 1) {
            fade_rate = fade_out_rate();
            bgload_complete = 2;
        }
        if (done && fadeval == 255)
            break;
    }
    end_screen();
    return bg_cutloadrv;
}

// The level screen's characters: the new one (n) drops in, knocks the
// leaving one (p) away, idles while the level loads and falls out of view.
namespace {

// state runs from 0 to 3: the leaving character drops in, the new one drops in, the new one idles,
// the new one falls out. p is -1 when there is no leaving character, and then state starts at 1.
struct bgscreen_s {
    int n, p, state;
    int light_a, light_b;
    int tilt, rot, bob, bump, bump_step;
    bool bumped;
    float fall[2];
};

KAHGOBJ_s *screen_model(const bgscreen_s &s, int c)
{
    // The new character uses the model that the level load provides, and the leaving one a model
    // read for this screen. Either may still be null while the loader works.
    if (c == s.n)
        return bgload_model[c] ? bgload_model[c]->obj : nullptr;
    return bgloadchr[c];
}

bool drawable(const bgscreen_s &s, int c) { return c >= 0 && screen_model(s, c) && bgloadanim[c]; }

void ease(int c)
{
    float &y = bgload_objpos[c].y;
    // Takes full steps of 1/60 until the remaining way is under about 0.056, then 0.3 of what is
    // left, so the drop ends softly.
    if (y > bgload_objtarg)
        y -= SDL_min(bgload_objspd, 0.3f * (y - bgload_objtarg));
}

bool settled(int c) { return SDL_fabsf(bgload_objpos[c].y - bgload_objtarg) < 0.01f; }

void fall(bgscreen_s &s, int c)
{
    // The position moves before the speed grows, and the speed stops growing at maxfallspd after
    // about ten frames.
    bgload_objpos[c].y -= s.fall[c];
    s.fall[c] = SDL_min(s.fall[c] + fallrate, maxfallspd);
}

void bob(bgscreen_s &s, int c)
{
    // Starts from an angle of 0, where the sine is 0, so there is no jump from the resting height.
    bgload_objpos[c].y = bgload_objtarg + KaSin(s.bob) * bobscale;
    s.bob = (s.bob + bobrate) & 0xffff;
}

void animate(int c)
{
    if (!bgloadanim[c])
        return;
    float n = bgloadanim[c]->length;
    // Gives 24 animation frames per second at either display rate. At the end the time goes back
    // by length - 1: for a length of 30, 30.2 becomes 1.2, since frames count from 1.
    bgload_animtime[c] += at60() ? 0.4f : 0.48f;
    if (bgload_animtime[c] > n)
        bgload_animtime[c] -= n - 1.0f;
}

void draw_character(const bgscreen_s &s, int c, const kamtx_s *m)
{
    static kamtx_s joints[256];
    static const int layers[2] = {0, 1};
    if (!drawable(s, c))
        return;
    KAHGOBJ_s *model = screen_model(s, c);
    KaHGobjEvalAnim(model, bgloadanim[c], bgload_animtime[c], 0, nullptr, joints);
    KaHGobjRndrMtxDwa(model, m, 2, layers, joints, nullptr);
}

// The leaving character's model and animation never came: the screen goes
// on without it rather than waiting for it.
void forget_leaving(bgscreen_s &s, const char *why)
{
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "loading screen: the leaving character %d has no %s; it is not shown",
                s.p, why);
    s.p = -1;
    s.state = 1;
}

// Advances both characters by one frame, builds their matrices and draws them. The leaving one is
// handled first, because its state decides when the new one may start.
void characters(bgscreen_s &s)
{
    kamtx_s mn, mp;
    const kavec_s bump = {0.0f, KaSin(s.bump) * bump_scale, 0.0f};
    int n = s.n, p = s.p;
    // Only when the loader is done is a missing model or animation final. Without this test state
    // 0 would wait for a character that cannot come.
    if (s.state == 0 && p >= 0 && bgload_complete && !drawable(s, p))
        forget_leaving(s, screen_model(s, p) ? "animation" : "model");
    // Read again, because forget_leaving may just have set it to -1.
    p = s.p;
    // The leaving character.
    if (p >= 0) {
        KaMtxSetIdentity(&mp);
        KaMtxSetTranslation(&mp, &bgload_objpos[p]);
        if (s.state == 0) {
            MiniGame(nullptr);
            animate(p);
            ease(p);
            if (drawable(s, p) && settled(p))
                s.state = 1;
        } else if (s.state == 1 || s.state == 2) {
            // The leaving character bobs until the new one has dropped to the bump height, then
            // falls. Below -5 it is out of view and its model is destroyed.
            if (s.state == 1 && bgload_objpos[n].y > bgload_bumppos) {
                bob(s, p);
            } else {
                fall(s, p);
                if (!(bgload_objpos[p].y > -5.0f)) {
                    if (bgloadchr[p])
                        KaHGobjDestroy(bgloadchr[p]);
                    bgloadchr[p] = nullptr;
                    s.p = -1;
                }
            }
        }
        KaMtxSetTranslation(&mp, &bgload_objpos[p]);
        KaMtxPreRotateZ(&mp, mg_player_tilt);
        KaMtxTranslate(&mp, &mg_player_pos);
    }
    // The new character.
    if (s.state >= 1) {
        KaMtxSetIdentity(&mn);
        if (s.state == 1) {
            MiniGame(nullptr);
            animate(n);
            ease(n);
            // The knock happens once, and only if there is still a character to knock away.
            if (!s.bumped && bgload_objpos[n].y < bgload_bumppos && s.p >= 0) {
                s.bumped = true;
                gamesfx_effect_volume = 0x2aaa;
                GameSfx(2, nullptr);
                s.bump_step = 0x444;
            }
        } else if (s.state == 2) {
            bob(s, n);
            animate(n);
        } else {
            fall(s, n);
            animate(n);
        }
        if (s.bump_step) {
            // Half a turn in steps of 0x444 takes 31 frames. Stopping exactly at 0x8000 brings the
            // sine, and with it the bump's offset, back to zero.
            s.bump += s.bump_step;
            if (s.bump >= 0x8000) {
                s.bump = 0x8000;
                s.bump_step = 0;
            }
        }
        KaMtxSetTranslation(&mn, &bgload_objpos[n]);
        if (s.state == 1) {
            KaMtxTranslate(&mn, &bump);
            KaMtxPreRotateZ(&mn, mg_player_tilt);
            KaMtxTranslate(&mn, &mg_player_pos);
        } else if (s.state == 2) {
            KaMtxPreRotateY(&mn, mg_player_spin);
            KaMtxPreRotateZ(&mn, mg_player_tilt);
            KaMtxTranslate(&mn, &bump);
            // Gets the address of the matrix's translation, so a mini game sees where the
            // character is on this frame.
            MiniGame((kavec_s *)&mn.m[12]);
            KaMtxTranslate(&mn, &mg_player_pos);
        } else {
            KaMtxPreRotateZ(&mn, mg_player_tilt);
            KaMtxTranslate(&mn, &mg_player_pos);
        }
        if (s.state == 1 && settled(n)) {
            s.state = 2;
            s.bob = 0;
        } else if (s.state == 2 && bgload_complete) {
            // The screen is held in state 2 until the loader is done; then the character's fall
            // and the fade-out start together.
            s.state = 3;
            fade_rate = fade_out_rate();
        }
    }
    GameSfxLoop(138, &bgload_objpos[n]);
    // Both tests are needed: the local p says that the matrix was built this frame, and s.p that
    // the model was not destroyed meanwhile.
    if (p >= 0 && s.p >= 0)
        draw_character(s, p, &mp);
    if (s.state >= 1)
        draw_character(s, n, &mn);
    MiniGameRender();
}

void screen_lights(bgscreen_s &s)
{
    const kavec_s down = {0.0f, -1.0f, 0.0f}, zero = {0.0f, 0.0f, 0.0f}, ambient = {0.4f, 0.4f, 0.4f};
    kamtx_s r;
    kavec_s d1, d2;
    KaMtxSetRotationX(&r, s.light_a);
    KaMtxRotateY(&r, 0x2000);
    KaVecMtxTransform(&d1, &down, &r);
    KaMtxSetRotationX(&r, s.light_b);
    KaMtxRotateY(&r, -0x2000);
    KaVecMtxTransform(&d2, &down, &r);
    // The angles stay below 0x8000, half a turn, where the sine is not negative, so the colours
    // are never below zero. BGLoad starts the second light at 0x4000, which makes one light strong
    // while the other is weak.
    const kavec_s c1 = {KaSin(s.light_a), 0.0f, 0.0f}, c2 = {0.0f, 0.0f, KaSin(s.light_b)};
    KaRndrSetDirectionalLights(&d1, &c1, &d2, &c2, &zero, &zero);
    KaRndrSetAmbientLight(&ambient);
    s.light_a = (s.light_a + 0x71c) % 0x8000;
    s.light_b = (s.light_b + 0x71c) % 0x8000;
}

void screen_camera(bgscreen_s &s)
{
    bgload_campos.x = KaSin(s.rot) * camrotscale;
    bgload_campos.y = KaSin(s.tilt) * camtiltscale;
    set_camera(&bgload_campos);
    s.tilt = (s.tilt + camtiltrate) & 0xffff;
    s.rot = (s.rot + camrotrate) & 0xffff;
    memcpy(GameCam.mtx.m, pKaCam->mtx.m, 3 * sizeof(float));
}

} // namespace

// Shows the loading screen while the loader thread runs LoadLevel, and returns when the level is
// loaded and the screen has faded out. What both threads use is reset or set before BGLoadStart.
void BGLoad(void)
{
    mg_player_pos = {0.0f, 0.0f, 0.0f};
    mg_player_tilt = 0;
    mg_player_spin = 0;
    panel_scale();
    font3d_scene = nullptr;
    uint32_t flags = row_flags(LDATA);
    if (flags & LF_CRATES) {
        LoadScreen("CreateAlphaBlendTexture256_32");
        CrateMat = CreateAlphaBlendTexture256_32("stuff\\box.raw", 0, 1, 256, 0);
    }
    mg_frame = -1;
    for (int c = 0; c < 2; c++) {
        bgload_model[c] = nullptr;
        bgloadchr[c] = nullptr;
        bgloadanim[c] = nullptr;
        bgload_animtime[c] = 1.0f;
        bgload_objpos[c] = {0.0f, bgload_objstart, 0.0f};
    }
    mg_scoreoff = 1.0f;
    MiniGameReset();
    bgscreen_s s = {};
    s.n = LDATA->character;
    s.p = last_used_character;
    // The cast turns -1 into 65535, so a level without a character fails this test as well.
    bool has_n = (uint16_t)s.n <= 1;
    // The last level's character may be any id; only the hero and the
    // second character have a model and a place on this screen.
    bool has_p = s.p == 0 || s.p == 1;
    // A leaving character is shown only if it differs from the new one. bgloadlastcharacter must
    // be set before the loader starts, since BGLoadScreenInit reads it there.
    if (s.p != s.n && has_p && s.n != -1) {
        bgloadlastcharacter = s.p;
        s.state = 0;
    } else {
        s.state = 1;
        s.p = -1;
    }
    blank_frame();
    BGLoadStart(BGLoadLevel);
    fade_rate = fade_in_rate();
    fadeval = 255;
    KaVpSetSize((float)(PS2_REZ_W * 16), (float)(PS2_REZ_H * 16));
    s.light_b = 0x4000;
    for (;;) {
        UpdateGameSfx();
        KaSoundUpdate();
        // Recomputed in each pass. If no scene can be opened it stays false, and a screen with a
        // character then simply goes on.
        bool done = false;
        if (KaRndrBeginScene(-1)) {
            KaRndrClear(3, 0, 1.0f);
            if (has_n) {
                screen_lights(s);
                screen_camera(s);
                characters(s);
                TimeTunnelRender();
                set_camera(nullptr);
                if (font3d_scene && font3d_initialised) {
                    MiniGameRenderScore();
                    draw_message(0.8f);
                }
            }
            // Without the crate material the picture stays covered in grey
            // and the fade is not stepped: it stays at black, so the screen
            // still ends when the new character has fallen out of view.
            if ((flags & LF_CRATES) && !CrateMat) {
                fadecol = 0x80ffffffu;
                KaRndrRect2di(0, 0, SWIDTH * 16, SHEIGHT * 8, fadecol, fade_mtl);
            } else {
                UpdateFade();
                DrawFade();
            }
            UpdateTimer(&GameTimer);
            KaRndrLine3dDbgFlush();
            KaRndrEndScene();
            done = has_n && s.state == 3 && fadeval == 255;
        }
        hand_over();
        // Without a character there is no fall to wait for, so the screen ends as soon as the load
        // is complete.
        if (done || (!has_n && bgload_complete))
            break;
    }
    end_screen();
}
