// An injected clock for tests: time stands still until a test moves it, and
// sleeping to a deadline blocks until the test's time reaches it. A thread may
// also give itself a step, which moves only its own reading of time forward by
// that much after every read (for the time-outs of one caller).
#pragma once

#include <condition_variable>
#include <mutex>

#include "port/host/om_clock.h"

namespace fake_time {

inline std::mutex m;
inline std::condition_variable cv;
inline uint64_t now_ns;
inline bool released;
inline thread_local uint64_t step_ns;
inline thread_local uint64_t offset_ns;

inline uint64_t now(void)
{
    std::lock_guard<std::mutex> l(m);
    uint64_t r = now_ns + offset_ns;
    offset_ns += step_ns;
    return r;
}

inline void sleep_until(uint64_t deadline)
{
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return now_ns >= deadline || released; });
}

inline void set(uint64_t t)
{
    std::lock_guard<std::mutex> l(m);
    now_ns = t;
    cv.notify_all();
}

inline void install(uint64_t start)
{
    {
        std::lock_guard<std::mutex> l(m);
        now_ns = start;
        released = false;
    }
    step_ns = 0;
    offset_ns = 0;
    om_time_source = {now, sleep_until};
}

// Lets sleepers go (call before stopping a clock thread that sleeps here).
inline void release(void)
{
    std::lock_guard<std::mutex> l(m);
    released = true;
    cv.notify_all();
}

inline void restore(void)
{
    release();
    om_time_source = om_time_source_platform;
}

} // namespace fake_time
