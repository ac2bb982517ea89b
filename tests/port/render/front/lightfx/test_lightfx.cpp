// The light effects on the game thread: the commands each effect leaves in
// the frame packet for a small list (vertex counts, modes, blends, flags and
// depth tables), the list counts, and frames drawn again while paused.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <vector>

#include "ka3d/kacamera.h"
#include "ka3d/kafont.h"
#include "ka3d/kalightfx.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "ka3d/kavport.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kamath/kavec4.h"
#include "kaps2/ps2video.h"
#include "port/host/om_stubs.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_fog.h"
#include "port/render/front/om_lightfx.h"
#include "port/render/om_packet.h"
#include "tests/port/render/support/front_fixture.h"
#include "tests/support/om_test_camera.h"

namespace {

// Tests the light effects without a GPU: every test queues arcs, spots, fog or haze, calls the
// draw function, then reads the packet being built through verts(), first() and table(). The
// effects keep their lists, counters and materials in globals, so SetUp puts the ones used here
// into a known state, and the table-driven tests call TearDown and SetUp again for each case.
// Commands are matched to their effect by material address: mtls[0] for arcs, [1] for spots and
// fog columns, [2] for the polygon haze composite, [3] for the screen copies and the blur.
kamtl_s mtls[4];

// Copies the four bytes starting at r into one word, so a colour can be compared whole. On a
// little-endian host r is the low byte and alpha the high one: 0x80204060 means alpha 0x80, r
// 0x60.
uint32_t colour_of(const om_vert_s &v)
{
    uint32_t c;
    memcpy(&c, &v.r, 4);
    return c;
}

class LightFx : public ::testing::Test {
protected:
    void SetUp() override
    {
        omtest::front_setup();
        // A camera at the origin looking along +z.
        om_test_camera();
        KaRndrBeginSceneEx(-1, KARNDR_ZBUF_DEFAULT, 0);

        // The materials stay zero apart from the in-use mark, because the tests compare only their
        // addresses.
        for (kamtl_s &m : mtls) {
            memset(&m, 0, sizeof m);
            m.inuse = 1;
        }
        KaLightInit();
        // The frame counter, seed and arc data outlive a test, and the tests check exact counter
        // values, so they are put back by hand.
        KaLgtArcLaserFrame = 0;
        KaLgtSeed = KALIGHT_SEED0;
        memset(KaLgtArcLaserData, 0, sizeof KaLgtArcLaserData);
        // The four numbers are the texture corners: u from 0.25 to 0.75 and v from 0.5 to 1.
        // Vertices carry them times 4096, so u runs between 1024 and 3072.
        KaLgtSetArcMat(&mtls[0], 0.25f, 0.5f, 0.75f, 1.0f);
        KaLgtSurf[9] = &mtls[1];
        KaLgtSurf[12] = &mtls[2];
        KaLgtBackBuff = KaLgtBackAlphaBuff = &mtls[3];
        static const float uv[2] = {0.0f, 1.0f};
        KaLigthSetPolyHazeMat(&mtls[3], uv, uv);
        // The last two arguments are the blur alpha and the haze colour. With both zero, a test
        // gets blur or haze only by asking for it.
        KaLightFog(10.0f, 100.0f, 0x800000FF, 0, 0);
        memset(Hazetab, 0, sizeof Hazetab);
        // The options are the fog percentage, the blur switch and the haze switch; everything
        // starts fully on.
        om_fog_options(100, 1, 1);
        om_lgt_polyhaze = 0;
    }
    void TearDown() override
    {
        omtest::front_teardown();
        KaLgtSurf[9] = KaLgtSurf[12] = nullptr;
        KaLgtBackBuff = KaLgtBackAlphaBuff = nullptr;
    }
    // Returns the vertex commands in packet order and passes over the other kinds, so an index
    // into the result counts vertex commands only, not packet commands.
    static std::vector<const om_cmd_s *> verts()
    {
        const om_packet_s *p = om_packet_building();
        std::vector<const om_cmd_s *> out;
        for (uint32_t i = 0; i < p->commands.count; i++)
            if (om_packet_cmds(p)[i].kind == OM_CMD_VERTS)
                out.push_back(&om_packet_cmds(p)[i]);
        return out;
    }
    static const om_vert_s *first(const om_cmd_s *c) { return &om_packet_vertv(om_packet_building())[c->first]; }
    // The command's table number is one-based and 0 means no table, hence the minus one: number 1
    // is slot 0. A gtest ASSERT cannot be used in a function that returns a value, so a missing
    // table is reported here and null is returned for the caller to assert on.
    static const uint32_t *table(const om_cmd_s *c)
    {
        EXPECT_NE(c->zclut, 0u);
        if (!c->zclut)
            return nullptr;
        return (const uint32_t *)om_packet_zcluts(om_packet_building())[c->zclut - 1].bytes;
    }
    // Gives the expected screen position by the camera's own matrix and a divide by w. The units
    // are sixteenths of a pixel with the screen centre at 32768; p must not have a w of zero.
    static void screen_of(const kavec_s &p, float *x, float *y)
    {
        kavec4_s h;
        KaVec4MtxTransform(&h, &p, KaCameraGetVPCSMtx());
        *x = h.x / h.w;
        *y = h.y / h.w;
    }
    // Queues one straight arc, since the bow is zero. Its segment count follows from length over
    // seglen: a beam 4 long with seglen 1 becomes four segments.
    static void arc(kavec_s a, kavec_s b, float seglen)
    {
        kavec_s bow = {0, 0, 0};
        KaLgtArcLaser(0, &a, &b, &bow, 0.1f, seglen, 0.0f, 0.0f, 0x80204060);
    }
};

// ---------------------------------------------------------------- arc lasers

TEST_F(LightFx, AnArcLaserIsOneStripOfQuadsAcrossTheBeam)
{
    arc({-2, 0, 10}, {2, 0, 10}, 1.0f); // four segments
    KaLgtArcLaserDraw(0);
    std::vector<const om_cmd_s *> v = verts();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->vertex_mode, OM_VERTS_SCREEN);
    // Four segments of two triangles each: 4 * 6 = 24.
    EXPECT_EQ(v[0]->count, 24u);
    EXPECT_EQ(v[0]->alpha_override, 0);
    EXPECT_EQ(v[0]->frame_grab, 0);
    EXPECT_EQ(v[0]->zclut, 0u);
    EXPECT_EQ(v[0]->mtl, &mtls[0]);
    const om_vert_s *q = first(v[0]);
    // Quad corners: new minus, old minus, new plus (then old minus, new
    // plus, old plus). The beam lies across the screen, so its edges are
    // above and below the centre line.
    float sx, sy;
    screen_of({-2, 0, 10}, &sx, &sy);
    // Corners 1 and 5 are the two edges at the beam's start. They share its x, and their mean y is
    // the centre line, while the differing y values show that the beam has a width.
    EXPECT_FLOAT_EQ(q[1].x, sx);
    EXPECT_FLOAT_EQ(q[5].x, sx);
    EXPECT_NEAR((q[1].y + q[5].y) / 2, sy, 0.01f);
    EXPECT_NE(q[1].y, q[5].y);
    // The first of four quads already covers the full u range, 3072 at its old end and 1024 at its
    // new one, so the texture is not stretched over the whole beam.
    EXPECT_EQ(q[0].u, 0.25f * 4096);
    EXPECT_EQ(q[1].u, 0.75f * 4096);
    EXPECT_EQ(q[0].v, 0.5f * 4096);
    EXPECT_EQ(q[2].v, 1.0f * 4096);
    for (uint32_t i = 0; i < v[0]->count; i++) {
        // Casting to int and back drops any fraction, so this holds only when the depth is a whole
        // number.
        EXPECT_EQ(q[i].z, (float)(int)q[i].z) << i;
        EXPECT_EQ(q[i].w, 1.0f);
        EXPECT_EQ(colour_of(q[i]), 0x80204060u);
    }
    // The last segment ends on the end point.
    float ex, ey;
    screen_of({2, 0, 10}, &ex, &ey);
    // The fourth quad starts at vertex 3 * 6 = 18; 18 and 20 are its two corners at the new end.
    EXPECT_NEAR((q[18].y + q[20].y) / 2, ey, 0.01f);
    EXPECT_FLOAT_EQ(q[18].x, ex);
    // Drawing empties the current list and hands its count to the old one, which a paused frame
    // replays.
    EXPECT_EQ(KaLgtArcLaserCnt, 0);
    EXPECT_EQ(KaLgtArcLaserOldCnt, 1);
    EXPECT_EQ(KaLgtArcLaserFrame, 1);
}

