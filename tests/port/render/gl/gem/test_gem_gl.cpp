// The gem programs on a real GL 3.3 core context (SDL's offscreen driver):
// one gem quad over an 8x8 render target, drawn through om_be_gem with the
// backend's own vertex uniforms, material and backdrop copy, against a
// striped backdrop.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "gl_fixture.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_becmd.h"
#include "port/render/gl/om_gem.h"
#include "port/render/om_mtlstate.h"
#include "port/render/gl/om_shader.h"
#include "port/render/gl/om_surface.h"
#include "port/render/om_vif.h"

namespace {

// An 8 by 8 RGBA picture is 256 bytes, small enough to read back whole and compare byte for byte.
enum { W = 8, H = 8, TARGET = 0x2000 };

// Eye at the origin looking down +z; the quad at z = 2 fills the view.
const float kClip[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0};

// The view matrix whose product with the GS screen transform of a W by H
// target is m: m x the transform's inverse (a scale and a translation).
void view_for_clip(float out[16], const float m[16])
{
    kamtx_s gs;
    om_be_gs_screen(&gs, 0, 0, W, H);
    const float *g = gs.m;
    // For row vectors the translation sits in the last row, so x' = x * g[0] + g[12] inverts to x
    // = x' / g[0] - g[12] / g[0]. This relies on the GS matrix having nothing else off its
    // diagonal and a last element of 1.
    const float inv[16] = {1 / g[0], 0, 0, 0, 0, 1 / g[5], 0, 0, 0, 0, 1 / g[10], 0,
                           -g[12] / g[0], -g[13] / g[5], -g[14] / g[10], 1};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float v = 0;
            for (int k = 0; k < 4; k++)
                v += m[r * 4 + k] * inv[k * 4 + c];
            out[r * 4 + c] = v;
        }
}

// The GL context and the vertex programs are opened once for the suite; the render target,
// backdrop, quad and one-command packet are rebuilt for each test. A test calls draw() with a look
// and compares the returned pixels with the backdrop or with another draw.
class GemGl : public ::testing::Test {
protected:
    static omtest::GlContext gl;
    static bool ready;
    static std::string why;

    static void SetUpTestSuite()
    {
        // On failure ready stays false, but SetUp meets OM_GL_REQUIRE first, so the missing
        // context is what gets reported.
        if (!gl.open())
            return;
        ready = om_vu_init();
        // The text is copied now because a later SDL call could replace it before SetUp prints it.
        if (!ready)
            why = SDL_GetError();
    }
    static void TearDownTestSuite()
    {
        // The vertex programs are shut down while the context that holds them is still open.
        om_vu_shutdown();
        gl.close();
    }

