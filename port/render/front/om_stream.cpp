// The render streams' port side: the render state the draw records copy,
// the ordering table's insertions and depth-sorted batches, the microcode
// package tokens by name and the seams to the texture slots.
#include "port/render/front/om_stream.h"

#include <string.h>

#include "ka3d/kacamera.h"
#include "ka3d/kamtl.h"
#include "ka3d/kastream.h"
#include "kamath/kamtx.h"
#include "kamath/kavecvu0.h"
#include "port/data/om_image.h"
#include "port/host/om_ee_fpu.h"
#include "port/render/front/om_ps2tx.h"
#include "port/render/om_vif.h"

// The console texture slots' answers for a material's texture id.
static struct om_tex *om_stream_texture_slot(int32_t tid)
{
    return om_rndr_texture(tid);
}

// A surface descriptor's first 8 bytes are the packet's surface value, its
// alpha flag the word.
static void om_stream_surface_slot(int32_t tid, uint64_t *surface, uint32_t *word)
{
    om_ps2tx_surf_s s;
    om_ps2tx_surf(&s, tid);
    static_assert(sizeof s >= 8, "the surface value is the descriptor's first 8 bytes");
    memcpy(surface, &s, 8);
    *word = s.alpha;
}

om_view_s om_view;
kamtx_s om_local;
om_light_s om_lights, om_spec, om_fx;
uint64_t om_frame;

struct kamtl_s **om_snap_key;
uint32_t *om_snap_index;
uint32_t om_snap_cap;

struct om_tex *(*om_stream_texture)(int32_t tid) = om_stream_texture_slot;
void (*om_stream_surface)(int32_t tid, uint64_t *surface, uint32_t *word) = om_stream_surface_slot;

uint8_t *om_stream_mpg(const char *name)
{
    const om_image_tables_s *t = om_image.tables;
    if (!t)
        return nullptr;
    for (uint32_t i = 0; i < t->nprogs; i++)
        if (t->progs[i].name && strcmp(t->progs[i].name, name) == 0)
            return (uint8_t *)&t->progs[i];
    return nullptr;
}

uint32_t om_stream_snap_size(uint32_t commands)
{
    uint64_t want = (uint64_t)commands * 2;
    uint64_t size = OM_SNAP_MIN;
    while (size < want)
        size *= 2;
    return (uint32_t)size;
}

static int32_t om_ot_bin(float key)
{
    int32_t bin = om_ee_s32(key);
    return bin < 0 ? 0 : bin >= OM_OT_BINS ? OM_OT_BINS - 1 : bin;
}

void om_rndr_ot_insert(om_drawrec_s *rec, float depth)
{
    int32_t bin = om_ot_bin(depth * 2.0f);
    rec->next = ot_bins[bin];
    ot_bins[bin] = rec;
    ot_batch_free--;
}

void om_rndr_ot_batch(const kamtx_s *local, struct kamtl_s *mtl, struct om_mesh *mesh, const void *tris)
{
    uint32_t n;
    memcpy(&n, tris, sizeof n);
    if (n == 0 || n > OM_OT_MAX_TRIS || ot_batch_free <= 0)
        return;
    // The indices come from the mesh decoded from this block: a mesh that
    // holds fewer triangles cannot be read for them.
    if (!mesh || !mesh->indices || mesh->triangle_count < n)
        return;
    kamtx_s inv, view;
    KaMtxInv(&inv, &global_camera.mtx);
    KaMtxMulH(&view, local, &inv);
    static float keys[OM_OT_MAX_TRIS];
    const uint8_t *last = (const uint8_t *)tris + OM_VIF_OT_HEADER + (size_t)(n - 1) * OM_VIF_OT_TRIANGLE;
    float batch = XFormVuTriZ(&keys[n - 1], last, &view, (int)n);
    // A bucket sort on the keys: entered last to first, each bucket lists
    // its triangles in ascending order.
    static int16_t head[OM_OT_BINS];
    static int16_t link[OM_OT_MAX_TRIS];
    memset(head, 0xFF, sizeof head);
    for (int32_t t = (int32_t)n - 1; t >= 0; t--) {
        int32_t b = om_ot_bin(keys[t]);
        link[t] = head[b];
        head[b] = (int16_t)t;
    }
    om_drawrec_s *rec = om_rndr_record(OM_CMD_OT, mtl, mtl ? (const void *)mtl->rs.mpg : nullptr, OM_SEL_LIGHTS);
    uint32_t *idx = (uint32_t *)om_rndr_alloc((uint64_t)n * 3 * sizeof(uint32_t));
    uint32_t o = 0;
    for (int32_t b = OM_OT_BINS - 1; b >= 0; b--)
        for (int32_t t = head[b]; t >= 0; t = link[t]) {
            memcpy(&idx[o], &mesh->indices[(size_t)t * 3], 3 * sizeof *idx);
            o += 3;
        }
    rec->indices = idx;
    rec->cmd.count = n * 3;
    rec->cmd.m.payload.object = mesh;
    om_rndr_ot_insert(rec, batch);
}
