// The 3D font's prompt hand-over.
#include "game/om_font3d.h"

#include <string.h>

// Keeps one prompt table behind a spinlock: one call overwrites it whole, the other copies it out,
// so neither meets a half-written table.
static SDL_SpinLock om_font3d_lock;
static om_prompt_s om_font3d_next[OM_PROMPTS];
static uint8_t om_font3d_handed;

void om_font3d_prompts(const om_prompt_s prompts[OM_PROMPTS])
{
    SDL_LockSpinlock(&om_font3d_lock);
    memcpy(om_font3d_next, prompts, sizeof om_font3d_next);
    om_font3d_handed = 1;
    SDL_UnlockSpinlock(&om_font3d_lock);
}

bool om_font3d_prompts_take(om_prompt_s out[OM_PROMPTS])
{
    SDL_LockSpinlock(&om_font3d_lock);
    // Nothing clears the flag, so later takes return the same table again.
    bool handed = om_font3d_handed != 0;
    if (handed)
        memcpy(out, om_font3d_next, sizeof om_font3d_next);
    SDL_UnlockSpinlock(&om_font3d_lock);
    return handed;
}
