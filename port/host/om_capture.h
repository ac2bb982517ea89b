// Vblank captures: the list of trace-relative vblanks whose pictures the
// capture mode saves, the hand-over in which the game thread waits until the
// main thread has drawn and saved a listed frame, and the capture mode.
#pragma once

#include <stdint.h>

#include "port/host/sdl3/om_sdl3.h"

enum {
    OM_CAPTURE_MAX = 512,
    OM_CAPTURE_BEFORE = 3,          // a packet this many vblanks before a listed one is offered
    OM_CAPTURE_AFTER = 1,           // and this many after
    OM_CAPTURE_STEP_MS = 100,       // one wait of the game thread
    OM_CAPTURE_TIMEOUT_MS = 9999,   // the game thread gives up after more than this
    OM_CAPTURE_WATCHDOG_MS = 299999,
};

struct om_cap_s {
    int32_t list[OM_CAPTURE_MAX]; // sorted ascending, repeats allowed
    int count;
    SDL_Mutex *mutex;
    SDL_Condition *cond;
    uint64_t wanted;        // sequence number of the packet to save, 0 none; under the mutex
    int32_t wanted_vblank;  // its trace-relative vblank
    SDL_AtomicInt finished;
    // --capture-after: the vblanks count from the first delivered one at
    // which the 32-bit global at after_addr holds after_value (address 0:
    // from the trace's start). Game thread.
    uint32_t after_addr, after_value;
    bool anchored;
    uint32_t anchor; // the absolute vblank count at that one
};
extern om_cap_s om_cap;

// Reads the list (a file of "frame N" lines, or "N,N,..."); true when at
// least one vblank was read and the mutex and condition exist.
bool om_capture_start(const char *text);
// Reads --capture-after's NAME[+OFFSET]=VALUE (the names --poke takes); false,
// said on the standard error stream, when it cannot. In the boot layer.
bool om_capture_after(const char *text);
// Game thread, once per delivered vblank after the handlers.
void om_capture_vblank(void);
// Game thread, right after a frame packet was published; may block up to 10 s.
void om_capture_published(uint64_t sequence, int32_t vblank_count);
// Main thread: the sequence number of the packet to save (0 none) and its vblank.
uint64_t om_capture_wanted(int32_t *vblank);
void om_capture_release(void);
bool om_capture_finished(void);
int om_capture_cmp(const void *a, const void *b);

// The capture mode: returns the exit code.
int om_capture(const char *data_folder, const char *list, const char *folder, bool hardware_speed);
