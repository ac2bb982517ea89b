// The gem programs on a real GL 3.3 core context (SDL's offscreen driver):
// one gem quad over an 8x8 target, drawn through om_be_gem with the backend
// services stood in by the fixture, against a striped backdrop.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "port/render/om_gem.h"
#include "port/render/om_platform.h"
#include "port/render/om_shader.h"
#include "port/render/om_vif.h"

namespace {

// Every test draws one indexed quad through om_be_gem, or sees it refused, and most judge the
// bytes read back from a colour texture. The suite opens one window and starts the programs once;
// SetUp then makes the target, the backdrop, the quad and a one-view frame, and installs the four
// be_ functions in om_gem_be. Through these the renderer gets a fixed matrix, a fixed material and
// the backdrop, whose requests are counted. draw() sets the camera, clears, draws and reads back,
// so tests compare pictures with each other and need no stored reference.
enum { W = 8, H = 8 };

// RTLD_NOLOAD only looks up a library already in the process, and RTLD_NODELETE keeps it mapped
// after its last close. The main program comes with an empty name and is passed over.
int pin_library(struct dl_phdr_info *info, size_t, void *)
{
    // SDL_Quit unloads the driver, and with it the driver's one-time
    // allocations the leak checker would then call leaks.
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // Zero lets dl_iterate_phdr go on; any other value would stop it here and leave the later
    // libraries unpinned.
    return 0;
}

void quiet_box(const char *, const char *) {}

// Eye at the origin looking down +z; the quad at z = 2 fills the view.
const float kClip[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0};
// At file scope because be_backdrop is called through a plain function pointer and has no fixture
// to reach.
GLuint backdrop_tex;
int backdrops;

void be_object(const om_packet_s *, const om_cmd_s *, int, float init[OM_VU_INIT_ROWS][4])
{
    memset(init, 0, sizeof(float) * 4 * OM_VU_INIT_ROWS);
    // The 16 floats fill the first four rows of init; the rest stay zero.
    memcpy(init, kClip, sizeof kClip);
}
void be_clip(const om_packet_s *, const om_cmd_s *, float m[16]) { memcpy(m, kClip, sizeof kClip); }
void be_material(om_vu_material *out, const om_packet_s *, int32_t)
{
    memset(out, 0, sizeof *out);
    out->state.ztest = 1;
    out->state.blend = 1; // the gem must draw opaque all the same
    out->state.alpha = 0x44;
}
GLuint be_backdrop(void)
{
    backdrops++;
    return backdrop_tex;
}

// A missing context skips a test, while a context whose programs do not start fails it. Both
// reasons reach the tests through the static why.
class GemGl : public ::testing::Test {
protected:
    static om_window_s window;
    static std::string why;
    static bool ready;

    static void SetUpTestSuite()
    {
        // Must precede om_platform_init, as SDL picks its video driver when that subsystem starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        om_platform_box = quiet_box;
        if (!om_platform_init(&window, "Varlodex: Olmrake", 64, 64)) {
            why = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
            return;
        }
        // Runs after the window exists, when the driver is loaded and can be found in the list.
        dl_iterate_phdr(pin_library, nullptr);
        ready = om_vu_init();
        if (!ready)
            why = SDL_GetError();
    }
    static void TearDownTestSuite()
    {
        om_vu_shutdown();
        om_platform_shutdown(&window);
    }

