// The windowed run: the default mode of the program.
#include "port/host/boot/om_boot.h"

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "game/main.h"
#include "port/flow/om_level.h"
#include "port/flow/om_presence.h"
#include "port/data/om_import.h"
#include "port/data/om_rnc.h"
#include "port/data/om_paths.h"
#include "port/data/om_sha256.h"
#include "port/gameplay/om_profile.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_controls.h"
#include "port/host/om_crash.h"
#include "port/host/om_log.h"
#include "port/host/boot/om_main.h"
#include "port/host/om_stubs.h"
#include "port/host/boot/om_tools.h"
#include "port/render/gl/om_besetup.h"
#include "port/render/gl/om_display.h"
#include "port/render/gl/om_input.h"
#include "port/saves/om_saves.h"
#include "port/sound/om_audio.h"
#include "port/ui/om_debug.h"
#include "port/ui/om_online.h"
#include "port/ui/om_panels.h"
#include "port/ui/om_video.h"

// Runs the game in a window, from mounting the disc image to the exit code. om_boot starts, loops
// and stops on the main thread around one static om_boot_run_s. om_boot_prepare mounts the file
// system, checks and loads the boot ELF and settles the frame rate before the graphics start; the
// capture mode calls it too. The debug panels write straight into the run's settings record, and
// om_boot_apply compares it with the last applied copy once a frame to pass changes on. The game
// has its own thread, so the clock and file system are released only after om_tools_end.
const om_image_tables_s *om_boot_image_tables;

// Exit codes: OM_BOOT_DISC covers a missing or refused data image as well as an overlay, level or
// pad script that cannot be used.
enum { OM_BOOT_OK = 0, OM_BOOT_FAILURE = 1, OM_BOOT_DISC = 2 };
enum { OM_BOOT_WIDTH = 1280, OM_BOOT_HEIGHT = 720, OM_BOOT_TITLE = 96, OM_BOOT_FATAL_TEXT = 1024 };

#define OM_BOOT_WINDOW_TITLE "Varlodex: Olmrake"
#define OM_BOOT_VERSION "0.9.0"
// The product's rich-presence application.
#define OM_BOOT_PRESENCE_APP "1183920475561029632"

// Copied from the settings by om_boot_start before om_boot_prepare, because om_boot_rate reads it
// there.
bool om_pal_60hz;
bool om_run_pal;
static char om_boot_path[] = "cdrom0:\\SLES_591.47;1";
// Argument list in the form of a C main: one argument, then the closing null. The path is a
// writable array because the entries are plain char pointers.
char *om_game_argv[2] = {om_boot_path, nullptr};
// Mounted by om_boot_prepare and left mounted when it succeeds; om_boot_stop unmounts it at the
// end of the windowed run.
om_vfs_s om_boot_vfs;
// The game's main function, set by the composition root.
om_game_main_fn om_boot_main;
om_boot_frame_fn om_boot_on_frame;

// The releases' rows: which one the data image's tables were made for, and
// which has no language choice.
struct om_boot_disc_s {
    // Must equal the manifest's label character for character, as om_boot_disc_flags compares with
    // strcmp.
    const char *label;
    uint32_t flags;
};
static const om_boot_disc_s om_boot_discs[] = {
    {"PAL v1.03", OM_BOOT_DISC_TABLES},
    {"USA v1.00", OM_BOOT_DISC_NO_LANGUAGE},
};

// A null manifest, a null label or a release without a row gives 0. om_boot_prepare then loads the
// image through om_image_load_disc and leaves the language option alone.
uint32_t om_boot_disc_flags(const om_manifest_s *manifest)
{
    if (!manifest || !manifest->label)
        return 0;
    for (const om_boot_disc_s &d : om_boot_discs)
        if (strcmp(d.label, manifest->label) == 0)
            return d.flags;
    return 0;
}

// ---------------------------------------------------------------- readers

