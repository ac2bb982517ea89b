// The port's wrappers of console-game functions that it changes: each calls
// the console body between its hooks. No hook is built yet, so each wrapper
// behaves exactly as its console body.
#include "port/gameplay/om_hooks.h"

#include "game/cut.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "gamelib/debris.h"
#include "ka3d/kamtl.h"

void DoInput(void)
{
    DoInput__retail();
}

void KaMtlRelease(void)
{
    KaMtlRelease__retail();
}

void InitObjectTable(void)
{
    InitObjectTable__retail();
}

void MiniGameReset(void)
{
    MiniGameReset__retail();
}

void MiniGame(kavec_s *pos)
{
    MiniGame__retail(pos);
}

void MiniGameRender(void)
{
    MiniGameRender__retail();
}

void MiniGameRenderScore(void)
{
    MiniGameRenderScore__retail();
}

int DebrisCollisionCheck(kavec_s *position, float radius)
{
    return DebrisCollisionCheck__retail(position, radius);
}

void StartCutMovie(void)
{
    StartCutMovie__retail();
}

void SetCutMovieRate(void)
{
    SetCutMovieRate__retail();
}

void AppCutSceneCharacterRender(instKAGCUTSCENE_s *inst, KAGCUTSCENE_s *def, instKAGCUTCHAR_s *slot,
                                KAGCUTCHAR_s *chardef, float time)
{
    AppCutSceneCharacterRender__retail(inst, def, slot, chardef, time);
}

void GetSpaceCut(int level_left, int target)
{
    GetSpaceCut__retail(level_left, target);
}
