// Cut movies and story cuts: the movie the main loop plays before the next
// level, and the movie's hold flag.
#include "game/cut.h"

int32_t cutmovie = -1;
int32_t cutmovie_hold;
