// The service-table doubles: see om_test_services.h.
#include "tests/support/om_test_services.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "port/host/sdl3/om_sdl3.h"

// One record shared by all the doubles: a test sets the answers it wants in it and reads back the
// counts and last arguments. om_test_services_doubles wipes it, so answers must be set after that
// call.
om_test_services_s om_test_services;

static om_test_services_s &rec = om_test_services;

static int32_t level_arrival(void) { return rec.arrival; }
static bool level_arrived(void) { return rec.arrived; }
// Rows below 0 or past the table give null, and so does a row inside it that the test has not
// filled since the reset.
static const char *level_path(int32_t row)
{
    return row >= 0 && row < (int32_t)SDL_arraysize(rec.level_paths) ? rec.level_paths[row] : nullptr;
}
static unsigned char *game_record(void) { return rec.game; }
static int record_check(unsigned char *, const char *)
{
    rec.record_checks++;
    return 0;
}
static void level_poll(void) { rec.level_polls++; }
static void presence_swap(void) { rec.presence_swaps++; }
// Answering false after noting the target lets a test see which cutscene was asked for while the
// double itself routes nothing.
static bool cutscene_route(int32_t target)
{
    rec.routes++;
    rec.route_target = target;
    return false;
}
// A sound server that answers nothing: the reply's room keeps its bytes.
static void sound_rpc(int, const void *, int, void *, int) { rec.sound_rpcs++; }
static bool trace_vblank(uint32_t, int32_t *) { return false; }
static void trace_frame(int32_t) {}
static void trace_sound_vblank(void) { rec.sound_vblanks++; }
static void gameplay_swap(void) { rec.gameplay_swaps++; }
static bool minigame_playing(void) { return rec.minigame_playing; }
static unsigned minigame_best(void) { return rec.minigame_best; }
static void wide_anchors(float, float) { rec.wide_anchor_moves++; }
// The inverse of the record's flag, so after a reset the loader counts as idle.
static bool wide_loader_idle(void) { return !rec.level_loading; }
static void wide_applied(int old_width)
{
    rec.wide_applies++;
    rec.wide_old_width = old_width;
}
static int wide_kept(kainstance_s *) { return 1; }
static int32_t vblank_count(void) { return rec.vblank; }
static void dump_vblank(uint32_t absolute)
{
    rec.dumps++;
    rec.last_dump = absolute;
}
// Common recorder for panels, toggles and actions, so registrations is their sum and last_menu and
// last_name come from the latest of them. The pointers are kept without copying the text, so the
// strings must still exist when a test reads them.
static void registered(const char *menu, const char *name)
{
    rec.registrations++;
    rec.last_menu = menu;
    rec.last_name = name;
}
// The callback and its data are dropped: the double never runs them.
static void overlay_panel(const char *menu, const char *name, void (*)(void *), void *, bool) { registered(menu, name); }
static void overlay_toggle(const char *menu, const char *name, bool *) { registered(menu, name); }
static void overlay_action(const char *menu, const char *name, int, void (*)(void *), void *) { registered(menu, name); }
static char *overlay_file(const char *folder, const char *)
{
    SDL_SetError("%s: no data folder in this test", folder);
    return nullptr;
}
static void overlay_text(const char *, ...) { rec.texts++; }
static void *image_field(uint32_t, uint32_t)
{
    SDL_SetError("no data image in this test");
    return nullptr;
}
// No open succeeds and SDL_GetError gives the path. The read, size, write and seek doubles below
// answer -1 for whatever handle they are given.
static om_vfs_file_s *vfs_open(const om_vfs_s *, const char *path, int)
{
    SDL_SetError("%s: no file system in this test", path);
    return nullptr;
}
static int64_t vfs_read(om_vfs_file_s *, void *, int64_t) { return -1; }
static int64_t vfs_size(om_vfs_file_s *) { return -1; }
static void vfs_close(om_vfs_file_s *) {}
static int64_t vfs_write(om_vfs_file_s *, const void *, int64_t) { return -1; }
static int64_t vfs_seek(om_vfs_file_s *, int64_t, int) { return -1; }
static void cd_moved(void) { rec.cd_moves++; }
// A negative size is refused before the cast, which would turn -1 into the largest size_t. The
// block comes from SDL_malloc, so it has to be released with SDL_free.
static void *heap_alloc(int size, const char *, int) { return size >= 0 ? SDL_malloc((size_t)size) : nullptr; }
// The GNU spelling: it is part of the function's type, as the table's slot
// type requires; clang does not let [[noreturn]] convert to it.
__attribute__((noreturn)) static void heap_fatal_report(const char *fmt, ...)
{
    // The message reaches stderr before abort, where a death test can match it.
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
    abort();
}
// Returns the reporter instead of reporting: the caller then calls the result with the format and
// its values. The heap and assets tables share this function.
static om_fatal_report_fn heap_fatal(const char *, int) { return heap_fatal_report; }
static void heap_gpu_queue(uint32_t, void *) { rec.gpu_jobs++; }
static void heap_side_free(om_heap_side_s *) { rec.side_frees++; }
static int assets_load_buffer(const char *name, void *, int)
{
    SDL_SetError("%s: no file layer in this test", name);
    return 0;
}
static void assets_bit_counts(void) { rec.bit_counts++; }
// The output arguments are left as they were, so a caller may use them only after checking for
// null.
static kadathdr_s *archive_open(const char *path, void **, int *, int)
{
    SDL_SetError("%s: no archives in this test", path);
    return nullptr;
}
// Opening fails with 0, while transfer, seek and find fail with -1.
static int archive_file_open(kadathdr_s *, const char *, int) { return 0; }
static int archive_file_io(int, void *, int) { return -1; }
static int archive_file_seek(int, int, int) { return -1; }
static int archive_file_of(int) { return -1; }
static void archive_file_close(int) {}
static int archive_find(kadathdr_s *, const char *) { return -1; }
static int archive_load(kadathdr_s *, const char *, void *, int) { return 0; }
// Echoes the length it is given, so 4096 asks for 4096 bytes of room with no extra.
static int archive_load_room(const char *, void *, int length) { return length; }
__attribute__((noreturn)) static void archive_load_fail(const char *message, unsigned first, unsigned second)
{
    fprintf(stderr, "load error: %s (%u, %u)\n", message, first, second);
    abort();
}
// No return statement is needed because archive_load_fail ends in abort. A size of 100 with room
// for 64 prints "load error: no unpacker in this test (100, 64)".
static int archive_load_packed(int, int size, void *, int room) { archive_load_fail("no unpacker in this test", (unsigned)size, (unsigned)room); }

