// Fuzz target of the special-terrain block reader. The input is the block
// itself, placed in a terrain file behind one floor group: binding must end
// in the engine's fatal error (caught here) or give a record whose tests read
// nothing outside the block.
#include <sanitizer/asan_interface.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "gamelib/specterr.h"
#include "gamelib/terrain.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "port/host/om_game.h"
#include "port/host/om_stubs.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "tests/fuzz/fuzz_host0.h"

namespace {

// FZ_SPT_SETS is the distance from the aligned buffer start to the place of the terrain file:
// 44880 + 121856 = 166736 bytes.
enum { FZ_SPT_MAX = 1 << 16, FZ_SPT_SETS = 44880 + 121856 };

uint8_t *g_buffer;
kainstance_s g_inst[4];
kagscn_s g_scene;

// A terrain file of one floor group and the block as its special block.
std::vector<uint8_t> file_of(const uint8_t *data, size_t size)
{
    // The group takes 124 bytes: the head at 0, and at 120 the four bytes that begin with -1.
    std::vector<uint8_t> group(20 + 100 + 4, 0);
    int16_t head[2] = {0, 1};
    memcpy(group.data(), head, 4);
    int16_t end[2] = {-1, 0};
    memcpy(group.data() + 120, end, 4);
    std::vector<uint8_t> block(data, data + size);
    // Rounds up to whole 4-byte words with zero bytes, so 5 input bytes become 8 and an empty
    // input stays empty. Lengths below are counted in 16-bit units, and this keeps the halving
    // exact.
    block.resize((size + 3) & ~(size_t)3);
    std::vector<uint8_t> out(4);
    out.insert(out.end(), group.begin(), group.end());
    out.insert(out.end(), block.begin(), block.end());
    // The file's first word is the offset of the entry table in 16-bit units, its own four bytes
    // included. With an 8-byte block that is (4 + 124 + 8) / 2 = 68.
    int32_t w = (int32_t)(out.size() / 2);
    memcpy(out.data(), &w, 4);
    uint32_t n = 2;
    out.insert(out.end(), (uint8_t *)&n, (uint8_t *)&n + 4);
    const size_t lens[2] = {group.size(), block.size()};
    // Each 52-byte entry gives its part's length in 16-bit units at 0 and its type at 16: 0 for
    // the floor group, 3 for the special block. The order must match the order of the parts above.
    for (int e = 0; e < 2; e++) {
        uint8_t ent[52] = {};
        int32_t words = (int32_t)(lens[e] / 2);
        int16_t type = (int16_t)(e == 0 ? 0 : 3);
        memcpy(ent, &words, 4);
        memcpy(ent + 16, &type, 2);
        out.insert(out.end(), ent, ent + 52);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_specterr");
        om_test_services_real_heap();
        om_test_services_real_assets();
        om_stub_set_continue(true);
        KaTrigInit();
        g_buffer = new uint8_t[FZ_SPT_SETS + FZ_SPT_MAX + 1024];
        for (kainstance_s &i : g_inst) {
            // Indices 0, 5, 10 and 15 are the diagonal, which makes an identity matrix.
            for (int k = 0; k < 16; k++)
                i.mtx.m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
            i.flags.bits = KAINST_ENABLED | KAINST_VISIBLE;
        }
        g_scene.numinstances = 4;
        g_scene.instances = g_inst;
        ready = true;
    }
    if (size > FZ_SPT_MAX)
        return 0;
    std::vector<uint8_t> f = file_of(data, size);
    fuzz_host0::file("fz.ter", f.data(), f.size());
    uint8_t *start = (uint8_t *)(((uintptr_t)g_buffer + 15) & ~(uintptr_t)15);
    uint8_t *file = start + FZ_SPT_SETS;
    // The wrapping adds 236 bytes to the block, so even the largest file ends inside this room.
    // The allocation's 1024 spare bytes cover the 512 here and up to 15 lost to alignment.
    const size_t room = FZ_SPT_MAX + 512;
    ASAN_POISON_MEMORY_REGION(file + f.size(), room - f.size());
    om_game_on_fatal(fuzz_host0::on_fatal);
    alignas(8) static uint8_t arena[64 + 8 * 4];
    try {
        void *cursor = start;
        noterraininit();
        TerrainSetType *set = terraininit(0, &cursor, file + f.size(), 0, "fz", &g_scene, 0);
        // A refused file has to leave through the fatal error; a null set without one counts as a
        // failure.
        if (!set)
            abort();
        // CreateSpecialTerrainData takes no set as an argument, so the set is made current before
        // the call.
        TerrainSetCur(set);
        void *ac = arena;
        if (SpecialTerrainType *st = CreateSpecialTerrainData(nullptr, &g_scene, &ac)) {
            static const float pts[][4] = {{0, 0, 0, 0.5f}, {1, 2, 3, 10}, {-5, 0, 5, 1000}};
            for (const float *p : pts) {
                kavec_s v = {p[0], p[1], p[2]}, n;
                int id;
                SpecialTerrainCollideCheck(&v, st, &n, &id, p[3]);
            }
        }
    } catch (const fuzz_host0::fatal_s &) {
    }
    om_game_on_fatal(nullptr);
    noterraininit();
    // Both the normal path and a caught error get here. The same range must be opened again, since
    // the buffer is reused and a longer next file would be loaded over poisoned bytes.
    ASAN_UNPOISON_MEMORY_REGION(file + f.size(), room - f.size());
    return 0;
}
