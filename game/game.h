// The game record, levels, timers and the game's small records.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"
#include "game/creature.h"

// A time-trial entry: three letters and a terminating 0, and the time.
struct time_s {
    char name[4];  // 0
    int32_t itime; // 4: in the level timer's 1/300 second
};
OM_LAYOUT(struct time_s, 8, 4, 8, 4);

// One progress level's part of the game record.
struct level_s {
    uint16_t flags;    // 0: LEVEL_*
    uint16_t pad;      // 2: 0
    struct time_s time[3]; // 4
};
OM_LAYOUT(struct level_s, 28, 4, 28, 4);

// One hub's part of the game record. The sixth hub's pad holds the best score
// of the port's loading minigame, as a 16-bit little-endian number.
struct hub_s {
    uint8_t flags;    // 0: HUB_*
    uint8_t crystals; // 1: recounted
    uint8_t pad[2];   // 2
};
OM_LAYOUT(struct hub_s, 4, 1, 4, 1);

// The game record: everything a save keeps. Its layout is a format (saves and
// memory-card images hold it byte for byte) and is the same on both sides.
struct game_s {
    char name[9];          // 0: up to 8 letters and a 0
    uint8_t vibration;     // 9: 0 or 1
    uint8_t surround;      // 10: 0 or 1
    uint8_t sfx_volume;    // 11: 0..100
    uint8_t music_volume;  // 12: 0..100
    int8_t screen_x;       // 13: -64..64
    int8_t screen_y;       // 14: -32..32
    uint8_t language;      // 15: 0..5
    struct hub_s hub[6];   // 16
    struct level_s level[35]; // 40: the progress levels 0..34
    uint8_t lives;         // 1020
    uint8_t grobos;        // 1021: fruit carried between levels
    uint8_t mask;          // 1022
    uint8_t percent;       // 1023: recounted, and so are the six below
    uint8_t crystals;      // 1024
    uint8_t relics;        // 1025
    uint8_t crate_gems;    // 1026
    uint8_t bonus_gems;    // 1027
    uint8_t gems;          // 1028
    uint8_t gembits;       // 1029: one bit per coloured gem
    uint8_t powerbits;     // 1030
    uint8_t empty;         // 1031: 1 when a save slot holds no game
    uint32_t cutbits;      // 1032: story cuts seen
};
OM_LAYOUT(struct game_s, 1036, 4, 1036, 4);

enum {
    HUB_OPEN = 0x01,
    HUB_CRYSTALS = 0x02, // all five crystals of the hub won
    HUB_BOSS = 0x04,     // the hub's boss beaten
};

enum {
    LEVEL_SAPPHIRE = 0x0001,
    LEVEL_GOLD = 0x0002,
    LEVEL_PLATINUM = 0x0004,
    LEVEL_RELICS = 0x0007,
    LEVEL_CRYSTAL = 0x0008,
    LEVEL_CRATEGEM = 0x0010,
    LEVEL_BONUSGEM = 0x0020,
    LEVEL_RED = 0x0040,
    LEVEL_GREEN = 0x0080,
    LEVEL_BLUE = 0x0100,
    LEVEL_YELLOW = 0x0200,
    LEVEL_PURPLE = 0x0400,
    LEVEL_BEATEN = 0x0800, // counted for boss levels only
};

// A row of the level table. The retail row is 84 bytes; its pointers are
// retail addresses that the data image translates.
struct ldata_s {
    char *path;              // 0: folder and stem under the levels folder
    uint8_t *clist;          // 4 (host 8): the level's character model ids
    struct pchase_s *pChase; // 8 (host 16): the level's chase records, or none
    int32_t relic_time[3];   // 12 (host 24): sapphire, gold, platinum limits in 1/300 s
    int16_t music;           // 24 (host 36): -1 none
    int16_t bonus_music;     // 26 (host 38): -1 none
    void *pSFX;              // 28 (host 40): the level's sound table (InitLevelSfxTables)
    uint16_t sfx_count;      // 32 (host 48): 197 + the rows of pSFX
    uint8_t spare_byte;      // 34 (host 50)
    int8_t hub;              // 35 (host 51): 0..5 for levels 0..34 once the game starts; 255 none
    uint16_t flags;          // 36 (host 52): LDATA_*
    int16_t character;       // 38 (host 54): 0 the hero, 1 the second character, -1 none
    int16_t player_type;     // 40 (host 56): the player's creature type, -1 none
    uint16_t far_clip;       // 42 (host 58)
    kavec_s start_position;  // 44 (host 60): (0, 0, 0) takes it from the splines
    kavec_s bonus_position;  // 56 (host 72): (0, 0, 0) none
    float fog_near;          // 68 (host 84)
    float fog_far;           // 72 (host 88)
    uint8_t fog_colour[4];   // 76 (host 92): red, green, blue, opacity 0..127
    uint8_t haze[4];         // 80 (host 96): red, green, blue, wobble
};
OM_LAYOUT(struct ldata_s, 84, 4, 104, 8);

