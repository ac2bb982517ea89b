// The program's entry: one left-to-right pass over the command line, the
// checks that may still refuse it, and the choice of exactly one mode.
#include "port/host/boot/om_main.h"

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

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

#define OM_MAIN_PREFIX "Varlodex: Olmrake: "

enum {
    OM_EXIT_OK = 0,
    OM_EXIT_FAILURE = 1,
    OM_EXIT_USAGE = 2,
    OM_MAIN_BOOT_CHECK_VBLANKS = 50, // --boot-check without a count
    OM_MAIN_GO_ON = -1,              // an option handler's "no exit yet"
};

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
    const char *aspect;
    const char *crash_test;
    Sint32 boot_check;      // vblanks, 0 = not asked
    Sint32 loads;           // 0 = not given
    Sint32 frames;          // 0 = not given
    int hardware_speed;     // -1 not given, 0 off, 1 on
};

static om_main_options_s om_main_opts;

// The state of the pass, handed to each option's handler.
struct om_main_pass_s {
    int argc;
    char **argv;
    int i; // the option's index; a handler that takes values moves it on
};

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
    long long v = strtoll(text, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (Sint32)v;
}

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

static int om_opt_text(om_main_pass_s *p, void *target)
{
    *(const char **)target = om_main_next(p);
    return OM_MAIN_GO_ON;
}

static int om_opt_ignore(om_main_pass_s *p, void *target)
{
    (void)p;
    (void)target;
    return OM_MAIN_GO_ON;
}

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
    om_main_opts.scene_asked = true;
    om_main_opts.scene = "";
    if (om_main_has_next(p) && p->argv[p->i + 1][0] != '-')
        om_main_opts.scene = om_main_next(p);
    return OM_MAIN_GO_ON;
}

static int om_opt_boot_check(om_main_pass_s *p, void *target)
{
    (void)target;
    Sint32 vblanks = OM_MAIN_BOOT_CHECK_VBLANKS;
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
    Sint32 loads = om_main_has_next(p) ? om_main_int(om_main_next(p)) : 0;
    if (loads < 1)
        return om_main_usage("--loads takes a positive number of background loads\n");
    om_main_opts.loads = loads;
    return OM_MAIN_GO_ON;
}

static int om_opt_overlay(om_main_pass_s *p, void *target)
{
    (void)target;
    if (om_overlay_count == OM_MAX_OVERLAYS)
        return om_main_usage("at most %d --overlay folders\n", OM_MAX_OVERLAYS);
    om_overlays[om_overlay_count++] = om_main_next(p);
    return OM_MAIN_GO_ON;
}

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
    void *target;
};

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

static const om_main_option_s *om_main_find(const char *arg)
{
    for (const om_main_option_s &o : om_main_options)
        if (SDL_strcmp(arg, o.name) == 0)
            return &o;
    return nullptr;
}

// The one pass: OM_MAIN_GO_ON, or the exit code when it ends the program.
static int om_main_pass(int argc, char **argv)
{
    om_main_pass_s p = {argc, argv, 1};
    for (; p.i < argc; p.i++) {
        const char *arg = argv[p.i];
        if (SDL_strcmp(arg, "--version") == 0) {
            printf("Varlodex: Olmrake %s\n", om_build_id);
            fflush(stdout);
            return OM_EXIT_OK;
        }
        const om_main_option_s *o = om_main_find(arg);
        if (o && o->needs_value && p.i == argc - 1)
            return om_main_usage("%s needs a value\n", arg);
        if (SDL_strcmp(arg, "--export-save") == 0 && argc - p.i - 1 < 2)
            return om_main_usage("--export-save needs a card and the slots\n");
        if (SDL_strcmp(arg, "--frames") == 0 && om_main_has_next(&p)) {
            om_main_opts.frames = om_main_int(om_main_next(&p));
            continue;
        }
        if (!o)
            continue; // not an option of ours (--console among them)
        int code = o->take(&p, o->target);
        if (code != OM_MAIN_GO_ON)
            return code;
    }
    return OM_MAIN_GO_ON;
}

// ---------------------------------------------------------------- dispatch

static bool om_main_game_tool_asked(void)
{
    const om_main_options_s &o = om_main_opts;
    return o.check_data || o.check_scenes || o.check_disc || o.scene_asked || o.scene_check ||
           o.boot_check > 0 || o.capture || o.dump;
}

