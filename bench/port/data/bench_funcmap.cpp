// Target: a retail-address lookup over 3,062 entries in 141 units in under 100 ns.
#include "port/data/om_units.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

enum { UNITS = 141, ENTRIES = 3062 };

static om_funcmap_entry entries[ENTRIES];
static om_funcmap_unit units[UNITS];

// The tables the generator would write, filled at start-up.
static bool fill()
{
    // addr and at run on across the units, so each unit owns the next contiguous slice of entries
    // and the addresses rise through the whole table.
    uint32_t addr = 0x00100000, at = 0;
    for (uint32_t u = 0; u < UNITS; u++) {
        // Spreads the remainder over the first units: 3062 = 141 * 21 + 101, so units 0 to 100 get
        // 22 entries and the other 40 get 21.
        uint32_t n = ENTRIES / UNITS + (u < ENTRIES % UNITS ? 1 : 0);
        units[u] = {"unit", &entries[at], n};
        for (uint32_t i = 0; i < n; i++, at++) {
            entries[at] = {addr, 0, "fn", nullptr};
            // Steps vary from 0x40 to 0x70, so an index can't be computed from an address by
            // division. The first entries lie at 0x100000, 0x100040, 0x100088 and 0x1000D8.
            addr += 0x40 + (at % 7) * 8;
        }
        // Leaves an extra gap between the last entry of one unit and the first of the next.
        addr += 0x1000;
    }
    return true;
}
// The initializer runs the fill during static initialization, ahead of the benchmarks.
static bool filled = fill();

// Holds only addresses, so it is valid even before fill() has run. The list must grow with UNITS:
// missing initializers would silently become null pointers.
extern const om_funcmap_unit *const om_funcmap_units[UNITS] = {
    &units[0], &units[1], &units[2], &units[3], &units[4], &units[5], &units[6], &units[7],
    &units[8], &units[9], &units[10], &units[11], &units[12], &units[13], &units[14], &units[15],
    &units[16], &units[17], &units[18], &units[19], &units[20], &units[21], &units[22], &units[23],
    &units[24], &units[25], &units[26], &units[27], &units[28], &units[29], &units[30], &units[31],
    &units[32], &units[33], &units[34], &units[35], &units[36], &units[37], &units[38], &units[39],
    &units[40], &units[41], &units[42], &units[43], &units[44], &units[45], &units[46], &units[47],
    &units[48], &units[49], &units[50], &units[51], &units[52], &units[53], &units[54], &units[55],
    &units[56], &units[57], &units[58], &units[59], &units[60], &units[61], &units[62], &units[63],
    &units[64], &units[65], &units[66], &units[67], &units[68], &units[69], &units[70], &units[71],
    &units[72], &units[73], &units[74], &units[75], &units[76], &units[77], &units[78], &units[79],
    &units[80], &units[81], &units[82], &units[83], &units[84], &units[85], &units[86], &units[87],
    &units[88], &units[89], &units[90], &units[91], &units[92], &units[93], &units[94], &units[95],
    &units[96], &units[97], &units[98], &units[99], &units[100], &units[101], &units[102], &units[103],
    &units[104], &units[105], &units[106], &units[107], &units[108], &units[109], &units[110], &units[111],
    &units[112], &units[113], &units[114], &units[115], &units[116], &units[117], &units[118], &units[119],
    &units[120], &units[121], &units[122], &units[123], &units[124], &units[125], &units[126], &units[127],
    &units[128], &units[129], &units[130], &units[131], &units[132], &units[133], &units[134], &units[135],
    &units[136], &units[137], &units[138], &units[139], &units[140],
};
const uint32_t om_funcmap_unit_count = UNITS;
// An array can't have zero elements in standard C++, so one null stands here and the count of 0
// says that there are no units.
const om_data_unit *const om_data_units[1] = {nullptr};
const uint32_t om_data_unit_count = 0;

static void BM_FindRetail(benchmark::State &state)
{
    // A fixed seed gives the same probe sequence in every run. Each probe is the start address of
    // an existing entry, so only successful lookups are timed, in random order.
    std::mt19937 rng(7);
    std::vector<uint32_t> probe(4096);
    for (auto &p : probe)
        p = entries[rng() % ENTRIES].retail_addr;
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index from 4095 to 0, which works because the probe count is a power
        // of two.
        benchmark::DoNotOptimize(om_funcmap_find(probe[i++ & 4095]));
    }
    benchmark::DoNotOptimize(filled);
}
BENCHMARK(BM_FindRetail);

BENCHMARK_MAIN();
