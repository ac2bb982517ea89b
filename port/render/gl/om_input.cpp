// Input devices: the keyboard and one gamepad as the console pad.
#include "port/render/gl/om_input.h"

#include "port/host/om_log.h"
#include "port/host/om_services.h"
#include "port/saves/om_nameentry.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

// Turns the keyboard and one gamepad into the console pad's state. om_input_poll, meant to run
// once a frame, reads the gamepad, lays the keyboard over it, picks the button prompts, hands the
// state to om_pad_set and then updates the rumble. om_input_event opens and closes the gamepad,
// catches the next key or button while the overlay is listening for one, and passes typed text to
// the name entry. Both work on the same file-wide variables without a lock, so they belong on one
// thread. Clock, key table and focused window come through om_input_host, whose functions can be
// replaced.
static Uint64 om_input_sdl_ms(void)
{
    return SDL_GetTicksNS() / SDL_NS_PER_MS;
}

static const bool *om_input_sdl_keys(void)
{
    return SDL_GetKeyboardState(nullptr);
}

static SDL_Window *om_input_sdl_focus(void)
{
    return SDL_GetKeyboardFocus();
}

om_input_host_s om_input_host = {om_input_sdl_ms, om_input_sdl_keys, om_input_sdl_focus};

om_controls_s om_input_controls;
// The one gamepad in use, owned here from om_input_open to om_input_close; null while none is
// open.
SDL_Gamepad *om_input_pad;
int om_input_listening = OM_INPUT_LISTEN_OFF;
int om_input_heard_source = OM_INPUT_HEARD_NOTHING;
om_pad_state_s om_input_sent = om_pad_idle;
// The window that receives text for a name page, or null when no name is being typed.
SDL_Window *om_input_typing;
// The previous poll's answer, which lets the next poll notice the moment a name page opens.
bool om_input_naming;
bool om_input_keyboard_on = true;
bool om_input_keys_used;
int om_input_style;
// Stays -1 until the first poll asks, then holds 0 or 1 for the rest of the run.
int om_input_deck = -1;
om_input_rumble_s om_input_rumbling;

// The console button of each of the 16 button slots.
static const Uint16 om_input_slot_bits[OM_CONTROL_PAD_TARGETS] = {
    OM_PAD_CROSS, OM_PAD_CIRCLE, OM_PAD_SQUARE, OM_PAD_TRIANGLE, OM_PAD_L1,     OM_PAD_R1,
    OM_PAD_L2,    OM_PAD_R2,     OM_PAD_L3,     OM_PAD_R3,       OM_PAD_SELECT, OM_PAD_START,
    OM_PAD_UP,    OM_PAD_DOWN,   OM_PAD_LEFT,   OM_PAD_RIGHT,
};

// The four stick bytes and the slots that push each to 0 and to 255.
struct om_input_axis_s {
    size_t byte; // offset in the pad state
    int low;     // up or left
    int high;    // down or right
};
static const om_input_axis_s om_input_axes[4] = {
    {offsetof(om_pad_state_s, lx), OM_TARGET_LEFT_STICK_LEFT, OM_TARGET_LEFT_STICK_RIGHT},
    {offsetof(om_pad_state_s, ly), OM_TARGET_LEFT_STICK_UP, OM_TARGET_LEFT_STICK_DOWN},
    {offsetof(om_pad_state_s, rx), OM_TARGET_RIGHT_STICK_LEFT, OM_TARGET_RIGHT_STICK_RIGHT},
    {offsetof(om_pad_state_s, ry), OM_TARGET_RIGHT_STICK_UP, OM_TARGET_RIGHT_STICK_DOWN},
};

void om_input_set_controls(const om_controls_s *controls)
{
    // Takes a full copy, so later changes to the caller's settings have no effect until this is
    // called again.
    memcpy(&om_input_controls, controls, sizeof om_input_controls);
}

// ---------------------------------------------------------------- reading the devices

// 0..255 of one gamepad source: a button is all or nothing, an axis counts
// only its positive half (a trigger at rest reads -32768 on some pads).
static int om_input_source(int source, const bool *buttons, const Sint16 *axes)
{
    // Button sources are numbered from 1, which leaves 0 for an empty slot: source 1 is SDL button
    // 0.
    if (source >= 1 && source <= SDL_GAMEPAD_BUTTON_COUNT)
        return buttons[source - 1] ? 255 : 0;
    if (source >= OM_CONTROL_TRIGGER_BASE && source < OM_CONTROL_TRIGGER_BASE + SDL_GAMEPAD_AXIS_COUNT) {
        Sint16 v = axes[source - OM_CONTROL_TRIGGER_BASE];
        // Scales the positive half to a byte: 32767 >> 7 is 255 and 16384 >> 7 is 128.
        return v > 0 ? v >> 7 : 0;
    }
    return 0;
}

