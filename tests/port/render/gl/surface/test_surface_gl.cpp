// Render surfaces on a real GL 3.3 core context, checked by the pixels,
// depths and stencils read back from their framebuffers.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "gl_fixture.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_shader.h"
#include "port/render/gl/om_surface.h"

namespace {

// Channels are widened from the bytes read back to int. None can be negative, so a test may check
// for black with r + g + b == 0.
struct Rgba {
    int r, g, b, a;
};

omtest::GlContext gl;
// The result of gl.open() for the whole suite. Both teardowns test it, so neither touches GL when
// no context could be opened.
bool have_gl;

class Surfaces : public ::testing::Test {
protected:
    static void SetUpTestSuite() { have_gl = gl.open(); }
    static void TearDownTestSuite()
    {
        if (have_gl)
            gl.close();
    }
    void SetUp() override
    {
        OM_GL_REQUIRE(gl);
        // Each test starts with an empty surface table, no current target and multisampling off.
        // The scale has to be set after this, since the memset zeroes it too.
        memset(&om_be, 0, sizeof om_be);
        om_be.scale = 1;
        // glClear obeys the scissor and uses the stored clear values. All three are reset here so
        // that a test which changed them cannot affect the clears of the next one.
        om_glDisable(GL_SCISSOR_TEST);
        om_glClearDepth(1.0);
        om_glClearStencil(0);
    }
    void TearDown() override
    {
        if (have_gl) {
            // The surfaces go before the next SetUp zeroes om_be, which would otherwise lose the
            // names of their GL objects.
            om_be_surfaces_free();
            om_glBindFramebuffer(GL_FRAMEBUFFER, 0);
            // GL keeps an error flag until it is read, so an error raised anywhere in the test
            // body and not read there fails the test here.
            EXPECT_EQ(om_glGetError(), (GLenum)GL_NO_ERROR);
        }
    }

