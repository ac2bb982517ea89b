/*
 * Finds a function's hit count by walking the registry's linked list and comparing names.
 */
#include "tests/support/om_test_stubs.h"

#include <string.h>

#include "port/host/om_stubs.h"

uint32_t om_test_stub_hits(const char *function)
{
    for (om_stub_site *s = om_stub_hits.load(); s; s = s->next)
        if (strcmp(s->function, function) == 0)
            return s->hits.load();
    return 0;
}
