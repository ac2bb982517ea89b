// Two generated stub sites: FixtureStubA (no result, with a retail address)
// and FixtureStubB (a float result, no address in the fixture table).
#include "port/host/om_stubs.h"
#include "port/host/om_log.h"
#include "tests/port/host/om_test_child.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>

void FixtureStubA(int mode);
float FixtureStubB(void);

namespace {

std::string report()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    unsigned nears = 99;
    unsigned n = om_stub_report(f, &nears);
    fclose(f);
    std::string out = text;
    free(text);
    return std::to_string(n) + "/" + std::to_string(nears) + "\n" + out;
}

// Each death case runs in a fresh process with an undecided mode.
void hit_with_env(const char *value)
{
    if (value)
        setenv("OLMRAKE_STUBS", value, 1);
    else
        unsetenv("OLMRAKE_STUBS");
    om_stub_mode = -1;
    FixtureStubA(1);
    fprintf(stderr, "went on\n");
    exit(0);
}

} // namespace

TEST(StubsDeath, TheEnvironmentDecides)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *abort_line = "Varlodex: Olmrake: stub hit: FixtureStubA \\(game/fixture, 0x00123400\\): dead unit\n"
                             "Varlodex: Olmrake: aborting; set OLMRAKE_STUBS=continue to log stub hits and go on\n";
    EXPECT_DEATH(hit_with_env(nullptr), abort_line);
    EXPECT_DEATH(hit_with_env("Continue"), abort_line);
    EXPECT_DEATH(hit_with_env(""), abort_line);
    EXPECT_EXIT(hit_with_env("continue"), testing::ExitedWithCode(0), "stub hit: FixtureStubA.*\nwent on");
}

// The first hit's line reaches the log file as well (once: the standard
// error stream keeps its own line).
void hit_into_a_log_file(const std::string &path)
{
    static char arg0[] = "test_stubs";
    static char *argv[] = {arg0, nullptr};
    om_log_init(1, argv);
    if (!om_log_open_file(path.c_str()))
        exit(2);
    om_stub_set_continue(true);
    FixtureStubA(5);
    FixtureStubA(6);
    om_log_close(0);
    std::string log = om_test_read(path);
    const std::string line = "port   WARNING: stub hit: FixtureStubA (game/fixture, 0x00123400): dead unit\n";
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        n++;
    fprintf(stderr, "in the file: %d\n", n);
    exit(0);
}

TEST(StubsDeath, TheFirstHitIsInTheLogFileToo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string path = om_test_folder("test_stubs", "log") + "olmrake.log";
    EXPECT_EXIT(hit_into_a_log_file(path), testing::ExitedWithCode(0),
                "\nVarlodex: Olmrake: stub hit: FixtureStubA \\(game/fixture, 0x00123400\\): dead unit\n"
                "[^\n]* exit code 0\nin the file: 1\n");
}

TEST(StubsDeath, ModeSetByTheRunWins)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("OLMRAKE_STUBS", "continue", 1);
            om_stub_set_continue(false);
            FixtureStubA(0);
            exit(0);
        },
        testing::KilledBySignal(SIGABRT), "aborting");
}

// Everything that shares the process-wide registry, in one sequence.
TEST(Stubs, HitsAndReport)
{
    EXPECT_EQ(report(), "0/0\n"); // nothing hit yet: no rows
    om_stub_set_continue(true);

    testing::internal::CaptureStderr();
    float f = FixtureStubB();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Varlodex: Olmrake: stub hit: FixtureStubB (kamath/kamath, 0x00000000): hle unit without a port body\n");
    EXPECT_EQ(f, 0.0f);

    testing::internal::CaptureStderr();
    FixtureStubB(); // a second hit only counts
    FixtureStubA(3);
    FixtureStubA(4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Varlodex: Olmrake: stub hit: FixtureStubA (game/fixture, 0x00123400): dead unit\n");

    char row1[200], row2[200];
    snprintf(row1, sizeof row1, "%4u %s %-32s %-40s 0x%08x %u\n", 1u, "stub", "kamath/kamath", "FixtureStubB", 0u, 2u);
    snprintf(row2, sizeof row2, "%4u %s %-32s %-40s 0x%08x %u\n", 2u, "stub", "game/fixture", "FixtureStubA",
             0x123400u, 2u);
    EXPECT_EQ(report(), std::string("2/0\n") + row1 + row2);

    // a near-match record counts and takes an order without a message
    static om_stub_site near_site = {"game/fixture", "NearOne", "dead unit", 0x10, 1, {0}, 0, nullptr};
    testing::internal::CaptureStderr();
    om_near_hit(&near_site);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(near_site.order, 3u);
    std::string r = report();
    EXPECT_EQ(r.substr(0, 4), "2/1\n");
    EXPECT_NE(r.find("   3 near game/fixture"), std::string::npos) << r;
}
