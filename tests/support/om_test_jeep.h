// The jeep's matrix builder for the test doubles while the jeep is not in
// the build: X by pre-x, Z by pre-z, Y by the yaw, Z, X, then the
// translation when given.
#pragma once

#include "kamath/kamtx.h"

static inline void om_test_jeep_matrix(kamtx_s *m, int yaw, int xrot, int zrot, int prex, int prez, kavec_s *t)
{
    KaMtxSetIdentity(m);
    KaMtxRotateX(m, prex);
    KaMtxRotateZ(m, prez);
    KaMtxRotateY(m, yaw);
    KaMtxRotateZ(m, zrot);
    KaMtxRotateX(m, xrot);
    if (t)
        KaMtxTranslate(m, t);
}
