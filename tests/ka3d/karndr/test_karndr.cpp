// Engine draw calls: targets and depth flags, clears, 2D rectangles, object
// and model draws (clip results, group origins, material passes and
// replacements, shadow casters, skins), immediate quads and strips, trails,
// particle groups and blend-weight arrays, as the records they leave on the
// streams.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <vector>

#include "ka3d/kaanim.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagobj.h"
#include "ka3d/kahgobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/kafont.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "kaps2/ps2dma.h"
#include "kaps2/ps2video.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_key.h"
#include "port/render/om_packet.h"
#include "port/render/front/om_ps2tx.h"
#include "port/host/om_stubs.h"
#include "tests/support/om_test_stubs.h"
#include "port/render/front/om_rndr.h"
#include "port/render/front/om_stream.h"
#include "port/render/om_vif.h"
#include "tests/port/render/support/front_fixture.h"

namespace {

// Box answers by the box's minimum x; boxes not listed are inside.
std::map<float, int> g_clip;
// The local matrix of each box test, in call order. Tests read it to see how a group's origin was
// joined to the world matrix before the box was tested.
std::vector<kamtx_s> g_clip_mtx;
int fake_clip(const kavec_s *min, const kavec_s *, const kamtx_s *local)
{
    // The matrix is logged before the lookup, so boxes that answer outside are counted too. The
    // key is an exact float, which holds because the fixtures use small whole numbers such as 0, 1
    // and -1 for the minimum x.
    g_clip_mtx.push_back(*local);
    auto it = g_clip.find(min->x);
    return it == g_clip.end() ? KARNDR_CLIP_IN : it->second;
}

// Holds the material on a 16-byte boundary, also when the record is a local or a member of a
// fixture.
struct alignas(16) mtl_rec {
    kamtl_s m;
};
// An in-use material whose own stream names it.
kamtl_s *material(mtl_rec &b, uint8_t swap_byte = 0, kamtl_s *next = nullptr)
{
    // Clearing the whole record also empties the material's own stream, since records() takes a
    // null head as no records.
    memset(&b, 0, sizeof b);
    uint8_t *p = (uint8_t *)&b.m;
    p[288] = 1;
    // This byte picks the entry of karndr_forced_mtl_table that replaces the material. With 0 the
    // material stays itself, as the replacement test shows.
    p[530] = swap_byte;
    // The stream points back into the record, so a mtl_rec must stay where it was set up; a copy
    // would still name the old one.
    b.m.rs.mtl = &b.m;
    b.m.rs.flags = 0x01;
    // The next pass: one geometry is drawn once for each material on this chain.
    b.m.next = next;
    return &b.m;
}

std::vector<om_drawrec_s *> records(const rndrstream_s *s)
{
    // Reads the list without emptying it. A later call returns the earlier records again with the
    // new ones behind them, which is why tests compare with a size taken before, or look at
    // back().
    std::vector<om_drawrec_s *> out;
    for (om_drawrec_s *r = (om_drawrec_s *)s->t_base.voidptr; r; r = r->next)
        out.push_back(r);
    return out;
}

kamtx_s translation(float x, float y, float z)
{
    // The translation lands in elements 12, 13 and 14, the ones the tests read back from a
    // command's local matrix.
    kamtx_s m;
    kavec_s t = {x, y, z};
    KaMtxSetTranslation(&m, &t);
    return m;
}

// Puts the renderer's globals into a known state for each test and back again afterwards. The
// engine keeps its streams, packets, targets and counters in globals, so anything a test leaves
// there would show up in the next one.
class Draw : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (om_packet_s &p : om_slots)
            om_packet_reset(&p);
        KaMtxSetIdentity(&global_camera.mtx);
        om_view = om_view_s{};
        om_local = kamtx_s{};
        // The screen size is set to 640 by 448 because the expected offsets and sizes are worked
        // out from it. Some tests change it again, and TearDown restores what was there before the
        // fixture ran.
        saved_w = PS2_REZ_W;
        saved_h = PS2_REZ_H;
        PS2_REZ_W = 640;
        PS2_REZ_H = 448;
        // The system font is the release's data, which tests do not have.
        no_default_font = 1;
        om_stub_set_continue(true);
        KaRndrInitEx(kOutbuf);
        // The engine's box test is replaced by the table of answers, so a test decides what is
        // outside without placing a camera. TearDown puts the real function back.
        om_rndr_clip = fake_clip;
        g_clip.clear();
        g_clip_mtx.clear();
        // The shadow store and the triangle total only count up while drawing, so both start from
        // zero for tests that check exact numbers.
        shadstorecnt = 0;
        karndr_tritot_this_frame = 0;
    }
    void TearDown() override
    {
        // The forced material, its table and the forced effect list may point at a test's locals.
        // They are cleared here so that no later draw follows a pointer to something that is gone.
        om_rndr_clip = KaCameraClipTestExtents;
        karndr_forced_mtl = nullptr;
        karndr_forced_mtl_table = nullptr;
        testforcepart = nullptr;
        om_target = nullptr;
        om_zbuffer = KARNDR_ZBUF_DEFAULT;
        // A test can end with batches still waiting in the ordering table; the geometry chain test
        // leaves two. Their materials are locals of that test, so the table is emptied before
        // another test can flush them.
        KaRndrOTInit();
        omtest::front_teardown();
        // The two key tables are freed before the struct is zeroed, since zeroing first would lose
        // the pointers. The next test then starts without tables.
        SDL_free(om_ik.occ_keys);
        SDL_free(om_ik.occ_counts);
        om_ik = om_ik_s{};
        PS2_REZ_W = saved_w;
        PS2_REZ_H = saved_h;
        tinfo = nullptr;
    }
    static constexpr int kOutbuf = 4096;
    int32_t saved_w = 0, saved_h = 0;
};

// ---------------------------------------------------------------- clip results

TEST(ClipCombine, FirstTakenThenMixedAnswersCross)
{
    // Equal answers stay as they are and unlike ones give 2, the crossing answer: inside (1) with
    // outside (0) is 2, and a 2 stays 2 whatever follows it.
    struct row {
        int a, b, want;
    } rows[] = {
        {1, 1, 1}, {1, 0, 2}, {1, 2, 2}, {0, 0, 0}, {0, 1, 2}, {0, 2, 2}, {2, 0, 2}, {2, 1, 2},
    };
    for (const row &r : rows) {
        // The last argument is 1 for the first box of a run, when there is no earlier answer to
        // mix with, and 0 for the boxes after it.
        EXPECT_EQ(om_rndr_clip_combine(r.a, r.a, 1), r.a);
        EXPECT_EQ(om_rndr_clip_combine(r.a, r.b, 0), r.want) << r.a << " " << r.b;
    }
}

// ---------------------------------------------------------------- targets and clears

