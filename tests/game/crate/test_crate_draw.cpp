// The pieces of broken crates as the frame gets them: one turned quad each
// on the crate material's stream, in the colour of the crate's kind, fading
// over their last six ticks and gone after; none out of view.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "game/cloudfx.h"
#include "game/crate.h"
#include "game/main.h"
#include "ka3d/kamtl.h"
#include "kamath/katrig.h"
#include "port/render/front/om_draw.h"
#include "tests/port/render/support/front_fixture.h"
#include "tests/support/om_test_camera.h"

namespace {

struct Pieces : ::testing::Test {
    kamtl_s mtl{};
    void SetUp() override
    {
        omtest::front_setup();
        om_test_camera();
        mtl.inuse = 1;
        CrateMat = &mtl;
        InitCrateExplosions();
    }
    void TearDown() override
    {
        CrateMat = nullptr;
        InitCrateExplosions();
        omtest::front_teardown();
    }
    std::vector<om_drawrec_s *> quads()
    {
        std::vector<om_drawrec_s *> out;
        for (om_drawrec_s *r = (om_drawrec_s *)mtl.rs.t_base.voidptr; r; r = r->next)
            out.push_back(r);
        return out;
    }
    // One slot of pieces in front of the camera, every piece with its delay.
    boxexp_s &slot(int type, int countdown, int delay, float z = 10.0f)
    {
        boxexp_s &e = BoxExpList[0];
        memset(&e, 0, sizeof e);
        e.type = (int16_t)type;
        e.countdown = (int16_t)countdown;
        for (int i = 0; i < CRATE_PIECES_USED; i++) {
            e.piece[i].pos = {0.1f * (float)(i % 6) - 0.25f, 0.0f, z};
            e.piece[i].delay = delay;
        }
        return e;
    }
};

uint32_t colour_of(const om_drawrec_s *r)
{
    const om_vert_s &v = r->verts[0];
    return (uint32_t)v.r | (uint32_t)v.g << 8 | (uint32_t)v.b << 16 | (uint32_t)v.a << 24;
}

} // namespace

TEST_F(Pieces, EachPieceIsOneQuadInItsKindsColourFadingOverItsLastSixTicks)
{
    struct row_s {
        int type, age;
        uint32_t side, top; // with alpha
        size_t drawn;
    } rows[] = {
        {1, 20, 0x80606060u, 0x80808080u, 30},
        {10, 7, 0x8000E880u, 0x8000FF90u, 30},
        {9, 6, 0x60000040u, 0x60000080u, 30},
        {16, 1, 0x10108020u, 0x1010C020u, 30},
        {1, 0, 0, 0, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.type * 100 + r.age);
        mtl.rs.t_base.voidptr = mtl.rs.t_ptr.voidptr = nullptr;
        slot(r.type, r.age + 3, 3);
        DrawCrateExplosions();
        std::vector<om_drawrec_s *> q = quads();
        ASSERT_EQ(q.size(), r.drawn);
        if (!r.drawn)
            continue;
        for (size_t i = 0; i < q.size(); i++) {
            EXPECT_EQ(q[i]->cmd.vertex_mode, OM_VERTS_SCREEN);
            EXPECT_EQ(q[i]->cmd.count, 6u);
            EXPECT_EQ(colour_of(q[i]), i < CRATE_SIDE_PIECES ? r.side : r.top) << "piece " << i;
        }
    }
}

TEST_F(Pieces, AFreeSlotAPieceBehindTheCameraAndAMissingMaterialDrawNothing)
{
    slot(1, 0, 0);
    DrawCrateExplosions();
    EXPECT_TRUE(quads().empty());
    slot(1, 20, 0, -10.0f);
    DrawCrateExplosions();
    EXPECT_TRUE(quads().empty());
    CrateMat = nullptr;
    slot(1, 20, 0);
    DrawCrateExplosions();
    EXPECT_TRUE(quads().empty());
}

TEST_F(Pieces, APieceTakesItsRectangleOfTheCrateTexture)
{
    slot(1, 20, 0);
    DrawCrateExplosions();
    std::vector<om_drawrec_s *> q = quads();
    ASSERT_EQ(q.size(), 30u);
    // Piece 4 of a face: the middle column of the bottom row. The quad's
    // corners in order (0, 1, 2) and (1, 2, 3).
    const om_vert_s *v = q[4]->verts;
    EXPECT_FLOAT_EQ(v[0].u, 0.25f * 4096.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.25f * 4096.0f);
    EXPECT_FLOAT_EQ(v[5].u, 0.49f * 4096.0f);
    EXPECT_FLOAT_EQ(v[5].v, 0.5f * 4096.0f);
}