// Level row flags the game flow tests.
enum {
    LDATA_CREATURES = 0x0001,
    LDATA_BOSS = 0x0002,
    LDATA_WORLD = 0x0004,
    LDATA_TERRAIN = 0x0008,
    LDATA_PARTICLES = 0x0010,
    LDATA_CRATES = 0x0040,
    LDATA_FRUITFILE = 0x0080,
    LDATA_FRUITSCENE = 0x0100,
    LDATA_NOMASK = 0x0e00,
};

// Level ids: 0..34 the progress levels, then the special scenes.
enum {
    LID_PROGRESS = 35,
    LID_TITLE = 35,
    LID_OUTSIDE = 36,
    LID_HUB = 37,
    LID_GAMEOVER = 38,
    LID_INTRO = 39,
    LID_SPACE = 40,
    LID_OUTRO = 41,
    LID_TESTZONE = 42,
    LID_CREDITS = 43,
    LDATA_ROWS = 44,
    HUBS = 6,
};

// The level table, the hub table (per hub: the five door levels, the boss
// level, -1 for an empty slot, then six values of the hub's own) and where
// the game is now.
extern struct ldata_s LData[LDATA_ROWS];
extern int8_t HData[HUBS][12];
extern struct game_s Game;
extern int32_t Level;
extern int32_t Hub;
extern struct ldata_s *LDATA;
extern uint64_t LBIT;
extern int32_t temp_hub;
extern int32_t temp_hublevel;
extern int32_t platinum_relics;
extern int32_t gold_relics;
extern int32_t sapphire_relics;

void DefaultGame(void);
// The name a new game starts with: six letters and two blanks.
extern const char game_default_name[9];
void CalculateGamePercentage(struct game_s *record);
int HubFromLevel(int level);
// Makes the level table and the hub table of the program's release data (the
// composition root calls it before anything reads them).
struct om_ldata_tables_s;
void FillLevelTables(const struct om_ldata_tables_s *tables);
// Points the rows' character model lists at the data image's bytes of their
// retail addresses; the game's start calls it once the image is built. A
// list the image does not hold stays null (the level loads no characters),
// with a warning.
void BindLevelTables(void);
// Checks a game record that came from outside the running game (a save file
// or a memory card): a field that the game would use to index a table and
// that lies outside it gets its default, with a warning naming the field and
// origin; the totals are recounted. Returns the number of fields reset.
int CheckGameRecord(struct game_s *record, const char *origin);

// A timer counts ticks, never wall-clock time: one step per tick whatever
// the tick rate, so 50 and 60 Hz agree in seconds.
struct gtimer_s {
    uint32_t frame;    // 0: ticks counted
    uint32_t ticks;    // 4: in 1/300 s, 5 a tick at 60 Hz and 6 at 50 Hz
    uint32_t subticks; // 8: ticks modulo 300
    float seconds;     // 12
    float fraction;    // 16: of the current second, 0 to below 1
};
OM_LAYOUT(struct gtimer_s, 20, 4, 20, 4);

struct remember_s {
    uint8_t raw[2]; // 0
};
OM_LAYOUT(struct remember_s, 2, 1, 2, 1);

struct powerdata_s {
    uint8_t raw0[4]; // 0
    char *name;      // 4 (host 8)
    char **text;     // 8 (host 16)
};
OM_LAYOUT(struct powerdata_s, 12, 4, 24, 8);

// The menu cursor: the one menu shown and what opens next.
struct cursor_s {
    int8_t last_item[48][2]; // 0: per menu, the column and row last used
    int32_t frames;          // 96: ticks served since the menu opened
    int32_t idle;            // 100
    int8_t x, y;             // 104
    int8_t x_min, y_min;     // 106
    int8_t x_max, y_max;     // 108
    int8_t menu;             // 110: -1 none
    int8_t next_menu;        // 111: opened when wait runs out, -1 none
    int8_t value;            // 112: the value given to NewMenu
    uint8_t wait;            // 113: ticks before next_menu opens
    uint8_t wait_start;      // 114
    uint8_t waited;          // 115: 1 while the menu was opened by a finished wait
    uint8_t input_wait;      // 116: ticks during which the pad is not read
    uint8_t pad[3];          // 117
};
OM_LAYOUT(struct cursor_s, 120, 4, 120, 4);