TEST_F(Draw, TargetsCarryTheirSurfaceSizeAndTheDepthFlagOfTheNextSetting)
{
    om_cmd_s *t = KaRndrSetRTarget(rndrstream_system, -1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, OM_CMD_TARGET);
    EXPECT_EQ(t->target.width, 640u);
    EXPECT_EQ(t->target.height, 448u);
    EXPECT_EQ(t->target.default_depth, 1);
    int32_t id;
    // The surface's leading bytes are copied out and read as a number: a screen target carries the
    // negative id it was asked for.
    memcpy(&id, &t->target.surface, 4);
    EXPECT_EQ(id, -1);
    // These are the exponents of the power of two that holds the size: 640 needs 1024, which is 2
    // to the 10th, and 448 needs 512, which is 2 to the 9th.
    EXPECT_EQ(karndr_pixel_p2w, 10);
    EXPECT_EQ(karndr_pixel_p2h, 9);
    // A depth setting closes the open command with its flag.
    EXPECT_EQ(KaRndrSetZBuffer(0, 3), t);
    // The flag is changed in the command already recorded, which said 1 until now. A target's
    // depth flag is thus not final until the next depth setting has closed it.
    EXPECT_EQ(t->target.default_depth, 0);
    EXPECT_EQ(om_target, nullptr);
    // No target is open any more, so the same setting has no command to change and returns null.
    EXPECT_EQ(KaRndrSetZBuffer(0, 3), nullptr);
    // With that setting a new target starts without the default buffer.
    om_cmd_s *back = KaRndrSetRTarget(rndrstream_system, -3);
    memcpy(&id, &back->target.surface, 4);
    EXPECT_EQ(id, -3);
    EXPECT_EQ(back->target.default_depth, 0);

    // The depth buffer as a target: an empty surface, the screen's size.
    om_cmd_s *z = KaRndrSetRTarget(rndrstream_system, -2);
    ASSERT_NE(z, nullptr);
    uint64_t surface;
    // All eight bytes are compared, since an empty surface means that the id and whatever follows
    // it are both zero.
    memcpy(&surface, &z->target.surface, 8);
    EXPECT_EQ(surface, 0u);
    EXPECT_EQ(z->target.width, 640u);
}

TEST_F(Draw, TextureTargetsMustBeRenderTargets)
{
    std::vector<katexslot_s> slots(4);
    memset((void *)slots.data(), 0, slots.size() * sizeof(katexslot_s));
    tinfo = slots.data();
    // The table limit is not among the globals that the fixture saves, so the test keeps it and
    // puts it back at its end.
    int saved_max = tex_allocmax;
    tex_allocmax = 4;
    // Texture numbers count from 1 while slots count from 0: slot 1 is texture 2, slot 2 is
    // texture 3, and texture 5 would need slot 4, one past this table of four.
    slots[1].flags = KATEX_INUSE | 1;
    slots[1].spec.type = 12;
    slots[1].spec.width = 256;
    slots[1].spec.height = 128;
    // The exponents match the size above, 2 to the 8th being 256 and 2 to the 7th being 128. The
    // second one comes back as karndr_pixel_p2h.
    slots[1].ps2tex.log2w = 8;
    slots[1].ps2tex.log2h = 7;
    slots[1].ps2tex.gsaddr = 0x1200;
    slots[2].flags = KATEX_INUSE | 1;
    slots[2].spec.type = 2; // an ordinary texture

    // A refused target must return null and also leave no record behind, so the stream's length is
    // compared around the three bad calls.
    size_t before = records(rndrstream_2d).size();
    EXPECT_EQ(KaRndrSetRTarget(rndrstream_2d, 3), nullptr);
    EXPECT_EQ(KaRndrSetRTarget(rndrstream_2d, 4), nullptr); // not in use
    EXPECT_EQ(KaRndrSetRTarget(rndrstream_2d, 5), nullptr); // past the table
    EXPECT_EQ(records(rndrstream_2d).size(), before);

    om_cmd_s *t = KaRndrSetRTarget(rndrstream_2d, 2);
    ASSERT_NE(t, nullptr);
    om_ps2tx_surf_s want;
    // The expected surface is built by the port's own helper from the same texture number, and its
    // id is the address set in the slot.
    om_ps2tx_surf(&want, 2);
    EXPECT_EQ(memcmp(&t->target.surface, &want, 8), 0);
    EXPECT_EQ(want.id, 0x1200);
    EXPECT_EQ(t->target.width, 256u);
    EXPECT_EQ(t->target.height, 128u);
    EXPECT_EQ(karndr_pixel_width, 256);
    EXPECT_EQ(karndr_pixel_p2h, 7);
    tex_allocmax = saved_max;
}

TEST_F(Draw, SceneBeginClosesItsTargetAndCentresTheView)
{
    // A setting other than the default is left standing here, so that the checks below show that
    // beginning a scene replaces it.
    KaRndrSetZBuffer(0, 7);
    EXPECT_EQ(KaRndrBeginScene(-1), 1);
    om_drawrec_s *rec = records(rndrstream_system).back();
    EXPECT_EQ(rec->cmd.kind, OM_CMD_TARGET);
    EXPECT_EQ(rec->cmd.target.default_depth, 1);
    EXPECT_EQ(om_zbuffer, KARNDR_ZBUF_DEFAULT);
    EXPECT_EQ(om_target, nullptr);
    // Offsets are in sixteenths of a pixel around the centre 2048, which is 0x8000. Half of 640
    // pixels is 320 * 16 = 5120, and half of 448 is 224 * 16 = 3584.
    EXPECT_EQ(om_view.offset[0], 0x8000 - 5120);
    EXPECT_EQ(om_view.offset[1], 0x8000 - 3584);
    // The scissor names the last pixel inside, so its limits are one less than the width and the
    // height.
    EXPECT_EQ(om_view.scissor[2], 639);
    EXPECT_EQ(om_view.scissor[3], 447);

    PS2_REZ_W = 853; // 6824, its low four bits dropped: 6816
    PS2_REZ_H = 450; // 3600 stays
    // The extended call takes the depth setting as an argument. With 5 in place of the default
    // setting, the scene's target ends with its depth flag at 0.
    KaRndrBeginSceneEx(-1, 5, 0);
    rec = records(rndrstream_system).back();
    EXPECT_EQ(rec->cmd.target.default_depth, 0);
    EXPECT_EQ(om_zbuffer, 5);
    EXPECT_EQ(om_view.offset[0], 0x8000 - 6816);
    EXPECT_EQ(om_view.offset[1], 0x8000 - 3600);
}

TEST_F(Draw, ClearModesDepthsAndTheOrderingTableFlush)
{
    // The low two flag bits choose the mode, and neither bit set counts as both: 0 and 3 give mode
    // 3, and 5 gives mode 1. Depth is turned round and scaled to 8388607 with the fraction
    // dropped, so 1.0 becomes 0 and 0.25 becomes 0.75 * 8388607 = 6291455.
    struct row {
        int flags;
        float depth;
        uint8_t mode;
        int32_t value;
    } rows[] = {
        {0, 1.0f, 3, 0}, {1, 0.0f, 1, 8388607}, {2, 0.5f, 2, 4194303}, {3, 0.25f, 3, 6291455}, {4 | 1, 1.0f, 1, 0},
    };
    for (const row &r : rows) {
        KaRndrClear(r.flags, 0x80112233u, r.depth);
        om_drawrec_s *c = records(rndrstream_system).back();
        ASSERT_EQ(c->cmd.kind, OM_CMD_CLEAR);
        EXPECT_EQ(c->cmd.clear.mode, r.mode) << r.flags;
        EXPECT_EQ(c->cmd.clear.depth, r.value) << r.depth;
        EXPECT_EQ(c->cmd.clear.colour, 0x80112233u);
    }

    // A batch waiting in the ordering table: flag 4 leaves it there.
    mtl_rec mb;
    om_drawrec_s *batch = om_rndr_record(OM_CMD_OT, material(mb), nullptr, 1);
    om_rndr_ot_insert(batch, 10.0f);
    KaRndrClear(4, 0, 1.0f);
    // One batch is taken from the budget while it waits. The count returns to the full budget once
    // the table is flushed, which is how the two clears are told apart.
    EXPECT_EQ(ot_batch_free, OM_OT_BUDGET - 1);
    // Only commands added after this point are searched, so that an older one in the packet cannot
    // pass for the flushed batch.
    uint32_t before = om_packet_building()->commands.count;
    KaRndrClear(0, 0, 1.0f);
    EXPECT_EQ(ot_batch_free, OM_OT_BUDGET);
    // The batch was flushed into the packet; the clear waits for the next flush.
    const om_packet_s *p = om_packet_building();
    bool found = false;
    for (uint32_t i = before; i < p->commands.count; i++)
        found |= om_packet_cmds(p)[i].kind == OM_CMD_OT;
    EXPECT_TRUE(found);
    EXPECT_EQ(records(rndrstream_system).back()->cmd.kind, OM_CMD_CLEAR);
}

