// The object table: named scene objects bound to fixed rows at level start,
// drawn, animated and tested against the player by row; characters drawn as
// objects; and the temporary characters shown outside normal play.
#include "game/game_obj.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "game/camera.h"
#include "game/crate.h"
#include "game/font3d.h"
#include "game/game.h"
#include "game/game_deb.h"
#include "game/main.h"
#include "game/mask.h"
#include "game/menu.h"
#include "game/panel.h"
#include "game/sfx.h"
#include "game/target.h"
#include "game/vehicle.h"
#include "game/vtog.h"
#include "ka3d/kaanim.h"
#include "ka3d/karndr.h"
#include "kamath/kamtx.h"
#include "kamath/kavec.h"
#include "kamath/katrig.h"
#include "kaps2/ps2ctl.h"
#include "kasound/kasound.h"
#include "port/host/om_hz.h"
#include "game/chase.h"
#include "game/level.h"
#include "game/move.h"
#include "game/spline.h"
#include "game/transp.h"
#include "gamelib/terrain.h"
#include "ka3d/kalight.h"
#include "port/gameplay/game/om_hooks.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_ee_fpu.h"

namespace {

// Binds named scene objects to fixed table rows at level start and runs the bodies that move and
// collide among them. Each body sits in a slot of pObj, and the collision, ray and wipe passes
// walk those slots up to GAMEOBJECTCOUNT, skipping empty ones. Contacts lead to KillGameObject,
// which turns a death type into models, an animation, a duration and a sound. Projectiles are
// bodies too, kept in a ring of fixed size and moved by kind once a tick. Heights must be
// refreshed with NewTopBot after a body moves, and several tests hand back details in temp globals
// that the next call overwrites.
constexpr uint8_t NO_LETTER = '?';
constexpr uint64_t EVERY_LEVEL = ~(uint64_t)0;
constexpr uint64_t HUB_ONLY = (uint64_t)1 << 37;
// The rows marked with this load only on levels 13, 18, 24, 26 and 36.
constexpr uint64_t VEHICLE_LEVELS =
    (uint64_t)1 << 13 | (uint64_t)1 << 18 | (uint64_t)1 << 24 | (uint64_t)1 << 26 | (uint64_t)1 << 36;
constexpr uint64_t LEVEL_1_ONLY = (uint64_t)1 << 1;

} // namespace

// The row number is the object's identity: projectiles, rings, pickup glows and fonts refer to
// rows by plain number, so a row can't be moved or dropped. Names may repeat, as rock does, since
// the name is used only for the lookup at level start. Each row holds the address of a scene
// pointer, not the scene itself, so it follows whichever scene is loaded when the table is bound.
objtab_s ObjTab[OBJTAB_ROWS] = {
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "grobo", EVERY_LEVEL}, // 0
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "relic_p", EVERY_LEVEL}, // 1
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "relic_g", EVERY_LEVEL}, // 2
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "relic_s", EVERY_LEVEL}, // 3
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "bonus_plat", EVERY_LEVEL}, // 4
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "death_solid", EVERY_LEVEL}, // 5
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "death_wire", EVERY_LEVEL}, // 6
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "gem_solid", EVERY_LEVEL}, // 7
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "gem_wire", EVERY_LEVEL}, // 8
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "plax_ball", EVERY_LEVEL}, // 9
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "plax_cloud", EVERY_LEVEL}, // 10
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "shockwave_r", EVERY_LEVEL}, // 11
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "shockwave_g", EVERY_LEVEL}, // 12
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "shockwave_y", EVERY_LEVEL}, // 13
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "ammo", EVERY_LEVEL}, // 14
    {{}, &crate_scene, 0, NO_LETTER, 0, 0, "exclamation", EVERY_LEVEL}, // 15
    {{}, &crate_scene, 0, NO_LETTER, 0, 0, "end_crate", EVERY_LEVEL}, // 16
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "tarko_head", EVERY_LEVEL}, // 17
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "pemi_head", EVERY_LEVEL}, // 18
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "damage_01", VEHICLE_LEVELS}, // 19
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "damage_02", VEHICLE_LEVELS}, // 20
    {{}, &crate_scene, 0, NO_LETTER, 0, 0, "shadow", EVERY_LEVEL}, // 21
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "screen", HUB_ONLY}, // 22
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_00", HUB_ONLY}, // 23
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_01", HUB_ONLY}, // 24
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_02", HUB_ONLY}, // 25
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_03", HUB_ONLY}, // 26
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_04", HUB_ONLY}, // 27
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_05", HUB_ONLY}, // 28
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_06", HUB_ONLY}, // 29
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_07", HUB_ONLY}, // 30
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_08", HUB_ONLY}, // 31
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_09", HUB_ONLY}, // 32
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_10", HUB_ONLY}, // 33
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_11", HUB_ONLY}, // 34
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_12", HUB_ONLY}, // 35
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_13", HUB_ONLY}, // 36
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_14", HUB_ONLY}, // 37
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_15", HUB_ONLY}, // 38
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_16", HUB_ONLY}, // 39
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_17", HUB_ONLY}, // 40
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_18", HUB_ONLY}, // 41
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_19", HUB_ONLY}, // 42
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_20", HUB_ONLY}, // 43
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_21", HUB_ONLY}, // 44
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_22", HUB_ONLY}, // 45
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_23", HUB_ONLY}, // 46
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_24", HUB_ONLY}, // 47
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_25", HUB_ONLY}, // 48
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_26", HUB_ONLY}, // 49
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_27", HUB_ONLY}, // 50
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_28", HUB_ONLY}, // 51
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_29", HUB_ONLY}, // 52
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_30", HUB_ONLY}, // 53
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_31", HUB_ONLY}, // 54
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_32", HUB_ONLY}, // 55
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_33", HUB_ONLY}, // 56
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_34", HUB_ONLY}, // 57
    {{}, &world_scene[0], 1, NO_LETTER, 0, 0, "boulder1", LEVEL_1_ONLY}, // 58
    {{}, &world_scene[0], 1, NO_LETTER, 0, 0, "boulder2", LEVEL_1_ONLY}, // 59
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "sword", EVERY_LEVEL}, // 60
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "rock", LEVEL_1_ONLY}, // 61
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "coal", EVERY_LEVEL}, // 62
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "volcano_low", LEVEL_1_ONLY}, // 63
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "volcano_low1", LEVEL_1_ONLY}, // 64
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "ballon_00", EVERY_LEVEL}, // 65
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "ballon_01", EVERY_LEVEL}, // 66
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "ballon_02", EVERY_LEVEL}, // 67
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "hut_70", EVERY_LEVEL}, // 68
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "tornado", EVERY_LEVEL}, // 69
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "bit_01", EVERY_LEVEL}, // 70
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "bit_02", EVERY_LEVEL}, // 71
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "bit_03", EVERY_LEVEL}, // 72
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "explosion_01", EVERY_LEVEL}, // 73
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "explosion_02", EVERY_LEVEL}, // 74
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "explosion_03", EVERY_LEVEL}, // 75
    {{}, &world_scene[1], 0, NO_LETTER, 0, 0, "TidalWave", EVERY_LEVEL}, // 76
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "bomb", EVERY_LEVEL}, // 77
    {{}, &world_scene[1], 0, NO_LETTER, 0, 0, "fireball", EVERY_LEVEL}, // 78
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "fireball", EVERY_LEVEL}, // 79
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "astro", EVERY_LEVEL}, // 80
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "sworbeck", EVERY_LEVEL}, // 81
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "dynamite", EVERY_LEVEL}, // 82
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "harpoon", EVERY_LEVEL}, // 83
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "water_fence", HUB_ONLY}, // 84
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "fire_fence", HUB_ONLY}, // 85
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "weather_fence", HUB_ONLY}, // 86
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "space_fence", HUB_ONLY}, // 87
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "rock", EVERY_LEVEL}, // 88
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "balloon", EVERY_LEVEL}, // 89
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "target_green", EVERY_LEVEL}, // 90
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "target_white", EVERY_LEVEL}, // 91
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "target_green_a", EVERY_LEVEL}, // 92
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "target_white_a", EVERY_LEVEL}, // 93
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "target_red", EVERY_LEVEL}, // 94
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "target_white", EVERY_LEVEL}, // 95
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "target_red_a", EVERY_LEVEL}, // 96
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "target_white_a", EVERY_LEVEL}, // 97
    {{}, &pause_scene, 0, NO_LETTER, 0, 0, "bit_b", EVERY_LEVEL}, // 98
    {{}, &pause_scene, 0, NO_LETTER, 0, 0, "bit_a", EVERY_LEVEL}, // 99
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "potionBlue", EVERY_LEVEL}, // 100
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "gem_barrier", EVERY_LEVEL}, // 101
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "view_static", HUB_ONLY}, // 102
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "ring_a", EVERY_LEVEL}, // 103
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "ring_b", EVERY_LEVEL}, // 104
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "ring_end", EVERY_LEVEL}, // 105
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "torpedo", EVERY_LEVEL}, // 106
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "charge", EVERY_LEVEL}, // 107
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "arrow", EVERY_LEVEL}, // 108
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "space_station", EVERY_LEVEL}, // 109
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "lazer_green", EVERY_LEVEL}, // 110
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "lazer_red", EVERY_LEVEL}, // 111
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "hit1", EVERY_LEVEL}, // 112
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "hit", EVERY_LEVEL}, // 113
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "target", VEHICLE_LEVELS}, // 114
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "loadsave_01", HUB_ONLY}, // 115
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "loadsave_02", HUB_ONLY}, // 116
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "loadsave_03", HUB_ONLY}, // 117
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "loadsave_04", HUB_ONLY}, // 118
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "loadsave_05", HUB_ONLY}, // 119
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "loadsave_06", HUB_ONLY}, // 120
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "loadsave_07", HUB_ONLY}, // 121
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "bit_01", EVERY_LEVEL}, // 122
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "bit_02", EVERY_LEVEL}, // 123
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "bit_03", EVERY_LEVEL}, // 124
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "bit_04", EVERY_LEVEL}, // 125
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "bit_05", EVERY_LEVEL}, // 126
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "bit_06", EVERY_LEVEL}, // 127
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "bit_07", EVERY_LEVEL}, // 128
    {{}, &pause_scene, 0, NO_LETTER, 0, 0, "text_frame", EVERY_LEVEL}, // 129
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "sight_red", EVERY_LEVEL}, // 130
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "sight_green", EVERY_LEVEL}, // 131
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "crystal_glow", EVERY_LEVEL}, // 132
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "relic_p_glow", EVERY_LEVEL}, // 133
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "relic_g_glow", EVERY_LEVEL}, // 134
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "relic_s_glow", EVERY_LEVEL}, // 135
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "crate_gem_glow", EVERY_LEVEL}, // 136
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "bonus_gem_glow", EVERY_LEVEL}, // 137
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "red_gem_glow", EVERY_LEVEL}, // 138
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "green_gem_glow", EVERY_LEVEL}, // 139
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "blue_gem_glow", EVERY_LEVEL}, // 140
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "yellow_gem_glow", EVERY_LEVEL}, // 141
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "purple_gem_glow", EVERY_LEVEL}, // 142
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "log_01", EVERY_LEVEL}, // 143
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "log_02", EVERY_LEVEL}, // 144
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "log_03", EVERY_LEVEL}, // 145
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "log_04", EVERY_LEVEL}, // 146
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "ice", EVERY_LEVEL}, // 147
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "lasersight", EVERY_LEVEL}, // 148
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "spear", EVERY_LEVEL}, // 149
    {{}, &world_scene[0], 1, NO_LETTER, 0, 0, "elec_floor", EVERY_LEVEL}, // 150
    {{}, &world_scene[0], 1, NO_LETTER, 0, 0, "elec_roof", EVERY_LEVEL}, // 151
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "rock", EVERY_LEVEL}, // 152
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "grass_01", EVERY_LEVEL}, // 153
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "grass_02", EVERY_LEVEL}, // 154
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "bridge_03", EVERY_LEVEL}, // 155
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "space_icon", EVERY_LEVEL}, // 156
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "ship_icon", EVERY_LEVEL}, // 157
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "post", EVERY_LEVEL}, // 158
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "bridge_01", LEVEL_1_ONLY}, // 159
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "bridge_02", LEVEL_1_ONLY}, // 160
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "post", LEVEL_1_ONLY}, // 161
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "radarbase", EVERY_LEVEL}, // 162
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "orangedot", EVERY_LEVEL}, // 163
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "reddot", EVERY_LEVEL}, // 164
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "greendot", EVERY_LEVEL}, // 165
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "bluedot", EVERY_LEVEL}, // 166
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "greydot", EVERY_LEVEL}, // 167
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "rock", EVERY_LEVEL}, // 168
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "rock1", EVERY_LEVEL}, // 169
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "rock2", EVERY_LEVEL}, // 170
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "rock3", EVERY_LEVEL}, // 171
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "kwyll_01", EVERY_LEVEL}, // 172
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "kwyll_02", EVERY_LEVEL}, // 173
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "kwyll_03", EVERY_LEVEL}, // 174
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "mech_01", EVERY_LEVEL}, // 175
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "mech_02", EVERY_LEVEL}, // 176
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "mech_03", EVERY_LEVEL}, // 177
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "heli_01", EVERY_LEVEL}, // 178
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "heli_02", EVERY_LEVEL}, // 179
    {{}, &world_scene[2], 0, NO_LETTER, 0, 0, "heli_03", EVERY_LEVEL}, // 180
    {{}, &world_scene[0], 1, NO_LETTER, 0, 0, "button01", EVERY_LEVEL}, // 181
    {{}, &world_scene[0], 1, NO_LETTER, 0, 0, "button02", EVERY_LEVEL}, // 182
    {{}, &world_scene[0], 1, NO_LETTER, 0, 0, "button03", EVERY_LEVEL}, // 183
    {{}, &world_scene[0], 1, NO_LETTER, 0, 0, "button04", EVERY_LEVEL}, // 184
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "healthbar", EVERY_LEVEL}, // 185
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "bar_red", EVERY_LEVEL}, // 186
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "bar_green", EVERY_LEVEL}, // 187
    {{}, &grobo_scene, 0, NO_LETTER, 0, 0, "bar_white", EVERY_LEVEL}, // 188
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "ball", EVERY_LEVEL}, // 189
    {{}, &world_scene[1], 0, NO_LETTER, 0, 0, "red_01", EVERY_LEVEL}, // 190
    {{}, &world_scene[1], 0, NO_LETTER, 0, 0, "red_02", EVERY_LEVEL}, // 191
    {{}, &world_scene[1], 0, NO_LETTER, 0, 0, "red_03", EVERY_LEVEL}, // 192
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "crystal_h", HUB_ONLY}, // 193
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "crate_gem_h", HUB_ONLY}, // 194
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "bonus_gem_h", HUB_ONLY}, // 195
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "red_gem_h", HUB_ONLY}, // 196
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "green_gem_h", HUB_ONLY}, // 197
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "blue_gem_h", HUB_ONLY}, // 198
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "purple_gem_h", HUB_ONLY}, // 199
    {{}, &world_scene[0], 0, NO_LETTER, 0, 0, "yellow_gem_h", HUB_ONLY}, // 200
};

// The roof tilt the last surface read left for ObjectRotation.
int32_t temp_roof_xrot, temp_roof_zrot;
// -1 means that no temporary character is shown. The other values are character ids, turned into
// models by loaded_model on each use.
int32_t temp_character = -1;
int32_t temp_character2 = -1;
int32_t temp_character_action;
int32_t temp_character2_action;
AnimPacket TempAnim;
AnimPacket TempAnim2;
Nearest_Light_s TempLights;
Nearest_Light_s TempLights2;
// While this is not 0, leaving the game-over level leads back into it instead of on to the hub or
// level 35.
int32_t TESTZELTORVOICES;
// The two characters of the credits stand this far to either side of the centre, at x -0.8 and
// 0.8.
float DISCOXOFFSET = 0.8f;

