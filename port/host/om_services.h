// What the host runtime and the engine's video unit call in the subsystems
// above them: one table of functions per subsystem. The program's
// composition root (port/host/main/om_wire.cpp) fills every table before
// anything else runs, and the program refuses to start while an entry is
// empty; tests fill the entries they need with the doubles of tests/support.
// A call through a table therefore never links its caller to the subsystem
// that answers it: the runtime's library stays below everything.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct om_vfs_s;
struct om_heap_side_s;
struct kadathdr_s;
struct om_vfs_file_s;
struct om_movement_s;
struct kagscn_s;
struct om_prompt_s;
struct cursor_s;
struct kapad_s;
struct game_s;
struct KaSceneInstance;

// Disc, files and data image.
struct om_data_services_s {
    // The data image's host bytes of n bytes at a retail address (the 60 Hz
    // value patches), or null.
    void *(*image_field)(uint32_t addr, uint32_t n);
    // The virtual file system (the console file calls, a level's demo
    // recording for the pad script).
    om_vfs_file_s *(*vfs_open)(const om_vfs_s *vfs, const char *path, int mode);
    int64_t (*vfs_read)(om_vfs_file_s *file, void *buffer, int64_t count);
    int64_t (*vfs_size)(om_vfs_file_s *file);
    void (*vfs_close)(om_vfs_file_s *file);
    int64_t (*vfs_write)(om_vfs_file_s *file, const void *buffer, int64_t count);
    int64_t (*vfs_seek)(om_vfs_file_s *file, int64_t offset, int origin);
};
extern om_data_services_s om_data_services;

// The side heaps: the engine's memory and its fatal stop (the prolog that
// takes the source and line and returns the reporter, which never returns),
// the renderer's job queue that frees the GPU objects of a freed side, and
// the asset loaders' hook before a side heap is freed, which takes what the
// engine's lists hold of its records off them.
typedef void (*om_fatal_report_fn)(const char *fmt, ...) __attribute__((noreturn));
struct om_heap_services_s {
    void *(*alloc)(int size, const char *path, int line);
    om_fatal_report_fn (*fatal)(const char *path, int line);
    void (*gpu_queue)(uint32_t kind, void *object);
    void (*side_free)(om_heap_side_s *side);
};
extern om_heap_services_s om_heap_services;

// The asset decoders: the engine's fatal stop, its file load into a buffer
// (the size of the file, 0 when it cannot be read) and its bit count table
// of the animation keys, built on the first call.
struct om_assets_services_s {
    om_fatal_report_fn (*fatal)(const char *path, int line);
    int (*load_buffer)(const char *name, void *buffer, int room);
    void (*bit_counts)(void);
};
extern om_assets_services_s om_assets_services;

// The engine file layer's archive calls on the DAT reader (members open as
// handles of their own), the capping of a load to the room it may fill, and
// the checked unpacking of a packed file with its fatal load error.
struct om_archive_services_s {
    kadathdr_s *(*open)(const char *path, void **cursor, int *size, int mode);
    int (*file_open)(kadathdr_s *hdr, const char *path, int mode);
    int (*file_read)(int handle, void *dest, int length);
    int (*file_seek)(int handle, int offset, int origin);
    int (*file_pos)(int handle);
    int (*file_size)(int handle);
    void (*file_close)(int handle);
    int (*find)(kadathdr_s *hdr, const char *path);
    int (*load)(kadathdr_s *hdr, const char *path, void *dest, int room);
    int (*load_room)(const char *name, void *dest, int length);
    int (*load_packed)(int handle, int size, void *dest, int room);
    void (*load_fail)(const char *message, unsigned first, unsigned second) __attribute__((noreturn));
};
extern om_archive_services_s om_archive_services;