// A panel counter: the real count and the count on screen, then the
// panel's own display state.
struct panelcount_s {
    int16_t value;  // 0
    int16_t shown;  // 2
    int8_t slide;   // 4: 0 hidden to 25 (30 at 60 Hz) shown
    uint8_t stay;   // 5: ticks left before it hides
    uint8_t delay;  // 6: ticks until the next count step
    uint8_t colour; // 7: the bonus gem counter's gem bits
};
OM_LAYOUT(struct panelcount_s, 8, 2, 8, 2);

// Called by the game's main loop.
void ResetGame(void);
// A new game: the record cleared but for the options and the language. NewGame
// first lets the autosave leave its campaign.
void NewGame(void);
void NewGame__retail(void);
// The record of a game with every level, door and collectible done and open.
void OpenGame(void);
// The place names of the time entries; with all, the long names of the
// entries go too.
void DefaultTimeTrialNames(int all);
void ResetBonus(void);
void ResetDeath(void);
void ResetGemPath(void);
void ResetLevel(void);
int NewMenu(struct cursor_s *cursor, int menu, int item, int value);
void ProcMenu(struct cursor_s *cursor, struct kapad_s *pad);
void InitGameMode(void);
void UpdateLevel(void);
void DrawLevel(void);
void DrawParallax(void);
void ResetGrobo(void);
void UpdateGrobo(void);
void DrawGrobo(void);
void UpdateScreenGrobos(void);
void ResetTimer(struct gtimer_s *timer);
void ResetTimeTrial(void);
void GameTiming(void);
void DrawTransporters(void);
void ResetMaskFeathers(void);
void UpdateMaskFeathers(void);
void DrawMaskFeathers(void);
void DrawMask(MaskInfo *mask);
void ResetAwards(void);
void UpdateAwards(void);
void DrawAwards(void);
void UpdateKabooms(void);
void DrawKabooms(void);
// Starts an explosion of one type bit at a position; an end above 0
// replaces the type's end radius.
void AddKaboom(int type, kavec_s *pos, float end);
void DrawTarget(void);

// Called by the level load and the loading screens.
// Takes a checkpoint on a main-route rail (none, rail -1 or another kind of
// rail clears it); a place not further along than the held one clears it too.
void ResetCheckpoint(int rail, int along, float fraction, kavec_s *position);
void InitSplineTable(void);
void InitGrobo(void);
void InitLevel(void);
void InitPositions(void);
int qrand(void);
void UpdateTimer(struct gtimer_s *timer);

// Timers and time trials. GlobalTimer, GameTimer and PauseTimer are the
// main loop's; MenuTimer is cleared whenever a menu closes.
extern struct gtimer_s MenuTimer;
extern struct gtimer_s TimeTrialTimer;
extern int32_t TimeTrial;
extern float TimeTrialWait;
extern int32_t timetrial_frame;
extern int32_t clock_ok;
extern int32_t tt_flash;
extern float start_time;
extern float check_time, check_duration, point_time, point_duration;
extern int32_t finish_frame;
extern int32_t newleveltime_slot;
extern int32_t bonus_frame;
extern int16_t PANELGROBOYROT;
extern int16_t PANELCRATEYROT;
extern int16_t panel_head_xrot;
extern int16_t panel_head_yrot;
extern int32_t force_panel_grobo_update;
extern int32_t force_panel_crate_update;
extern int32_t force_panel_lives_update;
extern int32_t force_panel_items_update;
extern int32_t FlyingLevelExtro;
extern struct panelcount_s plr_crates, plr_lives, plr_crystal, plr_crategem, plr_bonusgem;
extern int32_t plr_items;

// Inserts a new time into the current level's table, best first; ties go
// above the older entry. Leaves the slot (0..2, 3 not in the table) in
// newleveltime_slot.
void NewLevelTime__retail(uint32_t time);
// The port's wrapper: the long best-time names follow the new entry.
void NewLevelTime(uint32_t time);
// With all, every level's names become the place names; otherwise only the
// default names (a place digit first) follow the current language.
void DefaultTimeTrialNames__retail(int all);

// The bonus round, the death route, the coloured-gem path and the checkpoint.
// The boss fights' intro and end flags that the game camera reads.
extern int32_t Quelpost_Intro, Kobbelin_Intro, SpaceZeltor_Defeated;
extern int32_t Bonus;
extern int32_t Death, death_begun;
extern struct kagspline_s *death_pCAM, *death_pPLAT;
extern int32_t GemPath, gempath_begun, gempath_open;
extern int32_t cp_iRAIL, cp_iALONG;
extern float cp_fALONG;
extern kavec_s cpPOS;
// A pending jump to the checkpoint's goto point, and the point.
extern int32_t cp_goto;
extern kavec_s cpGOTO;
// The bonus crates broken, kept for the bonus round's payout.
extern int32_t save_bonus_crates_destroyed;
// The bonus crates broken so far, and the panel's copy of them taken when
// the player dies.
extern int32_t bonus_crates_destroyed, old_bonus_crates;

