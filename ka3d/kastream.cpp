// ka3d/kastream: the render streams, their flush into the frame packet, the
// ordering table, the render state the records copy and the frame publish.
// The console built DMA chains per stream; the port keeps draw records
// instead and copies them into the packet, so the console chains that some
// engine code still writes are only joined up and never drawn.
#include "ka3d/kastream.h"

#include <string.h>

#include "ka3d/kacamera.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "ka3d/kavport.h"
#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "kaps2/ps2video.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_capture.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_game.h"
#include "port/host/om_gem.h"
#include "port/host/om_log.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_key.h"
#include "port/render/om_mtlstate.h"
#include "port/render/front/om_stream.h"

// Draw records gather in per-stream lists, move into the frame packet at KaRndrStreamFlush and go
// out with KaRndrVu1Draw, which adds the materials their commands use. The setters change shared
// view, light and effect state and drop the current snapshot, while records already made keep the
// snapshot they point to. Depth-sorted records wait in the ordering table until KaRndrOTFlush
// pushes them onto a stream. A frame therefore runs in a fixed order: KaRndrInitStreams, drawing,
// KaRndrOTFlush, KaRndrStreamFlush, then KaRndrVu1Draw. A record pushed after the stream flush
// misses that flush, and a command added after the publish step has gathered gets no material.
static const char kUnitFile[] = "ka3d\\kastream";
enum { kLineOutbuf0 = 519, kLineOutbuf1 = 520, kLineOverflow = 804 };


// Entries are handed out front to back and do not move, so pointers to them hold until
// KaRndrStreamInit starts the pool again. Only the pointers in rndrstream_sorted shift when a
// stream is added.
rndrstream_s rndrstream_pool[KASTREAM_POOL];
int rndrstream_count;
rndrstream_s *rndrstream_sorted[KASTREAM_POOL];
rndrstream_s *rndrstream_system, *rndrstream_mtl_sort, *rndrstream_faceon, *rndrstream_3d_u, *rndrstream_3d_l,
    *rndrstream_2d, *rndrstream_ptl, *rndrstream_fx, *rndrstream_ot_sort;
rndrstream_s *rndrstream_3d;
uint8_t *rndrstream_fx_microcode;
uint8_t *stream_outbuf[2];
int stream_outbuf_size;
uint8_t *rndrstream_free;
// Either 0 or 1; it picks the output buffer and is also the number passed to the arena reset.
int rndrstream_buffid;

om_drawrec_s *ot_bins[OM_OT_BINS];
// Equal to OM_OT_BUDGET exactly when the table counts as empty, which KaRndrOTFlush relies on to
// skip its walk.
int32_t ot_batch_free = OM_OT_BUDGET;

kavec_s spec_light_dir = {0.0f, 0.0f, 1.0f};
kavec_s spec_view_dir = {0.0f, 0.0f, -1.0f};

// The named streams, in the order they are made.
struct named_stream_s {
    rndrstream_s **stream;
    uint32_t drawpri;
    uint32_t flags;
    const char *mpg; // package name, or none
};
// Table order settles ties, since a later stream goes ahead of earlier ones with the same
// priority. Made from this table alone, the flush order is system, 3d_l, 3d_u, faceon, mtl_sort,
// ot_sort, fx, ptl, 2d. Swapping two rows of equal priority swaps the order in which their records
// are drawn into the packet.
static const named_stream_s kNamedStreams[] = {
    {&rndrstream_system, 0x7FFFFFFF, 0x00, nullptr},
    {&rndrstream_mtl_sort, 0x1000000, 0x3D, nullptr},
    {&rndrstream_faceon, 0x1000000, 0x3C, "vu_load_faceon_mpg"},
    {&rndrstream_3d_u, 0x10000000, 0x3C, "vu_load_tricu_mpg"},
    {&rndrstream_3d_l, 0x10000000, 0x3D, "vu_load_tric_mpg"},
    {&rndrstream_2d, 0x100000, 0x10, nullptr},
    {&rndrstream_ptl, 0xFFFFFF, 0x3C, "vu_load_ptl_mpg"},
    {&rndrstream_fx, 0xFFFFFF, 0x3C, "vu_load_fx_mpg"},
    {&rndrstream_ot_sort, 0xFFFFFF, 0x3D, nullptr},
};

// ---------------------------------------------------------------- set-up and frame

