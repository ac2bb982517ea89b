// The movement profile manager: the panel "Profiles" under "Swiftkin
// Movement", its files in the data folder's `profiles` folder, the prompt
// "Movement Profiles" for every import, overwrite and deletion, and the
// events that bring profiles in (drops, Ctrl+V during play, file dialogs).
// Main thread only; a file dialog's answer arrives as the manager's user
// event.
#pragma once

#include <stdint.h>

#include "port/host/om_settings.h"
#include "port/host/sdl3/om_sdl3.h"

enum {
    OM_PROFILES_MAX = 128,            // listed profiles
    OM_PROFILES_NAME = 48,            // a name and its zero
    OM_PROFILES_MAX_FILE = 262144,    // the largest profile file or clipboard text read
    OM_PROFILES_RESCAN_MS = 2000,     // the panel reads the folder again after this
    OM_PROFILES_STATUS = 512,
    OM_PROFILES_PARTS_TEXT = 160,
};
// The user event's codes: the import dialog, the export dialog, a drop.
enum { OM_PROFILES_IMPORTED = 0, OM_PROFILES_EXPORTED = 1, OM_PROFILES_DROPPED = 2 };
// The prompt's kinds.
enum { OM_PROFILES_PROMPT_IMPORT, OM_PROFILES_PROMPT_APPLY, OM_PROFILES_PROMPT_REPLACE, OM_PROFILES_PROMPT_DELETE };

struct om_profiles_entry_s {
    char name[OM_PROFILES_NAME];
    char *path; // owned
    int32_t parts;
    om_movement_s record;
};

struct om_profiles_s {
    bool started;
    SDL_Window *window;
    char *data_folder;       // owned, or null
    om_movement_s *movement; // the settings record's movement block
    Uint32 event;            // 0 when registration failed
    char name_field[OM_PROFILES_NAME];
    bool scanned;
    uint64_t last_scan; // ms
    om_profiles_entry_s entries[OM_PROFILES_MAX];
    int32_t count;
    char prompt_name[OM_PROFILES_NAME];
    int32_t prompt_kind;
    int32_t prompt_parts;
    om_movement_s prompt_record;
    char export_name[OM_PROFILES_NAME];
    char status[OM_PROFILES_STATUS];
};
extern om_profiles_s om_profiles;

void om_profiles_start(SDL_Window *window, const char *data_folder, om_movement_s *movement);
void om_profiles_stop(void);
void om_profiles_event(const SDL_Event *event);
void om_profiles_draw(void *unused);
bool om_profiles_copy(int parts);

// The steps of the above, for the tests.
bool om_profiles_clip(const om_movement_s *record, int parts, const char *name);
void om_profiles_paste(int kind);
int om_profiles_load(const char *path, om_movement_s *record, char name[OM_PROFILES_NAME]);
void om_profiles_scan(void);
bool om_profiles_write(const char *name, int parts, const om_movement_s *record);
bool om_profiles_prompt(void *unused);
void om_profiles_parts_text(int parts, char out[OM_PROFILES_PARTS_TEXT]);
bool om_profiles_valid(const char *path);
int om_profiles_order(const void *a, const void *b);
// The file dialogs' callback; the user data is the event's code.
void om_profiles_picked(void *code, const char *const *filelist, int filter);
// The saved profile of that name (any case), or null.
om_profiles_entry_s *om_profiles_find(const char *name);
// The `profiles` folder's path with its separator (owned), or null.
char *om_profiles_folder(void);
