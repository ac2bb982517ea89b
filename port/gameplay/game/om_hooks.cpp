// The port's wrappers of console-game functions that it changes: each calls
// the console body between its hooks. The menus' hooks reach the save pages
// through the saves' service table; every other hook is an entry of the
// hook table (om_hook_table.h), empty while its family is not in this
// build.
#include "port/gameplay/game/om_hooks.h"

#include <string.h>

#include "game/camera.h"
#include "game/chase.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/font3d.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/grobo.h"
#include "game/level.h"
#include "game/main.h"
#include "game/move.h"
#include "game/panel.h"
#include "game/text.h"
#include "game/transp.h"
#include "game/vehicle.h"
#include "port/gameplay/game/om_hook_table.h"
#include "port/gameplay/game/om_live.h"
#include "kamath/katrig.h"
#include "port/gameplay/gamelib/om_hubgem.h"
#include "port/host/om_services.h"
#include "gamelib/debris.h"
#include "gamelib/gcutscn.h"
#include "ka3d/kamtl.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_services.h"
#include "port/saves/om_savegame.h"

// The hub gem's appearance owns the input while it runs.
void DoInput(void)
{
    OM_CONSOLE_BODY(DoInput__retail());
    if (OM_TAKES(hubgem_tick))
        return;
    DoInput__retail();
}

// The jeep's steering may supply the turned angle.
int SeekRot(int angle, int target, int shift)
{
    OM_CONSOLE_BODY(SeekRot__retail(angle, target, shift));
    int out = 0;
    if (OM_TAKES(jeep_steer, angle, target, shift, &out))
        return (uint16_t)out;
    return SeekRot__retail(angle, target, shift);
}

// On the boss levels the boss bar's head may draw instead.
int DrawPanel3DTempCharacter(int16_t rx, int16_t ry, int16_t rz, int order, float x, float y, float z, float scale)
{
    OM_CONSOLE_BODY(DrawPanel3DTempCharacter__retail(rx, ry, rz, order, x, y, z, scale));
    if (OM_TAKES(boss_health_head, rx, ry, order, x, y, z, scale))
        return 1;
    return DrawPanel3DTempCharacter__retail(rx, ry, rz, order, x, y, z, scale);
}

// The port's own materials (the landing ring, the boss bars' marks, the
// lock-on marker, the hitboxes, the 3D font's prompt icons and grey colour)
// died with every other: forget them, so that the next use makes them again.
void KaMtlRelease(void)
{
    OM_CONSOLE_BODY(KaMtlRelease__retail());
    KaMtlRelease__retail();
    OM_HOOK(air_indicator_release);
    OM_HOOK(boss_health_release);
    OM_HOOK(firefly_release);
    OM_HOOK(hitboxes_release);
    OM_HOOK(font3d_release);
}

void NewGame(void)
{
    OM_CONSOLE_BODY(NewGame__retail());
    om_saves_services.autosave_leave();
    NewGame__retail();
}

void DefaultTimeTrialNames(int all)
{
    OM_CONSOLE_BODY(DefaultTimeTrialNames__retail(all));
    DefaultTimeTrialNames__retail(all);
    om_saves_services.names_defaulted(all);
}

// The ground hook mends the slide length that loading resets; the gem
// looks list the character table's items.
void LoadCharacterModels(void)
{
    OM_CONSOLE_BODY(LoadCharacterModels__retail());
    LoadCharacterModels__retail();
    OM_HOOK(ground_loaded);
    OM_HOOK(gems_models);
}

// The slide spin leans the player for his draw only. The landing ring, the
// hub character and the hitboxes draw after the player's own draw (one
// creature, drawn with its shadow, the player's record).
void DrawCreatures(creature_s *list, int count, int draw, int shadows)
{
    OM_CONSOLE_BODY(DrawCreatures__retail(list, count, draw, shadows));
    OM_HOOK(slide_spin_lean, list, count);
    DrawCreatures__retail(list, count, draw, shadows);
    OM_HOOK(slide_spin_unlean);
    if (count == 1 && draw && shadows && list == &Character[0]) {
        OM_HOOK(air_indicator_draw, list);
        OM_HOOK(vostig_draw);
        OM_HOOK(hitboxes_draw);
    }
}