namespace {

enum {
    HUB = 37,
    GAMEOVER = 38,
    CREDITS = 43,
    RELIC_GLOW = 132,  // rows 1..3 | 132: the relics' glows
    REST_POSE_FROM = 118, // an animation index from here shows the rest pose
    LAST_ACTION = 117,    // actions above are not played by the packets
    ZELTOR = 2,
    ZELTOR_IDLE = 34,
};

// Finds the drawable object behind a special by way of its instance. Returns null when there is no
// instance or its index lies outside the scene's list, and the callers take that as nothing to
// draw. Scene and special must not be null.
kagobj_s *special_gobj(kagscn_s *scene, const kaspecial_s *special)
{
    const kainstance_s *inst = special->instance;
    if (!inst || !scene->gobjs || inst->gobj < 0 || inst->gobj >= scene->numgobjs)
        return nullptr;
    return scene->gobjs[inst->gobj];
}

// The model of a character id, null while it is not loaded.
CharacterModel *loaded_model(int id)
{
    // CRemap turns a character id into a slot of CModel, with a negative value for an id that has
    // no slot. The id is tested before it is used as an index.
    if (id < 0 || id >= CHARACTER_IDS || CRemap[id] < 0 || CRemap[id] >= CMODEL_SLOTS)
        return nullptr;
    CharacterModel *m = &CModel[(int)CRemap[id]];
    return m->obj ? m : nullptr;
}

// Scale, then the rotations in the mode's order (each only when not 0),
// then the translation to pos.
void place(kamtx_s *m, const kavec_s *pos, int xrot, int yrot, int zrot, const kavec_s *scale, int mode)
{
    KaMtxSetScale(m, scale);
    // Mode 0 turns about X, then Y, then Z; mode 1 about Y, then X, then Z. With another mode the
    // three angles are ignored and only scale and position apply.
    if (mode == 0 || mode == 1) {
        int first = mode == 0 ? xrot : yrot, second = mode == 0 ? yrot : xrot;
        void (*r1)(kamtx_s *, int) = mode == 0 ? KaMtxRotateX : KaMtxRotateY;
        void (*r2)(kamtx_s *, int) = mode == 0 ? KaMtxRotateY : KaMtxRotateX;
        if (first)
            r1(m, first);
        if (second)
            r2(m, second);
        if (zrot)
            KaMtxRotateZ(m, zrot);
    }
    KaMtxTranslate(m, pos);
}

// Animation frames per tick at speed 1. Both values make 30 frames a second: 60 times 0.5 and 50
// times 0.6.
float anim_rate(void) { return om_hz == 60 ? 0.5f : 0.6f; }

} // namespace

// Runs at level start, once the scenes are loaded and LBIT holds the level's bit. A row that isn't
// for this level, or whose scene or name is missing, ends with a null special, which is what the
// drawing code tests for.
void InitObjectTable__retail(void)
{
    for (int i = 0; i < OBJTAB_ROWS; i++) {
        objtab_s *row = &ObjTab[i];
        // Cleared before the tests below, so a row skipped on this level doesn't keep a pointer
        // into the previous level's scene.
        row->obj.special = nullptr;
        kagscn_s *scene = row->scene ? *row->scene : nullptr;
        if (!(row->levels & LBIT) || !scene)
            continue;
        if (!KaSpecialFind(scene, &row->obj, row->name)) {
            row->obj.special = nullptr;
            continue;
        }
        kainstance_s *inst = row->obj.special->instance;
        // The enabled bit is taken out and then set again only for visible rows. The scene thus
        // stops drawing the other objects by itself, and they appear only where the code places
        // them.
        if (inst)
            inst->flags.bits = (inst->flags.bits & ~(uint32_t)KAINST_ENABLED) | (row->visible ? (uint32_t)KAINST_ENABLED : 0u);
        // A row that the 3D font also uses gets the letter of its first font entry: entry 0 gives
        // 'a', entry 3 gives 'd'. A row without an entry keeps its '?'.
        for (int k = 0; k < FONT3D_LETTERS; k++) {
            if ((Font3DObjTab[k].flags & FONT3D_OBJROW) && Font3DObjTab[k].id == i) {
                row->letter = (uint8_t)('a' + k);
                break;
            }
        }
    }
}

// Returns what the renderer returns, or 0 when there is nothing to draw. The object is skipped
// only when all three scales are 0; one flat axis still draws.
int Draw3DObject(int row, const kavec_s *pos, int xrot, int yrot, int zrot, float sx, float sy, float sz,
                 kagscn_s *scene, kaspecial_s *special, int mode)
{
    if (!scene || !special || (sx == 0.0f && sy == 0.0f && sz == 0.0f))
        return 0;
    // A relic's glow is drawn first, with the same placement. 132 has its two lowest bits clear,
    // so rows 1, 2 and 3 become 133, 134 and 135, and since those lie outside 1 to 3 the recursion
    // ends after one step. The hub shows no glow.
    if (row >= 1 && row <= 3 && Level != HUB) {
        const objtab_s &glow = ObjTab[row | RELIC_GLOW];
        Draw3DObject(row | RELIC_GLOW, pos, xrot, yrot, zrot, sx, sy, sz, glow.obj.scene, glow.obj.special, mode);
    }
    kagobj_s *gobj = special_gobj(scene, special);
    if (!gobj)
        return 0;
    kamtx_s m;
    const kavec_s scale = {sx, sy, sz};
    place(&m, pos, xrot, yrot, zrot, &scale, mode);
    return KaRndrGScnObj(gobj, &m);
}

// Follows the handle to its instance animation and returns null as soon as a link is missing.
// Start, stop and reset all go through it, so an empty handle makes them return 0 without touching
// anything.
static kainstanim_s *handle_anim(const kahspecial_s *h)
{
    if (!h || !h->special || !h->special->instance)
        return nullptr;
    return h->special->instance->anim;
}

int StartHGobjAnim(kahspecial_s *handle)
{
    kainstanim_s *a = handle_anim(handle);
    if (!a)
        return 0;
    a->flags |= KAINSTANIM_PLAY;
    return 1;
}

int StopHGobjAnim(kahspecial_s *handle)
{
    kainstanim_s *a = handle_anim(handle);
    if (!a)
        return 0;
    a->flags &= (uint8_t)~KAINSTANIM_PLAY;
    return 1;
}

// Stops the animation and puts its time back to 1, the first frame. StopHGobjAnim leaves the time
// where it is, so a later start carries on from there.
int ResetHGobjAnim(kahspecial_s *handle)
{
    kainstanim_s *a = handle_anim(handle);
    if (!a)
        return 0;
    a->flags &= (uint8_t)~KAINSTANIM_PLAY;
    a->time = 1.0f;
    return 1;
}

// Tests the player against a circle of the given radius round the object's origin, and the same
// distance above and below it. The player's bot and top must be current. An object that is
// switched off or a hidden player gives 0.
int PlayerObjectAnimCollision(obj_s *player, kaspecial_s *special, float radius)
{
    if (!player || !special || !special->instance)
        return 0;
    const kainstance_s *inst = special->instance;
    if (!(inst->flags.bits & KAINST_ENABLED) || player->hidden)
        return 0;
    // An animated object is where its animation matrix puts it; the instance's own matrix serves
    // only objects without animation.
    const kamtx_s &m = inst->anim ? inst->anim->mtx : inst->mtx;
    kavec_s point = {m.m[12], m.m[13], m.m[14]};
    if (player->bot > point.y + radius || point.y - radius > player->top)
        return 0;
    kavec_s p = player->pos;
    float dx = p.x - point.x, dz = p.z - point.z, r = radius + player->radius;
    // Compares squares and so needs no root. With radii 0.5 and 0.4, offsets of 0.6 and 0.6 give
    // 0.72 against 0.81, which is a touch.
    return dx * dx + dz * dz <= r * r ? 1 : 0;
}

// The glow row of each item character, by type from 117.
static int item_glow(int type)
{
    // Types 117 to 125 map to these rows in order: 117 gives 132, 119 gives 136. The -1 for type
    // 118 means that it has no glow.
    static const int rows[] = {132, -1, 136, 137, 138, 139, 140, 141, 142};
    return type >= 117 && type <= 125 ? rows[type - 117] : -1;
}

int Draw3DCharacter(const kavec_s *pos, int xrot, int yrot, int zrot, CharacterModel *model, float scale, int anim,
                    float time, int mode)
{
    // Shared by all calls, so each one has to evaluate its pose and render it before the next
    // begins.
    static kamtx_s joints[256];
    if (!model || !model->obj || scale == 0.0f)
        return 0;
    int glow = Level != HUB ? item_glow(model->character) : -1;
    if (glow >= 0) {
        const kavec_s *cam = &GameCam.pos;
        const objtab_s &g = ObjTab[glow];
        // The glow gets the heading from the camera to the item and neither pitch nor roll, so it
        // turns with the camera about the upright axis only.
        Draw3DObject(glow, pos, 0, KaAtan2D(pos->x - cam->x, pos->z - cam->z), 0, scale, scale, scale, g.obj.scene,
                     g.obj.special, 0);
    }
    kamtx_s m;
    const kavec_s s = {scale, scale, scale};
    place(&m, pos, xrot, yrot, zrot, &s, mode);
    // An index of 118 or more, a negative one or a missing animation all end in the rest pose, so
    // the character is still drawn.
    kaanimdata_s *a = anim >= 0 && anim < REST_POSE_FROM ? model->anmdata[anim] : nullptr;
    if (a)
        KaHGobjEvalAnim(model->obj, a, time, 0, nullptr, joints);
    else
        KaHGobjEval(model->obj, 0, nullptr, joints);
    return KaHGobjRndrMtx(model->obj, &m, 1, nullptr, joints);
}

// ---- the temporary characters ----------------------------------------------------

void ResetTempCharacter(int id, int action)
{
    temp_character = id;
    temp_character_action = action;
    // The packet restarts from the action, and the light record is cleared with it, so nothing of
    // the previous character carries over.
    ResetAnimPacket(&TempAnim, action);
    ResetLights(&TempLights);
}

void ResetTempCharacter2(int id, int action)
{
    temp_character2 = id;
    temp_character2_action = action;
    ResetAnimPacket(&TempAnim2, action);
    ResetLights(&TempLights2);
}

// Both the current and the next action are checked, since UpdateAnimPacket may change from one to
// the other. 117 is the last index of the model's 118 animations.
static bool playable(const AnimPacket *a) { return a->action <= LAST_ACTION && a->newaction <= LAST_ACTION; }

// The game-over villain: his line has played, or Start is held: back to the
// hub or the title, by the line he spoke.
static void gameover_leave(bool ended)
{
    if (Level == GAMEOVER) {
        Game.lives = 4;
        if (zeltor_gameover_i == 0 || zeltor_gameover_i == 1)
            new_level = TESTZELTORVOICES ? GAMEOVER : HUB;
        else if (zeltor_gameover_i >= 2 && zeltor_gameover_i <= 6)
            new_level = TESTZELTORVOICES ? GAMEOVER : 35;
    }
    // The end flag is cleared and the idle action queued, or the finished line would count as
    // ended again on the next tick. When Start was pressed in mid-line the packet is left alone.
    if (ended) {
        TempAnim.end &= (uint8_t)~ANIMPACKET_END;
        TempAnim.newaction = ZELTOR_IDLE;
    }
}

// Runs once a tick and moves both packets on. Level changes come from here as well, but only while
// the first character is the villain.
void UpdateTempCharacter(void)
{
    if (temp_character2 != -1) {
        CharacterModel *m2 = loaded_model(temp_character2);
        if (!m2)
            return;
        // Remembered before the update so that a change of action made in this tick can be told
        // from the value before it.
        TempAnim2.oldaction = TempAnim2.action;
        if (playable(&TempAnim2))
            UpdateAnimPacket(m2, &TempAnim2, anim_rate(), 0.0f);
    }
    CharacterModel *m = temp_character != -1 ? loaded_model(temp_character) : nullptr;
    if (!m)
        return;
    TempAnim.oldaction = TempAnim.action;
    if (temp_character == ZELTOR) {
        bool ended = (TempAnim.end & ANIMPACKET_END) != 0;
        bool start = Pad[0] && (Pad[0]->buttons & KAPAD_START);
        if (ended || start)
            gameover_leave(ended);
    }
    // An action that waits for speech is held back until KaSoundKeyStatus(4) returns 1. The wait
    // flag is then cleared, so the action is queued once only.
    if (tempanim_waitaudio && KaSoundKeyStatus(4) == 1) {
        TempAnim.newaction = (int16_t)tempanim_nextaction;
        tempanim_waitaudio = 0;
    }
    if (playable(&TempAnim))
        UpdateAnimPacket(m, &TempAnim, anim_rate(), 0.0f);
}

// The credits stand the hero and the villain's double side by side.
static void credits_placement(const CharacterModel *model, kamtx_s *m)
{
    if (Level != CREDITS)
        return;
    if (model->character == 0) {
        // 0x2000 is an eighth of a turn, 45 degrees, with opposite signs for the two, which turns
        // them toward each other or apart by the same amount. The x position is written straight
        // into the matrix, so whatever x was there is replaced.
        KaMtxRotateY(m, -0x2000);
        m->m[12] = -DISCOXOFFSET;
    } else if (model->character == 187) {
        KaMtxRotateY(m, 0x2000);
        m->m[12] = DISCOXOFFSET;
    }
}

// Both temporary characters use these joints and weights. Each draw function therefore has to
// evaluate its own packet before it renders, and evaluating both first would draw the second pose
// twice.
static kamtx_s temp_joints[256];
static om_blend_s *temp_weights[8];

// With pass 0 the pose is evaluated but nothing is rendered. The ids in the switch, and a model
// that isn't loaded, do neither.
void DrawTempCharacter(int pass)
{
    switch (temp_character) {
    case -1: case 98: case 184: case 185: case 186: case 188:
        return;
    }
    CharacterModel *model = loaded_model(temp_character);
    if (!model)
        return;
    kamtx_s m;
    KaMtxSetIdentity(&m);
    // The hub shows the character five times its size at a fixed place. Scale comes before
    // translation, so the position itself isn't multiplied by 5.
    if (Level == HUB) {
        const kavec_s five = {5.0f, 5.0f, 5.0f}, at = {0.0f, 11.0f, 6.25f};
        KaMtxSetScale(&m, &five);
        KaMtxTranslate(&m, &at);
    }
    credits_placement(model, &m);
    EvalModelAnim(model, &TempAnim, &m, temp_joints, temp_weights, nullptr);
    if (pass)
        KaHGobjRndrMtxDwa(model->obj, &m, 1, nullptr, temp_joints, temp_weights);
}

void DrawTempCharacter2(int pass)
{
    static const int channels[2] = {0, 1};
    CharacterModel *model = temp_character2 != -1 ? loaded_model(temp_character2) : nullptr;
    if (!model)
        return;
    kamtx_s m;
    KaMtxSetIdentity(&m);
    credits_placement(model, &m);
    EvalModelAnim(model, &TempAnim2, &m, temp_joints, temp_weights, nullptr);
    // Character 0 is rendered with both channels, 0 and 1, and the others with channel 0 alone.
    if (pass)
        KaHGobjRndrMtxDwa(model->obj, &m, model->character == 0 ? 2 : 1, channels, temp_joints, temp_weights);
}

// ---- the bodies and their registry -------------------------------------------

obj_s *pObj[GAME_OBJECTS];
// The upper bound for loops over pObj, not the number of bodies: with only slots 0 and 5 in use it
// is 6. Loops must therefore still test each slot for null.
int32_t GAMEOBJECTCOUNT;

namespace {

// Marks a missing height throughout: no ground, no surface, no creature top. Test it for equality
// before doing arithmetic with a height.
constexpr float NO_HEIGHT = 2000000.0f;
constexpr int SWIM_ROW = 115; // the hero in diving gear: the player's size while swimming

// One more than the highest slot in use, 0 when all are free.
int recount(void)
{
    // Walks down from the last slot to the first one in use, so gaps further down don't matter.
    int n = GAME_OBJECTS;
    while (n > 0 && !pObj[n - 1])
        n--;
    GAMEOBJECTCOUNT = n;
    return n;
}

} // namespace

// Wipes the whole body, parent and slot included, and then sets the fields for which 0 would be a
// real value: scale 1, and 255, -1 or NO_HEIGHT where nothing is known yet.
void ResetGameObject(obj_s *body)
{
    memset(body, 0, sizeof *body);
    body->size = 1.0f;
    body->scale = 1.0f;
    body->RPos.iRAIL = 255;
    body->RPos.iALONG = -1;
    body->layer = 255;
    body->roof = 255;
    body->surfaceheight = NO_HEIGHT;
}