static bool om_main_conflicts_with_overlays(void)
{
    const om_main_options_s &o = om_main_opts;
    return om_main_game_tool_asked() || o.import_image || o.import_card || o.export_card || o.verify;
}

static int om_main_import(void)
{
    return om_import_disc(om_main_opts.import_image, om_main_opts.data_dir);
}

static int om_main_dispatch(const char *program)
{
    const om_main_options_s &o = om_main_opts;

    if (om_log_arg && !om_log_configure(om_log_arg))
        return om_main_usage("--log takes levels like info or info,gfx=debug,decomp=trace\n");
    if (om_log_file_arg && !om_log_open_file(om_log_file_arg))
        return om_main_usage("--log-file %s: %s\n", om_log_file_arg, SDL_GetError());
    om_platform_gl_debug(om_gl_debug_arg);
    om_crash_on_state(om_boot_crash_state);
    om_game_on_fatal(om_crash_fatal);

    if (o.crash_test) {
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

    if (o.import_image)
        return om_main_import();
    if (o.import_card)
        return om_import_save(o.import_card, o.data_dir);
    if (o.export_card)
        return om_export_save(o.export_card, o.export_slots, o.data_dir);
    if (o.verify)
        return om_verify(o.data_dir);

    om_window_s window = {};
    bool window_handed_over = false;
    if (!om_main_game_tool_asked()) {
        char *root = om_data_root(o.data_dir);
        if (!root || o.setup || !om_extract_has_disc(root)) {
            SDL_free(root);
            int code = om_setup(o.data_dir, o.frames, &window);
            if (code >= 0)
                return code;
            window_handed_over = true;
        } else {
            SDL_free(root);
        }
    }

    if (o.check_scenes)
        return om_check_scenes(o.data_dir);
    if (o.check_disc)
        return om_check_disc(o.data_dir);
    if (o.scene_check)
        return om_scene_check(program, o.data_dir, o.scene_check);
    if (o.scene_asked)
        return om_scene(o.data_dir, o.scene, o.frames);

    if (o.trace_sound)
        om_trace_sound_start();
    if (o.poke && !om_poke_start(o.poke))
        return OM_EXIT_USAGE;
    if (o.dump_after && !om_dump_after(o.dump_after))
        return OM_EXIT_USAGE;

    int hardware_speed = o.hardware_speed;
    if (hardware_speed < 0 && (o.capture || o.dump || o.trace_sound))
        hardware_speed = 1;
    bool tool_speed = hardware_speed > 0;

    if (aspect > 0.0f)
        om_wide_set(aspect, 16.0f / 9.0f);

    if (o.capture)
        return om_capture(o.data_dir, o.capture, o.capture_dir, tool_speed);
    if (o.dump)
        return om_dump_run(o.data_dir, o.dump, o.dump_dir, !o.dump_no_heap, tool_speed);
    if (o.check_data)
        return om_check_data(o.data_dir);
    if (o.boot_check > 0)
        return om_boot_check(o.data_dir, o.boot_check, o.loads, o.stepped, tool_speed);
    return om_boot(o.data_dir, hardware_speed, aspect, window_handed_over ? &window : nullptr);
}

extern "C" int SDL_main(int argc, char *argv[])
{
    om_log_init(argc, argv);
    om_main_opts = om_main_options_s{};
    om_main_opts.hardware_speed = -1;
    int code = om_main_pass(argc, argv);
    if (code == OM_MAIN_GO_ON)
        code = om_main_dispatch(argc > 0 ? argv[0] : "olmrake");
    // Closing is harmless when a mode closed the log already.
    om_log_close(code);
    return code;
}

// ---------------------------------------------------------------- services of every mode

static const char *const om_main_thread_states[] = {
    "not started", "running", "parked", "stopped by a fatal error", "returned from main",
};

size_t om_boot_crash_state(char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    const om_presence_s *s = om_presence_peek();
    int n;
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
    size_t used = SDL_min((size_t)n, size - 1);
    int state = om_game_state();
    const char *name = state >= 0 && state < (int)SDL_arraysize(om_main_thread_states) ? om_main_thread_states[state] : "?";
    int m = SDL_snprintf(buffer + used, size - used, "game thread: %s, %llu frames, %llu vblanks\n", name,
                         (unsigned long long)om_game_swaps(), (unsigned long long)om_game_edges());
    if (m < 0) {
        buffer[used] = '\0';
        return used;
    }
    return SDL_min(used + (size_t)m, size - 1);
}

