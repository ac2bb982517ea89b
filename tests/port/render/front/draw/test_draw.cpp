// Draw records and the render arena: chunk and large-block rules, the two
// halves, snapshots shared between changes of state, and the stream links.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "port/render/front/om_draw.h"
#include "port/render/om_key.h"
#include "tests/kacore/fatal_catch.h"

namespace {

// Runs each test on an empty arena and a zeroed render state. The tests ask for memory or records,
// then read the front end's globals directly: the current half's chunk chain, the shared view and
// light snapshots, and the head and tail pointers of a stream. A record takes its view, light,
// matrix, joints and key from those globals at the moment it is made, so a test sets the state
// first and makes the record after.
class Draw : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Half 0 is reset last because the half named by the latest reset serves the requests that
        // follow. The tests rely on this when they look into om_arena.half[0].
        om_arena_reset(1);
        om_arena_reset(0);
        om_view = om_view_s{};
        om_local = kamtx_s{};
        om_lights = om_spec = om_fx = om_light_s{};
        // The stream test points these two at its own local variables, so they have to be cleared
        // before another test makes stream records.
        rndrstream_fx = nullptr;
        rndrstream_fx_microcode = nullptr;
    }
    void TearDown() override
    {
        om_arena_reset(1);
        om_arena_reset(0);
        // The occurrence tables of the draw scopes are heap memory outside the arena, so the
        // resets do not release them. Zeroing om_ik afterwards keeps the next test from using the
        // freed pointers.
        SDL_free(om_ik.occ_keys);
        SDL_free(om_ik.occ_counts);
        om_ik = om_ik_s{};
    }
};

// A stream with its material, package and flags.
rndrstream_s stream(uint32_t flags, void *mtl = nullptr, uint8_t *mpg = nullptr)
{
    // Zeroing leaves t_base and t_ptr null, which is how an empty record list looks.
    rndrstream_s s = {};
    s.mtl = (kamtl_s *)mtl;
    s.mpg = mpg;
    s.flags = flags;
    return s;
}

// The stream's records in drawing order: t_base is the head and a null next ends the chain.
std::vector<om_drawrec_s *> list(const rndrstream_s &s)
{
    std::vector<om_drawrec_s *> out;
    for (om_drawrec_s *r = (om_drawrec_s *)s.t_base.voidptr; r; r = r->next)
        out.push_back(r);
    return out;
}

uint8_t *u8(void *p)
{
    return (uint8_t *)p;
}

TEST_F(Draw, AChunkHoldsExactlyItsSizeAndLargerRequestsGetBlocks)
{
    // OM_ARENA_CHUNK counts payload alone. The header comes in front of it, so a request of
    // exactly that size still fits and starts right behind the header.
    uint8_t *a = u8(om_rndr_alloc(OM_ARENA_CHUNK));
    om_arena_chunk_s *first = om_arena.half[0].first;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(a, u8(first + 1));
    EXPECT_EQ(first->used, (uint64_t)OM_ARENA_CHUNK);
    EXPECT_EQ(om_arena.half[0].large, nullptr);

    uint8_t *big = u8(om_rndr_alloc(OM_ARENA_CHUNK + 1));
    ASSERT_NE(om_arena.half[0].large, nullptr);
    EXPECT_EQ(big, u8(om_arena.half[0].large + 1));
    // One byte in every 4096 is sampled, which keeps the check short.
    for (size_t i = 0; i < OM_ARENA_CHUNK + 1; i += 4096)
        ASSERT_EQ(big[i], 0) << "large blocks are zero-filled";
    EXPECT_EQ(om_arena.half[0].current, first) << "a large block leaves the chunk alone";

    // The next small request moves on to a new chunk.
    uint8_t *b = u8(om_rndr_alloc(1));
    EXPECT_EQ(om_arena.half[0].current, first->next);
    EXPECT_EQ(b, u8(first->next + 1));

    om_arena_reset(0);
    EXPECT_EQ(om_arena.half[0].large, nullptr) << "freed at the next reset of the half";
    EXPECT_EQ(om_arena.half[0].current, nullptr);
}

