// The release's level table and hub table as the build reads them from
// ldata.inc, beside this header: one array per kind of row, each ended by a
// row numbered -1. The level table's unit makes its initial rows of them.
#pragma once

#include <stdint.h>

// A row of the release's level table as its data file gives it.
struct om_ldata_row_s {
    int row;
    uint32_t clist, pchase;
    int32_t relic_time[3];
    int32_t music, bonus_music, spare_word, spare_byte, hub, flags, character, player_type, far_clip;
    float start[3], bonus[3], fog_near, fog_far;
    int32_t fog_colour[4], haze[4];
};
struct om_ldata_path_s {
    int row;
    const char *path;
};
struct om_hdata_row_s {
    int hub;
    int32_t bytes[12];
};

#define OM_LDATA_ROW(row, clist, pchase, t0, t1, t2, music, bonus_music, spare_word, spare_byte, hub, flags,      \
                     character, player_type, far_clip, sx, sy, sz, bx, by, bz, fog_near, fog_far, fr, fg, fb, fa, \
                     hr, hg, hb, hw)                                                                              \
    {row,  clist,     pchase,      {t0, t1, t2}, music, bonus_music, spare_word, spare_byte, hub,     flags,       \
     character, player_type, far_clip, {sx, sy, sz}, {bx, by, bz}, fog_near, fog_far, {fr, fg, fb, fa},           \
     {hr, hg, hb, hw}},
#define OM_LDATA_PATH(row, path)
#define OM_HDATA_ROW(...)
inline constexpr om_ldata_row_s om_ldata_rows[] = {
#include "port/data/levels/ldata.inc"
    {-1, 0, 0, {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}}};
#undef OM_LDATA_ROW
#undef OM_LDATA_PATH
#undef OM_HDATA_ROW

#define OM_LDATA_ROW(...)
#define OM_LDATA_PATH(row, path) {row, path},
#define OM_HDATA_ROW(...)
inline constexpr om_ldata_path_s om_ldata_paths[] = {
#include "port/data/levels/ldata.inc"
    {-1, nullptr}};
#undef OM_LDATA_ROW
#undef OM_LDATA_PATH
#undef OM_HDATA_ROW

#define OM_LDATA_ROW(...)
#define OM_LDATA_PATH(row, path)
#define OM_HDATA_ROW(hub, ...) {hub, {__VA_ARGS__}},
inline constexpr om_hdata_row_s om_hdata_rows[] = {
#include "port/data/levels/ldata.inc"
    {-1, {0}}};
#undef OM_LDATA_ROW
#undef OM_LDATA_PATH
#undef OM_HDATA_ROW

