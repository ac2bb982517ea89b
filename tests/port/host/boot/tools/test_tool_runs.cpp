// The capture and dump modes on a fixture disc with fake game mains: a game
// that ends before the last listed vblank fails the run, each in a child
// process (the modes end the game thread, and GL stays in the child).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/main.h"
#include "port/host/boot/om_boot.h"
#include "port/host/om_capture.h"
#include "port/host/om_game.h"
#include "port/host/boot/om_tools.h"
#include "tests/port/host/boot/om_boot_fixture.h"
#include "tests/port/host/boot/check/om_run_fork.h"

namespace {

int returns_at_once(int, void *)
{
    return 0;
}

int stops_on_an_error(int, void *)
{
    om_game_fatal("the fixture's game stops here");
}

struct mode_s {
    const char *name;
    std::function<int(const om_boot_fixture_s &, const std::string &out)> run;
    const char *early; // the line for a game that ended before the list did
};

const mode_s modes[] = {
    {"capture", [](const om_boot_fixture_s &fx, const std::string &out) { return om_capture(fx.data.c_str(), "5", out.c_str(), false); },
     "Varlodex: Olmrake: capture: the game stopped or the watchdog ran out before the last frame\n"},
    {"dump", [](const om_boot_fixture_s &fx, const std::string &out) { return om_dump_run(fx.data.c_str(), "5", out.c_str(), true, false); },
     "Varlodex: Olmrake: dump: the game stopped or the watchdog ran out before the last vblank\n"},
};

struct main_s {
    const char *what;
    om_game_main_fn main;
    const char *state;
    const char *err; // the whole standard error but for the mode's early line
};

const main_s mains[] = {
    {"a game that returns", returns_at_once, "returned from main", ""},
    {"a game that stops on an error", stops_on_an_error, "stopped by a fatal error",
     "Varlodex: Olmrake: the fixture's game stops here\n"},
};

TEST(ToolRuns, AGameThatEndsBeforeTheLastListedVblankFailsTheRun)
{
    om_boot_fixture_s fx;
    ASSERT_TRUE(om_boot_fixture(&fx, "test_tool_runs/disc"));
    for (const mode_s &mode : modes) {
        for (const main_s &m : mains) {
            std::string dir = fx_tmp(std::string("test_tool_runs/") + mode.name);
            om_fork_result_s r = om_fork_run(dir, [&] {
                om_boot_main = m.main;
                return mode.run(fx, dir + "out/");
            });
            std::string what = std::string(mode.name) + ", " + m.what;
            EXPECT_EQ(r.code, 1) << what << "\n" << r.err;
            std::string state = std::string(mode.name) + ": 0 stubs and 0 near-match functions hit; the game thread " +
                                m.state + "\n";
            EXPECT_NE(r.out.find(state), std::string::npos) << what << "\n" << r.out;
            // A fatal stop says why itself; only a game that merely ended
            // gets the mode's line.
            std::string err = m.main == returns_at_once ? mode.early : m.err;
            EXPECT_EQ(r.err, err) << what;
        }
    }
}

// The modes start the game through the boot's main function: a build or
// test that left none gets the no-game-thread line, not a thread running
// nothing.
TEST(ToolRuns, NoMainFunctionIsNoGameThread)
{
    om_boot_fixture_s fx;
    ASSERT_TRUE(om_boot_fixture(&fx, "test_tool_runs/no-main"));
    std::string dir = fx_tmp("test_tool_runs/no-main-run");
    om_fork_result_s r = om_fork_run(dir, [&] {
        om_boot_main = nullptr;
        return om_dump_run(fx.data.c_str(), "5", (dir + "out/").c_str(), true, false);
    });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Varlodex: Olmrake: no game thread: no main function for the game\n");
}

} // namespace
