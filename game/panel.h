// The on-screen panel and the game viewports.
#pragma once

#include <stdint.h>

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
// The temporary character's head on the panel, with one uniform scale;
// the port's wrapper offers the call to the boss health bar's head first.
int DrawPanel3DTempCharacter(int16_t rx, int16_t ry, int16_t rz, int order, float x, float y, float z, float scale);
int DrawPanel3DTempCharacter__retail(int16_t rx, int16_t ry, int16_t rz, int order, float x, float y, float z,
                                     float scale);
