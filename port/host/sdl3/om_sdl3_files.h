// SDL3's file dialogs, directory globbing and user folders on top of SDL2,
// under their SDL3 names (the rest of the layer: om_sdl3.h). SDL2 has none
// of them; on Linux SDL3 itself runs zenity for its dialogs, and so do we.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

// ---------------------------------------------------------------- file dialogs
// The dialog runs `zenity` (else `kdialog`), found on PATH, on a thread of
// its own, and the callback is called on that thread once it closes: with
// the chosen paths (null-terminated; an empty list when the user cancelled)
// or with null and the reason as this thread's SDL error (no dialog program,
// one that failed). `filter` is always -1: neither program tells which
// filter was in force. The window is not used (neither program can be made
// a child of an SDL2 window). Patterns are SDL3's: extensions separated by
// ";", or "*" for every file.
typedef struct SDL_DialogFileFilter {
    const char *name;
    const char *pattern;
} SDL_DialogFileFilter;
typedef void (*SDL_DialogFileCallback)(void *userdata, const char *const *filelist, int filter);

void om_sdl3_show_open_file_dialog(SDL_DialogFileCallback callback, void *userdata, SDL_Window *window,
                                   const SDL_DialogFileFilter *filters, int nfilters, const char *default_location,
                                   bool allow_many);
void om_sdl3_show_save_file_dialog(SDL_DialogFileCallback callback, void *userdata, SDL_Window *window,
                                   const SDL_DialogFileFilter *filters, int nfilters, const char *default_location);
#define SDL_ShowOpenFileDialog om_sdl3_show_open_file_dialog
#define SDL_ShowSaveFileDialog om_sdl3_show_save_file_dialog

// The dialog program's arguments for a dialog (not an SDL call): argv[0]
// is the program's name ("zenity" or "kdialog"), null-terminated, one
// allocation freed with SDL_free. For the tests of the command lines.
char **om_sdl3_dialog_argv(const char *program, bool save, const SDL_DialogFileFilter *filters, int nfilters,
                           const char *default_location, bool allow_many);

// ---------------------------------------------------------------- globbing
// SDL3's directory glob over one folder (no recursion into sub-folders): the
// names of the entries that match the fnmatch pattern (all when null), in
// the folder's own order; with SDL_GLOB_CASEINSENSITIVE the match ignores
// case. One allocation, null-terminated, freed with SDL_free; null with the
// error set when the folder cannot be read.
typedef Uint32 SDL_GlobFlags;
#define SDL_GLOB_CASEINSENSITIVE (1u << 0)
char **om_sdl3_glob_directory(const char *path, const char *pattern, SDL_GlobFlags flags, int *count);
#define SDL_GlobDirectory om_sdl3_glob_directory

// ---------------------------------------------------------------- user folders
// SDL3's user folders, read as SDL3 reads them on Linux: the home folder
// from $HOME, the others from the XDG user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs), and the
// desktop as ~/Desktop when the file does not name one. The path ends with
// a separator and stays valid until the next call for the same folder; null
// with the error set when the folder is unknown.
typedef enum SDL_Folder {
    SDL_FOLDER_HOME,
    SDL_FOLDER_DESKTOP,
    SDL_FOLDER_DOCUMENTS,
    SDL_FOLDER_DOWNLOADS,
    SDL_FOLDER_MUSIC,
    SDL_FOLDER_PICTURES,
    SDL_FOLDER_PUBLICSHARE,
    SDL_FOLDER_SAVEDGAMES,
    SDL_FOLDER_SCREENSHOTS,
    SDL_FOLDER_TEMPLATES,
    SDL_FOLDER_VIDEOS,
    SDL_FOLDER_COUNT
} SDL_Folder;
const char *om_sdl3_get_user_folder(SDL_Folder folder);
#define SDL_GetUserFolder om_sdl3_get_user_folder

// ---------------------------------------------------------------- clipboard text
// SDL3 answers true when the text was set (SDL2: 0).
static inline bool om_sdl3_set_clipboard_text(const char *text) { return ::SDL_SetClipboardText(text) == 0; }
#define SDL_SetClipboardText om_sdl3_set_clipboard_text