void KaRndrStreamInit(int size)
{
    // Restarting the count gives the pool out afresh, so every stream pointer obtained earlier,
    // including one held in a material, stops being valid as its own stream.
    rndrstream_count = 0;
    memset(rndrstream_sorted, 0, sizeof rndrstream_sorted);
    for (const named_stream_s &n : kNamedStreams)
        *n.stream = nullptr;
    stream_outbuf[0] = (uint8_t *)KaMemAllocFn(size, kUnitFile, kLineOutbuf0);
    stream_outbuf[1] = (uint8_t *)KaMemAllocFn(size, kUnitFile, kLineOutbuf1);
    stream_outbuf_size = size;
    for (const named_stream_s &n : kNamedStreams)
        *n.stream = KaRndrStreamAllocStream(n.drawpri, n.mpg ? om_stream_mpg(n.mpg) : nullptr, n.flags);
    rndrstream_buffid = 0;
    if (size > 0) {
        memset(stream_outbuf[0], 0, (size_t)size);
        memset(stream_outbuf[1], 0, (size_t)size);
    }
    // The camera tells the streams of every view it installs.
    om_camera_face_y_dir = FaceYDirStream;
    om_camera_set_view_mtx = KaRndrSetViewMtx;
    om_camera_set_specular_light = KaRndrSetSpecularLight;
    // Comes last because it takes the output position from stream_outbuf and resets the streams
    // counted so far, so both must already exist.
    KaRndrInitStreams();
}

// Starts a frame without flushing: whatever the streams still list is dropped. Raising om_frame
// makes the stamps of earlier snapshots stale, so their indices into an older packet are not
// reused.
void KaRndrInitStreams(void)
{
    rndrstream_free = stream_outbuf[rndrstream_buffid];
    om_arena_reset((uint32_t)rndrstream_buffid);
    om_packet_reset(om_packet_building());
    om_frame++;
    for (int i = 0; i < rndrstream_count; i++) {
        rndrstream_pool[i].mtl = nullptr;
        KaRndrStreamResetStream(&rndrstream_pool[i], 1);
    }
    rndrstream_fx_microcode = om_stream_mpg("vu_load_fx_mpg");
}

// The index alternates 0, 1, 0. It must change before KaRndrInitStreams, which reads it to choose
// the buffer and arena to reset.
void KaRndrSwapStreamBuffers(void)
{
    rndrstream_buffid = (rndrstream_buffid + 1) % 2;
    KaRndrInitStreams();
}

// Unlike KaRndrInitStreams, this leaves the arena, the packet, the output position and om_frame
// alone. With full zero the streams lose their lists but keep their cached state.
void KaRndrStreamResetStreams(int full)
{
    for (int i = 0; i < rndrstream_count; i++) {
        rndrstream_pool[i].mtl = nullptr;
        KaRndrStreamResetStream(&rndrstream_pool[i], full);
    }
    rndrstream_fx_microcode = om_stream_mpg("vu_load_fx_mpg");
}

// ---------------------------------------------------------------- flush

// A snapshot's block goes into the packet once: its stamp says it is there.
static bool view_in_packet(om_packet_s *p, om_view_snap_s *s, uint64_t stamp)
{
    // Records sharing a snapshot share one block: the first copies it and notes the index, and
    // later ones find the stamp equal. When the packet has no room the stamp stays old, so the
    // next record tries again.
    if (s->stamp != stamp) {
        uint32_t index;
        om_view_s *v = om_packet_view(p, &index);
        if (!v)
            return false;
        *v = s->view;
        s->index = index;
        s->stamp = stamp;
    }
    return true;
}

static bool light_in_packet(om_packet_s *p, om_light_snap_s *s, uint64_t stamp)
{
    if (s->stamp != stamp) {
        uint32_t index;
        om_light_s *l = om_packet_light(p, &index);
        if (!l)
            return false;
        *l = s->light;
        s->index = index;
        s->stamp = stamp;
    }
    return true;
}

