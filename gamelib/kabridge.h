// Rope bridges.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void KaBridgeUpdate(struct kavec_s *position);

// Called by the level load and the loading screens.
void KaBridgeRegisterBaseScene(struct kagscn_s *scene);
void KaBridgeInit(void);
void KaBridgeDraw(struct kagscn_s *scene, struct kamtl_s *mtl);

// A bridge of up to 24 plank instances (the first `sections` used) between
// two end points, with posts of the post instance or none; null when all 8
// bridges are in use.
enum { KABRIDGE_PLANKS = 24 };
struct bridge_s *KaBridgeCreate(struct kainstance_s **planks, struct kainstance_s *post, struct kavec_s *a,
                                struct kavec_s *b, float width, int16_t angle, float tension, float damping,
                                float gravity, float weight, int sections, float post_offset, float post_height,
                                uint8_t post_step, int32_t colour);
