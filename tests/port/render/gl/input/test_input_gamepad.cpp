// The input layer with SDL's virtual game controllers: hot-plug, reading
// the open gamepad, listen mode on gamepad events, labels and rumble.
#include <gtest/gtest.h>

#define OM_TEST_SERVICES_INPUT
#include "tests/support/om_test_services.h"
#include "port/render/gl/om_input.h"
#include "port/saves/om_nameentry.h"

#include <string.h>

namespace {

// Covers SDL's standard layout from the south button (0) to d-pad right (14), and from the left
// stick's x axis (0) to the right trigger (5).
enum { GP_BUTTONS = 15, GP_AXES = 6 };

Uint64 fake_now;
Uint64 fake_ms(void) { return fake_now; }
// Stays false throughout, so pad state seen in these tests comes from the gamepad.
bool no_keys[OM_INPUT_KEYS];
SDL_Window *fake_window;
SDL_Window *fake_focus(void) { return fake_window; }
const bool *fake_keyboard(void) { return no_keys; }

class InputGamepad : public ::testing::Test {
protected:
    om_input_host_s saved = om_input_host;
    // Instance ids of the attached virtual devices. 0 marks an empty slot, which TearDown skips.
    SDL_JoystickID ids[2] = {0, 0};

    void SetUp() override
    {
        // The input layer works with the real name entry and 3D font.
        om_test_services_real_input();
        // SDL otherwise drops joystick events while the program has no focused window, as is the
        // case here. The hint is set before the gamepad subsystem starts.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMEPAD), 0) << SDL_GetError();
        fake_now = 5000;
        om_input_host = {fake_ms, fake_keyboard, fake_focus};
        om_input_shutdown();
        om_controls_s c;
        om_controls_defaults(&c);
        om_input_set_controls(&c);
        om_input_listen(OM_INPUT_LISTEN_OFF);
        om_input_keys_used = false;
        om_input_deck = 0;
        SDL_SetAtomicInt(&om_nameentry.wanted, 0);
        // The motor values are shared state, so they are written under the pad lock. Left-over
        // values would start a rumble on a test's first poll.
        om_pad_lock();
        om_pad_act[0] = om_pad_act[1] = 0;
        om_pad_unlock();
    }
    void TearDown() override
    {
        // The input layer lets go of its gamepad before the devices disappear. The removal events
        // are then drained while the subsystem is still running, so they don't stay queued for the
        // next test.
        om_input_shutdown();
        for (SDL_JoystickID id : ids)
            if (id)
                SDL_DetachVirtualJoystick(id);
        pump();
        om_input_host = saved;
        om_pad_set(&om_pad_idle);
        SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
    }
    // Attaching merely makes SDL queue an event. The input layer learns of the device when pump()
    // passes that event on, so om_input_pad is up to date once this returns.
    SDL_JoystickID attach(int slot, const char *name)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = GP_AXES;
        desc.nbuttons = GP_BUTTONS;
        desc.name = name;
        ids[slot] = SDL_AttachVirtualJoystick(&desc);
        EXPECT_NE(ids[slot], 0) << SDL_GetError();
        pump();
        return ids[slot];
    }
    void detach(int slot)
    {
        SDL_DetachVirtualJoystick(ids[slot]);
        // Cleared so that TearDown doesn't detach the same device twice.
        ids[slot] = 0;
        pump();
    }
    // The main loop's event drain.
    static void pump()
    {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            om_input_event(&e);
    }
    // Goes through the gamepad the input layer has open, so button() and axis() act on the one in
    // use. They need an open gamepad, which is why tests assert om_input_pad after attaching.
    SDL_Joystick *joy() { return SDL_GetGamepadJoystick(om_input_pad); }
    void button(int b, bool down)
    {
        // SDL stores the new value and applies it at its next joystick update, which happens
        // inside pump()'s polling. Without that, a following poll would still see the old state.
        SDL_SetJoystickVirtualButton(joy(), b, down);
        pump();
    }
    void axis(int a, Sint16 v)
    {
        SDL_SetJoystickVirtualAxis(joy(), a, v);
        pump();
    }
};

