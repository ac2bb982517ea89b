// The hand-over of the live profile between the main thread's requests and
// the game thread's swaps, run on two real threads (the thread sanitizer's
// build runs it): the game sees every block whole, and the requests in the
// order they were made.
#include <gtest/gtest.h>

#include <atomic>
#include <string.h>
#include <thread>

#include "port/gameplay/om_profile.h"
#include "port/host/om_services.h"

namespace {

void no_poll(void) {}

TEST(ProfileHandOver, TheGameSeesWholeBlocksInTheOrderAsked)
{
    om_saves_services.autosave_poll = no_poll;
    om_saves_services.import_poll = no_poll;
    enum { REQUESTS = 20000 };
    std::atomic<bool> done{false};
    std::thread main_side([&] {
        om_profile_request_s q;
        for (int k = 1; k <= REQUESTS; k++) {
            memset(&q, k & 0xFF, sizeof q);
            q.camera_stability = k;
            om_profile_request(&q);
        }
        done.store(true);
    });
    int last = 0, torn = 0, backwards = 0;
    auto check = [&] {
        om_gameplay_swap();
        const om_profile_request_s &live = om_profile_live;
        const int k = live.camera_stability;
        const uint8_t *m = (const uint8_t *)&live.movement;
        for (size_t i = 0; i < sizeof live.movement; i++)
            if (m[i] != (uint8_t)(k & 0xFF)) {
                torn++;
                break;
            }
        if (k < last)
            backwards++;
        last = k;
    };
    while (!done.load())
        check();
    main_side.join();
    check();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(last, REQUESTS) << "the last request is the one in force";
}

} // namespace
