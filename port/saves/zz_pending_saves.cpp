// Stand-ins until the game units, the long names and the save menu pages
// land: the four grid rows and the menu's row pointer, the long-name
// records with their copies, and no save page open.
#include <string.h>

#include "port/saves/om_savegame.h"

struct game_s {
    unsigned char bytes[1036];
};
game_s SaveSlot[4];
game_s *game;

static om_save_names_s om_names_live, om_names_rows[4];

om_save_names_s *om_names_game(void)
{
    return &om_names_live;
}

om_save_names_s *om_names_slot(int row)
{
    return &om_names_rows[row & 3];
}

void om_names_save(int row)
{
    if (row >= 0 && row < 4)
        om_names_rows[row] = om_names_live;
}

void om_names_load(int row)
{
    if (row >= 0 && row < 4)
        om_names_live = om_names_rows[row];
}

bool om_savemenu_open(void)
{
    return false;
}

bool om_savemenu_grid_open(void)
{
    return false;
}
