// Test doubles of the service tables (port/host/om_services.h): a test fills
// the tables it needs here, never with a second definition of a service.
#pragma once

#include <stdint.h>

#include "port/host/om_game.h"
#include "port/host/om_services.h"

// What the doubles answer and what they saw.
struct om_test_services_s {
    // The level steering: the route's next level and whether it arrived.
    int32_t arrival;
    bool arrived;
    // The level table's paths by row (null: the row has none).
    const char *level_paths[44];
    // The game record in the console's layout, and the records that outside
    // checks were asked about (they mend nothing).
    unsigned char game[1036];
    int record_checks;
    // The video unit's vblank counter.
    int32_t vblank;
    // The loading-screen minigame: whether it runs and its best score.
    bool minigame_playing;
    unsigned minigame_best;
    // Calls of the swap hooks and the per-vblank work, and the last dumped
    // vblank.
    int level_polls, presence_swaps, gameplay_swaps, sound_vblanks, dumps, cd_moves;
    // Calls of the sound driver's server.
    int sound_rpcs;
    // The cutscene route's calls and the last level asked for (it never
    // takes a change over).
    int routes;
    int32_t route_target;
    // The GPU objects that freed side heaps queued, and the side heaps freed.
    int gpu_jobs, side_frees;
    // The asset decoders' calls for the bit count table.
    int bit_counts;
    // The name entry: whether it wants the keyboard (the answer), what it
    // was told and the keys typed; the 3D font's prompts (the last ones).
    bool nameentry_wants, nameentry_keyboard;
    int nameentry_keys, last_key;
    // The new game's calls: the autosave left, the long names told of the
    // default names (and the last all flag).
    int autosave_leaves, names_defaults, names_default_all, names_new_times;
    bool long_time_names;
    // The screen swap's polls of the autosave and the card import.
    int autosave_polls, import_polls;
    const om_prompt_s *prompts;
    // The save menus' slot jobs: the rows stored and removed (the last one
    // seen), the loads handed over, and the answers about the results.
    int save_writes, save_removes, saves_loaded;
    const void *last_save_row;
    bool saves_shown, saves_ok, saves_any;
    uint32_t last_dump;
    // The overlay's registrations (panels, toggles and actions) with the
    // last one's menu and name, and its text lines.
    int registrations, texts;
    const char *last_menu, *last_name;
    // Scripts the scene manager was asked to run.
    int scripts;
    // Widescreen: whether a level loads (the answer), the anchor moves and
    // the applied aspects with the last width before one; every hidden
    // animated instance is kept.
    bool level_loading;
    int wide_anchor_moves, wide_applies, wide_old_width;
};
extern om_test_services_s om_test_services;

// Resets the record above (no route, no paths, a zero game record) and fills
// every table with the doubles: the steering, the level table, the game
// record and the counter answer from the record; the hooks count their
// calls; the overlay counts registrations and text lines and makes no
// files; the trace has no vblank clock (it never answers); the file system
// opens nothing and the data image has no fields (both with an error text);
// the cutscene loader loads nothing and the script runner counts its scripts; the minigame answers from the record;
// widescreen's game side counts its calls and keeps every hidden instance;
// the scene viewer's engine side stops the
// game thread at once with a fatal error and its window answers 1; the side heaps allocate from the host,
// count their GPU jobs and freed sides and abort on a fatal stop, and so do the asset
// decoders, which load no file and count their bit-table calls; the file
// layer has no archives and caps no load, and a packed load aborts; the profile text is empty
// and reads no part; the save pages neither turn pages nor draw.
// The video port's vblank table (om_game_vblanks) is left as it was.
void om_test_services_doubles(void);

// A side heap's freeing tells no layer above it.
inline void om_test_side_free_none(om_heap_side_s *) {}

