// Stub registry: functions of the console game that the port neither compiles
// nor replaces are generated stubs (tools/gen/om_gen.py). Calling one records
// a hit of its site and then aborts or returns a zero result, depending on the
// run; the exit report lists every site hit, in first-hit order.
#pragma once

#include <atomic>
#include <stdint.h>
#include <stdio.h>

typedef struct om_stub_site {
    const char *unit;     // "kamath/kavecvu0"
    const char *function;
    const char *reason;   // one of the reason texts below
    uint32_t retail_addr;
    uint8_t near_match;   // 1: a near-match record (om_near_hit)
    std::atomic<uint32_t> hits;
    uint32_t order;       // first-hit order, 1 for the first site hit
    struct om_stub_site *next;
} om_stub_site;

#define OM_STUB_EDITOR "editor unit"
#define OM_STUB_DEAD "dead unit"
#define OM_STUB_HLE "hle unit without a port body"
#define OM_STUB_REPLACE "replace unit without a port body"
#define OM_STUB_OVERRIDE "override without a port body"
#define OM_STUB_SDK "not in the sdk shim yet"

extern std::atomic<om_stub_site *> om_stub_hits;
extern std::atomic<uint32_t> om_stub_count;
// -1 undecided, 0 abort on a hit, 1 continue after a hit.
extern std::atomic<int32_t> om_stub_mode;

int om_stub_hit(om_stub_site *site);
void om_near_hit(om_stub_site *site);
void om_stub_set_continue(bool flag);
unsigned om_stub_report(FILE *stream, unsigned *near_count);
