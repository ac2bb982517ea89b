// Rope bridges.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void KaBridgeUpdate(struct kavec_s *position);

// Called by the level load and the loading screens.
void KaBridgeRegisterBaseScene(struct kagscn_s *scene);
void KaBridgeInit(void);
void KaBridgeDraw(struct kagscn_s *scene, struct kamtl_s *mtl);
