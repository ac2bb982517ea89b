// The input mapping on synthetic device state: gamepad sources, the press
// point, stick shaping, keyboard bindings, and one poll's hand-over of the
// pad state, the prompts and the name entry's keys.
#include <gtest/gtest.h>

#define OM_TEST_SERVICES_INPUT
#include "tests/support/om_test_services.h"
#include "game/font3d.h"
#include "port/render/gl/om_input.h"
#include "port/saves/om_nameentry.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

bool fake_keys[OM_INPUT_KEYS];
Uint64 fake_now;
Uint64 fake_ms(void) { return fake_now; }
SDL_Window *fake_window;
SDL_Window *fake_focus(void) { return fake_window; }
const bool *fake_keyboard(void) { return fake_keys; }

om_controls_s defaults()
{
    om_controls_s c;
    om_controls_defaults(&c);
    return c;
}

// Device state at rest: no button down and sticks centred. The last two axes are the triggers,
// whose released value is taken as -32768 instead of 0.
struct Pad {
    bool buttons[SDL_GAMEPAD_BUTTON_COUNT] = {};
    Sint16 axes[SDL_GAMEPAD_AXIS_COUNT] = {0, 0, 0, 0, -32768, -32768};
};

// Maps onto a fresh idle state, so what a test sees in the result comes from this pad alone and
// nothing carries over from an earlier call.
om_pad_state_s map(const Pad &p, const om_controls_s &c)
{
    om_pad_state_s s = om_pad_idle;
    om_input_map_gamepad(p.buttons, p.axes, &c, &s);
    return s;
}

TEST(InputSources, TriggersFollowThePressPointAndPressuresFollowTheTrigger)
{
    // The bit and the pressure are separate results. Pressure is the axis value shifted right by
    // 7, with negative values giving 0: 8191 >> 7 is 63 and 32639 >> 7 is 254. The bit compares
    // the axis with a percentage of 32767: 25% is 8191.75, so 8192 sets it and 8191 does not.
    const struct {
        int press;
        Sint16 value;
        bool bit;
        Uint8 pressure;
    } cases[] = {
        {25, 8192, true, 64},    // the point itself
        {25, 8191, false, 63},   // just short of it
        {25, -32768, false, 0},  // at rest
        {100, 32639, false, 254},
        {100, 32767, true, 255}, // only a full press
        {1, 384, true, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.press) + "% at " + std::to_string(c.value));
        om_controls_s ctl = defaults();
        ctl.trigger_press = c.press;
        Pad p;
        p.axes[SDL_GAMEPAD_AXIS_LEFT_TRIGGER] = c.value;
        p.axes[SDL_GAMEPAD_AXIS_RIGHT_TRIGGER] = c.value;
        om_pad_state_s s = map(p, ctl);
        EXPECT_EQ((s.buttons & OM_PAD_L2) != 0, c.bit);
        EXPECT_EQ((s.buttons & OM_PAD_R2) != 0, c.bit);
        EXPECT_EQ(s.l2, c.pressure);
        EXPECT_EQ(s.r2, c.pressure);
        // With default bindings the triggers must not leak into another button's bit.
        EXPECT_EQ(s.buttons & ~(OM_PAD_L2 | OM_PAD_R2), 0);
    }
}

