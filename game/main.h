// The game's main function and the state of its loops: the level, mode and
// frame loops, the fade that every change of level or mode passes through,
// the per-tick input, the pause and its captured frame, and the bitmap
// materials of the clouds and the time tunnel.
#pragma once

#include <stdint.h>

#include "game/camera.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/menu.h"
#include "game/sfx.h"
#include "kamath/kamath.h"

struct kalight_s;
struct kacamera_s;
struct kamtl_s;
struct katex_s;
struct kapad_s;
struct kagscn_s;
struct tbset_s;
struct visidata_s;
struct kafont_s;

// The game thread's main function; it never returns.
int om_game_main(int argc, void *argv);

#include "game/bgload.h"
#include "game/cut.h"
#include "game/hub.h"
#include "game/probe.h"
#include "game/text.h"

enum {
    MAIN_SUPERBUFFER_SIZE = 0x1200000,
    MAIN_LOAD_TXT = 64,
    // The title, the hub's front end, game over and the story cuts.
    LEVEL_TITLE = 35,
    LEVEL_HUB = 37,
    LEVEL_GAMEOVER = 38,
    LEVEL_SPACE = 40,
    // Frames of pad input the demo recording holds room for.
    MAIN_PAD_FRAMES = 30000,
    MAIN_PAD_UNIT = 20,
    MAIN_NO_MENU = -1,
    MAIN_LEVEL_NAME = 32,
    MAIN_TBUF = 128,
    MAIN_TEXANIMBUFF = 0x8000,
    MAIN_GLOBAL_SFX = 197,
    // The random bytes the renderer builds its water and haze offsets from.
    MAIN_DITHER = 2048,
    // The loading screen's scratch area: the top of the super buffer.
    MAIN_SCRATCH = 0x100000,
    // The byte of a material that names its special effects.
    MAIN_MTL_FX_BYTE = 0,
};
// The levels with clouds: 0, 5, 7 and 29.
constexpr uint64_t MAIN_CLOUD_LEVELS = 0x200000a1ull;

// Where the game is and what it was asked to do next.
extern int32_t new_level;
extern int32_t new_mode;
extern int32_t GameMode;
extern int32_t Adventure;

// The fade.
extern int32_t fadeval;
extern int32_t fade_rate;
extern int32_t fadehack;
extern uint32_t fadecol;
extern struct kamtl_s *fade_mtl;

// The frame.
extern int32_t FRAMES;
extern int32_t FRAME;
extern int32_t frameout;
extern int64_t frameout_count;
extern struct tbset_s *app_tbset;
extern struct kapad_s *Pad[2];
extern struct kalight_s *main_light;
extern struct kacamera_s *pKaCam;
extern int32_t SWIDTH;
extern int32_t SHEIGHT;
extern int32_t texanimbits;
extern char load_txt[MAIN_LOAD_TXT];
extern int32_t poly_count;
extern int32_t peak_poly_count;

// What the loop remembers when it leaves a level.
extern int32_t last_level;
extern int32_t last_hub;
extern int32_t last_character;
extern int32_t last_used_character;
extern int32_t number_of_times_played;

// Demo, pad recording and playback, the in-game editor and the pause.
extern int32_t Demo;
extern int32_t pad_play;
extern int32_t pad_record;
extern int32_t ForcePlayRecord;
extern int32_t editor_active;
extern int32_t Paused;
extern int32_t pause_dir;
extern int32_t pause_rndr_on;
extern int32_t save_paused;

// Switches of the loop.
extern int32_t FixFrameRate;
extern int32_t NODEBRIS;
extern int32_t DRAWWORLDHACK;
extern int32_t DRAWCREATUREHACK;
extern int32_t DRAWDEBRISHACK;
extern int32_t GLASSPLAYER;
extern int32_t COMPLEXPLAYERSHADOW;
extern int32_t BLUR;
extern int32_t USELIGHTS;
extern int32_t memdump_enabled;
extern int32_t fmvdump_enabled;
extern int32_t screendump;

// The pause: its captured frame, the rumble while paused and the statistics
// pages.
extern int32_t pause_rt;
extern struct kamtl_s *pause_rndr_mtl;
extern struct kamtl_s *pause_src_mtl;
extern int32_t pausebuzz;
extern int32_t pausestats_frame;
extern struct gtimer_s PauseTimer;

// The left stick as direction bits, and the loading-screen minigame.
extern int32_t stick_bits;
extern int32_t stick_oldbits;
extern int32_t stick_bits_db;
extern kavec_s mg_player_actpos;
extern float mg_colldist;

// The fade.
void CreateFadeMtl(void);
int UpdateFade(void);
void DrawFade(void);

// The level set-up shared with the level loader.
void SetLevel(void);