static void scenes_name(const char *) {}
[[noreturn]] static int scenes_main(int, void *) { om_game_fatal("no scene viewer in this test"); }
// Unlike scenes_main, which ends the run, this one prints a line and answers 1.
static int scenes_view(om_window_s *, const char *, int32_t)
{
    fprintf(stderr, "no scene viewer in this test\n");
    return 1;
}

static int run_script(KaSceneInstance *, const char *)
{
    rec.scripts++;
    return 0;
}
// The length is set to 0 along with the null result, so a caller that looks at it first sees no
// text.
static char *profile_text(const om_movement_s *, int, const char *, size_t *length)
{
    *length = 0;
    return nullptr;
}
static int profile_read(const char *, size_t, om_movement_s *, char *name, size_t size)
{
    // Ends the name as an empty string so that it can be read despite the 0 result; with a size of
    // 0 there is no byte to write to.
    if (size > 0)
        name[0] = '\0';
    return 0;
}
static void profile_apply(om_movement_s *, const om_movement_s *, int) {}
static void profile_name(char *) {}
static const char *profile_classify(const om_movement_s *) { return "Custom"; }

static bool nameentry_wanted(void) { return rec.nameentry_wants; }
static void nameentry_set_keyboard(bool keyboard) { rec.nameentry_keyboard = keyboard; }
static void nameentry_type(int key)
{
    rec.nameentry_keys++;
    rec.last_key = key;
}
static void autosave_leave(void) { rec.autosave_leaves++; }
static void names_defaulted(int all)
{
    rec.names_defaults++;
    rec.names_default_all = all;
}
// Keeps only the row's address, and saves_remove writes the same field. last_save_row is therefore
// the latest row of either kind, and the two counters tell which call was made.
static void saves_write(const void *row)
{
    rec.save_writes++;
    rec.last_save_row = row;
}
static void saves_remove(const void *row)
{
    rec.save_removes++;
    rec.last_save_row = row;
}
// This field is a counter, unlike saves_shown, saves_ok and saves_any below, which are answers
// chosen by the test.
static void saves_loaded(void) { rec.saves_loaded++; }
static bool saves_shown(void) { return rec.saves_shown; }
static bool saves_ok(void) { return rec.saves_ok; }
static bool saves_any(void) { return rec.saves_any; }
static void savemenu_page(cursor_s *) {}
static bool savemenu_progress(cursor_s *) { return false; }
static void savemenu_proc(cursor_s *, kapad_s *, int) {}
static void draw_slots(void) {}
static void draw_slot(const game_s *, float, float, int) {}
// Hands back the caller's own pointer, so the text lives as long as the caller's string.
static const char *time_text(const char *name) { return name; }
static void autosave_poll(void) { rec.autosave_polls++; }
static void import_poll(void) { rec.import_polls++; }
// Reads the record's first bytes as the name, so a test record must begin with zero-terminated
// text.
static const char *names_of(const game_s *record) { return (const char *)record; }
static float names_scale(float base, const char *, int) { return base; }
static void names_new_time(int, int) { rec.names_new_times++; }
static bool long_time_names(void) { return rec.long_time_names; }
// Stores the address of the prompts, not their contents, so the array must outlive the checks made
// on it.
static void font3d_prompts(const om_prompt_s *prompts) { rec.prompts = prompts; }