// Turns one record into one packet command plus copies of the data it points to. The record's own
// pointers do not go into the command's range fields; those receive positions within this packet.
// Data that does not fit mostly sets the count to 0, so the command stays in place but draws
// nothing.
static void flush_record(om_packet_s *p, const om_drawrec_s *rec, uint64_t stamp)
{
    om_cmd_s *c = om_packet_cmd(p);
    bool view = rec->view && view_in_packet(p, rec->view, stamp);
    bool light = rec->light && light_in_packet(p, rec->light, stamp);
    if (!c)
        return;
    *c = rec->cmd;
    // A block that could not be appended leaves index 0 (the first view) and
    // no light rather than an index into another packet.
    c->view = view ? rec->view->index : 0;
    c->light_index = light ? (int32_t)rec->light->index : -1;
    uint32_t first;
    if (rec->indices) {
        uint32_t *dst = om_packet_idx(p, c->count, &first);
        // A null result with a zero count is not a failure, as there is nothing to copy; the
        // memcpy is skipped for the same reason.
        if (dst || !c->count) {
            if (c->count)
                memcpy(dst, rec->indices, (size_t)c->count * sizeof *dst);
            c->first = first;
        } else {
            c->count = 0; // drawn from no indices rather than from another command's
        }
    }
    if (rec->verts) {
        om_vert_s *dst = om_packet_verts(p, c->count, &first);
        if (dst || !c->count) {
            if (c->count)
                memcpy(dst, rec->verts, (size_t)c->count * sizeof *dst);
            c->first = first;
        } else {
            c->count = 0;
        }
    }
    if (rec->zclut) {
        uint32_t index;
        om_zclut_s *z = om_packet_zclut(p, &index);
        if (z) {
            *z = *rec->zclut;
            // Stored one higher than the index, so the first block gives 1 and 0 is never the
            // number of a real block.
            c->zclut = index + 1;
        } else {
            c->count = 0;
        }
    }
    if (rec->ptllist) {
        uint32_t list;
        om_ptllist_s *l = om_packet_ptllist(p, &list);
        om_ptl_s *dst = l ? om_packet_ptls(p, c->count, &first) : nullptr;
        // Both the list header and its particles must fit. If only the header does, the count
        // drops to 0 and the header is left unfilled.
        if (l && (dst || !c->count)) {
            *l = *rec->ptllist;
            if (c->count)
                memcpy(dst, rec->ptls, (size_t)c->count * sizeof *dst);
            c->ptllist = list;
            c->first = first;
        } else {
            c->count = 0;
        }
    }
    if (rec->waves) {
        uint32_t index;
        om_waves_s *w = om_packet_waves(p, &index);
        if (w) {
            *w = *rec->waves;
            c->first = index;
        } else {
            // An index of 0 would name the first waves block, so failure is marked with the
            // largest value instead.
            c->first = UINT32_MAX;
        }
    }
    if (rec->joints && rec->joints->count) {
        om_joint_snap_s *j = rec->joints;
        // Records that share a joint snapshot share one copy in the packet, as with views and
        // lights. The command's count becomes the number of joints, replacing the one copied from
        // the record.
        if (j->stamp != stamp) {
            kamtx_s *dst = om_packet_joints(p, j->count, &first);
            if (dst) {
                memcpy(dst, om_joint_snap_mtx(j), (size_t)j->count * sizeof *dst);
                j->index = first;
                j->stamp = stamp;
            }
        }
        if (j->stamp == stamp) {
            c->first = j->index;
            c->count = j->count;
        } else {
            c->count = 0;
        }
    }
    // Cleared first so that weights which do not fit leave a command without blending. The draw
    // count is not touched here, so the command itself survives. Weights are copied again for each
    // record, with no stamp to share them.
    c->weight_count = 0;
    if (rec->weights && rec->weights->count) {
        om_blend_s *b = rec->weights;
        float *dst = om_packet_weights(p, b->count, &first);
        if (dst) {
            memcpy(dst, om_blend_weights(b), (size_t)b->count * sizeof *dst);
            c->first_weight = first;
            c->weight_count = b->count;
        }
    }
}

// Engine code that still writes console packets into a stream: said once
// per stream, as long as there is room to remember it.
static void warn_raw(const rndrstream_s *s)
{
    for (uint32_t i = 0; i < om_raw_count; i++)
        if (om_raw[i] == s)
            return;
    if (om_raw_count < OM_RAW_MAX)
        om_raw[om_raw_count++] = s;
    SDL_LogWarn(OM_LOG_GFX, "stream %p (drawpri 0x%08x) holds packets the port does not draw", (const void *)s,
                s->drawpri);
}