    void SetUp() override
    {
        OM_GL_REQUIRE(gl);
        ASSERT_TRUE(ready) << why;
        // Starting from zero matters to the orthographic test, which expects backdrop_surf to be
        // still null after a refused draw.
        memset(&om_be, 0, sizeof om_be);
        om_be.scale = 1;
        om_be.frames = 1;
        om_cmd_s t;
        memset(&t, 0, sizeof t);
        t.kind = OM_CMD_TARGET;
        om_ps2tx_surf_s d;
        memset(&d, 0, sizeof d);
        d.id = TARGET;
        d.width = W;
        d.height = H;
        d.alpha = 1;
        // The command carries just the first eight bytes of the surface descriptor.
        memcpy(&t.target.surface, &d, 8);
        t.target.surface_word = 1;
        t.target.width = W;
        t.target.height = H;
        om_be_target(&t);
        ASSERT_NE(om_be.target, nullptr);
        om_glDisable(GL_DEPTH_TEST);

        std::vector<uint8_t> stripes(W * H * 4);
        for (int i = 0; i < W * H; i++) {
            int x = i % W, y = i / W;
            // Red climbs by 32 per column and green by 32 per row, at most 7 * 32 = 224, so no
            // byte overflows; blue alternates between 40 and 200. Pixel (3, 2) is therefore (96,
            // 64, 200), and no two pixels share a colour.
            stripes[4 * i] = (uint8_t)(x * 32);
            stripes[4 * i + 1] = (uint8_t)(y * 32);
            stripes[4 * i + 2] = (uint8_t)((x + y) % 2 ? 200 : 40);
            stripes[4 * i + 3] = 255;
        }
        om_glBindTexture(GL_TEXTURE_2D, om_be.target->colour);
        om_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        om_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, stripes.data());
        om_glBindTexture(GL_TEXTURE_2D, 0);
        // The backdrop is read back from the target instead of taken from stripes, so later
        // comparisons are between pixels that went through the same storage and read path.
        om_glBindFramebuffer(GL_READ_FRAMEBUFFER, om_be.target->fbo);
        om_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        backdrop.resize(W * H * 4);
        om_glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, backdrop.data());

        // A quad about z = 2, larger than the view, whose normal leans a little, in the mesh layout.
        om_mesh_vertex v[4];
        memset(v, 0, sizeof v);
        const float corners[4][2] = {{-3, -3}, {3, -3}, {-3, 3}, {3, 3}};
        for (int i = 0; i < 4; i++) {
            v[i].x = corners[i][0];
            v[i].y = corners[i][1];
            // The plane slopes with x: z is 1.4 at x = -3 and 2.6 at x = 3. Since kClip sets w to
            // z, the edges land at x / w of about -2.1 and 1.2 and at |y / w| of 1.2 or more, so
            // the quad still covers the whole view.
            v[i].z = 2.0f + 0.2f * corners[i][0];
            v[i].w = 0.2f;
            v[i].q = -4096;
        }
        // The two triangles share the edge 1-2 and wind the same way, so culling would treat both
        // alike.
        const uint32_t index[6] = {0, 1, 2, 1, 3, 2};
        om_glGenVertexArrays(1, &vao);
        // The vertex array must be bound before the element buffer and om_vu_attribs, because it
        // records both bindings; draw() then binds the vertex array alone.
        om_glBindVertexArray(vao);
        om_glGenBuffers(2, buffers);
        om_glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        om_glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
        om_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        om_glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof index, index, GL_STATIC_DRAW);
        om_vu_attribs();

        memset(&view, 0, sizeof view);
        view_for_clip(view.view.m, kClip);
        // A material that blends: the gem must draw opaque all the same.
        memset(&mtl, 0, sizeof mtl);
        om_mtl_state_s state;
        om_mtl_state(&state, 1, 0, 0, 0, 0);
        memcpy(mtl.head, &state, sizeof state);
        memset(&frame, 0, sizeof frame);
        // The packet points at the fixture's own view and material, so a test or draw() can change
        // view afterwards and the next om_be_gem sees it without rebuilding the frame.
        frame.views.data = &view;
        frame.views.count = 1;
        frame.materials.data = &mtl;
        frame.materials.count = 1;
        memset(&cmd, 0, sizeof cmd);
        cmd.mtl_index = 0;
        cmd.light_index = -1;
        // Elements 0, 5, 10 and 15 are the diagonal; with the rest zeroed above, the local matrix
        // is the identity and the quad's coordinates are world coordinates.
        for (int i = 0; i < 4; i++)
            cmd.m.local[5 * i] = 1.0f;
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early. Without a context or programs there is
        // nothing to delete; otherwise names still at 0 are ignored by the GL delete calls.
        if (!gl.ready() || !ready)
            return;
        om_glBindVertexArray(0);
        om_glDeleteVertexArrays(1, &vao);
        om_glDeleteBuffers(2, buffers);
        // The surfaces go before the next SetUp clears om_be, which holds the target.
        om_be_surfaces_free();
        om_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        om_glDisable(GL_BLEND);
        // GL keeps an error until it is asked for, so this one check covers the calls of the whole
        // test.
        EXPECT_EQ(om_glGetError(), (GLenum)GL_NO_ERROR);
    }

    // The picture of one gem, RGBA bytes.
    std::vector<uint8_t> draw(uint8_t kind, uint8_t role, float r, float g, float b, bool panel = false)
    {
        // A panel view is marked by an identity camera (indices 0, 5, 10 and 15 set to 1), any
        // other draw here by an all-zero one; the clip transform stays the same in both.
        for (int i = 0; i < 16; i++)
            view.camera.m[i] = panel && i % 5 == 0 ? 1.0f : 0.0f;
        om_glBindTexture(GL_TEXTURE_2D, om_be.target->colour); // the backdrop again
        om_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, backdrop.data());
        om_glBindTexture(GL_TEXTURE_2D, 0);
        // The target's pixels were just replaced through plain GL calls, so a copy taken for an
        // earlier draw must not be used again.
        om_be_copy_forget();
        om_gem_look_s look;
        memset(&look, 0, sizeof look);
        look.kind = kind;
        look.flags = role;
        look.colour[0] = r, look.colour[1] = g, look.colour[2] = b;
        std::vector<uint8_t> px(W * H * 4);
        om_glBindVertexArray(vao);
        // EXPECT is used because an ASSERT can't return from a function that has a result. The 6
        // covers both triangles of the index buffer.
        EXPECT_TRUE(om_be_gem(&frame, &cmd, OM_VU_GEM, &look, 6, 0));
        om_glBindFramebuffer(GL_READ_FRAMEBUFFER, om_be.target->fbo);
        om_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        om_glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    static long brightness(const std::vector<uint8_t> &px)
    {
        // Alpha is left out: it is 255 throughout for an opaque picture and would only add a
        // constant.
        long sum = 0;
        for (size_t i = 0; i < px.size(); i++)
            sum += i % 4 == 3 ? 0 : px[i];
        return sum;
    }

    // Zero is a name GL ignores on deletion, which TearDown needs if SetUp stops before creating
    // them.
    GLuint vao = 0, buffers[2] = {0, 0};
    std::vector<uint8_t> backdrop;
    om_view_s view;
    om_packet_mtl_s mtl;
    om_packet_s frame;
    om_cmd_s cmd;
};

