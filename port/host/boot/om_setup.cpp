// The first-time setup window: the wizard in its own window until the user
// starts the game (the window goes on to the game) or quits.
#include <stdio.h>

#include "port/host/om_log.h"
#include "port/host/boot/om_main.h"
#include "port/host/boot/om_tools.h"
#include "port/render/gl/om_gl.h"
#include "port/ui/om_ui.h"
#include "port/ui/om_wizard.h"

enum {
    OM_SETUP_WIDTH = 1280,
    OM_SETUP_HEIGHT = 720,
    OM_SETUP_HANDED_OVER = -1,
    // After an event the page is drawn this many more times before it waits:
    // the interface shows a hover or a press one frame after the input.
    OM_SETUP_SETTLE_FRAMES = 3,
    OM_SETUP_IDLE_MS = 500,     // a still page: the longest wait for input
    OM_SETUP_PROGRESS_MS = 50,  // an import running: its progress bar's pace
};

om_setup_frame_fn om_setup_on_frame;

static const char om_setup_title[] = "Varlodex: Olmrake";

static void om_setup_box(om_window_s *platform, const char *what)
{
    char text[1024];
    SDL_snprintf(text, sizeof text, "%s:\n%s", what, SDL_GetError());
    SDL_LogError(OM_LOG_APP, "%s", text);
    om_platform_box(om_setup_title, text);
    om_platform_shutdown(platform);
}

int om_setup(const char *data_folder, Sint32 frames, om_window_s *window)
{
    om_window_s platform;
    if (!om_platform_init(&platform, om_setup_title, OM_SETUP_WIDTH, OM_SETUP_HEIGHT))
        return 1;
    if (!om_platform_shown()) {
        SDL_LogError(OM_LOG_APP, "%s", SDL_GetError());
        om_platform_shutdown(&platform);
        return 1;
    }
    char *root = om_data_root(data_folder);
    if (!root) {
        om_setup_box(&platform, "No data folder");
        return 1;
    }
    // The import's lines belong in the data folder's log as much as the
    // game's; the game goes on writing into the same file.
    if (!om_log_file_arg && !om_log_open(root))
        SDL_LogError(OM_LOG_APP, "%s%s: %s", root, "olmrake.log", SDL_GetError());
    if (!om_ui_init(&platform, OM_UI_STYLE_SETUP)) {
        SDL_free(root);
        om_setup_box(&platform, "The interface could not start");
        return 1;
    }
    om_wizard_s *wizard = om_wizard_create(platform.window, root);
    SDL_free(root);
    if (!wizard) {
        om_ui_shutdown();
        om_platform_shutdown(&platform);
        return 0;
    }

    // A page that shows nothing new waits for input instead of drawing the
    // same picture again: the loop wakes for an event, or at the pace of a
    // running import's progress.
    int result = OM_WIZARD_KEEP;
    Sint32 drawn = 0;
    int settle = OM_SETUP_SETTLE_FRAMES;
    for (;;) {
        SDL_Event e;
        bool got = settle > 0 ? SDL_PollEvent(&e) != 0
                              : SDL_WaitEventTimeout(&e, wizard->job ? OM_SETUP_PROGRESS_MS : OM_SETUP_IDLE_MS) != 0;
        while (got) {
            om_ui_event(&e);
            om_wizard_event(wizard, &e);
            if (e.type == SDL_EVENT_QUIT)
                result = OM_WIZARD_QUIT;
            om_sdl3_event_done(&e);
            settle = OM_SETUP_SETTLE_FRAMES;
            got = SDL_PollEvent(&e) != 0;
        }
        if (SDL_GetWindowFlags(platform.window) & SDL_WINDOW_MINIMIZED) {
            settle = 0; // nothing to draw: wait for the window to come back
        } else {
            int w = 0, h = 0;
            SDL_GetWindowSizeInPixels(platform.window, &w, &h);
            om_glViewport(0, 0, w, h);
            om_glClearColor(0.05f, 0.08f, 0.16f, 1.0f);
            om_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            int page = wizard->page;
            om_ui_begin();
            if (result == OM_WIZARD_KEEP)
                result = om_wizard_draw(wizard);
            om_ui_end();
            drawn++;
            if (om_setup_on_frame)
                om_setup_on_frame(platform.window, drawn);
            om_platform_present(&platform);
            if (page != wizard->page)
                settle = OM_SETUP_SETTLE_FRAMES; // a new page lays itself out over a frame or two
            else if (settle > 0)
                settle--;
            if (frames > 0 && drawn >= frames) {
                om_wizard_destroy(wizard);
                om_ui_shutdown();
                om_platform_shutdown(&platform);
                return 0;
            }
        }
        if (result == OM_WIZARD_KEEP)
            continue;
        om_wizard_destroy(wizard);
        om_ui_shutdown();
        if (result == OM_WIZARD_START) {
            *window = platform;
            return OM_SETUP_HANDED_OVER;
        }
        om_platform_shutdown(&platform);
        return 0;
    }
}