void CloseCreatures(void)
{
    OM_CONSOLE_BODY(CloseCreatures__retail());
    OM_HOOK(vostig_close);
    OM_HOOK(hubgem_close);
    CloseCreatures__retail();
}

// The hub gem's appearance may set the camera itself: then neither the
// steady camera nor the console step runs this frame.
void MoveGameCamera(struct cammtx_s *camera, struct obj_s *body)
{
    OM_CONSOLE_BODY(MoveGameCamera__retail(camera, body));
    if (OM_TAKES(hubgem_camera, camera))
        return;
    OM_HOOK(steadycam_before, camera, body);
    MoveGameCamera__retail(camera, body);
    OM_HOOK(steadycam_after, body);
}

// The hooks change the horizontal mover's three parameters for this one
// step; every path puts them back, so that the next mover starts from what
// its caller set.
void MoveLoopXZ(struct obj_s *body, uint16_t *heading)
{
    OM_CONSOLE_BODY(MoveLoopXZ__retail(body, heading));
    const float speed = in_speed, f_friction = in_f_friction, s_friction = in_s_friction;
    uint16_t taken = 0;
    bool hero = false;
    if (OM_TAKES(mech_loop, body, heading, &taken)) {
        MoveLoopXZ__retail(body, &taken);
    } else if (!player || body != &player->obj) {
        MoveLoopXZ__retail(body, heading);
    } else {
        hero = om_tarko_on_foot(player);
        if (hero)
            OM_HOOK(slide_spin_loop, player, heading);
        if (hero || om_pemi_on_foot(player)) {
            // The forward speed in the heading's frame: the momentum turned
            // about Y by minus the heading, as the console body turns it.
            const int yaw = heading ? *heading : body->yrot;
            const float forward = body->mom.x * KaSin(yaw) + body->mom.z * KaCos(yaw);
            OM_HOOK(ground_loop, player, forward);
            OM_HOOK(air_loop, player, forward);
        }
        MoveLoopXZ__retail(body, heading);
    }
    in_speed = speed, in_f_friction = f_friction, in_s_friction = s_friction;
    if (hero)
        OM_HOOK(line2d_hold, player);
}

// The submarine level shrinks the hitboxes for an AI creature's tick.
void MoveCreature(struct creature_s *creature)
{
    OM_CONSOLE_BODY(MoveCreature__retail(creature));
    OM_HOOK(sub_shrink);
    MoveCreature__retail(creature);
    OM_HOOK(sub_restore);
}

void ObjectRotation(struct obj_s *body, int mode, int blend)
{
    OM_CONSOLE_BODY(ObjectRotation__retail(body, mode, blend));
    OM_HOOK(sub_pitch_before, body);
    ObjectRotation__retail(body, mode, blend);
    OM_HOOK(sub_pitch, body, mode);
}

// The hazards' and the submarine's hitboxes shrink for the pass and come
// back in reverse order; the hub gem collides last.
void PlayerCreatureCollisions(struct obj_s *player_body)
{
    OM_CONSOLE_BODY(PlayerCreatureCollisions__retail(player_body));
    OM_HOOK(hazards_shrink, player_body);
    OM_HOOK(sub_shrink);
    PlayerCreatureCollisions__retail(player_body);
    OM_HOOK(sub_restore);
    OM_HOOK(hazards_restore, player_body);
    OM_HOOK(hubgem_collide, player_body);
}

// The submarine's torpedoes and bombs leave with the launch value its
// weapons set.
void AddProjectile(struct kavec_s *pos, struct kavec_s *target, struct kavec_s *launch, int kind, int heading,
                   struct obj_s *owner)
{
    OM_CONSOLE_BODY(AddProjectile__retail(pos, target, launch, kind, heading, owner));
    kavec_s out;
    if (om_hooks.sub_launch)
        launch = om_hooks.sub_launch(kind, launch, owner, &out);
    AddProjectile__retail(pos, target, launch, kind, heading, owner);
}

void UpdateProjectiles(void)
{
    OM_CONSOLE_BODY(UpdateProjectiles__retail());
    OM_HOOK(sub_shrink);
    OM_HOOK(sub_shots, 1);
    UpdateProjectiles__retail();
    OM_HOOK(sub_shots, 0);
    OM_HOOK(sub_restore);
}

