// Target: a 1 KiB record with 20 pointers converts each way in under 5 us.
#include "port/data/om_layouts_gen.h"

#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

// The 32-bit value is widened into a pointer that is only carried, never followed here. ptr_out
// cuts it back, which is lossless just for pointers that fit in 32 bits.
static void *ptr_in(om_xctx *, uint32_t v, const om_xdesc *, const char *) { return (void *)(uintptr_t)v; }
static uint32_t ptr_out(om_xctx *, const void *p, const om_xdesc *, const char *) { return (uint32_t)(uintptr_t)p; }

static void setup(om_xctx &c)
{
    memset(&c, 0, sizeof c);
    c.ptr_in = ptr_in;
    c.ptr_out = ptr_out;
}

static void BM_ToHost(benchmark::State &state)
{
    static uint8_t retail[1008], host[1088];
    for (unsigned i = 0; i < sizeof retail; i++)
        retail[i] = (uint8_t)(i * 7 + 1);
    om_xctx c;
    setup(c);
    for (auto _ : state) {
        om_x_elem(&c, &om_type_bigrec_s, host, retail, "R", 0);
        benchmark::DoNotOptimize(host);
    }
}
BENCHMARK(BM_ToHost);

static void BM_ToRetail(benchmark::State &state)
{
    // The host record is 80 bytes larger: 20 pointers growing from 4 to 8 bytes each.
    static uint8_t retail[1008], host[1088];
    for (unsigned i = 0; i < sizeof retail; i++)
        retail[i] = (uint8_t)(i * 7 + 1);
    om_xctx c;
    setup(c);
    // Fills host before timing, so that its pointers come from ptr_in and survive the narrowing in
    // ptr_out.
    om_x_elem(&c, &om_type_bigrec_s, host, retail, "R", 0);
    for (auto _ : state) {
        om_xr_elem(&c, &om_type_bigrec_s, retail, host, "R", 0);
        benchmark::DoNotOptimize(retail);
    }
}
BENCHMARK(BM_ToRetail);

BENCHMARK_MAIN();
