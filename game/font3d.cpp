// The 3D font: the button prompts handed over from the input layer.
#include "game/font3d.h"

#include "port/host/om_controls.h"

#include <string.h>

static_assert(sizeof(om_prompt_s) * OM_PROMPTS == 392, "the prompt table is 392 bytes");

static SDL_SpinLock om_font3d_lock;
static om_prompt_s om_font3d_next[OM_PROMPTS];
static uint8_t om_font3d_handed;

void om_font3d_prompts(const om_prompt_s *prompts)
{
    SDL_LockSpinlock(&om_font3d_lock);
    memcpy(om_font3d_next, prompts, sizeof om_font3d_next);
    om_font3d_handed = 1;
    SDL_UnlockSpinlock(&om_font3d_lock);
}

bool om_font3d_prompts_take(om_prompt_s *out)
{
    SDL_LockSpinlock(&om_font3d_lock);
    bool handed = om_font3d_handed != 0;
    if (handed)
        memcpy(out, om_font3d_next, sizeof om_font3d_next);
    SDL_UnlockSpinlock(&om_font3d_lock);
    return handed;
}

font3dobj_s Font3DObjTab[FONT3D_LETTERS];
