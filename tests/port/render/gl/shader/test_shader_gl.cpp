// The programs on a real GL 3.3 core context (Mesa's llvmpipe under SDL's
// offscreen driver), checked by the pixels they draw into a 4x1 target.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "gl_fixture.h"
#include "port/render/om_packet.h"
#include "port/render/gl/om_shader.h"
#include "port/render/gl/om_shader_src.h"
#include "port/render/om_tex.h"

namespace {

// One row of four columns lets a single draw give four separate results, as the depth palette and
// skinning tests need.
enum { W = 4, H = 1 };

// The channels are int rather than uint8_t so that a failed expectation prints numbers instead of
// characters.
struct Pixel {
    int r, g, b, a;
};

// One context and one set of programs serve the whole suite, while the target, vertex array,
// buffer, init rows and material are made afresh for each test. A test edits init and m, draws,
// and reads the result back with pixel().
class VuGl : public ::testing::Test {
protected:
    static omtest::GlContext gl;
    static bool ready;
    static std::string why;

    // Runs once before the first test. When the context does not open, ready stays false and why
    // stays empty; when the programs fail to build, why keeps the error so that SetUp can report
    // it in each test.
    static void SetUpTestSuite()
    {
        if (!gl.open())
            return;
        if (!om_vu_init()) {
            why = SDL_GetError();
            ready = false;
            init_failed = true;
            return;
        }
        ready = true;
    }
    static void TearDownTestSuite()
    {
        // The programs are GL objects, so they are released while the context still exists.
        om_vu_shutdown();
        gl.close();
    }
    static bool init_failed;

    void SetUp() override
    {
        OM_GL_REQUIRE(gl);
        ASSERT_TRUE(ready) << why;
        om_glGenFramebuffers(1, &fbo);
        om_glGenTextures(1, &colour);
        om_glBindTexture(GL_TEXTURE_2D, colour);
        om_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps, which this one-level texture does not
        // have.
        om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        om_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        om_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        ASSERT_EQ(om_glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
        om_glViewport(0, 0, W, H);
        // The framebuffer has a colour attachment only, so there is no depth to test against.
        om_glDisable(GL_DEPTH_TEST);
        // A core context keeps attribute state in a vertex array object and refuses to draw
        // without one bound.
        om_glGenVertexArrays(1, &vao);
        om_glBindVertexArray(vao);
        om_glGenBuffers(1, &vbo);
        om_glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // These two settings live outside the fixture and would carry over from the test before,
        // so they are set again here.
        om_vu_alpha_writes(true);
        om_vu_filter(0);
        clear(0, 0, 0, 0);
        memset(init, 0, sizeof init);
        for (int i = 0; i < 4; i++)
            init[i][i] = 1; // local to clip: identity, positions are clip space
        memset(&m, 0, sizeof m);
        m.state.ztest = 1;
        // T is clamped throughout; the tests that look at wrapping change clamp_s alone.
        m.state.clamp_t = 1;
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp has failed or skipped, so this stops GL calls
        // from being made when there is no context or no programs.
        if (!gl.ready() || !ready)
            return;
        om_glBindVertexArray(0);
        om_glDeleteVertexArrays(1, &vao);
        om_glDeleteBuffers(1, &vbo);
        om_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        om_glDeleteFramebuffers(1, &fbo);
        om_glDeleteTextures(1, &colour);
        // The passes change the write masks and blending, and the context is shared, so the
        // defaults are put back for the next test.
        om_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        om_glDepthMask(GL_TRUE);
        om_glDisable(GL_BLEND);
        // GL errors stay recorded until they are read, so this one check catches an error raised
        // by an earlier call in the test.
        EXPECT_EQ(om_glGetError(), (GLenum)GL_NO_ERROR);
    }

    void clear(float r, float g, float b, float a)
    {
        // glClear obeys the colour mask. After a pass that masks alpha or colour, such as those of
        // the alpha fail modes, a clear without this line would leave old values in the target.
        om_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        om_glClearColor(r, g, b, a);
        om_glClear(GL_COLOR_BUFFER_BIT);
    }

    // A quad over the whole target in the immediate-vertex layout, every
    // corner with the same texture coordinates (x4096) and colour.
    int quad(int program, float s, float t, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        om_vert_s v[6];
        // The second triangle winds the opposite way to the first, so the quad covers the target
        // only while face culling is off.
        const float corners[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, -1}, {-1, 1}, {1, 1}};
        for (int i = 0; i < 6; i++)
            v[i] = {corners[i][0], corners[i][1], 0, 1, s * 4096, t * 4096, 0, 0, r, g, b, a};
        om_glBindBuffer(GL_ARRAY_BUFFER, vbo);
        om_glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
        // Attribute pointers refer to the array buffer bound when they are set, so the bind above
        // has to come first.
        om_vu_sprite_attribs();
        om_mtl_pass passes[2];
        // om_vu_use fills passes and returns how many there are, at most two here. The same six
        // vertices are drawn once for each, and the count is returned so that a test can check it.
        int n = om_vu_use(program, init, &m, passes);
        for (int i = 0; i < n; i++) {
            om_vu_pass(program, &m, &passes[i]);
            om_glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        return n;
    }

    // Reads the whole row from the bound framebuffer on each call and picks column x, which must
    // be 0 to 3; column 2, for example, starts at byte 8.
    Pixel pixel(int x)
    {
        uint8_t p[W * H * 4];
        om_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        om_glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[4 * x], p[4 * x + 1], p[4 * x + 2], p[4 * x + 3]};
    }

