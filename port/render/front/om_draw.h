// Draw records and the render arena. Every engine draw call becomes one
// record: the future packet command and pointers to the frame data that goes
// with it, with snapshots of the view and light state current at the call.
// Records are linked into render streams and copied into the frame packet
// when the streams are flushed. Everything lives in a per-frame arena whose
// two halves take turns, so drawing allocates nothing once the arena has
// grown. Game thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ka3d/karndr.h"
#include "kamath/kamath.h"
#include "port/render/om_drawcmd.h"
#include "port/render/om_packet.h"

struct kamtl_s;

enum {
    OM_ARENA_CHUNK = 262144, // data bytes of one chunk; larger requests get blocks of their own
    OM_ARENA_ALIGN = 16,
    OM_ARENA_LINE = 804 // the stream unit's line that reports exhaustion
};

// Light selectors: the stream flags that choose a record's light block.
enum { OM_SEL_LIGHTS = 0x01, OM_SEL_SPEC = 0x02, OM_SEL_FX = 0x40, OM_SEL_MASK = 0x43 };

typedef struct om_arena_chunk_s {
    struct om_arena_chunk_s *next;
    uint64_t used;
    // OM_ARENA_CHUNK bytes of data follow, 16-byte aligned
} om_arena_chunk_s;
static_assert(sizeof(om_arena_chunk_s) == OM_ARENA_ALIGN, "a chunk's data starts aligned");

typedef struct om_arena_large_s {
    struct om_arena_large_s *next;
    uint64_t pad;
    // the block's data follows
} om_arena_large_s;
static_assert(sizeof(om_arena_large_s) == OM_ARENA_ALIGN, "a large block's data starts aligned");

typedef struct om_arena_half_s {
    om_arena_chunk_s *first;   // the chain; chunks live for the whole run
    om_arena_chunk_s *current; // none at the start of a frame
    om_arena_large_s *large;   // freed at the half's next reset
} om_arena_half_s;

typedef struct om_arena_s {
    om_arena_half_s half[2];
    uint32_t now; // the half being filled: the last one reset
} om_arena_s;

extern om_arena_s om_arena;

// A view block as a record saw it; the stamp and index let a flush write
// the block once per packet however many records share it.
typedef struct om_view_snap_s {
    om_view_s view;
    uint64_t stamp; // 0 at creation
    uint32_t index; // its block in the packet
} om_view_snap_s;

typedef struct om_light_snap_s {
    om_light_s light;
    uint64_t stamp;
    uint32_t index;
} om_light_snap_s;

// Followed by count joint matrices (om_joint_snap_mtx).
typedef struct om_joint_snap_s {
    uint64_t stamp;
    uint32_t index; // the packet index of the first joint
    uint32_t count;
} om_joint_snap_s;
static_assert(sizeof(om_joint_snap_s) == 16, "joint matrices start aligned");

static inline kamtx_s *om_joint_snap_mtx(om_joint_snap_s *s)
{
    return (kamtx_s *)(s + 1);
}

// A blend-weight array: the weights (count floats) follow at byte 24.
typedef struct om_blend_s {
    uint8_t zero[16];
    uint32_t unpack; // 16
    uint32_t count;  // 20
} om_blend_s;
static_assert(sizeof(om_blend_s) == 24, "blend weights start at byte 24");

static inline float *om_blend_weights(om_blend_s *b)
{
    return (float *)(b + 1);
}

typedef struct om_drawrec_s {
    om_cmd_s cmd;
    om_view_snap_s *view;
    om_light_snap_s *light; // or none
    const uint32_t *indices; // cmd.count indices to copy, or none
    om_joint_snap_s *joints; // kind 6 only
    om_blend_s *weights;     // kind 6 only
    om_vert_s *verts;        // cmd.count vertices to copy, or none
    om_ptllist_s *ptllist;   // or none
    om_ptl_s *ptls;          // cmd.count particles
    om_zclut_s *zclut;       // or none
    om_waves_s *waves;       // or none
    uint8_t light_sel;       // the stream's flags & OM_SEL_MASK
    struct om_drawrec_s *next; // next record in its stream
} om_drawrec_s;