// Walks the streams from highest to lowest priority and each list from its head, so this order
// becomes the command order in the packet. The full reset afterwards empties the lists, so a
// second flush without new records adds no commands.
void KaRndrStreamFlush(void)
{
    // A position exactly at the end of the buffer is still allowed. The check reports an overrun
    // after the writes have happened; it does not prevent one.
    if (stream_outbuf[rndrstream_buffid] && rndrstream_free > stream_outbuf[rndrstream_buffid] + stream_outbuf_size)
        KaErrorProlog(kUnitFile, kLineOverflow)("stream buffer overflow");
    om_packet_s *p = om_packet_building();
    // The added one keeps the stamp from being 0 while om_frame is 0, so a snapshot whose stamp is
    // still 0 reads as not yet copied.
    uint64_t stamp = om_frame + 1;
    for (int i = 0; i < rndrstream_count; i++) {
        rndrstream_s *s = rndrstream_sorted[i];
        for (const om_drawrec_s *r = (const om_drawrec_s *)s->t_base.voidptr; r; r = r->next)
            flush_record(p, r, stamp);
        // Equal pointers are what the first KaRndrStreamLink leaves behind. Only a chain that has
        // moved past its start is reported.
        if (s->base.voidptr && s->base.voidptr != s->ptr.voidptr)
            warn_raw(s);
    }
    for (int i = 0; i < rndrstream_count; i++) {
        rndrstream_pool[i].mtl = nullptr;
        KaRndrStreamResetStream(&rndrstream_pool[i], 1);
    }
}

// ---------------------------------------------------------------- publish

static kamtl_s *mtl_head(kamtl_s *mtl)
{
    return om_rndr_state(mtl);
}

// A new packet material from the engine material.
static void fill_packet_mtl(om_packet_mtl_s *pm, kamtl_s *mtl)
{
    // Host offsets of the material record (the console's 68, 420 and 431).
    enum { kScrollInts = 68, kTid = 488, kUvMode = 499 };
    // The fields are read through raw byte offsets, so a change in the record's size must stop the
    // build until the offsets are checked. A reordering that keeps the size at 544 would not be
    // caught.
    static_assert(sizeof(kamtl_s) == 544, "the material's host offsets below");
    const uint8_t *m = (const uint8_t *)mtl;
    int32_t tid;
    memcpy(&tid, m + kTid, sizeof tid);
    uint8_t uvmode = m[kUvMode];
    memset(pm, 0, sizeof *pm);
    memcpy(pm->head, mtl_head(mtl), sizeof pm->head);
    memcpy(pm->scroll, m + kScrollInts, sizeof pm->scroll);
    pm->tex = om_stream_texture ? om_stream_texture(tid) : nullptr;
    if (om_stream_surface)
        om_stream_surface(tid, &pm->surface, &pm->surface_word);
    pm->mtl = mtl;
    // Each half of the byte is tested for the value 2: the low half sets bit 0 and the high half
    // bit 1. For example 0x22 gives 3, 0x21 gives 2 and 0x12 gives 1.
    pm->scroll_flags = (uint8_t)(((uvmode & 0x0F) == 2 ? 1 : 0) | ((uvmode >> 4) == 2 ? 2 : 0));
    om_gem_find(&pm->gem, mtl);
}