    GLuint fbo = 0, colour = 0, vao = 0, vbo = 0;
    // The tests write rows 0 to 3 as the matrix, row 4 as the ambient colour and row 15 as the
    // sprite scales; the rest stay zero.
    float init[OM_VU_INIT_ROWS][4];
    om_vu_material m;
};

omtest::GlContext VuGl::gl;
// Static storage starts this at false, which is the value SetUp sees if the context never opened.
bool VuGl::ready;
bool VuGl::init_failed;
std::string VuGl::why;

// A decoded texture of one level, direct colour (RGBA, console alpha) or
// indexed (one palette index a texel).
struct Tex {
    om_tex t;
    // t.levels[0] points into this vector, so the Tex must outlive each use of t. A copied Tex
    // would have its t still pointing at the original's bytes.
    std::vector<uint8_t> pixels;
    Tex(uint32_t w, uint32_t h, bool indexed, std::vector<uint8_t> px) : pixels(std::move(px))
    {
        // The palette starts as zeros, so an indexed test sets only the entries that its texels
        // name.
        memset(&t, 0, sizeof t);
        t.type = indexed ? 5 : 2;
        t.pal_size = indexed ? 256 : 0;
        t.level_count = 1;
        t.levels[0] = {w, h, pixels.data()};
    }
};

// A normalised RGBA8 texture as a render surface's colour is.
GLuint surface_texture(int w, int h, const std::vector<uint8_t> &rgba)
{
    GLuint name;
    // The caller owns the returned name and deletes it. The texture is left bound on the active
    // unit.
    om_glGenTextures(1, &name);
    om_glBindTexture(GL_TEXTURE_2D, name);
    om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    om_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    om_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return name;
}

TEST_F(VuGl, EveryProgramBuildsWithItsOwnUniformsAndTheSamplersOnTheirUnits)
{
    for (int p = 0; p < OM_VU_PROGRAMS; p++) {
        EXPECT_NE(om_vu[p].program, 0u) << om_vu_program_names[p];
        bool particle = p == OM_VU_PTL || p == OM_VU_PTL_GENERAL;
        bool water = p == OM_VU_WATER || p == OM_VU_WATERUV;
        // A uniform that a program lacks has location -1, so comparing with the flag checks both
        // directions: the particle programs must have it and the others must not. The wave uniform
        // below is checked in the same way.
        EXPECT_EQ(om_vu[p].loc[OM_VU_U_PTL] >= 0, particle) << om_vu_program_names[p];
        EXPECT_EQ(om_vu[p].loc[OM_VU_U_WAVE] >= 0, water) << om_vu_program_names[p];
        EXPECT_GE(om_vu[p].loc[OM_VU_U_LV], 0) << om_vu_program_names[p];
    }
    EXPECT_GE(om_vu[OM_VU_SKIN].loc[OM_VU_U_JOINTS], 0);
    EXPECT_EQ(om_vu[OM_VU_TRIC].loc[OM_VU_U_JOINTS], -1);
    EXPECT_GE(om_vu[OM_VU_TRICU].loc[OM_VU_U_TEXMODE], 0);
    EXPECT_GE(om_vu[OM_VU_GEM].loc[OM_VU_U_TINT], 0);
    // Starts at -1, which is no texture unit, so a query that writes nothing cannot pass for a
    // match.
    GLint unit = -1;
    PFNGLGETUNIFORMIVPROC get = (PFNGLGETUNIFORMIVPROC)SDL_GL_GetProcAddress("glGetUniformiv");
    ASSERT_NE(get, nullptr);
    get(om_vu[OM_VU_TRICU].program, om_glGetUniformLocation(om_vu[OM_VU_TRICU].program, "u_clut"), &unit);
    EXPECT_EQ(unit, OM_VU_UNIT_CLUT);
    get(om_vu[OM_VU_SKIN].program, om_glGetUniformLocation(om_vu[OM_VU_SKIN].program, "u_pool"), &unit);
    EXPECT_EQ(unit, OM_VU_UNIT_POOL);
}

TEST_F(VuGl, AStageThatDoesNotCompileFailsTheWholeSetAndLeavesNothing)
{
    const char *saved = om_gem_fs;
    // The sources are reached through pointers, so pointing one at invalid GLSL makes a single
    // stage fail while the rest stay good. The programs that could have been built must be gone as
    // well.
    om_gem_fs = "void main() { this is not glsl }";
    EXPECT_FALSE(om_vu_init());
    std::string err = SDL_GetError();
    // rfind with position 0 can match only at the start, so this tests the prefix; the size check
    // then wants some text after it.
    EXPECT_EQ(err.rfind("vu: shader: ", 0), 0u) << err;
    EXPECT_GT(err.size(), strlen("vu: shader: "));
    for (int p = 0; p < OM_VU_PROGRAMS; p++)
        EXPECT_EQ(om_vu[p].program, 0u);
    // The good source goes back before the rebuild, because the later tests draw with the same
    // shared programs.
    om_gem_fs = saved;
    ASSERT_TRUE(om_vu_init()) << SDL_GetError();
    om_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

TEST_F(VuGl, PaletteAlphaModulatesTheVertexAlphaOnlyWhenTheTextureAlphaTakesPart)
{
    Tex tex(1, 1, true, {7});
    tex.t.palette[7][0] = 200;
    tex.t.palette[7][1] = 100;
    tex.t.palette[7][2] = 50;
    tex.t.palette[7][3] = 64;
    // This hides the fixture's context of the same name. It is left uninitialised because
    // om_vu_texture fills it in.
    om_gltex gl;
    struct Row {
        bool tcc;
        uint8_t palette_alpha;
        // Alpha 128 counts as 1.0. Vertex 128 times palette 64 over 128 gives 64, which lands in
        // the target as about 128; with tcc false the palette alpha is ignored and the vertex's
        // 128 gives 255.
        int alpha; // in the target, alpha 128 being 255
    } rows[] = {{true, 64, 128}, {false, 64, 255}, {true, 128, 255}, {false, 128, 255}};
    for (const Row &row : rows) {
        tex.t.alpha = row.tcc;
        tex.t.palette[7][3] = row.palette_alpha;
        om_vu_texture(&gl, &tex.t);
        EXPECT_NE(gl.pal, 0u);
        m.tex = &gl;
        // A vertex colour of 128 multiplies by one, so the palette colour arrives unchanged and
        // can be compared exactly.
        quad(OM_VU_TRICU, 0.5f, 0.5f, 128, 128, 128, 128);
        Pixel p = pixel(0);
        EXPECT_EQ(p.r, 200);
        EXPECT_EQ(p.g, 100);
        EXPECT_EQ(p.b, 50);
        EXPECT_NEAR(p.a, row.alpha, 1) << row.tcc << " " << (int)row.palette_alpha;
        // The palette changes from row to row and the texture is uploaded again each time, so each
        // upload is freed before the next.
        om_vu_texture_free(&gl);
    }
}

TEST_F(VuGl, NegativeCoordinatesWrapTheGsWayAndClampedAxesStopAtTheEdge)
{
    // The five reds are 10, 50, 90, 130 and 170, so the value read back names the texel that was
    // sampled.
    std::vector<uint8_t> px;
    for (int i = 0; i < 5; i++)
        px.insert(px.end(), {(uint8_t)(40 * i + 10), 0, 0, 128});
    Tex tex(5, 1, false, px);
    om_gltex gl;
    om_vu_texture(&gl, &tex.t);
    EXPECT_EQ(gl.pal, 0u);
    m.tex = &gl;
    // Wrapping takes the floor, not truncation: -0.9 becomes -1 and wraps to texel 4, and -5.9
    // becomes -6 and also wraps to 4. Truncating would turn -0.9 into texel 0. With clamping, -0.9
    // stops at 0 and 7.5 at 4.
    struct Row {
        float s;
        uint8_t clamp;
        int texel;
    } rows[] = {
        {-0.9f / 5, 0, 4}, {-4.9f / 5, 0, 0}, {-5.9f / 5, 0, 4}, {5.5f / 5, 0, 0},
        {2.5f / 5, 0, 2},  {-0.9f / 5, 1, 0}, {7.5f / 5, 1, 4},
    };
    for (const Row &row : rows) {
        m.state.clamp_s = row.clamp;
        quad(OM_VU_TRICU, row.s, 0.5f, 128, 128, 128, 128);
        EXPECT_EQ(pixel(0).r, 40 * row.texel + 10) << row.s * 5 << " clamp " << (int)row.clamp;
    }
    om_vu_texture_free(&gl);
}

TEST_F(VuGl, TheFilterOptionOverridesTheMaterialButNotARenderSurface)
{
    Tex tex(2, 1, false, {0, 0, 0, 128, 200, 0, 0, 128});
    om_gltex gl;
    om_vu_texture(&gl, &tex.t);
    om_gltex surf = {};
    surf.tex = surface_texture(2, 1, {0, 0, 0, 255, 200, 0, 0, 255});
    // Marks the texture as a render surface; with it set, only the material's mmag picks the
    // filter, whatever the option says.
    surf.surface = 1;
    m.state.clamp_s = 1;
    struct Row {
        const om_gltex *tex;
        uint8_t mmag;
        int option;
        int red;
    } rows[] = {
        {&gl, 1, 0, 100},   {&gl, 1, 1, 200},   {&gl, 0, 2, 100},   {&gl, 0, 0, 200},
        {&surf, 1, 1, 100}, {&surf, 0, 2, 200}, {&surf, 1, 0, 100},
    };
    for (const Row &row : rows) {
        m.tex = row.tex;
        m.state.mmag = row.mmag;
        om_vu_filter(row.option);
        // S of 0.5 falls on the border between the two texels, which tells the filters apart:
        // linear averages 0 and 200 to 100, while nearest takes the second texel, 200.
        quad(OM_VU_TRICU, 0.5f, 0.5f, 128, 128, 128, 128);
        EXPECT_NEAR(pixel(0).r, row.red, 1) << "surface " << (int)row.tex->surface << " mag " << (int)row.mmag
                                            << " option " << row.option;
    }
    om_vu_texture_free(&gl);
    om_glDeleteTextures(1, &surf.tex);
}

TEST_F(VuGl, TheAlphaFailModeDrawsTheFailingFragmentsWithItsMasks)
{
    m.state.atest = 1;
    m.state.aref = 0x40;
    // With fail 0 the failing fragments are dropped and one pass is enough. The other modes add a
    // second pass with the test inverted, and it is counted even when no fragment fails, as in the
    // 0x50 row with fail 3.
    struct Row {
        uint8_t method, fail, alpha;
        int passes;
        Pixel want;
    } rows[] = {
        {0, 0, 128, 1, {0, 0, 0, 0}},       // never, KEEP: nothing drawn
        {0, 1, 128, 2, {90, 60, 30, 255}},  // never, FB_ONLY: the inverted pass draws all
        {5, 0, 0x30, 1, {0, 0, 0, 0}},      // 0x30 fails gequal 0x40
        {5, 3, 0x30, 2, {90, 60, 30, 0}},   // RGB_ONLY keeps the target's alpha
        {5, 3, 0x50, 2, {90, 60, 30, 160}}, // passing fragments come from pass 0
        {2, 2, 0x50, 2, {0, 0, 0, 0}},      // ZB_ONLY writes no colour
    };
    for (const Row &row : rows) {
        // Each row needs an empty target, since several of them expect zeros where nothing was
        // written.
        clear(0, 0, 0, 0);
        m.state.amethod = row.method;
        m.state.afail = row.fail;
        EXPECT_EQ(quad(OM_VU_TRICU, 0, 0, 90, 60, 30, row.alpha), row.passes);
        Pixel p = pixel(0);
        EXPECT_EQ(p.r, row.want.r) << (int)row.method << "/" << (int)row.fail;
        EXPECT_NEAR(p.a, row.want.a, 1) << (int)row.method << "/" << (int)row.fail;
    }
}

TEST_F(VuGl, GlBlendingAndShaderBlendingAgainstACopyFollowTheGsFormula)
{
    m.state.blend = 1;
    // 0x44 through GL: (Cs - Cd) x As + Cd.
    clear(100 / 255.f, 100 / 255.f, 100 / 255.f, 1);
    m.state.alpha = 0x44;
    // Alpha 64 is a factor of one half. Red is (200 - 100) / 2 + 100 = 150 and green is (40 - 100)
    // / 2 + 100 = 70.
    quad(OM_VU_TRICU, 0, 0, 200, 40, 100, 64);
    EXPECT_NEAR(pixel(0).r, 150, 1);
    EXPECT_NEAR(pixel(0).g, 70, 1);
    // 0x42 through GL: Cd - Cs x As.
    clear(100 / 255.f, 100 / 255.f, 100 / 255.f, 1);
    m.state.alpha = 0x42;
    // Red is 100 - 40 / 2 = 80, and green is 100 - 200 / 2 = 0.
    quad(OM_VU_TRICU, 0, 0, 40, 200, 0, 64);
    EXPECT_NEAR(pixel(0).r, 80, 1);
    EXPECT_NEAR(pixel(0).g, 0, 1);
    // 0x41 has no GL blend; with a copy of the target the shader computes
    // (Cd - Cs) x As + Cd, clamped, whatever the target holds now.
    om_gltex dst = {};
    dst.tex = surface_texture(W, H, std::vector<uint8_t>(W * H * 4, 100));
    m.dst = &dst;
    // The target is now white while the copy holds 100, so the results below can come only from
    // the copy.
    clear(1, 1, 1, 1);
    m.state.alpha = 0x41;
    // Red is (100 - 40) / 2 + 100 = 130, green is (100 - 0) / 2 + 100 = 150 and blue is (100 -
    // 200) / 2 + 100 = 50.
    quad(OM_VU_TRICU, 0, 0, 40, 0, 200, 64);
    Pixel p = pixel(0);
    EXPECT_EQ(p.r, 130);
    EXPECT_EQ(p.g, 150);
    EXPECT_EQ(p.b, 50);
    EXPECT_NEAR(p.a, 128, 1); // the source alpha
    om_glDeleteTextures(1, &dst.tex);
}

TEST_F(VuGl, TheDepthPaletteGivesItsBelowAndAboveIndicesAndIndex256IsTransparentBlack)
{
    // Depths as GS values: below the lowest, inside the range, above it.
    const uint32_t z[W] = {999, 1005, 1000 + 256, 1000 + 300};
    // Depth runs backwards, a larger GS value giving a smaller float. 8388608 is 2 to the 23rd,
    // and floats just below 1 are spaced finer than one such step, so these small values convert
    // exactly.
    float depth[W];
    for (int i = 0; i < W; i++)
        depth[i] = 1.0f - (float)z[i] * (1.0f / 8388608.0f);
    om_zclut_gl zc = {};
    om_glGenTextures(1, &zc.depth);
    om_glBindTexture(GL_TEXTURE_2D, zc.depth);
    om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    om_glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, W, H, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    uint8_t pal[256][4];
    for (int i = 0; i < 256; i++) {
        pal[i][0] = (uint8_t)i;
        pal[i][1] = 255 - (uint8_t)i;
        pal[i][2] = 7;
        pal[i][3] = 128;
    }
    om_glGenTextures(1, &zc.pal);
    om_glBindTexture(GL_TEXTURE_2D, zc.pal);
    // Integer textures cannot be filtered linearly, so nearest is required for this palette to be
    // readable at all.
    om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    om_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    om_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8UI, 256, 1, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, pal);
    zc.zclut[0] = 0;    // shift
    zc.zclut[1] = 1000; // lowest depth
    zc.zclut[2] = 256;  // below: transparent black
    zc.zclut[3] = 512;  // above: the entry of the depth's own low byte
    m.zclut = &zc;
    // White shows that the transparent black of the first column was really written and is not
    // just an untouched target.
    clear(1, 1, 1, 1);
    // The corners share one texture coordinate, yet the four columns differ, because each pixel
    // takes its own depth from the texture.
    quad(OM_VU_TRICU, 0, 0, 128, 128, 128, 128);
    Pixel below = pixel(0), inside = pixel(1), top = pixel(2), above = pixel(3);
    EXPECT_EQ(below.r, 0);
    EXPECT_EQ(below.g, 0);
    EXPECT_EQ(below.a, 0);
    // The index is the low byte of the depth itself, not its distance from the lowest: 1005 gives
    // 237, not 5. In the same way 1256 gives 232 and 1300 gives 20.
    EXPECT_EQ(inside.r, 1005 & 255);
    EXPECT_EQ(inside.g, 255 - (1005 & 255));
    EXPECT_EQ(top.r, (1000 + 256) & 255);
    EXPECT_EQ(above.r, (1000 + 300) & 255);
    EXPECT_NEAR(above.a, 255, 1);
    // An index below the range that names an entry.
    zc.zclut[2] = 9;
    // m.zclut still points at zc, so the new value takes effect with this draw.
    quad(OM_VU_TRICU, 0, 0, 128, 128, 128, 128);
    EXPECT_EQ(pixel(0).r, 9);
    om_glDeleteTextures(1, &zc.depth);
    om_glDeleteTextures(1, &zc.pal);
}

// One particle over the whole target: keyframe corners (-1,-1), (1,-1),
// (-1,1), (1,1), colour in the low bytes of the first keyframe row.
struct Particles {
    // Four header rows and then 64 keyframes of two rows each: 4 + 2 x 64 = 132.
    uint32_t rows[132][4];
    Particles(float now, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        memset(rows, 0, sizeof rows);
        float gravity = 0;
        memcpy(&rows[0][1], &gravity, 4);
        memcpy(&rows[0][3], &now, 4);
        // The keyframes are identical, so the age of a particle decides only whether it is drawn
        // and not how it looks.
        for (int k = 0; k < 64; k++) {
            uint32_t *r0 = rows[4 + 2 * k], *r1 = rows[5 + 2 * k];
            const float first[4] = {-1, -1, 0, 2}, second[4] = {1, -1, 0, 0};
            memcpy(r0, first, 16);
            memcpy(r1, second, 16);
            // The floats stored here have a zero low byte, so a colour fits in it with little
            // effect on the value. For example, -1.0 is 0xBF800000, and with red 90 it becomes
            // 0xBF80005A, a shift of about 0.00001.
            r0[0] |= r;
            r0[1] |= g;
            r0[2] = b; // a tiny z offset
            r0[3] |= a;
        }
    }
};

TEST_F(VuGl, AParticleNotBornYetOrPastItsLastKeyframeDrawsNothing)
{
    init[15][0] = 1; // sprite scales
    init[15][1] = 1;
    // At time 2.0 a particle born at 1.0 has age 1, so the rate is its place among the 64
    // keyframes: 62 is still drawn and 63, the last one, is not. At 0.5 it is not born yet.
    struct Row {
        float now, rate;
        bool drawn;
    } rows[] = {{2.0f, 1.0f, true}, {0.5f, 1.0f, false}, {2.0f, 62.0f, true}, {2.0f, 63.0f, false}};
    for (const Row &row : rows) {
        clear(0, 0, 0, 0);
        const float instance[8] = {0, 0, 0, 1.0f, 0, 0, 0, row.rate}; // born at 1.0
        om_glBindBuffer(GL_ARRAY_BUFFER, vbo);
        om_glBufferData(GL_ARRAY_BUFFER, sizeof instance, instance, GL_STREAM_DRAW);
        om_vu_ptl_attribs(0);
        Particles list(row.now, 90, 60, 30, 128);
        int program = om_vu_particle_program(nullptr, &m.state);
        EXPECT_EQ(program, OM_VU_PTL_GENERAL);
        om_mtl_pass passes[2];
        ASSERT_EQ(om_vu_use(program, init, &m, passes), 1);
        om_vu_ptl(program, list.rows);
        om_vu_pass(program, &m, &passes[0]);
        // The buffer holds one instance and no corners, so the attributes must advance once an
        // instance and the six vertices get their corners from the keyframe.
        om_glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 1);
        Pixel p = pixel(0);
        if (row.drawn) {
            EXPECT_EQ(p.r, 90) << row.now << " " << row.rate;
            EXPECT_EQ(p.g, 60);
            EXPECT_NEAR(p.a, 255, 1);
        } else {
            EXPECT_EQ(p.r, 0) << row.now << " " << row.rate;
            EXPECT_EQ(p.a, 0);
        }
    }

