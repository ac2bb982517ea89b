// The state of the game's units that are not in this build yet: their
// globals, with the console's initial values, so that the units that are
// built (the main loop first) link and read what the console would hold.
// A unit that lands takes its globals from here into its own file, which
// then gives them their unit in the data maps and the address tables; until
// then they belong to no console unit and have no retail address.
#include <stdint.h>

#include "game/camera.h"
#include "game/chase.h"
#include "game/crate.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/glass.h"
#include "game/main.h"
#include "game/sfx.h"
#include "game/vehicle.h"
#include "game/visi.h"
#include "gamelib/terrain.h"
#include "ka3d/kafont.h"
#include "ka3d/kagscn.h"
#include "ka3d/kamtl.h"

gtimer_s GameTimer;
gtimer_s GlobalTimer;
int32_t level_part_2;
int32_t qseed = 12345;
int32_t LostLife;
int32_t in_finish_range;
int32_t tempanim_nextaction;
int32_t tempanim_waitaudio;
int32_t mask_crates;
kavec_s vNEWMASK;
int32_t newmask_advise;
int32_t crate_grobo;
int32_t mg_grobotot;
char PadRecordPath[64];
uint8_t PadData[MAIN_PAD_FRAMES * MAIN_PAD_UNIT];
visidata_s *world_vd;
kamtl_s *ShadowMat;
float foot_u[MAIN_FOOT_UV];
float foot_v[MAIN_FOOT_UV];
kafont_s *app_fnt;
int32_t PLAYERCOUNT;
int32_t iTEMP;
kamtx_s mTEMP;
kavec_s vTEMP;
float ZindravoMechInZ, ZindravoMechOutZ;
kavec_s ZindravoMechInPos, ZindravoMechOutPos;
int32_t FireBossHoldPlayer;
float WeatherBossSkeletonTimer;
int32_t WeatherBossDead;
panelcount_s plr_grobos;
int32_t MAXVPSIZEX;
int32_t MAXVPSIZEY;
int32_t MINVPSIZEX;
int32_t MINVPSIZEY;
int32_t gamesfx_channel = -1;
int32_t game_music = -1;
float musicvol_mul;
int32_t gamesfx_effect_volume = -1;
int32_t gamesfx_pitch = -1;
GameSound SfxTabGLOBAL[MAIN_GLOBAL_SFX];
int32_t SFXCOUNT_ALL = MAIN_GLOBAL_SFX;
float PANEL3DMULX = 1.0f;
float PANEL3DMULY = 1.0f;
float DIVPANEL3D = 1200.0f;
int32_t nCheckLetters, nPointLetters;
float check_delay, point_delay;
int32_t LivesLost;
int32_t SKELETALTARKO;
int32_t bonus_restart;
int32_t bonusgem_ok;
int32_t warp_level = -1;
uint8_t new_hub_flags;
uint16_t new_lev_flags;
// The player mover's aim: where the weapon's sight is, how many ticks it
// has aimed.
kavec_s plr_target_sightpos;
int32_t plr_target_frame;
struct plr_state_s PlrState;
// The finish check's and the hub warp's shared state.
int32_t finish_frames;
int32_t finish_type;
kavec_s in_finish_pos;
kavec_s finish_oldpos;
kavec_s finish_newpos;
int32_t InvincibilityCHEAT;
int32_t gamesfx_volume = -1;
int32_t temp_xrot;
int32_t temp_zrot;
panelcount_s plr_bonus_grobos;
// The 3D font's depth scale for a screen point; its value comes with the
// panel.
float TEXTZMUL;
// What the level finish and the bonus transporter read and clear.
int32_t DrevanlyFinished, DrevanlyPosition;
int32_t DremmBigBossDead;
float TT_RELICX, TT_RELICY = -0.15f;
int32_t bonus_lives, bonus_crate_delay, bonus_finish_frame;
uint8_t bonus_grobo_delay, bonus_life_delay;
float bonus_grobo_wait, bonus_crates_wait, bonus_lives_wait, bonus_panel_wait;
// What the game camera reads of the race and the arena.
float WesternCountdown;
// The off-road race's speeds, seek factor, speed time and start countdown.
float DREVANLYSPEED, DREVANLYBOOSTSPEED, OFFROADERSEEK, offroader_speedtime;
int32_t DrevanlyCountDownValue;
// The jeep's wheel points, course direction and rocks, and the level-21
// arena camera's blend, which the rolling sphere's code reads and sets.
kavec_s BaseWheelPosition[6];
uint16_t JeepBaseAng;
jeeprock_s JeepRock[JEEP_ROCKS];
float RumbleCamTween, RumbleCamTweenDest, RumbleCamVal;

// The level-24 flight's and the level-13 plane's state that the flying
// vehicle reads.
int32_t WBIntroOn;
float WBIntroDestTiltX, WBIntroDestTiltZ;
kavec_s WeatherBossFirePoint;
kavec_s GliderAutoPosition;
// The saucers that level 18's reset sets up.
qubbo_s EnemyQubbo[VEH_QUBBOS];
qubbo_s *CurrentAggressor;
int32_t QubboTeleportIndx, QubboCollisionCounter;
qubbostart_s QubboStartPoints[QUBBO_START_POINTS];
