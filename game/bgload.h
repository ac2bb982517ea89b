// The background loader: a second console thread that loads while the game
// thread draws a loading screen, the two handing over at every vblank.
#pragma once

#include <stdint.h>

#include "kaps2/ps2video.h"
#include "sdk/kernel.h"

enum {
    BGLOAD_STACK_SIZE = 0x48000,
    BGLOAD_PRIORITY = 2,      // the loader's; the game thread has 1 and wins
    BGLOAD_GAME_PRIORITY = 1,
};

// The game's super buffer, into which every level load reads front to back:
// start (null before start-up), end, and the start each load reads from.
extern unsigned char *superbuffer_base;
extern unsigned char *superbuffer_end;
extern unsigned char *superbuffer_reset_base;

extern int32_t thread_id;
extern int32_t sem_id;
extern int32_t loadthread_id;
// 0 while loading, 1 once the loader entry's work is done, 2 once a screen
// began its fade-out. The only value both threads touch.
extern int32_t bgload_complete;
extern ThreadParam th_param;
extern SemaParam sem_param;
extern uint8_t loadstackmem[BGLOAD_STACK_SIZE];
extern KaVBlankHandler vblank_handler;

// Once, at start-up: the game thread's priority, the vblank semaphore and
// the vblank handler.
void BGLoadInit(void);
// Creates and starts the loader on entry; it runs at the next hand-over.
void BGLoadStart(void (*entry)(void *));
// Game thread: lets the loader run until the next vblank.
void BGSuspendMain(void);
// The vblank handler: wakes the game thread, stops the loader and shows the
// loading frame.
void VBlankFn(void);
// Ends the loader.
void BGLoadEnd(void);
// Names the current loading step in load_txt.
void LoadScreen(const char *msg);