TEST(InputSources, ASlotTakesTheLargestOfItsSources)
{
    // Button sources are coded as 1 plus the SDL button, which leaves 0 free for "none". Triggers
    // are coded as a base plus the SDL axis. Cross gets an empty slot and an unknown code ahead of
    // a valid one, so the mapping has to step over both and still reach the fourth slot.
    om_controls_s c = defaults();
    // cross: none, the left trigger, an unknown code, the south button
    c.pad[OM_TARGET_CROSS][0] = 0;
    c.pad[OM_TARGET_CROSS][1] = OM_CONTROL_TRIGGER_BASE + SDL_GAMEPAD_AXIS_LEFT_TRIGGER;
    c.pad[OM_TARGET_CROSS][2] = 300;
    c.pad[OM_TARGET_CROSS][3] = 1 + SDL_GAMEPAD_BUTTON_SOUTH;
    // L2 from a button as well as its trigger
    c.pad[OM_TARGET_L2][1] = 1 + SDL_GAMEPAD_BUTTON_WEST;
    Pad p;
    p.axes[SDL_GAMEPAD_AXIS_LEFT_TRIGGER] = 4000; // below the press point
    om_pad_state_s s = map(p, c);
    // 4000 lies below the press point, so neither L2 nor cross, which now shares the trigger, sets
    // its bit. The light pull still shows as a pressure of 31.
    EXPECT_EQ(s.buttons, 0);
    EXPECT_EQ(s.l2, 4000 >> 7);

    p.buttons[SDL_GAMEPAD_BUTTON_WEST] = true;
    s = map(p, c);
    EXPECT_EQ(s.buttons, OM_PAD_L2 | OM_PAD_SQUARE); // west is square's too
    // A held button counts as full pressure, so 255 from the west button wins over 31 from the
    // trigger that is still at 4000.
    EXPECT_EQ(s.l2, 255);

    p.buttons[SDL_GAMEPAD_BUTTON_SOUTH] = true;
    p.buttons[SDL_GAMEPAD_BUTTON_DPAD_LEFT] = true;
    p.buttons[SDL_GAMEPAD_BUTTON_START] = true;
    s = map(p, c);
    EXPECT_EQ(s.buttons, OM_PAD_L2 | OM_PAD_SQUARE | OM_PAD_CROSS | OM_PAD_LEFT | OM_PAD_START);
}

TEST(InputStick, ShapingByDeadZone)
{
    // Without a dead zone a byte is (value >> 8) + 128, and the shift rounds down: -1 gives 127,
    // -257 gives 126 and 4915 gives 19 + 128 = 147. With one, travel is rescaled from the zone's
    // edge: 24000 is 73% of full, (0.73 - 0.2) / 0.8 is about 0.67, and that lands on 213. At 100%
    // the divisor would be 0, yet full and centred sticks must still give 255 and 128.
    const struct {
        int deadzone;
        Sint16 x, y;
        Uint8 bx, by;
    } cases[] = {
        // no dead zone: the high byte plus 128
        {0, -32768, 32767, 0, 255},
        {0, 0, 255, 128, 128},
        {0, 256, -1, 129, 127},
        {0, -257, 4915, 126, 147},
        // 20%: inside the zone, along an axis, on a full diagonal
        {20, 4915, 0, 128, 128},
        {20, -3277, 3277, 128, 128},
        {20, 32767, 0, 255, 128},
        {20, -32768, 0, 0, 128},
        {20, 32767, 32767, 255, 255},
        {20, -32768, -32768, 0, 0},
        {20, 24000, 0, 213, 128}, // 73% of the way: 67% after the zone
        // a dead zone beyond the settings' range still gives a stick
        {100, 32767, 0, 255, 128},
        {100, 0, 0, 128, 128},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.deadzone) + "%: " + std::to_string(c.x) + ", " + std::to_string(c.y));
        // No row expects 1, so an output that the call left unwritten would fail the comparison.
        Uint8 bx = 1, by = 1;
        om_input_stick(c.x, c.y, c.deadzone, &bx, &by);
        EXPECT_EQ(bx, c.bx);
        EXPECT_EQ(by, c.by);
    }
}

TEST(InputStick, GamepadSticksUseTheirOwnDeadZones)
{
    om_controls_s c = defaults();
    // The same 4915 goes to both sticks. At 15% of full travel it falls inside the left stick's
    // 20% zone and reads as centred, while the right stick keeps its default setting and gives
    // 147.
    c.left_deadzone = 20;
    Pad p;
    p.axes[SDL_GAMEPAD_AXIS_LEFTX] = 4915;
    p.axes[SDL_GAMEPAD_AXIS_RIGHTX] = 4915;
    om_pad_state_s s = map(p, c);
    EXPECT_EQ(s.lx, 128);
    EXPECT_EQ(s.rx, (4915 >> 8) + 128);
}

