// The 3D font's button prompts: the input layer on the main thread hands
// over the newest prompt table, the game thread's text drawing copies it
// out; the two meet only under the 3D font's spinlock, one copy each.
#pragma once

#include "port/host/om_controls.h"

static_assert(sizeof(om_prompt_s) * OM_PROMPTS == 392, "the prompt table is 392 bytes");

// Main thread: copies the table and marks it handed over.
void om_font3d_prompts(const om_prompt_s prompts[OM_PROMPTS]);
// Game thread: copies the newest table out; false (out untouched) while
// nothing was handed over yet.
bool om_font3d_prompts_take(om_prompt_s out[OM_PROMPTS]);
