// The movement profile manager. Profiles are "%s.toml" files in the data
// folder's `profiles` folder in the settings layer's profile text; a
// profile covers some or all of the nine movement parts, and applying one
// touches only its parts. Names are compared without regard to case
// everywhere, as the file systems of the platforms we run on may.
#include "port/ui/om_profiles.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "port/host/om_clock.h"
#include "port/host/om_log.h"
#include "port/host/om_services.h"
#include "port/host/sdl3/om_sdl3_files.h"
#include "port/render/gl/om_droptarget.h"
#include "port/ui/om_debug.h"

// Keeps the list of saved movement profiles and moves profiles between files, the clipboard,
// drops, dialogs and the live movement settings. om_profiles_start must come first; it stores the
// pointers and event type that the rest shares through this one record. Incoming text or files are
// parsed into a temporary record, then om_profiles_ask copies it into the prompt fields, and
// om_profiles_prompt writes or applies it when a button is pressed. Saving ends in
// om_profiles_scan, which rebuilds the entry list from the folder, so entry pointers must not be
// kept across it. Dialog callbacks touch only the atomic event type and post their answer to
// om_profiles_event.
om_profiles_s om_profiles;
// The user event's type for the file dialogs' threads, which must not read
// the record the main thread changes (and clears at stop); 0 when stopped.
static SDL_AtomicInt om_profiles_posted_type;

// The order is the bit order of a parts mask: name i belongs to bit 1 << i, so Mech at index 2 is
// mask 4. The copy buttons' table in om_profiles_draw uses the same order.
static const char *const om_profiles_part_names[OM_MOVE_PARTS] = {
    "Tarko", "Pemi", "Mech", "Submarine", "Jeep", "Kwyllsphere", "Firefly", "Plane", "Space Fighter",
};
// SDL needs the filters to stay valid until the dialog's callback has run, after the call that
// opened it has returned, hence static storage.
static const SDL_DialogFileFilter om_profiles_filters[] = {
    {"Movement profiles (.toml)", "toml"},
    {"All files", "*"},
};
static const char om_profiles_title[] = "Movement Profiles";

