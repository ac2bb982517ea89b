// Draw records and the render arena. A half of the arena holds one frame's
// records and is refilled from its start two frames later, when the packet
// has long copied what it needed.
#include "port/render/front/om_draw.h"

#include <string.h>

#include "ka3d/kastream.h"
#include "kacore/kaerror.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_key.h"

// Hands out per-frame memory for render records, fills the records in and chains them to render
// streams. om_rndr_cmd takes the package, material and light selector from a stream, has
// om_rndr_record build the record with the current view and light snapshots, and links it through
// om_rndr_push; the vertex, wave and particle calls then hang their data on it. Records, snapshots
// and that data all come from om_rndr_alloc, so none of them may be used after the next
// om_arena_reset of their half. om_rndr_blend and om_rndr_joints affect only skin records made
// after them.
static const char OM_KASTREAM_SRC[] = "ka3d\\kastream";

// Starts zeroed, as static storage: neither half has a chunk, and half 0 is in use until the first
// reset.
om_arena_s om_arena;

om_view_snap_s *om_view_snap;
om_light_snap_s *om_light_snap, *om_spec_snap, *om_fx_snap;
om_joint_snap_s *om_joint_snap;
om_blend_s *om_blend;

const struct rndrstream_s *om_raw[OM_RAW_MAX];
uint32_t om_raw_count;

static uint32_t om_rndr_stream_flags(const struct rndrstream_s *stream)
{
    return stream->flags;
}

// Must not return: om_rndr_alloc and its callers go on to use the memory without a null check.
[[noreturn]] static void om_arena_exhausted(void)
{
    KaErrorProlog(OM_KASTREAM_SRC, OM_ARENA_LINE)("out of memory for the stream records");
}

void om_arena_reset(uint32_t half)
{
    om_arena_half_s *h = &om_arena.half[half & 1];
    // The chunks stay linked from first; only the position in the chain is forgotten.
    h->current = nullptr;
    while (h->large) {
        om_arena_large_s *next = h->large->next;
        SDL_free(h->large);
        h->large = next;
    }
    om_arena.now = half & 1;
    // The snapshots lie in arena memory, so a pointer kept past its half's reset would lead into
    // overwritten data.
    om_view_snap = nullptr;
    om_light_snap = om_spec_snap = om_fx_snap = nullptr;
    om_joint_snap = nullptr;
    om_blend = nullptr;
}

void *om_rndr_alloc(uint64_t length)
{
    // A length that cannot be rounded and headed is beyond any heap.
    if (length > (uint64_t)SIZE_MAX - 2 * OM_ARENA_ALIGN)
        om_arena_exhausted();
    // Rounds up to a multiple of 16: 20 becomes 32, and 32 stays 32. A length of 0 stays 0, so the
    // next call may return the same address again.
    uint64_t b = (length + (OM_ARENA_ALIGN - 1)) & ~(uint64_t)(OM_ARENA_ALIGN - 1);
    om_arena_half_s *h = &om_arena.half[om_arena.now];
    if (b > OM_ARENA_CHUNK) {
        om_arena_large_s *block = (om_arena_large_s *)SDL_calloc(1, (size_t)b + sizeof(om_arena_large_s));
        if (!block)
            om_arena_exhausted();
        // The chunk being filled is left as it is, so small requests carry on in it after a large
        // one.
        block->next = h->large;
        h->large = block;
        return block + 1;
    }
    om_arena_chunk_s *c = h->current;
    // A request that exactly fills the chunk still fits.
    if (!c || c->used + b > OM_ARENA_CHUNK) {
        // The rest of the old chunk stays unused for this frame.
        om_arena_chunk_s **link = c ? &c->next : &h->first;
        if (!*link) {
            *link = (om_arena_chunk_s *)SDL_calloc(1, sizeof(om_arena_chunk_s) + OM_ARENA_CHUNK);
            if (!*link)
                om_arena_exhausted();
        }
        c = *link;
        // A chunk met again in a later frame still holds the fill count of its last use.
        c->used = 0;
        h->current = c;
    }
    void *at = (uint8_t *)(c + 1) + c->used;
    c->used += b;
    return at;
}