    // An indexed texture reaches particles expanded through its palette.
    Tex tex(1, 1, true, {3});
    tex.t.palette[3][0] = 200;
    tex.t.palette[3][1] = 100;
    tex.t.palette[3][2] = 50;
    tex.t.palette[3][3] = 128;
    om_gltex gl;
    om_vu_texture(&gl, &tex.t);
    ASSERT_TRUE(om_vu_texture_rgba(&gl, &tex.t));
    m.tex = &gl;
    clear(0, 0, 0, 0);
    const float instance[8] = {0, 0, 0, 1.0f, 0, 0, 0, 1.0f};
    om_glBufferData(GL_ARRAY_BUFFER, sizeof instance, instance, GL_STREAM_DRAW);
    // Green is halved by its vertex colour, 100 x 64 / 128 = 50, while red and blue pass through
    // at 128.
    Particles list(2.0f, 128, 64, 128, 128);
    om_mtl_pass passes[2];
    om_vu_use(OM_VU_PTL_GENERAL, init, &m, passes);
    om_vu_ptl(OM_VU_PTL_GENERAL, list.rows);
    om_vu_pass(OM_VU_PTL_GENERAL, &m, &passes[0]);
    om_glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 1);
    EXPECT_EQ(pixel(0).r, 200);
    EXPECT_EQ(pixel(0).g, 50);
    EXPECT_EQ(pixel(0).b, 50);
    om_vu_texture_free(&gl);
    // The particle attributes advance once an instance; this returns attributes 0 and 1 to
    // advancing once a vertex.
    om_glVertexAttribDivisor(0, 0);
    om_glVertexAttribDivisor(1, 0);
}

