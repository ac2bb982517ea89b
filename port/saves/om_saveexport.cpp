// Export of four rows to a memory-card image. The card file changes only
// after the written slot file read back from the image in memory, and the
// previous card stays beside it as ".bak".
#include <string.h>

#include "port/saves/om_mcard.h"
#include "port/saves/om_saveimport.h"
#include "port/saves/om_savestore.h"

// Builds a card's slot file from four choices, each keeping a row, emptying it or filling it from
// a stored save. om_save_export loads the image and hands it to om_save_export_rows, which reads
// the old rows, applies the choices, checks the records, puts the files into the card's folder and
// reads the slot file back. Only then does the image go to disk: first as a temporary file, then
// the old card is copied aside, and last the temporary file takes its place.
static const char om_save_title[] = "Tarko QuillomarDwelm of Zeltor";

void om_save_iconsys(om_save_iconsys_s *s)
{
    memset(s, 0, sizeof *s);
    memcpy(s->magic, "PS2D", 4);
    // Title characters take two bytes each, so 30 puts the break after 15 of them, before "Dwelm".
    s->second_line = 30;
    s->transparency = 64;
    static const uint32_t background[4][4] = {{64, 64, 0, 0}, {64, 64, 0, 0}, {64, 0, 0, 0}, {64, 0, 0, 0}};
    memcpy(s->background, background, sizeof background);
    for (int i = 0; i < 3; i++)
        s->light_dir[i][i] = 1.0f;
    s->ambient[0] = s->ambient[1] = s->ambient[2] = 0.5f;
    size_t at = 0;
    for (const char *c = om_save_title; *c; c++) {
        uint8_t ch = (uint8_t)*c;
        if (ch == ' ') {
            s->title[at++] = 0x81;
            s->title[at++] = 0x40;
        } else {
            // Full-width Shift-JIS: 'T' (0x54) becomes 0x82 0x73 and 'a' (0x61) becomes 0x82 0x81.
            // The sums fit letters and digits only; punctuation in the title would need its own
            // case.
            s->title[at++] = 0x82;
            s->title[at++] = (uint8_t)(ch + (ch >= 0x61 ? 0x20 : 0x1F));
        }
    }
    SDL_strlcpy(s->icon_normal, OM_SAVE_PS2_ICON, sizeof s->icon_normal);
    SDL_strlcpy(s->icon_copy, OM_SAVE_PS2_ICON, sizeof s->icon_copy);
    SDL_strlcpy(s->icon_delete, OM_SAVE_PS2_ICON, sizeof s->icon_delete);
}

