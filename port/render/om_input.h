// Input devices: the keyboard and the first gamepad, turned into the
// console pad's state.
#pragma once

#include "port/host/om_controls.h"
#include "port/host/sdl3/om_sdl3.h"

void om_input_set_controls(const om_controls_s *controls);
void om_input_event(const SDL_Event *event);
void om_input_poll(bool keyboard_for_game);
void om_input_shutdown(void);

// The bindings in use, and whether the keyboard counted at the last poll.
extern om_controls_s om_input_controls;
extern bool om_input_keyboard;
extern int om_input_gamepads; // attached now
