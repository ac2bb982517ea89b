// Input devices. The pad reads of the console side take the state from here
// once they land; until then this layer keeps the bindings and the gamepad.
#include "port/render/om_input.h"

#include "port/host/om_log.h"

om_controls_s om_input_controls;
bool om_input_keyboard;
static SDL_GameController *om_input_pad;

void om_input_set_controls(const om_controls_s *controls)
{
    om_input_controls = *controls;
}

void om_input_event(const SDL_Event *event)
{
    if (event->type == SDL_CONTROLLERDEVICEADDED && !om_input_pad) {
        om_input_pad = SDL_GameControllerOpen(event->cdevice.which);
        if (om_input_pad)
            SDL_LogInfo(OM_LOG_INPUT, "gamepad: %s", SDL_GameControllerName(om_input_pad));
    } else if (event->type == SDL_CONTROLLERDEVICEREMOVED && om_input_pad &&
               SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(om_input_pad)) == event->cdevice.which) {
        SDL_GameControllerClose(om_input_pad);
        om_input_pad = nullptr;
    }
}

void om_input_poll(bool keyboard_for_game)
{
    om_input_keyboard = keyboard_for_game;
}

void om_input_shutdown(void)
{
    SDL_StopTextInput();
    if (om_input_pad)
        SDL_GameControllerClose(om_input_pad);
    om_input_pad = nullptr;
}