TEST_F(LightFx, ArcLasersBehindTheCameraAndShortOrLongSegments)
{
    // The count is the number of vertices and is read only when a command is expected. A seglen of
    // 10 on a beam 4 long and a seglen of 0 must both end as a single quad, not as none or as a
    // division by zero.
    struct Case {
        const char *what;
        kavec_s a, b;
        float seglen;
        int commands;
        uint32_t count;
    } cases[] = {
        {"both ends behind", {-2, 0, -5}, {2, 0, -5}, 1.0f, 0, 0},
        {"segment longer than the beam", {-2, 0, 10}, {2, 0, 10}, 10.0f, 1, 6},
        {"one end behind: from the clipped point", {1, 0, -4}, {1, 0, 6}, 20.0f, 1, 6},
        {"no segment length", {-2, 0, 10}, {2, 0, 10}, 0.0f, 1, 6},
    };
    // Each case needs an empty packet, or the commands of the cases before it would be counted
    // too.
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        arc(c.a, c.b, c.seglen);
        KaLgtArcLaserDraw(0);
        std::vector<const om_cmd_s *> v = verts();
        ASSERT_EQ((int)v.size(), c.commands) << c.what;
        EXPECT_EQ(KaLgtArcLaserCnt, 0) << c.what;
        if (!c.commands)
            continue;
        ASSERT_EQ(v[0]->count, c.count) << c.what;
        const om_vert_s *q = first(v[0]);
        // One segment runs its texture from U1 at the start to U0 at the end.
        EXPECT_FLOAT_EQ(q[1].u, 0.75f * 4096) << c.what;
        EXPECT_FLOAT_EQ(q[0].u, 0.25f * 4096) << c.what;
    }
    // The clipped beam starts where w is 0.5: half a unit in front of the
    // camera, along the beam.
    TearDown();
    SetUp();
    arc({1, 0, -4}, {1, 0, 6}, 20.0f);
    KaLgtArcLaserDraw(0);
    std::vector<const om_cmd_s *> v = verts();
    ASSERT_EQ(v.size(), 1u);
    const om_vert_s *q = first(v[0]);
    float sx, sy;
    // From z -4 to z 6 the cut at 0.5 lies 4.5 / 10 = 0.45 along the beam; x stays 1 as the beam
    // runs straight ahead.
    screen_of({1, 0, 0.5f}, &sx, &sy);
    EXPECT_NEAR((q[1].x + q[5].x) / 2, sx, 1.0f);
    EXPECT_NEAR((q[1].y + q[5].y) / 2, sy, 1.0f);
}

