// The main thread's GPU job queue: game-thread code that lets go of a GPU
// object queues a free job for it; the renderer frees the object once no
// frame in flight uses it.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Free kinds recorded by the loaders for the objects they make.
enum { OM_GPU_FREE_GEOMETRY = 4, OM_GPU_FREE_FACING = 6 };
enum { OM_GPU_QUEUE_START = 256 };

typedef struct om_gpu_job_s {
    uint32_t kind;
    void *object;
    uint64_t after; // the first frame packet that no longer uses the object
} om_gpu_job_s;

// The sequence number of the frame packet being built; its builder keeps it.
extern uint64_t om_gpu_building;

// Appends {kind, object, om_gpu_building + 1} under the queue's mutex; a job
// that does not fit a queue that cannot grow is dropped.
void om_gpu_queue(uint32_t kind, void *object);
// The main thread's side: moves up to max queued jobs, oldest first, to out;
// returns how many.
size_t om_gpu_take(om_gpu_job_s *out, size_t max);