// Sound: the console file calls tell the sound driver that the disc was read
// elsewhere (its modelled drive head is no longer where its stream is); the
// remote call of the sound client reaches the sound driver's server (the
// function number, the packet sent and the reply's room, sizes in bytes).
struct om_sound_services_s {
    void (*cd_moved)(void);
    void (*rpc)(int function, const void *send, int send_size, void *receive, int receive_size);
};
extern om_sound_services_s om_sound_services;

// Saves: the save menus' name entry, which takes typed keys from the input
// layer while it wants the keyboard; for the game's new game, the autosave
// leaving its campaign, and the long time-trial names following the game's
// default names (all of them cleared when every name was reset).
struct om_saves_services_s {
    bool (*nameentry_wanted)(void);
    void (*nameentry_set_keyboard)(bool keyboard);
    void (*nameentry_type)(int key);
    void (*autosave_leave)(void);
    void (*names_defaulted)(int all);
    // The save menus' slot jobs: store or remove a slot row, the loaded
    // row handed over, the result shown long enough, its success, and
    // whether the page's kind has any save.
    void (*write)(const void *row);
    void (*remove)(const void *row);
    void (*loaded)(void);
    bool (*shown)(void);
    bool (*ok)(void);
    bool (*any)(void);
    // The save pages around the menus: the page entry (once per drawn
    // frame), the paging after a menu step (given the column before it),
    // the pages' labels and arrows, the saving and deleting pages' text
    // while their job runs (true when it drew the page), the grid's four
    // slots and one slot.
    void (*savemenu_prepare)(cursor_s *cursor);
    void (*savemenu_proc)(cursor_s *cursor, kapad_s *pad, int column);
    void (*savemenu_draw)(cursor_s *cursor);
    bool (*savemenu_progress)(cursor_s *cursor);
    void (*draw_slots)(void);
    void (*draw_slot)(const game_s *slot, float x, float y, int colour);
    // The best-time table's line: the long name of a time-trial entry's
    // short name, or the short name itself.
    const char *(*time_text)(const char *name);
    // The screen swap's polls: the autosave's finished jobs and the
    // overlay's card import.
    void (*autosave_poll)(void);
    void (*import_poll)(void);
    // The panel's and the time-trial table's names: a record's name as
    // shown, the scale that fits a text into n letters, and the long names'
    // shift after a new best time.
    const char *(*names_of)(const game_s *record);
    float (*names_scale)(float base, const char *text, int n);
    void (*names_new_time)(int slot, int level);
};
extern om_saves_services_s om_saves_services;

// Presentation: the 3D font's button prompts, given by the input layer when
// the prompt style or the bindings change.
struct om_presentation_services_s {
    void (*font3d_prompts)(const om_prompt_s *prompts);
};
extern om_presentation_services_s om_presentation_services;

// Game flow: the level steering, the level table and the game record, the
// two swap hooks that run once per swapped frame, and the cutscene route.
struct om_flow_services_s {
    int32_t (*level_arrival)(void);
    bool (*level_arrived)(void);
    // The level table row's path on the disc (names its demo recording), or
    // null for a row out of the table or without a path.
    const char *(*level_path)(int32_t row);
    // The game record `Game` in the console's layout (the volume options).
    unsigned char *(*game_record)(void);
    // The game's check of a record in that layout read from outside the
    // running game (a save file, a memory card): the fields it mended.
    int (*record_check)(unsigned char *record, const char *origin);
    void (*level_poll)(void);
    void (*presence_swap)(void);
    // As the main loop leaves a level for target: true when a requested
    // cutscene's route takes the change over and the game's own choice of
    // a space cut is skipped.
    bool (*cutscene_route)(int32_t target);
};
extern om_flow_services_s om_flow_services;

// Gameplay rework: the sound trace's vblank clock and its per-vblank line,
// the live profile's swap hook, and what the game-state snapshot asks of
// the loading-screen minigame.
struct om_gameplay_services_s {
    bool (*trace_vblank)(uint32_t vblank, int32_t *relative);
    void (*trace_frame)(int32_t relative);
    void (*trace_sound_vblank)(void);
    void (*swap)(void);
    bool (*minigame_playing)(void);
    unsigned (*minigame_best)(void);
    // The live profile's switch for time-trial names of up to 8 letters.
    bool (*long_time_names)(void);
};
extern om_gameplay_services_s om_gameplay_services;