// Input, the pause and its captured frame.
void DoInput__retail(void);
void DoInput(void);
void PauseGame(void);
void ResumeGame(void);
void PauseRumble(void);
void InitPauseRender(void);
void HandlePauseRender(void);
void ClosePauseRender(void);

// The loading-screen minigame's console bodies and its hit test.
void MiniGameReset__retail(void);
void MiniGame__retail(kavec_s *pos);
void MiniGameRender__retail(void);
void MiniGameRenderScore__retail(void);
int MGCheckRng(const float *p);

// A material and its texture from a bitmap file, and their tear-down.
void TextureCreate(const char *name, struct kamtl_s **mtl, struct katex_s **tex);
void TextureCreateEx(const char *name, struct kamtl_s **mtl, struct katex_s **tex, void **mem, void **size,
                     void **buffer, void **end);
void TextureDestroy(struct kamtl_s *mtl, struct katex_s *tex);

// State of the units that the loop reads and writes and that are not in
// this build yet; each moves to its unit when the unit comes.
enum { MAIN_WORLD_SCENES = 32, MAIN_RAILS = 8, MAIN_CHARACTERS = 9 };
// Footprint kinds 0 to 7, four texture corners each.
enum { MAIN_FOOT_UV = 32 };
extern struct gtimer_s GameTimer;
extern struct gtimer_s GlobalTimer;
extern int32_t level_part_2;
extern int32_t qseed;
extern float AIVISRANGE;
extern int32_t LostLife;
extern int32_t in_finish_range;
// The effects' frame counter; callers test its low bits.
extern int32_t yorvframe1;
extern int32_t tempanim_nextaction;
extern int32_t tempanim_waitaudio;
extern int32_t mask_crates;
// Where a mask from a mask crate starts, and its hint pending.
extern kavec_s vNEWMASK;
extern int32_t newmask_advise;
extern int32_t crate_grobo;
extern int32_t mg_grobotot;
extern char PadRecordPath[64];
extern uint8_t PadData[MAIN_PAD_FRAMES * MAIN_PAD_UNIT];
extern struct visidata_s *world_vd;
extern struct kamtl_s *ShadowMat;
// Texture coordinates of the footprint kinds, four corners each.
extern float foot_u[MAIN_FOOT_UV];
extern float foot_v[MAIN_FOOT_UV];
extern struct kafont_s *app_fnt;
extern struct creature_s Character[MAIN_CHARACTERS];
extern struct creature_s *player;
extern int32_t plr_died;
extern int32_t PLAYERCOUNT;
extern struct creature_s *OppTubCreature;
extern float plr_invisibility_time;
// The segment the last point along a spline lies on.
extern int32_t iTEMP;
// A matrix scratch value: the flying craft leave their drawing matrix here.
extern struct kamtx_s mTEMP;
extern struct kavec_s vTEMP;
extern int32_t VEHICLECONTROL;
// The level 22 mech's planes in z and its places, set by the vehicle code.
extern float ZindravoMechInZ, ZindravoMechOutZ;
extern kavec_s ZindravoMechInPos, ZindravoMechOutPos;
// Set while the level 22 fire boss holds the player: no steering, no jump.
extern int32_t FireBossHoldPlayer;
extern float WeatherBossSkeletonTimer;
extern int32_t WeatherBossDead;
extern struct panelcount_s plr_grobos;
extern int32_t MAXVPSIZEX;
extern int32_t MAXVPSIZEY;
extern int32_t MINVPSIZEX;
extern int32_t MINVPSIZEY;
extern int32_t gamesfx_channel;
extern int32_t game_music;
extern float musicvol_mul;
extern int32_t gamesfx_effect_volume;
extern int32_t gamesfx_pitch;
extern int32_t GAMEOBJECTCOUNT;
extern GameSound SfxTabGLOBAL[MAIN_GLOBAL_SFX];
extern int32_t SFXCOUNT_ALL;
extern float PANEL3DMULX;
extern float PANEL3DMULY;
extern float DIVPANEL3D;
// The death route's platform.
extern struct obj_s death_obj;
// The panel's checkpoint letters.
extern int32_t nCheckLetters, nPointLetters;
extern float check_delay, point_delay;
// The player's, the AI's and the pickups' state the level set-up clears.
extern int32_t LivesLost;
extern int32_t SKELETALTARKO;
extern int32_t bonus_restart;
extern int32_t boss_dead;
extern int32_t bonusgem_ok;
extern kavec_s ai_lookpos;
// The hub's and the finish check's state the level set-up clears.
extern int32_t loadsave_frame;
// The hub's save point, where standing still opens the save menu.
extern kavec_s loadsavepos;
extern int32_t warp_level;
extern uint8_t new_hub_flags;
extern uint16_t new_lev_flags;
extern int32_t finish_frames;
extern int32_t finish_type;
extern kavec_s in_finish_pos;
extern kavec_s finish_oldpos;
extern kavec_s finish_newpos;
// The player mover's aim and the level's breakable crates.
extern kavec_s plr_target_sightpos;
extern int32_t plr_target_frame;
extern int32_t DESTRUCTIBLECRATECOUNT;
// What the menus read and ask of the units not built yet.
extern int32_t InvincibilityCHEAT;
extern int32_t gamesfx_volume;
extern float credit_time;
extern int32_t new_power;
extern float TT_INPUTY;
// What the fruit read of the units not built yet.
enum { MAIN_CHASES = 3, MAIN_GDEB_ROWS = 170 };
extern RailPosition gempath_RPos;
extern int32_t temp_xrot;
extern int32_t temp_zrot;
extern struct chase_s Chase[MAIN_CHASES];
extern struct gdeb_s GDeb[MAIN_GDEB_ROWS];
extern struct panelcount_s plr_bonus_grobos;
extern float GROBOOBJSX, BONUSGROBOOBJSX, PANELSY, BONUSPANELSY;
extern float BONUSLIVESOBJSX, BONUSLIFESCALE, TEXTZMUL;
extern float GROBOTXTSX, BONUSGROBOTXTSX, LIVESOBJSX, LIVESTXTSX, BONUSLIVESTXTSX;
extern float NEWLIFEOBJSX, NEWBONUSLIFEOBJSX;
extern float PANELVOSTIGX, PANELVOSTIGZ, PANELSINKX, PANELSINKZ, PANELBLIMPX, PANELBLIMPZ;
extern float RUMBOSSBARX, ATMBOSSBARX, FIREBOSSBARX, PANELRINGX;
// What the level finish reads of the vehicle levels, the tub and carpet
// races, the rings, the crates and the panel, and the bonus area's payout
// counters that the bonus transporter clears.
extern int32_t DrevanlyFinished, DrevanlyPosition;
extern float FlyingLevelCompleteTimer;
extern int32_t DremmBigBossDead;
extern int32_t carpet_place;
extern struct tubinfo_s PlrTub;
extern int32_t MAXLAPS;
extern int32_t i_ring, RINGCOUNT;
extern float TT_RELICX, TT_RELICY;
extern int32_t bonus_lives, bonus_crate_delay, bonus_finish_frame;
extern uint8_t bonus_grobo_delay, bonus_life_delay;
extern float bonus_grobo_wait, bonus_crates_wait, bonus_lives_wait, bonus_panel_wait;