    void SetUp() override
    {
        if (!window.context)
            GTEST_SKIP() << why;
        ASSERT_TRUE(ready) << why;
        om_glGenFramebuffers(1, &fbo);
        om_glGenTextures(1, &colour);
        om_glBindTexture(GL_TEXTURE_2D, colour);
        om_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        om_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        om_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        ASSERT_EQ(om_glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
        om_glViewport(0, 0, W, H);
        om_glDisable(GL_DEPTH_TEST);

        std::vector<uint8_t> stripes(W * H * 4);
        for (int i = 0; i < W * H; i++) {
            int x = i % W, y = i / W;
            // Red climbs by 32 a column and green by 32 a row, so no two texels are alike. Texel
            // (3, 2) is 96, 64, 200.
            stripes[4 * i] = (uint8_t)(x * 32);
            stripes[4 * i + 1] = (uint8_t)(y * 32);
            stripes[4 * i + 2] = (uint8_t)((x + y) % 2 ? 200 : 40);
            stripes[4 * i + 3] = 255;
        }
        om_glGenTextures(1, &backdrop_tex);
        om_glBindTexture(GL_TEXTURE_2D, backdrop_tex);
        // The default minifying filter wants mipmaps, and this texture has one level: without this
        // it would be incomplete and not sample.
        om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        om_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        om_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, stripes.data());

        // A quad about z = 2, larger than the view, whose normal leans a little, in the mesh layout.
        om_mesh_vertex v[4];
        memset(v, 0, sizeof v);
        const float corners[4][2] = {{-3, -3}, {3, -3}, {-3, 3}, {3, 3}};
        for (int i = 0; i < 4; i++) {
            v[i].x = corners[i][0];
            v[i].y = corners[i][1];
            // z runs from 1.4 at x = -3 to 2.6 at x = 3. Even at the far edge 3 / 2.6 = 1.15 lies
            // outside the view, so the leaning quad still covers every pixel.
            v[i].z = 2.0f + 0.2f * corners[i][0];
            v[i].w = 0.2f;
            v[i].q = -4096;
        }
        const uint32_t index[6] = {0, 1, 2, 1, 3, 2};
        om_glGenVertexArrays(1, &vao);
        // Bound before the buffers, because the vertex array records the element buffer and the
        // attribute layout set while it is bound.
        om_glBindVertexArray(vao);
        om_glGenBuffers(2, buffers);
        om_glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        om_glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
        om_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        om_glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof index, index, GL_STATIC_DRAW);
        om_vu_attribs();

        memset(&view, 0, sizeof view);
        memset(&frame, 0, sizeof frame);
        // The frame points at the member, so draw() can change view.camera later without touching
        // frame.
        frame.views.data = &view;
        frame.views.count = 1;
        memset(&cmd, 0, sizeof cmd);
        cmd.mtl_index = -1;
        for (int i = 0; i < 4; i++)
            cmd.m.local[5 * i] = 1.0f;
        // Installed afresh for each test, so one that replaces an entry does not disturb the next.
        om_gem_be = {be_object, be_clip, be_material, be_backdrop};
        backdrops = 0;
    }
    void TearDown() override
    {
        // TearDown runs after a skipped or failed SetUp too, and in these two cases no GL object
        // was made.
        if (!window.context || !ready)
            return;
        om_gem_be = {};
        om_glBindVertexArray(0);
        om_glDeleteVertexArrays(1, &vao);
        om_glDeleteBuffers(2, buffers);
        om_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        om_glDeleteFramebuffers(1, &fbo);
        om_glDeleteTextures(1, &colour);
        om_glDeleteTextures(1, &backdrop_tex);
        om_glDisable(GL_BLEND);
        EXPECT_EQ(om_glGetError(), (GLenum)GL_NO_ERROR);
    }

