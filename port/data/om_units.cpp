#include "port/data/om_units.h"

const om_funcmap_entry *om_funcmap_find(uint32_t addr)
{
    // The first unit whose first entry lies above the address; the one
    // before it is the only candidate, since unit ranges do not overlap.
    uint32_t lo = 0, hi = om_funcmap_unit_count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (om_funcmap_units[mid]->entries[0].retail_addr > addr)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo == 0)
        return nullptr;
    const om_funcmap_unit *u = om_funcmap_units[lo - 1];
    uint32_t a = 0, b = u->count;
    while (a < b) {
        uint32_t mid = a + (b - a) / 2;
        uint32_t at = u->entries[mid].retail_addr;
        if (at == addr)
            return &u->entries[mid];
        if (at < addr)
            a = mid + 1;
        else
            b = mid;
    }
    return nullptr;
}

const om_funcmap_entry *om_funcmap_find_host(om_hostfn fn)
{
    for (uint32_t i = 0; i < om_funcmap_unit_count; i++) {
        const om_funcmap_unit *u = om_funcmap_units[i];
        for (uint32_t j = 0; j < u->count; j++)
            if (u->entries[j].host == fn)
                return &u->entries[j];
    }
    return nullptr;
}
