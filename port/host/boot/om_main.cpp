// The program's entry: one left-to-right pass over the command line, the
// checks that may still refuse it, and the choice of exactly one mode.
#include "port/host/boot/om_main.h"

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "port/flow/om_presence.h"
#include "port/data/om_import.h"
#include "port/data/om_paths.h"
#include "port/gameplay/om_trace.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/boot/om_dump.h"

#include "port/host/om_capture.h"
#include "port/host/boot/om_check.h"
#include "port/host/om_crash.h"
#include "port/host/om_game.h"
#include "port/host/om_log.h"
#include "port/host/om_settings.h"
#include "port/host/boot/om_boot.h"

#include "port/host/boot/om_scene.h"
#include "port/host/boot/om_tools.h"
#include "port/render/gl/om_platform.h"

// Turns the command line into one run and returns its result as the process exit code. SDL_main
// opens the log, and om_main_pass fills om_main_opts and the exported option variables by way of a
// table of names, handlers and target fields. Unless the pass already produced an exit code,
// om_main_dispatch validates the combination, prints the warnings and enters one mode, after the
// setup window when that is needed. Parsing must finish before dispatch, because precedence
// between modes comes from the dispatch order and not from the order of the arguments. The last
// function is a hook that describes the running game for a crash report.
#define OM_MAIN_PREFIX "Varlodex: Olmrake: "

enum {
    OM_EXIT_OK = 0,
    OM_EXIT_FAILURE = 1,
    OM_EXIT_USAGE = 2,
    OM_MAIN_BOOT_CHECK_VBLANKS = 50, // --boot-check without a count
    OM_MAIN_GO_ON = -1,              // an option handler's "no exit yet"
};

// These have external linkage, unlike om_main_opts, so code outside the dispatch can read them.
// The pass fills them before any mode starts. A null pointer or a zero means the option was not
// given, and the strings point into argv.
const char *om_run_level;
const char *om_pad_script;
const char *om_overlays[OM_MAX_OVERLAYS];
Sint32 om_overlay_count;
int om_run_hz;
const char *om_log_arg;
const char *om_log_file_arg;
bool om_gl_debug_arg;

// Options kept only for the dispatch.
struct om_main_options_s {
    // The text fields hold pointers into argv, not copies, so argv must stay alive and unchanged
    // for the whole run. Null means not given.
    const char *import_image;
    const char *import_card;
    const char *export_card;
    const char *export_slots;
    const char *data_dir;
    bool verify;
    bool setup;
    bool check_data;
    bool check_scenes;
    bool check_disc;
    bool stepped;
    bool trace_sound;
    bool dump_no_heap;
    bool scene_asked;
    const char *scene;
    const char *scene_check;
    const char *capture;
    const char *capture_dir;
    const char *dump;
    const char *dump_dir;
    const char *poke;
    const char *dump_after;
    const char *capture_after;
    const char *aspect;
    const char *crash_test;
    Sint32 boot_check;      // vblanks, 0 = not asked
    Sint32 loads;           // 0 = not given
    Sint32 frames;          // 0 = not given
    // Kept apart from the count so that "--frames 0" still registers as given when the warnings
    // are worked out, although the count itself then equals the default.
    bool frames_given;
    int hardware_speed;     // -1 not given, 0 off, 1 on
};

static om_main_options_s om_main_opts;

// The state of the pass, handed to each option's handler.
struct om_main_pass_s {
    int argc;
    char **argv;
    int i; // the option's index; a handler that takes values moves it on
};

