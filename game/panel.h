// The on-screen panel and the game viewports.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"

// Called by the game's main loop.
void DrawPanel(void);
void UpdatePlayerStats(struct creature_s *player);
void UpdatePanelDebris(void);
void ResetPanelDebris(void);
void MaxVP(void);
void GameVP(void);
// Called by the per-tick timing pass.
void UpdatePanelItem(struct panelcount_s *item, int force, int flag);
// Items flying to a panel counter (the level finish's relic).
void AddPanelDebris(float x, float y, int kind, float scale, int count);
// Called by the menu drawing: one scene object, or one posed character, on
// the panel layer.
struct kagscn_s;
struct kaspecial_s;
int DrawPanel3DObject(int object, float x, float y, float z, float sx, float sy, float sz, int16_t rx, int16_t ry,
                      int16_t rz, struct kagscn_s *scene, struct kaspecial_s *special, int order);
int DrawPanel3DCharacter(int type, float x, float y, float z, float sx, float sy, float sz, int16_t rx, int16_t ry,
                         int16_t rz, int anim, float time, int order);
// The panel's pickups, through the port's wrapper (which first lets the
// port's panel additions draw).
void DrawPanelDebris(void);
void DrawPanelDebris__retail(void);
// A boss's health bar: its frame, and the bar filled by current / maximum
// (limited to 0..1), through the port's wrapper BossBar.
void BossBar(float x, float y, float z, float width, float height, int current, int maximum);
void BossBar__retail(float x, float y, float z, float width, float height, int current, int maximum);
// A large slanted fraction, numerator over denominator.
void BigOutOf(float x, float y, float size, int numerator, int denominator);
// A flashing message spelt letter by letter; timer in ticks. The port's
// wrapper DrawGameMessage hides the loading text during the minigame.
void DrawGameMessage__retail(const char *text, int timer, float y);
// The fruit flying from the world into its counter.
void DrawWorldToPanelGrobo(void);
// A level's relic target and three best times, centred on x from y down.
void DrawTimeTrialTimes(int level, float x, float y);
// The checkpoint banner's letters in the world.
void Draw3DCheckpointLetters(void);
// The bonus gem counter's gem type for its colour byte; the figure of a
// health in percent with its leading zeros blank; the pause screen's
// statistics pages on the current level.
int panel_bonus_gem(int colour);
const char *panel_percent(int value);
int panel_pause_pages(void);

// The panel pickups: a kind's object row (17 the level character's head),
// its life in seconds and its fall per tick.
enum { PDEB_KINDS = 7, PDEB_SLOTS = 32 };
struct pdebinfo_s {
    int32_t object;  // 0
    float duration;  // 4
    float gravity;   // 8
};
struct pdeb_s {
    const struct pdebinfo_s *info; // its kind's row
    struct kavec_s start;          // panel space
    struct kavec_s pos;
    struct kavec_s speed;          // panel units a tick
    float time;                    // seconds
    float startscale, scale;
    int16_t rx, ry, rz;
    int16_t object;                // ObjTab row
    uint8_t kind;
    uint8_t active;
};
extern struct pdebinfo_s PDebInfo[PDEB_KINDS];
extern struct pdeb_s PDeb[PDEB_SLOTS];
extern int32_t i_pdeb;
// The broken crates the panel counts, recounted each frame.
extern int32_t crates_destroyed;
// Set: the panel is off while playing (the pause screen still shows).
extern int32_t PANELOFF;
// The panel's layout beyond what the main loop reads.
extern float CRATEOBJSX, BONUSCRATEOBJSX, CRATETXTSX, BONUSCRATETXTSX, LIFESCALE;
extern float PAUSEPANELZ, PAUSEPANELX, PAUSENAMEY, PAUSEINFOY, PAUSEPERCENTY, PAUSEHMUL, PAUSEVMUL;
extern float PANELVOSTIGY, PANELVOSTIGSCALE, PANELSINKY, PANELSINKSCALE, PANELBLIMPY, PANELBLIMPSCALE;
extern int16_t PANELVOSTIGXROT;
extern float RUMBOSSBARY, ATMBOSSBARY, FIREBOSSBARY, RUMBOSSBARZ, ATMBOSSBARZ, FIREBOSSBARZ;
extern float RUMBOSSBARSCALEX, ATMBOSSBARSCALEX, FIREBOSSBARSCALEX, RUMBOSSBARSCALEY, ATMBOSSBARSCALEY,
    FIREBOSSBARSCALEY;
extern float PANELRINGY, PANELRINGSIZE;
extern float PANELCANVASX, PANELCANVASY, PANELCANVASZ, PANELCANVASSCALE;
// The time trial's and the checkpoint banner's constants.
extern float TT_SCALE, TT_TIMESDY, TT_MESSAGEY, TT_INPUTY;
extern float CHECKWAIT, POINTWAIT, CPLTIME;
extern float CHECKPOINT3DSCALE, CHECKPOINT3DSEPERATION, CHECKPOINT3DHEIGHT;

// The temporary character's head on the panel, with one uniform scale;
// the port's wrapper offers the call to the boss health bar's head first.
int DrawPanel3DTempCharacter(int16_t rx, int16_t ry, int16_t rz, int order, float x, float y, float z, float scale);
int DrawPanel3DTempCharacter__retail(int16_t rx, int16_t ry, int16_t rz, int order, float x, float y, float z,
                                     float scale);
