// The game-state snapshot: what other threads may know of the game, copied
// by the game thread at every screen swap.
#pragma once

#include <stdint.h>

struct om_presence_s {
    uint8_t valid;          // 0x00: 1 once a frame was swapped
    int32_t level;          // 0x04: Level
    int32_t hub;            // 0x08: Hub
    int32_t mode;           // 0x0C: GameMode
    int32_t cutmovie;       // 0x10: -1 none, 0 the title movie
    int32_t menu;           // 0x14: the cursor's menu id, -1 none
    int32_t bonus;          // 0x18: Bonus
    uint8_t paused;         // 0x1C
    uint8_t loading;        // 0x1D: a background load runs
    uint8_t demo;           // 0x1E
    uint8_t time_trial;     // 0x1F
    uint8_t minigame;       // 0x20
    int32_t minigame_fruit; // 0x24
    int32_t minigame_best;  // 0x28
    uint32_t level_kind;    // 0x2C: the level table's flags (0x0002 boss level)
    uint32_t level_progress; // 0x30
    uint32_t percent;       // 0x34
    uint32_t crystals;      // 0x38
    uint32_t gems;          // 0x3C
    uint32_t relics;        // 0x40
    char level_name[40];    // 0x44: printable ASCII, zero-ended
    char hub_name[40];      // 0x6C
    char room_word[40];     // 0x94: the game's word for the hub room
};
static_assert(sizeof(om_presence_s) == 188, "game-state snapshot");

// The snapshot itself, unlocked: only the crash report reads it this way and
// accepts a record that is being copied at that moment.
const om_presence_s *om_presence_peek(void);

// At every screen swap, on the game thread: builds the record from the
// game's state of this frame boundary and copies it into the snapshot under
// the lock.
void om_presence_swap(void);
// Copies the snapshot out under the lock (the window thread).
void om_presence_poll(om_presence_s *out);
