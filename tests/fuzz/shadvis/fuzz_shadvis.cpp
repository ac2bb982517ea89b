// Fuzz target of the shadow file and visibility file readers. The input's
// first byte chooses the reader (even: shadows, odd: visibility) and the
// rest is the file. A damaged file must end in the engine's fatal error
// (caught here); an accepted one must let every entry, name and knot mask be
// read whole and applied, without reading outside the file or writing past
// the loading buffer's end.
#include <sanitizer/asan_interface.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "game/shadcom.h"
#include "game/visi.h"
#include "game/visidat.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "port/data/om_heap.h"
#include "port/host/om_game.h"
#include "port/host/om_stubs.h"
#define OM_TEST_SERVICES_HEAP
#include "tests/fuzz/fuzz_host0.h"
#include "tests/fuzz/fuzz_jobs.h"

namespace {

enum : size_t { FZ_MAX = 1 << 16, FZ_ROOM = 1 << 20 };

volatile uint32_t g_sink;
uint8_t *g_buffer;
kainstance_s g_inst[70];
kagobj_s g_group;
kagobj_s *g_gobjs[1] = {&g_group};
float g_pts[2][16 * 3];
char g_names[2][8] = {"rail", "second"};
kagspline_s g_splines[2];
kagscn_s g_scene;

struct entry_s {
    int16_t cols, rows;
    int32_t value;
    kamtl_s *mtl;
    int32_t tid;
};

void shadows(const uint8_t *data, size_t size, uint8_t *start)
{
    fuzz_host0::file("fz.shd", data, size);
    void *cursor = start;
    // The buffer's end lies at the room the fuzzer leaves, poisoned behind.
    shaddata_s *set = ShadDataLoad("fz.shd", &cursor, start + FZ_ROOM);
    if (!set)
        return;
    if ((uint8_t *)cursor > start + FZ_ROOM)
        abort();
    int16_t count;
    memcpy(&count, set, 2);
    void **slots = (void **)((uint8_t *)set + 8);
    for (int i = 0; i < count; i++) {
        const entry_s *e = (const entry_s *)slots[i];
        g_sink = g_sink + (uint32_t)e->cols + (uint32_t)e->rows + (uint32_t)e->value;
        g_sink = g_sink + (uint32_t)strlen((const char *)slots[count + i]);
        if (ShadFindData(set, (const char *)slots[count + i]) == nullptr)
            abort();
    }
    ShadFindData(set, nullptr);
    ShadDataDestroy(set);
}

void visibility(const uint8_t *data, size_t size, uint8_t *start)
{
    fuzz_host0::file("fz.vis", data, size);
    void *cursor = start;
    visidata_s *vd = visiLoadData("fz.vis", &g_scene, &cursor);
    if (!vd)
        return;
    if ((uint8_t *)cursor > start + FZ_ROOM)
        abort();
    for (int s = -1; s <= 2; s++)
        for (int k = -1; k <= 17; k++)
            visiSetSplineKnot(vd, s, k);
    visiReset(vd);
    visiSetSplineKnot(vd, 0, 3);
    for (const kainstance_s &i : g_inst)
        g_sink = g_sink + (i.flags.bits & KAINST_VISIBLE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_shadvis");
        om_test_services_real_heap();
        om_stub_set_continue(true);
        g_buffer = new uint8_t[FZ_ROOM + 16];
        om_load_buffer(g_buffer, FZ_ROOM + 16);
        g_group.count = 1;
        for (size_t n = 0; n < sizeof g_inst / sizeof g_inst[0]; n++) {
            for (int k = 0; k < 16; k++)
                g_inst[n].mtx.m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
            g_inst[n].mtx.m[12] = (float)n;
            g_inst[n].flags.bits = KAINST_ENABLED;
        }
        for (int s = 0; s < 2; s++)
            g_splines[s] = {(int16_t)(s ? 16 : 10), 12, g_names[s], (char *)g_pts[s]};
        g_scene.instances = g_inst;
        g_scene.numinstances = (int32_t)(sizeof g_inst / sizeof g_inst[0]);
        g_scene.gobjs = g_gobjs;
        g_scene.numgobjs = 1;
        g_scene.splines = g_splines;
        g_scene.numsplines = 2;
        ready = true;
    }
    if (size < 2 || size > FZ_MAX)
        return 0;
    KaTexInit();
    KaMtlInit();
    uint8_t *start = (uint8_t *)(((uintptr_t)g_buffer + 15) & ~(uintptr_t)15);
    om_game_on_fatal(fuzz_host0::on_fatal);
    try {
        if (data[0] & 1)
            visibility(data + 1, size - 1, start);
        else
            shadows(data + 1, size - 1, start);
    } catch (const fuzz_host0::fatal_s &) {
    }
    om_game_on_fatal(nullptr);
    fuzz_jobs::drain();
    return 0;
}