// Calls the keyboard mapping directly, on a key array owned by the test. No poll, clock or host
// table takes part.
class InputKeyboard : public ::testing::Test {
protected:
    bool keys[OM_INPUT_KEYS] = {};
    om_controls_s c = defaults();
    // The state is passed by value and the keys are laid over it, so the same gamepad state can be
    // reused for several reads without picking up earlier results.
    om_pad_state_s read(om_pad_state_s s = om_pad_idle)
    {
        om_input_keyboard(keys, &c, &s);
        return s;
    }
};

TEST_F(InputKeyboard, OppositeKeysTogetherLeaveTheGamepadsValue)
{
    // A and D push the left stick to 0 and 255. Held together they cancel, and the gamepad's 200
    // stays instead of being replaced by the centre value.
    om_pad_state_s from_pad = om_pad_idle;
    from_pad.lx = 200;
    keys[SDL_SCANCODE_A] = keys[SDL_SCANCODE_D] = true;
    EXPECT_EQ(read(from_pad).lx, 200);
    keys[SDL_SCANCODE_D] = false;
    EXPECT_EQ(read(from_pad).lx, 0);
    keys[SDL_SCANCODE_A] = false;
    keys[SDL_SCANCODE_D] = true;
    EXPECT_EQ(read(from_pad).lx, 255);
    keys[SDL_SCANCODE_D] = false;
    keys[SDL_SCANCODE_S] = true;
    // Axes are handled one by one: S moves the vertical axis to 255, while the horizontal one
    // keeps the gamepad's 200 and the right stick stays centred.
    om_pad_state_s s = read(from_pad);
    EXPECT_EQ(s.lx, 200);
    EXPECT_EQ(s.ly, 255);
    EXPECT_EQ(s.rx, 128);
    EXPECT_EQ(s.ry, 128);
}

TEST_F(InputKeyboard, TriggerKeysGiveTheBitAndAFullPressure)
{
    // Default bindings are cleared first, so the exact comparison below depends on the one binding
    // set here. It sits in the third slot, which shows that later slots are read too.
    for (int t = 0; t < OM_CONTROL_KEY_TARGETS; t++)
        for (int k = 0; k < OM_CONTROL_SLOTS; k++)
            c.keys[t][k] = 0;
    c.keys[OM_TARGET_R2][2] = SDL_SCANCODE_3;
    keys[SDL_SCANCODE_3] = true;
    om_pad_state_s s = read();
    EXPECT_EQ(s.buttons, OM_PAD_R2);
    EXPECT_EQ(s.r2, 255);
    EXPECT_EQ(s.l2, 0);
}

TEST_F(InputKeyboard, KeysAddToTheGamepadsButtonsAndIgnoreCodesOutOfRange)
{
    om_pad_state_s from_pad = om_pad_idle;
    from_pad.buttons = OM_PAD_TRIANGLE;
    c.keys[OM_TARGET_CROSS][2] = 600; // none: beyond the keyboard state
    // OM_INPUT_KEYS is one past the last valid index of the key array, the closest code that must
    // be ignored.
    c.keys[OM_TARGET_SQUARE][3] = OM_INPUT_KEYS;
    // Entry 0 is marked as held while an L1 slot contains 0. If 0 were looked up like a normal
    // key, L1 would appear in the result.
    keys[0] = true;                   // code 0 is none as well
    c.keys[OM_TARGET_L1][1] = 0;
    keys[SDL_SCANCODE_K] = true; // circle's second key
    om_pad_state_s s = read(from_pad);
    EXPECT_EQ(s.buttons, OM_PAD_TRIANGLE | OM_PAD_CIRCLE);
}

// ---------------------------------------------------------------- one poll, no gamepad

