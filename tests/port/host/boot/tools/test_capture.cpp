// Vblank captures: the list, the windows in which published packets are
// offered, the hand-over with a faked main thread, the 10 s time-out on an
// injected clock, the frame lines and the finished flag. The game-state
// trace starts at vblank 0 here (the movie hold flag is up, no movie
// chosen), so trace-relative and console vblank numbers are the same.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define OM_TEST_SERVICES_TRACE
#define OM_TEST_SERVICES_VIDEO
#include "tests/support/om_test_services.h"
#include "game/main.h"
#include "kaps2/ps2video.h"
#include "port/gameplay/om_trace.h"
#include "port/host/om_capture.h"
#include "tests/port/data/fixture/om_fixture.h"
#include "tests/port/host/boot/check/om_run_fork.h"
#include "tests/port/host/clock/fake_time.h"

namespace {

// The trace starts at vblank 0, before any test asks about a later one.
const bool trace_starts_at_zero = [] {
    om_test_services_doubles();
    om_test_services_real_trace();
    om_test_services_real_video();
    cutmovie_hold = 1;
    cutmovie = 0;
    int32_t relative = 0;
    return om_trace_vblank(0, &relative);
}();

std::string folder(const std::string &name)
{
    const char *tmp = getenv("OM_TEST_TMP");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/test_capture/" + name + "/";
    EXPECT_EQ(system(("rm -rf '" + d + "' && mkdir -p '" + d + "'").c_str()), 0);
    return d;
}

std::vector<int32_t> list(void)
{
    return std::vector<int32_t>(om_cap.list, om_cap.list + om_cap.count);
}

TEST(Capture, ListTexts)
{
    struct case_s {
        const char *text;
        bool ok;
        std::vector<int32_t> list;
    };
    const case_s cases[] = {
        {"5,7", true, {5, 7}},
        {"7,5,5", true, {5, 5, 7}},
        {"3,a,4", true, {3}},
        {"5,,7", true, {5}},
        {"-2,0", true, {-2, 0}},
        {"9x", false, {}},
        {"", false, {}},
        {"x", false, {}},
    };
    for (const case_s &c : cases) {
        EXPECT_EQ(om_capture_start(c.text), c.ok) << c.text;
        EXPECT_EQ(list(), c.list) << c.text;
    }
    std::string many;
    for (int i = 0; i < 600; i++)
        many += (i ? "," : "") + std::to_string(600 - i);
    EXPECT_TRUE(om_capture_start(many.c_str()));
    ASSERT_EQ(om_cap.count, OM_CAPTURE_MAX);
    EXPECT_EQ(om_cap.list[0], 89) << "the first 512 read, then sorted";
    EXPECT_EQ(om_cap.list[OM_CAPTURE_MAX - 1], 600);
}

TEST(Capture, ListFiles)
{
    std::string d = folder("files");
    fx_write(d + "good.txt", "frame 12: world 3\nother line\nframe 4\r\nvblank 9\nframe 12\n");
    EXPECT_TRUE(om_capture_start((d + "good.txt").c_str()));
    EXPECT_EQ(list(), (std::vector<int32_t>{4, 12, 12}));
    fx_write(d + "cut.txt", "frame 2\nframe \nframe 3\n");
    EXPECT_TRUE(om_capture_start((d + "cut.txt").c_str()));
    EXPECT_EQ(list(), (std::vector<int32_t>{2})) << "a frame line without a number ends the scan";
    fx_write(d + "first.txt", "frame x\nframe 3\n");
    EXPECT_FALSE(om_capture_start((d + "first.txt").c_str())) << "nothing before the line without a number";
}

// The faked main thread: saves (records) every wanted packet and releases it.
struct saver_s {
    std::atomic<bool> stop{false};
    std::mutex m;
    std::vector<std::pair<uint64_t, int32_t>> saved;
    std::thread t;
    void start()
    {
        t = std::thread([this] {
            while (!stop) {
                int32_t v = 0;
                uint64_t s = om_capture_wanted(&v);
                if (s != 0) {
                    {
                        std::lock_guard<std::mutex> l(m);
                        saved.push_back({s, v});
                    }
                    om_capture_release();
                }
                std::this_thread::yield();
            }
        });
    }
    void finish()
    {
        stop = true;
        t.join();
    }
};

TEST(Capture, PacketsNearListedVblanksWaitForTheMainThread)
{
    ASSERT_TRUE(om_capture_start("5,7"));
    saver_s saver;
    saver.start();
    for (int32_t c = 0; c <= 12; c++)
        om_capture_published(100 + (uint64_t)c, c); // returns only once saved
    saver.finish();
    std::vector<std::pair<uint64_t, int32_t>> want;
    for (int32_t c = 2; c <= 8; c++)
        want.push_back({100 + (uint64_t)c, c});
    EXPECT_EQ(saver.saved, want) << "windows 2 to 6 and 4 to 8, each packet once";
    EXPECT_EQ(om_capture_wanted(nullptr), 0u);
}

TEST(Capture, AnUnsavedFrameIsGivenUpAfterTenSeconds)
{
    om_fork_result_s r = om_fork_run(folder("timeout"), [] {
        fake_time::install(1000000000);
        fake_time::step_ns = 5000000000ull; // each look at the clock on this thread: 5 s later
        if (!om_capture_start("5"))
            return 10;
        om_capture_published(77, 5);
        int32_t v = -1;
        if (om_capture_wanted(&v) != 0)
            return 11;
        return 0;
    });
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "capture: the frame of vblank 5 was not saved\n");
}

TEST(Capture, FrameLinesAndTheEnd)
{
    om_fork_result_s r = om_fork_run(folder("frames"), [] {
        if (!om_capture_start("5,5,7"))
            return 10;
        for (int32_t v = 0; v <= 9; v++) {
            kavideo_global_vbcnt.store(v);
            om_capture_vblank();
            if (om_capture_finished() != (v >= 9))
                return 20 + v;
        }
        return 0;
    });
    EXPECT_EQ(r.code, 0) << "finished at vblank 9, not before";
    // No cut movie runs: its first scene, no cutscene instance, no title
    // texture animation.
    EXPECT_EQ(r.out, "frame 5: world 0 time -1.00 tex -1\nframe 7: world 0 time -1.00 tex -1\n")
        << "a repeated entry prints its line once";
}

} // namespace