static Uint8 om_input_stick_byte(int value)
{
    // Maps -32768 to 0, rest to 128 and 32767 to 255.
    return (Uint8)((value >> 8) + 128);
}

void om_input_stick(Sint16 x, Sint16 y, int deadzone, Uint8 *out_x, Uint8 *out_y)
{
    if (deadzone <= 0) {
        *out_x = om_input_stick_byte(x);
        *out_y = om_input_stick_byte(y);
        return;
    }
    // A dead zone of the whole range would divide by zero below.
    if (deadzone > OM_INPUT_DEADZONE_MAX)
        deadzone = OM_INPUT_DEADZONE_MAX;
    // Radial: the direction stays, the length d..1 becomes 0..1.
    float fx = (float)x / 32767.0f;
    float fy = (float)y / 32767.0f;
    float r = sqrtf(fx * fx + fy * fy);
    float d = (float)deadzone / 100.0f;
    // One factor scales both axes, which keeps the angle. With a dead zone of 20 and a stick at
    // (0.6, 0), k is 0.4 / 0.8 / 0.6 = 0.833 and x becomes 0.5. A centred stick takes the first
    // branch, so r is never 0 in the division.
    float k = r <= d ? 0.0f : (r - d) / (1.0f - d) / r;
    float v[2] = {fx * k, fy * k};
    int out[2];
    // Full deflection on both axes gives a length of about 1.41, and the scaled parts can then
    // pass 1, so each is limited before the conversion.
    for (int i = 0; i < 2; i++)
        out[i] = v[i] < -1.0f ? -32767 : (int)lroundf((v[i] < 1.0f ? v[i] : 1.0f) * 32767.0f);
    *out_x = om_input_stick_byte(out[0]);
    *out_y = om_input_stick_byte(out[1]);
}

void om_input_map_gamepad(const bool buttons[SDL_GAMEPAD_BUTTON_COUNT], const Sint16 axes[SDL_GAMEPAD_AXIS_COUNT],
                          const om_controls_s *controls, om_pad_state_s *state)
{
    // Overwrites the state instead of adding to it, so it has to run before om_input_keyboard,
    // which merges into what is there.
    state->buttons = 0;
    // Turns percent into the 0..255 scale with rounding: 50 gives (12750 + 50) / 100 = 128.
    const int threshold = (controls->trigger_press * 255 + 50) / 100;
    for (int t = 0; t < OM_CONTROL_PAD_TARGETS; t++) {
        int v = 0;
        // Of the sources bound to one target, the strongest counts.
        for (int k = 0; k < OM_CONTROL_SLOTS; k++) {
            int s = om_input_source(controls->pad[t][k], buttons, axes);
            if (s > v)
                v = s;
        }
        // The test for 0 matters when the press point is 0 percent; without it every button at
        // rest would count as held.
        if (v != 0 && v >= threshold)
            state->buttons |= om_input_slot_bits[t];
        // The pressures follow the trigger below the press point too.
        if (t == OM_TARGET_L2)
            state->l2 = (Uint8)v;
        else if (t == OM_TARGET_R2)
            state->r2 = (Uint8)v;
    }
    om_input_stick(axes[SDL_GAMEPAD_AXIS_LEFTX], axes[SDL_GAMEPAD_AXIS_LEFTY], controls->left_deadzone, &state->lx,
                   &state->ly);
    om_input_stick(axes[SDL_GAMEPAD_AXIS_RIGHTX], axes[SDL_GAMEPAD_AXIS_RIGHTY], controls->right_deadzone, &state->rx,
                   &state->ry);
}

// Copies the device's values into plain arrays first, so the mapping itself can run without a
// gamepad.
void om_input_gamepad(SDL_Gamepad *pad, const om_controls_s *controls, om_pad_state_s *state)
{
    bool buttons[SDL_GAMEPAD_BUTTON_COUNT];
    Sint16 axes[SDL_GAMEPAD_AXIS_COUNT];
    for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; b++)
        buttons[b] = SDL_GetGamepadButton(pad, b);
    for (int a = 0; a < SDL_GAMEPAD_AXIS_COUNT; a++)
        axes[a] = SDL_GetGamepadAxis(pad, a);
    om_input_map_gamepad(buttons, axes, controls, state);
}