// ---------------------------------------------------------------- 2D

TEST_F(Draw, RectanglesCentreOnTheConsoleLayoutUnlessFullWidth)
{
    mtl_rec mb;
    kamtl_s *m = material(mb);
    PS2_REZ_W = 854;
    // Positions are in sixteenths of a pixel. A rectangle counts as full width only if it starts
    // at or before 0 and reaches 854 * 16; it is then centred with half of 854, otherwise with
    // half of 640. The last row ends one sixteenth short and so falls back to 320.
    struct row {
        int x, w;
        int left;
    } rows[] = {
        {10, 100, (2048 - 320) * 16 + 10},
        {0, 854 * 16, (2048 - 427) * 16},
        {-16, 854 * 16 + 16, (2048 - 427) * 16 - 16},
        {0, 854 * 16 - 1, (2048 - 320) * 16},
    };
    for (const row &r : rows) {
        KaRndrRect2di(r.x, 32, r.w, 48, 0x80FFFFFFu, m);
        om_drawrec_s *rec = records(rndrstream_2d).back();
        ASSERT_EQ(rec->cmd.kind, OM_CMD_RECT);
        EXPECT_EQ(rec->cmd.mtl, m);
        EXPECT_EQ(rec->cmd.rect.left, r.left) << r.x << " " << r.w;
        EXPECT_EQ(rec->cmd.rect.right, r.left + r.w);
        EXPECT_EQ(rec->cmd.rect.top, (2048 - 224) * 16 + 32);
        EXPECT_EQ(rec->cmd.rect.bottom, (2048 - 224) * 16 + 80);
        EXPECT_EQ(rec->cmd.rect.u1, 1.0f);
    }

    // This call centres on the current target's size instead of the screen's. A target of 512 by
    // 256 moves the origin to 2048 - 256 across and 2048 - 128 down.
    karndr_pixel_width = 512;
    karndr_pixel_height = 256;
    KaRndrRectUV2di(5, 6, 7, 8, 0.25f, 0.5f, 0.75f, 1.0f, 0x10203040u, m);
    om_drawrec_s *rec = records(rndrstream_2d).back();
    EXPECT_EQ(rec->cmd.rect.left, (2048 - 256) * 16 + 5);
    EXPECT_EQ(rec->cmd.rect.top, (2048 - 128) * 16 + 6);
    EXPECT_EQ(rec->cmd.rect.v0, 0.5f);
    EXPECT_EQ(rec->cmd.rect.u1, 0.75f);
}

TEST_F(Draw, TexturedScreenRectanglesAreTwoTrianglesWithClampedDepth)
{
    karndr_pixel_width = 640;
    karndr_pixel_height = 448;
    rndrstream_s *s = rndrstream_3d_u;
    // Depth is held between 0 and 8388607, the largest 23-bit number, which a float still stores
    // exactly. So -5 becomes 0 and 9000000 becomes the upper limit.
    struct row {
        int depth;
        float z;
    } rows[] = {{-5, 0.0f}, {100, 100.0f}, {9000000, 8388607.0f}};
    for (const row &r : rows) {
        KaRndrRectUVStream(s, 16, 32, 160, 320, 0.0f, 0.25f, 0.5f, 1.0f, 0x80402010u, r.depth);
        om_drawrec_s *rec = records(s).back();
        ASSERT_EQ(rec->cmd.kind, OM_CMD_VERTS);
        EXPECT_EQ(rec->cmd.vertex_mode, OM_VERTS_SCREEN);
        ASSERT_EQ(rec->cmd.count, 6u);
        const om_vert_s *v = rec->verts;
        float l = (2048 - 320) * 16 + 16, t = (2048 - 224) * 16 + 32;
        // Corners 0, 1, 2 then 1, 2, 3.
        const float xs[6] = {l, l + 160, l, l + 160, l, l + 160};
        const float ys[6] = {t, t, t + 320, t, t + 320, t + 320};
        // Texture values are scaled by 4096: a u of 0.5 becomes 2048 and a v of 0.25 becomes 1024.
        const float us[6] = {0, 2048, 0, 2048, 0, 2048};
        const float vs[6] = {1024, 1024, 4096, 1024, 4096, 4096};
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(v[i].x, xs[i]) << i;
            EXPECT_EQ(v[i].y, ys[i]) << i;
            EXPECT_EQ(v[i].z, r.z);
            EXPECT_EQ(v[i].w, 1.0f);
            EXPECT_EQ(v[i].u, us[i]);
            EXPECT_EQ(v[i].v, vs[i]);
            // The colour word has red in its lowest byte and alpha in its highest, so 0x80402010
            // gives 0x10 and 0x80.
            EXPECT_EQ(v[i].r, 0x10);
            EXPECT_EQ(v[i].a, 0x80);
        }
    }
}

// ---------------------------------------------------------------- objects

struct scene_fixture {
    // The members point at one another, so a scene_fixture has to be used where it was built and
    // not copied.
    mtl_rec m1, m2, pass2, swapped, forced;
    om_mesh mesh1 = {}, mesh2 = {};
    // A made-up address. The draw carries it into the command, where it is compared but not read.
    void *sprites = (void *)0x5150;
    kageom_s g1 = {}, g2 = {}, g3 = {};
    kafaceongeom_s f1 = {};
    kagobj_s objs[2] = {};
    // One entry for each value that a material's replacement byte can take.
    kamtl_s *table[256] = {};

    scene_fixture()
    {
        kamtl_s *p2 = material(pass2);
        material(m1, 0, p2); // two passes
        material(m2, 9);
        material(swapped);
        material(forced);
        // Both objects share this chain of three geometries. The two that have a material draw, g1
        // once for each of its two passes and g2 once.
        g1.mtl = &m1.m;
        g1.dmastream = &mesh1;
        g1.next = &g2;
        g2.mtl = &m2.m;
        g2.dmastream = &mesh2;
        g2.next = &g3;
        g3.dmastream = &mesh2; // no material: skipped
        f1.mtl = &m2.m;
        f1.dmastream = sprites;
        for (int i = 0; i < 2; i++) {
            // The minimum x is 0 for the first object and 1 for the second. These are also the
            // keys under which g_clip steers each box on its own.
            objs[i].bbox_min = {(float)i, 0, 0};
            objs[i].bbox_max = {(float)i + 1, 1, 1};
            objs[i].origin = {10.0f * (i + 1), 0, 0};
            objs[i].tricount = 100 + i;
            objs[i].geom = &g1;
            objs[i].faceon_geom = &f1;
        }
        // The first object holds the size of the group, and the scene draw takes the following
        // objects from the array behind it.
        objs[0].count = 2;
        table[9] = &swapped.m;
    }
};

