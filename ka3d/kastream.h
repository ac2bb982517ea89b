// ka3d/kastream: the render streams. A fixed set of named streams, made at
// start-up, and one inside every material collect the frame's draw records;
// the end of a scene flushes them, in draw-priority order, into the frame
// packet being built, and the screen swap gathers the packet's materials and
// publishes it. The unit also keeps the view, local-matrix and light state
// that the records copy, and the ordering table of depth-sorted batches.
#pragma once

#include <stdint.h>

#include "ka3d/karndr.h"
#include "kamath/kamath.h"

struct kamtl_s;
struct om_drawrec_s;

enum {
    KASTREAM_POOL = 32,           // streams in all, named ones included
    KASTREAM_RECORD = 32,         // bytes per unit of KaRndrStreamAlloc
    KASTREAM_TAG_NEXT = 0x20000000, // a bare NEXT tag's first word
    KASTREAM_TAG_SIZE = 16,
    KASTREAM_STATE_RESET = -2,    // the cached console state after a full reset
};

extern rndrstream_s rndrstream_pool[KASTREAM_POOL];
extern int rndrstream_count;
// The streams by draw priority, higher first; equal priorities newest first.
extern rndrstream_s *rndrstream_sorted[KASTREAM_POOL];
extern rndrstream_s *rndrstream_system, *rndrstream_mtl_sort, *rndrstream_faceon, *rndrstream_3d_u,
    *rndrstream_3d_l, *rndrstream_2d, *rndrstream_ptl, *rndrstream_fx, *rndrstream_ot_sort;
// The stream the current 3D draw appends to.
extern rndrstream_s *rndrstream_3d;
// The package of the effects stream's records.
extern uint8_t *rndrstream_fx_microcode;
// The two console output buffers, the output position in the current one
// and the index of the current one.
extern uint8_t *stream_outbuf[2];
extern int stream_outbuf_size;
extern uint8_t *rndrstream_free;
extern int rndrstream_buffid;

// The ordering table: record lists by depth (farther in higher bins), and
// the batches still allowed before its next flush (1024 when empty).
extern struct om_drawrec_s *ot_bins[4096];
extern int32_t ot_batch_free;

// The specular highlight lies halfway between the light and view directions.
extern kavec_s spec_light_dir, spec_view_dir;

// Set-up and frame.
void KaRndrStreamInit(int size);
void KaRndrInitStreams(void);
void KaRndrSwapStreamBuffers(void);
void KaRndrStreamFlush(void);
void KaRndrVu1Draw(void);
void KaRndrStreamResetStreams(int full);

// Streams.
rndrstream_s *KaRndrStreamAllocStream(uint32_t drawpri, uint8_t *mpg, uint32_t flags);
void KaRndrStreamResetStream(rndrstream_s *stream, int full);
int KaRndrStreamAddMtl(rndrstream_s *stream, struct kamtl_s *mtl);
void *KaRndrStreamAlloc(int n);
void KaRndrStreamFxMPG(int mode);
void KaRndrStreamLink(rndrstream_s *stream);
void KaRndrStreamSetMisc(void);
int KaRndrStreamSetViewMtx(void);
int KaRndrStreamSetViewMtxScissorClip(void);
int KaRndrStreamSetLocalMtx(void);
int KaRndrStreamSetDirectionalLights(void);
int KaRndrStreamSetAmbientLight(void);
// The console's cached depth-buffer state of a stream, set and added to a
// packet: no host body (the host's depth state travels in the records).
int KaRndrStreamSetZBState(void);
int KaRndrStreamAddZBState(void);

// State setters.
int KaRndrSetViewMtx(kamtx_s *view, kamtx_s *vport, kamtx_s *scissor);
int KaRndrSetXYOffset(int x, int y);
int KaRndrSetScissor(int x0, int y0, int x1, int y1);
void FaceYDirStream(int angle);
int KaRndrSetLocalMtx(const kamtx_s *m);
int KaRndrSetDirectionalLights(const kavec_s *dir1, const kavec_s *col1, const kavec_s *dir2, const kavec_s *col2,
                               const kavec_s *dir3, const kavec_s *col3);
int KaRndrSetAmbientLight(const kavec_s *colour);
int KaRndrSetSpecularLight(kavec_s *direction, int flag);
int KaRndrSetFxMtx(const kamtx_s *m);
int KaRndrSetGlobalAlpha(void);

// Ordering table.
void KaRndrOTInit(void);
void KaRndrOTFlush(void);