// Widescreen (port/gameplay/wide): what a change of the screen's geometry
// does to the game above the engine. The panel's edge-anchored positions
// move by the change of the HUD factor; an aspect request waits while a
// level loads; an applied one resizes the viewport, the camera and (when
// the width changed from old_width) the frame targets and the glass and
// water materials; and a hidden instance with an animation is kept
// animating unless a moving platform or its scene's special lists own it.
struct kainstance_s;
struct om_wide_services_s {
    void (*anchors)(float old_hud, float new_hud);
    bool (*loader_idle)(void);
    void (*applied)(int old_width);
    int (*kept)(kainstance_s *inst);
};
extern om_wide_services_s om_wide_services;

// The debug overlay's registrations and its helpers, for the backend's menu
// items and the save panels below it.
struct om_overlay_services_s {
    void (*panel)(const char *menu, const char *name, void (*draw)(void *), void *context, bool open);
    void (*toggle)(const char *menu, const char *name, bool *value);
    void (*action)(const char *menu, const char *name, int scancode, void (*run)(void *), void *context);
    // A new path in the data folder's `folder` for a file of that extension
    // (SDL_free it), or null.
    char *(*file)(const char *folder, const char *extension);
    // Formatted text inside the panel being drawn.
    void (*text)(const char *format, ...) __attribute__((format(printf, 1, 2)));
};
extern om_overlay_services_s om_overlay_services;

// The video unit's vblank counter, read by the captures.
struct om_video_services_s {
    int32_t (*vblank_count)(void);
};
extern om_video_services_s om_video_services;

// The tool modes' per-vblank work that the vblank delivery runs: the state
// dumps of chosen vblanks.
struct om_mode_services_s {
    void (*dump_vblank)(uint32_t absolute);
};
extern om_mode_services_s om_mode_services;

// The scene modes' viewer (port/render/gl/om_sceneview.h, its window side
// port/ui/om_sceneui.h): the path it shows
// next, its engine side (the game thread's main function, which never
// returns) and its window side. The modes reach it through the composition
// root so that linking a mode does not link the engine's scenes with it.
struct om_window_s;
struct om_scenes_services_s {
    void (*name)(const char *path);
    int (*main)(int argc, void *argv);
    int (*view)(om_window_s *window, const char *path, int32_t frames);
};
extern om_scenes_services_s om_scenes_services;

// Services whose callers are not built yet: the table links them into the
// program and names who will call them.

// Level world: the scene manager's script runner, for the scene triggers
// (gamelib/trigger), whose trigger systems no loader makes yet. (The game's
// cutscene loading calls the game library's loader directly: game links it.)
struct om_world_services_s {
    int (*run_script)(KaSceneInstance *owner, const char *name);
};
extern om_world_services_s om_world_services;

// Host runtime: the movement profile text (om_settings.h), for the overlay's
// profiles panel, which keeps profile files, the clipboard and dropped files;
// and the gameplay rework's name of a movement block's kind ("Retail",
// "Swiftkin" or "Custom"), which the movement panels' header shows.
struct om_profile_services_s {
    char *(*text)(const om_movement_s *movement, int mask, const char *name, size_t *length);
    int (*read)(const char *text, size_t length, om_movement_s *movement, char *name, size_t size);
    void (*apply)(om_movement_s *dst, const om_movement_s *src, int mask);
    void (*name)(char *text);
    const char *(*classify)(const om_movement_s *movement);
};
extern om_profile_services_s om_profile_services;

// True when every entry of every table is set (the video port's vblank table
// of om_game.h included); otherwise false with "service table %s has no %s"
// (table and entry) as the platform error text.
bool om_services_ready(void);