uint8_t *om_read_elf(const om_vfs_s *vfs, size_t *size)
{
    *size = 0;
    const om_manifest_s *m = vfs->manifest;
    if (!m) {
        SDL_SetError("no imported disc");
        return nullptr;
    }
    char path[300];
    SDL_snprintf(path, sizeof path, "cdrom0:\\%s;1", m->boot);
    const om_manifest_entry_s *entry = om_manifest_find(m, m->boot);
    if (!entry) {
        SDL_SetError("%s is not the %s ELF (run --verify)", m->boot, m->label);
        return nullptr;
    }
    // The manifest entry is looked up before the file is opened, so the size and hash to compare
    // with are known to exist from here on.
    om_vfs_file_s *f = om_vfs_open(vfs, path, 0);
    if (!f)
        return nullptr;
    uint8_t *bytes = nullptr;
    bool ok = false;
    int64_t n = om_vfs_size(f);
    // The size is compared first, which saves reading and hashing a file that cannot match. A
    // negative size, the failure case, is stopped before the cast to unsigned could turn it into a
    // huge number.
    if (n >= 0 && (uint64_t)n == entry->size) {
        bytes = (uint8_t *)SDL_malloc(n ? (size_t)n : 1);
        if (bytes && om_vfs_read(f, bytes, n) == n) {
            uint8_t digest[OM_SHA256_DIGEST];
            char hex[OM_SHA256_HEX];
            om_sha256(bytes, (size_t)n, digest);
            om_sha256_hex(digest, hex);
            // The bytes are handed out only when their SHA-256 equals the manifest's hex text;
            // until then the caller's size stays 0.
            ok = strcmp(hex, entry->sha256) == 0;
        }
    }
    om_vfs_close(f);
    if (!ok) {
        SDL_free(bytes);
        SDL_SetError("%s is not the %s ELF (run --verify)", m->boot, m->label);
        return nullptr;
    }
    *size = (size_t)n;
    return bytes;
}

// Reads a listed file whole and unpacks it if it is RNC data. Unlike om_read_elf it compares the
// size but no hash. The caller frees the result with SDL_free.
uint8_t *om_read_scene(const om_vfs_s *vfs, const om_manifest_entry_s *entry, size_t *size)
{
    *size = 0;
    char path[256];
    SDL_snprintf(path, sizeof path, "cdrom0:\\%s;1", entry->path);
    // Manifest paths use forward slashes and console paths backslashes: "a/b.dat" is opened as
    // "cdrom0:\\a\\b.dat;1".
    for (char *p = path; *p; p++)
        if (*p == '/')
            *p = '\\';
    om_vfs_file_s *f = om_vfs_open(vfs, path, 0);
    uint8_t *bytes = nullptr;
    int64_t n = f ? om_vfs_size(f) : -1;
    if (n >= 0 && (uint64_t)n == entry->size) {
        // The extra byte keeps the request above zero for an empty file, so a null pointer here
        // means that the allocation failed.
        bytes = (uint8_t *)SDL_malloc((size_t)n + 1);
        if (bytes && om_vfs_read(f, bytes, n) != n) {
            SDL_free(bytes);
            bytes = nullptr;
        }
    }
    om_vfs_close(f);
    if (!bytes) {
        SDL_SetError("missing or not the size the manifest lists (run --verify)");
        return nullptr;
    }
    // The buffer's ownership passes to om_unpack_rnc, which returns it or frees it.
    return om_unpack_rnc(bytes, (size_t)n, size);
}

// Joins four bytes, highest first: 00 01 02 00 gives 0x00010200, or 66048. The casts come before
// the shifts so that a byte of 0x80 or more does not shift into the sign bit of an int.
static uint32_t om_boot_be32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Takes over the buffer. Data without the RNC header comes back as the same pointer with its size
// unchanged; otherwise the buffer is freed and a new one returned, or null on failure. On failure
// size_out may still hold the header's unpacked size, so test the pointer and not the size.
uint8_t *om_unpack_rnc(uint8_t *buffer, size_t size, size_t *size_out)
{
    static const uint8_t magic[4] = {'R', 'N', 'C', 2};
    enum { OM_RNC_HEADER = 18 };
    if (size < OM_RNC_HEADER || memcmp(buffer, magic, sizeof magic) != 0) {
        *size_out = size;
        return buffer;
    }
    // Both lengths are big-endian in the header: the unpacked size at byte 4, the packed size at
    // byte 8.
    uint32_t unpacked = om_boot_be32(buffer + 4), packed = om_boot_be32(buffer + 8);
    *size_out = unpacked;
    uint8_t *out = nullptr;
    // The size was found to be at least 18 above, so the subtraction cannot wrap. With 100 bytes
    // in the buffer, a packed size of up to 82 is accepted. The second test caps what a header can
    // make the program allocate.
    if (size - OM_RNC_HEADER >= packed && unpacked <= OM_BOOT_RNC_MAX) {
        // The bytes may come from an overlay, which no manifest checked: the
        // checked decoder stops at every bound instead of trusting the stream.
        out = (uint8_t *)SDL_malloc((size_t)unpacked + 1);
        const uint8_t *in = buffer + OM_RNC_HEADER;
        int got = out ? om_rnc_unpack(in, in + packed, out, out + unpacked) : -1;
        // A stream that ends early counts as a failure too: the decoder must produce exactly the
        // size the header gives. The message is set here only for a wrong count; a negative result
        // keeps the error already set.
        if (out && got != (int)unpacked) {
            if (got >= 0)
                SDL_SetError("RNC data of %u bytes unpacked to %d", unpacked, got);
            SDL_free(out);
            out = nullptr;
        }
    } else {
        SDL_SetError("RNC header of %u bytes for %u", packed, unpacked);
    }
    SDL_free(buffer);
    return out;
}

