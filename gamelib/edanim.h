// Animated scene instances: extra behaviour that the animation editor
// attached to named specials of the level's scene (a switch rule on the
// special's own instance animation, particle and sound emitters riding on
// it, a spring for its platform). The editor's editing half is a set of
// stub sites; its descriptor names them.
// Console-memory layouts: each field's console offset; the record holds no
// pointers, so the host offsets are the same.
#pragma once

#include <stdint.h>

#include "gamelib/edobj.h"

enum {
    EDANIM_RECORDS = 64,
    EDANIM_VERSIONS = 5, // versions 0..4 are read
};

// Switch rules beyond the placed objects' types 1 to 6, which act the same.
enum {
    EDANIM_SWITCH_REWIND = 10, // held at the first frame, stopped
    EDANIM_SWITCH_PLAY = 11,
    EDANIM_SWITCH_PLAY_LOOP = 12,
};

struct animparams_s {
    int32_t special;                                   // 0 special of the base scene; -1 record free
    int32_t particle_count;                            // 4 0..8
    int32_t sound_count;                               // 8 0..8
    int32_t switch_type;                               // 12
    int32_t switch_id;                                 // 16 game switch; -1 none
    float switch_var;                                  // 20 distance threshold
    float switch_delay;                                // 24 kept, not used while playing
    struct edobjemitters_s emit;                       // 28
    int32_t platform;                                  // 704 platform of the special's instance; -1 none
    float bounce_grav, bounce_tension, bounce_damping; // 708
};
OM_LAYOUT(struct animparams_s, 720, 4, 720, 4);

extern struct animparams_s AnimParams[EDANIM_RECORDS];
extern struct kagscn_s *edanim_base_scene;
extern int32_t edanim_next_param;
extern int32_t edanim_localframecount;
// The editor's state; its modes stay 0 while the editor never runs.
extern int32_t edanim_nearest, edanim_nearest_param_id;
extern struct kavec_s edanim_cam_pos;
extern int32_t edanim_particle_mode, edanim_sound_mode;
extern struct edmainreg_s edanimdesc;

// Called by the game's main loop: 0 at a level load, 1 each tick.
void edanimUpdateObjects(float rate);

// Called by the level load and the loading screens.
void edanimRegisterBaseScene(struct kagscn_s *scene);
void edanimParamReset(void);
// 1 when read (also with no records); 0 when it could not be opened or its
// version is 5 or more.
int edanimFileLoad(const char *path);
void edanimDetermineNearestAnim(float start);

// The editor's editing half: stub sites.
void edanimInit(void);
void edanimClose(void);
void edanimEnter(void);
int edanimProc(void);
void edanimRender(void);
