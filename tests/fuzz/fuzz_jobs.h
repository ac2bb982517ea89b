// What the main thread does with the GPU job queue, for fuzz drivers that
// have no main thread: uploads need nothing without a GPU, and the frees
// release their host objects. Without it every texture, mesh or block a
// driver's inputs free stays queued, and a long run runs out of memory.
#pragma once

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_gpu.h"
#include "port/render/om_skin.h"
#include "port/render/om_tex.h"
#include "port/render/om_vif.h"

namespace fuzz_jobs {

inline void drain()
{
    for (uint32_t i = 0; i < om_njobs; i++) {
        void *o = om_jobs[i].object;
        switch (om_jobs[i].kind) {
        case OM_JOB_FREE_TEX:
            om_tex_free((om_tex *)o);
            SDL_free(o);
            break;
        case OM_JOB_FREE_MESH:
            om_vif_free((om_mesh *)o);
            SDL_free(o);
            break;
        case OM_JOB_FREE_SKIN:
            om_vif_skin_free((om_skin_mesh *)o);
            SDL_free(o);
            break;
        case OM_JOB_FREE_HOST:
            SDL_free(o);
            break;
        default:
            break;
        }
    }
    om_njobs = 0;
}

} // namespace fuzz_jobs
