// The loading screens' time tunnel from the game's calls to pixels: built by
// the render front end, published and drawn by the whole backend frame on a
// real GL context, then read back. Its first three frames leave the screen
// as cleared; the fourth is full of its coloured lights. The fourth frame's
// picture is written to the test folder (tunnel4.png) to be looked at.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "game/cloudfx.h"
#include "gl_fixture.h"
#include "ka3d/karndr.h"
#include "ka3d/kamtl.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_surface.h"
#include "port/render/om_mtlstate.h"
#include "port/libm/om_libm.h"
#include "tests/port/render/golden/golden_image.h"
#include "tests/port/render/support/front_fixture.h"
#include "tests/port/render/support/wall_fixture.h"
#include "tests/support/om_test_camera.h"

namespace {

enum { W = 320, H = 224 };

class TunnelGl : public ::testing::Test {
protected:
    static omtest::GlContext gl;
    kamtl_s mtl;
    static void SetUpTestSuite() { gl.open(); }
    static void TearDownTestSuite() { gl.close(); }
    void SetUp() override
    {
        OM_GL_REQUIRE(gl);
        ASSERT_TRUE(om_backend_init()) << SDL_GetError();
        omtest::front_setup(W, H);
        om_test_camera();
        clouds_rs = nullptr;
        CloudFxInit();
        // The tunnel's sprites add up over what is drawn ((Cs - 0) x As +
        // Cd), with no depth writes; untextured here.
        memset(&mtl, 0, sizeof mtl);
        om_mtl_state_s st;
        memset(&st, 0, sizeof st);
        st.blend = 1;
        st.alpha = 0x48;
        st.ztest = OM_MTL_ZTEST_LEQUAL;
        st.zmask = 1;
        memcpy(om_rndr_state(&mtl), &st, sizeof st);
        mtl.inuse = 1;
    }
    void TearDown() override
    {
        ttmtl = nullptr;
        clouds_rs = nullptr;
        if (!gl.ready())
            return;
        omtest::front_teardown();
        om_backend_shutdown();
    }
    // One loading-screen frame; the screen's brightest channel sum.
    int frame(golden::image_s *picture = nullptr)
    {
        KaRndrBeginSceneEx(-1, KARNDR_ZBUF_DEFAULT, 0);
        KaRndrClear(0, 0, 1.0f);
        TimeTunnelRender();
        KaRndrEndSceneEx(0);
        omtest::screen_draw(W, H);
        int brightest = 0;
        if (picture) {
            picture->w = W;
            picture->h = H;
            picture->rgb.assign((size_t)W * H * 3, 0);
        }
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                omtest::ScreenPx p = omtest::screen_at(x, y);
                brightest = std::max(brightest, p.r + p.g + p.b);
                if (picture) {
                    uint8_t *o = &picture->rgb[((size_t)y * W + (size_t)x) * 3];
                    o[0] = (uint8_t)p.r;
                    o[1] = (uint8_t)p.g;
                    o[2] = (uint8_t)p.b;
                }
            }
        return brightest;
    }
};
omtest::GlContext TunnelGl::gl;

} // namespace

TEST_F(TunnelGl, TheTunnelShowsFromItsFourthFrame)
{
    om_srand(11);
    void *cursor = nullptr;
    TimeTunnelInit(&cursor, nullptr);
    ttmtl = &mtl;
    for (int f = 1; f <= 3; f++)
        EXPECT_EQ(frame(), 0) << "frame " << f;
    golden::image_s picture;
    EXPECT_GT(frame(&picture), 0);
    const char *tmp = getenv("OM_TEST_TMP");
    const std::string out = std::string(tmp ? tmp : ".") + "/tunnel4.png";
    EXPECT_TRUE(golden::write_png(out, picture)) << out;
    TimeTunnelClose();
}