    // Builds the command that om_be_target takes. w and h describe the surface, dw and dh the area
    // drawn in it; 8 x 8 with 8 x 6, for instance, leaves two lines unused. Id, w and h all zero
    // make a command with no descriptor.
    static om_cmd_s target(int32_t id, int w, int h, int dw, int dh, int default_depth, int alpha = 1)
    {
        om_cmd_s c;
        memset(&c, 0, sizeof c);
        c.kind = OM_CMD_TARGET;
        om_ps2tx_surf_s d;
        memset(&d, 0, sizeof d);
        d.id = id;
        // The descriptor holds 16-bit sizes, while the draw size below keeps 32 bits. A test can
        // therefore pass a draw size such as 0x10020 that no descriptor could hold.
        d.width = (uint16_t)w;
        d.height = (uint16_t)h;
        memcpy(&c.target.surface, &d, 8);
        c.target.surface_word = (uint32_t)alpha;
        c.target.width = (uint32_t)dw;
        c.target.height = (uint32_t)dh;
        c.target.default_depth = (uint8_t)default_depth;
        return c;
    }
    // Clears whichever framebuffer is bound for drawing, so the surface meant must have been made
    // or selected just before. The colour mask is opened first because glClear leaves masked
    // channels alone.
    static void clear_colour(float r, float g, float b)
    {
        om_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        om_glClearColor(r, g, b, 1.0f);
        om_glClear(GL_COLOR_BUFFER_BIT);
    }
    // Works on the bound draw framebuffer like clear_colour. With depth writes masked off glClear
    // would do nothing to the depth, hence the glDepthMask. The clear depth stays at d afterwards.
    static void clear_depth(double d)
    {
        om_glDepthMask(GL_TRUE);
        om_glClearDepth(d);
        om_glClear(GL_DEPTH_BUFFER_BIT);
    }
    // Reads from a surface's single-sample framebuffer.
    static Rgba pixel(const om_be_surf_s *s, int x, int y)
    {
        uint8_t p[4] = {0, 0, 0, 0};
        // Only the read binding moves, so a test can look at one surface while another stays the
        // draw target. Rows count from the bottom, as GL has them.
        om_glBindFramebuffer(GL_READ_FRAMEBUFFER, s->fbo);
        om_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        om_glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
    // Takes a framebuffer name rather than a surface, and like pixel() it leaves the draw binding
    // as it was.
    static float depth(GLuint fbo, int x, int y)
    {
        // Depths read back lie between 0 and 1, so a read that fails leaves -1 and matches no
        // expected value.
        float d = -1.0f;
        om_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        om_glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    }
    static int stencil(GLuint fbo, int x, int y)
    {
        // The tests look for 127, which a failed read cannot produce from this 0.
        uint8_t v = 0;
        om_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        om_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        om_glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &v);
        return v;
    }
    // The sample count to test with, at most 4: a limit of 8 gives 4, 3 gives 2, and 1 gives 0, on
    // which the callers skip.
    static int max_samples()
    {
        GLint n = 0;
        om_glGetIntegerv(GL_MAX_SAMPLES, &n);
        return n >= 4 ? 4 : n >= 2 ? 2 : 0;
    }
};

TEST_F(Surfaces, MakeSizesTexturesToTheScaleAndClearsToOpaqueBlack)
{
    om_be.scale = 2;
    om_be_surf_s s{};
    om_be_surf_make(&s, 0x2000, 8, 4);
    EXPECT_EQ(s.id, 0x2000);
    EXPECT_EQ(s.width, 8);
    EXPECT_EQ(s.height, 4);
    EXPECT_EQ(s.scale, 2);
    GLint bound = 0;
    om_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ((GLuint)bound, s.fbo);
    EXPECT_EQ(om_glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    // At scale 2 the 8 x 4 surface has 16 x 8 pixels, so (15, 7) is the far corner. It exists only
    // if both sides were scaled, and its black shows that the clear reached it.
    Rgba p = pixel(&s, 15, 7);
    EXPECT_EQ(p.r + p.g + p.b, 0);
    EXPECT_EQ(p.a, 255);
    uint8_t out_of_range[4] = {9, 9, 9, 9};
    om_glReadPixels(16, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out_of_range); // outside: 16 scaled columns
    om_be_surf_free(&s);
    EXPECT_EQ(s.fbo, 0u);
    om_glGetError(); // the read outside the framebuffer is not what is tested
}

TEST_F(Surfaces, ScaleChangeKeepsThePictureScaledLinearly)
{
    om_be.scale = 2;
    om_be_surf_s s{};
    om_be_surf_make(&s, 0x2000, 8, 4);
    // Making the surface left its framebuffer bound for drawing, so these clears land in it. The
    // scissor counts scaled pixels: 8 of the 16 columns are one half.
    om_glEnable(GL_SCISSOR_TEST);
    om_glScissor(0, 0, 8, 8); // left half red
    clear_colour(1, 0, 0);
    om_glScissor(8, 0, 8, 8); // right half blue
    clear_colour(0, 0, 1);
    om_glDisable(GL_SCISSOR_TEST);
    GLuint old_fbo = s.fbo;
    // Id and size stay the same and only the scale differs, which is the case where the old
    // picture is carried over instead of cleared.
    om_be.scale = 3;
    om_be_surf_make(&s, 0x2000, 8, 4);
    EXPECT_EQ(s.scale, 3);
    EXPECT_NE(s.fbo, 0u);
    (void)old_fbo;
    // The picture is now 24 x 12 with its colour edge at column 12. Columns 2 and 21 are far
    // enough from it that linear filtering mixes nothing in, so the values can be compared
    // exactly.
    Rgba left = pixel(&s, 2, 5), right = pixel(&s, 21, 5);
    EXPECT_EQ(left.r, 255);
    EXPECT_EQ(left.b, 0);
    EXPECT_EQ(right.b, 255);
    EXPECT_EQ(right.r, 0);
    om_be_surf_free(&s);
}

TEST_F(Surfaces, SizeChangeClearsToBlack)
{
    om_be_surf_s s{};
    om_be_surf_make(&s, 0x2000, 4, 4);
    clear_colour(1, 1, 0);
    // Makes sure the colour really arrived; without this the black expected further down would
    // prove nothing.
    ASSERT_EQ(pixel(&s, 1, 1).r, 255);
    GLuint fbo = s.fbo;
    om_be_surf_make(&s, 0x2000, 8, 4);
    EXPECT_EQ(s.fbo, fbo) << "a size change keeps the objects";
    // (1, 1) lies inside both the old 4 x 4 and the new 8 x 4 area, so black here means the old
    // picture was dropped and not merely that new columns start out black.
    Rgba p = pixel(&s, 1, 1);
    EXPECT_EQ(p.r + p.g + p.b, 0);
    // The same size and scale again keeps the content.
    clear_colour(0, 1, 0);
    om_be_surf_make(&s, 0x2000, 8, 4);
    EXPECT_EQ(pixel(&s, 1, 1).g, 255);
    om_be_surf_free(&s);
}

TEST_F(Surfaces, TargetSharesTheScreenDepthOnlyAtTheSameSizeWithTheFlag)
{
    struct Case {
        const char *what;
        int w, h, flag;
        bool shared;
    } cases[] = {
        {"same size, default depth", 8, 8, 1, true},
        {"other size, default depth", 4, 8, 1, false},
        {"same size, own depth", 8, 8, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from freed surfaces, so 0x3000 is set up anew and not found with the
        // depth buffer an earlier case gave it.
        om_be_surfaces_free();
        om_cmd_s scr = target(OM_PS2TX_SCREEN, 8, 8, 8, 8, 1);
        om_be_target(&scr);
        om_be_surf_s *screen = om_be_screen();
        ASSERT_TRUE(screen);
        clear_depth(1.0);
        om_cmd_s off = target(0x3000, c.w, c.h, c.w, c.h, c.flag);
        om_be_target(&off);
        ASSERT_EQ(om_be.target, om_be_surf_find(0x3000));
        // The screen was cleared to 1.0 and this clear goes to the other target. If the two share
        // a depth buffer, the 0.25 shows through the screen's framebuffer as well; if not, the
        // screen still reads 1.0.
        clear_depth(0.25);
        screen = om_be_screen();
        // A fixed-point depth buffer cannot hold 0.25 exactly. With 24 bits the step is about
        // 6e-8, well inside the tolerance of 1e-6.
        EXPECT_NEAR(depth(screen->fbo, 1, 1), c.shared ? 0.25f : 1.0f, 1e-6);
        EXPECT_NEAR(depth(om_be.target->fbo, 1, 1), 0.25f, 1e-6);
    }
}

TEST_F(Surfaces, TargetViewportSizesAndDestinationAlpha)
{
    om_be.scale = 2;
    // A 16 x 8 surface with a 10 x 6 draw area at scale 2: the viewport is 20 x 12. GL counts rows
    // from the bottom, so an image at the top starts (8 - 6) * 2 = 4 pixels up.
    om_cmd_s scr = target(OM_PS2TX_SCREEN, 16, 8, 10, 6, 1, 0);
    om_be_target(&scr);
    GLint vp[4] = {0, 0, 0, 0};
    om_glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 0);
    EXPECT_EQ(vp[1], (8 - 6) * 2) << "the console image sits at the top of the surface";
    EXPECT_EQ(vp[2], 20);
    EXPECT_EQ(vp[3], 12);
    EXPECT_EQ(om_be_game_width(), 10);
    EXPECT_EQ(om_be_game_height(), 6);
    EXPECT_EQ(om_be.dst_alpha, 0) << "a described surface without its alpha flag";
    EXPECT_EQ(om_vu_alpha, 0);
    // No descriptor: the surface takes the draw size's low 16 bits and keeps alpha.
    om_cmd_s bare = target(0, 0, 0, 0x10020, 0x10010, 0, 0);
    om_be_target(&bare);
    // Zero is a usable key in the table: a target without a descriptor is stored and found under
    // it.
    om_be_surf_s *s = om_be_surf_find(0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, 0x20);
    EXPECT_EQ(s->height, 0x10);
    EXPECT_EQ(om_be.dst_alpha, 1);
    EXPECT_EQ(om_vu_alpha, 1);
    EXPECT_EQ(om_be_game_width(), 10) << "only the screen sets the game size";
    om_glViewport(0, 0, 1, 1); // the draw size above is out of any real range
}

TEST_F(Surfaces, AFullTableIgnoresANewTarget)
{
    om_cmd_s scr = target(OM_PS2TX_SCREEN, 8, 8, 8, 8, 1);
    om_be_target(&scr);
    // Counting starts at 1 because the screen already holds a slot. Each multiple of 0x100 is a
    // new id, so every pass takes one more slot until none is left.
    for (int i = 1; i < OM_BE_SURFACES; i++) {
        om_cmd_s t = target(0x100 * i, 4, 4, 4, 4, 0);
        om_be_target(&t);
    }
    ASSERT_EQ(om_be.nsurfs, (uint32_t)OM_BE_SURFACES);
    om_be_surf_s *before = om_be.target;
    om_cmd_s extra = target(0x9900, 4, 4, 4, 4, 0);
    om_be_target(&extra);
    // A refused target leaves the previous one selected, so drawing that follows still has a valid
    // surface to go to.
    EXPECT_EQ(om_be.target, before);
    EXPECT_EQ(om_be_surf_find(0x9900), nullptr);
    EXPECT_EQ(om_be.nsurfs, (uint32_t)OM_BE_SURFACES);
    // An id already in the table is still selected.
    om_be_target(&scr);
    EXPECT_EQ(om_be.target, om_be_screen());
}

TEST_F(Surfaces, MultisamplingAppliesToTheScreenAndTargetsOnItsDepth)
{
    int n = max_samples();
    if (n < 2)
        GTEST_SKIP() << "no multisampling on this GL";
    om_be.samples = n;
    om_cmd_s scr = target(OM_PS2TX_SCREEN, 8, 8, 8, 8, 1);
    om_be_target(&scr);
    om_be_surf_s *screen = om_be_screen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->ms_drawing, 1);
    // Selecting a multisampled target marks it unresolved at once, before anything has been drawn.
    EXPECT_EQ(screen->unresolved, 1);
    EXPECT_EQ(screen->ms_samples, n);
    struct Case {
        const char *what;
        int32_t id;
        int w, flag;
        bool ms;
    } cases[] = {
        {"on the screen's depth", 0x3000, 8, 1, true},
        {"own depth", 0x3100, 8, 0, false},
        {"other size", 0x3200, 4, 1, false},
        {"the last finished screen", OM_PS2TX_BACK, 8, 1, false},
    };
    // The table is kept between cases, so all of them are measured against the one multisampled
    // screen. Attachments of a framebuffer must agree in their sample count, so a target on the
    // screen's depth has to be multisampled with it, while one with its own depth need not be.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        om_cmd_s t = target(c.id, c.w, 8, c.w, 8, c.flag);
        om_be_target(&t);
        om_be_surf_s *s = om_be_surf_find(c.id);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->ms_drawing, c.ms ? 1 : 0);
        EXPECT_EQ(s->unresolved, c.ms ? 1 : 0);
        GLint bound = 0;
        om_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        // The binding shows where drawing really goes: the multisample framebuffer or, for the
        // other targets, the one behind the texture.
        EXPECT_EQ((GLuint)bound, c.ms ? s->ms_fbo : s->fbo);
    }
}

