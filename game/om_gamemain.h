// The game's main function, run as the game thread's body.
#pragma once

#include <stdint.h>

int om_game_main(int argc, void *argv);

// The game's language option: 0 on a release without a language choice.
extern int32_t LANGUAGEOPTION;