static om_view_snap_s *om_view_now(void)
{
    // Copied on first need; a change of om_view without clearing om_view_snap would leave later
    // records sharing the old copy.
    if (!om_view_snap) {
        om_view_snap_s *s = (om_view_snap_s *)om_rndr_alloc(sizeof *s);
        s->view = om_view;
        s->stamp = 0;
        s->index = 0;
        om_view_snap = s;
    }
    return om_view_snap;
}

om_light_snap_s *om_misc_now(uint8_t light_sel)
{
    om_light_snap_s **current;
    const om_light_s *block;
    switch (light_sel) {
    case OM_SEL_LIGHTS:
        current = &om_light_snap;
        block = &om_lights;
        break;
    case OM_SEL_SPEC:
        current = &om_spec_snap;
        block = &om_spec;
        break;
    case OM_SEL_FX:
        current = &om_fx_snap;
        block = &om_fx;
        break;
    default:
        return nullptr; // 0 or a combination: drawn without lights
    }
    if (!*current) {
        om_light_snap_s *s = (om_light_snap_s *)om_rndr_alloc(sizeof *s);
        s->light = *block;
        s->stamp = 0;
        s->index = 0;
        *current = s;
    }
    return *current;
}

om_drawrec_s *om_rndr_record(uint32_t kind, struct kamtl_s *mtl, const void *package, uint8_t light_sel)
{
    om_drawrec_s *rec = (om_drawrec_s *)om_rndr_alloc(sizeof *rec);
    // Arena memory holds whatever an earlier frame left, and a stale pointer here would be taken
    // for data to copy.
    memset(rec, 0, sizeof *rec);
    rec->cmd.kind = (uint8_t)kind;
    rec->cmd.key = om_interp_cmd(kind);
    rec->cmd.package = package;
    rec->cmd.mtl = mtl;
    memcpy(rec->cmd.m.local, om_local.m, sizeof rec->cmd.m.local);
    rec->view = om_view_now();
    rec->light = om_misc_now(light_sel);
    // Kept because om_rndr_latch has only the record to tell it which light block to look up
    // again.
    rec->light_sel = light_sel;
    if (kind == OM_CMD_SKIN) {
        rec->joints = om_joint_snap;
        rec->weights = om_blend;
    }
    return rec;
}

om_drawrec_s *om_rndr_push(struct rndrstream_s *stream, om_drawrec_s *rec)
{
    om_drawrec_s *tail = (om_drawrec_s *)stream->t_ptr.voidptr;
    rec->next = nullptr;
    // An empty stream has a null tail; the record then becomes its base as well.
    if (tail)
        tail->next = rec;
    else
        stream->t_base.voidptr = rec;
    stream->t_ptr.voidptr = rec;
    return tail;
}

om_drawrec_s *om_rndr_cmd(struct rndrstream_s *stream, uint32_t kind)
{
    const void *package = stream == rndrstream_fx ? (const void *)rndrstream_fx_microcode : (const void *)stream->mpg;
    uint8_t sel = (uint8_t)(om_rndr_stream_flags(stream) & OM_SEL_MASK);
    om_drawrec_s *rec = om_rndr_record(kind, stream->mtl, package, sel);
    om_rndr_push(stream, rec);
    return rec;
}

om_drawrec_s *om_rndr_verts(struct rndrstream_s *stream, uint8_t mode, uint32_t n, om_vert_s **verts)
{
    om_drawrec_s *rec = om_rndr_cmd(stream, OM_CMD_VERTS);
    // The product is formed in 64 bits, so a large n cannot wrap round to a short block.
    rec->verts = (om_vert_s *)om_rndr_alloc((uint64_t)n * sizeof(om_vert_s));
    rec->cmd.count = n;
    rec->cmd.vertex_mode = mode;
    if (verts)
        *verts = rec->verts;
    return rec;
}

