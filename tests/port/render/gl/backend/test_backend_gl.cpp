// Draw commands and the frame on a real GL 3.3 core context (SDL's offscreen
// driver), checked by the pixels, depth and bindings they leave in a small
// target. Packets are built by hand.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "frame_fixture.h"
#include "gl_fixture.h"
#include "port/data/om_image.h"
#include "port/host/om_log.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_becmd.h"
#include "port/render/om_mtlstate.h"
#include "port/render/om_skin.h"
#include "port/render/om_vif.h"

namespace {

// A drawing test fills a Frame, and draw() turns it into a packet, uploads it and runs its
// commands; the test then reads single pixels, depth or stencil values back from an 8 by 8 target.
// The GL context is shared by the suite, while SetUp and TearDown start and stop the backend and
// the target. Meshes and skins reach the GPU through upload jobs and leave it through free jobs,
// which also release the record. The last test goes through om_backend_frame instead and looks at
// the window and at the surface the finished screen is copied to.
enum { W = 8, H = 8 };

// A frame packet over vectors the test owns.
struct Frame {
    // The packet points into these vectors, so they must outlive it and must not grow while it is
    // in use.
    std::vector<om_cmd_s> cmds;
    std::vector<om_view_s> views;
    std::vector<om_vert_s> verts;
    std::vector<uint32_t> indices;
    std::vector<om_packet_mtl_s> mtls;
    om_packet_s p;
    Frame()
    {
        om_view_s v;
        memset(&v, 0, sizeof v);
        for (int i = 0; i < 4; i++)
            v.view.m[i * 5] = v.camera.m[i * 5] = 1;
        // The last two scissor values are the last column and row, both included: 7 for a target
        // of 8.
        v.scissor[2] = W - 1;
        v.scissor[3] = H - 1;
        views.push_back(v);
    }
    // The reference points into cmds, and the next add may move the storage. Finish one command
    // before adding another.
    om_cmd_s &add(uint8_t kind)
    {
        om_cmd_s c;
        memset(&c, 0, sizeof c);
        c.kind = kind;
        // -1 stands for no material and no light; 0 would name the first entry of a table.
        c.mtl_index = -1;
        c.light_index = -1;
        for (int i = 0; i < 4; i++)
            c.m.local[i * 5] = 1;
        cmds.push_back(c);
        return cmds.back();
    }
    // Rebuilt from scratch on each call, which picks up vectors that have grown or moved since the
    // last one. The result is good until a vector changes or the Frame goes away.
    const om_packet_s *packet()
    {
        memset(&p, 0, sizeof p);
        p.sequence = 1;
        p.commands = {cmds.data(), (uint32_t)cmds.size(), (uint32_t)cmds.size()};
        p.views = {views.data(), (uint32_t)views.size(), (uint32_t)views.size()};
        p.verts = {verts.data(), (uint32_t)verts.size(), (uint32_t)verts.size()};
        p.indices = {indices.data(), (uint32_t)indices.size(), (uint32_t)indices.size()};
        p.materials = {mtls.data(), (uint32_t)mtls.size(), (uint32_t)mtls.size()};
        return &p;
    }
    // A screen-space triangle pair over pixels [x0, x1) by [y0, y1).
    void quad(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b)
    {
        // Positions are in sixteenths of a pixel, so column 4 becomes 64.
        float xs[2] = {x0 * 16.0f, x1 * 16.0f}, ys[2] = {y0 * 16.0f, y1 * 16.0f};
        int order[6] = {0, 1, 2, 1, 3, 2};
        for (int k : order) {
            om_vert_s v;
            memset(&v, 0, sizeof v);
            // Bit 0 of k picks the column and bit 1 the row: k = 2 gives x0 and y1, k = 3 gives x1
            // and y1. Corners 1 and 2 are stored twice, so a quad takes six vertices.
            v.x = xs[k & 1];
            v.y = ys[k >> 1];
            v.w = 1;
            v.r = r;
            v.g = g;
            v.b = b;
            v.a = 128;
            verts.push_back(v);
        }
    }
};

struct Px {
    int r, g, b, a;
};

std::vector<std::string> logged;
void catch_log(void *, int, int, const char *message)
{
    // Copied into a string, as the message belongs to SDL and need not last beyond the call.
    logged.push_back(message);
}

class BackendGl : public ::testing::Test {
protected:
    static omtest::GlContext gl;
    omtest::GlTarget fb;

    static void SetUpTestSuite() { gl.open(); }
    static void TearDownTestSuite() { gl.close(); }

