// The game's main function, run as the game thread's body.
#pragma once

#include <stdint.h>

int om_game_main(int argc, void *argv);

// The game's language option: 0 on a release without a language choice.
extern int32_t LANGUAGEOPTION;

// Game-flow globals that the port reads: the game's superbuffer (null start
// when the game has none; the dump writer reads it) and the cutscene movie
// flags that the game-state trace watches.
extern unsigned char *superbuffer_base;
extern unsigned char *superbuffer_end;
extern int32_t cutmovie_hold;
extern int32_t cutmovie;
