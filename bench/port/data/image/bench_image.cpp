// Target: building the data image of the program's size (a 0x4854C0-byte
// mirror, 3,063 registered objects in 114 units, 57 roots, 3,326 registry
// rows) from an executable in memory in under 50 ms.
#include "port/data/om_image.h"
#include "port/data/om_layouts_gen.h"

#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "img/records.h"

namespace {

enum : uint32_t {
    START = 0x281500,
    SIZE = 0x4854C0,
    TEXT = 0x100000,
    VUTEXT = 0x281530,
    VUEND = 0x293680,
    UNITS = 114,
    OBJECTS = 3063,
    REGISTRY = 3326,
    ROOTS = 57,
    PROGS = 16,
    NODES = 512, // a converted root of records with pointers
};

struct Fixture {
    std::vector<uint8_t> elf;
    std::vector<uint8_t> mirror = std::vector<uint8_t>(SIZE);
    std::vector<uint8_t> hosts;
    std::vector<om_data_object> objs;
    std::vector<om_data_unit> units;
    std::vector<const om_data_unit *> unitp;
    std::vector<om_image_reg_s> reg;
    std::vector<uint32_t> bounds;
    std::vector<om_image_root_s> roots;
    std::vector<om_vu_prog_s> progs;
    std::vector<node_s> nodes = std::vector<node_s>(NODES);
    om_image_tables_s t{};
};

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    memcpy(&b[at], &v, 4);
}

// An ELF with a code segment and a data segment that covers the data range.
Fixture *make(void)
{
    Fixture *f = new Fixture;
    const uint32_t hdr = 0x100, text_size = START - TEXT;
    f->elf.assign(hdr + text_size + SIZE, 0);
    std::vector<uint8_t> &e = f->elf;
    memcpy(&e[0], "\x7f" "ELF", 4);
    e[4] = 1;
    e[5] = 1;
    e[18] = 8;
    put32(e, 28, 52);
    e[42] = 32;
    e[44] = 2;
    uint32_t ph[2][6] = {{1, hdr, TEXT, 0, text_size, text_size},
                         {1, hdr + text_size, START, 0, SIZE, SIZE + 0x10000}};
    for (int i = 0; i < 2; i++)
        for (int k = 0; k < 6; k++)
            put32(e, 52 + 32 * i + 4 * k, ph[i][k]);
    uint8_t *data = &e[hdr + text_size];
    for (uint32_t i = 0; i < SIZE; i++)
        data[i] = (uint8_t)(i * 13);

    for (uint32_t i = 0; i < PROGS; i++)
        f->progs.push_back({"vu_load_mpg", VUTEXT + i * 0x1000, 0x1000});
    // Registry rows back to back after .vutext; the first OBJECTS are unit
    // globals, then the converted root's array, then the rest unclaimed.
    uint32_t addr = VUEND, span = (START + SIZE - VUEND - NODES * 12) / REGISTRY & ~15u;
    for (uint32_t i = 0; i < REGISTRY; i++) {
        uint32_t size = i == OBJECTS ? NODES * 12 : span;
        f->reg.push_back({addr, size});
        f->bounds.push_back(addr);
        addr += size;
    }
    f->bounds.push_back(addr);
    f->bounds.push_back(START + SIZE);
    f->hosts.assign((size_t)OBJECTS * span, 0);
    for (uint32_t i = 0; i < OBJECTS; i++)
        f->objs.push_back({"global", f->reg[i].addr, span, &f->hosts[(size_t)i * span], span, &om_type_u8, span,
                           OM_DATA_RAW | (i < 2 ? (uint32_t)OM_DATA_FROM_EXE : 0u)});
    for (uint32_t u = 0, at = 0; u < UNITS; u++) {
        uint32_t n = OBJECTS / UNITS + (u < OBJECTS % UNITS ? 1 : 0);
        f->units.push_back({"unit", &f->objs[at], n});
        at += n;
    }
    for (om_data_unit &u : f->units)
        f->unitp.push_back(&u);
    // The node array: each points at a global, at the next node and at
    // unclaimed bytes (one object per unclaimed row it meets).
    uint32_t nodes_at = f->reg[OBJECTS].addr;
    for (uint32_t i = 0; i < NODES; i++) {
        uint32_t o = nodes_at - START + i * 12;
        put32(e, hdr + text_size + o, i);
        put32(e, hdr + text_size + o + 4, i + 1 < NODES ? nodes_at + (i + 1) * 12 : 0);
        put32(e, hdr + text_size + o + 8, f->reg[i % OBJECTS].addr);
    }
    for (uint32_t i = 0; i < 22; i++)
        f->roots.push_back({"mirror", f->reg[OBJECTS + 1 + i].addr, 4, nullptr, 4, nullptr, 1, OM_ROOT_MIRROR});
    for (uint32_t i = 0; i < 26; i++)
        f->roots.push_back({"D_alias", f->reg[i].addr + 4, 0, nullptr, 0, nullptr, 0, OM_ROOT_ALIAS});
    for (uint32_t i = 0; i < 9; i++)
        f->roots.push_back({"vu_load_mpg", f->progs[i].addr, 0x1000, nullptr, 0, nullptr, 0, OM_ROOT_VUPROG});
    f->roots.push_back({"nodes", nodes_at, NODES * 12, f->nodes.data(), NODES * (uint32_t)sizeof(node_s),
                        &om_type_node_s, NODES, OM_ROOT_CONVERTED});
    f->t = {START, SIZE, f->mirror.data(), TEXT, VUTEXT, VUTEXT, VUEND, f->progs.data(), PROGS,
            f->roots.data(), (uint32_t)f->roots.size(), f->unitp.data(), UNITS, f->reg.data(), REGISTRY,
            f->bounds.data(), (uint32_t)f->bounds.size(), nullptr, 0, nullptr, 0};
    return f;
}

void BM_ImageLoad(benchmark::State &state)
{
    static Fixture *f = make();
    om_image_stats_s st;
    char err[512];
    for (auto _ : state) {
        bool ok = om_image_load(&f->t, f->elf.data(), f->elf.size(), &st, err, sizeof err);
        if (!ok) {
            state.SkipWithError(err);
            break;
        }
        benchmark::DoNotOptimize(om_image.nobjs);
    }
    state.counters["objects"] = (double)om_image.nobjs;
    om_image_free();
}
BENCHMARK(BM_ImageLoad)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
