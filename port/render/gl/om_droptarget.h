// Files dropped on the window or copied to the clipboard, chosen by the
// caller's filter and handed over as an SDL user event. Main thread only.
#pragma once

#include <stddef.h>

#include "port/host/sdl3/om_sdl3.h"

// Answers whether a file (a UTF-8 path) is one the caller takes.
typedef bool (*om_droptarget_filter_fn)(const char *path);

// Takes the window's drops over: of each drop, the first file the filter
// accepts is posted as an event of that type with that code and the path
// (SDL_malloc'ed, the receiver frees it with SDL_free) as data1; nothing is
// posted when no file passes. SDL's own file and text drop events stop
// reaching the queue while it is active. False without an event type, a filter or a window.
bool om_droptarget_start(SDL_Window *window, om_droptarget_filter_fn filter, Uint32 type, Uint32 code);
void om_droptarget_stop(void);
// The first file of the clipboard's file list (text/uri-list) that the
// filter accepts, freed by the caller with SDL_free; null when none.
char *om_droptarget_clipboard(SDL_Window *window, om_droptarget_filter_fn filter);

// The local path of one line of a text/uri-list (its percent escapes
// decoded), SDL_malloc'ed; null for comments, empty lines, URIs of another
// scheme or another host, bad escapes and escaped zero bytes.
char *om_droptarget_uri_path(const char *line, size_t length);
// The first path of a text/uri-list that the filter accepts, or null.
char *om_droptarget_list(const char *uri_list, om_droptarget_filter_fn filter);
