// Input devices. The console pad's state from the keyboard and gamepads
// comes with the pad layer, which is not in this build yet: this layer
// keeps the bindings, follows gamepads coming and going, and remembers
// whether the keyboard is the game's.
#include "port/render/om_input.h"

#include "port/host/om_log.h"

om_controls_s om_input_controls;
bool om_input_keyboard;
int om_input_gamepads;
static SDL_Window *om_input_window;

void om_input_set_controls(const om_controls_s *controls)
{
    om_input_controls = *controls;
}

void om_input_event(const SDL_Event *event)
{
    if (event->type == SDL_EVENT_GAMEPAD_ADDED) {
        om_input_gamepads++;
        SDL_LogInfo(OM_LOG_INPUT, "gamepad %d added", (int)event->cdevice.which);
    } else if (event->type == SDL_EVENT_GAMEPAD_REMOVED && om_input_gamepads > 0) {
        om_input_gamepads--;
        SDL_LogInfo(OM_LOG_INPUT, "gamepad %d removed", (int)event->cdevice.which);
    }
}

void om_input_poll(bool keyboard_for_game)
{
    om_input_keyboard = keyboard_for_game;
    if (!om_input_window)
        om_input_window = SDL_GL_GetCurrentWindow();
}

void om_input_shutdown(void)
{
    if (om_input_window)
        SDL_StopTextInput(om_input_window);
    om_input_window = nullptr;
    om_input_gamepads = 0;
}
