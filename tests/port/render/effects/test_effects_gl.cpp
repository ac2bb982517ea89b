// One frame of a hand-made scene through the program's real per-frame path:
// the scene drawn by the render front end, the effect pass, the frame packet
// and the whole backend frame on a real GL 3.3 core context (SDL's offscreen
// driver), checked by the screen's pixels.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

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
#include "ka3d/kawater.h"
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
#include "port/render/om_vif.h"
#include "tests/ka3d/kawater/water_scene.h"
#include "tests/port/render/support/front_fixture.h"
#include "tests/port/render/support/wall_fixture.h"
#include "tests/support/om_test_camera.h"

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
        om_test_camera();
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
    // The whole screen, row by row from the top, read at once.
    static std::vector<Px> screen()
    {
        std::vector<Px> out;
        om_be_surf_s *s = om_be_screen();
        EXPECT_NE(s, nullptr);
        if (!s)
            return out;
        const int sw = s->width * s->scale, sh = s->height * s->scale;
        std::vector<uint8_t> p((size_t)(sw * sh * 4));
        om_glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
        om_glReadPixels(0, 0, sw, sh, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const uint8_t *q = &p[(size_t)((((s->height - 1 - y) * s->scale) * sw + x * s->scale) * 4)];
                out.push_back({q[0], q[1], q[2]});
            }
        return out;
    }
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

// A surface of water over the left half of the view, in front of the wall:
// the water unit takes it out of the scene's drawing and draws it itself
// between the scene and the effect pass, through its screen copy and its
// two passes. Where it lies the picture changes; elsewhere it stays the
// frame drawn without water.
TEST_F(EffectsGl, WaterDrawsOverItsOwnPartOfTheFrameAlone)
{
    kavec_s ref = {0, 0, 0};
    wall(30.0f, 30.0f, 0x80808080u);
    KaRndrFx(0, &ref);
    draw();
    const std::vector<Px> dry = screen();

    // Far past the screen's edges on three sides, x = 0 (the screen's middle)
    // on the fourth.
    om_mesh_vertex v[4];
    memset(v, 0, sizeof v);
    const float xs[2] = {-100.0f, 0.0f}, ys[2] = {-100.0f, 100.0f};
    for (int k = 0; k < 4; k++) {
        v[k].x = xs[k & 1];
        v[k].y = ys[k >> 1];
        v[k].z = 10.0f;
        v[k].w = 1.0f;
        v[k].r = v[k].g = v[k].b = v[k].a = 128;
    }
    uint32_t tris[6] = {0, 1, 2, 1, 3, 2};
    om_mesh *mesh = (om_mesh *)SDL_calloc(1, sizeof *mesh);
    mesh->vertices = v;
    mesh->indices = tris;
    mesh->vertex_count = 4;
    mesh->triangle_count = 2;
    om_job_s up = {OM_JOB_UPLOAD_MESH, mesh, 0};
    om_be_job(&up);

    // Untextured, so that the surface pass shows its vertex colour.
    kamtl_s *surface = omtest::scene_mtl(KAWATER_SURFACE, -1);
    omtest::WaterScene sc;
    sc.mesh = mesh;
    sc.objects({{surface}});
    sc.gobjs[0].bbox_min = {-100.0f, -100.0f, 10.0f};
    sc.gobjs[0].bbox_max = {0.0f, 100.0f, 10.0f};
    sc.instances({0});
    KaWaterInit(sc.scene());
    ASSERT_EQ(nwinst, 1);
    ASSERT_EQ(get_screen, 1);

    wall(30.0f, 30.0f, 0x80808080u);
    KaWaterRender(sc.scene());
    KaRndrFx(0, &ref);
    draw();
    const std::vector<Px> wet = screen();

    int changed = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const Px a = dry[(size_t)(y * W + x)], b = wet[(size_t)(y * W + x)];
            const bool same = a.r == b.r && a.g == b.g && a.b == b.b;
            // A pixel either side of the middle may go either way.
            if (x < W / 2 - 1)
                changed += !same;
            else if (x > W / 2)
                EXPECT_TRUE(same) << "outside the water at " << x << "," << y;
        }
    EXPECT_EQ(changed, (W / 2 - 1) * H) << "every pixel under the water";

    nwinst = 0;
    mesh->vertices = nullptr; // the test's arrays
    mesh->indices = nullptr;
    om_job_s fr = {OM_JOB_FREE_MESH, mesh, 0};
    om_be_job(&fr);
}

} // namespace
