// The long names' records and the save menu pages' state, until the long
// names and the menu pages are built: the live record and the four rows'
// copies, and no save page open.
#include <string.h>

#include "port/saves/om_savegame.h"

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

void om_names_defaulted(int all)
{
    if (all)
        memset(om_names_live.levels, 0, sizeof om_names_live.levels);
}

bool om_savemenu_open(void)
{
    return false;
}

bool om_savemenu_grid_open(void)
{
    return false;
}