// Declared separately because the format-checking attribute goes on a declaration; with it the
// compiler can compare each caller's arguments with the format string.
static int om_main_usage(const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(1);

// One usage error line on the standard error stream; returns the exit code.
static int om_main_usage(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fputs(OM_MAIN_PREFIX, stderr);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fflush(stderr);
    return OM_EXIT_USAGE;
}

// A decimal integer as the C library reads one (leading blanks, a sign,
// digits up to the first other character), held to the 32-bit range so that
// a huge count can neither wrap into an accepted one nor overflow.
static Sint32 om_main_int(const char *text)
{
    // strtoll itself saturates on overflow, so the clamps below see a valid long long:
    // "5000000000" comes back as 2147483647. Text without leading digits, such as "abc", gives 0,
    // which the callers that need a positive count refuse with their "< 1" test.
    long long v = strtoll(text, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (Sint32)v;
}

// Steps onto the next argument and returns it, which also marks it as consumed, since the loop in
// om_main_pass continues from p->i. It checks no bound: the caller must already know that a value
// follows, through om_main_has_next, needs_value or the pass's own count for --export-save.
static const char *om_main_next(om_main_pass_s *p)
{
    return p->argv[++p->i];
}

static bool om_main_has_next(const om_main_pass_s *p)
{
    return p->i + 1 < p->argc;
}

// ---------------------------------------------------------------- option handlers

static int om_opt_flag(om_main_pass_s *p, void *target)
{
    (void)p;
    *(bool *)target = true;
    return OM_MAIN_GO_ON;
}

// Takes whatever follows, even text that begins with a dash: "--level --stepped" makes "--stepped"
// the level and does not set the flag. When an option is repeated, the last value wins.
static int om_opt_text(om_main_pass_s *p, void *target)
{
    *(const char **)target = om_main_next(p);
    return OM_MAIN_GO_ON;
}

// Accepts an option without any effect. --boot uses it: the game window is already the mode
// reached when nothing else is asked, and being in the table keeps the name out of the
// unknown-argument warning.
static int om_opt_ignore(om_main_pass_s *p, void *target)
{
    (void)p;
    (void)target;
    return OM_MAIN_GO_ON;
}

// Reads two values in a fixed order, card first and slots second. The pass has made sure that both
// exist before calling this.
static int om_opt_export_save(om_main_pass_s *p, void *target)
{
    (void)target;
    om_main_opts.export_card = om_main_next(p);
    om_main_opts.export_slots = om_main_next(p);
    return OM_MAIN_GO_ON;
}

static int om_opt_scene(om_main_pass_s *p, void *target)
{
    (void)target;
    // Recorded separately from the name because the name is optional; the dispatch tests this flag
    // to decide whether the mode was asked for.
    om_main_opts.scene_asked = true;
    om_main_opts.scene = "";
    // Only an argument that does not start with a dash is taken as the name, so in "--scene
    // --frames 10" the --frames is left for the pass to read as an option.
    if (om_main_has_next(p) && p->argv[p->i + 1][0] != '-')
        om_main_opts.scene = om_main_next(p);
    return OM_MAIN_GO_ON;
}

static int om_opt_boot_check(om_main_pass_s *p, void *target)
{
    (void)target;
    Sint32 vblanks = OM_MAIN_BOOT_CHECK_VBLANKS;
    // The count is optional: "--boot-check --stepped" keeps the default of 50, while "--boot-check
    // 200" takes 200. A following word that is not a number is still consumed, reads as 0 and is
    // refused below.
    if (om_main_has_next(p) && p->argv[p->i + 1][0] != '-')
        vblanks = om_main_int(om_main_next(p));
    if (vblanks < 1)
        return om_main_usage("--boot-check takes a positive number of vblanks\n");
    om_main_opts.boot_check = vblanks;
    return OM_MAIN_GO_ON;
}

static int om_opt_loads(om_main_pass_s *p, void *target)
{
    (void)target;
    // Here the count is required, so the next argument is taken without looking for a dash. Both a
    // missing value and "--loads --stepped" end up as 0 and get the specific message below instead
    // of the general "needs a value".
    Sint32 loads = om_main_has_next(p) ? om_main_int(om_main_next(p)) : 0;
    if (loads < 1)
        return om_main_usage("--loads takes a positive number of background loads\n");
    om_main_opts.loads = loads;
    return OM_MAIN_GO_ON;
}

static int om_opt_overlay(om_main_pass_s *p, void *target)
{
    (void)target;
    // Tested before the store, so the array is never written past its end. The folders stay in
    // command-line order.
    if (om_overlay_count == OM_MAX_OVERLAYS)
        return om_main_usage("at most %d --overlay folders\n", OM_MAX_OVERLAYS);
    om_overlays[om_overlay_count++] = om_main_next(p);
    return OM_MAIN_GO_ON;
}

// Sets the three-way field to 1 or 0. It stays at -1 when the option is absent, which lets the
// dispatch tell "off" from "not given".
static int om_opt_hardware_speed(om_main_pass_s *p, void *target)
{
    (void)target;
    const char *v = om_main_next(p);
    if (SDL_strcmp(v, "on") == 0)
        om_main_opts.hardware_speed = 1;
    else if (SDL_strcmp(v, "off") == 0)
        om_main_opts.hardware_speed = 0;
    else
        return om_main_usage("--hardware-speed takes on or off\n");
    return OM_MAIN_GO_ON;
}

// Compares the whole text instead of parsing a number, so "50Hz" or "060" is refused. om_run_hz
// stays 0 when the option is absent.
static int om_opt_hz(om_main_pass_s *p, void *target)
{
    (void)target;
    const char *v = om_main_next(p);
    if (SDL_strcmp(v, "50") == 0)
        om_run_hz = 50;
    else if (SDL_strcmp(v, "60") == 0)
        om_run_hz = 60;
    else
        return om_main_usage("--hz takes 50 or 60\n");
    return OM_MAIN_GO_ON;
}

// The option table, in the order the pass tries it. needs_value marks the
// options that report "needs a value" when nothing follows them.
struct om_main_option_s {
    const char *name;
    bool needs_value;
    int (*take)(om_main_pass_s *p, void *target);
    // The void pointer hides the type, so it must match the handler: a bool for om_opt_flag, a
    // const char * for om_opt_text. Handlers that store elsewhere get null and ignore it.
    void *target;
};

// needs_value is false for options that take a value but judge it themselves: --scene and
// --boot-check can do without one, --loads has its own message, and --export-save needs two and is
// counted in the pass. --version and --frames are handled in the pass and have no entry here.
static const om_main_option_s om_main_options[] = {
    {"--import", true, om_opt_text, &om_main_opts.import_image},
    {"--import-save", true, om_opt_text, &om_main_opts.import_card},
    {"--export-save", false, om_opt_export_save, nullptr},
    {"--data-dir", true, om_opt_text, &om_main_opts.data_dir},
    {"--verify", false, om_opt_flag, &om_main_opts.verify},
    {"--setup", false, om_opt_flag, &om_main_opts.setup},
    {"--check-data", false, om_opt_flag, &om_main_opts.check_data},
    {"--check-scenes", false, om_opt_flag, &om_main_opts.check_scenes},
    {"--check-disc", false, om_opt_flag, &om_main_opts.check_disc},
    {"--scene", false, om_opt_scene, nullptr},
    {"--scene-check", true, om_opt_text, &om_main_opts.scene_check},
    {"--boot", false, om_opt_ignore, nullptr},
    {"--boot-check", false, om_opt_boot_check, nullptr},
    {"--loads", false, om_opt_loads, nullptr},
    {"--stepped", false, om_opt_flag, &om_main_opts.stepped},
    {"--trace-sound", false, om_opt_flag, &om_main_opts.trace_sound},
    {"--capture", true, om_opt_text, &om_main_opts.capture},
    {"--capture-dir", true, om_opt_text, &om_main_opts.capture_dir},
    {"--capture-after", true, om_opt_text, &om_main_opts.capture_after},
    {"--dump", true, om_opt_text, &om_main_opts.dump},
    {"--dump-dir", true, om_opt_text, &om_main_opts.dump_dir},
    {"--dump-no-heap", false, om_opt_flag, &om_main_opts.dump_no_heap},
    {"--poke", true, om_opt_text, &om_main_opts.poke},
    {"--dump-after", true, om_opt_text, &om_main_opts.dump_after},
    {"--level", true, om_opt_text, &om_run_level},
    {"--pad-script", true, om_opt_text, &om_pad_script},
    {"--overlay", true, om_opt_overlay, nullptr},
    {"--hardware-speed", true, om_opt_hardware_speed, nullptr},
    {"--aspect", true, om_opt_text, &om_main_opts.aspect},
    {"--hz", true, om_opt_hz, nullptr},
    {"--log", true, om_opt_text, &om_log_arg},
    {"--log-file", true, om_opt_text, &om_log_file_arg},
    {"--gl-debug", false, om_opt_flag, &om_gl_debug_arg},
    {"--crash-test", true, om_opt_text, &om_main_opts.crash_test},
};

// Exact, case-sensitive match on the whole argument, so a joined form such as "--level=5" is not
// found and counts as unknown.
static const om_main_option_s *om_main_find(const char *arg)
{
    for (const om_main_option_s &o : om_main_options)
        if (SDL_strcmp(arg, o.name) == 0)
            return &o;
    return nullptr;
}

// The arguments that are no option of ours: ignored, as they always were,
// but named in one warning line, so that a typo ("--levle 5") cannot pass a
// run in silence. --console is read by the log's start-up.
static bool *om_main_unknown; // by argument index, during the run
static bool om_main_frames_alone; // --frames as the last argument
static int om_main_argc;
static char **om_main_argv;

static void om_main_warn_unknown(int argc, char **argv, const bool *unknown)
{
    char line[1024] = "";
    // Without the index array, which is null when its allocation failed, the warnings are dropped
    // and the run goes on.
    if (!unknown)
        return;
    for (int i = 1; i < argc; i++) {
        if (!unknown[i])
            continue;
        // The blank goes before each name, which is why the format below has none after the colon.
        // SDL_strlcat cuts the list at the buffer size and keeps it terminated, however many
        // arguments there are.
        SDL_strlcat(line, " ", sizeof line);
        SDL_strlcat(line, argv[i], sizeof line);
    }
    if (line[0])
        fprintf(stderr, OM_MAIN_PREFIX "warning: not an option, ignored:%s\n", line);
    if (om_main_frames_alone)
        fprintf(stderr, OM_MAIN_PREFIX "warning: --frames without a count, ignored\n");
    fflush(stderr);
}

// The one pass: OM_MAIN_GO_ON, or the exit code when it ends the program.
static int om_main_pass(int argc, char **argv)
{
    // One flag per argument index; the extra element keeps the request above zero bytes even when
    // argc is 0. SDL_main frees the array after the dispatch, which still needs it for the
    // warnings.
    bool *unknown = om_main_unknown = (bool *)SDL_calloc((size_t)argc + 1, sizeof *unknown);
    int code = OM_MAIN_GO_ON;
    om_main_pass_s p = {argc, argv, 1};
    for (; p.i < argc; p.i++) {
        const char *arg = argv[p.i];
        // Ends the pass at once, so options after --version are not looked at, while a usage error
        // before it has already won.
        if (SDL_strcmp(arg, "--version") == 0) {
            printf("Varlodex: Olmrake %s\n", om_build_id);
            fflush(stdout);
            code = OM_EXIT_OK;
            break;
        }
        const om_main_option_s *o = om_main_find(arg);
        // Must come before the handler runs, because om_main_next would otherwise step past the
        // last argument.
        if (o && o->needs_value && p.i == argc - 1) {
            code = om_main_usage("%s needs a value\n", arg);
            break;
        }
        // argc - p.i - 1 is the number of arguments left after this one. For "olmrake
        // --export-save card", argc is 3 and p.i is 1, so one is left and the command is refused.
        if (SDL_strcmp(arg, "--export-save") == 0 && argc - p.i - 1 < 2) {
            code = om_main_usage("--export-save needs a card and the slots\n");
            break;
        }
        // Handled outside the table because a missing count is only worth a warning here, whereas
        // needs_value would turn it into a usage error.
        if (SDL_strcmp(arg, "--frames") == 0 && om_main_has_next(&p)) {
            om_main_opts.frames = om_main_int(om_main_next(&p));
            om_main_opts.frames_given = true;
            continue;
        }
        if (!o && SDL_strcmp(arg, "--frames") == 0) {
            om_main_frames_alone = true;
            continue;
        }
        // Unknown arguments are only marked at this point. Printing waits for om_main_warn_unused,
        // so a later usage error or --version is not mixed with warnings.
        if (!o) {
            // not an option of ours
            if (unknown && SDL_strcmp(arg, "--console") != 0)
                unknown[p.i] = true;
            continue;
        }
        // The handler leaves p.i on the last value it consumed, and the loop's increment then
        // moves to the next option. Anything but OM_MAIN_GO_ON is an exit code and stops the pass.
        code = o->take(&p, o->target);
        if (code != OM_MAIN_GO_ON)
            break;
    }
    return code;
}

// ---------------------------------------------------------------- dispatch

// The modes, as bits of the options' "where it acts" masks.
enum {
    // The position of each bit is the index of its text in om_main_mode_names, so a new mode needs
    // its bit and its name at the same place. Bits can be combined where one option acts in
    // several modes.
    OM_MODE_IMPORT = 1 << 0,
    OM_MODE_IMPORT_SAVE = 1 << 1,
    OM_MODE_EXPORT_SAVE = 1 << 2,
    OM_MODE_VERIFY = 1 << 3,
    OM_MODE_SETUP = 1 << 4,
    OM_MODE_CHECK_SCENES = 1 << 5,
    OM_MODE_CHECK_DISC = 1 << 6,
    OM_MODE_SCENE_CHECK = 1 << 7,
    OM_MODE_SCENE = 1 << 8,
    OM_MODE_CAPTURE = 1 << 9,
    OM_MODE_DUMP = 1 << 10,
    OM_MODE_CHECK_DATA = 1 << 11,
    OM_MODE_BOOT_CHECK = 1 << 12,
    OM_MODE_GAME = 1 << 13,
    // --check-data is not part of this mask, so --poke, --trace-sound and --hardware-speed are
    // reported as having no effect with it.
    OM_MODE_RUNS_GAME = OM_MODE_CAPTURE | OM_MODE_DUMP | OM_MODE_BOOT_CHECK | OM_MODE_GAME,
};

// Each mode as a warning names it, in the order of the bits.
static const char *const om_main_mode_names[] = {
    "with --import", "with --import-save", "with --export-save", "with --verify", "in the setup window",
    "with --check-scenes", "with --check-disc", "with --scene-check", "with --scene", "with --capture",
    "with --dump", "with --check-data", "with --boot-check", "in the game window",
};

// Options that act in some modes only: given to another, each says so in
// one warning line (it stays no usage error: scripts may pass a shared set).
enum { OM_SCOPE_TEXT, OM_SCOPE_FLAG, OM_SCOPE_COUNT, OM_SCOPE_CHOICE };
struct om_main_scope_s {
    const char *name;
    unsigned modes;
    const char *belongs; // where it acts, as the warning says it
    int kind;            // OM_SCOPE_*: how the field says it was given
    // Read through a cast chosen by kind, so the two must agree: const char * for TEXT, bool for
    // FLAG, Sint32 for COUNT, int for CHOICE.
    const void *field;
};

static const om_main_scope_s om_main_scopes[] = {
    {"--dump-after", OM_MODE_DUMP, "--dump", OM_SCOPE_TEXT, &om_main_opts.dump_after},
    {"--dump-dir", OM_MODE_DUMP, "--dump", OM_SCOPE_TEXT, &om_main_opts.dump_dir},
    {"--dump-no-heap", OM_MODE_DUMP, "--dump", OM_SCOPE_FLAG, &om_main_opts.dump_no_heap},
    {"--capture-dir", OM_MODE_CAPTURE, "--capture", OM_SCOPE_TEXT, &om_main_opts.capture_dir},
    {"--capture-after", OM_MODE_CAPTURE, "--capture", OM_SCOPE_TEXT, &om_main_opts.capture_after},
    {"--loads", OM_MODE_BOOT_CHECK, "--boot-check", OM_SCOPE_COUNT, &om_main_opts.loads},
    {"--stepped", OM_MODE_BOOT_CHECK, "--boot-check", OM_SCOPE_FLAG, &om_main_opts.stepped},
    {"--frames", OM_MODE_SETUP | OM_MODE_SCENE, "the setup window and --scene", OM_SCOPE_FLAG,
     &om_main_opts.frames_given},
    {"--poke", OM_MODE_RUNS_GAME, "the modes that run the game", OM_SCOPE_TEXT, &om_main_opts.poke},
    {"--trace-sound", OM_MODE_RUNS_GAME, "the modes that run the game", OM_SCOPE_FLAG, &om_main_opts.trace_sound},
    {"--hardware-speed", OM_MODE_RUNS_GAME, "the modes that run the game", OM_SCOPE_CHOICE,
     &om_main_opts.hardware_speed},
    {"--setup", OM_MODE_SETUP | OM_MODE_GAME, "the setup window", OM_SCOPE_FLAG, &om_main_opts.setup},
};

static bool om_main_scope_given(const om_main_scope_s &scope)
{
    switch (scope.kind) {
    case OM_SCOPE_TEXT:
        return *(const char *const *)scope.field != nullptr;
    case OM_SCOPE_FLAG:
        return *(const bool *)scope.field;
    case OM_SCOPE_COUNT:
        return *(const Sint32 *)scope.field > 0;
    // OM_SCOPE_CHOICE: -1 means not given, so an explicit "off", stored as 0, still counts as
    // given.
    default:
        return *(const int *)scope.field >= 0;
    }
}

// Called once the mode is chosen and every usage check has passed, before
// the mode runs: a usage error stays one line alone.
static void om_main_warn_unused(unsigned mode)
{
    om_main_warn_unknown(om_main_argc, om_main_argv, om_main_unknown);
    int bit = 0;
    // Finds the lowest set bit, which picks the wording. For OM_MODE_SETUP | OM_MODE_GAME, bits 4
    // and 13, it stops at 4 and the text says "in the setup window". The bound keeps the index
    // inside the table.
    while (bit < (int)SDL_arraysize(om_main_mode_names) - 1 && !(mode >> bit & 1))
        bit++;
    for (const om_main_scope_s &scope : om_main_scopes) {
        // One shared bit is enough for silence. With the mask for setup and game together, --poke
        // is not reported, because the game that may follow the setup window can still use it.
        if ((scope.modes & mode) || !om_main_scope_given(scope))
            continue;
        fprintf(stderr, OM_MAIN_PREFIX "warning: %s has no effect %s (it is for %s)\n", scope.name,
                om_main_mode_names[bit], scope.belongs);
    }
    fflush(stderr);
}

// True when a mode other than the plain game window was asked for among those that come after the
// setup step. The dispatch uses it to skip the setup window, so such a run never opens it, even
// with --setup or without game data.
static bool om_main_game_tool_asked(void)
{
    const om_main_options_s &o = om_main_opts;
    return o.check_data || o.check_scenes || o.check_disc || o.scene_asked || o.scene_check ||
           o.boot_check > 0 || o.capture || o.dump;
}

// Adds the import, export and verify modes to the game tools. --setup is left out on purpose of
// the test's result: overlays may be combined with it, since the setup window can lead on to the
// game.
static bool om_main_conflicts_with_overlays(void)
{
    const om_main_options_s &o = om_main_opts;
    return om_main_game_tool_asked() || o.import_image || o.import_card || o.export_card || o.verify;
}

static int om_main_import(void)
{
    return om_import_disc(om_main_opts.import_image, om_main_opts.data_dir);
}

// Runs in a strict order: logging and crash hooks, then option checks, then the modes that need no
// window, then setup, then the remaining tools and the game. When several modes are asked for, the
// first one tested here runs and the others are not started.
static int om_main_dispatch(int argc, char **argv)
{
    const char *program = argc > 0 ? argv[0] : "olmrake";
    const om_main_options_s &o = om_main_opts;

    // Levels are set before the log file is opened, and both come before any mode, so a bad value
    // is reported as a usage error with nothing started.
    if (om_log_arg && !om_log_configure(om_log_arg))
        return om_main_usage("--log takes levels like info or info,gfx=debug,decomp=trace\n");
    if (om_log_file_arg && !om_log_open_file(om_log_file_arg))
        return om_main_usage("--log-file %s: %s\n", om_log_file_arg, SDL_GetError());
    om_platform_gl_debug(om_gl_debug_arg);
    // Both hooks are registered before the crash test below and before any mode, so that a failure
    // in either finds them in place.
    om_crash_on_state(om_boot_crash_state);
    om_game_on_fatal(om_crash_fatal);

    if (o.crash_test) {
        // The log is opened under the data folder only when --data-dir was given. om_data_root
        // returns a string that the caller owns, hence the SDL_free.
        if (o.data_dir) {
            char *root = om_data_root(o.data_dir);
            if (root) {
                om_log_open(root);
                SDL_free(root);
            }
        }
        om_crash_test(o.crash_test);
    }
    if (om_overlay_count > 0 && om_main_conflicts_with_overlays())
        return om_main_usage("--overlay is for the game window only\n");
    // The aspect text is read here, before any mode can start, so that a
    // refused text is a usage error and never comes after a mode has run;
    // it is applied where the game-running modes begin.
    float aspect = -1.0f;
    if (o.aspect && !om_settings_aspect(o.aspect, &aspect))
        return om_main_usage("--aspect takes auto, W:H or a ratio\n");
    // Saved for om_main_warn_unknown, which is reached through om_main_warn_unused and gets only
    // the mode there. Must precede the first such call below.
    om_main_argc = argc;
    om_main_argv = argv;

    if (o.import_image) {
        om_main_warn_unused(OM_MODE_IMPORT);
        return om_main_import();
    }
    if (o.import_card) {
        om_main_warn_unused(OM_MODE_IMPORT_SAVE);
        return om_import_save(o.import_card, o.data_dir);
    }
    if (o.export_card) {
        om_main_warn_unused(OM_MODE_EXPORT_SAVE);
        return om_export_save(o.export_card, o.export_slots, o.data_dir);
    }
    if (o.verify) {
        om_main_warn_unused(OM_MODE_VERIFY);
        return om_verify(o.data_dir);
    }

    om_window_s window = {};
    bool window_handed_over = false;
    // Setup opens when no data root is found, when --setup asks for it, or when the root holds no
    // extracted disc. Otherwise the run goes straight on to the game.
    if (!om_main_game_tool_asked()) {
        char *root = om_data_root(o.data_dir);
        if (!root || o.setup || !om_extract_has_disc(root)) {
            SDL_free(root);
            // The setup window may hand its window on to the game.
            om_main_warn_unused(OM_MODE_SETUP | OM_MODE_GAME);
            int code = om_setup(o.data_dir, o.frames, &window);
            // Zero or above is a final exit code. A negative code means the window was handed over
            // and the game should start in it. No tool was asked for on this path, so every tool
            // test below fails and control ends at om_boot.
            if (code >= 0)
                return code;
            window_handed_over = true;
        } else {
            SDL_free(root);
        }
    }

    if (o.check_scenes) {
        om_main_warn_unused(OM_MODE_CHECK_SCENES);
        return om_check_scenes(o.data_dir);
    }
    if (o.check_disc) {
        om_main_warn_unused(OM_MODE_CHECK_DISC);
        return om_check_disc(o.data_dir);
    }
    if (o.scene_check) {
        om_main_warn_unused(OM_MODE_SCENE_CHECK);
        return om_scene_check(program, o.data_dir, o.scene_check);
    }
    if (o.scene_asked) {
        om_main_warn_unused(OM_MODE_SCENE);
        return om_scene(o.data_dir, o.scene, o.frames);
    }
    // The precedence here has to match the order of the returns at the end of the function, or the
    // warnings would name a different mode from the one that runs. With both --capture and --dump,
    // capture is named and capture runs.
    unsigned mode = o.capture ? OM_MODE_CAPTURE : o.dump ? OM_MODE_DUMP : o.check_data ? OM_MODE_CHECK_DATA
                  : o.boot_check > 0 ? OM_MODE_BOOT_CHECK : OM_MODE_GAME;

    if (o.trace_sound)
        om_trace_sound_start();
    // These three texts are checked before the warnings are printed, and even when the chosen mode
    // makes no use of them: a refused --dump-after ends a --boot-check run too.
    if (o.poke && !om_poke_start(o.poke))
        return OM_EXIT_USAGE;
    if (o.dump_after && !om_dump_after(o.dump_after))
        return OM_EXIT_USAGE;
    if (o.capture_after && !om_capture_after(o.capture_after))
        return OM_EXIT_USAGE;
    // After a handover the warnings were already printed for setup and game together, so a second
    // call would repeat them.
    if (!window_handed_over)
        om_main_warn_unused(mode);

    int hardware_speed = o.hardware_speed;
    // Only fills in a missing choice: capture, dump and sound tracing default to on, while an
    // explicit "--hardware-speed off" stays 0.
    if (hardware_speed < 0 && (o.capture || o.dump || o.trace_sound))
        hardware_speed = 1;
    // The tools take a plain yes or no, so "not given" and "off" both become false. om_boot is
    // passed the three-way value instead and can tell them apart.
    bool tool_speed = hardware_speed > 0;

    if (aspect > 0.0f)
        om_wide_set(aspect, 16.0f / 9.0f);

    if (o.capture)
        return om_capture(o.data_dir, o.capture, o.capture_dir, tool_speed);
    // The option is phrased as a negative, so it is inverted for the call: the argument is true
    // unless --dump-no-heap was given.
    if (o.dump)
        return om_dump_run(o.data_dir, o.dump, o.dump_dir, !o.dump_no_heap, tool_speed);
    if (o.check_data)
        return om_check_data(o.data_dir);
    if (o.boot_check > 0)
        return om_boot_check(o.data_dir, o.boot_check, o.loads, o.stepped, tool_speed);
    // The window is a local of this function, so the pointer is valid only while om_boot runs.
    // Null tells it that no window was handed over.
    return om_boot(o.data_dir, hardware_speed, aspect, window_handed_over ? &window : nullptr);
}

extern "C" int SDL_main(int argc, char *argv[])
{
    // The log starts before the pass and is given the raw arguments, because it reads --console
    // itself.
    om_log_init(argc, argv);
    om_main_opts = om_main_options_s{};
    // Has to follow the reset, which leaves 0 in this field, and 0 would mean an explicit "off".
    om_main_opts.hardware_speed = -1;
    int code = om_main_pass(argc, argv);
    if (code == OM_MAIN_GO_ON)
        code = om_main_dispatch(argc, argv);
    SDL_free(om_main_unknown);
    om_main_unknown = nullptr;
    // Closing is harmless when a mode closed the log already.
    om_log_close(code);
    return code;
}

// ---------------------------------------------------------------- services of every mode

static const char *const om_main_thread_states[] = {
    "not started", "running", "parked", "stopped by a fatal error", "returned from main",
};

// Writes up to two lines of text and returns the length without the terminator, never more than
// size - 1. It works in the caller's buffer and allocates nothing itself, and a null or zero-sized
// buffer gives 0.
size_t om_boot_crash_state(char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    const om_presence_s *s = om_presence_peek();
    int n;
    // The fields of the snapshot are printed only when it is marked valid; otherwise a fixed line
    // stands in for them. The level name is limited to 39 characters.
    if (s->valid == 1) {
        n = SDL_snprintf(buffer, size, "state: level %d %.39s, nexarium %d, mode %d, cutscene %d, menu %d, bonus %d%s%s%s%s\n",
                         (int)s->level, s->level_name, (int)s->hub, (int)s->mode, (int)s->cutmovie, (int)s->menu,
                         (int)s->bonus, s->paused ? ", paused" : "", s->loading ? ", loading" : "",
                         s->demo ? ", demo" : "", s->time_trial ? ", time trial" : "");
    } else {
        n = SDL_snprintf(buffer, size, "state: no frame drawn yet\n");
    }
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // SDL_snprintf returns the length the full text would have had, so it is held to what fits.
    // With size 40 and a 70-character first line, used becomes 39, and the second call gets one
    // byte, enough for the terminator.
    size_t used = SDL_min((size_t)n, size - 1);
    int state = om_game_state();
    // The state number indexes the table directly, so the names must stay in the order of the
    // values om_game_state returns. A number outside the table prints "?" instead of reading past
    // it.
    const char *name = state >= 0 && state < (int)SDL_arraysize(om_main_thread_states) ? om_main_thread_states[state] : "?";
    int m = SDL_snprintf(buffer + used, size - used, "game thread: %s, %llu frames, %llu vblanks\n", name,
                         (unsigned long long)om_game_swaps(), (unsigned long long)om_game_edges());
    // If the second line fails, the text is cut back to the first one, which is still complete and
    // terminated.
    if (m < 0) {
        buffer[used] = '\0';
        return used;
    }
    return SDL_min(used + (size_t)m, size - 1);
}