// Callback that stores a copy of the path at its index. The user pointer is an array of char
// pointers with room for that index, and its owner frees the copies.
void om_check_dat_path(void *names, int index, const char *path)
{
    ((char **)names)[index] = SDL_strdup(path);
}

// Callback for om_vfs_overlay; the user pointer is the overlay's folder name, as om_boot_prepare
// passes it.
void om_overlay_conflict(void *folder, const char *file)
{
    SDL_LogWarn(OM_LOG_LOAD, "--overlay %s: %s is in an earlier overlay too; this one wins", (const char *)folder,
                file);
}

// ---------------------------------------------------------------- boot preparation

static int om_boot_rate(void)
{
    // A recorded script comes first and forces 50 Hz, even over a requested 60. Next comes the
    // requested rate in om_run_hz. Without either, a PAL disc runs at 50 unless the 60 Hz setting
    // is on, and an NTSC disc runs at 60.
    if (om_pad_script && om_pad_script_is_recording(om_pad_script)) {
        if (om_run_hz == 60)
            SDL_LogInfo(OM_LOG_APP, "--pad-script %s replays 50 Hz ticks: 50 Hz", om_pad_script);
        return 50;
    }
    if (om_run_hz)
        return om_run_hz;
    return !om_run_pal || om_pal_60hz ? 60 : 50;
}

