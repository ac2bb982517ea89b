// Collects what the game printf logs (decomp channel, debug level) and the
// game channel's errors, for the engine-core tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "port/host/om_game.h"
#include "port/host/om_log.h"

namespace log_capture {

inline std::mutex m;
inline std::vector<std::string> lines;

inline void output(void *, int category, int priority, const char *message)
{
    std::lock_guard<std::mutex> l(m);
    if (category == OM_LOG_DECOMP && priority == SDL_LOG_PRIORITY_DEBUG)
        lines.push_back(message);
}

inline void install(void)
{
    SDL_SetLogOutputFunction(output, nullptr);
    SDL_SetLogPriority(OM_LOG_DECOMP, SDL_LOG_PRIORITY_DEBUG);
    std::lock_guard<std::mutex> l(m);
    lines.clear();
}

inline std::vector<std::string> take(void)
{
    std::lock_guard<std::mutex> l(m);
    std::vector<std::string> r;
    r.swap(lines);
    return r;
}

// Runs fn on a game thread that is expected to stop with a fatal error;
// returns the error text ("" when it did not stop that way).
inline void (*s_fn)(void);
inline int run_body(int, void *)
{
    s_fn();
    return 0;
}
inline std::string fatal_of(void (*fn)(void))
{
    if (!om_game_init(true, 60))
        return "no game thread";
    s_fn = fn;
    std::string text;
    if (om_game_start(run_body, 1, nullptr)) {
        SDL_LockMutex(om_game.mutex);
        while (om_game.state == OM_GAME_RUNNING)
            SDL_WaitCondition(om_game.cond, om_game.mutex);
        int s = om_game.state;
        SDL_UnlockMutex(om_game.mutex);
        if (s == OM_GAME_FATAL)
            text = om_game_error();
    }
    om_game_shutdown();
    return text;
}

} // namespace log_capture
