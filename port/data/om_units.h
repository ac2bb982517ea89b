// Unit function and data maps: for every function and global of every source
// unit, its retail address and the host object that stands for it now. The
// tables are generated at build time (tools/gen/om_gen.py) from the units'
// sources, the port's list of replaced and stubbed functions and the retail
// address table; they are constant.
#pragma once

#include "port/data/om_xlayout.h"

#include <stdint.h>

enum {
    OM_FN_UNIT = 0, // the unit's own body compiled for the host
    OM_FN_PORT = 3, // a port body replaces the unit's function
    OM_FN_STUB = 4, // a generated stub that reports its first call
};

typedef struct om_funcmap_entry {
    uint32_t retail_addr;
    uint32_t status;
    const char *name;
    om_hostfn host;
} om_funcmap_entry;

typedef struct om_funcmap_unit {
    const char *name; // "kacore/kafile"
    const om_funcmap_entry *entries;
    uint32_t count;
} om_funcmap_unit;

enum {
    OM_DATA_RAW = 1u << 0,      // the host bytes are the retail bytes
    OM_DATA_FROM_EXE = 1u << 1, // takes its bytes from the retail executable
};

typedef struct om_data_object {
    const char *name;
    uint32_t retail_addr;
    uint32_t retail_size; // 0: the retail executable does not have it
    void *host;
    uint32_t host_size;
    const om_xdesc *desc; // element descriptor, or null
    uint32_t count;
    uint32_t flags;
} om_data_object;

typedef struct om_data_unit {
    const char *name;
    const om_data_object *objects;
    uint32_t count;
} om_data_unit;

// Generated: sorted by the retail address of each unit's first entry.
extern const om_funcmap_unit *const om_funcmap_units[];
extern const uint32_t om_funcmap_unit_count;
// Generated: in the order of the function maps.
extern const om_data_unit *const om_data_units[];
extern const uint32_t om_data_unit_count;

const om_funcmap_entry *om_funcmap_find(uint32_t retail_addr);
const om_funcmap_entry *om_funcmap_find_host(om_hostfn fn);