// The current snapshots; cleared when the state they copy changes and at
// every frame start, so one snapshot serves every record between changes.
extern om_view_snap_s *om_view_snap;
extern om_light_snap_s *om_light_snap, *om_spec_snap, *om_fx_snap;
// Joints and blend weights for the following skin records.
extern om_joint_snap_s *om_joint_snap;
extern om_blend_s *om_blend;

// The render state that records copy (port/render/front/om_stream.cpp).
extern om_view_s om_view;
extern kamtx_s om_local;
extern om_light_s om_lights, om_spec, om_fx;
// The effects stream, whose records take their package from
// rndrstream_fx_microcode (the stream unit, ka3d/kastream).
extern struct rndrstream_s *rndrstream_fx;
extern uint8_t *rndrstream_fx_microcode;

// Streams the flush found holding console packets the port does not draw.
enum { OM_RAW_MAX = 64 };
extern const struct rndrstream_s *om_raw[OM_RAW_MAX];
extern uint32_t om_raw_count;

// Frame start of the streams (with the half of rndrstream_buffid): the
// half's chain is reused from its first chunk, its large blocks are freed,
// and the current snapshots, joints and blend weights are cleared.
void om_arena_reset(uint32_t half);

// 16-byte-aligned arena memory, not cleared. Exhaustion of the host heap
// stops the game thread: "out of memory for the stream records".
void *om_rndr_alloc(uint64_t length);
// A new record, not linked.
om_drawrec_s *om_rndr_record(uint32_t kind, struct kamtl_s *mtl, const void *package, uint8_t light_sel);
// A record for the stream's material and package, linked at its tail.
om_drawrec_s *om_rndr_cmd(struct rndrstream_s *stream, uint32_t kind);
// Kind 7 with room for n vertices (not cleared) in *verts, linked.
om_drawrec_s *om_rndr_verts(struct rndrstream_s *stream, uint8_t mode, uint32_t n, om_vert_s **verts);
// Kind 10, linked; the caller fills the 128 floats.
om_waves_s *om_rndr_waves(struct rndrstream_s *stream);
// A cleared depth colour table attached to the record.
om_zclut_s *om_rndr_zclut(om_drawrec_s *rec);
// Kind 8 with a particle list (the caller clears and fills it) and n
// particles, linked.
om_drawrec_s *om_rndr_particles(struct rndrstream_s *stream, uint32_t n, om_ptllist_s **list, om_ptl_s **ptls);
// Two triangles, corners 0, 1, 2 and 1, 2, 3; the vertex after them.
om_vert_s *om_rndr_quad(om_vert_s *out, const om_vert_s corner[4]);
// A vertex at (x, y, z) with w 1, texture coordinates (u, t) and the
// colour's four bytes as its r, g, b, a; everything else zero.
void om_rndr_vertex(om_vert_s *v, float x, float y, float z, float u, float t, uint32_t colour);
// The immediate 3D stream, its material cleared, linked after the scene's
// misc settings and given mtl: the stream an effect pass draws on.
struct rndrstream_s *om_rndr_immediate(struct kamtl_s *mtl);
// Links the record at the stream's tail (its link is cleared: read it
// first when walking another list); the previous tail.
om_drawrec_s *om_rndr_push(struct rndrstream_s *stream, om_drawrec_s *rec);
// Re-points the record at the snapshots current now.
void om_rndr_latch(om_drawrec_s *rec);
// Appends the source's records to the destination's and empties the source.
void om_rndr_splice(struct rndrstream_s *dst, struct rndrstream_s *src);
// Blend weights and a new joint snapshot of n matrices (filled by the
// caller) for the following skin records.
void om_rndr_blend(om_blend_s *weights);
kamtx_s *om_rndr_joints(uint32_t n);
// The current snapshot of a selector's light block (made when none is
// current), or none for any selector but 1, 2 and 64.
om_light_snap_s *om_misc_now(uint8_t light_sel);
// The packet being built.
om_packet_s *om_rndr_packet(void);
// How many streams were reported for holding console packets.
uint32_t om_rndr_raw_streams(void);