TEST_F(Draw, SceneObjectsDrawEveryPassAndSpriteUnderTheGroupOrigin)
{
    scene_fixture f;
    kamtx_s w = translation(0, 5, 0);
    EXPECT_EQ(KaRndrGScnObj(f.objs, &w), KARNDR_CLIP_IN);
    // Both objects are inside, so their triangle counts add up: 100 + 101.
    EXPECT_EQ(karndr_tritot_this_frame, 201);
    ASSERT_EQ(g_clip_mtx.size(), 2u);
    // Each box is tested under its object's origin added to the world matrix: x is 10 and 20 from
    // the origins, and y is 5 from the matrix.
    EXPECT_EQ(g_clip_mtx[0].m[12], 10.0f);
    EXPECT_EQ(g_clip_mtx[1].m[12], 20.0f);
    EXPECT_EQ(g_clip_mtx[1].m[13], 5.0f);

    auto r1 = records(&f.m1.m.rs), r2 = records(&f.m2.m.rs), rp = records(&f.pass2.m.rs);
    ASSERT_EQ(r1.size(), 2u);
    ASSERT_EQ(rp.size(), 2u);
    ASSERT_EQ(r2.size(), 4u); // a draw and a sprite set per object
    EXPECT_EQ(r1[0]->cmd.kind, OM_CMD_DRAW);
    EXPECT_EQ(r1[0]->cmd.m.payload.object, &f.mesh1);
    EXPECT_EQ(r1[0]->cmd.m.local[12], 10.0f);
    EXPECT_EQ(r1[1]->cmd.m.local[12], 20.0f);
    EXPECT_EQ(rp[0]->cmd.mtl, &f.pass2.m);
    EXPECT_EQ(r2[1]->cmd.kind, OM_CMD_SPRITES);
    EXPECT_EQ(r2[1]->cmd.m.payload.object, f.sprites);
    // Every command is told apart.
    std::vector<uint64_t> keys;
    for (auto *v : {&r1, &r2, &rp})
        for (om_drawrec_s *r : *v)
            keys.push_back(r->cmd.key);
    // Both objects draw the same meshes with the same materials, so a key made from those alone
    // would repeat. All eight commands are compared pair by pair.
    for (size_t i = 0; i < keys.size(); i++)
        for (size_t j = i + 1; j < keys.size(); j++)
            EXPECT_NE(keys[i], keys[j]) << i << " " << j;
}

TEST_F(Draw, OneSceneObjectIgnoresItsOriginAndBoxesCombine)
{
    scene_fixture f;
    f.objs[0].count = 1;
    kamtx_s w = translation(1, 2, 3);
    EXPECT_EQ(KaRndrGScnObj(f.objs, &w), KARNDR_CLIP_IN);
    ASSERT_EQ(g_clip_mtx.size(), 1u);
    // With the origin added this would be 11. A group of one takes the world matrix as it is.
    EXPECT_EQ(g_clip_mtx[0].m[12], 1.0f);
    EXPECT_EQ(karndr_tritot_this_frame, 100);

    // Outside boxes draw nothing and mix into the result.
    f.objs[0].count = 2;
    // The first object answers outside and the second inside, which mix to crossing, and only the
    // second one draws. Once both are outside, the result is outside and the record count stays
    // put.
    g_clip[0.0f] = KARNDR_CLIP_OUT;
    size_t before = records(&f.m1.m.rs).size();
    EXPECT_EQ(KaRndrGScnObj(f.objs, &w), KARNDR_CLIP_CROSS);
    EXPECT_EQ(records(&f.m1.m.rs).size(), before + 1);
    g_clip[1.0f] = KARNDR_CLIP_OUT;
    EXPECT_EQ(KaRndrGScnObj(f.objs, &w), KARNDR_CLIP_OUT);
    EXPECT_EQ(records(&f.m1.m.rs).size(), before + 1);
}

TEST_F(Draw, ReplacementTableAndForcedMaterials)
{
    scene_fixture f;
    f.objs[0].count = 1;
    // Without the sprites, the second material's stream would hold nothing but geometry draws, so
    // the counts below are exact.
    f.objs[0].faceon_geom = nullptr;
    kamtx_s w = kamtx_identity;
    karndr_forced_mtl_table = f.table;
    KaRndrGScnObj(f.objs, &w);
    EXPECT_EQ(records(&f.m2.m.rs).size(), 0u);
    EXPECT_EQ(records(&f.swapped.m.rs).size(), 1u);
    EXPECT_EQ(records(&f.m1.m.rs).size(), 1u); // byte 0: its own

    // The scene draw passes a forced material through the table, and draws
    // even the geometry without a material of its own with it.
    uint8_t *fb = (uint8_t *)&f.forced.m;
    fb[530] = 9;
    karndr_forced_mtl = &f.forced.m;
    KaRndrGScnObj(f.objs, &w);
    EXPECT_EQ(records(&f.forced.m.rs).size(), 0u);
    // One record is left from the draw before, and three are new: each of the three geometries
    // takes the forced material, whose byte 9 leads to the replacement. That one has a single
    // pass, so the second pass of the first material plays no part.
    EXPECT_EQ(records(&f.swapped.m.rs).size(), 4u);
    // The chain draw does not, and skips geometries without a material.
    KaRndrGobj(&f.objs[0], &w);
    // Two of the three geometries have a material, and each is drawn with the forced one itself
    // despite its byte 9.
    EXPECT_EQ(records(&f.forced.m.rs).size(), 2u);
}

TEST_F(Draw, GeometryChainsFollowTheirLinks)
{
    scene_fixture f;
    f.objs[0].next_gobj = &f.objs[1];
    f.objs[0].faceon_geom = f.objs[1].faceon_geom = nullptr;
    kamtx_s w = kamtx_identity;
    EXPECT_EQ(KaRndrGobj(&f.objs[0], &w), KARNDR_CLIP_IN);
    // The chain draw leaves the frame's triangle total alone, unlike the scene draw.
    EXPECT_EQ(karndr_tritot_this_frame, 0);
    auto r1 = records(&f.m1.m.rs);
    ASSERT_EQ(r1.size(), 2u);
    EXPECT_EQ(r1[0]->cmd.m.local[12], 10.0f);
    EXPECT_EQ(r1[1]->cmd.m.local[12], 20.0f);
    // A lone object keeps the matrix as given.
    KaRndrGobj(&f.objs[1], &w);
    EXPECT_EQ(records(&f.m1.m.rs).back()->cmd.m.local[12], 0.0f);

    // Depth-sorted geometry is drawn directly by the chain draw, and batched
    // into the ordering table by the scene draw.
    alignas(16) uint8_t tris[16 + 160] = {};
    uint32_t one = 1;
    memcpy(tris, &one, 4);
    uint32_t idx[3] = {0, 1, 2};
    f.mesh1.indices = idx;
    f.mesh1.triangle_count = 1;
    f.g1.tristream = (katristream_s *)tris;
    // The scene draw reads the group's size from the object it is given, and the fixture sets that
    // size only on the first one.
    f.objs[1].count = 1;
    size_t before = records(&f.m1.m.rs).size();
    KaRndrGScnObj(&f.objs[1], &w);
    // A batch waits in the ordering table and not on its material's stream, so this count stays
    // while the budget drops.
    EXPECT_EQ(records(&f.m1.m.rs).size(), before);
    EXPECT_EQ(ot_batch_free, OM_OT_BUDGET - 2); // one per pass
    KaRndrGobj(&f.objs[1], &w);
    EXPECT_EQ(records(&f.m1.m.rs).size(), before + 1);
}

