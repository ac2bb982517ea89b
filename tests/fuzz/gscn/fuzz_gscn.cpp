// Fuzz target of the GSC scene loader. The input's first byte switches the
// material system's part in the load (bit 0 set: materials join it and are
// updated, as in the game) and the rest is the scene file. A damaged scene
// must end in the engine's fatal error (caught here) or load; either way
// the next load over the same buffer takes it down, and after that load is
// removed in turn the material list must hold nothing of either scene.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "ka3d/katexanm.h"
#include "kacore/kafile.h"
#include "port/assets/om_gscn.h"
#include "port/host/om_game.h"
#include "port/host/om_stubs.h"
#include "port/render/om_gpu.h"
#include "port/render/om_vif.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "tests/fuzz/fuzz_host0.h"
#include "tests/fuzz/fuzz_jobs.h"

namespace {

volatile uint32_t g_sink;

enum : size_t { FZ_GSCN_MAX = 1 << 16, FZ_GSCN_ROOM = 4 * FZ_GSCN_MAX };

alignas(16) uint8_t g_buffer[FZ_GSCN_ROOM];

void read_bytes(const void *p, size_t n)
{
    const uint8_t *b = (const uint8_t *)p;
    uint32_t s = 0;
    for (size_t i = 0; p && i < n; i++)
        s += b[i];
    g_sink = g_sink + s;
}

// Every material and every geom's material and mesh of an accepted scene.
void walk(const kagscn_s *s)
{
    for (int32_t i = 0; s->mtls && i < s->nummtls; i++)
        if (s->mtls[i])
            read_bytes(s->mtls[i], sizeof(kamtl_s));
    for (int32_t i = 0; s->gobjs && i < s->numgobjs; i++)
        for (int32_t r = 0; s->gobjs[i] && r < s->gobjs[i]->count; r++)
            for (const kageom_s *g = s->gobjs[i][r].geom; g; g = g->next) {
                read_bytes(g->mtl, sizeof(kamtl_s));
                if (const om_mesh *m = (const om_mesh *)g->dmastream)
                    g_sink = g_sink + m->vertex_count;
            }
}

kagscn_s *load(const char *name)
{
    blkcnt = 1;
    void *cursor = g_buffer + 5; // not aligned: the loader rounds up
    return KaGScnRead(&cursor, g_buffer + FZ_GSCN_ROOM, name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_gscn");
        om_test_services_real_heap();
        om_test_services_real_assets();
        om_heap_services.side_free = om_gscn_side_free;
        om_stub_set_continue(true);
        kafile_buffering_enabled = 0;
        kafile_try_packed = 0;
        KaMtlInit();
        KaTexAnimProgSysInit();
        static const uint8_t empty[16] = {'K', 'A', '2', '0', 16, 0, 0, 0, 6};
        fuzz_host0::file("empty.gsc", empty, sizeof empty);
        ready = true;
    }
    if (size < 1 || size - 1 > FZ_GSCN_MAX)
        return 0;
    fuzz_host0::file("s.gsc", data + 1, size - 1);
    kagscn_mtlupdate_enabled = data[0] & 1;
    om_game_on_fatal(fuzz_host0::on_fatal);
    try {
        if (kagscn_s *s = load("s.gsc"))
            walk(s);
    } catch (const fuzz_host0::fatal_s &) {
    }
    kagscn_mtlupdate_enabled = 1;
    try {
        om_gscn_remove(load("empty.gsc"));
    } catch (const fuzz_host0::fatal_s &) {
        abort();
    }
    om_game_on_fatal(nullptr);
    for (const kamtl_s *m = smlist; m; m = m->snext)
        if (m != kamtl_defaultmtl3d && m != kamtl_defaultmtl2d)
            abort();
    // Every mesh of either load was queued for its free when its scene went
    // down: an upload needs nothing here, so each mesh is released once.
    fuzz_jobs::drain();
    return 0;
}
