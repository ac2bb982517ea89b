// The renderer's whole path, end to end: a scene file and a skinned model
// file written by the loader tests' builders are loaded by the real scene
// and model loaders, run by the scene runtime and the model evaluation at
// 60 Hz on a stepped vblank clock, drawn by the engine's draw calls into
// frame packets, and drawn by the GL backend (Mesa's llvmpipe, offscreen)
// at 144 frames a second, blending each frame between its two ticks. The
// frames are compared with reference images kept beside this file
// (OM_GOLDEN_UPDATE=1 writes them anew; see README.md), the blended poses
// with scipy's Slerp, and a camera cut must not blend.
#include <gtest/gtest.h>

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "golden_image.h"
#include "golden_scene.h"
#include "golden_suite.h"
#include "gl_fixture.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "port/assets/om_ghg.h"
#include "port/assets/om_gscn.h"
#include "port/host/om_game.h"
#include "port/host/om_stubs.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_besetup.h"
#include "port/render/gl/om_blend.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_gpu.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#define OM_TEST_SERVICES_VIDEO
#include "tests/kacore/kafile_host0.h"

namespace {

using golden::GAME_W;
using golden::GAME_H;

const char *const kRefs = OM_SOURCE_DIR "/tests/port/render/golden/refs/";

using golden::diff;
using golden::diff_s;
using golden::image_s;
using golden::kPixelShare;
using golden::read_png;
using golden::write_png;

class Golden : public golden::Suite {
protected:
    void SetUp() override
    {
        OM_GL_REQUIRE(gl);
        ASSERT_TRUE(ready) << why;
        begin("test_golden");
        ASSERT_NO_FATAL_FAILURE(load(golden::spec_s{}));
    }

    // Writes the world's files, loads them and draws the first tick
    // unblended, so that the next frames pair with this world's packets
    // only. A case that wants another world unloads the one SetUp made and
    // loads its own: the suite shares one backend, whose GPU objects the
    // engine's start made once.
    void load(const golden::spec_s &spec)
    {
        kafile_host0::file("golden.gsc", golden::scene_file(spec));
        kafile_host0::file("golden.ghg", golden::model_file());
        std::string reason;
        ASSERT_TRUE(golden::world_load(&world, spec, &reason)) << reason;
        golden::world_tick(&world);
        ASSERT_TRUE(om_backend_frame(GAME_W, GAME_H, -1.0));
        first = om_game_edges();
    }
    void TearDown() override
    {
        if (world.scene || world.model)
            golden::world_unload(&world);
    }

    // Draws the frame at clock time t (edges); its picture.
    image_s draw(double t, const std::string &name)
    {
        EXPECT_TRUE(om_backend_frame(GAME_W, GAME_H, t));
        std::string path = dir + name + ".png";
        image_s im;
        EXPECT_TRUE(om_backend_save(path.c_str())) << SDL_GetError();
        EXPECT_TRUE(read_png(path, &im)) << path;
        return im;
    }

    // A tick shown whole, as a 60 Hz window would: the next tick pairs with it.
    void tick_and_draw()
    {
        golden::world_tick(&world);
        ASSERT_TRUE(om_backend_frame(GAME_W, GAME_H, (double)om_game_edges() + 1.0));
    }