TEST_F(Draw, SkinsTakeTheirJointsAndWeightsOrNothingWhenOutside)
{
    scene_fixture f;
    kageom_s sg = {};
    sg.mtl = &f.m1.m;
    sg.skindma = (SkinDmaTag *)0x5000;
    sg.next = &f.g2; // no skin: nothing
    kagobj_s obj = {};
    obj.geom = &sg;
    kamtx_s w = translation(4, 0, 0);
    // The skin draw tests no box of its own. It obeys the answer passed in as the last argument
    // and hands it back.
    EXPECT_EQ(KaRndrGobjSkin(&obj, &w, 0, 0, nullptr, KARNDR_CLIP_OUT), KARNDR_CLIP_OUT);
    EXPECT_EQ(records(&f.m1.m.rs).size(), 0u);

    om_blend_s *wts = KaRndrCreateBlendShapeDeformerWeightsArray(3);
    // Joint matrices are written into the block returned here before the skin is drawn. The record
    // then points at om_joint_snap, so the block has to be filled first.
    kamtx_s *j = om_rndr_joints(2);
    j[0] = j[1] = kamtx_identity;
    EXPECT_EQ(KaRndrGobjSkin(&obj, &w, 0, 0, wts, KARNDR_CLIP_CROSS), KARNDR_CLIP_CROSS);
    auto r = records(&f.m1.m.rs);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->cmd.kind, OM_CMD_SKIN);
    EXPECT_EQ(r[0]->cmd.m.payload.object, (void *)0x5000);
    EXPECT_EQ(r[0]->weights, wts);
    EXPECT_EQ(r[0]->joints, om_joint_snap);
    EXPECT_EQ(r[0]->cmd.m.local[12], 4.0f);
    // A skin is drawn once for each pass of its material too.
    ASSERT_EQ(records(&f.pass2.m.rs).size(), 1u);
}

TEST_F(Draw, WeightsArraysCarryTheirUnpackWordAndCount)
{
    struct row {
        int n;
        uint32_t unpack;
    } rows[] = {{0, 0x60010063u}, {3, 0x60040063u}, {20, 0x60150063u}};
    // Bits 16 to 23 of the word hold the number of weights plus one: 20 weights give 21, which is
    // 0x15, and none at all still give 1.
    for (const row &r : rows) {
        om_blend_s *b = KaRndrCreateBlendShapeDeformerWeightsArray(r.n);
        EXPECT_EQ(b->unpack, r.unpack);
        EXPECT_EQ(b->count, (uint32_t)r.n);
        EXPECT_EQ(b->zero[0], 0);
        EXPECT_EQ(b->zero[15], 0);
    }
}

// ---------------------------------------------------------------- models

struct model_fixture {
    mtl_rec mr;
    om_mesh mesh = {};
    kageom_s geom = {};
    kagobj_s rigid[3] = {};
    kagobj_s *gobjs[3] = {};
    kagobj_s *blend[3] = {};
    kageom_s sgeom = {};
    kagobj_s skin = {};
    KALAYERDATA_s layers[2] = {};
    // Joints move along x and inverse matrices along z, so a result shows which of the two went
    // into it. An x of 2 with a z of -2 is joint 2 with both applied.
    kamtx_s inv[3];
    kamtx_s joints[3];
    KASHADOWDATA_s shadow[4] = {};
    KAHGOBJ_s model = {};
    KASHADOWMESH_s smesh = {};

    model_fixture()
    {
        material(mr);
        geom.mtl = &mr.m;
        geom.dmastream = &mesh;
        for (int i = 0; i < 3; i++) {
            rigid[i].geom = &geom;
            // These values are not in g_clip, so the parts answer inside. Tests steer the whole
            // model through its own box, whose minimum x is -1.
            rigid[i].bbox_min = {100.0f + i, 0, 0};
            inv[i] = translation(0, 0, -(float)i);
            joints[i] = translation((float)i, 0, 0);
        }
        // A layer's objects are indexed by joint. Joint 1 has none in this layer, and the empty
        // place is passed over.
        gobjs[0] = &rigid[0];
        gobjs[2] = &rigid[2];
        blend[1] = &rigid[1];
        sgeom.mtl = &mr.m;
        sgeom.skindma = (SkinDmaTag *)0x7000;
        skin.geom = &sgeom;
        layers[0].gobjs = gobjs;
        layers[1].blend_gobjs = blend;
        layers[1].skin_gobj = &skin;
        // The marker is the joint that carries the caster: the first entry follows joint 2 and the
        // third follows joint 0. The 0xFF entry closes the list.
        shadow[0].marker = 2;
        shadow[0].nshadow_meshes = 1;
        shadow[0].shadow_meshes = &smesh;
        shadow[0].nellipsoids = 3;
        shadow[1].marker = 7; // no such joint
        shadow[2].marker = 0;
        shadow[2].shadow_meshes = &smesh; // count 0: none
        shadow[3].marker = 0xFF;
        model.numjoints = 3;
        model.numlayers = 2;
        model.layers = layers;
        model.INV_WT = inv;
        model.shadow = shadow;
        model.box_min = {-1, -1, -1};
        model.box_max = {1, 1, 1};
    }
};