// Resets the record and fills the service tables with the doubles. Call it before setting answers
// or replacing single slots, since it overwrites both.
void om_test_services_doubles(void)
{
    // Clears the record as raw bytes: counters go to 0, flags to false and pointers to null. This
    // works only while its type holds plain data, with no strings or vectors.
    memset(&rec, 0, sizeof rec);
    // The arrival answer starts at -1 instead of the 0 left by the memset.
    rec.arrival = -1;
    // These lists fill the slots by position, so their order must follow the struct declarations.
    // Two neighbours of the same type, such as vfs_size and another size call, could be swapped
    // without a compile error.
    om_data_services = {image_field, vfs_open, vfs_read, vfs_size, vfs_close, vfs_write, vfs_seek};
    om_heap_services = {heap_alloc, heap_fatal, heap_gpu_queue, heap_side_free};
    om_assets_services = {heap_fatal, assets_load_buffer, assets_bit_counts};
    // archive_file_of fills two slots in a row, so both of those calls answer -1.
    om_archive_services = {archive_open,     archive_file_open, archive_file_io,     archive_file_seek,
                           archive_file_of,  archive_file_of,   archive_file_close,  archive_find,
                           archive_load,     archive_load_room, archive_load_packed, archive_load_fail};
    om_sound_services = {cd_moved, sound_rpc};
    // savemenu_page also stands in two slots, on either side of savemenu_proc; neither call does
    // anything.
    om_saves_services = {nameentry_wanted, nameentry_set_keyboard, nameentry_type, autosave_leave, names_defaulted,
                         saves_write,      saves_remove,           saves_loaded,   saves_shown,    saves_ok,
                         saves_any,        savemenu_page,          savemenu_proc,  savemenu_page,  savemenu_progress,
                         draw_slots,       draw_slot,              time_text,      autosave_poll,  import_poll,
                         names_of,         names_scale,            names_new_time};
    om_presentation_services = {font3d_prompts};
    om_flow_services = {level_arrival, level_arrived, level_path, game_record, record_check, level_poll, presence_swap,
                        cutscene_route};
    om_gameplay_services = {trace_vblank, trace_frame, trace_sound_vblank, gameplay_swap, minigame_playing, minigame_best,
                            long_time_names};
    om_wide_services = {wide_anchors, wide_loader_idle, wide_applied, wide_kept};
    om_video_services = {vblank_count};
    om_overlay_services = {overlay_panel, overlay_toggle, overlay_action, overlay_file, overlay_text};
    om_mode_services = {dump_vblank};
    om_scenes_services = {scenes_name, scenes_main, scenes_view};
    om_world_services = {run_script};
    om_profile_services = {profile_text, profile_read, profile_apply, profile_name, profile_classify};
}