void om_input_keyboard(const bool *keys, const om_controls_s *controls, om_pad_state_s *state)
{
    bool down[OM_CONTROL_KEY_TARGETS];
    for (int t = 0; t < OM_CONTROL_KEY_TARGETS; t++) {
        down[t] = false;
        for (int k = 0; k < OM_CONTROL_SLOTS; k++) {
            int code = controls->keys[t][k];
            // Skips empty slots and codes outside the key table.
            if (code >= 1 && code < OM_INPUT_KEYS && keys[code])
                down[t] = true;
        }
        // Targets beyond the pad buttons are stick directions; they are only noted here and used
        // by the axis loop below.
        if (t < OM_CONTROL_PAD_TARGETS && down[t])
            state->buttons |= om_input_slot_bits[t];
    }
    if (state->buttons & OM_PAD_L2)
        state->l2 = 255;
    if (state->buttons & OM_PAD_R2)
        state->r2 = 255;
    // Opposite keys held together cancel out and leave the gamepad's value.
    for (const om_input_axis_s &a : om_input_axes) {
        if (down[a.low] != down[a.high])
            ((Uint8 *)state)[a.byte] = down[a.low] ? 0 : 255;
    }
}

static bool om_input_active(const om_pad_state_s *s)
{
    if (s->buttons || s->l2 > 0 || s->r2 > 0)
        return true;
    // Sticks count only beyond the two limits, so a slightly off-centre one does not register as
    // use of the gamepad.
    const Uint8 sticks[4] = {s->lx, s->ly, s->rx, s->ry};
    for (Uint8 b : sticks)
        if (b <= OM_INPUT_ACTIVE_LOW || b >= OM_INPUT_ACTIVE_HIGH)
            return true;
    return false;
}

// ---------------------------------------------------------------- rumble

static void om_input_rumble(void)
{
    Uint8 small = 0, large = 0;
    om_pad_motors(&small, &large);
    const int strength = om_input_controls.rumble;
    // Scales a motor byte by the strength in percent to 16 bits: 255 at 100 gives 65535, at 50 it
    // gives 32767.
    Uint16 low = (Uint16)(large * strength * 257 / 100);
    // The small motor is either on or off, so only the strength sets its level.
    Uint16 high = small ? (Uint16)(strength * 65535 / 100) : 0;
    Uint64 now = om_input_host.now_ms();
    bool same = low == om_input_rumbling.low && high == om_input_rumbling.high;
    // A request lasts 250 ms: renew a held one before it runs out; a change
    // to (0, 0) goes out once and stops the motors.
    if (same && (!(low || high) || now - om_input_rumbling.ms < OM_INPUT_RUMBLE_REPEAT_MS))
        return;
    SDL_RumbleGamepad(om_input_pad, low, high, OM_INPUT_RUMBLE_MS);
    om_input_rumbling.low = low;
    om_input_rumbling.high = high;
    om_input_rumbling.ms = now;
}

// ---------------------------------------------------------------- the frame

// Text input that was on before a name page asked for it (SDL2 starts it
// for every window, and the overlay's text fields rely on that) is left on
// when the name entry ends; only what this layer started is stopped.
static bool om_input_started;

static void om_input_stop_typing(void)
{
    if (om_input_started)
        SDL_StopTextInput(om_input_typing);
    om_input_started = false;
}

