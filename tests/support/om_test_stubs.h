// The stub registry as tests read it.
#pragma once

#include <stdint.h>

// Hits of the stub site of that function so far in this process; 0 when it
// was never hit.
uint32_t om_test_stub_hits(const char *function);