// Brings the game up to the point where its thread can be started; stepped goes to om_game_init,
// which sets up the clock. The order matters: the ELF is read before overlays are added, so it
// comes from the imported disc, and the rate is chosen after the image is loaded. Returns one of
// the OM_BOOT codes.
int om_boot_prepare(const char *data_folder, bool stepped, bool hardware_speed)
{
    om_vfs_s *vfs = &om_boot_vfs;
    memset(vfs, 0, sizeof *vfs);
    bool mounted = false;
    uint8_t *elf = nullptr;
    size_t elf_size = 0;
    char *saves = nullptr;
    char *root = om_data_root(data_folder);
    if (root) {
        mounted = om_vfs_init_with(vfs, root, om_tool_manifests);
        if (mounted)
            elf = om_read_elf(vfs, &elf_size);
        saves = om_paths_dir(root, "saves", false);
    }
    // The save system is set up before the ELF is checked, and with a null folder when there is no
    // data root.
    om_saves_init(saves);
    om_savemenu_platform(om_prompts_on_deck());
    SDL_free(saves);
    SDL_free(root);
    if (!elf) {
        SDL_LogError(OM_LOG_LOAD, "no data image: %s", SDL_GetError());
        if (mounted)
            om_vfs_shutdown(vfs);
        return OM_BOOT_DISC;
    }

    // Overlays are added in list order, and a file found in two of them is taken from the later
    // one.
    for (int i = 0; i < om_overlay_count; i++) {
        if (!om_vfs_overlay(vfs, om_overlays[i], om_overlay_conflict, (void *)om_overlays[i])) {
            SDL_LogError(OM_LOG_LOAD, "--overlay: %s", SDL_GetError());
            SDL_free(elf);
            om_vfs_shutdown(vfs);
            return OM_BOOT_DISC;
        }
        SDL_LogInfo(OM_LOG_LOAD, "--overlay %s: %u files", om_overlays[i], vfs->slots[0].count);
    }

    om_shim_file_init(vfs);
    om_newlib_init();

    // The flags pick the loader: the release the tables were made for goes straight through
    // om_image_load, the others through om_image_load_disc with their label. Without tables, built
    // stays true and the boot goes on with no image.
    const om_manifest_s *m = vfs->manifest;
    uint32_t flags = om_boot_disc_flags(m);
    char error[OM_BOOT_IMAGE_ERROR];
    om_image_stats_s stats;
    bool built = true;
    if (!om_boot_image_tables)
        SDL_LogWarn(OM_LOG_LOAD, "data image: this build has no release tables; the image is not built");
    else if (flags & OM_BOOT_DISC_TABLES)
        built = om_image_load(om_boot_image_tables, elf, elf_size, &stats, error, sizeof error);
    else
        built = om_image_load_disc(om_boot_image_tables, m->label, elf, elf_size, &stats, error, sizeof error);
    SDL_free(elf);
    if (!built) {
        SDL_LogError(OM_LOG_LOAD, "data image: %s", error);
        return OM_BOOT_FAILURE;
    }
    if (flags & OM_BOOT_DISC_NO_LANGUAGE)
        LANGUAGEOPTION = 0;

    // Set before the rate is chosen, because om_boot_rate reads om_run_pal.
    om_run_pal = !om_disc_ntsc();
    // om_hz_set answers with the rate in force. That value, not the requested one, decides on the
    // 60 Hz patch, sets the clock and is kept in om_run_hz.
    int rate = om_hz_set(om_boot_rate());
    SDL_LogInfo(OM_LOG_LOAD, "disc: %s at %d Hz", m->label, rate);
    if (rate == 60) {
        int left = om_hz_patch();
        if (left != 0)
            SDL_LogInfo(OM_LOG_GAME, "60 Hz: %d data values are not retail's and stay", left);
    }
    om_run_hz = rate;

    if (!om_game_init(stepped, rate)) {
        SDL_LogError(OM_LOG_APP, "no vblank clock: %s", SDL_GetError());
        return OM_BOOT_FAILURE;
    }
    om_kasound_init(vfs, om_game_us);
    om_kasound_set_hardware_speed(hardware_speed);

    if (om_run_level && !om_level_start(om_run_level)) {
        SDL_LogError(OM_LOG_APP, "--level %s: no such level on the disc", om_run_level);
        return OM_BOOT_DISC;
    }
    // The level is started first, since the script's start is given om_level_final().
    if (om_pad_script && !om_pad_script_start(vfs, om_pad_script, om_level_final())) {
        SDL_LogError(OM_LOG_APP, "--pad-script %s: %s", om_pad_script, SDL_GetError());
        return OM_BOOT_DISC;
    }
    return OM_BOOT_OK;
}

// Closes the window itself on failure, as om_window_ready does, so a caller must not close it
// again.
bool om_window_shown(om_window_s *window)
{
    if (om_platform_shown())
        return true;
    SDL_LogError(OM_LOG_APP, "%s", SDL_GetError());
    om_platform_shutdown(window);
    return false;
}

bool om_window_ready(om_window_s *window, const char *data_folder)
{
    bool ok = om_backend_init();
    // The debug menu starts on top of the render backend, so when it fails the backend is taken
    // down before the window closes.
    if (ok && !om_debug_init(window->window, data_folder)) {
        ok = false;
        om_backend_shutdown();
    }
    if (!ok) {
        SDL_LogError(OM_LOG_APP, "%s", SDL_GetError());
        om_platform_shutdown(window);
    }
    return ok;
}

// ---------------------------------------------------------------- the run


static om_boot_run_s om_boot_run;

// The dirty mark is cleared even when the write fails. A folder that cannot be written is thus
// tried once per change instead of once per frame.
static void om_boot_save(om_boot_run_s *r)
{
    if (r->root && !om_settings_save(&r->settings, r->root))
        SDL_LogWarn(OM_LOG_APP, "%s%s: %s", r->root, "settings.toml", SDL_GetError());
    r->dirty = false;
}

