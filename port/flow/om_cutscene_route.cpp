// A taken cutscene request turned into the main loop's levels, movies and
// story cuts: a cut movie is the loop's own cutmovie, a space cut is played
// on the space level on the way back to the level it was asked from, a hub
// cut on the hub. The route answers the loop's choice of a space cut for the
// changes made here, so that the game adds none of its own.
#include "port/flow/om_level.h"

#include "game/cut.h"
#include "game/main.h"
#include "port/flow/om_level_state.h"

namespace {

enum {
    MOVIE_TITLE = 0,
    ROW_LOGOS = 0,
    ROW_FIRST_STORY_CUT = 4,
    ROW_HUB_OPENING = 4, // the hub's opening cut, which the hub plays by itself
    CUTBIT_HUB_OPENING = 1,
};

void forget(void)
{
    om_cut.route_level = -1;
    om_cut.route_cut = -1;
    om_cut.movie = -1;
    om_cut.hub_cut = -1;
    om_cut.started = 0;
}

// While the title movie is set up or plays, the loop has turned the title
// into the hub and loads Level when the movie ends.
void start_at_title(int row, const om_cutscene_s &c)
{
    if (row == ROW_LOGOS) {
        logos_played = 0;
        next_cut_movie = MOVIE_TITLE;
        om_level_instant();
        return;
    }
    if (row < ROW_FIRST_STORY_CUT) {
        logos_played = 1;
        next_cut_movie = c.movie;
        om_cut.movie = c.movie;
        om_level_instant();
        return;
    }
    int s = c.story_cut;
    if (!om_cutscene_on_hub(s)) {
        gamecut = s;
        gamecut_newlevel = LID_TITLE;
        om_cut.route_level = LID_TITLE;
        Level = LID_SPACE;
        om_level_go(LID_SPACE);
        return;
    }
    om_cut.hub_cut = s;
    om_cut.hub_cut_return = LID_TITLE;
    // Any other cut would wait behind the hub's opening cut.
    if (row != ROW_HUB_OPENING)
        Game.cutbits |= CUTBIT_HUB_OPENING;
    Level = LID_HUB;
    om_level_go(LID_HUB);
}

void start_in_level(int row, const om_cutscene_s &c)
{
    int back = Level;
    if (Level == LID_SPACE)
        back = gamecut_newlevel >= 0 ? gamecut_newlevel : LID_HUB;
    if (row == ROW_LOGOS) {
        logos_played = 0;
        om_cut.route_level = LID_TITLE;
        om_level_go(LID_TITLE);
        return;
    }
    if (row < ROW_FIRST_STORY_CUT) {
        // The loop plays the movie before it loads the level again.
        cutmovie = c.movie;
        om_cut.route_level = back;
        om_level_go(back);
        return;
    }
    int s = c.story_cut;
    if (!om_cutscene_on_hub(s)) {
        om_cut.route_cut = s;
        om_cut.route_level = back;
        om_level_go(back);
        return;
    }
    om_cut.hub_cut = s;
    om_cut.hub_cut_return = back;
    // On the hub the poll starts the cut at its next steady swap.
    if (Level != LID_HUB) {
        om_cut.route_level = LID_HUB;
        om_level_go(LID_HUB);
    }
}

} // namespace

void om_cutscene_start(int row)
{
    const om_cutscene_s &c = om_cutscenes[row];
    forget();
    if (cutmovie == 0)
        start_at_title(row, c);
    else
        start_in_level(row, c);
}

// Two calls for a change made here: leaving the level for target sends the
// game to the space level with the requested cut, leaving the space level
// for target matches again with no cut left. Both keep the game's own
// choice out.
bool om_cutscene_route(Sint32 target)
{
    int prev = om_cut.route_level;
    om_cut.route_level = -1;
    if (prev != target) {
        om_cut.route_cut = -1;
        return false;
    }
    gamecut = om_cut.route_cut;
    if (gamecut >= 0) {
        gamecut_newlevel = target;
        new_level = LID_SPACE;
        om_cut.route_cut = -1;
        om_cut.route_level = target;
    }
    return true;
}

Sint32 om_cutscene_current(void)
{
    if (cutmovie < 0 && GameMode == 1) {
        // A story cut runs: a space cut counts only on the space level, a
        // hub cut only on the hub.
        for (int row = ROW_FIRST_STORY_CUT; row < OM_CUTSCENE_COUNT; row++) {
            int s = om_cutscenes[row].story_cut;
            if (s != gamecut)
                continue;
            return Level == (om_cutscene_on_hub(s) ? LID_HUB : LID_SPACE) ? row : -1;
        }
        return -1;
    }
    for (int row = 0; row < ROW_FIRST_STORY_CUT; row++)
        if (cutmovie == om_cutscenes[row].movie)
            return row;
    return -1;
}
