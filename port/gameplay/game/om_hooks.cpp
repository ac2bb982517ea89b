// The port's wrappers of console-game functions that it changes: each calls
// the console body between its hooks. The menus' hooks reach the save pages
// through the saves' service table; the name pages' are sites that report
// until those pages come; the other wrappers behave exactly as their
// console bodies.
#include "port/gameplay/game/om_hooks.h"

#include "game/camera.h"
#include "game/chase.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/font3d.h"
#include "game/game_obj.h"
#include "game/grobo.h"
#include "game/level.h"
#include "game/main.h"
#include "game/move.h"
#include "game/panel.h"
#include "game/transp.h"
#include "game/vehicle.h"
#include "port/gameplay/gamelib/om_hubgem.h"
#include "port/host/om_services.h"
#include "gamelib/debris.h"
#include "ka3d/kamtl.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_services.h"
#include "port/saves/om_savegame.h"

void DoInput(void)
{
    DoInput__retail();
}

// The vehicles' steering hook that may supply the angle comes with the
// movement rework; until then every turn is the console's.
int SeekRot(int angle, int target, int shift)
{
    return SeekRot__retail(angle, target, shift);
}

// The boss health bar's head, which takes this call over on the boss
// levels, comes with the boss bars; until then the console body draws.
int DrawPanel3DTempCharacter(int16_t rx, int16_t ry, int16_t rz, int order, float x, float y, float z, float scale)
{
    return DrawPanel3DTempCharacter__retail(rx, ry, rz, order, x, y, z, scale);
}

// The port's own materials (the 3D font's prompt icons and grey colour) died
// with every other: forget them, so that the next use makes them again.
void KaMtlRelease(void)
{
    KaMtlRelease__retail();
    om_font3d_release();
}

void NewGame(void)
{
    om_saves_services.autosave_leave();
    NewGame__retail();
}

void DefaultTimeTrialNames(int all)
{
    DefaultTimeTrialNames__retail(all);
    om_saves_services.names_defaulted(all);
}

// The rework's ground and gem models and its hub character are not in this
// build: the character models and the creature table's close are the
// console bodies alone.
void LoadCharacterModels(void)
{
    LoadCharacterModels__retail();
}

// The rework's slide-spin lean, landing ring, hub character and hitboxes
// are not in this build: the creature drawing is the console body alone.
void DrawCreatures(creature_s *list, int count, int draw, int shadows)
{
    DrawCreatures__retail(list, count, draw, shadows);
}

void CloseCreatures(void)
{
    CloseCreatures__retail();
}

// The rework's camera hooks are not in this build: the camera tick is the
// console body alone.
void MoveGameCamera(struct cammtx_s *camera, struct obj_s *body)
{
    MoveGameCamera__retail(camera, body);
}

// The rework's movement and submarine pitch hooks are not in this build:
// the momentum and tilt steps are the console bodies alone.
void MoveLoopXZ(struct obj_s *body, uint16_t *heading)
{
    MoveLoopXZ__retail(body, heading);
}

// The rework's submarine hitbox shrink is not in this build: an AI
// creature's tick is the console body alone.
void MoveCreature(struct creature_s *creature)
{
    MoveCreature__retail(creature);
}

void ObjectRotation(struct obj_s *body, int mode, int blend)
{
    ObjectRotation__retail(body, mode, blend);
}

// The rework's hazard and submarine hitbox changes and its hub gem
// collision are not in this build: the pass is the console body alone.
void PlayerCreatureCollisions(struct obj_s *player_body)
{
    PlayerCreatureCollisions__retail(player_body);
}

// The rework's submarine torpedo and bomb launch values and its hitbox and
// shot hooks are not in this build: the projectiles are the console bodies
// alone.
void AddProjectile(struct kavec_s *pos, struct kavec_s *target, struct kavec_s *launch, int kind, int heading,
                   struct obj_s *owner)
{
    AddProjectile__retail(pos, target, launch, kind, heading, owner);
}

void UpdateProjectiles(void)
{
    UpdateProjectiles__retail();
}

