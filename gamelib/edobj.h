// Placed level objects.
#pragma once

#include <stdint.h>

// Called by the game's main loop.
void edobjUpdateObjects(float rate);

// Called by the level load and the loading screens.
void edobjRegisterBaseScene(struct kagscn_s *scene);
void edobjObjectReset(void);
int edobjFileLoadObjects(const char *path);
void edobjRenderObjects(struct kagscn_s *scene);
