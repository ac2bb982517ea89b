// The render front end from cold, as the tests of the effect drawing start
// it: a console screen of the given size centred at 2048, its viewport, the
// packets emptied, the global camera at the origin, no default font, stubs
// that report and go on, and the renderer's streams made. front_teardown
// frees what a frame built.
#pragma once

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

namespace omtest {

inline void front_setup(int width = 640, int height = 448)
{
    KaTrigInit();
    PS2_REZ_W = width;
    PS2_REZ_H = height;
    PS2_VCNTR_X = 2048;
    PS2_VCNTR_Y = 2048;
    KaVpInit();
    for (om_packet_s &p : om_slots)
        om_packet_reset(&p);
    global_camera = kacamera_s{};
    KaMtxSetIdentity(&global_camera.mtx);
    no_default_font = 1;
    om_stub_set_continue(true);
    KaRndrInitEx(4096);
}

inline void front_teardown()
{
    KaMemFreeFn(stream_outbuf[0], "test", __LINE__);
    KaMemFreeFn(stream_outbuf[1], "test", __LINE__);
    stream_outbuf[0] = stream_outbuf[1] = nullptr;
    om_arena_reset(1);
    om_arena_reset(0);
    for (om_packet_s &p : om_slots)
        om_packet_reset(&p);
}

} // namespace omtest