class InputPoll : public ::testing::Test {
protected:
    // Copied when the fixture is constructed, before SetUp replaces the host table, so TearDown
    // can put the earlier one back.
    om_input_host_s saved = om_input_host;
    // The input layer and the name entry keep their state in globals that outlive a test. SetUp
    // resets them so that tests don't depend on their order. The fake host goes in before the
    // shutdown call, which therefore already runs against the fakes.
    void SetUp() override
    {
        // The input layer works with the real name entry and 3D font.
        om_test_services_real_input();
        memset(fake_keys, 0, sizeof fake_keys);
        fake_now = 1000;
        fake_window = nullptr;
        om_input_host = {fake_ms, fake_keyboard, fake_focus};
        om_input_shutdown();
        om_controls_s c = defaults();
        om_input_set_controls(&c);
        om_input_listen(OM_INPUT_LISTEN_OFF);
        om_input_keys_used = false;
        om_input_keyboard_on = true;
        om_input_deck = 0;
        SDL_SetAtomicInt(&om_nameentry.wanted, 0);
        SDL_SetAtomicInt(&om_nameentry.keyboard, 0);
        om_nameentry.head = om_nameentry.count = 0;
    }
    void TearDown() override
    {
        om_input_typing = nullptr;
        om_input_shutdown();
        om_input_host = saved;
        om_pad_set(&om_pad_idle);
    }
    // Lists the queued keys from oldest to newest without taking them out. The index wraps at the
    // ring's size: with the head on the last slot and two entries, it reads the last slot and then
    // slot 0.
    std::string ring() const
    {
        std::string s;
        for (int i = 0; i < om_nameentry.count; i++)
            s += (char)om_nameentry.ring[(om_nameentry.head + i) % OM_NAMEENTRY_RING];
        return s;
    }
};

SDL_Event key(SDL_Scancode sc, bool repeat = false)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_EVENT_KEY_DOWN; // SDL2's fields
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event text(const char *t)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_EVENT_TEXT_INPUT;
    SDL_strlcpy(e.text.text, t, sizeof e.text.text);
    return e;
}

TEST_F(InputPoll, KeysBecomeThePadStateHandedOn)
{
    EXPECT_EQ(om_input_prompt_style(), 0) << "nothing chosen before the first poll";
    // W pushes the left stick up, which is byte 0, and Space is bound to cross.
    fake_keys[SDL_SCANCODE_W] = true;
    fake_keys[SDL_SCANCODE_SPACE] = true;
    om_input_poll(true);
    om_pad_state_s s = om_input_last();
    EXPECT_EQ(s.buttons, OM_PAD_CROSS);
    EXPECT_EQ(s.ly, 0);
    EXPECT_TRUE(om_input_keys_used);
    // The pad state is shared, so it is read under the pad lock. It must match the input layer's
    // own copy byte for byte.
    om_pad_lock();
    EXPECT_EQ(memcmp(&om_pad_input, &s, sizeof s), 0);
    om_pad_unlock();

    // The overlay has the keyboard: the game sees nothing held.
    om_input_poll(false);
    s = om_input_last();
    EXPECT_EQ(memcmp(&s, &om_pad_idle, sizeof s), 0);
}

TEST_F(InputPoll, ListenModeAndNameEntryKeepKeysFromThePad)
{
    // Space stays held through both polls. Listening is switched off before the name page is
    // requested, so the second poll shows that the name entry alone is enough to hold the key
    // back.
    fake_keys[SDL_SCANCODE_SPACE] = true;
    om_input_listen(OM_INPUT_LISTEN_KEYBOARD);
    om_input_poll(true);
    EXPECT_EQ(om_input_last().buttons, 0);
    om_input_listen(OM_INPUT_LISTEN_OFF);
    SDL_SetAtomicInt(&om_nameentry.wanted, 1);
    om_input_poll(true);
    EXPECT_EQ(om_input_last().buttons, 0);
    EXPECT_TRUE(om_input_naming);
    EXPECT_TRUE(om_nameentry_keyboard()) << "no gamepad: keyboard-style entry";
}

