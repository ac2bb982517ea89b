// The save and disc tool modes: memory-card import and export of saves and
// the re-verification of the imported disc.
#include "port/host/boot/om_tools.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "port/data/om_import.h"
#include "port/data/om_paths.h"
#include "port/host/om_log.h"
#include "port/host/boot/om_main.h"
#include "port/data/om_image.h"
#include "port/data/om_vfs.h"
#include "port/host/om_hz.h"
#include "port/host/om_padscript.h"
#include "sdk/om_crt.h"
#include "sdk/sceio.h"
#include "port/saves/om_saves.h"
#include <unistd.h>
#include "port/host/om_clock.h"
#include "port/host/om_ee.h"
#include "port/host/om_game.h"
#include "port/host/om_stubs.h"
#include "game/main.h"
#include "port/flow/om_level.h"
#include "port/gameplay/om_trace.h"
#include "port/host/boot/om_boot.h"
#include "port/host/boot/om_dump.h"

// Runs the tool modes: saves go to and from a memory card, the disc and the data image are
// checked, states are dumped and the boot is watched. The dump and the boot check share one
// course: om_boot_prepare, om_tools_start_game, a loop that waits on vblank edges, then
// om_tools_end. That last step stops the game thread, calls the mode's summary, after and shutdown
// hooks in this order and gives the exit code, but it ends the process itself if the thread will
// not stop. Helpers leave their reason in the SDL error, which the modes print before other SDL
// calls can replace it.
bool om_tools_writable(const char *folder)
{
    // The tool modes run the game before their first file is written: a
    // folder they cannot write into is refused before that, with its reason.
    if (access(folder, W_OK | X_OK) == 0)
        return true;
    return SDL_SetError("cannot write into %s: %s", folder, strerror(errno));
}

// A literal that the compiler joins to the format after it, so it can stand only beside another
// string literal.
#define OM_TOOLS_PREFIX "Varlodex: Olmrake: "

enum { OM_TOOLS_OK = 0, OM_TOOLS_FAILURE = 1, OM_TOOLS_USAGE = 2 };

