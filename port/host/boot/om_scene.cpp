// The scene modes: see om_scene.h.
#include "port/host/boot/om_scene.h"

#include <errno.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "port/data/om_vfs.h"
#include "port/host/boot/om_check.h"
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
#include "port/render/gl/om_platform.h"
#include "port/host/om_services.h"
#include "port/saves/om_saves.h"
#include "port/ui/om_debug.h"
#include "port/host/boot/om_tools.h"
#include "port/render/gl/om_gsc.h"
#include "sdk/sceio.h"

// Plays scenes of the disc through om_scenes_services on the game thread, headless for a few
// frames or in a window. Both modes call om_boot_prepare, look the path up in the mounted disc's
// manifest, hand over the entry's path, start the thread and end in om_tools_end, which calls back
// here with the mode's own struct. The check of the whole disc mounts the disc itself and starts a
// child process for each scene it does not skip. The child takes the single check, so a crash ends
// that child alone and counts as one failure.
extern char **environ;

// The entry returned belongs to the manifest and is not to be freed. A null manifest or path gives
// null, as does a path too long for the buffer.
const om_manifest_entry_s *om_scene_find(const om_manifest_s *manifest, const char *path)
{
    if (!manifest || !path)
        return nullptr;
    char norm[OM_VFS_PATH];
    // SDL_strlcpy returns the full source length, so a result of the buffer's size or more means
    // the copy was cut, and a cut path could name another file.
    if (SDL_strlcpy(norm, path, sizeof norm) >= sizeof norm)
        return nullptr;
    for (char *p = norm; *p; p++)
        if (*p == '\\')
            *p = '/';
    return om_manifest_find(manifest, norm);
}

// Without a mounted disc the manifest is null, so the lookup fails with the same message as an
// unknown path.
static const om_manifest_entry_s *om_scene_lookup(const char *path)
{
    const om_vfs_s *vfs = om_shim_file_vfs();
    const om_manifest_entry_s *entry = om_scene_find(vfs ? vfs->manifest : nullptr, path);
    if (!entry) {
        fprintf(stderr, OM_TOOLS_PREFIX "%s is not on the disc\n", path);
        fflush(stderr);
    }
    return entry;
}

// ---------------------------------------------------------------- one scene

struct om_scene_check_s {
    // Borrowed from the manifest entry, so the manifest must outlive the run.
    const char *path;
    // Written by the summary and read by the after hook; om_tools_end calls them in that order.
    unsigned draws;
};

// Counts the plain and skinned draw commands of the packet it takes. Without a packet the count
// stays 0, which om_scene_check_after turns into a failure.
static void om_scene_check_summary(void *user, int)
{
    om_scene_check_s *run = (om_scene_check_s *)user;
    const om_packet_s *p = om_packet_take();
    run->draws = 0;
    for (uint32_t i = 0; p && i < p->commands.count; i++) {
        uint8_t kind = om_packet_cmd_kind(p, i);
        if (kind == OM_CMD_DRAW || kind == OM_CMD_SKIN)
            run->draws++;
    }
    printf("scene-check: %s: %llu frames, %u draws, %u materials, %u views\n", run->path,
           (unsigned long long)om_game_swaps(), run->draws, p ? p->materials.count : 0u, p ? p->views.count : 0u);
}

// Passes only when something was drawn and the game thread parked; a fatal error, a return or a
// thread that would not stop gives 1.
static int om_scene_check_after(void *user, int state)
{
    const om_scene_check_s *run = (const om_scene_check_s *)user;
    return run->draws == 0 || state != OM_GAME_PARKED ? 1 : 0;
}

