// The scrolling credits.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

// One credit line: its text (null for a blank line), its 3D-font colour
// and its size in percent. The first row whose size is 0 or less ends the
// table.
struct credit_s {
    const char *text; // 0
    int16_t colour;   // 4 (host 8)
    int16_t size;     // 6 (host 10)
};
OM_LAYOUT(struct credit_s, 8, 4, 16, 8);

// The game's credit table (its lines come from the data image) and the
// count of its lines, set by InitCredits.
enum { CREDIT_ROWS = 352 };
extern struct credit_s Credit[CREDIT_ROWS];
extern int32_t CREDITCOUNT;
// Panel units a second, and the seconds the whole list takes.
extern float credit_speed;
extern float credit_time;

// Called by the menu drawing while the credits run.
void DrawCredits(void);
// Called by the credits level's set-up.
void InitCredits(void);