// Gives each distinct material one packet entry, found through a hash table keyed by its address,
// and writes that entry's index into the commands. The entry is filled here, so it holds the
// material as it stands at publishing, not as it was when drawn.
static void gather_materials(om_packet_s *p)
{
    uint32_t size = om_stream_snap_size(p->commands.count);
    // The table only grows. Both new arrays are obtained before the old ones are freed, and
    // nothing is carried over because the keys are cleared for every packet.
    if (om_snap_cap < size) {
        kamtl_s **keys = (kamtl_s **)SDL_malloc((size_t)size * sizeof *keys);
        uint32_t *index = (uint32_t *)SDL_malloc((size_t)size * sizeof *index);
        if (!keys || !index) {
            SDL_free(keys);
            SDL_free(index);
            KaErrorProlog(kUnitFile, OM_STREAM_LINE_MTLS)("out of memory for the frame's materials");
        }
        SDL_free(om_snap_key);
        SDL_free(om_snap_index);
        om_snap_key = keys;
        om_snap_index = index;
        om_snap_cap = size;
    }
    // Only the keys need clearing: an index is read solely from a slot whose key is set.
    memset(om_snap_key, 0, (size_t)size * sizeof *om_snap_key);
    // Masking works as a remainder only when size is a power of two, for example 64 gives mask 63.
    // The probe below also needs at least one empty slot to end for a material not yet in the
    // table.
    uint32_t mask = size - 1;
    om_cmd_s *cmds = om_packet_cmds(p);
    for (uint32_t i = 0; i < p->commands.count; i++) {
        om_cmd_s *c = &cmds[i];
        c->mtl_index = -1;
        kamtl_s *mtl = c->mtl;
        if (!mtl)
            continue;
        uint32_t h = ((uint32_t)((uintptr_t)mtl >> 4) * 0x9E3779B1u) & mask;
        // Steps to the next slot on a collision and wraps at the end: with mask 63, slot 63 is
        // followed by slot 0. It stops at the material itself or at an empty slot.
        while (om_snap_key[h] && om_snap_key[h] != mtl)
            h = (h + 1) & mask;
        if (om_snap_key[h]) {
            c->mtl_index = (int32_t)om_snap_index[h];
            continue;
        }
        uint32_t index;
        om_packet_mtl_s *pm = om_packet_mtl(p, &index);
        if (!pm)
            continue; // the slot stays empty: a later command tries again
        fill_packet_mtl(pm, mtl);
        om_snap_key[h] = mtl;
        om_snap_index[h] = index;
        c->mtl_index = (int32_t)index;
    }
}

// Materials are gathered from the commands already in the packet, so KaRndrStreamFlush must have
// run first. The vertical blank count is read once so that the packet and the capture get the same
// value.
void KaRndrVu1Draw(void)
{
    om_packet_s *p = om_packet_building();
    gather_materials(p);
    p->edges = om_game_edges();
    om_interp_publish(p);
    int32_t vbcnt = kavideo_global_vbcnt.load();
    uint64_t seq = om_packet_publish((uint32_t)vbcnt);
    // The snapshots stamped for the packet just published are not in the
    // next one: a loading screen that draws again without a new frame start
    // must not reuse their indices.
    om_frame++;
    om_capture_published(seq, vbcnt);
}

// ---------------------------------------------------------------- streams

rndrstream_s *KaRndrStreamAllocStream(uint32_t drawpri, uint8_t *mpg, uint32_t flags)
{
    // A full pool yields null, and nothing is changed; KASTREAM_POOL covers named streams and
    // material streams together.
    if (rndrstream_count >= KASTREAM_POOL)
        return nullptr;
    rndrstream_s *s = &rndrstream_pool[rndrstream_count];
    memset(s, 0, sizeof *s);
    s->drawpri = drawpri;
    s->flags = flags;
    s->mpg = mpg;
    KaRndrStreamResetStream(s, 1);
    int at = 0;
    // Stops at the first stream whose priority is not higher, so an equal one is pushed back
    // behind the new stream. With priorities 9, 5, 5 in place, a new 5 lands at index 1. The move
    // stays inside the array because the count is below KASTREAM_POOL here.
    while (at < rndrstream_count && rndrstream_sorted[at]->drawpri > drawpri)
        at++;
    memmove(&rndrstream_sorted[at + 1], &rndrstream_sorted[at],
            (size_t)(rndrstream_count - at) * sizeof rndrstream_sorted[0]);
    rndrstream_sorted[at] = s;
    rndrstream_count++;
    return s;
}

// Forgets the lists without freeing any record. A full reset also sets the cached state to a
// marker, -2 stored as 0xFFFFFFFE and as 0xFFFE in the 16-bit entries. The stream's priority,
// flags, package and material are kept; callers that want the material gone clear it themselves.
void KaRndrStreamResetStream(rndrstream_s *stream, int full)
{
    stream->base.voidptr = nullptr;
    stream->ptr.voidptr = nullptr;
    stream->t_base.voidptr = nullptr;
    stream->t_ptr.voidptr = nullptr;
    if (full) {
        stream->texbase = (uint32_t)gs_top;
        stream->state = (uint32_t)KASTREAM_STATE_RESET;
        for (uint16_t &id : stream->state16)
            id = (uint16_t)KASTREAM_STATE_RESET;
        stream->misc_addr.voidptr = nullptr;
        stream->lastword = 0;
    }
}

// A null or invalid material returns 0 and leaves the stream's previous material in place.
int KaRndrStreamAddMtl(rndrstream_s *stream, kamtl_s *mtl)
{
    if (!mtl || !KaMtlValid(mtl))
        return 0;
    stream->mtl = mtl;
    return 1;
}