// The lengths sit where 64-bit size arithmetic wraps. Rounding UINT64_MAX up to 16 would give 0;
// UINT64_MAX - 15 is already a multiple of 16, and SIZE_MAX - 20 rounds up to that same value, so
// there a header of 16 bytes or more would wrap the sum. Each must end in the fatal error instead
// of a tiny block.
TEST_F(Draw, ARequestNoHeapCanHoldStopsTheGameThread)
{
    for (uint64_t length : {UINT64_MAX, UINT64_MAX - 15, (uint64_t)SIZE_MAX - 20})
        EXPECT_EQ(fatal_catch::of([&] { om_rndr_alloc(length); }),
                  "KaError - kastream(804) : out of memory for the stream records")
            << length;
    // A refused request leaves nothing linked into the half.
    EXPECT_EQ(om_arena.half[0].large, nullptr);
}

TEST_F(Draw, RequestsAreRoundedAndAlignedAndAChunkThatIsFullIsLeft)
{
    struct row_s {
        uint64_t length, used_after;
    } rows[] = {{1, 16}, {16, 32}, {17, 64}, {0, 64}, {100, 176}};
    // The used count runs on from row to row: 1 takes 16, 16 takes 16 (32), 17 takes 32 (64), 0
    // takes nothing, and 100 takes 112 (176).
    for (const row_s &r : rows) {
        void *p = om_rndr_alloc(r.length);
        EXPECT_EQ((uintptr_t)p % 16, 0u) << r.length;
        EXPECT_EQ(om_arena.half[0].current->used, r.used_after) << r.length;
    }
    // What does not fit the rest of the chunk starts the next one.
    om_rndr_alloc(OM_ARENA_CHUNK - 176 - 16);
    om_arena_chunk_s *first = om_arena.half[0].current;
    uint8_t *p = u8(om_rndr_alloc(32));
    EXPECT_NE(om_arena.half[0].current, first);
    EXPECT_EQ(p, u8(om_arena.half[0].current + 1));
    EXPECT_EQ(first->used, (uint64_t)OM_ARENA_CHUNK - 16) << "its rest stays unused";
}

TEST_F(Draw, AHalfIsRefilledFromItsStartAndTheOtherHalfKeepsItsRecords)
{
    std::vector<void *> frame0;
    // The lengths cycle from 100 to 196 bytes, so the addresses depend on the order of requests.
    // The second round has to repeat the same sequence to get the same pointers.
    for (int i = 0; i < 5000; i++)
        frame0.push_back(om_rndr_alloc(100 + i % 7 * 16));
    memset(frame0[4999], 0x5A, 100);

    om_arena_reset(1);
    for (int i = 0; i < 3000; i++)
        om_rndr_alloc(64);
    EXPECT_EQ(u8(frame0[4999])[99], 0x5A) << "the other half's frame is untouched";

    om_arena_reset(0);
    std::vector<void *> again;
    for (int i = 0; i < 5000; i++)
        again.push_back(om_rndr_alloc(100 + i % 7 * 16));
    EXPECT_EQ(again, frame0) << "the chain is reused from its first chunk";
}