TEST_F(LightFx, ArcLaserQuadsOffTheScreenStayZero)
{
    arc({-300, 0, 10}, {-290, 0, 10}, 5.0f);
    KaLgtArcLaserDraw(0);
    std::vector<const om_cmd_s *> v = verts();
    ASSERT_EQ(v.size(), 1u);
    // Ten units in steps of 5 make two segments, so 12 vertices are still reserved although
    // neither quad is visible.
    ASSERT_EQ(v[0]->count, 12u);
    const om_vert_s *q = first(v[0]);
    om_vert_s zero;
    // The memcmp below also covers any padding bytes, so the reference vertex is cleared as raw
    // memory.
    memset(&zero, 0, sizeof zero);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(memcmp(&q[i], &zero, sizeof zero), 0) << i;
}

TEST_F(LightFx, WithoutAnArcMaterialLasersPileUpToTheListsEnd)
{
    // Without a material the draw call returns before it touches the lists: arcs from both frames
    // add up. That would be 20, but the list holds 16 and the last four are dropped.
    KaLgtArcMtl = nullptr;
    for (int frame = 0; frame < 2; frame++) {
        for (int i = 0; i < 10; i++)
            arc({-2, 0, 10}, {2, 0, 10}, 1.0f);
        KaLgtArcLaserDraw(0);
    }
    EXPECT_TRUE(verts().empty());
    EXPECT_EQ(KaLgtArcLaserCnt, 16);
    // The old count and the frame number stay at zero too, so the skipped draws leave nothing to
    // replay.
    EXPECT_EQ(KaLgtArcLaserOldCnt, 0);
    EXPECT_EQ(KaLgtArcLaserFrame, 0);
    KaLgtArcMtl = &mtls[0];
    KaLgtArcLaserDraw(0);
    // With the material back, one draw call turns the whole backlog into one command per arc.
    EXPECT_EQ(verts().size(), 16u);
    EXPECT_EQ(KaLgtArcLaserCnt, 0);
    EXPECT_EQ(KaLgtArcLaserOldCnt, 16);
}