    void SetUp() override
    {
        OM_GL_REQUIRE(gl);
        ASSERT_TRUE(om_backend_init()) << SDL_GetError();
        ASSERT_TRUE(fb.open(W, H));
        // GL writes no depth while the depth test is off, even with the depth mask on.
        om_glEnable(GL_DEPTH_TEST);
        fb.clear();
        logged.clear();
    }
    void TearDown() override
    {
        if (!gl.ready())
            return;
        fb.close();
        // Read before the shutdown, so that an error found here comes from the test or the target.
        EXPECT_EQ(om_glGetError(), (GLenum)GL_NO_ERROR);
        om_backend_shutdown();
        // Emptied so that a package logged in one test does not count as already logged in the
        // next.
        memset(&om_be_undrawn_list, 0, sizeof om_be_undrawn_list);
    }

    Px px(int x, int y) // console row y, from the top
    {
        uint8_t p[4];
        om_glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
        // GL counts rows from the bottom: console row 0 is GL row 7.
        om_glReadPixels(x, H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
    float depth_at(int x, int y)
    {
        // Reads from whatever framebuffer is bound, which px() has set when it is called first.
        // The -1 lies outside the depth range, so a read that fails cannot pass for a depth.
        float d = -1;
        om_glReadPixels(x, H - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    }
    void draw(Frame &f)
    {
        // One packet serves both calls, taken after the test's last change to f. The upload comes
        // first because the commands refer to data it hands over.
        const om_packet_s *p = f.packet();
        om_be_upload(p);
        om_be_commands(p);
    }
};
omtest::GlContext BackendGl::gl;

TEST_F(BackendGl, ClearModes)
{
    // Console depth runs against GL's: 8388607 ends as 0.0 and 0 as 1.0. Where a mode leaves out
    // depth or colour, the expected value is what the target's own clear left there, 1.0 or black.
    struct Case {
        uint8_t mode;
        uint8_t dst_alpha;
        int32_t depth;
        Px want;
        float want_depth;
    } cases[] = {
        {OM_CLEAR_COLOUR | OM_CLEAR_DEPTH, 1, 8388607, {255, 0, 255, 255}, 0.0f},
        {OM_CLEAR_COLOUR | OM_CLEAR_DEPTH, 1, 0, {255, 0, 255, 255}, 1.0f},
        {OM_CLEAR_DEPTH, 1, 8388607, {0, 0, 0, 0}, 0.0f},          // depth only
        {OM_CLEAR_COLOUR, 0, 8388607, {255, 0, 255, 0}, 1.0f},     // alpha not written
    };
    for (const Case &c : cases) {
        SetUp();
        om_be.dst_alpha = c.dst_alpha;
        Frame f;
        om_cmd_s &cmd = f.add(OM_CMD_CLEAR);
        uint8_t rgba[4] = {255, 0, 255, 200}; // alpha above 128 is opaque
        memcpy(&cmd.clear.colour, rgba, 4);
        cmd.clear.depth = c.depth;
        cmd.clear.mode = c.mode;
        draw(f);
        Px p = px(3, 3);
        EXPECT_EQ(p.r, c.want.r) << (int)c.mode;
        EXPECT_EQ(p.b, c.want.b) << (int)c.mode;
        EXPECT_EQ(p.a, c.want.a) << (int)c.mode;
        EXPECT_NEAR(depth_at(3, 3), c.want_depth, 1e-6) << (int)c.mode;
        TearDown();
    }
}

// With both ends included, the scissor 2, 1, 3, 1 leaves just the pixels (2, 1) and (3, 1). The
// other three probes sit right of, below and above that strip.
TEST_F(BackendGl, ClearKeepsToTheScissor)
{
    Frame f;
    f.views[0].scissor[0] = 2;
    f.views[0].scissor[1] = 1;
    f.views[0].scissor[2] = 3;
    f.views[0].scissor[3] = 1;
    om_cmd_s &cmd = f.add(OM_CMD_CLEAR);
    // Red is the low byte, so this is opaque red.
    cmd.clear.colour = 0xFF0000FFu;
    cmd.clear.mode = OM_CLEAR_COLOUR;
    draw(f);
    EXPECT_EQ(px(2, 1).r, 255);
    EXPECT_EQ(px(3, 1).r, 255);
    EXPECT_EQ(px(4, 1).r, 0);
    EXPECT_EQ(px(2, 2).r, 0);
    EXPECT_EQ(px(2, 0).r, 0);
}

// Red takes columns 0 to 3 and green columns 4 to 7. If the second rectangle drew with the first
// one's vertices, column 6 would not turn green.
TEST_F(BackendGl, TwoRectsDrawTheirOwnQuads)
{
    Frame f;
    om_cmd_s &a = f.add(OM_CMD_RECT);
    a.rect = {0, 0, 4 * 16, H * 16, 0, 0, 0, 0, 0};
    uint8_t red[4] = {128, 0, 0, 128};
    memcpy(&a.rect.colour, red, 4);
    f.add(OM_CMD_CLEAR).clear.mode = 0; // a command between them
    om_cmd_s &b = f.add(OM_CMD_RECT);
    b.rect = {4 * 16, 0, W * 16, H * 16, 0, 0, 0, 0, 0};
    uint8_t green[4] = {0, 128, 0, 128};
    memcpy(&b.rect.colour, green, 4);
    draw(f);
    EXPECT_EQ(px(1, 4).r, 128); // the programs keep the console scale
    EXPECT_LT(px(1, 4).g, 50);
    EXPECT_EQ(px(6, 4).g, 128);
    EXPECT_LT(px(6, 4).r, 50);
}

TEST_F(BackendGl, StencilVolumesMarkTheInside)
{
    // Starting at 127, a net count of one gives 128. The left half must end there, while the right
    // half, which no volume covers, keeps 127. The cover quad spans both halves but may colour
    // only the marked one.
    om_glClearStencil(0x7F);
    om_glClear(GL_STENCIL_BUFFER_BIT);
    Frame f;
    f.quad(0, 0, 4, H, 0, 0, 0); // a closed volume over the left half: front faces
    f.quad(0, 0, 4, H, 0, 0, 0); // back faces out of view: no decrement here
    f.quad(0, 0, W, H, 0, 0, 128);
    om_cmd_s &in = f.add(OM_CMD_VERTS);
    // Each quad is six vertices, so the three start at 0, 6 and 12.
    in.first = 0;
    in.count = 6;
    in.stencil = OM_STENCIL_INCR;
    om_cmd_s &out = f.add(OM_CMD_VERTS);
    out.first = 6;
    out.count = 6;
    out.stencil = OM_STENCIL_DECR;
    om_cmd_s &inc = f.add(OM_CMD_VERTS);
    inc.first = 0;
    inc.count = 6;
    inc.stencil = OM_STENCIL_INCR;
    om_cmd_s &cover = f.add(OM_CMD_VERTS);
    cover.first = 12;
    cover.count = 6;
    cover.stencil = OM_STENCIL_MARKED;
    draw(f);
    uint8_t s[2] = {0, 0};
    om_glReadPixels(1, 3, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s[0]);
    om_glReadPixels(6, 3, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s[1]);
    EXPECT_EQ(s[0], 128);
    EXPECT_EQ(s[1], 127);
    EXPECT_EQ(px(1, 3).b, 128);
    EXPECT_EQ(px(6, 3).b, 0);
}

TEST_F(BackendGl, RangesOutsideTheFrameAreNotDrawn)
{
    Frame f;
    f.quad(0, 0, W, H, 128, 0, 0);
    om_cmd_s &c = f.add(OM_CMD_VERTS);
    // 1 + 6 is 7, but the frame holds vertices 0 to 5, so the command is skipped and the pixel
    // stays as cleared.
    c.first = 1;
    c.count = 6; // one past the end
    draw(f);
    EXPECT_EQ(px(3, 3).r, 0);
}

// Uploads a mesh of one grey triangle over the screen's upper-left half; its
// vertex and index arrays are the caller's.
om_mesh *upload_corner_triangle(om_mesh_vertex (&v)[3], uint32_t (&tri)[3])
{
    // SDL memory, because the free job releases the record together with any arrays it still
    // points at. That is why tests set both pointers to null first: v and tri live on their stack.
    om_mesh *mesh = (om_mesh *)SDL_calloc(1, sizeof *mesh);
    memset(v, 0, sizeof v);
    v[1].x = W * 32.0f;
    v[2].y = H * 32.0f;
    for (auto &e : v)
        e.r = e.a = 128;
    tri[0] = 0, tri[1] = 1, tri[2] = 2;
    mesh->vertices = v;
    mesh->indices = tri;
    mesh->vertex_count = 3;
    mesh->triangle_count = 1;
    om_job_s up = {OM_JOB_UPLOAD_MESH, mesh, 0};
    om_be_job(&up);
    return mesh;
}

// The draw takes its indices from the frame and its vertices from the mesh. A vertex array
// remembers its element buffer, so a draw that left the frame's indices bound in it would make
// later draws of the mesh read the wrong ones.
TEST_F(BackendGl, OrderingTableKeepsTheMeshIndexBuffer)
{
    om_mesh_vertex v[3];
    uint32_t tri[3];
    om_mesh *mesh = upload_corner_triangle(v, tri);
    ASSERT_NE(mesh->vertex_array, 0u);

    Frame f;
    f.indices = {2, 1, 0};
    om_cmd_s &c = f.add(OM_CMD_OT);
    static const om_vu_prog_s tricu = {"vu_load_tricu_mpg", 0, 0};
    c.package = &tricu;
    c.m.payload.object = mesh;
    c.first = 0;
    c.count = 3;
    draw(f);
    EXPECT_EQ(px(1, 1).r, 128);
    // Binding the vertex array brings back the element buffer it recorded, which the query then
    // reports.
    om_glBindVertexArray(mesh->vertex_array);
    GLint bound = 0;
    om_glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ((GLuint)bound, mesh->index_buffer);
    om_glBindVertexArray(0);

    mesh->vertices = nullptr; // the test's arrays
    mesh->indices = nullptr;
    om_job_s fr = {OM_JOB_FREE_MESH, mesh, 0};
    om_be_job(&fr);
}

TEST_F(BackendGl, UntexturedMaterialOfNone)
{
    Frame f;
    om_be_mtl_s m;
    // The packet holds no materials, so everything checked below comes from the defaults for index
    // -1.
    om_be_material(&m, f.packet(), -1, true);
    EXPECT_EQ(m.m.tex, nullptr);
    EXPECT_EQ(m.m.state.blend, 0);
    EXPECT_EQ(m.m.state.zmask, 0);
    EXPECT_EQ(om_mtl_depth_func(&m.m.state), (uint32_t)GL_LEQUAL);
}

TEST_F(BackendGl, UndrawnSkinPackagesAreLoggedOnceUpToSixteen)
{
    SDL_LogOutputFunction old_fn;
    void *old_data;
    SDL_GetLogOutputFunction(&old_fn, &old_data);
    SDL_SetLogOutputFunction(catch_log, nullptr);
    // Lowers the threshold so that no message is filtered out before it reaches catch_log.
    SDL_SetLogPriority(OM_LOG_GFX, SDL_LOG_PRIORITY_VERBOSE);
    std::vector<std::string> names;
    std::vector<om_vu_prog_s> progs(18);
    for (int i = 0; i < 18; i++)
        names.push_back("vu_load_odd" + std::to_string(i) + "_mpg");
    // A loop of its own, after names is complete: adding to the vector may move its strings and
    // leave earlier c_str pointers dangling.
    for (int i = 0; i < 18; i++)
        progs[i] = {names[i].c_str(), 0, 0};
    for (int i = 0; i < 18; i++)
        om_be_undrawn(&progs[i], OM_BE_UNDRAWN_SKIN);
    // Neither a repeated package nor a null one may add a line, so the count stays at 16: 18
    // names, of which the last two fall past the limit.
    om_be_undrawn(&progs[0], OM_BE_UNDRAWN_SKIN);
    om_be_undrawn(nullptr, OM_BE_UNDRAWN_SKIN);
    // Put back before the checks, since a failing ASSERT returns at once and would leave catch_log
    // installed.
    SDL_SetLogOutputFunction(old_fn, old_data);
    ASSERT_EQ(logged.size(), 16u);
    EXPECT_EQ(logged[0], "vu_load_odd0_mpg: its skin program is not drawn");
    EXPECT_EQ(logged[15], "vu_load_odd15_mpg: its skin program is not drawn");
}

TEST_F(BackendGl, TheGemsOptionDecidesWhetherAHiddenGemIsDrawn)
{
    om_mesh_vertex v[3];
    uint32_t tri[3];
    om_mesh *mesh = upload_corner_triangle(v, tri);
    static const om_vu_prog_s tricu = {"vu_load_tricu_mpg", 0, 0};

    // With the option off the role has no say and the mesh is drawn. With it on, the hidden role
    // drops the mesh, and the usual role still draws it, but only after waiting in the deferred
    // list.
    struct Case {
        uint8_t option;
        uint8_t role;
        bool drawn;
    } cases[] = {
        {0, OM_GEM_ROLE_HIDDEN, true}, // off: a gem material like any other
        {1, OM_GEM_ROLE_HIDDEN, false},
        {1, OM_GEM_ROLE_USUAL, true}, // deferred, then drawn the usual way at the frame's end
    };
    for (const Case &c : cases) {
        SetUp();
        om_be.options.gems = c.option;
        Frame f;
        om_packet_mtl_s m;
        memset(&m, 0, sizeof m);
        om_mtl_state_s state; // untextured, unblended, depth tested
        om_mtl_state(&state, 0, 0, 0, 0, 0);
        // The state sits at the start of the material's head; the zeros after it leave the
        // material untextured.
        memcpy(m.head, &state, sizeof state);
        m.gem.kind = OM_GEM_CRYSTAL;
        m.gem.flags = c.role;
        f.mtls.push_back(m);
        f.views[0].camera.m[0] = 2; // not a panel view: gems wait for the scene
        om_cmd_s &cmd = f.add(OM_CMD_DRAW);
        cmd.package = &tricu;
        cmd.m.payload.object = mesh;
        cmd.mtl_index = 0;
        draw(f);
        EXPECT_EQ(px(1, 1).r == 128, c.drawn) << (int)c.option << " role " << (int)c.role;
        EXPECT_EQ(om_be.deferred.count, 0u) << "the frame's end flushes the deferred gems";
        TearDown();
    }
    // The last case shut the backend down, so it is started again for the free job. The fixture's
    // own TearDown then closes it.
    SetUp();
    mesh->vertices = nullptr; // the test's arrays
    mesh->indices = nullptr;
    om_job_s fr = {OM_JOB_FREE_MESH, mesh, 0};
    om_be_job(&fr);
}

TEST_F(BackendGl, SkinJobsUploadTheDecodedMeshAndFreeIt)
{
    // One skin without deltas and one with two: a delta texture may exist only for the second.
    struct Case {
        uint32_t deltas;
    } cases[] = {{0}, {2}};
    for (const Case &c : cases) {
        om_skin_mesh *sk = (om_skin_mesh *)SDL_calloc(1, sizeof *sk);
        sk->vertices = (om_skin_vertex *)SDL_calloc(3, sizeof(om_skin_vertex));
        sk->triangles = (uint32_t *)SDL_calloc(3, sizeof(uint32_t));
        sk->vertex_count = 3;
        sk->triangle_count = 1;
        if (c.deltas) {
            // Each delta is four floats, 16 bytes.
            sk->deltas = (float(*)[4])SDL_calloc(c.deltas, 16);
            sk->delta_count = c.deltas;
        }
        om_job_s up = {OM_JOB_UPLOAD_SKIN, sk, 0};
        om_be_job(&up);
        EXPECT_NE(sk->vertex_array, 0u) << c.deltas;
        EXPECT_NE(sk->vertex_buffer, 0u);
        EXPECT_NE(sk->index_buffer, 0u);
        EXPECT_EQ(sk->delta_texture != 0, c.deltas != 0);
        // The arrays come from SDL_calloc so that this job can free them; sk must not be used
        // afterwards.
        om_job_s fr = {OM_JOB_FREE_SKIN, sk, 0}; // frees the arrays and the record
        om_be_job(&fr);
    }
}

// The centre of the window's default framebuffer.
Px window_centre()
{
    uint8_t p[4];
    // Framebuffer 0 stays bound on return, which the caller relies on when it clears the window
    // next.
    om_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    om_glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

// Nothing new is published between the two om_backend_frame calls. The second must still fill the
// window, while om_be.frames stays at 1 to show that the commands ran once.
TEST_F(BackendGl, UnchangedFrameIsPresentedAgainNotRedrawn)
{
    omtest::publish_screen_frame(16, 16, false, 200);
    ASSERT_NE(om_backend_frame(64, 64, -1.0), nullptr);
    EXPECT_EQ(window_centre().r, 200);
    om_glClearColor(0, 0, 1, 1); // whatever the window held: the present covers it
    // This lands in the window because window_centre() left framebuffer 0 bound. Red becomes 0, so
    // reading 200 again proves a second present.
    om_glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_NE(om_backend_frame(64, 64, -1.0), nullptr);
    EXPECT_EQ(window_centre().r, 200);
    EXPECT_EQ(window_centre().b, 200);
    EXPECT_EQ(om_be.frames, 1u);
    ASSERT_NE(om_be_screen(), nullptr);
    om_be_surf_s *back = om_be_surf_find(OM_PS2TX_BACK);
    ASSERT_NE(back, nullptr) << "the finished screen is copied into the other frame buffer";
    uint8_t p[4];
    om_glBindFramebuffer(GL_FRAMEBUFFER, back->fbo);
    // The surface is height * scale real rows tall and GL counts from the bottom, so minus 2 is
    // the second row from the top.
    om_glReadPixels(1, back->height * back->scale - 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(p[0], 200);
}

} // namespace
