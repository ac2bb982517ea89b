// The camera's bounding-box clip test on the host.
#pragma once

#include "kamath/kamath.h"

extern kamtx_s om_clip_vpc; // viewport clip
extern kamtx_s om_clip_sci; // scissor clip

// Clip-space outcode bits of a point against W = |w| (strict).
enum {
    KA_CLIP_POS_X = 0x01,
    KA_CLIP_NEG_X = 0x02,
    KA_CLIP_POS_Y = 0x04,
    KA_CLIP_NEG_Y = 0x08,
    KA_CLIP_POS_Z = 0x10,
    KA_CLIP_NEG_Z = 0x20,
    KA_CLIP_ALL = 0x3F,
};

void KaCameraInitClipTestVU0(const kamtx_s *vpc, const kamtx_s *sci, const kamtx_s *world);
// Low six bits: outside one viewport plane with every corner (culled);
// bits 8 to 13: some corner outside a scissor plane.
int KaCameraClipTestExtentsVU0(const kavec_s *min, const kavec_s *max);
