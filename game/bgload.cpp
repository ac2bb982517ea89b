// The background loader: the super buffer that every load reads into.
#include "game/bgload.h"

unsigned char *superbuffer_base;
unsigned char *superbuffer_end;
unsigned char *superbuffer_reset_base;
