// The render streams' port side: the view, local-matrix and light state that
// draw records copy (declared with the records), the frame stamp that lets a
// flush write each snapshot once per packet, the ordering table's
// insertions, the publish's material tables, and the seams to the texture
// slots that the publish asks about. Game thread only.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/render/front/om_draw.h"

struct kamtl_s;
struct om_mesh;
struct om_tex;

enum {
    OM_OT_BINS = 4096,
    OM_OT_BUDGET = 1024,    // batches allowed between two ordering-table flushes
    OM_OT_MAX_TRIS = 2048,  // a larger batch is not drawn
    OM_SNAP_MIN = 64,       // the publish's smallest material table
    OM_STREAM_LINE_MTLS = 0 // the stream unit's line that reports the material tables
};

// Bumped at every frame start of the streams (and after every publish): a
// snapshot stamped om_frame + 1 is in the building packet already.
extern uint64_t om_frame;

// The publish's material tables (open addressing): material pointers and
// their packet indices; they grow, never shrink.
extern struct kamtl_s **om_snap_key;
extern uint32_t *om_snap_index;
extern uint32_t om_snap_cap;

// A record into bin (int)(depth x 2), clamped to 0..4095, at its front.
void om_rndr_ot_insert(om_drawrec_s *rec, float depth);
// One depth-sorted batch of a triangle block (console layout: the u32
// triangle count, then 160-byte triangles from byte 16) whose decoded mesh
// holds three indices per triangle, as a kind 1 record of the material's
// own package with its triangles sorted far to near.
void om_rndr_ot_batch(const kamtx_s *local, struct kamtl_s *mtl, struct om_mesh *mesh, const void *tris);

// The token of a microcode package by its name ("vu_load_fx_mpg"): the data
// image's package record, or none without an image or such a package.
uint8_t *om_stream_mpg(const char *name);

// The material tables' size for a packet of n commands: the smallest power
// of two, at least 64, not below 2n.
uint32_t om_stream_snap_size(uint32_t commands);

// Seams to the console texture slots, which own texture ids and surfaces.
// The host texture of a texture id, or none; the surface of a texture id as
// its 8-byte value and word, zero when it has none. Left empty, a material
// is published without texture and surface.
extern struct om_tex *(*om_stream_texture)(int32_t tid);
extern void (*om_stream_surface)(int32_t tid, uint64_t *surface, uint32_t *word);