TEST_F(InputGamepad, OneGamepadPlaysAndTheNextTakesOverWhenItGoes)
{
    EXPECT_EQ(om_input_pad, nullptr);
    attach(0, "first pad");
    ASSERT_NE(om_input_pad, nullptr);
    EXPECT_STREQ(om_input_pad_name(), "first pad");
    attach(1, "second pad");
    EXPECT_STREQ(om_input_pad_name(), "first pad") << "a second pad waits";

    // Non-zero values stand for a rumble running on the first pad. They have to be cleared when
    // the second takes over, as its motors haven't been started.
    om_input_rumbling = {100, 200, 4000};
    detach(0);
    ASSERT_NE(om_input_pad, nullptr);
    EXPECT_STREQ(om_input_pad_name(), "second pad");
    EXPECT_EQ(om_input_rumbling.low, 0);
    EXPECT_EQ(om_input_rumbling.high, 0);

    detach(1);
    EXPECT_EQ(om_input_pad, nullptr);
    om_input_poll(true);
    EXPECT_EQ(om_input_prompt_style(), OM_PROMPTS_KEYBOARD);
}

TEST_F(InputGamepad, ThePollReadsTheGamepadAndNoticesItsUse)
{
    attach(0, "pad");
    ASSERT_NE(om_input_pad, nullptr);
    // The raw trigger axis uses its full signed range, so -32768 is released and 0 would be half
    // pulled.
    axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, -32768);
    axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -32768);

    // A stick byte of 64 is not use yet.
    om_input_keys_used = true;
    // -16384 >> 8 is -64, which gives byte 64. The next step's -16640 gives -65 and byte 63, so
    // use begins at more than 64 steps from the centre.
    axis(SDL_GAMEPAD_AXIS_LEFTX, -16384);
    om_input_poll(true);
    EXPECT_EQ(om_input_last().lx, 64);
    EXPECT_TRUE(om_input_keys_used);
    EXPECT_EQ(om_input_prompt_style(), OM_PROMPTS_KEYBOARD);

    axis(SDL_GAMEPAD_AXIS_LEFTX, -16640); // byte 63
    // Set beforehand to show that using the gamepad also takes the name entry out of its keyboard
    // style.
    SDL_SetAtomicInt(&om_nameentry.keyboard, 1);
    om_input_poll(true);
    EXPECT_EQ(om_input_last().lx, 63);
    EXPECT_FALSE(om_input_keys_used);
    EXPECT_FALSE(om_nameentry_keyboard());
    EXPECT_EQ(om_input_prompt_style(), OM_PROMPTS_XBOX) << "a pad of no known family";

    axis(SDL_GAMEPAD_AXIS_LEFTX, 0);
    button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    om_input_poll(true);
    EXPECT_EQ(om_input_last().buttons, OM_PAD_CROSS | OM_PAD_UP);
    om_pad_lock();
    EXPECT_EQ(om_pad_input.buttons, OM_PAD_CROSS | OM_PAD_UP);
    om_pad_unlock();

    // Listening, the game gets the neutral state.
    om_input_listen(OM_INPUT_LISTEN_KEYBOARD);
    om_input_poll(true);
    EXPECT_EQ(memcmp(&om_input_sent, &om_pad_idle, sizeof om_pad_idle), 0);
}

TEST_F(InputGamepad, ANameEntryOpenedWithTheGamepadInUsePicksLetters)
{
    attach(0, "pad");
    ASSERT_NE(om_input_pad, nullptr);
    static int window_stand_in;
    fake_window = (SDL_Window *)&window_stand_in;
    // Starts in keyboard style on purpose. Opening the page with a gamepad present and no key used
    // must switch it to picking letters.
    SDL_SetAtomicInt(&om_nameentry.keyboard, 1);
    SDL_SetAtomicInt(&om_nameentry.wanted, 1);
    om_input_poll(true);
    EXPECT_FALSE(om_nameentry_keyboard());
    SDL_SetAtomicInt(&om_nameentry.wanted, 0);
    om_input_poll(true);
    fake_window = nullptr;
}

