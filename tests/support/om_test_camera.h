// The engine camera most drawing tests want: at the origin, looking down +Z,
// clipping at 1 and 1000. KaTrigInit and KaVpInit must have run first.
#pragma once

#include "ka3d/kacamera.h"

inline void om_test_camera(void)
{
    kacamera_s *c = KaCameraCreate();
    KaMtxSetIdentity(&c->mtx);
    c->nearclip = 1.0f;
    c->farclip = 1000.0f;
    KaCameraSet(c);
    KaCameraDestroy(c);
}