// Where the player starts: the level's start position (none: the splines
// decide), the midpoint that level 28 computes, and the safe height.
extern kavec_s *pos_START;
extern kavec_s start_pos;
extern float SAFEY;

// Object-table rows the level set-up and the parallax read.
enum {
    OBJTAB_PLAX_BALL = 9,
    OBJTAB_PLAX_CLOUD = 10,
    OBJTAB_GEM_BARRIER = 101,
    OBJTAB_LOG_03 = 145,
    OBJTAB_LOG_04 = 146,
    OBJTAB_BRIDGE_03 = 155,
    OBJTAB_POST_8 = 158,
    OBJTAB_BRIDGE_01 = 159,
    OBJTAB_BRIDGE_02 = 160,
    OBJTAB_POST_1 = 161,
};
// The creature type of the time-trial clock.
enum { CLOCK_CREATURE = 118 };
// Removes every clock creature; no trial can start any more.
void ClockOff(void);
// The first clock creature among the eight creature slots, or none.
struct creature_s *FindClock(void);
// Starts the trial where the clock was taken (its screen place is where the
// clock text starts); with take_clock the clock creatures go too.
void StartTimeTrial(kavec_s *position, int take_clock);
// Where the trial's clock text starts on screen and where it comes to rest.
extern kavec_s TTScrPos;
extern float tt_sx, tt_sy;

// The parts of the last time split by MakeTimeI.
extern int32_t temp_hours, temp_minutes, temp_seconds, temp_tenths, temp_hundredths;
// Splits a time (in 1/300 s; negative counts as 0) and, given a text of at
// least 32 bytes, prints it as minutes:seconds.hundredths; hours are never
// printed, with_hours only wraps the minutes at 60. Returns the text's
// length (0 without a text).
int MakeTimeI(int32_t time, int with_hours, char *text);
// The same for a time in seconds, taken as seconds x 300 truncated.
int MakeTimeF(float seconds, int with_hours, char *text);
// A best-time line: the entry's name as shown and its time, into a text of
// at least 64 bytes.
void MakeLevelTimeString(const struct time_s *entry, char *text);

// The bonus area's payout, once per tick of the player: the bonus fruit go
// to the fruit counter (or are lost when the player died in the round) and
// the bonus lives fly to the panel, one at a time.
void BonusTiming(struct creature_s *player);

// The boss fights on foot: the floating elemental beside the level-23 boss,
// and the level-25 arena's attacks and masks. Reset at the start of a life,
// updated once a tick, drawn once a frame; UpdateKOBBELIN returns the
// arena's ambient loop.
void ResetQUELPOST(void);
void ResetKOBBELIN(void);
void UpdateQUELPOST(void);
int UpdateKOBBELIN(void);
void DrawQUELPOST(void);
void DrawKOBBELIN(void);
// The elemental: its model (none when the level lacks it), whether it is
// shown, where, its pitch and heading, animation and wobble phases.
extern struct CharacterModel *drain_lubb_model;
extern int32_t drain_lubb_ok;
extern kavec_s drain_lubb_pos;
extern uint16_t drain_lubb_xrot, drain_lubb_yrot;
extern uint16_t drain_ang[3];
extern float DRAINLUBBDY;
// The arena: the villain's lives lost (the phase), the boss's vulnerability,
// the attack timers in ticks and choices, the lightning beams' countdowns and
// the villain's mask.
extern int32_t kobbelin_attack_phase, vostig_vulnerable;
extern int32_t earth_attack_on, earth_attack_wait, water_attack_on, water_attack_wait, water_last_chute;
extern int32_t fire_attack_on, fire_attack_wait, weather_attack_wait;
extern int32_t weather_attack_on[9];
extern uint16_t spaceqor_angle[3];
extern kavec_s space_qorpos;
extern kavec_s kobbelin_arena_midpos, space_buttonpos[4], water_attack_pos[4], fire_backpos[5], fire_frontpos[5];
extern kavec_s weather_srcpos[9], weather_dstpos[9];
// The level objects of the four buttons.
enum { OBJTAB_SPACE_BUTTON_1 = 181 };
extern int32_t force_menu;
extern int32_t jvostig;
extern kavec_s lev_ambpos[5];