TEST_F(LightFx, APausedFrameDrawsLastFramesArcsAndSpotsAgain)
{
    arc({-2, 0, 10}, {2, 0, 10}, 1.0f);
    kavec_s p = {0, 0, 10};
    KaLightAddSpot(&p, 1.0f, (int)0x80FFFFFF, 0);
    KaLgtArcLaserDraw(0);
    KaLightProcessSpot(0);
    std::vector<const om_cmd_s *> drawn = verts();
    ASSERT_EQ(drawn.size(), 2u);
    // The vertices are copied out because the replay adds its own to the same packet.
    std::vector<om_vert_s> before(first(drawn[0]), first(drawn[0]) + drawn[0]->count);

    // The game did not run: its lists are empty, last frame's come back.
    KaLgtArcLaserDraw(1);
    KaLightProcessSpot(1);
    std::vector<const om_cmd_s *> again = verts();
    // The packet was not restarted between the passes, so entries 0 and 1 are the first drawing
    // and 2 and 3 the replay.
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[2]->count, drawn[0]->count);
    EXPECT_EQ(memcmp(first(again[2]), before.data(), before.size() * sizeof before[0]), 0);
    EXPECT_EQ(again[3]->count, drawn[1]->count);
    EXPECT_EQ(KaLgtArcLaserFrame, 1) << "a replay does not count as an arc frame";
    EXPECT_EQ(KaLgtArcLaserOldCnt, 1);
    // The old counts survive the replay, so a pause can last any number of frames.
    EXPECT_EQ(KaLightOldSpotCnt, 1);
    EXPECT_EQ(KaLightSpotCnt, 0);
}

// ---------------------------------------------------------------- spot lights

TEST_F(LightFx, SpotModesChooseTheirBlendAndTheOutsideCommand)
{
    // Modes 0 and 5 share a blend, and only mode 1 adds a second command for the area around the
    // disc.
    struct Case {
        int mode;
        uint16_t over;
        uint32_t second; // vertices of the outside command, 0 for none
    } cases[] = {{0, 0x141, 0}, {2, 0x148, 0}, {1, 0x109, 384}, {5, 0x141, 0}};
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        kavec_s p = {0, 0, 10};
        KaLightAddSpot(&p, 1.0f, (int)0x80FFFFFF, c.mode);
        KaLightProcessSpot(0);
        std::vector<const om_cmd_s *> v = verts();
        ASSERT_EQ(v.size(), c.second ? 2u : 1u) << c.mode;
        // The ring has 64 points, so the disc is 64 triangles, 192 vertices. The outside command
        // has 384, which is 64 quads of 6 between the ring and a far outer edge.
        EXPECT_EQ(v[0]->count, 192u) << c.mode;
        for (const om_cmd_s *cmd : v) {
            EXPECT_EQ(cmd->vertex_mode, OM_VERTS_SCREEN) << c.mode;
            EXPECT_EQ(cmd->alpha_override, c.over) << c.mode;
            EXPECT_EQ(cmd->frame_grab, 1) << c.mode;
            EXPECT_EQ(cmd->mtl, &mtls[1]) << c.mode;
            const uint32_t *t = table(cmd);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t[OM_ZCLUT_CLEAR], 0x100u) << "mode 2 of the clear";
            EXPECT_EQ(t[OM_ZCLUT_ALPHA], 0u) << "the colour comes from the table alone";
            EXPECT_GE(t[OM_ZCLUT_SHIFT], 8u);
        }
        if (c.second) {
            EXPECT_EQ(v[1]->count, c.second);
        }
        const om_vert_s *q = first(v[0]);
        // Triangles fan out from the centre; the ring is the rim colour.
        float cx, cy;
        screen_of(p, &cx, &cy);
        EXPECT_NEAR(q[0].x, cx, 0.5f);
        EXPECT_NEAR(q[0].y, cy, 0.5f);
        // Only alpha changes over the disc, from 0xFF at the centre to 0 at the rim; the colour
        // bytes are 0x80 at both.
        EXPECT_EQ(colour_of(q[0]), 0xFF808080u) << c.mode;
        EXPECT_EQ(colour_of(q[1]), 0x00808080u) << c.mode;
        EXPECT_EQ(memcmp(&q[2], &q[4], sizeof q[2]), 0) << "neighbouring triangles share ring points";
        EXPECT_GT(q[1].x, q[0].x) << "the ring starts to the right";
        // 0x7FFFFF is the nearest depth these effects use, and a float holds it exactly. Mode 1
        // always draws there, while the other modes take a depth from the spot, which lies farther
        // away here.
        if (c.mode == 1) {
            EXPECT_EQ(q[0].z, (float)0x7FFFFF);
        } else {
            EXPECT_LT(q[0].z, (float)0x7FFFFF);
        }
        // The outside of a mode-1 spot reaches past every screen edge.
        if (c.second) {
            const om_vert_s *o = first(v[1]);
            // The minima start high and the maxima low, so the first vertex replaces them all.
            float minx = 65536, maxx = 0, miny = 65536, maxy = 0;
            for (uint32_t i = 0; i < v[1]->count; i++) {
                minx = std::min(minx, o[i].x), maxx = std::max(maxx, o[i].x);
                miny = std::min(miny, o[i].y), maxy = std::max(maxy, o[i].y);
            }
            // Half the screen is 320 pixels or 8 * 640 = 5120 units wide, so the left edge is at
            // 27648. Vertically it is 8 * 448 = 3584 units, with the top at 29184.
            EXPECT_LT(minx, 32768 - 8 * 640);
            EXPECT_GT(maxx, 32768 + 8 * 640);
            EXPECT_LT(miny, 32768 - 8 * 448);
            EXPECT_GT(maxy, 32768 + 8 * 448);
        }
        EXPECT_EQ(KaLightSpotCnt, 0);
        EXPECT_EQ(KaLightOldSpotCnt, 1);
    }
}