// Resets the body first, so position, flags and radius must be filled in after this call and not
// before it. Returns 0 when all slots are taken; the body has been wiped by then but isn't
// registered.
int AddGameObject(obj_s *body, void *parent)
{
    ResetGameObject(body);
    for (int i = 0; i < GAME_OBJECTS; i++)
        if (!pObj[i]) {
            pObj[i] = body;
            body->parent = parent;
            body->slot = (uint8_t)i;
            recount();
            return 1;
        }
    return 0;
}

// Empties the body's slot without moving the others, so the slot numbers that index tables such as
// FootMarks stay true. A body that isn't registered changes nothing. Returns the new loop bound.
int RemoveGameObject(obj_s *body)
{
    for (int i = 0; i < GAME_OBJECTS; i++)
        if (pObj[i] == body) {
            pObj[i] = nullptr;
            break;
        }
    return recount();
}

// The count is left as it was: the passes then walk only empty slots until
// the next body is added.
void ClearGameObjects(void)
{
    for (obj_s *&p : pObj)
        p = nullptr;
}

int CountGameObjects(void) { return recount(); }

// Turns the body's own bounds into world heights. It has to be called again after pos.y, scale or
// the bounds change, or the contact tests work with the old height.
void NewTopBot(obj_s *body)
{
    body->bot = body->pos.y + body->objbot * body->scale;
    body->top = body->pos.y + body->objtop * body->scale;
}

// Keeps the last heights so that a contact can be judged by where the body came from. Called after
// NewTopBot has already moved on, it would lose the previous tick.
void OldTopBot(obj_s *body)
{
    body->oldbot = body->bot;
    body->oldtop = body->top;
}

// Chooses the body's lower and upper bounds for its present pose. The first case that applies
// wins: ridden vehicle, swimming, upside down, fixed shape, then crouch, slide and slam. Only
// objbot and objtop change, so NewTopBot must follow to bring the world heights up to date.
void GetTopBot(creature_s *creature)
{
    obj_s *b = &creature->obj;
    if (creature == player && VEHICLECONTROL == 1 && b->vehicle != -1 && b->vehicle >= 0 &&
        b->vehicle < CHARACTER_IDS) {
        b->objbot = CData[b->vehicle].min.y;
        b->objtop = CData[b->vehicle].max.y;
        return;
    }
    if (creature == player && VEHICLECONTROL == 2) {
        b->objbot = CData[SWIM_ROW].min.y;
        b->objtop = CData[SWIM_ROW].max.y;
        return;
    }
    // Turned over, the bounds swap and change sign: 0 to 1.5 becomes -1.5 to 0.
    if (b->flags & OBJ_UPSIDEDOWN) {
        b->objbot = -b->max.y;
        b->objtop = -b->min.y;
        return;
    }
    // The height that a halved pose is cut to: bounds of 0 and 1.6 give 0.8. A shape of 2 keeps
    // the upper half, and a crouch, slide or slam landing keeps the lower half.
    float middle = (b->min.y + b->max.y) / 2.0f;
    if (b->shape) {
        b->objtop = b->max.y;
        b->objbot = b->shape == 2 ? middle : b->min.y;
        return;
    }
    b->objbot = b->min.y;
    // The ground of the tick before counts as well, so a crouching or sliding body doesn't grow to
    // full height for one tick when it briefly loses contact.
    if ((b->ground || b->oldground) &&
        (creature->crouch || (creature->slidetime && b->character != 1) || creature->slamland))
        b->objtop = middle;
    else if (b->ground)
        b->objtop = b->max.y;
    else {
        int8_t slam = (int8_t)creature->slam;
        // In the air the body keeps its full height, except while the slam stage is 1, 2 or
        // negative, when its top drops to the middle.
        b->objtop = (slam == 0 || slam >= 3) ? b->max.y : middle;
    }
}

// Gives the reach of the current attack without changing the body's stored radius. The flags are
// tested in order and the first match wins. With a base of 0.4 at scale 1 a far fall reaches 0.9,
// a spin 0.8, and a sliding character 1 in a spin 1.2.
float GameObjectRadius(obj_s *body)
{
    float r = body->baseradius * body->scale;
    if (body->attack & ATTACK_FALL_FAR)
        return r + 0.5f;
    if (body->attack & ATTACK_FALL_NEAR)
        return r + 0.25f;
    if (body->attack & ATTACK_SPIN) {
        const creature_s *owner = (const creature_s *)body->parent;
        if (body->character == 1 && owner && owner->slidetime)
            return r * 3.0f;
        return r * 2.0f;
    }
    return r;
}

// The owner leaves the way a creature that goes out of range does: retired,
// its body gone from the registry two ticks later.
void KillItem(obj_s *body)
{
    body->dead = 1;
    creature_s *owner = (creature_s *)body->parent;
    // A body without an owner is only marked dead. For one with an owner, offtime counts the two
    // ticks.
    if (owner) {
        owner->on = 0;
        owner->offtime = 2;
    }
}

// ---- collision tests between bodies ------------------------------------------

int32_t temp_cuboid_side;
// The heading, in 65536ths of a turn, that leads away from the box at the contact. It is valid
// only straight after CylinderCuboidOverlapXZ has returned 1.
float temp_cuboid_bounce_angle;
// Left by GameObjectOverlap when the caller asks for it: the heading from the first body to the
// second.
int32_t temp_yrot;
// Set to 1 when the player's pass has replaced his level momentum with a push, and put back to 0
// when the pass starts.
int32_t temp_xzmomset;

