// The particle system set up as a level starts it, with effect types the
// tests write into the table, and the render streams the draws reach.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "gamelib/debris.h"
#include "gamelib/edbits.h"
#include "ka3d/kacamera.h"
#include "ka3d/kafont.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kaps2/ps2dma.h"
#include "port/host/om_stubs.h"
#include "port/libm/om_libm.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_key.h"
#include "port/render/om_packet.h"
#include "port/render/front/om_stream.h"
#include "tests/kasound/kasound/sound_server.h"
#include "tests/port/assets/console_image.h"
#include "tests/support/om_test_stubs.h"

namespace debfix {

inline std::vector<om_drawrec_s *> records(const rndrstream_s *s)
{
    std::vector<om_drawrec_s *> out;
    for (om_drawrec_s *r = (om_drawrec_s *)s->t_base.voidptr; r; r = r->next)
        out.push_back(r);
    return out;
}

// A type that emits one particle a frame for ever, lives 1 s, draws nothing
// special; the tests change what they look at.
inline debinfo_s plain_type(const char *name)
{
    debinfo_s t = effecttypes[0];
    memset(t.name, 0, sizeof t.name);
    strncpy(t.name, name, sizeof t.name - 1);
    t.genrate = 1;
    t.ontime = 1;
    t.offtime = 0;
    t.life = 1.0f;
    t.totalptls = 60;
    t.farcut = 1000.0f;
    t.emitspeed = 0.0f;
    return t;
}

class DebrisTest : public console_image::LoaderTest {
protected:
    enum { SOUND_ROWS = 8 };
    GameSound sounds[SOUND_ROWS];
    // Effect sounds that reached the sound driver's server.
    static uint32_t sounds_played() { return sound_server::heard(); }
    void SetUp() override
    {
        console_image::LoaderTest::SetUp();
        static bool once;
        if (!once) {
            KaTrigInit();
            once = true;
        }
        om_stub_set_continue(true);
        for (om_packet_s &p : om_slots)
            om_packet_reset(&p);
        KaMtxSetIdentity(&global_camera.mtx);
        no_default_font = 1;
        KaRndrInitEx(4096);
        KaMtlInit();
        KaTexInit();
        om_srand(1);
        for (int i = 2; i < DEB_TYPES; i++) {
            effecttypes[i] = effecttypes[0];
            debtab[i] = nullptr;
        }
        effect_types_used = 2;
        DebrisSetup();
        CutoffCameraVec = nullptr;
        debris_render_group = 0;
        render_debris_enabled = 1;
        globalframes = 0;
        memset(object_switches, 0, sizeof object_switches);
        // Sound ids 0..7 name rows of a global table, so an effect sound
        // reaches the engine's positional sound.
        memset(sounds, 0, sizeof sounds);
        edbitsRegisterSfx(sounds, nullptr, SOUND_ROWS, SOUND_ROWS);
        // The effects are added at the origin, where the listener stands:
        // every effect sound is heard at full volume.
        sound_server::hear({0, 0, 0}, 15.0f, SOUND_ROWS);
    }
    void TearDown() override
    {
        edbitsRegisterSfx(nullptr, nullptr, 0, 0);
        sound_server::unhear();
        KaRndrOTInit();
        KaMemFreeFn(stream_outbuf[0], "test", __LINE__);
        KaMemFreeFn(stream_outbuf[1], "test", __LINE__);
        stream_outbuf[0] = stream_outbuf[1] = nullptr;
        om_arena_reset(1);
        om_arena_reset(0);
        for (om_packet_s &p : om_slots)
            om_packet_reset(&p);
        SDL_free(om_ik.occ_keys);
        SDL_free(om_ik.occ_counts);
        om_ik = om_ik_s{};
    }
    // Puts a type into slot i of the table.
    int add_type(int i, const debinfo_s &t)
    {
        effecttypes[i] = t;
        effecttypes[i].DmaDebTypePointer = nullptr;
        effecttypes[i].varkey = -1;
        debtab[i] = &effecttypes[i];
        if (effect_types_used <= i)
            effect_types_used = i + 1;
        return i;
    }
    // Particles written on this tick (their birth is the clock's time).
    static int born_now(const debkeydatatype_s &k)
    {
        int n = 0;
        for (int c = 0; c < k.nchunks; c++)
            for (const debpart_s &p : k.chunks[c]->ptls)
                n += p.birth == globaltime && p.rate != DEB_RATE_NONE;
        return n;
    }
};

} // namespace debfix
