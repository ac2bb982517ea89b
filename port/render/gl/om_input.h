// Input devices: the keyboard and one SDL gamepad turned, once per window
// frame, into the console pad's state; the gamepad's rumble from the
// console's motors; the button-prompt style; typed keys for the game's name
// pages; gamepads coming and going; and the listen mode in which the
// overlay's controls panel learns a binding. Main thread only.
#pragma once

#include "port/host/om_controls.h"
#include "port/host/om_pad.h"
#include "port/host/sdl3/om_sdl3.h"

#include <stdint.h>

enum {
    OM_INPUT_LISTEN_OFF = 0,
    OM_INPUT_LISTEN_GAMEPAD = 1,
    OM_INPUT_LISTEN_KEYBOARD = 2,
};

// What listen mode heard (besides a gamepad source or a scancode).
enum {
    OM_INPUT_HEARD_NOTHING = -1,
    OM_INPUT_HEARD_CANCEL = 0,
};

enum {
    OM_INPUT_KEYS = 512,             // scancodes a keyboard binding may name: 1..511
    OM_INPUT_LISTEN_TRIGGER = 16384, // a trigger pulled this far is heard
    OM_INPUT_ACTIVE_LOW = 63,        // a stick byte at or beyond these is gamepad use
    OM_INPUT_ACTIVE_HIGH = 193,
    OM_INPUT_RUMBLE_MS = 250,        // each rumble request lasts this long
    OM_INPUT_RUMBLE_REPEAT_MS = 125, // and is renewed this often while it holds
    OM_INPUT_DEADZONE_MAX = 90,      // percent
};

// The last rumble request sent.
struct om_input_rumble_s {
    Uint16 low;  // low-frequency (large motor) strength
    Uint16 high; // high-frequency (small motor) strength
    Uint64 ms;   // when it was sent
};

void om_input_set_controls(const om_controls_s *controls);
void om_input_event(const SDL_Event *event);
void om_input_poll(bool keyboard_for_game);
void om_input_shutdown(void);

// Listen mode: OM_INPUT_LISTEN_*; starting or stopping forgets what was heard.
void om_input_listen(int mode);
// What listen mode heard, once: OM_INPUT_HEARD_NOTHING, OM_INPUT_HEARD_CANCEL
// (Escape), a gamepad source (button + 1, or 256 + trigger axis) or, when
// listening to the keyboard, a scancode.
int om_input_heard(void);
om_pad_state_s om_input_last(void);
const char *om_input_pad_name(void);
// The face label SDL gives the open gamepad's button of a source 1..4, else
// the source's generic label (null for no source).
const char *om_input_pad_label(int source);
// 1..5 as chosen by the last poll; 0 before it.
int om_input_prompt_style(void);

// The steps of one poll, on the state given.
void om_input_gamepad(SDL_Gamepad *pad, const om_controls_s *controls, om_pad_state_s *state);
// The same from sampled buttons (SDL numbers) and axes.
void om_input_map_gamepad(const bool buttons[SDL_GAMEPAD_BUTTON_COUNT], const Sint16 axes[SDL_GAMEPAD_AXIS_COUNT],
                          const om_controls_s *controls, om_pad_state_s *state);
void om_input_stick(Sint16 x, Sint16 y, int deadzone, Uint8 *out_x, Uint8 *out_y);
// keys: OM_INPUT_KEYS entries, indexed by scancode.
void om_input_keyboard(const bool *keys, const om_controls_s *controls, om_pad_state_s *state);

// What the poll takes from the host: milliseconds for the rumble's timing,
// the keyboard state (OM_INPUT_KEYS bools) and the window with the keyboard
// focus; SDL's by default.
struct om_input_host_s {
    Uint64 (*now_ms)(void);
    const bool *(*keyboard)(void);
    SDL_Window *(*focus)(void);
};
extern om_input_host_s om_input_host;

// Module state.
extern om_controls_s om_input_controls;
extern SDL_Gamepad *om_input_pad;
extern int om_input_listening;
extern int om_input_heard_source;
extern om_pad_state_s om_input_sent;
extern SDL_Window *om_input_typing;
extern bool om_input_naming;
extern bool om_input_keyboard_on;
extern bool om_input_keys_used;
extern int om_input_style;
extern int om_input_deck; // -1 until asked
extern om_input_rumble_s om_input_rumbling;
