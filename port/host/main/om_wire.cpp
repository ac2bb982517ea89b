// The composition root: the one place where the program says which
// subsystem answers each service that a lower layer calls. Linked only into
// the program; main runs it before anything else.
#include "port/host/main/om_wire.h"

#include "game/game.h"
#include "gamelib/gcutscn.h"
#include "port/host/om_boot.h"
#include "port/saves/om_savegame.h"
#include "kaps2/ps2video.h"
#include "port/data/om_image.h"
#include "port/data/om_vfs.h"
#include "port/flow/om_level.h"
#include "port/flow/om_presence.h"
#include "port/gameplay/om_profile.h"
#include "port/gameplay/om_trace.h"
#include "port/host/om_dump.h"
#include "port/host/om_game.h"
#include "port/host/om_services.h"
#include "port/host/om_settings.h"
#include "port/saves/om_nameentry.h"
#include "port/sound/om_kasound.h"
#include "game/font3d.h"
#include "port/ui/om_debug.h"

static const char *level_path(int32_t row) { return row >= 0 && row < LDATA_ROWS ? LData[row].path : nullptr; }
static unsigned char *game_record(void) { return (unsigned char *)&Game; }
static int32_t vblank_count(void) { return kavideo_global_vbcnt.load(); }

void om_wire(void)
{
    om_boot_image_tables = &om_image_tables;
    om_game_vblanks = {om_vblank_count, om_vblank_deliver};
    om_video_services = {vblank_count};
    om_data_services = {om_image_field, om_vfs_open, om_vfs_read, om_vfs_size, om_vfs_close, om_vfs_write, om_vfs_seek};
    om_sound_services = {om_kasound_cd_moved};
    om_saves_services = {om_nameentry_wanted, om_nameentry_set_keyboard, om_nameentry_type};
    om_presentation_services = {om_font3d_prompts};
    om_flow_services = {om_level_arrival, om_level_arrived, level_path, game_record, om_level_poll, om_presence_swap};
    om_gameplay_services = {om_trace_vblank, om_trace_frame, om_trace_sound_vblank, om_gameplay_swap};
    om_overlay_services = {om_debug_panel, om_debug_toggle, om_debug_action, om_debug_file, om_debug_text};
    om_mode_services = {om_dump_vblank};
    om_world_services = {KaGCutSceneLoad};
    om_profile_services = {om_settings_profile_text, om_settings_profile_read, om_settings_profile_apply,
                           om_settings_profile_name};
}