TEST_F(Draw, RecordsShareSnapshotsUntilTheStateChanges)
{
    om_view.id = 1;
    om_lights.ambient.x = 0.5f;
    om_drawrec_s *a = om_rndr_record(OM_CMD_DRAW, nullptr, nullptr, OM_SEL_LIGHTS);
    om_view.id = 99; // changed without the snapshot being let go: no new snapshot
    om_drawrec_s *b = om_rndr_record(OM_CMD_DRAW, nullptr, nullptr, OM_SEL_LIGHTS);
    EXPECT_EQ(a->view, b->view);
    EXPECT_EQ(a->light, b->light);
    EXPECT_EQ(a->view->view.id, 1u) << "a snapshot copies the state when it is made";
    EXPECT_EQ(a->view->stamp, 0u);
    EXPECT_EQ(a->light->light.ambient.x, 0.5f);

    om_view_snap = nullptr; // the view setters let it go
    om_drawrec_s *c = om_rndr_record(OM_CMD_DRAW, nullptr, nullptr, OM_SEL_LIGHTS);
    EXPECT_NE(c->view, a->view);
    EXPECT_EQ(c->view->view.id, 99u);
    EXPECT_EQ(c->light, a->light) << "the lights did not change";

    om_light_snap = nullptr;
    om_lights.ambient.x = 0.25f;
    om_drawrec_s *d = om_rndr_record(OM_CMD_DRAW, nullptr, nullptr, OM_SEL_LIGHTS);
    EXPECT_EQ(d->view, c->view);
    EXPECT_NE(d->light, c->light);
    EXPECT_EQ(d->light->light.ambient.x, 0.25f);

    // The snapshots were made while half 0 was filling, yet starting half 1 drops them too. The
    // first record of a frame therefore copies the state afresh.
    om_arena_reset(1);
    EXPECT_EQ(om_view_snap, nullptr) << "a frame start lets every snapshot go";
    EXPECT_EQ(om_light_snap, nullptr);
}

TEST_F(Draw, TheLightSelectorPicksOneBlockOrNone)
{
    // Each block gets its own number in a field the test can read back: ambient.x for the lights,
    // the first matrix element for the other two.
    om_lights.ambient.x = 1;
    om_spec.mtx.m[0] = 2;
    om_fx.mtx.m[0] = 3;
    struct row_s {
        uint8_t sel;
        float tag; // 0: no light snapshot
    } rows[] = {{0x01, 1}, {0x02, 2}, {0x40, 3}, {0x00, 0}, {0x03, 0}, {0x41, 0}, {0x43, 0}};
    // Only the single bits 0x01, 0x02 and 0x40 choose a block. Combinations such as 0x03 get no
    // light snapshot, though the record still keeps the selector as given.
    for (const row_s &r : rows) {
        om_drawrec_s *rec = om_rndr_record(OM_CMD_DRAW, nullptr, nullptr, r.sel);
        EXPECT_EQ(rec->light_sel, r.sel);
        if (!r.tag) {
            EXPECT_EQ(rec->light, nullptr) << (int)r.sel;
            continue;
        }
        ASSERT_NE(rec->light, nullptr) << (int)r.sel;
        float got = r.sel == 1 ? rec->light->light.ambient.x : rec->light->light.mtx.m[0];
        EXPECT_EQ(got, r.tag) << (int)r.sel;
        EXPECT_EQ(rec->light, om_misc_now(r.sel)) << "the snapshot is the current one";
    }
}

TEST_F(Draw, ARecordCopiesItsLocalMatrixKeyAndOnlySkinsTakeJointsAndWeights)
{
    om_local.m[13] = 7.0f;
    om_blend_s weights = {};
    om_rndr_blend(&weights);
    // The joints are written after the call that provides them and before the skin record that
    // refers to them.
    kamtx_s *j = om_rndr_joints(2);
    j[1].m[0] = 4.0f;
    ASSERT_EQ((uintptr_t)j % 16, 0u);

    // The material and package are made-up addresses; they are stored and compared, so nothing may
    // dereference them here.
    om_drawrec_s *skin = om_rndr_record(OM_CMD_SKIN, (kamtl_s *)0x40, (const void *)0x50, 0);
    EXPECT_EQ(skin->cmd.kind, OM_CMD_SKIN);
    EXPECT_EQ(skin->cmd.mtl, (kamtl_s *)0x40);
    EXPECT_EQ(skin->cmd.package, (const void *)0x50);
    EXPECT_EQ(skin->cmd.m.local[13], 7.0f);
    EXPECT_EQ(skin->weights, &weights);
    ASSERT_NE(skin->joints, nullptr);
    EXPECT_EQ(skin->joints->count, 2u);
    EXPECT_EQ(om_joint_snap_mtx(skin->joints)[1].m[0], 4.0f);
    EXPECT_EQ(skin->cmd.key, 0u) << "made outside any draw scope";

    om_ik_saved_s saved;
    // Begin and end go in pairs around the draws, with the caller holding the saved scope. Inside
    // it draws and vertex records get a nonzero key, while a clear keeps 0.
    om_interp_begin(&saved, nullptr, (const void *)0x60);
    for (uint32_t kind : {OM_CMD_DRAW, OM_CMD_VERTS, OM_CMD_CLEAR}) {
        om_drawrec_s *rec = om_rndr_record(kind, nullptr, nullptr, 0);
        EXPECT_EQ(rec->joints, nullptr);
        EXPECT_EQ(rec->weights, nullptr);
        EXPECT_EQ(rec->cmd.key != 0, kind != OM_CMD_CLEAR) << "keys come from the draw scope";
    }
    om_interp_end(&saved);
}