TEST_F(InputPoll, PromptsFollowTheSettingAndTheDevice)
{
    om_input_poll(true);
    EXPECT_EQ(om_input_prompt_style(), OM_PROMPTS_KEYBOARD) << "no gamepad open";
    om_prompt_s handed[OM_PROMPTS], want[OM_PROMPTS];
    // Asserted, because the array is uninitialised until a set has been taken. Changing the
    // setting below makes the next poll hand over a second set.
    ASSERT_TRUE(om_font3d_prompts_take(handed));
    om_prompts_build(OM_PROMPTS_KEYBOARD, &om_input_controls, want);
    EXPECT_EQ(memcmp(handed, want, sizeof want), 0);

    om_controls_s c = defaults();
    c.prompts = OM_PROMPTS_NINTENDO;
    om_input_set_controls(&c);
    om_input_poll(true);
    EXPECT_EQ(om_input_prompt_style(), OM_PROMPTS_NINTENDO);
    ASSERT_TRUE(om_font3d_prompts_take(handed));
    om_prompts_build(OM_PROMPTS_NINTENDO, &c, want);
    EXPECT_EQ(memcmp(handed, want, sizeof want), 0);
}

TEST_F(InputPoll, NameEntryKeysAndText)
{
    static int window_stand_in;
    SDL_SetAtomicInt(&om_nameentry.wanted, 1);
    // No poll runs in this test, so the state that a poll would set up is put in place by hand.
    om_input_typing = (SDL_Window *)&window_stand_in; // text input started on it
    const SDL_Event events[] = {
        key(SDL_SCANCODE_RETURN),  key(SDL_SCANCODE_RETURN, true), key(SDL_SCANCODE_KP_ENTER),
        key(SDL_SCANCODE_ESCAPE),  key(SDL_SCANCODE_ESCAPE, true), key(SDL_SCANCODE_BACKSPACE),
        key(SDL_SCANCODE_BACKSPACE, true), key(SDL_SCANCODE_A),    text("ab 1-z"),
    };
    for (const SDL_Event &e : events)
        om_input_event(&e);
    // Both Enter keys give a carriage return. Repeats of Return and Escape are dropped, while a
    // repeated Backspace counts. The A key adds nothing, because letters arrive through the text
    // event, which is upper-cased and loses its hyphen: "ab 1-z" becomes "AB 1Z".
    EXPECT_EQ(ring(), std::string("\r\r\x1b\b\bAB 1Z"));
    EXPECT_TRUE(om_input_keys_used);
    EXPECT_TRUE(om_nameentry_keyboard());
}

TEST_F(InputPoll, TextInputRunsOnTheFocusedWindowWhileANamePageWantsIt)
{
    static int window_stand_in;
    fake_window = (SDL_Window *)&window_stand_in;
    // Starts from text input being off, since a poll treats a window where it was already running
    // differently.
    SDL_StopTextInput(fake_window);
    om_input_poll(true);
    EXPECT_EQ(om_input_typing, nullptr) << "no name page yet";

    SDL_SetAtomicInt(&om_nameentry.wanted, 1);
    om_input_poll(true);
    EXPECT_EQ(om_input_typing, fake_window);
    EXPECT_TRUE(SDL_TextInputActive(fake_window));
    SDL_Event e = text("x");
    om_input_event(&e);
    EXPECT_EQ(ring(), "X");

    SDL_SetAtomicInt(&om_nameentry.wanted, 0);
    om_input_poll(true);
    EXPECT_EQ(om_input_typing, nullptr);
    EXPECT_FALSE(SDL_TextInputActive(fake_window));
}

TEST_F(InputPoll, TextInputThatWasOnBeforeTheNamePageStaysOn)
{
    static int window_stand_in;
    fake_window = (SDL_Window *)&window_stand_in;
    SDL_StartTextInput(fake_window); // the overlay's, or SDL's own default
    SDL_SetAtomicInt(&om_nameentry.wanted, 1);
    om_input_poll(true);
    // The window is recorded as usual, but text input was running before the poll, so the end of
    // the name page must not switch it off.
    EXPECT_EQ(om_input_typing, fake_window);
    SDL_SetAtomicInt(&om_nameentry.wanted, 0);
    om_input_poll(true);
    EXPECT_EQ(om_input_typing, nullptr);
    EXPECT_TRUE(SDL_TextInputActive(fake_window));
    // Switched off by hand, as the input layer has left it running.
    SDL_StopTextInput(fake_window);
}