// The mech aims and the submarine moves before the player's move; the pad
// the console body reads passes the hub character's filter and the mech's,
// which may hand over a filtered copy.
void MovePlayer(struct creature_s *player, struct kapad_s *pad)
{
    OM_CONSOLE_BODY(MovePlayer__retail(player, pad));
    static kapad_s aim;
    OM_HOOK(mech_aim, player);
    OM_HOOK(sub_move, player);
    if (om_hooks.vostig_pad)
        pad = om_hooks.vostig_pad(player, pad);
    if (om_hooks.mech_pad)
        pad = om_hooks.mech_pad(player, pad, &aim);
    MovePlayer__retail(player, pad);
    OM_HOOK(vostig_push, player);
}

void NewTerrainScaleY(struct kavec_s *position, struct kavec_s *momentum, uint8_t *owner, int creature, float still,
                      float radius, float scale)
{
    OM_CONSOLE_BODY(NewTerrainScaleY__retail(position, momentum, owner, creature, still, radius, scale));
    OM_HOOK(sub_accel, momentum);
    OM_HOOK(edges_scan, owner);
    NewTerrainScaleY__retail(position, momentum, owner, creature, still, radius, scale);
    OM_HOOK(edges_scanned, owner);
}

void InitObjectTable(void)
{
    OM_CONSOLE_BODY(InitObjectTable__retail());
    InitObjectTable__retail();
    OM_HOOK(gems_objects);
    OM_HOOK(hubgem_level);
}

// The console's minigame bodies are empty: the hub-started minigame runs
// after them.
void MiniGameReset(void)
{
    OM_CONSOLE_BODY(MiniGameReset__retail());
    MiniGameReset__retail();
    OM_HOOK(minigame_reset);
}

void MiniGame(kavec_s *pos)
{
    OM_CONSOLE_BODY(MiniGame__retail(pos));
    MiniGame__retail(pos);
    OM_HOOK(minigame_step, pos);
}

void MiniGameRender(void)
{
    OM_CONSOLE_BODY(MiniGameRender__retail());
    MiniGameRender__retail();
    OM_HOOK(minigame_render);
}

void MiniGameRenderScore(void)
{
    OM_CONSOLE_BODY(MiniGameRenderScore__retail());
    MiniGameRenderScore__retail();
    OM_HOOK(minigame_score);
}

// On the submarine level shots may pass through the fruit.
int HitGrobo(obj_s *probe, int destroy)
{
    OM_CONSOLE_BODY(HitGrobo__retail(probe, destroy));
    if (OM_TAKES(sub_fruit, probe, destroy))
        return 0;
    return HitGrobo__retail(probe, destroy);
}

// The particle's radius passes the hazards' and the submarine's hitbox
// sizes; the hitboxes show the one the console body gets.
int DebrisCollisionCheck(kavec_s *position, float radius)
{
    OM_CONSOLE_BODY(DebrisCollisionCheck__retail(position, radius));
    if (om_hooks.hazards_particle)
        radius = om_hooks.hazards_particle(radius);
    if (om_hooks.sub_particle)
        radius = om_hooks.sub_particle(radius);
    OM_HOOK(hitboxes_particle, position, radius);
    return DebrisCollisionCheck__retail(position, radius);
}

void GetMenuInfo(cursor_s *cursor)
{
    OM_CONSOLE_BODY(GetMenuInfo__retail(cursor));
    GetMenuInfo__retail(cursor);
}

void ProcMenu(cursor_s *cursor, kapad_s *pad)
{
    OM_CONSOLE_BODY(ProcMenu__retail(cursor, pad));
    int page = cursor->menu;
    int column = cursor->x;
    int value = 0;
    int bits = om_hooks.nameentry_proc ? om_hooks.nameentry_proc(cursor, pad, &value) : 0;
    OM_HOOK(menu_buttons, pad && cursor->input_wait < 2 ? pad->buttons_new : 0);
    ProcMenu__retail(cursor, pad);
    OM_HOOK(nameentry_done, pad, bits, value);
    om_saves_services.savemenu_proc(cursor, pad, column);
    if (page == cursor->menu)
        return;
    if (page == MENU_TIME_NAME) {
        OM_HOOK(nameentry_finish);
        OM_HOOK(autosave_checkpoint, 1);
    } else if (page == MENU_QUIT && new_level != -1) {
        OM_HOOK(autosave_checkpoint, 0);
    } else if (page == MENU_LOADED && cursor->menu == MENU_NONE) {
        OM_HOOK(menu_autosave_loaded, cursor);
    }
}

