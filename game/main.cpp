// The game's main function. The game's main loop comes with the game-flow
// units, which are not in this build yet: the game thread stops at once
// with an error the window shows, rather than leaving a silent black window.
#include "game/main.h"

#include "port/host/om_game.h"

int32_t LANGUAGEOPTION = 1;

int om_game_main(int argc, void *argv)
{
    (void)argc;
    (void)argv;
    om_game_fatal("the game's main loop is not in this build yet");
}

// Until the game's units land there is no superbuffer and no movie.
unsigned char *superbuffer_base;
unsigned char *superbuffer_end;
int32_t cutmovie_hold;
int32_t cutmovie = -1;
