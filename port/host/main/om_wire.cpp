// The composition root: the one place where the program says which
// subsystem answers each service that a lower layer calls. Linked only into
// the program; main runs it before anything else.
#include "port/host/main/om_wire.h"

#include "game/game.h"
#include "game/main.h"
#include "gamelib/sceneman.h"
#include "port/host/boot/om_boot.h"
#include "port/saves/om_savegame.h"
#include "kaps2/ps2video.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "ka3d/kaanim.h"
#include "port/assets/om_gscn.h"
#include "port/data/om_image.h"
#include "port/data/kadat/om_kadat.h"
#include "port/data/om_vfs.h"
#include "port/flow/om_level.h"
#include "port/render/om_gpu.h"
#include "port/assets/om_ghg.h"
#include "port/render/gl/om_sceneview.h"
#include "port/ui/om_sceneui.h"
#include "port/flow/om_presence.h"
#include "port/gameplay/om_minigame.h"
#include "port/gameplay/om_profile.h"
#include "port/gameplay/om_trace.h"
#include "port/gameplay/game/om_hook_table.h"
#include "port/gameplay/game/om_air.h"
#include "port/gameplay/game/om_ground.h"
#include "port/gameplay/game/om_wide_game.h"
#include "port/host/boot/om_dump.h"
#include "port/host/om_game.h"
#include "port/host/om_services.h"
#include "port/host/om_settings.h"
#include "port/saves/om_autosave.h"
#include "port/saves/om_nameentry.h"
#include "port/saves/om_saveslot.h"
#include "port/sound/om_kasound.h"
#include "game/creature.h"
#include "game/font3d.h"
#include "port/ui/om_debug.h"

// The level table's release data, compiled from the data file that this
// program's include path finds first: the release's in the program, the
// fixture's in the fixture program.
#include "port/data/levels/om_ldata_tables.inc"
// The data image's tables and the 60 Hz patch rows, the same way: the roots
// name the units' host objects (the character table and the animation lists,
// the space cuts' table, the sound tables, the animation events), which the
// headers above and the layout descriptors declare.
#include "game/cut.h"
#include "game/game_deb.h"
#include "game/sfx.h"
#include "port/data/om_layouts_gen.h"
#include "port/data/image/om_image_tables.inc"
#include "port/data/hz/om_hz_table.inc"

static const char *level_path(int32_t row) { return row >= 0 && row < LDATA_ROWS ? LData[row].path : nullptr; }
static unsigned char *game_record(void) { return (unsigned char *)&Game; }
static bool long_time_names(void) { return om_profile_live.long_time_names != 0; }
static const char *movement_kind(const om_movement_s *movement)
{
    return om_movement_profiles[om_movement_profile(movement)];
}
static int record_check(unsigned char *record, const char *origin)
{
    return CheckGameRecord((game_s *)(void *)record, origin);
}
static void bit_counts(void)
{
    if (isBitCountTable == 0)
        buildBitCountTable();
}
static int32_t vblank_count(void) { return kavideo_global_vbcnt.load(); }
// Both asset loaders that keep records on side heaps hear of a freed side.
static void side_free(om_heap_side_s *side)
{
    om_gscn_side_free(side);
    om_ghg_side_free(side);
}

