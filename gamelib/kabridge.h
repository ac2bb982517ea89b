// Rope bridges: a row of planks hung between two fixed ends. Two ropes of
// point masses joined by springs sag under gravity and the player's weight;
// each plank follows its section of the ropes and is a turning platform of
// the terrain, so the player walks on it. Posts stand at every few planks
// and a thin tube of rope runs between the post tops.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

struct kagscn_s;
struct kainstance_s;
struct kamtl_s;
struct rndrstream_s;

enum {
    KABRIDGE_BRIDGES = 8,
    KABRIDGE_SECTIONS = 24,
    KABRIDGE_ROPE_POINTS = 512, // post tops a frame keeps on each side
    KABRIDGE_SWAY = 5,          // updates the player's weight acts after a landing
};

// The two rope points of a section (or their velocities).
struct kabridgepair_s {
    kavec_s left;  // 0
    kavec_s right; // 12
};
OM_LAYOUT(struct kabridgepair_s, 24, 4, 24, 4);

struct bridge_s {
    struct kabridgepair_s rope[KABRIDGE_SECTIONS]; // 0
    struct kabridgepair_s vel[KABRIDGE_SECTIONS];  // 576
    kamtx_s mtx[KABRIDGE_SECTIONS];                // 1152 the planks
    struct kainstance_s *inst[KABRIDGE_SECTIONS];  // 2688 null: no plank in that section
    struct kainstance_s *post;                     // 2784 (host 2880) null: no posts and no rope
    kavec_s centre;                                // 2788 (host 2888) middle of the two ends
    float reach;                                   // 2800 (host 2900) (half the span)^2 + 1
    int16_t plat[KABRIDGE_SECTIONS];               // 2804 (host 2904) platform slots; -1 none
    uint8_t visible;                               // 2852 (host 2952) within the camera's far distance
    uint8_t drawn;                                 // 2853 (host 2953) some plank was drawn last frame
    int8_t sections;                               // 2854 (host 2954)
    int8_t post_step;                              // 2855 (host 2955) posts at every plank index it divides
    int32_t colour;                                // 2856 (host 2956) the rope's red, green, blue, alpha bytes
    int16_t sway;                                  // 2860 (host 2960) updates left in which the player's weight acts
    int16_t angle;                                 // 2862 (host 2962) the planks' heading about Y
    float width;                                   // 2864 (host 2964) between the two ropes
    float tension;                                 // 2868 (host 2968) spring constant
    float gravity;                                 // 2872 (host 2972) added to an inner point's vertical speed a tick
    float damping;                                 // 2876 (host 2976) part of the speed lost a tick
    float weight;                                  // 2880 (host 2980) scale of the player's push
    float post_offset;                             // 2884 (host 2984) posts at -/+ this along the plank's Z axis
    float post_height;                             // 2888 (host 2988) the rope runs this far above the post points
};
OM_LAYOUT(struct bridge_s, 2892, 4, 2992, 8);

extern struct bridge_s Bridges[KABRIDGE_BRIDGES];
extern int32_t BridgeFree;
extern int32_t KaBridgeProc;
extern struct kagscn_s *KaBridge_base_scene;

// Called by the game's main loop.
void KaBridgeUpdate(struct kavec_s *position);

// Called by the level load and the loading screens.
void KaBridgeRegisterBaseScene(struct kagscn_s *scene);
void KaBridgeInit(void);
void KaBridgeDraw(struct kagscn_s *scene, struct kamtl_s *mtl);

// Called by the level set-up. planks holds the first `sections` plank
// instances; null when all bridges are in use or the bridge has fewer than
// two sections. More than 24 sections are held to 24 between the same ends.
struct bridge_s *KaBridgeCreate(struct kainstance_s **planks, struct kainstance_s *post, const kavec_s *a,
                                const kavec_s *b, float width, int16_t angle, float tension, float damping,
                                float gravity, float weight, int sections, float post_offset, float post_height,
                                uint8_t post_step, int32_t colour);
// Switches the bridges' update and drawing on or off.
void KaBridgeOn(int on);

// The collected ropes (runs: indices into both point lists, each run up to
// the next larger entry) on the effects stream; `unused` is not read.
void KaBrdigeDrawRope(struct kamtl_s *mtl, const kavec_s *left, const kavec_s *right, int unused, const int *runs,
                      int32_t colour);
// One rope of count points as a thin tube of quads; returns 1.
int KaBridgeStreamRope(struct rndrstream_s *stream, const kavec_s *points, int count, int32_t colour);
