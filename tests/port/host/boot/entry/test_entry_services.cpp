// The entry's services that other parts print: the crash report's state
// lines and the disc import's progress line.
#include <gtest/gtest.h>

#include <string>

#include <stdio.h>
#include <stdlib.h>

#include "port/flow/om_presence.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/boot/om_main.h"
#include "tests/port/host/boot/check/om_run_fork.h"
#include "tests/support/om_test_services.h"

namespace {

om_presence_s *snapshot(void)
{
    return const_cast<om_presence_s *>(om_presence_peek());
}

TEST(CrashState, TwoLinesFromTheSnapshotAndTheGameThread)
{
    char buf[512];
    *snapshot() = om_presence_s{};
    size_t n = om_boot_crash_state(buf, sizeof buf);
    EXPECT_STREQ(buf, "state: no frame drawn yet\ngame thread: not started, 0 frames, 0 vblanks\n");
    EXPECT_EQ(n, strlen(buf));

    om_presence_s s = {};
    s.valid = 1;
    s.level = 7;
    s.hub = 2;
    s.mode = 3;
    s.cutmovie = -1;
    s.menu = -1;
    s.bonus = 4;
    s.paused = 1;
    s.time_trial = 1;
    strcpy(s.level_name, "FROSTED PEAKS");
    *snapshot() = s;
    om_boot_crash_state(buf, sizeof buf);
    EXPECT_STREQ(buf, "state: level 7 FROSTED PEAKS, nexarium 2, mode 3, cutscene -1, menu -1, bonus 4, paused, time trial\n"
                      "game thread: not started, 0 frames, 0 vblanks\n");

    s.paused = 0;
    s.time_trial = 0;
    s.loading = 1;
    s.demo = 1;
    // A name the copy left without its end is still cut at 39 characters.
    memset(s.level_name, 'A', sizeof s.level_name);
    *snapshot() = s;
    om_boot_crash_state(buf, sizeof buf);
    std::string first = std::string(buf).substr(0, std::string(buf).find('\n'));
    EXPECT_EQ(first, "state: level 7 " + std::string(39, 'A') + ", nexarium 2, mode 3, cutscene -1, menu -1, bonus 4, loading, demo");
    *snapshot() = om_presence_s{};
}

TEST(CrashState, NeverWritesMoreThanTheBufferHolds)
{
    *snapshot() = om_presence_s{};
    for (size_t size : {1u, 10u, 26u, 27u, 40u}) {
        char buf[64];
        memset(buf, '#', sizeof buf);
        size_t n = om_boot_crash_state(buf, size);
        EXPECT_LE(n, size - 1) << size;
        EXPECT_EQ(buf[n], '\0') << size;
        EXPECT_EQ(buf[size], '#') << size;
        EXPECT_EQ(std::string(buf), std::string("state: no frame drawn yet\ngame thread: not started").substr(0, n)) << size;
    }
}

TEST(ImportProgress, PrintsOnlyWhenThePercentageChanges)
{
    const Uint64 MB = 1u << 20;
    int state = -1;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(om_print_progress(&state, 0, 600 * MB));
    EXPECT_TRUE(om_print_progress(&state, MB, 600 * MB)); // still 0 %
    EXPECT_TRUE(om_print_progress(&state, 300 * MB + 5, 600 * MB));
    EXPECT_TRUE(om_print_progress(&state, 600 * MB, 600 * MB));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\r    0%  0 / 600 MB\r   50%  300 / 600 MB\r  100%  600 / 600 MB");
    EXPECT_EQ(state, 100);

    state = -1;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(om_print_progress(&state, 0, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r  100%  0 / 0 MB");
}

// The widescreen geometry as one line, for comparing runs.
std::string wide_line(void)
{
    char line[128];
    SDL_snprintf(line, sizeof line, "width %d x_scale %.6f hud_scale %.6f on %d", om_wide.width, (double)om_wide.x_scale,
                 (double)om_wide.hud_scale, om_wide.on);
    return line;
}

// A forked run of the given body; what it printed on standard output.
std::string in_child(const std::string &name, const std::function<void(void)> &body)
{
    const char *tmp = getenv("OM_TEST_TMP");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/test_entry_services/" + name + "/";
    EXPECT_EQ(system(("rm -rf '" + d + "' && mkdir -p '" + d + "'").c_str()), 0);
    om_fork_result_s r = om_fork_run(d, [&] {
        // The widescreen geometry moves the panel's anchors through its
        // service table, which the program's entry fills.
        om_test_services_doubles();
        body();
        return 0;
    });
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out;
}

// --aspect reaches the widescreen geometry before the mode runs, so that
// even a mode that then fails has drawn (or would draw) with it; "auto"
// leaves the geometry as the game starts it.
TEST(Aspect, TheRatioIsAppliedBeforeTheMode)
{
    struct case_s {
        const char *text;
        float applied; // 0: not applied
    };
    const case_s cases[] = {{"21:9", 21.0f / 9.0f}, {"\"32:9\"", 32.0f / 9.0f}, {"1.5", 1.5f}, {"auto", 0.0f}};
    for (const case_s &c : cases) {
        std::string want = in_child("want", [&] {
            if (c.applied > 0.0f)
                om_wide_set(c.applied, 16.0f / 9.0f);
            printf("%s\n", wide_line().c_str());
        });
        std::string got = in_child("got", [&] {
            std::string data = std::string(getenv("OM_TEST_TMP") ? getenv("OM_TEST_TMP") : "/tmp") +
                               "/test_entry_services/got/data";
            const char *args[] = {"olmrake", "--data-dir", data.c_str(), "--aspect", c.text, "--check-data", nullptr};
            int code = SDL_main(6, const_cast<char **>(args));
            printf("%s\n", wide_line().c_str());
            fprintf(stderr, "exit %d\n", code);
        });
        EXPECT_EQ(got, want) << c.text;
    }
    std::string retail = in_child("retail", [] { printf("%s\n", wide_line().c_str()); });
    std::string wide = in_child("wide", [] {
        om_wide_set(21.0f / 9.0f, 16.0f / 9.0f);
        printf("%s\n", wide_line().c_str());
    });
    EXPECT_NE(retail, wide) << "the geometry shows the ratio";
}

} // namespace
