// ka3d/kacamvu0
#include "ka3d/kacamvu0.h"

#include "kamath/kamtxvu0.h"
#include "port/gameplay/wide/om_wide.h"

#include <math.h>
#include <string.h>

kamtx_s om_clip_vpc;
kamtx_s om_clip_sci;

void KaCameraInitClipTestVU0(const kamtx_s *vpc, const kamtx_s *sci, const kamtx_s *world)
{
    if (vpc) {
        if (world)
            KaMtxMulVU0(&om_clip_vpc, world, vpc);
        else
            om_clip_vpc = *vpc;
        if (sci) {
            if (world)
                KaMtxMulVU0(&om_clip_sci, world, sci);
            else
                om_clip_sci = *sci;
        }
    } else if (sci) {
        if (world)
            KaMtxMulVU0(&om_clip_sci, world, sci);
        else
            om_clip_sci = *sci;
    }
}

namespace {

struct clip4 {
    float x, y, z, w;
};

clip4 transform(const kamtx_s *m, float x, float y, float z)
{
    const float *e = m->m;
    float o[4];
    for (int c = 0; c < 4; c++)
        o[c] = ((x * e[c] + y * e[4 + c]) + z * e[8 + c]) + 1.0f * e[12 + c];
    return clip4{o[0], o[1], o[2], o[3]};
}

int outcode_xyz(float x, float y, float z, float w)
{
    float W = fabsf(w);
    int code = 0;
    code |= x > W ? KA_CLIP_POS_X : 0;
    code |= x < -W ? KA_CLIP_NEG_X : 0;
    code |= y > W ? KA_CLIP_POS_Y : 0;
    code |= y < -W ? KA_CLIP_NEG_Y : 0;
    code |= z > W ? KA_CLIP_POS_Z : 0;
    code |= z < -W ? KA_CLIP_NEG_Z : 0;
    return code;
}

} // namespace

int KaCameraClipTestExtentsVU0(const kavec_s *min, const kavec_s *max)
{
    int all = KA_CLIP_ALL, any = 0, wide = KA_CLIP_ALL;
    float g;
    memcpy(&g, &om_wide, sizeof g); // the widescreen factor is the record's first float
    for (int k = 0; k < 8; k++) {
        float x, y, z;
        if (k == 7) {
            x = max->x;
            y = max->y;
            z = max->z;
        } else {
            x = (k & 1) ? (max->x - min->x) + min->x : min->x;
            y = (k & 2) ? (max->y - min->y) + min->y : min->y;
            z = k < 4 ? min->z : (max->z - min->z) + min->z;
        }
        clip4 v = transform(&om_clip_vpc, x, y, z);
        all &= outcode_xyz(v.x, v.y, v.z, v.w);
        // The console's 4:3 view: clip-space x scaled back by the factor.
        int narrow = g > 1.0f ? outcode_xyz(v.x * g, v.y, v.z, v.w) : all;
        wide &= narrow;
        clip4 s = transform(&om_clip_sci, x, y, z);
        any |= outcode_xyz(s.x, s.y, s.z, s.w);
    }
    om_wide_clip(wide == 0 ? 1 : 0);
    return (any << 8) | all;
}