// For a test that runs the real subsystem behind a table: these point the
// entries at it (the test links that subsystem's library).
#ifdef OM_TEST_SERVICES_DATA
#include "port/data/om_image.h"
#include "port/data/kadat/om_kadat.h"
#include "port/data/om_vfs.h"
inline void om_test_services_real_data(void)
{
    om_data_services = {om_image_field, om_vfs_open, om_vfs_read, om_vfs_size, om_vfs_close, om_vfs_write, om_vfs_seek};
}
// The console file calls and the engine's archive calls on the real file
// system; the sound driver's "disc read elsewhere" only counts here.
inline int om_test_cd_moves;
inline void om_test_services_files(void)
{
    om_test_services_real_data();
    om_archive_services = {KaDatOpenEx,       KaDatFileOpen, KaDatFileRead,       KaDatFileSeek,
                           KaDatFilePos,      KaDatFileOpenSize, KaDatFileClose,  KaDatFileFindTree,
                           KaDatFileLoadBuffer, om_load_room, om_load_packed,     om_load_fail};
    om_sound_services.cd_moved = [] { om_test_cd_moves++; };
}
#endif
#ifdef OM_TEST_SERVICES_HEAP
#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "port/render/om_gpu.h"
// The side heaps on the engine's memory and fatal stop and the GPU job queue;
// no layer above them is told of a freed side (a test of one sets its hook).
inline void om_test_services_real_heap(void)
{
    om_heap_services = {KaMemAllocFn, KaErrorProlog, om_gpu_queue, om_test_side_free_none};
}
#endif
#ifdef OM_TEST_SERVICES_ASSETS
#include "ka3d/kaanim.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
// The asset decoders on the engine's fatal stop, file layer and bit counts.
inline void om_test_services_real_assets(void)
{
    om_assets_services.fatal = KaErrorProlog;
    om_assets_services.load_buffer = KaFileLoadBuffer;
    om_assets_services.bit_counts = [] {
        if (isBitCountTable == 0)
            buildBitCountTable();
    };
}
#endif
#ifdef OM_TEST_SERVICES_OVERLAY
#include "port/ui/om_debug.h"
inline void om_test_services_real_overlay(void)
{
    om_overlay_services = {om_debug_panel, om_debug_toggle, om_debug_action, om_debug_file, om_debug_text};
}
#endif
#ifdef OM_TEST_SERVICES_INPUT
#include "game/font3d.h"
#include "port/saves/om_nameentry.h"
inline void om_test_services_real_input(void)
{
    om_saves_services.nameentry_wanted = om_nameentry_wanted;
    om_saves_services.nameentry_set_keyboard = om_nameentry_set_keyboard;
    om_saves_services.nameentry_type = om_nameentry_type;
    om_presentation_services = {om_font3d_prompts};
}
#endif
#ifdef OM_TEST_SERVICES_SAVES
#include "port/saves/om_savegame.h"
#include "port/saves/om_saveslot.h"
// The save menus' slot jobs on the real save slots and worker.
inline void om_test_services_real_saves(void)
{
    om_saves_services.write = om_saves_write;
    om_saves_services.remove = om_saves_delete;
    om_saves_services.loaded = om_saves_loaded;
    om_saves_services.shown = om_saves_shown;
    om_saves_services.ok = om_saves_ok;
    om_saves_services.any = om_saves_any;
}
// The save pages themselves on the real paging and slot drawing.
inline void om_test_services_real_savemenu(void)
{
    om_test_services_real_saves();
    om_saves_services.savemenu_prepare = om_savemenu_prepare;
    om_saves_services.savemenu_proc = om_savemenu_proc;
    om_saves_services.savemenu_draw = om_savemenu_draw;
    om_saves_services.savemenu_progress = om_savemenu_progress;
    om_saves_services.draw_slots = DrawGameSlots;
    om_saves_services.draw_slot = DrawGameSlot;
}
#endif
#ifdef OM_TEST_SERVICES_TRACE
#include "port/gameplay/om_trace.h"
inline void om_test_services_real_trace(void)
{
    om_gameplay_services.trace_vblank = om_trace_vblank;
    om_gameplay_services.trace_frame = om_trace_frame;
    om_gameplay_services.trace_sound_vblank = om_trace_sound_vblank;
}
#endif
#ifdef OM_TEST_SERVICES_VIDEO
#include "kaps2/ps2video.h"
inline void om_test_services_real_video(void)
{
    om_game_vblanks = {om_vblank_count, om_vblank_deliver};
    om_video_services.vblank_count = [] { return kavideo_global_vbcnt.load(); };
}
#endif