    std::string dir;
    uint64_t first = 0;
};

// Display frame k of a 144 Hz window whose clock started at the first
// tick: the game ticks whose vblank edge has come, then the frame. Its
// blend factor, as the backend chose it.
float show(golden::world_s *w, uint64_t first, int k, double *t_out = nullptr)
{
    double t = (double)first + k * 60.0 / 144.0;
    while ((double)(om_game_edges() + 1) <= t)
        golden::world_tick(w);
    if (t_out)
        *t_out = t;
    return (float)(t - (double)om_game_edges());
}

TEST_F(Golden, FramesAt144HzOverTicksAt60MatchTheirReferences)
{
    // Three frames of a run of 48 (20 ticks), one after a camera cut at the
    // eighteenth tick; each blends the ticks either side of it.
    struct shot_s {
        int k;
        const char *name;
    } shots[] = {{14, "frame14"}, {29, "frame29"}, {45, "frame45_after_cut"}};
    size_t next = 0;
    for (int k = 1; k <= 48 && next < 3; k++) {
        double t;
        if (om_game_edges() + 1 == first + 18)
            world.cut = true;
        float x = show(&world, first, k, &t);
        if (k != shots[next].k) {
            ASSERT_TRUE(om_backend_frame(GAME_W, GAME_H, t));
            continue;
        }
        image_s im = draw(t, shots[next].name);
        SCOPED_TRACE(shots[next].name);
        if (om_game_edges() >= first + 18)
            EXPECT_EQ(om_be.drawn_x, 1.0f) << "a frame after a cut is not blended";
        else
            EXPECT_NEAR(om_be.drawn_x, x, 1e-5) << "one tick apart: the factor is the time since the newest tick";
        expect_reference(im, kRefs, shots[next].name);
        next++;
    }
    EXPECT_EQ(next, 3u);
    om_ir_stats_s s = om_interp_stats();
    EXPECT_GT(s.blended, 20u) << "the scene's draws and the skin match from tick to tick";
}

// Reads "x" and the two matrices per line and gives scipy's pose at x.
std::vector<std::vector<double>> slerp_reference(const std::string &dir, const std::vector<float> &xs,
                                                 const kamtx_s &a, const kamtx_s &b)
{
    std::string in = dir + "slerp.in", out = dir + "slerp.out";
    {
        std::ofstream f(in);
        f.precision(9);
        for (float x : xs) {
            f << x;
            for (float v : a.m)
                f << ' ' << v;
            for (float v : b.m)
                f << ' ' << v;
            f << '\n';
        }
    }
    std::string cmd = "/usr/bin/python3 '" OM_SOURCE_DIR "/tests/port/render/golden/slerp_ref.py' '" + in + "' '" + out + "'";
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    std::vector<std::vector<double>> rows;
    std::ifstream f(out);
    for (std::string line; std::getline(f, line);) {
        std::istringstream l(line);
        std::vector<double> m(16);
        for (double &v : m)
            l >> v;
        rows.push_back(m);
    }
    return rows;
}

// The command of the newest packet that drew the animated pillar: the one
// whose local matrix is the instance's placement.
int animated_command(const om_packet_s *p, const kamtx_s &m)
{
    const om_cmd_s *c = om_packet_cmds(p);
    for (uint32_t i = 0; i < p->commands.count; i++)
        if (c[i].key && memcmp(c[i].m.local, m.m, sizeof m.m) == 0)
            return (int)i;
    return -1;
}

TEST_F(Golden, BlendedFramesLieBetweenTheirTicksAtTheSlerpedPose)
{
    for (int i = 0; i < 6; i++)
        tick_and_draw();
    kamtx_s before = *golden::animated_mtx(&world);
    golden::world_tick(&world);
    kamtx_s after = *golden::animated_mtx(&world);
    double e = (double)om_game_edges();

    const std::vector<float> xs = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    std::vector<image_s> pic;
    std::vector<kamtx_s> drawn;
    for (float x : xs) {
        pic.push_back(draw(e + x, "between" + std::to_string((int)(x * 100))));
        ASSERT_EQ(om_be.drawn_x, x);
        const om_packet_s *frame = x < 1.0f ? &om_ir.frame : nullptr;
        const om_packet_s *newest = nullptr;
        const om_packet_s *previous = nullptr;
        newest = om_packet_take_pair(&previous);
        ASSERT_TRUE(newest);
        int i = animated_command(newest, after);
        ASSERT_GE(i, 0) << "the animated pillar is drawn at its placement";
        kamtx_s m;
        memcpy(m.m, (frame ? om_packet_cmds(frame) : om_packet_cmds(newest))[i].m.local, sizeof m.m);
        drawn.push_back(m);
    }

    // The pillar is drawn at scipy's pose between its two ticks.
    std::vector<std::vector<double>> want = slerp_reference(dir, xs, before, after);
    ASSERT_EQ(want.size(), xs.size());
    for (size_t k = 0; k < xs.size(); k++)
        for (int j = 0; j < 16; j++)
            EXPECT_NEAR(drawn[k].m[j], want[k][j], 2e-4) << "x " << xs[k] << " element " << j;

    // The pictures move from the first tick's to the second's: each is
    // nearer to the frame before it than the two ticks are to each other,
    // and farther from the first as the factor grows.
    double span = diff(pic.front(), pic.back()).sum;
    ASSERT_GT(span, 0.0) << "the two ticks differ";
    for (size_t k = 1; k + 1 < pic.size(); k++) {
        SCOPED_TRACE(xs[k]);
        EXPECT_GT(diff(pic.front(), pic[k]).sum, 0.0);
        EXPECT_GT(diff(pic[k], pic.back()).sum, 0.0);
        EXPECT_LT(diff(pic.front(), pic[k]).sum, span);
        EXPECT_LT(diff(pic[k], pic.back()).sum, span);
        EXPECT_LT(diff(pic.front(), pic[k - 1]).sum, diff(pic.front(), pic[k]).sum);
    }
}

TEST_F(Golden, ACameraCutIsDrawnUnblended)
{
    for (int i = 0; i < 4; i++)
        tick_and_draw();
    // Without the cut the next tick blends at half a tick...
    golden::world_tick(&world);
    draw((double)om_game_edges() + 0.5, "nocut50");
    EXPECT_EQ(om_be.drawn_x, 0.5f);
    draw((double)om_game_edges() + 1.0, "nocut100");
    // ...and with it, not.
    world.cut = true;
    golden::world_tick(&world);
    double e = (double)om_game_edges();
    image_s half = draw(e + 0.5, "cut50");
    EXPECT_EQ(om_be.drawn_x, 1.0f) << "nothing blends into the frame after a cut";
    image_s whole = draw(e + 1.0, "cut100");
    EXPECT_EQ(diff(half, whole).sum, 0.0) << "the newest frame as it is, whatever the time";

    // The tick after the cut blends again.
    golden::world_tick(&world);
    draw((double)om_game_edges() + 0.5, "aftercut50");
    EXPECT_EQ(om_be.drawn_x, 0.5f);
}

// The effects world (golden_scene.h): each frame draws the underwater
// pass over the letterboxed scene, environment-mapped pillars, a gem half
// hidden by a pillar and a gold skinned tube, and leaves one rectangle
// unflushed.
TEST_F(Golden, EffectsFramesOfWaterSpecularAndGemsMatchTheirReferences)
{
    golden::world_unload(&world);
    golden::spec_s spec;
    spec.effects = true;
    ASSERT_NO_FATAL_FAILURE(load(spec));
    const uint32_t raw = om_rndr_raw_streams();
    struct shot_s {
        int ticks;
        const char *name;
        bool rescaled; // the frame before was drawn at twice the scale
    } shots[] = {{3, "effects_a", true}, {5, "effects_b", false}};
    for (const shot_s &shot : shots) {
        SCOPED_TRACE(shot.name);
        for (int i = 0; i < shot.ticks; i++)
            tick_and_draw();
        if (shot.rescaled) {
            // A change of the internal scale makes every surface anew, the
            // copy behind the gems with them: the gems must sample the new
            // copy, not what was bound before.
            om_be_options_s o = om_be.options;
            o.scale = 2;
            om_backend_set_options(&o);
            tick_and_draw();
            o.scale = 1;
            om_backend_set_options(&o);
        }
        golden::world_tick(&world);
        image_s im = draw((double)om_game_edges() + 0.5, shot.name);
        EXPECT_EQ(om_be.drawn_x, 0.5f) << "the frame opens with its clear and blends its two ticks";
        expect_reference(im, kRefs, shot.name);
    }
    EXPECT_EQ(om_rndr_raw_streams(), raw) << "every pass closes the console chains it opens";
}

} // namespace
