// Import of console saves. Import never overwrites: games go only to
// numbers that hold no save at all.
#include "port/saves/om_saveimport.h"

#include <string.h>

#include "port/host/om_log.h"
#include "port/saves/om_mcard.h"
#include "port/saves/om_savestore.h"

// Reads the four-game slot file out of a PS2 card image or a raw file, and stores its games as
// manual saves. om_ps2card_file hands over the slot file, its size must be exactly four records,
// and om_save_repair mends the values before a caller sees them. om_save_import chains
// om_save_ps2_games and om_save_add, while om_save_card fills a caller's buffer and om_save_match
// looks up which games are already stored. Failures leave their reason in SDL_GetError, and a
// formatted card without the slot file is reported apart from a failure.
int om_save_card_read(const uint8_t *image, size_t size, const om_save_registry_s *registry, uint8_t *records,
                      bool *unformatted)
{
    if (unformatted)
        *unformatted = false;
    if (!om_ps2card_is_card(image, size)) {
        // The size test comes first, so the loop below may read 512 bytes. A blank image is whole
        // 512-byte pages, or 528-byte ones with 16 spare bytes, whose first 512 bytes are all 0x00
        // or all 0xFF.
        bool blank = size >= OM_SAVE_UNFORMATTED_MIN && (size % 512 == 0 || size % 528 == 0);
        for (size_t i = 1; blank && i < 512; i++)
            blank = image[i] == image[0];
        if (blank && (image[0] == 0x00 || image[0] == 0xFF)) {
            if (unformatted)
                *unformatted = true;
            SDL_SetError("the memory card is not formatted: format it in PCSX2 first (the PS2 browser, or let the "
                         "game format it when it saves)");
            return -1;
        }
        SDL_SetError("not a PS2 memory card image");
        return -1;
    }
    size_t n = 0;
    bool missing = false;
    uint8_t *slots = om_ps2card_file(image, size, OM_SAVE_PS2_FOLDER, OM_SAVE_PS2_SLOTS, &n, &missing);
    if (!slots)
        return missing ? 0 : -1;
    int result = -1;
    if (n != OM_SAVE_PS2_SIZE)
        SDL_SetError("/%s/%s is %u bytes, a save %u", OM_SAVE_PS2_FOLDER, OM_SAVE_PS2_SLOTS, (unsigned)n,
                     (unsigned)OM_SAVE_PS2_SIZE);
    else if (om_save_registry_ok(registry)) {
        // Mended in the temporary buffer first: the caller's records are written only when the
        // result is 1.
        om_save_repair(slots, 4, "the memory card's save");
        memcpy(records, slots, OM_SAVE_PS2_SIZE);
        result = 1;
    }
    SDL_free(slots);
    return result;
}

// Turns the reader's result into a state: 3 the records were filled, 2 the card holds no save, 1
// the card is unformatted, 0 the file could not be read or used. Only state 0 puts the path before
// the error text.
int om_save_card(const char *path, const om_save_registry_s *registry, uint8_t *records)
{
    size_t n = 0;
    uint8_t *image = (uint8_t *)SDL_LoadFile(path, &n);
    if (!image) {
        SDL_SetError("%s: %s", path, SDL_GetError());
        return 0;
    }
    bool unformatted = false;
    int r = om_save_card_read(image, n, registry, records, &unformatted);
    SDL_free(image);
    if (r == 1)
        return 3;
    if (r == 0)
        return 2;
    if (unformatted)
        return 1;
    SDL_SetError("%s: %s", path, SDL_GetError());
    return 0;
}

