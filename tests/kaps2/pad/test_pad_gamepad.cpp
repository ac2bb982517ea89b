// End to end: a real SDL virtual game controller, read the way the host
// input reads a gamepad, posted as the pad state, read by the engine's pad
// layer through the console pad calls.
#include <gtest/gtest.h>

#include "kaps2/ps2ctl.h"
#include "port/host/om_pad.h"
#include "port/host/sdl3/om_sdl3.h"

namespace {

// SDL's gamepad button and axis numbers (the same in SDL2 and SDL3).
enum {
    GP_SOUTH = 0,
    GP_EAST = 1,
    GP_WEST = 2,
    GP_NORTH = 3,
    GP_BACK = 4,
    GP_START = 6,
    GP_LEFT_SHOULDER = 9,
    GP_RIGHT_SHOULDER = 10,
    GP_DPAD_UP = 11,
    GP_DPAD_DOWN = 12,
    GP_DPAD_LEFT = 13,
    GP_DPAD_RIGHT = 14,
    GP_BUTTONS = 15,
    GP_LEFTX = 0,
    GP_LEFTY = 1,
    GP_RIGHTX = 2,
    GP_RIGHTY = 3,
    GP_TRIGGER_LEFT = 4,
    GP_TRIGGER_RIGHT = 5,
    GP_AXES = 6,
};

// The default gamepad bindings of the console buttons.
const struct { int button; Uint16 bit; } bindings[] = {
    {GP_SOUTH, OM_PAD_CROSS},       {GP_EAST, OM_PAD_CIRCLE},        {GP_WEST, OM_PAD_SQUARE},
    {GP_NORTH, OM_PAD_TRIANGLE},    {GP_BACK, OM_PAD_SELECT},        {GP_START, OM_PAD_START},
    {GP_LEFT_SHOULDER, OM_PAD_L1},  {GP_RIGHT_SHOULDER, OM_PAD_R1},  {GP_DPAD_UP, OM_PAD_UP},
    {GP_DPAD_DOWN, OM_PAD_DOWN},    {GP_DPAD_LEFT, OM_PAD_LEFT},     {GP_DPAD_RIGHT, OM_PAD_RIGHT},
};

Uint8 stick_byte(Sint16 v)
{
    return (Uint8)((v >> 8) + 128);
}

// The gamepad as the console pad's state: buttons, sticks with no dead
// zone, and the triggers as L2 and R2 with the default press point (25%).
om_pad_state_s read_gamepad(SDL_Gamepad *gp)
{
    om_pad_state_s s = om_pad_idle;
    for (auto &b : bindings)
        if (SDL_GetGamepadButton(gp, b.button))
            s.buttons |= b.bit;
    s.lx = stick_byte(SDL_GetGamepadAxis(gp, GP_LEFTX));
    s.ly = stick_byte(SDL_GetGamepadAxis(gp, GP_LEFTY));
    s.rx = stick_byte(SDL_GetGamepadAxis(gp, GP_RIGHTX));
    s.ry = stick_byte(SDL_GetGamepadAxis(gp, GP_RIGHTY));
    const int threshold = (25 * 255 + 50) / 100;
    Sint16 l2 = SDL_GetGamepadAxis(gp, GP_TRIGGER_LEFT), r2 = SDL_GetGamepadAxis(gp, GP_TRIGGER_RIGHT);
    s.l2 = l2 > 0 ? (Uint8)(l2 >> 7) : 0;
    s.r2 = r2 > 0 ? (Uint8)(r2 >> 7) : 0;
    if (s.l2 && s.l2 >= threshold)
        s.buttons |= OM_PAD_L2;
    if (s.r2 && s.r2 >= threshold)
        s.buttons |= OM_PAD_R2;
    return s;
}

class PadGamepad : public ::testing::Test {
protected:
    SDL_JoystickID id = 0;
    SDL_Gamepad *gp = nullptr;
    SDL_Joystick *joy = nullptr;
    kapad_s *pad = nullptr;

    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMEPAD), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = GP_AXES;
        desc.nbuttons = GP_BUTTONS;
        desc.name = "Olmrake test pad";
        id = SDL_AttachVirtualJoystick(&desc);
        ASSERT_NE(id, 0) << SDL_GetError();
        gp = SDL_OpenGamepad(id);
        ASSERT_NE(gp, nullptr) << SDL_GetError();
        joy = SDL_GetGamepadJoystick(gp);
        ASSERT_NE(joy, nullptr);
        // The triggers rest at their lowest value, the sticks centred.
        SDL_SetJoystickVirtualAxis(joy, GP_TRIGGER_LEFT, -32768);
        SDL_SetJoystickVirtualAxis(joy, GP_TRIGGER_RIGHT, -32768);
    }
    void TearDown() override
    {
        if (pad)
            KaPs2ClosePad(pad);
        om_pad_set(&om_pad_idle);
        if (gp)
            SDL_CloseGamepad(gp);
        if (id)
            SDL_DetachVirtualJoystick(id);
        SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
    }
    // One window frame of the main thread: SDL's state, posted.
    void frame()
    {
        SDL_UpdateGamepads();
        om_pad_state_s s = read_gamepad(gp);
        om_pad_set(&s);
    }
};