// Copies the game switches into a request record, cleared first so that unset fields are 0. With
// apply it takes effect at once, used before the game thread exists; without it the request is
// posted for the running game.
static void om_boot_request(const om_settings_s *s, bool hitboxes, uint8_t head, bool apply)
{
    om_profile_request_s q;
    memset(&q, 0, sizeof q);
    q.head[0] = head;
    q.movement = s->game.movement;
    q.air_indicator = s->game.air_indicator;
    q.boss_health = s->game.boss_health;
    q.plinth = s->game.plinth;
    q.hub_minigame = s->game.hub_minigame;
    q.long_time_names = s->game.long_time_names;
    q.camera_stability = s->game.camera_stability;
    q.hub_gem = s->game.hub_gem;
    q.hitboxes = hitboxes;
    if (apply)
        om_profile_apply(&q);
    else
        om_profile_request(&q);
}

// Covers the settings that om_boot_request copies. A switch added there must be compared here as
// well, or changing it during a run sends no request.
static bool om_boot_profile_changed(const om_settings_game_s *a, const om_settings_game_s *b)
{
    return memcmp(&a->movement, &b->movement, sizeof a->movement) != 0 || a->air_indicator != b->air_indicator ||
           a->boss_health != b->boss_health || a->plinth != b->plinth || a->hub_minigame != b->hub_minigame ||
           a->long_time_names != b->long_time_names || a->camera_stability != b->camera_stability ||
           a->hub_gem != b->hub_gem;
}

static const char *om_boot_on(bool on)
{
    return on ? "on" : "off";
}

static void om_boot_settings_line(const om_settings_s *s)
{
    char aspect[32];
    SDL_LogInfo(OM_LOG_APP,
                "settings: hardware speed %s, PAL at 60 Hz %s, aspect %s, interpolation %s, movement %s, air "
                "indicator %s, boss health %s, camera stability %d%%",
                om_boot_on(s->game.hardware_speed), om_boot_on(s->game.pal_60hz),
                om_settings_aspect_name(s->aspect, aspect, sizeof aspect), om_boot_on(s->interpolation),
                om_movement_profiles[om_movement_profile(&s->game.movement)], om_boot_on(s->game.air_indicator),
                om_boot_on(s->game.boss_health), (int)s->game.camera_stability);
}

// Fills the debug menu. The entries hold pointers into the run record, so the record has to
// outlive the menu; it is static for that reason as well. Cheats, minigame and hitboxes are left
// out under a pad script, and the network switches when the run is offline. The saves string is
// freed by om_boot_start right after this returns.
static void om_boot_registrations(om_boot_run_s *r, char *saves)
{
    om_settings_s *s = &r->settings;
    SDL_Window *w = r->window.window;
    om_panels_run.pal = om_run_pal;
    om_panels_run.pad_script = om_pad_script != nullptr;
    om_debug_panel("Settings", "Audio", om_boot_audio, s, false);
    om_control_panel_start(&s->controls);
    om_debug_panel("Settings", "Game Speed", om_boot_speed, s, false);
    if (r->online) {
        om_debug_toggle("Settings", "Discord Rich Presence", &s->discord_enabled);
        om_debug_toggle("Settings", "Check for updates", &s->updates_check);
    }
    om_debug_panel("Gameplay", "Camera", om_boot_camera, s, false);
    om_debug_toggle("Gameplay", "Air indicator", &s->game.air_indicator);
    om_debug_toggle("Gameplay", "Boss health", &s->game.boss_health);
    om_debug_toggle("Gameplay", "Loading minigame in the hub", &s->game.hub_minigame);
    om_debug_toggle("Gameplay", "Time trial names of up to 8 letters", &s->game.long_time_names);
    if (!om_pad_script)
        om_cheat_panel_start();
    om_saveimport_start(w, saves);
    om_saveexport_start(w, saves, om_shim_file_vfs());
    // Keyed panels F2..F10 (scancodes 59 to 67).
    static const struct {
        const char *name;
        int scancode;
        om_debug_fn draw;
    } movement[] = {
        {"Tarko", 59, om_boot_movement},   {"Pemi", 67, om_boot_pemi},          {"Mech", 60, om_boot_mech},
        {"Submarine", 61, om_boot_submarine}, {"Jeep", 62, om_boot_jeep},       {"Kwyllsphere", 63, om_boot_kwyll},
        {"Firefly", 66, om_boot_firefly},  {"Plane", 65, om_boot_plane},        {"Space Fighter", 64, om_boot_spacefighter},
    };
    for (const auto &p : movement)
        om_debug_panel_key("Swiftkin Movement", p.name, p.scancode, p.draw, s);
    om_profiles_start(w, r->root, &s->game.movement);
    om_debug_panel("Debug", "Load Level", om_boot_levels, nullptr, false);
    om_debug_panel("Debug", "Play Cutscene", om_boot_cutscenes, nullptr, false);
    if (!om_pad_script)
        om_debug_action("Debug", "Start Minigame", 0, om_boot_minigame, nullptr);
    om_debug_toggle("Debug", "PLINTH cheat", &s->game.plinth);
    if (!om_pad_script)
        om_debug_toggle("Debug", "Hitboxes", &r->hitboxes);
    om_backend_debug_menu();
    om_help_start(w, r->root);
}

