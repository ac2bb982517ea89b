// The capture mode: the game on the stepped clock in a hidden window, the
// picture of each listed vblank saved as "%s%d.png". See om_capture.h.
#include "port/host/om_capture.h"

#include <stdio.h>

#include "port/data/om_paths.h"
#include "port/host/om_clock.h"
#include "port/host/om_game.h"
#include "port/host/boot/om_main.h"
#include "game/main.h"
#include "port/flow/om_level.h"
#include "port/data/om_image.h"
#include "port/gameplay/om_trace.h"
#include "port/host/boot/om_boot.h"
#include "port/host/boot/om_dump.h"
#include "port/host/om_hz.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_sceneview.h"
#include "port/saves/om_saves.h"
#include "port/ui/om_debug.h"
#include "port/host/boot/om_tools.h"

// Runs the game on a stepped clock in a hidden window and saves a picture for each vblank on a
// list. om_capture prepares the boot, starts the game thread and draws until the list is finished,
// the game stops or the watchdog runs out. The run record carries the outcome to om_capture_after,
// which turns it into the exit code once om_tools_end has dealt with the thread.
struct om_capture_run_s {
    om_window_s window;
    bool save_failed;
    bool finished;
};

static void om_capture_shutdown(void *user)
{
    om_capture_run_s *run = (om_capture_run_s *)user;
    om_debug_shutdown();
    om_backend_shutdown();
    om_platform_shutdown(&run->window);
}

static int om_capture_after(void *user, int state)
{
    om_capture_run_s *run = (om_capture_run_s *)user;
    // A fatal stop gets no message here, only the failing status. Success needs a parked game, a
    // finished list and no failed picture.
    if (!run->finished && state != OM_GAME_FATAL) {
        fprintf(stderr, OM_TOOLS_PREFIX "capture: the game stopped or the watchdog ran out before the last frame\n");
        fflush(stderr);
    }
    return state != OM_GAME_PARKED || run->save_failed || !run->finished ? 1 : 0;
}

// One saved picture: "%s%d.png" in the folder.
static void om_capture_save(om_capture_run_s *run, const char *folder, int32_t vblank)
{
    char name[1024];
    int n = SDL_snprintf(name, sizeof name, "%s%d.png", folder, (int)vblank);
    // SDL_snprintf returns the length the full name needs, so 1023 characters still fit and 1024
    // mean a cut name, which must not be written.
    bool named = n > 0 && (size_t)n < sizeof name;
    if (!named)
        SDL_SetError("the file name is too long");
    if (!named || !om_backend_save(name)) {
        fprintf(stderr, OM_TOOLS_PREFIX "capture: %s: %s\n", named ? name : "?", SDL_GetError());
        fflush(stderr);
        run->save_failed = true;
    }
}

int om_capture(const char *data_folder, const char *list, const char *folder, bool hardware_speed)
{
    char *root = om_data_root(data_folder);
    char *dir = nullptr;
    if (folder)
        dir = om_paths_dir(folder, nullptr, true);
    else if (root)
        dir = om_paths_dir(root, "captures/port", true);
    // Why the folder cannot take the pictures, said before the list is read.
    char reason[512] = "";
    // The reason is copied at once, because om_capture_start below may replace SDL's error text.
    if (!dir || !om_tools_writable(dir))
        SDL_strlcpy(reason, SDL_GetError(), sizeof reason);
    bool listed = om_capture_start(list);
    if (!listed || reason[0]) {
        if (listed)
            fprintf(stderr, OM_TOOLS_PREFIX "--capture: no folder for the pictures: %s\n", reason);
        else
            fprintf(stderr, OM_TOOLS_PREFIX "--capture: no vblanks in %s or no folder for them\n", list ? list : "");
        fflush(stderr);
        SDL_free(dir);
        SDL_free(root);
        return 2;
    }
    int code = om_boot_prepare(data_folder, true, hardware_speed);
    if (code != 0) {
        SDL_free(dir);
        SDL_free(root);
        return code;
    }
    static om_capture_run_s run;
    // The record is static, so it is reset for each call.
    run = om_capture_run_s{};
    if (!om_platform_init(&run.window, "Varlodex: Olmrake", 1280, 720) || !om_window_ready(&run.window, root)) {
        SDL_free(dir);
        SDL_free(root);
        return 1;
    }
    SDL_HideWindow(run.window.window);
    // Swaps do not wait for the display; the stepped clock sets the game's pace.
    SDL_GL_SetSwapInterval(0);
    if (!om_tools_start_game(om_boot_main, 1, om_game_argv)) {
        om_capture_shutdown(&run);
        SDL_free(dir);
        SDL_free(root);
        return 1;
    }
    uint64_t start = om_time_now_ms();
    // The time limit counts real time from the start of the game, not stepped time.
    while (!om_capture_finished()) {
        if (om_game_state() != OM_GAME_RUNNING || om_time_now_ms() - start > OM_CAPTURE_WATCHDOG_MS)
            break;
        SDL_Event event;
        // Events are taken and dropped, which keeps the queue from filling up.
        while (SDL_PollEvent(&event)) {
        }
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(run.window.window, &w, &h);
        const om_packet_s *drawn = om_backend_frame(w, h, -1.0);
        int32_t vblank = 0;
        uint64_t wanted = om_capture_wanted(&vblank);
        // A picture is saved only when the packet just drawn is the wanted one; otherwise the loop
        // draws again. The release comes after the save, and also after a failed one, so the
        // remaining vblanks are still tried.
        if (wanted != 0 && drawn && drawn->sequence == wanted) {
            om_capture_save(&run, dir, vblank);
            om_capture_release();
        }
        om_platform_present(&run.window);
    }
    // Recorded before om_tools_end, whose callback reads it.
    run.finished = om_capture_finished();
    SDL_free(dir);
    SDL_free(root);
    om_tools_end_s end = {"capture", nullptr, om_capture_after, om_capture_shutdown, &run, false};
    return om_tools_end(&end);
}