TEST_F(Draw, RecordsAreClearedOnReusedMemory)
{
    // Dirties the start of the half, where the next record lands after the reset, so that a field
    // left unset would read 0xCD bytes instead of zero.
    for (int i = 0; i < 100; i++)
        memset(om_rndr_alloc(sizeof(om_drawrec_s)), 0xCD, sizeof(om_drawrec_s));
    om_arena_reset(0);
    om_drawrec_s *rec = om_rndr_record(OM_CMD_VERTS, nullptr, nullptr, 0);
    EXPECT_EQ(rec->next, nullptr);
    EXPECT_EQ(rec->verts, nullptr);
    EXPECT_EQ(rec->cmd.count, 0u);
    EXPECT_EQ(rec->cmd.stencil, 0);
    om_zclut_s *z = om_rndr_zclut(rec);
    EXPECT_EQ(rec->zclut, z);
    for (uint8_t b : z->bytes)
        ASSERT_EQ(b, 0);
}

TEST_F(Draw, StreamRecordsTakeTheStreamsMaterialPackageAndSelectorInOrder)
{
    uint8_t mpg[16], fxmpg[16];
    rndrstream_s s = stream(0x3D, (void *)0x1230, mpg);
    om_drawrec_s *a = om_rndr_cmd(&s, OM_CMD_DRAW);
    om_vert_s *v = nullptr;
    om_drawrec_s *b = om_rndr_verts(&s, OM_VERTS_WORLD, 0, &v);
    om_ptllist_s *pl = nullptr;
    om_ptl_s *ps = nullptr;
    om_drawrec_s *c = om_rndr_particles(&s, 3, &pl, &ps);
    EXPECT_EQ(list(s), (std::vector<om_drawrec_s *>{a, b, c}));
    EXPECT_EQ(s.t_ptr.voidptr, c);
    EXPECT_EQ(a->cmd.mtl, (kamtl_s *)0x1230);
    EXPECT_EQ(a->cmd.package, mpg);
    EXPECT_EQ(a->light_sel, 0x01) << "0x3D & 0x43";
    EXPECT_NE(a->light, nullptr);

    EXPECT_EQ(b->cmd.kind, OM_CMD_VERTS);
    EXPECT_EQ(b->cmd.count, 0u);
    EXPECT_EQ(b->cmd.vertex_mode, OM_VERTS_WORLD);
    EXPECT_EQ(b->verts, v);

    EXPECT_EQ(c->cmd.kind, OM_CMD_PTLS);
    EXPECT_EQ(c->cmd.count, 3u);
    EXPECT_EQ(c->ptllist, pl);
    EXPECT_EQ(c->ptls, ps);
    EXPECT_GE(u8(ps), u8(pl) + sizeof(om_ptllist_s)) << "the particles do not overlap the list";

    // The effects stream takes the effects package instead of its own.
    rndrstream_s fx = stream(0x3C | 0x40, nullptr, mpg);
    // The effects stream is recognised by its address, not by its flags.
    rndrstream_fx = &fx;
    rndrstream_fx_microcode = fxmpg;
    om_waves_s *w = om_rndr_waves(&fx);
    om_drawrec_s *wr = (om_drawrec_s *)fx.t_base.voidptr;
    ASSERT_NE(wr, nullptr);
    EXPECT_EQ(wr->cmd.kind, OM_CMD_WAVES);
    EXPECT_EQ(wr->waves, w);
    EXPECT_EQ(wr->cmd.package, fxmpg);
    EXPECT_EQ(wr->light_sel, 0x40);
}

