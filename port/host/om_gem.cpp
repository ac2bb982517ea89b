/*
 * Keeps gem looks in two parallel arrays searched linearly by object address; a stored look
 * changes only after a reset, since adding a known address does nothing.
 */
#include "port/host/om_gem.h"

#include <string.h>

om_gem_s om_gem;

void om_gem_reset(void)
{
    // Old keys and looks stay in memory, but the search stops at count.
    om_gem.count = 0;
}

namespace {

int om_gem_index(const void *object)
{
    for (int i = 0; i < om_gem.count; i++)
        if (om_gem.keys[i] == object)
            return i;
    return -1;
}

} // namespace

void om_gem_add(const void *object, uint8_t kind, uint8_t flags, const float *colour)
{
    if (!object || om_gem.count >= OM_GEM_MAX || om_gem_index(object) >= 0)
        return;
    om_gem_look_s *look = &om_gem.looks[om_gem.count];
    look->kind = kind;
    look->flags = flags;
    memcpy(look->colour, colour, sizeof look->colour);
    om_gem.keys[om_gem.count] = object;
    om_gem.count++;
}

void *om_gem_find(void *out, const void *object)
{
    // Null is never stored, so it skips the search.
    int i = object ? om_gem_index(object) : -1;
    if (i < 0)
        memset(out, 0, OM_GEM_LOOK_SIZE);
    else
        memcpy(out, &om_gem.looks[i], OM_GEM_LOOK_SIZE);
    return out;
}
