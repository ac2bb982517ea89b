// The fog and a spot light from the game thread's commands to pixels: the
// frame is built by the render front end and the effect drawing, published,
// and drawn by the whole backend frame on a real GL 3.3 core context (SDL's
// offscreen driver), then read back from the screen surface.
#include <gtest/gtest.h>

#include <string.h>

#include "gl_fixture.h"
#include "ka3d/kacamera.h"
#include "ka3d/kafont.h"
#include "ka3d/kalightfx.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/kavport.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kaps2/ps2video.h"
#include "port/host/om_stubs.h"
#include "port/render/gl/om_backend.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_fog.h"
#include "port/render/front/om_lightfx.h"
#include "port/render/om_mtlstate.h"
#include "port/render/om_packet.h"
#include "port/render/gl/om_surface.h"
#include "tests/port/render/support/front_fixture.h"
#include "tests/port/render/support/wall_fixture.h"
#include "tests/support/om_test_camera.h"

namespace {

enum { W = 64, H = 32 };

using Px = omtest::ScreenPx;

class LightFxGl : public ::testing::Test {
protected:
    static omtest::GlContext gl;
    kamtl_s effect;

    static void SetUpTestSuite() { gl.open(); }
    static void TearDownTestSuite() { gl.close(); }

    void SetUp() override
    {
        OM_GL_REQUIRE(gl);
        ASSERT_TRUE(om_backend_init()) << SDL_GetError();
        omtest::front_setup(W, H);
        om_test_camera();
        KaLightInit();

        // The effects' material: blended, depth tested, no depth writes.
        memset(&effect, 0, sizeof effect);
        om_mtl_state_s st;
        memset(&st, 0, sizeof st);
        st.blend = 1;
        st.alpha = 0x44;
        st.ztest = OM_MTL_ZTEST_LEQUAL;
        st.zmask = 1;
        memcpy(om_rndr_state(&effect), &st, sizeof st);
        effect.inuse = 1;
        KaLgtSurf[9] = &effect;
        om_fog_options(100, 0, 0);
    }
    void TearDown() override
    {
        KaLgtSurf[9] = nullptr;
        if (!gl.ready())
            return;
        omtest::front_teardown();
        EXPECT_EQ(om_glGetError(), (GLenum)GL_NO_ERROR);
        om_backend_shutdown();
    }

    static void wall(float zl, float zr, uint32_t colour) { omtest::wall_draw(W, H, zl, zr, colour); }
    static void draw() { omtest::screen_draw(W, H); }
    static Px at(int x, int y) { return omtest::screen_at(x, y); }
};
omtest::GlContext LightFxGl::gl;

TEST_F(LightFxGl, FogThickensWithTheDepthAlreadyDrawn)
{
    // The wall runs from inside the fog's near distance to beyond its far
    // one; the fog is blue.
    wall(5.0f, 300.0f, 0x800000FFu);
    KaLightFog(10.0f, 100.0f, (int)0x80FF0000, 0, 0);
    KaLightFogDraw(0);
    draw();

    Px nearest = at(0, H / 2), farthest = at(W - 1, H / 2);
    EXPECT_EQ(nearest.r, 255) << "nearer than the fog: untouched";
    EXPECT_EQ(nearest.b, 0);
    EXPECT_LT(farthest.r, 8) << "beyond the fog: its colour";
    EXPECT_GT(farthest.b, 247);
    int last_b = -1;
    for (int x = 0; x < W; x += 4) {
        Px p = at(x, H / 2);
        EXPECT_GE(p.b, last_b) << x;
        EXPECT_GE(p.r + p.b, 254) << "a mix of the wall and the fog: " << x;
        EXPECT_LE(p.r + p.b, 255) << x;
        last_b = p.b;
    }
    int mixed = 0;
    for (int x = 0; x < W; x++)
        mixed += at(x, H / 2).b > 8 && at(x, H / 2).b < 247;
    EXPECT_GT(mixed, 4) << "the fog thickens over a range of depths";
    // The fog keeps to the depth, not the rows.
    EXPECT_EQ(at(W - 1, 0).b, farthest.b);
}

TEST_F(LightFxGl, ASpotLightsTheWallOnlyInsideItsSphere)
{
    struct Case {
        const char *what;
        float wall_z;
        bool lit;
    } cases[] = {{"the wall through the spot", 20.0f, true}, {"the wall far behind it", 300.0f, false}};
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        wall(c.wall_z, c.wall_z, 0x80404040u);
        kavec_s p = {0, 0, 20};
        KaLightAddSpot(&p, 1.0f, (int)0x80FFFFFF, 2); // added to the picture
        KaLightProcessSpot(0);
        draw();
        Px centre = at(W / 2, H / 2), corner = at(1, 1);
        EXPECT_EQ(corner.r, 0x40) << c.what;
        if (c.lit) {
            EXPECT_GT(centre.r, 0x40 + 32) << c.what;
            EXPECT_EQ(centre.r, centre.b) << c.what;
        } else {
            EXPECT_EQ(centre.r, 0x40) << c.what;
        }
    }
}

} // namespace
