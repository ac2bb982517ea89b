// port/assets/om_gscn: the port's side of the GSC scene loader (ka3d/kagscn):
// the side heap the scene's host records live on, the bounds of the loaded
// image that every stored offset and count is checked against, the
// conversion context of the record converters, the animation-tree reader
// for the scene's animation library, the seams to the material and
// texture-animation systems, and the removal of a scene.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ka3d/kagscn.h"
#include "port/assets/om_ani.h"
#include "port/data/om_heap.h"
#include "port/data/om_xlayout.h"


extern om_heap_side_s *gscene_side;
extern const uint8_t *om_gscn_lo, *om_gscn_hi; // the image: first and one-past-last byte
extern om_xctx om_file_x;
extern const char *om_gscn_path; // the file being loaded, for the errors

// The generated converters and the material descriptor the loader uses.
void om_x_kamtl_s(void *dst, const void *src, om_xctx *ctx);
void om_x_kainstance_s(void *dst, const void *src, om_xctx *ctx);
void om_x_kaspecial_s(void *dst, const void *src, om_xctx *ctx);
void om_x_katexanim_s(void *dst, const void *src, om_xctx *ctx);
extern const om_xdesc om_type_kamtl_s;

// Starts a load: the side heap, the image bounds, the conversion context.
void om_gscn_begin(const void *image, int size, const char *path);

// The fatal errors of a load, naming the file.
[[noreturn]] void om_gscn_index(long long index, int count);
[[noreturn]] void om_gscn_past(long long count);
// count records of size bytes at p, inside the image; else om_gscn_past(count).
void om_gscn_check(const void *p, long long count, uint64_t size);
// index in [0, count); else om_gscn_index.
void om_gscn_ix(long long index, int count);

// A zeroed host record on the scene's side heap, filed under key.
void *om_gscn_at(uint64_t size, size_t align, const void *key);

// The animation library's tree reader: stored values are self-relative offsets.
const void *om_gscn_anim_at(om_ani_file_s *reader, const void *where, uint64_t size);
void *om_gscn_anim_new(om_ani_file_s *reader, uint64_t size, size_t align, const void *key);
void om_gscn_anim_reader(om_ani_file_s *reader);

// Removes a scene: the runtime's removal, its texture slots, then its side heap
// and the GPU objects registered with it. A scene that is not live any more
// (already removed, or gone with its buffer) is left alone.
void om_gscn_remove(struct kagscn_s *scene);

// Host offsets of the two material fields the loader sets itself (the console
// record's texture index at 420 and attribute word at 364).
size_t om_gscn_mtl_tid(void);
size_t om_gscn_mtl_attrib(void);

// The live scenes. A scene is listed from the moment its record exists; a
// listed scene whose side heap is freed (its removal, or a later load that
// reuses its buffer) is first taken down by the runtime, so that none of
// its materials or texture animations stays on the engine's lists.
void om_gscn_live(struct kagscn_s *scene);
// The side heaps' hook before a side heap is freed (om_heap_services.side_free).
void om_gscn_side_free(om_heap_side_s *side);
