// The port's wrappers of console-game functions: the plain name calls the
// console body (Name__retail) between the port's hooks.
#pragma once

// The per-tick input step.
void DoInput(void);
// Frees every material of the level and recreates the defaults.
void KaMtlRelease(void);
// Also here, declared with the game record in game/game.h: NewGame (a new
// game once the autosave has left its campaign) and DefaultTimeTrialNames
// (the long names follow the default names).
// The object table's binding at level start.
void InitObjectTable(void);
// The loading screen's minigame.
struct kavec_s;
void MiniGameReset(void);
void MiniGame(struct kavec_s *pos);
void MiniGameRender(void);
void MiniGameRenderScore(void);
// The fruit's hit test.
struct obj_s;
int HitGrobo(struct obj_s *probe, int destroy);
