// Creatures drawn by the creature drawing on the renderer's golden world,
// end to end: the world's skinned model also stands as the model of a row of
// creature records, which the pass draws into the frame packets of 60 Hz
// ticks on a stepped clock; the GL backend (Mesa's llvmpipe, offscreen)
// draws the frames at 144 a second, blending each between its two ticks by
// the records' keys. The frames are compared with the reference pictures in
// refs/ (OM_GOLDEN_UPDATE=1 writes them anew; look at them before keeping
// them).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "game/creature.h"
#include "game/main.h"
#include "gl_fixture.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "port/assets/om_ghg.h"
#include "port/assets/om_gscn.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_game.h"
#include "port/host/om_stubs.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_besetup.h"
#include "port/render/gl/om_blend.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#define OM_TEST_SERVICES_VIDEO
#include "tests/kacore/kafile_host0.h"
#include "tests/port/render/golden/golden_image.h"
#include "tests/port/render/golden/golden_scene.h"
#include "tests/port/render/golden/golden_suite.h"
#include "tests/support/om_test_services.h"

namespace {

using golden::GAME_H;
using golden::GAME_W;

const char *const kRefs = OM_SOURCE_DIR "/tests/game/creature/frame/refs/";
enum { ID = 20, SLOT = 3 };

// The records the pass draws, in this order: one blinking, drawn on every
// other tick only, one walking across in front of the camera, one turned and
// larger to the left, and one beyond the creatures' range. The blinker ahead
// of the walker makes the walker the model's second draw on one tick and its
// third on the next: only the records' own keys pair his draws.
creature_s Crowd[4];

void place(creature_s *c, kavec_s pos, uint16_t yrot, float scale)
{
    *c = creature_s{};
    c->used = c->on = 1;
    obj_s *b = &c->obj;
    b->character = ID;
    b->model = &CModel[SLOT];
    b->pos = pos;
    b->yrot = yrot;
    b->scale = scale;
    b->shadow = b->surfaceheight = 2000000.0f;
    b->diemodel = -1;
    b->diemodel2 = 0xFF;
    b->vehicle = -1;
}

void draw_crowd(golden::world_s *w)
{
    // The walker moves half a unit to the right each tick, far enough for a
    // frame drawn at either tick instead of between them to differ.
    Crowd[1].obj.pos.x = -5.0f + 0.5f * (float)w->tick;
    Crowd[0].obj.safetime = (w->tick & 1) ? 2 : 1;
    DrawCreatures(Crowd, 4, 1, 0);
}

class CreatureFrame : public golden::Suite {
protected:
    ldata_s row{};

    void SetUp() override
    {
        OM_GL_REQUIRE(gl);
        ASSERT_TRUE(ready) << why;
        begin("test_creature_frame");
        golden::spec_s spec;
        kafile_host0::file("golden.gsc", golden::scene_file(spec));
        kafile_host0::file("golden.ghg", golden::model_file());
        std::string reason;
        ASSERT_TRUE(golden::world_load(&world, spec, &reason)) << reason;
        CModel[SLOT] = CharacterModel{};
        CModel[SLOT].obj = world.model;
        CModel[SLOT].character = ID;
        CRemap[ID] = SLOT;
        Level = 5;
        row.far_clip = 100;
        LDATA = &row;
        AIVISRANGE = 25.0f;
        om_wide.draw_scale_sq = 1.0f;
        memset(&GameCam, 0, sizeof GameCam);
        place(&Crowd[0], {0.8f, 0.0f, 3.0f}, 0x8000, 1.0f);
        place(&Crowd[1], {-5.0f, 0.0f, 0.5f}, 0x8000, 1.0f);
        place(&Crowd[2], {-2.6f, 0.0f, 2.5f}, 0xA000, 1.5f);
        place(&Crowd[3], {30.0f, 0.0f, 20.0f}, 0x8000, 1.0f);
        world.draw_more = draw_crowd;
        golden::world_tick(&world);
        ASSERT_TRUE(om_backend_frame(GAME_W, GAME_H, -1.0));
    }
    void TearDown() override
    {
        world.draw_more = nullptr;
        if (world.scene || world.model)
            golden::world_unload(&world);
        CModel[SLOT] = CharacterModel{};
        CRemap[ID] = -1;
        LDATA = nullptr;
    }
};

} // namespace

TEST_F(CreatureFrame, TheCrowdIsDrawnAndTheWalkerBlendsBetweenItsTicks)
{
    // Ticks up to the tenth, then a frame halfway to the eleventh: the
    // walker stands between his two places; the blinker is not drawn on
    // this tick, the distant record on none.
    for (int i = 0; i < 9; i++) {
        golden::world_tick(&world);
        ASSERT_TRUE(om_backend_frame(GAME_W, GAME_H, (double)om_game_edges() + 1.0));
    }
    golden::world_tick(&world);
    double t = (double)om_game_edges() + 0.5;
    ASSERT_TRUE(om_backend_frame(GAME_W, GAME_H, t));
    EXPECT_NEAR(om_be.drawn_x, 0.5f, 1e-5);
    EXPECT_EQ(Crowd[1].obj.drawn, 11) << "drawn on every tick";
    EXPECT_EQ(Crowd[0].obj.drawn, 0) << "blinking";
    EXPECT_EQ(Crowd[3].obj.drawn, 0) << "out of range";
    std::string path = dir + "crowd.png";
    ASSERT_TRUE(om_backend_save(path.c_str())) << SDL_GetError();
    golden::image_s im;
    ASSERT_TRUE(golden::read_png(path, &im)) << path;
    expect_reference(im, kRefs, "crowd");
}