TEST_F(InputPoll, TheOverlaysKeyboardStopsTheNameEntry)
{
    static int window_stand_in;
    SDL_SetAtomicInt(&om_nameentry.wanted, 1);
    om_input_typing = (SDL_Window *)&window_stand_in;
    // The name page still wants keys here. Losing the keyboard to the overlay is enough to end
    // typing, and the events that follow must not reach the ring.
    om_input_poll(false);
    EXPECT_EQ(om_input_typing, nullptr) << "text input stopped on the window";
    EXPECT_FALSE(om_input_naming);
    SDL_Event e = text("abc");
    om_input_event(&e);
    e = key(SDL_SCANCODE_RETURN);
    om_input_event(&e);
    EXPECT_EQ(om_nameentry.count, 0);
}

TEST_F(InputPoll, NoKeysQueueWhileNoNamePageWantsThem)
{
    static int window_stand_in;
    om_input_typing = (SDL_Window *)&window_stand_in;
    SDL_Event e = text("abc");
    om_input_event(&e);
    EXPECT_EQ(om_nameentry.count, 0);
    SDL_SetAtomicInt(&om_nameentry.wanted, 1);
    // Forty events of three letters offer 120 keys. The count has to stop at the ring's size and
    // not run past it.
    for (int i = 0; i < 40; i++)
        om_input_event(&e);
    EXPECT_EQ(om_nameentry.count, OM_NAMEENTRY_RING) << "a full ring drops keys";
}

TEST_F(InputPoll, ListeningToTheKeyboard)
{
    om_input_listen(OM_INPUT_LISTEN_KEYBOARD);
    EXPECT_EQ(om_input_heard(), OM_INPUT_HEARD_NOTHING);
    // A key that was already down when listening began produces repeats, so it isn't mistaken for
    // the player's choice.
    SDL_Event e = key(SDL_SCANCODE_G, true);
    om_input_event(&e);
    EXPECT_EQ(om_input_heard(), OM_INPUT_HEARD_NOTHING) << "a repeat is not heard";
    e = key(SDL_SCANCODE_G);
    om_input_event(&e);
    EXPECT_EQ(om_input_listening, OM_INPUT_LISTEN_OFF);
    // A key is reported as its plain scancode. Reading the result also clears it, so the second
    // call returns nothing.
    EXPECT_EQ(om_input_heard(), (int)SDL_SCANCODE_G);
    EXPECT_EQ(om_input_heard(), OM_INPUT_HEARD_NOTHING);

    // Escape cancels in either mode, once.
    for (int mode : {OM_INPUT_LISTEN_KEYBOARD, OM_INPUT_LISTEN_GAMEPAD}) {
        om_input_listen(mode);
        e = key(SDL_SCANCODE_ESCAPE);
        om_input_event(&e);
        EXPECT_EQ(om_input_listening, OM_INPUT_LISTEN_OFF);
        EXPECT_EQ(om_input_heard(), OM_INPUT_HEARD_CANCEL);
        EXPECT_EQ(om_input_heard(), OM_INPUT_HEARD_NOTHING);
    }

    // Listening to a gamepad, keys other than Escape are not heard.
    om_input_listen(OM_INPUT_LISTEN_GAMEPAD);
    e = key(SDL_SCANCODE_G);
    om_input_event(&e);
    EXPECT_EQ(om_input_listening, OM_INPUT_LISTEN_GAMEPAD);
    EXPECT_EQ(om_input_heard(), OM_INPUT_HEARD_NOTHING);
}

TEST_F(InputPoll, PadLabelsWithoutAGamepadAreGeneric)
{
    // Code 1 is button 0 plus 1, and 261 is the trigger base plus axis 5. Code 0 means no source
    // and has no label.
    EXPECT_STREQ(om_input_pad_label(1), "South");
    EXPECT_STREQ(om_input_pad_label(261), "Right trigger");
    EXPECT_EQ(om_input_pad_label(0), nullptr);
    EXPECT_EQ(om_input_pad_name(), nullptr);
}

} // namespace