om_waves_s *om_rndr_waves(struct rndrstream_s *stream)
{
    om_drawrec_s *rec = om_rndr_cmd(stream, OM_CMD_WAVES);
    rec->waves = (om_waves_s *)om_rndr_alloc(sizeof(om_waves_s));
    return rec->waves;
}

om_zclut_s *om_rndr_zclut(om_drawrec_s *rec)
{
    rec->zclut = (om_zclut_s *)om_rndr_alloc(sizeof(om_zclut_s));
    memset(rec->zclut, 0, sizeof *rec->zclut);
    return rec->zclut;
}

om_drawrec_s *om_rndr_particles(struct rndrstream_s *stream, uint32_t n, om_ptllist_s **list, om_ptl_s **ptls)
{
    om_drawrec_s *rec = om_rndr_cmd(stream, OM_CMD_PTLS);
    rec->ptllist = (om_ptllist_s *)om_rndr_alloc(sizeof(om_ptllist_s));
    rec->ptls = (om_ptl_s *)om_rndr_alloc((uint64_t)n * sizeof(om_ptl_s));
    rec->cmd.count = n;
    if (list)
        *list = rec->ptllist;
    if (ptls)
        *ptls = rec->ptls;
    return rec;
}

om_vert_s *om_rndr_quad(om_vert_s *out, const om_vert_s corner[4])
{
    // The triangles share the edge between corners 1 and 2, so corners must come row by row, for
    // instance top left, top right, bottom left, bottom right.
    static const int order[6] = {0, 1, 2, 1, 2, 3};
    for (int i = 0; i < 6; i++)
        out[i] = corner[order[i]];
    return out + 6;
}

void om_rndr_vertex(om_vert_s *v, float x, float y, float z, float u, float t, uint32_t colour)
{
    memset(v, 0, sizeof *v);
    v->x = x;
    v->y = y;
    v->z = z;
    v->w = 1.0f;
    v->u = u;
    v->v = t;
    // Copied byte for byte: on a little-endian host the colour's low byte becomes r and its high
    // byte a.
    memcpy(&v->r, &colour, 4);
}

rndrstream_s *om_rndr_immediate(kamtl_s *mtl)
{
    rndrstream_3d = rndrstream_3d_u;
    rndrstream_3d->mtl = nullptr;
    KaRndrStreamLink(rndrstream_3d);
    KaRndrStreamSetMisc();
    KaRndrStreamAddMtl(rndrstream_3d, mtl);
    return rndrstream_3d;
}

void om_rndr_latch(om_drawrec_s *rec)
{
    // Only view and lights are renewed; the local matrix, joints and weights stay as they were
    // when the record was made.
    rec->view = om_view_now();
    rec->light = om_misc_now(rec->light_sel);
}

void om_rndr_splice(struct rndrstream_s *dst, struct rndrstream_s *src)
{
    om_drawrec_s *first = (om_drawrec_s *)src->t_base.voidptr;
    if (!first)
        return;
    // Only the old tail's link changes, so the cost does not depend on the number of records. The
    // streams must differ: spliced onto itself, a list would close into a ring and then be
    // dropped.
    om_drawrec_s *tail = (om_drawrec_s *)dst->t_ptr.voidptr;
    if (tail)
        tail->next = first;
    else
        dst->t_base.voidptr = first;
    dst->t_ptr.voidptr = src->t_ptr.voidptr;
    src->t_base.voidptr = nullptr;
    src->t_ptr.voidptr = nullptr;
}

void om_rndr_blend(om_blend_s *weights)
{
    // Only the pointer is kept, so the weights must stay valid and unchanged until the records
    // using them are flushed.
    om_blend = weights;
}

kamtx_s *om_rndr_joints(uint32_t n)
{
    om_joint_snap_s *s = (om_joint_snap_s *)om_rndr_alloc(sizeof *s + (uint64_t)n * sizeof(kamtx_s));
    s->stamp = 0;
    s->index = 0;
    s->count = n;
    om_joint_snap = s;
    return om_joint_snap_mtx(s);
}

om_packet_s *om_rndr_packet(void)
{
    return om_packet_building();
}

uint32_t om_rndr_raw_streams(void)
{
    return om_raw_count;
}
