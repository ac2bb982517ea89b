// The game record: the player's progress (Game), the four save-grid rows the
// save menus copy it into (SaveSlot) and the menus' pointer to the row in use.
#include "game/game.h"

game_s Game;
game_s SaveSlot[4];
game_s *game;
