// Placed level objects: specials of the level's scene moved along waypoint
// paths, carrying the player as moving platforms, started and stopped by
// switch rules, with particle and sound emitters riding on them. The object
// editor's editing half is a set of stub sites; its descriptor names them.
// Console-memory layouts: each field's console offset; the records hold no
// pointers, so the host offsets are the same.
#pragma once

#include <stdint.h>

#include "ka3d/kagscn.h"
#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

enum {
    EDOBJ_OBJECTS = 64,
    EDOBJ_WAYPOINTS = 8,
    EDOBJ_EMITTERS = 8, // particle emitters, and sounds, per object
    EDOBJ_NAME = 16,
    EDOBJ_SPECIAL_NAME = 20, // of which the first 19 characters count
    EDOBJ_VERSIONS = 14,     // versions 0..13 are read
    EDOBJ_SOUND_PERIODIC = 1,
    EDOBJ_CARRIED_FRAMES = 10, // a type-7 object runs on this long after the player steps off
    EDOBJ_DRAW_RANGE = 40,     // times the widescreen draw-range factor
};

// Switch rules of a placed object.
enum {
    EDOBJ_SWITCH_ALWAYS = 0,
    EDOBJ_SWITCH_WHILE_ON = 1,
    EDOBJ_SWITCH_ONCE_ON = 2,
    EDOBJ_SWITCH_LOOP_ON = 3,
    EDOBJ_SWITCH_WHILE_NEAR = 4,
    EDOBJ_SWITCH_ONCE_NEAR = 5,
    EDOBJ_SWITCH_LOOP_NEAR = 6,
    EDOBJ_SWITCH_CARRIED = 7,
    EDOBJ_SWITCH_ONCE_STOOD = 8,
    EDOBJ_SWITCH_LOOP_STOOD = 9,
};

// The emitters of one object or animated instance: the same block in both
// records.
struct edobjemitters_s {
    char particle_name[EDOBJ_EMITTERS][EDOBJ_NAME];   // 0
    int32_t particle_key[EDOBJ_EMITTERS];             // 128 effect type; -1 not looked up yet
    int32_t particle_rate[EDOBJ_EMITTERS];            // 160 shots a frame; -n one every n frames
    int32_t particle_switch[EDOBJ_EMITTERS];          // 192 non-zero: only while animating
    struct kavec_s particle_offset[EDOBJ_EMITTERS];   // 224 object space
    int16_t particle_rotz[EDOBJ_EMITTERS];            // 320
    int16_t particle_roty[EDOBJ_EMITTERS];            // 336
    float last_time;                                  // 352 the previous update's animation time
    char sound_name[EDOBJ_EMITTERS][EDOBJ_NAME];      // 356
    int32_t sound_key[EDOBJ_EMITTERS];                // 484 sound id; -1 not looked up yet
    int32_t sound_type[EDOBJ_EMITTERS];               // 516 EDOBJ_SOUND_PERIODIC, else at a time
    float sound_timing[EDOBJ_EMITTERS];               // 548 period in frames, or the animation time
    struct kavec_s sound_offset[EDOBJ_EMITTERS];      // 580 object space
};
OM_LAYOUT(struct edobjemitters_s, 676, 4, 676, 4);