TEST_F(Draw, JointedModelsDrawTheirLayersAndStoreShadowCasters)
{
    model_fixture f;
    kamtx_s w = translation(0, 10, 0);
    // Layers are drawn in the order of the list. The model has two, so -1 and 5 name none and are
    // skipped.
    const int list[] = {1, -1, 5, 0};
    EXPECT_EQ(KaHGobjRndrMtxDwa(&f.model, &w, 4, list, f.joints, nullptr), KARNDR_CLIP_IN);
    auto r = records(&f.mr.m.rs);
    ASSERT_EQ(r.size(), 4u); // layer 1: blend object, skin; layer 0: two objects
    EXPECT_EQ(r[0]->cmd.kind, OM_CMD_DRAW);
    // The blend object moves with its joint: x is 1 from joint 1 and y is 10 from the world
    // matrix. The skin keeps the world matrix alone, because its joints are applied through the
    // snapshot.
    EXPECT_EQ(r[0]->cmd.m.local[12], 1.0f);
    EXPECT_EQ(r[0]->cmd.m.local[13], 10.0f);
    EXPECT_EQ(r[1]->cmd.kind, OM_CMD_SKIN);
    EXPECT_EQ(r[1]->cmd.m.local[13], 10.0f);
    ASSERT_NE(r[1]->joints, nullptr);
    ASSERT_EQ(r[1]->joints->count, 3u);
    const kamtx_s *sj = om_joint_snap_mtx(r[1]->joints);
    EXPECT_EQ(sj[2].m[12], 2.0f);
    EXPECT_EQ(sj[2].m[14], -2.0f);
    EXPECT_EQ(r[2]->cmd.m.local[12], 0.0f);
    EXPECT_EQ(r[3]->cmd.m.local[12], 2.0f);
    // The two objects share one geometry and one material, so only their place in the model can
    // tell their keys apart.
    EXPECT_NE(r[2]->cmd.key, r[3]->cmd.key);

    ASSERT_EQ(shadstorecnt, 2);
    EXPECT_EQ(shadstore[0].mtx.m[12], 2.0f);
    EXPECT_EQ(shadstore[0].mtx.m[13], 10.0f);
    EXPECT_EQ(shadstore[0].shadow.shadow_meshes, &f.smesh);
    EXPECT_EQ(shadstore[0].shadow.nellipsoids, 3);
    // The fixture does set a mesh pointer on this entry, but with a mesh count of 0 the stored
    // caster has it cleared.
    EXPECT_EQ(shadstore[1].shadow.shadow_meshes, nullptr);

    // The store holds 256; no list draws layer 0 alone; the no-shadow flag
    // stores nothing.
    shadstorecnt = 255;
    KaHGobjRndrMtxDwa(&f.model, &w, 3, nullptr, f.joints, nullptr);
    // The model has two casters and the store had one place left, so the second is dropped and the
    // count stops at the limit.
    EXPECT_EQ(shadstorecnt, 256);
    // Three layers are asked for, but without a list only layer 0 is drawn, adding two records to
    // the four from before.
    EXPECT_EQ(records(&f.mr.m.rs).size(), 6u);
    shadstorecnt = 0;
    f.model.noshadow = 1;
    KaHGobjRndrMtxDwa(&f.model, &w, 1, nullptr, f.joints, nullptr);
    EXPECT_EQ(shadstorecnt, 0);

    // Outside: nothing at all.
    f.model.noshadow = 0;
    g_clip[-1.0f] = KARNDR_CLIP_OUT;
    size_t before = records(&f.mr.m.rs).size();
    EXPECT_EQ(KaHGobjRndrMtxDwa(&f.model, &w, 1, nullptr, f.joints, nullptr), KARNDR_CLIP_OUT);
    EXPECT_EQ(records(&f.mr.m.rs).size(), before);
    EXPECT_EQ(shadstorecnt, 0);
}

// Initialising gives the shadow light its default direction and colour; a
// model drawn without joint matrices of its own is posed in its rest pose: a
// chain of three joints each one unit along x from its parent.
TEST_F(Draw, InitialShadowLightAndModelsDrawInTheirRestPose)
{
    // Initialising must reach the engine's own function for the light, so the stub of that name
    // has not been hit.
    EXPECT_EQ(om_test_stub_hits("KaRndrShadowDirCol"), 0u);
    EXPECT_EQ(curlight.x, 0.0f);
    EXPECT_EQ(curlight.y, -0.75f);
    EXPECT_EQ(curlight.z, -0.75f);
    EXPECT_EQ(curlightcol, 0x10808080u);
    model_fixture f;
    KAJOINTDATA_s jd[3] = {};
    kamtx_s rest[3];
    // Each joint's parent byte names the joint before it, and joint 0 carries the root value. With
    // one unit added at each step, the posed joints stand at x = 1, 2 and 3.
    for (int j = 0; j < 3; j++) {
        ((uint8_t *)&jd[j])[KAJOINT_PARENT] = j == 0 ? KAJOINT_ROOT : (uint8_t)(j - 1);
        rest[j] = translation(1, 0, 0);
    }
    f.model.joints = jd;
    f.model.T = rest;
    kamtx_s w = translation(0, 10, 0);
    const int list[] = {1};
    EXPECT_EQ(KaHGobjRndr(&f.model, &w, 1, list), KARNDR_CLIP_IN);
    auto r = records(&f.mr.m.rs);
    ASSERT_EQ(r.size(), 2u); // the blend object of joint 1, the skin
    // Joint 1 lies two steps along the chain. Its own matrix alone would give 1, so this shows
    // that the parent was applied.
    EXPECT_EQ(r[0]->cmd.m.local[12], 2.0f);
    EXPECT_EQ(r[0]->cmd.m.local[13], 10.0f);
    ASSERT_NE(r[1]->joints, nullptr);
    const kamtx_s *sj = om_joint_snap_mtx(r[1]->joints);
    EXPECT_EQ(sj[2].m[12], 3.0f);
    EXPECT_EQ(sj[2].m[14], -2.0f);
    ASSERT_EQ(shadstorecnt, 2);
    EXPECT_EQ(shadstore[0].mtx.m[12], 3.0f);
    EXPECT_EQ(shadstore[1].mtx.m[12], 1.0f);

    // A model without joints poses nothing and draws nothing.
    f.model.numjoints = 0;
    size_t before = records(&f.mr.m.rs).size();
    EXPECT_EQ(KaHGobjRndr(&f.model, &w, 1, list), 0);
    EXPECT_EQ(records(&f.mr.m.rs).size(), before);
}

// Drawn without blend weights, a model draws what the weighted call draws
// with none: the game's call (one layer, no list) gives layer 0's objects, a
// list gives its layers, and the skin carries no weights.
TEST_F(Draw, ModelsDrawnWithoutWeightsDrawAsTheWeightedCallWithNone)
{
    model_fixture f;
    kamtx_s w = translation(0, 10, 0);
    EXPECT_EQ(KaHGobjRndrMtx(&f.model, &w, 1, nullptr, f.joints), KARNDR_CLIP_IN);
    auto r = records(&f.mr.m.rs);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]->cmd.m.local[12], 0.0f);
    EXPECT_EQ(r[1]->cmd.m.local[12], 2.0f);
    EXPECT_EQ(r[1]->cmd.m.local[13], 10.0f);
    EXPECT_EQ(shadstorecnt, 2);

    const int list[] = {1};
    EXPECT_EQ(KaHGobjRndrMtx(&f.model, &w, 1, list, f.joints), KARNDR_CLIP_IN);
    r = records(&f.mr.m.rs);
    // The stream still holds the first call's two records. The new pair is the blend object and
    // the skin of layer 1.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[3]->cmd.kind, OM_CMD_SKIN);
    EXPECT_EQ(r[3]->weights, nullptr);

    g_clip[-1.0f] = KARNDR_CLIP_OUT;
    EXPECT_EQ(KaHGobjRndrMtx(&f.model, &w, 1, list, f.joints), KARNDR_CLIP_OUT);
    EXPECT_EQ(records(&f.mr.m.rs).size(), 4u);
}

TEST_F(Draw, ModelSkinsTakeTheirLayersWeightsAndTheModelClip)
{
    model_fixture f;
    g_clip[-1.0f] = KARNDR_CLIP_CROSS;
    // Weights are looked up by layer number and not by place in the list: layer 1 is first in the
    // list below, yet its skin must carry wl[1].
    om_blend_s *wl[2] = {nullptr, KaRndrCreateBlendShapeDeformerWeightsArray(2)};
    kamtx_s w = kamtx_identity;
    // A model's answers are joined as bits, so inside (1) and crossing (2) come out as 3. The
    // combining function used for groups would give 2.
    const int list[] = {1};
    // The blend object is inside (1), the skin takes the model's answer (2).
    EXPECT_EQ(KaHGobjRndrMtxDwa(&f.model, &w, 1, list, f.joints, wl), 3);
    auto r = records(&f.mr.m.rs);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1]->weights, wl[1]);
}

// ---------------------------------------------------------------- immediate geometry