TEST_F(VuGl, TheLevelOfDetailPicksAndBlendsMipLevelsByTheGsFormula)
{
    std::vector<uint8_t> l0(4 * 4 * 4, 0), l1(2 * 2 * 4, 0);
    for (size_t i = 0; i < l0.size(); i += 4)
        l0[i] = 10, l0[i + 3] = 128;
    for (size_t i = 0; i < l1.size(); i += 4)
        l1[i] = 200, l1[i + 3] = 128;
    Tex tex(4, 4, false, l0);
    tex.t.level_count = 2;
    // These pixels belong to l1 and not to the Tex, so l1 has to live until the upload is done.
    tex.t.levels[1] = {2, 2, l1.data()};
    om_gltex gl;
    om_vu_texture(&gl, &tex.t);
    m.tex = &gl;
    m.state.maxlevel = 1;
    // The quad's w is 1, so the level of detail is K / 16 alone.
    struct Row {
        uint8_t mmin;
        int16_t k;
        int red;
    } rows[] = {
        {2, 0, 10},   // lod 0: level 0
        {2, 16, 200}, // lod 1
        {2, 7, 10},   // rounds to the nearest level
        {2, 8, 200},
        {2, 48, 200}, // no further than the highest level
        {3, 8, 105},  // between levels
        {1, 16, 10},  // no mipmaps: level 0 whatever the distance
        {2, -16, 10},
    };
    for (const Row &row : rows) {
        m.state.mmin = row.mmin;
        // The cast keeps the bit pattern, -16 becoming 0xFFF0. It must be read back as signed, or
        // the last row would choose level 1.
        m.state.k = (uint16_t)row.k;
        quad(OM_VU_TRICU, 0.3f, 0.3f, 128, 128, 128, 128);
        EXPECT_NEAR(pixel(0).r, row.red, 1) << "mmin " << (int)row.mmin << " K " << row.k;
    }
    om_vu_texture_free(&gl);
}