// Each entry is set by name, so that two entries of one signature can never
// change places unnoticed.
void om_wire(void)
{
    FillLevelTables(&om_ldata_tables);
    // The movement constants' owners, in the swap's fixed order.
    om_profile_applies[0] = om_monkey_bars_apply;
    om_profile_applies[1] = om_air_apply;
    om_profile_applies[2] = om_ground_apply;

    om_boot_image_tables = &om_image_tables;
    om_hz_patches = om_hz_table_rows;
    om_hz_patch_count = om_hz_table_count;
    om_boot_main = om_game_main;

    om_game_vblanks.count = om_vblank_count;
    om_game_vblanks.deliver = om_vblank_deliver;
    om_video_services.vblank_count = vblank_count;

    om_data_services.image_field = om_image_field;
    om_data_services.vfs_open = om_vfs_open;
    om_data_services.vfs_read = om_vfs_read;
    om_data_services.vfs_size = om_vfs_size;
    om_data_services.vfs_close = om_vfs_close;
    om_data_services.vfs_write = om_vfs_write;
    om_data_services.vfs_seek = om_vfs_seek;

    om_heap_services.alloc = KaMemAllocFn;
    om_heap_services.fatal = KaErrorProlog;
    om_heap_services.gpu_queue = om_gpu_queue;
    om_heap_services.side_free = side_free;

    om_assets_services.fatal = KaErrorProlog;
    om_assets_services.load_buffer = KaFileLoadBuffer;
    om_assets_services.bit_counts = bit_counts;

    om_archive_services.open = KaDatOpenEx;
    om_archive_services.file_open = KaDatFileOpen;
    om_archive_services.file_read = KaDatFileRead;
    om_archive_services.file_seek = KaDatFileSeek;
    om_archive_services.file_pos = KaDatFilePos;
    om_archive_services.file_size = KaDatFileOpenSize;
    om_archive_services.file_close = KaDatFileClose;
    om_archive_services.find = KaDatFileFindTree;
    om_archive_services.load = KaDatFileLoadBuffer;
    om_archive_services.load_room = om_load_room;
    om_archive_services.load_packed = om_load_packed;
    om_archive_services.load_fail = om_load_fail;

    om_sound_services.cd_moved = om_kasound_cd_moved;
    om_sound_services.rpc = om_kasound_rpc;

    om_saves_services.nameentry_wanted = om_nameentry_wanted;
    om_saves_services.nameentry_set_keyboard = om_nameentry_set_keyboard;
    om_saves_services.nameentry_type = om_nameentry_type;
    om_saves_services.autosave_leave = om_autosave_leave;
    om_saves_services.names_defaulted = om_names_defaulted;
    om_saves_services.write = om_saves_write;
    om_saves_services.remove = om_saves_delete;
    om_saves_services.loaded = om_saves_loaded;
    om_saves_services.shown = om_saves_shown;
    om_saves_services.ok = om_saves_ok;
    om_saves_services.any = om_saves_any;
    om_saves_services.savemenu_prepare = om_savemenu_prepare;
    om_saves_services.savemenu_proc = om_savemenu_proc;
    om_saves_services.savemenu_draw = om_savemenu_draw;
    om_saves_services.savemenu_progress = om_savemenu_progress;
    om_saves_services.draw_slots = DrawGameSlots;
    om_saves_services.draw_slot = DrawGameSlot;
    om_saves_services.time_text = om_names_time_text;
    om_saves_services.autosave_poll = om_autosave_poll;
    om_saves_services.import_poll = om_saves_import_poll;
    om_saves_services.names_of = om_names_of;
    om_saves_services.names_scale = om_names_scale;
    om_saves_services.names_new_time = om_names_new_time;
    // The autosave's checkpoints at a level's win, a new record's name and
    // a quit to a new level (the finish's and the menu step's wrappers).
    om_hooks.autosave_checkpoint = om_autosave_checkpoint;
    om_autosave_game = om_autosave_game_facts;

    om_presentation_services.font3d_prompts = om_font3d_prompts;

    om_flow_services.level_arrival = om_level_arrival;
    om_flow_services.level_arrived = om_level_arrived;
    om_flow_services.level_path = level_path;
    om_flow_services.game_record = game_record;
    om_flow_services.record_check = record_check;
    om_flow_services.level_poll = om_level_poll;
    om_flow_services.presence_swap = om_presence_swap;
    om_flow_services.cutscene_route = om_cutscene_route;

    om_gameplay_services.trace_vblank = om_trace_vblank;
    om_gameplay_services.trace_frame = om_trace_frame;
    om_gameplay_services.trace_sound_vblank = om_trace_sound_vblank;
    om_gameplay_services.swap = om_gameplay_swap;
    om_gameplay_services.minigame_playing = om_minigame_playing;
    om_gameplay_services.minigame_best = om_minigame_best;
    om_gameplay_services.long_time_names = long_time_names;
    om_wide_services = {om_wide_move_anchors, om_wide_loader_idle, om_wide_applied, om_wide_kept};

    om_overlay_services.panel = om_debug_panel;
    om_overlay_services.toggle = om_debug_toggle;
    om_overlay_services.action = om_debug_action;
    om_overlay_services.file = om_debug_file;
    om_overlay_services.text = om_debug_text;

    om_mode_services.dump_vblank = om_dump_vblank;

    om_scenes_services.name = om_scene_load;
    om_scenes_services.main = om_scene_main;
    om_scenes_services.view = om_view_scene;

    om_world_services.run_script = KaSceneInstanceRunScript;

    om_profile_services.text = om_settings_profile_text;
    om_profile_services.read = om_settings_profile_read;
    om_profile_services.apply = om_settings_profile_apply;
    om_profile_services.name = om_settings_profile_name;
    om_profile_services.classify = movement_kind;
}