// Accepts a card image or a bare slot file of 4144 bytes (4 x 1036). The caller frees the result
// with SDL_free. On nullptr, not_found tells a card without the save from a real error.
uint8_t *om_save_ps2_games(const char *path, const om_save_registry_s *registry, bool *not_found)
{
    if (not_found)
        *not_found = false;
    size_t n = 0;
    uint8_t *bytes = (uint8_t *)SDL_LoadFile(path, &n);
    uint8_t *games = nullptr;
    bool missing = false;
    if (!bytes) {
        // reason already set
    } else if (om_ps2card_is_card(bytes, n)) {
        size_t size = 0;
        games = om_ps2card_file(bytes, n, OM_SAVE_PS2_FOLDER, OM_SAVE_PS2_SLOTS, &size, &missing);
        if (games && size != OM_SAVE_PS2_SIZE) {
            SDL_SetError("/%s/%s is %u bytes, a save %u", OM_SAVE_PS2_FOLDER, OM_SAVE_PS2_SLOTS, (unsigned)size,
                         (unsigned)OM_SAVE_PS2_SIZE);
            SDL_free(games);
            games = nullptr;
        }
    } else if (n == OM_SAVE_PS2_SIZE) {
        // The file itself is the result here, so ownership moves to games and the SDL_free below
        // gets a null pointer.
        games = bytes;
        bytes = nullptr;
    } else {
        SDL_SetError("neither a PS2 save (%u bytes) nor a formatted PS2 memory card image", (unsigned)OM_SAVE_PS2_SIZE);
    }
    SDL_free(bytes);
    if (games && !om_save_registry_ok(registry)) {
        SDL_free(games);
        games = nullptr;
    }
    if (games)
        om_save_repair(games, 4, path);
    if (!games) {
        if (missing && not_found)
            *not_found = true;
        if (!missing)
            SDL_SetError("%s: %s", path, SDL_GetError());
    }
    return games;
}

// Gives each game the lowest manual number whose record equals it in all 1036 bytes, or -1. Empty
// games stay at -1, and two identical games get the same number.
int om_save_match(const char *folder, const om_save_registry_s *registry, const uint8_t *games, int count,
                  int *numbers)
{
    int left = 0, matched = 0;
    for (int i = 0; i < count; i++) {
        numbers[i] = -1;
        left += !games[(size_t)i * OM_GAME_SIZE + OM_GAME_EMPTY];
    }
    uint8_t rec[OM_GAME_SIZE];
    // left counts the games still without a number, so the search stops once it reaches 0.
    for (int n = 0; n < OM_SAVE_MANUAL && left; n++) {
        if (!om_save_exists(folder, n))
            continue;
        int r = om_save_load_meta(folder, n, 0, registry, rec, nullptr, nullptr, nullptr);
        if (r != 0 && r != 3)
            continue;
        for (int i = 0; i < count; i++) {
            const uint8_t *g = games + (size_t)i * OM_GAME_SIZE;
            if (numbers[i] < 0 && !g[OM_GAME_EMPTY] && !memcmp(g, rec, OM_GAME_SIZE)) {
                numbers[i] = n;
                matched++;
                left--;
            }
        }
    }
    return matched;
}

int om_save_add(const char *folder, const om_save_registry_s *registry, const uint8_t *games, int count,
                int *numbers)
{
    int wanted = 0;
    for (int i = 0; i < count; i++) {
        if (numbers)
            numbers[i] = -1;
        wanted += !games[(size_t)i * OM_GAME_SIZE + OM_GAME_EMPTY];
    }
    int free_numbers[OM_SAVE_MANUAL], found = 0;
    // Free numbers are gathered before the first write, so a lack of room stores nothing. With 0,
    // 2 and 5 free, games in rows 0, 1 and 3 go to those numbers in that order.
    for (int n = 0; n < OM_SAVE_MANUAL && found < wanted; n++)
        if (!om_save_exists(folder, n))
            free_numbers[found++] = n;
    if (found < wanted) {
        SDL_SetError("%d games, %d free saves", wanted, found);
        return -1;
    }
    int stored = 0;
    for (int i = 0; i < count; i++) {
        const uint8_t *g = games + (size_t)i * OM_GAME_SIZE;
        if (g[OM_GAME_EMPTY])
            continue;
        // A failed write ends the run with -1; the games written before it stay in the folder.
        if (!om_save_store_meta(folder, free_numbers[stored], registry, g, nullptr, nullptr, nullptr))
            return -1;
        if (numbers)
            numbers[i] = free_numbers[stored];
        stored++;
    }
    return stored;
}

// Returns the number of games stored, 0 also when the card has no save or all four rows are empty,
// and -1 on failure.
int om_save_import(const char *folder, const char *path, const om_save_registry_s *registry)
{
    bool missing = false;
    uint8_t *games = om_save_ps2_games(path, registry, &missing);
    if (!games)
        return missing ? 0 : -1;
    int n = om_save_add(folder, registry, games, 4, nullptr);
    SDL_free(games);
    if (n < 0)
        SDL_SetError("%s: %s", path, SDL_GetError());
    return n;
}

// A qsort comparison for an array of string pointers: a and b point at the elements, hence the
// double indirection. The order is by bytes, so "10" comes before "9".
int om_save_by_name(const void *a, const void *b)
{
    return strcmp(*(const char *const *)a, *(const char *const *)b);
}
