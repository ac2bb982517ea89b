// Level-object sounds and helpers.
#pragma once

#include <stdint.h>

#include "game/sfx.h"

// Called by the level load.
void edbitsRegisterBaseScene(struct kagscn_s *scene);
void edbitsRegisterSfx(GameSound *global, GameSound *level, int nglobal, int nall);
