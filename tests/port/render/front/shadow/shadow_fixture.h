// The render front end set up for the shadow drawing's tests: a 640 by 448
// screen, a camera at the origin looking along +z, empty streams and packet.
#pragma once

#include <string.h>

#include <vector>

#include "ka3d/kacamera.h"
#include "ka3d/kafont.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/kavport.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kaps2/ps2video.h"
#include "port/host/om_stubs.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_packet.h"
#include "port/render/front/om_shadow.h"
#include "tests/port/render/support/front_fixture.h"
#include "tests/support/om_test_camera.h"

namespace omtest {

inline void shadow_setup()
{
    front_setup();
    om_test_camera();
    karndr_pixel_width = 640;
    karndr_pixel_height = 448;
    shadstorecnt = 0;
    KaRndrShadowCnt = 0;
    testflipold = 1;
    testfootcol = 0;
    for (om_fx2_tris_s &t : om_fx2_tris)
        t.count = 0;
}

inline void shadow_teardown()
{
    omtest::front_teardown();
    shadstorecnt = 0;
    testflipold = 1;
}

// The records of a stream, in order.
inline std::vector<om_drawrec_s *> stream_records(const rndrstream_s *s)
{
    std::vector<om_drawrec_s *> out;
    for (om_drawrec_s *r = (om_drawrec_s *)s->t_base.voidptr; r; r = r->next)
        out.push_back(r);
    return out;
}

inline uint32_t colour_of(const om_vert_s &v)
{
    uint32_t c;
    memcpy(&c, &v.r, 4);
    return c;
}

} // namespace omtest
