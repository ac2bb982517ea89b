// Fuzz target of the two model readers. The input's first byte chooses the
// reader (even: the GHG loader, odd: the old IFF reader) and the rest is the
// file. A damaged file must end in the engine's fatal error (caught here);
// an accepted model must let every table, name, chain, mesh, shadow and
// collision record be read whole, every query run for every id, and the
// model be destroyed, without reading outside the file or the buffer.
#include <sanitizer/asan_interface.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ka3d/kagobj.h"
#include "ka3d/kahgobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "ka3d/katexanm.h"
#include "kamath/kamtx.h"
#include "port/assets/om_ghg.h"
#include "port/host/om_game.h"
#include "port/host/om_stubs.h"
#include "port/render/om_gpu.h"
#include "port/render/om_skin.h"
#include "port/render/om_tex.h"
#include "port/render/om_vif.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "tests/fuzz/fuzz_host0.h"
#include "tests/fuzz/fuzz_jobs.h"

namespace {

// Loads the input with one of two model readers, walks everything an accepted model points to,
// then destroys it. The walk functions add what they read to g_sink, which is volatile so that the
// compiler has to keep the reads and ASan can check them. A fatal error during loading arrives as
// an exception and leaves no model to walk. The fatal handler, the poisoned part of g_buffer and
// the job queue outlive a call, so each is put back before the entry point returns.
volatile uint32_t g_sink;

// The buffer is 4096 bytes larger than the largest file, so some room is left behind even a file
// of full size.
enum : size_t { FZ_GHG_MAX = 1 << 20, FZ_GHG_ROOM = FZ_GHG_MAX + 4096 };

alignas(16) uint8_t g_buffer[FZ_GHG_ROOM];

// A null pointer counts as an empty table, so callers pass optional tables without checking them
// first.
void read_bytes(const void *p, size_t n)
{
    const uint8_t *b = (const uint8_t *)p;
    uint32_t s = 0;
    for (size_t i = 0; p && i < n; i++)
        s += b[i];
    g_sink = g_sink + s;
}

void read_name(const char *s)
{
    if (s)
        g_sink = g_sink + (uint32_t)strlen(s);
}

// The limit ends a chain of objects that links back to itself; at most limit + 1 objects are
// visited.
void walk_chain(const kagobj_s *o, uint32_t limit)
{
    for (uint32_t n = 0; o && n <= limit; o = o->next_gobj, n++)
        for (const kageom_s *g = o->geom; g; g = g->next) {
            read_bytes(g->mtl, sizeof(kamtl_s));
            if (const om_mesh *m = (const om_mesh *)g->dmastream)
                g_sink = g_sink + m->vertex_count;
            if (const om_skin_mesh *s = (const om_skin_mesh *)(const void *)g->skindma)
                g_sink = g_sink + s->vertex_count + s->highest_joint;
        }
}

void walk(KAHGOBJ_s *m)
{
    // A negative count is turned into 0 before the conversion to size_t, where -1 would become an
    // enormous length.
    read_bytes(m->tids, sizeof(int16_t) * (size_t)(m->numtids > 0 ? m->numtids : 0));
    for (int32_t i = 0; m->mtls && i < m->nummtls; i++)
        read_bytes(m->mtls[i], sizeof(kamtl_s));
    read_bytes(m->T, 64u * m->numjoints);
    read_bytes(m->INV_WT, 64u * m->numjoints);
    read_bytes(m->joint_ixs, m->numjointixs);
    read_bytes(m->poi_ixs, m->numpoiixs);
    read_bytes(m->string_table, (size_t)(m->string_table_size > 0 ? m->string_table_size : 0));
    for (int j = 0; m->joints && j < m->numjoints; j++)
        read_name(m->joints[j].name);
    for (int j = 0; m->pois && j < m->numpois; j++)
        read_name(m->pois[j].name);
    for (int l = 0; m->layers && l < m->numlayers; l++) {
        const KALAYERDATA_s *layer = &m->layers[l];
        read_name(layer->name);
        // The per-layer arrays are indexed by joint, so each one present must have numjoints
        // entries, though single entries may be null.
        for (int j = 0; j < m->numjoints; j++) {
            if (layer->gobjs)
                walk_chain(layer->gobjs[j], 1u << 20);
            if (layer->blend_gobjs)
                walk_chain(layer->blend_gobjs[j], 1u << 20);
        }
        walk_chain(layer->skin_gobj, 1u << 20);
        walk_chain(layer->blend_skin_gobj, 1u << 20);
    }
    // The shadow array carries no count. It ends at the record marked 0xFF, and nothing but the
    // marker is read from that record.
    for (const KASHADOWDATA_s *s = m->shadow; s; s++) {
        if (s->marker == 0xFF)
            break;
        read_bytes(s->ellipsoids, 48u * s->nellipsoids);
        read_bytes(s->cylinders, 64u * s->ncylinders);
        for (int i = 0; s->shadow_meshes && i < s->nshadow_meshes; i++) {
            read_bytes(s->shadow_meshes[i].normals, 16);
            read_bytes(s->shadow_meshes[i].verts, 16);
        }
    }
    if (m->collide)
        for (uint32_t i = 0; i < m->collide->count; i++)
            if (m->collide->entries[i].kind == KACOLLISION_SPHERE)
                read_bytes(m->collide->entries[i].data, sizeof(KACOLLISIONSPHERE_s));
    for (int32_t i = 0; m->texanims && i < m->numtexanims; i++) {
        const katexanim_s *a = &m->texanims[i];
        read_name(a->ntaname);
        read_name(a->scriptname);
        read_bytes(a->mtl, sizeof(kamtl_s));
    }
    // Every id of the checked queries, with one matrix per joint.
    static kamtx_s joints[256];
    kamtx_s w, out;
    KaMtxSetIdentity(&w);
    for (kamtx_s &j : joints)
        KaMtxSetIdentity(&j);
    // 256 ids cover every value of a uint8_t, including those beyond the model's own tables, which
    // the checked queries have to handle.
    for (int id = 0; id < 256; id++) {
        g_sink = g_sink + (uint32_t)KaHGobjJointMtxWithCheck(m, (uint8_t)id, &w, joints, &out);
        g_sink = g_sink + (uint32_t)KaHGobjPOIMtxWithCheck(m, (uint8_t)id, &w, joints, &out);
    }
    const kavec_s p = {0, 0, 0}, q = {1, 2, 3};
    g_sink = g_sink + (uint32_t)KaHGobjCollideSphere(m, &w, joints, &p, 1e30f, nullptr);
    g_sink = g_sink + (uint32_t)KaHGobjBoundingBoxToLine(m, &w, &p, &q, 0.5f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_ghg");
        om_test_services_real_heap();
        om_test_services_real_assets();
        om_heap_services.side_free = om_ghg_side_free;
        om_stub_set_continue(true);
        om_load_buffer(g_buffer, FZ_GHG_ROOM);
        KaTexInit();
        KaGobjInit();
        KaMtlInit();
        ready = true;
    }
    // The first test also keeps size - 1 from wrapping on an empty input.
    if (size < 1 || size - 1 > FZ_GHG_MAX)
        return 0;
    const uint8_t *file = data + 1;
    size_t n = size - 1;
    om_game_on_fatal(fuzz_host0::on_fatal);
    // Stays null when the reader throws, since the assignment never happens, and the walk is then
    // skipped.
    KAHGOBJ_s *model = nullptr;
    if (data[0] & 1) {
        fuzz_host0::file("model.hgo", file, n);
        try {
            model = KaHGobjLoad("model.hgo");
        } catch (const fuzz_host0::fatal_s &) {
        }
    } else {
        // While the loader runs, ASan reports any access to g_buffer beyond the first n bytes, the
        // length of the file. The region is never empty, as n is at most FZ_GHG_MAX.
        ASAN_POISON_MEMORY_REGION(g_buffer + n, FZ_GHG_ROOM - n);
        try {
            void *cursor = g_buffer;
            model = om_ghg_read_image(&cursor, file, (int64_t)n, "model.ghg");
            // An accepted image must leave the cursor at least 144 bytes into the buffer and no
            // further than its end.
            if (model && ((uint8_t *)cursor < g_buffer + 144 || (uint8_t *)cursor > g_buffer + FZ_GHG_ROOM))
                abort();
        } catch (const fuzz_host0::fatal_s &) {
        }
        // Reached after a caught fatal error too. Left poisoned, the region would make later valid
        // use of the buffer look like an overrun.
        ASAN_UNPOISON_MEMORY_REGION(g_buffer + n, FZ_GHG_ROOM - n);
    }
    if (model) {
        // The handler is still set but no try surrounds these calls, so a fatal error in a query
        // or in the destroy is not swallowed and fails the run.
        walk(model);
        KaHGobjDestroy(model);
    }
    // A load that stopped leaves its model to the next load over its range.
    om_game_on_fatal(nullptr);
    // Does that next load at once, over the start of the same buffer, so nothing is carried into
    // the following input. It runs whether or not the first load succeeded.
    if (!(data[0] & 1)) {
        static const uint8_t empty[144] = {144};
        void *cursor = g_buffer;
        om_game_on_fatal(fuzz_host0::on_fatal);
        try {
            KaHGobjDestroy(om_ghg_read_image(&cursor, empty, sizeof empty, "empty.ghg"));
        } catch (const fuzz_host0::fatal_s &) {
            // Unlike the input, this fixed image has to be accepted.
            abort();
        }
        om_game_on_fatal(nullptr);
    }
    // Comes last so that frees queued while loading or destroying either model are carried out
    // before the next input.
    fuzz_jobs::drain();
    return 0;
}