static bool om_save_export_rows(const char *folder, const om_save_registry_s *registry, uint8_t *image,
                                size_t size, const int choices[4], const uint8_t *icon, size_t icon_size,
                                bool *unformatted_out)
{
    uint8_t records[OM_SAVE_PS2_SIZE] = {};
    bool unformatted = false;
    int r = om_save_card_read(image, size, registry, records, &unformatted);
    *unformatted_out = unformatted;
    if (r < 0) {
        // A card whose rows can't be read is still accepted if no row is to be kept, since every
        // record is then replaced or marked empty below.
        bool all_new = true;
        for (int i = 0; i < 4; i++)
            all_new = all_new && choices[i] != OM_SAVE_KEEP;
        if (!all_new || unformatted || !om_ps2card_is_card(image, size))
            return false;
        memset(records, 0, sizeof records);
    }
    size_t n = 0;
    bool missing = false;
    // Only the icon's presence matters here, so the bytes read are freed at once.
    if (!icon) {
        uint8_t *old = om_ps2card_file(image, size, OM_SAVE_PS2_FOLDER, OM_SAVE_PS2_ICON, &n, &missing);
        SDL_free(old);
        if (!old)
            return SDL_SetError("no icon for the card's save (the imported disc's STUFF/TARKO.ICO)");
    }
    for (int row = 0; row < 4; row++) {
        uint8_t *rec = records + (size_t)row * OM_GAME_SIZE;
        int c = choices[row];
        if (c == OM_SAVE_KEEP) {
            // With nothing read from the card, a kept row must be marked empty, or its record
            // would pass for a game.
            if (r == 0)
                rec[OM_GAME_EMPTY] = 1;
        } else if (c == OM_SAVE_EMPTY) {
            rec[OM_GAME_EMPTY] = 1;
        } else if (c < OM_SAVE_EMPTY) {
            return SDL_SetError("PS2 slot %d: no such choice %d", row + 1, c);
        } else if (c >= OM_SAVE_MANUAL) {
            return SDL_SetError("no manual save %d", c + 1);
        } else {
            int l = om_save_load_meta(folder, c, 0, registry, rec, nullptr, nullptr, nullptr);
            if (l == 1)
                return SDL_SetError("save %d: no save", c + 1);
            if (l == 2)
                return SDL_SetError("save %d: %s", c + 1, SDL_GetError());
        }
    }
    if (!om_save_check(registry, records, 4))
        return false;
    om_save_iconsys_s sys;
    om_save_iconsys(&sys);
    static const uint8_t marker[4] = {};
    // The last value is the keep flag: icon, icon.sys and marker are left alone where they exist,
    // and only the slot file is overwritten.
    const om_card_file_s files[4] = {
        {OM_SAVE_PS2_ICON, icon, icon ? icon_size : 0, 1},
        {OM_SAVE_PS2_ICONSYS, &sys, sizeof sys, 1},
        {OM_SAVE_PS2_FOLDER, marker, sizeof marker, 1},
        {OM_SAVE_PS2_SLOTS, records, sizeof records, 0},
    };
    // Without icon bytes the card's icon is kept (it exists: checked above).
    if (!om_ps2card_put(image, size, OM_SAVE_PS2_FOLDER, files, 4, om_saveio_now_fn()))
        return false;
    uint8_t *back = om_ps2card_file(image, size, OM_SAVE_PS2_FOLDER, OM_SAVE_PS2_SLOTS, &n, &missing);
    bool same = back && n == sizeof records && !memcmp(back, records, sizeof records);
    SDL_free(back);
    if (!same)
        return SDL_SetError("the card did not read back what was written");
    return true;
}

bool om_save_export(const char *folder, const om_save_registry_s *registry, const char *card, const int choices[4],
                    const uint8_t *icon, size_t icon_size)
{
    size_t size = 0;
    uint8_t *image = (uint8_t *)SDL_LoadFile(card, &size);
    if (!image)
        return SDL_SetError("%s: %s", card, SDL_GetError());
    bool unformatted = false;
    if (!om_save_export_rows(folder, registry, image, size, choices, icon, icon_size, &unformatted)) {
        SDL_free(image);
        // For an unformatted card the error already set is passed on without the card's path.
        return unformatted ? false : SDL_SetError("%s: %s", card, SDL_GetError());
    }
    char *tmp = nullptr, *bak = nullptr;
    bool ok = false;
    // The first step to fail ends the chain, so the card is replaced only once both the temporary
    // file and the backup are written.
    if (SDL_asprintf(&tmp, "%s.tmp", card) < 0 || SDL_asprintf(&bak, "%s.bak", card) < 0) {
        SDL_OutOfMemory();
    } else if (!om_saveio_write(tmp, image, size)) {
        // the primitive names the temporary file
    } else if (!om_saveio_copy(card, bak)) {
        SDL_SetError("%s: %s", bak, SDL_GetError());
    } else if (!om_saveio_replace(tmp, card)) {
        SDL_SetError("%s: %s (is PCSX2 using the card? close it first)", card, SDL_GetError());
    } else {
        ok = true;
    }
    if (!ok && tmp) {
        // The message is copied first because removing the temporary file can set an error of its
        // own.
        char error[1024];
        SDL_strlcpy(error, SDL_GetError(), sizeof error);
        SDL_RemovePath(tmp);
        SDL_SetError("%s", error); // already names the file it failed on
    }
    SDL_free(tmp);
    SDL_free(bak);
    SDL_free(image);
    return ok;
}
