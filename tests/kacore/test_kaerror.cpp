/*
 * Raises a fatal error on a game thread for each case and checks the report it leaves. The test
 * thread picks the case through g_case, starts the game thread and sleeps until the game state is
 * no longer running. It then compares the logged line, caught by capture(), and the text kept by
 * om_game_error(). g_case has to be set before the thread starts, and om_game_shutdown() ends each
 * round before the next om_game_init().
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "kacore/kaerror.h"
#include "port/host/om_game.h"
#include "port/host/om_log.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_errors;

void capture(void *, int category, int priority, const char *message)
{
    std::lock_guard<std::mutex> l(g_mutex);
    if (category == OM_LOG_GAME && priority == SDL_LOG_PRIORITY_ERROR)
        g_errors.push_back(message);
}

struct Case {
    const char *what;
    const char *file;
    int line;
    std::string message;
    std::string logged;
};

const Case *g_case;

int raise_error(int, void *)
{
    KaErrorProlog(g_case->file, g_case->line)("%s", g_case->message.c_str());
    return 0; // not reached
}

int wait_not_running()
{
    SDL_LockMutex(om_game.mutex);
    // The state is tested again after each wake-up, as a condition wait may return without a
    // signal.
    while (om_game.state == OM_GAME_RUNNING)
        SDL_WaitCondition(om_game.cond, om_game.mutex);
    int s = om_game.state;
    SDL_UnlockMutex(om_game.mutex);
    return s;
}

TEST(KaError, LogsTheReportAndStopsTheGameThreadFatally)
{
    SDL_SetLogOutputFunction(capture, nullptr);
    const std::string long_message(5000, 'm');
    const std::string long_name(300, 'n');
    // The last row reaches the second limit: 10 + 300 + 6 + 4095 = 4411 characters, cut to 4351.
    // The row before it makes 4120 and is cut in the message alone.
    const Case cases[] = {
        {"the name after the last backslash", "c:\\src\\kacore\\kafile", 120, "bad 5", "KaError - kafile(120) : bad 5"},
        {"a name without backslashes is kept whole", "heap", 81, "too big", "KaError - heap(81) : too big"},
        {"forward slashes are part of the name", "port/data/om_heap.cpp", 7, "x", "KaError - port/data/om_heap.cpp(7) : x"},
        {"the message is cut to 4095", "kadat.c", 344, long_message,
         "KaError - kadat.c(344) : " + long_message.substr(0, 4095)},
        {"the report is cut to 4351", long_name.c_str(), 1, long_message,
         ("KaError - " + long_name + "(1) : " + long_message).substr(0, 4351)},
    };
    for (const Case &c : cases) {
        g_errors.clear();
        ASSERT_TRUE(om_game_init(true, 60));
        g_case = &c;
        ASSERT_TRUE(om_game_start(raise_error, 1, nullptr));
        EXPECT_EQ(wait_not_running(), OM_GAME_FATAL) << c.what;
        ASSERT_EQ(g_errors.size(), 1u) << c.what;
        EXPECT_EQ(g_errors[0], c.logged) << c.what;
        EXPECT_EQ(std::string(om_game_error()), c.logged.substr(0, 511)) << c.what;
        om_game_shutdown();
    }
}

} // namespace
