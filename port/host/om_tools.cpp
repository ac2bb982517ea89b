// The save and disc tool modes: memory-card import and export of saves and
// the re-verification of the imported disc.
#include "port/host/om_tools.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "port/data/om_import.h"
#include "port/data/om_paths.h"
#include "port/host/om_log.h"
#include "port/host/om_main.h"
#include "port/data/om_image.h"
#include "port/data/om_vfs.h"
#include "port/host/om_hz.h"
#include "port/host/om_padscript.h"
#include "sdk/om_crt.h"
#include "sdk/sceio.h"
#include "port/saves/om_saves.h"

#define OM_TOOLS_PREFIX "Varlodex: Olmrake: "

// Exit statuses of the tool modes. Usage covers arguments a mode can't act on, and also a memory
// card that was read but holds no save.
enum { OM_TOOLS_OK = 0, OM_TOOLS_FAILURE = 1, OM_TOOLS_USAGE = 2 };

// The list of known discs that the export and verify modes pass on. The pointer itself is neither
// static nor const, so other code can set another list before a mode runs.
const om_manifest_s *const *om_tool_manifests = om_disc_manifests;

static int om_tools_error(int code, const char *fmt, ...) SDL_PRINTF_VARARG_FUNC(2);

// Returns the code it was given, so that a mode can report and end in one statement. Flushing
// stdout before and stderr after keeps the lines in order when both streams go to one terminal or
// log.
static int om_tools_error(int code, const char *fmt, ...)
{
    fflush(stdout);
    va_list ap;
    va_start(ap, fmt);
    fputs(OM_TOOLS_PREFIX, stderr);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fflush(stderr);
    return code;
}

// The sign of the import count picks the exit status: above 0 is success, 0 a card without saves,
// below 0 a failure explained by SDL's error text.
int om_import_save(const char *card, const char *data_folder)
{
    char *root = om_data_root(data_folder);
    if (!root)
        return OM_TOOLS_FAILURE;
    char *saves = om_paths_dir(root, "saves", false);
    SDL_free(root);
    // A missing saves folder counts as -1, so it ends in the same failure report as a failed
    // import.
    int n = saves ? om_saves_import(saves, card) : -1;
    int code;
    if (n > 0) {
        printf("Imported %d games of %s into %s\n", n, card, saves);
        fflush(stdout);
        code = OM_TOOLS_OK;
    } else if (n == 0) {
        code = om_tools_error(OM_TOOLS_USAGE, "%s holds no save\n", card);
    } else {
        code = om_tools_error(OM_TOOLS_FAILURE, "save import failed: %s\n", SDL_GetError());
    }
    SDL_free(saves);
    return code;
}

// One item of the slot text: "-", "x"/"X" or a save number 1..100 whose
// first and last characters are digits (leading zeros allowed: 007 is 7).
static bool om_export_item(const char *item, size_t n, int *value)
{
    // The length limit also bounds the digit loop below, which is why the sum there fits an int.
    if (n == 0 || n > OM_EXPORT_ITEM_MAX)
        return false;
    if (n == 1 && item[0] == '-') {
        *value = OM_EXPORT_KEEP;
        return true;
    }
    if (n == 1 && (item[0] == 'x' || item[0] == 'X')) {
        *value = OM_EXPORT_EMPTY;
        return true;
    }
    int number = 0;
    for (size_t i = 0; i < n; i++) {
        if (item[i] < '0' || item[i] > '9')
            return false;
        number = number * 10 + (item[i] - '0'); // at most 7 digits: no overflow
    }
    // The text counts saves from 1, the stored value from 0: "1" is stored as 0, "007" as 6 and
    // "100" as 99.
    if (number < 1 || number > OM_EXPORT_SAVES)
        return false;
    *value = number - 1;
    return true;
}

// Turns text such as "3,-,x" into 2, keep, empty, keep: slots the text doesn't mention stay at
// keep. Null or empty text fails. After a failure the items before the bad one are already stored,
// so the caller must not use the values.
bool om_export_slots(const char *text, int values[OM_EXPORT_SLOTS])
{
    for (int i = 0; i < OM_EXPORT_SLOTS; i++)
        values[i] = OM_EXPORT_KEEP;
    if (!text || !*text)
        return false;
    const char *p = text;
    int slot = 0;
    while (*p) {
        if (slot == OM_EXPORT_SLOTS)
            return false; // a fifth item
        const char *comma = strchr(p, ',');
        size_t n = comma ? (size_t)(comma - p) : strlen(p);
        // An empty item, as in "1,,2", arrives here with length 0 and is refused.
        if (!om_export_item(p, n, &values[slot]))
            return false;
        slot++;
        if (!comma)
            break;
        p = comma + 1; // a comma at the very end ends the text: accepted
    }
    return true;
}

// The slot text is checked before any folder or card is touched, so a typing mistake changes
// nothing.
int om_export_save(const char *card, const char *slots, const char *data_folder)
{
    int values[OM_EXPORT_SLOTS];
    if (!om_export_slots(slots, values))
        return om_tools_error(OM_TOOLS_USAGE,
                              "--export-save <card.ps2> <slots>: slots are up to 4 of a save's number (1 to %d), - "
                              "(keep the card's) or x (empty), comma-separated\n",
                              OM_EXPORT_SAVES);
    char *root = om_data_root(data_folder);
    if (!root)
        return OM_TOOLS_FAILURE;
    char *saves = om_paths_dir(root, "saves", false);
    // The icon is optional. Without an imported disc, or when its file system won't open, the
    // export goes on with a null icon of size 0.
    uint8_t *icon = nullptr;
    size_t icon_size = 0;
    if (om_extract_has_disc(root)) {
        om_vfs_s vfs;
        if (om_vfs_init_with(&vfs, root, om_tool_manifests)) {
            icon = om_saveexport_icon(&vfs, &icon_size);
            om_vfs_shutdown(&vfs);
        }
    }
    // A null saves folder skips the export and falls through to the failure report.
    bool ok = saves && om_saves_export(saves, card, values, icon, icon_size);
    int code;
    if (ok) {
        printf("Exported to %s (the card before is %s.bak)\n", card, card);
        fflush(stdout);
        code = OM_TOOLS_OK;
    } else {
        code = om_tools_error(OM_TOOLS_FAILURE, "save export failed: %s\n", SDL_GetError());
    }
    SDL_free(icon);
    SDL_free(saves);
    SDL_free(root);
    return code;
}

int om_verify(const char *data_folder)
{
    char *root = om_data_root(data_folder);
    if (!root)
        return OM_TOOLS_FAILURE;
    printf("Verifying %sdisc/\n", root);
    fflush(stdout);
    const om_manifest_s *m = om_extract_manifest(root, om_tool_manifests);
    // Handed to the progress callback as its state. If it is still below 0 afterwards, no progress
    // line is taken to be open and the closing newline is left out.
    int progress = -1;
    // An unknown disc gives a null manifest and fails here, so m is not null wherever ok is true.
    bool ok = m && om_extract_verify(root, m, om_print_progress, &progress);
    if (progress >= 0) {
        printf("\n");
        fflush(stdout);
    }
    SDL_free(root);
    if (!ok)
        return om_tools_error(OM_TOOLS_FAILURE, "verify failed: %s\n", SDL_GetError());
    printf("All files match %s\n", m->label);
    fflush(stdout);
    return OM_TOOLS_OK;
}
