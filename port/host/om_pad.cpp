// The posted pad state and the report builder (see om_pad.h).
#include "port/host/om_pad.h"

const om_pad_state_s om_pad_idle = {0, 128, 128, 128, 128, 0, 0};

om_pad_state_s om_pad_input = om_pad_idle;
Uint8 om_pad_open[2];
Uint8 om_pad_act[2];

// Created by whichever thread comes first; never destroyed (the game thread
// may still read the pad while the program ends).
static SDL_Mutex *om_pad_mutex;
static SDL_InitState om_pad_mutex_init;

void om_pad_lock(void)
{
    if (SDL_ShouldInit(&om_pad_mutex_init)) {
        om_pad_mutex = SDL_CreateMutex();
        SDL_SetInitialized(&om_pad_mutex_init, true);
    }
    SDL_LockMutex(om_pad_mutex);
}

void om_pad_unlock(void)
{
    SDL_UnlockMutex(om_pad_mutex);
}

void om_pad_set(const om_pad_state_s *state)
{
    om_pad_lock();
    om_pad_input = *state;
    om_pad_unlock();
}

void om_pad_motors(Uint8 *small_motor, Uint8 *large_motor)
{
    om_pad_lock();
    *small_motor = om_pad_act[0];
    *large_motor = om_pad_act[1];
    om_pad_unlock();
}

// The buttons whose pressure bytes 8 to 17 report, in report order.
static const Uint16 om_pad_pressure_bits[10] = {
    OM_PAD_RIGHT, OM_PAD_LEFT, OM_PAD_UP, OM_PAD_DOWN, OM_PAD_TRIANGLE,
    OM_PAD_CIRCLE, OM_PAD_CROSS, OM_PAD_SQUARE, OM_PAD_L1, OM_PAD_R1,
};

void om_pad_frame(const om_pad_state_s *state, Uint8 report[OM_PAD_REPORT_SIZE])
{
    Uint16 held = state->buttons;
    report[OM_PAD_R_STATUS] = OM_PAD_STATUS_OK;
    report[OM_PAD_R_MODE] = OM_PAD_MODE_DUALSHOCK2;
    report[OM_PAD_R_BUTTONS_HI] = (Uint8)~(held >> 8);
    report[OM_PAD_R_BUTTONS_LO] = (Uint8)~held;
    report[OM_PAD_R_RX] = state->rx;
    report[OM_PAD_R_RY] = state->ry;
    report[OM_PAD_R_LX] = state->lx;
    report[OM_PAD_R_LY] = state->ly;
    for (int i = 0; i < 10; i++)
        report[OM_PAD_R_PRESSURES + i] = (held & om_pad_pressure_bits[i]) ? OM_PAD_PRESSED : 0;
    report[OM_PAD_R_L2] = state->l2;
    report[OM_PAD_R_R2] = state->r2;
}
