// The level runtime's set-up and update; declared with the game record (game/game.h).
#pragma once

#include "game/game.h"

// b - a for two 16-bit angles (only their low 16 bits count), wrapped into
// -32768..32768; both ends occur.
int RotDiff(int a, int b);
// a turned toward b by at most step: b itself once it is within step (or
// when the low 16 bits already agree). Not reduced to 16 bits.
int TurnRot(int a, int b, int step);
// a + (RotDiff(a, b) >> shift), an arithmetic shift: shift 2 closes a quarter
// of the gap. Not reduced to 16 bits; callers keep the low 16.
int SeekRot__retail(int angle, int target, int shift);
// The port's wrapper, which every caller uses.
int SeekRot(int angle, int target, int shift);
