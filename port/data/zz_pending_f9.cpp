// Temporary stand-ins for calls whose owners have not landed yet: the data
// image's room query (no data image is built yet, so no address lies in one).
// Removed when the real units are merged.
#include "port/data/om_kadat.h"

bool om_image_room(const void *address, size_t *bytes)
{
    (void)address;
    (void)bytes;
    return false;
}