// The attribute names the second parameter as the format, so the compiler checks the arguments
// against it.
static int om_tools_error(int code, const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(2);

// Returns the code it was given, so a caller can report and return in one statement. Standard
// output is flushed first to keep the two streams in order.
static int om_tools_error(int code, const char *fmt, ...)
{
    fflush(stdout);
    va_list ap;
    va_start(ap, fmt);
    fputs(OM_TOOLS_PREFIX, stderr);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fflush(stderr);
    return code;
}

int om_import_save(const char *card, const char *data_folder)
{
    char *root = om_data_root(data_folder);
    if (!root)
        return OM_TOOLS_FAILURE;
    char *saves = om_paths_dir(root, "saves", false);
    SDL_free(root);
    // A missing saves folder counts as -1 and so shares the failure branch, which prints the SDL
    // error. A card without saves gives 0 and the usage code instead.
    int n = saves ? om_saves_import(saves, card) : -1;
    int code;
    if (n > 0) {
        printf("Imported %d games of %s into %s\n", n, card, saves);
        fflush(stdout);
        code = OM_TOOLS_OK;
    } else if (n == 0) {
        code = om_tools_error(OM_TOOLS_USAGE, "%s holds no save\n", card);
    } else {
        code = om_tools_error(OM_TOOLS_FAILURE, "save import failed: %s\n", SDL_GetError());
    }
    SDL_free(saves);
    return code;
}

// One item of the slot text: "-", "x"/"X" or a save number 1..100 whose
// first and last characters are digits (leading zeros allowed: 007 is 7).
static bool om_export_item(const char *item, size_t n, int *value)
{
    // Rejects the empty item in "1,,2", and its length limit is what keeps the sum below from
    // overflowing.
    if (n == 0 || n > OM_EXPORT_ITEM_MAX)
        return false;
    if (n == 1 && item[0] == '-') {
        *value = OM_EXPORT_KEEP;
        return true;
    }
    if (n == 1 && (item[0] == 'x' || item[0] == 'X')) {
        *value = OM_EXPORT_EMPTY;
        return true;
    }
    int number = 0;
    for (size_t i = 0; i < n; i++) {
        if (item[i] < '0' || item[i] > '9')
            return false;
        number = number * 10 + (item[i] - '0'); // at most 7 digits: no overflow
    }
    // Save numbers count from 1 but are stored from 0: 1 gives 0 and 100 gives 99, while 0 and 101
    // are refused.
    if (number < 1 || number > OM_EXPORT_SAVES)
        return false;
    *value = number - 1;
    return true;
}

// Slots the text does not mention keep the card's save: "3,x" gives 2, OM_EXPORT_EMPTY and twice
// OM_EXPORT_KEEP. On a false return the array may hold the items read before the bad one, so it
// must not be used.
bool om_export_slots(const char *text, int values[OM_EXPORT_SLOTS])
{
    for (int i = 0; i < OM_EXPORT_SLOTS; i++)
        values[i] = OM_EXPORT_KEEP;
    if (!text || !*text)
        return false;
    const char *p = text;
    int slot = 0;
    while (*p) {
        // Tested only while text is left, so "1,2,3,4," passes and "1,2,3,4,5" does not.
        if (slot == OM_EXPORT_SLOTS)
            return false; // a fifth item
        const char *comma = strchr(p, ',');
        size_t n = comma ? (size_t)(comma - p) : strlen(p);
        if (!om_export_item(p, n, &values[slot]))
            return false;
        slot++;
        if (!comma)
            break;
        p = comma + 1; // a comma at the very end ends the text: accepted
    }
    return true;
}

// The slot text is parsed before any folder or card is touched, so a usage error changes nothing.
int om_export_save(const char *card, const char *slots, const char *data_folder)
{
    int values[OM_EXPORT_SLOTS];
    if (!om_export_slots(slots, values))
        return om_tools_error(OM_TOOLS_USAGE,
                              "--export-save <card.ps2> <slots>: slots are up to 4 of a save's number (1 to %d), - "
                              "(keep the card's) or x (empty), comma-separated\n",
                              OM_EXPORT_SAVES);
    char *root = om_data_root(data_folder);
    if (!root)
        return OM_TOOLS_FAILURE;
    char *saves = om_paths_dir(root, "saves", false);
    uint8_t *icon = nullptr;
    size_t icon_size = 0;
    // The icon is optional: without an imported disc, or when it cannot be mounted, it stays null
    // with size 0 and the export goes on.
    if (om_extract_has_disc(root)) {
        om_vfs_s vfs;
        if (om_vfs_init_with(&vfs, root, om_tool_manifests)) {
            icon = om_saveexport_icon(&vfs, &icon_size);
            om_vfs_shutdown(&vfs);
        }
    }
    bool ok = saves && om_saves_export(saves, card, values, icon, icon_size);
    int code;
    if (ok) {
        printf("Exported to %s (the card before is %s.bak)\n", card, card);
        fflush(stdout);
        code = OM_TOOLS_OK;
    } else {
        code = om_tools_error(OM_TOOLS_FAILURE, "save export failed: %s\n", SDL_GetError());
    }
    SDL_free(icon);
    SDL_free(saves);
    SDL_free(root);
    return code;
}

// Checks the imported files against the manifest that om_extract_manifest finds for them. Without
// a manifest the check is not run and the mode fails with the SDL error.
int om_verify(const char *data_folder)
{
    char *root = om_data_root(data_folder);
    if (!root)
        return OM_TOOLS_FAILURE;
    printf("Verifying %sdisc/\n", root);
    fflush(stdout);
    const om_manifest_s *m = om_extract_manifest(root, om_tool_manifests);
    int progress = -1;
    bool ok = m && om_extract_verify(root, m, om_print_progress, &progress);
    // Still -1 when the progress callback has stored nothing; otherwise the progress line needs
    // its line end before the next message.
    if (progress >= 0) {
        printf("\n");
        fflush(stdout);
    }
    SDL_free(root);
    if (!ok)
        return om_tools_error(OM_TOOLS_FAILURE, "verify failed: %s\n", SDL_GetError());
    printf("All files match %s\n", m->label);
    fflush(stdout);
    return OM_TOOLS_OK;
}

// ---------------------------------------------------------------- runs of the game

#define OM_TOOLS_HOME_DISC "PAL v1.03"

// Keeps two values: result decides whether the process must be forced to end, and state is what
// the report and the hooks see.
int om_tools_end(const om_tools_end_s *end)
{
    int result = om_game_state();
    if (result == OM_GAME_RUNNING)
        result = om_game_stop(OM_TOOLS_STOP_MS);
    if (result == OM_GAME_RUNNING) {
        // The save calls of the other branch are left out here, because the game thread may still
        // be running. A fatal end leaves them out too.
        SDL_LogWarn(OM_LOG_GAME, "the game thread did not stop within %d ms", OM_TOOLS_STOP_MS);
    } else if (result == OM_GAME_PARKED || result == OM_GAME_RETURNED) {
        om_saves_finish();
        om_autosave_finish();
        om_save_worker_shutdown();
    }
    // An abandoned thread is reported as running even when it leaves just
    // after the wait: the state line and the status match the forced end.
    int state = result == OM_GAME_RUNNING ? result : om_game_state();
    fflush(stderr);
    // Runs before the after hook, which may rely on what the summary stored, as the scene check's
    // draw count does.
    if (end->summary)
        end->summary(end->user, state);
    printf("%s: stub and near-match hits in first-hit order (order, stub|near, unit, function, retail address, "
           "hits):\n",
           end->mode);
    unsigned near = 0;
    // Prints the list and returns the number of stubs; the near-match count comes back through the
    // pointer.
    unsigned stubs = om_stub_report(stdout, &near);
    printf("%s: %u stubs and %u near-match functions hit; the game thread %s\n", end->mode, stubs, near,
           om_game_state_name(state));
    fflush(stdout);
    // The mode chooses where a fatal error goes: into the log or straight to standard error.
    if (state == OM_GAME_FATAL && end->log_fatal) {
        SDL_LogError(OM_LOG_GAME, "%s", om_game_error());
    } else if (state == OM_GAME_FATAL) {
        fprintf(stderr, OM_TOOLS_PREFIX "%s\n", om_game_error());
        fflush(stderr);
    }
    int status = end->after ? end->after(end->user, state) : 0;
    if (end->shutdown)
        end->shutdown(end->user);
    // Closed after the shutdown hook, so lines logged by that hook can still reach the log.
    om_log_close(status);
    if (result == OM_GAME_RUNNING) {
        // The game thread still runs: nothing more may be torn down under it.
        fflush(stdout);
        fflush(stderr);
        // Unlike exit, this runs no exit handlers or static destructors, which could pull data
        // from under the running thread. It does not flush stdio either, hence the two calls
        // before it.
        _exit(status);
    }
    return status;
}

// Both failures, a null main and a thread that does not start, leave an SDL error for the one
// message below. The caller then returns without om_tools_end.
bool om_tools_start_game(int (*main)(int argc, void *argv), int argc, void *argv)
{
    // Set before the thread exists, so it already holds for the first stub the game meets.
    om_stub_set_continue(true);
    if (!main)
        SDL_SetError("no main function for the game");
    else if (om_game_start(main, argc, argv))
        return true;
    fprintf(stderr, OM_TOOLS_PREFIX "no game thread: %s\n", SDL_GetError());
    fflush(stderr);
    return false;
}

// ---------------------------------------------------------------- dump

struct om_dump_run_s {
    bool finished;
};

static void om_dump_summary(void *, int)
{
    unsigned failed = 0;
    unsigned written = om_dump_written(&failed);
    printf("dump: %u states written, %u failed\n", written, failed);
}

// Gives 0 only if the dump finished, the thread parked and no state failed to write.
static int om_dump_after_end(void *user, int state)
{
    om_dump_run_s *run = (om_dump_run_s *)user;
    // A fatal end is left out because om_tools_end has already printed its error.
    if (!run->finished && state != OM_GAME_FATAL) {
        fprintf(stderr, OM_TOOLS_PREFIX "dump: the game stopped or the watchdog ran out before the last vblank\n");
        fflush(stderr);
    }
    unsigned failed = 0;
    om_dump_written(&failed);
    return !run->finished || state != OM_GAME_PARKED || failed > 0 ? 1 : 0;
}

// Writes to the given folder, or to dumps/port in the data folder. Returns 2 when the folder or
// the list is unusable, before the game is prepared.
int om_dump_run(const char *data_folder, const char *list, const char *folder, bool heap, bool hardware_speed)
{
    char *dir = nullptr;
    if (folder) {
        dir = om_paths_dir(folder, nullptr, true);
    } else {
        char *root = om_data_root(data_folder);
        dir = root ? om_paths_dir(root, "dumps/port", true) : nullptr;
        SDL_free(root);
    }
    bool writable = dir && om_tools_writable(dir);
    bool started = writable && om_dump_start(list, dir, heap);
    SDL_free(dir);
    if (!started) {
        // Tells the two causes apart: an unusable folder has an SDL error to show, while a refused
        // list or folder inside om_dump_start gets a fixed text.
        if (!writable)
            fprintf(stderr, OM_TOOLS_PREFIX "--dump: no folder for the dumps: %s\n", SDL_GetError());
        else
            fprintf(stderr, OM_TOOLS_PREFIX "--dump: no vblanks in %s or no folder for them\n", list ? list : "");
        fflush(stderr);
        return 2;
    }
    // The second argument is the one om_boot_check passes as stepped; a dump always sets it.
    int code = om_boot_prepare(data_folder, true, hardware_speed);
    if (code != 0)
        return code;
    om_boot_profile(data_folder);
    if (!om_tools_start_game(om_boot_main, 1, om_game_argv))
        return 1;
    uint64_t start = om_time_now_ms();
    uint64_t d = om_game_edges();
    // Ends when the last dump is done, the game leaves the running state or the watchdog time is
    // over. The loop does not record which, so the after hook judges by finished and the state.
    while (!om_dump_finished()) {
        if (om_game_state() != OM_GAME_RUNNING || om_time_now_ms() - start > OM_TOOLS_DUMP_WATCHDOG_MS)
            break;
        d = om_game_watch_edge(d, OM_TOOLS_WATCH_MS);
    }
    static om_dump_run_s run;
    // Read before om_tools_end stops the thread, so it tells what the run reached by itself.
    run.finished = om_dump_finished();
    om_tools_end_s end = {"dump", om_dump_summary, om_dump_after_end, nullptr, &run, false};
    return om_tools_end(&end);
}

// ---------------------------------------------------------------- data check

// The image is built as the boot builds it: from the boot's tables, for the
// imported release that the known-disc list recognises.
static int om_check_data_image(const om_vfs_s *vfs, const om_image_tables_s *tables, const void *elf, size_t size)
{
    const char *label = vfs->manifest->label;
    // Only a disc with this flag gets the round trip and the seed check below; for others the
    // image is built by label and just the 60 Hz table is checked after it.
    bool home = (om_boot_disc_flags(vfs->manifest) & OM_BOOT_DISC_TABLES) != 0;
    om_image_stats_s stats = {};
    char error[512] = "";
    bool built;
    if (home) {
        built = om_image_load(tables, elf, size, &stats, error, sizeof error);
    } else {
        printf("%s: the data image without the " OM_TOOLS_HOME_DISC " ELF\n", label);
        built = om_image_load_disc(tables, label, elf, size, &stats, error, sizeof error);
    }
    // Reported before the result is tested, so a failed build shows its figures too.
    om_image_report(&stats, stdout);
    if (!built) {
        fflush(stdout);
        fprintf(stderr, OM_TOOLS_PREFIX "data image: %s\n", error);
        return 1;
    }
    if (home) {
        om_trip_stats_s trip = {};
        if (!om_image_roundtrip(&trip, stdout, error, sizeof error)) {
            fflush(stdout);
            fprintf(stderr, OM_TOOLS_PREFIX "data image round trip: %s\n", error);
            return 1;
        }
        om_image_trip_report(&trip, stdout);
        // Either count alone fails the check: the image must convert back without a single
        // difference.
        if (trip.differ_image != 0 || trip.differ_units != 0) {
            fflush(stdout);
            fprintf(stderr, OM_TOOLS_PREFIX "the data image does not convert back to the ELF\n");
            return 1;
        }
        if (om_image_seed_check(stdout) != 0) {
            fflush(stdout);
            fprintf(stderr, OM_TOOLS_PREFIX "port/data.toml [seeds] does not make the ELF's mirror roots\n");
            return 1;
        }
    }
    // Returns how many values differ from the expected ones, so only 0 passes.
    int left = om_hz_patch();
    printf("60 Hz table: %d values not retail's\n", left);
    return left != 0 ? 1 : 0;
}

int om_check_data(const char *data_folder)
{
    char *root = om_data_root(data_folder);
    om_vfs_s vfs = {};
    size_t size = 0;
    void *elf = nullptr;
    bool mounted = root && om_vfs_init_with(&vfs, root, om_tool_manifests);
    if (mounted)
        elf = om_read_elf(&vfs, &size);
    // Dropping the ELF here sends a build without tables into the same branch as an unreadable
    // disc, with its own error text.
    if (elf && !om_boot_image_tables) {
        SDL_free(elf);
        elf = nullptr;
        SDL_SetError("this build has no release tables");
    }
    int status;
    // Reached for a missing root, a failed mount, an unreadable ELF or missing tables; each gives
    // 2, while a failed check gives 1.
    if (!elf) {
        fprintf(stderr, OM_TOOLS_PREFIX "no data image: %s\n", SDL_GetError());
        status = 2;
    } else {
        status = om_check_data_image(&vfs, om_boot_image_tables, elf, size);
        om_image_free();
    }
    fflush(stdout);
    fflush(stderr);
    SDL_free(elf);
    // Unmounted only now, because the image check reads the label from the disc's manifest.
    if (mounted)
        om_vfs_shutdown(&vfs);
    SDL_free(root);
    return status;
}

// ---------------------------------------------------------------- boot check

bool om_boot_watch_step(om_boot_watch_s *w, uint64_t d, bool reached, bool running, uint64_t elapsed_ms)
{
    w->d = d;
    // Latched once, so later steps cannot move the start of the count.
    if (reached && !w->reached) {
        w->reached = true;
        w->e = d;
    }
    // With 50 vblanks asked and the goal reached at edge 120, the watch ends at edge 170. A
    // positive load count turns this end off, and the watch then lasts until the thread stops
    // running or the time is up.
    if (w->loads <= 0 && w->reached && d - w->e >= (uint64_t)w->vblanks)
        return false;
    return running && elapsed_ms < w->watchdog_ms;
}

// Uses the same vblank test as the watch step, so the two must change together. With loads asked,
// the number of ended loads decides instead.
static bool om_boot_success(const om_boot_check_s *run)
{
    const om_boot_watch_s *w = &run->watch;
    if (!w->reached)
        return false;
    if (w->loads > 0)
        return om_ee_terminated(nullptr, 0) >= w->loads;
    return w->d - w->e >= (uint64_t)w->vblanks;
}

static void om_boot_summary(void *user, int)
{
    const om_boot_check_s *run = (const om_boot_check_s *)user;
    const om_boot_watch_s *w = &run->watch;
    if (w->reached)
        printf("boot-check: %s at vblank %llu, %llu frames by vblank %llu\n", run->route ? "level running" : "first swap",
               (unsigned long long)w->e, (unsigned long long)om_game_swaps(), (unsigned long long)w->d);
    else
        printf("boot-check: %s in %llu vblanks\n", run->route ? "level not running" : "no swap",
               (unsigned long long)w->d);
    uint64_t edges[OM_TOOLS_LOADS_SHOWN] = {};
    int loads = om_ee_terminated(edges, OM_TOOLS_LOADS_SHOWN);
    // The count can exceed the array, since only its first entries are asked for; the second bound
    // stops the read there.
    for (int i = 0; i < loads && i < OM_TOOLS_LOADS_SHOWN; i++)
        printf("boot-check: load %u ended at vblank %llu\n", (unsigned)i + 1, (unsigned long long)edges[i]);
    om_level_arrival_s arrivals[16];
    size_t n = om_level_arrivals(arrivals, SDL_arraysize(arrivals));
    for (size_t i = 0; i < n && i < SDL_arraysize(arrivals); i++)
        printf("boot-check: level %d ran with %zu scene GPU objects alive\n", (int)arrivals[i].level,
               (size_t)arrivals[i].objects);
}

static int om_boot_after(void *user, int state)
{
    const om_boot_check_s *run = (const om_boot_check_s *)user;
    bool success = om_boot_success(run);
    // Parked without success means the watch gave up and om_tools_end stopped the game. Other end
    // states appear in the line om_tools_end prints.
    if (state == OM_GAME_PARKED && !success) {
        fprintf(stderr, OM_TOOLS_PREFIX "boot-check: the watchdog stopped the game after %llu ms\n",
                (unsigned long long)run->watch.watchdog_ms);
        fflush(stderr);
    }
    return success && state == OM_GAME_PARKED ? 0 : 1;
}

int om_boot_check_run(int (*main)(int argc, void *argv), Sint32 vblanks, Sint32 loads)
{
    static om_boot_check_s run;
    run = om_boot_check_s{};
    // A negative arrival means that no level was asked for; the goal is then the first swap
    // instead of a running level, with its own time limit.
    run.route = om_level_arrival() >= 0;
    run.watch.vblanks = vblanks;
    run.watch.loads = loads;
    run.watch.watchdog_ms = run.route ? OM_TOOLS_LEVEL_WATCHDOG_MS : OM_TOOLS_BOOT_WATCHDOG_MS;
    // Must come before the thread starts, or early loads could end uncounted; a negative count is
    // passed as 0.
    om_ee_park_after(loads > 0 ? loads : 0);
    if (!om_tools_start_game(main, 1, om_game_argv))
        return 1;
    uint64_t start = om_time_now_ms();
    uint64_t d = om_game_edges();
    for (;;) {
        bool reached = run.route ? om_level_arrived() : om_game_swaps() > 0;
        bool running = om_game_state() == OM_GAME_RUNNING;
        // Judges the edge count from before this wait, so even a game that stops at once gets one
        // step and its goal can still be recorded.
        if (!om_boot_watch_step(&run.watch, d, reached, running, om_time_now_ms() - start))
            break;
        d = om_game_watch_edge(d, OM_TOOLS_WATCH_MS);
    }
    om_tools_end_s end = {"boot-check", om_boot_summary, om_boot_after, nullptr, &run, false};
    return om_tools_end(&end);
}

int om_boot_check(const char *data_folder, Sint32 vblanks, Sint32 loads, bool stepped, bool hardware_speed)
{
    int code = om_boot_prepare(data_folder, stepped, hardware_speed);
    if (code != 0)
        return code;
    return om_boot_check_run(om_boot_main, vblanks, loads);
}