TEST_F(LightFx, ASpotAroundTheCameraIsCutAndDrawnNearest)
{
    kavec_s p = {0, 0, 0.5f};
    KaLightAddSpot(&p, 1.0f, (int)0x80FFFFFF, 0);
    KaLightProcessSpot(0);
    // f = (0.5 + 1.2 - 1) / 1.2
    const float f = (0.5f + 1.2f - 1.0f) / 1.2f;
    // The factor is 0.7 / 1.2, about 0.583. It scales the radius of 1 and the alpha: 128 * 0.583 =
    // 74.67, cut to 74. The colour bytes are left alone. The change is made in the spot's own list
    // entry.
    EXPECT_FLOAT_EQ(KaLightSpots[0].radius, f);
    EXPECT_EQ(KaLightSpots[0].col >> 24, (uint32_t)(128 * f));
    EXPECT_EQ(KaLightSpots[0].col & 0xFFFFFF, 0xFFFFFFu);
    std::vector<const om_cmd_s *> v = verts();
    ASSERT_EQ(v.size(), 1u);
    const om_vert_s *q = first(v[0]);
    for (uint32_t i = 0; i < v[0]->count; i++)
        EXPECT_EQ(q[i].z, (float)0x7FFFFF) << i;
}

TEST_F(LightFx, SpotsBehindOrBesideTheScreenAreSkipped)
{
    // One spot is well behind the camera, one is centred behind it but reaches forward to z 0.7,
    // and two are in front but far off to a side.
    const kavec_s places[] = {{0, 0, -5}, {0, 0, -0.3f}, {500, 0, 10}, {0, -400, 10}};
    for (const kavec_s &p : places)
        KaLightAddSpot(&p, 1.0f, (int)0x80FFFFFF, 0);
    KaLightProcessSpot(0);
    EXPECT_TRUE(verts().empty());
    EXPECT_EQ(KaLightSpotCnt, 0);
    // Skipping happens while drawing, not while adding, so all four still move to the old list.
    EXPECT_EQ(KaLightOldSpotCnt, 4);
    EXPECT_FLOAT_EQ(KaLightSpots[1].radius, 1.0f) << "a sphere wholly behind the near plane is not cut";
}

TEST_F(LightFx, TheSpotTableBrightensTowardsTheCentreAndFades)
{
    kavec_s p = {0, 0, 20};
    // The radius is 2, the x-span 2 and the fade 64; the fade ends up as an alpha added to every
    // table entry.
    KaLightAddSpotXSpanFade(&p, 2.0f, 2.0f, (int)0x80FFFFFF, 0, 64, 1);
    KaLightProcessSpot(0);
    std::vector<const om_cmd_s *> v = verts();
    ASSERT_EQ(v.size(), 1u);
    const uint32_t *t = table(v[0]);
    ASSERT_NE(t, nullptr);
    // Faded by 64: the base colour is halved with alpha 64, and the table
    // adds at most half the spot's alpha.
    uint32_t fill = 64u << 24;
    int filled = 0, max_alpha = 0;
    for (int i = 0; i < 256; i++) {
        // An entry with alpha 64 and no colour is one the spot does not light; it applies the fade
        // alone.
        if (t[i] == fill) {
            filled++;
            continue;
        }
        // 0xFF * 64 / 128 is 127.5, cut to 0x7F.
        EXPECT_EQ(t[i] & 0xFFFFFF, 0x7F7F7Fu) << i;
        int a = (int)(t[i] >> 24);
        EXPECT_GE(a, 64) << i;
        EXPECT_LE(a, 64 + 64) << i;
        max_alpha = std::max(max_alpha, a);
    }
    EXPECT_GT(filled, 0);
    // The brightest entry has to pass 96, the middle of the allowed range of 64 to 128, or the
    // table would be almost flat.
    EXPECT_GT(max_alpha, 64 + 32);
    // The x-span widens the ring, not its height.
    const om_vert_s *q = first(v[0]);
    float cx, cy;
    screen_of(p, &cx, &cy);
    float rx = q[1].x - q[0].x;
    float ry = q[49].y - q[0].y; // ring point 16: a quarter turn
    // The expected ratio is 2 * 8192 / 4096 = 4, of which the span gives one factor of 2.
    EXPECT_NEAR(rx / ry, 2.0f * 8192.0f / 4096.0f, 0.01f);
}