TEST_F(Surfaces, ResolveBringsMultisampledDrawingIntoTheTexture)
{
    int n = max_samples();
    if (n < 2)
        GTEST_SKIP() << "no multisampling on this GL";
    om_be.samples = n;
    om_cmd_s scr = target(OM_PS2TX_SCREEN, 8, 8, 8, 8, 1);
    om_be_target(&scr);
    om_be_surf_s *screen = om_be_screen();
    // This goes to the bound multisample framebuffer, while pixel() reads the single-sample one,
    // so the green stays invisible there until the resolve.
    clear_colour(0, 1, 0);
    EXPECT_EQ(pixel(screen, 2, 2).g, 0) << "the texture lacks it before the resolve";
    om_be_resolve(screen);
    EXPECT_EQ(screen->unresolved, 0);
    EXPECT_EQ(pixel(screen, 2, 2).g, 255);
    GLint bound = 0;
    om_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ((GLuint)bound, screen->ms_fbo) << "the current target's framebuffer is bound again";
    // Samples off: the next selection resolves and drops the multisample buffers.
    clear_colour(1, 0, 0);
    // The resolve above reset the flag, and a plain GL clear does not set it again. The test sets
    // it by hand so that the red counts as drawing still to be resolved.
    screen->unresolved = 1;
    om_be.samples = 0;
    om_be_target(&scr);
    EXPECT_EQ(screen->ms_fbo, 0u);
    EXPECT_EQ(screen->ms_drawing, 0);
    EXPECT_EQ(pixel(screen, 2, 2).r, 255);
}

