// The console pad on host input: one posted pad state, written by the input
// code on the main thread and read by the console pad calls (sdk/libpad) on
// the game thread, and the two motor values the game sets, read back for the
// host gamepad's rumble. Everything shared between the two threads is
// guarded by one mutex.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

// Button bits of the pad state and of the engine's button word (1 = held).
enum {
    OM_PAD_L2 = 0x0001,
    OM_PAD_R2 = 0x0002,
    OM_PAD_L1 = 0x0004,
    OM_PAD_R1 = 0x0008,
    OM_PAD_TRIANGLE = 0x0010,
    OM_PAD_CIRCLE = 0x0020,
    OM_PAD_CROSS = 0x0040,
    OM_PAD_SQUARE = 0x0080,
    OM_PAD_SELECT = 0x0100,
    OM_PAD_L3 = 0x0200,
    OM_PAD_R3 = 0x0400,
    OM_PAD_START = 0x0800,
    OM_PAD_UP = 0x1000,
    OM_PAD_RIGHT = 0x2000,
    OM_PAD_DOWN = 0x4000,
    OM_PAD_LEFT = 0x8000,
};

// Pad state, as posted and as pad scripts produce it (8 bytes).
typedef struct om_pad_state_s {
    Uint16 buttons; // 0: little-endian, bits above, 1 = pressed
    Uint8 lx;       // 2: left stick X, 0..255, 128 at rest
    Uint8 ly;       // 3: left stick Y
    Uint8 rx;       // 4: right stick X
    Uint8 ry;       // 5: right stick Y
    Uint8 l2;       // 6: L2 pressure
    Uint8 r2;       // 7: R2 pressure
} om_pad_state_s;
static_assert(sizeof(om_pad_state_s) == 8, "pad state is 8 bytes");

// The console controller's report (DualShock 2, analog, with pressures).
enum {
    OM_PAD_REPORT_SIZE = 20,
    OM_PAD_STATUS_OK = 0x00,
    OM_PAD_MODE_DUALSHOCK2 = 0x79, // type 7, 9 data half-words follow
    OM_PAD_PRESSED = 0xFF,
};
// Report byte offsets.
enum {
    OM_PAD_R_STATUS = 0,
    OM_PAD_R_MODE = 1,
    OM_PAD_R_BUTTONS_HI = 2, // inverted high byte of the buttons
    OM_PAD_R_BUTTONS_LO = 3, // inverted low byte
    OM_PAD_R_RX = 4,
    OM_PAD_R_RY = 5,
    OM_PAD_R_LX = 6,
    OM_PAD_R_LY = 7,
    OM_PAD_R_PRESSURES = 8, // right, left, up, down, triangle, circle, cross, square, L1, R1
    OM_PAD_R_L2 = 18,
    OM_PAD_R_R2 = 19,
};

// Before anything is posted: no buttons, sticks at 128, pressures 0.
extern const om_pad_state_s om_pad_idle;

// The posted state, the port-open flags (game thread only) and the motor
// bytes {small motor, large motor}; om_pad_input and om_pad_act are read
// and written only between om_pad_lock and om_pad_unlock.
extern om_pad_state_s om_pad_input;
extern Uint8 om_pad_open[2];
extern Uint8 om_pad_act[2];

void om_pad_lock(void);
void om_pad_unlock(void);

// Main thread: posts the state.
void om_pad_set(const om_pad_state_s *state);
// Main thread: the motors as the game last set them.
void om_pad_motors(Uint8 *small_motor, Uint8 *large_motor);
// The 20-byte report of a state.
void om_pad_frame(const om_pad_state_s *state, Uint8 report[OM_PAD_REPORT_SIZE]);
