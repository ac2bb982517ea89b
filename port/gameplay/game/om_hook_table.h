// The hooks the game's wrappers run, as data: one entry per hook, grouped
// by wrapper in the order the wrapper calls them (before-hooks, then the
// console body, then the after-hooks). A take-over hook answers non-zero
// when it did the work, and the wrapper then skips the console body; a
// chain asks its hooks in order and stops at the first answer.
//
// An entry whose family is not in this build stays empty and the wrapper
// skips it, so the console body runs as on the console; nothing stands in
// for a missing hook. The families above the game's layer (the movement
// rework, the vehicles' and the extras') fill their entries from the
// program's composition root when they land.
#pragma once

#include <stdint.h>

struct cammtx_s;
struct chase_s;
struct creature_s;
struct kapad_s;
struct kavec_s;
struct obj_s;
struct instKAGCUTSCENE_s;
struct KAGCUTSCENE_s;
struct instKAGCUTCHAR_s;
struct KAGCUTCHAR_s;
struct cursor_s;

// A flying vehicle's take-over hook (the vehicle record, the pad).
typedef uint8_t (*om_glider_hook_fn)(void *glider, struct kapad_s *pad);
enum { OM_GLIDER_CHAIN = 3 };

struct om_hooks_s {
    // MoveCreature, PlayerCreatureCollisions, UpdateProjectiles: the
    // submarine level's hitbox shrink and its restore.
    void (*sub_shrink)(void);
    void (*sub_restore)(void);
    // MovePlayer: the mech's aim and the submarine's move before; the pad
    // the console body gets passes the hub character's filter, then the
    // mech's (which may write a filtered copy to out); the hub character's
    // push after.
    void (*mech_aim)(struct creature_s *creature);
    void (*sub_move)(struct creature_s *creature);
    struct kapad_s *(*vostig_pad)(struct creature_s *creature, struct kapad_s *pad);
    struct kapad_s *(*mech_pad)(struct creature_s *creature, struct kapad_s *pad, struct kapad_s *out);
    void (*vostig_push)(struct creature_s *creature);
    // MoveTARKO (all six) and MovePEMI (the air pair).
    void (*ground_before)(struct creature_s *creature, struct kapad_s *pad);
    void (*air_before)(struct creature_s *creature, struct kapad_s *pad);
    void (*slide_spin_before)(struct creature_s *creature, struct kapad_s *pad);
    void (*air_move)(struct creature_s *creature, struct kapad_s *pad);
    void (*ground_after)(struct creature_s *creature);
    void (*slide_spin_after)(struct creature_s *creature);
    // MoveMECH.
    void (*mech_before)(struct creature_s *creature, struct kapad_s *pad);
    void (*mech_after)(struct creature_s *creature, struct kapad_s *pad);
    // MoveSUBMARINE.
    void (*sub_turn)(struct creature_s *creature);
    void (*sub_fire_before)(struct creature_s *creature);
    void (*sub_fire_after)(struct creature_s *creature);
    // AnimateTARKO (both), AnimatePEMI (the ground's).
    void (*monkey_bars_animate)(struct creature_s *creature);
    void (*ground_animate)(struct creature_s *creature);
    // MoveLoopXZ: the mech's take-over of the heading, the slide spin, the
    // ground's and the air's steps on the forward speed, the side-on line.
    uint8_t (*mech_loop)(struct obj_s *body, uint16_t *heading, uint16_t *out);
    void (*slide_spin_loop)(struct creature_s *player, uint16_t *heading);
    void (*ground_loop)(struct creature_s *player, float forward);
    void (*air_loop)(struct creature_s *player, float forward);
    void (*line2d_hold)(struct creature_s *player);
    // ObjectRotation.
    void (*sub_pitch_before)(struct obj_s *body);
    void (*sub_pitch)(struct obj_s *body, int mode);
    // PlayerCreatureCollisions: the hazards' shrink and restore around the
    // submarine's, then the hub gem's collision.
    void (*hazards_shrink)(struct obj_s *body);
    void (*hazards_restore)(struct obj_s *body);
    void (*hubgem_collide)(struct obj_s *body);
    // UpdateChase: the hazards may shrink the body (the wrapper puts its
    // radius back after the console body); the hitboxes see the chase.
    void (*hazards_chase)(struct obj_s *body);
    void (*hitboxes_chase)(struct chase_s *chase);
    // UpdateProjectiles: the submarine's shots (1 before, 0 after).
    void (*sub_shots)(int on);
    // AddProjectile: the launch value the console body gets.
    struct kavec_s *(*sub_launch)(int kind, struct kavec_s *launch, struct obj_s *owner, struct kavec_s *out);
    // HitGrobo: take-over (the wrapper then answers 0).
    uint8_t (*sub_fruit)(struct obj_s *probe, int destroy);
    // DebrisCollisionCheck: the radius through the hazards, then the
    // submarine; the hitboxes see the particle with it.
    float (*hazards_particle)(float radius);
    float (*sub_particle)(float radius);
    void (*hitboxes_particle)(struct kavec_s *position, float radius);
    // NewTerrainScaleY: the submarine's acceleration (the momentum), the
    // edges' scan of the probe (the body's two terrain-state bytes that the
    // sweep keeps) and its end.
    void (*sub_accel)(struct kavec_s *momentum);
    void (*edges_scan)(uint8_t *probe);
    void (*edges_scanned)(uint8_t *probe);
    // SeekRot: take-over with the angle written to out.
    uint8_t (*jeep_steer)(int angle, int target, int rate, int *out);
    // ProcessMovementKwyll: after the console step (the sphere's record, dt).
    void (*kwyll_move)(void *sphere, float dt);
    // The flying vehicles' chains and take-overs: ControlGlider's and
    // GliderFire's three (the lock-on flyer, the plane, the spacefighter),
    // ProcessGliderMovement's and DrawTorpedoTarget's.
    om_glider_hook_fn control_glider[OM_GLIDER_CHAIN];
    om_glider_hook_fn glider_fire[OM_GLIDER_CHAIN];
    uint8_t (*space_movement)(void *glider, float dt);
    uint8_t (*firefly_marker)(void);
    // MoveGameCamera: the hub gem's take-over, then the steady camera
    // around the console body.
    uint8_t (*hubgem_camera)(struct cammtx_s *camera);
    void (*steadycam_before)(struct cammtx_s *camera, struct obj_s *body);
    void (*steadycam_after)(struct obj_s *body);
    // DoInput: take-over while the hub gem's appearance runs.
    uint8_t (*hubgem_tick)(void);
    // LoadCharacterModels.
    void (*ground_loaded)(void);
    void (*gems_models)(void);
    // CloseCreatures.
    void (*vostig_close)(void);
    void (*hubgem_close)(void);
    // DrawCreatures: the lean around the console body; after the player's
    // own draw the landing ring, the hub character and the hitboxes.
    void (*slide_spin_lean)(struct creature_s *list, int count);
    void (*slide_spin_unlean)(void);
    void (*air_indicator_draw)(struct creature_s *player);
    void (*vostig_draw)(void);
    void (*hitboxes_draw)(void);
    // InitObjectTable.
    void (*gems_objects)(void);
    void (*hubgem_level)(void);
    // DrawTransporters.
    void (*hubgem_draw)(void);
    // DrawPanel3DTempCharacter: take-over (the wrapper then answers 1).
    uint8_t (*boss_health_head)(int16_t rx, int16_t ry, int order, float x, float y, float z, float scale);
    // KaMtlRelease: the port-drawn shapes forget their materials.
    void (*air_indicator_release)(void);
    void (*boss_health_release)(void);
    void (*firefly_release)(void);
    void (*hitboxes_release)(void);
    void (*font3d_release)(void);
    // StartCutMovie, SetCutMovieRate, AppCutSceneCharacterRender (take-over).
    uint8_t (*title_menu_starting)(void);
    void (*title_menu_started)(void);
    void (*title_menu_rate)(void);
    uint8_t (*title_menu_render)(struct instKAGCUTSCENE_s *inst, struct KAGCUTSCENE_s *def,
                                 struct instKAGCUTCHAR_s *slot, struct KAGCUTCHAR_s *chardef, float time);
    // KaGCutSceneFixUp: the title scene adds its mark to the cutscene's
    // characters after the console body bound the cutscene to its scene.
    void (*title_menu_fixup)(struct KAGCUTSCENE_s *cutscene);
    // MiniGameReset, MiniGame, MiniGameRender, MiniGameRenderScore: the
    // hub-started minigame after the (empty) console bodies.
    void (*minigame_reset)(void);
    void (*minigame_step)(struct kavec_s *position);
    void (*minigame_render)(void);
    void (*minigame_score)(void);
    // DrawGameMessage: true while the loading minigame plays; the loading
    // message is then not drawn.
    bool (*minigame_playing)(void);
    // ProcMenu: the typed name's keys (with the value they hand back), the
    // step's pressed buttons, the keys' hand-back after the step, and as
    // the page changes: the typed name's end, the autosave's checkpoint
    // (1 a level's win or a new record's name, 0 a quit to a new level),
    // a loaded game's autosave. CheckFinish: the autosave's checkpoint.
    int (*nameentry_proc)(struct cursor_s *cursor, struct kapad_s *pad, int *value);
    void (*menu_buttons)(int bits);
    void (*nameentry_done)(struct kapad_s *pad, int bits, int value);
    void (*nameentry_finish)(void);
    void (*autosave_checkpoint)(int kind);
    void (*menu_autosave_loaded)(struct cursor_s *cursor);
    // DrawMenu: the typed name's page (true when it drew it) and the
    // autosave's notice.
    bool (*nameentry_draw)(struct cursor_s *cursor);
    void (*menu_autosave_notice)(void);
    // DrawPanelDebris: the space boss's phased health, the hub character's
    // prompt and the hub gem's message, before the console body.
    void (*boss_health_kobbelin)(void);
    void (*vostig_prompt)(void);
    void (*hubgem_message)(void);
    // BossBar: the bar's x moved on two boss levels before the console
    // body (both bars get the moved x), the phased bar after it.
    float (*boss_health_bar_x)(float x);
    void (*boss_health_bar)(float x, float y, float z, float sx, float sy, int value, int max);
};
extern om_hooks_s om_hooks;

// Runs a take-over chain: the first hook that answers non-zero wins and
// its answer is returned; 0 when none answered (the console body runs).
uint8_t om_hooks_chain(const om_glider_hook_fn *chain, int count, void *glider, struct kapad_s *pad);

// Calls an entry when it is set.
#define OM_HOOK(entry, ...)                \
    do {                                   \
        if (om_hooks.entry)                \
            om_hooks.entry(__VA_ARGS__);   \
    } while (0)
// Asks a take-over entry: false when it is empty or declined.
#define OM_TAKES(entry, ...) (om_hooks.entry && om_hooks.entry(__VA_ARGS__))

// The fixture's comparison build (OM_CONSOLE_BODIES) makes every wrapper its
// console body alone, with no hook and none of the wrapper's own code, so
// that a run of it shows what the console game does on the same input.
#ifdef OM_CONSOLE_BODIES
#define OM_CONSOLE_BODY(call) return call
#else
#define OM_CONSOLE_BODY(call) (void)0
#endif