// ---------------------------------------------------------------- fog

TEST_F(LightFx, FogIsColumnsOverTheDepthWithTheBlurBehindThem)
{
    KaLightFog(10.0f, 100.0f, (int)0x800000FF, 5, 0);
    om_fog_options(50, 1, 1);
    KaLightFogDraw(0);
    std::vector<const om_cmd_s *> v = verts();
    ASSERT_EQ(v.size(), 11u) << "ten 64-pixel columns and the blur";
    // The fog colour's alpha 0x80 is halved to 64, and 50 percent of that leaves 32.
    const uint32_t fa = (0x80 >> 1) * 50 / 100;
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(v[i]->count, 6u) << i;
        EXPECT_EQ(v[i]->alpha_override, 0x144) << i;
        EXPECT_EQ(v[i]->frame_grab, 1) << i;
        EXPECT_EQ(v[i]->mtl, &mtls[1]) << i;
        const om_vert_s *q = first(v[i]);
        EXPECT_EQ(colour_of(q[0]), fa << 24 | 0x808080u) << i;
        // The screen's left edge is 32768 - 5120 = 27648. A column is 64 pixels or 1024 units
        // wide, and everything is moved left by 8, half a pixel. Column 0 therefore runs from
        // 27640 to 28664, where column 1 begins, with no gap or overlap.
        EXPECT_EQ(q[0].x, (float)(32768 - 320 * 16 + i * 1024 - 8)) << i;
        EXPECT_EQ(q[5].x, (float)(32768 - 320 * 16 + i * 1024 + 1016)) << i;
        EXPECT_EQ(q[5].u, (float)(i * 64 + 64) / 1024.0f * 4096.0f) << i;
        const uint32_t *t = table(v[i]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t[OM_ZCLUT_ALPHA], 0u) << i;
        // Only the 256 colour entries are compared: the alpha entry is 0 in the columns' copy but
        // 1 in om_lgt_fog itself, as checked further down.
        EXPECT_EQ(memcmp(t, om_lgt_fog, 256 * 4), 0) << i;
    }
    const om_cmd_s *blur = v[10];
    EXPECT_EQ(blur->count, 12u * 10 - 6);
    EXPECT_EQ(blur->alpha_override, 0x154);
    EXPECT_EQ(blur->frame_grab, 1);
    EXPECT_EQ(blur->mtl, &mtls[3]);
    EXPECT_EQ(colour_of(first(blur)[0]), (5u << 24) + 0x808080u);
    const uint32_t *bt = table(blur);
    ASSERT_NE(bt, nullptr);
    // The blur compares against a value one above the fog's alpha: (32 + 1) << 8 = 0x2100.
    EXPECT_EQ(bt[OM_ZCLUT_ALPHA], (fa + 1) << 8);
    EXPECT_EQ(om_lgt_fog[OM_ZCLUT_ALPHA], 1u);
    // The strips stand at the near end of the fog, a table step farther.
    const float z = first(v[0])[0].z;
    EXPECT_EQ(z, first(blur)[0].z);
    uint32_t shift = om_lgt_fog[OM_ZCLUT_SHIFT];
    // The low bits that the table's shift drops must be zero, which puts the strips exactly on a
    // table step.
    EXPECT_EQ((uint32_t)z & ((1u << shift) - 1), 0u);
    EXPECT_GT(om_lgt_fog[OM_ZCLUT_CLEAR_FAR], om_lgt_fog[OM_ZCLUT_CLEAR_NEAR]);
}

