// A wave command and the water mesh after it on a real GL 3.3 core context
// (SDL's offscreen driver), checked by the pixels the mesh covers: each
// vertex rises by the height of the wave row its third texture word picks.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "gl_fixture.h"
#include "port/data/om_image.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_becmd.h"
#include "port/render/om_mtlstate.h"
#include "port/render/om_vif.h"

namespace {

enum { W = 8, H = 8 };

const om_vu_prog_s kWater = {"vu_load_water_mpg", 0, 0};

class WaterGl : public ::testing::Test {
protected:
    static omtest::GlContext gl;
    omtest::GlTarget fb;
    om_mesh_vertex v[3];
    uint32_t tri[3] = {0, 1, 2};
    om_mesh *mesh = nullptr;

    static void SetUpTestSuite() { gl.open(); }
    static void TearDownTestSuite() { gl.close(); }

    void SetUp() override
    {
        OM_GL_REQUIRE(gl);
        ASSERT_TRUE(om_backend_init()) << SDL_GetError();
        ASSERT_TRUE(fb.open(W, H));
        fb.clear();

        // A triangle over the upper-left half of the target.
        mesh = (om_mesh *)SDL_calloc(1, sizeof *mesh);
        memset(v, 0, sizeof v);
        v[1].x = W * 16.0f;
        v[2].y = H * 16.0f;
        mesh->vertices = v;
        mesh->indices = tri;
        mesh->vertex_count = 3;
        mesh->triangle_count = 1;
        om_job_s up = {OM_JOB_UPLOAD_MESH, mesh, 0};
        om_be_job(&up);
    }
    void TearDown() override
    {
        if (!gl.ready())
            return;
        if (mesh) {
            mesh->vertices = nullptr; // the test's arrays
            mesh->indices = nullptr;
            om_job_s fr = {OM_JOB_FREE_MESH, mesh, 0};
            om_be_job(&fr);
        }
        fb.close();
        EXPECT_EQ(om_glGetError(), (GLenum)GL_NO_ERROR);
        om_backend_shutdown();
    }

    // The frame: a wave command with the table (or, with index past the
    // tables, with a table the frame does not have), then the mesh drawn
    // with the water program and an untextured green material.
    void draw(const float (&rows)[32][4], uint32_t index = 0)
    {
        om_view_s view;
        memset(&view, 0, sizeof view);
        for (int i = 0; i < 4; i++)
            view.view.m[i * 5] = view.camera.m[i * 5] = 1;
        view.scissor[2] = W - 1;
        view.scissor[3] = H - 1;

        om_packet_mtl_s mtl;
        memset(&mtl, 0, sizeof mtl);
        om_mtl_state_s state;
        om_mtl_state(&state, 0, 0, 0, 0, 0);
        memcpy(mtl.head, &state, sizeof state);
        const float diffuse[4] = {0.0f, 128.0f, 0.0f, 128.0f};
        memcpy(mtl.head + 16, diffuse, sizeof diffuse);

        om_waves_s table;
        memcpy(table.w, rows, sizeof table.w);

        om_cmd_s cmds[2];
        memset(cmds, 0, sizeof cmds);
        for (om_cmd_s &c : cmds) {
            c.mtl_index = -1;
            c.light_index = -1;
            for (int i = 0; i < 4; i++)
                c.m.local[i * 5] = 1;
        }
        cmds[0].kind = OM_CMD_WAVES;
        cmds[0].first = index;
        cmds[1].kind = OM_CMD_DRAW;
        cmds[1].package = &kWater;
        cmds[1].mtl_index = 0;
        cmds[1].m.payload.object = mesh;

        om_packet_s p;
        memset(&p, 0, sizeof p);
        p.sequence = 1;
        p.commands = {cmds, 2, 2};
        p.views = {&view, 1, 1};
        p.materials = {&mtl, 1, 1};
        p.waves = {&table, 1, 1};
        om_be_upload(&p);
        om_be_commands(&p);
    }
    // The pixels the mesh covered (green), row by row from the top.
    std::vector<bool> covered()
    {
        std::vector<uint8_t> px(W * H * 4);
        om_glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
        om_glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<bool> out(W * H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                out[(size_t)(y * W + x)] = px[(size_t)(((H - 1 - y) * W + x) * 4 + 1)] == 128;
        return out;
    }
    static int count(const std::vector<bool> &c)
    {
        int n = 0;
        for (bool b : c)
            n += b;
        return n;
    }
    void clear() { om_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
};
omtest::GlContext WaterGl::gl;

TEST_F(WaterGl, EachVertexRisesByTheHeightOfItsWaveRow)
{
    float flat[32][4] = {};
    draw(flat);
    std::vector<bool> still = covered();
    ASSERT_GT(count(still), 0) << "the water program draws the mesh in its material's colour";
    ASSERT_LT(count(still), W * H);

    // Row 0 lifts every vertex by four pixels (16 units a pixel): the triangle
    // moves by four pixel rows.
    float lifted[32][4] = {};
    lifted[0][3] = 4 * 16.0f;
    clear();
    draw(lifted);
    std::vector<bool> moved = covered();
    // Console y grows down the screen: the lifted mesh is the still one four
    // rows lower, and nothing above that.
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            EXPECT_EQ(moved[(size_t)(y * W + x)], y >= 4 && still[(size_t)((y - 4) * W + x)]) << x << "," << y;

    // The row is the third texture word's low five bits: 37 picks row 5,
    // which is flat, so the mesh stays where it was.
    for (auto &e : v)
        e.p = 37;
    mesh->vertices = nullptr; // the test's arrays
    mesh->indices = nullptr;
    om_job_s fr = {OM_JOB_FREE_MESH, mesh, 0};
    om_be_job(&fr);
    mesh = (om_mesh *)SDL_calloc(1, sizeof *mesh);
    mesh->vertices = v;
    mesh->indices = tri;
    mesh->vertex_count = 3;
    mesh->triangle_count = 1;
    om_job_s up = {OM_JOB_UPLOAD_MESH, mesh, 0};
    om_be_job(&up);
    clear();
    draw(lifted);
    EXPECT_EQ(covered(), still);
    // And row 5 lifted moves it like row 0 did.
    float five[32][4] = {};
    five[5][3] = 4 * 16.0f;
    clear();
    draw(five);
    EXPECT_EQ(covered(), moved);
}

TEST_F(WaterGl, AWaveCommandNamingNoTableLeavesTheLastRows)
{
    float lifted[32][4] = {};
    lifted[0][3] = 4 * 16.0f;
    draw(lifted);
    std::vector<bool> moved = covered();
    float flat[32][4] = {};
    clear();
    draw(flat, 1); // past the frame's one table: not loaded
    EXPECT_EQ(covered(), moved);
}

} // namespace
