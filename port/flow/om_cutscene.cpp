// The cutscenes the overlay offers and their requests. What a taken request
// does to the main loop is om_cutscene_route.cpp.
#include "port/flow/om_level.h"

#include "port/flow/om_level_state.h"

// Holds the table of cutscenes and a single slot through which one of them is asked for. Names and
// groups are read by row number, and a request stores the row plus one in an atomic, so that 0 can
// mean no request. The poll at a steady swap puts the slot back to 0 and hands the row to
// om_cutscene_start.
om_cut_s om_cut = OM_CUT_INITIAL;

// The order matters: the route takes rows 0 to 3 as movies and row 4 as the hub's opening cut. A
// story cut is not simply the row minus 4, since cut 21 is left out: row 24 is cut 20, but row 25
// is cut 22.
const om_cutscene_s om_cutscenes[OM_CUTSCENE_COUNT] = {
    {"Movies", "Logos and title", 0, -1},
    {"Movies", "Intro", 1, -1},
    {"Movies", "Ending", 3, -1},
    {"Movies", "Ending (all gems)", 4, -1},
    {"Nexarium 1", "Arrival", OM_CUTSCENE_NO_MOVIE, 0},
    {"Nexarium 1", "First level", OM_CUTSCENE_NO_MOVIE, 1},
    {"Nexarium 1", "2 crystals", OM_CUTSCENE_NO_MOVIE, 2},
    {"Nexarium 1", "4 crystals", OM_CUTSCENE_NO_MOVIE, 3},
    {"Nexarium 1", "Before the boss", OM_CUTSCENE_NO_MOVIE, 4},
    {"Nexarium 1", "Back from the boss", OM_CUTSCENE_NO_MOVIE, 5},
    {"Nexarium 1", "Leaving after the boss", OM_CUTSCENE_NO_MOVIE, 6},
    {"Nexarium 2", "First level", OM_CUTSCENE_NO_MOVIE, 7},
    {"Nexarium 2", "2 crystals", OM_CUTSCENE_NO_MOVIE, 8},
    {"Nexarium 2", "4 crystals", OM_CUTSCENE_NO_MOVIE, 9},
    {"Nexarium 2", "Before the boss", OM_CUTSCENE_NO_MOVIE, 10},
    {"Nexarium 2", "Leaving after the boss", OM_CUTSCENE_NO_MOVIE, 11},
    {"Nexarium 3", "First level", OM_CUTSCENE_NO_MOVIE, 12},
    {"Nexarium 3", "2 crystals", OM_CUTSCENE_NO_MOVIE, 13},
    {"Nexarium 3", "4 crystals", OM_CUTSCENE_NO_MOVIE, 14},
    {"Nexarium 3", "Before the boss", OM_CUTSCENE_NO_MOVIE, 15},
    {"Nexarium 3", "Leaving after the boss", OM_CUTSCENE_NO_MOVIE, 16},
    {"Nexarium 4", "First level", OM_CUTSCENE_NO_MOVIE, 17},
    {"Nexarium 4", "2 crystals", OM_CUTSCENE_NO_MOVIE, 18},
    {"Nexarium 4", "4 crystals", OM_CUTSCENE_NO_MOVIE, 19},
    {"Nexarium 4", "Before the boss", OM_CUTSCENE_NO_MOVIE, 20},
    {"Nexarium 5", "First level", OM_CUTSCENE_NO_MOVIE, 22},
    {"Nexarium 5", "2 crystals", OM_CUTSCENE_NO_MOVIE, 23},
    {"Nexarium 5", "4 crystals", OM_CUTSCENE_NO_MOVIE, 24},
    {"Nexarium 5", "Before the boss", OM_CUTSCENE_NO_MOVIE, 25},
};

// The cuts without a space-level playlist: the hub's opening cut and the
// three "leaving after the boss" cuts, and 21, which has no script at all.
bool om_cutscene_on_hub(int story_cut)
{
    return story_cut == 0 || story_cut == 6 || story_cut == 11 || story_cut == 16 || story_cut == 21;
}

Sint32 om_cutscene_count(void)
{
    return OM_CUTSCENE_COUNT;
}

const char *om_cutscene_name(int row, const char **group)
{
    if (row < 0 || row >= OM_CUTSCENE_COUNT)
        return nullptr;
    // A caller that wants only the name may pass null.
    if (group)
        *group = om_cutscenes[row].group;
    return om_cutscenes[row].name;
}

Sint32 om_cutscene_pending(void)
{
    // An empty slot gives -1; row 4 is stored as 5 and reads back as 4.
    return SDL_GetAtomicInt(&om_cut.request) - 1;
}

void om_cutscene_play(int row)
{
    // The range is checked here because om_cutscene_start indexes the table without a check of its
    // own.
    if (row >= 0 && row < OM_CUTSCENE_COUNT)
        SDL_SetAtomicInt(&om_cut.request, row + 1);
}
