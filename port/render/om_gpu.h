// The GPU job queue. Objects that live on the GPU are never made or deleted
// off the main thread: their owners (game thread, loader threads) queue jobs,
// and the main thread runs them before it draws. Uploads run at the next
// take; a free waits until the newest packet taken is newer than every packet
// that may still name the object.
#pragma once

#include <stdint.h>

// Job kinds; their names are om_be_job_names[kind]. Uploads are below
// OM_JOB_FREE_MESH.
enum {
    OM_JOB_UPLOAD_MESH = 0,    // a decoded mesh
    OM_JOB_UPLOAD_TEX = 1,     // a decoded texture
    OM_JOB_UPLOAD_SPRITES = 2, // a decoded sprite set
    OM_JOB_UPLOAD_SKIN = 3,    // a decoded skinned mesh
    OM_JOB_FREE_MESH = 4,
    OM_JOB_FREE_TEX = 5,
    OM_JOB_FREE_SPRITES = 6,
    OM_JOB_FREE_SKIN = 7,
    OM_JOB_FREE_HOST = 8, // a host block that drawn packets may still point into
    OM_JOB_KINDS = 9
};
extern const char *const om_be_job_names[OM_JOB_KINDS];

typedef struct om_job_s {
    uint32_t kind;
    void *object;
    uint64_t stamp; // the sequence the packet being built at queue time gets
} om_job_s;

// The queue, under om_lock (port/render/om_packet.h).
extern om_job_s *om_jobs;
extern uint32_t om_njobs, om_jobcap;

// Any thread: appends {kind, object, om_seq + 1}. A job that the queue
// cannot grow for is lost without a message.
void om_gpu_queue(uint32_t kind, void *object);

// Main thread, before drawing the newest packet (sequence: its sequence, 0
// when there is none): moves the runnable jobs, in queue order, into the
// caller's array *jobs from its start (grown as needed; the caller keeps it
// and its *capacity between frames and runs the jobs in order) and returns
// how many.
// A job that the caller's array cannot grow for stays queued.
uint32_t om_gpu_take(uint64_t sequence, om_job_s **jobs, uint32_t *capacity);