void om_input_poll(bool keyboard_for_game)
{
    om_pad_state_s s = om_pad_idle;
    // A wanted name alone keeps keys away from the pad state; text input also needs the keyboard
    // to belong to the game.
    const bool wanted = om_saves_services.nameentry_wanted();
    const bool naming = keyboard_for_game && wanted;
    SDL_Window *focus = nullptr;
    if (naming) {
        focus = om_input_host.focus();
        // Chosen only on the first frame of a name page: keyboard entry if there is no gamepad or
        // keys were used last. After that, actual use of either device switches it.
        if (!om_input_naming)
            om_saves_services.nameentry_set_keyboard(!om_input_pad || om_input_keys_used);
    }
    om_input_naming = naming;
    // Covers both the end of the page, where focus is null, and a move to another window. The old
    // window's text input must stop before om_input_typing is replaced.
    if (om_input_typing && om_input_typing != focus)
        om_input_stop_typing();
    if (focus && !SDL_TextInputActive(focus)) {
        SDL_StartTextInput(focus);
        om_input_started = true;
    }
    om_input_typing = focus;
    om_input_keyboard_on = keyboard_for_game;

    // While listening, the game gets the neutral state.
    if (om_input_pad && om_input_listening == OM_INPUT_LISTEN_OFF) {
        om_input_gamepad(om_input_pad, &om_input_controls, &s);
        if (om_input_active(&s)) {
            // Using the gamepad takes the prompts and the name entry back from the keyboard.
            om_input_keys_used = false;
            om_saves_services.nameentry_set_keyboard(false);
        }
    }
    // Keys typed into a name are not pad buttons.
    if (keyboard_for_game && !wanted && om_input_listening == OM_INPUT_LISTEN_OFF) {
        om_pad_state_s before = s;
        const bool *keys = om_input_host.keyboard();
        if (keys)
            om_input_keyboard(keys, &om_input_controls, &s);
        if (memcmp(&before, &s, sizeof s) != 0)
            om_input_keys_used = true;
    }

    if (om_input_deck < 0)
        om_input_deck = om_prompts_on_deck() ? 1 : 0;
    om_prompt_input_s query;
    // Without a gamepad the type, vendor and product stay zero.
    SDL_zero(query);
    query.keyboard = !om_input_pad || om_input_keys_used;
    if (om_input_pad) {
        query.type = SDL_GetGamepadType(om_input_pad);
        query.vendor = SDL_GetGamepadVendor(om_input_pad);
        query.product = SDL_GetGamepadProduct(om_input_pad);
    }
    query.handheld = om_input_deck == 1;
    om_input_style = om_prompts_style(om_input_controls.prompts, &query);
    om_prompt_s prompts[OM_PROMPTS];
    om_prompts_build(om_input_style, &om_input_controls, prompts);
    om_presentation_services.font3d_prompts(prompts);

    om_input_sent = s;
    om_pad_set(&s);

    if (om_input_pad)
        om_input_rumble();
}

// ---------------------------------------------------------------- events

static void om_input_open(SDL_JoystickID id)
{
    // A failed open leaves the pointer null, which lets om_input_open_any go on to the next id.
    om_input_pad = SDL_OpenGamepad(id);
    if (om_input_pad)
        SDL_LogInfo(OM_LOG_INPUT, "gamepad: %s", SDL_GetGamepadName(om_input_pad) ? SDL_GetGamepadName(om_input_pad)
                                                                                 : "(no name)");
}

static void om_input_close(void)
{
    if (om_input_pad)
        SDL_CloseGamepad(om_input_pad);
    om_input_pad = nullptr;
    // Forgets the last request, so the next gamepad's first rumble is not taken for a repeat of
    // one sent to the old device.
    SDL_zero(om_input_rumbling);
}

// The first gamepad that opens, if any.
static void om_input_open_any(void)
{
    int n = 0;
    SDL_JoystickID *ids = SDL_GetGamepads(&n);
    // The list may be null when the query fails; the loop then does not run, and SDL_free accepts
    // null.
    for (int i = 0; ids && i < n && !om_input_pad; i++)
        om_input_open(ids[i]);
    SDL_free(ids);
}

static void om_input_listen_event(const SDL_Event *e)
{
    // SDL gives no joystick the id 0, so here it means that gamepad events are not wanted.
    const SDL_JoystickID listened =
        om_input_listening == OM_INPUT_LISTEN_GAMEPAD && om_input_pad ? SDL_GetGamepadID(om_input_pad) : 0;
    int heard = OM_INPUT_HEARD_NOTHING;
    switch (e->type) {
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        if (listened && om_sdl3_event_gamepad_id(e) == listened) {
            // The button is stored plus one, the numbering om_input_source expects in a binding.
            int b = om_sdl3_event_gamepad_button(e);
            if (b >= 0)
                heard = b + 1;
        }
        break;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
        if (listened && om_sdl3_event_gamepad_id(e) == listened) {
            int a = om_sdl3_event_gamepad_axis(e);
            // Only the triggers can be bound, and only once pulled to the limit; stick movement is
            // ignored.
            if ((a == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || a == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) &&
                om_sdl3_event_gamepad_value(e) >= OM_INPUT_LISTEN_TRIGGER)
                heard = OM_CONTROL_TRIGGER_BASE + a;
        }
        break;
    case SDL_EVENT_KEY_DOWN: {
        int sc = om_sdl3_event_scancode(e);
        // Escape cancels in both listening modes, so it cannot itself be chosen as a key.
        if (sc == SDL_SCANCODE_ESCAPE)
            heard = OM_INPUT_HEARD_CANCEL;
        else if (om_input_listening == OM_INPUT_LISTEN_KEYBOARD && !om_sdl3_event_repeat(e) && sc >= 1 &&
                 sc < OM_INPUT_KEYS)
            heard = sc;
        break;
    }
    default:
        break;
    }
    // The first accepted input ends the listening, so later events cannot replace it before the
    // overlay has read it.
    if (heard != OM_INPUT_HEARD_NOTHING) {
        om_input_heard_source = heard;
        om_input_listening = OM_INPUT_LISTEN_OFF;
    }
}

