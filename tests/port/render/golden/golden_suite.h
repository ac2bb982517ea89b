// A test suite drawing the golden world: one GL context, backend and game
// side for the whole suite, and for each case a fresh host0 folder with the
// real heap, assets and video services behind the file layer. A case's
// SetUp starts with OM_GL_REQUIRE(gl) and ASSERT_TRUE(ready) << why, then
// begin(), then writes and loads its world.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "gl_fixture.h"
#include "golden_image.h"
#include "golden_scene.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "port/assets/om_ghg.h"
#include "port/assets/om_gscn.h"
#include "port/host/om_game.h"
#include "port/host/om_stubs.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_besetup.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#define OM_TEST_SERVICES_VIDEO
#include "tests/kacore/kafile_host0.h"
#include "tests/support/om_test_services.h"

namespace golden {

class Suite : public ::testing::Test {
protected:
    inline static omtest::GlContext gl;
    inline static bool ready;
    inline static std::string why;
    inline static world_s world;
    std::string dir;

    static void side_free(om_heap_side_s *side)
    {
        om_gscn_side_free(side);
        om_ghg_side_free(side);
    }

    // A stop of the game side ends the run at once with its text, rather
    // than parking this thread.
    static void stop(const char *text)
    {
        fprintf(stderr, "the game side stopped: %s\n", text);
        abort();
    }

    static void SetUpTestSuite()
    {
        om_game_on_fatal(stop);
        // Lights and shadows the draw path reaches may have no bodies yet:
        // their stubs answer and the frame goes on.
        om_stub_set_continue(true);
        if (!gl.open(GAME_W, GAME_H))
            return;
        ready = om_backend_init() && om_game_init(true, 60);
        if (!ready) {
            why = SDL_GetError();
            return;
        }
        om_be_options_s o = {};
        o.scale = 1;
        o.gems = 1;
        om_backend_set_options(&o);
    }
    static void TearDownTestSuite()
    {
        if (gl.ready()) {
            om_backend_shutdown();
            om_game_shutdown();
        }
        gl.close();
    }

    // The services and the file layer of a case; its files go to a fresh
    // host0 folder named after the suite.
    void begin(const char *suite)
    {
        om_test_services_doubles();
        om_test_services_real_heap();
        om_heap_services.side_free = side_free;
        om_test_services_real_assets();
        om_test_services_real_video();
        dir = kafile_host0::setup(suite);
        KaErrorLogInit();
        kafile_buffering_enabled = 0;
        kafile_try_packed = 0;
        curr_dat = nullptr;
        KaFileInitEx(0, 0);
    }

    // Compares a picture with refs/<name>.png, or writes the reference when
    // OM_GOLDEN_UPDATE is 1; a failing frame leaves its reference beside it.
    void expect_reference(const image_s &im, const std::string &refs, const std::string &name)
    {
        std::string ref = refs + name + ".png";
        const char *update = getenv("OM_GOLDEN_UPDATE");
        if (update && update[0] == '1') {
            ASSERT_TRUE(write_png(ref, im)) << ref;
            return;
        }
        image_s want;
        ASSERT_TRUE(read_png(ref, &want)) << "no reference " << ref << " (OM_GOLDEN_UPDATE=1 writes it)";
        diff_s d = diff(im, want);
        double share = (double)d.pixels / ((double)im.w * im.h);
        if (share > kPixelShare)
            write_png(dir + name + ".want.png", want);
        EXPECT_LE(share, kPixelShare) << name << ": " << d.pixels << " pixels differ from the reference; the frame is "
                                      << dir << name << ".png";
    }
};

} // namespace golden