    // The picture of one gem, RGBA bytes.
    std::vector<uint8_t> draw(uint8_t kind, uint8_t role, float r, float g, float b, bool panel = false)
    {
        // The condition groups as panel && (i % 5 == 0): a panel gets the identity camera,
        // anything else all zeros.
        for (int i = 0; i < 16; i++)
            view.camera.m[i] = panel && i % 5 == 0 ? 1.0f : 0.0f;
        // Alpha starts at 0, so 255 in the picture shows that the gem wrote the pixel.
        om_glClearColor(0, 0, 0, 0);
        om_glClear(GL_COLOR_BUFFER_BIT);
        om_gem_look_s look;
        memset(&look, 0, sizeof look);
        look.kind = kind;
        look.flags = role;
        look.colour[0] = r, look.colour[1] = g, look.colour[2] = b;
        std::vector<uint8_t> px(W * H * 4);
        om_glBindVertexArray(vao);
        EXPECT_TRUE(om_be_gem(&frame, &cmd, OM_VU_GEM, &look, 6, 0));
        om_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        om_glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    static long brightness(const std::vector<uint8_t> &px)
    {
        // Alpha is left out, since it would add the same amount to every opaque picture.
        long sum = 0;
        for (size_t i = 0; i < px.size(); i++)
            sum += i % 4 == 3 ? 0 : px[i];
        return sum;
    }

    GLuint fbo = 0, colour = 0, vao = 0, buffers[2] = {0, 0};
    om_view_s view;
    om_packet_s frame;
    om_cmd_s cmd;
};

om_window_s GemGl::window;
std::string GemGl::why;
bool GemGl::ready;

TEST_F(GemGl, StonesAreOpaqueAndColouredByTheirTint)
{
    std::vector<uint8_t> red = draw(OM_GEM_COLOUR, OM_GEM_ROLE_BODY, 1.0f, 0.1f, 0.1f);
    for (int i = 0; i < W * H; i++)
        ASSERT_EQ(red[4 * i + 3], 255) << i; // opaque although the material blends
    EXPECT_EQ(backdrops, 1);
    std::vector<uint8_t> blue = draw(OM_GEM_COLOUR, OM_GEM_ROLE_BODY, 0.1f, 0.1f, 1.0f);
    long rr = 0, rb = 0, br = 0, bb = 0;
    // Channels are summed over all 64 pixels, because the striped backdrop makes single pixels
    // uneven.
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
    EXPECT_EQ(draw(OM_GEM_CLEAR, OM_GEM_ROLE_BODY, 1.0f, 0.1f, 0.1f),
              draw(OM_GEM_CLEAR, OM_GEM_ROLE_BODY, 0.1f, 0.1f, 1.0f));
}

TEST_F(GemGl, MetalTakesItsBaseReflectanceFromTheTint)
{
    // Green and blue above 0.95 after normalising: silver, whatever red is.
    std::vector<uint8_t> silver = draw(OM_GEM_RELIC, OM_GEM_ROLE_METAL, 2.0f, 2.0f, 2.0f);
    // Scaled by the largest channel, 2, 2, 2 becomes 1, 1, 1 and 0.4, 1, 1 stays as it is; both
    // pass the limit in green and blue. The gold tint's 0.7 and 0.2 do not.
    EXPECT_EQ(silver, draw(OM_GEM_RELIC, OM_GEM_ROLE_METAL, 0.4f, 1.0f, 1.0f));
    std::vector<uint8_t> gold = draw(OM_GEM_RELIC, OM_GEM_ROLE_METAL, 1.0f, 0.7f, 0.2f);
    EXPECT_NE(silver, gold);
    long gr = 0, gb = 0;
    for (int i = 0; i < W * H; i++)
        gr += gold[4 * i], gb += gold[4 * i + 2];
    EXPECT_GT(gr, gb);
}

TEST_F(GemGl, PanelGemsShineLess)
{
    for (uint8_t role : {(uint8_t)OM_GEM_ROLE_BODY, (uint8_t)OM_GEM_ROLE_METAL}) {
        long full = brightness(draw(OM_GEM_CRYSTAL, role, 0.3f, 1.0f, 0.4f, false));
        long panel = brightness(draw(OM_GEM_CRYSTAL, role, 0.3f, 1.0f, 0.4f, true));
        // Strictly less: a panel camera that went unnoticed would give two equal pictures and
        // fail.
        EXPECT_LT(panel, full) << (int)role;
    }
}

TEST_F(GemGl, WithoutItsServicesOrAnEyeTheGemDrawsTheUsualWay)
{
    om_gem_look_s look;
    memset(&look, 0, sizeof look);
    look.kind = OM_GEM_CRYSTAL;
    look.flags = OM_GEM_ROLE_BODY;
    om_gem_be.backdrop = nullptr;
    EXPECT_FALSE(om_be_gem(&frame, &cmd, OM_VU_GEM, &look, 6, 0));
    om_gem_be.backdrop = be_backdrop;
    // This matrix leaves w at 1 for every point, so the view has parallel rays and no eye
    // position.
    om_gem_be.clip = [](const om_packet_s *, const om_cmd_s *, float m[16]) {
        const float ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
        memcpy(m, ortho, sizeof ortho);
    };
    EXPECT_FALSE(om_be_gem(&frame, &cmd, OM_VU_GEM, &look, 6, 0));
    // The second refusal had a backdrop service to call, so the eye is checked before the backdrop
    // is fetched.
    EXPECT_EQ(backdrops, 0);
}

} // namespace