namespace {

// Picks the per-tick value for the current rate. The pairs are chosen to match per second: 0.06 at
// 50 ticks and 0.05 at 60 both make 3 units a second.
float hz_pick(float at50, float at60) { return om_hz == 60 ? at60 : at50; }

// A body placed by its first locator stands where that locator is, once the
// model it belongs to has one.
bool at_locator(const obj_s *b)
{
    return (b->flags & OBJ_AT_LOCATOR) && b->pLOCATOR && b->model && b->model->pLOCATOR[0];
}

// The place where a body counts as standing. For a locator body that is the locator's translation,
// which may lie well away from pos, and until the model has a locator it is pos.
kavec_s reference(const obj_s *b)
{
    if (at_locator(b))
        return {b->pLOCATOR->m[12], b->pLOCATOR->m[13], b->pLOCATOR->m[14]};
    return b->pos;
}

// A locator body's locator is current only when the model was drawn.
bool locator_counts(const obj_s *b)
{
    return !(b->flags & OBJ_AT_LOCATOR) || b->drawn;
}

// Squared distance on the ground, height left out. Compare it with squared radii.
float sq_ground(const kavec_s &a, const kavec_s &b)
{
    float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// Keeps the low 16 bits, so a negative angle comes out in 0 to 65535: -0x4000 gives 49152.
float angle_float(int a) { return (float)(a & 0xFFFF); }

// (0, 0, speed) pitched up by -0x400 and turned to the heading.
kavec_s launch(float speed, int heading)
{
    kamtx_s m;
    KaMtxSetRotationX(&m, -0x400);
    KaMtxRotateY(&m, heading);
    const kavec_s v = {0.0f, 0.0f, speed};
    kavec_s out;
    KaVecMtxRotate(&out, &v, &m);
    return out;
}

// A rider on a body that turned this tick turns with it, about its centre.
void turn_with(obj_s *a, const obj_s *b)
{
    a->yrot = (uint16_t)(a->yrot + b->dyrot);
    float dx = a->pos.x - b->pos.x, dz = a->pos.z - b->pos.z;
    // The rider is moved by the difference between two points of one circle, at the old angle and
    // at the new. Its distance from the centre stays the same, and a body that didn't turn adds
    // nothing.
    float d = KaFsqrt(dx * dx + dz * dz);
    int ang = KaAtan2D(dx, dz);
    a->pos.x += d * (KaSin(ang + b->dyrot) - KaSin(ang));
    a->pos.z += d * (KaCos(ang + b->dyrot) - KaCos(ang));
}

// Enters the other body's top as a's ground height, with a level normal and surface 0. It doesn't
// move a; callers that land it set pos.y themselves.
void stand_on_top(obj_s *a, float top)
{
    a->shadow = top;
    a->gotshadow = 1;
    a->surface = 0;
    a->shadnorm = {0.0f, 1.0f, 0.0f};
}

// Pairs the code of a box side with the direction it faces, relative to the box's own heading.
// 0xC000 is three quarters of a turn, which points along -X since headings run from +Z toward +X.
struct side_s {
    int code, quarter;
};
constexpr side_s MINUS_X = {SIDE_MINUS_X, 0xC000}, PLUS_X = {SIDE_PLUS_X, 0x4000}, MINUS_Z = {SIDE_MINUS_Z, 0x8000},
                 PLUS_Z = {SIDE_PLUS_Z, 0};

} // namespace

// Tests a circle of radius r at point against a turned box that stands at pos, in the ground plane
// only, so callers must compare heights themselves. On a hit it leaves the side and the bounce
// heading in globals. After a 0 those hold nothing useful.
int CylinderCuboidOverlapXZ(kavec_s *point, obj_s *box, kavec_s *pos, float r)
{
    float x = point->x - pos->x, z = point->z - pos->z;
    // The offset is turned back by the box's heading, so from here on the box lies square to the
    // axes. A point straight ahead of the box then has dx 0.
    int turn = -(int)box->yrot;
    float c = KaCos(turn), sn = KaSin(turn);
    float dx = x * c + z * sn, dz = z * c - x * sn;
    float s = box->scale;
    float x0 = box->min.x * s, x1 = box->max.x * s, z0 = box->min.z * s, z1 = box->max.z * s;
    // A quick refusal against the box grown by r on each side. Only points near a corner can pass
    // this and still miss.
    if (dx < x0 - r || dx > x1 + r || dz < z0 - r || dz > z1 + r)
        return 0;
    bool out_x = dx < x0 || dx > x1, out_z = dz < z0 || dz > z1;
    if (out_x && out_z) {
        float cx = dx < x0 ? x0 : x1, cz = dz < z0 ? z0 : z1;
        float ox = dx < x0 ? x0 - dx : dx - x1, oz = dz < z0 ? z0 - dz : dz - z1;
        if (ox > oz)
            temp_cuboid_side = dz < z0 ? SIDE_MINUS_Z : SIDE_PLUS_Z;
        else
            temp_cuboid_side = dx < x0 ? SIDE_MINUS_X : SIDE_PLUS_X;
        float ex = dx - cx, ez = dz - cz;
        // Past a corner the true distance decides. With r 0.5 and the point 0.4 out on both axes
        // the square is 0.32 against 0.25, a miss, although each axis alone lies within reach.
        if (ex * ex + ez * ez > r * r)
            return 0;
        // Away from a corner the bounce runs along the line from the corner to the point, turned
        // back into world directions.
        temp_cuboid_bounce_angle = angle_float(KaAtan2D(ex, ez) + box->yrot);
        return 1;
    }
    // How deep the point lies inside each face of the grown box. The shallowest one names the
    // side: depths 0.1 and 0.9 along X with 0.3 and 0.7 along Z give the -X face. These four
    // branches only find that minimum.
    float px0 = dx - (x0 - r), px1 = (x1 + r) - dx, pz0 = dz - (z0 - r), pz1 = (z1 + r) - dz;
    side_s side;
    if (px1 > px0 && pz1 > pz0)
        side = px0 <= pz0 ? MINUS_X : MINUS_Z;
    else if (px1 > px0)
        side = px0 > pz1 ? PLUS_Z : MINUS_X;
    else if (pz1 > pz0)
        side = px1 > pz0 ? MINUS_Z : PLUS_X;
    else
        side = px1 <= pz1 ? PLUS_X : PLUS_Z;
    temp_cuboid_side = side.code;
    temp_cuboid_bounce_angle = angle_float(box->yrot + side.quarter);
    return 1;
}

// The console adds the squares of the radii, not the square of their sum;
// callers were tuned against it, so it stays.
int CylinderCylinderOverlapXZ(kavec_s *a, float ra, kavec_s *b, float rb)
{
    // Radii of 0.3 and 0.4 touch up to a distance of 0.5, not 0.7.
    return ra * ra + rb * rb >= sq_ground(*a, *b) ? 1 : 0;
}

// Works out the heights from the positions it uses, so bot and top needn't be current, but the
// radii and bounds must be. Bounds that just meet count as overlap.
int GameObjectOverlap(obj_s *a, obj_s *b, int want)
{
    // A locator body that wasn't drawn has no current locator, so the pair is reported as apart
    // and not tested at an old place.
    for (const obj_s *o : {a, b})
        if ((o->flags & OBJ_AT_LOCATOR) && (!o->drawn || !o->pLOCATOR || (o->model && !o->model->pLOCATOR[0])))
            return 0;
    auto place = [](const obj_s *o) -> kavec_s {
        if (o->flags & OBJ_AT_LOCATOR)
            return {o->pLOCATOR->m[12], o->pLOCATOR->m[13], o->pLOCATOR->m[14]};
        return o->pos;
    };
    kavec_s pa = place(a), pb = place(b);
    float abot = pa.y + a->objbot * a->scale, atop = pa.y + a->objtop * a->scale;
    float bbot = pb.y + b->objbot * b->scale, btop = pb.y + b->objtop * b->scale;
    if (abot > btop || bbot > atop)
        return 0;
    float r = a->radius + b->radius;
    if (r * r < sq_ground(pa, pb))
        return 0;
    if (want)
        temp_yrot = KaAtan2D(pb.x - pa.x, pb.z - pa.z);
    return 1;
}

// Resolves a against b and moves only a. Returns 0 for no contact, 1 for the side, 2 when a lands
// on top and 4 when a hits from beneath. With leash set, a is also kept within k times the summed
// radii of b.
int ObjectCylinderCollision(obj_s *a, obj_s *b, float k, int leash)
{
    float m = hz_pick(0.012f, 0.01f), v = hz_pick(0.06f, 0.05f);
    float R = a->radius + b->radius;
    float d2 = sq_ground(a->pos, b->pos);
    if (leash) {
        R *= k;
        // Past the leash a is drawn back along the line to b until it stands on the circle. The
        // distance can't be 0 here, since it is greater than R.
        if (d2 > R * R) {
            float d = KaFsqrt(d2);
            a->pos.x = b->pos.x + (a->pos.x - b->pos.x) * R / d;
            a->pos.z = b->pos.z + (a->pos.z - b->pos.z) * R / d;
        }
    } else if (d2 > R * R) {
        return 0;
    }
    float abot = a->pos.y + a->objbot * a->scale, atop = a->pos.y + a->objtop * a->scale;
    float bbot = b->pos.y + b->objbot * b->scale, btop = b->pos.y + b->objtop * b->scale;
    if (bbot > atop || abot > btop) {
        // Above b without touching, a takes b's top as its ground height, unless it already knows
        // of higher ground.
        if ((abot + atop) * 0.5f > btop && (!a->gotshadow || btop > a->shadow))
            stand_on_top(a, btop);
        return 0;
    }
    // The heights of the tick before tell which way a came in. They are rebuilt from oldpos and
    // oldscale but with today's bounds, so a change of pose alone doesn't look like movement.
    float aoldbot = a->oldpos.y + a->objbot * a->oldscale, aoldtop = a->oldpos.y + a->objtop * a->oldscale;
    float boldbot = b->oldpos.y + b->objbot * b->oldscale, boldtop = b->oldpos.y + b->objtop * b->oldscale;
    int result;
    // The small margin m still counts a body that rested exactly on the top as coming from above.
    // Without it, rounding could turn standing into a side contact.
    if (aoldbot >= boldtop - m) {
        a->pos.y = btop - a->objbot * a->scale;
        a->ground = 3;
        stand_on_top(a, btop);
        a->mom.y = b->mom.y;
        result = 2;
    } else if (boldbot + m >= aoldtop) {
        a->pos.y = bbot - a->objtop * a->scale;
        // Pushed slightly faster downward than b moves, so a falls clear of it on the next tick.
        a->mom.y = b->mom.y - m;
        result = 4;
    } else {
        int ang = KaAtan2D(a->pos.x - b->pos.x, a->pos.z - b->pos.z);
        // From the side a isn't moved, only given a level speed straight away from b, and its
        // vertical speed is kept.
        a->mom.x = KaSin(ang) * v;
        a->mom.z = KaCos(ang) * v;
        return 1;
    }
    a->shadnorm = {0.0f, 1.0f, 0.0f};
    // A body on top or beneath goes along with b's level movement. It also turns with b when it
    // stands on top, and beneath only when b is marked as carrying.
    a->pos.x += b->mom.x;
    a->pos.z += b->mom.z;
    if (b->dyrot && (result == 2 || (b->flags & OBJ_CARRIES)))
        turn_with(a, b);
    return result;
}

// Returns the highest top among the shown bodies with a flag in mask whose outline covers the
// point, or NO_HEIGHT when there is none. The point's own height isn't compared, so a body
// overhead can be the one returned.
float CreatureTopBelow(kavec_s *point, int mask)
{
    bool found = false;
    float best = NO_HEIGHT;
    for (int i = 0; i < GAMEOBJECTCOUNT; i++) {
        obj_s *b = pObj[i];
        if (!b || b->hidden || !(b->flags & (uint32_t)mask) || !locator_counts(b))
            continue;
        kavec_s ref = reference(b);
        if (b->flags & OBJ_BOX) {
            // A radius of 0 asks whether the point itself lies inside the box.
            if (!CylinderCuboidOverlapXZ(point, b, &ref, 0.0f))
                continue;
        } else if (sq_ground(*point, ref) > b->radius * b->radius) {
            continue;
        }
        float top = b->pos.y + b->objtop * b->scale;
        if (!found || top > best) {
            best = top;
            found = true;
        }
    }
    return best;
}

// Finds the nearest creature or item on the segment. Returns 1 on a hit and leaves in temp_ratio
// how far along it lies, 0 to 1, with the face in temp_face. On a miss the ratio is 1 and the face
// 0.
int CreatureRayCast(kavec_s *from, kavec_s *to)
{
    float best = 1.0f;
    int face = 0;
    for (int i = 0; i < GAMEOBJECTCOUNT; i++) {
        obj_s *b = pObj[i];
        if (!b || b->hidden || !(b->flags & (OBJ_CREATURE | OBJ_ITEM)) || !locator_counts(b))
            continue;
        kavec_s ref = reference(b);
        kamtx_s turn;
        // The segment is brought into the body's own frame by turning it back, so that a box
        // square to the axes can be tested.
        KaMtxSetRotationY(&turn, -(int)b->yrot);
        kavec_s f = {from->x - ref.x, from->y - ref.y, from->z - ref.z};
        kavec_s t = {to->x - ref.x, to->y - ref.y, to->z - ref.z};
        kavec_s lf, lt;
        KaVecMtxRotate(&lf, &f, &turn);
        KaVecMtxRotate(&lt, &t, &turn);
        float s = b->scale;
        kavec_s lo, hi;
        if (b->flags & OBJ_BOX) {
            lo = {b->min.x * s, b->min.y * s, b->min.z * s};
            hi = {b->max.x * s, b->max.y * s, b->max.z * s};
        } else {
            // A round body is tested as a square box as wide as its diameter, so a ray past one of
            // the corners can hit where the circle would not.
            lo = {-b->radius, b->min.y * s, -b->radius};
            hi = {b->radius, b->max.y * s, b->radius};
        }
        if (RayIntersectCuboid(&lf, &lt, &lo, &hi) && temp_ratio < best) {
            best = temp_ratio;
            face = temp_face;
        }
    }
    // Each test above overwrites these globals, so the best result is kept in locals and written
    // back once the loop is done.
    temp_ratio = best;
    temp_face = face;
    return best < 1.0f ? 1 : 0;
}

// Kills the creatures that the rail position w has overtaken, leaving out the player and bodies
// that are dead, hidden or not placed.
int WipeCreatures(RailPosition *w)
{
    if (level_part_2)
        return 0;
    for (int i = 0; i < GAMEOBJECTCOUNT; i++) {
        obj_s *b = pObj[i];
        if (!b || !(b->flags & OBJ_CREATURE) || (b->flags & OBJ_PLAYER) || b->dead || b->hidden ||
            !locator_counts(b))
            continue;
        kavec_s at = reference(b);
        int rail = b->RPos.iRAIL, seg = b->RPos.iALONG;
        // Brings the body's rail position up to date from where it stands now, searching from its
        // last rail and segment, so that the comparison below doesn't use an old place.
        GetALONG(&at, &b->RPos, rail, seg);
        if (!FurtherALONG(w->iRAIL, w->iALONG, w->fALONG, b->RPos.iRAIL, b->RPos.iALONG, b->RPos.fALONG))
            continue;
        b->mom = launch(hz_pick(0.2f, 0.1667f), KaAtan2D(w->pos.x - at.x, w->pos.z - at.z));
        GameSfx(55, &b->pos);
        KillGameObject(b, 1);
    }
    return 0;
}

// ---- deaths ---------------------------------------------------------------------

int32_t boss_dead;
// The number of the power last given, which is also its bit in Game.powerbits.
int32_t new_power;

namespace {

enum {
    HERO = 0,
    SECOND = 1,
    HOVER = 15, // the character with a model of its own for each of two deaths
    EXTRA_LIFE_CREATURE = 70,
    VEHICLE_OF_PLAYER = -2, // the second model is the ridden vehicle's
    // Stands for nothing in these tables: no second model, no animation, no sound. As a type it
    // marks the closing row.
    NONE = -1,
    SWIM_LEVEL_DEATH = 14,
};

// One death of a character: the models drawn, the animation (NONE: none),
// the seconds added to its length, and the sound (NONE: none).
struct death_s {
    int type;
    int model, second, anim;
    float extra;
    int sound;
};

// The hero's deaths; the last row serves every type not listed.
const death_s HERO_DEATHS[] = {
    {3, 0, 7, 29, 0.0f, 21},
    {4, 0, NONE, NONE, 3.0f, 21},
    {5, 10, NONE, 25, 1.0f, 8},
    {6, 10, NONE, 24, 1.0f, 22},
    {8, 0, 79, 15, 0.0f, 9},
    {9, 0, NONE, 15, 0.0f, 21},
    {10, 0, NONE, 23, 1.0f, 21},
    {11, 0, VEHICLE_OF_PLAYER, 89, 1.0f, 21},
    {12, 0, VEHICLE_OF_PLAYER, 91, 1.0f, 21},
    {13, 151, NONE, 1, 1.0f, 7},
    {14, 157, NONE, 24, 1.0f, 21},
    {15, 158, NONE, 14, 1.0f, 21},
    {16, 0, NONE, 16, 1.0f, 29},
    {17, 0, 175, 18, 2.0f, 21},
    {18, 0, 168, 16, 1.0f, 35},
    {19, 0, NONE, 17, 1.0f, 36},
    {NONE, 0, NONE, 14, 1.0f, 20},
};

// Laid out as the hero's table: a type not listed, such as 6, ends on the last row with animation
// 14.
const death_s SECOND_DEATHS[] = {
    {3, 1, 7, 29, 0.0f, NONE},
    {10, 1, NONE, 23, 1.0f, NONE},
    {11, 1, VEHICLE_OF_PLAYER, 89, 1.0f, NONE},
    {12, 1, VEHICLE_OF_PLAYER, 91, 1.0f, NONE},
    {NONE, 1, NONE, 14, 0.0f, NONE},
};

// Type 6 has a model of its own, character 16; the other types use 15.
const death_s HOVER_DEATHS[] = {
    {6, 16, NONE, 24, 0.0f, NONE},
    {NONE, 15, NONE, 14, 0.0f, NONE},
};

// Stops at the wanted type or at the closing NONE row and so always finds one. A table without
// that row would be read past its end. For the hero, type 7 isn't listed and yields animation 14
// and sound 20.
const death_s &death_row(const death_s *rows, int type)
{
    while (rows->type != NONE && rows->type != type)
        rows++;
    return *rows;
}

// Vehicles whose own debris stands in for the second model.
bool keeps_second_model(int vehicle)
{
    return vehicle == 54 || vehicle == 83 || vehicle == 99 || vehicle == 129 || vehicle == 139;
}

// When the player dies in one of these, the vehicle breaks up: KillGameObject turns whatever type
// it was given into 22.
bool wrecks(int vehicle)
{
    return vehicle == 32 || vehicle == 59 || vehicle == 68 || vehicle == 83 || vehicle == 178;
}

// Gives -1 for an id out of range. Stored in an unsigned byte that -1 becomes 255, the value for
// no model.
int slot_of(int character)
{
    return character >= 0 && character < CHARACTER_IDS ? CRemap[character] : -1;
}

// The length of the model's animation in seconds, or -1 when the model
// lacks it; a speed of 0 or less would give no finite length, so such an
// animation counts as missing too.
float anim_seconds(int slot, int anim)
{
    if (slot < 0 || slot >= CMODEL_SLOTS || anim < 0 || anim >= ANIM_ACTIONS)
        return -1.0f;
    const CharacterModel &m = CModel[slot];
    if (!m.anmdata[anim])
        return -1.0f;
    float speed = m.animlist[anim] ? m.animlist[anim]->speed : 1.0f;
    // Written as a negated test so that a speed that isn't a number is refused as well.
    if (!(speed > 0.0f))
        return -1.0f;
    // Frames count from 1 and play at 30 a second: a length of 31 at speed 1 lasts one second, at
    // speed 2 half a second.
    return (m.anmdata[anim]->length - 1.0f) / (speed * 30.0f);
}

bool is_player(const obj_s *b) { return (b->flags & OBJ_PLAYER) != 0; }

} // namespace

// Gives the type of a player's death, which the state he is in can override. Swimming always gives
// 14 and a ridden vehicle 11, or 12 for vehicle 153 with type 6. Otherwise the type asked for
// stands, and -1 asks for a choice between 2 and 3, which is fixed to 2 on level 23.
int GetDieAnim(obj_s *body, int type)
{
    if (VEHICLECONTROL == 2)
        return 14;
    if (VEHICLECONTROL == 1 && body->vehicle != -1)
        return body->vehicle == 153 && type == 6 ? 12 : 11;
    if (type != -1)
        return type;
    if (Level == 23)
        return 2;
    return qrand() >= 0x8000 ? 3 : 2;
}

// Starts a death: settles the type, then the models and animation, then how long it lasts and what
// is seen and heard. Returns 0 only for a player who can't be hurt, else 1. The type may change
// several times on the way, so read the result from dead and not from the argument.
int KillGameObject(obj_s *b, int type)
{
    b->dead = (uint8_t)type;
    kavec_s mid = b->pos;
    mid.y += (b->objbot + b->objtop) * b->scale / 2.0f;
    bool plr = is_player(b);
    // Holds a vehicle only for a player who is riding; for other bodies it stays -1, which matches
    // none of the vehicle tests.
    int v = plr && VEHICLECONTROL == 1 ? b->vehicle : -1;
    // Type 20 leaves the choice to this function: bodies other than the player get 6, while the
    // player gets 14 swimming, 11 riding, 13 on level 15 and 6 elsewhere.
    if (type == 20) {
        if (!plr)
            type = 6;
        else if (VEHICLECONTROL == 2)
            type = 14;
        else if (VEHICLECONTROL == 1 && b->vehicle != -1)
            type = 11;
        else
            type = Level == 15 ? 13 : 6;
    }
    if (plr) {
        if (b->invincible || InvincibilityCHEAT) {
            // dead was set on entry, so it has to be cleared again or the protected player would
            // still count as dying.
            b->dead = 0;
            return 0;
        }
        if (wrecks(v))
            type = 22;
        if (type != 0) {
            old_bonus_crates = bonus_crates_destroyed;
            // One second of buzz at either rate.
            NewBuzz(&player->rumble, om_hz == 60 ? 60 : 50);
            NewRumble(&player->rumble, 255);
            if (v == 161)
                GameSfx(113, &b->pos);
        }
    }
    b->dietime = 0.0f;
    // The heading from the body to the camera. Death types that face the player to the camera use
    // it as it is, and those that turn him away add half a turn.
    int o = KaAtan2D(GameCam.pos.x - b->pos.x, GameCam.pos.z - b->pos.z);

    int model = slot_of(b->character), second = 255, anim = NONE, sound = NONE;
    float extra = 0.0f;
    // These types run without the animation of the table row, though the row's models and sound
    // are still taken over.
    bool own_effects = type == 1 || type == 7 || type == 21 || type == 22;
    if (b->character == HERO || b->character == SECOND || b->character == HOVER) {
        const death_s *rows = b->character == HERO ? HERO_DEATHS : b->character == SECOND ? SECOND_DEATHS : HOVER_DEATHS;
        const death_s &r = death_row(rows, type);
        int mc = r.model, sc = r.second;
        if (b->character == HERO && type == 17 && (Level == 6 || Level == 34)) {
            mc = 115;
            sc = 176;
        }
        if (b->character == SECOND && type == 12 && b->vehicle == 129)
            sc = NONE;
        model = slot_of(mc);
        if (sc == VEHICLE_OF_PLAYER) {
            // For some vehicles the second model already stored in the body is kept. A value of
            // 255 means that there is none.
            second = keeps_second_model(b->vehicle) ? b->diemodel2 : (b->vehicle >= 0 ? (uint8_t)slot_of(b->vehicle) : 255);
        } else if (sc != NONE) {
            second = (uint8_t)slot_of(sc);
        }
        if (!own_effects) {
            anim = r.anim;
            extra = r.extra;
        }
        // Other characters know only types 4, 7 and 21. Everything else becomes the plain death 1,
        // in which the body is thrown off.
        sound = r.sound;
    } else if (type != 4 && type != 7 && type != 21) {
        type = 1;
        b->dead = 1;
    }
    b->dead = (uint8_t)type;
    float length = anim != NONE ? anim_seconds(model, anim) : 0.0f;
    // Types 4 and 22 set their own duration and drop the animation, so a missing one needn't turn
    // them into a plain death.
    bool anim_needed = anim != NONE && type != 4 && type != 22;
    // The fallback: when the model or a needed animation isn't loaded, the death becomes type 1
    // with the character's own model. That keeps the negative length of a missing animation out of
    // dieduration.
    if (type == 1 || model < 0 || (anim_needed && length < 0.0f)) {
        type = 1;
        b->dead = 1;
        model = slot_of(b->character);
        second = 255;
        anim = NONE;
    }
    b->diemodel = (int8_t)model;
    b->diemodel2 = (uint8_t)second;
    b->dieanim = (int16_t)anim;

    // From here the type is final. Each case must set dieduration, since the duration of an
    // earlier death would otherwise still stand in the body.
    switch (type) {
    case 1:
        b->oldpos = b->pos;
        b->dieduration = 0.5f;
        break;
    case 0:
    case 20:
        b->dieduration = 0.5f;
        break;
    case 3:
        plr_invisibility_time = 0.0f;
        // Turned away from the camera, which takes half the length of the death to blend to its
        // new view.
        b->yrot = (uint16_t)(o + 0x8000);
        b->dieduration = length + extra;
        BlendGameCamera(&GameCam, b->dieduration / 2.0f);
        break;
    case 4:
        b->dieanim = NONE;
        // For the hero this is the 3 seconds of his table row; other creatures have no row, so
        // theirs is 0 and they are gone at once behind the debris.
        b->dieduration = extra;
        AddGameDebris(7, &mid);
        break;
    case 7:
        b->dieduration = 0.0f;
        break;
    case 8:
        // Puts the body at the height of the layer it died in, taken from layershadow.
        b->pos.y = b->layershadow;
        b->yrot = (uint16_t)(o + 0x8000);
        BlendGameCamera(&GameCam, 0.5f);
        b->dieduration = length + extra;
        BlendGameCamera(&GameCam, b->dieduration / 2.0f);
        break;
    case 9:
    case 13:
        b->yrot = (uint16_t)o;
        b->dieduration = length + extra;
        break;
    case 15:
        b->yrot = (uint16_t)o;
        b->dieduration = 3.0f;
        // The model of this death is placed by its middle and not its feet, so the body is raised
        // to mid.
        b->pos.y = mid.y;
        BlendGameCamera(&GameCam, 1.0f);
        break;
    case 17:
        b->yrot = (uint16_t)o;
        // Pitch and roll are cleared so that a body that died on a slope plays the animation
        // upright.
        b->xrot = b->zrot = 0;
        b->dieduration = length + extra;
        break;
    case 21:
        b->dieanim = NONE;
        b->dieduration = 0.0f;
        AddGameDebris(142, &mid);
        sound = 71;
        break;
    case 22:
        // Undoes the models chosen above: the break-up shows the character's own model alone, with
        // the vehicle's debris around it for 3 seconds.
        b->diemodel = (int8_t)slot_of(b->character);
        b->diemodel2 = 255;
        b->dieanim = NONE;
        b->dieduration = 3.0f;
        AddMechanicalDebris(&mid, v);
        sound = 59;
        break;
    default:
        if (type >= 23) {
            b->dieduration = 0.5f;
            break;
        }
        if (type == 2 && plr)
            BlendGameCamera(&GameCam, length / 2.0f);
        b->dieduration = length + extra;
        break;
    }
    // Type 10 keeps the packet as it was, although dieanim is set.
    if (b->dieanim != NONE && type != 10)
        ResetAnimPacket(&b->anim, b->dieanim);
    // boss_dead is 2 when this hub's boss flag was set already, so a repeat win can be told from
    // the first, which gives 1.
    if (b->flags & OBJ_BOSS)
        boss_dead = Hub >= 0 && Hub < HUBS && (Game.hub[Hub].flags & HUB_BOSS) ? 2 : 1;
    if (b->character == EXTRA_LIFE_CREATURE)
        AddExtraLife(&mid, 2);
    if (sound != NONE)
        GameSfx(sound, &b->pos);
    return 1;
}

// Returns the number of masks in force, and 0 without a mask, without level data or on a level
// that forbids them.
int MaskProtection(obj_s *body)
{
    if (!body->mask || !body->mask->count || !LDATA || (LDATA->flags & LDATA_NOMASK))
        return 0;
    return body->mask->count;
}

// Gives the same throw as a plain kill in the collision pass, 10 units a second along the given
// heading.
void FlyGameObject(obj_s *body, int angle)
{
    body->mom = launch(hz_pick(0.2f, 0.1667f), angle);
    GameSfx(55, &body->pos);
}

// ---- pickups --------------------------------------------------------------------

namespace {

enum {
    CRYSTAL = 117,
    CLOCK = 118,
    CRATE_GEM = 119,
    FIRST_GEM = 120,
    LAST_GEM = 125,
    FIRST_POWER = 162,
    LAST_POWER = 167,
    POWER_MENU = 31,
    PICKUP_SOUND = 38,
};

// The gem bit of items 120 to 125, and the power of items 162 to 167.
const int GEM_BITS[] = {0x4, 0x8, 0x20, 0x10, 0x40, 0x80};
// Item 162 gives power 3, item 163 power 5, and so on. The values are bit numbers for
// Game.powerbits and not masks.
const int POWERS[] = {3, 5, 4, 1, 2, 0};

// A pop-up of the panel: its value shows it, fully slid in at once, and
// its colour byte names the gem or relic.
void pop_up(panelcount_s *p, int gem)
{
    p->value = 1;
    p->slide = (int8_t)(om_hz == 60 ? 30 : 25);
    p->colour = (uint8_t)gem;
}

// As pop_up, but leaves the colour byte alone, for counters that show a single kind of item.
void keep_gem(panelcount_s *p)
{
    p->value = 1;
    p->slide = (int8_t)(om_hz == 60 ? 30 : 25);
}

void fly_to_panel(float x)
{
    AddPanelDebris(x, -0.7f, 6, 0.125f, 16);
}

// An item outside 162 to 167 gives whatever new_power already holds. The bit is combined with the
// ones already owned, so getting the same power twice does no harm.
void give_power(int item)
{
    if (item >= FIRST_POWER && item <= LAST_POWER)
        new_power = POWERS[item - FIRST_POWER];
    Game.powerbits = (uint8_t)(Game.powerbits | 1 << new_power);
    NewMenu(&Cursor, POWER_MENU, -1, -1);
    GameSfx(PICKUP_SOUND, nullptr);
    // Stops the player on the spot while the power menu is up. On levels 21 and 24 he keeps his
    // momentum.
    if (Level != 21 && Level != 24) {
        player->obj.mom.x = 0.0f;
        player->obj.mom.z = 0.0f;
        player->slidetime = 0;
    }
}

} // namespace

void PickupCrystal(void)
{
    // Each pickup marks its item in plr_items, bit 0x1 here and 0x2 for the crate gem, while the
    // bonus gems use the bits from 0x4 up. The bits must stay distinct, since one word holds them
    // all.
    keep_gem(&plr_crystal);
    plr_items |= 0x1;
    GameSfx(PICKUP_SOUND, nullptr);
    fly_to_panel(0.0f);
}

void PickupCrateGem(void)
{
    keep_gem(&plr_crategem);
    plr_items |= 0x2;
    GameSfx(PICKUP_SOUND, nullptr);
    fly_to_panel(-0.2f);
}

// The same bit serves as the mark in plr_items and as the colour of the panel's pop-up.
void PickupBonusGem(int bit)
{
    plr_items |= bit;
    pop_up(&plr_bonusgem, bit);
    GameSfx(PICKUP_SOUND, nullptr);
    fly_to_panel(0.2f);
}

void PickupPower(int item) { give_power(item); }

void PickupRelic(int relic)
{
    // A relic borrows the crystal's place on the panel, told apart by the colour byte.
    pop_up(&plr_crystal, relic);
    GameSfx(PICKUP_SOUND, nullptr);
}

// Sorts by character id. While a change of mode or level is pending nothing is awarded, but the
// item still goes away.
void PickupItem(obj_s *item)
{
    int c = item->character;
    if (new_mode == -1 && new_level == -1) {
        if (c == CRYSTAL || c == CRATE_GEM) {
            if (c == CRYSTAL)
                PickupCrystal();
            else
                PickupCrateGem();
            ClockOff();
            GameSfx(PICKUP_SOUND, nullptr);
        } else if (c == CLOCK) {
            StartTimeTrial(&item->pos, 0);
        } else if (c >= FIRST_GEM && c <= LAST_GEM) {
            // Item 122 takes index 2 and so bit 0x20. The bits don't rise in step with the ids,
            // which is why a table is used.
            PickupBonusGem(GEM_BITS[c - FIRST_GEM]);
            GameSfx(PICKUP_SOUND, nullptr);
        } else if (c >= FIRST_POWER && c <= LAST_POWER) {
            // On levels 21 to 25 picking up a power also moves boss_dead on to 2.
            if (Level >= 21 && Level <= 25)
                boss_dead = 2;
            give_power(c);
        }
    }
    KillItem(item);
}

// ---- the player against the creatures -----------------------------------------

namespace {

// The death type the killer's script set for a touch (its touch-kill
// command), -1 for the default.
int touch_kill(const obj_s *killer)
{
    // Relies on the parent being a creature, which holds for the bodies this pass accepts as
    // killers.
    const creature_s *c = (const creature_s *)killer->parent;
    return c ? (int)c->ai.touchkill : -1;
}

// Reads the stored world heights, so NewTopBot must have run for the body in this pass.
float middle(const obj_s *b) { return (b->bot + b->top) * 0.5f; }

// The pass's kill of a creature it marked dead: the hit effect between the
// two at the height the contact kind gives, the pad's kick, then the death,
// unless the creature is immune to all but an all-sides attack.
void kill_step(obj_s *p, obj_s *b, const kavec_s &ref, int kind)
{
    kavec_s at = {(p->pos.x + ref.x) * 0.5f, 0.0f, (p->pos.z + ref.z) * 0.5f};
    // A kill from above shows its effect at the player's feet, one from below at his head, and the
    // rest half way between the two middles.
    at.y = kind == 2 ? p->bot : kind == 4 ? p->top : (middle(p) + middle(b)) * 0.5f;
    AddGameDebris(130, &at);
    NewRumble(&player->rumble, 127);
    NewBuzz(&player->rumble, om_hz == 60 ? 6 : 5);
    // An immune creature takes the hit but lives: dead is cleared again, so the later steps of the
    // pass see it as alive.
    if ((b->flags & OBJ_IMMUNE) && !(p->attack & ATTACK_ALL_SIDES)) {
        b->hit = 1;
        b->dead = 0;
        return;
    }
    // Only the plain death throws the creature away from the player. The heading is taken from the
    // reference point, so a locator body flies off from where it was seen.
    if (b->dead == 1) {
        b->mom = launch(hz_pick(0.2f, 0.1667f), KaAtan2D(ref.x - p->pos.x, ref.z - p->pos.z));
        GameSfx(55, &b->pos);
    }
    KillGameObject(b, b->dead);
}

// The two bounce values, 1 and 2, are written as bits into the player's bounce field, so they
// can't be renumbered.
enum { NO_LANDING, BOUNCE_SMALL, BOUNCE_BIG, RIDE };

// A creature's bounce flags come before riding. A caller that has just killed the creature passes
// carry as false, since there is nothing left to ride.
int landing_choice(const obj_s *b, bool carry)
{
    if (b->flags & OBJ_BOUNCE)
        return BOUNCE_SMALL;
    if (b->flags & OBJ_BOUNCE_HIGH)
        return BOUNCE_BIG;
    return carry ? RIDE : NO_LANDING;
}

// Sets the player's feet on the creature's top and marks him as grounded there. Both b->top and
// the player's bounds must be current. A ride then moves and turns him with the creature, while a
// bounce only leaves its request in p->bounce.
void land(obj_s *p, obj_s *b, int how)
{
    if (how == NO_LANDING)
        return;
    p->pos.y = b->top - p->objbot * p->scale;
    p->mom.y = 0.0f;
    p->ground = 2;
    p->shadow = b->top;
    p->surface = 15;
    p->gotshadow = 1;
    p->shadnorm = {0.0f, 1.0f, 0.0f};
    if (how == RIDE) {
        p->pos.x += b->mom.x;
        p->pos.z += b->mom.z;
        if (b->dyrot)
            turn_with(p, b);
        return;
    }
    p->bounce |= (uint8_t)how;
    GameSfx(2, &p->pos);
    NewRumble(&player->rumble, 127);
    NewBuzz(&player->rumble, om_hz == 60 ? 12 : 10);
}

} // namespace

// Tests the player against each drawn creature and settles who hurts whom. Contact from above,
// from below and from the side is told apart by the heights of the tick before, and the order of
// the tests in each branch decides: a working attack first, then a harmless creature, then the
// mask, and only then the player's death. His own death and the loss of the mask wait until after
// the loop.
void PlayerCreatureCollisions__retail(obj_s *p)
{
    if (level_part_2)
        return;
    temp_xzmomset = 0;
    if (p->dead)
        return;
    // The height margin of a contact, and the share of momentum left after a blow: 0.3 at 50
    // ticks, 0.25 at 60.
    const float w = hz_pick(0.012f, 0.01f), slow = hz_pick(0.3f, 0.25f);
    int mask = MaskProtection(p);
    bool protects = mask == 1 || mask == 2, lost = false;
    // No contact yet in this pass: a reach or swimming kill before the first
    // one takes the middle height and records no kind.
    int k = 0;
    obj_s *killer = nullptr;
    bool swimming = VEHICLECONTROL == 2 || (VEHICLECONTROL == 1 && p->vehicle == 32);
    bool pspin = (p->attack & ATTACK_SPIN) != 0;
    for (int i = 0; i < GAMEOBJECTCOUNT; i++) {
        obj_s *b = pObj[i];
        if (!b)
            continue;
        // Cleared before any test can skip the body, so a contact from the previous tick doesn't
        // linger.
        b->contact = nullptr;
        b->hit = 0;
        b->hitside = 0;
        // The masked comparison demands the creature flag and at the same time refuses bodies
        // marked as not tested against the player.
        if (b == p || b->dead || b->hidden || !b->drawn || (b->flags & (OBJ_CREATURE | OBJ_NO_PLAYER_TEST)) != OBJ_CREATURE)
            continue;
        // Repeated for each creature, because a landing or a bump on an earlier one may have moved
        // the player up or down.
        NewTopBot(p);
        kavec_s ref = reference(b);
        bool box = (b->flags & OBJ_BOX) != 0;
        bool touch;
        int s = SIDE_CYLINDER;
        if (box) {
            touch = CylinderCuboidOverlapXZ(&p->pos, b, &ref, p->radius) != 0;
            s = temp_cuboid_side;
        } else {
            float r = p->radius + b->radius;
            touch = sq_ground(p->pos, ref) <= r * r;
        }
        // Taken from the reference point and not from pos, so that the heights of a locator body
        // fit the place where it was tested.
        b->bot = ref.y + b->objbot * b->scale;
        b->top = ref.y + b->objtop * b->scale;
        bool height = b->bot <= p->top && p->bot <= b->top;
        bool bspin = (b->attack & ATTACK_SPIN) != 0;

        // Bodies that don't touch can still be reached by an attack. Only spins, the second attack
        // of character 1 and falls are considered, and a fall only while the player is going down.
        if (!touch) {
            if (bspin)
                continue;
            bool applies = (pspin && (b->vulnerable & ATTACK_SPIN)) ||
                           ((p->attack & ATTACK_SECOND) && p->character == 1 && (b->vulnerable & ATTACK_SECOND)) ||
                           ((p->attack & 0xC) && p->mom.y < 0.0f && (b->vulnerable & 0xC));
            if (!applies || !height)
                continue;
            // The widened radius of the running attack; a spin doubles it.
            float reach = GameObjectRadius(p);
            if (box) {
                if (!CylinderCuboidOverlapXZ(&p->pos, b, &b->pos, reach))
                    continue;
                s = temp_cuboid_side;
            } else {
                float r = reach + b->radius;
                if (sq_ground(p->pos, ref) > r * r)
                    continue;
                s = SIDE_CYLINDER;
            }
            b->dead = pspin ? 1 : 4;
            b->hitside = (uint8_t)((p->attack & 0xC) ? 2 : s);
            kavec_s at = {(p->pos.x + ref.x) * 0.5f, 0.0f, (p->pos.z + ref.z) * 0.5f};
            at.y = (p->attack & 0xC) ? p->bot : (middle(p) + middle(b)) * 0.5f;
            AddGameDebris(130, &at);
            if (pspin) {
                // A spin that catches a creature from above or below stops the vertical movement,
                // while one from the side slows the player along the ground.
                if (p->oldbot >= b->oldtop - w || p->oldtop <= b->oldbot + w) {
                    p->mom.y = 0.0f;
                } else {
                    p->mom.x *= slow;
                    p->mom.z *= slow;
                }
            }
            kill_step(p, b, ref, k);
            continue;
        }
        if (!height) {
            // Over the outline but clear of the top: the creature then serves as the ground
            // beneath the player, unless he already has higher ground.
            if (middle(p) > b->top && (!p->gotshadow || b->top > p->shadow))
                stand_on_top(p, b->top);
            continue;
        }
        // Under water there is no landing and no push. The creature dies with type 21, either by
        // an attack or at the cost of the mask, or else the player dies, and in each case his
        // momentum drops.
        if (swimming) {
            if (b->vulnerable & p->attack & 0x82) {
                b->dead = 21;
            } else if (protects) {
                b->dead = 21;
                lost = true;
            } else {
                p->dead = 1;
                killer = b;
            }
            p->mom.x *= slow;
            p->mom.y *= slow;
            p->mom.z *= slow;
            b->contact = p;
            b->contactkind = (uint8_t)k;
            if (b->dead) {
                kill_step(p, b, ref, k);
                continue;
            }
            if (p->dead)
                break;
            continue;
        }
        // The attacks that the player is making and that this creature is also open to. A value of
        // 0 means that none of them works on it.
        int v = b->vulnerable & p->attack;
        bool harmless = b->attack == 0;
        // Above means that his old bottom was no lower than the creature's old top, less the
        // margin. At margin 0.012 an old bottom of 0.99 over a top of 1.0 still counts.
        if (p->oldbot >= b->oldtop - w) {
            int how;
            if (v & 0x8E) {
                b->dead = (p->attack & 0x8C) ? 4 : 1;
                if (pspin)
                    p->mom.y = 0.0f;
                how = landing_choice(b, false);
            } else if (v & ATTACK_FROM_ABOVE) {
                b->dead = 4;
                how = BOUNCE_SMALL;
            } else if (pspin && bspin) {
                how = BOUNCE_SMALL;
            } else if (harmless && !(b->flags & OBJ_TOP_HURTS)) {
                // A harmless creature with no flag for a dangerous top carries the player, or
                // bounces him if it is marked so.
                how = landing_choice(b, true);
            } else if (protects) {
                // The mask takes the blow and the creature dies. The mask itself is taken off
                // after the loop, once, even if several creatures were touched.
                b->dead = 4;
                lost = true;
                how = landing_choice(b, false);
            } else {
                p->dead = 1;
                killer = b;
                how = bspin ? BOUNCE_SMALL : landing_choice(b, true);
            }
            land(p, b, how);
            b->hitside = 2;
            k = 2;
        } else if (b->oldbot + w >= p->oldtop) {
            bool bump = false;
            if (v & 0x8E) {
                b->dead = (p->attack & 0x8C) ? 4 : 1;
                if (pspin) {
                    p->mom.y = 0.0f;
                    creature_s *c = (creature_s *)p->parent;
                    // Only the player has a jump to cut short: its frame counter is put at the
                    // end, with jump state 6 and type 4.
                    if ((p->flags & OBJ_PLAYER) && c && c->jump) {
                        c->jump = 6;
                        c->jumptype = 4;
                        c->jumpframe = c->jumpframes;
                    }
                }
            } else if (v & 0x40) {
                b->dead = 4;
                bump = true;
            } else if (pspin && bspin) {
            } else if (harmless) {
                bump = true;
            } else if (protects) {
                b->dead = 4;
                lost = true;
            } else {
                p->dead = 1;
                killer = b;
                bump = true;
            }
            if (bump) {
                // Puts the player's head at the creature's underside and takes away his upward
                // speed, so that he doesn't pass through it.
                p->pos.y = b->bot - p->objtop * p->scale;
                p->mom.y = 0.0f;
            }
            b->hitside = 4;
            k = 4;
        } else {
            bool push = false;
            // From the side the mask also takes in 0x10, which a contact from above or below
            // doesn't.
            if (v & 0x9E) {
                b->dead = (p->attack & ATTACK_ALL_SIDES) ? 4 : 1;
            } else if ((pspin && bspin) || harmless) {
                push = true;
            } else if (protects) {
                lost = true;
                b->dead = 4;
            } else {
                p->dead = 1;
                killer = b;
                push = true;
            }
            if (push) {
                if (b->character == 57) {
                    gamesfx_effect_volume = 40957;
                    GameSfx(73, &p->pos);
                }
                // From a box the push follows its face or corner, from a round body the line
                // between the centres. The box's heading is still the one of this body, as the
                // reach test isn't run after a touch.
                int a = box ? (int)temp_cuboid_bounce_angle : KaAtan2D(p->pos.x - b->pos.x, p->pos.z - b->pos.z);
                // A spinning creature throws the player off twice as fast, 6 units a second
                // instead of 3.
                float u = bspin ? hz_pick(0.12f, 0.1f) : hz_pick(0.06f, 0.05f);
                p->mom.x = KaSin(a) * u;
                p->mom.z = KaCos(a) * u;
                temp_xzmomset = 1;
            }
            b->hitside = (uint8_t)s;
            k = 1;
        }
        b->contact = p;
        b->contactkind = (uint8_t)k;
        // The first creature that kills the player ends the pass, so its touch decides the kind of
        // death.
        if (b->dead)
            kill_step(p, b, ref, k);
        else if (p->dead)
            break;
    }
    // While safetime runs the death is dropped. Otherwise the killer's script may name the type,
    // and GetDieAnim chooses only when it didn't.
    if (p->dead) {
        if (p->safetime) {
            p->dead = 0;
        } else {
            int type = killer ? touch_kill(killer) : -1;
            KillGameObject(p, type == -1 ? GetDieAnim(p, -1) : type);
        }
    } else if (lost && !p->safetime) {
        LoseMask(p);
    }
    if (VEHICLECONTROL == 1 && p->vehicle == 83)
        ObjectToKwyll(p, player);
}

// ---- projectiles ---------------------------------------------------------------

projectile_s Projectile[PROJECTILES];
// The slot the next shot will take. It runs round the array, so when all are in use the oldest
// shot is replaced.
int32_t i_projectile;
// Half the width that the trail of a type 12 and a type 13 wave has grown to. There is one value
// for each kind, so two waves of one kind in flight share it.
float yorvwidth, yorvwidth2;
int32_t yorvglow;
float yorvglowsize;
kavec_s yorvglowpos;
// The launch volume of the fizzing glow; its value is the release's data.
int32_t FIZZLEVOL;

namespace {

constexpr uint32_t P_BODY = 0x8;
constexpr uint32_t P_GROUND = OBJ_FOLLOWS_GROUND;
constexpr uint32_t P_HURTS = OBJ_HURTS_PLAYER;
constexpr uint32_t P_NO_SHADOW = OBJ_NO_SHADOW;
// Angles here have 65536 steps to the turn.
constexpr int HALF_TURN = 0x8000, QUARTER_TURN = 0x4000;
constexpr int GLOW_OBJECT = 1, SHADOW_OBJECT = 21;
constexpr int WAVE_VOLUME = 49149;

float tick_seconds(void) { return hz_pick(0.02f, 1.0f / 60.0f); }
float ticks_per_second(void) { return om_hz == 60 ? 60.0f : 50.0f; }
int hz_turn(int at50, int at60) { return om_hz == 60 ? at60 : at50; }

// Level momentum along a heading, where 0 points to +Z. The speed is per tick.
kavec_s along(int heading, float speed) { return {KaSin(heading) * speed, 0.0f, KaCos(heading) * speed}; }

// The ground below a point (no platforms), NO_HEIGHT when there is none.
float ground_below(const kavec_s &p)
{
    // Works on a copy because the ground query takes a pointer that isn't const.
    kavec_s q = p;
    return NewShadow(&q, 0.0f);
}

// Drops the target point to the ground, so that thrown things end at floor level. Over a void the
// target keeps its own height.
void ground_end(projectile_s *P)
{
    float g = ground_below(P->end);
    if (g != NO_HEIGHT)
        P->end.y = g;
}

// The waves stand on the ground found under the thrower, else under the
// launch point, when there is ground there.
void place_wave(projectile_s *P, const obj_s *owner, float above)
{
    obj_s *b = &P->obj;
    float g = ground_below(owner ? owner->pos : b->pos);
    if (g != NO_HEIGHT)
        b->pos.y = g + above;
}

// Places the shot by the share of its life that has passed, 0 at the start and 1 at the end, so it
// arrives exactly as its time runs out.
void lerp(projectile_s *P, float t)
{
    obj_s *b = &P->obj;
    b->pos.x = P->start.x + (P->end.x - P->start.x) * t;
    b->pos.y = P->start.y + (P->end.y - P->start.y) * t;
    b->pos.z = P->start.z + (P->end.z - P->start.z) * t;
}

// Momentum is movement per tick, which is why the launch speeds are multiplied by the tick's
// length or picked by rate.
void drift(obj_s *b)
{
    b->pos.x += b->mom.x;
    b->pos.y += b->mom.y;
    b->pos.z += b->mom.z;
}

// The direction of the roll is drawn once at launch and kept in shape, so a shot doesn't change
// its mind in flight.
int spin(const obj_s *b, int amount) { return b->shape == 1 ? -amount : amount; }

// Fills in what is special to the kind, over the defaults AddProjectile__retail has just set:
// size, life in seconds, momentum, flags, the ObjTab row to draw and the type of death. A kind
// that changes min or max relies on the caller to copy them to the bounds afterwards.
void launch_kind(projectile_s *P, kavec_s *target, int angle, obj_s *owner)
{
    obj_s *b = &P->obj;
    const float dt = tick_seconds();
    switch (P->kind) {
    case 1:
        P->duration = 1.0f;
        b->flags |= P_HURTS | P_NO_SHADOW;
        P->object = 0;
        break;
    case 2:
        b->radius = b->baseradius = 0.2f;
        b->min.y = -0.2f;
        b->max.y = 0.2f;
        P->duration = 2.5f;
        b->flags |= P_HURTS | P_NO_SHADOW;
        b->mom.y = 0.0f;
        // For this kind the shadow field holds the floor of the thrower, and move_kind floats the
        // shot two radii above it.
        b->shadow = owner ? owner->bot : b->pos.y;
        P->object = GLOW_OBJECT;
        yorvglow = 0;
        yorvglowsize = 0.0f;
        if (player->obj.character == 0)
            P->dietype = 15;
        break;
    case 3:
        b->yrot = (uint16_t)angle;
        b->mom = along(angle, hz_pick(0.06f, 0.05f));
        P->duration = 3.0f;
        b->flags |= P_HURTS | P_NO_SHADOW;
        P->object = 60;
        b->xrot = 0x8000;
        break;
    case 4:
        b->radius = b->baseradius = 0.1f;
        P->duration = 2.0f;
        b->flags |= P_NO_SHADOW;
        P->object = 106;
        b->yrot = (uint16_t)(angle + HALF_TURN);
        // Gives 0 or 1, the direction of the roll.
        b->shape = (uint8_t)(qrand() / 32768);
        b->zrot = (uint16_t)qrand();
        b->scale = 0.6f;
        break;
    case 5:
        P->duration = 1.333f;
        // 5 units a second: 0.1 a tick at 50. Over its life of 1.333 seconds the shot covers about
        // 6.7 units, less when the ray test shortens it.
        b->mom = along(angle, 5.0f * dt);
        b->flags |= P_HURTS | P_NO_SHADOW;
        P->object = 83;
        b->yrot = (uint16_t)(angle + HALF_TURN);
        break;
    case 6:
        b->radius = b->baseradius = 0.25f;
        b->min.y = -0.25f;
        b->max.y = 0.25f;
        P->duration = 2.0f;
        P->object = -1;
        ground_end(P);
        b->flags |= P_GROUND | P_HURTS;
        break;
    case 7:
        P->duration = 3.0f;
        b->mom = along(angle, 1.0f * dt);
        b->flags |= P_HURTS;
        P->object = 0;
        break;
    case 8:
    case 9:
    case 15:
        b->radius = b->baseradius = 0.1f;
        P->duration = 1.0f;
        b->yrot = (uint16_t)angle;
        // An object of -1 draws no model, so kind 15 is seen only through its trail.
        P->object = P->kind == 8 ? 100 : P->kind == 9 ? 149 : -1;
        b->xrot = P->kind == 8 ? 0x2000 : P->kind == 9 ? 2731 : 0;
        ground_end(P);
        b->flags |= P_GROUND | P_HURTS;
        if (P->kind == 9)
            P->dietype = 2;
        break;
    case 10:
        P->duration = 2.0f;
        // No hurts flag: the submarine drops its charge from the top of its
        // own hull and carries it along, so a charge that hurt would sink
        // into the hero once its delay ran out.
        b->flags |= P_NO_SHADOW;
        P->object = 107;
        b->yrot = (uint16_t)qrand();
        b->xrot = (uint16_t)qrand();
        b->shape = (uint8_t)(qrand() / 32768);
        // 0.2 seconds at either rate.
        P->delay = (uint8_t)(om_hz == 60 ? 12 : 10);
        b->shadow = ground_below(b->pos);
        break;
    case 11:
        if (target) {
            kavec_s d = {P->end.x - b->pos.x, P->end.y - b->pos.y, P->end.z - b->pos.z};
            float dist = KaFsqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // The life is the distance at 5 units a second. Ten units give 2 seconds, or 100 ticks
            // at 50, and so 0.1 of movement a tick.
            P->duration = dist / 5.0f;
            // Aimed at its own position it has nowhere to go: no momentum,
            // and its zero life ends it on its first tick.
            if (P->duration > 0.0f) {
                float n = P->duration * ticks_per_second();
                b->mom = {om_ee_fdiv(d.x, n), om_ee_fdiv(d.y, n), om_ee_fdiv(d.z, n)};
            } else {
                b->mom = {0.0f, 0.0f, 0.0f};
            }
        } else {
            P->duration = 1.0f;
            b->mom = along(angle, 5.0f);
        }
        b->flags |= P_HURTS | P_NO_SHADOW;
        break;
    case 12:
    case 13: {
        float h = P->kind == 12 ? 0.5f : 0.375f;
        if (P->kind == 12)
            yorvwidth = 0.0f;
        else
            yorvwidth2 = 0.0f;
        b->yrot = (uint16_t)angle;
        place_wave(P, owner, P->kind == 12 ? 1.25f : h);
        b->radius = b->baseradius = h;
        // A wave is a box 2 wide and 0.2 deep across its heading, which is why touches_player
        // tests these kinds as boxes.
        b->min = {-1.0f, -h, -0.1f};
        b->max = {1.0f, h, 0.1f};
        P->duration = 3.0f;
        b->mom = along(angle, 5.0f * dt);
        b->flags |= P_GROUND | P_HURTS;
        P->dietype = 4;
        break;
    }
    case 14: {
        kavec_s at;
        // One time in two the rock falls where the player stands. Otherwise it takes a random spot
        // in a strip that widens from 1.63 either side at z 2.44 to 3.73 either side at z 4.26;
        // one draw fixes both edge points and the other the place between them.
        if (qrand() > 0x7FFF) {
            at = player->obj.pos;
        } else {
            float r1 = (float)qrand() / 65535.0f, r2 = (float)qrand() / 65535.0f;
            float x0 = 3.26f * r1 - 1.63f, x1 = 7.46f * r1 - 3.73f;
            at = {x0 + (x1 - x0) * r2, 0.0f, 2.44f + (4.26f - 2.44f) * r2};
        }
        float g = ground_below(at);
        b->shadow = g != NO_HEIGHT ? g : at.y;
        // Starts 7 above the ground and falls 5 units a second, so it lands after about 1.4
        // seconds, inside its life of 2.
        b->pos = {at.x, b->shadow + 7.0f, at.z};
        P->start = b->pos;
        b->mom = {0.0f, hz_pick(-0.1f, -0.083333f), 0.0f};
        b->flags |= P_GROUND | P_HURTS;
        P->object = 152;
        P->duration = 2.0f;
        b->xrot = (uint16_t)qrand();
        b->yrot = (uint16_t)qrand();
        break;
    }
    case 16:
    case 17: {
        // A launch point on the thrower itself gives no direction: it
        // then just falls.
        kavec_s d = owner ? kavec_s{b->pos.x - owner->pos.x, b->pos.y - owner->pos.y, b->pos.z - owner->pos.z}
                          : kavec_s{0.0f, 0.0f, 0.0f};
        float len = KaFsqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        float v = hz_pick(0.12f, 0.1f);
        b->mom = len > 0.0f ? kavec_s{d.x * v / len, d.y * v / len, d.z * v / len} : kavec_s{0.0f, 0.0f, 0.0f};
        P->duration = 0.5f;
        b->flags |= P_GROUND | P_HURTS;
        P->object = -1;
        break;
    }
    // Unknown kinds just drift for 3 seconds. The flags are set outright without the hurting one,
    // so such a shot can't kill the player.
    default:
        P->duration = 3.0f;
        b->flags = P_BODY | P_GROUND;
        P->object = 0;
        break;
    }
}

int launch_sound(int kind)
{
    switch (kind) {
    case 2: return 75;
    case 4: return 136;
    case 9: return 131;
    case 10: return 93;
    case 14: return 8;
    default: return -1;
    }
}

// The effect each kind leaves behind it every tick, -1 none.
int trail_row(int kind)
{
    // Indexed by kind. Rows above 127, such as 135, don't fit an int8_t, which is why kinds like 6
    // and 12 are answered before the table is read.
    static const int8_t rows[18] = {-1, -1, 37, -1, 20, 21, -1, -1, -1, -1, 20, 114, -1, -1, 116, -1, -1, -1};
    if (kind == 6 || kind == 16)
        return 135;
    if (kind == 12)
        return 139;
    if (kind == 13)
        return 138;
    if (kind == 15)
        return 144;
    if (kind == 17)
        return 99;
    return kind >= 0 && kind < 18 ? rows[kind] : -1;
}

// Spreads the effects evenly across the wave, at right angles to its heading, from -width to
// +width. Five effects sit at -1, -0.5, 0, 0.5 and 1 times the width. The count must be at least
// 2, or the division is by zero.
void wave_trail(projectile_s *P, int row, int count, float width)
{
    obj_s *b = &P->obj;
    const float cx = KaCos(b->yrot), sx = -KaSin(b->yrot);
    for (int k = 0; k < count; k++) {
        float f = (2.0f * (float)k / (float)(count - 1) - 1.0f) * width;
        kavec_s at = {b->pos.x + cx * f, b->pos.y, b->pos.z + sx * f};
        AddGameDebris(row, &at);
    }
}

// Shows the end of the shot, takes it out of the registry and frees its slot. timed_out matters
// only to the waves, which get their set volume when they hit something and not when they run out.
void end_projectile(projectile_s *P, bool timed_out)
{
    obj_s *b = &P->obj;
    int sound = -1;
    switch (P->kind) {
    case 2: sound = 156; break;
    case 4:
        AddGameDebris(5, &b->pos);
        sound = 59;
        JudderGameCamera(&GameCam, 0.3f, &b->pos);
        break;
    case 6:
    case 16: AddGameDebris(136, &b->pos); break;
    case 17: AddGameDebris(150, &b->pos); break;
    case 8:
    case 11:
    case 15:
        AddGameDebris(75, &b->pos);
        sound = 69;
        break;
    case 9:
        AddGameDebris(3, &b->pos);
        sound = 32;
        break;
    case 10:
        AddKaboom(128, &b->pos, 0.0f);
        AddGameDebris(5, &b->pos);
        break;
    case 12:
    case 13:
        sound = 71;
        if (!timed_out)
            gamesfx_effect_volume = WAVE_VOLUME;
        break;
    case 14:
        JudderGameCamera(&GameCam, 0.15f, nullptr);
        AddGameDebris(121, &b->pos);
        sound = 95;
        break;
    default: break;
    }
    // The body is part of the static array, so its position can still be read for the sound after
    // it has left the registry.
    RemoveGameObject(b);
    P->active = 0;
    if (sound >= 0)
        GameSfx(sound, &b->pos);
}

// The kind's move of one tick; true when it reached its end on the way.
bool move_kind(projectile_s *P, float t)
{
    obj_s *b = &P->obj;
    const float dt = tick_seconds();
    switch (P->kind) {
    case 1: lerp(P, t); break;
    case 2: {
        obj_s *p = &player->obj;
        if (!p->dead) {
            // Homes in on the player at 1.75 units a second at either rate.
            float step = hz_pick(0.035f, 0.029167f);
            float dx = p->pos.x - b->pos.x, dz = p->pos.z - b->pos.z;
            float d = KaFsqrt(dx * dx + dz * dz);
            b->mom.x = b->mom.z = 0.0f;
            // Within one step it stays put, so it neither overshoots and trembles nor divides by a
            // distance of 0.
            if (d > step) {
                b->mom.x = dx * step / d;
                b->mom.z = dz * step / d;
                b->pos.x += b->mom.x;
                b->pos.z += b->mom.z;
            }
        } else {
            // Once the player is dead it carries on with the last momentum it had.
            drift(b);
        }
        float rest = b->shadow + 2.0f * b->radius;
        // Closes a tenth of the remaining height each tick at 50, so it settles smoothly at its
        // resting height.
        b->pos.y += (rest - b->pos.y) * 5.0f * dt;
        break;
    }
    case 3:
        b->xrot = (uint16_t)(b->xrot - hz_turn(2621, 2184));
        drift(b);
        break;
    case 4:
        drift(b);
        b->zrot = (uint16_t)(b->zrot + spin(b, hz_turn(1310, 1092)));
        break;
    case 6:
        lerp(P, t);
        // Half a sine wave on top of the straight line: 0 at both ends and 10 at the middle of the
        // flight. Kinds 8 and 9 do the same with 1.5 and 1.
        b->pos.y += 10.0f * KaSin((int)(t * HALF_TURN));
        break;
    case 7:
        drift(b);
        // Grows from full size to three times that over its life, and the radius that hurts grows
        // with it.
        b->scale = 1.0f + 2.0f * t;
        b->radius = b->scale * b->baseradius;
        break;
    case 8:
        lerp(P, t);
        b->pos.y += 1.5f * KaSin((int)(t * HALF_TURN));
        b->xrot = (uint16_t)(b->xrot + hz_turn(1146, 955));
        break;
    case 9:
        lerp(P, t);
        b->pos.y += 1.0f * KaSin((int)(t * HALF_TURN));
        b->xrot = (uint16_t)(b->xrot - hz_turn(218, 182));
        break;
    case 10: {
        float fall = -SubmarineMoveInfo.sprintspeed;
        // Approaches the sinking speed by a share each tick, so the charge starts gently and
        // doesn't pass that speed.
        b->mom.y += (fall - b->mom.y) * dt;
        drift(b);
        b->yrot = (uint16_t)(b->yrot + spin(b, hz_turn(585, 485)));
        b->xrot = (uint16_t)(b->xrot + hz_turn(1310, 1092));
        // With no ground found at launch there is nothing to land on.
        if (b->shadow != NO_HEIGHT && b->pos.y < b->shadow) {
            b->pos.y = b->shadow;
            return true;
        }
        break;
    }
    case 12:
    case 13: {
        drift(b);
        float &w = P->kind == 12 ? yorvwidth : yorvwidth2;
        // Widens by 0.025 a tick and stops at 1.5, after 60 ticks from 0.
        w = w + 0.025f > 1.5f ? 1.5f : w + 0.025f;
        break;
    }
    case 14:
        b->xrot = (uint16_t)(b->xrot + 900);
        b->zrot = (uint16_t)(b->zrot + 1300);
        drift(b);
        if (b->pos.y <= b->shadow) {
            b->pos.y = b->shadow;
            return true;
        }
        break;
    case 15:
        b->pos.x = P->start.x + (P->end.x - P->start.x) * t;
        b->pos.z = P->start.z + (P->end.z - P->start.z) * t;
        // Falls along a quarter cosine: at the start height when t is 0, slow at first and then
        // steeper, down to the target's height when t is 1.
        b->pos.y = P->end.y + (P->start.y - P->end.y) * KaCos((int)(t * QUARTER_TURN));
        break;
    case 16:
    case 17:
        b->mom.y += GRAVITY;
        drift(b);
        break;
    default: drift(b); break;
    }
    // Reached only by shots still in flight, as the landings above return before it. The trail is
    // laid at the new position.
    int row = trail_row(P->kind);
    if (P->kind == 12)
        wave_trail(P, row, 5, yorvwidth);
    else if (P->kind == 13)
        wave_trail(P, row, 10, yorvwidth2);
    else if (row >= 0)
        AddGameDebris(row, &b->pos);
    return false;
}

// The thrown objects that break things: the first creature, crate, item or
// fruit they touch ends them.
bool hits_things(obj_s *b)
{
    // About one tick in sixteen, a random sound while the shot is moving.
    if (qrand() < 4096)
        GameSfx(146, &b->pos);
    // The tests have effects of their own and stop at the first hit, so one shot doesn't break a
    // creature and a crate in the same tick.
    if (HitCreatures(b, 2, 5))
        return true;
    if (HitCrates(b, 1))
        return true;
    if (HitItems(b))
        return true;
    return HitGrobo(b, 1) != 0;
}

// Brings the ground height, the surface and the slope under the shot up to date, for its shadow
// and for landing. Over a void only the height changes, to NO_HEIGHT, and callers test for that.
void follow_ground(projectile_s *P)
{
    obj_s *b = &P->obj;
    kavec_s at = b->pos;
    b->shadow = NewShadowMaskPlat(&at, 0.0f, -1);
    if (b->shadow == NO_HEIGHT)
        return;
    int t = ShadowInfo();
    // An unknown surface type is read as 0, which keeps the index within TerSurface.
    if (t < 0 || t >= TERSURFACE_TYPES)
        t = 0;
    b->surface = (uint8_t)t;
    b->surfaceheight = (TerSurface[t].flags & TERSURFACE_REFLECT) ? b->shadow : NO_HEIGHT;
    // Leaves the tilt of the ground normal in temp_xrot and temp_zrot, which are copied at once
    // before another call changes them.
    FindAnglesZX(&ShadNorm);
    b->surface_xrot = (uint16_t)temp_xrot;
    b->surface_zrot = (uint16_t)temp_zrot;
}

// Needs current bot and top on both sides. Heights come first, then the waves as boxes and the
// rest as circles.
bool touches_player(projectile_s *P, obj_s *p)
{
    obj_s *b = &P->obj;
    if (b->bot > p->top || p->bot > b->top)
        return false;
    if (P->kind == 12 || P->kind == 13)
        return CylinderCuboidOverlapXZ(&p->pos, b, &b->pos, p->radius) != 0;
    float r = b->radius + p->radius;
    return r * r > sq_ground(b->pos, p->pos);
}

} // namespace

// Takes the next slot of the ring, sets the defaults, lets launch_kind adjust them and only then
// marks the shot active. A null pos or dir stands for zero, and a null target for the player's
// position.
void AddProjectile__retail(kavec_s *pos, kavec_s *target, kavec_s *dir, int kind, int angle, obj_s *owner)
{
    projectile_s *P = &Projectile[i_projectile];
    // A shot still in flight is taken out of the registry before its memory is cleared, or pObj
    // would go on pointing at a body that is being reused.
    if (P->active)
        RemoveGameObject(&P->obj);
    memset(P, 0, sizeof *P);
    i_projectile = (i_projectile + 1) % PROJECTILES;
    obj_s *b = &P->obj;
    // With no free slot the shot is dropped. It was cleared above, so it stays inactive.
    if (!AddGameObject(b, nullptr))
        return;
    b->radius = b->baseradius = 0.1f;
    b->min.y = -0.1f;
    b->max.y = 0.1f;
    b->flags = P_BODY;
    b->pos = pos ? *pos : kavec_s{0.0f, 0.0f, 0.0f};
    b->mom = dir ? *dir : kavec_s{0.0f, 0.0f, 0.0f};
    P->start = b->pos;
    P->end = target ? *target : player->obj.pos;
    P->kind = (uint8_t)kind;
    P->time = 0.0f;
    P->object = -1;
    P->dietype = 255;
    launch_kind(P, target, angle, owner);
    if (kind == 4 || kind == 5) {
        float n = P->duration * ticks_per_second();
        kavec_s ray = {b->mom.x * n, b->mom.y * n, b->mom.z * n};
        float full = KaFsqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
        if (full > 0.0f && NewRayCast(&b->pos, &ray, 0.0f)) {
            float free = KaFsqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
            // The whole flight is tested against the level once at launch, and the life is cut to
            // the free part: with 4 of 10 units clear, 2 seconds become 0.8. The shot then ends at
            // the wall by its timer, with no test on each tick.
            P->duration *= free / full;
        }
    }
    // Done after launch_kind, which may have changed min and max.
    b->objbot = b->min.y;
    b->objtop = b->max.y;
    NewTopBot(b);
    P->active = 1;
    int sound = launch_sound(kind);
    if (sound >= 0) {
        if (kind == 2)
            gamesfx_effect_volume = FIZZLEVOL;
        GameSfx(sound, &b->pos);
    }
}

// Moves each active shot by one tick. The order matters: the end of life first, then the move,
// then the things it breaks, then the ground, and the player last. A shot that ends at one step
// skips the rest, so it ends only once.
void UpdateProjectiles__retail(void)
{
    if (level_part_2)
        return;
    obj_s *p = &player->obj;
    // The player's heights are refreshed once before the loop, because touches_player compares
    // against them.
    GetTopBot(player);
    NewTopBot(p);
    const float dt = tick_seconds();
    for (projectile_s &P : Projectile) {
        if (!P.active)
            continue;
        obj_s *b = &P.obj;
        P.time += dt;
        if (P.time >= P.duration) {
            end_projectile(&P, true);
            continue;
        }
        b->oldpos = b->pos;
        if (P.delay)
            P.delay--;
        float t = P.time / P.duration;
        if (move_kind(&P, t)) {
            end_projectile(&P, false);
            continue;
        }
        if ((P.kind == 4 || P.kind == 10) && hits_things(b)) {
            end_projectile(&P, false);
            continue;
        }
        NewTopBot(b);
        // Kind 14 is left out because its shadow field holds the landing height found at launch.
        if ((b->flags & P_GROUND) && P.kind != 14) {
            follow_ground(&P);
            if ((P.kind == 16 || P.kind == 17) && b->shadow != NO_HEIGHT && b->pos.y < b->shadow) {
                b->pos.y = b->shadow;
                end_projectile(&P, false);
                continue;
            }
        }
        // A dead player isn't hit again, and a shot with a delay still running passes through him.
        if (!(b->flags & P_HURTS) || p->dead || P.delay || !touches_player(&P, p))
            continue;
        // A dietype of 255 means that the kind named none, and 6 is used. GetDieAnim can still
        // change it for a player who rides or swims.
        KillPlayer(p, GetDieAnim(p, P.dietype == 255 ? 6 : P.dietype));
        if (P.kind == 2)
            AddGameDebris(88, &b->pos);
        end_projectile(&P, false);
    }
}

void DrawProjectiles(void)
{
    if (level_part_2 || !pCam)
        return;
    float a = LDATA ? (float)LDATA->far_clip : 0.0f;
    // Shots are drawn no further than 25 units away, even where the level's far clip is greater,
    // except on level 28 and levels with one of these flags.
    if (a > 25.0f && !(LDATA && (LDATA->flags & 0x202)) && Level != 28)
        a = 25.0f;
    const float reach = a * a * om_wide.draw_scale_sq;
    bool glowed = false;
    // Lights are added only outside pause and on the one pass where this holds, so drawing more
    // than once doesn't add them twice.
    const bool light_tick = !Paused && FRAMES == FRAME + 1;
    for (projectile_s &P : Projectile) {
        if (!P.active)
            continue;
        obj_s *b = &P.obj;
        if (sq_ground(b->pos, pCam->pos) > reach)
            continue;
        // A shot aimed at its own place has no life to divide by until its
        // first tick ends it.
        const float t = P.duration > 0.0f ? P.time / P.duration : 1.0f;
        // These shots grow to full size over their first 0.2 seconds.
        const float s = P.time < 0.2f ? P.time / 0.2f : 1.0f;
        kamtx_s m;
        kavec_s scale = {1.0f, 1.0f, 1.0f};
        switch (P.kind) {
        case 4:
            scale = {s * b->radius, s * b->radius, s * b->radius};
            KaMtxSetScale(&m, &scale);
            KaMtxRotateZ(&m, b->zrot);
            KaMtxRotateY(&m, b->yrot);
            break;
        case 5:
            KaMtxSetRotationY(&m, b->yrot);
            break;
        case 7:
            scale = {b->radius, b->radius, b->radius};
            KaMtxSetScale(&m, &scale);
            break;
        case 10:
            scale = {s * b->radius, s * b->radius, s * b->radius};
            KaMtxSetScale(&m, &scale);
            // Rocks to and fro by up to 2731 steps, 15 degrees, and doesn't tumble, although xrot
            // keeps counting up.
            KaMtxRotateX(&m, (int)(KaSin(b->xrot) * 2731.0f));
            KaMtxRotateY(&m, b->yrot);
            break;
        case 3:
        case 8:
        case 9:
        case 14:
        case 15:
            KaMtxSetRotationX(&m, b->xrot);
            KaMtxRotateY(&m, b->yrot - HALF_TURN);
            break;
        default: KaMtxSetScale(&m, &scale); break;
        }
        KaMtxTranslate(&m, &b->pos);
        if (P.object == GLOW_OBJECT) {
            yorvglow += 1536;
            // The glow swells and shrinks between 1.33 and 1.67.
            float size = KaSin(yorvglow) / 6.0f + 1.5f;
            if (light_tick)
                KaLightAddSpot(&b->pos, size, (int)0xff200020u, 0);
            yorvglowsize = size;
            yorvglowpos = b->pos;
            glowed = true;
        } else if (P.object >= 0 && P.object < OBJTAB_ROWS && ObjTab[P.object].obj.special &&
                   ObjTab[P.object].obj.scene) {
            if (kagobj_s *g = special_gobj(ObjTab[P.object].obj.scene, ObjTab[P.object].obj.special))
                KaRndrGScnObj(g, &m);
        }
        if ((b->flags & P_GROUND) && !(b->flags & P_NO_SHADOW) && b->shadow != NO_HEIGHT &&
            ObjTab[SHADOW_OBJECT].obj.special) {
            float f = 2.0f;
            if (P.kind == 6 || P.kind == 8) {
                // The shadow shrinks to nothing at the top of the arc, where t is 0.5, and is back
                // to full size at both ends.
                f = 1.0f - KaSin((int)(t * HALF_TURN));
            } else if (P.kind == 14) {
                float h = b->bot - b->shadow;
                // Grows as the rock comes down: 0 from a height of 7 up, 5 below 4, and in between
                // in proportion, so a height of 5.5 gives 2.5.
                f = h < 4.0f ? 5.0f : h > 7.0f ? 0.0f : 5.0f - (h - 4.0f) * 1.6666666f;
            }
            kavec_s at = {b->pos.x, b->shadow + 0.025f, b->pos.z};
            KaRndrAddShadow(&at, f * b->radius, 127, b->surface_xrot, 0, b->surface_zrot);
        }
    }
    // After the last glowing shot has gone its light fades where it was, by 0.1 a draw, about 15
    // draws from full size.
    if (!glowed && yorvglowsize > 0.0f) {
        yorvglowsize -= 0.1f;
        if (light_tick)
            KaLightAddSpot(&yorvglowpos, yorvglowsize, (int)0xff200020u, 0);
    }
}

// Active shots must leave the registry as well as the array. The glow is cleared too, so its
// fading light doesn't reappear in the next level.
void ResetProjectiles(void)
{
    for (projectile_s &P : Projectile)
        if (P.active) {
            RemoveGameObject(&P.obj);
            P.active = 0;
        }
    yorvglow = 0;
    yorvglowsize = 0.0f;
}

// ---- gates, rings and the player's trigger lines ---------------------------------

int32_t GATECOUNT, plr_gates;
// Bit i stands for gate i and is set once it has been passed the right way. A 64-bit word limits
// the gates to 64.
uint64_t gate_bits;
int32_t i_ring, RINGCOUNT;
// The centre of the ring the player has to take next, which is where the arrow points.
kavec_s ring_pos;
int16_t ring_xrot[RINGS], ring_yrot[RINGS];
// The share of the distance to the track's middle that is added to the momentum each tick when a
// player strays.
float RINGPULL = 0.001f;
int16_t arrow_xrot, arrow_yrot;
plrevent_s PlrEvent[PLAYER_EVENTS];

namespace {

constexpr int GATE_ROW = 28, RING_ROW = 64;
constexpr int RING_MODEL = 103, RING_NEXT_MODEL = 104, RING_LAST_MODEL = 105, ARROW_MODEL = 108;
constexpr int BONUS_LEVEL = 5;
constexpr char TRIGGER_PREFIX[] = "player_trigger_";

int buzz_ticks(void) { return om_hz == 60 ? 6 : 5; }

// Finds where the point lies along the rails and asks whether that is beyond the last checkpoint.
// GetALONG leaves its answer in temp globals, so the second call has to follow at once.
bool ahead_of_checkpoint(kavec_s p)
{
    GetALONG(&p, nullptr, -1, -1);
    return AheadOfCheckpoint(temp_iRAIL, temp_iALONG, temp_fALONG) != 0;
}

kavec_s body_centre(const obj_s *b) { return {b->pos.x, (b->bot + b->top) * 0.5f, b->pos.z}; }
kavec_s body_old_centre(const obj_s *b) { return {b->oldpos.x, (b->oldbot + b->oldtop) * 0.5f, b->oldpos.z}; }

float dot(const kavec_s &a, const kavec_s &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
kavec_s minus(const kavec_s &a, const kavec_s &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Tests the body's step of this tick against the line from e to g on the ground. The result is 0
// for no crossing, and 1 or 2 for the two directions.
int crossed(const obj_s *b, const kavec_s &e, const kavec_s &g)
{
    return LineCrossed(b->oldpos.x, b->oldpos.z, b->pos.x, b->pos.z, e.x, e.z, g.x, g.z);
}

void aim_arrow(kavec_s d, bool at_once)
{
    float flat = KaFsqrt(d.x * d.x + d.z * d.z);
    // The pitch is negated because a positive turn about X points downward. A target straight
    // ahead at the same height gives 0.
    int pitch = -KaAtan2D(d.y, flat), heading = KaAtan2D(d.x, d.z);
    if (at_once) {
        arrow_xrot = (int16_t)pitch;
        arrow_yrot = (int16_t)heading;
        return;
    }
    // Turns toward the goal bit by bit, so that the arrow doesn't jump when the next ring becomes
    // the target.
    arrow_xrot = (int16_t)SeekRot(arrow_xrot, pitch, 2);
    arrow_yrot = (int16_t)SeekRot(arrow_yrot, heading, 2);
}

} // namespace

// The spline's points come in pairs, the two posts of each gate, so a spline of 20 points makes 10
// gates. An odd last point is ignored.
void ResetGates(void)
{
    const kagspline_s *s = SplTab[GATE_ROW].spl;
    GATECOUNT = s && s->len > 0 ? s->len / 2 : 0;
    if (GATECOUNT > GATES)
        GATECOUNT = GATES;
    if (!GATECOUNT)
        return;
    kavec_s a = SplinePointAt(s, 0), c = SplinePointAt(s, 1);
    kavec_s mid = {(a.x + c.x) * 0.5f, (a.y + c.y) * 0.5f, (a.z + c.z) * 0.5f};
    // The score starts afresh only when the first gate lies beyond the checkpoint. A player who
    // restarts further on keeps the gates he has passed.
    if (ahead_of_checkpoint(mid)) {
        plr_gates = 0;
        gate_bits = 0;
        if (Level == BONUS_LEVEL)
            bonusgem_ok = 0;
    }
}

// Compares the body's old and new positions with each open gate, so oldpos must be the one from
// the tick before. Time trials don't count gates.
void CheckGates(obj_s *body)
{
    const kagspline_s *s = SplTab[GATE_ROW].spl;
    if (TimeTrial || !s)
        return;
    for (int i = 0; i < GATECOUNT; i++) {
        const uint64_t bit = (uint64_t)1 << i;
        if (gate_bits & bit)
            continue;
        int k = crossed(body, SplinePointAt(s, 2 * i), SplinePointAt(s, 2 * i + 1));
        if (!k)
            continue;
        NewBuzz(&player->rumble, buzz_ticks());
        // Crossing in direction 1 is the wrong way: it buzzes and sounds but leaves the gate open
        // for another try.
        if (k == 1) {
            GameSfx(60, &body->pos);
            continue;
        }
        gate_bits |= bit;
        plr_gates++;
        GameSfx(54, &body->pos);
        // The gem is given for the full set of gates, and only while the saved game doesn't have
        // it yet.
        if (plr_gates == GATECOUNT && Level == BONUS_LEVEL && !(Game.level[BONUS_LEVEL].flags & LEVEL_BONUSGEM))
            PickupBonusGem(4);
    }
}

// Prepares the rings from pairs of points. Without the spline or the models for the plain and the
// next ring the count stays 0, and the other ring functions then do nothing.
void ResetRings(void)
{
    const kagspline_s *s = SplTab[RING_ROW].spl;
    RINGCOUNT = 0;
    if (!s || !ObjTab[RING_MODEL].obj.special || !ObjTab[RING_NEXT_MODEL].obj.special)
        return;
    RINGCOUNT = s->len / 2 > RINGS ? RINGS : s->len / 2;
    if (RINGCOUNT <= 0) {
        RINGCOUNT = 0;
        return;
    }
    if (ahead_of_checkpoint(SplinePointAt(s, 0)))
        i_ring = 0;
    for (int i = 0; i < RINGCOUNT; i++) {
        // The second point of a pair does double duty: its direction from the first is the ring's
        // axis, and its distance is the ring's radius.
        kavec_s d = minus(SplinePointAt(s, 2 * i + 1), SplinePointAt(s, 2 * i));
        ring_yrot[i] = (int16_t)KaAtan2D(d.x, d.z);
        ring_xrot[i] = (int16_t)-KaAtan2D(d.y, KaFsqrt(d.x * d.x + d.z * d.z));
    }
    // When all rings are done i_ring equals the count, so the last ring is used, which keeps the
    // index inside the spline.
    ring_pos = SplinePointAt(s, 2 * (i_ring < RINGCOUNT ? i_ring : RINGCOUNT - 1));
}

// Tells a body's passage through the rings. The caller's counter says which one is due, and it
// moves on only when that ring is passed. The pull to the track and the arrow apply to the player
// alone.
void CheckRings(obj_s *body, int32_t *next)
{
    const kagspline_s *s = SplTab[RING_ROW].spl;
    if (!s || RINGCOUNT <= 0)
        return;
    const kavec_s now = body_centre(body), before = body_old_centre(body);
    for (int i = 0; i < RINGCOUNT; i++) {
        kavec_s c = SplinePointAt(s, 2 * i);
        kavec_s axis = minus(SplinePointAt(s, 2 * i + 1), c);
        float r2 = dot(axis, axis);
        kavec_s d0 = minus(before, c), d1 = minus(now, c);
        // Both the old and the new centre must lie within the radius, so a step past the outside
        // of the ring doesn't count.
        if (dot(d0, d0) > r2 || dot(d1, d1) > r2)
            continue;
        // The sign of the product with the axis tells the side of the ring's plane. Going from
        // -0.2 to 0.1 is a passage, from 0.1 to 0.3 is not, and either direction counts.
        if ((dot(d0, axis) >= 0.0f) == (dot(d1, axis) >= 0.0f))
            continue;
        NewBuzz(&player->rumble, buzz_ticks());
        // A ring out of turn buzzes and plays another sound, but the count stays.
        if (i != *next) {
            GameSfx(79, &body->pos);
            continue;
        }
        GameSfx(30, &body->pos);
        (*next)++;
        if ((body->flags & OBJ_PLAYER) && *next < RINGCOUNT)
            ring_pos = SplinePointAt(s, 2 * *next);
    }
    if (!(body->flags & OBJ_PLAYER))
        return;
    if (best_cRPos && best_cRPos->iRAIL >= 0 && best_cRPos->iRAIL < nRAILS) {
        const rail_s &rail = Rail[best_cRPos->iRAIL];
        int k = best_cRPos->iALONG;
        // The segment after k must exist on both edges, because the four corners of the stretch
        // are read below.
        if (rail.pLEFT && rail.pRIGHT && k >= 0 && k + 1 < rail.pLEFT->len && k + 1 < rail.pRIGHT->len) {
            kavec_s l0 = SplinePointAt(rail.pLEFT, k), l1 = SplinePointAt(rail.pLEFT, k + 1);
            kavec_s r0 = SplinePointAt(rail.pRIGHT, k), r1 = SplinePointAt(rail.pRIGHT, k + 1);
            // The middle of the track's present stretch: the mean of two points on its left edge
            // and two on its right.
            kavec_s mid = {(l0.x + l1.x + r0.x + r1.x) * 0.25f, (l0.y + l1.y + r0.y + r1.y) * 0.25f,
                           (l0.z + l1.z + r0.z + r1.z) * 0.25f};
            kavec_s pull = minus(mid, now);
            // Within 2.5 units of the middle the player flies freely. Further out the pull grows
            // with the distance: 4 units off adds 0.004 a tick.
            if (dot(pull, pull) > 2.5f * 2.5f) {
                body->mom.x += pull.x * RINGPULL;
                body->mom.y += pull.y * RINGPULL;
                body->mom.z += pull.z * RINGPULL;
            }
        }
    }
    // On frame 0 the arrow is set straight to the ring; later it turns there by degrees.
    aim_arrow(minus(ring_pos, now), GameTimer.frame == 0);
}

// The arrow is given the direction that leads from to toward from.
void UpdateArrow(kavec_s *from, kavec_s *to)
{
    aim_arrow(minus(*from, *to), GameTimer.frame == 0);
}

void DrawRings(void)
{
    const kagspline_s *s = SplTab[RING_ROW].spl;
    if (!s || RINGCOUNT <= 0)
        return;
    for (int i = 0; i < RINGCOUNT; i++) {
        int model = RING_MODEL;
        if (i == 0) {
            if (i_ring == 0 || (RINGCOUNT == 1 && i_ring == 1))
                model = RING_LAST_MODEL;
        } else if (i == i_ring) {
            // The ring that is due has a model of its own, and another one when it is also the
            // last of the course.
            model = i == RINGCOUNT - 1 ? RING_LAST_MODEL : RING_NEXT_MODEL;
        } else if (i == RINGCOUNT - 1 && i_ring >= RINGCOUNT) {
            model = RING_LAST_MODEL;
        }
        objtab_s &o = ObjTab[model];
        kavec_s c = SplinePointAt(s, 2 * i);
        Draw3DObject(model, &c, ring_xrot[i], ring_yrot[i], 0, 1.0f, 1.0f, 1.0f, o.obj.scene, o.obj.special, 0);
    }
}

void DrawPanel3DArrow(void)
{
    objtab_s &o = ObjTab[ARROW_MODEL];
    if (!o.obj.special)
        return;
    // The heading is given relative to the camera, so the arrow on the panel points the right way
    // as the view turns.
    DrawPanel3DObject(ARROW_MODEL, 0.0f, 0.5f, 1.0f, 0.125f, 0.125f, 0.125f, arrow_xrot,
                      (int16_t)RotDiff(GameCam.yrot, arrow_yrot), 0, o.obj.scene, o.obj.special, 0);
}

// Finds the trigger lines of the level by their numbered names and the objects each one starts,
// which are listed in the rest of the name. Each entry is cleared first, so a number without a
// line, or a level without a scene, leaves it empty and the checks pass over it.
void InitPlayerEvents(void)
{
    kagscn_s *scene = world_scene[0];
    // The fixed prefix plus two digits and an underscore, which is where the list of object names
    // begins.
    const size_t skip = strlen(TRIGGER_PREFIX) + 3;
    for (int i = 0; i < PLAYER_EVENTS; i++) {
        plrevent_s *e = &PlrEvent[i];
        memset(e, 0, sizeof *e);
        if (!scene)
            continue;
        char prefix[32];
        snprintf(prefix, sizeof prefix, "player_trigger_%.2i_", i);
        char full[SPLINE_NAME_MAX];
        kagspline_s *s = KaSplineFindPartial(scene, prefix, full);
        // A trigger is a line between two points, so splines of another length are ignored.
        if (!s || s->len != 2)
            continue;
        e->spline = s;
        kavec_s a = SplinePointAt(s, 0), b = SplinePointAt(s, 1);
        e->centre = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
        // The rail position of the line's centre is stored now, so that ResetPlayerEvents can
        // compare it with the checkpoint without another search.
        GetALONG(&e->centre, nullptr, -1, -1);
        e->iRAIL = (int8_t)temp_iRAIL;
        e->iALONG = (int16_t)temp_iALONG;
        e->fALONG = temp_fALONG;
        // The names after the number, each ended by an 'x' or the end.
        const char *list = strlen(full) > skip ? full + skip : "";
        int used = 0;
        // With player_trigger_03_doorxlamp the list is doorxlamp, which gives door and lamp. An
        // object's name can't hold an 'x' itself, as it would be split there.
        while (*list && used < PLAYER_EVENT_OBJECTS) {
            const char *x = strchr(list, 'x');
            size_t n = x ? (size_t)(x - list) : strlen(list);
            char name[64];
            // Empty names and those of 64 characters or more are passed over, and the copy always
            // has room for its closing zero.
            if (n > 0 && n < sizeof name) {
                memcpy(name, list, n);
                name[n] = 0;
                if (KaSpecialFind(scene, &e->special[used], name))
                    used++;
                else
                    e->special[used] = {};
            }
            if (!x)
                break;
            list = x + 1;
        }
    }
}

// Fires a trigger when the body crosses its line in direction 2; the other direction does nothing.
// done keeps it from firing again until ResetPlayerEvents clears it.
void CheckPlayerEvents(obj_s *body)
{
    for (plrevent_s &e : PlrEvent) {
        if (!e.spline || e.done)
            continue;
        if (crossed(body, SplinePointAt(e.spline, 0), SplinePointAt(e.spline, 1)) != 2)
            continue;
        e.done = 1;
        int started = 0;
        // The bitwise or calls the start for each object in the list, where a logical or would
        // stop after the first that started.
        for (kahspecial_s &h : e.special)
            started |= StartHGobjAnim(&h);
        // The shake and the sound come only if something was set moving, so a trigger whose
        // objects are missing stays quiet.
        if (started) {
            JudderGameCamera(&GameCam, 0.5f, nullptr);
            GameSfx(59, &body->pos);
        }
    }
}

// Rearms only the triggers beyond the checkpoint and winds their objects back to the first frame.
// Those the player has already passed stay done, with their objects as they are.
void ResetPlayerEvents(void)
{
    for (plrevent_s &e : PlrEvent) {
        if (!e.spline || !AheadOfCheckpoint(e.iRAIL, e.iALONG, e.fALONG))
            continue;
        for (kahspecial_s &h : e.special)
            ResetHGobjAnim(&h);
        e.done = 0;
    }
}