void DrawMenu(cursor_s *cursor, int paused)
{
    OM_CONSOLE_BODY(DrawMenu__retail(cursor, paused));
    if (editor_active || cursor->wait != 0 || GameMode == 1) {
        DrawMenu__retail(cursor, paused);
        OM_HOOK(menu_autosave_notice);
        return;
    }
    om_saves_services.savemenu_prepare(cursor);
    if (om_saves_services.savemenu_progress(cursor)) {
        OM_HOOK(menu_autosave_notice);
        return;
    }
    if (!OM_TAKES(nameentry_draw, cursor)) {
        DrawMenu__retail(cursor, paused);
        om_saves_services.savemenu_draw(cursor);
    }
    OM_HOOK(menu_autosave_notice);
}

// The title scene may arm its skip of the opening movie.
void StartCutMovie(void)
{
    OM_CONSOLE_BODY(StartCutMovie__retail());
    const bool armed = OM_TAKES(title_menu_starting);
    StartCutMovie__retail();
    if (armed)
        OM_HOOK(title_menu_started);
}

void SetCutMovieRate(void)
{
    OM_CONSOLE_BODY(SetCutMovieRate__retail());
    SetCutMovieRate__retail();
    OM_HOOK(title_menu_rate);
}

// The title scene draws its own mark in place of the cutscene's character.
void AppCutSceneCharacterRender(instKAGCUTSCENE_s *inst, KAGCUTSCENE_s *def, instKAGCUTCHAR_s *slot,
                                KAGCUTCHAR_s *chardef, float time)
{
    OM_CONSOLE_BODY(AppCutSceneCharacterRender__retail(inst, def, slot, chardef, time));
    if (OM_TAKES(title_menu_render, inst, def, slot, chardef, time))
        return;
    AppCutSceneCharacterRender__retail(inst, def, slot, chardef, time);
}

// A change that a requested cutscene routes plays no space cut the game
// would choose.
void GetSpaceCut(int level_left, int target)
{
    OM_CONSOLE_BODY(GetSpaceCut__retail(level_left, target));
    if (!om_flow_services.cutscene_route(target))
        GetSpaceCut__retail(level_left, target);
}

void DrawTransporters(void)
{
    OM_CONSOLE_BODY(DrawTransporters__retail());
    DrawTransporters__retail();
    OM_HOOK(hubgem_draw);
}

// A level finished with a win asks for its next level: the autosave takes
// its checkpoint then.
void CheckFinish(obj_s *body)
{
    OM_CONSOLE_BODY(CheckFinish__retail(body));
    int before = new_level;
    CheckFinish__retail(body);
    if (PlrState.finished == 1 && new_level != -1 && new_level != before)
        OM_HOOK(autosave_checkpoint, 1);
}

void DrawPanelDebris(void)
{
    OM_CONSOLE_BODY(DrawPanelDebris__retail());
    OM_HOOK(boss_health_kobbelin);
    OM_HOOK(vostig_prompt);
    OM_HOOK(hubgem_message);
    DrawPanelDebris__retail();
}

// While the loading minigame plays, the loading message under it is not
// drawn: the minigame's own score takes its place.
void DrawGameMessage(const char *text, int frame, float y)
{
    OM_CONSOLE_BODY(DrawGameMessage__retail(text, frame, y));
    if (text && OM_TAKES(minigame_playing)) {
        const char *loading = tLOADING[Game.language < 6 ? Game.language : 0];
        if (loading && strcmp(text, loading) == 0)
            return;
    }
    DrawGameMessage__retail(text, frame, y);
}

// The title scene adds its own mark to the opening movie's cutscene once the
// console has bound the cutscene to its scene.
void KaGCutSceneFixUp(KAGCUTSCENE_s *def, kagscn_s *scene, instKATRIGGERSYS_s *triggers)
{
    OM_CONSOLE_BODY(KaGCutSceneFixUp__retail(def, scene, triggers));
    KaGCutSceneFixUp__retail(def, scene, triggers);
    OM_HOOK(title_menu_fixup, def);
}

void BossBar(float x, float y, float z, float sx, float sy, int value, int max)
{
    OM_CONSOLE_BODY(BossBar__retail(x, y, z, sx, sy, value, max));
    if (om_hooks.boss_health_bar_x)
        x = om_hooks.boss_health_bar_x(x);
    BossBar__retail(x, y, z, sx, sy, value, max);
    OM_HOOK(boss_health_bar, x, y, z, sx, sy, value, max);
}