TEST_F(LightFx, TheFogTableRampsFromClearNearToThickFar)
{
    KaLightFog(10.0f, 100.0f, (int)0x80332211, 0, 0);
    KaLightFogDraw(0);
    const uint32_t *t = om_lgt_fog;
    // The table is a ring: entry B belongs to the far distance and the walk wraps with & 255. The
    // three loops share j, so together they visit each of the 256 entries once.
    const uint32_t B = t[OM_ZCLUT_BELOW];
    EXPECT_EQ(t[OM_ZCLUT_ABOVE], 0u);
    EXPECT_EQ(t[OM_ZCLUT_CLEAR], 0u);
    // From the far end (entry B) towards the near end the alpha falls, then
    // a few entries are clear, and the rest is the fog at full strength.
    int j = 0;
    // 256 is above any 8-bit alpha, so the first entry passes the falling check.
    uint32_t last = 256;
    for (; j < 256; j++) {
        uint32_t e = t[(B + j) & 255];
        if (e == 0)
            break;
        EXPECT_EQ(e & 0xFFFFFF, 0x332211u) << j;
        EXPECT_LE(e >> 24, last) << j;
        last = e >> 24;
    }
    EXPECT_GE(t[B] >> 24, 250u) << "thick at the far distance";
    EXPECT_LE(last, 8u) << "clear at the near distance";
    int zeros = 0;
    for (; j < 256 && t[(B + j) & 255] == 0; j++)
        zeros++;
    // The clear entries separate the thin near end of the ramp from the full-strength part, which
    // meets it again in the ring.
    EXPECT_GE(zeros, 5);
    for (; j < 256; j++)
        EXPECT_EQ(t[(B + j) & 255], 0xFF332211u) << j;

    // The clear flag reaches the table only when the fog is next drawn.
    KaLightFogClear(1);
    KaLightFogDraw(0);
    EXPECT_EQ(om_lgt_fog[OM_ZCLUT_CLEAR], 1u);
}

TEST_F(LightFx, TheSwitchesAndTheFogDistancesDecideWhatIsDrawn)
{
    kavec_s foot = {0, -1, 10};
    // Ten columns, one blur and five haze commands make 16. Equal near and far distances stop
    // everything and leave the polygon queued. Zero percent removes the blur along with the
    // columns. With haze off the polygon list is still emptied, except in a paused frame.
    struct Case {
        const char *what;
        float fnear, ffar;
        int percent, blur, haze;
        int replay;
        size_t commands;
        int polys_after;
    } cases[] = {
        // Two haze copies, the polygons and two composites follow the fog.
        {"everything", 10, 100, 100, 1, 1, 0, 10 + 1 + 5, 0},
        {"no fog", 10, 10, 100, 1, 1, 0, 0, 1},
        // Its depth saturates at the camera: the fog still draws.
        {"fog from the camera", 1e-20f, 1000, 100, 1, 1, 0, 10 + 1 + 5, 0},
        {"fog percent 0", 10, 100, 0, 1, 1, 0, 5, 0},
        {"blur off", 10, 100, 100, 0, 1, 0, 10 + 5, 0},
        {"haze off", 10, 100, 100, 1, 0, 0, 11, 0},
        {"haze off, paused", 10, 100, 100, 1, 0, 1, 11, 1},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        KaLightFog(c.fnear, c.ffar, (int)0x800000FF, 5, (int)0x40808080);
        om_fog_options(c.percent, (uint8_t)c.blur, (uint8_t)c.haze);
        KaLightAddHazePoly(&foot, 0.5f, 2.0f);
        KaLightFogDraw(c.replay);
        EXPECT_EQ(verts().size(), c.commands) << c.what;
        EXPECT_EQ(KaLightHazePolyCnt, c.polys_after) << c.what;
        // The upload switch must be on again after every path, including the one that draws
        // nothing.
        EXPECT_EQ(txupload_on, 1) << c.what;
    }
}

// ---------------------------------------------------------------- haze

TEST_F(LightFx, HazePolygonsWriteAlphaIntoTheWobbledCopy)
{
    // Known wobble speeds let the angles be checked after a counted number of steps.
    for (auto &line : Hazetab)
        for (karndrwobble_s &e : line)
            e.speed_x = 10, e.speed_y = 3;
    kavec_s on = {0, -1, 10}, left = {-60, -1, 10};
    KaLightAddHazePoly(&on, 0.5f, 2.0f);
    KaLightAddHazePoly(&left, 0.5f, 2.0f); // its top lies off the screen's left
    HazeColour = 0x40808080;
    KaLightPolyHaze(0);
    KaLightHaze(1000, 0);
    std::vector<const om_cmd_s *> v = verts();
    // Copy, polygons, composite; copy, composite.
    ASSERT_EQ(v.size(), 5u);
    // 32 rows of 10 quads give 1920 vertices, and four border quads add 24: 1944 in all.
    const uint32_t grid = (512 / 16) * 10 * 6 + 24;
    EXPECT_EQ(v[0]->count, grid);
    // The first copy starts with alpha 0 so that only the polygons let it show through; the later
    // full-screen copy starts at 0x80.
    EXPECT_EQ(colour_of(first(v[0])[0]), 0x00808080u);
    EXPECT_EQ(v[0]->mtl, &mtls[3]);
    ASSERT_EQ(v[1]->count, 6u) << "the polygon off the screen is dropped whole";
    EXPECT_EQ(v[1]->alpha_override, 0x148);
    EXPECT_EQ(colour_of(first(v[1])[0]), 0xA0000000u);
    EXPECT_EQ(first(v[1])[1].u, 4096.0f);
    EXPECT_EQ(first(v[1])[2].v, 4096.0f);
    EXPECT_EQ(v[2]->count, 6u);
    EXPECT_EQ(v[2]->alpha_override, 0x144);
    EXPECT_EQ(v[2]->mtl, &mtls[2]);
    EXPECT_EQ(first(v[2])[0].z, (float)0x7FFFFF);
    EXPECT_EQ(v[3]->count, grid);
    EXPECT_EQ(colour_of(first(v[3])[0]), 0x80808080u);
    EXPECT_EQ(v[4]->frame_grab, 1);
    EXPECT_EQ(colour_of(first(v[4])[0]), 0x20808080u) << "the haze alpha halved";
    EXPECT_EQ(first(v[4])[0].z, 1000.0f);
    EXPECT_EQ(v[4]->zclut, 0u) << "with polygons the haze does not follow the fog";
    EXPECT_EQ(om_lgt_polyhaze, 1);
    EXPECT_EQ(KaLightHazePolyCnt, 0);
    // Polygons and haze in one frame: the wobble steps twice, on every line
    // the copy reads.
    EXPECT_EQ(Hazetab[0][0].angle_x, 20);
    EXPECT_EQ(Hazetab[32][20].angle_y, 6);

    // Drawn again while paused: the table and the list stay.
    KaLightAddHazePoly(&on, 0.5f, 2.0f);
    KaLightPolyHaze(1);
    KaLightHaze(1000, 1);
    EXPECT_EQ(Hazetab[0][0].angle_x, 20);
    // A replay leaves the polygon queued, so the list is not used up by drawing a paused frame.
    EXPECT_EQ(KaLightHazePolyCnt, 1);
}

