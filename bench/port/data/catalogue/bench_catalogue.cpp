// Converting the program's whole record-layout catalogue, one element of each
// type that converts (hooked and opaque types refuse and are left out): the
// time for the catalogue and per type ("per_type" is seconds per conversion),
// then each type on its own, to the host and back.
#include "port/data/om_layouts_gen.h"

#include <benchmark/benchmark.h>

#include <random>
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Fills one element per convertible catalogue type with random bytes and times its conversion
// between the retail and host layouts. elems() builds the shared list once, setup() gives each
// benchmark a context, and om_x_elem and om_xr_elem convert to the host and back. The context's
// callbacks only cast pointers, addresses and code values, so random bits can stand in those
// fields without being followed. main() registers one further benchmark per element before the run
// starts.
void *ptr_in(om_xctx *, uint32_t v, const om_xdesc *, const char *) { return (void *)(uintptr_t)v; }
uint32_t ptr_out(om_xctx *, const void *p, const om_xdesc *, const char *) { return (uint32_t)(uintptr_t)p; }
uint64_t addr_in(om_xctx *, uint32_t v, int, const char *) { return v; }
uint32_t addr_out(om_xctx *, uint64_t v, const char *) { return (uint32_t)v; }
om_hostfn code_in(om_xctx *, uint32_t a, const char *) { return (om_hostfn)(uintptr_t)a; }
uint32_t code_out(om_xctx *, om_hostfn f, const char *) { return (uint32_t)(uintptr_t)f; }

struct Elem {
    const om_xdesc *d;
    std::vector<uint8_t> retail, host;
};

std::vector<Elem> &elems()
{
    // Built on the first call and never resized afterwards, which keeps the Elem pointers that
    // main() hands to BM_Type valid.
    static std::vector<Elem> all = [] {
        std::vector<Elem> out;
        // The fixed seed gives the same input bytes in each run, so timings can be compared.
        std::mt19937 rng(1);
        for (uint32_t i = 0; i < om_type_catalogue_count; i++) {
            const om_xdesc *d = om_type_catalogue[i];
            if ((d->flags & (OM_XDESC_OPAQUE | OM_XDESC_HOOKED)) || !d->to_host)
                continue;
            Elem e{d, std::vector<uint8_t>(d->retail_size), std::vector<uint8_t>(d->host_size)};
            for (uint8_t &b : e.retail)
                b = (uint8_t)rng();
            out.push_back(std::move(e));
        }
        return out;
    }();
    return all;
}

void setup(om_xctx &c)
{
    memset(&c, 0, sizeof c);
    c.ptr_in = ptr_in;
    c.ptr_out = ptr_out;
    c.addr_in = addr_in;
    c.addr_out = addr_out;
    c.code_in = code_in;
    c.code_out = code_out;
}

void BM_CatalogueToHost(benchmark::State &state)
{
    om_xctx c;
    setup(c);
    std::vector<Elem> &all = elems();
    for (auto _ : state)
        for (Elem &e : all) {
            om_x_elem(&c, e.d, e.host.data(), e.retail.data(), "R", 0);
            benchmark::DoNotOptimize(e.host.data());
        }
    state.counters["types"] = (double)all.size();
    // The rate is types times iterations over time, then inverted: 200 types, 1,000 iterations and
    // 0.1 s give 0.5 microseconds per conversion.
    state.counters["per_type"] =
        benchmark::Counter((double)all.size(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CatalogueToHost);

void BM_CatalogueToRetail(benchmark::State &state)
{
    om_xctx c;
    setup(c);
    std::vector<Elem> &all = elems();
    // The host side must hold converted values before the loop, since this benchmark may run
    // without BM_CatalogueToHost through a filter.
    for (Elem &e : all)
        om_x_elem(&c, e.d, e.host.data(), e.retail.data(), "R", 0);
    for (auto _ : state)
        for (Elem &e : all) {
            om_xr_elem(&c, e.d, e.retail.data(), e.host.data(), "R", 0);
            benchmark::DoNotOptimize(e.retail.data());
        }
    state.counters["types"] = (double)all.size();
    state.counters["per_type"] =
        benchmark::Counter((double)all.size(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CatalogueToRetail);

// Each type on its own: one element to the host and back.
void BM_Type(benchmark::State &state, Elem *e)
{
    om_xctx c;
    setup(c);
    // A separate output buffer leaves the shared retail bytes as they were, so each iteration
    // converts the same input.
    std::vector<uint8_t> back(e->retail.size());
    for (auto _ : state) {
        om_x_elem(&c, e->d, e->host.data(), e->retail.data(), "R", 0);
        om_xr_elem(&c, e->d, back.data(), e->host.data(), "R", 0);
        benchmark::DoNotOptimize(back.data());
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The names are known only at run time, so these are registered here and not by the BENCHMARK
    // macro; it has to happen before RunSpecifiedBenchmarks.
    for (Elem &e : elems())
        benchmark::RegisterBenchmark(("BM_Type/" + std::string(e.d->name)).c_str(), BM_Type, &e);
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the flags it knows; anything left over is reported and ends the program
    // with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