void *KaRndrStreamAlloc(int n)
{
    if (n <= 0)
        return om_rndr_alloc(0);
    // Computed in 64 bits, since 0x4000000 units of 32 bytes already exceed what an int can hold.
    // The block is returned zeroed.
    uint64_t bytes = (uint64_t)n * KASTREAM_RECORD;
    void *m = om_rndr_alloc(bytes);
    memset(m, 0, (size_t)bytes);
    return m;
}

// The choice lasts only until KaRndrInitStreams or KaRndrStreamResetStreams puts the standard
// package back, so it has to be made again after either.
void KaRndrStreamFxMPG(int mode)
{
    rndrstream_fx_microcode = om_stream_mpg(mode == 1 ? "vu_load_fx2_mpg" : "vu_load_fx_mpg");
}

// Joins the data at the current output position to the stream's console chain. If the stream has a
// chain, ptr must point at a written tag, because its first word is read and its second may be
// overwritten.
void KaRndrStreamLink(rndrstream_s *stream)
{
    uint8_t *f = rndrstream_free;
    uint8_t *ptr = (uint8_t *)stream->ptr.voidptr;
    uint32_t word = 0;
    if (ptr)
        memcpy(&word, ptr, sizeof word);
    // An empty stream, or one holding just a bare NEXT tag at its base, starts over at the current
    // position instead of linking an empty piece.
    if (!stream->base.voidptr || (ptr == stream->base.voidptr && word == KASTREAM_TAG_NEXT)) {
        stream->base.voidptr = f;
        stream->ptr.voidptr = f;
        return;
    }
    // The tag's address word: the console chain is never followed on the
    // host, so the low half of the host address stands for it.
    uint32_t addr = (uint32_t)(uintptr_t)f;
    memcpy(ptr + 4, &addr, sizeof addr);
    // When the output position is directly behind the 16-byte tag, nothing has followed that tag,
    // so ptr stays on it and a later link rewrites the same address word.
    if (f != ptr + KASTREAM_TAG_SIZE)
        stream->ptr.voidptr = f;
}

// View and local state travel in the records; these console set-ups have
// nothing left to do.
void KaRndrStreamSetMisc(void) {}
int KaRndrStreamSetViewMtx(void) { return 0; }
int KaRndrStreamSetViewMtxScissorClip(void) { return 0; }
int KaRndrStreamSetLocalMtx(void) { return 0; }
int KaRndrStreamSetDirectionalLights(void) { return 0; }
int KaRndrStreamSetAmbientLight(void) { return 0; }
int KaRndrSetGlobalAlpha(void) { return 1; }

// ---------------------------------------------------------------- state setters

int KaRndrSetViewMtx(kamtx_s *view, kamtx_s *, kamtx_s *)
{
    // Only the first matrix is used; the other camera values come from global_camera, which must
    // already be up to date when this is called.
    om_view.view = *view;
    om_view.camera = global_camera.mtx;
    om_view.camera_scale[0] = global_camera.scale.x;
    om_view.camera_scale[1] = global_camera.scale.y;
    om_view.camera_scale[2] = global_camera.scale.z;
    om_view.id = om_interp_view();
    // Marks the current snapshot as out of date. It is not edited, because records already made
    // may still point to it.
    om_view_snap = nullptr;
    return 1;
}

int KaRndrSetXYOffset(int x, int y)
{
    om_view.offset[0] = x;
    om_view.offset[1] = y;
    om_view_snap = nullptr;
    return 1;
}

int KaRndrSetScissor(int x0, int y0, int x1, int y1)
{
    om_view.scissor[0] = x0;
    om_view.scissor[1] = y0;
    om_view.scissor[2] = x1;
    om_view.scissor[3] = y1;
    om_view_snap = nullptr;
    return 1;
}

// Fills the four factors for sprites turned by a 16-bit angle, where 0x10000 is a full turn. A
// current viewport must exist, as its size is read without a test.
void FaceYDirStream(int angle)
{
    const kaviewport_s *vp = KaVpGetCurrentViewport();
    // The entry a quarter turn ahead is read, and the mask wraps it: 0xC000 plus 0x4000 becomes
    // entry 0. The unsigned addition avoids signed overflow for large angles.
    om_view.face_y[0] = KaTrigTable[((uint32_t)angle + 0x4000u) & 0xFFFF];
    // The width is first divided by the wide-screen scale; with width 640 and scale 1 the result
    // is 0.0625. The height has no such correction: 448 gives 0.125.
    om_view.face_y[1] = om_ee_fdiv((float)vp->width, om_wide.x_scale) * (1.0f / 10240.0f);
    om_view.face_y[2] = -KaTrigTable[angle & 0xFFFF];
    om_view.face_y[3] = (float)vp->height * (1.0f / 3584.0f);
    om_view_snap = nullptr;
}

