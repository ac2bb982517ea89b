// The level runtime's set-up and update; declared with the game record (game/game.h).
#pragma once

#include "game/game.h"