// The rework's aim, submarine, pad-filter and push hooks are not in this
// build: the player's move is the console body on the pad as read.
void MovePlayer(struct creature_s *player, struct kapad_s *pad)
{
    MovePlayer__retail(player, pad);
}

void NewTerrainScaleY(struct kavec_s *position, struct kavec_s *momentum, uint8_t *owner, int creature, float still,
                      float radius, float scale)
{
    NewTerrainScaleY__retail(position, momentum, owner, creature, still, radius, scale);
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

int HitGrobo(obj_s *probe, int destroy)
{
    return HitGrobo__retail(probe, destroy);
}

int DebrisCollisionCheck(kavec_s *position, float radius)
{
    return DebrisCollisionCheck__retail(position, radius);
}

void GetMenuInfo(cursor_s *cursor)
{
    GetMenuInfo__retail(cursor);
}

void ProcMenu(cursor_s *cursor, kapad_s *pad)
{
    int page = cursor->menu;
    int column = cursor->x;
    int value = 0;
    int bits = om_nameentry_proc(cursor, pad, &value);
    om_menu_buttons(pad && cursor->input_wait < 2 ? pad->buttons_new : 0);
    ProcMenu__retail(cursor, pad);
    om_nameentry_done(pad, bits, value);
    om_saves_services.savemenu_proc(cursor, pad, column);
    if (page == cursor->menu)
        return;
    if (page == MENU_TIME_NAME) {
        om_nameentry_finish();
        om_autosave_checkpoint(1);
    } else if (page == MENU_QUIT && new_level != -1) {
        om_autosave_checkpoint(0);
    } else if (page == MENU_LOADED && cursor->menu == MENU_NONE) {
        om_menu_autosave_loaded(cursor);
    }
}

void DrawMenu(cursor_s *cursor, int paused)
{
    if (editor_active || cursor->wait != 0 || GameMode == 1) {
        DrawMenu__retail(cursor, paused);
        om_menu_autosave_notice();
        return;
    }
    om_saves_services.savemenu_prepare(cursor);
    if (!om_nameentry_draw(cursor)) {
        DrawMenu__retail(cursor, paused);
        om_saves_services.savemenu_draw(cursor);
    }
    om_menu_autosave_notice();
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

// A change that a requested cutscene routes plays no space cut the game
// would choose.
void GetSpaceCut(int level_left, int target)
{
    if (!om_flow_services.cutscene_route(target))
        GetSpaceCut__retail(level_left, target);
}

void DrawTransporters(void)
{
    DrawTransporters__retail();
    om_hubgem_draw();
}

// A level finished with a win asks for its next level: the autosave takes
// its checkpoint then.
void CheckFinish(obj_s *body)
{
    int before = new_level;
    CheckFinish__retail(body);
    if (PlrState.finished == 1 && new_level != -1 && new_level != before)
        om_autosave_checkpoint(1);
}

void NewLevelTime(uint32_t time)
{
    NewLevelTime__retail(time);
    om_saves_services.names_new_time(newleveltime_slot, Level);
}

// The rework's movement hooks of the two characters on foot are not in this
// build: their moves and animations are the console bodies alone.
int MoveTARKO(creature_s *creature, kapad_s *pad)
{
    return MoveTARKO__retail(creature, pad);
}

int MovePEMI(creature_s *creature, kapad_s *pad)
{
    return MovePEMI__retail(creature, pad);
}

void AnimateTARKO(creature_s *creature)
{
    AnimateTARKO__retail(creature);
}

void AnimatePEMI(creature_s *creature)
{
    AnimatePEMI__retail(creature);
}

// The mech hitbox switch, which scales the player's radius for a chase and
// restores it after, is not in this build: the chase tick is the console's.
void UpdateChase(chase_s *chase, obj_s *body)
{
    UpdateChase__retail(chase, body);
}

void MoveSUBMARINE(creature_s *creature, kapad_s *pad)
{
    MoveSUBMARINE__retail(creature, pad);
}

void MoveMECH(creature_s *creature, kapad_s *pad)
{
    MoveMECH__retail(creature, pad);
}
