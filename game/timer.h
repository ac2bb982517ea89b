// The game's timers and time trials; declared with the game record (game/game.h).
#pragma once

#include "game/game.h"

// Closes the menu at the start of a life or the end of a pause; the save
// page (and "GAME LOADED" at 50 Hz) stays one more second.
void SettleCursor(void);
