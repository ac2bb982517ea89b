// The level runtime's set-up and update; declared with the game record (game/game.h).
#pragma once

#include "game/game.h"

// b - a for two 16-bit angles (only their low 16 bits count), wrapped into
// -32768..32768; both ends occur.
int RotDiff(int a, int b);
// angle + (RotDiff(angle, target) >> shift), as a 16-bit angle.
int SeekRot(int angle, int target, int shift);
