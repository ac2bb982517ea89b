// The steady camera: the held height over a jump, its resets, the scale by
// the camera stability, and the change of the player's height for the
// console camera step only.
#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "game/camera.h"
#include "game/creature.h"
#include "game/main.h"
#include "port/gameplay/game/om_live.h"
#include "port/gameplay/game/om_steadycam.h"

namespace {

struct Step {
    float x, y, z;
    bool grounded;
    float shown; // the height the camera is shown
};

struct Case {
    const char *what;
    int stability;
    std::vector<Step> steps;
};

TEST(SteadyCamera, TheHeldHeightFollowsTheJump)
{
    const Case cases[] = {
        {"0 is the console's camera", 0, {{0, 0, 0, true, 0}, {0, 1.5f, 0, false, 1.5f}, {0, 3, 0, false, 3}}},
        {"100 holds the take-off height",
         100,
         {{0, 0, 0, true, 0}, {0, 1, 0, false, 0}, {0, 2, 0, false, 0}, {0, 2.5f, 0, false, 0},
          {0, 1, 0, false, 0}, {0, 0, 0, true, 0}}},
        {"but never more than 3 below him",
         100,
         {{0, 0, 0, true, 0}, {0, 2, 0, false, 0}, {0, 3.5f, 0, false, 0.5f}, {0, 5, 0, false, 2},
          {0, 4, 0, false, 2}}},
        {"a fall below the take-off is followed at once",
         100,
         {{0, 5, 0, true, 5}, {1, 4, 0, false, 4}, {2, 2.5f, 0, false, 2.5f}, {3, 3, 0, false, 2.5f}}},
        {"a move of more than 2 starts again",
         100,
         {{0, 0, 0, true, 0}, {0, 1, 0, false, 0}, {2.5f, 1.5f, 0, false, 1.5f}, {2.5f, 2, 0, false, 1.5f},
          {2.5f, 2, -2.25f, false, 2}, {2.5f, 4.5f, -2.25f, false, 4.5f}}},
        {"exactly 2 does not", 100, {{0, 0, 0, true, 0}, {2, 1, 2, false, 0}, {0, 3, 0, false, 0}}},
        {"on bars or ground it is his height", 100, {{0, 0, 0, true, 0}, {0, 1, 0, true, 1}, {0, 2, 0, true, 2}}},
        {"50 shows half the hold", 50, {{0, 0, 0, true, 0}, {0, 2, 0, false, 1}, {0, 1, 0, false, 0.5f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        om_steadycam_s state{};
        int k = 0;
        for (const Step &s : c.steps) {
            EXPECT_EQ(om_steadycam_follow(&state, s.x, s.y, s.z, s.grounded, c.stability), s.shown) << "step " << k;
            EXPECT_TRUE(state.valid);
            EXPECT_EQ(state.y, s.y);
            k++;
        }
    }
}

// Around the camera step: only the hero on foot is held, only for that
// step, and only when the camera is running (mode 255 is a reset).
struct SteadyCameraStep : ::testing::Test {
    om_profile_request_s saved = om_profile_live;
    creature_s *saved_player = player;
    cammtx_s camera{};

    void SetUp() override
    {
        memset(&om_profile_live, 0, sizeof om_profile_live);
        om_profile_live.camera_stability = 100;
        memset(&Character[0], 0, sizeof Character[0]);
        Character[0].obj.vehicle = -1;
        player = &Character[0];
        VEHICLECONTROL = 0;
        om_steadycam = {};
        om_steadycam_obj = nullptr;
    }
    void TearDown() override
    {
        om_profile_live = saved;
        player = saved_player;
        VEHICLECONTROL = 0;
    }
    // A take-off from the ground at 0, then one step at 1.5 in the air:
    // the height the step saw and the height after it. shape is his shape
    // in the air (1 or 2 on bars).
    float jump(obj_s *body, float *after, uint8_t shape = 0)
    {
        body->pos.y = 0.0f;
        body->ground = 1;
        om_steadycam_before(&camera, body);
        om_steadycam_after(body);
        body->pos.y = 1.5f;
        body->ground = 0;
        body->shape = shape;
        om_steadycam_before(&camera, body);
        float seen = body->pos.y;
        om_steadycam_after(body);
        *after = body->pos.y;
        return seen;
    }
};

TEST_F(SteadyCameraStep, OnlyTheHeroOnFootIsHeldAndOnlyForTheStep)
{
    struct Row {
        const char *what;
        int character, control, vehicle, mode, stability;
        bool other_body;
        float seen;
    };
    const Row rows[] = {
        {"the hero", 0, 0, -1, 0, 100, false, 0.0f},
        {"stability 0", 0, 0, -1, 0, 0, false, 1.5f},
        {"a camera reset", 0, 0, -1, 255, 100, false, 1.5f},
        {"the vehicle levels", 0, 2, -1, 0, 100, false, 1.5f},
        {"riding a vehicle", 0, 1, 32, 0, 100, false, 1.5f},
        {"off it on a vehicle level", 0, 1, -1, 0, 100, false, 0.0f},
        {"the second character", 1, 0, -1, 0, 100, false, 1.5f},
        {"another body", 0, 0, -1, 0, 100, true, 1.5f},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        Character[0].obj.character = (int16_t)r.character;
        Character[0].obj.vehicle = (int16_t)r.vehicle;
        VEHICLECONTROL = r.control;
        camera.mode = (uint8_t)r.mode;
        om_profile_live.camera_stability = r.stability;
        obj_s other{};
        obj_s *body = r.other_body ? &other : &Character[0].obj;
        float after = 0.0f;
        EXPECT_EQ(jump(body, &after), r.seen);
        EXPECT_EQ(after, 1.5f) << "the real height is back after the step";
        EXPECT_EQ(om_steadycam_obj, nullptr);
        if (r.seen != 0.0f)
            EXPECT_FALSE(om_steadycam.valid) << "a frame without the hold starts it again";
    }
}

// The after-hook puts back only the body it changed.
TEST_F(SteadyCameraStep, TheAfterHookTouchesOnlyTheChangedBody)
{
    obj_s *body = &Character[0].obj;
    float after;
    jump(body, &after);
    body->pos.y = 1.5f;
    om_steadycam_before(&camera, body);
    obj_s other{};
    other.pos.y = 7.0f;
    om_steadycam_after(&other);
    EXPECT_EQ(other.pos.y, 7.0f);
    EXPECT_EQ(body->pos.y, 0.0f);
    om_steadycam_after(body);
    EXPECT_EQ(body->pos.y, 1.5f);
}

// Hanging from bars (or pulling up on them) holds him at the bar: the
// camera follows him as on the ground.
TEST_F(SteadyCameraStep, HangingFromBarsCountsAsGround)
{
    struct Row {
        int shape;
        float seen;
    };
    const Row rows[] = {{0, 0.0f}, {1, 1.5f}, {2, 1.5f}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.shape);
        SetUp();
        float after = 0.0f;
        EXPECT_EQ(jump(&Character[0].obj, &after, (uint8_t)r.shape), r.seen);
        EXPECT_EQ(after, 1.5f);
    }
}

} // namespace
