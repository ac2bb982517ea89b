// The service tables of the subsystems above the runtime: see om_services.h.
#include "port/host/om_services.h"

#include "port/host/om_game.h"
#include "port/host/sdl3/om_sdl3.h"

// Holds the function tables through which lower code calls subsystems above it, and checks that
// they are filled in. The tables are plain globals that other code sets entry by entry; entries
// without an initial value start null, as static storage does. A list of slots names the entries
// to check, and om_services_ready walks it and reports the first null one. Callers such as the pad
// scripts call through the entries without testing them, so the check has to pass before such code
// runs.
om_data_services_s om_data_services;
om_heap_services_s om_heap_services;
om_assets_services_s om_assets_services;
om_archive_services_s om_archive_services;
// The pad scripts read level_path, level_arrival and level_arrived from here; a null one would
// crash at the call.
om_flow_services_s om_flow_services;
om_sound_services_s om_sound_services;
om_saves_services_s om_saves_services;
om_presentation_services_s om_presentation_services;
om_gameplay_services_s om_gameplay_services;
om_wide_services_s om_wide_services;
om_video_services_s om_video_services;
om_overlay_services_s om_overlay_services;
om_mode_services_s om_mode_services;
om_scenes_services_s om_scenes_services;
om_world_services_s om_world_services;
om_profile_services_s om_profile_services;

// Every entry, in the order the check names them.
struct om_service_slot_s {
    const char *table;
    const char *entry;
    // Looks at the live table when called, not when the list is built, so entries filled in later
    // are seen.
    bool (*set)(void);
};
// The table and entry names become the message text and also form the tested expression, so the
// two cannot drift apart. The lambda captures nothing, which lets it convert to a plain function
// pointer; the tables can be named inside it because they are globals.
#define OM_SLOT(t, e) {#t, #e, [] { return t.e != nullptr; }}
// An entry added to a service table needs a row here too, or a null one passes the check
// unnoticed. Order matters only for the message: with several entries missing, the earliest row is
// the one reported.
static const om_service_slot_s s_slots[] = {
    OM_SLOT(om_game_vblanks, count),
    OM_SLOT(om_game_vblanks, deliver),
    OM_SLOT(om_data_services, image_field),
    OM_SLOT(om_data_services, vfs_open),
    OM_SLOT(om_data_services, vfs_read),
    OM_SLOT(om_data_services, vfs_size),
    OM_SLOT(om_data_services, vfs_close),
    OM_SLOT(om_data_services, vfs_write),
    OM_SLOT(om_data_services, vfs_seek),
    OM_SLOT(om_heap_services, alloc),
    OM_SLOT(om_heap_services, fatal),
    OM_SLOT(om_heap_services, gpu_queue),
    OM_SLOT(om_heap_services, side_free),
    OM_SLOT(om_assets_services, fatal),
    OM_SLOT(om_assets_services, load_buffer),
    OM_SLOT(om_assets_services, bit_counts),
    OM_SLOT(om_archive_services, open),
    OM_SLOT(om_archive_services, file_open),
    OM_SLOT(om_archive_services, file_read),
    OM_SLOT(om_archive_services, file_seek),
    OM_SLOT(om_archive_services, file_pos),
    OM_SLOT(om_archive_services, file_size),
    OM_SLOT(om_archive_services, file_close),
    OM_SLOT(om_archive_services, find),
    OM_SLOT(om_archive_services, load),
    OM_SLOT(om_archive_services, load_room),
    OM_SLOT(om_archive_services, load_packed),
    OM_SLOT(om_archive_services, load_fail),
    OM_SLOT(om_sound_services, cd_moved),
    OM_SLOT(om_sound_services, rpc),
    OM_SLOT(om_saves_services, nameentry_wanted),
    OM_SLOT(om_saves_services, nameentry_set_keyboard),
    OM_SLOT(om_saves_services, nameentry_type),
    OM_SLOT(om_saves_services, autosave_leave),
    OM_SLOT(om_saves_services, names_defaulted),
    OM_SLOT(om_saves_services, write),
    OM_SLOT(om_saves_services, remove),
    OM_SLOT(om_saves_services, loaded),
    OM_SLOT(om_saves_services, shown),
    OM_SLOT(om_saves_services, ok),
    OM_SLOT(om_saves_services, any),
    OM_SLOT(om_saves_services, savemenu_prepare),
    OM_SLOT(om_saves_services, savemenu_proc),
    OM_SLOT(om_saves_services, savemenu_draw),
    OM_SLOT(om_saves_services, savemenu_progress),
    OM_SLOT(om_saves_services, draw_slots),
    OM_SLOT(om_saves_services, draw_slot),
    OM_SLOT(om_saves_services, time_text),
    OM_SLOT(om_saves_services, autosave_poll),
    OM_SLOT(om_saves_services, import_poll),
    OM_SLOT(om_saves_services, names_of),
    OM_SLOT(om_saves_services, names_scale),
    OM_SLOT(om_saves_services, names_new_time),
    OM_SLOT(om_presentation_services, font3d_prompts),
    OM_SLOT(om_flow_services, level_arrival),
    OM_SLOT(om_flow_services, level_arrived),
    OM_SLOT(om_flow_services, level_path),
    OM_SLOT(om_flow_services, game_record),
    OM_SLOT(om_flow_services, record_check),
    OM_SLOT(om_flow_services, level_poll),
    OM_SLOT(om_flow_services, presence_swap),
    OM_SLOT(om_flow_services, cutscene_route),
    OM_SLOT(om_gameplay_services, trace_vblank),
    OM_SLOT(om_gameplay_services, trace_frame),
    OM_SLOT(om_gameplay_services, trace_sound_vblank),
    OM_SLOT(om_gameplay_services, swap),
    OM_SLOT(om_gameplay_services, minigame_playing),
    OM_SLOT(om_gameplay_services, minigame_best),
    OM_SLOT(om_gameplay_services, long_time_names),
    OM_SLOT(om_wide_services, anchors),
    OM_SLOT(om_wide_services, loader_idle),
    OM_SLOT(om_wide_services, applied),
    OM_SLOT(om_wide_services, kept),
    OM_SLOT(om_overlay_services, panel),
    OM_SLOT(om_overlay_services, toggle),
    OM_SLOT(om_overlay_services, action),
    OM_SLOT(om_overlay_services, file),
    OM_SLOT(om_overlay_services, text),
    OM_SLOT(om_video_services, vblank_count),
    OM_SLOT(om_mode_services, dump_vblank),
    OM_SLOT(om_scenes_services, name),
    OM_SLOT(om_scenes_services, main),
    OM_SLOT(om_scenes_services, view),
    OM_SLOT(om_world_services, run_script),
    OM_SLOT(om_profile_services, text),
    OM_SLOT(om_profile_services, read),
    OM_SLOT(om_profile_services, apply),
    OM_SLOT(om_profile_services, name),
    OM_SLOT(om_profile_services, classify),
};
#undef OM_SLOT

// Tests for null only; whether an entry points at the right function is not checked. It changes no
// table, so it can be called again after more entries are set.
bool om_services_ready(void)
{
    // Stops at the first gap: with vfs_read unset and the rows before it filled, the error reads
    // "service table om_data_services has no vfs_read". SDL_SetError returns false, which becomes
    // the result.
    for (const om_service_slot_s &s : s_slots)
        if (!s.set())
            return SDL_SetError("service table %s has no %s", s.table, s.entry);
    return true;
}
