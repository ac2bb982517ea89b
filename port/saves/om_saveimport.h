// Console saves in and out: the game's slot file on a PS2 memory card (or on
// its own), import into free manual saves, export of four rows to a card.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/saves/om_savefile.h"

#define OM_SAVE_PS2_FOLDER "BESLES-59147"
#define OM_SAVE_PS2_SLOTS "BESLES-59147slot00"
#define OM_SAVE_PS2_ICON "tarko.ico"
#define OM_SAVE_PS2_ICONSYS "icon.sys"
enum {
    OM_SAVE_PS2_SIZE = 4 * OM_GAME_SIZE, // 4144
    OM_SAVE_ICONSYS_SIZE = 964,
    OM_SAVE_UNFORMATTED_MIN = 65536,
    OM_SAVE_KEEP = -1,  // export choice: keep the card's row
    OM_SAVE_EMPTY = -2, // export choice: empty the row
};

// The console's save description, as export builds it.
struct om_save_iconsys_s {
    char magic[4];              // 0: "PS2D"
    uint16_t unused;            // 4
    uint16_t second_line;       // 6: byte offset of the title's second line
    uint32_t unused2;           // 8
    uint32_t transparency;      // 12
    uint32_t background[4][4];  // 16
    float light_dir[3][4];      // 80
    float light_colour[3][4];   // 128
    float ambient[4];           // 176
    uint8_t title[68];          // 192: full-width Shift-JIS
    char icon_normal[64];       // 260
    char icon_copy[64];         // 324
    char icon_delete[64];       // 388
    uint8_t unused3[512];       // 452
};
static_assert(sizeof(om_save_iconsys_s) == OM_SAVE_ICONSYS_SIZE, "icon.sys");

uint8_t *om_save_ps2_games(const char *path, const om_save_registry_s *registry, bool *not_found);
int om_save_card_read(const uint8_t *image, size_t size, const om_save_registry_s *registry, uint8_t *records,
                      bool *unformatted);
int om_save_card(const char *path, const om_save_registry_s *registry, uint8_t *records);
int om_save_match(const char *folder, const om_save_registry_s *registry, const uint8_t *games, int count,
                  int *numbers);
int om_save_add(const char *folder, const om_save_registry_s *registry, const uint8_t *games, int count,
                int *numbers);
int om_save_import(const char *folder, const char *path, const om_save_registry_s *registry);
bool om_save_export(const char *folder, const om_save_registry_s *registry, const char *card, const int choices[4],
                    const uint8_t *icon, size_t icon_size);
int om_save_by_name(const void *a, const void *b);
void om_save_iconsys(om_save_iconsys_s *out);

// First use of a saves folder: the old single document, a raw console save
// or a card image become manual saves 1 to 4.
int om_save_convert(const char *folder, const om_save_registry_s *registry);
