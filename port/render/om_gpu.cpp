// The GPU job queue, under om_lock with the packet slots: a job's stamp and
// the publish that makes it due must agree on om_seq.
#include "port/render/om_gpu.h"

#include "port/render/om_packet.h"
#include "port/render/front/om_ps2tx.h"

const char *const om_be_job_names[OM_JOB_KINDS] = {
    "upload mesh", "upload texture", "upload sprites", "upload skin", "free mesh",
    "free texture", "free sprites", "free skin", "free host memory",
};

// The render targets' surface maker: the backend's surface table sets it on
// the main thread and clears it at its shutdown; the front end calls it on
// the game thread. It lives here, below both, like the jobs.
om_ps2tx_surf_make_fn om_ps2tx_surf_maker;

om_job_s *om_jobs;
uint32_t om_njobs, om_jobcap;

void om_gpu_queue(uint32_t kind, void *object)
{
    om_lock_take();
    void *data = om_jobs;
    if (om_packet_grow(&data, &om_jobcap, om_njobs, 1, sizeof(om_job_s))) {
        om_jobs = (om_job_s *)data;
        om_jobs[om_njobs++] = {kind, object, om_seq + 1};
    }
    om_lock_give();
}

// Uploads may run as soon as the main thread sees them. A free stamped N was
// queued while packet N was being built, so packet N may name the object: it
// runs only once the newest packet is N + 1 or later, all older packets
// being older still (blending draws only the newest packet's objects).
static bool om_gpu_runnable(const om_job_s *job, uint64_t sequence)
{
    return job->kind < OM_JOB_FREE_MESH || sequence > job->stamp;
}

uint32_t om_gpu_take(uint64_t sequence, om_job_s **jobs, uint32_t *capacity)
{
    om_lock_take();
    uint32_t given = 0, kept = 0;
    for (uint32_t i = 0; i < om_njobs; i++) {
        const om_job_s job = om_jobs[i];
        if (om_gpu_runnable(&job, sequence)) {
            void *data = *jobs;
            if (om_packet_grow(&data, capacity, given, 1, sizeof(om_job_s))) {
                *jobs = (om_job_s *)data;
                (*jobs)[given++] = job;
                continue;
            }
        }
        om_jobs[kept++] = job;
    }
    om_njobs = kept;
    om_lock_give();
    return given;
}
