// The nine movement panels under "Swiftkin Movement" (the hero, the second
// character and the seven vehicles) and the header each draws first: the
// kind of the whole movement block, the two built-in sets and a clipboard
// copy of the panel's part. Main thread only.
#pragma once

#include <stdint.h>

#include "port/host/om_settings.h"

// One control of a panel: a switch (a bool key) or an integer slider over
// the key's range; a nested row stands indented under the switch above it
// and shows only while that switch is on. `retail` and `enhanced` are what
// the header's "Retail" and "Swiftkin" write (switches 0 or 1).
enum { OM_ROW_SWITCH, OM_ROW_SLIDER };
struct om_move_row_s {
    const char *label;
    int32_t kind;
    bool nested;
    const char *part; // the movement part's table, null for [game.movement] itself
    const char *key;
    int32_t min, max;
    int32_t retail, enhanced;
    const char *tooltip;
};
struct om_move_panel_s {
    const char *name;
    int32_t bit; // the part bit of profiles and of the copy
    const om_move_row_s *rows;
    int32_t count;
};
// By part number (Tarko, Pemi, Mech, Submarine, Jeep, Kwyllsphere, Firefly,
// Plane, Space Fighter).
extern const om_move_panel_s om_move_panels[OM_MOVE_PARTS];

// The settings key table's row of a panel row, or null.
const om_settings_key_s *om_move_row_key(const om_move_row_s *row);
// Writes the Retail (false) or the Enhanced (true) column into every key of
// the movement block, all nine parts.
void om_move_write_set(om_settings_s *settings, bool enhanced);

// The header of every panel, for the panel's part bit.
void om_boot_profile(om_settings_s *settings, int part);
// The last successful copy of the header: its part bit and its time (ms).
enum { OM_MOVE_COPIED_MS = 1500 };
extern int32_t om_move_copied_bit;
extern uint64_t om_move_copied_ms;