TEST_F(Surfaces, ResizingAnUnresolvedSurfaceResolvesItFirst)
{
    int n = max_samples();
    if (n < 2)
        GTEST_SKIP() << "no multisampling on this GL";
    om_be.samples = n;
    om_be.scale = 1;
    om_cmd_s scr = target(OM_PS2TX_SCREEN, 8, 8, 8, 8, 1);
    om_be_target(&scr);
    clear_colour(0, 0, 1);
    om_be.scale = 2;
    om_be_surf_s *screen = om_be_screen();
    // At this point the blue exists in the multisample buffers alone. Had the surface been
    // rescaled from its texture without a resolve, the picture carried over would lack it.
    om_be_surf_make(screen, OM_PS2TX_SCREEN, 8, 8);
    EXPECT_EQ(pixel(screen, 7, 7).b, 255);
}

TEST_F(Surfaces, ColourAndDepthCopiesOfTheCurrentTarget)
{
    EXPECT_EQ(om_be_copy_colour(), nullptr) << "no target, no copy";
    // A frame number other than zero, so that backdrop_frame can be told apart from the zero SetUp
    // left in it.
    om_be.frames = 7;
    om_cmd_s t = target(0x4000, 8, 4, 8, 4, 0);
    om_be_target(&t);
    clear_colour(1, 0, 1);
    clear_depth(0.5);
    om_be_surf_s *c = om_be_copy_colour();
    ASSERT_EQ(c, &om_be.colour_copy);
    EXPECT_EQ(c->id, 0);
    EXPECT_EQ(c->width, 8);
    EXPECT_EQ(c->height, 4);
    Rgba p = pixel(c, 3, 2);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.b, 255);
    EXPECT_EQ(om_be.backdrop_surf, om_be.target);
    EXPECT_EQ(om_be.backdrop_frame, 7u);
    GLint bound = 0;
    om_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    // Copying binds other framebuffers on its way; drawing after it must go on in the target.
    EXPECT_EQ((GLuint)bound, om_be.target->fbo);
    // Forgets the colour copy, which also clears backdrop_surf. The null expected at the end thus
    // shows that the depth copy did not set it again.
    om_be_copy_forget();
    om_be_surf_s *d = om_be_copy_depth();
    ASSERT_EQ(d, &om_be.depth_copy);
    EXPECT_NEAR(depth(d->fbo, 3, 2), 0.5f, 1e-6);
    EXPECT_EQ(om_be.backdrop_surf, nullptr) << "the depth copy is not the backdrop";
}