// The super buffer's next free byte, the level's file names and scenes, and
// the texture animation scripts' buffer.
extern void *superbuffer_ptr;
extern char LevelFileName[MAIN_LEVEL_NAME];
extern char tbuf[MAIN_TBUF];
extern struct kagscn_s *grobo_scene;
extern struct kagscn_s *crate_scene;
extern struct kagscn_s *pause_scene;
extern struct kagscn_s *font3d_scene;
extern int32_t font3d_initialised;
extern struct kamtl_s *CrateMat;
extern uint8_t texanimbuff[MAIN_TEXANIMBUFF];
extern struct texanimref_s texanimscripts[];
extern float HarrowenHackedZ;
extern int32_t i_cratetypedata;

// The loading screens' state.
extern int32_t bg_cutmovie_id;
extern int32_t bg_cutloadrv;
extern struct CharacterModel *bgload_model[2];
extern struct KAHGOBJ_s *bgloadchr[2];
extern struct kaanimdata_s *bgloadanim[2];
extern float bgload_animtime[2];
extern kavec_s bgload_objpos[2];
extern int32_t bgloadlastcharacter;
extern const char *bgloadcharnames[2];
extern const char *bgloadanimnames[2];
extern int32_t mg_frame;
extern kavec_s mg_player_pos;
extern int32_t mg_player_tilt;
extern int32_t mg_player_spin;
extern float mg_scoreoff;
extern float bgload_objstart, bgload_objtarg, bgload_objspd, bgload_bumppos;
extern int32_t bobrate;
extern float bobscale, fallrate, maxfallspd, bump_scale;
extern int32_t camtiltrate, camrotrate;
extern float camtiltscale, camrotscale;
extern kavec_s bgload_campos;

// The level's world: loaded on the loader thread, drawn on the game thread.
void LoadLevel(void);
void InitWorld(void);
void ResetSuperBuffer(void);
void SuperBufferMakeResident(void);
void InitTexAnimScripts(void);
int MtlReadEventHandler(struct kamtl_s *mtl, int tid);
void LoadFont3D(void);
void InitCreatureModels(void);
void InitCreatures(void);
// The loading screens and the loader's set-up of the level screen.
int BGLoadCutMovie(int id);
void BGLoadScreenInit(int full);

// Called by the game's main loop.
void DrawWorld(void);
void BGLoadSfx(void);
void BGLoad(void);