static void om_input_typed(void)
{
    om_saves_services.nameentry_set_keyboard(true);
    om_input_keys_used = true;
}

static void om_input_name_event(const SDL_Event *e)
{
    if (e->type == SDL_EVENT_KEY_DOWN) {
        int sc = om_sdl3_event_scancode(e);
        bool repeat = om_sdl3_event_repeat(e);
        // Enter and Escape act once per press, while a held Backspace keeps repeating.
        if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && !repeat)
            om_saves_services.nameentry_type(OM_NAMEENTRY_ENTER);
        else if (sc == SDL_SCANCODE_ESCAPE && !repeat)
            om_saves_services.nameentry_type(OM_NAMEENTRY_ESCAPE);
        else if (sc == SDL_SCANCODE_BACKSPACE)
            om_saves_services.nameentry_type(OM_NAMEENTRY_BACKSPACE);
        // Runs for each key press, even one that sends nothing to the name entry.
        om_input_typed();
    } else if (e->type == SDL_EVENT_TEXT_INPUT) {
        // The text is UTF-8 and goes over byte by byte; the cast keeps bytes above 127 from
        // turning negative.
        for (const char *c = e->text.text; *c; c++)
            om_saves_services.nameentry_type((unsigned char)*c);
        om_input_typed();
    }
}

void om_input_event(const SDL_Event *event)
{
    if (om_input_listening != OM_INPUT_LISTEN_OFF)
        om_input_listen_event(event);
    if (om_input_typing && om_input_keyboard_on && om_input_listening == OM_INPUT_LISTEN_OFF)
        om_input_name_event(event);
    if (event->type == SDL_EVENT_GAMEPAD_ADDED) {
        // One gamepad plays; a second one waits until the first goes.
        if (!om_input_pad)
            om_input_open(om_sdl3_event_gamepad_id(event));
    } else if (event->type == SDL_EVENT_GAMEPAD_REMOVED) {
        if (om_input_pad && om_sdl3_event_gamepad_id(event) == SDL_GetGamepadID(om_input_pad)) {
            SDL_LogInfo(OM_LOG_INPUT, "gamepad removed");
            // The close has to come first, as om_input_open_any opens nothing while a gamepad is
            // still set.
            om_input_close();
            om_input_open_any();
        }
    }
}

void om_input_shutdown(void)
{
    // SDL must still be running here, since both the text input and the gamepad are released
    // through it.
    if (om_input_typing)
        om_input_stop_typing();
    om_input_typing = nullptr;
    om_input_naming = false;
    om_input_close();
}

// ---------------------------------------------------------------- the overlay's side

void om_input_listen(int mode)
{
    // An unknown mode switches listening off.
    om_input_listening =
        mode == OM_INPUT_LISTEN_GAMEPAD || mode == OM_INPUT_LISTEN_KEYBOARD ? mode : OM_INPUT_LISTEN_OFF;
    // Drops an unread result, so the overlay cannot mistake an earlier input for the new one.
    om_input_heard_source = OM_INPUT_HEARD_NOTHING;
}

// Hands the result over once; asking again gives OM_INPUT_HEARD_NOTHING until something new is
// heard.
int om_input_heard(void)
{
    int heard = om_input_heard_source;
    om_input_heard_source = OM_INPUT_HEARD_NOTHING;
    return heard;
}

om_pad_state_s om_input_last(void)
{
    return om_input_sent;
}

const char *om_input_pad_name(void)
{
    return om_input_pad ? SDL_GetGamepadName(om_input_pad) : nullptr;
}

const char *om_input_pad_label(int source)
{
    // The order follows SDL's button label values, where 0 means unknown.
    static const char *const labels[] = {
        nullptr, "A", "B", "X", "Y", "Cross", "Circle", "Square", "Triangle",
    };
    // Sources 1 to 4 are the face buttons, whose printed names differ between gamepads, so the
    // device is asked. Other sources and unknown labels fall back to the fixed names.
    if (om_input_pad && source >= 1 && source <= 4) {
        int label = SDL_GetGamepadButtonLabel(om_input_pad, source - 1);
        if (label > 0 && label < (int)(sizeof labels / sizeof labels[0]))
            return labels[label];
    }
    return om_controls_pad_label(source);
}

int om_input_prompt_style(void)
{
    return om_input_style;
}