// Exit codes: the boot's own when preparing fails, 2 for a path that is not on the disc, 1 for a
// thread that did not start or a failed check.
static int om_scene_check_one(const char *data_folder, const char *scene)
{
    int code = om_boot_prepare(data_folder, false, false);
    if (code != 0)
        return code;
    const om_manifest_entry_s *entry = om_scene_lookup(scene);
    if (!entry)
        return 2;
    // Set before the thread is started, so the name is in place when main runs.
    om_scenes_services.name(entry->path);
    if (!om_tools_start_game(om_scenes_services.main, 1, om_game_argv))
        return 1;
    uint64_t start = om_time_now_ms();
    uint64_t d = om_game_edges();
    // Swap counts 0, 1 and 2 keep the loop going and the third swap ends it. A thread that leaves
    // the running state or a spent time limit ends it too.
    while (om_game_state() == OM_GAME_RUNNING && om_game_swaps() <= OM_SCENE_CHECK_FRAMES &&
           om_time_now_ms() - start <= OM_SCENE_CHECK_WATCH_MS)
        d = om_game_watch_edge(d, OM_TOOLS_WATCH_MS);
    static om_scene_check_s run;
    run = {entry->path, 0};
    om_tools_end_s end = {"scene-check", om_scene_check_summary, om_scene_check_after, nullptr, &run, false};
    return om_tools_end(&end);
}

// ---------------------------------------------------------------- every scene

// This program's own file, as the system knows it: a child must run the
// same program whatever argv[0] says.
static bool om_scene_self(char *out, size_t size)
{
    // readlink writes no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    // A result that fills the whole room may have been cut, so it is refused: with 4096 bytes the
    // longest path accepted has 4094 characters.
    if (n <= 0 || (size_t)n >= size - 1)
        return SDL_SetError("/proc/self/exe: %s", n < 0 ? strerror(errno) : "path too long");
    out[n] = '\0';
    return true;
}

// Runs "self --scene-check path [--data-dir folder]" and waits; the child's
// exit code, or -1 (error set) when it could not be started or waited for.
static int om_scene_child(const char *self, const char *path, const char *data_folder)
{
    // The spare nulls end the list in both cases: after the path without a data folder, after the
    // folder with one.
    char *argv[6] = {(char *)self, (char *)"--scene-check", (char *)path, nullptr, nullptr, nullptr};
    if (data_folder) {
        argv[3] = (char *)"--data-dir";
        argv[4] = (char *)data_folder;
    }
    // Buffered lines go out first, so that they stand before the child's own output.
    fflush(stdout);
    fflush(stderr);
    pid_t pid;
    // posix_spawn returns the error number itself, so the message comes from rc and not from
    // errno.
    int rc = posix_spawn(&pid, self, nullptr, nullptr, argv, environ);
    if (rc != 0) {
        SDL_SetError("%s", strerror(rc));
        return -1;
    }
    int status = 0;
    // A signal that interrupts the wait is no failure: only EINTR repeats the call.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            SDL_SetError("%s", strerror(errno));
            return -1;
        }
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    SDL_SetError("ended by signal %d", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return -1;
}

// A scene with something to draw: it reads, opens, is whole and has objects.
static bool om_scene_drawable(const om_vfs_s *vfs, const om_manifest_entry_s *entry)
{
    size_t size = 0;
    void *bytes = om_read_scene(vfs, entry, &size);
    om_gsc_reader reader;
    bool ok = bytes && om_gsc_open(&reader, bytes, size);
    if (ok) {
        // A truncated file fails even when it lists objects.
        ok = !reader.truncated && reader.object_count > 0;
        om_gsc_close(&reader);
    }
    // Freed after the reader is closed; a failed read leaves null, which SDL_free accepts.
    SDL_free(bytes);
    return ok;
}