om_evtx_s evtx(float x, float u, uint32_t colour)
{
    // Each field gets a value of its own, so a swapped field shows. Negative v and t values show
    // which way the conversion rounds.
    om_evtx_s e = {};
    e.pos = {x, x + 1, x + 2};
    e.w = x * 10;
    e.s = 0.5f;
    e.t = -0.25f;
    e.u = u;
    e.v = -u;
    e.colour = colour;
    return e;
}

TEST_F(Draw, QuadsTruncateTheirTextureValues)
{
    std::vector<om_evtx_s> v;
    for (int i = 0; i < 9; i++)
        v.push_back(evtx((float)i, 0.0003f * (float)(i + 1), 0x80000000u | (uint32_t)i));
    EXPECT_EQ(KaRndrStreamQuad3dClip(v.data(), 9, 0, rndrstream_3d_l), 1);
    om_drawrec_s *rec = records(rndrstream_3d_l).back();
    // Nine vertices hold two whole quads. Each becomes two triangles of three vertices, which
    // share the edge between corners 1 and 2.
    ASSERT_EQ(rec->cmd.count, 12u); // two quads, the ninth vertex unused
    EXPECT_EQ(rec->cmd.vertex_mode, OM_VERTS_WORLD);
    const int corner[6] = {0, 1, 2, 1, 2, 3};
    for (int q = 0; q < 2; q++)
        for (int i = 0; i < 6; i++) {
            const om_vert_s &o = rec->verts[q * 6 + i];
            const om_evtx_s &e = v[q * 4 + corner[i]];
            EXPECT_EQ(o.x, e.pos.x);
            EXPECT_EQ(o.z, e.pos.z);
            // The input's w is x * 10, but quads do not take it over; strips do.
            EXPECT_EQ(o.w, 0.0f);
            EXPECT_EQ(o.u, truncf(e.u * 4096.0f));
            EXPECT_EQ(o.v, truncf(e.v * 4096.0f));
            EXPECT_EQ(o.r, e.colour & 0xFF);
            EXPECT_EQ(o.a, 0x80);
        }
    EXPECT_EQ(rec->verts[0].u, 1.0f); // 1.2288 -> 1
    // Rounding is towards zero: -1.2288 becomes -1, where rounding down would give -2.
    EXPECT_EQ(rec->verts[0].v, -1.0f);
}

TEST_F(Draw, StripsAreCutIntoBlocksOf42)
{
    // A block of n vertices makes n - 2 triangles, and a rest of fewer than three makes none. For
    // 100 vertices the blocks are 42, 42 and 16, so 40 + 40 + 14 = 94; 44 leaves a rest of two and
    // stays at 40.
    struct row {
        int count;
        uint32_t tris;
    } rows[] = {{0, 0}, {2, 0}, {3, 1}, {42, 40}, {44, 40}, {45, 41}, {84, 80}, {100, 94}};
    std::vector<om_evtx_s> v;
    for (int i = 0; i < 100; i++)
        v.push_back(evtx((float)i, 0.001f * (float)i, (uint32_t)i));
    for (const row &r : rows) {
        om_drawrec_s *rec = om_rndr_strip(v.data(), r.count, nullptr, rndrstream_3d_l);
        EXPECT_EQ(rec->cmd.count, r.tris * 3) << r.count;
    }
    // Triangle k of a block: its vertices k, k + 1, k + 2, in order.
    kamtx_s m = translation(3, 0, 0);
    EXPECT_EQ(KaRndrStreamTriStrip3dClip(v.data(), 45, &m, rndrstream_3d_l), 1);
    om_drawrec_s *rec = records(rndrstream_3d_l).back();
    EXPECT_EQ(rec->cmd.m.local[12], 3.0f);
    const om_vert_s *o = rec->verts;
    EXPECT_EQ(o[3 * 39 + 2].x, 41.0f); // the first block's last triangle
    // No triangle joins two blocks. Triangle 39 ends at vertex 41 and triangle 40 begins at vertex
    // 42.
    EXPECT_EQ(o[3 * 40].x, 42.0f);     // the second block starts afresh
    EXPECT_EQ(o[3 * 40 + 2].x, 44.0f);
    const om_vert_s &a = o[3 * 40 + 1];
    EXPECT_EQ(a.w, 430.0f);
    EXPECT_EQ(a.u, truncf(v[43].u * 4096.0f));
    EXPECT_EQ(a.s, 2048.0f);
    EXPECT_EQ(a.t, -1024.0f);
    EXPECT_EQ(a.r, 43);
    // Without a matrix the local matrix is the identity.
    om_rndr_strip(v.data(), 3, nullptr, rndrstream_3d_l);
    EXPECT_EQ(records(rndrstream_3d_l).back()->cmd.m.local[12], 0.0f);
}

om_trailpt_s tpt(float x, uint32_t colour)
{
    // The two edges of the trail at this point, four units apart in y. The tests use an x of
    // -10000 for a point that breaks the trail.
    om_trailpt_s p = {};
    p.a = {x, 0, 0};
    p.b = {x, 4, 0};
    p.colour = colour;
    return p;
}

uint32_t colour_of(const om_vert_s &v)
{
    uint32_t c;
    memcpy(&c, &v.r, 4);
    return c;
}

TEST_F(Draw, TrailsOfOneLivePointMakeNothing)
{
    om_trailpt_s pts[4] = {tpt(0, 1), tpt(-10000, 0), tpt(-10000, 0), tpt(-10000, 0)};
    // The stream memory pointer is compared as well, since a trail that draws nothing must not use
    // up any space.
    uint8_t *free_before = rndrstream_free;
    KaRndrTrail(0, pts, 4);
    EXPECT_TRUE(records(rndrstream_fx).empty());
    EXPECT_EQ(rndrstream_free, free_before);
    KaRndrTrail(0, pts, 0); // no ring at all
    EXPECT_TRUE(records(rndrstream_fx).empty());
}

TEST_F(Draw, TrailSegmentsTakeTheirColourWords)
{
    // Newest at 3, walked 3, 2, 1 (ring of 4): two segments.
    om_trailpt_s pts[4] = {tpt(-10000, 0), tpt(1, 0x40000010u), tpt(2, 0x80000020u), tpt(3, 0x12345678u)};
    uint8_t *free_before = rndrstream_free;
    KaRndrTrail(3, pts, 4);
    auto r = records(rndrstream_fx);
    ASSERT_EQ(r.size(), 1u);
    om_drawrec_s *rec = r[0];
    EXPECT_EQ(rec->cmd.alpha_override, 0x144);
    EXPECT_EQ(rec->cmd.count, 4u * 6u); // two segments of two quads
    // The trail takes 16 bytes of stream memory, and the stream's base is set to the place where
    // they begin.
    EXPECT_EQ(rndrstream_free, free_before + 16);
    EXPECT_EQ(rndrstream_fx->base.voidptr, free_before);
    EXPECT_EQ(rndrstream_fx_microcode, om_stream_mpg("vu_load_fx2_mpg"));

    // Segment 1: N = point 3 (first of its run, word 0), T = point 2
    // (follows the run's first: top byte 0x80 halved as a signed byte,
    // -64 = 0xC0), so W_T = 0xC0000020, negative.
    // Segment 2: N = point 2 with that word, T = point 1, the last walked: 0.
    uint32_t wt = 0xC0000020u;
    // Unsigned arithmetic wraps here on purpose: 0 - 0xC0000020 is 0x3FFFFFE0.
    uint32_t neg = 0u - wt;
    // One row for each segment. The first four words belong to the quad along the A edge and the
    // last four to the quad along the B edge.
    const uint32_t want[2][8] = {
        {0xFFFFFFu, neg, 0xFFFFFFu, 0u, 0u, 0xFFFFFFu - wt, 0u, 0xFFFFFFu},
        {neg, 0xFFFFFFu, 0u, 0xFFFFFFu, 0xFFFFFu - wt, 0u, 0xFFFFFFu, 0u},
    };
    const int corner[6] = {0, 1, 2, 1, 2, 3};
    for (int s = 0; s < 2; s++)
        for (int q = 0; q < 2; q++)
            for (int i = 0; i < 6; i++)
                EXPECT_EQ(colour_of(rec->verts[(s * 2 + q) * 6 + i]), want[s][q * 4 + corner[i]])
                    << s << " " << q << " " << i;
    // Positions: A edges, then a quarter of the way to B; B edges, then a
    // quarter of the way back.
    EXPECT_EQ(rec->verts[0].x, 3.0f);
    EXPECT_EQ(rec->verts[1].x, 2.0f);
    // The edges are 4 apart, so a quarter of the way from A is y = 1, and a quarter of the way
    // back from B is y = 3.
    EXPECT_EQ(rec->verts[2].y, 1.0f);
    EXPECT_EQ(rec->verts[6].y, 4.0f);
    EXPECT_EQ(rec->verts[8].y, 3.0f);
}