// Has no snapshot to drop, unlike the view and light setters.
int KaRndrSetLocalMtx(const kamtx_s *m)
{
    om_local = *m;
    return 1;
}

// All six pointers are read, so an unused light needs a real vector, such as a black colour,
// rather than null.
int KaRndrSetDirectionalLights(const kavec_s *dir1, const kavec_s *col1, const kavec_s *dir2, const kavec_s *col2,
                               const kavec_s *dir3, const kavec_s *col3)
{
    const kavec_s *dirs[3] = {dir1, dir2, dir3}, *cols[3] = {col1, col2, col3};
    for (int i = 0; i < 3; i++) {
        om_lights.dir[i] = *dirs[i];
        om_lights.colour[i] = *cols[i];
    }
    om_light_snap = nullptr;
    return 1;
}

int KaRndrSetAmbientLight(const kavec_s *colour)
{
    om_lights.ambient = *colour;
    // Ambient and directional light share one snapshot, so changing either retires it for both.
    om_light_snap = nullptr;
    return 1;
}

// Null keeps the last light direction and only rebuilds the matrix, which lets a new camera be
// applied to the same light. The camera calls this through its hook, set in KaRndrStreamInit.
int KaRndrSetSpecularLight(kavec_s *direction, int)
{
    if (direction)
        spec_light_dir = *direction;
    const kamtx_s *cam = &global_camera.mtx;
    kavec_s p;
    // The halfway vector is formed in camera space, where the view direction is constant, and then
    // turned back. With an unrotated camera, light (1, 0, 0) and view (0, 0, -1) give (0.5, 0,
    // -0.5), which normalises to about (0.707, 0, -0.707).
    KaVecInvMtxRotate(&p, &spec_light_dir, cam);
    KaVecLerp(&p, &p, &spec_view_dir, 0.5f);
    KaVecMtxRotate(&p, &p, cam);
    KaVecNorm(&p, &p);
    kamtx_s m;
    KaMtxSetIdentity(&m);
    KaMtxAlignZ(&m, &p);
    m.m[8] = -m.m[8];
    m.m[9] = -m.m[9];
    m.m[10] = -m.m[10];
    // The fourth column and row are written outright after the alignment, leaving an offset of 0.5
    // in x and y and none in z.
    m.m[3] = m.m[7] = m.m[11] = 0.0f;
    m.m[12] = 0.5f;
    m.m[13] = 0.5f;
    m.m[14] = 0.0f;
    m.m[15] = 1.0f;
    om_spec.mtx = m;
    om_spec_snap = nullptr;
    return 1;
}

int KaRndrSetFxMtx(const kamtx_s *m)
{
    om_fx.mtx = *m;
    om_fx_snap = nullptr;
    return 1;
}

// ---------------------------------------------------------------- ordering table

void KaRndrOTInit(void)
{
    memset(ot_bins, 0, sizeof ot_bins);
    ot_batch_free = OM_OT_BUDGET;
}

// Empties the bins from the highest down, so the farthest records are pushed first and nearer ones
// follow. Code that puts a record in a bin must also lower ot_batch_free; otherwise the early
// return leaves it there.
void KaRndrOTFlush(void)
{
    if (ot_batch_free == OM_OT_BUDGET)
        return;
    for (int bin = OM_OT_BINS - 1; bin >= 0; bin--) {
        om_drawrec_s *r = ot_bins[bin];
        while (r) {
            om_drawrec_s *next = r->next; // the push clears the link
            // Latched before the push, while the record is already off its bin's walk through the
            // saved next pointer. Without an ordering-table stream the records are dropped, yet
            // the bins are still cleared.
            om_rndr_latch(r);
            if (rndrstream_ot_sort)
                om_rndr_push(rndrstream_ot_sort, r);
            r = next;
        }
        ot_bins[bin] = nullptr;
    }
    ot_batch_free = OM_OT_BUDGET;
}
