// The debug overlay: a menu bar (F1) of the panels, toggles and actions that
// other code registers at start, one window per open panel, at most one
// modal prompt, the routing of SDL events between the overlay and the game,
// and the thin widgets that every panel draws with. Main thread only.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

enum { OM_DEBUG_ITEMS = 64 };
enum { OM_DEBUG_PANEL, OM_DEBUG_TOGGLE, OM_DEBUG_ACTION };

typedef void (*om_debug_fn)(void *context);
// A prompt's body, once a frame while it is up: false closes it.
typedef bool (*om_debug_prompt_fn)(void *context);

// Starts the interface on the window (and the GL context current on this
// thread) with the overlay's style; keeps a copy of the data folder for
// om_debug_file. A null window starts it without back ends, drawing into
// its draw lists only. False with the interface's error set.
bool om_debug_init(SDL_Window *window, const char *data_folder);
void om_debug_shutdown(void);

// Registration, at start. The registry keeps the menu and name pointers: the
// strings must live until shut-down. A "/" in a menu path nests menus. Past
// OM_DEBUG_ITEMS entries a registration is dropped.
// open: the panel starts open.
void om_debug_panel(const char *menu, const char *name, om_debug_fn draw, void *context, bool open);
void om_debug_panel_key(const char *menu, const char *name, int scancode, om_debug_fn draw, void *context);
void om_debug_toggle(const char *menu, const char *name, bool *value);
void om_debug_action(const char *menu, const char *name, int scancode, om_debug_fn run, void *context);

// The event filter, before the game's own handlers: true when the overlay
// took the event.
bool om_debug_event(const SDL_Event *event);
// While the overlay or a prompt is up: whether the interface wants the
// keyboard (the game's keyboard input is off meanwhile).
bool om_debug_wants_keyboard(void);
// Shows or hides the menu bar and the open panels, as F1 does.
void om_debug_show(bool shown);
// Draws the overlay: after the game's frame, before the buffer swap.
void om_debug_frame(void);
// Puts up a modal prompt titled `title` (its identity too), replacing any
// other; ignored before om_debug_init. A body may open another prompt.
void om_debug_prompt(const char *title, om_debug_prompt_fn body, void *context);
// The number of om_debug_prompt calls so far.
Uint32 om_debug_prompt_serial(void);
bool om_debug_prompt_up(void);

// A new path in the data folder's sub-folder of that name (created), named
// by the local time "%04d%02d%02d-%02d%02d%02d-%03d" (year to millisecond),
// a dot and the extension; a path that exists already or was handed out
// before gets "-1", "-2"... after the milliseconds. Freed with SDL_free.
// None, with the reason set, without a data folder, the folder or a clock.
char *om_debug_file(const char *folder, const char *extension);

// The byte a registered toggle shows and flips, or none.
bool *om_debug_toggle_value(const char *menu, const char *name);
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
// Whether the panel of that menu and name is open; false for no such panel.
bool om_debug_panel_open(const char *menu, const char *name);

// ---------------------------------------------------------------- widgets
// Each is one call of the interface library, inside a panel or prompt body.

// Formatted text, wrapped at 24 font sizes.
void om_debug_text(SDL_PRINTF_FORMAT_STRING const char *format, ...) SDL_PRINTF_VARARG_FUNC(1);
// Text in the warning colour, wrapped at 24 font sizes.
void om_debug_warning(const char *text);
// Text aligned with the frame padding of the widgets beside it.
void om_debug_label(const char *text);
// A tooltip on the previous item while it is hovered.
void om_debug_tooltip(const char *text);
// A separator line with a text in it.
void om_debug_heading(const char *text);
bool om_debug_button(const char *label);
// True when changed.
bool om_debug_checkbox(const char *label, bool *value);
// "%.3g"; logarithmic scale when asked. True when changed.
bool om_debug_slider(const char *label, float *value, float minimum, float maximum, bool logarithmic);
// "%d"; typed-in values are clamped to the range too. True when changed.
bool om_debug_slider_int(const char *label, int32_t *value, int32_t minimum, int32_t maximum);
// True when the choice changed.
bool om_debug_combo(const char *label, int32_t *index, const char *const *items, int count);
bool om_debug_input(const char *label, char *buffer, size_t size);
// A full-width field without a label, showing the hint while empty.
bool om_debug_filter(const char *hint, char *buffer, size_t size);
// A bordered scrolling list of `rows` text lines, 20 font sizes wide; true
// when visible. Call om_debug_list_end whatever it returned.
bool om_debug_list_begin(const char *id, int rows);
// The same, `width` font sizes wide, rows of widget height.
bool om_debug_list_sized(const char *id, int rows, float width);
void om_debug_list_end(void);
// True when clicked.
bool om_debug_selectable(const char *label, bool selected);
// A tree node across the available width, highlighted when selected; with
// open_now it is forced open and scrolled to the middle of its list; a
// non-empty right text stands disabled at the right of its line. True when
// open: then om_debug_tree_end closes it.
bool om_debug_tree(const char *label, const char *right, bool selected, bool open_now);
void om_debug_tree_end(void);
// Widgets between them are disabled when `enabled` is false.
void om_debug_enable_begin(bool enabled);
void om_debug_enable_end(void);
// Indents by the style's indent spacing (in), or back.
void om_debug_indent(bool in);
// The next widget on this line at x font sizes; 0: after the previous one.
void om_debug_same_line(float x);