// Returns 2 when the disc cannot be mounted, 1 when a scene failed or none was checked, else 0.
int om_scene_check_all(const char *data_folder, const om_manifest_s *const *known)
{
    om_vfs_s vfs;
    if (!om_check_mount(data_folder, known, &vfs))
        return 2;
    char self[PATH_MAX];
    bool have_self = om_scene_self(self, sizeof self);
    // Copied at once, because later SDL calls in the loop can replace the error text before it is
    // printed.
    char self_error[256];
    SDL_strlcpy(self_error, SDL_GetError(), sizeof self_error);
    unsigned scenes = 0, skipped = 0, failed = 0;
    const om_manifest_s *m = vfs.manifest;
    for (uint64_t i = 0; i < m->count; i++) {
        const om_manifest_entry_s *entry = &m->entries[i];
        // A path under four characters cannot hold a suffix such as .GSC.
        if (strlen(entry->path) < 4 || (entry->flags & OM_MANIFEST_PADDING))
            continue;
        bool model = om_check_suffix(entry->path, ".GHG");
        if (!model && !om_check_suffix(entry->path, ".GSC"))
            continue;
        scenes++;
        // Only .GSC scenes can be skipped; a .GHG model goes to a child without this test.
        if (!model && !om_scene_drawable(&vfs, entry)) {
            skipped++;
            printf("scene-check: %s: skipped, nothing to draw\n", entry->path);
            continue;
        }
        int code = have_self ? om_scene_child(self, entry->path, data_folder) : -1;
        if (code < 0) {
            fflush(stdout);
            fprintf(stderr, OM_TOOLS_PREFIX "%s: %s\n", entry->path, have_self ? SDL_GetError() : self_error);
            fflush(stderr);
        }
        // Counts a child's own failure code and the -1 of a child that did not start or died by a
        // signal.
        if (code != 0)
            failed++;
    }
    printf("scene-check: %u scenes, %u skipped, %u failed\n", scenes, skipped, failed);
    fflush(stdout);
    om_vfs_shutdown(&vfs);
    // Equal counts mean that nothing was checked: 10 scenes with 10 skipped fail, and so does a
    // disc with none, 0 against 0.
    return failed > 0 || scenes == skipped ? 1 : 0;
}

int om_scene_check(const char *program, const char *data_folder, const char *scene)
{
    (void)program; // the children run /proc/self/exe, whatever argv[0] names
    if (SDL_strcmp(scene, "all") == 0)
        return om_scene_check_all(data_folder, nullptr);
    return om_scene_check_one(data_folder, scene);
}

// ---------------------------------------------------------------- viewer

struct om_scene_view_s {
    om_window_s window;
    int status;
};

// The window goes last, so the debug interface and the backend shut down while it still exists.
static void om_scene_shutdown(void *user)
{
    om_scene_view_s *view = (om_scene_view_s *)user;
    om_debug_shutdown();
    om_backend_shutdown();
    om_platform_shutdown(&view->window);
}

// The viewer's own status becomes the exit code, whatever state the game thread ended in.
static int om_scene_after(void *user, int)
{
    return ((om_scene_view_s *)user)->status;
}

int om_scene(const char *data_folder, const char *scene, Sint32 frames)
{
    int code = om_boot_prepare(data_folder, false, false);
    if (code != 0)
        return code;
    // Stays null for a null or empty scene name; the viewer then starts without a path.
    const om_manifest_entry_s *entry = nullptr;
    if (scene && *scene) {
        entry = om_scene_lookup(scene);
        if (!entry)
            return 2;
        om_scenes_services.name(entry->path);
    }
    static om_scene_view_s view;
    view = om_scene_view_s{};
    char *root = om_data_root(data_folder);
    bool ready = om_platform_init(&view.window, "Varlodex: Olmrake", 1280, 720) && om_window_shown(&view.window) &&
                 om_window_ready(&view.window, root);
    SDL_free(root);
    if (!ready)
        return 1;
    // om_tools_end is not reached on this path, so the window is shut down here.
    if (!om_tools_start_game(om_scenes_services.main, 1, om_game_argv)) {
        om_scene_shutdown(&view);
        return 1;
    }
    view.status = om_scenes_services.view(&view.window, entry ? entry->path : nullptr, frames);
    om_tools_end_s end = {"scene", nullptr, om_scene_after, om_scene_shutdown, &view, false};
    return om_tools_end(&end);
}