TEST_F(LightFx, WithoutPolygonsTheHazeFollowsTheFog)
{
    KaLightFog(10.0f, 100.0f, (int)0x800000FF, 0, (int)0x40808080);
    KaLightFogDraw(0);
    std::vector<const om_cmd_s *> v = verts();
    ASSERT_FALSE(v.empty());
    // Blur alpha is 0 and no polygon is queued, so the haze composite is the last command of the
    // frame.
    const om_cmd_s *haze = v.back();
    const uint32_t *t = table(haze);
    ASSERT_NE(t, nullptr);
    // The haze takes the entire table, alpha entry included, unlike the fog columns, which replace
    // that entry by 0.
    EXPECT_EQ(memcmp(t, om_lgt_fog, sizeof om_lgt_fog), 0);
    EXPECT_EQ(t[OM_ZCLUT_ALPHA], 1u);

    // Without haze alpha there is no haze.
    TearDown();
    SetUp();
    // SetUp passed a haze colour of 0 to KaLightFog, which is the alpha this call finds.
    KaLightHaze(1000, 0);
    EXPECT_TRUE(verts().empty());
}

TEST_F(LightFx, TheHazeCopyWobblesItsGridButNotItsBorders)
{
    for (auto &line : Hazetab)
        for (karndrwobble_s &e : line)
            e.angle_x = 0x4000, e.angle_y = 0; // sin 1 and cos 1: the full amplitude
    // The copy is called directly here, so the test picks the stream and flushes it itself; before
    // the flush verts() would not see the commands.
    rndrstream_3d = rndrstream_3d_u;
    om_lgt_haze_copy(128);
    KaRndrStreamFlush();
    std::vector<const om_cmd_s *> v = verts();
    ASSERT_EQ(v.size(), 1u);
    const om_vert_s *q = first(v[0]);
    const float left = 32768 - 320 * 16, top = 32768 - 224 * 16;
    // The full wobble is 24 units, 1.5 pixels, on top of the half-pixel shift: 27648 - 8 + 24 =
    // 27664. The texture coordinates stay at 0, so only the positions move.
    EXPECT_EQ(q[0].x, left - 8 + 24);
    EXPECT_EQ(q[0].y, top - 8 + 24);
    EXPECT_EQ(q[0].u, 0.0f);
    EXPECT_EQ(q[0].v, 0.0f);
    EXPECT_EQ(q[0].z, (float)0x7FFFFF);
    // The last 24 vertices are the border quads. They stay in place and cover the edges that the
    // moving grid would leave open.
    const om_vert_s *border = q + v[0]->count - 24;
    EXPECT_EQ(border[0].x, left - 8);
    EXPECT_EQ(border[0].y, top - 8);
    EXPECT_EQ(border[5].x, left - 8 + 64);
    // The border is 64 units or 4 pixels wide and reads up to texel 3.5: 3.5 / 1024 * 4096 = 14.
    EXPECT_EQ(border[5].u, 3.5f / 1024 * 4096);
}

} // namespace