// The skinned vertex as the backend uploads it.
struct SkinVertex {
    float pos[3], nrm[3], uv[2];
    // A weight of 32768 counts as 1, so the two 16384 halves used below add up to a whole.
    uint16_t weight0[4], weight1[4];
    uint8_t joint0[4], joint1[4];
    uint8_t nrmjoint[2], pad[2];
    uint32_t delta;
};
static_assert(sizeof(SkinVertex) == OM_VU_SKIN_STRIDE, "the skin layout is 64 bytes");

GLuint texture_buffer(int unit, GLenum format, const std::vector<float> &data, GLuint *buffer)
{
    // Hands back two names, the texture as the result and the buffer through the pointer. The
    // texture reads straight from the buffer's storage, so both must live until the draws are
    // done, and the caller deletes both.
    om_glGenBuffers(1, buffer);
    om_glBindBuffer(GL_TEXTURE_BUFFER, *buffer);
    om_glBufferData(GL_TEXTURE_BUFFER, (GLsizeiptr)(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    GLuint tex;
    om_glGenTextures(1, &tex);
    om_glActiveTexture(GL_TEXTURE0 + unit);
    om_glBindTexture(GL_TEXTURE_BUFFER, tex);
    om_glTexBuffer(GL_TEXTURE_BUFFER, format, *buffer);
    // Unit 0 is made active again so that later texture binds do not land on this unit.
    om_glActiveTexture(GL_TEXTURE0);
    return tex;
}

TEST_F(VuGl, SkinnedVerticesSumTheirWeightedJointsAfterTheBlendShapes)
{
    // Joint 0 is not this batch's; joints 1 and 2 both move +1 along x.
    std::vector<float> pool;
    // Joint 0 moves by 5, enough to push the quad off the target, so using it by mistake would
    // show as missing pixels.
    for (int j = 0; j < 3; j++) {
        float t = j == 0 ? 5.0f : 1.0f;
        const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t, 0, 0, 1};
        pool.insert(pool.end(), rows, rows + 16);
    }
    // Delta 0 moves -2 along x under weight 0 (0.5); delta 1 names blend
    // index 1, past the weight count.
    std::vector<float> deltas = {-2, 0, 0, 0, -8, 0, 0, 1};
    // The second weight is there to be ignored: with a count of 1, applying delta 1 would move the
    // quad by -8 and out of sight.
    std::vector<float> weights = {0.5f, 1.0f};
    GLuint bufs[3], texs[3];
    texs[0] = texture_buffer(OM_VU_UNIT_POOL, GL_RGBA32F, pool, &bufs[0]);
    texs[1] = texture_buffer(OM_VU_UNIT_WEIGHTS, GL_R32F, weights, &bufs[1]);
    texs[2] = texture_buffer(OM_VU_UNIT_DELTAS, GL_RGBA32F, deltas, &bufs[2]);

    // A quad over the left half, half weighted on each joint (slots 0 and 4).
    SkinVertex v[6];
    const float corners[6][2] = {{-1, -1}, {0, -1}, {-1, 1}, {0, -1}, {-1, 1}, {0, 1}};
    for (int i = 0; i < 6; i++) {
        memset(&v[i], 0, sizeof v[i]);
        v[i].pos[0] = corners[i][0];
        v[i].pos[1] = corners[i][1];
        v[i].nrm[2] = 1;
        v[i].weight0[0] = 16384;
        v[i].weight1[0] = 16384;
        v[i].joint0[0] = 0;
        v[i].joint1[0] = 1;
        v[i].nrmjoint[1] = 2; // two deltas from delta 0
        v[i].delta = 0;
    }
    om_glBindBuffer(GL_ARRAY_BUFFER, vbo);
    om_glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
    om_vu_skin_attribs();
    for (int i = 0; i < 4; i++)
        init[4][i] = i < 3 ? 1.0f : 0.0f; // ambient 1: the diffuse colour as it is
    m.diffuse[0] = 90;
    m.diffuse[1] = 60;
    m.diffuse[2] = 30;
    m.diffuse[3] = 128;

    // The joints move the quad from the left half to the right. With one weight, delta 0 adds -2 x
    // 0.5 = -1 first, which cancels that move and leaves the quad on the left.
    struct Row {
        int weight_count;
        bool left, right;
    } rows[] = {{0, false, true}, {1, true, false}};
    for (const Row &row : rows) {
        clear(0, 0, 0, 0);
        om_mtl_pass passes[2];
        ASSERT_EQ(om_vu_use(OM_VU_SKIN, init, &m, passes), 1);
        // The 1 is the batch's first joint in the pool, so the vertices' joints 0 and 1 become
        // pool joints 1 and 2.
        om_vu_skin(OM_VU_SKIN, 1, 0, row.weight_count);
        om_vu_pass(OM_VU_SKIN, &m, &passes[0]);
        om_glDrawArrays(GL_TRIANGLES, 0, 6);
        EXPECT_EQ(pixel(0).r, row.left ? 90 : 0) << row.weight_count;
        EXPECT_EQ(pixel(1).g, row.left ? 60 : 0) << row.weight_count;
        EXPECT_EQ(pixel(2).r, row.right ? 90 : 0) << row.weight_count;
        EXPECT_EQ(pixel(3).b, row.right ? 30 : 0) << row.weight_count;
    }
    om_glDeleteTextures(3, texs);
    om_glDeleteBuffers(3, bufs);
}

// om_vu_waves changes the current program, so a caller that goes on to draw with another one must
// select it afterwards.
TEST_F(VuGl, WavesGoToBothWaterProgramsAndLeaveWateruvCurrent)
{
    float waves[32][4] = {};
    om_vu_waves(waves);
    GLint current = 0;
    om_glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ((GLuint)current, om_vu[OM_VU_WATERUV].program);
}

int g_deletes;
PFNGLDELETETEXTURESPROC g_delete;
void APIENTRY counting_delete(GLsizei n, const GLuint *names)
{
    // Counts names rather than calls, so one call that deletes three textures adds 3.
    g_deletes += n;
    g_delete(n, names);
}

TEST_F(VuGl, ExpandedTexturesKeepTheirAlphaRangeAndADirectTextureIsFreedOnce)
{
    g_deletes = 0;
    g_delete = om_glDeleteTextures;
    // The GL entry points are function pointers, so the library's own deletes go through the
    // counter too until the real one is put back at the end.
    om_glDeleteTextures = counting_delete;

    Tex direct(2, 2, false, {1, 2, 3, 20, 4, 5, 6, 90, 7, 8, 9, 40, 0, 0, 0, 128});
    om_gltex gl;
    om_vu_texture(&gl, &direct.t);
    ASSERT_TRUE(om_vu_texture_rgba(&gl, &direct.t)) << SDL_GetError();
    // A direct colour texture needs no expansion, so both fields hold one name. Freeing must then
    // delete it once, which the count below checks.
    EXPECT_EQ(gl.rgba, gl.tex);
    EXPECT_EQ(gl.alpha_min, 20);
    EXPECT_EQ(gl.alpha_max, 128);
    EXPECT_EQ(gl.pow2, 1);
    om_vu_texture_free(&gl);
    EXPECT_EQ(g_deletes, 1);
    EXPECT_EQ(gl.tex, 0u);
    EXPECT_EQ(gl.rgba, 0u);

    // Indexed, 3 wide: its own RGBA texture, not a power of two, alpha
    // only from the entries the texels use.
    g_deletes = 0;
    // The texels use entries 1 and 2 only, so the range is 70 to 100; the zero alpha of the unused
    // entry 0 must not lower the minimum.
    Tex indexed(3, 1, true, {1, 2, 1});
    indexed.t.palette[0][3] = 0;
    indexed.t.palette[1][3] = 70;
    indexed.t.palette[2][3] = 100;
    om_vu_texture(&gl, &indexed.t);
    ASSERT_TRUE(om_vu_texture_rgba(&gl, &indexed.t)) << SDL_GetError();
    EXPECT_NE(gl.rgba, 0u);
    EXPECT_NE(gl.rgba, gl.tex);
    EXPECT_EQ(gl.alpha_min, 70);
    EXPECT_EQ(gl.alpha_max, 100);
    EXPECT_EQ(gl.pow2, 0);
    GLuint built = gl.rgba;
    // A second call keeps the texture already built; making a new one here would lose the old
    // name.
    ASSERT_TRUE(om_vu_texture_rgba(&gl, &indexed.t));
    EXPECT_EQ(gl.rgba, built); // once
    om_vu_texture_free(&gl);
    // The three are the index texture, its palette and the expanded copy.
    EXPECT_EQ(g_deletes, 3);

    // A level without pixels: false, the record as it was.
    g_deletes = 0;
    om_vu_texture(&gl, &indexed.t);
    // A copy of the whole record, so that the failed expansion can be compared byte for byte and a
    // half-changed field shows up.
    om_gltex before = gl;
    indexed.t.levels[0].pixels = nullptr;
    EXPECT_FALSE(om_vu_texture_rgba(&gl, &indexed.t));
    EXPECT_EQ(0, memcmp(&gl, &before, sizeof gl));
    om_vu_texture_free(&gl);

    om_glDeleteTextures = g_delete;
}

} // namespace