TEST_F(Surfaces, VolumesOnTheScreenOnlyClearTheStencil)
{
    om_cmd_s scr = target(OM_PS2TX_SCREEN, 8, 8, 8, 8, 1);
    om_be_target(&scr);
    clear_depth(0.75);
    om_cmd_s v;
    memset(&v, 0, sizeof v);
    v.kind = OM_CMD_VOLUMES;
    v.m.payload.width = 8;
    om_be_volumes(&v);
    om_be_surf_s *screen = om_be_screen();
    EXPECT_EQ(stencil(screen->fbo, 3, 3), 127);
    // The screen already has the depth the volumes are tested against, so it must come through the
    // call unchanged.
    EXPECT_NEAR(depth(screen->fbo, 3, 3), 0.75f, 1e-6);
}

TEST_F(Surfaces, VolumesOnAnOffscreenTargetTakeTheScreenDepth)
{
    // A 6-line game image at the top of an 8-line screen; the shadow target
    // is 16 wide with a 4-line draw height and the command covers 8 columns.
    om_cmd_s scr = target(OM_PS2TX_SCREEN, 8, 8, 8, 6, 1);
    om_be_target(&scr);
    clear_depth(0.25);
    // This target has its own depth buffer, so a 0.25 found in it later can only have been copied
    // from the screen.
    om_cmd_s t = target(0x5000, 16, 8, 16, 4, 0);
    om_be_target(&t);
    clear_depth(1.0);
    om_cmd_s v;
    memset(&v, 0, sizeof v);
    v.kind = OM_CMD_VOLUMES;
    v.m.payload.width = 8;
    om_be_volumes(&v);
    GLuint fbo = om_be.target->fbo;
    // Four draw lines at the top of eight are rows 4 to 7 from the bottom, and the command covers
    // columns 0 to 7. (2, 6) is inside both ranges, (12, 6) misses the columns and (2, 1) the
    // rows, so those two keep the 1.0 of the clear.
    EXPECT_NEAR(depth(fbo, 2, 6), 0.25f, 1e-6) << "inside the target's draw area";
    EXPECT_NEAR(depth(fbo, 12, 6), 1.0f, 1e-6) << "right of the command's width";
    EXPECT_NEAR(depth(fbo, 2, 1), 1.0f, 1e-6) << "below the draw area";
    EXPECT_EQ(stencil(fbo, 2, 6), 127);
    GLint bound = 0;
    om_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ((GLuint)bound, fbo);
}

TEST_F(Surfaces, TheTextureSlotsMakerAddsASurfaceForADescriptor)
{
    om_ps2tx_surf_s d;
    memset(&d, 0, sizeof d);
    EXPECT_FALSE(om_be_surf_maker(&d)) << "all zero is no surface";
    EXPECT_FALSE(om_be_surf_maker(nullptr));
    d.id = 0x6000;
    d.width = 32;
    d.height = 16;
    om_be.scale = 2;
    EXPECT_TRUE(om_be_surf_maker(&d));
    om_be_surf_s *s = om_be_surf_sampled(0x6000);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, 32);
    EXPECT_EQ(s->scale, 2);
    EXPECT_EQ(om_be.nsurfs, 1u);
    // A second call with the same descriptor still reports success, since the surface is there to
    // be sampled, but must not use up another slot.
    EXPECT_TRUE(om_be_surf_maker(&d));
    EXPECT_EQ(om_be.nsurfs, 1u) << "the same id keeps its slot";
}

} // namespace