TEST_F(Draw, PushAndSplice)
{
    rndrstream_s d = stream(0), s = stream(0);
    om_drawrec_s *r[5];
    for (om_drawrec_s *&x : r)
        x = om_rndr_record(OM_CMD_DRAW, nullptr, nullptr, 0);
    // A push returns the record that was the tail before it, or null for an empty stream.
    EXPECT_EQ(om_rndr_push(&d, r[0]), nullptr);
    EXPECT_EQ(om_rndr_push(&d, r[1]), r[0]);
    om_rndr_push(&s, r[2]);
    om_rndr_push(&s, r[3]);
    // A splice moves the records themselves, so the source has to end up empty; otherwise two
    // streams would share one chain.
    om_rndr_splice(&d, &s);
    EXPECT_EQ(list(d), (std::vector<om_drawrec_s *>{r[0], r[1], r[2], r[3]}));
    EXPECT_EQ(s.t_base.voidptr, nullptr);
    EXPECT_EQ(s.t_ptr.voidptr, nullptr);
    om_rndr_splice(&d, &s); // an empty source changes nothing
    EXPECT_EQ(list(d).size(), 4u);
    EXPECT_EQ(om_rndr_push(&d, r[4]), r[3]) << "the tail moved with the splice";

    rndrstream_s e = stream(0);
    om_rndr_splice(&e, &d); // into an empty destination
    EXPECT_EQ(list(e), (std::vector<om_drawrec_s *>{r[0], r[1], r[2], r[3], r[4]}));
    EXPECT_EQ(e.t_ptr.voidptr, r[4]);
}

TEST_F(Draw, LatchingTakesTheSnapshotsCurrentAtFlush)
{
    om_drawrec_s *rec = om_rndr_record(OM_CMD_OT, nullptr, nullptr, OM_SEL_LIGHTS);
    om_view_snap_s *then_view = rec->view;
    om_light_snap_s *then_light = rec->light;
    // Letting both snapshots go makes the latch take new copies. The record then carries the state
    // at flush, view id 5, and no longer the state at the time it was queued.
    om_view_snap = nullptr;
    om_light_snap = nullptr;
    om_view.id = 5;
    om_rndr_latch(rec);
    EXPECT_NE(rec->view, then_view);
    EXPECT_NE(rec->light, then_light);
    EXPECT_EQ(rec->view, om_view_snap);
    EXPECT_EQ(rec->view->view.id, 5u);
    EXPECT_EQ(rec->light, om_light_snap);
}

TEST_F(Draw, AQuadIsTwoTriangles)
{
    om_vert_s c[4] = {};
    for (int i = 0; i < 4; i++)
        c[i].x = (float)i;
    om_vert_s out[7] = {};
    // A marker in the seventh slot, to catch a write beyond the six vertices.
    out[6].x = -1;
    EXPECT_EQ(om_rndr_quad(out, c), out + 6);
    // Corners 0, 1, 2 and then 1, 2, 3: the triangles share the edge from 1 to 2, so the corners
    // go in row by row, not around the outline.
    const float want[6] = {0, 1, 2, 1, 2, 3};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(out[i].x, want[i]) << i;
    EXPECT_EQ(out[6].x, -1) << "nothing written past the six";
}

TEST_F(Draw, CommandKindNames)
{
    // The order is that of the command kinds, and the loop runs to OM_CMD_KINDS, so a new kind
    // needs its name here at the same position.
    const char *names[] = {"draw", "draw ordering table", "clear", "rect", "sprites", "target",
                           "skin", "verts", "particles", "volumes", "waves"};
    for (int k = 0; k < OM_CMD_KINDS; k++)
        EXPECT_STREQ(om_be_cmd_names[k], names[k]);
}

} // namespace
