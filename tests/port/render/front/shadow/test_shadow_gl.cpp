// A shadow volume over a floor on a real GL 3.3 core context (SDL's
// offscreen driver): an ellipsoid caster's volume, built by the shadow
// drawing, counted in the stencil by the backend, marks the floor pixels in
// its shadow and no others. Seen from straight above with an orthographic
// view, so that the test can place every pixel.
#include <gtest/gtest.h>

#include <string.h>

#include <cmath>
#include <vector>

#include "gl_fixture.h"
#include "ka3d/kahgobj.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_becmd.h"
#include "shadow_fixture.h"

namespace {

enum { W = 32, H = 16 };
const float kScale = 2.0f; // pixels a world unit

// The view from above onto a w by h target: world (x, y, z) with x across,
// z down the target and height y as depth (larger is nearer), scale pixels
// a world unit, the world origin at the target's centre.
struct Ortho {
  int w, h;
  float scale;
};

om_vert_s screen(const Ortho &o, const om_vert_s &world) {
  om_vert_s v = world;
  v.x = (world.x * o.scale + o.w / 2) * 16.0f;
  v.y = (world.z * o.scale + o.h / 2) * 16.0f;
  v.z = (world.y + 10.0f) * 200000.0f;
  v.w = 1.0f;
  return v;
}

om_vert_s corner(float x, float y, float z, uint8_t grey) {
  om_vert_s v;
  memset(&v, 0, sizeof v);
  v.x = x;
  v.y = y;
  v.z = z;
  v.r = v.g = v.b = grey;
  v.a = 128;
  return v;
}

class ShadowGl : public ::testing::Test {
protected:
  static omtest::GlContext gl;
  omtest::GlTarget fb;
  static void SetUpTestSuite() { gl.open(); }
  static void TearDownTestSuite() { gl.close(); }
  void SetUp() override {
    OM_GL_REQUIRE(gl);
    omtest::shadow_setup();
    ASSERT_TRUE(om_backend_init()) << SDL_GetError();
    ASSERT_TRUE(fb.open(W, H));
    om_glEnable(GL_DEPTH_TEST);
    fb.clear(0x7F); // the stencil as the volumes command leaves it
  }
  // One ellipsoid (centre and three semi-axes) casts its volume along dir
  // onto a lit grey floor at y = 0, drawn on a target as o says; the
  // target's pixels come back bottom row first, shadowed ones black.
  std::vector<uint8_t> draw(const float ellipsoid[12], kavec_s dir,
                            const Ortho &o) {
    karndrshadstore_s e{};
    KaMtxSetIdentity(&e.mtx);
    KaRndrShadowDirCol(&dir, 0x10808080);
    kavec_s light = {dir.x * testmultl, dir.y * testmultl,
                     dir.z * testmultl}; // reaches below the floor
    // The eye far above, looking down.
    global_camera.mtx.m[12] = 0.0f;
    global_camera.mtx.m[13] = 1000.0f;
    global_camera.mtx.m[14] = 0.0f;
    KaRndrShadowEllipse(&e, (const KAELLIPSOID_s *)ellipsoid, 1, &light);

    std::vector<om_vert_s> verts;
    std::vector<om_cmd_s> cmds;
    auto add = [&](int8_t stencil, uint32_t first, uint32_t count) {
      om_cmd_s c;
      memset(&c, 0, sizeof c);
      c.kind = OM_CMD_VERTS;
      c.vertex_mode = OM_VERTS_SCREEN;
      c.mtl_index = -1;
      c.light_index = -1;
      for (int i = 0; i < 4; i++)
        c.m.local[i * 5] = 1;
      c.first = first;
      c.count = count;
      c.stencil = stencil;
      cmds.push_back(c);
    };
    auto quad = [&](float y, uint8_t grey) {
      const float x0 = -8, x1 = 8, z0 = -4, z1 = 4;
      om_vert_s c[4] = {corner(x0, y, z0, grey), corner(x1, y, z0, grey),
                        corner(x0, y, z1, grey), corner(x1, y, z1, grey)};
      for (int k : {0, 1, 2, 1, 3, 2})
        verts.push_back(screen(o, c[k]));
    };
    // The floor, lit grey.
    quad(0.0f, 100);
    add(OM_STENCIL_NONE, 0, 6);
    // The volume as the shadow drawing made it.
    int lists = 0;
    for (om_drawrec_s *r : omtest::stream_records(rndrstream_fx)) {
      if (r->cmd.kind != OM_CMD_VERTS || (r->cmd.stencil != OM_STENCIL_INCR &&
                                          r->cmd.stencil != OM_STENCIL_DECR))
        continue;
      lists++;
      uint32_t first = (uint32_t)verts.size();
      for (uint32_t i = 0; i < r->cmd.count; i++)
        verts.push_back(screen(o, r->verts[i]));
      add(r->cmd.stencil, first, r->cmd.count);
    }
    EXPECT_EQ(lists, 2) << "the volume has faces towards and away from the eye";
    // The marked pixels turn black; the cover sits above everything.
    uint32_t cover = (uint32_t)verts.size();
    quad(20.0f, 0);
    add(OM_STENCIL_MARKED, cover, 6);

    om_view_s view;
    memset(&view, 0, sizeof view);
    for (int i = 0; i < 4; i++)
      view.view.m[i * 5] = view.camera.m[i * 5] = 1;
    view.scissor[2] = o.w - 1;
    view.scissor[3] = o.h - 1;
    om_packet_s p;
    memset(&p, 0, sizeof p);
    p.sequence = 1;
    p.commands = {cmds.data(), (uint32_t)cmds.size(), (uint32_t)cmds.size()};
    p.views = {&view, 1, 1};
    p.verts = {verts.data(), (uint32_t)verts.size(), (uint32_t)verts.size()};
    om_be_upload(&p);
    om_be_commands(&p);

    std::vector<uint8_t> px((size_t)o.w * o.h * 4);
    om_glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
    om_glReadPixels(0, 0, o.w, o.h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  void TearDown() override {
    if (!gl.ready())
      return;
    fb.close();
    EXPECT_EQ(om_glGetError(), (GLenum)GL_NO_ERROR);
    om_backend_shutdown();
    omtest::shadow_teardown();
  }
};
omtest::GlContext ShadowGl::gl;

TEST_F(ShadowGl, TheVolumeShadowsTheFloorInsideAndLeavesItLitOutside) {
  // An ellipsoid of semi-axes 2, 1, 2 at height 1.5 over the floor y = 0,
  // the light down and along +x: its shadow on the floor is the ellipse
  // centred at x = 1 with a half width of about 2.1 across x.
  float ellipsoid[12] = {0, 1.5f, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2};
  const Ortho o = {W, H, kScale};
  std::vector<uint8_t> px = draw(ellipsoid, {0.5f, -0.75f, 0.0f}, o);
  // The pixel of world (x, z), console rows growing down the target.
  auto grey = [&](float x, float z) {
    int col = (int)(x * kScale + W / 2), row = (int)(z * kScale + H / 2);
    return px[(size_t)(((H - 1 - row) * W + col) * 4)];
  };
  struct Probe {
    const char *what;
    float x, z;
    bool shadowed;
  } probes[] = {
      {"the shadow's centre", 1.0f, 0.0f, true},
      {"inside, towards its far edge", 2.6f, 0.0f, true},
      {"inside, off the axis", 1.0f, 1.2f, true},
      {"under the caster but outside its shadow", -1.7f, 0.0f, false},
      {"far to the side", -6.0f, 0.0f, false},
      {"beyond the shadow", 5.5f, 0.0f, false},
      {"past the shadow across z", 1.0f, 3.5f, false},
  };
  for (const Probe &pr : probes) {
    if (pr.shadowed)
      EXPECT_EQ(grey(pr.x, pr.z), 0) << pr.what;
    else
      EXPECT_EQ(grey(pr.x, pr.z), 100) << pr.what;
  }
}

TEST_F(ShadowGl, ASphereStraightBelowTheLightDarkensExactlyTheDiscItCovers) {
  // A unit sphere at height 1.5, the light straight down: its shadow on
  // the floor is the disc of radius 1 under its centre. The centre sits off
  // the pixel grid and the view is close enough (16 pixels a unit) that a
  // volume a fifth too small or too large leaves a ring of wrong pixels.
  const Ortho o = {48, 48, 16.0f};
  fb.close();
  ASSERT_TRUE(fb.open(o.w, o.h));
  fb.clear(0x7F);
  const float cx = 0.3f, cz = 0.2f, radius = 1.0f;
  float sphere[12] = {cx, 1.5f, cz, radius, 0, 0, 0, radius, 0, 0, 0, radius};
  std::vector<uint8_t> px = draw(sphere, {0.0f, -1.0f, 0.0f}, o);
  ASSERT_EQ(px.size(), (size_t)o.w * o.h * 4);

  // The volume's outline is a polygon of 8 points on the silhouette, so its
  // edges fall short of the circle by up to r (1 - cos 22.5 degrees); beyond
  // that a pixel's edge may go either way.
  const float r = radius * o.scale, sides = 8;
  const float shortfall = r * (1.0f - std::cos(3.14159265f / sides));
  const float dark_within = r - 1.0f - shortfall, lit_beyond = r + 1.0f;
  const float ccol = cx * o.scale + o.w / 2, crow = cz * o.scale + o.h / 2;
  int dark = 0, lit = 0;
  for (int row = 0; row < o.h; row++)
    for (int col = 0; col < o.w; col++) {
      float d = std::hypot(col + 0.5f - ccol, row + 0.5f - crow);
      uint8_t g = px[(size_t)(((o.h - 1 - row) * o.w + col) * 4)];
      if (d <= dark_within) {
        dark++;
        EXPECT_EQ(g, 0) << "inside the disc at column " << col << ", row "
                        << row;
      } else if (d >= lit_beyond) {
        lit++;
        EXPECT_EQ(g, 100) << "outside the disc at column " << col << ", row "
                          << row;
      }
    }
  EXPECT_GT(dark, 500);
  EXPECT_GT(lit, 1000);
}

} // namespace