TEST_F(InputGamepad, ListenModeHearsButtonsAndTriggersOfTheOpenGamepad)
{
    attach(0, "pad");
    ASSERT_NE(om_input_pad, nullptr);
    axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -32768);

    om_input_listen(OM_INPUT_LISTEN_GAMEPAD);
    button(SDL_GAMEPAD_BUTTON_NORTH, true);
    EXPECT_EQ(om_input_listening, OM_INPUT_LISTEN_OFF);
    EXPECT_EQ(om_input_heard(), 1 + SDL_GAMEPAD_BUTTON_NORTH);
    EXPECT_EQ(om_input_heard(), OM_INPUT_HEARD_NOTHING);
    button(SDL_GAMEPAD_BUTTON_NORTH, false);

    om_input_listen(OM_INPUT_LISTEN_GAMEPAD);
    // From -32768 to -20000 is about 19% of the travel, too little to be heard. Listening goes on,
    // and the full pull that follows is reported.
    axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -20000); // a light touch
    EXPECT_EQ(om_input_heard(), OM_INPUT_HEARD_NOTHING);
    axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
    EXPECT_EQ(om_input_heard(), OM_CONTROL_TRIGGER_BASE + SDL_GAMEPAD_AXIS_RIGHT_TRIGGER);
    axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -32768);

    // Listening to the keyboard, the gamepad is not heard.
    om_input_listen(OM_INPUT_LISTEN_KEYBOARD);
    button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_EQ(om_input_listening, OM_INPUT_LISTEN_KEYBOARD);
    EXPECT_EQ(om_input_heard(), OM_INPUT_HEARD_NOTHING);
}

TEST_F(InputGamepad, FaceLabelsComeFromTheGamepad)
{
    attach(0, "pad");
    ASSERT_NE(om_input_pad, nullptr);
    // Button codes are the SDL button plus 1, so 4 is north (3) and 5 is back (4). Code 260 is the
    // trigger base plus axis 4.
    EXPECT_STREQ(om_input_pad_label(1), "A");
    EXPECT_STREQ(om_input_pad_label(4), "Y");
    EXPECT_STREQ(om_input_pad_label(5), "Back");
    EXPECT_STREQ(om_input_pad_label(260), "Left trigger");
    // These two ask SDL directly about other families, which the virtual pad doesn't represent.
    EXPECT_EQ(SDL_GetGamepadButtonLabelForType(SDL_GAMEPAD_TYPE_PS4, SDL_GAMEPAD_BUTTON_WEST),
              SDL_GAMEPAD_BUTTON_LABEL_SQUARE);
    EXPECT_EQ(SDL_GetGamepadButtonLabelForType(SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO, SDL_GAMEPAD_BUTTON_SOUTH),
              SDL_GAMEPAD_BUTTON_LABEL_B);
}

TEST_F(InputGamepad, RumbleIsRenewedWhileTheMotorsRunAndStoppedOnce)
{
    attach(0, "pad");
    ASSERT_NE(om_input_pad, nullptr);
    om_controls_s c = om_input_controls;
    // At 50% a motor at full strength is sent as half of 65535, rounded down to 32767.
    c.rumble = 50;
    om_input_set_controls(&c);
    auto motors = [](Uint8 small, Uint8 large) {
        om_pad_lock();
        om_pad_act[0] = small;
        om_pad_act[1] = large;
        om_pad_unlock();
    };
    // Moves the fake clock and then polls, so the times below are exact.
    auto at = [](Uint64 ms) {
        fake_now = ms;
        om_input_poll(true);
    };
    at(5000);
    EXPECT_EQ(om_input_rumbling.ms, 0u) << "nothing to send while the motors rest";
    motors(0, 255);
    at(5010);
    EXPECT_EQ(om_input_rumbling.low, 32767);
    EXPECT_EQ(om_input_rumbling.high, 0);
    EXPECT_EQ(om_input_rumbling.ms, 5010u);
    // 124 ms after the last send nothing goes out. One millisecond later the interval is complete
    // and the same strength is sent again.
    at(5134);
    EXPECT_EQ(om_input_rumbling.ms, 5010u);
    at(5135);
    EXPECT_EQ(om_input_rumbling.ms, 5135u) << "renewed after 125 ms";
    // The small motor is either on or off: a value of 1 already gives the full 32767. The large
    // one needed 255 for the same strength.
    motors(1, 255);
    at(5140);
    EXPECT_EQ(om_input_rumbling.high, 32767);
    EXPECT_EQ(om_input_rumbling.ms, 5140u) << "a change goes out at once";
    motors(0, 0);
    at(5150);
    EXPECT_EQ(om_input_rumbling.low, 0);
    EXPECT_EQ(om_input_rumbling.high, 0);
    EXPECT_EQ(om_input_rumbling.ms, 5150u);
    // 350 ms is well past the renewal interval, yet motors at rest are not renewed.
    at(5500);
    EXPECT_EQ(om_input_rumbling.ms, 5150u) << "the stop is sent once";
}

} // namespace
