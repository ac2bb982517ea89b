// port/render/om_fog: see om_fog.h.
#include "port/render/om_fog.h"

SDL_AtomicInt om_lgt_fog_percent = {OM_FOG_PERCENT_MAX};
SDL_AtomicInt om_lgt_blur = {1};
SDL_AtomicInt om_lgt_haze = {1};

// Each value is stored as given in its own atomic step, so a reader may briefly see the new
// percent beside the old blur or haze.
void om_fog_options(int32_t percent, uint8_t blur, uint8_t haze)
{
    SDL_SetAtomicInt(&om_lgt_fog_percent, percent);
    SDL_SetAtomicInt(&om_lgt_blur, blur);
    SDL_SetAtomicInt(&om_lgt_haze, haze);
}