struct objectpath_s {
    int32_t special;                                  // 0 special of the base scene; -1 slot free
    float speed;                                      // 4 animation frames a tick
    int32_t oscillate;                                // 8 non-zero: ping-pong
    int32_t loop;                                     // 12
    float hold;                                       // 16 frames the last pose is held
    int32_t waypoint_count;                           // 20 0..8
    int32_t total_time;                               // 24 sum of waypoint_time
    int32_t particle_count;                           // 28 0..8
    int32_t sound_count;                              // 32 0..8
    int32_t start_time;                               // 36 animation time at a rewind
    int32_t platform;                                 // 40 platform slot; -1 none
    struct kavec_s waypoint_pos[EDOBJ_WAYPOINTS];     // 44 world
    float waypoint_speed[EDOBJ_WAYPOINTS];            // 140 tangent factor
    struct kavec_s waypoint_rot[EDOBJ_WAYPOINTS];     // 172 radians about X, Y, Z
    int32_t waypoint_time[EDOBJ_WAYPOINTS];           // 268 frames to the next waypoint
    int32_t switch_type;                              // 300 EDOBJ_SWITCH_*
    int32_t switch_id;                                // 304 game switch; -1 none
    float switch_var;                                 // 308 distance, or type 7's countdown
    float switch_delay;                               // 312 frames before a type-8 start
    struct edobjemitters_s emit;                      // 316
    float bounce_grav, bounce_tension, bounce_damping; // 992 the platform's spring
};
OM_LAYOUT(struct objectpath_s, 1004, 4, 1004, 4);

struct kaanimdata_s;
struct edmainreg_s;

extern struct objectpath_s ObjectPath[EDOBJ_OBJECTS];
extern struct kainstance_s ObjectInstance[EDOBJ_OBJECTS]; // gobj -1: slot not in use
extern struct kainstanim_s ObjectInstAnim[EDOBJ_OBJECTS];
extern struct kaanimdata_s *ObjectAnim[EDOBJ_OBJECTS]; // kept across levels, rebuilt in place
extern struct kagscn_s *edobj_base_scene;
extern int32_t edobj_next_instance;
// The editor's state; its modes stay 0 while the editor never runs.
extern int32_t edobj_nearest;
extern struct kavec_s edobj_cam_pos;
extern int32_t edobj_particle_mode, edobj_sound_mode, edobj_waypoint_mode, edobj_copy_mode;
extern struct edmainreg_s edobjdesc;

// Called by the game's main loop: 0 at a level load, 1 each tick.
void edobjUpdateObjects(float rate);

// Called by the level load and the loading screens.
void edobjRegisterBaseScene(struct kagscn_s *scene);
void edobjObjectReset(void);
// 1 when read (also with no objects); 0 when it could not be opened or its
// version is 14 or more.
int edobjFileLoadObjects(const char *path);
void edobjRenderObjects(struct kagscn_s *scene);
// Rewinds every object; called by the player reset and the restart menu.
void edobjResetAnimsToZero(void);

// What the animated scene instances share with the placed objects.
// The index of the special's instance in the scene's list, else -1.
int edobj_special_instance(const struct kagscn_s *scene, int special);
// A switch rule on an animation's flags. d: the player's distance; stood:
// the player stands on the object; s: the tick's step.
void edobj_switch_rule(struct kainstanim_s *a, int type, int switch_id, float *switch_var, float switch_delay,
                       float d, int stood, float s);
// Distance from p to the registered player position, 0 when none is registered.
float edobj_player_distance(const struct kavec_s *p);
// One sub-frame of the particle emitters at frame `frame` on the frame m;
// `active`: the object animates (switched emitters emit).
void edobj_emit_particles(struct edobjemitters_s *e, int32_t *count, const struct kamtx_s *m, int active,
                          int64_t frame);
// The sound emitters of one update from frame f0 to f1 (whole frames), at
// the animation time t (timed sounds only when has_time).
void edobj_emit_sounds(struct edobjemitters_s *e, int32_t *count, const struct kamtx_s *m, int64_t f0, int64_t f1,
                       int has_time, float t, int oscillating);
// Reads n emitters (held to 8) or sounds as the files store them.
void edobj_read_particles(struct edobjemitters_s *e, int32_t *count, int with_offset, int with_angles);
void edobj_read_sounds(struct edobjemitters_s *e, int32_t count);
// A count from a file held to 0..max, with a debug line when cut.
int32_t edobj_held_count(int32_t n, int32_t max, const char *what);

// The editor's editing half: stub sites.
void edobjInit(void);
void edobjClose(void);
void edobjEnter(void);
int edobjProc(void);
void edobjRender(void);