void NewLevelTime(uint32_t time)
{
    NewLevelTime__retail(time);
    om_saves_services.names_new_time(newleveltime_slot, Level);
}

// The rework's movement hooks of the two characters on foot: the ground,
// the air and the slide spin around the hero's move, the air around hers.
int MoveTARKO(creature_s *creature, kapad_s *pad)
{
    OM_CONSOLE_BODY(MoveTARKO__retail(creature, pad));
    OM_HOOK(ground_before, creature, pad);
    OM_HOOK(air_before, creature, pad);
    OM_HOOK(slide_spin_before, creature, pad);
    int result = MoveTARKO__retail(creature, pad);
    OM_HOOK(air_move, creature, pad);
    OM_HOOK(ground_after, creature);
    OM_HOOK(slide_spin_after, creature);
    return result;
}

int MovePEMI(creature_s *creature, kapad_s *pad)
{
    OM_CONSOLE_BODY(MovePEMI__retail(creature, pad));
    OM_HOOK(air_before, creature, pad);
    int result = MovePEMI__retail(creature, pad);
    OM_HOOK(air_move, creature, pad);
    return result;
}

void AnimateTARKO(creature_s *creature)
{
    OM_CONSOLE_BODY(AnimateTARKO__retail(creature));
    AnimateTARKO__retail(creature);
    OM_HOOK(monkey_bars_animate, creature);
    OM_HOOK(ground_animate, creature);
}

void AnimatePEMI(creature_s *creature)
{
    OM_CONSOLE_BODY(AnimatePEMI__retail(creature));
    AnimatePEMI__retail(creature);
    OM_HOOK(ground_animate, creature);
}

// The hazards may shrink the body for the chase tick; its radius is put
// back after it, whatever the tick did with it.
void UpdateChase(chase_s *chase, obj_s *body)
{
    OM_CONSOLE_BODY(UpdateChase__retail(chase, body));
    const float radius = body ? body->radius : 0.0f;
    OM_HOOK(hazards_chase, body);
    UpdateChase__retail(chase, body);
    if (body && om_hooks.hazards_chase)
        body->radius = radius;
    OM_HOOK(hitboxes_chase, chase);
}

void MoveSUBMARINE(creature_s *creature, kapad_s *pad)
{
    OM_CONSOLE_BODY(MoveSUBMARINE__retail(creature, pad));
    OM_HOOK(sub_turn, creature);
    OM_HOOK(sub_fire_before, creature);
    MoveSUBMARINE__retail(creature, pad);
    OM_HOOK(sub_fire_after, creature);
}

void MoveMECH(creature_s *creature, kapad_s *pad)
{
    OM_CONSOLE_BODY(MoveMECH__retail(creature, pad));
    OM_HOOK(mech_before, creature, pad);
    MoveMECH__retail(creature, pad);
    OM_HOOK(mech_after, creature, pad);
}

void ProcessMovementKwyll(NEWBUGGY *sphere, float dt)
{
    ProcessMovementKwyll__retail(sphere, dt);
}

// The flying vehicle's control, flight, fire and shot test: the rework's
// flying hooks (lock-on flyer, plane, space fighter, the space level's sweep
// test) are not in this build, so each runs the console body.
void ControlGlider(GLIDERSTRUCT *glider, kapad_s *pad)
{
    ControlGlider__retail(glider, pad);
}

void ProcessGliderMovement(GLIDERSTRUCT *glider, float dt)
{
    ProcessGliderMovement__retail(glider, dt);
}

void GliderFire(GLIDERSTRUCT *glider, kapad_s *pad)
{
    GliderFire__retail(glider, pad);
}

// The lock-on marker of levels 18 and 36; the rework's marker may draw
// instead.
void DrawTorpedoTarget(void)
{
    OM_CONSOLE_BODY(DrawTorpedoTarget__retail());
    if (OM_TAKES(firefly_marker))
        return;
    DrawTorpedoTarget__retail();
}

int CollideGliderBullets(kavec_s *position, float radius, int pool, float yscale, int debris, int deflect)
{
    return CollideGliderBullets__retail(position, radius, pool, yscale, debris, deflect);
}