omtest::GlContext GemGl::gl;
std::string GemGl::why;
bool GemGl::ready;

TEST_F(GemGl, StonesAreOpaqueAndColouredByTheirTint)
{
    std::vector<uint8_t> red = draw(OM_GEM_COLOUR, OM_GEM_ROLE_BODY, 1.0f, 0.1f, 0.1f);
    for (int i = 0; i < W * H; i++)
        ASSERT_EQ(red[4 * i + 3], 255) << i; // opaque although the material blends
    EXPECT_EQ(om_be.backdrop_surf, om_be.target) << "the backdrop is a copy of the target";
    EXPECT_NE(red, backdrop);
    std::vector<uint8_t> blue = draw(OM_GEM_COLOUR, OM_GEM_ROLE_BODY, 0.1f, 0.1f, 1.0f);
    // Channels are summed over the picture because single pixels vary with the stripes. The bare
    // backdrop sums to 7168 in red and 7680 in blue, so red can only lead after the red tint has
    // had its effect.
    long rr = 0, rb = 0, br = 0, bb = 0;
    for (int i = 0; i < W * H; i++) {
        rr += red[4 * i], rb += red[4 * i + 2];
        br += blue[4 * i], bb += blue[4 * i + 2];
    }
    EXPECT_GT(rr, rb);
    EXPECT_GT(bb, br);
    EXPECT_GT(brightness(red), 0);
}

TEST_F(GemGl, ClearStoneIgnoresTheTint)
{
    // The two tints swap red and blue, so byte-equal pictures mean that neither channel reaches
    // the result.
    EXPECT_EQ(draw(OM_GEM_CLEAR, OM_GEM_ROLE_BODY, 1.0f, 0.1f, 0.1f),
              draw(OM_GEM_CLEAR, OM_GEM_ROLE_BODY, 0.1f, 0.1f, 1.0f));
}

TEST_F(GemGl, MetalTakesItsBaseReflectanceFromTheTint)
{
    // Green and blue above 0.95 after normalising: silver, whatever red is.
    std::vector<uint8_t> silver = draw(OM_GEM_RELIC, OM_GEM_ROLE_METAL, 2.0f, 2.0f, 2.0f);
    EXPECT_EQ(silver, draw(OM_GEM_RELIC, OM_GEM_ROLE_METAL, 0.4f, 1.0f, 1.0f));
    // Green at 0.7 is below the silver limit, so this tint must give a metal of its own colour.
    std::vector<uint8_t> gold = draw(OM_GEM_RELIC, OM_GEM_ROLE_METAL, 1.0f, 0.7f, 0.2f);
    EXPECT_NE(silver, gold);
    long gr = 0, gb = 0;
    for (int i = 0; i < W * H; i++)
        gr += gold[4 * i], gb += gold[4 * i + 2];
    EXPECT_GT(gr, gb);
}

TEST_F(GemGl, PanelGemsShineLess)
{
    // Tint, kind and geometry are equal in both draws; the camera matrix alone differs, so a drop
    // in the sum comes from the panel case. Both roles are tried since body and metal are separate
    // looks.
    for (uint8_t role : {(uint8_t)OM_GEM_ROLE_BODY, (uint8_t)OM_GEM_ROLE_METAL}) {
        long full = brightness(draw(OM_GEM_CRYSTAL, role, 0.3f, 1.0f, 0.4f, false));
        long panel = brightness(draw(OM_GEM_CRYSTAL, role, 0.3f, 1.0f, 0.4f, true));
        EXPECT_LT(panel, full) << (int)role;
    }
}

TEST_F(GemGl, AnOrthographicViewDrawsTheUsualWay)
{
    om_gem_look_s look;
    memset(&look, 0, sizeof look);
    look.kind = OM_GEM_CRYSTAL;
    look.flags = OM_GEM_ROLE_BODY;
    // The last column is (0, 0, 0, 1), so w is 1 for any point and there is no finite eye position
    // for the gem programs.
    const float ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    view_for_clip(view.view.m, ortho);
    om_glBindVertexArray(vao);
    // False tells the caller to draw the command itself; the two checks below show that the target
    // was left as it was.
    EXPECT_FALSE(om_be_gem(&frame, &cmd, OM_VU_GEM, &look, 6, 0));
    EXPECT_EQ(om_be.backdrop_surf, nullptr) << "nothing was copied for it";
    std::vector<uint8_t> px(W * H * 4);
    om_glBindFramebuffer(GL_READ_FRAMEBUFFER, om_be.target->fbo);
    om_glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(px, backdrop) << "and nothing drawn";
}

} // namespace