// Nanoseconds since the Unix epoch. This clock can be set back or forward, so it serves as the
// session's start stamp, while intervals in the loop use om_time_now_ms.
static uint64_t om_boot_wall_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

// Undoes a failed start. The window flag is false where the window was not opened or has already
// been closed by the step that failed.
static void om_boot_shutdown_start(om_boot_run_s *r, bool window)
{
    if (window)
        om_platform_shutdown(&r->window);
    SDL_free(r->root);
    r->root = nullptr;
}

// The start of the run, up to the running game thread; 0 when it runs.
static int om_boot_start(om_boot_run_s *r, const char *data_folder, int hardware_speed, float aspect,
                         om_window_s *handed)
{
    r->root = om_data_root(data_folder);
    // A window handed over by the setup window comes with its log open.
    if (r->root && !handed && !om_log_file_arg && !om_log_open(r->root))
        SDL_LogError(OM_LOG_APP, "%s%s: %s", r->root, "olmrake.log", SDL_GetError());
    r->start_ns = om_boot_wall_ns();
    om_settings_s *s = &r->settings;
    om_settings_defaults(s);
    if (r->root && !om_settings_load(s, r->root))
        SDL_LogWarn(OM_LOG_APP, "%s%s: %s", r->root, "settings.toml", SDL_GetError());
    // The command line goes over the loaded settings: only 0 or 1 replaces the hardware speed
    // switch and only an aspect of 0 or more replaces the stored one, so -1 means "not given" for
    // both.
    if (hardware_speed == 0 || hardware_speed == 1)
        s->game.hardware_speed = hardware_speed == 1;
    if (aspect >= 0.0f)
        s->aspect = aspect;
    if (!om_log_arg && strcmp(s->log_level, "info") != 0) {
        if (om_log_configure(s->log_level))
            SDL_LogInfo(OM_LOG_APP, "log: %s", s->log_level);
        else
            SDL_LogWarn(OM_LOG_APP, "settings: [log] level \"%s\" is not one; info", s->log_level);
    }
    if (!s->minidump)
        om_crash_dumps(nullptr);
    // The debug option and the GPU choice are made before om_platform_init opens a window.
    if (om_gl_debug_arg || s->gl_debug)
        om_platform_gl_debug(true);
    if (strcmp(s->gpu, "auto") != 0)
        om_gpu_prefer(s->gpu);
    om_pal_60hz = s->game.pal_60hz;
    om_boot_settings_line(s);

    int code = om_boot_prepare(data_folder, false, s->game.hardware_speed);
    // A handed-over window belongs to this function from the call on, so it is closed here when
    // the boot fails before the window is copied into the run.
    if (code != OM_BOOT_OK) {
        if (handed)
            om_platform_shutdown(handed);
        om_boot_shutdown_start(r, false);
        return code;
    }

    // The window record is copied by value; from here on the run's copy is the one used and
    // closed.
    if (handed) {
        r->window = *handed;
        if (!om_window_ready(&r->window, r->root)) {
            om_boot_shutdown_start(r, false);
            return OM_BOOT_FAILURE;
        }
    } else if (!om_platform_init(&r->window, OM_BOOT_WINDOW_TITLE, OM_BOOT_WIDTH, OM_BOOT_HEIGHT) ||
               !om_window_shown(&r->window) || !om_window_ready(&r->window, r->root)) {
        om_boot_shutdown_start(r, false);
        return OM_BOOT_FAILURE;
    }

    // A pad script gets no profile at all, here or in om_boot_apply, so that the recorded input
    // meets the console's own behaviour.
    if (om_pad_script)
        SDL_LogInfo(OM_LOG_APP, "--pad-script plays the retail game: no [game] switches");
    else
        om_boot_request(s, false, (uint8_t)!s->game.retail_menu, true);
    // om_video_start answers with the aspect actually in effect, and the wide geometry is built
    // from that. It must be set before the game thread starts, because afterwards only the frame
    // poll may change it.
    float in_effect = om_video_start(r->window.window, s);
    om_be_options_s video = om_be_options_from(s);
    om_backend_set_options(&video);
    om_wide_draw_distance(s->draw_distance);
    om_wide_set(in_effect, s->hud);

    char *saves = r->root ? om_paths_dir(r->root, "saves", false) : nullptr;
    om_boot_registrations(r, saves);
    SDL_free(saves);
    // The baseline for om_boot_apply: only what differs from this copy later is passed on and
    // saved.
    r->applied = *s;

    om_audio_set_buses(s->master_volume, s->voice_volume);
    om_input_set_controls(&s->controls);
    // A missing sound device is not fatal; the run goes on without sound.
    if (!om_audio_open())
        SDL_LogWarn(OM_LOG_AUDIO, "no sound: %s", SDL_GetError());
    om_stub_set_continue(true);

    // Without a main function the comma expression sets the error text and yields false, so both
    // failures take the same path below.
    bool started = om_boot_main ? om_game_start(om_boot_main, 1, om_game_argv)
                                : (SDL_SetError("no main function for the game"), false);
    if (!started) {
        SDL_LogError(OM_LOG_GAME, "no game thread: %s", SDL_GetError());
        om_audio_close();
        om_debug_shutdown();
        om_backend_shutdown();
        om_boot_shutdown_start(r, true);
        return OM_BOOT_FAILURE;
    }

    if (r->online) {
        om_discord_params_s params = {OM_BOOT_PRESENCE_APP, nullptr, {0, 0}};
        if (!om_discord_start(&params))
            SDL_LogWarn(OM_LOG_NET, "discord: %s", SDL_GetError());
    }
    om_discord_enable(s->discord_enabled);
    om_update_enable(s->updates_check && r->online, OM_BOOT_VERSION);

    // The title is cut to 95 characters and a closing null.
    char title[OM_BOOT_TITLE];
    SDL_snprintf(title, sizeof title, "Varlodex: Olmrake v%s", om_build_name);
    SDL_SetWindowTitle(r->window.window, title);
    return OM_BOOT_OK;
}

