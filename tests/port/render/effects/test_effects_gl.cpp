// One frame of a hand-made scene through the program's real per-frame path:
// the scene drawn by the render front end, the effect pass, the frame packet
// and the whole backend frame on a real GL 3.3 core context (SDL's offscreen
// driver), checked by the screen's pixels.
#include <gtest/gtest.h>

#include <string.h>

#include "gl_fixture.h"
#include "ka3d/kacamera.h"
#include "ka3d/kafont.h"
#include "ka3d/kahgobj.h"
#include "ka3d/kalightfx.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/kavport.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kaps2/ps2video.h"
#include "port/host/om_stubs.h"
#include "port/render/om_backend.h"
#include "port/render/om_draw.h"
#include "port/render/om_fog.h"
#include "port/render/om_lightfx.h"
#include "port/render/om_mtlstate.h"
#include "port/render/om_packet.h"
#include "port/render/om_surface.h"
#include "tests/port/render/support/front_fixture.h"
#include "tests/port/render/support/wall_fixture.h"

namespace {

enum { W = 64, H = 32 };

using Px = omtest::ScreenPx;

class EffectsGl : public ::testing::Test {
protected:
    static omtest::GlContext gl;

    static void SetUpTestSuite() { gl.open(); }
    static void TearDownTestSuite() { gl.close(); }

    void SetUp() override
    {
        OM_GL_REQUIRE(gl);
        ASSERT_TRUE(om_backend_init()) << SDL_GetError();
        omtest::front_setup(W, H);
        kacamera_s *c = KaCameraCreate();
        c->nearclip = 1.0f;
        c->farclip = 1000.0f;
        KaCameraSet(c);
        KaCameraDestroy(c);
        KaLightInit();
        KaTexInit();
        KaMtlInit();
        KaLightMatInit();
        KaLightFog(0.0f, 0.0f, 0, 0, 0);

        om_fog_options(100, 0, 0);
    }
    void TearDown() override
    {
        if (!gl.ready())
            return;
        omtest::front_teardown();
        EXPECT_EQ(om_glGetError(), (GLenum)GL_NO_ERROR);
        KaMtlClose();
        KaTexClose();
        om_backend_shutdown();
    }

    static void wall(float zl, float zr, uint32_t colour) { omtest::wall_draw(W, H, zl, zr, colour); }
    static void draw() { omtest::screen_draw(W, H); }
    static Px at(int x, int y) { return omtest::screen_at(x, y); }
};
omtest::GlContext EffectsGl::gl;

// The effect surfaces and materials are the light unit's own, made as the
// game makes them when it starts.
TEST_F(EffectsGl, TheEffectPassFogsTheFarPixels)
{
    wall(5.0f, 300.0f, 0x800000FFu);
    KaLightFog(10.0f, 100.0f, (int)0x80FF0000, 0, 0);
    kavec_s ref = {0, 0, 0};
    KaRndrFx(0, &ref);
    draw();
    Px nearest = at(0, H / 2), farthest = at(W - 1, H / 2);
    EXPECT_EQ(nearest.r, 255) << "nearer than the fog: untouched";
    EXPECT_EQ(nearest.b, 0);
    EXPECT_LT(farthest.r, 8) << "beyond the fog: its colour";
    EXPECT_GT(farthest.b, 247);
}

// A round caster between the eye and the wall, the light along the view:
// its shadow falls on the wall right behind it, in the middle of the screen,
// through the shadow surface, its stencil marks and the composite.
TEST_F(EffectsGl, ACasterBeforeTheWallShadowsThePixelsBehindIt)
{
    wall(30.0f, 30.0f, 0x80808080u);
    // A sphere of radius 3 at z = 20 in the caster's joint space.
    float sphere[12] = {0, 0, 20, 3, 0, 0, 0, 3, 0, 0, 0, 3};
    KAELLIPSOID_s shape;
    memcpy(&shape, sphere, sizeof shape);
    karndrshadstore_s *e = &shadstore[0];
    memset(e, 0, sizeof *e);
    KaMtxSetIdentity(&e->mtx);
    e->shadow.ellipsoids = &shape;
    e->shadow.nellipsoids = 1;
    shadstorecnt = 1;
    // Lengthened by the extrusion factor the volume runs to z = 40, through
    // the wall.
    kavec_s dir = {0.0f, 0.0f, 5.0f};
    KaRndrShadowDirCol(&dir, 0x10404040);
    kavec_s ref = {0, 0, 0};
    KaRndrFx(0, &ref);
    draw();
    EXPECT_EQ(shadstorecnt, 0) << "the pass empties the store";
    struct Probe {
        const char *what;
        int x, y;
        bool shadowed;
    } probes[] = {
        {"behind the caster", W / 2, H / 2, true},
        {"towards the shadow's left edge", W / 2 - 5, H / 2, true},
        {"towards its top", W / 2, H / 2 - 3, true},
        {"the top left corner", 0, 0, false},
        {"the bottom right corner", W - 1, H - 1, false},
        {"left of the shadow", 10, H / 2, false},
        {"right of it", W - 10, H / 2, false},
        {"above it", W / 2, 3, false},
        {"below it", W / 2, H - 4, false},
    };
    for (const Probe &pr : probes) {
        Px p = at(pr.x, pr.y);
        if (pr.shadowed) {
            EXPECT_LT(p.r, 128) << pr.what;
            EXPECT_GT(p.r, 0) << pr.what << ": darkened by the shadow colour, not blacked out";
        } else {
            EXPECT_EQ(p.r, 128) << pr.what;
        }
    }
}

} // namespace
