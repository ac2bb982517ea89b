// The object table: named scene objects bound to fixed rows at level start,
// drawn, animated and tested against the player by row; characters drawn as
// objects; and the temporary characters shown outside normal play.
#include "game/game_obj.h"

#include <string.h>

#include "game/font3d.h"
#include "game/main.h"
#include "ka3d/karndr.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kaps2/ps2ctl.h"
#include "kasound/kasound.h"
#include "port/host/om_hz.h"

namespace {

constexpr uint8_t NO_LETTER = '?';
constexpr uint64_t EVERY_LEVEL = ~(uint64_t)0;
constexpr uint64_t HUB_ONLY = (uint64_t)1 << 37;
constexpr uint64_t VEHICLE_LEVELS =
    (uint64_t)1 << 13 | (uint64_t)1 << 18 | (uint64_t)1 << 24 | (uint64_t)1 << 26 | (uint64_t)1 << 36;
constexpr uint64_t LEVEL_1_ONLY = (uint64_t)1 << 1;

} // namespace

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
int32_t temp_character = -1;
int32_t temp_character2 = -1;
int32_t temp_character_action;
int32_t temp_character2_action;
AnimPacket TempAnim;
AnimPacket TempAnim2;
lights_s TempLights;
lights_s TempLights2;
int32_t TESTZELTORVOICES;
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

float anim_rate(void) { return om_hz == 60 ? 0.5f : 0.6f; }

} // namespace

void InitObjectTable__retail(void)
{
    for (int i = 0; i < OBJTAB_ROWS; i++) {
        objtab_s *row = &ObjTab[i];
        row->obj.special = nullptr;
        kagscn_s *scene = row->scene ? *row->scene : nullptr;
        if (!(row->levels & LBIT) || !scene)
            continue;
        if (!KaSpecialFind(scene, &row->obj, row->name)) {
            row->obj.special = nullptr;
            continue;
        }
        kainstance_s *inst = row->obj.special->instance;
        if (inst)
            inst->flags.bits = (inst->flags.bits & ~(uint32_t)KAINST_ENABLED) | (row->visible ? KAINST_ENABLED : 0u);
        for (int k = 0; k < FONT3D_LETTERS; k++) {
            if ((Font3DObjTab[k].flags & FONT3D_OBJROW) && Font3DObjTab[k].id == i) {
                row->letter = (uint8_t)('a' + k);
                break;
            }
        }
    }
}

int Draw3DObject(int row, const kavec_s *pos, int xrot, int yrot, int zrot, float sx, float sy, float sz,
                 kagscn_s *scene, kaspecial_s *special, int mode)
{
    if (!scene || !special || (sx == 0.0f && sy == 0.0f && sz == 0.0f))
        return 0;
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

int ResetHGobjAnim(kahspecial_s *handle)
{
    kainstanim_s *a = handle_anim(handle);
    if (!a)
        return 0;
    a->flags &= (uint8_t)~KAINSTANIM_PLAY;
    a->time = 1.0f;
    return 1;
}

int PlayerObjectAnimCollision(obj_s *player, kaspecial_s *special, float radius)
{
    if (!player || !special || !special->instance)
        return 0;
    const kainstance_s *inst = special->instance;
    if (!(inst->flags.bits & KAINST_ENABLED) || player->hidden)
        return 0;
    const kamtx_s &m = inst->anim ? inst->anim->mtx : inst->mtx;
    kavec_s point = {m.m[12], m.m[13], m.m[14]};
    if (player->bot > point.y + radius || point.y - radius > player->top)
        return 0;
    kavec_s p = player->pos;
    float dx = p.x - point.x, dz = p.z - point.z, r = radius + player->radius;
    return dx * dx + dz * dz <= r * r ? 1 : 0;
}

// The glow row of each item character, by type from 117.
static int item_glow(int type)
{
    static const int rows[] = {132, -1, 136, 137, 138, 139, 140, 141, 142};
    return type >= 117 && type <= 125 ? rows[type - 117] : -1;
}

int Draw3DCharacter(const kavec_s *pos, int xrot, int yrot, int zrot, CharacterModel *model, float scale, int anim,
                    float time, int mode)
{
    static kamtx_s joints[256];
    if (!model || !model->obj || scale == 0.0f)
        return 0;
    int glow = Level != HUB ? item_glow(model->character) : -1;
    if (glow >= 0) {
        const kavec_s *cam = &GameCam.pos;
        const objtab_s &g = ObjTab[glow];
        Draw3DObject(glow, pos, 0, KaAtan2D(pos->x - cam->x, pos->z - cam->z), 0, scale, scale, scale, g.obj.scene,
                     g.obj.special, 0);
    }
    kamtx_s m;
    const kavec_s s = {scale, scale, scale};
    place(&m, pos, xrot, yrot, zrot, &s, mode);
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
    if (ended) {
        TempAnim.end &= (uint8_t)~ANIMPACKET_END;
        TempAnim.newaction = ZELTOR_IDLE;
    }
}

void UpdateTempCharacter(void)
{
    if (temp_character2 != -1) {
        CharacterModel *m2 = loaded_model(temp_character2);
        if (!m2)
            return;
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
        KaMtxRotateY(m, -0x2000);
        m->m[12] = -DISCOXOFFSET;
    } else if (model->character == 187) {
        KaMtxRotateY(m, 0x2000);
        m->m[12] = DISCOXOFFSET;
    }
}

static kamtx_s temp_joints[256];
static om_blend_s *temp_weights[8];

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
    if (pass)
        KaHGobjRndrMtxDwa(model->obj, &m, model->character == 0 ? 2 : 1, channels, temp_joints, temp_weights);
}

// ---- the bodies and their registry -------------------------------------------

obj_s *pObj[GAME_OBJECTS];
int32_t GAMEOBJECTCOUNT;

namespace {

constexpr float NO_HEIGHT = 2000000.0f;
constexpr int SWIM_ROW = 115; // the hero in diving gear: the player's size while swimming

// One more than the highest slot in use, 0 when all are free.
int recount(void)
{
    int n = GAME_OBJECTS;
    while (n > 0 && !pObj[n - 1])
        n--;
    GAMEOBJECTCOUNT = n;
    return n;
}

} // namespace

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

void NewTopBot(obj_s *body)
{
    body->bot = body->pos.y + body->objbot * body->scale;
    body->top = body->pos.y + body->objtop * body->scale;
}

void OldTopBot(obj_s *body)
{
    body->oldbot = body->bot;
    body->oldtop = body->top;
}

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
    if (b->flags & OBJ_UPSIDEDOWN) {
        b->objbot = -b->max.y;
        b->objtop = -b->min.y;
        return;
    }
    float middle = (b->min.y + b->max.y) / 2.0f;
    if (b->shape) {
        b->objtop = b->max.y;
        b->objbot = b->shape == 2 ? middle : b->min.y;
        return;
    }
    b->objbot = b->min.y;
    if ((b->ground || b->oldground) &&
        (creature->crouch || (creature->slidetime && b->character != 1) || creature->slamland))
        b->objtop = middle;
    else if (b->ground)
        b->objtop = b->max.y;
    else {
        int8_t slam = (int8_t)creature->slam;
        b->objtop = (slam == 0 || slam >= 3) ? b->max.y : middle;
    }
}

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
    if (owner) {
        owner->on = 0;
        owner->offtime = 2;
    }
}