// Reads the error from the stopped game and shows it after leaving full screen. Text beyond the
// buffer is cut off.
static void om_boot_fatal_box(om_boot_run_s *r)
{
    om_discord_stop();
    char text[OM_BOOT_FATAL_TEXT];
    SDL_snprintf(text, sizeof text, "The game stopped because of an error:\n\n%s\n\nDetails are in %s%s",
                 om_game_error(), r->root ? r->root : "", "olmrake.log");
    SDL_SetWindowFullscreen(r->window.window, false);
    om_platform_box(OM_BOOT_WINDOW_TITLE, text);
}

// Applies changed settings; the save follows OM_BOOT_SAVE_MS after the last.
static void om_boot_apply(om_boot_run_s *r, uint64_t now_ms)
{
    om_settings_s *s = &r->settings, *last = &r->applied;
    // The whole record is compared once, then the costlier or disruptive steps are run only when
    // their own field differs.
    if (!om_settings_equal(s, last)) {
        if (s->discord_enabled != last->discord_enabled)
            om_discord_enable(s->discord_enabled);
        if (s->updates_check != last->updates_check)
            om_update_enable(s->updates_check && r->online, OM_BOOT_VERSION);
        om_audio_set_buses(s->master_volume, s->voice_volume);
        // The sound driver reads the switch at each wait.
        if (s->game.hardware_speed != last->game.hardware_speed)
            om_kasound_set_hardware_speed(s->game.hardware_speed);
        om_input_set_controls(&s->controls);
        if (!om_pad_script && om_boot_profile_changed(&s->game, &last->game))
            om_boot_request(s, r->hitboxes, 0, false);
        om_video_apply(s, last);
        om_be_options_s video = om_be_options_from(s);
        om_backend_set_options(&video);
        *last = *s;
        r->dirty = true;
        r->change_ms = now_ms;
    }
    // The hitbox switch lives outside the settings record, so it is tracked by itself and does not
    // cause a save.
    if (r->hitboxes != r->hitboxes_sent) {
        om_boot_request(s, r->hitboxes, 0, false);
        r->hitboxes_sent = r->hitboxes;
    }
    // Each change restarts the wait: with changes at 5000 and 5600 ms, the save comes in the first
    // frame at or after 6600 ms. Dragging a slider therefore writes the file once.
    if (r->dirty && now_ms - r->change_ms >= OM_BOOT_SAVE_MS)
        om_boot_save(r);
}

