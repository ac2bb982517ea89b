// The test command runs every benchmark once (OM_BENCH_QUICK=1), only to see
// that it still builds and runs to its end: nothing is timed there, so the
// benchmarks that build large inputs or fix their iteration count take a
// token size and a single iteration instead.
#pragma once

#include <stdlib.h>

inline bool om_bench_quick(void)
{
    const char *q = getenv("OM_BENCH_QUICK");
    return q && q[0] && !(q[0] == '0' && q[1] == 0);
}

// n in a measuring run, 1 in the test command's run.
inline int om_bench_iterations(int n) { return om_bench_quick() ? 1 : n; }
