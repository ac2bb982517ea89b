// Name entry by keyboard: the hand-over between the main thread's input
// layer, which passes typed keys and the device in use, and the game's
// name pages on the game thread, which say when typing is wanted. Keys
// cross in a ring under a spinlock; the two flags are atomics.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

#include <stdint.h>

enum {
    OM_NAMEENTRY_RING = 32,
    OM_NAMEENTRY_BACKSPACE = 8,
    OM_NAMEENTRY_ENTER = 13,
    OM_NAMEENTRY_ESCAPE = 27,
};

struct om_nameentry_s {
    SDL_SpinLock lock;              // guards ring, head and count
    SDL_AtomicInt wanted;           // 1 while a name page accepts typing (game thread writes)
    SDL_AtomicInt keyboard;         // 1 keyboard in use, 0 gamepad (input side writes)
    uint8_t ring[OM_NAMEENTRY_RING]; // typed keys, oldest at head
    int32_t head;                   // 0..31
    int32_t count;                  // 0..32
};
extern om_nameentry_s om_nameentry;

// Main thread.
bool om_nameentry_wanted(void);
void om_nameentry_set_keyboard(bool keyboard);
bool om_nameentry_keyboard(void);
// Queues one key: a..z fold to A..Z; A..Z, 0..9, space, backspace, enter
// and escape are kept, anything else and everything while no name page
// wants typing is dropped, as is a key that finds the ring full.
void om_nameentry_type(int key);
