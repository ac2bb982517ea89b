// The overlay posts level and cutscene requests from its own thread while the
// game thread polls at its swaps: each request is taken exactly once, in the
// order posted. Run under the thread sanitizer it also shows that nothing
// but the requests is shared.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "game/bgload.h"
#include "game/cut.h"
#include "game/main.h"
#include "game/text.h"
#include "port/data/om_manifest.h"
#include "port/data/om_vfs.h"
#include "port/flow/om_level.h"
#include "port/flow/om_level_state.h"
#include "sdk/sceio.h"

namespace {

const om_manifest_entry_s entries[] = {{"LEVELS/A/AVALANCH/AVALANCH.GSC", 16, "", 0}};
const om_manifest_s manifest = {entries, 1, "fixture", "BOOT", "1", "PAL", 1, 2};

void playing(int level)
{
    bgload_complete = 1;
    fadeval = fade_rate = fadehack = 0;
    new_level = new_mode = cutmovie = -1;
    Demo = editor_active = 0;
    Level = level;
    GameMode = 0;
}

TEST(SteeringThreads, RequestsFromAnotherThreadAreTakenOnce)
{
    om_vfs_s vfs{};
    vfs.manifest = &manifest;
    om_shim_file_init(&vfs);
    LevelName[5 * LANGUAGES] = "SLOPE";
    om_level = om_level_s{{0}, -1, 0, {0}, -1, 0, {0}, 0, 0, {}, {0}, -1, 0};
    om_cut = OM_CUT_INITIAL;
    playing(12);

    // Even requests ask for level 5, odd ones for the logos and title (35).
    const int requests = 400;
    std::atomic<bool> done{false};
    std::thread overlay([&] {
        for (int i = 0; i < requests; i++) {
            if (i % 2 == 0)
                om_level_load(5);
            else
                om_cutscene_play(0);
            while (om_level_pending() != -1 || om_cutscene_pending() != -1)
                std::this_thread::yield();
        }
        done = true;
    });
    std::vector<int> changes;
    while (!done.load() || om_level_pending() != -1 || om_cutscene_pending() != -1) {
        om_level_poll();
        if (new_level != -1) {
            changes.push_back(new_level);
            playing(new_level); // the loop takes the change
        }
    }
    overlay.join();
    for (int i = 0; i < 4; i++) {
        om_level_poll();
        if (new_level != -1)
            changes.push_back(new_level);
    }
    ASSERT_EQ(changes.size(), (size_t)requests);
    for (int i = 0; i < requests; i++)
        ASSERT_EQ(changes[i], i % 2 == 0 ? 5 : 35) << i;

    om_shim_file_init(nullptr);
    LevelName[5 * LANGUAGES] = nullptr;
    Level = LID_TITLE;
}

} // namespace
