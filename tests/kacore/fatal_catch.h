// Catches the engine's fatal error in the calling thread: the game thread's
// fatal hook throws the text back to the test instead of parking a thread.
#pragma once

#include <string>

#include "port/host/om_game.h"

namespace fatal_catch {

struct stop_s {
    std::string text;
};

inline void thrower(const char *text)
{
    throw stop_s{text};
}

// Runs fn; the fatal error's text, or "" when fn returned.
template <class F> std::string of(F fn)
{
    om_game_on_fatal(thrower);
    std::string text;
    try {
        fn();
    } catch (const stop_s &s) {
        text = s.text;
    }
    om_game_on_fatal(nullptr);
    return text;
}

} // namespace fatal_catch