TEST_F(Draw, TrailWordsOfLongerRuns)
{
    om_trailpt_s pts[8];
    // The top byte of point i is 2 * (i + 1), for example 0x0E for point 6, so each expected word
    // shows which point it came from and whether it was halved.
    for (int i = 0; i < 8; i++)
        pts[i] = tpt((float)i, 0x02000000u * (uint32_t)(i + 1));
    pts[2] = tpt(-10000, 0);
    KaRndrTrail(7, pts, 8); // walks 7 down to 1
    om_drawrec_s *rec = records(rndrstream_fx).back();
    // Segments (N, T): (7, 6), (6, 5), (5, 4), (4, 3); 2 breaks; 1 starts a
    // new run and is the last walked.
    ASSERT_EQ(rec->cmd.count, 4u * 12u);
    // These top bytes stay below 0x80, so no word is negative and the B edge shows each point's
    // word unchanged.
    auto n_b = [&](int s) { return colour_of(rec->verts[(s * 2 + 1) * 6 + 0]); }; // N's vertex 5
    EXPECT_EQ(n_b(0), 0u);          // point 7: first of its run
    EXPECT_EQ(n_b(1), 0x07000000u); // point 6: 0x0E halved
    EXPECT_EQ(n_b(2), 0x0C000000u); // point 5: its own word
    EXPECT_EQ(n_b(3), 0x05000000u); // point 4: its second-older neighbour breaks, halved
    // Point 3, whose older neighbour breaks, is 0.
    EXPECT_EQ(colour_of(rec->verts[(3 * 2 + 1) * 6 + 1]), 0u);
}

TEST_F(Draw, ParticleGroupsCopyTheirSetsAndEffectList)
{
    alignas(16) static uint8_t sets[3][PTLSET_BYTES];
    memset(sets, 0, sizeof sets);
    for (int s = 0; s < 3; s++) {
        DmaTag *t = (DmaTag *)sets[s];
        // The first set leads on to the next and the other two end a chain, so a walk from the
        // first must stop before the third.
        t->tag = (uint32_t)(s < 1 ? DMATAG_NEXT : DMATAG_RET) << DMATAG_ID_SHIFT;
        // An offset and not a pointer: PTLSET_BYTES leads from the first set to the second, while
        // the looping test below uses 0 to come back to the same set.
        t->addr = PTLSET_BYTES;
        for (int i = 0; i < PTLSET_PARTICLES * 8; i++) {
            // Every word tells its set and its place, with eight words to a particle.
            uint32_t w = (uint32_t)(s * 1000 + i);
            memcpy(sets[s] + PTLSET_FIRST + 4 * i, &w, 4);
        }
    }
    alignas(16) static uint8_t fx[PTLFX_BYTES];
    for (int i = 0; i < PTLFX_BYTES; i++)
        fx[i] = (uint8_t)(i * 7);
    mtl_rec mb;
    kamtl_s *m = material(mb);
    kamtx_s w = translation(0, 0, 9);
    KaRndrParticleGroup((DmaTag *)sets[0], fx, m, &w, 0, 2.5f);
    float t;
    // The time is written into the caller's own effect list before the copy is made, so the given
    // list is changed by the draw.
    memcpy(&t, fx + 28, 4);
    EXPECT_EQ(t, 2.5f);

    om_drawrec_s *rec = records(rndrstream_ptl).back();
    ASSERT_EQ(rec->cmd.kind, OM_CMD_PTLS);
    EXPECT_EQ(rec->cmd.mtl, m);
    EXPECT_EQ(rec->cmd.m.local[14], 9.0f);
    ASSERT_EQ(rec->cmd.count, 64u); // the RET set ends the walk after itself
    EXPECT_EQ(rec->ptls[32].w[0], 1000u);
    // The last word of the second set: particle 31 of that set, word 7, is 31 * 8 + 7 = 255.
    EXPECT_EQ(rec->ptls[63].w[7], 1000u + 255u);
    const om_ptllist_s *pl = rec->ptllist;
    // The source bytes here are not zero, so this word and zero8 are cleared in the copy and not
    // taken over.
    EXPECT_EQ(pl->zero0, 0u);
    EXPECT_EQ(memcmp(&pl->word5, fx + 20, 4), 0);
    EXPECT_EQ(memcmp(&pl->time, fx + 28, 4), 0);
    EXPECT_EQ(pl->zero8, 0u);
    EXPECT_EQ(memcmp(pl->rows, fx + 48, 32), 0);
    EXPECT_EQ(memcmp(pl->entries, fx + 96, 2048), 0);

    // A forced effect list takes the place of the given one.
    alignas(16) static uint8_t forced[PTLFX_BYTES] = {};
    testforcepart = forced;
    // Starting at a set that already ends the chain gives that one set, 32 particles.
    KaRndrParticleGroup((DmaTag *)sets[1], fx, m, &w, 0, 1.0f);
    rec = records(rndrstream_ptl).back();
    EXPECT_EQ(rec->cmd.count, 32u);
    memcpy(&t, forced + 28, 4);
    EXPECT_EQ(t, 1.0f);
    // The given list has 96 * 7, cut to a byte as 160, at this place. A zero therefore comes from
    // the forced list.
    EXPECT_EQ(rec->ptllist->entries[0][0], 0);
}

// A chain that loops on itself stops at 256 sets.
TEST_F(Draw, ParticleSetWalksStopAt256)
{
    alignas(16) static uint8_t set[PTLSET_BYTES];
    memset(set, 0, sizeof set);
    DmaTag *t = (DmaTag *)set;
    t->tag = (uint32_t)DMATAG_NEXT << DMATAG_ID_SHIFT;
    // An offset of 0 leads back to this same set, and its tag never ends the chain, so only the
    // limit can stop the walk.
    t->addr = 0;
    alignas(16) static uint8_t fx[PTLFX_BYTES] = {};
    KaRndrParticleGroup((DmaTag *)set, fx, nullptr, &kamtx_identity, 0, 0.0f);
    EXPECT_EQ(records(rndrstream_ptl).back()->cmd.count, 256u * 32u);
}

} // namespace
