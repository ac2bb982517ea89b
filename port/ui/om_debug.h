// The debug overlay: a menu bar of registered items over the game (F1).
#pragma once

#include "port/host/sdl3/om_sdl3.h"

enum { OM_DEBUG_ITEMS = 64 };

typedef void (*om_debug_fn)(void *context);

bool om_debug_init(SDL_Window *window, const char *data_folder);
void om_debug_shutdown(void);
// open: the panel starts open.
void om_debug_panel(const char *menu, const char *name, om_debug_fn draw, void *context, bool open);
void om_debug_panel_key(const char *menu, const char *name, int scancode, om_debug_fn draw, void *context);
void om_debug_toggle(const char *menu, const char *name, bool *value);
void om_debug_action(const char *menu, const char *name, int scancode, om_debug_fn run, void *context);
bool om_debug_event(const SDL_Event *event);
bool om_debug_wants_keyboard(void);
// Shows or hides the overlay, as F1 does.
void om_debug_show(bool shown);
void om_debug_frame(void);

// The byte a registered toggle shows and flips, or none.
bool *om_debug_toggle_value(const char *menu, const char *name);
// A new path in the data folder's sub-folder of that name (created), named
// by the local time "%04d%02d%02d-%02d%02d%02d-%03d" (year to millisecond),
// a dot and the extension; freed with SDL_free. None, with the reason set,
// without a data folder or a clock.
char *om_debug_file(const char *folder, const char *extension);

// One line of text inside a panel being drawn.
void om_debug_text(const char *text);

// Registered items (at most OM_DEBUG_ITEMS) and whether the overlay shows.
int om_debug_count(void);
// What a registered item shows: its menu, its name, its key (0: none) and,
// for a toggle, the flag it flips (null for panels and actions).
struct om_debug_entry_s {
    const char *menu;
    const char *name;
    int scancode;
    bool *value;
};
// Item index (0 up to the count) in registration order; false past the last.
bool om_debug_item(int index, om_debug_entry_s *entry);
bool om_debug_visible(void);