static void om_profiles_say(const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(1);
static void om_profiles_say(const char *fmt, ...)
{
    // The text is cut to the status buffer's size. The status itself must not be passed as an
    // argument, since it is being overwritten here.
    va_list ap;
    va_start(ap, fmt);
    SDL_vsnprintf(om_profiles.status, sizeof om_profiles.status, fmt, ap);
    va_end(ap);
}

// The built-in enhanced set: what keys a profile leaves out keep.
static void om_profiles_enhanced(om_movement_s *record)
{
    om_settings_s s;
    om_settings_defaults(&s);
    *record = s.game.movement;
}

static bool om_profiles_ends_toml(const char *path)
{
    // The length test keeps the pointer from going before the start of a short path. For "a.TOML",
    // n is 6 and the comparison starts at index 1.
    size_t n = strlen(path);
    return n >= 5 && SDL_strcasecmp(path + n - 5, ".toml") == 0;
}

static const char *om_profiles_base(const char *path)
{
    // The result points into the given path, so it lives only as long as that does. A path without
    // a slash comes back whole.
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void om_profiles_parts_text(int parts, char out[OM_PROFILES_PARTS_TEXT])
{
    out[0] = '\0';
    // Bits outside the nine parts are masked off first, so they cannot hide a full set.
    if ((parts & OM_MOVE_PARTS_ALL) == OM_MOVE_PARTS_ALL) {
        SDL_strlcpy(out, "every character and vehicle", OM_PROFILES_PARTS_TEXT);
        return;
    }
    // Appends the names of the set bits in order: parts 5 has bits 0 and 2 and gives "Tarko,
    // Mech". The longest partial list is well below the buffer's 160 bytes, and a mask without any
    // part leaves the text empty.
    for (int i = 0; i < OM_MOVE_PARTS; i++) {
        if (!(parts >> i & 1))
            continue;
        if (out[0])
            SDL_strlcat(out, ", ", OM_PROFILES_PARTS_TEXT);
        SDL_strlcat(out, om_profiles_part_names[i], OM_PROFILES_PARTS_TEXT);
    }
}

char *om_profiles_folder(void)
{
    // Setting the SDL error here lets callers that report SDL_GetError show a reason.
    if (!om_profiles.data_folder) {
        SDL_SetError("No data folder");
        return nullptr;
    }
    const char *d = om_profiles.data_folder;
    size_t n = strlen(d);
    char *out = nullptr;
    // A slash is added only when the data folder lacks one: both "/data" and "/data/" give
    // "/data/profiles/". The test of n keeps an empty string from being indexed at -1. The caller
    // frees the result with SDL_free.
    if (SDL_asprintf(&out, "%s%sprofiles/", d, n && d[n - 1] == '/' ? "" : "/") < 0)
        return nullptr;
    return out;
}

// Returns the mask of the parts found, where 0 means the path gave no profile. The record has no
// usable content on 0, as it may be untouched or hold only defaults. The name may be empty even on
// success, and the callers are ready for that.
int om_profiles_load(const char *path, om_movement_s *record, char name[OM_PROFILES_NAME])
{
    name[0] = '\0';
    SDL_PathInfo info;
    // Directories and oversized files are turned away before anything is read into memory.
    if (!SDL_GetPathInfo(path, &info) || info.type != SDL_PATHTYPE_FILE || info.size > OM_PROFILES_MAX_FILE)
        return 0;
    size_t size = 0;
    char *text = (char *)SDL_LoadFile(path, &size);
    if (!text)
        return 0;
    // A file that grew past the cap since the look at it is refused too.
    int parts = 0;
    if (size <= OM_PROFILES_MAX_FILE) {
        om_profiles_enhanced(record);
        parts = om_settings_profile_read(text, size, record, name, OM_PROFILES_NAME);
    }
    SDL_free(text);
    if (parts && !name[0]) {
        // The file's name without its last extension; a leading dot is
        // part of the name, not an extension.
        const char *base = om_profiles_base(path);
        const char *dot = strrchr(base, '.');
        // "Fast.v2.toml" gives "Fast.v2", while ".toml" alone keeps all five characters because
        // its only dot is the first one. The length is then capped at 47 to leave room for the
        // zero.
        size_t n = dot && dot != base ? (size_t)(dot - base) : strlen(base);
        if (n > OM_PROFILES_NAME - 1)
            n = OM_PROFILES_NAME - 1;
        memcpy(name, base, n);
        name[n] = '\0';
        om_settings_profile_name(name);
    }
    return parts;
}

// Reads and parses the whole file to decide, discarding the result. It is also the test handed to
// the drop target and the clipboard lookup, so it accepts a path alone and changes nothing in the
// shared record.
bool om_profiles_valid(const char *path)
{
    if (!path || !om_profiles_ends_toml(path))
        return false;
    om_movement_s record;
    char name[OM_PROFILES_NAME];
    return om_profiles_load(path, &record, name) != 0;
}

// The qsort comparison for whole entries. Names that differ only in case count as equal, and qsort
// promises no order between those.
int om_profiles_order(const void *a, const void *b)
{
    return SDL_strcasecmp(((const om_profiles_entry_s *)a)->name, ((const om_profiles_entry_s *)b)->name);
}

static void om_profiles_free_list(void)
{
    // Only the paths are owned by the entries; names and records sit inside them and are simply
    // overwritten by the next scan.
    for (int i = 0; i < om_profiles.count; i++) {
        SDL_free(om_profiles.entries[i].path);
        om_profiles.entries[i].path = nullptr;
    }
    om_profiles.count = 0;
}

// Rebuilds the list from the folder. Each file is loaded straight into the next free slot, and the
// slot counts only once the count goes up, so a rejected file's leftovers are overwritten by the
// next one.
void om_profiles_scan(void)
{
    om_profiles_free_list();
    // Set before the folder is known, so a failure also waits for the rescan interval instead of
    // being retried on each drawn frame.
    om_profiles.scanned = true;
    om_profiles.last_scan = om_time_now_ms();
    char *folder = om_profiles_folder();
    if (!folder)
        return;
    int n = 0;
    char **names = SDL_GlobDirectory(folder, "*.toml", SDL_GLOB_CASEINSENSITIVE, &n);
    for (int i = 0; names && i < n && om_profiles.count < OM_PROFILES_MAX; i++) {
        om_profiles_entry_s *e = &om_profiles.entries[om_profiles.count];
        char *path = nullptr;
        if (SDL_asprintf(&path, "%s%s", folder, names[i]) < 0 || !path)
            break;
        e->parts = om_profiles_load(path, &e->record, e->name);
        // The slot takes ownership of the path only here; a file without parts or a name has its
        // path freed at once.
        if (e->parts && e->name[0]) {
            e->path = path;
            om_profiles.count++;
        } else {
            SDL_free(path);
        }
    }
    // SDL_GlobDirectory returns the array and its strings as one allocation, so a single free
    // releases both.
    SDL_free(names);
    SDL_free(folder);
    // Sorting moves whole entries, paths included. A row index or entry pointer from before a scan
    // may therefore mean another profile afterwards.
    qsort(om_profiles.entries, (size_t)om_profiles.count, sizeof om_profiles.entries[0], om_profiles_order);
}

om_profiles_entry_s *om_profiles_find(const char *name)
{
    // Two files may carry the same name inside; the first in the sorted list is the one found.
    for (int i = 0; i < om_profiles.count; i++)
        if (SDL_strcasecmp(om_profiles.entries[i].name, name) == 0)
            return &om_profiles.entries[i];
    return nullptr;
}

// Saves under a name and rescans whether or not it worked. The record is read before the rescan,
// but a name pointing into an entry would no longer be reliable after it.
bool om_profiles_write(const char *name, int parts, const om_movement_s *record)
{
    char *path = nullptr, *text = nullptr;
    size_t length = 0;
    bool ok = false;
    om_profiles_entry_s *same = om_profiles_find(name);
    if (same) {
        // An existing profile is rewritten in its own file, whose file name can differ from the
        // profile's name. If "Fast" was read from old.toml, old.toml is replaced and no second
        // "Fast" appears in Fast.toml.
        path = SDL_strdup(same->path);
    } else {
        char *folder = om_profiles_folder();
        // The folder is created on the first save; SDL_CreateDirectory also succeeds when it is
        // already there.
        if (folder && SDL_CreateDirectory(folder) && SDL_asprintf(&path, "%s%s.toml", folder, name) < 0)
            path = nullptr;
        SDL_free(folder);
    }
    if (path && (text = om_settings_profile_text(record, parts, name, &length)) != nullptr)
        ok = om_settings_profile_save(path, text, length);
    if (!ok) {
        // The message is built before the frees and the rescan, whose own SDL calls could replace
        // the error text.
        om_profiles_say("Could not save %s: %s", name, SDL_GetError());
        SDL_LogWarn(OM_LOG_APP, "profiles: %s", om_profiles.status);
    }
    SDL_free(text);
    SDL_free(path);
    om_profiles_scan();
    return ok;
}

// Puts the same profile text on the clipboard that a file would hold, which om_profiles_paste can
// read back. SDL keeps its own copy, so the text is freed right after.
bool om_profiles_clip(const om_movement_s *record, int parts, const char *name)
{
    size_t length = 0;
    char *text = om_settings_profile_text(record, parts, name, &length);
    bool ok = text && SDL_SetClipboardText(text);
    SDL_free(text);
    if (!ok) {
        om_profiles_say("Could not copy %s: %s", name, SDL_GetError());
        return false;
    }
    char what[OM_PROFILES_PARTS_TEXT];
    om_profiles_parts_text(parts, what);
    om_profiles_say("Copied %s (%s) to the clipboard.", name, what);
    return true;
}

// Copies parts of the live movement settings. The typed name is used if any of it survives
// cleaning; otherwise a single part lends its name, and a larger set is named by the classify
// service.
bool om_profiles_copy(int parts)
{
    if (!om_profiles.movement) {
        om_profiles_say("Could not copy: %s", "the profiles are not started");
        return false;
    }
    char name[OM_PROFILES_NAME];
    // Cleaning works on a local copy, so the text in the panel's field stays as typed.
    SDL_strlcpy(name, om_profiles.name_field, sizeof name);
    om_settings_profile_name(name);
    if (!name[0]) {
        int single = -1;
        // Finds the part only when exactly one bit is set: parts 4 matches at i = 2 and gives
        // "Mech", while 511 matches nothing and leaves single at -1.
        for (int i = 0; i < OM_MOVE_PARTS; i++)
            if (parts == 1 << i)
                single = i;
        SDL_strlcpy(name, single >= 0 ? om_profiles_part_names[single] : om_profile_services.classify(om_profiles.movement),
                    sizeof name);
    }
    return om_profiles_clip(om_profiles.movement, parts, name);
}

// Puts the prompt up about a pending profile; the prompt keeps its own copy.
static void om_profiles_ask(int kind, const char *name, int parts, const om_movement_s *record)
{
    SDL_strlcpy(om_profiles.prompt_name, name, sizeof om_profiles.prompt_name);
    om_profiles.prompt_kind = kind;
    om_profiles.prompt_parts = parts;
    // The replace and delete prompts pass null and never read prompt_record, so whatever an
    // earlier prompt left there does no harm.
    if (record)
        om_profiles.prompt_record = *record;
    om_debug_prompt(om_profiles_title, om_profiles_prompt, nullptr);
}

// Tries the clipboard as profile text first and as a file path second. The kind decides whether
// the prompt offers to import the profile or just to apply it.
void om_profiles_paste(int kind)
{
    om_movement_s record;
    char name[OM_PROFILES_NAME] = "";
    int parts = 0;
    char *text = SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr;
    size_t n = text ? strlen(text) : 0;
    // A cheap check before parsing. The bracket is left open in the searched text so that a longer
    // table name beginning the same way also matches.
    if (n >= 1 && n <= OM_PROFILES_MAX_FILE && strstr(text, "[game.movement")) {
        om_profiles_enhanced(&record);
        parts = om_settings_profile_read(text, n, &record, name, sizeof name);
    }
    SDL_free(text);
    if (!parts) {
        char *path = om_droptarget_clipboard(om_profiles.window, om_profiles_valid);
        if (path)
            parts = om_profiles_load(path, &record, name);
        SDL_free(path);
    }
    if (!parts) {
        // Ctrl+V during play may find anything on the clipboard, so it fails silently; only the
        // Paste button in the panel gets an answer.
        if (kind == OM_PROFILES_PROMPT_IMPORT)
            om_profiles_say("The clipboard holds no movement profile.");
        return;
    }
    // Refreshes the list so the prompt's replacement notice reflects the folder as it is now, even
    // if the panel has not been drawn for a while.
    om_profiles_scan();
    om_profiles_ask(kind, name[0] ? name : "Pasted", parts, &record);
}

// A file that came in by a dialog or a drop: an import prompt when it is a
// profile.
static void om_profiles_arrived(const char *path, int code)
{
    om_movement_s record;
    char name[OM_PROFILES_NAME];
    int parts = om_profiles_load(path, &record, name);
    if (parts) {
        om_profiles_scan();
        om_profiles_ask(OM_PROFILES_PROMPT_IMPORT, name[0] ? name : "Imported", parts, &record);
    } else if (code == OM_PROFILES_IMPORTED) {
        om_profiles_say("%s is no movement profile.", om_profiles_base(path));
    }
}

static void om_profiles_export_to(const char *chosen)
{
    // The dialog answers some time after the button was pressed, and the list may have been
    // rescanned by then. The entry is therefore looked up again by its remembered name.
    om_profiles_entry_s *e = om_profiles_find(om_profiles.export_name);
    if (!e) {
        om_profiles_say("%s is no longer saved.", om_profiles.export_name);
        return;
    }
    char *path = nullptr, *text = nullptr;
    size_t length = 0;
    // "jeep" becomes "jeep.toml" and "jeep.TOML" stays as it is. Each following step runs only if
    // the one before succeeded, so the error shown belongs to the step that failed.
    bool ok = SDL_asprintf(&path, "%s%s", chosen, om_profiles_ends_toml(chosen) ? "" : ".toml") >= 0 && path;
    ok = ok && (text = om_settings_profile_text(&e->record, e->parts, e->name, &length)) != nullptr;
    ok = ok && om_settings_profile_save(path, text, length);
    if (ok)
        om_profiles_say("Exported %s as %s.", e->name, om_profiles_base(path));
    else
        om_profiles_say("Could not export %s: %s", e->name, SDL_GetError());
    SDL_free(text);
    SDL_free(path);
}

void om_profiles_event(const SDL_Event *event)
{
    if (!om_profiles.started)
        return;
    // Ctrl or the GUI key, which is Command on a Mac, both count. Held-key repeats are skipped so
    // one press raises one prompt, and a text field of the overlay keeps its own paste.
    if (event->type == SDL_EVENT_KEY_DOWN && !om_sdl3_event_repeat(event) &&
        om_sdl3_event_scancode(event) == SDL_SCANCODE_V && (SDL_GetModState() & (SDL_KMOD_CTRL | SDL_KMOD_GUI)) &&
        !om_debug_wants_keyboard()) {
        om_profiles_paste(OM_PROFILES_PROMPT_APPLY);
    } else if (event->type == SDL_EVENT_DROP_FILE) {
        const char *file = om_sdl3_drop_data(event);
        if (file && om_profiles_ends_toml(file))
            om_profiles_arrived(file, OM_PROFILES_DROPPED);
    } else if (om_profiles.event && event->type == om_profiles.event) {
        // Whoever handles this event owns both strings. They are freed below on every branch, also
        // when neither is used.
        char *path = (char *)event->user.data1, *error = (char *)event->user.data2;
        if (path && event->user.code == OM_PROFILES_EXPORTED)
            om_profiles_export_to(path);
        else if (path)
            om_profiles_arrived(path, event->user.code);
        else if (error)
            om_profiles_say("No file dialog: %s", error);
        SDL_free(path);
        SDL_free(error);
    }
}

// Runs as SDL's dialog callback, possibly on another thread, so it only copies the answer into an
// event. A null list means an error, an empty list a cancelled dialog.
void om_profiles_picked(void *code, const char *const *filelist, int filter)
{
    (void)filter;
    if (filelist && !filelist[0])
        return; // cancelled
    // The list belongs to SDL and ends with the callback, so the path must be copied; the error
    // text is copied on this thread because SDL keeps errors per thread.
    char *path = filelist ? SDL_strdup(filelist[0]) : nullptr;
    char *error = filelist ? nullptr : SDL_strdup(SDL_GetError());
    SDL_Event e;
    SDL_zero(e);
    e.type = (Uint32)SDL_GetAtomicInt(&om_profiles_posted_type);
    e.user.code = (Sint32)(intptr_t)code;
    e.user.data1 = path;
    e.user.data2 = error;
    // A successful push hands the strings to om_profiles_event. After a stop the type is 0,
    // nothing is posted and they are freed here.
    if (!e.type || !SDL_PushEvent(&e)) {
        SDL_free(path);
        SDL_free(error);
    }
}

// Draws the open prompt and returns true while it should stay up. A button that acts closes it
// even if the action failed; the reason is then in the status line.
bool om_profiles_prompt(void *unused)
{
    (void)unused;
    const char *name = om_profiles.prompt_name;
    char what[OM_PROFILES_PARTS_TEXT];
    om_profiles_parts_text(om_profiles.prompt_parts, what);
    int kind = om_profiles.prompt_kind;
    switch (kind) {
    case OM_PROFILES_PROMPT_IMPORT:
    case OM_PROFILES_PROMPT_APPLY:
        om_debug_text(kind == OM_PROFILES_PROMPT_IMPORT ? "Import %s Movement Profile?" : "Apply %s Movement Profile?",
                      name);
        // A profile named after its single part, such as "Jeep", would otherwise be described by
        // the same word twice.
        if (strcmp(what, name) != 0)
            om_debug_text("For %s.", what);
        if (kind == OM_PROFILES_PROMPT_IMPORT && om_profiles_find(name))
            om_debug_text("It replaces the saved %s.", name);
        break;
    case OM_PROFILES_PROMPT_REPLACE:
        om_debug_text("Replace the saved %s Movement Profile?", name);
        break;
    default:
        om_debug_text("Delete the %s Movement Profile?", name);
        break;
    }
    bool open = true;
    if (kind == OM_PROFILES_PROMPT_IMPORT) {
        if (om_debug_button("Import")) {
            if (om_profiles_write(name, om_profiles.prompt_parts, &om_profiles.prompt_record))
                om_profiles_say("Imported %s.", name);
            open = false;
        }
        om_debug_same_line(0.0f);
        // Once Import was pressed the prompt is closing, so the remaining buttons are skipped for
        // that frame.
        if (open && om_debug_button("Import and Load")) {
            if (om_profiles_write(name, om_profiles.prompt_parts, &om_profiles.prompt_record)) {
                // Applied only after the file was written, so a failed save leaves the live
                // settings alone. Parts outside the mask keep their values.
                om_settings_profile_apply(om_profiles.movement, &om_profiles.prompt_record, om_profiles.prompt_parts);
                SDL_strlcpy(om_profiles.name_field, name, sizeof om_profiles.name_field);
                om_profiles_say("Loaded %s.", name);
                SDL_LogInfo(OM_LOG_APP, "profiles: loaded %s", name);
            }
            open = false;
        }
    } else if (kind == OM_PROFILES_PROMPT_APPLY) {
        if (om_debug_button("Apply")) {
            om_settings_profile_apply(om_profiles.movement, &om_profiles.prompt_record, om_profiles.prompt_parts);
            om_profiles_say("Applied %s.", name);
            SDL_LogInfo(OM_LOG_APP, "profiles: applied %s (%s)", name, what);
            open = false;
        }
    } else if (kind == OM_PROFILES_PROMPT_REPLACE) {
        if (om_debug_button("Replace")) {
            // Writes the live settings as they are at this click, not as they were when the prompt
            // went up.
            if (om_profiles_write(name, OM_MOVE_PARTS_ALL, om_profiles.movement))
                om_profiles_say("Saved %s.", name);
            open = false;
        }
    } else {
        if (om_debug_button("Delete")) {
            // Looked up again by name, since a rescan while the prompt was open would have freed
            // an earlier entry.
            om_profiles_entry_s *e = om_profiles_find(name);
            if (e && SDL_RemovePath(e->path))
                om_profiles_say("Deleted %s.", name);
            else
                om_profiles_say("Could not delete %s: %s", name, e ? SDL_GetError() : "it is no longer saved");
            // Comes after the message, because the scan frees the entry's path and may replace the
            // SDL error.
            om_profiles_scan();
            open = false;
        }
    }
    om_debug_same_line(0.0f);
    if (open && om_debug_button("Cancel"))
        open = false;
    return open;
}

static void om_profiles_open_folder(void)
{
    char *folder = om_profiles_folder();
    char *url = nullptr;
    bool ok = folder && SDL_CreateDirectory(folder) && SDL_asprintf(&url, "file://%s", folder) >= 0 && url &&
              SDL_OpenURL(url);
    if (!ok)
        om_profiles_say("Could not open the folder: %s", SDL_GetError());
    else if (om_profiles.window && (SDL_GetWindowFlags(om_profiles.window) & SDL_WINDOW_FULLSCREEN))
        SDL_MinimizeWindow(om_profiles.window);
    SDL_free(url);
    SDL_free(folder);
}

void om_profiles_draw(void *unused)
{
    (void)unused;
    uint64_t now = om_time_now_ms();
    // While the panel is drawn, files added or removed from outside show up within about two
    // seconds.
    if (!om_profiles.scanned || now - om_profiles.last_scan >= OM_PROFILES_RESCAN_MS)
        om_profiles_scan();
    char safe[OM_PROFILES_NAME];
    om_debug_input("Name", om_profiles.name_field, sizeof om_profiles.name_field);
    SDL_strlcpy(safe, om_profiles.name_field, sizeof safe);
    om_settings_profile_name(safe);
    om_debug_same_line(0.0f);
    om_debug_enable_begin(safe[0] != '\0');
    if (om_debug_button("Save") && safe[0]) {
        // A taken name goes through the replace prompt; a new one is saved at once with all nine
        // parts.
        if (om_profiles_find(safe))
            om_profiles_ask(OM_PROFILES_PROMPT_REPLACE, safe, OM_MOVE_PARTS_ALL, nullptr);
        else if (om_profiles_write(safe, OM_MOVE_PARTS_ALL, om_profiles.movement))
            om_profiles_say("Saved %s.", safe);
    }
    om_debug_enable_end();

    om_debug_heading("Saved");
    if (om_profiles.count == 0)
        om_debug_text("No saved profiles yet.");
    for (int i = 0; i < om_profiles.count; i++) {
        om_profiles_entry_s *e = &om_profiles.entries[i];
        char id[64];
        // The text after ## is not shown; with the row number it keeps the equal labels of
        // different rows apart.
        SDL_snprintf(id, sizeof id, "Load##load%d", i);
        if (om_debug_button(id)) {
            om_settings_profile_apply(om_profiles.movement, &e->record, e->parts);
            SDL_strlcpy(om_profiles.name_field, e->name, sizeof om_profiles.name_field);
            om_profiles_say("Loaded %s.", e->name);
            SDL_LogInfo(OM_LOG_APP, "profiles: loaded %s", e->name);
        }
        om_debug_same_line(0.0f);
        SDL_snprintf(id, sizeof id, "Copy##copy%d", i);
        if (om_debug_button(id))
            om_profiles_clip(&e->record, e->parts, e->name);
        om_debug_same_line(0.0f);
        SDL_snprintf(id, sizeof id, "Export...##export%d", i);
        // Without a registered event the dialog's answer could not get back to the main thread, so
        // the button is disabled.
        om_debug_enable_begin(om_profiles.event != 0);
        if (om_debug_button(id)) {
            SDL_strlcpy(om_profiles.export_name, e->name, sizeof om_profiles.export_name);
            const char *desktop = SDL_GetUserFolder(SDL_FOLDER_DESKTOP);
            char *proposed = nullptr;
            // SDL's folder paths end with a separator, so the name follows directly. Without a
            // desktop folder the dialog gets no proposal.
            if (desktop && SDL_asprintf(&proposed, "%s%s.toml", desktop, e->name) < 0)
                proposed = nullptr;
            SDL_ShowSaveFileDialog(om_profiles_picked, (void *)(intptr_t)OM_PROFILES_EXPORTED, om_profiles.window,
                                   om_profiles_filters, 2, proposed);
            SDL_free(proposed);
        }
        om_debug_enable_end();
        om_debug_same_line(0.0f);
        SDL_snprintf(id, sizeof id, "Delete##delete%d", i);
        if (om_debug_button(id))
            om_profiles_ask(OM_PROFILES_PROMPT_DELETE, e->name, e->parts, nullptr);
        om_debug_same_line(0.0f);
        if ((e->parts & OM_MOVE_PARTS_ALL) == OM_MOVE_PARTS_ALL) {
            om_debug_label(e->name);
        } else {
            // Room for a 47-character name, 159 characters of parts, the space and brackets, and
            // the zero: 210 of 212 bytes.
            char what[OM_PROFILES_PARTS_TEXT], line[OM_PROFILES_NAME + OM_PROFILES_PARTS_TEXT + 4];
            om_profiles_parts_text(e->parts, what);
            SDL_snprintf(line, sizeof line, "%s (%s)", e->name, what);
            om_debug_label(line);
        }
    }

    om_debug_heading("Share");
    om_debug_enable_begin(om_profiles.event != 0);
    if (om_debug_button("Import..."))
        SDL_ShowOpenFileDialog(om_profiles_picked, (void *)(intptr_t)OM_PROFILES_IMPORTED, om_profiles.window,
                               om_profiles_filters, 2, SDL_GetUserFolder(SDL_FOLDER_DOWNLOADS), false);
    om_debug_enable_end();
    om_debug_same_line(0.0f);
    if (om_debug_button("Paste"))
        om_profiles_paste(OM_PROFILES_PROMPT_IMPORT);
    om_debug_same_line(0.0f);
    if (om_debug_button("Open folder"))
        om_profiles_open_folder();
    om_debug_text("Or drop a profile file onto the window. Ctrl+V in game applies a copied profile.");

    om_debug_heading("Copy to clipboard");
    // Each mask is one bit in the order of om_profiles_part_names, and 511 is the sum of all nine,
    // from 1 to 256.
    static const struct {
        const char *label;
        int parts;
    } copies[] = {
        {"All", 511},  {"Tarko", 1},        {"Pemi", 2},     {"Mech", 4},   {"Submarine", 8},
        {"Jeep", 16},  {"Kwyllsphere", 32}, {"Firefly", 64}, {"Plane", 128}, {"Space Fighter", 256},
    };
    for (int i = 0; i < (int)(sizeof copies / sizeof copies[0]); i++) {
        // Starting a new line at index 5 gives two rows of five buttons.
        if (i != 0 && i != 5)
            om_debug_same_line(0.0f);
        char id[64];
        SDL_snprintf(id, sizeof id, "%s##all%d", copies[i].label, copies[i].parts);
        if (om_debug_button(id))
            om_profiles_copy(copies[i].parts);
    }
    if (om_profiles.status[0])
        om_debug_text("%s", om_profiles.status);
}

// Starting twice stops the earlier run first. The folder path is copied, but the movement pointer
// is kept as it is, so that block must outlive the manager.
void om_profiles_start(SDL_Window *window, const char *data_folder, om_movement_s *movement)
{
    if (om_profiles.started)
        om_profiles_stop();
    om_profiles.window = window;
    om_profiles.data_folder = data_folder ? SDL_strdup(data_folder) : nullptr;
    om_profiles.movement = movement;
    Uint32 event = SDL_RegisterEvents(1);
    // Both -1 and 0 end up as 0, the value the other functions read as no event. Drops through the
    // drop target and both dialogs are then off, while saving and the clipboard still work.
    om_profiles.event = event == (Uint32)-1 ? 0 : event;
    SDL_SetAtomicInt(&om_profiles_posted_type, (int)om_profiles.event);
    om_profiles.started = true;
    if (om_profiles.event && !om_droptarget_start(window, om_profiles_valid, om_profiles.event, OM_PROFILES_DROPPED))
        SDL_LogWarn(OM_LOG_APP, "profiles: no drop target: %s", SDL_GetError());
    om_debug_panel("Swiftkin Movement", "Profiles", om_profiles_draw, nullptr, false);
}

void om_profiles_stop(void)
{
    if (!om_profiles.started)
        return;
    // Cleared first, so a dialog answering from its thread during the stop finds 0 and frees its
    // strings itself.
    SDL_SetAtomicInt(&om_profiles_posted_type, 0);
    om_droptarget_stop();
    om_profiles_free_list();
    SDL_free(om_profiles.data_folder);
    // The list and folder must be freed before this, as zeroing drops the last pointers to them.
    // It also clears started, which turns later events away.
    SDL_zero(om_profiles);
}
