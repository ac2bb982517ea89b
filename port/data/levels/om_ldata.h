// The level table and the hub table as a program's data file gives them
// (ldata.inc, in this folder for the release): one array per kind of row,
// each ended by a row numbered -1. A program compiles its file into these
// lists with om_ldata_tables.inc, and its composition root hands them to the
// level table's unit, which makes its rows of them.
#pragma once

#include <stdint.h>

// A row of the level table as the data file gives it.
struct om_ldata_row_s {
    int row;
    uint32_t clist, pchase;
    int32_t relic_time[3];
    int32_t music, bonus_music, spare_word, spare_byte, hub, flags, character, player_type, far_clip;
    float start[3], bonus[3], fog_near, fog_far;
    int32_t fog_colour[4], haze[4];
};
// A row's folder and stem (rows 35..43; the progress levels' are the save
// keys' table), and a row's name in the first language.
struct om_ldata_path_s {
    int row;
    const char *path;
};
struct om_ldata_name_s {
    int row;
    const char *name;
};
struct om_hdata_row_s {
    int hub;
    int32_t bytes[12];
};

struct om_ldata_tables_s {
    const om_ldata_row_s *rows;
    const om_ldata_path_s *paths;
    const om_ldata_name_s *names;
    const om_hdata_row_s *hubs;
};
