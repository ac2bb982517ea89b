// kamath/kaplnvu0
#include "kamath/kaplnvu0.h"

#include <string.h>

namespace {

// Reads the raw bit, so -0.0 counts as negative and +0.0 as positive.
bool sign_bit(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u >> 31;
}

} // namespace

int KaPlnLineVU0(const kaplane_s *pl, const kavec_s *a, const kavec_s *b, kavec_s *out)
{
    float da = ((a->x * pl->a + a->y * pl->b) + a->z * pl->c) + pl->d;
    float db = ((b->x * pl->a + b->y * pl->b) + b->z * pl->c) + pl->d;
    if (sign_bit(da) == sign_bit(db))
        return 0;
    float k = (0.0f - da) / (db - da);
    // a is saved before out is written, so out may be a. Distances 1 and -3 give k = 0.25.
    float ax = a->x, ay = a->y, az = a->z;
    out->x = (b->x - ax) * k + ax;
    out->y = (b->y - ay) * k + ay;
    out->z = (b->z - az) * k + az;
    return 1;
}