TEST_F(PadGamepad, AVirtualControllerDrivesTheEnginePad)
{
    pad = KaPs2OpenPad(0, 0);
    ASSERT_NE(pad, nullptr);
    for (int i = 0; i < 6; i++) {
        frame();
        ASSERT_EQ(KaPs2ReadPad(pad), 0);
    }
    frame();
    ASSERT_EQ(KaPs2ReadPad(pad), -1);
    EXPECT_EQ(pad->buttons, 0);
    EXPECT_EQ(pad->axis[0], 0);
    EXPECT_EQ(pad->axis[1], 0);

    ASSERT_TRUE(SDL_SetJoystickVirtualButton(joy, GP_SOUTH, true));
    ASSERT_TRUE(SDL_SetJoystickVirtualButton(joy, GP_DPAD_UP, true));
    ASSERT_TRUE(SDL_SetJoystickVirtualAxis(joy, GP_LEFTX, 32767));
    ASSERT_TRUE(SDL_SetJoystickVirtualAxis(joy, GP_LEFTY, -32768));
    ASSERT_TRUE(SDL_SetJoystickVirtualAxis(joy, GP_RIGHTX, -32768));
    ASSERT_TRUE(SDL_SetJoystickVirtualAxis(joy, GP_TRIGGER_LEFT, 32767));
    frame();
    ASSERT_EQ(KaPs2ReadPad(pad), -1);
    EXPECT_EQ(pad->buttons, KAPAD_CROSS | KAPAD_UP | KAPAD_L2);
    EXPECT_EQ(pad->buttons_new, KAPAD_CROSS | KAPAD_UP | KAPAD_L2);
    EXPECT_EQ(pad->report[2], 0xEF);
    EXPECT_EQ(pad->report[3], 0xBE);
    EXPECT_EQ(pad->report[10], 255); // up
    EXPECT_EQ(pad->report[14], 255); // cross
    EXPECT_EQ(pad->report[18], 255); // L2 pressure
    EXPECT_EQ(pad->axis[0], 127);
    EXPECT_EQ(pad->axis[1], 128);
    EXPECT_EQ(pad->axis[2], -128);
    EXPECT_NEAR(pad->left_stick[0], 1.1f * 127 / 128 - 0.1f, 1e-6);
    EXPECT_EQ(pad->left_stick[1], 1.0f);
    EXPECT_EQ(pad->right_stick[0], -1.0f);

    ASSERT_TRUE(SDL_SetJoystickVirtualButton(joy, GP_SOUTH, false));
    ASSERT_TRUE(SDL_SetJoystickVirtualButton(joy, GP_START, true));
    frame();
    ASSERT_EQ(KaPs2ReadPad(pad), -1);
    EXPECT_EQ(pad->buttons, KAPAD_START | KAPAD_UP | KAPAD_L2);
    EXPECT_EQ(pad->buttons_new, KAPAD_START);

    // The motors the game sets come back for the gamepad's rumble.
    KaPs2PadSetMotors(pad, 1, 180);
    Uint8 small = 0, large = 0;
    om_pad_motors(&small, &large);
    EXPECT_EQ(small, 1);
    EXPECT_EQ(large, 180);
}

} // namespace
