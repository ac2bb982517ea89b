// The protective mask: gained from crates, lost to hits, three of them make
// the player invincible for a while; it hovers beside the player, and a lost
// mask bursts into feathers.
#pragma once

#include <stdint.h>

#include "game/creature.h"
#include "game/game.h"

enum {
    MASK_FEATHERS = 4,
    // The character whose model is the mask, and the one of its feathers.
    MASK_CHARACTER = 3,
    MASK_FEATHER_CHARACTER = 11,
    // The mask's idle action.
    MASK_ACTION = 34,
    // The menu that shows the mask's spoken hint.
    MASK_HINT_MENU = 33,
};
// A ground height meaning no ground.
#define MASK_NO_GROUND 2000000.0f

extern MaskInfo Mask;
extern MaskFeathersInfo MaskFeathers[MASK_FEATHERS];
extern int32_t i_maskfeathers;
// Per-object lights for the mask; on unless a debug switch turns them off.
extern int32_t LIGHTMASK;

// Called by the crates and the player's hits (mask record, where it appears
// or null), the player's tick (mask, the player's body).
void NewMask(MaskInfo *mask, struct kavec_s *position);
void LoseMask(struct obj_s *body);
void UpdateMask(MaskInfo *mask, struct obj_s *body);
void AddMaskFeathers(MaskInfo *mask);
// Builds the mask's matrix scaled by k (and its shadow's, when given); with
// an attachment matrix an invincible mask is worn there.
void MakeMaskMatrix(MaskInfo *mask, struct kamtx_s *m, struct kamtx_s *shadow, const struct kamtx_s *attach,
                    float k);

// The player's attachment slot the mask is worn at this tick, or -1 for none
// (then it takes the last matrix's place). a, b and f are the player's hold
// flag, hold count and frame into the hold.
int MaskAttachSlot(int level, int character, int count, int a, int b, int f);
// 1 while the mask's hint page should stay open.
int MaskHintShown(const MaskInfo *mask);