static void om_boot_loop(om_boot_run_s *r)
{
    bool quit = false;
    for (uint64_t frame = 1; !quit; frame++) {
        // The frame rate is read from the settings again each time, so a new limit counts from the
        // next wait.
        om_pacer_wait(&r->deadline, om_video_fps(&r->settings));
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // The other handlers receive the event even when the debug menu claims it; the claim
            // only keeps a quit event from ending the loop.
            bool claimed = om_debug_event(&e);
            om_input_event(&e);
            om_video_event(&e);
            om_profiles_event(&e);
            if (e.type == SDL_EVENT_QUIT && !claimed)
                quit = true;
            om_sdl3_event_done(&e);
        }
        om_input_poll(!om_debug_wants_keyboard());
        // The loop still finishes this frame after the box and then ends, so the box appears once.
        if (om_game_state() == OM_GAME_FATAL) {
            om_boot_fatal_box(r);
            quit = true;
        }
        uint64_t now_ms = om_time_now_ms();
        om_boot_apply(r, now_ms);
        if (r->online && now_ms - r->presence_ms >= OM_BOOT_PRESENCE_MS) {
            om_presence_s snap;
            om_activity_s activity;
            om_presence_poll(&snap);
            om_presence_activity(&snap, om_build_name, (int64_t)(r->start_ns / 1000000u), &activity);
            om_discord_set(&activity);
            r->presence_ms = now_ms;
        }
        om_update_poll(r->window.window);
        int w = 0, h = 0;
        om_display_size(r->window.window, &w, &h);
        // A negative time tells the backend that there is no interpolation time for this frame.
        double render_time = r->settings.interpolation ? om_game_edge_time() : -1.0;
        om_backend_frame(w, h, render_time);
        om_debug_frame();
        om_platform_present(&r->window);
        if (om_boot_on_frame)
            om_boot_on_frame(&r->settings, frame);
    }
}

// A fatal stop, or a game thread that would not stop, is a failed run: the
// latter ends the process under the thread, its saves not finished.
static int om_boot_stop_status(void *, int state)
{
    return state == OM_GAME_FATAL || state == OM_GAME_RUNNING ? OM_BOOT_FAILURE : OM_BOOT_OK;
}

// Called through om_tools_end. The panels and the backend go before the window they were started
// on.
static void om_boot_end_shutdown(void *user)
{
    om_boot_run_s *r = (om_boot_run_s *)user;
    om_input_shutdown();
    om_audio_close();
    om_saveimport_stop();
    om_saveexport_stop();
    om_profiles_stop();
    om_help_stop();
    om_debug_shutdown();
    om_backend_shutdown();
    om_platform_shutdown(&r->window);
}

static int om_boot_stop(om_boot_run_s *r)
{
    om_discord_stop();
    // The last change may be younger than the save delay, so it is written now. This comes before
    // om_tools_end, which can end the process when the game thread does not stop.
    if (r->dirty)
        om_boot_save(r);
    om_tools_end_s end = {"boot", nullptr, om_boot_stop_status, om_boot_end_shutdown, r, true};
    int code = om_tools_end(&end);
    // The thread is parked, returned or never ran: nothing uses the clock
    // or the file system any more.
    om_game_shutdown();
    om_vfs_shutdown(&om_boot_vfs);
    SDL_free(r->root);
    r->root = nullptr;
    return code;
}

// Returns the exit code. A negative hardware_speed or aspect keeps the stored setting, and a null
// window makes the boot open its own. om_boot_stop runs only after a successful start, as
// om_boot_start cleans up its own failures.
int om_boot(const char *data_folder, int hardware_speed, float aspect, om_window_s *window)
{
    om_boot_run_s *r = &om_boot_run;
    memset(r, 0, sizeof *r);
    r->online = !om_run_level && !om_pad_script;
    int code = om_boot_start(r, data_folder, hardware_speed, aspect, window);
    if (code != OM_BOOT_OK)
        return code;
    om_boot_loop(r);
    return om_boot_stop(r);
}
