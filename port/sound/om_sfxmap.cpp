#include "port/sound/om_sfxmap.h"

// No release's run table is built in, so no numbering differs from the
// program's own.
int om_disc_sfx(int id)
{
    return id;
}
